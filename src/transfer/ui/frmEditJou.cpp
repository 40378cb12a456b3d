// The journal edition window.
#include "transfer/ui/frmEditJou.h"

#include "app/company/CompanySession.h"
#include "app/shared/OutputChoice.h"
#include "app/shared/ui/ParamSetListChoice.h"
#include "business/BusinessHelpers.h"
#include "business/RecordServices.h"
#include "business/ui/PeriodFields.h"
#include "core/errors/ReportError.h"
#include "core/data/ValueHelpers.h"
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
#include "report/layouts/EditionParam.h"
#include "report/engine/EditionRequest.h"
#include "report/criteria/FreeReports.h"
#include "report/engine/ReportEngine.h"
#include "report/ui/frmEdtParam.h"
#include "transfer/ui/CriteriaWindowParts.h"
#include "transfer/ui/frmTransfert.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

namespace fo::transfer {

namespace {

// The parameter-set type of this edition. It fills lstParam, is checked by
// CheckEditionParamChoice, and is passed to the report run.
const QString ReportType = QStringLiteral("LCOMPTA");

QString textOf(const forms::StdSais* field)
{
    const vb::Variant v = field->value();
    // A null value reads as an empty string, so callers can test isEmpty() for both null and
    // blank.
    return v.isNull() ? QString() : v.toString();
}

} // namespace

frmEditJou::frmEditJou(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmEditJou"));
    setWindowTitle(QStringLiteral("Edition Comptable"));
    setAttribute(Qt::WA_DeleteOnClose);
    // environment and runEdition are public so a test can replace them. Valider and FROMQELIMPR
    // call them on each run, not here.
    environment = [] { return ProgramTransferEnvironment(); };
    runEdition = [](const QString& type, int number, const QString& output, report::ReportHost& host) {
        report::EditionRequest request;
        request.TypParam = type;
        request.NumParam = qint16(number);
        request.TypeSortie = output;
        // This window is passed as the host, so its FROMQELIMPR answers the report's requests. The
        // lambda returns false when the edition came out empty.
        request.FParent = &host;
        request.Titre = QStringLiteral("Edition Comptable");
        report::RunEdition(request);
        return !report::EditionIsEmpty();
    };
    auto* layout = new QVBoxLayout(this);
    auto* form = new QGridLayout;
    auto label = [&](int index, const QString& caption, int row) {
        Texte[index] = core::AddFormLabel(this, form, caption, row);
    };
    auto field = [&](int index, int type, const QString& param, int row, int column) {
        Saisie[index] = core::AddFormField(this, form, QStringLiteral("Saisie"), index, type, param, row, column);
    };
    AddDateAndBankRows(this, form, Texte, Saisie, QStringLiteral("Banque/Caisse:"));
    label(5, QStringLiteral("Mode de Paiement:"), 2);
    field(5, 3, QString(), 2, 1);
    form->addWidget(Saisie[5], 2, 1, 1, 3);
    Saisie[5]->setFormat(QStringLiteral("T&out;&Chèque;Carte &Bancaire;&Espèces;&Prélèvement;&Virement;&L.C.R.;L.C.&R. papier;&Traite;#F"));
    // The value is the letter marked by '&' in the format, so "O" selects "T&out". criteria()
    // falls back to the same letter.
    Saisie[5]->setValue(vb::Variant(QStringLiteral("O")));
    label(6, QStringLiteral("Remis en banque:"), 3);
    Coche[0] = new forms::StdCoche(this);
    Coche[0]->setObjectName(QStringLiteral("Coche"));
    // The boxes and lstParam get this window's event filter, so their focus is remembered in
    // m_lastCriterion.
    Coche[0]->installEventFilter(this);
    form->addWidget(Coche[0], 3, 1);
    label(7, QStringLiteral("Non remis:"), 4);
    Coche[1] = new forms::StdCoche(this);
    Coche[1]->setObjectName(QStringLiteral("Coche"));
    Coche[1]->installEventFilter(this);
    form->addWidget(Coche[1], 4, 1);
    label(9, QStringLiteral("Paramétrage:"), 5);
    lstParam = new QListWidget(this);
    lstParam->setObjectName(QStringLiteral("lstParam"));
    lstParam->installEventFilter(this);
    form->addWidget(lstParam, 5, 1, 1, 3);
    label(8, QStringLiteral("Sortie sur :"), 6);
    field(8, 3, QString(), 6, 1);
    Saisie[8]->setFormat(app::BuildOutputChoice());
    // "E" is also what Valider and message 11 use when the output field is empty.
    Saisie[8]->setValue(vb::Variant(QStringLiteral("E")));
    layout->addLayout(form);
    NoteDates = new QLabel(RemittedPaymentsDateNote(), this);
    NoteDates->setObjectName(QStringLiteral("NoteDates"));
    NoteDates->setWordWrap(true);
    NoteDates->hide();
    layout->addWidget(NoteDates);

    auto* row = new QHBoxLayout;
    // Each button's index is its place in this array. The row shows Sauvegarder, Restaurer and
    // Filtre on the left, then Valider and Quitter.
    const char* captions[] = { "&Quitter;Ech", "&Valider;F2", "&Sauvegarder;F7", "&Restaurer;F8", "&Filtre;F6" };
    for (int i = 0; i < 5; ++i)
        Bouton[i] = core::makeBouton(this, QString::fromUtf8(captions[i]), i);
    for (int i : { 2, 3, 4 })
        row->addWidget(Bouton[i]);
    row->addStretch();
    row->addWidget(Bouton[1]);
    row->addWidget(Bouton[0]);
    layout->addLayout(row);
    connect(Bouton[1], &QPushButton::clicked, this, [this] { runGuarded([this] { Valider(); }); });
    connect(Bouton[0], &QPushButton::clicked, this, &QWidget::close);
    for (int i : { 2, 3, 4 })
        connect(Bouton[i], &QPushButton::clicked, this, [this, i] {
            // Before saving, restoring or filtering, the focus goes back to the last criterion the
            // user was in.
            if (m_lastCriterion && m_lastCriterion->isEnabled())
                core::SetControlFocus(m_lastCriterion);
            runGuarded([this, i] {
                if (i == 2)
                    report::SaveCriteria(m_context);
                else if (i == 3)
                    report::RestoreCriteria(m_context);
                else
                    report::ShowEditionFilter(m_context);
            });
        });

    // Remittance management is on only when the REMIS preference is exactly "O".
    m_remis = business::recordServices().GetPref(QStringLiteral("REMIS")) == QLatin1String("O");
    Coche[0]->setEnabled(m_remis);
    Coche[1]->setEnabled(m_remis);
    NoteDates->setVisible(m_remis);
    // With remittances on, only the remitted box is checked at first.
    Coche[0]->setValue(m_remis ? 1 : 0);
    // Without remittance management the preparation does not read the boxes: they never refuse.
    if (!m_remis) {
        Coche[0]->setValue(1);
        Coche[1]->setValue(1);
    }
    fillParameterSets();
    m_context.window = this;
    m_context.filterButton = Bouton[4];
    m_context.reportType = windowTitle();
    m_context.table = QStringLiteral("Reglement");
    // Saved criteria load after the starting values are set, so they can override them. The dates
    // get today only if they are still empty afterwards.
    report::LoadDefaultCriteria(m_context);
    for (int i : { 0, 1 })
        if (textOf(Saisie[i]).trimmed().isEmpty())
            Saisie[i]->setValue(vb::Variant(vb::Today()));
    ConnectPeriodFields(this, Saisie);
    // The first date is where the buttons and Valider send the focus back until the user enters
    // another criterion.
    m_lastCriterion = Saisie[0];
    core::RestoreFormPosition(this);
}

frmEditJou::~frmEditJou() = default;

void frmEditJou::fillParameterSets()
{
    report::frmEdtParam::InitListe(lstParam, ReportType);
    // If InitListe leaves no current item, the first set is selected, so chosenParam() does not
    // fall back to 0.
    if (lstParam->count() > 0 && !lstParam->currentItem())
        lstParam->setCurrentRow(0);
}

void frmEditJou::runGuarded(const std::function<void()>& action)
{
    RunGuarded(this, action);
}

int frmEditJou::chosenParam() const
{
    const QListWidgetItem* item = lstParam->currentItem();
    // The set's number is kept in the item's UserRole data. With no current item the result is 0.
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

TransferCriteria frmEditJou::criteria() const
{
    TransferCriteria c;
    const QString mode = textOf(Saisie[5]).toUpper();
    // An empty mode becomes "O", the letter of "T&out".
    c.mode = mode.isEmpty() ? QStringLiteral("O") : mode;
    c.dateFrom = Saisie[0]->value().isNull() ? vb::Variant() : Saisie[0]->value();
    c.dateTo = Saisie[1]->value().isNull() ? vb::Variant() : Saisie[1]->value();
    const QString bank = textOf(Saisie[3]);
    c.bankCriterion = bank.isEmpty() ? QStringLiteral("Tout") : bank;
    c.remitted = Coche[0]->value() == 1;
    c.notRemitted = Coche[1]->value() == 1;
    // The edition always takes every third-party type ("O") and marks the run as not coming from a
    // transfer.
    c.thirdPartyType = QStringLiteral("O");
    c.fromTransfer = false;
    if (m_context.filter)
        c.extraWhere = m_context.filter->SqlWhere();
    return c;
}

void frmEditJou::Valider()
{
    // m_running blocks a second run started by an event handled while a run is in progress.
    if (m_running)
        return;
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
    app::ParamSetListChoice choice(lstParam);
    // The chosen parameter set is checked before anything is prepared.
    if (!app::CheckEditionParamChoice(ReportType, choice))
        return;
    m_running = true;
    struct Reset {
        bool& flag;
        // The destructor clears m_running on every way out of Valider, including a
        // vb::RuntimeError that RunGuarded catches.
        ~Reset() { flag = false; }
    } reset { m_running };
    const TransferEnvironment env = environment();
    // The work table suffix is kept because FROMQELIMPR builds the journal SQL on it when the
    // report asks.
    m_suffix = env.workTableSuffix;
    m_last = PrepareJournalEdition(env, criteria());
    // The focus goes back to the last criterion only when preparation succeeded.
    if (m_last.prepared && m_lastCriterion && m_lastCriterion->isEnabled())
        core::SetControlFocus(m_lastCriterion);
    // A failed preparation prints nothing: the work table no longer holds a journal.
    if (!m_last.prepared) {
        core::ShowMessage(QStringLiteral("!#La préparation des écritures a échoué :@aucune édition n'a été faite."), windowTitle());
        return;
    }
    // Only the first letter is kept, in upper case: "e" gives "E".
    const QString output = textOf(Saisie[8]).left(1).toUpper();
    std::vector<vb::Variant> args { vb::Variant(output.isEmpty() ? QStringLiteral("E") : output) };
    // The edition starts through the same message 11 that the report sends, with the output letter
    // as its only argument.
    FROMQELIMPR(11, args);
}

vb::Variant frmEditJou::FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG)
{
    // A missing argument reads as null, so a short ARG is never indexed past its end.
    auto arg = [&](size_t i) { return i < ARG.size() ? ARG[i] : vb::Variant(); };
    switch (Msg) {
    case 2: {
        const QString name = arg(0).isNull() ? QString() : arg(0).toString().trimmed().toUpper();
        // Message 2 asks for SQL by name. Only INITSQL and MYSQL get the journal query, built on
        // the last run's suffix and the chosen set. Other names get 0.
        if (name == QLatin1String("INITSQL") || name == QLatin1String("MYSQL"))
            return vb::Variant(JournalEditionSql(m_suffix, chosenParam()));
        return vb::Variant(qint16(0));
    }
    case 3: {
        // Message 3 asks for a criterion by number: 1 is the period name, 2 and 3 are the dates
        // with their century fixed, 4 is bank/cash, and 7 is the mode. Any other number gets 0.
        switch (arg(0).isNull() ? 0 : arg(0).toLong()) {
        case 1:
            return vb::Variant(textOf(Saisie[2]));
        case 2:
            return core::FixDateCentury(Saisie[0]->value());
        case 3:
            return core::FixDateCentury(Saisie[1]->value());
        case 4:
            return vb::Variant(textOf(Saisie[3]));
        case 7:
            return vb::Variant(textOf(Saisie[5]));
        default:
            return vb::Variant(qint16(0));
        }
    }
    case 9:
        // The saved filter's sort order, or empty when there is no filter.
        return vb::Variant(m_context.filter ? m_context.filter->SqlOrder() : QString());
    case 12:
        return report::ConvertCurrentRowAmount(ARG);
    case 13:
        return vb::Variant(business::ConvertAmountEuroFranc(ARG));
    case 11: {
        const QString output = arg(0).isNull() ? QStringLiteral("E") : arg(0).toString().left(1).toUpper();
        // If runEdition is unset, nothing runs and no message appears. A false result means no
        // data matched.
        if (runEdition && !runEdition(ReportType, chosenParam(), output, *this))
            core::ShowMessage(QStringLiteral("!#Aucune donnée correspondant aux@critères sélectionnés n'a été trouvée."), windowTitle());
        return vb::Variant(qint16(0));
    }
    default:
        return vb::Variant(qint16(0));
    }
}

void frmEditJou::FromQELListe(core::ListWindow& list, const QString&, int)
{
    const vb::Variant id = list.GetID();
    // A list closed without a choice gives a null or empty ID and changes nothing.
    if (id.isNull() || id.isEmpty())
        return;
    const QString current = textOf(Saisie[3]).trimmed();
    const QString code = id.toString().trimmed();
    // Picks are appended with ';' unless the field is empty or says "Tout". From "Tout", picking
    // 401 gives "401", and then picking 512 gives "401;512".
    const bool all = current.isEmpty() || current.compare(QLatin1String("Tout"), Qt::CaseInsensitive) == 0;
    Saisie[3]->setValue(vb::Variant(all ? code : current + QLatin1Char(';') + code));
}

bool frmEditJou::eventFilter(QObject* watched, QEvent* event)
{
    // The list and the two boxes are remembered as the last criterion too. StdSais fields are
    // handled in the branch below.
    if (event->type() == QEvent::FocusIn && (watched == lstParam || watched == Coche[0] || watched == Coche[1]))
        m_lastCriterion = static_cast<QWidget*>(watched);
    auto* field = qobject_cast<forms::StdSais*>(watched);
    if (field && event->type() == QEvent::FocusIn) {
        m_lastCriterion = field;
        const bool date = field == Saisie[0] || field == Saisie[1];
        core::ShowStatusMessage(date ? QStringLiteral("F4 : Calendrier, Périodes prédefinies") : QString());
    } else if ((field == Saisie[0] || field == Saisie[1]) && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F4) {
        // F4 on a date opens the period list. Returning true keeps the field from seeing the key.
        runGuarded([this] { business::ShowPeriodList(this); });
        return true;
    } else if (field == Saisie[3] && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F4) {
        // F4 on the bank/cash field opens the LJOURN list. Its pick comes back through
        // FromQELListe.
        runGuarded([this] { lists::OpenSelectionList(this, this, QStringLiteral("LJOURN"), true); });
        return true;
    } else if (watched == lstParam && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return in the list starts the edition instead of being taken by the list.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            runGuarded([this] { Valider(); });
            return true;
        }
        // Up on the first row or Down on the last row leaves the list, moving to the output field
        // or the first date.
        if (key == Qt::Key_Up && lstParam->currentRow() <= 0) {
            core::SetControlFocus(Saisie[8]);
            return true;
        }
        if (key == Qt::Key_Down && lstParam->currentRow() >= lstParam->count() - 1) {
            core::SetControlFocus(Saisie[0]);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool frmEditJou::event(QEvent* event)
{
    // Its period list goes when another window takes the focus.
    if (event->type() == QEvent::WindowDeactivate)
        business::ClosePeriodListOnDeactivate(this, QApplication::activeWindow());
    return QWidget::event(event);
}

void frmEditJou::keyPressEvent(QKeyEvent* event)
{
    // FormKeyDown handles the form's shortcut keys first. Any key it does not handle goes to
    // QWidget.
    if (core::FormKeyDown(this, event->key(), event->modifiers()))
        return;
    QWidget::keyPressEvent(event);
}

void frmEditJou::closeEvent(QCloseEvent* event)
{
    // Always accepted: the criteria window does not refuse to close.
    ReleaseCriteriaWindow(this, m_context);
    event->accept();
}

} // namespace fo::transfer
