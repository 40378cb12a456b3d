// Small helpers of the linked-applications module used across the program.
#pragma once

#include "platform/dao/Recordset.h"
#include "platform/vb/Variant.h"

#include <QString>
#include <functional>

namespace fo::link {

// Every carriage return becomes "@", the line-break mark of messages; line feeds stay.
QString MarkLineBreaks(const QString& text);

// The name of a usual bank ("LBQEUSU") or of a bank or cash journal ("LJOURN") of that code; ""
// for a blank code, a code that does not exist, another list or a company not open.
QString ListCodeName(const QString& listCode, const vb::Variant& code);

// The name and symbol of a currency of the company's "DeviseE"; both empty when not found.
void CurrencyNameAndSymbol(const QString& code, QString& name, QString& symbol);

// The date at which the amounts of the due date or payment row on which rs stands convert:
// mode 0 the payment date, 1 the due date, 2 the remittance's date rules; today otherwise and
// for a row without currency (a four-digit year, whatever the regional format).
vb::Variant ItemConversionDate(const dao::Recordset& rs, int mode);

// True when the company database ("Vestrel.mdb") could be opened for exclusive use. Any failure
// is false: in use elsewhere with the message of a folder in use, otherwise with the error's
// own text. The company is unloaded for the check and opened again; show receives the message.
bool CheckFolderNotInUse(const std::function<void(const QString& text, const QString& title)>& show = {});
QString FolderInUseText();

} // namespace fo::link
