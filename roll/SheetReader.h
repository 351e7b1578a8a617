#pragma once

#include "roll/SheetTable.h"

#include <QByteArray>
#include <QtPlugin>

// What the spreadsheet plugin offers. It is loaded only when a workbook is read, so a
// start with a text list pays nothing for the zip and spreadsheet libraries.
class SheetReader {
public:
    virtual ~SheetReader() = default;

    // `content` is the whole file, already read within the list's size limit; `path`
    // its name as the system's bytes, for the readers that open a file themselves;
    // `kind` its extension in lower case: "xlsx", "xls" or "ods". Never throws.
    virtual WorkbookRead read(const QByteArray& content, const QByteArray& path, const QString& kind,
                              const SheetLimits& limits) const = 0;
};

#define SheetReader_iid "org.example.rollcall.SheetReader/1"
Q_DECLARE_INTERFACE(SheetReader, SheetReader_iid)
