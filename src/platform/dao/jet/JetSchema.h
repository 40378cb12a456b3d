// What the translator needs to know of the database a statement runs on.
#pragma once

#include <QString>

namespace fo::jet {

// Implemented by the database object; names compare without regard to case.
class JetSchema {
public:
    virtual ~JetSchema() = default;
    virtual bool tableExists(const QString& table) const = 0;
    // Declared type code of a field (1 Boolean ... 5 Currency ... 8 Date, 10 Text, 12 Memo), 0 when
    // the table or the field is unknown.
    virtual int columnType(const QString& table, const QString& column) const = 0;
    // Changes whenever a table or a field is added, removed or retyped; cached translations made
    // under another generation are redone.
    virtual quint64 generation() const = 0;
    // True for a table of the database's own file, whose rows carry the version a write bumps.
    virtual bool hasRowVersion(const QString& table) const
    {
        (void)table;
        return false;
    }
};

} // namespace fo::jet
