#pragma once

class QAbstractButton;
class QWidget;

// A presenter remote's page keys press the button wherever the focus is in the
// window; a key held down presses it once.
void pressOnPresenterKeys(QWidget* window, QAbstractButton* button);
