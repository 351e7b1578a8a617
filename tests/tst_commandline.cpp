/*
 * Starts the built program once for each row of arguments, in an empty working directory, and
 * checks that it ends by itself with the expected exit code and output. The data function supplies
 * the rows; the test prepares the environment, waits for the end and only then reads both streams.
 */
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The real program with each command line: nothing but no argument at all opens a
// window, so a desktop shortcut with a typo never opens a second one.
class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void answersWithoutAWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output"); // the start of standard output
        QTest::addColumn<QByteArray>("errors"); // standard error, whole

        const QByteArray usage = "usage: rollcall [--toggle | --help | --version]\n";
        QTest::newRow("help") << QStringList{u"--help"_s} << 0 << usage << QByteArray();
        QTest::newRow("version") << QStringList{u"--version"_s} << 0 << QByteArray("rollcall 1.0.0\n") << QByteArray();
        QTest::newRow("unknown option") << QStringList{u"--bogus"_s} << 2 << QByteArray() << usage;
        QTest::newRow("toggle with a value") << QStringList{u"--toggle=1"_s} << 2 << QByteArray() << usage;
        QTest::newRow("toggle and more") << QStringList{u"--toggle"_s, u"extra"_s} << 2 << QByteArray() << usage;
        QTest::newRow("a file name") << QStringList{u"名单.txt"_s} << 2 << QByteArray() << usage;
        // A valid option that finds no window exits with 1; a wrong command line exits with 2 and
        // prints the usage on standard error.
        QTest::newRow("toggle with no window")
            << QStringList{u"--toggle"_s} << 1 << QByteArray()
            << QByteArray("rollcall --toggle: no rollcall window of this user is running\n");
    }
    void answersWithoutAWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, errors);

        // Both directories are declared before the process, so they are removed after it is
        // destroyed, on an early return too.
        QTemporaryDir dir;
        QTemporaryDir runtime;
        QProcess rollcall;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform needs no display, so the test also runs where there is no
        // desktop.
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
        rollcall.setProcessEnvironment(environment);
        rollcall.setWorkingDirectory(dir.path());
        // ROLLCALL_EXECUTABLE must be a string literal set by the build, since QStringLiteral
        // takes nothing else.
        rollcall.start(QStringLiteral(ROLLCALL_EXECUTABLE), arguments);
        // A window would keep the program running.
        const bool ended = rollcall.waitForFinished(20000);
        // Killed before the check, because a failing QVERIFY returns at once.
        if (!ended)
            rollcall.kill();
        QVERIFY(ended);
        // The exit code means nothing after a crash, so this comes first.
        QCOMPARE(rollcall.exitStatus(), QProcess::NormalExit);
        QCOMPARE(rollcall.exitCode(), exitCode);
        const QByteArray printed = rollcall.readAllStandardOutput();
        QVERIFY2(printed.startsWith(output), printed.constData());
        QVERIFY(output.isEmpty() || printed.endsWith('\n'));
        QCOMPARE(rollcall.readAllStandardError(), errors);
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
