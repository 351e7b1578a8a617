/*
 * Checks the bookkeeping of names handed over to be spoken, chiefly which name counts as late
 * under a five-second bound. The table rows of lateness_data() replay hand-overs, beginnings and
 * ends on a fresh Utterances, and lateness() then asks for the late name at a chosen moment. Two
 * further tests cover what is left after a late name is taken and after the unfinished ones are.
 * Times are passed in as offsets from one start, so nothing sleeps.
 */
#include "speech/Utterances.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;
using Clock = Utterances::Clock;
// What happens to the names of a row, from the moment given.
using Events = std::function<void(Utterances&, Clock::time_point)>;

// Which name is late, and when: only the server's next name runs against the clock.
class UtterancesTest : public QObject {
    Q_OBJECT
private slots:
    void lateness_data()
    {
        QTest::addColumn<Events>("events");
        QTest::addColumn<Clock::duration>("checkedAfter");
        QTest::addColumn<QString>("late"); // empty: none

        // Taking Events by parameter converts each lambda to the column's exact type, which QTest
        // requires of the values streamed into a row.
        const auto row = [](const char* name, Events events, Clock::duration after, const QString& late) {
            QTest::newRow(name) << events << after << late;
        };
        row("never begun, within the bound", [](Utterances& u, auto t) { u.handedOver(1, u"A"_s, t); }, 4s, {});
        row("never begun, past the bound", [](Utterances& u, auto t) { u.handedOver(1, u"A"_s, t); }, 6s, u"A"_s);
        row("begun, however long it speaks",
            [](Utterances& u, auto t) {
                u.handedOver(1, u"A"_s, t);
                u.begun(1);
            },
            60s, {});
        row("waiting behind a name that is still speaking",
            [](Utterances& u, auto t) {
                u.handedOver(1, u"A"_s, t);
                u.begun(1);
                u.handedOver(2, u"B"_s, t);
            },
            60s, {});
        const Events secondWaitsUntilFirstEndsAt50s = [](Utterances& u, auto t) {
            u.handedOver(1, u"A"_s, t);
            u.begun(1);
            u.handedOver(2, u"B"_s, t);
            u.finished(1, t + 50s);
        };
        // B's bound runs from 50s, when A ends, to 55s, so 54s is in time and 56s is late. Counted
        // from the hand-over, B would already be late at 5s.
        row("clock starts when the name before it ends", secondWaitsUntilFirstEndsAt50s, 54s, {});
        row("late after the name before it ended", secondWaitsUntilFirstEndsAt50s, 56s, u"B"_s);
        // An end with no beginning makes the name late at once, without waiting for the bound.
        row("finished without ever beginning",
            [](Utterances& u, auto t) {
                u.handedOver(1, u"A"_s, t);
                u.finished(1, t);
            },
            0s, u"A"_s);
        row("notifications before the hand-over is recorded",
            [](Utterances& u, auto t) {
                u.begun(1);
                u.handedOver(1, u"A"_s, t);
            },
            60s, {});
        // A's early notifications must still count: A is not reported, nor does it hold B back,
        // whose bound runs from 10s to 15s.
        row("finished before the hand-over is recorded",
            [](Utterances& u, auto t) {
                u.begun(1);
                u.finished(1, t);
                u.handedOver(1, u"A"_s, t);
                u.handedOver(2, u"B"_s, t + 10s);
            },
            16s, u"B"_s);
    }
    void lateness()
    {
        QFETCH(Events, events);
        QFETCH(Clock::duration, checkedAfter);
        QFETCH(QString, late);
        const Clock::time_point start = Clock::now();
        Utterances utterances(5s);
        events(utterances, start);
        // No late name becomes an empty string, matching the rows that expect none.
        QCOMPARE(utterances.takeLate(start + checkedAfter).value_or(QString()), late);
    }

    void afterALateNameTheNextOneGetsAFullBound()
    {
        const Clock::time_point start = Clock::now();
        Utterances utterances(5s);
        utterances.handedOver(1, u"A"_s, start);
        utterances.handedOver(2, u"B"_s, start + 1s);
        QCOMPARE(utterances.takeLate(start + 6s), u"A"_s);
        // B's bound restarts when A is taken: 6s + 5s = 11s, not 1s + 5s from its own hand-over.
        QCOMPARE(utterances.deadline(), start + 11s);
    }

    void unfinishedNamesAreHandedBackInOrder()
    {
        const Clock::time_point start = Clock::now();
        Utterances utterances(5s);
        utterances.handedOver(1, u"A"_s, start);
        utterances.begun(1);
        utterances.handedOver(2, u"B"_s, start);
        utterances.handedOver(3, u"C"_s, start);
        // The middle name ends first, so the gap must close without disturbing the order of A,
        // which has begun, and C, which has not.
        utterances.finished(2, start);
        QCOMPARE(utterances.takeUnfinished(), (QStringList{u"A"_s, u"C"_s}));
        QVERIFY(utterances.empty());
        QCOMPARE(utterances.deadline(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(UtterancesTest)
#include "tst_utterances.moc"
