// The installed balance posting.
#include "LinkedBalancePosting.h"

namespace fo::receivables {

namespace {
// The pointer starts on the object that posts nothing, so linkedBalancePosting() always has an
// object to return.
NoLinkedBalancePosting noPosting;
LinkedBalancePosting* currentPosting = &noPosting;
} // namespace

LinkedBalancePosting& linkedBalancePosting()
{
    return *currentPosting;
}

void setLinkedBalancePosting(LinkedBalancePosting* posting)
{
    // A null pointer brings back that default.
    currentPosting = posting ? posting : &noPosting;
}

} // namespace fo::receivables
