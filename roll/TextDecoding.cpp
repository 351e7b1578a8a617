#include "roll/TextDecoding.h"

#include <QStringDecoder>

namespace {

struct Mark {
    QByteArrayView bytes;
    const char* encoding;
};

const Mark Utf8Mark{"\xEF\xBB\xBF", "UTF-8"};
const Mark Utf16Marks[] = {
    {"\xFF\xFE", "UTF-16LE"},
    {"\xFE\xFF", "UTF-16BE"},
};

// The lead bytes of UTF-8, with the length of their sequence and the range their
// second byte must fall in (which rules out overlong forms and surrogates).
struct Utf8Lead {
    uchar first, last;
    qsizetype length;
    uchar secondMin, secondMax;
};
const Utf8Lead Utf8Leads[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

// How many bytes at the end are the valid beginning of a UTF-8 character that never
// got its last bytes; 0 when the bytes end on a whole character (or on garbage).
qsizetype cutOffUtf8Tail(QByteArrayView bytes)
{
    for (qsizetype tail = 1; tail < 4 && tail <= bytes.size(); ++tail) {
        const QByteArrayView cut = bytes.last(tail);
        const uchar lead = uchar(cut[0]);
        if ((lead & 0xC0) == 0x80)
            continue;
        for (const Utf8Lead& form : Utf8Leads) {
            if (lead < form.first || lead > form.last)
                continue;
            const bool secondFits = tail == 1 || (uchar(cut[1]) >= form.secondMin && uchar(cut[1]) <= form.secondMax);
            return tail < form.length && secondFits ? tail : 0;
        }
        return 0;
    }
    return 0;
}

QString decodeAs(const char* encoding, QByteArrayView bytes, bool* failed = nullptr)
{
    // Stateless, and a second mark after the first is text, not another mark.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (failed)
        *failed = decoder.hasError();
    // The decoder reserves for the worst case; a large list keeps only what it needs.
    text.squeeze();
    return text;
}

} // namespace

DecodedText decodeText(QByteArrayView bytes)
{
    for (const Mark& mark : Utf16Marks) {
        if (bytes.startsWith(mark.bytes))
            return {decodeAs(mark.encoding, bytes.sliced(mark.bytes.size())), {mark.encoding, true, mark.bytes.size()}};
    }
    const bool marked = bytes.startsWith(Utf8Mark.bytes);
    const qsizetype markSize = marked ? Utf8Mark.bytes.size() : 0;
    const QByteArrayView body = bytes.sliced(markSize);
    const qsizetype tail = cutOffUtf8Tail(body);
    {
        // Decoding tells whether it is UTF-8: one pass over a large list, not two.
        bool notUtf8 = false;
        QString text = decodeAs("UTF-8", body.chopped(tail), &notUtf8);
        if (marked || !notUtf8)
            return {std::move(text), {"UTF-8", marked, markSize, tail}};
    }
    return {decodeAs("GB18030", bytes), {"GB18030"}};
}
