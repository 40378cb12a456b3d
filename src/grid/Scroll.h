// The data-entry grid: its columns, its lines held in memory, the cursor and the editing cycle.
#pragma once

#include "grid/Colonne.h"
#include "grid/GridStyle.h"
#include "grid/LayoutStore.h"
#include "platform/vb/Variant.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fo::dao {
class Database;
class Recordset;
} // namespace fo::dao

namespace fo::grid {

class ComplementWindow;
class ScrollDialogs;
class ScrollHost;
class ScrollInput;
class ScrollView;

// One entry of the header menu ("Colonnage"): its item number, caption, the layout row it
// applies (items 6 to 14) and whether it is ticked.
struct HeaderMenuItem {
    int item = 0;
    QString caption;
    long layoutId = 0;
    bool checked = false;
};

class Scroll {
public:
    Scroll();
    ~Scroll();
    Scroll(const Scroll&) = delete;
    Scroll& operator=(const Scroll&) = delete;

    // Set-up, before FinParam.
    void setHost(ScrollHost* host) { m_host = host; }
    ScrollHost* host() const { return m_host; }
    void setInput(ScrollInput* input) { m_input = input; }
    void setView(ScrollView* view) { m_view = view; }
    ScrollView* view() const { return m_view; }
    // The windows the grid opens: column lists, layout names, the complement window.
    void setDialogs(ScrollDialogs* dialogs) { m_dialogs = dialogs; }
    void setPictureSize(int width, int height);
    void setHasScrollBar(bool on) { m_barre = on; }
    void setNomScroll(const QString& name) { m_nomScroll = name; }
    QString NomScroll() const { return m_nomScroll; }
    void setTypeParametrage(const QString& type) { m_typeParametrage = type.left(10); }
    QString TypeParametrage() const { return m_typeParametrage; }
    void setListeColOrigine(const QString& list) { m_listeColOrigine = list.trimmed(); }
    QString ListeColOrigine() const { return m_listeColOrigine; }
    void setListeComplOrigine(const QString& list) { m_listeComplOrigine = list.trimmed(); }
    QString ListeComplOrigine() const { return m_listeComplOrigine; }
    void setListeColNonGereOrigine(const QString& list) { m_listeColNonGereOrigine = list.trimmed(); }
    QString ListeColNonGereOrigine() const { return m_listeColNonGereOrigine; }
    void setStyle(long style) { m_style = style; }
    long Style() const { return m_style; }
    bool hasStyle(long bit) const { return (m_style & bit) != 0; }
    void setMaxligne(int lines) { m_maxligne = lines; }
    int Maxligne() const { return m_maxligne; }
    void setSaisie(bool on);
    bool Saisie() const { return m_saisie; }
    void SaisieSansTraite(bool on);
    void setCouleurInverse(long colour) { m_couleurInverse = colour; }
    long CouleurInverse() const { return m_couleurInverse; }
    long CouleurCaret = 12632256;
    int StyleCaret = 0;
    void setHauteurLigne(int pixels) { m_hauteurLigne = pixels; }
    int HauteurLigne() const { return m_hauteurLigne; }
    void setHauteurTitre(int pixels) { m_hauteurTitre = pixels; }
    int HauteurTitre() const { return m_hauteurTitre; }
    // PictureHeader: the header row is drawn on a picture of its own, which takes HauteurTitre;
    // the main picture then has no header row.
    void setPictureHeader(bool separate) { m_pictureHeader = separate; }
    bool PictureHeader() const { return m_pictureHeader; }
    // Height of the header row inside the main picture.
    int headerInPicture() const { return m_pictureHeader ? 0 : m_hauteurTitre; }
    bool ScrollPrincipal = true;
    void setModePlacementInitial(bool on) { m_modePlacementInitial = on; }
    bool ModePlacementInitial() const { return m_modePlacementInitial; }
    bool Optimisation = false;
    void setCours(double rate);
    double Cours() const { return m_cours; }
    bool TauxInverse = false;
    bool MajEcran = true;
    // Title of the message a refused entry shows (the preferences window's "Erreur saisie").
    QString EntryErrorTitle;
    bool RefreshUtilisateur = false;

    // End of set-up: defaults, the columns of ListeColOrigine and ListeComplOrigine through the
    // host (nouvelleVersion), the line storage and the geometry.
    void FinParam(std::optional<bool> nouvelleVersion = std::nullopt);
    bool finParamDone() const { return m_finParamDone; }
    // A layout type of its own for each workstation: the prefix followed by the station number.
    static QString stationLayoutType(const QString& prefix);
    // Kept for the hosts' set-up: StockeTaille does nothing, ChargeTaille names the layout type.
    void StockeTaille(const QString& section, const QString& entree);
    bool ChargeTaille(const QString& section, const QString& entree);

    // Columns.
    Colonne& AddCol(std::unique_ptr<Colonne> c, int before = 0);
    int GetNumCol(const QString& identifiant, bool bAffMes = true);
    Colonne* GetCol(const QString& identifiant);
    void DeleteCol(const QString& identifiant);
    // The column at a 1-based position, null when none.
    Colonne* Col(int position) const;
    QString GetIdentifiant(int position) const;
    int NbCol() const { return static_cast<int>(m_cols.size()); }
    QString GetFirstSaisissable() const;
    bool FirstSaisissable(int position) const;
    bool IsLastSaisissable(int position) const;
    int NumDernColAff() const;
    // The width the shown columns take side by side, with the scroll bar: what a host needs
    // to show its last column whole.
    int shownColumnsWidth() const;

    // Cells (memory mode). A column is named by identifier, or by data slot with Optimisation.
    fo::vb::Variant DonneeL(int ligne, const QString& colonne);
    void setDonneeL(int ligne, const QString& colonne, const fo::vb::Variant& value);
    fo::vb::Variant Donnee(const QString& colonne) { return DonneeL(m_curlig, colonne); }
    void setDonnee(const QString& colonne, const fo::vb::Variant& value)
    {
        setDonneeL(m_curlig, colonne, value);
    }
    // The text a cell is drawn with (display format, amount rate, choice caption).
    QString TexteCellule(int ligne, int position);
    // The program's value formats (lists "'...", coded "{...}", format pictures); the report
    // runtime installs its own at set-up, the grid's covers lists and pictures.
    using ValueFormatter = std::function<QString(const QString& format, const fo::vb::Variant& value)>;
    static ValueFormatter& valueFormatter();
    static QString defaultFormatValue(const QString& format, const fo::vb::Variant& value);
    bool dataPresent() const { return m_dataPresent; }

    // Lines.
    void EffaceDonnee(int debLig = 1, std::optional<int> finLig = std::nullopt, bool mode = true);
    bool Insere();
    bool Supprime();
    int CurMaxLigne() const { return m_curMaxLigne; }

    // Recordset mode (Style 0x80): one buffer for the current line, one bookmark per line.
    void setDataBase(std::shared_ptr<fo::dao::Database> database) { m_database = std::move(database); }
    fo::dao::Recordset* Recordset() const { return m_recordset.get(); }
    // Opens the SQL and loads one bookmark per record (at most 32767), then goes to line 1.
    void JeuEnregistrement(const QString& sql);
    // Writes the current line back (only column 'colonne' when given); 0 when written.
    int EcritLigne(const QString& colonne = {});
    bool PositDirect(int ligne);
    bool SupprimeDirect(int ligne);
    bool recordDeleted() const { return m_recordDeleted; }
    bool lineModified() const { return m_lineModified; }
    static constexpr int MaxRecordsetLines = 32767;

    // Cursor.
    int Curlig() const { return m_curlig; }
    void setCurlig(int ligne);
    QString Curcol() const { return GetIdentifiant(m_curcol); }
    int curColPosition() const { return m_curcol; }
    void setCurcol(const QString& identifiant);
    bool MoveCellule(int ligne, const QString& colonne);
    // A movement by code; without a code (0) goes to 'ligne' and/or 'colonne'.
    bool Deplacement(
        int mouvement, std::optional<int> ligne = std::nullopt, const QString& colonne = {}, int value = 0);

    // Sorting by the column at position colTri (default: the one under the mouse); ordre 1 sorts
    // in descending order. Lines whose shown cells are all blank come last, in their order.
    void TriScroll(std::optional<int> colTri = std::nullopt, int ordre = 0);
    int NumColSurvol = 0;
    int CurMode = 0;

    // Saved layouts (table SysScroll of the company database, or of DataBase when set).
    void setLayoutDatabase(std::shared_ptr<fo::dao::Database> database)
    {
        m_layoutDatabase = std::move(database);
    }
    std::shared_ptr<fo::dao::Database> layoutDatabase() const;
    long currentLayoutId() const { return m_layoutId; }
    // Saves the arrangement into the current layout row; flagMes asks first.
    void StockerParametrage(bool flagMes = false);
    // Stops the save the grid makes when it is destroyed (its window saved it already).
    void setSaveLayoutOnDestroy(bool on) { m_saveOnDestroy = on; }
    void RestitutionEnvironnementOrigine();
    // The texts stored in a layout row for the current arrangement.
    QString currentEnvironment() const;
    QString currentColumnList() const;
    QString currentComplementList() const { return m_currentCompl; }
    // "Colonnage": the entries offered for the column at 'position' (after the line was
    // validated); empty when the menu is not to be shown.
    QList<HeaderMenuItem> headerMenuItems(int position);
    // Runs the chosen entry, then puts the cursor back on an editable cell.
    void headerMenuAction(const HeaderMenuItem& choice, int position);
    // Opens the menu through the dialogs for the column at 'position' and runs the choice.
    void HeaderMenu(int position);
    // Restricted users (no interface administration) get no layout entries; tests replace it.
    static std::function<bool()>& restrictedUser();

    // Moving a column by dragging: 'from' goes after 'onto' when moving right, before it when
    // moving left. False when refused (fixed first column).
    bool MoveColumn(int from, int onto);
    // Resizing the border between 'position' and the next shown column; both take new widths.
    bool ResizeColumns(int position, int newWidth, int nextWidth);
    bool canResizeBorder(int position) const;
    bool canMoveColumn(int position) const;
    // Header cell under an x and the column whose right border is within 5 pixels, 0 when none.
    int borderAt(int x) const;
    // The host window changed size: the picture becomes width x height; the change of usable
    // width goes to the shown columns without fixed width. False (and nothing changed) when the
    // new size cannot hold one line or a cell.
    bool Resize(int width, int height);
    int MargeBas = 0;
    int MargeDroite = 0;

    // Complement window (Style 0x800).
    bool ActiveComplement(const QString& zoneActive = {});
    void ComplAReactiver();
    void ActualiseZoneComplement();
    bool complementOpen() const { return m_complementOpen; }
    ComplementWindow* complementWindow() const { return m_complement.get(); }

    // Focus and editing.
    bool GotFocus();
    void SetFocus();
    // The input field lost the focus; 'focusLeftGrid' says whether the host's new active
    // control lies outside the grid. True when the focus has really left the grid.
    bool SaisieLostFocus(bool focusLeftGrid);
    bool TraitementLostFocus();
    bool DansScroll() const { return m_dansScroll; }
    bool isEditing() const { return m_editing; }
    bool inCell() const { return m_inCell; }
    void setErrScroll(long error) { m_errScroll = error; }
    long ErrScroll() const { return m_errScroll; }
    int Cause() const { return m_cause; }
    void setCause(int cause) { m_cause = cause; }

    // Drawing a line or a cell: the host's Setformatligne and SetFormatCol under their bits.
    void formatLineForDrawing(int ligne) { callSetformatligne(ligne); }
    void formatCellForDrawing(int ligne, Colonne& c) { callSetFormatCol(ligne, c); }
    // The input field placed again over the current cell (after a redraw that moved it away).
    void replaceInput()
    {
        if (m_editing && m_dansScroll)
            placeInput();
    }

    // Geometry.
    // False when the picture cannot hold one line (the message given, the geometry kept).
    bool InitFnctTaille();
    int NbLigne() const { return m_nbLigne; }
    int firstVisible() const { return m_firstVisible; }
    int pictureWidth() const { return m_pictureWidth; }
    int pictureHeight() const { return m_pictureHeight; }
    // Header cell of a shown column, text rectangle and input box of a cell (visible line
    // number 1..NbLigne); empty rectangles for a column not shown.
    QRect headerRect(int position) const;
    QRect cellTextRect(int visibleLine, int position) const;
    QRect inputBox(int visibleLine, int position) const;
    int DimColonne(int mode, int position = 0) const;
    // The line under a y and the column position under an x of the picture, 0 when none.
    int lineAt(int y) const;
    int columnAt(int x) const;

private:
    friend class ScrollTestAccess;

    bool isBlankLine(int ligne);
    void loadLayout();
    void applyLayout(const QString& environment, const QString& columns, const QString& complement);
    void applyLayoutRow(const LayoutRow& row);
    void rememberLayout(const LayoutRow& stored);
    void storeLayout(bool ask, bool whole);
    void afterLayoutChange(bool redraw);
    void ensureListedColumns();
    void restoreCursorAfterMenu();
    bool addColumns();
    bool addToComplement();
    QString complementDescription(const Colonne& c) const;
    bool inComplementList(const QString& identifiant) const;
    // The width of the column in the standard list, else the fallback.
    int standardWidth(const QString& identifiant, int fallback) const;

    // Host calls, skipped while ModePlacementInitial.
    void callCelluleGotFocus();
    bool callCelluleLostFocus();
    void callLigneGotFocus();
    bool callLigneLostFocus();
    void callSetFormatCol(int ligne, Colonne& c);
    void callSetformatligne(int ligne);

    Colonne* describeNewColumn(const QString& identifiant, bool keepGridBit, bool bAffMes);
    int slotOf(const QString& colonne, bool bAffMes);
    void ensureSlots(int count);
    void checkLine(int ligne) const;
    int effectiveMaxligne() const { return m_maxligne > 0 ? m_maxligne : 500; }

    void recomputeEditing();
    bool anyEditableColumn() const;
    int nextEditable(int after) const;
    int previousEditable(int before) const;
    int firstEditable() const { return nextEditable(0); }
    int lastEditable() const { return previousEditable(NbCol() + 1); }

    bool leaveCell();
    void storeInput();
    void placeInput();
    bool enterCell();
    bool moveLine(int code, std::optional<int> ligne);
    bool refused(int code, std::optional<int> ligne);
    void redrawLine(int ligne);
    void redrawCell(int ligne, int position);
    void updateScrollBar();
    void makeVisible(int target, int code);
    void showMessage(const QString& text, const QString& title);
    bool validateLine();

    bool recordsetMode() const { return hasStyle(gridstyle::Recordset); }
    void loadBuffer(int ligne);
    bool positionOn(int ligne);
    fo::vb::Variant recordsetValue(int ligne, const Colonne& c);
    void setRecordsetValue(int ligne, const Colonne& c, const fo::vb::Variant& value);
    void closeRecordset();

    ScrollHost* m_host = nullptr;
    ScrollInput* m_input = nullptr;
    ScrollView* m_view = nullptr;
    ScrollDialogs* m_dialogs = nullptr;

    std::shared_ptr<fo::dao::Database> m_layoutDatabase;
    long m_layoutId = 0;
    // The layout row as read, and as this grid then showed it: what the user has not changed
    // since is left as another station may have stored it meanwhile.
    LayoutRow m_layoutRead;
    LayoutRow m_layoutShown;
    bool m_saveOnDestroy = true;
    bool m_newVersion = false;
    bool m_applyingLayout = false;
    QString m_standardEnvironment;
    QString m_standardColumns;
    QString m_standardCompl;
    QString m_currentCompl;

    std::unique_ptr<ComplementWindow> m_complement;
    bool m_complementOpen = false;
    bool m_complementRebuild = true;

    QString m_nomScroll;
    QString m_typeParametrage;
    QString m_listeColOrigine;
    QString m_listeComplOrigine;
    QString m_listeColNonGereOrigine;
    long m_style = 0;
    int m_maxligne = 0;
    bool m_saisie = false;
    bool m_saisieSet = false;
    long m_couleurInverse = 65535;
    int m_hauteurLigne = 0;
    int m_hauteurTitre = 0;
    bool m_pictureHeader = false;
    bool m_modePlacementInitial = false;
    double m_cours = 0;
    bool m_barre = false;

    std::vector<std::unique_ptr<Colonne>> m_cols;
    int m_slots = 0;
    QVector<QVector<fo::vb::Variant>> m_lines; // only lines written so far; others are Empty

    int m_curlig = 0;
    int m_curcol = 0;
    int m_curMaxLigne = 0;
    int m_firstVisible = 1;
    bool m_dataPresent = false;
    bool m_recordDeleted = false;
    bool m_lineModified = false;
    bool m_editing = false;
    bool m_inCell = false;
    bool m_dansScroll = false;
    bool m_finParamDone = false;
    bool m_highlightSuspended = true;
    bool m_inputOnCell = false;
    long m_errScroll = 0;
    int m_cause = 0;

    std::shared_ptr<fo::dao::Database> m_database;
    std::unique_ptr<fo::dao::Recordset> m_recordset;
    QList<QByteArray> m_bookmarks;
    QVector<fo::vb::Variant> m_buffer;
    QVector<bool> m_loaded;
    int m_bufferLine = 0;

    int m_pictureWidth = 0;
    int m_pictureHeight = 0;
    int m_nbLigne = 0;
    QVector<int> m_colLeft; // per position, -1 when not shown
    QVector<int> m_colRight;
};

} // namespace fo::grid
