// One fixed-length record of a bank file and its zones: every value is cut or padded to its
// place, and every character gives exactly one byte of the bank's code page.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/Date.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <optional>
#include <stdexcept>

namespace fo::remittance {

// A value that cannot be written in its zone (a negative amount, too many digits, an account
// longer than its zone): the writer stops and the remittance fails.
class BankFileError : public std::runtime_error {
public:
    explicit BankFileError(const QString& reason, const QString& zone = {})
        : std::runtime_error(reason.toStdString()), m_reason(reason), m_zone(zone)
    {
    }
    // What is wrong with the value ("montant négatif") and the zone it was meant for ("montant").
    QString reason() const { return m_reason; }
    QString zone() const { return m_zone; }

private:
    QString m_reason, m_zone;
};

// Runs one zone's placing; a BankFileError leaving it names that zone.
template <typename F> void InZone(const QString& zone, F&& place)
{
    try {
        place();
    } catch (const BankFileError& e) {
        throw BankFileError(e.reason(), zone);
    }
}

// The zones of the layouts.
namespace zone {
// Trimmed, accented capitals without their accent, blanks after, cut to n.
QString text(const QString& value, int n);
// Trimmed, zeros in front, the rightmost n characters.
QString num(const QString& value, int n);
// Trimmed, zeros after up to n; a longer value raises BankFileError.
QString numLeft(const QString& value, int n);
// Cents, zeros in front; a negative amount or one that needs more digits raises BankFileError.
QString cents(vb::Currency amount, int n);
QString ddmmyy(vb::Date date);
// A date or six blanks.
QString ddmmyy(const std::optional<vb::Date>& date);
} // namespace zone

// The code page of a bank file: Windows as typed, or OEM in capitals.
enum class RecordCodePage { Windows, OemUpper };

// A record of blanks that zones are placed into, 1-based as the layouts count. Zones never
// reach outside their place nor outside the record, whatever the value. Unit char16_t keeps the
// characters (a zone shown as text); unit char holds the bank's bytes, each character put in its
// code page as it is placed, so that a record is never encoded in a second pass.
template <typename Unit> class BasicFixedRecord {
public:
    static constexpr int MaxLength = 240;
    explicit BasicFixedRecord(int length)
        requires(sizeof(Unit) == 2);
    BasicFixedRecord(int length, RecordCodePage page)
        requires(sizeof(Unit) == 1);
    // Cut to len, left-justified; the rest of the place keeps its blanks.
    void put(int pos, int len, QStringView value);
    void text(int pos, int len, QStringView value);
    void num(int pos, int len, QStringView value);
    void numLeft(int pos, int len, QStringView value);
    void cents(int pos, int len, vb::Currency amount);
    // A whole number, zeros in front.
    void digits(int pos, int len, qint64 value);
    QString toString() const
        requires(sizeof(Unit) == 2)
    {
        return QString(reinterpret_cast<const QChar*>(m_buf), m_length);
    }
    // Append the record's bytes.
    void appendTo(QByteArray& out) const
        requires(sizeof(Unit) == 1)
    {
        out.append(m_buf, m_length);
    }

private:
    // The part of the place inside the record; false when none is.
    bool place(int& pos, int& len) const
    {
        if (pos < 1 || len <= 0 || pos > m_length)
            return false;
        len = std::min(len, m_length - pos + 1);
        return true;
    }
    Unit unit(char16_t u) const
    {
        if constexpr (sizeof(Unit) == 1)
            return Unit(m_table[u]);
        else
            return u;
    }
    // A character of a cleaned value.
    template <typename Value> Unit cleanUnit(const Value& value, qsizetype i) const;
    Unit m_buf[MaxLength];
    int m_length;
    const unsigned char* m_table = nullptr; // the code page's byte of each UTF-16 unit
    const unsigned char* m_textTable = nullptr; // the same for text zones
};

using FixedRecord = BasicFixedRecord<char16_t>;
using BankRecord = BasicFixedRecord<char>;

// Control characters become blanks and each character outside the code page becomes a blank, so
// every character gives exactly one byte.
QByteArray EncodeWindows(const QString& record);
// Upper case character by character (a letter whose capital is longer keeps its form), then the
// OEM code page.
QByteArray EncodeOemUpper(const QString& record);

} // namespace fo::remittance
