#include "roll/BlankName.h"

#include <QChar>

#include <algorithm>
#include <iterator>

namespace {

// Unicode's Default_Ignorable_Code_Point: characters a font draws as nothing.
bool drawnAsNothing(char32_t c)
{
    struct Range {
        char32_t first;
        char32_t last;
    };
    static constexpr Range Ignorable[] = {
        {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160}, {0x17B4, 0x17B5},
        {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x206F}, {0x3164, 0x3164},
        {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
        {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    const auto after = std::upper_bound(std::begin(Ignorable), std::end(Ignorable), c,
                                        [](char32_t code, const Range& range) { return code < range.first; });
    return after != std::begin(Ignorable) && c <= std::prev(after)->last;
}

} // namespace

bool isBlankName(QStringView name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name[i].unicode();
        if (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name[i], name[i + 1]);
            ++i;
        }
        if (!QChar::isSpace(c) && !drawnAsNothing(c))
            return false;
    }
    return true;
}
