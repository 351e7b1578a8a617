#pragma once

#include <QString>
#include <functional>

class QWidget;

// The only two ways the program tells the user something: a message box for
// warnings and an error box for failures. Both wait for OK.
namespace MessageBoxes {

enum class Kind { Message, Error };

struct Shown {
    Kind kind;
    QString title;
    QString text;
};

void ShowMessage(QWidget* owner, const QString& text);
void ShowError(QWidget* owner, const QString& text);

// While set, boxes are handed to the interceptor instead of being shown, so that
// tests never wait for a person to press OK. An empty function shows them again.
void interceptForTests(std::function<void(const Shown&)> interceptor);

} // namespace MessageBoxes
