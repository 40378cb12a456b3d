// The balance posting of the payments and due dates onto the linked application's third party.
#pragma once

#include "receivables/LinkedBalancePosting.h"

namespace fo::receivables {

class ThirdPartyBalancePosting final : public LinkedBalancePosting {
public:
    bool AddToLinkedBalance(const LinkedBalanceEntry& entry) override;
};

// Makes the linked application's balances follow the payments from now on.
void InstallLinkedBalancePosting();

} // namespace fo::receivables
