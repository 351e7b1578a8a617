#include "app/AbsenteeDialog.h"
#include "controller/ClassFeed.h"
#include "roll/RoundFile.h"
#include "tests/support/FormFixture.h"
#include "tests/support/OpenedUrls.h"

#include <QAction>
#include <QDirIterator>
#include <QRegularExpression>
#include <QListView>
#include <QMenu>
#include <QScreen>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <QStringEncoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QMenu* menuOf(const FormFixture& fixture)
{
    return fixture.form->findChild<QMenu*>(u"ContextMenu"_s);
}

QAction* action(const FormFixture& fixture, const QString& text)
{
    const QList<QAction*> all = menuOf(fixture)->findChildren<QAction*>();
    const auto found = std::find_if(all.begin(), all.end(), [&](QAction* a) { return a->text() == text; });
    return found == all.end() ? nullptr : *found;
}

// Clicks the item of an open menu.
void click(QMenu* menu, QAction* item)
{
    QVERIFY(item);
    QTRY_VERIFY(menu->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
}

void showWindow(const FormFixture& fixture)
{
    fixture.form->show();
    QVERIFY(QTest::qWaitForWindowActive(fixture.form.get()));
}

// Through the window, as the desktop delivers them: Qt makes the context menu
// event from the raw click or key.
void rightClick(const FormFixture& fixture, QWidget* on)
{
    QWindow* window = fixture.form->windowHandle();
    QTest::mouseClick(window, Qt::RightButton, {}, on->mapTo(fixture.form.get(), on->rect().center()));
}

void openMenu(const FormFixture& fixture)
{
    showWindow(fixture);
    rightClick(fixture, fixture.nameDisplay());
    QTRY_VERIFY(menuOf(fixture)->isVisible());
}

// Chooses a menu item as a user does: opens the menu with a right-click and
// clicks the item.
void choose(const FormFixture& fixture, const QString& text)
{
    openMenu(fixture);
    click(menuOf(fixture), action(fixture, text));
    QTRY_VERIFY(!menuOf(fixture)->isVisible());
}

// How dark the darkest pixel of an item is as the menu draws it (its text), 0 for black.
int darkestIn(QMenu* menu, QAction* item)
{
    const QImage drawn = menu->grab(menu->actionGeometry(item)).toImage();
    int darkest = 255;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x)
            darkest = std::min(darkest, qGray(drawn.pixel(x, y)));
    }
    return darkest;
}

// The class menu as it shows, the class in use marked with "*".
QStringList openClassMenu(const FormFixture& fixture)
{
    openMenu(fixture);
    QMenu* classes = fixture.form->findChild<QMenu*>(u"ClassMenu"_s);
    click(menuOf(fixture), classes->menuAction());
    if (!QTest::qWaitFor([&] { return classes->isVisible(); }))
        return {u"<not shown>"_s};
    QStringList shown;
    for (QAction* item : classes->actions())
        shown << item->text() + (item->isChecked() ? u"*"_s : QString());
    return shown;
}

void chooseClass(const FormFixture& fixture, const QString& name)
{
    QMenu* classes = fixture.form->findChild<QMenu*>(u"ClassMenu"_s);
    const QList<QAction*> items = classes->actions();
    const auto item = std::find_if(items.begin(), items.end(), [&](QAction* a) { return a->text() == name; });
    QVERIFY(item != items.end());
    // Its list is read on a thread of its own; the flow has taken it once this is told.
    QSignalSpy read(fixture.form->findChild<ClassFeed*>(), &ClassFeed::classRead);
    click(classes, *item);
    QTRY_VERIFY(!menuOf(fixture)->isVisible());
    QVERIFY2(read.wait(10'000), "the class's list was never read");
}

// Starts the roll, lets it run a while, at least one tick however busy the machine
// is, stops it and returns the name it stopped on.
QString stopAfter(const FormFixture& fixture, int milliseconds)
{
    QSignalSpy ticked(fixture.form->findChild<QTimer*>(u"RollTimer"_s), &QTimer::timeout);
    fixture.click(u"sButton1"_s);
    if (fixture.startButton()->text() != u"就你了"_s)
        return u"<not rolling: %1>"_s.arg(fixture.nameDisplay()->text());
    QTest::qWait(milliseconds);
    if (ticked.isEmpty() && !ticked.wait(10'000))
        return u"<no tick>"_s;
    fixture.click(u"sButton1"_s);
    return fixture.nameDisplay()->text();
}

// The window closed and started again in the same directory, as the next lesson does.
void restart(FormFixture& fixture, const QString& settingsDirectory)
{
    fixture.form.reset();
    fixture.form = std::make_unique<TForm1>(std::make_unique<RecordingSpeech>(fixture.spoken), settingsDirectory);
}

// Every file below the directory, with its path relative to it.
QStringList filesIn(const QString& directory)
{
    QStringList found;
    QDirIterator files(directory, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        found << QDir(directory).relativeFilePath(files.next());
    found.sort();
    return found;
}

// RFC 4180 records, as a spreadsheet reads them.
QList<QStringList> parseCsv(const QString& text)
{
    QList<QStringList> rows{{}};
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                field += text[++i];
            else if (c == u'"')
                quoted = false;
            else
                field += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            rows.last() << std::exchange(field, {});
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            rows.last() << std::exchange(field, {});
            rows << QStringList();
            ++i;
        } else {
            field += c;
        }
    }
    if (rows.last().isEmpty() && field.isEmpty())
        rows.removeLast();
    return rows;
}

QByteArray sampleList()
{
    const QString path = QFINDTESTDATA("../sample/名单.txt");
    return readFile(path).value_or(QByteArray());
}

} // namespace

class ContextMenuTest : public QObject {
    Q_OBJECT
private slots:
    void everyWayOpensTheSameMenu_data()
    {
        QTest::addColumn<QKeySequence>("key");
        QTest::newRow("right-click") << QKeySequence();
        QTest::newRow("Menu key") << QKeySequence(Qt::Key_Menu);
        QTest::newRow("Shift+F10") << QKeySequence(Qt::SHIFT | Qt::Key_F10);
    }
    void everyWayOpensTheSameMenu()
    {
        QFETCH(QKeySequence, key);
        FormFixture fixture;
        showWindow(fixture);
        QMenu* menu = menuOf(fixture);
        if (key.isEmpty())
            rightClick(fixture, fixture.startButton());
        else
            QTest::keySequence(fixture.form->windowHandle(), key);
        QTRY_VERIFY(menu->isVisible());

        QStringList captions;
        for (QAction* item : menu->actions()) {
            if (!item->isSeparator())
                captions << item->text();
        }
        QCOMPARE(captions, (QStringList{u"每人一次"_s, u"重新开始一轮"_s, u"今天缺席…"_s, u"班级"_s, u"置顶"_s,
                                        u"记录点名"_s, u"打开点名记录"_s}));
        QVERIFY(!menu->accessibleName().isEmpty());
        menu->close();
        // Opening the menu is no choice: nothing is written.
        QCOMPARE(fixture.configText(), QByteArray("[Convention]\nSpeak=0\n"));
    }

    // 重新开始一轮 does nothing until 每人一次 is on, and the classes wait for the roll
    // to stop: the teacher must see that, not find it out by clicking.
    void itemsThatCannotBeChosenLookIt()
    {
        FormFixture fixture;
        openMenu(fixture);
        QMenu* menu = menuOf(fixture);
        QAction* newRound = action(fixture, u"重新开始一轮"_s);
        QVERIFY(!newRound->isEnabled());
        const int enabled = darkestIn(menu, action(fixture, u"每人一次"_s));
        const int disabled = darkestIn(menu, newRound);
        QVERIFY2(enabled < 64 && disabled > 128, qPrintable(u"darkest %1 and %2"_s.arg(enabled).arg(disabled)));
    }

    void eachOnceGivesEveryoneATurnBeforeAnyoneTwice()
    {
        const QByteArray list = sampleList();
        QVERIFY(!list.isEmpty());
        FormFixture fixture({.list = list});
        choose(fixture, u"每人一次"_s);
        QVERIFY(action(fixture, u"每人一次"_s)->isChecked());

        const QStringList everyone = QString::fromUtf8(list).split(u'\n', Qt::SkipEmptyParts);
        QStringList picked;
        for (int stop = 0; stop < everyone.size(); ++stop)
            picked << stopAfter(fixture, QRandomGenerator::global()->bounded(0, 400));
        QCOMPARE(QSet<QString>(picked.begin(), picked.end()).size(), everyone.size());
        QCOMPARE(fixture.spoken.size(), 0); // the voice is off
        QVERIFY(!fixture.child<QLabel>(u"Notice"_s)->isVisible());

        // Everyone has had a turn: the next start begins a new round, and says so
        // without a box to press.
        picked.clear();
        picked << stopAfter(fixture, 0);
        QVERIFY(fixture.child<QLabel>(u"Notice"_s)->isVisible());
        QVERIFY(fixture.boxes().isEmpty());
        QVERIFY(everyone.contains(picked.first()));
    }

    void newRoundAtOnce()
    {
        FormFixture fixture({.list = "A\nB\n", .settings = "[Convention]\nSpeak=0\nEachOnce=1\n"});
        QVERIFY(action(fixture, u"每人一次"_s)->isChecked());
        const QString first = stopAfter(fixture, 100);
        choose(fixture, u"重新开始一轮"_s);
        QVERIFY(fixture.child<QLabel>(u"Notice"_s)->isVisible());
        // With the round begun again both names can come up: roll until the first
        // chosen comes up again.
        fixture.click(u"sButton1"_s);
        QTRY_COMPARE(fixture.nameDisplay()->text(), first);
        fixture.click(u"sButton1"_s);
    }

    void absentNamesLeaveTheRoll()
    {
        FormFixture fixture({.list = "A\nB\nC\n"});
        const int nameLeft = fixture.nameDisplay()->x();
        choose(fixture, u"今天缺席…"_s);
        auto* dialog = fixture.form->findChild<AbsenteeDialog*>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        auto* names = dialog->findChild<QListView*>(u"AbsenteeList"_s);
        for (const int row : {0, 2}) {
            const QModelIndex index = names->model()->index(row, 0);
            names->model()->setData(index, Qt::Checked, Qt::CheckStateRole);
        }
        dialog->accept();

        QStringList shown;
        fixture.click(u"sButton1"_s);
        for (int tick = 0; tick < 5; ++tick) {
            QSignalSpy ticked(fixture.form->findChild<QTimer*>(u"RollTimer"_s), &QTimer::timeout);
            QVERIFY(ticked.wait());
            shown << fixture.nameDisplay()->text();
        }
        fixture.click(u"sButton1"_s);
        QCOMPARE(QSet<QString>(shown.begin(), shown.end()), QSet<QString>{u"B"_s});

        // Everyone absent: the roll says so instead of rolling.
        choose(fixture, u"今天缺席…"_s);
        dialog = fixture.form->findChild<AbsenteeDialog*>();
        QTRY_VERIFY(dialog && dialog->isVisible());
        names = dialog->findChild<QListView*>(u"AbsenteeList"_s);
        names->model()->setData(names->model()->index(1, 0), Qt::Checked, Qt::CheckStateRole);
        dialog->accept();
        fixture.click(u"sButton1"_s);
        QCOMPARE(fixture.startButton()->text(), u"开始"_s);
        QCOMPARE(fixture.nameDisplay()->text(), u"今天全都缺席"_s);
        // Centred, whole, within the window.
        const QWidget* client = fixture.child(u"ClientArea"_s);
        const QRect said = fixture.nameDisplay()->geometry();
        QVERIFY2(std::abs(said.center().x() - client->width() / 2) <= 1 && said.left() > 0 &&
                     said.right() < client->width() &&
                     fixture.nameDisplay()->fontMetrics().horizontalAdvance(u"今天全都缺席"_s) <= said.width(),
                 qPrintable(u"%1..%2 in %3"_s.arg(said.left()).arg(said.right()).arg(client->width())));
        // Absence is for today only: nothing of it is written.
        QCOMPARE(fixture.configText(), QByteArray("[Convention]\nSpeak=0\n"));

        // Names come back where the layout puts them.
        action(fixture, u"今天缺席…"_s)->trigger();
        QTRY_VERIFY((dialog = fixture.form->findChildren<AbsenteeDialog*>().value(0)) && dialog->isVisible());
        names = dialog->findChild<QListView*>(u"AbsenteeList"_s);
        names->model()->setData(names->model()->index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
        dialog->accept();
        QCOMPARE(stopAfter(fixture, 150), u"B"_s);
        QCOMPARE(fixture.nameDisplay()->x(), nameLeft);
        QCOMPARE(fixture.configText(), QByteArray("[Convention]\nSpeak=0\n"));
    }

    // Kept with the settings, never beside the list, across a restart and an edit.
    void roundIsKeptAcrossRestartsAndEdits()
    {
        FormFixture fixture({.list = "A\nB\nC\n", .settingsDirectory = u"settings/"_s});
        const QString settings = fixture.dir.filePath(u"settings/"_s);
        choose(fixture, u"每人一次"_s);
        QStringList picked{stopAfter(fixture, 100), stopAfter(fixture, 250)};
        QCOMPARE(QSet<QString>(picked.begin(), picked.end()).size(), 2);

        restart(fixture, settings);
        QVERIFY(action(fixture, u"每人一次"_s)->isChecked());
        // The list is edited before the next lesson: the new name has not been called.
        QVERIFY(writeFile(fixture.listPath(), "D\nA\nB\nC\n"));
        restart(fixture, settings);
        picked << stopAfter(fixture, 100) << stopAfter(fixture, 300);
        QCOMPARE(QSet<QString>(picked.begin(), picked.end()), (QSet<QString>{u"A"_s, u"B"_s, u"C"_s, u"D"_s}));
        QVERIFY(fixture.boxes().isEmpty());
        QCOMPARE(filesIn(fixture.dir.path()).filter(u"settings"_s).size(), 4); // the folder, Config.ini, rounds/, its file
        QCOMPARE(filesIn(fixture.dir.path()).filter(QRegularExpression(u"^[^/]*$"_s)),
                 (QStringList{u"settings"_s, u"名单.txt"_s}));
    }

    // A round file that is not one is said once; a new round begins and replaces it.
    void damagedRoundBeginsAgain()
    {
        FormFixture fixture({.list = "A\nB\n"});
        const RoundFile round(fixture.dir.path() + u'/', NameListPath::inDirectory(QFile::encodeName(fixture.dir.path())));
        QVERIFY(QDir().mkpath(QFileInfo(round.path()).path()));
        QVERIFY(writeFile(round.path(), "not a round\n"));
        QVERIFY(writeFile(fixture.configPath(), "[Convention]\nSpeak=0\nEachOnce=1\n"));
        restart(fixture, fixture.dir.path() + u'/');
        QCOMPARE(fixture.boxes().size(), 1);
        QVERIFY2(fixture.boxes().first().text.contains(round.path()), qPrintable(fixture.boxes().first().text));

        const QString first = stopAfter(fixture, 100);
        QCOMPARE(round.load(), (std::vector<EntryKey>{{first, 1}}));
        QCOMPARE(fixture.boxes().size(), 1);
    }

    void recordReadsBackAsWritten()
    {
        const QString tricky = u"Smith, \"Jo\" Ann"_s;
        FormFixture fixture({.list = tricky.toUtf8() + "\n", .settings = "[Convention]\nSpeak=0\nRecord=1\n"});
        QVERIFY(action(fixture, u"记录点名"_s)->isChecked());
        QCOMPARE(stopAfter(fixture, 100), tricky);
        QCOMPARE(stopAfter(fixture, 100), tricky);

        const QByteArray bytes = readFile(fixture.dir.filePath(u"点名记录.csv"_s)).value_or(QByteArray());
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QList<QStringList> rows = parseCsv(QString::fromUtf8(bytes.mid(3)));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0], (QStringList{u"时间"_s, u"班级"_s, u"姓名"_s}));
        const QRegularExpression time(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"_s);
        for (const QStringList& row : rows.mid(1)) {
            QCOMPARE(row.size(), 3);
            QVERIFY2(time.match(row[0]).hasMatch(), qPrintable(row[0]));
            QCOMPARE(row.mid(1), (QStringList{u"名单"_s, tricky}));
        }
        QVERIFY(fixture.boxes().isEmpty());
    }

    // The roll goes on; the teacher hears of it once, not at every stop.
    void recordThatCannotBeWrittenIsReportedOnce()
    {
        FormFixture fixture({.list = "A\n", .settings = "[Convention]\nSpeak=0\nRecord=1\n",
                             .prepare = [](const QDir& dir) { QVERIFY(dir.mkdir(u"点名记录.csv"_s)); }});
        for (int stop = 0; stop < 3; ++stop)
            QCOMPARE(stopAfter(fixture, 80), u"A"_s);
        QCOMPARE(fixture.boxes().size(), 1);
        QCOMPARE(fixture.boxes().first().kind, MessageBoxes::Kind::Error);
    }

    // A record another program saved again is moved aside: the row was written, so
    // the teacher is told where the old one went, as information, not as a failure.
    void aRecordMovedAsideIsSaidAsInformation()
    {
        FormFixture fixture({.list = "A\n", .settings = "[Convention]\nSpeak=0\nRecord=1\n",
                             .prepare = [](const QDir& dir) { QVERIFY(writeFile(dir.filePath(u"点名记录.csv"_s), "x")); }});
        QCOMPARE(stopAfter(fixture, 80), u"A"_s);
        QCOMPARE(fixture.boxes().size(), 1);
        QCOMPARE(fixture.boxes().first().kind, MessageBoxes::Kind::Message);
        QVERIFY2(fixture.boxes().first().text.contains(u"已改名为"_s), qPrintable(fixture.boxes().first().text));
    }

    // A teacher who never opens the menu gets the program as it always was.
    void defaultRunWritesNoNewFile()
    {
        FormFixture fixture({.list = "A\nB\n"});
        const QStringList before = filesIn(fixture.dir.path());
        for (int stop = 0; stop < 3; ++stop)
            stopAfter(fixture, 100);
        restart(fixture, fixture.dir.path() + u'/');
        stopAfter(fixture, 100);
        QCOMPARE(filesIn(fixture.dir.path()), before);
        QCOMPARE(fixture.configText(), QByteArray("[Convention]\nSpeak=0\n"));
        QVERIFY(fixture.boxes().isEmpty());
    }

    void classIsSwitchedAndRemembered()
    {
        const auto classes = [](const QDir& dir) {
            QVERIFY(writeFile(dir.filePath(u"名单-三年二班.txt"_s), "二班甲\n"));
            QVERIFY(writeFile(dir.filePath(u"名单_一班.txt"_s), "一班甲\n"));
            QVERIFY(writeFile(dir.filePath(u"别的.txt"_s), "no\n"));
        };
        QString configPath;
        {
            FormFixture fixture({.list = "A\n", .prepare = classes});
            QCOMPARE(openClassMenu(fixture), (QStringList{u"名单*"_s, u"一班"_s, u"三年二班"_s}));
            chooseClass(fixture, u"三年二班"_s);
            QCOMPARE(stopAfter(fixture, 200), u"二班甲"_s);
            QVERIFY(fixture.boxes().isEmpty());
            QVERIFY(fixture.configText().contains("ClassList=名单-三年二班.txt"));

            // The list of the class in use is the one the watcher follows.
            QVERIFY(writeFile(fixture.dir.filePath(u"名单-三年二班.txt"_s), "二班乙\n"));
            QTRY_COMPARE(stopAfter(fixture, 200), u"二班乙"_s);

            // "编辑名单" and the record follow the class in use.
            {
                const OpenedUrls opened;
                choose(fixture, u"打开点名记录"_s);
                fixture.click(u"编辑名单"_s);
                // Each opener runs on its own, so they may finish in either order.
                QTRY_COMPARE(opened.urls().size(), 2);
                const QSet<QString> files{opened.urls().at(0).toLocalFile(), opened.urls().at(1).toLocalFile()};
                QCOMPARE(files, (QSet<QString>{fixture.dir.filePath(u"点名记录.csv"_s),
                                               fixture.dir.filePath(u"名单-三年二班.txt"_s)}));
            }

            // The next start opens the class chosen last.
            restart(fixture, fixture.dir.path() + u'/');
            QCOMPARE(stopAfter(fixture, 200), u"二班乙"_s);
            QCOMPARE(openClassMenu(fixture), (QStringList{u"名单"_s, u"一班"_s, u"三年二班*"_s}));
            chooseClass(fixture, u"名单"_s);
            QCOMPARE(stopAfter(fixture, 200), u"A"_s);
            QVERIFY(fixture.boxes().isEmpty());
        }
    }

    // The next start opens 名单.txt when the class chosen last has gone, a link that
    // names nothing included, and no empty name is ever recorded.
    void aRememberedClassWhoseFileHasGone_data()
    {
        QTest::addColumn<Prepare>("prepare");
        QTest::newRow("file deleted") << Prepare([](const QDir&) {});
        QTest::newRow("a link whose target was deleted") << Prepare([](const QDir& dir) {
            QVERIFY(QFile::link(dir.filePath(u"gone.txt"_s), dir.filePath(u"名单-三年二班.txt"_s)));
        });
    }
    void aRememberedClassWhoseFileHasGone()
    {
        QFETCH(Prepare, prepare);
        FormFixture fixture({.list = "A\n",
                             .settings = "[Convention]\nSpeak=0\nRecord=1\nClassList=名单-三年二班.txt\n",
                             .prepare = prepare});
        QCOMPARE(stopAfter(fixture, 100), u"A"_s);
        QVERIFY(fixture.boxes().isEmpty());
        const QList<QStringList> rows = parseCsv(
            QString::fromUtf8(readFile(fixture.dir.filePath(u"点名记录.csv"_s)).value_or(QByteArray())));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1].value(1), u"名单"_s);
        QCOMPARE(rows[1].value(2), u"A"_s);
    }

    // A class menu opened before the roll began, chosen from after: the roll goes on
    // in its class, the teacher is told why nothing changed, and the class comes in at
    // the stop, which keeps the chosen name on display and takes the line away.
    void aClassChosenDuringARollComesInAtItsStop()
    {
        FormFixture fixture({.list = "A\nB\n", .prepare = [](const QDir& dir) {
            QVERIFY(writeFile(dir.filePath(u"名单-三年二班.txt"_s), "二班甲\n"));
        }});
        QCOMPARE(openClassMenu(fixture), (QStringList{u"名单*"_s, u"三年二班"_s}));
        fixture.startButton()->click(); // from the presenter remote, while the menu is open
        chooseClass(fixture, u"三年二班"_s);
        QCOMPARE(fixture.startButton()->text(), u"就你了"_s);
        auto* notice = fixture.child<QLabel>(u"Notice"_s);
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), u"正在点名：按“就你了”停下之后，再换班级"_s);
        QTRY_VERIFY(QStringList({u"A"_s, u"B"_s}).contains(fixture.nameDisplay()->text()));
        QCOMPARE(fixture.configText(), QByteArray("[Convention]\nSpeak=0\n"));
        fixture.click(u"sButton1"_s);
        QCOMPARE(fixture.startButton()->text(), u"开始"_s);
        QVERIFY(QStringList({u"A"_s, u"B"_s}).contains(fixture.nameDisplay()->text()));
        QVERIFY(!notice->isVisible());
        QCOMPARE(fixture.configText(), QByteArray("[Convention]\nSpeak=0\nClassList=名单-三年二班.txt\n"));
        QCOMPARE(stopAfter(fixture, 100), u"二班甲"_s);
        QVERIFY(fixture.boxes().isEmpty());
    }

    // The roll goes on without its round kept; the teacher hears of it once, with
    // the reason, not at every pick.
    void aRoundThatCannotBeKeptIsSaidOnce()
    {
        FormFixture fixture({.list = "A\nB\nC\n", .settings = "[Convention]\nSpeak=0\nEachOnce=1\n",
                             .prepare = [](const QDir& dir) { QVERIFY(writeFile(dir.filePath(u"rounds"_s), {})); }});
        QCOMPARE(fixture.boxes().size(), 1); // the round cannot be read either
        fixture.boxes().clear();
        QStringList picked;
        for (int stop = 0; stop < 3; ++stop)
            picked << stopAfter(fixture, 80);
        picked.sort();
        QCOMPARE(picked, (QStringList{u"A"_s, u"B"_s, u"C"_s}));
        QCOMPARE(fixture.boxes().size(), 1);
        QVERIFY2(fixture.boxes().first().text.startsWith(u"每人一次的记录无法保存"_s) &&
                     fixture.boxes().first().text.contains(u"Not a directory"_s),
                 qPrintable(fixture.boxes().first().text));
    }

    // Config.ini grown past its limit while rollcall runs: said once, and every pick
    // still reaches the round, the record and the voice.
    void settingsThatGrowTooLargeWhileRunning()
    {
        FormFixture fixture({.list = "A\nB\nC\n", .settings = "[Convention]\nSpeak=1\nEachOnce=1\nRecord=1\n"});
        QVERIFY(fixture.boxes().isEmpty());
        QFile settings(fixture.configPath());
        QVERIFY(settings.open(QIODevice::Append));
        QVERIFY(settings.resize(2 * IniFile::MaxBytes));
        settings.close();

        QStringList spoken{u"volume 100"_s, u"rate 0"_s};
        for (int stop = 0; stop < 3; ++stop)
            spoken << u"speak "_s + stopAfter(fixture, 80);
        QCOMPARE(fixture.spoken, spoken);
        QCOMPARE(fixture.boxes().size(), 1);
        QVERIFY2(fixture.boxes().first().text.startsWith(u"Cannot open file"_s), qPrintable(fixture.boxes().first().text));
        const QList<QStringList> rows = parseCsv(
            QString::fromUtf8(readFile(fixture.dir.filePath(u"点名记录.csv"_s)).value_or(QByteArray())));
        QCOMPARE(rows.size(), 4);
        RoundFile round(fixture.dir.path() + u'/', NameListPath::inCurrentDirectory());
        QCOMPARE(round.load().size(), size_t(3));
    }

    // A class file named in GBK bytes, unpacked from an archive made on Chinese
    // Windows, is offered under its decoded name, and found again at the next start.
    void aClassNamedInGbk()
    {
        const QByteArray fileName = QStringEncoder("GB18030")(u"名单-高二.txt"_s);
        FormFixture fixture({.list = "A\n", .prepare = [&](const QDir& dir) {
            // By its bytes: no text form of the path would keep them.
            const QByteArray names = "高二甲\n";
            const int fd = ::open((QFile::encodeName(dir.path()) + '/' + fileName).constData(),
                                  O_WRONLY | O_CREAT | O_TRUNC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, names.constData(), size_t(names.size())), ssize_t(names.size()));
            ::close(fd);
        }});
        QCOMPARE(openClassMenu(fixture), (QStringList{u"名单*"_s, u"高二"_s}));
        chooseClass(fixture, u"高二"_s);
        QCOMPARE(stopAfter(fixture, 100), u"高二甲"_s);

        restart(fixture, fixture.dir.path() + u'/');
        QCOMPARE(stopAfter(fixture, 100), u"高二甲"_s);
        QCOMPARE(openClassMenu(fixture), (QStringList{u"名单"_s, u"高二*"_s}));
        menuOf(fixture)->close();
        QVERIFY(fixture.boxes().isEmpty());
    }

    // Numbers in class names count as numbers, and a school's worth of classes
    // scrolls within the screen rather than spreading past its edges.
    void manyClassesInOrderWithinTheScreen()
    {
        FormFixture fixture({.list = "A\n", .prepare = [](const QDir& dir) {
            for (int number = 1; number <= 500; ++number)
                QVERIFY(writeFile(dir.filePath(u"名单-%1班.txt"_s.arg(number)), "甲\n"));
        }});
        const QStringList shown = openClassMenu(fixture);
        QCOMPARE(shown.size(), 501);
        QCOMPARE(shown.mid(0, 4), (QStringList{u"名单*"_s, u"1班"_s, u"2班"_s, u"3班"_s}));
        QCOMPARE(shown.mid(9, 3), (QStringList{u"9班"_s, u"10班"_s, u"11班"_s}));
        QMenu* classes = fixture.form->findChild<QMenu*>(u"ClassMenu"_s);
        const QRect screen = classes->screen()->availableGeometry();
        QVERIFY2(screen.contains(classes->geometry()),
                 qPrintable(u"menu %1x%2 on a screen of %3x%4"_s.arg(classes->width()).arg(classes->height())
                                .arg(screen.width()).arg(screen.height())));
        menuOf(fixture)->close();
    }

    // As "编辑名单" does: the opener's failure names the file to open by hand.
    void recordOpenerFailureIsReported()
    {
        FormFixture fixture({.list = "A\n"});
        const OpenedUrls opened("exit 3");
        choose(fixture, u"打开点名记录"_s);
        QTRY_COMPARE(fixture.boxes().size(), 1);
        QVERIFY2(fixture.boxes().first().text.contains(u"点名记录.csv"_s), qPrintable(fixture.boxes().first().text));
        // Created for the opener, with just the header row.
        QCOMPARE(readFile(fixture.dir.filePath(u"点名记录.csv"_s)), QByteArray("\xEF\xBB\xBF时间,班级,姓名\r\n"));
    }

    // A class list is read as the list is at start-up: what cannot be read is
    // reported, never waited for, and the class in use stays.
    void unreadableClassIsReportedAndTheOldOneStays_data()
    {
        QTest::addColumn<Prepare>("prepare");
        QTest::addColumn<QString>("reason");
        const QString file = u"名单-坏.txt"_s;
        QTest::newRow("FIFO") << Prepare([file](const QDir& dir) {
            QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(file)).constData(), 0666), 0);
        }) << u"It is a named pipe (FIFO), not a regular file"_s;
        QTest::newRow("directory") << Prepare([file](const QDir& dir) { QVERIFY(dir.mkdir(file)); })
                                   << u"Is a directory"_s;
        QTest::newRow("device") << Prepare([file](const QDir& dir) {
            QVERIFY(QFile::link(u"/dev/zero"_s, dir.filePath(file)));
        }) << u"It is a device, not a regular file"_s;
        QTest::newRow("too large") << Prepare([file](const QDir& dir) {
            QFile big(dir.filePath(file));
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(64 * 1024 * 1024 + 1));
        }) << u"Text exceeds memo capacity"_s;
    }
    void unreadableClassIsReportedAndTheOldOneStays()
    {
        QFETCH(Prepare, prepare);
        QFETCH(QString, reason);
        FormFixture fixture({.list = "A\n", .prepare = prepare});
        QCOMPARE(openClassMenu(fixture), (QStringList{u"名单*"_s, u"坏"_s}));
        chooseClass(fixture, u"坏"_s);
        QCOMPARE(fixture.boxes().size(), 1);
        QVERIFY2(fixture.boxes().first().text.contains(reason), qPrintable(fixture.boxes().first().text));
        QCOMPARE(stopAfter(fixture, 100), u"A"_s);
        QCOMPARE(openClassMenu(fixture), (QStringList{u"名单*"_s, u"坏"_s}));
        menuOf(fixture)->close();
        QCOMPARE(fixture.configText(), QByteArray("[Convention]\nSpeak=0\n"));
    }
};

QTEST_MAIN(ContextMenuTest)
#include "tst_contextmenu.moc"
