// The aged balance window.
#include "editions/ui/AgedBalanceWindow.h"

#include "app/company/CompanySession.h"
#include "app/startup/ui/NamedWindows.h"
#include "business/BusinessHelpers.h"
#include "business/ui/frmCalendrier.h"
#include "core/data/DataAccess.h"
#include "core/errors/ReportError.h"
#include "core/data/ValueHelpers.h"
#include "core/ui/ShowMessage.h"
#include "link/CompanySettings.h"
#include "link/LinkedAppAccess.h"
#include "link/SourceApplications.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"
#include "report/script/JoinedSelect.h"
#include "report/engine/ReportEngine.h"
#include "report/ui/EditionFilterContext.h"

#include <QGridLayout>
#include <QLabel>

namespace fo::editions {

namespace {

// The age-period choices, with "&" marking each key letter. The constructor selects "1".
const QString periodChoices = QStringLiteral(
    "&1 - Mensuel;&2 - 45 jours nets;&3 - 30 jours nets;&4 - 15 jours nets;&5 - 7 jours nets");

// These rubrics are answered from the third party last stored by thirdPartyRead.
bool thirdPartyRubric(int number)
{
    return (number >= 32 && number <= 36) || number == 42 || number == 43 || (number >= 60 && number <= 65);
}

} // namespace

AgedBalanceWindow::AgedBalanceWindow(QWidget* parent)
    : EditionSelectionWindow(EditionKind::Agee, parent)
{
    // The reference date field's F4 search is rewired: the base window's handler is disconnected
    // and the calendar popup takes its place.
    Saisie(0)->setParam(QStringLiteral("D JMA RCH"));
    // F4 on the reference date opens the calendar: this window has no predefined periods.
    disconnect(Saisie(0), &fo::forms::StdSais::recherche, this, nullptr);
    connect(Saisie(0), &fo::forms::StdSais::recherche, this,
        [this] { business::PopupCalendrier(this, Saisie(0)); });
    // The age period takes the place of the period name.
    fo::forms::StdSais* period = Saisie(1);
    // Removes every connection from the period field to this window, so the base class's
    // period-name handling no longer reacts to it.
    disconnect(period, nullptr, this, nullptr);
    period->setParam(QString());
    // The field becomes a choice list whose format is the period captions followed by ";#F",
    // starting on "1".
    period->setTypeChamp(3);
    period->setFormat(periodChoices + QStringLiteral(";#F"));
    period->setValue(vb::Variant(QStringLiteral("1")));
    // The field is moved into grid row 1, column 1, spanning three columns, and the "au" labels of
    // the date range are hidden. Nothing moves when the window has no grid layout.
    if (auto* grid = findChild<QGridLayout*>()) {
        grid->addWidget(period, 1, 1, 1, 3);
        for (QLabel* label : findChildren<QLabel*>())
            if (label->text() == QLatin1String("au"))
                label->hide();
    }
    period->setVisible(true);
    Texte(2)->setText(QStringLiteral("Période:"));
    Texte(2)->setVisible(true);
    Texte(4)->setText(QStringLiteral("Compte comptable:"));
}

AgedBalanceWindow::~AgedBalanceWindow() = default;

void AgedBalanceWindow::showEvent(QShowEvent* event)
{
    EditionSelectionWindow::showEvent(event);
    // The load runs only on the first show. The flag is set before loadOwn, so a load that throws
    // is not tried again on a later show.
    if (m_ownLoaded)
        return;
    m_ownLoaded = true;
    try {
        loadOwn();
    } catch (const vb::RuntimeError& e) {
        // The window closes only when the error report returns 1.
        if (core::ReportError(e, QStringLiteral("Balance âgée (FL)")) == 1)
            close();
    }
}

void AgedBalanceWindow::loadOwn()
{
    if (Saisie(0)->text().trimmed().isEmpty())
        Saisie(0)->setValue(vb::Variant(vb::Today().datePart()));
    if (Saisie(1)->value().isNull())
        Saisie(1)->setValue(vb::Variant(QStringLiteral("1")));
    // The accounts are those of the accounting application only.
    const bool accounts = link::SourceAppLetter(link::linkedAppState().CodeAppMaitre) == QLatin1String("C");
    Saisie(4)->setEnabled(accounts);
    Texte(4)->setEnabled(accounts);
    if (!accounts)
        Saisie(4)->setText(QStringLiteral("Tout"));
}

void AgedBalanceWindow::closeEvent(QCloseEvent* event)
{
    // The row source is released before the base class closes the window.
    m_query.reset();
    EditionSelectionWindow::closeEvent(event);
}

void AgedBalanceWindow::refuse(const QString& message)
{
    core::ShowMessage(message, windowTitle());
    // After the message, the current print is aborted, so a refused copy prints nothing.
    report::reportEngine().AbortPrinting();
}

bool AgedBalanceWindow::checkReference()
{
    // The century is fixed before the date test, so the check runs on the same value printCopy
    // later uses.
    const vb::Variant reference = core::FixDateCentury(Saisie(0)->value());
    if (reference.isDate())
        return true;
    core::ShowMessage(QStringLiteral("!#Indiquez la date de référence de la balance."), windowTitle());
    Saisie(0)->setFocus();
    return false;
}

void AgedBalanceWindow::printCopy()
{
    // Drops any row source left from an earlier copy.
    m_query.reset();
    report::ReportEngine& engine = report::reportEngine();
    AgedColumns columns = MakeAgedColumns(engine.FindElementInBlock(QStringLiteral("Detail"), aged::TiersOwn),
        engine.FindElementInBlock(QStringLiteral("Detail"), aged::TiersConverted),
        core::FixDateCentury(Saisie(0)->value()).toDate(), Saisie(1)->value().toString());
    // The columns need at least one bracket rubric in the "Detail" block; otherwise the copy is
    // refused.
    if (!columns.valid()) {
        refuse(QStringLiteral(
            "!#Ce paramétrage ne peut pas imprimer la balance âgée :@son bloc \"Detail\" n'a aucune "
            "rubrique de tranche (115 ou 112)."));
        return;
    }
    m_balance.setColumns(std::move(columns));
    m_balance.setDecimals(link::companySettings().NbDecimales);
    // Amounts with an empty currency, or the company currency in any case, pass through unchanged;
    // others are converted at the row's date.
    m_balance.setConverter([](vb::Currency amount, vb::Date date, const QString& currency,
                               const QString& provapp) {
        const QString company = link::companySettings().DeviseSociete;
        if (currency.isEmpty() || currency.compare(company, Qt::CaseInsensitive) == 0)
            return amount;
        return business::ConvertAmount(amount, vb::Variant(date), currency, company, std::nullopt, provapp);
    });
    const std::shared_ptr<dao::Database> db = app::companySession().companyDatabase();
    // With no company database, the copy returns silently without refusing and without printing.
    if (!db)
        return;
    const vb::Variant mode = Saisie(5)->value();
    // The account criterion counts only while its field is enabled. An empty mode means every mode
    // ("O"). The filter window's condition is added when a filter exists.
    const QString condition = AgedBalanceCondition(Saisie(4)->isEnabled() ? Saisie(4)->text() : QString(),
        mode.isNull() ? QStringLiteral("O") : mode.toString(),
        filterContext().filter ? filterContext().filter->SqlWhere() : QString());
    QString from = QStringLiteral("Echeance");
    // BuildJoinedSelect may rewrite from; a non-empty return is an error message and refuses the
    // copy.
    const QString joinError = report::BuildJoinedSelect(condition, from, *db);
    if (!joinError.isEmpty()) {
        refuse(joinError);
        return;
    }
    // Each batch's rows and the seeks of its third parties take each file's shared lock once;
    // other stations commit between batches.
    const auto read = std::make_shared<dao::ReadScope>(db->connection());
    // The batch callback holds only a weak reference to the read scope. It renews the scope only
    // while printCopy's read is alive and does nothing once that is gone.
    m_query = std::make_unique<AgedBalanceRows>(
        [db](const QString& sql) { return core::OpenRecordset(*db, sql, dao::dbOpenSnapshot); }, from, condition,
        AgedBalanceRows::DefaultBatch, [weak = std::weak_ptr<dao::ReadScope>(read)] {
            if (const auto r = weak.lock())
                r->renew();
        });
    m_balance.print(*m_query, *this);
}

vb::Variant AgedBalanceWindow::FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG)
{
    switch (Msg) {
    // The base class handles the copy start first. Then the stored third party is cleared so stale
    // rubrics stay empty, and the whole copy is printed here.
    case report::MsgCopyStart:
        EditionSelectionWindow::FROMQELIMPR(Msg, ARG);
        m_tiersType.clear();
        m_tiersCode.clear();
        m_tiersAccount.clear();
        m_tiersProvApp.clear();
        printCopy();
        return {};
    case report::MsgCopyEnd:
        m_query.reset();
        return EditionSelectionWindow::FROMQELIMPR(Msg, ARG);
    case report::MsgRunAgain:
        // Outside printing, a rerun is refused until the reference date is valid.
        if (!report::reportEngine().printing() && !checkReference())
            return {};
        return EditionSelectionWindow::FROMQELIMPR(Msg, ARG);
    case report::MsgRubricValue: {
        if (ARG.empty())
            return {};
        const int number = ARG.at(0).toInt();
        switch (number) {
        case 29:
            return vb::Variant(m_balance.groupType());
        case 30:
            return vb::Variant(m_balance.currentCode());
        case 31:
            return vb::Variant(m_balance.currentAccount());
        case aged::Reference:
            return core::FixDateCentury(Saisie(0)->value());
        default:
            break;
        }
        // Aged rubrics take the engine's current occurrence, so repeated elements of one block can
        // read different brackets.
        if (number >= aged::Boundary && number <= aged::OverallOwn)
            return m_balance.rubric(number, report::reportEngine().occurrenceCourante());
        if (thirdPartyRubric(number))
            return thirdPartyValue(number, m_tiersType, m_tiersCode, m_tiersAccount, m_tiersProvApp);
        // Rubrics 6 and 7 are left to the base window; any other rubric number prints empty.
        if (number == 6 || number == 7)
            return EditionSelectionWindow::FROMQELIMPR(Msg, ARG);
        return {};
    }
    // These requests are answered empty rather than passed to the base class.
    case report::MsgListCondition:
    case report::MsgListOrder:
    case report::MsgFunction:
        return {};
    default:
        return EditionSelectionWindow::FROMQELIMPR(Msg, ARG);
    }
}

void AgedBalanceWindow::printBlock(const QString& name)
{
    report::reportEngine().PrintBlock(name);
}

void AgedBalanceWindow::addPageHeader(const QString& names)
{
    report::reportEngine().AddPageHeaderBlock(names);
}

void AgedBalanceWindow::dropPageFoot(const QString& name)
{
    report::reportEngine().ModifyBlock(name, QStringLiteral("TC"));
}

// True when either the print was cancelled or the engine has stopped.
bool AgedBalanceWindow::cancelled() const
{
    return report::PrintCancelled() || report::reportEngine().stopped();
}

void AgedBalanceWindow::thirdPartyRead(const dao::Recordset& row)
{
    // Keeps the four fields of the third party just read for the rubrics that thirdPartyRubric
    // selects.
    m_tiersType = core::FieldValue(row, QStringLiteral("TypeTiers")).toString();
    m_tiersCode = core::FieldValue(row, QStringLiteral("Code")).toString();
    m_tiersAccount = core::FieldValue(row, QStringLiteral("Compte")).toString();
    m_tiersProvApp = core::FieldValue(row, QStringLiteral("ProvApp")).toString();
}

void InstallAgedBalanceWindow()
{
    // Registers a factory under "FrmEditAgee", so each open by that name builds a new window.
    app::NamedWindowRegistry::instance().add(
        WindowName(EditionKind::Agee), [] { return new AgedBalanceWindow; });
}

} // namespace fo::editions
