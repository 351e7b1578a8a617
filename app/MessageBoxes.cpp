#include "app/MessageBoxes.h"

#include "app/ApplicationTitle.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSet>

namespace MessageBoxes {
namespace {

std::function<void(const Shown&)>& interceptor()
{
    static std::function<void(const Shown&)> current;
    return current;
}

// The texts of posted boxes that are waiting or open.
QSet<QString>& outstanding()
{
    static QSet<QString> texts;
    return texts;
}

void show(QWidget* owner, Kind kind, const QString& text)
{
    const QString title = applicationTitleFor(QCoreApplication::applicationFilePath());
    if (interceptor()) {
        interceptor()({kind, title, text});
        return;
    }
    QMessageBox box(kind == Kind::Error ? QMessageBox::Critical : QMessageBox::NoIcon, title, text,
                    QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// A failure can surface while another box or menu of the program is open: the
// error goes on top of that one, where the user is looking.
QWidget* errorOwner(QWidget* owner)
{
    QWidget* active = QApplication::activeWindow();
    return active ? active : owner;
}

void post(QWidget* owner, Kind kind, const QString& text)
{
    if (outstanding().contains(text))
        return;
    outstanding().insert(text);
    // Posted to the application, which outlives every window, so that a text is
    // never left outstanding by a window that closed first.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [owner = QPointer<QWidget>(owner), kind, text] {
            show(kind == Kind::Error ? errorOwner(owner) : owner.data(), kind, text);
            outstanding().remove(text);
        },
        Qt::QueuedConnection);
}

} // namespace

void ShowMessage(QWidget* owner, const QString& text)
{
    show(owner, Kind::Message, text);
}

void ShowError(QWidget* owner, const QString& text)
{
    show(errorOwner(owner), Kind::Error, text);
}

void postMessage(QWidget* owner, const QString& text)
{
    post(owner, Kind::Message, text);
}

void postError(QWidget* owner, const QString& text)
{
    post(owner, Kind::Error, text);
}

void interceptForTests(std::function<void(const Shown&)> replacement)
{
    interceptor() = std::move(replacement);
}

} // namespace MessageBoxes
