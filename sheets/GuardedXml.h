#pragma once

#include "roll/SheetTable.h"

#include <QXmlStreamReader>

// A stream reader that stops at a DTD, so that no entity is ever declared, let alone
// expanded, and at nesting deeper than the limits allow.
class GuardedXml {
public:
    GuardedXml(QIODevice* device, const SheetLimits& limits);

    // The next start or end element or characters; false at the document's end or at a fault.
    bool next();
    QXmlStreamReader& reader() { return xml; }
    int depth() const { return level; }

    // Set once next() has returned false on a fault.
    SheetProblem problem() const { return fault; }
    const QString& detail() const { return faultDetail; }
    void refuse(SheetProblem problem, const QString& detail);

private:
    QXmlStreamReader xml;
    int maxDepth;
    int level = 0;
    SheetProblem fault = SheetProblem::None;
    QString faultDetail;
};
