// The statement window ("frmEditCons"): its script asks for the query and the balances, its
// layout for the debit, credit and balance of each row.
#include "app/company/CompanySession.h"
#include "business/BusinessHelpers.h"
#include "editions/Consultation.h"
#include "editions/ui/EditionSelectionWindow.h"
#include "link/CompanySettings.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportServices.h"

namespace fo::editions {

namespace {

std::optional<vb::Date> dateOf(fo::forms::StdSais* field)
{
    const vb::Variant v = field->value();
    if (v.isNull() || v.isEmpty())
        return std::nullopt;
    return v.toDate().datePart();
}

} // namespace

std::optional<vb::Variant> EditionSelectionWindow::consultationMessage(qint16 Msg, std::vector<vb::Variant>& ARG)
{
    if (!m_consultation) {
        ConsultationServices services;
        services.database = app::companySession().companyDatabase();
        services.companyCurrency = link::companySettings().DeviseSociete;
        services.convert = [](vb::Currency amount, const vb::Variant& date, const QString& from, const QString& to,
                              const QString& provapp) {
            return business::ConvertAmount(amount, date, from, to, std::nullopt, provapp);
        };
        services.listField = [](const QString& list, const QString& field) -> std::optional<vb::Variant> {
            report::ReportScript* script = report::reportServices().script;
            return script ? script->listFieldValue(list, field) : std::nullopt;
        };
        m_consultation = std::make_unique<Consultation>(std::move(services));
    }
    switch (Msg) {
    case report::MsgRunAgain: {
        // Asked while a statement prints: the run refuses it, and the statement in progress
        // keeps its criteria, modes and totals.
        if (report::reportEngine().printing())
            return std::nullopt;
        // The criteria of this run; an empty end date becomes today, in the field too.
        ConsultationCriteria c;
        c.typeTiers = m_setup.typeTiers;
        std::optional<vb::Date> from = dateOf(m_saisie[0]);
        std::optional<vb::Date> to = dateOf(m_saisie[1]);
        if (!to) {
            to = vb::Today();
            m_saisie[1]->setValue(vb::Variant(*to));
        }
        if (from && *from > *to) {
            m_saisie[0]->setValue(vb::Variant(*to));
            m_saisie[1]->setValue(vb::Variant(*from));
            std::swap(*from, *to);
        }
        c.from = from;
        c.to = *to;
        c.tiers = m_saisie[3]->text();
        c.compte = m_saisie[4]->text();
        const vb::Variant mode = m_saisie[5]->value();
        c.mode = mode.isNull() || mode.isEmpty() ? QStringLiteral("O") : mode.toString().toUpper();
        c.filterWhere = m_context.filter ? m_context.filter->SqlWhere() : QString();
        m_consultation->setCriteria(c);
        m_consultation->beginRun();
        return std::nullopt; // the pattern runs the report
    }
    case report::MsgFunction: return m_consultation->command(ARG);
    case report::MsgRubricValue: {
        if (ARG.empty())
            return vb::Variant();
        const QString key = m_consultation->rowKey(ARG.size() > 1 ? ARG.at(1) : vb::Variant());
        if (std::optional<vb::Variant> value = m_consultation->rubric(ARG.at(0).toInt(), key))
            return value;
        // The rubrics of the third party and the currency read the row of the key.
        ARG.resize(2);
        ARG[1] = vb::Variant(key);
        return std::nullopt;
    }
    case report::MsgDocumentEnd: m_consultation->documentEnd(); return vb::Variant();
    // The query comes from the script's commands: no selection, no order.
    case report::MsgListCondition:
    case report::MsgListOrder: return vb::Variant();
    default: return std::nullopt;
    }
}

} // namespace fo::editions
