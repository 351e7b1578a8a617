#include "tests/support/FormFixture.h"
#include "tests/support/ManagedWindows.h"
#include "tests/support/Requirement.h"
#include "tests/support/WindowManager.h"
#include "tests/support/XTools.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace ManagedWindows;

// The real window under a real window manager on a real X server (Xvfb), driven
// as a user's keyboard, presenter remote, mouse and desktop drive it. The manager
// is the one ROLLCALL_TEST_WM names: openbox (the default) or xfwm4.
class WindowManagerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        manager = std::make_unique<WindowManager>(qEnvironmentVariable("ROLLCALL_TEST_WM", u"openbox"_s));
        QVERIFY2(manager->running, "the window manager did not start");
    }
    void cleanupTestCase() { manager.reset(); }

    void presenterKeysDriveTheRollWhereverTheFocusIs_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("on the start button") << u"sButton1"_s;
        QTest::newRow("on the voice box") << u"sCheckBox1"_s;
        QTest::newRow("on the edit button") << u"编辑名单"_s;
    }
    void presenterKeysDriveTheRollWhereverTheFocusIs()
    {
        QFETCH(QString, focus);
        FormFixture fixture({.list = "A\nB\nC\n", .settings = "[Convention]\nSpeak=1\n"});
        TForm1& form = *fixture.form;
        QVERIFY(showActive(form));
        QWidget* focused = fixture.child(focus);
        focused->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), focused);
        auto* button = fixture.startButton();
        auto* display = fixture.nameDisplay();

        QVERIFY(XTools::xdotool({u"key"_s, u"Next"_s})); // Page Down
        QTRY_COMPARE(button->text(), u"就你了"_s);
        QTRY_VERIFY(display->text() != u"别紧张"_s);
        QVERIFY(XTools::xdotool({u"key"_s, u"Prior"_s})); // Page Up
        QTRY_COMPARE(button->text(), u"开始"_s);

        // As a click: the chosen name is spoken, and nothing else changed.
        QCOMPARE(fixture.spoken.last(), u"speak "_s + display->text());
        QCOMPARE(QApplication::focusWidget(), focused);
        QVERIFY(fixture.voiceBox()->isChecked());
        QVERIFY(fixture.boxes().isEmpty());
    }

    void staysAsItWasWhenAskedToFillTheScreen_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("full screen") << u"add,fullscreen"_s;
        QTest::newRow("maximised") << u"add,maximized_vert,maximized_horz"_s;
        QTest::newRow("maximised across") << u"add,maximized_horz"_s;
    }
    void staysAsItWasWhenAskedToFillTheScreen()
    {
        QFETCH(QString, request);
        FormFixture fixture;
        TForm1& form = *fixture.form;
        QVERIFY(showActive(form));
        const QRect before = XTools::geometry(form);

        // The window tells the manager that it can be neither resized nor maximised.
        const QString actions = XTools::property(form, u"_NET_WM_ALLOWED_ACTIONS"_s);
        QVERIFY2(actions.contains(u"_NET_WM_ACTION_MOVE"_s), qPrintable(actions));
        QVERIFY2(!actions.contains(u"_NET_WM_ACTION_RESIZE"_s), qPrintable(actions));
        QVERIFY2(!actions.contains(u"_NET_WM_ACTION_MAXIMIZE"_s), qPrintable(actions));

        QVERIFY(XTools::wmctrl(form, {u"-b"_s, request}));
        // The manager deals with requests in order: once it has put the window
        // above the others, it has dealt with the request before.
        QVERIFY(XTools::wmctrl(form, {u"-b"_s, u"add,above"_s}));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QString state = XTools::property(form, u"_NET_WM_STATE"_s);
                return state.contains(u"_NET_WM_STATE_ABOVE"_s) && !state.contains(u"_NET_WM_STATE_FULLSCREEN"_s) &&
                       !state.contains(u"_NET_WM_STATE_MAXIMIZED"_s);
            }(),
            10000);
        QTRY_COMPARE(XTools::geometry(form), before);
        QCOMPARE(form.windowState() & ~Qt::WindowActive, Qt::WindowNoState);
    }

    void menuMoveStartsFromWhereTheWindowIs_data()
    {
        QTest::addColumn<QStringList>("finish");
        QTest::addColumn<bool>("staysMoved");
        QTest::newRow("a click leaves it there") << QStringList{u"click"_s, u"1"_s} << true;
        QTest::newRow("Return leaves it there") << QStringList{u"key"_s, u"Return"_s} << true;
        QTest::newRow("Escape puts it back") << QStringList{u"key"_s, u"Escape"_s} << false;
    }
    void menuMoveStartsFromWhereTheWindowIs()
    {
        QFETCH(QStringList, finish);
        QFETCH(bool, staysMoved);
        FormFixture fixture;
        TForm1& form = *fixture.form;
        QVERIFY(showActive(form));
        const QPoint origin = XTools::geometry(form).topLeft();

        // Right-click the caption, then click 移动 in the menu, some way from there.
        auto* caption = fixture.child<QLabel>(u"SkinCaption"_s);
        QVERIFY(pointerTo(onScreen(caption, caption->rect().center())));
        QVERIFY(XTools::xdotool({u"click"_s, u"3"_s}));
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        QAction* move = menu->actions().constFirst();
        QCOMPARE(move->text(), u"移动"_s);
        const QPoint onItem = onScreen(menu, menu->actionGeometry(move).center());
        QVERIFY(pointerTo(onItem));
        QVERIFY(XTools::xdotool({u"click"_s, u"1"_s}));
        QTRY_VERIFY(!QApplication::activePopupWidget());

        // The window follows the pointer by exactly as far as it goes.
        const QPoint by(120, 80);
        QVERIFY(pointerTo(onItem + by));
        QTRY_COMPARE(XTools::geometry(form).topLeft(), origin + by);

        QVERIFY(XTools::xdotool(finish));
        const QPoint placed = staysMoved ? origin + by : origin;
        QTRY_COMPARE(XTools::geometry(form).topLeft(), placed);

        // Afterwards the pointer moves on its own: once the minimise button has seen
        // it arrive, the window is still where it was left.
        auto* minimise = fixture.child<QToolButton>(u"SkinMinimise"_s);
        QVERIFY(pointerTo(onScreen(minimise, minimise->rect().center())));
        QTRY_VERIFY(minimise->underMouse());
        QCOMPARE(XTools::geometry(form).topLeft(), placed);
    }

private:
    std::unique_ptr<WindowManager> manager;
};

int main(int argc, char* argv[])
{
    XTools::useTestDisplay();
    QApplication app(argc, argv);
    WindowManagerTest test;
    return Requirement::execSuite(test, argc, argv, XTools::testXServer());
}

#include "tst_windowmanager.moc"
