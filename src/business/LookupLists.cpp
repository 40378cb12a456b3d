// Lookup lists: settings, queries, buttons, check boxes and owners of every list code.
#include "LookupLists.h"

#include "RecordServices.h"
#include "core/data/Profiles.h"
#include "link/LinkedAppAccess.h"
#include "link/LinkedDocuments.h"
#include "link/SourceApplications.h"
#include "link/ThirdParties.h"
#include "platform/dao/SpeedIndexes.h"

#include <QMetaObject>
#include <QTimer>
#include <vector>

namespace fo::business {

namespace {

// True when the code equals the name ignoring case, so "lechc" passes as the due-date list code.
bool is(const QString& code, const char* name)
{
    return code.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// An installed databaseOpen hook decides alone; without it the linked application state must hold
// a handle for the letter and that handle must point to a database.
bool databaseOpen(const QString& letter)
{
    const LookupListServices& s = lookupListServices();
    if (s.databaseOpen)
        return s.databaseOpen(letter);
    // handleOf can return null for a letter it has no slot for; both the pointer and the
    // shared_ptr it points to are tested.
    std::shared_ptr<dao::Database>* handle = link::linkedAppState().handleOf(letter);
    return handle && *handle;
}

// The main application code comes from the hook when one is installed, otherwise from the linked
// state, and is turned into the one-letter form the lists compare against ("C", "E", "O", "P",
// "T").
QString mainApplicationLetter()
{
    const LookupListServices& s = lookupListServices();
    const QString code = s.mainApplication ? s.mainApplication() : link::linkedAppState().CodeAppMaitre;
    return link::SourceAppLetter(code);
}

// The name the list window opens a linked database by: its file, while it is open.
QString databaseName(const QString& letter)
{
    std::shared_ptr<dao::Database>* handle = link::linkedAppState().handleOf(letter);
    if (handle && *handle && !(*handle)->Name().isEmpty())
        return (*handle)->Name();
    // A closed database or an unnamed one falls back to the letter itself.
    return letter;
}

// One document list of a linked application: letter picks the application's database, while kind
// and type go as they are to LinkedDocumentSql.
struct DocumentList {
    const char* code;
    const char* title;
    const char* letter;
    const char* kind;
    const char* type;
};

// Each code is "FAC" followed by its letter, kind and type: FACAFC reads as letter A, kind F, type
// C. Only the code column is searched, so each code must stay unique.
const DocumentList documentLists[] = {
    { "FACAFF", "Liste des achats", "A", "F", "F" },
    { "FACAFC", "Liste des factures réparation", "A", "F", "C" },
    { "FACAAC", "Liste des factures comptoir", "A", "A", "C" },
    { "FACCEC", "Liste des écritures de vente", "C", "E", "C" },
    { "FACCEF", "Liste des écritures d'achat", "C", "E", "F" },
    { "FACTFC", "Liste des ventes", "T", "F", "C" },
    { "FACEFC", "Liste des ventes", "E", "F", "C" },
    { "FACEFF", "Liste des achats", "E", "F", "F" },
    { "FACODC", "Liste des devis", "O", "D", "C" },
    { "FACOCC", "Liste des commandes", "O", "C", "C" },
    { "FACOBC", "Liste des B.L.", "O", "B", "C" },
    { "FACOFC", "Liste des ventes", "O", "F", "C" },
};

// Used in the "link not active" message when a list's table stays empty.
QString mainApplicationTitle()
{
    return link::SourceAppTitle(mainApplicationLetter(), true);
}

// One check box of the due-date or payment lists: index is both its button number and its key in
// the boxes map.
struct Box {
    int index;
    const char* caption;
    const char* mode; // due dates: the payment mode
};

// Indexes 10 and 11 filter on settled or unsettled; 12 to 19 each stand for one payment mode,
// whose letter DueDateBoxCondition compares with Echeance.Modep.
const std::vector<Box>& dueDateBoxes()
{
    static const std::vector<Box> boxes = { { 10, "Soldées", "" }, { 11, "Non S.", "" }, { 12, "Espèces", "E" },
        { 13, "CB", "B" }, { 14, "Chèques", "C" }, { 15, "Prélèv.", "P" }, { 16, "Virement", "V" },
        { 17, "L.C.R.", "L" }, { 18, "LCR Papier", "R" }, { 19, "Traites", "T" } };
    return boxes;
}

// Indexes 10 to 14 line up, in this order, with the five conditions of PaymentBoxCondition (10 + i
// for condition i).
const std::vector<Box>& paymentBoxes()
{
    static const std::vector<Box> boxes = { { 10, "Répartis", "" }, { 11, "Non R.", "" }, { 12, "Impayé", "" },
        { 13, "Acompte", "" }, { 14, "Avoir", "" } };
    return boxes;
}

// Keyed by the upper-cased list code that RegisterListOwner stores.
std::map<QString, ListOwnerFactory>& ownerFactories()
{
    static std::map<QString, ListOwnerFactory> factories;
    return factories;
}

// Holds the owners of open lists: DefListe.Feuille only gets a raw pointer, so this vector keeps
// each owner alive until ReleaseListOwner drops it.
std::vector<std::shared_ptr<core::ListOwner>>& liveOwners()
{
    static std::vector<std::shared_ptr<core::ListOwner>> owners;
    return owners;
}

// A document list: the linked application's map gives table, query and conditions; without its
// database open the list has no table.
void documentListSettings(const QString& code, core::DefListe& list, const QString& filter)
{
    // The loop runs to the end and keeps the last match. Codes are unique, so at most one entry
    // matches.
    const DocumentList* found = nullptr;
    for (const DocumentList& d : documentLists)
        if (code == QLatin1String(d.code))
            found = &d;
    if (!found)
        return;
    QString letter = QString::fromLatin1(found->letter);
    const QString main = mainApplicationLetter();
    // FACEFC reads from T unless E is the main application, and TypeVue is prefixed to tell the
    // two apart: main "T" gives letter T and TypeVue "CFACEFC", main "E" keeps letter E and gives
    // "EFACEFC".
    if (code == QLatin1String("FACEFC") && main != QLatin1String("E")) {
        letter = QStringLiteral("T");
        list.TypeVue = QStringLiteral("C") + code;
    } else if (code == QLatin1String("FACEFC")) {
        list.TypeVue = QStringLiteral("E") + code;
    } else if (code == QLatin1String("FACEFF") && main != QLatin1String("E")) {
        return;
    } else if (letter == QLatin1String("O") && main != QLatin1String("O") && main != QLatin1String("P")) {
        return;
    }
    // The title is set before the database check, so a closed database still gives a titled list
    // with no table.
    list.Titre = QString::fromUtf8(found->title);
    if (!databaseOpen(letter))
        return;
    link::DescPiece map;
    // A failed lookup or an empty table name leaves the list without a table. ClauseWhere then
    // keeps the caller's filter that ListTitleAndFilter put there.
    if (!link::LinkedDocumentSql(letter, QString::fromLatin1(found->kind), QString::fromLatin1(found->type), map)
        || map.TablePiece.isEmpty())
        return;
    list.table = map.TablePiece;
    list.SqlDefaut = map.SqlSelect;
    list.NomDb = databaseName(letter);
    list.ClauseWhere = map.SqlWhere;
    // The caller's filter is ANDed with the map's condition. "Code='X'" with a map condition
    // "Type=1" gives "(Type=1) AND (Code='X')"; with no map condition the filter stands alone.
    if (!filter.trimmed().isEmpty())
        list.ClauseWhere = map.SqlWhere.trimmed().isEmpty()
            ? filter
            : QStringLiteral("(") + map.SqlWhere + QStringLiteral(") AND (") + filter + QLatin1Char(')');
}

} // namespace

// A single static instance. Each of its function members is an optional hook, and callers check it
// before calling.
LookupListServices& lookupListServices()
{
    static LookupListServices services;
    return services;
}

// TypeVue, the default query and the caller's filter are set first. Each known code then overrides
// what it needs. An unknown code, or a linked one whose database is closed, ends with an empty
// table.
void ListTitleAndFilter(const QString& listCode, core::DefListe& list, const QString& filter)
{
    const QString code = listCode.toUpper();
    list.TypeVue = code;
    list.SqlDefaut = ListQuerySql(code);
    list.ClauseWhere = filter;
    if (code == QLatin1String("LBQEUSU")) {
        list.table = QStringLiteral("BqUsuelle");
        list.Titre = QStringLiteral("Banques Usuelles");
        list.NumAide = 6183;
        list.Simple = true;
    } else if (code == QLatin1String("LJOURN")) {
        list.table = QStringLiteral("Journaux");
        list.Titre = QStringLiteral("Banques, Caisses");
        // Only "B" and "C" are turned into FlCaisse conditions that replace the filter. Any other
        // filter stays as the where clause.
        if (filter == QLatin1String("B")) {
            list.Titre = QStringLiteral("Banques");
            list.ClauseWhere = QStringLiteral("Journaux.Flcaisse = 0 ");
        } else if (filter == QLatin1String("C")) {
            list.Titre = QStringLiteral("Caisses");
            list.ClauseWhere = QStringLiteral("Journaux.FlCaisse <> 0 ");
        }
        list.NumAide = 6185;
        list.Simple = true;
    } else if (code == QLatin1String("REMI")) {
        list.table = QStringLiteral("Remise");
        list.Titre = QStringLiteral("Remises en Banques");
    } else if (code == QLatin1String("LECHC") || code == QLatin1String("LECHF")) {
        // The last letter of the code is the third-party type: LECHC gives "C", LECHF gives "F".
        const QString type = code.right(1);
        list.table = QStringLiteral("Echeance");
        list.Titre = type == QLatin1String("C") ? QStringLiteral("Echéances clients") : QStringLiteral("Echéances fournisseurs");
        // The caller's filter in parentheses: an OR in it never swallows the type.
        const QString typeClause = QStringLiteral("Echeance.Typetiers ='") + type + QLatin1Char('\'');
        // With filter "A=1 or B=2" and LECHC this gives "(A=1 or B=2) AND Echeance.Typetiers
        // ='C'".
        list.ClauseWhere = filter.trimmed().isEmpty()
            ? typeClause
            : QStringLiteral("(") + filter + QStringLiteral(") AND ") + typeClause;
        list.NumAide = type == QLatin1String("C") ? 6214 : 6216;
    } else if (code == QLatin1String("LRGLC") || code == QLatin1String("LRGLF")) {
        const QString type = code.right(1);
        list.table = QStringLiteral("Reglement");
        list.Titre = type == QLatin1String("C") ? QStringLiteral("Règlements clients") : QStringLiteral("Paiements fournisseurs");
        // Here the where clause is only the type clause, and the caller's filter is not kept.
        list.ClauseWhere = QStringLiteral("Reglement.Typetiers ='") + type + QLatin1Char('\'');
        list.NumAide = type == QLatin1String("C") ? 6188 : 6190;
    } else if (code == QLatin1String("LDEVISE")) {
        list.table = QStringLiteral("deviseE");
        list.Titre = QStringLiteral("Devises");
        // Currencies come from C when it is the main application, otherwise from E. E also
        // prefixes TypeVue.
        const QString letter = mainApplicationLetter() == QLatin1String("C") ? QStringLiteral("C") : QStringLiteral("E");
        if (letter == QLatin1String("E"))
            list.TypeVue = QStringLiteral("E") + code;
        // Clearing the table makes BuildLookupList show the message about the master link.
        if (!databaseOpen(letter))
            list.table.clear();
        else
            list.NomDb = databaseName(letter);
    } else if (code == QLatin1String("CLJOURN")) {
        list.Titre = QStringLiteral("Journaux comptables");
        // The table and query are set only while the accounting database is open. Otherwise the
        // list stays without a table.
        if (databaseOpen(QStringLiteral("C"))) {
            list.table = QStringLiteral("Journaux");
            list.NomDb = databaseName(QStringLiteral("C"));
            list.SqlDefaut = QStringLiteral("select Journaux.Code,journaux.Nom from journaux  order by journaux.nom");
            // The filter goes inside the like pattern, so it can hold the pattern the Type column
            // is matched against.
            if (!filter.isEmpty())
                list.ClauseWhere = QStringLiteral("Journaux.Type like '") + filter + QLatin1Char('\'');
        }
    } else if (code == QLatin1String("CLPC")) {
        list.Titre = QStringLiteral("Plan comptable");
        if (databaseOpen(QStringLiteral("C"))) {
            link::DescTiers map;
            // The accounting application's third-party map, asked for type "C", gives the
            // chart-of-accounts table and its list query.
            link::ReadThirdPartyRecord(QStringLiteral("C"), QStringLiteral("C"), map);
            list.table = map.TableTiers;
            list.SqlDefaut = map.SqlListe;
            list.NomDb = databaseName(QStringLiteral("C"));
            // "C" keeps accounts under 41 and "F" those under 40, while "CF" or "FC" keeps both.
            // Any other filter stays as the caller gave it.
            if (filter == QLatin1String("C"))
                list.ClauseWhere = QStringLiteral("PlanCP.Compte like '41*'");
            else if (filter == QLatin1String("F"))
                list.ClauseWhere = QStringLiteral("Plancp.Compte like '40*'");
            else if (filter == QLatin1String("CF") || filter == QLatin1String("FC"))
                list.ClauseWhere = QStringLiteral("Plancp.Compte like '40*' or Plancp.Compte like '41*'");
        }
    } else if (code == QLatin1String("GLCLI") || code == QLatin1String("GLFOU")) {
        const bool customers = code == QLatin1String("GLCLI");
        list.Titre = customers ? QStringLiteral("Liste des Clients") : QStringLiteral("Liste des Fournisseurs");
        QString letter;
        // With E as the main application both lists read from E. Otherwise only customers read
        // from T, so GLFOU keeps an empty letter and gets no table.
        if (mainApplicationLetter() == QLatin1String("E")) {
            letter = QStringLiteral("E");
            list.TypeVue = QStringLiteral("E") + code;
        } else if (customers) {
            letter = QStringLiteral("T");
            list.TypeVue = QStringLiteral("C") + code;
        }
        if (!letter.isEmpty() && databaseOpen(letter)) {
            link::DescTiers map;
            link::ReadThirdPartyRecord(letter, customers ? QStringLiteral("C") : QStringLiteral("F"), map);
            list.table = map.TableTiers;
            list.SqlDefaut = map.SqlListe;
            list.NomDb = databaseName(letter);
        }
    } else if (code.startsWith(QLatin1String("FAC"))) {
        // The document lists set their own title, table and where clause.
        documentListSettings(code, list, filter);
    } else if (code == QLatin1String("EXPORT")) {
        list.table = QStringLiteral("EXPORT");
        list.Titre = QStringLiteral("Exports");
    }
}

// Codes without a fixed query give an empty string. CLJOURN, CLPC, GLCLI, GLFOU and the FAC lists
// get their query elsewhere.
QString ListQuerySql(const QString& listCode)
{
    const QString code = listCode.toUpper();
    if (code == QLatin1String("LBQEUSU"))
        return QStringLiteral("SELECT BqUsuelle.Code,BqUsuelle.Nom FROM BqUsuelle ORDER BY BqUsuelle.Nom;");
    if (code == QLatin1String("LDEVISE"))
        return QStringLiteral("SELECT DeviseE.Code,DeviseE.Nom FROM DeviseE ORDER BY DeviseE.Nom");
    if (code == QLatin1String("LJOURN"))
        return QStringLiteral("SELECT Journaux.Code,Journaux.Nom,Journaux.FlCaisse,journaux.Cmpt FROM Journaux ORDER BY Journaux.Nom;");
    if (code == QLatin1String("LECHC") || code == QLatin1String("LECHF"))
        return QStringLiteral("SELECT Echeance.DateE,Echeance.RefDoc,Echeance.Code,Echeance.Compte,"
                              "Echeance.DateP,Echeance.Libelle,"
                              "Echeance.MontantDev,Echeance.MontantRglDev,"
                              "Echeance.MontantInteret,"
                              "Echeance.ProvApp,Echeance.ProvFic,Echeance.NumEch,"
                              "Echeance.TypeTiers"
                              " FROM Echeance"
                              " ORDER BY Echeance.TypeTiers,Echeance.DateE,Echeance.RefDoc");
    // The extra column gives the amount negated when FlAvoir is nonzero, so credit notes show as
    // negative.
    if (code == QLatin1String("LRGLC") || code == QLatin1String("LRGLF"))
        return QStringLiteral("SELECT Reglement.DateR,Reglement.DateE,Reglement.RefDoc,Reglement.Code,Reglement.Compte,"
                              "Reglement.Libelle,"
                              "Reglement.MontantDev,"
                              "Reglement.MontantPointe,"
                              "Reglement.NumRgl,"
                              "Reglement.TypeTiers"
                              " , IIF(Reglement.FlAvoir=0,Reglement.Montantdev,-Reglement.Montantdev) as [Montant signé]"
                              " FROM Reglement"
                              " ORDER BY Reglement.TypeTiers,Reglement.DateR,Reglement.RefDoc");
    if (code == QLatin1String("REMI"))
        return QStringLiteral("SELECT Remise.Numero,Remise.Date,Remise.ModeP,Remise.Montant FROM Remise ORDER BY Remise.Numero;");
    if (code == QLatin1String("EXPORT"))
        return QStringLiteral("SELECT EXPORT.Nom,EXPORT.Table,EXPORT.TypeExport FROM EXPORT ORDER BY EXPORT.Nom");
    return {};
}

void DeclareListIndexes()
{
    // The lists' ORDER BY (ListQuerySql), column for column; the key ends the ties as the
    // table's rowid does.
    dao::DeclareSpeedIndex({ QStringLiteral("Reglement"), QStringLiteral("ListOrder"),
        { QStringLiteral("TypeTiers"), QStringLiteral("DateR"), QStringLiteral("RefDoc") }, {} });
    // Same column order as the due dates' ORDER BY in ListQuerySql.
    dao::DeclareSpeedIndex({ QStringLiteral("Echeance"), QStringLiteral("ListOrder"),
        { QStringLiteral("TypeTiers"), QStringLiteral("DateE"), QStringLiteral("RefDoc") }, {} });
    // The payments' document number clicked to sort by: the due dates' is served by the
    // structure's TypeRefDoc. No more: each index is paid at every payment written.
    dao::DeclareSpeedIndex({ QStringLiteral("Reglement"), QStringLiteral("ListRefDoc"),
        { QStringLiteral("TypeTiers"), QStringLiteral("RefDoc") }, {} });
}

// Entries are separated by ';' and start with the button index. Valider is 0 and Fermer is 1, the
// indexes SelectionOwner acts on.
QString SelectionButtons()
{
    return QStringLiteral("1,&Fermer,Ech,27,2;0,&Valider,Ent,13,1");
}

bool IsDueDateList(const QString& listCode)
{
    return is(listCode, "LECHC") || is(listCode, "LECHF");
}

bool IsPaymentList(const QString& listCode)
{
    return is(listCode, "LRGLC") || is(listCode, "LRGLF");
}

QString ManagementButtons(const QString& listCode)
{
    // Index 5 is shared. It is Copier on ordinary lists and Pointer on payment lists, which never
    // get Copier.
    QString b = QStringLiteral("1,&Fermer,Ech,27,2;;2,&Créer,Ins,45,13;3,&Modifier,Ent,13,14;4,&Supprim.,Sup,46,15,-1");
    const bool dueDates = IsDueDateList(listCode);
    const bool payments = IsPaymentList(listCode);
    if (!dueDates && !payments)
        b += QStringLiteral(";5,C&opier,F5,116,16");
    b += QStringLiteral(";;6,&Imprimer,F3,114,3");
    // For LECHC the result is the base buttons, then Imprimer, then Régler.
    if (dueDates)
        b += QStringLiteral(";;8,&Régler,F7,118,:1222");
    if (payments)
        b += QStringLiteral(";;5,&Pointer,F5,116,:1402;;7,Impa&yé,F6,117,:1430");
    return b;
}

// Every box of the list starts ticked. The due-date lists then read keys "10" and "11" of section
// COCHES plus the code, and ValeurCoches, read last, overrides them.
std::map<int, bool> LoadListBoxes(const QString& listCode)
{
    std::map<int, bool> boxes;
    const bool dueDates = IsDueDateList(listCode);
    for (const Box& b : dueDates ? dueDateBoxes() : paymentBoxes())
        boxes[b.index] = true;
    const QString section = QStringLiteral("COCHES") + listCode.toUpper();
    if (dueDates) {
        for (int i : { 10, 11 }) {
            const QString v = core::ReadCompanyIni(section, QString::number(i));
            if (!v.isEmpty())
                boxes[i] = v.trimmed() != QLatin1String("0");
        }
    }
    // Chunks of five characters: index, "=", value, ";".
    const QString stored = core::ReadCompanyIni(section, QStringLiteral("ValeurCoches"));
    // Each chunk is five characters, two index digits, '=', the value and ';', and a last chunk
    // may lack its ';'. "10=1;11=0;" gives 10 ticked and 11 unticked. Indexes outside the list's
    // boxes are skipped, and any value but '0' counts as ticked.
    for (int at = 0; at + 4 <= stored.size(); at += 5) {
        const int index = stored.mid(at, 2).toInt();
        if (boxes.count(index) && stored.at(at + 2) == QLatin1Char('='))
            boxes[index] = stored.at(at + 3) != QLatin1Char('0');
    }
    return boxes;
}

// Entries are written in map order as "index=0" or "index=1" followed by ';'. Every box index is
// two digits, so each entry is the five characters LoadListBoxes reads back.
void SaveListBoxes(const QString& listCode, const std::map<int, bool>& boxes)
{
    QString text;
    for (const auto& [index, on] : boxes)
        text += QString::number(index) + QLatin1Char('=') + (on ? QLatin1Char('1') : QLatin1Char('0')) + QLatin1Char(';');
    core::WriteCompanyIni(QStringLiteral("COCHES") + listCode.toUpper(), QStringLiteral("ValeurCoches"), text);
}

// The string starts with ';', then adds ";index,caption,0 or 1" per box. Due-date lists get one
// more ';' before box 12, the first payment mode. A box missing from the map shows as ticked.
QString CheckBoxButtons(const QString& listCode, const std::map<int, bool>& boxes)
{
    const bool dueDates = IsDueDateList(listCode);
    QString b = QStringLiteral(";");
    for (const Box& box : dueDates ? dueDateBoxes() : paymentBoxes()) {
        if (dueDates && box.index == 12)
            b += QStringLiteral(";");
        const auto it = boxes.find(box.index);
        const bool on = it == boxes.end() || it->second;
        b += QStringLiteral(";") + QString::number(box.index) + QLatin1Char(',') + QString::fromUtf8(box.caption)
            + QLatin1Char(',') + (on ? QLatin1Char('1') : QLatin1Char('0'));
    }
    return b;
}

namespace {
// A box missing from the map counts as ticked, so an empty map filters nothing.
bool ticked(const std::map<int, bool>& boxes, int index)
{
    const auto it = boxes.find(index);
    return it == boxes.end() || it->second;
}
} // namespace

QString DueDateBoxCondition(const std::map<int, bool>& boxes)
{
    QString settled;
    const bool soldees = ticked(boxes, 10);
    const bool nonSoldees = ticked(boxes, 11);
    // Only one of the two settled boxes ticked gives a condition. Both ticked or both unticked
    // give none.
    if (soldees && !nonSoldees)
        settled = QStringLiteral("(Echeance.MontantRglDev - Echeance.MontantDev - Echeance.MontantInteret) = 0");
    else if (!soldees && nonSoldees)
        settled = QStringLiteral("(Echeance.MontantRglDev - Echeance.MontantDev - Echeance.MontantInteret) <> 0");
    QStringList modes;
    bool all = true;
    // Every unticked mode clears all. With all modes ticked there is no mode condition, and with
    // none ticked "1 = 0" matches no row. Ticking only CB and Chèques gives "(echeance.Modep = 'B'
    // or echeance.Modep = 'C')".
    for (const Box& b : dueDateBoxes()) {
        if (b.index < 12)
            continue;
        if (ticked(boxes, b.index))
            modes << QStringLiteral("echeance.Modep = '") + QLatin1String(b.mode) + QLatin1Char('\'');
        else
            all = false;
    }
    QString modeCondition;
    if (!all)
        modeCondition = modes.isEmpty() ? QStringLiteral("1 = 0") : QStringLiteral("(") + modes.join(QStringLiteral(" or ")) + QLatin1Char(')');
    // Either part may be empty. When both are set they are joined with "and".
    if (settled.isEmpty())
        return modeCondition;
    if (modeCondition.isEmpty())
        return settled;
    return settled + QStringLiteral(" and ") + modeCondition;
}

QString PaymentBoxCondition(const QString& listCode, const std::map<int, bool>& boxes)
{
    // The order matches paymentBoxes: distributed, not distributed, unpaid, deposit, credit note.
    static const char* const conditions[] = {
        "((reglement.MontantDev - reglement.MontantPointe) = 0 or (Reglement.Flimpaye = -1) or (Reglement.Flacompte = -1)) ",
        "((reglement.MontantDev - reglement.MontantPointe)<>0 and (Reglement.FlAvoir <> -1) and (Reglement.Flimpaye <> -1)) ",
        "(reglement.flimpaye = -1) ",
        "(reglement.flacompte = -1) ",
        "(reglement.flavoir = -1) ",
    };
    QStringList parts;
    bool all = true;
    // Each ticked box gives its condition ANDed with the type taken from the code's last letter
    // (LRGLF gives 'F'), and the parts are joined with "or". All ticked gives no condition, none
    // ticked gives "1 = 0".
    for (int i = 0; i < 5; ++i) {
        if (ticked(boxes, 10 + i))
            parts << QStringLiteral("(") + QString::fromUtf8(conditions[i]) + QStringLiteral("and (Reglement.TypeTiers = '")
                    + listCode.right(1).toUpper() + QStringLiteral("')) ");
        else
            all = false;
    }
    if (all)
        return {};
    if (parts.isEmpty())
        return QStringLiteral("1 = 0");
    return parts.join(QStringLiteral(" or "));
}

// An empty condition keeps where as it is. Otherwise both sides are bracketed: "A or B" with "C"
// gives "(A or B) and (C)".
QString JoinBoxCondition(const QString& where, const QString& condition)
{
    if (condition.isEmpty())
        return where;
    if (where.trimmed().isEmpty())
        return condition;
    return QStringLiteral("(") + where + QStringLiteral(") and (") + condition + QLatin1Char(')');
}

void ListWindowRecordList::PrintList()
{
    // Without a printList hook printing does nothing.
    if (lookupListServices().printList)
        lookupListServices().printList(m_list);
}

bool ListWindowRecordList::ConfirmListAction(const QString& action, const QString& noun, bool masculine)
{
    // Without a confirmation hook the action goes ahead.
    if (!lookupListServices().confirmListAction)
        return true;
    return lookupListServices().confirmListAction(m_list, action, noun, masculine);
}

void RegisterListOwner(const QString& listCode, ListOwnerFactory factory)
{
    // A second registration for the same code, in any case, replaces the first.
    ownerFactories()[listCode.toUpper()] = std::move(factory);
}

// A missing or empty factory, or one returning null, gives null. An owner that is made is kept in
// liveOwners so the raw pointer a list holds stays valid.
std::shared_ptr<core::ListOwner> MakeListOwner(const QString& listCode)
{
    const auto it = ownerFactories().find(listCode.toUpper());
    if (it == ownerFactories().end() || !it->second)
        return nullptr;
    std::shared_ptr<core::ListOwner> owner = it->second();
    if (owner)
        liveOwners().push_back(owner);
    return owner;
}

void ReleaseListOwner(core::ListOwner* owner)
{
    // Later: the owner is still running the call that closes its list, and may be waiting on an
    // entry window it showed (the list closed under it): it goes once no such wait is running.
    QTimer::singleShot(0, [owner] {
        // While a record window is still waiting the release is tried again every 50 ms.
        if (recordWaitDepth() > 0) {
            QTimer::singleShot(50, [owner] { ReleaseListOwner(owner); });
            return;
        }
        auto& owners = liveOwners();
        // Only the first entry holding this pointer is erased, and a pointer not in the vector
        // changes nothing. Erasing the last shared_ptr destroys the owner.
        for (auto it = owners.begin(); it != owners.end(); ++it) {
            if (it->get() == owner) {
                owners.erase(it);
                break;
            }
        }
    });
}

// An empty table after ListTitleAndFilter means the linked database is missing. The message names
// accounting, the master or the main application's title, and the call returns false.
bool BuildLookupList(const QString& listCode, core::DefListe& list, bool selection, const QString& filter,
    core::ListOwner* owner, bool createIcon)
{
    const QString code = listCode.toUpper();
    ListTitleAndFilter(code, list, filter);
    if (list.table.isEmpty()) {
        QString text;
        if (code == QLatin1String("CLJOURN") || code == QLatin1String("CLPC") || code == QLatin1String("FACCEC")
            || code == QLatin1String("FACCEF"))
            text = QStringLiteral("!#Le lien avec la comptabilité n'est pas actif.");
        else if (code == QLatin1String("LDEVISE"))
            text = QStringLiteral("!#Le lien avec le maître n'est pas actif.");
        else
            text = QStringLiteral("!#Le lien avec ") + mainApplicationTitle() + QStringLiteral(" n'est pas actif.");
        recordServices().ShowMessage(text, QStringLiteral("Recherche"));
        return false;
    }
    // Selection lists use the given owner, which may be null. Create icon index 2 matches the
    // create branch of SelectionOwner.
    if (selection) {
        list.Boutons = SelectionButtons();
        list.BoutonsHoriz = true;
        list.Feuille = owner;
        if (createIcon)
            list.IconCreerIndex = 2;
        return true;
    }
    list.Boutons = ManagementButtons(code);
    list.MultiSelect = true;
    list.NomFeuille = code;
    // Management lists without an owner get one from the registered factory. This can still be
    // null when no factory is registered for the code.
    list.Feuille = owner ? owner : MakeListOwner(code).get();
    if (IsDueDateList(code) || IsPaymentList(code)) {
        const std::map<int, bool> boxes = LoadListBoxes(code);
        list.Boutons += CheckBoxButtons(code, boxes);
        // The check boxes' condition is ANDed onto the clause that ListTitleAndFilter built, so
        // type and caller filters stay in force.
        list.ClauseWhere = JoinBoxCondition(list.ClauseWhere,
            IsDueDateList(code) ? DueDateBoxCondition(boxes) : PaymentBoxCondition(code, boxes));
    }
    // These values replace the "EXPORT" table and "Exports" title set by ListTitleAndFilter.
    if (code == QLatin1String("EXPORT")) {
        list.table = QStringLiteral("Export");
        list.Titre = QStringLiteral("Export");
    }
    return true;
}

bool ShowLookupList(const QString& listCode, QWidget* parent, bool selection, const QString& filter,
    core::ListOwner* owner, bool createIcon)
{
    const LookupListServices& s = lookupListServices();
    // The lookupAllowed hook can refuse any list before it is built.
    if (s.lookupAllowed && !s.lookupAllowed())
        return false;
    core::DefListe list;
    if (!BuildLookupList(listCode, list, selection, filter, owner, createIcon))
        return false;
    const core::ListWindowServices& w = core::listWindowServices();
    // Without a list window service nothing opens and the call returns false.
    if (!w.openListWindow)
        return false;
    return w.openListWindow(parent, list, -1);
}

QString LookupListForField(const QString& table, const QString& field, bool byTable)
{
    const QString f = field.toUpper();
    const QString t = table.toUpper();
    // Account fields go to the chart of accounts whatever the table. CMPT1 to CMPT9 match, so
    // "Cmpt3" gives CLPC but "CMPT0" and "CMPT10" do not.
    if (f == QLatin1String("COMPTE") || f == QLatin1String("COMPTETATT") || f == QLatin1String("COMPTESOLD")
        || (f.size() == 5 && f.startsWith(QLatin1String("CMPT")) && f.at(4) >= QLatin1Char('1') && f.at(4) <= QLatin1Char('9')))
        return QStringLiteral("CLPC");
    if (f == QLatin1String("JOURNAL") || f == QLatin1String("JOURNAUX") || f == QLatin1String("BANQUE")
        || f == QLatin1String("CAISSE"))
        return QStringLiteral("LJOURN");
    if (f == QLatin1String("DEVISE") || f == QLatin1String("CODEDEV") || f == QLatin1String("CODEDEVISE"))
        return QStringLiteral("LDEVISE");
    if (f == QLatin1String("NUMREMISE") || (f == QLatin1String("NUMERO") && t == QLatin1String("REMISE")))
        return QStringLiteral("REMI");
    // The field-name matches above come first. A table only decides when the field is CODE or
    // byTable is set.
    if (f != QLatin1String("CODE") && !byTable)
        return {};
    if (t == QLatin1String("BQUSUELLE"))
        return QStringLiteral("LBQEUSU");
    if (t == QLatin1String("ECHEANCE") || t == QLatin1String("REGLEMENT"))
        return QStringLiteral("GLCLI");
    if (t == QLatin1String("DEVISEE") || t == QLatin1String("DEVISEL"))
        return QStringLiteral("LDEVISE");
    if (t == QLatin1String("JOURNAUX"))
        return QStringLiteral("LJOURN");
    return {};
}

// Only LJOURN, LRGLC and LECHC have a supplement table. For any other code the outputs are left
// untouched and the call returns false.
bool SupplementTableOfList(const QString& listCode, int& number, QString& table, QString& label)
{
    if (is(listCode, "LJOURN")) {
        number = 9;
        table = QStringLiteral("Journaux");
        label = QStringLiteral("Banque, Caisse");
    } else if (is(listCode, "LRGLC")) {
        number = 8;
        table = QStringLiteral("Reglement");
        label = QStringLiteral("Règlements");
    } else if (is(listCode, "LECHC")) {
        number = 10;
        table = QStringLiteral("Echeance");
        label = QStringLiteral("Echéances");
    } else {
        return false;
    }
    return true;
}

namespace {

// The owner of a selection list: the validated row's key goes to the caller.
class SelectionOwner final : public core::ListOwner {
public:
    // Reacts to the selection buttons: 0 (Valider) passes the row's key, 1 (Fermer) only closes, 2
    // (create icon) closes the list and calls create.
    SelectionOwner(std::function<void(const vb::Variant&)> chosen, std::function<void()> create)
        : m_chosen(std::move(chosen)), m_create(std::move(create))
    {
    }
    void FromQELListe(core::ListWindow& list, const QString&, int index) override
    {
        // The callback is copied first so the call below does not depend on this owner. The
        // release itself is deferred, so this object is still alive until the function returns.
        if (index == 2 && m_create) {
            // The list goes first; the new record's window then opens over its caller.
            const std::function<void()> create = m_create;
            ReleaseListOwner(this);
            // The window is closed through Qt's meta-object call, and only when the list object is
            // also a QObject.
            if (auto* window = dynamic_cast<QObject*>(&list))
                QMetaObject::invokeMethod(window, "close");
            create();
            return;
        }
        if (index == 0 && m_chosen) {
            // A null or empty key does not call chosen, but the owner is still released.
            const vb::Variant id = list.GetID(true);
            if (!id.isNull() && !id.isEmpty())
                m_chosen(id);
        }
        if (index == 0 || index == 1)
            ReleaseListOwner(this);
    }

private:
    std::function<void(const vb::Variant&)> m_chosen;
    std::function<void()> m_create;
};

} // namespace

bool ShowLookupSelection(const QString& listCode, QWidget* parent, const QString& filter,
    std::function<void(const vb::Variant& id)> chosen, std::function<void()> create)
{
    // The create icon appears only when a create callback is given.
    const bool createIcon = bool(create);
    auto owner = std::make_shared<SelectionOwner>(std::move(chosen), std::move(create));
    // The owner goes into liveOwners before the list opens, because the list only keeps its raw
    // pointer.
    liveOwners().push_back(owner);
    if (ShowLookupList(listCode, parent, true, filter, owner.get(), createIcon))
        return true;
    // Failure releases the owner at once (deferred), since no list window will release it.
    ReleaseListOwner(owner.get());
    return false;
}

bool ShowPreferenceLookup(const QString& definition, QWidget* parent, std::function<void(const vb::Variant& id)> chosen)
{
    // The definition is the code and an optional filter after the first ';'. "LJOURN;B" opens the
    // journal list filtered to banks.
    const int semicolon = definition.indexOf(QLatin1Char(';'));
    const QString code = semicolon < 0 ? definition : definition.left(semicolon);
    const QString filter = semicolon < 0 ? QString() : definition.mid(semicolon + 1);
    if (chosen)
        return ShowLookupSelection(code, parent, filter, std::move(chosen));
    // Without a callback the selection list opens with no owner.
    return ShowLookupList(code, parent, true, filter);
}

void RegisterLookupListDefinitions()
{
    // Lists with a record class behind them open for management; the others (third parties,
    // accounts, currencies, documents of the linked applications) only serve a selection.
    QStringList selectionOnly { QStringLiteral("GLCLI"), QStringLiteral("GLFOU"), QStringLiteral("CLPC"),
        QStringLiteral("CLJOURN"), QStringLiteral("LDEVISE") };
    for (const DocumentList& d : documentLists)
        selectionOnly << QString::fromLatin1(d.code);
    // Each definition builds its list when it is asked for, so it reflects the databases open at
    // that moment. A failed build gives a list with an empty table.
    auto add = [](const QString& c, bool selection) {
        core::RegisterListDefinition(c, [c, selection] {
            core::DefListe list;
            if (!BuildLookupList(c, list, selection))
                list.table.clear();
            return list;
        });
    };
    // These codes open for management with their buttons, check boxes and owners. Every other
    // registered code serves only a selection.
    for (const char* code : { "LBQEUSU", "LJOURN", "REMI", "LECHC", "LECHF", "LRGLC", "LRGLF", "EXPORT" })
        add(QString::fromLatin1(code), false);
    for (const QString& code : selectionOnly)
        add(code, true);
}

} // namespace fo::business
