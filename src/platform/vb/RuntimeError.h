// A run-time error of the original runtime or database engine: its number, French text and source.
#pragma once

#include <QString>
#include <exception>

namespace fo::vb {

// Thrown where the original raised a trappable run-time error (type mismatch, overflow, a
// database engine error such as 3021); handlers catch it at their edge and report it.
class RuntimeError : public std::exception {
public:
    RuntimeError(int number, QString description, QString source = {})
        : m_number(number), m_description(std::move(description)), m_source(std::move(source)),
          m_what(QStringLiteral("%1: %2").arg(m_number).arg(m_description).toUtf8())
    {
    }

    int number() const noexcept { return m_number; }
    const QString& description() const noexcept { return m_description; }
    const QString& source() const noexcept { return m_source; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    int m_number;
    QString m_description;
    QString m_source;
    QByteArray m_what;
};

// Error numbers of the runtime that callers branch on.
namespace err {
constexpr int Overflow = 6;
constexpr int DivisionByZero = 11;
constexpr int TypeMismatch = 13;
constexpr int InvalidProcedureCall = 5;
} // namespace err

[[noreturn]] inline void RaiseOverflow()
{
    throw RuntimeError(err::Overflow, QStringLiteral("Dépassement de capacité"));
}

[[noreturn]] inline void RaiseInvalidCall()
{
    throw RuntimeError(err::InvalidProcedureCall, QStringLiteral("Appel de procédure ou argument incorrect"));
}

} // namespace fo::vb
