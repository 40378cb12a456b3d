// Runs SQL that a user stores (views, criteria) as exactly one read-only SELECT.
#pragma once

#include "JetSqlTranslator.h"

struct sqlite3;
struct sqlite3_stmt;

namespace fo::jet {

class ReadOnlyQuery {
public:
    // Translates and prepares the statement; null with error filled when it is not one SELECT,
    // when a second statement follows, or when SQLite sees anything that would write.
    static sqlite3_stmt* prepare(sqlite3* db, JetSqlTranslator& translator, const QString& jetSql, JetSqlError* error,
        std::shared_ptr<const JetTranslation>* translation = nullptr);
};

} // namespace fo::jet
