// The due-date and payment lists in the program's set-up.
#include "ReceivablesListsInstall.h"

#include "business/BusinessHelpers.h"
#include "business/LookupLists.h"
#include "receivables/ClsEch.h"
#include "receivables/PaymentList.h"
#include "receivables/ReceivablesRules.h"

namespace fo::receivables {

// Makes the due-date list owner answer for the customer and supplier due-date lists, and the
// payment list owner for the two payment lists.
void InstallReceivablesLists()
{
    // Each registered factory builds a new owner every time it is called.
    for (const char* code : { "LECHC", "LECHF" })
        business::RegisterListOwner(QString::fromLatin1(code), [] { return std::make_shared<DueDateListOwner>(); });
    for (const char* code : { "LRGLC", "LRGLF" })
        business::RegisterListOwner(QString::fromLatin1(code), [] { return std::make_shared<PaymentListOwner>(); });
    ReceivablesServices& s = receivablesServices();
    // Filled only when still empty, so a check set earlier is kept and a second call changes
    // nothing.
    if (!s.checkEuroLaw)
        s.checkEuroLaw = [](const QString& code, const vb::Variant& date) { return business::CheckEuroLaw(code, date); };
}

} // namespace fo::receivables
