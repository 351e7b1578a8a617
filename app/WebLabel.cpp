/*
 * Shows its link state through the label's own palette, changed on enter and leave, and hands the
 * address to ShellExecute on a left press.
 */
#include "app/WebLabel.h"

#include "app/ShellExecute.h"

#include <QApplication>
#include <QMouseEvent>

namespace {
const QColor LinkColour(0, 169, 218);
}

WebLabel::WebLabel(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    setTextColour(LinkColour);
}

void WebLabel::enterEvent(QEnterEvent* event)
{
    // Taken from the application's palette, because the label's own WindowText entry currently
    // holds the link colour.
    setTextColour(QApplication::palette().color(QPalette::WindowText));
    QLabel::enterEvent(event);
}

void WebLabel::leaveEvent(QEvent* event)
{
    setTextColour(LinkColour);
    QLabel::leaveEvent(event);
}

void WebLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        ShellExecute(this, url);
    QLabel::mousePressEvent(event);
}

void WebLabel::setTextColour(const QColor& colour)
{
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, colour);
    // Sets a changed copy, which keeps the palette's other colours.
    setPalette(colours);
}
