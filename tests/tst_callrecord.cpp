/*
 * Checks the CSV record that CallRecord keeps beside the name list: the exact bytes written, what
 * becomes of content already there, and the texts of failures. A test works in the fresh class
 * folder made by init, builds a CallRecord from list() and reads the result back as bytes, through
 * readCsv or by lstat. append returns a text when it has moved an old record aside, while a
 * failure comes out through messageOf, which gives an empty string when there was none. Calls that
 * depend on earlier ones share one CallRecord.
 */
#include "roll/CallRecord.h"
#include "roll/Failure.h"
#include "tests/support/AsNobody.h"
#include "tests/support/Prepare.h"
#include "tests/support/TestFiles.h"
#include "tests/support/FailureMessage.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using Rows = QList<QStringList>;

namespace {

// The UTF-8 byte-order mark. Whether a record starts with it decides if rows may be added or the
// file counts as foreign.
const QByteArray Mark = "\xEF\xBB\xBF";
const QByteArray Header = Mark + "时间,班级,姓名\r\n";
// Month, day, hour, minute and second are single digits, so a missing leading zero would show,
// both in rows and in names such as 20240501-080509.
const QDateTime When(QDate(2024, 5, 1), QTime(8, 5, 9));
const QByteArray Row = "2024-05-01 08:05:09,三年二班,张三\r\n";
const QByteArray Earlier = "2024-04-30 14:00:00,三年二班,李四\r\n";
// %1 is the path as shown to the user and %2 the reason, which is either the program's own
// sentence or the system's error text.
const QString WriteFailed = u"无法写入点名记录 \"%1\"。\n%2\n点名照常进行；在能够写入之前，不再提示。"_s;

// The rows as a spreadsheet reads them (RFC 4180): a field in quotes may hold commas,
// line breaks and doubled quotes; CR LF or LF ends a row outside quotes.
Rows readCsv(QByteArrayView bytes)
{
    const QString text = QString::fromUtf8(bytes);
    Rows rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool doubled = i + 1 < text.size() && text[i + 1] == u'"';
        // Must be tested before the single quote below, or a doubled quote would close and reopen
        // the field and be lost. For "张""三" the first quote opens, the middle pair adds one quote
        // and skips a character, and the last one closes, giving 张"三.
        if (quoted && c == u'"' && doubled) {
            field += c;
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (quoted || (c == u'\r' && !(i + 1 < text.size() && text[i + 1] == u'\n'))) {
            // Outside quotes a CR is data unless an LF follows. The CR of a CR LF pair falls
            // through all the branches and is dropped, and the LF then ends the row.
            field += c;
        } else if (c == u',') {
            row << std::exchange(field, {});
        } else if (c == u'\n') {
            row << std::exchange(field, {});
            rows << std::exchange(row, {});
        } else if (c != u'\r') {
            field += c;
        }
    }
    // Text that stops without a line break still yields its last row, while text ending in a line
    // break adds no empty one.
    if (!field.isEmpty() || !row.isEmpty())
        rows << (row << field);
    return rows;
}

// 点名 ("roll call") in GBK, as folders unpacked from archives made on Chinese
// Windows are named.
const QByteArray GbkName = "\xB5\xE3\xC3\xFB";

// What a row puts where the record is looked for.
QString recordIn(const QDir& dir)
{
    return dir.filePath(u"点名记录.csv"_s);
}

void noRecord(const QDir&) {}

// A failed check in these helpers returns from the helper alone, so a test that calls one must
// look at currentTestFailed() before it goes on.
void aRecord(const QDir& dir)
{
    QVERIFY(writeFile(recordIn(dir), Header + Earlier));
}

void aFifo(const QDir& dir)
{
    QCOMPARE(::mkfifo(QFile::encodeName(recordIn(dir)).constData(), 0666), 0);
}

void aDirectory(const QDir& dir)
{
    QVERIFY(dir.mkdir(u"点名记录.csv"_s));
}

void aLinkToADevice(const QDir& dir)
{
    QVERIFY(QFile::link(u"/dev/null"_s, recordIn(dir)));
}

// The folder stays writable, so a record could still be replaced by a new file here; comparing
// inodes afterwards would reveal that.
void aReadOnlyRecord(const QDir& dir)
{
    aRecord(dir);
    QCOMPARE(::chmod(QFile::encodeName(recordIn(dir)).constData(), 0444), 0);
}

void aReadOnlyFolder(const QDir& dir)
{
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
}

// removeRecursively is not const, so it is called on a copy of the QDir.
void noFolder(const QDir& dir)
{
    QVERIFY(QDir(dir).removeRecursively());
}

} // namespace

class CallRecordTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each data row as well as each plain test. Assigning the new directory deletes
    // the one from the row before.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        // Open to "nobody", so that only what a row takes away is missing.
        QCOMPARE(::chmod(QFile::encodeName(dir->path()).constData(), 0755), 0);
        QVERIFY(QDir(dir->path()).mkdir(u"三年二班"_s));
        // The mode given at creation is cut down by the umask, so write access for everyone has to
        // be set separately.
        QCOMPARE(::chmod(QFile::encodeName(folder()).constData(), 0777), 0);
    }
    // Gives back the write permission that aReadOnlyFolder takes away, as files in the folder
    // could not be deleted without it. Where a row removed the folder, the call fails and changes
    // nothing.
    void cleanup() { ::chmod(QFile::encodeName(folder()).constData(), 0755); }

    void firstRowBeginsTheRecord()
    {
        CallRecord record(list());
        record.append(When, u"三年二班"_s, u"张三"_s);
        QCOMPARE(readFile(recordPath()).value_or("<unreadable>"), Header + Row);
        // path() gives bytes in the file system's encoding, not a QString, so that folder names
        // which are not UTF-8 stay exact.
        QCOMPARE(record.path(), QFile::encodeName(recordPath()));
    }

    void fieldsSurviveASpreadsheet_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("name");
        QTest::newRow("a comma") << u"三年二班"_s << u"张,三"_s;
        QTest::newRow("a quote") << u"三年二班"_s << u"张\"三"_s;
        QTest::newRow("quotes around the name") << u"三年二班"_s << u"\"张三\""_s;
        QTest::newRow("only a quote") << u"三年二班"_s << u"\""_s;
        QTest::newRow("quotes and commas") << u"三年二班"_s << u"\",\"\",\""_s;
        QTest::newRow("spaces around the name") << u"三年二班"_s << u"  张三 "_s;
        QTest::newRow("tabs") << u"三年二班"_s << u"\t张\t三"_s;
        QTest::newRow("an empty name") << u"三年二班"_s << QString();
        QTest::newRow("a semicolon") << u"三年二班"_s << u"张;三"_s;
        // Each of these two characters takes two UTF-16 units in the QString and four bytes in the
        // file, so splitting a pair would damage it.
        QTest::newRow("beyond the basic plane") << u"三年二班"_s << u"😀𠀀"_s;
        QTest::newRow("a class with a comma") << u"三年,二班"_s << u"张三"_s;
        QTest::newRow("a class with line breaks") << u"三年\r\n二\n班\r"_s << u"张三"_s;
    }
    void fieldsSurviveASpreadsheet()
    {
        QFETCH(QString, className);
        QFETCH(QString, name);
        CallRecord record(list());
        record.append(When, className, name);
        // The second row shows that the first was ended properly: a quote left open would swallow
        // it into the field before.
        record.append(When, u"三年二班"_s, u"李四"_s);

        const QByteArray bytes = readFile(recordPath()).value_or("<unreadable>");
        QVERIFY(bytes.startsWith(Mark));
        const Rows expected{{u"时间"_s, u"班级"_s, u"姓名"_s},
                            {u"2024-05-01 08:05:09"_s, className, name},
                            {u"2024-05-01 08:05:09"_s, u"三年二班"_s, u"李四"_s}};
        QCOMPARE(readCsv(QByteArrayView(bytes).sliced(Mark.size())), expected);
    }

    // Rows are only added: what is there stays byte for byte, and a record cut off
    // in the middle of a row gets that row's end first, so the new row is a row.
    void appendKeepsWhatIsThere_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("a whole record") << Header + Earlier << Header + Earlier + Row;
        QTest::newRow("rows a spreadsheet ended with LF")
            << Mark + "时间,班级,姓名\n" + "x\n" << Mark + "时间,班级,姓名\n" + "x\n" + Row;
        QTest::newRow("no line break at the end") << Header + "2024-04-30 14:00:00,三年二班,李"
                                                  << Header + "2024-04-30 14:00:00,三年二班,李\r\n" + Row;
        // The CR is already there, so a lone LF completes the row's end.
        QTest::newRow("cut between CR and LF")
            << Header + "x,y,李\r" << Header + "x,y,李\r\n" + Row;
        // The field is still open, so a closing quote comes before the CR LF; otherwise the new
        // row would become part of 李's field.
        QTest::newRow("cut inside a quoted field") << Header + "x,y,\"李,"
                                                   << Header + "x,y,\"李,\"\r\n" + Row;
        // The field holds three quotes: one opens it and two stand for a quote in the name. It is
        // therefore still open and gets a fourth.
        QTest::newRow("cut after a doubled quote inside a quoted field")
            << Header + "x,y,\"李\"\"" << Header + "x,y,\"李\"\"\"\r\n" + Row;
        // Inside quotes the CR is part of the field and not half of a row's end, so both the quote
        // and a full CR LF are added.
        QTest::newRow("cut after a CR inside a quoted field")
            << Header + "x,\"y\r" << Header + "x,\"y\r\"\r\n" + Row;
        QTest::newRow("cut after a quoted field") << Header + "x,y,\"李,四\""
                                                  << Header + "x,y,\"李,四\"\r\n" + Row;
        // A header cut short is ended like a row but not completed, because existing bytes are not
        // rewritten.
        QTest::newRow("cut in the header") << Mark + "时间,班" << Mark + "时间,班\r\n" + Row;
        QTest::newRow("empty") << QByteArray() << Header + Row;
        // Anything that is no more than a beginning of the mark holds no rows yet, so the result
        // equals a new record: mark, header, row.
        QTest::newRow("part of the mark") << QByteArray("\xEF\xBB") << Header + Row;
        QTest::newRow("the mark alone") << Mark << Header + Row;
    }
    void appendKeepsWhatIsThere()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QVERIFY(writeFile(recordPath(), before));
        QCOMPARE(messageOf([this] { CallRecord(list()).append(When, u"三年二班"_s, u"张三"_s); }), QString());
        const QByteArray bytes = readFile(recordPath()).value_or("<unreadable>");
        QCOMPARE(bytes, after);
        // Read back as a spreadsheet would, the new row must be the last one with exactly three
        // fields. The list is in parentheses because the macro would split its arguments at the
        // commas in the braces.
        QCOMPARE(readCsv(QByteArrayView(bytes).sliced(Mark.size())).last(),
                 (QStringList{u"2024-05-01 08:05:09"_s, u"三年二班"_s, u"张三"_s}));
    }

    // Saved again by another program, likely in another encoding: UTF-8 rows would
    // garble it, so it is moved aside whole, the teacher is told where, and a new
    // record begins with this row.
    void foreignRecordIsMovedAside_data()
    {
        QTest::addColumn<QByteArray>("before");
        QStringEncoder gbk("GB18030");
        QTest::newRow("saved as GBK") << QByteArray(gbk(u"时间,班级,姓名\r\n2024-04-30 14:00:00,三年二班,李四\r\n"_s));
        // The text is valid UTF-8, yet the file is moved aside all the same: the missing mark
        // decides, not the content.
        QTest::newRow("UTF-8 without the mark") << QByteArray("时间,班级,姓名\n");
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFEx\0", 4);
        // Shorter than the mark but not a beginning of it, so it is foreign, unlike the two-byte
        // row in appendKeepsWhatIsThere_data.
        QTest::newRow("one byte") << QByteArray("x");
    }
    void foreignRecordIsMovedAside()
    {
        QFETCH(QByteArray, before);
        QVERIFY(writeFile(recordPath(), before));
        CallRecord record(list());
        const QString aside = folder() + u"/点名记录-旧-20240501-080509.csv"_s;

        // Moving aside is not a failure: the row is written, and the notice comes back as the
        // return value.
        QCOMPARE(record.append(When, u"三年二班"_s, u"张三"_s),
                 std::optional(u"点名记录 \"%1\" 不是本程序写下的 UTF-8 格式（可能被其他程序另存过），不能接着写。原来的记录没有删除，"
                               "已改名为 \"%2\"；新的点名记录从这次点名开始。"_s.arg(recordPath(), aside)));
        QCOMPARE(readFile(aside).value_or("<unreadable>"), before);
        QCOMPARE(readFile(recordPath()).value_or("<unreadable>"), Header + Row);

        // The new record has the mark, so the same object now appends without a notice.
        QCOMPARE(record.append(When, u"三年二班"_s, u"张三"_s), std::nullopt);
        QCOMPARE(readFile(recordPath()).value_or("<unreadable>"), Header + Row + Row);
        // Hidden entries are listed too, so a temporary file left behind would also fail this
        // check.
        QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{u"点名记录-旧-20240501-080509.csv"_s, u"点名记录.csv"_s}));
    }

    // The plain name and the one ending in -2 are taken, so the old record gets -3 and neither
    // earlier file is overwritten.
    void movedAsideToAFreeName()
    {
        const QString taken = folder() + u"/点名记录-旧-20240501-080509.csv"_s;
        QVERIFY(writeFile(taken, "one"));
        QVERIFY(writeFile(folder() + u"/点名记录-旧-20240501-080509-2.csv"_s, "two"));
        QVERIFY(writeFile(recordPath(), "three"));

        const QString message = CallRecord(list()).append(When, u"三年二班"_s, u"张三"_s).value_or(QString());
        QVERIFY2(message.contains(u"点名记录-旧-20240501-080509-3.csv"_s), qPrintable(message));
        QCOMPARE(readFile(taken), QByteArray("one"));
        QCOMPARE(readFile(folder() + u"/点名记录-旧-20240501-080509-2.csv"_s), QByteArray("two"));
        QCOMPARE(readFile(folder() + u"/点名记录-旧-20240501-080509-3.csv"_s), QByteArray("three"));
    }

    // Nothing is opened that is not a regular file (a FIFO would wait for a reader),
    // and what is there stays as it was.
    void failuresNameTheRecordAndTheReason_data()
    {
        QTest::addColumn<Prepare>("prepare");
        QTest::addColumn<bool>("asNobody"); // root may write anywhere
        QTest::addColumn<QString>("reason");
        QTest::newRow("a FIFO") << Prepare(aFifo) << false << u"它是命名管道（FIFO），不是普通文件。"_s;
        QTest::newRow("a link to a device")
            << Prepare(aLinkToADevice) << false << u"它是设备，不是普通文件。"_s;
        QTest::newRow("a directory") << Prepare(aDirectory) << false << u"它是文件夹，不是普通文件。"_s;
        // Root is not held back by permission bits, so the append has to run as another user to be
        // refused.
        QTest::newRow("a read-only record") << Prepare(aReadOnlyRecord) << true << u"Permission denied"_s;
        QTest::newRow("a read-only folder") << Prepare(aReadOnlyFolder) << true << u"Permission denied"_s;
        QTest::newRow("the folder is gone") << Prepare(noFolder) << false << u"No such file or directory"_s;
    }
    void failuresNameTheRecordAndTheReason()
    {
        QFETCH(Prepare, prepare);
        QFETCH(bool, asNobody);
        QFETCH(QString, reason);
        prepare(QDir(folder()));
        // The checks inside prepare do not end this function, so a failed preparation is caught
        // here before it can give a misleading result.
        if (QTest::currentTestFailed())
            return;
        struct stat before {};
        // lstat looks at the link itself, so the device row compares the link and not /dev/null.
        // In the rows without a record this is false, and it must still be false after the append.
        const bool existed = ::lstat(recordBytes().constData(), &before) == 0;
        const auto append = [this] {
            return messageOf([this] { CallRecord(list()).append(When, u"三年二班"_s, u"张三"_s); });
        };
        const QString message = asNobody ? runAsNobody(append) : append();

        QCOMPARE(message, WriteFailed.arg(recordPath(), reason));
        struct stat after {};
        QCOMPARE(::lstat(recordBytes().constData(), &after) == 0, existed);
        if (existed) {
            QCOMPARE(after.st_mode, before.st_mode);
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(after.st_size, before.st_size);
        }
    }

    // A failure is told once; the roll goes on, and the next failure after a row
    // was written is told again.
    void failuresAreReportedOnce()
    {
        // One object makes all the calls, since what has already been told must be remembered
        // between them: told, silent, silent, written, told again.
        CallRecord record(list());
        const auto append = [&] { return messageOf([&] { record.append(When, u"三年二班"_s, u"张三"_s); }); };
        const QString failed = WriteFailed.arg(recordPath(), u"它是文件夹，不是普通文件。"_s);
        QVERIFY(QDir(folder()).mkdir(u"点名记录.csv"_s));
        QCOMPARE(append(), failed);
        QCOMPARE(append(), QString());
        QCOMPARE(append(), QString());

        QVERIFY(QDir(folder()).rmdir(u"点名记录.csv"_s));
        QCOMPARE(append(), QString());
        QCOMPARE(readFile(recordPath()).value_or("<unreadable>"), Header + Row);

        QVERIFY(QFile::remove(recordPath()));
        QVERIFY(QDir(folder()).mkdir(u"点名记录.csv"_s));
        QCOMPARE(append(), failed);
    }

    // A row that does not fit (here the file size limit stands in for a full disk)
    // is taken back whole, so no broken row is left.
    void rowCutShortIsTakenBack()
    {
        QVERIFY(writeFile(recordPath(), Header + Earlier));
        struct rlimit limit {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
        // The old limit is kept for putting back. Only the soft limit is lowered below, so raising
        // it again needs no special rights.
        const struct rlimit unlimited = limit;
        // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is
        // ignored, the write fails with "File too large" instead.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        // Ten bytes of the new row fit, exactly "2024-05-01", so there is a partial row to take
        // back.
        limit.rlim_cur = rlim_t(Header.size() + Earlier.size() + 10);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        CallRecord record(list());
        const QString message = messageOf([&] { record.append(When, u"三年二班"_s, u"张三"_s); });
        // Limit and signal are restored before the comparisons, because a failed one returns at
        // once and would leave later tests under the small limit.
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &unlimited), 0);
        std::signal(SIGXFSZ, previous);

        QCOMPARE(message, WriteFailed.arg(recordPath(), u"File too large"_s));
        QCOMPARE(readFile(recordPath()).value_or("<unreadable>"), Header + Earlier);
        // The failed attempt must leave the object usable: with room again, the same row follows
        // the last whole one.
        record.append(When, u"三年二班"_s, u"张三"_s);
        QCOMPARE(readFile(recordPath()).value_or("<unreadable>"), Header + Earlier + Row);
    }

    // The file the opener is given: made with the mark and the header when there is
    // none; anything there is left alone, and nothing waits.
    void createIfMissing_data()
    {
        QTest::addColumn<Prepare>("prepare");
        QTest::addColumn<bool>("asNobody");
        QTest::addColumn<bool>("created");
        QTest::addColumn<QString>("message");
        QTest::newRow("none: created") << Prepare(noRecord) << false << true << QString();
        QTest::newRow("a record: left alone") << Prepare(aRecord) << false << false << QString();
        QTest::newRow("a FIFO: left alone") << Prepare(aFifo) << false << false << QString();
        QTest::newRow("a read-only folder") << Prepare(aReadOnlyFolder) << true << false
                                            << u"无法创建点名记录 \"%1\"。\nPermission denied"_s;
    }
    void createIfMissing()
    {
        QFETCH(Prepare, prepare);
        QFETCH(bool, asNobody);
        QFETCH(bool, created);
        QFETCH(QString, message);
        prepare(QDir(folder()));
        if (QTest::currentTestFailed())
            return;
        struct stat before {};
        const bool existed = ::lstat(recordBytes().constData(), &before) == 0;
        // Folds both outcomes into one text that can pass through runAsNobody: "1" if a file was
        // made, "0" if not, or else the failure's message.
        const auto create = [this] {
            bool made = false;
            const QString failure = messageOf([&] { made = CallRecord(list()).createIfMissing(); });
            return failure.isEmpty() ? QString::number(made) : failure;
        };

        QCOMPARE(asNobody ? runAsNobody(create) : create(),
                 message.isEmpty() ? QString::number(created) : message.arg(recordPath()));
        if (created)
            QCOMPARE(readFile(recordPath()).value_or("<unreadable>"), Header);
        struct stat after {};
        if (existed) {
            // Size and inode together show that an existing record or FIFO was neither written to
            // nor replaced.
            QCOMPARE(::lstat(recordBytes().constData(), &after), 0);
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(after.st_size, before.st_size);
        }
    }

    // A folder whose name is not UTF-8: the record is written through its exact bytes,
    // shown readably, and handed on as a URL that carries the bytes.
    void folderNamedInGbk()
    {
        const QByteArray gbkFolder = QFile::encodeName(dir->path()) + '/' + GbkName;
        QCOMPARE(::mkdir(gbkFolder.constData(), 0755), 0);
        const QByteArray bytes = gbkFolder + "/点名记录.csv";
        // When the guard runs, the record may be a file or, after the last step, a directory, so
        // both removals are tried before the folder itself goes.
        const auto removeIt = qScopeGuard([&] {
            ::unlink(bytes.constData());
            ::rmdir(bytes.constData());
            ::rmdir(gbkFolder.constData());
        });
        CallRecord record(NameListPath::inDirectory(gbkFolder));
        record.append(When, u"三年二班"_s, u"张三"_s);

        QCOMPARE(record.path(), bytes);
        // The fully encoded path is plain ASCII, so toLatin1 loses nothing, and undoing the
        // percent signs gives back the original bytes, B5 E3 among them.
        QCOMPARE(QByteArray::fromPercentEncoding(record.url().path(QUrl::FullyEncoded).toLatin1()), bytes);
        QCOMPARE(record.url().scheme(), u"file"_s);
        struct stat status {};
        QCOMPARE(::stat(bytes.constData(), &status), 0);
        QCOMPARE(qint64(status.st_size), qint64((Header + Row).size()));

        // A directory in the record's place makes the next append fail, which brings out how the
        // folder is shown: as 点名, decoded from the GBK bytes.
        QCOMPARE(::unlink(bytes.constData()), 0);
        QCOMPARE(::mkdir(bytes.constData(), 0755), 0);
        QCOMPARE(messageOf([&] { record.append(When, u"三年二班"_s, u"张三"_s); }),
                 WriteFailed.arg(dir->path() + u"/点名/点名记录.csv"_s, u"它是文件夹，不是普通文件。"_s));
    }

    // Started in a folder that was deleted: nothing is made anywhere, and both say why.
    void listFolderUnknown()
    {
        QVERIFY(QDir(dir->path()).mkdir(u"gone"_s));
        QVERIFY(QDir::setCurrent(dir->filePath(u"gone"_s)));
        QVERIFY(QDir(dir->path()).rmdir(u"gone"_s));
        // Created while the current directory has no path; the reason is kept and reported by the
        // calls made later.
        const NameListPath unknown = NameListPath::inCurrentDirectory();
        // Back in a directory that exists, so a bare file name resolved too late would create a
        // record there. The last check looks for exactly that.
        QVERIFY(QDir::setCurrent(QDir::tempPath()));
        CallRecord record(unknown);

        const QString reason = u"The current directory cannot be found: No such file or directory"_s;
        QCOMPARE(messageOf([&] { record.append(When, u"三年二班"_s, u"张三"_s); }),
                 WriteFailed.arg(u"点名记录.csv"_s, reason));
        QCOMPARE(messageOf([&] { record.createIfMissing(); }), u"无法创建点名记录 \"点名记录.csv\"。\n%1"_s.arg(reason));
        QVERIFY(!QFileInfo::exists(QDir::tempPath() + u"/点名记录.csv"_s));
    }

private:
    QString folder() const { return dir->filePath(u"三年二班"_s); }
    QString recordPath() const { return recordIn(QDir(folder())); }
    QByteArray recordBytes() const { return QFile::encodeName(recordPath()); }
    // Passes the folder as bytes, the form in which the GBK test also gives its own.
    NameListPath list() const { return NameListPath::inDirectory(QFile::encodeName(folder())); }

    // Owns the directory and deletes it with everything inside when replaced or destroyed. The
    // helpers above need it to be set, so they work only after init.
    std::unique_ptr<QTemporaryDir> dir;
};

// No widgets are used, so an application object without a GUI is enough and no display is needed.
QTEST_GUILESS_MAIN(CallRecordTest)
#include "tst_callrecord.moc"
