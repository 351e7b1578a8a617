#include "app/NameDisplay.h"
#include "app/WebLabel.h"
#include "tests/support/FormFixture.h"
#include "tests/support/OpenedUrls.h"

#include <QAccessible>
#include <QLabel>

using namespace Qt::StringLiterals;

class LookTest : public QObject {
    Q_OBJECT
private slots:
    void controlsSitWhereTheLayoutPutsThem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::newRow("start button") << u"sButton1"_s << QRect(90, 224, 232, 57) << u"开始"_s;
        QTest::newRow("voice box") << u"sCheckBox1"_s << QRect(90, 318, 49, 19) << u"语音"_s;
        QTest::newRow("edit button") << u"编辑名单"_s << QRect(145, 318, 72, 19) << u"编辑名单"_s;
        QTest::newRow("link") << u"sWebLabel1"_s << QRect(97, 287, 225, 25) << u"澄枫出品 · 点名不紧张"_s;
    }
    void controlsSitWhereTheLayoutPutsThem()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        FormFixture fixture;
        QWidget* control = fixture.child(name);
        QVERIFY(control);
        QCOMPARE(control->parentWidget()->objectName(), u"ClientArea"_s);
        QCOMPARE(control->geometry(), geometry);
        const QString shown = qobject_cast<QAbstractButton*>(control) ? qobject_cast<QAbstractButton*>(control)->text()
                                                                       : qobject_cast<QLabel*>(control)->text();
        QCOMPARE(shown, text);
    }

    void fontsFollowTheDesign_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pixelSize");
        QTest::newRow("name display") << u"Label1"_s << 87;
        QTest::newRow("start button") << u"sButton1"_s << 32;
        QTest::newRow("link") << u"sWebLabel1"_s << 19;
        QTest::newRow("voice box uses the window font") << u"sCheckBox1"_s << 11;
    }
    void fontsFollowTheDesign()
    {
        QFETCH(QString, name);
        QFETCH(int, pixelSize);
        FormFixture fixture;
        QCOMPARE(fixture.child(name)->font().pixelSize(), pixelSize);
    }

    void skinnedWindowIsFixedWithItsOwnTitleBar()
    {
        FormFixture fixture;
        TForm1& form = *fixture.form;
        QVERIFY(fixture.boxes().isEmpty());
        QCOMPARE(form.windowTitle(), u"澄枫语音点名软件 1.0"_s);
        QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(fixture.child(u"ClientArea"_s)->size(), QSize(427, 345));

        QWidget* titleBar = fixture.child(u"SkinTitleBar"_s);
        QVERIFY(titleBar);
        QCOMPARE(titleBar->height(), 30);
        QCOMPARE(fixture.child<QLabel>(u"SkinCaption"_s)->text(), form.windowTitle());
        QCOMPARE(fixture.child(u"ClientArea"_s)->y(), titleBar->geometry().bottom() + 1);
        QVERIFY(form.styleSheet().contains(u"#FFFFFF"_s));
    }

    void titleBarButtonsMinimiseAndClose()
    {
        FormFixture fixture;
        fixture.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.form.get()));
        fixture.click(u"SkinMinimise"_s);
        QTRY_VERIFY(fixture.form->isMinimized());
        fixture.form->showNormal();
        fixture.click(u"SkinClose"_s);
        QTRY_VERIFY(!fixture.form->isVisible());
    }

    void tabOrderRunsStartVoiceEdit()
    {
        FormFixture fixture;
        QStringList order;
        QWidget* widget = fixture.child(u"sButton1"_s);
        for (int i = 0; i < 3; ++i) {
            order << widget->objectName();
            do
                widget = widget->nextInFocusChain();
            while (!(widget->focusPolicy() & Qt::TabFocus));
        }
        QCOMPARE(order, (QStringList{u"sButton1"_s, u"sCheckBox1"_s, u"编辑名单"_s}));
    }

    void nameDisplayGrowsToTheRightAndAlwaysFits_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("designWidth"); // compared with the design width of 267
        QTest::addColumn<bool>("fullSize");
        QTest::newRow("two characters") << u"张三"_s << -1 << true;
        QTest::newRow("four characters") << u"欧阳小明"_s << 1 << true;
        QTest::newRow("five characters shrink") << u"欧阳小明明"_s << 1 << false;
        QTest::newRow("a very long name") << QString(40, u'名') << 1 << false;
        QTest::newRow("far longer than any name") << QString(4096, u'x') << 1 << false;
    }
    void nameDisplayGrowsToTheRightAndAlwaysFits()
    {
        QFETCH(QString, name);
        QFETCH(int, designWidth);
        QFETCH(bool, fullSize);
        FormFixture fixture;
        auto* label = fixture.nameDisplay();
        NameDisplay().show(label, name);
        QCOMPARE(label->x(), 77);
        QCOMPARE(label->y(), 40);
        QCOMPARE(label->width() > 267 ? 1 : -1, designWidth);
        QVERIFY(label->geometry().right() < fixture.child(u"ClientArea"_s)->width());
        QCOMPARE(label->font().pixelSize() == 87, fullSize);
        if (name.size() < 100)
            QVERIFY(QFontMetrics(label->font()).horizontalAdvance(name) <= label->width());
        QVERIFY(label->font().pixelSize() >= 8);
    }

    void linkOpensThePublishersPage()
    {
        OpenedUrls opened;
        FormFixture fixture;
        auto* link = fixture.child<WebLabel>(u"sWebLabel1"_s);
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 169, 218));
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);

        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(link, &enter);
        QCOMPARE(link->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::WindowText));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(link, &leave);
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 169, 218));

        QTest::mouseClick(link, Qt::RightButton);
        QTest::mouseClick(link, Qt::LeftButton);
        QTRY_COMPARE(opened.urls().size(), 1);
        QTest::qWait(200);
        QCOMPARE(opened.urls().size(), 1); // the left press only
        QVERIFY(opened.urls()[0].toString().endsWith(u"?Kestrel"_s));
        QVERIFY(fixture.boxes().isEmpty());
    }

    void linkSaysWhenThePageCannotBeOpened()
    {
        OwnPath noOpener;
        FormFixture fixture;
        QTest::mouseClick(fixture.child(u"sWebLabel1"_s), Qt::LeftButton);
        QCOMPARE(fixture.boxes().size(), 1);
        QCOMPARE(fixture.boxes()[0].kind, MessageBoxes::Kind::Error);
        const QString text = fixture.boxes()[0].text;
        QVERIFY2(text.startsWith(u"Cannot open \"https://"_s), qPrintable(text));
        QVERIFY2(text.endsWith(u"?Kestrel\". There is no program to open it with: xdg-open is not installed."_s),
                 qPrintable(text));
    }

    void screenReadersGetEveryText()
    {
        FormFixture fixture({.list = "欧阳小明明明\n"});
        fixture.form->show();
        fixture.click(u"sButton1"_s);
        auto* label = fixture.nameDisplay();
        QTRY_COMPARE(label->text(), u"欧阳小明明明"_s);
        QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), u"欧阳小明明明"_s);
        for (const QString& name : {u"SkinMinimise"_s, u"SkinClose"_s}) {
            QAccessibleInterface* button = QAccessible::queryAccessibleInterface(fixture.child(name));
            QVERIFY(!button->text(QAccessible::Name).isEmpty());
        }
    }

    // The skin's tick follows the box, however its state was set: by a click, or at
    // the start with its signals blocked.
    void voiceBoxShowsItsTickOnlyWhenChecked_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("voice off at the start") << QByteArray("[Convention]\nSpeak=0\n") << 0 << false;
        QTest::newRow("voice on at the start") << QByteArray("[Convention]\nSpeak=1\n") << 0 << true;
        QTest::newRow("clicked on") << QByteArray("[Convention]\nSpeak=0\n") << 1 << true;
        QTest::newRow("clicked on and off") << QByteArray("[Convention]\nSpeak=0\n") << 2 << false;
    }
    void voiceBoxShowsItsTickOnlyWhenChecked()
    {
        QFETCH(QByteArray, settings);
        QFETCH(int, clicks);
        QFETCH(bool, ticked);
        FormFixture fixture({.settings = settings});
        fixture.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.form.get()));
        for (int i = 0; i < clicks; ++i)
            fixture.click(u"sCheckBox1"_s);
        QCOMPARE(fixture.voiceBox()->isChecked(), ticked);
        // The indicator is the box's first 13 pixels: a light grey border around white,
        // and the tick in black.
        const QImage box = fixture.voiceBox()->grab().toImage();
        int dark = 0;
        for (int y = 0; y < box.height(); ++y)
            for (int x = 0; x < 13 * box.devicePixelRatio(); ++x)
                dark += qGray(box.pixel(x, y)) < 128;
        QVERIFY2(ticked ? dark >= 20 : dark == 0, qPrintable(QString::number(dark)));
    }

    // The icon comes once the window is on the screen; drawn at each size on a clear
    // canvas, never over whatever the memory held.
    void windowCarriesTheIcon_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : {16, 22, 48, 128, 256})
            QTest::addRow("%d px", size) << size;
    }
    void windowCarriesTheIcon()
    {
        QFETCH(int, size);
        FormFixture fixture;
        fixture.form->show();
        QTRY_VERIFY(fixture.form->windowIcon().availableSizes().contains(QSize(size, size)));
        const QImage icon = fixture.form->windowIcon().pixmap(QSize(size, size), 1.0).toImage();
        QCOMPARE(icon.size(), QSize(size, size));
        for (const QPoint corner : {QPoint(0, 0), QPoint(size - 1, 0), QPoint(0, size - 1), QPoint(size - 1, size - 1)})
            QCOMPARE(qAlpha(icon.pixel(corner)), 0);
        QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
    }
};

QTEST_MAIN(LookTest)
#include "tst_look.moc"
