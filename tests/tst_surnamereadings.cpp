#include "speech/SurnameReadings.h"

#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A full name for every surname in the table, with the whole name's reading in
// pinyin from public sources, written here apart from the code's table. The given
// names have one everyday reading, which the voice says for them as written.
struct Name {
    QStringView surname;
    QStringView givenName;
    QStringView pinyin;
};
constexpr Name names[] = {
    // Compound surnames.
    {u"欧阳", u"修", u"ou1 yang2 xiu1"}, {u"司马", u"懿", u"si1 ma3 yi4"},
    {u"诸葛", u"亮", u"zhu1 ge3 liang4"}, {u"上官", u"婉儿", u"shang4 guan1 wan3 er2"},
    {u"尉迟", u"恭", u"yu4 chi2 gong1"}, {u"万俟", u"卨", u"mo4 qi2 xie4"},
    {u"单于", u"明", u"chan2 yu2 ming2"}, {u"长孙", u"无忌", u"zhang3 sun1 wu2 ji4"},
    {u"令狐", u"明", u"ling2 hu2 ming2"}, {u"皇甫", u"嵩", u"huang2 fu3 song1"},
    {u"慕容", u"复", u"mu4 rong2 fu4"}, {u"东方", u"朔", u"dong1 fang1 shuo4"},
    {u"夏侯", u"惇", u"xia4 hou2 dun1"}, {u"公孙", u"策", u"gong1 sun1 ce4"},
    {u"宇文", u"泰", u"yu3 wen2 tai4"}, {u"司徒", u"雷", u"si1 tu2 lei2"},
    {u"司空", u"图", u"si1 kong1 tu2"}, {u"澹台", u"灭明", u"tan2 tai2 mie4 ming2"},
    {u"公冶", u"明", u"gong1 ye3 ming2"}, {u"宗政", u"明", u"zong1 zheng4 ming2"},
    {u"濮阳", u"明", u"pu2 yang2 ming2"}, {u"淳于", u"意", u"chun2 yu2 yi4"},
    {u"太叔", u"明", u"tai4 shu1 ming2"}, {u"申屠", u"嘉", u"shen1 tu2 jia1"},
    {u"轩辕", u"明", u"xuan1 yuan2 ming2"}, {u"鲜于", u"明", u"xian1 yu2 ming2"},
    {u"闾丘", u"明", u"lü2 qiu1 ming2"}, {u"端木", u"赐", u"duan1 mu4 ci4"},
    {u"百里", u"奚", u"bai3 li3 xi1"}, {u"呼延", u"灼", u"hu1 yan2 zhuo2"},
    {u"南宫", u"明", u"nan2 gong1 ming2"}, {u"西门", u"豹", u"xi1 men2 bao4"},
    {u"东郭", u"明", u"dong1 guo1 ming2"}, {u"拓跋", u"宏", u"tuo4 ba2 hong2"},
    {u"独孤", u"信", u"du2 gu1 xin4"}, {u"赫连", u"明", u"he4 lian2 ming2"},
    {u"第五", u"伦", u"di4 wu3 lun2"}, {u"亓官", u"明", u"qi2 guan1 ming2"},
    {u"公羊", u"高", u"gong1 yang2 gao1"}, {u"羊舌", u"明", u"yang2 she2 ming2"},
    {u"钟离", u"春", u"zhong1 li2 chun1"}, {u"仲孙", u"明", u"zhong4 sun1 ming2"},
    {u"乐正", u"明", u"yue4 zheng4 ming2"}, {u"左丘", u"明", u"zuo3 qiu1 ming2"},
    {u"谷梁", u"赤", u"gu3 liang2 chi4"}, {u"闻人", u"明", u"wen2 ren2 ming2"},
    {u"司寇", u"明", u"si1 kou4 ming2"}, {u"颛孙", u"师", u"zhuan1 sun1 shi1"},
    {u"巫马", u"施", u"wu1 ma3 shi1"}, {u"公西", u"赤", u"gong1 xi1 chi4"},
    {u"漆雕", u"开", u"qi1 diao1 kai1"}, {u"壤驷", u"赤", u"rang3 si4 chi4"},
    {u"公良", u"孺", u"gong1 liang2 ru2"}, {u"段干", u"木", u"duan4 gan1 mu4"},
    {u"东门", u"明", u"dong1 men2 ming2"}, {u"南门", u"明", u"nan2 men2 ming2"},
    {u"微生", u"高", u"wei1 sheng1 gao1"}, {u"梁丘", u"明", u"liang2 qiu1 ming2"},
    // Single surnames.
    {u"单", u"雄信", u"shan4 xiong2 xin4"}, {u"曾", u"国藩", u"zeng1 guo2 fan1"},
    {u"解", u"缙", u"xie4 jin4"}, {u"仇", u"英", u"qiu2 ying1"},
    {u"区", u"寄", u"ou1 ji4"}, {u"朴", u"明", u"piao2 ming2"},
    {u"查", u"良镛", u"zha1 liang2 yong1"}, {u"盖", u"叫天", u"ge3 jiao4 tian1"},
    {u"华", u"罗庚", u"hua4 luo2 geng1"}, {u"翟", u"明", u"zhai2 ming2"},
    {u"贾", u"宝玉", u"jia3 bao3 yu4"}, {u"种", u"师道", u"chong2 shi1 dao4"},
    {u"燕", u"明", u"yan1 ming2"}, {u"覃", u"明", u"qin2 ming2"},
    {u"繁", u"钦", u"po2 qin1"}, {u"召", u"明", u"shao4 ming2"},
    {u"员", u"半千", u"yun4 ban4 qian1"}, {u"句", u"克俭", u"gou1 ke4 jian3"},
    {u"能", u"明", u"nai4 ming2"}, {u"粘", u"明", u"nian2 ming2"},
    {u"秘", u"明", u"bi4 ming2"}, {u"任", u"盈盈", u"ren2 ying2 ying2"},
    {u"纪", u"晓岚", u"ji3 xiao3 lan2"}, {u"折", u"明", u"she2 ming2"},
{u"訾", u"汝道", u"zi1 ru3 dao4"},
    {u"过", u"明", u"guo1 ming2"}, {u"都", u"穆", u"du1 mu4"},
    {u"佴", u"明", u"nai4 ming2"}, {u"晟", u"明", u"cheng2 ming2"},
    {u"洗", u"明", u"xian3 ming2"}, {u"黑", u"明", u"he4 ming2"},
{u"祭", u"明", u"zhai4 ming2"},
    {u"要", u"离", u"yao1 li2"}, {u"乜", u"明", u"nie4 ming2"},
    {u"少", u"明", u"shao4 ming2"}, {u"甯", u"明", u"ning4 ming2"},
    {u"薄", u"明", u"bo2 ming2"}, {u"卜", u"明", u"bu3 ming2"},
    {u"戚", u"继光", u"qi1 ji4 guang1"}, {u"舍", u"明", u"she4 ming2"},
    {u"肖", u"明", u"xiao1 ming2"}, {u"撒", u"贝宁", u"sa3 bei4 ning2"},
    {u"么", u"明", u"yao1 ming2"}, {u"啜", u"明", u"chuai4 ming2"},
    {u"观", u"明", u"guan4 ming2"}, {u"艮", u"明", u"gen4 ming2"},
    {u"甫", u"明", u"fu3 ming2"}, {u"邳", u"明", u"pi1 ming2"},
    // Traditional characters.
    {u"萬俟", u"卨", u"mo4 qi2 xie4"}, {u"尉遲", u"恭", u"yu4 chi2 gong1"},
    {u"長孫", u"無忌", u"zhang3 sun1 wu2 ji4"}, {u"單", u"雄信", u"shan4 xiong2 xin4"},
    {u"區", u"寄", u"ou1 ji4"}, {u"華", u"羅庚", u"hua4 luo2 geng1"}, {u"賈", u"明", u"jia3 ming2"},
    {u"種", u"師道", u"chong2 shi1 dao4"}, {u"蓋", u"叫天", u"ge3 jiao4 tian1"}, {u"員", u"半千", u"yun4 ban4 qian1"},
    {u"單于", u"明", u"chan2 yu2 ming2"}, {u"諸葛", u"亮", u"zhu1 ge3 liang4"},
    {u"澹臺", u"滅明", u"tan2 tai2 mie4 ming2"}, {u"鮮于", u"明", u"xian1 yu2 ming2"},
    {u"閭丘", u"明", u"lü2 qiu1 ming2"}, {u"仲孫", u"明", u"zhong4 sun1 ming2"},
    {u"樂正", u"明", u"yue4 zheng4 ming2"}, {u"顓孫", u"師", u"zhuan1 sun1 shi1"},
    {u"壤駟", u"赤", u"rang3 si4 chi4"}, {u"紀", u"曉嵐", u"ji3 xiao3 lan2"},
    {u"過", u"明", u"guo1 ming2"}, {u"觀", u"明", u"guan4 ming2"},
};

// Surnames in traditional characters and the same surnames in simplified ones.
struct Script {
    QStringView traditional;
    QStringView simplified;
};
constexpr Script scripts[] = {
    {u"萬俟", u"万俟"}, {u"尉遲", u"尉迟"}, {u"長孫", u"长孙"}, {u"單于", u"单于"},
    {u"諸葛", u"诸葛"}, {u"澹臺", u"澹台"}, {u"鮮于", u"鲜于"}, {u"閭丘", u"闾丘"},
    {u"仲孫", u"仲孙"}, {u"樂正", u"乐正"}, {u"顓孫", u"颛孙"}, {u"壤駟", u"壤驷"},
    {u"單", u"单"}, {u"區", u"区"}, {u"華", u"华"}, {u"賈", u"贾"}, {u"種", u"种"},
    {u"蓋", u"盖"}, {u"員", u"员"}, {u"紀", u"纪"}, {u"過", u"过"}, {u"觀", u"观"},
};

// The phonemes espeak-ng's Mandarin voice says for a text (its -x output), or an
// empty string if espeak-ng failed.
QString phonemes(const QString& espeak, const QString& text)
{
    QProcess process;
    process.start(espeak, {u"-v"_s, u"cmn-latn-pinyin"_s, u"-x"_s, u"-q"_s, text});
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

// What the voice is given for a name: its surname said as a surname, checked against
// what espeak-ng itself says for the name written all in pinyin; and always
// characters, which any Mandarin voice reads, never pinyin, which only one does.
class SurnameReadingsTest : public QObject {
    Q_OBJECT
    QString espeak;

private slots:
    void initTestCase()
    {
        espeak = QStandardPaths::findExecutable(u"espeak-ng"_s);
        if (espeak.isEmpty())
            QFAIL("espeak-ng is not installed; scripts/install-deps.sh installs it");
    }

    void everySurnameInTheTableIsTested()
    {
        QSet<QString> inTable;
        for (const SurnameReading& row : surnameReadings())
            inTable.insert(row.surname.toString());
        QSet<QString> tested;
        for (const Name& name : names)
            tested.insert(name.surname.toString());
        QCOMPARE(tested, inTable);
    }

    void surnameIsSaidAsSurname_data()
    {
        QTest::addColumn<QString>("surname");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pinyin");
        for (const Name& name : names) {
            const QString full = name.surname.toString() + name.givenName.toString();
            QTest::addRow("%s", qUtf8Printable(full)) << name.surname.toString() << full
                                                       << name.pinyin.toString();
        }
    }
    void surnameIsSaidAsSurname()
    {
        QFETCH(QString, surname);
        QFETCH(QString, name);
        QFETCH(QString, pinyin);
        const QString right = phonemes(espeak, pinyin);
        QVERIFY2(!right.isEmpty(), "espeak-ng said nothing for the pinyin");
        const QString given = withSurnameReading(name);
        QCOMPARE(phonemes(espeak, given), right);
        for (const uint codePoint : given.toUcs4())
            QVERIFY2(QChar::script(codePoint) == QChar::Script_Han, qPrintable(given));
        // A single surname is in the table only because the voice reads it wrong.
        // Compounds are there to be matched first, whether the voice reads them
        // right or not.
        if (surname.size() == 1)
            QVERIFY2(phonemes(espeak, name) != right, "the voice already reads this name right");
    }

    // Said alike in either script, whether or not the voice reads the surname right as
    // written: another Mandarin voice may not.
    void traditionalSurnameIsSaidAsSimplified_data()
    {
        QTest::addColumn<QString>("traditional");
        QTest::addColumn<QString>("simplified");
        for (const Script& script : scripts) {
            // A given name written alike in both scripts: only the surname differs.
            const QString traditional = script.traditional.toString() + u"明"_s;
            QTest::addRow("%s", qUtf8Printable(traditional)) << traditional << script.simplified.toString() + u"明"_s;
        }
    }
    void traditionalSurnameIsSaidAsSimplified()
    {
        QFETCH(QString, traditional);
        QFETCH(QString, simplified);
        QVERIFY2(withSurnameReading(simplified) != simplified, "the simplified surname has no reading of its own");
        QCOMPARE(withSurnameReading(traditional), withSurnameReading(simplified));
    }

    void onlyChineseNamesChange_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        const auto unchanged = [](const char* tag, const QString& name) {
            QTest::newRow(tag) << name << name;
        };
        unchanged("empty", {});
        unchanged("one character", u"单"_s);
        unchanged("five characters", u"单雄信明明"_s);
        unchanged("Latin letter", u"单A信"_s);
        // Padded to line up in the list.
        QTest::newRow("space") << u"单 雄信"_s << u"善雄信"_s;
        QTest::newRow("full-width space") << u"单　雄信"_s << u"善雄信"_s;
        QTest::newRow("tab") << u"单\t雄信"_s << u"善雄信"_s;
        QTest::newRow("no-break space") << u"单\u00A0雄信"_s << u"善雄信"_s;
        QTest::newRow("tab and no-break space, compound surname") << u"单于\t\u00A0明"_s << u"蝉于明"_s;
        QTest::newRow("leading and trailing spaces") << u" 单雄信　"_s << u"善雄信"_s;
        QTest::newRow("leading tab, trailing no-break space") << u"\t单雄信\u00A0"_s << u"善雄信"_s;
        unchanged("padded, surname not in the table", u"张　三"_s);
        unchanged("English name", u"Anna Smith"_s);
        unchanged("kana", u"单さ"_s);
        unchanged("surname not in the table", u"张三"_s);
        // Two characters are a one-character surname and a given name, never a
        // compound surname alone: 单于 is Mr 单 (shàn) called 于, 尉迟 is Mr 尉 (wèi,
        // as the voice says) called 迟, 长孙 is Mr 长 (cháng) called 孙.
        QTest::newRow("单于: the single 单") << u"单于"_s << u"善于"_s;
        unchanged("尉迟: the single 尉", u"尉迟"_s);
        unchanged("长孙: the single 长", u"长孙"_s);
        QTest::newRow("单于明: the compound") << u"单于明"_s << u"蝉于明"_s;
        QTest::newRow("單于: the single 單") << u"單于"_s << u"善于"_s;
        QTest::newRow("單于明: the compound") << u"單于明"_s << u"蝉于明"_s;
        QTest::newRow("four characters") << u"尉迟明月"_s << u"玉池明月"_s;
        // Characters are counted as code points: U+20000 is one Han character in two
        // UTF-16 units.
        QTest::newRow("two code points, three units") << u"单\U00020000"_s << u"善\U00020000"_s;
        QTest::newRow("four code points, seven units")
            << u"单\U00020000\U00020000\U00020000"_s << u"善\U00020000\U00020000\U00020000"_s;
        unchanged("five code points, nine units", u"单\U00020000\U00020000\U00020000\U00020000"_s);
    }
    void onlyChineseNamesChange()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QCOMPARE(withSurnameReading(name), text);
    }

    // What the voice says for the rewritten two-character names above.
    void twoCharacterNameIsSaidAsSingleSurname()
    {
        QCOMPARE(phonemes(espeak, withSurnameReading(u"单于"_s)), phonemes(espeak, u"shan4 yu2"_s));
        QCOMPARE(phonemes(espeak, withSurnameReading(u"尉迟"_s)), phonemes(espeak, u"wei4 chi2"_s));
        QCOMPARE(phonemes(espeak, withSurnameReading(u"长孙"_s)), phonemes(espeak, u"chang2 sun1"_s));
    }
};

QTEST_GUILESS_MAIN(SurnameReadingsTest)
#include "tst_surnamereadings.moc"
