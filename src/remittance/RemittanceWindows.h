// The bank remittance windows the main window opens by name, and the checks their callers rely on.
#pragma once

#include "app/startup/WindowSpec.h"

#include <vector>

namespace fo::remittance {

// FrmRemiBqe takes TypeModeP and TypeRem; frmLibPiec takes Monnaie; FrmRemiDel and FrmEditRem
// nothing.
const std::vector<app::WindowSpec>& RemittanceWindows();

// The remittance kinds the menus offer: cash "E" in currency "F" or "E", bank card "B", cheques
// "C" off ("H") or on ("S") the spot, bills on magnetic medium "L" with "E", "V", "F", "C" or
// "D", direct debits "P", drawn bills "T" with "E" or "C", transfers "V". Modes without a
// sub-kind take the empty text.
bool IsRemittanceKind(const QString& typeModeP, const QString& typeRem);

// The bank-communication root types of EtebacCarteParametre: one letter, three blanks, four
// digits, only "R   0120", "R   0240", "A   0160" and "A   0240".
bool IsAcceptedRootType(const QString& rootType);
QString rootTypeRefusedText(); // shown under the title "Attention"

// The remittance table of the company database and its index on the remittance number.
inline const QString RemittanceTable = QStringLiteral("Remise");
inline const QString RemittanceNumberIndex = QStringLiteral("Numero");

} // namespace fo::remittance
