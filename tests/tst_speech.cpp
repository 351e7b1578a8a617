#include "SinkRecording.h"
#include "TSpVoice.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString reported(const QSignalSpy& failures)
{
    QStringList messages;
    for (const QList<QVariant>& failure : failures)
        messages << failure[0].toString();
    return u"nothing heard; failures reported: [%1]"_qs.arg(messages.join(u" | "));
}

} // namespace

// Real speech: speech-dispatcher with espeak-ng, speaking into the test sink.
class SpeechTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (SinkRecording::available())
            return;
        if (qEnvironmentVariableIsSet("ROLLCALL_REQUIRE_SPEECH"))
            QFAIL("no PulseAudio server with the rollcall_test sink");
        QSKIP("no PulseAudio server with the rollcall_test sink; scripts/test.sh starts one");
    }

    void namesHandedOverQuicklyAreSpokenOneAfterTheOther()
    {
        TSpVoice voice;
        QSignalSpy failures(&voice, &SpeechOutput::failed);
        voice.SetVolume(100);
        voice.SetRate(0);
        {
            // Start the server first, so that both measurements find it running. A server
            // that was just shutting down refuses the first call; the next one tries again.
            SinkRecording warmUp;
            QVERIFY(warmUp.start());
            voice.Speak(u"王五"_qs);
            if (!warmUp.waitForSpeechToEnd(20000) && !failures.isEmpty()) {
                qWarning("first call failed: %s", qPrintable(failures.takeFirst()[0].toString()));
                voice.Speak(u"王五"_qs);
                QVERIFY(warmUp.waitForSpeechToEnd(20000));
            }
        }

        SinkRecording one;
        QVERIFY(one.start());
        voice.Speak(u"张三"_qs);
        QVERIFY2(one.waitForSpeechToEnd(15000), qPrintable(reported(failures)));
        const int oneName = one.audibleMs();

        SinkRecording two;
        QVERIFY(two.start());
        voice.Speak(u"张三"_qs);
        voice.Speak(u"李四"_qs);
        QVERIFY2(two.waitForSpeechToEnd(15000), qPrintable(reported(failures)));
        const int twoNames = two.audibleMs();

        qInfo("one name %d ms of sound, two names %d ms", oneName, twoNames);
        QVERIFY(oneName > 200);
        QVERIFY2(twoNames > oneName * 3 / 2, "the second name cut the first off, or was lost");
        QCOMPARE(failures.size(), 0);
    }

    void emptyTextSpeaksNothing()
    {
        TSpVoice voice;
        SinkRecording silence;
        QVERIFY(silence.start());
        voice.Speak(QString());
        QVERIFY(!silence.waitForSpeechToEnd(2000));
        QCOMPARE(silence.audibleMs(), 0);
    }

    void unreachableServerIsReportedAndLaterCallsTryAgain()
    {
        // A socket whose directory is a plain file: no server can be reached or started there.
        QTemporaryDir dir;
        const QString runDir = dir.filePath(u"run"_qs);
        QFile blocker(runDir);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("SPEECHD_ADDRESS", "unix_socket:" + QFile::encodeName(runDir) + "/speechd.sock");
        const auto restoreAddress = qScopeGuard([] { qunsetenv("SPEECHD_ADDRESS"); });

        TSpVoice voice;
        QSignalSpy failures(&voice, &SpeechOutput::failed);
        voice.Speak(u"张三"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 1, 20000);
        const QString message = failures[0][0].toString();
        qInfo("reported: %s", qPrintable(message));
        QVERIFY(!message.isEmpty());

        // A server is reachable again: the next call connects and speaks.
        QVERIFY(QFile::remove(runDir));
        QVERIFY(QDir().mkdir(runDir));
        QProcess server;
        server.start(u"speech-dispatcher"_qs, {u"--run-single"_qs, u"--socket-path"_qs, runDir + u"/speechd.sock"_qs,
                                                 u"--pid-file"_qs, runDir + u"/speechd.pid"_qs, u"--timeout"_qs, u"30"_qs});
        QVERIFY(server.waitForStarted(5000));
        const auto stopServer = qScopeGuard([&server] {
            server.terminate();
            server.waitForFinished(5000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(runDir + u"/speechd.sock"_qs), 10000);
        SinkRecording recording;
        QVERIFY(recording.start());
        voice.Speak(u"李四"_qs);
        QVERIFY(recording.waitForSpeechToEnd(20000));
        QCOMPARE(failures.size(), 1);
    }

    void serverKilledWhileInUseIsReportedAndSpeechComesBack()
    {
        QTemporaryDir dir;
        const QString socket = dir.filePath(u"speechd.sock"_qs);
        qputenv("SPEECHD_ADDRESS", "unix_socket:" + QFile::encodeName(socket));
        const auto restoreAddress = qScopeGuard([] { qunsetenv("SPEECHD_ADDRESS"); });
        QProcess server;
        const auto startServer = [&] {
            server.start(u"speech-dispatcher"_qs, {u"--run-single"_qs, u"--socket-path"_qs, socket, u"--pid-file"_qs,
                                                     dir.filePath(u"speechd.pid"_qs), u"--timeout"_qs, u"60"_qs});
            QVERIFY(server.waitForStarted(5000));
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 10000);
        };
        const auto stopServer = qScopeGuard([&server] {
            server.kill();
            server.waitForFinished(5000);
        });

        startServer();
        TSpVoice voice;
        QSignalSpy failures(&voice, &SpeechOutput::failed);
        {
            SinkRecording recording;
            QVERIFY(recording.start());
            voice.Speak(u"张三"_qs);
            QVERIFY(recording.waitForSpeechToEnd(20000));
        }

        // The server dies between two stops: the next stop finds it gone and says so.
        QProcess::execute(u"pkill"_qs, {u"-KILL"_qs, u"-P"_qs, QString::number(server.processId())});
        server.kill();
        QVERIFY(server.waitForFinished(5000));
        QFile::remove(socket);
        voice.Speak(u"李四"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 1, 20000);
        qInfo("reported: %s", qPrintable(failures[0][0].toString()));

        // Once a server is back, the next stop is heard again.
        startServer();
        SinkRecording recording;
        QVERIFY(recording.start());
        voice.Speak(u"王五"_qs);
        QVERIFY(recording.waitForSpeechToEnd(20000));
        QCOMPARE(failures.size(), 1);
    }
};

QTEST_GUILESS_MAIN(SpeechTest)
#include "tst_speech.moc"
