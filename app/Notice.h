#pragma once

#include <QLabel>
#include <QTimer>

// A line under the name, for a few seconds, without a box to press: the class is
// watching.
class Notice final : public QLabel {
    Q_OBJECT
public:
    explicit Notice(QWidget* clientArea);

    // An empty text takes the line away.
    void say(const QString& text);

private:
    QTimer hideTimer{this};
};
