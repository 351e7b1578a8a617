#pragma once

#include "platform/FirstFailure.h"
#include "roll/EntryKey.h"
#include "roll/NameListFile.h"

#include <QString>
#include <optional>
#include <vector>

#include <sys/stat.h>

// The round of "每人一次" (who has been called since everyone was last called), kept
// across restarts: one file per list, in the settings directory under "rounds/". It
// is named by what stays the same for the same list however it is reached: the
// device and inode of the list's folder (a list saved by rename keeps its folder)
// and the list's file name, so that a folder reached through a link or a bind mount
// keeps one round. A round kept before under a hash of the list's path is taken
// over. It is never put beside the list, which may lie on a share the teacher
// cannot write or that other teachers use too. The text is RoundText's. Nothing is
// written before the first save.
//
// A save appends the entries called since the file was last read or written, so a
// stop costs its own line, not the whole round. The file is replaced whole when the
// round is not the one it holds with entries added (a new round, an entry that left
// the list), or when it is no longer the file this object left there.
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
    // Appends to the file, or replaces it atomically (FileReplacement), making its
    // folder when needed. An append cut short leaves the round before it readable.
    // Throws Failure with the path and the system's reason when that cannot be done,
    // but only for the first of a run of failures: the round goes on in memory, and
    // the next ones are silent until a save succeeds again.
    void save(const std::vector<EntryKey>& called);

    const QString& path() const { return filePath; }

private:
    // The file as this object last read or wrote it.
    struct Kept {
        struct stat status {};
        qint64 wholeLines = 0; // bytes before a cut-off append, if any
        std::vector<EntryKey> entries;
    };

    // 0 when the entries were appended; otherwise why not, and the file is left as it was.
    int append(const std::vector<EntryKey>& called);
    int replace(const std::vector<EntryKey>& called, QByteArray text);
    bool extendsKept(const std::vector<EntryKey>& called) const;

    QString filePath;
    // Where the round was kept before rounds were named by the folder's identity.
    QString pathNamed;
    QString listShown;
    // Reading notes what the file holds, so that the next save can add to it.
    mutable std::optional<Kept> kept;
    mutable bool takenFromPathNamed = false;
    FirstFailure saveFailure;
};
