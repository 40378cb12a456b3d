// The document of a recorded cash remittance, as a preview prints it again.
#pragma once

#include "remittance/CashRemittance.h"
#include "report/engine/ReportHost.h"

#include <QString>
#include <memory>
#include <optional>

namespace fo::remittance {

struct RemittanceParameters;

// Answers the report run for one recorded remittance: its number and, for Francs or Euros, the
// notes and coins counted. It holds no window: a preview left open prints it again after the
// windows that recorded it are gone or have recorded the next one.
class CashDocument : public report::ReportHost {
public:
    // Kept for the rest of the session; the run's request points at it.
    static std::shared_ptr<CashDocument> Keep(
        qint32 number, const RemittanceParameters& p, const QString& title, std::optional<CashCount> counts);

    qint32 number() const { return m_number; }
    // Runs the document; false when no parameter set was chosen.
    bool print(const QString& output);

    vb::Variant FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG) override;

private:
    CashDocument() = default;

    qint32 m_number = 0;
    QString m_teParam, m_teMode, m_title;
    int m_tenum = 0;
    int m_copies = 1;
    std::optional<CashCount> m_recorded;
    CashCount m_count;
    int m_current = 0;
    int m_copiesDone = 0;
};

} // namespace fo::remittance
