#pragma once

#include <QString>
#include <functional>

class QWidget;

// What the error box says for a failure: its message, with a "." added unless it
// already ends in punctuation (or any character up to "."), full-width included.
QString errorBoxText(const QString& message);

// Exceptions must never unwind through Qt's frames, so the start-up sequence and
// every event handler run through one of these two guards, and nothing else catches.

// The start-up's guard: the failure is shown at once, before the window is.
void reportStartUpFailures(QWidget* owner, const std::function<void()>& step);

// The event handlers' guard. The failure is shown once the handler has returned:
// a box's event loop run inside a socket, timer or remote handler would let that
// handler's objects be deleted and its deadlines fire under it.
void reportFailures(QWidget* owner, const std::function<void()>& step);
