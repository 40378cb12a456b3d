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
    // Signed 16-bit length, then the Windows-1252 bytes: older readers take a negative length for
    // damage, so a text of more than MaxText bytes cannot be stored whole.
    static constexpr int MaxText = 32767;
    // A text too long, or holding a character Windows-1252 lacks, is written empty and the
    // writer's refusal() says why, naming place(): the stream must then not be stored.
    void str(const QString& text);
    // Fixed width, blank-padded or cut; a character Windows-1252 lacks is refused as in str().
    void fixed(const QString& text, int width);
    // Length (32 bits) and bytes of a text without limit; refused as in str().
    void longStr(const QString& text);
    void raw(const QByteArray& bytes) { m_bytes.append(bytes); }
    const QByteArray& bytes() const { return m_bytes; }
    qsizetype size() const { return m_bytes.size(); }

    // What the texts that follow belong to, for the refusal ("l'élément 3").
    void setPlace(const QString& place) { m_place = place; }
    // The first refusal: "" when every text was written whole.
    const QString& refusal() const { return m_refusal; }

private:
    QByteArray carried(const QString& text);

    QByteArray m_bytes;
    QString m_place;
    QString m_refusal;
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
