// The dunning selection grid.
#include "dunning/ui/FrmListeRel2.h"

#include "core/data/DataAccess.h"
#include "core/errors/ReportError.h"
#include "core/ui/ControlHelpers.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "grid/Colonne.h"
#include "grid/GridStyle.h"
#include "grid/Scroll.h"
#include "grid/ui/ScrollWidget.h"
#include "link/SourceApplications.h"
#include "platform/dao/Recordset.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/Format.h"
#include "platform/vb/RuntimeError.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace fo::dunning {

// Also the base of the title built in updateCaption, the location named when an error is tagged "
// (FL)", and the title of the capped-rows message.
const QString FrmListeRel2::Caption = QStringLiteral("Liste des échéances à relancer");

namespace {

// Passed as CouleurInv in DescriptionColonne: MontantRel gets kAmount and every other display-only
// column gets kReadOnly.
constexpr long kReadOnly = 12648447; // pale yellow
constexpr long kAmount = 12648384; // pale green

// Only the level and the "Relancer" choice are typed in.
const grid::ColumnSpec columnDefinitions[] = {
    { "Provenance", "Provenance pièce", "Prov.", 90, grid::entrytype::Text, "20" },
    { "Code", "Code Tiers", "Code", 70, grid::entrytype::Text, "8" },
    { "Compte", "Compte Tiers", "Cmpt", 80, grid::entrytype::Text, "9" },
    { "NumEch", "NumEch", "NumEch", 60, grid::entrytype::Text, "8" },
    { "RefDoc", "Référence", "Ref", 70, grid::entrytype::Text, "8" },
    { "Devise", "Devise", "Dev.", 40, grid::entrytype::Text, "1" },
    { "Datee", "Date Echeance", "Date", 70, grid::entrytype::Text, "10" },
    { "MontantRel", "Montant", "Mt", 90, grid::entrytype::Number, "14.2;B" },
    { "Num", "Niveau de relance", "Niveau", 60, grid::entrytype::Number, "2;>1;<10" },
    { "Rel", "Relancer", "Rel.", 60, grid::entrytype::Choice, "&Oui;&Non;#F" },
    { "Civilité", "Civilité Client", "Civ.", 60, grid::entrytype::Text, "15" },
    { "Nom", "Nom Client", "Nom", 150, grid::entrytype::Text, "30" },
    { "Adresse", "Adresse", "Adr.", 150, grid::entrytype::Text, "30" },
    { "AdresseSuite", "Suite Adresse", "Adr.", 150, grid::entrytype::Text, "30" },
    { "CP", "Code Postal", "CP", 60, grid::entrytype::Text, "10" },
    { "Ville", "Ville", "V.", 100, grid::entrytype::Text, "20" },
    { "Pays", "Pays", "P.", 100, grid::entrytype::Text, "20" },
    { "Téléphone", "Téléphone", "Tél.", 100, grid::entrytype::Text, "20" },
};

// Same "//"-separated form, with a trailing separator, as the column list built in the
// constructor; offered as complement columns when customer data is managed, otherwise declared not
// managed.
const QString kCustomerColumns = QStringLiteral("Nom//Civilité//Adresse//AdresseSuite//CP//Ville//Pays//Téléphone//");
// Appended to the not-managed list when the grid is not detailed per due date.
const QString kDetailColumns = QStringLiteral("NumEch//RefDoc//Datee//");

// Returns an empty string when the recordset has no such field or the value is Null or Empty. A
// selection without optional columns therefore still fills: a missing "Téléphone" gives "".
QString text(const dao::Recordset& rs, const QString& field)
{
    if (rs.fieldIndex(field) < 0)
        return {};
    const vb::Variant v = rs.value(field);
    return v.isNull() || v.isEmpty() ? QString() : v.toString();
}

} // namespace

// Takes ownership of the snapshot; no record is read here, only on the first show through fill().
FrmListeRel2::FrmListeRel2(DunningGridOwner& owner, std::unique_ptr<dao::Recordset> snap, int niveauRecherche,
    bool echeanceDetaille, bool gestionInfoCli, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_owner(owner)
    , m_snap(std::move(snap))
    , m_niveau(niveauRecherche)
    , m_detailed(echeanceDetaille)
    , m_customers(gestionInfoCli)
{
    setObjectName(QStringLiteral("FrmListeRel2"));
    // The window deletes itself once closed, so nothing should use it after the owner's
    // gridClosed() call.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Caption);
    auto* layout = new QVBoxLayout(this);
    m_grid = new grid::ScrollWidget(this);
    m_grid->setObjectName(QStringLiteral("Scroll"));
    m_grid->setMinimumSize(720, 320);
    layout->addWidget(m_grid, 1);
    auto* buttons = new QHBoxLayout;
    // Buttons sit at indexes 1, 2, 4 and 0; index 3 stays nullptr, so Bouton(3) returns nullptr.
    m_bouton[1] = core::makeBouton(this, QStringLiteral("&Valider;F2"), 1);
    m_bouton[2] = core::makeBouton(this, QStringLiteral("&Selection;F9"), 2);
    m_bouton[2]->setProperty("tag", QStringLiteral("SELECT"));
    m_bouton[4] = core::makeBouton(this, QStringLiteral("&Complément;F6"), 4);
    m_bouton[0] = core::makeBouton(this, QStringLiteral("&Quitter;Ech"), 0);
    buttons->addStretch();
    for (int i : { 1, 2, 4, 0 })
        buttons->addWidget(m_bouton[size_t(i)]);
    layout->addLayout(buttons);
    m_bouton[4]->setVisible(m_customers);
    // Each click goes through guarded with " (BC)". A runtime error is then reported under the
    // current window title and may close the form.
    connect(m_bouton[1], &QPushButton::clicked, this, [this] { guarded(QStringLiteral(" (BC)"), [this] { Valider(); }); });
    connect(m_bouton[2], &QPushButton::clicked, this, [this] { guarded(QStringLiteral(" (BC)"), [this] { Selection(); }); });
    connect(m_bouton[4], &QPushButton::clicked, this,
        [this] { guarded(QStringLiteral(" (BC)"), [this] { m_grid->scroll().ActiveComplement(); }); });
    // Quitter closes directly, which runs closeEvent and so notifies the owner.
    connect(m_bouton[0], &QPushButton::clicked, this, &QWidget::close);

    guarded(QStringLiteral(" (FL)"), [this] {
        grid::Scroll& s = m_grid->scroll();
        s.setHost(this);
        // Entries are "identifier@width". Example: not detailed and no customer data gives Code,
        // Compte, Devise, Provenance, MontantRel, Num, Rel.
        QString columns = QStringLiteral("Code@70//Compte@80//Devise@40//");
        if (m_detailed)
            columns += QStringLiteral("NumEch@60//RefDoc@70//Datee@70//");
        columns += QStringLiteral("Provenance@90//MontantRel@90//Num@60//Rel@60//");
        s.setListeColOrigine(columns);
        s.setListeComplOrigine(m_customers ? kCustomerColumns : QString());
        // Example: with neither option, the not-managed list is the customer columns followed by
        // NumEch//RefDoc//Datee//.
        QString notManaged = m_customers ? QString() : kCustomerColumns;
        if (!m_detailed)
            notManaged += kDetailColumns;
        s.setListeColNonGereOrigine(notManaged);
        s.setTypeParametrage(QStringLiteral("RELANCE"));
        s.setStyle(grid::gridstyle::CellLost | grid::gridstyle::CellGot | grid::gridstyle::Memory
            | grid::gridstyle::NoNewLine | grid::gridstyle::HeaderSort | grid::gridstyle::Layouts
            | (m_customers ? grid::gridstyle::Complement : 0));
        // MaxRows is the grid's capacity; fill() may stop earlier at m_limit.
        s.setMaxligne(MaxRows);
        s.EntryErrorTitle = QStringLiteral("Erreur saisie");
        s.setSaisie(true);
        s.FinParam(true);
        if (m_customers)
            m_grid->setComplementButton(m_bouton[4]);
        // Filters the grid's cell editor so eventFilter sees keys typed in a cell before the grid
        // does.
        m_grid->input()->installEventFilter(this);
    });
    core::CenterForm(this);
}

FrmListeRel2::~FrmListeRel2()
{
    // QWidget's destructor deletes the grid only after this body runs, so the scroll is detached
    // first and never keeps a pointer to a half-destroyed host.
    if (m_grid)
        m_grid->scroll().setHost(nullptr);
}

// Runs the handler and returns true only if it finishes. A vb::RuntimeError is reported under a
// location chosen by tag: " (FA)" gives "Sélection relance", " (FL)" gives Caption, anything else
// the current title. A report result of 1 closes the form. Other exception types propagate.
bool FrmListeRel2::guarded(const QString& tag, const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (const vb::RuntimeError& e) {
        const QString where = tag == QLatin1String(" (FA)") ? QStringLiteral("Sélection relance")
                                                             : (tag == QLatin1String(" (FL)") ? Caption : windowTitle());
        if (core::ReportError(e, where + tag) == 1)
            close();
    }
    return false;
}

void FrmListeRel2::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Fills on the first show only; fill() also checks m_filled.
    if (!m_filled)
        guarded(QStringLiteral(" (FA)"), [this] { fill(); });
}

void FrmListeRel2::fill()
{
    if (m_filled)
        return;
    // Set before reading, so a failure part way through is not retried on a later show; the rows
    // already written stay.
    m_filled = true;
    grid::Scroll& s = m_grid->scroll();
    s.EffaceDonnee();
    m_rows = 0;
    const bool automatic = m_owner.automaticLevels();
    const int chosen = m_owner.chosenParam();
    if (m_snap) {
        for (; !m_snap->isEOF(); m_snap->MoveNext()) {
            // The limit is tested before each new row. With a limit of 100 and 150 records, 100
            // rows load and m_capped is set. With exactly 100 records the loop ends at EOF first
            // and nothing is capped.
            if (m_rows == m_limit) {
                m_capped = true;
                break;
            }
            const dao::Recordset& rs = *m_snap;
            // Grid lines are 1-based and m_rows is the last line written.
            const int line = ++m_rows;
            const QString provenance = text(rs, QStringLiteral("Provenance"));
            // Shows the source application's title, or the raw provenance code when no title is
            // found.
            const QString title = link::SourceAppTitle(provenance, true);
            s.setDonneeL(line, QStringLiteral("Provenance"), title.isEmpty() ? provenance : title);
            s.setDonneeL(line, QStringLiteral("Code"), text(rs, QStringLiteral("Code")));
            s.setDonneeL(line, QStringLiteral("Compte"), text(rs, QStringLiteral("Compte")));
            const int current = core::FieldValue(rs, QStringLiteral("Relance")).toInt();
            // In automatic mode the level comes from the row's current level through
            // ProposedLevel. Otherwise the chosen parameter is clamped to 1..10, so 0 becomes 1
            // and 12 becomes 10.
            const int level = automatic ? ProposedLevel(current) : std::clamp(chosen, 1, 10);
            s.setDonneeL(line, QStringLiteral("Num"), vb::Variant(double(level)));
            const vb::Variant somme = core::FieldValue(rs, QStringLiteral("Somme"));
            s.setDonneeL(line, QStringLiteral("MontantRel"), vb::Variant(somme.toCurrency()));
            // Every row starts unticked.
            s.setDonneeL(line, QStringLiteral("Rel"), QStringLiteral("N"));
            s.setDonneeL(line, QStringLiteral("Devise"), text(rs, QStringLiteral("CodeDevise")));
            if (m_detailed) {
                s.setDonneeL(line, QStringLiteral("NumEch"), text(rs, QStringLiteral("NumEch")));
                s.setDonneeL(line, QStringLiteral("RefDoc"), text(rs, QStringLiteral("RefDoc")));
                const vb::Variant date = rs.value(QStringLiteral("DateE"));
                // Null or Empty dates stay blank; the others are formatted dd/mm/yyyy.
                s.setDonneeL(line, QStringLiteral("Datee"),
                    date.isNull() || date.isEmpty() ? QString() : vb::Format(date, QStringLiteral("dd/mm/yyyy")));
            }
            if (m_customers) {
                s.setDonneeL(line, QStringLiteral("Nom"), text(rs, QStringLiteral("Nom")));
                // Only Civilité has a different recordset name (Civilite); the six fields below
                // use the same name in both.
                s.setDonneeL(line, QStringLiteral("Civilité"), text(rs, QStringLiteral("Civilite")));
                for (const char* f : { "Adresse", "AdresseSuite", "CP", "Ville", "Pays", "Téléphone" })
                    s.setDonneeL(line, QString::fromUtf8(f), text(rs, QString::fromUtf8(f)));
            }
        }
    }
    // Zero matches the grid, since every row was just set to "N".
    m_count = 0;
    m_grid->update();
    updateCaption();
    if (m_capped)
        core::ShowMessage(QStringLiteral("i#Seules les %1 premières lignes de la sélection sont affichées.@"
                                         "Restreignez les critères pour relancer les suivantes.")
                              .arg(m_limit),
            Caption);
    m_grid->setFocus();
}

QString FrmListeRel2::cell(int line, const QString& column) const
{
    const vb::Variant v = m_grid->scroll().DonneeL(line, column);
    return v.isNull() || v.isEmpty() ? QString() : v.toString();
}

bool FrmListeRel2::DescriptionColonne(const QString&, grid::Colonne& c, const QString& identifiant)
{
    if (!grid::DescribeColumn(columnDefinitions, identifiant, c))
        return false;
    const bool editable = identifiant == QLatin1String("Num") || identifiant == QLatin1String("Rel");
    c.Style = editable ? grid::colstyle::Editable : grid::colstyle::Display;
    if (!editable)
        c.CouleurInv = identifiant == QLatin1String("MontantRel") ? kAmount : kReadOnly;
    return true;
}

void FrmListeRel2::CelluleGotFocus(const QString&) { }

// Clamps a typed level to 1..10 (15 becomes 10, 0 becomes 1), then recounts, because the cell left
// may have been Rel.
int FrmListeRel2::CelluleLostFocus(const QString&)
{
    grid::Scroll& s = m_grid->scroll();
    if (s.Curcol() == QLatin1String("Num")) {
        // The level stays within 1..10 whatever was typed.
        const int level = std::clamp<int>(s.Donnee(QStringLiteral("Num")).toInt(), 1, 10);
        s.setDonnee(QStringLiteral("Num"), vb::Variant(double(level)));
    }
    recount();
    return 1;
}

// Recounts because the tick changes the selection count; setNiveau does not, since the level does
// not affect it.
void FrmListeRel2::setRelancer(int line, bool yes)
{
    m_grid->scroll().setDonneeL(line, QStringLiteral("Rel"), yes ? QStringLiteral("O") : QStringLiteral("N"));
    recount();
}

void FrmListeRel2::setNiveau(int line, int level)
{
    m_grid->scroll().setDonneeL(line, QStringLiteral("Num"), vb::Variant(double(std::clamp(level, 1, 10))));
}

// Rescans every line for "O"; the cost grows with the row count.
void FrmListeRel2::recount()
{
    m_count = 0;
    for (int line = 1; line <= m_rows; ++line)
        if (cell(line, QStringLiteral("Rel")) == QLatin1String("O"))
            ++m_count;
    updateCaption();
}

void FrmListeRel2::updateCaption()
{
    QString caption = Caption;
    // Example: 1 ticked row gives "Liste des échéances à relancer (1 Sélection)", 3 give "(3
    // Sélections)", and 0 leaves Caption alone.
    if (m_count > 0)
        caption += QStringLiteral(" (") + vb::Format(vb::Variant(qint32(m_count)), QStringLiteral("####0"))
            + QStringLiteral(" Sélection") + (m_count > 1 ? QStringLiteral("s") : QString()) + QLatin1Char(')');
    setWindowTitle(caption);
    m_grid->update();
}

void FrmListeRel2::Selection()
{
    // The flag flips on each call whatever the rows hold, so a press ticks all rows even when some
    // were ticked by hand.
    m_allSelected = !m_allSelected;
    core::ShowStatusMessage(m_allSelected ? QStringLiteral("Sélection en cours.") : QStringLiteral("Désélection en cours."));
    grid::Scroll& s = m_grid->scroll();
    for (int line = 1; line <= m_rows; ++line)
        s.setDonneeL(line, QStringLiteral("Rel"), m_allSelected ? QStringLiteral("O") : QStringLiteral("N"));
    // Button caption and tag follow the new state.
    m_bouton[2]->setCaption(m_allSelected ? QStringLiteral("&Désélection;F9") : QStringLiteral("&Sélection;F9"));
    m_bouton[2]->setProperty("tag", m_allSelected ? QStringLiteral("DESELECT") : QStringLiteral("SELECT"));
    core::ShowStatusMessage(QString());
    recount();
}

// Recounts first so the check uses the latest edits. Every row goes to BuildDunningSelection,
// ticked or not. When an account has different levels, the callback asks the user, and only
// "&Confirmer" (result 1) continues. A refusal yields nullopt and the form stays open.
bool FrmListeRel2::Valider()
{
    recount();
    std::vector<DunningGridRow> rows;
    for (int line = 1; line <= m_rows; ++line) {
        DunningGridRow r;
        r.code = cell(line, QStringLiteral("Code"));
        r.compte = cell(line, QStringLiteral("Compte"));
        r.devise = cell(line, QStringLiteral("Devise"));
        // Without detail the NumEch cell is empty, and toLong gives 0.
        r.numEch = qint32(cell(line, QStringLiteral("NumEch")).toLong());
        r.level = std::clamp<int>(m_grid->scroll().DonneeL(line, QStringLiteral("Num")).toInt(), 1, 10);
        r.selected = cell(line, QStringLiteral("Rel")) == QLatin1String("O");
        rows.push_back(r);
    }
    if (m_count == 0) {
        core::ShowMessage(QStringLiteral("i#Aucun élément n'a été selectionné."), QStringLiteral("Attention"));
        return false;
    }
    const std::optional<DunningSelection> selection
        = BuildDunningSelection(rows, m_detailed, [](const QString& compte) {
              return core::ShowMessage(QStringLiteral("!#Le logiciel a détecté des niveaux de relance @différent pour le "
                                                      "compte : ")
                             + compte
                             + QStringLiteral(".@@Une lettre de relance du niveau le plus élévé @va être éditée.@"),
                         QStringLiteral("ATTENTION"), QStringLiteral("&Confirmer;+-&Annuler"))
                  == 1;
          });
    if (!selection)
        return false;
    // Hidden before the owner is notified. close() then runs closeEvent, so the owner always gets
    // gridValidated before gridClosed.
    hide();
    m_owner.gridValidated(*selection);
    close();
    return true;
}

bool FrmListeRel2::CopyCellAbove()
{
    grid::Scroll& s = m_grid->scroll();
    const int line = s.Curlig();
    const QString id = s.Curcol();
    if (line <= 1 || line > m_rows || (id != QLatin1String("Num") && id != QLatin1String("Rel")))
        return false;
    const vb::Variant above = s.DonneeL(line - 1, id);
    // Writes both the open editor and the stored cell so the display and the data agree.
    m_grid->input()->setValue(above);
    s.setDonneeL(line, id, above);
    recount();
    return true;
}

bool FrmListeRel2::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses in the grid's cell editor are handled; everything else goes to the base
    // filter.
    if (watched != m_grid->input() || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    // Ctrl+L is always consumed, with a beep when nothing could be copied.
    if (ctrl && key->key() == Qt::Key_L) {
        if (!CopyCellAbove())
            QApplication::beep();
        return true;
    }
    // Lines are neither added nor removed here.
    if (key->key() == Qt::Key_F7 || key->key() == Qt::Key_F11
        || (ctrl && (key->key() == Qt::Key_Insert || key->key() == Qt::Key_Delete))) {
        QApplication::beep();
        return true;
    }
    // Returning false lets the grid handle every other key.
    return false;
}

void FrmListeRel2::keyPressEvent(QKeyEvent* event)
{
    // When core::FormKeyDown reports that it handled the key, the base handler is skipped.
    if (core::FormKeyDown(this, event->key(), event->modifiers()))
        return;
    QWidget::keyPressEvent(event);
}

void FrmListeRel2::closeEvent(QCloseEvent* event)
{
    // Releases the snapshot and unregisters the window before accepting. The owner is told last,
    // both after Valider and after Quitter.
    m_snap.reset();
    core::WindowClosed(this);
    event->accept();
    m_owner.gridClosed();
}

} // namespace fo::dunning
