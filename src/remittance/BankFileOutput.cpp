// Bank file output.
#include "remittance/BankFileOutput.h"

#include "platform/win/WriteBehind.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace fo::remittance {

namespace {
constexpr qsizetype FlushSize = 1 << 20;
}

bool PlaceFinishedFile(const win::FileDoor& door, const QString& temporaryPath, const QString& path, const win::FileMark& mark)
{
    if (!win::IsPlainFile(temporaryPath))
        return door.admits(path) && win::IsPlainFile(path);
    // The new name must outlive a power cut as the committed remittance does: the door flushes it.
    return mark.recorded() && door.makeFolder(QFileInfo(path).absolutePath()).ok() && door.rename(temporaryPath, path, mark).ok();
}

BankFileOutput::BankFileOutput(const QString& path, const QString& temporaryTemplate)
    : m_door(QFileInfo(temporaryTemplate).absolutePath()), m_path(path), m_template(temporaryTemplate)
{
}

bool BankFileOutput::open()
{
    m_buffer.reserve(FlushSize + 256);
    const win::IoStatus made = m_door.createNew(m_template, m_file, &m_temporaryPath);
    if (!made.ok()) {
        errno = made.error;
        m_reason = made.message;
        noteFailure();
        return false;
    }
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
    if (m_temporaryPath.isEmpty())
        return false;
    // This run made the file under its fresh name: it is its own, without a mark.
    if (!win::IsPlainFile(m_temporaryPath))
        return m_door.admits(m_path) && win::IsPlainFile(m_path);
    win::IoStatus status = m_door.makeFolder(QFileInfo(m_path).absolutePath());
    if (status.ok())
        status = m_door.renameOwn(m_temporaryPath, m_path);
    if (!status.ok())
        m_reason = status.message;
    return status.ok();
}

void BankFileOutput::cancel()
{
    m_file.close();
    if (!m_temporaryPath.isEmpty())
        m_door.removeOwn(m_temporaryPath);
}

void BankFileOutput::noteFailure()
{
    if (win::IsDiskFullError(errno))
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
