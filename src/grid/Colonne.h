// One column of the data-entry grid: where its value sits in a line and how it is shown and entered.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace fo::grid {

// Bits of a column's Style.
namespace colstyle {
constexpr int Editable = 0x2;
constexpr int Display = 0x4;
constexpr int AddedDefault = 0x8;
constexpr int Picture = 0x10;
constexpr int NotWritten = 0x20;
constexpr int LabelFromHost = 0x40;
constexpr int FixedWidth = 0x80;
constexpr int DrawnByHost = 0x100;
} // namespace colstyle

// Bits of a column's Localisation.
namespace location {
constexpr int Grid = 1;
constexpr int Complement = 2;
constexpr int Known = 4;
constexpr int Listed = 8;
} // namespace location

// Text alignment codes of Cadrage.
namespace alignment {
constexpr int Left = 0x824;
constexpr int Right = 0x826;
} // namespace alignment

// Entry types of TypeSaisie.
namespace entrytype {
constexpr int Text = 0;
constexpr int Number = 1;
constexpr int Date = 2;
constexpr int Choice = 3;
constexpr int ShortText = 4;
constexpr int Time = 5;
constexpr int Highest = 6;
} // namespace entrytype

class Colonne {
public:
    static constexpr int MaxResources = 20;

    QString Identifiant;
    int Numero = 0;
    int Corres = 0;
    int Index = 0;
    QString TitreLong;
    QString TitreCourt;
    int Largeur = 0;
    int LargeurDansCompl = 0;
    int Localisation = 0;
    int Cadrage = alignment::Left;
    QString Format;
    QString FormatAff;
    QString Param;
    int Style = 0;
    long CouleurInv = 0;
    bool Monetaire = false;
    long HelpId = 0;
    QString Champ;
    QString Tag;
    // Text look of the cells, which SetFormatCol may change line by line: bold, and the colour
    // (-1: the picture's text colour).
    bool TexteGras = false;
    long CouleurTexte = -1;

    int TypeSaisie() const { return m_typeSaisie; }
    // A type above 6 is refused with a message box and the old type kept; a number column is
    // aligned right, every other type left.
    void setTypeSaisie(int type);

    // A 21st pair is refused with a message box.
    void AddRessource(const QString& valeur, int nRessource);
    // The image of the last pair holding 'valeur', 0 when none.
    int Ressource(const QString& valeur) const;
    int NbreRessource() const { return static_cast<int>(m_resources.size()); }

    bool isShown() const { return (Localisation & location::Grid) != 0 && Largeur != 0; }
    bool isEditable() const { return isShown() && (Style & colstyle::Editable) != 0; }
    bool isPicture() const { return (Style & colstyle::Picture) != 0; }

    // The format cells are shown with: FormatAff, else one derived from the entry type.
    QString displayFormat() const;

    // Titles, type, widths, format and style joined with "//": a change tells the complement
    // window to rebuild.
    QString description() const;

private:
    int m_typeSaisie = entrytype::Text;
    QList<QPair<QString, int>> m_resources;
};

// A column as a window's table of known columns describes it.
struct ColumnSpec {
    const char* id;
    const char* titreLong;
    const char* titreCourt;
    int largeur;
    int type;
    const char* format;
};

// Fills c from the entry of specs whose id is identifiant, numbered from 1 in the table's order;
// the entry, or nullptr when the table has none (c is then left as it was).
const ColumnSpec* DescribeColumn(const ColumnSpec* specs, int count, const QString& identifiant, Colonne& c);
template <int N>
const ColumnSpec* DescribeColumn(const ColumnSpec (&specs)[N], const QString& identifiant, Colonne& c)
{
    return DescribeColumn(specs, N, identifiant, c);
}

} // namespace fo::grid
