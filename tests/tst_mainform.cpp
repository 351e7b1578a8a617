/*
 * Drives the whole form as a user would: a test builds a FormFixture from list and settings
 * content, clicks controls by name, and compares captions, message boxes, recorded speech and
 * files on disk. Rolling advances with the event loop, so a test waits with QTRY_COMPARE for a
 * name to come up, and waits a fixed time where the display must stand still. Two clicks with no
 * wait between them stop the roll before its first tick, which leaves the displayed text unchanged
 * and so predictable. The recorder of opened URLs is renewed around each test, so no test sees
 * another's.
 */
#include "tests/support/FormFixture.h"
#include "tests/support/OpenedUrls.h"

#include <QFile>
#include <QUrl>

using namespace Qt::StringLiterals;

class MainFormTest : public QObject {
    Q_OBJECT
private slots:
    void init() { opened.emplace(); } // no test may start a real desktop opener
    void cleanup() { opened.reset(); }

    void missingListIsReportedAndNothingIsEverChosen()
    {
        FormFixture fixture({.list = FormFixture::NoFile});
        QCOMPARE(fixture.boxes().size(), 1);
        QCOMPARE(fixture.boxes()[0].kind, MessageBoxes::Kind::Error);
        QCOMPARE(fixture.boxes()[0].title, u"tst_mainform"_s);
        // The form closes the message with a full stop; the loader's own text has none.
        QCOMPARE(fixture.boxes()[0].text,
                 u"Cannot open file \"%1\". No such file or directory."_s.arg(fixture.listPath()));

        fixture.click(u"sButton1"_s);
        // With no entries there is no line to show, so the first tick replaces the text with an
        // empty string instead of failing.
        QTRY_COMPARE(fixture.nameDisplay()->text(), QString());
        fixture.click(u"sButton1"_s);
        QCOMPARE(fixture.boxes().size(), 1);
    }

    void emptyListWarns_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("zero bytes") << QByteArray();
        // Three bytes on disk but no entry once decoded: emptiness is judged by the list, not by
        // the file size.
        QTest::newRow("only a byte-order mark") << QByteArray("\xEF\xBB\xBF");
    }
    void emptyListWarns()
    {
        QFETCH(QByteArray, content);
        FormFixture fixture({.list = content});
        QCOMPARE(fixture.boxes().size(), 1);
        // A list that could be read but has nobody in it is a Message, while one that cannot be
        // read is an Error.
        QCOMPARE(fixture.boxes()[0].kind, MessageBoxes::Kind::Message);
        QCOMPARE(fixture.boxes()[0].text, u"名单里没人！"_s);
    }

    void rollsThroughTheListAndStopsOnAName()
    {
        FormFixture fixture({.list = "A\nB\nC\n"});
        QVERIFY(fixture.boxes().isEmpty());
        QCOMPARE(fixture.startButton()->text(), u"开始"_s);
        QCOMPARE(fixture.nameDisplay()->text(), u"别紧张"_s);

        fixture.click(u"sButton1"_s);
        QCOMPARE(fixture.startButton()->text(), u"就你了"_s);
        QTRY_COMPARE(fixture.nameDisplay()->text(), u"A"_s);
        QTRY_COMPARE(fixture.nameDisplay()->text(), u"B"_s);
        QTRY_COMPARE(fixture.nameDisplay()->text(), u"C"_s);
        QTRY_COMPARE(fixture.nameDisplay()->text(), u"A"_s);

        fixture.click(u"sButton1"_s);
        QCOMPARE(fixture.startButton()->text(), u"开始"_s);
        // Read after the stop instead of assumed to be A, so the test does not depend on how the
        // click falls between two ticks.
        const QString chosen = fixture.nameDisplay()->text();
        // qWait keeps the event loop running, so a roll that had not really stopped would get its
        // chance to change the name.
        QTest::qWait(200);
        QCOMPARE(fixture.nameDisplay()->text(), chosen);
    }

    void stopWithinOneTickKeepsTheDisplay()
    {
        FormFixture fixture({.list = "A\nB\n"});
        fixture.click(u"sButton1"_s);
        // No events are waited for between the clicks, so the first tick has not come. Starting by
        // itself must not touch the display.
        fixture.click(u"sButton1"_s);
        QCOMPARE(fixture.startButton()->text(), u"开始"_s);
        QTest::qWait(150);
        QCOMPARE(fixture.nameDisplay()->text(), u"别紧张"_s);
    }

    // Desktops that add keyboard accelerators to every button (KDE Plasma does for Qt
    // programs) rewrite the caption; the button must start and stop all the same.
    void captionRewrittenByTheDesktopStillStartsAndStops_data()
    {
        // The two captions are set by hand, one before the starting click and one before the
        // stopping click.
        QTest::addColumn<QString>("idle");
        QTest::addColumn<QString>("rolling");
        QTest::newRow("accelerator after the text") << u"开始(&K)"_s << u"就你了(&J)"_s;
        QTest::newRow("accelerator on the first letter") << u"&开始"_s << u"&就你了"_s;
    }
    void captionRewrittenByTheDesktopStillStartsAndStops()
    {
        QFETCH(QString, idle);
        QFETCH(QString, rolling);
        FormFixture fixture({.list = "A\nB\nC\n", .settings = "[Convention]\nSpeak=1\n"});
        // Starting with the voice on records the volume and the rate; they are dropped here so
        // that the later comparison sees only what the clicks caused.
        fixture.spoken.clear();

        fixture.startButton()->setText(idle);
        fixture.click(u"sButton1"_s);
        // The click writes the plain caption again. A button that decided by comparing its text
        // with 开始 would not recognise 开始(&K) and would fail here.
        QCOMPARE(fixture.startButton()->text(), u"就你了"_s);
        // B is the second entry, so the roll has gone past its first tick and is really running.
        QTRY_COMPARE(fixture.nameDisplay()->text(), u"B"_s);

        fixture.startButton()->setText(rolling);
        fixture.click(u"sButton1"_s);
        QCOMPARE(fixture.startButton()->text(), u"开始"_s);
        const QString chosen = fixture.nameDisplay()->text();
        // Exactly one entry: the stop spoke once and the start said nothing.
        QCOMPARE(fixture.spoken, QStringList{u"speak "_s + chosen});
        QTest::qWait(200);
        QCOMPARE(fixture.nameDisplay()->text(), chosen);
    }

    void ampersandIsShownNotUsedAsAccelerator()
    {
        FormFixture fixture({.list = "A&B\n"});
        fixture.click(u"sButton1"_s);
        QTRY_COMPARE(fixture.nameDisplay()->text(), u"A&B"_s);
        // text() gives back the string as it was set, so it cannot tell whether the ampersand is
        // drawn; the width can. Taken as an accelerator mark, "A&B" would measure no wider than
        // "AB". The font is copied to make the two widths comparable.
        QLabel plain(u"AB"_s);
        plain.setFont(fixture.nameDisplay()->font());
        QVERIFY(fixture.nameDisplay()->sizeHint().width() > plain.sizeHint().width());
    }

    void editButtonOpensTheListInUseCreatingItWhenMissing()
    {
        FormFixture fixture({.list = FormFixture::NoFile});
        // Taken before the directory changes: the form has to keep the path it loaded from and not
        // work it out again at the click.
        const QString loadedFrom = fixture.listPath();
        QVERIFY(QDir::setCurrent(QDir::tempPath())); // a later change of directory does not matter
        fixture.click(u"编辑名单"_s);
        QTRY_COMPARE(opened->urls(), QList<QUrl>{QUrl::fromLocalFile(loadedFrom)});
        QVERIFY(fixture.boxes().size() == 1); // only the missing list at start-up
        QVERIFY(QFile::exists(loadedFrom));
        // QFileInfo gives size 0 for a missing file as well, so it is the exists() check before
        // this that proves the file was made.
        QCOMPARE(QFileInfo(loadedFrom).size(), 0);
    }

    void editButtonLeavesAnExistingListAlone()
    {
        FormFixture fixture({.list = "A\n"});
        fixture.click(u"编辑名单"_s);
        // Once the URL has arrived, the step that creates a missing list is over, so the content
        // read next is final.
        QTRY_COMPARE(opened->urls().size(), 1);
        // The substitute text makes a failed read differ from the expected content and shows up in
        // the failure output.
        QCOMPARE(readFile(fixture.listPath()).value_or("<unreadable>"), QByteArray("A\n"));
    }

    // Whatever keeps the list from opening, the user is told which file to open by hand.
    void editButtonSaysWhenTheListCannotBeOpened_data()
    {
        QTest::addColumn<QByteArray>("opener"); // what the desktop's opener does; empty: not installed
        QTest::addColumn<QString>("reason");
        QTest::newRow("no opener installed")
            << QByteArray() << u"There is no program to open it with: xdg-open is not installed."_s;
        // Status 3 has a message of its own; status 4, in the next row, is reported with its
        // number.
        QTest::newRow("no program for text files")
            << QByteArray("exit 3") << u"There is no program to open it with: xdg-open knows none for it."_s;
        QTest::newRow("the editor failed")
            << QByteArray("exit 4") << u"The program meant to open it failed: xdg-open ended with status 4."_s;
    }
    void editButtonSaysWhenTheListCannotBeOpened()
    {
        QFETCH(QByteArray, opener);
        QFETCH(QString, reason);
        // The recorder from init() has to go first, or its opener would still be in place for the
        // row that needs none.
        opened.reset();
        // Declared before the fixture, so it is destroyed after it and stays in force while the
        // form exists.
        std::optional<OwnPath> noOpener;
        if (opener.isEmpty())
            noOpener.emplace();
        else
            opened.emplace(opener);
        FormFixture fixture;
        fixture.click(u"编辑名单"_s);
        // The fixture's default files raise no box at start-up, so a single box can only come from
        // the edit button.
        QTRY_COMPARE(fixture.boxes().size(), 1);
        QCOMPARE(fixture.boxes()[0].kind, MessageBoxes::Kind::Error);
        QCOMPARE(fixture.boxes()[0].text, u"Cannot open \"%1\". "_s.arg(fixture.listPath()) + reason);
    }

    void noSettingsFileTurnsTheVoiceOnAndSavesIt()
    {
        FormFixture fixture({.settings = FormFixture::NoFile});
        QVERIFY(fixture.boxes().isEmpty());
        QVERIFY(fixture.voiceBox()->isChecked());
        // A missing settings file is no error: the voice defaults to on, and that choice is
        // written at once.
        QCOMPARE(fixture.configText(), QByteArray("[Convention]\nSpeak=1\n"));
        QCOMPARE(fixture.spoken, (QStringList{u"volume 100"_s, u"rate 0"_s}));
    }

    void voiceOffIsSilentAndWritesNothing()
    {
        // The CR LF breaks are deliberate: a needless rewrite of the file could show up as changed
        // bytes in the last comparison.
        FormFixture fixture({.settings = "[Convention]\r\nSpeak=0\r\n"});
        QVERIFY(!fixture.voiceBox()->isChecked());
        fixture.click(u"sButton1"_s);
        QTRY_COMPARE(fixture.nameDisplay()->text(), u"A"_s);
        fixture.click(u"sButton1"_s);
        QVERIFY(fixture.spoken.isEmpty());
        QCOMPARE(fixture.configText(), QByteArray("[Convention]\r\nSpeak=0\r\n"));
    }

    void theStopSpeaksTheChosenName()
    {
        FormFixture fixture({.list = "张三\n李四\n", .settings = "[Convention]\nSpeak=1\n"});
        fixture.click(u"sButton1"_s);
        // Waiting for the second name makes the stop fall on it, so the spoken name cannot simply
        // be the first line.
        QTRY_COMPARE(fixture.nameDisplay()->text(), u"李四"_s);
        fixture.click(u"sButton1"_s);
        QCOMPARE(fixture.startButton()->text(), u"开始"_s);
        QCOMPARE(fixture.spoken, (QStringList{u"volume 100"_s, u"rate 0"_s, u"speak 李四"_s}));

        fixture.click(u"sButton1"_s); // stopped within a tick: the same name again
        fixture.click(u"sButton1"_s);
        QCOMPARE(fixture.spoken.last(), u"speak 李四"_s);
    }

    // The teacher's reading changes what is heard, never what is shown or stored, and a
    // hand edit of the settings file counts from the next stop on.
    void theTeachersReadingIsSpokenAndTheNameShown()
    {
        // In [Readings] the key is the name as listed and the value is what the voice is given in
        // its place.
        const QByteArray settings = "[Convention]\nSpeak=1\n[Readings]\n单雄信=善雄信\n";
        FormFixture fixture({.list = "单雄信\n", .settings = settings});
        fixture.click(u"sButton1"_s);
        QTRY_COMPARE(fixture.nameDisplay()->text(), u"单雄信"_s);
        fixture.click(u"sButton1"_s);
        QCOMPARE(fixture.spoken.last(), u"speak 单雄信 as 善雄信"_s);

        const QByteArray edited = "[Convention]\nSpeak=1\n[Readings]\n单雄信=shan4 xiong2 xin4\n";
        QVERIFY(writeFile(fixture.configPath(), edited));
        // Start and stop within one tick keep the same name, so only the reading can differ. The
        // stop has to read the file again to find the edited one.
        fixture.click(u"sButton1"_s);
        fixture.click(u"sButton1"_s);
        QCOMPARE(fixture.nameDisplay()->text(), u"单雄信"_s);
        QCOMPARE(fixture.spoken.last(), u"speak 单雄信 as shan4 xiong2 xin4"_s);
        // Rolling and speaking must not write the settings back, or the hand edit would be lost.
        QCOMPARE(fixture.configText(), edited);
    }

    // A list line padded with spaces, ASCII or full-width, finds the name's reading;
    // the display keeps the line as written.
    void aPaddedNameFindsItsReading_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("a trailing space") << u"张三 "_s;
        QTest::newRow("a leading tab") << u"\t张三"_s;
        QTest::newRow("full-width spaces") << u"\u3000张三\u3000"_s;
    }
    void aPaddedNameFindsItsReading()
    {
        QFETCH(QString, line);
        FormFixture fixture({.list = (line + u'\n').toUtf8(),
                             .settings = "[Convention]\nSpeak=1\n[Readings]\n张三=章散\n"});
        fixture.click(u"sButton1"_s);
        QTRY_COMPARE(fixture.nameDisplay()->text(), line);
        fixture.click(u"sButton1"_s);
        // The record holds the padded line as the name: padding is ignored for looking up the
        // reading only.
        QCOMPARE(fixture.spoken.last(), u"speak %1 as 章散"_s.arg(line));
    }

    void turningTheVoiceOnLaterSpeaksAtTheEnginesOwnSettings()
    {
        FormFixture fixture;
        fixture.click(u"sCheckBox1"_s);
        fixture.click(u"sButton1"_s);
        fixture.click(u"sButton1"_s);
        // Volume and rate are sent at start-up, and only with the voice on, so none is recorded
        // here. The stop comes before the first tick, so the text spoken is the idle one.
        QCOMPARE(fixture.spoken, QStringList{u"speak 别紧张"_s});
    }

    void eachClickOfTheBoxIsSavedAtOnce()
    {
        FormFixture fixture({.settings = "[Other]\nkept=yes\n\n[Convention]\nSpeak=1\n"});
        fixture.click(u"sCheckBox1"_s);
        QVERIFY(fixture.configText().contains("[Convention]\nSpeak=0\n"));
        // Changing Speak must leave other sections and their keys in the file.
        QVERIFY(fixture.configText().contains("[Other]\nkept=yes\n"));
        fixture.click(u"sCheckBox1"_s);
        QVERIFY(fixture.configText().contains("[Convention]\nSpeak=1\n"));
        QVERIFY(fixture.configText().contains("[Other]\nkept=yes\n"));
    }

    void unsavableChoiceIsReportedAndTheFlagFollowsTheBox()
    {
        // A program directory that cannot hold a settings file, whoever runs the test.
        FormFixture fixture({.settings = FormFixture::NoFile,
                             .settingsDirectory = u"notadir/"_s,
                             .prepare = [](const QDir& dir) { QVERIFY(writeFile(dir.filePath(u"notadir"_s), "")); }});
        // notadir is a regular file, so nothing can be created below it, even by root, whom a
        // permission bit would not stop.
        const QString config = fixture.dir.filePath(u"notadir/Config.ini"_s);

        QCOMPARE(fixture.boxes().size(), 1);
        QCOMPARE(fixture.boxes()[0].text, u"Unable to write to %1."_s.arg(config));
        QVERIFY(fixture.voiceBox()->isChecked());
        QVERIFY(fixture.spoken.isEmpty()); // the failure ended the start-up before volume and rate

        fixture.click(u"sCheckBox1"_s);
        // This click turns the voice off. Saving fails again, but the flag still changes, so the
        // next stop is silent.
        QCOMPARE(fixture.boxes().size(), 2);
        fixture.click(u"sButton1"_s);
        fixture.click(u"sButton1"_s);
        QVERIFY(fixture.spoken.isEmpty());

        fixture.click(u"sCheckBox1"_s);
        // Back on: a third failed save, and yet the following stop speaks.
        QCOMPARE(fixture.boxes().size(), 3);
        fixture.click(u"sButton1"_s);
        fixture.click(u"sButton1"_s);
        QCOMPARE(fixture.spoken, QStringList{u"speak 别紧张"_s});
    }

    void speechFailuresReachTheErrorBox()
    {
        FormFixture fixture;
        auto* voice = fixture.form->findChild<SpeechOutput*>();
        QVERIFY(voice);
        // Emitted by the test in place of a real speech failure, to check the connection from the
        // voice to the error box and the added full stop.
        emit voice->failed(u"Failed to connect to speech-dispatcher"_s);
        QCOMPARE(fixture.boxes().size(), 1);
        QCOMPARE(fixture.boxes()[0].kind, MessageBoxes::Kind::Error);
        QCOMPARE(fixture.boxes()[0].text, u"Failed to connect to speech-dispatcher."_s);
    }

private:
    // Optional, so that a test can end the recorder early and put another opener in its place.
    std::optional<OpenedUrls> opened;
};

// Widgets need a QApplication, which this main creates. The moc file is included because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(MainFormTest)
#include "tst_mainform.moc"
