#pragma once

#include "app/MenuChoices.h"
#include "app/NameDisplay.h"
#include "app/SkinManager.h"
#include "roll/IniFile.h"
#include "roll/ListReader.h"
#include "platform/ListWatcher.h"
#include "roll/RollSession.h"
#include "speech/SpeechOutput.h"

#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

namespace Ui {
class TForm1;
}
class ContextMenu;
class Notice;
class QAction;
struct ClassList;

// The program's only window. It wires its controls to the roll and speech
// libraries; the start-up sequence runs once all of its parts exist, and the
// list file is watched from then on.
class TForm1 final : public QWidget {
    Q_OBJECT
public:
    // The speech output and the directory of the settings file are given by the caller,
    // so a test can hear what would be spoken and keep its settings file to itself.
    TForm1(std::unique_ptr<SpeechOutput> voice, QString settingsDirectory, QWidget* parent = nullptr);
    ~TForm1() override;

    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void connectMenu();
    void FormCreate();
    void readChoices();
    void listTaken(bool empty);
    void finishStartUp();
    void ListWatcherChanged();
    void sButton1Click();
    void startRoll();
    void stopRoll();
    void speak(const QString& name);
    void sCheckBox1Click();
    void 编辑名单Click();
    void RollTimerProc();
    void applyEachOnce(bool on);
    void NewRoundClick();
    void OpenRecordClick();
    void AbsenteesClick();
    void ClassMenuShow();
    void switchClass(const ClassList& chosen);
    void watchList();
    void say(const QString& text);

    template <typename Sender, typename Signal>
    void connectHandler(Sender* sender, Signal signal, void (TForm1::*handler)());

    std::unique_ptr<Ui::TForm1> ui;
    SkinManager sSkinManager1;
    const NameDisplay nameDisplay;
    SpeechOutput* SpVoice1; // a child of the window, which owns it
    QString settingsDirectory;
    IniFile ConfigIni;
    int voiceFlag = 0;
    QTimer rollTimer{this};
    RollSession session;
    ListWatcher* listWatcher = nullptr; // a child of the window, which owns it
    ListReader* listReader = nullptr;   // likewise
    bool inFormCreate = false;
    bool startUpFinished = false;

    ContextMenu* menu = nullptr; // a child of the window, which owns it
    std::optional<MenuChoices> choices;
    Notice* notice = nullptr; // a child of the window, which owns it
};
