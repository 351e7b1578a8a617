#include "platform/ChildProcess.h"
#include "platform/SystemReason.h"
#include "speech/SpeechServer.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Bounds for a hang only: each is met in milliseconds.
constexpr int Hang = 10000;

// SIGCHLD as a launcher may leave it to rollcall: ignored, so that the system reaps
// rollcall's children itself, the moment they end.
class ChildSignal {
public:
    explicit ChildSignal(bool ignored)
    {
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGCHLD, ignored ? &ignore : nullptr, &before);
    }
    ~ChildSignal() { ::sigaction(SIGCHLD, &before, nullptr); }
    ChildSignal(const ChildSignal&) = delete;
    ChildSignal& operator=(const ChildSignal&) = delete;

private:
    struct sigaction before{};
};

// Reaped, by this process or by the system: its pid is no longer this process's child.
bool reaped(pid_t pid)
{
    siginfo_t info{};
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD;
}

// Its state in the process table ('R', 'S', 'T', 'Z'...), if it is there.
std::optional<char> stateOf(pid_t pid)
{
    const std::optional<QByteArray> stat = readFile(u"/proc/%1/stat"_s.arg(pid));
    const qsizetype state = stat ? stat->lastIndexOf(") ") + 2 : -1;
    return state >= 2 && state < stat->size() ? std::optional(stat->at(state)) : std::nullopt;
}

// A process of another's (not this one's child) that has ended: gone, or a zombie.
bool ended(pid_t pid)
{
    const std::optional<char> state = stateOf(pid);
    return !state || *state == 'Z';
}

qint64 cpuTimeMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return qint64(t.tv_sec) * 1000 + t.tv_usec / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

QString folderOf(const QString& socket)
{
    return QFileInfo(socket).path();
}

QList<pid_t> pidsIn(const QString& path)
{
    QList<pid_t> pids;
    for (const QByteArray& word : readFile(path).value_or(QByteArray()).split(' ')) {
        if (const int pid = word.trimmed().toInt(); pid > 0)
            pids << pid;
    }
    return pids;
}

// The fake server on that socket, as it logged its start.
pid_t fakeServerPid(const QString& socket)
{
    const QByteArray log = readFile(qEnvironmentVariable("ROLLCALL_FAKE_SPEECHD_LOG")).value_or(QByteArray());
    for (const QByteArray& line : log.split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 3 && words[0] == "start" && QFile::decodeName(words[2]) == socket)
            return pid_t(words[1].toInt());
    }
    return 0;
}

// rollcall's own server in a process of its own, as the test tool reports it.
struct ServerProcess {
    explicit ServerProcess(const QString& result) : result(result) { QFile::remove(result); }

    QString result;
    QProcess process;

    QString line(const QString& kind) const
    {
        for (const QByteArray& line : readFile(result).value_or(QByteArray()).split('\n')) {
            if (line.startsWith(kind.toUtf8() + ' '))
                return QString::fromUtf8(line.sliced(kind.size() + 1));
        }
        return {};
    }
    QString socket() const { return line(u"started"_s); }
    // The fake server it started, once that listens.
    pid_t serverPid() const { return fakeServerPid(socket()); }
};

} // namespace

// rollcall's private speech-dispatcher, as real processes: its end is told once
// whoever reaps it, it is ended without being waited for, it starts with standard
// streams whatever rollcall's are, a start that fails says why, and the folders it
// leaves behind when rollcall is killed are cleared away.
class SpeechServerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        for (const QTemporaryDir* directory : {&runtimeDirectory, &files})
            QVERIFY(directory->isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDirectory.path()));
        qputenv("ROLLCALL_FAKE_SPEECHD_LOG", QFile::encodeName(files.filePath(u"fake.log"_s)));
        // A server with a voice module of its own in its process group, as speech-dispatcher has.
        QVERIFY(writeFile(serverWithModule(), "#!/bin/sh\nsleep 600 &\necho $$ $! > \"$ROLLCALL_TEST_GROUP\"\nwait\n"));
        QVERIFY(QFile::setPermissions(serverWithModule(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void endIsToldOnceWhoeverReapsIt_data()
    {
        QTest::addColumn<bool>("childSignalIgnored");
        QTest::newRow("reaped by rollcall") << false;
        QTest::newRow("reaped by the system, SIGCHLD ignored") << true;
    }
    void endIsToldOnceWhoeverReapsIt()
    {
        QFETCH(bool, childSignalIgnored);
        const ChildSignal disposition(childSignalIgnored);
        OwnSpeechServer server;
        QSignalSpy exited(&server, &OwnSpeechServer::exited);
        QCOMPARE(server.start(QStringLiteral(FAKE_SPEECHD)), std::nullopt);
        const QString folder = folderOf(server.socketPath());
        QTRY_VERIFY2_WITH_TIMEOUT(fakeServerPid(server.socketPath()) > 0, "the fake server never listened", Hang);
        const pid_t pid = fakeServerPid(server.socketPath());

        QCOMPARE(::kill(pid, SIGKILL), 0);
        // An idle event loop takes next to nothing; one that spins on the ended
        // server's descriptor takes all of a processor.
        const qint64 before = cpuTimeMs();
        QTest::qWait(1000);
        const qint64 used = cpuTimeMs() - before;
        QVERIFY2(used < 300, qPrintable(u"the event loop spun: %1 ms of processor time in 1 s"_s.arg(used)));
        QTRY_VERIFY2_WITH_TIMEOUT(!exited.isEmpty(), "the end of the killed server was never told", Hang);

        QCOMPARE(exited.size(), 1);
        QVERIFY(!server.running());
        QVERIFY(reaped(pid));
        QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
        // Its pid may be a stranger's by now: there is nothing left to end.
        server.stop();
        QCOMPARE(exited.size(), 1);
    }

    // Where the kernel has no pidfd_open, its end is looked for from time to time.
    void endIsToldWithoutPidfdWhereTheSystemReaps()
    {
        ServerProcess rollcall(files.filePath(u"result"_s));
        rollcall.process.start(QStringLiteral(OWN_SPEECH_SERVER), {u"--without-pidfd"_s, u"--ignore-child-signal"_s,
                                                                  rollcall.result, QStringLiteral(FAKE_SPEECHD)});
        const auto stop = qScopeGuard([&] {
            rollcall.process.kill();
            rollcall.process.waitForFinished(Hang);
        });
        QTRY_VERIFY2_WITH_TIMEOUT(!rollcall.socket().isEmpty(), qPrintable(rollcall.line(u"refused"_s)), Hang);
        QTRY_VERIFY2_WITH_TIMEOUT(rollcall.serverPid() > 0, "the fake server never listened", Hang);

        QCOMPARE(::kill(rollcall.serverPid(), SIGKILL), 0);
        QVERIFY2(rollcall.process.waitForFinished(Hang), "the end of the killed server was never told");
        QCOMPARE(rollcall.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(rollcall.process.exitCode(), 0);
    }

    // A server stuck in the kernel (D state: a hung home directory, a stuck sound
    // driver) ends only when the kernel lets it, SIGKILL or not, and no test can make
    // one. What shows that stop() would not wait for it: it returns before the server
    // it killed is reaped, which is left to the event loop.
    void stopEndsServerAndModulesWithoutWaiting_data()
    {
        QTest::addColumn<bool>("childSignalIgnored");
        QTest::addColumn<bool>("stoppedFirst");
        QTest::newRow("running") << false << false;
        QTest::newRow("stopped by SIGSTOP") << false << true;
        QTest::newRow("SIGCHLD ignored") << true << false;
    }
    void stopEndsServerAndModulesWithoutWaiting()
    {
        QFETCH(bool, childSignalIgnored);
        QFETCH(bool, stoppedFirst);
        const ChildSignal disposition(childSignalIgnored);
        const QString groupFile = files.filePath(u"group"_s);
        QFile::remove(groupFile);
        qputenv("ROLLCALL_TEST_GROUP", QFile::encodeName(groupFile));
        OwnSpeechServer server;
        QSignalSpy exited(&server, &OwnSpeechServer::exited);
        QCOMPARE(server.start(serverWithModule()), std::nullopt);
        const QString folder = folderOf(server.socketPath());
        QTRY_VERIFY2_WITH_TIMEOUT(pidsIn(groupFile).size() == 2, "the server never told its pids", Hang);
        const pid_t serverPid = pidsIn(groupFile)[0];
        const pid_t modulePid = pidsIn(groupFile)[1];
        if (stoppedFirst) {
            QCOMPARE(::kill(serverPid, SIGSTOP), 0);
            QTRY_COMPARE_WITH_TIMEOUT(stateOf(serverPid), std::optional('T'), Hang);
        }

        server.stop();
        QVERIFY(!server.running());
        QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
        if (!childSignalIgnored)
            QVERIFY2(!reaped(serverPid), "stop() waited for the server to end");
        QTRY_VERIFY2_WITH_TIMEOUT(ended(modulePid), "the voice module outlived its server", Hang);
        QTRY_VERIFY2_WITH_TIMEOUT(reaped(serverPid), "the killed server was never reaped", Hang);
        QTRY_VERIFY2_WITH_TIMEOUT(server.findChildren<ChildProcess*>().isEmpty(),
                                  "what watched the killed server is still there", Hang);
        QCOMPARE(exited.size(), 0);
    }

    void programThatCannotRunIsToldWhy_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("error");
        const QString notExecutable = files.filePath(u"not-executable"_s);
        QVERIFY(writeFile(notExecutable, "#!/bin/sh\n"));
        QTest::newRow("not executable") << notExecutable << EACCES;
        QTest::newRow("missing") << files.filePath(u"missing"_s) << ENOENT;
        QTest::newRow("a folder") << files.path() << EACCES;
    }
    void programThatCannotRunIsToldWhy()
    {
        QFETCH(QString, program);
        QFETCH(int, error);
        OwnSpeechServer server;
        QSignalSpy exited(&server, &OwnSpeechServer::exited);
        QCOMPARE(server.start(program), std::nullopt);
        QTRY_VERIFY2_WITH_TIMEOUT(!exited.isEmpty(), "the server that could not run was never told ended", Hang);
        QCOMPARE(server.failure(), program + u": "_s + systemReason(error));
    }

    // Where rollcall runs with them closed, what its start opens lands on them.
    void serverGetsItsStandardStreams_data()
    {
        QTest::addColumn<bool>("closedInRollcall");
        QTest::newRow("open in rollcall") << false;
        QTest::newRow("closed in rollcall") << true;
    }
    void serverGetsItsStandardStreams()
    {
        QFETCH(bool, closedInRollcall);
        const QString report = files.filePath(u"streams"_s);
        QFile::remove(report);
        ServerProcess rollcall(files.filePath(u"result"_s));
        QStringList arguments = {rollcall.result, QStringLiteral(STREAM_REPORT)};
        if (closedInRollcall)
            arguments.prepend(u"--close-standard-streams"_s);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"ROLLCALL_STREAM_REPORT"_s, report);
        rollcall.process.setProcessEnvironment(environment);
        rollcall.process.start(QStringLiteral(OWN_SPEECH_SERVER), arguments);
        QVERIFY2(rollcall.process.waitForFinished(Hang), "the server's end was never told");

        QVERIFY2(!rollcall.socket().isEmpty(), qPrintable(rollcall.line(u"refused"_s)));
        // Its error output reaches rollcall, and its writes there wait for room.
        QCOMPARE(readFile(report).value_or("no report"), "0 null blocking\n1 null blocking\n2 pipe blocking\n");
        QCOMPARE(rollcall.line(u"exited"_s), u"streams reported"_s);
    }

    void foldersNoProcessHoldsAreRemoved()
    {
        QTemporaryDir parent;
        QVERIFY(parent.isValid());
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(parent.path()));
        const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", runtime); });
        // Two other rollcalls, each with its server: one still running, one killed outright.
        ServerProcess running(files.filePath(u"running"_s));
        ServerProcess killed(files.filePath(u"killed"_s));
        for (ServerProcess* rollcall : {&running, &killed}) {
            rollcall->process.start(QStringLiteral(OWN_SPEECH_SERVER),
                                    {rollcall->result, QStringLiteral(FAKE_SPEECHD)});
            QTRY_VERIFY2_WITH_TIMEOUT(!rollcall->socket().isEmpty(), "no server was started", Hang);
            // Until it runs the program, the server holds a copy of its rollcall's lock.
            QTRY_VERIFY2_WITH_TIMEOUT(rollcall->serverPid() > 0, "the server never listened", Hang);
        }
        const auto stopRunning = qScopeGuard([&] {
            running.process.kill();
            running.process.waitForFinished(Hang);
        });
        const QString held = folderOf(running.socket());
        const QString stale = folderOf(killed.socket());
        killed.process.kill();
        QVERIFY(killed.process.waitForFinished(Hang));
        QVERIFY2(QFileInfo::exists(stale), "a rollcall killed outright leaves its folder behind");
        // One from before there was a lock in it.
        const QString unlocked = parent.filePath(u"rollcall-speech-before"_s);
        QVERIFY(QDir().mkpath(unlocked) && writeFile(unlocked + u"/speechd.pid"_s, "1\n"));
        // A link to a folder elsewhere, which is not followed.
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid() && writeFile(elsewhere.filePath(u"kept"_s), "kept\n"));
        const QString link = parent.filePath(u"rollcall-speech-linked"_s);
        QVERIFY(QFile::link(elsewhere.path(), link));
        // Another user's, which root could remove.
        const QString othersFolder = parent.filePath(u"rollcall-speech-others"_s);
        QVERIFY(QDir().mkpath(othersFolder));
        const bool othersFolderMade = ::getuid() == 0 && ::chown(QFile::encodeName(othersFolder), 65534, 65534) == 0;

        OwnSpeechServer server;
        QCOMPARE(server.start(QStringLiteral(FAKE_SPEECHD)), std::nullopt);

        QVERIFY2(QFileInfo::exists(held + u"/speechd.sock"_s), "the folder of a running rollcall's server was removed");
        QVERIFY2(!QFileInfo::exists(stale), "the folder of the rollcall killed outright was left");
        QVERIFY2(!QFileInfo::exists(unlocked), "a folder nobody holds was left");
        QVERIFY2(QFileInfo(link).isSymLink() && QFileInfo::exists(elsewhere.filePath(u"kept"_s)),
                 "a link was followed");
        if (othersFolderMade)
            QVERIFY2(QFileInfo::exists(othersFolder), "another user's folder was removed");
        QVERIFY(QFileInfo(folderOf(server.socketPath())).isDir());
    }

private:
    QString serverWithModule() const { return files.filePath(u"server-with-module"_s); }

    QTemporaryDir runtimeDirectory;
    QTemporaryDir files;
};

QTEST_GUILESS_MAIN(SpeechServerTest)
#include "tst_speechserver.moc"
