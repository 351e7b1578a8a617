// Any bytes at all as a settings file: reading never fails, and writing the one
// value makes it read back while every other value that could be read stays.
#include "IniText.h"

#include <array>
#include <cstdint>
#include <cstdlib>

namespace {

const std::array<QString, 4> Sections{u"Convention"_qs, u"convention"_qs, u"A"_qs, QString()};
const std::array<QString, 4> Keys{u"Speak"_qs, u"x"_qs, u"Volume"_qs, QString()};

bool isTarget(const QString& section, const QString& key)
{
    return section.compare(u"Convention", Qt::CaseInsensitive) == 0 && key.compare(u"Speak", Qt::CaseInsensitive) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    const IniText before = IniText::parse(bytes);
    if (const auto speak = before.value(u"Convention"_qs, u"Speak"_qs))
        (void)parseIniInteger(*speak);

    IniText changed = before;
    changed.setValue(u"Convention"_qs, u"Speak"_qs, u"0"_qs);
    const IniText after = IniText::parse(changed.bytes());
    if (after.value(u"Convention"_qs, u"Speak"_qs) != u"0"_qs)
        std::abort();
    for (const QString& section : Sections) {
        for (const QString& key : Keys) {
            if (!isTarget(section, key) && before.value(section, key) != after.value(section, key))
                std::abort();
        }
    }
    return 0;
}
