/*
 * Upgrades a company's data after a version change and refreshes its standard print parameters
 * from the installation's reference. StepsDue picks named steps from the old version number.
 * UpgradeForVersion runs the database steps inside one workspace transaction and the hook steps of
 * other subsystems after the commit. A Param row's Data holds a length-prefixed script whose
 * origin tag marks the standard sets that are deleted and copied again from the reference
 * parameter database. After a successful run, StampVersionLine copies the matching version line
 * from the reference file into the company file, and UpgradeDatabases opens and closes the
 * databases around each run.
 */
#include "admin/reorganisation/VersionUpgrade.h"

#include "app/company/CompanyFolders.h"
#include "app/company/CompanyVersions.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/RuntimeError.h"
#include "platform/win/CodePage.h"

#include <QSet>
#include <QtEndian>
#include <set>

namespace fo::admin {

namespace {

// Range of NumParam values given to copied standard sets: each copy takes the lowest number in
// this range not yet used by its type.
constexpr int FirstFreeNumber = 1;
constexpr int LastFreeNumber = 99;

// Types are compared trimmed and upper-case, so " lechdc" seeks as "LECHDC".
QString upperType(const QString& type) { return type.trimmed().toUpper(); }

// The origin tag of a Param row's script; "" when its Data is damaged or has none.
QString tagOfRow(const dao::Recordset& row)
{
    // The script bytes are decoded as Windows-1252 before the tag search.
    QByteArray script;
    if (!VersionUpgrade::ScriptOf(row.bytes(QStringLiteral("Data")), &script))
        return {};
    return VersionUpgrade::FindScriptOriginTag(win::fromCp1252(script));
}

// A database without the parameter table (a company made before the structure check gave it
// one) has no standard set to refresh.
bool hasParamTable(dao::Database* db)
{
    // Both the table and its TypNum index are needed, because the delete and copy steps seek on
    // that index; a null database counts as having no table.
    return db && db->tableExists(QStringLiteral("Param")) && db->tableDef(QStringLiteral("Param")).index(QStringLiteral("TypNum"));
}

// True while the cursor is on a row of the given type. Scans seek to the first row of the type and
// stop here at the end of the table or at the next type.
bool sameType(const dao::Recordset& row, const QString& type)
{
    return !row.isEOF() && row.value(QStringLiteral("TypParam")).toString().trimmed().compare(type, Qt::CaseInsensitive) == 0;
}

// One PieceBillet row: code, label, and the value as the SQL literal text that is inserted
// unchanged.
struct Denomination {
    int code;
    const char* label;
    const char* value;
};

// Codes 25 to 48 in order. Rows with an empty label and value "0" are inserted too, so every code
// in the range ends up present.
const Denomination kEuroDenominations[] = {
    {25, "Billet 500", "500"}, {26, "Billet 200", "200"}, {27, "Billet 100", "100"}, {28, "Billet 50", "50"},
    {29, "Billet 20", "20"}, {30, "Billet 10", "10"}, {31, "Billet 5", "5"}, {32, "", "0"}, {33, "", "0"},
    {34, "", "0"}, {35, "", "0"}, {36, "", "0"}, {37, "Pièce de 2", "2"}, {38, "Pièce de 1", "1"},
    {39, "Pièce de 50 Cents", "0.5"}, {40, "Pièce de 20 Cents", "0.2"}, {41, "Pièce de 10 Cents", "0.1"},
    {42, "Pièce de 5 Cents", "0.05"}, {43, "Pièce de 2 Cents", "0.02"}, {44, "Pièce de 1 Cent", "0.01"},
    {45, "", "0"}, {46, "", "0"}, {47, "", "0"}, {48, "", "0"},
};

} // namespace

VersionUpgrade::VersionUpgrade(VersionUpgradeEnvironment environment) : m_env(std::move(environment)) {}

// Type and origin tag pairs refreshed by ParametragesStandards1. "LIBRE" appears with three tags,
// and each pair is deleted and copied on its own.
QList<StandardParamPair> VersionUpgrade::FirstStepPairs()
{
    return {{"LECHDC", "ECHDCC"}, {"LECHDF", "ECHDFF"}, {"LIBRE", "LIBTRAITE"},
            {"LISTEREL", "L_REL_C"}, {"LIBRE", "LIBNREMIS"}, {"LIBRE", "LIBAVOIR"}};
}

QList<StandardParamPair> VersionUpgrade::SecondStepPairs()
{
    return {{"LCONSC", "CONSC GDLBM"}, {"LRGLDC", "RGLDC CAISSE"}, {"LCOMPTA", "COMPTA RUPTURE"}};
}

// The two groups add up: a version at or below both thresholds gets every step, first group first.
// A version above both gets none, and UpgradeForVersion then returns true at once.
QStringList VersionUpgrade::StepsDue(int oldVersion)
{
    QStringList steps;
    if (oldVersion <= FirstUpgradeThreshold)
        steps << QStringLiteral("LibelleReglement") << QStringLiteral("PositionsListes") << QStringLiteral("ParametragesStandards1");
    if (oldVersion <= SecondUpgradeThreshold)
        steps << QStringLiteral("ParametragesStandards2") << QStringLiteral("PieceBillet") << QStringLiteral("PreferencesJournaux")
              << QStringLiteral("NomsComplementaires");
    return steps;
}

// beforeStep is optional; with no hook a step starts silently.
void VersionUpgrade::step(const QString& name)
{
    if (m_env.beforeStep)
        m_env.beforeStep(name);
}

// Returns false with the message in error when a step throws. A failure in the first loop leaves
// the database unchanged. A failure in a hook step comes after the commit, so the committed
// changes stay.
bool VersionUpgrade::UpgradeForVersion(int oldVersion, QString* error)
{
    const QStringList steps = StepsDue(oldVersion);
    if (steps.isEmpty())
        return true;
    dao::Workspace& ws = *m_env.workspace;
    bool outside = false; // the steps of other subsystems run after the commit
    try {
        ws.BeginTrans();
        try {
            for (const QString& name : steps) {
                // These two steps call other subsystems. They run after the commit in the second
                // loop, in the order StepsDue gave them.
                if (name == QStringLiteral("PreferencesJournaux") || name == QStringLiteral("NomsComplementaires"))
                    continue;
                step(name);
                if (name == QStringLiteral("LibelleReglement"))
                    UpgradeFieldDescriptions(QStringLiteral("REGLEMENT"), QStringLiteral("libelle"), 60);
                else if (name == QStringLiteral("PositionsListes")) {
                    if (m_env.company->tableExists(QStringLiteral("SysPositListes"))) {
                        // Only list views of frmMenu get new heights. A company without
                        // SysPositListes skips this step.
                        m_env.company->Execute(QStringLiteral("update SysPositListes set Height = 6000 where ((TypeVue = 'LECHC' or TypeVue = "
                                                              "'LECHF') and NomParent = 'frmMenu')"),
                                               dao::dbFailOnError);
                        m_env.company->Execute(QStringLiteral("update SysPositListes set Height = 5200 where ((TypeVue = 'LRGLC' or TypeVue = "
                                                              "'LRGLF') and NomParent = 'frmMenu')"),
                                               dao::dbFailOnError);
                    }
                } else if (name == QStringLiteral("ParametragesStandards1"))
                    RefreshStandardParams(FirstStepPairs());
                else if (name == QStringLiteral("ParametragesStandards2"))
                    RefreshStandardParams(SecondStepPairs());
                else if (name == QStringLiteral("PieceBillet"))
                    UpgradeCashDenominations();
            }
            ws.CommitTrans();
        } catch (...) {
            // Any exception undoes every change made in the first loop, then goes on to the outer
            // handlers.
            ws.Rollback();
            throw;
        }
        // From here the changes are committed, so an error message no longer starts with the
        // "nothing saved" prefix.
        outside = true;
        for (const QString& name : steps) {
            if (name == QStringLiteral("PreferencesJournaux")) {
                step(name);
                if (m_env.fillModeJournalPrefs)
                    m_env.fillModeJournalPrefs();
            } else if (name == QStringLiteral("NomsComplementaires")) {
                step(name);
                if (m_env.loadComplementaryNames)
                    m_env.loadComplementaryNames();
            }
        }
    } catch (const vb::RuntimeError& e) {
        if (error)
            *error = (outside ? QString() : QStringLiteral("Aucune modification enregistrée. ")) + e.description();
        return false;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

// Only an existing text field whose size differs is resized. For example, libelle at 40 becomes
// 60. A missing table or field, or a field of another type, is left alone.
void VersionUpgrade::UpgradeFieldDescriptions(const QString& table, const QString& field, int size)
{
    dao::Database& db = *m_env.company;
    if (!db.tableExists(table))
        return;
    const dao::TableDef& t = db.tableDef(table);
    const dao::Field* f = t.field(field);
    if (!f || f->Type != dao::dbText || f->Size == size)
        return;
    dao::Field resized = *f;
    resized.Size = size;
    // The table is rebuilt with its rows in one step: a failure keeps the old column.
    db.rebuildField(t.Name, f->Name, resized);
}

void VersionUpgrade::UpgradeCashDenominations()
{
    InsertEuroDenominations(*m_env.company);
}

// Adds each denomination code missing from PieceBillet and does nothing when the table is absent.
// When called from UpgradeForVersion it runs inside that transaction.
void InsertEuroDenominations(dao::Database& db)
{
    if (!db.tableExists(QStringLiteral("PieceBillet")))
        return;
    // Codes are read through a recordset that closes at the end of this block, before any insert.
    std::set<int> present;
    {
        auto rs = db.OpenRecordset(QStringLiteral("PieceBillet"), dao::dbOpenTable);
        while (!rs->isEOF()) {
            present.insert(rs->value(QStringLiteral("Code")).toInt());
            rs->MoveNext();
        }
    }
    // Only the codes missing: a table partly filled before gets the rest.
    for (const Denomination& d : kEuroDenominations) {
        if (present.count(d.code))
            continue;
        // The label is quoted as text. The value goes in as its literal, e.g. 0.5.
        db.Execute(QStringLiteral("INSERT INTO PieceBillet (Code, Libelle, Valeur) VALUES (%1, %2, %3);")
                       .arg(jet::JetQuote::integer(d.code), jet::JetQuote::text(QString::fromUtf8(d.label)), QLatin1String(d.value)),
                   dao::dbFailOnError);
    }
}

// Data is a 4-byte little-endian length, then that many script bytes, then any trailing bytes.
// With 10 bytes of data and a length of 3, the script is bytes 4 to 6. A length of 7 is rejected
// because only 6 bytes follow the prefix. With a null script pointer the call only validates.
bool VersionUpgrade::ScriptOf(const QByteArray& data, QByteArray* script)
{
    if (data.size() < 4)
        return false;
    const qint32 length = qFromLittleEndian<qint32>(data.constData());
    if (length < 0 || length > data.size() - 4)
        return false;
    if (script)
        *script = data.mid(4, length);
    return true;
}

// Writes a new length prefix and keeps the bytes after the old script. For example, an old script
// of 3 bytes in 10 bytes of data, replaced by 5 bytes, gives 4 + 5 + 3 = 12 bytes. Damaged data
// gives an empty array.
QByteArray VersionUpgrade::ReplaceScript(const QByteArray& data, const QByteArray& script)
{
    QByteArray old;
    if (!ScriptOf(data, &old))
        return {};
    QByteArray out(4, '\0');
    qToLittleEndian<qint32>(qint32(script.size()), out.data());
    out += script;
    out += data.mid(4 + old.size());
    return out;
}

// CR, LF and CRLF all split into lines. On the first line holding '<', then "ORIGINE" after it,
// then '>', the text between ORIGINE and '>' is returned, upper-cased and trimmed. For example,
// "<Origine LIBTRAITE>" gives "LIBTRAITE". Lines lacking any of the three are skipped.
QString VersionUpgrade::FindScriptOriginTag(const QString& script)
{
    QString text = script;
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    for (const QString& raw : text.split(QLatin1Char('\r'))) {
        const QString line = raw.trimmed();
        const QString upper = line.toUpper();
        const int lt = upper.indexOf(QLatin1Char('<'));
        if (lt < 0)
            continue;
        const int origin = upper.indexOf(QStringLiteral("ORIGINE"), lt);
        if (origin < 0)
            continue;
        const int gt = upper.indexOf(QLatin1Char('>'), origin + 7);
        if (gt < 0)
            continue;
        return upper.mid(origin + 7, gt - origin - 7).trimmed();
    }
    return {};
}

// Removes from the company parameter database every row of the type whose script carries the tag.
bool VersionUpgrade::DeleteStandardParams(const QString& type, const QString& tag, QString* error)
{
    try {
        auto rs = m_env.companyParams->OpenRecordset(QStringLiteral("Param"), dao::dbOpenTable);
        rs->setIndex(QStringLiteral("TypNum"));
        // The lowest 16-bit number places the cursor on the first row of the type.
        rs->Seek(QStringLiteral(">="), {vb::Variant(upperType(type)), vb::Variant(qint16(-32768))});
        const QString wanted = tag.trimmed().toUpper();
        while (!rs->NoMatch() && sameType(*rs, type)) {
            if (tagOfRow(*rs) == wanted)
                rs->Delete();
            rs->MoveNext();
        }
        return true;
    } catch (const vb::RuntimeError& e) {
        if (error)
            *error = e.description();
        return false;
    }
}

bool VersionUpgrade::CopyStandardParams(const QString& type, const QString& tag, QString* error)
{
    try {
        // First pass: the numbers the company already uses for this type. For example, with {1, 2,
        // 4} used, the first copy gets 3 and the next gets 5.
        std::set<int> used;
        auto target = m_env.companyParams->OpenRecordset(QStringLiteral("Param"), dao::dbOpenTable);
        target->setIndex(QStringLiteral("TypNum"));
        target->Seek(QStringLiteral(">="), {vb::Variant(upperType(type)), vb::Variant(qint16(-32768))});
        while (!target->NoMatch() && sameType(*target, type)) {
            used.insert(target->value(QStringLiteral("NumParam")).toInt());
            target->MoveNext();
        }
        auto source = m_env.referenceParams->OpenRecordset(QStringLiteral("Param"), dao::dbOpenTable);
        source->setIndex(QStringLiteral("TypNum"));
        source->Seek(QStringLiteral(">="), {vb::Variant(upperType(type)), vb::Variant(qint16(-32768))});
        const QString wanted = tag.trimmed().toUpper();
        for (; !source->NoMatch() && sameType(*source, type); source->MoveNext()) {
            if (tagOfRow(*source) != wanted)
                continue;
            int number = FirstFreeNumber;
            while (number <= LastFreeNumber && used.count(number))
                ++number;
            // With every number taken the set is reported, never written over another.
            if (number > LastFreeNumber)
                throw vb::RuntimeError(3022, QStringLiteral("Aucun numéro libre pour copier le paramétrage standard \"%1\" de type %2.")
                                                 .arg(source->value(QStringLiteral("NomParam")).toString(), upperType(type)));
            target->AddNew();
            // Fields are copied by name, only where the company table has them. Long binary fields
            // go through bytes.
            for (const dao::Field& f : source->Fields()) {
                if (target->fieldIndex(f.Name) < 0)
                    continue;
                if (f.Type == dao::dbLongBinary)
                    target->setBytes(f.Name, source->bytes(f.Name));
                else
                    target->setValue(f.Name, source->value(f.Name));
            }
            // The free number replaces the reference's NumParam, and it is marked used for the
            // next copy.
            target->setValue(QStringLiteral("NumParam"), vb::Variant(qint16(number)));
            target->Update();
            used.insert(number);
        }
        return true;
    } catch (const vb::RuntimeError& e) {
        if (error)
            *error = e.description();
        return false;
    }
}

// Does nothing unless both parameter databases have Param with TypNum. Each pair is deleted and
// then copied. A failure is raised as error 3022 so that UpgradeForVersion rolls back.
void VersionUpgrade::RefreshStandardParams(const QList<StandardParamPair>& pairs)
{
    if (!hasParamTable(m_env.companyParams) || !hasParamTable(m_env.referenceParams))
        return;
    for (const StandardParamPair& pair : pairs) {
        QString error;
        if (!DeleteStandardParams(pair.type, pair.tag, &error) || !CopyStandardParams(pair.type, pair.tag, &error))
            throw vb::RuntimeError(3022, error);
    }
}

// A company row is refreshed when it matches a reference row on type, number and name, is not
// Modifiable, and has a different script. Only the script part of Data changes. Returns the count
// of rows rewritten.
int VersionUpgrade::UpgradeStandardEditionParams()
{
    if (m_env.status)
        m_env.status(statusText());
    int refreshed = 0;
    if (!hasParamTable(m_env.companyParams) || !hasParamTable(m_env.referenceParams))
        return refreshed;
    auto reference = m_env.referenceParams->OpenRecordset(QStringLiteral("Param"), dao::dbOpenTable);
    reference->setIndex(QStringLiteral("TypNum"));
    auto company = m_env.companyParams->OpenRecordset(QStringLiteral("Param"), dao::dbOpenTable);
    company->setIndex(QStringLiteral("TypNum"));
    for (reference->MoveFirst(); !reference->isEOF(); reference->MoveNext()) {
        // Exact seek on the reference row's type and number.
        company->Seek(QStringLiteral("="), {reference->value(QStringLiteral("TypParam")), reference->value(QStringLiteral("NumParam"))});
        if (company->NoMatch())
            continue;
        if (company->value(QStringLiteral("NomParam")).toString() != reference->value(QStringLiteral("NomParam")).toString())
            continue;
        if (company->value(QStringLiteral("Modifiable")).toBool())
            continue;
        QByteArray newScript, oldScript;
        if (!ScriptOf(reference->bytes(QStringLiteral("Data")), &newScript))
            continue;
        const QByteArray data = company->bytes(QStringLiteral("Data"));
        if (!ScriptOf(data, &oldScript) || oldScript == newScript)
            continue;
        company->Edit();
        company->setBytes(QStringLiteral("Data"), ReplaceScript(data, newScript));
        company->Update();
        ++refreshed;
    }
    if (m_env.status)
        m_env.status({});
    return refreshed;
}

// Writes version line `line` of the company file from the same line of the reference file, behind
// the company or parameter prefix. The file is padded to three lines and cut back to three. A line
// beyond the reference's gives version 0. If any of the three files is missing, it returns true.
bool StampVersionLine(const QString& dataRoot, const QString& companyFolder, int line)
{
    if (!app::FileExistsInFolder(dataRoot, app::SteDat::referenceFileName())
        || !app::FileExistsInFolder(companyFolder, app::companyDatabaseName())
        || !app::FileExistsInFolder(companyFolder, app::SteDat::companyFileName()))
        return true; // nothing to stamp
    bool ok = false;
    const QStringList reference = app::SteDat::read(app::FileInFolder(dataRoot, app::SteDat::referenceFileName()), &ok);
    if (!ok)
        return false;
    const QString path = app::FileInFolder(companyFolder, app::SteDat::companyFileName());
    QStringList lines = app::SteDat::read(path, &ok);
    if (!ok)
        return false;
    while (lines.size() < 3)
        lines << QString();
    const int version = line <= reference.size() ? app::ParseVersion(reference[line - 1]) : 0;
    lines[line - 1] = (line == 2 ? app::SteDat::companyLine() : app::SteDat::paramLine()) + app::FormatVersion(version);
    return app::SteDat::write(path, lines.mid(0, 3));
}

namespace {

// Opens the company database. When both folders hold PrmEdt.mdb it also opens both parameter
// databases; otherwise those pointers stay null, and hasParamTable then skips the refresh. The
// destructor closes the databases in reverse order, then the workspace.
struct UpgradeDatabases {
    dao::Workspace ws;
    std::shared_ptr<dao::Database> company, companyParams, referenceParams;
    UpgradeDatabases(const QString& dataRoot, const QString& companyFolder)
    {
        company = ws.OpenDatabase(app::FileInFolder(companyFolder, app::companyDatabaseName()));
        // Without either parameter database there is no standard set to refresh.
        if (app::FileExistsInFolder(companyFolder, QStringLiteral("PrmEdt.mdb"))
            && app::FileExistsInFolder(dataRoot, QStringLiteral("PrmEdt.mdb"))) {
            companyParams = ws.OpenDatabase(app::FileInFolder(companyFolder, QStringLiteral("PrmEdt.mdb")));
            referenceParams = ws.OpenDatabase(app::FileInFolder(dataRoot, QStringLiteral("PrmEdt.mdb")), false, true);
        }
    }
    ~UpgradeDatabases()
    {
        for (auto* db : {&referenceParams, &companyParams, &company})
            if (*db)
                (*db)->Close();
        ws.Close();
    }
};

} // namespace

// The databases are opened only when steps are due. With none due, only the version line is
// stamped.
bool UpgradeCompanyData(const QString& dataRoot, const QString& companyFolder, int oldVersion,
                        const CompanyUpgradeHooks& hooks, QString* error)
{
    try {
        bool upgraded = true;
        if (!VersionUpgrade::StepsDue(oldVersion).isEmpty()) {
            UpgradeDatabases dbs(dataRoot, companyFolder);
            VersionUpgradeEnvironment env;
            env.workspace = &dbs.ws;
            env.company = dbs.company.get();
            env.companyParams = dbs.companyParams.get();
            env.referenceParams = dbs.referenceParams.get();
            env.fillModeJournalPrefs = hooks.fillModeJournalPrefs;
            env.loadComplementaryNames = hooks.loadComplementaryNames;
            env.status = hooks.status;
            env.beforeStep = hooks.beforeStep;
            upgraded = VersionUpgrade(env).UpgradeForVersion(oldVersion, error);
        }
        // Stamped only now: a failed step is run again at the next opening.
        return upgraded && StampVersionLine(dataRoot, companyFolder, 2);
    } catch (const vb::RuntimeError& e) {
        if (error)
            *error = e.description();
        return false;
    }
}

// The databases are always opened, and the whole refresh runs in one transaction that is rolled
// back on any exception.
bool UpgradeCompanyParams(const QString& dataRoot, const QString& companyFolder, QString* error)
{
    try {
        {
            UpgradeDatabases dbs(dataRoot, companyFolder);
            VersionUpgradeEnvironment env;
            env.workspace = &dbs.ws;
            env.company = dbs.company.get();
            env.companyParams = dbs.companyParams.get();
            env.referenceParams = dbs.referenceParams.get();
            dbs.ws.BeginTrans();
            try {
                VersionUpgrade(env).UpgradeStandardEditionParams();
                dbs.ws.CommitTrans();
            } catch (...) {
                dbs.ws.Rollback();
                throw;
            }
        }
        // Stamped after the block has closed the databases, and only when the refresh committed.
        return StampVersionLine(dataRoot, companyFolder, 3);
    } catch (const vb::RuntimeError& e) {
        if (error)
            *error = e.description();
        return false;
    }
}

} // namespace fo::admin
