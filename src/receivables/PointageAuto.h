// Automatic matching of a payment against the open due dates of its third party: all or nothing.
#pragma once

#include "platform/vb/Currency.h"

#include <QtGlobal>

namespace fo::receivables {

class ClsReg;

// Matches the payment (already written under numRgl) against its open due dates, in the order of
// their document reference and due date. The payment ends fully matched (its matched amount and
// possibly its difference type set on the object, the links and due dates written) or with
// nothing of this call kept. Errors are left to the caller's handler.
void PointageAuto(ClsReg& payment, qint32& numRgl);

// The sum of MontantRgl of the payment's links; 0 when it has none.
vb::Currency SumOfPaymentLinks(qint32 numRgl);
// The payment's matched amount: its links', or its stored one once a purge took some of its due
// dates (their part has no link left).
vb::Currency MatchedOfPayment(qint32 numRgl);

// Declares the indexes that let the matching across documents read a third party's open due
// dates in its order and stop once the payment is spread (see platform/dao/SpeedIndexes.h).
void DeclareMatchingIndexes();

// Fills the receivables services with the program's own conversion (currency tables of the
// company database) and matching.
void InstallReceivablesServices();

} // namespace fo::receivables
