#include "app/LocalRequests.h"
#include "app/RemoteToggle.h"
#include "platform/SystemReason.h"
#include "tests/support/FormFixture.h"
#include "tests/support/Requirement.h"
#include "tests/support/UnixAddress.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QScopeGuard>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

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
    const sockaddr_un address = unixAddress(path);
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
    const QByteArray request = LocalRequests::requestLine("toggle", LocalRequests::now());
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

// A client of another program's, connected to the socket and saying nothing.
FileDescriptor connectSilently(const QString& socketPath)
{
    const sockaddr_un address = unixAddress(socketPath);
    FileDescriptor client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return FileDescriptor();
    return client;
}

bool closedByThePeer(const FileDescriptor& client)
{
    char byte = 0;
    return ::recv(client.get(), &byte, 1, MSG_DONTWAIT) == 0;
}

qint64 monotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

struct PausedPress {
    int exitCode = -1;
    qint64 tookMs = -1;
};

// `rollcall --toggle`, run while this process (the window) is stopped with SIGSTOP:
// for `pauseMs` from before the shortcut starts, or with -1 until it has ended. A
// child stops and resumes the window, and starts the shortcut; it says when the
// shortcut ended and how, counted from before it started.
PausedPress pressWhileThisWindowIsStopped(qint64 pauseMs)
{
    QByteArray program = QByteArrayLiteral(ROLLCALL_EXECUTABLE);
    QByteArray option = QByteArrayLiteral("--toggle");
    char* const arguments[] = {program.data(), option.data(), nullptr};
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return {};
    const FileDescriptor quiet(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    const pid_t stopper = ::fork();
    if (stopper == 0) {
        // Only calls safe in a child of a process with threads, until the exec.
        const pid_t window = ::getppid();
        const qint64 start = monotonicMs();
        ::kill(window, SIGSTOP);
        const pid_t shortcut = ::fork();
        if (shortcut == 0) {
            ::dup2(quiet.get(), STDERR_FILENO);
            ::execv(arguments[0], arguments);
            ::_exit(127);
        }
        int status = -1;
        qint64 took = -1;
        constexpr timespec step{0, 2'000'000};
        while (pauseMs < 0 ? took < 0 && monotonicMs() - start < 60'000 : monotonicMs() - start < pauseMs) {
            if (took < 0 && ::waitpid(shortcut, &status, WNOHANG) == shortcut)
                took = monotonicMs() - start;
            ::nanosleep(&step, nullptr);
        }
        ::kill(window, SIGCONT);
        if (took < 0 && ::waitpid(shortcut, &status, 0) == shortcut)
            took = monotonicMs() - start;
        // As a shell tells it: a shortcut killed by a signal exits 128 and its number.
        const qint64 outcome[2] = {WIFEXITED(status)     ? WEXITSTATUS(status)
                                   : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                                         : -1,
                                   took};
        (void)!::write(report[1], outcome, sizeof outcome);
        ::_exit(0);
    }
    ::close(report[1]);
    const FileDescriptor reading(report[0]);
    if (stopper < 0)
        return {};
    // Resumed, the window answers in its event loop while the shortcut still waits.
    int status = -1;
    if (!QTest::qWaitFor([&] { return ::waitpid(stopper, &status, WNOHANG) == stopper; }, 90'000))
        return {};
    qint64 outcome[2] = {-1, -1};
    if (::read(reading.get(), outcome, sizeof outcome) != sizeof outcome)
        return {};
    return {int(outcome[0]), outcome[1]};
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
        REQUIRE_ROOT("only root can run the shortcut as another user");
        FormFixture fixture({.list = "张三\n"});
        RemoteToggle::listen(fixture.startButton());

        QCOMPARE(toggle(true).exitCode, 1);
        QCOMPARE(fixture.startButton()->text(), u"开始"_s);
    }

    // The folders and the socket opened to everyone: the peer's user id is all that
    // keeps the other user out.
    void anotherUserIsRefusedEvenWhereItReachesTheSocket()
    {
        REQUIRE_ROOT("only root can act as another user");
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
        QElapsedTimer waited;
        waited.start();
        rollcall.start(QStringLiteral(ROLLCALL_EXECUTABLE), {u"--toggle"_s});
        QVERIFY(rollcall.waitForStarted());
        // The window is busy for longer than the shortcut waits.
        QVERIFY(rollcall.waitForFinished(30000));
        QCOMPARE(rollcall.exitCode(), 1);
        QVERIFY2(waited.elapsed() >= LocalRequests::AnswerWait.count(),
                 qPrintable(u"gave up after %1 ms"_s.arg(waited.elapsed())));
        QTest::qWait(300);
        QCOMPARE(fixture.startButton()->text(), u"开始"_s);
    }

    // The shortcut waits its 5 s in all, and a window that gets to the press within
    // them carries it out; one that gets to it later never does.
    void aWindowStoppedForAWhile_data()
    {
        QTest::addColumn<qint64>("pauseMs");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("caption");
        QTest::newRow("for 4.5 s") << qint64(4500) << 0 << u"就你了"_s;
        QTest::newRow("until the shortcut has given up") << qint64(-1) << 1 << u"开始"_s;
    }
    void aWindowStoppedForAWhile()
    {
        QFETCH(qint64, pauseMs);
        QFETCH(int, exitCode);
        QFETCH(QString, caption);
        FormFixture fixture({.list = "张三\n"});
        RemoteToggle::listen(fixture.startButton());

        const PausedPress press = pressWhileThisWindowIsStopped(pauseMs);
        QCOMPARE(press.exitCode, exitCode);
        if (exitCode != 0)
            QVERIFY2(press.tookMs >= LocalRequests::AnswerWait.count(), qPrintable(u"gave up after %1 ms"_s.arg(press.tookMs)));
        QTest::qWait(300);
        QCOMPARE(fixture.startButton()->text(), caption);
    }

    // Connections held open and idle would pile up until the window has no
    // descriptor left for its own files.
    void aConnectionThatSaysNothingIsClosed()
    {
        FormFixture fixture({.list = "张三\n"});
        RemoteToggle::listen(fixture.startButton());
        const FileDescriptor silent = connectSilently(RemoteToggle::socketPath());
        QVERIFY(silent.isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(closedByThePeer(silent), 10000);
        QCOMPARE(toggle().exitCode, 0);
    }

    // Without its socket the shortcut cannot reach the window: said, and why.
    void whereTheWindowCannotListenItSaysWhy_data()
    {
        QTest::addColumn<QString>("runtimeBelow");
        QTest::addColumn<QString>("folderInTheWay"); // added to the socket's path
        QTest::addColumn<int>("error");
        QTest::newRow("a folder where the socket goes") << QString() << u""_s << EADDRINUSE;
        QTest::newRow("a folder where its lock goes") << QString() << u".lock"_s << EISDIR;
        QTest::newRow("a runtime directory too deep for a socket's address") << QString(100, u'd') << QString()
                                                                             << ENAMETOOLONG;
    }
    void whereTheWindowCannotListenItSaysWhy()
    {
        QFETCH(QString, runtimeBelow);
        QFETCH(QString, folderInTheWay);
        QFETCH(int, error);
        if (!runtimeBelow.isEmpty()) {
            const QByteArray deeper = QFile::encodeName(runtimeDirectory->filePath(runtimeBelow));
            QCOMPARE(::mkdir(deeper.constData(), 0700), 0);
            qputenv("XDG_RUNTIME_DIR", deeper);
        }
        if (!folderInTheWay.isNull())
            QVERIFY(QDir().mkdir(RemoteToggle::socketPath() + folderInTheWay));
        FormFixture fixture({.list = "张三\n"});
        RemoteToggle::listen(fixture.startButton());

        QTRY_COMPARE(fixture.boxes().size(), 1);
        const MessageBoxes::Shown box = fixture.boxes().first();
        QCOMPARE(box.kind, MessageBoxes::Kind::Message);
        QVERIFY2(box.text.startsWith(u"快捷键 rollcall --toggle"_s) && box.text.contains(RemoteToggle::socketPath()) &&
                     box.text.contains(systemReason(error)),
                 qPrintable(box.text));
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
