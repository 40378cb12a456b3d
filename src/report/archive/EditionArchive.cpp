// The report archive library and the archiving and restoring of reports.
#include "report/archive/EditionArchive.h"

#include "app/company/CompanySession.h"
#include "core/errors/ErrorServices.h"
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"
#include "report/layouts/EditionParam.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportServices.h"
#include "report/layouts/RubricCatalogue.h"
#include "report/archive/StoredDocument.h"
#include "platform/dao/TransactionScope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace fo::report {

namespace {

// Company profile section used for both the default library path and the last library used.
const QString Section = QStringLiteral("SvgEdition ");
const QString ArchiveTitle = QStringLiteral("Archivage d'édition(s)");
const QString RestoreTitle = QStringLiteral("Restauration d'édition(s)");
// Long binary fields are read and written in pieces of this size. For example, 120000 bytes go as
// 50000, 50000 and 20000.
constexpr int ChunkSize = 50000;

// zeroLength lets a text field hold an empty string.
dao::Field field(const char* name, int type, int size = 0, bool zeroLength = false)
{
    dao::Field f(QString::fromLatin1(name), type, size);
    f.AllowZeroLength = zeroLength;
    return f;
}

// Auto-increment long field; both Numero keys are built with it and read back after Update.
dao::Field counter(const char* name)
{
    dao::Field f(QString::fromLatin1(name), dao::dbLong);
    f.Attributes |= dao::dbAutoIncrField;
    return f;
}

// A primary index is also unique. The field list is given as one string, such as
// "TypParam;NumParam".
dao::Index index(const char* name, const char* fields, bool primary = false)
{
    dao::Index i;
    i.Name = QString::fromLatin1(name);
    i.Fields = dao::Index::parseFields(QString::fromLatin1(fields));
    i.Primary = primary;
    i.Unique = primary;
    return i;
}

// Builds the three tables of a new library. Editions.NumeroParam holds the ParamEdt.Numero of the
// layout saved with that edition, and the NomParamDate index gives the order used by entries.
void createTables(dao::Database& db)
{
    dao::TableDef init;
    init.Name = QStringLiteral("InitEdt");
    init.Fields = { field("Version", dao::dbByte), field("Logiciel", dao::dbText, 15) };
    db.appendTableDef(init);

    dao::TableDef param;
    param.Name = QStringLiteral("ParamEdt");
    param.Fields = { field("TypParam", dao::dbText, 10, true), field("NumParam", dao::dbInteger),
        field("NomParam", dao::dbText, 50, true), field("Modifiable", dao::dbBoolean),
        field("Data", dao::dbLongBinary), field("Version", dao::dbInteger), counter("Numero") };
    param.Indexes = { index("Numero", "Numero", true), index("TypNum", "TypParam;NumParam") };
    db.appendTableDef(param);

    dao::TableDef editions;
    editions.Name = QStringLiteral("Editions");
    editions.Fields
        = { counter("Numero"), field("NomParam", dao::dbText, 50), field("Titre", dao::dbText, 30, true),
              field("NumeroParam", dao::dbLong), field("ImprDriver", dao::dbText, 30, true),
              field("ImprNom", dao::dbText, 50, true), field("ImprPort", dao::dbText, 30, true),
              field("Fichier", dao::dbLongBinary), field("Date", dao::dbDate) };
    editions.Indexes = { index("Numero", "Numero", true), index("NumeroParam", "NumeroParam"),
        index("NomParamDate", "NomParam;Date") };
    db.appendTableDef(editions);
}

// A null field value reads as an empty string, never as text such as "null".
QString text(const dao::Recordset& rs, const char* name)
{
    const vb::Variant v = rs.value(QString::fromLatin1(name));
    return v.isNull() ? QString() : v.toString();
}

// Reads the whole field in ChunkSize slices; the last slice is size - at. For example, 70000 bytes
// are read as 50000 then 20000. A size of 0 gives an empty array.
QByteArray chunks(const dao::Recordset& rs, const QString& name)
{
    const qint64 size = rs.FieldSize(name);
    QByteArray data;
    for (qint64 at = 0; at < size; at += ChunkSize)
        data += rs.GetChunk(name, at, qMin<qint64>(ChunkSize, size - at));
    return data;
}

// Empty data appends nothing, so the field is left without content.
void appendChunks(dao::Recordset& rs, const QString& name, const QByteArray& data)
{
    for (qsizetype at = 0; at < data.size(); at += ChunkSize)
        rs.AppendChunk(name, data.mid(at, ChunkSize));
}


int message(const QString& text, const QString& title, const QString& buttons = {})
{
    return core::errorServices().ShowMessage(text, title, buttons);
}

} // namespace

QString ArchiveExtension()
{
    return QStringLiteral("Fae");
}

ArchiveServices& archiveServices()
{
    static ArchiveServices services;
    return services;
}

// The error is cleared first, so callers can test it for emptiness. The program name is
// upper-cased and cut to 15 characters to match the Logiciel field width, so the owner comparison
// below uses the same form. A missing file is an error when restoring and is created when
// archiving.
std::unique_ptr<EditionArchiveLibrary> EditionArchiveLibrary::open(
    const QString& path, Use use, const QString& program, QString* error)
{
    error->clear();
    const QString prog = program.toUpper().left(15);
    std::shared_ptr<dao::Database> db;
    try {
        dao::Workspace& ws = dao::DBEngine::instance().Workspaces(0);
        if (!QFileInfo::exists(path)) {
            if (use == Restoring) {
                *error = QStringLiteral("!#La bibliothèque d'archivage n'existe pas !@Fichier ") + path
                    + QStringLiteral(" non trouvé !");
                return nullptr;
            }
            db = ws.CreateDatabase(path);
            createTables(*db);
        } else {
            db = ws.OpenDatabase(path);
        }
        if (!db->tableExists(QStringLiteral("InitEdt")) || !db->tableExists(QStringLiteral("ParamEdt"))
            || !db->tableExists(QStringLiteral("Editions"))) {
            if (use == Restoring) {
                *error = QStringLiteral("!#Les informations d'initialisation sont absentes@la restauration "
                                        "d'édition est impossible !");
                db->Close();
                return nullptr;
            }
            // Tables are created only when none of the three exists. A library holding some of
            // them goes on to the InitEdt step, where a failure is caught below.
            if (!db->tableExists(QStringLiteral("InitEdt")) && !db->tableExists(QStringLiteral("Editions"))
                && !db->tableExists(QStringLiteral("ParamEdt")))
                createTables(*db);
        }
        // An empty InitEdt makes restoring fail, while archiving stamps the library with the
        // current layout version and this program's name.
        auto init = db->OpenRecordset(QStringLiteral("InitEdt"), dao::dbOpenTable);
        if (init->isEOF()) {
            if (use == Restoring) {
                *error = QStringLiteral("!#Les informations d'initialisation sont absentes@la restauration "
                                        "d'édition est impossible !");
                db->Close();
                return nullptr;
            }
            init->AddNew();
            init->setValue(QStringLiteral("Version"), vb::Variant(quint8(ArchiveLayoutVersion)));
            init->setValue(QStringLiteral("Logiciel"), vb::Variant(prog));
            init->Update();
        } else {
            const int version = init->value(QStringLiteral("Version")).toInt();
            const QString owner = text(*init, "Logiciel").trimmed().toUpper();
            // A wrong version is reported before a wrong owner. Each message depends on whether
            // the caller is archiving or restoring.
            if (version != ArchiveLayoutVersion) {
                *error = use == Archiving
                    ? QStringLiteral("!#La bibliothèque d'archivage des éditions comprend des versions@ de "
                                     "paramétrages non compatibles !@Impossible d'effectuer l'archivage.")
                    : QStringLiteral(
                        "!#La version des éditions archivées n'est pas compatible@avec la version en cours "
                        "du logiciel !@Impossible d'effectuer la restauration.");
            } else if (owner != prog) {
                *error = use == Archiving
                    ? QStringLiteral("!#La bibliothèque d'archivage des éditions comprend déjà des@archives "
                                     "d'un autre logiciel !@Impossible d'effectuer l'archivage.")
                    : QStringLiteral("!#Ces éditions n'ont pas été archivées par ce logiciel !@Impossible "
                                     "d'effectuer la restauration.");
            }
            if (!error->isEmpty()) {
                init->Close();
                db->Close();
                return nullptr;
            }
        }
        init->Close();
    } catch (const vb::RuntimeError& e) {
        *error = QStringLiteral("!#Problème durant l'archivage/restauration (%1)").arg(e.number());
        // db may still be null if creating or opening the database threw.
        if (db)
            db->Close();
        return nullptr;
    }
    // The library takes the database and closes it in its destructor.
    return std::unique_ptr<EditionArchiveLibrary>(new EditionArchiveLibrary(std::move(db)));
}

EditionArchiveLibrary::~EditionArchiveLibrary()
{
    if (m_db)
        m_db->Close();
}

// Writes the layout row first, because the edition row needs its generated Numero. Commit is
// reached only after both rows are updated. On a runtime error, the function returns 0 with the
// error set, and callers treat 0 as failure.
int EditionArchiveLibrary::archive(const QString& title, const QString& place, const ArchivedParam& param,
    const PrinterTriple& printer, const QByteArray& pageStore, const QDateTime& when, QString* error)
{
    try {
        dao::TransactionScope transaction(m_db->workspace());
        auto params = m_db->OpenRecordset(QStringLiteral("ParamEdt"), dao::dbOpenTable);
        params->AddNew();
        params->setValue(QStringLiteral("TypParam"), vb::Variant(param.type));
        params->setValue(QStringLiteral("NumParam"), vb::Variant(qint16(param.number)));
        params->setValue(QStringLiteral("NomParam"), vb::Variant(param.name));
        params->setValue(QStringLiteral("Modifiable"), vb::Variant(param.modifiable));
        params->setValue(QStringLiteral("Version"), vb::Variant(qint16(param.version)));
        appendChunks(*params, QStringLiteral("Data"), param.data);
        params->Update();
        // Moving to the last modified row is what makes the auto-increment Numero readable after
        // Update.
        params->setBookmark(params->LastModified());
        const int paramNumber = params->value(QStringLiteral("Numero")).toInt();
        params->Close();

        auto editions = m_db->OpenRecordset(QStringLiteral("Editions"), dao::dbOpenTable);
        editions->AddNew();
        // Texts are cut to their field widths: 50 for the place, 30 for the title, driver and
        // port, and 50 for the printer name.
        editions->setValue(QStringLiteral("NomParam"), vb::Variant(place.left(50)));
        editions->setValue(QStringLiteral("Titre"), vb::Variant(title.left(30)));
        editions->setValue(QStringLiteral("NumeroParam"), vb::Variant(qint32(paramNumber)));
        editions->setValue(QStringLiteral("ImprDriver"), vb::Variant(printer.driver.left(30)));
        editions->setValue(QStringLiteral("ImprNom"), vb::Variant(printer.name.left(50)));
        editions->setValue(QStringLiteral("ImprPort"), vb::Variant(printer.port.left(30)));
        editions->setValue(QStringLiteral("Date"), vb::Variant(vb::fromQDateTime(when)));
        appendChunks(*editions, QStringLiteral("Fichier"), pageStore);
        editions->Update();
        editions->setBookmark(editions->LastModified());
        const int number = editions->value(QStringLiteral("Numero")).toInt();
        editions->Close();
        transaction.commit();
        return number;
    } catch (const vb::RuntimeError& e) {
        *error = QStringLiteral("!#Problème durant l'archivage/restauration (%1)").arg(e.number());
        return 0;
    }
}

// Lists every edition in NomParamDate order, that is by place and then by date. A null date leaves
// the entry's date at its default.
std::vector<ArchiveEntry> EditionArchiveLibrary::entries()
{
    std::vector<ArchiveEntry> list;
    auto rs = m_db->OpenRecordset(QStringLiteral("Editions"), dao::dbOpenTable);
    rs->setIndex(QStringLiteral("NomParamDate"));
    if (!rs->isEOF())
        rs->MoveFirst();
    while (!rs->isEOF()) {
        ArchiveEntry e;
        e.number = rs->value(QStringLiteral("Numero")).toInt();
        e.place = text(*rs, "NomParam");
        e.title = text(*rs, "Titre");
        e.paramNumber = rs->value(QStringLiteral("NumeroParam")).toInt();
        e.printer = { text(*rs, "ImprNom"), text(*rs, "ImprDriver"), text(*rs, "ImprPort") };
        const vb::Variant date = rs->value(QStringLiteral("Date"));
        if (!date.isNull())
            e.date = vb::toQDateTime(date.toDate());
        list.push_back(e);
        rs->MoveNext();
    }
    return list;
}

// True as soon as ParamEdt holds any row, whatever edition it belongs to.
bool EditionArchiveLibrary::hasParams()
{
    auto rs = m_db->OpenRecordset(QStringLiteral("ParamEdt"), dao::dbOpenTable);
    return !rs->isEOF();
}

// Finds the edition by Numero, then its layout row through NumeroParam. A null Version counts as
// 0. The page store and printer are filled only after the layout has been read without error.
// Runtime errors become the usual numbered message.
bool EditionArchiveLibrary::restore(
    int number, QByteArray* pageStore, EditionLayout* layout, PrinterTriple* printer, QString* error)
{
    try {
        auto editions = m_db->OpenRecordset(QStringLiteral("Editions"), dao::dbOpenTable);
        editions->setIndex(QStringLiteral("Numero"));
        editions->Seek(QStringLiteral("="), vb::Variant(qint32(number)));
        if (editions->NoMatch()) {
            *error = QStringLiteral("!#Impossible de restaurer cette édition.@Elle a été supprimée !");
            return false;
        }
        auto params = m_db->OpenRecordset(QStringLiteral("ParamEdt"), dao::dbOpenTable);
        params->setIndex(QStringLiteral("Numero"));
        params->Seek(
            QStringLiteral("="), vb::Variant(qint32(editions->value(QStringLiteral("NumeroParam")).toInt())));
        if (params->NoMatch()) {
            *error = QStringLiteral("!#Impossible de retrouver le paramétrage associé@à cette édition !");
            return false;
        }
        const int version = params->value(QStringLiteral("Version")).isNull()
            ? 0
            : params->value(QStringLiteral("Version")).toInt();
        const QString why = LayoutData::read(chunks(*params, QStringLiteral("Data")), version, *layout);
        if (!why.isEmpty()) {
            *error = QStringLiteral("!#") + why;
            return false;
        }
        *pageStore = chunks(*editions, QStringLiteral("Fichier"));
        *printer = { text(*editions, "ImprNom"), text(*editions, "ImprDriver"), text(*editions, "ImprPort") };
        return true;
    } catch (const vb::RuntimeError& e) {
        *error = QStringLiteral("!#Problème durant l'archivage/restauration (%1)").arg(e.number());
        return false;
    }
}

// Deletes the edition and then the layout row it points to, in one transaction. A layout row that
// is already gone is skipped, not treated as an error.
bool EditionArchiveLibrary::remove(int number, QString* error)
{
    try {
        dao::TransactionScope transaction(m_db->workspace());
        auto editions = m_db->OpenRecordset(QStringLiteral("Editions"), dao::dbOpenTable);
        editions->setIndex(QStringLiteral("Numero"));
        editions->Seek(QStringLiteral("="), vb::Variant(qint32(number)));
        if (editions->NoMatch()) {
            *error = QStringLiteral("!#Impossible de restaurer cette édition.@Elle a été supprimée !");
            return false;
        }
        const int paramNumber = editions->value(QStringLiteral("NumeroParam")).toInt();
        editions->Delete();
        editions->Close();
        // The copy of the parameter set belongs to this archive alone.
        auto params = m_db->OpenRecordset(QStringLiteral("ParamEdt"), dao::dbOpenTable);
        params->setIndex(QStringLiteral("Numero"));
        params->Seek(QStringLiteral("="), vb::Variant(qint32(paramNumber)));
        if (!params->NoMatch())
            params->Delete();
        params->Close();
        transaction.commit();
        return true;
    } catch (const vb::RuntimeError& e) {
        *error = QStringLiteral("!#Problème durant l'archivage/restauration (%1)").arg(e.number());
        return false;
    }
}

// Looks for the first line that, once trimmed, equals ":" plus the code, ignoring case. It then
// walks upward and takes the caption of each line less indented than the last kept one, skipping
// ":" lines. For example, with "Ventes" at 0 spaces, "  +Factures" at 2 and "    :FAC" at 4, and
// the title "Facture", the result is "Ventes@Factures@Facture". The result is cut to 50
// characters.
QString MenuPlaceOf(const QStringList& menuLines, const QString& code, const QString& title)
{
    auto depth = [](const QString& line) {
        qsizetype n = 0;
        while (n < line.size() && line.at(n) == QLatin1Char(' '))
            ++n;
        return n;
    };
    auto caption = [](QString line) {
        line = line.trimmed();
        // Leading '+' and '-' markers are stripped from captions.
        while (line.startsWith(QLatin1Char('+')) || line.startsWith(QLatin1Char('-')))
            line.remove(0, 1);
        return line.trimmed();
    };
    const QString wanted = QStringLiteral(":") + code.trimmed();
    for (qsizetype i = 0; i < menuLines.size(); ++i) {
        if (menuLines[i].trimmed().compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        QStringList parts { title.trimmed() };
        qsizetype level = depth(menuLines[i]);
        for (qsizetype j = i - 1; j >= 0 && level > 0; --j) {
            const qsizetype d = depth(menuLines[j]);
            if (d < level && !menuLines[j].trimmed().startsWith(QLatin1Char(':'))) {
                parts.prepend(caption(menuLines[j]));
                level = d;
            }
        }
        return parts.join(QLatin1Char('@')).left(50);
    }
    // A code not found in the menu is filed under "< Non répertorié >".
    return (QStringLiteral("< Non répertorié >@") + title.trimmed()).left(50);
}

// Empty paths fail. For a path such as "//srv/data/x", the share "//srv/data" must already be a
// folder before the rest is created, and fewer than two parts fail.
bool CreateFolderPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    QString p = QDir::fromNativeSeparators(path);
    if (p.startsWith(QLatin1String("//"))) {
        // The server and the share exist or not: they are never created.
        const QStringList parts = p.mid(2).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.size() < 2)
            return false;
        const QString share = QStringLiteral("//") + parts[0] + QLatin1Char('/') + parts[1];
        if (!QFileInfo(share).isDir())
            return false;
    }
    return QDir().mkpath(p);
}

// An empty or "?" setting is replaced by SauveEdt.Fae in the archive services' company folder, or
// in the program state's folder when that is empty. The path is written back so later calls read
// it directly.
QString DefaultArchiveLibrary()
{
    QString path = core::ReadCompanyIni(Section, QStringLiteral("CheminSvgDefaut")).trimmed();
    if (path.isEmpty() || path == QLatin1String("?")) {
        QString folder = archiveServices().companyFolder;
        if (folder.isEmpty())
            folder = core::programState().companyFolder;
        path = QDir(folder).filePath(QStringLiteral("SauveEdt.") + ArchiveExtension());
        core::WriteCompanyIni(Section, QStringLiteral("CheminSvgDefaut"), path);
    }
    return path;
}

namespace {

std::shared_ptr<dao::Database> paramDatabase()
{
    // A parameter database set on the report services takes precedence over the company session's.
    std::shared_ptr<dao::Database> db = reportServices().paramDatabase;
    return db ? db : app::companySession().paramDatabase();
}

// Seeks the TypNum index with the type upper-cased. A null Modifiable counts as true. Returns
// false when there is no database or no matching row.
bool readParamRow(const QString& type, int number, ArchivedParam* param)
{
    std::shared_ptr<dao::Database> db = paramDatabase();
    if (!db)
        return false;
    auto rs = db->OpenRecordset(QStringLiteral("Param"), dao::dbOpenTable);
    rs->setIndex(QStringLiteral("TypNum"));
    rs->Seek(QStringLiteral("="), { vb::Variant(type.toUpper()), vb::Variant(qint16(number)) });
    if (rs->NoMatch())
        return false;
    param->type = text(*rs, "TypParam");
    param->number = rs->value(QStringLiteral("NumParam")).toInt();
    param->name = text(*rs, "NomParam");
    param->modifiable = rs->value(QStringLiteral("Modifiable")).isNull()
        || rs->value(QStringLiteral("Modifiable")).toBool();
    param->data = EditionParamStore::dataOf(*rs, &param->version);
    return true;
}

QString placeOfType(const QString& code)
{
    ReportServices& services = reportServices();
    // A blank standard folder falls back to the program's data folder.
    const QString standard
        = services.standardFolder.isEmpty() ? core::programState().dataFolder : services.standardFolder;
    QFile file(QDir(standard).filePath(RubricCatalogue::fileName()));
    QString title = code;
    QStringList menu;
    // When the catalogue cannot be opened, the menu stays empty and the place becomes "< Non
    // répertorié >@" plus the code.
    if (file.open(QIODevice::ReadOnly)) {
        menu = RubricCatalogue::readMenu(file);
        RubricCatalogue::FindReportTypeEntry(file, code, &title);
    }
    return MenuPlaceOf(menu, code, title.trimmed().isEmpty() ? code : title);
}

// Checks the library path and reads and parses the current layout before opening the library and
// asking for a name. Only then does it run the report with that layout and store its pages with
// the layout copy. The library is remembered as the last one used only when storing succeeds.
void archiveReport(EditionRequest& request)
{
    const QString library = DefaultArchiveLibrary();
    // Read from the company profile: only a library as the preferences take it, never another
    // database reached by its name or a link.
    const QFileInfo named(library);
    // The path must end in the archive extension, ignoring case, must not be a symbolic link, and
    // must sit in a folder that exists or can be created.
    if (named.suffix().compare(ArchiveExtension(), Qt::CaseInsensitive) != 0 || named.isSymLink()
        || !CreateFolderPath(named.absolutePath())) {
        message(QStringLiteral("!#Le chemin de la bibliothèque spécifiée est invalide !@Veuillez le modifier "
                               "dans les préférences."),
            ArchiveTitle);
        return;
    }
    // The archive keeps the very layout the run uses.
    ArchivedParam param;
    EditionLayout layout;
    if (!readParamRow(request.TypParam, request.NumParam, &param)) {
        message(
            QStringLiteral(
                "!#Le paramétrage courant de l'édition a été supprimé !@Impossible d'effectuer l'archivage."),
            ArchiveTitle);
        return;
    }
    const QString why = LayoutData::read(param.data, param.version, layout);
    if (!why.isEmpty()) {
        message(QStringLiteral("!#") + why, ArchiveTitle);
        return;
    }
    QString error;
    std::unique_ptr<EditionArchiveLibrary> lib = EditionArchiveLibrary::open(
        library, EditionArchiveLibrary::Archiving, archiveServices().program, &error);
    if (!lib) {
        message(error, ArchiveTitle);
        return;
    }
    QString name;
    ArchiveDialogs* dialogs = archiveServices().dialogs;
    if (!dialogs || !dialogs->askArchiveName(&name))
        return;
    // The name is cut to 30 characters to fit the Titre field; a name that is blank after trimming
    // is refused.
    name = name.trimmed().left(30);
    if (name.isEmpty()) {
        message(QStringLiteral("!#Un nom d'archivage est nécessaire..."), QStringLiteral("Erreur"));
        return;
    }
    ReportEngine& engine = reportEngine();
    EditionRequest run = request;
    // The run uses output letter "V" with archiveRun set, and the stored document it leaves behind
    // is what gets archived.
    run.TypeSortie = QStringLiteral("V");
    engine.UseArchivedLayout(layout);
    engine.archiveRun = true;
    engine.RunEdition(run);
    engine.archiveRun = false;
    // The copy count settled during the run is handed back to the caller's request.
    request.NbrExempl = run.NbrExempl;
    const std::shared_ptr<StoredDocument> document = engine.storedDocument();
    // A stopped or incomplete run archives nothing and shows no message.
    if (engine.stopped() || !document || !document->complete)
        return;
    if (engine.EditionIsEmpty()) {
        message(QStringLiteral("!#L'édition est vide !@Aucune information n'est à archiver."), ArchiveTitle);
        return;
    }
    const int number = lib->archive(name, placeOfType(request.TypParam), param, document->printer,
        document->store->readAll(), QDateTime::currentDateTime(), &error);
    // A 0 result marks the run as failed before the error is shown.
    if (number == 0) {
        engine.MarkRunFailed();
        message(error, QStringLiteral("Archivage/restauration d'édition(s)"));
        return;
    }
    core::WriteCompanyIni(Section, QStringLiteral("DernBaseSauvee"), library);
}

void restoreReport(EditionRequest& request)
{
    ArchiveDialogs* dialogs = archiveServices().dialogs;
    if (!dialogs)
        return;
    ArchiveDialogs::Choice choice;
    choice.library = core::ReadCompanyIni(Section, QStringLiteral("DernBaseSauvee")).trimmed();
    // An archive number of 0 or less means nothing was chosen.
    if (!dialogs->chooseArchive(&choice) || choice.archive <= 0)
        return;
    QString error;
    std::unique_ptr<EditionArchiveLibrary> lib = EditionArchiveLibrary::open(
        choice.library, EditionArchiveLibrary::Restoring, archiveServices().program, &error);
    if (!lib) {
        message(error, RestoreTitle);
        return;
    }
    QByteArray bytes;
    EditionLayout layout;
    PrinterTriple printer;
    if (!lib->restore(choice.archive, &bytes, &layout, &printer, &error)) {
        message(error, RestoreTitle);
        return;
    }
    // The library is closed before the replay starts.
    lib.reset();
    core::WriteCompanyIni(Section, QStringLiteral("DernBaseSauvee"), choice.library);
    ReportEngine& engine = reportEngine();
    EditionRequest run = request;
    run.TypeSortie = choice.output;
    // At least one copy, and page numbering starts at 1 or later.
    run.NbrExempl = qint16(qMax(1, choice.copies));
    run.PageDebutSortie = qint16(qMax(1, choice.firstPage));
    engine.ReplayArchive(run, layout, bytes, printer);
}

} // namespace

// Dispatches on the trimmed, upper-cased output letter: "V" archives and "O" restores, and any
// other letter does nothing. Runtime errors from either path are shown with their number, and
// nothing starts while a print is running.
void ArchiveRestoreEditions(EditionRequest& request)
{
    ReportEngine& engine = reportEngine();
    if (engine.printing()) {
        message(QStringLiteral("!#Une impression est déjà en cours..."), QStringLiteral("Impossible !"));
        return;
    }
    const QString letter = request.TypeSortie.trimmed().toUpper();
    try {
        if (letter == QLatin1String("V"))
            archiveReport(request);
        else if (letter == QLatin1String("O"))
            restoreReport(request);
    } catch (const vb::RuntimeError& e) {
        message(QStringLiteral("!#Problème durant l'archivage/restauration (%1)").arg(e.number()),
            QStringLiteral("Archivage/restauration d'édition(s)"));
    }
}

} // namespace fo::report
