#include "speech/SpeechBounds.h"
#include "speech/TSpVoice.h"
#include "speech/VoiceSession.h"
#include "tests/support/Requirement.h"
#include "tests/support/SinkRecording.h"
#include "tests/support/SpeechServers.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The program's own bounds: this suite hears what the program does.
constexpr Speech::Bounds Bounds;
constexpr int EndBoundMs = int(Bounds.end.count());
constexpr int BeginBoundMs = int(Bounds.beginShared.count());
constexpr int StartBoundMs = int(Bounds.start.count());
// spd-say hands its text over and leaves; a server that lost its voice module may
// never answer it.
constexpr int SpdSayBoundMs = 20000;

QString reported(const QSignalSpy& failures)
{
    QStringList messages;
    for (const QList<QVariant>& failure : failures)
        messages << failure[0].toString();
    return u"nothing heard; failures reported: [%1]"_s.arg(messages.join(u" | "));
}

// Speaks the name with a recording running; whether it was heard.
bool heardSaying(TSpVoice& voice, const QString& name, int timeoutMs)
{
    SinkRecording recording;
    if (!recording.start())
        return false;
    voice.Speak(name, QString());
    return heard(recording, timeoutMs);
}

// The test's own runtime directory, so that the tests never meet the desktop's
// speech server (the library reads the directory once per process).
QTemporaryDir& runtimeDirectory()
{
    static QTemporaryDir dir;
    return dir;
}

// No server runs when a test starts; the ones it started are stopped at its end.
class SpeechRuntime {
public:
    SpeechRuntime() = default;
    ~SpeechRuntime() { SpeechServers::killAll(runtimeDirectory().path()); }
    SpeechRuntime(const SpeechRuntime&) = delete;
    SpeechRuntime& operator=(const SpeechRuntime&) = delete;

    static qint64 serverPid() { return SpeechServers::serverPid(runtimeDirectory().path()); }
    // What an interrupted terminal does to the modules of a server in the terminal's group.
    static void killSynthesisModules() { SpeechServers::killAll(runtimeDirectory().path(), u"^sd_"_s); }
};

// Another program using speech (an earlier rollcall), in a process group of its own
// as a program started from a terminal is.
class OtherClient {
public:
    explicit OtherClient(const QString& name)
    {
        process.setChildProcessModifier([] { ::setpgid(0, 0); });
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationDirPath() + u"/speech_client"_s, {name});
    }
    ~OtherClient()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool started() { return process.waitForStarted(5000); }
    bool kill()
    {
        process.kill();
        return process.waitForFinished(5000);
    }
    bool signalGroup(int signal)
    {
        return ::kill(-pid_t(process.processId()), signal) == 0 && process.waitForFinished(5000);
    }

private:
    QProcess process;
};

} // namespace

// Real speech: speech-dispatcher with espeak-ng, speaking into the test sink.
class SpeechTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The runtime directory moves; the sound server stays where it is.
        QVERIFY(SinkRecording::pinSoundServer());
        QVERIFY2(SinkRecording::useOwnSink(), "no null sink of this test's own could be loaded");
        QVERIFY(runtimeDirectory().isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDirectory().path()));
    }

    void namesHandedOverQuicklyAreSpokenOneAfterTheOther()
    {
        SpeechRuntime runtime;
        TSpVoice voice;
        QSignalSpy failures(&voice, &SpeechOutput::failed);
        voice.SetVolume(100);
        voice.SetRate(0);

        SinkRecording one;
        QVERIFY(one.start());
        QVERIFY(one.waitUntilRecording(10000));
        voice.Speak(u"张三"_s, QString());
        QVERIFY2(heard(one, 20000), qPrintable(reported(failures)));
        const int oneName = one.audibleMs();
        QVERIFY(oneName > 200);

        SinkRecording two;
        QVERIFY(two.start());
        QVERIFY(two.waitUntilRecording(10000));
        voice.Speak(u"张三"_s, QString());
        voice.Speak(u"李四"_s, QString());
        // However long the server pauses between the two: a pause loses nothing.
        QTRY_VERIFY2_WITH_TIMEOUT(two.audibleMs() > oneName * 3 / 2,
                                  qPrintable(u"the second name cut the first off, or was lost: one name %1 ms "
                                             "of sound, two names %2 ms; %3"_s
                                                 .arg(oneName)
                                                 .arg(two.audibleMs())
                                                 .arg(reported(failures))),
                                  BeginBoundMs + EndBoundMs);
        QVERIFY2(heard(two, EndBoundMs), qPrintable(reported(failures)));
        qInfo("one name %d ms of sound, two names %d ms", oneName, two.audibleMs());
        QCOMPARE(failures.size(), 0);
    }

    void whatFollowsANulIsSpokenToo()
    {
        SpeechRuntime runtime;
        TSpVoice voice;
        QSignalSpy failures(&voice, &SpeechOutput::failed);
        const auto audibleMs = [&](const QString& text) {
            SinkRecording recording;
            if (!recording.start())
                return 0;
            voice.Speak(text, QString());
            return heard(recording, 20000) ? recording.audibleMs() : 0;
        };
        const QString tail = u"三李四王五赵六"_s;
        const int plain = audibleMs(u"张"_s + tail);
        const int withNul = audibleMs(u"张"_s + QChar(u'\0') + tail);
        qInfo("without the NUL %d ms, with it %d ms", plain, withNul);
        QVERIFY2(plain > 0, qPrintable(reported(failures)));
        QVERIFY(withNul > plain * 3 / 4);
    }

    // Ctrl+C, a closed terminal or any signal to an earlier rollcall's process group
    // ends its server with it, and the next program has a voice of its own.
    void signalToTheStartingProgramsGroupLeavesTheServerItsVoice_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGKILL") << SIGKILL;
        QTest::newRow("SIGINT (Ctrl+C)") << SIGINT;
        QTest::newRow("SIGHUP (terminal closed)") << SIGHUP;
    }
    void signalToTheStartingProgramsGroupLeavesTheServerItsVoice()
    {
        QFETCH(int, signal);
        SpeechRuntime runtime;
        OtherClient earlier(u"王五"_s);
        {
            SinkRecording recording;
            QVERIFY(recording.start());
            QVERIFY(earlier.started());
            QVERIFY2(heard(recording, 20000), "the first program, which started the server, was not heard");
        }
        QVERIFY(earlier.signalGroup(signal));

        TSpVoice voice;
        QSignalSpy failures(&voice, &SpeechOutput::failed);
        QVERIFY2(heardSaying(voice, u"李四"_s, 20000), qPrintable(reported(failures)));
        QCOMPARE(failures.size(), 0);
    }

    // A server whose voice module died takes names and never begins them, and says
    // nothing of it.
    void deadVoiceIsReportedAndOnlyTheOwnServerReplaced_data()
    {
        QTest::addColumn<bool>("usersServer");
        QTest::newRow("server of its own") << false;
        QTest::newRow("the user's server") << true;
    }
    void deadVoiceIsReportedAndOnlyTheOwnServerReplaced()
    {
        QFETCH(bool, usersServer);
        SpeechRuntime runtime;
        if (usersServer) {
            const QString notStarted = SpeechServers::startDetached(SpeechServers::defaultSocket(runtimeDirectory().path()));
            QVERIFY2(notStarted.isEmpty(), qPrintable(notStarted));
            QTRY_VERIFY_WITH_TIMEOUT(runtime.serverPid() > 0, 30000);
        }
        TSpVoice voice;
        QSignalSpy failures(&voice, &SpeechOutput::failed);
        QVERIFY2(heardSaying(voice, u"张三"_s, 20000), qPrintable(reported(failures)));

        runtime.killSynthesisModules();
        const qint64 server = SpeechServers::serverPid(runtimeDirectory().path());
        const int boundMs = int((usersServer ? Bounds.beginShared : Bounds.beginOwn).count());
        bool spoken = false;
        {
            SinkRecording recording;
            QVERIFY(recording.start());
            voice.Speak(u"李四"_s, QString());
            voice.Speak(u"王五"_s, QString());
            QElapsedTimer clock;
            clock.start();
            while (failures.isEmpty() && !spoken && clock.elapsed() < boundMs + EndBoundMs + 5000)
                spoken = heard(recording, 100);
        }
        // Heard, or said by name within the bounds; never silent without a word.
        qInfo(spoken ? "heard after the modules were killed" : "lost with the modules");
        QVERIFY2(spoken || !failures.isEmpty(), "neither heard nor reported");
        QTest::qWait(1000);
        if (!spoken) {
            QCOMPARE(failures.size(), 1);
            QVERIFY2(failures[0][0].toString().startsWith(u"“李四”"_s), qPrintable(reported(failures)));
        }
        if (usersServer) {
            // Someone else's server is never stopped, however mute it seems.
            QCOMPARE(SpeechServers::serverPid(runtimeDirectory().path()), server);
            return;
        }
        // This program's own server is replaced, and the voice comes back.
        const qsizetype reports = failures.size();
        QVERIFY2(heardSaying(voice, u"赵六"_s, StartBoundMs + 20000), qPrintable(reported(failures)));
        QCOMPARE(failures.size(), reports);
    }

    // Once the voice module has died, the server says a recorded English sentence in
    // place of each name, and begins and ends it as if it were the name.
    void nameGivenToTheDummyModuleIsReported()
    {
        SpeechRuntime runtime;
        const QString notStarted = SpeechServers::startDetached(SpeechServers::defaultSocket(runtimeDirectory().path()));
        QVERIFY2(notStarted.isEmpty(), qPrintable(notStarted));
        QTRY_VERIFY_WITH_TIMEOUT(runtime.serverPid() > 0, 30000);
        const qint64 server = runtime.serverPid();
        TSpVoice voice;
        QSignalSpy failures(&voice, &SpeechOutput::failed);
        voice.SetVolume(100);
        QTRY_VERIFY_WITH_TIMEOUT(voice.findChild<VoiceSession*>(), 20000);
        QSignalSpy voiceChecked(voice.findChild<VoiceSession*>(), &VoiceSession::voiceWorks);
        QVERIFY2(heardSaying(voice, u"张三"_s, 20000), qPrintable(reported(failures)));
        // Killed after the client has asked the server for its voices, which it does
        // once its name is said: a module killed while it answers leaves the server
        // waiting on it for good, as it waits for no module with a bound.
        QTRY_VERIFY_WITH_TIMEOUT(!voiceChecked.isEmpty(), EndBoundMs);

        // The server finds the module dead with the next program's message, and falls
        // back to the dummy module, which it started with the others.
        SpeechServers::killAll(runtimeDirectory().path(), u"^sd_espeak"_s);
        QVERIFY(!SpeechServers::processesOf(runtimeDirectory().path(), u"^sd_dummy"_s).isEmpty());
        const QString notSaid = SpeechServers::runWithin(SpdSayBoundMs, u"spd-say"_s, {u"hello"_s});
        QVERIFY2(notSaid.isEmpty(), qPrintable(notSaid));
        QTest::qWait(1000);

        // The recorded sentence is longer than a name may take: told once that has
        // passed, or at its end, whichever comes first.
        voice.Speak(u"李四"_s, QString());
        QTRY_VERIFY_WITH_TIMEOUT(!failures.isEmpty(), EndBoundMs + 10000);
        QVERIFY2(failures[0][0].toString().startsWith(u"“李四”"_s), qPrintable(reported(failures)));
        QVERIFY2(failures[0][0].toString().contains(u"录好的"_s), qPrintable(reported(failures)));
        QCOMPARE(runtime.serverPid(), server);

        // The rest of the run speaks through a server of its own.
        QVERIFY2(heardSaying(voice, u"王五"_s, StartBoundMs + 20000), qPrintable(reported(failures)));
        QCOMPARE(failures.size(), 1);
    }

    // rollcall killed outright while it speaks: its server, modules and all, goes with
    // it, and nothing more is heard.
    void killedProgramLeavesNoServerAndNoSpeech()
    {
        SpeechRuntime runtime;
        OtherClient program(u"张三李四王五赵六钱七孙八周九吴十郑十一王十二冯十三陈十四"_s);
        SinkRecording speaking;
        QVERIFY(speaking.start());
        QVERIFY(program.started());
        QTRY_VERIFY_WITH_TIMEOUT(speaking.audibleMs() > 300, 30000);
        QVERIFY(program.kill());

        QTRY_COMPARE_WITH_TIMEOUT(runtime.serverPid(), qint64(-1), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(SpeechServers::processesOf(runtimeDirectory().path(), u"^sd_"_s).isEmpty(), 5000);
        SinkRecording afterwards;
        QVERIFY(afterwards.start());
        QTRY_VERIFY_WITH_TIMEOUT(afterwards.recordedMs() >= 3000, 10000);
        QCOMPARE(afterwards.audibleMs(), 0);
    }

    // Without a sound server a speech server locks up on its first name, past any
    // signal: none is started, and the teacher is told once.
    void noSoundServerStartsNoSpeechServer()
    {
        SpeechRuntime runtime;
        const QByteArray pulse = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(runtimeDirectory().path()) + "/no-sound-server");
        const auto restorePulse = qScopeGuard([&pulse] { qputenv("PULSE_SERVER", pulse); });
        TSpVoice voice;
        QSignalSpy failures(&voice, &SpeechOutput::failed);
        voice.Speak(u"李四"_s, QString());
        QTRY_VERIFY_WITH_TIMEOUT(!failures.isEmpty(), 5000);
        QVERIFY2(failures[0][0].toString().contains(u"没有声音输出"_s), qPrintable(reported(failures)));
        voice.Speak(u"王五"_s, QString());
        QTest::qWait(2000);
        QCOMPARE(failures.size(), 1);
        QCOMPARE(runtime.serverPid(), qint64(-1));
    }

    // A server that is shutting down as the program connects (the last program closed
    // a moment ago) is waited for or replaced, and nothing is said.
    void serverStoppingAsTheProgramConnectsIsHeardQuietly_data()
    {
        QTest::addColumn<int>("stopAfterSpeakMs"); // negative: stopped before the name is handed over
        QTest::newRow("stopped 100 ms before") << -100;
        QTest::newRow("stopped just before") << -1;
        QTest::newRow("stopped just after") << 0;
        QTest::newRow("stopped 20 ms after") << 20;
    }
    void serverStoppingAsTheProgramConnectsIsHeardQuietly()
    {
        QFETCH(int, stopAfterSpeakMs);
        SpeechRuntime runtime;
        const QString notStarted = SpeechServers::startDetached(SpeechServers::defaultSocket(runtimeDirectory().path()));
        QVERIFY2(notStarted.isEmpty(), qPrintable(notStarted));
        QTRY_VERIFY_WITH_TIMEOUT(runtime.serverPid() > 0, 30000); // written once the server has detached
        const pid_t server = pid_t(runtime.serverPid());

        TSpVoice voice;
        QSignalSpy failures(&voice, &SpeechOutput::failed);
        SinkRecording recording;
        QVERIFY(recording.start());
        if (stopAfterSpeakMs < 0) {
            ::kill(server, SIGTERM);
            QThread::msleep(ulong(-stopAfterSpeakMs - 1));
            voice.Speak(u"张三"_s, QString());
        } else {
            voice.Speak(u"张三"_s, QString());
            QThread::msleep(ulong(stopAfterSpeakMs));
            ::kill(server, SIGTERM);
        }
        QVERIFY2(heard(recording, 30000), qPrintable(reported(failures)));
        QCOMPARE(failures.size(), 0);
    }

    // The start-up's volume and rate hold on a server that replaced the first one.
    void settingsSurviveAReplacedServer()
    {
        SpeechRuntime runtime;
        const QString name = u"张三李四王五"_s;
        int normal = 0;
        {
            TSpVoice voice;
            SinkRecording recording;
            QVERIFY(recording.start());
            voice.Speak(name, QString());
            QVERIFY(heard(recording, 20000));
            normal = recording.audibleMs();
        }
        TSpVoice voice;
        QSignalSpy failures(&voice, &SpeechOutput::failed);
        voice.SetRate(100);
        {
            SinkRecording recording;
            QVERIFY(recording.start());
            voice.Speak(name, QString());
            QVERIFY2(heard(recording, 20000), qPrintable(reported(failures)));
        }
        const pid_t first = pid_t(runtime.serverPid());
        runtime.killSynthesisModules();
        ::kill(first, SIGKILL);

        SinkRecording recording;
        QVERIFY(recording.start());
        voice.Speak(name, QString());
        QVERIFY2(heard(recording, 30000), qPrintable(reported(failures)));
        QVERIFY(runtime.serverPid() != first);
        qInfo("normal rate %d ms, fast rate on the new server %d ms", normal, recording.audibleMs());
        QVERIFY(recording.audibleMs() < normal * 3 / 4);
    }

    void unreachableServerIsReportedOnTheOwnersThreadAndLaterCallsTryAgain()
    {
        SpeechRuntime runtime;
        // A socket whose directory is a plain file: no server can be reached or started there.
        QTemporaryDir dir;
        const QString runDir = dir.filePath(u"run"_s);
        QFile blocker(runDir);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("SPEECHD_ADDRESS", "unix_socket:" + QFile::encodeName(runDir) + "/speechd.sock");
        const auto restoreAddress = qScopeGuard([] { qunsetenv("SPEECHD_ADDRESS"); });
        // Nor can one of the program's own be started.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir.path()));
        auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });

        TSpVoice voice;
        QSignalSpy failures(&voice, &SpeechOutput::failed);
        // Connected without a context object, as a window's handler may be: it runs
        // here, and a name it hands over at once starts an attempt of its own.
        QThread* handlerThread = nullptr;
        QObject::connect(&voice, &SpeechOutput::failed, [&](const QString&) {
            handlerThread = QThread::currentThread();
            if (failures.size() == 1)
                voice.Speak(u"王五"_s, QString());
        });
        voice.Speak(u"张三"_s, QString());
        QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 2, 40000);
        QCOMPARE(handlerThread, QThread::currentThread());
        const QString message = failures[0][0].toString();
        qInfo("reported: %s", qPrintable(message));
        QVERIFY(message.startsWith(u"“张三”没有读出来："_s));
        QVERIFY(failures[1][0].toString().startsWith(u"“王五”没有读出来："_s));

        // A server is reachable again: the next call connects and speaks.
        restorePath.dismiss();
        qputenv("PATH", path);
        QVERIFY(QFile::remove(runDir));
        QVERIFY(QDir().mkdir(runDir));
        QProcess server;
        server.start(u"speech-dispatcher"_s, {u"--run-single"_s, u"--socket-path"_s, runDir + u"/speechd.sock"_s,
                                                 u"--pid-file"_s, runDir + u"/speechd.pid"_s, u"--timeout"_s, u"30"_s});
        QVERIFY(server.waitForStarted(5000));
        const auto stopServer = qScopeGuard([&server] {
            server.terminate();
            server.waitForFinished(5000);
        });
        // Loading the synthesis modules takes seconds on a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(runDir + u"/speechd.sock"_s), 30000);
        QVERIFY2(heardSaying(voice, u"李四"_s, 20000), qPrintable(reported(failures)));
        QCOMPARE(failures.size(), 2);
    }

    void serverKilledWhileInUseIsReplacedAndSpeechComesBack()
    {
        SpeechRuntime runtime;
        QTemporaryDir dir;
        const QString socket = dir.filePath(u"speechd.sock"_s);
        qputenv("SPEECHD_ADDRESS", "unix_socket:" + QFile::encodeName(socket));
        const auto restoreAddress = qScopeGuard([] { qunsetenv("SPEECHD_ADDRESS"); });
        QProcess server;
        const auto startServer = [&] {
            server.start(u"speech-dispatcher"_s, {u"--run-single"_s, u"--socket-path"_s, socket, u"--pid-file"_s,
                                                     dir.filePath(u"speechd.pid"_s), u"--timeout"_s, u"60"_s});
            if (!server.waitForStarted(5000))
                return false;
            QElapsedTimer clock;
            clock.start();
            while (!QFile::exists(socket) && clock.elapsed() < 30000)
                QTest::qWait(50);
            return QFile::exists(socket);
        };
        const auto stopServer = qScopeGuard([&server] {
            server.kill();
            server.waitForFinished(5000);
        });

        QVERIFY2(startServer(), "speech-dispatcher had made no socket after 30 s");
        TSpVoice voice;
        QSignalSpy failures(&voice, &SpeechOutput::failed);
        {
            SinkRecording recording;
            QVERIFY(recording.start());
            voice.Speak(u"张三"_s, QString());
            QVERIFY(heard(recording, 20000));
        }

        // The server dies between two stops: the client starts its own on the socket
        // the user chose, and the next stop is heard.
        for (const qint64 module : SpeechServers::childrenOf(server.processId()))
            ::kill(pid_t(module), SIGKILL);
        server.kill();
        QVERIFY(server.waitForFinished(5000));
        QFile::remove(socket);
        QVERIFY2(heardSaying(voice, u"李四"_s, 30000), qPrintable(reported(failures)));
        QVERIFY2(failures.isEmpty(), qPrintable(reported(failures)));
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    SpeechTest test;
    return Requirement::execSuite(test, argc, argv, SinkRecording::testSink());
}
#include "tst_speech.moc"
