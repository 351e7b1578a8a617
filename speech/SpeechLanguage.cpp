#include "SpeechLanguage.h"

#include <QList>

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
        return QStringLiteral("zh");
    return defaultLanguage;
}
