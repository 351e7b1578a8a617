#pragma once

#include <QFile>
#include <QString>

// Writes a class list of the given number of names to 名单.txt in the current directory.
inline void writeClassList(int count)
{
    QFile list(QStringLiteral("名单.txt"));
    if (!list.open(QIODevice::WriteOnly))
        return;
    for (int i = 0; i < count; ++i)
        list.write(QStringLiteral("学生%1\n").arg(i).toUtf8());
}
