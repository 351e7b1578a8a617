/*
 * Replays short scripts of server events against a ServerLife and compares the steps it answers
 * with the expected ones. Each table row holds a script and its steps; play() feeds the script
 * line by line to one ServerLife, and written() turns each returned Step into a short phrase.
 * Times are plain numbers in the script, so no server, socket or real clock takes part. Order
 * within a script matters, because the machine carries its state from one event to the next. A
 * separate test follows cold() from start to first name.
 */
#include "speech/ServerLife.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Do = ServerLife::Step::Do;

// The rows are written around this bound: for a server started at 0, a refusal at 999 is still
// retried, while one at 1000 gives up and replaces it.
constexpr auto StartBound = 1000ms;

// Counts from the clock's epoch and reads no clock, so a row gives the same steps however slowly
// it runs.
ServerLife::Clock::time_point at(int ms)
{
    return ServerLife::Clock::time_point() + std::chrono::milliseconds(ms);
}

// A step as the script writes it; a reason is told apart by what it says of the server.
QString written(const ServerLife::Step& step, const ServerLife& life)
{
    // Read here rather than by the caller: life comes by reference, so this sees whose server it
    // is after the event that produced the step.
    const QString whose = life.whose() == ServerLife::Whose::Own ? u"own"_s : u"user's"_s;
    switch (step.what) {
    case Do::Nothing:
        return u"nothing"_s;
    case Do::Connect:
        return u"connect to "_s + whose;
    case Do::StartOwn:
        return u"start own"_s;
    case Do::Retry:
        return u"retry"_s;
    case Do::Resume:
        return u"resume"_s;
    // Leaves the switch instead of returning, since giving up is the one step whose phrase also
    // depends on the reason.
    case Do::GiveUp:
        break;
    }
    const QString& why = step.reason;
    // replaceOwn is tested first, so the wording counts only when nothing is to be replaced. The
    // fragments must match the text of ServerLife's reasons; a reworded one falls through to
    // "report" and fails its row.
    const QString kind = step.replaceOwn ? u"replace"_s
                         : why.contains(u"不再重新启动"_s) ? u"keep"_s
                         : why.contains(u"改用自己"_s)     ? u"use own"_s
                         : why.contains(u"不会停止它"_s)   ? u"leave running"_s
                                                           : u"report"_s;
    return u"give up: "_s + kind;
}

// Plays a script of what happens to the voice's server: "choose OWN USER" (whether
// its own server runs, whether the user's socket is known), "started MS", "exited",
// "ready", "begun", "works", "stop", "refused OWN MS", "closed WASREADY", "broken",
// "overdue", "dummy"; the steps the machine takes, in order.
QStringList play(ServerLife& life, const QStringList& script)
{
    QStringList steps;
    for (const QString& line : script) {
        const QStringList word = line.split(u' ');
        // value() gives an empty string past the end, so a missing word reads as false here and as
        // 0 in ms. The parameter hides the function at() only inside these lambdas; the calls
        // below still reach the function.
        const auto flag = [&](int at) { return word.value(at) == u"1"; };
        const auto ms = [&](int at) { return word.value(at).toInt(); };
        // Safe on an empty line too: split() then yields one empty word, which ends in qFatal.
        // Events without a returned step, such as "ready", add nothing, so a script may be longer
        // than its steps.
        const QString& event = word[0];
        if (event == u"choose")
            steps << written(life.choose(flag(1), flag(2)), life);
        else if (event == u"started")
            life.ownStarted(at(ms(1)));
        else if (event == u"exited")
            steps << written(life.ownExited(u"no voice"_s), life);
        else if (event == u"ready")
            life.ready();
        else if (event == u"begun")
            life.begun();
        else if (event == u"works")
            life.voiceWorks();
        else if (event == u"stop")
            life.stopStarting();
        else if (event == u"refused")
            steps << written(life.refused(flag(1), QString(), at(ms(2))), life);
        else if (event == u"closed")
            steps << written(life.closed(flag(1), u"gone"_s), life);
        else if (event == u"broken")
            steps << written(life.broken(u"frozen"_s), life);
        else if (event == u"overdue")
            steps << written(life.overdue(u"not begun"_s), life);
        else if (event == u"dummy")
            steps << written(life.onlyDummyVoice(u"recorded"_s), life);
        else
            qFatal("unknown step %s", qPrintable(line));
    }
    return steps;
}

} // namespace

// Which server the voice speaks through and when it is started, replaced or given up,
// as a table of what happens to it, on a clock of the test's own.
class ServerLifeTest : public QObject {
    Q_OBJECT
private slots:
    void stepsFollowWhatHappensToTheServer_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("steps");

        QTest::newRow("the user's server serves") << QStringList{u"choose 0 1"_s, u"ready"_s, u"closed 1"_s}
                                                  << QStringList{u"connect to user's"_s, u"resume"_s};
        QTest::newRow("no socket of the user's: its own is started")
            << QStringList{u"choose 0 0"_s} << QStringList{u"start own"_s};
        // Refusals at 200 and 999 both fall short of 1000 ms after the start at 0, so each is a
        // retry.
        QTest::newRow("nobody at the user's socket: its own is started, and given its time")
            << QStringList{u"choose 0 1"_s, u"refused 0 0"_s, u"started 0"_s, u"choose 1 1"_s, u"refused 1 200"_s,
                           u"choose 1 1"_s, u"refused 1 999"_s, u"choose 1 1"_s, u"ready"_s}
            << QStringList{u"connect to user's"_s, u"start own"_s, u"connect to own"_s, u"retry"_s,
                           u"connect to own"_s, u"retry"_s, u"connect to own"_s};
        QTest::newRow("its own never listens within its time: replaced")
            << QStringList{u"started 0"_s, u"choose 1 0"_s, u"refused 1 500"_s, u"choose 1 0"_s, u"refused 1 1000"_s}
            << QStringList{u"connect to own"_s, u"retry"_s, u"connect to own"_s, u"give up: replace"_s};
        QTest::newRow("its own ends as it starts") << QStringList{u"started 0"_s, u"exited"_s}
                                                   << QStringList{u"give up: report"_s};
        // Only 100 ms have passed, so it is the 0 for its own server no longer running that ends
        // the wait, not the bound.
        QTest::newRow("its own ends as it starts, seen by the connection")
            << QStringList{u"started 0"_s, u"choose 1 0"_s, u"refused 0 100"_s}
            << QStringList{u"connect to own"_s, u"give up: report"_s};
        // Once it has served, its exit is no step by itself; the refusal that follows resumes,
        // even at 5000, far past the starting bound.
        QTest::newRow("its own ends after it served: another is chosen")
            << QStringList{u"started 0"_s, u"choose 1 0"_s, u"ready"_s, u"exited"_s, u"refused 0 5000"_s}
            << QStringList{u"connect to own"_s, u"nothing"_s, u"resume"_s};
        // The second "overdue" gives "keep" although the server was started anew at 10: a restart
        // does not renew the right to replace. "works" does, so the third gives "replace" again.
        QTest::newRow("a dead voice on its own: replaced once, then kept until a name is said")
            << QStringList{u"started 0"_s, u"choose 1 0"_s, u"ready"_s, u"overdue"_s, u"stop"_s,
                           u"started 10"_s, u"choose 1 0"_s, u"ready"_s, u"overdue"_s, u"choose 1 0"_s,
                           u"ready"_s, u"works"_s, u"overdue"_s}
            << QStringList{u"connect to own"_s, u"give up: replace"_s, u"connect to own"_s, u"give up: keep"_s,
                           u"connect to own"_s, u"give up: replace"_s};
        QTest::newRow("the dummy module on its own: replaced once")
            << QStringList{u"started 0"_s, u"choose 1 0"_s, u"ready"_s, u"dummy"_s, u"dummy"_s}
            << QStringList{u"connect to own"_s, u"give up: replace"_s, u"give up: keep"_s};
        // The last "choose 0 1" still reports the user's socket as known, yet the answer is to
        // start its own: the verdict outlasts the connection.
        QTest::newRow("the user's server frozen: its own from then on")
            << QStringList{u"choose 0 1"_s, u"ready"_s, u"broken"_s, u"choose 0 1"_s}
            << QStringList{u"connect to user's"_s, u"give up: use own"_s, u"start own"_s};
        QTest::newRow("the dummy module on the user's server: its own from then on")
            << QStringList{u"choose 0 1"_s, u"ready"_s, u"dummy"_s, u"choose 0 1"_s}
            << QStringList{u"connect to user's"_s, u"give up: use own"_s, u"start own"_s};
        QTest::newRow("a name not begun on the user's server: it is left running, and used again")
            << QStringList{u"choose 0 1"_s, u"ready"_s, u"overdue"_s, u"choose 0 1"_s}
            << QStringList{u"connect to user's"_s, u"give up: leave running"_s, u"connect to user's"_s};
        // Two closings before "ready" are resumed; the third in a row gives up.
        QTest::newRow("a server that keeps going away before it serves")
            << QStringList{u"choose 0 1"_s, u"closed 0"_s, u"choose 0 1"_s, u"closed 0"_s, u"choose 0 1"_s,
                           u"closed 0"_s}
            << QStringList{u"connect to user's"_s, u"resume"_s, u"connect to user's"_s, u"resume"_s,
                           u"connect to user's"_s, u"give up: report"_s};
        // The same two early closings, then "ready" starts the count afresh, so the later "closed
        // 0" resumes instead of giving up.
        QTest::newRow("serving in between: going away is news again")
            << QStringList{u"choose 0 1"_s, u"closed 0"_s, u"choose 0 1"_s, u"closed 0"_s, u"choose 0 1"_s,
                           u"ready"_s, u"closed 1"_s, u"choose 0 1"_s, u"closed 0"_s}
            << QStringList{u"connect to user's"_s, u"resume"_s, u"connect to user's"_s, u"resume"_s,
                           u"connect to user's"_s, u"resume"_s, u"connect to user's"_s, u"resume"_s};
        QTest::newRow("its own goes away while it starts: looked at again later")
            << QStringList{u"started 0"_s, u"choose 1 0"_s, u"closed 0"_s}
            << QStringList{u"connect to own"_s, u"retry"_s};
    }
    // Runs once per row with a new ServerLife, so no count or verdict leaks between rows. Whole
    // lists are compared, so a surplus step fails as well as a wrong one.
    void stepsFollowWhatHappensToTheServer()
    {
        QFETCH(QStringList, script);
        QFETCH(QStringList, steps);
        ServerLife life(StartBound);
        QCOMPARE(play(life, script), steps);
    }

    // The first name on a server just started waits for its voice module to load.
    void aFreshServerIsColdUntilItsFirstNameBegins()
    {
        ServerLife life(StartBound);
        QVERIFY(!life.cold());
        life.ownStarted(at(0));
        QVERIFY(life.cold());
        // Being ready is not enough to end the cold state; only begun() does, and it leaves the
        // phase at Ready.
        life.ready();
        QVERIFY(life.cold());
        life.begun();
        QVERIFY(!life.cold());
        QCOMPARE(life.phase(), ServerLife::Phase::Ready);
    }
};

// No GUI application is created, so the test runs without a display.
QTEST_GUILESS_MAIN(ServerLifeTest)
#include "tst_serverlife.moc"
