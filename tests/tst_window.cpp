#include "tests/support/FormFixture.h"
#include "tests/support/Requirement.h"
#include "tests/support/XTools.h"

#include <QApplication>
#include <QScreen>
#include <QWindow>

#include <set>

using namespace Qt::StringLiterals;

namespace {

const QColor Border(0xC0, 0xC0, 0xC0);
const QColor White(Qt::white);

// Whether the pixels from..to (end excluded) of a row, or of a column, are all one colour.
bool rowIs(const QImage& shot, int y, int from, int to, const QColor& colour)
{
    for (int x = from; x < to; ++x)
        if (shot.pixelColor(x, y) != colour)
            return false;
    return true;
}

bool columnIs(const QImage& shot, int x, int from, int to, const QColor& colour)
{
    for (int y = from; y < to; ++y)
        if (shot.pixelColor(x, y) != colour)
            return false;
    return true;
}

} // namespace

// The real window on a real X server (Xvfb), at the scale the test is run with.
class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void shownCentredWhiteAndToScale()
    {
        FormFixture fixture;
        TForm1& form = *fixture.form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::qWait(200);

        const QRect desktop = form.screen()->availableGeometry();
        QVERIFY((form.frameGeometry().center() - desktop.center()).manhattanLength() <= 2);

        const qreal scale = qEnvironmentVariable("QT_SCALE_FACTOR", u"1"_s).toDouble();
        QCOMPARE(form.devicePixelRatio(), scale);
        const QImage shot = form.screen()->grabWindow(form.winId()).toImage();
        QCOMPARE(shot.size(), form.size() * scale);

        // Skinned surfaces are white, the title bar's border is light grey: its last
        // device row, the one that ends where the client area starts.
        const auto at = [&](int x, int y) { return shot.pixelColor(int(x * scale), int(y * scale)); };
        QCOMPARE(at(200, 200), White);
        QCOMPARE(shot.pixelColor(int(200 * scale), qRound(31 * scale) - 1), Border);
        QCOMPARE(at(5, 15), White);
    }

    void bordersAreWholeDevicePixelsOfOneColour()
    {
        FormFixture fixture;
        TForm1& form = *fixture.form;
        QCursor::setPos(form.screen()->geometry().topLeft()); // no title bar button lit up
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const qreal scale = form.devicePixelRatio();
        const auto grab = [&] { return form.screen()->grabWindow(form.winId()).toImage(); };
        QImage shot;
        QTRY_VERIFY((shot = grab()).pixelColor(0, 0) == Border);
        const int width = shot.width();
        const int height = shot.height();

        // The outer frame: as many whole rows and columns on each side as on the left.
        int line = 0;
        while (line < width && shot.pixelColor(line, height / 2) == Border)
            ++line;
        QVERIFY2(line >= 1 && line <= qCeil(scale), qPrintable(u"frame %1 pixels wide"_s.arg(line)));
        for (int i = 0; i < line; ++i) {
            QVERIFY2(rowIs(shot, i, 0, width, Border), "top edge");
            QVERIFY2(rowIs(shot, height - 1 - i, 0, width, Border), "bottom edge");
            QVERIFY2(columnIs(shot, i, 0, height, Border), "left edge");
            QVERIFY2(columnIs(shot, width - 1 - i, 0, height, Border), "right edge");
        }

        // Inside it, the only rows of border colour from side to side are the title
        // bar's line, as wide as the frame, where the title bar ends.
        QList<int> titleLine;
        for (int y = line; y < height - line; ++y)
            if (rowIs(shot, y, line, width - line, Border))
                titleLine << y;
        QCOMPARE(titleLine.size(), line);
        QCOMPARE(titleLine.last() - titleLine.first() + 1, line);
        QVERIFY(qAbs(titleLine.last() + 1 - 31 * scale) < 1);

        // Beside every line lies plain white, under the caption and the buttons alike:
        // no lighter edge and no half-covered row.
        QVERIFY2(rowIs(shot, line, line, width - line, White), "below the top edge");
        QVERIFY2(rowIs(shot, height - 1 - line, line, width - line, White), "above the bottom edge");
        QVERIFY2(rowIs(shot, titleLine.first() - 1, line, width - line, White), "above the title bar's line");
        QVERIFY2(rowIs(shot, titleLine.last() + 1, line, width - line, White), "below the title bar's line");
        for (const auto& [from, to] : {std::pair(line, titleLine.first()), std::pair(titleLine.last() + 1, height - line)}) {
            QVERIFY2(columnIs(shot, line, from, to, White), "inside the left edge");
            QVERIFY2(columnIs(shot, width - 1 - line, from, to, White), "inside the right edge");
        }
    }

    void windowIconComesInEverySize()
    {
        FormFixture fixture;
        TForm1& form = *fixture.form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // It comes after the first frame.
        QTRY_VERIFY(!form.windowIcon().isNull());
        const QString icon = XTools::property(form, u"_NET_WM_ICON"_s);
        std::set<int> sizes;
        const QRegularExpression image(uR"(Icon \((\d+) x (\d+)\))"_s);
        for (const QRegularExpressionMatch& match : image.globalMatch(icon)) {
            QCOMPARE(match.captured(1), match.captured(2));
            sizes.insert(match.captured(1).toInt());
        }
        // From a menu's 16 pixels to a large dock's 256, in the display's pixels.
        const qreal scale = form.devicePixelRatio();
        QVERIFY2(sizes.size() >= 6, qPrintable(icon.left(200)));
        QCOMPARE(*sizes.begin(), qRound(16 * scale));
        QCOMPARE(*sizes.rbegin(), qRound(256 * scale));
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
        FormFixture fixture({.list = "A\nB\nC\n"});
        TForm1& form = *fixture.form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        fixture.click(u"sButton1"_s);
        form.showMinimized();
        QTRY_VERIFY(form.isMinimized());
        auto* display = fixture.nameDisplay();
        for (const QString& name : {u"A"_s, u"B"_s, u"C"_s})
            QTRY_COMPARE(display->text(), name);
    }
};

int main(int argc, char* argv[])
{
    XTools::useTestDisplay();
    QApplication app(argc, argv);
    WindowTest test;
    return Requirement::execSuite(test, argc, argv, XTools::testXServer());
}

#include "tst_window.moc"
