#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Text of a file the user keeps by hand: a byte-order mark picks UTF-8, UTF-16 LE or
// UTF-16 BE; without one, valid UTF-8 stays UTF-8 and anything else is taken as
// GB18030, which covers files written on Chinese Windows. A UTF-8 character cut off
// at the very end is a save cut short, not another encoding: it is left out.
struct TextEncoding {
    QByteArray name; // a name QStringDecoder and QStringEncoder know
    bool byteOrderMark = false;
    qsizetype markSize = 0;
    qsizetype cutOffTail = 0; // bytes at the end that began a character, left out
};

struct DecodedText {
    QString text;
    TextEncoding encoding;
};

DecodedText decodeText(QByteArrayView bytes);
