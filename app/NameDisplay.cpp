#include "app/NameDisplay.h"

#include "app/Fonts.h"

#include <QFontMetrics>
#include <QLabel>
#include <QVariant>

namespace {

constexpr int DesignPixelSize = 87;
// Below this a name is no longer readable; a longer one is cut at the window's edge.
constexpr int SmallestPixelSize = 8;
// Room left free on either side of a centred word.
constexpr int CentredMargin = 20;
constexpr const char* DesignLeft = "designLeft";

int textWidth(const QFont& font, const QString& text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

} // namespace

NameDisplay::NameDisplay() : designFont(yaHeiFont(DesignPixelSize)), designMetrics(designFont) {}

QFont NameDisplay::fitting(const QString& text, int available) const
{
    QFont font = designFont;
    const int width = designMetrics.horizontalAdvance(text);
    if (width > available) {
        int size = std::max(SmallestPixelSize, DesignPixelSize * available / width);
        font.setPixelSize(size);
        while (size > SmallestPixelSize && textWidth(font, text) > available)
            font.setPixelSize(--size);
    }
    return font;
}

void NameDisplay::show(QLabel* display, const QString& name) const
{
    // Where the layout put the display: a centred word may have moved it.
    const QVariant designLeft = display->property(DesignLeft);
    if (designLeft.isValid() && display->x() != designLeft.toInt())
        display->move(designLeft.toInt(), display->y());
    const int available = display->parentWidget()->width() - display->x();
    const QFont font = fitting(name, available);
    const int width = std::min(textWidth(font, name), available);
    if (display->font() != font)
        display->setFont(font);
    display->setText(name);
    if (display->width() != std::max(width, 1))
        display->resize(std::max(width, 1), display->height());
}

void NameDisplay::showCentred(QLabel* display, const QString& text) const
{
    if (!display->property(DesignLeft).isValid())
        display->setProperty(DesignLeft, display->x());
    const int room = display->parentWidget()->width();
    const QFont font = fitting(text, room - 2 * CentredMargin);
    const int width = textWidth(font, text);
    display->setFont(font);
    display->setText(text);
    display->setGeometry((room - width) / 2, display->y(), width, display->height());
}
