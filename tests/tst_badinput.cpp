/*
 * Starts the form on damaged list and settings files and checks the message boxes, the roll and
 * what is left on disk. A data row carries a Prepare that spoils the temporary directory; the test
 * hands it to FormFixture, whose constructor must come before anything is read from the form. The
 * list tests compare the boxes with one expected text or with none, then roll. The settings tests
 * also toggle the voice box twice and compare the file before and after.
 */
#include "roll/IniText.h"
#include "tests/support/FormFixture.h"
#include "tests/support/OpenedUrls.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStringEncoder>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The content is captured by value because the Prepare runs after the data function has returned,
// when the row's temporary bytes are gone.
Prepare listBytes(const QByteArray& content)
{
    return [content](const QDir& dir) { writeFile(dir.filePath(u"名单.txt"_s), content); };
}

Prepare settingsBytes(const QByteArray& content)
{
    return [content](const QDir& dir) { writeFile(dir.filePath(u"Config.ini"_s), content); };
}

// The fixed seed gives the same bytes on each run, so a failing row can be repeated. The bound is
// exclusive, so the values run from 0 to 255.
QByteArray randomBytes(int size)
{
    QRandomGenerator generator(20261215);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// Compared by value in badListFiles to choose between "no box at all" and "exactly this box"; it
// must not equal a real message.
const QString Rollable = u"<rolls>"_s;
// Stands for the list's path in an expected box text; the path is known only to the test.
const QString ListPath = u"<list>"_s;

QString cannotOpenList(const QString& reason)
{
    return u"Cannot open file \"%1\". %2."_s.arg(ListPath, reason);
}
// 点名 in GBK, as folders unpacked from archives made on Chinese Windows are named.
const QByteArray GbkName = "\xB5\xE3\xC3\xFB";

// %1 takes the verb, "open" or "create". The list is named without a folder because none is known
// at that point.
const QString UnknownDirectory =
    u"Cannot %1 file \"名单.txt\". The current directory cannot be found: No such file or directory."_s;

// "struct" is needed since stat is also a function. The call follows symbolic links, so a link to
// a device reports the device's own mode and inode.
struct stat statusOf(const QString& path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status;
}

} // namespace

// Files edited by hand in any editor, or broken in any way: every start ends in a
// clear message or a list that rolls, and the program keeps running.
class BadInputTest : public QObject {
    Q_OBJECT
private slots:
    void badListFiles_data()
    {
        QTest::addColumn<Prepare>("prepare");
        QTest::addColumn<QString>("outcome"); // the box's whole text, or Rollable

        // mkdir, link and mkfifo fail when the name is taken, so rows that put something else
        // there remove the list first.
        const auto remove = [](const QDir& dir) { QFile::remove(dir.filePath(u"名单.txt"_s)); };

        QTest::newRow("a directory named like the list")
            << Prepare([=](const QDir& dir) { remove(dir); dir.mkdir(u"名单.txt"_s); }) << cannotOpenList(u"Is a directory"_s);
        QTest::newRow("no read permission")
            << Prepare([](const QDir& dir) { QFile::setPermissions(dir.filePath(u"名单.txt"_s), {}); })
            << (::geteuid() == 0 ? Rollable : cannotOpenList(u"Permission denied"_s)); // root reads anything
        QTest::newRow("dangling symbolic link")
            << Prepare([=](const QDir& dir) {
                   remove(dir);
                   QFile::link(dir.filePath(u"gone.txt"_s), dir.filePath(u"名单.txt"_s));
               })
            << cannotOpenList(u"No such file or directory"_s);
        QTest::newRow("zero bytes") << listBytes({}) << u"名单里没人！"_s;
        QTest::newRow("only a byte-order mark") << listBytes("\xEF\xBB\xBF") << u"名单里没人！"_s;
        // The size is passed because a QByteArray made from a plain literal stops at the first
        // NUL. These 7 bytes are the mark, "A", a line feed and half of a "B". The literal is
        // split so that the "A" is not read as another digit of the escape \xFE.
        QTest::newRow("odd byte count in UTF-16") << listBytes(QByteArray("\xFF\xFE" "A\0\n\0B", 7)) << Rollable;
        // Twelve bytes, six UTF-16 units: the mark, a high surrogate D800 with no partner, "A", a
        // line feed, a low surrogate DC00 with no partner, "B".
        QTest::newRow("unpaired surrogates")
            << listBytes(QByteArray("\xFF\xFE\x00\xD8" "A\0\n\0\x00\xDC" "B\0", 12)) << Rollable;
        QTest::newRow("NUL bytes inside names") << listBytes(QByteArray("A\0B\nC\0\0D\n", 10)) << Rollable;
        QTest::newRow("100 MB file")
            << Prepare([](const QDir& dir) {
                   // Growing the file with resize writes no data: the new part reads as zeros, and
                   // where sparse files are supported it takes hardly any disk space.
                   QFile file(dir.filePath(u"名单.txt"_s));
                   if (file.open(QIODevice::WriteOnly))
                       file.resize(100 * 1000 * 1000);
               })
            << u"Text exceeds memo capacity."_s;
        QTest::newRow("one line of 10 million characters") << listBytes(QByteArray(10'000'000, 'x')) << Rollable;
        QTest::newRow("random binary") << listBytes(randomBytes(1 << 20)) << Rollable;
        // A plain open for reading waits on a FIFO until something opens it for writing, so this
        // row would hang if the kind of file were not checked first.
        QTest::newRow("a FIFO named like the list")
            << Prepare([=](const QDir& dir) {
                   remove(dir);
                   ::mkfifo(QFile::encodeName(dir.filePath(u"名单.txt"_s)).constData(), 0666);
               })
            << cannotOpenList(u"It is a named pipe (FIFO), not a regular file"_s);
        QTest::newRow("a link to a device")
            << Prepare([=](const QDir& dir) {
                   // /dev/zero has no end, so reading it to the end would never finish.
                   remove(dir);
                   QFile::link(u"/dev/zero"_s, dir.filePath(u"名单.txt"_s));
               })
            << cannotOpenList(u"It is a device, not a regular file"_s);
        QTest::newRow("started in a directory that was deleted")
            << Prepare([](const QDir& dir) {
                   // The process stays in the removed directory, but the directory no longer has a
                   // path, so looking up the current one fails with "No such file or directory".
                   dir.mkdir(u"gone"_s);
                   QDir::setCurrent(dir.filePath(u"gone"_s));
                   dir.rmdir(u"gone"_s);
               })
            << UnknownDirectory.arg(u"open"_s);
        QTest::newRow("started in a directory named in GBK")
            << Prepare([](const QDir& dir) {
                   // Built from bytes with plain system calls, because these bytes are not valid
                   // UTF-8 and would not survive a trip through QString. After chdir the list can
                   // be written by its bare name.
                   const QByteArray gbk = QFile::encodeName(dir.path()) + '/' + GbkName;
                   ::mkdir(gbk.constData(), 0700);
                   ::chdir(gbk.constData());
                   writeFile(u"名单.txt"_s, "张三\n");
               })
            << Rollable;
    }
    void badListFiles()
    {
        QFETCH(Prepare, prepare);
        QFETCH(QString, outcome);
        FormFixture fixture({.prepare = prepare});
        // QTemporaryDir cannot remove what a QString cannot name.
        const auto removeGbkDirectory = qScopeGuard([&fixture] {
            // The guard is declared after the fixture, so it runs before the fixture's directory
            // is removed, also when a check returns early. The list goes first since rmdir needs
            // an empty directory. In other rows both calls simply fail.
            const QByteArray gbk = QFile::encodeName(fixture.dir.path()) + '/' + GbkName;
            ::unlink(gbk + "/名单.txt");
            ::rmdir(gbk.constData());
        });
        if (outcome == Rollable) {
            QVERIFY(fixture.boxes().isEmpty());
        } else {
            QCOMPARE(fixture.boxes().size(), 1);
            // A text without the "<list>" marker, such as the one for an empty list, passes
            // through replace unchanged.
            QCOMPARE(fixture.boxes()[0].text, QString(outcome).replace(ListPath, fixture.dir.filePath(u"名单.txt"_s)));
        }
        // Whatever happened, the roll runs and stops.
        auto* button = fixture.startButton();
        auto* label = fixture.nameDisplay();
        QTest::mouseClick(button, Qt::LeftButton);
        // Polls while the event loop runs, until the label has left its resting text; a plain
        // check right after the click could come too early.
        QTRY_VERIFY(label->text() != u"别紧张"_s);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->text(), u"开始"_s);
        // Matters most for the row whose single name has 10 million characters: the label must
        // hold a bounded part of it.
        QVERIFY(label->text().size() <= 4096);
        // right() is the last column inside the label, x + width - 1. A label at 0 that is 300
        // wide ends at 299 and just fits an area of 300.
        QVERIFY(label->geometry().right() < fixture.child(u"ClientArea"_s)->width());
    }

    void badSettingsFiles_data()
    {
        QTest::addColumn<Prepare>("prepare");
        QTest::addColumn<bool>("voiceOn");
        QTest::addColumn<QString>("startReason"); // why the file was not read at start-up, if it was not
        QTest::addColumn<QString>("writeFailure"); // what each click says, "" when it is saved

        QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        // Speak comes after all the comment lines, so it is found only when the file is read to
        // its end. A comment line is 56 bytes: 1000 lines make about 56,000, 2000 make about
        // 112,000, which is past 65,536.
        const auto commented = [](int lines) {
            QByteArray content = "[Keep]\nmine=yes\n";
            for (int i = 0; i < lines; ++i)
                content += "; a long comment line that someone pasted into the file\n";
            return content + "[Convention]\nSpeak=0\n";
        };
        const QString saved;
        const QString notSaved = u"Unable to write to %1."_s;
        const QString tooLarge = u"It is larger than 1024 KiB, the most it may hold"_s;

        // The line feed before [Keep] ends whatever line the random bytes left open, so the
        // section header stands on a line of its own.
        QTest::newRow("garbage bytes") << settingsBytes(randomBytes(4096) + "\n[Keep]\nmine=yes\n") << true << QString()
                                       << saved;
        QTest::newRow("UTF-16") << settingsBytes(utf16(u"[Keep]\r\nmine=yes\r\n[Convention]\r\nSpeak=0\r\n"_s))
                                << false << QString() << saved;
        QTest::newRow("a long file") << settingsBytes(commented(1000)) << false << QString() << saved;
        QTest::newRow("a school's worth of readings, over 64 KiB")
            << settingsBytes(commented(2000)) << false << QString() << saved;
        // The first Speak=0 wins over both later values, within its section and in the repeated
        // one, so the voice is off.
        QTest::newRow("duplicate sections and keys")
            << settingsBytes("[Keep]\nmine=yes\n[Convention]\nSpeak=0\nSpeak=1\n[Convention]\nSpeak=1\n") << false
            << QString() << saved;
        QTest::newRow("names in another case") << settingsBytes("[Keep]\nmine=yes\n[CONVENTION]\nspeak=0\n") << false
                                               << QString() << saved;
        // Neither read nor written, and never waited for nor read without end.
        QTest::newRow("settings file is a directory")
            << Prepare([](const QDir& dir) {
                   QFile::remove(dir.filePath(u"Config.ini"_s));
                   dir.mkdir(u"Config.ini"_s);
               })
            << true << u"Is a directory"_s << notSaved;
        QTest::newRow("a FIFO")
            << Prepare([](const QDir& dir) {
                   QFile::remove(dir.filePath(u"Config.ini"_s));
                   ::mkfifo(QFile::encodeName(dir.filePath(u"Config.ini"_s)).constData(), 0666);
               })
            << true << u"It is a named pipe (FIFO), not a regular file"_s << notSaved;
        QTest::newRow("a link to a device")
            << Prepare([](const QDir& dir) {
                   QFile::remove(dir.filePath(u"Config.ini"_s));
                   const QByteArray device = QFile::encodeName(dir.filePath(u"zero"_s));
                   // As root the test gets a device node of its own, so a stray write or mode
                   // change would not touch the system's /dev/zero. Otherwise Config.ini reaches
                   // that device through two links.
                   if (::mknod(device.constData(), S_IFCHR | 0666, makedev(1, 5)) != 0) // root only
                       QFile::link(u"/dev/zero"_s, dir.filePath(u"zero"_s));
                   QFile::link(u"zero"_s, dir.filePath(u"Config.ini"_s));
               })
            << true << u"It is a device, not a regular file"_s << notSaved;
        // About 22 MB, far over the limit. chopped(1) drops the closing full stop of notSaved so
        // that the reason can follow as a second sentence.
        QTest::newRow("a huge file") << settingsBytes(commented(400'000)) << true << tooLarge
                                     << notSaved.chopped(1) + u". "_s + tooLarge + u'.';
    }
    void badSettingsFiles()
    {
        QFETCH(Prepare, prepare);
        QFETCH(bool, voiceOn);
        QFETCH(QString, startReason);
        QFETCH(QString, writeFailure);
        const QByteArray before = "A\n";
        FormFixture fixture({.list = before, .prepare = prepare});
        // A settings file that cannot be read is said once, and the list is read and
        // rolled all the same, with the voice's default and nothing written back.
        auto* box = fixture.voiceBox();
        QCOMPARE(box->isChecked(), voiceOn);

        const QString config = fixture.dir.filePath(u"Config.ini"_s);
        const struct stat original = statusOf(config);
        QStringList shown;
        for (const auto& message : fixture.boxes())
            shown << message.text;
        QCOMPARE(shown, startReason.isEmpty() ? QStringList()
                                              : QStringList{u"Cannot open file \"%1\". %2."_s.arg(config, startReason)});

        fixture.click(u"sButton1"_s);
        QTRY_COMPARE(fixture.nameDisplay()->text(), u"A"_s);
        fixture.click(u"sButton1"_s);
        // Replacing the file by renaming a new one over it would change the inode, so an equal
        // number shows that rolling did not do that.
        QCOMPARE(statusOf(config).st_ino, original.st_ino);

        // Two clicks bring the box back where it was; each one is saved at once.
        fixture.boxes().clear();
        shown.clear();
        for (int click = 0; click < 2; ++click) {
            QTest::mouseClick(box, Qt::LeftButton);
            for (const auto& message : fixture.boxes())
                shown << message.text;
            fixture.boxes().clear();
        }
        QCOMPARE(box->isChecked(), voiceOn);
        // Unlike the start-up message, a failed save is reported on both clicks, with the same
        // text.
        QCOMPARE(shown, writeFailure.isEmpty() ? QStringList() : QStringList(2, writeFailure.arg(config)));
        if (writeFailure.isEmpty()) {
            const std::optional<QByteArray> written = readFile(config);
            QVERIFY(written);
            const IniText saved = IniText::parse(*written);
            // A save must carry over sections the program does not use, including those from the
            // UTF-16 and garbage files.
            QCOMPARE(saved.value(u"Keep"_s, u"mine"_s), u"yes"_s);
            QCOMPARE(saved.value(u"Convention"_s, u"Speak"_s), voiceOn ? u"1"_s : u"0"_s);
        } else {
            const struct stat after = statusOf(config);
            QCOMPARE(after.st_mode, original.st_mode);
            QCOMPARE(after.st_ino, original.st_ino);
            QCOMPARE(after.st_size, original.st_size);
        }
    }

    // With no directory to put the list in, the edit button says so and makes nothing
    // anywhere else.
    void editButtonInADeletedDirectory()
    {
        // A path built from an empty folder name would be "/名单.txt". If such a file was there
        // beforehand, its presence proves nothing, so the last check is then passed over.
        const bool rootHadAList = QFileInfo::exists(u"/名单.txt"_s);
        FormFixture fixture({.prepare = [](const QDir& dir) {
            dir.mkdir(u"gone"_s);
            QDir::setCurrent(dir.filePath(u"gone"_s));
            dir.rmdir(u"gone"_s);
        }});
        OpenedUrls opened;
        // The start in the missing directory has already shown a box of its own; without this the
        // count below would include it.
        fixture.boxes().clear();
        fixture.click(u"编辑名单"_s);
        QCOMPARE(fixture.boxes().size(), 1);
        QCOMPARE(fixture.boxes()[0].text, UnknownDirectory.arg(u"create"_s));
        QVERIFY(opened.urls().isEmpty());
        QVERIFY(rootHadAList || !QFileInfo::exists(u"/名单.txt"_s));
    }
};

QTEST_MAIN(BadInputTest)
#include "tst_badinput.moc"
