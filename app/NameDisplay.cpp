#include "NameDisplay.h"

#include "Fonts.h"

#include <QFontMetrics>
#include <QLabel>

namespace {

constexpr int DesignPixelSize = 87;

int textWidth(const QFont& font, const QString& text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

} // namespace

void showName(QLabel* display, const QString& name)
{
    const int available = display->parentWidget()->width() - display->x();
    QFont font = yaHeiFont(DesignPixelSize);
    int width = textWidth(font, name);
    if (width > available) {
        int size = std::max(1, DesignPixelSize * available / width);
        font.setPixelSize(size);
        while (size > 1 && textWidth(font, name) > available)
            font.setPixelSize(--size);
        width = textWidth(font, name);
    }
    if (display->font() != font)
        display->setFont(font);
    display->setText(name);
    display->resize(std::max(width, 1), display->height());
}
