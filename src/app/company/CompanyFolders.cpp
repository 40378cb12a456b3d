// Company codes, folders, list and creation.
#include "app/company/CompanyFolders.h"

#include "app/company/CompanyVersions.h"
#include "platform/dao/Connection.h"
#include "platform/win/FileDoor.h"
#include "platform/win/PathResolver.h"
#include "platform/win/StaleFiles.h"

#include <QDir>
#include <cerrno>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <map>

namespace fo::app {

bool IsCompanyCode(const QString& code)
{
    if (code.isEmpty() || code.size() > CompanyCodeSize || code.trimmed() != code)
        return false;
    for (const QChar c : code) {
        if (c == QLatin1Char('.') || c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')
            || c.unicode() < 32 || c.unicode() == 127)
            return false;
    }
    return true;
}

QString FileInFolder(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return {};
    const win::ResolvedPath resolved = win::PathResolver(folder).resolve(name);
    return resolved.ok ? resolved.path : QString();
}

bool FileExistsInFolder(const QString& folder, const QString& name)
{
    const QString path = FileInFolder(folder, name);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString CopyMissingDatabase(const QString& reference, const QString& companyFolder, const QString& name)
{
    // Copied under a temporary name, then renamed whole: a copy cut short by a full disk is never
    // taken for the company's database. The name is this process's own (a killed one's is removed
    // as a dead process's temporary file): another station copying at the same moment neither
    // removes nor renames it.
    const QString folder = companyFolder.endsWith(QLatin1Char('/')) ? companyFolder : companyFolder + QLatin1Char('/');
    const win::FileDoor company(folder);
    const QString target = folder + name;
    const QString temporary = folder + QLatin1Char('.') + name + QLatin1Char('.') + win::OwnerTag() + QStringLiteral(".0.tmp");
    company.removeLeftover(temporary);
    win::IoStatus copied = company.copyFrom(win::FileDoor(QFileInfo(reference).absolutePath()), reference, temporary);
    if (!copied.ok())
        copied.message = win::FileReasonText(copied.error, target);
    else
        copied = company.moveEntry(temporary, target);
    company.removeLeftover(temporary);
    // Put in place by another station meanwhile: the company has it.
    if (!copied.ok() && copied.error == EEXIST && win::IsPlainFile(target))
        return {};
    return copied.ok() ? QString() : copied.message;
}

QString CompanyFolderOf(const QString& dataFolder, const QString& code)
{
    if (!IsCompanyCode(code) || dataFolder.isEmpty())
        return {};
    const win::ResolvedPath resolved = win::PathResolver(dataFolder).resolve(code);
    if (!resolved.ok || !resolved.exists || !QFileInfo(resolved.path).isDir())
        return {};
    QString folder = resolved.path;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString RestoreMovesFileName() { return QStringLiteral(".restauration.tmp"); }

bool MoveFilesLeftAside(const QString& aside, const QString& restored, const std::function<void()>& beforeEachMove)
{
    // A name under which a link stands is no folder the restore set aside: nothing is followed.
    if (QFileInfo(aside).isSymLink() || QFileInfo(restored).isSymLink() || !QFileInfo(aside).isDir())
        return false;
    const win::FileDoor door(QStringList { aside, restored });
    bool allMoved = true;
    const QStringList present = QDir(restored).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : QDir(aside).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QString name = entry.fileName();
        if (present.contains(name, Qt::CaseInsensitive))
            continue;
        // A journal belongs to the old databases: one that could not be rolled back stays aside
        // with them; a leftover goes with the folder.
        if (dao::isJournalFile(name)) {
            allMoved = allMoved && !dao::journalHoldsCommit(entry.absoluteFilePath());
            continue;
        }
        if (beforeEachMove)
            beforeEachMove();
        allMoved = door.moveEntry(entry.absoluteFilePath(), restored + QLatin1Char('/') + name).ok() && allMoved;
    }
    if (allMoved)
        win::FileDoor(QFileInfo(aside).absolutePath()).removeTree(aside);
    return allMoved;
}

QString StagingMarkName() { return QStringLiteral(".copie-restauration.tmp"); }

QByteArray StagingMarkText(qint64 pid) { return (win::MachineTag() + QLatin1Char('-') + QString::number(pid)).toUtf8(); }

namespace {

// The marks this process's restores hold, by their copy's folder.
std::map<QString, win::FileHold>& heldStagingMarks()
{
    static std::map<QString, win::FileHold> held;
    return held;
}

QString stagingKey(const QString& staging) { return QDir::cleanPath(QDir(staging).absolutePath()); }

} // namespace

bool HoldStagingMark(const QString& staging)
{
    win::FileHold hold;
    if (!win::FileDoor(staging).hold(stagingKey(staging) + QLatin1Char('/') + StagingMarkName(), &hold).ok())
        return false;
    heldStagingMarks()[stagingKey(staging)] = std::move(hold);
    return true;
}

void ReleaseStagingMark(const QString& staging) { heldStagingMarks().erase(stagingKey(staging)); }

QStringList RemoveDeadStagingFolders(const QString& dataFolder)
{
    QStringList removed;
    if (dataFolder.isEmpty())
        return removed;
    const QDir root(dataFolder);
    static const QRegularExpression staging(QStringLiteral("^(.+)\\.rst\\d*$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression mark(QStringLiteral("^(.+)-(\\d+)$"));
    for (const QFileInfo& folder : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks)) {
        const QRegularExpressionMatch name = staging.match(folder.fileName());
        if (!name.hasMatch() || !IsCompanyCode(name.captured(1)))
            continue;
        // Killed between its renames, a restore left the company set aside and no folder under
        // its name: the copy is what tells the start to put the company back, so it waits.
        if (CompanyFolderOf(dataFolder, name.captured(1)).isEmpty()
            && !root.entryList({name.captured(1) + QStringLiteral(".old*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
            continue;
        const QString markPath = folder.absoluteFilePath() + QLatin1Char('/') + StagingMarkName();
        // Only a plain file is a mark: a link, a pipe or a device under its name is read never.
        if (!win::IsPlainFile(markPath) || QFileInfo(markPath).size() > 256)
            continue;
        QByteArray text;
        if (!win::FileDoor(folder.absoluteFilePath()).read(markPath, &text).ok())
            continue;
        const QRegularExpressionMatch owner = mark.match(QString::fromUtf8(text).trimmed());
        // Only a copy this machine made, its process gone: another station's may be at work.
        if (!owner.hasMatch() || owner.captured(1) != win::MachineTag() || win::ProcessAlive(owner.captured(2).toLongLong()))
            continue;
        // Another station under the same machine name may run that number: its restore holds the lock.
        win::FileHold probe;
        if (!win::FileDoor(folder.absoluteFilePath()).hold(markPath, &probe).ok())
            continue;
        if (win::FileDoor(dataFolder).removeTree(folder.absoluteFilePath()).ok())
            removed << folder.fileName();
    }
    return removed;
}

namespace {

void finishRestoreMoves(const QDir& root)
{
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!IsCompanyCode(name))
            continue;
        const QString notePath = root.filePath(name) + QLatin1Char('/') + RestoreMovesFileName();
        // Only a plain file is the note: a pipe under its name would hold the opening for good.
        if (!win::IsPlainFile(notePath))
            continue;
        const win::FileDoor company(root.filePath(name));
        QByteArray text;
        if (QFileInfo(notePath).size() > 256 || !company.read(notePath, &text).ok())
            continue;
        const QString aside = QString::fromUtf8(text).trimmed();
        // Only the folder this company's restore set aside, a real folder of the data folder:
        // nothing the note or a link could lead to.
        static const QRegularExpression asideName(QStringLiteral("^(.+)\\.old\\d*$"), QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = asideName.match(aside);
        if (m.hasMatch() && m.captured(1) == name && !QFileInfo(root.filePath(aside)).isSymLink() && QFileInfo(root.filePath(aside)).isDir())
            MoveFilesLeftAside(root.filePath(aside), root.filePath(name));
        company.removeOwn(notePath);
    }
}

} // namespace

QStringList RepairCompanyFolders(const QString& dataFolder)
{
    QStringList putBack;
    if (dataFolder.isEmpty())
        return putBack;
    const QDir root(dataFolder);
    static const QRegularExpression aside(QStringLiteral("^(.+)\\.old(\\d*)$"), QRegularExpression::CaseInsensitiveOption);
    // Per company the folder moved aside last: the highest number.
    std::map<QString, std::pair<int, QString>> latest;
    // Only real folders: a link under a folder's name was set aside by no restore.
    const QStringList folders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : folders) {
        const QRegularExpressionMatch m = aside.match(name);
        if (!m.hasMatch() || !IsCompanyCode(m.captured(1)))
            continue;
        const int n = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
        auto [at, added] = latest.try_emplace(m.captured(1), n, name);
        if (!added && n > at->second.first)
            at->second = {n, name};
    }
    for (const auto& [code, found] : latest) {
        // Between the renames the restored folder waits beside it as "<folder>.rst[n]": without
        // it, a folder set aside is no restore in progress and a company deleted stays deleted.
        const bool restoring
            = !root.entryList({code + QStringLiteral(".rst*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks).isEmpty();
        if (!restoring || !CompanyFolderOf(dataFolder, code).isEmpty() || QFileInfo(root.filePath(code)).isSymLink())
            continue;
        if (win::FileDoor(dataFolder).moveEntry(root.filePath(found.second), root.filePath(code)).ok())
            putBack << code;
    }
    finishRestoreMoves(root);
    RemoveDeadStagingFolders(dataFolder);
    static const QRegularExpression steDatTemporary(QStringLiteral("^Ste\\.Dat\\.[A-Za-z0-9]{6}$"), QRegularExpression::CaseInsensitiveOption);
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!IsCompanyCode(name))
            continue;
        const QDir company(root.filePath(name));
        // No name filter: the listing would compile one more expression for each company.
        for (const QString& file : company.entryList(QDir::Files | QDir::Hidden))
            if ((file.startsWith(QLatin1String("Ste.Dat."), Qt::CaseInsensitive) && steDatTemporary.match(file).hasMatch())
                || file == StagingMarkName())
                win::FileDoor(company.path()).removeLeftover(company.filePath(file));
    }
    return putBack;
}

QString companyDatabaseName()
{
    return QStringLiteral("Vestrel") + QStringLiteral(".mdb");
}

QString paramDatabaseName()
{
    return QStringLiteral("PrmEdt.mdb");
}

QString CompanyEntry::listText() const
{
    return code.leftJustified(CompanyCodeSize, QLatin1Char(' ')) + QLatin1Char('\t') + name;
}

QString CodeOfListText(const QString& line)
{
    return line.left(CompanyCodeSize).trimmed();
}

std::vector<CompanyEntry> ListCompanies(const QString& dataFolder, const QString& leaveOut)
{
    std::vector<CompanyEntry> entries;
    if (dataFolder.isEmpty())
        return entries;
    const QFileInfoList folders = QDir(dataFolder).entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : folders) {
        const QString code = info.fileName().trimmed();
        if (!IsCompanyCode(code))
            continue;
        if (!leaveOut.isEmpty() && code.compare(leaveOut.trimmed(), Qt::CaseInsensitive) == 0)
            continue;
        const QString steDat = FileInFolder(info.absoluteFilePath(), SteDat::companyFileName());
        bool ok = false;
        const QStringList lines = steDat.isEmpty() ? QStringList() : SteDat::read(steDat, &ok);
        if (!ok || lines.isEmpty() || lines.first().isEmpty())
            continue;
        entries.push_back({ code, lines.first() });
    }
    return entries;
}

QString CreateCompanyFolder(const QString& dataFolder, const QString& code, const QString& name)
{
    if (!IsCompanyCode(code))
        return QStringLiteral("Le code société \"") + code + QStringLiteral("\" est invalide.");
    if (!CompanyFolderOf(dataFolder, code).isEmpty())
        return QStringLiteral("La société ") + code + QStringLiteral(" existe déjà.");
    if (name.trimmed().isEmpty())
        return QStringLiteral("Le nom de la société est obligatoire.");
    const QString referenceDb = FileInFolder(dataFolder, companyDatabaseName());
    const QString referenceParam = FileInFolder(dataFolder, paramDatabaseName());
    if (!QFileInfo(referenceDb).isFile() || !QFileInfo(referenceParam).isFile())
        return QStringLiteral("Les bases de référence sont absentes du répertoire des données.");

    const QString folder = QDir(dataFolder).filePath(code);
    const win::FileDoor root(dataFolder);
    if (const win::IoStatus made = root.makeFolder(folder); !made.ok())
        return QStringLiteral("Impossible de créer le répertoire ") + folder + QStringLiteral(" : ") + made.message;
    auto fail = [&](const QString& text) {
        root.removeTree(folder);
        return text;
    };
    // Through the new folder's door: never through a link, the disk's reason kept.
    const win::FileDoor company(folder);
    for (const auto& [from, name] : { std::pair { referenceDb, companyDatabaseName() }, std::pair { referenceParam, paramDatabaseName() } })
        if (const win::IoStatus copied = company.copyFrom(win::FileDoor(QFileInfo(from).absolutePath()), from, QDir(folder).filePath(name));
            !copied.ok())
            return fail(QStringLiteral("Impossible de copier les bases de référence : ") + copied.message);
    // The calendar's database when the installation ships one; the calendar makes it otherwise.
    if (const QString calendar = FileInFolder(dataFolder, QStringLiteral("Date.mdb")); QFileInfo(calendar).isFile())
        company.copyFrom(win::FileDoor(QFileInfo(calendar).absolutePath()), calendar, QDir(folder).filePath(QStringLiteral("Date.mdb")));

    const QString reference = FileInFolder(dataFolder, SteDat::referenceFileName());
    QStringList lines = SteDat::read(reference);
    while (lines.size() < 3)
        lines << QString();
    lines[0] = name.trimmed();
    if (!SteDat::write(QDir(folder).filePath(SteDat::companyFileName()), lines.mid(0, 3)))
        return fail(QStringLiteral("Impossible d'écrire le fichier Ste.Dat."));
    return {};
}

} // namespace fo::app
