#pragma once

#include "NameList.h"

#include <QString>

// The list file is read relative to the current directory, once at start-up.
inline const QString NameListFileName = QStringLiteral("名单.txt");

// Larger list files are refused with "Text exceeds memo capacity" before anything is
// read, so a stray huge file costs a message instead of the machine's memory.
constexpr qint64 MaxNameListFileBytes = 64 * 1024 * 1024;

// The absolute, cleaned path of the list file in the given directory.
QString nameListPathIn(const QString& directory);

// Reads and decodes the whole file; throws Failure with the user's message on error.
NameList loadNameListFile(const QString& absolutePath);
