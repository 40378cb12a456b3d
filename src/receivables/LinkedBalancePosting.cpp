// The installed balance posting.
#include "LinkedBalancePosting.h"

namespace fo::receivables {

namespace {
NoLinkedBalancePosting noPosting;
LinkedBalancePosting* current = &noPosting;
} // namespace

LinkedBalancePosting& linkedBalancePosting()
{
    return *current;
}

void setLinkedBalancePosting(LinkedBalancePosting* posting)
{
    current = posting ? posting : &noPosting;
}

} // namespace fo::receivables
