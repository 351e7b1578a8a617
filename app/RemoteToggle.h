#pragma once

#include <QString>

class QAbstractButton;

// `rollcall --toggle` presses 开始/就你了 in this user's running window, so that a
// desktop shortcut or a presenter remote's spare key can start and stop the roll
// while the slides have the focus. The socket is in the user's runtime directory,
// and only this user's own processes are answered.
namespace RemoteToggle {

QString socketPath();

// Presses the button whenever asked. The first window of the session listens; a
// later one waits, and takes the socket over within a second of that window's end.
// Where it cannot listen it says why.
void listen(QAbstractButton* button);

// What `rollcall --toggle` does; its exit status.
int send();

} // namespace RemoteToggle
