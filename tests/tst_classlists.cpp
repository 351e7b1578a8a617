/*
 * Fills temporary folders with list files and compares the classes that ClassLists finds there
 * with the expected ones, then sends remembered settings through ClassLists::named() and back. The
 * sheets of workbooks come from a SheetIndex that is given workbookOf() as its reader, so no real
 * spreadsheet is needed and a counter tells how many files were read. Most tests are pairs: Qt
 * Test runs a slot once for each row of the function of the same name ending in _data.
 */
#include "roll/ClassLists.h"
#include "roll/SheetIndex.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>

namespace {

// What the menu shows, each class as "name = file[sheet]".
QStringList shownIn(const QString& directory, const ClassLists::KnownWorkbooks& known = {})
{
    // Without known workbooks, each spreadsheet shows as one class with no sheet. One line holds
    // name, file and sheet, so a single comparison checks all three and the order.
    QStringList shown;
    for (const ClassList& list : ClassLists::in(QFile::encodeName(directory), known))
        shown << QStringLiteral("%1 = %2%3")
                     .arg(list.name, QString::fromUtf8(list.fileName),
                          list.sheet.isEmpty() ? QString() : QStringLiteral("[%1]").arg(list.sheet));
    return shown;
}

// Atomic, so that the count holds even when the index reads on another thread than the test's.
std::atomic<int> workbooksRead{0};

// Stands in for the spreadsheet plugin: each line of a workbook's bytes is a sheet,
// "name:" then its names, or "hidden name:".
WorkbookRead workbookOf(const QByteArray& content, const QByteArray&, const QString&)
{
    // Counted before the content is looked at, so a damaged workbook counts as read too.
    ++workbooksRead;
    WorkbookRead read;
    if (content == "damaged") {
        read.problem = SheetProblem::Damaged;
        return read;
    }
    for (const QByteArray& line : content.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // A line without a colon is no sheet.
        if (colon < 0)
            continue;
        Sheet sheet;
        sheet.name = QString::fromUtf8(line.left(colon));
        // The prefix stays part of the sheet's name.
        sheet.hidden = sheet.name.startsWith(QStringLiteral("hidden "));
        // One row of one cell for each name: "二组:张三,李四" gives two rows. Splitting nothing still
        // yields one empty piece, so "封面:" becomes a sheet with a single empty cell, that is, one
        // without names.
        for (const QByteArray& name : line.mid(colon + 1).split(','))
            sheet.rows.push_back({{name.isEmpty() ? SheetCell::Kind::Empty : SheetCell::Kind::Text, QString::fromUtf8(name)}});
        read.sheets.push_back(std::move(sheet));
    }
    return read;
}

} // namespace

using namespace Qt::StringLiterals;

// How the menu orders the classes, how the settings file remembers one, and what a
// hand-edited setting may name.
class ClassListsTest : public QObject {
    Q_OBJECT
private slots:
    // Numbers in class names count as numbers, in digits or in Chinese numerals.
    void classesInOrder_data()
    {
        QTest::addColumn<QStringList>("classes"); // as the menu shows them, after 名单

        // Compared character by character, 班10 would come before 班2.
        QTest::newRow("digits") << QStringList{u"班2"_s, u"班10"_s, u"班11"_s, u"班100"_s};
        // The characters' own code order is no help here: it puts 七 before 三 and 九 before 二.
        QTest::newRow("one to ten") << QStringList{u"一班"_s, u"二班"_s, u"三班"_s, u"四班"_s, u"五班"_s,
                                                   u"六班"_s, u"七班"_s, u"八班"_s, u"九班"_s, u"十班"_s};
        // 十 alone is 10, 十九 is 19, 二十一 is 21.
        QTest::newRow("past ten") << QStringList{u"九班"_s,   u"十班"_s,     u"十一班"_s,   u"十九班"_s,
                                                 u"二十班"_s, u"二十一班"_s, u"九十九班"_s, u"一百班"_s};
        QTest::newRow("grade and class")
            << QStringList{u"初一1班"_s, u"初一2班"_s, u"初二1班"_s, u"初三1班"_s, u"初三10班"_s};
        // The first number decides before the second is looked at: 三年十二班 comes before 十年一班, as 3
        // is less than 10.
        QTest::newRow("year and class") << QStringList{u"二年三班"_s, u"三年一班"_s, u"三年二班"_s, u"三年十班"_s,
                                                       u"三年十二班"_s, u"十年一班"_s};
        // In order 100, 101, 109, 110, 111, 150 and 200: without 零, 一百五 is read as spoken, 150 and
        // not 105.
        QTest::newRow("hundreds, with and without 零")
            << QStringList{u"一百班"_s, u"一百零一班"_s, u"一百零九班"_s, u"一百一十班"_s, u"一百十一班"_s,
                           u"一百五班"_s, u"二百班"_s};
        // 千 with no digit before it is 1000, 两万五 is 25000, and 一万亿 multiplies its units to a
        // million million.
        QTest::newRow("thousands and beyond")
            << QStringList{u"九百九十九班"_s, u"千班"_s,     u"一千零一班"_s, u"九千九百九十九班"_s,
                           u"一万班"_s,       u"两万五班"_s, u"十万班"_s,     u"一亿班"_s,
                           u"一万亿班"_s};
        QTest::newRow("zero and two") << QStringList{u"〇班"_s, u"一班"_s, u"两班"_s, u"三班"_s};
        // Numerals with no unit among them are read digit by digit: 二〇九 is 209 and so comes before
        // 二〇二三, 2023.
        QTest::newRow("numerals as years are written")
            << QStringList{u"二〇九届"_s, u"二〇二三届"_s, u"二〇二四届"_s, u"二〇三〇届"_s};
        QTest::newRow("digits and numerals together")
            << QStringList{u"1班"_s, u"二班"_s, u"3班"_s, u"九班"_s, u"10班"_s, u"十一班"_s, u"12班"_s};
        // Both are 10, so something other than the number must settle the order, or it could
        // change from one listing to the next.
        QTest::newRow("one number written both ways, in a fixed order")
            << QStringList{u"10班"_s, u"十班"_s};
        // 九 followed by eight 亿 is 9 times 10 to the 64th, far past a 64-bit integer. Such names
        // must still sort after 九班, and in a fixed order.
        QTest::newRow("numerals too long to count")
            << QStringList{u"九班"_s, u"九亿亿亿亿亿亿亿亿班"_s, u"九九九九九九九九九九九九九九九九九九九九九九九九班"_s};
    }
    void classesInOrder()
    {
        QFETCH(QStringList, classes);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Made last to first, so that the order of the folder's entries does not help.
        for (auto name = classes.crbegin(); name != classes.crend(); ++name) {
            // The files stay empty: the order depends on their names alone.
            QFile file(dir.filePath(u"名单-%1.txt"_s.arg(*name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QStringList shown;
        for (const ClassList& list : ClassLists::in(QFile::encodeName(dir.path())))
            shown << list.name;
        // 名单 is expected first although the folder holds no 名单.txt.
        QCOMPARE(shown, QStringList{u"名单"_s} + classes);
    }

    // Spreadsheets beside text lists: each kind of file is a class, told apart by its
    // kind where they share a name, and what a spreadsheet program leaves beside an
    // open file is no class.
    void spreadsheetClasses_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("shown");

        QTest::newRow("only text lists, as before")
            << QStringList{u"名单-一班.txt"_s} << QStringList{u"名单 = 名单.txt"_s, u"一班 = 名单-一班.txt"_s};
        // Both separators, - and _, are accepted, and so is an extension in capitals for a CSV;
        // the last row shows that .TXT is not.
        QTest::newRow("each kind, a class")
            << QStringList{u"名单-一班.xlsx"_s, u"名单_二班.xls"_s, u"名单-三班.ods"_s, u"名单-四班.CSV"_s}
            << QStringList{u"名单 = 名单.txt"_s, u"一班 = 名单-一班.xlsx"_s, u"二班 = 名单_二班.xls"_s,
                           u"三班 = 名单-三班.ods"_s, u"四班 = 名单-四班.CSV"_s};
        // With a text list present, the spreadsheets get their extension in brackets. The files
        // are given in another order than the one expected.
        QTest::newRow("a class in two kinds: the text keeps its name")
            << QStringList{u"名单-三年二班.xlsx"_s, u"名单-三年二班.txt"_s, u"名单-三年二班.csv"_s}
            << QStringList{u"名单 = 名单.txt"_s, u"三年二班 = 名单-三年二班.txt"_s,
                           u"三年二班 (xlsx) = 名单-三年二班.xlsx"_s, u"三年二班 (csv) = 名单-三年二班.csv"_s};
        QTest::newRow("名单.xlsx beside 名单.txt")
            << QStringList{u"名单.xlsx"_s, u"名单.txt"_s}
            << QStringList{u"名单 = 名单.txt"_s, u"名单 (xlsx) = 名单.xlsx"_s};
        // With no 名单.txt to share the name, the workbook takes the plain 名单 and the first place;
        // the row above has both.
        QTest::newRow("名单.xlsx alone is the list in use, first")
            << QStringList{u"名单.xlsx"_s, u"名单-一班.txt"_s}
            << QStringList{u"名单 = 名单.xlsx"_s, u"一班 = 名单-一班.txt"_s};
        // Each name fails for a reason of its own: a prefix before 名单, a trailing ~, an unknown
        // extension, capitals in .TXT, or nothing after the separator.
        QTest::newRow("lock files and others are no classes")
            << QStringList{u".~lock.名单-一班.xlsx#"_s, u"~$名单-一班.xlsx"_s, u"名单-一班.xlsx~"_s,
                           u"名单-一班.xlsb"_s, u"名单-二班.TXT"_s, u"名单-.xlsx"_s}
            << QStringList{u"名单 = 名单.txt"_s};
    }
    void spreadsheetClasses()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, shown);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const QString& file : files)
            QVERIFY(writeFile(dir.filePath(file), {}));
        QCOMPARE(shownIn(dir.path()), shown);
    }

    // A workbook's sheets, once the index has read them: one class for each visible
    // sheet with names when there are several, in the workbook's order; read again
    // only when the file changed.
    void sheetsOfWorkbooks()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Two of the four sheets should become classes: 三组 is hidden and 封面 has no names. 二组
        // stands before 一组 to show that the workbook's order is kept, not sorted.
        QVERIFY(writeFile(dir.filePath(u"名单-三年二班.xlsx"_s),
                          "二组:张三,李四\nhidden 三组:王五\n封面:\n一组:赵六"));
        // A single sheet with names: the class keeps its plain name even after the index has read
        // it.
        QVERIFY(writeFile(dir.filePath(u"名单-一班.ods"_s), "一组:甲"));
        // A workbook that cannot be read still has to stay in the menu as one class.
        QVERIFY(writeFile(dir.filePath(u"名单-二班.xls"_s), "damaged"));
        QVERIFY(writeFile(dir.filePath(u"名单-四班.csv"_s), "姓名\n丁\n"));
        const QStringList before{u"名单 = 名单.txt"_s, u"一班 = 名单-一班.ods"_s, u"二班 = 名单-二班.xls"_s,
                                 u"三年二班 = 名单-三年二班.xlsx"_s, u"四班 = 名单-四班.csv"_s};
        QCOMPARE(shownIn(dir.path()), before);

        SheetIndex index(QFile::encodeName(dir.path()), workbookOf);
        // Made before refresh(), so that the signal cannot be missed.
        QSignalSpy updated(&index, &SheetIndex::updated);
        workbooksRead = 0;
        index.refresh();
        QVERIFY2(updated.wait(10'000), "the index never told that it had read the workbooks");
        // The .xlsx, the .ods and the damaged .xls; the CSV is not handed to the reader.
        QCOMPARE(workbooksRead.load(), 3);
        QStringList after = before;
        // Entry 3 is 三年二班, after 名单, 一班 and 二班. Its two sheets take its place, and 四班 moves down
        // by one.
        after.replace(3, u"三年二班 · 二组 = 名单-三年二班.xlsx[二组]"_s);
        after.insert(4, u"三年二班 · 一组 = 名单-三年二班.xlsx[一组]"_s);
        QCOMPARE(shownIn(dir.path(), index.known()), after);

        // One workbook saved again (another inode, as a program that renames a new
        // file over the old one leaves it): only it is read again.
        const QString saved = dir.filePath(u"saving"_s);
        // The name "saving" is no class, so the file does not show before it is renamed.
        QVERIFY(writeFile(saved, "一组:甲\n二组:乙"));
        // The system's rename replaces an existing target, which QFile::rename() refuses to do.
        QVERIFY(::rename(QFile::encodeName(saved).constData(),
                         QFile::encodeName(dir.filePath(u"名单-一班.ods"_s)).constData()) == 0);
        // Set back, so that the count below covers the second refresh alone.
        workbooksRead = 0;
        index.refresh();
        QVERIFY2(updated.wait(10'000), "the index never told that it had read the workbook saved");
        QCOMPARE(workbooksRead.load(), 1);
        // Skips 名单 and takes the two entries that stand where 一班 was.
        QCOMPARE(shownIn(dir.path(), index.known()).mid(1, 2),
                 (QStringList{u"一班 · 一组 = 名单-一班.ods[一组]"_s, u"一班 · 二组 = 名单-一班.ods[二组]"_s}));
    }

    void rememberedSheets_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("sheetSetting");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("a workbook's sheet") << u"名单-三年二班.xlsx"_s << u"一组"_s << u"三年二班 · 一组"_s << u"一组"_s;
        QTest::newRow("a workbook, no sheet") << u"名单.ods"_s << QString() << u"名单"_s << QString();
        // A sheet remembered beside a file that has none is ignored, and the class keeps its plain
        // name.
        QTest::newRow("a CSV has no sheets") << u"名单-一班.csv"_s << u"一组"_s << u"一班"_s << QString();
        QTest::newRow("a text list has none") << u"名单.txt"_s << u"一组"_s << u"名单"_s << QString();
    }
    void rememberedSheets()
    {
        QFETCH(QString, setting);
        QFETCH(QString, sheetSetting);
        QFETCH(QString, shown);
        QFETCH(QString, sheet);
        const std::optional<ClassList> list = ClassLists::named(setting, sheetSetting);
        // Ends the case here when nothing was found, before the pointer is used below.
        QVERIFY(list);
        QCOMPARE(list->name, shown);
        QCOMPARE(list->sheet, sheet);
        QCOMPARE(ClassLists::setting(*list), setting);
        // Compared with the sheet in effect, not with the setting that was read: for a CSV or a
        // text list it comes back empty.
        QCOMPARE(ClassLists::sheetSetting(*list), sheet);
        // The folder need not exist: only the path's bytes are compared.
        const NameListPath path = ClassLists::pathOf(NameListPath::inDirectory("/a"), *list);
        QCOMPARE(path.bytes(), "/a/" + setting.toUtf8());
        QCOMPARE(path.sheet(), sheet);
    }

    void rememberedSettings_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QByteArray>("fileName"); // empty: names no class
        QTest::addColumn<QString>("shown");

        // These bytes are not UTF-8, so the setting holds them percent-encoded after "bytes:",
        // beginning %C3%FB%B5%A5 for 名单.
        const QByteArray gbk = QStringEncoder("GB18030")(u"名单-高二.txt"_s);
        QTest::newRow("the list") << u"名单.txt"_s << QByteArray("名单.txt") << u"名单"_s;
        QTest::newRow("a class") << u"名单-三年二班.txt"_s << QByteArray("名单-三年二班.txt") << u"三年二班"_s;
        QTest::newRow("underscore") << u"名单_一班.txt"_s << QByteArray("名单_一班.txt") << u"一班"_s;
        QTest::newRow("GBK bytes") << u"bytes:"_s + QString::fromLatin1(gbk.toPercentEncoding()) << gbk << u"高二"_s;
        QTest::newRow("another file") << u"别的.txt"_s << QByteArray() << QString();
        QTest::newRow("no class name") << u"名单-.txt"_s << QByteArray() << QString();
        QTest::newRow("another folder") << u"../名单-一班.txt"_s << QByteArray() << QString();
        QTest::newRow("a folder inside") << u"名单-a/b.txt"_s << QByteArray() << QString();
        // %2F turns into a slash when decoded, so the name has to be checked after decoding; the
        // next row does the same with a NUL, where a C string would end.
        QTest::newRow("a folder in bytes") << u"bytes:%C3%FB%B5%A5-a%2Fb.txt"_s << QByteArray() << QString();
        QTest::newRow("a NUL in bytes") << u"bytes:%C3%FB%B5%A5-a%00.txt"_s << QByteArray() << QString();
        QTest::newRow("an absolute path") << u"/etc/名单-一班.txt"_s << QByteArray() << QString();
        QTest::newRow("a workbook") << u"名单-一班.xlsx"_s << QByteArray("名单-一班.xlsx") << u"一班"_s;
        // What the folder's listing leaves out, a setting may not name either.
        QTest::newRow("a lock file") << u".~lock.名单-一班.xlsx#"_s << QByteArray() << QString();
        QTest::newRow("an Excel owner file") << u"~$名单-一班.xlsx"_s << QByteArray() << QString();
    }
    void rememberedSettings()
    {
        QFETCH(QString, setting);
        QFETCH(QByteArray, fileName);
        QFETCH(QString, shown);
        const std::optional<ClassList> list = ClassLists::named(setting);
        // Both ways round: a good setting must name a class and a bad one must not. The bad rows
        // are done after this.
        QCOMPARE(list.has_value(), !fileName.isEmpty());
        if (!list)
            return;
        QCOMPARE(list->fileName, fileName);
        QCOMPARE(list->name, shown);
        // Written back, the setting must be the same text, in the "bytes:" form too.
        QCOMPARE(ClassLists::setting(*list), setting);
    }
};

// Creates a QCoreApplication, whose event loop the waiting for the index's signal needs, but no
// window system.
QTEST_GUILESS_MAIN(ClassListsTest)
#include "tst_classlists.moc"
