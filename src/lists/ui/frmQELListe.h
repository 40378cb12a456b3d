// The one list window of the program: reads its rows through a query, counts them between user
// events, draws the visible page itself and hands its buttons to its owner.
#pragma once

#include "core/windows/ListWindowProtocol.h"
#include "core/ui/WindowServices.h"
#include "lists/ButtonString.h"
#include "lists/ColourRules.h"
#include "lists/ListMarks.h"
#include "lists/ListQueryServices.h"
#include "lists/ListSearch.h"
#include "lists/RowCounter.h"
#include "lists/SqlText.h"
#include "lists/ViewStore.h"

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollBar;
class QToolButton;

namespace fo::forms {
class StdBout;
class StdCoche;
} // namespace fo::forms

namespace fo::lists {

class CellTexts;
class PageRows;
class ListCanvas;
class LoneModifierWatch;
class frmPopupMenu;

// Column of the page: geometry in reference units, presentation of the view.
struct ListColumn {
    int field = 0; // index in the recordset
    double left = 0;
    double right = 0;
    QString title;
    QString format;
    int type = 0;
    bool calculated = false;
    QString expression; // the field expression (sort, totals)
    bool totalisable = false;
    vb::Variant total;
};

class frmQELListe : public QWidget,
                    public core::ListWindow,
                    public core::OwnedListWindow,
                    public core::HelpTopicWindow {
    Q_OBJECT
public:
    explicit frmQELListe(QWidget* parent = nullptr);
    ~frmQELListe() override;

    void Init(const QString& TypeVue, const QString& NomDb, const QString& table, const QString& SqlDefaut,
        const QString& Boutons, core::ListOwner* Feuille, bool MultiSelect, bool BoutonsHoriz,
        bool ToutSelectionner, const QString& ParamType, const QString& Titre, int LargBouton,
        const QString& NomParent, const QString& NomFeuille, bool Simple = false,
        const vb::Variant& ResVueIco = {}, bool ForceCodeFormLiee = false, bool ForceSQLVueStd = false,
        int IconCreerIndex = 0, bool ModeStat = false, bool GestionTotaux = false, int NumVueForcee = -1);

    bool SetSql(const QString& text, bool flagTriChpsCalc = false);
    void RegenereRcs(const std::optional<QString>& newAddWhere = std::nullopt);
    void NouveauRecordset();
    void LectureTerminee();
    bool TestRecordCount();
    bool SetVue(int viewId);
    // Saves the presentation into the current view (with the right to change list views, and
    // only into a view that may be modified).
    void EnregPropListe(bool flForce = false, bool AvantAutreVue = false);
    void OpenViewManager();
    // The built-in view shown before its row was written: writes the row now, for what needs it.
    void settleBuiltInView();
    // 0 add a column before IndCol, 1 start moving IndCol, 2 remove IndCol, 3 drop the moving
    // column on IndCol (past the last: at the end).
    void ModifieColonnage(int CodeModif, int IndCol, int X = 0, int Y = 0);
    // The change itself, the added field already chosen; false when nothing changed.
    bool changeColumns(int code, int column, const QString& addedField = {});
    void AffPopupMenu(int IndCol, int X, int Y);
    void AffPopupMenuCol(int IndCol, int X, int Y);
    // An item of the options menu (1 to 10), of "&Présentation" (20 to 27) or of the export.
    void optionCommand(int value, int column);
    frmPopupMenu* popupMenu();
    // Quick search.
    bool RechercheRapide(bool next = false, bool silent = false);
    void PrepareRecherche(int column);
    void OuvreRecherche(int keyCode = 0, const QString& text = {});
    bool ChercherPremier(const QString& NomChamps, const QString& ValeurRecherche, bool FlagSurChampsOrderBy = true);
    // Walks the list's rows matching the criteria; reports a miss with the text searched.
    bool searchCriteria(const std::vector<SelectionCriterion>& criteria, SearchMove move, const QString& text,
        bool silent = false);
    int searchColumn() const { return m_searchColumn; }
    QLineEdit* txtRecherche() const { return m_txtRecherche; }
    QLabel* LabelRecherche() const { return m_labelRecherche; }
    bool presentationModified() const { return m_presentationModified; }
    bool columnsModified() const { return m_columnsModified; }
    bool viewModifiable() const { return m_viewModifiable; }
    bool defaultSqlInUse() const { return m_defaultSqlInUse; }
    int fixedColumns() const { return m_fixedColumns; }
    int linesPerRecord() const { return m_linesPerRecord; }
    const std::vector<ColourRule>& colourRules() const { return m_rules; }
    QString sqlText() const { return m_sqlText; }
    // The statement as the list stands: its view's, with the sort chosen and the filter applied
    // (not the owner's restriction). A new view starts from it.
    QString currentViewSql() const;
    const std::vector<QString>& keyFields() const { return m_keyFields; }
    static bool MayChangeViews();
    void ChangePolice(bool fromProfile = true);
    void ModifOrderBy(int ordre, int column);
    void CalculTotaux();
    // Applies criteria as the list's filter (none: removes it).
    void TraiteFiltre(const std::vector<SelectionCriterion>* criteria);
    bool filterActive() const { return !m_filter.isEmpty(); }
    void pressButton(int index);
    void clickCheckBox(int index);
    // 0 first, 1 last (the count finished first), 2 absolute position, 3 rows forward.
    void Positionne(long saut, int typePosit = 3, const QByteArray& bookmark = {});
    // One counting or polling tick, as the timer runs it.
    void timerTick();

    // Owners' members.
    vb::Variant GetID(bool showError = false) override;
    std::vector<vb::Variant> GetIDs(bool showError = false) override;
    long NbrSelect() const override;
    long NbrTotal() override;
    QByteArray GetSelection(int step, int kind = 3) override;
    vb::Variant MoveFirst() override;
    vb::Variant MoveNext() override;
    vb::Variant MovePrevious() override;
    vb::Variant MoveLast() override;
    // Calls visit with the recordset on each row an export takes, whatever the view selects: the
    // marked rows, else every row. A row another station deleted meanwhile is passed over.
    void forEachListedRow(const std::function<void(dao::Recordset&)>& visit);
    bool isEOF() const override { return m_eof; }
    bool isBOF() const override { return m_bof; }
    void setAbsolutePosition(long position) override { Positionne(position, 2); }
    int Delete() override;
    int DeleteSelect() override;
    void SynchroAff(bool on) override;
    void MajListe() override;
    void MajLigne() override;
    void AddWhere(const QString& clause, bool distinctRow = false) override;
    void AddWherePrincipal(const QString& clause) override;
    bool IsMarque(const QByteArray& bookmark) const override { return m_marks.isMarked(bookmark); }
    void Selectionne(bool redraw = true, bool unmarkOnly = false) override;
    int DeselectionGlobale(bool redraw) override;
    dao::Recordset* GetRcs() const override { return m_rcs.get(); }
    std::shared_ptr<dao::Database> GetDb() const override { return m_db; }
    // A list of the company's own database follows the company: opened again (a restore, a
    // backup's check), it reads it again; another company opened, it closes.
    void followCompanyOpened();
    bool followsCompany() const { return !m_companyCode.isEmpty() && !m_unloaded; }
    QString GetType() const override { return m_type; }
    QString GetTable() const override { return m_table; }
    // The report type of the list's prints (the list type when none was given).
    QString paramType() const { return m_paramType; }
    QString GetTitre() const override { return m_title; }
    QString GetBoutons() const override { return m_buttonString; }
    core::ListOwner* GetFeuille() const override { return m_owner; }
    QString GetNomFeuille() const override { return m_ownerName; }
    QString GetRequete() const override { return m_executedSql; }
    // The statement of the rows MoveFirst / MoveNext visit: the marked ones when rows are marked
    // (in inverted mode, all but the exceptions), else the list's own.
    QString ListedRowsSql();
    QString OrderBy() const override { return m_parts.rest; }
    // The WHERE part of the statement last run, and the current view's name (for printing).
    QString GetWhere() const { return SplitSqlClauses(m_executedSql).where; }
    QString viewName() const { return m_viewName; }
    void setNoUnload(bool refuse) override { m_noUnload = refuse; }
    void setEditionEnCours(bool printing) override { m_printing = printing; }
    void setFlagModif(bool changed) override { m_flagModif = changed; }

    // The list as shown, to print or export it.
    struct ColumnInfo {
        double width = 0;
        QString title;
        QString format;
        bool rightAligned = false;
    };
    struct ViewInfo {
        vb::Variant id;
        dao::Recordset* recordset = nullptr;
        QString table;
        QString viewName;
        std::vector<ColumnInfo> columns;
    };
    ViewInfo GetInfosVueCourante();
    // Field expression of the column last clicked in the header.
    QString GetDernExpClick() const { return m_lastClickExpression; }
    // The cell under the last mouse position: its column's expression (empty when none), with its
    // value, the column title, the row's identity and whether a row is there.
    QString GetDernExpMove(vb::Variant* value = nullptr, QString* title = nullptr,
        std::vector<vb::Variant>* identity = nullptr, bool* rowFound = nullptr);
    // First ORDER BY item without " DESC".
    QString GetChampFromOrderBy() const;
    // Whether SysVues of the company database has that field.
    bool ISChampsExist(const QString& field) const;
    // The current row's first field can be read.
    bool EnregValide() const;
    bool IsVueUpdatable() const;

    QWidget* listOwner() const override;
    // The list goes with that object (the window that opened it, its owner): nothing reaches
    // either once it is deleted.
    void goesWith(QObject* holder);
    int helpTopic() const override { return m_helpTopic; }
    void setHelpTopic(int topic) { m_helpTopic = topic; }

    // State shown to tests and to the other windows of the subsystem.
    int IdVue() const { return m_viewId; }
    long absolutePosition() const { return m_top + m_cursorLine; }
    int cursorLine() const { return m_cursorLine; }
    long pageTop() const { return m_top; }
    int rowsPerPage() const { return m_rowsPerPage; }
    int recordHeight() const { return m_rowHeight; }
    bool countFinished() const { return !m_counter.counting(); }
    // The times the list read its rows again, whatever asked it to.
    long rowReadings() const { return m_rowReadings; }
    long countedRows() const;
    const RowCounter& counter() const { return m_counter; }
    void setClock(RowCounter::Clock clock) { m_counter = RowCounter(std::move(clock)); }
    QString totalText() const;
    QString marksText() const;
    bool refreshShown() const;
    const std::vector<ListColumn>& columns() const { return m_columns; }
    int sortColumn() const { return m_sortColumn; }
    bool sortDescending() const { return m_sortDescending; }
    QString cellText(int pageRow, int column) const;
    long rowColour(int pageRow) const;
    QString parentKey() const;
    fo::forms::StdBout* button(int index) const;
    fo::forms::StdCoche* checkBox(int index) const;
    void setColourRules(std::vector<ColourRule> rules);
    QTimer& timer() { return m_timer; }
    const QPixmap& page() const { return m_pic; }
    // The page drawn again in full, none of its rows copied from the page drawn before.
    void drawWholePage();
    // The rows the last drawing drew; the others were copied from the page before.
    int rowsDrawn() const { return m_rowsDrawn; }
    void setParameterAsker(ParameterAsker ask) { m_askParameters = std::move(ask); }
    const std::vector<vb::Variant>& totals() const { return m_totals; }
    void setTotalsShown(bool shown);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class ListCanvas;
    void loadWindow();
    void firstActivation();
    void createButtons();
    void layoutControls();
    void openViewTables();
    bool storeBuiltInView();
    ViewPresentation presentation() const;
    void restorePosition();
    void fitToColumns();
    void savePosition();
    void unloadWindow();
    void notifyOwner(int index);
    bool openRecordset(const QString& sql, QString& error, int& errorNumber);
    void buildColumns();
    void updateButtonStates();
    void afterMove();
    void AffPage();
    void drawPage();
    void AffPosition();
    void AffNbrMarques();
    void updateIcons();
    bool readRow(long position, std::vector<vb::Variant>& values, QByteArray& bookmark) const;
    bool gotoPosition(long position) const;
    // Key values of the recordset's current row, without moving; raises when unreadable.
    std::vector<vb::Variant> currentKeys() const;
    long lastPosition();
    int zoom100() const; // reference unit in 1/100 pixels
    int columnAt(int x, bool* onEdge = nullptr) const;
    int rowAt(int y) const;
    void canvasMouse(QMouseEvent* event);
    void canvasDoubleClick(QMouseEvent* event);
    bool handleListKey(int key, Qt::KeyboardModifiers modifiers);
    void applyLoadedView(int id);
    bool closeFromProgram();
    void captureEntries();
    bool isKeyColumn(int column) const;
    int columnIndexOfField(const QString& qualified) const;
    bool searchKey(QKeyEvent* event);

    // Settings of Init.
    QString m_type, m_dbName, m_table, m_sqlDefault, m_buttonString, m_ownerName, m_parentName, m_title,
        m_paramType;
    std::shared_ptr<dao::Database> m_db;
    bool m_ownDatabase = false;
    QString m_companyCode; // the company whose database the list reads; empty for another database
    std::vector<QString> m_keyFields;
    core::ListOwner* m_owner = nullptr;
    int m_buttonWidth = 75;
    bool m_multiSelect = false, m_horizontal = false, m_selectAll = false, m_simple = false,
         m_forceLinked = false, m_forceDefaultSql = false, m_totalsButton = false;
    int m_createIndex = 0;
    vb::Variant m_icon;
    int m_forcedView = -1;
    int m_helpTopic = 0;

    // Working state.
    QString m_principal, m_principalSaved, m_filter, m_filterParameters, m_sqlText, m_executedSql;
    std::vector<SelectionCriterion> m_criteria;
    bool m_distinctRow = false;
    SqlClauses m_parts;
    std::unique_ptr<dao::Recordset> m_rcs;
    double m_queryTime = 0;
    RowCounter m_counter;
    long m_counted = 0; // rows counted so far
    QString m_countSql; // the list's statement without its sort, in the engine's own SQL
    long countUpTo(long limit); // -1 when the count query cannot run
    ListMarks m_marks;
    std::vector<ListButtonEntry> m_buttons;
    std::vector<fo::forms::StdBout*> m_boutons = std::vector<fo::forms::StdBout*>(21, nullptr);
    std::vector<fo::forms::StdCoche*> m_coches = std::vector<fo::forms::StdCoche*>(21, nullptr);
    std::vector<ListColumn> m_columns;
    std::vector<ColourRule> m_rules;
    std::vector<vb::Variant> m_totals;
    bool m_totalsShown = false;
    int m_fixedColumns = 0;
    int m_linesPerRecord = 1;
    int m_viewId = -1;
    QString m_viewWidths, m_viewTitles, m_viewFormats, m_viewTotalisable;
    int m_sortColumn = -1;
    bool m_sortDescending = false;
    int m_hOffset = 0;
    long m_top = 0;
    int m_cursorLine = 0;
    int m_rowsPerPage = 1;
    int m_rowsDrawn = 0;
    int m_rowHeight = 16;
    int m_headerHeight = 18;
    long m_notifiedPosition = -2;
    bool m_eof = false, m_bof = false;
    bool m_suspended = false;
    QByteArray m_suspendedBookmark;
    // The program's writes to the list's table when the display was suspended: unchanged at the
    // resumption, the rows were only read (an export, a print) and the page is redrawn, marks kept.
    qint64 m_suspendedChanges = -1;
    bool m_rebuilding = false;
    long m_rowReadings = 0;
    // The rows the program had written to the list's table when the list last read its rows, and
    // the owner's calls under way (the rows are not read again beneath them).
    qint64 tableWrites() const;
    qint64 m_writesRead = 0;
    // The commits of other stations to the list's file when it last read its rows.
    qint64 othersCommits();
    qint64 m_othersRead = 0;
    int m_ownerCalls = 0;
    bool m_ownerRefresh = false;
    bool m_noUnload = false, m_printing = false, m_flagModif = false;
    bool m_loaded = false, m_activated = false, m_closing = false, m_unloaded = false;
    bool m_placeStored = false; // a place of this station's was applied
    bool m_closeByProgram = false;
    bool m_wasDeactivated = false;
    int m_refreshPicture = 0;
    QString m_moveCursorBookmark;
    int m_pressColumn = -1, m_resizeColumn = -1;
    QPoint m_lastMouse;
    QString m_lastClickExpression;
    QString m_viewName;
    // The statement of the view's row as read, which the entries stored with it belong to.
    std::optional<QString> m_viewSqlRead;
    QPoint m_pressPoint;
    ParameterAsker m_askParameters;
    bool m_presentationModified = false, m_columnsModified = false, m_viewModifiable = true,
         m_defaultSqlInUse = false, m_madeUp = false, m_entriesSet = false;
    bool m_builtInPending = false; // the type's built-in view has no row yet
    bool m_builtInShown = false; // ...and the list shows it, its row to store
    // What the built-in view showed at its first paint: the user's changes are measured from it.
    ViewPresentation m_builtInLook;
    QString m_builtInStatement;
    // Another station's row taken as the view meanwhile: its look, stored back where the user
    // changed nothing.
    std::optional<ViewPresentation> m_theirLook;
    // Ctrl or Shift down with no other key or click yet, wherever they went; its watch.
    int m_aloneModifier = 0;
    LoneModifierWatch* m_loneWatch = nullptr;
    int m_addedColumn = -1, m_movingColumn = -1, m_searchColumn = -1;
    QString m_lastSearch;
    QPointer<frmPopupMenu> m_popup;
    QLabel* m_labelRecherche = nullptr;
    QLineEdit* m_txtRecherche = nullptr;
    std::vector<QToolButton*> BtnRech;

    QTimer m_timer;
    QPixmap m_pic;
    std::unique_ptr<CellTexts> m_cellTexts;
    std::unique_ptr<PageRows> m_pageRows;
    mutable QFont m_zoomFont;
    mutable int m_zoom100 = -1;
    ListCanvas* m_canvas = nullptr;
    QScrollBar* m_vscroll = nullptr;
    QScrollBar* m_hscroll = nullptr;
    QWidget* m_buttonPanel = nullptr;
    QWidget* m_lowerPanel = nullptr;
    QLabel* lblAffTotal = nullptr;
    QLabel* lblMarques = nullptr;
    QToolButton* btnRefresh = nullptr;
    QToolButton* BtnStat = nullptr;
    QToolButton* btnVues = nullptr;
    std::vector<QToolButton*> BtnIco;
    QLabel* ListeIco = nullptr;
    std::unique_ptr<dao::Recordset> m_tableRcs;
};

} // namespace fo::lists
