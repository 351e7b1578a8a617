/*
 * Feeds raw bytes to readCsvSheet() and compares the sheet that comes back, cell by cell, with
 * rows written out by hand. Each test function takes its cases from the _data function of the same
 * name and runs once per row there. The first pair reads under the default limits and expects one
 * visible sheet; the second sets the cell limit on either side of what the bytes need. The helpers
 * turn a sheet into plain string lists and a text into the bytes of a named encoding.
 */
#include "roll/CsvSheet.h"

#include <QStringEncoder>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using Rows = QList<QStringList>;

// The sheet's cells as text, an empty cell as "".
Rows textOf(const Sheet& sheet)
{
    Rows rows;
    for (const auto& row : sheet.rows) {
        QStringList cells;
        for (const SheetCell& cell : row) {
            // A cell must be Empty exactly when its text is. One that breaks this puts a marker
            // into the row, so the comparison with the expected rows fails and shows it.
            if ((cell.kind == SheetCell::Kind::Empty) != cell.text.isEmpty())
                cells << u"<kind does not fit the text>"_s;
            cells << cell.text;
        }
        rows << cells;
    }
    return rows;
}

QByteArray encoded(const char* encoding, const QString& text)
{
    // The encoder writes no byte order mark by default, so the rows that need one put it in front
    // themselves.
    return QStringEncoder(encoding)(text);
}

} // namespace

// A CSV file as Excel, WPS and LibreOffice write it, in each encoding and with each
// separator they use.
class CsvSheetTest : public QObject {
    Q_OBJECT
private slots:
    void sheets_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Rows>("rows");

        const Rows table{{u"学号"_s, u"姓名"_s}, {u"1"_s, u"张三"_s}, {u"2"_s, u"李四"_s}};
        const QString text = u"学号,姓名\r\n1,张三\r\n2,李四\r\n"_s;
        QTest::newRow("UTF-8") << text.toUtf8() << table;
        QTest::newRow("UTF-8 with a mark") << "\xEF\xBB\xBF" + text.toUtf8() << table;
        // GB18030 contains GBK, and these characters have the same bytes in both.
        QTest::newRow("GBK, as Excel on Chinese Windows saves") << encoded("GB18030", text) << table;
        const QString tabs = u"学号\t姓名\r\n1\t张三\r\n2\t李四\r\n"_s;
        QTest::newRow("UTF-16 LE with a mark, tabs: Excel's Unicode text")
            << "\xFF\xFE" + encoded("UTF-16LE", tabs) << table;
        QTest::newRow("UTF-16 BE with a mark, tabs") << "\xFE\xFF" + encoded("UTF-16BE", tabs) << table;
        QTest::newRow("semicolons, as Excel writes where the comma is a decimal point")
            << u"学号;姓名\n1;张三\n2;李四\n"_s.toUtf8() << table;
        // The last row counts although no break ends it, while the final break in the rows above
        // adds no empty row.
        QTest::newRow("no final line break, lone CRs") << u"学号,姓名\r1,张三\r2,李四"_s.toUtf8() << table;

        QTest::newRow("a quoted comma, a doubled quote")
            << u"姓名,备注\n\"张三\",\"高,瘦\"\n\"李\"\"四\",x\n"_s.toUtf8()
            << Rows{{u"姓名"_s, u"备注"_s}, {u"张三"_s, u"高,瘦"_s}, {u"李\"四"_s, u"x"_s}};
        QTest::newRow("line breaks inside quotes")
            << u"姓名,住址\n\"张\r\n三\",\"一\n二\"\n李四,三\n"_s.toUtf8()
            << Rows{{u"姓名"_s, u"住址"_s}, {u"张\r\n三"_s, u"一\n二"_s}, {u"李四"_s, u"三"_s}};
        // The first line has three commas, all quoted, and one semicolon: a count that ignored the
        // quotes would pick the comma.
        QTest::newRow("separators inside quotes do not choose the separator")
            << u"\"a,b,c,d\";x\n\"e,f,g\";y\n"_s.toUtf8() << Rows{{u"a,b,c,d"_s, u"x"_s}, {u"e,f,g"_s, u"y"_s}};
        QTest::newRow("spaces around a name are kept for the name column to trim")
            << u"姓名\n  张三 \n"_s.toUtf8() << Rows{{u"姓名"_s}, {u"  张三 "_s}};
        // Trailing empty fields are dropped, so "标题,," is one cell and a blank line a row of none.
        // The empty field before 姓名 stays, since it holds the column.
        QTest::newRow("empty rows and fields keep their places")
            << u"标题,,\n\n,姓名,\n,张三,,\n"_s.toUtf8()
            << Rows{{u"标题"_s}, {}, {u""_s, u"姓名"_s}, {u""_s, u"张三"_s}};
        QTest::newRow("a quote inside an unquoted field is text")
            << u"姓名\n张\"三\n"_s.toUtf8() << Rows{{u"姓名"_s}, {u"张\"三"_s}};
        QTest::newRow("an unclosed quote runs to the end") << u"姓名\n\"张三\n李四"_s.toUtf8()
                                                           << Rows{{u"姓名"_s}, {u"张三\n李四"_s}};
        // No bytes at all still give one sheet, a sheet without rows.
        QTest::newRow("nothing") << QByteArray() << Rows{};
    }
    void sheets()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Rows, rows);
        const WorkbookRead read = readCsvSheet(bytes);
        QCOMPARE(read.problem, SheetProblem::None);
        // A failed comparison leaves the function, so sheets[0] below is not reached when there is
        // no sheet.
        QCOMPARE(read.sheets.size(), std::size_t(1));
        QCOMPARE(textOf(read.sheets[0]), rows);
        QVERIFY(!read.sheets[0].hidden);
    }

    // Rows and cells kept are bounded, empty ones too: a file of separators alone
    // must not cost many times its size.
    void bounded_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("cells");
        QTest::addColumn<bool>("refused");
        // Two rows and four cells count as 2 + 4 = 6: a limit of 6 lets them in, 5 does not.
        QTest::newRow("within") << QByteArray("a,b\nc,d\n") << qint64(6) << false;
        QTest::newRow("cells past the bound") << QByteArray("a,b\nc,d\n") << qint64(5) << true;
        // A hundred rows without a cell count as 100, one past the limit.
        QTest::newRow("empty rows past the bound") << QByteArray(100, '\n') << qint64(99) << true;
        QTest::newRow("empty fields before a field") << QByteArray(100, ',') + 'x' << qint64(99) << true;
        // One row and one cell make 2; the dropped fields are not counted.
        QTest::newRow("empty fields at the end cost nothing") << 'x' + QByteArray(100, ',') << qint64(2) << false;
    }
    void bounded()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, cells);
        QFETCH(bool, refused);
        SheetLimits limits;
        limits.cells = cells;
        const WorkbookRead read = readCsvSheet(bytes, limits);
        QCOMPARE(read.problem, refused ? SheetProblem::TooLarge : SheetProblem::None);
        // A refused file gives no sheet at all, not the part read so far.
        QCOMPARE(read.sheets.empty(), refused);
    }
};

QTEST_GUILESS_MAIN(CsvSheetTest)
#include "tst_csvsheet.moc"
