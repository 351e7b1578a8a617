#include "NameList.h"
#include "RollCycle.h"

#include <QTest>

namespace {

QStringList ticks(RollCycle& roll, const NameList& names, int count)
{
    QStringList shown;
    for (int i = 0; i < count; ++i)
        shown << names.line(roll.advance(names.lineCount()));
    return shown;
}

} // namespace

class RollCycleTest : public QObject {
    Q_OBJECT
private slots:
    void eachPressTurnsTheRollAndTheCaptionFollows()
    {
        RollCycle roll;
        QCOMPARE(roll.state(), RollCycle::State::Idle);
        QCOMPARE(roll.caption(), u"开始"_qs);
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(roll.press(), RollCycle::State::Rolling);
            QCOMPARE(roll.caption(), u"就你了"_qs);
            QCOMPARE(roll.press(), RollCycle::State::Idle);
            QCOMPARE(roll.caption(), u"开始"_qs);
        }
    }

    void runsInListOrderAndWraps()
    {
        RollCycle roll;
        const NameList names(u"A\nB\nC\n"_qs);
        QCOMPARE(ticks(roll, names, 7), (QStringList{u"A"_qs, u"B"_qs, u"C"_qs, u"A"_qs, u"B"_qs, u"C"_qs, u"A"_qs}));
        QCOMPARE(roll.position(), 1);
    }

    void nextRollGoesOnAfterTheChosenName()
    {
        RollCycle roll;
        const NameList names(u"1\n2\n3\n4\n5"_qs);
        QCOMPARE(ticks(roll, names, 2).last(), u"2"_qs); // stopped on the second
        QCOMPARE(ticks(roll, names, 1), QStringList{u"3"_qs});
    }

    void emptyListShowsNothingAndStaysAtTheStart()
    {
        RollCycle roll;
        const NameList names;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(names.line(roll.advance(0)), QString());
            QCOMPARE(roll.position(), 0);
        }
    }
};

QTEST_GUILESS_MAIN(RollCycleTest)
#include "tst_rollcycle.moc"
