#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>

// Whole files, for setting up what the program reads and checking what it wrote.
inline bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// The file's bytes, or nothing when it cannot be read.
inline std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}
