#include "speech/SurnameReadings.h"

#include <QChar>
#include <QList>

namespace {

// Compound surnames come first, so that 单于, 尉迟 and 万俟 win over the single
// surnames they start with, and so that the first character of a compound (长孙)
// never takes a single surname's reading.
//
// A single surname is here only where espeak-ng 1.51's Mandarin voice, reading the
// name as written, gives the character a reading that is not the surname's. Left
// out on purpose: the characters it already reads right (缪, 冼, 牟, 宓, 阚, 眭, 尉,
// 郗, 逄, 朝, 葛, 车, 盛, 宿, 应, 曲 ...), and surnames with two readings that are
// both in use as separate surnames, where the voice's reading is one of them:
// 乐 (lè/yuè), 隗 (kuí/wěi), 相 (xiāng/xiàng), 重 (zhòng/chóng); and 宁, which
// dictionaries give as nìng while many who bear it say níng, as the voice does.
constexpr SurnameReading readings[] = {
    // Compound surnames.
    {u"欧阳", u"ou1 yang2"}, {u"司马", u"si1 ma3"}, {u"诸葛", u"zhu1 ge3"},
    {u"上官", u"shang4 guan1"}, {u"尉迟", u"yu4 chi2"}, {u"万俟", u"mo4 qi2"},
    {u"单于", u"chan2 yu2"}, {u"长孙", u"zhang3 sun1"}, {u"令狐", u"ling2 hu2"},
    {u"皇甫", u"huang2 fu3"}, {u"慕容", u"mu4 rong2"}, {u"东方", u"dong1 fang1"},
    {u"夏侯", u"xia4 hou2"}, {u"公孙", u"gong1 sun1"}, {u"宇文", u"yu3 wen2"},
    {u"司徒", u"si1 tu2"}, {u"司空", u"si1 kong1"}, {u"澹台", u"tan2 tai2"},
    {u"公冶", u"gong1 ye3"}, {u"宗政", u"zong1 zheng4"}, {u"濮阳", u"pu2 yang2"},
    {u"淳于", u"chun2 yu2"}, {u"太叔", u"tai4 shu1"}, {u"申屠", u"shen1 tu2"},
    {u"轩辕", u"xuan1 yuan2"}, {u"鲜于", u"xian1 yu2"}, {u"闾丘", u"lü2 qiu1"},
    {u"端木", u"duan1 mu4"}, {u"百里", u"bai3 li3"}, {u"呼延", u"hu1 yan2"},
    {u"南宫", u"nan2 gong1"}, {u"西门", u"xi1 men2"}, {u"东郭", u"dong1 guo1"},
    {u"拓跋", u"tuo4 ba2"}, {u"独孤", u"du2 gu1"}, {u"赫连", u"he4 lian2"},
    {u"第五", u"di4 wu3"}, {u"亓官", u"qi2 guan1"}, {u"公羊", u"gong1 yang2"},
    {u"羊舌", u"yang2 she2"}, {u"钟离", u"zhong1 li2"}, {u"仲孙", u"zhong4 sun1"},
    {u"乐正", u"yue4 zheng4"}, {u"左丘", u"zuo3 qiu1"}, {u"谷梁", u"gu3 liang2"},
    {u"闻人", u"wen2 ren2"}, {u"司寇", u"si1 kou4"}, {u"颛孙", u"zhuan1 sun1"},
    {u"巫马", u"wu1 ma3"}, {u"公西", u"gong1 xi1"}, {u"漆雕", u"qi1 diao1"},
    {u"壤驷", u"rang3 si4"}, {u"公良", u"gong1 liang2"}, {u"段干", u"duan4 gan1"},
    {u"东门", u"dong1 men2"}, {u"南门", u"nan2 men2"}, {u"微生", u"wei1 sheng1"},
    {u"梁丘", u"liang2 qiu1"},
    // Single surnames.
    {u"单", u"shan4"}, {u"曾", u"zeng1"}, {u"解", u"xie4"}, {u"仇", u"qiu2"},
    {u"区", u"ou1"}, {u"朴", u"piao2"}, {u"查", u"zha1"}, {u"盖", u"ge3"},
    {u"华", u"hua4"}, {u"翟", u"zhai2"}, {u"贾", u"jia3"}, {u"种", u"chong2"},
    {u"燕", u"yan1"}, {u"覃", u"qin2"}, {u"繁", u"po2"}, {u"召", u"shao4"},
    {u"员", u"yun4"}, {u"句", u"gou1"}, {u"能", u"nai4"}, {u"粘", u"nian2"},
    {u"秘", u"bi4"}, {u"任", u"ren2"}, {u"纪", u"ji3"}, {u"折", u"she2"},
    {u"那", u"na1"}, {u"訾", u"zi1"}, {u"过", u"guo1"}, {u"都", u"du1"},
    {u"佴", u"nai4"}, {u"晟", u"cheng2"}, {u"洗", u"xian3"}, {u"黑", u"he4"},
    {u"哈", u"ha3"}, {u"祭", u"zhai4"}, {u"要", u"yao1"}, {u"乜", u"nie4"},
    {u"少", u"shao4"}, {u"甯", u"ning4"}, {u"薄", u"bo2"}, {u"卜", u"bu3"},
    {u"戚", u"qi1"}, {u"舍", u"she4"}, {u"肖", u"xiao1"}, {u"撒", u"sa3"},
    {u"么", u"yao1"}, {u"啜", u"chuai4"}, {u"观", u"guan4"}, {u"艮", u"gen4"},
    {u"甫", u"fu3"}, {u"邳", u"pi1"},
};

bool isChineseName(const QList<uint>& codePoints)
{
    if (codePoints.size() < 2 || codePoints.size() > 4)
        return false;
    for (const uint codePoint : codePoints) {
        if (QChar::script(codePoint) != QChar::Script_Han)
            return false;
    }
    return true;
}

} // namespace

QString withSurnameReading(const QString& name)
{
    const QList<uint> codePoints = name.toUcs4();
    if (!isChineseName(codePoints))
        return name;
    for (const SurnameReading& row : readings) {
        // Every surname in the table is in the BMP: its UTF-16 length is its length.
        const bool compound = row.surname.size() > 1;
        if (compound && codePoints.size() < 3)
            continue;
        if (name.startsWith(row.surname)) {
            QString text = row.pinyin.toString();
            text += u' ';
            text += QStringView(name).sliced(row.surname.size());
            return text;
        }
    }
    return name;
}

std::span<const SurnameReading> surnameReadings()
{
    return readings;
}
