#include "tests/support/FormFixture.h"

using namespace Qt::StringLiterals;

// Built without the skin library: the program has no built-in skin at all.
class NoSkinTest : public QObject {
    Q_OBJECT
private slots:
    void plainLookAndAWarning()
    {
        FormFixture fixture;
        QCOMPARE(fixture.boxes().size(), 1);
        QCOMPARE(fixture.boxes()[0].kind, MessageBoxes::Kind::Message);
        QCOMPARE(fixture.boxes()[0].text, u"皮肤文件丢失1"_s);

        TForm1& form = *fixture.form;
        QVERIFY(!(form.windowFlags() & Qt::FramelessWindowHint));
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(form.minimumSize(), QSize(427, 345));
        QCOMPARE(form.maximumSize(), QSize(427, 345));
        QVERIFY(!fixture.child(u"SkinTitleBar"_s));
        QVERIFY(form.styleSheet().isEmpty());
    }
};

QTEST_MAIN(NoSkinTest)
#include "tst_noskin.moc"
