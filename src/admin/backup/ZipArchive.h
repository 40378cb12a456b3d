// Zip archives of a company folder through libzip: writing, checking whole before any restore,
// and extracting the checked entries.
#pragma once

#include <QDateTime>
#include <QString>
#include <utility>
#include <QStringList>
#include <functional>
#include <vector>

namespace fo::admin {

// Results of a run, as the backup window shows them (0 success).
namespace zipresult {
constexpr int Ok = 0;
constexpr int SomeFilesSkipped = 40;
constexpr int NotFoundOrCorrupt = 100;
constexpr int DiskFull = 150;
constexpr int Interrupted = 190;
constexpr int ReadError = 290;
constexpr int WriteError = 300;
constexpr int CannotCreate = 310;
// The system lacks the archive library: nothing was read or written.
constexpr int LibraryMissing = 320;
} // namespace zipresult

// The French text of a result other than 0.
QString zipResultText(int result);

struct ZipEntry {
    QString name;
    qint64 size = 0;
    QDateTime modified;
};

class ZipArchive {
public:
    // Called per file (its name) and with the percentage done; false interrupts.
    using Progress = std::function<bool(const QString& file, int percent)>;

    // The one sub-folder of a company that is saved with it: the remittances' bank files.
    static inline const QString keptSubFolder = QStringLiteral("Remises");

    // Every file of the company directly in the folder, and every file under its "Remises"
    // sub-folder (as "Remises/<path>"), into a new archive; an existing archive is replaced only
    // once the new one is complete.
    // systemError: the system's error number of a failed write (full disk, read-only medium).
    static int create(const QString& sourceFolder, const QString& archivePath, const Progress& progress = {}, int* systemError = nullptr);

    // Reads every entry to its end (CRCs checked) and refuses any entry that is not a plain file
    // name of the folder or of its "Remises" sub-folder: "..", an empty part, a backslash, an
    // absolute or drive path, a NUL byte, a link or a directory.
    // On success entries holds the archive's files; else error names the fault.
    static int check(const QString& archivePath, std::vector<ZipEntry>* entries = nullptr, QString* error = nullptr);

    // What the archive says it holds, before anything is expanded: refuses (DiskFull) a total
    // larger than freeBytes (when known, >= 0) and (NotFoundOrCorrupt) an entry, or the archive as
    // a whole, that expands far beyond what databases and profiles ever compress to, the mark of
    // an archive bomb (cut into many entries or not).
    static int checkDeclaredSizes(const QString& archivePath, qint64 freeBytes, QString* error = nullptr);

    // Names of the entries (no check), for the origin check; empty on failure.
    static QStringList list(const QString& archivePath, int* result = nullptr);

    // Checks, then writes into the folder (which must exist) the entries a backup writes, keeping
    // file times; any other entry is passed over.
    static int extract(const QString& archivePath, const QString& targetFolder, const Progress& progress = {},
                       QString* error = nullptr);

    // A name that stays inside the folder it is extracted into.
    static bool isPlainFileName(const QString& name);
    // A company entry name that is neither a station's working file (its workspace, a lock file)
    // nor the temporary file of a write in progress (or left by a killed station): the names a
    // backup writes.
    static bool isBackupFileName(const QString& name);
    // Names equal but for case are one file for a restore (and for the systems a company is
    // restored on): the first such pair, "a" and "b", or an empty pair.
    static std::pair<QString, QString> caseTwin(const QStringList& names);
    // The names a backup of the folder writes: its files and its kept files, as create takes them.
    static QStringList backupNames(const QString& folder);
    // A plain file name, or "Remises/" followed by plain names separated by "/".
    static bool isCompanyEntryName(const QString& name);
    // The files under the folder's "Remises" sub-folder, by their path relative to the folder,
    // sorted; links (the sub-folder itself included) and names a restore would refuse are left out.
    static QStringList keptFiles(const QString& folder);
};

} // namespace fo::admin
