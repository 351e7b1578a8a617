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
// dictionaries give as nìng while many who bear it say níng, as the voice does; and
// 那 (nā) and 哈 (hǎ), which no other character is read as.
//
// Each is said as characters with the surname's reading, never as pinyin: any
// Mandarin voice reads characters, and only espeak-ng's pinyin voice reads pinyin.
constexpr SurnameReading readings[] = {
    // Compound surnames.
    {u"欧阳", u"欧阳"}, {u"司马", u"司马"}, {u"诸葛", u"诸舸"},
    {u"上官", u"上官"}, {u"尉迟", u"玉池"}, {u"万俟", u"莫其"},
    {u"单于", u"蝉于"}, {u"长孙", u"掌孙"}, {u"令狐", u"零狐"},
    {u"皇甫", u"皇府"}, {u"慕容", u"慕容"}, {u"东方", u"东方"},
    {u"夏侯", u"夏侯"}, {u"公孙", u"公孙"}, {u"宇文", u"宇文"},
    {u"司徒", u"司徒"}, {u"司空", u"司空"}, {u"澹台", u"谈台"},
    {u"公冶", u"公冶"}, {u"宗政", u"宗政"}, {u"濮阳", u"濮阳"},
    {u"淳于", u"淳于"}, {u"太叔", u"太叔"}, {u"申屠", u"申屠"},
    {u"轩辕", u"轩辕"}, {u"鲜于", u"先于"}, {u"闾丘", u"驴丘"},
    {u"端木", u"端木"}, {u"百里", u"百里"}, {u"呼延", u"呼延"},
    {u"南宫", u"南宫"}, {u"西门", u"西门"}, {u"东郭", u"东郭"},
    {u"拓跋", u"唾拔"}, {u"独孤", u"独孤"}, {u"赫连", u"赫连"},
    {u"第五", u"第五"}, {u"亓官", u"其官"}, {u"公羊", u"公羊"},
    {u"羊舌", u"羊舌"}, {u"钟离", u"钟离"}, {u"仲孙", u"众孙"},
    {u"乐正", u"月正"}, {u"左丘", u"左丘"}, {u"谷梁", u"谷梁"},
    {u"闻人", u"闻人"}, {u"司寇", u"司寇"}, {u"颛孙", u"专孙"},
    {u"巫马", u"巫马"}, {u"公西", u"公西"}, {u"漆雕", u"漆雕"},
    {u"壤驷", u"嚷四"}, {u"公良", u"公良"}, {u"段干", u"段甘"},
    {u"东门", u"东门"}, {u"南门", u"南门"}, {u"微生", u"微生"},
    {u"梁丘", u"梁丘"},
    // Traditional characters.
    {u"萬俟", u"莫其"}, {u"尉遲", u"玉池"}, {u"長孫", u"掌孙"}, {u"單于", u"蝉于"},
    {u"諸葛", u"诸舸"}, {u"澹臺", u"谈台"}, {u"鮮于", u"先于"}, {u"閭丘", u"驴丘"},
    {u"仲孫", u"众孙"}, {u"樂正", u"月正"}, {u"顓孫", u"专孙"}, {u"壤駟", u"嚷四"},
    // Single surnames.
    {u"单", u"善"}, {u"曾", u"增"}, {u"解", u"谢"}, {u"仇", u"求"},
    {u"区", u"欧"}, {u"朴", u"瓢"}, {u"查", u"渣"}, {u"盖", u"葛"},
    {u"华", u"化"}, {u"翟", u"宅"}, {u"贾", u"甲"}, {u"种", u"虫"},
    {u"燕", u"烟"}, {u"覃", u"秦"}, {u"繁", u"婆"}, {u"召", u"邵"},
    {u"员", u"运"}, {u"句", u"勾"}, {u"能", u"耐"}, {u"粘", u"年"},
    {u"秘", u"必"}, {u"任", u"人"}, {u"纪", u"挤"}, {u"折", u"舌"},
    {u"訾", u"资"}, {u"过", u"锅"}, {u"都", u"督"},
    {u"佴", u"耐"}, {u"晟", u"成"}, {u"洗", u"显"}, {u"黑", u"贺"},
    {u"祭", u"债"}, {u"要", u"腰"}, {u"乜", u"聂"},
    {u"少", u"邵"}, {u"甯", u"泞"}, {u"薄", u"博"}, {u"卜", u"补"},
    {u"戚", u"七"}, {u"舍", u"设"}, {u"肖", u"消"}, {u"撒", u"洒"},
    {u"么", u"腰"}, {u"啜", u"踹"}, {u"观", u"贯"}, {u"艮", u"亘"},
    {u"甫", u"府"}, {u"邳", u"批"},
    // Traditional characters.
    {u"單", u"善"}, {u"區", u"欧"}, {u"華", u"化"}, {u"賈", u"甲"}, {u"種", u"虫"},
    {u"蓋", u"葛"}, {u"員", u"运"}, {u"紀", u"挤"}, {u"過", u"锅"}, {u"觀", u"贯"},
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
    // White space that aligns names in a list is not part of the name, whatever kind:
    // ASCII, full-width and no-break spaces, and tabs.
    QString unpadded = name;
    unpadded.removeIf([](QChar c) { return c.isSpace(); });
    const QList<uint> codePoints = unpadded.toUcs4();
    if (!isChineseName(codePoints))
        return name;
    for (const SurnameReading& row : readings) {
        // Every surname in the table is in the BMP: its UTF-16 length is its length.
        const bool compound = row.surname.size() > 1;
        if (compound && codePoints.size() < 3)
            continue;
        if (unpadded.startsWith(row.surname))
            return row.reading.toString() + unpadded.sliced(row.surname.size());
    }
    return name;
}

std::span<const SurnameReading> surnameReadings()
{
    return readings;
}
