// The dunning selection grid: proposed levels, ticking, select all, and what goes back to the
// dunning window.
#include "dunning/ui/FrmListeRel2.h"

#include "core/errors/ErrorServices.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"
#include "grid/Scroll.h"
#include "grid/ui/ScrollWidget.h"

#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace fo;
using namespace fo::dunning;

namespace {

// Records what the grid reports back: each validated selection is appended to validated and each
// close adds one to closed, so tests can count the calls. automatic and param are read to propose
// levels, and levels are automatic by default.
struct Owner : DunningGridOwner {
    bool automatic = true;
    int param = 3;
    std::vector<DunningSelection> validated;
    int closed = 0;
    bool automaticLevels() const override { return automatic; }
    int chosenParam() const override { return param; }
    void gridValidated(const DunningSelection& s) override { validated.push_back(s); }
    void gridClosed() override { ++closed; }
};

// One due-date row to insert. relance is the level already reached and is stored as a 16-bit
// integer in the Relance column.
struct Row {
    const char* code;
    const char* compte;
    const char* devise;
    int relance;
};

// The selection query's rows, as a table of the same columns.
struct GridFixture : ::testing::Test {
    void SetUp() override
    {
        // A fatal assertion in SetUp skips the test body, so no test runs without its temporary
        // directory.
        ASSERT_TRUE(dir.isValid());
        // Each test gets a fresh database, holding one table whose columns are those the grid's
        // selection query reads.
        db = dao::DBEngine::instance().Workspaces().CreateDatabase(dir.filePath("Sel.mdb"));
        dao::TableDef t;
        t.Name = "Sel";
        t.Fields = { dao::Field("Code", dao::dbText, 8), dao::Field("Compte", dao::dbText, 9),
            dao::Field("Somme", dao::dbCurrency), dao::Field("Relance", dao::dbInteger),
            dao::Field("Provenance", dao::dbText, 1), dao::Field("CodeDevise", dao::dbText, 1) };
        db->appendTableDef(t);
    }
    // The engine's workspace lives as long as the program: what a test opens there, it closes.
    void TearDown() override
    {
        // db is still null when SetUp stopped before creating it.
        if (db)
            db->Close();
    }
    // Every inserted row gets a Somme of 100 units and Provenance G. The grid then receives a
    // snapshot of the whole table. limit defaults to the grid's own maximum.
    std::unique_ptr<FrmListeRel2> open(const std::vector<Row>& rows, int limit = FrmListeRel2::MaxRows)
    {
        auto rs = db->OpenRecordset("Sel", dao::dbOpenTable);
        for (const Row& r : rows) {
            rs->AddNew();
            rs->setValue("Code", QString::fromUtf8(r.code));
            rs->setValue("Compte", QString::fromUtf8(r.compte));
            rs->setValue("Somme", vb::Currency::fromUnits(100));
            rs->setValue("Relance", vb::Variant(qint16(r.relance)));
            rs->setValue("Provenance", QStringLiteral("G"));
            rs->setValue("CodeDevise", QString::fromUtf8(r.devise));
            rs->Update();
        }
        // The table recordset is released before the grid opens its snapshot of the same table.
        rs.reset();
        auto w = std::make_unique<FrmListeRel2>(owner, db->OpenRecordset("SELECT * FROM Sel", dao::dbOpenSnapshot), 6,
            false, false);
        // The unique_ptr owns the window, and validation closes it. Deleting on close as well
        // would destroy it twice.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        // The limit is set before fill so that it already applies while the rows are loaded.
        w->setRowLimit(limit);
        w->fill();
        return w;
    }
    QTemporaryDir dir;
    std::shared_ptr<dao::Database> db;
    Owner owner;
    forms::ScopedModalAnswers answers;
};

} // namespace

TEST_F(GridFixture, ProposedLevelsTickingAndTheCaption)
{
    // With automatic levels, a row's proposal is the next level: 0 gives 1 and 4 gives 5, but 10
    // stays 10.
    auto w = open({ { "C1", "411C1", "E", 0 }, { "C2", "411C2", "E", 10 }, { "C3", "411C3", "E", 4 } });
    ASSERT_EQ(w->rowCount(), 3);
    EXPECT_EQ(w->cell(1, "Num"), "1");
    EXPECT_EQ(w->cell(2, "Num"), "10") << "10 proposes 10 again";
    EXPECT_EQ(w->cell(3, "Num"), "5");
    EXPECT_EQ(w->cell(1, "Rel"), "N");
    EXPECT_EQ(w->windowTitle(), "Liste des échéances à relancer");
    // The caption counts the ticked rows: singular for one, plural for three.
    w->setRelancer(1, true);
    EXPECT_EQ(w->windowTitle(), "Liste des échéances à relancer (1 Sélection)");
    // Selection toggles: the first call ticks all three rows and turns button 2's tag to DESELECT,
    // and the second call unticks them and restores SELECT.
    w->Selection();
    EXPECT_EQ(w->windowTitle(), "Liste des échéances à relancer (3 Sélections)");
    EXPECT_EQ(w->Bouton(2)->property("tag").toString(), "DESELECT");
    w->Selection();
    EXPECT_EQ(w->selectionCount(), 0);
    EXPECT_EQ(w->Bouton(2)->property("tag").toString(), "SELECT");

    // Validation with nothing ticked leaves the window open.
    forms::ModalAnswers::pushPosition(1);
    // The answer pushed just above is consumed by the message this refusal shows, which is why
    // unanswered() drops to 0.
    EXPECT_FALSE(w->Valider());
    EXPECT_TRUE(owner.validated.empty());
    EXPECT_EQ(forms::ModalAnswers::unanswered(), 0);

    w->setRelancer(2, true);
    // One tick is enough: the owner gets one selection and one close. In listText, code and
    // account are followed by the level, a semicolon and a bar.
    ASSERT_TRUE(w->Valider());
    ASSERT_EQ(owner.validated.size(), 1u);
    EXPECT_EQ(owner.validated[0].listText(), "C2411C2;0|") << "level 10 travels as 0";
    EXPECT_EQ(owner.closed, 1);
}

TEST_F(GridFixture, TwoCurrenciesAtLevelsTwoAndFourMakeOneLetterOfFour)
{
    // The same code and account appear in two currencies, at reached levels 1 and 3, which propose
    // 2 and 4.
    auto w = open({ { "C1", "411C1", "E", 1 }, { "C1", "411C1", "D", 3 } });
    w->Selection();
    // Validation asks for confirmation. Annuler makes Valider return false and reports nothing,
    // while Confirmer merges both rows into one entry at the higher level, keeping both currencies
    // and a count of 2.
    forms::ModalAnswers::pushCaption("&Annuler");
    EXPECT_FALSE(w->Valider());
    EXPECT_TRUE(owner.validated.empty());
    forms::ModalAnswers::pushCaption("&Confirmer");
    ASSERT_TRUE(w->Valider());
    ASSERT_EQ(owner.validated.size(), 1u);
    const DunningSelection& s = owner.validated[0];
    ASSERT_EQ(s.entries.size(), 1u);
    EXPECT_EQ(s.entries[0].level, 4);
    EXPECT_EQ(s.devises.size(), 2u);
    EXPECT_EQ(s.count, 2);
}

TEST_F(GridFixture, LevelsChosenByHandFollowTheParameterSet)
{
    // Without automatic levels, every row gets the parameter 7, whatever level it has reached (0
    // or 9).
    owner.automatic = false;
    owner.param = 7;
    auto w = open({ { "C1", "411C1", "E", 0 }, { "C2", "411C2", "E", 9 } });
    EXPECT_EQ(w->cell(1, "Num"), "7");
    EXPECT_EQ(w->cell(2, "Num"), "7");
}

TEST_F(GridFixture, ALevelOutOfRangeIsRefusedUnderItsTitle)
{
    auto w = open({ { "C1", "411C1", "E", 0 }, { "C2", "411C2", "E", 0 } });
    // Key events reach the grid's input only once the window is active.
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QString title;
    // The message box is replaced by a catcher that keeps the title and answers 1. The saved
    // services are put back at the end.
    const core::ErrorServices saved = core::errorServices();
    core::errorServices().showMessage = [&](const QString&, const QString& t, const QString&) {
        title = t;
        return 1;
    };
    grid::Scroll& s = w->grid()->scroll();
    s.MoveCellule(2, QStringLiteral("Num"));
    auto* input = w->grid()->input();
    // Arrow-key handling is switched on so that Key_Up tries to leave the cell, which triggers the
    // level check.
    forms::StdSais::setGestFleches(true);
    input->setFocus();
    input->selectAll();
    // 25 is refused: the error is titled, the cursor stays on row 2, and the cell returns to its
    // proposed level of 1.
    QTest::keyClicks(input, QStringLiteral("25"));
    QTest::keyClick(input, Qt::Key_Up);
    EXPECT_EQ(title, "Erreur saisie");
    EXPECT_EQ(s.Curlig(), 2) << "the cursor stays on the refused level";
    EXPECT_EQ(w->cell(2, "Num"), "1");
    core::errorServices() = saved;
}

TEST_F(GridFixture, AGridFullBeforeTheEndOfTheSelectionSaysSo)
{
    QString said;
    // The answer is queued before open because the cap message appears during fill. It gathers
    // every label's text, then answers at position 1.
    forms::ModalAnswers::push(forms::ModalAnswer::action([&](QWidget* w) {
        for (QObject* o : w->findChildren<QObject*>())
            if (auto* label = qobject_cast<QLabel*>(o))
                said += label->text();
        forms::ModalAnswer::position(1).apply(w);
    }));
    // Three rows against a limit of 2: the grid keeps the first two and says so.
    auto w = open({ { "C1", "411C1", "E", 0 }, { "C2", "411C2", "E", 0 }, { "C3", "411C3", "E", 0 } }, 2);
    EXPECT_TRUE(w->capped());
    EXPECT_EQ(w->rowCount(), 2);
    EXPECT_TRUE(said.contains("2 premières lignes")) << said.toStdString();
}
