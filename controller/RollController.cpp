#include "controller/RollController.h"

#include "roll/BlankName.h"
#include "roll/NameReadings.h"
#include "roll/SheetIndex.h"
#include "speech/SpeechOutput.h"

#include <QScopedValueRollback>

using namespace Qt::StringLiterals;

namespace {

const QString RollRunning = u"正在点名：按“就你了”停下之后，再换班级"_s;

} // namespace

RollController::RollController(RollView& shown, SpeechOutput& speech, const QString& settingsDirectory,
                               QObject* parent)
    : QObject(parent), view(shown), voice(speech), settings(settingsDirectory), session(settingsDirectory)
{
    connect(&feed, &ClassFeed::listRead, this, [this] { report([this] { takeList(feed.takeList()); }); });
    connect(&feed, &ClassFeed::classRead, this, [this] { report([this] { classRead(); }); });
    connect(&voice, &SpeechOutput::failed, this, [this](const QString& message) { view.reportFailure(message); });
}

void RollController::FormCreate()
{
    const QScopedValueRollback atOnce(when, RollView::When::AtOnce);
    // 名单.txt, or the school's spreadsheet where there is none; 名单.txt where the
    // folder cannot be named, and the read then says why.
    const NameListPath list = NameListPath::inUseInCurrentDirectory();
    const QByteArray fileName = list.isKnown() ? list.fileName() : NameListFileName.toUtf8();
    session.useClass(list, ClassLists::named(QString::fromUtf8(fileName))->name);
    // A settings file that cannot be read is said once; the list is read all the
    // same, and every choice keeps its default.
    report([this] { readSettings(); });
    // Watched from before the read, so that no save is missed; a list missing now is
    // taken when it comes.
    feed.follow(session.listPath());
    takeList(loadNameListFile(session.listPath()));
}

void RollController::readSettings()
{
    session.useRememberedClass(settings.text(Settings::ClassList), settings.text(Settings::ClassSheet));
    for (const Setting* choice : Settings::table()) {
        if (choice->inMenu() && settings.flag(*choice))
            apply(*choice, true);
    }
}

void RollController::apply(const Setting& choice, bool on)
{
    if (&choice == &Settings::EachOnce) {
        session.setEachOnce(on);
        loadRound();
    } else if (&choice == &Settings::Record) {
        session.setRecording(on);
    }
    view.showChoice(choice, on);
}

void RollController::choose(const Setting& choice, bool on)
{
    apply(choice, on);
    settings.set(choice, on);
}

// A large round is read on a thread of its own, so that the window never waits for
// it; inside FormCreate every round is read at once, before the window is shown.
void RollController::loadRound()
{
    std::optional<RollSession::RoundLoad> load = session.roundLoad();
    if (!load)
        return;
    if (when == RollView::When::AtOnce || !load->large()) {
        load->run();
        report([&] { session.takeRound(std::move(*load)); });
        return;
    }
    rounds.read(std::move(*load));
}

void RollController::takeList(NameList read)
{
    listTaken(session.listRead(std::move(read)));
}

// The start-up goes on from here once the list has been read; when it could not be
// read at start-up, the rest of the start-up waits for the first read that can.
void RollController::listTaken(bool empty)
{
    loadRound();
    if (empty)
        view.tell(u"名单里没人！"_s, when);
    if (startUp == StartUp::WaitingForList)
        finishStartUp();
}

void RollController::finishStartUp()
{
    startUp = StartUp::Done;
    if (settings.flag(Settings::Speak)) {
        voiceOn = true;
        view.showVoice(true);
        // A settings file that could not be read is not written either; one that
        // cannot be written ends the start-up here, as the box's own click would.
        if (!settings.unreadable())
            setVoice(true);
        voice.SetVolume(Volume);
        voice.SetRate(Rate);
    }
    if (!view.hasBuiltInSkin())
        view.tell(u"皮肤文件丢失1"_s, when);
}

void RollController::setVoice(bool on)
{
    voiceOn = on;
    settings.set(Settings::Speak, on);
}

void RollController::press()
{
    if (session.rolling())
        stopRoll();
    else
        startRoll();
}

void RollController::startRoll()
{
    const RollSession::Started started = session.start();
    if (started.newRound) {
        say(u"每人都点到了，新的一轮开始"_s);
        // The class is waiting: the roll starts even when the round cannot be kept.
        report([this] { session.keepRound(); });
    }
    if (started.allAbsent)
        view.showWord(u"今天全都缺席"_s);
    if (!started.rolling)
        return;
    view.showCaption(session.caption());
    view.showRolling(true);
    if (started.shown)
        view.showName(*started.shown);
}

void RollController::stopRoll()
{
    view.showRolling(false);
    const RollSession::Pick pick = session.stop();
    view.showCaption(session.caption());
    if (notice == RollRunning)
        say({});
    // Each is reported on its own, so that neither keeps the other from being kept.
    report([this] { session.keepRound(); });
    report([&] {
        // Information, not a failure: the row was written.
        if (const auto movedAside = session.record(pick, QDateTime::currentDateTime()))
            view.tell(*movedAside, when);
    });
    // The name stays on display: the class chosen during the roll comes in quietly, and
    // one that cannot be remembered is said without keeping the name from being heard.
    if (session.takeWaitingClass())
        report([this] { classTaken(); });
    // White space alone is nobody: there is nothing to hear, and a name the server says
    // nothing for would be reported as never begun.
    if (voiceOn && !isBlankName(view.displayed()))
        speak(view.displayed());
}

void RollController::speak(const QString& name)
{
    // A reading that cannot be looked up leaves the name as written.
    QString reading;
    report([&] { reading = readingOf(settings.file(), name); });
    voice.Speak(name, reading);
}

void RollController::tick()
{
    if (const auto name = session.tick())
        view.showName(*name);
}

void RollController::newRound()
{
    session.newRound();
    say(u"新的一轮开始了"_s);
    session.keepRound();
}

void RollController::chooseClass(const ClassList& chosen)
{
    feed.fetch(session.listPath(), chosen);
}

// A class that cannot be read leaves the class in use as it was.
void RollController::classRead()
{
    NameList read = feed.takeClass();
    const ClassList& chosen = feed.fetched();
    if (session.switchClass(feed.fetchedList(), chosen.name, std::move(read))) {
        view.showName(chosen.name);
        classTaken();
    } else {
        say(RollRunning);
    }
}

void RollController::classTaken()
{
    feed.follow(session.listPath());
    say({});
    listTaken(session.NameCount() == 0);
    const ClassList inUse = classInUse();
    settings.set(Settings::ClassList, ClassLists::setting(inUse));
    // A teacher who never opens a workbook keeps a settings file without the key.
    if (!inUse.sheet.isEmpty() || !settings.text(Settings::ClassSheet).isEmpty())
        settings.set(Settings::ClassSheet, ClassLists::sheetSetting(inUse));
}

void RollController::say(const QString& text)
{
    notice = text;
    view.showNotice(text);
}

QUrl RollController::listToEdit()
{
    if (createNameListFileIfMissing(session.listPath()))
        feed.noteOwnChange();
    return session.listPath().url();
}

QUrl RollController::recordToOpen()
{
    session.callRecord().createIfMissing();
    return session.callRecord().url();
}

std::vector<ClassList> RollController::classes()
{
    // The sheets of the folder's workbooks are read off the window's thread, from the
    // first look at the classes on; the menu shows what is known and is told when more is.
    if (!sheets) {
        sheets = new SheetIndex(session.listPath().directory(), installedWorkbookReader(), this);
        connect(sheets, &SheetIndex::updated, this, [this] { view.showClassesChanged(); });
    }
    sheets->refresh();
    return ClassLists::in(session.listPath().directory(), sheets->known());
}

ClassList RollController::classInUse() const
{
    const NameListPath& inUse = session.listPath();
    ClassList list{session.className(), inUse.fileName(), inUse.sheet()};
    // A workbook taken without a sheet named (the folder's own list at its first start)
    // is read from its first sheet that holds names: the class of that sheet.
    if (list.sheet.isEmpty() && sheets) {
        const auto known = sheets->known().find(list.fileName);
        if (known != sheets->known().end() && known->second.size() > 1)
            list.sheet = known->second.first();
    }
    return list;
}
