#pragma once

#include "app/NameDisplay.h"
#include "app/SkinManager.h"
#include "roll/IniFile.h"
#include "roll/ListInUse.h"
#include "roll/ListWatcher.h"
#include "roll/NameList.h"
#include "roll/NameListFile.h"
#include "roll/RollCycle.h"
#include "roll/CallRecord.h"
#include "roll/RollFilter.h"
#include "roll/RoundFile.h"
#include "speech/SpeechOutput.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

namespace Ui {
class TForm1;
}
class ContextMenu;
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
    void FormCreate();
    void takeNameList(NameList read);
    void ListWatcherChanged();
    void sButton1Click();
    void sCheckBox1Click();
    void 编辑名单Click();
    void RollTimerProc();
    void SpVoice1Failed(const QString& message);
    void EachOnceClick();
    void readChoice(QAction* action, const QString& key);
    void saveChoice(const QAction* action, const QString& key);
    void NewRoundClick();
    void StayOnTopClick();
    void RecordClick();
    void OpenRecordClick();
    void loadRound();
    void saveRound();
    void AbsenteesClick();
    void ClassMenuShow();
    void switchClass(const ClassList& chosen);
    void useList(const NameListPath& path, const QString& name);
    void watchList();
    void showNotice(const QString& text);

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

    ContextMenu* menu = nullptr; // a child of the window, which owns it
    RollFilter filter;
    // The round of the list in use, once it has been read.
    std::optional<RoundFile> roundFile;
    std::optional<CallRecord> callRecord;
    QString className;
    // The list index of the name on display, or -1 while it shows none of this list.
    int shownIndex = -1;
    QLabel notice;
    QTimer noticeTimer{this};
};
