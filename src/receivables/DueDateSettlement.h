// The settled amount of a due date as the payment's link updates change it. Stands in for the
// due-date record class until it is installed in its place.
#pragma once

#include "platform/vb/Currency.h"

#include <QString>

namespace fo::receivables {

struct DueDateState {
    bool found = false;
    vb::Currency montantDev;
    vb::Currency montantInteret;
    vb::Currency montantRglDev;
    bool flrg = false;
    QString codeDevise;
    // Whose due date it is (filled by the reads of the rows, not by every caller).
    QString typeTiers, code, compte;
};

class DueDateSettlement {
public:
    virtual ~DueDateSettlement() = default;
    virtual DueDateState Load(qint32 numEch) = 0;
    // Adds delta to montantRglDev (rounded) and writes the due date inside the caller's
    // transaction; after holds the new state. False when the due date is missing or refused
    // the write (settled beyond its amount and interest, a conflict).
    virtual bool AddSettled(qint32 numEch, vb::Currency delta, DueDateState* after) = 0;
    // Takes amount off montantRglDev for a link taken off: it gives back exactly what the link
    // settled, whatever the due date's other links leave (a refund's link left alone on an invoice
    // whose payment bounced leaves it owing more than its amount). False when the due date is
    // missing or the write failed.
    virtual bool GiveBack(qint32 numEch, vb::Currency amount) { return AddSettled(numEch, -amount, nullptr); }
    // Load then AddSettled when found, the due date read once.
    enum class Settled { Missing, Written, Refused };
    virtual Settled SettleIfFound(qint32 numEch, vb::Currency delta)
    {
        if (!Load(numEch).found)
            return Settled::Missing;
        return AddSettled(numEch, delta, nullptr) ? Settled::Written : Settled::Refused;
    }
    // SettleIfFound for a due date whose amounts the caller read in its own transaction: written
    // from them without reading the row again while the row still holds them.
    virtual Settled SettleKnown(qint32 numEch, const DueDateState& known, vb::Currency delta)
    {
        (void)known;
        return SettleIfFound(numEch, delta);
    }
};

// Works on the "Echeance" rows of the company database.
class EcheanceSettlement final : public DueDateSettlement {
public:
    DueDateState Load(qint32 numEch) override;
    bool AddSettled(qint32 numEch, vb::Currency delta, DueDateState* after) override;
    bool GiveBack(qint32 numEch, vb::Currency amount) override;
    Settled SettleIfFound(qint32 numEch, vb::Currency delta) override;
    Settled SettleKnown(qint32 numEch, const DueDateState& known, vb::Currency delta) override;
};

DueDateSettlement& dueDateSettlement();
// nullptr puts the default back; the object must outlive its use.
void setDueDateSettlement(DueDateSettlement* settlement);

} // namespace fo::receivables
