// The windows of the accounting transfer that the main window opens by name.
#pragma once

#include <QString>

namespace fo::transfer {

// Menu "&Transfert comptable": the accounting transfer, opened without parameters.
inline const QString TransferWindowName = QStringLiteral("frmTransfert");
// Menu "&Edition Comptable" and icon 12: the accounting edition, opened without parameters.
inline const QString AccountingEditionWindowName = QStringLiteral("frmEditJou");

} // namespace fo::transfer
