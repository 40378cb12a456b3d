// The codes a due date or payment is written with, each kind checked one way wherever it enters
// (entry window, list, linked program).
#pragma once

#include <QString>

namespace fo::business {

// Each returns the French reason of a refusal, "" when the code may be written. An empty code is
// a missing item, which the record's own check reports.
QString UnknownThirdPartyType(const QString& typeTiers);
QString UnknownPaymentMode(const QString& modeP);
// A bank or cash journal of "Journaux" of the open company.
QString UnknownJournal(const QString& code);

} // namespace fo::business
