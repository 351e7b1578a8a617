#pragma once

#include "platform/FirstFailure.h"
#include "roll/EntryKey.h"
#include "roll/NameListFile.h"

#include <QString>
#include <vector>

// The round of "每人一次" (who has been called since everyone was last called), kept
// across restarts: one file per list, in the settings directory under "rounds/",
// named by a hash of the list's path bytes. It is never put beside the list, which
// may lie on a share the teacher cannot write or that other teachers use too. The
// text is RoundText's. Nothing is written before the first save.
class RoundFile {
public:
    // Room for a round of the largest list read: a line of the round is the list's
    // line in UTF-8 with its occurrence before it.
    static constexpr qint64 MaxBytes = 4 * MaxNameListFileBytes;

    // `settingsDirectory` ends in '/'.
    RoundFile(const QString& settingsDirectory, const NameListPath& list);

    // The most a round of this list can take: every entry called, each line in UTF-8
    // with its occurrence before it, below the header. rollcall writes the file
    // itself, so one that is larger was damaged.
    static qint64 largestFor(const NameList& list);

    // The entries called in the round so far; none when nothing was saved yet.
    // Throws Failure naming the file and why when it cannot be read or is damaged
    // (not a regular file, larger than `maxBytes`, text that is not a round's): the
    // caller then begins a new round, and its first save replaces the file. A file
    // too large is refused before it is read.
    std::vector<EntryKey> load(qint64 maxBytes = MaxBytes) const;
    // Replaces the file atomically (FileReplacement), making its folder when needed.
    // Throws Failure with the path and the system's reason when that cannot be done,
    // but only for the first of a run of failures: the round goes on in memory, and
    // the next ones are silent until a save succeeds again.
    void save(const std::vector<EntryKey>& called);

    const QString& path() const { return filePath; }

private:
    QString filePath;
    QString listShown;
    FirstFailure saveFailure;
};
