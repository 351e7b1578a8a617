/*
 * Feeds fixed bytes and strings to the reply reader, the voice choice, the settings parser and the
 * splitting of names, and compares what comes back. Each function ending in _data fills a table,
 * and Qt Test runs the function of the same name without that ending once for each row. QFETCH
 * finds a column by its name, so the variable must have the name and type given to addColumn.
 * Readers are built inside the test functions, so no row sees bytes left over from another.
 */
#include "speech/SpeechEnvironment.h"
#include "speech/SsipReader.h"
#include "speech/VoiceChoice.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The pieces of the speech client that need no server: reading its replies, choosing
// the Mandarin voice from what it offers, and reading the server's settings.
class SsipTest : public QObject {
    Q_OBJECT
private slots:
    void repliesAndEventsAreCutOutHoweverTheBytesArrive_data()
    {
        // Bytes handed over per append. The whole input is shorter than 1000 bytes, so the first
        // row sends it in one piece.
        QTest::addColumn<int>("chunk");
        QTest::newRow("all at once") << 1000;
        QTest::newRow("byte by byte") << 1;
        // The first line, "225-17", is six characters, so a piece of 7 ends just after its \r and
        // the next piece starts with the \n.
        QTest::newRow("split inside the line break") << 7;
    }
    void repliesAndEventsAreCutOutHoweverTheBytesArrive()
    {
        QFETCH(int, chunk);
        // Three messages back to back: a reply with one data line, an event with two, and a list
        // with one. A dash after the code marks a data line, a space the line that closes the
        // message.
        const QByteArray bytes = "225-17\r\n225 OK MESSAGE QUEUED\r\n701-17\r\n701-3\r\n701 BEGIN\r\n"
                                 "249-Chinese (Mandarin, latin as Pinyin)\tcmn-LATN-PINYIN\tnone\r\n249 OK VOICE LIST SENT\r\n";
        SsipReader reader;
        QList<SsipMessage> messages;
        for (qsizetype at = 0; at < bytes.size(); at += chunk) {
            reader.append(bytes.mid(at, chunk));
            // One append can complete several messages, or none. With a chunk of 1000 all three
            // come out of a single append, so the reader has to be drained each time.
            while (const auto message = reader.next())
                messages << *message;
        }
        QCOMPARE(messages.size(), 3);
        QCOMPARE(messages[0].code, 225);
        QCOMPARE(messages[0].data, QByteArrayList{"17"});
        QVERIFY(!messages[0].isEvent());
        QCOMPARE(messages[1].code, 701);
        QVERIFY(messages[1].isEvent());
        QCOMPARE(messages[1].data, (QByteArrayList{"17", "3"}));
        // The tabs inside a voice's line do not split it: the reader hands it on as one entry, in
        // the form mandarinVoice() takes.
        QCOMPARE(messages[2].data.size(), 1);
        QCOMPARE(messages[2].text, "OK VOICE LIST SENT");
    }

    void aLineThatIsNotTheProtocolIsReportedAsSuch_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("no code") << QByteArray("HTTP/1.1 400 Bad Request\r\n");
        QTest::newRow("code without separator") << QByteArray("225\r\n");
        QTest::newRow("empty line") << QByteArray("\r\n");
        QTest::newRow("a code no server sends") << QByteArray("000 OK\r\n");
        // Number parsing that allows a sign would take "+25" for 25, so three characters that
        // convert to a number are not enough to make a code.
        QTest::newRow("a code with a sign") << QByteArray("+25 OK\r\n");
    }
    void aLineThatIsNotTheProtocolIsReportedAsSuch()
    {
        QFETCH(QByteArray, line);
        SsipReader reader;
        reader.append(line);
        const auto message = reader.next();
        QVERIFY(message);
        // Code 0 is how the reader reports a line it cannot accept. It still returns a message, so
        // a caller can tell this from having too few bytes.
        QCOMPARE(message->code, 0);
    }

    // A peer that is not a speech server may send without end: what the reader keeps
    // of it is bounded, and it says so as soon as a bound is passed.
    void whatIsNotAMessageIsCutOffAtItsBound_data()
    {
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<qsizetype>("bound");
        QTest::newRow("a line without an end") << QByteArray(4096, 'x') << SsipReader::MaxLine;
        // Each line here is short and complete, so MaxLine is never passed; only the sum of lines
        // that never close a message can stop it.
        QTest::newRow("a message without a last line") << QByteArray("700-flood\r\n") << SsipReader::MaxMessage;
    }
    void whatIsNotAMessageIsCutOffAtItsBound()
    {
        QFETCH(QByteArray, piece);
        QFETCH(qsizetype, bound);
        SsipReader reader;
        qsizetype sent = 0;
        std::optional<SsipMessage> message;
        // Stopping at twice the bound lets a reader that never reports fail the check below
        // instead of looping for ever.
        while (!message && sent <= 2 * bound) {
            reader.append(piece);
            sent += piece.size();
            message = reader.next();
        }
        QVERIFY2(message, "the reader kept everything");
        QCOMPARE(message->code, 0);
        // The report must come with the piece that passes the bound. Were the bound 10000, pieces
        // of 4096 would pass it at 12288, within the 14096 allowed here.
        QVERIFY(sent <= bound + piece.size());
        reader.append("225 OK\r\n");
        // After a cut-off even a well-formed reply gives no message: the reader does not pick up
        // the protocol again.
        QVERIFY(!reader.next());
    }

    // Far below either bound: a voice list of every language is read whole.
    void aLongVoiceListIsOneMessage()
    {
        SsipReader reader;
        const QByteArray line = "249-Chinese (Mandarin, latin as Pinyin)\tcmn-LATN-PINYIN\tnone\r\n";
        // 20000 lines of 62 bytes make 1.24 million bytes in one append. MaxMessage must leave
        // room for a list of this size.
        reader.append(line.repeated(20000) + "249 OK VOICE LIST SENT\r\n");
        const std::optional<SsipMessage> message = reader.next();
        QVERIFY(message);
        QCOMPARE(message->code, 249);
        QCOMPARE(message->data.size(), 20000);
    }

    void theMandarinVoiceReadsCharactersAsMandarin_data()
    {
        QTest::addColumn<QByteArrayList>("voices");
        QTest::addColumn<QString>("chosen"); // empty: none
        // Tagged plain cmn, yet not acceptable: the tag alone does not decide, as the second row
        // shows.
        const QByteArray english = "Chinese (Mandarin, latin as English)\tcmn\tnone";
        const QByteArray pinyin = "Chinese (Mandarin, latin as Pinyin)\tcmn-LATN-PINYIN\tnone";
        // The "+Annie" variant has the same language tag and is listed first, so taking the first
        // match would give the wrong name.
        QTest::newRow("espeak-ng: the pinyin voice, wherever it is listed")
            << QByteArrayList{"English (America)\ten-US\tnone", english,
                              "Chinese (Mandarin, latin as Pinyin)+Annie\tcmn-LATN-PINYIN\tAnnie", pinyin}
            << u"Chinese (Mandarin, latin as Pinyin)"_s;
        QTest::newRow("only the voice that spells pinyin in English: none")
            << QByteArrayList{english, "Chinese (Cantonese)\tyue\tnone"} << QString();
        QTest::newRow("another engine's Mandarin voice")
            << QByteArrayList{"English\ten\tnone", "Huihui\tzh-CN\tnone"} << u"Huihui"_s;
        // Both tags start with zh, so that prefix is not enough to accept a voice.
        QTest::newRow("Cantonese is not Mandarin")
            << QByteArrayList{"Chinese (Cantonese)\tzh-yue\tnone", "Sinji\tzh-HK\tnone"} << QString();
        QTest::newRow("nothing listed") << QByteArrayList{} << QString();
    }
    void theMandarinVoiceReadsCharactersAsMandarin()
    {
        QFETCH(QByteArrayList, voices);
        QFETCH(QString, chosen);
        const std::optional<SynthesisVoice> voice = mandarinVoice(voices);
        QCOMPARE(voice ? voice->name : QString(), chosen);
    }

    // Read as speech-dispatcher reads them: DisableAutoSpawn counts wherever a line
    // begins with it, after spaces only; the last AudioOutputMethod holds.
    void serverSettingsAreReadAsTheServerReadsThem_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("autoSpawnDisabled");
        QTest::addColumn<QStringList>("outputs");
        QTest::newRow("Debian's own") << QByteArray("# DisableAutoSpawn\n# AudioOutputMethod \"pulse\"\n") << false
                                      << QStringList();
        QTest::newRow("disabled") << QByteArray("Timeout 5\nDisableAutoSpawn\n") << true << QStringList();
        QTest::newRow("disabled, indented") << QByteArray("   DisableAutoSpawn\n") << true << QStringList();
        QTest::newRow("a tab before it is not the server's match") << QByteArray("\tDisableAutoSpawn\n") << false
                                                                   << QStringList();
        // The later line replaces the earlier one; adding to it would give pulse, alsa, pulse. The
        // value is split at the comma, put in lower case and kept in its order.
        QTest::newRow("outputs, the last setting holds")
            << QByteArray("AudioOutputMethod \"pulse\"\nAudioOutputMethod \"ALSA,pulse\"\n") << false
            << QStringList{u"alsa"_s, u"pulse"_s};
        QTest::newRow("output without quotes") << QByteArray("AudioOutputMethod oss\n") << false << QStringList{u"oss"_s};
    }
    void serverSettingsAreReadAsTheServerReadsThem()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, autoSpawnDisabled);
        QFETCH(QStringList, outputs);
        const SpeechServerConfig config = parseSpeechServerConfig(u"speechd.conf"_s, contents);
        QCOMPARE(config.autoSpawnDisabled, autoSpawnDisabled);
        QCOMPARE(config.audioOutputs, outputs);
    }

    void eachPartOfANameGoesToTheVoiceOfItsLanguage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<VoiceRun>>("runs");
        QTest::newRow("Chinese") << u"张三"_s << QList<VoiceRun>{{u"张三"_s, true}};
        QTest::newRow("English") << u"Alice Brown"_s << QList<VoiceRun>{{u"Alice Brown"_s, false}};
        // The flag is true for the part with Han characters. The space between two runs belongs to
        // neither.
        QTest::newRow("English, then Chinese") << u"Alice 李"_s << QList<VoiceRun>{{u"Alice"_s, false}, {u"李"_s, true}};
        QTest::newRow("back and forth") << u"李Alice王"_s
                                        << QList<VoiceRun>{{u"李"_s, true}, {u"Alice"_s, false}, {u"王"_s, true}};
        // The leading 3 has nothing to follow and joins the run after it. The comma stays with 李四,
        // the space before Bob is dropped, and the 2 stays with Bob.
        QTest::newRow("digits and signs stay with the part they follow")
            << u"3班 李四, Bob 2"_s << QList<VoiceRun>{{u"3班 李四,"_s, true}, {u"Bob 2"_s, false}};
        // 𠀋 takes two UTF-16 units, so code that looks at one QChar at a time would not see a Han
        // character.
        QTest::newRow("outside the basic plane") << u"Li 𠀋"_s << QList<VoiceRun>{{u"Li"_s, false}, {u"𠀋"_s, true}};
    }
    void eachPartOfANameGoesToTheVoiceOfItsLanguage()
    {
        QFETCH(QString, name);
        QFETCH(QList<VoiceRun>, runs);
        QCOMPARE(voiceRuns(name), runs);
    }

    void hanCharactersAreFoundOutsideTheBasicPlane()
    {
        QVERIFY(containsHan(u"李四"_s));
        QVERIFY(containsHan(u"Li 𠀋"_s));
        QVERIFY(!containsHan(u"Alice Brown"_s));
        QVERIFY(!containsHan(u"ㄌㄧˇ"_s)); // bopomofo is read letter by letter, not as a name
    }
};

QTEST_GUILESS_MAIN(SsipTest)
#include "tst_ssip.moc"
