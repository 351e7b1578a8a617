#pragma once

#include <QWidget>

// The skinned window's lines: its outer frame and the title bar's bottom line, in
// the skin's border colour (the style sheet's `color` for #SkinFrame). It lies over
// the whole window and draws in device pixels, so that at any display scale every
// line is whole pixels of one colour, equally wide on all sides; a style sheet
// border at a fractional scale is blended into the rows it only partly covers.
class SkinFrame final : public QWidget {
    Q_OBJECT
public:
    // titleBarBottom: where the title bar, its line included, ends in the window.
    SkinFrame(QWidget* window, int titleBarBottom);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int titleBarBottom;
};
