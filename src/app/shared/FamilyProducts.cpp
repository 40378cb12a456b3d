// The fixed list of the family's products, by the prefix of their station identifiers.
#include "app/shared/FamilyProducts.h"

#include <iterator>

namespace fo::app {

namespace {

constexpr FamilyProduct products[] = {
    { "KRAL_", "Comptabilité Ovardin" },
    { "NOVA_", "Novark Huit" },
    { "SABE_", "Sabelles Abonnements" },
    { "MORL_", "Morlaine PME" },
    { "OSTR_", "Morlaine Ovardin" },
    { "MCOM_", "Morlaine Comptoir" },
    { "VASK_", "Pontrave" },
    { "SELV_", "Selvane Novark" },
    { "PRAV_", "Pravelle" },
};

} // namespace

const FamilyProduct* FamilyProducts::ofIdentifier(const QString& identifier)
{
    if (identifier.size() <= 5)
        return nullptr;
    for (const FamilyProduct& product : products) {
        if (identifier.startsWith(QLatin1String(product.prefix)))
            return &product;
    }
    return nullptr;
}

} // namespace fo::app
