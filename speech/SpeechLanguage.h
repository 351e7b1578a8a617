#pragma once

#include <QString>

// The language to ask for when speaking text: the default, except that Han script
// is spoken as Chinese when the default is another language, so a Chinese name is
// pronounced rather than spelled out.
QString speechLanguageFor(const QString& text, const QString& defaultLanguage);
