#include "app/PresenterKeys.h"

#include <QAbstractButton>
#include <QShortcut>

void pressOnPresenterKeys(QWidget* window, QAbstractButton* button)
{
    for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp}) {
        auto* presenterKey = new QShortcut(QKeySequence(key), window);
        presenterKey->setAutoRepeat(false);
        QObject::connect(presenterKey, &QShortcut::activated, button, &QAbstractButton::click);
    }
}
