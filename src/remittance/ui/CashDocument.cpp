// The document of a recorded cash remittance.
#include "remittance/ui/CashDocument.h"
#include "remittance/ui/DocumentAnswers.h"

#include "core/ui/ShowMessage.h"
#include "remittance/ui/FrmRemiBqe.h"
#include "report/engine/EditionRequest.h"
#include "report/engine/ReportEngine.h"

#include <vector>

namespace fo::remittance {

// Built with new because the constructor is private. The static vector keeps every document alive
// until the program ends. A copy count of zero or less becomes one. The working count starts as a
// copy of the recorded one.
std::shared_ptr<CashDocument> CashDocument::Keep(
    qint32 number, const RemittanceParameters& p, const QString& title, std::optional<CashCount> counts)
{
    // A few per session; a preview may call any of them back until the program ends.
    static std::vector<std::shared_ptr<CashDocument>> kept;
    std::shared_ptr<CashDocument> document(new CashDocument);
    document->m_number = number;
    document->m_teParam = p.teParam;
    document->m_teMode = p.teMode;
    document->m_tenum = p.tenum;
    document->m_copies = std::max(1, p.teExemplaire);
    document->m_title = title;
    document->m_recorded = std::move(counts);
    if (document->m_recorded)
        document->m_count = *document->m_recorded;
    kept.push_back(document);
    return document;
}

// The working count is restored from the recorded one and the copy and line counters are reset, so
// a run started from a preview prints the same as the first run. With no parameter set chosen,
// nothing runs.
bool CashDocument::print(const QString& output)
{
    // Every run prints the counts recorded, whatever an earlier run's copies cleared.
    if (m_recorded)
        m_count = *m_recorded;
    m_current = 0;
    m_copiesDone = 0;
    if (m_tenum == 0)
        return false;
    report::EditionRequest request;
    request.TypParam = m_teParam;
    request.NumParam = qint16(m_tenum);
    request.TypeSortie = output;
    // The report calls this object back through FROMQELIMPR while it runs, which is why the object
    // is kept alive.
    request.FParent = this;
    request.NbrExempl = qint16(m_copies);
    request.Titre = m_title;
    PassFrancEuroRate(request);
    report::RunEdition(request);
    // The run has still happened, so an empty edition returns true after the message.
    if (report::EditionIsEmpty())
        core::ShowMessage(
            QStringLiteral("!#Aucune donnée correspondant aux@critères sélectionnés n'a été trouvée."), m_title);
    return true;
}

// Conversions are answered first. Note and coin items are answered only for a remittance with
// recorded counts. Any message not handled below returns an empty variant.
vb::Variant CashDocument::FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG)
{
    if (std::optional<vb::Variant> converted = ConversionAnswer(Msg, ARG))
        return *converted;
    if (m_recorded) {
        if (std::optional<vb::Variant> answer = CashCountAnswer(m_count, m_current, Msg, ARG))
            return *answer;
    }
    switch (Msg) {
    case report::MsgRunAgain:
        // A rerun asked from the preview uses the output it passes, or the document's own mode
        // when it passes none.
        print(ARG.empty() ? m_teMode : ARG[0].toString());
        return {};
    case report::MsgListCondition:
        return vb::Variant(QStringLiteral(" Remise.Numero = %1").arg(m_number));
    case report::MsgCopyEnd:
        // Counted only when counts were recorded. Once the last copy ends, the working count and
        // current line are cleared. For example, with 2 copies this happens on the second copy
        // end.
        if (m_recorded && ++m_copiesDone >= m_copies) {
            m_count.clear();
            m_current = 0;
        }
        return {};
    default:
        return {};
    }
}

} // namespace fo::remittance
