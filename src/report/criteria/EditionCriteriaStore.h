// Saved criteria sets of the report-selection windows (table SysEditions) and the printer
// remembered per report and workstation (table SysEditImp), in the company database.
#pragma once

#include "report/engine/EditionRequest.h"

#include <QString>
#include <memory>
#include <functional>
#include <optional>
#include <vector>

namespace fo::dao {
class Database;
}

namespace fo::report {

struct SavedCriteria {
    QString Nom;
    QString Type;
    QString Masque;
    QString Filtre;
    QString Tag;
    bool Defaut = false;
};

class EditionCriteriaStore {
public:
    explicit EditionCriteriaStore(std::shared_ptr<dao::Database> database);

    // Creates both tables with their indexes when they are missing.
    bool CreateEditionTables();

    // The sets of a report type (compared without regard to case), in name order.
    std::vector<SavedCriteria> setsOfType(const QString& type);
    std::optional<SavedCriteria> find(const QString& type, const QString& name);
    std::optional<SavedCriteria> defaultSet(const QString& type);

    // Writes the set under newName: the row of (type, currentName) is rewritten when it exists
    // (a rename keeps its default flag), else added. The set becomes the default when the type
    // has none, or when the default carries the current name. False when the write failed.
    bool write(const QString& currentName, const QString& newName, SavedCriteria set);
    // Makes that set the only default of its type.
    bool makeDefault(const QString& type, const QString& name);
    bool remove(const QString& type, const QString& name);

    // The printer remembered for a key ("type@name") on a workstation.
    std::optional<PrinterTriple> printer(const QString& key, const QString& workstation);
    bool savePrinter(const QString& key, const QString& workstation, const PrinterTriple& printer);
    bool forgetPrinter(const QString& key, const QString& workstation);

    static const QString SetsTable;
    static const QString PrintersTable;

    // Called between the look-up of the type's default and the row's write (tests put another
    // station's write there).
    std::function<void()> beforeWrite;

private:
    std::shared_ptr<dao::Database> m_db;
};

// The workstation's default parameter set of a report type, in the company profile section of
// this workstation: written and read under the one key the report run uses.
QString DefaultParamSection();
QString DefaultParamKey(const QString& type);
void SaveDefaultParamForWorkstation(const QString& type, int number);

} // namespace fo::report
