// Shared or exclusive use of a database file, held on its ".ldb" companion file.
#include "OpenLock.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

namespace fo::dao {

namespace {

// Locks byte 0 of the lock file without waiting. The call fails at once if another open file
// description holds a lock that conflicts.
bool lockByte(int fd, short type)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

} // namespace

OpenLock::~OpenLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

OpenLock::Result OpenLock::acquire(const QString& databasePath, bool exclusive)
{
    QFileInfo info(databasePath);
    QString lockPath = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".ldb");
    // The lock file sits beside the database, under its complete base name: /d/shop.mdb gives
    // /d/shop.ldb. It is created if it is missing.
    m_fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0)
        return Result::Unavailable;
    // Every opener first takes the shared lock; an exclusive holder's write lock refuses it.
    if (!lockByte(m_fd, F_RDLCK))
        return Result::HeldExclusively;
    // An exclusive open then upgrades the same byte, which is refused while any other opener holds
    // its shared lock.
    if (exclusive && !lockByte(m_fd, F_WRLCK))
        return Result::HeldShared;
    return Result::Done;
}

} // namespace fo::dao
