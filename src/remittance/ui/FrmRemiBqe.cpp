// The parameters window of a bank remittance.
#include "remittance/ui/FrmRemiBqe.h"
#include "remittance/ui/DocumentAnswers.h"

#include "app/company/CompanySession.h"
#include "app/rights/Rights.h"
#include "app/preferences/ui/FrmPreference.h"
#include "app/preferences/ui/PreferenceWindowContext.h"
#include "business/LookupLists.h"
#include "business/ui/PeriodFields.h"
#include "business/ui/frmCalendrier.h"
#include "app/shared/OutputChoice.h"
#include "app/shared/ui/ParamSetListChoice.h"
#include "business/ClsJournal.h"
#include "business/RecordServices.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "link/CompanySettings.h"
#include "platform/dao/Database.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"
#include "remittance/RemittanceFiles.h"
#include "remittance/RemittanceRun.h"
#include "remittance/RemittanceSelection.h"
#include "remittance/ui/FrmRemi2.h"
#include "remittance/ui/FrmRemiseEsp.h"
#include "app/shared/LogAction.h"
#include "report/engine/EditionRequest.h"
#include "report/engine/ReportEngine.h"
#include "report/layouts/EditionParam.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace fo::remittance {

namespace {

// One row of the parameter grid: index is the slot the row's label, entry field and info label
// take in m_texte, m_saisie and m_info, and it also names the field "Saisie<index>", so slots 8,
// 12 and 13, which are not listed, stay free for the three choice lists built after it.
struct FieldDefinition {
    int index;
    const char* label;
    const char* format;
};

// Rows are laid out in this order, one grid row each. The format strings are entry parameters
// handed to StdSais::setParam. Indices 5, 11 and 16 to 19 are never used, so visibleField's
// default case keeps their slots hidden.
const FieldDefinition fieldDefinitions[] = {
    { 0, "Numéro de remise:", "N8.0 Plg=0->" },
    { 1, "Banque de remise:", "A5@CODE Car=M RCH" },
    { 2, "Date de remise:", "D JMA RCH" },
    { 3, "Encaissement du:", "D JMA RCH Obl=N" },
    { 4, "au:", "D JMA RCH Obl=N" },
    // A folder stands in for the floppy drive.
    { 6, "Lecteur:", "A30000" },
    { 7, "Caisse:", "A5 Car=M RCH" },
    { 9, "Devise:", "A4@CODE Car=M RCH" },
    { 10, "Montant remis:", "N14.2 Plg=0.00->" },
    { 14, "Echéance :", "D JMA RCH Obl=N" },
    { 15, "Référence :", "N7.0" },
    { 20, "Nbre d'exemplaires :", "N8.0 Plg=1->" },
};

// Null or empty gives no date, so callers can tell "none typed" from a date. Any time of day is
// dropped, leaving only the date part.
std::optional<vb::Date> dateOf(const fo::forms::StdSais* field)
{
    const vb::Variant v = field->value();
    if (v.isNull() || v.isEmpty())
        return std::nullopt;
    return v.toDate().datePart();
}

// A field holding only spaces counts as empty, so a blank typed over a value still fails the
// required-field checks.
bool isEmptyField(const fo::forms::StdSais* field)
{
    return field->text().trimmed().isEmpty();
}

} // namespace

// The window deletes itself when closed. Nothing is shown to match the kind until setParameter
// gives it a TypeModeP, because applyKind returns at once while that is empty.
FrmRemiBqe::FrmRemiBqe(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FrmRemiBqe"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Remise en Banque"));
    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("Titre"));
    layout->addWidget(m_title);
    auto* grid = new QGridLayout;
    int row = 0;
    // Each table row gets its label, field and info label stored by its index, while the grid row
    // simply counts up. Grid rows therefore follow the table's order, not the indices.
    for (const FieldDefinition& def : fieldDefinitions) {
        auto* label = new QLabel(QString::fromUtf8(def.label), this);
        auto* field = new fo::forms::StdSais(this);
        field->setObjectName(QStringLiteral("Saisie%1").arg(def.index));
        field->setParam(QString::fromUtf8(def.format));
        auto* info = new QLabel(this);
        m_texte[size_t(def.index)] = label;
        m_saisie[size_t(def.index)] = field;
        m_info[size_t(def.index)] = info;
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        grid->addWidget(info, row, 2);
        ++row;
    }
    // Builds one labelled combo per call, each item carrying its one-letter key as data. Callers
    // read that key with currentData(), not the visible text, so items and keys must stay the same
    // length.
    auto addChoice = [&](const QString& label, const QString& name, const QStringList& items,
                         const QStringList& keys) {
        auto* l = new QLabel(label, this);
        auto* combo = new QComboBox(this);
        combo->setObjectName(name);
        for (qsizetype i = 0; i < items.size(); ++i)
            combo->addItem(items[i], keys[i]);
        grid->addWidget(l, row, 0);
        grid->addWidget(combo, row, 1);
        ++row;
        return std::pair { l, combo };
    };
    auto [sortieLabel, sortie] = addChoice(QStringLiteral("Sortie sur :"), QStringLiteral("Saisie8"),
        { QStringLiteral("Ecran"), QStringLiteral("Imprimante Soignée"), QStringLiteral("Imprimante Rapide") },
        { QStringLiteral("E"), QStringLiteral("I"), QStringLiteral("R") });
    // The output, support and compensation labels take the free slots 8, 12 and 13 of m_texte.
    // That lets applyKind hide or show them by the same index rule as the entry fields.
    m_sortie = sortie;
    m_texte[8] = sortieLabel;
    auto [supportLabel, support] = addChoice(QStringLiteral("Type Support :"), QStringLiteral("Saisie12"),
        { QStringLiteral("Disquette"), QStringLiteral("Etebac") }, { QStringLiteral("D"), QStringLiteral("E") });
    m_support = support;
    m_texte[12] = supportLabel;
    auto [compLabel, comp] = addChoice(QStringLiteral("Compensation :"), QStringLiteral("Saisie13"),
        { QStringLiteral("Au Mieux (Code 02)"), QStringLiteral("A Echéance (Code 28)") },
        { QStringLiteral("M"), QStringLiteral("E") });
    m_compensation = comp;
    m_texte[13] = compLabel;
    layout->addLayout(grid);
    layout->addWidget(new QLabel(QStringLiteral("Paramétrage:"), this));
    m_lstParam = new QListWidget(this);
    m_lstParam->setObjectName(QStringLiteral("lstParam"));
    layout->addWidget(m_lstParam);
    auto* buttons = new QHBoxLayout;
    m_bouton[1] = core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    m_bouton[0] = core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    // The preferences of the remittances.
    m_bouton[8] = core::makeBouton(this, QStringLiteral("Préférences"), 8);
    m_bouton[8]->setToolTip(QStringLiteral("Préférences"));
    buttons->addWidget(m_bouton[8]);
    buttons->addStretch();
    buttons->addWidget(m_bouton[1]);
    buttons->addWidget(m_bouton[0]);
    layout->addLayout(buttons);
    const QString buttonTag = QStringLiteral(" (BC)");
    const QString fieldTag = QStringLiteral(" (SLF)");
    // Valider and the preferences run through Guarded with the button tag. Quitter just closes,
    // which goes through closeEvent.
    connect(m_bouton[1], &QPushButton::clicked, this, [this, buttonTag] { Guarded(this, buttonTag, [this] { Valider(); }); });
    connect(m_bouton[0], &QPushButton::clicked, this, &QWidget::close);
    connect(m_bouton[8], &QPushButton::clicked, this, [this, buttonTag] { Guarded(this, buttonTag, [this] { openPreferences(); }); });
    // Leaving the number field checks it. Leaving the bank or cash field validates the journal
    // code and refreshes the name shown beside it.
    connect(m_saisie[0], &fo::forms::StdSais::lostFocus, this, [this, fieldTag] { Guarded(this, fieldTag, [this] { numberChanged(); }); });
    connect(m_saisie[1], &fo::forms::StdSais::lostFocus, this, [this, fieldTag] { Guarded(this, fieldTag, [this] { journalLeft(1); }); });
    connect(m_saisie[7], &fo::forms::StdSais::lostFocus, this, [this, fieldTag] { Guarded(this, fieldTag, [this] { journalLeft(7); }); });
    connect(m_saisie[2], &fo::forms::StdSais::lostFocus, this, [this] {
        // A cheque or card remittance takes its payments up to the remittance date.
        if (m_typeModeP == QLatin1String("C") || m_typeModeP == QLatin1String("B") || isEmptyField(m_saisie[4]))
            m_saisie[4]->setText(m_saisie[2]->text());
    });
    // The three fixed items added above are emptied, and FillOutputChoice fills the list again. It
    // runs once more whenever the support changes.
    m_sortie->clear();
    FillOutputChoice(m_sortie);
    wireLookups();
    // Compensation "M" (Au Mieux) has no due date, so field 14 is only enabled for "E" (A
    // Echéance).
    connect(m_compensation, &QComboBox::currentIndexChanged, this,
        [this] { m_saisie[14]->setEnabled(m_compensation->currentData().toString() != QLatin1String("M")); });
    // Changing the support can show or hide the folder field, since visibleField(6) depends on
    // Etebac, so visibility is recomputed and the output choices refilled.
    connect(m_support, &QComboBox::currentIndexChanged, this, [this] {
        applyKind();
        FillOutputChoice(m_sortie);
    });
    // The remittance date and the end of the range start at today, and the copy count starts at 1.
    m_saisie[2]->setValue(vb::Variant(vb::Today()));
    m_saisie[4]->setValue(vb::Variant(vb::Today()));
    m_saisie[20]->setValue(vb::Variant(qint32(1)));
    // The compensation combo already sits on its first item, "M", before the index-change handler
    // could run. So the due date is disabled here by hand to match.
    m_saisie[14]->setEnabled(false);
    applyKind();
}

FrmRemiBqe::~FrmRemiBqe()
{
    // A counting window kept for its document reads this one: it goes with it.
    delete m_cash.data();
}

// Names match without regard to case. An unknown name is ignored and does not re-apply the layout.
// Each known one re-runs applyKind, so titles, visibility and defaults follow the new kind.
void FrmRemiBqe::setParameter(const QString& name, const QString& value)
{
    if (name.compare(QLatin1String("TypeModeP"), Qt::CaseInsensitive) == 0)
        m_typeModeP = value;
    else if (name.compare(QLatin1String("TypeRem"), Qt::CaseInsensitive) == 0)
        m_typeRem = value;
    else
        return;
    Guarded(this, QStringLiteral("Remise en banque (FL)"), [this] { applyKind(); }, false);
}

QString FrmRemiBqe::parameter(const QString& name) const
{
    if (name.compare(QLatin1String("TypeModeP"), Qt::CaseInsensitive) == 0)
        return m_typeModeP;
    if (name.compare(QLatin1String("TypeRem"), Qt::CaseInsensitive) == 0)
        return m_typeRem;
    return {};
}

fo::forms::StdSais* FrmRemiBqe::Saisie(int index) const
{
    // An index outside the array gives nullptr. Valider relies on this when it puts the focus on
    // the field CheckParameters names.
    return index >= 0 && index < int(m_saisie.size()) ? m_saisie[size_t(index)] : nullptr;
}

QComboBox* FrmRemiBqe::Choix(int index) const
{
    // Maps the three combo slots to their widgets. Any other index gives nullptr.
    switch (index) {
    case 8:
        return m_sortie;
    case 12:
        return m_support;
    case 13:
        return m_compensation;
    default:
        return nullptr;
    }
}

// Which rows a kind shows. "E" (cash) shows the cash desk and drops the payment range. "L", "V"
// and "P" are file kinds with a support choice, and their folder is hidden for Etebac. Currency
// and amount show only for cash that is neither "F" nor "E". Compensation and due date show only
// for "V", and the reference for "V" or "P".
bool FrmRemiBqe::visibleField(int index) const
{
    const QString& m = m_typeModeP;
    const bool cash = m == QLatin1String("E");
    const bool file = m == QLatin1String("L") || m == QLatin1String("V") || m == QLatin1String("P");
    const bool etebac = m_support && m_support->currentData().toString() == QLatin1String("E");
    switch (index) {
    case 0:
    case 1:
    case 2:
    case 8:
    case 20:
        return true;
    case 3:
    case 4:
        return !cash;
    case 6:
        return file && !etebac;
    case 12:
        return file;
    case 7:
        return cash;
    case 9:
    case 10:
        return cash && m_typeRem != QLatin1String("F") && m_typeRem != QLatin1String("E");
    case 13:
    case 14:
        return m == QLatin1String("V");
    case 15:
        return m == QLatin1String("V") || m == QLatin1String("P");
    default:
        return false;
    }
}

void FrmRemiBqe::applyKind()
{
    if (m_typeModeP.isEmpty())
        return;
    const QString title = RemittanceTitle(m_typeModeP, m_typeRem);
    setWindowTitle(title);
    m_title->setText(title);
    // Every slot takes the same visibility for its label, field and info label. Empty slots are
    // skipped, which covers the combos' missing entry fields, and the combos themselves are set
    // just below.
    for (int i = 0; i < int(m_texte.size()); ++i) {
        const bool shown = visibleField(i);
        if (m_texte[size_t(i)])
            m_texte[size_t(i)]->setVisible(shown);
        if (m_saisie[size_t(i)])
            m_saisie[size_t(i)]->setVisible(shown);
        if (m_info[size_t(i)])
            m_info[size_t(i)]->setVisible(shown);
    }
    if (QComboBox* c = m_sortie)
        c->setVisible(true);
    m_support->setVisible(visibleField(12));
    m_compensation->setVisible(visibleField(13));
    // Discount kinds rename the date field. An example is "L" with TypeRem "E" or "V", or "T" with
    // "E", which shows "Date d'escompte:".
    const bool discount = (m_typeModeP == QLatin1String("L") && (m_typeRem == QLatin1String("E") || m_typeRem == QLatin1String("V")))
        || (m_typeModeP == QLatin1String("T") && m_typeRem == QLatin1String("E"));
    m_texte[2]->setText(discount ? QStringLiteral("Date d'escompte:") : QStringLiteral("Date de remise:"));
    m_texte[3]->setText(
        m_typeModeP == QLatin1String("V") ? QStringLiteral("Décaissement du") : QStringLiteral("Encaissement du:"));

    // Defaults only fill fields that are empty, so values already typed survive a change of kind.
    // The bank default comes from a preference chosen by the payment kind, and the cash desk from
    // BQUECE, only for cash.
    const business::RecordServices& services = business::recordServices();
    if (m_saisie[1]->text().isEmpty())
        m_saisie[1]->setText(services.GetPref(DefaultBankPreference(m_typeModeP)));
    if (m_saisie[7]->text().isEmpty() && m_typeModeP == QLatin1String("E"))
        m_saisie[7]->setText(services.GetPref(QStringLiteral("BQUECE")));
    if (m_saisie[6]->text().isEmpty()) {
        // The folder of the preference, else a folder of the company.
        m_saisie[6]->setText(DefaultRemittanceBase());
    }
    // With no number yet, the next free remittance number is proposed. This only happens when a
    // database is open.
    if (m_saisie[0]->text().isEmpty())
        if (auto db = services.Database())
            setNumRem(GetNumeroremise(*db));
    // The names beside the bank and cash fields and the list of print layouts all depend on the
    // kind or on the codes just filled.
    bankChanged();
    cashChanged();
    fillParameterSets();
}

void FrmRemiBqe::fillParameterSets()
{
    m_lstParam->clear();
    // Without a parameter database the list stays empty. That later leaves p.tenum unset, and
    // printing the other-currency document does nothing.
    const std::shared_ptr<dao::Database> param = app::companySession().paramDatabase();
    if (!param)
        return;
    const QString type = RemittanceReportType(m_typeModeP, m_typeRem);
    // Any failure while reading is swallowed, so the list may hold only the sets read before it.
    // The first row is then selected when there is one.
    try {
        report::EditionParamStore store(*param);
        for (int number : store.NumbersOfType(type)) {
            // The set's name beside its number, as the report launch lists them.
            report::EditionLayout layout;
            QString name;
            store.read(type, number, layout, &name);
            // The item text is " <number>. <name>", while the number itself is kept as item data
            // so parameters() can read it back.
            auto* item = new QListWidgetItem(QStringLiteral(" %1. %2").arg(number).arg(name), m_lstParam);
            item->setData(Qt::UserRole, number);
        }
    } catch (...) {
    }
    if (m_lstParam->count() > 0)
        m_lstParam->setCurrentRow(0);
}

qint32 FrmRemiBqe::NumRem() const
{
    const vb::Variant v = m_saisie[0]->value();
    // An empty field reads as 0, which numberChanged treats as not entered.
    return v.isNull() || v.isEmpty() ? 0 : v.toLong();
}

void FrmRemiBqe::setNumRem(qint32 number)
{
    m_saisie[0]->setValue(vb::Variant(number));
}

// A zero number or one already used is reported, then replaced by the next free number. The user
// can't leave the field with an unusable number while a database is open.
void FrmRemiBqe::numberChanged()
{
    auto db = business::recordServices().Database();
    if (!db)
        return;
    const qint32 n = NumRem();
    QString problem;
    if (n == 0)
        problem = QStringLiteral("!#Le numéro de remise doit être renseigné.");
    else if (RemittanceNumberExists(*db, n))
        problem = QStringLiteral("!#La remise Numéro %1 existe déjà.").arg(n);
    if (problem.isEmpty())
        return;
    core::ShowMessage(problem, windowTitle());
    setNumRem(GetNumeroremise(*db));
}

void FrmRemiBqe::wireLookups()
{
    // F4: bank journals, cash desks, currencies, the calendar and the predefined periods.
    auto list = [this](int index, const char* code, const char* filter) {
        connect(m_saisie[size_t(index)], &fo::forms::StdSais::recherche, this, [this, index, code, filter] {
            business::ShowLookupSelection(QString::fromLatin1(code), this, QString::fromLatin1(filter),
                [this, index](const vb::Variant& id) {
                    if (id.isNull() || id.isEmpty())
                        return;
                    m_saisie[size_t(index)]->setText(id.toString());
                    if (index == 1)
                        bankChanged();
                    else if (index == 7)
                        cashChanged();
                });
        });
    };
    list(1, "LJOURN", "B");
    list(7, "LJOURN", "C");
    list(9, "LDEVISE", "");
    for (int index : { 2, 14 })
        connect(m_saisie[size_t(index)], &fo::forms::StdSais::recherche, this,
            [this, index] { business::PopupCalendrier(this, m_saisie[size_t(index)]); });
    // Fields 3 and 4 form a period pair, and F4 on either offers the predefined periods.
    business::RegisterPeriodFields(QStringLiteral("DATEJMA"), m_saisie[3], m_saisie[4], nullptr);
    for (int index : { 3, 4 })
        connect(m_saisie[size_t(index)], &fo::forms::StdSais::recherche, this, [this] { business::ShowPeriodList(this); });
}

void FrmRemiBqe::journalLeft(int index)
{
    // A code typed is checked against the journals, which may offer to create it.
    fo::forms::StdSais* field = m_saisie[size_t(index)];
    QString code = field->text().trimmed();
    if (!code.isEmpty() && business::recordServices().Database()) {
        business::ClsJournal journal;
        // The field is only rewritten when the journal check succeeds, with the code as
        // InitIdSaisi left it. The name label is refreshed either way.
        if (journal.InitIdSaisi(code, this))
            field->setText(code);
    }
    if (index == 1)
        bankChanged();
    else
        cashChanged();
}

void FrmRemiBqe::openPreferences()
{
    if (!app::CheckRightGranted(app::PreferencesRight))
        return;
    auto* prefs = new app::FrmPreference(app::preferenceWindowContext());
    prefs->Affiche(this, QStringLiteral("REMISE"));
}

// The old name is cleared first, so an unknown code or a failed read leaves no stale name. Errors
// from Init are swallowed, and messages are turned off so a typing pass shows none.
void FrmRemiBqe::cashChanged()
{
    const QString code = m_saisie[7]->text().trimmed();
    m_info[7]->clear();
    if (code.isEmpty() || !business::recordServices().Database())
        return;
    business::ClsJournal journal;
    journal.SetMessage(false);
    try {
        if (journal.Init(code))
            m_info[7]->setText(journal.vNom());
    } catch (...) {
    }
}

// The bank field's name refreshes the same way as the cash desk's.
void FrmRemiBqe::bankChanged()
{
    const QString code = m_saisie[1]->text().trimmed();
    m_info[1]->clear();
    if (code.isEmpty() || !business::recordServices().Database())
        return;
    business::ClsJournal journal;
    journal.SetMessage(false);
    try {
        if (journal.Init(code))
            m_info[1]->setText(journal.vNom());
    } catch (...) {
    }
}

// Reads the window into the parameters the remittance code uses. Hidden fields give way to
// defaults. The currency falls back to the company's, the support to "D" (Disquette), and the
// copies to 1.
RemittanceParameters FrmRemiBqe::parameters() const
{
    RemittanceParameters p;
    p.typeModeP = m_typeModeP;
    p.typeRem = m_typeRem;
    p.bank = m_saisie[1]->text().trimmed();
    // Cash kinds "F" and "E" override the currency with the kind letter. A cash remittance in
    // francs therefore always carries currency "F", whatever field 9 holds.
    p.currency = visibleField(9) ? m_saisie[9]->text().trimmed() : link::companySettings().DeviseSociete;
    // Cash in Francs or Euros: the currency is the kind's.
    if (m_typeModeP == QLatin1String("E") && (m_typeRem == QLatin1String("F") || m_typeRem == QLatin1String("E")))
        p.currency = m_typeRem;
    p.cashJournal = m_typeModeP == QLatin1String("E") ? m_saisie[7]->text().trimmed() : QString();
    p.dateRem = dateOf(m_saisie[2]).value_or(vb::Today());
    p.rangeStart = dateOf(m_saisie[3]);
    p.rangeEnd = dateOf(m_saisie[4]);
    p.perEnSql = DateRangeClause(p.rangeStart, p.rangeEnd);
    p.support = visibleField(12) ? m_support->currentData().toString() : QStringLiteral("D");
    // The link's files stay with the company, each remittance in a folder of its own there.
    p.cheminFichier = p.support == QLatin1String("E") ? CompanyRemittanceBase() : m_saisie[6]->text().trimmed();
    p.modeOperation = m_compensation->currentData().toString();
    p.dateEcheance = dateOf(m_saisie[14]);
    p.reference = m_saisie[15]->text().trimmed();
    p.teMode = m_sortie->currentData().toString();
    const vb::Variant copies = m_saisie[20]->value();
    // Empty gives 1 copy, and anything below 1 is raised to 1. An entry of 3 stays 3, and 0
    // becomes 1.
    p.teExemplaire = copies.isNull() || copies.isEmpty() ? 1 : std::max(1, int(copies.toLong()));
    p.teParam = RemittanceReportType(m_typeModeP, m_typeRem);
    // With no layout selected, p.tenum keeps the structure's default.
    if (const QListWidgetItem* item = m_lstParam->currentItem())
        p.tenum = item->data(Qt::UserRole).toInt();
    p.numRem = NumRem();
    return p;
}

// Returns the first problem as the index of the field to focus and its message, or nothing when
// all is fine. Checks run in a fixed order: required fields, typed dates, cash amount, bank
// existence, not a cash journal, cash desk to bank, the RIB for "L", and the due date for "V".
std::optional<std::pair<int, QString>> FrmRemiBqe::CheckParameters() const
{
    static const std::pair<int, const char*> required[] = {
        { 1, "Le code de la banque de remise doit être renseigné." },
        { 2, "La date de la remise doit être renseignée." },
        { 4, "La date de fin d'encaissement doit être renseignée." },
        { 6, "L'unité de disque doit être renseignée." },
        { 7, "Le journal de caisse doit être renseigné." },
        { 9, "La devise doit être renseignée." },
    };
    // A field is only required while its kind shows it. For cash, for instance, the end of the
    // range (4) and the folder (6) are never asked for.
    for (const auto& [index, text] : required)
        if (visibleField(index) && isEmptyField(m_saisie[size_t(index)]))
            return std::pair { index, QStringLiteral("!#") + QString::fromUtf8(text) };
    // A date typed wrong and validated with F2 from its field was never checked: read as none,
    // it became today's date or no end to the range.
    for (int index : { 2, 3, 4, 14 }) {
        fo::forms::StdSais* field = m_saisie[size_t(index)];
        // Disabled fields are skipped, so the due date is not validated while compensation is "M".
        if (visibleField(index) && field->isEnabled() && !isEmptyField(field) && !field->ValideSaisie())
            return std::pair { index, QStringLiteral("!#") + field->GetMessageErreur() };
    }
    if (visibleField(10)) {
        const vb::Variant amount = m_saisie[10]->value();
        // Only the non-franc, non-euro cash kinds show the amount, and there it must be non-zero.
        if (amount.isNull() || amount.isEmpty() || amount.toCurrency().isZero())
            return std::pair { 10, QStringLiteral("!#Le montant de la remise ne peut pas être nul.") };
    }
    const QString code = m_saisie[1]->text().trimmed();
    business::ClsJournal journal;
    journal.SetMessage(false);
    bool exists = false;
    try {
        // A read error counts as an unknown bank.
        exists = journal.Init(code);
    } catch (...) {
    }
    if (!exists)
        return std::pair { 1, QStringLiteral("!#La banque ") + code + QStringLiteral(" n'existe pas") };
    // A cash desk's code typed as the bank is refused even though the journal exists.
    if (journal.vFlCaisse())
        return std::pair { 1, QStringLiteral("!#Vous avez saisi un code d'une caisse. Veuillez saisir le code de la banque") };
    if (visibleField(7)) {
        // The cash is counted only once it can go from that cash desk to that bank.
        QString refusal;
        if (auto db = business::recordServices().Database()) {
            try {
                refusal = CashJournalsRefusal(*db, code, m_saisie[7]->text().trimmed());
            } catch (...) {
            }
        }
        if (!refusal.isEmpty())
            return std::pair { 7, refusal };
    }
    // An L.C.R. remittance needs the bank's RIB, so part 4 of it must not be blank.
    if (m_typeModeP == QLatin1String("L") && journal.vRib(4).trimmed().isEmpty())
        return std::pair { 1,
            QStringLiteral("!#Les renseignements bancaires (R.I.B)@de la banque de remise ") + code
                + QStringLiteral(" n'ont pas été saisis.@La remise en banque de type L.C.R. ne peut être effectuée.") };
    if (m_typeModeP == QLatin1String("V") && m_compensation->currentData().toString() == QLatin1String("E")
        && isEmptyField(m_saisie[14]))
        return std::pair { 14,
            QStringLiteral("!#Pour un type de compensation à l'échéance,@la date d'échéance est obligatoire !") };
    return std::nullopt;
}

// The layout choice is checked first, then the parameters, with focus sent to the faulty field.
// Then the kind decides the next step. Other-currency cash is recorded here directly. Cash in
// francs or euros opens the counting window. Every other kind opens the selection window.
void FrmRemiBqe::Valider()
{
    if (m_lstParam->count() > 0) {
        app::ParamSetListChoice choice(m_lstParam);
        if (!app::CheckEditionParamChoice(RemittanceReportType(m_typeModeP, m_typeRem), choice))
            return;
    }
    if (auto problem = CheckParameters()) {
        if (fo::forms::StdSais* field = Saisie(problem->first))
            field->setFocus();
        core::ShowMessage(problem->second, windowTitle());
        return;
    }
    if (m_typeModeP == QLatin1String("E")) {
        if (m_typeRem != QLatin1String("F") && m_typeRem != QLatin1String("E")) {
            remitOtherCurrency();
            return;
        }
        // Only one counting window lives at a time. The previous one is closed before a new one is
        // opened.
        if (m_cash)
            m_cash->close();
        auto* cash = new FrmRemiseEsp(*this);
        // A counting window that could not load its coins and notes is deleted at once and never
        // kept.
        if (!cash->loaded()) {
            core::ShowMessage(QStringLiteral("!#La table des Pièces et Billets est vide!"), QStringLiteral("Problème"));
            delete cash;
            return;
        }
        m_cash = cash;
        core::OpenWindow(this, cash, nullptr, core::openmode::Modal);
        // Once the counting window is opened, the number field moves on to the next free number.
        if (auto db = business::recordServices().Database())
            setNumRem(GetNumeroremise(*db));
        return;
    }
    // Only one selection window lives at a time. Any earlier one is closed before the new FrmRemi2
    // reads these parameters.
    if (m_remi2)
        m_remi2->close();
    auto* window = new FrmRemi2(*this);
    m_remi2 = window;
    core::OpenWindow(this, window, nullptr, core::openmode::Modal);
}

// Records a cash remittance of the given amount with the window's bank, cash desk, currency and
// date. The wait cursor shows during the recording. When the number used differs from the one
// proposed, the field shows the number actually taken.
CashRemittanceOutcome FrmRemiBqe::DoRemise(vb::Currency Mt)
{
    const RemittanceParameters p = parameters();
    CashRemittanceRequest request;
    request.proposedNumber = p.numRem;
    request.bank = p.bank;
    request.cashJournal = p.cashJournal;
    request.currency = p.currency;
    request.date = p.dateRem;
    request.amount = Mt;
    request.logAction = [](const QString& option, const QString& detail) { app::LogAction(option, detail); };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const CashRemittanceOutcome outcome = RecordCashRemittance(request);
    QApplication::restoreOverrideCursor();
    if (outcome.done && outcome.number != p.numRem)
        setNumRem(outcome.number);
    return outcome;
}

void FrmRemiBqe::remitOtherCurrency()
{
    const RemittanceParameters p = parameters();
    // Currency codes "F" and "E", in any case, are refused here and sent to their own cash
    // options.
    if (p.currency.toUpper() == QLatin1String("F")) {
        core::ShowMessage(QStringLiteral("!#Les remises en francs doivent être effectuées@à partir de l'option de remise "
                                         "d'espèces en franc."),
            windowTitle());
        return;
    }
    if (p.currency.toUpper() == QLatin1String("E")) {
        core::ShowMessage(QStringLiteral("!#Les remises en Euro doivent être effectuées@à partir de l'option de remise "
                                         "d'espèces en Euro."),
            windowTitle());
        return;
    }
    // Nothing is recorded unless the first button, Oui, is chosen.
    if (core::ShowMessage(QStringLiteral("?#Confirmez-vous la remise en banque ?"), QStringLiteral("Validation"),
            QStringLiteral("&Oui;+-&Non"))
        != 1)
        return;
    const vb::Variant typed = m_saisie[10]->value();
    const CashRemittanceOutcome outcome
        = DoRemise(typed.isNull() || typed.isEmpty() ? vb::Currency() : typed.toCurrency());
    if (!outcome.done) {
        core::ShowMessage(outcome.message, windowTitle());
        return;
    }
    // The recorded number drives the printed document, then the field moves on to the next free
    // number and the amount is cleared for the next remittance.
    m_printedNumber = outcome.number;
    printOtherCurrency(p.teMode);
    if (auto db = business::recordServices().Database())
        setNumRem(GetNumeroremise(*db));
    m_saisie[10]->clear();
}

// Prints the document of remittance m_printedNumber. A non-zero paramSet replaces the layout
// selected in the list, and with no layout at all nothing runs. The run key and the list condition
// both carry that number.
void FrmRemiBqe::printOtherCurrency(const QString& output, int paramSet)
{
    RemittanceParameters p = parameters();
    if (paramSet != 0)
        p.tenum = paramSet;
    if (p.tenum == 0)
        return;
    m_copies = 0;
    report::EditionRequest request;
    request.TypParam = p.teParam;
    request.NumParam = qint16(p.tenum);
    request.TypeSortie = output;
    request.FParent = this;
    request.NbrExempl = qint16(p.teExemplaire);
    request.Titre = windowTitle();
    request.RunKey = QString::number(m_printedNumber);
    PassFrancEuroRate(request);
    report::RunEdition(request);
    if (report::EditionIsEmpty())
        core::ShowMessage(
            QStringLiteral("!#Aucune donnée correspondant aux@critères sélectionnés n'a été trouvée."), windowTitle());
}

vb::Variant FrmRemiBqe::FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG)
{
    // Conversion questions from the report engine are answered first, and other messages fall
    // through.
    if (std::optional<vb::Variant> converted = ConversionAnswer(Msg, ARG))
        return *converted;
    if (Msg == report::MsgRunAgain) {
        // The preview's remittance, not the last one remitted since.
        int paramSet = 0;
        // A rerun that carries at least three arguments and a non-empty remittance number reprints
        // that remittance with its layout. Otherwise it reprints the current one with the selected
        // layout, on the output given in ARG[0] or the window's own.
        if (ARG.size() > 2 && !ARG[1].toString().isEmpty()) {
            m_printedNumber = ARG[1].toLong();
            paramSet = ARG[2].toLong();
        }
        printOtherCurrency(ARG.empty() ? parameters().teMode : ARG[0].toString(), paramSet);
        return {};
    }
    // Limits the report to the printed remittance, for example " Remise.Numero = 42" for number
    // 42.
    if (Msg == report::MsgListCondition)
        return vb::Variant(QStringLiteral(" Remise.Numero = %1").arg(m_printedNumber));
    return {};
}

void FrmRemiBqe::keyPressEvent(QKeyEvent* event)
{
    // Keys the form handler takes are not passed on to QWidget.
    if (core::FormKeyDown(this, event->key(), event->modifiers()))
        return;
    QWidget::keyPressEvent(event);
}

void FrmRemiBqe::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The saved position is restored on the first show only, so later shows keep where the user
    // moved the window.
    if (!m_placed) {
        m_placed = true;
        core::RestoreFormPosition(this, positionKey());
    }
}

void FrmRemiBqe::closeEvent(QCloseEvent* event)
{
    // The selection and counting windows are closed before this one saves its position and reports
    // itself closed.
    if (m_remi2)
        m_remi2->close();
    if (m_cash)
        m_cash->close();
    business::ReleasePeriodWindow(this);
    core::SaveFormPosition(this, positionKey());
    core::WindowClosed(this);
    event->accept();
}

} // namespace fo::remittance

namespace fo::remittance {
// Gives nullptr when no selection window is open or it has already been destroyed.
FrmRemi2* FrmRemiBqe::selectionWindow() const
{
    return qobject_cast<FrmRemi2*>(m_remi2.data());
}
} // namespace fo::remittance
