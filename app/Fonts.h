#pragma once

#include <QFont>

// The window's two font families, each with stand-ins that look close where the
// first choice is not installed.
QFont yaHeiFont(int pixelSize);
QFont tahomaFont(int pixelSize);
