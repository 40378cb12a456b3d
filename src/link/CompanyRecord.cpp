// DefSte from the master application, and the master's tables attached to the company database.
#include "link/CompanyRecord.h"

#include "link/CompanySettings.h"
#include "link/LinkedAppAccess.h"
#include "link/LockRetry.h"
#include "link/SourceApplications.h"

#include "app/company/CompanyVersions.h"
#include "app/shared/SharedUtilityServices.h"
#include "app/shared/TextUtilities.h"
#include "core/state/AppState.h"
#include "core/data/DataAccess.h"
#include "core/errors/ErrorServices.h"
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "core/data/ValueHelpers.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"
#include "platform/win/PathResolver.h"

#include <QDir>
#include <QFileInfo>
#include <utility>
#include <vector>

namespace fo::link {

namespace {

// Where a DefSte field comes from in the master's "Defste": one field, or two joined by a blank.
struct CopiedField {
    // The DefSte field that receives the copied text.
    const char* target;
    // Source names for masters C, E and T in turn; names split on blanks are read one by one and
    // joined by a blank, e.g. "CP Ville" writes CP's text, a blank and Ville's text; an empty name
    // copies nothing.
    const char* c;
    const char* e;
    const char* t;
};

// APE is not copied from a T master, and NII only from a C master.
const CopiedField copiedFields[] = {
    { "Nom", "Nom", "RS", "Nom" },
    { "Adresse", "Adresse", "Adr", "Adr" },
    { "Suite", "Suite", "SuiteAdr", "Adr1" },
    { "CPVille", "CPVille", "CP Ville", "codepostal Ville" },
    { "Siret", "Siret", "Siret", "Siret" },
    { "Telephone", "Telephone", "Tel", "Tel" },
    { "Fax", "Fax", "Fax", "Fax" },
    { "Internet", "Internet", "Email", "Email" },
    { "APE", "APE", "APE", "" },
    { "NII", "NII", "", "" },
};

// Throws error 3420 when no company database is open; every function below that needs the company
// goes through here.
std::shared_ptr<dao::Database> companyDatabase()
{
    const auto& company = core::dataAccessSettings().companyDatabase;
    if (!company)
        throw vb::RuntimeError(3420, QStringLiteral("Aucune société n'est ouverte."));
    return company;
}

QString textOf(const dao::Recordset& rs, const QString& field)
{
    // A null field value comes back as text through NullToText instead of failing the conversion.
    return core::NullToText(rs.value(field)).toString();
}

// Zero means no limit: a missing field or a field that is not text is never clipped.
int fieldSize(const dao::Recordset& rs, const QString& field)
{
    const int index = rs.fieldIndex(field);
    if (index < 0)
        return 0;
    const dao::Field& definition = rs.Fields().at(index);
    return definition.Type == dao::dbText ? definition.effectiveSize() : 0;
}

void copyText(dao::Recordset& target, const QString& field, const QString& value)
{
    const int size = fieldSize(target, field);
    // Only text fields with a known size get the value clipped to that size.
    target.setValue(field, size > 0 ? app::ClipText(size, value) : value);
}

void copyFromMaster(dao::Recordset& target, const dao::Recordset& master, QChar letter)
{
    for (const CopiedField& copied : copiedFields) {
        // Any letter other than C or E reads the t column; callers pass only C, E or T.
        const char* source = letter == QLatin1Char('C') ? copied.c : letter == QLatin1Char('E') ? copied.e : copied.t;
        if (!*source)
            continue;
        QStringList parts;
        for (const QString& name : QString::fromUtf8(source).split(QLatin1Char(' ')))
            parts << textOf(master, name);
        copyText(target, QString::fromUtf8(copied.target), parts.join(QLatin1Char(' ')));
    }
    QString decimals, currency;
    switch (letter.toLatin1()) {
    case 'C':
        decimals = QStringLiteral("NbreDEc");
        currency = textOf(master, QStringLiteral("Monnaie"));
        break;
    case 'E':
        // For E and T the currency is derived from a flag: zero gives "F", any other value "E".
        decimals = QStringLiteral("DecPTot");
        currency = core::NumericValue(master.value(QStringLiteral("DossierEuro"))) == 0 ? QStringLiteral("F")
                                                                                           : QStringLiteral("E");
        break;
    default:
        decimals = QStringLiteral("DEcimaleTot");
        currency = core::NumericValue(master.value(QStringLiteral("Euro"))) == 0 ? QStringLiteral("F")
                                                                                    : QStringLiteral("E");
        break;
    }
    // The decimal count is cut to a 16-bit integer, so 2.7 in the master is written as 2.
    target.setValue(QStringLiteral("NbreDEc"), vb::Variant(int16_t(core::NumericValue(master.value(decimals)))));
    copyText(target, QStringLiteral("Monnaie"), currency);
}

// The file of the master's data, whatever the case of its name on disk.
QString masterDatabasePath(const QString& databaseFile)
{
    const QString folder = linkedAppState().RepertAppMaitre;
    // An empty result means the master's file is out of reach; callers treat it so.
    if (folder.isEmpty() || databaseFile.isEmpty())
        return {};
    const win::ResolvedPath resolved = win::PathResolver(folder).resolve(databaseFile);
    // The path is returned only when the resolver both resolved the name and found the file.
    return resolved.ok && resolved.exists ? QFileInfo(resolved.path).absoluteFilePath() : QString();
}

// A write refused (another station changed the record at the same moment) keeps the record as
// it is; the settings are read from it all the same.
void writeRecord(dao::Recordset& record)
{
    // A record still in edit mode after a refused write is cancelled, so the recordset does not
    // stay half-edited.
    if (core::UpdateRecord(record, core::appState().automationServer) != core::WriteOk
        && record.EditMode() != dao::dbEditNone)
        record.CancelUpdate();
    // The cursor goes back to the first record, from which the caller reads the settings.
    core::SafeMoveFirst(record);
}

// The record's values as texts of their kind, all but the date of the last write.
std::vector<vb::Variant> valuesOf(const dao::Recordset& record)
{
    std::vector<vb::Variant> values;
    // The date of the last write is left out because it is set only after the comparison, when
    // there is a change.
    for (const dao::Field& field : record.Fields())
        if (field.Name.compare(QLatin1String("datedermodif"), Qt::CaseInsensitive) != 0)
            values.push_back(record.value(field.Name));
    return values;
}

// How long a change of the company's structure waits for the other stations, as every write does.
constexpr int kStationWaitMs = 120000;

// Stations opening a freshly linked company at the same moment all bring its attached tables
// and relations: a change that meets another station's lock waits for it, reading the catalogue
// again before each new try, where it may find the work done.
template <typename F>
void retryWhileStationsWork(dao::Database& company, F&& change)
{
    bool again = false;
    RetryWhileLocked(
        [&] {
            // std::exchange returns false on the first try, so the catalogue is refreshed only
            // before the later tries.
            if (std::exchange(again, true))
                company.refresh();
            change();
            return 0;
        },
        kStationWaitMs);
}

// Reopens Echeance and Reglement as tables with their indexes, after LinkTableWithRelation closed
// them to change the relations.
void reopenShared(dao::Database& company)
{
    LinkedAppState& state = linkedAppState();
    RetryWhileLocked([&] {
        // Both recordsets are opened again on each try, so a lock on either one retries the whole
        // pair.
        state.RsEcheance = core::OpenRecordset(company, QStringLiteral("Echeance"), dao::dbOpenTable);
        state.RsEcheance->setIndex(QStringLiteral("Echeance"));
        state.RsReglement = core::OpenRecordset(company, QStringLiteral("Reglement"), dao::dbOpenTable);
        state.RsReglement->setIndex(QStringLiteral("NumRgl"));
        return 0;
    }, kStationWaitMs);
}

} // namespace

// The key in section RELATION of the company's settings holding the letter of the previous master.
QString PreviousMasterKey()
{
    return QStringLiteral("AncienMaitre");
}

// The key in section RELATION whose non-empty value says the attaching is still owed.
QString AttachPendingKey()
{
    return QStringLiteral("LiensARefaire");
}

QStringList AttachedTablesOf(const QString& letter)
{
    // The letter is matched without regard to case; any other letter, C included, attaches no
    // table.
    const QString upper = letter.toUpper();
    if (upper == QLatin1String("P"))
        return { QStringLiteral("ClientDef"), QStringLiteral("Fournisseur") };
    if (upper == QLatin1String("E"))
        return { QStringLiteral("Client"), QStringLiteral("Fournisseur") };
    if (upper == QLatin1String("T"))
        return { QStringLiteral("Client") };
    if (upper == QLatin1String("O"))
        return { QStringLiteral("PlanTiers") };
    return {};
}

QString AttachedJoinFieldOf(const QString& letter)
{
    // O joins on Compte; every other letter joins on Code.
    return letter.toUpper() == QLatin1String("O") ? QStringLiteral("Compte") : QStringLiteral("Code");
}

QString AttachedThirdPartyType(const QString& table)
{
    // Matched without regard to case; PlanTiers and other tables give an empty type.
    if (table.compare(QLatin1String("Client"), Qt::CaseInsensitive) == 0
        || table.compare(QLatin1String("ClientDef"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("C");
    if (table.compare(QLatin1String("Fournisseur"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("F");
    return {};
}

QStringList LinkedListTypes()
{
    // The view types of linked lists, removed from SysVues by DropLinkedWorkTables.
    return { QStringLiteral("LECHC"), QStringLiteral("LECHF"), QStringLiteral("LRGLC"), QStringLiteral("LRGLF") };
}

void LoadCompanyFromLinkedApp()
{
    LinkedAppState& state = linkedAppState();
    auto company = companyDatabase();
    auto record = core::OpenRecordset(*company, QStringLiteral("DefSte"), dao::dbOpenTable);
    const QString letter = SourceAppLetter(state.CodeAppMaitre);
    std::shared_ptr<dao::Database>* handle = letter.isEmpty() ? nullptr : state.handleOf(letter);
    // The master is used only when its handle exists, is not null and is open.
    std::shared_ptr<dao::Database> master = handle && *handle && (*handle)->isOpen() ? *handle : nullptr;
    bool copied = false;
    QString retention;

    // Only C, E and T masters have their DefSte copied; for any other letter the company's own
    // record is kept or a default one made.
    const bool copiable = letter == QLatin1String("C") || letter == QLatin1String("E") || letter == QLatin1String("T");
    if (master && copiable) {
        auto source = master->OpenRecordset(QStringLiteral("Defste"), dao::dbOpenTable);
        // Nothing is copied when the master's Defste has no first record.
        if (core::SafeMoveFirst(*source) == core::WriteOk) {
            // An empty DefSte in the company gets a new record; otherwise the first record is
            // edited.
            const bool adding = record->BOF() && record->isEOF();
            std::vector<vb::Variant> before;
            if (adding)
                record->AddNew();
            else {
                record->MoveFirst();
                // The snapshot is taken before Edit and compared with the values after the copy.
                before = valuesOf(*record);
                record->Edit();
            }
            copyFromMaster(*record, *source, letter.at(0));
            // Every opening copies the master's record: written only when it brings a change, so
            // that an opening never waits on another station's transaction for nothing.
            if (adding || valuesOf(*record) != before) {
                record->setValue(QStringLiteral("datedermodif"), vb::Now());
                writeRecord(*record);
            } else {
                // An unchanged record leaves edit mode without a write.
                record->CancelUpdate();
            }
            // The copy counts as done even when the write was refused, so no default record is
            // made over it.
            copied = true;
            // Only an E master gives the retention account, and only when its DefSteCompta exists
            // and has a record.
            if (letter == QLatin1String("E") && master->tableExists(QStringLiteral("DefSteCompta"))) {
                auto accounts = master->OpenRecordset(QStringLiteral("DefSteCompta"), dao::dbOpenTable);
                if (!accounts->BOF() && !accounts->isEOF())
                    retention = textOf(*accounts, QStringLiteral("CompteRG"));
                accounts->Close();
            }
        }
        source->Close();
    }
    // A default record is made only when nothing was copied and the company's DefSte is still
    // empty.
    if (!copied && record->BOF() && record->isEOF()) {
        const vb::Variant today = core::FixDateCentury(vb::Variant(vb::Today()));
        const vb::Variant changeover = core::FixDateCentury(vb::Variant(QStringLiteral("01/01/02")));
        record->AddNew();
        record->setValue(QStringLiteral("Nom"), QStringLiteral("Société"));
        record->setValue(QStringLiteral("NbreDEc"), vb::Variant(int16_t(2)));
        // The currency is "F" when today falls before the changeover date, both read through the
        // century fix, and "E" from then on.
        record->setValue(QStringLiteral("Monnaie"),
            today.toDate().serial() < changeover.toDate().serial() ? QStringLiteral("F") : QStringLiteral("E"));
        record->setValue(QStringLiteral("datedermodif"), vb::Now());
        writeRecord(*record);
    }

    CompanySettings& settings = companySettings();
    if (!record->BOF() && !record->isEOF()) {
        // A negative or missing decimal count becomes zero.
        const int decimals = qMax(0, int(core::NumericValue(core::FieldValue(*record, QStringLiteral("NbreDEc")))));
        settings.apply(textOf(*record, QStringLiteral("Nom")), textOf(*record, QStringLiteral("Monnaie")), decimals);
    }
    // For an E master the retention account is set even when empty, clearing any earlier one.
    if (letter == QLatin1String("E"))
        settings.CompteRetenue = retention;
    core::programState().companyName = settings.NomSociete;
    app::WriteCompanyVersions();
    record->Close();
}

namespace {

// Each station may reach the data folder by a path of its own: the master's file is recorded from
// the company's folder, through which every station finds it under its own path. Files that share
// no folder with the company (another root) keep their full path.
QString linkedFileFrom(const QString& companyFile, const QString& databasePath)
{
    // With a company file /data/soc/Vestrel.mdb and a master /data/app/base.mdb, both paths start
    // with "data" and the result is ../app/base.mdb; a master under /other keeps its full path.
    const QString folder = QFileInfo(companyFile).absolutePath();
    const QString file = QFileInfo(databasePath).absoluteFilePath();
    const QString top = folder.section(QLatin1Char('/'), 1, 1);
    if (top.isEmpty() || file.section(QLatin1Char('/'), 1, 1) != top)
        return file;
    return QDir(folder).relativeFilePath(file);
}

} // namespace

void AttachLinkedTable(const QString& databasePath, const QString& table)
{
    auto company = companyDatabase();
    // Any table of that name ends the call, whether attached or the company's own.
    if (company->tableExists(table))
        return;
    // Error 3024 carries the path as its description when it is empty or not a file.
    if (databasePath.isEmpty() || !QFileInfo(databasePath).isFile())
        throw vb::RuntimeError(3024, databasePath);
    dao::TableDef attached;
    attached.Name = table;
    attached.Connect = QStringLiteral(";DATABASE=") + linkedFileFrom(company->Name(), databasePath);
    attached.SourceTableName = table;
    retryWhileStationsWork(*company, [&] {
        // The check is made again on each try, after the refresh of the catalogue, where another
        // station may have attached it.
        if (company->tableExists(table))
            return;
        try {
            company->appendTableDef(attached);
        } catch (const vb::RuntimeError& error) {
            // Another station opening the company attached it a moment ago.
            if (error.number() == dao::err::DuplicateKey) {
                // After the refresh a table found there ends the try; otherwise the duplicate key
                // error is not among those swallowed below and is thrown again.
                company->refresh();
                if (company->tableExists(table))
                    return;
            }
            // These errors mean the table is there already and are swallowed.
            if (error.number() != dao::err::TableExists && error.number() != 3012
                && error.number() != dao::err::ObjectExists)
                throw;
        }
    });
}

// Relations are named by the table and the foreign table in capitals, so Client with Echeance
// gives CLIENTECHEANCE.
void LinkTableWithRelation(const QString& table, const QString& field, const QString& foreignTable,
    const QString& databaseFile)
{
    LinkedAppState& state = linkedAppState();
    auto company = companyDatabase();
    AttachLinkedTable(masterDatabasePath(databaseFile), table);

    // Both shared recordsets are closed before the relations change and opened again by
    // reopenShared at the end.
    core::CloseRecordset(state.RsEcheance);
    core::CloseRecordset(state.RsReglement);
    const QString name = (table + foreignTable).toUpper();
    retryWhileStationsWork(*company, [&] {
        // A relation of the same name, in any case, means the work is already done.
        for (const dao::Relation& relation : company->relations())
            if (relation.Name.compare(name, Qt::CaseInsensitive) == 0)
                return;
        dao::Relation relation;
        relation.Name = name;
        relation.Table = table;
        relation.ForeignTable = foreignTable;
        // Not enforced: rows of the foreign table need no matching row in the attached table.
        relation.Attributes = dao::dbRelationDontEnforce;
        relation.Fields = { { field, field } };
        try {
            company->appendRelation(relation);
        } catch (const vb::RuntimeError& error) {
            // The catalogue's key on the name: another station added it between the look and the write.
            if (error.number() != dao::err::ObjectExists && error.number() != 3012 && error.number() != dao::err::DuplicateKey)
                throw;
        }
    });
    reopenShared(*company);
}

void LoadComplementaryNames(bool firstLink, bool all)
{
    const QString letter = SourceAppLetter(linkedAppState().CodeAppMaitre);
    const app::SharedUtilityServices& utilities = app::sharedUtilityServices();
    utilities.WaitPointer(true);
    core::errorServices().ShowStatusMessage(
        QStringLiteral("Veuillez patienter durant le chargement d'informations complémentaires ..."));
    // The guard clears the status message and the wait pointer on every exit, an exception from
    // the linking included.
    struct Restore {
        const app::SharedUtilityServices& utilities;
        ~Restore()
        {
            core::errorServices().ShowStatusMessage({});
            utilities.WaitPointer(false);
        }
    } restore { utilities };

    // A first link drops the work tables first, all four names when all is set.
    if (firstLink)
        DropLinkedWorkTables(all);
    const QStringList tables = AttachedTablesOf(letter);
    const QString field = AttachedJoinFieldOf(letter);
    const QString file = SourceAppDatabase(letter);
    // All tables are linked to Echeance, then to Reglement: an E master gives four relations,
    // Client and Fournisseur with each.
    for (const QString& foreign : { QStringLiteral("Echeance"), QStringLiteral("Reglement") })
        for (const QString& table : tables)
            LinkTableWithRelation(table, field, foreign, file);
}

void DropLinkedWorkTables(bool all, bool keepViews)
{
    LinkedAppState& state = linkedAppState();
    try {
        auto company = companyDatabase();
        // The tables to drop are those of the previous master recorded in the settings, not of the
        // current one.
        const QString previous = core::ReadCompanyIni(QStringLiteral("RELATION"), PreviousMasterKey()).trimmed();
        QStringList tables = AttachedTablesOf(previous);
        // With all set, every attached table name any master uses is dropped, whatever the
        // previous master was.
        if (all)
            tables = QStringList { QStringLiteral("ClientDef"), QStringLiteral("Fournisseur"), QStringLiteral("Client"),
                QStringLiteral("PlanTiers") };
        for (const QString& table : tables) {
            retryWhileStationsWork(*company, [&] {
                // Only an attached table is a work table: a table of the company's own stays.
                if (company->tableExists(table) && company->tableDef(table).isAttached())
                    company->deleteTableDef(table);
            });
        }
        // keepViews leaves the saved linked lists in SysVues.
        if (!keepViews && company->tableExists(QStringLiteral("SysVues"))) {
            QStringList conditions;
            for (const QString& type : LinkedListTypes())
                conditions << QStringLiteral("(typevue = '") + type + QStringLiteral("')");
            retryWhileStationsWork(*company, [&] {
                company->Execute(QStringLiteral("Delete * from sysvues where (") + conditions.join(QStringLiteral(" or "))
                    + QStringLiteral(")"));
            });
        }
    } catch (const vb::RuntimeError& error) {
        // Any runtime error, no open company included, ends the dropping and leaves its text in
        // MessageLien instead of being thrown.
        state.MessageLien = error.description();
    }
}

void RepairLinkedWorkTables()
{
    core::ProgramState& program = core::programState();
    std::shared_ptr<dao::Database> opened;
    // With no company open, the company's database is opened just for this call; if that fails
    // nothing is done and no pending mark is written.
    if (!core::dataAccessSettings().companyDatabase && !program.companyFolder.isEmpty()) {
        try {
            opened = core::OpenDatabase(program.companyFolder + QStringLiteral("Vestrel.mdb"));
            core::dataAccessSettings().companyDatabase = opened;
        } catch (const vb::RuntimeError&) {
            return;
        }
    }
    DropLinkedWorkTables(true, true);
    // The mark makes the next RefreshAttachedTables attach the tables again.
    core::WriteCompanyIni(QStringLiteral("RELATION"), AttachPendingKey(), QStringLiteral("1"));
    if (opened) {
        // The settings let go of the database before it is closed, so they do not keep a closed
        // database.
        core::dataAccessSettings().companyDatabase.reset();
        core::CloseDatabase(opened);
    }
}

void RefreshAttachedTables()
{
    const LinkedAppState& state = linkedAppState();
    const QString letter = SourceAppLetter(state.CodeAppMaitre);
    const QString previous = core::ReadCompanyIni(QStringLiteral("RELATION"), PreviousMasterKey()).trimmed();
    const bool pending = !core::ReadCompanyIni(QStringLiteral("RELATION"), AttachPendingKey()).trimmed().isEmpty();
    // Compared without regard to case; an empty previous letter against a current one counts as a
    // change.
    const bool changed = previous.compare(letter, Qt::CaseInsensitive) != 0;
    if (!changed && !pending)
        return;
    // A master out of reach now would leave the company without its tables until the master
    // changes again: the attaching is owed to the next opening instead. So is it when the link
    // check could not open the master's file: attaching from it would fail the same way.
    if (!AttachedTablesOf(letter).isEmpty()
        && (state.openingFailed || masterDatabasePath(SourceAppDatabase(letter)).isEmpty())) {
        core::WriteCompanyIni(QStringLiteral("RELATION"), AttachPendingKey(), QStringLiteral("1"));
        return;
    }
    // A change of master: the old master's tables would still be found under the same names.
    if (changed && !previous.isEmpty())
        DropLinkedWorkTables(false);
    // With no previous master the first-link drop finds no tables to remove but still clears the
    // linked list views.
    LoadComplementaryNames(changed && previous.isEmpty());
    // The pending mark is removed only after loading ended without an exception.
    if (pending)
        core::DeleteIniKey(core::programState().companyProfile, QStringLiteral("RELATION"), AttachPendingKey());
}

} // namespace fo::link
