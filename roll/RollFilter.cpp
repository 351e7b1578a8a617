#include "roll/RollFilter.h"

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
    for (const EntryKey& key : called) {
        if (!calledKeys.contains(key)) {
            calledKeys.insert(key);
            calledInOrder.push_back(key);
        }
    }
    refresh();
}

void RollFilter::markCalled(int index)
{
    if (!eachOnceOn || index < 0 || index >= names.lineCount())
        return;
    EntryKey key = names.entry(index);
    if (calledKeys.contains(key))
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

// Goes through the entries passed by, never through the list: the list finds each
// of them at once.
void RollFilter::refresh()
{
    present = left = names.lineCount();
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
    left = present;
    // Entries that left the list leave the round with them.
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
