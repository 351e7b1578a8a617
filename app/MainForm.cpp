#include "app/MainForm.h"

#include "app/FailureReporting.h"
#include "app/FixedWindowState.h"
#include "app/Fonts.h"
#include "app/MessageBoxes.h"
#include "app/ProgramIcon.h"
#include "app/ShellExecute.h"
#include "app/SkinFrame.h"
#include "app/SkinTitleBar.h"
#include "roll/Failure.h"
#include "roll/NameListFile.h"
#include "roll/NameReadings.h"
#include "roll/VoiceSetting.h"
#include "ui_MainForm.h"

#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QUrl>

#include <utility>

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

    reportFailures(this, [this] { FormCreate(); });
    listWatcher = new ListWatcher(nameListPath, this);
    connectHandler(listWatcher, &ListWatcher::changed, &TForm1::ListWatcherChanged);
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

    nameListPath = NameListPath::inCurrentDirectory();
    takeNameList(loadNameListFile(nameListPath));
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
    listInUse.offer(std::move(read), roll.state());
    NameCount = listInUse.names().lineCount();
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
    const RollCycle::State now = roll.press();
    ui->sButton1->setText(roll.caption());
    if (now == RollCycle::State::Rolling) {
        rollTimer.start();
        return;
    }
    rollTimer.stop();
    listInUse.rollStopped();
    NameCount = listInUse.names().lineCount();
    if (voiceFlag == VoiceSetting::SpeakFlag)
        SpVoice1->Speak(ui->Label1->text(), readingOf(*ConfigIni, ui->Label1->text()));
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
    nameDisplay.show(ui->Label1, listInUse.names().line(roll.advance(NameCount)));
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
