// The collation, functions and aggregates that translated statements call, registered per connection.
#pragma once

#include <QDateTime>
#include <QString>

#include "platform/vb/Variant.h"

#include <functional>

struct sqlite3;

namespace fo::jet {

class JetSqlFunctions {
public:
    // Registers JETTEXT, jet_like, cur_sum/cur_avg, jet_first/jet_last and every jet_* function
    // the translator emits; also turns off SQLite's reading of "text" as a value, so that a
    // misspelt field name is an error. Returns an SQLite status. The functions are the runtime's
    // own (platform/vb); Date() and Now() read the runtime's clock.
    static int registerAll(sqlite3* db);

    // Format(value, format) is the runtime's Format; a hook replaces it (tests, other settings).
    using FormatHook = std::function<QString(const vb::Variant& value, const QString& format, int typeCode)>;
    static void setFormatHook(FormatHook hook);

    // The functions' rules, usable without SQLite.
    static int compareText(QStringView a, QStringView b);
    static bool like(QStringView pattern, QStringView value);
};

} // namespace fo::jet
