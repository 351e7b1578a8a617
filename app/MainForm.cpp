#include "MainForm.h"

#include "FailureReporting.h"
#include "MessageBoxes.h"
#include "NameListFile.h"
#include "WindowTimers.h"
#include "ui_MainForm.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>

template <typename Sender, typename Signal>
void TForm1::connectHandler(Sender* sender, Signal signal, void (TForm1::*handler)())
{
    connect(sender, signal, this, [this, handler] { reportFailures(this, [this, handler] { (this->*handler)(); }); });
}

TForm1::TForm1(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TForm1>()), timers(new WindowTimers(this))
{
    ui->setupUi(this);
    connectHandler(ui->sButton1, &QPushButton::clicked, &TForm1::sButton1Click);
    connectHandler(ui->编辑名单, &QPushButton::clicked, &TForm1::编辑名单Click);

    reportFailures(this, [this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::FormCreate()
{
    nameListPath = nameListPathIn(QDir::currentPath());
    names = loadNameListFile(nameListPath);

    NameCount = names.lineCount();
    if (NameCount == 0)
        MessageBoxes::ShowMessage(this, QStringLiteral("名单里没人！"));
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
        break;
    case RollCycle::Press::Ignore:
        break;
    }
}

void TForm1::RollTimerProc()
{
    ui->Label1->setText(names.line(roll.advance(NameCount)));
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
