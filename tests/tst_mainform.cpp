#include "app/MainForm.h"
#include "app/MessageBoxes.h"
#include "tests/support/OpenedUrls.h"
#include "tests/support/RecordingSpeech.h"
#include "tests/support/TestFiles.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

class MainFormTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        QVERIFY(QDir::setCurrent(dir->path()));
        boxes.clear();
        spoken.clear();
        QVERIFY(writeFile(configPath(), "[Convention]\nSpeak=0\n")); // silent unless a test wants the voice
        MessageBoxes::interceptForTests([this](const MessageBoxes::Shown& box) { boxes << box; });
        opened.emplace(); // no test may start a real desktop opener
    }
    void cleanup()
    {
        form.reset();
        opened.reset();
        MessageBoxes::interceptForTests({});
    }

    void missingListIsReportedAndNothingIsEverChosen()
    {
        createForm();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, MessageBoxes::Kind::Error);
        QCOMPARE(boxes[0].title, u"tst_mainform"_s);
        QCOMPARE(boxes[0].text, u"Cannot open file \"%1\". No such file or directory."_s.arg(listPath()));

        click(u"sButton1"_s);
        QTRY_COMPARE(label()->text(), QString());
        click(u"sButton1"_s);
        QCOMPARE(boxes.size(), 1);
    }

    void emptyListWarns_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("zero bytes") << QByteArray();
        QTest::newRow("only a byte-order mark") << QByteArray("\xEF\xBB\xBF");
    }
    void emptyListWarns()
    {
        QFETCH(QByteArray, content);
        writeList(content);
        createForm();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, MessageBoxes::Kind::Message);
        QCOMPARE(boxes[0].text, u"名单里没人！"_s);
    }

    void rollsThroughTheListAndStopsOnAName()
    {
        writeList("A\nB\nC\n");
        createForm();
        QVERIFY(boxes.isEmpty());
        QCOMPARE(button()->text(), u"开始"_s);
        QCOMPARE(label()->text(), u"别紧张"_s);

        click(u"sButton1"_s);
        QCOMPARE(button()->text(), u"就你了"_s);
        QTRY_COMPARE(label()->text(), u"A"_s);
        QTRY_COMPARE(label()->text(), u"B"_s);
        QTRY_COMPARE(label()->text(), u"C"_s);
        QTRY_COMPARE(label()->text(), u"A"_s);

        click(u"sButton1"_s);
        QCOMPARE(button()->text(), u"开始"_s);
        const QString chosen = label()->text();
        QTest::qWait(200);
        QCOMPARE(label()->text(), chosen);
    }

    void stopWithinOneTickKeepsTheDisplay()
    {
        writeList("A\nB\n");
        createForm();
        click(u"sButton1"_s);
        click(u"sButton1"_s);
        QCOMPARE(button()->text(), u"开始"_s);
        QTest::qWait(150);
        QCOMPARE(label()->text(), u"别紧张"_s);
    }

    // Desktops that add keyboard accelerators to every button (KDE Plasma does for Qt
    // programs) rewrite the caption; the button must start and stop all the same.
    void captionRewrittenByTheDesktopStillStartsAndStops_data()
    {
        QTest::addColumn<QString>("idle");
        QTest::addColumn<QString>("rolling");
        QTest::newRow("accelerator after the text") << u"开始(&K)"_s << u"就你了(&J)"_s;
        QTest::newRow("accelerator on the first letter") << u"&开始"_s << u"&就你了"_s;
    }
    void captionRewrittenByTheDesktopStillStartsAndStops()
    {
        QFETCH(QString, idle);
        QFETCH(QString, rolling);
        writeList("A\nB\nC\n");
        QVERIFY(writeFile(configPath(), "[Convention]\nSpeak=1\n"));
        createForm();
        spoken.clear();

        button()->setText(idle);
        click(u"sButton1"_s);
        QCOMPARE(button()->text(), u"就你了"_s);
        QTRY_COMPARE(label()->text(), u"B"_s);

        button()->setText(rolling);
        click(u"sButton1"_s);
        QCOMPARE(button()->text(), u"开始"_s);
        const QString chosen = label()->text();
        QCOMPARE(spoken, QStringList{u"speak "_s + chosen});
        QTest::qWait(200);
        QCOMPARE(label()->text(), chosen);
    }

    void ampersandIsShownNotUsedAsAccelerator()
    {
        writeList("A&B\n");
        createForm();
        click(u"sButton1"_s);
        QTRY_COMPARE(label()->text(), u"A&B"_s);
        QLabel plain(u"AB"_s);
        plain.setFont(label()->font());
        QVERIFY(label()->sizeHint().width() > plain.sizeHint().width());
    }

    void editButtonOpensTheListInUseCreatingItWhenMissing()
    {
        createForm();
        const QString loadedFrom = listPath();
        QVERIFY(QDir::setCurrent(QDir::tempPath())); // a later change of directory does not matter
        click(u"编辑名单"_s);
        QTRY_COMPARE(opened->urls(), QList<QUrl>{QUrl::fromLocalFile(loadedFrom)});
        QVERIFY(boxes.size() == 1); // only the missing list at start-up
        QVERIFY(QFile::exists(loadedFrom));
        QCOMPARE(QFileInfo(loadedFrom).size(), 0);
    }

    void editButtonLeavesAnExistingListAlone()
    {
        writeList("A\n");
        createForm();
        click(u"编辑名单"_s);
        QTRY_COMPARE(opened->urls().size(), 1);
        QFile file(listPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("A\n"));
    }

    // Whatever keeps the list from opening, the user is told which file to open by hand.
    void editButtonSaysWhenTheListCannotBeOpened_data()
    {
        QTest::addColumn<QByteArray>("opener"); // what the desktop's opener does; empty: not installed
        QTest::addColumn<QString>("reason");
        QTest::newRow("no opener installed")
            << QByteArray() << u"There is no program to open it with: xdg-open is not installed."_s;
        QTest::newRow("no program for text files")
            << QByteArray("exit 3") << u"There is no program to open it with: xdg-open knows none for it."_s;
        QTest::newRow("the editor failed")
            << QByteArray("exit 4") << u"The program meant to open it failed: xdg-open ended with status 4."_s;
    }
    void editButtonSaysWhenTheListCannotBeOpened()
    {
        QFETCH(QByteArray, opener);
        QFETCH(QString, reason);
        opened.reset();
        std::optional<OwnPath> noOpener;
        if (opener.isEmpty())
            noOpener.emplace();
        else
            opened.emplace(opener);
        writeList("A\n");
        createForm();
        click(u"编辑名单"_s);
        QTRY_COMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, MessageBoxes::Kind::Error);
        QCOMPARE(boxes[0].text, u"Cannot open \"%1\". "_s.arg(listPath()) + reason);
    }

    void noSettingsFileTurnsTheVoiceOnAndSavesIt()
    {
        QVERIFY(QFile::remove(configPath()));
        writeList("A\n");
        createForm();
        QVERIFY(boxes.isEmpty());
        QVERIFY(checkBox()->isChecked());
        QCOMPARE(configText(), QByteArray("[Convention]\nSpeak=1\n"));
        QCOMPARE(spoken, (QStringList{u"volume 100"_s, u"rate 0"_s}));
    }

    void voiceOffIsSilentAndWritesNothing()
    {
        writeList("A\n");
        QVERIFY(writeFile(configPath(), "[Convention]\r\nSpeak=0\r\n"));
        createForm();
        QVERIFY(!checkBox()->isChecked());
        click(u"sButton1"_s);
        QTRY_COMPARE(label()->text(), u"A"_s);
        click(u"sButton1"_s);
        QVERIFY(spoken.isEmpty());
        QCOMPARE(configText(), QByteArray("[Convention]\r\nSpeak=0\r\n"));
    }

    void theStopSpeaksTheChosenName()
    {
        writeList("张三\n李四\n");
        QVERIFY(writeFile(configPath(), "[Convention]\nSpeak=1\n"));
        createForm();
        click(u"sButton1"_s);
        QTRY_COMPARE(label()->text(), u"李四"_s);
        click(u"sButton1"_s);
        QCOMPARE(button()->text(), u"开始"_s);
        QCOMPARE(spoken, (QStringList{u"volume 100"_s, u"rate 0"_s, u"speak 李四"_s}));

        click(u"sButton1"_s); // stopped within a tick: the same name again
        click(u"sButton1"_s);
        QCOMPARE(spoken.last(), u"speak 李四"_s);
    }

    void turningTheVoiceOnLaterSpeaksAtTheEnginesOwnSettings()
    {
        writeList("A\n");
        createForm();
        click(u"sCheckBox1"_s);
        click(u"sButton1"_s);
        click(u"sButton1"_s);
        QCOMPARE(spoken, QStringList{u"speak 别紧张"_s});
    }

    void eachClickOfTheBoxIsSavedAtOnce()
    {
        writeList("A\n");
        QVERIFY(writeFile(configPath(), "[Other]\nkept=yes\n\n[Convention]\nSpeak=1\n"));
        createForm();
        click(u"sCheckBox1"_s);
        QVERIFY(configText().contains("[Convention]\nSpeak=0\n"));
        QVERIFY(configText().contains("[Other]\nkept=yes\n"));
        click(u"sCheckBox1"_s);
        QVERIFY(configText().contains("[Convention]\nSpeak=1\n"));
        QVERIFY(configText().contains("[Other]\nkept=yes\n"));
    }

    void unsavableChoiceIsReportedAndTheFlagFollowsTheBox()
    {
        // A program directory that cannot hold a settings file, whoever runs the test.
        writeList("A\n");
        QVERIFY(writeFile(dir->filePath(u"notadir"_s), ""));
        const QString config = dir->filePath(u"notadir/Config.ini"_s);
        form = std::make_unique<TForm1>(std::make_unique<RecordingSpeech>(spoken), dir->filePath(u"notadir/"_s));

        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, u"Unable to write to %1."_s.arg(config));
        QVERIFY(checkBox()->isChecked());
        QVERIFY(spoken.isEmpty()); // the failure ended the start-up before volume and rate

        click(u"sCheckBox1"_s);
        QCOMPARE(boxes.size(), 2);
        click(u"sButton1"_s);
        click(u"sButton1"_s);
        QVERIFY(spoken.isEmpty());

        click(u"sCheckBox1"_s);
        QCOMPARE(boxes.size(), 3);
        click(u"sButton1"_s);
        click(u"sButton1"_s);
        QCOMPARE(spoken, QStringList{u"speak 别紧张"_s});
    }

    void speechFailuresReachTheErrorBox()
    {
        writeList("A\n");
        createForm();
        auto* voice = form->findChild<SpeechOutput*>();
        QVERIFY(voice);
        emit voice->failed(u"Failed to connect to speech-dispatcher"_s);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, MessageBoxes::Kind::Error);
        QCOMPARE(boxes[0].text, u"Failed to connect to speech-dispatcher."_s);
    }

private:
    QString configPath() const { return QDir(dir->path()).filePath(u"Config.ini"_s); }
    QString listPath() const { return QDir(dir->path()).filePath(u"名单.txt"_s); }
    void writeList(const QByteArray& content) { QVERIFY(writeFile(listPath(), content)); }
    QByteArray configText() const { return readFile(configPath()).value_or("<none>"); }
    void createForm()
    {
        form = std::make_unique<TForm1>(std::make_unique<RecordingSpeech>(spoken), dir->path() + u'/');
    }
    void click(const QString& name)
    {
        auto* target = form->findChild<QAbstractButton*>(name);
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton);
    }
    QPushButton* button() const { return form->findChild<QPushButton*>(u"sButton1"_s); }
    QCheckBox* checkBox() const { return form->findChild<QCheckBox*>(u"sCheckBox1"_s); }
    QLabel* label() const { return form->findChild<QLabel*>(u"Label1"_s); }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TForm1> form;
    QList<MessageBoxes::Shown> boxes;
    QStringList spoken;
    std::optional<OpenedUrls> opened;
};

QTEST_MAIN(MainFormTest)
#include "tst_mainform.moc"
