// The school's workbook as the class list, in the real window: its names roll, the
// class menu lists its sheets, and a save is taken up at the next stop.
#include "controller/ClassFeed.h"
#include "roll/SheetIndex.h"
#include "tests/support/FormFixture.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QString fixture(const QString& name)
{
    return QStringLiteral(SHEET_FIXTURES "/") + name;
}

// The folder holds the workbook as 名单.xlsx, and nothing else the program reads.
Prepare onlyTheWorkbook(const QString& source)
{
    return [source](const QDir& dir) { QVERIFY(QFile::copy(fixture(source), dir.filePath(u"名单.xlsx"_s))); };
}

// The names one roll after another stops on, `stops` times.
QSet<QString> namesStoppedOn(FormFixture& window, int stops)
{
    QSet<QString> seen;
    for (int i = 0; i < stops; ++i) {
        window.click(u"sButton1"_s);
        QTest::qWait(150);
        window.click(u"sButton1"_s);
        seen << window.nameDisplay()->text();
    }
    return seen;
}

} // namespace

class SpreadsheetWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Each is said in the box, naming the file, and the window opens without a class.
    void badWorkbooksAreSaid_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("said");
        QTest::newRow("password-protected") << u"encrypted.xlsx"_s
            << u"“名单.xlsx”设有密码，rollcall 打不开。请另存一份不加密的。"_s;
        QTest::newRow("truncated") << u"truncated.xlsx"_s
            << u"“名单.xlsx”已损坏或不完整，rollcall 读不了。请用表格软件打开它，再另存一份。（Not a zip archive）"_s;
        QTest::newRow("a text file named .xlsx") << u"text-as.xlsx"_s
            << u"“名单.xlsx”其实不是 .xlsx 文件，rollcall 读不了。请用表格软件打开它，另存为 .xlsx。（Not a zip archive）"_s;
        QTest::newRow("strict Open XML") << u"strict.xlsx"_s
            << u"“名单.xlsx”的格式 rollcall 不读。请用表格软件另存为普通的 .xlsx。（xl/workbook.xml: strict Open XML）"_s;
        QTest::newRow("inflates to gigabytes") << u"bomb.xlsx"_s
            << u"“名单.xlsx”里的表格太大，rollcall 不读。请另存一份只有名单的表格。"_s;
        QTest::newRow("entities in its strings") << u"laughs.xlsx"_s
            << u"“名单.xlsx”已损坏或不完整，rollcall 读不了。请用表格软件打开它，再另存一份。（xl/sharedStrings.xml: the XML declares a DTD, which a workbook never needs）"_s;
    }
    void badWorkbooksAreSaid()
    {
        QFETCH(QString, source);
        QFETCH(QString, said);
        FormFixture window({.list = FormFixture::NoFile, .prepare = onlyTheWorkbook(source)});
        QCOMPARE(window.boxes().size(), 1);
        QCOMPARE(window.boxes()[0].text, said);
    }

    void aWorkbookAloneIsTheList()
    {
        FormFixture window({.list = FormFixture::NoFile, .prepare = onlyTheWorkbook(u"school-libreoffice.xlsx"_s)});
        QVERIFY2(window.boxes().isEmpty(), qPrintable(window.boxes().value(0).text));
        // Its first sheet that holds names, trimmed; the title and the header are no names.
        const QSet<QString> seen = namesStoppedOn(window, 12);
        QVERIFY2((QSet<QString>{u"张三"_s, u"李四"_s, u"王五"_s}).contains(seen),
                 qPrintable(QStringList(seen.values()).join(u' ')));
        QVERIFY(!QFileInfo::exists(window.dir.filePath(u"名单.txt"_s)));
    }

    void theClassMenuListsTheVisibleSheets()
    {
        FormFixture window({.list = FormFixture::NoFile, .prepare = onlyTheWorkbook(u"school-libreoffice.xlsx"_s)});
        auto* menu = window.form->findChild<QMenu*>(u"ContextMenu"_s);
        auto* classes = window.form->findChild<QMenu*>(u"ClassMenu"_s);
        window.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));
        menu->popup(window.form->mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(menu->isVisible());
        menu->setActiveAction(classes->menuAction());
        QTRY_VERIFY(classes->isVisible());
        const auto shown = [&] {
            QStringList names;
            for (QAction* item : classes->actions())
                names << item->text() + (item->isChecked() ? u"*"_s : QString());
            return names;
        };
        // The sheets come in once the workbook has been read off the window's thread.
        QTRY_COMPARE_WITH_TIMEOUT(shown(), (QStringList{u"名单 · 三年二班*"_s, u"名单 · 三年三班"_s}), 10'000);
    }

    void aSaveOfTheWorkbookIsTakenUpAtTheNextStop()
    {
        FormFixture window({.list = FormFixture::NoFile, .prepare = onlyTheWorkbook(u"school-libreoffice.xlsx"_s)});
        window.click(u"sButton1"_s);
        // As a spreadsheet program saves: a new file renamed over the old one, with its
        // lock file beside it meanwhile.
        QSignalSpy reread(window.form->findChild<ClassFeed*>(), &ClassFeed::listRead);
        const QString lock = window.dir.filePath(u".~lock.名单.xlsx#"_s);
        QVERIFY(writeFile(lock, "teacher"));
        QVERIFY(QFile::copy(fixture(u"resaved.xlsx"_s), window.dir.filePath(u"名单.xlsx.new"_s)));
        QCOMPARE(std::rename(QFile::encodeName(window.dir.filePath(u"名单.xlsx.new"_s)).constData(),
                             QFile::encodeName(window.dir.filePath(u"名单.xlsx"_s)).constData()),
                 0);
        QVERIFY(QFile::remove(lock));
        QVERIFY2(reread.wait(10'000), "the saved workbook was never read again");
        // The roll running kept its list; the next one goes through the saved one.
        window.click(u"sButton1"_s);
        QCOMPARE(namesStoppedOn(window, 3), QSet<QString>{u"新同学"_s});
        QVERIFY(window.boxes().isEmpty());
    }
};

QTEST_MAIN(SpreadsheetWindowTest)
#include "tst_spreadsheetwindow.moc"
