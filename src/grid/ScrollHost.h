// The operations a grid calls on the window that hosts it; each is switched on by a Style bit.
#pragma once

#include "platform/vb/Variant.h"

#include <QString>

class QPainter;

namespace fo::grid {

class Colonne;

// Every operation receives the grid's NomScroll first (empty for a window with one grid).
// A host overrides only what it offers. The defaults do what the grid meets with a host that
// lacks the operation: those the grid needs an answer from raise run-time error 438, which
// reaches the host's error handler; the tolerant ones (SortieScroll, ParamCharge, TriScroll,
// AvertirTriScroll, EvenementDansComplement) do nothing.
class ScrollHost {
public:
    virtual ~ScrollHost() = default;

    // An identifier the grid does not know: true when the host filled 'c' (titles, Numero,
    // Largeur, TypeSaisie, Format, Style, Localisation...), false rejects the identifier.
    virtual bool DescriptionColonne(const QString& nomScroll, Colonne& c, const QString& identifiant);
    // The cursor entered an editable cell (grid Style 4).
    virtual void CelluleGotFocus(const QString& nomScroll);
    // The cursor is about to leave the cell (grid Style 2): 0 keeps it there.
    virtual int CelluleLostFocus(const QString& nomScroll);
    // A line has been entered (grid Style 0x10).
    virtual void LigneGotFocus(const QString& nomScroll);
    // Before the cursor leaves a line (grid Style 0x20): false keeps it on the line.
    virtual bool LigneLostFocus(const QString& nomScroll);
    // Before a cell is edited or drawn (grid Style 0x1000): the host may change 'c' for that line.
    virtual void SetFormatCol(const QString& nomScroll, int ligne, Colonne& c);
    // Before a line is drawn or entered (grid Style 1).
    virtual void Setformatligne(const QString& nomScroll, double ligne);
    // The focus has left the grid.
    virtual void SortieScroll(const QString& nomScroll);
    // Moving up out of line 1 (grid Style 0x40).
    virtual void RetourEntete2(const QString& nomScroll);
    // After each completed movement (grid Style 0x10000).
    virtual void ForcerSortie(const QString& nomScroll);
    // Click on a picture column (grid Style 0x8000): the column to go to, empty cancels.
    virtual QString SimpleClick(const QString& nomScroll, const QString& identifiant, double ligne);
    // Draws a cell of a column with column Style 0x100.
    virtual void DessineRessource(const QString& nomScroll, QPainter* surface, const QString& identifiant,
        const fo::vb::Variant& valeur, int left, int top, int right, int bottom);
    // After a saved layout has been applied.
    virtual void ParamCharge(const QString& nomScroll);
    // Sorting a grid in recordset mode: the host reloads its lines in that order.
    virtual void TriScroll(
        const QString& nomScroll, const QString& identifiant, const QString& champ, bool ascendant);
    // After a sort in memory mode.
    virtual void AvertirTriScroll(const QString& nomScroll, const QString& identifiant);
    // After each geometry computation (grid Style 0x80000).
    virtual void ModificationColonnage(const QString& nomScroll);

    // Complement window: the label shown beside a field of a column with column Style 0x40
    // (identifier, or Numero when optimised).
    virtual QString GetLibelle(
        const QString& nomScroll, const QString& identifiant, const fo::vb::Variant& valeur);
    // Complement window: an event of one of its fields, handled like the host's own key events.
    virtual void EvenementDansComplement(
        const QString& nomScroll, int typeEvt, const fo::vb::Variant& val1, const fo::vb::Variant& val2);
};

} // namespace fo::grid
