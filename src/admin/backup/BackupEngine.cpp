// The backup and restore of a company folder.
#include "admin/backup/BackupEngine.h"

#include "admin/backup/ZipArchive.h"
#include "app/company/CompanyFolders.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"
#include "platform/win/CodePage.h"
#include "platform/win/FileDoor.h"
#include "platform/win/Launcher.h"
#include "platform/win/PathResolver.h"
#include "transfer/TransferFiles.h"
#include "transfer/TransferWriter.h"

#include <QCryptographicHash>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStorageInfo>
#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>

namespace fo::admin {

namespace {

QString withSlash(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString withoutSlash(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'))))
        p.chop(1);
    return p;
}

QFileInfoList filesOf(const QString& folder)
{
    QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    // The stations' working files and the temporary files of writes are no part of the company.
    files.removeIf([](const QFileInfo& f) { return !ZipArchive::isBackupFileName(f.fileName()); });
    return files;
}

// A file of the company into a copy: never read through a link, never written through one; the
// system's reason kept for the message.
bool copyFileOver(const QString& from, const QString& to, QString* reason = nullptr)
{
    const win::IoStatus status = win::FileDoor(QFileInfo(to).absolutePath()).copyFrom(win::FileDoor(QFileInfo(from).absolutePath()), from, to);
    if (!status.ok() && reason && reason->isEmpty())
        *reason = status.message;
    return status.ok();
}

// The remittances' bank files, some kept for a later sending, go with the company's files.
qint64 keptFilesSize(const QString& folder)
{
    qint64 size = 0;
    for (const QString& name : ZipArchive::keptFiles(folder))
        size += QFileInfo(QDir(folder).filePath(name)).size() + name.size();
    return size;
}

bool copyKeptFiles(const QString& from, const QString& to, QString* reason = nullptr)
{
    for (const QString& name : ZipArchive::keptFiles(from)) {
        const QString target = QDir(to).filePath(name);
        const win::IoStatus made = win::FileDoor(to).makeFolder(QFileInfo(target).absolutePath());
        if (!made.ok() && reason && reason->isEmpty())
            *reason = made.message;
        if (!made.ok() || !copyFileOver(QDir(from).filePath(name), target, reason))
            return false;
    }
    return true;
}

void removeMatching(const QString& folder, const QString& pattern)
{
    const win::FileDoor door(folder);
    for (const QFileInfo& f : QDir(folder).entryInfoList({pattern}, QDir::Files | QDir::Hidden))
        door.removeOwn(f.absoluteFilePath());
}

// A company folder the user reached by a link: the restore would put a new folder in the link's
// place and leave the company's later files behind it. Refused, named; "" when it is a folder.
QString linkedTargetText(const QString& target)
{
    const QFileInfo info(withoutSlash(target));
    if (!info.isSymLink())
        return {};
    return QStringLiteral("!#Le dossier ") + QDir::toNativeSeparators(info.absoluteFilePath())
        + QStringLiteral(" de la société est un lien vers ") + QDir::toNativeSeparators(info.symLinkTarget())
        + QStringLiteral(" : la restauration ne le remplace pas. Mettez le dossier lui-même à la place du lien.")
        + QStringLiteral("@La restauration est annulée.");
}

// A folder the restore made beside the company, with all it holds; a link under its name stays.
void removeStaging(const QString& staging)
{
    win::FileDoor(QFileInfo(withoutSlash(staging)).absolutePath()).removeTree(staging);
}

} // namespace

BackupEngine::BackupEngine(BackupEnvironment environment) : m_env(std::move(environment))
{
    m_env.dataRoot = withSlash(m_env.dataRoot);
}

QString BackupEngine::sourceFolder() const { return m_env.dataRoot + m_env.folderName + QLatin1Char('/'); }

QString BackupEngine::foreignBackupText()
{
    return QStringLiteral("i#Cette sauvegarde n'a pas été créée @par ce logiciel. Restauration annulée.");
}

int BackupEngine::ask(const QString& text, const QString& title, const QString& buttons) const
{
    return m_env.ask ? m_env.ask(text, title, buttons) : 0;
}

void BackupEngine::call(const std::function<void()>& f) const
{
    if (f)
        f();
}

QDateTime BackupEngine::now() const { return m_env.now ? m_env.now() : QDateTime::currentDateTime(); }

MediumKind BackupEngine::mediumKind(const QString& path) const
{
    if (m_env.mediumKind)
        return m_env.mediumKind(path);
    return QDir::isAbsolutePath(path) ? MediumKind::Fixed : MediumKind::Other;
}

QString BackupEngine::SubstituteFolderName(const QString& text) const
{
    QString out = text;
    const int at = out.indexOf(QLatin1String("$Dossier"), 0, Qt::CaseInsensitive);
    if (at >= 0)
        out.replace(at, 8, m_env.folderName);
    return out;
}

bool BackupEngine::CreateCompanyFolder(const QString& name) const
{
    const QString title = QStringLiteral("Création de dossier");
    for (const QFileInfo& d : QDir(m_env.dataRoot).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        if (d.fileName().toUpper() == name.toUpper()) {
            ask(QStringLiteral("!#Ce dossier existe déjà !"), title);
            return false;
        }
    if (name.size() > 8) {
        ask(QStringLiteral("!#La taille du dossier ne doit pas dépasser 8 caractères !"), title);
        return false;
    }
    // A name typed by the user becomes a folder of the data root: nothing that leads elsewhere.
    return !name.isEmpty() && app::IsCompanyCode(name);
}

void BackupEngine::createMarker() const
{
    // A link under its name is no marker of the program's: it is neither written through nor
    // removed, and the backup refuses it by name.
    win::FileDoor(sourceFolder()).write(sourceFolder() + markerName(), {});
}

void BackupEngine::deleteMarker() const { win::FileDoor(sourceFolder()).removeOwn(sourceFolder() + markerName()); }

bool BackupEngine::isForeignMarker(const QString& fileName) const
{
    if (!fileName.endsWith(QLatin1String(".sgf"), Qt::CaseInsensitive))
        return false;
    const QString base = QFileInfo(fileName).fileName().chopped(4);
    return base.compare(m_env.executableName, Qt::CaseInsensitive) != 0;
}

QString BackupEngine::stampText(const QDateTime& when) { return when.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")); }

namespace {

// The stamp file under the spelling it has in the folder ("SVG.DAT" from another system is the
// same file), else the program's own.
QString stampPath(const QString& companyFolder)
{
    const win::ResolvedPath found = win::PathResolver(companyFolder).resolve(QStringLiteral("svg.dat"));
    return found.ok && found.exists ? found.path : withSlash(companyFolder) + QStringLiteral("svg.dat");
}

} // namespace

void BackupEngine::writeBackupStamp(const QString& companyFolder, const QDateTime& when)
{
    const QByteArray text = win::toCp1252(stampText(when));
    QByteArray record;
    record.append(char(text.size() & 0xff)).append(char((text.size() >> 8) & 0xff)).append(text);
    // Written over the start of the file as before, the rest kept; never through a link.
    const win::FileDoor door(companyFolder);
    const QString path = stampPath(companyFolder);
    QByteArray bytes;
    door.read(path, &bytes);
    if (door.check(path).ok())
        door.write(path, record + bytes.mid(record.size()));
}

QString BackupEngine::readBackupStamp(const QString& companyFolder)
{
    QFile file(stampPath(companyFolder));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(2);
    if (head.size() < 2)
        return {};
    const int length = quint8(head[0]) | (quint8(head[1]) << 8);
    return win::fromCp1252(file.read(length));
}

QByteArray BackupEngine::manifest(const QDateTime& when) const
{
    QString line = m_env.folderName + QLatin1Char(';') + stampText(when) + QLatin1Char(';');
    for (const QFileInfo& f : filesOf(sourceFolder()))
        if (!f.fileName().contains(QLatin1String(".svg"), Qt::CaseInsensitive))
            line += f.fileName() + QLatin1Char(';');
    line += QStringLiteral("####");
    return win::toCp1252(line);
}

QString BackupEngine::makeStaging(const QString& target)
{
    const QFileInfo info(withoutSlash(target));
    // The copies of this machine's killed restores go first: each would stay for good.
    app::RemoveDeadStagingFolders(info.absolutePath());
    const QString base = info.absolutePath() + QLatin1Char('/') + info.fileName() + QStringLiteral(".rst");
    // Made only under a free name: another station's copy made at the same moment is never taken
    // for this one, nor removed when this one fails.
    const win::FileDoor data(info.absolutePath());
    QString staging;
    for (int n = 0; staging.isEmpty() && n < 1000; ++n) {
        const QString name = n == 0 ? base : base + QString::number(n);
        const win::IoStatus made = data.makeNewFolder(name);
        if (made.ok())
            staging = name;
        else if (made.error != EEXIST)
            return {};
    }
    if (staging.isEmpty())
        return {};
    // The machine and process that made it: a leftover is known as the program's by it.
    // Its lock, held for the whole restore, tells a station of the same machine name it is alive.
    if (!win::FileDoor(staging).write(staging + QLatin1Char('/') + app::StagingMarkName(), app::StagingMarkText(QCoreApplication::applicationPid())).ok()
        || !app::HoldStagingMark(staging)) {
        removeStaging(staging);
        return {};
    }
    return staging;
}

QString BackupEngine::bringToOpeningJournal(const QString& folder)
{
    // The opening writes its databases with a rollback journal; a header flagged for WAL (bytes
    // 18 and 19 at 2), with no "-wal" file beside it since none is restored, holds every commit
    // in the file itself: flagging it back is what the engine does when it leaves WAL mode.
    const win::FileDoor door(folder);
    for (const QFileInfo& file : QDir(folder).entryInfoList({QStringLiteral("*.mdb")}, QDir::Files | QDir::Hidden)) {
        if (!win::IsPlainFile(file.absoluteFilePath()) || !door.check(file.absoluteFilePath()).ok())
            return file.fileName();
        QFile f(file.absoluteFilePath());
        if (!f.open(QIODevice::ReadOnly))
            return file.fileName();
        const QByteArray head = f.read(100);
        f.close();
        if (head.size() < 100 || !head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
            continue;
        const char write = head[18], read = head[19];
        if (write == 1 && read == 1)
            continue;
        if ((write != 1 && write != 2) || (read != 1 && read != 2))
            return file.fileName();
        if (!door.writeAt(file.absoluteFilePath(), 18, QByteArray("\x01\x01", 2)).ok())
            return file.fileName();
    }
    return {};
}

bool BackupEngine::restorable(const QString& folder)
{
    // Without the company's database the old one would stay beside the files restored.
    return app::FileExistsInFolder(folder, app::companyDatabaseName()) && databasesSound(folder);
}

QString BackupEngine::missingCompanyTable(const QString& folder)
{
    // A database holding the company's settings claims to be the program's: without its payments
    // it would open as a company that lost them all.
    const QString path = app::FileInFolder(folder, app::companyDatabaseName());
    if (path.isEmpty() || !win::IsPlainFile(path))
        return {};
    const QString lockFile = QFileInfo(path).absolutePath() + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QStringLiteral(".ldb");
    const bool hadLockFile = QFileInfo::exists(lockFile);
    QString missing;
    try {
        dao::Workspace workspace;
        auto db = workspace.OpenDatabase(path, false, true);
        if (db->tableExists(QStringLiteral("DefSte")))
            for (const QString& table : {QStringLiteral("Reglement"), QStringLiteral("Echeance"), QStringLiteral("Lien")})
                if (!db->tableExists(table)) {
                    missing = table;
                    break;
                }
    } catch (const vb::RuntimeError&) {
    }
    if (!hadLockFile)
        win::FileDoor(QFileInfo(path).absolutePath()).removeOwn(lockFile);
    return missing;
}

QString BackupEngine::missingTableText(const QString& table)
{
    return table.isEmpty() ? QString()
                           : QStringLiteral("@La base ") + app::companyDatabaseName() + QStringLiteral(" ne contient pas la table ") + table
            + QStringLiteral(" : ce n'est pas une sauvegarde complète de la société.");
}

bool BackupEngine::databasesSound(const QString& folder)
{
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.mdb")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : files) {
        // The lock file the check opens goes with it: the restored folder holds what was saved.
        const QString lockFile = file.absolutePath() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral(".ldb");
        const bool hadLockFile = QFileInfo::exists(lockFile);
        bool sound = false;
        try {
            // A workspace of its own, read-only: nothing of the restored files changes here.
            dao::Workspace workspace;
            auto db = workspace.OpenDatabase(file.absoluteFilePath(), false, true);
            dao::Stmt check = workspace.connection().prepare(QStringLiteral("PRAGMA %1.integrity_check(1)").arg(db->schema()));
            sound = check.step() && check.columnText(0) == QLatin1String("ok");
        } catch (const vb::RuntimeError&) {
            sound = false;
        }
        if (!hadLockFile)
            win::FileDoor(folder).removeOwn(lockFile);
        if (!sound)
            return false;
    }
    return true;
}

bool BackupEngine::swapIn(const QString& staging, const QString& target, const std::function<void()>& betweenRenames,
    const std::function<void()>& beforeEachMove)
{
    const QString to = withoutSlash(target);
    const win::FileDoor data(QFileInfo(to).absolutePath());
    if (!QFileInfo::exists(to) && !QFileInfo(to).isSymLink())
        return data.moveEntry(staging, to).ok();
    // The old company's half-done commits are rolled back while their super-journal still stands
    // where the other files of the commit (the master application's) look for it.
    dao::settleDeadCommits(to);
    // Numbered above every folder left aside before, even with gaps between them: the start
    // puts back the highest one.
    QString old = to + QStringLiteral(".old");
    int highest = QFileInfo::exists(old) ? 0 : -1;
    const QFileInfo targetInfo(to);
    static const QRegularExpression numbered(QStringLiteral("^\\.old(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    for (const QString& name : targetInfo.dir().entryList({targetInfo.fileName() + QStringLiteral(".old*")},
             QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = numbered.match(name.mid(targetInfo.fileName().size()));
        if (m.hasMatch())
            highest = std::max(highest, m.captured(1).toInt());
    }
    if (highest >= 0)
        old = to + QStringLiteral(".old") + QString::number(highest + 1);
    for (int n = highest + 2; QFileInfo::exists(old); ++n)
        old = to + QStringLiteral(".old") + QString::number(n);
    // The restored folder names the folder set aside until its other files have joined it.
    if (!win::FileDoor(staging).write(staging + QLatin1Char('/') + app::RestoreMovesFileName(), QFileInfo(old).fileName().toUtf8()).ok())
        return false;
    // The name of the folder moved aside is the one RepairCompanyFolders looks for.
    if (!data.moveEntry(to, old).ok())
        return false;
    if (betweenRenames)
        betweenRenames();
    if (!data.moveEntry(staging, to).ok()) {
        data.moveEntry(old, to);
        win::FileDoor(staging).removeOwn(staging + QLatin1Char('/') + app::RestoreMovesFileName());
        return false;
    }
    // What the backup did not hold stays with the company (its sub-folders, later files).
    app::MoveFilesLeftAside(old, to, beforeEachMove);
    win::FileDoor(to).removeOwn(to + QLatin1Char('/') + app::RestoreMovesFileName());
    return true;
}

namespace {

const QString setAsidePrefix = QStringLiteral("TransfertsEcartes-");
const QString setAsidePending = QStringLiteral("~EnAttente");
// Inside a folder set aside: the outside transfer folder's later files, and what goes back there.
const QString setAsideOutside = QStringLiteral("DossierTransfert");
const QString setAsidePutBack = QStringLiteral("~ARemettre");

// Never through a link: empty for one.
QByteArray setAsideBytes(const QString& path)
{
    QByteArray bytes;
    win::FileDoor(QFileInfo(path).absolutePath()).read(path, &bytes);
    return bytes;
}

QStringList transferFilesOf(const QString& folder)
{
    return QDir(folder).entryList(
        { transfer::DatFileName(QStringLiteral("*")), transfer::WinFileName, transfer::TransferJournalName, QStringLiteral("*.new~") },
        QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
}

QByteArray digest(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(); }

bool writeWhole(const QString& path, const QByteArray& bytes)
{
    return win::FileDoor(QFileInfo(path).absolutePath()).write(path, bytes).ok();
}

bool sameFolder(const QString& a, const QString& b) { return QDir::cleanPath(a) == QDir::cleanPath(b); }

struct TransferRecord {
    QString company, folder;
    std::map<QString, std::pair<qint64, QByteArray>> files; // upper-case name: length, digest
};

// Line 1 the company folder's name, line 2 the transfer folder from it, then name, length and digest.
std::optional<TransferRecord> readTransferRecord(const QByteArray& text)
{
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() < 2)
        return std::nullopt;
    TransferRecord record { lines[0].trimmed(), lines[1].trimmed(), {} };
    for (const QString& line : lines.mid(2)) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        bool ok = false;
        const qint64 length = parts.size() == 3 ? parts[1].toLongLong(&ok) : -1;
        if (!ok || length < 0 || !ZipArchive::isPlainFileName(parts[0]))
            return std::nullopt;
        record.files[parts[0].toUpper()] = { length, parts[2].trimmed().toLatin1() };
    }
    return record;
}

} // namespace

QByteArray BackupEngine::transferRecord(const QString& companyFolder, const QString& transferFolder)
{
    if (transferFolder.isEmpty() || sameFolder(transferFolder, companyFolder) || !QFileInfo(transferFolder).isDir())
        return {};
    // From the company folder: a data folder moved with its transfer folder keeps its record.
    QByteArray text = QDir(companyFolder).dirName().toUtf8() + '\n' + QDir(companyFolder).relativeFilePath(transferFolder).toUtf8() + '\n';
    for (const QString& name : transferFilesOf(transferFolder)) {
        const QByteArray bytes = setAsideBytes(QDir(transferFolder).filePath(name));
        text += name.toUtf8() + '\t' + QByteArray::number(bytes.size()) + '\t' + digest(bytes) + '\n';
    }
    return text;
}

QByteArray BackupEngine::currentTransferRecord(const QString& source) const
{
    return m_env.transferFolder ? transferRecord(source, m_env.transferFolder()) : QByteArray();
}

QString BackupEngine::settingsTransferFolder() const
{
    return m_env.transferFolder ? m_env.transferFolder() : QString();
}

bool BackupEngine::placeTransferRecord(const QString& source, const QByteArray& record) const
{
    const QString path = withSlash(source) + transferRecordName();
    const win::FileDoor door(source);
    // One left by a killed backup would describe another folder, or another day.
    if (record.isEmpty())
        return door.removeOwn(path).ok();
    return door.write(path, record).ok();
}

bool BackupEngine::transferFolderNamedByAnother(const QString& transferFolder, const QString& target) const
{
    if (transferFolder.isEmpty() || !m_env.companyTransferFolder)
        return false;
    const QString real = QFileInfo(withoutSlash(transferFolder)).canonicalFilePath();
    const QString own = QFileInfo(withoutSlash(target)).canonicalFilePath();
    if (real.isEmpty())
        return false;
    const QDir data(QFileInfo(withoutSlash(target)).absolutePath());
    for (const QString& code : data.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // Only company folders: a restore's copy or a folder set aside holds this company's settings.
        const QString folder = data.filePath(code);
        if (!app::IsCompanyCode(code) || QFileInfo(folder).canonicalFilePath() == own)
            continue;
        const QString named = m_env.companyTransferFolder(folder + QLatin1Char('/'));
        if (!named.isEmpty() && QFileInfo(withoutSlash(named)).canonicalFilePath() == real)
            return true;
    }
    return false;
}

bool BackupEngine::copyLaterTransferFilesAside(const QString& staging, const QString& target, const QDateTime& when,
    QString* asideFolder, const QString& transferFolder, QStringList* leftInPlace, bool sharedFolder)
{
    asideFolder->clear();
    const QDir company(target);
    const QStringList held = QDir(staging).entryList(QDir::Files | QDir::Hidden);
    std::map<QString, QByteArray> companyLater, outsideLater, putBack;
    for (const QString& file : transferFilesOf(target))
        if (!held.contains(file, Qt::CaseInsensitive))
            companyLater[file] = setAsideBytes(company.filePath(file));
    // The record goes with this restore only: the company never keeps it.
    const QString recordPath = QDir(staging).filePath(transferRecordName());
    const std::optional<TransferRecord> record = readTransferRecord(setAsideBytes(recordPath));
    win::FileDoor(staging).removeOwn(recordPath);
    QString outside;
    // Only over the company it was taken from: a copy restored elsewhere leaves that company's files.
    const QString recorded = record ? QDir::cleanPath(company.absoluteFilePath(record->folder)) : QString();
    if (record && record->company.compare(company.dirName(), Qt::CaseInsensitive) == 0 && QFileInfo(recorded).isDir()
        && !sameFolder(recorded, target) && !transferFolder.isEmpty() && sameFolder(recorded, transferFolder)
        // Another company's folder holds that company's files, whatever the settings say.
        && QDir(recorded).entryList({ QStringLiteral("Vestrel.mdb") }, QDir::Files | QDir::Hidden).isEmpty()) {
        outside = recorded;
        // Other companies may name the folder too: of what follows the record, only the ranges
        // this company noted, still holding its bytes, are its own; the rest stays where it is.
        const std::vector<transfer::WrittenRange> ownRanges = transfer::ReadWrittenRanges(target);
        // No note at all: its transfers were made before the note existed, and were all its own
        // unless another company names the folder; left there, the next transfer writes them again.
        const QString notePath = company.filePath(transfer::WrittenRangesNoteName);
        const bool allLaterOwn = !sharedFolder && !QFileInfo::exists(notePath) && !QFileInfo(notePath).isSymLink();
        for (const QString& file : transferFilesOf(outside)) {
            const QByteArray bytes = setAsideBytes(QDir(outside).filePath(file));
            const auto was = record->files.find(file.toUpper());
            const bool grown = was != record->files.end() && bytes.size() >= was->second.first
                && digest(bytes.left(was->second.first)) == was->second.second;
            const qint64 since = grown ? was->second.first : 0;
            if (bytes.size() == since)
                continue;
            std::map<qint64, qint64> own; // from: to
            if (allLaterOwn)
                own.emplace(since, bytes.size());
            for (const transfer::WrittenRange& r : ownRanges)
                if (win::SameFileName(r.file, file) && r.from >= since && r.to <= bytes.size()
                    && win::MarkOfBytes(bytes.mid(r.from, r.to - r.from)).digest == r.digest)
                    own.emplace(r.from, r.to);
            QByteArray kept = bytes.left(since);
            qint64 at = since;
            for (const auto& [from, to] : own)
                if (from >= at) {
                    kept += bytes.mid(at, from - at);
                    at = to;
                }
            kept += bytes.mid(at);
            if (kept.size() == bytes.size()) {
                if (leftInPlace)
                    *leftInPlace << QDir(outside).filePath(file);
                continue;
            }
            outsideLater[file] = bytes;
            if (!kept.isEmpty())
                putBack[file] = kept;
        }
    }
    if (companyLater.empty() && outsideLater.empty())
        return true;
    // A folder of its own per restore: one of an earlier restore stays as it is.
    const QString name = setAsidePrefix + when.toString(QStringLiteral("yyyyMMdd-hhmmss"));
    const QDir aside(QDir(staging).filePath(name));
    const win::FileDoor restored(staging);
    if (!restored.makeFolder(aside.filePath(setAsideOutside)).ok() || !restored.makeFolder(aside.filePath(setAsidePutBack)).ok()
        || !writeWhole(aside.filePath(setAsidePending), outside.isEmpty() ? QByteArray() : record->folder.toUtf8()))
        return false;
    const auto copies = [](const QString& folder, const std::map<QString, QByteArray>& files) {
        for (const auto& [file, bytes] : files)
            if (!writeWhole(QDir(folder).filePath(file), bytes))
                return false;
        return true;
    };
    if (!copies(aside.path(), companyLater) || !copies(aside.filePath(setAsideOutside), outsideLater)
        || !copies(aside.filePath(setAsidePutBack), putBack))
        return false;
    if (outsideLater.empty())
        restored.removeTree(aside.filePath(setAsideOutside));
    *asideFolder = company.filePath(name);
    return true;
}

void BackupEngine::finishTransferSetAsides(const QString& company)
{
    const QDir dir(company);
    // Only the folders a restore made: a link under their name leads where no restore wrote.
    for (const QString& name : dir.entryList({ setAsidePrefix + QLatin1Char('*') }, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const QDir aside(dir.filePath(name));
        if (!aside.exists(setAsidePending))
            continue;
        // Only a file whole in its copy leaves its folder.
        const auto removeCopied = [](const QDir& copies, const QDir& from) {
            const win::FileDoor door(from.path());
            for (const QString& file : copies.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
                if (file != setAsidePending && from.exists(file))
                    door.remove(from.filePath(file), win::MarkOfBytes(setAsideBytes(copies.filePath(file))));
        };
        removeCopied(aside, dir);
        // Noted from the company folder, as the record: a station reaching the data by a path of
        // its own finishes it in the folder it sees; one it cannot reach waits for a station that can.
        const QString noted = QString::fromUtf8(setAsideBytes(aside.filePath(setAsidePending))).trimmed();
        const QString outside = noted.isEmpty() ? QString() : QDir::cleanPath(dir.absoluteFilePath(noted));
        if (!outside.isEmpty() && !QFileInfo(outside).isDir())
            continue;
        // Another company's folder holds that company's files, whatever the note says.
        if (!outside.isEmpty() && !QDir(outside).entryList({ QStringLiteral("Vestrel.mdb") }, QDir::Files | QDir::Hidden).isEmpty())
            continue;
        if (!outside.isEmpty()) {
            // Each file replaced whole, never absent meanwhile: what the company wrote since the
            // backup goes, what another company wrote there stays. A file that is no longer its
            // copy, nor its copy grown since, was taken or changed by another: left as it is.
            const QDir to(outside), copies(aside.filePath(setAsideOutside)), back(aside.filePath(setAsidePutBack));
            const win::FileDoor door(to.path());
            for (const QString& file : copies.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
                const QByteArray copied = setAsideBytes(copies.filePath(file));
                const bool putBack = back.exists(file);
                const QByteArray put = putBack ? setAsideBytes(back.filePath(file)) : QByteArray();
                win::IoStatus done = win::IoStatus::done();
                if (!to.exists(file)) {
                    // Taken by the package since: it stays taken.
                } else if (const QByteArray current = setAsideBytes(to.filePath(file)); current == copied) {
                    done = putBack ? door.replace(to.filePath(file), put) : door.remove(to.filePath(file), win::MarkOfBytes(copied));
                } else if (!copied.isEmpty() && current.size() > copied.size() && current.startsWith(copied)) {
                    done = door.replace(to.filePath(file), put + current.mid(copied.size()));
                }
                if (!done.ok())
                    return;
            }
        }
        win::FileDoor(aside.path()).removeTree(aside.filePath(setAsidePutBack));
        win::FileDoor(aside.path()).removeOwn(aside.filePath(setAsidePending));
    }
}

QString BackupEngine::setAsideText(const QString& folder)
{
    return QStringLiteral("@Les fichiers du transfert comptable écrits depuis la sauvegarde ont été mis de côté dans ")
        + QDir::toNativeSeparators(folder) + QStringLiteral(" : le prochain transfert reprendra leurs écritures.");
}

QString BackupEngine::leftInPlaceText(const QStringList& files)
{
    if (files.isEmpty())
        return {};
    QStringList shown;
    for (const QString& file : files)
        shown << QDir::toNativeSeparators(file);
    return QStringLiteral("@Les écritures ajoutées depuis la sauvegarde à ") + shown.join(QStringLiteral(", "))
        + QStringLiteral(" ne sont pas notées comme écrites par cette société : elles y sont laissées. "
                         "Vérifiez-les avant le prochain transfert comptable.");
}

bool BackupEngine::TestDisk(const QString& drive)
{
    // The medium must be there: its folder, or for a folder still to be made on it, a mounted
    // medium holding its nearest existing parent (never the system disk under an empty mount point).
    QString existing = QDir::cleanPath(drive);
    while (!existing.isEmpty() && existing != QLatin1String("/") && !QFileInfo::exists(existing))
        existing = QFileInfo(existing).absolutePath();
    const QStorageInfo storage(existing);
    const bool present = (!drive.trimmed().isEmpty() && QFileInfo(drive).isDir())
        || (mediumKind(drive) == MediumKind::Removable && storage.rootPath() != QLatin1String("/"));
    if (!present || !storage.isValid() || !storage.isReady() || storage.bytesTotal() <= 0) {
        ask(QStringLiteral("!#La disquette n'est pas insérée dans le lecteur ") + drive + QStringLiteral(" ,est ")
                + QStringLiteral("@ defectueuse ou n'est pas formatée .") + QStringLiteral("@ Veuillez insérer une autre disquette ."),
            isBackup() ? backupTitle() : restoreTitle());
        return false;
    }
    return true;
}

void BackupEngine::SauveDisk(const QString& source, const QString& target)
{
    const QString drive = withoutSlash(target);
    // A folder typed in place of a medium has no disk to insert: it is saved to as a method's
    // folder is.
    if (!drive.isEmpty() && mediumKind(drive) == MediumKind::Fixed) {
        StandardBackup(drive, true);
        return;
    }
    if (ask(QStringLiteral("i#") + QStringLiteral("Veuillez insérer la disquette N° 1") + QStringLiteral(" dans le lecteur ") + drive,
            backupTitle(), QStringLiteral("+&Ok;-&Annuler"))
        != 1)
        return;
    if (!TestDisk(drive))
        return;
    // A whole medium takes the archive; spreading it over several disks is left out.
    SetZip(source, target);
    m_closeRequested = true;
}

bool BackupEngine::companyWhole(const QString& source) const
{
    // A link in the company folder under a name the backup reads or writes: the archive would
    // leave out what it leads to, or the backup write into another company's file.
    for (const QFileInfo& entry : QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!entry.isSymLink())
            continue;
        const QString name = entry.fileName();
        if (ZipArchive::isBackupFileName(name) || name.compare(ZipArchive::keptSubFolder, Qt::CaseInsensitive) == 0
            || name.compare(markerName(), Qt::CaseInsensitive) == 0) {
            ask(QStringLiteral("!#Le fichier ") + QDir::toNativeSeparators(entry.absoluteFilePath())
                    + QStringLiteral(" du dossier de la société est un lien vers ") + QDir::toNativeSeparators(entry.symLinkTarget())
                    + QStringLiteral(" : la sauvegarde ne le suit pas.@Remplacez-le par le fichier lui-même.")
                    + QStringLiteral("@ La sauvegarde est annulée. "),
                backupTitle());
            return false;
        }
    }
    // A dead station's half-done commit is rolled back first: a database saved with its journal
    // would be refused by its own restore.
    // Names equal but for case would make an archive or a copy its own restore refuses.
    if (const auto [one, other] = ZipArchive::caseTwin(ZipArchive::backupNames(source)); !one.isEmpty()) {
        ask(QStringLiteral("!#Les fichiers ") + QDir::toNativeSeparators(one) + QStringLiteral(" et ")
                + QDir::toNativeSeparators(other)
                + QStringLiteral(" du dossier de la société ne diffèrent que par les majuscules et minuscules : "
                                 "aucune restauration ne les reprendrait.@Renommez ou supprimez l'un d'eux.")
                + QStringLiteral("@ La sauvegarde est annulée. "),
            backupTitle());
        return false;
    }
    if (dao::settleDeadCommits(source) && databasesSound(source))
        return true;
    ask(notWholeText() + QStringLiteral("@ La sauvegarde est annulée. "), backupTitle());
    return false;
}

QString BackupEngine::notWholeText()
{
    return QStringLiteral("!#Une base de la société est en cours de mise à jour ou endommagée :")
        + QStringLiteral("@ fermez la société sur les autres postes, puis lancez la réorganisation des fichiers.");
}

QString BackupEngine::partialArchivesNoteName(const QString& archive)
{
    // Of the shape a backup never takes in: an archive made inside the company folder leaves it out.
    return QFileInfo(archive).absolutePath() + QStringLiteral("/.") + QFileInfo(archive).fileName() + QStringLiteral(".enCours.tmp");
}

namespace {

QStringList partialArchiveNames(const QString& archive)
{
    const QFileInfo info(archive);
    const QRegularExpression partial(QLatin1Char('^') + QRegularExpression::escape(info.fileName())
        + QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    QStringList names;
    for (const QFileInfo& f : info.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (partial.match(f.fileName()).hasMatch())
            names << f.fileName();
    return names;
}

} // namespace

void BackupEngine::removePartialArchives(const QString& archive)
{
    // The archive library writes "<archive>.XXXXXX" and renames it once whole: a run killed
    // meanwhile left it. A run notes beside the archive the names of that shape already there
    // (the user's), then, once the library has made it, the name of its own ("+name"): only that
    // one goes, a plain file, whatever the user named alike before or since.
    const win::FileDoor door(QFileInfo(archive).absolutePath());
    const QString notePath = partialArchivesNoteName(archive);
    QByteArray note;
    if (!door.read(notePath, &note).ok() || note.isEmpty())
        return;
    const QStringList present = partialArchiveNames(archive);
    for (const QString& line : QString::fromUtf8(note).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1Char('+')) || !present.contains(line.mid(1)))
            continue;
        const QString path = QFileInfo(archive).absolutePath() + QLatin1Char('/') + line.mid(1);
        if (win::IsPlainFile(path))
            door.removeOwn(path);
    }
    door.removeOwn(notePath);
}

win::IoStatus BackupEngine::notePartialArchives(const QString& archive)
{
    QByteArray note = QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '\n';
    for (const QString& name : partialArchiveNames(archive))
        note += name.toUtf8() + '\n';
    return win::FileDoor(QFileInfo(archive).absolutePath()).write(partialArchivesNoteName(archive), note);
}

bool BackupEngine::noteOwnPartialArchive(const QString& archive)
{
    const win::FileDoor door(QFileInfo(archive).absolutePath());
    const QString notePath = partialArchivesNoteName(archive);
    QByteArray note;
    if (!door.read(notePath, &note).ok() || note.isEmpty())
        return false;
    const QStringList noted = QString::fromUtf8(note).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QByteArray own;
    for (const QString& name : partialArchiveNames(archive))
        if (!noted.contains(name))
            own += '+' + name.toUtf8() + '\n';
    if (own.isEmpty())
        return false;
    door.write(notePath, note + own);
    return true;
}

int BackupEngine::SetZip(const QString& source, const QString& target)
{
    const QByteArray record = currentTransferRecord(source);
    call(m_env.unloadCompany);
    if (!companyWhole(source)) {
        call(m_env.openCompany);
        return zipresult::NotFoundOrCorrupt;
    }
    app::RemoveDeadStagingFolders(m_env.dataRoot);
    QDir().mkpath(target);
    if (m_env.setProgress)
        m_env.setProgress(100);
    const QString archive = withSlash(target) + m_env.folderName + QStringLiteral(".zip");
    removePartialArchives(archive);
    int systemError = 0;
    QString failedFile = archive;
    int result = zipresult::Ok;
    if (!placeTransferRecord(source, record)) {
        result = zipresult::WriteError;
        failedFile = withSlash(source) + transferRecordName();
    } else if (const win::IoStatus noted = notePartialArchives(archive); !noted.ok()) {
        // The medium refuses the first file written there: its reason, named after the archive.
        result = win::IsDiskFullError(noted.error) ? zipresult::DiskFull : zipresult::CannotCreate;
        systemError = noted.error;
    } else {
        bool ownNoted = false;
        result = ZipArchive::create(source, archive, [&](const QString& file, int percent) {
              // The library's file, once made, is noted as the run's own.
              if (!ownNoted)
                  ownNoted = noteOwnPartialArchive(archive);
              if (m_env.doProgress)
                  m_env.doProgress(percent, QStringLiteral("Fichier en cours : ") + file);
              return true;
          }, &systemError);
        if (result == zipresult::Ok)
            win::FileDoor(target).removeOwn(partialArchivesNoteName(archive));
    }
    win::FileDoor(source).removeOwn(withSlash(source) + transferRecordName());
    call(m_env.finProgress);
    call(m_env.openCompany);
    if (result == zipresult::Ok) {
        ask(QStringLiteral("i#La sauvegarde est terminée"), backupTitle());
        writeBackupStamp(source, now());
    } else {
        // The medium's reason (full, read-only, no right) names the file.
        const QString reason = systemError != 0 ? QStringLiteral("!#") + win::FileReasonText(systemError, failedFile)
                                                : zipResultText(result);
        ask(reason + QStringLiteral("@ La sauvegarde est annulée. "), backupTitle());
    }
    return result;
}

int BackupEngine::GetZip(const QString& archive, const QString& targetFolder)
{
    int listed = 0;
    for (const QString& name : ZipArchive::list(archive, &listed))
        if (isForeignMarker(name)) {
            ask(foreignBackupText(), restoreTitle());
            return zipresult::NotFoundOrCorrupt;
        }
    if (const QString linked = linkedTargetText(targetFolder); !linked.isEmpty()) {
        ask(linked, restoreTitle());
        return zipresult::CannotCreate;
    }
    // What the archive declares is checked before anything is unloaded or expanded: the
    // restored files must fit beside the company, which stays until they are proven.
    const QString parent = QFileInfo(withoutSlash(targetFolder)).absolutePath();
    const int declared = ZipArchive::checkDeclaredSizes(archive, m_env.freeSpace ? m_env.freeSpace(parent) : -1);
    if (declared != zipresult::Ok) {
        dropEmptyNewFolder(targetFolder);
        ask(zipResultText(declared) + QStringLiteral("@La restauration est annulée."), restoreTitle());
        return declared;
    }
    const bool replacing = replacesOpenCompany(targetFolder);
    const QString transferFolder = settingsTransferFolder();
    if (replacing)
        call(m_env.beforeRestore);
    call(m_env.unloadCompany);
    if (m_env.setProgress)
        m_env.setProgress(100);
    // Extracted beside the company and put in place only once complete and every database in it
    // opens and passes its integrity check: a damaged or hostile archive leaves the company as
    // it was.
    int result = zipresult::CannotCreate;
    QString setAside, refusedDatabase, missingTable, writeReason;
    QStringList leftInPlace;
    const QString staging = makeStaging(targetFolder);
    if (!staging.isEmpty()) {
        result = ZipArchive::extract(archive, staging, [&](const QString& file, int percent) {
            if (m_env.doProgress)
                m_env.doProgress(percent, QStringLiteral("Fichier en cours : ") + file);
            return true;
        }, &writeReason);
        // Only the system's reason for a write is shown; a damaged archive keeps its own text.
        if (result != zipresult::DiskFull && result != zipresult::WriteError)
            writeReason.clear();
        if (result == zipresult::Ok && !(refusedDatabase = bringToOpeningJournal(staging)).isEmpty())
            result = zipresult::NotFoundOrCorrupt;
        if (result == zipresult::Ok && !restorable(staging))
            result = zipresult::NotFoundOrCorrupt;
        if (result == zipresult::Ok && !(missingTable = missingCompanyTable(staging)).isEmpty())
            result = zipresult::NotFoundOrCorrupt;
        if (result == zipresult::Ok) {
            removeMatching(staging, QStringLiteral("*.sgf"));
            if ((m_env.beforeSwap && !m_env.beforeSwap(staging, replacing))
                || !copyLaterTransferFilesAside(staging, targetFolder, now(), &setAside, transferFolder, &leftInPlace, transferFolderNamedByAnother(transferFolder, targetFolder)) || !swapIn(staging, targetFolder))
                result = zipresult::WriteError;
            else
                finishSwap(targetFolder);
        }
        if (result != zipresult::Ok)
            removeStaging(staging);
        app::ReleaseStagingMark(staging);
    }
    call(m_env.finProgress);
    call(m_env.openCompany);
    if (result == zipresult::Ok) {
        m_restoredFolder = targetFolder;
        if (replacing)
            call(m_env.afterRestore);
        ask(QStringLiteral("i#La restauration est terminée.") + (setAside.isEmpty() ? QString() : setAsideText(setAside))
                + leftInPlaceText(leftInPlace),
            restoreTitle());
    } else {
        dropEmptyNewFolder(targetFolder);
        // The disk's reason, naming the file, where the system gave one.
        ask((writeReason.isEmpty() ? zipResultText(result) : QStringLiteral("!#") + writeReason) + refusedDatabaseText(refusedDatabase)
                + missingTableText(missingTable) + QStringLiteral("@La restauration est annulée."),
            restoreTitle());
    }
    return result;
}

bool BackupEngine::replacesOpenCompany(const QString& targetFolder) const
{
    return !m_env.folderName.isEmpty() && QDir::cleanPath(targetFolder) == QDir::cleanPath(sourceFolder());
}

void BackupEngine::dropEmptyNewFolder(const QString& target) const
{
    // The folder made for a new company goes again when nothing could be restored into it.
    if (!m_newFolder.isEmpty() && QDir::cleanPath(target) == QDir::cleanPath(m_newFolder))
        if (QDir(QDir::cleanPath(target)).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            win::FileDoor(m_env.dataRoot).removeTree(QDir::cleanPath(target));
}

bool BackupEngine::askNewFolder(QString* folder)
{
    for (;;) {
        const std::optional<QString> name =
            m_env.input ? m_env.input(QStringLiteral("Nom du dossier"), QString(), QStringLiteral("Autre dossier")) : std::nullopt;
        if (!name)
            return false;
        const QString n = name->trimmed();
        if (CreateCompanyFolder(n) && win::FileDoor(m_env.dataRoot).makeFolder(m_env.dataRoot + n).ok()) {
            *folder = m_env.dataRoot + n + QLatin1Char('/');
            return true;
        }
        if (!n.isEmpty() && n.size() <= 8 && !QFileInfo::exists(m_env.dataRoot + n))
            ask(QStringLiteral("!#Nom de dossier invalide"), QStringLiteral("dossier"));
    }
}

int BackupEngine::askOverwriteOrNew(const QString& savedName, const std::function<bool()>& manifestCheck)
{
    const int answer = ask(QStringLiteral("!#Le dossier sauvegardé (") + savedName + QStringLiteral(") est différent du dossier en cours (")
            + m_env.folderName + QStringLiteral(") .") + QStringLiteral("@Vous pouvez écraser le dossier en cours, ou restaurer la société")
            + QStringLiteral("@dans un nouveau dossier ."),
        restoreTitle(), QStringLiteral("&Ecraser;&Nouveau dossier;+-&Annuler"));
    if (answer == 1)
        return manifestCheck() ? 1 : 2;
    if (answer == 2) {
        if (!manifestCheck())
            return 2;
        QString folder;
        if (!askNewFolder(&folder))
            return 2;
        m_newFolder = folder;
        return 1;
    }
    return 2;
}

void BackupEngine::RestaureDisk(const QString& drive, const QString& targetFolder)
{
    const QString d = withoutSlash(drive);
    if (!d.isEmpty() && mediumKind(d) == MediumKind::Fixed) {
        StandardRestore(d, true);
        return;
    }
    if (ask(QStringLiteral("i#") + QStringLiteral("Veuillez insérer la disquette N°1 (ou la dernière disquette ")
                + QStringLiteral("@ de sauvegarde si votre jeu contient plusieurs disquettes) ") + QStringLiteral("@ dans le lecteur ") + d,
            restoreTitle(), QStringLiteral("+&Ok;-&Annuler"))
        != 1)
        return;
    if (!TestDisk(d))
        return;
    const QFileInfoList archives = QDir(d).entryInfoList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name);
    const QString missing = QStringLiteral("!#Le fichier à restaurer n'existe pas .");
    if (archives.isEmpty()) {
        ask(missing, restoreTitle());
        return;
    }
    const QFileInfo archive = archives.first();
    const QString name = archive.fileName().section(QLatin1Char('.'), 0, 0);
    m_newFolder.clear();
    QString target = targetFolder;
    if (name.compare(m_env.folderName, Qt::CaseInsensitive) == 0) {
        const QDateTime at = archive.lastModified();
        if (ask(QStringLiteral("?#Voulez- vous restaurer le dossier ") + name + QStringLiteral(", ") + QStringLiteral("@sauvegardé le ")
                    + at.toString(QStringLiteral("dd/MM/yy")) + QStringLiteral(" à ") + at.toString(QStringLiteral("hh:mm")),
                restoreTitle(), QStringLiteral("+&Oui;-&Non"))
            != 1)
            return;
    } else if (QFileInfo(m_env.dataRoot + name).isDir() && app::IsCompanyCode(name)) {
        if (askOverwriteOrNew(name, [] { return true; }) != 1)
            return;
        if (!m_newFolder.isEmpty())
            target = m_newFolder;
    } else {
        ask(missing, restoreTitle());
        return;
    }
    GetZip(archive.absoluteFilePath(), target);
    m_closeRequested = true;
}

bool BackupEngine::checkManifest(const QString& copyFolder)
{
    const QString path = withSlash(copyFolder) + m_env.folderName + QStringLiteral(".svg");
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return true;
    // Read only as a plain file of the copy: a link is not followed, a pipe never waited on.
    QByteArray bytes;
    if (const win::IoStatus read = win::FileDoor(copyFolder).read(path, &bytes); !read.ok()) {
        ask(QStringLiteral("!#") + read.message + QStringLiteral("@La restauration est annulée."), restoreTitle());
        return false;
    }
    const QStringList parts = win::fromCp1252(bytes).split(QLatin1Char(';'));
    // A name holding a character Windows-1252 lacks is written with "?" in its place: the file
    // of the copy written so is the one the manifest names.
    QStringList written;
    auto writtenAs = [&](const QString& name) {
        if (written.isEmpty())
            for (const QString& entry : QDir(copyFolder).entryList(QDir::Files | QDir::Hidden | QDir::System))
                written << win::fromCp1252(win::toCp1252(entry));
        return written.contains(name);
    };
    // The folder name and the date come first; the last part is "####".
    for (int i = 2; i + 1 < parts.size(); ++i) {
        const QString& name = parts[i];
        if (name.isEmpty() || QFileInfo::exists(withSlash(copyFolder) + name)
            || (name.contains(QLatin1Char('?')) && writtenAs(name)))
            continue;
        if (ask(QStringLiteral("!#Le fichier ") + name + QStringLiteral(" présent lors de la sauvegarde")
                    + QStringLiteral("@ n'a pu être trouvé. La restauration de ce dossier") + QStringLiteral("@ sera incomplète .")
                    + QStringLiteral("@                         Voulez-vous continuer ?"),
                restoreTitle(), QStringLiteral("+&Oui;-&Non"))
            != 1)
            return false;
    }
    return true;
}

int BackupEngine::CheckExistingBackup(const QString& path, bool compressed, int mode)
{
    const QString base = withSlash(path);
    const QString found = compressed ? base + m_env.folderName + QStringLiteral(".zip")
                                     : base + m_env.folderName + QLatin1Char('/') + m_env.folderName + QStringLiteral(".svg");
    const QFileInfo info(found);
    if (mode == 0) {
        if (!info.exists())
            return 0;
        const QDateTime at = info.lastModified();
        return ask(QStringLiteral("!#Une sauvegarde est déjà présente à cet emplacement :") + QStringLiteral("@ Dossier ")
                       + info.fileName().section(QLatin1Char('.'), 0, 0) + QStringLiteral(" sauvegardé le ") + at.toString(QStringLiteral("dd/MM/yy"))
                       + QStringLiteral(" à ") + at.toString(QStringLiteral("hh:mm")) + QStringLiteral(" .")
                       + QStringLiteral("@ Si vous continuez, cette sauvegarde va être écrasée .")
                       + QStringLiteral("@                         Voulez-vous continuer ?"),
                   backupTitle(), QStringLiteral("+&Oui;-&Non"))
                == 1
            ? 1
            : 2;
    }
    if (!info.exists()) {
        ask(QStringLiteral("!#Le Chemin d'accés à la sauvegarde est invalide : @ (fichier manquant)."), restoreTitle());
        return 0;
    }
    const QString name = info.fileName().section(QLatin1Char('.'), 0, 0);
    const QString copyFolder = base + m_env.folderName;
    auto manifestCheck = [&] { return compressed || checkManifest(copyFolder); };
    if (name.compare(m_env.folderName, Qt::CaseInsensitive) == 0) {
        const QDateTime at = info.lastModified();
        if (ask(QStringLiteral("?#Voulez- vous restaurer le dossier ") + name + QStringLiteral(", ") + QStringLiteral("@sauvegardé le ")
                    + at.toString(QStringLiteral("dd/MM/yy")) + QStringLiteral(" à ") + at.toString(QStringLiteral("hh:mm")),
                restoreTitle(), QStringLiteral("+&Oui;-&Non"))
            != 1)
            return 0;
        return manifestCheck() ? 1 : 2;
    }
    if (QFileInfo(m_env.dataRoot + name).isDir())
        return askOverwriteOrNew(name, manifestCheck);
    return 0;
}

void BackupEngine::copyBackup(const QString& target)
{
    const QString source = sourceFolder();
    if (!companyWhole(source))
        return;
    app::RemoveDeadStagingFolders(m_env.dataRoot);
    const win::FileDoor company(source);
    const QString recordPath = source + transferRecordName();
    const QString manifestPath = source + m_env.folderName + QStringLiteral(".svg");
    const bool recorded = placeTransferRecord(source, currentTransferRecord(source));
    const QByteArray text = manifest(now());
    const win::IoStatus manifestWritten = recorded ? company.write(manifestPath, text) : win::IoStatus::failure(EIO, recordPath);
    if (!manifestWritten.ok()) {
        company.removeOwn(recordPath);
        ask(QStringLiteral("!#") + manifestWritten.message + QStringLiteral("@ La sauvegarde est annulée. "), backupTitle());
        return;
    }
    const QFileInfoList files = filesOf(source);
    qint64 need = 0;
    for (const QFileInfo& f : files)
        need += f.size() + f.absoluteFilePath().size();
    need += keptFilesSize(source);
    const qint64 free = m_env.freeSpace ? m_env.freeSpace(target) : -1;
    if (free >= 0 && free < need) {
        company.removeOwn(manifestPath);
        company.removeOwn(recordPath);
        ask(QStringLiteral("!#Vous ne pouvez pas sauvegarder sur cette unité : ") + QStringLiteral("@ Taille disponible : ")
                + QString::number(free) + QStringLiteral(" octets.") + QStringLiteral("@ Taille nécessaire : ") + QString::number(need)
                + QStringLiteral(" octets."),
            backupTitle());
        return;
    }
    if (m_env.setProgress)
        m_env.setProgress(int(files.size()));
    const QString copyFolder = withSlash(target) + m_env.folderName + QLatin1Char('/');
    // The medium's reason when the copy's folder cannot be made (read-only, no right).
    const win::IoStatus folderMade = win::FileDoor(target).makeFolder(copyFolder);
    call(m_env.unloadCompany);
    bool ok = folderMade.ok();
    QString reason = folderMade.message;
    int i = 0;
    for (const QFileInfo& f : files) {
        if (m_env.doProgress)
            m_env.doProgress(++i, QStringLiteral("Fichier : ") + f.fileName());
        if (!copyFileOver(f.absoluteFilePath(), copyFolder + f.fileName(), &reason)) {
            ok = false;
            break;
        }
    }
    ok = ok && copyKeptFiles(source, copyFolder, &reason);
    company.removeOwn(manifestPath);
    company.removeOwn(recordPath);
    call(m_env.finProgress);
    call(m_env.openCompany);
    if (!ok) {
        ask((reason.isEmpty() ? zipResultText(zipresult::WriteError) : QStringLiteral("!#") + reason)
                + QStringLiteral("@ La sauvegarde est annulée. "),
            backupTitle());
        return;
    }
    ask(QStringLiteral("i#La sauvegarde est terminée"), backupTitle());
    writeBackupStamp(source, now());
}

void BackupEngine::StandardBackup(const QString& rawTarget, bool compressed)
{
    if (m_env.folderName.isEmpty())
        return;
    const QString target = withoutSlash(SubstituteFolderName(rawTarget));
    // A copy there would be the company itself, each file removed before it is copied: whatever
    // spelling or link a stored folder takes to name the data folder.
    const QString root = QFileInfo(m_env.dataRoot).canonicalFilePath();
    if (!compressed && !root.isEmpty() && QFileInfo(QDir::cleanPath(QDir(target).absolutePath())).canonicalFilePath() == root) {
        ask(QStringLiteral("!#Vous ne pouvez pas sauvegarder dans le repertoire de l'application ."), backupTitle());
        return;
    }
    switch (mediumKind(target)) {
    case MediumKind::Removable: SauveDisk(sourceFolder(), target + QLatin1Char('/')); return;
    case MediumKind::Fixed: break;
    case MediumKind::Other: ask(QStringLiteral("!#Impossible de sauvegarder le dossier sur cette unité ."), backupTitle()); return;
    }
    if (QFileInfo(target).isDir()) {
        if (CheckExistingBackup(target, compressed, 0) == 2)
            return;
    } else if (!QDir().mkpath(target)) {
        ask(zipResultText(zipresult::CannotCreate) + QStringLiteral("@ La sauvegarde est annulée. "), backupTitle());
        return;
    }
    if (compressed)
        SetZip(sourceFolder(), withSlash(target));
    else
        copyBackup(target);
    m_closeRequested = true;
}

void BackupEngine::copyRestore(const QString& copyFolder, const QString& target)
{
    for (const QFileInfo& f : QDir(copyFolder).entryInfoList({QStringLiteral("*.sgf")}, QDir::Files | QDir::Hidden))
        if (isForeignMarker(f.fileName())) {
            ask(foreignBackupText(), restoreTitle());
            return;
        }
    if (const QString linked = linkedTargetText(target); !linked.isEmpty()) {
        ask(linked, restoreTitle());
        return;
    }
    // A link under a name the restore takes would bring another company's file or a folder
    // outside into the company, or leave a file out in silence: refused, named.
    for (const QFileInfo& entry : QDir(copyFolder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString name = entry.fileName();
        if (entry.isSymLink()
            && (ZipArchive::isBackupFileName(name) || name.compare(ZipArchive::keptSubFolder, Qt::CaseInsensitive) == 0)) {
            ask(QStringLiteral("!#Le fichier ") + QDir::toNativeSeparators(entry.absoluteFilePath())
                    + QStringLiteral(" de la copie est un lien vers ") + QDir::toNativeSeparators(entry.symLinkTarget())
                    + QStringLiteral(" : la restauration ne le suit pas.") + QStringLiteral("@La restauration est annulée."),
                restoreTitle());
            return;
        }
    }
    // Names equal but for case would come back as one file, which one by chance: refused as the
    // archive's are.
    if (const auto [one, other] = ZipArchive::caseTwin(ZipArchive::backupNames(copyFolder)); !one.isEmpty()) {
        ask(QStringLiteral("!#Les fichiers ") + QDir::toNativeSeparators(one) + QStringLiteral(" et ") + QDir::toNativeSeparators(other)
                + QStringLiteral(" de la copie ne diffèrent que par les majuscules et minuscules.")
                + QStringLiteral("@La restauration est annulée."),
            restoreTitle());
        return;
    }
    const bool replacing = replacesOpenCompany(target);
    const QString transferFolder = settingsTransferFolder();
    if (replacing)
        call(m_env.beforeRestore);
    call(m_env.unloadCompany);
    const QFileInfoList files = filesOf(copyFolder);
    if (m_env.setProgress)
        m_env.setProgress(int(files.size()));
    const QString staging = makeStaging(target);
    bool ok = !staging.isEmpty();
    QString reason;
    int i = 0;
    for (const QFileInfo& f : files) {
        if (!ok)
            break;
        if (m_env.doProgress)
            m_env.doProgress(++i, QStringLiteral("Fichier : ") + f.fileName());
        ok = copyFileOver(f.absoluteFilePath(), staging + QLatin1Char('/') + f.fileName(), &reason);
    }
    ok = ok && copyKeptFiles(copyFolder, staging, &reason);
    int result = ok ? zipresult::Ok : zipresult::WriteError;
    QString refusedDatabase;
    if (ok && !(refusedDatabase = bringToOpeningJournal(staging)).isEmpty())
        result = zipresult::NotFoundOrCorrupt;
    if (result == zipresult::Ok && !restorable(staging))
        result = zipresult::NotFoundOrCorrupt;
    QString missingTable;
    if (result == zipresult::Ok && !(missingTable = missingCompanyTable(staging)).isEmpty())
        result = zipresult::NotFoundOrCorrupt;
    QString setAside;
    QStringList leftInPlace;
    if (result == zipresult::Ok) {
        removeMatching(staging, QStringLiteral("*.svg"));
        removeMatching(staging, QStringLiteral("*.sgf"));
        if ((m_env.beforeSwap && !m_env.beforeSwap(staging, replacing))
            || !copyLaterTransferFilesAside(staging, target, now(), &setAside, transferFolder, &leftInPlace, transferFolderNamedByAnother(transferFolder, target)) || !swapIn(staging, target))
            result = zipresult::WriteError;
        else
            finishSwap(target);
    }
    if (result != zipresult::Ok && !staging.isEmpty())
        removeStaging(staging);
    if (!staging.isEmpty())
        app::ReleaseStagingMark(staging);
    call(m_env.finProgress);
    call(m_env.openCompany);
    if (result == zipresult::Ok) {
        m_restoredFolder = target;
        if (replacing)
            call(m_env.afterRestore);
    } else {
        dropEmptyNewFolder(target);
    }
    if (result == zipresult::Ok && (!setAside.isEmpty() || !leftInPlace.isEmpty()))
        ask(QStringLiteral("i#") + (setAside.isEmpty() ? QString() : setAsideText(setAside).mid(1))
                + leftInPlaceText(leftInPlace).mid(setAside.isEmpty() ? 1 : 0),
            restoreTitle());
    if (result != zipresult::Ok)
        ask((reason.isEmpty() ? zipResultText(result) : QStringLiteral("!#") + reason) + refusedDatabaseText(refusedDatabase)
                + missingTableText(missingTable) + QStringLiteral("@La restauration est annulée."),
            restoreTitle());
}

void BackupEngine::finishSwap(const QString& target)
{
    win::FileDoor(target).removeOwn(withSlash(target) + app::StagingMarkName());
    finishTransferSetAsides(target);
}

QString BackupEngine::refusedDatabaseText(const QString& name)
{
    return name.isEmpty() ? QString()
                          : QStringLiteral("@La base ") + name + QStringLiteral(" n'est pas dans le mode de journal que l'ouverture utilise.");
}

void BackupEngine::StandardRestore(const QString& rawSource, bool compressed)
{
    if (m_env.folderName.isEmpty())
        return;
    const QString source = withoutSlash(SubstituteFolderName(rawSource));
    m_newFolder.clear();
    switch (mediumKind(source)) {
    case MediumKind::Removable: RestaureDisk(source, sourceFolder()); return;
    case MediumKind::Fixed: break;
    case MediumKind::Other: ask(QStringLiteral("!#Impossible de restaurer le dossier à partir de cette unité ."), restoreTitle()); return;
    }
    if (!QFileInfo(source).isDir()) {
        ask(QStringLiteral("!#Le Chemin d'accés à la sauvegarde est invalide : @(repertoire inexistant)."), restoreTitle());
        return;
    }
    if (CheckExistingBackup(source, compressed, 1) != 1)
        return;
    const QString target = m_newFolder.isEmpty() ? sourceFolder() : m_newFolder;
    if (compressed)
        GetZip(withSlash(source) + m_env.folderName + QStringLiteral(".zip"), target);
    else
        copyRestore(withSlash(source) + m_env.folderName, target);
    m_closeRequested = true;
}

void BackupEngine::RunBackupOrRestore(int method)
{
    if (!m_env.readProfile)
        return;
    const QString section = QStringLiteral("Méthode ") + QString::number(method);
    const QString kind = m_env.readProfile(section, QStringLiteral("Standard"));
    const QString key = isBackup() ? QStringLiteral("Sauvegarde") : QStringLiteral("Restauration");
    const QString value = m_env.readProfile(section, key);
    if (kind.contains(QLatin1Char('1'))) {
        const bool compressed = kind.contains(QLatin1Char('+'));
        if (isBackup())
            StandardBackup(value, compressed);
        else
            StandardRestore(value, compressed);
    } else {
        RunAdvancedMethod(value);
    }
}

void BackupEngine::RunAdvancedMethod(const QString& commands)
{
    // Each line is one program and its arguments, started without a shell: the text comes from
    // the shared profile and may not run anything but what it names. The folder name goes in
    // after the split, so whatever it holds stays inside its one argument.
    std::vector<QStringList> lines;
    bool substituted = false;
    for (const QString& line : QString(commands).replace(QLatin1String("<>"), QLatin1String("\n")).split(QLatin1Char('\n'))) {
        QStringList words = QProcess::splitCommand(line.trimmed());
        if (words.isEmpty())
            continue;
        for (QString& word : words) {
            const int at = substituted ? -1 : word.indexOf(QLatin1String("$Dossier"), 0, Qt::CaseInsensitive);
            if (at >= 0) {
                word.replace(at, 8, m_env.folderName);
                substituted = true;
            }
        }
        lines.push_back(words);
    }
    const QString title = isBackup() ? backupTitle() : restoreTitle();
    call(m_env.unloadCompany);
    if (m_env.setProgress)
        m_env.setProgress(int(lines.size()));
    QString failed;
    bool interrupted = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QStringList& words = lines[i];
        if (m_env.interrupted && m_env.interrupted()) {
            interrupted = true;
            break;
        }
        if (m_env.doProgress)
            m_env.doProgress(int(i), words.join(QLatin1Char(' ')));
        if (!m_env.launcher) {
            failed = words.join(QLatin1Char(' '));
            break;
        }
        win::LaunchRequest request;
        request.program = words.first();
        request.arguments = words.mid(1);
        request.workingFolder = m_env.dataRoot;
        request.keepEventsFlowing = true;
        const win::LaunchResult result = m_env.launcher->launch(request);
        if (!result.succeeded()) {
            failed = words.join(QLatin1Char(' '));
            if (!result.error.isEmpty())
                failed += QStringLiteral("@") + result.error;
            else if (result.finished)
                failed += QStringLiteral("@Code de retour : ") + QString::number(result.exitCode);
            break;
        }
    }
    if (m_env.finProgress)
        m_env.finProgress();
    call(m_env.openCompany);
    if (interrupted) {
        ask(QStringLiteral("!#Traitement interrompu."), title);
        return;
    }
    if (!failed.isEmpty()) {
        ask(QStringLiteral("!#La commande suivante a échoué :@") + failed, title);
        return;
    }
    if (isBackup())
        writeBackupStamp(sourceFolder(), now());
}

} // namespace fo::admin
