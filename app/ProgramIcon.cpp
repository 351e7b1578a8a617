#include "app/ProgramIcon.h"

#include <QIconEngine>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

// The freedesktop icon theme's sizes from menus up to large docks.
const QList<QSize> Sizes = {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {96, 96}, {128, 128}, {256, 256}};

// Draws the artwork afresh at whatever pixel size is asked, the display's scale
// included, so that no size is a blurred copy of another. The artwork is read by
// Qt's own SVG icon engine, a plugin loaded when the icon is first drawn: the SVG
// library is not loaded before the window's first frame.
class ArtworkEngine final : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        artwork.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    // On a clear canvas: the artwork's rounded corners are see-through.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        paint(&painter, canvas.rect(), mode, state);
        painter.end();
        return QPixmap::fromImage(std::move(canvas));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return Sizes; }
    QIconEngine* clone() const override { return new ArtworkEngine; }

private:
    QIcon artwork{u":/icons/rollcall.svg"_s};
};

} // namespace

QIcon programIcon()
{
    return QIcon(new ArtworkEngine);
}
