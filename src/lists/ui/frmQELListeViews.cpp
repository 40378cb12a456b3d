// The list window's views, column changes, presentation menus and searches.
#include "ListCanvas.h"
#include "app/rights/Rights.h"
#include "ListDialogs.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "core/ui/frmInput.h"
#include "frmPopupMenu.h"
#include "frmQELListe.h"
#include "ListOutput.h"
#include "lists/ColumnEdit.h"
#include "lists/ListFormat.h"
#include "lists/ListSql.h"
#include "lists/ViewStore.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/RuntimeError.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>

namespace fo::lists {

using vb::Variant;

// Views may be changed only while ListRestriction() reports no restriction; the presentation menu,
// column menu and view saving all depend on this.
bool frmQELListe::MayChangeViews()
{
    return !ListRestriction();
}

// Snapshots the live columns into the four joined view strings: the width is right minus left with
// up to 10 significant digits, and the totalisable flag is written as "True" or "False".
void frmQELListe::captureEntries()
{
    // With no columns the previous strings are left as they were rather than being emptied.
    if (m_columns.empty())
        return;
    QStringList widths, titles, formats, totalisable;
    for (const ListColumn& c : m_columns) {
        widths << QString::number(c.right - c.left, 'g', 10);
        titles << c.title;
        formats << c.format;
        totalisable << (c.totalisable ? QStringLiteral("True") : QStringLiteral("False"));
    }
    m_viewWidths = JoinViewEntries(widths);
    m_viewTitles = JoinViewEntries(titles);
    m_viewFormats = JoinViewEntries(formats);
    m_viewTotalisable = JoinViewEntries(totalisable);
}

// Builds the same per-column lists as captureEntries, plus the colour rules, fixed columns, lines
// per record and parameter type; the SQL is marked for saving only when the columns were changed.
ViewPresentation frmQELListe::presentation() const
{
    ViewPresentation p;
    for (const ListColumn& c : m_columns) {
        p.widths << QString::number(c.right - c.left, 'g', 10);
        p.titles << c.title;
        p.formats << c.format;
        p.totalisable << (c.totalisable ? QStringLiteral("True") : QStringLiteral("False"));
    }
    p.colours = m_rules;
    p.fixedColumns = m_fixedColumns;
    p.linesPerRecord = m_linesPerRecord;
    p.paramType = m_paramType;
    p.saveSql = m_columnsModified;
    p.sql = m_sqlText;
    return p;
}

// Both flags are ignored. Nothing is saved without a database or a view id of zero or more, or
// when views may not be changed.
void frmQELListe::EnregPropListe(bool, bool)
{
    if (!m_db || m_viewId < 0 || !MayChangeViews())
        return;
    ViewPresentation p = presentation();
    // Their row taken meanwhile: what the user left as the first page showed it stays theirs.
    if (m_theirLook)
        p = KeepTheirUntouchedLook(std::move(p), m_builtInLook, *m_theirLook);
    // Hands the store the SQL as it was last read for this view, so the store can compare it with
    // the SQL being written.
    p.sqlRead = m_viewSqlRead;
    const ViewWrite w = ViewStore(*m_db, m_type).savePresentation(m_viewId, p);
    // After a successful save that included the SQL, that SQL becomes the one last read, so the
    // next save compares against it.
    if (w.ok && p.saveSql)
        m_viewSqlRead = p.sql;
    if (!w.ok && !w.message.isEmpty())
        core::ShowMessage(w.message, w.title);
    // Both modification flags are cleared whatever the outcome, so a failed save is not attempted
    // again on its own.
    m_presentationModified = false;
    m_columnsModified = false;
}

void frmQELListe::OpenViewManager()
{
    if (!m_db || m_simple)
        return;
    // Settling the built-in view can unload the window, so the check that follows must come after
    // it.
    settleBuiltInView();
    if (m_unloaded)
        return;
    // Pending presentation changes are saved first so the manager works on the stored state of the
    // view.
    if (m_presentationModified)
        EnregPropListe();
    // A window of its own: the window manager disables the list while the manager is open,
    // and gives the focus back to the list's rows when it closes.
    auto* manager = new frmListeVues(*this, MayChangeViews());
    // The manager is closed when the list is destroyed; if the window manager refuses to open it,
    // it is deleted later.
    connect(this, &QObject::destroyed, manager, &QWidget::close);
    manager->move(mapToGlobal(QPoint(40, 40)));
    if (!core::OpenWindow(this, manager, m_canvas))
        manager->deleteLater();
}

// A column counts as a key only when its field comes from the list's own table and its source
// field name is one of m_keyFields, both compared case-insensitively; an out-of-range column or a
// missing recordset gives false.
bool frmQELListe::isKeyColumn(int column) const
{
    if (!m_rcs || column < 0 || column >= int(m_columns.size()))
        return false;
    const dao::Field& f = m_rcs->Fields()[size_t(m_columns[size_t(column)].field)];
    if (f.SourceTable.compare(m_table, Qt::CaseInsensitive) != 0)
        return false;
    for (const QString& k : m_keyFields)
        if (k.compare(f.SourceField, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Returns the first column matching a field reference, or -1. A calculated column matches by its
// recordset name, and only when no table is given. Other columns match by source field, and also
// by table when one is given: "Nom" matches Nom from any table, while "Clients.Nom" needs
// SourceTable Clients.
int frmQELListe::columnIndexOfField(const QString& qualified) const
{
    QString table, field;
    SplitFieldReference(qualified, table, field);
    if (!m_rcs)
        return -1;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const dao::Field& f = m_rcs->Fields()[size_t(m_columns[i].field)];
        const bool sameField = m_columns[i].calculated
            ? f.Name.compare(field, Qt::CaseInsensitive) == 0 && table.isEmpty()
            : f.SourceField.compare(field, Qt::CaseInsensitive) == 0
                && (table.isEmpty() || f.SourceTable.compare(table, Qt::CaseInsensitive) == 0);
        if (sameField)
            return int(i);
    }
    return -1;
}

// Code 1 only records the column to move, and never a key column. Code 0 asks for a field in a
// chooser at x, y over the rows. Any other code goes straight to changeColumns, where code 3 uses
// the recorded column.
void frmQELListe::ModifieColonnage(int code, int column, int x, int y)
{
    if (code == 1) {
        if (column >= 0 && column < int(m_columns.size()) && !isKeyColumn(column))
            m_movingColumn = column;
        return;
    }
    if (code != 0) {
        changeColumns(code, column);
        return;
    }
    frmListeChamps chooser(this);
    chooser.FillTable(*m_db, m_table);
    if (!chooser.Choose(m_canvas->mapToGlobal(QPoint(x, y))))
        return;
    changeColumns(0, column, chooser.chosenField());
}

// Rewrites the SELECT list and the four per-column entry lists in step, then reloads through
// SetSql. Returns true only when the SQL text really changed and SetSql succeeded; otherwise the
// entries and the SQL are put back.
bool frmQELListe::changeColumns(int code, int column, const QString& addedField)
{
    if (!m_rcs || m_defaultSqlInUse || !m_viewModifiable)
        return false;
    const int count = int(m_columns.size());
    // Refreshes the joined strings from the live columns first, so the split lists carry the
    // current widths and titles.
    captureEntries();
    std::vector<QString> widths, titles, formats, totals;
    for (const QString& e : SplitViewEntries(m_viewWidths))
        widths.push_back(e);
    for (const QString& e : SplitViewEntries(m_viewTitles))
        titles.push_back(e);
    for (const QString& e : SplitViewEntries(m_viewFormats))
        formats.push_back(e);
    for (const QString& e : SplitViewEntries(m_viewTotalisable))
        totals.push_back(e);
    const QString oldSql = m_sqlText;
    QString sql = oldSql;
    int fixed = m_fixedColumns;
    int search = m_searchColumn;
    int added = -1;
    bool dropSort = false;
    // The recorded move is used up by this call, whether or not the move succeeds.
    const int moving = m_movingColumn;
    m_movingColumn = -1;
    switch (code) {
    case 0: {
        if (addedField.isEmpty())
            return false;
        // When the field is already in the SELECT list, no SQL is changed.
        const int present = FindFieldColumn(sql, addedField, m_table);
        if (present >= 0) {
            // Already a column: a hidden one is shown again, nothing else.
            const int shown = columnIndexOfField(addedField);
            // A width of 1 or less is treated as a hidden column. It gets the pixel width of a
            // sample for its type plus 8, divided by the zoom fraction: a 92-pixel sample at zoom
            // 125 gives (92+8)/1.25 = 80. Every later column shifts right by the same amount.
            if (shown >= 0 && m_columns[size_t(shown)].right - m_columns[size_t(shown)].left <= 1) {
                const QFontMetrics fm(font());
                const dao::Field& f = m_rcs->Fields()[size_t(m_columns[size_t(shown)].field)];
                const double width = double(fm.horizontalAdvance(DefaultWidthSample(f.Type, f.Size)) + 8)
                    / (zoom100() / 100.0);
                const double shift = width - (m_columns[size_t(shown)].right - m_columns[size_t(shown)].left);
                m_columns[size_t(shown)].right += shift;
                for (size_t c = size_t(shown) + 1; c < m_columns.size(); ++c) {
                    m_columns[c].left += shift;
                    m_columns[c].right += shift;
                }
                m_presentationModified = true;
                AffPage();
            }
            // False even after unhiding, because the SQL is unchanged and no reload is needed.
            return false;
        }
        // An out-of-range position appends: with 5 columns and column -1, the field goes at 5.
        const int at = column < 0 || column > count ? count : column;
        sql = InsertSelectItem(sql, at, addedField);
        // Each list is first cut or padded to the column count so its entries line up with the
        // columns, then an empty entry is placed at the new position.
        for (auto* list : { &widths, &titles, &formats, &totals }) {
            list->resize(size_t(count));
            list->insert(list->begin() + at, QString());
        }
        added = at;
        // A search column at or after the insertion point moves right by one.
        if (search >= at)
            ++search;
        break;
    }
    case 2: {
        // Refuses to remove a key column, an out-of-range column or the only remaining column.
        if (column < 0 || column >= count || count < 2 || isKeyColumn(column))
            return false;
        sql = RemoveSelectItem(sql, column);
        for (auto* list : { &widths, &titles, &formats, &totals })
            if (column < int(list->size()))
                list->erase(list->begin() + column);
        if (column == m_sortColumn)
            dropSort = true;
        // Fixed columns stop before the removed one: with 3 fixed columns, removing column 1
        // leaves 1 fixed.
        if (column < fixed)
            fixed = column;
        // A search column at or after the removed one moves left, but not below 0: with search
        // column 4, removing 2 gives 3, and removing 2 itself gives 1.
        if (search >= column)
            search = std::max(0, search - 1);
        break;
    }
    case 3: {
        if (moving < 0 || moving >= count)
            return false;
        // A negative target from MovedColumnIndex means the drop position gives no move.
        const int to = MovedColumnIndex(moving, column, count);
        if (to < 0)
            return false;
        sql = MoveSelectItem(sql, moving, to);
        for (auto* list : { &widths, &titles, &formats, &totals }) {
            list->resize(size_t(count));
            MoveEntry(*list, moving, to);
        }
        // The search column follows a moved column. Otherwise it shifts past the move: moving 1 to
        // 4 turns search column 3 into 2, and moving 4 to 1 turns search column 2 into 3.
        if (search == moving)
            search = to;
        else if (search >= 0) {
            if (moving < search && to >= search)
                --search;
            else if (moving > search && to <= search)
                ++search;
        }
        break;
    }
    default:
        return false;
    }
    // Removing the sort column drops the ordering. Any ORDER BY still found after the replacement
    // is cut off as well, so no ordering remains.
    if (dropSort) {
        SqlClauses parts = SplitSqlClauses(sql);
        parts.rest = ReplaceOrderBy(parts.rest, QString(), false);
        const int order = ScanSqlToken(parts.rest, u"ORDER BY", 0, true);
        if (order >= 0)
            parts.rest = parts.rest.left(order).trimmed();
        sql = JoinSqlClauses(parts);
    }
    // SQL equal to the old text, ignoring case, means there is nothing to reload.
    if (sql.compare(oldSql, Qt::CaseInsensitive) == 0)
        return false;
    const QString oldWidths = m_viewWidths, oldTitles = m_viewTitles, oldFormats = m_viewFormats,
                  oldTotals = m_viewTotalisable;
    auto join
        = [](const std::vector<QString>& v) { return JoinViewEntries(QStringList(v.begin(), v.end())); };
    m_viewWidths = join(widths);
    m_viewTitles = join(titles);
    m_viewFormats = join(formats);
    m_viewTotalisable = join(totals);
    // SetSql reads m_entriesSet and m_addedColumn while it rebuilds the columns; m_addedColumn is
    // reset straight after the call.
    m_entriesSet = true;
    m_addedColumn = added;
    const bool ok = SetSql(sql);
    m_addedColumn = -1;
    if (!ok) {
        m_viewWidths = oldWidths;
        m_viewTitles = oldTitles;
        m_viewFormats = oldFormats;
        m_viewTotalisable = oldTotals;
        m_sqlText = oldSql;
        return false;
    }
    m_fixedColumns = fixed;
    if (dropSort)
        m_sortColumn = -1;
    m_presentationModified = true;
    m_columnsModified = true;
    // The search column is kept only if it still exists after the reload. PrepareRecherche(-1)
    // keeps it, refreshes the label and clears the search text.
    m_searchColumn = search < int(m_columns.size()) ? search : -1;
    PrepareRecherche(-1);
    AffPage();
    AffPosition();
    return true;
}

frmPopupMenu* frmQELListe::popupMenu()
{
    // The menu is created on first use as a child of this window and is reused afterwards.
    if (!m_popup)
        m_popup = new frmPopupMenu(this);
    return m_popup;
}

void frmQELListe::AffPopupMenuCol(int column, int x, int y)
{
    // Column menu entries 0, 1 and 2 pass those codes to ModifieColonnage: choosing a field,
    // starting a move for a non-key column, and removing a non-key column when at least two
    // remain.
    if (!MayChangeViews() || m_defaultSqlInUse || column < 0 || column >= int(m_columns.size()))
        return;
    frmPopupMenu* menu = popupMenu();
    const bool key = isKeyColumn(column);
    menu->colItems[0]->setEnabled(m_viewModifiable);
    menu->colItems[1]->setEnabled(m_viewModifiable && !key);
    menu->colItems[2]->setEnabled(m_viewModifiable && !key && m_columns.size() >= 2);
    // The menu writes the chosen value into its tag; "-1" before and after the popup means nothing
    // was chosen.
    menu->setTag(QStringLiteral("-1"));
    menu->PopupMenu(menu->Col, m_canvas->mapToGlobal(QPoint(x, y)));
    const int chosen = int(vb::Val(menu->tag()));
    menu->setTag(QStringLiteral("-1"));
    if (chosen >= 0 && chosen <= 2)
        ModifieColonnage(chosen, column, x, y);
}

void frmQELListe::AffPopupMenu(int column, int x, int y)
{
    frmPopupMenu* menu = popupMenu();
    // Inverting and unselecting are enabled only while some mark exists or the marks are inverted.
    const bool marked = m_marks.inverted() || m_marks.entries() > 0;
    for (int v : { frmPopupMenu::OptSelectAll, frmPopupMenu::OptInvert, frmPopupMenu::OptUnselect })
        menu->optItems[size_t(v)]->setVisible(m_multiSelect);
    menu->optItems[frmPopupMenu::OptInvert]->setEnabled(marked);
    menu->optItems[frmPopupMenu::OptUnselect]->setEnabled(marked);
    menu->optItems[frmPopupMenu::OptViews]->setVisible(!m_simple);
    menu->optPresentation->setVisible(MayChangeViews());
    // Printing, exporting and copying the list all hand it out: they follow its print right.
    const bool printable = app::ListPrintAllowed(m_type);
    menu->optExport->setEnabled(printable);
    menu->optItems[frmPopupMenu::OptPrint]->setEnabled(printable);
    // Without a clicked column, the sort column is used.
    if (column < 0)
        column = m_sortColumn;
    const bool haveColumn = column >= 0 && column < int(m_columns.size());
    // Presentation items are indexed by their value minus 20. Colours, line height and font apply
    // to the whole list, so they stay enabled without a column.
    for (QAction* a : menu->presItems)
        if (a)
            a->setEnabled(haveColumn || a == menu->presItems[frmPopupMenu::PresColours - 20]
                || a == menu->presItems[frmPopupMenu::PresHeight - 20]
                || a == menu->presItems[frmPopupMenu::PresFont - 20]);
    menu->presItems[frmPopupMenu::PresFixed - 20]->setChecked(haveColumn && column < m_fixedColumns);
    menu->presItems[frmPopupMenu::PresTotal - 20]->setChecked(
        haveColumn && m_columns[size_t(column)].totalisable);
    menu->setTag(QStringLiteral("-1"));
    menu->PopupMenu(menu->Opt, m_canvas->mapToGlobal(QPoint(x, y)));
    const int chosen = int(vb::Val(menu->tag()));
    menu->setTag(QStringLiteral("-1"));
    if (chosen > 0)
        optionCommand(chosen, column);
}

void frmQELListe::optionCommand(int value, int column)
{
    const bool haveColumn = column >= 0 && column < int(m_columns.size());
    // The prompt counts as answered only when it is validated with non-empty text.
    auto ask = [this](const QString& title, const QString& prompt, const QString& initial, QString& out) {
        core::frmInput input(this);
        input.Saisie(prompt, initial, title);
        if (!input.validated())
            return false;
        out = input.text();
        return !out.isEmpty();
    };
    switch (value) {
    case frmPopupMenu::OptViews:
        OpenViewManager();
        return;
    case frmPopupMenu::OptSelectAll:
        m_marks.clear(true);
        AffNbrMarques();
        AffPage();
        return;
    case frmPopupMenu::OptInvert:
        m_marks.invert();
        AffNbrMarques();
        AffPage();
        return;
    case frmPopupMenu::OptUnselect:
        DeselectionGlobale(true);
        return;
    case frmPopupMenu::OptPrint:
        PrintListWithModel(*this);
        return;
    default:
        break;
    }
    // Values 40 to 45 export the list; the format index passed on is the value minus 40.
    if (value >= 40 && value <= 45) {
        ExportList(value - 40, *this);
        return;
    }
    // Only the presentation values 20 to 27 remain, and they need permission to change views.
    if (value < 20 || value > 27 || !MayChangeViews())
        return;
    QString text;
    switch (value) {
    case frmPopupMenu::PresTitle:
        if (!haveColumn
            || !ask(QStringLiteral("Titre"), QStringLiteral("Nouveau titre de la colonne"),
                m_columns[size_t(column)].title, text))
            return;
        m_columns[size_t(column)].title = text;
        break;
    case frmPopupMenu::PresFormat:
        if (!haveColumn
            || !ask(QStringLiteral("Format"), QStringLiteral("Nouveau format de données"),
                m_columns[size_t(column)].format, text))
            return;
        m_columns[size_t(column)].format = text;
        break;
    case frmPopupMenu::PresFixed:
        if (!haveColumn)
            return;
        // Toggles fixing: a column inside the fixed set clears all fixing, and any other column
        // fixes every column up to and including it. Clicking column 2 with 0 fixed gives 3, and
        // clicking it again gives 0.
        m_fixedColumns = column < m_fixedColumns ? 0 : column + 1;
        break;
    case frmPopupMenu::PresColours: {
        frmCouleurs colours(this);
        colours.setSource(m_db.get(), m_rcs.get(), m_table);
        colours.SetValeurs(m_rules);
        colours.ShowModal();
        std::vector<ColourRule> rules = colours.GetValeurs();
        // New colour rules are prepared against the recordset's fields only while a recordset
        // exists.
        if (m_rcs)
            PrepareColourRules(rules, m_db.get(), m_rcs->Fields(), m_table);
        m_rules = std::move(rules);
        break;
    }
    case frmPopupMenu::PresHeight: {
        if (!ask(QStringLiteral("Hauteur de ligne"), QStringLiteral("Nombre de lignes par enregistrement"),
                QString::number(m_linesPerRecord), text))
            return;
        const double lines = vb::Val(text);
        // Only whole numbers from 1 to 20 are accepted; "2.5" and "0" are both rejected.
        if (lines < 1 || lines > 20 || lines != double(int(lines))) {
            core::ShowMessage(QStringLiteral("!#La valeur saisie doit être comprise entre 1 et 20"),
                QStringLiteral("Erreur"));
            return;
        }
        m_linesPerRecord = int(lines);
        // Changing the lines per record is applied through ChangePolice(false).
        ChangePolice(false);
        break;
    }
    case frmPopupMenu::PresTotal:
        if (!haveColumn)
            return;
        m_columns[size_t(column)].totalisable = !m_columns[size_t(column)].totalisable;
        // Totals are recalculated at once only while they are shown.
        if (m_totalsShown)
            CalculTotaux();
        break;
    case frmPopupMenu::PresFont:
        ChangePolice(true);
        break;
    default:
        return;
    }
    // Each presentation change that reaches this point marks the presentation as modified and
    // redraws the page.
    m_presentationModified = true;
    AffPage();
}

// ---- searching ----

void frmQELListe::PrepareRecherche(int column)
{
    // Column codes: -3 lets the user choose a field, -2 takes the sort column, a column number
    // selects that column, and -1 keeps the current search column. The chooser opens just above
    // the search box.
    if (column == -3) {
        // The user chooses among the list's columns searchable by priority.
        if (!m_rcs || !m_db)
            return;
        frmListeChamps chooser(this);
        chooser.FillRecordset(*m_db, m_rcs->Fields(), m_table, 2);
        if (!chooser.Choose(m_txtRecherche->mapToGlobal(QPoint(0, -chooser.height()))))
            return;
        const int c = columnIndexOfField(chooser.chosenField());
        // A chosen field that is not one of the list's columns leaves the search column as it was.
        if (c >= 0)
            m_searchColumn = c;
    } else if (column == -2) {
        m_searchColumn = m_sortColumn;
    } else if (column >= 0) {
        m_searchColumn = column < int(m_columns.size()) ? column : -1;
    }
    if (m_searchColumn >= int(m_columns.size()))
        m_searchColumn = -1;
    // The label is elided to 120 pixels, with the full title in its tooltip. The search box is
    // cleared, and it is disabled when there is no search column.
    const QString title = m_searchColumn >= 0 ? m_columns[size_t(m_searchColumn)].title : QString();
    m_labelRecherche->setToolTip(title);
    m_labelRecherche->setText(
        QFontMetrics(m_labelRecherche->font()).elidedText(title, Qt::ElideRight, 120, Qt::TextSingleLine));
    m_txtRecherche->clear();
    m_txtRecherche->setEnabled(m_searchColumn >= 0);
}

bool frmQELListe::searchCriteria(
    const std::vector<SelectionCriterion>& criteria, SearchMove move, const QString& text, bool silent)
{
    if (!m_rcs || !m_db)
        return false;
    QString parameters;
    // Without a FROM part in the split SQL, the list's table is used as the source.
    QString from = m_parts.from.isEmpty() ? m_table : m_parts.from;
    const QString where = BuildWhereClause(m_db.get(), criteria, parameters, from, m_table).trimmed();
    // A WHERE clause that needs parameters is not used; the search then runs with an empty
    // criterion.
    const QString criterion = parameters.isEmpty() ? where : QString();
    return [&] {
        // The criterion is stored before the search, so a later "next" search repeats it.
        m_lastSearch = criterion;
        // The search starts from the current record, or from the first one when that position
        // cannot be reached.
        if (!gotoPosition(absolutePosition()))
            m_rcs->MoveFirst();
        const SearchOutcome o = SearchRecordset(*m_rcs, criterion, move);
        if (o.found) {
            Positionne(o.position, 2);
            return true;
        }
        // On failure the list returns to the record it was on, and a message follows unless
        // silent.
        gotoPosition(absolutePosition());
        if (!silent) {
            if (o.invalid)
                core::ShowMessage(
                    QStringLiteral("!#Expression de recherche invalide."), QStringLiteral("Recherche"));
            else
                core::ShowMessage(QStringLiteral("i#\"") + text + QStringLiteral("\" non trouvé."),
                    QStringLiteral("Recherche"));
        }
        return false;
    }();
}

bool frmQELListe::RechercheRapide(bool next, bool silent)
{
    if (!m_rcs || !m_db)
        return false;
    QString criterion;
    const QString text = m_txtRecherche->text();
    // A "next" search reuses the last criterion when there is one; otherwise a criterion is built
    // from the search column's expression, type and field size and from the typed text.
    if (next && !m_lastSearch.isEmpty()) {
        criterion = m_lastSearch;
    } else {
        if (m_searchColumn < 0 || m_searchColumn >= int(m_columns.size()) || text.isEmpty())
            return false;
        const ListColumn& c = m_columns[size_t(m_searchColumn)];
        const dao::Field& f = m_rcs->Fields()[size_t(c.field)];
        criterion = QuickSearchCriterion(c.expression, c.type, f.Size, text);
    }
    if (!gotoPosition(absolutePosition()))
        m_rcs->MoveFirst();
    const SearchOutcome o = SearchRecordset(*m_rcs, criterion, next ? SearchMove::Next : SearchMove::First);
    // Only a non-empty criterion replaces the stored one.
    if (!criterion.isEmpty())
        m_lastSearch = criterion;
    if (o.found) {
        Positionne(o.position, 2);
        m_canvas->setFocus();
        return true;
    }
    gotoPosition(absolutePosition());
    if (!silent) {
        if (o.invalid)
            core::ShowMessage(
                QStringLiteral("!#Expression de recherche invalide."), QStringLiteral("Recherche"));
        else
            core::ShowMessage(QStringLiteral("i#\"") + text + QStringLiteral("\" non trouvé."),
                QStringLiteral("Recherche"));
    }
    // After a failure the focus goes back to the search box, if it is enabled and the window is
    // visible; after a success it goes to the rows.
    if (m_txtRecherche->isEnabled() && isVisible())
        m_txtRecherche->setFocus();
    return false;
}

bool frmQELListe::ChercherPremier(const QString& field, const QString& value, bool onOrderBy)
{
    bool keepSort = false;
    // The search stays on the sort column only when the value parses as a number and the sort
    // column's type is right-aligned.
    if (onOrderBy && m_sortColumn >= 0 && m_sortColumn < int(m_columns.size())) {
        const int type = m_columns[size_t(m_sortColumn)].type;
        keepSort = vb::parseNumber(value.trimmed()).has_value() && IsRightAligned(type);
    }
    if (keepSort) {
        m_searchColumn = m_sortColumn;
    } else {
        m_searchColumn = -1;
        // Otherwise the first column whose name matches is used: the recordset name for a
        // calculated column, the source field for others. With no match the search column is -1,
        // and the silent quick search returns false.
        for (size_t i = 0; i < m_columns.size() && m_rcs; ++i) {
            const dao::Field& f = m_rcs->Fields()[size_t(m_columns[i].field)];
            const QString name = m_columns[i].calculated ? f.Name : f.SourceField;
            if (name.compare(field, Qt::CaseInsensitive) == 0) {
                m_searchColumn = int(i);
                break;
            }
        }
    }
    PrepareRecherche(-1);
    m_txtRecherche->setText(value);
    return RechercheRapide(false, true);
}

void frmQELListe::OuvreRecherche(int keyCode, const QString& text)
{
    if (!m_rcs || !m_db)
        return;
    // The dialog deletes itself when closed and is closed when the list is destroyed.
    auto* w = new frmChercher(*this);
    w->setAttribute(Qt::WA_DeleteOnClose);
    connect(this, &QObject::destroyed, w, &QWidget::close);
    QString field, caption;
    // A non-calculated search column is given as [table].[field]; otherwise the first ORDER BY
    // item is used. A caption is looked up only for a non-empty field.
    if (m_searchColumn >= 0 && m_searchColumn < int(m_columns.size())
        && !m_columns[size_t(m_searchColumn)].calculated) {
        const dao::Field& f = m_rcs->Fields()[size_t(m_columns[size_t(m_searchColumn)].field)];
        field = QLatin1Char('[') + f.SourceTable + QStringLiteral("].[") + f.SourceField + QLatin1Char(']');
    } else {
        field = FirstOrderItem(m_parts.rest);
    }
    if (!field.isEmpty())
        caption = GetFieldCaption(*m_db, m_table, field);
    w->setField(field, caption);
    QString value = text;
    // The initial value is the given text, else the character of a key code above 32, else the
    // current search text.
    if (value.isEmpty() && keyCode > 32)
        value = QChar(keyCode);
    if (value.isEmpty())
        value = m_txtRecherche->text();
    w->setValue(value);
    w->move(mapToGlobal(QPoint(20, 20)));
    // The dialog opens with the focus on txtFiltre[4] and is deleted later if it cannot be opened.
    if (!core::OpenWindow(this, w, w->txtFiltre[4]))
        w->deleteLater();
}

bool frmQELListe::searchKey(QKeyEvent* event)
{
    if (event->text().isEmpty())
        return false;
    const QChar c = event->text().at(0);
    // Only a printable character other than a space, typed while the search box is enabled, is
    // sent there. Returning true tells the caller the key was consumed.
    if (!c.isPrint() || c == QLatin1Char(' ') || !m_txtRecherche->isEnabled())
        return false;
    m_txtRecherche->setFocus();
    m_txtRecherche->setText(m_txtRecherche->text() + event->text());
    return true;
}

QString frmQELListe::currentViewSql() const
{
    // Uses the view's SQL, or the default SQL when it is empty, normalised and split into clauses.
    SqlClauses parts = SplitSqlClauses(NormaliseListSql(m_sqlText.isEmpty() ? m_sqlDefault : m_sqlText));
    if (m_filter.trimmed().isEmpty())
        return JoinSqlClauses(parts);
    // Filter parameters are added to the list's own parameters with a comma separator before the
    // filter is composed into the SQL.
    if (!m_filterParameters.isEmpty())
        parts.parameters += (parts.parameters.isEmpty() ? QString() : QStringLiteral(", ")) + m_filterParameters;
    return ComposeSqlListe(m_db.get(), parts, QString(), m_filter, m_table);
}

} // namespace fo::lists
