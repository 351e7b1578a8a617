#include "SkinTitleBar.h"

#include "PointerMove.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QWindow>

namespace {

QToolButton* titleButton(QWidget* parent, const QString& objectName, const QString& glyph, const QString& name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(glyph);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(46, SkinTitleBar::Height - 1); // above the bar's bottom border
    return button;
}

void startMove(QWidget* window)
{
    if (QWindow* handle = window->windowHandle())
        handle->startSystemMove();
}

} // namespace

SkinTitleBar::SkinTitleBar(QWidget* window)
    : QWidget(window), caption(new QLabel(this)), menuMove(new PointerMove(this))
{
    setObjectName(QStringLiteral("SkinTitleBar"));
    setAttribute(Qt::WA_StyledBackground);
    setAccessibleName(QStringLiteral("标题栏"));

    caption->setObjectName(QStringLiteral("SkinCaption"));
    caption->setText(window->windowTitle());
    caption->setTextFormat(Qt::PlainText);

    QToolButton* minimise = titleButton(this, QStringLiteral("SkinMinimise"), QStringLiteral("—"), QStringLiteral("最小化"));
    QToolButton* close = titleButton(this, QStringLiteral("SkinClose"), QStringLiteral("✕"), QStringLiteral("关闭"));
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
    if (event->type() == QEvent::WindowTitleChange)
        caption->setText(static_cast<QWidget*>(watched)->windowTitle());
    return false;
}

void SkinTitleBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        startMove(window());
    QWidget::mousePressEvent(event);
}

void SkinTitleBar::contextMenuEvent(QContextMenuEvent* event)
{
    // Shown without an event loop of its own: nothing waits in this handler meanwhile.
    QWidget* owner = window();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("移动"), menuMove, &PointerMove::start);
    menu->addAction(QStringLiteral("最小化"), owner, &QWidget::showMinimized);
    menu->addSeparator();
    menu->addAction(QStringLiteral("关闭"), owner, &QWidget::close);
    menu->popup(event->globalPos());
}
