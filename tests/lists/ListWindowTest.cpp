// The list window driven as an owner drives it: protocol codes, statement, counting and polling,
// marks, colours, positions, opening twice and the confirmation of a deletion.
#include "FirstScreenWatch.h"
#include "ListTestSupport.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "lists/ui/CellTexts.h"
#include "lists/ui/ListOutput.h"
#include "lists/ui/ListWindows.h"
#include "lists/ui/PageRows.h"
#include "lists/ui/frmPopupMenu.h"
#include "lists/ui/frmQELListe.h"
#include "platform/dao/Connection.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "support/ChildProcess.h"

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace fo::lists;
using fo::core::ListWindow;
using fo::forms::ModalAnswer;
using fo::forms::ModalAnswers;
using fo::lists::QueryParameter;
using fo::lists::SelectionCriterion;
using fo::vb::Variant;

namespace {

// Stands in for a list's owner: it keeps every code the list sends, in order, with the last list
// type. When the code equals refuseIndex it calls setNoUnload(true) on the list, which the tests
// use to refuse a close. After that it hands the code to onCode, so a test can act inside the
// list's call.
class RecordingOwner : public fo::core::ListOwner {
public:
    void FromQELListe(ListWindow& list, const QString& listType, int index) override
    {
        // Kept in arrival order; the tests compare whole sequences such as { -2, -4, -1, -3 }.
        codes.push_back(index);
        type = listType;
        if (index == refuseIndex)
            list.setNoUnload(true);
        if (onCode)
            onCode(list, index);
    }
    std::vector<int> codes;
    QString type;
    // Starts at -100, a value the tests never send, so nothing is refused until a test sets a real
    // code.
    int refuseIndex = -100;
    // Runs last, after the code is recorded and any refusal is set, so the callback already sees
    // that refusal.
    std::function<void(ListWindow&, int)> onCode;
};

// Texts of every message shown, answered by caption.
class ListMessages {
public:
    // Answers each message with the button whose caption is the given text, "Oui" by default. It
    // also records the message's texts, so a test can check what was asked.
    explicit ListMessages(QString answer = QStringLiteral("Oui"))
        : m_answer(std::move(answer))
    {
        // Starts from no queued answers, so an earlier test's leftovers cannot answer this test's
        // messages.
        ModalAnswers::clear();
        ModalAnswers::setHandler([this](QWidget* w) {
            // Gathers the non-empty texts of every label of the message box, joined with '|'. A
            // test then checks one part with contains().
            QStringList parts;
            for (QLabel* l : w->findChildren<QLabel*>())
                if (!l->text().isEmpty())
                    parts << l->text();
            texts << parts.join(QLatin1Char('|'));
            // Tries the button with the caption first. If no button has that caption, it presses
            // the button at position 1, so the message is still answered and TearDown finds no
            // unanswered one.
            return ModalAnswer::caption(m_answer).apply(w) || ModalAnswer::position(1).apply(w);
        });
    }
    // Clears the handler before the object goes, since the handler holds a pointer to this object.
    ~ListMessages() { ModalAnswers::clear(); }
    QStringList texts;

private:
    QString m_answer;
};

// Adds count due dates in one statement, through a recursive CTE that numbers 1..count. Row i gets
// Tiers 'C' || (i % 7), so C0..C6, and Montant i × 1.25. Its label is 'L' || i, which sorts as
// text: L1, L10, L100, L2… For example, i = 7 gives Tiers C0 and Montant 8,75, and i = 2 gives C2
// and 2,50.
void insertRows(liststest::CompanyDatabase& company, int count)
{
    // The statement goes straight to the connection, so it needs the table's fully qualified name
    // rather than the plain name "Echeance".
    const QString table = company.db->sqlTable(QStringLiteral("Echeance")).qualified();
    company.db->connection().exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO %2 (Tiers, DateEch, Montant, Libelle) SELECT 'C' || (i % 7), 45292 + (i "
                       "% 30), i * 1.25, 'L' || i FROM n")
            .arg(count)
            .arg(table));
}

// Opens one list of type LECHC over Echeance with a clock and timer the test controls. countAll()
// then finishes the row count by hand-driven ticks.
class ListWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The station name ends up in the position rows: PositionIsKeptPerWorkstation expects
        // "frmMenu", a NUL character, then "POSTE-A".
        fo::core::stationState().computerIdentifier = QStringLiteral("POSTE-A");
        fo::core::programState().debug = false;
        // A message nobody answers must not hold the test.
        ModalAnswers::setAnswersRequired(true);
    }
    void TearDown() override
    {
        // Any message left unanswered during the test fails it here.
        EXPECT_EQ(0, ModalAnswers::unanswered());
        ModalAnswers::setAnswersRequired(false);
        ModalAnswers::clear();
    }
    void open(const QString& buttons,
        const QString& sql = QStringLiteral("SELECT * FROM Echeance ORDER BY NumEch"), bool multi = true,
        bool selectAll = false, bool totals = false)
    {
        list = std::make_unique<frmQELListe>();
        // The test drives the ticks: the real timer, firing during its event processing on a slow
        // machine, would tick beside them.
        list->timer().blockSignals(true);
        // The list reads time only from `now`, so each tick sees exactly the time the test
        // advanced.
        list->setClock([this] { return now; });
        list->Init(QStringLiteral("LECHC"), QString(), QStringLiteral("Echeance"), sql, buttons, &owner,
            multi, false, selectAll, QString(), QString(), 0, QStringLiteral("frmMenu"),
            QStringLiteral("ClsEch"), false, Variant(), false, false, 0, false, totals);
        list->resize(600, 400);
        list->show();
        // Processes events at most five times, stopping as soon as the list has a view id (IdVue()
        // >= 0), meaning its view is loaded or stored.
        for (int i = 0; i < 5 && list->IdVue() < 0; ++i)
            QApplication::processEvents();
        list->timer().stop(); // ticks are driven by hand
    }
    void countAll()
    {
        // Each tick moves the clock 10 ms on. The loop stops at 200 ticks, so a count that never
        // ends fails the test's later checks instead of hanging it.
        for (int i = 0; i < 200 && !list->countFinished(); ++i) {
            now += 0.01;
            list->timerTick();
        }
    }

    // Shared by every test, with the fixture's owner and clock. Each test adds its own rows to
    // this database.
    liststest::CompanyDatabase company;
    RecordingOwner owner;
    std::unique_ptr<frmQELListe> list;
    // In seconds as the counter reads it. Only countAll and the tests move it.
    double now = 0;
};

// Each entry separated by ';' gives a code, a caption, a key label and a key number; there is also
// an empty entry. The tests show F5 sending code 5, Delete sending 6, Escape-style close sending
// 1, and Enter pressing the F2 button, code 0.
const QString ListButtons
    = QStringLiteral("1,&Fermer,Ech,27;0,&Valider,F2,113;;5,&Imprimer,F5,116;6,&Supprimer,Sup,46,0,1");

TEST_F(ListWindowTest, OwnerReceivesTheCodesInOrderAndMayRefuseTheClose)
{
    insertRows(company, 30);
    open(ListButtons);
    // Opening alone sends these four codes in this order, before the user has done anything.
    EXPECT_EQ((std::vector<int> { -2, -4, -1, -3 }), owner.codes);
    EXPECT_EQ(QStringLiteral("LECHC"), owner.type);
    // The title comes from the list type LECHC, not from the table name passed in.
    EXPECT_EQ(QStringLiteral("Echéances"), list->windowTitle());
    owner.codes.clear();

    QTest::keyClick(list.get(), Qt::Key_Down);
    // Positions start at 0, and the rows are ordered by NumEch. Position 1 is therefore the second
    // row, whose NumEch is 2.
    EXPECT_EQ(1, list->absolutePosition());
    EXPECT_EQ(Variant(int32_t(2)), list->GetID());
    QTest::keyClick(list.get(), Qt::Key_F5);
    QTest::keyClick(list.get(), Qt::Key_Delete);
    // The close that follows sends code 1, which the owner refuses, so the window stays visible.
    owner.refuseIndex = 1;
    list->close();
    EXPECT_TRUE(list->isVisible());
    // -1 came from the move down, 5 and 6 from the F5 and Delete keys, and 1 from the refused
    // close.
    EXPECT_EQ((std::vector<int> { -1, 5, 6, 1 }), owner.codes);

    // Enter presses the F2 button, which closes the list.
    owner.refuseIndex = -100;
    // Clears the codes so the check that follows sees only what Enter sends.
    owner.codes.clear();
    QTest::keyClick(list.get(), Qt::Key_Return);
    EXPECT_EQ((std::vector<int> { 0 }), owner.codes);
    EXPECT_FALSE(list->isVisible());
}

TEST_F(ListWindowTest, StatementWithClausesAndButtonsWithoutKeyFields)
{
    insertRows(company, 10);
    // Opened without the fixture's open(): no clock and no hand-driven timer, since this test only
    // reads the statement and the buttons.
    list = std::make_unique<frmQELListe>();
    list->Init(QStringLiteral("LECHC"), QString(), QStringLiteral("Echeance"),
        QStringLiteral(
            "SELECT Tiers, Libelle FROM Echeance WHERE Montant > 1 OR Montant < 0 ORDER BY Libelle"),
        ListButtons, &owner, true, false, false, QString(), QString(), 0, QStringLiteral("frmMenu"), QString());
    // The added condition is joined with AND to the statement's own WHERE, which gets parentheses
    // so its OR keeps its meaning.
    list->AddWherePrincipal(QStringLiteral("Tiers <> 'C3'"));
    list->resize(600, 400);
    list->show();
    for (int i = 0; i < 5 && list->IdVue() < 0; ++i)
        QApplication::processEvents();
    EXPECT_EQ(
        QStringLiteral(
            "SELECT Tiers, Libelle FROM Echeance WHERE (Montant > 1 OR Montant < 0) AND (Tiers <> 'C3') "
            "ORDER BY Libelle"),
        list->GetRequete());
    // The statement selects no key field, and buttons 0 and 6 stay disabled while 5 and 1 stay
    // enabled.
    EXPECT_FALSE(list->button(0)->isEnabled());
    EXPECT_FALSE(list->button(6)->isEnabled());
    EXPECT_TRUE(list->button(5)->isEnabled());
    EXPECT_TRUE(list->button(1)->isEnabled());
    // ORDER BY Libelle names the second selected column, so sortColumn() is 1.
    EXPECT_EQ(1, list->sortColumn());

    // A condition on another table, with true, adds a LEFT JOIN on Client.Code = Echeance.Tiers
    // and DISTINCTROW. The new condition is joined with AND inside the principal condition's
    // parentheses.
    list->AddWhere(QStringLiteral("[Client].[Nom] = 'X'"), true);
    EXPECT_EQ(
        QStringLiteral(
            "SELECT DISTINCTROW Tiers, Libelle FROM Echeance LEFT JOIN [Client] ON "
            "[Client].[Code]=[Echeance].[Tiers] WHERE (Montant > 1 OR Montant < 0) AND ((Tiers <> 'C3') "
            "AND [Client].[Nom] = 'X') ORDER BY Libelle"),
        list->GetRequete());
}

TEST_F(ListWindowTest, ViewSqlThatWritesIsRefused)
{
    insertRows(company, 3);
    ListMessages messages;
    // A view statement that writes is refused before it runs: the list gets no recordset, an error
    // message is shown, and all three rows remain.
    open(ListButtons, QStringLiteral("DELETE FROM Echeance"));
    EXPECT_FALSE(list->GetRcs());
    ASSERT_FALSE(messages.texts.isEmpty());
    EXPECT_TRUE(messages.texts.first().contains(QStringLiteral("Erreur dans la formulation de la requête")));
    EXPECT_EQ(3, fo::core::CountRecords(QStringLiteral("Echeance")));
}

// Another station: adds one due date to the company database.
int addRowChild(const QStringList& args)
{
    fo::dao::Workspace ws;
    auto db = ws.OpenDatabase(args.value(0));
    db->Execute(
        QStringLiteral("INSERT INTO Echeance (Tiers, Montant, Libelle) VALUES ('Z', 1, 'autre poste')"));
    return 0;
}
// Registers the child under the name "listsAddRow", which the counting test passes to
// childArguments to start it.
FO_CHILD_MAIN(listsAddRow, addRowChild);

TEST_F(ListWindowTest, CountingStepsGrowAndAnotherStationsRowRebuildsTheList)
{
    // 100000 rows keep the count from ending in one tick, so the growth of the steps can be seen.
    insertRows(company, 100000);
    open(ListButtons);
    EXPECT_FALSE(list->countFinished());
    std::vector<long> steps;
    long counted = 0;
    for (int i = 0; i < 200 && !list->countFinished(); ++i) {
        // Reads the step before the tick, so `counted` is the total the list should show after
        // that tick.
        steps.push_back(list->counter().step());
        counted += steps.back();
        now += 0.01;
        list->timerTick();
        if (!list->countFinished()) {
            // Checked only while counting: between ticks the total shows the running sum of the
            // steps.
            EXPECT_EQ(QString::number(counted), list->totalText());
        }
    }
    ASSERT_TRUE(list->countFinished());
    ASSERT_GE(steps.size(), 5u);
    // Each step is the previous one times 1,5, rounded up at the half: 10, 15, 22,5 → 23, 34,5 →
    // 35, 52,5 → 53.
    EXPECT_EQ(
        (std::vector<long> { 10, 15, 23, 35, 53 }), std::vector<long>(steps.begin(), steps.begin() + 5));
    EXPECT_EQ(QStringLiteral("100000"), list->totalText());
    // Once counting ends, the counter switches to the fixed polling interval, which watches for
    // other writers.
    EXPECT_EQ(RowCounter::PollingInterval, list->counter().interval());

    // With 2 as second argument, the call moves to an absolute position. The later checks show
    // position 2 holding NumEch 3.
    list->Positionne(2, 3);
    QProcess child;
    child.start(fotest::selfExecutable(),
        fotest::childArguments(QStringLiteral("listsAddRow"), { company.db->Name() }));
    // Waits up to 20 seconds for the other process, then requires exit code 0, so the row is
    // surely written before the tick.
    ASSERT_TRUE(child.waitForFinished(20000));
    ASSERT_EQ(0, child.exitCode());
    owner.codes.clear();
    // This tick sees the other station's row. The list sends -4 and counts again, and it keeps the
    // cursor at position 2 on NumEch 3.
    list->timerTick();
    EXPECT_FALSE(list->countFinished());
    EXPECT_EQ((std::vector<int> { -4 }), owner.codes);
    EXPECT_EQ(2, list->absolutePosition());
    EXPECT_EQ(Variant(int32_t(3)), list->GetID());
    countAll();
    // 100000 test rows plus the child's row.
    EXPECT_EQ(QStringLiteral("100001"), list->totalText());
}

// The company closed and opened again under the list (the backup window's check, a restore):
// the list reads the company's database again; another company opened, the list closes.
TEST_F(ListWindowTest, AListFollowsItsCompanyOpenedAgainAndClosesForAnother)
{
    // The company code is what ListsFollowCompanyOpened compares: it is the same here, and SOC2
    // below is another company.
    fo::core::programState().companyCode = QStringLiteral("SOC1");
    insertRows(company, 10);
    open(ListButtons);
    countAll();
    ASSERT_EQ(QStringLiteral("10"), list->totalText());
    const QString path = company.db->Name();
    // Closes and reopens the same file. The list still points at the old Database object until it
    // is told to follow.
    company.db->Close();
    company.db = company.ws.OpenDatabase(path);
    // The list takes its new database from these settings when it follows the company.
    fo::core::dataAccessSettings().companyDatabase = company.db;
    insertRows(company, 5);
    // The list reads from the reopened database, so the five rows added after the reopening count:
    // 10 + 5 = 15.
    fo::lists::ListsFollowCompanyOpened();
    countAll();
    EXPECT_EQ(QStringLiteral("15"), list->totalText());
    EXPECT_EQ(list->GetDb(), company.db);

    fo::core::programState().companyCode = QStringLiteral("SOC2");
    fo::lists::ListsFollowCompanyOpened();
    EXPECT_FALSE(list->isVisible()) << "another company opened";

    // Replaced by a restore, the company takes its lists with it.
    fo::core::programState().companyCode = QStringLiteral("SOC1");
    open(ListButtons);
    fo::lists::ListsCloseWithCompany();
    EXPECT_FALSE(list->isVisible());
    // Clears the code so that later tests start with no company code.
    fo::core::programState().companyCode.clear();
}

TEST_F(ListWindowTest, FilterWithAParameterAndItsRemoval)
{
    insertRows(company, 70);
    open(ListButtons);
    QStringList asked;
    // Replaces the dialog that asks for parameter values. Each parameter gets a text holding
    // quotes, and the caption asked is recorded.
    list->setParameterAsker([&](const QString& caption, std::vector<QueryParameter>& params) {
        asked << caption;
        for (QueryParameter& p : params)
            p.value = Variant(QStringLiteral("C1' OR 'x'='x"));
        return true;
    });
    const std::vector<SelectionCriterion> byName = { { "Tiers", "=", "C1" } };
    // A filter with no parameter asks nothing. Among rows 1..70, i % 7 == 1 holds for ten values
    // (1, 8, …, 64), so ten rows show Tiers C1.
    list->TraiteFiltre(&byName);
    EXPECT_TRUE(list->windowTitle().endsWith(QStringLiteral("Echéances [Filtre en cours...]")));
    EXPECT_EQ(10, list->NbrTotal());
    // Applying a filter moves the cursor, and the owner hears it as -1.
    EXPECT_EQ(-1, owner.codes.back());

    const std::vector<SelectionCriterion> byParameter = { { "Tiers", "=", "[Qui]" } };
    // "[Qui]" in brackets is taken as a parameter, so the asker is called once, with the caption
    // built from the list title.
    list->TraiteFiltre(&byParameter);
    ASSERT_EQ(1, asked.size());
    EXPECT_EQ(QStringLiteral("Paramètres de \"Echéances\""), asked.first());
    EXPECT_EQ(0, list->NbrTotal()); // the typed quote stays inside the value

    // nullptr removes the filter: the plain title comes back, with all 70 rows.
    list->TraiteFiltre(nullptr);
    EXPECT_EQ(QStringLiteral("Echéances"), list->windowTitle());
    EXPECT_EQ(70, list->NbrTotal());
}

TEST_F(ListWindowTest, ChangedTableWithMarksShowsTheRefreshButton)
{
    insertRows(company, 20);
    open(ListButtons);
    countAll();
    // Marks the current row. The mark has to survive the change found by the tick.
    list->Selectionne();
    // Written through the database, not through the list, so the list treats the row as another
    // writer's change.
    company.db->Execute(QStringLiteral("INSERT INTO Echeance (Tiers, Libelle) VALUES ('Z', 'nouvelle')"));
    list->timerTick();
    // The list does not rebuild itself while it holds marks; it shows the refresh button instead,
    // and the single mark stays.
    EXPECT_TRUE(list->refreshShown());
    EXPECT_EQ(QStringLiteral("1"), list->marksText());
}

// A list joined to another table has no key of its own: its marks are kept by position. Opened
// with its view already stored (the opening writes nothing, so the rows are read in batches), past
// its first batch, read again while another station adds, deletes or changes a row before the
// position or moves one read past it, each mark stays on the row it was put on.
TEST_F(ListWindowTest, AJoinedListsMarksStayOnTheirRowsPastItsFirstBatch)
{
    insertRows(company, 120);
    const QString sql = QStringLiteral(
        "SELECT Echeance.NumEch, Echeance.Libelle, Echeance.Montant, Client.Nom FROM Echeance LEFT JOIN Client ON "
        "Client.Code = Echeance.Tiers ORDER BY Echeance.Libelle");
    // This first open only serves to store the view, so that later opens read in batches. The list
    // is then dropped.
    open(ListButtons, sql); // stores the list's view: a write, before which the whole result is read
    list.reset();
    const QString otherWrites[] = {
        QStringLiteral("INSERT INTO Echeance (Tiers, Libelle) VALUES ('Z', 'A autre poste')"),
        QStringLiteral("DELETE FROM Echeance WHERE NumEch = %1"),
        QStringLiteral("UPDATE Echeance SET Montant = Montant + 1 WHERE NumEch = %1"),
        QStringLiteral("UPDATE Echeance SET Libelle = 'Z autre poste' WHERE NumEch = %1"), // moved past the position
    };
    fo::dao::Workspace otherWorkspace;
    // A second workspace on the same file plays the other station. Its writes are not made through
    // the list.
    auto other = otherWorkspace.OpenDatabase(company.dir.filePath(QStringLiteral("Vestrel.mdb")));
    for (const QString& write : otherWrites) {
        SCOPED_TRACE(write.toStdString());
        std::vector<int> byLabel;
        {
            // A snapshot taken before each write gives the NumEch of every row in label order: the
            // order the list shows.
            auto rs = other->OpenRecordset(QStringLiteral("SELECT NumEch FROM Echeance ORDER BY Libelle"), fo::dao::dbOpenSnapshot);
            // Moving to the end before reading makes the snapshot hold every row, not only a first
            // batch.
            rs->MoveLast();
            rs->MoveFirst();
            for (; !rs->isEOF(); rs->MoveNext())
                byLabel.push_back(int(rs->value(QStringLiteral("NumEch")).toLong()));
        }
        // Each write is tried on a freshly opened list, so the earlier writes' rows are part of
        // its first read.
        open(ListButtons, sql);
        list->Positionne(60, 2);
        list->Selectionne();
        // Fewer records than rows means the list has read only part of its result when the write
        // comes.
        ASSERT_LT(list->GetRcs()->RecordCount(), long(byLabel.size())); // read in batches
        // The writes that take %1 hit the row at label position 10, which lies before both marked
        // positions, 60 and 110. The insert's label 'A …' also sorts before every 'L…' label.
        other->Execute(write.contains(QLatin1String("%1")) ? write.arg(byLabel[10]) : write);
        list->Positionne(110, 2);
        list->Selectionne();
        std::vector<int> marked;
        list->forEachListedRow(
            [&](fo::dao::Recordset& row) { marked.push_back(int(row.value(QStringLiteral("NumEch")).toLong())); });
        std::sort(marked.begin(), marked.end());
        // The NumEch values read before the write: each mark must stay on the row it was put on,
        // whatever the write did at position 10.
        std::vector<int> expected { byLabel[60], byLabel[110] };
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(marked, expected);
        // Each row of the list as opened once: a row read stays, one moved is not shown again,
        // one added since is not shown.
        list->GetRcs()->MoveLast();
        // The full count equals the rows as first read: the inserted row does not appear, and a
        // deleted or moved row keeps its place.
        EXPECT_EQ(list->GetRcs()->RecordCount(), long(byLabel.size()));
        list.reset();
    }
}

TEST_F(ListWindowTest, MarksLimitMovesAndInvertedMode)
{
    insertRows(company, 520);
    ListMessages messages;
    open(ListButtons);
    // 501 attempts, one row down after each. Only 500 take, and the 501st attempt brings a single
    // message.
    for (int i = 0; i < 501; ++i) {
        list->Selectionne(false);
        list->Positionne(1);
    }
    EXPECT_EQ(500, list->NbrSelect());
    ASSERT_EQ(1, messages.texts.size());
    EXPECT_TRUE(
        messages.texts.first().contains(QStringLiteral("Vous ne pouvez pas marquer plus de 500 lignes.")));
    // Clears every mark. With no mark, the marks text is empty, not "0".
    list->DeselectionGlobale(true);
    EXPECT_EQ(0, list->NbrSelect());
    EXPECT_EQ(QString(), list->marksText());

    // Marked out of order at positions 10, 4 and 7, which hold NumEch 11, 5 and 8.
    for (long pos : { 10L, 4L, 7L }) {
        list->Positionne(pos, 2);
        list->Selectionne();
    }
    // MoveFirst and MoveNext go through the marked rows in list order, not in the order they were
    // marked, and return each row's id.
    EXPECT_EQ(Variant(int32_t(5)), list->MoveFirst());
    EXPECT_EQ(Variant(int32_t(8)), list->MoveNext());
    EXPECT_EQ(Variant(int32_t(11)), list->MoveNext());
    // Past the last mark, MoveNext returns an empty Variant and isEOF() turns true.
    EXPECT_TRUE(list->MoveNext().isEmpty());
    EXPECT_TRUE(list->isEOF());

    list.reset();
    // The fourth argument, selectAll, opens in inverted mode: every row counts as marked until it
    // is unmarked.
    open(ListButtons, QStringLiteral("SELECT * FROM Echeance ORDER BY NumEch"), true, true);
    list->Selectionne();
    list->Positionne(1);
    list->Selectionne();
    EXPECT_EQ(QStringLiteral("???"), list->marksText());
    countAll();
    // 520 rows less the two unmarked ones.
    EXPECT_EQ(518, list->NbrSelect());
    EXPECT_EQ(QStringLiteral("518"), list->marksText());
}

TEST_F(ListWindowTest, ColoursSortingAndTotals)
{
    insertRows(company, 200);
    ListMessages messages;
    open(ListButtons, QStringLiteral("SELECT NumEch, Tiers, Montant FROM Echeance ORDER BY NumEch"), true, false,
        true);
    // Rules are separated by a tab and give, one per line, a column, an operator, a value and a
    // colour. The first rule that matches decides.
    list->setColourRules(
        ParseColourRules(QStringLiteral("Montant\nEntre\n2,4\n255\tMontant\n>\n0\n65280\t")));
    // 1,25 is outside 2..4, so the second rule (> 0) gives 65280. Row 1, at 2,50, matches both
    // rules and takes the first one's 255.
    EXPECT_EQ(65280, list->rowColour(0)); // 1,25
    EXPECT_EQ(255, list->rowColour(1)); // 2,50
    EXPECT_EQ(255, list->rowColour(2)); // 3,75
    EXPECT_EQ(65280, list->rowColour(3)); // 5,00
    // Currency shows with a comma and two decimals, as 2,50.
    EXPECT_EQ(QStringLiteral("2,50"), list->cellText(1, 2));

    EXPECT_EQ(0, list->sortColumn());
    // 21 sorts ascending and 20 descending on the given column, as the two checks that follow
    // show.
    list->ModifOrderBy(21, 2);
    EXPECT_EQ(2, list->sortColumn());
    EXPECT_FALSE(list->sortDescending());
    list->ModifOrderBy(20, 2);
    EXPECT_TRUE(list->sortDescending());
    // Sorted descending on Montant, the first row is the 200th row: 200 × 1,25 = 250,00.
    EXPECT_EQ(QStringLiteral("250,00"), list->cellText(0, 2));

    list->setTotalsShown(true);
    ASSERT_EQ(3u, list->totals().size());
    // The totals hold one entry per column. The sum is 1,25 × 20100 = 25125, and the raw value
    // 251250000 is that sum × 10000.
    EXPECT_EQ(fo::vb::Currency::fromRaw(251250000), list->totals()[2].toCurrency()); // 1,25 x (1 + ... + 200)
    EXPECT_TRUE(messages.texts.isEmpty());
}

// The drawn page, pixel for pixel, as the drawing gave it when this test was written: a plain
// page, then one with colours, a marked row, the sort column descending and the totals.
TEST_F(ListWindowTest, ThePageKeepsItsPixels)
{
    insertRows(company, 200);
    ListMessages messages;
    open(ListButtons, QStringLiteral("SELECT NumEch, Tiers, DateEch, Montant, Libelle FROM Echeance ORDER BY NumEch"),
        true, false, true);
    // Hashes only width × 4 bytes of each line of the RGB32 image, so no padding at a line's end
    // enters the hash. The size is put in front of the hash.
    const auto digest = [this] {
        const QImage page = list->page().toImage().convertToFormat(QImage::Format_RGB32);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (int y = 0; y < page.height(); ++y)
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(page.constScanLine(y)), page.width() * 4));
        return QStringLiteral("%1x%2 ").arg(page.width()).arg(page.height()) + QString::fromLatin1(hash.result().toHex());
    };
    // Any change to the drawing of the list, the fonts or the platform's rendering changes this
    // digest.
    EXPECT_EQ(digest(), QStringLiteral("697x362 5869efd11fe431b741d4d028a15ed6aa4172252052ffe8d9b38689d87ff2be29"));
    list->setColourRules(ParseColourRules(QStringLiteral("Montant\nEntre\n2,4\n255\tMontant\n>\n0\n65280\t")));
    list->Positionne(3, 2);
    list->Selectionne();
    // Sorts column 3, Montant in this statement, in descending order.
    list->ModifOrderBy(20, 3);
    list->setTotalsShown(true);
    EXPECT_EQ(digest(), QStringLiteral("697x362 dd706afa2dc52914a290c93ce89af807ea273799c15f87a5ce9633c4547be7f6"));
    EXPECT_TRUE(messages.texts.isEmpty());
}

// A move draws only the rows that came into view (and the cursor's old and new rows); the rows
// copied from the page before leave the page as a whole drawing would draw it.
TEST_F(ListWindowTest, AMoveCopiesTheRowsStillInViewPixelForPixel)
{
    insertRows(company, 300);
    open(ListButtons, QStringLiteral("SELECT NumEch, Tiers, DateEch, Montant, Libelle FROM Echeance ORDER BY NumEch"),
        true, false, true);
    list->setColourRules(ParseColourRules(QStringLiteral("Montant\nEntre\n20,4\n255\tTiers\n=\nC3\n65280\t")));
    // Rows on one page. The steps below need more than six, so that moves of 1 and 3 rows and half
    // a page differ.
    const int rows = list->rowsPerPage();
    ASSERT_GT(rows, 6);
    // Each step gives a name, an action and the number of rows that action must draw. -1 means the
    // count is not checked, only the pixels.
    struct Step {
        const char* name;
        std::function<void()> move;
        int drawn;
    };
    // The steps run in order, and each starts where the previous one left the cursor. The expected
    // counts depend on this order.
    const Step steps[] = {
        { "down within the page", [&] { list->Positionne(1); }, 1 },
        { "to the last row of the page", [&] { list->Positionne(rows - 2); }, 1 },
        { "one row past the bottom", [&] { list->Positionne(1); }, 2 },
        { "three rows past the bottom", [&] { list->Positionne(3); }, 4 },
        { "up within the page", [&] { list->Positionne(-1); }, 1 },
        { "the row marked", [&] { list->Selectionne(); }, 1 },
        { "a page up: two rows past the top", [&] { list->Positionne(-rows); }, 2 },
        { "one row past the top, then marked", [&] { list->Positionne(-1); list->Selectionne(); }, 1 },
        { "a page down from the first row", [&] { list->Positionne(rows); }, 1 },
        { "a page down from the last row", [&] { list->Positionne(rows); }, rows },
        { "a page down from the middle row", [&] { list->Positionne(rows); }, rows / 2 + 1 },
        { "the colours changed", [&] { list->setColourRules({}); }, -1 },
        { "a far jump", [&] { list->Positionne(5 * rows); }, rows },
        { "the sort changed", [&] { list->ModifOrderBy(20, 3); }, rows },
        { "the totals hidden", [&] { list->setTotalsShown(false); }, -1 },
        { "the window narrowed", [&] { list->resize(450, 400); QApplication::processEvents(); list->Positionne(1); }, -1 },
        { "one row down in the narrower window", [&] { list->Positionne(1); }, 1 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Each step keeps the page as the move drew it and the row count it drew. Then the whole
        // page is drawn again, and the two images must match pixel for pixel.
        step.move();
        const QImage moved = list->page().toImage();
        const int drawn = list->rowsDrawn();
        list->drawWholePage();
        EXPECT_EQ(moved, list->page().toImage());
        if (step.drawn >= 0) {
            EXPECT_EQ(step.drawn, drawn);
        }
    }
    // The canvas on screen must show exactly the page image that the list keeps.
    auto* canvas = list->findChild<QWidget*>(QStringLiteral("pic"));
    ASSERT_TRUE(canvas);
    EXPECT_EQ(list->page().toImage().convertToFormat(QImage::Format_RGB32),
        canvas->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

// A text whose ink might reach a neighbouring row (another script, a row lower than its font)
// is drawn with the whole page at every move.
TEST_F(ListWindowTest, APageWithATextPastItsRowIsDrawnWhole)
{
    insertRows(company, 300);
    // Row 3 gets a right-to-left label. While that row is on the page or on the page before it,
    // each move redraws the whole page.
    company.db->connection().exec(QStringLiteral("UPDATE %1 SET Libelle = 'שלום' WHERE NumEch = 3")
                                      .arg(company.db->sqlTable(QStringLiteral("Echeance")).qualified()));
    open(ListButtons, QStringLiteral("SELECT NumEch, Tiers, Montant, Libelle FROM Echeance ORDER BY NumEch"));
    const int rows = list->rowsPerPage();
    list->Positionne(1);
    // The first move already draws every row, since row 3 is in view.
    EXPECT_EQ(rows, list->rowsDrawn());
    list->Positionne(5, 2);
    list->Positionne(rows);
    EXPECT_EQ(rows, list->rowsDrawn()) << "the row still in view";
    list->Positionne(3 * rows);
    EXPECT_EQ(rows, list->rowsDrawn()) << "the row out of view, the page before held it";
    list->Positionne(-1);
    // Neither the old page nor the new one holds row 3, so the move draws only the cursor's row.
    EXPECT_EQ(1, list->rowsDrawn()) << "neither page holds it";

    // These cases test the rule directly: a set of texts, drawn in this font at this row height,
    // keeps its ink inside the row.
    const QFont font = list->font();
    const int height = QFontMetrics(font).height();
    const struct {
        QStringList texts;
        int height;
        bool stays;
    } cases[] = {
        { { QStringLiteral("0123456789 ,.-/"), QStringLiteral("Règlement") }, height, true },
        { { QStringLiteral("0123456789") }, height / 2, false },
        { { QStringLiteral("12"), QStringLiteral("a\tb") }, height, false },
        { { QStringLiteral("1"), QStringLiteral("ש") }, height, false },
        // Met before in a page that did not stay: known one by one since.
        { { QStringLiteral("0123456789") }, height, true },
        { { QStringLiteral("2") }, height / 2, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texts.join(QLatin1Char('|')).toStdString() + " on " + std::to_string(c.height));
        // The fifth case repeats the second's text at full height and stays. It depends on what
        // the cases before it have already seen.
        EXPECT_EQ(c.stays, PageRows::staysInRow(c.texts, font, c.height));
    }
}

// The first list of a type: its rows reach the screen before its view row is written (a commit
// flushed to the disk), and the row stored is the built-in view with the presentation made up.

QString storedViews(fo::dao::Database& db)
{
    auto views = db.OpenRecordset(QStringLiteral("SELECT * FROM SysVues ORDER BY ID"));
    QStringList rows;
    for (; !views->isEOF(); views->MoveNext()) {
        QStringList cells;
        for (size_t i = 0; i < views->Fields().size(); ++i) {
            const Variant v = views->value(int(i));
            cells << views->Fields()[i].Name + QLatin1Char('=')
                    + (v.isNull() ? QStringLiteral("Null") : v.toString());
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char('\n'));
}

TEST_F(ListWindowTest, TheFirstListOfATypeShowsItsRowsBeforeStoringItsView)
{
    insertRows(company, 30);
    const QString sql = QStringLiteral("SELECT NumEch, Tiers, Montant FROM Echeance ORDER BY NumEch");
    QString atScreen = QStringLiteral("no screen");
    {
        // The watch runs the lambda when the list first reaches the screen. atScreen therefore
        // holds the view table as it was at that moment.
        liststest::FirstScreenWatch watch([&] { atScreen = storedViews(*company.db); });
        open(ListButtons, sql);
    }
    // An empty text means the view row did not exist yet when the rows first showed.
    EXPECT_EQ(QString(), atScreen);
    // The widths, titles and formats are derived from the three selected columns. Only Montant is
    // totalisable, and the statement is stored as given.
    EXPECT_EQ(
        QStringLiteral("TypeVue=LECHC|Table=Echeance|Nom=|ID=1|Modifiable=Vrai|"
                       "Largeurs=89.56521739\t229.5652174\t89.56521739\t|Titres=NumEch\tTiers\tMontant\t|"
                       "Formats=\t\t\t|Couleurs=|Défaut=Vrai|Sql=")
            + sql
            + QStringLiteral("|ColFixe=0|ParamType=LECHC|ParamNum=Null|TotalisableCol=False\tFalse\tTrue\t|"
                             "nLigParEnreg=1"),
        storedViews(*company.db));
    EXPECT_EQ(1, list->IdVue());

    // A list of the type opened later reads the row and writes nothing.
    const QString stored = storedViews(*company.db);
    list.reset();
    {
        liststest::FirstScreenWatch watch([&] { atScreen = storedViews(*company.db); });
        open(ListButtons, sql);
    }
    EXPECT_EQ(stored, atScreen);
    EXPECT_EQ(stored, storedViews(*company.db));
}

TEST_F(ListWindowTest, TheFirstListTakesTheViewAnotherStationStoredMeanwhile)
{
    insertRows(company, 30);
    const QString sql = QStringLiteral("SELECT NumEch, Tiers FROM Echeance ORDER BY NumEch");
    {
        // A row for the type written by "another station" while the first list is still between
        // its first screen and storing its own row.
        liststest::FirstScreenWatch watch([&] {
            company.db->Execute(QStringLiteral("INSERT INTO SysVues (TypeVue, [Table], Nom, Sql, Modifiable, "
                                               "[Défaut], Largeurs, Titres) "
                                               "VALUES ('LECHC', 'Echeance', '', '")
                + sql + QStringLiteral("', True, True, '40\t50\t', 'N°\tQui\t')"));
        });
        open(ListButtons, sql);
    }
    auto views = company.db->OpenRecordset(QStringLiteral("SELECT ID, Largeurs, Titres FROM SysVues"));
    ASSERT_FALSE(views->isEOF());
    // The list adopts that row's ID instead of writing a second row, so SysVues still holds a
    // single row.
    EXPECT_EQ(int(views->value(0).toLong()), list->IdVue());
    EXPECT_EQ(QStringLiteral("40\t50\t"), views->value(1).toString());
    EXPECT_EQ(QStringLiteral("N°\tQui\t"), views->value(2).toString());
    views->MoveNext();
    EXPECT_TRUE(views->isEOF());
    ASSERT_EQ(size_t(2), list->columns().size());
    EXPECT_EQ(QStringLiteral("Qui"), list->columns()[1].title);
    // The stored widths 40 and 50 place column 1's left edge at 40.
    EXPECT_DOUBLE_EQ(40.0, list->columns()[1].left);
}

// The user changes what the first list shows (the sort, a fixed column, a total) before another
// station's row for the type arrives: the screen stays theirs, that row becomes its view and
// receives the change when a change to a stored view is stored, at the close.
TEST_F(ListWindowTest, TheFirstListKeepsTheUsersChangesWhenAnotherStationStoredTheView)
{
    insertRows(company, 30);
    const QString sql = QStringLiteral("SELECT NumEch, Tiers, Montant FROM Echeance ORDER BY NumEch");
    // Their row as inserted: the columns the insert leaves out read as Null.
    const QString theirs = QStringLiteral("TypeVue=LECHC|Table=Echeance|Nom=|ID=1|Modifiable=Vrai|"
                                          "Largeurs=40\t50\t60\t|Titres=N°\tQui\tCombien\t|Formats=Null|"
                                          "Couleurs=Null|Défaut=Vrai|Sql=")
        + sql + QStringLiteral("|ColFixe=Null|ParamType=Null|ParamNum=Null|TotalisableCol=Null|nLigParEnreg=Null");
    {
        liststest::FirstScreenWatch watch([&] {
            company.db->Execute(QStringLiteral("INSERT INTO SysVues (TypeVue, [Table], Nom, Sql, Modifiable, "
                                               "[Défaut], Largeurs, Titres) VALUES ('LECHC', 'Echeance', '', '")
                + sql + QStringLiteral("', True, True, '40\t50\t60\t', 'N°\tQui\tCombien\t')"));
            // The user's changes, made before the list stores its row.
            list->ModifOrderBy(20, 1);
            // Fixed with 0, which leaves fixedColumns() at 1; totals set on column 1.
            list->optionCommand(frmPopupMenu::PresFixed, 0);
            list->optionCommand(frmPopupMenu::PresTotal, 1);
        });
        open(ListButtons, sql);
    }
    // Nothing is written while the list is open: the row stays as the other station stored it.
    EXPECT_EQ(theirs, storedViews(*company.db));
    EXPECT_EQ(1, list->IdVue());
    ASSERT_EQ(size_t(3), list->columns().size());
    // The screen keeps its own titles ("Tiers", not "Qui"), and keeps the user's sort, fixed
    // column and total.
    EXPECT_EQ(QStringLiteral("Tiers"), list->columns()[1].title);
    EXPECT_EQ(1, list->sortColumn());
    EXPECT_TRUE(list->sortDescending());
    EXPECT_EQ(1, list->fixedColumns());
    EXPECT_TRUE(list->columns()[1].totalisable);
    // Tiers runs from C0 to C6, so a descending sort shows C6 first.
    EXPECT_EQ(QStringLiteral("C6"), list->cellText(0, 1));

    // Their widths and titles stay: the user changed neither.
    list->close();
    // The close writes the fixed column, the totals and the presentation fields into their row,
    // and leaves their widths and titles as they were.
    EXPECT_EQ(QStringLiteral("TypeVue=LECHC|Table=Echeance|Nom=|ID=1|Modifiable=Vrai|"
                             "Largeurs=40\t50\t60\t|Titres=N°\tQui\tCombien\t|"
                             "Formats=|Couleurs=|Défaut=Vrai|Sql=")
            + sql
            + QStringLiteral("|ColFixe=1|ParamType=LECHC|ParamNum=Null|TotalisableCol=False\tTrue\tTrue\t|"
                             "nLigParEnreg=1"),
        storedViews(*company.db));

    // Only sorted: the sort stays on the screen and their row is left as they stored it.
    list.reset();
    // Deleting every view makes the next open a first list again, and the insert sets ID to 1
    // explicitly.
    company.db->Execute(QStringLiteral("DELETE FROM SysVues"));
    {
        liststest::FirstScreenWatch watch([&] {
            company.db->Execute(QStringLiteral("INSERT INTO SysVues (ID, TypeVue, [Table], Nom, Sql, Modifiable, "
                                               "[Défaut], Largeurs, Titres) VALUES (1, 'LECHC', 'Echeance', '', '")
                + sql + QStringLiteral("', True, True, '40\t50\t60\t', 'N°\tQui\tCombien\t')"));
            list->ModifOrderBy(20, 1);
        });
        open(ListButtons, sql);
    }
    EXPECT_EQ(1, list->IdVue());
    EXPECT_EQ(QStringLiteral("Tiers"), list->columns()[1].title);
    EXPECT_EQ(QStringLiteral("C6"), list->cellText(0, 1));
    list->close();
    // A sort alone is not stored: the row stays exactly as they wrote it.
    EXPECT_EQ(theirs, storedViews(*company.db));
}

// A cell text drawn from its kept layout has the pixels the painter gives it: each case drawn
// three times (the second sight keeps it, the third draws the kept one) on the same background.
TEST(CellTextsTest, AKeptTextDrawsThePaintersPixels)
{
    const struct {
        const char* text;
        QRect rect;
        int flags;
    } cases[] = {
        { "Règlement 1234", QRect(3, 2, 120, 17), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine },
        { "1 234,56", QRect(3, 2, 80, 17), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine },
        { "31/12/26", QRect(3, 2, 61, 16), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine },
        { "Wavy AV Tô", QRect(3, 2, 90, 17), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine },
        { "Bas", QRect(3, 2, 50, 23), Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine },
        // Wider than its cell, and taller: clipped to it.
        { "Un libellé bien trop long pour sa colonne", QRect(5, 3, 47, 17),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine },
        { "987 654 321,00", QRect(5, 3, 40, 17), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine },
        { "Haut", QRect(4, 4, 60, 6), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine },
        // Left to the painter: blanks at an end, a control character, a right-to-left script, wrapping.
        { " devant", QRect(3, 2, 80, 17), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine },
        { "après ", QRect(3, 2, 80, 17), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine },
        { "a\tb", QRect(3, 2, 80, 17), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine },
        { "שלום", QRect(3, 2, 80, 17), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine },
        { "deux mots", QRect(3, 2, 30, 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap },
    };
    const QFont font = QApplication::font();
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // What the painter alone draws with the same font, pen and background. CellTexts must
        // match it at every sight.
        QImage expected(130, 30, QImage::Format_RGB32);
        expected.fill(QColor(0xC0, 0xFF, 0xFF));
        {
            QPainter p(&expected);
            p.setFont(font);
            p.setPen(QColor(0x00, 0x00, 0xFF));
            p.drawText(c.rect, c.flags, text);
        }
        // One CellTexts per case, so kept() counts only this case's text.
        CellTexts texts;
        // First sight draws through the painter, the second keeps the layout, and the third draws
        // from the kept layout. All three must equal the painter's image.
        for (int sight = 1; sight <= 3; ++sight) {
            QImage drawn(130, 30, QImage::Format_RGB32);
            drawn.fill(QColor(0xC0, 0xFF, 0xFF));
            QPainter p(&drawn);
            p.setFont(font);
            p.setPen(QColor(0x00, 0x00, 0xFF));
            texts.draw(p, c.rect, c.flags, text);
            p.end();
            EXPECT_TRUE(drawn == expected) << c.text << " drawn " << sight << " times";
        }
        // A text is kept unless it has a blank at either end, a tab, right-to-left script or word
        // wrap. Those cases stay with the painter.
        const bool kept = c.text[0] != ' ' && !text.endsWith(QLatin1Char(' '))
            && !text.contains(QLatin1Char('\t')) && text != QStringLiteral("שלום")
            && !(c.flags & Qt::TextWordWrap);
        EXPECT_EQ(kept ? 1 : 0, texts.kept()) << c.text;
    }

    // Another font lays the kept text out again.
    CellTexts texts;
    // Larger and bold, so a layout kept for the first font would give other pixels.
    QFont larger = font;
    larger.setPointSizeF(font.pointSizeF() * 1.5);
    larger.setBold(true);
    const QRect rect(3, 2, 120, 26);
    const int flags = Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine;
    const auto draw = [&](const QFont& f, bool byPainter) {
        QImage image(130, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(f);
        if (byPainter)
            p.drawText(rect, flags, QStringLiteral("31/12/26"));
        else
            texts.draw(p, rect, flags, QStringLiteral("31/12/26"));
        return image;
    };
    // Three draws in the first font make the text kept for that font.
    for (int sight = 0; sight < 3; ++sight)
        draw(font, false);
    // Drawn twice, so both the first drawing in the new font and the layout kept for it match the
    // painter.
    EXPECT_TRUE(draw(larger, false) == draw(larger, true));
    EXPECT_TRUE(draw(larger, false) == draw(larger, true));
}

TEST_F(ListWindowTest, ComputedColumnsShowByTheirType)
{
    insertRows(company, 10);
    open(ListButtons,
        QStringLiteral(
            "SELECT Tiers, Max(DateEch) AS Derniere, Sum(Montant) AS Total, "
            "Max(IIf(Montant > 5, DateEch, Null)) AS D2 FROM Echeance GROUP BY Tiers ORDER BY Tiers"));
    ASSERT_TRUE(list->GetRcs());
    // The column types come from the computed results: Max of a date is a date, and Sum of a
    // currency is a currency. Max(IIf(…, DateEch, Null)) stays a date.
    EXPECT_EQ(fo::dao::dbDate, list->columns()[1].type);
    EXPECT_EQ(fo::dao::dbCurrency, list->columns()[2].type);
    EXPECT_EQ(fo::dao::dbDate, list->columns()[3].type);
    // Tiers "C0" holds the seventh row only.
    EXPECT_EQ(QStringLiteral("08/01/24"), list->cellText(0, 1));
    // The seventh row's Montant: 7 × 1,25 = 8,75, which is also over 5. D2 therefore equals
    // Derniere.
    EXPECT_EQ(QStringLiteral("8,75"), list->cellText(0, 2));
    EXPECT_EQ(QStringLiteral("08/01/24"), list->cellText(0, 3));
}

TEST_F(ListWindowTest, PositionIsKeptPerWorkstation)
{
    insertRows(company, 5);
    open(ListButtons);
    // The geometry is written to SysPositListes when the list closes.
    list->setGeometry(100, 120, 500, 300);
    list->close();
    auto rs = company.db->OpenRecordset(QStringLiteral("SELECT * FROM SysPositListes"));
    ASSERT_FALSE(rs->isEOF());
    // The parent's name, a NUL and this station's name form the key. One station's position
    // therefore never serves another.
    EXPECT_EQ(QStringLiteral("frmMenu") + QChar(0) + QStringLiteral("POSTE-A"),
        rs->value(QStringLiteral("NomParent")).toString());
    // Stored as 15 units per pixel: 500 pixels become 7500.
    EXPECT_EQ(500 * 15, rs->value(QStringLiteral("Width")).toLong());

    fo::core::stationState().computerIdentifier = QStringLiteral("POSTE-B");
    open(ListButtons);
    // POSTE-B has no row of its own, and POSTE-A's row does not apply to it.
    EXPECT_NE(500, list->width());
    list.reset();
    // A row without the workstation part serves every station that has none of its own.
    company.db->Execute(
        QStringLiteral("INSERT INTO SysPositListes (TypeVue, NomParent, [Left], [Top], Width, Height) "
                       "VALUES ('LECHC', 'frmMenu', 1500, 1500, 6000, 4500)"));
    fo::core::stationState().computerIdentifier = QStringLiteral("POSTE-C");
    open(ListButtons);
    // The row without a station part applies here: 6000 / 15 = 400 pixels.
    EXPECT_EQ(400, list->width());
}

TEST_F(ListWindowTest, OpeningTheSameListTwiceAsksFirst)
{
    insertRows(company, 5);
    // Answers "Non", so the question about the list already open declines the second opening.
    ListMessages messages(QStringLiteral("Non"));
    fo::core::DefListe def;
    // Written in lower case, and still found as the same open list.
    def.TypeVue = QStringLiteral("lechc");
    def.table = QStringLiteral("Echeance");
    def.SqlDefaut = QStringLiteral("SELECT * FROM Echeance");
    def.Boutons = ListButtons;
    def.Feuille = &owner;
    // With a null parent, the list opens with no opener window.
    ASSERT_TRUE(OpenListWindow(nullptr, def));
    QApplication::processEvents();
    frmQELListe* first = FindOpenList(def);
    ASSERT_NE(nullptr, first);
    // The second opening asks once and, on "Non", returns false.
    EXPECT_FALSE(OpenListWindow(nullptr, def));
    ASSERT_EQ(1, messages.texts.size());
    EXPECT_TRUE(messages.texts.first().contains(QStringLiteral("est déjà présente.")));
    def.SansQuestion = true;
    // SansQuestion refuses the second opening without showing a message.
    EXPECT_FALSE(OpenListWindow(nullptr, def));
    EXPECT_EQ(1, messages.texts.size());
    first->close();
    QApplication::processEvents();
}

TEST_F(ListWindowTest, ListsOpenByTheirCodeOnceRegistered)
{
    insertRows(company, 5);
    // Installs the services, then clears every registered definition, so only the built-in codes
    // can open.
    InstallListServices();
    auto& services = fo::core::listWindowServices();
    fo::core::ClearListDefinitions();
    // An unknown code opens nothing.
    EXPECT_FALSE(services.openListByCode(nullptr, QStringLiteral("LJOURN")));
    // Before the record classes register theirs, due dates open as a plain browser.
    ASSERT_TRUE(services.openListByCode(nullptr, QStringLiteral("LECHF")));
    QApplication::processEvents();
    fo::core::DefListe browser;
    browser.TypeVue = QStringLiteral("LECHF");
    browser.table = QStringLiteral("Echeance");
    browser.Boutons = QStringLiteral("1,&Fermer,Ech,27");
    // FindOpenList matches this definition: type, table and buttons.
    frmQELListe* plain = FindOpenList(browser);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(QStringLiteral("Echéances fournisseurs"), plain->windowTitle());
    EXPECT_EQ(0, plain->NbrTotal()); // every test row is a customer's
    plain->close();
    // Registered as a function that builds the definition, so the code's case does not matter:
    // "lechc" opens it.
    fo::core::RegisterListDefinition(QStringLiteral("LECHC"), [] {
        fo::core::DefListe def;
        def.table = QStringLiteral("Echeance");
        def.SqlDefaut = QStringLiteral("SELECT * FROM Echeance");
        def.Titre = QStringLiteral("Echéances clients");
        return def;
    });
    EXPECT_TRUE(services.openListByCode(nullptr, QStringLiteral("lechc")));
    QApplication::processEvents();
    fo::core::DefListe probe;
    probe.TypeVue = QStringLiteral("LECHC");
    probe.table = QStringLiteral("Echeance");
    frmQELListe* byCode = FindOpenList(probe);
    ASSERT_NE(nullptr, byCode);
    EXPECT_EQ(QStringLiteral("Echéances clients"), byCode->windowTitle());
    byCode->close();

    // A selection list hands Valider and Fermer to its caller.
    ASSERT_TRUE(OpenSelectionList(nullptr, &owner, QStringLiteral("LECHC"), true));
    QApplication::processEvents();
    probe.Boutons = QStringLiteral("1,&Fermer,Ech,27;0,&Valider,Ent,13");
    probe.Feuille = &owner;
    frmQELListe* selection = FindOpenList(probe);
    ASSERT_NE(nullptr, selection);
    owner.codes.clear();
    QTest::keyClick(selection, Qt::Key_Return);
    // Enter presses Valider, the owner gets 0, and the list closes: it is no longer found after
    // the events run.
    EXPECT_EQ((std::vector<int> { 0 }), owner.codes);
    QApplication::processEvents();
    EXPECT_EQ(nullptr, FindOpenList(probe));
    fo::core::ClearListDefinitions();
}

TEST_F(ListWindowTest, BuiltInViewButtonWidthAndHeaderClicks)
{
    insertRows(company, 30);
    company.db->Execute(QStringLiteral("UPDATE Echeance SET Notes = Libelle"));
    open(ListButtons, QStringLiteral("SELECT NumEch, Notes FROM Echeance ORDER BY NumEch"));
    auto views = company.db->OpenRecordset(QStringLiteral("SELECT * FROM SysVues WHERE TypeVue = 'LECHC'"));
    ASSERT_FALSE(views->isEOF());
    EXPECT_EQ(QString(), views->value(QStringLiteral("Nom")).toString());
    EXPECT_TRUE(views->value(QStringLiteral("Modifiable")).toBool());
    EXPECT_TRUE(views->value(QStringLiteral("Défaut")).toBool());
    // This is the width the test expects for the first button with these captions.
    EXPECT_EQ(75, list->button(0)->width());

    // A click on a header sorts on it, ascending first; a memo sorts on its first 50 characters.
    QWidget* canvas = list->findChild<QWidget*>(QStringLiteral("pic"));
    ASSERT_NE(nullptr, canvas);
    // Converts the middle of column 1 from the view's units to pixels with the advance of "AIM"
    // divided by 19. The header is clicked at y 3.
    const int x = int((list->columns()[1].left + list->columns()[1].right) / 2
        * canvas->fontMetrics().horizontalAdvance(QStringLiteral("AIM")) / 19.0);
    ListMessages messages;
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(x, 3));
    EXPECT_EQ(QStringList(), messages.texts);
    EXPECT_EQ(1, list->sortColumn()) << list->GetRequete().toStdString() << " x=" << x;
    EXPECT_FALSE(list->sortDescending());
    // The memo column sorts on Left$ of its first 50 characters, with an unqualified table name.
    EXPECT_TRUE(list->GetRequete().endsWith(QStringLiteral("ORDER BY Left$( [Echeance].[Notes] , 50)")));
    EXPECT_EQ(QStringLiteral("L1"), list->cellText(0, 1));
    // Labels sort as text, so L10 follows L1.
    EXPECT_EQ(QStringLiteral("L10"), list->cellText(1, 1));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(x, 3));
    EXPECT_TRUE(list->sortDescending());
    // Descending as text, L9 comes before L30, L3 and the others.
    EXPECT_EQ(QStringLiteral("L9"), list->cellText(0, 1));
    EXPECT_EQ(QStringLiteral("[Echeance].[Notes]"), list->GetDernExpClick());

    // Points at the second record below the header: 1,5 record heights, plus the header's font
    // height, plus 3 pixels. With the descending sort that record is L8.
    QTest::mouseMove(canvas, QPoint(x, list->recordHeight() * 3 / 2 + canvas->fontMetrics().height() + 3));
    Variant value;
    std::vector<Variant> identity;
    bool found = false;
    // Returns the column's expression and fills in the value under the pointer and the row's key.
    // found tells whether there was a row.
    EXPECT_EQ(QStringLiteral("[Echeance].[Notes]"), list->GetDernExpMove(&value, nullptr, &identity, &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(QStringLiteral("L8"), value.toString());
    ASSERT_EQ(1u, identity.size());
    EXPECT_EQ(Variant(int32_t(8)), identity[0]);
    const auto info = list->GetInfosVueCourante();
    EXPECT_EQ(QStringLiteral("Standard"), info.viewName);
    ASSERT_EQ(2u, info.columns.size());
    // Column 0 is NumEch, a number, so it is right-aligned.
    EXPECT_TRUE(info.columns[0].rightAligned);
}

TEST_F(ListWindowTest, ViewWithSeveralLinesPerRecord)
{
    insertRows(company, 5);
    // Creates the view tables first, so this insert can store a view before the list opens.
    CreateViewTables(*company.db);
    company.db->Execute(QStringLiteral(
        "INSERT INTO SysVues (TypeVue, [Table], Nom, Sql, Modifiable, [Défaut], nLigParEnreg, "
        "Titres) VALUES ('LECHC', 'Echeance', '', 'SELECT NumEch, Libelle FROM Echeance', True, "
        "True, 3, 'Numéro' & Chr(9) & 'Libellé' & Chr(9))"));
    open(ListButtons);
    // Three lines per record: three font heights plus one pixel.
    EXPECT_EQ(3 * list->fontMetrics().height() + 1, list->recordHeight());
    ASSERT_EQ(2u, list->columns().size());
    EXPECT_EQ(QStringLiteral("Numéro"), list->columns()[0].title);
    EXPECT_EQ(QStringLiteral("Libellé"), list->columns()[1].title);
    EXPECT_EQ(QStringLiteral("L1"), list->cellText(0, 1));
}

TEST_F(ListWindowTest, ConfirmedDeletionOfMarkedRows)
{
    insertRows(company, 8);
    ListMessages messages;
    open(ListButtons);
    // Positions 2 and 5 hold NumEch 3 and 6.
    for (long pos : { 2L, 5L }) {
        list->Positionne(pos, 2);
        list->Selectionne();
    }
    // Confirms with the "Oui" answer. The question names the number of marked rows, and every
    // marked row is deleted.
    EXPECT_TRUE(ConfirmListAction(
        *list, QStringLiteral("suppression"), QStringLiteral("échéance"), true, {}, false, true));
    ASSERT_EQ(1, messages.texts.size());
    EXPECT_TRUE(messages.texts.first().contains(QStringLiteral("des 2 échéances sélectionnées ?")));
    EXPECT_EQ(6, fo::core::CountRecords(QStringLiteral("Echeance")));
    // The deletion clears the marks, and rows 3 and 6 are gone: 8 − 2 = 6 remain.
    EXPECT_EQ(0, list->NbrSelect());
    auto rs = company.db->OpenRecordset(QStringLiteral("SELECT NumEch FROM Echeance WHERE NumEch IN (3, 6)"));
    EXPECT_TRUE(rs->isEOF());
}

// An owner that is also a window. The list sends it no -1 while it is hidden, and closing the list
// closes it.
class WindowOwner : public QWidget, public fo::core::ListOwner {
public:
    void FromQELListe(ListWindow&, const QString&, int index) override { codes.push_back(index); }
    std::vector<int> codes;
};

TEST_F(ListWindowTest, AWindowOwnerHearsRowChangesWhileVisibleAndClosesWithItsList)
{
    insertRows(company, 5);
    WindowOwner window;
    list = std::make_unique<frmQELListe>();
    list->Init(QStringLiteral("LECHC"), QString(), QStringLiteral("Echeance"),
        QStringLiteral("SELECT * FROM Echeance"), ListButtons, &window, false, false, false, QString(), QString(),
        0, QStringLiteral("frmMenu"), QString());
    list->resize(600, 400);
    list->show();
    for (int i = 0; i < 5 && list->IdVue() < 0; ++i)
        QApplication::processEvents();
    // Unlike the RecordingOwner's, the opening codes have no -1, since the window is still hidden.
    EXPECT_EQ(window.codes, (std::vector<int> { -2, -4, -3 }));
    EXPECT_EQ(&window, list->listOwner());
    window.show();
    list->Positionne(1);
    // Once the window is visible, a move reaches it as -1.
    EXPECT_EQ(-1, window.codes.back());
    list->close();
    QApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
}

// A lookup whose window goes while it is open (its Quit, the company closed, another station):
// it goes too, and a choice made meanwhile reaches nothing. The window that goes opened the list
// for itself or for a helper of its own, or owns a list another window opened.
TEST_F(ListWindowTest, ALookupGoesWithTheWindowThatOpenedIt)
{
    insertRows(company, 5);
    // A window whose helper, `picker`, is the list's owner. The window itself is not.
    class CallerWindow : public QWidget {
    public:
        RecordingOwner picker;
    };
    // Who owns the list compared with the window that goes, and how that window goes. Each case
    // opens a fresh list.
    enum class Owner { TheWindow, AHelperOfTheWindow, AWindowBesideTheOpener };
    enum class Gone { Deleted, ClosedAndDeletedLater };
    const struct {
        Owner owner;
        Gone gone;
    } cases[] = { { Owner::TheWindow, Gone::Deleted }, { Owner::TheWindow, Gone::ClosedAndDeletedLater },
        { Owner::AHelperOfTheWindow, Gone::Deleted }, { Owner::AHelperOfTheWindow, Gone::ClosedAndDeletedLater },
        { Owner::AWindowBesideTheOpener, Gone::Deleted }, { Owner::AWindowBesideTheOpener, Gone::ClosedAndDeletedLater } };
    for (const auto& c : cases) {
        // Traces the case as the owner × 10 + the way it goes, so a failure names its case.
        SCOPED_TRACE(int(c.owner) * 10 + int(c.gone));
        QWidget* opener = nullptr;
        QWidget* going = nullptr;
        std::unique_ptr<QWidget> staying;
        fo::core::DefListe def;
        def.TypeVue = QStringLiteral("LECHC");
        def.table = QStringLiteral("Echeance");
        def.SqlDefaut = QStringLiteral("SELECT * FROM Echeance");
        def.Boutons = ListButtons;
        if (c.owner == Owner::AHelperOfTheWindow) {
            auto* w = new CallerWindow;
            def.Feuille = &w->picker;
            opener = going = w;
        } else {
            auto* w = new WindowOwner;
            def.Feuille = w;
            going = w;
            if (c.owner == Owner::TheWindow) {
                opener = w;
            } else {
                staying = std::make_unique<QWidget>();
                opener = staying.get();
                opener->show();
            }
        }
        // A closed window then deletes itself later, covering the ClosedAndDeletedLater case.
        going->setAttribute(Qt::WA_DeleteOnClose);
        going->show();
        ASSERT_TRUE(OpenListWindow(opener, def));
        QPointer<frmQELListe> lookup = FindOpenList(def);
        ASSERT_TRUE(lookup);
        QPointer<QWidget> alive(going);
        if (c.gone == Gone::Deleted)
            delete going;
        else
            going->close();
        // Runs the posted events and the deferred deletions, three times, so a
        // close-and-delete-later has surely happened.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        ASSERT_FALSE(alive);
        // The row chosen in a lookup still on screen reaches no window.
        if (lookup && lookup->GetFeuille() == nullptr)
            lookup->pressButton(0);
        EXPECT_TRUE(!lookup || !lookup->isVisible());
        if (lookup) {
            // A lookup that survives has lost its owner. The test deletes it so the next case
            // starts without it.
            EXPECT_EQ(nullptr, lookup->GetFeuille());
            delete lookup.data();
        }
    }
}

// The payment list's new payment: the owner's entry window waits inside the button's call, and the
// user closes the list meanwhile; the list is deleted before the call returns.
TEST_F(ListWindowTest, AListClosedAndDeletedWhileItsOwnerWaitsInsideAButtonIsNotTouchedAfter)
{
    insertRows(company, 5);
    open(ListButtons);
    // Released from the unique_ptr because the window deletes itself on close. The QPointer tells
    // whether it is gone.
    frmQELListe* window = list.release();
    window->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<frmQELListe> alive(window);
    bool closedInside = false;
    // Only for code 5: it waits in a nested loop while a queued close deletes the list. The wait
    // ends when the list is destroyed, or after 2 seconds.
    owner.onCode = [&](ListWindow&, int index) {
        if (index != 5)
            return;
        QEventLoop wait;
        QObject::connect(window, &QObject::destroyed, &wait, &QEventLoop::quit);
        QTimer::singleShot(0, window, [window] { window->close(); });
        QTimer::singleShot(2000, &wait, &QEventLoop::quit);
        wait.exec();
        closedInside = alive.isNull();
    };
    // The list must not touch itself after the owner's call returns, since by then it has been
    // deleted.
    window->pressButton(5);
    owner.onCode = nullptr;
    EXPECT_TRUE(closedInside);
    // The close made inside the call reached the owner as code 1.
    EXPECT_EQ(owner.codes.back(), 1);
    // Deletes only if the window survived; when it is gone, the pointer is null and this does
    // nothing.
    delete alive.data();
}

TEST_F(ListWindowTest, ConfirmedDeletionRemovesTheCurrentRow)
{
    insertRows(company, 5);
    ListMessages messages;
    open(ListButtons);
    countAll();
    // Position 1 holds NumEch 2. With no marks, the deletion applies to the current row.
    list->Positionne(1, 3);
    EXPECT_TRUE(ConfirmListAction(
        *list, QStringLiteral("suppression"), QStringLiteral("échéance"), true, {}, false, true));
    ASSERT_EQ(1, messages.texts.size());
    // Without marks, the question names the current row rather than a count.
    EXPECT_TRUE(messages.texts.first().contains(QStringLiteral("de l'échéance courante ?")));
    EXPECT_EQ(4, fo::core::CountRecords(QStringLiteral("Echeance")));
    // The list's own deletion is no change of another station.
    owner.codes.clear();
    list->timerTick();
    EXPECT_FALSE(list->refreshShown());
    // No refresh button, and the count stays finished: the list's own write is not taken for
    // another station's change.
    EXPECT_TRUE(list->countFinished());
}

} // namespace

// Ctrl released alone opens the views window; Ctrl held for a click only marks the row.
TEST_F(ListWindowTest, CtrlClickMarksTheRowWithoutOpeningTheViews)
{
    insertRows(company, 10);
    open(ListButtons);
    auto viewsShown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits("fo::lists::frmListeVues"))
                return true;
        return false;
    };
    // The canvas is the list's focus proxy. Keys go to the list while the canvas has the focus.
    QWidget* canvas = list->focusProxy();
    ASSERT_TRUE(canvas);
    canvas->setFocus();
    QTest::keyPress(list.get(), Qt::Key_Control);
    // Aims at the third record below the header, with Ctrl held.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::ControlModifier,
        QPoint(40, list->recordHeight() * 2 + list->recordHeight() / 2 + 18));
    QTest::keyRelease(list.get(), Qt::Key_Control);
    QApplication::processEvents();
    EXPECT_EQ(list->NbrSelect(), 1);
    // The Ctrl release after a click does not open the views window.
    EXPECT_FALSE(viewsShown());

    QTest::keyPress(list.get(), Qt::Key_Control);
    QTest::keyRelease(list.get(), Qt::Key_Control);
    QApplication::processEvents();
    // Ctrl pressed and released alone opens the views window.
    EXPECT_TRUE(viewsShown());
    // Closes every views window, so none is left open for later tests.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("fo::lists::frmListeVues"))
            w->close();
}

// An export or a print only reads the list: the user's marks, inverted mode too, are still there
// afterwards and the export holds the marked rows only. A write of the program meanwhile has the
// rows read again.
TEST_F(ListWindowTest, ExportingOrPrintingKeepsTheMarks)
{
    insertRows(company, 12);
    for (const bool inverted : { false, true }) {
        SCOPED_TRACE(inverted ? "inverted" : "marks");
        // The fourth argument opens in inverted mode, where each Selectionne unmarks a row.
        open(ListButtons, QStringLiteral("SELECT * FROM Echeance ORDER BY NumEch"), true, inverted);
        countAll();
        for (long pos : { 2L, 5L }) {
            list->Positionne(pos, 2);
            list->Selectionne();
        }
        // Two marked, or in inverted mode 12 − 2 = 10.
        const long marked = inverted ? 10 : 2;
        ASSERT_EQ(marked, list->NbrSelect());
        QApplication::clipboard()->clear();
        ExportList(ExportClipboard, *list);
        // The clipboard export puts one line per row, ending with CRLF. Empty parts are dropped so
        // the last end adds no line.
        const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        EXPECT_EQ(marked, lines.size()) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(marked, list->NbrSelect());
        // The print reads the rows the export wrote.
        long printed = 0;
        // The statement the print uses, read on its own, must give exactly as many rows as were
        // exported.
        for (auto rs = company.db->OpenRecordset(list->ListedRowsSql(), fo::dao::dbOpenSnapshot); !rs->isEOF(); rs->MoveNext())
            ++printed;
        EXPECT_EQ(marked, printed) << list->ListedRowsSql().toStdString();
        // The print's suspension and resumption.
        list->SynchroAff(false);
        list->SynchroAff(true);
        EXPECT_EQ(marked, list->NbrSelect());
        list->SynchroAff(false);
        // A write made while the display is suspended makes the resumption read the rows again.
        // The first row then shows "relue".
        company.db->Execute(QStringLiteral("UPDATE Echeance SET Libelle = 'relue' WHERE NumEch = 1"));
        list->SynchroAff(true);
        list->Positionne(0, 2);
        EXPECT_EQ(QStringLiteral("relue"), list->GetRcs()->value(QStringLiteral("Libelle")).toString());
        list.reset();
    }
}

// The print and the export name the same rows: many marks, text keys holding quotes, a view
// over a join and a view naming its table under another name.
TEST_F(ListWindowTest, PrintAndExportWriteTheSameMarkedRows)
{
    // Exports the list to the clipboard and returns its line count: one line per exported row.
    auto exported = [&] {
        QApplication::clipboard()->clear();
        ExportList(ExportClipboard, *list);
        return QApplication::clipboard()->text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size();
    };
    // Reads the print's statement in a snapshot and counts its rows.
    auto printed = [&] {
        long n = 0;
        for (auto rs = company.db->OpenRecordset(list->ListedRowsSql(), fo::dao::dbOpenSnapshot); !rs->isEOF();
             rs->MoveNext())
            ++n;
        return n;
    };
    insertRows(company, 520);
    // A plain table, a join and a table under an alias. Each is opened in both marking modes.
    for (const QString& sql : { QStringLiteral("SELECT * FROM Echeance ORDER BY NumEch"),
             QStringLiteral("SELECT Echeance.*, Client.Nom FROM Echeance LEFT JOIN Client ON Client.Code = "
                            "Echeance.Tiers ORDER BY Echeance.NumEch"),
             QStringLiteral("SELECT E.* FROM Echeance AS E ORDER BY E.NumEch") }) {
        for (const bool inverted : { false, true }) {
            SCOPED_TRACE(sql.toStdString() + (inverted ? " inverted" : " marks"));
            open(ListButtons, sql, true, inverted);
            countAll();
            // Marks positions 0 to 499, just at the 500-mark limit. In inverted mode that leaves
            // 520 − 500 = 20 rows.
            for (int i = 0; i < 500; ++i) {
                list->Positionne(i, 2);
                list->Selectionne(false);
            }
            const long marked = inverted ? 20 : 500;
            ASSERT_EQ(marked, list->NbrSelect());
            EXPECT_EQ(marked, exported());
            // Only the first 300 characters are shown, since the statement names many keys.
            EXPECT_EQ(marked, printed()) << list->ListedRowsSql().left(300).toStdString();
            list.reset();
        }
    }
}

TEST_F(ListWindowTest, PrintOfMarkedRowsByTextKeysHoldingQuotes)
{
    // Codes with quotes, a comment marker, date delimiters, wildcards and a trailing blank. The
    // print's statement must name each of them as a literal key.
    const QStringList codes { QStringLiteral("O'Brien"), QStringLiteral("a\"b"), QStringLiteral("'; --"),
        QStringLiteral("#1/1/2000#"), QStringLiteral("50%"), QStringLiteral("a*?"), QStringLiteral("x ") };
    for (int i = 0; i < codes.size(); ++i) {
        // Added through a recordset, not through SQL text, so each code is stored exactly as
        // written.
        auto rs = company.db->OpenRecordset(QStringLiteral("Client"), fo::dao::dbOpenDynaset);
        rs->AddNew();
        rs->setValue(QStringLiteral("Code"), codes[i]);
        rs->setValue(QStringLiteral("Nom"), QStringLiteral("N%1").arg(i));
        rs->Update();
    }
    list = std::make_unique<frmQELListe>();
    list->timer().blockSignals(true);
    list->setClock([this] { return now; });
    // A Client list, opened by hand with the same blocked timer and test clock as open(), keyed on
    // Code.
    list->Init(QStringLiteral("LCLI"), QString(), QStringLiteral("Client"),
        QStringLiteral("SELECT * FROM Client ORDER BY Nom"), ListButtons, &owner, true, false, false, QString(),
        QString(), 0, QStringLiteral("frmMenu"), QStringLiteral("ClsCli"), false, Variant(), false, false, 0, false,
        false);
    list->resize(600, 400);
    list->show();
    QApplication::processEvents();
    list->timer().stop();
    countAll();
    // Marks every row in turn, so each code with quotes ends up in the print's statement.
    for (long pos = 0; pos < codes.size(); pos += 1) {
        list->Positionne(pos, 2);
        list->Selectionne(false);
    }
    ASSERT_EQ(codes.size(), list->NbrSelect());
    QStringList got;
    for (auto rs = company.db->OpenRecordset(list->ListedRowsSql(), fo::dao::dbOpenSnapshot); !rs->isEOF(); rs->MoveNext())
        got << rs->value(QStringLiteral("Code")).toString();
    // Both lists are sorted because the rows are ordered by Nom, not by Code.
    QStringList want = codes;
    want.sort();
    got.sort();
    EXPECT_EQ(want, got) << list->ListedRowsSql().toStdString();
}
