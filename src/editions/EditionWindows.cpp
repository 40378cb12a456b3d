// Report-selection windows.
#include "EditionWindows.h"

namespace fo::editions {

// The table is built once, on the first call, and returned by reference afterwards. Effet and
// EffetR take TypeTiers and OptionEdi, Mens and Agee take nothing, and the rest take TypeTiers
// only.
const std::vector<app::WindowSpec>& EditionWindows()
{
    static const QString tiers = QStringLiteral("TypeTiers");
    static const QString option = QStringLiteral("OptionEdi");
    static const std::vector<app::WindowSpec> windows{
        {QStringLiteral("frmEditEch"), {tiers}},
        {QStringLiteral("frmEditTrt"), {tiers}},
        {QStringLiteral("frmEditRgl"), {tiers}},
        {QStringLiteral("frmEditCons"), {tiers}},
        {QStringLiteral("frmEditEffet"), {tiers, option}},
        {QStringLiteral("frmEditEffetR"), {tiers, option}},
        {QStringLiteral("frmEditMens"), {}},
        {QStringLiteral("FrmEditAgee"), {}},
    };
    return windows;
}

// Case-sensitive: only upper-case "C" and "F" are accepted.
bool IsThirdPartyType(const QString& value)
{
    return value == QLatin1String("C") || value == QLatin1String("F");
}

} // namespace fo::editions
