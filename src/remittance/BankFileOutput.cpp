// Bank file output.
#include "remittance/BankFileOutput.h"

#include "platform/win/WriteBehind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace fo::remittance {

namespace {
constexpr qsizetype FlushSize = 1 << 20;
}

bool PlaceFinishedFile(const QString& temporaryPath, const QString& path)
{
    if (!QFileInfo::exists(temporaryPath))
        return QFileInfo::exists(path);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder) || !QFile::rename(temporaryPath, path))
        return false;
    // The new name must outlive a power cut as the committed remittance does.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

BankFileOutput::BankFileOutput(const QString& path, const QString& temporaryTemplate)
    : m_path(path), m_file(temporaryTemplate)
{
    m_file.setAutoRemove(false);
}

bool BankFileOutput::open()
{
    m_buffer.reserve(FlushSize + 256);
    if (!m_file.open()) {
        noteFailure();
        return false;
    }
    m_temporaryPath = m_file.fileName();
    return true;
}

void BankFileOutput::write(const QByteArray& record)
{
    m_buffer += record;
    if (m_buffer.size() >= FlushSize)
        flush();
}

void BankFileOutput::written()
{
    if (m_buffer.size() >= FlushSize)
        flush();
}

bool BankFileOutput::finish()
{
    flush();
    if (m_ok && !m_file.flush())
        noteFailure();
    // On the disk before the remittance commits: a power cut must not leave a committed
    // remittance with a short or empty bank file.
    if (m_ok && ::fsync(m_file.handle()) != 0)
        noteFailure();
    m_file.close();
    if (!m_ok || m_file.error() != QFileDevice::NoError) {
        cancel();
        return false;
    }
    return true;
}

bool BankFileOutput::place()
{
    return !m_temporaryPath.isEmpty() && PlaceFinishedFile(m_temporaryPath, m_path);
}

void BankFileOutput::cancel()
{
    m_file.close();
    if (!m_temporaryPath.isEmpty())
        QFile::remove(m_temporaryPath);
}

void BankFileOutput::noteFailure()
{
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)
        m_diskFull = true;
    m_ok = false;
}

void BankFileOutput::flush()
{
    if (!m_buffer.isEmpty()) {
        if (m_file.write(m_buffer) != m_buffer.size() || !m_file.flush())
            noteFailure();
        else // the medium takes this megabyte while the next is formatted
            win::StartWriteBehind(m_file.handle());
    }
    // Keeps the capacity: the next megabyte is appended without moving.
    m_buffer.truncate(0);
    if (m_buffer.capacity() < FlushSize)
        m_buffer.reserve(FlushSize + 256);
}

} // namespace fo::remittance
