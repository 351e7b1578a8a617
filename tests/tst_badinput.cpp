#include "FormFixture.h"
#include "IniText.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStringEncoder>

#include <unistd.h>

namespace {

using Prepare = std::function<void(const QDir&)>;

Prepare listBytes(const QByteArray& content)
{
    return [content](const QDir& dir) { writeFile(dir.filePath(u"名单.txt"_qs), content); };
}

Prepare settingsBytes(const QByteArray& content)
{
    return [content](const QDir& dir) { writeFile(dir.filePath(u"Config.ini"_qs), content); };
}

QByteArray randomBytes(int size)
{
    QRandomGenerator generator(20261215);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

const QString Rollable = u"<rolls>"_qs;

} // namespace

Q_DECLARE_METATYPE(Prepare)

// Files edited by hand in any editor, or broken in any way: every start ends in a
// clear message or a list that rolls, and the program keeps running.
class BadInputTest : public QObject {
    Q_OBJECT
private slots:
    void badListFiles_data()
    {
        QTest::addColumn<Prepare>("prepare");
        QTest::addColumn<QString>("outcome"); // a box's text, the reason a file cannot be opened, or Rollable

        const auto remove = [](const QDir& dir) { QFile::remove(dir.filePath(u"名单.txt"_qs)); };

        QTest::newRow("a directory named like the list")
            << Prepare([=](const QDir& dir) { remove(dir); dir.mkdir(u"名单.txt"_qs); }) << u"Is a directory"_qs;
        QTest::newRow("no read permission")
            << Prepare([](const QDir& dir) { QFile::setPermissions(dir.filePath(u"名单.txt"_qs), {}); })
            << (::geteuid() == 0 ? Rollable : u"Permission denied"_qs); // root reads anything
        QTest::newRow("dangling symbolic link")
            << Prepare([=](const QDir& dir) {
                   remove(dir);
                   QFile::link(dir.filePath(u"gone.txt"_qs), dir.filePath(u"名单.txt"_qs));
               })
            << u"No such file or directory"_qs;
        QTest::newRow("zero bytes") << listBytes({}) << u"名单里没人！"_qs;
        QTest::newRow("only a byte-order mark") << listBytes("\xEF\xBB\xBF") << u"名单里没人！"_qs;
        QTest::newRow("odd byte count in UTF-16") << listBytes(QByteArray("\xFF\xFE" "A\0\n\0B", 7)) << Rollable;
        QTest::newRow("unpaired surrogates")
            << listBytes(QByteArray("\xFF\xFE\x00\xD8" "A\0\n\0\x00\xDC" "B\0", 12)) << Rollable;
        QTest::newRow("NUL bytes inside names") << listBytes(QByteArray("A\0B\nC\0\0D\n", 10)) << Rollable;
        QTest::newRow("100 MB file")
            << Prepare([](const QDir& dir) {
                   QFile file(dir.filePath(u"名单.txt"_qs));
                   if (file.open(QIODevice::WriteOnly))
                       file.resize(100 * 1000 * 1000);
               })
            << u"Text exceeds memo capacity."_qs;
        QTest::newRow("one line of 10 million characters") << listBytes(QByteArray(10'000'000, 'x')) << Rollable;
        QTest::newRow("random binary") << listBytes(randomBytes(1 << 20)) << Rollable;
    }
    void badListFiles()
    {
        QFETCH(Prepare, prepare);
        QFETCH(QString, outcome);
        FormFixture fixture("A\n", prepare);
        if (outcome == Rollable) {
            QVERIFY(fixture.boxes.isEmpty());
        } else {
            const QString cannotOpen =
                u"Cannot open file \"%1\". %2."_qs.arg(fixture.dir.filePath(u"名单.txt"_qs), outcome);
            QCOMPARE(fixture.boxes.size(), 1);
            QVERIFY2(fixture.boxes[0].text == outcome || fixture.boxes[0].text == cannotOpen,
                     qPrintable(fixture.boxes[0].text));
        }
        // Whatever happened, the roll runs and stops.
        auto* button = fixture.child<QPushButton>(u"sButton1"_qs);
        auto* label = fixture.child<QLabel>(u"Label1"_qs);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(label->text() != u"别紧张"_qs);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->text(), u"开始"_qs);
        QVERIFY(label->text().size() <= 4096);
        QVERIFY(label->geometry().right() < fixture.child(u"ClientArea"_qs)->width());
    }

    void badSettingsFiles_data()
    {
        QTest::addColumn<Prepare>("prepare");
        QTest::addColumn<bool>("voiceOn");
        QTest::addColumn<bool>("writable");

        QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        QByteArray huge = "[Keep]\nmine=yes\n";
        for (int i = 0; i < 400'000; ++i)
            huge += "; a long comment line that someone pasted into the file\n";
        huge += "[Convention]\nSpeak=0\n";

        QTest::newRow("garbage bytes") << settingsBytes(randomBytes(4096) + "\n[Keep]\nmine=yes\n") << true << true;
        QTest::newRow("UTF-16") << settingsBytes(utf16(u"[Keep]\r\nmine=yes\r\n[Convention]\r\nSpeak=0\r\n"_qs))
                                << false << true;
        QTest::newRow("a huge file") << settingsBytes(huge) << false << true;
        QTest::newRow("duplicate sections and keys")
            << settingsBytes("[Keep]\nmine=yes\n[Convention]\nSpeak=0\nSpeak=1\n[Convention]\nSpeak=1\n") << false << true;
        QTest::newRow("names in another case") << settingsBytes("[Keep]\nmine=yes\n[CONVENTION]\nspeak=0\n") << false
                                               << true;
        QTest::newRow("settings file is a directory")
            << Prepare([](const QDir& dir) {
                   QFile::remove(dir.filePath(u"Config.ini"_qs));
                   dir.mkdir(u"Config.ini"_qs);
               })
            << true << false;
    }
    void badSettingsFiles()
    {
        QFETCH(Prepare, prepare);
        QFETCH(bool, voiceOn);
        QFETCH(bool, writable);
        FormFixture fixture("A\n", prepare);
        auto* box = fixture.child<QCheckBox>(u"sCheckBox1"_qs);
        QCOMPARE(box->isChecked(), voiceOn);

        const QString config = fixture.dir.filePath(u"Config.ini"_qs);
        const QString unableToWrite = u"Unable to write to %1."_qs.arg(config);
        QCOMPARE(fixture.boxes.size(), writable || !voiceOn ? 0 : 1);
        if (!fixture.boxes.isEmpty())
            QCOMPARE(fixture.boxes[0].text, unableToWrite);

        // Two clicks bring the box back where it was; each one is saved at once.
        fixture.boxes.clear();
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(box->isChecked(), voiceOn);
        QCOMPARE(fixture.boxes.size(), writable ? 0 : 2);
        if (writable) {
            const std::optional<QByteArray> written = readFile(config);
            QVERIFY(written);
            const IniText saved = IniText::parse(*written);
            QCOMPARE(saved.value(u"Keep"_qs, u"mine"_qs), u"yes"_qs);
            QCOMPARE(saved.value(u"Convention"_qs, u"Speak"_qs), voiceOn ? u"1"_qs : u"0"_qs);
        }
    }
};

QTEST_MAIN(BadInputTest)
#include "tst_badinput.moc"
