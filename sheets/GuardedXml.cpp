#include "sheets/GuardedXml.h"

using namespace Qt::StringLiterals;

GuardedXml::GuardedXml(QIODevice* device, const SheetLimits& limits)
    : xml(device), maxDepth(limits.xmlDepth)
{
    xml.setNamespaceProcessing(true);
}

void GuardedXml::refuse(SheetProblem problem, const QString& detail)
{
    if (fault == SheetProblem::None) {
        fault = problem;
        faultDetail = detail;
    }
}

bool GuardedXml::next()
{
    if (fault != SheetProblem::None)
        return false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            refuse(SheetProblem::Damaged, u"the XML declares a DTD, which a workbook never needs"_s);
            return false;
        case QXmlStreamReader::EntityReference:
            refuse(SheetProblem::Damaged, u"the XML refers to an undeclared entity"_s);
            return false;
        case QXmlStreamReader::StartElement:
            if (++level > maxDepth) {
                refuse(SheetProblem::TooLarge, u"XML nested deeper than %1 elements"_s.arg(maxDepth));
                return false;
            }
            return true;
        case QXmlStreamReader::EndElement:
            --level;
            return true;
        case QXmlStreamReader::Characters:
            return true;
        case QXmlStreamReader::Invalid:
            refuse(SheetProblem::Damaged, u"XML error at line %1: %2"_s.arg(xml.lineNumber()).arg(xml.errorString()));
            return false;
        default:
            break;
        }
    }
    return false;
}
