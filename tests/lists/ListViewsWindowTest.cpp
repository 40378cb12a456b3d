// The list window's views, presentation menus, column changes and searches, driven as a user
// drives them, every modal window answered.
#include "ListTestSupport.h"

#include <QRegularExpression>
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "core/ui/frmInput.h"
#include "lists/FieldChoices.h"
#include "lists/ViewStore.h"
#include "lists/ui/ListDialogs.h"
#include "lists/ui/frmPopupMenu.h"
#include "lists/ui/frmQELListe.h"
#include "platform/dao/Connection.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace fo::lists;
using fo::forms::ModalAnswer;
using fo::forms::ModalAnswers;
using fo::vb::Variant;

namespace {

// Button description handed unchanged to every Init call in open(); the tests read nothing back
// from it.
const QString Buttons = QStringLiteral("1,&Fermer,Ech,27");

// Answers each modal window with the next action; message texts are kept.
class Answers {
public:
    // Each test builds one Answers before opening windows; the constructor clears any queued
    // answers and installs a handler, and the destructor clears again, so the handler's captured
    // this never outlives the object.
    Answers()
    {
        ModalAnswers::clear();
        // The handler runs for each modal window: message windows are logged and answered on the
        // spot, any other window consumes the oldest queued action, and with the queue empty it
        // returns false, so the window is not reported as answered.
        ModalAnswers::setHandler([this](QWidget* w) {
            // Message windows are recognised by their class or by their object name, so both kinds
            // are logged and answered the same way.
            if (w->inherits("fo::forms::QelMessage") || w->objectName() == QLatin1String("frmMessage")) {
                QStringList parts;
                // Every non-empty label joins the logged text, separated by '|', so a test can
                // look for any phrase of the message with contains().
                for (QLabel* l : w->findChildren<QLabel*>())
                    if (!l->text().isEmpty())
                        parts << l->text();
                messages << parts.join(QLatin1Char('|'));
                // Tries the button captioned messageAnswer first; a message without such a button
                // falls back to button position 1.
                return ModalAnswer::caption(messageAnswer).apply(w) || ModalAnswer::position(1).apply(w);
            }
            // Actions are consumed in the order they were queued, so a test queues them in the
            // order its windows will appear.
            if (actions.empty())
                return false;
            auto act = actions.front();
            // Removed before it runs, so a window that this action opens in turn meets the next
            // queued action rather than this one.
            actions.erase(actions.begin());
            act(w);
            return true;
        });
    }
    ~Answers() { ModalAnswers::clear(); }
    // Queues an answer for a frmInput prompt: the text is typed and validated. The ASSERT leaves
    // only the lambda, not the test, when the window is of another type.
    void input(const QString& text)
    {
        actions.push_back([text](QWidget* w) {
            auto* input = qobject_cast<fo::core::frmInput*>(w);
            ASSERT_NE(nullptr, input);
            input->txt->setText(text);
            input->btnValider->click();
        });
    }
    // Queues the choice of an item, by its exact text including any '&', from a popup menu or from
    // any of its submenus.
    void menuItem(const QString& text)
    {
        actions.push_back([text](QWidget* w) {
            auto* menu = qobject_cast<QMenu*>(w);
            ASSERT_NE(nullptr, menu);
            QList<QAction*> all = menu->actions();
            // The loop bound is re-read on each pass, so submenu actions appended to all are
            // searched after the top level, breadth first; a top level of three items whose second
            // has a two-item submenu is searched as five.
            for (int i = 0; i < all.size(); ++i) {
                if (all[i]->menu())
                    all << all[i]->menu()->actions();
                // The item must be enabled: a disabled one is reported as a failure but still
                // triggered, so the test carries on.
                if (all[i]->text() == text) {
                    EXPECT_TRUE(all[i]->isEnabled()) << text.toStdString();
                    all[i]->trigger();
                    // Closed after the trigger so the modal popup returns control to the code that
                    // showed it.
                    menu->close();
                    return;
                }
            }
            // No item matched: the failure is recorded and the menu closed so the test does not
            // wait on it.
            ADD_FAILURE() << "no item " << text.toStdString();
            menu->close();
        });
    }
    // Pending answers for non-message windows, oldest first; tests push their own lambdas here or
    // clear it.
    std::vector<std::function<void(QWidget*)>> actions;
    // Text of every message window met, in order, one entry per window.
    QStringList messages;
    // Caption of the button pressed on each message window; a test may change it before the
    // message appears.
    QString messageAnswer = QStringLiteral("Oui");
};

// Fixture for the list tests: a company database holding 150 due dates and at most one list
// window, opened by open() and destroyed in TearDown.
class ListViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixes the station identifier so every test runs as the same station.
        fo::core::stationState().computerIdentifier = QStringLiteral("POSTE-A");
        // Switched on for each test and off again in TearDown.
        ModalAnswers::setAnswersRequired(true);
        const QString table = company.db->sqlTable(QStringLiteral("Echeance")).qualified();
        // A recursive query inserts rows for i from 1 to 150: Tiers cycles C0 to C6 (i % 7),
        // DateEch cycles 30 consecutive values, Montant is i × 1.25 (1.25 to 187.50), and Libelle
        // and Notes carry i, so the twelfth row is L12 with 15.
        company.db->connection().exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150) "
                           "INSERT INTO %1 (Tiers, DateEch, Montant, Libelle, Notes) SELECT 'C' || (i % 7), "
                           "45292 + (i % 30), i * 1.25, 'L' || i, 'note ' || i FROM n")
                .arg(table));
    }
    void TearDown() override
    {
        // The window is destroyed before the unanswered count is checked and before answers stop
        // being required.
        list.reset();
        // Every modal window met during the test must have been answered.
        EXPECT_EQ(0, ModalAnswers::unanswered());
        ModalAnswers::setAnswersRequired(false);
        ModalAnswers::clear();
    }
    // Opens the list on view type LECHC of table Echeance with sql; the tests below show that once
    // a view is stored, its statement is shown rather than sql.
    void open(const QString& sql)
    {
        list = std::make_unique<frmQELListe>();
        // The test drives the ticks: the real timer, firing during its event processing on a slow
        // machine, would tick beside them.
        list->timer().blockSignals(true);
        // Init receives the view type, the table, the statement and Buttons; every other argument
        // is the same in each test.
        list->Init(QStringLiteral("LECHC"), QString(), QStringLiteral("Echeance"), sql, Buttons, nullptr,
            true, false, false, QString(), QString(), 0, QStringLiteral("frmMenu"), QStringLiteral("ClsEch"));
        list->resize(700, 400);
        list->show();
        // Events are processed at most five times, stopping as soon as a view id is set, that is
        // IdVue() is no longer negative.
        for (int i = 0; i < 5 && list->IdVue() < 0; ++i)
            QApplication::processEvents();
        // Stopped after the opening events so that no tick runs later in the test.
        list->timer().stop();
    }
    // Closes and destroys the window before building a new one, so the new window reads back
    // whatever the old one stored.
    void reopen(const QString& sql)
    {
        list->close();
        list.reset();
        open(sql);
    }
    // Column titles in display order, so a whole layout is compared in one assertion.
    QStringList titles() const
    {
        QStringList t;
        for (const ListColumn& c : list->columns())
            t << c.title;
        return t;
    }

    liststest::CompanyDatabase company;
    // Reset in TearDown and in reopen; null until the first open().
    std::unique_ptr<frmQELListe> list;
};

// Each presentation change goes through the option menu commands, then the window is reopened on
// another statement to show that all of them come back with the stored view.
TEST_F(ListViews, PresentationIsSavedAndReappliedWithItsView)
{
    Answers answers;
    open(QStringLiteral("SELECT NumEch, Libelle, Montant FROM Echeance ORDER BY NumEch"));
    ASSERT_EQ(3u, list->columns().size());
    // The first opening made up the entries and stored them at once.
    EXPECT_FALSE(list->presentationModified());

    // A tab inside a title is kept: the reopened titles show it unchanged.
    answers.input(QStringLiteral("Libellé\tlong"));
    // The second argument is the column: 1 is Libelle here, 2 is Montant.
    list->optionCommand(frmPopupMenu::PresTitle, 1);
    answers.input(QStringLiteral("0.0"));
    list->optionCommand(frmPopupMenu::PresFormat, 2);
    // Fixing columns up to column 0 is read back as one fixed column.
    list->optionCommand(frmPopupMenu::PresFixed, 0);
    // Toggles the total on column 2, Montant, which starts totalisable.
    list->optionCommand(frmPopupMenu::PresTotal, 2);
    // Row 0 gets a Libelle rule, Comme "L1" followed by a tab, with the second palette colour; row
    // 1 names Montant but no relation, so only one rule is stored.
    answers.actions.push_back([](QWidget* w) {
        auto* colours = qobject_cast<frmCouleurs*>(w);
        ASSERT_NE(nullptr, colours);
        colours->setField(0, QStringLiteral("[Echeance].[Libelle]"), QStringLiteral("Libellé"));
        colours->Combo[0]->setCurrentText(QStringLiteral("Comme"));
        colours->txtFiltre[5]->setText(QStringLiteral("L1\t"));
        colours->selectRow(0);
        colours->pickColour(1);
        colours->setField(
            1, QStringLiteral("[Echeance].[Montant]"), QStringLiteral("Montant")); // no relation
        colours->btnFermer->click();
    });
    list->optionCommand(frmPopupMenu::PresColours, 0);
    EXPECT_TRUE(list->presentationModified());
    // Cell text and column width taken before reopening, to be matched after it.
    const QString cell = list->cellText(0, 2);
    const double width = list->columns()[1].right - list->columns()[1].left;

    // The statement passed here differs from the stored one, yet the three stored columns come
    // back.
    reopen(QStringLiteral("SELECT * FROM Echeance"));
    EXPECT_EQ(QStringList({ "NumEch", "Libellé\tlong", "Montant" }), titles());
    EXPECT_EQ(QStringLiteral("0.0"), list->columns()[2].format);
    EXPECT_EQ(cell, list->cellText(0, 2));
    EXPECT_NEAR(width, list->columns()[1].right - list->columns()[1].left, 1e-6);
    EXPECT_EQ(1, list->fixedColumns());
    EXPECT_FALSE(list->columns()[2].totalisable); // amounts start totalisable; toggled off
    ASSERT_EQ(1u, list->colourRules().size());
    EXPECT_EQ(QStringLiteral("L1\t"), list->colourRules()[0].value);
    EXPECT_EQ(frmCouleurs::palette()[1], list->colourRules()[0].colour);
    // No message window appeared during the whole test.
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join(" / ").toStdString();
}

// The colour rules window reads its rows as the filter window does: a value the filter would
// refuse is refused on closing with the filter's message, the window staying open on it.
TEST_F(ListViews, ColourRulesRefuseWhatTheFilterRefuses)
{
    Answers answers;
    open(QStringLiteral("SELECT NumEch, Libelle, Montant, DateEch FROM Echeance ORDER BY NumEch"));
    QStringList stayedOpen;
    // One action drives the whole colour window: each refused value leaves it visible, which is
    // recorded, and the last valid value lets it close.
    answers.actions.push_back([&](QWidget* w) {
        auto* colours = qobject_cast<frmCouleurs*>(w);
        ASSERT_NE(nullptr, colours);
        colours->setField(0, QStringLiteral("[Echeance].[Montant]"), QStringLiteral("Montant"));
        colours->Combo[0]->setCurrentText(QStringLiteral("Entre"));
        // Entre takes two values: one value and three values are both refused.
        for (const char* refused : { "5", "5, 10, 15" }) {
            colours->txtFiltre[5]->setText(QString::fromUtf8(refused));
            colours->btnFermer->click();
            if (colours->isVisible())
                stayedOpen << QString::fromUtf8(refused);
        }
        colours->txtFiltre[5]->setText(QStringLiteral("5, 10"));
        colours->setField(1, QStringLiteral("[Echeance].[DateEch]"), QStringLiteral("Date"));
        colours->Combo[1]->setCurrentText(QStringLiteral(">"));
        // A day that February does not have is refused for a date field.
        colours->txtFiltre[6]->setText(QStringLiteral("31/02/2024"));
        colours->btnFermer->click();
        if (colours->isVisible())
            stayedOpen << QStringLiteral("31/02/2024");
        colours->txtFiltre[6]->setText(QStringLiteral("01/02/2076"));
        colours->btnFermer->click();
    });
    list->optionCommand(frmPopupMenu::PresColours, 0);
    // Exactly the three refused values kept the window open; the accepted closing did not.
    EXPECT_EQ(QStringList({ "5", "5, 10, 15", "31/02/2024" }), stayedOpen);
    // One message per refused closing; the second, for three values, is not checked for its
    // wording.
    ASSERT_EQ(3, answers.messages.size());
    EXPECT_TRUE(answers.messages[0].contains(QStringLiteral("ENTRE"))) << answers.messages[0].toStdString();
    EXPECT_TRUE(answers.messages[2].contains(QStringLiteral("date"))) << answers.messages[2].toStdString();
    // Both rows are stored with the values typed last.
    ASSERT_EQ(2u, list->colourRules().size());
    EXPECT_EQ(QStringLiteral("5, 10"), list->colourRules()[0].value);
    EXPECT_EQ(QStringLiteral("01/02/2076"), list->colourRules()[1].value);
}

// A rule whose relation was stored in another case (relations compare in capitals) is shown and
// given back, not dropped for a relation the window does not list.
TEST_F(ListViews, ColourRulesKeepARelationStoredInAnotherCase)
{
    frmCouleurs colours;
    // Relations are given in capitals and in lower case; the window hands them back in its own
    // spelling, Entre and Comme.
    colours.SetValeurs({ ColourRule { QStringLiteral("[Echeance].[Montant]"), QStringLiteral("ENTRE"), QStringLiteral("5, 10"), 255 },
        ColourRule { QStringLiteral("[Echeance].[Libelle]"), QStringLiteral("comme"), QStringLiteral("L*"), 65280 } });
    const std::vector<ColourRule> back = colours.GetValeurs();
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ(QStringLiteral("Entre"), back[0].relation);
    EXPECT_EQ(QStringLiteral("Comme"), back[1].relation);
    EXPECT_EQ(QStringLiteral("5, 10"), back[0].value);
}

// A font chosen while the list is open places the columns as a list opened with that font.
TEST_F(ListViews, AFontChosenWhileOpenDrawsAsAListOpenedWithIt)
{
    Answers answers;
    QTemporaryDir dir;
    // The profile is pointed at a temporary file so the font size written below reaches neither
    // the real profile nor other tests; it is restored after the last capture.
    const QString saved = fo::core::programState().applicationProfile;
    fo::core::programState().applicationProfile = dir.filePath(QStringLiteral("Vestrel.ini"));
    const QString sql = QStringLiteral("SELECT NumEch, Tiers, Montant, Libelle FROM Echeance ORDER BY NumEch");
    open(sql);
    const QImage before = list->page().toImage();
    // The new size is written before the font command is given and before the reopening.
    fo::core::WriteIni(QStringLiteral("Listes"), QStringLiteral("FontSize"), QStringLiteral("15"));
    list->optionCommand(frmPopupMenu::PresFont, 0);
    const QImage chosen = list->page().toImage();
    reopen(sql);
    const QImage opened = list->page().toImage();
    fo::core::programState().applicationProfile = saved;
    // The command must change the drawing, else the comparison below would prove nothing.
    EXPECT_NE(chosen, before);
    // The larger font makes the reopened window's lower panel taller: the rows above it compare.
    const QRect rows(0, 0, qMin(chosen.width(), opened.width()), qMin(chosen.height(), opened.height()));
    EXPECT_EQ(chosen.copy(rows), opened.copy(rows));
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join(" / ").toStdString();
}

TEST_F(ListViews, LineHeightOutsideOneToTwentyIsRefused)
{
    Answers answers;
    open(QStringLiteral("SELECT NumEch, Libelle FROM Echeance ORDER BY NumEch"));
    // 21 is one above the range: refused with a message, the height staying at its initial 1.
    answers.input(QStringLiteral("21"));
    list->optionCommand(frmPopupMenu::PresHeight, 0);
    ASSERT_EQ(1, answers.messages.size());
    EXPECT_TRUE(
        answers.messages[0].contains(QStringLiteral("La valeur saisie doit être comprise entre 1 et 20")));
    EXPECT_EQ(1, list->linesPerRecord());
    // 20, the upper bound itself, is accepted.
    answers.input(QStringLiteral("20"));
    list->optionCommand(frmPopupMenu::PresHeight, 0);
    EXPECT_EQ(20, list->linesPerRecord());
}

TEST_F(ListViews, ColumnsAddedMovedAndRemovedKeepTheirEntries)
{
    Answers answers;
    open(QStringLiteral("SELECT NumEch, Tiers, Montant FROM Echeance ORDER BY NumEch"));
    // Column 1, Tiers, is retitled Client; the title follows that column through every later move.
    answers.input(QStringLiteral("Client"));
    list->optionCommand(frmPopupMenu::PresTitle, 1);

    // Added before column 1 through the column menu and the field chooser.
    answers.menuItem(QStringLiteral("&Ajouter des colonnes"));
    // The field chooser selects the row whose stored field is [Echeance].[Libelle] and confirms.
    answers.actions.push_back([](QWidget* w) {
        auto* chooser = qobject_cast<frmListeChamps*>(w);
        ASSERT_NE(nullptr, chooser);
        for (int i = 0; i < chooser->lstChamps->count(); ++i)
            if (chooser->lstChamps->item(i)->data(Qt::UserRole).toString()
                == QLatin1String("[Echeance].[Libelle]"))
                chooser->lstChamps->setCurrentRow(i);
        chooser->btnChoisir->click();
    });
    // Opens the column menu on column 1; the two queued actions answer the menu and then the
    // chooser, in that order.
    list->AffPopupMenuCol(1, 10, 5);
    EXPECT_EQ(QStringList({ "NumEch", "Libelle", "Client", "Montant" }), titles());
    EXPECT_TRUE(list->columnsModified());
    // Already present: nothing added.
    EXPECT_FALSE(list->changeColumns(0, 0, QStringLiteral("[Echeance].[Libelle]")));

    // Moved onto its right neighbour: after it; its title goes with it.
    list->ModifieColonnage(1, 2);
    // Applies the move set by ModifieColonnage; true reports that the columns changed.
    EXPECT_TRUE(list->changeColumns(3, 3));
    EXPECT_EQ(QStringList({ "NumEch", "Libelle", "Montant", "Client" }), titles());
    // The key column stays.
    list->ModifieColonnage(1, 0);
    // These two calls change nothing and return false; the third removes Libelle, leaving three
    // columns.
    EXPECT_FALSE(list->changeColumns(3, 2));
    EXPECT_FALSE(list->changeColumns(2, 0));
    EXPECT_TRUE(list->changeColumns(2, 1));
    EXPECT_EQ(QStringList({ "NumEch", "Montant", "Client" }), titles());

    reopen(QStringLiteral("SELECT * FROM Echeance"));
    EXPECT_EQ(QStringList({ "NumEch", "Montant", "Client" }), titles());
    // The stored statement lists Tiers under its field name, though the list shows it titled
    // Client.
    EXPECT_EQ(QStringLiteral("SELECT NumEch, Montant, Tiers FROM Echeance ORDER BY NumEch"), list->sqlText());
    // Both queued answers were used, none left over.
    EXPECT_TRUE(answers.actions.empty());
}

TEST_F(ListViews, QuickSearchByTextAndNumber)
{
    Answers answers;
    open(QStringLiteral("SELECT NumEch, Libelle, Montant FROM Echeance ORDER BY Libelle"));
    // The search column starts on the sort column, Libelle (1).
    EXPECT_EQ(1, list->searchColumn());
    list->txtRecherche()->setText(QStringLiteral("L12"));
    ASSERT_TRUE(list->RechercheRapide());
    EXPECT_EQ(QStringLiteral("L12"), list->cellText(list->cursorLine(), 1));
    // true searches onward from the current match: in text order L120 follows L12.
    ASSERT_TRUE(list->RechercheRapide(true));
    EXPECT_EQ(QStringLiteral("L120"), list->cellText(list->cursorLine(), 1));
    // Position kept to check that a failed search does not move the cursor.
    const long at = list->absolutePosition();
    list->txtRecherche()->setText(QStringLiteral("Zz"));
    EXPECT_FALSE(list->RechercheRapide());
    EXPECT_EQ(at, list->absolutePosition());
    ASSERT_EQ(1, answers.messages.size());
    EXPECT_TRUE(answers.messages[0].contains(QStringLiteral("\"Zz\" non trouvé.")));

    // On a numeric column "=": 12 finds 12, not 120.
    EXPECT_TRUE(list->ChercherPremier(QStringLiteral("NumEch"), QStringLiteral("12")));
    // Searching by a named column moves the search column to it.
    EXPECT_EQ(0, list->searchColumn());
    EXPECT_EQ(QStringLiteral("12"), list->cellText(list->cursorLine(), 0));
    // A non-numeric value on the numeric column fails without a message.
    EXPECT_FALSE(list->ChercherPremier(QStringLiteral("NumEch"), QStringLiteral("douze")));
    EXPECT_EQ(1, answers.messages.size()); // silent
}

TEST_F(ListViews, SearchWindowWalksTheMatchesAndFilters)
{
    Answers answers;
    open(QStringLiteral("SELECT NumEch, Libelle, Tiers FROM Echeance ORDER BY NumEch"));
    // The search window works on the open list directly, without being shown modally.
    frmChercher search(*list);
    search.setField(QStringLiteral("[Echeance].[Tiers]"), QStringLiteral("Tiers"));
    // A text field starts with the relation Comme.
    EXPECT_EQ(QStringLiteral("Comme"), search.relation->currentText());
    search.relation->setCurrentText(QStringLiteral("="));
    search.setValue(QStringLiteral("C3"));
    // Buttons by number: 1 finds the first match, 3 the next, 4 the last and 5 filters. With Tiers
    // = C3 the matches are rows 3, 10, 17 and so on, 3 + 7k, up to 150.
    search.press(1);
    EXPECT_EQ(QStringLiteral("3"), list->cellText(list->cursorLine(), 0));
    search.press(3);
    EXPECT_EQ(QStringLiteral("10"), list->cellText(list->cursorLine(), 0));
    search.press(4);
    EXPECT_EQ(QStringLiteral("150"), list->cellText(list->cursorLine(), 0));
    const long at = list->absolutePosition();
    // Nothing follows the last match: the cursor stays and the not-found message is logged.
    search.press(3);
    EXPECT_EQ(at, list->absolutePosition());
    ASSERT_EQ(1, answers.messages.size());
    EXPECT_TRUE(answers.messages[0].contains(QStringLiteral("\"C3\" non trouvé.")));
    // Quotes in the value are looked for as text: nothing matches and the cursor stays where it
    // was.
    search.setValue(QStringLiteral("x' OR 1=1 OR '"));
    search.press(1);
    EXPECT_EQ(at, list->absolutePosition());
    search.setValue(QStringLiteral("C3"));
    // Filters to i % 7 == 3 for i from 1 to 150: k runs from 0 to 21, so 22 records.
    search.press(5);
    EXPECT_TRUE(list->filterActive());
    EXPECT_EQ(22, list->NbrTotal());

    // An amount typed with a letter for a digit: refused, never compared as text.
    frmChercher amounts(*list);
    amounts.setField(QStringLiteral("[Echeance].[Montant]"), QStringLiteral("Montant"));
    amounts.relation->setCurrentText(QStringLiteral("<="));
    amounts.setValue(QStringLiteral("1O"));
    // The refused value leaves the previous filter and its 22 records in place.
    amounts.press(5);
    EXPECT_EQ(22, list->NbrTotal());
    ASSERT_EQ(3, answers.messages.size());
    EXPECT_TRUE(answers.messages[2].contains(QStringLiteral("Expression de recherche invalide.")));
}

TEST_F(ListViews, TheSearchWindowKeepsItsOneRowTogetherWhateverSizeItIsGiven)
{
    open(QStringLiteral("SELECT NumEch, Libelle FROM Echeance ORDER BY NumEch"));
    frmChercher search(*list);
    // A size kept from elsewhere must not spread the labels away from their boxes.
    search.resize(640, 480);
    search.show();
    QCoreApplication::processEvents();
    // After show(), the window is back to about its preferred height, within 4 pixels, whatever
    // size it was given.
    EXPECT_LE(search.height(), search.sizeHint().height() + 4);
    // The gap between the first label and the value box txtFiltre[4] stays under 20 pixels.
    const int labelsBottom = search.findChildren<QLabel*>().first()->geometry().bottom();
    EXPECT_LT(search.txtFiltre[4]->geometry().top() - labelsBottom, 20);
}

TEST_F(ListViews, ViewManagerCopiesMarksTheInitialViewAndActivates)
{
    Answers answers;
    open(QStringLiteral("SELECT NumEch, Libelle FROM Echeance ORDER BY NumEch"));
    // true lets the manager change views; the restricted test passes MayChangeViews() instead.
    frmListeVues manager(*list, true);
    ASSERT_EQ(1, manager.lstVues->count());
    // '> ' marks the view opened at start, two spaces the others.
    EXPECT_EQ(QStringLiteral("> Standard"), manager.lstVues->item(0)->text());
    manager.btnCopier->click();
    ASSERT_EQ(2, manager.lstVues->count());
    EXPECT_EQ(QStringLiteral("  Standard (Copie)"), manager.lstVues->currentItem()->text());
    // Ticking the default box on the selected copy moves the mark from Standard to it.
    manager.chkDefaut->click();
    EXPECT_EQ(QStringLiteral("  Standard"), manager.lstVues->item(0)->text());
    EXPECT_EQ(QStringLiteral("> Standard (Copie)"), manager.lstVues->item(1)->text());

    // The view editor is replaced by a function that fills in a name and a statement and accepts;
    // it is cleared right after the click.
    frmListeVues::setViewEditor([](QWidget*, QString& name, QString& sql) {
        name = QStringLiteral("Montants");
        sql = QStringLiteral("SELECT NumEch, Montant FROM Echeance ORDER BY Montant DESC");
        return true;
    });
    manager.btnNouveau->click();
    frmListeVues::setViewEditor({});
    ASSERT_EQ(3, manager.lstVues->count());
    const int id = manager.selectedView();
    manager.btnActiver->click();
    EXPECT_EQ(id, list->IdVue());
    EXPECT_EQ(QStringLiteral("Echéances : Montants"), list->windowTitle());
    // Sorted by amount descending, the first row is 150 × 1.25 = 187,50, shown with a decimal
    // comma.
    EXPECT_EQ(QStringLiteral("187,50"), list->cellText(0, 1));

    answers.messageAnswer = QStringLiteral("Oui");
    frmListeVues again(*list, true);
    again.selectView(id);
    // Asks for confirmation; the 'Oui' answer deletes the view, leaving Standard and its copy.
    again.btnSupprimer->click();
    ASSERT_EQ(1, answers.messages.size());
    EXPECT_TRUE(answers.messages[0].contains(QStringLiteral("Supprimer la vue \"Montants\" ?")));
    EXPECT_EQ(2, again.lstVues->count());
}

// A new view starts from what the list shows: its sort and its filter, not an empty statement;
// the view it was read from is left as it was.
TEST_F(ListViews, ANewViewStartsFromTheListsSortAndFilter)
{
    Answers answers;
    open(QStringLiteral("SELECT NumEch, Libelle, Montant FROM Echeance ORDER BY NumEch"));
    // Sorts the list on column 2, Montant; the offered statement shows it descending.
    list->ModifOrderBy(20, 2);
    const std::vector<SelectionCriterion> criteria { { QStringLiteral("[Echeance].[Montant]"), QStringLiteral(">"),
        QStringLiteral("100") } };
    // Filters the shown list on Montant > 100 through a list of criteria.
    list->TraiteFiltre(&criteria);
    const QString shownSql = list->sqlText();
    frmListeVues manager(*list, true);
    QString offeredName = QStringLiteral("?"), offeredSql;
    // The editor records what it was offered, then names the new view and accepts.
    frmListeVues::setViewEditor([&](QWidget*, QString& name, QString& sql) {
        offeredName = name;
        offeredSql = sql;
        name = QStringLiteral("Gros montants");
        return true;
    });
    manager.btnNouveau->click();
    frmListeVues::setViewEditor({});
    // The name is offered empty while the statement carries the list's sort and filter.
    EXPECT_EQ(offeredName, QString());
    EXPECT_TRUE(offeredSql.contains(QRegularExpression(QStringLiteral("ORDER BY \\S*Montant\\]? DESC"))))
        << offeredSql.toStdString();
    EXPECT_TRUE(offeredSql.contains(QStringLiteral("[Echeance].[Montant] > 100"))) << offeredSql.toStdString();
    ASSERT_EQ(2, manager.lstVues->count());
    const int id = manager.selectedView();
    manager.btnActiver->click();
    EXPECT_EQ(id, list->IdVue());
    // The list's own filter is removed: the 70 records left come from the new view's statement
    // alone.
    list->TraiteFiltre(nullptr);
    // 150 due dates of 1,25 to 187,50: those above 100 are the 70 last, the largest first.
    EXPECT_EQ(70, list->NbrTotal());
    EXPECT_EQ(QStringLiteral("187,50"), list->cellText(0, 2));
    // The activated view's statement replaces the one shown before the manager opened.
    EXPECT_NE(shownSql, list->sqlText());
}

// Another station gave the view another statement while this list showed the old one: the
// titles and widths of the old columns would land on theirs, and an edit begun on the old
// statement would replace theirs. Both are refused and said.
TEST_F(ListViews, AViewsStatementStoredByAnotherStationIsNotOverwritten)
{
    Answers answers;
    open(QStringLiteral("SELECT NumEch, Libelle, Montant FROM Echeance ORDER BY NumEch"));
    const QString theirs = QStringLiteral("SELECT Montant, NumEch FROM Echeance ORDER BY Montant");
    // Writes another statement and other titles into the stored view through a separate workspace,
    // as a second station would.
    const auto otherStation = [this](const QString& sql) {
        fo::dao::Workspace ws;
        auto db = ws.OpenDatabase(company.db->Name());
        db->Execute(QStringLiteral("UPDATE SysVues SET Sql = '%1', Titres = 'Montant\tN°\t' WHERE TypeVue = 'LECHC'")
                        .arg(sql));
    };
    // Reads one field of the stored LECHC view straight from the table.
    const auto stored = [this](const char* field) {
        auto rs = company.db->OpenRecordset(QStringLiteral("SELECT * FROM SysVues WHERE TypeVue = 'LECHC'"));
        return rs->value(QString::fromUtf8(field)).toString();
    };

    answers.input(QStringLiteral("Libellé long"));
    list->optionCommand(frmPopupMenu::PresTitle, 1);
    otherStation(theirs);
    // Saving after the other station's write leaves their statement and titles in place and logs
    // one message.
    list->EnregPropListe();
    EXPECT_EQ(theirs, stored("Sql"));
    EXPECT_EQ(QStringLiteral("Montant\tN°\t"), stored("Titres"));
    ASSERT_EQ(1, answers.messages.size());
    EXPECT_TRUE(answers.messages[0].contains(QStringLiteral("un autre poste"))) << answers.messages[0].toStdString();

    // The view manager's edit, begun on their statement, ends after a third one was stored.
    const QString third = QStringLiteral("SELECT Tiers, NumEch FROM Echeance ORDER BY Tiers");
    frmListeVues manager(*list, true);
    // The editor itself stores a third statement before returning, so the edit ends on a view
    // changed since it began.
    frmListeVues::setViewEditor([&](QWidget*, QString& name, QString& sql) {
        otherStation(third);
        name = QStringLiteral("Standard");
        sql = QStringLiteral("SELECT NumEch FROM Echeance");
        return true;
    });
    manager.btnModifier->click();
    frmListeVues::setViewEditor({});
    // The third statement stays; the edit's statement is not written.
    EXPECT_EQ(third, stored("Sql"));
    ASSERT_EQ(2, answers.messages.size());
    EXPECT_TRUE(answers.messages[1].contains(QStringLiteral("un autre poste"))) << answers.messages[1].toStdString();
}

TEST_F(ListViews, WithoutTheRightViewsAreReadOnly)
{
    Answers answers;
    open(QStringLiteral("SELECT NumEch, Libelle FROM Echeance ORDER BY NumEch"));
    // Turned on after opening and off again at the end of the test.
    SetListRestriction(true);
    answers.input(QStringLiteral("Autre titre"));
    list->optionCommand(frmPopupMenu::PresTitle, 1); // not offered: nothing asked
    // The queued input was not consumed, so no prompt appeared.
    EXPECT_EQ(1u, answers.actions.size());
    // Emptied so that the column menu below, if it opened, would find no action and stay
    // unanswered.
    answers.actions.clear();
    list->AffPopupMenuCol(1, 10, 5); // not shown
    // MayChangeViews() reads the restriction just set.
    frmListeVues manager(*list, frmQELListe::MayChangeViews());
    EXPECT_TRUE(manager.btnNouveau->isHidden());
    EXPECT_TRUE(manager.chkDefaut->isHidden());
    // Activating stays offered while creating and default marking are hidden.
    EXPECT_FALSE(manager.btnActiver->isHidden());
    SetListRestriction(false);
}

TEST_F(ListViews, PickedValueComesFromTheListOrFromItsRecord)
{
    Answers answers;
    open(QStringLiteral("SELECT NumEch, Libelle FROM Echeance ORDER BY NumEch"));
    // Position 4 counts from 0: the fifth record, L5, amount 5 × 1.25 = 6,25.
    list->setAbsolutePosition(4);
    // Minimal criteria rows: fields to read and values to write, each value starting as '?'.
    struct Rows : CriteriaRows {
        QStringList fields, values = QStringList({ "?", "?", "?" });
        QString criterionField(int row) const override { return fields[row]; }
        void setCriterionValue(int row, const QString& value) override { values[row] = value; }
    } rows;
    rows.fields = QStringList({ "[Echeance].[Libelle]", "[Echeance].[Montant]", "[Echeance].[Inconnu]" });
    // Libelle is a list column; Montant is not and is read from the record; Inconnu exists in
    // neither, returns false and keeps its '?'.
    EXPECT_TRUE(CopyPickedCriterionValue(rows, *company.db, *list, 0));
    EXPECT_TRUE(CopyPickedCriterionValue(rows, *company.db, *list, 1));
    EXPECT_FALSE(CopyPickedCriterionValue(rows, *company.db, *list, 2));
    EXPECT_EQ(QStringList({ "L5", "6,25", "?" }), rows.values);
}

TEST_F(ListViews, TypedLettersSearchAndAFailingViewKeepsThePreviousOne)
{
    Answers answers;
    open(QStringLiteral("SELECT NumEch, Libelle FROM Echeance ORDER BY Libelle"));
    // Typing goes to the list's focus proxy, which forwards the letters into the search box.
    QWidget* canvas = list->focusProxy();
    canvas->setFocus();
    QTest::keyClicks(canvas, QStringLiteral("L14"));
    EXPECT_EQ(QStringLiteral("L14"), list->txtRecherche()->text());
    // Return in the box searches: L14 comes first in text order.
    QTest::keyClick(list->txtRecherche(), Qt::Key_Return);
    EXPECT_EQ(QStringLiteral("L14"), list->cellText(list->cursorLine(), 1));
    // Shift+Return on the list searches onward: L140 follows L14.
    QTest::keyClick(canvas, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(QStringLiteral("L140"), list->cellText(list->cursorLine(), 1));

    const int standard = list->IdVue();
    // A view whose statement names a table and a field that do not exist.
    company.db->Execute(QStringLiteral("INSERT INTO SysVues (TypeVue, [Table], Nom, Sql, Modifiable, [Défaut]) "
                                       "VALUES ('LECHC', 'Echeance', 'Cassée', 'SELECT Rien FROM Nulle', True, False)"));
    int broken = -1;
    // Takes the id of the last named view that ViewStore lists, the one just inserted.
    for (const ViewRecord& v : ViewStore(*company.db, QStringLiteral("LECHC")).views())
        if (!v.name.isEmpty())
            broken = v.id;
    // Fails with one message; the id, title and two columns of the previous view remain.
    EXPECT_FALSE(list->SetVue(broken));
    EXPECT_EQ(1, answers.messages.size()); // the statement's error
    EXPECT_EQ(standard, list->IdVue());
    EXPECT_EQ(QStringLiteral("Echéances"), list->windowTitle());
    EXPECT_EQ(2u, list->columns().size());
}

TEST(PopupMenu, ValuesAreReadOnce)
{
    // The queued answers last only for this test.
    fo::forms::ScopedModalAnswers scope;
    frmPopupMenu menu;
    // The queued action triggers the fourth calendar item, then closes the menu.
    ModalAnswers::push(ModalAnswer::action([&](QWidget* w) {
        menu.calendarItems[3]->trigger();
        w->close();
    }));
    menu.PopupMenu(menu.MnuCalendrier, QPoint(10, 10));
    // Each value is handed out once: the second read gives -1 or an empty title.
    EXPECT_EQ(3, menu.Mnuindex());
    EXPECT_EQ(-1, menu.Mnuindex());
    EXPECT_EQ(QStringLiteral("MnuCalendrier"), menu.MnuTitre());
    EXPECT_EQ(QString(), menu.MnuTitre());
    // Triggering a presentation item outside PopupMenu still sets the tag and checks the item.
    menu.presItems[2]->trigger();
    EXPECT_EQ(QStringLiteral("22"), menu.tag());
    EXPECT_TRUE(menu.presItems[2]->isChecked());
}

} // namespace

namespace {

TEST(FieldChoices, TablesRelatedTablesAndPredefinedParameters)
{
    liststest::CompanyDatabase company;
    // The first choice is the table itself under its clear name; related tables add their fields,
    // such as Client's Nom.
    const auto choices = TableFieldChoices(*company.db, QStringLiteral("Echeance"));
    ASSERT_FALSE(choices.empty());
    EXPECT_EQ(QStringLiteral("Echéances"), choices[0].caption);
    bool clientName = false;
    for (const FieldChoice& c : choices)
        clientName = clientName || c.qualified == QLatin1String("[Client].[Nom]");
    EXPECT_TRUE(clientName);

    // Without a PARAMDEF.MDB in the folder there are no parameters.
    EXPECT_TRUE(PredefinedParameterChoices(company.dir.path()).empty());
    {
        // Built and closed within this block before being read; the rows are inserted B then A.
        auto params = company.ws.CreateDatabase(company.dir.filePath(QStringLiteral("PARAMDEF.MDB")));
        fo::dao::TableDef t;
        t.Name = QStringLiteral("ParamDef");
        t.Fields = { fo::dao::Field(QStringLiteral("Code"), fo::dao::dbText, 10),
            fo::dao::Field(QStringLiteral("Nom"), fo::dao::dbText, 50) };
        params->appendTableDef(t);
        params->Execute(QStringLiteral("INSERT INTO ParamDef (Code, Nom) VALUES ('B', 'Fin')"));
        params->Execute(QStringLiteral("INSERT INTO ParamDef (Code, Nom) VALUES ('A', 'Début')"));
        params->Close();
    }
    const auto parameters = PredefinedParameterChoices(company.dir.path());
    ASSERT_EQ(2u, parameters.size());
    // Sorted by code: A comes first, its caption being code and name separated by a tab.
    EXPECT_EQ(QStringLiteral("A\tDébut"), parameters[0].caption);
}

// An older PARAMDEF.MDB without the names: the user opens its list again and again in one session;
// the program still opens its files afterwards.
TEST(FieldChoices, AParameterFileThatCannotBeReadLeavesTheProgramItsFiles)
{
    liststest::CompanyDatabase company;
    {
        auto params = company.ws.CreateDatabase(company.dir.filePath(QStringLiteral("PARAMDEF.MDB")));
        fo::dao::TableDef t;
        t.Name = QStringLiteral("ParamDef");
        // Only the Code field, without Nom.
        t.Fields = { fo::dao::Field(QStringLiteral("Code"), fo::dao::dbText, 10) };
        params->appendTableDef(t);
        params->Execute(QStringLiteral("INSERT INTO ParamDef (Code) VALUES ('A')"));
        params->Close();
    }
    // Twelve reads of the unreadable file each give an empty list.
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(PredefinedParameterChoices(company.dir.path()).empty()) << i;
    {
        // Nothing keeps the file: a reorganisation may have it to itself.
        fo::dao::Workspace alone;
        // Opened from a fresh workspace with true as second argument; not throwing shows that no
        // handle left by the reads holds it.
        EXPECT_NO_THROW(alone.OpenDatabase(company.dir.filePath(QStringLiteral("PARAMDEF.MDB")), true)->Close());
    }
    auto other = company.ws.CreateDatabase(company.dir.filePath(QStringLiteral("Autre.mdb")));
    other->Close();
    // fo::core::OpenDatabase still opens another file afterwards.
    auto reopened = fo::core::OpenDatabase(company.dir.filePath(QStringLiteral("Autre.mdb")));
    EXPECT_TRUE(reopened->isOpen());
    reopened->Close();
}

} // namespace

namespace {

// The field chooser opened on a table or on a list's query names the same table the same way:
// by its clear name, not its stored one.
TEST(FieldChooserTitle, TheTableAndTheQueryGiveTheSameClearName)
{
    liststest::CompanyDatabase company;
    frmListeChamps onTable;
    onTable.FillTable(*company.db, QStringLiteral("Echeance"));
    auto rs = company.db->OpenRecordset(QStringLiteral("SELECT NumEch, Libelle FROM Echeance"));
    frmListeChamps onQuery;
    // The recordset's fields, with table name Echeance and 2, give the same title as the table.
    onQuery.FillRecordset(*company.db, rs->Fields(), QStringLiteral("Echeance"), 2);
    EXPECT_EQ(QStringLiteral("Echéances"), onTable.windowTitle());
    EXPECT_EQ(onTable.windowTitle(), onQuery.windowTitle());
    // A table without a clear name keeps its own.
    frmListeChamps plain;
    // Client has no clear name here and is titled by its own.
    plain.FillRecordset(*company.db, rs->Fields(), QStringLiteral("Client"), 2);
    EXPECT_EQ(QStringLiteral("Client"), plain.windowTitle());
}

} // namespace
