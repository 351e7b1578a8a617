#pragma once

#include <QByteArrayView>
#include <QString>

// Text of a name list file: a byte-order mark picks UTF-8, UTF-16 LE or UTF-16 BE;
// without one, valid UTF-8 stays UTF-8 and anything else is taken as GB18030, which
// covers lists written on Chinese Windows.
QString decodeNameListBytes(QByteArrayView bytes);
