#include "roll/WorkbookReading.h"

#include "roll/SheetPlugin.h"

#include <mutex>

namespace {

std::mutex installing;

WorkbookReader& installed()
{
    static WorkbookReader reader = readWorkbook;
    return reader;
}

} // namespace

void installWorkbookReader(WorkbookReader reader)
{
    const std::lock_guard lock(installing);
    installed() = std::move(reader);
}

WorkbookReader installedWorkbookReader()
{
    const std::lock_guard lock(installing);
    return installed();
}
