// The third party's balance in the linked application, as the payments and due dates post to it.
// The linked-applications layer provides the real posting; until it is installed nothing is
// posted and every posting succeeds.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/Date.h"

#include <QString>

namespace fo::receivables {

struct LinkedBalanceEntry {
    QString typeTiers; // "C" customer, "F" supplier
    QString provApp;
    QString code;
    QString compte;
    vb::Currency amount; // added to the balance
    vb::Date date;
    QString codeDevise;
};

class LinkedBalancePosting {
public:
    virtual ~LinkedBalancePosting() = default;
    // Runs inside the caller's transaction: it must neither commit nor roll back the caller's
    // level, so that a failed write takes the posting back with it. False when not posted.
    virtual bool AddToLinkedBalance(const LinkedBalanceEntry& entry) = 0;
};

// Posts nothing.
class NoLinkedBalancePosting final : public LinkedBalancePosting {
public:
    bool AddToLinkedBalance(const LinkedBalanceEntry&) override { return true; }
};

// The posting in use; nullptr puts the default back. The object must outlive its use.
LinkedBalancePosting& linkedBalancePosting();
void setLinkedBalancePosting(LinkedBalancePosting* posting);

} // namespace fo::receivables
