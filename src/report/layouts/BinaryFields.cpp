// Little-endian fields of the report files.
#include "report/layouts/BinaryFields.h"

#include "platform/win/CodePage.h"

namespace fo::report {

// Writes and reads the little-endian integers and Windows-1252 texts of the report files.
// ByteWriter appends to one growing byte array, and every text goes through carried(), which keeps
// only the first refusal, prefixed with the current place, so a caller checks refusal() once after
// the whole stream. ByteReader walks a byte array held by reference, so the array must outlive the
// reader, and asks take() before each read. Once one read runs past the end, every later read
// fails too and returns zero or an empty value.
void ByteWriter::i2(qint16 value)
{
    char b[2];
    qToLittleEndian(value, b);
    m_bytes.append(b, 2);
}

void ByteWriter::i4(qint32 value)
{
    char b[4];
    qToLittleEndian(value, b);
    m_bytes.append(b, 4);
}

// Only the first failing text sets the refusal, so the message names the earliest bad text even
// when later ones fail too.
QByteArray ByteWriter::carried(const QString& text)
{
    win::Cp1252Bytes encoded = win::encodeCp1252(text);
    if (!encoded.ok() && m_refusal.isEmpty())
        m_refusal = (m_place.isEmpty() ? QString() : m_place + QStringLiteral(" : ")) + encoded.refusal;
    return encoded.bytes;
}

void ByteWriter::str(const QString& text)
{
    QByteArray bytes = carried(text);
    // A text over 32767 bytes is written as length 0 with no bytes, so the stream keeps its shape
    // while the refusal marks it unusable.
    if (bytes.size() > MaxText) {
        if (m_refusal.isEmpty())
            m_refusal = (m_place.isEmpty() ? QString() : m_place + QStringLiteral(" : "))
                + QStringLiteral("un texte de %1 caractères dépasse les %2 qu'un paramétrage peut garder.")
                      .arg(bytes.size())
                      .arg(MaxText);
        bytes.clear();
    }
    i2(qint16(bytes.size()));
    m_bytes.append(bytes);
}

void ByteWriter::longStr(const QString& text)
{
    const QByteArray bytes = carried(text);
    i4(qint32(bytes.size()));
    m_bytes.append(bytes);
}

void ByteWriter::fixed(const QString& text, int width)
{
    // left() cuts a longer text and the padding fills a shorter one: "AB" at width 5 becomes "AB"
    // followed by three blanks.
    QByteArray bytes = carried(text).left(width);
    bytes.append(QByteArray(width - bytes.size(), ' '));
    m_bytes.append(bytes);
}

bool ByteReader::take(qint64 length)
{
    // The failure sticks: after one bad read, even a read that would fit fails. take() only
    // checks; the caller moves the cursor.
    if (!m_ok || length < 0 || m_pos + length > m_bytes.size()) {
        m_ok = false;
        return false;
    }
    return true;
}

quint8 ByteReader::u8()
{
    if (!take(1))
        return 0;
    return quint8(m_bytes.at(m_pos++));
}

qint16 ByteReader::i2()
{
    if (!take(2))
        return 0;
    const qint16 v = qFromLittleEndian<qint16>(m_bytes.constData() + m_pos);
    m_pos += 2;
    return v;
}

qint32 ByteReader::i4()
{
    if (!take(4))
        return 0;
    const qint32 v = qFromLittleEndian<qint32>(m_bytes.constData() + m_pos);
    m_pos += 4;
    return v;
}

QByteArray ByteReader::raw(qint64 length)
{
    if (!take(length))
        return {};
    const QByteArray part = m_bytes.mid(m_pos, length);
    m_pos += length;
    return part;
}

QString ByteReader::str()
{
    const qint16 length = i2();
    // A negative length prefix fails the reader at once, without consuming the text bytes.
    if (length < 0) {
        m_ok = false;
        return {};
    }
    return win::fromCp1252(raw(length));
}

QString ByteReader::fixed(int width)
{
    return win::fromCp1252(raw(width));
}

} // namespace fo::report
