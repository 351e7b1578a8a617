#include "roll/NameEntries.h"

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
        if (name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate())
            ++i;
        else if (name.at(i).isSurrogate())
            name[i] = QChar::ReplacementCharacter;
    }
    return name;
}

NameEntries::NameEntries(QString text) : wholeText(std::move(text)) {}

void NameEntries::add(QStringView line)
{
    if (line.trimmed().isEmpty())
        blank.push_back(int(lineNames.size()));
    QStringView name = line;
    if (anySurrogate(line)) {
        QString kept = keptName(line.toString());
        if (kept != line)
            name = repaired.emplace_back(std::move(kept));
    }
    auto slot = nameIds.constFind(name);
    if (slot == nameIds.cend())
        slot = nameIds.insert(name, int(nameIds.size()));
    lineNames.push_back(*slot);
}

void NameEntries::finish()
{
    // A counting sort of the lines by name keeps each name's lines in order.
    firstLine.assign(size_t(nameIds.size()) + 1, 0);
    occurrences.resize(lineNames.size());
    for (size_t line = 0; line < lineNames.size(); ++line)
        occurrences[line] = ++firstLine[size_t(lineNames[line]) + 1];
    std::partial_sum(firstLine.begin(), firstLine.end(), firstLine.begin());
    std::vector<int> next(firstLine.begin(), firstLine.end() - 1);
    lines.resize(lineNames.size());
    for (int line = 0; line < int(lineNames.size()); ++line)
        lines[size_t(next[size_t(lineNames[size_t(line)])]++)] = line;
    lineNames = {};
}

int NameEntries::indexOf(const EntryKey& key) const
{
    const auto found = nameIds.constFind(QStringView(key.name));
    if (found == nameIds.cend())
        return -1;
    const int first = firstLine[size_t(*found)];
    const int count = firstLine[size_t(*found) + 1] - first;
    if (key.occurrence < 1 || key.occurrence > count)
        return -1;
    return lines[size_t(first + key.occurrence - 1)];
}
