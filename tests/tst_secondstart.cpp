#include "tests/support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The real program, copied beside the test's own folders, so that its settings
// (kept beside the program) stay there too.
class Rollcall {
public:
    Rollcall(const QString& program, const QString& folder, const QString& runtimeDirectory)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_RUNTIME_DIR"_s, runtimeDirectory);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(folder);
        process.start(program, {});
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

    QProcess process;
};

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
        for (const QString& folder : {u"三年二班"_s, u"四年一班"_s}) {
            QVERIFY(QDir(dir.path()).mkdir(folder));
            QVERIFY(writeFile(dir.filePath(folder + u"/名单.txt"_s), "张三\n李四\n"));
        }
        QVERIFY(QFile::link(dir.filePath(u"三年二班"_s), dir.filePath(u"link"_s)));
    }

    void aSecondStart_data()
    {
        QTest::addColumn<QString>("secondFolder");
        QTest::addColumn<bool>("handsOver");
        QTest::newRow("in the same folder") << u"三年二班"_s << true;
        QTest::newRow("in the same folder through a link") << u"link"_s << true;
        QTest::newRow("in another folder") << u"四年一班"_s << false;
    }
    void aSecondStart()
    {
        QFETCH(QString, secondFolder);
        QFETCH(bool, handsOver);
        Rollcall first(program, dir.filePath(u"三年二班"_s), runtime.path());
        QTRY_VERIFY_WITH_TIMEOUT(first.windowUp(QDir(runtime.path())), 20000);

        Rollcall second(program, dir.filePath(secondFolder), runtime.path());
        if (handsOver) {
            QVERIFY(second.process.waitForFinished(20000));
            QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(second.process.exitCode(), 0);
            QCOMPARE(second.process.readAllStandardError(), QByteArray());
        } else {
            QVERIFY(!second.process.waitForFinished(3000));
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
        const QByteArray folder = QFile::encodeName(QDir(dir.filePath(u"三年二班"_s)).canonicalPath());
        const QString key = QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(32));
        QVERIFY(QDir(elsewhere.path()).mkdir(u"rollcall-folder-%1.lock"_s.arg(key)));

        Rollcall window(program, dir.filePath(u"三年二班"_s), elsewhere.path());
        // Longer than a start that took the folder for claimed would wait for its answer.
        QVERIFY(!window.process.waitForFinished(10000));
    }

private:
    QTemporaryDir dir;
    QTemporaryDir runtime;
    QString program;
};

QTEST_MAIN(SecondStartTest)
#include "tst_secondstart.moc"
