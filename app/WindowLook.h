#pragma once

class NameDisplay;
class QWidget;
class SkinManager;
namespace Ui {
class TForm1;
}

// The main window's fonts, captions, icon and frame: the built-in skin's flat look
// with its own title bar, or the platform's plain look when there is no skin.
void applyWindowLook(QWidget* window, Ui::TForm1& ui, const SkinManager& skins, const NameDisplay& nameDisplay);
