/*
 * Runs loading and creating a name list against real files in a temporary directory that init()
 * makes anew for each test function and data row. A preparing function puts a file, link, FIFO or
 * nothing where the list is looked for; the load or creation then runs, and loadMessage or
 * createMessage turns a failure into text to compare, with an empty string for success. Workbooks
 * are not parsed here: initTestCase installs workbookOf, and the bytes a row writes choose its
 * answer. Some tests change the current directory, which the whole process shares, and then move
 * it to the temp path.
 */
#include "roll/Failure.h"
#include "roll/NameListFile.h"
#include "roll/WorkbookReading.h"
#include "tests/support/AsNobody.h"
#include "tests/support/Prepare.h"
#include "tests/support/TestFiles.h"
#include "tests/support/FailureMessage.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString loadMessage(const NameListPath& path)
{
    return messageOf([&] { loadNameListFile(path); });
}

QString createMessage(const NameListPath& path)
{
    return messageOf([&] { createNameListFileIfMissing(path); });
}

// lstat looks at the entry itself, so a link to nothing counts as existing. The path comes as
// bytes because the GBK directory below has no QString spelling that leads back to it.
bool exists(const QByteArray& path)
{
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0;
}

// What a row puts where the list is looked for.
QString listIn(const QDir& dir)
{
    return dir.filePath(u"名单.txt"_s);
}

void noList(const QDir&) {}

void aList(const QDir& dir)
{
    QVERIFY(writeFile(listIn(dir), "A\n"));
}

void aDirectory(const QDir& dir)
{
    QVERIFY(dir.mkdir(u"名单.txt"_s));
}

void aFifo(const QDir& dir)
{
    QCOMPARE(::mkfifo(QFile::encodeName(listIn(dir)).constData(), 0666), 0);
}

void aDanglingLink(const QDir& dir)
{
    QVERIFY(QFile::link(dir.filePath(u"gone"_s), listIn(dir)));
}

// Opens, but reading offset 0 fails.
void aLinkToUnreadableContent(const QDir& dir)
{
    // Its mode says regular file, so it passes a check of the file type; address 0 is not mapped
    // in the process, and reading there gives the Input/output error the row expects.
    QVERIFY(QFile::link(u"/proc/self/mem"_s, listIn(dir)));
}

void aLinkToADevice(const QDir& dir)
{
    QVERIFY(QFile::link(u"/dev/zero"_s, listIn(dir)));
}

// Readable and searchable by everyone, writable by no one.
void aReadOnlyDirectory(const QDir& dir)
{
    // The rights for others are there for the row's runAsNobody: the directory must be reachable,
    // so that the one thing denied is writing.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                  QFileDevice::ReadOther | QFileDevice::ExeOther));
}

// 点名 ("roll call") in GBK: not valid UTF-8, as folders unpacked from archives
// made on Chinese Windows are named.
const QByteArray GbkName = "\xB5\xE3\xC3\xFB";

// Makes a sheet of one column, one row per text, with an empty text as an Empty cell. Other kinds
// have to be set afterwards.
Sheet sheetOf(const QString& name, bool hidden, const QStringList& column)
{
    Sheet sheet{name, hidden, {}};
    for (const QString& text : column)
        sheet.rows.push_back({{text.isEmpty() ? SheetCell::Kind::Empty : SheetCell::Kind::Text, text}});
    return sheet;
}

// Stands in for the spreadsheet plugin: a workbook's bytes say what it holds.
WorkbookRead workbookOf(const QByteArray& content, const QByteArray&, const QString& kind)
{
    const std::pair<const char*, SheetProblem> problems[] = {
        {"encrypted", SheetProblem::Encrypted},     {"damaged", SheetProblem::Damaged},
        {"not its kind", SheetProblem::NotItsKind}, {"strict", SheetProblem::Unsupported},
        {"too large", SheetProblem::TooLarge},
    };
    for (const auto& [bytes, problem] : problems) {
        if (content == bytes)
            return {problem, content == "damaged" ? u"zip: unexpected end"_s : QString(), {}};
    }
    // Thrown, not returned as a SheetProblem: there is no reader to report on the workbook.
    if (content == "no reader")
        throw SheetReaderMissing{u"libsheets.so: cannot open shared object file"_s};
    WorkbookRead read;
    // Any other content gives four sheets, ordered to test the choice: a cover without names and a
    // hidden sheet with some both stand before 一组, the one to be taken when no sheet is asked for.
    read.sheets.push_back(sheetOf(u"封面"_s, false, {u"#1"_s}));
    read.sheets.back().rows[0][0].kind = SheetCell::Kind::Number;
    read.sheets.push_back(sheetOf(u"隐藏"_s, true, {u"姓名"_s, u"隐身人"_s}));
    // The kind passed in becomes a name, so the test sees it: 名单.xlsx must load as xlsx and 张三,
    // with the heading 姓名 left out.
    read.sheets.push_back(sheetOf(u"一组"_s, false, {u"姓名"_s, kind, u"张三"_s}));
    read.sheets.push_back(sheetOf(u"二组"_s, false, {u"姓名"_s, u"李四"_s}));
    return read;
}

QStringList namesOf(const NameList& list)
{
    QStringList names;
    for (int i = 0; i < list.lineCount(); ++i)
        names << list.line(i);
    return names;
}

} // namespace

class NameListFileTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installWorkbookReader(workbookOf); }

    void init()
    {
        // Assigning destroys the previous QTemporaryDir, which removes its directory, so files one
        // row left behind do not reach the next.
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void loadsTheWholeFile()
    {
        QFile file(listPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 20,000 lines with their breaks make 128,890 bytes, so a load that took a single 64 KiB
        // buffer would fall short.
        for (int i = 0; i < 20000; ++i)
            file.write(QByteArray::number(i) + "\r\n");
        // Flushes what QFile still buffers; without it the load could miss the last lines.
        file.close();
        const NameList list = loadNameListFile(path());
        QCOMPARE(list.lineCount(), 20000);
        QCOMPARE(list.line(19999), u"19999"_s);
    }

    void pathIsTheDirectoryAndTheName()
    {
        QCOMPARE(NameListPath::inDirectory("/a/b").bytes(), QByteArray("/a/b/名单.txt"));
        // The root already ends in a slash and must not get a second one.
        QCOMPARE(NameListPath::inDirectory("/").bytes(), QByteArray("/名单.txt"));
        QVERIFY(QDir::setCurrent(dir->path()));
        QCOMPARE(NameListPath::inCurrentDirectory().bytes(), QFile::encodeName(listPath()));
        QVERIFY(QDir::setCurrent(QDir::tempPath()));
    }

    void failuresNameThePathAndTheReason_data()
    {
        QTest::addColumn<Prepare>("prepare");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << Prepare(noList) << u"No such file or directory"_s;
        QTest::newRow("dangling link") << Prepare(aDanglingLink) << u"No such file or directory"_s;
        QTest::newRow("a directory") << Prepare(aDirectory) << u"Is a directory"_s;
        QTest::newRow("read error") << Prepare(aLinkToUnreadableContent) << u"Input/output error"_s;
        // Opening either used to wait for a writer, or read without end.
        QTest::newRow("a FIFO") << Prepare(aFifo) << u"It is a named pipe (FIFO), not a regular file"_s;
        QTest::newRow("a link to a device") << Prepare(aLinkToADevice) << u"It is a device, not a regular file"_s;
    }
    void failuresNameThePathAndTheReason()
    {
        QFETCH(Prepare, prepare);
        QFETCH(QString, reason);
        prepare(QDir(dir->path()));
        // A QVERIFY that fails inside prepare() returns from that function alone, so the test has
        // to ask before going on.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(loadMessage(path()), u"Cannot open file \"%1\". %2"_s.arg(listPath(), reason));
    }

    void noReadPermission()
    {
        QVERIFY(writeFile(listPath(), {}));
        QVERIFY(QFile::setPermissions(listPath(), {}));
        // Others may pass through the directory, so the refusal comes from the file's own empty
        // permissions.
        QVERIFY(QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ExeOther));
        QCOMPARE(runAsNobody([&] { return loadMessage(path()); }),
                 u"Cannot open file \"%1\". Permission denied"_s.arg(listPath()));
    }

    void tooLargeIsRefusedBeforeReading()
    {
        QFile file(listPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(MaxNameListFileBytes + 1)); // sparse: costs no disk
        file.close();
        QCOMPARE(loadMessage(path()), u"Text exceeds memo capacity"_s);
    }

    // The edit button's file: made, empty, only when there is none.
    void createIfMissing_data()
    {
        QTest::addColumn<Prepare>("prepare");
        QTest::addColumn<bool>("asNobody"); // root may write anywhere
        QTest::addColumn<QString>("message");
        QTest::newRow("missing: created") << Prepare(noList) << false << QString();
        QTest::newRow("a list: left alone") << Prepare(aList) << false << QString();
        QTest::newRow("a FIFO: left alone, no waiting") << Prepare(aFifo) << false << QString();
        QTest::newRow("a directory without write permission")
            << Prepare(aReadOnlyDirectory) << true << u"Cannot create file \"%1\". Permission denied"_s;
    }
    void createIfMissing()
    {
        QFETCH(Prepare, prepare);
        QFETCH(bool, asNobody);
        QFETCH(QString, message);
        const QByteArray bytes = QFile::encodeName(listPath());
        prepare(QDir(dir->path()));
        struct stat before {};
        const bool existed = ::lstat(bytes.constData(), &before) == 0;
        // Read only when it is a file: a FIFO would wait for a writer.
        const auto content = existed && S_ISREG(before.st_mode) ? readFile(listPath()) : std::nullopt;
        const QString result = asNobody ? runAsNobody([this] { return createMessage(path()); }) : createMessage(path());
        // Given back before a check can return early: an ordinary user cannot empty a directory
        // without write permission, and QTemporaryDir has to remove this one.
        QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (QTest::currentTestFailed())
            return;

        // arg() on an empty message would find no %1 and warn, so an expected success is compared
        // as it is.
        QCOMPARE(result, message.isEmpty() ? message : message.arg(listPath()));
        struct stat status {};
        QCOMPARE(::lstat(bytes.constData(), &status) == 0, message.isEmpty());
        if (existed) { // left as it was
            // A file written anew under the same name could have equal content; an unchanged inode
            // shows that it was not replaced.
            QCOMPARE(status.st_ino, before.st_ino);
            QCOMPARE(status.st_mode, before.st_mode);
            if (content)
                QCOMPARE(readFile(listPath()), content);
        } else if (message.isEmpty()) { // made, empty
            // value_or keeps a failed read from passing for an empty file.
            QCOMPARE(readFile(listPath()).value_or("<unreadable>"), QByteArray());
        }
    }

    // A directory whose name is not UTF-8: the list in it is read and created through
    // its exact bytes, shown readably, and handed on as a URL that carries the bytes.
    void directoryNamedInGbk()
    {
        const QByteArray directory = QFile::encodeName(dir->path()) + '/' + GbkName;
        // The POSIX calls take the name as bytes; QDir would encode a QString and make a directory
        // of another name.
        QCOMPARE(::mkdir(directory.constData(), 0755), 0);
        const QByteArray bytes = directory + "/名单.txt";
        // QTemporaryDir cannot remove what a QString cannot name.
        const auto removeIt = qScopeGuard([&] {
            ::unlink(bytes.constData());
            ::rmdir(directory.constData());
        });
        QCOMPARE(::chdir(directory.constData()), 0);
        const NameListPath path = NameListPath::inCurrentDirectory();
        // Left before the path is used, so the load and the creation below must reach the file by
        // its absolute bytes, not by the current directory.
        QVERIFY(QDir::setCurrent(QDir::tempPath()));

        QCOMPARE(path.bytes(), bytes);
        QCOMPARE(path.display(), dir->path() + u"/点名/名单.txt"_s);
        // The bytes are percent-encoded one by one: 点名 becomes %B5%E3%C3%FB, not its UTF-8 form,
        // and decoding gives the same path back.
        QCOMPARE(path.url().toEncoded(), "file://" + bytes.toPercentEncoding("/"));
        QCOMPARE(QByteArray::fromPercentEncoding(path.url().path(QUrl::FullyEncoded).toLatin1()), bytes);

        QCOMPARE(loadMessage(path), u"Cannot open file \"%1\". No such file or directory"_s.arg(path.display()));
        QCOMPARE(createMessage(path), QString());
        QVERIFY(exists(bytes));
        // No O_CREAT: this opens the file only if the creation above used these very bytes.
        const int fd = ::open(bytes.constData(), O_WRONLY | O_TRUNC);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "张三\n李四\n", 14), 14);
        ::close(fd);
        const NameList list = loadNameListFile(path);
        QCOMPARE(list.lineCount(), 2);
        QCOMPARE(list.line(1), u"李四"_s);
    }

    // Started in a directory that was deleted: the path is unknown, which both the
    // load and the edit button say, and nothing is made anywhere else.
    void deletedCurrentDirectory()
    {
        // Where the list would end up if the unknown directory were taken as an empty string
        // before the slash.
        const QByteArray atRoot = "/名单.txt";
        // A list that was at the root beforehand must not fail the test, so its presence is noted
        // first.
        const bool rootHadAList = exists(atRoot);
        QVERIFY(QDir(dir->path()).mkdir(u"gone"_s));
        QVERIFY(QDir::setCurrent(dir->filePath(u"gone"_s)));
        // Linux lets a process's current directory be removed; asking for its path then fails with
        // ENOENT.
        QVERIFY(QDir(dir->path()).rmdir(u"gone"_s));
        const NameListPath path = NameListPath::inCurrentDirectory();
        const QString load = loadMessage(path);
        const QString create = createMessage(path);
        // Back in a directory that exists before the comparisons, since one that fails returns at
        // once.
        QVERIFY(QDir::setCurrent(QDir::tempPath()));

        QVERIFY(!path.isKnown());
        const QString reason = u"The current directory cannot be found: No such file or directory"_s;
        QCOMPARE(load, u"Cannot open file \"名单.txt\". %1"_s.arg(reason));
        QCOMPARE(create, u"Cannot create file \"名单.txt\". %1"_s.arg(reason));
        QVERIFY(rootHadAList || !exists(atRoot));
    }

    // A spreadsheet is read by its extension, in any case; anything else is text.
    void spreadsheets_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QStringList>("names");

        // Two columns, 学号 and 姓名. As .csv the heading picks the second column and the spaces
        // around 张三 go; the same bytes as .txt give two untouched lines.
        const QByteArray csv = "\xD1\xA7\xBA\xC5,\xD0\xD5\xC3\xFB\r\n1, \xD5\xC5\xC8\xFD \r\n"; // GBK
        QTest::newRow("a GBK CSV") << u"名单.csv"_s << csv << QString() << QStringList{u"张三"_s};
        QTest::newRow("a CSV in capitals") << u"名单-一班.CSV"_s << csv << QString() << QStringList{u"张三"_s};
        QTest::newRow("a text list named like one is text") << u"名单.csv.txt"_s << csv << QString()
                                                            << QStringList{u"学号,姓名"_s, u"1, 张三 "_s};
        QTest::newRow("a workbook: its first visible sheet with names")
            << u"名单.xlsx"_s << QByteArray("two groups") << QString() << QStringList{u"xlsx"_s, u"张三"_s};
        QTest::newRow("a workbook's sheet named") << u"名单-一班.ods"_s << QByteArray("two groups") << u"二组"_s
                                                   << QStringList{u"李四"_s};
        // The cover holds a single Number cell and no name: the result is an empty list, not a
        // failure.
        QTest::newRow("a sheet without names") << u"名单.xls"_s << QByteArray("two groups") << u"封面"_s
                                                << QStringList{};
    }
    void spreadsheets()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QString, sheet);
        QFETCH(QStringList, names);
        QVERIFY(writeFile(dir->filePath(fileName), content));
        // withFileName() drops the sheet, so withSheet() has to come after it.
        QCOMPARE(namesOf(loadNameListFile(path().withFileName(fileName.toUtf8()).withSheet(sheet))), names);
    }

    // What the teacher is told about a spreadsheet that cannot be read, naming it.
    void spreadsheetFailures_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("message");

        QTest::newRow("password-protected") << u"名单.xlsx"_s << QByteArray("encrypted") << QString()
                                            << u"“名单.xlsx”设有密码，rollcall 打不开。请另存一份不加密的。"_s;
        // The text in brackets at the end is the detail that workbookOf returns for damaged alone.
        QTest::newRow("damaged, in the reader's words")
            << u"名单-一班.ods"_s << QByteArray("damaged") << QString()
            << u"“名单-一班.ods”已损坏或不完整，rollcall 读不了。请用表格软件打开它，再另存一份。（zip: unexpected end）"_s;
        QTest::newRow("not what its extension says")
            << u"名单.xls"_s << QByteArray("not its kind") << QString()
            << u"“名单.xls”其实不是 .xls 文件，rollcall 读不了。请用表格软件打开它，另存为 .xls。"_s;
        QTest::newRow("strict Open XML") << u"名单.xlsx"_s << QByteArray("strict") << QString()
                                         << u"“名单.xlsx”的格式 rollcall 不读。请用表格软件另存为普通的 .xlsx。"_s;
        QTest::newRow("past the reader's limits")
            << u"名单.xlsx"_s << QByteArray("too large") << QString()
            << u"“名单.xlsx”里的表格太大，rollcall 不读。请另存一份只有名单的表格。"_s;
        QTest::newRow("no reader") << u"名单.xlsx"_s << QByteArray("no reader") << QString()
                                   << u"rollcall 读表格的组件没有装好，读不了“名单.xlsx”。请重新安装 rollcall，或把名单另存为 .txt。（libsheets.so: cannot open shared object file）"_s;
        // workbookOf's four sheets include no 三组; the load fails and does not fall back to another
        // sheet.
        QTest::newRow("a sheet no longer there")
            << u"名单.xlsx"_s << QByteArray("two groups") << u"三组"_s
            << u"“名单.xlsx”里已经没有工作表“三组”。请在“班级”里另选一个。"_s;
        // Three million breaks are as many empty rows. The message is the one about the table, so
        // the file is within the limit in bytes and the count of cells stops it.
        QTest::newRow("a CSV past the bound of cells")
            << u"名单.csv"_s << QByteArray(3'000'000, '\n') << QString()
            << u"“名单.csv”里的表格太大，rollcall 不读。请另存一份只有名单的表格。"_s;
        // Empty content means that no file is written, and %1 stands for the full path, which is
        // not known until the directory is made.
        QTest::newRow("missing: as a text list") << u"名单.xlsx"_s << QByteArray() << QString()
                                                 << u"Cannot open file \"%1\". No such file or directory"_s;
    }
    void spreadsheetFailures()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QString, sheet);
        QFETCH(QString, message);
        if (!content.isEmpty())
            QVERIFY(writeFile(dir->filePath(fileName), content));
        const QString shown = loadMessage(path().withFileName(fileName.toUtf8()).withSheet(sheet));
        QCOMPARE(shown, message.contains(u"%1"_s) ? message.arg(dir->filePath(fileName)) : message);
    }

    void spreadsheetTooLargeIsRefusedBeforeReading()
    {
        QFile file(dir->filePath(u"名单.xlsx"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(MaxNameListFileBytes + 1));
        file.close();
        // These zero bytes match none of workbookOf's cases: passed on, they would load as four
        // sheets without a message, so this text shows that the size was checked before the reader
        // was called.
        QCOMPARE(loadMessage(path().withFileName("名单.xlsx")), u"Text exceeds memo capacity"_s);
    }

    // The list a folder is rolled from when 名单.txt is not there.
    void listInUse_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("inUse");
        QTest::newRow("nothing: 名单.txt, missing") << QStringList{} << u"名单.txt"_s;
        QTest::newRow("名单.txt beside a workbook") << QStringList{u"名单.xlsx"_s, u"名单.txt"_s} << u"名单.txt"_s;
        QTest::newRow("a workbook alone") << QStringList{u"名单.ods"_s} << u"名单.ods"_s;
        // Listed in another order than the one that counts; with no .xlsx there, .xls comes before
        // .ods and .csv.
        QTest::newRow("xlsx, xls, ods, csv, in that order")
            << QStringList{u"名单.csv"_s, u"名单.ods"_s, u"名单.xls"_s} << u"名单.xls"_s;
        QTest::newRow("a class file is no list in use") << QStringList{u"名单-一班.xlsx"_s} << u"名单.txt"_s;
        // Both names hold 名单.xlsx, and the second even ends with it, so the whole name has to
        // match.
        QTest::newRow("a lock file is no list") << QStringList{u".~lock.名单.xlsx#"_s, u"~$名单.xlsx"_s}
                                                << u"名单.txt"_s;
    }
    void listInUse()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, inUse);
        for (const QString& file : files)
            QVERIFY(writeFile(dir->filePath(file), "x"));
        QCOMPARE(NameListPath::inUseIn(QFile::encodeName(dir->path())).bytes(), QFile::encodeName(dir->filePath(inUse)));
        QVERIFY(QDir::setCurrent(dir->path()));
        // Asked for while the directory is current, compared after leaving it: the path must hold
        // the directory itself.
        const NameListPath current = NameListPath::inUseInCurrentDirectory();
        QVERIFY(QDir::setCurrent(QDir::tempPath()));
        QCOMPARE(current.bytes(), QFile::encodeName(dir->filePath(inUse)));
        QCOMPARE(current.sheet(), QString());
    }

    void anotherFileNamesNoSheet()
    {
        const NameListPath sheet = path().withFileName("名单.xlsx").withSheet(u"一组"_s);
        QCOMPARE(sheet.sheet(), u"一组"_s);
        QCOMPARE(sheet.fileDisplay(), u"名单.xlsx"_s);
        QCOMPARE(sheet.withFileName("名单-二班.xlsx").sheet(), QString());
    }

private:
    // The same file spelled twice: listPath() as the QString that messages show, path() as the
    // bytes the code under test works with.
    QString listPath() const { return dir->filePath(u"名单.txt"_s); }
    NameListPath path() const { return NameListPath::inDirectory(QFile::encodeName(dir->path())); }

    std::unique_ptr<QTemporaryDir> dir;
};

QTEST_GUILESS_MAIN(NameListFileTest)
#include "tst_namelistfile.moc"
