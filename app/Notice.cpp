#include "app/Notice.h"

#include "app/Fonts.h"

using namespace Qt::StringLiterals;

Notice::Notice(QWidget* clientArea) : QLabel(clientArea)
{
    setObjectName(u"Notice"_s);
    setGeometry(20, 168, clientArea->width() - 40, 40);
    setAlignment(Qt::AlignCenter);
    setFont(yaHeiFont(12));
    hide();
    hideTimer.setSingleShot(true);
    hideTimer.setInterval(std::chrono::seconds(6));
    connect(&hideTimer, &QTimer::timeout, this, &QLabel::hide);
}

void Notice::say(const QString& text)
{
    if (text.isEmpty()) {
        hide();
        return;
    }
    setText(text);
    show();
    hideTimer.start();
}
