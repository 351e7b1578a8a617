#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Stands in for the desktop's file opener and browser: notes every address handed over.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};
