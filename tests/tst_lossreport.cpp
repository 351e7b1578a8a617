/*
 * Checks when LossReport emits told and which names and reasons its messages carry. The signal
 * comes from a posted event, so a test sets a spy, reports its losses, and then calls
 * sendPostedEvents() to have the messages delivered. Messages are searched for names and fault
 * words and not compared whole, which leaves their wording free.
 */
#include "speech/LossReport.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using Lasting = LossReport::Lasting;

// Lets a row name its fault as text. The same word is passed as the reason and looked for in the
// message, so no key may be contained in another.
const QMap<QString, Lasting> Faults{
    {u"NoSound"_s, Lasting::NoSound},
    {u"AutoSpawnDisabled"_s, Lasting::AutoSpawnDisabled},
    {u"NoMandarinVoice"_s, Lasting::NoMandarinVoice},
    {u"Refusal"_s, Lasting::Refusal},
};

// The message is the first argument of each recorded signal, and the order of telling is kept.
QStringList told(const QSignalSpy& spy)
{
    QStringList messages;
    for (const QList<QVariant>& signal : spy)
        messages << signal.first().toString();
    return messages;
}

} // namespace

class LossReportTest : public QObject {
    Q_OBJECT
private slots:
    // A name said in parts is one stop and named once; the same name called twice is
    // two stops and named twice.
    void eachStopIsNamedOnce_data()
    {
        QTest::addColumn<QStringList>("shown");
        // Runs parallel to shown: equal numbers mark parts of one stop. The test reads both lists
        // with one index, so they must be equally long.
        QTest::addColumn<QList<quint64>>("stops");
        QTest::addColumn<QStringList>("named");
        QTest::newRow("one name in parts") << QStringList{u"Bob 王"_s, u"Bob 王"_s} << QList<quint64>{1, 1}
                                           << QStringList{u"Bob 王"_s};
        QTest::newRow("the same name twice") << QStringList{u"李四"_s, u"李四"_s} << QList<quint64>{1, 2}
                                             << QStringList{u"李四"_s, u"李四"_s};
        QTest::newRow("parts among names")
            << QStringList{u"Anna"_s, u"Bob 王"_s, u"Bob 王"_s, u"Cleo"_s} << QList<quint64>{1, 2, 2, 3}
            << QStringList{u"Anna"_s, u"Bob 王"_s, u"Cleo"_s};
    }
    void eachStopIsNamedOnce()
    {
        QFETCH(QStringList, shown);
        QFETCH(QList<quint64>, stops);
        QFETCH(QStringList, named);
        QList<SpokenName> lost;
        for (qsizetype i = 0; i < shown.size(); ++i)
            lost << SpokenName{shown[i], shown[i], false, 1, stops[i]};
        LossReport report;
        QSignalSpy spy(&report, &LossReport::told);
        report.tell(lost, u"reason"_s);
        // tell() may only post its message; a signal during the call would run slots inside the
        // caller's own handler.
        QVERIFY2(spy.isEmpty(), "told under the handler that found the loss");
        QCoreApplication::sendPostedEvents();

        // All the losses of one call share one message, however many stops there are.
        QCOMPARE(spy.size(), 1);
        const QString message = told(spy).first();
        // Counts must match exactly. "Bob 王" was lost in two parts and may appear once, while "李四"
        // with stops 1 and 2 must appear twice.
        for (const QString& name : std::as_const(named))
            QVERIFY2(message.count(name) == named.count(name), qPrintable(message));
    }

    // Each lasting fault is told the first time only, apart from the others, and is
    // news again once cleared. "+F" tells fault F, "-F" clears it.
    void lastingFaultIsToldOnceUntilCleared_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("toldReasons");
        QTest::newRow("twice") << QStringList{u"+NoSound"_s, u"+NoSound"_s} << QStringList{u"NoSound"_s};
        QTest::newRow("each fault its own")
            << QStringList{u"+NoSound"_s, u"+AutoSpawnDisabled"_s, u"+NoSound"_s, u"+NoMandarinVoice"_s,
                           u"+Refusal"_s, u"+AutoSpawnDisabled"_s}
            << QStringList{u"NoSound"_s, u"AutoSpawnDisabled"_s, u"NoMandarinVoice"_s, u"Refusal"_s};
        QTest::newRow("cleared is news again")
            << QStringList{u"+Refusal"_s, u"+Refusal"_s, u"-Refusal"_s, u"+Refusal"_s, u"+Refusal"_s}
            << QStringList{u"Refusal"_s, u"Refusal"_s};
        QTest::newRow("clearing one leaves the others")
            << QStringList{u"+NoMandarinVoice"_s, u"+Refusal"_s, u"-Refusal"_s, u"+NoMandarinVoice"_s}
            << QStringList{u"NoMandarinVoice"_s, u"Refusal"_s};
        // Clearing a fault that has not been told must leave its first telling intact.
        QTest::newRow("cleared before told") << QStringList{u"-NoSound"_s, u"+NoSound"_s} << QStringList{u"NoSound"_s};
    }
    void lastingFaultIsToldOnceUntilCleared()
    {
        QFETCH(QStringList, script);
        QFETCH(QStringList, toldReasons);
        LossReport report;
        QSignalSpy spy(&report, &LossReport::told);
        for (const QString& line : std::as_const(script)) {
            const QString fault = line.mid(1);
            // Looking up an unknown key in the map would give a default value, and a mistyped row
            // would quietly test some other fault.
            QVERIFY2(Faults.contains(fault), qPrintable(line));
            if (line.startsWith(u'+'))
                report.tellFirst(Faults[fault], {{u"Anna"_s, u"Anna"_s, false, 1, 1}}, fault);
            else
                report.clear(Faults[fault]);
        }
        // Delivered after the whole script, so the decision on what is news has to be made at each
        // call and not at delivery.
        QCoreApplication::sendPostedEvents();

        QStringList reasons;
        for (const QString& message : told(spy)) {
            // The keys come sorted, AutoSpawnDisabled before NoSound. Four faults joined in one
            // message would therefore be listed in that order and miss the expected one, so the
            // rows also ask for separate messages in the order told.
            for (const QString& fault : Faults.keys()) {
                if (message.contains(fault))
                    reasons << fault;
            }
        }
        QCOMPARE(reasons, toldReasons);
    }
};

QTEST_GUILESS_MAIN(LossReportTest)
#include "tst_lossreport.moc"
