#pragma once

#include "controller/ClassFeed.h"
#include "controller/RoundReader.h"
#include "controller/RollView.h"
#include "roll/ClassLists.h"
#include "roll/RollSession.h"
#include "roll/Settings.h"

#include <QObject>
#include <QUrl>

class SheetIndex;
class SpeechOutput;

// The program's flow, without a widget: the start-up, what each of the teacher's
// actions does, the lists it reads, the order in which the round and the record are
// kept, the name it hands to the voice, and which failures are said when. The
// window forwards its events here and shows what it is told.
class RollController final : public QObject {
    Q_OBJECT
public:
    // The voice as the start-up sets it when it is on.
    static constexpr int Volume = 100;
    static constexpr int Rate = 0;

    // `settingsDirectory` ends in '/'.
    RollController(RollView& view, SpeechOutput& voice, const QString& settingsDirectory,
                   QObject* parent = nullptr);

    // The start-up, before the window is shown. A failure it throws ends it there;
    // what it left undone waits for the first list that can be read.
    void FormCreate();

    // 开始 / 就你了.
    void press();
    // One tick of the roll's timer.
    void tick();
    // The voice box, changed.
    void setVoice(bool on);
    // A choice of the menu, changed by the teacher.
    void choose(const Setting& choice, bool on);
    void newRound();
    // Taken once its list has been read, and not before the roll running then stops.
    void chooseClass(const ClassList& chosen);
    void setAbsent(const QSet<int>& absent, const NameList& shown) { session.setAbsent(absent, shown); }

    // 编辑名单: the list in use, created empty for a new user, so the editor has a file.
    QUrl listToEdit();
    // 打开点名记录: the record, created when there is none yet.
    QUrl recordToOpen();

    // The classes of the list's folder, as far as their workbooks are known yet.
    std::vector<ClassList> classes();
    ClassList classInUse() const;
    bool rolling() const { return session.rolling(); }
    const NameList& names() const { return session.names(); }
    QSet<int> absent() const { return session.absent(); }

private:
    enum class StartUp { WaitingForList, Done };

    void readSettings();
    void apply(const Setting& choice, bool on);
    void loadRound();
    void takeList(NameList read);
    void listTaken(bool empty);
    void finishStartUp();
    void startRoll();
    void stopRoll();
    void speak(const QString& name);
    void classRead();
    void classTaken();
    void say(const QString& notice);
    void report(const std::function<void()>& step) { view.report(step, when); }

    RollView& view;
    SpeechOutput& voice;
    SettingsFile settings;
    RollSession session;
    ClassFeed feed{this};
    RoundReader rounds{[this](RollSession::RoundLoad load) { report([&] { session.takeRound(std::move(load)); }); },
                       this};
    SheetIndex* sheets = nullptr; // a child, made when the classes are first looked at
    StartUp startUp = StartUp::WaitingForList;
    // What is said now reaches the teacher: at once only inside FormCreate.
    RollView::When when = RollView::When::AfterTheHandler;
    // The voice flag: follows the box, even when the box's change cannot be saved.
    bool voiceOn = false;
    QString notice;
};
