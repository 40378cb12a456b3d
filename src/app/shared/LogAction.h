// The user action log: one row of HUtil per action of a logged-in user.
#pragma once

#include <QString>

namespace fo::dao {
class Database;
}

namespace fo::app {

// Nothing when no user is logged in or no company is open; otherwise a row of HUtil of the
// company database stamped now. The status of the write (0 written); engine errors reach the
// caller's handler.
int LogAction(const QString& option, const QString& action);
int LogAction(dao::Database& company, const QString& user, const QString& option, const QString& action);

} // namespace fo::app
