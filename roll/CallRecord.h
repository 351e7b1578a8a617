#pragma once

#include "platform/FirstFailure.h"
#include "roll/NameListFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

// The record of who was called: "点名记录.csv" beside the list, one row per stop,
// "yyyy-MM-dd HH:mm:ss" (local time), class, name. It is UTF-8 with a byte-order
// mark, so that a spreadsheet on Chinese Windows reads it as UTF-8; a new record
// begins with the mark and the row "时间,班级,姓名". Fields are quoted as RFC 4180
// has it (a field with a comma, a quote, CR or LF is quoted, its quotes doubled) and
// rows end in CR LF.
//
// Rows are only ever appended, each in one write, so the teacher's own edits stay.
// A record cut off in the middle of a row (a crash, an edit) gets the end of that
// row first, closing a quote left open, so the new row stands on its own; an empty
// one, or one cut off within the mark, gets the rest of the mark and the header. A
// record that does not begin with the mark was saved again by another program,
// likely in another encoding, which rows in UTF-8 would garble: it is moved aside,
// never deleted, to "点名记录-旧-<yyyyMMdd-HHmmss>.csv" (the time of the row;
// "-2", "-3"… when taken), and a new record begins. When the list's folder is
// unknown (deleted), nothing is written anywhere, and the failure says why.
class CallRecord {
public:
    static inline const QString FileName = QStringLiteral("点名记录.csv");

    explicit CallRecord(const NameListPath& list);

    // Adds the row. Throws Failure when it cannot (the record is not a regular file
    // — checked before it is opened, and opening never waits —, no permission, a
    // full disk…), but only for the first of a run of failures: the next ones are
    // silent until a row is written again, so a failing record never stops the roll.
    // A row cut short is taken back. Returns, once the row is written, what the
    // teacher should know when a record was moved aside: where it went.
    std::optional<QString> append(const QDateTime& when, const QString& className, const QString& name);

    // Gives the opener a file to open: creates the record, with the mark and the
    // header row, when there is none, and says whether it did. Throws Failure with
    // the path and the system's reason when it cannot.
    bool createIfMissing() const;

    const QByteArray& path() const { return filePath; }
    // A file:// address whose percent-encoding carries the exact bytes.
    QUrl url() const;

private:
    // For messages: as NameListPath shows the list's folder.
    QString shownDirectory() const;
    QString shownPath() const;

    NameListPath list;
    QByteArray filePath;
    FirstFailure writeFailure;
};
