#include "app/MessageBoxes.h"

#include "app/ApplicationTitle.h"

#include <QApplication>
#include <QMessageBox>

namespace MessageBoxes {
namespace {

std::function<void(const Shown&)>& interceptor()
{
    static std::function<void(const Shown&)> current;
    return current;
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

} // namespace

void ShowMessage(QWidget* owner, const QString& text)
{
    show(owner, Kind::Message, text);
}

void ShowError(QWidget* owner, const QString& text)
{
    // A failure can surface while another box or menu of the program is open:
    // the error goes on top of that one, where the user is looking.
    QWidget* active = QApplication::activeWindow();
    show(active ? active : owner, Kind::Error, text);
}

void interceptForTests(std::function<void(const Shown&)> replacement)
{
    interceptor() = std::move(replacement);
}

} // namespace MessageBoxes
