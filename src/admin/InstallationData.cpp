// The data folder of an installation, generated from the readable sources.
#include "admin/InstallationData.h"

#include "app/company/CompanyVersions.h"
#include "app/preferences/PreferenceCatalogue.h"
#include "app/rights/RightsCatalogue.h"
#include "link/SourceApplications.h"
#include "platform/dao/Database.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"
#include "platform/win/CodePage.h"
#include "report/ConvRubr.h"
#include "report/StandardParamSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace fo::admin {

namespace {

// QSaveFile replaces the target only when commit succeeds, so a failed open or commit gives false
// and leaves any earlier file in place.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

// Each line is converted to code page 1252 and ended with CRLF, the last one included.
QByteArray windowsLines(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += win::toCp1252(line) + "\r\n";
    return bytes;
}

} // namespace

// m_root is the source tree under which every data/... path of this class is resolved.
InstallationData::InstallationData(QString sourceRoot)
    : m_root(std::move(sourceRoot))
{
}

// Each database is built from its main .struct file followed by the fragments named after it, e.g.
// Vestrel.struct then fragments/Vestrel-*.struct in name order, so fragments always apply in the
// same order.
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
    // Target names keep their own case and do not always match the source base name: FAX.MDB comes
    // from Fax, PARAMDEF.MDB from ParamDef.
    return {
        { QStringLiteral("Vestrel.mdb"), filesOf(QStringLiteral("Vestrel")) },
        { QStringLiteral("PrmEdt.mdb"), filesOf(QStringLiteral("PrmEdt")) },
        { QStringLiteral("Date.mdb"), filesOf(QStringLiteral("Date")) },
        { QStringLiteral("FAX.MDB"), filesOf(QStringLiteral("Fax")) },
        { QStringLiteral("Cedex.MDB"), filesOf(QStringLiteral("Cedex")) },
        { QStringLiteral("PARAMDEF.MDB"), filesOf(QStringLiteral("ParamDef")) },
    };
}

QList<InstallationData::LinkedDatabase> InstallationData::linkedDatabases() const
{
    const QDir sources(QDir(m_root).filePath(QStringLiteral("data/linked")));
    QList<LinkedDatabase> databases;
    // One linked database for each of the letters C, E and T: its file name comes from
    // SourceAppDatabase and its structure from data/linked under that file's base name with
    // .struct.
    for (const char* letter : { "C", "E", "T" }) {
        const QString file = link::SourceAppDatabase(QString::fromLatin1(letter));
        databases.append({ QString::fromLatin1(letter), file,
            sources.filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".struct")) });
    }
    return databases;
}

QString InstallationData::writeLinkedDatabase(const QString& letter, const QString& path) const
{
    // The letter matches regardless of case and yields a database with a single structure file; an
    // unknown letter gives a French message, since an empty text means success here as in the
    // other writers.
    for (const LinkedDatabase& linked : linkedDatabases())
        if (linked.letter.compare(letter, Qt::CaseInsensitive) == 0)
            return writeDatabase({ linked.fileName, { linked.structureFile } }, path);
    return QStringLiteral("Aucune base décrite pour l'application ") + letter + QLatin1Char('.');
}

QStringList InstallationData::versionFileLines()
{
    // The same ProgramDataVersion is passed for both version arguments.
    return app::SteDat::versionLines(
        QStringLiteral("Fondral Ovardin"), app::ProgramDataVersion, app::ProgramDataVersion);
}

QString InstallationData::applicationProfileText()
{
    // The profile uses CRLF line ends and ends with an empty [Réseau] section; write converts it
    // to code page 1252.
    return QStringLiteral("[ISAM]\r\nLockRetry=1\r\nCommitLockRetry=1\r\nPause=2\r\n\r\n[Réseau]\r\n");
}

QStringList InstallationData::tipLines(const QString& sourceText)
{
    QStringList tips;
    // Lines are trimmed, which also drops a trailing carriage return; blank lines and lines
    // starting with # are left out.
    for (const QString& raw : sourceText.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            tips << line;
    }
    return tips;
}

// Returns an empty text on success, otherwise the message prefixed by the database's file name.
QString InstallationData::writeDatabase(const ReferenceDatabase& database, const QString& target) const
{
    QString error;
    // All structure files of the database are read into one structure; the first failure gives its
    // message in error.
    const auto structure = dao::StructureReader::readFiles(database.structureFiles, &error);
    if (!structure)
        return database.fileName + QStringLiteral(" : ") + error;
    // A folder receives the file under its name; a linked database comes with its full path.
    const QString path = QFileInfo(target).isDir() ? QDir(target).filePath(database.fileName) : target;
    // Any existing file is removed first so the database is created anew; the result of the
    // removal is not checked.
    QFile::remove(path);
    try {
        auto db = dao::StructureBuilder::create(dao::DBEngine::instance().Workspaces(), path, *structure);
        // The database is closed right after creation; only the file on disk is kept.
        db->Close();
    } catch (const vb::RuntimeError& failure) {
        return database.fileName + QStringLiteral(" : ") + failure.description();
    }
    return {};
}

// Requires PrmEdt.mdb to exist already in the data folder; write creates it before calling this.
QString InstallationData::writeReportData(const QString& dataFolder) const
{
    const QDir sources(QDir(m_root).filePath(QStringLiteral("data/reports")));
    QFile description(sources.filePath(QStringLiteral("catalogue.txt")));
    if (!description.open(QIODevice::ReadOnly))
        return QStringLiteral("Source du catalogue des éditions introuvable.");
    // The project keeps the description in UTF-8; the conversion window reads the OEM files of users.
    const QString catalogue = report::ConvRubr::convertText(
        QString::fromUtf8(description.readAll()), QDir(dataFolder).filePath(report::RubricCatalogue::fileName()));
    if (!catalogue.isEmpty())
        return report::RubricCatalogue::fileName() + QStringLiteral(" : ") + catalogue;

    // The standard sets are read before the database is opened, so a bad source leaves PrmEdt.mdb
    // untouched.
    const auto sets = report::StandardParamSource::readFolder(sources.filePath(QStringLiteral("standard")));
    if (!sets.ok())
        return QStringLiteral("Paramétrages standard : ") + sets.error;
    try {
        auto db = dao::DBEngine::instance().Workspaces().OpenDatabase(QDir(dataFolder).filePath(QStringLiteral("PrmEdt.mdb")));
        const QString error = report::StandardParamSource::install(*db, sets.sets);
        // The database is closed before the install error is looked at.
        db->Close();
        if (!error.isEmpty())
            return QStringLiteral("Paramétrages standard : ") + error;
    } catch (const vb::RuntimeError& failure) {
        return QStringLiteral("PrmEdt.mdb : ") + failure.description();
    }
    return {};
}

// Builds the folder in a fixed order and stops at the first error, leaving what was already
// written: reference databases, then rights into Vestrel.mdb, report data into PrmEdt.mdb, the
// version file, Preferen.Dat, Astuces.dat and Vestrel.ini.
QString InstallationData::write(const QString& dataFolder) const
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(dataFolder))
        return QStringLiteral("Impossible de créer le répertoire ") + dataFolder + QLatin1Char('.');
    const QDir data(dataFolder);
    // The databases come first because the rights and report steps open Vestrel.mdb and
    // PrmEdt.mdb.
    for (const ReferenceDatabase& database : referenceDatabases())
        if (const QString error = writeDatabase(database, dataFolder); !error.isEmpty())
            return error;
    // The rights source is data/ followed by SourceFile under the source root; a non-empty result
    // is the error.
    const QString rights = app::RightsCatalogue::Install(
        QDir(m_root).filePath(QStringLiteral("data/") + app::RightsCatalogue::SourceFile), data.filePath(QStringLiteral("Vestrel.mdb")));
    if (!rights.isEmpty())
        return rights;

    if (const QString reports = writeReportData(dataFolder); !reports.isEmpty())
        return reports;

    // The version file's lines come from versionFileLines, with the same version passed twice.
    if (!app::SteDat::write(data.filePath(app::SteDat::referenceFileName()), versionFileLines()))
        return QStringLiteral("Impossible d'écrire Vestrel.dat.");

    const QString catalogue = QDir(m_root).filePath(QStringLiteral("data/preferences/catalogue.txt"));
    const win::IoStatus prefs = app::PreferenceCatalogue::writePreferenDat(catalogue, dataFolder);
    if (!prefs.ok())
        return QStringLiteral("Preferen.Dat : ") + prefs.message;

    // Tips are read as UTF-8 and written as code page 1252 with CRLF, keeping only the lines
    // tipLines retains.
    QFile tips(QDir(m_root).filePath(QStringLiteral("data/tips/astuces.txt")));
    if (!tips.open(QIODevice::ReadOnly))
        return QStringLiteral("Source des astuces introuvable.");
    if (!writeBytes(data.filePath(QStringLiteral("Astuces.dat")),
            windowsLines(tipLines(QString::fromUtf8(tips.readAll())))))
        return QStringLiteral("Impossible d'écrire Astuces.dat.");

    // The profile text is converted to code page 1252 and written through QSaveFile like the tips.
    if (!writeBytes(data.filePath(QStringLiteral("Vestrel.ini")), win::toCp1252(applicationProfileText())))
        return QStringLiteral("Impossible d'écrire Vestrel.ini.");
    return {};
}

} // namespace fo::admin
