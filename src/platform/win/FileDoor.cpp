// Files named from outside, reached only through their folder's door.
#include "platform/win/FileDoor.h"

#include "platform/win/StaleFiles.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fo::win {

namespace {

// Error number injected into every writing operation while nonzero; FileDoorFault sets it and puts
// back the previous value, so nested faults unwind in order.
std::atomic<int> doorFault { 0 };

QString doorShown(const QString& path) { return QDir::toNativeSeparators(path); }

// A status that is not done, carrying the given errno and the text shown to the user.
IoStatus doorRefusal(int error, const QString& text)
{
    IoStatus status;
    status.error = error;
    status.message = text;
    return status;
}

// An error of 0 becomes EIO, so a failure always carries a nonzero code and the generic reason
// text.
IoStatus doorFailure(int error, const QString& path)
{
    if (error == 0)
        error = EIO;
    return doorRefusal(error, FileReasonText(error, path));
}

// Containment by prefix with a separator: "/srv/ab" is not inside "/srv/a", but "/srv/a/x" is. A
// folder ending in '/' (such as "/") is used as is, and an empty folder contains nothing.
bool doorInside(const QString& path, const QString& folder)
{
    return !folder.isEmpty()
        && (path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')));
}

// Only lexical: the path is made absolute and "." and ".." are folded, but links are not resolved.
QString doorClean(const QString& path) { return QDir::cleanPath(QDir(path).absolutePath()); }

// lstat, so a link at the end of the path is described itself, not its target.
bool doorLstat(const QString& path, struct stat* st) { return ::lstat(QFile::encodeName(path).constData(), st) == 0; }

// Writes the whole of the bytes, again after an interruption; 0 or the system's error.
int doorWriteAll(int fd, const char* data, qint64 size)
{
    // Partial writes continue from where they stopped, and EINTR is retried without advancing.
    qint64 done = 0;
    while (done < size) {
        const ssize_t w = ::write(fd, data + done, size_t(size - done));
        if (w < 0 && errno != EINTR)
            return errno;
        if (w > 0)
            done += w;
    }
    return 0;
}

// Writes every byte to an open descriptor and flushes it to the disk; 0 or the error.
int doorWriteAll(int fd, const QByteArray& bytes)
{
    if (const int error = doorWriteAll(fd, bytes.constData(), bytes.size()))
        return error;
    // Flushed to the disk before success is reported, so done means the bytes are on the medium.
    return ::fsync(fd) == 0 ? 0 : errno;
}

// An entry of the folder named like the file but for case, and spelled otherwise; "" when none.
QString doorCaseTwin(const QString& path)
{
    // Hidden and system entries are listed too. The exact spelling is skipped, so in a folder
    // holding "DATA.TXT", asking for "Data.txt" returns "DATA.TXT".
    const QFileInfo info(path);
    for (const QString& entry :
        QDir(info.absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (entry != info.fileName() && SameFileName(entry, info.fileName()))
            return entry;
    return {};
}

// The injected error of a writing operation, else the refusal of a new name whose case twin is
// there (names equal but for case are one name); done otherwise.
IoStatus doorWriteGate(const QString& path)
{
    if (const int fault = doorFault.load())
        return doorFailure(fault, path);
    struct stat st;
    // A twin is refused only when the name itself is free: an existing file may be rewritten under
    // its own spelling, but a new "compta.dat" is refused beside "COMPTA.DAT".
    if (!doorLstat(path, &st))
        if (const QString twin = doorCaseTwin(path); !twin.isEmpty())
            return doorRefusal(EEXIST, QStringLiteral("Le fichier ") + doorShown(QFileInfo(path).absolutePath() + QLatin1Char('/') + twin)
                    + QStringLiteral(" porte déjà le nom de ") + doorShown(path) + QStringLiteral(" aux majuscules près."));
    return IoStatus::done();
}

} // namespace

// Swaps the injected error in and keeps the old one for the destructor.
FileDoorFault::FileDoorFault(int error) : m_before(doorFault.exchange(error)) { }

FileDoorFault::~FileDoorFault() { doorFault.store(m_before); }

// The text is "size:digest", for example "12:" followed by 40 hex digits; an unknown mark gives an
// empty string.
QString FileMark::text() const { return known() ? QString::number(size) + QLatin1Char(':') + QString::fromLatin1(digest) : QString(); }

// Accepts only a nonempty size before the first colon that parses as a nonnegative integer,
// followed by exactly 40 characters (the SHA-1 hex length). Any other text leaves the default
// mark.
FileMark FileMark::fromText(const QString& text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    bool ok = false;
    FileMark mark;
    const qint64 size = colon > 0 ? text.left(colon).toLongLong(&ok) : -1;
    const QByteArray digest = colon > 0 ? text.mid(colon + 1).trimmed().toLatin1() : QByteArray();
    if (ok && size >= 0 && digest.size() == 40) {
        mark.size = size;
        mark.digest = digest;
    }
    return mark;
}

// SHA-1 in hex is 40 characters, which matches the length fromText requires.
FileMark MarkOfBytes(const QByteArray& bytes)
{
    return { bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex() };
}

FileMark MarkOfFile(const QString& path)
{
    // O_NOFOLLOW makes a link fail to open, giving the default mark. O_NONBLOCK keeps a FIFO from
    // blocking the open; it is then rejected by the regular-file test.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    struct stat st;
    FileMark mark;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        char buffer[65536];
        qint64 size = 0;
        ssize_t n = 0;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            if (n < 0)
                continue;
            hash.addData(QByteArrayView(buffer, n));
            size += n;
        }
        // A mark is made only when reading ended at end of file; a read error leaves the default
        // mark.
        if (n == 0)
            mark = { size, hash.result().toHex() };
    }
    ::close(fd);
    return mark;
}

bool SameFileName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool IsPlainFile(const QString& path)
{
    struct stat st;
    return doorLstat(path, &st) && S_ISREG(st.st_mode);
}

// Follows at most 40 links and gives the canonical path. A missing entry is placed in its parent's
// real location, recursively up to "/". For example, with "/srv/link" a link to "/data",
// "/srv/link/new.txt" gives "/data/new.txt". Empty when a link cannot be read, its target fills
// the buffer, or the hops run out.
QString RealLocation(const QString& path)
{
    QString current = QDir::cleanPath(QDir(path).absolutePath());
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink()) {
            if (info.exists())
                return info.canonicalFilePath();
            if (current == QLatin1String("/"))
                return current;
            // Not there yet: judged by the folder it would be made in.
            const QString parent = RealLocation(info.absolutePath());
            return parent.isEmpty() ? QString() : QDir::cleanPath(parent + QLatin1Char('/') + info.fileName());
        }
        char buffer[4096];
        const ssize_t n = ::readlink(QFile::encodeName(current).constData(), buffer, sizeof buffer);
        // A target that fills the whole buffer may have been cut, so it is treated like an
        // unreadable link.
        if (n <= 0 || n >= ssize_t(sizeof buffer))
            return {};
        const QString target = QFile::decodeName(QByteArray(buffer, n));
        // A relative target is resolved against the folder holding the link.
        current = QDir::cleanPath(QFileInfo(target).isAbsolute() ? target : info.absolutePath() + QLatin1Char('/') + target);
    }
    return {};
}

bool IsDiskFullError(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

bool IsReadOnlyError(int error) { return error == EROFS; }

// Known errors get a specific French sentence; any other error gets the system's text followed by
// its number.
QString FileReasonText(int error, const QString& path)
{
    const QString file = doorShown(path);
    if (IsDiskFullError(error))
        return QStringLiteral("Le disque est plein : le fichier ") + file + QStringLiteral(" n'a pu être écrit.");
    if (IsReadOnlyError(error))
        return QStringLiteral("Le disque est protégé en écriture : le fichier ") + file + QStringLiteral(" n'a pu être écrit.");
    if (error == EACCES || error == EPERM)
        return QStringLiteral("Vous n'avez pas les droits d'accès au fichier ") + file + QLatin1Char('.');
    if (error == ENOENT)
        return QStringLiteral("Le fichier ") + file + QStringLiteral(" est introuvable.");
    if (error == ELOOP)
        return QStringLiteral("Le fichier ") + file + QStringLiteral(" est un lien : le programme ne le suit pas.");
    return QStringLiteral("Le fichier ") + file + QStringLiteral(" n'a pu être écrit ni lu : ")
        + QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(" (n°") + QString::number(error) + QLatin1Char(')');
}

// Blank folders are dropped and the others cleaned lexically; links in them are resolved again at
// each check, through RealLocation.
FileDoor::FileDoor(const QStringList& folders)
{
    for (const QString& folder : folders)
        if (!folder.trimmed().isEmpty())
            m_folders << doorClean(folder);
}

// An existing entry must be a regular file, not a link. A missing one passes, so writers may
// create it. The real folder holding the path then decides: with the door on "/srv/compta",
// "/srv/compta/../paie/x.dat" cleans to "/srv/paie/x.dat" and is refused with EXDEV.
IoStatus FileDoor::check(const QString& path) const
{
    const QString clean = doorClean(path);
    struct stat st;
    if (doorLstat(clean, &st)) {
        if (S_ISLNK(st.st_mode))
            return doorRefusal(ELOOP, FileReasonText(ELOOP, clean));
        if (!S_ISREG(st.st_mode))
            return doorRefusal(EINVAL, QStringLiteral("Le fichier ") + doorShown(clean) + QStringLiteral(" n'est pas un fichier ordinaire."));
    }
    // The folder the file is in, every link resolved, lies inside one of the door's folders,
    // themselves resolved.
    const QString real = RealLocation(QFileInfo(clean).absolutePath());
    if (inside(real, false))
        return IoStatus::done();
    return doorRefusal(EXDEV, outsideText(QStringLiteral("Le fichier "), clean, real));
}

// True only when real lies inside the fence but in none of its kept folders. An empty fence fences
// nothing, and every folder is resolved anew at each call.
bool FileDoor::fencedOff(const QString& real) const
{
    if (real.isEmpty() || m_fenced.isEmpty() || !doorInside(real, RealLocation(m_fenced)))
        return false;
    for (const QString& folder : m_kept)
        if (doorInside(real, RealLocation(folder)))
            return false;
    return true;
}

QString FileDoor::outsideText(const QString& what, const QString& clean, const QString& real) const
{
    // Within the data folder, outside the company's own: another company's place (or the data
    // folder's own files), which the user must be told, not the door's folder it may lie in.
    if (fencedOff(real))
        return what + doorShown(clean) + QStringLiteral(" appartient à une autre société ou aux données communes du dossier ")
            + doorShown(m_fenced) + QStringLiteral(" : le programme n'y touche pas.");
    // Names the door's first folder, or nothing when the door has none.
    return what + doorShown(clean) + QStringLiteral(" est en dehors du dossier ") + doorShown(m_folders.value(0))
        + QStringLiteral(" : le programme n'y touche pas.");
}

bool FileDoor::admits(const QString& path) const { return check(path).ok(); }

// Runs the same gates as the writers, including an injected fault and a case twin, without
// touching the file.
IoStatus FileDoor::checkWriting(const QString& path) const
{
    if (const IoStatus status = check(path); !status.ok())
        return status;
    return doorWriteGate(path);
}

IoStatus FileDoor::read(const QString& path, QByteArray* bytes, const FileMark& mark) const
{
    // Cleared first, so the caller sees no bytes after any refusal or failure.
    bytes->clear();
    if (const IoStatus status = check(path); !status.ok())
        return status;
    // O_NOFOLLOW refuses a link put at the name after check, and the regular-file test below is
    // made on the opened descriptor itself.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return doorFailure(errno, path);
    struct stat st;
    int error = ::fstat(fd, &st) == 0 ? (S_ISREG(st.st_mode) ? 0 : EINVAL) : errno;
    if (error == 0) {
        char buffer[65536];
        ssize_t n = 0;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                bytes->append(buffer, n);
        if (n < 0)
            error = errno;
    }
    ::close(fd);
    if (error != 0) {
        bytes->clear();
        return doorFailure(error, path);
    }
    // When a mark was recorded, bytes that no longer match it are dropped and refused with ESTALE.
    if (mark.recorded() && !mark.fits(MarkOfBytes(*bytes))) {
        bytes->clear();
        return doorRefusal(ESTALE, QStringLiteral("Le fichier ") + doorShown(path)
                + QStringLiteral(" n'est plus celui que le programme a écrit : il n'est pas lu."));
    }
    return IoStatus::done();
}

// The file is emptied and rewritten in place, so a failure partway leaves it partly written;
// replace is the variant that swaps in a complete file.
IoStatus FileDoor::write(const QString& path, const QByteArray& bytes) const
{
    if (const IoStatus status = check(path); !status.ok())
        return status;
    if (const IoStatus gate = doorWriteGate(path); !gate.ok())
        return gate;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0)
        return doorFailure(errno, path);
    const int error = doorWriteAll(fd, bytes);
    const int closed = ::close(fd) == 0 ? 0 : errno;
    // A failed close is reported only when the writing itself succeeded; the earlier error wins.
    return error == 0 && closed == 0 ? IoStatus::done() : doorFailure(error ? error : closed, path);
}

// The file is made or emptied through a first descriptor and checked as regular, then QFile opens
// it by name. Its handle must reach the same device and inode, else the QFile is closed and the
// call refused with ELOOP.
IoStatus FileDoor::openForWriting(const QString& path, QFile* file, bool append) const
{
    if (const IoStatus status = check(path); !status.ok())
        return status;
    if (const IoStatus gate = doorWriteGate(path); !gate.ok())
        return gate;
    const int fd = ::open(QFile::encodeName(path).constData(),
        O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (append ? O_APPEND : O_TRUNC), 0644);
    if (fd < 0)
        return doorFailure(errno, path);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return doorRefusal(EINVAL, QStringLiteral("Le fichier ") + doorShown(path) + QStringLiteral(" n'est pas un fichier ordinaire."));
    }
    // Opened again by its name, so that the file keeps it; only while the name still leads to the
    // file just made (a link put there meanwhile leads elsewhere).
    file->setFileName(path);
    // Never emptied through the name again: the file was emptied at its making, and a name
    // swapped meanwhile must not cut what it leads to.
    const bool opened = file->open(append ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::ReadWrite);
    // QFile opened with WriteOnly alone truncates, which is why the non-append case uses
    // ReadWrite.
    struct stat again;
    const bool same = opened && ::fstat(file->handle(), &again) == 0 && again.st_dev == st.st_dev && again.st_ino == st.st_ino;
    ::close(fd);
    if (!same) {
        if (opened)
            file->close();
        // A failed QFile open reports EIO, since QFile leaves no error number here.
        return opened ? doorRefusal(ELOOP, FileReasonText(ELOOP, path)) : doorFailure(EIO, path);
    }
    return IoStatus::done();
}

// Sets the length of an existing file; without O_CREAT a missing one fails with ENOENT, and a
// length past the end extends it with zero bytes.
IoStatus FileDoor::cut(const QString& path, qint64 length) const
{
    if (const IoStatus status = check(path); !status.ok())
        return status;
    if (const IoStatus gate = doorWriteGate(path); !gate.ok())
        return gate;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return doorFailure(errno, path);
    struct stat st;
    int error = ::fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
    if (error == 0 && (::ftruncate(fd, off_t(length)) != 0 || ::fsync(fd) != 0))
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error == 0 ? IoStatus::done() : doorFailure(error, path);
}

// The source fills a 64 KiB buffer and returns a count, 0 at its end, or a negative value on
// failure.
IoStatus FileDoor::writeFrom(const QString& path, const std::function<qint64(char* buffer, qint64 size)>& source) const
{
    if (const IoStatus status = check(path); !status.ok())
        return status;
    if (const IoStatus gate = doorWriteGate(path); !gate.ok())
        return gate;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0)
        return doorFailure(errno, path);
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    int error = 0;
    bool sourceFailed = false;
    for (;;) {
        const qint64 n = source(buffer.data(), buffer.size());
        if (n < 0)
            sourceFailed = true;
        if (n <= 0)
            break;
        if ((error = doorWriteAll(fd, buffer.constData(), n)) != 0)
            break;
    }
    // After a source failure the file is not flushed, and a write or close error is reported
    // before the source's failure.
    if (error == 0 && !sourceFailed && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        return doorFailure(error, path);
    if (sourceFailed)
        return doorRefusal(ECANCELED, QStringLiteral("Le contenu du fichier ") + doorShown(path) + QStringLiteral(" n'a pu être lu."));
    return IoStatus::done();
}

// Writes a temporary file in the same folder, for example "/d/.a.dat.<owner tag>.3.tmp" for
// "/d/a.dat", then renames it over the path, so a reader sees either the old file whole or the new
// one.
IoStatus FileDoor::replace(const QString& path, const QByteArray& bytes) const
{
    if (const IoStatus status = check(path); !status.ok())
        return status;
    if (const IoStatus gate = doorWriteGate(path); !gate.ok())
        return gate;
    static std::atomic<int> counter { 0 };
    const QFileInfo info(path);
    const QString temporary = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') + OwnerTag()
        + QLatin1Char('.') + QString::number(++counter) + QStringLiteral(".tmp");
    // O_EXCL refuses any entry already using the temporary name; the counter makes each call in a
    // process use a new one.
    const int fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return doorFailure(errno, path);
    int error = doorWriteAll(fd, bytes);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
        error = errno;
    // The temporary is removed when writing or renaming failed, and the error is reported against
    // the target path.
    if (error != 0) {
        ::unlink(QFile::encodeName(temporary).constData());
        return doorFailure(error, path);
    }
    return IoStatus::done();
}

// Already gone counts as done. Otherwise the file must pass the door and the gate, and its current
// contents must fit the mark taken when the program wrote it.
IoStatus FileDoor::remove(const QString& path, const FileMark& mark) const
{
    struct stat st;
    if (!doorLstat(path, &st))
        return IoStatus::done();
    if (const IoStatus status = check(path); !status.ok())
        return status;
    if (const IoStatus gate = doorWriteGate(path); !gate.ok())
        return gate;
    if (!mark.fits(MarkOfFile(path)))
        return doorRefusal(ESTALE, QStringLiteral("Le fichier ") + doorShown(path)
                + QStringLiteral(" n'est pas celui que le programme a écrit : il est laissé à sa place."));
    // ENOENT after the checks means the file vanished meanwhile, which still counts as removed.
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT ? IoStatus::done() : doorFailure(errno, path);
}

// For the program's own files: the same as remove, without comparing contents with a mark.
IoStatus FileDoor::removeOwn(const QString& path) const
{
    struct stat st;
    if (!doorLstat(path, &st))
        return IoStatus::done();
    if (const IoStatus status = check(path); !status.ok())
        return status;
    if (const IoStatus gate = doorWriteGate(path); !gate.ok())
        return gate;
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT ? IoStatus::done() : doorFailure(errno, path);
}

// A link is judged only by the real folder holding it, against the door's folders; unlink then
// removes the link, never its target. Any other entry goes through removeOwn.
IoStatus FileDoor::removeLeftover(const QString& path) const
{
    struct stat st;
    if (!doorLstat(path, &st))
        return IoStatus::done();
    if (S_ISLNK(st.st_mode)) {
        // Judged by the folder it lies in; unlink never follows it.
        const QString real = RealLocation(QFileInfo(doorClean(path)).absolutePath());
        bool inside = false;
        for (const QString& folder : m_folders) {
            const QString realFolder = RealLocation(folder);
            inside = inside || (!real.isEmpty() && !realFolder.isEmpty() && doorInside(real, realFolder));
        }
        if (!inside)
            return doorRefusal(EXDEV, QStringLiteral("Le fichier ") + doorShown(path) + QStringLiteral(" est en dehors du dossier ")
                    + doorShown(m_folders.value(0)) + QStringLiteral(" : le programme n'y touche pas."));
        return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT ? IoStatus::done() : doorFailure(errno, path);
    }
    return removeOwn(path);
}

IoStatus FileDoor::rename(const QString& from, const QString& to, const FileMark& mark) const
{
    if (const IoStatus status = check(from); !status.ok())
        return status;
    // A source that is not a plain file, or whose contents no longer fit the mark, is left in
    // place.
    if (!IsPlainFile(from) || !mark.fits(MarkOfFile(from)))
        return doorRefusal(ESTALE, QStringLiteral("Le fichier ") + doorShown(from)
                + QStringLiteral(" n'est pas celui que le programme a écrit : il est laissé à sa place."));
    // Renamed without replacing any file already under the new name.
    return renamed(from, to, false);
}

IoStatus FileDoor::renameOver(const QString& from, const QString& to, const FileMark& mark) const
{
    if (const IoStatus status = check(from); !status.ok())
        return status;
    if (!IsPlainFile(from) || !mark.fits(MarkOfFile(from)))
        return doorRefusal(ESTALE, QStringLiteral("Le fichier ") + doorShown(from)
                + QStringLiteral(" n'est pas celui que le programme a écrit : il est laissé à sa place."));
    // The one variant allowed to replace an existing file at the destination.
    return renamed(from, to, true);
}

IoStatus FileDoor::renameOwn(const QString& from, const QString& to) const
{
    if (const IoStatus status = check(from); !status.ok())
        return status;
    if (!IsPlainFile(from))
        return doorFailure(ENOENT, from);
    return renamed(from, to, false);
}

// Shared last step of the three renames: the destination passes the door, then the fault, the case
// twin and the no-replace rule apply in turn.
IoStatus FileDoor::renamed(const QString& from, const QString& to, bool over) const
{
    if (const IoStatus status = check(to); !status.ok())
        return status;
    if (const int fault = doorFault.load())
        return doorFailure(fault, to);
    // A twin is refused, unless the system takes both spellings for one file (a medium that ignores case).
    if (const QString twin = doorCaseTwin(to); !twin.isEmpty()) {
        struct stat named, listed;
        // On a case-insensitive medium, "A.DAT" and the listed "a.dat" lead to one inode, so the
        // rename is allowed.
        const bool same = doorLstat(to, &named) && doorLstat(QFileInfo(to).absolutePath() + QLatin1Char('/') + twin, &listed)
            && named.st_dev == listed.st_dev && named.st_ino == listed.st_ino;
        if (!same)
            return doorRefusal(EEXIST, QStringLiteral("Le fichier ") + doorShown(QFileInfo(to).absolutePath() + QLatin1Char('/') + twin)
                    + QStringLiteral(" porte déjà le nom de ") + doorShown(to) + QStringLiteral(" aux majuscules près."));
    }
    const QByteArray fromName = QFile::encodeName(from), toName = QFile::encodeName(to);
    // The one step that puts a new file in place of the caller's old one (admitted above: a plain file).
    int result = over ? std::rename(fromName.constData(), toName.constData()) : -1;
    // Otherwise another file under the new name is never replaced (another company's on a shared medium).
    if (!over)
        result = ::renameat2(AT_FDCWD, fromName.constData(), AT_FDCWD, toName.constData(), RENAME_NOREPLACE);
    // EINVAL or ENOSYS means the no-replace rename is unsupported; the destination is then checked
    // with lstat just before a plain rename.
    if (!over && result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the no-replace rename: the name is looked at just before.
        struct stat st;
        // Leaving result at -1 with errno EEXIST sends this case to the "already exists" refusal
        // below.
        if (doorLstat(to, &st))
            errno = EEXIST;
        else
            result = std::rename(fromName.constData(), toName.constData());
    }
    if (result != 0 && errno == EEXIST)
        return doorRefusal(EEXIST, QStringLiteral("Le fichier ") + doorShown(to)
                + QStringLiteral(" existe déjà : il n'est pas remplacé."));
    if (result != 0)
        return doorFailure(errno, to);
    // The new name outlives a power cut as the records that name it do.
    const int fd = ::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return IoStatus::done();
}

// True when anything is under that name, or under a spelling equal to it but for case.
bool FileDoor::holds(const QString& path) const
{
    struct stat st;
    return doorLstat(doorClean(path), &st) || !doorCaseTwin(doorClean(path)).isEmpty();
}

// Confirms before the file is handed on that it is still plain and matches its mark; a missing
// file fails with ENOENT.
IoStatus FileDoor::confirm(const QString& path, const FileMark& mark) const
{
    if (const IoStatus status = check(path); !status.ok())
        return status;
    if (!IsPlainFile(path))
        return doorFailure(ENOENT, path);
    if (!mark.fits(MarkOfFile(path)))
        return doorRefusal(ESTALE, QStringLiteral("Le fichier ") + doorShown(path)
                + QStringLiteral(" n'est pas celui que le programme a écrit : il n'est pas transmis."));
    return IoStatus::done();
}

// A trailing "XXXXXX" is replaced by six base-62 characters drawn from time, process id and a
// counter. For example, "/d/tmpXXXXXX" gives "/d/tmp" plus six letters. A pattern without it is
// tried as is. Only EEXIST leads to another attempt, up to 100.
IoStatus FileDoor::createNew(const QString& pattern, QFile& file, QString* made) const
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<quint32> counter { 0 };
    const qsizetype at = pattern.endsWith(QLatin1String("XXXXXX")) ? pattern.size() - 6 : pattern.size();
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        quint64 seed = quint64(QDateTime::currentMSecsSinceEpoch()) * 6364136223846793005ULL
            + quint64(::getpid()) * 1442695040888963407ULL + quint64(++counter) * 2862933555777941757ULL;
        QString name = pattern.left(at);
        for (int i = 0; i < 6 && at < pattern.size(); ++i) {
            // Each step takes the seed's lowest base-62 digit as a letter, then drops it.
            name += QLatin1Char(letters[seed % 62]);
            seed /= 62;
        }
        if (const IoStatus status = check(name); !status.ok())
            return status;
        if (const IoStatus gate = doorWriteGate(name); !gate.ok())
            return gate;
        // O_EXCL makes the name the caller's alone; mode 0600 keeps the file private to its owner.
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            error = errno;
            continue;
        }
        // With AutoCloseHandle the QFile owns the descriptor and closes it itself.
        if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            ::unlink(QFile::encodeName(name).constData());
            return doorFailure(EIO, name);
        }
        if (made)
            *made = name;
        return IoStatus::done();
    }
    return doorFailure(error, pattern);
}

// The source path is judged by the source door and the destination by this one, so the copy can
// cross from one door's folders to another's.
IoStatus FileDoor::copyFrom(const FileDoor& source, const QString& from, const QString& to) const
{
    if (const IoStatus status = source.check(from); !status.ok())
        return status;
    if (const IoStatus status = check(to); !status.ok())
        return status;
    if (const IoStatus gate = doorWriteGate(to); !gate.ok())
        return gate;
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return doorFailure(errno, from);
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return doorFailure(EINVAL, from);
    }
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return doorFailure(error, to);
    }
    int readError = 0, writeError = 0;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            readError = errno;
        if (n <= 0)
            break;
        if ((writeError = doorWriteAll(out, buffer.constData(), n)) != 0)
            break;
    }
    if (writeError == 0 && readError == 0 && ::fsync(out) != 0)
        writeError = errno;
    if (::close(out) != 0 && writeError == 0)
        writeError = errno;
    ::close(in);
    // A read error is reported against the source, before any error on the destination.
    if (readError != 0)
        return doorFailure(readError, from);
    return writeError == 0 ? IoStatus::done() : doorFailure(writeError, to);
}

// A blank fenced folder lifts the fence. Kept folders are cleaned like the door's own and resolved
// at each use.
void FileDoor::fence(const QString& fenced, const QStringList& kept)
{
    m_fenced = fenced.trimmed().isEmpty() ? QString() : doorClean(fenced);
    m_kept.clear();
    for (const QString& folder : kept)
        if (!folder.trimmed().isEmpty())
            m_kept << doorClean(folder);
}

// With strictly set, a door folder itself is not inside. With the door on "/srv/c", "/srv/c" is
// refused and "/srv/c/x" admitted. Anything fenced off is refused first.
bool FileDoor::inside(const QString& real, bool strictly) const
{
    if (real.isEmpty() || fencedOff(real))
        return false;
    for (const QString& folder : m_folders) {
        const QString realFolder = RealLocation(folder);
        if (!real.isEmpty() && !realFolder.isEmpty() && doorInside(real, realFolder) && !(strictly && real == realFolder))
            return true;
    }
    return false;
}

IoStatus FileDoor::moveEntry(const QString& from, const QString& to) const
{
    // The places are judged by the folders they lie in: the entry itself may be a link, moved as one.
    const auto placeOf = [this](const QString& path) {
        // The door's own folders themselves can be neither moved nor replaced; they are compared
        // lexically after cleaning.
        const QString clean = doorClean(path);
        const QString real = RealLocation(QFileInfo(clean).absolutePath());
        bool own = false;
        for (const QString& folder : m_folders)
            own = own || clean == doorClean(folder);
        if (!own && inside(real, false))
            return IoStatus::done();
        return doorRefusal(EXDEV, QStringLiteral("Le fichier ") + doorShown(clean) + QStringLiteral(" est en dehors du dossier ")
                + doorShown(m_folders.value(0)) + QStringLiteral(" : le programme n'y touche pas."));
    };
    if (const IoStatus status = placeOf(from); !status.ok())
        return status;
    if (const IoStatus status = placeOf(to); !status.ok())
        return status;
    if (const int fault = doorFault.load())
        return doorFailure(fault, to);
    const IoStatus taken = doorRefusal(EEXIST, QStringLiteral("Le fichier ") + doorShown(to) + QStringLiteral(" existe déjà : rien n'est déplacé."));
    struct stat st;
    if (!doorLstat(from, &st))
        return doorFailure(ENOENT, from);
    if (doorLstat(to, &st))
        return taken;
    // A twin is allowed only when it is the entry being moved: renaming "a.txt" to "A.txt" in its
    // own folder is accepted.
    if (const QString twin = doorCaseTwin(to); !twin.isEmpty() && !SameFileName(QFileInfo(from).fileName(), twin))
        return doorRefusal(EEXIST, QStringLiteral("Le fichier ") + doorShown(QFileInfo(to).absolutePath() + QLatin1Char('/') + twin)
                + QStringLiteral(" porte déjà le nom de ") + doorShown(to) + QStringLiteral(" aux majuscules près."));
    // The rename itself refuses a name taken, so an entry put there since the check is never replaced;
    // a file system without that kind of rename keeps the check above.
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
#ifdef RENAME_NOREPLACE
    // The rename itself refuses an existing destination. EINVAL, ENOSYS or ENOTSUP means it is
    // unsupported, and the code falls back to a plain rename below.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return IoStatus::done();
    if (errno == EEXIST)
        return taken;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return doorFailure(errno, to);
#endif
    return std::rename(source.constData(), target.constData()) == 0 ? IoStatus::done() : doorFailure(errno, to);
}

namespace {

// Everything under the folder, depth first, links removed as links; 0 or the first error.
int doorRemoveTree(const QString& folder)
{
    int error = 0;
    // lstat decides recursion, so a link to a folder is unlinked as an entry and never entered.
    for (const QString& name :
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = folder + QLatin1Char('/') + name;
        struct stat st;
        if (!doorLstat(path, &st))
            continue;
        int e = 0;
        if (S_ISDIR(st.st_mode))
            e = doorRemoveTree(path);
        else if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
            e = errno;
        // The first error is kept, but removal goes on with the other entries.
        error = error ? error : e;
    }
    // An already missing folder is not an error.
    if (::rmdir(QFile::encodeName(folder).constData()) != 0 && errno != ENOENT)
        error = error ? error : errno;
    return error;
}

} // namespace

// nullopt means the caller may go on. A status means stop: done when nothing is there, ELOOP for a
// link, ENOTDIR, EXDEV unless strictly inside, or the injected fault.
std::optional<IoStatus> FileDoor::folderKept(const QString& clean) const
{
    struct stat st;
    if (!doorLstat(clean, &st))
        return IoStatus::done();
    if (S_ISLNK(st.st_mode))
        return doorRefusal(ELOOP, FileReasonText(ELOOP, clean));
    if (!S_ISDIR(st.st_mode))
        return doorRefusal(ENOTDIR, QStringLiteral("Le dossier ") + doorShown(clean) + QStringLiteral(" n'est pas un dossier."));
    if (const QString real = RealLocation(clean); !inside(real, true))
        return doorRefusal(EXDEV, outsideText(QStringLiteral("Le dossier "), clean, real));
    if (const int fault = doorFault.load())
        return doorFailure(fault, clean);
    return std::nullopt;
}

IoStatus FileDoor::removeFolder(const QString& path) const
{
    const QString clean = doorClean(path);
    if (const std::optional<IoStatus> kept = folderKept(clean))
        return *kept;
    if (::rmdir(QFile::encodeName(clean).constData()) == 0 || errno == ENOENT)
        return IoStatus::done();
    // A non-empty folder may give ENOTEMPTY or EEXIST; both become the same refusal.
    if (errno == ENOTEMPTY || errno == EEXIST)
        return doorRefusal(ENOTEMPTY, QStringLiteral("Le dossier ") + doorShown(clean)
                + QStringLiteral(" n'est pas vide : il est laissé à sa place."));
    return doorFailure(errno, clean);
}

// Both sides are resolved through their links; a path or folder that cannot be resolved is never
// inside.
bool LiesInside(const QString& path, const QString& folder)
{
    const QString real = RealLocation(path);
    const QString realFolder = RealLocation(folder);
    return !real.isEmpty() && !realFolder.isEmpty() && doorInside(real, realFolder);
}

IoStatus FileDoor::removeTree(const QString& path) const
{
    const QString clean = doorClean(path);
    if (const std::optional<IoStatus> kept = folderKept(clean))
        return *kept;
    const int error = doorRemoveTree(clean);
    return error == 0 ? IoStatus::done() : doorFailure(error, clean);
}

// Writes over an existing file at the given offset without emptying it. Writing past the end
// leaves a gap that reads as zeros.
IoStatus FileDoor::writeAt(const QString& path, qint64 position, const QByteArray& bytes) const
{
    if (const IoStatus status = check(path); !status.ok())
        return status;
    if (const IoStatus gate = doorWriteGate(path); !gate.ok())
        return gate;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return doorFailure(errno, path);
    struct stat st;
    int error = ::fstat(fd, &st) == 0 ? (S_ISREG(st.st_mode) ? 0 : EINVAL) : errno;
    qint64 done = 0;
    while (error == 0 && done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(position + done));
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n > 0)
            done += n;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error == 0 ? IoStatus::done() : doorFailure(error, path);
}

// The descriptor held before is closed first, and the source is left holding none. Self-assignment
// changes nothing.
FileHold& FileHold::operator=(FileHold&& other) noexcept
{
    if (this != &other) {
        release();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

// Can be called repeatedly: after the first call the descriptor is -1.
void FileHold::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

IoStatus FileDoor::hold(const QString& path, FileHold* hold) const
{
    hold->release();
    if (const IoStatus status = check(path); !status.ok())
        return status;
    // O_RDWR is needed for the write lock below: F_WRLCK requires a descriptor open for writing.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return doorFailure(errno, path);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return doorFailure(EINVAL, path);
    }
    // A lock of the open file itself: two holders conflict even inside one process.
    struct flock lock {};
    // An exclusive lock over the whole file: l_start and l_len are zero, so it runs to the end
    // however the file grows. It lasts until release closes the descriptor.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        // EACCES and EWOULDBLOCK both mean another holder, and become one refusal.
        const int error = errno == EACCES ? EWOULDBLOCK : errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return doorRefusal(error, QStringLiteral("Le fichier ") + doorShown(path) + QStringLiteral(" est tenu par un autre programme."));
        return doorFailure(error, path);
    }
    hold->m_fd = fd;
    return IoStatus::done();
}

IoStatus FileDoor::makeFolder(const QString& path) const
{
    const QString clean = doorClean(path);
    const QFileInfo info(clean);
    // isDir follows links, so a link to a folder passes here and is judged by its real location
    // below.
    if (info.isSymLink() && !info.isDir())
        return doorRefusal(ELOOP, FileReasonText(ELOOP, clean));
    if (const QString real = RealLocation(clean); !inside(real, false))
        return doorRefusal(EXDEV, outsideText(QStringLiteral("Le dossier "), clean, real));
    if (info.isDir())
        return IoStatus::done();
    // errno is cleared first: if mkpath fails without setting it, doorFailure turns the 0 into
    // EIO.
    errno = 0;
    return QDir().mkpath(clean) ? IoStatus::done() : doorFailure(errno, clean);
}

// Unlike makeFolder, the name must be free, parents are not created, and a spelling equal to it
// but for case is refused.
IoStatus FileDoor::makeNewFolder(const QString& path) const
{
    const QString clean = doorClean(path);
    // The place is judged by the folder it lies in: the name itself must be free.
    if (const QString real = RealLocation(QFileInfo(clean).absolutePath()); !inside(real, false))
        return doorRefusal(EXDEV, outsideText(QStringLiteral("Le dossier "), clean, real));
    if (const int fault = doorFault.load())
        return doorFailure(fault, clean);
    if (const QString twin = doorCaseTwin(clean); !twin.isEmpty())
        return doorRefusal(EEXIST, QStringLiteral("Le dossier ") + doorShown(QFileInfo(clean).absolutePath() + QLatin1Char('/') + twin)
                + QStringLiteral(" existe déjà."));
    // Mode 0777 is reduced by the process's umask.
    if (::mkdir(QFile::encodeName(clean).constData(), 0777) != 0) {
        const int error = errno;
        if (error == EEXIST)
            return doorRefusal(EEXIST, QStringLiteral("Le dossier ") + doorShown(clean) + QStringLiteral(" existe déjà."));
        return doorFailure(error, clean);
    }
    return IoStatus::done();
}

} // namespace fo::win
