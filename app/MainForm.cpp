#include "app/MainForm.h"

#include "app/AbsenteeDialog.h"
#include "app/ContextMenu.h"
#include "app/FailureReporting.h"
#include "app/MenuChoices.h"
#include "app/MessageBoxes.h"
#include "app/Notice.h"
#include "app/PresenterKeys.h"
#include "app/ShellExecute.h"
#include "app/StayOnTop.h"
#include "app/WindowLook.h"
#include "roll/Choices.h"
#include "roll/ClassLists.h"
#include "roll/NameReadings.h"
#include "roll/VoiceSetting.h"
#include "ui_MainForm.h"

#include <QContextMenuEvent>
#include <QSignalBlocker>

#include <utility>

using namespace Qt::StringLiterals;

template <typename Sender, typename Signal>
void TForm1::connectHandler(Sender* sender, Signal signal, void (TForm1::*handler)())
{
    connect(sender, signal, this, [this, handler] { reportFailures(this, [this, handler] { (this->*handler)(); }); });
}

TForm1::TForm1(std::unique_ptr<SpeechOutput> voice, QString settingsDir, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TForm1>()), SpVoice1(voice.release()),
      settingsDirectory(std::move(settingsDir)), ConfigIni(settingsDirectory + VoiceSetting::FileName),
      session(settingsDirectory)
{
    ui->setupUi(this);
    applyWindowLook(this, *ui, sSkinManager1, nameDisplay);
    SpVoice1->setParent(this);
    SpVoice1->setObjectName(u"SpVoice1"_s);
    connectHandler(ui->sButton1, &QPushButton::clicked, &TForm1::sButton1Click);
    connectHandler(ui->sCheckBox1, &QCheckBox::toggled, &TForm1::sCheckBox1Click);
    connectHandler(ui->编辑名单, &QPushButton::clicked, &TForm1::编辑名单Click);

    rollTimer.setObjectName(u"RollTimer"_s);
    rollTimer.setTimerType(Qt::PreciseTimer);
    rollTimer.setInterval(RollCycle::Interval);
    connectHandler(&rollTimer, &QTimer::timeout, &TForm1::RollTimerProc);

    pressOnPresenterKeys(this, ui->sButton1);

    connect(SpVoice1, &SpeechOutput::failed, this,
            [this](const QString& message) { MessageBoxes::postError(this, errorBoxText(message)); });

    connectMenu();
    notice = new Notice(ui->ClientArea);

    inFormCreate = true;
    reportStartUpFailures(this, [this] { FormCreate(); });
    inFormCreate = false;
    watchList();
}

void TForm1::connectMenu()
{
    menu = new ContextMenu(this);
    choices.emplace(std::vector<MenuChoices::Choice>{
        {menu->eachOnce, Choices::EachOnce, [this](bool on) { applyEachOnce(on); }},
        {menu->stayOnTop, Choices::StayOnTop, [this](bool on) { setStayOnTop(this, on); }},
        {menu->record, Choices::Record, [this](bool on) { session.setRecording(on); }}});
    choices->connect(this, ConfigIni);
    connectHandler(menu->newRound, &QAction::triggered, &TForm1::NewRoundClick);
    connectHandler(menu->absentees, &QAction::triggered, &TForm1::AbsenteesClick);
    connectHandler(menu->classes, &QMenu::aboutToShow, &TForm1::ClassMenuShow);
    connectHandler(menu->openRecord, &QAction::triggered, &TForm1::OpenRecordClick);
}

// A read of the class before is dropped with its reader.
void TForm1::watchList()
{
    delete listWatcher;
    delete listReader;
    listWatcher = new ListWatcher(session.listPath().bytes(), this);
    listReader = new ListReader(session.listPath(), this);
    connect(listWatcher, &ListWatcher::changed, listReader, &ListReader::read);
    connectHandler(listReader, &ListReader::finished, &TForm1::ListWatcherChanged);
}

void TForm1::contextMenuEvent(QContextMenuEvent* event)
{
    menu->popup(event->globalPos());
}

TForm1::~TForm1() = default;

void TForm1::FormCreate()
{
    session.useClass(NameListPath::inCurrentDirectory(), ClassLists::named(NameListFileName)->name);
    // A settings file that cannot be read is said once; the list is read all the
    // same, and every choice keeps its default.
    reportStartUpFailures(this, [this] { readChoices(); });
    listTaken(session.listRead(loadNameListFile(session.listPath())));
}

void TForm1::readChoices()
{
    session.useRememberedClass(ConfigIni.ReadString(VoiceSetting::Section, Choices::ClassList, {}));
    choices->read(ConfigIni);
}

void TForm1::ListWatcherChanged()
{
    listTaken(session.listRead(listReader->take()));
}

// The start-up goes on from here once the list has been read; when it could not be
// read at start-up, the rest of the start-up waits for the first read that can.
void TForm1::listTaken(bool empty)
{
    reportFailures(this, [this] { session.loadRound(); });
    if (empty)
        say(u"名单里没人！"_s);
    finishStartUp();
}

void TForm1::finishStartUp()
{
    if (std::exchange(startUpFinished, true))
        return;
    if (ConfigIni.ReadBool(VoiceSetting::Section, VoiceSetting::Key, VoiceSetting::Default)) {
        voiceFlag = VoiceSetting::SpeakFlag;
        {
            // Checking the box runs its handler as a click would, but inside this
            // sequence, so that a failure to save ends the start-up here.
            const QSignalBlocker quiet(ui->sCheckBox1);
            ui->sCheckBox1->setChecked(true);
        }
        // A settings file that could not be read is not written either.
        if (!ConfigIni.unreadable())
            sCheckBox1Click();
        SpVoice1->SetVolume(VoiceSetting::Volume);
        SpVoice1->SetRate(VoiceSetting::Rate);
    }
    if (sSkinManager1.builtInSkins().isEmpty())
        say(u"皮肤文件丢失1"_s);
}

// Before the window is shown the message waits for OK; from a handler, it comes
// once the handler has returned.
void TForm1::say(const QString& text)
{
    if (inFormCreate)
        MessageBoxes::ShowMessage(this, text);
    else
        MessageBoxes::postMessage(this, text);
}

void TForm1::sButton1Click()
{
    if (session.rolling())
        stopRoll();
    else
        startRoll();
}

void TForm1::startRoll()
{
    const RollSession::Started started = session.start();
    if (started.newRound) {
        notice->say(u"每人都点到了，新的一轮开始"_s);
        // The class is waiting: the roll starts even when the round cannot be kept.
        reportFailures(this, [this] { session.keepRound(); });
    }
    if (started.allAbsent)
        nameDisplay.showCentred(ui->Label1, u"今天全都缺席"_s);
    if (!started.rolling)
        return;
    ui->sButton1->setText(session.caption());
    rollTimer.start();
    if (started.shown)
        nameDisplay.show(ui->Label1, *started.shown);
}

void TForm1::stopRoll()
{
    rollTimer.stop();
    const RollSession::Pick pick = session.stop();
    ui->sButton1->setText(session.caption());
    // Each is reported on its own, so that neither keeps the other from being kept.
    reportFailures(this, [this] { session.keepRound(); });
    reportFailures(this, [&] {
        // Information, not a failure: the row was written.
        if (const auto movedAside = session.record(pick, QDateTime::currentDateTime()))
            MessageBoxes::postMessage(this, *movedAside);
    });
    if (voiceFlag == VoiceSetting::SpeakFlag)
        speak(ui->Label1->text());
}

void TForm1::speak(const QString& name)
{
    // A reading that cannot be looked up leaves the name as written.
    QString reading;
    reportFailures(this, [&] { reading = readingOf(ConfigIni, name); });
    SpVoice1->Speak(name, reading);
}

void TForm1::sCheckBox1Click()
{
    // The flag follows the box even when the choice cannot be saved: the box must
    // never say "voice on" while the program stays silent.
    const bool speak = ui->sCheckBox1->isChecked();
    voiceFlag = speak ? VoiceSetting::SpeakFlag : 0;
    ConfigIni.WriteString(VoiceSetting::Section, VoiceSetting::Key, VoiceSetting::valueFor(speak));
}

void TForm1::RollTimerProc()
{
    if (const auto name = session.tick())
        nameDisplay.show(ui->Label1, *name);
}

void TForm1::applyEachOnce(bool on)
{
    session.setEachOnce(on);
    menu->newRound->setEnabled(on);
    reportFailures(this, [this] { session.loadRound(); });
}

void TForm1::NewRoundClick()
{
    session.newRound();
    notice->say(u"新的一轮开始了"_s);
    session.keepRound();
}

void TForm1::OpenRecordClick()
{
    session.callRecord().createIfMissing();
    ShellExecute(this, session.callRecord().url());
}

void TForm1::AbsenteesClick()
{
    AbsenteeDialog::ask(this, session.names(), session.absent(),
                        [this](const QSet<int>& absent, const NameList& shown) { session.setAbsent(absent, shown); });
}

void TForm1::ClassMenuShow()
{
    const NameListPath& inUse = session.listPath();
    // The list changes only between rolls, so that one roll goes through one class.
    menu->showClasses(ClassLists::in(inUse.directory()), inUse.bytes().mid(inUse.directory().size()),
                      !session.rolling(),
                      [this](const ClassList& list) { reportFailures(this, [&] { switchClass(list); }); });
}

// The class's list is read with the start-up's rules; one that cannot be read
// leaves the class in use as it was. A menu opened before a roll began may still
// be chosen from while it runs: the roll goes on, in its class.
void TForm1::switchClass(const ClassList& chosen)
{
    if (session.rolling()) {
        notice->say(u"正在点名：按“就你了”停下之后，再换班级"_s);
        return;
    }
    const NameListPath path = session.listPath().withFileName(chosen.fileName);
    NameList read = loadNameListFile(path);
    const bool empty = read.lineCount() == 0;
    session.switchClass(path, chosen.name, std::move(read));
    watchList();
    nameDisplay.show(ui->Label1, chosen.name);
    listTaken(empty);
    ConfigIni.WriteString(VoiceSetting::Section, Choices::ClassList, ClassLists::setting(chosen));
}

void TForm1::编辑名单Click()
{
    // A new user has no list yet: give the editor an empty file to start from. The
    // list counts from the teacher's first save, not from this empty file.
    if (createNameListFileIfMissing(session.listPath()))
        listWatcher->noteOwnChange();
    ShellExecute(this, session.listPath().url());
}
