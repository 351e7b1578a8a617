#include "roll/RollFilter.h"

#include "roll/BlankName.h"

void RollFilter::setList(const NameList& list)
{
    names = list;
    refresh();
}

void RollFilter::setEachOnce(bool on)
{
    eachOnceOn = on;
    refresh();
}

void RollFilter::setCalled(const std::vector<EntryKey>& called)
{
    calledInOrder.clear();
    calledKeys.clear();
    calledInOrder.reserve(called.size());
    calledKeys.reserve(qsizetype(called.size()));
    for (const EntryKey& key : called) {
        if (isBlankName(key.name))
            continue;
        const qsizetype before = calledKeys.size();
        calledKeys.insert(key);
        if (calledKeys.size() > before)
            calledInOrder.push_back(key);
    }
    refresh();
}

void RollFilter::markCalled(int index)
{
    if (!eachOnceOn || index < 0 || index >= names.lineCount())
        return;
    EntryKey key = names.entry(index);
    if (isBlankName(key.name) || calledKeys.contains(key))
        return;
    calledKeys.insert(key);
    calledInOrder.push_back(std::move(key));
    // One more entry passed by: a stop costs one entry, not a pass over the list.
    if (!passedBy[size_t(index)]) {
        passedBy[size_t(index)] = true;
        --left;
    }
}

void RollFilter::newRound()
{
    calledInOrder.clear();
    calledKeys.clear();
    refresh();
}

QSet<int> RollFilter::absent() const
{
    QSet<int> indexes;
    for (const EntryKey& key : absentKeys) {
        if (const int index = names.indexOf(key); index >= 0)
            indexes.insert(index);
    }
    return indexes;
}

void RollFilter::setAbsent(const QSet<int>& indexes, const NameList& shown)
{
    absentKeys.clear();
    for (const int index : indexes) {
        if (index >= 0 && index < shown.lineCount())
            absentKeys.insert(shown.entry(index));
    }
    refresh();
}

// Goes through the entries passed by and the blank lines, never through the list: the
// list finds each of them at once.
void RollFilter::refresh()
{
    // While nothing is passed by, nobody has been called: every entry counts as left.
    present = namesPresent = left = names.lineCount();
    passedBy.clear();
    if (!active())
        return;
    passedBy.assign(size_t(names.lineCount()), false);
    for (const EntryKey& key : absentKeys) {
        if (const int index = names.indexOf(key); index >= 0) {
            passedBy[size_t(index)] = true;
            --present;
        }
    }
    // Blank lines roll, but are nobody: never left to call.
    namesPresent = present;
    for (const QStringView blank : names.blankNames()) {
        for (const int index : names.linesNamed(blank))
            namesPresent -= passedBy[size_t(index)] ? 0 : 1;
    }
    left = namesPresent;
    dropCalledNotOnTheList();
}

// Entries that left the list leave the round with them; those still on it are passed by.
void RollFilter::dropCalledNotOnTheList()
{
    std::erase_if(calledInOrder, [this](const EntryKey& key) {
        const int index = names.indexOf(key);
        if (index < 0) {
            calledKeys.remove(key);
            return true;
        }
        if (eachOnceOn && !passedBy[size_t(index)]) {
            passedBy[size_t(index)] = true;
            --left;
        }
        return false;
    });
}
