/*
 * Lays a mouse-transparent child over the window's rectangle as it is at construction, raised
 * above the siblings present then, and fills five bars: four edges and the title bar's bottom
 * line.
 */
#include "app/SkinFrame.h"

#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

SkinFrame::SkinFrame(QWidget* window, int titleBarBottom) : QWidget(window), titleBarBottom(titleBarBottom)
{
    setObjectName(u"SkinFrame"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(window->rect());
    raise();
}

void SkinFrame::paintEvent(QPaintEvent*)
{
    // One pixel at 96 dpi, rounded to whole device pixels at the screen's scale.
    const qreal scale = devicePixelRatioF();
    // At scale 1.5 a line is 2 device pixels; the lower bound keeps it from rounding to 0 at
    // scales under 0.5.
    const int line = std::max(1, qRound(scale));
    const int width = qRound(this->width() * scale);
    const int height = qRound(this->height() * scale);
    const int titleBottom = qRound(titleBarBottom * scale);

    QPainter painter(this);
    // Cancels the painter's own scaling, so the integers below are device pixels.
    painter.setWorldTransform(QTransform::fromScale(1 / scale, 1 / scale));
    const QColor colour = palette().color(QPalette::WindowText);
    painter.fillRect(0, 0, width, line, colour);
    painter.fillRect(0, height - line, width, line, colour);
    painter.fillRect(0, 0, line, height, colour);
    painter.fillRect(width - line, 0, line, height, colour);
    painter.fillRect(0, titleBottom - line, width, line, colour);
}
