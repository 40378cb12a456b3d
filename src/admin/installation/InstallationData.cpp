// The data folder of an installation, generated from the readable sources.
#include "admin/installation/InstallationData.h"
#include "admin/reorganisation/VersionUpgrade.h"

#include "app/company/CompanyVersions.h"
#include "app/preferences/PreferenceCatalogue.h"
#include "app/rights/RightsCatalogue.h"
#include "business/CalendarRules.h"
#include "link/SourceApplications.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"
#include "platform/win/CodePage.h"
#include "platform/win/PrivateProfile.h"
#include "report/layouts/ConvRubr.h"
#include "report/layouts/StandardParamSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <optional>

namespace fo::admin {

namespace {

// Writes through QSaveFile, so the file at path is replaced only when commit succeeds. The result
// of write is not checked here; the function returns false when the file cannot be opened or when
// commit fails.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

// Converts each line to code page 1252 and ends it with CRLF, the last line included. An empty
// list gives an empty array.
QByteArray windowsLines(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += win::toCp1252(line) + "\r\n";
    return bytes;
}

// The data lines of a source of data/business/: UTF-8, "#" comments, fields separated by ";".
std::optional<QList<QStringList>> sourceRows(const QString& path, int fields)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QList<QStringList> rows;
    // Splitting on LF alone still handles CRLF sources, because trimming removes the trailing CR
    // together with any surrounding spaces.
    for (const QString& raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QStringList parts = line.split(QLatin1Char(';'));
        // One row with the wrong field count rejects the whole source, the same as an unreadable
        // file. For example, "75001;Paris;x" read with fields = 2 gives nullopt. A field value can
        // never contain ';'.
        if (parts.size() != fields)
            return std::nullopt;
        for (QString& part : parts)
            part = part.trimmed();
        rows.append(parts);
    }
    return rows;
}

} // namespace

// m_root is the source root; every source path below (data/structure, data/linked, data/reports,
// data/business, …) is resolved against it.
InstallationData::InstallationData(QString sourceRoot)
    : m_root(std::move(sourceRoot))
{
}

// Each database is described by its main .struct file followed by the fragments named after it,
// sorted by name. For example, Vestrel gets data/structure/Vestrel.struct, then
// fragments/Vestrel-a.struct, fragments/Vestrel-b.struct. The main file is listed even when
// absent, in which case reading fails later in writeDatabase. write() creates and checks the six
// databases in this order.
QList<InstallationData::ReferenceDatabase> InstallationData::referenceDatabases() const
{
    const QDir structures(QDir(m_root).filePath(QStringLiteral("data/structure")));
    auto filesOf = [&](const QString& name) {
        QStringList files { structures.filePath(name + QStringLiteral(".struct")) };
        const QStringList fragments = QDir(structures.filePath(QStringLiteral("fragments")))
                                          .entryList({ name + QStringLiteral("-*.struct") }, QDir::Files, QDir::Name);
        for (const QString& fragment : fragments)
            files << structures.filePath(QStringLiteral("fragments/") + fragment);
        return files;
    };
    return {
        { QStringLiteral("Vestrel.mdb"), filesOf(QStringLiteral("Vestrel")) },
        { QStringLiteral("PrmEdt.mdb"), filesOf(QStringLiteral("PrmEdt")) },
        { QStringLiteral("Date.mdb"), filesOf(QStringLiteral("Date")) },
        { QStringLiteral("FAX.MDB"), filesOf(QStringLiteral("Fax")) },
        { QStringLiteral("Cedex.MDB"), filesOf(QStringLiteral("Cedex")) },
        { QStringLiteral("PARAMDEF.MDB"), filesOf(QStringLiteral("ParamDef")) },
    };
}

// Covers applications C, E and T. The database file name comes from link::SourceAppDatabase, and
// the structure is data/linked/<base name>.struct, where completeBaseName drops only the last
// suffix.
QList<InstallationData::LinkedDatabase> InstallationData::linkedDatabases() const
{
    const QDir sources(QDir(m_root).filePath(QStringLiteral("data/linked")));
    QList<LinkedDatabase> databases;
    for (const char* letter : { "C", "E", "T" }) {
        const QString file = link::SourceAppDatabase(QString::fromLatin1(letter));
        databases.append({ QString::fromLatin1(letter), file,
            sources.filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".struct")) });
    }
    return databases;
}

// The letter is matched without regard to case, and the first match wins. A linked database is
// built from its single structure file, with no fragments. When path is an existing folder, the
// file is placed inside it under its own name.
QString InstallationData::writeLinkedDatabase(const QString& letter, const QString& path) const
{
    for (const LinkedDatabase& linked : linkedDatabases())
        if (linked.letter.compare(letter, Qt::CaseInsensitive) == 0)
            return writeDatabase({ linked.fileName, { linked.structureFile } }, path);
    return QStringLiteral("Aucune base décrite pour l'application ") + letter + QLatin1Char('.');
}

QStringList InstallationData::versionFileLines()
{
    return app::SteDat::versionLines(
        QStringLiteral("Fondral Ovardin"), app::ProgramDataVersion, app::ProgramDataVersion);
}

// The line ends are already CRLF because write() stores this text byte for byte after the code
// page conversion. The [Réseau] section is left empty.
QString InstallationData::applicationProfileText()
{
    return QStringLiteral("[ISAM]\r\nLockRetry=1\r\nCommitLockRetry=1\r\nPause=2\r\n\r\n[Réseau]\r\n");
}

// Uses the same rule as the data sources, trimming lines and dropping blank ones and "#" comments,
// but the lines are not split into fields.
QStringList InstallationData::tipLines(const QString& sourceText)
{
    QStringList tips;
    for (const QString& raw : sourceText.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            tips << line;
    }
    return tips;
}

// Reads all structure files as one structure, then builds an empty database from it and closes it
// at once; no rows are written here. Returns "" on success, otherwise the file name followed by
// the reader's or engine's message.
QString InstallationData::writeDatabase(const ReferenceDatabase& database, const QString& target) const
{
    QString error;
    const auto structure = dao::StructureReader::readFiles(database.structureFiles, &error);
    if (!structure)
        return database.fileName + QStringLiteral(" : ") + error;
    // A folder receives the file under its name; a linked database comes with its full path.
    const QString path = QFileInfo(target).isDir() ? QDir(target).filePath(database.fileName) : target;
    // Any earlier file at that path is removed first; the outcome of the removal is not checked.
    QFile::remove(path);
    try {
        auto db = dao::StructureBuilder::create(dao::DBEngine::instance().Workspaces(), path, *structure);
        db->Close();
    } catch (const vb::RuntimeError& failure) {
        return database.fileName + QStringLiteral(" : ") + failure.description();
    }
    return {};
}

// Runs three steps in order, stopping at the first failure. First it converts the rubric catalogue
// into the data folder, then it copies SeqTexte.ini, and finally it installs the standard
// parameter sets into PrmEdt.mdb. PrmEdt.mdb must already exist, which write() ensures by creating
// the reference databases first.
QString InstallationData::writeReportData(const QString& dataFolder) const
{
    const QDir sources(QDir(m_root).filePath(QStringLiteral("data/reports")));
    QFile description(sources.filePath(QStringLiteral("catalogue.txt")));
    if (!description.open(QIODevice::ReadOnly))
        return QStringLiteral("Source du catalogue des éditions introuvable.");
    // The project keeps the description in UTF-8; the conversion window reads the OEM files of users.
    const QString catalogue = report::ConvRubr::convertText(
        QString::fromUtf8(description.readAll()), QDir(dataFolder).filePath(report::RubricCatalogue::fileName()));
    // convertText returns "" on success and otherwise an error text.
    if (!catalogue.isEmpty())
        return report::RubricCatalogue::fileName() + QStringLiteral(" : ") + catalogue;
    // The fast text sequences of a few printers; the start-up copies them beside the data folder.
    const QString sequences = QDir(dataFolder).filePath(QStringLiteral("SeqTexte.ini"));
    // QFile::copy does not overwrite an existing file, so the previous copy is removed first.
    QFile::remove(sequences);
    if (!QFile::copy(sources.filePath(QStringLiteral("SeqTexte.ini")), sequences))
        return QStringLiteral("SeqTexte.ini : copie impossible.");

    const auto sets = report::StandardParamSource::readFolder(sources.filePath(QStringLiteral("standard")));
    if (!sets.ok())
        return QStringLiteral("Paramétrages standard : ") + sets.error;
    try {
        auto db = dao::DBEngine::instance().Workspaces().OpenDatabase(QDir(dataFolder).filePath(QStringLiteral("PrmEdt.mdb")));
        const QString error = report::StandardParamSource::install(*db, sets.sets);
        db->Close();
        if (!error.isEmpty())
            return QStringLiteral("Paramétrages standard : ") + error;
    } catch (const vb::RuntimeError& failure) {
        return QStringLiteral("PrmEdt.mdb : ") + failure.description();
    }
    return {};
}

// Reads calendar.txt, then writes Calend.ini, then fills four tables from the sources, then adds
// the euro denominations. The tables need Date.mdb, Cedex.MDB and Vestrel.mdb, so the reference
// databases must already be written.
QString InstallationData::writeBusinessData(const QString& dataFolder) const
{
    const QDir sources(QDir(m_root).filePath(QStringLiteral("data/business")));
    const QDir data(dataFolder);
    // These year bounds are used when calendar.txt has no years= line.
    int firstYear = 2000;
    int lastYear = 2060;
    QList<int> rest;
    {
        QFile calendar(sources.filePath(QStringLiteral("calendar.txt")));
        if (!calendar.open(QIODevice::ReadOnly))
            return QStringLiteral("Source du calendrier introuvable.");
        for (const QString& raw : QString::fromUtf8(calendar.readAll()).split(QLatin1Char('\n'))) {
            const QString line = raw.trimmed();
            // "rest=0,6" gives rest days {0, 6}. Empty entries are skipped, and a non-numeric
            // entry counts as 0. Any line other than rest= or years= is ignored.
            if (line.startsWith(QLatin1String("rest=")))
                for (const QString& day : line.mid(5).split(QLatin1Char(','), Qt::SkipEmptyParts))
                    rest << day.trimmed().toInt();
            else if (line.startsWith(QLatin1String("years="))) {
                // "years=2000-2060" gives 2000 and 2060. A missing second part reads as an empty
                // string, which gives 0.
                const QStringList range = line.mid(6).split(QLatin1Char('-'));
                firstYear = range.value(0).toInt();
                lastYear = range.value(1).toInt();
            }
        }
    }
    // Both keys go under [Calendrier]: the fixed holidays, and the dated holidays for every year
    // from firstYear to lastYear.
    win::PrivateProfile calend(data.filePath(QStringLiteral("Calend.ini")));
    if (!calend.write(QStringLiteral("Calendrier"), QStringLiteral("JoursFeriesLI"), business::DefaultFixedHolidays()).ok()
        || !calend.write(QStringLiteral("Calendrier"), QStringLiteral("JoursFeriesLV"),
                business::DatedHolidaysText(firstYear, lastYear))
                .ok())
        return QStringLiteral("Impossible d'écrire Calend.ini.");

    const auto postal = sourceRows(sources.filePath(QStringLiteral("postal-codes.txt")), 2);
    const auto banks = sourceRows(sources.filePath(QStringLiteral("usual-banks.txt")), 2);
    const auto periods = sourceRows(sources.filePath(QStringLiteral("periods.txt")), 3);
    // A missing source or a row with the wrong field count stops everything before any table is
    // touched.
    if (!postal || !banks || !periods)
        return QStringLiteral("Sources des codes postaux, banques usuelles ou périodes illisibles.");
    // Each fill opens its database in its own workspace. A first pass over all rows checks text
    // values against their fields, so one overlong value leaves the table untouched. Only then are
    // the rows added inside one transaction. A field absent from the table definition is not
    // checked. row[i] requires every row to hold at least fields.size() values; the four targets
    // below satisfy this.
    auto fill = [&](const QString& file, const QString& table, const QList<QStringList>& rows,
                    const QStringList& fields) -> QString {
        try {
            dao::Workspace ws;
            auto db = ws.OpenDatabase(data.filePath(file));
            // A text past its field is refused by name, before anything is written.
            const dao::TableDef def = db->tableDef(table);
            for (const QStringList& row : rows)
                for (int i = 0; i < fields.size(); ++i)
                    if (const dao::Field* f = def.field(fields[i]); f && f->Type == dao::dbText && row[i].size() > f->effectiveSize()) {
                        db->Close();
                        return file + QStringLiteral(" : texte plus long que son champ, ") + table + QLatin1Char('.') + f->Name
                            + QStringLiteral(" (%1) : ").arg(f->effectiveSize()) + row[i];
                    }
            ws.BeginTrans();
            auto rs = db->OpenRecordset(table, dao::dbOpenTable);
            for (const QStringList& row : rows) {
                rs->AddNew();
                for (int i = 0; i < fields.size(); ++i) {
                    // Ordre and Jour are stored as 16-bit integers, and Ferie as a boolean that is
                    // true only for "1". Every other field is stored as text.
                    if (fields[i] == QLatin1String("Ordre") || fields[i] == QLatin1String("Jour")
                        || fields[i] == QLatin1String("Ferie"))
                        rs->setValue(fields[i], fields[i] == QLatin1String("Ferie") ? vb::Variant(row[i] == QLatin1String("1"))
                                                                                     : vb::Variant(int16_t(row[i].toInt())));
                    else
                        rs->setValue(fields[i], vb::Variant(row[i]));
                }
                rs->Update();
            }
            // The recordset is released before the commit and the close, so the table is no longer
            // open when they run.
            rs.reset();
            ws.CommitTrans();
            db->Close();
        } catch (const vb::RuntimeError& failure) {
            return file + QStringLiteral(" : ") + failure.description();
        }
        return {};
    };
    QList<QStringList> restRows;
    // Always seven rows, for days 0 to 6, with Ferie "1" for the listed rest days. With rest = {0,
    // 6}, days 0 and 6 are marked.
    for (int day = 0; day < 7; ++day)
        restRows.append({ QString::number(day), rest.contains(day) ? QStringLiteral("1") : QStringLiteral("0") });
    QList<QStringList> orderedPeriods;
    QMap<QString, int> orders;
    // Ordre numbers the periods within each code in source order. For example, codes A, A, B get
    // 1, 2 and 1.
    for (const QStringList& p : *periods)
        orderedPeriods.append({ p[0], p[1], p[2], QString::number(++orders[p[0]]) });
    // rows is held by reference, so restRows, postal, banks and orderedPeriods must outlive this
    // array.
    const struct {
        QString file, table;
        const QList<QStringList>& rows;
        QStringList fields;
    } targets[] = {
        { QStringLiteral("Date.mdb"), QStringLiteral("JFeriesHebdo"), restRows, { QStringLiteral("Jour"), QStringLiteral("Ferie") } },
        { QStringLiteral("Cedex.MDB"), QStringLiteral("Cedex"), *postal, { QStringLiteral("CP"), QStringLiteral("Ville") } },
        { QStringLiteral("Vestrel.mdb"), QStringLiteral("BqUsuelle"), *banks, { QStringLiteral("Code"), QStringLiteral("Nom") } },
        { QStringLiteral("Vestrel.mdb"), QStringLiteral("SysSaisie"), orderedPeriods,
            { QStringLiteral("Code"), QStringLiteral("Nom"), QStringLiteral("Formule"), QStringLiteral("Ordre") } },
    };
    // Tables are filled in this order, and the first error is returned. Tables filled before it
    // keep their rows.
    for (const auto& t : targets)
        if (const QString error = fill(t.file, t.table, t.rows, t.fields); !error.isEmpty())
            return error;
    // Every company is copied from this reference: its cash remittance in euros counts at once.
    try {
        dao::Workspace ws;
        auto db = ws.OpenDatabase(data.filePath(QStringLiteral("Vestrel.mdb")));
        InsertEuroDenominations(*db);
        db->Close();
    } catch (const vb::RuntimeError& failure) {
        return QStringLiteral("Vestrel.mdb : ") + failure.description();
    }
    return {};
}

// Skips MSys tables, attached tables, and tables without a sized text field. It then reads every
// row and reports each value longer than its field as "table.field (size) : value". Engine errors
// are thrown to the caller, and write() turns them into a message.
QStringList InstallationData::overlongTexts(const QString& databasePath)
{
    QStringList found;
    auto db = dao::DBEngine::instance().Workspaces().OpenDatabase(databasePath);
    for (const QString& table : db->tableNames()) {
        if (table.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive))
            continue;
        const dao::TableDef def = db->tableDef(table);
        if (def.isAttached())
            continue;
        std::vector<const dao::Field*> texts;
        for (const dao::Field& f : def.Fields)
            if (f.Type == dao::dbText && f.Size > 0)
                texts.push_back(&f);
        if (texts.empty())
            continue;
        auto rs = db->OpenRecordset(table, dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            for (const dao::Field* f : texts) {
                const vb::Variant v = rs->value(f->Name);
                if (!v.isNull() && v.toString().size() > f->Size)
                    found << table + QLatin1Char('.') + f->Name + QStringLiteral(" (") + QString::number(f->Size)
                            + QStringLiteral(") : ") + v.toString();
            }
    }
    db->Close();
    return found;
}

// The steps run in a fixed order, because each later step writes into databases created earlier:
// reference databases, rights, report data, business data, the overlong text check, Vestrel.dat,
// Preferen.Dat, Astuces.dat, then Vestrel.ini. The first error message is returned and files
// already written are left in place; "" means success.
QString InstallationData::write(const QString& dataFolder) const
{
    if (!QDir().mkpath(dataFolder))
        return QStringLiteral("Impossible de créer le répertoire ") + dataFolder + QLatin1Char('.');
    const QDir data(dataFolder);
    for (const ReferenceDatabase& database : referenceDatabases())
        if (const QString error = writeDatabase(database, dataFolder); !error.isEmpty())
            return error;
    // Install returns "" on success and otherwise its message.
    const QString rights = app::RightsCatalogue::Install(
        QDir(m_root).filePath(QStringLiteral("data/") + app::RightsCatalogue::SourceFile), data.filePath(QStringLiteral("Vestrel.mdb")));
    if (!rights.isEmpty())
        return rights;

    if (const QString reports = writeReportData(dataFolder); !reports.isEmpty())
        return reports;
    if (const QString business = writeBusinessData(dataFolder); !business.isEmpty())
        return business;

    // What the sources give is refused whole when one text exceeds its field.
    for (const ReferenceDatabase& database : referenceDatabases()) {
        QStringList overlong;
        try {
            overlong = overlongTexts(data.filePath(database.fileName));
        } catch (const vb::RuntimeError& failure) {
            return database.fileName + QStringLiteral(" : ") + failure.description();
        }
        if (!overlong.isEmpty())
            return database.fileName + QStringLiteral(" : texte plus long que son champ, ") + overlong.join(QStringLiteral(" ; "));
    }

    if (!app::SteDat::write(data.filePath(app::SteDat::referenceFileName()), versionFileLines()))
        return QStringLiteral("Impossible d'écrire Vestrel.dat.");

    const QString catalogue = QDir(m_root).filePath(QStringLiteral("data/preferences/catalogue.txt"));
    const win::IoStatus prefs = app::PreferenceCatalogue::writePreferenDat(catalogue, dataFolder);
    if (!prefs.ok())
        return QStringLiteral("Preferen.Dat : ") + prefs.message;

    // The tips source is read as UTF-8 and written as code page 1252 with CRLF line ends.
    QFile tips(QDir(m_root).filePath(QStringLiteral("data/tips/astuces.txt")));
    if (!tips.open(QIODevice::ReadOnly))
        return QStringLiteral("Source des astuces introuvable.");
    if (!writeBytes(data.filePath(QStringLiteral("Astuces.dat")),
            windowsLines(tipLines(QString::fromUtf8(tips.readAll())))))
        return QStringLiteral("Impossible d'écrire Astuces.dat.");

    if (!writeBytes(data.filePath(QStringLiteral("Vestrel.ini")), win::toCp1252(applicationProfileText())))
        return QStringLiteral("Impossible d'écrire Vestrel.ini.");
    return {};
}

} // namespace fo::admin
