// Rights met on every path to their operation in the running program: the main window's items
// and icons, the option launcher, windows opened by name or by another window's button, the
// print window's printer button; and the menus as the login leaves them, preferences applied.
#include "RunningProgram.h"

#include "admin/ui/FrmPlanning.h"
#include "admin/ui/FrmSauveResto2.h"
#include "admin/ui/MethodeSauve.h"
#include "core/data/Profiles.h"
#include "app/rights/Rights.h"
#include "app/rights/RightsMap.h"
#include "app/shared/SharedUtilityServices.h"
#include "app/startup/ui/NamedWindows.h"
#include "app/startup/ui/frmMenu.h"
#include "core/ui/WindowManager.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "report/engine/ReportServices.h"
#include "report/ui/ReportOutputWindows.h"
#include "report/ui/frmEdtParam.h"
#include "report/ui/frmImprimante.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <array>
#include <map>

namespace {

class RightsPathsEndToEndTest : public fotest::RunningProgram {
protected:
    // The windows shown since the mark, messages of refusal apart.
    QStringList windowsSince(qsizetype mark) const
    {
        QStringList windows;
        for (qsizetype k = mark; k < shown.size(); ++k)
            if (!shown[k].startsWith("frmMessage:"))
                windows << shown[k].section(':', 0, 0);
        return windows;
    }
    QStringList visibleWindows() const
    {
        QStringList names;
        for (QWidget* w : fo::core::loadedWindows())
            if (w->isVisible() && w != fo::core::WindowManager::instance().mainWindow())
                names << w->objectName();
        names.sort();
        return names;
    }
    long refusalsSince(qsizetype mark) const
    {
        long n = 0;
        for (qsizetype k = mark; k < shown.size(); ++k)
            n += shown[k].startsWith("frmMessage:Droit d'accès|") ? 1 : 0;
        return n;
    }
};

class PrinterForRights : public fo::report::PrinterList {
public:
    std::vector<fo::report::PrinterTriple> printers() const override { return { defaultPrinter() }; }
    fo::report::PrinterTriple defaultPrinter() const override
    {
        return { QStringLiteral("Laser"), QStringLiteral("cups"), QStringLiteral("LPT1") };
    }
};

// Every item and icon of the map, its right forbidden alone: greyed, and run anyway (a key, a
// replayed menu) it opens nothing.
TEST_F(RightsPathsEndToEndTest, EveryMappedItemAndIconOpensNothingWithoutItsRight)
{
    QStringList leaks;
    run([&](fo::app::frmMenu& menu) {
        const QStringList before = visibleWindows();
        for (const fo::app::RightsMapEntry& e : fo::app::RightsMap::menuEntries()) {
            const QString item = QString::fromLatin1(e.menuName) + " " + QString::number(e.menuIndex);
            fo::app::LoadUserRights("/" + QString::number(e.right) + "/");
            menu.OuvreMenu(std::nullopt);
            const qsizetype mark = shown.size();
            QAction* action = menu.menuItem(QString::fromLatin1(e.menuName), e.menuIndex);
            if (action && action->isEnabled() && !(e.right == 36 && e.menuIndex == 9))
                leaks << item + " enabled without right " + QString::number(e.right);
            menu.RunItem(QString::fromLatin1(e.menuName), e.menuIndex);
            if (e.icon >= 0) {
                if (menu.icon(e.icon)->isEnabled())
                    leaks << "icon " + QString::number(e.icon) + " enabled";
                menu.RunIcon(e.icon);
            }
            QApplication::processEvents();
            if (!windowsSince(mark).isEmpty() || visibleWindows() != before) {
                leaks << item + " opened " + (windowsSince(mark) + visibleWindows()).join(",");
                for (QWidget* w : fo::core::loadedWindows())
                    if (w->isVisible() && w != &menu && !before.contains(w->objectName()))
                        w->close();
            }
        }
    });
    EXPECT_EQ(leaks, QStringList());
}

// Backup, restore, planning, methods and export forbidden: greyed, and refused by the launcher,
// the windows' own openings and the planning's button that opens the methods.
TEST_F(RightsPathsEndToEndTest, BackupRestorePlanningAndMethodsAreRefusedOnEveryPath)
{
    QStringList opened;
    std::map<int, bool> enabled;
    long refusals = 0;
    bool restored = true;
    QWidget* planning = nullptr;
    QWidget* planningGranted = nullptr;
    QStringList fromPlanning;
    run([&](fo::app::frmMenu& menu) {
        fo::app::LoadUserRights("/56/65/66/67/68/");
        menu.OuvreMenu(std::nullopt);
        for (int index : { 0, 1, 3, 4 })
            enabled[index] = menu.menuItem("UtilS", index)->isEnabled();
        const qsizetype mark = shown.size();
        for (int index : { 0, 1, 3, 4 })
            menu.RunItem("UtilS", index);
        menu.LanceOption(65, true);
        menu.LanceOption(66, true);
        menu.LanceOption(56, true);
        restored = fo::admin::OpenBackupWindow("2", true);
        planning = fo::app::NamedWindowRegistry::instance().open(&menu, "FrmPlanning");
        QWidget* methods = fo::app::NamedWindowRegistry::instance().open(&menu, "MethodeSauve");
        if (methods)
            opened << "MethodeSauve";
        QApplication::processEvents();
        opened += windowsSince(mark);
        refusals = refusalsSince(mark);

        // The planning allowed, the methods not: its button opens nothing.
        fo::app::LoadUserRights("/68/");
        planningGranted = fo::app::NamedWindowRegistry::instance().open(&menu, "FrmPlanning");
        if (auto* window = qobject_cast<fo::admin::FrmPlanning*>(planningGranted)) {
            const qsizetype before = shown.size();
            window->Methode();
            QApplication::processEvents();
            for (QWidget* w : fo::core::loadedWindows())
                if (w->isVisible() && w->objectName() == "MethodeSauve")
                    fromPlanning << "MethodeSauve";
            fromPlanning += windowsSince(before);
            if (refusalsSince(before) != 1)
                fromPlanning << "no refusal";
            window->close();
        }
    });
    for (int index : { 0, 1, 3, 4 })
        EXPECT_FALSE(enabled[index]) << "UtilS " << index;
    EXPECT_EQ(opened, QStringList());
    EXPECT_FALSE(restored);
    EXPECT_EQ(planning, nullptr);
    // The launcher three times, the backup window, the planning and the methods by name.
    EXPECT_EQ(refusals, 6) << shown.join("\n").toStdString();
    EXPECT_NE(planningGranted, nullptr);
    EXPECT_EQ(fromPlanning, QStringList());
}

// A planning or a method window opened with its right writes nothing once the right is withdrawn
// (another station's rights editor).
TEST_F(RightsPathsEndToEndTest, APlanningOrMethodWindowWritesNothingOnceItsRightIsWithdrawn)
{
    long refusals = 0;
    bool planningOpen = false;
    QString method = "?";
    run([&](fo::app::frmMenu& menu) {
        auto* planning = qobject_cast<fo::admin::FrmPlanning*>(fo::app::NamedWindowRegistry::instance().open(&menu, "FrmPlanning"));
        auto* methods = qobject_cast<fo::admin::MethodeSauve*>(fo::app::NamedWindowRegistry::instance().open(&menu, "MethodeSauve"));
        ASSERT_TRUE(planning && methods);
        fo::app::LoadUserRights("/67/68/");
        const qsizetype mark = shown.size();
        planning->Valider();
        planningOpen = planning->isVisible();
        methods->Nom->setEditText("Retirée");
        methods->Saisie->setText(QDir::tempPath());
        methods->Valider();
        methods->Supprimer();
        method = fo::core::ReadIni("Méthode 0", "Nom");
        refusals = refusalsSince(mark);
        planning->close();
        methods->close();
    });
    EXPECT_TRUE(planningOpen) << "a written planning closes its window";
    EXPECT_EQ(method, "");
    EXPECT_EQ(refusals, 3) << shown.join("\n").toStdString();
}

// The printer definitions forbidden: the menu and icon are greyed, and the printers window opened
// from the print window chooses a printer but neither changes a driver's settings nor the fast
// text sequences every station shares.
TEST_F(RightsPathsEndToEndTest, ThePrintWindowsPrinterButtonLeavesThePrinterDefinitionsToRight52)
{
    PrinterForRights printers;
    const fo::report::ReportServices saved = fo::report::reportServices();
    std::vector<std::array<bool, 3>> seen; // Options, Rapide, Valider
    bool menuEnabled = true, iconEnabled = true, textModeOpened = true;
    long refusals = 0;
    answer = [&](QWidget* w) {
        if (auto* printersWindow = qobject_cast<fo::report::frmImprimante*>(w)) {
            seen.push_back({ printersWindow->btnOptions->isEnabled(), printersWindow->btnRapide->isEnabled(),
                printersWindow->btnValider->isEnabled() });
            // F4 pressed all the same while the right is forbidden.
            if (seen.size() == 1)
                QTest::keyClick(printersWindow, Qt::Key_F4);
            printersWindow->btnQuitter->click();
            return true;
        }
        return false;
    };
    run([&](fo::app::frmMenu& menu) {
        fo::report::reportServices().printers = &printers;
        fo::app::LoadUserRights("/52/");
        menu.OuvreMenu(std::nullopt);
        menuEnabled = menu.menuItem("Util", 3)->isEnabled();
        iconEnabled = menu.icon(17)->isEnabled();
        {
            fo::report::frmEdtParam launch(&menu);
            launch.btnImprimante->click();
        }
        const qsizetype mark = shown.size();
        textModeOpened = fo::report::OpenTextModeWindow(printers.defaultPrinter(), &menu) != nullptr;
        refusals = refusalsSince(mark);
        fo::app::LoadUserRights({});
        menu.OuvreMenu(std::nullopt);
        {
            fo::report::frmEdtParam launch(&menu);
            launch.btnImprimante->click();
        }
    });
    fo::report::reportServices() = saved;
    EXPECT_FALSE(menuEnabled);
    EXPECT_FALSE(iconEnabled);
    ASSERT_EQ(seen.size(), 2u) << shown.join("\n").toStdString();
    EXPECT_EQ(seen[0], (std::array<bool, 3> { false, false, true }));
    EXPECT_EQ(seen[1], (std::array<bool, 3> { true, true, true }));
    EXPECT_FALSE(textModeOpened);
    EXPECT_EQ(refusals, 1);
    EXPECT_FALSE(shown.join("\n").contains("frmModeTexte")) << "F4 opened the sequences";
}

// Parameters of an opening by name under one row of the rights map: the row's conditions, and
// for the others a value the window takes.
fo::app::WindowParameters parametersOf(const fo::app::NamedWindowRight& row, const QStringList& taken)
{
    fo::app::WindowParameters p;
    for (const QString& condition : QString::fromLatin1(row.when).split(',', Qt::SkipEmptyParts))
        p[condition.section('=', 0, 0)] = condition.section('=', 1);
    const QString mode = p.value("TypeModeP");
    const QMap<QString, QString> kinds { { "E", "E" }, { "C", "S" }, { "L", "E" }, { "T", "C" } };
    const QMap<QString, QString> others { { "TypeTiers", "C" }, { "OptionEdi", "0" }, { "Monnaie", "E" },
        { "TypeRem", kinds.value(mode) }, { "TypeEdition", "0" }, { "TypePurge", "ECH" } };
    for (const QString& name : taken)
        if (!p.contains(name))
            p[name] = others.value(name);
    return p;
}

// Closes what a scenario opened, the main window left working.
void closeAllBut(QWidget* main)
{
    for (QWidget* w : fo::core::loadedWindows())
        if (w != main && w->isVisible())
            w->close();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Every window the registry knows, opened by name under each row of its rights: refused without
// the right, opened with it, and once loaded and closed, not brought back when the right goes.
// A window the rights map does not name fails here.
TEST_F(RightsPathsEndToEndTest, EveryWindowOpenedByNameMeetsItsRightLoadedOrNot)
{
    QStringList faults;
    int cells = 0;
    run([&](fo::app::frmMenu& menu) {
        fo::app::NamedWindowRegistry& registry = fo::app::NamedWindowRegistry::instance();
        const QStringList names = registry.names();
        for (const QString& name : names) {
            std::vector<fo::app::NamedWindowRight> rows;
            for (const fo::app::NamedWindowRight& row : fo::app::RightsMap::namedWindowRights())
                if (name.compare(QLatin1String(row.window), Qt::CaseInsensitive) == 0)
                    rows.push_back(row);
            if (rows.empty())
                faults << name + ": not in the rights map";
            for (const fo::app::NamedWindowRight& row : rows) {
                if (row.right == fo::app::RightsMap::FreeWindow)
                    continue;
                const fo::app::WindowParameters p = parametersOf(row, registry.parameters(name));
                const QString cell = name + " " + QString::fromLatin1(row.when) + " (" + QString::number(row.right) + ")";
                const QString forbidden = "/" + QString::number(row.right) + "/";
                ++cells;

                fo::app::LoadUserRights(forbidden);
                qsizetype mark = shown.size();
                if (registry.open(&menu, name, p) || !windowsSince(mark).isEmpty())
                    faults << cell + ": opened without its right";
                if (refusalsSince(mark) != 1)
                    faults << cell + ": no refusal";

                fo::app::LoadUserRights({});
                QPointer<QWidget> window = registry.open(&menu, name, p);
                QApplication::processEvents();
                if (!window) {
                    faults << cell + ": not opened with its right";
                    closeAllBut(&menu);
                    continue;
                }
                window->close();
                QApplication::processEvents();

                fo::app::LoadUserRights(forbidden);
                mark = shown.size();
                QWidget* again = registry.open(&menu, name, p);
                QApplication::processEvents();
                if (again || (window && window->isVisible()))
                    faults << cell + ": its loaded copy came back without its right";
                if (refusalsSince(mark) != 1)
                    faults << cell + ": no refusal once loaded";
                fo::app::LoadUserRights({});
                closeAllBut(&menu);
            }
        }
    });
    EXPECT_EQ(faults, QStringList()) << shown.join("\n").toStdString();
    EXPECT_GE(cells, 40);
}

// Logged in without the transfers' remittance: the preferences applied after the rights at the
// opening ("MENUFOU" showing the supplier items) leave it greyed, as they do when they change.
TEST_F(RightsPathsEndToEndTest, ThePreferencesNeverGiveBackAnItemTheRightsGrey)
{
    bool afterLogin = true, afterPreferences = true, supplierShown = false;
    long refusals = 0;
    run([&](fo::app::frmMenu& menu) {
        fo::app::sharedUtilityServices().PutPref("MENUFOU", "O");
        // The opening's order: rights, menus, then the preferences.
        fo::app::LoadUserRights("/29/");
        menu.OuvreMenu(std::nullopt);
        menu.InitPreferences();
        afterLogin = menu.menuItem("QuotB", 7)->isEnabled();
        supplierShown = menu.menuItem("regl", 1)->isVisible() && menu.menuItem("regl", 1)->isEnabled();
        const qsizetype mark = shown.size();
        menu.RunItem("QuotB", 7);
        refusals = refusalsSince(mark) + long(windowsSince(mark).size()) * 100;
        menu.InitPreferences();
        afterPreferences = menu.menuItem("QuotB", 7)->isEnabled();
    });
    EXPECT_FALSE(afterLogin);
    EXPECT_FALSE(afterPreferences);
    EXPECT_TRUE(supplierShown);
    EXPECT_EQ(refusals, 0) << "a greyed item runs nothing";
}

} // namespace
