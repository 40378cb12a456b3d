// What the due-date entry window shows besides the record's own fields: the totals, the lock of
// a due date already paid, the payments linked to it and the origin text.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <vector>

namespace fo::receivables {

struct DueDateTotals {
    vb::Currency totalDu;  // amount + interest
    vb::Currency resteDu;  // total due less what is settled
    bool locked = false;   // something is settled: mode, amount and interest stay as they are
};
DueDateTotals ComputeDueDateTotals(
    vb::Currency montantDev, vb::Currency montantInteret, vb::Currency montantRglDev, int decimals);

struct LinkedPayment {
    vb::Variant dateR;
    vb::Variant dateE;
    QString modeP;
    vb::Currency montantDev; // the payment's amount
    vb::Currency montantEch; // the part given to this due date
    qint32 numRgl = 0;
    QString codeDevise;
};

// The payments linked to a due date, in the order of their numbers; every one of them, however
// many.
std::vector<LinkedPayment> LinkedPayments(qint32 numEch);

// "Provenance:" of a due date: the application's title, and for the cash desk the kind of its
// document, else the document kind's name.
QString DueDateOrigin(const QString& provApp, const QString& provFic, const QString& kindName);

} // namespace fo::receivables
