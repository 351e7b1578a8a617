#include "app/StayOnTop.h"
#include "tests/support/FormFixture.h"
#include "tests/support/WindowManager.h"
#include "tests/support/XTools.h"

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

// Generous: a manager that has just started is slow to take a window on a busy machine.
constexpr int Wait = 30000;

quint64 idOf(const QString& text)
{
    return text.trimmed().toULongLong(nullptr, 0);
}

quint64 idOf(const QWidget& window)
{
    return idOf(XTools::windowId(window));
}

// The child of the root window that holds the window: the frame a manager has put
// it in, or the window itself when no manager manages it.
quint64 topLevelOf(quint64 window)
{
    static const QRegularExpression parentLine(uR"(Parent window id: (0x[0-9a-f]+)( \(the root window\))?)"_s);
    for (;;) {
        const QString tree =
            XTools::run(u"xwininfo"_s, {u"-tree"_s, u"-id"_s, QString::number(window)}).value_or(QString());
        const QRegularExpressionMatch parent = parentLine.match(tree);
        if (!parent.hasMatch() || parent.hasCaptured(2))
            return window;
        window = parent.captured(1).toULongLong(nullptr, 16);
    }
}

bool pointerTo(QPoint at)
{
    return XTools::xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y())});
}

// Where on the screen (in the server's pixels) a point of a widget is.
QPoint onScreen(const QWidget* widget, QPoint at)
{
    return widget->mapToGlobal(at) * widget->devicePixelRatio();
}

// The top-level window that the pointer, put there, is over: the one a click there reaches.
quint64 topLevelAt(QPoint at)
{
    static const QRegularExpression windowLine(u"WINDOW=(\\d+)"_s);
    if (!pointerTo(at))
        return 0;
    const QString location =
        XTools::run(u"xdotool"_s, {u"getmouselocation"_s, u"--shell"_s}).value_or(QString());
    const QRegularExpressionMatch window = windowLine.match(location);
    return window.hasMatch() ? topLevelOf(window.captured(1).toULongLong()) : 0;
}

// The window that has the keyboard, as the window manager says.
quint64 activeWindow()
{
    return idOf(XTools::run(u"xdotool"_s, {u"getactivewindow"_s}).value_or(QString()));
}

bool unmanagedAndShown(const QWidget& window)
{
    const QString info = XTools::run(u"xwininfo"_s, {u"-id"_s, XTools::windowId(window)}).value_or(QString());
    return info.contains(u"Override Redirect State: yes"_s) && info.contains(u"Map State: IsViewable"_s);
}

// Managed by the window manager, shown, and holding the keyboard.
bool activate(QWidget& window)
{
    if (!QTest::qWaitFor([&] { return XTools::property(window, u"_NET_FRAME_EXTENTS"_s).contains(u'='); }, Wait)) {
        qDebug() << "DBG no frame" << XTools::windowId(window) << window.windowHandle()->winId() << XTools::run(u"xwininfo"_s, {u"-id"_s, XTools::windowId(window)}).value_or(QString()).simplified() << XTools::property(window, u"WM_STATE"_s).simplified();
        return false;
    }
    return
           QTest::qWaitFor(
               [&] {
                   // Asked for by the program and by a pager: a manager that has just
                   // replaced another may turn down one of them.
                   window.activateWindow();
                   XTools::xdotool({u"windowactivate"_s, XTools::windowId(window)});
                   const bool ok = QTest::qWaitFor([&] { return window.isActiveWindow(); }, 1000);
                   if (!ok) qDebug() << "DBG id" << XTools::windowId(window) << "active" << activeWindow() << "focus" << XTools::run(u"xdotool"_s, {u"getwindowfocus"_s}).value_or(QString()).trimmed() << "qtfocus" << QGuiApplication::focusWindow() << "appActive" << QApplication::activeWindow() << "popup" << QApplication::activePopupWidget() << "modal" << QApplication::activeModalWidget() << "state" << XTools::property(window, u"WM_STATE"_s).trimmed() << XTools::property(window, u"WM_HINTS"_s).simplified();
                   return ok;
               },
               Wait);
}

bool showActive(QWidget& window)
{
    window.show();
    return QTest::qWaitForWindowExposed(&window, Wait) && activate(window);
}

void stayOnTop(QWidget& window, bool on)
{
    setStayOnTop(&window, on);
}

// A slide show, full screen and holding the keyboard, while the object lives: a
// program of its own that counts the Page Down keys it gets.
class Slides {
public:
    Slides() { process.start(QStringLiteral(FULLSCREEN_STANDIN), {}); }
    ~Slides()
    {
        process.kill();
        process.waitForFinished();
    }
    Slides(const Slides&) = delete;
    Slides& operator=(const Slides&) = delete;

    // As a slide show is once started: full screen, with the keyboard.
    bool showing()
    {
        return QTest::qWaitFor([&] { return window() != 0; }, Wait) &&
               QTest::qWaitFor(
                   [&] {
                       const QString state = XTools::run(u"xprop"_s, {u"-id"_s, QString::number(window()),
                                                                       u"_NET_WM_STATE"_s})
                                                 .value_or(QString());
                       return state.contains(u"_NET_WM_STATE_FULLSCREEN"_s);
                   },
                   Wait) &&
               QTest::qWaitFor(
                   [&] {
                       if (activeWindow() == window())
                           return true;
                       XTools::xdotool({u"windowactivate"_s, QString::number(window())});
                       return false;
                   },
                   Wait);
    }
    quint64 window()
    {
        readOutput();
        return id;
    }
    int pageDowns()
    {
        readOutput();
        return count;
    }

private:
    void readOutput()
    {
        static const QRegularExpression windowLine(u"^window (\\d+)$"_s);
        static const QRegularExpression pageDownLine(u"^page down (\\d+)$"_s);
        while (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            if (const auto shown = windowLine.match(line); shown.hasMatch())
                id = shown.captured(1).toULongLong();
            else if (const auto pressed = pageDownLine.match(line); pressed.hasMatch())
                count = pressed.captured(1).toInt();
        }
    }

    QProcess process;
    quint64 id = 0;
    int count = 0;
};

} // namespace

// 置顶 under a real window manager on a real X server (Xvfb), with a full-screen
// slide show that a presenter remote drives. The manager is the one
// ROLLCALL_TEST_WM names: openbox (the default) or xfwm4.
class StayOnTopTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != u"xcb")
            QSKIP("no X server: scripts/test.sh starts Xvfb and names it in ROLLCALL_TEST_DISPLAY");
        manager = std::make_unique<WindowManager>(qEnvironmentVariable("ROLLCALL_TEST_WM", u"openbox"_s));
        QVERIFY2(manager->running, "the window manager did not start");
    }
    void cleanupTestCase() { manager.reset(); }

    void coversFullScreenSlidesThatKeepTheKeyboard_data()
    {
        QTest::addColumn<bool>("onTop");
        QTest::newRow("on") << true;
        QTest::newRow("off: the slides cover the window") << false;
    }
    void coversFullScreenSlidesThatKeepTheKeyboard()
    {
        QFETCH(bool, onTop);
        FormFixture fixture({.list = "A\nB\nC\n"});
        TForm1& form = *fixture.form;
        QVERIFY(showActive(form));
        stayOnTop(form, onTop);
        Slides slides;
        QVERIFY2(slides.showing(), "the slides did not come up full screen with the keyboard");

        // What the teacher sees where the start button is.
        auto* button = fixture.startButton();
        const QPoint onButton = onScreen(button, button->rect().center());
        if (!QTest::qWaitFor([&]{ return topLevelAt(onButton) == topLevelOf(onTop ? idOf(form) : slides.window()); }, 5000)) {
            qDebug() << "DBG form" << idOf(form) << "slides" << slides.window() << "slidestop" << topLevelOf(slides.window());
            qDebug().noquote() << XTools::run(u"xwininfo"_s, {u"-root"_s, u"-children"_s}).value_or(QString());
            qDebug().noquote() << XTools::run(u"xwininfo"_s, {u"-tree"_s, u"-id"_s, XTools::windowId(form)}).value_or(QString());
            qDebug().noquote() << XTools::run(u"xprop"_s, {u"-root"_s, u"_NET_CLIENT_LIST_STACKING"_s}).value_or(QString());
        }
        QTRY_COMPARE_WITH_TIMEOUT(topLevelAt(onButton), topLevelOf(onTop ? idOf(form) : slides.window()), Wait);
        if (onTop) {
            QVERIFY(XTools::xdotool({u"click"_s, u"1"_s}));
            if (!QTest::qWaitFor([&]{ return button->text() == u"就你了"_s; }, 3000)) {
            qDebug() << "DBG2 form" << idOf(form) << "slides" << slides.window() << "slidestop" << topLevelOf(slides.window()) << "at" << topLevelAt(onButton);
            qDebug().noquote() << XTools::run(u"xwininfo"_s, {u"-root"_s, u"-children"_s}).value_or(QString());
            qDebug().noquote() << XTools::run(u"xwininfo"_s, {u"-tree"_s, u"-id"_s, XTools::windowId(form)}).value_or(QString());
            qDebug().noquote() << XTools::run(u"xprop"_s, {u"-root"_s, u"_NET_CLIENT_LIST_STACKING"_s}).value_or(QString());
            }
            QTRY_COMPARE(button->text(), u"就你了"_s);
        }

        // The slides keep the keyboard: the remote's Page Down turns them and leaves the roll alone.
        qDebug() << "DBG active" << activeWindow() << "xfocus" << XTools::run(u"xdotool"_s, {u"getwindowfocus"_s}).value_or(QString()).trimmed() << XTools::run(u"xprop"_s, {u"-root"_s, u"_NET_ACTIVE_WINDOW"_s}).value_or(QString()).trimmed();
        QTest::qWait(1000);
        qDebug() << "DBG later active" << activeWindow() << "xfocus" << XTools::run(u"xdotool"_s, {u"getwindowfocus"_s}).value_or(QString()).trimmed() << XTools::run(u"xprop"_s, {u"-root"_s, u"_NET_ACTIVE_WINDOW"_s}).value_or(QString()).trimmed();
        QCOMPARE(activeWindow(), slides.window());
        QVERIFY(XTools::xdotool({u"key"_s, u"Next"_s}));
        QTRY_COMPARE(slides.pageDowns(), 1);
        QCOMPARE(button->text(), onTop ? u"就你了"_s : u"开始"_s);
        QVERIFY(!form.isActiveWindow());
    }

    void offAgainTheWindowIsAsBefore_data()
    {
        QTest::addColumn<QString>("pressedMeanwhile");
        QTest::newRow("left alone") << QString();
        QTest::newRow("minimise pressed meanwhile") << u"SkinMinimise"_s;
    }
    void offAgainTheWindowIsAsBefore()
    {
        QFETCH(QString, pressedMeanwhile);
        FormFixture fixture;
        TForm1& form = *fixture.form;
        QVERIFY(showActive(form));
        const Qt::WindowFlags flags = form.windowFlags();
        const QRect content = XTools::geometry(form);
        const QString actions = XTools::property(form, u"_NET_WM_ALLOWED_ACTIONS"_s);

        stayOnTop(form, true);
        // Out of the manager's hands, its content where it was, and without the keyboard.
        QTRY_VERIFY_WITH_TIMEOUT(unmanagedAndShown(form), Wait);
        QCOMPARE(XTools::geometry(form), content);
        QTRY_VERIFY(!QGuiApplication::focusWindow());
        if (!pressedMeanwhile.isEmpty()) {
            // No manager would give it back: it stays.
            auto* button = fixture.child<QAbstractButton>(pressedMeanwhile);
            QSignalSpy pressed(button, &QAbstractButton::clicked);
            QVERIFY(pointerTo(onScreen(button, button->rect().center())));
            QVERIFY(XTools::xdotool({u"click"_s, u"1"_s}));
            QTRY_COMPARE(pressed.count(), 1);
            QTRY_VERIFY(!form.isMinimized());
            QVERIFY(unmanagedAndShown(form));
        }

        stayOnTop(form, false);
        QCOMPARE(form.windowFlags(), flags);
        QTRY_COMPARE_WITH_TIMEOUT(XTools::property(form, u"_NET_WM_ALLOWED_ACTIONS"_s), actions, Wait);
        QTRY_VERIFY(XTools::run(u"xwininfo"_s, {u"-id"_s, XTools::windowId(form)})
                        .value_or(QString())
                        .contains(u"Map State: IsViewable"_s));
        QTRY_COMPARE(XTools::geometry(form), content);
        // It takes the keyboard again, and with it the remote's keys.
        QVERIFY(activate(form));
        QVERIFY(XTools::xdotool({u"key"_s, u"Next"_s}));
        QTRY_COMPARE(fixture.startButton()->text(), u"就你了"_s);
    }

    void itsOwnDialogIsNotCovered()
    {
        FormFixture fixture;
        TForm1& form = *fixture.form;
        QVERIFY(showActive(form));
        stayOnTop(form, true);
        Slides slides;
        QVERIFY(slides.showing());
        auto* button = fixture.startButton();
        const QPoint onButton = onScreen(button, button->rect().center());
        QTRY_COMPARE_WITH_TIMEOUT(topLevelAt(onButton), topLevelOf(idOf(form)), Wait);

        // As the window opens a box over itself, a list to choose from or a failure to report.
        QDialog dialog(&form);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog, Wait));
        QTRY_COMPARE_WITH_TIMEOUT(topLevelAt(onScreen(&dialog, dialog.rect().center())), topLevelOf(idOf(dialog)),
                                  Wait);
        dialog.reject();
        QTRY_COMPARE_WITH_TIMEOUT(topLevelAt(onButton), topLevelOf(idOf(form)), Wait);
    }

    void dragsWithoutTheWindowManager_data()
    {
        QTest::addColumn<QString>("handle");
        QTest::newRow("by the title bar") << u"SkinCaption"_s;
        QTest::newRow("by the name") << u"Label1"_s;
    }
    void dragsWithoutTheWindowManager()
    {
        QFETCH(QString, handle);
        FormFixture fixture;
        TForm1& form = *fixture.form;
        QVERIFY(showActive(form));
        stayOnTop(form, true);
        QTRY_VERIFY_WITH_TIMEOUT(unmanagedAndShown(form), Wait);
        const QPoint origin = XTools::geometry(form).topLeft();
        auto* grip = fixture.child(handle);
        const QPoint from = onScreen(grip, grip->rect().center());

        QVERIFY(pointerTo(from));
        QVERIFY(XTools::xdotool({u"mousedown"_s, u"1"_s}));
        // Once the window holds the pointer, it follows the pointer by as far as it goes.
        QTRY_COMPARE(QWidget::mouseGrabber(), &form);
        const QPoint by(120, 80);
        QVERIFY(pointerTo(from + by));
        QTRY_COMPARE(XTools::geometry(form).topLeft(), origin + by);
        QVERIFY(XTools::xdotool({u"mouseup"_s, u"1"_s}));
        QTRY_VERIFY(!QWidget::mouseGrabber());
        QCOMPARE(XTools::geometry(form).topLeft(), origin + by);
        QCOMPARE(fixture.startButton()->text(), u"开始"_s);
    }

private:
    std::unique_ptr<WindowManager> manager;
};

int main(int argc, char* argv[])
{
    XTools::useTestDisplay();
    QApplication app(argc, argv);
    StayOnTopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_stayontop.moc"
