#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <optional>

// The text of the call record, without its file: UTF-8 behind a byte-order mark,
// so that a spreadsheet on Chinese Windows reads it as UTF-8; rows of fields quoted
// as RFC 4180 has it (a field with a comma, a quote, CR or LF is quoted, its quotes
// doubled), each ending in CR LF; and what must go before a new row so that it
// stands on its own after whatever the record holds now.
namespace RecordText {

inline constexpr QByteArrayView Mark = "\xEF\xBB\xBF";

QByteArray row(const QStringList& fields);
// What a new record begins with: the mark and the row "时间,班级,姓名".
QByteArray start();

// What must go before a new row, judged by the record's first bytes (up to the
// mark's length) and its size: the rest of the mark and the header for a record that
// holds no more than (the beginning of) the mark; nothing when there is more, so
// that the record's end decides (endOfRow). No value for a record that does not begin
// with the mark: it was saved again by another program, and nothing may follow it.
std::optional<QByteArray> leadFor(QByteArrayView head, qint64 size);

// What ends a row cut off after `last` (the record's last byte): nothing after a
// line break; else a closing quote when the record ends inside a quoted field, then
// the line break, or its missing LF. (The quotes need counting only when `last` is
// not a line break.)
QByteArray endOfRow(char last, bool insideQuotes);

// Whether text ends inside a quoted field, going on from `inside`: each quote opens
// or closes one (a doubled quote closes and opens again).
bool insideQuotesAfter(QByteArrayView text, bool inside);

} // namespace RecordText
