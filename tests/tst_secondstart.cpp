#include "platform/FileDescriptor.h"
#include "platform/SystemReason.h"
#include "tests/support/TestFiles.h"
#include "tests/support/UnixAddress.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The name of the socket of the window of `folder` in the runtime directory: by the
// folder's device and inode.
QString folderSocketName(const QString& folder)
{
    struct stat status {};
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0)
        return {};
    const QByteArray identity =
        QByteArray::number(quint64(status.st_dev)) + ' ' + QByteArray::number(quint64(status.st_ino));
    return u"rollcall-folder-"_s +
           QString::fromLatin1(QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(32));
}

// Whether this system lets a process bind `mounted` onto `folder` in a mount
// namespace of its own (unprivileged user namespaces may be turned off).
bool canBindMount(const QString& mounted, const QString& folder)
{
    QProcess probe;
    probe.start(u"unshare"_s, {u"-rm"_s, u"mount"_s, u"--bind"_s, mounted, folder});
    return probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

QProcessEnvironment environmentWith(const QString& runtimeDirectory)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtimeDirectory);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    return environment;
}

// The real program, copied beside the test's own folders, so that its settings
// (kept beside the program) stay there too.
class Rollcall {
public:
    // With a limit on its descriptors, as under `ulimit -n`.
    Rollcall(const QString& program, const QString& folder, const QString& runtimeDirectory, rlim_t descriptors = 0)
    {
        process.setProcessEnvironment(environmentWith(runtimeDirectory));
        process.setWorkingDirectory(folder);
        if (descriptors != 0)
            process.setChildProcessModifier([descriptors] {
                const rlimit limit{descriptors, descriptors};
                if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                    ::_exit(3);
            });
        process.start(program, {});
    }
    // Started in `folder` with `mounted` bound onto it, in a mount namespace of its
    // own: the same folder by another path, which no link leads back to.
    Rollcall(const QString& program, const QString& folder, const QString& runtimeDirectory, const QString& mounted)
    {
        process.setProcessEnvironment(environmentWith(runtimeDirectory));
        process.start(u"unshare"_s, {u"-rm"_s, u"sh"_s, u"-c"_s, u"mount --bind \"$0\" \"$1\" && cd \"$1\" && exec \"$2\""_s,
                                      mounted, folder, program});
    }
    ~Rollcall()
    {
        process.kill();
        process.waitForFinished();
    }
    Rollcall(const Rollcall&) = delete;
    Rollcall& operator=(const Rollcall&) = delete;

    // Its window is up and answers a second start (a window killed before leaves
    // its socket's file, but nobody answers there).
    bool windowUp(const QDir& runtimeDirectory) const
    {
        if (process.state() != QProcess::Running)
            return false;
        for (const QString& name : runtimeDirectory.entryList({u"rollcall-folder-*"_s}, QDir::System)) {
            QLocalSocket probe;
            probe.connectToServer(runtimeDirectory.filePath(name));
            if (probe.waitForConnected(1000))
                return true;
        }
        return false;
    }

    // Milliseconds of processor time it has used.
    qint64 processorMs() const
    {
        const QByteArray stat = readFile(u"/proc/%1/stat"_s.arg(process.processId())).value_or(QByteArray());
        // After the name in parentheses, from the state on: user time is the 12th field, system time the 13th.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return -1;
        return (fields[11].toLongLong() + fields[12].toLongLong()) * 1000 / ::sysconf(_SC_CLK_TCK);
    }

    QProcess process;
};

// A crowd of another program's connections to a socket, each held open and silent.
std::vector<FileDescriptor> crowdAt(const QString& socketPath, int size)
{
    const sockaddr_un address = unixAddress(socketPath);
    std::vector<FileDescriptor> crowd;
    for (int i = 0; i < size; ++i) {
        FileDescriptor client(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            crowd.push_back(std::move(client));
    }
    return crowd;
}

} // namespace

// Two windows on one class list would each keep a round of its own and lose each
// other's calls: a second start in the same folder brings the first window forward
// and ends, while a start in another folder opens a window of its own.
class SecondStartTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        program = dir.filePath(u"rollcall"_s);
        QVERIFY(QFile::copy(QStringLiteral(ROLLCALL_EXECUTABLE), program));
        QVERIFY(runtime.isValid());
        QVERIFY(QDir(dir.path()).mkdir(u"mount"_s));
        for (const QString& folder : {u"三年二班"_s, u"四年一班"_s}) {
            QVERIFY(QDir(dir.path()).mkdir(folder));
            QVERIFY(writeFile(dir.filePath(folder + u"/名单.txt"_s), "张三\n李四\n"));
        }
        QVERIFY(QFile::link(dir.filePath(u"三年二班"_s), dir.filePath(u"link"_s)));
    }

    void aSecondStart_data()
    {
        QTest::addColumn<QString>("secondFolder");
        QTest::addColumn<QString>("mountedThere");
        QTest::addColumn<bool>("handsOver");
        QTest::newRow("in the same folder") << u"三年二班"_s << QString() << true;
        QTest::newRow("in the same folder through a link") << u"link"_s << QString() << true;
        QTest::newRow("in the same folder through a bind mount") << u"mount"_s << u"三年二班"_s << true;
        QTest::newRow("in another folder") << u"四年一班"_s << QString() << false;
        // Without the mount, the folder it was mounted on is a folder of its own.
        QTest::newRow("in the folder a mount would cover") << u"mount"_s << QString() << false;
    }
    void aSecondStart()
    {
        QFETCH(QString, secondFolder);
        QFETCH(QString, mountedThere);
        QFETCH(bool, handsOver);
        if (!mountedThere.isEmpty() && !canBindMount(dir.filePath(mountedThere), dir.filePath(secondFolder)))
            QSKIP("this system lets no process bind-mount in a namespace of its own (unshare -rm)");
        Rollcall first(program, dir.filePath(u"三年二班"_s), runtime.path());
        QTRY_VERIFY_WITH_TIMEOUT(first.windowUp(QDir(runtime.path())), 20000);

        std::optional<Rollcall> second;
        if (mountedThere.isEmpty())
            second.emplace(program, dir.filePath(secondFolder), runtime.path());
        else
            second.emplace(program, dir.filePath(secondFolder), runtime.path(), dir.filePath(mountedThere));
        if (handsOver) {
            QVERIFY2(second->process.waitForFinished(20000), "the second start did not end: it opened a window");
            QCOMPARE(second->process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(second->process.exitCode(), 0);
            QCOMPARE(second->process.readAllStandardError(), QByteArray());
        } else {
            QVERIFY(!second->process.waitForFinished(3000));
        }
        QCOMPARE(first.process.state(), QProcess::Running);
    }

    // The claim goes with its window, however the window ended.
    void aStartAfterTheWindowWasKilledOpensAWindow()
    {
        auto first = std::make_unique<Rollcall>(program, dir.filePath(u"三年二班"_s), runtime.path());
        QTRY_VERIFY_WITH_TIMEOUT(first->windowUp(QDir(runtime.path())), 20000);
        first.reset();

        Rollcall second(program, dir.filePath(u"三年二班"_s), runtime.path());
        QVERIFY(!second.process.waitForFinished(3000));
    }

    // Where no claim can be made (the lock's name is taken by a folder), a start
    // still opens its window: being alone in a folder is worth less than a window.
    void aStartWhereNoClaimCanBeMade()
    {
        QTemporaryDir elsewhere;
        QVERIFY(QDir(elsewhere.path()).mkdir(folderSocketName(dir.filePath(u"三年二班"_s)) + u".lock"_s));

        Rollcall window(program, dir.filePath(u"三年二班"_s), elsewhere.path());
        // Longer than a start that took the folder for claimed would wait for its answer.
        QVERIFY(!window.process.waitForFinished(10000));
    }

    // Claimed, but where its socket cannot listen (a folder in its place), the window
    // opens all the same, and says why a second start will not find it.
    void aWindowThatCannotListenSaysWhy()
    {
        QTemporaryDir elsewhere;
        QVERIFY(QDir(elsewhere.path()).mkdir(folderSocketName(dir.filePath(u"三年二班"_s))));
        Rollcall window(program, dir.filePath(u"三年二班"_s), elsewhere.path());
        QVERIFY(window.process.waitForStarted());
        QByteArray errors;
        const QByteArray said = "cannot listen on " + QFile::encodeName(elsewhere.path()) + "/rollcall-folder-";
        const QByteArray why = systemReason(EADDRINUSE).toLocal8Bit();
        QTRY_VERIFY_WITH_TIMEOUT((errors += window.process.readAllStandardError()).contains(why) ||
                                     window.process.state() != QProcess::Running,
                                 20000);
        QVERIFY2(errors.contains(said) && errors.contains(why), errors.constData());
        QCOMPARE(window.process.state(), QProcess::Running);
    }

    // As a hostile try: `ulimit -n 48`, and a crowd of connections held open to the
    // shortcut's socket. The window must neither spin nor lose the descriptors it
    // needs for the rest: a second start in its folder still brings it forward, and
    // the shortcut works while the crowd is still there.
    void aCrowdOfConnectionsOnAWindowShortOfDescriptors()
    {
        Rollcall first(program, dir.filePath(u"三年二班"_s), runtime.path(), 48);
        QTRY_VERIFY_WITH_TIMEOUT(first.windowUp(QDir(runtime.path())), 20000);
        std::vector<FileDescriptor> crowd = crowdAt(QDir(runtime.path()).filePath(u"rollcall-toggle"_s), 300);
        QVERIFY2(crowd.size() >= 100, qPrintable(u"only %1 connections"_s.arg(crowd.size())));

        QElapsedTimer elapsed;
        elapsed.start();
        const qint64 before = first.processorMs();
        QTest::qWait(2000);
        const qint64 used = first.processorMs() - before;
        // Spinning takes all of it; waiting takes next to nothing.
        QVERIFY2(before >= 0 && used * 2 < elapsed.elapsed(),
                 qPrintable(u"%1 ms of processor time in %2 ms"_s.arg(used).arg(elapsed.elapsed())));

        Rollcall second(program, dir.filePath(u"三年二班"_s), runtime.path());
        QVERIFY(second.process.waitForFinished(20000));
        QCOMPARE(second.process.readAllStandardError(), QByteArray());
        QCOMPARE(second.process.exitCode(), 0);

        // The crowd is made to give way: the shortcut works while it is still there.
        QProcess toggle;
        toggle.setProcessEnvironment(environmentWith(runtime.path()));
        toggle.start(program, {u"--toggle"_s});
        QVERIFY(toggle.waitForFinished(20000));
        QCOMPARE(toggle.readAllStandardError(), QByteArray());
        QCOMPARE(toggle.exitCode(), 0);
        QCOMPARE(first.process.state(), QProcess::Running);
        crowd.clear();
    }

private:
    QTemporaryDir dir;
    QTemporaryDir runtime;
    QString program;
};

QTEST_MAIN(SecondStartTest)
#include "tst_secondstart.moc"
