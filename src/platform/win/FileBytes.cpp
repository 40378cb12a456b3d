// Reads of small files kept while the file is unchanged.
#include "platform/win/FileBytes.h"

#include <QHash>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fo::win {

namespace {

// Times this close to the read are not trusted: file systems stamp with a coarse clock (a few
// milliseconds, two seconds on FAT), and a file server's clock may run a little behind ours.
constexpr long long kTrustedAgeNs = 5'000'000'000LL;

long long nsOf(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec; }

struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtime = 0;
    long long ctime = 0;
    bool operator==(const Stamp&) const = default;
};

struct Kept {
    Stamp stamp;
    QByteArray bytes;
};

bool readFd(int fd, off_t sizeHint, QByteArray& bytes)
{
    bytes.clear();
    bytes.reserve(qsizetype(sizeHint) + 1);
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        bytes.append(buf, n);
    }
}

} // namespace

QByteArray CurrentFileBytes(const QString& path) { return CurrentFileBytesAt(path, -1); }

QByteArray CurrentFileBytesAt(const QString& path, long long realtimeNs)
{
    thread_local QHash<QString, Kept> kept;
    const QByteArray name = path.toLocal8Bit();
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        kept.remove(path);
        return {};
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        kept.remove(path);
        return {};
    }
    const Stamp stamp { st.st_dev, st.st_ino, st.st_size, nsOf(st.st_mtim), nsOf(st.st_ctim) };
    auto found = kept.find(path);
    if (found != kept.end() && found->stamp == stamp) {
        ::close(fd);
        return found->bytes;
    }
    if (realtimeNs < 0) {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        realtimeNs = nsOf(now);
    }
    QByteArray bytes;
    const bool read = readFd(fd, st.st_size, bytes);
    ::close(fd);
    if (!read) {
        kept.remove(path);
        return {};
    }
    // Kept only when a later write would have to move a time or the size to go unseen.
    const long long newest = std::max(stamp.mtime, stamp.ctime);
    if (realtimeNs - newest < kTrustedAgeNs || qsizetype(stamp.size) != bytes.size()) {
        kept.remove(path);
        return bytes;
    }
    // A few files are read over and over; folders made and left (tests, restores) are not kept.
    if (kept.size() >= 16 && found == kept.end())
        kept.clear();
    kept.insert(path, Kept { stamp, bytes });
    return bytes;
}

} // namespace fo::win
