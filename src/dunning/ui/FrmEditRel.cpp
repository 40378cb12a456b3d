// The customer dunning window.
#include "dunning/ui/FrmEditRel.h"

#include "app/company/CompanySession.h"
#include "app/rights/Rights.h"
#include "app/preferences/ui/FrmPreference.h"
#include "app/preferences/ui/PreferenceWindowContext.h"
#include "app/shared/OutputChoice.h"
#include "app/shared/SharedUtilityServices.h"
#include "app/startup/ui/NamedWindows.h"
#include "business/BusinessHelpers.h"
#include "business/RecordServices.h"
#include "business/RecordTransaction.h"
#include "business/ui/PeriodFields.h"
#include "core/data/DataAccess.h"
#include "core/errors/ErrorServices.h"
#include "core/state/ProgramState.h"
#include "core/data/Profiles.h"
#include "core/errors/ReportError.h"
#include "core/stations/StationServices.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "dunning/FaxDatabase.h"
#include "dunning/FaxService.h"
#include "dunning/ui/FrmListeRelance.h"
#include "editions/EditionSelection.h"
#include "link/LinkedAppAccess.h"
#include "link/SourceApplications.h"
#include "lists/ui/ListWindows.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Format.h"
#include "platform/vb/RuntimeError.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportServices.h"
#include "report/ui/SelectionWindowGlue.h"
#include "report/ui/frmEdtParam.h"
#include "core/ui/WindowHost.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace fo::dunning {

// Serves as the window title, the caption of every message, the prefix of error tags such as
// "Relance Client (VA)", and the criteria context's report type.
const QString FrmEditRel::Caption = QStringLiteral("Relance Client");

namespace {

// The report parameter type of dunning letters; m_reportType holds this or kList, and that choice
// decides the outputs offered, the parameter list and which print path runOutput takes.
const QString kLetters = QStringLiteral("RELANCLI");
const QString kList = QStringLiteral("LISTEREL");
const QString kMailingRunning = QStringLiteral("!#Un mailing de relances est déjà en cours sur ce poste.");
const QString kNoData = QStringLiteral("!#Aucune donnée correspondant aux@critères sélectionnés n'a été trouvée.");

// May be null when no company database is open, so each caller checks it before use.
std::shared_ptr<dao::Database> companyDb()
{
    return business::recordServices().Database();
}

// This station's letters awaiting their answer, noted in the task file so that no other station
// takes their levels for ones a dead program left.
AwaitingLetters awaitingLetters()
{
    // hold is true only when a task file exists and the task registers; release unregisters it.
    // othersAwaiting registers a probe task against the awaiting one and reads a refusal as
    // another station still holding it. Without a task file nothing is held and no one else is
    // seen.
    static const QString awaiting = QStringLiteral("RELANCE A CONFIRMER");
    // Resolved on each call rather than once, so station services that appear after construction
    // are still used.
    auto tasks = []() -> core::TaskFile* {
        core::StationServices* services = core::programState().stationServices;
        return services ? &services->tasks() : nullptr;
    };
    AwaitingLetters a;
    a.hold = [tasks] {
        core::TaskFile* t = tasks();
        return t && t->RegisterTask(awaiting).registered();
    };
    a.release = [tasks] {
        if (core::TaskFile* t = tasks())
            t->UnregisterTask(awaiting);
    };
    a.othersAwaiting = [tasks] {
        core::TaskFile* t = tasks();
        if (!t)
            return false;
        const QString probe = QStringLiteral("RELANCE NETTOYAGE");
        // The own entry is set only for the probe's registration and cleared right after it,
        // whatever the outcome.
        t->SetOwnTaskEntry(awaiting);
        const core::TaskRegistration r = t->RegisterTask(probe, awaiting);
        t->ClearOwnTaskEntry();
        // A probe that did register is dropped at once, so the probe task never lingers in the
        // task file.
        if (r.registered())
            t->UnregisterTask(probe);
        return !r.registered();
    };
    return a;
}

// Tags this station's mailing in the ini section "Mailing" and in ResultatMailing; the fax
// service's station name stands in when there are no station services.
QString station()
{
    const core::ProgramState& state = core::programState();
    return state.stationServices ? state.stationServices->identity().WorkstationIdentifier() : faxService().station();
}

// The letter after "&" of the first caption of a choice list.
QString firstChoice(const QString& captions)
{
    for (const QString& caption : captions.split(QLatin1Char(';'))) {
        const qsizetype amp = caption.indexOf(QLatin1Char('&'));
        if (caption.startsWith(QLatin1Char('#')) || amp < 0 || amp + 1 >= caption.size())
            continue;
        return caption.mid(amp + 1, 1).toUpper();
    }
    return {};
}

// Null and empty field values both come back as an empty string instead of being converted.
QString textOf(const dao::Recordset& rs, const QString& field)
{
    const vb::Variant v = core::FieldValue(rs, field);
    return v.isNull() || v.isEmpty() ? QString() : v.toString();
}

} // namespace

// The levels read the database through a lambda, so a company opened after construction is used.
// m_mailing starts with empty hooks and is replaced at the end of the constructor, once hooks that
// capture this are ready.
FrmEditRel::FrmEditRel(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_levels([] { return companyDb(); }, awaitingLetters())
    , m_mailing(DunningMailing::Hooks {})
{
    setObjectName(QStringLiteral("FrmEditRel"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Caption);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* grid = new QGridLayout;
    int row = 0;
    // Each label is stored in m_texte under the same index as its field.
    auto label = [&](int index, const QString& caption) {
        auto* l = new QLabel(caption, this);
        l->setObjectName(QStringLiteral("Texte"));
        l->setProperty("index", index);
        m_texte[size_t(index)] = l;
        return l;
    };
    // The index picks the m_saisie slot, while the grid row follows call order, so rows appear as
    // 0, 2, 1, 3, 20, 6, 7 from the top.
    auto field = [&](int index, const QString& caption, const QString& param) {
        auto* f = new fo::forms::StdSais(this);
        f->setObjectName(QStringLiteral("Saisie"));
        f->setProperty("index", index);
        if (!param.isEmpty())
            f->setParam(param);
        f->installEventFilter(this);
        m_saisie[size_t(index)] = f;
        grid->addWidget(label(index, caption), row, 0);
        grid->addWidget(f, row++, 1);
        return f;
    };
    // "Tout" stands for all customers; criteria() also uses "Tout" for a field that is disabled.
    field(0, QStringLiteral("Code Client:"), QStringLiteral("A255  RCH Sel=-1"))->setText(QStringLiteral("Tout"));
    field(2, QStringLiteral("Compte:"), QStringLiteral("A255 @FILTRE RCH Sel=-1"))->setText(QStringLiteral("Tout"));
    field(1, QStringLiteral("Date  :"), QStringLiteral("D JMA RCH"));
    field(3, QStringLiteral("Montant Minimum:"), QStringLiteral("N15.2 AFF=0:"));
    field(20, QStringLiteral("Mode de Paiement:"), {})->setTypeChamp(3);
    field(6, QStringLiteral("Type d'états:"), {})->setTypeChamp(3);
    // The captions yield the values "R" and "L" that ChangeParam, load and the automatic checkbox
    // test.
    m_saisie[6]->setFormat(QStringLiteral("&Relance;&Liste Clients;#F"));
    field(7, QStringLiteral("Sortie sur :"), {})->setTypeChamp(3);
    auto check = [&](const QString& name, const QString& caption) {
        auto* c = new fo::forms::StdCoche(this);
        c->setObjectName(name);
        c->setValue(0);
        c->installEventFilter(this);
        grid->addWidget(new QLabel(caption, this), row, 0);
        grid->addWidget(c, row++, 1);
        return c;
    };
    // When checked, the parameter list is disabled and the report type forced to "R" (see the
    // valueChanged handler below).
    m_auto = check(QStringLiteral("Auto"), QStringLiteral("Relance automatique:"));
    m_reedit = check(QStringLiteral("reedit"), QStringLiteral("Réédition de relance:"));
    m_detaille = check(QStringLiteral("Detaille"), QStringLiteral("Echéances détaillées:"));
    top->addLayout(grid, 3);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Paramétrage:"), this));
    m_lstParam = new QListWidget(this);
    m_lstParam->setObjectName(QStringLiteral("lstParam"));
    m_lstParam->installEventFilter(this);
    core::FitItemsToWidth(m_lstParam);
    right->addWidget(m_lstParam);
    top->addLayout(right, 2);
    layout->addLayout(top);

    auto* buttons = new QHBoxLayout;
    // Each m_bouton index is the case Bouton_Click switches on.
    m_bouton[1] = core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    m_bouton[2] = core::makeBouton(this, QStringLiteral("&Sauvegarde;F7"), 2);
    m_bouton[2]->setToolTip(QStringLiteral("Sauvegarde critères d'édition"));
    m_bouton[3] = core::makeBouton(this, QStringLiteral("&Restauration;F8"), 3);
    m_bouton[3]->setToolTip(QStringLiteral("Restauration critères d'édition"));
    m_bouton[8] = core::makeBouton(this, QStringLiteral("Pré&férences"), 8);
    m_bouton[8]->setToolTip(QStringLiteral("Préférences"));
    m_bouton[0] = core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    for (int i : { 1, 2, 3, 8, 0 }) {
        buttons->addWidget(m_bouton[size_t(i)]);
        connect(m_bouton[size_t(i)], &QPushButton::clicked, this, [this, i] { Bouton_Click(i); });
    }
    layout->addLayout(buttons);

    // Typing a code or an account lets criteriaChanged rule out the other criterion.
    for (int i : { 0, 2 })
        connect(m_saisie[size_t(i)], &QLineEdit::textChanged, this, [this, i] { criteriaChanged(i); });
    for (int i : { 0, 1, 2 })
        connect(m_saisie[size_t(i)], &fo::forms::StdSais::recherche, this, [this, i] { lookup(i); });
    connect(m_saisie[1], &fo::forms::StdSais::gotFocus, this,
        [] { core::errorServices().ShowStatusMessage(QStringLiteral("F4 : Calendrier, Périodes prédefinies")); });
    // Focus lost to Quitter, or while the window is inactive, skips the field check, so the user
    // can leave without it.
    for (int i : { 0, 2 })
        connect(m_saisie[size_t(i)], &fo::forms::StdSais::lostFocus, this, [this, i] {
            if (!isActiveWindow() || QApplication::focusWidget() == m_bouton[0])
                return;
            leaveField(i);
        });
    // During load m_loaded is still false, so the default value set there does not rebuild the
    // lists; load calls ChangeParam itself when needed.
    connect(m_saisie[6], &QLineEdit::textChanged, this, [this] {
        if (m_loaded)
            ChangeParam();
    });
    connect(m_auto, &fo::forms::StdCoche::valueChanged, this, [this] {
        const bool on = m_auto->value() != 0;
        m_lstParam->setEnabled(!on);
        if (on && m_saisie[6]->value().toString().toUpper() != QLatin1String("R"))
            m_saisie[6]->setValue(vb::Variant(QStringLiteral("R")));
    });
    // A double-click on a parameter acts as Valider.
    connect(m_lstParam, &QListWidget::itemDoubleClicked, this, [this] { Bouton_Click(1); });

    // Each timeout ticks the mailing through Timer; startMailing starts the timer and
    // mailingFinished stops it.
    m_timer = new QTimer(this);
    m_timer->setInterval(MailingInterval);
    connect(m_timer, &QTimer::timeout, this, [this] { Timer(); });

    DunningMailing::Hooks hooks;
    // Counts this station's faxes still outstanding in the fax database, or 0 when it has none.
    hooks.outstanding = [] {
        dao::Database* db = faxService().database();
        return db ? CountOutstandingMailingFaxes(*db, station()) : 0;
    };
    hooks.sendLetter = [this](const DunningEntry& entry) { return sendMailingLetter(entry); };
    // The fax server could only fail a letter without number: it is not queued.
    hooks.hasDestination = [this](const DunningEntry& entry) { return !mailingDestination(entry).first.isEmpty(); };
    hooks.notSent = [this](const DunningEntry& entry) { recordNotSent(entry); };
    // beginTick and endTick bracket each tick: mailing mode is set and the fax printer prepared,
    // then released in reverse order.
    hooks.beginTick = [] {
        faxService().mailingMode = true;
        report::reportEngine().PrepareFaxPrinter();
    };
    hooks.endTick = [] {
        report::reportEngine().ReleaseFaxPrinter();
        faxService().mailingMode = false;
    };
    // Each new outstanding count is published under Mailing/NbFax; startMailing and
    // mailingFinished reset it to 0.
    hooks.outstandingChanged
        = [](int n) { core::WriteIni(QStringLiteral("Mailing"), QStringLiteral("NbFax"), QString::number(n)); };
    hooks.finished = [this] { mailingFinished(); };
    // The mailing is told to wait while the report engine is printing.
    hooks.busy = [] { return report::reportEngine().printing(); };
    m_mailing = DunningMailing(std::move(hooks));
}

// Deleting a null pointer does nothing, so a grid already cleared by gridClosed is skipped.
FrmEditRel::~FrmEditRel()
{
    // The grid answers to this window: it does not outlive it.
    delete m_grid.data();
}

// Returns true when the handler raises no vb::RuntimeError. On one, it is reported under Caption
// plus the tag, the window closes when ReportError answers 1, and false is returned. Other
// exceptions pass through.
bool FrmEditRel::guarded(const QString& tag, const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (const vb::RuntimeError& e) {
        if (core::ReportError(e, Caption + tag) == 1)
            close();
    }
    return false;
}

// Loads once, on the first show. m_loaded is set even when load fails, so the load is not retried
// and the change handlers are enabled from then on.
void FrmEditRel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_loaded) {
        guarded(QStringLiteral(" (FL)"), [this] { load(); });
        m_loaded = true;
    }
}

// The code field is enabled when any linked application database is present; the account field
// also for DbAppC. criteria() treats a disabled field as "Tout".
void FrmEditRel::load()
{
    const link::LinkedAppState& linked = link::linkedAppState();
    m_tiersAllowed = linked.DbAppE || linked.DbAppG || linked.DbAppC || linked.DbAppT || linked.DbAppA
        || linked.DbAppR || linked.DbAppP;
    m_accountAllowed = linked.DbAppC || m_tiersAllowed;
    m_saisie[0]->setEnabled(m_tiersAllowed);
    m_saisie[2]->setEnabled(m_accountAllowed);

    const business::BusinessHelperServices& helpers = business::businessHelperServices();
    // Without a payment-mode provider the customer choices are empty, and only the edition's own
    // choices and "#F" remain.
    const QString customers = helpers.paymentModeChoices ? helpers.paymentModeChoices(QStringLiteral("C")) : QString();
    editions::EditionSetup setup;
    setup.kind = editions::EditionKind::Ech;
    setup.typeTiers = QStringLiteral("C");
    m_saisie[20]->setFormat(editions::PaymentModeChoices(setup, customers, customers) + QStringLiteral(";#F"));
    m_saisie[20]->setValue(vb::Variant(QStringLiteral("O")));
    m_saisie[6]->setValue(vb::Variant(QStringLiteral("R")));
    // Letters are built with the same (false, true, false) arguments that runOutput checks through
    // OutputOffered.
    m_letterOutputs = app::BuildOutputChoice(false, true, false);
    m_listOutputs = app::BuildOutputChoice();
    m_reportType = kLetters;
    arrangeOutputs();
    report::frmEdtParam::InitListe(m_lstParam, m_reportType);
    m_saisie[1]->setValue(vb::Variant(vb::Today()));

    m_context.window = this;
    m_context.sortHidden = true;
    m_context.reportType = Caption;
    m_context.table = QStringLiteral("Echeance");
    // Saved criteria may set the type to "L" while m_loaded is false, so the textChanged handler
    // did not run; the block below does its work.
    report::LoadDefaultCriteria(m_context);
    // Criteria saved for the list: the window is set for the list, as when the user chooses it,
    // so that "Valider" never prints letters under "Liste Clients".
    if (m_saisie[6]->value().toString().toUpper() == QLatin1String("L")) {
        // ChangeParam resets the output to the first choice, so the saved output is put back
        // afterwards. If that leaves the field empty, arrangeOutputs fills the first choice again.
        const vb::Variant out = m_saisie[7]->value();
        ChangeParam();
        if (!out.isNull() && !out.isEmpty())
            m_saisie[7]->setValue(out);
        if (m_saisie[7]->value().isNull() || m_saisie[7]->value().isEmpty())
            arrangeOutputs();
    }
    business::RegisterPeriodFields(QStringLiteral("DATEJMA"), m_saisie[1], nullptr, nullptr);
    core::RestoreFormPosition(this);
    // Lookups and the list's FocusOut point m_current elsewhere; FromQELListe and leaveField act
    // on it.
    m_current = m_lstParam;
}

// The field's choices and value follow the current report type. Its minimum width is measured over
// both lists, so switching type never resizes it; "&Imprimante" is measured as "Imprimante", plus
// 40 pixels.
void FrmEditRel::arrangeOutputs()
{
    const QString outputs = m_reportType == kList ? m_listOutputs : m_letterOutputs;
    m_saisie[7]->setFormat(outputs);
    m_saisie[7]->setValue(vb::Variant(firstChoice(outputs)));
    // Wide enough for its longest output of either kind beside its arrow: a narrower field shows
    // its text cut.
    int widest = 0;
    for (const QString& list : { m_letterOutputs, m_listOutputs })
        for (QString caption : list.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!caption.startsWith(QLatin1Char('#')))
                widest = std::max(widest, m_saisie[7]->fontMetrics().horizontalAdvance(caption.remove(QLatin1Char('&'))));
    m_saisie[7]->setMinimumWidth(widest + 40); // margins and the list's arrow
}

// The list type unchecks automatic and detailed and disables detailed; unchecking automatic also
// fires its handler, which re-enables the parameter list. The letter type re-enables detailed but
// leaves it unchecked. Both rebuild the outputs and the parameter list.
void FrmEditRel::ChangeParam()
{
    const QString type = m_saisie[6]->value().toString().toUpper();
    if (type == QLatin1String("L")) {
        m_reportType = kList;
        m_auto->setValue(0);
        m_detaille->setValue(0);
        m_detaille->setEnabled(false);
    } else {
        m_reportType = kLetters;
        m_detaille->setEnabled(true);
    }
    arrangeOutputs();
    report::frmEdtParam::InitListe(m_lstParam, m_reportType);
}

// other is the opposite field: 2 for the code, 0 for the account. Whether it is allowed is passed
// along. Nothing happens before the window is loaded.
void FrmEditRel::criteriaChanged(int index)
{
    const int other = index == 0 ? 2 : 0;
    if (!m_loaded)
        return;
    report::ExcludeOtherCriterion(
        m_saisie[size_t(index)], m_saisie[size_t(other)], other == 0 ? m_tiersAllowed : m_accountAllowed);
}

bool FrmEditRel::leaveField(int index)
{
    return report::LeaveSelectionField(m_saisie[size_t(index)], m_current, index == 0 ? 8 : 9);
}

// m_current is set first, so the pick from the list goes into the field that asked. The date opens
// the period list, the code the list "GLCLI", the account "CLPC".
void FrmEditRel::lookup(int index)
{
    m_current = m_saisie[size_t(index)];
    if (index == 1) {
        business::ShowPeriodList(this);
        return;
    }
    lists::OpenSelectionList(this, this, index == 0 ? QStringLiteral("GLCLI") : QStringLiteral("CLPC"));
}

// Only index 0 writes the pick; other indices and the list type are ignored.
void FrmEditRel::FromQELListe(core::ListWindow& list, const QString&, int index)
{
    if (index == 0)
        report::PickIntoField(m_current, list);
}

// Errors are tagged " (BC)". Preferences open only when the preferences right is granted.
void FrmEditRel::Bouton_Click(int index)
{
    guarded(QStringLiteral(" (BC)"), [&] {
        switch (index) {
        case 0: close(); break;
        case 1: Valider(); break;
        case 2: report::SaveCriteria(m_context); break;
        case 3: report::RestoreCriteria(m_context); break;
        case 8: {
            if (!app::CheckRightGranted(app::PreferencesRight))
                break;
            auto* prefs = new app::FrmPreference(app::preferenceWindowContext());
            prefs->Affiche(this, QStringLiteral("RELANCE"));
            break;
        }
        default: break;
        }
    });
}

// The first letter of the field, uppercased, so "t" gives "T". When the field is empty, the first
// choice of the current kind is used.
QString FrmEditRel::output() const
{
    const vb::Variant v = m_saisie[7]->value();
    const QString letter = v.isNull() || v.isEmpty() ? QString() : v.toString().left(1).toUpper();
    return letter.isEmpty() ? firstChoice(m_reportType == kList ? m_listOutputs : m_letterOutputs) : letter;
}

bool FrmEditRel::automaticLevels() const
{
    return m_auto->value() != 0;
}

// Reads the current item's Qt::UserRole, or 0 when none is selected.
int FrmEditRel::chosenParam() const
{
    const QListWidgetItem* item = m_lstParam->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

// The preference IMPREL, trimmed and uppercased, must equal "O" for printLetters to ask after each
// letter.
bool FrmEditRel::confirmLevels() const
{
    return app::sharedUtilityServices().GetPref(QStringLiteral("IMPREL")).trimmed().toUpper() == QLatin1String("O");
}

// While a mailing runs, the criteria frozen at its start are returned, so edits to the window do
// not reach its queries. Otherwise: an empty date means today, an empty minimum means zero, a
// disabled field means "Tout", an empty mode means "O", and detail applies only to letters.
DunningCriteria FrmEditRel::criteria() const
{
    if (m_mailing.running())
        return m_mailingCriteria;
    DunningCriteria c;
    const vb::Variant date = m_saisie[1]->value();
    c.date = date.isNull() || date.isEmpty() ? vb::Today() : date.toDate().datePart();
    const vb::Variant minimum = m_saisie[3]->value();
    c.minimum = minimum.isNull() || minimum.isEmpty() ? vb::Currency() : minimum.toCurrency();
    c.codeCriteria = m_saisie[0]->isEnabled() ? m_saisie[0]->text() : QStringLiteral("Tout");
    c.accountCriteria = m_saisie[2]->isEnabled() ? m_saisie[2]->text() : QStringLiteral("Tout");
    const vb::Variant mode = m_saisie[20]->value();
    c.mode = mode.isNull() || mode.isEmpty() ? QStringLiteral("O") : mode.toString().toUpper();
    c.detailed = m_detaille->value() != 0 && m_reportType == kLetters;
    c.reachingMinimum = m_reachingMinimum;
    return c;
}

// Builds the same selection query as Valider, including the customer table of the master
// application when the database is open.
QString FrmEditRel::CreeRequeteVERS21() const
{
    DunningCriteria c = criteria();
    if (const auto db = companyDb())
        c.customers = FindDunningCustomerTable(*db, link::SourceAppLetter(link::linkedAppState().CodeAppMaitre));
    return DunningSelectionQuery(c);
}

// Used when the report engine asks for its SQL under parameter set 1.
QString FrmEditRel::CreeRequete() const
{
    return DunningGroupedQuery(criteria());
}

// During a mailing the frozen selection is used instead of the window's current one.
QString FrmEditRel::CreeRequeteRel(const DunningKey* key) const
{
    return DunningLetterQuery(criteria(), key, m_mailing.running() ? m_mailingSelection : m_selection);
}

// Refuses while a mailing runs, checks the parameter choice, cleans abandoned levels, converts the
// minimum, then tests the selection. A list prints at once; letters open the selection grid, and
// the window stays disabled until gridValidated or gridClosed.
bool FrmEditRel::Valider()
{
    // The window shown again from the menu while its mailing runs: the mailing's letters, levels
    // and selection are not to be mixed with another run.
    if (m_mailing.running()) {
        core::ShowMessage(kMailingRunning, Caption);
        return false;
    }
    report::ParamListChoice choice(m_lstParam);
    if (!app::CheckEditionParamChoice(m_reportType, choice))
        return false;
    const auto db = companyDb();
    if (!db)
        return false;
    // Before the levels are read: a letter left unanswered by a program that ended was not printed.
    {
        // Cleaning runs in its own transaction: rolled back when it raised, committed only when
        // one was begun.
        business::RecordTransaction transaction(business::recordServices().Transactions());
        if (!guarded(QStringLiteral(" (VA)"), [this] { m_levels.CleanAbandoned(); }))
            transaction.rollback();
        else if (transaction.begun())
            transaction.commit();
    }
    // Reset before criteria() so the converted minimum of a previous run is not reused. The new
    // value is stored so later criteria() calls from the report callbacks carry it.
    m_reachingMinimum.reset();
    DunningCriteria c = criteria();
    if (!guarded(QStringLiteral(" (VA)"), [&] { ApplyConvertedMinimum(*db, c); }))
        return false;
    m_reachingMinimum = c.reachingMinimum;
    c.customers = FindDunningCustomerTable(*db, link::SourceAppLetter(link::linkedAppState().CodeAppMaitre));
    m_hasCustomerColumns = c.customers.has_value();
    // For a list the snapshot only proves the selection is not empty; for letters the grid takes
    // it over.
    std::unique_ptr<dao::Recordset> snap = core::OpenRecordset(*db, DunningSelectionQuery(c), dao::dbOpenSnapshot);
    if (snap->isEOF()) {
        core::ShowMessage(kNoData, Caption);
        return false;
    }
    std::vector<vb::Variant> args { vb::Variant(output()) };
    if (m_reportType == kList) {
        snap.reset();
        // The list covers the whole selection, never the rows a previous grid chose.
        m_selection = {};
        m_listeRel = false;
        FROMQELIMPR(report::MsgRunAgain, args);
        return true;
    }
    m_excluded = 0;
    // 2 when the code field is enabled plus 4 when the account field is: both give 6, the account
    // alone gives 4, neither gives 0.
    const int niveau = (m_saisie[0]->isEnabled() ? 2 : 0) + (m_saisie[2]->isEnabled() ? 4 : 0);
    m_selection = {};
    m_listeRel = false;
    m_grid = new FrmListeRel2(*this, std::move(snap), niveau, c.detailed, m_hasCustomerColumns, nullptr);
    // The dunning window waits for the grid: nothing here runs twice meanwhile.
    setEnabled(false);
    m_grid->show();
    return true;
}

// An empty selection returns at once and leaves the window disabled with the grid open. Otherwise
// the window is re-enabled and the letters are printed; m_listeRel is true only during that print.
void FrmEditRel::gridValidated(const DunningSelection& selection)
{
    m_selection = selection;
    m_listeRel = !selection.empty();
    if (!m_listeRel)
        return;
    setEnabled(true);
    std::vector<vb::Variant> args { vb::Variant(output()) };
    FROMQELIMPR(report::MsgRunAgain, args);
    m_listeRel = false;
    m_currentLevel = 0;
}

void FrmEditRel::gridClosed()
{
    setEnabled(true);
    m_grid = nullptr;
}

// The chosen parameter is used unless the letter's own level lies in 1 to 10. With parameter 2, a
// level of 3 gives 3 and a level of 0 gives 2. During a mailing the automatic flag frozen at its
// start applies.
void FrmEditRel::MisRelance(qint32 numEch)
{
    int n = chosenParam();
    if (m_currentLevel >= 1 && m_currentLevel <= 10)
        n = m_currentLevel;
    const bool automatic = m_mailing.running() ? m_mailingAutomatic : m_auto->value() != 0;
    m_levels.Raise(numEch, n, criteria().detailed, automatic, m_confirm);
}

// Caches the last customer read and skips the read when code, account and application repeat;
// MsgDocumentStart clears the cache. A failed or missing read leaves empty values, so customerItem
// then returns empty strings.
void FrmEditRel::readCustomer(const QString& code, const QString& compte, const QString& provApp)
{
    if (m_cacheValid && code == m_cacheCode && compte == m_cacheCompte && provApp == m_cacheProvApp)
        return;
    m_cacheValid = true;
    m_cacheCode = code;
    m_cacheCompte = compte;
    m_cacheProvApp = provApp;
    m_tiers = link::DescTiers();
    m_tiersFound = false;
    try {
        link::ReadThirdPartyRecord(provApp, QStringLiteral("C"), m_tiers);
        std::unique_ptr<dao::Recordset> tiers, adresse;
        m_tiersFound = link::FindThirdParty(provApp, QStringLiteral("C"), code, compte, m_tiers, tiers, adresse);
        if (m_tiersFound)
            link::CopyThirdPartyValues(tiers.get(), adresse.get(), m_tiers);
    } catch (const vb::RuntimeError&) {
        m_tiersFound = false;
    }
    if (!m_tiersFound)
        m_tiers.Valeurs = link::ValeursTiers();
}

// Maps a report rubric number to a customer value: 60 builds the civility from civility and name,
// and unknown numbers give an empty string. Rubric 1, the date, is answered by the caller.
QString FrmEditRel::customerItem(int number) const
{
    const link::ValeursTiers& v = m_tiers.Valeurs;
    switch (number) {
    case 2: return v.ValNom;
    case 3: return v.ValAdresse;
    case 4: return v.ValSuite;
    case 5: return v.ValCodePostal;
    case 6: return v.ValVille;
    case 7: return v.ValTelephone;
    case 8: return v.ValFax;
    case 60: return LetterCivility(v.ValCivilite, v.ValNom);
    case 61: return v.ValPays;
    case 62: return v.ValPortable;
    case 63: return v.ValEMail;
    case 64: return v.ValInterlocuteur;
    case 65: return v.ValFamille;
    default: return {};
    }
}

// The report engine's callback. It sets up each document, answers the named functions and rubric
// values, runs a print again, and converts amounts.
vb::Variant FrmEditRel::FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG)
{
    try {
        switch (Msg) {
        case report::MsgDocumentStart:
            m_cacheValid = false;
            return {};
        case report::MsgCopyEnd:
            core::errorServices().ShowStatusMessage(QString());
            return {};
        case report::MsgFunction: {
            if (ARG.empty())
                return {};
            const QString name = ARG[0].toString().trimmed().toUpper();
            auto arg = [&](size_t i) { return i < ARG.size() ? ARG[i] : vb::Variant(); };
            auto argText = [&](size_t i) {
                const vb::Variant v = arg(i);
                return v.isNull() || v.isEmpty() ? QString() : v.toString();
            };
            if (name == QLatin1String("INITSQL") || name == QLatin1String("MYSQL")) {
                // Parameter set 1 gets the grouped query, set 2 the letter query, and any other
                // set 0.
                const int set = report::reportEngine().request().NumParam;
                if (set == 1)
                    return vb::Variant(CreeRequete());
                if (set == 2)
                    return vb::Variant(CreeRequeteRel(nullptr));
                return vb::Variant(qint16(0));
            }
            if (name == QLatin1String("INITSQLRELANCE") || name == QLatin1String("MYSQLRELANCE")) {
                // A list names the customer and account whose due dates it converts one by one.
                if (ARG.size() > 2) {
                    const DunningKey named { argText(1), argText(2) };
                    return vb::Variant(CreeRequeteRel(&named));
                }
                return vb::Variant(CreeRequeteRel(m_currentKey ? &*m_currentKey : nullptr));
            }
            if (name == QLatin1String("CLIENTNONEXCLU")) {
                readCustomer(argText(1), argText(2), argText(3));
                // 0 when the customer is marked excluded, -1 otherwise.
                return vb::Variant(qint16(m_tiers.Valeurs.ValExclusion ? 0 : -1));
            }
            if (name == QLatin1String("DATEFIN"))
                return vb::Variant(criteria().date);
            if (name == QLatin1String("RELANCE")) {
                // Levels are raised only outside reprint mode and only when a due-date number is
                // passed.
                if (m_reedit->value() == 0 && !arg(1).isNull() && !arg(1).isEmpty())
                    MisRelance(qint32(arg(1).toLong()));
                return {};
            }
            if (name == QLatin1String("PASEDITION")) {
                // printLetters compares this count with the letters processed to choose its
                // closing message.
                ++m_excluded;
                return {};
            }
            return {};
        }
        case report::MsgRubricValue: {
            if (ARG.empty())
                return {};
            const int number = ARG[0].toInt();
            if (number == 1)
                return vb::Variant(criteria().date);
            return vb::Variant(customerItem(number));
        }
        case report::MsgRunAgain:
            // A passed argument gives the output by its first letter; without one the window's
            // output is used.
            runOutput(ARG.empty() ? output() : ARG[0].toString().left(1).toUpper());
            return {};
        case report::MsgConvertField: {
            // The run hands no recordset: the field's own table, when written, decides.
            const QString field = ARG.size() > 1 ? ARG[1].toString() : QString();
            // A value is passed only when a third argument exists.
            const std::optional<vb::Variant> value = ARG.size() > 2 ? std::optional(ARG[2]) : std::nullopt;
            return vb::Variant(business::ConvertItemAmounts(nullptr, field, value));
        }
        case report::MsgConvertRubric:
            return vb::Variant(business::ConvertAmountEuroFranc(ARG));
        default:
            return {};
        }
    } catch (const vb::RuntimeError& e) {
        // A level that cannot be written stops the letter: it is undone with it.
        if (Msg == report::MsgFunction) {
            core::ReportError(e, Caption + QStringLiteral(" (FI)"));
            report::reportEngine().AbortPrinting();
        }
        return {};
    }
}

// An output that is no longer offered rebuilds both output lists and the field, shows a message,
// and prints nothing. Otherwise the list prints, "T" starts a fax mailing, and any other output
// prints letters.
void FrmEditRel::runOutput(const QString& out)
{
    // Checked here, whatever chose the letter: saved criteria, a caller, or a field that still
    // offers an output the preferences withdrew since the window filled it.
    const QString letter = out.left(1).toUpper();
    if (!(m_reportType == kList ? app::OutputOffered(letter) : app::OutputOffered(letter, false, true, false))) {
        m_letterOutputs = app::BuildOutputChoice(false, true, false);
        m_listOutputs = app::BuildOutputChoice();
        arrangeOutputs();
        core::ShowMessage(QStringLiteral("!#Cette sortie n'est pas autorisée.@Veuillez choisir une autre sortie."), Caption);
        return;
    }
    core::errorServices().ShowStatusMessage(QStringLiteral("Préparation édition en cours..."));
    report::EditionRequest request;
    request.TypParam = m_reportType;
    request.NumParam = qint16(chosenParam());
    request.TypeSortie = out.left(1).toUpper();
    request.FParent = this;
    request.Titre = QStringLiteral("Relance Clients");
    // Only without multi-currency reports does the request carry the franc-euro rate and whether
    // the company keeps francs.
    if (!report::reportServices().multiCurrency) {
        request.CoursEuro = business::ReportFrancEuroRate();
        request.SocieteEnFranc = business::recordServices().CompanyCurrency() == QLatin1String("F");
    }
    if (m_reportType == kList)
        printList(request);
    else if (request.TypeSortie == QLatin1String("T"))
        startMailing(request);
    else
        printLetters(request);
    core::errorServices().ShowStatusMessage(QString());
}

// Clearing the key, level and confirmation makes the callbacks query the whole selection and ask
// nothing after the print. The empty message is skipped when the user cancelled.
void FrmEditRel::printList(report::EditionRequest request)
{
    m_currentKey.reset();
    m_currentLevel = 0;
    m_confirm = false;
    report::RunEdition(request);
    if (report::EditionIsEmpty() && !report::PrintCancelled())
        core::ShowMessage(kNoData, Caption);
}

// Prints one letter per entry in its own transaction, between two BeginLetter calls. An engine
// already printing, a failure, a cancel, a stop or a failed commit ends the loop, and the last
// three roll the letter back and restore its levels.
void FrmEditRel::printLetters(report::EditionRequest request)
{
    m_confirm = confirmLevels();
    m_processed = 0;
    m_excluded = 0;
    m_interrupted = false;
    const std::vector<DunningEntry> entries = m_selection.entries;
    // The letters of one run go to one place, told once.
    report::OutputBatch batch;
    for (const DunningEntry& entry : entries) {
        // Another document under way: the letters wait for another run rather than spin.
        if (report::reportEngine().printing()) {
            core::ShowMessage(QStringLiteral("!#Une impression est déjà en cours..."), Caption);
            m_interrupted = true;
            break;
        }
        ++m_processed;
        m_currentKey = entry.key;
        m_currentLevel = entry.level;
        // The parameter set is the entry's level, so each letter prints with its level's layout.
        request.NumParam = qint16(entry.level);
        request.NbrExempl = 1;
        m_levels.BeginLetter();
        // One transaction per letter: an interrupted letter leaves its due dates as they were.
        business::RecordTransaction transaction(business::recordServices().Transactions());
        bool failed = false;
        // The document takes the customer code, or the account when the code is empty.
        report::reportEngine().NameNextDocument(entry.key.code.isEmpty() ? entry.key.compte : entry.key.code);
        try {
            report::RunEdition(request);
        } catch (const std::exception&) {
            failed = true;
        }
        if (failed || report::PrintCancelled() || report::reportEngine().stopped()) {
            transaction.rollback();
            guarded(QStringLiteral(" (BC)"), [this] { m_levels.Restore(); });
            m_interrupted = true;
            break;
        }
        if (transaction.begun() && !transaction.commit()) {
            guarded(QStringLiteral(" (BC)"), [this] { m_levels.Restore(); });
            m_interrupted = true;
            break;
        }
        if (m_confirm && m_levels.hasPending()) {
            // Answer 1 is the first button, "Oui", which confirms the levels; any other answer
            // confirms them as not printed.
            const int answer = core::ShowMessage(QStringLiteral("?#La lettre de relance pour le client ") + customerItem(2)
                    + QStringLiteral(" @s'est-elle correctement imprimée ?@@Attendre la fin de l'impression avant de "
                                     "répondre."),
                Caption, QStringLiteral("-+&Oui;&Non"));
            business::RecordTransaction confirmation(business::recordServices().Transactions());
            if (!guarded(QStringLiteral(" (BC)"), [&] { m_levels.Confirm(answer == 1); }))
                confirmation.rollback();
            else if (confirmation.begun())
                confirmation.commit();
        }
        m_levels.BeginLetter();
    }
    m_currentKey.reset();
    m_currentLevel = 0;
    m_confirm = false;
    // The exclusion messages appear only after a complete run. With 3 letters processed and 3
    // excluded, no edition took place; with 1 excluded, only a partial notice is shown.
    if (m_interrupted || m_processed == 0)
        return;
    if (m_excluded >= m_processed)
        core::ShowMessage(QStringLiteral("i#Aucune édition n'est possible, le ou les clients@sélectionnés sont exclus "
                                         "des relances."),
            Caption);
    else if (m_excluded > 0)
        core::ShowMessage(QStringLiteral("i#Un ou plusieurs clients sont exclus des relances.@Aucune édition n'a eu "
                                         "lieu pour ces clients."),
            Caption);
}

// Refuses when a mailing already runs, when the fax service is unavailable, or when another
// station's request still has faxes to send. An empty selection returns without a message. The
// request, criteria, selection and automatic flag are frozen for the ticks, then the window hides
// and the timer starts.
void FrmEditRel::startMailing(const report::EditionRequest& request)
{
    if (m_mailing.running()) {
        core::ShowMessage(kMailingRunning, Caption);
        return;
    }
    FaxService& fax = faxService();
    if (!fax.available()) {
        core::ShowMessage(QStringLiteral("!#Le service de télécopie n'est pas disponible."), Caption);
        return;
    }
    const QString me = station();
    // The station that last requested a mailing, compared with this one regardless of case.
    const QString other = core::ReadIni(QStringLiteral("Mailing"), QStringLiteral("Demande")).trimmed();
    // Another station's mailing still has faxes to send: it is not taken over.
    if (!other.isEmpty() && other.compare(me, Qt::CaseInsensitive) != 0 && fax.database()
        && CountOutstandingMailingFaxes(*fax.database(), other) > 0) {
        core::ShowMessage(QStringLiteral("!#Un mailing demandé par le poste '") + other
                + QStringLiteral("' est en cours.@Il doit être terminé avant d'en lancer un autre."),
            Caption);
        return;
    }
    if (m_selection.entries.empty())
        return;
    m_mailingRequest = request;
    m_mailingCriteria = criteria();
    m_mailingSelection = m_selection;
    m_mailingAutomatic = m_auto->value() != 0;
    fax.mailingRequested = true;
    core::WriteIni(QStringLiteral("Mailing"), QStringLiteral("Demande"), me);
    core::WriteIni(QStringLiteral("Mailing"), QStringLiteral("NbFax"), QStringLiteral("0"));
    if (dao::Database* db = fax.database())
        db->Execute(QStringLiteral("DELETE FROM ResultatMailing WHERE Utilisateur = ") + jet::JetQuote::text(me.left(20)));
    m_mailing.Start(m_selection.entries);
    hide();
    m_timer->start();
}

namespace {

// Code "C1", account "411" and level 2 give "C1411 Relance 2"; the title is cut to 50 characters
// when it is stored.
QString mailingTitle(const DunningEntry& entry)
{
    return entry.key.code + entry.key.compte + QStringLiteral(" Relance ") + QString::number(entry.level);
}

} // namespace

// The customer of the first row of the entry's letter query gives the fax number and name.
// Non-digits are removed, so "01 23-45" gives "012345". The number is empty without a database, a
// row or a found customer.
std::pair<QString, QString> FrmEditRel::mailingDestination(const DunningEntry& entry)
{
    QString number, name;
    if (const auto db = companyDb()) {
        auto rs = core::OpenRecordset(*db, CreeRequeteRel(&entry.key), dao::dbOpenSnapshot);
        if (!rs->isEOF()) {
            readCustomer(textOf(*rs, QStringLiteral("Code")), textOf(*rs, QStringLiteral("Compte")),
                textOf(*rs, QStringLiteral("ProvApp")));
            if (m_tiersFound) {
                number = m_tiers.Valeurs.ValFax;
                name = m_tiers.Valeurs.ValNom;
            }
        }
    }
    number.removeIf([](QChar ch) { return !ch.isDigit(); });
    return { number, name };
}

// Writes a ResultatMailing row for a letter that could not be sent, with each text cut to its
// column's length: 8, 20, 30 and 50.
void FrmEditRel::recordNotSent(const DunningEntry& entry)
{
    dao::Database* db = faxService().database();
    if (!db)
        return;
    const QString name = mailingDestination(entry).second;
    guarded(QStringLiteral(" (TI)"), [&] {
        auto result = db->OpenRecordset(QStringLiteral("ResultatMailing"));
        result->AddNew();
        result->setValue(QStringLiteral("IdTiers"), entry.key.code.left(8));
        result->setValue(QStringLiteral("Utilisateur"), station().left(20));
        result->setValue(QStringLiteral("NomTiers"), name.left(30));
        result->setValue(QStringLiteral("TitreFax"), mailingTitle(entry).left(50));
        result->setValue(QStringLiteral("Resultat"), FaxErrorText(32002));
        result->Update();
    });
}

// Prints one letter as a fax with its destination, title, send date and time, and no confirmation
// question. It returns true when the edition neither failed, was cancelled, nor was stopped. A
// failure rolls back and restores the levels.
bool FrmEditRel::sendMailingLetter(const DunningEntry& entry)
{
    m_currentKey = entry.key;
    m_currentLevel = entry.level;
    m_confirm = false;
    report::EditionRequest request = m_mailingRequest;
    request.NumParam = qint16(entry.level);
    request.NbrExempl = 1;
    request.TypeSortie = QStringLiteral("T");
    // The destination: the customer of the letter's first due date.
    const auto [number, name] = mailingDestination(entry);
    request.NumFax = number;
    request.NomTiers = name;
    request.IDTiers = entry.key.code;
    request.Titre = mailingTitle(entry);
    request.DateEnv = vb::Format(vb::Variant(vb::Today()), QStringLiteral("dd/mm/yyyy"));
    request.HeureEnv = vb::Format(vb::Variant(vb::Now()), QStringLiteral("hh:nn"));
    m_levels.BeginLetter();
    business::RecordTransaction transaction(business::recordServices().Transactions());
    bool failed = false;
    try {
        report::RunEdition(request);
    } catch (const std::exception&) {
        failed = true;
    }
    const bool out = !failed && !report::PrintCancelled() && !report::reportEngine().stopped();
    if (!out) {
        transaction.rollback();
        guarded(QStringLiteral(" (TI)"), [this] { m_levels.Restore(); });
    } else if (transaction.begun() && !transaction.commit()) {
        guarded(QStringLiteral(" (TI)"), [this] { m_levels.Restore(); });
    }
    m_levels.BeginLetter();
    m_currentKey.reset();
    m_currentLevel = 0;
    return out;
}

// Demande is cleared only while it still names this station; NbFax always returns to 0.
void FrmEditRel::mailingFinished()
{
    m_timer->stop();
    FaxService& fax = faxService();
    fax.mailingRequested = false;
    fax.mailingMode = false;
    const QString me = station();
    if (core::ReadIni(QStringLiteral("Mailing"), QStringLiteral("Demande")).trimmed().compare(me, Qt::CaseInsensitive) == 0)
        core::WriteIni(QStringLiteral("Mailing"), QStringLiteral("Demande"), QString());
    core::WriteIni(QStringLiteral("Mailing"), QStringLiteral("NbFax"), QStringLiteral("0"));
    // The window was hidden only for the mailing.
    if (!isVisible())
        QTimer::singleShot(0, this, [this] {
            if (!isVisible())
                close();
        });
}

// m_tickRunning skips a timeout that arrives while a tick is still under way.
void FrmEditRel::Timer()
{
    if (m_tickRunning)
        return;
    m_tickRunning = true;
    guarded(QStringLiteral(" (TI)"), [this] {
        // The fax manager deleted a fax of the mailing: the mailing request is withdrawn.
        if (m_mailing.running() && !faxService().mailingRequested)
            m_mailing.Stop();
        else
            m_mailing.Tick();
    });
    m_tickRunning = false;
}

// The selection-window glue sees every event before the default handling.
bool FrmEditRel::event(QEvent* event)
{
    report::SelectionWindowActivation(this, event);
    return QWidget::event(event);
}

// ParamListKey may consume a key on the parameter list, and Valider runs through it. The list's
// FocusOut makes it the current control again.
bool FrmEditRel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_lstParam
        && report::ParamListKey(m_lstParam, event, m_saisie[7], m_saisie[0], [this] { Bouton_Click(1); }))
        return true;
    if (event->type() == QEvent::FocusOut && watched == m_lstParam)
        m_current = m_lstParam;
    return QWidget::eventFilter(watched, event);
}

// Form-wide keys are handled first; unhandled keys go to QWidget.
void FrmEditRel::keyPressEvent(QKeyEvent* event)
{
    if (core::FormKeyDown(this, event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The close is never refused: the mailing stops, the grid and any open FrmListeRelance windows
// close, the position and criteria filter are saved or released, and the window manager is told.
void FrmEditRel::closeEvent(QCloseEvent* event)
{
    if (m_mailing.running()) {
        // A mailing goes on while the window is loaded: closing it stops the mailing.
        m_mailing.Stop();
    }
    if (m_grid)
        m_grid->close();
    core::SaveFormPosition(this);
    report::ReleaseEditionFilter(m_context);
    business::ReleasePeriodWindow(this);
    for (QWidget* w : core::loadedWindows())
        if (auto* anomalies = qobject_cast<FrmListeRelance*>(w))
            anomalies->close();
    m_current = nullptr;
    core::WindowClosed(this);
    QWidget::closeEvent(event);
}

// The lambda builds a new dunning window each time the registry calls it under "FrmEditRel".
void InstallDunningWindows()
{
    app::NamedWindowRegistry::instance().add(QStringLiteral("FrmEditRel"), [] { return new FrmEditRel(); });
}

} // namespace fo::dunning
