// The transfer window.
#include "transfer/ui/frmTransfert.h"

#include "app/rights/Rights.h"
#include "app/preferences/ui/FrmPreference.h"
#include "app/preferences/ui/PreferenceWindowContext.h"
#include "app/shared/PleaseWait.h"
#include "business/RecordServices.h"
#include "business/ui/PeriodFields.h"
#include "core/errors/ReportError.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/FormGrid.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "lists/ui/ListWindows.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdLabel.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"
#include "transfer/ui/frmGridTrans.h"
#include "transfer/ui/CriteriaWindowParts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace fo::transfer {

namespace {

// The window's height in twips. Aff_Form divides it by 15 to get pixels.
constexpr int NormalHeightTwips = 2985;

struct ModeChoice {
    char letter;
    const char* caption;
};
// "&Espèces" first, as the preferences build their lists.
constexpr ModeChoice modeChoices[] = { { 'E', "&Espèces" }, { 'C', "&Chèque" }, { 'B', "Carte &Bancaire" },
    { 'P', "&Prélèvement" }, { 'V', "&Virement" }, { 'L', "&L.C.R." }, { 'R', "L.C.&R. papier" }, { 'T', "&Traite" } };

// Every mode, in the same order as the edition window's list. It is used for types without mode
// preferences, or when none is enabled.
const QString AllModes = QStringLiteral("&Chèque;Carte &Bancaire;&Espèces;&Prélèvement;&Virement;&L.C.R.;L.C.&R. papier;&Traite");

} // namespace

QString PaymentModeChoices(const QString& thirdPartyType, const std::function<QString(const QString&)>& getPref)
{
    // Only "C" and "F" have mode preferences, read as MODRC or MODRF followed by the mode's
    // letter. Any other type gets "T&out;" and every mode.
    QString prefix;
    if (thirdPartyType == QLatin1String("C"))
        prefix = QStringLiteral("MODRC");
    else if (thirdPartyType == QLatin1String("F"))
        prefix = QStringLiteral("MODRF");
    else
        return QStringLiteral("T&out;") + AllModes;
    QStringList enabled;
    // With type "C" and only MODRCC and MODRCV set to "O", the result is
    // "T&out;&Chèque;&Virement". A null getPref counts as no mode enabled.
    for (const ModeChoice& m : modeChoices)
        if (getPref && getPref(prefix + QLatin1Char(m.letter)) == QLatin1String("O"))
            enabled << QString::fromUtf8(m.caption);
    return QStringLiteral("T&out;") + (enabled.isEmpty() ? AllModes : enabled.join(QLatin1Char(';')));
}

QString RemittedPaymentsDateNote()
{
    // The same note is shown by both windows, and only when remittances are managed.
    return QStringLiteral("Les règlements remis en banque sont choisis par la date de leur remise (ou d'encaissement) : "
                          "leurs écritures peuvent porter une date antérieure, celle du règlement.");
}

frmTransfert::frmTransfert(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmTransfert"));
    setWindowTitle(QStringLiteral("Transfert Comptable"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A test can replace the environment. Valider reads it on each run.
    environment = [] { return ProgramTransferEnvironment(); };
    auto* layout = new QVBoxLayout(this);
    auto* form = new QGridLayout;
    auto label = [&](int index, const QString& caption, int row) {
        Texte[index] = core::AddFormLabel(this, form, caption, row);
    };
    auto field = [&](int index, int type, const QString& param, int row, int column) {
        Saisie[index] = core::AddFormField(this, form, QStringLiteral("Saisie"), index, type, param, row, column);
    };
    AddDateAndBankRows(this, form, Texte, Saisie, QStringLiteral("Banque/Caisse"));
    label(6, QStringLiteral("Remis en banque:"), 2);
    Coche[0] = new forms::StdCoche(this);
    Coche[0]->setObjectName(QStringLiteral("Coche"));
    form->addWidget(Coche[0], 2, 1);
    label(7, QStringLiteral("Non remis:"), 3);
    Coche[1] = new forms::StdCoche(this);
    Coche[1]->setObjectName(QStringLiteral("Coche"));
    form->addWidget(Coche[1], 3, 1);
    label(8, QStringLiteral("Type Tiers:"), 4);
    field(8, 3, QString(), 4, 1);
    // Value "O" (set below) selects "T&out".
    Saisie[8]->setFormat(QStringLiteral("&Client;&Fournisseur;T&out;#F"));
    label(9, QStringLiteral("Mode de Paiement:"), 5);
    field(9, 3, QString(), 5, 1);
    form->addWidget(Saisie[9], 5, 1, 1, 3);
    layout->addLayout(form);
    NoteDates = new QLabel(RemittedPaymentsDateNote(), this);
    NoteDates->setObjectName(QStringLiteral("NoteDates"));
    NoteDates->setWordWrap(true);
    NoteDates->hide();
    layout->addWidget(NoteDates);

    PanelAffichage = new QWidget(this);
    PanelAffichage->setObjectName(QStringLiteral("PanelAffichage"));
    auto* panel = new QGridLayout(PanelAffichage);
    for (int r = 0; r < 3; ++r) {
        // columns[c] points at each label array, so columns[c][r] is column c of display row r.
        // This gives three rows of five labels for the last entries written.
        QLabel** columns[] = { DateTransfert, CompteTransfert, LibelleTransfert, DebitTransfert, CreditTransfert };
        const char* names[] = { "DateTransfert", "CompteTransfert", "LibelleTransfert", "DebitTransfert", "CreditTransfert" };
        for (int c = 0; c < 5; ++c) {
            columns[c][r] = new QLabel(PanelAffichage);
            columns[c][r]->setObjectName(QLatin1String(names[c]));
            panel->addWidget(columns[c][r], r, c);
        }
    }
    PanelAffichage->hide();
    layout->addWidget(PanelAffichage);

    auto* row = new QHBoxLayout;
    Bouton[8] = core::makeBouton(this, QStringLiteral("Préférences"), 8);
    Bouton[8]->setToolTip(QStringLiteral("Préférences du transfert"));
    Bouton[1] = core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    Bouton[0] = core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    row->addWidget(Bouton[8]);
    row->addStretch();
    row->addWidget(Bouton[1]);
    row->addWidget(Bouton[0]);
    layout->addLayout(row);
    connect(Bouton[1], &QPushButton::clicked, this, [this] { runGuarded([this] { Valider(); }); });
    connect(Bouton[0], &QPushButton::clicked, this, &QWidget::close);
    connect(Bouton[8], &QPushButton::clicked, this, [this] {
        runGuarded([this] {
            // Without PreferencesRight, the button does nothing.
            if (!app::CheckRightGranted(app::PreferencesRight))
                return;
            auto* preferences = new app::FrmPreference(app::preferenceWindowContext());
            // The preference window is opened on the TRANSFERT key, with this window passed to
            // Affiche.
            preferences->Affiche(this, QStringLiteral("TRANSFERT"));
        });
    });

    // Opening: the lists, the remittance preference and its boxes, today's dates.
    const QString menuFou = prefOf(QStringLiteral("MENUFOU"));
    Saisie[8]->setValue(vb::Variant(QStringLiteral("O")));
    // When MENUFOU is "N", the type field is disabled and stays at "O".
    Saisie[8]->setEnabled(menuFou != QLatin1String("N"));
    // RebuildModeList reads the type's value, so it runs after the type is set. The mode then
    // starts at "O".
    RebuildModeList();
    Saisie[9]->setValue(vb::Variant(QStringLiteral("O")));
    m_remis = prefOf(QStringLiteral("REMIS")) == QLatin1String("O");
    m_context.window = this;
    m_context.reportType = windowTitle();
    m_context.table = QStringLiteral("Journaux");
    // Saved criteria load before the dates are checked. Today fills only the dates still empty
    // after that.
    report::LoadDefaultCriteria(m_context);
    for (int i : { 0, 1 })
        if (Saisie[i]->text().trimmed().isEmpty())
            Saisie[i]->setValue(vb::Variant(vb::Today()));
    ConnectPeriodFields(this, Saisie);
    for (int i : { 0, 1 }) {
        // The recherche signal on a date opens the period list.
        connect(Saisie[i], &forms::StdSais::recherche, this, [this] { business::ShowPeriodList(this); });
        // Leaving a date for another field of the window closes its period list.
        connect(Saisie[i], &forms::StdSais::lostFocus, this, [this] {
            QWidget* now = QApplication::focusWidget();
            // The list closes only when the focus moves to a widget inside this same active
            // window. A move to another window is handled by event() on WindowDeactivate.
            if (isActiveWindow() && now && now->window() == this)
                business::ClosePeriodListOnDeactivate(this, this);
        });
    }
    // Leaving towards "Quitter" checks nothing, so the window can always be closed.
    connect(Saisie[3], &forms::StdSais::lostFocus, this, [this] {
        if (!isActiveWindow() || QApplication::focusWidget() == Bouton[0])
            return;
        // An entry error is reported before the syntax check, which would only fail on the same
        // text.
        if (Saisie[3]->ErreurSaisie()) {
            core::InputError(Saisie[3]);
            return;
        }
        // A criterion with bad syntax takes the focus back, so the user stays on it.
        if (!report::CheckCriteriaSyntax(Saisie[3], 255))
            Saisie[3]->setFocus();
    });
    Coche[0]->setEnabled(m_remis);
    Coche[1]->setEnabled(m_remis);
    NoteDates->setVisible(m_remis);
    const QString start = prefOf(QStringLiteral("TCRGL"));
    // TCRGL sets the starting boxes: "T" checks both, "R" only remitted, "N" only not remitted.
    // Any other value leaves both unchecked.
    Coche[0]->setValue(start == QLatin1String("T") || start == QLatin1String("R"));
    Coche[1]->setValue(start == QLatin1String("T") || start == QLatin1String("N"));
    // Without remittance management the boxes cannot be changed and the run does not read them:
    // they must not refuse it.
    if (!m_remis) {
        Coche[0]->setValue(1);
        Coche[1]->setValue(1);
    }
    // Valider sends the focus back here until another field takes it.
    m_lastCriterion = Saisie[0];
    core::RestoreFormPosition(this);
}

frmTransfert::~frmTransfert() = default;

QString frmTransfert::prefOf(const QString& key) const
{
    return business::recordServices().GetPref(key);
}

void frmTransfert::runGuarded(const std::function<void()>& action)
{
    RunGuarded(this, action);
}

void frmTransfert::RebuildModeList()
{
    const QString previous = Saisie[9]->value().isNull() ? QString() : Saisie[9]->value().toString();
    // A null type counts as "O", all types.
    const QString type = Saisie[8]->value().isNull() ? QStringLiteral("O") : Saisie[8]->value().toString().toUpper();
    Saisie[9]->setFormat(PaymentModeChoices(type, [this](const QString& k) { return prefOf(k); }) + QStringLiteral(";#F"));
    const QString format = Saisie[9]->format();
    // The previous mode is kept when its letter is still marked by '&' in the new list. Otherwise
    // the mode becomes "O". For example, with previous "V" and type "F" with only MODRFC on, the
    // format "T&out;&Chèque;#F" lacks "&V", so the mode becomes "O".
    const bool kept = !previous.isEmpty() && format.contains(QLatin1Char('&') + previous, Qt::CaseInsensitive);
    Saisie[9]->setValue(vb::Variant(kept ? previous : QStringLiteral("O")));
}

TransferCriteria frmTransfert::criteria() const
{
    TransferCriteria c;
    const vb::Variant mode = Saisie[9]->value();
    // A null or empty mode becomes "O". Otherwise the letter is upper-cased.
    c.mode = mode.isNull() || mode.toString().isEmpty() ? QStringLiteral("O") : mode.toString().toUpper();
    c.dateFrom = Saisie[0]->value().isNull() ? vb::Variant() : Saisie[0]->value();
    c.dateTo = Saisie[1]->value().isNull() ? vb::Variant() : Saisie[1]->value();
    const vb::Variant bank = Saisie[3]->value();
    // Only a null value becomes "Tout". Empty text is passed as it is, unlike frmEditJou.
    c.bankCriterion = bank.isNull() ? QStringLiteral("Tout") : bank.toString();
    c.remitted = Coche[0]->value() == 1;
    c.notRemitted = Coche[1]->value() == 1;
    const vb::Variant type = Saisie[8]->value();
    // A null type counts as "O". The transfer filters on the upper-cased letter.
    c.thirdPartyType = type.isNull() ? QStringLiteral("O") : type.toString().toUpper();
    c.fromTransfer = true;
    // The filter of the saved criteria, on the journals of the payments; a payment's field is
    // tested on each payment taken.
    if (m_context.filter)
        c.extraWhere = m_context.filter->SqlWhereOn(QStringLiteral("Reglement"));
    return c;
}

void frmTransfert::Valider()
{
    if (m_running)
        return;
    // The same check as the edition window: an unreadable date or criterion would be read as no
    // bound.
    if (!CriteriaFieldsReadable(Saisie))
        return;
    // With both boxes empty, no payment could be selected.
    if (Coche[0]->value() == 0 && Coche[1]->value() == 0) {
        core::ShowMessage(
            QStringLiteral("!#Sélectionnez au moins un état de règlement (Réglement Remis ou non remis en banque)."),
            QStringLiteral("Validation"));
        core::SetControlFocus(Coche[0]);
        return;
    }
    m_running = true;
    struct Reset {
        bool& flag;
        // The destructor clears m_running on every way out, including a vb::RuntimeError caught by
        // RunGuarded.
        ~Reset() { flag = false; }
    } reset { m_running };
    TransferRunHooks hooks;
    hooks.progress = this;
    // The run shows its progress through this window and asks the preview. The preview returns
    // true only when the user chose "Transférer".
    hooks.preview = [this](const EntryLines& lines) { return ShowEntryPreview(this, lines); };
    hooks.showPleaseWait = [](const QString& text) { app::ShowPleaseWait(text); };
    hooks.hidePleaseWait = [] { app::HidePleaseWait(); };
    // The outcome is kept in m_lastRun. The focus then goes back to the last criterion whatever
    // the result.
    m_lastRun = RunAccountingTransfer(environment(), criteria(), hooks);
    if (m_lastCriterion && m_lastCriterion->isEnabled())
        core::SetControlFocus(m_lastCriterion);
}

void frmTransfert::Aff_Form(int show)
{
    // 1 shows the panel and lets the window grow to fit it.
    if (show == 1) {
        PanelAffichage->show();
        adjustSize();
        return;
    }
    PanelAffichage->hide();
    for (int r = 0; r < 3; ++r)
        for (QLabel* l : { DateTransfert[r], CompteTransfert[r], LibelleTransfert[r], DebitTransfert[r], CreditTransfert[r] })
            l->clear();
    // Any other value hides the panel, clears its 15 labels, and sets the height back to 2985 / 15
    // = 199 pixels.
    resize(width(), NormalHeightTwips / 15);
}

void frmTransfert::Aff_Transvase(int from, int to)
{
    // Copies row from into row to, one column at a time.
    for (QLabel** column : { DateTransfert, CompteTransfert, LibelleTransfert, DebitTransfert, CreditTransfert })
        column[to]->setText(column[from]->text());
}

void frmTransfert::Aff_Ecriture(
    const QString& date, const QString& account, const QString& label, const QString& debit, const QString& credit)
{
    int row = 0;
    // A row counts as free when its date label is empty.
    while (row < 3 && !DateTransfert[row]->text().isEmpty())
        ++row;
    // When all three rows are full, rows 1 and 2 move up and the entry goes into row 2, so the
    // panel keeps the last three entries.
    if (row == 3) {
        Aff_Transvase(1, 0);
        Aff_Transvase(2, 1);
        row = 2;
    }
    DateTransfert[row]->setText(date);
    CompteTransfert[row]->setText(account);
    LibelleTransfert[row]->setText(label);
    DebitTransfert[row]->setText(debit);
    CreditTransfert[row]->setText(credit);
    // Repaints the panel so each entry shows as soon as it is written.
    Aff_Rafraichit();
}

void frmTransfert::Aff_Rafraichit()
{
    PanelAffichage->update();
}

void frmTransfert::FromQELListe(core::ListWindow& list, const QString&, int)
{
    // A pick replaces the whole bank/cash text, unlike frmEditJou, which appends to it.
    Saisie[3]->setText(report::PickListSelection(list));
    Saisie[3]->setFocus();
}

bool frmTransfert::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<forms::StdSais*>(watched);
    if (field && event->type() == QEvent::FocusIn) {
        m_lastCriterion = field;
        const bool date = field == Saisie[0] || field == Saisie[1];
        core::ShowStatusMessage(date ? QStringLiteral("F4 : Calendrier, Périodes prédefinies") : QString());
    } else if (field == Saisie[8] && event->type() == QEvent::FocusOut) {
        // Leaving the type field rebuilds the mode list for the type just chosen.
        RebuildModeList();
    } else if (field == Saisie[3] && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F4) {
        runGuarded([this] { lists::OpenSelectionList(this, this, QStringLiteral("LJOURN"), true); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmTransfert::keyPressEvent(QKeyEvent* event)
{
    if (core::FormKeyDown(this, event->key(), event->modifiers()))
        return;
    QWidget::keyPressEvent(event);
}

bool frmTransfert::event(QEvent* event)
{
    // The period list closes when another window takes the focus.
    if (event->type() == QEvent::WindowDeactivate)
        business::ClosePeriodListOnDeactivate(this, QApplication::activeWindow());
    return QWidget::event(event);
}

void frmTransfert::closeEvent(QCloseEvent* event)
{
    // Always accepted: nothing here refuses the close.
    ReleaseCriteriaWindow(this, m_context);
    event->accept();
}

} // namespace fo::transfer
