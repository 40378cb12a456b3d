// "Consultations des opérations".
#include "FrmHistoUti.h"

#include "FrmFiltre.h"
#include "lists/ui/CriteriaSession.h"
#include "app/company/CompanyHooks.h"
#include "app/shared/HistoryPurge.h"
#include "app/startup/ui/NamedWindows.h"
#include "core/data/DataAccess.h"
#include "core/errors/ReportError.h"
#include "app/rights/Rights.h"
#include "app/preferences/ui/FrmPreference.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "core/ui/frmInput.h"
#include "core/ui/frmListe.h"
#include "grid/Colonne.h"
#include "grid/GridStyle.h"
#include "grid/Scroll.h"
#include "grid/ui/ScrollWidget.h"
#include "lists/SavedCriteria.h"
#include "platform/dao/Database.h"
#include "platform/forms/StdBout.h"
#include "platform/vb/RuntimeError.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace fo::lists {

namespace {

// Serves as the object name, the key under which criteria are saved and the name registered for
// the menu, so these three stay in step.
const QString WindowName = QStringLiteral("FrmHistoUti");

// One grid column as DescriptionColonne hands it to the grid: field read from the SELECT, both
// titles, width, entry type, display format and inverse colour.
struct HistoryColumn {
    const char* id;
    const char* field;
    const char* longTitle;
    const char* shortTitle;
    int width;
    int entryType;
    const char* format;
    long colour;
};
// The position in this table, counted from 1, becomes the column number, so "DATE" is column 4;
// the ids match the list given to setListeColOrigine.
constexpr HistoryColumn historyColumns[] = {
    { "UTILISATEUR", "Utilisateur", "Utilisateur", "U.", 90, grid::entrytype::Text, "50", 12648447 },
    { "OPTION", "Option", "Option", "Opt.", 90, grid::entrytype::Text, "50", 12648384 },
    { "ACTION", "Action", "Action", "A.", 200, grid::entrytype::Text, "200", 12648447 },
    { "DATE", "DateAction", "Date", "D.", 60, grid::entrytype::Date, "dd/mm/dd", 12648384 },
    { "HEURE", "Heure", "Heure", "H.", 50, grid::entrytype::Time, "hh:mm", 12648447 },
};

} // namespace

// Qt::Window keeps it a top-level window even with a parent, and WA_DeleteOnClose deletes it once
// closed, after closeEvent has run.
FrmHistoUti::FrmHistoUti(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(WindowName);
    setWindowTitle(QStringLiteral("Consultations des opérations"));
    setAttribute(Qt::WA_DeleteOnClose);
    // May be null; ChargeLignes, Sauvegarder and Restaurer then do nothing.
    m_db = core::dataAccessSettings().companyDatabase;
    auto* layout = new QVBoxLayout(this);
    Grid = new grid::ScrollWidget(this);
    Grid->setObjectName(QStringLiteral("Picture1"));
    Grid->setMinimumSize(560, 220);
    layout->addWidget(Grid, 1);
    auto* row = new QHBoxLayout;
    const struct {
        int index;
        const char* caption;
        const char* tip;
    } buttons[] = { { 2, "&Sauvegarder;F7", "Sauvegarde critères d'édition" },
        { 3, "&Restaurer;F8", "Restauration critères d'édition" }, { 4, "&Filtre;F6", "Autres filtres" },
        { 8, "&Préférences", "Préférences" }, { 0, "&Quitter;Ech", "" } };
    // Each button is kept in Bouton under its index; the stretch after "&Filtre" pushes
    // "&Préférences" and "&Quitter" to the right.
    for (const auto& b : buttons) {
        auto* button = core::makeBouton(this, QString::fromUtf8(b.caption), b.index);
        button->setToolTip(QString::fromUtf8(b.tip));
        Bouton[b.index] = button;
        row->addWidget(button);
        if (b.index == 4)
            row->addStretch();
    }
    layout->addLayout(row);
    connect(Bouton[0], &QPushButton::clicked, this, [this] { close(); });
    connect(Bouton[2], &QPushButton::clicked, this, [this] { Sauvegarder(); });
    connect(Bouton[3], &QPushButton::clicked, this, [this] { Restaurer(); });
    connect(Bouton[4], &QPushButton::clicked, this, [this] { Filtrer(); });
    connect(Bouton[8], &QPushButton::clicked, this, [this] {
        if (!app::CheckRightGranted(app::PreferencesRight))
            return;
        auto* preferences = new app::FrmPreference(app::preferenceWindowContext());
        preferences->Affiche(this, QStringLiteral("UTILITAIRE/ESPION"));
    });

    // A RuntimeError anywhere in the setup is reported and the window still opens, with whatever
    // was built so far.
    try {
        // The criteria of the window: filter only, the order comes from the grid.
        // Not a child: the saved criteria of this window must not take the filter's boxes as its own.
        m_filter = new FrmFiltre(nullptr);
        m_filter->ClassementInvisible = true;
        m_filter->setTableEdition(QStringLiteral("HUtil"));
        m_filter->setFormParent(this);
        // MakeCriteriaSession can return null; the session path builds the filter's boxes with
        // Load before LoadDefault fills them, while the other path reads the window's default
        // named criteria directly from the database.
        m_criteria = MakeCriteriaSession({ this, m_filter, Bouton[4], WindowName, QStringLiteral("HUtil"), true });
        if (m_criteria) {
            m_filter->Load();
            m_criteria->LoadDefault();
        } else if (m_db) {
            SavedCriteriaStore store(*m_db);
            m_criteriaName = store.defaultName(WindowName);
            // An empty default name means no criteria are loaded, so the filter starts blank.
            if (!m_criteriaName.isEmpty())
                if (auto snapshot = store.load(WindowName, m_criteriaName))
                    m_filter->applySnapshot(*snapshot);
        }

        // Every grid setting is given before FinParam(true), and the lines are read only after it.
        grid::Scroll& s = Grid->scroll();
        s.setHost(this);
        s.setListeColOrigine(QStringLiteral("UTILISATEUR@90//OPTION@90//ACTION@230//DATE@60//HEURE@50//"));
        s.setListeComplOrigine(QString());
        s.setCouleurInverse(65535);
        s.setTypeParametrage(grid::Scroll::stationLayoutType(QStringLiteral("HISTUTI")));
        s.setStyle(grid::gridstyle::Recordset | grid::gridstyle::NoNewLine | grid::gridstyle::HeaderSort);
        s.setSaisie(false);
        s.setDataBase(m_db);
        s.FinParam(true);
        // Twips to pixels at 96 dpi: 8500 × 96 / 1440 gives 566 and 3945 × 96 / 1440 gives 263; a
        // saved position restored next goes over this default size.
        resize(8500 * 96 / 1440, 3945 * 96 / 1440);
        core::RestoreFormPosition(this);
        ChargeLignes();
    } catch (const vb::RuntimeError& e) {
        core::ReportError(e, QStringLiteral("Historique Utilisateur (FL)"));
    }
    // Set even when the setup above threw.
    m_ready = true;
}

FrmHistoUti::~FrmHistoUti()
{
    // The session is released before the filter it was given, and deleting a filter already
    // deleted and nulled in closeEvent does nothing.
    m_criteria.reset();
    delete m_filter;
}

// Linear search by id; an unknown id leaves the column untouched and returns false.
bool FrmHistoUti::DescriptionColonne(const QString&, grid::Colonne& c, const QString& identifiant)
{
    int n = 0;
    for (const HistoryColumn& d : historyColumns) {
        ++n;
        if (identifiant != QLatin1String(d.id))
            continue;
        c.Numero = n;
        c.Champ = QString::fromUtf8(d.field);
        c.TitreLong = QString::fromUtf8(d.longTitle);
        c.TitreCourt = QString::fromUtf8(d.shortTitle);
        c.Largeur = d.width;
        c.setTypeSaisie(d.entryType);
        c.Format = QString::fromUtf8(d.format);
        c.CouleurInv = d.colour;
        c.Style = grid::colstyle::Display;
        return true;
    }
    return false;
}

// Rebuilds the SELECT with no ORDER BY and reopens it in the default order, so an order chosen
// from a header does not survive a reload; the filter's condition is added only when it gives one.
void FrmHistoUti::ChargeLignes()
{
    if (!m_db)
        return;
    setUpdatesEnabled(false);
    m_select = QStringLiteral("SELECT HUtil.Utilisateur,Hutil.option,HUtil.Action,")
        + QStringLiteral(" Hutil.DateAction, format(Hutil.DateAction,\"HH:MM\") as Heure") + QStringLiteral(" FROM HUtil ");
    const QString where = m_filter ? m_filter->SqlWhere() : QString();
    if (!where.isEmpty())
        m_select += QStringLiteral(" WHERE ") + where;
    openRecordset(QStringLiteral("Utilisateur, dateAction"));
    setUpdatesEnabled(true);
}

void FrmHistoUti::openRecordset(const QString& order)
{
    m_order = order;
    grid::Scroll& s = Grid->scroll();
    s.JeuEnregistrement(m_select + QStringLiteral(" ORDER BY ") + order);
    s.setModePlacementInitial(true);
    s.MoveCellule(1, QStringLiteral("UTILISATEUR"));
    s.setModePlacementInitial(false);
    Grid->redrawAll();
}

// The direction argument is ignored and an unknown id changes nothing; the leading space of each
// order is trimmed before use, and HEURE orders by the formatted time alone.
void FrmHistoUti::TriScroll(const QString&, const QString& identifiant, const QString&, bool)
{
    // Every order is ascending, whatever the header asked.
    static const std::map<QString, QString> orders = {
        { QStringLiteral("UTILISATEUR"), QStringLiteral(" Utilisateur,DateAction") },
        { QStringLiteral("OPTION"), QStringLiteral(" option,DateAction") },
        { QStringLiteral("ACTION"), QStringLiteral(" Action,DateAction") },
        { QStringLiteral("DATE"), QStringLiteral(" DateAction,utilisateur") },
        { QStringLiteral("HEURE"), QStringLiteral(" Format(DateAction,\"hh:mm\")") },
    };
    const auto it = orders.find(identifiant);
    if (it == orders.end())
        return;
    setUpdatesEnabled(false);
    openRecordset(it->second.trimmed());
    setUpdatesEnabled(true);
}

// With a session the session saves; otherwise the name is asked with the current one proposed, a
// cancelled or blank answer saves nothing, and the trimmed name becomes the current one.
void FrmHistoUti::Sauvegarder()
{
    if (m_criteria) {
        m_criteria->Save();
        return;
    }
    if (!m_db || !m_filter)
        return;
    core::frmInput input(this);
    input.Saisie(QStringLiteral("Nom des critères"), m_criteriaName, QStringLiteral("Sauvegarde critères d'édition"), false);
    if (!input.validated() || input.text().trimmed().isEmpty())
        return;
    m_criteriaName = input.text().trimmed();
    SavedCriteriaStore(*m_db).save(WindowName, m_criteriaName, m_filter->snapshot());
}

// The session path reloads only when Restore reports a restore; the other path lists the saved
// names, does nothing on a cancelled choice, and reloads the lines even when the chosen criteria
// cannot be read.
void FrmHistoUti::Restaurer()
{
    if (m_criteria) {
        if (m_criteria->Restore())
            ChargeLignes();
        return;
    }
    if (!m_db || !m_filter)
        return;
    SavedCriteriaStore store(*m_db);
    core::frmListe choice(this);
    for (const QString& name : store.names(WindowName))
        choice.AddListe(name);
    QString chosen;
    if (!choice.GetChoix(QStringLiteral("Restauration critères d'édition"), chosen))
        return;
    if (auto snapshot = store.load(WindowName, chosen)) {
        m_criteriaName = chosen;
        m_filter->applySnapshot(*snapshot);
        // The filter button's image is 19 when the filter holds data and 18 otherwise.
        Bouton[4]->setProperty("ImageType", m_filter->IsDataInFiltre() ? 19 : 18);
    }
    ChargeLignes();
}

// The lines are read again after every showing, whether or not the criteria changed.
void FrmHistoUti::Filtrer()
{
    if (!m_filter)
        return;
    if (m_criteria)
        m_criteria->Show();
    else {
        m_filter->ShowModal(this);
        Bouton[4]->setProperty("ImageType", m_filter->IsDataInFiltre() ? 19 : 18);
    }
    ChargeLignes();
}

// Escape is accepted and never reaches QWidget, whatever FormKeyDown answers; other keys go to
// QWidget only when FormKeyDown does not take them.
void FrmHistoUti::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        core::FormKeyDown(this, event->key(), event->modifiers());
        return;
    }
    if (!core::FormKeyDown(this, event->key(), event->modifiers()))
        QWidget::keyPressEvent(event);
}

// Errors while saving the grid layout and position are swallowed so that the close still goes on;
// m_filter is nulled so that the destructor's delete does nothing.
void FrmHistoUti::closeEvent(QCloseEvent* event)
{
    try {
        Grid->scroll().StockerParametrage(false);
        core::SaveFormPosition(this);
    } catch (const vb::RuntimeError&) {
    }
    m_criteria.reset();
    delete m_filter;
    m_filter = nullptr;
    core::WindowClosed(this);
    QWidget::closeEvent(event);
}

// The factory makes a new parentless window on each call.
void InstallHistoryWindow()
{
    app::NamedWindowRegistry::instance().add(WindowName, []() -> QWidget* { return new FrmHistoUti(); });
    app::companyHooks().purgeHistory = [] { app::PurgeHistory(); };
}

} // namespace fo::lists
