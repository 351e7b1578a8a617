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
        QTest::newRow("letter") << u"Text exceeds memo capacity"_s << u"Text exceeds memo capacity."_s;
        QTest::newRow("Chinese") << u"名单里没人"_s << u"名单里没人."_s;
        QTest::newRow("already a stop") << u"Done."_s << u"Done."_s;
        QTest::newRow("exclamation mark is below the stop") << u"Oops!"_s << u"Oops!"_s;
        QTest::newRow("quote is below the stop") << u"file \"x\""_s << u"file \"x\""_s;
        QTest::newRow("slash is above the stop") << u"a/"_s << u"a/."_s;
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

    void failuresReachTheErrorBoxAndTheProgramGoesOn()
    {
        QList<MessageBoxes::Shown> shown;
        MessageBoxes::interceptForTests([&](const MessageBoxes::Shown& box) { shown << box; });
        // An exception that escaped would end the test here, as it would end the program.
        reportFailures(nullptr, [] { throw Failure(u"Unable to write to /x/Config.ini"_s); });
        reportFailures(nullptr, [] { throw std::runtime_error("speech server gone"); });
        MessageBoxes::interceptForTests({});

        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].kind, MessageBoxes::Kind::Error);
        QCOMPARE(shown[0].text, u"Unable to write to /x/Config.ini."_s);
        QCOMPARE(shown[0].title, u"tst_failurereporting"_s);
        QCOMPARE(shown[1].text, u"speech server gone."_s);
    }
};

QTEST_MAIN(FailureReportingTest)
#include "tst_failurereporting.moc"
