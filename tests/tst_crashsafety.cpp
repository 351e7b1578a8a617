#include "roll/Failure.h"
#include "roll/IniFile.h"
#include "roll/IniText.h"
#include "roll/RoundFile.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// A write cut short by SIGKILL at any moment leaves the old file or the
// new one, never an empty or torn one.
class CrashSafetyTest : public QObject {
    Q_OBJECT
private slots:
    void killedDuringWritesLeavesAWholeFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Config.ini"_s);
        QByteArray other = "[Keep]\n";
        for (int i = 0; i < 850; ++i) // close to the most a settings file may hold
            other += "line" + QByteArray::number(i) + "=a value that makes the file take a while to write\n";
        const QByteArray off = other + "\n[Convention]\nSpeak=0\n";
        const QByteArray on = other + "\n[Convention]\nSpeak=1\n";
        QVERIFY(on.size() <= IniFile::MaxBytes);
        QVERIFY(writeFile(path, off));

        QRandomGenerator timing(1215);
        for (int round = 0; round < 200; ++round) {
            const pid_t writer = ::fork();
            if (writer == 0) {
                // The writer never leaves this block: a failure must not run the rest of
                // the test (and remove its directory) a second time.
                try {
                    IniFile settings(path);
                    for (bool speak = true;; speak = !speak)
                        settings.WriteString(u"Convention"_s, u"Speak"_s, speak ? u"1"_s : u"0"_s);
                } catch (const std::exception& failure) {
                    std::fprintf(stderr, "%s\n", failure.what());
                }
                ::_exit(1);
            }
            ::usleep(timing.bounded(200u, 20'000u));
            ::kill(writer, SIGKILL);
            int status = 0;
            ::waitpid(writer, &status, 0);
            QVERIFY2(WIFSIGNALED(status), qPrintable(u"round %1: the writer failed"_s.arg(round)));

            const QByteArray content = readFile(path).value_or("<unreadable>");
            QVERIFY2(content == off || content == on, qPrintable(u"round %1: %2 bytes"_s.arg(round).arg(content.size())));
        }
    }

    // The same for the round of 每人一次, kept by appends at each stop and replaced
    // whole when a new round begins: a kill leaves a round that reads back as
    // entries called in it, never a damaged one.
    void killedDuringRoundSavesLeavesTheRound()
    {
        QTemporaryDir dir;
        const QString settings = dir.filePath(u"config/"_s);
        const NameListPath list = NameListPath::inDirectory(QFile::encodeName(dir.path()));
                const auto entry = [](int index) { return EntryKey{u"学生%1"_s.arg(index) + QString(200, u'名'), 1}; };
        constexpr size_t RoundLength = 150;

        QRandomGenerator timing(1216);
        for (int run = 0; run < 100; ++run) {
            const pid_t writer = ::fork();
            if (writer == 0) {
                try {
                    // Goes on with the round the last writer left.
                    RoundFile round(settings, list);
                    std::vector<EntryKey> called = round.load();
                    for (;;) {
                        if (called.size() == RoundLength)
                            called.clear();
                        called.push_back(entry(int(called.size())));
                        round.save(called);
                    }
                } catch (const std::exception& failure) {
                    std::fprintf(stderr, "%s\n", failure.what());
                }
                ::_exit(1);
            }
            ::usleep(timing.bounded(200u, 50'000u));
            ::kill(writer, SIGKILL);
            int status = 0;
            ::waitpid(writer, &status, 0);
            QVERIFY2(WIFSIGNALED(status), qPrintable(u"run %1: the writer failed"_s.arg(run)));

            std::vector<EntryKey> loaded;
            try {
                loaded = RoundFile(settings, list).load();
            } catch (const Failure& failure) {
                QFAIL(qPrintable(u"run %1: %2"_s.arg(run).arg(failure.message())));
            }
            for (int index = 0; index < int(loaded.size()); ++index)
                QVERIFY2(loaded[size_t(index)] == entry(index), qPrintable(u"run %1: entry %2"_s.arg(run).arg(index)));
        }
    }
};

QTEST_GUILESS_MAIN(CrashSafetyTest)
#include "tst_crashsafety.moc"
