#include "app/RemoteToggle.h"
#include "tests/support/FormFixture.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

struct Outcome {
    int exitCode = -1;
    QByteArray errors;
};

// `rollcall --toggle` as a desktop shortcut runs it, while this process's window
// goes on handling its events. As root, `asNobody` runs it as another user.
Outcome toggle(bool asNobody = false)
{
    QProcess rollcall;
    QString program = QStringLiteral(ROLLCALL_EXECUTABLE);
    // The build may lie below a folder only its owner may enter (root's home, a
    // private temporary folder): the other user runs a copy from where anyone may.
    QTemporaryDir shared;
    if (asNobody) {
        const QString copy = shared.filePath(u"rollcall"_s);
        if (!QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::ExeOther) ||
            !QFile::copy(program, copy))
            return {};
        program = copy;
        rollcall.setChildProcessModifier([] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
        });
    }
    rollcall.start(program, {u"--toggle"_s});
    if (!rollcall.waitForStarted())
        return {};
    QDeadlineTimer deadline(30000);
    while (rollcall.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(10);
    if (rollcall.state() != QProcess::NotRunning)
        return {};
    return {rollcall.exitCode(), rollcall.readAllStandardError()};
}

// What a window that crashed leaves behind: the socket's file, with nobody listening.
bool leaveDeadSocket(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::copy(name.begin(), name.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

} // namespace

// The running window driven from outside, as a desktop shortcut or a presenter
// remote's spare key does.
class ToggleTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // A runtime directory of the test's own, where no desktop rollcall listens.
        runtimeDirectory.emplace();
        QVERIFY(runtimeDirectory->isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDirectory->path()));
    }
    void cleanup() { runtimeDirectory.reset(); }

    void withNoWindowItSaysSoAndFails()
    {
        const Outcome outcome = toggle();
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.errors, QByteArray("rollcall --toggle: no rollcall window of this user is running\n"));
    }

    void pressesStartAndStopOfTheRunningWindow_data()
    {
        QTest::addColumn<bool>("deadSocketLeft");
        QTest::newRow("first window") << false;
        QTest::newRow("after a window that crashed") << true;
    }
    void pressesStartAndStopOfTheRunningWindow()
    {
        QFETCH(bool, deadSocketLeft);
        if (deadSocketLeft)
            QVERIFY(leaveDeadSocket(RemoteToggle::socketPath()));
        FormFixture fixture({.list = "张三\n李四\n"});
        RemoteToggle::listen(fixture.startButton());

        QCOMPARE(toggle().exitCode, 0);
        QCOMPARE(fixture.startButton()->text(), u"就你了"_s);
        QTRY_VERIFY(fixture.nameDisplay()->text() != u"别紧张"_s);
        QCOMPARE(toggle().exitCode, 0);
        QCOMPARE(fixture.startButton()->text(), u"开始"_s);
        QVERIFY(fixture.boxes().isEmpty());
    }

    // A second plain start opens a second window; the shortcut stays with the first.
    void aSecondWindowLeavesTheShortcutToTheFirst()
    {
        FormFixture first({.list = "张三\n"});
        RemoteToggle::listen(first.startButton());
        FormFixture second({.list = "李四\n"});
        RemoteToggle::listen(second.startButton());

        QCOMPARE(toggle().exitCode, 0);
        QCOMPARE(first.startButton()->text(), u"就你了"_s);
        QCOMPARE(second.startButton()->text(), u"开始"_s);
    }

    void anotherUserCannotPressIt()
    {
        if (::geteuid() != 0)
            QSKIP("only root can run the shortcut as another user");
        FormFixture fixture({.list = "张三\n"});
        RemoteToggle::listen(fixture.startButton());

        QCOMPARE(toggle(true).exitCode, 1);
        QCOMPARE(fixture.startButton()->text(), u"开始"_s);
    }

private:
    std::optional<QTemporaryDir> runtimeDirectory;
};

QTEST_MAIN(ToggleTest)
#include "tst_toggle.moc"
