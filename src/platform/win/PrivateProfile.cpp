// Reads and atomic, serialised writes of a profile file.
#include "platform/win/PrivateProfile.h"

#include "platform/win/ByteLockFile.h"
#include "platform/win/CodePage.h"
#include "platform/win/FileBytes.h"
#include "platform/win/LockWaiter.h"
#include "platform/win/ProfileText.h"
#include "platform/win/StaleFiles.h"

#include <QFile>
#include <QHash>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fo::win {

namespace {

// Missing file: empty text, existed false and true; unreadable: false.
bool readAll(const QString& path, QByteArray& bytes, bool& existed, int& error)
{
    QFile file(path);
    existed = file.exists();
    if (!existed) {
        bytes.clear();
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = EACCES;
        return false;
    }
    bytes = file.readAll();
    return true;
}

bool writeFully(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

// Writes a temporary file beside the target and renames it over the target.
IoStatus replaceFile(const QString& path, const QByteArray& bytes)
{
    static std::atomic<int> counter {0};
    const QFileInfo info(path);
    const QString what = QStringLiteral("Écriture de ") + path;
    const QString temp = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.')
        + OwnerTag() + QLatin1Char('.') + QString::number(counter++) + QStringLiteral(".tmp");
    const QByteArray tempName = temp.toLocal8Bit();
    const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return IoStatus::failure(errno, what);
    struct stat st {};
    bool ok = writeFully(fd, bytes);
    int error = ok ? 0 : errno;
    if (ok && ::stat(path.toLocal8Bit().constData(), &st) == 0)
        ::fchmod(fd, st.st_mode & 07777);
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = errno;
    }
    ::close(fd);
    if (ok && ::rename(tempName.constData(), path.toLocal8Bit().constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(tempName.constData());
        return IoStatus::failure(error, what);
    }
    const int dirFd = ::open(info.absolutePath().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return IoStatus::done();
}

// A symbolic link stays a link: the file it names is the one replaced.
QString targetOf(const QString& path)
{
    const QFileInfo info(path);
    return info.isSymLink() ? info.symLinkTarget() : path;
}

IoStatus modify(const QString& profilePath, int lockTimeoutMs, const std::function<bool(ProfileText&)>& change)
{
    const QString path = targetOf(profilePath);
    const QFileInfo info(path);
    const QString what = QStringLiteral("Écriture de ") + path;
    ByteLockFile lock;
    if (IoStatus st = lock.open(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock"));
        !st.ok())
        return st;
    const LockResult locked = LockWaiter().lock(lock, 1, 1, lockTimeoutMs);
    if (locked.outcome == LockOutcome::HeldByOther) {
        IoStatus st = IoStatus::failure(EWOULDBLOCK, what);
        st.message = QStringLiteral("Le fichier ") + path
            + QStringLiteral(" est en cours de mise à jour par une autre tâche.");
        return st;
    }
    if (!locked.done())
        return IoStatus::failure(locked.error, what);

    QByteArray bytes;
    int error = 0;
    bool existed = false;
    if (!readAll(path, bytes, existed, error))
        return IoStatus::failure(error, QStringLiteral("Lecture de ") + path);
    ProfileText text = ProfileText::parse(bytes);
    if (!change(text))
        return IoStatus::done();
    QByteArray changed = text.toBytes();
    // A file that already holds these bytes is left as it is: a replacement would cost two
    // flushes to the disk for nothing.
    if (existed && changed == bytes)
        return IoStatus::done();
    // The side-file lock is released when its handle goes out of scope, after the rename.
    return replaceFile(path, changed);
}

// A missing or unreadable file reads as an empty one, so every look-up gives its default.
// The file is looked at each look-up, since another station may have written it; only the same
// bytes as at the last look-up on this thread skip the parsing. The text stays valid until the
// next look-up on the thread.
const ProfileText& load(const QString& path)
{
    struct Parsed {
        QByteArray bytes;
        ProfileText text;
    };
    thread_local QHash<QString, Parsed> last;
    const QByteArray bytes = CurrentFileBytes(path);
    auto found = last.find(path);
    if (found == last.end()) {
        // A few profiles are read over and over; folders made and left (tests, restores) are not kept.
        if (last.size() >= 16)
            last.clear();
        found = last.insert(path, Parsed { bytes, ProfileText::parse(bytes) });
    } else if (!SameBytes(found->bytes, bytes)) {
        found->text = ProfileText::parse(bytes);
        found->bytes = bytes;
    }
    return found->text;
}

} // namespace

PrivateProfile::PrivateProfile(QString filePath)
    : m_path(std::move(filePath))
{
}

QString PrivateProfile::read(const QString& section, const QString& key, const QString& defaultValue) const
{
    QString value;
    if (load(m_path).lookup(section, key, value))
        return ProfileText::unquote(value);
    // The original system drops a default's trailing blanks.
    qsizetype end = defaultValue.size();
    while (end > 0 && (defaultValue[end - 1] == QLatin1Char(' ') || defaultValue[end - 1] == QLatin1Char('\t')))
        --end;
    return defaultValue.left(end);
}

bool PrivateProfile::contains(const QString& section, const QString& key) const
{
    return load(m_path).findKey(section, key) >= 0;
}

QStringList PrivateProfile::sections() const
{
    return load(m_path).sectionNames();
}

QStringList PrivateProfile::keys(const QString& section) const
{
    return load(m_path).keyNames(section);
}

IoStatus PrivateProfile::write(const QString& section, const QString& key, const QString& value)
{
    // Names the file could not give back: they would read as another line kind.
    // A line break or a character the file's code page lacks would write another name, which the
    // next write would not find and would append again.
    const QString k = key.trimmed();
    const QString sec = section.trimmed();
    auto writable = [](const QString& name) {
        return !name.contains(QLatin1Char('\n')) && !name.contains(QLatin1Char('\r')) && encodeCp1252(name).ok();
    };
    if (sec.isEmpty() || sec.contains(QLatin1Char(']')) || k.isEmpty() || k.contains(QLatin1Char('='))
        || k.startsWith(QLatin1Char('[')) || k.startsWith(QLatin1Char(';')) || !writable(sec) || !writable(k)) {
        IoStatus st = IoStatus::failure(EINVAL, QStringLiteral("Écriture de ") + m_path);
        st.message = QStringLiteral("Section \"") + section + QStringLiteral("\" ou entrée \"") + key
            + QStringLiteral("\" incorrecte pour le fichier ") + m_path + QLatin1Char('.');
        return st;
    }
    // A value the file cannot carry is refused whole, never stored with a "?" in its place.
    if (const Cp1252Bytes bytes = encodeCp1252(value); !bytes.ok()) {
        IoStatus st = IoStatus::failure(EILSEQ, QStringLiteral("Écriture de ") + m_path);
        st.message = QStringLiteral("La valeur de l'entrée \"") + key + QStringLiteral("\" n'a pas été écrite dans le fichier ")
            + m_path + QStringLiteral(" : ") + bytes.refusal;
        return st;
    }
    return modify(m_path, m_lockTimeoutMs, [&](ProfileText& text) {
        text.setValue(section, key, value);
        return true;
    });
}

IoStatus PrivateProfile::removeKey(const QString& section, const QString& key)
{
    return modify(m_path, m_lockTimeoutMs, [&](ProfileText& text) { return text.removeKey(section, key); });
}

IoStatus PrivateProfile::edit(const std::function<bool(ProfileText&)>& change)
{
    return modify(m_path, m_lockTimeoutMs, change);
}

IoStatus PrivateProfile::removeSection(const QString& section)
{
    return modify(m_path, m_lockTimeoutMs, [&](ProfileText& text) { return text.removeSection(section); });
}

} // namespace fo::win
