#include "app/StayOnTop.h"
#include "tests/support/FormFixture.h"
#include "tests/support/ManagedWindows.h"
#include "tests/support/Requirement.h"
#include "tests/support/WindowManager.h"
#include "tests/support/XTools.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;
using namespace ManagedWindows;

namespace {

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
        const quint64 parentId = parent.captured(1).toULongLong(nullptr, 16);
        if (!parent.hasMatch() || parent.hasCaptured(2) || parentId == 0)
            return window;
        window = parentId;
    }
}

// The top-level window that a click at a point of the screen reaches: the topmost
// child of the root window shown there.
quint64 topLevelAt(QPoint at)
{
    // From the top down, each with its place on the screen: "0x… name: (class)  WxH+X+Y  +X+Y".
    static const QRegularExpression childLine(uR"(^\s+(0x[0-9a-f]+) .*\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\S+$)"_s,
                                              QRegularExpression::MultilineOption);
    const QString children = XTools::run(u"xwininfo"_s, {u"-root"_s, u"-children"_s}).value_or(QString());
    for (const QRegularExpressionMatch& child : childLine.globalMatch(children)) {
        const QRect place(child.captured(4).toInt(), child.captured(5).toInt(), child.captured(2).toInt(),
                          child.captured(3).toInt());
        if (!place.contains(at))
            continue;
        const QString info = XTools::run(u"xwininfo"_s, {u"-id"_s, child.captured(1)}).value_or(QString());
        if (info.contains(u"Map State: IsViewable"_s))
            return child.captured(1).toULongLong(nullptr, 16);
    }
    return 0;
}

// Whether a click at the point comes to reach the top-level window within the wait.
bool comesToReach(QPoint at, quint64 topLevel)
{
    return QTest::qWaitFor([&] { return topLevelAt(at) == topLevel; }, Wait);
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

// As the teacher turns 置顶 on or off in the window's menu.
bool stayOnTop(QWidget& window, bool on)
{
    auto* item = window.findChild<QAction*>(u"StayOnTopAction"_s);
    if (!item)
        return false;
    if (item->isChecked() != on)
        item->trigger();
    return item->isChecked() == on;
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

    // As a slide show is once started: full screen, with the keyboard. Each is asked
    // for again while it is not so: a manager may miss the program's own request
    // when it comes with the window.
    bool showing()
    {
        return QTest::qWaitFor([&] { return window() != 0; }, Wait) &&
               askedFor(
                   [&] {
                       return XTools::run(u"xprop"_s, {u"-id"_s, QString::number(window()), u"_NET_WM_STATE"_s})
                           .value_or(QString())
                           .contains(u"_NET_WM_STATE_FULLSCREEN"_s);
                   },
                   [&] {
                       XTools::run(u"wmctrl"_s,
                                   {u"-i"_s, u"-r"_s, QString::number(window()), u"-b"_s, u"add,fullscreen"_s});
                   }) &&
               askedFor([&] { return activeWindow() == window(); },
                        [&] { XTools::xdotool({u"windowactivate"_s, QString::number(window())}); });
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
        manager = std::make_unique<WindowManager>(qEnvironmentVariable("ROLLCALL_TEST_WM", u"openbox"_s));
        QVERIFY2(manager->running, "the window manager did not start");
    }
    void cleanupTestCase() { manager.reset(); }

    void coversFullScreenSlidesThatKeepTheKeyboard_data()
    {
        QTest::addColumn<bool>("onTop");
        QTest::addColumn<bool>("chosenLastTime");
        QTest::newRow("turned on, then the slides start") << true << false;
        QTest::newRow("on from the start, over slides already running") << true << true;
        QTest::newRow("off: the slides cover the window") << false << false;
    }
    void coversFullScreenSlidesThatKeepTheKeyboard()
    {
        QFETCH(bool, onTop);
        QFETCH(bool, chosenLastTime);
        FormFixture fixture({.list = "A\nB\nC\n",
                             .settings = chosenLastTime ? "[Convention]\nSpeak=0\nStayOnTop=1\n"
                                                        : "[Convention]\nSpeak=0\n"});
        TForm1& form = *fixture.form;
        std::optional<Slides> slides;
        if (chosenLastTime) {
            slides.emplace();
            QVERIFY2(slides->showing(), "the slides did not come up full screen with the keyboard");
            form.show();
            QTRY_VERIFY_WITH_TIMEOUT(unmanagedAndShown(form), Wait);
        } else {
            QVERIFY(showActive(form));
            QVERIFY(stayOnTop(form, onTop));
            slides.emplace();
            QVERIFY2(slides->showing(), "the slides did not come up full screen with the keyboard");
        }

        // What the teacher sees where the start button is.
        auto* button = fixture.startButton();
        const QPoint onButton = onScreen(button, button->rect().center());
        QVERIFY(comesToReach(onButton, topLevelOf(onTop ? idOf(form) : slides->window())));
        if (onTop) {
            QVERIFY(pointerTo(onButton));
            QVERIFY(XTools::xdotool({u"click"_s, u"1"_s}));
            QTRY_COMPARE(button->text(), u"就你了"_s);
        }

        // The slides keep the keyboard: the remote's Page Down turns them and leaves the roll alone.
        QCOMPARE(activeWindow(), slides->window());
        QVERIFY(XTools::xdotool({u"key"_s, u"Next"_s}));
        QTRY_COMPARE(slides->pageDowns(), 1);
        QCOMPARE(button->text(), onTop ? u"就你了"_s : u"开始"_s);
    }

    void offAgainTheWindowIsAsBefore()
    {
        FormFixture fixture;
        TForm1& form = *fixture.form;
        QVERIFY(showActive(form));
        const Qt::WindowFlags flags = form.windowFlags();
        const QRect content = XTools::geometry(form);
        const QString actions = XTools::property(form, u"_NET_WM_ALLOWED_ACTIONS"_s);

        QVERIFY(stayOnTop(form, true));
        // Out of the manager's hands, its content where it was, and without the keyboard.
        QTRY_VERIFY_WITH_TIMEOUT(unmanagedAndShown(form), Wait);
        QCOMPARE(XTools::geometry(form), content);
        QTRY_VERIFY(!QGuiApplication::focusWindow());
        // No manager would minimise it, nor give it back: nothing offers to.
        auto* minimise = fixture.child<QAbstractButton>(u"SkinMinimise"_s);
        QTRY_VERIFY(!minimise->isVisible());

        QVERIFY(stayOnTop(form, false));
        QCOMPARE(form.windowFlags(), flags);
        QTRY_COMPARE_WITH_TIMEOUT(XTools::property(form, u"_NET_WM_ALLOWED_ACTIONS"_s), actions, Wait);
        QTRY_VERIFY(XTools::run(u"xwininfo"_s, {u"-id"_s, XTools::windowId(form)})
                        .value_or(QString())
                        .contains(u"Map State: IsViewable"_s));
        QTRY_COMPARE(XTools::geometry(form), content);
        QTRY_VERIFY(minimise->isVisible());
        // It takes the keyboard again, and with it the remote's keys.
        QVERIFY(activate(form));
        QVERIFY(XTools::xdotool({u"key"_s, u"Next"_s}));
        QTRY_COMPARE(fixture.startButton()->text(), u"就你了"_s);
    }

    // As the window of a program built without the skin: the manager's frame goes,
    // the window's corner stays where it is, and the frame comes back around the
    // content where it was.
    void aFramedWindowComesBackWhereItWas()
    {
        QWidget window;
        window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint);
        window.setFixedSize(300, 200);
        window.move(200, 150);
        QVERIFY(showActive(window));
        const QRect content = XTools::geometry(window);
        const QPoint corner = window.frameGeometry().topLeft();
        QVERIFY2(corner != content.topLeft(), "the manager put no frame around the window");

        setStayOnTop(&window, true);
        QTRY_VERIFY_WITH_TIMEOUT(unmanagedAndShown(window), Wait);
        QCOMPARE(XTools::geometry(window).topLeft(), corner);
        setStayOnTop(&window, false);
        QTRY_VERIFY_WITH_TIMEOUT(XTools::property(window, u"_NET_FRAME_EXTENTS"_s).contains(u'='), Wait);
        QTRY_COMPARE(XTools::geometry(window), content);
    }

    void itsOwnDialogIsNotCovered()
    {
        FormFixture fixture;
        TForm1& form = *fixture.form;
        QVERIFY(showActive(form));
        QVERIFY(stayOnTop(form, true));
        Slides slides;
        QVERIFY(slides.showing());
        auto* button = fixture.startButton();
        const QPoint onButton = onScreen(button, button->rect().center());
        QVERIFY(comesToReach(onButton, topLevelOf(idOf(form))));

        // As the window opens a box over itself, a list to choose from or a failure to report.
        QDialog dialog(&form);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog, Wait));
        QVERIFY(comesToReach(onScreen(&dialog, dialog.rect().center()), topLevelOf(idOf(dialog))));
        dialog.reject();
        QVERIFY(comesToReach(onButton, topLevelOf(idOf(form))));
        // The box gone, the keys go back to the slides, not to the window.
        QTRY_COMPARE(activeWindow(), slides.window());
        QVERIFY(XTools::xdotool({u"key"_s, u"Next"_s}));
        QTRY_COMPARE(slides.pageDowns(), 1);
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
        QVERIFY(stayOnTop(form, true));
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
    return Requirement::execSuite(test, argc, argv, XTools::testXServer());
}

#include "tst_stayontop.moc"
