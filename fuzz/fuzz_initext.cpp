// Any bytes at all as a settings file: reading never fails; writing the one value
// makes it read back, every other value that could be read stays, and no byte
// outside the written line changes (unless the write changed how the file must be
// decoded, when it is rewritten whole as marked UTF-8).
#include "roll/IniText.h"
#include "roll/TextDecoding.h"

#include <array>
#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

const std::array<QString, 4> Sections{u"Convention"_s, u"convention"_s, u"A"_s, QString()};
const std::array<QString, 4> Keys{u"Speak"_s, u"x"_s, u"Volume"_s, QString()};

bool isTarget(const QString& section, const QString& key)
{
    return section.compare(u"Convention", Qt::CaseInsensitive) == 0 && key.compare(u"Speak", Qt::CaseInsensitive) == 0;
}

void require(bool holds)
{
    if (!holds)
        std::abort();
}

// Whether bytes [from, to) hold a CR or LF, in code units of the given width.
bool holdsLineBreak(const QByteArray& bytes, qsizetype from, qsizetype to, qsizetype width, bool bigEndian)
{
    for (qsizetype i = from; i + width <= bytes.size() && i < to; i += width) {
        const char16_t unit = width == 1 ? uchar(bytes[i])
                              : bigEndian ? char16_t(uchar(bytes[i]) << 8 | uchar(bytes[i + 1]))
                                          : char16_t(uchar(bytes[i + 1]) << 8 | uchar(bytes[i]));
        if (unit == u'\r' || unit == u'\n')
            return true;
    }
    return false;
}

// The bytes of `before` that `after` does not keep lie within one line.
void requireOneLineChanged(const QByteArray& before, const QByteArray& after, const TextEncoding& encoding)
{
    const qsizetype width = encoding.name.startsWith("UTF-16") ? 2 : 1;
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    prefix -= prefix % width; // a whole unit, or the suffix could not take a line break both share
    qsizetype suffix = 0;
    while (prefix + suffix < shorter && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    require(!holdsLineBreak(before, prefix, before.size() - suffix, width, encoding.name == "UTF-16BE"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    const IniText before = IniText::parse(bytes);
    const std::optional<QString> speak = before.value(u"Convention"_s, u"Speak"_s);
    if (speak)
        (void)parseIniInteger(*speak);

    IniText changed = before;
    const bool written = changed.setValue(u"Convention"_s, u"Speak"_s, u"0"_s);
    require(written == (speak != u"0"_s));
    require(written || changed.bytes() == before.bytes());
    require(!changed.setValue(u"Convention"_s, u"Speak"_s, u"0"_s));

    const IniText after = IniText::parse(changed.bytes());
    require(after.value(u"Convention"_s, u"Speak"_s) == u"0"_s);
    for (const QString& section : Sections) {
        for (const QString& key : Keys)
            require(isTarget(section, key) || before.value(section, key) == after.value(section, key));
    }

    const TextEncoding encoding = decodeText(before.bytes()).encoding;
    const TextEncoding encodingAfter = decodeText(after.bytes()).encoding;
    if (encodingAfter.name == encoding.name && encodingAfter.byteOrderMark == encoding.byteOrderMark)
        requireOneLineChanged(before.bytes(), after.bytes(), encoding);
    return 0;
}
