// The journal edition: its preparation changes no mark, prints nothing after a failure, keeps the
// lines of a waiting journal only when the criterion names that journal whole.
#include "transfer/JournalEdition.h"

#include "TransferFixture.h"
#include "transfer/EntryWorkTable.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::transfer;
using fotest::day;
using fotest::money;
using fotest::PaymentRow;

namespace {

class JournalEditionTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Declared after dir, so the temporary directory exists when the database is built in it and
    // outlives it.
    fotest::TransferDatabase data { dir.path() };
    TransferCriteria criteria;

    JournalEditionTest()
    {
        criteria.dateFrom = fo::vb::Variant(day(1));
        criteria.dateTo = fo::vb::Variant(day(31));
        // With remittances managed, a cheque (mode C) waits in journal ATT on account 511200000,
        // while other payments stay on their own journal.
        data.prefs = { { "REMIS", "O" }, { "JATTCH", "ATT" }, { "CMPTATTC", "511200000" } };
    }

    // Adds one payment of invoice FA1, on journal BQ unless told otherwise, and returns its
    // NumRgl.
    qint32 receipt(const char* code, const char* mode, const char* amount, const char* journal = "BQ")
    {
        PaymentRow p;
        p.code = QString::fromLatin1(code);
        p.modeP = QString::fromLatin1(mode);
        p.amount = money(amount);
        p.refdoc = QStringLiteral("FA1");
        p.journal = QString::fromLatin1(journal);
        return data.addPayment(p);
    }

    // One string per payment, NumRgl:FlTransfert:fltransfertannexe in NumRgl order, so two calls
    // compare equal only if no flag changed.
    QStringList marks()
    {
        QStringList out;
        auto rs = data.db->OpenRecordset(
            QStringLiteral("SELECT NumRgl, FlTransfert, fltransfertannexe FROM Reglement ORDER BY NumRgl"), fo::dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            out << QStringLiteral("%1:%2:%3").arg(rs->value(0).toLong()).arg(rs->value(1).toBool()).arg(rs->value(2).toBool());
        return out;
    }
    // Reads the work table with suffix 7, the one env() names, and keeps each journal once, in the
    // order the query returns them.
    QStringList journals()
    {
        QStringList out;
        auto rs = data.db->OpenRecordset(JournalEditionSql(QStringLiteral("7"), 1), fo::dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            out << rs->value(QStringLiteral("Journal")).toString();
        out.removeDuplicates();
        return out;
    }
    TransferEnvironment env()
    {
        TransferEnvironment e = data.environment();
        e.workTableSuffix = QStringLiteral("7");
        return e;
    }
};

} // namespace

TEST_F(JournalEditionTest, PrintsEveryPaymentAndLeavesEveryMarkAsItWas)
{
    receipt("C1", "C", "45");
    const qint32 done = receipt("C2", "V", "20");
    data.db->Execute(QStringLiteral("UPDATE Reglement SET FlTransfert = True WHERE NumRgl = %1").arg(done));
    const QStringList before = marks();

    // The two payments give two lines each, four in all, though C2 is already marked transferred.
    const JournalEditionOutcome outcome = PrepareJournalEdition(env(), criteria);
    ASSERT_TRUE(outcome.prepared);
    EXPECT_EQ(outcome.lines, 4) << "a transferred payment prints too";
    EXPECT_EQ(marks(), before);
    EXPECT_EQ(journals(), (QStringList { QStringLiteral("ATT"), QStringLiteral("BQ") }));
}

TEST_F(JournalEditionTest, WaitingJournalLinesNeedTheirCodeWhole)
{
    // The cheque waits in "ATT"; the transfer goes straight to its bank.
    receipt("C1", "C", "45");
    receipt("C2", "V", "20");
    // Each run rewrites the work table, so a criterion that drops ATT leaves no ATT line from the
    // run before it.
    const struct {
        const char* criterion;
        QStringList expected;
    } cases[] = {
        { "Tout", { QStringLiteral("ATT"), QStringLiteral("BQ") } },
        { "BQ;ATT", { QStringLiteral("ATT"), QStringLiteral("BQ") } },
        { "BQ,ATT1", { QStringLiteral("BQ") } },
        { "BQ", { QStringLiteral("BQ") } },
    };
    // ATT1 is not ATT: a waiting journal's lines stay only when an item of the criterion names its
    // code whole, so BQ,ATT1 keeps BQ alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.criterion);
        criteria.bankCriterion = QString::fromLatin1(c.criterion);
        ASSERT_TRUE(PrepareJournalEdition(env(), criteria).prepared);
        EXPECT_EQ(journals(), c.expected);
    }
    // A code that merely starts with the journal's code does not name it; spaces around items and
    // letter case do not matter.
    EXPECT_FALSE(CriterionNamesJournal(QStringLiteral("BQ10"), QStringLiteral("BQ1")));
    EXPECT_TRUE(CriterionNamesJournal(QStringLiteral(" bq10 ; BQ1 "), QStringLiteral("BQ1")));
}

TEST_F(JournalEditionTest, FailedPreparationLeavesNothingToPrint)
{
    receipt("C1", "C", "45");
    ASSERT_TRUE(PrepareJournalEdition(env(), criteria).prepared);
    ASSERT_FALSE(journals().isEmpty());
    TransferEnvironment broken = env();
    // The second preparation fails while reading preferences, after the first one filled the
    // table.
    broken.getPref = [](const QString&) -> QString { throw std::runtime_error("préférences illisibles"); };
    const QStringList before = marks();
    EXPECT_FALSE(PrepareJournalEdition(broken, criteria).prepared);
    EXPECT_TRUE(journals().isEmpty()) << "yesterday's lines never print as today's journal";
    EXPECT_EQ(marks(), before);
}

TEST(JournalEditionSqlTest, OrderBySet)
{
    // Order set 5 puts the account after the journal; set 2 orders by journal, date and piece
    // only.
    EXPECT_EQ(JournalEditionSql(QStringLiteral("3"), 2),
        QStringLiteral("Select TMPECR3.* From TMPECR3 Order by journal,date,Piece"));
    EXPECT_EQ(JournalEditionSql(QStringLiteral("3"), 5),
        QStringLiteral("Select TMPECR3.* From TMPECR3 Order by journal,compte,date,Piece"));
}
