#include "MainForm.h"

#include "Failure.h"
#include "FailureReporting.h"
#include "MessageBoxes.h"
#include "NameListFile.h"
#include "VoiceSetting.h"
#include "WindowTimers.h"
#include "ui_MainForm.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSignalBlocker>
#include <QUrl>

template <typename Sender, typename Signal>
void TForm1::connectHandler(Sender* sender, Signal signal, void (TForm1::*handler)())
{
    connect(sender, signal, this, [this, handler] { reportFailures(this, [this, handler] { (this->*handler)(); }); });
}

TForm1::TForm1(std::unique_ptr<SpeechOutput> voice, QString programDir, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TForm1>()), SpVoice1(voice.release()),
      programDirectory(std::move(programDir)), timers(new WindowTimers(this))
{
    ui->setupUi(this);
    SpVoice1->setParent(this);
    SpVoice1->setObjectName(QStringLiteral("SpVoice1"));
    connectHandler(ui->sButton1, &QPushButton::clicked, &TForm1::sButton1Click);
    connectHandler(ui->sCheckBox1, &QCheckBox::toggled, &TForm1::sCheckBox1Click);
    connectHandler(ui->编辑名单, &QPushButton::clicked, &TForm1::编辑名单Click);

    connect(SpVoice1, &SpeechOutput::failed, this,
            [this](const QString& message) { reportFailures(this, [&] { SpVoice1Failed(message); }); });

    reportFailures(this, [this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::FormCreate()
{
    ConfigIni = std::make_unique<IniFile>(programDirectory + VoiceSetting::FileName);

    nameListPath = nameListPathIn(QDir::currentPath());
    names = loadNameListFile(nameListPath);

    NameCount = names.lineCount();
    if (NameCount == 0)
        MessageBoxes::ShowMessage(this, QStringLiteral("名单里没人！"));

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
}

void TForm1::sButton1Click()
{
    switch (RollCycle::pressOn(ui->sButton1->text())) {
    case RollCycle::Press::Start:
        timers->SetTimer(RollCycle::TimerId, RollCycle::Interval, [this] { RollTimerProc(); });
        ui->sButton1->setText(RollCycle::RollingCaption);
        break;
    case RollCycle::Press::Stop:
        timers->KillTimer(RollCycle::TimerId);
        ui->sButton1->setText(RollCycle::IdleCaption);
        if (voiceFlag == VoiceSetting::SpeakFlag)
            SpVoice1->Speak(ui->Label1->text());
        break;
    case RollCycle::Press::Ignore:
        break;
    }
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
    ui->Label1->setText(names.line(roll.advance(NameCount)));
}

void TForm1::SpVoice1Failed(const QString& message)
{
    throw Failure(message);
}

void TForm1::编辑名单Click()
{
    // A new user has no list yet: give the editor an empty file to start from.
    if (!QFile::exists(nameListPath)) {
        QFile created(nameListPath);
        (void)created.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(nameListPath));
}
