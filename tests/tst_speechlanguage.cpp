/*
 * Checks that speechLanguageFor() answers "zh" for text with a Han character in it under a default
 * that isn't Chinese, and hands back the default otherwise.
 */
#include "speech/SpeechLanguage.h"

#include <QTest>

using namespace Qt::StringLiterals;

class SpeechLanguageTest : public QObject {
    Q_OBJECT
private slots:
    void hanScriptIsSpokenAsChinese_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("defaultLanguage");
        QTest::addColumn<QString>("language");
        QTest::newRow("Chinese name, English default") << u"张三"_s << u"en"_s << u"zh"_s;
        // A default that is already Chinese keeps its region: "zh-CN" isn't cut down to "zh".
        QTest::newRow("Chinese default is kept") << u"张三"_s << u"zh-CN"_s << u"zh-CN"_s;
        QTest::newRow("Latin name keeps the default") << u"Anna"_s << u"de"_s << u"de"_s;
        QTest::newRow("mixed text") << u"A张"_s << u"en"_s << u"zh"_s;
        // This character takes two UTF-16 units in a QString, so looking at single units would
        // miss it.
        QTest::newRow("Han beyond the BMP") << u"\U00020000"_s << u"en"_s << u"zh"_s;
        QTest::newRow("Japanese kana alone") << u"かな"_s << u"en"_s << u"en"_s;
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
