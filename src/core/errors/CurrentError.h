// The current run-time error that handlers keep for ReportError: number, description and source.
#pragma once

#include <QString>

namespace fo::vb {
class RuntimeError;
}

namespace fo::core {

// Handlers catch a vb::RuntimeError at their edge, keep it here, then call ReportError with their
// tag; 0 means no error.
class CurrentError {
public:
    int Number() const { return m_number; }
    const QString& Description() const { return m_description; }
    const QString& Source() const { return m_source; }
    bool isSet() const { return m_number != 0; }

    void set(const vb::RuntimeError& error);
    void set(int number, const QString& description, const QString& source = {});
    void Clear();

private:
    int m_number = 0;
    QString m_description;
    QString m_source;
};

// The program's one current error.
CurrentError& currentError();

} // namespace fo::core
