// Little-endian fixed fields and length-prefixed Windows-1252 texts of the report files.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>

namespace fo::report {

class ByteWriter {
public:
    void u8(quint8 value) { m_bytes.append(char(value)); }
    void i2(qint16 value);
    void i4(qint32 value);
    // 16-bit length, then the characters; a text too long for the length field is cut.
    void str(const QString& text);
    // Fixed width, blank-padded or cut.
    void fixed(const QString& text, int width);
    void raw(const QByteArray& bytes) { m_bytes.append(bytes); }
    const QByteArray& bytes() const { return m_bytes; }
    qsizetype size() const { return m_bytes.size(); }

private:
    QByteArray m_bytes;
};

// Reads past the end fail the reader (ok() false) and give zeros, so a short or damaged stream
// is reported, never read out of bounds.
class ByteReader {
public:
    explicit ByteReader(const QByteArray& bytes, qsizetype start = 0)
        : m_bytes(bytes)
        , m_pos(start)
    {
    }
    quint8 u8();
    qint16 i2();
    qint32 i4();
    QString str();
    QByteArray raw(qint64 length);
    QString fixed(int width);
    bool ok() const { return m_ok; }
    qsizetype position() const { return m_pos; }
    bool atEnd() const { return m_pos >= m_bytes.size(); }

private:
    bool take(qint64 length);

    const QByteArray& m_bytes;
    qsizetype m_pos;
    bool m_ok = true;
};

} // namespace fo::report
