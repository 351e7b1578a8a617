#pragma once

#include "roll/NameList.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// The list file is the one in the current directory at start-up; it is read then,
// and again whenever it changes.
inline const QString NameListFileName = QStringLiteral("名单.txt");

// Larger list files are refused with "Text exceeds memo capacity" before anything is
// read, so a stray huge file costs a message instead of the machine's memory.
constexpr qint64 MaxNameListFileBytes = 64 * 1024 * 1024;

// Where the list file is, as the exact bytes the system names it by: a folder
// unpacked from an archive made on Chinese Windows keeps GBK bytes in its name,
// which no text form of the path would survive.
class NameListPath {
public:
    // The list file in the current directory. When the system cannot tell which
    // directory that is (it was deleted), the path is unknown, and says why.
    static NameListPath inCurrentDirectory();
    static NameListPath inDirectory(const QByteArray& directory);
    // Another list file in the same directory; unknown when this path is.
    NameListPath withFileName(const QByteArray& fileName) const;

    bool isKnown() const { return !path.isEmpty(); }
    const QByteArray& bytes() const { return path; }
    // The directory that holds the file, ending in '/'; empty when the path is unknown.
    QByteArray directory() const { return path.left(path.lastIndexOf('/') + 1); }
    // For messages: each part of the path read as UTF-8, or as GB18030 when it is
    // not UTF-8; the bare file name when the path is unknown.
    QString display() const;
    // A file:// address whose percent-encoding carries the exact bytes.
    QUrl url() const;
    // Why the path is unknown, in the system's words.
    QString unknownReason() const;

private:
    QByteArray path;
    int error = 0;
};

// A file or folder name for people: read as UTF-8, or as GB18030 when it is not
// UTF-8 (unpacked from an archive made on Chinese Windows).
QString decodedFileName(QByteArrayView name);

// Reads and decodes the whole file; throws Failure with the user's message on error.
// Only a regular file (or a link to one) is read, and opening it never waits.
NameList loadNameListFile(const NameListPath& path);

// Gives the editor a file to open: creates the list, empty, when there is none, and
// says whether it did. Throws Failure with the path and the system's reason when it
// cannot.
bool createNameListFileIfMissing(const NameListPath& path);
