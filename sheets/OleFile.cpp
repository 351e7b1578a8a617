#include "sheets/OleFile.h"

namespace ole {

bool isCompoundFile(const QByteArray& content)
{
    return content.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

bool hasEncryptionInfo(const QByteArray& content)
{
    // Directory entries are 128 bytes each, in sectors after the 512-byte header,
    // and open with their name in UTF-16LE.
    static const QByteArray name = QByteArrayLiteral("E\0n\0c\0r\0y\0p\0t\0i\0o\0n\0I\0n\0f\0o\0\0\0");
    for (qsizetype at = content.indexOf(name, 512); at >= 0; at = content.indexOf(name, at + 1)) {
        if ((at - 512) % 128 == 0)
            return true;
    }
    return false;
}

} // namespace ole
