// Zip archives of a company folder through libzip.
#include "admin/backup/ZipArchive.h"

#include "platform/win/FileDoor.h"
#include "platform/dao/Connection.h"
#include "platform/win/LateLibrary.h"

#include <QDir>
#include <QHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

namespace {

// Opened at its first use: the program starts without it.
fo::win::LateLibrary& zipLibrary()
{
    static fo::win::LateLibrary library(FO_LIBZIP_FILE);
    return library;
}

} // namespace

#define FO_ZIP(function) FO_LATE_FUNCTION(zipLibrary, function)

namespace fo::admin {

QString zipResultText(int result)
{
    switch (result) {
    case zipresult::Ok: return {};
    case zipresult::SomeFilesSkipped: return QStringLiteral("!#Certains fichiers n'ont pu être décompressés");
    case 100:
    case 110: return QStringLiteral("!#Fichier introuvable ou corrompu");
    case 150: return QStringLiteral("Le disque est plein");
    case zipresult::Interrupted: return QStringLiteral("!#Procédure interrompue par l'utilisateur");
    case zipresult::ReadError: return QStringLiteral("!#Erreur de lecture");
    case zipresult::WriteError: return QStringLiteral("!#Erreur d'écriture");
    case zipresult::CannotCreate: return QStringLiteral("!#Impossible de créer le fichier de sauvegarde sur cette unité");
    case zipresult::LibraryMissing:
        return QStringLiteral("!#La bibliothèque des archives zip (") + QStringLiteral(FO_LIBZIP_FILE)
            + QStringLiteral(") est introuvable sur ce poste");
    case 420: return QStringLiteral("!#Le disque inséré n'est pas le bon");
    case 430: return QStringLiteral("!#Opértation illegale(multidisk bad call)");
    default: return QStringLiteral("!#Erreur: ") + QString::number(result);
    }
}

namespace {

struct ZipHandle {
    zip_t* z = nullptr;
    ~ZipHandle()
    {
        if (z)
            FO_ZIP(zip_discard)(z);
    }
};

struct ProgressState {
    const ZipArchive::Progress* progress;
    // Each file's name with the bytes written once it is done: the library reports one fraction
    // for the whole archive, written in the order the files were added.
    std::vector<std::pair<QString, qint64>> files;
    qint64 total = 0;
    bool interrupted = false;

    QString fileAt(double done) const
    {
        const qint64 written = qint64(done * double(total));
        for (const auto& [name, end] : files)
            if (written < end)
                return name;
        return files.empty() ? QString() : files.back().first;
    }
};

int cancelCallback(zip_t*, void* state)
{
    return static_cast<ProgressState*>(state)->interrupted ? 1 : 0;
}

void progressCallback(zip_t*, double done, void* state)
{
    auto* s = static_cast<ProgressState*>(state);
    if (s->progress && *s->progress && !(*s->progress)(s->fileAt(done), qBound(0, int(done * 100), 100)))
        s->interrupted = true;
}

} // namespace

bool ZipArchive::isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 32)
            return false;
    return true;
}

bool ZipArchive::isCompanyEntryName(const QString& name)
{
    if (isPlainFileName(name))
        return true;
    const QString prefix = keptSubFolder + QLatin1Char('/');
    if (!name.startsWith(prefix))
        return false;
    const QStringList parts = name.mid(prefix.size()).split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (!isPlainFileName(part))
            return false;
    return true;
}

bool ZipArchive::isBackupFileName(const QString& name)
{
    if (!isCompanyEntryName(name))
        return false;
    const QString file = name.section(QLatin1Char('/'), -1);
    // A rewrite through a file named after its process (".<name>.<machine>-<pid>.<n>.tmp"), the
    // older rewrite of "Ste.Dat" beside it ("Ste.Dat.XXXXXX"), and what a run writes under a name
    // of its own before its commit ("~Remise-<n>.LCR.BNQ.XXXXXX", "~Vestrel.mdb.compact"), which a
    // restore would bring back beside the commit that never came.
    static const QRegularExpression temporary(
        QStringLiteral("^(\\..+\\.tmp|Ste\\.Dat\\.[A-Za-z0-9]{6}|~Remise-\\d+\\..+|~.+\\.compact(-journal|-wal|-shm)?|.+\\.new~)$"),
        QRegularExpression::CaseInsensitiveOption);
    // The engine's and the profiles' lock files belong to the stations at work, not the company.
    const bool lock = file.endsWith(QLatin1String(".ldb"), Qt::CaseInsensitive)
        || (file.startsWith(QLatin1Char('.')) && file.endsWith(QLatin1String(".lock"), Qt::CaseInsensitive));
    // A journal belongs to a commit of the databases as they were, never to a copy of them; the
    // other companions SQLite keeps beside a database (a "-wal" makes it read the database as one
    // in WAL mode) are never the program's, which writes its databases without them.
    static const QRegularExpression companion(
        QStringLiteral("-(wal|shm|mj[0-9a-f]+)$"), QRegularExpression::CaseInsensitiveOption);
    return !dao::isWorkspaceFile(file) && !dao::isJournalFile(file) && !companion.match(file).hasMatch() && !lock
        && !temporary.match(file).hasMatch();
}

QStringList ZipArchive::keptFiles(const QString& folder)
{
    QStringList names;
    const QDir root(folder);
    if (QFileInfo(root.filePath(keptSubFolder)).isSymLink())
        return names;
    QDirIterator it(root.filePath(keptSubFolder), QDir::Files | QDir::Hidden | QDir::NoSymLinks,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = root.relativeFilePath(it.next());
        if (isBackupFileName(name))
            names << name;
    }
    names.sort();
    return names;
}

std::pair<QString, QString> ZipArchive::caseTwin(const QStringList& names)
{
    QHash<QString, QString> seen;
    for (const QString& name : names) {
        const QString key = name.toCaseFolded();
        if (const auto it = seen.constFind(key); it != seen.constEnd())
            return {*it, name};
        seen.insert(key, name);
    }
    return {};
}

QStringList ZipArchive::backupNames(const QString& folder)
{
    QStringList names;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name))
        if (isBackupFileName(f.fileName()))
            names << f.fileName();
    // Any spelling of the kept sub-folder: each would come back as the one folder.
    for (const QFileInfo& d : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks))
        if (d.fileName().compare(keptSubFolder, Qt::CaseInsensitive) == 0) {
            QDirIterator it(d.absoluteFilePath(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString name = QDir(folder).relativeFilePath(it.next());
                if (isBackupFileName(keptSubFolder + name.mid(keptSubFolder.size())))
                    names << name;
            }
        }
    return names;
}

int ZipArchive::create(const QString& sourceFolder, const QString& archivePath, const Progress& progress, int* systemError)
{
    if (systemError)
        *systemError = 0;
    if (!zipLibrary().available())
        return zipresult::LibraryMissing;
    QFileInfoList files = QDir(sourceFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    // The stations' working files and the temporary files of writes are no part of the company.
    files.removeIf([](const QFileInfo& f) { return !isBackupFileName(f.fileName()); });
    // The bank files of the remittances, some of them kept for a later sending, live in a
    // sub-folder of their own; it goes along, under its relative name.
    const QDir company(sourceFolder);
    for (const QString& name : ZipArchive::keptFiles(sourceFolder))
        files << QFileInfo(company.filePath(name));
    int error = 0;
    ZipHandle archive;
    archive.z = FO_ZIP(zip_open)(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive.z)
        return zipresult::CannotCreate;
    ProgressState state {&progress, {}, 0, false};
    for (const QFileInfo& file : files) {
        if (QFileInfo(file.absoluteFilePath()) == QFileInfo(archivePath))
            continue;
        zip_source_t* source = FO_ZIP(zip_source_file)(archive.z, QFile::encodeName(file.absoluteFilePath()).constData(), 0, -1);
        if (!source)
            return zipresult::ReadError;
        const QString entryName = company.relativeFilePath(file.absoluteFilePath());
        const QByteArray name = entryName.toUtf8();
        const zip_int64_t index = FO_ZIP(zip_file_add)(archive.z, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            FO_ZIP(zip_source_free)(source);
            return zipresult::WriteError;
        }
        FO_ZIP(zip_file_set_external_attributes)(archive.z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFREG | 0644) << 16);
        state.total += std::max<qint64>(file.size(), 1);
        state.files.emplace_back(entryName, state.total);
    }
    FO_ZIP(zip_register_progress_callback_with_state)(archive.z, 0.01, progressCallback, nullptr, &state);
    FO_ZIP(zip_register_cancel_callback_with_state)(archive.z, cancelCallback, nullptr, &state);
    if (FO_ZIP(zip_close)(archive.z) < 0) {
        const int code = FO_ZIP(zip_error_code_zip)(FO_ZIP(zip_get_error)(archive.z));
        if (state.interrupted || code == ZIP_ER_CANCELLED)
            return zipresult::Interrupted;
        // The medium's own reason: a full disk has its result, the others their text.
        zip_error_t* error = FO_ZIP(zip_get_error)(archive.z);
        const int system = code == ZIP_ER_READ || code == ZIP_ER_OPEN || FO_ZIP(zip_error_system_type)(error) != ZIP_ET_SYS
            ? 0
            : FO_ZIP(zip_error_code_system)(error);
        if (systemError)
            *systemError = system;
        if (system == ENOSPC || system == EDQUOT || system == EFBIG)
            return zipresult::DiskFull;
        return code == ZIP_ER_READ || code == ZIP_ER_OPEN ? zipresult::ReadError : zipresult::WriteError;
    }
    archive.z = nullptr;
    return zipresult::Ok;
}

QStringList ZipArchive::list(const QString& archivePath, int* result)
{
    QStringList names;
    if (!zipLibrary().available()) {
        if (result)
            *result = zipresult::LibraryMissing;
        return names;
    }
    int error = 0;
    ZipHandle archive;
    archive.z = FO_ZIP(zip_open)(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &error);
    if (result)
        *result = archive.z ? zipresult::Ok : zipresult::NotFoundOrCorrupt;
    if (!archive.z)
        return names;
    const zip_int64_t count = FO_ZIP(zip_get_num_entries)(archive.z, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        if (const char* name = FO_ZIP(zip_get_name)(archive.z, zip_uint64_t(i), ZIP_FL_ENC_GUESS))
            names << QString::fromUtf8(name);
    return names;
}

int ZipArchive::checkDeclaredSizes(const QString& archivePath, qint64 freeBytes, QString* error)
{
    // Deflate gives at most about 1:1000, on runs of one byte; real company files stay far below
    // 1:100. Small entries are let through whatever their ratio, but not a small archive that
    // expands to a large folder: a bomb cut into many small entries.
    constexpr qint64 kRatio = 200;
    constexpr qint64 kSmall = 8 * 1024 * 1024;
    constexpr qint64 kArchiveRatio = 100;
    constexpr qint64 kSmallFolder = 64 * 1024 * 1024;
    auto fail = [&](int result, const QString& why) {
        if (error)
            *error = why;
        return result;
    };
    if (!zipLibrary().available())
        return fail(zipresult::LibraryMissing, QStringLiteral("bibliothèque des archives introuvable"));
    int openError = 0;
    ZipHandle archive;
    archive.z = FO_ZIP(zip_open)(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &openError);
    if (!archive.z)
        return fail(zipresult::NotFoundOrCorrupt, QStringLiteral("archive illisible"));
    qint64 total = 0;
    const zip_int64_t count = FO_ZIP(zip_get_num_entries)(archive.z, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        FO_ZIP(zip_stat_init)(&st);
        if (FO_ZIP(zip_stat_index)(archive.z, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return fail(zipresult::NotFoundOrCorrupt, QStringLiteral("entrée %1 illisible").arg(i + 1));
        const QString name = QString::fromUtf8(st.name ? st.name : "");
        if (st.size > zip_uint64_t(std::numeric_limits<qint64>::max() / 2))
            return fail(zipresult::NotFoundOrCorrupt, QStringLiteral("entrée '%1' démesurée").arg(name));
        const qint64 size = qint64(st.size);
        const qint64 packed = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : 0;
        if (size > kSmall && size / kRatio > packed)
            return fail(zipresult::NotFoundOrCorrupt, QStringLiteral("entrée '%1' : %2 octets pour %3 compressés").arg(name).arg(size).arg(packed));
        total += size;
    }
    const qint64 archiveSize = QFileInfo(archivePath).size();
    if (total > kSmallFolder && total / kArchiveRatio > archiveSize)
        return fail(zipresult::NotFoundOrCorrupt, QStringLiteral("%1 octets pour une archive de %2").arg(total).arg(archiveSize));
    if (freeBytes >= 0 && total > freeBytes)
        return fail(zipresult::DiskFull, QStringLiteral("%1 octets à écrire, %2 libres").arg(total).arg(freeBytes));
    return zipresult::Ok;
}

namespace {

quint32 le(const QByteArray& bytes, qsizetype at, int size)
{
    quint32 v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | quint8(bytes[at + i]);
    return v;
}

quint64 le64(const QByteArray& bytes, qsizetype at)
{
    return (quint64(le(bytes, at + 4, 4)) << 32) | le(bytes, at, 4);
}

// libzip hands names over as C strings: a name stored with a NUL byte would reach us cut short,
// a name other than the one stored. The central directory is read for the names as stored.
// False when one holds a NUL byte, or when the directory cannot be read.
bool storedNamesFreeOfNul(const QString& archivePath)
{
    QFile f(archivePath);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = f.size();
    // The end record (22 bytes) is followed by a comment of at most 65535 bytes.
    const qint64 tailSize = std::min<qint64>(size, 22 + 65535);
    if (!f.seek(size - tailSize))
        return false;
    const QByteArray tail = f.read(tailSize);
    const qsizetype end = tail.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || end + 22 > tail.size())
        return false;
    quint64 count = le(tail, end + 10, 2);
    quint64 dirSize = le(tail, end + 12, 4);
    quint64 dirOffset = le(tail, end + 16, 4);
    // Archives of more than 65535 entries or 4 GB keep their directory in the zip64 end record,
    // which the locator just before the end record names; the names are read there all the same.
    if (count == 0xFFFF || dirSize == 0xFFFFFFFF || dirOffset == 0xFFFFFFFF) {
        const qint64 endAt = size - tailSize + end;
        if (endAt < 20 || !f.seek(endAt - 20))
            return false;
        const QByteArray locator = f.read(20);
        if (locator.size() != 20 || le(locator, 0, 4) != 0x07064b50)
            return false;
        const quint64 recordAt = le64(locator, 8);
        if (recordAt + 56 > quint64(size) || !f.seek(qint64(recordAt)))
            return false;
        const QByteArray record = f.read(56);
        if (record.size() != 56 || le(record, 0, 4) != 0x06064b50)
            return false;
        count = le64(record, 32);
        dirSize = le64(record, 40);
        dirOffset = le64(record, 48);
    }
    if (dirOffset > quint64(size) || dirSize > quint64(size) - dirOffset || !f.seek(qint64(dirOffset)))
        return false;
    const QByteArray dir = f.read(qint64(dirSize));
    qsizetype at = 0;
    for (quint64 i = 0; i < count; ++i) {
        if (at + 46 > dir.size() || le(dir, at, 4) != 0x02014b50)
            return false;
        const quint32 nameLength = le(dir, at + 28, 2);
        const quint32 extraLength = le(dir, at + 30, 2);
        const quint32 commentLength = le(dir, at + 32, 2);
        if (at + 46 + nameLength > dir.size())
            return false;
        if (dir.mid(at + 46, nameLength).contains('\0'))
            return false;
        at += 46 + nameLength + extraLength + commentLength;
    }
    return true;
}

} // namespace

int ZipArchive::check(const QString& archivePath, std::vector<ZipEntry>* entries, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return zipresult::NotFoundOrCorrupt;
    };
    if (!zipLibrary().available()) {
        if (error)
            *error = QStringLiteral("bibliothèque des archives introuvable");
        return zipresult::LibraryMissing;
    }
    int openError = 0;
    ZipHandle archive;
    archive.z = FO_ZIP(zip_open)(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &openError);
    if (!archive.z)
        return fail(QStringLiteral("archive illisible"));
    if (!storedNamesFreeOfNul(archivePath))
        return fail(QStringLiteral("nom d'entrée illisible"));
    std::vector<ZipEntry> found;
    QStringList seen;
    const zip_int64_t count = FO_ZIP(zip_get_num_entries)(archive.z, 0);
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        FO_ZIP(zip_stat_init)(&st);
        if (FO_ZIP(zip_stat_index)(archive.z, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) != 0 || !st.name)
            return fail(QStringLiteral("entrée %1 illisible").arg(i + 1));
        const QString name = QString::fromUtf8(st.name);
        if (!isCompanyEntryName(name))
            return fail(QStringLiteral("entrée '%1' hors du dossier").arg(name));
        seen << name;
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (FO_ZIP(zip_file_get_external_attributes)(archive.z, zip_uint64_t(i), 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
            const mode_t mode = mode_t(attributes >> 16);
            if (mode != 0 && !S_ISREG(mode))
                return fail(QStringLiteral("entrée '%1' n'est pas un fichier").arg(name));
        }
        zip_file_t* file = FO_ZIP(zip_fopen_index)(archive.z, zip_uint64_t(i), 0);
        if (!file)
            return fail(QStringLiteral("entrée '%1' illisible").arg(name));
        zip_int64_t read = 0;
        zip_uint64_t total = 0;
        // Never past the size the entry declares: an entry lying about it is damaged.
        const bool sized = st.valid & ZIP_STAT_SIZE;
        while ((read = FO_ZIP(zip_fread)(file, buffer.data(), zip_uint64_t(buffer.size()))) > 0) {
            total += zip_uint64_t(read);
            if (sized && total > st.size)
                break;
        }
        const bool sound = read == 0 && FO_ZIP(zip_fclose)(file) == 0;
        if (!sound || ((st.valid & ZIP_STAT_SIZE) && total != st.size))
            return fail(QStringLiteral("entrée '%1' endommagée").arg(name));
        ZipEntry entry;
        entry.name = name;
        entry.size = qint64(total);
        if (st.valid & ZIP_STAT_MTIME)
            entry.modified = QDateTime::fromSecsSinceEpoch(st.mtime);
        found.push_back(entry);
    }
    // Names equal but for case are one file where the company is restored.
    if (const QString twin = caseTwin(seen).second; !twin.isEmpty())
        return fail(QStringLiteral("entrée '%1' en double").arg(twin));
    if (entries)
        *entries = std::move(found);
    return zipresult::Ok;
}

int ZipArchive::extract(const QString& archivePath, const QString& targetFolder, const Progress& progress, QString* error)
{
    std::vector<ZipEntry> entries;
    const int checked = check(archivePath, &entries, error);
    if (checked != zipresult::Ok)
        return checked;
    int openError = 0;
    ZipHandle archive;
    archive.z = FO_ZIP(zip_open)(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &openError);
    if (!archive.z)
        return zipresult::NotFoundOrCorrupt;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    const QDir target(targetFolder);
    const QString inside = QDir::cleanPath(target.absolutePath()) + QLatin1Char('/');
    for (size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& entry = entries[i];
        if (progress && !progress(entry.name, int(i * 100 / entries.size())))
            return zipresult::Interrupted;
        if (!isBackupFileName(entry.name))
            continue;
        // Checked again where it is written: only inside the folder, never through a link.
        const QString path = QDir::cleanPath(target.absoluteFilePath(entry.name));
        if (!isCompanyEntryName(entry.name) || !path.startsWith(inside))
            return zipresult::NotFoundOrCorrupt;
        const QString folder = QFileInfo(path).absolutePath();
        // Through the folder's door: never out of it, never through a link; the disk's reason kept.
        const win::FileDoor door(targetFolder);
        const auto failed = [&](const win::IoStatus& status) {
            if (error)
                *error = status.message;
            return win::IsDiskFullError(status.error) ? zipresult::DiskFull : zipresult::WriteError;
        };
        if (const win::IoStatus made = door.makeFolder(folder); !made.ok())
            return made.error == EXDEV || made.error == ELOOP ? zipresult::NotFoundOrCorrupt : failed(made);
        if (const win::IoStatus admitted = door.check(path); !admitted.ok())
            return zipresult::NotFoundOrCorrupt;
        zip_file_t* in = FO_ZIP(zip_fopen_index)(archive.z, zip_uint64_t(i), 0);
        if (!in)
            return zipresult::NotFoundOrCorrupt;
        const win::IoStatus written = door.writeFrom(path, [&](char* data, qint64 size) {
            const zip_int64_t n = FO_ZIP(zip_fread)(in, data, zip_uint64_t(size));
            return n < 0 ? qint64(-1) : qint64(n);
        });
        const bool closed = FO_ZIP(zip_fclose)(in) == 0;
        if (written.error == ECANCELED || (written.ok() && !closed))
            return zipresult::NotFoundOrCorrupt;
        if (!written.ok())
            return failed(written);
        if (entry.modified.isValid()) {
            // Its time set by name without opening it again, never through a link put there since.
            const qint64 ms = entry.modified.toMSecsSinceEpoch();
            const struct timespec times[2] = { { 0, UTIME_OMIT }, { time_t(ms / 1000), long(ms % 1000) * 1000000L } };
            ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
        }
    }
    if (progress)
        progress({}, 100);
    return zipresult::Ok;
}

} // namespace fo::admin

#undef FO_ZIP
