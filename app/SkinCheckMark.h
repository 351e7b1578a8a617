#pragma once

#include <QIcon>
#include <QWidget>

class QCheckBox;

// The skin's tick, drawn over a check box's indicator while the box is checked,
// where the style sheet would otherwise draw it as an image. Reading any image file
// makes Qt load and ask its image plugins, which would cost a start with the voice
// on more than one with it off; the tick's pixels are kept here instead.
class SkinCheckMark final : public QWidget {
    Q_OBJECT
public:
    explicit SkinCheckMark(QCheckBox* box);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCheckBox* box;
    QIcon tick;
};
