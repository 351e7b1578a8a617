#include "app/Fonts.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

QFont fontOf(const QStringList& families, int pixelSize)
{
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

QFont yaHeiFont(int pixelSize)
{
    return fontOf({u"Microsoft YaHei"_s, u"微软雅黑"_s, u"WenQuanYi Micro Hei"_s,
                   u"Noto Sans CJK SC"_s, u"sans-serif"_s},
                  pixelSize);
}

QFont tahomaFont(int pixelSize)
{
    return fontOf({u"Tahoma"_s, u"DejaVu Sans"_s, u"WenQuanYi Micro Hei"_s,
                   u"sans-serif"_s},
                  pixelSize);
}
