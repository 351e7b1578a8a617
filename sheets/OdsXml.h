#pragma once

#include "roll/SheetTable.h"

#include <QIODevice>

// An OpenDocument spreadsheet's content.xml, read from a device: a zip member as it
// inflates, or bytes handed over directly. Repeated rows and cells without a value
// take no memory, however many they are.
namespace ods {

WorkbookRead readContent(QIODevice* device, const SheetLimits& limits);

} // namespace ods
