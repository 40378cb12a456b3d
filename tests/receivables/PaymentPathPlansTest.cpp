// The plans of what a user working a payment runs, on a company of 100,000 due dates: a lookup
// narrowed to one third party or document that reads the whole ledger slows every payment as the
// company grows.
#include "ReceivablesFixture.h"
#include "support/QueryPlans.h"
#include "business/LookupLists.h"
#include "core/data/CriteriaSql.h"
#include "receivables/ClsEch.h"
#include "receivables/ClsReg.h"
#include "receivables/Currencies.h"
#include "receivables/DueDateEntry.h"
#include "receivables/PaymentNavigation.h"
#include "receivables/PointageAuto.h"
#include "receivables/Spreading.h"
#include "receivables/SupplierLetters.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include "platform/dao/Connection.h"

#include <sqlite3.h>
#include <gtest/gtest.h>

#include <functional>

using namespace fo::receivables;
using fo::vb::Variant;
using fotest::cur;

namespace {

// Number of copied due dates; payments are a third of this.
constexpr int DueDates = 100000;

class PaymentPathPlansTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fotest::ReceivablesDatabase data { dir.path(), true };

    // The raw SQLite handle, used for bulk inserts and statement tracing.
    sqlite3* handle() { return data.db->connection().handle(); }

    // The helper returns an empty string on success, the error text otherwise.
    void exec(const QString& sql) { ASSERT_EQ(fotest::Exec(handle(), sql), QString()); }

    // Adds count copies of the row keyed model in table, overriding the listed columns with SQL
    // expressions of the copy index i.
    void copies(const char* table, qint64 model, int count, const QStringList& columns, const QStringList& values,
        const char* key)
    {
        ASSERT_EQ(fotest::AddCopies(handle(), table, key, model, count, columns, values), QString());
    }

    // 100,000 due dates of 2,000 customers and suppliers, two a document; a payment for every
    // third due date, linked to it, most of them remitted.
    void bigCompany()
    {
        const qint32 dueModel = data.addDueDate(QStringLiteral("MODEL"), cur("100"));
        // The payment model is added straight into the table; moving to LastModified lets its
        // generated NumRgl be read back.
        const qint32 payModel = [&] {
            auto rs = data.db->OpenRecordset(QStringLiteral("Reglement"), fo::dao::dbOpenTable);
            rs->AddNew();
            rs->setValue(QStringLiteral("TypeTiers"), Variant("C"));
            rs->setValue(QStringLiteral("Code"), Variant("MODEL"));
            rs->setValue(QStringLiteral("ModeP"), Variant("V"));
            rs->setValue(QStringLiteral("Journal"), Variant("BQ1"));
            rs->setValue(QStringLiteral("CodeDevise"), Variant("E"));
            rs->setValue(QStringLiteral("MontantDev"), Variant(cur("100")));
            rs->setValue(QStringLiteral("DateR"), Variant(fo::vb::DateSerial(2026, 3, 1)));
            rs->setValue(QStringLiteral("DateE"), Variant(fo::vb::DateSerial(2026, 3, 1)));
            rs->Update();
            rs->setBookmark(rs->LastModified());
            return rs->value(QStringLiteral("NumRgl")).toLong();
        }();
        // The bulk copies and links run in one transaction.
        exec(QStringLiteral("BEGIN"));
        // i % 2000 gives 2000 third parties and i / 2 two due dates per document, e.g. i = 84 and
        // 85 share D000042; every fifth copy is a supplier's and every third one is in mode V with
        // 100 settled.
        copies("Echeance", dueModel, DueDates,
            { "TypeTiers", "Code", "Compte", "Refdoc", "NumGest", "provFic", "Provapp", "Numero", "ModeP",
                "montantRglDev" },
            { "CASE WHEN i % 5 = 0 THEN 'F' ELSE 'C' END", "printf('T%05d', i % 2000)",
                "printf('4%08d', i % 2000)", "printf('D%06d', i / 2)", "printf('D%06d', i / 2)", "'F'", "'G'",
                "1 + i % 2", "CASE WHEN i % 3 = 0 THEN 'V' ELSE 'C' END", "CASE WHEN i % 3 = 0 THEN 100 ELSE 0 END" },
            "NumEch");
        // Payment i mirrors due date 3i; NumRemise is 0 for every tenth payment, otherwise 1 + i /
        // 50, about fifty payments a remittance.
        copies("Reglement", payModel, DueDates / 3,
            { "TypeTiers", "Code", "Compte", "Refdoc", "NumGest", "provFic", "Provapp", "NumRemise", "montantpointe" },
            { "CASE WHEN (3 * i) % 5 = 0 THEN 'F' ELSE 'C' END", "printf('T%05d', (3 * i) % 2000)",
                "printf('4%08d', (3 * i) % 2000)", "printf('D%06d', 3 * i / 2)", "printf('D%06d', 3 * i / 2)", "'F'",
                "'G'", "CASE WHEN i % 10 = 0 THEN 0 ELSE 1 + i / 50 END", "100" },
            "NumRgl");
        // Pairs each payment copy with the due date three times as far past the due-date model,
        // e.g. payModel + 1 with dueModel + 3, matching the 3 * i used for the payments' columns.
        exec(QStringLiteral("INSERT INTO Lien (NumRgl, NumEch, MontantRgl, MontantECh) SELECT r.NumRgl, e.NumEch, 100, 100 "
                            "FROM Reglement r JOIN Echeance e ON e.NumEch = %1 + 3 * (r.NumRgl - %2) WHERE r.NumRgl > %2")
                 .arg(dueModel)
                 .arg(payModel));
        exec(QStringLiteral("COMMIT"));
        data.db->refresh();
    }
};

} // namespace

TEST_F(PaymentPathPlansTest, NoLookupOfOneThirdPartyOrDocumentReadsTheLedger)
{
    CurrencyTables tables(data.db);
    InstallReceivablesServices();
    CreateDefaultCurrencies(tables, FrancsPerEuro);
    bigCompany();
    // The copies plus the model due date.
    ASSERT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Echeance")), DueDates + 1);

    const QString code = QStringLiteral("T00042");
    const QString account = QStringLiteral("400000042");
    const QString document = QStringLiteral("D000042");
    const qint32 payment = data.count(QStringLiteral("SELECT Min(NumRgl) FROM Reglement WHERE Code = 'T00042' AND TypeTiers = 'C'"));
    const qint32 dueDate = data.count(QStringLiteral("SELECT Min(NumEch) FROM Echeance WHERE Code = 'T00042' AND TypeTiers = 'C'"));
    ASSERT_GT(payment, 0);
    ASSERT_GT(dueDate, 0);

    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    // Puts the filter just before the list query's ORDER BY; requiring rows makes sure the filter
    // matched real data.
    auto listOf = [&](const QString& listCode, const QString& principal, const QString& filter) {
        QString sql = fo::business::ListQuerySql(listCode);
        const int order = sql.indexOf(QLatin1String(" ORDER BY"));
        sql.insert(order, QStringLiteral(" WHERE (") + principal + QStringLiteral(") AND (") + filter + QLatin1Char(')'));
        auto rs = data.db->OpenRecordset(sql, fo::dao::dbOpenSnapshot);
        int rows = 0;
        for (; !rs->isEOF(); rs->MoveNext())
            ++rows;
        EXPECT_GT(rows, 0) << sql.toStdString();
    };
    // T00040 comes from i = 40, 2040 and so on, all multiples of 5, so each of its due dates is a
    // supplier's; the second pair selects by account alone.
    const std::vector<std::pair<QString, QString>> letterCriteria {
        { QStringLiteral("T00040"), QString() }, { QString(), QStringLiteral("400000040") } };
    auto letterSql = [](const QString& codes, const QString& accounts) {
        return LetterCandidateSql(0, QString(), fo::vb::DateSerial(2027, 1, 1),
            fo::core::CriteriaToSql(codes, QStringLiteral("Echeance"), QStringLiteral("Code")),
            fo::core::CriteriaToSql(accounts, QStringLiteral("Echeance"), QStringLiteral("Compte"), true, false, 9),
            QString());
    };
    // A due date is open while amount plus interest differs from what has been settled.
    const QString openDue = QStringLiteral("((Echeance.MontantDev + Echeance.MontantInteret-Echeance.MontantRglDev)<>0)");

    // Each entry names a user action and runs it; the name labels any failure below.
    const std::vector<std::pair<const char*, std::function<void()>>> paths {
        { "\"&Régler\" from a document", [&] { ClsReg r; r.Init(0, keys); r.InitEch(0, document); } },
        { "\"&Régler\" from a third party", [&] { ClsReg r; r.Init(0, keys); r.InitEch(0, std::nullopt, code); } },
        { "\"&Régler\" from an account",
            [&] { ClsReg r; r.Init(0, keys); r.InitEch(0, std::nullopt, std::nullopt, account); } },
        { "\"&Régler\" of an amount",
            [&] { ClsReg r; r.Init(0, keys); r.InitEch(0, std::nullopt, code, std::nullopt, cur("100")); } },
        { "a payment and its links", [&] { ClsReg r; r.Init(payment); } },
        { "spreading of a payment",
            [&] {
                ClsReg r;
                r.Init(payment);
                SpreadingSession s(r);
                s.Load();
            } },
        { "payments of a third party",
            [&] {
                ClsReg r;
                qint32 n = 0;
                LitFirst(r, QStringLiteral("G"), QStringLiteral("C"), code);
                LitSuivant(r, QStringLiteral("G"), QStringLiteral("C"), code, n);
                LitFirst(r, QStringLiteral("C"), QStringLiteral("C"), account);
            } },
        { "payments of a document",
            [&] {
                ClsReg r;
                qint32 n = 0;
                LitFirstDranvel(r, QStringLiteral("C"), QStringLiteral("F"), document);
                SuivantDranvel(r, QStringLiteral("C"), QStringLiteral("F"), document, n);
            } },
        { "due dates of a third party and a document",
            [&] {
                ClsEch e;
                qint32 n = 0;
                e.LitFirst(QStringLiteral("G"), QStringLiteral("C"), code);
                e.SUIVANT(QStringLiteral("C"), QStringLiteral("C"), account, n);
                e.PositFirst(QStringLiteral("G"), QStringLiteral("F"), QStringLiteral("C"), document);
                LinkedPayments(dueDate);
            } },
        { "due-date list of a third party",
            [&] {
                listOf(QStringLiteral("LECHC"), QStringLiteral("Echeance.TypeTiers = 'C'"),
                    openDue + QStringLiteral(" and (Echeance.code = 'T00042')"));
                listOf(QStringLiteral("LECHC"), QStringLiteral("Echeance.TypeTiers = 'C'"),
                    openDue + QStringLiteral(" and (echeance.compte = '400000042')"));
                listOf(QStringLiteral("LECHC"), QStringLiteral("Echeance.TypeTiers = 'C'"),
                    QStringLiteral("Echeance.RefDoc = 'D000042'"));
            } },
        { "payment list of a third party",
            [&] {
                listOf(QStringLiteral("LRGLC"), QStringLiteral("reglement.TypeTiers = 'C'"),
                    QStringLiteral("Reglement.Code = 'T00042'"));
                listOf(QStringLiteral("LRGLC"), QStringLiteral("reglement.TypeTiers = 'C'"),
                    QStringLiteral("Reglement.Compte = '400000042'"));
            } },
        { "supplier letters of one supplier or account",
            [&] {
                for (const auto& [codes, accounts] : letterCriteria) {
                    SupplierLetterRun run;
                    run.ReadCandidates(*data.db, letterSql(codes, accounts));
                    EXPECT_FALSE(run.lines.empty());
                }
            } },
    };

    sqlite3* db = handle();
    // Every statement a path runs is traced, and each line WholeLedgerReads returns for it is
    // reported as a failure.
    for (const auto& [name, run] : paths) {
        fotest::StatementTrace trace(db);
        run();
        trace.stop();
        // An empty trace would mean the path ran no SQL, so there was nothing to check.
        EXPECT_FALSE(trace.order.isEmpty()) << name;
        for (const QString& sql : trace.order)
            for (const QString& line : fotest::WholeLedgerReads(db, sql))
                ADD_FAILURE() << name << ": " << line.toStdString() << "\n  in " << sql.toStdString();
    }

    // The letters come in the order they came in when the account's index sorted them, equal
    // accounts and dates included.
    auto numbers = [&](const QString& sql) {
        std::vector<qint32> out;
        auto rs = data.db->OpenRecordset(sql, fo::dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            out.push_back(rs->value(QStringLiteral("NumEch")).toLong());
        return out;
    };
    // The query with no criteria is checked too, besides one supplier and one account.
    for (const auto& [codes, accounts] : std::vector<std::pair<QString, QString>> { { QString(), QString() },
             { QStringLiteral("T00040"), QString() }, { QString(), QStringLiteral("400000040") } }) {
        const QString sql = letterSql(codes, accounts);
        // The same query ordered by account and due date only, the reference order.
        const QString before = sql.left(sql.indexOf(QLatin1String(" ORDER BY"))) + QStringLiteral(" ORDER BY Compte,datee ;");
        const std::vector<qint32> rows = numbers(sql);
        // More than one row is needed for the comparison of order to mean anything.
        EXPECT_GT(rows.size(), 1u);
        EXPECT_EQ(rows, numbers(before)) << sql.toStdString();
    }
}
