// The parameter library ("Fep"): a database holding copies of `Param` rows, with one `Init` row
// naming the program and the version that wrote it. Parameter sets go out to it and come back
// from it into the company's parameters.
#pragma once

#include "reportdesign/ParamSetList.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace fo::dao {
class Database;
}

namespace fo::reportdesign {

// A set read from a library, checked.
struct LibraryParamSet {
    QString type;
    int number = 0;
    QString name;
    QByteArray data;
    int version = 7;
    QString script;
};

class ParamLibrary {
public:
    static constexpr int Version = 7;
    // Larger `Data` is no layout of ours: refused without being read further.
    static constexpr qint64 MaxDataBytes = 16 * 1024 * 1024;
    static QString Extension() { return QStringLiteral("Fep"); }

    // Import: an existing library opened read-only and checked (integrity, `Init`, `Param`).
    // Nothing, with the message to show, when it cannot be imported from.
    static std::unique_ptr<ParamLibrary> openForImport(
        const QString& path, const QString& program, QString* message);
    // Export: the library opened, or created, with `Param` made from the company table's
    // definition and `Init` written when missing. Nothing, with the message, when refused.
    static std::unique_ptr<ParamLibrary> openForExport(
        const QString& path, dao::Database& company, const QString& program, QString* message);
    ~ParamLibrary();

    // The library's rows, without `Data`; the engine's error when `Param` is unreadable.
    std::vector<ParamSetRow> rows();
    bool contains(const QString& type, int number);

    // The set, its `Data` checked as a layout; false with the message when missing or damaged.
    bool readSet(const QString& type, int number, LibraryParamSet* set, QString* message);

    // Copies the company's row into the library (rewriting the library's row of that type and
    // number), field by field by name. Returns the write status of the record writer; raises the
    // engine's error for anything else.
    int exportSet(dao::Database& company, const QString& type, int number);

    dao::Database& database() { return *m_db; }

    // The lines of a script that run EXECUTE, comment lines left out.
    static QStringList ExecuteLines(const QString& script);
    // The smallest number from 1 to maximum not in used; 0 when all are taken.
    static int ImportNumber(const QList<int>& used, int maximum);
    // Adds the set to the company's `Param` under number and name, modifiable whatever it was,
    // every other field taken from the library's field of the same name. The write status.
    int importSet(dao::Database& company, const LibraryParamSet& set, int number, const QString& name);

private:
    explicit ParamLibrary(std::shared_ptr<dao::Database> db)
        : m_db(std::move(db))
    {
    }
    std::shared_ptr<dao::Database> m_db;
};

} // namespace fo::reportdesign
