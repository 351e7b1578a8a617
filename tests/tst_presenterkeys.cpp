#include "tests/support/FormFixture.h"

#include <QApplication>

using namespace Qt::StringLiterals;

// A presenter remote's page keys press the start button from anywhere in the window;
// the keys a keyboard user presses on a control stay with that control.
class PresenterKeysTest : public QObject {
    Q_OBJECT
private slots:
    void pageKeysPressTheStartButton_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<Qt::Key>("startKey");
        QTest::addColumn<Qt::Key>("stopKey");
        QTest::newRow("down, up, from the voice box") << u"sCheckBox1"_s << Qt::Key_PageDown << Qt::Key_PageUp;
        QTest::newRow("up twice, from the edit button") << u"编辑名单"_s << Qt::Key_PageUp << Qt::Key_PageUp;
        QTest::newRow("down twice, from the start button") << u"sButton1"_s << Qt::Key_PageDown << Qt::Key_PageDown;
    }
    void pageKeysPressTheStartButton()
    {
        QFETCH(QString, focus);
        QFETCH(Qt::Key, startKey);
        QFETCH(Qt::Key, stopKey);
        FormFixture fixture({.list = "A\nB\nC\n", .settings = "[Convention]\nSpeak=1\n"});
        QVERIFY(showActive(fixture));
        fixture.child(focus)->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), fixture.child(focus));
        auto* button = fixture.startButton();
        auto* display = fixture.nameDisplay();

        QTest::keyClick(QApplication::focusWidget(), startKey);
        QCOMPARE(button->text(), u"就你了"_s);
        QTRY_COMPARE(display->text(), u"B"_s);
        QTest::keyClick(QApplication::focusWidget(), stopKey);
        QCOMPARE(button->text(), u"开始"_s);
        QCOMPARE(fixture.spoken.last(), u"speak "_s + display->text());
        QCOMPARE(QApplication::focusWidget(), fixture.child(focus));
    }

    void aHeldPageKeyPressesOnce()
    {
        FormFixture fixture({.list = "A\nB\nC\n"});
        QVERIFY(showActive(fixture));
        auto* button = fixture.startButton();
        QWindow* window = fixture.form->windowHandle();
        QTest::simulateEvent(window, true, Qt::Key_PageDown, Qt::NoModifier, QString(), false);
        for (int repeat = 0; repeat < 3; ++repeat)
            QTest::simulateEvent(window, true, Qt::Key_PageDown, Qt::NoModifier, QString(), true);
        QTest::simulateEvent(window, false, Qt::Key_PageDown, Qt::NoModifier, QString(), false);
        QCOMPARE(button->text(), u"就你了"_s);
    }

    void spaceStaysWithTheFocusedControl()
    {
        FormFixture fixture({.list = "A\nB\nC\n"});
        QVERIFY(showActive(fixture));
        auto* voice = fixture.voiceBox();
        voice->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), voice);
        QTest::keyClick(voice, Qt::Key_Space);
        QVERIFY(voice->isChecked());
        QCOMPARE(fixture.startButton()->text(), u"开始"_s);
    }

private:
    static bool showActive(FormFixture& fixture)
    {
        fixture.form->show();
        fixture.form->activateWindow();
        return QTest::qWaitForWindowActive(fixture.form.get());
    }
};

QTEST_MAIN(PresenterKeysTest)
#include "tst_presenterkeys.moc"
