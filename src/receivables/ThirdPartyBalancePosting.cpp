/*
 * Posts an amount onto the linked application's third-party balance. The third party's field map
 * is read first, and then the link layer adds the entry's amount, date and currency; one static
 * instance is registered as the posting used from then on.
 */
#include "receivables/ThirdPartyBalancePosting.h"

#include "link/ThirdParties.h"

namespace fo::receivables {

bool ThirdPartyBalancePosting::AddToLinkedBalance(const LinkedBalanceEntry& entry)
{
    link::DescTiers map;
    link::ReadThirdPartyRecord(entry.provApp, entry.typeTiers, map);
    vb::Currency amount = entry.amount;
    return link::AddToLinkedBalance(entry.typeTiers, entry.provApp, entry.code, entry.compte, map, amount,
        vb::Variant(entry.date), entry.codeDevise);
}

void InstallLinkedBalancePosting()
{
    // Static, so the pointer handed to setLinkedBalancePosting stays valid for the rest of the
    // program.
    static ThirdPartyBalancePosting posting;
    setLinkedBalancePosting(&posting);
}

} // namespace fo::receivables
