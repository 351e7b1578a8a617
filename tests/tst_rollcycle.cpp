#include "roll/NameList.h"
#include "roll/RollCycle.h"

#include <QTest>

using namespace Qt::StringLiterals;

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
        QCOMPARE(roll.caption(), u"开始"_s);
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(roll.press(), RollCycle::State::Rolling);
            QCOMPARE(roll.caption(), u"就你了"_s);
            QCOMPARE(roll.press(), RollCycle::State::Idle);
            QCOMPARE(roll.caption(), u"开始"_s);
        }
    }

    void runsInListOrderAndWraps()
    {
        RollCycle roll;
        const NameList names(u"A\nB\nC\n"_s);
        QCOMPARE(ticks(roll, names, 7), (QStringList{u"A"_s, u"B"_s, u"C"_s, u"A"_s, u"B"_s, u"C"_s, u"A"_s}));
        QCOMPARE(roll.position(), 1);
    }

    void nextRollGoesOnAfterTheChosenName()
    {
        RollCycle roll;
        const NameList names(u"1\n2\n3\n4\n5"_s);
        QCOMPARE(ticks(roll, names, 2).last(), u"2"_s); // stopped on the second
        QCOMPARE(ticks(roll, names, 1), QStringList{u"3"_s});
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
