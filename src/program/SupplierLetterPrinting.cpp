/*
 * Connects the receivables module's supplier letters to the report runtime.
 * InstallSupplierLetterPrinting fills three callbacks in letterServices(). One builds a criteria
 * object over the letters window, one fills a list with saved parameter sets, and one runs a
 * single edition and reports whether it came out empty or was cancelled. During that run,
 * LetterHost passes every FROMQELIMPR callback of the report engine to the SupplierLetterRun, so
 * the letter code answers the report's requests. The criteria object keys its saved sets by the
 * window caption, which it reads again before each load, save and restore.
 */
#include "program/SupplierLetterPrinting.h"

#include "app/company/CompanySession.h"
#include "app/shared/SharedUtilityServices.h"
#include "receivables/SupplierLetters.h"
#include "report/layouts/EditionParam.h"
#include "report/engine/EditionRequest.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportHost.h"
#include "report/ui/EditionFilterContext.h"
#include "report/ui/frmEdtParam.h"

#include <QAbstractButton>
#include <QWidget>

namespace fo::program {

namespace {

// Built on the stack for one RunEdition call and holding only a reference, so the run it forwards
// to must outlive it.
class LetterHost final : public report::ReportHost {
public:
    explicit LetterHost(receivables::SupplierLetterRun& run) : m_run(run) { }
    vb::Variant FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG) override { return m_run.FROMQELIMPR(Msg, ARG); }

private:
    receivables::SupplierLetterRun& m_run;
};

// The report module's criteria services on the letters window.
class LetterCriteriaContext final : public receivables::LetterCriteria {
public:
    LetterCriteriaContext(QWidget* window, QAbstractButton* filterButton)
    {
        m_context.window = window;
        m_context.filterButton = filterButton;
        m_context.table = QStringLiteral("Echeance");
    }
    // The filter the context may hold is released when the letters window drops its criteria
    // object.
    ~LetterCriteriaContext() override { report::ReleaseEditionFilter(m_context); }
    void loadDefault() override
    {
        // Defaults load only when the key has changed since the last call; the same caption keeps
        // the criteria already on the window.
        if (keyChanged())
            report::LoadDefaultCriteria(m_context);
    }
    void save() override
    {
        // Called for its side effect alone: the key and the current set name must match the
        // caption before the save, whether or not it changed.
        keyChanged();
        report::SaveCriteria(m_context);
    }
    void restore() override
    {
        keyChanged();
        report::RestoreCriteria(m_context);
    }
    void showFilter() override { report::ShowEditionFilter(m_context); }
    QString filterWhere() const override { return m_context.filter ? m_context.filter->SqlWhere() : QString(); }

private:
    // The kind of letters can change: its caption is the key of its saved sets.
    bool keyChanged()
    {
        const QString key = m_context.window ? m_context.window->windowTitle() : QString();
        // An empty caption never counts as unchanged, so a window without a title takes the
        // defaults again on each load.
        if (key == m_context.reportType && !key.isEmpty())
            return false;
        m_context.reportType = key;
        // The chosen set name belonged to the previous key, so it is dropped along with it.
        m_context.currentName.clear();
        return true;
    }
    report::EditionFilterContext m_context;
};

} // namespace

void InstallSupplierLetterPrinting()
{
    receivables::LetterServices& s = receivables::letterServices();
    s.criteria = [](QWidget* window, QAbstractButton* filterButton) -> std::unique_ptr<receivables::LetterCriteria> {
        return std::make_unique<LetterCriteriaContext>(window, filterButton);
    };
    s.paramSets = [](QListWidget* list, const QString& type) { report::frmEdtParam::InitListe(list, type); };
    s.runEdition = [](const QString& type, int number, const QString& output, const QString& title,
                       receivables::SupplierLetterRun& run) {
        LetterHost host(run);
        report::EditionRequest request;
        request.TypParam = type;
        // The number is narrowed to 16 bits, the type of the request field.
        request.NumParam = qint16(number);
        request.TypeSortie = output;
        request.FParent = &host;
        request.Titre = title;
        report::RunEdition(request);
        receivables::LetterPrintOutcome outcome;
        outcome.empty = report::EditionIsEmpty();
        // The print dialog being cancelled and the engine having been stopped both count as
        // cancelled for the caller.
        outcome.cancelled = report::PrintCancelled() || report::reportEngine().stopped();
        return outcome;
    };
}

} // namespace fo::program
