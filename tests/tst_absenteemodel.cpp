#include "app/AbsenteeModel.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QStringList labels(const AbsenteeModel& model)
{
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown << model.data(model.index(row), Qt::DisplayRole).toString();
    return shown;
}

} // namespace

// The rows' labels are made from the list when they are shown: equal lines are
// told apart by their count, and every line that would look empty counts as one
// name, "（空行）", whichever blanks it holds.
class AbsenteeModelTest : public QObject {
    Q_OBJECT
private slots:
    void labelsTellEqualLinesApart_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("equal names") << u"张三\n李四\n张三\n张三\n"_s
                                     << QStringList{u"张三"_s, u"李四"_s, u"张三 (2)"_s, u"张三 (3)"_s};
        QTest::newRow("blanks of every kind are one name")
            << u"\n \n\t\n　　\nA\n\n"_s
            << QStringList{u"（空行）"_s, u"（空行） (2)"_s, u"（空行） (3)"_s, u"（空行） (4)"_s, u"A"_s,
                           u"（空行） (5)"_s};
        QTest::newRow("a line that reads （空行） counts with them")
            << u"（空行）\n\n（空行）\n"_s << QStringList{u"（空行）"_s, u"（空行） (2)"_s, u"（空行） (3)"_s};
        // Drawn as nothing, as an empty line is: nobody, like the other blanks.
        QTest::newRow("a zero-width space is blank too")
            << u"\u200B\n\n\u200B\n"_s << QStringList{u"（空行）"_s, u"（空行） (2)"_s, u"（空行） (3)"_s};
        // A round keeps half of a pair as U+FFFD, but the rows show the lines as they are.
        QTest::newRow("half of a pair beside U+FFFD")
            << u"a\xD800\na\xFFFD\na\xD800\n"_s << QStringList{u"a\xD800"_s, u"a\xFFFD"_s, u"a\xD800 (2)"_s};
        QTest::newRow("lines equal as far as a read goes")
            << QString(NameList::MaxLineRead, u'x') + u"1\n"_s + QString(NameList::MaxLineRead, u'x') + u"2\n"_s
            << QStringList{QString(NameList::MaxLineRead, u'x'), QString(NameList::MaxLineRead, u'x') + u" (2)"_s};
    }
    void labelsTellEqualLinesApart()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, labels);
        const AbsenteeModel model(NameList(list), {}, nullptr);
        QCOMPARE(::labels(model), labels);
    }

    void theFilterReadsTheWholeLabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("a name") << u"张"_s << QStringList{u"张三"_s, u"张三 (2)"_s};
        QTest::newRow("the count of an equal line") << u"(2"_s << QStringList{u"张三 (2)"_s, u"（空行） (2)"_s};
        QTest::newRow("across name and count") << u"三 ("_s << QStringList{u"张三 (2)"_s};
        QTest::newRow("the blank label") << u"空行"_s << QStringList{u"（空行）"_s, u"（空行） (2)"_s};
    }
    void theFilterReadsTheWholeLabel()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        AbsenteeModel model(NameList(u"张三\n\n李四\n张三\n \n"_s), {}, nullptr);
        model.setFilter(text);
        QCOMPARE(labels(model), rows);
    }

    void ticksAreCountedAndAnsweredByLine()
    {
        AbsenteeModel model(NameList(u"A\nB\nC\nD\n"_s), {1, 3, 7, -1}, nullptr);
        QCOMPARE(model.tickedCount(), 2);
        model.setFilter(u"C"_s);
        QVERIFY(model.setData(model.index(0), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(model.setData(model.index(0), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(model.tickedCount(), 3);
        QCOMPARE(model.ticked(), (QSet<int>{1, 2, 3}));
        model.untickAll();
        QCOMPARE(model.tickedCount(), 0);
        QCOMPARE(model.ticked(), QSet<int>());
    }
};

QTEST_APPLESS_MAIN(AbsenteeModelTest)
#include "tst_absenteemodel.moc"
