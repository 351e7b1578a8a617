/*
 * Joins the widgets to the flow in both directions. A signal passes the failure guard into a short
 * handler, which calls the controller; the controller calls back through the RollView overrides,
 * which change the widgets. The roll itself is such a loop: a press reaches the controller,
 * showRolling starts the timer, and its timeouts go to tick() until showRolling stops it.
 * Overrides that set a checkable control block its signals, so the flow's own changes do not come
 * back to it as clicks.
 */
#include "app/MainForm.h"

#include "app/AbsenteeDialog.h"
#include "app/ContextMenu.h"
#include "app/FailureReporting.h"
#include "app/MessageBoxes.h"
#include "app/Notice.h"
#include "app/PresenterKeys.h"
#include "app/ShellExecute.h"
#include "app/StayOnTop.h"
#include "app/WindowLook.h"
#include "ui_MainForm.h"

#include <QContextMenuEvent>
#include <QSignalBlocker>

using namespace Qt::StringLiterals;

template <typename Sender, typename Signal, typename Handler>
void TForm1::connectHandler(Sender* sender, Signal signal, Handler handler)
{
    // The signal's arguments are dropped here, so a handler that needs them must read the widget.
    // With `this` as context the connection ends with the window.
    connect(sender, signal, this, [this, handler] { reportFailures(this, handler); });
}

// `voice` must not be null: it is dereferenced to build the controller. The controller is the last
// member, so it goes first, while the voice, a child deleted after the members, still exists.
TForm1::TForm1(std::unique_ptr<SpeechOutput> voice, const QString& settingsDirectory, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TForm1>()), SpVoice1(voice.release()),
      controller(*this, *SpVoice1, settingsDirectory, this)
{
    ui->setupUi(this);
    applyWindowLook(this, *ui, sSkinManager1, nameDisplay);
    SpVoice1->setParent(this);
    SpVoice1->setObjectName(u"SpVoice1"_s);
    connectHandler(ui->sButton1, &QPushButton::clicked, [this] { sButton1Click(); });
    connectHandler(ui->sCheckBox1, &QCheckBox::toggled, [this] { sCheckBox1Click(); });
    connectHandler(ui->编辑名单, &QPushButton::clicked, [this] { 编辑名单Click(); });

    rollTimer.setObjectName(u"RollTimer"_s);
    // Qt's default coarse timer may be off by 5% of the interval.
    rollTimer.setTimerType(Qt::PreciseTimer);
    rollTimer.setInterval(RollCycle::Interval);
    connectHandler(&rollTimer, &QTimer::timeout, [this] { RollTimerProc(); });

    pressOnPresenterKeys(this, ui->sButton1);
    connectMenu();
    notice = new Notice(ui->ClientArea);
    // Last, because the flow may call back into showChoice or showNotice, which use `menu` and
    // `notice`; both are null before this point.
    reportStartUpFailures(this, [this] { FormCreate(); });
}

// Defaulted here, where Ui::TForm1 is complete; unique_ptr cannot delete the type the header only
// declares.
TForm1::~TForm1() = default;

void TForm1::connectMenu()
{
    menu = new ContextMenu(this);
    // Connected directly because the choice and its state are needed, and connectHandler would
    // drop them.
    connect(menu, &ContextMenu::chosen, this, [this](const Setting& choice, bool on) {
        reportFailures(this, [&] { controller.choose(choice, on); });
    });
    connectHandler(menu->newRound, &QAction::triggered, [this] { controller.newRound(); });
    connectHandler(menu->absentees, &QAction::triggered, [this] { AbsenteesClick(); });
    connectHandler(menu->classes, &QMenu::aboutToShow, [this] { ClassMenuShow(); });
    connectHandler(menu->openRecord, &QAction::triggered, [this] { OpenRecordClick(); });
}

void TForm1::contextMenuEvent(QContextMenuEvent* event)
{
    menu->popup(event->globalPos());
}

void TForm1::FormCreate()
{
    controller.FormCreate();
}

void TForm1::sButton1Click()
{
    controller.press();
}

void TForm1::sCheckBox1Click()
{
    controller.setVoice(ui->sCheckBox1->isChecked());
}

void TForm1::RollTimerProc()
{
    controller.tick();
}

void TForm1::编辑名单Click()
{
    ShellExecute(this, controller.listToEdit());
}

void TForm1::OpenRecordClick()
{
    ShellExecute(this, controller.recordToOpen());
}

void TForm1::AbsenteesClick()
{
    AbsenteeDialog::ask(this, controller.names(), controller.absent(),
                        [this](const QSet<int>& absent, const NameList& shown) { controller.setAbsent(absent, shown); });
}

// Runs each time the menu opens, and again from showClassesChanged. A pick comes later than the
// guarded handler, so its callback has a guard of its own.
void TForm1::ClassMenuShow()
{
    // The list changes only between rolls, so that one roll goes through one class.
    menu->showClasses(controller.classes(), controller.classInUse(), !controller.rolling(),
                      [this](const ClassList& list) { reportFailures(this, [&] { controller.chooseClass(list); }); });
}

void TForm1::showName(const QString& name)
{
    nameDisplay.show(ui->Label1, name);
}

void TForm1::showWord(const QString& text)
{
    nameDisplay.showCentred(ui->Label1, text);
}

QString TForm1::displayed() const
{
    // Whatever showName or showWord wrote last, so not necessarily a name.
    return ui->Label1->text();
}

void TForm1::showCaption(const QString& caption)
{
    ui->sButton1->setText(caption);
}

void TForm1::showRolling(bool rolling)
{
    // The first tick comes one interval after the start, not at once.
    if (rolling)
        rollTimer.start();
    else
        rollTimer.stop();
}

void TForm1::showNotice(const QString& text)
{
    notice->say(text);
}

void TForm1::showVoice(bool on)
{
    // Set as the start-up sets it, not as a click: the flow saves it itself.
    const QSignalBlocker quiet(ui->sCheckBox1);
    ui->sCheckBox1->setChecked(on);
}

void TForm1::showChoice(const Setting& choice, bool on)
{
    QAction* action = menu->choice(choice);
    const QSignalBlocker quiet(action);
    action->setChecked(on);
    // Compared by address: `choice` must be the Settings object itself, since an equal copy would
    // be ticked without its further effect.
    if (&choice == &Settings::EachOnce)
        menu->newRound->setEnabled(on);
    else if (&choice == &Settings::StayOnTop)
        setStayOnTop(this, on);
}

void TForm1::showClassesChanged()
{
    // A closed menu needs nothing: aboutToShow fills it at the next opening.
    if (menu->classes->isVisible())
        ClassMenuShow();
}

bool TForm1::hasBuiltInSkin() const
{
    return !sSkinManager1.builtInSkins().isEmpty();
}

void TForm1::tell(const QString& text, When when)
{
    // AtOnce holds the flow until the box is closed; a posted box lets it go on.
    if (when == When::AtOnce)
        MessageBoxes::ShowMessage(this, text);
    else
        MessageBoxes::postMessage(this, text);
}

void TForm1::report(const std::function<void()>& step, When when)
{
    if (when == When::AtOnce)
        reportStartUpFailures(this, step);
    else
        reportFailures(this, step);
}

void TForm1::reportFailure(const QString& message)
{
    MessageBoxes::postError(this, errorBoxText(message));
}
