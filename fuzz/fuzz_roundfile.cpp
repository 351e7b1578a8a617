// Any bytes at all as a round file: reading never fails, and it takes exactly what
// writing makes, but for a last line cut off: the entries it reads, written back
// under the same list line, give the very same bytes up to that line (so they read
// back as the same entries).
#include "roll/RoundText.h"

#include <QStringDecoder>

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool holds)
{
    if (!holds)
        std::abort();
}

// The list as the file's second line shows it, after "list: ". A path may begin
// with U+FEFF, which a plain UTF-8 decoder would take for a byte-order mark and drop.
QString listShown(QByteArrayView bytes)
{
    const qsizetype start = bytes.indexOf('\n') + 1;
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return utf8(bytes.sliced(start, bytes.indexOf('\n', start) - start).sliced(6));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    const auto parsed = parseRoundText(bytes);
    const auto* called = std::get_if<std::vector<EntryKey>>(&parsed);
    if (!called) {
        require(!std::get<RoundTextError>(parsed).reason.isEmpty());
        return 0;
    }
    for (const EntryKey& entry : *called)
        require(entry.occurrence >= 1 && !entry.name.contains(u'\r') && !entry.name.contains(u'\n'));

    // A last line without its line break is an append cut short, and is left out.
    require(roundText(listShown(bytes), *called) == bytes.first(wholeLines(bytes)));
    return 0;
}
