// Byte-range locks on open-file descriptions, and positioned reads and writes.
#include "platform/win/ByteLockFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fo::win {

ByteLockFile::~ByteLockFile() { close(); }

ByteLockFile::ByteLockFile(ByteLockFile&& other) noexcept
    : m_fd(other.m_fd)
    , m_lastError(other.m_lastError)
    , m_path(std::move(other.m_path))
    , m_held(std::move(other.m_held))
{
    // Clearing the source descriptor keeps its destructor from closing the description, and the
    // locks, that have moved here.
    other.m_fd = -1;
}

ByteLockFile& ByteLockFile::operator=(ByteLockFile&& other) noexcept
{
    if (this != &other) {
        // Closing first drops the descriptor and locks this object held before it takes over the
        // other's.
        close();
        m_fd = other.m_fd;
        m_lastError = other.m_lastError;
        m_path = std::move(other.m_path);
        m_held = std::move(other.m_held);
        other.m_fd = -1;
    }
    return *this;
}

IoStatus ByteLockFile::open(const QString& path)
{
    close();
    // The path is recorded even when opening fails, so path() names the file that could not be
    // opened.
    m_path = path;
    // Close-on-exec: a launched program must not keep this description, and its locks, alive.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        m_lastError = errno;
        return IoStatus::failure(m_lastError, QStringLiteral("Ouverture de ") + path);
    }
    m_fd = fd;
    m_lastError = 0;
    return IoStatus::done();
}

void ByteLockFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // Closing the descriptor releases its locks, so the list of held ranges is emptied to match.
    m_held.clear();
}

LockResult ByteLockFile::lock(qint64 first, qint64 last)
{
    if (last < first)
        return {LockOutcome::EmptyRange, 0};
    if (m_fd < 0)
        return {LockOutcome::SystemError, EBADF};
    // Positions are 1-based, so first 1 maps to offset 0; lower values are rejected.
    if (first < 1)
        return {LockOutcome::SystemError, EINVAL};
    // This handle's own locks do not conflict in the kernel; a new lock from the same description
    // would merge with or replace an existing one. The list is therefore checked first so that any
    // overlap is refused.
    for (const Range& r : m_held) {
        if (r.first <= last && first <= r.last)
            return {LockOutcome::HeldByOther, 0};
    }
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = first - 1;
    // For example, lock(1, 10) sets l_start 0 and l_len 10.
    fl.l_len = last - first + 1;
    // F_OFD_SETLK does not wait. A conflicting lock returns at once as HeldByOther, and lastError
    // is left unchanged.
    if (::fcntl(m_fd, F_OFD_SETLK, &fl) != 0) {
        const int err = errno;
        if (err == EAGAIN || err == EACCES)
            return {LockOutcome::HeldByOther, 0};
        m_lastError = err;
        return {LockOutcome::SystemError, err};
    }
    m_held.push_back({first, last});
    return {LockOutcome::Done, 0};
}

LockResult ByteLockFile::unlock(qint64 first, qint64 last)
{
    if (last < first)
        return {LockOutcome::EmptyRange, 0};
    if (m_fd < 0)
        return {LockOutcome::SystemError, EBADF};
    auto it = m_held.begin();
    // Only an exact match is accepted: unlocking part of a locked range, or a range that spans two
    // locks, returns NotLocked.
    while (it != m_held.end() && !(it->first == first && it->last == last))
        ++it;
    if (it == m_held.end())
        return {LockOutcome::NotLocked, 0};
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = first - 1;
    fl.l_len = last - first + 1;
    if (::fcntl(m_fd, F_OFD_SETLK, &fl) != 0) {
        m_lastError = errno;
        return {LockOutcome::SystemError, m_lastError};
    }
    // The range leaves the list only after the system has released it, so a failed unlock still
    // counts as held.
    m_held.erase(it);
    return {LockOutcome::Done, 0};
}

qint64 ByteLockFile::readAt(qint64 position, QByteArray& buffer)
{
    if (m_fd < 0 || position < 1) {
        m_lastError = m_fd < 0 ? EBADF : EINVAL;
        return -1;
    }
    qint64 total = 0;
    // pread may return fewer bytes than asked, so the loop continues from the new offset. A signal
    // interruption is retried, and 0 means the end of the file.
    while (total < buffer.size()) {
        const ssize_t n = ::pread(m_fd, buffer.data() + total, size_t(buffer.size() - total),
                                  off_t(position - 1 + total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_lastError = errno;
            return -1;
        }
        if (n == 0)
            break;
        total += n;
    }
    return total;
}

QByteArray ByteLockFile::readAt(qint64 position, qint64 length)
{
    // The buffer is filled with zeros first; the truncation then keeps only the bytes actually
    // read.
    QByteArray buffer(length, '\0');
    const qint64 n = readAt(position, buffer);
    buffer.truncate(n < 0 ? 0 : n);
    return buffer;
}

bool ByteLockFile::writeAt(qint64 position, const QByteArray& bytes)
{
    if (m_fd < 0 || position < 1) {
        m_lastError = m_fd < 0 ? EBADF : EINVAL;
        return false;
    }
    qint64 total = 0;
    // Short writes are continued at the advanced offset until every byte is written; a signal
    // interruption is retried.
    while (total < bytes.size()) {
        const ssize_t n = ::pwrite(m_fd, bytes.constData() + total, size_t(bytes.size() - total),
                                   off_t(position - 1 + total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_lastError = errno;
            return false;
        }
        total += n;
    }
    return true;
}

qint64 ByteLockFile::size() const
{
    struct stat st {};
    // The size comes from the open descriptor, so it follows writes through this handle even if
    // the path has since been renamed.
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return -1;
    return st.st_size;
}

bool ByteLockFile::sync()
{
    if (m_fd < 0 || ::fsync(m_fd) != 0) {
        // With no open descriptor the error is EBADF; otherwise it is the errno from fsync.
        m_lastError = m_fd < 0 ? EBADF : errno;
        return false;
    }
    return true;
}

} // namespace fo::win
