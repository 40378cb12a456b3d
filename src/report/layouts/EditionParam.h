// Rows of `Param` in the report parameter database: reading, writing and looking up sets.
#pragma once

#include "report/layouts/LayoutData.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace fo::dao {
class Database;
class Recordset;
}

namespace fo::report {

struct SavedEditionParam {
    int number = 0; // the number written
    bool modifiable = true; // the stored value when the row existed
    QList<int> outsidePage; // elements lying wholly outside the page, kept but reported
    QByteArray stamp; // the row as written, for the next save's check
    QString error; // French reason when nothing was written
    bool ok() const { return error.isEmpty(); }
};

class EditionParamStore {
public:
    explicit EditionParamStore(dao::Database& database)
        : m_db(database)
    {
    }

    // Reads the row's layout; "" when read, "!#Paramétrage inexistant" for a missing row, or
    // the reason of a damaged one.
    // stamp: what stamp() gives for the very row read, for a later save's check.
    QString read(const QString& type, int number, EditionLayout& layout, QString* name = nullptr,
                 QByteArray* stamp = nullptr);
    // The `Data` bytes and `Version` of the current row, read in pieces of 50000 bytes.
    static QByteArray dataOf(const dao::Recordset& row, int* version);

    // A negative number -n takes the first free number from 1 to n; with none free the save
    // is refused rather than overwriting set n.
    // readStamp: the row as the caller read it (stamp()); a row changed or deleted since by
    // another station is then left as it is and the save refused.
    SavedEditionParam SaveEditionParam(const QString& type, int number, const QString& name,
                                       const EditionLayout& layout, bool modifiable = true,
                                       const std::optional<QByteArray>& readStamp = std::nullopt);
    // What a set's row holds (name, version and layout), to tell a later change; none when missing.
    std::optional<QByteArray> stamp(const QString& type, int number);
    bool EditionParamExists(const QString& type, int number);
    int FirstParamOfType(const QString& type);
    int CountOfType(const QString& type);
    QList<int> NumbersOfType(const QString& type);

    // Elements whose rectangle does not meet (0, 0, page width, bottom of the last block).
    static QList<int> ElementsOutsidePage(const EditionLayout& layout);

private:
    std::unique_ptr<dao::Recordset> table();

    dao::Database& m_db;
};

} // namespace fo::report
