/*
 * Feeds setting strings to ClassLists::named and checks that each gives the expected file name and
 * shown name, or no class at all. The data function supplies the rows, and the test runs once for
 * each. An accepted class is also turned back into a setting, which must equal the input.
 */
#include "roll/ClassLists.h"

#include <QStringEncoder>
#include <QTest>

using namespace Qt::StringLiterals;

// How the settings file remembers a class, and what a hand-edited setting may name.
class ClassListsTest : public QObject {
    Q_OBJECT
private slots:
    void rememberedSettings_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QByteArray>("fileName"); // empty: names no class
        QTest::addColumn<QString>("shown");

        const QByteArray gbk = QStringEncoder("GB18030")(u"名单-高二.txt"_s);
        QTest::newRow("the list") << u"名单.txt"_s << QByteArray("名单.txt") << u"名单"_s;
        QTest::newRow("a class") << u"名单-三年二班.txt"_s << QByteArray("名单-三年二班.txt") << u"三年二班"_s;
        QTest::newRow("underscore") << u"名单_一班.txt"_s << QByteArray("名单_一班.txt") << u"一班"_s;
        // Percent-encoding leaves '-', '.' and ASCII letters as they are and writes upper-case
        // hex, so 名单- becomes %C3%FB%B5%A5-. The round trip below needs exactly that spelling.
        QTest::newRow("GBK bytes") << u"bytes:"_s + QString::fromLatin1(gbk.toPercentEncoding()) << gbk << u"高二"_s;
        QTest::newRow("another file") << u"别的.txt"_s << QByteArray() << QString();
        QTest::newRow("no class name") << u"名单-.txt"_s << QByteArray() << QString();
        QTest::newRow("another folder") << u"../名单-一班.txt"_s << QByteArray() << QString();
        QTest::newRow("a folder inside") << u"名单-a/b.txt"_s << QByteArray() << QString();
        // %2F becomes a slash only when decoded, so looking for one in the setting's text would
        // miss it.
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
        // A rejected row ends here, as there is no list to dereference.
        if (!list)
            return;
        QCOMPARE(list->fileName, fileName);
        QCOMPARE(list->name, shown);
        QCOMPARE(ClassLists::setting(*list), setting);
    }
};

QTEST_GUILESS_MAIN(ClassListsTest)
#include "tst_classlists.moc"
