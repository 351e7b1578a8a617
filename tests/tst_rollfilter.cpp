#include "roll/NameList.h"
#include "roll/RollCycle.h"
#include "roll/RollFilter.h"
#include "roll/RoundText.h"
#include "tests/support/BlankNames.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// What the roll shows over so many ticks.
QStringList ticks(RollCycle& roll, const NameList& names, const RollFilter& filter, int count)
{
    QStringList shown;
    for (int i = 0; i < count; ++i) {
        const int index = roll.advance(names.lineCount(), filter.excluded());
        shown << (index < 0 ? u"<none>"_s : names.line(index));
    }
    return shown;
}

// A roll with "each once" on that stops on the name it lands on after `steps` ticks.
struct EachOnceRoll {
    explicit EachOnceRoll(const QString& text) : names(text)
    {
        filter.setEachOnce(true);
        filter.setList(names);
    }
    QString pick(int steps)
    {
        int index = -1;
        for (int i = 0; i < steps; ++i)
            index = roll.advance(names.lineCount(), filter.excluded());
        filter.markCalled(index);
        return names.line(index);
    }

    NameList names;
    RollFilter filter;
    RollCycle roll;
};

} // namespace

class RollFilterTest : public QObject {
    Q_OBJECT
private slots:
    void passesNothingByUnlessAsked()
    {
        const NameList names(u"A\nB\nC\n"_s);
        RollFilter filter;
        filter.setList(names);
        filter.markCalled(0); // "each once" is off: nothing is kept
        QVERIFY(filter.excluded().empty());
        RollCycle roll;
        QCOMPARE(ticks(roll, names, filter, 4), (QStringList{u"A"_s, u"B"_s, u"C"_s, u"A"_s}));
    }

    void everyoneOnceBeforeAnyoneTwice_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QList<int>>("steps");
        QTest::newRow("short stops") << u"A\nB\nC\nD\n"_s << QList<int>{1, 1, 1, 1};
        QTest::newRow("long rolls") << u"A\nB\nC\nD\nE\n"_s << QList<int>{7, 13, 2, 40, 3};
        QTest::newRow("duplicates are separate entries") << u"A\nB\nA\nA\n"_s << QList<int>{2, 5, 1, 9};
    }
    void everyoneOnceBeforeAnyoneTwice()
    {
        QFETCH(QString, list);
        QFETCH(QList<int>, steps);
        EachOnceRoll roll(list);
        QStringList picked;
        for (const int count : steps) {
            QVERIFY(roll.filter.anyLeft());
            picked << roll.pick(count);
        }
        QStringList expected = list.split(u'\n', Qt::SkipEmptyParts);
        expected.sort();
        picked.sort();
        QCOMPARE(picked, expected);
        QVERIFY(roll.filter.roundComplete());
        QCOMPARE(ticks(roll.roll, roll.names, roll.filter, 1), QStringList{u"<none>"_s});

        roll.filter.newRound();
        QVERIFY(!roll.filter.roundComplete());
        QCOMPARE(roll.filter.called().size(), 0U);
    }

    // As across a restart: the round is saved, read back and applied to the list read
    // again, and the name called is still the one passed by.
    void aCalledNameIsKnownAgainFromItsSavedRound_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << u"张三"_s;
        QTest::newRow("beyond the basic plane") << u"😀𠀀"_s;
        QTest::newRow("half a pair, the first") << u"李\xD800四"_s;
        QTest::newRow("half a pair, the second") << u"李\xDC00四"_s;
        QTest::newRow("a pair the wrong way round") << u"\xDE00\xD83D"_s;
        QTest::newRow("half a pair at the end") << u"王五\xD83D"_s;
        QTest::newRow("half a pair alone, kept as the line of U+FFFD below it is") << u"\xD800"_s;
    }
    void aCalledNameIsKnownAgainFromItsSavedRound()
    {
        QFETCH(QString, name);
        const QString list = u"A\n"_s + name + u"\n\uFFFD\nB\n"_s;
        EachOnceRoll before(list);
        before.filter.markCalled(1);
        const auto read = parseRoundText(roundText(u"/名单.txt"_s, before.filter.called()));
        QVERIFY(std::holds_alternative<std::vector<EntryKey>>(read));

        EachOnceRoll after(list);
        after.filter.setCalled(std::get<std::vector<EntryKey>>(read));
        QCOMPARE(after.filter.excluded(), (std::vector<bool>{false, true, false, false}));
    }

    // A blank line rolls in every round but is never called: it neither stays out of
    // the roll once stopped on nor holds up the round, and a round kept with one (as
    // rollcall once kept them) does not count it.
    void blankLinesAreNeverCalled_data()
    {
        QTest::addColumn<QString>("blank");
        addBlankNameRows();
    }
    void blankLinesAreNeverCalled()
    {
        QFETCH(QString, blank);
        EachOnceRoll roll(u"A\n"_s + blank + u"\nB\n"_s);
        roll.filter.markCalled(1);
        QCOMPARE(roll.filter.called(), std::vector<EntryKey>{});
        QCOMPARE(roll.filter.excluded(), (std::vector<bool>{false, false, false}));

        roll.filter.setCalled({{blank, 1}, {u"A"_s, 1}});
        QCOMPARE(roll.filter.called(), (std::vector<EntryKey>{{u"A"_s, 1}}));
        roll.filter.markCalled(2);
        QVERIFY(!roll.filter.anyLeft());
        QVERIFY(roll.filter.roundComplete());
        RollCycle fresh;
        QCOMPARE(ticks(fresh, roll.names, roll.filter, 2), (QStringList{blank, blank}));

        EachOnceRoll onlyBlank(blank + u"\n"_s + blank + u"\n"_s);
        onlyBlank.filter.markCalled(0);
        onlyBlank.filter.markCalled(1);
        QVERIFY(onlyBlank.filter.anyPresent());
        QVERIFY(!onlyBlank.filter.roundComplete());
    }

    void editedListKeepsTheRound()
    {
        EachOnceRoll roll(u"A\nB\nB\nC\n"_s);
        roll.filter.setCalled({{u"B"_s, 2}, {u"C"_s, 1}, {u"gone"_s, 1}});
        QCOMPARE(roll.filter.called(), (std::vector<EntryKey>{{u"B"_s, 2}, {u"C"_s, 1}}));

        // Lines moved, one removed, one added: those still there keep their place.
        roll.names = NameList(u"New\nC\nB\nA\n"_s);
        roll.filter.setList(roll.names);
        QCOMPARE(roll.filter.called(), (std::vector<EntryKey>{{u"C"_s, 1}}));
        QCOMPARE(roll.filter.excluded(), (std::vector<bool>{false, true, false, false}));
        RollCycle fresh;
        QCOMPARE(ticks(fresh, roll.names, roll.filter, 4), (QStringList{u"New"_s, u"B"_s, u"A"_s, u"New"_s}));
    }

    void absentTogetherWithEachOnce()
    {
        EachOnceRoll roll(u"A\nB\nC\n"_s);
        roll.filter.setAbsent({1}, roll.names);
        QCOMPARE(roll.filter.absent(), QSet<int>{1});
        QCOMPARE(roll.pick(1), u"A"_s);
        QCOMPARE(roll.pick(1), u"C"_s);
        // Everyone present has been called: the absent one does not hold up the round.
        QVERIFY(roll.filter.roundComplete());
        roll.filter.newRound();
        QCOMPARE(ticks(roll.roll, roll.names, roll.filter, 3), (QStringList{u"A"_s, u"C"_s, u"A"_s}));

        roll.filter.setAbsent({0, 1, 2}, roll.names);
        QVERIFY(!roll.filter.anyPresent());
        QVERIFY(!roll.filter.roundComplete());

        // Absence follows the entry when the list is read again, also when the
        // list was read again while the absentees were being chosen.
        roll.filter.setAbsent({2}, roll.names);
        const NameList before = roll.names;
        roll.names = NameList(u"C\nA\n"_s);
        roll.filter.setList(roll.names);
        QCOMPARE(roll.filter.absent(), QSet<int>{0});
        roll.filter.setAbsent({0}, before);
        QCOMPARE(roll.filter.absent(), QSet<int>{1});
    }

    void absentWithoutEachOnce()
    {
        const NameList names(u"A\nB\nC\n"_s);
        RollFilter filter;
        filter.setList(names);
        filter.setAbsent({0, 2}, names);
        RollCycle roll;
        QCOMPARE(ticks(roll, names, filter, 3), (QStringList{u"B"_s, u"B"_s, u"B"_s}));
        filter.setAbsent({}, names);
        QVERIFY(filter.excluded().empty());
    }
};

QTEST_GUILESS_MAIN(RollFilterTest)
#include "tst_rollfilter.moc"
