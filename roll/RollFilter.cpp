#include "roll/RollFilter.h"

#include "roll/BlankName.h"

#include <QHash>

namespace {

// The name as a round file keeps it. UTF-8 has no form for half of a surrogate pair
// (a damaged UTF-16 list, or a line cut inside a pair), so each half stands alone as
// U+FFFD: otherwise the saved name would no longer match the line after a restart.
QString keptName(QString name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate())
            ++i;
        else if (name.at(i).isSurrogate())
            name[i] = QChar::ReplacementCharacter;
    }
    return name;
}

std::vector<EntryKey> keysOf(const NameList& names)
{
    std::vector<EntryKey> keys;
    keys.reserve(static_cast<size_t>(names.lineCount()));
    QHash<QString, int> seen;
    seen.reserve(names.lineCount());
    for (int index = 0; index < names.lineCount(); ++index) {
        QString name = keptName(names.line(index));
        const int occurrence = ++seen[name];
        keys.push_back({std::move(name), occurrence});
    }
    return keys;
}

} // namespace

void RollFilter::setList(const NameList& list)
{
    names = list;
    keys.clear();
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
    if (!eachOnceOn || index < 0 || index >= static_cast<int>(keys.size()) || calledKeys.contains(keys[index]) ||
        isBlankName(keys[index].name))
        return;
    calledKeys.insert(keys[index]);
    calledInOrder.push_back(keys[index]);
    // Only this entry changes, so a stop costs the same however long the list.
    if (!passedBy[static_cast<size_t>(index)]) {
        passedBy[static_cast<size_t>(index)] = true;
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
    for (int index = 0; index < static_cast<int>(keys.size()); ++index) {
        if (absentKeys.contains(keys[index]))
            indexes.insert(index);
    }
    return indexes;
}

void RollFilter::setAbsent(const QSet<int>& indexes, const NameList& shown)
{
    const std::vector<EntryKey> shownKeys = keysOf(shown);
    absentKeys.clear();
    for (const int index : indexes) {
        if (index >= 0 && index < static_cast<int>(shownKeys.size()))
            absentKeys.insert(shownKeys[static_cast<size_t>(index)]);
    }
    refresh();
}

void RollFilter::refresh()
{
    // While nothing is passed by, nobody has been called: every entry counts as left.
    present = namesPresent = left = names.lineCount();
    passedBy.clear();
    if (!active()) {
        keys.clear();
        return;
    }
    if (keys.empty())
        keys = keysOf(names);
    passedBy.resize(keys.size());
    namesPresent = left = 0;
    qsizetype calledOnTheList = 0;
    for (size_t index = 0; index < keys.size(); ++index) {
        const bool isAbsent = !absentKeys.isEmpty() && absentKeys.contains(keys[index]);
        const bool isCalled = !calledKeys.isEmpty() && calledKeys.contains(keys[index]);
        calledOnTheList += isCalled ? 1 : 0;
        present -= isAbsent ? 1 : 0;
        passedBy[index] = isAbsent || (eachOnceOn && isCalled);
        if (!isAbsent && !isBlankName(keys[index].name)) {
            ++namesPresent;
            left += passedBy[index] ? 0 : 1;
        }
    }
    if (calledOnTheList < calledKeys.size())
        dropCalledNotOnTheList();
}

void RollFilter::dropCalledNotOnTheList()
{
    QSet<EntryKey> stillCalled;
    for (const EntryKey& key : keys) {
        if (calledKeys.contains(key))
            stillCalled.insert(key);
    }
    calledKeys = stillCalled;
    std::erase_if(calledInOrder, [this](const EntryKey& key) { return !calledKeys.contains(key); });
}
