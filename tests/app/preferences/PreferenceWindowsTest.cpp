// The preferences windows: the section tree and the preferences grid over a small catalogue.
#include "app/preferences/PreferenceCatalogue.h"
#include "app/preferences/PreferenceStore.h"
#include "app/preferences/ui/FrmPreference.h"
#include "app/preferences/ui/frmPrefvisu.h"
#include "core/ui/WindowManager.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace fo::app;
using fo::forms::ModalAnswer;
using fo::forms::ModalAnswers;

namespace {

// Stands as the window that opened the preferences. It counts InitPreferences calls so the tests
// can check that only a successful Valider notifies it, and only once.
class Opener : public QWidget, public PreferencesParent {
public:
    void InitPreferences() override { ++initCalls; }
    int initCalls = 0;
};

// Each test gets a fresh temporary directory holding the catalogue and StePref.Dat, a store over
// that directory, and a context that every window of the test shares.
class PreferenceWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resetting the window manager here and again in TearDown means windows registered by one
        // test are not seen by the next.
        fo::core::WindowManager::instance().reset();
        // The catalogue text is written out as the preferences definition file in the temporary
        // directory. It is fatal on failure because every rowOf lookup below depends on those
        // rows.
        ASSERT_TRUE(PreferenceCatalogue::writePreferenDat(
            QStringLiteral(FO_TEST_DATA_DIR "/prefwin_catalogue.txt"), dir.path())
                        .ok());
        // The workstation code "03" is what PerWorkstationRowsAreStoredForThisWorkstation expects
        // to find in the key "[MULTIRIB;03]".
        store = PreferenceStore(dir.path(), dir.path(), QStringLiteral("03"));
        context.store = &store;
        // With the interface right granted, rows that need it take input.
        // RowsWithoutRightOrConditionRefuseInput clears it to see them refuse.
        context.interfaceRight = true;
        // Each account check is recorded as "id>value", for example "BANQUEP>BNP", and answers
        // acceptAccounts. Clearing that flag before type() makes the window refuse the entry.
        context.checkPreferenceAccounts
            = [this](QWidget*, const QString& id, const QString&, const QString& v) {
                  checked << id + u'>' + v;
                  return acceptAccounts;
              };
    }
    void TearDown() override
    {
        // window is a QPointer, so it reads null once the window has been destroyed. Only a window
        // still alive is closed.
        if (window)
            window->close();
        fo::core::WindowManager::instance().reset();
    }

    // Replaces the tracked window with a new one over the same context. Tests close the previous
    // window first, or it has closed itself through Valider or Quitter. The section string may
    // name a folder such as "REGLEMENT", one leaf, or several joined by '@'.
    FrmPreference* open(const QString& section)
    {
        window = new FrmPreference(context);
        window->Affiche(&opener, section);
        return window;
    }
    // This is a linear search on the definition id, returning -1 when no row has it. The title row
    // has an empty id, so rowOf("") finds it.
    int rowOf(const QString& id) const
    {
        const auto& rows = window->sheet().rows();
        for (int i = 0; i < int(rows.size()); ++i)
            if (rows[i].definition.id == id)
                return i;
        return -1;
    }
    // Types into the value cell of the row, then leaves it for the next row.
    void type(const QString& id, const QString& text)
    {
        const int row = rowOf(id);
        ASSERT_GE(row, 0) << id.toStdString();
        window->Grille->setCurrentCell(row, FrmPreference::ColValeur);
        // Fails at once if the row refuses input, for example a row without the right or with an
        // unmet condition, since editedRow stays -1.
        ASSERT_EQ(window->editedRow(), row) << id.toStdString();
        window->Saisie->setText(text);
        // Leaving the row is what submits the typed text to the row's checks. Row 0 jumps to row 1
        // so that the cursor really moves.
        window->Grille->setCurrentCell(row == 0 ? 1 : 0, FrmPreference::ColValeur);
    }
    QString stored() const
    {
        // The raw StePref.Dat is read as Latin-1, giving an empty string when the file is absent.
        // Lines look like "[ID]value\r\n", or "[ID;03]value\r\n" for a workstation row.
        QFile f(dir.filePath(QStringLiteral("StePref.Dat")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    // Declared first, so it is destroyed after every other member.
    fo::forms::ScopedModalAnswers answers { true };
    QTemporaryDir dir;
    PreferenceStore store;
    PreferenceWindowContext context;
    Opener opener;
    // A QPointer rather than a raw pointer, because Valider and Quitter can make the window go
    // away before TearDown.
    QPointer<FrmPreference> window;
    QStringList checked;
    bool acceptAccounts = true;
};

// Returns the column-0 labels of the direct children, in order. Called with invisibleRootItem(),
// it lists the top-level items.
QStringList texts(const QTreeWidgetItem* parent)
{
    QStringList out;
    for (int i = 0; i < parent->childCount(); ++i)
        out << parent->child(i)->text(0);
    return out;
}

TEST_F(PreferenceWindowsTest, TreeListsTheSectionsAndOpensTheChosenOne)
{
    frmPrefvisu tree(context);
    QStringList shownRows;
    QString openedSection, openedTitle;
    // Queued answers are consumed in order: first this action while the tree is shown, then the
    // "Quitter" caption that ends Affiche. unanswered() being 0 afterwards shows both were used.
    ModalAnswers::push(ModalAnswer::action([&](QWidget*) {
        QTreeWidget* arbre = tree.Arbre;
        ASSERT_EQ(arbre->topLevelItemCount(), 2);
        EXPECT_EQ(texts(arbre->invisibleRootItem()), (QStringList { "Règlement", "Remises" }));
        QTreeWidgetItem* reglement = arbre->topLevelItem(0);
        EXPECT_EQ(arbre->currentItem(), reglement);
        EXPECT_FALSE(reglement->isExpanded()); // no section asked
        EXPECT_EQ(texts(reglement), (QStringList { "Pointage", "Saisie" }));

        // On a folder, btnSaisir only expands it and opens no preferences window.
        tree.btnSaisir->click(); // on a closed folder: opens it
        EXPECT_TRUE(reglement->isExpanded());
        EXPECT_EQ(tree.preferenceWindow(), nullptr);

        arbre->setCurrentItem(reglement->child(1));
        tree.btnSaisir->click();
        FrmPreference* prefs = tree.preferenceWindow();
        ASSERT_NE(prefs, nullptr);
        EXPECT_TRUE(prefs->isVisible());
        // The tree stays disabled while its preferences window is open and is enabled again once
        // that window quits.
        EXPECT_FALSE(tree.isEnabled()); // the tree waits for its preferences window
        openedSection = prefs->section();
        openedTitle = prefs->windowTitle();
        // The first row is the section title ("Saisie"), followed by the section's preferences.
        for (int r = 0; r < prefs->Grille->rowCount(); ++r)
            shownRows << prefs->Grille->item(r, FrmPreference::ColLibelle)->text();
        prefs->btnQuitter->click();
        EXPECT_TRUE(tree.isEnabled());
    }));
    ModalAnswers::push(ModalAnswer::caption(QStringLiteral("Quitter")));
    tree.Affiche(&opener);
    EXPECT_FALSE(tree.isVisible());
    EXPECT_EQ(ModalAnswers::unanswered(), 0);
    // The section id joins the folder and leaf in capitals, while the window title is the leaf's
    // label.
    EXPECT_EQ(openedSection, QStringLiteral("REGLEMENT/SAISIE"));
    EXPECT_EQ(openedTitle, QStringLiteral("Saisie"));
    EXPECT_EQ(
        shownRows, (QStringList { "Saisie", "Plusieurs RIB par client", "Journal de banque par défaut" }));
}

TEST_F(PreferenceWindowsTest, TreeOnASectionShowsOnlyItExpanded)
{
    frmPrefvisu tree(context);
    QStringList top;
    bool expanded = false;
    ModalAnswers::push(ModalAnswer::action([&](QWidget*) {
        top = texts(tree.Arbre->invisibleRootItem());
        expanded = tree.Arbre->topLevelItem(0)->isExpanded();
        tree.close();
    }));
    // "reglement" in lower case still selects the "REGLEMENT" folder, which is then the only
    // top-level item and is shown expanded.
    tree.Affiche(&opener, QStringLiteral("reglement"));
    EXPECT_EQ(top, (QStringList { "Règlement" }));
    EXPECT_TRUE(expanded);
}

void key(QWidget* w, int k)
{
    // Only a key press is sent, directly to the widget, so the result does not depend on which
    // widget has focus.
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST_F(PreferenceWindowsTest, TreeKeysTurnFoldersAndOpenLeaves)
{
    frmPrefvisu tree(context);
    QStringList steps;
    ModalAnswers::push(ModalAnswer::action([&](QWidget*) {
        QTreeWidgetItem* reglement = tree.Arbre->topLevelItem(0);
        // Records 1 or 0 after each key. The expected trace is Return opens, Space closes, Plus
        // opens and Minus closes.
        auto state = [&] { steps << QString::number(reglement->isExpanded()); };
        key(tree.Arbre, Qt::Key_Return);
        state();
        key(tree.Arbre, Qt::Key_Space);
        state();
        key(tree.Arbre, Qt::Key_Plus);
        state();
        key(tree.Arbre, Qt::Key_Minus);
        state();
        // The second top-level item opens its own window: Return gives section "REMISE" with 2
        // grid rows, although its label is "Remises".
        tree.Arbre->setCurrentItem(tree.Arbre->topLevelItem(1));
        key(tree.Arbre, Qt::Key_Return);
        if (FrmPreference* prefs = tree.preferenceWindow()) {
            steps << prefs->section() + u':' + QString::number(prefs->Grille->rowCount());
            prefs->close();
        }
        tree.close();
    }));
    tree.Affiche(&opener);
    EXPECT_EQ(steps, (QStringList { "1", "0", "1", "0", "REMISE:2" }));
}

TEST_F(PreferenceWindowsTest, DefaultValueGoesIntoTheCellAndRetestsConditions)
{
    // Preloads the stored value "M", which the POINT row shows as "Manuel".
    QFile f(dir.filePath(QStringLiteral("StePref.Dat")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[POINT]M\r\n");
    f.close();
    open(QStringLiteral("REGLEMENT/POINTAGE"));
    const int point = rowOf(QStringLiteral("POINT"));
    const int complete = rowOf(QStringLiteral("POINT100"));
    window->Grille->setCurrentCell(point, FrmPreference::ColValeur);
    EXPECT_EQ(window->Saisie->text(), QStringLiteral("Manuel"));
    // btnDefaut only replaces the input with the default, "Automatique", and stores nothing.
    window->btnDefaut->click();
    EXPECT_EQ(window->Saisie->text(), QStringLiteral("Automatique"));
    // POINT100 needs POINT to be "A". It now takes input, so conditions are tested against the
    // pending default rather than the stored "M".
    window->Grille->setCurrentCell(complete, FrmPreference::ColValeur);
    EXPECT_EQ(window->editedRow(), complete);
    EXPECT_EQ(store.GetPref(QStringLiteral("POINT")), QStringLiteral("M")); // stored by Valider only
}

TEST_F(PreferenceWindowsTest, F4OpensTheRowLookupAndItsChoiceBecomesTheInput)
{
    QStringList lookups;
    // The lookup receives the row's lookup code and the window, and answers through
    // SetLookupChoice, whose value replaces the input.
    context.showPreferenceLookup = [&](const QString& code, FrmPreference* w) {
        lookups << code;
        w->SetLookupChoice(QStringLiteral("BQ1"));
    };
    open(QStringLiteral("REGLEMENT/SAISIE"));
    window->Grille->setCurrentCell(rowOf(QStringLiteral("MULTIRIB")), FrmPreference::ColValeur);
    ASSERT_EQ(window->Saisie->text(), QStringLiteral("Non"));
    // No lookup on that row: F4 drops the field's choices, as anywhere else.
    key(window->Saisie, Qt::Key_F4);
    // The field's choices appear as a QMenu popup. Typing "o" picks "Oui" and closes the popup.
    auto* list = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(list, nullptr);
    QTest::keyClicks(list, "o");
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(window->Saisie->text(), QStringLiteral("Oui"));
    window->Grille->setCurrentCell(rowOf(QStringLiteral("BANQUEP")), FrmPreference::ColValeur);
    window->Saisie->setFocus();
    key(window->Saisie, Qt::Key_F4);
    // Only BANQUEP has a lookup, with code "JOU". The earlier F4 on MULTIRIB did not reach it.
    EXPECT_EQ(lookups, QStringList { "JOU" });
    EXPECT_EQ(window->Saisie->text(), QStringLiteral("BQ1"));
}

TEST_F(PreferenceWindowsTest, RowsWithoutRightOrConditionRefuseInput)
{
    QFile f(dir.filePath(QStringLiteral("StePref.Dat")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[POINT]M\r\n");
    f.close();

    // Sections joined by '@' open together in one grid, each under its own title row.
    open(QStringLiteral("REGLEMENT/POINTAGE@REGLEMENT/SAISIE@REMISE"));
    struct Case {
        const char* id;
        bool takesInput;
    } cases[] = {
        { "", false }, // the title
        { "POINT", true },
        { "POINT100", false }, // POINT is not "A"
        { "REMIS", false }, // cannot be changed
        { "MULTIRIB", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const int row = rowOf(QString::fromUtf8(c.id));
        ASSERT_GE(row, 0);
        window->Grille->setCurrentCell(row, FrmPreference::ColValeur);
        // A refused row leaves editedRow at -1 and keeps the input field hidden.
        EXPECT_EQ(window->editedRow(), c.takesInput ? row : -1);
        EXPECT_EQ(window->Saisie->isVisible(), c.takesInput);
    }

    // Setting POINT back to "A" opens POINT100 at once, before anything is stored.
    type(QStringLiteral("POINT"), QStringLiteral("Automatique"));
    // The condition is now met by the typed "A" while the store still holds "M", so changing a
    // value in the grid is enough to unlock a dependent row.
    window->Grille->setCurrentCell(rowOf(QStringLiteral("POINT100")), FrmPreference::ColValeur);
    EXPECT_EQ(window->editedRow(), rowOf(QStringLiteral("POINT100")));
    EXPECT_EQ(store.readValue(QStringLiteral("POINT"), false), QStringLiteral("M"));

    // Without right 2 only the per-workstation row takes input.
    window->close();
    // Without the interface right, POINT refuses input while the per-workstation MULTIRIB row
    // still accepts it.
    context.interfaceRight = false;
    open(QStringLiteral("REGLEMENT"));
    window->Grille->setCurrentCell(rowOf(QStringLiteral("POINT")), FrmPreference::ColValeur);
    EXPECT_EQ(window->editedRow(), -1);
    window->Grille->setCurrentCell(rowOf(QStringLiteral("MULTIRIB")), FrmPreference::ColValeur);
    EXPECT_EQ(window->editedRow(), rowOf(QStringLiteral("MULTIRIB")));
}

TEST_F(PreferenceWindowsTest, ValidationStoresTheRowsAndCallsTheParent)
{
    open(QStringLiteral("REGLEMENT"));
    // The comma decimal "2,5" is accepted and stored as typed.
    type(QStringLiteral("POINTOLE"), QStringLiteral("2,5"));
    type(QStringLiteral("POINT"), QStringLiteral("Manuel"));
    EXPECT_EQ(opener.initCalls, 0);
    window->btnValider->click();
    // Valider closes the window, which may already be destroyed, so the check goes through the
    // QPointer.
    EXPECT_FALSE(window && window->isVisible());
    EXPECT_EQ(opener.initCalls, 1);
    // Text typed as a choice label is stored as its code: "Manuel" becomes "M".
    EXPECT_EQ(store.GetPref(QStringLiteral("POINTOLE")), QStringLiteral("2,5"));
    EXPECT_EQ(store.GetPref(QStringLiteral("POINT")), QStringLiteral("M"));

    // Quitter keeps nothing and tells nobody.
    open(QStringLiteral("REGLEMENT"));
    // This second window replaces the first one, which Valider already closed.
    type(QStringLiteral("POINT"), QStringLiteral("Automatique"));
    window->btnQuitter->click();
    EXPECT_EQ(store.GetPref(QStringLiteral("POINT")), QStringLiteral("M"));
    EXPECT_EQ(opener.initCalls, 1);
}

TEST_F(PreferenceWindowsTest, RefusedEntriesKeepTheCursorAndTheOldValue)
{
    open(QStringLiteral("REGLEMENT"));
    const int banque = rowOf(QStringLiteral("BANQUEP"));
    const int tolerance = rowOf(QStringLiteral("POINTOLE"));

    acceptAccounts = false;
    // A refused account keeps the cursor on the row and puts back the old value, which is empty
    // here, in both the sheet and the input. checked shows the callback ran exactly once.
    type(QStringLiteral("BANQUEP"), QStringLiteral("BNP"));
    EXPECT_EQ(checked, QStringList { "BANQUEP>BNP" });
    EXPECT_EQ(window->Grille->currentRow(), banque);
    EXPECT_EQ(window->sheet().rows()[banque].value, QString());
    EXPECT_EQ(window->Saisie->text(), QString());

    // No number: the entry error is shown and the cursor stays.
    acceptAccounts = true;
    // Answers the entry-error message box. pending() reaching 0 proves the box was shown.
    ModalAnswers::push(ModalAnswer::position(1));
    type(QStringLiteral("POINTOLE"), QStringLiteral("abc"));
    EXPECT_EQ(ModalAnswers::pending(), 0);
    EXPECT_EQ(window->Grille->currentRow(), tolerance);

    // Validation is refused the same way: nothing stored, the parent not called.
    ModalAnswers::push(ModalAnswer::position(1));
    // Valider repeats the same check on the invalid tolerance, so it shows the error again and the
    // window stays open.
    window->btnValider->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(opener.initCalls, 0);
    // The stored tolerance is still "0", since neither the refused entry nor the refused
    // validation wrote anything.
    EXPECT_EQ(store.GetPref(QStringLiteral("POINTOLE")), QStringLiteral("0"));
}

TEST_F(PreferenceWindowsTest, PerWorkstationRowsAreStoredForThisWorkstation)
{
    open(QStringLiteral("REGLEMENT/SAISIE"));
    type(QStringLiteral("MULTIRIB"), QStringLiteral("Oui"));
    window->btnValider->click();
    // The per-workstation value goes under the key suffixed with this store's workstation code,
    // and no plain [MULTIRIB] key is written.
    EXPECT_TRUE(stored().contains(QStringLiteral("[MULTIRIB;03]O\r\n")));
    EXPECT_FALSE(stored().contains(QStringLiteral("[MULTIRIB]")));
    PreferenceStore other(dir.path(), dir.path(), QStringLiteral("04"));
    // A store for workstation "04" does not see the "03" value and reads "N".
    EXPECT_EQ(other.GetPref(QStringLiteral("MULTIRIB")), QStringLiteral("N"));
    EXPECT_EQ(store.GetPref(QStringLiteral("MULTIRIB")), QStringLiteral("O"));
}

} // namespace
