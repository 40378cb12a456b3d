// The purge windows.
#include "admin/ui/frmPurge.h"

#include "app/company/CompanySession.h"
#include "app/rights/Rights.h"
#include "app/shared/LogAction.h"
#include "business/DatePeriods.h"
#include "business/RecordServices.h"
#include "core/state/ProgramState.h"
#include "core/errors/ReportError.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/FormGrid.h"
#include "core/ui/frmProgression.h"
#include "app/startup/StartupServices.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "grid/GridStyle.h"
#include "grid/Scroll.h"
#include "grid/ui/ScrollWidget.h"
#include "lists/ui/ListWindows.h"
#include "platform/dao/Database.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdLabel.h"
#include "business/ui/frmCalendrier.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Format.h"
#include "platform/vb/RuntimeError.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace fo::admin {

namespace {

// The exclusive task of the reorganisation: the company file is replaced.
constexpr int CompactionTask = 3;

// A null field value gives an empty text, never the text of a null variant.
QString textOf(const forms::StdSais* field)
{
    const vb::Variant v = field->value();
    return v.isNull() ? QString() : v.toString();
}

// A date whose serial is 0 is shown as an empty cell, and any other date with a two-digit year.
QString dateText(vb::Date d)
{
    return d.serial() == 0 ? QString() : vb::Format(vb::Variant(d), QStringLiteral("dd/mm/yy"));
}

// Amounts are shown with two decimals and thousands grouping.
QString amountText(vb::Currency c)
{
    return vb::Format(vb::Variant(c), QStringLiteral("#,##0.00"));
}

} // namespace

// --- Criteria window -----------------------------------------------------------------------------

frmPurge::frmPurge(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmPurge"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QGridLayout;
    // Labels and fields are stored in Texte and saisie at the index they are given, so each array
    // slot matches its row of the form.
    auto label = [&](int index, const QString& caption, int row) {
        Texte[size_t(index)] = core::AddFormLabel(this, form, caption, row);
    };
    auto field = [&](int index, int type, const QString& param, int row, int column) {
        saisie[size_t(index)] = core::AddFormField(this, form, QStringLiteral("saisie"), index, type, param, row, column);
    };
    label(0, QStringLiteral("Période du :"), 0);
    field(0, 2, QStringLiteral("D JMA RCH Obl=N"), 0, 1);
    field(1, 2, QStringLiteral("D JMA RCH Obl=N"), 0, 2);
    label(2, QStringLiteral("Type Tiers:"), 1);
    field(2, 3, QString(), 1, 1);
    // The type field starts at "O" below; TypeTiersChanged reads "C" and "F" from it as the values
    // that select a single kind of tiers.
    saisie[2]->setFormat(QStringLiteral("&Client;&Fournisseur;T&out;#F"));
    label(3, QStringLiteral("Code Tiers:"), 2);
    field(3, 0, QStringLiteral("A255 RCH Sel=-1"), 2, 1);
    label(4, QStringLiteral("Compte Tiers :"), 3);
    field(4, 0, QStringLiteral("A255 @FILTRE RCH Sel=-1"), 3, 1);
    label(5, QStringLiteral("Mode de Paiement:"), 4);
    field(5, 3, QString(), 4, 1);
    // The payment mode field is placed again over two columns, so it is wider than the other
    // fields.
    form->addWidget(saisie[5], 4, 1, 1, 2);
    saisie[5]->setFormat(QStringLiteral("&Chèque;Carte &Bancaire;&Espèces;&Prélèvement;&Virement;&L.C.R.;L.C.&R. papier;&Traite;T&out;#F"));
    label(6, QStringLiteral("Banque/Caisse :"), 5);
    field(6, 0, QStringLiteral("A255 @FILTRE RCH Sel=-1"), 5, 1);
    // The three ticks take indexes 7 to 9 on form rows 6 to 8; their captions depend on the purge
    // kind and are set by applyType.
    for (int i = 7; i <= 9; ++i) {
        label(i, QString(), i - 1);
        Coche[size_t(i)] = new forms::StdCoche(this);
        Coche[size_t(i)]->setObjectName(QStringLiteral("Coche"));
        form->addWidget(Coche[size_t(i)], i - 1, 1);
        // Each tick change reruns CocheChanged, which enables or clears tick 9.
        connect(Coche[size_t(i)], &forms::StdCoche::valueChanged, this, [this] { CocheChanged(); });
    }
    layout->addLayout(form);
    auto* row = new QHBoxLayout;
    Bouton[1] = core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    Bouton[0] = core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    row->addStretch();
    row->addWidget(Bouton[1]);
    row->addWidget(Bouton[0]);
    layout->addLayout(row);
    // An engine error during validation is reported; answer 1 to the report closes the criteria
    // window.
    connect(Bouton[1], &QPushButton::clicked, this, [this] {
        try {
            Valider();
        } catch (const vb::RuntimeError& e) {
            if (core::ReportError(e, QStringLiteral(" (BC)")) == 1)
                close();
        }
    });
    connect(Bouton[0], &QPushButton::clicked, this, &QWidget::close);
    // Leaving the type field resets the code and account fields, so picks made for another type do
    // not remain.
    connect(saisie[2], &forms::StdSais::lostFocus, this, [this] { TypeTiersChanged(); });

    // Both dates default to today, and the type, payment mode and bank start at "all" values;
    // TypeTiersChanged then disables code and account for type "O".
    saisie[0]->setValue(vb::Variant(vb::Today()));
    saisie[1]->setValue(vb::Variant(vb::Today()));
    saisie[2]->setValue(vb::Variant(QStringLiteral("O")));
    saisie[5]->setValue(vb::Variant(QStringLiteral("O")));
    saisie[6]->setValue(vb::Variant(QStringLiteral("Tout")));
    TypeTiersChanged();
    // applyType sets the title and tick captions for the default kind until setParameter changes
    // it.
    applyType();
    core::RestoreFormPosition(this);
}

frmPurge::~frmPurge() = default;

void frmPurge::applyType()
{
    const bool due = m_type == PurgeKind::DueDates;
    setWindowTitle(due ? QStringLiteral("Purges des Echéances") : QStringLiteral("Purges des Règlements"));
    Texte[7]->setText(due ? QStringLiteral("Echéances totalement pointées :") : QStringLiteral("Règlements remis en banque :"));
    Texte[8]->setText(due ? QStringLiteral("Echéances partiellement pointées :")
                          : QStringLiteral("Règlements liés à une échéance soldée :"));
    Texte[9]->setText(due ? QStringLiteral("Suppression des règlements associés :")
                          : QStringLiteral("Suppression des échéances associées :"));
    // Switching the kind clears all three ticks because their meanings change with it.
    for (int i = 7; i <= 9; ++i)
        Coche[size_t(i)]->setValue(0);
    CocheChanged();
}

void frmPurge::setParameter(const QString& name, const QString& value)
{
    if (name.compare(QLatin1String("TypePurge"), Qt::CaseInsensitive) == 0) {
        // Only "RGL", after trimming and in any case, selects payments; any other value, empty
        // included, selects due dates.
        m_type = value.trimmed().toUpper() == QLatin1String("RGL") ? PurgeKind::Payments : PurgeKind::DueDates;
        applyType();
    }
}

QString frmPurge::parameter(const QString& name) const
{
    // Only the "TypePurge" parameter is answered; any other name gives an empty text.
    return name.compare(QLatin1String("TypePurge"), Qt::CaseInsensitive) == 0 ? TypePurge() : QString();
}

void frmPurge::CocheChanged()
{
    // Tick 9 depends on ticks 7 or 8 for due dates but only on tick 8 for payments: a payment
    // purge with only tick 7 on clears and disables tick 9.
    const bool leads = m_type == PurgeKind::DueDates ? (Coche[7]->value() || Coche[8]->value()) : Coche[8]->value() != 0;
    if (!leads)
        Coche[9]->setValue(0);
    Coche[9]->setEnabled(leads);
}

void frmPurge::TypeTiersChanged()
{
    // Only "C" or "F" let the user choose a code and an account; "O" or an empty type keeps both
    // at "Tout" and disabled.
    const QString type = textOf(saisie[2]).toUpper();
    const bool one = type == QLatin1String("C") || type == QLatin1String("F");
    saisie[3]->setValue(vb::Variant(QStringLiteral("Tout")));
    saisie[4]->setValue(vb::Variant(QStringLiteral("Tout")));
    saisie[3]->setEnabled(one);
    saisie[4]->setEnabled(one);
}

PurgeCriteria frmPurge::criteria() const
{
    PurgeCriteria c;
    c.kind = m_type;
    // An empty payment mode or tiers type is sent as "O", the same value the fields start with.
    c.modeP = textOf(saisie[5]).isEmpty() ? QStringLiteral("O") : textOf(saisie[5]).toUpper();
    c.typeTiers = textOf(saisie[2]).isEmpty() ? QStringLiteral("O") : textOf(saisie[2]).toUpper();
    // A disabled code or account field is always sent as "Tout", whatever it shows.
    c.codeTiers = saisie[3]->isEnabled() ? textOf(saisie[3]) : QStringLiteral("Tout");
    c.cmptTiers = saisie[4]->isEnabled() ? textOf(saisie[4]) : QStringLiteral("Tout");
    c.codeJou = textOf(saisie[6]);
    c.coche1 = Coche[7]->value() != 0;
    c.coche2 = Coche[8]->value() != 0;
    c.coche3 = Coche[9]->value() != 0;
    QString from = textOf(saisie[0]);
    QString to = textOf(saisie[1]);
    // With their century: the fields show two digits of it.
    const auto fullDate = [](const vb::Variant& v) { return vb::Format(v, QStringLiteral("dd/mm/yyyy")); };
    // A field that holds a date is reformatted with four year digits, e.g. 05/03/24 becomes
    // 05/03/2024; a field that does not hold a date goes through as typed.
    if (saisie[0]->value().isDate())
        from = fullDate(saisie[0]->value());
    if (saisie[1]->value().isDate())
        to = fullDate(saisie[1]->value());
    // The period clause is built on the due date column for due dates and on the payment date
    // column for payments.
    c.periodSql = business::PeriodSqlClause(from, false, to, false,
        m_type == PurgeKind::DueDates ? QStringLiteral("Echeance.DateE") : QStringLiteral("Reglement.DateR"));
    return c;
}

frmListePurge* frmPurge::Valider()
{
    // The right of the chosen kind is checked before any field, and a refusal stops with nothing
    // opened.
    if (!CheckPurgeRight(m_type))
        return nullptr;
    const vb::Variant end = saisie[1]->value();
    // Only the end date is required; an empty start date still goes into the period clause.
    if (end.isNull() || end.isEmpty() || textOf(saisie[1]).trimmed().isEmpty()) {
        core::ShowMessage(QStringLiteral("!#") + QStringLiteral("La date de fin d'encaissement doit être renseignée."), windowTitle());
        core::SetControlFocus(saisie[1]);
        return nullptr;
    }
    // A single result list is kept: the previous one is closed before the new one is built.
    if (m_list)
        m_list->close();
    core::ShowStatusMessage(QStringLiteral("Préparation des éléments à purger en cours..."));
    // The list gets the criteria as they are now, so later edits in this window do not change an
    // open list.
    auto* list = new frmListePurge(criteria());
    core::ShowStatusMessage(QString());
    m_list = list;
    list->show();
    return list;
}

// Picks from a selection list go to the field that asked for it with F4: "code", "compte", or the
// bank field for any other request.
void frmPurge::FromQELListe(core::ListWindow& list, const QString&, int)
{
    const vb::Variant id = list.GetID();
    if (id.isNull() || id.isEmpty() || m_pickField.isEmpty())
        return;
    forms::StdSais* target = m_pickField == QLatin1String("code") ? saisie[3]
        : m_pickField == QLatin1String("compte")                   ? saisie[4]
                                                                     : saisie[6];
    const QString current = textOf(target).trimmed();
    const QString code = id.toString().trimmed();
    // An empty field or "Tout" is replaced by the pick; any other text gets it appended: "C001"
    // plus "C002" gives "C001,C002".
    const bool all = current.isEmpty() || current.compare(QLatin1String("Tout"), Qt::CaseInsensitive) == 0;
    target->setValue(vb::Variant(all ? code : current + QLatin1Char(',') + code));
}

bool frmPurge::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<forms::StdSais*>(watched);
    // Entering a date field shows the F4 hint in the status bar, and entering any other field
    // clears it.
    if (field && event->type() == QEvent::FocusIn) {
        const bool date = field == saisie[0] || field == saisie[1];
        core::ShowStatusMessage(date ? QStringLiteral("F4 : Calendrier, Périodes prédefinies") : QString());
    } else if (field && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F4) {
        if (field == saisie[0] || field == saisie[1]) {
            // F4 on either date opens one calendar that fills both fields of the period.
            business::PopupCalendrier(this, saisie[0], saisie[1]);
            return true;
        }
        QString code;
        if (field == saisie[3]) {
            m_pickField = QStringLiteral("code");
            // The code list depends on the tiers type: type "F" takes one list code, and any other
            // type takes the other.
            code = textOf(saisie[2]).toUpper() == QLatin1String("F") ? QStringLiteral("GLFOU") : QStringLiteral("GLCLI");
        } else if (field == saisie[4]) {
            m_pickField = QStringLiteral("compte");
            code = QStringLiteral("CLPC");
        } else if (field == saisie[6]) {
            m_pickField = QStringLiteral("journal");
            code = QStringLiteral("LJOURN");
        }
        // F4 on a field with no list, such as the type or payment mode, is not consumed and goes
        // on to the normal handling.
        if (!code.isEmpty()) {
            lists::OpenSelectionList(this, this, code, true);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmPurge::keyPressEvent(QKeyEvent* event)
{
    if (core::FormKeyDown(this, event->key(), event->modifiers()))
        return;
    QWidget::keyPressEvent(event);
}

void frmPurge::closeEvent(QCloseEvent* event)
{
    // Closing the criteria also closes its result list, and the close is always accepted.
    if (m_list)
        m_list->close();
    core::SaveFormPosition(this);
    core::ShowStatusMessage(QString());
    core::WindowClosed(this);
    event->accept();
}

// --- List window ---------------------------------------------------------------------------------

namespace {

// Every column the list knows; the shown ones come first in the standard layout.
const grid::ColumnSpec purgeColumns[] = {
    { "Date", "Date", "Date", 70, grid::entrytype::Date, "JMA" },
    { "DateP", "Date de Pièce", "Date de Pièce", 70, grid::entrytype::Date, "JMA" },
    { "DateE", "Date Encaissement", "Date Encaissement", 70, grid::entrytype::Date, "JMA" },
    { "DateA", "Date Acompte", "Date Acompte", 70, grid::entrytype::Date, "JMA" },
    { "RefDoc", "Référence", "Ref.Doc", 80, grid::entrytype::Text, "8" },
    { "Code", "Code Tiers", "Code Tiers", 80, grid::entrytype::Text, "8" },
    { "Compte", "Compte Tiers", "Compte Tiers", 90, grid::entrytype::Text, "9" },
    { "Libelle", "Libellé", "Libellé", 220, grid::entrytype::Text, "60" },
    { "MontantDev", "Montant", "Montant", 100, grid::entrytype::Text, "" },
    { "MontantP", "Montant Pointé", "Mt Pointé", 100, grid::entrytype::Text, "" },
    { "Journal", "Banque", "Bqe", 50, grid::entrytype::Text, "5;M" },
    { "ModeP", "Mode paiement", "Mode paiement", 90, grid::entrytype::Text, "" },
    { "Num", "Numéro élément", "Numéro élément", 80, grid::entrytype::Text, "" },
    { "TypeTiers", "Type Tiers", "Type Tiers", 80, grid::entrytype::Text, "" },
    { "Suppr", "Supprimer", "Sup.", 40, grid::entrytype::Choice, "&Oui;&Non;#F" },
};

// The one column the user may edit and the one the purge reads: "O" marks a line to delete.
const QString supprColumn = QStringLiteral("Suppr");

} // namespace

frmListePurge::frmListePurge(const PurgeCriteria& criteria, QWidget* parent)
    : QWidget(parent, Qt::Window), m_criteria(criteria)
{
    setObjectName(QStringLiteral("frmListePurge"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The default action after a purge that deleted something is the company compaction, and
    // Valider runs it only then.
    compact = [] { CompactCompanyAfterPurge(); };
    auto* layout = new QVBoxLayout(this);
    Scroll = new grid::ScrollWidget(this);
    Scroll->setObjectName(QStringLiteral("Scroll"));
    Scroll->setMinimumSize(760, 320);
    grid::Scroll& s = Scroll->scroll();
    s.setHost(this);
    // The standard layout shows these columns at these widths, written "name@width//"; the tick
    // column comes last.
    s.setListeColOrigine(QStringLiteral("Date@70//RefDoc@80//Code@80//Compte@90//Libelle@220//MontantDev@100//"
                                        "MontantP@100//Suppr@40//"));
    s.setListeComplOrigine(QString());
    // These columns are known to the grid but are not shown in the standard layout.
    s.setListeColNonGereOrigine(QStringLiteral("DateP//DateE//DateA//Journal//ModeP//Num//TypeTiers//"));
    s.setTypeParametrage(QStringLiteral("PURG"));
    // Leaving a cell is told only after entering it was: without both, a tick typed in the grid
    // never reaches the caption's count.
    s.setStyle(grid::gridstyle::CellLost | grid::gridstyle::CellGot | grid::gridstyle::Memory
        | grid::gridstyle::NoNewLine | grid::gridstyle::Layouts);
    // The grid holds at most PurgeRowCap lines; a longer selection comes back with capped set and
    // the message below.
    s.setMaxligne(PurgeRowCap);
    s.setSaisie(true);
    s.FinParam(true);
    // The ticks are in the last column: a window narrower than the columns would hide them.
    Scroll->setMinimumSize(std::max(760, s.shownColumnsWidth() + 4), 320);
    layout->addWidget(Scroll, 1);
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
    connect(Bouton[1], &QPushButton::clicked, this, [this] {
        try {
            Valider();
        } catch (const vb::RuntimeError& e) {
            if (core::ReportError(e, QStringLiteral(" (BC)")) == 1)
                close();
        }
    });
    connect(Bouton[0], &QPushButton::clicked, this, &QWidget::close);
    // Before the grid's own handling of the field's keys.
    Scroll->input()->installEventFilter(this);

    core::ShowStatusMessage(QStringLiteral("Préparation des éléments à purger en cours..."));
    try {
        // Without a database, or after an engine error that has been reported, m_selection keeps
        // its initial value and the window opens with what it holds.
        if (std::shared_ptr<dao::Database> db = business::recordServices().Database())
            m_selection = SelectPurgeRows(*db, m_criteria);
    } catch (const vb::RuntimeError& e) {
        core::ReportError(e, QStringLiteral("Liste de purges (FL)"));
    }
    core::ShowStatusMessage(QString());
    // Grid lines count from 1, so selection row r fills line r + 1, and every line starts unticked
    // with "N".
    for (int r = 0; r < int(m_selection.rows.size()); ++r) {
        const PurgeRow& p = m_selection.rows[size_t(r)];
        const int line = r + 1;
        s.setDonneeL(line, QStringLiteral("Date"), dateText(p.date));
        s.setDonneeL(line, QStringLiteral("DateP"), dateText(p.dateP));
        s.setDonneeL(line, QStringLiteral("DateE"), dateText(p.dateE));
        s.setDonneeL(line, QStringLiteral("DateA"), dateText(p.dateA));
        s.setDonneeL(line, QStringLiteral("RefDoc"), p.refDoc);
        s.setDonneeL(line, QStringLiteral("Code"), p.code);
        s.setDonneeL(line, QStringLiteral("Compte"), p.compte);
        s.setDonneeL(line, QStringLiteral("Libelle"), p.libelle);
        s.setDonneeL(line, QStringLiteral("MontantDev"), amountText(p.montant));
        s.setDonneeL(line, QStringLiteral("MontantP"), amountText(p.montantP));
        s.setDonneeL(line, QStringLiteral("Journal"), p.journal);
        s.setDonneeL(line, QStringLiteral("ModeP"), p.modeP);
        s.setDonneeL(line, QStringLiteral("Num"), QString::number(p.num));
        s.setDonneeL(line, QStringLiteral("TypeTiers"),
            p.typeTiers == QLatin1String("C") ? QStringLiteral("Client") : QStringLiteral("Founisseur"));
        s.setDonneeL(line, supprColumn, QStringLiteral("N"));
    }
    Scroll->update();
    refreshCaption();
    // Where the user left it, else centred, never where the desktop drops a new window.
    core::RestoreFormPosition(this);
    if (m_selection.capped)
        core::ShowMessage(QStringLiteral("i#Seuls les %1 premiers éléments sont affichés :@relancez la purge pour les suivants.")
                              .arg(m_selection.rows.size()),
            windowTitle());
}

bool frmListePurge::DescriptionColonne(const QString&, grid::Colonne& c, const QString& identifiant)
{
    // Columns unknown to purgeColumns are refused; each known column is read-only except the tick
    // column.
    if (!grid::DescribeColumn(purgeColumns, identifiant, c))
        return false;
    c.Style = identifiant == supprColumn ? grid::colstyle::Editable : grid::colstyle::Display;
    return true;
}

void frmListePurge::CelluleGotFocus(const QString&) { }

// Each departure from a cell recounts the ticks, so the title follows ticks typed in the grid.
int frmListePurge::CelluleLostFocus(const QString&)
{
    refreshCaption();
    return 1;
}

int frmListePurge::rowCount() const { return int(m_selection.rows.size()); }

bool frmListePurge::ticked(int row) const
{
    if (row < 0 || row >= rowCount())
        return false;
    // Only the exact text "O" counts as ticked; rows outside the selection never do.
    return Scroll->scroll().DonneeL(row + 1, supprColumn).toString() == QLatin1String("O");
}

void frmListePurge::setTicked(int row, bool on)
{
    if (row < 0 || row >= rowCount())
        return;
    Scroll->scroll().setDonneeL(row + 1, supprColumn, on ? QStringLiteral("O") : QStringLiteral("N"));
    refreshCaption();
}

int frmListePurge::tickedCount() const
{
    int n = 0;
    for (int r = 0; r < rowCount(); ++r)
        n += ticked(r) ? 1 : 0;
    return n;
}

qint32 frmListePurge::number(int row) const
{
    if (row < 0 || row >= rowCount())
        return 0;
    // The line's item number is read back from its hidden "Num" column; text that is not a number
    // gives 0.
    return qint32(cell(row, QStringLiteral("Num")).toLong());
}

const PurgeRow* frmListePurge::itemOf(int row) const
{
    // The line names its item by number: what is deleted is what the line shows.
    const qint32 num = number(row);
    // The first item with that number wins; with no match the line is skipped by Valider.
    for (const PurgeRow& p : m_selection.rows)
        if (p.num == num)
            return &p;
    return nullptr;
}

QString frmListePurge::cell(int row, const QString& column) const
{
    return Scroll->scroll().DonneeL(row + 1, column).toString();
}

void frmListePurge::refreshCaption()
{
    // The title shows the count of ticked lines, so it changes with each tick.
    setWindowTitle(PurgeListCaption(m_criteria.kind, tickedCount()));
    Scroll->update();
}

void frmListePurge::ToggleSelection()
{
    // The state flips on each call whatever the ticks show: after the user has ticked every line
    // by hand, the first F9 still ticks all instead of clearing them.
    m_allSelected = !m_allSelected;
    core::ShowStatusMessage(m_allSelected ? QStringLiteral("Sélection en cours.") : QStringLiteral("Désélection en cours."));
    for (int r = 0; r < rowCount(); ++r)
        Scroll->scroll().setDonneeL(r + 1, supprColumn, m_allSelected ? QStringLiteral("O") : QStringLiteral("N"));
    Bouton[2]->setCaption(m_allSelected ? QStringLiteral("&Désélection;F9") : QStringLiteral("&Selection;F9"));
    // The tag mirrors the button state: "DESELECT" while the next press clears the ticks.
    Bouton[2]->setProperty("tag", m_allSelected ? QStringLiteral("DESELECT") : QString());
    refreshCaption();
    core::ShowStatusMessage(QString());
}

bool frmListePurge::Valider()
{
    // The lines as they stand when the question is asked: what goes is what was confirmed.
    std::vector<PurgeRow> chosen;
    // Ticked lines are read before the right check and the questions, as the existing comment
    // above says; later grid changes do not count.
    for (int r = 0; r < rowCount(); ++r)
        if (ticked(r))
            if (const PurgeRow* item = itemOf(r))
                chosen.push_back(*item);
    const int count = int(chosen.size());
    // The right is checked again at validation, not only when the criteria window opened.
    if (!CheckPurgeRight(m_criteria.kind))
        return false;
    if (count == 0) {
        core::ShowMessage(QStringLiteral("i#Aucun élément n'a été selectionné."), QStringLiteral("Attention"));
        return false;
    }
    // Answer 1, "Oui", is the only one that goes on to the deletion.
    if (core::ShowMessage(PurgeConfirmationText(m_criteria.kind, count), QStringLiteral("Purge"), QStringLiteral("Oui;+-Non")) != 1)
        return false;
    // Due dates not settled whole go only with a confirmation of their own.
    int open = 0;
    for (const PurgeRow& row : chosen)
        if (row.open)
            ++open;
    bool openConfirmed = false;
    // The extra question is asked only when at least one chosen item is open; answering "Non"
    // leaves openConfirmed false, and those items are then passed as not confirmed.
    if (open > 0)
        openConfirmed = core::ShowMessage(QStringLiteral("?#%1 échéance(s) sélectionnée(s) ne sont pas soldées.@Confirmez-vous "
                                                         "aussi leur suppression ?")
                                              .arg(open),
                            QStringLiteral("Purge"), QStringLiteral("&Oui;-+&Non"))
            == 1;
    business::RecordServices& services = business::recordServices();
    // The engine works on the record services' database and transactions.
    PurgeEngine engine(services.Database(), services.Transactions());
    int deleted = 0;
    QStringList refused;
    core::frmProgression progress;
    // The progress runs from 0 to 100, and the dialog may be closed to stop between items.
    progress.SetProgress(QStringLiteral("Purge "), 100, 0, QStringLiteral("Purge en cours..."));
    int done = 0;
    for (const PurgeRow& row : chosen) {
        // Each item goes whole or not at all: an interruption between two leaves nothing half done.
        if (!progress.isOpen() || !progress.DoProgress(done * 100 / count))
            break;
        // done counts items already started: with 4 items the progress shown before each is 0, 25,
        // 50 and 75.
        ++done;
        // The open confirmation covers the lines shown open, and each goes only as it was shown.
        const PurgeShown shown { row.montant, row.montantP };
        // Due dates take tick 9 and an open permission that holds only for a confirmed open line;
        // payments take tick 9 alone.
        const PurgeOutcome outcome = m_criteria.kind == PurgeKind::DueDates
            ? engine.DeleteDueDate(row.num, m_criteria.coche3, openConfirmed && row.open, shown)
            : engine.DeletePayment(row.num, m_criteria.coche3, shown);
        switch (outcome) {
        case PurgeOutcome::Deleted:
            ++deleted;
            break;
        // An item no longer found is neither counted nor reported.
        case PurgeOutcome::NotFound:
            break;
        case PurgeOutcome::OpenRefused:
            // A due date refused as open after the user declined open deletions is not reported,
            // because that refusal is what the user chose; payments are always reported.
            if (openConfirmed || m_criteria.kind == PurgeKind::Payments)
                refused << row.refDoc + QStringLiteral(" : non soldé");
            break;
        case PurgeOutcome::Changed:
            refused << row.refDoc + QStringLiteral(" : modifié par un autre poste");
            break;
        case PurgeOutcome::LinkedOpen:
            refused << row.refDoc + QStringLiteral(" : lié à un règlement non transféré");
            break;
        case PurgeOutcome::Failed:
            refused << row.refDoc + QStringLiteral(" : ") + engine.lastError();
            break;
        }
        // Events are processed after each item so the progress dialog can repaint and be closed.
        QApplication::processEvents();
    }
    if (progress.isOpen())
        progress.FinProgress();
    // The message gives the total refused but lists only the first ten reasons: 14 refusals show
    // the number 14 and ten lines.
    if (!refused.isEmpty())
        core::ShowMessage(QStringLiteral("!#%1 élément(s) n'ont pas été supprimés :@").arg(refused.size())
                + refused.mid(0, 10).join(QLatin1Char('@')),
            QStringLiteral("Purges (Supprime)"));
    // The first 20 characters of the title are kept for the history before the window is hidden
    // and closed.
    const QString caption = windowTitle().left(20);
    // The list is hidden before the compaction, which closes and reopens the company's databases.
    hide();
    if (deleted > 0 && compact)
        compact();
    // The history holds a purge that deleted something, not one refused item by item.
    if (deleted > 0)
        app::LogAction(caption, QStringLiteral("Purge"));
    // The window closes and returns true even when nothing was deleted.
    close();
    return true;
}

void frmListePurge::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Lines are neither added nor removed here.
    if (key == Qt::Key_F7 || key == Qt::Key_F11 || ((mods & Qt::ControlModifier) && (key == Qt::Key_Insert || key == Qt::Key_Delete))) {
        QApplication::beep();
        return;
    }
    // F9 toggles the ticks of every line, like the Selection button.
    if (key == Qt::Key_F9) {
        ToggleSelection();
        return;
    }
    // Ctrl+L copies the cell above into the current cell.
    if ((mods & Qt::ControlModifier) && key == Qt::Key_L) {
        copyFromLineAbove();
        return;
    }
    if (core::FormKeyDown(this, key, mods))
        return;
    QWidget::keyPressEvent(event);
}

void frmListePurge::copyFromLineAbove()
{
    grid::Scroll& s = Scroll->scroll();
    const int line = s.Curlig();
    const QString column = s.Curcol();
    if (line <= 1 || column.isEmpty()) {
        QApplication::beep();
        return;
    }
    const vb::Variant above = s.DonneeL(line - 1, column);
    s.setDonneeL(line, column, above);
    // While a cell is being edited, its input field is updated as well, so the copied value is
    // what the user then sees.
    if (s.DansScroll())
        Scroll->input()->setText(above.toString());
    refreshCaption();
}

bool frmListePurge::eventFilter(QObject* watched, QEvent* event)
{
    // Only these keys are taken from the grid's input field and handled here; every other key goes
    // on to the grid.
    if (watched == Scroll->input() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool control = key->modifiers() & Qt::ControlModifier;
        if (key->key() == Qt::Key_F7 || key->key() == Qt::Key_F11
            || (control && (key->key() == Qt::Key_Insert || key->key() == Qt::Key_Delete || key->key() == Qt::Key_L))) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmListePurge::closeEvent(QCloseEvent* event)
{
    core::SaveFormPosition(this);
    core::WindowClosed(this);
    event->accept();
}

// Compacts the company database after a purge: it stops with a message when a linked program holds
// the company's folder, and stops without one when the exclusive task is refused.
void CompactCompanyAfterPurge()
{
    app::CompanySession& session = app::companySession();
    const std::shared_ptr<dao::Database> db = session.companyDatabase();
    if (!db)
        return;
    // The file path is read before the steps unload the company and its database.
    const QString path = db->Name();
    // The compaction closes and replaces the company's file: not under a linked program served
    // here. The purge itself is done; only the compaction waits for the next one.
    if (app::startupServices().CompanyHeldByLinkedProgram()) {
        core::ShowMessage(QStringLiteral("!#Le compactage de la base n'a pas pu être fait,@la base reste telle qu'elle était.@")
                + QStringLiteral("Un programme lié travaille dans le dossier."),
            QStringLiteral("Purge"));
        return;
    }
    // Without the exclusive task the compaction is skipped; the purge already done stays.
    if (!app::CheckTaskAllowed(CompactionTask))
        return;
    core::ShowStatusMessage(QStringLiteral("Compactage : ") + path);
    CompactionSteps steps;
    // The compaction calls back to unload the company before replacing its file, then to reopen
    // it; the reopen happens only if the program state still has a company open.
    steps.closeDatabases = [&session] { session.UnloadCompany(); };
    steps.reopenDatabases = [&session] {
        if (core::programState().companyOpen())
            session.OpenCompany(false);
    };
    const QString error = CompactCompanyDatabase(path, steps);
    core::ShowStatusMessage(QString());
    // The task is released whether the compaction failed or not, and a non-empty error text is
    // then shown.
    app::ReleaseTask(CompactionTask);
    if (!error.isEmpty())
        core::ShowMessage(QStringLiteral("!#Le compactage de la base n'a pas pu être fait,@la base reste telle qu'elle était.@")
                + error,
            QStringLiteral("Purge"));
}

} // namespace fo::admin
