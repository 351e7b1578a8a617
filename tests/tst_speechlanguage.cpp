#include "SpeechLanguage.h"

#include <QTest>

class SpeechLanguageTest : public QObject {
    Q_OBJECT
private slots:
    void hanScriptIsSpokenAsChinese_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("defaultLanguage");
        QTest::addColumn<QString>("language");
        QTest::newRow("Chinese name, English default") << u"张三"_qs << u"en"_qs << u"zh"_qs;
        QTest::newRow("Chinese default is kept") << u"张三"_qs << u"zh-CN"_qs << u"zh-CN"_qs;
        QTest::newRow("Latin name keeps the default") << u"Anna"_qs << u"de"_qs << u"de"_qs;
        QTest::newRow("mixed text") << u"A张"_qs << u"en"_qs << u"zh"_qs;
        QTest::newRow("Han beyond the BMP") << u"\U00020000"_qs << u"en"_qs << u"zh"_qs;
        QTest::newRow("Japanese kana alone") << u"かな"_qs << u"en"_qs << u"en"_qs;
    }
    void hanScriptIsSpokenAsChinese()
    {
        QFETCH(QString, text);
        QFETCH(QString, defaultLanguage);
        QFETCH(QString, language);
        QCOMPARE(speechLanguageFor(text, defaultLanguage), language);
    }
};

QTEST_GUILESS_MAIN(SpeechLanguageTest)
#include "tst_speechlanguage.moc"
