// The supplier payment letters windows.
#include "receivables/ui/FrmLettre.h"

#include "app/rights/Rights.h"
#include "app/preferences/ui/PreferenceWindowContext.h"
#include "app/preferences/ui/FrmPreference.h"
#include "app/preferences/ui/frmPrefvisu.h"
#include "app/shared/OutputChoice.h"
#include "app/shared/ui/ParamSetListChoice.h"
#include "business/BusinessHelpers.h"
#include "business/ClsJournal.h"
#include "business/DatePeriods.h"
#include "business/LookupLists.h"
#include "business/RecordServices.h"
#include "business/ui/PeriodFields.h"
#include "business/ui/frmCalendrier.h"
#include "core/errors/ReportError.h"
#include "core/data/ValueHelpers.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/FormGrid.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdLabel.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Format.h"
#include "platform/vb/RuntimeError.h"
#include "core/data/CriteriaSql.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShowEvent>
#include <QListWidget>
#include <QVBoxLayout>

namespace fo::receivables {

namespace {

// Collects the criteria of a run of supplier letters, lists the open due dates they find, and
// prints the chosen ones, optionally creating the matching payments. FrmLettre::Valider checks the
// fields, then GetEcheance snapshots them into m_run.settings, builds the candidate SQL from the
// period, the code and account criteria and the saved filter, reads the lines into m_run and fills
// the FrmLettre2 list. FrmLettre2::Valider hands the parent's output to FROMQELIMPR with message
// 11, which marks the selected lines and checks rights. It then refuses a run whose payment fields
// differ from that snapshot, prints, and generates payments only for a print whose output is not
// "E". setTypeEdition decides the kind (title, cheque field, bank preference, report type) that
// every later step reads from m_kind.
QString textOf(const forms::StdSais* field)
{
    const vb::Variant v = field->value();
    return v.isNull() ? QString() : v.toString();
}

// A null value and a value of spaces both count as blank.
bool blank(const forms::StdSais* field)
{
    return textOf(field).trimmed().isEmpty();
}

// Only a value typed as a date is reformatted; anything else, such as a partly typed date, is
// passed on as its raw text.
QString dateText(const forms::StdSais* field, const QString& format = QStringLiteral("dd/mm/yy"))
{
    const vb::Variant v = field->value();
    if (!v.isNull() && v.isDate())
        return vb::Format(v, format);
    return textOf(field);
}

} // namespace

// Field and label indexes are fixed and used across the file: 0 and 1 the due-date bounds, 2 the
// period name, 3 the code criteria, 4 the account criteria, 6 the print date, 7 the bank, 8 the
// first cheque number, 9 the output. Texte has no entries at 1 and 2, so only the listed indexes
// may be dereferenced.
FrmLettre::FrmLettre(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("FrmLettre"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QGridLayout;
    // The index stored into Texte is independent of the grid row, so labels 5 and 6 sit in rows 4
    // and 3.
    auto label = [&](int index, const QString& caption, int row) {
        Texte[size_t(index)] = core::AddFormLabel(this, form, caption, row);
    };
    auto field = [&](int index, int type, const QString& param, int row, int column) {
        Saisie[size_t(index)] = core::AddFormField(this, form, QStringLiteral("Saisie"), index, type, param, row, column);
    };
    label(0, QStringLiteral("Echéance du :"), 0);
    field(0, 2, QStringLiteral("D JMA RCH Obl=N"), 0, 1);
    field(1, 2, QStringLiteral("D JMA RCH Obl=N"), 0, 2);
    field(2, 0, QStringLiteral("A30"), 0, 3);
    label(3, QStringLiteral("Code fournisseur:"), 1);
    field(3, 0, QStringLiteral("A255@FILTRE RCH Sel=-1"), 1, 1);
    label(4, QStringLiteral("Compte:"), 2);
    field(4, 0, QStringLiteral("A255@FILTRE RCH Sel=-1"), 2, 1);
    label(6, QStringLiteral("Date d'édition:"), 3);
    field(6, 2, QStringLiteral("D JMA RCH Obl=N"), 3, 1);
    label(5, QStringLiteral("Gén. des règlements:"), 4);
    CocheEcr = new forms::StdCoche(this);
    CocheEcr->setObjectName(QStringLiteral("CocheEcr"));
    form->addWidget(CocheEcr, 4, 1);
    label(7, QStringLiteral("Banque :"), 5);
    field(7, 0, QStringLiteral("A5@CODE Car=M RCH"), 5, 1);
    label(8, QStringLiteral("Numéro Chèque:"), 6);
    field(8, 0, QStringLiteral("A15"), 6, 1);
    label(9, QStringLiteral("Sortie sur :"), 7);
    // Its choices are set below from BuildOutputChoice, once all fields exist.
    field(9, 3, QString(), 7, 1);
    auto* paramLabel = new forms::StdLabel(QStringLiteral("Paramétrage:"), this);
    form->addWidget(paramLabel, 8, 0);
    lstParam = new QListWidget(this);
    lstParam->setObjectName(QStringLiteral("lstParam"));
    form->addWidget(lstParam, 8, 1, 1, 3);
    layout->addLayout(form);

    auto* row = new QHBoxLayout;
    // The index in this array is the Bouton index: 0 quit, 1 validate, 2 save, 3 restore, 4
    // filter, 5 preferences.
    const char* captions[] = { "&Quitter;Ech", "&Valider;F2", "&Sauvegarder;F7", "&Restaurer;F8", "&Filtre;F6", "&Préférences" };
    for (int i = 0; i < 6; ++i)
        Bouton[size_t(i)] = core::makeBouton(this, QString::fromUtf8(captions[i]), i);
    // The button row is laid out in a different order from the indexes: preferences and the three
    // criteria buttons on the left, validate and quit after the stretch.
    for (int i : { 5, 2, 3, 4 })
        row->addWidget(Bouton[size_t(i)]);
    // Without a criteria factory m_criteria stays null: the save, restore and filter buttons are
    // disabled and their handlers return at once.
    if (letterServices().criteria)
        m_criteria = letterServices().criteria(this, Bouton[4]);
    for (int i : { 2, 3, 4 }) {
        Bouton[size_t(i)]->setEnabled(m_criteria != nullptr);
        connect(Bouton[size_t(i)], &QPushButton::clicked, this, [this, i] {
            if (!m_criteria)
                return;
            if (m_lastField && m_lastField->isEnabled())
                core::SetControlFocus(m_lastField);
            // Only a vb::RuntimeError is caught; ReportError may close the window (see
            // runGuarded).
            runGuarded(QStringLiteral(" (BC)"), [this, i] {
                if (i == 2)
                    m_criteria->save();
                else if (i == 3)
                    m_criteria->restore();
                else
                    m_criteria->showFilter();
            });
        });
    }
    row->addStretch();
    row->addWidget(Bouton[1]);
    row->addWidget(Bouton[0]);
    layout->addLayout(row);
    connect(Bouton[1], &QPushButton::clicked, this, [this] { runGuarded(QStringLiteral(" (BC)"), [this] { Valider(); }); });
    connect(Bouton[0], &QPushButton::clicked, this, &QWidget::close);
    connect(Bouton[5], &QPushButton::clicked, this, [this] {
        runGuarded(QStringLiteral(" (BC)"), [this] {
            if (!app::CheckRightGranted(app::PreferencesRight))
                return;
            // The grouping preference is read again once Affiche returns, so a change to it counts
            // for the next GetEcheance.
            auto* preferences = new app::frmPrefvisu(app::preferenceWindowContext());
            preferences->Affiche(this, QStringLiteral("EDITLETTRE"));
            ReadGrouping();
        });
    });
    connect(CocheEcr, &forms::StdCoche::valueChanged, this, [this] { CocheEcrChanged(); });

    // Default state: output "I", the default period, "Tout" in both criteria (which FromQELListe
    // replaces rather than extends) and today as print date.
    Saisie[9]->setFormat(app::BuildOutputChoice(true, false, false));
    Saisie[9]->setValue(vb::Variant(QStringLiteral("I")));
    Saisie[2]->setValue(vb::Variant(business::DefaultPeriodName));
    Saisie[3]->setValue(vb::Variant(QStringLiteral("Tout")));
    Saisie[4]->setValue(vb::Variant(QStringLiteral("Tout")));
    Saisie[6]->setValue(vb::Variant(vb::Today()));
    // Ties the two date bounds to the period name field; the handlers below react only to typing
    // (textEdited), not to values set by code such as a period choice.
    business::RegisterPeriodFields(QStringLiteral("DATEJMA"), Saisie[0], Saisie[1], Saisie[2]);
    for (int i : { 0, 1 })
        connect(Saisie[size_t(i)], &QLineEdit::textEdited, this,
                [this, i] { business::ClearPeriodOnDateChange(Saisie[size_t(i)]); });
    // Created before setTypeEdition; it has no Qt parent (see its constructor), so the destructor
    // deletes it.
    m_choice = new FrmLettre2(this);
    // Kind 0 until the menu passes another TypeEdition; m_defaultLoaded is still false, so no
    // saved criteria are loaded before the first show.
    setTypeEdition(0);
    core::RestoreFormPosition(this);
}

// m_choice is a top-level window not owned through Qt parenting; the QPointer is null if it was
// already destroyed, so it is deleted at most once.
FrmLettre::~FrmLettre()
{
    if (m_choice)
        delete m_choice;
}

// Everything that depends on the kind is refreshed here: title, the cheque-number row, the
// grouping preference, the default bank (only when the bank field is blank), and the parameter
// sets of the kind's report type.
void FrmLettre::setTypeEdition(int type)
{
    m_kind = LetterKindOf(type);
    setWindowTitle(m_kind.windowTitle);
    const bool cheques = m_kind.chequeNumber();
    Texte[8]->setVisible(cheques);
    Saisie[8]->setVisible(cheques);
    ReadGrouping();
    CocheEcrChanged();
    fillParameterSets();
    // Each kind keeps its own saved sets, under its caption; the menu sets the kind before showing.
    if (m_criteria && m_defaultLoaded)
        m_criteria->loadDefault();
}

// The default saved criteria are loaded once, at the first show; later shows keep what the user
// changed.
void FrmLettre::showEvent(QShowEvent* event)
{
    if (m_criteria && !m_defaultLoaded) {
        m_defaultLoaded = true;
        m_criteria->loadDefault();
    }
    QWidget::showEvent(event);
}

// Only "TypeEdition" is recognised, in any case; a value that is not a number gives toInt's 0, so
// kind 0.
void FrmLettre::setParameter(const QString& name, const QString& value)
{
    if (name.compare(QLatin1String("TypeEdition"), Qt::CaseInsensitive) == 0)
        setTypeEdition(value.trimmed().toInt());
}

QString FrmLettre::parameter(const QString& name) const
{
    return name.compare(QLatin1String("TypeEdition"), Qt::CaseInsensitive) == 0 ? QString::number(m_kind.typeEdition)
                                                                                : QString();
}

// Grouping is on unless the preference is exactly "N"; an empty preference leaves it on.
void FrmLettre::ReadGrouping()
{
    m_run.settings.grouping = business::recordServices().GetPref(QStringLiteral("EDTLET")) != QLatin1String("N");
}

// The list is rebuilt for the current report type; the first set is selected when the provider
// left none current, so chosenParam has a value whenever the list is not empty.
void FrmLettre::fillParameterSets()
{
    lstParam->clear();
    if (letterServices().paramSets)
        letterServices().paramSets(lstParam, m_kind.reportType);
    if (lstParam->count() > 0 && !lstParam->currentItem())
        lstParam->setCurrentRow(0);
}

// 0 means no set: FROMQELIMPR then skips the edition call.
int FrmLettre::chosenParam() const
{
    const QListWidgetItem* item = lstParam->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

// Only the first letter counts, uppercased: "i..." gives "I"; an empty field gives "E".
QString FrmLettre::output() const
{
    const QString o = textOf(Saisie[9]).left(1).toUpper();
    return o.isEmpty() ? QStringLiteral("E") : o;
}

// Unchecking clears the bank and cheque number; checking again refills only the bank, from this
// kind's bank preference, and only when it is blank.
void FrmLettre::CocheEcrChanged()
{
    const bool on = CocheEcr->value() != 0;
    Saisie[7]->setEnabled(on);
    Saisie[8]->setEnabled(on);
    if (on) {
        if (blank(Saisie[7]))
            Saisie[7]->setValue(vb::Variant(business::recordServices().GetPref(m_kind.bankPrefKey)));
    } else {
        Saisie[7]->setValue(vb::Variant(QString()));
        Saisie[8]->setValue(vb::Variant(QString()));
    }
}

// Any exception other than vb::RuntimeError passes through; a ReportError result of 1 closes the
// window.
void FrmLettre::runGuarded(const QString& tag, const std::function<void()>& action)
{
    try {
        action();
    } catch (const vb::RuntimeError& error) {
        if (core::ReportError(error, tag) == 1)
            close();
    }
}

// Checks run in this order and stop at the first refusal, which shows a message and focuses the
// field: account criteria, print date, then, when payments are generated, bank, journal lookup and
// cheque number, then the parameter set. Only when all pass is GetEcheance called, so the snapshot
// of settings is always of validated fields.
bool FrmLettre::Valider()
{
    auto refuse = [this](forms::StdSais* field, const QString& text) {
        core::ShowMessage(text, QStringLiteral("Validation"));
        core::SetControlFocus(field);
        return false;
    };
    if (blank(Saisie[4]))
        return refuse(Saisie[4], QStringLiteral("!#sélectionnez au moins un compte Fournisseur . "));
    if (blank(Saisie[6]) || !Saisie[6]->value().isDate())
        return refuse(Saisie[6], QStringLiteral("!#Veuillez saisir une date d'édition . "));
    const bool generate = CocheEcr->value() != 0;
    if (generate) {
        if (blank(Saisie[7]))
            return refuse(Saisie[7], QStringLiteral("!#Le code de la banque doit être renseigné . "));
        // An unknown code is offered for creation; the payments are a bank's, never a cash desk's.
        QString code = textOf(Saisie[7]).trimmed();
        business::ClsJournal journal;
        // InitIdSaisi may rewrite code, and the field takes that value back whether the journal
        // was found or not.
        const bool found = journal.InitIdSaisi(code, this, {}, false);
        Saisie[7]->setValue(vb::Variant(code));
        if (!found) {
            core::SetControlFocus(Saisie[7]);
            return false;
        }
        if (m_kind.chequeNumber()) {
            if (blank(Saisie[8]))
                return refuse(Saisie[8], QStringLiteral("!#Le numéro de chèque doit être renseigné . "));
            // Digits only: a sign would number the cheques below zero, away from the journal's counter.
            const QString typed = textOf(Saisie[8]).trimmed();
            // "000120" passes; "-5", "12a" and a 16-digit number fail. An empty number never
            // reaches here: the blank test refused it first.
            bool number = typed.size() <= 15;
            for (const QChar c : typed)
                number = number && c >= QLatin1Char('0') && c <= QLatin1Char('9');
            if (!number)
                return refuse(Saisie[8], QStringLiteral("!#Le numéro de chèque doit être un nombre . "));
        }
    }
    // CheckEditionParamChoice shows its own message, so a refusal here returns without one.
    app::ParamSetListChoice sets(lstParam);
    if (!app::CheckEditionParamChoice(m_kind.reportType, sets))
        return false;
    GetEcheance();
    return true;
}

// Starts from the current settings so that the grouping, set by ReadGrouping, and any field not
// listed here keep their value.
LetterRunSettings FrmLettre::settingsFromFields() const
{
    LetterRunSettings s = m_run.settings;
    s.typeEdition = m_kind.typeEdition;
    s.generate = CocheEcr->value() != 0;
    s.printDate = Saisie[6]->value().toDate().datePart();
    // Stored trimmed and uppercased; paymentFieldsChanged compares with the same normalisation, so
    // "bq1 " later equals the stored "BQ1".
    s.bank = textOf(Saisie[7]).trimmed().toUpper();
    s.firstCheque = m_kind.chequeNumber() ? textOf(Saisie[8]).trimmed() : QString();
    s.periodName = textOf(Saisie[2]);
    s.dateFrom = dateText(Saisie[0]);
    s.dateTo = dateText(Saisie[1]);
    s.codeCriteria = textOf(Saisie[3]);
    s.accountCriteria = textOf(Saisie[4]);
    return s;
}

// Generation flag and print date are always compared; a print date that is no longer a date counts
// as changed. Bank and cheque number matter only when generation was on at validation, and the
// cheque number only for kinds that use it.
bool FrmLettre::paymentFieldsChanged() const
{
    const LetterRunSettings& checked = m_run.settings;
    if ((CocheEcr->value() != 0) != checked.generate || !Saisie[6]->value().isDate()
        || Saisie[6]->value().toDate().datePart().serial() != checked.printDate.serial())
        return true;
    if (!checked.generate)
        return false;
    return textOf(Saisie[7]).trimmed().toUpper() != checked.bank
        || (m_kind.chequeNumber() && textOf(Saisie[8]).trimmed() != checked.firstCheque);
}

// The settings snapshot taken here is what FROMQELIMPR later checks the fields against; it is
// taken before the database test, so it is updated even when no database is open.
void FrmLettre::GetEcheance()
{
    ReadGrouping();
    m_run.settings = settingsFromFields();
    // With their century: the fields show two digits of it.
    QString from = dateText(Saisie[0], QStringLiteral("dd/mm/yyyy"));
    QString to = dateText(Saisie[1], QStringLiteral("dd/mm/yyyy"));
    // The bounds go in with four-digit years so the SQL never depends on the two-digit display.
    const QString period = business::PeriodSqlClause(from, false, to, false, QStringLiteral("Echeance.DateP"));
    const QString table = QStringLiteral("Echeance");
    const QString sql = LetterCandidateSql(m_kind.typeEdition, period, m_run.settings.printDate,
        core::CriteriaToSql(textOf(Saisie[3]), table, QStringLiteral("Code")),
        core::CriteriaToSql(textOf(Saisie[4]), table, QStringLiteral("Compte"), true, false, 9),
        m_criteria ? m_criteria->filterWhere() : QString());
    std::shared_ptr<dao::Database> db = business::recordServices().Database();
    if (!db)
        return;
    m_run.ReadCandidates(*db, sql);
    // m_choice is a QPointer: if the list window was destroyed, a new one is made.
    if (!m_choice)
        m_choice = new FrmLettre2(this);
    m_choice->fill(m_run.lines);
    m_choice->show();
}

// Messages 12 and 13 convert amounts, 11 starts the print, and any other message goes to the run.
// Message 11 returns 0 on every path, whatever happened.
vb::Variant FrmLettre::FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG)
{
    if (Msg == 12)
        return convertedAmount(ARG);
    if (Msg == 13)
        return vb::Variant(business::ConvertAmountEuroFranc(ARG));
    if (Msg != 11)
        return m_run.FROMQELIMPR(Msg, ARG);
    // A missing or null first argument falls back to the output field, through output(), so "E"
    // when it is empty.
    const QString out = ARG.empty() || ARG[0].isNull() ? output() : ARG[0].toString().left(1).toUpper();
    // Reset first so lastGeneration never shows the payments of an earlier run.
    m_lastGeneration = {};
    // Each list line names its due date: what is printed is what the line shows.
    if (m_choice)
        for (LetterLine& line : m_run.lines)
            line.selected = m_choice->SelectedDueDate(line.numEch);
    // The letter right is always required; the payment right only when the output is not "E".
    if (!m_run.CheckLetterRight() || (out != QLatin1String("E") && !m_run.CheckPaymentRight()))
        return vb::Variant(qint16(0));
    // The fields the payments take were checked when the due dates were read: changed since,
    // the letters would print and pay what nobody checked.
    if (paymentFieldsChanged()) {
        core::ShowMessage(QStringLiteral("!#Les critères de paiement ont changé depuis le choix des échéances.@Validez à nouveau."),
            windowTitle());
        return vb::Variant(qint16(0));
    }
    LetterPrintOutcome printed;
    // Without the edition service or with no parameter set chosen, printed stays
    // default-constructed.
    if (letterServices().runEdition && chosenParam() != 0)
        printed = letterServices().runEdition(m_kind.reportType, chosenParam(), out, m_kind.runTitle, m_run);
    if (printed.empty) {
        core::ShowMessage(QStringLiteral("!#Aucune donnée correspondant aux@critères sélectionnés n'a été trouvée."), windowTitle());
        return vb::Variant(qint16(0));
    }
    // Payments follow a print that went to its end on paper, never a preview.
    if (printed.cancelled) {
        core::ShowMessage(QStringLiteral("!#L'édition a été interrompue :@aucun règlement n'a été créé."), windowTitle());
        return vb::Variant(qint16(0));
    }
    // The print went to its end but no payments are wanted, or the output was "E".
    if (out == QLatin1String("E") || !m_run.settings.generate)
        return vb::Variant(qint16(0));
    m_lastGeneration = m_run.GenereReglement();
    // The next cheque number keeps the width typed: "000120" typed and 125 next gives "000125"; a
    // next number wider than the typed one is shown unpadded.
    if (m_lastGeneration.nextCheque > 0 && m_kind.chequeNumber()) {
        const int width = int(textOf(Saisie[8]).trimmed().size());
        const QString next = QString::number(m_lastGeneration.nextCheque);
        Saisie[8]->setValue(vb::Variant(next.size() >= width ? next : QString(width - next.size(), QLatin1Char('0')) + next));
    }
    // At most ten suppliers are named, separated by '@' in the message text.
    if (!m_lastGeneration.leftOut.isEmpty())
        core::ShowMessage(QStringLiteral("!#Les règlements de ces fournisseurs n'ont pas été créés :@")
                + m_lastGeneration.leftOut.mid(0, 10).join(QLatin1Char('@')),
            windowTitle() + QStringLiteral(" (GR)"));
    return vb::Variant(qint16(0));
}

// ARG[1] names the field, ARG[2] optionally gives a value. For "[Echeance].[MontantDev]" the table
// part becomes "Echeance", and the row of the due date being printed is read by NumEch. A due date
// that is 0, another table, a field without a dot, or an empty result leaves no row. With neither
// a row nor a value the result is an empty string.
vb::Variant FrmLettre::convertedAmount(const std::vector<vb::Variant>& ARG)
{
    const QString field = ARG.size() > 1 && !ARG[1].isNull() ? ARG[1].toString().trimmed() : QString();
    if (field.isEmpty())
        return vb::Variant(QString());
    const std::optional<vb::Variant> value = ARG.size() > 2 ? std::optional(ARG[2]) : std::nullopt;
    // The run hands no record: a due-date field is read on the due date the letter prints.
    std::unique_ptr<dao::Recordset> row;
    const QString table = field.section(QLatin1Char('.'), 0, 0).remove(QLatin1Char('[')).remove(QLatin1Char(']')).trimmed();
    const std::shared_ptr<dao::Database> db = business::recordServices().Database();
    if (field.contains(QLatin1Char('.')) && table.compare(QLatin1String("Echeance"), Qt::CaseInsensitive) == 0 && db
        && m_run.currentDueDate() != 0) {
        row = db->OpenRecordset(QStringLiteral("SELECT * FROM Echeance WHERE NumEch = ")
                + jet::JetQuote::integer(m_run.currentDueDate()),
            dao::dbOpenSnapshot);
        if (row && row->isEOF())
            row.reset();
    }
    if (!row && !value)
        return vb::Variant(QString());
    return vb::Variant(business::ConvertItemAmounts(row.get(), field, value));
}

// m_pickField is set by eventFilter before the list opens. A bank pick replaces the field; a code
// or account pick is appended with a comma, so "F001" then "F002" gives "F001,F002", while "Tout"
// or an empty field is replaced. Any pick field other than "bank" or "code" targets the account
// criteria.
void FrmLettre::FromQELListe(core::ListWindow& list, const QString&, int)
{
    const vb::Variant id = list.GetID();
    if (id.isNull() || id.isEmpty())
        return;
    const QString code = id.toString().trimmed();
    if (m_pickField == QLatin1String("bank")) {
        Saisie[7]->setValue(vb::Variant(code));
        return;
    }
    forms::StdSais* target = m_pickField == QLatin1String("code") ? Saisie[3] : Saisie[4];
    const QString current = textOf(target).trimmed();
    const bool all = current.isEmpty() || current.compare(QLatin1String("Tout"), Qt::CaseInsensitive) == 0;
    target->setValue(vb::Variant(all ? code : current + QLatin1Char(',') + code));
}

// Only entry fields are handled; any other watched object falls through to QWidget.
bool FrmLettre::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<forms::StdSais*>(watched);
    if (field && event->type() == QEvent::FocusIn) {
        m_lastField = field;
        // The last focused field is what the criteria buttons focus again before acting.
        const bool date = field == Saisie[0] || field == Saisie[1];
        core::ShowStatusMessage(date ? QStringLiteral("F4 : Calendrier, périodes prédéfinies") : QString());
    } else if (field && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F4) {
        // F4 is consumed for dates (period list), the print date (calendar) and the three lookup
        // fields; on any other field it falls through.
        if (field == Saisie[0] || field == Saisie[1]) {
            runGuarded(QStringLiteral(" (FKD)"), [this] { business::ShowPeriodList(this); });
            return true;
        }
        if (field == Saisie[6]) {
            business::PopupCalendrier(this, Saisie[6]);
            return true;
        }
        QString code, filter;
        if (field == Saisie[3]) {
            m_pickField = QStringLiteral("code");
            code = QStringLiteral("GLFOU");
        } else if (field == Saisie[4]) {
            m_pickField = QStringLiteral("compte");
            code = QStringLiteral("CLPC");
        } else if (field == Saisie[7]) {
            m_pickField = QStringLiteral("bank");
            code = QStringLiteral("LJOURN");
            // Banks only.
            filter = QStringLiteral("Journaux.FlCaisse =0");
        }
        if (!code.isEmpty()) {
            // Capturing by reference holds because ShowLookupList is called within runGuarded,
            // before code and filter go out of scope.
            runGuarded(QStringLiteral(" (FKD)"), [&] { business::ShowLookupList(code, this, true, filter, this); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool FrmLettre::event(QEvent* event)
{
    // Its period list goes when another window takes the focus.
    if (event->type() == QEvent::WindowDeactivate)
        business::ClosePeriodListOnDeactivate(this, QApplication::activeWindow());
    return QWidget::event(event);
}

// FormKeyDown gets the first chance at each key; a key it does not take goes to QWidget.
void FrmLettre::keyPressEvent(QKeyEvent* event)
{
    if (core::FormKeyDown(this, event->key(), event->modifiers()))
        return;
    QWidget::keyPressEvent(event);
}

// The due-date list is a separate top-level window, so it is hidden here; the window itself is
// deleted after closing (WA_DeleteOnClose) and its destructor deletes the list.
void FrmLettre::closeEvent(QCloseEvent* event)
{
    if (m_choice)
        m_choice->hide();
    core::SaveFormPosition(this);
    business::ReleasePeriodWindow(this);
    core::ShowStatusMessage(QString());
    core::WindowClosed(this);
    event->accept();
}

// --- The choice of due dates ------------------------------------------------------------------

FrmLettre2::FrmLettre2(FrmLettre* parent) : QWidget(nullptr, Qt::Window), m_parent(parent)
{
    // A top-level window without a Qt parent; m_parent is a QPointer, so the list works on after
    // the criteria window is gone and Valider then prints nothing.
    setObjectName(QStringLiteral("FrmLettre2"));
    setWindowTitle(QStringLiteral("Echéances à Editer"));
    auto* layout = new QVBoxLayout(this);
    List = new QListWidget(this);
    List->setObjectName(QStringLiteral("List"));
    // MultiSelection: each click toggles one line without any modifier key.
    List->setSelectionMode(QAbstractItemView::MultiSelection);
    layout->addWidget(List);
    auto* row = new QHBoxLayout;
    Bouton[2] = core::makeBouton(this, QStringLiteral("&Selection;F9"), 2);
    Bouton[1] = core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    Bouton[0] = core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    row->addWidget(Bouton[2]);
    row->addStretch();
    row->addWidget(Bouton[1]);
    row->addWidget(Bouton[0]);
    layout->addLayout(row);
    connect(Bouton[2], &QPushButton::clicked, this, [this] { ToggleSelection(); });
    // A vb::RuntimeError is reported here but never closes either window, unlike
    // FrmLettre::runGuarded.
    connect(Bouton[1], &QPushButton::clicked, this, [this] {
        try {
            Valider();
        } catch (const vb::RuntimeError& e) {
            core::ReportError(e, QStringLiteral(" (BC)"));
        }
    });
    // Quit only hides: the lines and their selection stay until the next fill.
    connect(Bouton[0], &QPushButton::clicked, this, &QWidget::hide);
}

// Each fill starts with nothing selected and the toggle ready to select all.
void FrmLettre2::fill(const std::vector<LetterLine>& lines)
{
    List->clear();
    m_all = false;
    Bouton[2]->setText(QStringLiteral("&Sélection"));
    for (const LetterLine& l : lines) {
        // One line per due date, tab-separated, with account and reference cut to 10 characters
        // and label to 40; the due-date number goes in UserRole, which SelectedDueDate reads.
        const QString text = l.compte.left(10) + QLatin1Char('\t') + l.refDoc.left(10) + QLatin1Char('\t')
            + vb::Format(vb::Variant(l.dateE), QStringLiteral("dd/mm/yy")) + QLatin1Char('\t') + l.libelle.left(40)
            + QLatin1Char('\t') + vb::Format(vb::Variant(l.remaining), QStringLiteral("#,##0.00"));
        auto* item = new QListWidgetItem(text, List);
        item->setData(Qt::UserRole, l.numEch);
    }
}

int FrmLettre2::count() const { return List->count(); }

// The first line carrying that number decides; a number not listed counts as not chosen. The scan
// is linear and FROMQELIMPR calls it once per run line.
bool FrmLettre2::SelectedDueDate(qint32 numEch) const
{
    for (int i = 0; i < count(); ++i)
        if (List->item(i)->data(Qt::UserRole).toInt() == numEch)
            return List->item(i)->isSelected();
    return false;
}

bool FrmLettre2::Selection(int line) const
{
    const QListWidgetItem* item = List->item(line);
    return item && item->isSelected();
}

void FrmLettre2::setSelection(int line, bool on)
{
    if (QListWidgetItem* item = List->item(line))
        item->setSelected(on);
}

// Every line takes the new state, whatever it was: after a manual pick of two lines, one toggle
// selects all, the next clears all.
void FrmLettre2::ToggleSelection()
{
    m_all = !m_all;
    core::ShowStatusMessage(m_all ? QStringLiteral("Sélection en cours.") : QStringLiteral("Désélection en cours."));
    for (int i = 0; i < count(); ++i)
        setSelection(i, m_all);
    Bouton[2]->setText(m_all ? QStringLiteral("&Désélection") : QStringLiteral("&Sélection"));
    core::ShowStatusMessage(QString());
}

// Hides first, whether or not anything prints; with no line selected, or no parent any more,
// nothing else happens.
void FrmLettre2::Valider()
{
    hide();
    bool any = false;
    for (int i = 0; i < count(); ++i)
        any = any || Selection(i);
    if (!any || !m_parent)
        return;
    // The parent's output is passed explicitly, so FROMQELIMPR takes it from ARG[0].
    std::vector<vb::Variant> args { vb::Variant(m_parent->output()) };
    m_parent->FROMQELIMPR(11, args);
}

void FrmLettre2::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F9) {
        ToggleSelection();
        return;
    }
    if (event->key() == Qt::Key_F2) {
        Valider();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The registry creates each window without a parent and knows it takes the "TypeEdition"
// parameter.
void InstallSupplierLetterWindows()
{
    app::NamedWindowRegistry::instance().add(
        QStringLiteral("FrmLettre"), [] { return new FrmLettre; }, { QStringLiteral("TypeEdition") });
}

} // namespace fo::receivables
