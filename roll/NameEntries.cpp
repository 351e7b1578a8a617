/*
 * Gives each distinct name a number as lines are added, then sorts the line indexes by that
 * number, so that later lookups cost one hash search and a slice. The calls must come in order:
 * add() for every line, finish() once, then the queries. Names are views, so the text and the
 * repaired copies must outlive the table.
 */
#include "roll/NameEntries.h"

#include "roll/BlankName.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

bool anySurrogate(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
}

} // namespace

QString keptName(QString name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        // A whole pair is stepped over as one; a half without its partner is replaced in place,
        // which keeps the length unchanged.
        if (name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate())
            ++i;
        else if (name.at(i).isSurrogate())
            name[i] = QChar::ReplacementCharacter;
    }
    return name;
}

// Slot 0 is for the empty name and slot u + 1 for code unit u, hence 0x10001 slots; -1 marks a
// name not met yet.
NameEntries::NameEntries(QString text) : wholeText(std::move(text)), shortNames(0x10001, -1) {}

void NameEntries::add(QStringView line)
{
    QStringView name = line;
    if (anySurrogate(line)) {
        QString kept = keptName(line.toString());
        if (kept != line)
            name = repaired.emplace_back(std::move(kept));
    }
    // Lists of tens of megabytes are of names of one character, or of empty lines:
    // those are found in a table, as a lookup for each of millions of lines would
    // take the read many times as long.
    if (name.size() <= 1) {
        int& id = shortNames[name.isEmpty() ? 0 : size_t(name[0].unicode()) + 1];
        if (id < 0)
            id = idFor(name);
        lineNames.push_back(id);
        return;
    }
    lineNames.push_back(idFor(name));
}

int NameEntries::idFor(QStringView name)
{
    auto slot = nameIds.constFind(name);
    if (slot == nameIds.cend()) {
        // The size before the insertion is the new number, so numbers run from 0 without gaps and
        // can index firstLine.
        slot = nameIds.insert(name, int(nameIds.size()));
        if (isBlankName(name))
            blank.push_back(name);
    }
    return *slot;
}

void NameEntries::finish()
{
    // A counting sort of the lines by name keeps each name's lines in order.
    firstLine.assign(size_t(nameIds.size()) + 1, 0);
    occurrences.resize(lineNames.size());
    // Counts go one slot late, so the sums below turn them into starts. Lines numbered 0, 1, 0
    // give counts {0, 2, 1}, occurrences 1, 1, 2, starts {0, 2, 3} and lines {0, 2, 1}.
    for (size_t line = 0; line < lineNames.size(); ++line)
        occurrences[line] = ++firstLine[size_t(lineNames[line]) + 1];
    std::partial_sum(firstLine.begin(), firstLine.end(), firstLine.begin());
    std::vector<int> next(firstLine.begin(), firstLine.end() - 1);
    lines.resize(lineNames.size());
    for (int line = 0; line < int(lineNames.size()); ++line)
        lines[size_t(next[size_t(lineNames[size_t(line)])]++)] = line;
    // Only add() needs these two, so no line can be added from here on.
    lineNames = {};
    shortNames = {};
}

std::span<const int> NameEntries::linesNamed(QStringView name) const
{
    const auto found = nameIds.constFind(name);
    if (found == nameIds.cend())
        return {};
    return std::span(lines).subspan(size_t(firstLine[size_t(*found)]),
                                    size_t(firstLine[size_t(*found) + 1] - firstLine[size_t(*found)]));
}

int NameEntries::indexOf(const EntryKey& key) const
{
    const auto found = nameIds.constFind(QStringView(key.name));
    if (found == nameIds.cend())
        return -1;
    const int first = firstLine[size_t(*found)];
    const int count = firstLine[size_t(*found) + 1] - first;
    // Occurrences start at 1; a list that now holds the name fewer times has no such entry.
    if (key.occurrence < 1 || key.occurrence > count)
        return -1;
    return lines[size_t(first + key.occurrence - 1)];
}
