// The report-selection window of the receivables reports.
#include "editions/ui/EditionSelectionWindow.h"

#include "app/company/CompanySession.h"
#include "app/shared/OutputChoice.h"
#include "app/shared/SharedUtilityServices.h"
#include "business/BusinessHelpers.h"
#include "business/DatePeriods.h"
#include "business/ui/PeriodFields.h"
#include "core/data/DataAccess.h"
#include "core/errors/ErrorServices.h"
#include "core/errors/ReportError.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "editions/Consultation.h"
#include "editions/EditionWindows.h"
#include "editions/ui/AgedBalanceWindow.h"
#include "editions/ui/BillsOfExchangeWindow.h"
#include "link/CompanySettings.h"
#include "link/LinkedAppAccess.h"
#include "lists/ui/ListWindows.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/forms/ModalWait.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"
#include "receivables/Currencies.h"
#include "report/criteria/FreeReports.h"
#include "report/outputs/PrinterChoice.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportServices.h"
#include "report/ui/SelectionWindowGlue.h"
#include "report/ui/frmEdtParam.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace fo::editions {

namespace {

// May return null. Every caller in this file checks for that before using the database.
std::shared_ptr<dao::Database> openCompanyDb()
{
    return app::companySession().companyDatabase();
}

} // namespace

// Each criterion is stored by its index in m_saisie, m_texte and m_coche, and every method uses
// these indexes. Fields 0 and 1 hold the dates, 2 the period name, 3 the code, 4 the account, 5
// the mode, 8 the output and 10 the bank. Kinds that have a third-party type start with "C". The
// window deletes itself when closed.
EditionSelectionWindow::EditionSelectionWindow(EditionKind kind, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    m_setup.kind = kind;
    m_setup.typeTiers = HasTypeTiers(kind) ? QStringLiteral("C") : QString();
    setObjectName(WindowName(kind));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* grid = new QGridLayout;
    int row = 0;
    auto label = [&](int index, const QString& caption) {
        auto* l = new QLabel(caption, this);
        l->setObjectName(QStringLiteral("Texte"));
        l->setProperty("index", index);
        m_texte[size_t(index)] = l;
        return l;
    };
    auto field = [&](int index, const QString& param) {
        auto* f = new fo::forms::StdSais(this);
        f->setObjectName(QStringLiteral("Saisie"));
        f->setProperty("index", index);
        f->setParam(param);
        f->installEventFilter(this);
        m_saisie[size_t(index)] = f;
        return f;
    };
    // The monthly report enters month and year only ("D MA"); every other kind enters a full date.
    const bool month = kind == EditionKind::Mens;
    grid->addWidget(label(0, DateLabel(m_setup)), row, 0);
    grid->addWidget(field(0, month ? QStringLiteral("D MA RCH Obl=N") : QStringLiteral("D JMA RCH Obl=N")), row, 1);
    grid->addWidget(new QLabel(QStringLiteral("au"), this), row, 2);
    grid->addWidget(field(1, month ? QStringLiteral("D MA RCH Obl=N") : QStringLiteral("D JMA RCH Obl=N")), row, 3);
    ++row;
    grid->addWidget(label(2, QStringLiteral("Période:")), row, 0);
    grid->addWidget(field(2, QStringLiteral("A40")), row++, 1, 1, 3);
    m_saisie[2]->setText(business::DefaultPeriodName);
    grid->addWidget(label(3, QStringLiteral("Code:")), row, 0);
    grid->addWidget(field(3, QStringLiteral("A255  RCH Sel=-1")), row++, 1, 1, 3);
    grid->addWidget(label(4, QStringLiteral("Compte:")), row, 0);
    grid->addWidget(field(4, QStringLiteral("A255 @FILTRE RCH Sel=-1")), row++, 1, 1, 3);
    grid->addWidget(label(10, QStringLiteral("Banque/Caisse:")), row, 0);
    grid->addWidget(field(10, QStringLiteral("A255 RCH Sel=-1")), row++, 1, 1, 3);
    // Code, account and bank start as "Tout".
    for (int i : { 3, 4, 10 })
        m_saisie[size_t(i)]->setText(QStringLiteral("Tout"));
    grid->addWidget(label(5, QStringLiteral("Mode de Paiement:")), row, 0);
    grid->addWidget(field(5, QString()), row++, 1, 1, 3);
    m_saisie[5]->setTypeChamp(3);
    // Each check box starts ticked. The payments report uses boxes 6 and 7, while the other kinds
    // use boxes 0 and 1 under labels 6 and 7, so box and label indexes do not always match.
    auto check = [&](int index, int labelIndex, const QString& caption) {
        grid->addWidget(label(labelIndex, caption), row, 0);
        auto* c = new fo::forms::StdCoche(this);
        c->setObjectName(QStringLiteral("Coche"));
        c->setProperty("index", index);
        c->setValue(1);
        c->installEventFilter(this);
        m_coche[size_t(index)] = c;
        grid->addWidget(c, row++, 1);
    };
    if (kind == EditionKind::Rgl) {
        check(6, 6, QStringLiteral("Remis en banque:"));
        check(7, 7, QStringLiteral("Non remis:"));
    } else if (HasSettlementBoxes(m_setup)) {
        check(0, 6, QStringLiteral("Soldées:"));
        check(1, 7, QStringLiteral("Non soldées:"));
    }
    grid->addWidget(label(8, QStringLiteral("Sortie sur :")), row, 0);
    grid->addWidget(field(8, QString()), row++, 1, 1, 3);
    m_saisie[8]->setTypeChamp(3);
    m_saisie[8]->setFormat(QStringLiteral("&Ecran;&Imprimante Soignée;Imprimante &Rapide;&Sauvegarde;#F"));
    // The fields keep together at the top, whatever height the list beside them takes.
    grid->setRowStretch(row, 1);
    top->addLayout(grid, 3);
    auto* right = new QVBoxLayout;
    right->addWidget(label(9, QStringLiteral("Paramétrage:")));
    m_lstParam = new QListWidget(this);
    m_lstParam->setObjectName(QStringLiteral("lstParam"));
    m_lstParam->installEventFilter(this);
    core::FitItemsToWidth(m_lstParam);
    right->addWidget(m_lstParam);
    top->addLayout(right, 2);
    layout->addLayout(top);
    auto* buttons = new QHBoxLayout;
    const QString captions[] = { QStringLiteral("&Quitter;Ech"), QStringLiteral("&Valider;F2"),
                                 QStringLiteral("&Sauvegarder;F7"), QStringLiteral("&Restaurer;F8"),
                                 QStringLiteral("&Filtre;F6") };
    // The buttons are laid out in the order Filtre, Sauvegarder, Restaurer, Valider, Quitter. Each
    // one passes its caption index to Bouton_Click, so 0 quits and 1 validates, whatever its
    // position.
    for (int i : { 4, 2, 3, 1, 0 }) {
        m_bouton[size_t(i)] = core::makeBouton(this, captions[i], i);
        buttons->addWidget(m_bouton[size_t(i)]);
        connect(m_bouton[size_t(i)], &QPushButton::clicked, this, [this, i] { Bouton_Click(i); });
    }
    layout->addLayout(buttons);
    // Only the due-date schedule has the bank criterion; the monthly one no third party or account.
    const bool bank = kind == EditionKind::Ech;
    m_texte[10]->setVisible(bank);
    m_saisie[10]->setVisible(bank);
    // The aged balance hides the code, the period name and the end date. The monthly report hides
    // the code and the account.
    const bool parties = kind != EditionKind::Mens;
    m_texte[3]->setVisible(parties && kind != EditionKind::Agee);
    m_saisie[3]->setVisible(parties && kind != EditionKind::Agee);
    m_texte[4]->setVisible(parties);
    m_saisie[4]->setVisible(parties);
    m_texte[2]->setVisible(kind != EditionKind::Agee);
    m_saisie[2]->setVisible(kind != EditionKind::Agee);
    m_saisie[1]->setVisible(kind != EditionKind::Agee);

    // Typing in the code or the account runs criteriaChanged, which lets the two criteria exclude
    // each other.
    for (int i : { 3, 4 })
        connect(m_saisie[size_t(i)], &QLineEdit::textChanged, this, [this, i] { criteriaChanged(i); });
    // Only textEdited is connected, which Qt emits for user typing only. Dates filled by program,
    // such as a period choice or a swap, therefore keep their period name.
    for (int i : { 0, 1 })
        connect(m_saisie[size_t(i)], &QLineEdit::textEdited, this,
                [this, i] { business::ClearPeriodOnDateChange(m_saisie[size_t(i)]); });
    for (int i : { 0, 1, 3, 4, 10 })
        connect(m_saisie[size_t(i)], &fo::forms::StdSais::recherche, this, [this, i] { lookup(i); });
    // The date fields show the F4 hint in the status bar, and the other fields clear it.
    for (int i : { 0, 1, 3, 4, 5, 8, 10 })
        connect(m_saisie[size_t(i)], &fo::forms::StdSais::gotFocus, this, [i] {
            core::errorServices().ShowStatusMessage(i <= 1 ? QStringLiteral("F4 : Calendrier, Périodes prédefinies")
                                                           : QString());
        });
    // Double-clicking a parameter entry does the same as Valider.
    connect(m_lstParam, &QListWidget::itemDoubleClicked, this, [this] { Bouton_Click(1); });
    // A field's own check has run when it reports leaving; leaving towards "Quitter" checks
    // nothing, so the window can always be closed.
    for (int i : { 0, 1, 3, 4, 10 })
        connect(m_saisie[size_t(i)], &fo::forms::StdSais::lostFocus, this, [this, i] {
            // Leaving the field only runs the check while the window is active, so switching to
            // another window checks nothing.
            if (!isActiveWindow() || QApplication::focusWidget() == m_bouton[0])
                return;
            leaveField(i);
        });
    // For payments, the mode decides the deposit boxes. For cash ("E"), the boxes are disabled
    // with only "Non remis" ticked. For a supplier with a mode other than O or V, for example "C",
    // both boxes are ticked and disabled. Any other mode enables them and keeps their values.
    if (kind == EditionKind::Rgl)
        connect(m_saisie[5], &QLineEdit::textChanged, this, [this] {
            const vb::Variant v = m_saisie[5]->value();
            const QString mode = v.isNull() || v.isEmpty() ? QStringLiteral("O") : v.toString().toUpper();
            const bool cash = mode == QLatin1String("E");
            const bool supplierOther = m_setup.typeTiers == QLatin1String("F") && mode != QLatin1String("O")
                && mode != QLatin1String("V");
            for (int i : { 6, 7 }) {
                m_coche[size_t(i)]->setEnabled(!cash && !supplierOther);
                m_texte[size_t(i)]->setEnabled(!cash && !supplierOther);
            }
            if (cash) {
                m_coche[6]->setValue(0);
                m_coche[7]->setValue(1);
            } else if (supplierOther) {
                m_coche[6]->setValue(1);
                m_coche[7]->setValue(1);
            }
        });
}

EditionSelectionWindow::~EditionSelectionWindow() = default;

// TypeTiers is kept only for kinds that have a type, and only for a valid type, stored uppercased.
// OptionEdi applies only to Effet and EffetR and is clamped to 0–2, so "5" gives 2 and "abc" gives
// 0. Any other name is ignored.
void EditionSelectionWindow::setParameter(const QString& name, const QString& value)
{
    if (name.compare(QLatin1String("TypeTiers"), Qt::CaseInsensitive) == 0 && HasTypeTiers(m_setup.kind)
        && IsThirdPartyType(value.trimmed().toUpper()))
        m_setup.typeTiers = value.trimmed().toUpper();
    else if (name.compare(QLatin1String("OptionEdi"), Qt::CaseInsensitive) == 0
             && (m_setup.kind == EditionKind::Effet || m_setup.kind == EditionKind::EffetR))
        m_setup.optionEdi = qBound(0, value.trimmed().toInt(), 2);
}

// Unknown names answer an empty string.
QString EditionSelectionWindow::parameter(const QString& name) const
{
    if (name.compare(QLatin1String("TypeTiers"), Qt::CaseInsensitive) == 0)
        return m_setup.typeTiers;
    if (name.compare(QLatin1String("OptionEdi"), Qt::CaseInsensitive) == 0)
        return QString::number(m_setup.optionEdi);
    return {};
}

// load runs once, on the first showing, so any parameters set before then already shape the title,
// labels and mode choices.
void EditionSelectionWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_loaded) {
        m_loaded = true;
        load();
    }
}

// Sets up everything that depends on the parameters and the company. This runs at the first
// showing, not in the constructor.
void EditionSelectionWindow::load()
{
    const link::LinkedAppState& linked = link::linkedAppState();
    // Code and account stay disabled unless at least one linked application database is present.
    m_tiersAllowed = linked.DbAppE || linked.DbAppG || linked.DbAppC || linked.DbAppT || linked.DbAppA
        || linked.DbAppR || linked.DbAppP;
    m_accountAllowed = m_tiersAllowed;
    m_saisie[3]->setEnabled(m_tiersAllowed);
    m_saisie[4]->setEnabled(m_accountAllowed);

    m_reportType = ReportTypeCode(m_setup);
    const QString label = business::TiersTypeLabel(m_setup.typeTiers);
    setWindowTitle(WindowCaption(m_setup, label));
    m_texte[0]->setText(DateLabel(m_setup));
    m_texte[3]->setText(QStringLiteral("Code ") + label + QStringLiteral(":"));
    const business::BusinessHelperServices& helpers = business::businessHelperServices();
    // Without a payment-mode provider, both lists of choices are empty.
    const QString customers = helpers.paymentModeChoices ? helpers.paymentModeChoices(QStringLiteral("C")) : QString();
    const QString suppliers = helpers.paymentModeChoices ? helpers.paymentModeChoices(QStringLiteral("F")) : QString();
    m_saisie[5]->setFormat(PaymentModeChoices(m_setup, customers, suppliers) + QStringLiteral(";#F"));
    m_saisie[5]->setHelpContext(HelpTopic(m_setup));
    m_saisie[5]->setValue(vb::Variant(QStringLiteral("O")));

    report::frmEdtParam::InitListe(m_lstParam, m_reportType);
    const QString outputs = app::BuildOutputChoice(true, true, true);
    m_saisie[8]->setFormat(outputs);
    m_saisie[8]->setValue(vb::Variant(QStringLiteral("E")));
    // If the output choices do not accept "E", so the field is left empty or null, the output
    // falls back to "I".
    if (m_saisie[8]->text().isEmpty() || m_saisie[8]->value().isNull())
        m_saisie[8]->setValue(vb::Variant(QStringLiteral("I")));

    m_context.window = this;
    m_context.filterButton = m_bouton[4];
    m_context.sortHidden = SortHidden(m_setup);
    m_context.sortField = m_context.sortHidden ? QString() : QStringLiteral(" ");
    m_context.reportType = windowTitle();
    m_context.currentName.clear();
    m_context.table = FilterTable(m_setup);
    // The filter context has to be filled in before LoadDefaultCriteria, which reads the table,
    // the sort settings and the window from it.
    report::LoadDefaultCriteria(m_context);

    if (m_setup.kind != EditionKind::Agee)
        business::RegisterPeriodFields(m_setup.kind == EditionKind::Mens ? QStringLiteral("MA") : QStringLiteral("DATEJMA"),
                                       m_saisie[0], m_saisie[1], m_saisie[2]);
    core::RestoreFormPosition(this);
    // Focus comes back to the parameter list until another field is remembered.
    m_current = m_lstParam;
}

// Gives focus back to the last remembered control, but only if it is still visible and enabled.
void EditionSelectionWindow::giveFocusBack()
{
    if (m_current && m_current->isVisible() && m_current->isEnabled())
        m_current->setFocus();
}

// Runtime errors from any button are reported here. Bills and payments use fixed captions, other
// kinds use the window title, and " (BC)" is added. An answer of 1 closes the window.
void EditionSelectionWindow::Bouton_Click(int index)
{
    try {
        switch (index) {
        case 0: close(); break;
        case 1: valider(); break;
        case 2: giveFocusBack(); report::SaveCriteria(m_context); break;
        case 3: giveFocusBack(); report::RestoreCriteria(m_context); break;
        case 4: giveFocusBack(); report::ShowEditionFilter(m_context); break;
        default: break;
        }
    } catch (const vb::RuntimeError& e) {
        const QString where = m_setup.kind == EditionKind::Trt ? QStringLiteral("Edition Echeancier")
            : m_setup.kind == EditionKind::Rgl                 ? QStringLiteral("Edition règlement")
                                                               : windowTitle();
        if (core::ReportError(e, where + QStringLiteral(" (BC)")) == 1)
            close();
    }
}

void EditionSelectionWindow::valider()
{
    if (HasSettlementBoxes(m_setup)) {
        const int first = m_setup.kind == EditionKind::Rgl ? 6 : 0;
        // With both status boxes unticked, nothing could be selected, so the run is refused and
        // the first box takes the focus.
        if (m_coche[size_t(first)]->value() == 0 && m_coche[size_t(first + 1)]->value() == 0) {
            m_current = m_coche[size_t(first)];
            core::ShowMessage(m_setup.kind == EditionKind::Rgl
                                  ? QStringLiteral("!#Sélectionnez au moins un état de règlement (Réglement Remis ou non "
                                                   "remis en banque).")
                                  : QStringLiteral("!#Sélectionnez au moins un état d'échéance."),
                              QStringLiteral("Validation"));
            m_coche[size_t(first)]->setFocus();
            return;
        }
    }
    report::ParamListChoice choice(m_lstParam);
    if (!app::CheckEditionParamChoice(m_reportType, choice))
        return;
    giveFocusBack();
    const vb::Variant output = m_saisie[8]->value();
    // A null output is run as the screen ("E"). The call goes through the virtual FROMQELIMPR so
    // that derived windows, such as the bills, can take over the run.
    std::vector<vb::Variant> args { output.isNull() ? vb::Variant(QStringLiteral("E")) : output };
    FROMQELIMPR(report::MsgRunAgain, args);
}

// Starts one report run with the chosen parameter entry and output. The progress dialog is shown
// and hidden by the document messages.
void EditionSelectionWindow::runReport(const QString& output)
{
    report::EditionRequest request;
    request.TypParam = m_reportType;
    if (const QListWidgetItem* item = m_lstParam->currentItem())
        request.NumParam = qint16(item->data(Qt::UserRole).toInt());
    request.TypeSortie = output.left(1).toUpper();
    request.FParent = this;
    request.Titre = windowTitle();
    request.SansScript = m_setup.kind == EditionKind::Agee;
    const report::ReportServices& services = report::reportServices();
    if (!services.multiCurrency) {
        // A company without multiple currencies passes the franc/euro rate, and flags whether its
        // currency is "F".
        request.CoursEuro = services.francEuroRate;
        request.SocieteEnFranc = services.companyCurrency == QLatin1String("F");
    }
    // The launch dialog's progress while it prints.
    report::frmEdtParam progress(this);
    // m_progress points to this stack object only for as long as RunEdition lasts, and it is
    // cleared afterwards. Messages after the run therefore never reach a destroyed dialog.
    m_progress = &progress;
    m_progressShown.invalidate();
    m_progressOutput = request.TypeSortie;
    m_progressTitle = request.Titre;
    report::RunEdition(request);
    progress.hideProgress();
    m_progress = nullptr;
    // An empty result is reported only when the user did not cancel. The message is also kept in
    // m_lastMessage.
    if (report::EditionIsEmpty() && !report::PrintCancelled()) {
        m_lastMessage = QStringLiteral("!#Aucune donnée correspondant aux@critères sélectionnés n'a été trouvée.");
        core::ShowMessage(m_lastMessage, windowTitle());
    }
}

// Builds the SQL condition of the report from the criteria, putting the date fields in order on
// the way.
QString EditionSelectionWindow::selection()
{
    SelectionInput in;
    const QString table = MainTable(m_setup);
    // Effet with OptionEdi 2 gets no period clause, although the dates still go to the selection.
    if (!(m_setup.kind == EditionKind::Effet && m_setup.optionEdi == 2))
        in.period = business::PeriodSqlClause(m_saisie[0], m_saisie[1], table, DateField(m_setup));
    auto dateOf = [](fo::forms::StdSais* f) -> std::optional<vb::Date> {
        const vb::Variant v = f->value();
        if (v.isNull() || v.isEmpty())
            return std::nullopt;
        return v.toDate().datePart();
    };
    in.from = dateOf(m_saisie[0]);
    in.to = dateOf(m_saisie[1]);
    if (in.from && in.to && *in.from > *in.to) {
        // The fields themselves are put in order, as the period condition does.
        m_saisie[0]->setValue(vb::Variant(*in.to));
        m_saisie[1]->setValue(vb::Variant(*in.from));
        std::swap(in.from, in.to);
    }
    // A blank or non-numeric XJRETOUR preference gives 0 days.
    in.returnDays = app::sharedUtilityServices().GetPref(QStringLiteral("XJRETOUR")).trimmed().toInt();
    in.tiers = m_saisie[3]->text();
    in.compte = m_saisie[4]->text();
    in.journal = m_saisie[10]->text();
    const vb::Variant mode = m_saisie[5]->value();
    in.mode = mode.isNull() || mode.isEmpty() ? QStringLiteral("O") : mode.toString().toUpper();
    if (m_setup.kind == EditionKind::Rgl) {
        in.coche0 = m_coche[6]->value() != 0;
        in.coche1 = m_coche[7]->value() != 0;
    } else if (m_coche[0]) {
        in.coche0 = m_coche[0]->value() != 0;
        in.coche1 = m_coche[1]->value() != 0;
    }
    in.filterWhere = m_context.filter ? m_context.filter->SqlWhere() : QString();
    return SelectionCondition(m_setup, in);
}

// Answers the report engine's messages for the current run. The statement (Cons) is asked first,
// and falls through here whenever it returns no answer.
vb::Variant EditionSelectionWindow::FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG)
{
    // The progress stands while the document is open, so no message of its opening or of its
    // end is hidden behind it.
    if (Msg == report::MsgDocumentStart && m_progress && m_progressOutput != QLatin1String("E"))
        m_progress->showProgress(this, report::ProgressCaption(m_progressOutput, m_progressTitle, report::PrinterOfRun()));
    if (Msg == report::MsgDocumentEnd && m_progress)
        m_progress->hideProgress();
    if (m_setup.kind == EditionKind::Cons)
        if (std::optional<vb::Variant> answer = consultationMessage(Msg, ARG))
            return *answer;
    switch (Msg) {
    case report::MsgCopyStart:
        // Each copy reads its rows afresh: another station may have changed them since the last.
        m_row.reset();
        m_cacheCode.clear();
        m_cacheCompte.clear();
        m_cacheProvApp.clear();
        m_cacheType.clear();
        m_tiersFound = false;
        return {};
    case report::MsgFunction:
        if (m_setup.kind == EditionKind::Mens && !ARG.empty()
            && ARG.at(0).toString().trimmed().toUpper().startsWith(QLatin1String("NOMDEV"))) {
            // The code is taken from the second argument, or else from what follows the six
            // letters of the first. For example, "NOMDEV EUR" gives "EUR". An empty code, or no
            // database, leaves the name empty.
            const QString code = ARG.size() > 1 ? ARG.at(1).toString().trimmed()
                                                : ARG.at(0).toString().trimmed().mid(6).trimmed();
            m_monthCurrency.clear();
            if (!code.isEmpty() && openCompanyDb()) {
                receivables::CurrencyTables tables(openCompanyDb());
                m_monthCurrency = receivables::CurrencyName(tables, code);
            }
        }
        return {};
    case report::MsgRubricValue:
        if (ARG.empty())
            return {};
        return rubric(ARG.at(0).toInt(), ARG.size() > 1 ? ARG.at(1) : vb::Variant());
    case report::MsgCopyEnd:
        // Once the tables are closed, the next refreshThirdParty cannot reuse them and opens them
        // again.
        m_rcsTiers.reset();
        m_rcsAdresse.reset();
        return {};
    case report::MsgPageEnd:
        // Shown and painted a few times a second, not for every page: repainting the window
        // cost as much as a tenth of a page's drawing.
        if (m_progress && (!m_progressShown.isValid() || m_progressShown.elapsed() >= 100)) {
            m_progressShown.start();
            m_progress->setProgressText(report::ProgressCaption(m_progressOutput, windowTitle(), report::PrinterOfRun())
                + QStringLiteral(" - page %1").arg(report::reportEngine().pageNumber()));
            fo::forms::ModalWait::yield();
        }
        return {};
    case report::MsgListCondition:
        return vb::Variant(selection());
    case report::MsgListOrder:
        // With the sort hidden, or no filter, no order is given.
        if (SortHidden(m_setup) || !m_context.filter)
            return {};
        return vb::Variant(m_context.filter->SqlOrder());
    case report::MsgRunAgain:
        runReport(ARG.empty() ? QStringLiteral("E") : ARG.at(0).toString());
        return {};
    // The Euro/Franc counter-values of fields and rubrics flagged for them.
    case report::MsgConvertField: return report::ConvertCurrentRowAmount(ARG);
    case report::MsgConvertRubric: return vb::Variant(business::ConvertAmountEuroFranc(ARG));
    default:
        return {};
    }
}

// Moves m_row onto the row the key names, reusing it when the key has not changed. An empty key
// keeps the current row and answers whether it is valid.
bool EditionSelectionWindow::positionRow(const vb::Variant& key)
{
    if (key.isNull() || key.isEmpty())
        return m_row && !m_row->isEOF();
    if (m_row && !m_row->isEOF() && m_rowKey.toString() == key.toString())
        return true;
    m_row.reset();
    // The key is stored before the database check. A failed open therefore leaves m_row null, and
    // the same key will be tried again.
    m_rowKey = key;
    const std::shared_ptr<dao::Database> db = openCompanyDb();
    if (!db)
        return false;
    QString table = MainTable(m_setup);
    QString keyField = RowKeyField(m_setup);
    vb::Variant number = key;
    // A statement key is read by ParseRowKey. A due-date key ("E") reads Echeance by NumEch, any
    // other key reads the main table, and an unreadable key finds nothing.
    if (m_setup.kind == EditionKind::Cons) {
        // The statement's keys name a due date ("E") or a payment.
        const std::optional<ConsultationRowKey> k = ParseRowKey(key.toString());
        if (!k)
            return false;
        if (k->kind == QLatin1Char('E')) {
            table = QStringLiteral("Echeance");
            keyField = QStringLiteral("NumEch");
        }
        number = vb::Variant(k->number);
    }
    m_row = core::OpenRecordset(*db,
        QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + keyField + QStringLiteral(" = ")
            + jet::JetQuote::value(number),
        dao::dbOpenSnapshot);
    return !m_row->isEOF();
}

// Without a row, the text is empty.
QString EditionSelectionWindow::rowText(const QString& field) const
{
    return m_row ? core::FieldValue(*m_row, field).toString() : QString();
}

// A null or empty field counts as zero.
vb::Currency EditionSelectionWindow::rowAmount(const QString& field) const
{
    if (!m_row)
        return {};
    const vb::Variant v = core::FieldValue(*m_row, field);
    return v.isNull() || v.isEmpty() ? vb::Currency() : v.toCurrency();
}

// Uses the positioned row's CodeDevise and Provapp, so positionRow must have succeeded first. An
// amount with no currency, or in the company currency, is returned unchanged.
vb::Currency EditionSelectionWindow::converted(const vb::Currency& amount, const vb::Variant& date)
{
    const QString from = rowText(QStringLiteral("CodeDevise"));
    const QString to = link::companySettings().DeviseSociete;
    if (from.isEmpty() || from.compare(to, Qt::CaseInsensitive) == 0)
        return amount;
    return business::ConvertAmount(amount, date, from, to, std::nullopt, rowText(QStringLiteral("Provapp")));
}

// Fills m_tiers for a third party, reading it only when one of the four keys differs from the
// previous call. With the same keys, m_tiersFound keeps its last answer.
void EditionSelectionWindow::refreshThirdParty(
    const QString& type, const QString& code, const QString& compte, const QString& provapp)
{
    if (code == m_cacheCode && compte == m_cacheCompte && provapp == m_cacheProvApp && type == m_cacheType)
        return;
    m_cacheType = type;
    m_cacheCode = code;
    m_cacheCompte = compte;
    m_cacheProvApp = provapp;
    // The tables of the letter and type stay open from one third party to the next.
    if (m_rcsTiers && !m_rcsLetter.isNull() && m_rcsLetter == provapp && m_rcsType == type) {
        m_tiersFound = link::SeekThirdPartyAgain(provapp, code, compte, m_tiers, *m_rcsTiers, m_rcsAdresse.get());
    } else {
        // The letter is cleared before the search, so that a failed find cannot mark the old
        // tables as reusable.
        m_rcsLetter = QString();
        m_tiers = link::DescTiers();
        link::ReadThirdPartyRecord(provapp, type, m_tiers);
        m_tiersFound = link::FindThirdParty(provapp, type, code, compte, m_tiers, m_rcsTiers, m_rcsAdresse);
        if (m_tiersFound) {
            // A null provapp is stored as an empty, non-null string, so the reuse test still
            // passes for it next time.
            m_rcsLetter = provapp.isNull() ? QStringLiteral("") : provapp;
            m_rcsType = type;
        }
    }
    if (m_tiersFound)
        link::CopyThirdPartyValues(m_rcsTiers.get(), m_rcsAdresse.get(), m_tiers);
}

vb::Variant EditionSelectionWindow::thirdPartyValue(
    int number, const QString& type, const QString& code, const QString& compte, const QString& provapp)
{
    refreshThirdParty(type, code, compte, provapp);
    // A third party that is not found gives an empty string for every rubric.
    if (!m_tiersFound)
        return vb::Variant(QString());
    const link::ValeursTiers& v = m_tiers.Valeurs;
    switch (number) {
    case 32: return vb::Variant(v.ValNom);
    case 33: return vb::Variant(v.ValAdresse);
    case 34: return vb::Variant(v.ValSuite);
    case 35: return vb::Variant(v.ValCodePostal);
    case 36: return vb::Variant(v.ValVille);
    case 37: return vb::Variant(v.ValDomiciliation);
    case 38: return vb::Variant(v.ValBanque);
    case 39: return vb::Variant(v.ValGuichet);
    case 40: return vb::Variant(v.ValCompteBqe);
    case 41: return vb::Variant(v.ValCleRib);
    case 42: return vb::Variant(v.ValTelephone);
    case 43: return vb::Variant(v.ValFax);
    case 60: return vb::Variant(link::CivilityBeforeName(v.ValCivilite, v.ValNom));
    case 61: return vb::Variant(v.ValPays);
    case 62: return vb::Variant(v.ValPortable);
    case 63: return vb::Variant(v.ValEMail);
    case 64: return vb::Variant(v.ValInterlocuteur);
    case 65: return vb::Variant(v.ValFamille);
    default: return {};
    }
}

// Criteria rubrics (1–7) read the fields. The monthly report answers only 50 beyond them. Row
// rubrics need positionRow on the key, and bank details (37–41) apply only to bills.
vb::Variant EditionSelectionWindow::rubric(int number, const vb::Variant& key)
{
    auto dateValue = [](fo::forms::StdSais* f) {
        const vb::Variant v = f->value();
        return v.isNull() ? vb::Variant() : v;
    };
    switch (number) {
    case 1:
        // The period's name only names the dates it gave: without dates there is no period.
        if (m_saisie[0]->text().trimmed().isEmpty() && m_saisie[1]->text().trimmed().isEmpty())
            return vb::Variant(QString());
        // A statement ends today when no end was chosen: today alone names no period.
        if (m_setup.kind == EditionKind::Cons && m_saisie[0]->text().trimmed().isEmpty()) {
            const vb::Variant to = m_saisie[1]->value();
            // For example, a statement with no start date and an end equal to today prints no
            // period name.
            if (!to.isNull() && !to.isEmpty() && to.toDate().datePart().serial() == vb::Today().datePart().serial())
                return vb::Variant(QString());
        }
        return vb::Variant(m_saisie[2]->text());
    case 2: return dateValue(m_saisie[0]);
    case 3: return dateValue(m_saisie[1]);
    case 5: return vb::Variant(m_saisie[3]->text());
    case 6: return vb::Variant(m_saisie[4]->text());
    case 7: {
        const vb::Variant v = m_saisie[5]->value();
        // A null mode prints as "O".
        return vb::Variant(v.isNull() ? QStringLiteral("O") : v.toString().toUpper());
    }
    default: break;
    }
    if (m_setup.kind == EditionKind::Mens)
        return number == 50 ? vb::Variant(m_monthCurrency) : vb::Variant();
    // 37–41 are the bank details, and only the bills window treats them as third-party rubrics.
    const bool thirdParty = (number >= 32 && number <= 36) || number == 42 || number == 43
        || (number >= 60 && number <= 65) || (m_setup.kind == EditionKind::Trt && number >= 37 && number <= 41);
    const bool rowRubric = (number >= 20 && number <= 26) || number == 50 || thirdParty;
    if (!rowRubric || !positionRow(key))
        return {};
    if (thirdParty) {
        // A window without a type of third party (the aged balance) lists customers and suppliers:
        // the same code and account of the other type is another third party.
        const QString type = m_setup.typeTiers.isEmpty() ? rowText(QStringLiteral("TypeTiers")) : m_setup.typeTiers;
        return thirdPartyValue(number, type, rowText(QStringLiteral("Code")), rowText(QStringLiteral("Compte")),
            rowText(QStringLiteral("ProvApp")));
    }
    if (number == 50) {
        const QString code = rowText(QStringLiteral("CodeDevise"));
        if (code.isEmpty() || !openCompanyDb())
            return vb::Variant(QString());
        receivables::CurrencyTables tables(openCompanyDb());
        return vb::Variant(receivables::CurrencyName(tables, code));
    }
    const int decimals = link::companySettings().NbDecimales;
    // Payment rows, keyed by NumRgl, answer only rubric 20. It is converted at DateR, and negated
    // for a credit note in the payments report.
    const bool payment = RowKeyField(m_setup) == QLatin1String("NumRgl");
    if (payment) {
        if (number != 20)
            return {};
        // Rounded as printed, so that a total adds what its column shows.
        vb::Currency amount
            = converted(rowAmount(QStringLiteral("MontantDev")), core::FieldValue(*m_row, QStringLiteral("DateR"))).round(decimals);
        if (m_setup.kind == EditionKind::Rgl && core::FieldValue(*m_row, QStringLiteral("FlAvoir")).toBool())
            amount = -amount;
        return vb::Variant(amount);
    }
    // Example with 2 decimals: an amount of 100, interest of 5 and 30 settled gives 23 = 105.00
    // and 24 = 75.00 in the row's currency. Rubrics 20, 21, 25 and 26 are converted at DateE; 24
    // is converted only for Effet.
    const vb::Variant date = core::FieldValue(*m_row, QStringLiteral("DateE"));
    const vb::Currency montant = rowAmount(QStringLiteral("MontantDev"));
    const vb::Currency interet = rowAmount(QStringLiteral("MontantInteret"));
    const vb::Currency regle = rowAmount(QStringLiteral("MontantRglDev"));
    const vb::Currency remaining = (montant + interet - regle).round(decimals);
    switch (number) {
    case 20: return vb::Variant(converted(montant, date));
    case 21: return vb::Variant(converted(interet, date));
    case 22: return vb::Variant((converted(montant, date) + converted(interet, date)).round(decimals));
    case 23: return vb::Variant((montant + interet).round(decimals));
    case 24:
        return vb::Variant(m_setup.kind == EditionKind::Effet ? converted(remaining, date) : remaining);
    case 25: return vb::Variant(converted(remaining, date));
    case 26: return vb::Variant(converted(regle, date));
    default: return {};
    }
}

// Until the window is shown, every child reports not visible, so the "Tout" set by the constructor
// starts no exclusion. After load, the exclusion also runs when the other field is hidden.
void EditionSelectionWindow::criteriaChanged(int index)
{
    const int other = index == 3 ? 4 : 3;
    if (!m_saisie[size_t(other)]->isVisible() && !m_loaded)
        return;
    report::ExcludeOtherCriterion(
        m_saisie[size_t(index)], m_saisie[size_t(other)], other == 3 ? m_tiersAllowed : m_accountAllowed);
}

bool EditionSelectionWindow::leaveField(int index)
{
    fo::forms::StdSais* f = m_saisie[size_t(index)];
    // The code field passes 8, the account field 9, and the other fields 0. A refused check
    // answers false.
    if (!report::LeaveSelectionField(f, m_current, index == 3 ? 8 : index == 4 ? 9 : 0))
        return false;
    // A blank bank goes back to "Tout".
    if (index == 10 && f->text().trimmed().isEmpty())
        f->setText(QStringLiteral("Tout"));
    return true;
}

// m_current is set first, so that the value chosen in the list lands in this field through
// FromQELListe. The date fields open the list of predefined periods instead.
void EditionSelectionWindow::lookup(int index)
{
    m_current = m_saisie[size_t(index)];
    if (index == 0 || index == 1) {
        business::ShowPeriodList(this);
        return;
    }
    QString code;
    // Suppliers ("F") open the supplier list, and every other type opens the customer list.
    if (index == 3)
        code = m_setup.typeTiers == QLatin1String("F") ? QStringLiteral("GLFOU") : QStringLiteral("GLCLI");
    else if (index == 4)
        code = QStringLiteral("CLPC");
    else if (index == 10)
        code = QStringLiteral("LJOURN");
    if (!code.isEmpty())
        lists::OpenSelectionList(this, this, code);
}

void EditionSelectionWindow::FromQELListe(core::ListWindow& list, const QString& listType, int index)
{
    Q_UNUSED(listType);
    // Only index 0 copies the choice into m_current; other indexes are ignored.
    if (index == 0)
        report::PickIntoField(m_current, list);
}

bool EditionSelectionWindow::event(QEvent* event)
{
    report::SelectionWindowActivation(this, event);
    return QWidget::event(event);
}

bool EditionSelectionWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The parameter list's keys are handled first. A key the helper uses stops the event here.
    if (watched == m_lstParam
        && report::ParamListKey(m_lstParam, event, m_saisie[8], m_saisie[0], [this] { Bouton_Click(1); }))
        return true;
    // Losing focus remembers the list or the check box as m_current. Fields are remembered through
    // leaveField and lookup.
    if (event->type() == QEvent::FocusOut && isActiveWindow()) {
        // Leaving towards "Quitter" checks nothing, so the window can always be closed.
        if (QApplication::focusWidget() == m_bouton[0])
            return QWidget::eventFilter(watched, event);
        if (watched == m_lstParam) {
            m_current = m_lstParam;
        } else if (auto* c = qobject_cast<fo::forms::StdCoche*>(watched)) {
            m_current = c;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EditionSelectionWindow::keyPressEvent(QKeyEvent* event)
{
    if (core::FormKeyDown(this, event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    // Escape is consumed here and goes no further.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void EditionSelectionWindow::closeEvent(QCloseEvent* event)
{
    // The held recordsets are released before the window goes, and the filter and period windows
    // are freed with it.
    m_row.reset();
    m_rcsTiers.reset();
    m_rcsAdresse.reset();
    core::SaveFormPosition(this);
    report::ReleaseEditionFilter(m_context);
    business::ReleasePeriodWindow(this);
    m_current = nullptr;
    core::WindowClosed(this);
    QWidget::closeEvent(event);
}

void InstallEditionWindows()
{
    app::NamedWindowRegistry& registry = app::NamedWindowRegistry::instance();
    // Specs whose name maps to no kind are skipped. Each kind is captured by value, so each
    // factory builds its own kind.
    for (const app::WindowSpec& window : EditionWindows()) {
        const std::optional<EditionKind> kind = KindOfWindow(window.name);
        if (!kind)
            continue;
        const EditionKind k = *kind;
        registry.add(window.name, [k] { return new EditionSelectionWindow(k); }, window.parameters);
    }
    // The aged balance and the bills of exchange register their own windows.
    InstallAgedBalanceWindow();
    InstallBillsOfExchangeWindow();
}

} // namespace fo::editions
