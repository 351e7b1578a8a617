// The program's flow without a window: each row starts a controller in a folder of its
// own, runs the teacher's steps and compares everything the window would have been
// told to show or say, and everything handed to the voice, in order.
#include "controller/RollController.h"
#include "roll/SheetIndex.h"
#include "roll/Failure.h"
#include "roll/RoundFile.h"
#include "roll/WorkbookReading.h"
#include "tests/support/RecordingSpeech.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Files as a row names them: "name=content", lines of the content split by '|';
// "name/" is a directory.
using Files = QStringList;

// Stands in for the window and writes down what it is told; the voice's calls go to
// the same log.
class LoggedWindow final : public RollView {
public:
    // The log is held by reference and shared with the voice, so lines from both keep the order in
    // which they happened. The folder's path is copied; report needs it to rewrite error texts.
    LoggedWindow(QStringList& log, const QString& folder) : log(log), folder(folder) {}

    void showName(const QString& name) override { shown(u"name "_s, name); }
    void showWord(const QString& text) override { shown(u"word "_s, text); }
    // Gives back the last name or word shown, so code that asks what is on display gets an answer
    // that follows the calls made so far.
    QString displayed() const override { return display; }
    void showCaption(const QString& caption) override { log << u"caption "_s + caption; }
    // Leaves no line, so a row's expected list has nothing to say about this call.
    void showRolling(bool) override {}
    // An empty text is logged as "-". Rows can then tell a notice being cleared, "notice -", from
    // no call at all.
    void showNotice(const QString& text) override { log << u"notice "_s + (text.isEmpty() ? u"-"_s : text); }
    void showVoice(bool on) override { log << (on ? u"voice box on"_s : u"voice box off"_s); }
    void showChoice(const Setting& choice, bool on) override { log << choice.key + (on ? u" on"_s : u" off"_s); }
    bool hasBuiltInSkin() const override { return true; }
    void showClassesChanged() override {}
    void tell(const QString& text, When when) override { log << atOnce(when) + u"message: "_s + text; }
    // Runs the step straight away, whatever the value of when, which changes nothing but the log's
    // prefix. A Failure ends the step and becomes one error line; lines logged before it was
    // thrown stay. Other exception types pass through to the caller.
    void report(const std::function<void()>& step, When when) override
    {
        try {
            step();
        } catch (const Failure& failure) {
            // The temporary folder has a different path on each run, so it is replaced by "<dir>"
            // to let the rows hold fixed texts.
            log << atOnce(when) + u"error: "_s + QString(failure.message()).replace(folder, u"<dir>"_s);
        }
    }
    void reportFailure(const QString& message) override { log << u"voice failure: "_s + message; }

private:
    void shown(const QString& what, const QString& text)
    {
        // The display is updated along with the log, because displayed() must return the same text
        // that was logged last as a name or word.
        display = text;
        log << what + text;
    }
    // Rows tell start-up messages from later ones by this prefix: the same text is "at once
    // message: …" during the start and "message: …" afterwards.
    static QString atOnce(When when) { return when == When::AtOnce ? u"at once "_s : QString(); }

    QStringList& log;
    QString folder;
    // What stands on the display before a name is shown. A roll stopped before its first tick
    // speaks this text, as a row below expects with "speak 别紧张".
    QString display = u"别紧张"_s;
};

// One run of the program in the folder: the window, the voice and the flow.
struct Run {
    // Members are built in the order they are declared, not in the order of this list. The
    // controller takes references to the window and the voice, so it must stay declared after
    // them; it is then also destroyed before them.
    Run(QStringList& log, const QString& folder, const QString& settingsDirectory)
        : window(log, folder), voice(log), controller(window, voice, settingsDirectory)
    {
    }
    LoggedWindow window;
    RecordingSpeech voice;
    RollController controller;
};

// A workbook as this suite writes it: "一组=A,B;二组=X", each sheet's names down its
// first column; a sheet named with a leading "~" is hidden.
WorkbookRead readTestWorkbook(const QByteArray& content, const QByteArray&, const QString&)
{
    // Stands in for a real spreadsheet parser: the bytes are plain text, and the other two
    // arguments are not used. "一组=X,Y;空=" gives a sheet 一组 with two rows of one text cell, and a
    // sheet 空 with no rows.
    WorkbookRead read;
    // The trim takes off the newline that make() adds to content that is not empty; otherwise it
    // would end up in the last name.
    for (const QString& part : QString::fromUtf8(content).trimmed().split(u';')) {
        // The "~" sets the hidden flag and also stays in the sheet's name: "~藏=Z" is a hidden
        // sheet called "~藏".
        Sheet sheet{part.section(u'=', 0, 0), part.startsWith(u'~'), {}};
        for (const QString& name : part.section(u'=', 1).split(u',', Qt::SkipEmptyParts))
            sheet.rows.push_back({SheetCell{SheetCell::Kind::Text, name}});
        read.sheets.push_back(std::move(sheet));
    }
    return read;
}

// Makes one file or directory of a row and returns whether that worked. An entry that does not end
// in "/" must contain "=".
bool make(const QDir& folder, const QString& file)
{
    // The first "=" divides name from content, so later ones belong to the content:
    // "Config.ini=[Convention]|Speak=0" writes the lines "[Convention]" and "Speak=0".
    const qsizetype equals = file.indexOf(u'=');
    // Tested before the content is cut out, since a directory entry such as "blocked/" has no "=".
    // It looks at the end of the whole entry, so content must not end in "/" either.
    if (file.endsWith(u'/'))
        return folder.mkpath(file);
    QByteArray content = file.sliced(equals + 1).toUtf8().replace('|', '\n');
    // "名单.txt=" must give a file of zero bytes, the empty list some rows need, so the closing
    // newline is added to other content alone.
    if (!content.isEmpty())
        content += '\n';
    return writeFile(folder.filePath(file.first(equals)), content);
}

// One row's world: the folder, the log and the program running in them. The folder and the log
// outlive a single Run, which is what lets "restart" replace the program and go on with the same
// files and the same log.
class Flow {
public:
    // settingsBelow is empty or ends in "/", because the settings file's name is appended to the
    // directory as it stands. "blocked/" leads to "<dir>/blocked/Config.ini".
    explicit Flow(const Files& files, const QString& settingsBelow = {})
        : settingsDirectory(folder.path() + u'/' + settingsBelow)
    {
        // The current directory belongs to the whole process, so each Flow sets it again for its
        // own folder, before a controller exists.
        QVERIFY(QDir::setCurrent(folder.path()));
        for (const QString& file : files)
            QVERIFY2(make(QDir(folder.path()), file), qPrintable(file));
        // Built after the files are in place, so the controller finds the row's folder complete
        // from its first moment. Nothing is started yet; that is the step "start".
        run.emplace(log, folder.path(), settingsDirectory);
    }

    // Steps: "start", "press", "tick", "voice:0", "choose:EachOnce:1", "new round",
    // "classes" (the class menu as it shows once the folder's workbooks are known, the
    // class in use marked "*"), "edit" (the file 编辑名单 opens, and the folder's files
    // after it), "remove:名单.csv",
    // "class:二班" (chosen by its name in the menu, and its list read), "save:名单.txt=A|B" (written
    // in place, and read again when it is the list in use), "restart", "settings" (the
    // settings file's text as it is now).
    void step(const QString& step)
    {
        // Taken afresh at each step, because "restart" destroys the controller this refers to.
        RollController& flow = run->controller;
        // Everything after the first ":", so "choose:EachOnce:1" gives "EachOnce:1", and a step
        // without a colon gives an empty text.
        const QString argument = step.section(u':', 1);
        if (step == u"start") {
            // The start-up is reported as AtOnce, unlike the other steps that go through report,
            // so its failures carry the "at once" prefix in the log.
            run->window.report([&] { flow.FormCreate(); }, RollView::When::AtOnce);
        } else if (step == u"press") {
            handler([&] { flow.press(); });
        } else if (step == u"tick") {
            // Called without report: a Failure thrown here would not turn into an error line but
            // leave the step.
            flow.tick();
        } else if (step.startsWith(u"voice:")) {
            handler([&] { flow.setVoice(argument == u"1"); });
        } else if (step.startsWith(u"choose:")) {
            const auto rows = Settings::table();
            // Looks the setting up by its key, the part before the second colon: "EachOnce" in
            // "EachOnce:1". A key that is not in the table fails the row instead of choosing
            // nothing.
            const auto row = std::find_if(rows.begin(), rows.end(),
                                          [&](const Setting* s) { return s->key == argument.section(u':', 0, 0); });
            QVERIFY(row != rows.end());
            handler([&] { flow.choose(**row, argument.endsWith(u":1")); });
        } else if (step == u"new round") {
            handler([&] { flow.newRound(); });
        } else if (step.startsWith(u"save:")) {
            // Asked before the file is written. For a file that is not the list in use no reading
            // is awaited, as waiting would just run into the timeout.
            const bool inUse = flow.classInUse().fileName == argument.section(u'=', 0, 0).toUtf8();
            // The spy must be listening before the file changes, or the signal could be missed.
            // The signal tells that the list was read, not that its names are in use: during a
            // roll they come in at the stop.
            QSignalSpy read(flow.findChild<ClassFeed*>(), &ClassFeed::listRead);
            QVERIFY(make(QDir(folder.path()), argument));
            if (inUse)
                QVERIFY2(read.wait(10'000), "the list was never read again");
        } else if (step == u"classes") {
            // Asked twice: the first look starts reading the workbooks.
            if (auto* sheets = flow.findChild<SheetIndex*>(); !sheets) {
                // There is no SheetIndex until the classes are asked for once, so this call is
                // made for its effect and its result dropped. Later "classes" steps of the same
                // run find the index and skip the wait.
                flow.classes();
                QSignalSpy known(flow.findChild<SheetIndex*>(), &SheetIndex::updated);
                QVERIFY2(known.wait(10'000), "the folder's workbooks were never read");
            }
            QStringList menu;
            // File name and sheet are compared together, since the sheets of one workbook share
            // its file name. Without the sheet, both "三年二班 · 一组" and "三年二班 · 二组" would get the
            // "*".
            const ClassList inUse = flow.classInUse();
            for (const ClassList& list : flow.classes())
                menu << list.name + (list.fileName == inUse.fileName && list.sheet == inUse.sheet ? u"*"_s : QString());
            log << u"classes: "_s + menu.join(u", "_s);
        } else if (step == u"edit") {
            // Stays empty if listToEdit throws; the log then has the error line followed by "edit
            // " with no name.
            QUrl opened;
            handler([&] { opened = flow.listToEdit(); });
            log << u"edit "_s + opened.fileName();
            // Hidden files are listed too, so a leftover file with a leading dot would show up in
            // the comparison.
            log << u"files: "_s + QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).join(u", "_s);
        } else if (step.startsWith(u"class:")) {
            // The copy has to live until chooseClass has been called, because chosen points into
            // it. A class that is a sheet of a workbook is in this menu once the workbooks are
            // known, so such rows run "classes" first.
            const auto classes = flow.classes();
            const auto chosen = std::find_if(classes.begin(), classes.end(), [&](const ClassList& c) {
                return c.name == argument;
            });
            QVERIFY2(chosen != classes.end(), qPrintable(argument));
            // Set up before the choice and awaited after it. wait() counts signals that arrive
            // while it waits, so the reading has to finish from the event loop. A failed reading
            // must signal as well: the row with 名单-坏.txt, a directory, relies on it.
            QSignalSpy read(flow.findChild<ClassFeed*>(), &ClassFeed::classRead);
            handler([&] { flow.chooseClass(*chosen); });
            QVERIFY2(read.wait(10'000), "the class's list was never read");
        } else if (step.startsWith(u"remove:")) {
            QVERIFY(QFile::remove(folder.filePath(argument)));
        } else if (step == u"restart") {
            // The old controller is gone before the new one is built, so what the new one knows
            // must come from the disk. With EachOnce on and B called before the restart, the next
            // roll shows A, and the one after it announces a new round. A "start" step has to
            // follow.
            run.reset();
            run.emplace(log, folder.path(), settingsDirectory);
        } else if (step == u"settings") {
            log << u"settings: "_s + QString::fromUtf8(readFile(settingsDirectory + Settings::FileName).value_or("<none>"));
        } else {
            // A mistyped step fails the row; ignored, it would leave a test that checks less than
            // it seems to.
            QFAIL(qPrintable(u"unknown step "_s + step));
        }
    }

    // Declared first and so destroyed last: the directory is removed after the run that works in
    // it has ended. For the same reason the log stands before run, whose window and voice write to
    // it.
    QTemporaryDir folder;
    QString settingsDirectory;
    QStringList log;
    std::optional<Run> run;

private:
    // Runs a step the way the window's handlers do, so a Failure is logged as "error: …" without
    // the "at once" prefix.
    void handler(const std::function<void()>& step) { run->window.report(step, RollView::When::AfterTheHandler); }
};

// The single voice line seen when the start-up breaks off while writing the settings; the volume
// and rate lines of VoiceOn never come.
const QString Started = u"voice box on"_s;
const QStringList VoiceOn{u"voice box on"_s, u"volume 100"_s, u"rate 0"_s};

// Lets a row put one line in front of a shared list, as in the message of the empty list followed
// by VoiceOn.
QStringList operator+(const QString& first, const QStringList& rest)
{
    return QStringList{first} + rest;
}

} // namespace

class ControllerTest : public QObject {
    Q_OBJECT
private slots:
    // Installed once, before the first row, so the .xlsx files of the rows can be written as plain
    // text.
    void initTestCase() { installWorkbookReader(readTestWorkbook); }

    void flow_data()
    {
        QTest::addColumn<Files>("files");
        QTest::addColumn<QString>("settingsBelow");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("seen");

        // Speak=0 keeps voice lines out of the log, so rows built on these files show the flow of
        // names and captions alone.
        const Files twoClasses{u"名单.txt=A|B"_s, u"名单-二班.txt=X"_s, u"Config.ini=[Convention]|Speak=0"_s};
        const Files quiet{u"名单.txt=A|B"_s, u"Config.ini=[Convention]|Speak=0"_s};

        // The start-up, with each kind of list and settings fault.
        QTest::newRow("a missing list is said at once, and the rest waits for it")
            << Files{} << QString() << QStringList{u"start"_s, u"settings"_s}
            << QStringList{u"at once error: Cannot open file \"<dir>/名单.txt\". No such file or directory"_s,
                           u"settings: <none>"_s};
        // The save step waits for the reading, and the rest of the start-up runs in that time: the
        // voice lines come before the settings are looked at, and Speak=1 has been written by
        // then.
        QTest::newRow("a list that comes later finishes the start-up")
            << Files{} << QString() << QStringList{u"start"_s, u"save:名单.txt=A"_s, u"settings"_s, u"press"_s}
            << QStringList{u"at once error: Cannot open file \"<dir>/名单.txt\". No such file or directory"_s}
                   + VoiceOn + QStringList{u"settings: [Convention]\nSpeak=1\n"_s, u"caption 就你了"_s};
        QTest::newRow("an empty list is said before the voice is set")
            << Files{u"名单.txt="_s} << QString() << QStringList{u"start"_s}
            << u"at once message: 名单里没人！"_s + VoiceOn;
        QTest::newRow("voice off: nothing set, nothing written")
            << quiet << QString() << QStringList{u"start"_s, u"settings"_s}
            << QStringList{u"settings: [Convention]\nSpeak=0\n"_s};
        QTest::newRow("a settings file that cannot be read is said, and never written")
            << Files{u"名单.txt=A"_s, u"Config.ini/"_s} << QString() << QStringList{u"start"_s}
            << u"at once error: Cannot open file \"<dir>/Config.ini\". Is a directory"_s + VoiceOn;
        // "blocked" is a plain file, so no Config.ini can be made below it. The start-up stops at
        // that write, yet a roll still runs and A is spoken.
        QTest::newRow("a settings file that cannot be written ends the start-up after the voice flag")
            << Files{u"名单.txt=A"_s, u"blocked=x"_s} << u"blocked/"_s
            << QStringList{u"start"_s, u"press"_s, u"tick"_s, u"press"_s}
            << QStringList{Started, u"at once error: Unable to write to <dir>/blocked/Config.ini"_s,
                           u"caption 就你了"_s, u"name A"_s, u"caption 开始"_s, u"speak A"_s};

        // Class switches.
        QTest::newRow("a class between rolls is shown, rolled and remembered")
            << twoClasses << QString()
            << QStringList{u"start"_s, u"class:二班"_s, u"settings"_s, u"press"_s, u"tick"_s, u"press"_s}
            << QStringList{u"name 二班"_s, u"notice -"_s,
                           u"settings: [Convention]\nSpeak=0\nClassList=名单-二班.txt\n"_s, u"caption 就你了"_s,
                           u"name X"_s, u"caption 开始"_s};
        // The tick after the choice still shows B from the old class. The stop brings the new
        // class in without a "name 二班" line, which would cover the name just drawn; X appears in
        // the next roll.
        QTest::newRow("a class chosen during a roll comes in at its stop, the chosen name kept")
            << twoClasses << QString()
            << QStringList{u"start"_s, u"press"_s, u"tick"_s, u"class:二班"_s, u"tick"_s, u"press"_s,
                           u"press"_s, u"tick"_s}
            << QStringList{u"caption 就你了"_s, u"name A"_s, u"notice 正在点名：按“就你了”停下之后，再换班级"_s,
                           u"name B"_s, u"caption 开始"_s, u"notice -"_s, u"notice -"_s, u"caption 就你了"_s,
                           u"name X"_s};
        // Taking the class in at the stop writes the settings, which fails here. The error must
        // come before "speak A" without preventing it.
        QTest::newRow("a class that comes in at a stop it cannot be remembered at still lets the name be said")
            << Files{u"名单.txt=A"_s, u"名单-二班.txt=X"_s, u"blocked=x"_s} << u"blocked/"_s
            << QStringList{u"start"_s, u"press"_s, u"tick"_s, u"class:二班"_s, u"press"_s}
            << QStringList{Started, u"at once error: Unable to write to <dir>/blocked/Config.ini"_s,
                           u"caption 就你了"_s, u"name A"_s, u"notice 正在点名：按“就你了”停下之后，再换班级"_s,
                           u"caption 开始"_s, u"notice -"_s, u"notice -"_s,
                           u"error: Unable to write to <dir>/blocked/Config.ini"_s, u"speak A"_s};
        // The directory named like a list is offered as a class, and reading it fails. The old
        // name A still rolls, and the settings gain no ClassList line.
        QTest::newRow("a class that cannot be read leaves the class in use")
            << Files{u"名单.txt=A"_s, u"名单-坏.txt/"_s, u"Config.ini=[Convention]|Speak=0"_s} << QString()
            << QStringList{u"start"_s, u"class:坏"_s, u"press"_s, u"tick"_s, u"settings"_s}
            << QStringList{u"error: Cannot open file \"<dir>/名单-坏.txt\". Is a directory"_s, u"caption 就你了"_s,
                           u"name A"_s, u"settings: [Convention]\nSpeak=0\n"_s};
        // With EachOnce on, the press that starts a roll shows a name itself, so no ticks are
        // needed here. The list has one name, so the third press already begins a new round;
        // choosing the other class then clears that notice.
        QTest::newRow("the new round's line goes with its class")
            << Files{u"名单.txt=A"_s, u"名单-二班.txt=X"_s, u"Config.ini=[Convention]|Speak=0|EachOnce=1"_s}
            << QString()
            << QStringList{u"start"_s, u"press"_s, u"press"_s, u"press"_s, u"press"_s, u"class:二班"_s}
            << QStringList{u"EachOnce on"_s, u"caption 就你了"_s, u"name A"_s, u"caption 开始"_s,
                           u"notice 每人都点到了，新的一轮开始"_s, u"caption 就你了"_s, u"name A"_s, u"caption 开始"_s,
                           u"name 二班"_s, u"notice -"_s};

        // Presses as a presenter remote or `rollcall --toggle` sends them, quick on each other.
        QTest::newRow("presses in a row start and stop in turn")
            << quiet << QString() << QStringList{u"start"_s, u"press"_s, u"press"_s, u"press"_s, u"tick"_s, u"press"_s}
            << QStringList{u"caption 就你了"_s, u"caption 开始"_s, u"caption 就你了"_s, u"name A"_s,
                           u"caption 开始"_s};
        QTest::newRow("a blank name is shown and never spoken")
            << Files{u"名单.txt=\u3000\u3000"_s} << QString() << QStringList{u"start"_s, u"press"_s, u"tick"_s, u"press"_s}
            << VoiceOn + QStringList{u"caption 就你了"_s, u"name \u3000\u3000"_s, u"caption 开始"_s};
        QTest::newRow("a stop within the first tick speaks what the display shows")
            << Files{u"名单.txt=A"_s} << QString() << QStringList{u"start"_s, u"press"_s, u"press"_s}
            << VoiceOn + QStringList{u"caption 就你了"_s, u"caption 开始"_s, u"speak 别紧张"_s};

        // Each once, across a restart.
        QTest::newRow("each once goes on after a restart")
            << quiet << QString()
            << QStringList{u"start"_s, u"choose:EachOnce:1"_s, u"press"_s, u"tick"_s, u"press"_s, u"restart"_s,
                           u"start"_s, u"press"_s, u"press"_s, u"press"_s}
            << QStringList{u"EachOnce on"_s, u"caption 就你了"_s, u"name A"_s, u"name B"_s, u"caption 开始"_s,
                           u"EachOnce on"_s, u"caption 就你了"_s, u"name A"_s, u"caption 开始"_s,
                           u"notice 每人都点到了，新的一轮开始"_s, u"caption 就你了"_s, u"name B"_s};

        // The list saved again.
        QTest::newRow("a list saved during a roll is taken at its stop")
            << quiet << QString()
            << QStringList{u"start"_s, u"press"_s, u"tick"_s, u"save:名单.txt=X|Y"_s, u"tick"_s, u"press"_s,
                           u"press"_s, u"tick"_s}
            << QStringList{u"caption 就你了"_s, u"name A"_s, u"name B"_s, u"caption 开始"_s, u"caption 就你了"_s,
                           u"name X"_s};
        // The message has no "at once" prefix, since the start-up is over. The next roll still
        // shows A from the list read before.
        QTest::newRow("a list saved empty is said and the names in use stay")
            << quiet << QString() << QStringList{u"start"_s, u"save:名单.txt="_s, u"press"_s, u"tick"_s}
            << QStringList{u"message: 名单里没人！"_s, u"caption 就你了"_s, u"name A"_s};

        // The school's spreadsheets.
        QTest::newRow("a spreadsheet is the list where there is no 名单.txt, and 编辑名单 opens it")
            << Files{u"名单.csv=学号,姓名|1,张三|2,李四"_s, u"Config.ini=[Convention]|Speak=0"_s} << QString()
            << QStringList{u"start"_s, u"press"_s, u"tick"_s, u"tick"_s, u"press"_s, u"edit"_s}
            << QStringList{u"caption 就你了"_s, u"name 张三"_s, u"name 李四"_s, u"caption 开始"_s, u"edit 名单.csv"_s,
                           u"files: Config.ini, 名单.csv"_s};
        // The file is removed after the start, and "edit" still names it. The list of files after
        // it shows that asking for it created nothing.
        QTest::newRow("a spreadsheet list that has gone is never made again as an empty file")
            << Files{u"名单.csv=张三"_s, u"Config.ini=[Convention]|Speak=0"_s} << QString()
            << QStringList{u"start"_s, u"remove:名单.csv"_s, u"edit"_s}
            << QStringList{u"edit 名单.csv"_s, u"files: Config.ini"_s};
        QTest::newRow("名单.txt stays the list, and the spreadsheet beside it is one more class")
            << Files{u"名单.txt=A"_s, u"名单.xlsx=表=X"_s, u"Config.ini=[Convention]|Speak=0"_s} << QString()
            << QStringList{u"start"_s, u"classes"_s, u"class:名单 (xlsx)"_s, u"classes"_s}
            << QStringList{u"classes: 名单*, 名单 (xlsx)"_s, u"name 名单 (xlsx)"_s, u"notice -"_s,
                           u"classes: 名单, 名单 (xlsx)*"_s};
        // ~藏 is hidden and 空 has no names, so two of the four sheets are offered. After the
        // restart P comes up, which shows that ClassSheet was read back as well as ClassList.
        QTest::newRow("each sheet that holds names is a class, remembered with its workbook")
            << Files{u"名单.txt=A"_s, u"名单-三年二班.xlsx=一组=X,Y;~藏=Z;空=;二组=P"_s,
                     u"Config.ini=[Convention]|Speak=0"_s}
            << QString()
            << QStringList{u"start"_s, u"classes"_s, u"class:三年二班 · 二组"_s, u"settings"_s, u"restart"_s,
                           u"start"_s, u"press"_s, u"tick"_s, u"press"_s, u"classes"_s}
            << QStringList{u"classes: 名单*, 三年二班 · 一组, 三年二班 · 二组"_s, u"name 三年二班 · 二组"_s,
                           u"notice -"_s,
                           u"settings: [Convention]\nSpeak=0\nClassList=名单-三年二班.xlsx\nClassSheet=二组\n"_s,
                           u"caption 就你了"_s, u"name P"_s, u"caption 开始"_s,
                           u"classes: 名单, 三年二班 · 一组, 三年二班 · 二组*"_s};

        // The settings file near its limit.
        QTest::newRow("a settings file that would grow past its limit is said, and the voice follows the box")
            << Files{u"名单.txt=A"_s,
                     u"Config.ini=[Convention]|Speak=0|[Readings]|"_s + u"x"_s.repeated(1024 * 1024 - 40)}
            << QString() << QStringList{u"start"_s, u"choose:Record:1"_s, u"voice:1"_s, u"press"_s, u"press"_s}
            << QStringList{u"Record on"_s,
                           u"error: Unable to write to <dir>/Config.ini. The change would make it larger than 1024 KiB, the most it may hold"_s, u"caption 就你了"_s,
                           u"caption 开始"_s, u"speak 别紧张"_s};
    }
    // A round of a whole school is read off the window's thread once 每人一次 is turned
    // on; the roll started after it came passes by everyone it holds.
    void aLargeRoundComesInOffTheWindowsThread()
    {
        QStringList names;
        std::vector<EntryKey> called;
        for (int i = 0; i < 100'000; ++i) {
            names << u"学生%1"_s.arg(i);
            called.push_back({names.back(), 1});
        }
        // The one name left out of the saved round, and so the one the roll must find.
        names << u"最后一个"_s;
        Flow flow({u"名单.txt="_s + names.join(u'|'), u"Config.ini=[Convention]|Speak=0"_s});
        // The round is stored before the start, under the same settings directory and list path
        // the controller works with; under others it would not be found.
        RoundFile(flow.settingsDirectory, NameListPath::inDirectory(QFile::encodeName(flow.folder.path() + u'/')))
            .save(called);
        flow.step(u"start"_s);
        RollController& controller = flow.run->controller;
        // Listening starts before EachOnce is turned on, since that is what sets off the reading.
        QSignalSpy arrived(controller.findChild<RoundReader*>(), &RoundReader::handedBack);
        flow.step(u"choose:EachOnce:1"_s);
        QVERIFY2(arrived.wait(30'000), "the round never came");
        flow.step(u"press"_s);
        // No tick is run: the starting press alone must pass over the 100,000 called names and
        // show the last one.
        QCOMPARE(flow.log, (QStringList{u"EachOnce on"_s, u"caption 就你了"_s, u"name 最后一个"_s}));
    }

    void flow()
    {
        QFETCH(Files, files);
        QFETCH(QString, settingsBelow);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, seen);
        Flow flow(files, settingsBelow);
        for (const QString& step : steps) {
            flow.step(step);
            // A failed QVERIFY inside step() returns from step() alone, so the loop has to check
            // for itself and stop before later steps run on a broken state.
            if (QTest::currentTestFailed())
                return;
        }
        // Prints the whole log on one line, because the comparison below reports just the first
        // difference between the lists.
        if (flow.log != seen)
            qInfo().noquote() << flow.log.join(u" | "_s);
        QCOMPARE(flow.log, seen);
    }
};

// Runs without a GUI application, but with the event loop that the waits on signals depend on.
QTEST_GUILESS_MAIN(ControllerTest)
#include "tst_controller.moc"
