// Accounts the accounting transfer builds from a third party's account.
#pragma once

#include <QString>

namespace fo::transfer {

// The third party's account with its prefix replaced by the root, widened to 9 characters:
// "" when the trimmed code or the prefix is empty.
QString ConvertAccountNumber(const QString& root, const QString& code, const QString& prefix);

} // namespace fo::transfer
