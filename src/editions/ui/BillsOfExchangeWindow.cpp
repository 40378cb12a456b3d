// The bills of exchange window.
#include "editions/ui/BillsOfExchangeWindow.h"

#include "app/company/CompanySession.h"
#include "app/shared/SharedUtilityServices.h"
#include "app/startup/ui/NamedWindows.h"
#include "business/BusinessHelpers.h"
#include "business/RecordServices.h"
#include "business/ui/PeriodFields.h"
#include "business/ui/frmCalendrier.h"
#include "core/data/DataAccess.h"
#include "core/errors/ReportError.h"
#include "core/data/ValueHelpers.h"
#include "core/ui/ShowMessage.h"
#include "editions/EditionWindows.h"
#include "link/CompanySettings.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportServices.h"
#include "report/ui/EditionFilterContext.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace fo::editions {

namespace {

// Callers test the result for null before use; writeStamps, for instance, writes nothing when
// there is no company database.
std::shared_ptr<dao::Database> companyDb()
{
    return app::companySession().companyDatabase();
}

} // namespace

// The three extra rows go into a grid of their own. That grid is inserted at position 1 of the
// base window's vertical layout, which puts it between the criteria row and the buttons. If the
// base layout is not a QVBoxLayout, the grid is not added at all.
BillsOfExchangeWindow::BillsOfExchangeWindow(QWidget* parent)
    : EditionSelectionWindow(EditionKind::Trt, parent)
{
    auto* grid = new QGridLayout;
    auto label = [&](const QString& caption) {
        auto* l = new QLabel(caption, this);
        l->setObjectName(QStringLiteral("TexteTraite"));
        return l;
    };
    // The "Non éditées" box is ticked by default and adopted as Coche(0). MsgListCondition reads
    // it as notPrintedOnly, so a first run leaves out due dates that are already marked.
    auto* unprinted = new fo::forms::StdCoche(this);
    unprinted->setObjectName(QStringLiteral("Coche"));
    unprinted->setProperty("index", 0);
    unprinted->setValue(1);
    grid->addWidget(label(QStringLiteral("Non éditées:")), 0, 0);
    grid->addWidget(unprinted, 0, 1);
    adoptCoche(0, unprinted);

    // Index 6 holds the bills' creation date. Its search key opens the calendar, and loadOwn fills
    // it with today's date when it is blank.
    auto* creation = new fo::forms::StdSais(this);
    creation->setObjectName(QStringLiteral("Saisie"));
    creation->setProperty("index", 6);
    creation->setParam(QStringLiteral("D JMA RCH Obl=N"));
    connect(creation, &fo::forms::StdSais::recherche, this,
        [this, creation] { business::PopupCalendrier(this, creation); });
    grid->addWidget(label(QStringLiteral("Date création:")), 1, 0);
    grid->addWidget(creation, 1, 1);
    adoptSaisie(6, creation);

    // Index 7 holds the one-letter grouping. groupingValue falls back to "E", and runBills handles
    // "P" separately because it needs the period's end.
    auto* grouping = new fo::forms::StdSais(this);
    grouping->setObjectName(QStringLiteral("Saisie"));
    grouping->setProperty("index", 7);
    grouping->setTypeChamp(3);
    grouping->setFormat(QStringLiteral("&Echéance;&Date;&Période;#F"));
    grouping->setValue(vb::Variant(QStringLiteral("E")));
    grid->addWidget(label(QStringLiteral("Editer une traite par:")), 2, 0);
    grid->addWidget(grouping, 2, 1);
    adoptSaisie(7, grouping);

    if (auto* box = qobject_cast<QVBoxLayout*>(layout()))
        box->insertLayout(1, grid);
}

BillsOfExchangeWindow::~BillsOfExchangeWindow() = default;

// The base showEvent runs first, so the base load has already set up the shared fields before
// loadOwn runs. m_ownLoaded keeps loadOwn to the first showing. An error there is reported, and
// the window closes when ReportError answers 1.
void BillsOfExchangeWindow::showEvent(QShowEvent* event)
{
    EditionSelectionWindow::showEvent(event);
    if (m_ownLoaded)
        return;
    m_ownLoaded = true;
    try {
        loadOwn();
    } catch (const vb::RuntimeError& e) {
        if (core::ReportError(e, windowTitle() + QStringLiteral(" (FL)")) == 1)
            close();
    }
}

void BillsOfExchangeWindow::loadOwn()
{
    // The minimum comes from the TRTMIN preference and is passed unchanged into each run's
    // settings.
    m_minimum = core::CurrencyValue(vb::Variant(app::sharedUtilityServices().GetPref(QStringLiteral("TRTMIN"))));
    if (Saisie(6)->text().trimmed().isEmpty())
        Saisie(6)->setValue(vb::Variant(vb::Today().datePart()));
    if (Saisie(7)->value().isNull())
        Saisie(7)->setValue(vb::Variant(QStringLiteral("E")));
}

// A null, empty or blank value gives "E", and other values are trimmed and uppercased. For
// example, " p " becomes "P".
QString BillsOfExchangeWindow::groupingValue() const
{
    const vb::Variant v = Saisie(7)->value();
    const QString g = v.isNull() || v.isEmpty() ? QStringLiteral("E") : v.toString().trimmed().toUpper();
    return g.isEmpty() ? QStringLiteral("E") : g;
}

// FixDateCentury is applied first. Anything that is still not a date gives nullopt, and a real
// date loses its time part.
std::optional<vb::Date> BillsOfExchangeWindow::dateOf(int field) const
{
    const vb::Variant v = core::FixDateCentury(Saisie(field)->value());
    if (!v.isDate())
        return std::nullopt;
    return v.dateValue().datePart();
}

// Prepares a BillRun from the criteria and lets the base run the report. The stamps are then
// written, unless MsgDocumentEnd has already taken them.
void BillsOfExchangeWindow::runBills(std::vector<vb::Variant>& ARG)
{
    // A run asked while another prints is refused by the run itself; the bill in progress stays.
    if (report::reportEngine().printing()) {
        EditionSelectionWindow::FROMQELIMPR(report::MsgRunAgain, ARG);
        return;
    }
    // Only the first letter counts, uppercased. For example, "imprimante" gives "I", and no
    // argument gives "E".
    const QString output = ARG.empty() ? QStringLiteral("E") : ARG.at(0).toString().left(1).toUpper();
    const QString grouping = groupingValue();
    // The selection puts the two dates in order in their fields; the end of the period that
    // bills by period take must be the one it selects on, not the date typed second.
    business::PeriodSqlClause(Saisie(0), Saisie(1), QStringLiteral("Echeance"), QStringLiteral("DateE"));
    const std::optional<vb::Date> periodEnd = dateOf(1);
    if (grouping == QLatin1String("P") && !periodEnd) {
        // The due dates of a bill by period move to the period's end: it must be known.
        core::ShowMessage(
            QStringLiteral("!#Indiquez la date de fin de la période :@les échéances d'une traite par "
                           "période prennent cette date."),
            windowTitle());
        Saisie(1)->setFocus();
        return;
    }
    // The mode defaults to "O" when blank, as it does in the list condition.
    BillRun::Settings settings;
    const vb::Variant mode = Saisie(5)->value();
    settings.mode = mode.isNull() || mode.isEmpty() ? QStringLiteral("O") : mode.toString().toUpper();
    settings.grouping = grouping;
    settings.minimum = m_minimum;
    settings.decimals = link::companySettings().NbDecimales;
    // Only the output letters I, R, T and V count as paper, and writeStamps marks nothing for any
    // other letter.
    settings.paper = output == QLatin1String("I") || output == QLatin1String("R")
        || output == QLatin1String("T") || output == QLatin1String("V");
    settings.creation = dateOf(6);
    settings.periodEnd = periodEnd;
    settings.companyCurrency = link::companySettings().DeviseSociete;
    // An amount with no currency, or already in the company currency, is returned unchanged. Any
    // other amount is converted at the due date, using the row's provapp.
    settings.convert = [](vb::Currency amount, vb::Date date, const QString& currency,
                           const QString& provapp) {
        const QString company = link::companySettings().DeviseSociete;
        if (currency.isEmpty() || currency.compare(company, Qt::CaseInsensitive) == 0)
            return amount;
        return business::ConvertAmount(amount, vb::Variant(date), currency, company, std::nullopt, provapp);
    };
    // The run is started before the report so that the script's commands find its settings.
    // m_output is set only while the base runs the report, so MsgDocumentEnd can tell which output
    // is in progress, and it is cleared straight after.
    m_run.start(settings);
    m_output = output;
    EditionSelectionWindow::FROMQELIMPR(report::MsgRunAgain, ARG);
    m_output.clear();
    // An archive is only made once its run has ended; a printed document's stamps are already
    // written at its end.
    writeStamps();
}

// Writes the due-date marks of the run that has just printed, at most once per run.
void BillsOfExchangeWindow::writeStamps()
{
    // The due dates are marked only once their bills are out, all together.
    const std::vector<BillStamp> stamps = m_run.stamps();
    // The stamps are taken and cleared before any check. This way, a second call after
    // MsgDocumentEnd finds nothing and cannot write them twice, and a stopped, cancelled or empty
    // run also drops them.
    m_run.clearStamps();
    if (!m_run.settings().paper || stamps.empty() || report::reportEngine().stopped() || report::PrintCancelled()
        || report::EditionIsEmpty())
        return;
    const std::shared_ptr<dao::Database> db = companyDb();
    if (!db)
        return;
    // A non-empty answer from WriteBillStamps is shown to the user; an empty answer shows nothing.
    const QString message = WriteBillStamps(*db, stamps, business::recordServices().Transactions());
    if (!message.isEmpty())
        core::ShowMessage(message, windowTitle());
}

// Carries out the script's host functions, chosen by the trimmed, uppercased name in argument 0.
// Each one works on host call list 1 of the current script.
vb::Variant BillsOfExchangeWindow::command(const std::vector<vb::Variant>& ARG)
{
    if (ARG.empty())
        return {};
    const QString name = ARG.at(0).toString().trimmed().toUpper();
    report::ReportScript* script = report::reportServices().script;
    const std::shared_ptr<dao::Recordset> list = script ? script->hostCallList(1) : nullptr;
    if (name == QLatin1String("POSITCLIENT")) {
        // POSITCLIENT needs exactly three arguments and a list, and otherwise answers an empty
        // string. A null or empty third argument is passed on as an empty string.
        if (ARG.size() != 3 || !list)
            return vb::Variant(QString());
        const vb::Variant previous = ARG.at(2);
        return vb::Variant(m_run.positClient(
            *list, previous.isNull() || previous.isEmpty() ? QString() : previous.toString()));
    }
    if (name == QLatin1String("ECHSUIVANTE")) {
        // ECHSUIVANTE also needs exactly three arguments and a list, and otherwise answers false,
        // which ends the script's walk.
        if (ARG.size() != 3 || !list)
            return vb::Variant(false);
        const vb::Variant key = ARG.at(2);
        return vb::Variant(
            m_run.echSuivante(*list, key.isNull() || key.isEmpty() ? QString() : key.toString()));
    }
    if (name == QLatin1String("MAJ")) {
        if (list)
            m_run.maj(*list);
        return {};
    }
    // Unknown function names answer an empty Variant.
    return {};
}

// Rubrics 25, 100, 101 and 102 come from the run's totals and dates. Rubrics 20 to 24 read the
// positioned due date in its own currency, with no conversion. Example with 2 decimals: an amount
// of 100.00, interest of 5.00 and 30.00 settled gives 105.00 for rubrics 22 and 23, and 75.00 for
// rubric 24.
vb::Variant BillsOfExchangeWindow::rubric(int number, const vb::Variant& key)
{
    const int decimals = link::companySettings().NbDecimales;
    switch (number) {
    case 25:
        return vb::Variant(m_run.total());
    case 102:
        return vb::Variant(m_run.totalInWords());
    case 100:
        return m_run.creationDate();
    case 101:
        return m_run.dueDate();
    default:
        break;
    }
    // Any other number, such as 26, or a key whose row cannot be found, answers an empty Variant.
    if (number < 20 || number > 24 || !positionRow(key))
        return {};
    const vb::Currency montant = rowAmount(QStringLiteral("MontantDev"));
    const vb::Currency interet = rowAmount(QStringLiteral("MontantInteret"));
    switch (number) {
    case 20:
        return vb::Variant(montant.round(decimals));
    case 21:
        return vb::Variant(interet.round(decimals));
    case 22:
    case 23:
        return vb::Variant((montant + interet).round(decimals));
    case 24:
        return vb::Variant(
            (montant + interet - rowAmount(QStringLiteral("MontantRglDev"))).round(decimals));
    default:
        return {};
    }
}

// Takes over the base window's messages where the bills need something of their own, and passes
// every other message on.
vb::Variant BillsOfExchangeWindow::FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG)
{
    switch (Msg) {
    case report::MsgRunAgain:
        runBills(ARG);
        return {};
    case report::MsgFunction:
        return command(ARG);
    case report::MsgRubricValue: {
        if (ARG.empty())
            return {};
        const int number = ARG.at(0).toInt();
        // Only rubrics 20–25 and 100–102 are answered here. Third-party and criteria rubrics still
        // come from the base window.
        if ((number >= 20 && number <= 25) || (number >= 100 && number <= 102))
            return rubric(number, ARG.size() > 1 ? ARG.at(1) : vb::Variant());
        return EditionSelectionWindow::FROMQELIMPR(Msg, ARG);
    }
    case report::MsgListCondition: {
        // The bills build their own condition, which also filters on notPrintedOnly from Coche(0).
        BillsSelectionInput in;
        in.typeTiers = TypeTiers();
        in.period = business::PeriodSqlClause(
            Saisie(0), Saisie(1), QStringLiteral("Echeance"), QStringLiteral("DateE"));
        in.tiers = Saisie(3)->text();
        in.compte = Saisie(4)->text();
        const vb::Variant mode = Saisie(5)->value();
        in.mode = mode.isNull() || mode.isEmpty() ? QStringLiteral("O") : mode.toString();
        in.filterWhere = filterContext().filter ? filterContext().filter->SqlWhere() : QString();
        in.notPrintedOnly = Coche(0)->value() != 0;
        return vb::Variant(BillsSelection(in));
    }
    case report::MsgListOrder:
        return vb::Variant(BillsOrder());
    case report::MsgCopyEnd:
        // The row held for the rubrics is released at the end of each copy.
        releaseRow();
        return EditionSelectionWindow::FROMQELIMPR(Msg, ARG);
    case report::MsgDocumentEnd: {
        // The base handles the message first, which hides the progress. Stamps are written here
        // only for I, R and T. For V, the stamps wait for runBills' own call after the whole run.
        const vb::Variant answer = EditionSelectionWindow::FROMQELIMPR(Msg, ARG);
        // Sent to the printer, the fax or the file: marked at once, before any message of the
        // run's end leaves its bills printed and unmarked for another station's run.
        if (m_output == QLatin1String("I") || m_output == QLatin1String("R") || m_output == QLatin1String("T"))
            writeStamps();
        return answer;
    }
    default:
        return EditionSelectionWindow::FROMQELIMPR(Msg, ARG);
    }
}

// Registers the window under the Trt window name, taking the TypeTiers parameter.
void InstallBillsOfExchangeWindow()
{
    app::NamedWindowRegistry::instance().add(WindowName(EditionKind::Trt),
        [] { return new BillsOfExchangeWindow; }, { QStringLiteral("TypeTiers") });
}

} // namespace fo::editions
