#pragma once

#include "roll/EntryKey.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <deque>
#include <span>
#include <vector>

// Which entry each line of a list is, and which line an entry is, both without a
// pass over the list: a list read again is matched against the round and today's
// absentees on the window's thread, where a pass over millions of lines would stall
// it for seconds. Built once with the list, line by line, wherever it is read.
//
// It costs the list two numbers per line and one table slot per distinct name.
class NameEntries {
public:
    // `text` is the list's whole text, kept here so that the names below can point
    // into it; lines are then added in order, each as the part of text() a read gives.
    explicit NameEntries(QString text);
    void add(QStringView line);
    // After the last line: the entries are ready to be asked.
    void finish();

    QStringView text() const { return wholeText; }
    const std::vector<QStringView>& blankNames() const { return blank; }
    bool anyRepaired() const { return !repaired.empty(); }

    // Which of the lines of its name the line is, 1 for the first.
    int occurrence(int index) const { return occurrences[size_t(index)]; }
    // The line of the entry, or -1 when the list has none.
    int indexOf(const EntryKey& key) const;
    // The lines of the name, in order.
    std::span<const int> linesNamed(QStringView name) const;

private:
    int idFor(QStringView name);

    QString wholeText;
    // Names that a round cannot keep as they are in the text (see keptName) are
    // kept repaired here; a deque never moves what it holds.
    std::deque<QString> repaired;
    QHash<QStringView, int> nameIds; // views into `wholeText` or `repaired`
    std::vector<int> lineNames;      // per line while adding; dropped by finish()
    std::vector<int> occurrences;    // per line
    std::vector<int> shortNames;     // while adding: the name of no character, then of each one
    std::vector<QStringView> blank;  // the names of white space only
    // The lines of each name in order: those of name n are
    // lines[firstLine[n]] .. lines[firstLine[n + 1] - 1].
    std::vector<int> firstLine;
    std::vector<int> lines;
};

// The name as a round file keeps it. UTF-8 has no form for half of a surrogate pair
// (a damaged UTF-16 list, or a line cut inside a pair), so each half stands alone as
// U+FFFD: otherwise the saved name would no longer match the line after a restart.
QString keptName(QString name);
