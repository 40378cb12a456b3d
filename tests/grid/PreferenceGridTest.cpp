// The preferences window with its rows in the data-entry grid: values typed, Enter, layout kept.
#include "grid/ui/PreferenceGrid.h"

#include "GridTestSupport.h"
#include "app/preferences/PreferenceCatalogue.h"
#include "app/preferences/PreferenceStore.h"
#include "app/preferences/ui/FrmPreference.h"
#include "core/data/DataAccess.h"
#include "core/ui/WindowManager.h"
#include "grid/LayoutStore.h"
#include "grid/ui/ScrollWidget.h"
#include "platform/dao/Database.h"
#include "platform/dao/Workspace.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"

#include <QFontMetrics>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace fo::grid;
using fo::app::FrmPreference;

namespace {

// Each test writes the preference catalogue into a temporary directory, builds the store on it,
// points data access at a workspace and a fresh company database, and installs the preference
// grid; TearDown undoes these settings.
class PreferenceGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fo::core::WindowManager::instance().reset();
        // An ASSERT in SetUp stops the test before its body runs.
        ASSERT_TRUE(fo::app::PreferenceCatalogue::writePreferenDat(
            QStringLiteral(FO_TEST_DATA_DIR "/prefgrid_catalogue.txt"), dir.path())
                        .ok());
        store = fo::app::PreferenceStore(dir.path(), dir.path(), QStringLiteral("03"));
        context.store = &store;
        context.interfaceRight = true;
        // Data access keeps a raw pointer to the fixture's workspace; TearDown clears it before
        // the workspace is destroyed.
        fo::core::dataAccessSettings().workspace = &ws;
        db = ws.CreateDatabase(dir.filePath(QStringLiteral("Societe.mdb")));
        fo::core::dataAccessSettings().companyDatabase = db;
        InstallPreferenceGrid();
    }
    void TearDown() override
    {
        if (window)
            window->close();
        // The factory installed in SetUp is cleared so that the next test starts without it.
        fo::app::preferenceGridFactory() = nullptr;
        fo::core::dataAccessSettings().companyDatabase.reset();
        fo::core::dataAccessSettings().workspace = nullptr;
        fo::core::WindowManager::instance().reset();
    }
    // Sheet rows are indexed from 0 and grid lines from 1, so the line is the index plus one; an
    // unknown id gives -1.
    int lineOf(const QString& id) const
    {
        const auto& rows = window->sheet().rows();
        for (int i = 0; i < int(rows.size()); ++i)
            if (rows[i].definition.id == id)
                return i + 1;
        return -1;
    }

    // Declared first, these are destroyed last, after the window has been closed in TearDown.
    fo::forms::ScopedModalAnswers answers { true };
    gridtest::MessageCapture capture;
    QTemporaryDir dir;
    fo::dao::Workspace ws;
    std::shared_ptr<fo::dao::Database> db;
    fo::app::PreferenceStore store;
    fo::app::PreferenceWindowContext context;
    QWidget opener;
    // QPointer becomes null if the window is deleted, which keeps TearDown's close() from touching
    // a dead object.
    QPointer<FrmPreference> window;

    // The window on its "Pointage" section, active: its grid, null when it did not come.
    PreferenceGrid* openPointage()
    {
        window = new FrmPreference(context);
        window->Affiche(&opener, QStringLiteral("REGLEMENT/POINTAGE"));
        window->activateWindow();
        // Gives nullptr when the window never becomes active, and also when its grid view is not a
        // PreferenceGrid.
        if (!QTest::qWaitForWindowActive(window))
            return nullptr;
        return dynamic_cast<PreferenceGrid*>(window->gridView());
    }
};

// The section's heading takes no input: the first focus is on the first value the user can type.
TEST_F(PreferenceGridTest, TheFirstFocusIsOnTheFirstValueThatTakesInput)
{
    PreferenceGrid* view = openPointage();
    ASSERT_NE(nullptr, view);
    const auto& rows = window->sheet().rows();
    ASSERT_FALSE(rows.empty());
    ASSERT_FALSE(rows[0].acceptsInput()) << "the section's heading comes first";
    // Walks past every row that takes no input; the grid line is first + 1, since lines count from
    // 1.
    int first = 0;
    while (first < int(rows.size()) && !rows[size_t(first)].acceptsInput())
        ++first;
    ASSERT_LT(first, int(rows.size()));
    EXPECT_EQ(first + 1, view->scrollWidget()->scroll().Curlig());
    EXPECT_FALSE(window->Saisie->isReadOnly());
}

TEST_F(PreferenceGridTest, ValuesTypedInTheGridAreStoredAndTheLayoutKept)
{
    PreferenceGrid* view = openPointage();
    ASSERT_NE(nullptr, view);
    Scroll& s = view->scrollWidget()->scroll();
    // One grid line per sheet row.
    ASSERT_EQ(int(window->sheet().rows().size()), s.CurMaxLigne());
    EXPECT_EQ(
        QStringLiteral("Pointage à la saisie"), s.DonneeL(lineOf("POINT"), QStringLiteral("0")).toString());
    // Two columns in "id@width//" form: the labels (0) 420 wide and the values (4) 120 wide.
    EXPECT_EQ(QStringLiteral("0@420//4@120//"), s.currentColumnList());

    // Enter in the value cell moves on like Tab; the typed number becomes the row's value.
    const int tolerance = lineOf(QStringLiteral("POINTOLE"));
    // Starting one row above and focusing the field makes the move to the tolerance row an
    // ordinary cell change; editedRow() gives the 0-based sheet index.
    s.MoveCellule(tolerance - 1, QStringLiteral("4"));
    fo::forms::StdSais* field = window->Saisie;
    field->setFocus();
    s.MoveCellule(tolerance, QStringLiteral("4"));
    EXPECT_EQ(tolerance - 1, window->editedRow());
    EXPECT_FALSE(field->isReadOnly());
    field->selectAll();
    // Six digits do not fit the row's format, so Up is refused; the message, captured as "text |
    // title", has the title "Erreur saisie".
    QTest::keyClicks(field, QStringLiteral("123456"));
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(tolerance, s.Curlig()) << "a number too long for its format keeps the cursor";
    ASSERT_FALSE(capture.messages.isEmpty());
    EXPECT_TRUE(capture.messages.last().endsWith(QStringLiteral(" | Erreur saisie")))
        << capture.messages.last().toStdString();
    field->selectAll();
    // The decimal comma is accepted; the move succeeds and the stored value starts with "1,5".
    QTest::keyClicks(field, QStringLiteral("1,5"));
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(tolerance - 1, s.Curlig());
    EXPECT_EQ(QStringLiteral("1,5"), window->sheet().rows().at(tolerance - 1).value.left(3));

    const int point = lineOf(QStringLiteral("POINT"));
    s.MoveCellule(point, QStringLiteral("4"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(point + 1, s.Curlig()) << "Enter goes to the next row's value";

    Colonne* label = s.GetCol(QStringLiteral("0"));
    view->SetFormatCol({}, 1, *label);
    EXPECT_TRUE(label->TexteGras) << "a title row is drawn in bold";
    view->SetFormatCol({}, point, *label);
    EXPECT_FALSE(label->TexteGras);
    s.MoveCellule(point, QStringLiteral("4"));
    view->scrollWidget()->grab(); // draws every row through its own look
    // Drawing changes the value column's entry type row by row, so after grab() it must match the
    // current row again.
    EXPECT_EQ(window->sheet().rows().at(point - 1).entryType, s.GetCol(QStringLiteral("4"))->TypeSaisie())
        << "after drawing the other rows, the value column is the current row's again";

    // The title row shows its label without taking input.
    s.MoveCellule(1, QStringLiteral("4"));
    // On the heading the field is read-only and no sheet row is being edited (-1).
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_EQ(-1, window->editedRow());

    // Valider writes the typed value to the store as 1.5 and saves exactly one layout row of type
    // PREFERE with the same column list.
    window->btnValider->click();
    EXPECT_EQ(1.5, fo::core::NumericValue(store.GetPref(QStringLiteral("POINTOLE"))));
    const auto rows = LayoutStore(db).rowsOfType(QStringLiteral("PREFERE"));
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(QStringLiteral("0@420//4@120//"), rows.front().champsScroll);
}

// A choice longer than the value column's first width is shown whole in the value cell: the labels
// give up the room their texts leave.
TEST_F(PreferenceGridTest, TheValueCellShowsItsLongestChoiceWhole)
{
    // This catalogue replaces the one written in SetUp before the window opens.
    ASSERT_TRUE(fo::app::PreferenceCatalogue::writePreferenDat(
        QStringLiteral(FO_TEST_DATA_DIR "/prefgrid_long_choice.txt"), dir.path())
                    .ok());
    PreferenceGrid* view = openPointage();
    ASSERT_NE(nullptr, view);
    Scroll& s = view->scrollWidget()->scroll();
    s.MoveCellule(lineOf(QStringLiteral("POINTOPT")), QStringLiteral("4"));
    fo::forms::StdSais* field = window->Saisie;
    const QFontMetrics metrics(field->font());
    // The 20 pixels are room around the text; the labels are measured in bold, as heading rows are
    // drawn.
    EXPECT_GE(field->width(), metrics.horizontalAdvance(QStringLiteral("Pièce du document seulement")) + 20);
    QFont bold = view->scrollWidget()->font();
    bold.setBold(true);
    EXPECT_GE(s.GetCol(QStringLiteral("0"))->Largeur,
        QFontMetrics(bold).horizontalAdvance(QStringLiteral("Pointage automatique sur toutes les pièces")))
        << "the labels stay whole";
}

} // namespace
