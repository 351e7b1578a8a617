#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Text of a file the user keeps by hand: a byte-order mark picks UTF-8, UTF-16 LE or
// UTF-16 BE; without one, valid UTF-8 stays UTF-8 and anything else is taken as
// GB18030, which covers files written on Chinese Windows.
struct DecodedText {
    QString text;
    QByteArray encoding; // a name QStringEncoder knows, to write the text back as it was
    bool byteOrderMark = false;
};

DecodedText decodeText(QByteArrayView bytes);

inline QString decodeNameListBytes(QByteArrayView bytes)
{
    return decodeText(bytes).text;
}
