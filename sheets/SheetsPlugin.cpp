#include "sheets/SheetsPlugin.h"

#include "sheets/Readers.h"

#include <exception>
#include <new>

using namespace Qt::StringLiterals;

WorkbookRead SheetsPlugin::read(const QByteArray& content, const QByteArray& /*path*/, const QString& kind,
                                const SheetLimits& limits) const
{
    try {
        if (kind == u"xlsx")
            return readXlsx(content, limits);
        if (kind == u"ods")
            return readOds(content, limits);
        if (kind == u"xls")
            return readXls(content, limits);
        return refusal(SheetProblem::Unsupported, u"no reader for .%1"_s.arg(kind));
    } catch (const std::bad_alloc&) {
        return refusal(SheetProblem::TooLarge, u"out of memory"_s);
    } catch (const std::exception& error) {
        return refusal(SheetProblem::Damaged, QString::fromLocal8Bit(error.what()));
    }
}
