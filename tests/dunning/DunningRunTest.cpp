// The dunning run's logic: the levels a letter writes, the grid's choice turned into the
// letters' queries, and the mailing's flow of faxes.
#include "dunning/DunningLevels.h"
#include "dunning/DunningMailing.h"
#include "dunning/DunningRun.h"
#include "dunning/FaxDatabase.h"

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/DateTime.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

using namespace fo;
using namespace fo::dunning;

namespace {

// Text fields allow zero length so that empty strings can be stored; other types are built
// unchanged.
dao::Field field(const QString& name, int type, int size = 0)
{
    dao::Field f(name, type, size);
    if (type == dao::dbText)
        f.AllowZeroLength = true;
    return f;
}

// remaining goes into MontantDev while MontantRglDev stays 0, so the whole amount is owed. A
// negative daysLate puts DateE after today.
struct Due {
    const char* code;
    const char* compte;
    int numRela;
    const char* mode = "C";
    const char* devise = "E";
    const char* remaining = "100";
    int daysLate = 10;
};

// A company database with just the due-date fields the dunning reads.
struct CompanyFixture : ::testing::Test {
    // The database is created in the engine's shared workspace, which outlives the test; hence the
    // Close in TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = dao::DBEngine::instance().Workspaces().CreateDatabase(dir.filePath("Vestrel.mdb"));
        dao::TableDef t;
        t.Name = "Echeance";
        dao::Field num("NumEch", dao::dbLong);
        num.Attributes = dao::dbAutoIncrField;
        t.Fields = { num, field("TypeTiers", dao::dbText, 1), field("Code", dao::dbText, 8),
            field("Compte", dao::dbText, 9), field("ProvApp", dao::dbText, 1), field("CodeDevise", dao::dbText, 1),
            field("RefDoc", dao::dbText, 8), field("DateE", dao::dbDate), field("ModeP", dao::dbText, 1),
            field("MontantDev", dao::dbCurrency), field("MontantInteret", dao::dbCurrency),
            field("MontantRglDev", dao::dbCurrency), field("NumRela", dao::dbInteger) };
        dao::Index key;
        key.Name = "NumEch";
        key.Fields = dao::Index::parseFields("NumEch");
        key.Primary = key.Unique = true;
        t.Indexes = { key };
        db->appendTableDef(t);
    }
    // The engine's workspace lives as long as the program: what a test opens there, it closes.
    void TearDown() override
    {
        // db is still null if SetUp stopped at its first ASSERT.
        if (db)
            db->Close();
    }
    // Returns the autonumber just assigned by reading Max(NumEch). This holds because rows are
    // only added one at a time in these tests. NumRela is stored as qint16 to match the dbInteger
    // column.
    qint32 add(const Due& d)
    {
        auto rs = db->OpenRecordset("Echeance", dao::dbOpenTable);
        rs->AddNew();
        rs->setValue("TypeTiers", QStringLiteral("C"));
        rs->setValue("Code", QString::fromUtf8(d.code));
        rs->setValue("Compte", QString::fromUtf8(d.compte));
        rs->setValue("ProvApp", QStringLiteral("G"));
        rs->setValue("CodeDevise", QString::fromUtf8(d.devise));
        rs->setValue("RefDoc", QStringLiteral("F1"));
        rs->setValue("DateE", vb::Date(today.serial() - d.daysLate));
        rs->setValue("ModeP", QString::fromUtf8(d.mode));
        rs->setValue("MontantDev", *vb::Currency::parse(QString::fromUtf8(d.remaining)));
        rs->setValue("MontantInteret", vb::Currency());
        rs->setValue("MontantRglDev", vb::Currency());
        rs->setValue("NumRela", vb::Variant(qint16(d.numRela)));
        rs->Update();
        auto last = db->OpenRecordset("SELECT Max(NumEch) FROM Echeance", dao::dbOpenSnapshot);
        return qint32(last->value(0).toLong());
    }
    int level(qint32 numEch)
    {
        return db->OpenRecordset("SELECT NumRela FROM Echeance WHERE NumEch = " + jet::JetQuote::integer(numEch),
                     dao::dbOpenSnapshot)
            ->value(0)
            .toInt();
    }
    // The SQL must yield a NumEch column; duplicates collapse in the set.
    std::set<qint32> numbers(const QString& sql)
    {
        std::set<qint32> out;
        for (auto rs = db->OpenRecordset(sql, dao::dbOpenSnapshot); !rs->isEOF(); rs->MoveNext())
            out.insert(qint32(rs->value("NumEch").toLong()));
        return out;
    }
    // Only the date and the mode are set; minimum and payment mode keep their defaults.
    DunningCriteria criteria(bool detailed = false)
    {
        DunningCriteria c;
        c.date = today;
        c.detailed = detailed;
        return c;
    }

    QTemporaryDir dir;
    std::shared_ptr<dao::Database> db;
    vb::Date today = vb::Today();
};

} // namespace

TEST(DunningLevels, DigitsProposalsAndTheRaiseRule)
{
    // The digit '0' stands for level 10, both ways.
    EXPECT_EQ(LevelOfDigit(u'0'), 10);
    EXPECT_EQ(LevelOfDigit(u'3'), 3);
    EXPECT_EQ(DigitOfLevel(10), u'0');
    // ProposedLevel is one above the absolute level, capped at 10: 0→1, 9→10, 10→10, −4→5.
    EXPECT_EQ(ProposedLevel(0), 1);
    EXPECT_EQ(ProposedLevel(9), 10);
    EXPECT_EQ(ProposedLevel(10), 10) << "never 11";
    EXPECT_EQ(ProposedLevel(-4), 5) << "an unconfirmed 4 counts as 4";
    struct Case {
        int old, letter;
        bool detailed, automatic;
        int expected;
    } cases[] = {
        { 2, 3, true, true, 3 }, { 3, 3, true, true, 3 }, // the detailed automatic customer at 2 and 3
        { 0, 3, false, true, 1 }, // one step up, never a jump
        { 0, 3, true, false, 3 }, // detailed, chosen by hand: the letter's level
        { 5, 3, true, false, 3 },
        { -2, 3, false, false, 3 }, // unconfirmed 2 is 2
        { 9, 10, false, true, 10 },
    };
    // Without detail, the due date goes one step up from the absolute old level, whatever the
    // letter's level (0→1, −2→3, 9→10). In detail and chosen by hand, it takes the letter's level,
    // even a lower one (5→3). In detail and automatic, a due date at 2 or 3 given a letter of 3
    // ends at 3.
    for (const Case& c : cases)
        EXPECT_EQ(NextDueDateLevel(c.old, c.letter, c.detailed, c.automatic), c.expected)
            << c.old << "->" << c.letter << " detailed " << c.detailed << " auto " << c.automatic;
}

TEST(DunningLetters, TheCivilityIsWrittenOnceBeforeTheName)
{
    const struct {
        const char *civility, *name, *expected;
    } cases[] = {
        { "M. et Mme", "M. et Mme Martin", "" },
        { "M.", "M. Durand", "" },
        { "M.", "Mme Durand", "M." },
        { "Mme", "Mmes Dupont", "Mme" }, // another word, not the same civility
        { "Monsieur", "Martin", "Monsieur" },
        { "", "Martin", "" },
    };
    // The civility is left out when the name already starts with it as a whole word. "Mme" is
    // written before "Mmes Dupont", and an empty civility stays empty.
    for (const auto& c : cases)
        EXPECT_EQ(LetterCivility(QString::fromUtf8(c.civility), QString::fromUtf8(c.name)), QString::fromUtf8(c.expected))
            << c.name;
}

TEST_F(CompanyFixture, ConfirmingOrRefusingTouchesExactlyTheLettersDueDates)
{
    struct Case {
        bool detailed, automatic;
        int old, letter;
        bool printed;
        int stored;
    } cases[] = {
        { false, true, 2, 3, true, 3 },
        { false, true, 2, 3, false, 2 },
        { true, false, 0, 4, true, 4 },
        { true, false, 0, 4, false, 0 }, // back to 0, not to 3
        { false, false, 1, 5, false, 1 },
        { false, false, 1, 5, true, 2 },
        { false, true, 10, 10, false, 10 },
    };
    for (const Case& c : cases) {
        const qint32 mine = add({ "C1", "411C1", c.old });
        // Another customer's letter awaits its own confirmation; a third one is at rest.
        const qint32 otherPending = add({ "C2", "411C2", -3 });
        const qint32 otherAtRest = add({ "C3", "411C3", 1 });
        DunningLevelStore store([this] { return db; });
        store.BeginLetter();
        // Raise returns the new level negated and stores it so until the answer. For example, old
        // 1 with letter 5 grouped by hand gives −2.
        ASSERT_EQ(store.Raise(mine, c.letter, c.detailed, c.automatic, true), -NextDueDateLevel(c.old, c.letter, c.detailed, c.automatic));
        EXPECT_LT(level(mine), 0) << "stored negated while it awaits the answer";
        // Oui stores the level positive. Non gives back the level from before the letter: 0, not
        // 3, in the detailed 0→4 case. Rows not raised by this letter, pending or at rest, are
        // untouched.
        store.Confirm(c.printed);
        EXPECT_EQ(level(mine), c.stored) << c.old << "->" << c.letter << (c.printed ? " Oui" : " Non");
        EXPECT_EQ(level(otherPending), -3) << "another letter's pending level is left alone";
        EXPECT_EQ(level(otherAtRest), 1);
    }
}

TEST_F(CompanyFixture, AnInterruptedLetterLeavesNothingNegative)
{
    const qint32 a = add({ "C1", "411C1", 2 });
    const qint32 b = add({ "C1", "411C1", 0 });
    DunningLevelStore store([this] { return db; });
    store.BeginLetter();
    store.Raise(a, 3, false, true, true);
    store.Raise(b, 3, false, true, true);
    // Raising the same row again still starts from its level before the letter, so a stays at −3
    // and Restore gives 2 back. An unknown NumEch returns no value.
    store.Raise(a, 3, false, true, true); // printed twice: still from its level before the letter
    EXPECT_EQ(level(a), -3);
    EXPECT_EQ(level(b), -1);
    store.Restore();
    EXPECT_EQ(level(a), 2);
    EXPECT_EQ(level(b), 0);
    EXPECT_FALSE(store.Raise(99999, 3, false, true, false).has_value()) << "an unknown due date changes nothing";
}

// A program that ended during "s'est-elle correctement imprimée ?" left its levels negative: they
// are taken as not printed, unless a running station may still answer for them.
TEST_F(CompanyFixture, LevelsLeftNegativeByAProgramThatEndedAreTakenAsNotPrinted)
{
    const qint32 a = add({ "C1", "411C1", 2 });
    const qint32 b = add({ "C1", "411C1", 0 });
    const qint32 atRest = add({ "C3", "411C3", 1 });
    int holds = 0, releases = 0;
    {
        // The three callbacks: one to note that a letter awaits its answer, one to drop that note,
        // and one to ask whether another station awaits. The note is taken once per letter even
        // with two Raises. Destroying the store without an answer does not drop it.
        DunningLevelStore ended([this] { return db; }, AwaitingLetters { [&] { ++holds; return true; }, [&] { ++releases; }, {} });
        ended.BeginLetter();
        ended.Raise(a, 3, false, true, true);
        ended.Raise(b, 3, false, true, true);
    }
    EXPECT_EQ(holds, 1) << "the station notes once that a letter awaits its answer";
    EXPECT_EQ(releases, 0) << "and its end without an answer leaves the note to the task file";
    ASSERT_EQ(level(a), -3);
    ASSERT_EQ(level(b), -1);

    bool othersAwaiting = true;
    DunningLevelStore next([this] { return db; }, AwaitingLetters { [] { return true; }, [&] { ++releases; }, [&] { return othersAwaiting; } });
    // While another station may be awaiting, CleanAbandoned changes nothing and returns 0.
    EXPECT_EQ(next.CleanAbandoned(), 0) << "another running station's letter may be these";
    EXPECT_EQ(level(a), -3);

    othersAwaiting = false;
    const qint32 mine = add({ "C2", "411C2", 4 });
    next.BeginLetter();
    const int pending = *next.Raise(mine, 5, false, true, true);
    // It then resets each negative level to its absolute value minus one (−3→2, −1→0) and returns
    // the count, 2. It leaves this store's own pending letter alone.
    EXPECT_EQ(next.CleanAbandoned(), 2);
    EXPECT_EQ(level(a), 2) << "Abs(NumRela) - 1, as Non gives it";
    EXPECT_EQ(level(b), 0);
    EXPECT_EQ(level(atRest), 1);
    EXPECT_EQ(level(mine), pending) << "this station's own letter awaits its own answer";
    // Both Confirm and Restore drop the note: releases goes 0→1→2. Restore gives mine back its
    // confirmed level, not the level before the letter of 5.
    next.Confirm(true);
    EXPECT_EQ(level(mine), -pending);
    EXPECT_EQ(releases, 1);
    next.BeginLetter();
    next.Raise(mine, 6, false, true, true);
    next.Restore();
    EXPECT_EQ(releases, 2) << "a letter that did not go out awaits nothing either";
    EXPECT_EQ(level(mine), -pending);
    EXPECT_EQ(next.CleanAbandoned(), 0);
    EXPECT_TRUE(numbers(QStringLiteral("SELECT NumEch FROM Echeance WHERE NumRela < 0")).empty());
}

// The minimum is reached by an amount equal to it, in both modes, before any conversion chose
// the rows.
TEST_F(CompanyFixture, AnAmountEqualToTheMinimumIsDunned)
{
    // 150 against a minimum of 150 is dunned and 149.99 is not, grouped or detailed. In detail,
    // the selection rows also carry NumEch.
    const qint32 exact = add({ "EX", "411EX", 0, "C", "E", "150" });
    const qint32 below = add({ "BE", "411BE", 0, "C", "E", "149.99" });
    (void)below;
    for (const bool detailed : { false, true }) {
        SCOPED_TRACE(detailed ? "detailed" : "grouped");
        DunningCriteria c = criteria(detailed);
        c.minimum = *vb::Currency::parse(QStringLiteral("150"));
        std::set<QString> codes;
        for (auto rs = db->OpenRecordset(DunningSelectionQuery(c), dao::dbOpenSnapshot); !rs->isEOF(); rs->MoveNext())
            codes.insert(rs->value("Code").toString());
        EXPECT_EQ(codes, (std::set<QString> { "EX" }));
        if (detailed)
            EXPECT_EQ(numbers(DunningSelectionQuery(c)), (std::set<qint32> { exact }));
    }
}

TEST_F(CompanyFixture, TheGridsChoiceGivesExactlyTheChosenDueDates)
{
    // "AB"+"1" and "A"+"B1" make the same text once joined: they are two customers.
    const qint32 ab1 = add({ "AB", "1", 1 });
    const qint32 ab1b = add({ "AB", "1", 3, "V" });
    const qint32 a_b1 = add({ "A", "B1", 0 });
    const qint32 quote = add({ "O'NEIL", "411ON", 2 });
    const qint32 quoteUsd = add({ "O'NEIL", "411ON", 2, "C", "D" });
    const qint32 notDue = add({ "AB", "1", 0, "C", "E", "100", -5 });
    const qint32 paid = add({ "AB", "1", 0, "C", "E", "0" });
    (void)notDue;
    (void)paid;

    // Grouped: a row per customer and currency; the levels of a customer merge to the highest.
    std::vector<DunningGridRow> rows;
    {
        // Grouped, this yields one row per customer, account and currency: AB/E, A/E, O'NEIL/E and
        // O'NEIL/D. notDue (5 days ahead) and paid (0 owed) are left out.
        auto rs = db->OpenRecordset(DunningSelectionQuery(criteria()), dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext()) {
            DunningGridRow r;
            r.code = rs->value("Code").toString();
            r.compte = rs->value("Compte").toString();
            r.devise = rs->value("CodeDevise").toString();
            // The Relance column holds the row's highest level, so AB's levels 1 and 3 give a
            // proposal of 4.
            r.level = ProposedLevel(rs->value("Relance").toInt());
            r.selected = !(r.code == "O'NEIL" && r.devise == "D");
            rows.push_back(r);
        }
    }
    ASSERT_EQ(rows.size(), 4u) << DunningSelectionQuery(criteria()).toStdString();
    int asked = 0;
    // The callback is not called because no account shows two levels. Only the three ticked rows
    // become entries.
    std::optional<DunningSelection> chosen = BuildDunningSelection(rows, false, [&](const QString&) {
        ++asked;
        return true;
    });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(chosen->entries.size(), 3u);
    EXPECT_EQ(chosen->count, 3);
    const DunningCriteria c = criteria();
    for (const DunningEntry& e : chosen->entries) {
        const std::set<qint32> got = numbers(DunningLetterQuery(c, &e.key, *chosen));
        if (e.key.code == "AB") {
            EXPECT_EQ(got, (std::set<qint32> { ab1, ab1b }));
            EXPECT_EQ(e.level, 4) << "max(1, 3) + 1";
        } else if (e.key.code == "A") {
            EXPECT_EQ(got, (std::set<qint32> { a_b1 }));
        } else {
            EXPECT_EQ(got, (std::set<qint32> { quote })) << "the dollar row was not ticked";
        }
    }
    // The payment mode criterion holds for the letters too.
    DunningCriteria cheques = c;
    // With mode "C", ab1b (mode "V") drops out of AB's letter.
    cheques.mode = "C";
    // The entries' order is not relied on; AB is looked for at the front, otherwise it is taken to
    // be second.
    const DunningEntry& abEntry = chosen->entries.front().key.code == "AB" ? chosen->entries.front() : chosen->entries[1];
    EXPECT_EQ(numbers(DunningLetterQuery(cheques, &abEntry.key, *chosen)), (std::set<qint32> { ab1 }));

    // Detailed: the ticked due dates only, a quote in the code included.
    DunningCriteria detailed = criteria(true);
    // Fields in order: code, compte, devise, NumEch, level, ticked. Only the ticked lines are
    // selected.
    std::vector<DunningGridRow> lines {
        { "AB", "1", "E", ab1, 2, true }, { "AB", "1", "E", ab1b, 4, false }, { "O'NEIL", "411ON", "D", quoteUsd, 3, true },
    };
    chosen = BuildDunningSelection(lines, true, {});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(numbers(DunningLetterQuery(detailed, nullptr, *chosen)), (std::set<qint32> { ab1, quoteUsd }));
    const DunningKey oneil { "O'NEIL", "411ON" };
    EXPECT_EQ(numbers(DunningLetterQuery(detailed, &oneil, *chosen)), (std::set<qint32> { quoteUsd }));
    // listText is code, account, ';', the level's digit, then '|', for each entry.
    EXPECT_EQ(chosen->listText(), "AB1;2|O'NEIL411ON;3|");
}

TEST(DunningSelection, DifferentLevelsOfOneAccountAskOnceAndKeepTheHighest)
{
    std::vector<DunningGridRow> rows {
        { "C1", "411C1", "E", 1, 2, true },
        { "C1", "411C1", "D", 2, 10, true },
        { "C1", "411C1", "F", 3, 4, true },
        { "C2", "411C2", "E", 4, 1, false },
    };
    // One account at levels 2, 10 and 4 asks once with its account and keeps 10, written as digit
    // 0. The account with nothing ticked is left out. A false answer makes the whole selection
    // fail, and nothing ticked gives an empty selection.
    QStringList asked;
    auto chosen = BuildDunningSelection(rows, false, [&](const QString& compte) {
        asked << compte;
        return true;
    });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(asked, QStringList { "411C1" });
    ASSERT_EQ(chosen->entries.size(), 1u);
    EXPECT_EQ(chosen->entries[0].level, 10) << "10 is above 4, whatever its digit";
    EXPECT_EQ(chosen->listText(), "C1411C1;0|");
    EXPECT_FALSE(BuildDunningSelection(rows, false, [](const QString&) { return false; }))
        << "Annuler abandons the validation";
    EXPECT_TRUE(BuildDunningSelection({ rows[3] }, false, {})->empty());
}

TEST(DunningMailing, ElevenLettersNeverMoreThanTenOutstandingAndTheMailingEnds)
{
    QTemporaryDir dir;
    auto faxDb = OpenOrCreateFaxDatabase(dao::DBEngine::instance().Workspaces(), dir.filePath("FAX.MDB"));
    int most = 0, ticks = 0, finished = 0;
    bool deleteOne = true;
    // Counts only station P1's queued mailing faxes, so P2's foreign fax never counts.
    auto outstanding = [&] { return CountOutstandingMailingFaxes(*faxDb, "P1"); };
    DunningMailing::Hooks hooks;
    hooks.outstanding = outstanding;
    hooks.sendLetter = [&](const DunningEntry& e) {
        NewQueuedFax fax;
        fax.number = "0102";
        fax.created = vb::Now();
        fax.station = "P1";
        fax.title = e.key.code;
        fax.mailing = true;
        QueueFax(*faxDb, fax);
        most = std::max(most, outstanding());
        return true;
    };
    hooks.finished = [&] { ++finished; };
    DunningMailing mailing(hooks);
    std::vector<DunningEntry> entries;
    for (int i = 1; i <= 11; ++i)
        entries.push_back({ { QString("C%1").arg(i), QString("411C%1").arg(i) }, 1 });
    // A second Start is refused while the first mailing runs.
    ASSERT_TRUE(mailing.Start(entries));
    EXPECT_FALSE(mailing.Start(entries)) << "a running mailing is not replaced";
    // Another station's faxes never count as this mailing's.
    NewQueuedFax foreign;
    foreign.station = "P2";
    foreign.created = vb::Now();
    foreign.mailing = true;
    QueueFax(*faxDb, foreign);
    // Each Tick sends letters while fewer than MaxOutstanding faxes wait, and returns false once
    // all are sent. The 50-tick bound only stops the loop if it never ends.
    while (mailing.Tick() && ++ticks < 50) {
        EXPECT_LE(outstanding(), DunningMailing::MaxOutstanding);
        if (deleteOne) {
            // The user deletes a queued fax in the fax manager: it counts no more.
            faxDb->Execute("DELETE FROM ListeFax WHERE IdFax IN (SELECT Min(IdFax) FROM ListeFax WHERE Concepteur = 'P1')");
            deleteOne = false;
            continue;
        }
        // The fax server sends two faxes between ticks.
        for (int i = 0; i < 2; ++i)
            faxDb->Execute("DELETE FROM ListeFax WHERE IdFax IN (SELECT Min(IdFax) FROM ListeFax WHERE Concepteur = 'P1')");
    }
    EXPECT_LT(ticks, 50) << "the mailing ends";
    // The queue reaches exactly MaxOutstanding, all 11 letters go out, and finished is called
    // once.
    EXPECT_EQ(most, DunningMailing::MaxOutstanding);
    EXPECT_EQ(mailing.sent(), 11);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(mailing.running());
    faxDb->Close();
}

TEST(DunningMailing, ALetterThatDoesNotGoOutStopsTheMailing)
{
    // busy answers true on the first call only. sendLetter succeeds for the first letter and fails
    // on the second.
    int sent = 0, finished = 0, busy = 1;
    DunningMailing::Hooks hooks;
    hooks.outstanding = [] { return 0; };
    hooks.sendLetter = [&](const DunningEntry&) { return ++sent < 2; };
    hooks.finished = [&] { ++finished; };
    hooks.busy = [&] { return busy-- > 0; };
    DunningMailing mailing(hooks);
    mailing.Start({ { { "A", "1" }, 1 }, { { "B", "2" }, 1 }, { { "C", "3" }, 1 } });
    // While busy, a Tick sends nothing and returns true.
    EXPECT_TRUE(mailing.Tick()) << "another print under way: the tick waits";
    EXPECT_EQ(sent, 0);
    // The failed second letter stops the mailing: C is never sent, interrupted() is true and
    // finished is called once.
    EXPECT_FALSE(mailing.Tick());
    EXPECT_EQ(sent, 2);
    EXPECT_TRUE(mailing.interrupted());
    EXPECT_EQ(finished, 1);
}
