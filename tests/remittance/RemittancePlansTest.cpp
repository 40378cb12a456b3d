// The plans of the remittance's reads on a company of 100,000 payments: the payments of one
// remittance and those not remitted yet are a few among all, and are read through the index.
#include "RemittanceFixture.h"
#include "support/QueryPlans.h"
#include "remittance/RemittanceCancellation.h"
#include "remittance/RemittanceRun.h"
#include "remittance/RemittanceSelection.h"

#include "platform/dao/Connection.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::remittance;
using fo::vb::DateSerial;

namespace {

constexpr int Payments = 100000;

class RemittancePlansTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<fotest::RemittanceDatabase> data;

    // A fresh database in a new temporary directory for each test, so the 100,000 copies never
    // carry over between tests.
    void SetUp() override { data = std::make_unique<fotest::RemittanceDatabase>(dir.path(), true); }

    sqlite3* handle() { return data->db->connection().handle(); }

    SelectionCriteria criteria(const char* mode) const
    {
        SelectionCriteria c;
        c.typeModeP = QLatin1String(mode);
        c.typeRem = QStringLiteral("H");
        c.bank = QStringLiteral("BQ1");
        c.currency = QStringLiteral("E");
        c.remittanceDate = DateSerial(2026, 6, 30);
        return c;
    }

    // Collects NumRgl in the order the recordset returns it, so comparing two results checks both
    // the rows and their order.
    std::vector<qint32> numbers(const QString& sql)
    {
        std::vector<qint32> out;
        auto rs = data->db->OpenRecordset(sql, fo::dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            out.push_back(rs->value(QStringLiteral("NumRgl")).toLong());
        return out;
    }
    std::vector<qint32> selection(const SelectionCriteria& c) { return numbers(SelectionSql(c)); }
};

} // namespace

TEST_F(RemittancePlansTest, OneRemittanceAndTheUnremittedAreReadThroughTheIndex)
{
    // Every mode, customers and suppliers, supplier refunds; one in ten not remitted yet.
    fotest::Payment model;
    const qint32 first = data->addPayment(model);
    // One row in ten (i % 10 = 0) gets Numremise 0, which is 10,000 unremitted payments. The rest
    // get 100 + i / 40, so remittance 150 holds i = 2000 to 2039 minus the four multiples of ten,
    // which is 36 payments. The modes cycle through CLVPET with i % 6.
    ASSERT_EQ(fotest::AddCopies(handle(), "Reglement", "NumRgl", first, Payments,
                  { "TypeTiers", "Code", "Compte", "ModeP", "HsPlace", "FlAvoir", "flrembourse", "Numremise" },
                  { "CASE WHEN i % 4 = 0 THEN 'F' ELSE 'C' END", "printf('T%05d', i % 2000)", "printf('4%08d', (7 * i) % 2000)",
                      "substr('CLVPET', 1 + i % 6, 1)", "'H'", "CASE WHEN i % 20 = 8 THEN -1 ELSE 0 END",
                      "CASE WHEN i % 20 = 8 THEN -1 ELSE 0 END", "CASE WHEN i % 10 = 0 THEN 0 ELSE 100 + i / 40 END" }),
        QString());
    // The copies were written through the raw handle, and refresh comes before the DAO reads them.
    data->db->refresh();
    ASSERT_GT(data->count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRemise = 0")), Payments / 20);

    std::map<QString, std::vector<qint32>> selected;
    sqlite3* db = handle();
    {
        fotest::StatementTrace trace(db);
        // Cancellation needs a Remise row numbered 150, and the copies created none.
        data->db->Execute(QStringLiteral("INSERT INTO Remise (Numero, ModeP, Montant) VALUES (150, 'L', 100)"));
        // Counted before the cancellation frees these payments, because afterwards they read as
        // NumRemise 0.
        const long inRemittance = data->count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRemise = 150"));
        CancellationRequest cancel;
        cancel.number = 150;
        const CancellationOutcome out = CancelRemittance(cancel);
        EXPECT_TRUE(out.done) << out.message.toStdString();
        EXPECT_EQ(out.freed, inRemittance);
        EXPECT_GT(inRemittance, 0);
        for (const char* mode : { "C", "L", "V", "P", "E", "T" })
            selected[QLatin1String(mode)] = selection(criteria(mode));
        // Tracing stops before the checks run, so the checks' own statements are not examined.
        // Every statement recorded above that reads the whole ledger fails the test.
        trace.stop();
        for (const QString& sql : trace.order)
            for (const QString& line : fotest::WholeLedgerReads(db, sql))
                ADD_FAILURE() << line.toStdString() << "\n  in " << sql.toStdString();
    }

    // The rows and order of the statement as it was, on the table without the index: the
    // account's index gave them.
    ASSERT_EQ(fotest::Exec(db, QStringLiteral("DROP INDEX __fo_ix_Reglement_Numremise")), QString());
    for (const auto& [mode, rows] : selected) {
        QString before = SelectionSql(criteria(mode.toLatin1().constData()));
        // Cuts off ORDER BY and the one character before it. The replace then removes the
        // NumRemise = 0 AND ( prefix, keeping the selection's other conditions.
        before.truncate(before.indexOf(QLatin1String(" ORDER BY")) - 1);
        before.replace(QStringLiteral("Where Reglement.NumRemise = 0 AND ("), QStringLiteral("Where "));
        // With a single row, the order comparison below would prove nothing.
        EXPECT_GT(rows.size(), 1u) << mode.toStdString();
        EXPECT_EQ(numbers(before), rows) << mode.toStdString();
    }
}
