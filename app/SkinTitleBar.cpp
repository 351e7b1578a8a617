/*
 * Stands in for the platform's title bar inside a frameless window. An event filter on the window
 * keeps the caption and the minimise button in step with it, while presses and menu choices go
 * back to the window or its window manager. Whether minimising is offered is read from the
 * window's current flags each time, so nothing here records that state.
 */
#include "app/SkinTitleBar.h"

#include "app/PointerMove.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

QToolButton* titleButton(QWidget* parent, const QString& objectName, const QString& glyph, const QString& name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(glyph);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setFocusPolicy(Qt::NoFocus);
    // 30 - 1 = 29 high, which fits the row left by the layout's bottom margin of 1.
    button->setFixedSize(46, SkinTitleBar::Height - 1); // above the bar's bottom border
    return button;
}

void startMove(QWidget* window)
{
    // A widget has no window handle until its native window is created; before that there is
    // nothing to move.
    if (QWindow* handle = window->windowHandle())
        handle->startSystemMove();
}

} // namespace

SkinTitleBar::SkinTitleBar(QWidget* window)
    : QWidget(window), caption(new QLabel(this)), menuMove(new PointerMove(this))
{
    setObjectName(u"SkinTitleBar"_s);
    setAttribute(Qt::WA_StyledBackground);
    setAccessibleName(u"标题栏"_s);

    caption->setObjectName(u"SkinCaption"_s);
    caption->setText(window->windowTitle());
    caption->setTextFormat(Qt::PlainText);

    minimise = titleButton(this, u"SkinMinimise"_s, u"—"_s, u"最小化"_s);
    QToolButton* close = titleButton(this, u"SkinClose"_s, u"✕"_s, u"关闭"_s);
    connect(minimise, &QToolButton::clicked, window, &QWidget::showMinimized);
    connect(close, &QToolButton::clicked, window, &QWidget::close);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 0, 1);
    row->setSpacing(0);
    row->addWidget(caption, 1);
    row->addWidget(minimise);
    row->addWidget(close);

    window->installEventFilter(this);
}

bool SkinTitleBar::eventFilter(QObject* watched, QEvent* event)
{
    // The cast holds because the constructor installs this filter on the window alone.
    if (event->type() == QEvent::WindowTitleChange)
        caption->setText(static_cast<QWidget*>(watched)->windowTitle());
    // New window flags show the window anew.
    if (event->type() == QEvent::Show)
        minimise->setVisible(canMinimise());
    // The window still has to handle these events itself.
    return false;
}

bool SkinTitleBar::canMinimise() const
{
    return !window()->windowFlags().testFlag(Qt::BypassWindowManagerHint);
}

void SkinTitleBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        startMove(window());
    // The base handler leaves the press ignored, so it travels on to the parent window, where an
    // event filter such as WindowDrag can take it.
    QWidget::mousePressEvent(event);
}

void SkinTitleBar::contextMenuEvent(QContextMenuEvent* event)
{
    // Shown without an event loop of its own: nothing waits in this handler meanwhile.
    QWidget* owner = window();
    auto* menu = new QMenu(this);
    // The bar is the menu's parent, so without this each closed menu would stay in memory as long
    // as the bar.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(u"移动"_s, menuMove, &PointerMove::start);
    menu->addAction(u"最小化"_s, owner, &QWidget::showMinimized)->setEnabled(canMinimise());
    menu->addSeparator();
    menu->addAction(u"关闭"_s, owner, &QWidget::close);
    menu->popup(event->globalPos());
}
