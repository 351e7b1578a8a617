#pragma once

#include "roll/NameList.h"

#include <QAbstractListModel>
#include <QSet>

#include <span>
#include <vector>

// The lines of the class list as rows with a tick each: a ticked row is absent
// today. Every line is a row of its own, so that equal lines stay apart; their
// labels tell them apart, and an empty line gets a label that can be seen.
//
// Nothing is copied per line when it opens: a label is made when a row is shown,
// from the list itself and which of its equal lines a line is, which the list knows.
// It filters itself: a proxy model maps every row of a list of a million names on
// each keystroke, while a text that only grows need look at the rows it kept.
class AbsenteeModel final : public QAbstractListModel {
    Q_OBJECT
public:
    // Indexes in absent that name no line are left out.
    AbsenteeModel(const NameList& names, const QSet<int>& absent, QObject* parent);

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
    QString label(int line) const;
    bool labelHolds(int line, const QString& text) const;
    // Which of the lines with its label the line is, 1 for the first; `blank` when
    // it is shown as blank.
    int labelOccurrence(int line, bool blank) const;

    NameList names;
    // The lines of each name labelled as blank: they count as equal among themselves.
    std::vector<std::span<const int>> blankLines;
    // Per line, when the list holds a line that the list's own count of equal lines
    // takes as another (half of a surrogate pair, kept as U+FFFD); else empty.
    std::vector<int> occurrences;
    std::vector<bool> ticks;
    int tickCount = 0;
    QString filter;
    std::vector<int> shown; // the line of each row
};
