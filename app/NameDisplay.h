#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QString>

class QLabel;

// Shows a name in the big display. The label grows to the right from its left
// edge; a name too wide for the space up to the window's right edge is drawn in a
// smaller size that fits, so the chosen name can be read whole; only a text far
// longer than any name is cut at the window's edge.
class NameDisplay {
public:
    NameDisplay();
    void show(QLabel* display, const QString& name) const;
    // A word of the program's own in place of a name ("今天全都缺席"): centred in the
    // window, in the name's size or smaller, so that it never runs into an edge.
    void showCentred(QLabel* display, const QString& text) const;

private:
    // The size the text is drawn in: the design size, or smaller, to fit `available`.
    QFont fitting(const QString& text, int available) const;

    // Shown on every tick of a roll: the design font and its metrics are made once.
    QFont designFont;
    QFontMetrics designMetrics;
};
