/*
 * Builds rows and the bytes that must come before them, touching no file itself.
 */
#include "roll/RecordText.h"

#include <QByteArrayList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace RecordText {
namespace {

QByteArray field(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\r') && !bytes.contains('\n'))
        return bytes;
    // For example, a"b becomes "a""b".
    return '"' + bytes.replace('"', "\"\"") + '"';
}

QByteArray headerRow()
{
    return row({u"时间"_s, u"班级"_s, u"姓名"_s});
}

} // namespace

QByteArray row(const QStringList& fields)
{
    QByteArrayList quoted;
    for (const QString& text : fields)
        quoted << field(text);
    return quoted.join(',') + "\r\n";
}

QByteArray start()
{
    return Mark.toByteArray() + headerRow();
}

std::optional<QByteArray> leadFor(QByteArrayView head, qint64 size)
{
    // The head may be shorter than the mark, even empty; only the bytes present are compared.
    if (!Mark.startsWith(head.first(std::min(head.size(), Mark.size()))))
        return std::nullopt;
    // At size 2 this gives the mark's last byte, BF, and the header; at size 0, the whole mark and
    // the header.
    if (size <= Mark.size())
        return Mark.sliced(size).toByteArray() + headerRow();
    return QByteArray();
}

QByteArray endOfRow(char last, bool insideQuotes)
{
    if (last == '\n')
        return {};
    if (insideQuotes)
        return "\"\r\n";
    return last == '\r' ? "\n" : "\r\n";
}

bool insideQuotesAfter(QByteArrayView text, bool inside)
{
    // Only parity matters: three quotes flip the state, two leave it, so a text can be counted in
    // chunks.
    return inside ^ (std::count(text.begin(), text.end(), '"') % 2 == 1);
}

} // namespace RecordText
