#include "speech/SpeechLanguage.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace {

bool containsHan(const QString& text)
{
    for (const uint codePoint : text.toUcs4()) {
        if (QChar::script(codePoint) == QChar::Script_Han)
            return true;
    }
    return false;
}

} // namespace

QString speechLanguageFor(const QString& text, const QString& defaultLanguage)
{
    if (containsHan(text) && !defaultLanguage.startsWith(u"zh", Qt::CaseInsensitive))
        return u"zh"_s;
    return defaultLanguage;
}
