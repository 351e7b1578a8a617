/*
 * Checks the wording of the error box, the title taken from the executable's path, and the moment
 * a failure reaches the user. The two wording rules map one string to another and are tested by
 * tables. The reporting test throws from inside handlers and collects the boxes through an
 * interceptor; queued boxes arrive when the test sends the posted events itself, so it can count
 * them before and after.
 */
#include "app/ApplicationTitle.h"
#include "app/FailureReporting.h"
#include "app/MessageBoxes.h"
#include "roll/Failure.h"

#include <QTest>

using namespace Qt::StringLiterals;

class FailureReportingTest : public QObject {
    Q_OBJECT
private slots:
    void errorBoxEndsInAFullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // The last character decides: an ASCII one whose code is above that of "." gets a stop.
        // "y" does, and so does "/" (0x2F against 0x2E), but "!" (0x21) and the quote (0x22) do
        // not.
        QTest::newRow("letter") << u"Text exceeds memo capacity"_s << u"Text exceeds memo capacity."_s;
        QTest::newRow("Chinese") << u"名单里没人"_s << u"名单里没人."_s;
        QTest::newRow("already a stop") << u"Done."_s << u"Done."_s;
        QTest::newRow("exclamation mark is below the stop") << u"Oops!"_s << u"Oops!"_s;
        QTest::newRow("quote is below the stop") << u"file \"x\""_s << u"file \"x\""_s;
        QTest::newRow("slash is above the stop") << u"a/"_s << u"a/."_s;
        QTest::newRow("a Chinese full stop") << u"不再提示。"_s << u"不再提示。"_s;
        QTest::newRow("a Chinese exclamation mark") << u"名单里没人！"_s << u"名单里没人！"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void errorBoxEndsInAFullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(errorBoxText(message), shown);
    }

    void applicationTitle_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << u"/usr/bin/rollcall"_s << u"rollcall"_s;
        // Only the first letter keeps its case, the rest goes to lower case.
        QTest::newRow("capitals after the first") << u"/opt/RollCall"_s << u"Rollcall"_s;
        QTest::newRow("everything from the first dot goes") << u"/x/Roll.Call.exe"_s << u"Roll"_s;
        QTest::newRow("dot first") << u"/x/.hidden"_s << QString();
    }
    void applicationTitle()
    {
        QFETCH(QString, executable);
        QFETCH(QString, title);
        QCOMPARE(applicationTitleFor(executable), title);
    }

    // A handler's failure is shown once the handler has returned, never from inside
    // it, and a fault whose box still waits is not shown twice; the start-up's are
    // shown at once, before the window is.
    void failuresReachTheErrorBoxAndTheProgramGoesOn()
    {
        QList<MessageBoxes::Shown> shown;
        MessageBoxes::interceptForTests([&](const MessageBoxes::Shown& box) { shown << box; });
        // An exception that escaped would end the test here, as it would end the program.
        reportFailures(nullptr, [] { throw Failure(u"Unable to write to /x/Config.ini"_s); });
        reportFailures(nullptr, [] { throw std::runtime_error("speech server gone"); });
        // Same text as the first failure, whose box is still queued, so this one adds nothing.
        reportFailures(nullptr, [] { throw Failure(u"Unable to write to /x/Config.ini"_s); });
        const qsizetype insideTheHandler = shown.size();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        // The first box has been shown by now, so the same text counts as a new failure and makes
        // the third box.
        reportFailures(nullptr, [] { throw Failure(u"Unable to write to /x/Config.ini"_s); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        reportStartUpFailures(nullptr, [] { throw Failure(u"Cannot open file \"/x/名单.txt\". No such file"_s); });
        const qsizetype atStartUp = shown.size();
        // Taken off before the checks: a failed check returns at once and would leave behind an
        // interceptor that refers to the dead local list.
        MessageBoxes::interceptForTests({});

        QCOMPARE(insideTheHandler, 0);
        // Two from the first delivery, one from the second, and one start-up failure that needed
        // no delivery.
        QCOMPARE(atStartUp, 4);
        QCOMPARE(shown[0].kind, MessageBoxes::Kind::Error);
        QCOMPARE(shown[0].text, u"Unable to write to /x/Config.ini."_s);
        QCOMPARE(shown[0].title, u"tst_failurereporting"_s);
        QCOMPARE(shown[1].text, u"speech server gone."_s);
        QCOMPARE(shown[2].text, u"Unable to write to /x/Config.ini."_s);
        QCOMPARE(shown[3].text, u"Cannot open file \"/x/名单.txt\". No such file."_s);
    }
};

QTEST_MAIN(FailureReportingTest)
#include "tst_failurereporting.moc"
