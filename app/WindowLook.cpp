#include "app/WindowLook.h"

#include "app/FirstFrame.h"
#include "app/FixedWindowState.h"
#include "app/Fonts.h"
#include "app/NameDisplay.h"
#include "app/ProgramIcon.h"
#include "app/SkinCheckMark.h"
#include "app/SkinFrame.h"
#include "app/SkinManager.h"
#include "app/SkinTitleBar.h"
#include "ui_MainForm.h"

#include <QScreen>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

void applySkin(QWidget* window, Ui::TForm1& ui, const SkinManager& skins, const QString& skin)
{
    // The skin draws the frame itself: a one-pixel border around its own title bar
    // and the client area.
    constexpr int border = 1;
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    window->setAttribute(Qt::WA_StyledBackground);
    window->setFixedSize(ui.ClientArea->width() + 2 * border, SkinTitleBar::Height + ui.ClientArea->height() + 2 * border);
    auto* titleBar = new SkinTitleBar(window);
    titleBar->setGeometry(border, border, ui.ClientArea->width(), SkinTitleBar::Height);
    ui.ClientArea->move(border, border + SkinTitleBar::Height);
    new SkinFrame(window, border + SkinTitleBar::Height);
    window->setStyleSheet(skins.styleSheet(skin));
    new SkinCheckMark(ui.sCheckBox1);
}

} // namespace

void applyWindowLook(QWidget* window, Ui::TForm1& ui, const SkinManager& skins, const NameDisplay& nameDisplay)
{
    window->setFont(tahomaFont(11));
    ui.sButton1->setFont(yaHeiFont(32));
    ui.sWebLabel1->setFont(yaHeiFont(19));
    ui.sWebLabel1->setText(u"澄枫出品 · 点名不紧张"_s);
    // The query tells the publisher's site that the visit came from this program.
    ui.sWebLabel1->setUrl(QUrl(QStringLiteral(ROLLCALL_PUBLISHER_URL "?Kestrel")));
    nameDisplay.show(ui.Label1, ui.Label1->text());
    // Drawn at nine sizes, none of them in the window itself: not before the first frame.
    afterFirstFrame(window, [window] { window->setWindowIcon(programIcon()); });
    new FixedWindowState(window);

    if (const auto skin = skins.chosenSkin()) {
        applySkin(window, ui, skins, *skin);
    } else {
        window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
        window->setFixedSize(ui.ClientArea->size());
    }
    window->move(window->screen()->availableGeometry().center() - window->rect().center());
}
