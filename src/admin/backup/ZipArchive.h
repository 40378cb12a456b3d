// Zip archives of a company folder through libzip: writing, checking whole before any restore,
// and extracting the checked entries.
#pragma once

#include <QDateTime>
#include <QString>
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

    // Every file directly in the folder (no sub-folders) into a new archive; an existing archive
    // is replaced only once the new one is complete.
    static int create(const QString& sourceFolder, const QString& archivePath, const Progress& progress = {});

    // Reads every entry to its end (CRCs checked) and refuses any entry that is not a plain file
    // name of the folder: "..", a separator, an absolute or drive path, a link or a directory.
    // On success entries holds the archive's files; else error names the fault.
    static int check(const QString& archivePath, std::vector<ZipEntry>* entries = nullptr, QString* error = nullptr);

    // What the archive says it holds, before anything is expanded: refuses (DiskFull) a total
    // larger than freeBytes (when known, >= 0) and (NotFoundOrCorrupt) an entry that expands far
    // beyond what a database or a profile ever compresses to, the mark of an archive bomb.
    static int checkDeclaredSizes(const QString& archivePath, qint64 freeBytes, QString* error = nullptr);

    // Names of the entries (no check), for the origin check; empty on failure.
    static QStringList list(const QString& archivePath, int* result = nullptr);

    // Checks, then writes every entry into the folder (which must exist), keeping file times.
    static int extract(const QString& archivePath, const QString& targetFolder, const Progress& progress = {},
                       QString* error = nullptr);

    // A name that stays inside the folder it is extracted into.
    static bool isPlainFileName(const QString& name);
};

} // namespace fo::admin
