// Rows of SysEditions and SysEditImp; every value reaches the SQL through the quoting helper.
#include "report/criteria/EditionCriteriaStore.h"

#include "core/data/DataAccess.h"
#include "core/data/Profiles.h"
#include "core/stations/StationState.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/jet/JetQuote.h"

#include <algorithm>

using fo::jet::JetQuote;

namespace fo::report {

const QString EditionCriteriaStore::SetsTable = QStringLiteral("SysEditions");
const QString EditionCriteriaStore::PrintersTable = QStringLiteral("SysEditImp");

namespace {

dao::Field textField(const QString& name, int size)
{
    dao::Field f(name, dao::dbText, size);
    // Text fields accept empty strings, so a set saved with an empty mask or filter can still be
    // stored.
    f.AllowZeroLength = true;
    return f;
}

dao::Field memoField(const QString& name)
{
    dao::Field f(name, dao::dbMemo);
    f.AllowZeroLength = true;
    return f;
}

dao::Index index(const QString& name, const QString& fields, bool primary)
{
    dao::Index i;
    i.Name = name;
    i.Fields = dao::Index::parseFields(fields);
    i.Primary = primary;
    // The primary index is also unique, so there is one row per (Type, Nom) and per (TypeEdition,
    // NomPoste). The other index allows duplicates.
    i.Unique = primary;
    return i;
}

SavedCriteria readSet(const dao::Recordset& rs)
{
    SavedCriteria s;
    s.Nom = core::FieldValue(rs, QStringLiteral("Nom")).toString();
    s.Type = core::FieldValue(rs, QStringLiteral("Type")).toString();
    s.Masque = core::FieldValue(rs, QStringLiteral("Masque")).toString();
    s.Filtre = core::FieldValue(rs, QStringLiteral("Filtre")).toString();
    s.Tag = core::FieldValue(rs, QStringLiteral("Tag")).toString();
    s.Defaut = core::FieldValue(rs, QStringLiteral("Defaut")).toBool();
    return s;
}

QString setWhere(const QString& type, const QString& name)
{
    // Values are cut to the column sizes (Type 50, Nom 100) before quoting. An over-long name
    // therefore finds the row stored under its cut form.
    return QStringLiteral(" WHERE Type = ") + JetQuote::text(type.left(50)) + QStringLiteral(" AND Nom = ")
        + JetQuote::text(name.left(100));
}

QString printerWhere(const QString& key, const QString& workstation)
{
    return QStringLiteral(" WHERE TypeEdition = ") + JetQuote::text(key.left(100))
        + QStringLiteral(" AND NomPoste = ") + JetQuote::text(workstation.left(50));
}

} // namespace

EditionCriteriaStore::EditionCriteriaStore(std::shared_ptr<dao::Database> database)
    : m_db(std::move(database))
{
}

bool EditionCriteriaStore::CreateEditionTables()
{
    // Returns false only when there is no database. Existing tables are kept as they are, whatever
    // their fields.
    if (!m_db)
        return false;
    if (!m_db->tableExists(SetsTable)) {
        dao::TableDef t;
        t.Name = SetsTable;
        t.Fields.push_back(textField(QStringLiteral("Nom"), 100));
        t.Fields.push_back(textField(QStringLiteral("Type"), 50));
        t.Fields.push_back(memoField(QStringLiteral("Masque")));
        t.Fields.push_back(memoField(QStringLiteral("Filtre")));
        t.Fields.push_back(memoField(QStringLiteral("Tag")));
        t.Fields.emplace_back(QStringLiteral("Defaut"), dao::dbBoolean);
        t.Indexes.push_back(index(QStringLiteral("TypeNom"), QStringLiteral("Type;Nom"), true));
        t.Indexes.push_back(index(QStringLiteral("TypeDefaut"), QStringLiteral("Type;Defaut"), false));
        m_db->appendTableDef(t);
    }
    if (!m_db->tableExists(PrintersTable)) {
        dao::TableDef t;
        t.Name = PrintersTable;
        t.Fields.push_back(textField(QStringLiteral("TypeEdition"), 100));
        t.Fields.push_back(textField(QStringLiteral("NomPoste"), 50));
        t.Fields.push_back(textField(QStringLiteral("Imprimante"), 50));
        t.Fields.push_back(textField(QStringLiteral("Driver"), 50));
        t.Fields.push_back(textField(QStringLiteral("Port"), 50));
        t.Indexes.push_back(index(QStringLiteral("TypeEditionNomPoste"), QStringLiteral("TypeEdition;NomPoste"), true));
        m_db->appendTableDef(t);
    }
    return true;
}

std::vector<SavedCriteria> EditionCriteriaStore::setsOfType(const QString& type)
{
    std::vector<SavedCriteria> sets;
    if (!CreateEditionTables())
        return sets;
    // Rows come back in name order through a snapshot, so defaultSet below takes the first flagged
    // set by name.
    auto rs = core::OpenRecordset(*m_db,
        QStringLiteral("SELECT * FROM SysEditions WHERE Type = ") + JetQuote::text(type.left(50))
            + QStringLiteral(" ORDER BY Nom"),
        dao::dbOpenSnapshot);
    while (!rs->isEOF()) {
        sets.push_back(readSet(*rs));
        rs->MoveNext();
    }
    return sets;
}

std::optional<SavedCriteria> EditionCriteriaStore::find(const QString& type, const QString& name)
{
    if (!CreateEditionTables())
        return std::nullopt;
    auto rs = core::OpenRecordset(*m_db, QStringLiteral("SELECT * FROM SysEditions") + setWhere(type, name),
                                  dao::dbOpenSnapshot);
    // Only the first row is read; the primary index on (Type, Nom) allows at most one.
    if (rs->isEOF())
        return std::nullopt;
    return readSet(*rs);
}

std::optional<SavedCriteria> EditionCriteriaStore::defaultSet(const QString& type)
{
    for (const SavedCriteria& s : setsOfType(type))
        if (s.Defaut)
            return s;
    return std::nullopt;
}

bool EditionCriteriaStore::write(const QString& currentName, const QString& newName, SavedCriteria set)
{
    if (!CreateEditionTables())
        return false;
    const std::optional<SavedCriteria> def = defaultSet(set.Type);
    // The set is flagged as default when the type has none, or when the current default has the
    // name being saved, compared without regard to case.
    set.Defaut = !def || def->Nom.compare(currentName, Qt::CaseInsensitive) == 0;
    // A type without a default gets this set as its default only if no other station gave it
    // one meanwhile: decided by one statement after the write.
    const bool firstDefault = !def;
    // The hook runs after the default was looked up and before any row is changed.
    if (beforeWrite)
        beforeWrite();
    // Renaming onto another saved set replaces that set.
    if (currentName.compare(newName, Qt::CaseInsensitive) != 0 && find(set.Type, currentName)) {
        if (const std::optional<SavedCriteria> target = find(set.Type, newName)) {
            set.Defaut = set.Defaut || target->Defaut;
            remove(set.Type, newName);
        }
    }
    // An existing row under currentName is rewritten, carrying the new name. Otherwise the row
    // under newName is looked up and added if missing.
    const QString lookup = find(set.Type, currentName) ? currentName : newName;
    auto rs = core::OpenRecordset(*m_db, QStringLiteral("SELECT * FROM SysEditions") + setWhere(set.Type, lookup),
                                  dao::dbOpenDynaset);
    if (rs->isEOF()) {
        rs->AddNew();
        // Type is written only on a new row, because an edited row already has it.
        rs->setValue(QStringLiteral("Type"), set.Type.left(50));
    } else {
        rs->Edit();
    }
    // For a type's first set, false is written here and the UPDATE below sets the flag. That
    // statement runs only if no row of the type is default by then, so two stations saving a first
    // set at once cannot both make theirs the default.
    rs->setValue(QStringLiteral("Defaut"), set.Defaut && !firstDefault);
    rs->setValue(QStringLiteral("Nom"), newName.left(100));
    rs->setValue(QStringLiteral("Masque"), set.Masque);
    rs->setValue(QStringLiteral("Filtre"), set.Filtre);
    rs->setValue(QStringLiteral("Tag"), set.Tag);
    // Returns false when the row cannot be written, before the default is decided.
    if (core::UpdateRecord(*rs) != core::WriteOk)
        return false;
    if (firstDefault) {
        const QString type = JetQuote::text(set.Type.left(50));
        // %1 appears twice, so the same quoted type limits both the updated row and the EXISTS
        // test.
        core::ExecuteWrite(*m_db,
            QStringLiteral("UPDATE SysEditions SET Defaut = True WHERE Type = %1 AND Nom = %2 AND NOT EXISTS "
                           "(SELECT * FROM SysEditions AS D WHERE D.Type = %1 AND D.Defaut = True)")
                .arg(type, JetQuote::text(newName.left(100))));
    }
    return true;
}

bool EditionCriteriaStore::makeDefault(const QString& type, const QString& name)
{
    // Unknown sets are refused. find also creates the tables when they are missing.
    if (!find(type, name))
        return false;
    auto rs = core::OpenRecordset(*m_db,
        QStringLiteral("SELECT * FROM SysEditions WHERE Type = ") + JetQuote::text(type.left(50)), dao::dbOpenDynaset);
    bool ok = true;
    // Every row of the type is visited. The flag becomes true only on the named row, compared
    // without regard to case, and only rows whose flag changes are edited.
    while (!rs->isEOF()) {
        const bool wanted = core::FieldValue(*rs, QStringLiteral("Nom")).toString().compare(name, Qt::CaseInsensitive) == 0;
        if (core::FieldValue(*rs, QStringLiteral("Defaut")).toBool() != wanted) {
            rs->Edit();
            rs->setValue(QStringLiteral("Defaut"), wanted);
            // The update comes before && ok, so later rows are still written after an earlier
            // failure, while ok stays false.
            ok = core::UpdateRecord(*rs) == core::WriteOk && ok;
        }
        rs->MoveNext();
    }
    return ok;
}

bool EditionCriteriaStore::remove(const QString& type, const QString& name)
{
    if (!CreateEditionTables())
        return false;
    auto rs = core::OpenRecordset(*m_db, QStringLiteral("SELECT * FROM SysEditions") + setWhere(type, name),
                                  dao::dbOpenDynaset);
    // Returns false when no such set exists. Otherwise only the matching row is deleted.
    if (rs->isEOF())
        return false;
    return core::DeleteRecord(*rs) == core::WriteOk;
}

std::optional<PrinterTriple> EditionCriteriaStore::printer(const QString& key, const QString& workstation)
{
    if (!CreateEditionTables())
        return std::nullopt;
    auto rs = core::OpenRecordset(*m_db, QStringLiteral("SELECT * FROM SysEditImp") + printerWhere(key, workstation),
                                  dao::dbOpenSnapshot);
    // No row means no printer has been remembered for this key on this workstation.
    if (rs->isEOF())
        return std::nullopt;
    return PrinterTriple { core::FieldValue(*rs, QStringLiteral("Imprimante")).toString(),
                           core::FieldValue(*rs, QStringLiteral("Driver")).toString(),
                           core::FieldValue(*rs, QStringLiteral("Port")).toString() };
}

bool EditionCriteriaStore::savePrinter(const QString& key, const QString& workstation, const PrinterTriple& printer)
{
    if (!CreateEditionTables())
        return false;
    auto rs = core::OpenRecordset(*m_db, QStringLiteral("SELECT * FROM SysEditImp") + printerWhere(key, workstation),
                                  dao::dbOpenDynaset);
    // A new row gets its two key fields; an existing row keeps them and only its printer values
    // change.
    if (rs->isEOF()) {
        rs->AddNew();
        rs->setValue(QStringLiteral("TypeEdition"), key.left(100));
        rs->setValue(QStringLiteral("NomPoste"), workstation.left(50));
    } else {
        rs->Edit();
    }
    // Printer values are cut to the 50-character columns.
    rs->setValue(QStringLiteral("Imprimante"), printer.name.left(50));
    rs->setValue(QStringLiteral("Driver"), printer.driver.left(50));
    rs->setValue(QStringLiteral("Port"), printer.port.left(50));
    return core::UpdateRecord(*rs) == core::WriteOk;
}

bool EditionCriteriaStore::forgetPrinter(const QString& key, const QString& workstation)
{
    if (!CreateEditionTables())
        return false;
    auto rs = core::OpenRecordset(*m_db, QStringLiteral("SELECT * FROM SysEditImp") + printerWhere(key, workstation),
                                  dao::dbOpenDynaset);
    // Returns false when nothing was remembered for this key and workstation.
    if (rs->isEOF())
        return false;
    return core::DeleteRecord(*rs) == core::WriteOk;
}

QString DefaultParamSection()
{
    // The section is per workstation, e.g. station 4 gives "Poste : 4".
    return QStringLiteral("Poste : ") + core::stationState().stationNumber;
}

QString DefaultParamKey(const QString& type)
{
    return QStringLiteral("ParamDéfaut_") + type;
}

void SaveDefaultParamForWorkstation(const QString& type, int number)
{
    // The set number is written as a 64-bit integer under the per-type key of this workstation's
    // section.
    core::WriteCompanyIni(DefaultParamSection(), DefaultParamKey(type), qint64(number));
}

} // namespace fo::report
