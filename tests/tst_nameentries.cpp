#include "roll/NameEntries.h"
#include "roll/NameList.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(QList<EntryKey>)

namespace {

QString longLine(QChar last)
{
    return QString(NameList::MaxLineRead, u'x') + last;
}

} // namespace

// The list knows which entry each line is, and which line an entry is, as the round
// and today's absentees hold them: by the name a round keeps, and which of the equal
// lines it is.
class NameEntriesTest : public QObject {
    Q_OBJECT
private slots:
    void eachLineIsAnEntryFoundAgain_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<EntryKey>>("entries");
        QTest::newRow("empty list") << QString() << QList<EntryKey>{};
        QTest::newRow("distinct names") << u"张三\n李四\n"_s << QList<EntryKey>{{u"张三"_s, 1}, {u"李四"_s, 1}};
        QTest::newRow("equal lines count on")
            << u"A\nB\nA\r\nA"_s << QList<EntryKey>{{u"A"_s, 1}, {u"B"_s, 1}, {u"A"_s, 2}, {u"A"_s, 3}};
        QTest::newRow("empty lines are entries")
            << u"\n\nA\n\n"_s << QList<EntryKey>{{u""_s, 1}, {u""_s, 2}, {u"A"_s, 1}, {u""_s, 3}};
        // A lone half of a pair is kept as U+FFFD, so it is the same name as a line
        // that holds U+FFFD itself; a whole pair stays as it is.
        QTest::newRow("lone surrogates as a round keeps them")
            << u"a\xD800\na\xFFFD\n\xD83D\xDE00\n\xDC00"_s
            << QList<EntryKey>{{u"a\xFFFD"_s, 1}, {u"a\xFFFD"_s, 2}, {u"\xD83D\xDE00"_s, 1}, {u"\xFFFD"_s, 1}};
        // Lines that differ only after what a read gives are one name.
        QTest::newRow("lines cut where a read ends")
            << longLine(u'1') + u'\n' + longLine(u'2')
            << QList<EntryKey>{{QString(NameList::MaxLineRead, u'x'), 1}, {QString(NameList::MaxLineRead, u'x'), 2}};
        QTest::newRow("a pair cut where a read ends")
            << QString(NameList::MaxLineRead - 1, u'y') + u"\xD83D\xDE00"_s
            << QList<EntryKey>{{QString(NameList::MaxLineRead - 1, u'y') + QChar::ReplacementCharacter, 1}};
    }
    void eachLineIsAnEntryFoundAgain()
    {
        QFETCH(QString, text);
        QFETCH(QList<EntryKey>, entries);
        const NameList list(text);
        QCOMPARE(list.lineCount(), entries.size());
        for (int index = 0; index < list.lineCount(); ++index) {
            QCOMPARE(list.entry(index), entries[index]);
            QCOMPARE(list.indexOf(entries[index]), index);
        }
    }

    void entriesNotOnTheListAreNowhere_data()
    {
        QTest::addColumn<EntryKey>("key");
        QTest::newRow("another name") << EntryKey{u"C"_s, 1};
        QTest::newRow("one occurrence too many") << EntryKey{u"A"_s, 3};
        QTest::newRow("no occurrence") << EntryKey{u"A"_s, 0};
        QTest::newRow("a negative occurrence") << EntryKey{u"B"_s, -1};
        QTest::newRow("a lone surrogate, not as kept") << EntryKey{u"\xD800"_s, 1};
        QTest::newRow("the whole of a cut line") << EntryKey{longLine(u'1'), 1};
    }
    void entriesNotOnTheListAreNowhere()
    {
        QFETCH(EntryKey, key);
        const NameList list(u"A\nB\nA\n\xD800\n"_s + longLine(u'1'));
        QCOMPARE(list.indexOf(key), -1);
        QCOMPARE(NameList().indexOf(key), -1);
    }

    // A large list is let go on a thread of its own; the copies that stay behind
    // read it as before, and the last one to go frees it (ASan's leak check).
    void copiesOutliveALargeListDropped()
    {
        QString text;
        for (int i = 0; i < 1'000'000; ++i)
            text += u"学生%1\n"_s.arg(i % 1000);
        std::optional<NameList> list(std::in_place, text);
        const NameList copy = *list;
        list.reset();
        QCOMPARE(copy.lineCount(), 1'000'000);
        QCOMPARE(copy.line(999'999), u"学生999"_s);
        QCOMPARE(copy.entry(999'999), (EntryKey{u"学生999"_s, 1000}));
        QCOMPARE(copy.indexOf({u"学生0"_s, 1000}), 999'000);
    }
};

QTEST_APPLESS_MAIN(NameEntriesTest)
#include "tst_nameentries.moc"
