// The list window and its owners talk through these: owners live below the list window's folder.
#pragma once

#include "platform/vb/Variant.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace fo::dao {
class Database;
class Recordset;
} // namespace fo::dao

namespace fo::core {

class ListWindow;

// Codes an owner receives besides the button indexes 0 to 20.
namespace listcode {
constexpr int RowChanged = -1;
constexpr int Loaded = -2;
constexpr int FirstView = -3;
constexpr int BeforeQuery = -4;
} // namespace listcode

// Whoever owns a list: record classes, search and selection windows.
class ListOwner {
public:
    virtual ~ListOwner() = default;
    virtual void FromQELListe(ListWindow& list, const QString& listType, int index) = 0;
};

// What owners call on their list (`frmQELListe`).
class ListWindow {
public:
    virtual ~ListWindow() = default;

    // Identity of the current row: its key value; for a key of several fields GetIDs gives every
    // value and GetID the first. Empty when the row cannot be read.
    virtual vb::Variant GetID(bool showError = false) = 0;
    virtual std::vector<vb::Variant> GetIDs(bool showError = false) = 0;
    virtual long NbrSelect() const = 0;
    virtual long NbrTotal() = 0;
    // Bookmark of a marked row: kind 0 first, 1 last, otherwise the next (step 1) or previous.
    virtual QByteArray GetSelection(int step, int kind = 3) = 0;
    virtual vb::Variant MoveFirst() = 0;
    virtual vb::Variant MoveNext() = 0;
    virtual vb::Variant MovePrevious() = 0;
    virtual vb::Variant MoveLast() = 0;
    virtual bool isEOF() const = 0;
    virtual bool isBOF() const = 0;
    virtual void setAbsolutePosition(long position) = 0;
    virtual int Delete() = 0;
    virtual int DeleteSelect() = 0;
    virtual void SynchroAff(bool on) = 0;
    virtual void MajListe() = 0;
    virtual void MajLigne() = 0;
    virtual void AddWhere(const QString& clause, bool distinctRow = false) = 0;
    virtual void AddWherePrincipal(const QString& clause) = 0;
    virtual bool IsMarque(const QByteArray& bookmark) const = 0;
    virtual void Selectionne(bool redraw = true, bool unmarkOnly = false) = 0;
    virtual int DeselectionGlobale(bool redraw) = 0;

    virtual dao::Recordset* GetRcs() const = 0;
    virtual std::shared_ptr<dao::Database> GetDb() const = 0;
    virtual QString GetType() const = 0;
    virtual QString GetTable() const = 0;
    virtual QString GetTitre() const = 0;
    virtual QString GetBoutons() const = 0;
    virtual ListOwner* GetFeuille() const = 0;
    virtual QString GetNomFeuille() const = 0;
    virtual QString GetRequete() const = 0;
    virtual QString OrderBy() const = 0;

    virtual void setNoUnload(bool refuse) = 0;
    virtual void setEditionEnCours(bool printing) = 0;
    virtual void setFlagModif(bool changed) = 0;
};

// The record `OpenListWindow` receives: the arguments of `Init` under their names.
struct DefListe {
    QString TypeVue;
    QString NomDb;
    QString table;
    QString SqlDefaut;
    QString Boutons;
    bool BoutonsHoriz = false;
    int LargBouton = 0;
    ListOwner* Feuille = nullptr;
    QString NomFeuille;
    bool MultiSelect = false;
    bool ToutSelectionner = false;
    QString ParamType;
    QString Titre;
    bool Simple = false;
    vb::Variant ResVueIco;
    bool ForceCodeFormLiee = false;
    bool ForceSQLVueStd = false;
    int IconCreerIndex = 0;
    bool ModeStat = false;
    bool GestionTotaux = false;
    QString ClauseWhere;
    bool SansQuestion = false;
    int NumAide = 0;
    bool OptionOuverture = false;
};

// The lists opened by a lookup code ("LRGLC", "LJOURN", ...): each subsystem that owns such a
// list registers its definition once, at start-up; the main menu and the selection fields open it.
using ListDefinition = std::function<DefListe()>;
void RegisterListDefinition(const QString& code, ListDefinition definition);
bool HasListDefinition(const QString& code);
// The definition of a code; an empty TypeVue takes the code. False when no subsystem registered it.
bool ListDefinitionOf(const QString& code, DefListe& list);
void ClearListDefinitions();

// Filled by the list window's subsystem at start-up, so that lower subsystems open lists.
struct ListWindowServices {
    // True when a new list window was opened.
    std::function<bool(QWidget* parent, DefListe& list, int forcedView)> openListWindow;
    // Opens the list of a lookup code ("LRGLC", ...); false when the code is unknown.
    std::function<bool(QWidget* parent, const QString& code)> openListByCode;
};
ListWindowServices& listWindowServices();

} // namespace fo::core
