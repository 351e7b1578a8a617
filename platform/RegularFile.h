#pragma once

#include <QByteArray>
#include <QString>
#include <variant>

#include <sys/stat.h>

// Files the user keeps by hand are read so that nothing can hang or flood the
// program: opened without waiting (a FIFO or a device would block or never end),
// taken only when they are a regular file or a link to one, and read only up to a
// limit. Paths are bytes, as the system names files.
//
// POSIX calls rather than QFile: QFile cannot open without blocking, and for a
// directory it reports its own "file to open is a directory" where the user must
// see the system's own "Is a directory".

#include "platform/FileDescriptor.h"
#include "platform/SystemReason.h"

struct FileContent {
    QByteArray bytes;
    struct stat status {};
};

struct OpenFile {
    FileDescriptor file;
    struct stat status {};
};

struct FileRefusal {
    enum class Kind { SystemError, NotRegular, TooLarge };
    Kind kind;
    int error = 0;     // errno, for SystemError
    mode_t mode = 0;   // the file's type, for NotRegular
    qint64 limit = 0;  // bytes, for TooLarge

    static FileRefusal system(int error) { return {Kind::SystemError, error}; }

    // What the user is told: the system's description, or what kind of file it is,
    // in English, for the messages in English that name it.
    QString reason() const { return phrased(false); }
    // The same for the program's own Chinese messages; the system's description
    // stays as the system gives it, in a sentence of its own.
    QString reasonInChinese() const { return phrased(true); }

private:
    QString phrased(bool chinese) const;
};

// Opens the regular file at `path` (a link is followed) with `flags`, to which
// O_NONBLOCK, O_NOCTTY and O_CLOEXEC are added, creating it with mode 0666 when the
// flags say O_CREAT. What is there is looked at before it is opened (opening a device
// can already do something) and again after (it may have been swapped meanwhile).
std::variant<OpenFile, FileRefusal> openRegularFile(const QByteArray& path, int flags, qint64 maxBytes);

std::variant<FileContent, FileRefusal> readRegularFile(const QByteArray& path, qint64 maxBytes);

// Makes a new file at `path`, opened with `flags` and mode 0666; it never opens what
// is already there, be it a file, a link (even to nowhere) or a FIFO, which fails with
// EEXIST. Not open, errno telling why, when nothing was made.
FileDescriptor createExclusively(const QByteArray& path, int flags);

// Writes all the bytes at the file's position; how many went out, errno telling why
// when not all did.
qsizetype writeAll(int fd, QByteArrayView bytes);

