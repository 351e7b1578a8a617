#pragma once

#include "roll/EntryKey.h"
#include "roll/NameList.h"

#include <QSet>
#include <vector>

// Which entries of the list the roll passes by: those absent today and, with
// "each once" on, those already called in this round. Both are held by entry, so
// they survive the list being read again: entries still on it keep their state,
// new ones start as present and not yet called.
//
// Costs nothing while it passes nothing by, so that a plain roll through a huge
// list stays as cheap as ever; otherwise each change costs the entries passed by,
// and a stop one entry, whatever the size of the list.
class RollFilter {
public:
    void setList(const NameList& names);

    bool eachOnce() const { return eachOnceOn; }
    void setEachOnce(bool on);

    // The entries called in this round, in the order they were called.
    const std::vector<EntryKey>& called() const { return calledInOrder; }
    // Entries no longer on the list, and blank ones, are dropped.
    void setCalled(const std::vector<EntryKey>& called);
    // The roll stopped on this entry; counts only with "each once" on, and never for a
    // blank line (BlankName.h), which rolls in every round.
    void markCalled(int index);
    void newRound();

    QSet<int> absent() const;
    // The indexes are of `shown`, the list as it was when they were chosen, which
    // may have been read again since.
    void setAbsent(const QSet<int>& indexes, const NameList& shown);

    // Per list index, whether the roll passes it by; empty when it passes nothing by.
    const std::vector<bool>& excluded() const { return passedBy; }
    bool anyPresent() const { return present > 0; }
    // Someone present is still to be called in this round.
    bool anyLeft() const { return left > 0; }
    // Everyone present has been called: the next roll begins a new round. Blank lines
    // are nobody, so a list of only those never completes one.
    bool roundComplete() const { return eachOnceOn && namesPresent > 0 && !anyLeft(); }

private:
    bool active() const { return eachOnceOn || !absentKeys.isEmpty(); }
    void refresh();
    void dropCalledNotOnTheList();

    NameList names;
    bool eachOnceOn = false;
    std::vector<EntryKey> calledInOrder;
    QSet<EntryKey> calledKeys;
    QSet<EntryKey> absentKeys;
    std::vector<bool> passedBy;
    int present = 0;      // entries not absent
    int namesPresent = 0; // of those, the ones that are not blank
    int left = 0;         // of those, the ones not called yet
};
