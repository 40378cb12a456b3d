// Opening list windows and confirming list actions.
#include "ListWindows.h"
#include "frmParamQuery.h"

#include "app/company/CompanyHooks.h"
#include "app/rights/Rights.h"
#include "core/data/DataAccess.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "core/ui/frmInput.h"
#include "frmQELListe.h"
#include "business/LookupLists.h"
#include "lists/ListActionQuestion.h"
#include "lists/ViewStore.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/DateTime.h"
#include "core/ui/WindowHost.h"

#include <QApplication>
#include <QHash>

namespace fo::lists {

// Compares the stored type and table with only their first 10 and 30 characters, so two
// definitions that differ only beyond those lengths find the same open window; the buttons string
// must match exactly. A visible window is the only kind that counts.
frmQELListe* FindOpenList(const core::DefListe& list)
{
    for (QWidget* w : QApplication::allWidgets()) {
        auto* open = qobject_cast<frmQELListe*>(w);
        if (!open || !open->isVisible())
            continue;
        if (open->GetType() != list.TypeVue.left(10) || open->GetTable() != list.table.left(30)
            || open->GetBoutons() != list.Boutons)
            continue;
        // With no owner name, the owner object itself must be the same; with a name, only the
        // names are compared, whatever object owns the list.
        const bool sameOwner = list.NomFeuille.isEmpty() ? open->GetFeuille() == list.Feuille
                                                         : open->GetNomFeuille() == list.NomFeuille;
        if (sameOwner)
            return open;
    }
    return nullptr;
}

bool OpenListWindow(QWidget* parent, core::DefListe& list, int forcedView)
{
    // Upper-cases the caller's definition in place, so the search and the new window both see the
    // same type.
    list.TypeVue = list.TypeVue.toUpper();
    if (frmQELListe* open = FindOpenList(list)) {
        bool another = false;
        // ShowMessage answers 1 for the first button, "&Oui"; with SansQuestion no question is
        // asked and the open list is brought forward.
        if (!list.SansQuestion)
            another = core::ShowMessage(QStringLiteral("?#Une liste \"") + open->GetTitre()
                              + QStringLiteral("\" est déjà présente.@Voulez-vous en charger une autre ?"),
                          QStringLiteral("Listes"), QStringLiteral("&Oui;-+&Non"))
                == 1;
        if (!another) {
            core::bringWindowForward(open);
            // Qt's override cursors form a stack and this pops one on the path where no window
            // opens.
            QApplication::restoreOverrideCursor();
            return false;
        }
    }
    auto* window = new frmQELListe;
    // The window deletes itself when closed, so no pointer to it is kept past this call.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->Init(list.TypeVue, list.NomDb, list.table, list.SqlDefaut, list.Boutons, list.Feuille,
        list.MultiSelect, list.BoutonsHoriz, list.ToutSelectionner, list.ParamType, list.Titre,
        list.LargBouton, parent ? parent->objectName() : QString(), list.NomFeuille, list.Simple,
        list.ResVueIco, list.ForceCodeFormLiee, list.ForceSQLVueStd, list.IconCreerIndex, list.ModeStat,
        list.GestionTotaux, forcedView);
    window->goesWith(parent);
    window->AddWherePrincipal(list.ClauseWhere);
    window->setHelpTopic(list.NumAide);
    // Query parameters of this list are asked in a dialog over this window rather than in the
    // input boxes of InputBoxParameterAsker.
    window->setParameterAsker([window](const QString& caption, std::vector<QueryParameter>& parameters) {
        return AskQueryParameters(window, caption, parameters);
    });
    core::OpenWindow(parent, window, nullptr, 0, list.OptionOuverture);
    return true;
}

namespace {

// Until the record classes register their lists, the due dates and payments open as plain
// browsers of their table, one type of third party each.
bool browserDefinition(const QString& code, core::DefListe& list)
{
    struct Browser {
        const char* code;
        const char* table;
        const char* key;
        const char* title;
        char thirdParty;
    };
    static const Browser browsers[] = {
        { "LECHC", "Echeance", "NumEch", "Echéances clients", 'C' },
        { "LECHF", "Echeance", "NumEch", "Echéances fournisseurs", 'F' },
        { "LRGLC", "Reglement", "NumRgl", "Règlements clients", 'C' },
        { "LRGLF", "Reglement", "NumRgl", "Règlements fournisseurs", 'F' },
    };
    // The code is matched against the table before the database is consulted; a matching code
    // whose table is absent stops the search with false.
    const auto db = core::dataAccessSettings().companyDatabase;
    for (const Browser& b : browsers) {
        if (code.compare(QLatin1String(b.code), Qt::CaseInsensitive) != 0)
            continue;
        if (!db || !db->tableExists(QString::fromLatin1(b.table)))
            return false;
        // Cleared first, so nothing a failed ListDefinitionOf left in the definition survives. For
        // "lrglf": table Reglement, SQL "SELECT * FROM Reglement ORDER BY NumRgl", where clause
        // "TypeTiers = 'F'".
        list = {};
        list.TypeVue = QString::fromLatin1(b.code);
        list.table = QString::fromLatin1(b.table);
        list.SqlDefaut = QStringLiteral("SELECT * FROM %1 ORDER BY %2")
                             .arg(QString::fromLatin1(b.table), QString::fromLatin1(b.key));
        list.Titre = QString::fromUtf8(b.title);
        list.Boutons = QStringLiteral("1,&Fermer,Ech,27");
        list.ClauseWhere = QStringLiteral("TypeTiers = '%1'").arg(QLatin1Char(b.thirdParty));
        list.Simple = true;
        return true;
    }
    return false;
}

} // namespace

// Registered definitions win over the built-in browsers. True even when the list was already open
// and only brought forward.
bool OpenListByCode(QWidget* parent, const QString& code)
{
    core::DefListe list;
    if (!core::ListDefinitionOf(code, list) && !browserDefinition(code, list))
        return false;
    OpenListWindow(parent, list);
    return true;
}

// Needs a definition with a table. Its buttons, owner and selection mode are overridden, and the
// result is OpenListWindow's, so it is also false when an existing list was brought forward.
bool OpenSelectionList(QWidget* caller, core::ListOwner* owner, const QString& code, bool singleSelection)
{
    core::DefListe list;
    if (!core::ListDefinitionOf(code, list) || list.table.isEmpty())
        return false;
    list.Boutons = QStringLiteral("1,&Fermer,Ech,27;0,&Valider,Ent,13");
    list.BoutonsHoriz = true;
    list.Feuille = owner;
    list.MultiSelect = !singleSelection;
    list.ToutSelectionner = false;
    return OpenListWindow(caller, list);
}

bool ConfirmListAction(frmQELListe& list, const QString& action, const QString& object, bool feminine,
    const QString& extra, bool allRows, bool execute, int helpTopic)
{
    const long marked = list.NbrSelect();
    const long rows = list.NbrTotal();
    const ListActionQuestion q
        = BuildListActionQuestion(action, object, feminine, marked, rows, allRows, extra);
    // On an empty list the text is shown as a plain message with no question, and nothing runs.
    if (q.emptyList) {
        core::ShowMessage(q.text, q.title);
        return false;
    }
    if (core::ShowMessage(q.text, q.title, QStringLiteral("&Oui;-+&Non"), helpTopic) != 1)
        return false;
    // The action is trimmed and matched case-insensitively, so " Supprimer" deletes. With marked
    // rows only those go; otherwise the current row goes. True is returned once confirmed, whether
    // or not anything was deleted.
    if (execute && action.trimmed().startsWith(QStringLiteral("suppr"), Qt::CaseInsensitive)) {
        if (marked > 0)
            list.DeleteSelect();
        else
            list.Delete();
    }
    return true;
}

ParameterAsker InputBoxParameterAsker()
{
    return [](const QString& caption, std::vector<QueryParameter>& parameters) {
        // One input box per parameter, in order. A cancel stops at once with false; the parameters
        // already answered keep their new values.
        for (QueryParameter& p : parameters) {
            core::frmInput box;
            box.Saisie(p.name, QString(), caption, false);
            if (!box.validated())
                return false;
            const QString text = box.text();
            if (p.type == dao::dbText || p.type == dao::dbMemo) {
                p.value = vb::Variant(text);
            } else if (p.type == dao::dbDate) {
                // A date that does not parse fails the whole question rather than passing the text
                // on. Every type other than text, memo or date is passed as text.
                const auto d = vb::parseDate(text);
                if (!d)
                    return false;
                p.value = vb::Variant(*d);
            } else {
                p.value = vb::Variant(text);
            }
        }
        return true;
    };
}

void InstallListServices()
{
    // The indexes are declared before the services are filled.
    business::DeclareListIndexes();
    core::ListWindowServices& s = core::listWindowServices();
    s.openListWindow = [](QWidget* parent, core::DefListe& list, int forcedView) {
        return OpenListWindow(parent, list, forcedView);
    };
    s.openListByCode = [](QWidget* parent, const QString& code) { return OpenListByCode(parent, code); };
}

} // namespace fo::lists

namespace fo::lists {

void ListsFollowCompanyOpened()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* list = qobject_cast<frmQELListe*>(w))
            list->followCompanyOpened();
}

void ListsCloseWithCompany()
{
    // Lists that do not follow the company stay open.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* list = qobject_cast<frmQELListe*>(w); list && list->followsCompany())
            list->close();
}

void InstallListViewHooks()
{
    // The static runs the wrapping once per process, so calling this again does not chain the
    // lists' handlers twice. Each wrapper calls the hook it replaced first, then the lists.
    static const bool following = [] {
        auto opened = app::companyHooks().companyOpened;
        app::companyHooks().companyOpened = [opened] {
            if (opened)
                opened();
            ListsFollowCompanyOpened();
        };
        auto forgotten = app::companyHooks().companyForgotten;
        app::companyHooks().companyForgotten = [forgotten] {
            if (forgotten)
                forgotten();
            ListsCloseWithCompany();
        };
        return true;
    }();
    (void)following;
    // Filled on every call, unlike the chained hooks above.
    app::companyHooks().setListRestriction = [](bool restricted) { SetListRestriction(restricted); };
    // Right 2, interface administration, as the users table holds it at each write.
    SetListRightCheck([] { return app::RightGranted(2); });
}

} // namespace fo::lists
