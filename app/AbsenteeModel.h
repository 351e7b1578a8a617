#pragma once

#include <QAbstractListModel>
#include <QSet>
#include <QStringList>

#include <vector>

// The lines of the class list as rows with a tick each: a ticked row is absent
// today. Every line is a row of its own, so that equal lines stay apart; their
// labels tell them apart, and an empty line gets a label that can be seen.
//
// It filters itself: a proxy model maps every row of a list of a million names on
// each keystroke, while a text that only grows need look at the rows it kept.
class AbsenteeModel final : public QAbstractListModel {
    Q_OBJECT
public:
    // Indexes in absent that name no line are left out.
    AbsenteeModel(const QStringList& entries, const QSet<int>& absent, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Only the lines whose label holds the text, in any case, are rows; all when empty.
    void setFilter(const QString& text);

    // Indexes of the list's lines, whether shown or not.
    QSet<int> ticked() const;
    int tickedCount() const;
    void untickAll();

private:
    QStringList labels;
    std::vector<bool> ticks;
    QString filter;
    std::vector<int> shown; // the line of each row

};
