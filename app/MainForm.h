#pragma once

#include "app/NameDisplay.h"
#include "app/SkinManager.h"
#include "roll/IniFile.h"
#include "roll/ListInUse.h"
#include "roll/ListWatcher.h"
#include "roll/NameList.h"
#include "roll/NameListFile.h"
#include "roll/RollCycle.h"
#include "speech/SpeechOutput.h"

#include <QTimer>
#include <QWidget>
#include <memory>

namespace Ui {
class TForm1;
}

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

private:
    void FormCreate();
    void takeNameList(NameList read);
    void ListWatcherChanged();
    void sButton1Click();
    void sCheckBox1Click();
    void 编辑名单Click();
    void RollTimerProc();
    void SpVoice1Failed(const QString& message);

    template <typename Sender, typename Signal>
    void connectHandler(Sender* sender, Signal signal, void (TForm1::*handler)());
    void applyLook();
    void applySkin(const QString& skin);

    std::unique_ptr<Ui::TForm1> ui;
    SkinManager sSkinManager1;
    const NameDisplay nameDisplay;
    SpeechOutput* SpVoice1; // a child of the window, which owns it
    QString settingsDirectory;
    std::unique_ptr<IniFile> ConfigIni;
    int voiceFlag = 0;
    QTimer rollTimer{this};
    ListInUse listInUse;
    int NameCount = 0;
    NameListPath nameListPath;
    ListWatcher* listWatcher = nullptr; // a child of the window, which owns it
    RollCycle roll;
    bool startUpFinished = false;
};
