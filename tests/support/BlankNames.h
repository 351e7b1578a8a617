#pragma once

#include <QString>
#include <QTest>

// Rows of lines that show nobody, for a column "blank" of type QString: each kind a
// list may hold by accident, from a stray key to a mark left by an editor.
inline void addBlankNameRows()
{
    using namespace Qt::StringLiterals;
    QTest::newRow("empty") << QString();
    QTest::newRow("ideographic spaces") << u"\u3000\u3000"_s;
    QTest::newRow("a tab") << u"\t"_s;
    QTest::newRow("spaces") << u"   "_s;
    QTest::newRow("a zero-width space") << u"\u200B"_s;
    QTest::newRow("a stray byte-order mark") << u"\uFEFF"_s;
    QTest::newRow("no-break and thin spaces") << u"\u00A0\u2009"_s;
    QTest::newRow("a line separator") << u"\u2028"_s;
    QTest::newRow("a soft hyphen and a word joiner") << u"\u00AD\u2060"_s;
    QTest::newRow("a Hangul filler") << u"\u3164"_s;
    QTest::newRow("a variation selector") << u"\uFE0F"_s;
    QTest::newRow("a tag beyond the basic plane") << u"\U000E0020"_s;
    QTest::newRow("all of them together") << u"\u3000\t\u200B\uFEFF \U000E0020"_s;
}
