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
    // The list a folder is rolled from: "名单.txt" when it is there, else the first of
    // "名单.xlsx", "名单.xls", "名单.ods" and "名单.csv" that is (what current Excel
    // and WPS save first, a CSV, usually exported from one of the others, last),
    // else "名单.txt", whose absence the load then reports as always.
    static NameListPath inUseIn(const QByteArray& directory);
    static NameListPath inUseInCurrentDirectory();
    // Another list file in the same directory, with no sheet named; unknown when
    // this path is.
    NameListPath withFileName(const QByteArray& fileName) const;
    // The same workbook, one sheet of it: empty for the first visible sheet that holds
    // names. A text or CSV list has no sheets and ignores it.
    NameListPath withSheet(const QString& sheet) const;
    const QString& sheet() const { return sheetName; }

    bool isKnown() const { return !path.isEmpty(); }
    const QByteArray& bytes() const { return path; }
    // The directory that holds the file, ending in '/'; empty when the path is unknown.
    QByteArray directory() const { return path.left(path.lastIndexOf('/') + 1); }
    // The file's name in that directory; empty when the path is unknown.
    QByteArray fileName() const { return path.sliced(directory().size()); }
    // For messages: each part of the path read as UTF-8, or as GB18030 when it is
    // not UTF-8; the bare file name when the path is unknown.
    QString display() const;
    // The file's own name, decoded as display() does, for messages that name the file.
    QString fileDisplay() const;
    // A file:// address whose percent-encoding carries the exact bytes.
    QUrl url() const;
    // Why the path is unknown, in the system's words.
    QString unknownReason() const;

private:
    QByteArray path;
    QString sheetName;
    int error = 0;
};

// A file or folder name for people: read as UTF-8, or as GB18030 when it is not
// UTF-8 (unpacked from an archive made on Chinese Windows).
QString decodedFileName(QByteArrayView name);

// The whole file's bytes; throws Failure with the user's message on error. Only a
// regular file (or a link to one) is read, and opening it never waits.
QByteArray readNameListBytes(const NameListPath& path);

// Reads the list, as its kind (ListKind) says: a text file decoded, one name a line;
// a spreadsheet's name column (NameColumn) in the sheet the path names, read by the
// installed workbook reader (WorkbookReading). Throws Failure with the user's message.
NameList loadNameListFile(const NameListPath& path);

// Gives the editor a file to open: creates a text list, empty, when there is none, and
// says whether it did; a spreadsheet is never made empty. Throws Failure with the path and the system's reason when it
// cannot.
bool createNameListFileIfMissing(const NameListPath& path);
