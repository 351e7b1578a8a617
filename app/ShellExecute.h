#pragma once

class QUrl;
class QWidget;

// Opens a file or a web address the way the desktop does, with xdg-open. Nothing
// waits for it, but its verdict is heard: when there is no program to open the
// target with, or the opener fails, the error box says so and names the target,
// so the user knows what to open by hand. Never throws; a verdict that comes after
// the owner is gone is dropped.
void ShellExecute(QWidget* owner, const QUrl& target);
