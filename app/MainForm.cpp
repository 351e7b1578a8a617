#include "app/MainForm.h"

#include "app/AbsenteeDialog.h"
#include "app/ContextMenu.h"
#include "app/FailureReporting.h"
#include "app/FixedWindowState.h"
#include "app/Fonts.h"
#include "app/MessageBoxes.h"
#include "app/ProgramIcon.h"
#include "app/ShellExecute.h"
#include "app/SkinFrame.h"
#include "app/SkinTitleBar.h"
#include "app/StayOnTop.h"
#include "roll/Choices.h"
#include "roll/ClassLists.h"
#include "roll/Failure.h"
#include "roll/NameReadings.h"
#include "roll/VoiceSetting.h"
#include "ui_MainForm.h"

#include <QContextMenuEvent>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QUrl>

#include <utility>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

template <typename Sender, typename Signal>
void TForm1::connectHandler(Sender* sender, Signal signal, void (TForm1::*handler)())
{
    connect(sender, signal, this, [this, handler] { reportFailures(this, [this, handler] { (this->*handler)(); }); });
}

TForm1::TForm1(std::unique_ptr<SpeechOutput> voice, QString settingsDir, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TForm1>()), SpVoice1(voice.release()),
      settingsDirectory(std::move(settingsDir)), session(settingsDirectory)
{
    ui->setupUi(this);
    applyLook();
    SpVoice1->setParent(this);
    SpVoice1->setObjectName(u"SpVoice1"_s);
    connectHandler(ui->sButton1, &QPushButton::clicked, &TForm1::sButton1Click);
    connectHandler(ui->sCheckBox1, &QCheckBox::toggled, &TForm1::sCheckBox1Click);
    connectHandler(ui->编辑名单, &QPushButton::clicked, &TForm1::编辑名单Click);

    rollTimer.setObjectName(u"RollTimer"_s);
    rollTimer.setTimerType(Qt::PreciseTimer);
    rollTimer.setInterval(RollCycle::Interval);
    connectHandler(&rollTimer, &QTimer::timeout, &TForm1::RollTimerProc);

    // A presenter remote's page keys press the start button wherever the focus is;
    // a key held down presses it once.
    for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp}) {
        auto* presenterKey = new QShortcut(QKeySequence(key), this);
        presenterKey->setAutoRepeat(false);
        connectHandler(presenterKey, &QShortcut::activated, &TForm1::sButton1Click);
    }

    connect(SpVoice1, &SpeechOutput::failed, this,
            [this](const QString& message) { reportFailures(this, [&] { SpVoice1Failed(message); }); });

    menu = new ContextMenu(this);
    choices = {{menu->eachOnce, Choices::EachOnce, &TForm1::applyEachOnce},
               {menu->stayOnTop, Choices::StayOnTop, &TForm1::applyStayOnTop},
               {menu->record, Choices::Record, &TForm1::applyRecord}};
    for (const MenuChoice& choice : choices) {
        connect(choice.action, &QAction::triggered, this, [this, choice](bool on) {
            reportFailures(this, [&] {
                (this->*choice.apply)(on);
                ConfigIni->WriteString(VoiceSetting::Section, choice.key, VoiceSetting::valueFor(on));
            });
        });
    }
    connectHandler(menu->newRound, &QAction::triggered, &TForm1::NewRoundClick);
    connectHandler(menu->absentees, &QAction::triggered, &TForm1::AbsenteesClick);
    connectHandler(menu->classes, &QMenu::aboutToShow, &TForm1::ClassMenuShow);
    connectHandler(menu->openRecord, &QAction::triggered, &TForm1::OpenRecordClick);

    // Said beside the name, without a box to press: the class is watching.
    notice.setParent(ui->ClientArea);
    notice.setObjectName(u"Notice"_s);
    notice.setGeometry(20, 168, ui->ClientArea->width() - 40, 40);
    notice.setAlignment(Qt::AlignCenter);
    notice.setFont(yaHeiFont(12));
    notice.hide();
    noticeTimer.setSingleShot(true);
    noticeTimer.setInterval(std::chrono::seconds(6));
    connect(&noticeTimer, &QTimer::timeout, &notice, &QLabel::hide);

    inFormCreate = true;
    reportStartUpFailures(this, [this] { FormCreate(); });
    inFormCreate = false;
    watchList();
}

void TForm1::watchList()
{
    delete listWatcher;
    listWatcher = new ListWatcher(session.listPath(), this);
    connectHandler(listWatcher, &ListWatcher::changed, &TForm1::ListWatcherChanged);
}

void TForm1::contextMenuEvent(QContextMenuEvent* event)
{
    menu->popup(event->globalPos());
}

TForm1::~TForm1() = default;

void TForm1::applyLook()
{
    setFont(tahomaFont(11));
    ui->sButton1->setFont(yaHeiFont(32));
    ui->sWebLabel1->setFont(yaHeiFont(19));
    ui->sWebLabel1->setText(u"澄枫出品 · 点名不紧张"_s);
    // The query tells the publisher's site that the visit came from this program.
    ui->sWebLabel1->setUrl(QUrl(QStringLiteral(ROLLCALL_PUBLISHER_URL "?Kestrel")));
    nameDisplay.show(ui->Label1, ui->Label1->text());
    setWindowIcon(programIcon());
    new FixedWindowState(this);

    if (const auto skin = sSkinManager1.chosenSkin()) {
        applySkin(*skin);
    } else {
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
        setFixedSize(ui->ClientArea->size());
    }
    move(screen()->availableGeometry().center() - rect().center());
}

void TForm1::applySkin(const QString& skin)
{
    // The skin draws the frame itself: a one-pixel border around its own title bar
    // and the client area.
    constexpr int border = 1;
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_StyledBackground);
    setFixedSize(ui->ClientArea->width() + 2 * border, SkinTitleBar::Height + ui->ClientArea->height() + 2 * border);
    auto* titleBar = new SkinTitleBar(this);
    titleBar->setGeometry(border, border, ui->ClientArea->width(), SkinTitleBar::Height);
    ui->ClientArea->move(border, border + SkinTitleBar::Height);
    new SkinFrame(this, border + SkinTitleBar::Height);
    setStyleSheet(sSkinManager1.styleSheet(skin));
}

void TForm1::FormCreate()
{
    ConfigIni = std::make_unique<IniFile>(settingsDirectory + VoiceSetting::FileName);
    session.useClass(NameListPath::inCurrentDirectory(), ClassLists::named(NameListFileName)->name);
    // A settings file that cannot be read is said once; the list is read all the
    // same, and every choice keeps its default.
    reportStartUpFailures(this, [this] { readChoices(); });
    takeNameList(loadNameListFile(session.listPath()));
}

// A menu choice is shown as it was left, and what it does is done; off is how the
// window starts.
void TForm1::readChoices()
{
    useRememberedClass();
    for (const MenuChoice& choice : choices) {
        const bool on = ConfigIni->ReadBool(VoiceSetting::Section, choice.key, false);
        const QSignalBlocker quiet(choice.action);
        choice.action->setChecked(on);
        if (on)
            (this->*choice.apply)(true);
    }
}

// The class chosen last time, unless its file has gone since (a link that names
// nothing counts as gone).
void TForm1::useRememberedClass()
{
    const auto chosen = ClassLists::named(ConfigIni->ReadString(VoiceSetting::Section, Choices::ClassList, {}));
    if (!chosen)
        return;
    const NameListPath path = session.listPath().withFileName(chosen->fileName);
    struct stat file {};
    if (path.isKnown() && ::stat(path.bytes().constData(), &file) == 0)
        session.useClass(path, chosen->name);
}

void TForm1::ListWatcherChanged()
{
    takeNameList(loadNameListFile(session.listPath()));
}

void TForm1::takeNameList(NameList read)
{
    listTaken(session.listRead(std::move(read)));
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
    if (ConfigIni->ReadBool(VoiceSetting::Section, VoiceSetting::Key, VoiceSetting::Default)) {
        voiceFlag = VoiceSetting::SpeakFlag;
        {
            // Checking the box runs its handler as a click would, but inside this
            // sequence, so that a failure to save ends the start-up here.
            const QSignalBlocker quiet(ui->sCheckBox1);
            ui->sCheckBox1->setChecked(true);
        }
        // A settings file that could not be read is not written either.
        if (!ConfigIni->unreadable())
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
        showNotice(u"每人都点到了，新的一轮开始"_s);
        // The class is waiting: the roll starts even when the round cannot be kept.
        reportFailures(this, [this] { session.keepRound(); });
    }
    if (started.allAbsent)
        nameDisplay.show(ui->Label1, u"今天全都缺席"_s);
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
    reportFailures(this, [&] { session.record(pick, QDateTime::currentDateTime()); });
    if (voiceFlag == VoiceSetting::SpeakFlag)
        speak(ui->Label1->text());
}

void TForm1::speak(const QString& name)
{
    // A reading that cannot be looked up leaves the name as written.
    QString reading;
    reportFailures(this, [&] { reading = readingOf(*ConfigIni, name); });
    SpVoice1->Speak(name, reading);
}

void TForm1::sCheckBox1Click()
{
    // The flag follows the box even when the choice cannot be saved: the box must
    // never say "voice on" while the program stays silent.
    const bool speak = ui->sCheckBox1->isChecked();
    voiceFlag = speak ? VoiceSetting::SpeakFlag : 0;
    ConfigIni->WriteString(VoiceSetting::Section, VoiceSetting::Key, VoiceSetting::valueFor(speak));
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

void TForm1::applyStayOnTop(bool on)
{
    setStayOnTop(this, on);
}

void TForm1::applyRecord(bool on)
{
    session.setRecording(on);
}

void TForm1::NewRoundClick()
{
    session.newRound();
    showNotice(u"新的一轮开始了"_s);
    session.keepRound();
}

void TForm1::OpenRecordClick()
{
    session.callRecord().createIfMissing();
    ShellExecute(this, session.callRecord().url());
}

void TForm1::AbsenteesClick()
{
    const NameList& names = session.names();
    QStringList entries;
    entries.reserve(names.lineCount());
    for (int index = 0; index < names.lineCount(); ++index)
        entries << names.line(index);
    auto* dialog = new AbsenteeDialog(entries, session.absent(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The list may be read again while the dialog is open.
    connect(dialog, &QDialog::accepted, this,
            [this, dialog, shown = names] { session.setAbsent(dialog->absent(), shown); });
    dialog->open();
}

void TForm1::ClassMenuShow()
{
    menu->classes->clear();
    const NameListPath& inUse = session.listPath();
    const QByteArray inUseName = inUse.bytes().mid(inUse.directory().size());
    for (const ClassList& list : ClassLists::in(inUse.directory())) {
        QAction* action = menu->classes->addAction(list.name);
        action->setCheckable(true);
        action->setChecked(list.fileName == inUseName);
        // The list changes only between rolls, so that one roll goes through one class.
        action->setEnabled(!session.rolling());
        connect(action, &QAction::triggered, this,
                [this, list] { reportFailures(this, [&] { switchClass(list); }); });
    }
}

// The class's list is read with the start-up's rules; one that cannot be read
// leaves the class in use as it was. A menu opened before a roll began may still
// be chosen from while it runs: the roll goes on, in its class.
void TForm1::switchClass(const ClassList& chosen)
{
    if (session.rolling()) {
        showNotice(u"正在点名：按“就你了”停下之后，再换班级"_s);
        return;
    }
    const NameListPath path = session.listPath().withFileName(chosen.fileName);
    NameList read = loadNameListFile(path);
    const bool empty = read.lineCount() == 0;
    session.switchClass(path, chosen.name, std::move(read));
    watchList();
    nameDisplay.show(ui->Label1, chosen.name);
    listTaken(empty);
    ConfigIni->WriteString(VoiceSetting::Section, Choices::ClassList, QString::fromUtf8(chosen.fileName));
}

void TForm1::showNotice(const QString& text)
{
    notice.setText(text);
    notice.show();
    noticeTimer.start();
}

void TForm1::SpVoice1Failed(const QString& message)
{
    throw Failure(message);
}

void TForm1::编辑名单Click()
{
    // A new user has no list yet: give the editor an empty file to start from. The
    // list counts from the teacher's first save, not from this empty file.
    if (createNameListFileIfMissing(session.listPath()))
        listWatcher->noteOwnChange();
    ShellExecute(this, session.listPath().url());
}
