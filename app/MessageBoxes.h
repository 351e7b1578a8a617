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

// Shown at once; for the start-up, before the window is.
void ShowMessage(QWidget* owner, const QString& text);
void ShowError(QWidget* owner, const QString& text);

// Shown once the running handler has returned to the event loop. A box with the same
// text that is still waiting or open is not shown a second time.
void postMessage(QWidget* owner, const QString& text);
void postError(QWidget* owner, const QString& text);

// While set, boxes are handed to the interceptor instead of being shown, so that
// tests never wait for a person to press OK. An empty function shows them again.
void interceptForTests(std::function<void(const Shown&)> interceptor);

} // namespace MessageBoxes
