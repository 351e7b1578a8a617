#include "app/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// The families of a list that this system has, in the list's order. A family it
// lacks would cost a fontconfig search for a stand-in on every size asked for, and
// Qt would settle on the first family present all the same. Where none is present,
// the list stays as it is and the search decides.
QStringList present(const QStringList& families)
{
    const QStringList installed = QFontDatabase::families();
    QStringList found;
    for (const QString& family : families)
        if (installed.contains(family, Qt::CaseInsensitive))
            found.append(family);
    return found.isEmpty() ? families : found;
}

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
    static const QStringList families = present({u"Microsoft YaHei"_s, u"微软雅黑"_s, u"WenQuanYi Micro Hei"_s,
                                                 u"Noto Sans CJK SC"_s, u"sans-serif"_s});
    return fontOf(families, pixelSize);
}

QFont tahomaFont(int pixelSize)
{
    static const QStringList families =
        present({u"Tahoma"_s, u"DejaVu Sans"_s, u"WenQuanYi Micro Hei"_s, u"sans-serif"_s});
    return fontOf(families, pixelSize);
}
