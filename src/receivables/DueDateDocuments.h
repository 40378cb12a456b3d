// Reading the source document of a due date in its linked application.
#pragma once

#include "ClsEch.h"

namespace fo::receivables {

// The kind's name shown in the origin of a due date ("Facture", "Ecriture", ...).
QString DocumentKindName(const QString& provApp, const QString& provFic);

// Reads a document through its application's map: the accounting application by entry number
// (else by reference), the management applications by reference, the others by document number.
// Not found when the application's database is closed, the kind has no map or the read fails.
SourceDocument ReadSourceDocument(const QString& provApp, const QString& provFic, const QString& typeTiers,
    const QString& numGest, qint32 numEcr, const QString& refDoc, bool companyCurrency);

} // namespace fo::receivables
