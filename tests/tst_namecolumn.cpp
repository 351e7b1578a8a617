/*
 * Checks which cells of a sheet are taken as names, from small tables written as strings.
 * sheetOf() turns a table into a Sheet, which goes to namesInSheet() and, for the first set of
 * rows, also to nameListOf(), whose lines must agree. The rows cover the choice of column with and
 * without a header, the footers that end the list, and the tidying of each name.
 */
#include "roll/NameColumn.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using Rows = QList<QStringList>;

// A sheet as a reader hands it over: "" is an empty cell, "#12" a Number cell
// showing 12, "@2024-09-01" a Date cell; anything else is text.
Sheet sheetOf(const Rows& rows)
{
    Sheet sheet;
    for (const QStringList& row : rows) {
        std::vector<SheetCell> cells;
        for (const QString& text : row) {
            // The first character decides the kind and is dropped from the cell's text, so a text
            // cell that begins with # or @ cannot be written in these tables.
            if (text.isEmpty())
                cells.push_back({});
            else if (text.startsWith(u'#'))
                cells.push_back({SheetCell::Kind::Number, text.mid(1)});
            else if (text.startsWith(u'@'))
                cells.push_back({SheetCell::Kind::Date, text.mid(1)});
            else
                cells.push_back({SheetCell::Kind::Text, text});
        }
        // Rows keep their own lengths, so a table can hold short and empty rows.
        sheet.rows.push_back(std::move(cells));
    }
    return sheet;
}

} // namespace

// Which cells of a school's sheet are taken as the names.
class NameColumnTest : public QObject {
    Q_OBJECT
private slots:
    void names_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QStringList>("names");

        // What most rows expect, so that they differ only in what surrounds the two names.
        const QStringList twoNames{u"张三"_s, u"李四"_s};
        QTest::newRow("a merged title row above the header")
            << Rows{{u"三年二班学生名单"_s, u""_s, u""_s},
                    {u"学号"_s, u"姓名"_s, u"性别"_s},
                    {u"#1"_s, u"张三"_s, u"男"_s},
                    {u"#2"_s, u"李四"_s, u"女"_s}}
            << twoNames;
        QTest::newRow("学号 first, 姓名 second, as text of digits")
            << Rows{{u"学号"_s, u"姓名"_s}, {u"2023001"_s, u"张三"_s}, {u"2023002"_s, u"李四"_s}} << twoNames;
        // Ten blank rows make the header the eleventh. Column B is then chosen for its text, and
        // the word 姓名 comes out as if it were a name.
        QTest::newRow("a header below the tenth row is taken as text, not as a header")
            << Rows(10, {u""_s}) + Rows{{u"学号"_s, u"姓名"_s}, {u"#1"_s, u"张三"_s}}
            << QStringList{u"姓名"_s, u"张三"_s};
        // Column A holds numbers and column C dates, so B is the first column with text in it.
        QTest::newRow("no header: the first column of text")
            << Rows{{u"#1"_s, u"张三"_s, u"@2010-01-02"_s}, {u"#2"_s, u"李四"_s, u"@2010-03-04"_s}} << twoNames;
        // Column A has a single text cell, the title, and blanks below. That must not make it the
        // first column of text.
        QTest::newRow("no header, a merged title in column A that is not a name column")
            << Rows{{u"三年二班"_s}, {u""_s, u"张三"_s, u"男"_s}, {u""_s, u"李四"_s, u"女"_s}} << twoNames;
        // Here the title stands in the chosen column itself and still has to be left out.
        QTest::newRow("no header, a title above one column of names")
            << Rows{{u"三年二班名单"_s}, {u"张三"_s, u"#1"_s}, {u"李四"_s, u"#2"_s}} << twoNames;
        QTest::newRow("one column of names, nothing else") << Rows{{u"张三"_s}, {u"李四"_s}} << twoNames;
        // The numbers are Text cells, so the kind of cell is not enough to rule the column out;
        // their digits and dashes have to.
        QTest::newRow("no header, a 学号 column of numbers as text, with dashes")
            << Rows{{u"2023-01"_s, u"张三"_s}, {u"2023-02"_s, u"李四"_s}, {u"2023-03"_s, u""_s}} << twoNames;
        // A column is judged as a whole: once it is chosen, the Number cell in it counts too and
        // gives "7".
        QTest::newRow("no header, mostly text: a stray number in the names is a name")
            << Rows{{u"张三"_s}, {u"#7"_s}, {u"李四"_s}} << QStringList{u"张三"_s, u"7"_s, u"李四"_s};
        QTest::newRow("no column of text: no names")
            << Rows{{u"#1"_s, u"@2024-01-01"_s}, {u"#2"_s, u"@2024-01-02"_s}} << QStringList{};
        QTest::newRow("only a title: no names") << Rows{{u"三年二班"_s, u""_s}, {u"#1"_s, u"#2"_s}} << QStringList{};
        QTest::newRow("an empty sheet") << Rows{} << QStringList{};

        // The list stops for good at the footer. 王五 stands below it in the name column and is
        // still not taken.
        QTest::newRow("footers: 合计 in another column ends the names")
            << Rows{{u"学号"_s, u"姓名"_s}, {u"#1"_s, u"张三"_s}, {u"#2"_s, u"李四"_s},
                    {u"合计"_s, u"2人"_s}, {u"#3"_s, u"王五"_s}}
            << twoNames;
        QTest::newRow("footers: 班主任 with a full-width colon, in the name column")
            << Rows{{u"姓名"_s}, {u"张三"_s}, {u"李四"_s}, {u"班主任：王老师"_s}} << twoNames;
        QTest::newRow("footers: with an ASCII colon, 总计, 小计, 备注")
            << Rows{{u"姓名"_s}, {u"张三"_s}, {u"李四"_s}, {u"班主任:王老师"_s}} << twoNames;
        // These footers stand in column A while the names are in B, and there is no header. They
        // are recognised alone, before a space and a count, or before a colon and a remark.
        for (const QString& footer : {u"总计 2"_s, u"小计"_s, u"备注：转学一人"_s})
            QTest::addRow("footer %s", qPrintable(footer))
                << Rows{{u"#1"_s, u"张三"_s}, {u"#2"_s, u"李四"_s}, {footer, u""_s}} << twoNames;

        // The last cell holds nothing but spaces, ASCII and full-width, and gives no name at all.
        // A line break inside a name becomes one space.
        QTest::newRow("names trimmed: ASCII, full-width and no-break spaces; a line break is a space")
            << Rows{{u"姓名"_s}, {u"  张三\t"_s}, {u"\u3000李四\u00A0"_s}, {u"Anna\nLee"_s}, {u" \u3000 "_s}}
            << QStringList{u"张三"_s, u"李四"_s, u"Anna Lee"_s};
        // A row may be empty or end before other columns begin, and a blank name cell is skipped
        // even when its neighbour has a value.
        QTest::newRow("empty rows and other columns do not matter")
            << Rows{{u"姓名"_s, u"生日"_s}, {u"张三"_s, u"@2010-01-02"_s}, {}, {u""_s, u"#5"_s}, {u"李四"_s}}
            << twoNames;
    }
    void names()
    {
        QFETCH(Rows, rows);
        QFETCH(QStringList, names);
        QCOMPARE(namesInSheet(sheetOf(rows)), names);
        // The same sheet by the second way in: one line for each name, in the same order, and no
        // lines for an empty sheet.
        const NameList list = nameListOf(sheetOf(rows));
        QCOMPARE(list.lineCount(), names.size());
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(list.line(i), names[i]);
    }

    // The header is found however it is written, and before the column of text.
    void headerSpellings_data()
    {
        QTest::addColumn<QString>("header");
        // Covers other words for the header, upper and lower case, spaces around it, and ASCII or
        // full-width spaces between its characters.
        for (const QString& header : {u"姓名"_s, u"名字"_s, u"学生姓名"_s, u"学生"_s, u"Name"_s, u"NAME"_s,
                                      u" name "_s, u"姓  名"_s, u"姓\u3000名"_s})
            QTest::addRow("%s", qPrintable(header)) << header;
    }
    void headerSpellings()
    {
        // The names are in column B. A spelling that is not recognised would fall back to column A
        // and give 三年二班 instead.
        QFETCH(QString, header);
        // Column A is text too, and would be taken without the header.
        const Rows rows{{u"班级"_s, header}, {u"三年二班"_s, u"张三"_s}, {u"三年二班"_s, u"李四"_s}};
        QCOMPARE(namesInSheet(sheetOf(rows)), (QStringList{u"张三"_s, u"李四"_s}));
    }
};

QTEST_GUILESS_MAIN(NameColumnTest)
#include "tst_namecolumn.moc"
