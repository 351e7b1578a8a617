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
#include "roll/NameListFile.h"
#include "roll/NameReadings.h"
#include "roll/VoiceSetting.h"
#include "ui_MainForm.h"

#include <QContextMenuEvent>
#include <QDateTime>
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
      settingsDirectory(std::move(settingsDir))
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
    connectHandler(menu->eachOnce, &QAction::triggered, &TForm1::EachOnceClick);
    connectHandler(menu->newRound, &QAction::triggered, &TForm1::NewRoundClick);
    connectHandler(menu->absentees, &QAction::triggered, &TForm1::AbsenteesClick);
    connectHandler(menu->classes, &QMenu::aboutToShow, &TForm1::ClassMenuShow);
    connectHandler(menu->stayOnTop, &QAction::triggered, &TForm1::StayOnTopClick);
    connectHandler(menu->record, &QAction::triggered, &TForm1::RecordClick);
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

    reportFailures(this, [this] { FormCreate(); });
    watchList();
}

void TForm1::watchList()
{
    delete listWatcher;
    listWatcher = new ListWatcher(nameListPath, this);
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

    useList(NameListPath::inCurrentDirectory(), ClassLists::named(NameListFileName)->name);
    // The class chosen last time, unless its file has gone since.
    const auto chosen = ClassLists::named(ConfigIni->ReadString(VoiceSetting::Section, Choices::ClassList, {}));
    if (chosen) {
        const NameListPath path = nameListPath.withFileName(chosen->fileName);
        struct stat entry {};
        if (path.isKnown() && ::lstat(path.bytes().constData(), &entry) == 0)
            useList(path, chosen->name);
    }
    readChoice(menu->eachOnce, Choices::EachOnce);
    readChoice(menu->stayOnTop, Choices::StayOnTop);
    readChoice(menu->record, Choices::Record);
    filter.setEachOnce(menu->eachOnce->isChecked());
    menu->newRound->setEnabled(filter.eachOnce());
    if (menu->stayOnTop->isChecked())
        setStayOnTop(this, true);
    takeNameList(loadNameListFile(nameListPath));
}

// The record follows the list in use, and names the class in its rows.
void TForm1::useList(const NameListPath& path, const QString& name)
{
    nameListPath = path;
    className = name;
    callRecord.emplace(nameListPath);
}

void TForm1::ListWatcherChanged()
{
    takeNameList(loadNameListFile(nameListPath));
}

// The start-up goes on from here once the list has been read; when it could not be
// read at start-up, the rest of the start-up waits for the first read that can.
void TForm1::takeNameList(NameList read)
{
    const bool empty = read.lineCount() == 0;
    if (listInUse.offer(std::move(read), roll.state())) {
        filter.setList(listInUse.names());
        shownIndex = -1;
    }
    NameCount = listInUse.names().lineCount();
    if (filter.eachOnce() && !roundFile && NameCount > 0)
        loadRound();
    if (empty)
        MessageBoxes::ShowMessage(this, u"名单里没人！"_s);
    // Marked before it runs: a reread while one of its boxes waits must not run it
    // a second time.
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
        sCheckBox1Click();
        SpVoice1->SetVolume(VoiceSetting::Volume);
        SpVoice1->SetRate(VoiceSetting::Rate);
    }

    if (sSkinManager1.builtInSkins().isEmpty())
        MessageBoxes::ShowMessage(this, u"皮肤文件丢失1"_s);
}

void TForm1::sButton1Click()
{
    if (roll.state() == RollCycle::State::Idle && NameCount > 0) {
        if (filter.roundComplete()) {
            filter.newRound();
            showNotice(u"每人都点到了，新的一轮开始"_s);
            // The class is waiting: the roll starts even when the round cannot be kept.
            reportFailures(this, [this] { saveRound(); });
        }
        if (!filter.anyPresent()) {
            nameDisplay.show(ui->Label1, u"今天全都缺席"_s);
            return;
        }
    }
    const RollCycle::State now = roll.press();
    ui->sButton1->setText(roll.caption());
    if (now == RollCycle::State::Rolling) {
        rollTimer.start();
        // A name already called must not be the one a quick stop lands on.
        if (!filter.excluded().empty())
            RollTimerProc();
        return;
    }
    rollTimer.stop();
    const int picked = shownIndex;
    const QString name = ui->Label1->text();
    filter.markCalled(picked);
    if (listInUse.rollStopped()) {
        filter.setList(listInUse.names());
        shownIndex = -1;
    }
    NameCount = listInUse.names().lineCount();
    if (voiceFlag == VoiceSetting::SpeakFlag)
        SpVoice1->Speak(name, readingOf(*ConfigIni, name));
    if (picked < 0)
        return;
    // Each is reported on its own, so that neither keeps the other from being kept.
    reportFailures(this, [this] { saveRound(); });
    if (menu->record->isChecked())
        callRecord->append(QDateTime::currentDateTime(), className, name);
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
    const int index = roll.advance(NameCount, filter.excluded());
    if (index < 0)
        return;
    shownIndex = index;
    nameDisplay.show(ui->Label1, listInUse.names().line(index));
}

void TForm1::EachOnceClick()
{
    const bool on = menu->eachOnce->isChecked();
    filter.setEachOnce(on);
    menu->newRound->setEnabled(on);
    if (on && !roundFile && NameCount > 0)
        loadRound();
    saveChoice(menu->eachOnce, Choices::EachOnce);
}

// A menu choice is shown as it was left, without running what choosing it does.
void TForm1::readChoice(QAction* action, const QString& key)
{
    const QSignalBlocker quiet(action);
    action->setChecked(ConfigIni->ReadBool(VoiceSetting::Section, key, false));
}

void TForm1::saveChoice(const QAction* action, const QString& key)
{
    ConfigIni->WriteString(VoiceSetting::Section, key, VoiceSetting::valueFor(action->isChecked()));
}

void TForm1::NewRoundClick()
{
    filter.newRound();
    showNotice(u"新的一轮开始了"_s);
    saveRound();
}

// A round that cannot be read is reported, and a new one begins in its place.
void TForm1::loadRound()
{
    roundFile.emplace(settingsDirectory, nameListPath);
    reportFailures(this, [this] { filter.setCalled(roundFile->load()); });
}

void TForm1::saveRound()
{
    if (filter.eachOnce() && roundFile)
        roundFile->save(filter.called());
}

void TForm1::StayOnTopClick()
{
    const bool on = menu->stayOnTop->isChecked();
    setStayOnTop(this, on);
    saveChoice(menu->stayOnTop, Choices::StayOnTop);
}

void TForm1::RecordClick()
{
    saveChoice(menu->record, Choices::Record);
}

void TForm1::OpenRecordClick()
{
    callRecord->createIfMissing();
    ShellExecute(this, callRecord->url());
}

void TForm1::AbsenteesClick()
{
    QStringList entries;
    entries.reserve(NameCount);
    for (int index = 0; index < NameCount; ++index)
        entries << listInUse.names().line(index);
    auto* dialog = new AbsenteeDialog(entries, filter.absent(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The list may be read again while the dialog is open.
    connect(dialog, &QDialog::accepted, this,
            [this, dialog, shown = listInUse.names()] { filter.setAbsent(dialog->absent(), shown); });
    dialog->open();
}

void TForm1::ClassMenuShow()
{
    menu->classes->clear();
    const QByteArray inUse = nameListPath.bytes().mid(nameListPath.directory().size());
    for (const ClassList& list : ClassLists::in(nameListPath.directory())) {
        QAction* action = menu->classes->addAction(list.name);
        action->setCheckable(true);
        action->setChecked(list.fileName == inUse);
        // The list changes only between rolls, so that one roll goes through one class.
        action->setEnabled(roll.state() == RollCycle::State::Idle);
        connect(action, &QAction::triggered, this,
                [this, list] { reportFailures(this, [&] { switchClass(list); }); });
    }
}

// The class's list is read with the start-up's rules; one that cannot be read
// leaves the class in use as it was.
void TForm1::switchClass(const ClassList& chosen)
{
    const NameListPath path = nameListPath.withFileName(chosen.fileName);
    NameList read = loadNameListFile(path);
    useList(path, chosen.name);
    watchList();
    roundFile.reset();
    listInUse = ListInUse();
    roll = RollCycle();
    const bool eachOnce = filter.eachOnce();
    filter = RollFilter();
    filter.setEachOnce(eachOnce);
    nameDisplay.show(ui->Label1, chosen.name);
    takeNameList(std::move(read));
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
    if (createNameListFileIfMissing(nameListPath))
        listWatcher->noteOwnChange();
    ShellExecute(this, nameListPath.url());
}
