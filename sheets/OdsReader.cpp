#include "sheets/OdsXml.h"
#include "sheets/OleFile.h"
#include "sheets/Readers.h"
#include "sheets/ZipArchive.h"

using namespace Qt::StringLiterals;

namespace {

// The first bytes of a small member, for a look at what it says.
QByteArray head(const ZipArchive& archive, const QString& name, qint64 size)
{
    SheetProblem problem = SheetProblem::None;
    QString detail;
    SheetLimits limits;
    limits.inflatedBytes = size;
    const std::unique_ptr<ZipMember> member = archive.open(name, limits, problem, detail);
    return member ? member->read(size) : QByteArray();
}

} // namespace

WorkbookRead readOds(const QByteArray& content, const SheetLimits& limits)
{
    if (ole::isCompoundFile(content))
        return refusal(SheetProblem::NotItsKind, u"an OLE compound file, as an .xls is, not a zip"_s);
    const ZipArchive archive(content);
    if (archive.problem() != SheetProblem::None)
        return refusal(archive.problem(), archive.detail());
    const QString mimetype = u"mimetype"_s;
    if (archive.contains(mimetype)) {
        const QByteArray type = head(archive, mimetype, 256);
        if (type != "application/vnd.oasis.opendocument.spreadsheet")
            return refusal(SheetProblem::NotItsKind, u"an OpenDocument file of type %1"_s.arg(QString::fromUtf8(type)));
    }
    if (!archive.contains(u"content.xml"_s))
        return refusal(SheetProblem::NotItsKind, u"a zip without content.xml"_s);
    // An encrypted package says so in its manifest; its content.xml is then no XML.
    if (head(archive, u"META-INF/manifest.xml"_s, 1 << 20).contains("encryption-data"))
        return refusal(SheetProblem::Encrypted, u"the manifest lists encrypted members"_s);

    SheetProblem problem = SheetProblem::None;
    QString detail;
    const std::unique_ptr<ZipMember> member = archive.open(u"content.xml"_s, limits, problem, detail);
    if (!member)
        return refusal(problem, detail);
    WorkbookRead result = ods::readContent(member.get(), limits);
    if (member->problem() != SheetProblem::None)
        return refusal(member->problem(), u"content.xml: "_s + member->detail());
    if (result.problem != SheetProblem::None)
        result.detail = u"content.xml: "_s + result.detail;
    return result;
}
