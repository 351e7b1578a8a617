#include "app/NameDisplay.h"

#include "app/Fonts.h"

#include <QFontMetrics>
#include <QLabel>

namespace {

constexpr int DesignPixelSize = 87;
// Below this a name is no longer readable; a longer one is cut at the window's edge.
constexpr int SmallestPixelSize = 8;

int textWidth(const QFont& font, const QString& text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

} // namespace

NameDisplay::NameDisplay() : designFont(yaHeiFont(DesignPixelSize)), designMetrics(designFont) {}

void NameDisplay::show(QLabel* display, const QString& name) const
{
    const int available = display->parentWidget()->width() - display->x();
    QFont font = designFont;
    int width = designMetrics.horizontalAdvance(name);
    if (width > available) {
        int size = std::max(SmallestPixelSize, DesignPixelSize * available / width);
        font.setPixelSize(size);
        while (size > SmallestPixelSize && textWidth(font, name) > available)
            font.setPixelSize(--size);
        width = std::min(textWidth(font, name), available);
    }
    if (display->font() != font)
        display->setFont(font);
    display->setText(name);
    if (display->width() != std::max(width, 1))
        display->resize(std::max(width, 1), display->height());
}
