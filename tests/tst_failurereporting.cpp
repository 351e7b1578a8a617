#include "ApplicationTitle.h"
#include "Failure.h"
#include "FailureReporting.h"
#include "MessageBoxes.h"

#include <QTest>

class FailureReportingTest : public QObject {
    Q_OBJECT
private slots:
    void errorBoxEndsInAFullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << u"Text exceeds memo capacity"_qs << u"Text exceeds memo capacity."_qs;
        QTest::newRow("Chinese") << u"名单里没人"_qs << u"名单里没人."_qs;
        QTest::newRow("already a stop") << u"Done."_qs << u"Done."_qs;
        QTest::newRow("exclamation mark is below the stop") << u"Oops!"_qs << u"Oops!"_qs;
        QTest::newRow("quote is below the stop") << u"file \"x\""_qs << u"file \"x\""_qs;
        QTest::newRow("slash is above the stop") << u"a/"_qs << u"a/."_qs;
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
        QTest::newRow("plain") << u"/usr/bin/rollcall"_qs << u"rollcall"_qs;
        QTest::newRow("capitals after the first") << u"/opt/RollCall"_qs << u"Rollcall"_qs;
        QTest::newRow("everything from the first dot goes") << u"/x/Roll.Call.exe"_qs << u"Roll"_qs;
        QTest::newRow("dot first") << u"/x/.hidden"_qs << QString();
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
        bool after = false;
        reportFailures(nullptr, [&] {
            throw Failure(u"Unable to write to /x/Config.ini"_qs);
            after = true;
        });
        reportFailures(nullptr, [] { throw std::runtime_error("speech server gone"); });
        MessageBoxes::interceptForTests({});

        QVERIFY(!after);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].kind, MessageBoxes::Kind::Error);
        QCOMPARE(shown[0].text, u"Unable to write to /x/Config.ini."_qs);
        QCOMPARE(shown[0].title, u"tst_failurereporting"_qs);
        QCOMPARE(shown[1].text, u"speech server gone."_qs);
    }
};

QTEST_MAIN(FailureReportingTest)
#include "tst_failurereporting.moc"
