#pragma once

#include <QHashFunctions>
#include <QString>

// One entry of the list as it is known across edits of the file: its text, and
// which of the equal lines it is (1 for the first), so that duplicate lines stay
// separate entries and an entry keeps its state when lines are added or moved.
struct EntryKey {
    QString name;
    int occurrence = 1;

    bool operator==(const EntryKey&) const = default;
};

inline size_t qHash(const EntryKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.name, key.occurrence);
}
