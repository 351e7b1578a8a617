#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

enum class Outcome {
    Refused, // one line on stderr saying what is missing, exit status 1
    Runs,    // the window is up and the program waits for the user
    LeftToQt // a display is named: whether it can be reached is for Qt to find out
};

const QByteArray Refusal =
    "rollcall needs a graphical desktop, but neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set\n";

} // namespace

Q_DECLARE_METATYPE(Outcome)

// The built program started as from a shell, with nothing in its environment but
// what each case gives it, so none of the test's own display settings leak in.
class GraphicalDesktopTest : public QObject {
    Q_OBJECT
private slots:
    void startsOnlyWithSomewhereToShowItsWindow_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("over ssh: no display at all") << QStringList() << Outcome::Refused;
        QTest::newRow("displays set but empty")
            << QStringList{u"DISPLAY="_s, u"WAYLAND_DISPLAY="_s, u"QT_QPA_PLATFORM="_s} << Outcome::Refused;
        QTest::newRow("platform chosen by hand") << QStringList{u"QT_QPA_PLATFORM=offscreen"_s} << Outcome::Runs;
        QTest::newRow("X display") << QStringList{u"DISPLAY=:4711"_s} << Outcome::LeftToQt;
        QTest::newRow("Wayland display") << QStringList{u"WAYLAND_DISPLAY=wayland-4711"_s} << Outcome::LeftToQt;
    }
    void startsOnlyWithSomewhereToShowItsWindow()
    {
        QFETCH(QStringList, environment);
        QFETCH(Outcome, outcome);

        QTemporaryDir dir; // no list there: the program stops at its error box
        QProcess rollcall;
        rollcall.setWorkingDirectory(dir.path());
        rollcall.setEnvironment(environment + inherited());
        rollcall.setChildProcessModifier([] {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
        });
        rollcall.start(QStringLiteral(ROLLCALL_EXECUTABLE), {});
        QVERIFY(rollcall.waitForStarted());
        const bool ended = rollcall.waitForFinished(outcome == Outcome::Runs ? 2000 : 60000);
        if (!ended)
            rollcall.kill();
        rollcall.waitForFinished();
        const QByteArray errors = rollcall.readAllStandardError();

        switch (outcome) {
        case Outcome::Refused:
            QCOMPARE(errors, Refusal);
            QCOMPARE(rollcall.exitStatus(), QProcess::NormalExit);
            QCOMPARE(rollcall.exitCode(), 1);
            break;
        case Outcome::Runs:
            QVERIFY2(!ended, errors.constData());
            QVERIFY(!errors.contains("graphical desktop"));
            break;
        case Outcome::LeftToQt:
            QVERIFY2(errors.contains("qt.qpa"), errors.constData()); // Qt's own complaint, not ours
            QVERIFY(!errors.contains("graphical desktop"));
            break;
        }
        QCOMPARE(rollcall.readAllStandardOutput(), QByteArray());
    }

private:
    // What any shell would have, and the sanitizers' settings of a sanitizer build.
    static QStringList inherited()
    {
        QStringList kept{u"LANG=C.UTF-8"_s};
        for (const char* name : {"PATH", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (qEnvironmentVariableIsSet(name))
                kept << QString::fromLatin1(name) + u'=' + qEnvironmentVariable(name);
        }
        return kept;
    }
};

QTEST_GUILESS_MAIN(GraphicalDesktopTest)
#include "tst_graphicaldesktop.moc"
