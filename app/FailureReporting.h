#pragma once

#include <QString>
#include <functional>

class QWidget;

// What the error box says for a failure: its message, with a "." added unless it
// already ends in punctuation (or any character up to ".").
QString errorBoxText(const QString& message);

// Runs one step of the program and shows any failure it raises in the error box.
// Exceptions must never unwind through Qt's frames, so the start-up sequence and
// every event handler run through here, and nothing else catches.
void reportFailures(QWidget* owner, const std::function<void()>& step);
