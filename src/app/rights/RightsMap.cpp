// The rights map the main window registers when it loads.
#include "app/rights/RightsMap.h"

#include "app/rights/RightsTable.h"

#include <QMap>
#include <set>

namespace fo::app {

// Each row gives right, menu array, index in it, icon (-1 for none) and exclusive flag. Register
// hands the rows to SetRightEntry in this order, so a later row for the same right replaces the
// earlier one.
const std::vector<RightsMapEntry>& RightsMap::menuEntries()
{
    // Built on the first call and returned by reference for the rest of the run.
    static const std::vector<RightsMapEntry> entries = {
        { 1, "Init", 0, -1, false },
        { 3, "Util", 8, -1, true },
        { 4, "Dossiers", 0, -1, true },
        { 6, "Init", 2, -1, false },
        { 7, "Util", 15, -1, false },
        { 8, "Init", 5, -1, false },
        { 9, "Init", 6, -1, false },
        { 12, "Init", 8, -1, false },
        { 13, "Ech", 0, 1, false },
        { 16, "Ech", 1, 5, false },
        { 24, "QuotB", 0, 7, false },
        { 25, "QuotB", 2, -1, false },
        { 26, "QuotB", 3, 8, false },
        { 27, "QuotB", 4, -1, false },
        { 28, "QuotB", 6, 9, false },
        { 29, "QuotB", 7, -1, false },
        { 30, "QuotB", 5, -1, false },
        { 31, "QuotB", 9, -1, false },
        { 32, "QuotB", 10, -1, false },
        { 33, "Ech", 3, -1, false },
        { 34, "Regl", 3, -1, false },
        { 35, "Synt", 2, 3, false },
        // The customers' bills: their follow-up menu refuses to run as the bills' entry does; the
        // table keeps the right's last entry, the bills', to grey.
        { 36, "Ech", 9, -1, false },
        { 36, "Ech", 7, -1, false },
        { 38, "Cons", 0, 2, false },
        { 37, "Ech", 10, -1, false },
        { 39, "Ech", 4, -1, false },
        // The supplier payments report is the option the catalogue names right 40.
        { 40, "Regl", 4, -1, false },
        { 41, "Ech", 11, -1, false },
        { 42, "Ech", 12, -1, false },
        { 43, "Cons", 1, 6, false },
        { 44, "Ech", 5, 10, false },
        { 45, "Synt", 0, 11, false },
        { 46, "Synt", 1, 12, false },
        { 47, "Synt", 5, -1, false },
        { 48, "Synt", 7, -1, false },
        { 49, "Main", 1006, -1, false },
        { 50, "Util", 0, -1, false },
        { 51, "Util", 1, -1, false },
        { 52, "Util", 3, 17, false },
        { 53, "Util", 4, -1, false },
        { 54, "Util", 18, -1, false },
        { 55, "Util", 16, -1, false },
        { 56, "Util", 10, -1, true },
        { 57, "Util", 17, -1, false },
        { 58, "Util", 13, -1, false },
        { 59, "Regl", 0, 0, false },
        { 62, "Regl", 1, 4, false },
        // Backup, restore, backup planning and backup methods.
        { 65, "UtilS", 0, -1, false },
        { 66, "UtilS", 1, -1, false },
        { 67, "UtilS", 3, -1, false },
        { 68, "UtilS", 4, -1, false },
        { 69, "UtilU", 0, -1, true },
        { 70, "UtilU", 1, -1, true },
    };
    return entries;
}

// One right per window name. Register passes each row as a one-element list, and RightsTable
// appends to the window's list, so a repeated window would collect both rights.
const std::vector<WindowRight>& RightsMap::windowRights()
{
    static const std::vector<WindowRight> windows = {
        { "frmJournal", 9 },
        { "frmFiches", 8 },
        { "frmImprimante", 52 },
        { "FrmEditAvancee", 49 },
        { "frmChoixSoc", 4 },
        { "FrmListeindex", 55 },
        { "FrmParamOption", 54 },
        { "FrmUtiReorg", 3 },
        { "FrmExport", 56 },
        { "FrmSauveresto2", 65 },
        { "FrmPlanning", 67 },
        { "MethodeSauve", 68 },
        { "frmPurge", 69 },
        { "FrmHistoUti", 58 },
    };
    return windows;
}

// Each row gives a list type, a button number and the right guarding that button; several buttons
// of one list may share a right, as LJOURN buttons 1, 2 and 5 do with right 9.
const std::vector<ListButtonRight>& RightsMap::listButtonRights()
{
    static const std::vector<ListButtonRight> buttons = {
        { "LJOURN", 1, 9 },
        { "LJOURN", 2, 9 },
        { "LJOURN", 5, 9 },
        { "LJOURN", 4, 10 },
        { "LJOURN", 6, 11 },
        { "LECHC", 1, 13 },
        { "LECHC", 2, 13 },
        { "LECHC", 4, 14 },
        { "LECHC", 6, 15 },
        // Settling due dates writes payments: it takes the payments' updating right.
        { "LECHC", 8, 59 },
        { "LECHF", 1, 16 },
        { "LECHF", 2, 16 },
        { "LECHF", 4, 17 },
        { "LECHF", 6, 18 },
        { "LECHF", 8, 62 },
        { "LRGLC", 1, 59 },
        { "LRGLC", 2, 59 },
        { "LRGLC", 3, 59 },
        { "LRGLC", 5, 59 },
        { "LRGLC", 7, 59 },
        { "LRGLC", 6, 60 },
        { "LRGLC", 4, 61 },
        { "LRGLF", 1, 62 },
        { "LRGLF", 2, 62 },
        { "LRGLF", 3, 62 },
        { "LRGLF", 5, 62 },
        { "LRGLF", 7, 62 },
        { "LRGLF", 4, 63 },
        { "LRGLF", 6, 64 },
    };
    return buttons;
}

// One right per list type, looked up by RightsTable::ListPrintAllowed.
const std::vector<ListPrintRight>& RightsMap::listPrintRights()
{
    // The rights of the lists' print buttons.
    static const std::vector<ListPrintRight> prints = {
        { "LJOURN", 11 },
        { "LECHC", 15 },
        { "LECHF", 18 },
        { "LRGLC", 60 },
        { "LRGLF", 64 },
    };
    return prints;
}

// Rows are searched in order and the first whose conditions all hold wins. A row with more
// conditions must therefore precede a row with fewer for the same window: frmEditEffetR with
// "TypeTiers=C,OptionEdi=2" gives 37, and with only "TypeTiers=C" gives 36.
const std::vector<NamedWindowRight>& RightsMap::namedWindowRights()
{
    // The rights of the menu items that open them, and of the window map.
    static const std::vector<NamedWindowRight> windows = {
        { "frmLibPiec", "", 12 },
        { "frmEditRgl", "TypeTiers=C", 34 },
        { "frmEditRgl", "TypeTiers=F", 40 },
        { "FrmLettre", "TypeEdition=0", 21 },
        { "FrmLettre", "TypeEdition=1", 22 },
        { "FrmLettre", "TypeEdition=2", 23 },
        { "frmEditEch", "TypeTiers=C", 33 },
        { "frmEditEch", "TypeTiers=F", 39 },
        { "frmEditMens", "", 44 },
        { "frmEditTrt", "TypeTiers=C", 36 },
        { "frmEditTrt", "TypeTiers=F", 41 },
        { "frmEditEffet", "TypeTiers=C", 36 },
        { "frmEditEffet", "TypeTiers=F", 41 },
        { "frmEditEffetR", "TypeTiers=C,OptionEdi=2", 37 },
        { "frmEditEffetR", "TypeTiers=F,OptionEdi=2", 42 },
        { "frmEditEffetR", "TypeTiers=C", 36 },
        { "frmEditEffetR", "TypeTiers=F", 41 },
        { "FrmRemiBqe", "TypeModeP=E", 24 },
        { "FrmRemiBqe", "TypeModeP=B", 25 },
        { "FrmRemiBqe", "TypeModeP=C", 26 },
        { "FrmRemiBqe", "TypeModeP=L", 27 },
        { "FrmRemiBqe", "TypeModeP=T", 28 },
        { "FrmRemiBqe", "TypeModeP=V", 29 },
        { "FrmRemiBqe", "TypeModeP=P", 30 },
        { "FrmRemiDel", "", 31 },
        { "FrmEditRem", "", 32 },
        { "FrmEditAgee", "", 45 },
        { "frmEditJou", "", 46 },
        { "FrmEditRel", "", 35 },
        { "frmEditCons", "TypeTiers=C", 38 },
        { "frmEditCons", "TypeTiers=F", 43 },
        { "FrmEditLibre", "", 47 },
        { "FrmEditAvancee", "", 49 },
        { "frmTransfert", "", 48 },
        { "frmParam", "", 50 },
        { "frmImprimante", "", 52 },
        { "frmFax", "", 53 },
        { "FrmParamOption", "", 54 },
        { "FrmHistoUti", "", 58 },
        { "FrmPlanning", "", 67 },
        { "MethodeSauve", "", 68 },
        { "frmPurge", "TypePurge=ECH", 69 },
        { "frmPurge", "TypePurge=RGL", 70 },
        // The report fields' converter of the "Fenêtre" menu: no option of the catalogue.
        { "ConvRubr", "", FreeWindow },
    };
    return windows;
}

std::optional<int> RightsMap::namedWindowRight(const QString& window, const QMap<QString, QString>& parameters)
{
    // Parameter names compare as the windows read them, case ignored; values exactly.
    auto valueOf = [&](const QString& name) {
        // QMap keys compare with case, so the keys are scanned one by one; the first that matches
        // with case ignored gives the value.
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                return std::optional<QString>(it.value());
        return std::optional<QString>();
    };
    for (const NamedWindowRight& row : namedWindowRights()) {
        if (window.compare(QLatin1String(row.window), Qt::CaseInsensitive) != 0)
            continue;
        bool holds = true;
        const QString when = QString::fromLatin1(row.when);
        // SkipEmptyParts makes "" yield no condition, so holds stays true and such a row matches
        // every opening of its window.
        for (const QString& condition : when.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            // The part before the first '=' is the parameter name and the rest its value; a
            // missing parameter makes the row fail. Example: frmPurge with {"typepurge": "RGL"}
            // fails the "ECH" row and matches the next one, giving 70.
            const std::optional<QString> value = valueOf(condition.section(QLatin1Char('='), 0, 0));
            holds = holds && value && *value == condition.section(QLatin1Char('='), 1);
        }
        if (holds)
            return row.right;
    }
    // Reached for a window not in the map, or when no row's conditions hold, such as frmPurge with
    // TypePurge=XYZ.
    return std::nullopt;
}

std::vector<int> RightsMap::rightsNamed()
{
    // A set drops duplicates and keeps the numbers sorted; only menu entries, windows and list
    // buttons add to it.
    std::set<int> rights;
    for (const RightsMapEntry& e : menuEntries())
        rights.insert(e.right);
    for (const WindowRight& w : windowRights())
        rights.insert(w.right);
    for (const ListButtonRight& b : listButtonRights())
        rights.insert(b.right);
    return { rights.begin(), rights.end() };
}

void RightsMap::Register(RightsTable& table)
{
    // Clears windows, buttons, print rights and entry icons first, so calling Register again does
    // not register anything twice.
    table.InitRightsTable(MainWindowIconOffset);
    // Groups the rows by list type, so LJOURN receives {(1,9), (2,9), (5,9), (4,10), (6,11)} in a
    // single call.
    QMap<QString, std::vector<std::pair<int, int>>> lists;
    for (const ListButtonRight& b : listButtonRights())
        lists[QString::fromLatin1(b.listType)].push_back({ b.button, b.right });
    for (auto it = lists.cbegin(); it != lists.cend(); ++it)
        table.RegisterListButtonRights(it.value(), it.key());
    for (const ListPrintRight& p : listPrintRights())
        table.RegisterListPrintRight(p.right, QString::fromLatin1(p.listType));
    for (const WindowRight& w : windowRights())
        table.RegisterWindowRights({ w.right }, QString::fromLatin1(w.window));
    // Menu entries come last; right 36 ends with its second row, "Ech" index 7.
    for (const RightsMapEntry& e : menuEntries())
        table.SetRightEntry(e.right, QString::fromLatin1(e.menuName), e.menuIndex, e.icon, e.exclusive);
}

} // namespace fo::app
