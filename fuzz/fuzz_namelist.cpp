// Any bytes at all as a list file: decoding and splitting never fail, and every
// entry is one line of the text, read back at most 4096 characters long.
#include "roll/NameList.h"
#include "roll/TextDecoding.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = decodeText(QByteArrayView(data, qsizetype(size))).text;
    const NameList names(text);
    qsizetype characters = 0;
    for (int i = 0; i < names.lineCount(); ++i) {
        const QString line = names.line(i);
        if (line.size() > NameList::MaxLineRead || line.contains(u'\r') || line.contains(u'\n'))
            std::abort();
        characters += line.size() + 1;
    }
    if (names.lineCount() > 0 && characters > text.size() + 1)
        std::abort();
    if (!names.line(names.lineCount()).isEmpty())
        std::abort();
    return 0;
}
