#include "roll/WorkbookReading.h"

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

std::mutex installing;

WorkbookRead noReader(const QByteArray&, const QByteArray&, const QString&)
{
    throw SheetReaderMissing{u"no spreadsheet reader is installed"_s};
}

WorkbookReader& installed()
{
    static WorkbookReader reader = noReader;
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
