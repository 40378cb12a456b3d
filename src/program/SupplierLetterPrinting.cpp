#include "program/SupplierLetterPrinting.h"

#include "app/company/CompanySession.h"
#include "app/shared/SharedUtilityServices.h"
#include "receivables/SupplierLetters.h"
#include "report/EditionParam.h"
#include "report/EditionRequest.h"
#include "report/ReportEngine.h"
#include "report/ReportHost.h"

namespace fo::program {

namespace {

class LetterHost final : public report::ReportHost {
public:
    explicit LetterHost(receivables::SupplierLetterRun& run) : m_run(run) { }
    vb::Variant FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG) override { return m_run.FROMQELIMPR(Msg, ARG); }

private:
    receivables::SupplierLetterRun& m_run;
};

} // namespace

void InstallSupplierLetterPrinting()
{
    receivables::LetterServices& s = receivables::letterServices();
    s.paramSets = [](const QString& type) {
        QList<int> numbers;
        if (const auto& param = app::companySession().paramDatabase()) {
            try {
                numbers = report::EditionParamStore(*param).NumbersOfType(type);
            } catch (...) {
            }
        }
        return numbers;
    };
    s.runEdition = [](const QString& type, int number, const QString& output, const QString& title,
                       receivables::SupplierLetterRun& run) {
        LetterHost host(run);
        report::EditionRequest request;
        request.TypParam = type;
        request.NumParam = qint16(number);
        request.TypeSortie = output;
        request.FParent = &host;
        request.Titre = title;
        report::RunEdition(request);
        receivables::LetterPrintOutcome outcome;
        outcome.empty = report::EditionIsEmpty();
        outcome.cancelled = report::PrintCancelled() || report::reportEngine().stopped();
        return outcome;
    };
}

} // namespace fo::program
