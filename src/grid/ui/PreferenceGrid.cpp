// The preferences window's grid: its columns, each row's value cell, the calls back to the window.
#include "grid/ui/PreferenceGrid.h"

#include "app/preferences/ui/FrmPreference.h"
#include "app/preferences/ui/PreferenceCellText.h"
#include "grid/ui/ScrollWidget.h"
#include "platform/forms/ButtonKey.h"
#include "platform/forms/EntryFormat.h"
#include "platform/forms/StdSais.h"

#include <QFontMetrics>
#include <algorithm>

namespace fo::grid {

namespace {

struct PreferenceColumn {
    const char* id;
    int numero;
    const char* titreLong;
    const char* titreCourt;
    int largeur;
    int type;
    const char* format;
    int style;
};

// The label, the note, the identifier, the condition, the value and the check flag of a row.
const PreferenceColumn preferenceColumns[] = {
    { "0", 1, "Libellé", "L.", 420, entrytype::Text, "70", colstyle::Display },
    { "3", 2, "Note", "Note", 0, entrytype::Text, " 500", colstyle::Display | colstyle::FixedWidth },
    { "1", 3, "Id", "Id", 0, entrytype::Text, "1", colstyle::Display | colstyle::FixedWidth },
    { "2", 4, "Condition", "C.", 0, entrytype::Text, "50", colstyle::Display | colstyle::FixedWidth },
    { "4", 5, "Valeur", "V.", 120, entrytype::Text, "50;R", colstyle::Editable },
    { "5", 6, "Tester", "T.", 0, entrytype::Number, "2", colstyle::Display | colstyle::FixedWidth },
};

} // namespace

// The widget is created with the window as its Qt parent, so the window's object tree deletes it.
// The Scroll is set up to call back into this object through setHost, and FinParam(true) runs
// last. ScrollWidget paints nothing, and only records its size on resize, until finParamDone() is
// true.
PreferenceGrid::PreferenceGrid(fo::app::FrmPreference& window)
    : m_window(window)
    , m_widget(new ScrollWidget(&window))
{
    m_widget->setObjectName(QStringLiteral("Grille"));
    m_widget->setMinimumHeight(120);
    m_widget->setEnterMovesNext(true);
    Scroll& s = m_widget->scroll();
    s.setHost(this);
    // Only the label column "0" (420) and the value column "4" (120) are listed as shown, each
    // entry ending in "//". The widths match the largeur values in preferenceColumns.
    s.setListeColOrigine(QStringLiteral("0@420//4@120//"));
    s.setListeComplOrigine(QString());
    // These four identifiers still receive data in redraw and descriptions from
    // DescriptionColonne, although they are not in the shown list above.
    s.setListeColNonGereOrigine(QStringLiteral("3//1//2//5//"));
    s.setTypeParametrage(QStringLiteral("PREFERE"));
    s.EntryErrorTitle = QStringLiteral("Erreur saisie");
    s.setCouleurInverse(65535);
    // FormatCol makes ScrollWidget call formatCellForDrawing for each drawn cell, which is what
    // lets SetFormatCol style each line. SortAtOnce only sorts on a header click when HeaderSort
    // is also set, and HeaderSort is not part of this set.
    s.setStyle(gridstyle::Memory | gridstyle::CellGot | gridstyle::CellLost | gridstyle::LineGot
        | gridstyle::LineLost | gridstyle::NoNewLine | gridstyle::FormatCol | gridstyle::SortAtOnce);
    s.setMaxligne(100);
    s.setSaisie(true);
    s.FinParam(true);
}

PreferenceGrid::~PreferenceGrid()
{
    // The widget belongs to the window; it must not call this host any more.
    if (m_widget)
        m_widget->scroll().setHost(nullptr);
}

QWidget* PreferenceGrid::widget()
{
    return m_widget;
}

// This is the single StdSais the grid edits in. fitValueColumn measures with its font, and the
// focus callbacks switch it to read-only or back.
fo::forms::StdSais* PreferenceGrid::field()
{
    return m_widget->input();
}

// Clears the grid, writes every sheet row, widens the value column, then puts the cursor on the
// first row that takes input. Grid lines are 1-based and sheet rows 0-based. For example, if rows
// 0 and 1 are headings and row 2 accepts input, first becomes 3. If no row accepts input, first
// stays 1.
void PreferenceGrid::fill()
{
    Scroll& s = m_widget->scroll();
    s.EffaceDonnee();
    const auto& rows = m_window.sheet().rows();
    // A window with more rows than the grid holds keeps the first ones.
    if (static_cast<int>(rows.size()) > s.Maxligne())
        s.setMaxligne(static_cast<int>(rows.size()));
    redraw();
    fitValueColumn();
    if (!rows.empty()) {
        // The first focus goes to the first value the user can type, never to a heading's.
        int first = 1;
        for (int i = 0; i < static_cast<int>(rows.size()); ++i)
            if (rows[i].acceptsInput()) {
                first = i + 1;
                break;
            }
        // The cause is set just before each Deplacement in this code (Curlig here, Mouse and
        // ScrollBar in ScrollWidget), recording why the current line moves.
        s.setCause(cause::Curlig);
        s.Deplacement(0, first);
        s.SetFocus();
    }
}

// Writes all six columns of sheet row i into grid line i+1. The value column gets the text from
// preferenceDisplayText rather than the raw value. tester is passed as a double because column "5"
// is described as entrytype::Number.
void PreferenceGrid::redraw()
{
    Scroll& s = m_widget->scroll();
    const auto& rows = m_window.sheet().rows();
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const fo::app::PreferenceRow& r = rows[i];
        const int line = i + 1;
        s.setDonneeL(line, QStringLiteral("0"), r.definition.nom);
        s.setDonneeL(line, QStringLiteral("3"), r.note());
        s.setDonneeL(line, QStringLiteral("1"), r.definition.id);
        s.setDonneeL(line, QStringLiteral("2"), r.definition.condition);
        s.setDonneeL(
            line, QStringLiteral("4"), fo::app::preferenceDisplayText(r.entryType, r.format, r.value));
        s.setDonneeL(line, QStringLiteral("5"), static_cast<double>(r.definition.tester));
    }
    m_widget->update();
}

// Column positions are looked up among the columns shown now (1..NbCol), so the label and value
// columns are found even after they are moved. The method returns if either one is hidden. Worked
// example: valueNeeded 150 with a 120 header gives lacking 150+36-120 = 66. A 420 label column
// with labelNeeded 300 gives spare 420-312 = 108. The label column then shrinks by min(66,108) =
// 66, to 354.
void PreferenceGrid::fitValueColumn()
{
    Scroll& s = m_widget->scroll();
    int labelPosition = 0;
    int valuePosition = 0;
    for (int i = 1; i <= s.NbCol(); ++i) {
        if (s.Col(i)->Identifiant == QLatin1String("0"))
            labelPosition = i;
        else if (s.Col(i)->Identifiant == QLatin1String("4"))
            valuePosition = i;
    }
    if (labelPosition == 0 || valuePosition == 0)
        return;
    // Every value and every choice of the rows shown, in the field, beside its list's arrow.
    const QFontMetrics valueFont(field()->font());
    QFont bold = m_widget->font();
    bold.setBold(true);
    const QFontMetrics labelFont(bold);
    int valueNeeded = 0;
    int labelNeeded = 0;
    for (const fo::app::PreferenceRow& r : m_window.sheet().rows()) {
        labelNeeded = std::max(labelNeeded, labelFont.horizontalAdvance(r.definition.nom));
        valueNeeded = std::max(valueNeeded,
            valueFont.horizontalAdvance(fo::app::preferenceDisplayText(r.entryType, r.format, r.value)));
        for (const fo::forms::EntryChoice& c : fo::forms::EntryFormat::parse(r.entryType, r.format).choices)
            valueNeeded = std::max(valueNeeded, valueFont.horizontalAdvance(fo::forms::stripAccessMarks(c.caption)));
    }
    constexpr int fieldMargins = 36;
    constexpr int labelMargins = 12;
    const int lacking = valueNeeded + fieldMargins - s.headerRect(valuePosition).width();
    const int labelWidth = s.Col(labelPosition)->Largeur;
    const int spare = labelWidth - (labelNeeded + labelMargins);
    // The labels give up the room their texts leave; the value column takes it.
    if (lacking > 0 && spare > 0)
        s.ResizeColumns(labelPosition, labelWidth - std::min(lacking, spare), 0);
}

// Converts the grid's 1-based Curlig to a sheet index. Curlig 3 gives 2. Curlig 0, or a line past
// the last row, gives -1.
int PreferenceGrid::currentRow() const
{
    const int rows = static_cast<int>(m_window.sheet().rows().size());
    const int line = m_widget->scroll().Curlig();
    return line >= 1 && line <= rows ? line - 1 : -1;
}

void PreferenceGrid::storeLayout()
{
    m_widget->scroll().StockerParametrage(false);
}

// The grid asks for each column by identifier, and the table is searched one entry at a time. An
// unknown identifier returns false with c untouched. Only the label column (numero 1) gets a
// CouleurInv; paintEvent fills a column's background with it when both CouleurInv and Style are
// nonzero.
bool PreferenceGrid::DescriptionColonne(const QString&, Colonne& c, const QString& identifiant)
{
    for (const PreferenceColumn& d : preferenceColumns) {
        if (identifiant != QLatin1String(d.id))
            continue;
        c.Numero = d.numero;
        c.TitreLong = QString::fromUtf8(d.titreLong);
        c.TitreCourt = QString::fromUtf8(d.titreCourt);
        c.Largeur = d.largeur;
        c.setTypeSaisie(d.type);
        c.Format = QString::fromUtf8(d.format);
        c.Style = d.style;
        if (d.numero == 1)
            c.CouleurInv = 12648447;
        return true;
    }
    return false;
}

// Called for each grid line. Lines outside the sheet keep whatever the column already holds. A
// CouleurTexte of -1 makes drawCell use the widget's fore colour. The value column takes each
// row's own entry type and format, so each line edits with its own kind of input. Columns other
// than "0" and "4" keep what DescriptionColonne set.
void PreferenceGrid::SetFormatCol(const QString&, int ligne, Colonne& c)
{
    const auto& rows = m_window.sheet().rows();
    if (ligne < 1 || ligne > static_cast<int>(rows.size()))
        return;
    if (c.Identifiant == QLatin1String("0")) {
        // Title rows in bold, per-workstation rows that take input in dark blue.
        const fo::app::RowLabelStyle look = m_window.sheet().labelStyle(ligne - 1);
        c.TexteGras = look == fo::app::RowLabelStyle::Title;
        c.CouleurTexte
            = look == fo::app::RowLabelStyle::PerStation ? fo::app::PreferenceSheet::perStationColour : -1;
        return;
    }
    if (c.Identifiant != QLatin1String("4"))
        return;
    const fo::app::PreferenceRow& r = rows[ligne - 1];
    c.setTypeSaisie(r.entryType);
    c.Format = r.format;
}

void PreferenceGrid::CelluleGotFocus(const QString&)
{
    // A row that takes no input shows its value without letting it change.
    const int row = currentRow();
    const auto& rows = m_window.sheet().rows();
    // row is -1 when the cursor is off the sheet. That case is read-only, and the window is still
    // told, with -1.
    const bool accepts = row >= 0 && rows[row].acceptsInput();
    field()->setReadOnly(!accepts);
    // The field holds this row's value only now: the window remembers it from here.
    m_window.rowEntered(row);
}

// A read-only field returns 1 without asking the window. Otherwise the window's valueCellLeft
// decides, mapped to 1 or 0.
int PreferenceGrid::CelluleLostFocus(const QString&)
{
    if (field()->isReadOnly())
        return 1;
    return m_window.valueCellLeft() ? 1 : 0;
}

// The window is told on entering a line as well as on entering the cell, so it learns of the row
// in both cases.
void PreferenceGrid::LigneGotFocus(const QString&)
{
    m_window.rowEntered(currentRow());
}

bool PreferenceGrid::LigneLostFocus(const QString&)
{
    return true;
}

// Replaces the window-side factory with one that builds a PreferenceGrid for each FrmPreference
// passed to it.
void InstallPreferenceGrid()
{
    fo::app::preferenceGridFactory()
        = [](fo::app::FrmPreference& window) -> std::unique_ptr<fo::app::PreferenceGridView> {
        return std::make_unique<PreferenceGrid>(window);
    };
}

} // namespace fo::grid
