#include "roll/ClassLists.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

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

        QTest::newRow("digits") << QStringList{u"班2"_s, u"班10"_s, u"班11"_s, u"班100"_s};
        QTest::newRow("one to ten") << QStringList{u"一班"_s, u"二班"_s, u"三班"_s, u"四班"_s, u"五班"_s,
                                                   u"六班"_s, u"七班"_s, u"八班"_s, u"九班"_s, u"十班"_s};
        QTest::newRow("past ten") << QStringList{u"九班"_s,   u"十班"_s,     u"十一班"_s,   u"十九班"_s,
                                                 u"二十班"_s, u"二十一班"_s, u"九十九班"_s, u"一百班"_s};
        QTest::newRow("grade and class")
            << QStringList{u"初一1班"_s, u"初一2班"_s, u"初二1班"_s, u"初三1班"_s, u"初三10班"_s};
        QTest::newRow("year and class") << QStringList{u"二年三班"_s, u"三年一班"_s, u"三年二班"_s, u"三年十班"_s,
                                                       u"三年十二班"_s, u"十年一班"_s};
        QTest::newRow("hundreds, with and without 零")
            << QStringList{u"一百班"_s, u"一百零一班"_s, u"一百零九班"_s, u"一百一十班"_s, u"一百十一班"_s,
                           u"一百五班"_s, u"二百班"_s};
        QTest::newRow("thousands and beyond")
            << QStringList{u"九百九十九班"_s, u"千班"_s,     u"一千零一班"_s, u"九千九百九十九班"_s,
                           u"一万班"_s,       u"两万五班"_s, u"十万班"_s,     u"一亿班"_s,
                           u"一万亿班"_s};
        QTest::newRow("zero and two") << QStringList{u"〇班"_s, u"一班"_s, u"两班"_s, u"三班"_s};
        QTest::newRow("numerals as years are written")
            << QStringList{u"二〇九届"_s, u"二〇二三届"_s, u"二〇二四届"_s, u"二〇三〇届"_s};
        QTest::newRow("digits and numerals together")
            << QStringList{u"1班"_s, u"二班"_s, u"3班"_s, u"九班"_s, u"10班"_s, u"十一班"_s, u"12班"_s};
        QTest::newRow("one number written both ways, in a fixed order")
            << QStringList{u"10班"_s, u"十班"_s};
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
            QFile file(dir.filePath(u"名单-%1.txt"_s.arg(*name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QStringList shown;
        for (const ClassList& list : ClassLists::in(QFile::encodeName(dir.path())))
            shown << list.name;
        QCOMPARE(shown, QStringList{u"名单"_s} + classes);
    }

    void rememberedSettings_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QByteArray>("fileName"); // empty: names no class
        QTest::addColumn<QString>("shown");

        const QByteArray gbk = QStringEncoder("GB18030")(u"名单-高二.txt"_s);
        QTest::newRow("the list") << u"名单.txt"_s << QByteArray("名单.txt") << u"名单"_s;
        QTest::newRow("a class") << u"名单-三年二班.txt"_s << QByteArray("名单-三年二班.txt") << u"三年二班"_s;
        QTest::newRow("underscore") << u"名单_一班.txt"_s << QByteArray("名单_一班.txt") << u"一班"_s;
        QTest::newRow("GBK bytes") << u"bytes:"_s + QString::fromLatin1(gbk.toPercentEncoding()) << gbk << u"高二"_s;
        QTest::newRow("another file") << u"别的.txt"_s << QByteArray() << QString();
        QTest::newRow("no class name") << u"名单-.txt"_s << QByteArray() << QString();
        QTest::newRow("another folder") << u"../名单-一班.txt"_s << QByteArray() << QString();
        QTest::newRow("a folder inside") << u"名单-a/b.txt"_s << QByteArray() << QString();
        QTest::newRow("a folder in bytes") << u"bytes:%C3%FB%B5%A5-a%2Fb.txt"_s << QByteArray() << QString();
        QTest::newRow("a NUL in bytes") << u"bytes:%C3%FB%B5%A5-a%00.txt"_s << QByteArray() << QString();
        QTest::newRow("an absolute path") << u"/etc/名单-一班.txt"_s << QByteArray() << QString();
    }
    void rememberedSettings()
    {
        QFETCH(QString, setting);
        QFETCH(QByteArray, fileName);
        QFETCH(QString, shown);
        const std::optional<ClassList> list = ClassLists::named(setting);
        QCOMPARE(list.has_value(), !fileName.isEmpty());
        if (!list)
            return;
        QCOMPARE(list->fileName, fileName);
        QCOMPARE(list->name, shown);
        QCOMPARE(ClassLists::setting(*list), setting);
    }
};

QTEST_GUILESS_MAIN(ClassListsTest)
#include "tst_classlists.moc"
