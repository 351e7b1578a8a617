/*
 * Picks the encoding from a leading mark, or else by trying UTF-8 strictly before falling back to
 * GB18030.
 */
#include "NameListDecoding.h"

#include <QStringDecoder>

namespace {

struct Mark {
    QByteArrayView bytes;
    const char* encoding;
};

const Mark Marks[] = {
    {"\xEF\xBB\xBF", "UTF-8"},
    {"\xFF\xFE", "UTF-16LE"},
    {"\xFE\xFF", "UTF-16BE"},
};

QString decodeAs(const char* encoding, QByteArrayView bytes, bool* failed = nullptr)
{
    // Stateless, and a second mark after the first is text, not another mark.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (failed)
        *failed = decoder.hasError();
    return text;
}

} // namespace

DecodedText decodeText(QByteArrayView bytes)
{
    for (const Mark& mark : Marks) {
        // The mark is cut off before decoding: FF FE 41 00 is decoded from 41 00 as UTF-16LE and
        // gives "A".
        if (bytes.startsWith(mark.bytes))
            return {decodeAs(mark.encoding, bytes.sliced(mark.bytes.size())), mark.encoding, true};
    }
    bool notUtf8 = false;
    QString text = decodeAs("UTF-8", bytes, &notUtf8);
    if (!notUtf8)
        return {std::move(text), "UTF-8", false};
    // One invalid sequence discards the whole UTF-8 attempt, so the text never mixes two
    // encodings. Errors in this last decoding are not reported.
    return {decodeAs("GB18030", bytes), "GB18030", false};
}
