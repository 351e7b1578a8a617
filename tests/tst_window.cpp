#include "FormFixture.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

// The real window on a real X server (Xvfb), at the scale the test is run with.
class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != u"xcb")
            QSKIP("no X server: scripts/test.sh starts Xvfb and names it in ROLLCALL_TEST_DISPLAY");
    }

    void shownCentredWhiteAndToScale()
    {
        FormFixture fixture;
        TForm1& form = *fixture.form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::qWait(200);

        const QRect desktop = form.screen()->availableGeometry();
        QVERIFY((form.frameGeometry().center() - desktop.center()).manhattanLength() <= 2);

        const qreal scale = qEnvironmentVariable("QT_SCALE_FACTOR", u"1"_qs).toDouble();
        QCOMPARE(form.devicePixelRatio(), scale);
        const QImage shot = form.screen()->grabWindow(form.winId()).toImage();
        QCOMPARE(shot.size(), form.size() * scale);

        // Skinned surfaces are white, the title bar's border is light grey.
        const auto at = [&](int x, int y) { return shot.pixelColor(int(x * scale), int(y * scale)); };
        QCOMPARE(at(200, 200), QColor(Qt::white));
        QCOMPARE(at(200, 30), QColor(0xC0, 0xC0, 0xC0));
        QCOMPARE(at(5, 15), QColor(Qt::white));
    }

    void cannotBeResized()
    {
        FormFixture fixture;
        TForm1& form = *fixture.form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QSize before = form.size();
        // What the window manager is told: the only size allowed is this one.
        QCOMPARE(form.windowHandle()->minimumSize(), before);
        QCOMPARE(form.windowHandle()->maximumSize(), before);
        form.showMaximized();
        QTest::qWait(200);
        QCOMPARE(form.size(), before);
    }

    void rollGoesOnWhileMinimised()
    {
        FormFixture fixture("A\nB\nC\n");
        TForm1& form = *fixture.form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(fixture.child<QPushButton>(u"sButton1"_qs), Qt::LeftButton);
        form.showMinimized();
        QTRY_VERIFY(form.isMinimized());
        auto* display = fixture.child<QLabel>(u"Label1"_qs);
        for (const QString& name : {u"A"_qs, u"B"_qs, u"C"_qs})
            QTRY_COMPARE(display->text(), name);
    }
};

int main(int argc, char* argv[])
{
    const QByteArray display = qgetenv("ROLLCALL_TEST_DISPLAY");
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    WindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window.moc"
