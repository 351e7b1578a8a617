/*
 * Resolves the /proc/self/exe link and drops the executable's own name.
 */
#include "ProgramDirectory.h"

#include <QFileInfo>

QString ProgramDirectory()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2) + u'/';
}
