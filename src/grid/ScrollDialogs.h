// The small windows a grid opens itself: its header menu, the list of columns, the layout name,
// and the complement window; the window part supplies them, tests answer them directly.
#pragma once

#include "platform/vb/Variant.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace fo::grid {

class Colonne;
class Scroll;
struct HeaderMenuItem;

// What the grid hands its complement window when it opens it.
struct ComplementRequest {
    QString complementList; // identifiers, each followed by "//"
    QList<QPair<QString, fo::vb::Variant>> values; // every column of the grid, in column order
    long style = 0;
    QString nomScroll;
    bool rebuild = false;
    int curlig = 0;
    bool saisieUtilisateur = false;
    bool optimisee = false;
    double cours = 0;
    bool tauxInverse = false;
    QString zoneActive;
};

// The complement window as the grid drives it.
class ComplementWindow {
public:
    virtual ~ComplementWindow() = default;
    // Prepares the fields; false when the window is not to be shown (its message given).
    virtual bool ActiveComplement(const ComplementRequest& request) = 0;
    // Shows it and waits until it is closed; true with the values when "&Valider" closed it
    // after a change.
    virtual bool showAndWait(QList<QPair<QString, fo::vb::Variant>>& returned) = 0;
    virtual fo::vb::Variant GetDonnee(const QString& identifiant) = 0;
    virtual void ModificationDonnee(const QString& identifiant, const fo::vb::Variant& valeur) = 0;
    virtual QString Curcol() const = 0;
    virtual bool CurColonne(const QString& identifiant) = 0;
    virtual void SaisieSetFocus() = 0;
    // Closes it as "&Valider" does.
    virtual void pressValidate() = 0;
    virtual bool hasField(const QString& identifiant) const = 0;
};

class ScrollDialogs {
public:
    virtual ~ScrollDialogs() = default;
    // The header menu: the chosen entry, nullopt when none.
    virtual std::optional<HeaderMenuItem> chooseMenuItem(const QList<HeaderMenuItem>& items) = 0;
    // "Liste des champs": the selected rows, nullopt when not validated.
    virtual std::optional<QList<int>> ListeChampsScroll(const QStringList& titles) = 0;
    // "Enregistrer..." / "Enregistrer sous...": the name and the "Vue &initiale" box, nullopt
    // when cancelled.
    virtual std::optional<QPair<QString, bool>> layoutName(
        const QString& caption, const QString& name, bool showDefault, bool isDefault)
        = 0;
    // Starts moving the column at 'position' with the mouse (menu entry "&Déplacer la colonne").
    virtual void startColumnMove(int position) { (void)position; }
    // Creates the grid's complement window (first opening).
    virtual std::unique_ptr<ComplementWindow> createComplementWindow(Scroll& grid)
    {
        (void)grid;
        return nullptr;
    }
};

} // namespace fo::grid
