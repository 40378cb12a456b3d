// The document of a recorded cash remittance.
#include "remittance/ui/CashDocument.h"
#include "remittance/ui/DocumentAnswers.h"

#include "core/data/ValueHelpers.h"
#include "core/ui/ShowMessage.h"
#include "link/CompanySettings.h"
#include "remittance/ui/FrmRemiBqe.h"
#include "report/engine/EditionRequest.h"
#include "report/engine/ReportEngine.h"

#include <vector>

namespace fo::remittance {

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
    request.FParent = this;
    request.NbrExempl = qint16(m_copies);
    request.Titre = m_title;
    PassFrancEuroRate(request);
    report::RunEdition(request);
    if (report::EditionIsEmpty())
        core::ShowMessage(
            QStringLiteral("!#Aucune donnée correspondant aux@critères sélectionnés n'a été trouvée."), m_title);
    return true;
}

vb::Variant CashDocument::FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG)
{
    if (std::optional<vb::Variant> converted = ConversionAnswer(Msg, ARG))
        return *converted;
    const int decimals = link::companySettings().NbDecimales;
    switch (Msg) {
    case report::MsgRunAgain:
        print(ARG.empty() ? m_teMode : ARG[0].toString());
        return {};
    case report::MsgListCondition:
        return vb::Variant(QStringLiteral(" Remise.Numero = %1").arg(m_number));
    case report::MsgFunction: {
        if (!m_recorded || ARG.empty() || ARG[0].toString().toUpper() != QLatin1String("ESTOK"))
            return {};
        const int k = ARG.size() > 1 ? int(ARG[1].toLong()) : 0;
        if (k < 1 || k > NoteCount)
            return vb::Variant(false);
        m_current = k;
        return vb::Variant(m_count.count(k - 1) != 0 || m_count.count(NoteCount + k - 1) != 0);
    }
    case report::MsgRubricValue: {
        if (!m_recorded || ARG.empty())
            return {};
        const int item = ARG[0].toLong();
        if (item == 206)
            return vb::Variant(m_count.notesTotal(decimals));
        if (item == 207)
            return vb::Variant(m_count.coinsTotal(decimals));
        if (item < 200 || item > 205 || m_current < 1)
            return {};
        const int line = (item < 203 ? 0 : NoteCount) + m_current - 1;
        const Denomination& d = m_count.lines()[size_t(line)];
        const bool counted = !d.value.isZero() && m_count.count(line) != 0;
        switch ((item - 200) % 3) {
        case 0:
            return vb::Variant(counted ? d.label : QString());
        case 1:
            return counted ? vb::Variant(m_count.count(line)) : vb::Variant(QString());
        default:
            return vb::Variant(core::RoundDecimals(m_count.lineAmount(line), decimals));
        }
    }
    case report::MsgCopyEnd:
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
