/*
 * Makes a title from an executable's path: "/usr/bin/ROLLCALL.bin" gives "Rollcall",
 * "/opt/.hidden" an empty string.
 */
#include "app/ApplicationTitle.h"

#include <QFileInfo>

QString applicationTitleFor(const QString& executablePath)
{
    const QString name = QFileInfo(executablePath).fileName().section(u'.', 0, 0);
    if (name.isEmpty())
        return name;
    return name.first(1) + name.sliced(1).toLower();
}
