// Saved layouts, the header menu ("Colonnage"), column moving and resizing, window resizing.
#include "app/rights/Rights.h"
#include "core/data/DataAccess.h"
#include "core/errors/ErrorServices.h"
#include "core/stations/StationState.h"
#include "grid/LayoutStore.h"
#include "grid/Scroll.h"
#include "grid/ScrollDialogs.h"
#include "grid/ScrollHost.h"
#include "grid/ScrollInput.h"
#include "grid/ScrollView.h"
#include "platform/vb/RuntimeError.h"

#include <algorithm>

namespace fo::grid {

namespace {

// One entry of a saved column list, written as "Identifiant@Largeur"; a width of 0 means none was
// given or it was damaged.
struct ListEntry {
    QString id;
    int width = 0;
};

// Splits on "//", skipping empty pieces, then cuts each piece at '@'. Example:
// "Nom@120//Prix@abc//@30//" gives {Nom,120} and {Prix,0}; "@30" is dropped because its identifier
// is empty. Complement lists hold no '@', so every width there reads 0.
QList<ListEntry> parseList(const QString& list)
{
    QList<ListEntry> out;
    for (const QString& entry : list.trimmed().split(QStringLiteral("//"), Qt::SkipEmptyParts)) {
        ListEntry e;
        e.id = entry.section(QLatin1Char('@'), 0, 0).trimmed();
        // A width that is not a positive number is damaged: 0 asks for the standard width.
        bool ok = false;
        const int width = entry.section(QLatin1Char('@'), 1, 1).trimmed().toInt(&ok);
        e.width = ok && width > 0 ? width : 0;
        if (!e.id.isEmpty())
            out.append(e);
    }
    return out;
}

} // namespace

// Prefixes the station number and keeps at most 10 characters. Example: prefix "SCR" and station
// "12" give "SCR12"; a longer prefix cuts the station number short.
QString Scroll::stationLayoutType(const QString& prefix)
{
    return (prefix + fo::core::stationState().stationNumber).left(10);
}

// A static function object returned by reference, so it can be replaced; by default a user counts
// as restricted when InterfaceAdministration() is not 0. headerMenuItems checks that it is set
// before calling it.
std::function<bool()>& Scroll::restrictedUser()
{
    static std::function<bool()> restricted = [] { return fo::app::InterfaceAdministration() != 0; };
    return restricted;
}

// Falls back in order: the layout database, then the grid's own database, then the company
// database; the result may still be null, and every caller checks it.
std::shared_ptr<fo::dao::Database> Scroll::layoutDatabase() const
{
    if (m_layoutDatabase)
        return m_layoutDatabase;
    if (m_database)
        return m_database;
    return fo::core::dataAccessSettings().companyDatabase;
}

// Six "//"-separated numbers: window height, window width, picture height, picture width, inner
// width (picture width less 16 when m_barre is set) and top. Example:
// "400//600//300//580//564//20". Without a view the window sizes and top stay 0.
QString Scroll::currentEnvironment() const
{
    int windowHeight = 0, windowWidth = 0, top = 0;
    if (m_view)
        m_view->hostGeometry(windowHeight, windowWidth, top);
    const int inner = m_pictureWidth - (m_barre ? 16 : 0);
    return QStringLiteral("%1//%2//%3//%4//%5//%6")
        .arg(windowHeight)
        .arg(windowWidth)
        .arg(m_pictureHeight)
        .arg(m_pictureWidth)
        .arg(inner)
        .arg(top);
}

// Only columns with a width that are in the grid or listed; each is written "Id@width//" in m_cols
// order, so the order of the string is the display order.
QString Scroll::currentColumnList() const
{
    QString list;
    for (const auto& c : m_cols) {
        if (c->Largeur != 0 && (c->Localisation & (location::Grid | location::Listed)))
            list += c->Identifiant + QLatin1Char('@') + QString::number(c->Largeur) + QStringLiteral("//");
    }
    return list;
}

// Case-insensitive, against the current complement list, not against the Complement flags of the
// columns.
bool Scroll::inComplementList(const QString& identifiant) const
{
    for (const ListEntry& e : parseList(m_currentCompl)) {
        if (e.id.compare(identifiant, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The width the standard list gives the identifier; the fallback when it is absent there or its
// width is not positive.
int Scroll::standardWidth(const QString& identifiant, int fallback) const
{
    for (const ListEntry& e : parseList(m_standardColumns))
        if (e.width > 0 && e.id.compare(identifiant, Qt::CaseInsensitive) == 0)
            return e.width;
    return fallback;
}

// Rebuilds the complement list from the columns flagged Complement that have a width and are not
// pictures, and enables the complement button only when that list is not empty.
void Scroll::ActualiseZoneComplement()
{
    QString list;
    for (const auto& c : m_cols) {
        if ((c->Localisation & location::Complement) && c->Largeur != 0 && !c->isPicture())
            list += c->Identifiant + QStringLiteral("//");
    }
    m_currentCompl = list;
    if (m_view)
        m_view->enableComplementButton(!list.isEmpty());
}

// applyLayout rebuilds m_cols from the applied list alone in new-version mode; each identifier of
// the three original lists is then looked up again through GetNumCol(…, false). Old mode keeps all
// its columns and needs nothing.
void Scroll::ensureListedColumns()
{
    if (!m_newVersion)
        return;
    for (const QString& list : { m_listeColOrigine, m_listeComplOrigine, m_listeColNonGereOrigine }) {
        for (const ListEntry& e : parseList(list))
            GetNumCol(e.id, false);
    }
}

void Scroll::applyLayout(const QString& environment, const QString& columns, const QString& complement)
{
    // Raised for the whole application: Resize returns at once while the view takes the saved
    // geometry, so the widths being applied are not rescaled.
    m_applyingLayout = true;
    const QStringList env = environment.trimmed().split(QStringLiteral("//"), Qt::SkipEmptyParts);
    // At least five fields are needed, the sixth (top) being optional; an empty or short
    // environment, as loadLayout's fallback passes, leaves the geometry as it is.
    if (env.size() >= 5) {
        const int windowHeight = env[0].toInt();
        const int windowWidth = env[1].toInt();
        const int pictureHeight = env[2].toInt();
        const int pictureWidth = env[3].toInt();
        const int top = env.size() >= 6 ? env[5].toInt() : 0;
        if (m_view) {
            // Only the main grid passes the window's own sizes; any other grid passes 0 for them.
            m_view->applyHostGeometry(ScrollPrincipal ? windowHeight : 0, ScrollPrincipal ? windowWidth : 0,
                pictureHeight, pictureWidth, top);
        }
        // The picture sizes are taken only when both are positive, so a damaged environment cannot
        // give the grid a zero-sized picture.
        if (pictureHeight > 0 && pictureWidth > 0) {
            m_pictureHeight = pictureHeight;
            m_pictureWidth = pictureWidth;
        }
    }
    const QList<ListEntry> entries = parseList(columns);
    // New-version mode builds the column set from the list itself: each identifier is asked of the
    // host, and a duplicate identifier (compared case-insensitively) is skipped. The current
    // column is reset to none.
    if (m_newVersion) {
        m_cols.clear();
        m_curcol = 0;
        for (const ListEntry& e : entries) {
            bool known = false;
            for (const auto& c : m_cols)
                known = known || c->Identifiant.compare(e.id, Qt::CaseInsensitive) == 0;
            if (known)
                continue;
            auto c = std::make_unique<Colonne>();
            // An identifier the host no longer describes is dropped from the layout.
            if (!m_host || !m_host->DescriptionColonne(m_nomScroll, *c, e.id))
                continue;
            // Saved width first, then the standard list's width, then the width the host gave,
            // then 60. Example: "Prix@0" with standard "Prix@80" gives 80; absent from the
            // standard list with a host width of 0 gives 60.
            c->Largeur = e.width > 0 ? e.width : standardWidth(e.id, c->Largeur > 0 ? c->Largeur : 60);
            c->Localisation |= location::Grid;
            c->Corres = c->Numero;
            c->Identifiant = e.id;
            // The 1-based position the column is about to take: NbCol() is read before the push.
            c->Index = NbCol() + 1;
            ensureSlots(c->Numero);
            m_cols.push_back(std::move(c));
        }
    } else {
        // Old mode keeps every column but first takes each one with a width out of the grid: the
        // assignment leaves only Listed (when it was set) or Known, which also drops the Grid and
        // Complement flags.
        for (auto& c : m_cols) {
            if (c->Largeur != 0)
                c->Localisation = (c->Localisation & location::Listed) ? location::Listed : location::Known;
        }
        // k counts matched entries, and the k-th match is moved to position k, so the listed
        // columns come first in list order and the others follow unchanged. Example: columns A,B,C
        // with list "C//A": C moves to 1 giving C,A,B; A is then found at 2 and stays.
        int k = 0;
        for (const ListEntry& e : entries) {
            for (int i = 1; i <= NbCol(); ++i) {
                if (Col(i)->Identifiant.compare(e.id, Qt::CaseInsensitive) != 0)
                    continue;
                const int current = Col(i)->Largeur;
                // Same width rule as in new-version mode, with the column's current width before
                // 60.
                Col(i)->Largeur = e.width > 0 ? e.width : standardWidth(e.id, current > 0 ? current : 60);
                Col(i)->Localisation |= location::Grid;
                ++k;
                if (i != k) {
                    auto moved = std::move(m_cols[i - 1]);
                    m_cols.erase(m_cols.begin() + (i - 1));
                    m_cols.insert(m_cols.begin() + (k - 1), std::move(moved));
                }
                break;
            }
        }
    }
    // A layout none of whose columns the grid still knows would leave it without any, and a
    // user who may not add columns stuck: the standard layout stands in for it.
    bool shown = false;
    for (const auto& c : m_cols)
        shown = shown || (c->Largeur > 0 && (c->Localisation & location::Grid));
    // The fallback applies only when the list was not already the standard one and a standard list
    // exists, which also keeps this recursive call from repeating. The recursive call sets
    // m_applyingLayout back to false itself.
    if (!shown && columns.trimmed() != m_standardColumns.trimmed() && !m_standardColumns.trimmed().isEmpty()) {
        applyLayout(environment, m_standardColumns, m_standardCompl);
        return;
    }
    // The complement list is taken as saved; in old mode its members are flagged again, and every
    // column's Corres and Index are reset to its number and its position.
    m_currentCompl = complement.trimmed();
    if (!m_newVersion) {
        for (int i = 1; i <= NbCol(); ++i) {
            Colonne* c = Col(i);
            if (inComplementList(c->Identifiant) && !c->isPicture())
                c->Localisation |= location::Complement;
            c->Corres = c->Numero;
            c->Index = i;
        }
    }
    if (m_view)
        m_view->enableComplementButton(!m_currentCompl.isEmpty());
    // A run-time error raised by the host while loading is swallowed so the layout stays applied.
    if (m_host) {
        try {
            m_host->ParamCharge(m_nomScroll);
        } catch (const fo::vb::RuntimeError&) {
        }
    }
    m_applyingLayout = false;
}

void Scroll::applyLayoutRow(const LayoutRow& row)
{
    // A row that never received its columns would leave the grid without any: the standard
    // columns stand in for them.
    const bool noColumns = row.champsScroll.trimmed().isEmpty();
    applyLayout(row.environnement, noColumns ? m_standardColumns : row.champsScroll,
        noColumns ? m_standardCompl : row.champsCompl);
    // The id is recorded before rememberLayout, which copies the row into both baselines that
    // storeLayout compares against.
    m_layoutId = row.id;
    rememberLayout(row);
}

void Scroll::rememberLayout(const LayoutRow& stored)
{
    // m_layoutRead holds the row as stored; m_layoutShown holds the same row with its three lists
    // as the grid actually ended up showing them. A difference between the two means the grid
    // mended the row on reading, e.g. read "Prix@abc//" shown "Prix@80//".
    m_layoutRead = stored;
    m_layoutShown = stored;
    m_layoutShown.environnement = currentEnvironment();
    m_layoutShown.champsScroll = currentColumnList();
    m_layoutShown.champsCompl = m_currentCompl.trimmed();
}

void Scroll::loadLayout()
{
    const auto standard = [this] { applyLayout({}, m_standardColumns, m_standardCompl); };
    auto db = layoutDatabase();
    // Without a database or a layout type the standard layout is applied and nothing is stored.
    if (!db || m_typeParametrage.isEmpty()) {
        standard();
        return;
    }
    try {
        LayoutStore store(db);
        if (!store.ensureTable()) {
            standard();
            return;
        }
        // A type with no row yet gets a default standard row; an empty standard list is stored as
        // a single space, which applyLayoutRow reads as no columns and replaces with the standard
        // ones.
        if (store.rowsOfType(m_typeParametrage).empty()) {
            LayoutRow r;
            r.typeVue = m_typeParametrage;
            r.nom = LayoutRow::standardName();
            r.defaut = true;
            r.environnement = m_standardEnvironment;
            r.champsScroll = m_standardColumns.isEmpty() ? QStringLiteral(" ") : m_standardColumns;
            r.champsCompl = m_standardCompl.isEmpty() ? QStringLiteral(" ") : m_standardCompl;
            store.addRow(r);
        }
        // The default row, else the first row of the type, else the standard layout; any run-time
        // error from the store also falls back to the standard layout.
        std::optional<LayoutRow> row = store.defaultRow(m_typeParametrage);
        if (!row) {
            const auto rows = store.rowsOfType(m_typeParametrage);
            if (!rows.empty())
                row = rows.front();
        }
        if (row)
            applyLayoutRow(*row);
        else
            standard();
    } catch (const fo::vb::RuntimeError&) {
        standard();
    }
}

void Scroll::StockerParametrage(bool flagMes)
{
    storeLayout(flagMes, false);
}

void Scroll::storeLayout(bool ask, bool whole)
{
    // A minimised or maximised host saves nothing, and neither does a grid with no layout row (id
    // 0) or no database.
    if (m_view && m_view->hostMinimisedOrMaximised())
        return;
    auto db = layoutDatabase();
    if (!db || m_layoutId == 0)
        return;
    const QString env = currentEnvironment();
    const QString cols = currentColumnList();
    const QString complement = m_currentCompl.trimmed();
    // Compared with what this grid showed, not with the row as stored now: an untouched grid
    // closed on one station must not undo what another has saved since. A list the grid had to
    // mend on reading (a damaged width, no column left) is stored mended, unless changed since.
    const bool known = !whole && m_layoutShown.id == m_layoutId;
    const LayoutRow& read = m_layoutRead;
    const LayoutRow& shown = m_layoutShown;
    const bool envChanged = !known || env != shown.environnement.trimmed();
    const bool colsChanged = !known || cols != shown.champsScroll.trimmed();
    const bool complChanged = !known || complement != shown.champsCompl.trimmed();
    const bool colsMended = known && shown.champsScroll.trimmed() != read.champsScroll.trimmed();
    const bool complMended = known && shown.champsCompl.trimmed() != read.champsCompl.trimmed();
    if (!envChanged && !colsChanged && !complChanged && !colsMended && !complMended)
        return;
    LayoutStore store(db);
    // Read again at save time; a row deleted meanwhile is left alone.
    const std::optional<LayoutRow> stored = store.row(m_layoutId);
    if (!stored)
        return;
    // Columns are written when changed, or when mended while the stored row still holds what was
    // read, and only if the stored text differs. Example: read "Prix@abc//", shown and current
    // "Prix@80//", stored still "Prix@abc//": written. Had another station stored "Nom@50//"
    // since, an untouched grid writes nothing.
    const bool writeCols = (colsChanged || (colsMended && stored->champsScroll.trimmed() == read.champsScroll.trimmed()))
        && stored->champsScroll.trimmed() != cols;
    const bool writeCompl
        = (complChanged || (complMended && stored->champsCompl.trimmed() == read.champsCompl.trimmed()))
        && stored->champsCompl.trimmed() != complement;
    // The window's sizes go with any change of the columns they were arranged in.
    const bool writeEnv = (envChanged || writeCols || writeCompl) && stored->environnement.trimmed() != env;
    // Nothing to write: each part the stored row already holds as current becomes the new baseline
    // for that part.
    if (!writeEnv && !writeCols && !writeCompl) {
        // What is stored already as this grid shows it counts as its save: closed untouched
        // since, the grid leaves what another station saves afterwards.
        if (!known) {
            m_layoutRead = *stored;
            m_layoutShown = *stored;
        }
        if (stored->environnement.trimmed() == env)
            m_layoutShown.environnement = m_layoutRead.environnement = env;
        if (stored->champsScroll.trimmed() == cols)
            m_layoutShown.champsScroll = m_layoutRead.champsScroll = cols;
        if (stored->champsCompl.trimmed() == complement)
            m_layoutShown.champsCompl = m_layoutRead.champsCompl = complement;
        return;
    }
    // Asks only when ask is set; answer 2 leaves everything unsaved.
    if (ask) {
        const int answer = fo::core::errorServices().ShowMessage(
            QStringLiteral(
                "?#Le paramétrage courant a été modifié.@Voulez-vous enregistrer les changements ?"),
            QStringLiteral("Paramétrage"), QStringLiteral("+&Oui;-&Non"));
        if (answer == 2)
            return;
    }
    // Written over the row as stored at the write: only the parts this grid changed.
    const bool written = store.updateRowWith(m_layoutId, [&](LayoutRow& row) {
        if (writeEnv)
            row.environnement = env;
        if (writeCols)
            row.champsScroll = cols;
        if (writeCompl)
            row.champsCompl = complement;
        return true;
    });
    // A failed write leaves the baselines untouched, so the next save tries again.
    if (!written)
        return;
    // The baselines follow what was written; the environment also follows when it changed but was
    // already stored equal.
    if (!known) {
        m_layoutRead = *stored;
        m_layoutShown = *stored;
    }
    if (writeEnv || envChanged)
        m_layoutShown.environnement = m_layoutRead.environnement = env;
    if (writeCols)
        m_layoutShown.champsScroll = m_layoutRead.champsScroll = cols;
    if (writeCompl)
        m_layoutShown.champsCompl = m_layoutRead.champsCompl = complement;
}

void Scroll::afterLayoutChange(bool redraw)
{
    InitFnctTaille();
    if (m_curlig < m_firstVisible || (m_nbLigne > 0 && m_curlig >= m_firstVisible + m_nbLigne))
        m_firstVisible = std::max(1, m_curlig - std::max(m_nbLigne, 1) + 1);
    // Redraws only when asked and MajEcran is set.
    if (redraw && m_view && MajEcran)
        m_view->redrawAll();
}

void Scroll::RestitutionEnvironnementOrigine()
{
    if (!m_dansScroll)
        GotFocus();
    // The current column's identifier is taken before the layout changes, since positions change
    // with it.
    const QString remembered = Curcol();
    if (m_complementOpen)
        return;
    // Nothing is restored while the complement is open or when the current movement fails
    // validation.
    if (!Deplacement(movement::Validate))
        return;
    if (m_editing && m_input) {
        m_input->moveOutOfSight();
        m_input->privateMessage(inputmsg::StopEditing);
        m_inputOnCell = false;
    } else if (m_view) {
        m_view->showHighlight(false);
    }
    applyLayout(m_standardEnvironment, m_standardColumns, m_standardCompl);
    ensureListedColumns();
    afterLayoutChange(true);
    if (m_editing || m_saisie) {
        int pos = 0;
        for (int i = 1; i <= NbCol(); ++i) {
            if (Col(i)->Identifiant.compare(remembered, Qt::CaseInsensitive) == 0)
                pos = i;
        }
        // The remembered column again when it is still there and editable, else the first editable
        // column; with none (0) editing is switched off.
        m_curcol = pos > 0 && Col(pos)->isEditable() ? pos : firstEditable();
        recomputeEditing();
        if (m_curcol == 0)
            m_editing = false;
        if (m_editing) {
            if (hasStyle(gridstyle::CellGot) && !m_inCell) {
                m_inCell = true;
                callCelluleGotFocus();
            }
            placeInput();
        }
    }
    if (!m_editing && m_view)
        m_view->showHighlight(true);
    ComplAReactiver();
}

// Builds the header menu for the column at position. Items 0 to 2 act on columns; with none of
// them offered the menu is empty and nothing is shown.
QList<HeaderMenuItem> Scroll::headerMenuItems(int position)
{
    QList<HeaderMenuItem> items;
    const bool restricted = restrictedUser() ? restrictedUser()() : false;
    const bool layouts = hasStyle(gridstyle::Layouts);
    int hidden = 0, shown = 0, candidates = 0, members = 0;
    for (const auto& c : m_cols) {
        if (c->Largeur == 0)
            continue;
        if (c->Localisation & location::Grid)
            ++shown;
        else
            ++hidden;
        if (hasStyle(gridstyle::Complement) && !c->isPicture()) {
            if (c->Localisation & location::Complement)
                ++members;
            else
                ++candidates;
        }
    }
    const Colonne* under = Col(position);
    // A listed column under the cursor cannot be removed: removable becomes 0.
    const int removable = under && (under->Localisation & location::Listed) ? 0 : shown;
    const auto add = [&items](int item, const QString& caption, long id = 0, bool checked = false) {
        items.append(HeaderMenuItem { item, caption, id, checked });
    };
    if (hidden > 0 && !restricted && layouts)
        add(0, QStringLiteral("&Ajouter des colonnes"));
    if (shown > 1 && !hasStyle(gridstyle::SortAtOnce)
        && !(position == 1 && hasStyle(gridstyle::FixedFirstColumn)))
        add(1, QStringLiteral("&Déplacer la colonne"));
    if (removable > 1 && !restricted && layouts)
        add(2, QStringLiteral("&Supprimer la colonne"));
    bool offered = false;
    for (const HeaderMenuItem& i : items)
        offered = offered || i.item <= 2;
    if (!offered)
        return {};
    // Offered only while the complement has no member at all.
    if (!restricted && layouts && candidates > 0 && members == 0 && !hasStyle(gridstyle::NoAddToComplement)) {
        add(3, QStringLiteral("-"));
        add(4, QStringLiteral("Ajouter dans le &complément"));
    }
    if (restricted || !layouts)
        return items;
    std::vector<LayoutRow> rows;
    if (auto db = layoutDatabase(); db && !m_typeParametrage.isEmpty()) {
        try {
            LayoutStore store(db);
            if (store.ensureTable())
                rows = store.menuRows(m_typeParametrage);
        } catch (const fo::vb::RuntimeError&) {
        }
    }
    // At most nine layout rows are listed, as items 6 to 14, which is the range headerMenuAction
    // handles; the current layout is checked.
    if (rows.size() > 9)
        rows.resize(9);
    if (!rows.empty())
        add(5, QStringLiteral("-"));
    for (int k = 1; k <= static_cast<int>(rows.size()); ++k) {
        const LayoutRow& r = rows[k - 1];
        const QString name = r.isStandard() ? QStringLiteral("Standard") : r.nom;
        add(5 + k, QStringLiteral("&%1 - %2").arg(k).arg(name), r.id, r.id == m_layoutId);
    }
    add(89, QStringLiteral("-"));
    add(90, QStringLiteral("&Enregistrer"));
    add(91, QStringLiteral("E&nregistrer Sous..."));
    // Deleting is offered only with at least two rows, so a type never loses its last layout
    // through this menu.
    if (rows.size() >= 2)
        add(92, QStringLiteral("S&upprimer"));
    return items;
}

void Scroll::HeaderMenu(int position)
{
    // The current movement must validate before any menu; the column under the mouse is remembered
    // in NumColSurvol.
    if (!Deplacement(movement::Validate))
        return;
    ensureListedColumns();
    NumColSurvol = position;
    const QList<HeaderMenuItem> items = headerMenuItems(position);
    // With no menu or no dialogs the grid simply takes the focus back.
    if (items.isEmpty() || !m_dialogs) {
        GotFocus();
        return;
    }
    if (m_editing && m_input) {
        m_input->moveOutOfSight();
        m_inputOnCell = false;
    } else if (m_view) {
        m_view->showHighlight(false);
    }
    const std::optional<HeaderMenuItem> choice = m_dialogs->chooseMenuItem(items);
    if (choice)
        headerMenuAction(*choice, position);
    else
        restoreCursorAfterMenu();
}

// Shows hidden columns (with a width, not in the grid) for the user to pick; the indexes returned
// refer to the titles list. All widths and locations are saved first so any failure restores them.
bool Scroll::addColumns()
{
    QList<Colonne*> hidden;
    QStringList titles;
    for (const auto& c : m_cols) {
        if (c->Largeur != 0 && !(c->Localisation & location::Grid)) {
            hidden.append(c.get());
            titles.append(c->TitreLong);
        }
    }
    if (hidden.isEmpty() || !m_dialogs)
        return false;
    const std::optional<QList<int>> selected = m_dialogs->ListeChampsScroll(titles);
    if (!selected || selected->isEmpty())
        return false;
    QVector<QPair<int, int>> saved;
    for (const auto& c : m_cols)
        saved.append({ c->Largeur, c->Localisation });
    const auto restore = [this, &saved] {
        for (int i = 0; i < NbCol(); ++i) {
            m_cols[i]->Largeur = saved[i].first;
            m_cols[i]->Localisation = saved[i].second;
        }
    };
    // Each shown column counts its width plus 1.
    int total = 0;
    for (const auto& c : m_cols) {
        if (c->isShown())
            total += c->Largeur + 1;
    }
    const int usable = m_pictureWidth - (m_barre ? 16 : 0);
    int excess = 0;
    for (int index : *selected) {
        if (index < 0 || index >= hidden.size())
            continue;
        Colonne* added = hidden[index];
        added->Localisation |= location::Grid;
        total += added->Largeur;
        excess = std::max(total - usable, 0);
        // When the picture overflows, the added column is first cut to 19. Example: usable 500,
        // total 480, an added column of 100 gives total 580 and excess 80; the column drops to 19,
        // total 499, excess 0.
        if (excess > 0 && added->Largeur > 19) {
            const int given = added->Largeur - 19;
            added->Largeur -= given;
            total -= given;
            excess = std::max(excess - given, 0);
        }
        // Runs at most once: one shown, non-fixed column able to give the whole excess and keep
        // more than 19 gives it; otherwise each such column in turn gives down to 19. Any excess
        // left stops the additions, and all widths are restored.
        while (excess > 0) {
            Colonne* giver = nullptr;
            for (const auto& c : m_cols) {
                if (c->isShown() && !(c->Style & colstyle::FixedWidth) && c->Largeur > excess + 19) {
                    giver = c.get();
                    break;
                }
            }
            if (giver) {
                giver->Largeur -= excess;
                total -= excess;
                excess = 0;
                break;
            }
            for (const auto& c : m_cols) {
                if (excess <= 0)
                    break;
                if (!c->isShown() || (c->Style & colstyle::FixedWidth) || c->Largeur <= 19)
                    continue;
                const int given = std::min(c->Largeur - 19, excess);
                c->Largeur -= given;
                total -= given;
                excess -= given;
            }
            break;
        }
        if (excess > 0)
            break;
    }
    if (excess > 0) {
        restore();
        return false;
    }
    // A geometry the grid cannot lay out also restores the saved widths and locations, and the
    // geometry is computed again from them.
    if (!InitFnctTaille()) {
        restore();
        InitFnctTaille();
        return false;
    }
    afterLayoutChange(true);
    return true;
}

// Candidates are non-picture columns with a width not yet in the complement; the picks are
// flagged, then the list and its button are rebuilt.
bool Scroll::addToComplement()
{
    QList<Colonne*> candidates;
    QStringList titles;
    for (const auto& c : m_cols) {
        if (c->Largeur != 0 && !c->isPicture() && !(c->Localisation & location::Complement)) {
            candidates.append(c.get());
            titles.append(c->TitreLong);
        }
    }
    if (candidates.isEmpty() || !m_dialogs)
        return false;
    const std::optional<QList<int>> selected = m_dialogs->ListeChampsScroll(titles);
    if (!selected || selected->isEmpty())
        return false;
    for (int index : *selected) {
        if (index >= 0 && index < candidates.size())
            candidates[index]->Localisation |= location::Complement;
    }
    ActualiseZoneComplement();
    ComplAReactiver();
    return true;
}

void Scroll::headerMenuAction(const HeaderMenuItem& choice, int position)
{
    auto db = layoutDatabase();
    const int item = choice.item;
    if (item == 0) {
        addColumns();
    } else if (item == 1) {
        if (m_dialogs)
            m_dialogs->startColumnMove(position);
    } else if (item == 2) {
        // The removed column stays known; if the geometry cannot be computed without it, its
        // location is put back.
        if (Colonne* c = Col(position)) {
            const int old = c->Localisation;
            c->Localisation = (c->Localisation & ~location::Grid) | location::Known;
            if (!InitFnctTaille()) {
                c->Localisation = old;
                InitFnctTaille();
            }
            afterLayoutChange(true);
        }
    } else if (item == 4) {
        addToComplement();
    } else if (item >= 6 && item <= 14 && db) {
        LayoutStore store(db);
        // Switching applies only when the chosen row is not the current one.
        if (auto row = store.row(choice.layoutId); row && row->id != m_layoutId) {
            ComplAReactiver();
            applyLayoutRow(*row);
            ensureListedColumns();
            afterLayoutChange(true);
        }
    } else if (item == 90 && db && m_dialogs) {
        LayoutStore store(db);
        std::optional<LayoutRow> row = store.row(m_layoutId);
        if (row) {
            const QString name = row->isStandard() ? QStringLiteral("Standard") : row->nom;
            const auto answer
                = m_dialogs->layoutName(QStringLiteral("Enregistrer..."), name, true, row->defaut);
            // Cancelling the dialog saves nothing at all.
            if (answer) {
                const QString nom = answer->first.trimmed();
                // An empty name keeps the row's name and default flag, but the current layout is
                // still saved whole.
                if (!nom.isEmpty()) {
                    row->nom = nom.left(50);
                    row->defaut = answer->second;
                    store.updateRow(*row);
                    // Making this row the default clears the flag on the other rows of the type.
                    if (row->defaut)
                        store.clearOtherDefaults(m_typeParametrage, row->id);
                }
                storeLayout(false, true);
            }
        }
    } else if (item == 91 && db && m_dialogs) {
        const auto answer = m_dialogs->layoutName(QStringLiteral("Enregistrer sous..."), {}, true, false);
        if (answer && !answer->first.trimmed().isEmpty()) {
            LayoutStore store(db);
            LayoutRow r;
            r.typeVue = m_typeParametrage;
            r.nom = answer->first.trimmed().left(50);
            r.modifiable = true;
            r.defaut = answer->second;
            // Filled at once, so that a row never stays empty (a maximised window saves nothing).
            r.environnement = currentEnvironment();
            r.champsScroll = currentColumnList();
            r.champsCompl = m_currentCompl;
            // An id of 0 means the row was not added: the grid keeps its previous layout row.
            if (const long id = store.addRow(r); id != 0) {
                m_layoutId = id;
                r.id = id;
                rememberLayout(r);
                StockerParametrage(false);
                if (r.defaut)
                    store.clearOtherDefaults(m_typeParametrage, id);
            }
        }
    } else if (item == 92 && db) {
        LayoutStore store(db);
        // After deleting the current row, the type's default row is applied, or else its first
        // row, which is made the default.
        store.deleteRow(m_layoutId);
        std::optional<LayoutRow> row = store.defaultRow(m_typeParametrage);
        if (!row) {
            const auto rows = store.rowsOfType(m_typeParametrage);
            if (!rows.empty()) {
                row = rows.front();
                row->defaut = true;
                store.updateRow(*row);
            }
        }
        if (row) {
            ComplAReactiver();
            applyLayoutRow(*row);
            ensureListedColumns();
        }
        afterLayoutChange(true);
    }
    // Every action, including none, ends by putting the cursor back.
    restoreCursorAfterMenu();
}

void Scroll::restoreCursorAfterMenu()
{
    m_cause = cause::Setup;
    const Colonne* c = Col(m_curcol);
    // A current column that is gone, hidden or of Display style is replaced by the first editable
    // one.
    if (!c || !c->isShown() || (c->Style & colstyle::Display))
        m_curcol = firstEditable();
    recomputeEditing();
    if (!m_editing) {
        if (m_view)
            m_view->showHighlight(true);
    } else {
        if (hasStyle(gridstyle::CellGot) && !m_inCell) {
            m_inCell = true;
            callCelluleGotFocus();
            // An error raised by the host's CelluleGotFocus leaves the input unplaced and the
            // focus untouched.
            if (m_errScroll != 0)
                return;
        }
        placeInput();
    }
    SetFocus();
}

bool Scroll::canMoveColumn(int position) const
{
    const Colonne* c = Col(position);
    return c && c->isShown() && !hasStyle(gridstyle::SortAtOnce)
        && !(position == 1 && hasStyle(gridstyle::FixedFirstColumn));
}

// Remove-then-insert: moving 2 onto 5 in A,B,C,D,E,F gives A,C,D,E,B,F. The current column is
// tracked by pointer so m_curcol follows it, and every Index is renumbered.
bool Scroll::MoveColumn(int from, int onto)
{
    if (from == onto || !canMoveColumn(from) || !Col(onto))
        return false;
    if (hasStyle(gridstyle::FixedFirstColumn) && onto == 1 && from > onto)
        return false; // nothing is dropped before a fixed first column
    Colonne* current = Col(m_curcol);
    auto moved = std::move(m_cols[from - 1]);
    m_cols.erase(m_cols.begin() + (from - 1));
    m_cols.insert(m_cols.begin() + (onto - 1), std::move(moved));
    for (int i = 1; i <= NbCol(); ++i) {
        Col(i)->Index = i;
        if (Col(i) == current)
            m_curcol = i;
    }
    m_cause = cause::Setup;
    afterLayoutChange(true);
    return true;
}

bool Scroll::canResizeBorder(int position) const
{
    const Colonne* c = Col(position);
    // The border after the last shown column cannot be dragged; the neighbour is the next shown
    // column, hidden ones being skipped, and both must lack FixedWidth.
    if (!c || !c->isShown() || position >= NumDernColAff())
        return false;
    int next = position + 1;
    while (next <= NbCol() && !Col(next)->isShown())
        ++next;
    const Colonne* n = Col(next);
    return n && !(c->Style & colstyle::FixedWidth) && !(n->Style & colstyle::FixedWidth);
}

int Scroll::borderAt(int x) const
{
    // A border is hit within 5 pixels of a column's right edge; a column with a negative left is
    // skipped; the first match wins.
    for (int i = 1; i < m_colRight.size(); ++i) {
        if (m_colLeft[i] >= 0 && std::abs(x - m_colRight[i]) <= 5 && canResizeBorder(i))
            return i;
    }
    return 0;
}

bool Scroll::ResizeColumns(int position, int newWidth, int nextWidth)
{
    if (!canResizeBorder(position) || newWidth < 1)
        return false;
    int next = position + 1;
    // canResizeBorder has already found a shown column after position, so this search ends.
    while (!Col(next)->isShown())
        ++next;
    Col(position)->Largeur = newWidth;
    // A non-positive nextWidth leaves the neighbour's width as it was.
    if (nextWidth > 0)
        Col(next)->Largeur = nextWidth;
    m_cause = cause::Resize;
    afterLayoutChange(true);
    return true;
}

bool Scroll::Resize(int width, int height)
{
    // Geometry applied by applyLayout must not rescale the widths it is setting.
    if (m_applyingLayout)
        return true;
    if (width <= 0 || height <= 0) {
        showMessage(QStringLiteral(
                        "i#Problème dans la mise en forme de la feuille !@Restitution du contexte initial."),
            QStringLiteral("Attention"));
        return false;
    }
    const int oldWidth = m_pictureWidth;
    const int oldHeight = m_pictureHeight;
    QVector<int> widths;
    for (const auto& c : m_cols)
        widths.append(c->Largeur);
    int shown = 0;
    for (const auto& c : m_cols)
        shown += c->isShown() ? 1 : 0;
    const int last = NumDernColAff();
    if (shown > 0 && oldWidth > 0) {
        // Widened while its last column is cut, the grid first shows that column whole; only
        // what is left widens the columns.
        int delta = width - oldWidth;
        if (delta > 0)
            delta = std::max(delta - std::max(shownColumnsWidth() - oldWidth, 0), 0);
        const int per = delta / shown;
        for (int i = 1; i <= NbCol(); ++i) {
            Colonne* c = Col(i);
            if (c->isShown() && i != last && !(c->Style & colstyle::FixedWidth))
                c->Largeur = std::max(c->Largeur + per, 1);
        }
    }
    m_pictureWidth = width;
    m_pictureHeight = height;
    bool ok = InitFnctTaille();
    for (int i = 1; ok && i <= NbCol(); ++i) {
        if (Col(i)->isShown() && inputBox(1, i).width() <= 0)
            ok = false;
    }
    if (!ok) {
        m_pictureWidth = oldWidth;
        m_pictureHeight = oldHeight;
        for (int i = 0; i < NbCol(); ++i)
            m_cols[i]->Largeur = widths[i];
        InitFnctTaille();
        return false;
    }
    m_cause = cause::Resize;
    afterLayoutChange(true);
    // The input field follows its cell after the new geometry.
    if (m_editing && m_inputOnCell)
        placeInput();
    return true;
}

} // namespace fo::grid
