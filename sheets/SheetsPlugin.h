#pragma once

#include "roll/SheetReader.h"

#include <QObject>

// The spreadsheet readers as a plugin: .xlsx and .ods through libzip and
// QXmlStreamReader, .xls through FreeXL.
class SheetsPlugin : public QObject, public SheetReader {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SheetReader_iid)
    Q_INTERFACES(SheetReader)

public:
    WorkbookRead read(const QByteArray& content, const QByteArray& path, const QString& kind,
                      const SheetLimits& limits) const override;
};
