// The parameter library.
#include "reportdesign/ParamLibrary.h"

#include "core/data/DataAccess.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"
#include "report/layouts/EditionParam.h"
#include "report/layouts/LayoutData.h"
#include "platform/dao/TransactionScope.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace fo::reportdesign {

namespace {

const QString ImportTitle = QStringLiteral("Import de paramétrage(s)");
const QString InitTable = QStringLiteral("Init");
const QString ParamTable = QStringLiteral("Param");
const QString KeyIndex = QStringLiteral("TypNum");

// Gives an empty string for a null or empty value, so callers can trim, upper-case and compare the
// result without checking the variant first.
QString textOf(const dao::Recordset& rs, const QString& field)
{
    const vb::Variant v = rs.value(field);
    return v.isNull() || v.isEmpty() ? QString() : v.toString();
}


// A new library's `Init` table holds a byte version and the program name in 15 characters, the
// same length as the `left(15)` cut that both open functions apply to the program name.
dao::TableDef initDefinition()
{
    dao::TableDef init;
    init.Name = InitTable;
    init.Fields = { dao::Field(QStringLiteral("Version"), dao::dbByte),
        dao::Field(QStringLiteral("Logiciel"), dao::dbText, 15) };
    return init;
}

// The company table's fields and indexes, without its descriptive properties.
dao::TableDef paramDefinition(dao::Database& company)
{
    dao::TableDef param = company.tableDef(ParamTable);
    param.Properties.clear();
    param.Connect.clear();
    param.SourceTableName.clear();
    // The properties of each field and each index are cleared as well, not only the table's own.
    for (dao::Field& field : param.Fields)
        field.Properties.clear();
    for (dao::Index& index : param.Indexes)
        index.Properties.clear();
    return param;
}

// The row with that key, found by walking the table: a library's indexes are not relied upon.
bool seekRow(dao::Recordset& rs, const QString& type, int number)
{
    // An empty recordset is both EOF and BOF, so the search returns false here without calling
    // MoveFirst.
    if (rs.isEOF() && rs.BOF())
        return false;
    rs.MoveFirst();
    while (!rs.isEOF()) {
        // The type is compared trimmed and without regard to case, and the number as an integer.
        // For example, a stored "abc " with 3 matches type "ABC" and number 3. The first matching
        // row in table order wins.
        if (textOf(rs, QStringLiteral("TypParam")).trimmed().compare(type, Qt::CaseInsensitive) == 0
            && rs.value(QStringLiteral("NumParam")).toInt() == number)
            return true;
        rs.MoveNext();
    }
    return false;
}

// Every field both tables have, by name, but those the caller sets itself.
void copyByName(const dao::Recordset& from, dao::Recordset& to, const QStringList& skipped)
{
    // Only the destination's fields are walked, so a field that only the source has is ignored.
    // Counter fields are skipped because the engine fills them.
    for (const dao::Field& field : to.Fields()) {
        if (field.isCounter() || skipped.contains(field.Name, Qt::CaseInsensitive)
            || from.fieldIndex(field.Name) < 0)
            continue;
        // Binary fields are copied as bytes, and only when both sides are binary. A binary field
        // paired with a non-binary field of the same name is left unset rather than converted.
        if (field.Type == dao::dbLongBinary
            || from.Fields()[size_t(from.fieldIndex(field.Name))].Type == dao::dbLongBinary) {
            if (field.Type == from.Fields()[size_t(from.fieldIndex(field.Name))].Type)
                to.setBytes(field.Name, from.bytes(field.Name));
        } else
            to.setValue(field.Name, from.value(field.Name));
    }
}

} // namespace

std::unique_ptr<ParamLibrary> ParamLibrary::openForImport(
    const QString& path, const QString& program, QString* message)
{
    // Every later step tests whether the message is still empty to decide whether to go on, so a
    // returned library always comes with an empty message.
    message->clear();
    const QString missingInit = QStringLiteral(
        "!#Les informations d'initialisation sont absentes@l'import de paramétrage est impossible !");
    std::shared_ptr<dao::Database> db;
    try {
        db = dao::DBEngine::instance().Workspaces(0).OpenDatabase(path, false, true);
        if (!db->checkIntegrity().isEmpty()) {
            *message = QStringLiteral(
                "!#La bibliothèque sélectionnée est endommagée !@Impossible d'effectuer l'import.");
        } else if (!db->tableExists(InitTable)) {
            *message = missingInit;
        } else {
            auto init = db->OpenRecordset(InitTable, dao::dbOpenTable);
            // The checks run in order. A missing row, a missing field or a null version gives the
            // initialisation message. Next comes the version: with Version 7 here, a library
            // stamped 8 is refused and one stamped 6 is accepted. Last comes the program name.
            if (init->isEOF() || init->fieldIndex(QStringLiteral("Version")) < 0
                || init->fieldIndex(QStringLiteral("Logiciel")) < 0
                || init->value(QStringLiteral("Version")).isNull()) {
                *message = missingInit;
            } else if (init->value(QStringLiteral("Version")).toInt() > Version) {
                *message = QStringLiteral("!#La version de ces paramétrages n'est pas compatible "
                                          "!@Impossible d'effectuer l'import.");
            } else if (textOf(*init, QStringLiteral("Logiciel")).trimmed().toUpper()
                != program.trimmed().toUpper().left(15)) {
                *message = QStringLiteral("!#Ces paramétrages ne sont pas exportés par ce logiciel "
                                          "!@Impossible d'effectuer l'import.");
            }
            init->Close();
        }
        if (message->isEmpty()) {
            // The library is built before the rows are read because `rows()` reads through its
            // `m_db`.
            std::unique_ptr<ParamLibrary> library(new ParamLibrary(db));
            std::vector<ParamSetRow> rows;
            try {
                // A missing `Param` table, or one that `ReadRows` rejects by raising, counts as
                // holding no rows. The user then gets the "nothing to import" message instead of
                // the engine's error.
                rows = db->tableExists(ParamTable) ? library->rows() : std::vector<ParamSetRow>();
            } catch (const vb::RuntimeError&) {
                rows.clear();
            }
            if (!rows.empty())
                return library;
            // Resetting `m_db` keeps the library's destructor from closing the database, so that
            // it is closed only once, below.
            library->m_db.reset();
            *message
                = QStringLiteral("!#La base sélectionnée de comprend pas@de paramétrage(s) à importer !");
        }
    } catch (const vb::RuntimeError& e) {
        *message = QStringLiteral("!#Problème durant l'Import/Export (%1)").arg(e.number());
    }
    // Reached on every refusal: the database opened for the checks is closed and nothing is
    // returned. On success the library keeps the database open instead.
    if (db)
        db->Close();
    return nullptr;
}

std::unique_ptr<ParamLibrary> ParamLibrary::openForExport(
    const QString& path, dao::Database& company, const QString& program, QString* message)
{
    message->clear();
    // The name is normalised exactly as `openForImport` compares it, so a library written here
    // passes that check for the same program.
    const QString name = program.trimmed().toUpper().left(15);
    std::shared_ptr<dao::Database> db;
    try {
        dao::Workspace& ws = dao::DBEngine::instance().Workspaces(0);
        // An existing file is opened for writing. A missing one is created empty and then receives
        // both tables below.
        db = QFileInfo::exists(path) ? ws.OpenDatabase(path) : ws.CreateDatabase(path);
        if (!db->tableExists(ParamTable) || !db->tableExists(InitTable)) {
            // The scope is committed only after both appends have succeeded. An error raised by
            // either append leaves the scope uncommitted and goes to the handler below.
            dao::TransactionScope transaction(db->workspace());
            if (!db->tableExists(ParamTable))
                db->appendTableDef(paramDefinition(company));
            if (!db->tableExists(InitTable))
                db->appendTableDef(initDefinition());
            transaction.commit();
            // The database is refreshed after its table definitions change and before the `Init`
            // recordset is opened.
            db->refresh();
        }
        auto init = db->OpenRecordset(InitTable, dao::dbOpenTable);
        // A library whose `Init` is empty is claimed by this program: its row gets the current
        // version and the program name. A library with a filled `Init` gets the same version and
        // program checks as an import.
        if (init->isEOF()) {
            init->AddNew();
            init->setValue(QStringLiteral("Version"), vb::Variant(quint8(Version)));
            init->setValue(QStringLiteral("Logiciel"), vb::Variant(name));
            init->Update();
        } else if (init->value(QStringLiteral("Version")).toInt() > Version) {
            *message = QStringLiteral(
                "!#La bibliothèque sélectionnée comprend des versions@ de paramétrages non compatibles !@"
                "Impossible d'effectuer l'export.");
        } else if (textOf(*init, QStringLiteral("Logiciel")).trimmed().toUpper() != name) {
            *message = QStringLiteral(
                "!#La bibliothèque sélectionnée comprend des  paramétrages@d'un autre logiciel !@"
                "Impossible d'effectuer l'export.");
        }
        init->Close();
        if (message->isEmpty())
            return std::unique_ptr<ParamLibrary>(new ParamLibrary(db));
    } catch (const vb::RuntimeError& e) {
        *message = QStringLiteral("!#Problème durant l'Import/Export (%1)").arg(e.number());
    }
    if (db)
        db->Close();
    return nullptr;
}

// The destructor closes the database unless `openForImport` reset the pointer after a refusal.
ParamLibrary::~ParamLibrary()
{
    if (m_db)
        m_db->Close();
}

std::vector<ParamSetRow> ParamLibrary::rows()
{
    return ParamSetList::ReadRows(*m_db);
}

bool ParamLibrary::contains(const QString& type, int number)
{
    auto rs = m_db->OpenRecordset(ParamTable, dao::dbOpenTable);
    const bool found = seekRow(*rs, type, number);
    rs->Close();
    return found;
}

bool ParamLibrary::readSet(const QString& type, int number, LibraryParamSet* set, QString* message)
{
    message->clear();
    auto rs = m_db->OpenRecordset(ParamTable, dao::dbOpenTable);
    if (!seekRow(*rs, type, number)) {
        *message = QStringLiteral("!#Ce paramétrage vient d'être supprimé.@Import impossible !");
        return false;
    }
    const QString damaged = QStringLiteral("!#Ce paramétrage est endommagé.@Import impossible !");
    // The set's type comes from the row itself, trimmed and upper-cased, while the number is the
    // one asked for.
    set->type = textOf(*rs, QStringLiteral("TypParam")).trimmed().toUpper();
    set->number = number;
    set->name = textOf(*rs, QStringLiteral("NomParam"));
    // The `Data` field must exist, be binary and be no larger than MaxDataBytes. Its size is
    // checked before any bytes are read, so a 20 MB field is refused as damaged without being
    // loaded.
    if (rs->fieldIndex(QStringLiteral("Data")) < 0
        || rs->Fields()[size_t(rs->fieldIndex(QStringLiteral("Data")))].Type != dao::dbLongBinary
        || rs->FieldSize(QStringLiteral("Data")) > MaxDataBytes) {
        *message = damaged;
        return false;
    }
    set->data = report::EditionParamStore::dataOf(*rs, nullptr);
    // A row without a `Version` field, or with a null one, is read as the current layout version.
    set->version
        = rs->fieldIndex(QStringLiteral("Version")) >= 0 && !rs->value(QStringLiteral("Version")).isNull()
        ? rs->value(QStringLiteral("Version")).toInt()
        : report::LayoutData::CurrentVersion;
    rs->Close();
    report::EditionLayout layout;
    // The bytes are parsed as a layout of that version. Any error text marks the set as damaged,
    // and the script is taken only from a parse that succeeded.
    if (!report::LayoutData::read(set->data, set->version, layout).isEmpty()) {
        *message = damaged;
        return false;
    }
    set->script = layout.script;
    return true;
}

int ParamLibrary::exportSet(dao::Database& company, const QString& type, int number)
{
    auto from = company.OpenRecordset(ParamTable, dao::dbOpenTable);
    // The company table is searched through its `TypNum` index, unlike the library. The type is
    // upper-cased and the number passed as a 16-bit integer.
    from->setIndex(KeyIndex);
    from->Seek(QStringLiteral("="), { vb::Variant(type.toUpper()), vb::Variant(qint16(number)) });
    if (from->NoMatch())
        throw vb::RuntimeError(3021, QStringLiteral("Aucun enregistrement en cours."));
    auto to = m_db->OpenRecordset(ParamTable, dao::dbOpenTable);
    // A library row with the same type and number is edited in place, so exporting a set twice
    // keeps a single row. Otherwise a row is added.
    if (seekRow(*to, type, number))
        to->Edit();
    else
        to->AddNew();
    // Nothing is skipped, so the key fields are copied too, and the library row takes the
    // company's type, number and name.
    copyByName(*from, *to, {});
    const int status = core::UpdateRecord(*to);
    to->Close();
    from->Close();
    return status;
}

QStringList ParamLibrary::ExecuteLines(const QString& script)
{
    // The split accepts all three line-end forms, so CRLF, CR and LF scripts give the same lines.
    static const QRegularExpression lineEnds(QStringLiteral("\r\n|\r|\n"));
    QStringList found;
    for (const QString& line : script.split(lineEnds)) {
        const QString trimmed = line.trimmed();
        // A line whose first non-blank character is a single quote is a comment and is skipped.
        // Any other line containing EXECUTE in any case is kept, trimmed. For example, "  '
        // EXECUTE x" is skipped and "  execute Proc" is kept as "execute Proc".
        if (!trimmed.startsWith(QLatin1Char('\''))
            && trimmed.contains(QLatin1String("EXECUTE"), Qt::CaseInsensitive))
            found << trimmed;
    }
    return found;
}

int ParamLibrary::ImportNumber(const QList<int>& used, int maximum)
{
    // For example, used {1, 2, 4} with maximum 5 gives 3, and used {1, 2} with maximum 2 gives 0.
    for (int n = 1; n <= maximum; ++n)
        if (!used.contains(n))
            return n;
    return 0;
}

int ParamLibrary::importSet(
    dao::Database& company, const LibraryParamSet& set, int number, const QString& name)
{
    auto from = m_db->OpenRecordset(ParamTable, dao::dbOpenTable);
    // The source row is found by the set's own type and number in the library, not by the new
    // number it receives in the company.
    if (!seekRow(*from, set.type, set.number))
        throw vb::RuntimeError(3021, QStringLiteral("Aucun enregistrement en cours."));
    auto to = company.OpenRecordset(ParamTable, dao::dbOpenTable);
    to->AddNew();
    // The skipped fields are written explicitly below, so the library's key, name, flag, data and
    // version never overwrite the values chosen for the import.
    copyByName(*from, *to,
        { QStringLiteral("TypParam"), QStringLiteral("NumParam"), QStringLiteral("NomParam"),
            QStringLiteral("Modifiable"), QStringLiteral("Data"), QStringLiteral("Version") });
    to->setValue(QStringLiteral("TypParam"), vb::Variant(set.type));
    to->setValue(QStringLiteral("NumParam"), vb::Variant(qint16(number)));
    to->setValue(QStringLiteral("NomParam"), vb::Variant(name));
    // An imported set is the company's own from now on: its user may change it.
    to->setValue(QStringLiteral("Modifiable"), vb::Variant(true));
    // The bytes checked, not the row read again.
    to->setBytes(QStringLiteral("Data"), set.data);
    // A version is written only when the company's `Param` table has that field.
    if (to->fieldIndex(QStringLiteral("Version")) >= 0)
        to->setValue(QStringLiteral("Version"), vb::Variant(qint16(set.version)));
    const int status = core::UpdateRecord(*to);
    to->Close();
    from->Close();
    return status;
}

} // namespace fo::reportdesign
