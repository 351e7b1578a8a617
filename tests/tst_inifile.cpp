/*
 * Checks IniFile against real files in a temporary directory: what a read makes of odd contents,
 * which bytes a write leaves, and what happens when the path is a link, a special file, too large
 * or not writable. init() gives each run a new directory, and path() names the Config.ini in it.
 * Most write tests set up the file, call writeMessage(), which sets Speak to 1 and returns the
 * failure's text or nothing, and then compare bytes, stat() results or directory listings. Tests
 * about permissions make that call through runAsNobody() and give the directory its write
 * permission back before they check anything, so that it can be removed even after a failed check.
 */
#include "roll/Failure.h"
#include "roll/IniFile.h"
#include "tests/support/FailureMessage.h"
#include "tests/support/AsNobody.h"
#include "tests/support/Prepare.h"
#include "tests/support/Requirement.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QStringEncoder>
#include <QStringDecoder>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// What stands where the settings file is looked for, made at a path.
using Make = void (*)(const QString& path);

// The checks in these makers return from the maker alone, not from the test that called it; the
// test has to ask currentTestFailed() afterwards.
void makeFifo(const QString& path)
{
    // Opening a FIFO for reading waits until someone opens it for writing, which no one does here,
    // so a reader that opens it the plain way would hang.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
}

// A device node that reads endless zeros: its own where root may make one.
void makeZeroDevice(const QString& path)
{
    // Without the right to make a node, as in many containers, a link to the system's own device
    // stands in. Behind linkTo() that makes a link to a link, which stat() follows to the same
    // kind of file.
    if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 5)) != 0)
        QVERIFY(QFile::link(u"/dev/zero"_s, path));
}

void makeDirectory(const QString& path)
{
    QVERIFY(QDir().mkdir(path));
}

void makeTooLarge(const QString& path)
{
    // One byte past the limit is the smallest size to be refused. Resizing sets the length without
    // the test having to write a megabyte.
    QVERIFY(writeFile(path, {}) && QFile::resize(path, IniFile::MaxBytes + 1));
}

// The settings file itself, or a link to one made beside it.
Prepare settingsFile(Make make)
{
    // The rows are built before init() has made the directory, so a row holds a function to run
    // later and not a finished path.
    return [make](const QDir& dir) { make(dir.filePath(u"Config.ini"_s)); };
}

Prepare linkTo(Make make)
{
    return [make](const QDir& dir) {
        make(dir.filePath(u"other"_s));
        // The target is relative and so is looked up in the link's own directory, where the line
        // above made it.
        QVERIFY(QFile::link(u"other"_s, dir.filePath(u"Config.ini"_s)));
    };
}

} // namespace

// A run may leave its directory without write permission or with special files in it, so no two
// runs share one.
class IniFileTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each run, once per data row, but after the _data function.
    void init()
    {
        // The new directory is made before the old one is let go, and letting go of the old one
        // deletes it with its contents.
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    // The value is read with true as its default, so a row expecting true may have been parsed or
    // have fallen back. The rows expecting false prove that the key was found and read as zero.
    void speakValueRule_data()
    {
        QTest::addColumn<QByteArray>("file"); // "<none>": no file at all
        QTest::addColumn<bool>("speak");
        QTest::newRow("missing file") << QByteArray("<none>") << true;
        QTest::newRow("missing key") << QByteArray("[Convention]\nOther=0\n") << true;
        QTest::newRow("missing section") << QByteArray("[Elsewhere]\nSpeak=0\n") << true;
        QTest::newRow("1") << QByteArray("[Convention]\nSpeak=1\n") << true;
        QTest::newRow("0") << QByteArray("[Convention]\nSpeak=0\n") << false;
        // Hexadecimal needs at least one digit after the prefix: "0x0" is zero and gives false,
        // while "0x" further down is no number and gives the default.
        QTest::newRow("0x0 is hex zero") << QByteArray("[Convention]\nSpeak=0x0\n") << false;
        QTest::newRow("0x10") << QByteArray("[Convention]\nSpeak=0x10\n") << true;
        QTest::newRow("0X1F") << QByteArray("[Convention]\nSpeak=0X1F\n") << true;
        QTest::newRow("0X00 upper-case zero") << QByteArray("[Convention]\nSpeak=0X00\n") << false;
        QTest::newRow("yes is not an integer") << QByteArray("[Convention]\nSpeak=yes\n") << true;
        QTest::newRow("-1") << QByteArray("[Convention]\nSpeak=-1\n") << true;
        QTest::newRow("empty") << QByteArray("[Convention]\nSpeak=\n") << true;
        QTest::newRow("space before 1") << QByteArray("[Convention]\nSpeak= 1\n") << true;
        QTest::newRow("space before 0") << QByteArray("[Convention]\nSpeak= 0\n") << false;
        QTest::newRow("0x is too short for hex") << QByteArray("[Convention]\nSpeak=0x\n") << true;
        QTest::newRow("1.5") << QByteArray("[Convention]\nSpeak=1.5\n") << true;
        QTest::newRow("00 is decimal zero") << QByteArray("[Convention]\nSpeak=00\n") << false;
        // Text after the digits makes the whole value no integer: "0,1" is not cut down to 0,
        // which would give false.
        QTest::newRow("comma in the value") << QByteArray("[Convention]\nSpeak=0,1\n") << true;
        QTest::newRow("CR LF lines") << QByteArray("[Convention]\r\nSpeak=0\r\n") << false;
        QTest::newRow("names in another case") << QByteArray("[CONVENTION]\nspeak=0\n") << false;
        QTest::newRow("quoted") << QByteArray("[Convention]\nSpeak=\"0\"\n") << false;
        // The first of the two keys decides; the last one would give true.
        QTest::newRow("first of duplicate keys") << QByteArray("[Convention]\nSpeak=0\nSpeak=1\n") << false;
        QTest::newRow("key outside its section") << QByteArray("Speak=0\n[Convention]\n") << true;
        // The length is given because the text is full of zero bytes, at which a plain C string
        // would end. It is 2 bytes of mark, 13 characters for the section line and 7 for the key,
        // so 2 + 20 * 2 = 42. "\0000" is a zero byte followed by the digit 0, as an octal escape
        // takes at most three digits.
        QTest::newRow("UTF-16 file") << QByteArray("\xFF\xFE[\0C\0o\0n\0v\0e\0n\0t\0i\0o\0n\0]\0\n\0S\0p\0e\0a\0k\0=\0000\0", 42) << false;
        QTest::newRow("garbage bytes") << QByteArray("\x01\xFF\x80[\x00\x9F=") << true;
        QTest::newRow("a key without = is empty") << QByteArray("[Convention]\nSpeak\n") << true;
        // The bare key counts as the first of the duplicates, blanks around it ignored. Its value
        // is empty, so the default holds and the 0 below it is not looked at.
        QTest::newRow("a key without = comes first") << QByteArray("[Convention]\n Speak \nSpeak=0\n") << true;
    }
    void speakValueRule()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, speak);
        if (file != "<none>")
            QVERIFY(writeFile(path(), file));
        // A missing file must not throw here: nothing catches a Failure in this test.
        QCOMPARE(IniFile(path()).ReadBool(u"Convention"_s, u"Speak"_s, true), speak);
    }

    void readsGoToTheFileEveryTime()
    {
        // The object is made before the file exists and kept over both writes, so a value
        // remembered from construction or from the first read would show.
        IniFile ini(path());
        QVERIFY(writeFile(path(), "[Convention]\nSpeak=0\n"));
        QCOMPARE(ini.ReadBool(u"Convention"_s, u"Speak"_s, true), false);
        QVERIFY(writeFile(path(), "[Convention]\nSpeak=1\n"));
        QCOMPARE(ini.ReadBool(u"Convention"_s, u"Speak"_s, true), true);
    }

    void writeCreatesTheFileAndSection()
    {
        IniFile(path()).WriteString(u"Convention"_s, u"Speak"_s, u"1"_s);
        // The first section of a new file has neither a blank line nor a byte order mark before
        // it.
        QCOMPARE(readFile(path()).value_or(QByteArray()), QByteArray("[Convention]\nSpeak=1\n"));
    }

    void writeKeepsEverythingElse_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("value replaced in place")
            << QByteArray("; mine\n[B]\nx=1\n\n[Convention]\nSpeak=1\nVolume=7\n")
            << QByteArray("; mine\n[B]\nx=1\n\n[Convention]\nSpeak=0\nVolume=7\n");
        // The new key goes after the section's last line with text, not after the blank line that
        // sets off the next section.
        QTest::newRow("key added at the end of its section")
            << QByteArray("[Convention]\nVolume=7\n\n[Z]\nz=1\n")
            << QByteArray("[Convention]\nVolume=7\nSpeak=0\n\n[Z]\nz=1\n");
        // The last line lacks its break, so it gets one first, then come a blank line and the
        // section.
        QTest::newRow("section appended") << QByteArray("[A]\na=1") << QByteArray("[A]\na=1\n\n[Convention]\nSpeak=0\n");
        // The key keeps its spelling, but the line is written anew as key=value, without the
        // blanks around the equals sign.
        QTest::newRow("names match in any case, spelling kept")
            << QByteArray("[convention]\nSPEAK = 1\n") << QByteArray("[convention]\nSPEAK=0\n");
        // A write changes the section and key that a read would find, which are the first ones.
        QTest::newRow("first of duplicate sections")
            << QByteArray("[Convention]\nSpeak=1\n[Convention]\nSpeak=1\n")
            << QByteArray("[Convention]\nSpeak=0\n[Convention]\nSpeak=1\n");
        QTest::newRow("Windows line breaks kept") << QByteArray("[A]\r\na=1\r\n")
                                                  << QByteArray("[A]\r\na=1\r\n\r\n[Convention]\r\nSpeak=0\r\n");
        QStringEncoder gb18030("GB18030");
        QTest::newRow("GBK stays GBK") << QByteArray(gb18030(u"; 点名\n[Convention]\nSpeak=1\n"_s))
                                       << QByteArray(gb18030(u"; 点名\n[Convention]\nSpeak=0\n"_s));
        // D5 BD is a whole UTF-8 character, and E5 BC the first two bytes of a three-byte one, so
        // the file still counts as UTF-8. The new lines go before the cut-off bytes; after them,
        // the first byte of the new text would run into the broken character.
        QTest::newRow("a UTF-8 character cut off at the end stays behind the new lines")
            << QByteArray("[A]\nx=\xD5\xBD\n\xE5\xBC") << QByteArray("[A]\nx=\xD5\xBD\n\n[Convention]\nSpeak=0\n\xE5\xBC");
        // DF before a line break is not UTF-8, so the file is read as GBK, where D5 BD is 战. With
        // the DF overwritten, the bytes left would pass as UTF-8 and D5 BD would be read as
        // another character. The file is therefore written as UTF-8 with a mark, 战 becoming E6 88
        // 98.
        QTest::newRow("GBK whose only non-UTF-8 bytes were on the written line becomes marked UTF-8")
            << QByteArray("[A]\nx=\xD5\xBD\n[Convention]\nSpeak=\xDF\n")
            << QByteArray("\xEF\xBB\xBF[A]\nx=\xE6\x88\x98\n[Convention]\nSpeak=0\n");
        // Stateless makes the decoder deal with the incomplete last byte in this call instead of
        // holding it back for a next one.
        QStringDecoder fromGb18030("GB18030", QStringConverter::Flag::Stateless);
        // E5 BC A0 is one character in UTF-8, but in GBK a pair and a lone first byte. The line
        // break is added outside the decoded part, so the expected text keeps it whatever the lone
        // byte turns into.
        QTest::newRow("a broken GBK character keeps the line break after it when made UTF-8")
            << QByteArray("[A]\nx=\xE5\xBC\xA0\n[Convention]\nSpeak=\xDF\n")
            << "\xEF\xBB\xBF[A]\n" + QString(fromGb18030("x=\xE5\xBC\xA0")).toUtf8() + "\n[Convention]\nSpeak=0\n";
        // E9 before a space is neither UTF-8 nor a GBK pair, so the text has no encoding to
        // convert from, and the bytes around the changed value have to pass through untouched.
        QTest::newRow("a Western code page stays byte for byte")
            << QByteArray("; caf\xE9 \xABmine\xBB\n[Convention]\nSpeak=1\n")
            << QByteArray("; caf\xE9 \xABmine\xBB\n[Convention]\nSpeak=0\n");
        QTest::newRow("CR CR LF line ends stay")
            << QByteArray("[Convention]\r\r\nSpeak=1\r\r\nx=2\r\r\n") << QByteArray("[Convention]\r\r\nSpeak=0\r\r\nx=2\r\r\n");
        // The sequence counts as one line end, so the blank line before the new section is one
        // more CR CR LF and not several lines.
        QTest::newRow("CR CR LF is the line end of added lines")
            << QByteArray("[A]\r\r\na=1\r\r\n") << QByteArray("[A]\r\r\na=1\r\r\n\r\r\n[Convention]\r\r\nSpeak=0\r\r\n");
        QTest::newRow("mixed line ends stay")
            << QByteArray("[A]\na=1\r\n[Convention]\rSpeak=1\n\n") << QByteArray("[A]\na=1\r\n[Convention]\rSpeak=0\n\n");
        QTest::newRow("a key without = is filled in")
            << QByteArray("[Convention]\nSpeak\nx=1\n") << QByteArray("[Convention]\nSpeak=0\nx=1\n");
        // Replacing a value does not add the missing break, whereas adding a line after such a
        // last line, as in the next row, does.
        QTest::newRow("no final line break") << QByteArray("[Convention]\nSpeak=1") << QByteArray("[Convention]\nSpeak=0");
        QTest::newRow("key added after a last line without a break")
            << QByteArray("[Convention]\nx=1") << QByteArray("[Convention]\nx=1\nSpeak=0\n");
        QStringEncoder utf16le(QStringConverter::Utf16LE);
        // Eleven bytes are the mark, four characters and one byte over. The new text goes before
        // the odd byte; after it, each following pair would be split in the wrong place.
        QTest::newRow("an odd last byte of UTF-16 stays at the end")
            << QByteArray("\xFF\xFE[\0A\0]\0\n\0X", 11)
            << QByteArray("\xFF\xFE[\0A\0]\0\n\0", 10) + QByteArray(utf16le(u"\n[Convention]\nSpeak=0\n"_s)) + "X";
        // The 10 bytes from before stay, and a blank line, the section line and the key line add
        // 22 characters of two bytes: 10 + 44 = 54.
        QTest::newRow("UTF-16 stays UTF-16")
            << QByteArray("\xFF\xFE[\0A\0]\0\n\0", 10)
            << QByteArray("\xFF\xFE[\0A\0]\0\n\0\n\0[\0C\0o\0n\0v\0e\0n\0t\0i\0o\0n\0]\0\n\0S\0p\0e\0a\0k\0=\0000\0\n\0", 54);
    }
    void writeKeepsEverythingElse()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QVERIFY(writeFile(path(), before));
        IniFile(path()).WriteString(u"Convention"_s, u"Speak"_s, u"0"_s);
        QCOMPARE(readFile(path()).value_or(QByteArray()), after);
    }

    void writeFailuresNameTheFile()
    {
        // A plain file stands where the path needs a directory, so the write fails for root too,
        // which permissions alone would not bring about.
        QVERIFY(writeFile(dir->filePath(u"plain"_s), ""));
        const QString target = dir->filePath(u"plain/Config.ini"_s);
        QCOMPARE(writeMessage(target), u"Unable to write to %1"_s.arg(target));
        // For reading, such a path is the same as a missing file: the default, and no failure.
        QCOMPARE(IniFile(target).ReadBool(u"Convention"_s, u"Speak"_s, true), true);
    }

    // What is not a regular file of a sensible size is neither read nor written, and
    // reading it never waits nor fills the memory; a link is judged by what it names.
    void onlyRegularFilesOfASensibleSize_data()
    {
        QTest::addColumn<Prepare>("prepare");
        QTest::addColumn<QString>("reason"); // why it is not read
        // Empty where the failure names just the path. The size is the one reason a write gives in
        // these rows.
        QTest::addColumn<QString>("writeReason"); // what the write failure adds
        const QString notWritten;
        const QString tooLarge = u"It is larger than 1024 KiB, the most it may hold"_s;
        QTest::newRow("a FIFO") << settingsFile(makeFifo) << u"It is a named pipe (FIFO), not a regular file"_s
                                << notWritten;
        QTest::newRow("a link to a FIFO") << linkTo(makeFifo) << u"It is a named pipe (FIFO), not a regular file"_s
                                          << notWritten;
        QTest::newRow("a link to a device") << linkTo(makeZeroDevice) << u"It is a device, not a regular file"_s
                                            << notWritten;
        QTest::newRow("a directory") << settingsFile(makeDirectory) << u"Is a directory"_s << notWritten;
        QTest::newRow("larger than the limit") << settingsFile(makeTooLarge) << tooLarge << tooLarge;
        QTest::newRow("a link to a file larger than the limit") << linkTo(makeTooLarge) << tooLarge << tooLarge;
    }
    void onlyRegularFilesOfASensibleSize()
    {
        QFETCH(Prepare, prepare);
        QFETCH(QString, reason);
        QFETCH(QString, writeReason);
        prepare(QDir(dir->path()));
        // A check that failed while preparing returned from the maker alone, and the rest would go
        // on with a file that is not there.
        if (QTest::currentTestFailed())
            return;
        const bool link = QFileInfo(path()).isSymLink();
        const QByteArray target = QFile::encodeName(path()); // stat() looks through the link
        // The word struct is needed, because the function stat() hides the type of the same name.
        struct stat before {};
        QCOMPARE(::stat(target.constData(), &before), 0);

        QCOMPARE(readMessage(path()), u"Cannot open file \"%1\". %2"_s.arg(path(), reason));
        QCOMPARE(writeMessage(path()), writeReason.isEmpty() ? u"Unable to write to %1"_s.arg(path())
                                                             : u"Unable to write to %1. %2"_s.arg(path(), writeReason));
        struct stat after {};
        QCOMPARE(::stat(target.constData(), &after), 0);
        QCOMPARE(after.st_mode, before.st_mode);
        // The same inode shows that nothing was put in the file's place, not even something of the
        // same kind and size.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_size, before.st_size);
        QCOMPARE(QFileInfo(path()).isSymLink(), link);
    }

    // A file within the limit that a change would take past it is left as it is, and
    // the message says that it is the change, not the file, that is too large.
    void aChangePastTheLimitIsRefused_data()
    {
        // The limit is 1,048,576 bytes and the added line has 8. A file 7 below the limit would
        // end at 1,048,577, one too many; a file 8 below it ends exactly on the limit and is
        // written.
        QTest::addColumn<qint64>("size"); // of the file before the change, which adds "Speak=1\n"
        QTest::addColumn<QString>("reason"); // empty: written
        const QString wouldBeTooLarge = u"The change would make it larger than 1024 KiB, the most it may hold"_s;
        QTest::newRow("three bytes below the limit") << qint64(1'048'573) << wouldBeTooLarge;
        QTest::newRow("at the limit") << IniFile::MaxBytes << wouldBeTooLarge;
        QTest::newRow("one byte too many after it") << IniFile::MaxBytes - 7 << wouldBeTooLarge;
        QTest::newRow("just room for it") << IniFile::MaxBytes - 8 << QString();
    }
    void aChangePastTheLimitIsRefused()
    {
        QFETCH(qint64, size);
        QFETCH(QString, reason);
        // One long comment line fills the file, so there is no other key and the final break is in
        // place: 14 bytes of head, the filler and 1 for the break add up to size.
        const QByteArray head = "[Convention]\n;";
        const QByteArray content = head + QByteArray(size - head.size() - 1, 'x') + '\n';
        QVERIFY(writeFile(path(), content));

        IniFile settings(path());
        QCOMPARE(messageOf([&] { settings.WriteString(u"Convention"_s, u"Speak"_s, u"1"_s); }),
                 reason.isEmpty() ? QString() : u"Unable to write to %1. %2"_s.arg(path(), reason));
        const QByteArray after = readFile(path()).value_or(QByteArray());
        QCOMPARE(after.size(), reason.isEmpty() ? size + 8 : size);
        QCOMPARE(after == content, !reason.isEmpty());
        // With false as the default, true can come only from a line that was written. The read
        // also shows that a file exactly at the limit is still read.
        QCOMPARE(settings.ReadBool(u"Convention"_s, u"Speak"_s, false), reason.isEmpty());
    }

    // Read at every stop for the names' readings: a file that cannot be read is said
    // once, and until it can be read again every value is its default, silently.
    void anUnreadableFileIsSaidOnce()
    {
        // One object is used throughout, since it is what remembers that the failure has been
        // said.
        const IniFile settings(path());
        makeTooLarge(path());
        QCOMPARE(messageOf([&] { settings.ReadString(u"Readings"_s, u"张三"_s, {}); }),
                 u"Cannot open file \"%1\". It is larger than 1024 KiB, the most it may hold"_s.arg(path()));
        QVERIFY(settings.unreadable());
        // Another section and key stay silent as well: the silence belongs to the file, not to the
        // value first asked for.
        QCOMPARE(messageOf([&] { QCOMPARE(settings.ReadBool(u"Convention"_s, u"Speak"_s, true), true); }), QString());

        QVERIFY(writeFile(path(), "[Convention]\nSpeak=0\n"));
        // A read that succeeds clears the memory, so the failure further down is said again.
        QCOMPARE(settings.ReadBool(u"Convention"_s, u"Speak"_s, true), false);
        QVERIFY(!settings.unreadable());
        makeTooLarge(path());
        QVERIFY(!messageOf([&] { settings.ReadBool(u"Convention"_s, u"Speak"_s, true); }).isEmpty());
    }

    // A write that would leave the value as it is does not happen, so a file on a
    // read-only medium that already says the right thing gives no message.
    void unchangedValueIsNotWritten_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("the same value") << QByteArray("[Convention]\nSpeak=1\n");
        // Values are compared as a read returns them, not as bytes: other case, blanks and quotes
        // are no reason to write.
        QTest::newRow("the same value with spaces") << QByteArray("[CONVENTION]\r\n speak = 1 \r\n");
        QTest::newRow("the same value quoted") << QByteArray("[Convention]\nSpeak=\"1\"\n");
    }
    void unchangedValueIsNotWritten()
    {
        QFETCH(QByteArray, content);
        QVERIFY(writeFile(path(), content));
        // Neither the file nor its directory may be written, so an attempt to replace it or to
        // change it in place would give a message.
        QVERIFY(QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::ReadOther));
        QVERIFY(QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::ReadOther |
                                                      QFileDevice::ExeOwner | QFileDevice::ExeOther));
        // Permission bits do not hold root back, so the write is made as a user they apply to.
        const QString message = runAsNobody([this] { return writeMessage(path()); });
        QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(message, QString());
        QCOMPARE(readFile(path()).value_or(QByteArray()), content);
    }

    // The file a link names is changed where it lies, keeping its owner, group and
    // mode; the link stays a link and nothing is left beside the file.
    void writeThroughALinkKeepsTheFileAsItWas()
    {
        QVERIFY(QDir(dir->path()).mkdir(u"real"_s));
        const QString real = dir->filePath(u"real/settings.ini"_s);
        QVERIFY(writeFile(real, "[Convention]\nSpeak=0\n"));
        const QByteArray realBytes = QFile::encodeName(real);
        // Set by hand, so that a file newly made with the usual mode would be noticed.
        QCOMPARE(::chmod(realBytes.constData(), 0640), 0);
        // Root alone may give a file away. A replacement made by root would belong to root, so a
        // lost owner shows here.
        if (::geteuid() == 0)
            QCOMPARE(::chown(realBytes.constData(), 65534, 65534), 0);
        struct stat before {};
        QCOMPARE(::stat(realBytes.constData(), &before), 0);
        QVERIFY(QFile::link(u"real/settings.ini"_s, path()));

        QCOMPARE(writeMessage(path()), QString());

        QCOMPARE(QFileInfo(path()).symLinkTarget(), real);
        QCOMPARE(readFile(real).value_or(QByteArray()), QByteArray("[Convention]\nSpeak=1\n"));
        struct stat after {};
        QCOMPARE(::stat(realBytes.constData(), &after), 0);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(after.st_mode, before.st_mode);
        // Hidden entries are listed too, since a temporary file left behind may have a name that
        // starts with a dot.
        QCOMPARE(QDir(dir->filePath(u"real"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{u"settings.ini"_s});
    }

    // Rewritten in place when a new file could not keep what the old one had: its other
    // names (hard links), or an owner this process may not give.
    void writeInPlaceWhereReplacingWouldLoseSomething_data()
    {
        QTest::addColumn<bool>("hardLink");
        QTest::newRow("a file with a second name") << true;
        QTest::newRow("a file of another user") << false;
    }
    void writeInPlaceWhereReplacingWouldLoseSomething()
    {
        QFETCH(bool, hardLink);
        // The file has to belong to root while nobody writes to it, which takes a test started as
        // root. The hard link needs no such right.
        if (!hardLink)
            REQUIRE_ROOT("needs root to set up a file of another user");
        QVERIFY(writeFile(path(), "[Convention]\nSpeak=0\n"));
        const QByteArray bytes = QFile::encodeName(path());
        const QString secondName = dir->filePath(u"shared.ini"_s);
        if (hardLink)
            QCOMPARE(::link(bytes.constData(), QFile::encodeName(secondName).constData()), 0);
        // Anyone may write to the file itself, so the write as nobody can succeed in place.
        QCOMPARE(::chmod(bytes.constData(), 0666), 0);
        struct stat before {};
        QCOMPARE(::stat(bytes.constData(), &before), 0);

        QString message;
        if (hardLink) {
            message = writeMessage(path());
        } else {
            // Qt's permission flags are hexadecimal digits, so 0x7777 lets everybody read, write
            // and enter. Nobody could thus put a new file here, and the owner is the one thing
            // that speaks against it.
            QVERIFY(QFile::setPermissions(dir->path(), QFileDevice::Permissions(0x7777)));
            message = runAsNobody([this] { return writeMessage(path()); });
        }
        QCOMPARE(message, QString());
        struct stat after {};
        QCOMPARE(::stat(bytes.constData(), &after), 0);
        // The same inode means the file was rewritten and not replaced; a replacement would also
        // cut the second name off from the new contents.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(readFile(path()).value_or(QByteArray()), QByteArray("[Convention]\nSpeak=1\n"));
        if (hardLink)
            QCOMPARE(readFile(secondName).value_or(QByteArray()), QByteArray("[Convention]\nSpeak=1\n"));
    }

    // A writable file in a folder the user may not add to (a read-only portable copy)
    // is rewritten where it is, with the very bytes a replacement would have written.
    void writableFileInAReadOnlyDirectory_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("same length") << QByteArray("[Convention]\nSpeak=0\n");
        // The line shrinks from 12 characters to the 7 of "Speak=1", so the file has to be cut by
        // 5 bytes or its old end would remain after the new one.
        QTest::newRow("shorter: the old tail goes") << QByteArray("; mine\n[Convention]\nSpeak = 0000\nx=1\n");
        QTest::newRow("longer: a section appended") << QByteArray("[A]\r\na=1");
    }
    void writableFileInAReadOnlyDirectory()
    {
        QFETCH(QByteArray, before);
        // The same contents are written where the directory is open, and the result there is what
        // the file in the closed directory has to match.
        QTemporaryDir elsewhere;
        const QString replaced = elsewhere.filePath(u"Config.ini"_s);
        QVERIFY(writeFile(replaced, before));
        QCOMPARE(writeMessage(replaced), QString());
        QVERIFY(writeFile(path(), before));
        QCOMPARE(::chmod(QFile::encodeName(path()).constData(), 0666), 0);
        // No one but root can now add a file beside this one, while its own mode still lets anyone
        // write to it.
        QCOMPARE(::chmod(QFile::encodeName(dir->path()).constData(), 0555), 0);

        const QString message = runAsNobody([this] { return writeMessage(path()); });
        QCOMPARE(::chmod(QFile::encodeName(dir->path()).constData(), 0755), 0);

        QCOMPARE(message, QString());
        // The two fallbacks differ, so two files that both cannot be read do not pass as equal.
        QCOMPARE(readFile(path()).value_or(QByteArray()), readFile(replaced).value_or("<unreadable>"));
        QCOMPARE(QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{u"Config.ini"_s});
    }

    void readOnlyPlacesRefuseTheWrite_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QFileDevice::Permissions>("filePermissions");
        QTest::addColumn<QFileDevice::Permissions>("directoryPermissions");
        const QFileDevice::Permissions everyone = QFileDevice::ReadOwner | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOwner | QFileDevice::ExeOther;
        const QFileDevice::Permissions open = everyone | QFileDevice::WriteOwner | QFileDevice::WriteOther;
        // There is no file yet, and the directory does not let one be made.
        QTest::newRow("read-only directory") << false << QFileDevice::Permissions() << everyone;
        // The open directory would let a new file be put in the old one's place. The write must
        // still fail, because the file itself is marked read-only.
        QTest::newRow("read-only file") << true << (QFileDevice::ReadOwner | QFileDevice::ReadOther) << open;
        QTest::newRow("read-only file in a read-only directory")
            << true << (QFileDevice::ReadOwner | QFileDevice::ReadOther) << everyone;
    }
    void readOnlyPlacesRefuseTheWrite()
    {
        QFETCH(bool, fileExists);
        QFETCH(QFileDevice::Permissions, filePermissions);
        QFETCH(QFileDevice::Permissions, directoryPermissions);
        const QByteArray before = "[Convention]\nSpeak=0\n";
        if (fileExists) {
            QVERIFY(writeFile(path(), before));
            QVERIFY(QFile::setPermissions(path(), filePermissions));
        }
        QVERIFY(QFile::setPermissions(dir->path(), directoryPermissions));
        const QString message = runAsNobody([this] { return writeMessage(path()); });
        QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        QCOMPARE(message, u"Unable to write to %1"_s.arg(path()));
        // Where there was no file, reading yields no value, which the empty bytes on both sides
        // stand for.
        QCOMPARE(readFile(path()).value_or(QByteArray()), fileExists ? before : QByteArray());
    }

private:
    // Usable once init() has run, so not in the _data functions, where dir may still be null.
    QString path() const { return dir->filePath(u"Config.ini"_s); }
    // A new IniFile for each call has no earlier failure to remember, so it speaks up each time.
    // The value read is dropped, and an empty result means that nothing was thrown.
    static QString readMessage(const QString& file)
    {
        try {
            IniFile(file).ReadBool(u"Convention"_s, u"Speak"_s, true);
            return {};
        } catch (const Failure& failure) {
            return failure.message();
        }
    }
    // Writes 1, so a test that wants to see a change has to start from another value. A Failure
    // becomes its text; an exception of another kind goes through to the test.
    static QString writeMessage(const QString& file)
    {
        try {
            IniFile(file).WriteString(u"Convention"_s, u"Speak"_s, u"1"_s);
            return {};
        } catch (const Failure& failure) {
            return failure.message();
        }
    }

    // Held by pointer so that init() can put a new directory in place of the old one; the last one
    // goes with the test object.
    std::unique_ptr<QTemporaryDir> dir;
};

QTEST_GUILESS_MAIN(IniFileTest)
#include "tst_inifile.moc"
