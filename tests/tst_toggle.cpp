#include "app/LocalRequests.h"
#include "app/RemoteToggle.h"
#include "tests/support/FormFixture.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QScopeGuard>

#include <chrono>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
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

// The `rollcall --toggle` that is running, if one is.
QProcess* runningToggle = nullptr;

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
    runningToggle = &rollcall;
    const auto finished = qScopeGuard([] { runningToggle = nullptr; });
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

// A box as a person answers it: its own event loop runs until the press that
// opened it has had its answer (or given up waiting), and then a little longer,
// as a teacher reads it.
void answerBoxesLikeAPerson(QList<MessageBoxes::Shown>& shown)
{
    MessageBoxes::interceptForTests([&shown](const MessageBoxes::Shown& box) {
        shown << box;
        QTRY_VERIFY_WITH_TIMEOUT(!runningToggle || runningToggle->state() == QProcess::NotRunning, 30000);
        QTest::qWait(300);
    });
}

// Another user's process that reaches the socket, as root leaves it open to all:
// only the check of who is at the other end can refuse it. The child's status
// says that it got through to the socket and sent its request.
pid_t requestAsNobody(const QString& socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    const QByteArray request = LocalRequests::requestLine("toggle");
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(3);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::copy(path.begin(), path.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        ::_exit(4);
    if (::write(fd, request.constData(), size_t(request.size())) != request.size())
        ::_exit(5);
    char answer[16];
    (void)!::read(fd, answer, sizeof answer);
    ::_exit(0);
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

    // The folders and the socket opened to everyone: the peer's user id is all that
    // keeps the other user out.
    void anotherUserIsRefusedEvenWhereItReachesTheSocket()
    {
        if (::geteuid() != 0)
            QSKIP("only root can act as another user");
        FormFixture fixture({.list = "张三\n"});
        RemoteToggle::listen(fixture.startButton());
        const QString socket = RemoteToggle::socketPath();
        QCOMPARE(::chmod(QFile::encodeName(runtimeDirectory->path()).constData(), 0711), 0);
        QCOMPARE(::chmod(QFile::encodeName(socket).constData(), 0777), 0);

        const pid_t other = requestAsNobody(socket);
        int status = -1;
        bool ended = false;
        QTRY_VERIFY(ended || (ended = ::waitpid(other, &status, WNOHANG) == other));
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QTest::qWait(200);
        QCOMPARE(fixture.startButton()->text(), u"开始"_s);
    }

    // A stop that opens a box, pressed from outside: the box waits while the teacher
    // reads it, and the press's connection must not be used after it has gone.
    void aBoxOpenedByAPressOutlivesItsConnection()
    {
        FormFixture fixture({.list = "张三\n李四\n",
                             .settings = "[Convention]\nSpeak=0\nEachOnce=1\n",
                             .prepare = [](const QDir& dir) { writeFile(dir.filePath(u"rounds"_s), {}); }});
        RemoteToggle::listen(fixture.startButton());
        QCOMPARE(toggle().exitCode, 0);
        QTRY_VERIFY(fixture.nameDisplay()->text() != u"别紧张"_s);
        fixture.boxes().clear();

        QList<MessageBoxes::Shown> shown;
        answerBoxesLikeAPerson(shown);
        QCOMPARE(toggle().exitCode, 0);
        QTRY_COMPARE(shown.size(), 1);
        QVERIFY(shown[0].text.startsWith(u"每人一次的记录无法保存"_s));
        QCOMPARE(fixture.startButton()->text(), u"开始"_s);
    }

    // A press the shortcut has given up on and reported as failed must never be
    // carried out later, when the window is free again.
    void aPressReportedAsFailedIsNeverCarriedOut()
    {
        FormFixture fixture({.list = "张三\n"});
        RemoteToggle::listen(fixture.startButton());
        QProcess rollcall;
        rollcall.start(QStringLiteral(ROLLCALL_EXECUTABLE), {u"--toggle"_s});
        QVERIFY(rollcall.waitForStarted());
        // The window is busy for longer than the shortcut waits.
        QVERIFY(rollcall.waitForFinished(30000));
        QCOMPARE(rollcall.exitCode(), 1);
        QTest::qWait(300);
        QCOMPARE(fixture.startButton()->text(), u"开始"_s);
    }

    // Two windows in two folders: when the one with the shortcut closes, the other
    // takes the shortcut over, without a restart.
    void theShortcutMovesToAWindowLeftOpen()
    {
        auto first = std::make_unique<FormFixture>(FormFixture::Start{.list = "张三\n"});
        RemoteToggle::listen(first->startButton());
        FormFixture second({.list = "李四\n"});
        RemoteToggle::listen(second.startButton());
        QCOMPARE(toggle().exitCode, 0);
        QCOMPARE(first->startButton()->text(), u"就你了"_s);

        first.reset();
        QTRY_COMPARE_WITH_TIMEOUT(toggle().exitCode, 0, 10000);
        QCOMPARE(second.startButton()->text(), u"就你了"_s);
    }

private:
    std::optional<QTemporaryDir> runtimeDirectory;
};

QTEST_MAIN(ToggleTest)
#include "tst_toggle.moc"
