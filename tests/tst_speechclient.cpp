#include "speech/SpeechBounds.h"
#include "speech/SsipConnection.h"
#include "speech/TSpVoice.h"
#include "tests/support/FakeSpeechServer.h"
#include "tests/support/Requirement.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <grp.h>
#include <unistd.h>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Spoken = FakeSpeechServer::Spoken;

// The program's bounds, shortened so that a row waits seconds, not tens of them, yet
// long enough for a fake server on a loaded machine under the sanitizers.
const Speech::Bounds Bounds{
    .reply = 2000ms, .end = 2000ms, .beginShared = 10000ms, .beginOwn = 2000ms, .beginCold = 4000ms, .start = 5000ms};
// A loaded machine runs its timers late, but never by seconds.
constexpr int Margin = 3000;
// What a client reports of one outage it reports at once: a second report would be here by then.
constexpr int Settle = 1000;
constexpr int ReplyBoundMs = int(Bounds.reply.count());
constexpr int EndBoundMs = int(Bounds.end.count());
constexpr int StartBoundMs = int(Bounds.start.count());
constexpr int OwnBeginBoundMs = int(Bounds.beginOwn.count());
constexpr int ColdBeginBoundMs = int(Bounds.beginCold.count());

const QString PinyinVoice = u"Chinese (Mandarin, latin as Pinyin)"_s;
const QStringList MandarinVoices = {u"Chinese (Mandarin, latin as English)"_s, PinyinVoice};

// The client reads SPEECHD_ADDRESS when it connects.
std::unique_ptr<TSpVoice> clientOf(const QString& socket)
{
    qputenv("SPEECHD_ADDRESS", "unix_socket:" + QFile::encodeName(socket));
    return std::make_unique<TSpVoice>(TSpVoice::Connecting::AtFirstCall, Bounds);
}

// A speech client of the server on that socket, with the failures it reports.
struct Client {
    explicit Client(const QString& socket) : voice(clientOf(socket)), failures(voice.get(), &SpeechOutput::failed) {}

    QStringList messages() const
    {
        QStringList all;
        for (const QList<QVariant>& failure : failures)
            all << failure[0].toString();
        return all;
    }
    QString reported() const { return u"failures: ["_s + messages().join(u" | "_s) + u"]"_s; }

    std::unique_ptr<TSpVoice> voice;
    QSignalSpy failures;
};

// What the fake received, for the message of a check that failed.
QString received(const FakeSpeechServer& fake)
{
    QStringList connections;
    for (const QStringList& commands : fake.commands())
        connections << u"{"_s + commands.join(u" / "_s) + u"}"_s;
    QStringList messages;
    for (const Spoken& spoken : fake.spoken())
        messages << u"%1 \"%2\"%3%4"_s.arg(spoken.id)
                        .arg(spoken.text, spoken.begun ? u" begun"_s : QString(), spoken.ended ? u" ended"_s : QString());
    return u"commands: "_s + connections.join(u' ') + u"; messages: "_s + messages.join(u", "_s);
}

std::optional<Spoken> handed(const QList<Spoken>& all, const QString& text)
{
    const auto found = std::find_if(all.begin(), all.end(), [&](const Spoken& s) { return s.text == text; });
    return found == all.end() ? std::nullopt : std::optional(*found);
}

bool begun(const FakeSpeechServer& fake, const QString& text)
{
    const std::optional<Spoken> spoken = handed(fake.spoken(), text);
    return spoken && spoken->begun;
}

bool ended(const FakeSpeechServer& fake, const QString& text)
{
    const std::optional<Spoken> spoken = handed(fake.spoken(), text);
    return spoken && spoken->ended;
}

QStringList texts(const QList<Spoken>& spoken)
{
    QStringList all;
    for (const Spoken& s : spoken)
        all << s.text;
    return all;
}

// The longest the test's thread went without running its timers while this lived:
// a client that waits for its server would stop them for as long.
class EventLoopWatch {
public:
    EventLoopWatch()
    {
        sinceTick.start();
        ticker.callOnTimeout([this] { longest = std::max(longest, sinceTick.restart()); });
        ticker.start(10);
    }
    qint64 longestGapMs() const { return std::max(longest, sinceTick.elapsed()); }

private:
    QTimer ticker;
    QElapsedTimer sinceTick;
    qint64 longest = 0;
};

// A server the client started, as the fake program logged it.
struct StartedServer {
    qint64 pid = 0;
    QString socket;
};

// A killed child of this process stays a zombie until it is reaped, which may be as
// late as this process's end: it runs no more.
bool running(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    const qsizetype nameEnd = fields.lastIndexOf(')');
    return nameEnd >= 0 && fields.size() > nameEnd + 2 && fields[nameEnd + 2] != 'Z';
}

} // namespace

// The speech client against a server that answers late or never, goes away, is
// replaced, or is not a speech server at all: every name is spoken, or reported once.
class SpeechClientTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // No desktop server to find by mistake, and the fake in place of speech-dispatcher.
        for (const QTemporaryDir* directory : {&programDirectory, &emptyDirectory, &runtimeDirectory, &configDirectory})
            QVERIFY(directory->isValid());
        QVERIFY(QFile::link(QStringLiteral(FAKE_SPEECHD), programDirectory.filePath(u"speech-dispatcher"_s)));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDirectory.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configDirectory.path()));
        qputenv("ROLLCALL_FAKE_SPEECHD_LOG", QFile::encodeName(logPath()));
        // The sound server the client looks for before it starts a server.
        QVERIFY(writeFile(soundSocket(), {}));
    }

    void init()
    {
        QFile::remove(logPath());
        QDir(configDirectory.path()).removeRecursively();
        QDir().mkpath(configDirectory.path());
        qputenv("PATH", QFile::encodeName(programDirectory.path()));
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(soundSocket()));
        qunsetenv("ROLLCALL_FAKE_SPEECHD");
        qunsetenv("SPEECHD_ADDRESS");
    }

    // A server left behind by a row that failed half-way.
    void cleanup()
    {
        for (const StartedServer& server : serversStarted())
            ::kill(pid_t(server.pid), SIGKILL);
    }

    // The window's handler opens a modal box, whose event loop runs while the teacher
    // reads it: the server may go away meanwhile, and the connection with it.
    void reportArrivesAfterTheSocketHandlerHasReturned()
    {
        FakeSpeechServer fake;
        QVERIFY(fake.start());
        fake.refuseNames();
        Client client(fake.socketPath());
        int boxes = 0;
        QObject::connect(client.voice.get(), &SpeechOutput::failed, client.voice.get(), [&] {
            if (++boxes > 1)
                return;
            QEventLoop box;
            const QPointer<SsipConnection> connection = client.voice->findChild<SsipConnection*>();
            QVERIFY(connection);
            QObject::connect(connection, &QObject::destroyed, &box, &QEventLoop::quit);
            fake.stop();
            box.exec();
        });
        client.voice->Speak(u"Anna"_s, {});
        QTRY_VERIFY2(boxes > 0, qPrintable(received(fake)));
        QTest::qWait(Settle);

        QVERIFY2(client.failures.size() == 1, qPrintable(client.reported()));
        QVERIFY2(client.messages().first().contains(u"Anna"_s), qPrintable(client.reported()));
    }

    void frozenServerIsReportedOnceWithEveryName_data()
    {
        QTest::addColumn<bool>("spokenBefore");
        QTest::newRow("frozen from its first answer") << false;
        QTest::newRow("frozen after speaking a name") << true;
    }
    void frozenServerIsReportedOnceWithEveryName()
    {
        QFETCH(bool, spokenBefore);
        FakeSpeechServer fake;
        QVERIFY(fake.start());
        Client client(fake.socketPath());
        if (spokenBefore) {
            client.voice->Speak(u"Zoe"_s, {});
            QTRY_VERIFY2(ended(fake, u"Zoe"_s), qPrintable(received(fake)));
        }
        fake.freeze();

        const EventLoopWatch watch;
        client.voice->Speak(u"Anna"_s, {});
        QTest::qWait(ReplyBoundMs / 2);
        // Handed over while the client waits on the frozen server.
        client.voice->Speak(u"Bert"_s, {});
        QTRY_VERIFY2_WITH_TIMEOUT(!client.failures.isEmpty(), qPrintable(received(fake)), ReplyBoundMs + Margin);
        QTest::qWait(Settle);

        QVERIFY2(client.failures.size() == 1, qPrintable(client.reported()));
        const QString message = client.messages().first();
        QVERIFY2(message.contains(u"Anna"_s) && message.contains(u"Bert"_s), qPrintable(message));
        QVERIFY2(watch.longestGapMs() < 1000, qPrintable(u"the thread stopped for %1 ms"_s.arg(watch.longestGapMs())));

        // The rest of the run speaks through a server of its own, not silence.
        client.voice->Speak(u"Cora"_s, {});
        QTRY_VERIFY2_WITH_TIMEOUT(saidByOwnServer().contains(u"Cora"_s), qPrintable(client.reported()), StartBoundMs + Margin);
        QCOMPARE(client.failures.size(), 1);
        QCOMPARE(fake.commands().size(), 1);
    }

    void lateServerSpeaksEveryName()
    {
        FakeSpeechServer fake;
        QVERIFY(fake.start());
        fake.answerLate(Bounds.reply / 2);
        Client client(fake.socketPath());
        client.voice->SetVolume(100);
        client.voice->SetRate(0);
        client.voice->Speak(u"Anna"_s, {});
        client.voice->Speak(u"Bert"_s, {});

        // A few dozen lines, each answered late.
        QTRY_VERIFY2_WITH_TIMEOUT(ended(fake, u"Bert"_s), qPrintable(received(fake) + u' ' + client.reported()), 60000);
        QCOMPARE(texts(fake.spoken()), (QStringList{u"Anna"_s, u"Bert"_s}));
        QVERIFY2(client.failures.isEmpty(), qPrintable(client.reported()));
        QCOMPARE(fake.commands().size(), 1);
    }

    void speechOfAnotherProgramAheadIsWaitedFor()
    {
        FakeSpeechServer fake;
        QVERIFY(fake.start());
        fake.holdSpeech();
        Client client(fake.socketPath());
        client.voice->Speak(u"Anna"_s, {});
        QTRY_VERIFY2(handed(fake.spoken(), u"Anna"_s), qPrintable(received(fake)));

        // Longer than the bounds on answers, on sounding, on starting and on beginning on
        // a server of its own; on a shared one only a name not begun for much longer, as
        // with a voice module that died, is given up on.
        QTest::qWait(std::max({ReplyBoundMs, EndBoundMs, StartBoundMs, OwnBeginBoundMs}) + Settle);
        QVERIFY2(client.failures.isEmpty(), qPrintable(client.reported()));
        fake.releaseSpeech();
        QTRY_VERIFY2(ended(fake, u"Anna"_s), qPrintable(received(fake)));
        QTest::qWait(Settle);

        QVERIFY2(client.failures.isEmpty(), qPrintable(client.reported()));
        QCOMPARE(texts(fake.spoken()), QStringList{u"Anna"_s});
        QCOMPARE(fake.commands().size(), 1);
    }

    void nameCancelledByAnotherProgramIsLeftAlone_data()
    {
        QTest::addColumn<bool>("whileSpoken");
        QTest::newRow("before it began") << false;
        QTest::newRow("while it was spoken") << true;
    }
    void nameCancelledByAnotherProgramIsLeftAlone()
    {
        QFETCH(bool, whileSpoken);
        FakeSpeechServer fake;
        QVERIFY(fake.start());
        if (whileSpoken)
            fake.beginWithoutEnding();
        else
            fake.holdSpeech();
        Client client(fake.socketPath());
        client.voice->Speak(u"Anna"_s, {});
        QTRY_VERIFY2(handed(fake.spoken(), u"Anna"_s) && begun(fake, u"Anna"_s) == whileSpoken, qPrintable(received(fake)));

        fake.cancelFromAnotherClient();
        client.voice->Speak(u"Bert"_s, {});
        QTRY_VERIFY2(handed(fake.spoken(), u"Bert"_s), qPrintable(received(fake)));
        QTest::qWait(Settle);

        QVERIFY2(client.failures.isEmpty(), qPrintable(client.reported()));
        // Cancelled on purpose: not handed over again, and the connection is kept.
        QCOMPARE(texts(fake.spoken()), (QStringList{u"Anna"_s, u"Bert"_s}));
        QCOMPARE(fake.commands().size(), 1);
    }

    void nameInFlightIsSpokenOnceByTheNextServer()
    {
        FakeSpeechServer fake;
        QVERIFY(fake.start());
        Client client(fake.socketPath());
        client.voice->Speak(u"Anna"_s, {});
        QTRY_VERIFY2(ended(fake, u"Anna"_s), qPrintable(received(fake)));
        fake.holdSpeech();
        client.voice->Speak(u"Bert"_s, {});
        QTRY_VERIFY2(handed(fake.spoken(), u"Bert"_s), qPrintable(received(fake)));
        const QList<Spoken> before = fake.spoken();

        // Replaced in one step: the client finds the new server when it notices.
        fake.stop();
        QVERIFY(fake.start());
        QTRY_VERIFY2_WITH_TIMEOUT(ended(fake, u"Bert"_s), qPrintable(received(fake) + u' ' + client.reported()),
                                  StartBoundMs + Margin);
        client.voice->Speak(u"Cora"_s, {});
        QTRY_VERIFY2(ended(fake, u"Cora"_s), qPrintable(received(fake)));
        QTest::qWait(Settle);

        // The new server counts from 1: Cora has the id Bert had on the old one.
        QCOMPARE(handed(fake.spoken(), u"Cora"_s)->id, handed(before, u"Bert"_s)->id);
        QCOMPARE(texts(fake.spoken()), (QStringList{u"Bert"_s, u"Cora"_s}));
        QVERIFY2(client.failures.isEmpty(), qPrintable(client.reported()));
    }

    void refusedConnectionIsOneFailure_data()
    {
        QTest::addColumn<bool>("socketFileLeft");
        QTest::newRow("no socket file") << false;
        QTest::newRow("socket file of a killed server") << true;
    }
    void refusedConnectionIsOneFailure()
    {
        QFETCH(bool, socketFileLeft);
        qputenv("PATH", QFile::encodeName(emptyDirectory.path()));
        FakeSpeechServer fake;
        if (socketFileLeft) {
            QVERIFY(fake.start());
            fake.stop();
            QVERIFY(QFile::exists(fake.socketPath()));
        }
        Client client(fake.socketPath());
        client.voice->SetVolume(100);
        client.voice->SetRate(0);
        client.voice->Speak(u"Anna"_s, {});
        QTRY_VERIFY2_WITH_TIMEOUT(!client.failures.isEmpty(), qPrintable(client.reported()), StartBoundMs + Margin);
        QTest::qWait(Settle);
        // One outage, one box.
        QVERIFY2(client.failures.size() == 1, qPrintable(client.reported()));
        QVERIFY2(client.messages().first().contains(u"没有安装"_s), qPrintable(client.reported()));

        QVERIFY(fake.start());
        client.voice->Speak(u"Bert"_s, {});
        QTRY_VERIFY2_WITH_TIMEOUT(ended(fake, u"Bert"_s), qPrintable(received(fake) + u' ' + client.reported()),
                                  StartBoundMs + Margin);
        QCOMPARE(client.failures.size(), 1);
    }

    void programHoldingTheSocketIsNeverSignalled_data()
    {
        QTest::addColumn<QStringList>("holderArguments");
        QTest::newRow("never answers") << QStringList();
        QTest::newRow("answers what is not SSIP") << QStringList{u"--garbage"_s};
    }
    void programHoldingTheSocketIsNeverSignalled()
    {
        QFETCH(QStringList, holderArguments);
        const QTemporaryDir directory;
        QVERIFY(directory.isValid());
        const QString socket = directory.filePath(u"speechd.sock"_s);
        QProcess holder;
        holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder.start(QCoreApplication::applicationDirPath() + u"/socket_holder"_s, QStringList{socket} + holderArguments);
        QVERIFY(holder.waitForReadyRead(5000));
        const auto endHolder = qScopeGuard([&holder] {
            holder.kill();
            holder.waitForFinished(5000);
        });

        Client client(socket);
        client.voice->SetVolume(100);
        client.voice->SetRate(0);
        client.voice->Speak(u"Anna"_s, {});
        QTRY_VERIFY2_WITH_TIMEOUT(!client.failures.isEmpty(), qPrintable(client.reported()), ReplyBoundMs + Margin);
        QTest::qWait(Settle);

        QVERIFY2(client.failures.size() == 1, qPrintable(client.reported()));
        QVERIFY2(client.messages().first().contains(u"Anna"_s), qPrintable(client.reported()));
        QVERIFY2(holder.state() == QProcess::Running,
                 qPrintable(u"the holder ended (exit status %1, code %2)"_s.arg(int(holder.exitStatus())).arg(holder.exitCode())));
    }

    void nameWithoutSoundIsReportedAsWritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reading");
        QTest::newRow("plain") << u"Alice"_s << QString();
        QTest::newRow("percent sign and digit") << u"100%1"_s << QString();
        QTest::newRow("two placeholders") << u"%1%2"_s << QString();
        QTest::newRow("teacher's reading") << u"小明"_s << u"明明"_s;
    }
    void nameWithoutSoundIsReportedAsWritten()
    {
        QFETCH(QString, name);
        QFETCH(QString, reading);
        FakeSpeechServer fake;
        QVERIFY(fake.start());
        fake.beginWithoutEnding();
        Client client(fake.socketPath());
        client.voice->Speak(name, reading);
        QTRY_VERIFY2(fake.spoken().size() == 1 && fake.spoken().first().begun, qPrintable(received(fake)));

        QTRY_VERIFY2_WITH_TIMEOUT(!client.failures.isEmpty(), qPrintable(received(fake)), EndBoundMs + Margin);
        QTest::qWait(Settle);
        QVERIFY2(client.failures.size() == 1, qPrintable(client.reported()));
        const QString message = client.messages().first();
        QVERIFY2(message.contains(name), qPrintable(message));
        QVERIFY2(message.contains(u"声音输出"_s), qPrintable(message));
    }

    void eachNameIsSpokenWithItsVoice_data()
    {
        // A name of the other kind goes first, on the same connection: its settings
        // must not carry over.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reading");
        QTest::addColumn<QString>("sentStart");
        QTest::addColumn<bool>("mandarin"); // else in the locale's language, with no Mandarin voice

        QTest::newRow("Han name") << u"Alice"_s << u"张三"_s << QString() << u"张三"_s << true;
        QTest::newRow("English name after a Han one") << u"张三"_s << u"Alice"_s << QString() << u"Alice"_s << false;
        QTest::newRow("surname with a reading of its own") << u"Alice"_s << u"单雄信"_s << QString() << u"善雄信"_s << true;
        QTest::newRow("teacher's reading") << u"Alice"_s << u"小明"_s << u"明明"_s << u"明明"_s << true;
    }
    void eachNameIsSpokenWithItsVoice()
    {
        QFETCH(QString, before);
        QFETCH(QString, name);
        QFETCH(QString, reading);
        QFETCH(QString, sentStart);
        QFETCH(bool, mandarin);
        FakeSpeechServer fake;
        QVERIFY(fake.start());
        Client client(fake.socketPath());
        client.voice->Speak(before, {});
        client.voice->Speak(name, reading);
        QTRY_VERIFY2(fake.spoken().size() == 2 && fake.spoken().last().ended, qPrintable(received(fake)));

        const Spoken spoken = fake.spoken().last();
        QVERIFY2(spoken.text.startsWith(sentStart), qPrintable(spoken.text));
        if (mandarin) {
            QCOMPARE(spoken.voice, PinyinVoice);
        } else {
            // The tests run with LANG=C.UTF-8.
            QCOMPARE(spoken.language, u"en"_s);
            QVERIFY2(!MandarinVoices.contains(spoken.voice), qPrintable(spoken.voice));
        }
        QVERIFY2(client.failures.isEmpty(), qPrintable(client.reported()));
    }

    // A name in two scripts: each part by the voice of its language, and the name
    // reported once when it cannot be said.
    void mixedNameIsSaidPartByPart()
    {
        FakeSpeechServer fake;
        QVERIFY(fake.start());
        Client client(fake.socketPath());
        client.voice->Speak(u"Alice 李"_s, {});
        QTRY_VERIFY2(ended(fake, u"李"_s), qPrintable(received(fake)));
        const QList<Spoken> spoken = fake.spoken();
        QCOMPARE(texts(spoken), (QStringList{u"Alice"_s, u"李"_s}));
        QCOMPARE(spoken[0].language, u"en"_s);
        QVERIFY2(!MandarinVoices.contains(spoken[0].voice), qPrintable(spoken[0].voice));
        QCOMPARE(spoken[1].voice, PinyinVoice);

        fake.beginWithoutEnding();
        client.voice->Speak(u"Bob 王"_s, {});
        QTRY_VERIFY2_WITH_TIMEOUT(!client.failures.isEmpty(), qPrintable(received(fake)), EndBoundMs + Margin);
        QTest::qWait(Settle);
        QVERIFY2(client.failures.size() == 1, qPrintable(client.reported()));
        QCOMPARE(client.messages().first().count(u"Bob 王"_s), 1);
        QVERIFY2(client.messages().first().contains(u"声音输出"_s), qPrintable(client.reported()));
    }

    // Without a voice that reads characters as Mandarin a Chinese name is said wrong, or
    // spelt out in English: the teacher is told once what to install, English names are said.
    void noMandarinVoiceIsReportedOnceWithThePackage()
    {
        FakeSpeechServer fake;
        QVERIFY(fake.start());
        fake.offerNoMandarinVoice();
        Client client(fake.socketPath());
        client.voice->Speak(u"张三"_s, {});
        client.voice->Speak(u"Alice"_s, {});
        client.voice->Speak(u"李四"_s, {});
        client.voice->Speak(u"Bert"_s, {});
        QTRY_VERIFY2(ended(fake, u"Bert"_s), qPrintable(received(fake)));
        QTest::qWait(Settle);

        QCOMPARE(texts(fake.spoken()), (QStringList{u"Alice"_s, u"Bert"_s}));
        QVERIFY2(client.failures.size() == 1, qPrintable(client.reported()));
        QVERIFY2(client.messages().first().contains(u"张三"_s), qPrintable(client.reported()));
        QVERIFY2(client.messages().first().contains(u"speech-dispatcher-espeak-ng"_s), qPrintable(client.reported()));
    }

    // The list takes lines of megabytes; the server is given what a voice can say of one.
    void veryLongNameIsCutToWhatCanBeSaid()
    {
        FakeSpeechServer fake;
        QVERIFY(fake.start());
        Client client(fake.socketPath());
        const QString name(4 * 1024 * 1024, u'a');
        client.voice->Speak(name, {});
        QTRY_VERIFY2(fake.spoken().size() == 1 && fake.spoken().first().ended, qPrintable(client.reported()));
        QVERIFY(name.startsWith(fake.spoken().first().text));
        QVERIFY2(fake.spoken().first().text.size() <= 200, qPrintable(QString::number(fake.spoken().first().text.size())));
        QVERIFY2(client.failures.isEmpty(), qPrintable(client.reported()));
    }

    // An empty display has nothing to say: the server is never handed an empty message,
    // which it would begin and end in silence.
    void emptyNameSendsNothing()
    {
        FakeSpeechServer fake;
        QVERIFY(fake.start());
        Client client(fake.socketPath());
        client.voice->Speak(QString(), {});
        client.voice->Speak(QString(), u"明明"_s);
        client.voice->Speak(u"Anna"_s, {});
        QTRY_VERIFY2(ended(fake, u"Anna"_s), qPrintable(received(fake)));
        QCOMPARE(texts(fake.spoken()), QStringList{u"Anna"_s});
        QVERIFY2(client.failures.isEmpty(), qPrintable(client.reported()));
    }

    // The editor that 编辑名单 opens outlives rollcall; a speech connection it inherited
    // would keep rollcall's client alive at the server.
    void openedProgramsInheritNoConnection()
    {
        FakeSpeechServer fake;
        QVERIFY(fake.start());
        Client client(fake.socketPath());
        client.voice->Speak(u"Anna"_s, {});
        QTRY_VERIFY2(ended(fake, u"Anna"_s), qPrintable(received(fake)));

        QProcess opened;
        opened.start(u"/bin/sh"_s, {u"-c"_s, u"for fd in /proc/$$/fd/*; do /bin/readlink \"$fd\"; done"_s});
        QVERIFY(opened.waitForFinished(10000));
        const QStringList descriptors = QString::fromLocal8Bit(opened.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(!descriptors.isEmpty(), qPrintable(QString::fromLocal8Bit(opened.readAllStandardError())));
        QVERIFY2(descriptors.filter(u"socket:"_s).isEmpty(), qPrintable(descriptors.join(u' ')));
        QCOMPARE(fake.openConnections(), 1);
    }

    void closingOnAFrozenServerDoesNotWait_data()
    {
        QTest::addColumn<bool>("nameSounding");
        QTest::newRow("frozen while connecting") << false;
        QTest::newRow("frozen while a name sounds") << true;
    }
    void closingOnAFrozenServerDoesNotWait()
    {
        QFETCH(bool, nameSounding);
        FakeSpeechServer fake;
        QVERIFY(fake.start());
        Client client(fake.socketPath());
        if (nameSounding) {
            fake.beginWithoutEnding();
            client.voice->Speak(u"Anna"_s, {});
            QTRY_VERIFY2(begun(fake, u"Anna"_s), qPrintable(received(fake)));
            fake.freeze();
        } else {
            fake.freeze();
            client.voice->Speak(u"Anna"_s, {});
            QTRY_VERIFY2(!fake.commands().isEmpty() && !fake.commands().first().isEmpty(), qPrintable(received(fake)));
        }

        QElapsedTimer clock;
        clock.start();
        client.voice.reset();
        const qint64 closingMs = clock.elapsed();
        QVERIFY2(closingMs < 100, qPrintable(u"closing took %1 ms"_s.arg(closingMs)));
        QTRY_COMPARE(fake.openConnections(), 0);
    }

    // Nobody serves on the user's socket: the client's own server is one that no other
    // program finds, and it ends with the client.
    void ownServerIsPrivateAndEndsWithTheClient()
    {
        auto voice = std::make_unique<TSpVoice>(TSpVoice::Connecting::AtFirstCall, Bounds);
        QSignalSpy failures(voice.get(), &SpeechOutput::failed);
        voice->Speak(u"Anna"_s, {});
        QTRY_VERIFY2_WITH_TIMEOUT(saidByOwnServer().contains(u"Anna"_s), qPrintable(reported(failures)),
                                  StartBoundMs + Margin);

        const QList<StartedServer> servers = serversStarted();
        QCOMPARE(servers.size(), 1);
        const QFileInfo directory(QFileInfo(servers[0].socket).absolutePath());
        QCOMPARE(directory.absoluteDir().absolutePath(), QFileInfo(runtimeDirectory.path()).absoluteFilePath());
        QCOMPARE(directory.permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                                             | QFile::WriteUser | QFile::ExeUser),
                 QFile::Permissions());
        QVERIFY(!QFile::exists(runtimeDirectory.filePath(u"speech-dispatcher/speechd.sock"_s)));

        // Killed, not waited for: it ends as soon as the system has carried out the kill.
        voice.reset();
        QTRY_VERIFY(!running(servers[0].pid));
        QVERIFY(!QFileInfo::exists(directory.absoluteFilePath()));
        QVERIFY2(failures.isEmpty(), qPrintable(reported(failures)));
    }

    // A rollcall killed outright takes its server along: nothing of it is left to speak.
    void ownServerEndsWhenTheProgramIsKilled()
    {
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QCoreApplication::applicationDirPath() + u"/speech_client"_s, {u"Anna"_s});
        QVERIFY(program.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(saidByOwnServer().contains(u"Anna"_s), StartBoundMs + Margin);
        const QList<StartedServer> servers = serversStarted();
        QCOMPARE(servers.size(), 1);
        QVERIFY(running(servers[0].pid));

        program.kill();
        QVERIFY(program.waitForFinished(5000));
        QTRY_VERIFY2(!running(servers[0].pid), "the server outlived the program that started it");
    }

    // Without pidfd_open (kernels before 5.3) the client still learns that its server
    // ended, and reaps it.
    void ownServerIsReapedWithoutPidfd()
    {
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QCoreApplication::applicationDirPath() + u"/speech_client"_s, {u"--without-pidfd"_s, u"Anna"_s});
        QVERIFY(program.waitForStarted(5000));
        const auto endProgram = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished(5000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(saidByOwnServer().contains(u"Anna"_s), StartBoundMs + Margin);
        const qint64 server = serversStarted().first().pid;

        ::kill(pid_t(server), SIGKILL);
        // Gone from the process table, not left there as a zombie.
        QTRY_VERIFY2(!QFile::exists(u"/proc/%1"_s.arg(server)), "the server that ended was never reaped");
        QCOMPARE(program.state(), QProcess::Running);
    }

    void ownServerIsStartedOnlyWhereItCanSpeak_data()
    {
        QTest::addColumn<QByteArray>("userConfig"); // none when null
        QTest::addColumn<QByteArray>("pulseServer");
        QTest::addColumn<QString>("reported"); // empty: started, and the name is said

        const QByteArray here = "unix:" + QFile::encodeName(soundSocket());
        const QByteArray nowhere = "unix:" + QFile::encodeName(runtimeDirectory.filePath(u"no-sound-server"_s));
        QTest::newRow("sound server") << QByteArray() << here << QString();
        QTest::newRow("PULSE_SERVER on another machine") << QByteArray() << QByteArray("tcp:192.0.2.1:4713") << QString();
        QTest::newRow("DisableAutoSpawn in the user's settings")
            << QByteArray("Timeout 5\nDisableAutoSpawn\n") << here << u"DisableAutoSpawn"_s;
        QTest::newRow("DisableAutoSpawn commented out") << QByteArray("# DisableAutoSpawn\n") << here << QString();
        QTest::newRow("no sound server") << QByteArray() << nowhere << u"没有声音输出"_s;
        QTest::newRow("no sound server, but ALSA in the settings")
            << QByteArray("AudioOutputMethod \"alsa\"\n") << nowhere << QString();
        QTest::newRow("no sound server, and PulseAudio in the settings")
            << QByteArray("AudioOutputMethod \"pulse\"\n") << nowhere << u"没有声音输出"_s;
    }
    void ownServerIsStartedOnlyWhereItCanSpeak()
    {
        QFETCH(QByteArray, userConfig);
        QFETCH(QByteArray, pulseServer);
        QFETCH(QString, reported);
        if (!userConfig.isNull()) {
            QVERIFY(QDir().mkpath(configDirectory.filePath(u"speech-dispatcher"_s)));
            QVERIFY(writeFile(configDirectory.filePath(u"speech-dispatcher/speechd.conf"_s), userConfig));
        }
        // ALSA settings of the user's own, which may send the sound anywhere.
        if (userConfig.contains("alsa")) {
            QVERIFY(QDir().mkpath(configDirectory.filePath(u"alsa"_s)));
            QVERIFY(writeFile(configDirectory.filePath(u"alsa/asoundrc"_s), {}));
        }
        qputenv("PULSE_SERVER", pulseServer);
        TSpVoice voice(TSpVoice::Connecting::AtFirstCall, Bounds);
        QSignalSpy failures(&voice, &SpeechOutput::failed);
        // Start-up's volume and rate cost no name: no box before the teacher stops on one.
        voice.SetVolume(100);
        voice.SetRate(0);
        QTest::qWait(Settle);
        QVERIFY2(failures.isEmpty(), qPrintable(this->reported(failures)));
        voice.Speak(u"Anna"_s, {});
        if (reported.isEmpty()) {
            QTRY_VERIFY2_WITH_TIMEOUT(saidByOwnServer().contains(u"Anna"_s), qPrintable(this->reported(failures)),
                                      StartBoundMs + Margin);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!failures.isEmpty(), StartBoundMs + Margin);
        QVERIFY2(failures[0][0].toString().contains(reported), qPrintable(this->reported(failures)));
        // Said once: the next stops are quiet, and no server is ever started.
        voice.Speak(u"Bert"_s, {});
        QTest::qWait(Settle);
        QCOMPARE(failures.size(), 1);
        QVERIFY(serversStarted().isEmpty());
    }

    // A dead voice module on its own server: the name is reported within the short
    // bound, and a new server takes over at once.
    void deadVoiceOnOwnServerIsReportedAndReplaced()
    {
        qputenv("ROLLCALL_FAKE_SPEECHD", "mute,speak");
        TSpVoice voice(TSpVoice::Connecting::AtFirstCall, Bounds);
        QSignalSpy failures(&voice, &SpeechOutput::failed);
        voice.Speak(u"Anna"_s, {});
        QTRY_VERIFY_WITH_TIMEOUT(!failures.isEmpty(), StartBoundMs + ColdBeginBoundMs + Margin);
        QVERIFY2(failures[0][0].toString().contains(u"Anna"_s), qPrintable(reported(failures)));
        QVERIFY2(failures[0][0].toString().contains(u"语音模块"_s), qPrintable(reported(failures)));
        QTRY_COMPARE(serversStarted().size(), 2);
        QTRY_VERIFY(!running(serversStarted()[0].pid));

        voice.Speak(u"Bert"_s, {});
        QTRY_VERIFY_WITH_TIMEOUT(saidByOwnServer().contains(u"Bert"_s), Margin);
        QCOMPARE(failures.size(), 1);
    }

    // A server whose voice module died says a recorded sentence for every name; no
    // event says so, its voice list does.
    void nameSaidByTheDummyModuleIsReported_data()
    {
        QTest::addColumn<bool>("ownServer");
        QTest::newRow("the user's server") << false;
        QTest::newRow("its own server") << true;
    }
    void nameSaidByTheDummyModuleIsReported()
    {
        QFETCH(bool, ownServer);
        FakeSpeechServer fake;
        std::unique_ptr<TSpVoice> voice;
        if (ownServer) {
            qputenv("ROLLCALL_FAKE_SPEECHD", "dummy,speak");
            voice = std::make_unique<TSpVoice>(TSpVoice::Connecting::AtFirstCall, Bounds);
        } else {
            QVERIFY(fake.start());
            voice = clientOf(fake.socketPath());
        }
        QSignalSpy failures(voice.get(), &SpeechOutput::failed);
        if (!ownServer) {
            voice->Speak(u"Zoe"_s, {});
            QTRY_VERIFY2(ended(fake, u"Zoe"_s), qPrintable(received(fake)));
            fake.loseVoiceModule();
        }
        voice->Speak(u"Anna"_s, {});
        QTRY_VERIFY_WITH_TIMEOUT(!failures.isEmpty(), StartBoundMs + Margin);
        QVERIFY2(failures[0][0].toString().contains(u"Anna"_s), qPrintable(reported(failures)));
        QVERIFY2(failures[0][0].toString().contains(u"录好的"_s), qPrintable(reported(failures)));

        // The next name is said by a server with a voice: a new one of its own.
        voice->Speak(u"Bert"_s, {});
        QTRY_VERIFY_WITH_TIMEOUT(saidByOwnServer().contains(u"Bert"_s), StartBoundMs + Margin);
        QCOMPARE(failures.size(), 1);
        if (!ownServer)
            QVERIFY(!handed(fake.spoken(), u"Bert"_s));
    }

    // A voice list asked for while a name is said makes speech-dispatcher break the
    // name off and say it again: the client asks only once its names are said.
    void voiceListIsNeverAskedWhileANameIsSaid()
    {
        FakeSpeechServer fake;
        QVERIFY(fake.start());
        Client client(fake.socketPath());
        client.voice->Speak(u"张三"_s, {});
        client.voice->Speak(u"Anna"_s, {});
        QTRY_VERIFY2(ended(fake, u"Anna"_s), qPrintable(received(fake)));
        client.voice->Speak(u"李四"_s, {});
        QTRY_VERIFY2(ended(fake, u"李四"_s), qPrintable(received(fake)));
        QTest::qWait(Settle);
        const QStringList whileSpeaking = fake.commandsWhileSpeaking();
        QVERIFY2(!whileSpeaking.contains(u"LIST SYNTHESIS_VOICES"_s), qPrintable(whileSpeaking.join(u" / "_s)));
        QVERIFY2(client.failures.isEmpty(), qPrintable(client.reported()));
    }

    // A fresh server opens its sound output and loads its dictionary before its first
    // name begins, which takes longer than any later name waits.
    void firstNameOnAFreshServerIsGivenTimeToLoad()
    {
        qputenv("ROLLCALL_FAKE_SPEECHD", "cold,speak");
        TSpVoice voice(TSpVoice::Connecting::AtFirstCall, Bounds);
        QSignalSpy failures(&voice, &SpeechOutput::failed);
        voice.Speak(u"Anna"_s, {});
        QTRY_VERIFY2_WITH_TIMEOUT(saidByOwnServer().contains(u"Anna"_s), qPrintable(reported(failures)),
                                  StartBoundMs + ColdBeginBoundMs + Margin);
        QVERIFY2(failures.isEmpty(), qPrintable(reported(failures)));
        QCOMPARE(serversStarted().size(), 1);
    }

    // A server is replaced once for a dead voice; a replacement that fails before it
    // has said a name is left as it is, not replaced by one more that fails in turn.
    void failingReplacementIsNotReplacedAgain()
    {
        qputenv("ROLLCALL_FAKE_SPEECHD", "mute");
        TSpVoice voice(TSpVoice::Connecting::AtFirstCall, Bounds);
        QSignalSpy failures(&voice, &SpeechOutput::failed);
        voice.Speak(u"Anna"_s, {});
        QTRY_VERIFY_WITH_TIMEOUT(!failures.isEmpty(), StartBoundMs + ColdBeginBoundMs + Margin);
        QTRY_COMPARE(serversStarted().size(), 2);

        voice.Speak(u"Bert"_s, {});
        QTRY_VERIFY_WITH_TIMEOUT(failures.size() == 2, StartBoundMs + ColdBeginBoundMs + Margin);
        QVERIFY2(failures[1][0].toString().contains(u"Bert"_s), qPrintable(reported(failures)));
        QVERIFY2(failures[1][0].toString().contains(u"不再重新启动"_s), qPrintable(reported(failures)));
        QTest::qWait(Settle);
        QCOMPARE(serversStarted().size(), 2);
        QVERIFY(running(serversStarted()[1].pid));
    }

    // Whatever keeps the client from the user's server, its own speaks instead.
    void unusableUserSocketLeadsToItsOwnServer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a loop of links") << u"loop"_s;
        QTest::newRow("a path too long for a socket") << u"long"_s;
        QTest::newRow("another user's server") << u"other user"_s;
    }
    void unusableUserSocketLeadsToItsOwnServer()
    {
        QFETCH(QString, kind);
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        QString socket = directory.filePath(u"speechd.sock"_s);
        QProcess holder;
        const auto endHolder = qScopeGuard([&holder] {
            holder.kill();
            holder.waitForFinished(5000);
        });
        if (kind == u"loop") {
            QVERIFY(QFile::link(socket, socket));
        } else if (kind == u"long") {
            socket = directory.filePath(QString(200, u'x'));
        } else {
            REQUIRE_ROOT("only root can start a server as another user");
            QVERIFY(QFile::setPermissions(directory.path(), QFile::Permissions(0x7777)));
            // The other user may not reach the build tree (a clone in a folder of root's
            // own): the holder runs from the shared folder.
            const QString program = directory.filePath(u"socket_holder"_s);
            QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + u"/socket_holder"_s, program));
            holder.setChildProcessModifier([] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(2);
            });
            holder.start(program, {socket});
            QVERIFY(holder.waitForReadyRead(5000));
        }
        Client client(socket);
        client.voice->Speak(u"Anna"_s, {});
        QTRY_VERIFY2_WITH_TIMEOUT(saidByOwnServer().contains(u"Anna"_s), qPrintable(client.reported()),
                                  StartBoundMs + Margin);
        QVERIFY2(client.failures.isEmpty(), qPrintable(client.reported()));
    }

    // The server keeps the names a departed client queued and says them later: a
    // client that leaves cancels them, also while the server reads a name's text, and
    // also when it leaves because the server stopped answering.
    void leavingCancelsTheNamesStillQueued_data()
    {
        QTest::addColumn<bool>("frozen");
        QTest::newRow("left while the server reads a name's text") << false;
        QTest::newRow("left a server that stopped answering") << true;
    }
    void leavingCancelsTheNamesStillQueued()
    {
        QFETCH(bool, frozen);
        FakeSpeechServer fake;
        QVERIFY(fake.start());
        fake.holdSpeech();
        auto client = std::make_unique<Client>(fake.socketPath());
        client->voice->Speak(u"Anna"_s, {});
        QTRY_VERIFY2(handed(fake.spoken(), u"Anna"_s), qPrintable(received(fake)));
        if (frozen) {
            fake.freeze();
            client->voice->Speak(u"Bert"_s, {});
            QTRY_VERIFY_WITH_TIMEOUT(!client->failures.isEmpty(), ReplyBoundMs + Margin);
            QTRY_VERIFY2(fake.commands().first().contains(u"CANCEL self"_s), qPrintable(received(fake)));
            return;
        }
        fake.answerLate(std::chrono::milliseconds(Settle));
        client->voice->Speak(u"Bert"_s, {});
        // Bert's SPEAK is in, and its answer, after which the text follows, is not out yet.
        QTRY_VERIFY2_WITH_TIMEOUT(fake.commands().first().count(u"SPEAK"_s) == 2, qPrintable(received(fake)),
                                  20 * Settle);
        client.reset();
        QTRY_COMPARE(fake.openConnections(), 0);
        fake.releaseSpeech();
        QTest::qWait(Settle);
        QVERIFY2(!begun(fake, u"Anna"_s), qPrintable(received(fake)));
        QVERIFY2(!begun(fake, u"Bert"_s), qPrintable(received(fake)));
    }

    // A name set to be said with a voice the server will not take is reported, once,
    // and never said with another voice.
    void refusedSettingIsReportedOnce()
    {
        FakeSpeechServer fake;
        QVERIFY(fake.start());
        fake.refuseSetting(u"SYNTHESIS_VOICE"_s);
        Client client(fake.socketPath());
        client.voice->Speak(u"张三"_s, {});
        QTRY_VERIFY_WITH_TIMEOUT(!client.failures.isEmpty(), ReplyBoundMs + Margin);
        QVERIFY2(client.messages().first().contains(u"张三"_s), qPrintable(client.reported()));
        QVERIFY2(client.messages().first().contains(u"SYNTHESIS_VOICE"_s), qPrintable(client.reported()));
        client.voice->Speak(u"李四"_s, {});
        QTest::qWait(Settle);
        QVERIFY2(client.failures.size() == 1, qPrintable(client.reported()));
        QVERIFY2(fake.spoken().isEmpty(), qPrintable(received(fake)));
    }

    // The dummy module's recorded sentence outlasts any name: a name that began and
    // does not end is told as the dummy module's, not as a session without sound.
    void nameThatDoesNotEndOnTheDummyModuleIsToldAsSuch()
    {
        FakeSpeechServer fake;
        QVERIFY(fake.start());
        Client client(fake.socketPath());
        client.voice->Speak(u"Anna"_s, {});
        QTRY_VERIFY2(ended(fake, u"Anna"_s), qPrintable(received(fake)));
        QTest::qWait(Settle);
        fake.loseVoiceModule();
        fake.beginWithoutEnding();
        client.voice->Speak(u"Bert"_s, {});
        QTRY_VERIFY_WITH_TIMEOUT(!client.failures.isEmpty(), EndBoundMs + Margin);
        QVERIFY2(client.messages().first().contains(u"Bert"_s), qPrintable(client.reported()));
        QVERIFY2(client.messages().first().contains(u"录好的"_s), qPrintable(client.reported()));
    }

    // A peer that sends without end what nobody asked for is cut off: the client's
    // memory does not grow with it.
    void peerSendingWithoutEndIsCutOff()
    {
        FakeSpeechServer fake;
        QVERIFY(fake.start());
        Client client(fake.socketPath());
        client.voice->Speak(u"Anna"_s, {});
        QTRY_VERIFY2(ended(fake, u"Anna"_s), qPrintable(received(fake)));
        QTest::qWait(Settle);
        fake.flood();
        QTRY_VERIFY2_WITH_TIMEOUT(!client.failures.isEmpty(), qPrintable(received(fake)), 10 * Settle);
        QVERIFY2(client.messages().first().contains(u"协议"_s), qPrintable(client.reported()));
        QTRY_COMPARE(fake.openConnections(), 0);
    }

private:
    QString logPath() const { return programDirectory.filePath(u"servers.log"_s); }
    QString soundSocket() const { return runtimeDirectory.filePath(u"sound-server"_s); }

    QList<QStringList> logLines(const QString& kind) const
    {
        QList<QStringList> lines;
        const QByteArray log = readFile(logPath()).value_or(QByteArray());
        for (const QByteArray& line : log.split('\n')) {
            const QStringList fields = QString::fromUtf8(line).split(u' ');
            if (fields.size() >= 3 && fields[0] == kind)
                lines << fields;
        }
        return lines;
    }
    QList<StartedServer> serversStarted() const
    {
        QList<StartedServer> servers;
        for (const QStringList& fields : logLines(u"start"_s))
            servers << StartedServer{fields[1].toLongLong(), fields.sliced(2).join(u' ')};
        return servers;
    }
    QStringList saidByOwnServer() const
    {
        QStringList said;
        for (const QStringList& fields : logLines(u"said"_s))
            said << fields.sliced(2).join(u' ');
        return said;
    }
    static QString reported(const QSignalSpy& failures)
    {
        QStringList all;
        for (const QList<QVariant>& failure : failures)
            all << failure[0].toString();
        return u"failures: ["_s + all.join(u" | "_s) + u"]"_s;
    }

    QTemporaryDir programDirectory;
    QTemporaryDir emptyDirectory;
    QTemporaryDir runtimeDirectory;
    QTemporaryDir configDirectory;
};

QTEST_GUILESS_MAIN(SpeechClientTest)
#include "tst_speechclient.moc"
