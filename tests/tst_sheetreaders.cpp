#include "roll/SheetPlugin.h"

#include <QFile>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(SheetProblem)

namespace {

QString fixture(const QString& name)
{
    return QStringLiteral(SHEET_FIXTURES "/") + name;
}

WorkbookRead readFixture(const QString& name)
{
    QFile file(fixture(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot open fixture %s", qPrintable(name));
    const QString kind = name.sliced(name.lastIndexOf(u'.') + 1);
    return readWorkbook(file.readAll(), QFile::encodeName(file.fileName()), kind);
}

QChar kindLetter(SheetCell::Kind kind)
{
    switch (kind) {
    case SheetCell::Kind::Empty: return u'_';
    case SheetCell::Kind::Text: return u'T';
    case SheetCell::Kind::Number: return u'N';
    case SheetCell::Kind::Date: return u'D';
    case SheetCell::Kind::Boolean: return u'B';
    case SheetCell::Kind::Error: return u'E';
    }
    return u'?';
}

// "name" or "name (hidden)" for each sheet, in order.
QStringList sheetNames(const WorkbookRead& read)
{
    QStringList names;
    for (const Sheet& sheet : read.sheets)
        names << (sheet.hidden ? sheet.name + u" (hidden)"_s : sheet.name);
    return names;
}

// Each row of a sheet as its cells' kinds and texts: "T:姓名|N:20230101", empty cells
// as "_", so that a cell in the wrong column or row shows.
QStringList rowsOf(const Sheet& sheet)
{
    QStringList rows;
    for (const auto& row : sheet.rows) {
        QStringList cells;
        for (const SheetCell& cell : row)
            cells << (cell.kind == SheetCell::Kind::Empty ? u"_"_s : kindLetter(cell.kind) + u":"_s + cell.text);
        rows << cells.join(u'|');
    }
    return rows;
}

const QStringList firstClass = {
    u"T:三年二班学生名单"_s, // merged across A1:C1; B1 and C1 stay empty
    u"T:学号|T:姓名|T:性别"_s,
    u"N:20230101|T:  张三 |T:男"_s,
    u"N:20230102|T:李四|T:女"_s,
    u"N:20230103|T:王五|T:男"_s, // =CONCATENATE("王","五"), by its saved value
    u"N:20230104|T:  张三 |T:女"_s, // =B3
};
const QStringList secondClass = {
    u"N:1|T:赵六"_s,
    u"N:2|T:钱七"_s,
    u""_s,
    u""_s,
    u"_|T:孙八"_s, // B5 after two empty rows
};

} // namespace

class SheetReadersTest : public QObject {
    Q_OBJECT
private slots:
    void readsWorkbooks_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("sheets");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        const QStringList three = {u"三年二班"_s, u"三年三班"_s, u"隐藏 (hidden)"_s};
        // Shared strings, formulas with their saved values, the merged title.
        QTest::newRow("xlsx by LibreOffice") << u"school-libreoffice.xlsx"_s << three << firstClass << secondClass;
        QTest::newRow("ods by LibreOffice") << u"school.ods"_s << three << firstClass << secondClass;
        // Inline strings; openpyxl saves no values for formulas, so those cells are empty.
        QStringList unsaved = firstClass;
        unsaved[4] = u"N:20230103|_|T:男"_s;
        unsaved[5] = u"N:20230104|_|T:女"_s;
        QTest::newRow("xlsx by openpyxl") << u"school-openpyxl.xlsx"_s << three << unsaved << secondClass;
        // FreeXL 1.0.6 neither tells a sheet's visibility nor keeps a formula's saved value.
        QStringList xls = unsaved;
        xls[0] = u"T:三年二班学生名单"_s;
        QTest::newRow("xls by LibreOffice")
            << u"school.xls"_s << QStringList{u"三年二班"_s, u"三年三班"_s, u"隐藏"_s} << xls << secondClass;
        // A row repeated to the sheet's last one takes no memory and adds no rows.
        QTest::newRow("ods with a million repeated rows") << u"repeated.ods"_s << three << firstClass << secondClass;
    }

    void readsWorkbooks()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, sheets);
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        const WorkbookRead read = readFixture(file);
        QCOMPARE(read.detail, QString());
        QCOMPARE(read.problem, SheetProblem::None);
        QCOMPARE(sheetNames(read), sheets);
        QCOMPARE(rowsOf(read.sheets[0]), first);
        QCOMPARE(rowsOf(read.sheets[1]), second);
    }

    void refusesBadFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<SheetProblem>("problem");
        QTest::newRow("password-protected xlsx") << u"encrypted.xlsx"_s << SheetProblem::Encrypted;
        QTest::newRow("truncated xlsx") << u"truncated.xlsx"_s << SheetProblem::Damaged;
        QTest::newRow("text file named xlsx") << u"text-as.xlsx"_s << SheetProblem::NotItsKind;
        QTest::newRow("strict Open XML") << u"strict.xlsx"_s << SheetProblem::Unsupported;
        QTest::newRow("sheet inflating to 2 GiB") << u"bomb.xlsx"_s << SheetProblem::TooLarge;
        QTest::newRow("billion laughs in shared strings") << u"laughs.xlsx"_s << SheetProblem::Damaged;
    }

    void refusesBadFiles()
    {
        QFETCH(QString, file);
        QFETCH(SheetProblem, problem);
        const WorkbookRead read = readFixture(file);
        QCOMPARE(read.problem, problem);
        QVERIFY2(!read.detail.isEmpty(), "the message names what was found");
        QVERIFY(read.sheets.empty());
    }

    // Each kind's readers refuse the other kinds' files by what they are.
    void refusesOtherKinds_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<SheetProblem>("problem");
        QTest::newRow("xls named xlsx") << u"school.xls"_s << u"xlsx"_s << SheetProblem::NotItsKind;
        QTest::newRow("ods named xlsx") << u"school.ods"_s << u"xlsx"_s << SheetProblem::NotItsKind;
        QTest::newRow("xlsx named ods") << u"school-libreoffice.xlsx"_s << u"ods"_s << SheetProblem::NotItsKind;
        QTest::newRow("xlsx named xls") << u"school-libreoffice.xlsx"_s << u"xls"_s << SheetProblem::NotItsKind;
        QTest::newRow("truncated xls") << u"school.xls"_s.prepend(u"half:"_s) << u"xls"_s << SheetProblem::Damaged;
    }

    void refusesOtherKinds()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        QFETCH(SheetProblem, problem);
        const bool half = file.startsWith(u"half:"_s);
        QFile source(fixture(half ? file.sliced(5) : file));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QByteArray content = source.readAll();
        if (half)
            content.truncate(content.size() / 2);
        const WorkbookRead read = readWorkbook(content, QFile::encodeName(source.fileName()), kind);
        QCOMPARE(read.problem, problem);
        QVERIFY(!read.detail.isEmpty());
    }

    // Reading a bomb in a child process: its peak memory, as the system counts it.
    void boundsMemory_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("sheet inflating to 2 GiB") << u"bomb.xlsx"_s;
        QTest::newRow("billion laughs") << u"laughs.xlsx"_s;
        QTest::newRow("a million repeated rows") << u"repeated.ods"_s;
    }

    void boundsMemory()
    {
        QFETCH(QString, file);
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer's quarantine keeps freed memory resident");
#endif
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // A hang ends the child at once, reported below as a signal.
            ::alarm(60);
            readFixture(file);
            ::_exit(0);
        }
        int status = 0;
        struct rusage usage {};
        QCOMPARE(::wait4(child, &status, 0, &usage), child);
        QVERIFY2(!WIFSIGNALED(status) || WTERMSIG(status) != SIGALRM, "the read did not end within 60 s");
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        qInfo("peak resident memory: %ld MiB", usage.ru_maxrss / 1024);
        QVERIFY2(usage.ru_maxrss < 200 * 1024, qPrintable(u"peak %1 KiB"_s.arg(usage.ru_maxrss)));
    }
};

QTEST_GUILESS_MAIN(SheetReadersTest)
#include "tst_sheetreaders.moc"
