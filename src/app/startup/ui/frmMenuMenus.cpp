// The main window's menus, icon bar and option dispatch.
#include "app/startup/ui/frmMenu.h"

#include "app/company/CompanyHooks.h"
#include "app/company/CompanySession.h"
#include "app/preferences/ui/PreferenceWindowContext.h"
#include "app/preferences/ui/FrmPreference.h"
#include "app/preferences/ui/frmPrefvisu.h"
#include "app/rights/Rights.h"
#include "app/rights/RightsMap.h"
#include "app/rights/ui/frmDroitsEss.h"
#include "app/shared/DatabaseUtilities.h"
#include "app/shared/ui/MousePointer.h"
#include "app/startup/MenuPreferences.h"
#include "app/startup/ui/MenuOptions.h"
#include "app/startup/ui/frmAProposTorvix.h"
#include "app/users/ui/frmPassWord.h"
#include "core/state/ProgramState.h"
#include "app/company/ui/frmChoixSoc.h"
#include "core/data/Profiles.h"
#include "core/stations/StationState.h"
#include "core/ui/MessageEnvironment.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowHost.h"
#include "core/ui/WindowManager.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPrinterInfo>
#include <QTimer>
#include <iterator>
#include <QToolButton>

namespace fo::app {

namespace {

// The array names that make up each MenuRef. "Main" with an index from 1000 to 1008 names a top
// menu. The others name the items of one menu or submenu: "Dossiers" for Général's items, "Init"
// for Init.'s, "Util" for Utilitaires'.
const QString Dossiers = QStringLiteral("Dossiers");
const QString Init = QStringLiteral("Init");
const QString Util = QStringLiteral("Util");
const QString MainMenuName = QStringLiteral("Main");

// The access key is the letter after the first '&', uppercased. For example, "&Général" gives 'G'
// and "E&chéances" gives 'C'. A caption with no '&', or one ending in '&', gives a null QChar.
QChar accessKey(const QString& caption)
{
    const int amp = caption.indexOf(QLatin1Char('&'));
    return amp >= 0 && amp + 1 < caption.size() ? caption.at(amp + 1).toUpper() : QChar();
}

// Each entry describes one button of the icon bar, and its place in the array is the icon's
// number. That number is what RunIcon, the rights model and the preferences use. When menu is set,
// menu and index name the MenuRef the button runs. When menu is empty, RunIcon dispatches on the
// icon's own number and does not use index.
struct IconSpec {
    const char* text;
    const char* tooltip;
    const char* menu; // the item it presses; "" for its own action
    int index;
    const char* picture; // in the icon theme, by its folder
};

// The order fixes icon numbers that other code uses directly: 7 is the cash remittance icon whose
// item RunIcon swaps, 13 and 14 are disabled during backups and reorganisations, 13 takes the
// linked application's name, 15 runs the calculator, 16 sets the background and 17 gets the
// printer tip.
const IconSpec iconSpecs[] = {
    { "RC", "Règlements clients", "regl", 0, "actions/document-send" },
    { "EC", "Echéancier clients", "Ech", 0, "actions/appointment-new" },
    { "CC", "Consultation clients", "Cons", 0, "mimetypes/x-office-address-book" },
    { "RL", "Relances clients", "Synt", 2, "actions/mail-send" },
    { "RF", "Règlements fournisseurs", "regl", 1, "actions/send-to" },
    { "EF", "Echéancier fournisseurs", "Ech", 1, "actions/view-list" },
    { "CF", "Consultation fournisseurs", "Cons", 1, "legacy/system-users" },
    { "ES", "Remise en banque : Espèces", "QuotBE", 1, "actions/insert-object" },
    { "CH", "Remise en banque : Chèques sur place", "Quotbc", 1, "mimetypes/x-office-document" },
    { "TR", "Remise en banque : Traite à encaissement", "Quotbt", 1, "emblems/emblem-documents" },
    { "EM", "Echéancier mensuel", "Ech", 5, "actions/view-grid" },
    { "BA", "Balance agéé", "Synt", 0, "mimetypes/x-office-spreadsheet" },
    { "CO", "Edition comptable", "Synt", 1, "mimetypes/text-x-generic" },
    { "AL", "Application liée", "", 13, "mimetypes/application-x-executable" },
    { "CA", "Calendrier", "", 14, "mimetypes/x-office-calendar" },
    { "CU", "Calculatrice", "", 15, "legacy/accessories-calculator" },
    { "FD", "Fond", "", 16, "legacy/preferences-desktop-wallpaper" },
    { "IM", "Définir Imprimantes", "Util", 3, "devices/printer" },
    { "?", "Aide", "Dossiers", 2, "legacy/help-browser" },
};

// The pictures come from the desktop's icon theme package (tools/deps.sh); without it the
// icons show their two letters.
QString themePicturePath(const char* name)
{
    // For example, "devices/printer" gives
    // /usr/share/icons/Adwaita/32x32/devices/printer-symbolic.symbolic.png.
    return QStringLiteral("/usr/share/icons/Adwaita/32x32/") + QString::fromLatin1(name)
        + QStringLiteral("-symbolic.symbolic.png");
}

// Read as PNG, which they are: an icon made from the file name asks every image plugin whether it
// reads the file (loading them all) before the PNG reader decodes it. The icon holds the same
// picture either way.
QIcon themePicture(const char* name)
{
    // The format is forced to PNG and auto-detection is turned off, so only the PNG reader opens
    // the file.
    QImageReader reader(themePicturePath(name), QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    QImage image;
    // A missing or unreadable file gives a null icon, and buildIconBar then keeps the button's
    // text.
    if (!reader.read(&image))
        return QIcon();
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

// The print button's tip names the default printer, asked the first time the tip shows: asking
// loads the print system's plugin and libraries (CUPS and its network libraries), which took a
// good part of the start-up.
class PrinterTip : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only tooltip events are handled; every other event passes on untouched.
        if (event->type() != QEvent::ToolTip)
            return false;
        auto* button = static_cast<QWidget*>(watched);
        // An empty default printer name leaves the tip as it is. A printer named "P1" turns
        // "Définir Imprimantes" into "Définir Imprimantes (P1)".
        if (const QString printer = QPrinterInfo::defaultPrinterName(); !printer.isEmpty())
            button->setToolTip(button->toolTip() + QStringLiteral(" (") + printer + QLatin1Char(')'));
        // The filter removes itself after the first tooltip, so the print system is asked only
        // once. It is deleted later rather than at once because it is still inside its own
        // eventFilter call.
        button->removeEventFilter(this);
        deleteLater();
        // Returning false lets the tooltip show, already carrying the new text.
        return false;
    }
};

// Each change of a top menu's state (enabled, shown, caption) has the visible menu bar measure
// and place all its items again at once; states set in a row are held back here and the bar is
// laid out once at the end, as the last of them would have had it. A menu bar of the desktop's
// own takes each change itself.
class MenuBarLayoutHeld : public QObject {
public:
    // On a native menu bar, m_bar stays null, so no filter is installed and the destructor does
    // nothing.
    explicit MenuBarLayoutHeld(QMenuBar* bar)
        : m_bar(bar && !bar->isNativeMenuBar() ? bar : nullptr)
    {
        if (m_bar)
            m_bar->installEventFilter(this);
    }
    // Once the filter is removed, a single ActionChanged stands for all the ones held back, and
    // the bar lays itself out once. This is sent only when at least one change was held and the
    // bar has an action to name in the event.
    ~MenuBarLayoutHeld() override
    {
        if (!m_bar)
            return;
        m_bar->removeEventFilter(this);
        const QList<QAction*> actions = m_bar->actions();
        if (m_held && !actions.isEmpty()) {
            QActionEvent changed(QEvent::ActionChanged, actions.constFirst());
            QCoreApplication::sendEvent(m_bar, &changed);
        }
    }
    // Only the watched bar's ActionChanged events are swallowed; returning true keeps the bar from
    // laying itself out for each one.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_bar || event->type() != QEvent::ActionChanged)
            return false;
        m_held = true;
        return true;
    }

private:
    // This is a QPointer, so a bar destroyed before the holder reads as null and the destructor's
    // check skips it.
    QPointer<QMenuBar> m_bar;
    bool m_held = false;
};

} // namespace

// A company opened past an error counts as open but not usable.
bool frmMenu::companyUsable()
{
    const core::ProgramState& state = core::programState();
    return state.companyOpen() && state.companyStatus != CompanyOpenedAfterError;
}

// A top menu is registered in the rights model and in m_items, with no parent and nothing to run.
// Its keys are "%(letter)": "&Général" gives "%(G)". Every item below it builds its keys on this
// prefix. The object name is "Main" plus the index, such as "Main1000".
QMenu* frmMenu::addTopMenu(int index, const QString& caption)
{
    QMenu* menu = menuBar()->addMenu(caption);
    menu->setObjectName(MainMenuName + QString::number(index));
    const MenuRef ref { MainMenuName, index };
    m_rightsModel.addItem(ref, menu->menuAction());
    m_items[ref] = { menu->menuAction(), {}, {}, QStringLiteral("%(") + accessKey(caption) + QLatin1Char(')') };
    return menu;
}

// Adds an item whose click goes through runAction, records it in m_order for actionItems, and
// computes the keys that reach it.
QAction* frmMenu::addItem(QMenu* menu, const MenuRef& ref, const MenuRef& parent, const QString& caption,
    std::function<void()> action, const QString& shortcut)
{
    QAction* item = menu->addAction(caption);
    item->setObjectName(ref.menu + QLatin1Char('_') + QString::number(ref.index));
    if (!shortcut.isEmpty())
        item->setShortcut(QKeySequence(shortcut));
    m_rightsModel.addItem(ref, item, parent);
    // The keys that reach it: its menu's, then one step down per item above it.
    int steps = 0;
    // The item is already added here, so it is excluded. Separators are skipped, but hidden items
    // and submenus above still count as one step each.
    for (QAction* above : menu->actions())
        if (above != item && !above->isSeparator())
            ++steps;
    // Here is a worked example for "&Francs" under Init.'s "Pièces et &Billets". The submenu got
    // "%(I){DOWN 4}", because Droits d'accès, Préférences and the two Banques items stand above
    // it. Since that parent is not a top menu, "{RIGHT}" is added, and with no steps the keys
    // become "%(I){DOWN 4}{RIGHT}". "&Aide" under Général gets "%(G){DOWN 1}".
    const QString keys = m_items[parent].keys
        + (parent.menu == MainMenuName ? QString() : QStringLiteral("{RIGHT}"))
        + (steps ? QStringLiteral("{DOWN ") + QString::number(steps) + QLatin1Char('}') : QString());
    m_items[ref] = { item, parent, std::move(action), keys };
    m_order.push_back(ref);
    // Clicks and shortcuts alike go through runAction, so rights and disabled state are checked
    // before anything runs.
    connect(item, &QAction::triggered, this, [this, ref] { runAction(ref); });
    return item;
}

// Steps are counted before the submenu is added, so the count matches addItem's, which excludes
// the item itself.
QMenu* frmMenu::addSubMenu(QMenu* menu, const MenuRef& ref, const MenuRef& parent, const QString& caption)
{
    int steps = 0;
    for (QAction* above : menu->actions())
        if (!above->isSeparator())
            ++steps;
    QMenu* sub = menu->addMenu(caption);
    sub->setObjectName(ref.menu + QLatin1Char('_') + QString::number(ref.index));
    m_rightsModel.addItem(ref, sub->menuAction(), parent);
    // A submenu's entry has no run action. It still becomes the parent through which runAction
    // checks the rights of the items inside it.
    m_items[ref] = { sub->menuAction(), parent, {},
        m_items[parent].keys + (parent.menu == MainMenuName ? QString() : QStringLiteral("{RIGHT}"))
            + (steps ? QStringLiteral("{DOWN ") + QString::number(steps) + QLatin1Char('}') : QString()) };
    return sub;
}

// Separators are registered with the rights model but get no keys, and they are not put in
// m_order, so actionItems never lists them.
void frmMenu::addSeparator(QMenu* menu, const MenuRef& ref, const MenuRef& parent)
{
    QAction* separator = menu->addSeparator();
    separator->setObjectName(ref.menu + QLatin1Char('_') + QString::number(ref.index));
    m_rightsModel.addItem(ref, separator, parent);
    m_items[ref] = { separator, parent, {}, {} };
}

// Whether the list opens is decided at click time. When MenuOptions cannot open it, the caption
// goes to the message bar as a later-version notice.
std::function<void()> frmMenu::listAction(const QString& listType, const QString& caption)
{
    return [this, listType, caption] {
        if (!MenuOptions::instance().openList(listType))
            later(caption);
    };
}

// The registry is consulted at click time, not when the menus are built. An unregistered window
// name only shows the later-version notice.
std::function<void()> frmMenu::windowAction(
    const QString& name, const WindowParameters& parameters, const QString& caption)
{
    return [this, name, parameters, caption] {
        NamedWindowRegistry& windows = NamedWindowRegistry::instance();
        if (!windows.contains(name)) {
            later(caption);
            return;
        }
        windows.open(this, name, parameters);
    };
}

void frmMenu::later(const QString& what)
{
    ShowStatusMessage(MenuOptions::laterVersionText(what));
}

// The lambdas below shorten the build. item and sep turn an array name and an index into a
// MenuRef. win binds a window name, its caption and its parameters into windowAction.
void frmMenu::buildMenus()
{
    using P = WindowParameters;
    // tiers gives the single parameter TypeTiers, with "C" for customers and "F" for suppliers.
    auto tiers = [](const char* t) { return P { { QStringLiteral("TypeTiers"), QString::fromLatin1(t) } }; };
    auto remise = [](const char* mode, const char* kind) {
        return P { { QStringLiteral("TypeModeP"), QString::fromLatin1(mode) },
            { QStringLiteral("TypeRem"), QString::fromLatin1(kind) } };
    };
    auto win = [this](const char* name, const QString& caption, const P& p = {}) {
        return windowAction(QString::fromLatin1(name), p, caption);
    };
    auto item = [this](QMenu* menu, const QString& array, int index, const MenuRef& parent, const QString& caption,
                    std::function<void()> action, const QString& shortcut = {}) {
        return addItem(menu, { array, index }, parent, caption, std::move(action), shortcut);
    };
    auto sep = [this](QMenu* menu, const QString& array, int index, const MenuRef& parent) {
        addSeparator(menu, { array, index }, parent);
    };

    // Général
    QMenu* general = addTopMenu(1000, QStringLiteral("&Général"));
    // Général is the menu that fileMenu() returns.
    m_fileMenu = general;
    const MenuRef g { MainMenuName, 1000 };
    item(general, Dossiers, 0, g, QStringLiteral("&Dossiers"), [this] { MenuDossiers(); });
    sep(general, Dossiers, 1, g);
    // Help is asked for the active child window's widget, or for the main window when no child is
    // active. Nothing happens when the message environment gives no help handler.
    item(general, Dossiers, 2, g, QStringLiteral("&Aide"), [this] {
        QWidget* window = this;
        if (QMdiSubWindow* child = m_mdi->activeSubWindow(); child && child->widget())
            window = child->widget();
        if (core::messageEnvironment().showHelp)
            core::messageEnvironment().showHelp(window, 0);
    }, QStringLiteral("F1"));
    item(general, Dossiers, 3, g, QStringLiteral("A &propos..."), [this] { ShowAboutWindow(this); });
    item(general, Dossiers, 4, g, QStringLiteral("Astuces du &Jour"), [this] { m_services.ShowTipOfTheDay(false); });
    // Dossiers has no items 5 and 6. OuvreMenu's loop over 0 to 8 skips them through its null
    // check.
    sep(general, Dossiers, 7, g);
    QAction* quit = item(general, Dossiers, 8, g, QStringLiteral("&Quitter"), [this] { MenuQuitter(); });
    // This replaces the "Dossiers_8" name that addItem gave the action.
    quit->setObjectName(QStringLiteral("mnuQuitter"));

    // Init.
    QMenu* init = addTopMenu(1001, QStringLiteral("&Init."));
    const MenuRef i { MainMenuName, 1001 };
    // Rights are applied again once the editor returns, so changes made in it show on the menus
    // and icons.
    item(init, Init, 0, i, QStringLiteral("&Droits d'accès"), [this] {
        OpenRightsEditor(this);
        applyRights();
    });
    sep(init, Init, 1, i);
    item(init, Init, 2, i, QStringLiteral("&Préférences "), [this] {
        PreferenceWindowContext context = preferenceWindowContext();
        // The interface right is granted when InterfaceAdministration() returns 0.
        context.interfaceRight = InterfaceAdministration() == 0;
        frmPrefvisu window(context);
        window.Affiche(this);
    });
    sep(init, Init, 3, i);
    item(init, Init, 5, i, QStringLiteral("Banques &Usuelles"), listAction(QStringLiteral("LBQEUSU"), QStringLiteral("Banques &Usuelles")));
    item(init, Init, 6, i, QStringLiteral("Banques, &Caisses"), listAction(QStringLiteral("LJOURN"), QStringLiteral("Banques, &Caisses")));
    sep(init, Init, 7, i);
    // The submenu's ref {Init, 8} becomes the parent of its two items in the array "InitPB".
    QMenu* pieces = addSubMenu(init, { Init, 8 }, i, QStringLiteral("Pièces et &Billets"));
    const MenuRef pb { Init, 8 };
    item(pieces, QStringLiteral("InitPB"), 0, pb, QStringLiteral("&Francs"),
        win("frmLibPiec", QStringLiteral("Pièces et billets"), { { QStringLiteral("Monnaie"), QStringLiteral("F") } }));
    item(pieces, QStringLiteral("InitPB"), 1, pb, QStringLiteral("&Euros"),
        win("frmLibPiec", QStringLiteral("Pièces et billets"), { { QStringLiteral("Monnaie"), QStringLiteral("E") } }));

    // Règlements
    QMenu* regl = addTopMenu(1002, QStringLiteral("&Règlements"));
    const MenuRef r { MainMenuName, 1002 };
    const QString R = QStringLiteral("regl");
    item(regl, R, 0, r, QStringLiteral("&Clients"), listAction(QStringLiteral("LRGLC"), QStringLiteral("Règlements clients")));
    item(regl, R, 1, r, QStringLiteral("&Fournisseurs"), listAction(QStringLiteral("LRGLF"), QStringLiteral("Règlements fournisseurs")));
    sep(regl, R, 2, r);
    item(regl, R, 3, r, QStringLiteral("&Edition Client"), win("frmEditRgl", QStringLiteral("Edition Client"), tiers("C")));
    item(regl, R, 4, r, QStringLiteral("Edition F&ournisseur"), win("frmEditRgl", QStringLiteral("Edition Fournisseur"), tiers("F")));
    sep(regl, R, 5, r);
    item(regl, R, 6, r, QStringLiteral("&Lettres chèques"), win("FrmLettre", QStringLiteral("Edition des lettres chèques"), { { QStringLiteral("TypeEdition"), QStringLiteral("0") } }));
    item(regl, R, 7, r, QStringLiteral("Lettres &traites"), win("FrmLettre", QStringLiteral("Edition des lettres traites"), { { QStringLiteral("TypeEdition"), QStringLiteral("1") } }));
    item(regl, R, 8, r, QStringLiteral("Avis de &virements"), win("FrmLettre", QStringLiteral("Edition des avis de virements"), { { QStringLiteral("TypeEdition"), QStringLiteral("2") } }));

    // Echéances
    QMenu* ech = addTopMenu(1003, QStringLiteral("E&chéances"));
    const MenuRef e { MainMenuName, 1003 };
    const QString E = QStringLiteral("Ech");
    item(ech, E, 0, e, QStringLiteral("&Clients"), listAction(QStringLiteral("LECHC"), QStringLiteral("Echéancier clients")));
    item(ech, E, 1, e, QStringLiteral("&Fournisseurs"), listAction(QStringLiteral("LECHF"), QStringLiteral("Echéancier fournisseurs")));
    sep(ech, E, 2, e);
    item(ech, E, 3, e, QStringLiteral("&Echéancier Client"), win("frmEditech", QStringLiteral("Echéancier Client"), tiers("C")));
    item(ech, E, 4, e, QStringLiteral("Echéancier F&ournisseur"), win("FrmEditEch", QStringLiteral("Echéancier Fournisseur"), tiers("F")));
    item(ech, E, 5, e, QStringLiteral("Echéancier &Mensuel"), win("frmEditMens", QStringLiteral("Echéancier Mensuel")));
    sep(ech, E, 6, e);
    item(ech, E, 7, e, QStringLiteral("Edition des &Traites"), win("FrmEditTrt", QStringLiteral("Edition des Traites"), tiers("C")));
    // The follow-up of bills: drawn, accepted, returned, remitted, unpaid.
    auto effet = [](const char* t, int option) {
        return P { { QStringLiteral("TypeTiers"), QString::fromLatin1(t) }, { QStringLiteral("OptionEdi"), QString::number(option) } };
    };
    sep(ech, E, 8, e);
    const char* followUps[] = { "EchEC", "EchEF" };
    const char* types[] = { "C", "F" };
    const QString followUpMenus[] = { QStringLiteral("Suivi des effets c&lients"), QStringLiteral("Suivi des effets fournisseur&s") };
    const QString unpaid[] = { QStringLiteral("&Impayés clients"), QStringLiteral("Im&payés fournisseurs") };
    // Pass 0 is for customers and pass 1 for suppliers. The follow-up submenus go at Ech 9 and 11,
    // the unpaid items at Ech 10 and 12, and the submenus' items in "EchEC" and "EchEF".
    for (int t = 0; t < 2; ++t) {
        QMenu* follow = addSubMenu(ech, { E, 9 + 2 * t }, e, followUpMenus[t]);
        const QString array = QString::fromLatin1(followUps[t]);
        const MenuRef at { E, 9 + 2 * t };
        item(follow, array, 0, at, QStringLiteral("&Non envoyés"), win("frmEditEffet", QStringLiteral("Effets non envoyés"), effet(types[t], 0)));
        item(follow, array, 1, at, QStringLiteral("En &attente d'acceptation"), win("frmEditEffet", QStringLiteral("Effets en attente d'acceptation"), effet(types[t], 1)));
        item(follow, array, 2, at, QStringLiteral("A &relancer"), win("frmEditEffet", QStringLiteral("Effets à relancer"), effet(types[t], 2)));
        item(follow, array, 3, at, QStringLiteral("Retournés a&cceptés"), win("frmEditEffetR", QStringLiteral("Effets retournés acceptés"), effet(types[t], 0)));
        item(follow, array, 4, at, QStringLiteral("Remis en &banque"), win("frmEditEffetR", QStringLiteral("Effets remis en banque"), effet(types[t], 1)));
        // This item is added to the Echéances menu right after its submenu, so its key steps count
        // that submenu.
        item(ech, E, 10 + 2 * t, e, unpaid[t], win("frmEditEffetR", QStringLiteral("Edition des impayés"), effet(types[t], 2)));
    }

    // Remises en banque
    QMenu* quot = addTopMenu(1004, QStringLiteral("Remises en &Banque"));
    const MenuRef q { MainMenuName, 1004 };
    const QString QB = QStringLiteral("QuotB");
    const QString remi = QStringLiteral("Remise en banque");
    // Espèces is QuotB 0 and QuotB has no index 1. Icon 7 points into "QuotBE", and RunIcon picks
    // Francs (0) or Euros (1) there.
    QMenu* cash = addSubMenu(quot, { QB, 0 }, q, QStringLiteral("&Espèces"));
    item(cash, QStringLiteral("QuotBE"), 0, { QB, 0 }, QStringLiteral("&Francs"), win("FrmRemiBqe", remi, remise("E", "F")));
    item(cash, QStringLiteral("QuotBE"), 1, { QB, 0 }, QStringLiteral("&Euros"), win("FrmRemiBqe", remi, remise("E", "E")));
    // Cash in another currency: its amount is typed, no coins are counted.
    item(cash, QStringLiteral("QuotBE"), 2, { QB, 0 }, QStringLiteral("&Devises"), win("FrmRemiBqe", remi, remise("E", "D")));
    item(quot, QB, 2, q, QStringLiteral("Carte &bancaire"), win("FrmRemiBqe", remi, remise("B", "")));
    QMenu* cheques = addSubMenu(quot, { QB, 3 }, q, QStringLiteral("&Chèques"));
    item(cheques, QStringLiteral("Quotbc"), 0, { QB, 3 }, QStringLiteral("&Hors place"), win("FrmRemiBqe", remi, remise("C", "H")));
    item(cheques, QStringLiteral("Quotbc"), 1, { QB, 3 }, QStringLiteral("&Sur place"), win("FrmRemiBqe", remi, remise("C", "S")));
    QMenu* lcr = addSubMenu(quot, { QB, 4 }, q, QStringLiteral("&LCR"));
    const char* lcrKinds[] = { "E", "V", "F", "C", "D" };
    const QString lcrCaptions[] = { QStringLiteral("&Escompte"), QStringLiteral("Escompte en &Valeur"),
        QStringLiteral("Encaissement, Crédit &Forfaitaire"), QStringLiteral("Encaissement, &Crédit après échéances"),
        QStringLiteral("Cession escompte, Loi &Dailly") };
    // Kinds and captions pair by position: "E" with "&Escompte" through "D" with "Loi &Dailly".
    for (int k = 0; k < 5; ++k)
        item(lcr, QStringLiteral("Quotbl"), k, { QB, 4 }, lcrCaptions[k], win("FrmRemiBqe", remi, remise("L", lcrKinds[k])));
    item(quot, QB, 5, q, QStringLiteral("&Prélèvements"), win("FrmRemiBqe", remi, remise("P", "")));
    QMenu* traites = addSubMenu(quot, { QB, 6 }, q, QStringLiteral("&Traites"));
    item(traites, QStringLiteral("Quotbt"), 0, { QB, 6 }, QStringLiteral("&Escompte"), win("FrmRemiBqe", remi, remise("T", "E")));
    item(traites, QStringLiteral("Quotbt"), 1, { QB, 6 }, QStringLiteral("En&caissement"), win("FrmRemiBqe", remi, remise("T", "C")));
    item(quot, QB, 7, q, QStringLiteral("&Virements"), win("FrmRemiBqe", remi, remise("V", "")));
    sep(quot, QB, 8, q);
    item(quot, QB, 9, q, QStringLiteral("&Suppression"), win("FrmRemiDel", QStringLiteral("Suppression de remise")));
    item(quot, QB, 10, q, QStringLiteral("&Réédition"), win("FrmEditRem", QStringLiteral("Réédition de remise")));
    // The files the bank link did not take, left for later by the user.
    item(quot, QB, 11, q, QStringLiteral("Re&nvoi des fichiers non transmis"),
        [this] { later(QStringLiteral("Renvoi des fichiers non transmis")); });

    // Synthèse
    QMenu* synt = addTopMenu(1005, QStringLiteral("&Synthèse"));
    const MenuRef s { MainMenuName, 1005 };
    const QString S = QStringLiteral("Synt");
    item(synt, S, 0, s, QStringLiteral("&Balance Agée"), win("FrmEditAgee", QStringLiteral("Balance Agée")));
    item(synt, S, 1, s, QStringLiteral("&Edition Comptable"), win("frmEditJou", QStringLiteral("Edition Comptable")));
    item(synt, S, 2, s, QStringLiteral("&Relance Client"), win("FrmEditRel", QStringLiteral("Relance Client")));
    sep(synt, S, 3, s);
    QMenu* cons = addSubMenu(synt, { S, 4 }, s, QStringLiteral("&Consultations"));
    item(cons, QStringLiteral("Cons"), 0, { S, 4 }, QStringLiteral("&Clients"), win("FrmEditCons", QStringLiteral("Consultation clients"), tiers("C")));
    item(cons, QStringLiteral("Cons"), 1, { S, 4 }, QStringLiteral("&Fournisseurs"), win("FrmEditCons", QStringLiteral("Consultation fournisseurs"), tiers("F")));
    item(synt, S, 5, s, QStringLiteral("Editions &Libres"), win("FrmEditLibre", QStringLiteral("Editions Libres")));
    sep(synt, S, 6, s);
    item(synt, S, 7, s, QStringLiteral("&Transfert comptable"), win("frmTransfert", QStringLiteral("Transfert comptable")));

    // Options: its items are the user's own, generated after each opening.
    addTopMenu(1006, QStringLiteral("&Options"));

    // Utilitaires
    QMenu* util = addTopMenu(1007, QStringLiteral("&Utilitaires"));
    const MenuRef u { MainMenuName, 1007 };
    item(util, Util, 0, u, QStringLiteral("&Paramétrages des éditions"), win("frmParam", QStringLiteral("Paramétrages des éditions")));
    item(util, Util, 1, u, QStringLiteral("&Editions archivées"), [this] { later(QStringLiteral("Editions archivées")); });
    sep(util, Util, 2, u);
    item(util, Util, 3, u, QStringLiteral("Paramétrages &Imprimantes"), win("frmImprimante", QStringLiteral("Paramétrages Imprimantes")));
    item(util, Util, 4, u, QStringLiteral("&Gestion télécopie"), win("frmFax", QStringLiteral("Gestion télécopie")));
    sep(util, Util, 5, u);
    // Sauvegardes is Util 7, which leaves Util 6 unused. OuvreMenu keeps this submenu enabled in
    // every company state.
    QMenu* saves = addSubMenu(util, { Util, 7 }, u, QStringLiteral("Sau&vegardes"));
    const QString US = QStringLiteral("UtilS");
    // flMenu is passed as true, and LanceOption ignores it.
    item(saves, US, 0, { Util, 7 }, QStringLiteral("&Sauvegarde"), [this] { LanceOption(65, true); });
    item(saves, US, 1, { Util, 7 }, QStringLiteral("&Restauration"), [this] { LanceOption(66, true); });
    sep(saves, US, 2, { Util, 7 });
    item(saves, US, 3, { Util, 7 }, QStringLiteral("&Planning"), win("FrmPlanning", QStringLiteral("Planning")));
    item(saves, US, 4, { Util, 7 }, QStringLiteral("&Méthode de sauvegarde"), win("MethodeSauve", QStringLiteral("Méthode de sauvegarde")));
    item(util, Util, 8, u, QStringLiteral("&Réorganisation"), [this] { LanceOption(3, true); });
    sep(util, Util, 9, u);
    item(util, Util, 10, u, QStringLiteral("E&xport de données"), [this] { LanceOption(56, true); });
    sep(util, Util, 11, u);
    QMenu* purges = addSubMenu(util, { Util, 12 }, u, QStringLiteral("P&urges"));
    const QString UU = QStringLiteral("UtilU");
    item(purges, UU, 0, { Util, 12 }, QStringLiteral("&Echéances"), win("frmPurge", QStringLiteral("Purge des échéances"), { { QStringLiteral("TypePurge"), QStringLiteral("ECH") } }));
    item(purges, UU, 1, { Util, 12 }, QStringLiteral("&Règlements"), win("frmPurge", QStringLiteral("Purge des règlements"), { { QStringLiteral("TypePurge"), QStringLiteral("RGL") } }));
    item(util, Util, 13, u, QStringLiteral("&Historique des opérations"), win("FrmHistoUti", QStringLiteral("Historique des opérations")));
    sep(util, Util, 14, u);
    QMenu* extras = addSubMenu(util, { Util, 15 }, u, QStringLiteral("&Zones supplémentaires"));
    const QString UZ = QStringLiteral("UtilZ");
    item(extras, UZ, 0, { Util, 15 }, QStringLiteral("Banque, &Caisse"), [this] { later(QStringLiteral("Zones supplémentaires")); });
    item(extras, UZ, 1, { Util, 15 }, QStringLiteral("&Règlements"), [this] { later(QStringLiteral("Zones supplémentaires")); });
    item(extras, UZ, 2, { Util, 15 }, QStringLiteral("&Echéances"), [this] { later(QStringLiteral("Zones supplémentaires")); });
    item(util, Util, 16, u, QStringLiteral("Op&timisation des recherches"), [this] { later(QStringLiteral("Optimisation des recherches")); });
    item(util, Util, 17, u, QStringLiteral("&Statistiques fichiers"), [this] { later(QStringLiteral("Statistiques fichiers")); });
    item(util, Util, 18, u, QStringLiteral("Paramétrage du menu &Options"), win("FrmParamOption", QStringLiteral("Paramétrage du menu Options")));
    // Shown once a company is loaded.
    menuItem(Util, 11)->setVisible(false);
    menuItem(Util, 12)->setVisible(false);
    menuItem(Util, 13)->setVisible(false);

    // Fenêtre
    QMenu* affi = addTopMenu(1008, QStringLiteral("F&enêtre"));
    const MenuRef a { MainMenuName, 1008 };
    const QString A = QStringLiteral("Affi");
    m_iconBarAction = item(affi, A, 0, a, QStringLiteral("&Barre d'icônes"), [this] { toggleIconBar(); });
    // Being checkable, the action flips its own mark on each click. The connection below is made
    // after addItem's, so it runs after runAction and puts the mark back to the panel's real
    // state, for example when rights refuse the toggle.
    m_iconBarAction->setCheckable(true);
    // The check mark is set by the handler, not by the click itself.
    connect(m_iconBarAction, &QAction::triggered, this, [this] { m_iconBarAction->setChecked(iconBarVisible()); });
    sep(affi, A, 1, a);
    item(affi, A, 2, a, QStringLiteral("&Cascade"), [this] { core::cascadeHostedWindows(m_mdi); });
    item(affi, A, 3, a, QStringLiteral("Mosaique &Horizontale"), [this] { core::tileHostedWindows(m_mdi, true); });
    item(affi, A, 4, a, QStringLiteral("Mosaique &Verticale"), [this] { core::tileHostedWindows(m_mdi, false); });
    // Closes the windows, each asking what its own closing asks.
    item(affi, A, 5, a, QStringLiteral("&Tout fermer"), [this] { core::closeHostedWindows(m_mdi); });
    item(affi, A, 6, a, QStringLiteral("&Convrubr"), win("ConvRubr", QStringLiteral("Convrubr")));
    // The open windows follow the menu's own items, numbered; the active one is checked.
    connect(affi, &QMenu::aboutToShow, this, [this, affi] {
        for (QAction* listed : affi->actions())
            if (listed->property("foOpenWindow").toBool()) {
                affi->removeAction(listed);
                // The entries are deleted later, not at once, because the menu is inside its
                // aboutToShow signal.
                listed->deleteLater();
            }
        const QList<QMdiSubWindow*> frames = core::visibleFrames(m_mdi);
        if (frames.isEmpty())
            return;
        affi->addSeparator()->setProperty("foOpenWindow", true);
        int n = 0;
        // Frames are walked in creation order and only the visible ones are numbered. The first
        // nine get the accelerators &1 to &9, and the tenth and later get none.
        for (QMdiSubWindow* frame : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
            if (!frames.contains(frame))
                continue;
            ++n;
            QString title = frame->widget()->windowTitle();
            // Doubling '&' makes a window title show literally instead of turning a letter into an
            // accelerator.
            title.replace(QLatin1Char('&'), QStringLiteral("&&"));
            QAction* entry = affi->addAction((n <= 9 ? QStringLiteral("&%1 ") : QStringLiteral("%1 ")).arg(n) + title);
            entry->setProperty("foOpenWindow", true);
            entry->setCheckable(true);
            entry->setChecked(frame == m_mdi->activeSubWindow());
            // The QPointer makes a click on the entry of a window closed since the menu opened do
            // nothing.
            QPointer<QWidget> window = frame->widget();
            connect(entry, &QAction::triggered, this, [window] {
                if (window)
                    core::bringWindowForward(window);
            });
        }
    });

    // The rights model reaches the icons only through these callbacks. Out-of-range numbers read
    // as disabled and are ignored when set.
    m_rightsModel.setIconBar({
        [this] { return iconCount(); },
        [this](int n) { return n >= 0 && n < iconCount() && m_icons[n]->isEnabled(); },
        [this](int n, bool on) {
            if (n >= 0 && n < iconCount())
                m_icons[n]->setEnabled(on);
        },
        [this](int n, int cell) {
            if (n >= 0 && n < iconCount())
                m_icons[n]->setProperty("pictureCell", cell);
        },
    });
    // From here on, the rights code enables and disables the menus through m_rightsModel.
    rights().setMenuModel(&m_rightsModel);
}

void frmMenu::buildIconBar()
{
    // One button is made per IconSpec, in array order, named "Icone_" plus its number. A picture
    // that loads replaces the text; otherwise the two letters show.
    auto* row = new QHBoxLayout(m_iconePanel);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(1);
    int n = 0;
    for (const IconSpec& icon : iconSpecs) {
        auto* button = new QToolButton(m_iconePanel);
        button->setObjectName(QStringLiteral("Icone_") + QString::number(n));
        button->setText(QString::fromUtf8(icon.text));
        button->setToolTip(QString::fromUtf8(icon.tooltip));
        if (const QIcon picture = themePicture(icon.picture); !picture.isNull()) {
            button->setIcon(picture);
            button->setIconSize(QSize(24, 24));
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
        button->setAutoRaise(true);
        const int index = n;
        connect(button, &QToolButton::clicked, this, [this, index] { RunIcon(index); });
        row->addWidget(button);
        m_icons.push_back(button);
        // m_iconItems is filled in step with m_icons, so the same index reaches a button and its
        // target.
        m_iconItems.push_back({ QString::fromLatin1(icon.menu), icon.index });
        ++n;
    }
    // Icon 17 is "IM" in iconSpecs; its filter belongs to the button and is deleted with it.
    m_icons[17]->installEventFilter(new PrinterTip(m_icons[17]));
    // The stretch keeps the buttons packed at the left of the panel.
    row->addStretch(1);
}

QAction* frmMenu::menuItem(const QString& menu, int index) const
{
    // The result is null for an unknown ref, or when the QPointer has lost its action.
    const auto it = m_items.find({ menu, index });
    return it == m_items.end() ? nullptr : it->second.action.data();
}

QToolButton* frmMenu::icon(int index) const
{
    return index >= 0 && index < iconCount() ? m_icons[index] : nullptr;
}

QString frmMenu::iconPicturePath(int index)
{
    // Out-of-range indexes give an empty path. The path is built even when the file does not
    // exist.
    return index >= 0 && index < int(std::size(iconSpecs)) ? themePicturePath(iconSpecs[index].picture) : QString();
}

std::vector<MenuRef> frmMenu::actionItems() const
{
    // Only items made by addItem are listed, in build order. Top menus, submenus, separators and
    // the Fenêtre menu's open-window entries are not included.
    return m_order;
}

bool frmMenu::iconBarVisible() const
{
    // isHidden, not isVisible: the answer follows the panel's own setting even before the main
    // window shows.
    return !m_iconePanel->isHidden();
}

void frmMenu::toggleIconBar()
{
    const bool show = m_iconePanel->isHidden();
    m_iconePanel->setVisible(show);
    m_iconBarAction->setChecked(show);
    // The choice is stored as "O" or "N" under MNUICO, and only when a putPref handler is given.
    if (m_services.putPref)
        m_services.putPref(QStringLiteral("MNUICO"), show ? QStringLiteral("O") : QStringLiteral("N"));
}

void frmMenu::MenuDossiers()
{
    // The opening count tells a newly opened company from the same one kept. For a new company the
    // full after-opening work runs; otherwise only the menus are reopened.
    const int before = companySession().openings();
    m_services.ChooseCompany();
    // When no company is open after the choice, the program ends without the closing questions.
    if (!core::programState().companyOpen()) {
        EndProgram();
        return;
    }
    if (companySession().openings() != before)
        AfterCompanyOpened();
    else
        OuvreMenu(std::nullopt);
}

void frmMenu::RunItem(const QString& menu, int index)
{
    runAction({ menu, index });
}

void frmMenu::runAction(const MenuRef& ref)
{
    const auto it = m_items.find(ref);
    if (it == m_items.end())
        return;
    // An open popup, such as a menu reached by a shortcut or reopened by replayLastMenu, is closed
    // before anything runs.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    // A disabled item or a forbidden right never runs, whatever reached it.
    if (it->second.action && !it->second.action->isEnabled())
        return;
    // The item's own right and those of the menus holding it ("&Espèces" guards its currencies).
    for (MenuRef step = ref; !step.menu.isEmpty();) {
        for (const RightsMapEntry& entry : RightsMap::menuEntries()) {
            if (MenuRef { QString::fromLatin1(entry.menuName), entry.menuIndex } == step && !RightAvailable(entry.right)) {
                // The wording depends on whether the right is granted but not available now, or
                // not granted at all.
                core::ShowMessage(RightGranted(entry.right)
                        ? QStringLiteral("!#L'accès à cette option n'est pas@autorisé pour l'instant.")
                        : QStringLiteral("!#L'accès à cette option ne@vous est pas autorisé."),
                    QStringLiteral("Droit d'accès"));
                return;
            }
        }
        const auto up = m_items.find(step);
        // An unknown step becomes empty, which ends the walk.
        step = up == m_items.end() ? MenuRef {} : up->second.parent;
    }
    // The keys and the item are recorded before running, so OuvreMenu can reopen the menus on this
    // item once its window closes.
    m_lastMenuKeys = it->second.keys;
    m_lastItem = ref;
    // A handler registered in MenuOptions for this ref takes the place of the item's built-in
    // action.
    if (MenuOptions::Handler handler = MenuOptions::instance().item(ref))
        handler();
    else if (it->second.run)
        it->second.run();
}

void frmMenu::RunIcon(int index)
{
    QToolButton* button = icon(index);
    // Disabled and hidden icons do nothing, so preferences and rights hold for icons too.
    if (!button || !button->isEnabled() || button->isHidden())
        return;
    SetHourglass(true);
    MenuRef target = m_iconItems[index];
    // Icon 7 is "Espèces". Its item is QuotBE 0 (Francs) or QuotBE 1 (Euros), depending on the
    // cashIconInFrancs preference.
    if (index == 7)
        target.index = m_cashIconInFrancs ? 0 : 1;
    if (!target.menu.isEmpty()) {
        // The hourglass is cleared before runAction, which checks rights and may show a message.
        SetHourglass(false);
        runAction(target);
        return;
    }
    // Icons without a menu item look up a MenuOptions handler under "Icone" and the icon's number,
    // then fall back to the calculator for 15 and the background choice for 16.
    if (MenuOptions::Handler handler = MenuOptions::instance().item({ QStringLiteral("Icone"), index })) {
        handler();
    } else if (index == 15) {
        Calculatrice();
    } else if (index == 16) {
        DefinitFond(1);
    } else {
        // The notice uses the tooltip, which is empty when the preferences turn tooltips off.
        later(button->toolTip());
    }
    SetHourglass(false);
}

void frmMenu::replayLastMenu()
{
    // The last item is cleared before anything else, so the menus are reopened at most once for
    // each run.
    if (m_lastItem.menu.isEmpty())
        return;
    const MenuRef last = m_lastItem;
    m_lastItem = {};
    m_lastMenuKeys.clear();
    // Reopen the menus down to the last item used, the way its keys did.
    std::vector<QAction*> path;
    // The path is built top menu first. Any item on the way that is missing, or whose action has
    // gone, cancels the reopening.
    for (MenuRef ref = last; !ref.menu.isEmpty();) {
        const auto it = m_items.find(ref);
        if (it == m_items.end() || !it->second.action)
            return;
        path.insert(path.begin(), it->second.action);
        ref = it->second.parent;
    }
    // A path of a single top menu is not reopened. Nor are the menus reopened while the window is
    // unloaded, inactive, or under a modal window or popup.
    if (path.size() < 2 || m_unloaded || !isActiveWindow() || QApplication::activeModalWidget()
        || QApplication::activePopupWidget())
        return;
    // For "&Francs" of "Pièces et &Billets", the bar activates Init., then the Init. menu's active
    // action becomes the submenu, and that submenu's becomes "&Francs". The item is highlighted,
    // not triggered.
    menuBar()->setActiveAction(path.front());
    // m_menuReopened tells the press handling that these menus were opened by the program, not by
    // the user.
    m_menuReopened = true;
    for (size_t k = 1; k < path.size(); ++k)
        if (auto* menu = qobject_cast<QMenu*>(path[k - 1]->menu()))
            menu->setActiveAction(path[k]);
}

void frmMenu::setIconsEnabled(std::initializer_list<int> icons, bool enabled)
{
    // Icon numbers outside the bar are skipped.
    for (int n : icons)
        if (QToolButton* button = icon(n))
            button->setEnabled(enabled);
}

void frmMenu::setCompanyMenusEnabled(bool enabled)
{
    // Every top menu except Général (1000) is covered, together with every icon.
    for (int top = 1001; top <= 1008; ++top)
        if (QAction* action = menuItem(MainMenuName, top))
            action->setEnabled(enabled);
    for (QToolButton* button : m_icons)
        button->setEnabled(enabled);
}

void frmMenu::OuvreMenu()
{
    // The window manager's call once the last child window has closed; the menu reopens once
    // the handler that opened the window has finished.
    OuvreMenu(std::nullopt);
    // The zero-delay timer runs replayLastMenu from the event loop, after the current handler has
    // returned.
    QTimer::singleShot(0, this, [this] { replayLastMenu(); });
}

void frmMenu::OuvreMenu(const std::optional<QString>& toucheDef)
{
    // The bar's layout is held until held.reset(), so the many state changes below lay the bar out
    // only once, before the hourglass clears and the menus reopen.
    std::optional<MenuBarLayoutHeld> held(std::in_place, menuBar());
    ShowStatusMessage({});
    // Général, its items and Sauvegardes are enabled whatever the company's state, so a company
    // can still be chosen, and backups run.
    if (QAction* top = menuItem(MainMenuName, 1000))
        top->setEnabled(true);
    for (int n = 0; n <= 8; ++n)
        if (QAction* action = menuItem(Dossiers, n))
            action->setEnabled(true);
    if (QAction* action = menuItem(Util, 7))
        action->setEnabled(true);
    core::ProgramState& state = core::programState();
    // For a company opened past an error, everything is disabled except Utilitaires, and inside it
    // only Sauvegardes (7) and Réorganisation (8) are enabled.
    if (state.companyOpen() && state.companyStatus == CompanyOpenedAfterError) {
        ShowStatusMessage(QStringLiteral("La société ") + state.companyCode + QStringLiteral(" n'a pas pû être ouverte."));
        setCompanyMenusEnabled(false);
        // What an opening passed over an error is for: reorganise or restore.
        if (QAction* top = menuItem(MainMenuName, 1007))
            top->setEnabled(true);
        for (int n : { 0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 15, 16, 17 })
            if (QAction* action = menuItem(Util, n))
                action->setEnabled(false);
        for (int n : { 7, 8 })
            if (QAction* action = menuItem(Util, n))
                action->setEnabled(true);
    } else if (companyUsable()) {
        // For a usable company, the services open the menus and rights are applied, and then
        // Fenêtre is enabled. With no company open, only Général's part above applies.
        m_services.OuvreMenu();
        applyRights();
        if (QAction* top = menuItem(MainMenuName, 1008))
            top->setEnabled(true);
    }
    held.reset();
    SetHourglass(false);
    // Only a non-empty toucheDef reopens the last menu; std::nullopt and an empty string do not.
    if (toucheDef && !toucheDef->isEmpty())
        replayLastMenu();
}

void frmMenu::applyRights()
{
    // Rights come first and the preferences' greyed items after, so an item greyed by either stays
    // greyed.
    m_services.ApplyRightsToMenus();
    // The preferences' greyed items stay greyed whatever the rights allow.
    for (const auto& [ref, enabled] : m_preferences.enabled)
        if (QAction* action = menuItem(ref.menu, ref.index); action && !enabled)
            action->setEnabled(false);
}

void frmMenu::AfterCompanyOpened()
{
    // The title and the menus are rebuilt even for a company opened past an error. The loading
    // after opening runs only for a usable company.
    Titre();
    OuvreMenu(std::nullopt);
    if (!companyUsable())
        return;
    m_services.TraitementChargement();
    // Icon 13 starts the company's linked application and is named after it.
    if (m_services.linkedApplicationName)
        if (const QString name = m_services.linkedApplicationName(); !name.isEmpty())
            m_icons[13]->setToolTip(name);
    // A company without options of its own shows no "&Options" menu.
    if (QAction* options = menuItem(MainMenuName, 1006))
        if (QMenu* menu = options->menu())
            options->setVisible(!menu->actions().isEmpty());
}

void frmMenu::ShowUtilityMenus()
{
    // This assumes buildMenus has created Util 11 to 13, since the pointers are used unchecked.
    menuItem(Util, 11)->setVisible(true);
    menuItem(Util, 12)->setVisible(true);
    menuItem(Util, 13)->setVisible(true);
}

void frmMenu::InitPreferences()
{
    // The preferences are read through GetPref. Their visible and enabled maps are applied
    // directly to the menu items they name.
    m_preferences = MenuPreferences::compute([this](const QString& key) { return m_services.GetPref(key); });
    for (const auto& [ref, visible] : m_preferences.visible)
        if (QAction* action = menuItem(ref.menu, ref.index))
            action->setVisible(visible);
    for (const auto& [ref, enabled] : m_preferences.enabled)
        if (QAction* action = menuItem(ref.menu, ref.index))
            action->setEnabled(enabled);
    for (int n = 0; n < iconCount(); ++n)
        m_icons[n]->setVisible(!m_preferences.hiddenIcons.count(n));
    for (int n = 0; n < iconCount(); ++n)
        m_icons[n]->setToolTip(m_preferences.tooltips ? QString::fromUtf8(iconSpecs[n].tooltip) : QString());
    m_cashIconInFrancs = m_preferences.cashIconInFrancs;
    core::programState().blackAndWhite = m_preferences.blackAndWhite;
    paymentModeLists() = { m_preferences.customerModes, m_preferences.supplierModes };
    // The preferences never give back what the rights grey.
    if (companyUsable())
        applyRights();
}

void frmMenu::LanceOption(int numDroit, bool flMenu)
{
    Q_UNUSED(flMenu);
    QString notYet;
    // windowOf runs the option's MenuOptions handler. Without one, it keeps a later-version
    // notice, which is shown at the end so that OuvreMenu's clearing of the message bar does not
    // erase it.
    const auto windowOf = [&notYet](int n, const QString& what) {
        if (MenuOptions::Handler handler = MenuOptions::instance().option(n))
            handler();
        else
            notYet = MenuOptions::laterVersionText(what);
    };
    // The options the launcher runs are refused here, before any task is registered.
    if ((numDroit == 56 || numDroit == 65 || numDroit == 66 || numDroit == 3) && !CheckRightGranted(numDroit))
        return;
    switch (numDroit) {
    case 56:
        // The fax database is closed before the export and reopened after the switch.
        m_services.CloseFaxDatabase();
        if (CheckTaskAllowed(56)) {
            windowOf(56, QStringLiteral("Export de données"));
            ReleaseTask(56);
        }
        break;
    case 65:
    case 66:
        // Backup and restore copy the whole company: never while another station has it open.
        if (CheckTaskAllowed(numDroit, QStringLiteral("X \t-1"))) {
            // Icons 13 and 14 are disabled for as long as the copy runs, then enabled again.
            setIconsEnabled({ 13, 14 }, false);
            if (m_services.CheckFolderNotInUse())
                windowOf(numDroit, numDroit == 65 ? QStringLiteral("Sauvegarde") : QStringLiteral("Restauration"));
            setIconsEnabled({ 13, 14 }, true);
            ReleaseTask(numDroit);
        }
        // After a restore that replaced the company, it is closed and chosen again. MenuDossiers
        // then does the menu work, so the fax reopening and OuvreMenu below are skipped by the
        // return.
        if (numDroit == 66 && MenuOptions::instance().takeCompanyReplaced()) {
            const QString restored = core::programState().companyCode;
            if (const auto& company = companySession().companyDatabase()) {
                // The password is asked on the restored company's database before it is unloaded.
                // This happens only when a company database is there.
                frmPassWord login;
                login.GetPassWord(company);
            }
            m_services.UnloadCompany();
            if (companyHooks().releaseTask)
                companyHooks().releaseTask();
            // Unloaded but still named open, the restored company would be left out of the
            // choice and kept without its databases.
            companySession().ForgetCompany();
            // The restored data is opened as any company is (version check, loading): the user
            // is told and finds it chosen in the list.
            if (!restored.isEmpty()) {
                // The code kept before unloading is shown to the user and set to be preselected in
                // the company choice that MenuDossiers opens.
                core::ShowMessage(frmChoixSoc::restoredClosedText(restored), QStringLiteral("Restauration"));
                frmChoixSoc::SelectNext(restored);
            }
            MenuDossiers();
            return;
        }
        break;
    case 3:
        if (CheckTaskAllowed(3, QStringLiteral("X \t-1"))) {
            setIconsEnabled({ 13, 14 }, false);
            if (companyHooks().closeSourceAppRecordsets)
                companyHooks().closeSourceAppRecordsets();
            windowOf(3, QStringLiteral("Réorganisation"));
            // An empty notYet means a handler ran. Only then are attached tables checked and the
            // wait made for FrmUtiReorg to close.
            if (notYet.isEmpty()) {
                // Work tables attached to a source the reorganisation left unreachable go.
                CheckAttachedTables();
                core::WaitForFormClosed(QStringLiteral("FrmUtiReorg"));
            }
            setIconsEnabled({ 13, 14 }, true);
            ReleaseTask(3);
        }
        break;
    default:
        return;
    }
    m_services.OpenFaxDatabase();
    // The menus are reopened only when a company is still open after the option.
    if (core::programState().companyOpen())
        OuvreMenu(std::nullopt);
    if (!notYet.isEmpty())
        ShowStatusMessage(notYet);
}

void frmMenu::DefinitFond(int monChoix)
{
    // Settings are kept per workstation. Station "3" uses the section "Poste : 3" and the picture
    // file dataFolder + "ImgF3.DAT".
    const QString section = QStringLiteral("Poste : ") + core::stationState().stationNumber;
    const QString picture = core::programState().dataFolder + QStringLiteral("ImgF") + core::stationState().stationNumber
        + QStringLiteral(".DAT");
    if (monChoix == 1) {
        QMenu choice(this);
        QAction* colour = choice.addAction(QStringLiteral("&Couleur..."));
        QAction* image = choice.addAction(QStringLiteral("&Image..."));
        QAction* none = choice.addAction(QStringLiteral("&Aucun"));
        // Dismissing the menu, or cancelling either dialog, returns with nothing stored and the
        // background unchanged.
        QAction* chosen = choice.exec(QCursor::pos());
        if (chosen == colour) {
            const QColor c = QColorDialog::getColor(m_mdi->background().color(), this);
            if (!c.isValid())
                return;
            // The colour is stored as a 24-bit decimal number, with pure red giving "16711680".
            // The picture is removed so that the colour shows.
            core::WriteIni(section, QStringLiteral("CouleurFond"), QString::number(c.rgb() & 0xFFFFFF));
            QFile::remove(picture);
        } else if (chosen == image) {
            const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Image de fond"));
            if (file.isEmpty())
                return;
            QFile::remove(picture);
            // Any previous picture is removed first, and the chosen file is copied under the
            // station's name.
            QFile::copy(file, picture);
        } else if (chosen == none) {
            // An empty colour fails toUInt on reading, so the palette's Dark brush comes back.
            core::WriteIni(section, QStringLiteral("CouleurFond"), QString());
            QFile::remove(picture);
        } else {
            return;
        }
    }
    // When the services give their own background handler, it does the applying, and the choice
    // stored above is left to it.
    if (m_services.definitFond) {
        m_services.DefinitFond(monChoix);
        return;
    }
    QBrush brush = QApplication::palette().brush(QPalette::Dark);
    bool ok = false;
    // QColor::fromRgb ignores the alpha of a QRgb, so the 24-bit number stored above reads back
    // opaque.
    const uint rgb = core::ReadIni(section, QStringLiteral("CouleurFond")).toUInt(&ok);
    if (ok)
        brush = QColor::fromRgb(rgb);
    // A loadable picture takes precedence over the stored colour; an unreadable file leaves the
    // colour or the default brush.
    if (QFile::exists(picture))
        if (QPixmap pixmap(picture); !pixmap.isNull())
            brush = QBrush(pixmap);
    m_mdi->setBackground(brush);
}

} // namespace fo::app
