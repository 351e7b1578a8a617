#include "speech/NameQueue.h"
#include "speech/SsipCodes.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Clock = NameQueue::Clock;
using Overdue = NameQueue::Overdue;

constexpr auto BeginBound = 3s;
constexpr auto EndBound = 10s;

Clock::time_point at(int ms)
{
    return Clock::time_point() + std::chrono::milliseconds(ms);
}

SpokenName named(const QString& text)
{
    return {text, text, false, 0};
}

QStringList shown(const QList<SpokenName>& names)
{
    QStringList all;
    for (const SpokenName& name : names)
        all << name.shown;
    return all;
}

// Plays a script on a queue: "take ID TEXT MS" (handed over and registered under
// the id), "begin ID MS", "end ID MS", "cancel ID MS"; what was lost on the way.
QStringList play(NameQueue& queue, const QStringList& script)
{
    QStringList lost;
    for (const QString& step : script) {
        const QStringList word = step.split(u' ');
        const quint64 id = word[1].toULongLong();
        if (word[0] == u"take") {
            queue.handed(named(word[2]));
            lost << shown(queue.registered(id, queue.takeHanded(), at(word[3].toInt())));
            continue;
        }
        const int code = word[0] == u"begin" ? Ssip::EventBegin : word[0] == u"end" ? Ssip::EventEnd : Ssip::EventCancel;
        lost << shown(queue.event(code, id, at(word[2].toInt())));
    }
    return lost;
}

} // namespace

// The client's names at one server and the deadlines by which each must begin and
// end, run on a clock of the test's own.
class SpeechNameQueueTest : public QObject {
    Q_OBJECT
private slots:
    void eachNameIsTimedFromWhenItsTurnCame_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<int>("justBeforeMs"); // nothing is overdue then...
        QTest::addColumn<int>("dueMs");        // ...and this is, from then on
        QTest::addColumn<Overdue>("overdue");

        QTest::newRow("taken, never begun") << QStringList{u"take 1 A 500"_s} << 3499 << 3500 << Overdue::NotBegun;
        QTest::newRow("begun, never ended")
            << QStringList{u"take 1 A 0"_s, u"begin 1 2000"_s} << 11999 << 12000 << Overdue::NotEnded;
        QTest::newRow("the second waits for the first to end")
            << QStringList{u"take 1 A 0"_s, u"take 2 B 0"_s, u"begin 1 1000"_s, u"end 1 9000"_s} << 11999 << 12000
            << Overdue::NotBegun;
        QTest::newRow("the second waits for the first to be cancelled")
            << QStringList{u"take 1 A 0"_s, u"take 2 B 0"_s, u"cancel 1 2000"_s} << 4999 << 5000 << Overdue::NotBegun;
        QTest::newRow("begun before the server said its id")
            << QStringList{u"begin 1 100"_s, u"take 1 A 300"_s} << 10299 << 10300 << Overdue::NotEnded;
        // A long name is given time for each character beyond the first twenty.
        QTest::newRow("a name of 25 characters")
            << QStringList{u"take 1 %1 0"_s.arg(QString(25, u'x')), u"begin 1 0"_s} << 11999 << 12000
            << Overdue::NotEnded;
    }
    void eachNameIsTimedFromWhenItsTurnCame()
    {
        QFETCH(QStringList, script);
        QFETCH(int, justBeforeMs);
        QFETCH(int, dueMs);
        QFETCH(Overdue, overdue);
        NameQueue queue(BeginBound, EndBound);
        QCOMPARE(play(queue, script), QStringList());
        QCOMPARE(queue.overdue(at(justBeforeMs)), Overdue::Nothing);
        QCOMPARE(queue.nextDeadline(), at(dueMs));
        QCOMPARE(queue.overdue(at(dueMs)), overdue);
    }

    void nameDoneWithHasNoDeadline_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::newRow("ended") << QStringList{u"take 1 A 0"_s, u"begin 1 100"_s, u"end 1 900"_s};
        QTest::newRow("cancelled before it began") << QStringList{u"take 1 A 0"_s, u"cancel 1 100"_s};
        QTest::newRow("ended before the server said its id") << QStringList{u"begin 1 0"_s, u"end 1 10"_s, u"take 1 A 20"_s};
    }
    void nameDoneWithHasNoDeadline()
    {
        QFETCH(QStringList, script);
        NameQueue queue(BeginBound, EndBound);
        QCOMPARE(play(queue, script), QStringList());
        QVERIFY(queue.empty());
        QCOMPARE(queue.nextDeadline(), std::nullopt);
        QCOMPARE(queue.overdue(at(1000000)), Overdue::Nothing);
    }

    // The server says one client's names in order: one passed over was lost with a
    // voice module that stopped, and comes back once, however it learns of it.
    void namePassedOverIsLost_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::newRow("the next one begins") << QStringList{u"take 1 A 0"_s, u"take 2 B 0"_s, u"begin 2 100"_s};
        QTest::newRow("the next one had begun before its id came")
            << QStringList{u"take 1 A 0"_s, u"begin 2 50"_s, u"take 2 B 100"_s};
    }
    void namePassedOverIsLost()
    {
        QFETCH(QStringList, script);
        NameQueue queue(BeginBound, EndBound);
        QCOMPARE(play(queue, script), QStringList{u"A"_s});
        QCOMPARE(shown(queue.takeAll()), QStringList{u"B"_s});
    }

    void everythingUnfinishedIsTakenInTheOrderHandedOver()
    {
        NameQueue queue(BeginBound, EndBound);
        QCOMPARE(play(queue, {u"take 1 A 0"_s, u"take 2 B 0"_s, u"begin 1 10"_s}), QStringList());
        queue.handed(named(u"C"_s));
        QCOMPARE(shown(queue.takeAll()), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
        QVERIFY(queue.empty());
    }

    // A server of its own has nothing ahead of the client's names: a shorter bound.
    void beginBoundCanChangeBetweenServers()
    {
        NameQueue queue(BeginBound, EndBound);
        queue.setBeginBound(1s);
        play(queue, {u"take 1 A 0"_s});
        QCOMPARE(queue.overdue(at(1000)), Overdue::NotBegun);
        QCOMPARE(queue.overdueBound(Overdue::NotBegun), 1s);
    }
};

QTEST_GUILESS_MAIN(SpeechNameQueueTest)
#include "tst_speechnamequeue.moc"
