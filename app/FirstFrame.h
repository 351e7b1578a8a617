#pragma once

#include <functional>

class QWidget;

// Runs a step once the window's first frame has been painted and handed to the
// screen, so that work started by it cannot delay what the user sees first.
void afterFirstFrame(QWidget* window, std::function<void()> step);
