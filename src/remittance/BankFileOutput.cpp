// Bank file output.
#include "remittance/BankFileOutput.h"

namespace fo::remittance {

namespace {
constexpr qsizetype FlushSize = 1 << 20;
}

BankFileOutput::BankFileOutput(const QString& path) : m_file(path)
{
    m_file.setDirectWriteFallback(false);
}

bool BankFileOutput::open()
{
    m_buffer.reserve(FlushSize + 256);
    return m_file.open(QIODevice::WriteOnly);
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
    if (!m_ok) {
        m_file.cancelWriting();
        m_file.commit();
        return false;
    }
    return m_file.commit();
}

void BankFileOutput::cancel()
{
    m_file.cancelWriting();
    m_file.commit();
}

void BankFileOutput::flush()
{
    if (!m_buffer.isEmpty() && m_file.write(m_buffer) != m_buffer.size())
        m_ok = false;
    // Keeps the capacity: the next megabyte is appended without moving.
    m_buffer.truncate(0);
    if (m_buffer.capacity() < FlushSize)
        m_buffer.reserve(FlushSize + 256);
}

} // namespace fo::remittance
