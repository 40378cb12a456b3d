// Bank remittance windows and their parameter checks.
#include "RemittanceWindows.h"

namespace fo::remittance {

// The list is built on the first call and the same reference is returned after that. Each entry
// pairs a window name with the names of the parameters it takes, in order.
const std::vector<app::WindowSpec>& RemittanceWindows()
{
    static const std::vector<app::WindowSpec> windows{
        {QStringLiteral("FrmRemiBqe"), {QStringLiteral("TypeModeP"), QStringLiteral("TypeRem")}},
        {QStringLiteral("frmLibPiec"), {QStringLiteral("Monnaie")}},
        {QStringLiteral("FrmRemiDel"), {}},
        {QStringLiteral("FrmEditRem"), {}},
    };
    return windows;
}

bool IsRemittanceKind(const QString& typeModeP, const QString& typeRem)
{
    // Each mode maps to the sub-kinds it accepts. A mode whose only entry is the empty text
    // accepts only an empty typeRem.
    static const struct {
        const char* mode;
        QStringList kinds;
    } table[] = {
        {"E", {"F", "E"}},
        {"B", {""}},
        {"C", {"H", "S"}},
        {"L", {"E", "V", "F", "C", "D"}},
        {"P", {""}},
        {"T", {"E", "C"}},
        {"V", {""}},
    };
    // The first row whose mode matches decides: ("C", "S") is true and ("B", "X") is false. A mode
    // missing from the table is false.
    for (const auto& row : table)
        if (typeModeP == QLatin1String(row.mode))
            return row.kinds.contains(typeRem);
    return false;
}

bool IsAcceptedRootType(const QString& rootType)
{
    // The comparison is exact and case-sensitive, so the blanks count: "R 0120" with a single
    // blank is refused.
    static const QStringList accepted{"R   0120", "R   0240", "A   0160", "A   0240"};
    return accepted.contains(rootType);
}

QString rootTypeRefusedText()
{
    return QStringLiteral("i#Type de racine non reconnue.@Veuillez vérifier vos paramètres.");
}

} // namespace fo::remittance
