#include "tests/support/UnixAddress.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

enum class Outcome {
    Refused, // one line on stderr saying what is missing, exit status 1
    Runs,    // the window is up and the program waits for the user
    LeftToQt // a platform the program knows nothing of: whether it starts is for Qt to find out
};

QByteArray refusal(const char* why)
{
    return QByteArray("rollcall needs a graphical desktop, but ") + why + '\n';
}

const QByteArray NothingSet = refusal("neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set");

// Whether a server listens on the local socket at the path.
bool accepts(const QString& path)
{
    const sockaddr_un address = unixAddress(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// What a server that died leaves at the path: a socket no one listens on.
bool leaveStaleSocket(const QString& path)
{
    const sockaddr_un address = unixAddress(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

} // namespace

Q_DECLARE_METATYPE(Outcome)

// The built program started as from a shell, with nothing in its environment but
// what each case gives it, so none of the test's own display settings leak in. The
// displays that are there are real ones the suite starts: an X server (Xvfb) and a
// Wayland compositor (weston), both headless.
class GraphicalDesktopTest : public QObject {
    Q_OBJECT
    QTemporaryDir runtime; // XDG_RUNTIME_DIR, where Wayland sockets lie
    QProcess xServer;
    QProcess compositor;
    QString xDisplay;
    const QString waylandDisplay = u"wayland-there"_s;

private slots:
    void initTestCase()
    {
        QVERIFY(runtime.isValid());
        // Xvfb picks a free display itself and writes its number once it accepts clients.
        xServer.setStandardErrorFile(QProcess::nullDevice());
        xServer.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-noreset"_s});
        QVERIFY2(xServer.waitForStarted(), "Xvfb is not installed; scripts/install-deps.sh installs it");
        while (!xServer.canReadLine())
            QVERIFY2(xServer.waitForReadyRead(30000), "Xvfb wrote no display number within 30 s");
        xDisplay = u':' + QString::fromLatin1(xServer.readLine().trimmed());

        compositor.setProcessEnvironment([this] {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
            return environment;
        }());
        compositor.setStandardOutputFile(QProcess::nullDevice());
        compositor.setStandardErrorFile(QProcess::nullDevice());
        compositor.start(u"weston"_s, {u"--backend=headless-backend.so"_s, u"--use-pixman"_s, u"--no-config"_s,
                                       u"--socket="_s + waylandDisplay, u"--width=640"_s, u"--height=480"_s});
        QVERIFY2(compositor.waitForStarted(), "weston is not installed; scripts/install-deps.sh installs it");
        QTRY_VERIFY2_WITH_TIMEOUT(accepts(runtime.filePath(waylandDisplay)), "weston's socket, for 30 s", 30000);

        QVERIFY(leaveStaleSocket(runtime.filePath(u"wayland-stale"_s)));
    }

    void cleanupTestCase()
    {
        for (QProcess* server : {&xServer, &compositor}) {
            server->terminate();
            if (!server->waitForFinished(10000))
                server->kill();
            server->waitForFinished();
        }
    }

    void startsOnlyWithSomewhereToShowItsWindow_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QByteArray>("refused"); // what stderr says, when refused
        const QString runtimeDirectory = u"XDG_RUNTIME_DIR="_s + runtime.path();
        const QString displayThere = u"DISPLAY="_s + xDisplay;

        QTest::newRow("over ssh: no display at all") << QStringList() << Outcome::Refused << NothingSet;
        QTest::newRow("displays set but empty")
            << QStringList{u"DISPLAY="_s, u"WAYLAND_DISPLAY="_s, u"QT_QPA_PLATFORM="_s} << Outcome::Refused
            << NothingSet;
        QTest::newRow("platform chosen by hand") << QStringList{u"QT_QPA_PLATFORM=offscreen"_s} << Outcome::Runs
                                                 << QByteArray();
        QTest::newRow("platform Qt does not have")
            << QStringList{u"QT_QPA_PLATFORM=nonesuch"_s, u"DISPLAY=:4711"_s} << Outcome::LeftToQt << QByteArray();

        QTest::newRow("X display there") << QStringList{displayThere} << Outcome::Runs << QByteArray();
        QTest::newRow("X display not there")
            << QStringList{u"DISPLAY=:4711"_s} << Outcome::Refused
            << refusal("the X11 display :4711 (DISPLAY) cannot be opened");
        QTest::newRow("X11 chosen by hand, display not there")
            << QStringList{u"QT_QPA_PLATFORM=xcb"_s, u"DISPLAY=:4711"_s} << Outcome::Refused
            << refusal("the X11 display :4711 (DISPLAY) cannot be opened");

        QTest::newRow("Wayland display there")
            << QStringList{runtimeDirectory, u"WAYLAND_DISPLAY="_s + waylandDisplay} << Outcome::Runs << QByteArray();
        QTest::newRow("Wayland display there, named by its path")
            << QStringList{u"WAYLAND_DISPLAY="_s + runtime.filePath(waylandDisplay)} << Outcome::Runs << QByteArray();
        QTest::newRow("Wayland display not there")
            << QStringList{runtimeDirectory, u"WAYLAND_DISPLAY=wayland-4711"_s} << Outcome::Refused
            << refusal("the Wayland display wayland-4711 (WAYLAND_DISPLAY) cannot be opened, and DISPLAY (X11) is "
                       "not set");
        QTest::newRow("Wayland display whose compositor died")
            << QStringList{runtimeDirectory, u"WAYLAND_DISPLAY=wayland-stale"_s} << Outcome::Refused
            << refusal("the Wayland display wayland-stale (WAYLAND_DISPLAY) cannot be opened, and DISPLAY (X11) is "
                       "not set");
        QTest::newRow("Wayland chosen by hand, display not there")
            << QStringList{u"QT_QPA_PLATFORM=wayland"_s, runtimeDirectory, u"WAYLAND_DISPLAY=wayland-4711"_s}
            << Outcome::Refused << refusal("the Wayland display wayland-4711 (WAYLAND_DISPLAY) cannot be opened");

        QTest::newRow("neither display there")
            << QStringList{runtimeDirectory, u"WAYLAND_DISPLAY=wayland-4711"_s, u"DISPLAY=:4711"_s}
            << Outcome::Refused
            << refusal("the Wayland display wayland-4711 (WAYLAND_DISPLAY) cannot be opened, and the X11 display "
                       ":4711 (DISPLAY) cannot be opened");
        // Qt tries Wayland first, then X11.
        QTest::newRow("Wayland display not there, X display there")
            << QStringList{runtimeDirectory, u"WAYLAND_DISPLAY=wayland-4711"_s, displayThere} << Outcome::Runs
            << QByteArray();
        QTest::newRow("Wayland session without Wayland, X display there")
            << QStringList{runtimeDirectory, u"XDG_SESSION_TYPE=wayland"_s, displayThere} << Outcome::Runs
            << QByteArray();
    }
    void startsOnlyWithSomewhereToShowItsWindow()
    {
        QFETCH(QStringList, environment);
        QFETCH(Outcome, outcome);
        QFETCH(QByteArray, refused);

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
            QCOMPARE(errors, refused);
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
