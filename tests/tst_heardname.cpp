#include "speech/TSpVoice.h"
#include "tests/support/Requirement.h"
#include "tests/support/SinkRecording.h"
#include "tests/support/SpeechServers.h"
#include "tests/support/SpeechSimilarity.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using SpeechSimilarity::Samples;

namespace {

// The margins, from measurements (Debian 12: espeak-ng 1.51, speech-dispatcher 0.11.4).
// The same words from speech-dispatcher and from espeak-ng's own command line, which
// speak a little faster and at other settings, are 0.9 to 2.7 apart; other words are
// 8 to 12.8 apart ("li three si four" against "lǐ sì", English against Mandarin).
// What was heard must be within this of the right reading:
constexpr double MaxDistanceToRight = 4.0;
// The surname rows are the close calls: the right and the wrong reading differ in one
// syllable's first sound and tone only, and are 2.0 to 2.1 apart. When the right one
// was said, its distance to the right reading was at most 0.85 of that to the wrong
// one; when the wrong one was said, at least 1.43 (every other row: under 0.31, and
// over 5). So what was heard must be nearer the right reading than this fraction of
// its distance to the wrong one, with about 30 % to spare either side:
constexpr double MaxRightToWrongRatio = 1.1;

// How espeak-ng itself says the parts, "|" between them, each with its voice, one
// after the other as the server says them: as separate messages, with a pause between.
std::optional<Samples> rendering(const QString& voices, const QString& texts, QString* error)
{
    constexpr int PauseMs = 300;
    const QStringList voice = voices.split(u'|');
    const QStringList text = texts.split(u'|');
    Samples all;
    for (qsizetype part = 0; part < voice.size(); ++part) {
        const std::optional<Samples> said = SpeechSimilarity::espeakRendering(voice[part], text[part], error);
        if (!said)
            return std::nullopt;
        if (part > 0)
            all.insert(all.end(), std::size_t(SpeechSimilarity::SampleRate * PauseMs / 1000), 0);
        const Samples sound = SpeechSimilarity::trimmed(*said);
        all.insert(all.end(), sound.begin(), sound.end());
    }
    return all;
}

// A name said once and whole is as long as espeak-ng's own rendering of it, give or
// take the server's other settings: measured 1.00 to 1.08 of the reference's voiced
// length (Debian 12, every row below). A name broken off and said again ("李—李四",
// 0.3 s of it, a gap, the whole name) is 1.6 to 2 of it; cut after 0.2 s and said again
// at once, 1.44. So what was heard must lie within these:
constexpr double MaxVoicedToReference = 1.3;
constexpr double MinVoicedToReference = 0.7;

QString reported(const QSignalSpy& failures)
{
    QStringList messages;
    for (const QList<QVariant>& failure : failures)
        messages << failure[0].toString();
    return u"nothing heard; failures reported: [%1]"_s.arg(messages.join(u" | "));
}

// What the sink heard of one stop: from before the name is handed over until it has
// ended. Speech that began before the recorder had attached to the sink would be cut.
std::optional<Samples> recorded(TSpVoice& voice, const QString& name, const QString& reading)
{
    SinkRecording recording;
    if (!recording.start() || !recording.waitUntilRecording(10000))
        return std::nullopt;
    voice.Speak(name, reading);
    if (!heard(recording, 30000))
        return std::nullopt;
    return SpeechSimilarity::fromPcm(recording.pcm());
}

// Said once and whole: as long as the reference, and in no more stretches.
QString brokenOffOrRepeated(const QString& name, const Samples& said, const Samples& reference)
{
    const SpeechSimilarity::Voicing heard = SpeechSimilarity::voicing(said);
    const SpeechSimilarity::Voicing right = SpeechSimilarity::voicing(reference);
    const double ratio = double(heard.voicedMs) / right.voicedMs;
    qInfo("%s: %d ms voiced in %d stretch(es); the reference %d ms in %d (ratio %.2f)", qPrintable(name),
          heard.voicedMs, heard.stretches, right.voicedMs, right.stretches, ratio);
    // Fewer stretches are no fault: the pause between the parts of a name is the server's own.
    if (ratio <= MaxVoicedToReference && ratio >= MinVoicedToReference && heard.stretches <= right.stretches)
        return {};
    return u"\"%1\" was not said once and whole: %2 ms of voice in %3 stretch(es), where espeak-ng's "
           "own rendering has %4 ms in %5"_s
        .arg(name)
        .arg(heard.voicedMs)
        .arg(heard.stretches)
        .arg(right.voicedMs)
        .arg(right.stretches);
}

// The test's own runtime directory, so that it never meets the desktop's speech server.
QTemporaryDir& runtimeDirectory()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

// What the real speech server says for a name, heard from the test sink and compared
// with espeak-ng's own rendering of the right reading and of a wrong one.
class HeardNameTest : public QObject {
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

    // The speech server the client started stops with the test, synthesis modules included.
    void cleanupTestCase()
    {
        SpeechServers::killAll(runtimeDirectory().path());
        SpeechServers::killAll(runtimeDirectory().path(), u"^sd_"_s);
    }

    void nameIsHeardAsItsReading_data()
    {
        QTest::addColumn<QString>("before"); // spoken first, unrecorded: its voice must not stay
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reading"); // empty: the name itself, surnames read as surnames
        QTest::addColumn<QString>("rightVoice"); // several, "|" between them, for a name in parts
        QTest::addColumn<QString>("rightText");
        QTest::addColumn<QString>("wrongVoice");
        QTest::addColumn<QString>("wrongText");

        // espeak-ng's "cmn" voice reads Latin as English, and its Han as pinyin with
        // tone digits, so that 李四 is "li three si four"; "cmn-latn-pinyin" reads
        // the pinyin as Mandarin.
        QTest::newRow("李四") << QString() << u"李四"_s << QString()
                            << u"cmn-latn-pinyin"_s << u"李四"_s << u"cmn"_s << u"李四"_s;
        QTest::newRow("王小明") << QString() << u"王小明"_s << QString()
                              << u"cmn-latn-pinyin"_s << u"王小明"_s << u"cmn"_s << u"王小明"_s;
        // Surnames with a reading of their own: 单 is Shàn, not dān; 曾 is Zēng, not céng.
        QTest::newRow("单雄信") << QString() << u"单雄信"_s << QString()
                              << u"cmn-latn-pinyin"_s << u"shan4 xiong2 xin4"_s
                              << u"cmn-latn-pinyin"_s << u"单雄信"_s;
        QTest::newRow("曾国藩") << QString() << u"曾国藩"_s << QString()
                              << u"cmn-latn-pinyin"_s << u"zeng1 guo2 fan1"_s
                              << u"cmn-latn-pinyin"_s << u"曾国藩"_s;
        // The tests run with LANG=C.UTF-8: the desktop's language is English, which the
        // server's espeak-ng module speaks with espeak-ng's en-us voice.
        QTest::newRow("Alice Brown after 李四") << u"李四"_s << u"Alice Brown"_s << QString()
                                     << u"en-us"_s << u"Alice Brown"_s << u"cmn-latn-pinyin"_s << u"Alice Brown"_s;
        // Traditional characters, and a name padded to line up in the list.
        QTest::newRow("單雄信") << QString() << u"單雄信"_s << QString()
                              << u"cmn-latn-pinyin"_s << u"shan4 xiong2 xin4"_s
                              << u"cmn-latn-pinyin"_s << u"單雄信"_s;
        QTest::newRow("单　雄信") << QString() << u"单　雄信"_s << QString()
                               << u"cmn-latn-pinyin"_s << u"shan4 xiong2 xin4"_s
                               << u"cmn-latn-pinyin"_s << u"单雄信"_s;
        // Each part of a mixed name in its own language, not all as pinyin.
        QTest::newRow("Alice 李") << QString() << u"Alice 李"_s << QString()
                                 << u"en-us|cmn-latn-pinyin"_s << u"Alice|李"_s
                                 << u"cmn-latn-pinyin"_s << u"Alice 李"_s;
        // The teacher set how 小明 is said.
        QTest::newRow("小明 read as 明明") << QString() << u"小明"_s << u"明明"_s
                                      << u"cmn-latn-pinyin"_s << u"明明"_s << u"cmn-latn-pinyin"_s << u"小明"_s;
    }

    void nameIsHeardAsItsReading()
    {
        QFETCH(QString, before);
        QFETCH(QString, name);
        QFETCH(QString, reading);
        QFETCH(QString, rightVoice);
        QFETCH(QString, rightText);
        QFETCH(QString, wrongVoice);
        QFETCH(QString, wrongText);

        QString error;
        const std::optional<Samples> right = rendering(rightVoice, rightText, &error);
        QVERIFY2(right, qPrintable(error));
        const std::optional<Samples> wrong = rendering(wrongVoice, wrongText, &error);
        QVERIFY2(wrong, qPrintable(error));

        TSpVoice voice;
        QSignalSpy failures(&voice, &SpeechOutput::failed);
        voice.SetVolume(100);
        voice.SetRate(0);
        if (!before.isEmpty())
            QVERIFY2(recorded(voice, before, {}), qPrintable(reported(failures)));
        const std::optional<Samples> said = recorded(voice, name, reading);
        QVERIFY2(said, qPrintable(reported(failures)));

        const double toRight = SpeechSimilarity::distance(*said, *right);
        const double toWrong = SpeechSimilarity::distance(*said, *wrong);
        const double rightToWrong = SpeechSimilarity::distance(*right, *wrong);
        qInfo("%s: distance to the right reading %.3f, to the wrong one %.3f (ratio %.3f); right to wrong %.3f",
              qPrintable(name), toRight, toWrong, toRight / toWrong, rightToWrong);
        QVERIFY(toRight >= 0 && toWrong >= 0);
        QVERIFY2(toRight < MaxDistanceToRight,
                 qPrintable(u"\"%1\" does not sound like %2 reading \"%3\" (distance %4)"_s
                                .arg(name, rightVoice, rightText).arg(toRight, 0, 'f', 3)));
        QVERIFY2(toRight < MaxRightToWrongRatio * toWrong,
                 qPrintable(u"\"%1\" is not clearly nearer to the right reading than to %2 reading \"%3\" "
                            "(distances %4 and %5)"_s
                                .arg(name, wrongVoice, wrongText)
                                .arg(toRight, 0, 'f', 3)
                                .arg(toWrong, 0, 'f', 3)));
        const QString notWhole = brokenOffOrRepeated(name, *said, *right);
        QVERIFY2(notWhole.isEmpty(), qPrintable(notWhole));
        QCOMPARE(failures.size(), 0);
    }

    // The bounds tell a name broken off and said again from the name said once: what
    // the teacher hears as "李—李四", made of espeak-ng's own rendering.
    void nameBrokenOffAndSaidAgainIsTold_data()
    {
        QTest::addColumn<int>("cutAtMs"); // 0: the name once, whole
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<bool>("told");
        QTest::newRow("said once") << 0 << 0 << false;
        QTest::newRow("cut after 300 ms, said again after a gap") << 300 << 200 << true;
        QTest::newRow("cut after 200 ms, said again at once") << 200 << 20 << true;
        QTest::newRow("said twice over") << 1000 << 300 << true;
    }
    void nameBrokenOffAndSaidAgainIsTold()
    {
        QFETCH(int, cutAtMs);
        QFETCH(int, gapMs);
        QFETCH(bool, told);
        QString error;
        const std::optional<Samples> rendered = rendering(u"cmn-latn-pinyin"_s, u"李四"_s, &error);
        QVERIFY2(rendered, qPrintable(error));
        const Samples name = SpeechSimilarity::trimmed(*rendered);
        Samples heard;
        if (cutAtMs > 0) {
            const auto cut = std::min(name.size(), std::size_t(SpeechSimilarity::SampleRate * cutAtMs / 1000));
            heard.assign(name.begin(), name.begin() + std::ptrdiff_t(cut));
            heard.insert(heard.end(), std::size_t(SpeechSimilarity::SampleRate * gapMs / 1000), 0);
        }
        heard.insert(heard.end(), name.begin(), name.end());
        QCOMPARE(!brokenOffOrRepeated(u"李四"_s, heard, *rendered).isEmpty(), told);
    }

    // Every stop says the name once and whole, however often the teacher stops: the
    // server must not be asked anything that makes it break the name off and say it
    // again, which it does now and then, so the name is said many times over.
    void everyStopSaysTheNameOnceAndWhole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("voice");
        QTest::newRow("李四") << u"李四"_s << u"cmn-latn-pinyin"_s;
        QTest::newRow("王小明") << u"王小明"_s << u"cmn-latn-pinyin"_s;
        QTest::newRow("Alice Brown") << u"Alice Brown"_s << u"en-us"_s;
    }
    void everyStopSaysTheNameOnceAndWhole()
    {
        QFETCH(QString, name);
        QFETCH(QString, voice);
        constexpr int Stops = 8;
        QString error;
        const std::optional<Samples> right = rendering(voice, name, &error);
        QVERIFY2(right, qPrintable(error));

        TSpVoice speech;
        QSignalSpy failures(&speech, &SpeechOutput::failed);
        speech.SetVolume(100);
        speech.SetRate(0);
        QStringList notWhole;
        for (int stop = 1; stop <= Stops; ++stop) {
            const std::optional<Samples> said = recorded(speech, name, {});
            QVERIFY2(said, qPrintable(u"stop %1: "_s.arg(stop) + reported(failures)));
            const QString why = brokenOffOrRepeated(name, *said, *right);
            if (!why.isEmpty())
                notWhole << u"stop %1: %2"_s.arg(stop).arg(why);
        }
        QVERIFY2(notWhole.isEmpty(), qPrintable(u"%1 of %2 stops: "_s.arg(notWhole.size()).arg(Stops) + notWhole.join(u"; ")));
        QCOMPARE(failures.size(), 0);
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    HeardNameTest test;
    return Requirement::execSuite(test, argc, argv, SinkRecording::testSink());
}
#include "tst_heardname.moc"
