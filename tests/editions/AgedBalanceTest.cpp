// The aged balance: its columns around the reference date, the column of each due date, the
// query and the blocks it prints with the amounts they read.
#include "editions/AgedBalance.h"

#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Format.h"
#include "support/QueryPlans.h"
#include "support/TestValues.h"

#include <QTemporaryDir>
#include <algorithm>
#include <numeric>
#include <random>
#include <gtest/gtest.h>

namespace {

using namespace fo::editions;
using fo::vb::Currency;
using fo::vb::Date;
using fo::vb::DateSerial;
using fo::vb::Variant;

QString text(const Variant& v)
{
    if (v.isEmpty())
        return "-";
    if (v.isDate())
        return fo::vb::Format(v, "dd/mm/yy");
    return v.toString();
}

QString row(const std::vector<Variant>& values)
{
    QStringList out;
    for (const Variant& v : values)
        out << text(v);
    return out.join("|");
}

TEST(AgedBalance, ColumnsAroundTheReferenceDate)
{
    const Date r = DateSerial(2026, 6, 15);
    struct Case {
        const char* name;
        int seq115, seq112;
        const char* period;
        int n, half, rest;
        const char* labels;
        const char* boundaries;
        const char* first;
        const char* last;
    } cases[] = {
        { "five columns, 30 days", 4, -1, "3", 4, 2, 0, "Avant|-30|Référence|30|Après",
            "Avant|16/05/26|15/06/26|15/07/26|Après", "16/04/26", "14/08/26" },
        { "the converted rubric counts too", 1, 3, "5", 3, 1, 1, "Avant|Référence|7|Après",
            "Avant|15/06/26|22/06/26|Après", "08/06/26", "29/06/26" },
        { "monthly from the first of the month", 4, 4, "1", 4, 2, 0, "Avant|-30|Référence|30|Après",
            "Avant|01/05/26|01/06/26|01/07/26|Après", "01/04/26", "01/08/26" },
        { "a single column", 0, -1, "2", 0, 0, 0, "Référence", "Après", "15/06/26", "15/06/26" },
        { "two columns", -1, 1, "4", 1, 0, 1, "Référence|Après", "Avant|Après", "15/06/26", "30/06/26" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AgedColumns cols = MakeAgedColumns(c.seq115, c.seq112, r, c.period);
        EXPECT_EQ(cols.n, c.n);
        EXPECT_EQ(cols.half, c.half);
        EXPECT_EQ(cols.rest, c.rest);
        EXPECT_EQ(row(cols.labels), c.labels);
        EXPECT_EQ(row(cols.boundaries), c.boundaries);
        EXPECT_EQ(text(Variant(cols.first)), c.first);
        EXPECT_EQ(text(Variant(cols.last)), c.last);
    }
    // No detail element: no column at all.
    EXPECT_FALSE(MakeAgedColumns(-1, -1, r, "3").valid());
}

TEST(AgedBalance, ColumnOfADueDate)
{
    const Date r = DateSerial(2026, 6, 15);
    const AgedColumns days = MakeAgedColumns(4, -1, r, "3");
    struct Case {
        int offset;
        int column;
    } cases[] = { { -200, 0 }, { -61, 0 }, { -60, 0 }, { -45, 0 }, { -31, 0 }, { -30, 1 }, { -1, 1 },
        { 0, 2 }, { 29, 2 }, { 30, 3 }, { 59, 3 }, { 60, 4 }, { 400, 4 } };
    for (const Case& c : cases)
        EXPECT_EQ(AgedColumnOf(days, Date(r.serial() + c.offset)), c.column) << c.offset;
    // Months move whole months from the first day of the reference month.
    const AgedColumns months = MakeAgedColumns(4, -1, r, "1");
    EXPECT_EQ(AgedColumnOf(months, DateSerial(2026, 3, 31)), 0);
    EXPECT_EQ(AgedColumnOf(months, DateSerial(2026, 4, 30)), 0);
    EXPECT_EQ(AgedColumnOf(months, DateSerial(2026, 5, 1)), 1);
    EXPECT_EQ(AgedColumnOf(months, DateSerial(2026, 6, 1)), 2);
    EXPECT_EQ(AgedColumnOf(months, DateSerial(2026, 6, 30)), 2);
    EXPECT_EQ(AgedColumnOf(months, DateSerial(2026, 7, 31)), 3);
    EXPECT_EQ(AgedColumnOf(months, DateSerial(2026, 8, 1)), 4);
    const AgedColumns one = MakeAgedColumns(0, -1, r, "3");
    EXPECT_EQ(AgedColumnOf(one, DateSerial(2020, 1, 1)), 0);
    EXPECT_EQ(AgedColumnOf(one, DateSerial(2030, 1, 1)), 0);
}

class AgedBalanceOnTable : public ::testing::Test, public AgedBalanceOutput {
protected:
    void SetUp() override
    {
        db = fo::dao::DBEngine::instance().Workspaces().CreateDatabase(dir.filePath("agee.mdb"));
        db->Execute("CREATE TABLE Echeance (NumEch LONG, TypeTiers TEXT(1), Code TEXT(8), Compte TEXT(9), "
                    "Modep TEXT(1), "
                    "DateE DATETIME, MontantDev CURRENCY, MontantInteret CURRENCY, MontantRglDev CURRENCY, "
                    "CodeDevise TEXT(1), Provapp TEXT(1))");
        db->Execute("CREATE TABLE Tiers (Code TEXT(8), Nom TEXT(30))");
        const char* rows[] = {
            // Reference 15/06/2026, 30 days: columns before 16/05, 16/05, 15/06, 15/07, from 14/08.
            "1, 'C', 'DUPONT', '411DUPONT', 'C', #05/01/2026#, 100, 0, 0, 'E', 'E'",
            "2, 'C', 'DUPONT', '411DUPONT', 'T', #06/15/2026#, 200, 10, 60, 'E', 'E'",
            "3, 'C', 'DUPONT', '411DUPONT', 'T', #08/14/2026#, 40, 0, 0, 'E', 'E'",
            "4, 'C', 'DUPONT', '411DUPONT', 'C', #06/20/2026#, 500, 0, 500, 'E', 'E'", // settled
            "5, 'C', 'MARTIN', '411MARTIN', 'L', #06/01/2026#, 70.5, 0, 0.25, 'F', 'E'",
            "6, 'F', 'ACME', '401ACME', 'C', #07/20/2026#, 1000, 0, 400, 'E', 'E'",
        };
        for (const char* r : rows)
            db->Execute(QString("INSERT INTO Echeance VALUES (%1)").arg(r));
        db->Execute("INSERT INTO Tiers VALUES ('DUPONT', 'Dupont')");
        balance.setColumns(MakeAgedColumns(4, -1, DateSerial(2026, 6, 15), "3"));
        // Francs into Euro at the parity, the others unchanged.
        balance.setConverter([](Currency amount, Date, const QString& currency, const QString&) {
            return currency == "F" ? Currency::fromDouble(amount.toDouble() / 6.55957).round(2) : amount;
        });
    }

    // Each block as "name" with what it reads: the type, the third party and its columns, or
    // the columns of the type and of the whole report.
    QString columns(int rubric)
    {
        QStringList values;
        for (int k = 0; k <= 4; ++k)
            values << text(balance.rubric(rubric, k));
        return values.join(" ");
    }
    void printBlock(const QString& name) override
    {
        if (name == "DebutTypeTiers")
            printed << name + ":" + balance.groupType();
        else if (name == "Detail")
            printed << name + ":" + balance.currentCode()
                    + (withAccount ? "/" + balance.currentAccount() : "") + " " + columns(aged::TiersOwn);
        else if (name == "FinTypeTiers")
            printed << name + " " + columns(aged::TypeOwn);
        else
            printed << name + " " + columns(aged::OverallOwn);
        if (name == "Detail")
            detailConverted << columns(aged::TiersConverted);
        if (stopAfter == printed.size())
            stopped = true;
    }
    void addPageHeader(const QString& names) override { headers << names; }
    bool cancelled() const override { return stopped; }

    std::unique_ptr<fo::dao::Recordset> query(const QString& condition)
    {
        return db->OpenRecordset(AgedBalanceQuery("Echeance", condition), fo::dao::dbOpenSnapshot);
    }

    // The workspace keeps a database attached until it is closed: each test leaves none behind.
    void TearDown() override
    {
        if (db)
            db->Close();
    }

    QTemporaryDir dir;
    std::shared_ptr<fo::dao::Database> db;
    AgedBalance balance;
    QStringList printed, headers, detailConverted;
    int stopAfter = -1;
    bool withAccount = false;
    bool stopped = false;
};

TEST_F(AgedBalanceOnTable, BlocksAndAmountsPerThirdPartyTypeAndOverall)
{
    auto rows = query(AgedBalanceCondition("Tout", "O", ""));
    balance.print(*rows, *this);
    EXPECT_EQ(headers, QStringList { "HautPage...BasPage" });
    EXPECT_EQ(printed,
        (QStringList {
            "DebutTypeTiers:C",
            "Detail:DUPONT 100 0 150 0 40",
            "Detail:MARTIN 0 70,25 0 0 0",
            "FinTypeTiers 100 70,25 150 0 40",
            "DebutTypeTiers:F",
            // A supplier's amounts are negative.
            "Detail:ACME 0 0 0 -600 0",
            "FinTypeTiers 0 0 0 -600 0",
            "Total 100 70,25 150 -600 40",
        }));
    EXPECT_EQ(detailConverted, (QStringList { "100 0 150 0 40", "0 10,71 0 0 0", "0 0 0 -600 0" }));
    // The columns add up to what is left to pay.
    Currency sum;
    for (const Currency& c : balance.overall().own)
        sum += c;
    EXPECT_EQ(sum, Currency::fromDouble(100 + 150 + 40 + 70.25 - 600));
    // Beyond the last column: nothing.
    EXPECT_TRUE(balance.rubric(aged::OverallOwn, 5).isEmpty());
    EXPECT_TRUE(balance.rubric(aged::Label, 7).isEmpty());
}

TEST_F(AgedBalanceOnTable, ACodeWithTwoAccountsHasALinePerAccount)
{
    // Its due date falls between those of the first account: the order keeps the accounts apart.
    db->Execute(
        "INSERT INTO Echeance VALUES (7, 'C', 'DUPONT', '411DUPON2', 'C', #06/01/2026#, 30, 0, 0, 'E', 'E')");
    withAccount = true;
    auto rows = query(AgedBalanceCondition("Tout", "O", ""));
    balance.print(*rows, *this);
    EXPECT_EQ(printed.mid(1, 3),
        (QStringList { "Detail:DUPONT/411DUPON2 0 30 0 0 0", "Detail:DUPONT/411DUPONT 100 0 150 0 40",
            "Detail:MARTIN/411MARTIN 0 70,25 0 0 0" }));
}

TEST_F(AgedBalanceOnTable, CriteriaAndInterruption)
{
    auto rows = query(AgedBalanceCondition("411M", "L", ""));
    balance.print(*rows, *this);
    EXPECT_EQ(printed,
        (QStringList { "DebutTypeTiers:C", "Detail:MARTIN 0 70,25 0 0 0", "FinTypeTiers 0 70,25 0 0 0",
            "Total 0 70,25 0 0 0" }));
    // A quote in a criterion stays a value; the filter's condition joins in.
    EXPECT_NO_THROW(query(AgedBalanceCondition("4'1", "O", "Echeance.Modep = 'C'")));
    printed.clear();
    auto filtered = query(AgedBalanceCondition("Tout", "O", "Echeance.Modep = 'C'"));
    balance.print(*filtered, *this);
    EXPECT_EQ(printed.value(1), "Detail:DUPONT 100 0 0 0 0");

    printed.clear();
    stopAfter = 2;
    auto again = query(AgedBalanceCondition("Tout", "O", ""));
    balance.print(*again, *this);
    EXPECT_EQ(printed.size(), 2);

    // Nothing open: nothing printed, not even the headers.
    printed.clear();
    headers.clear();
    stopped = false;
    auto none = query(AgedBalanceCondition("999", "O", ""));
    balance.print(*none, *this);
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_TRUE(headers.isEmpty());
}

// Read in batches, the report gets exactly the rows of one query, wherever the batch limit falls:
// Null codes and types, codes differing only by case or accent, a code with several accounts,
// equal keys, a quote in a code, and a filter whose OR must not escape the batch's bounds.
TEST_F(AgedBalanceOnTable, BatchesGiveTheRowsOfOneQuery)
{
    const char* more[] = {
        "10, 'C', NULL, '411X', 'C', #06/02/2026#, 10, 0, 0, 'E', 'E'",
        "11, 'C', NULL, '411Y', 'C', #06/03/2026#, 11, 0, 0, 'E', 'E'",
        "12, 'C', 'dupont', '411DUPONT', 'C', #07/01/2026#, 12, 0, 0, 'E', 'E'",
        "13, 'C', 'Dupont', '411DUP2', 'T', #06/04/2026#, 13, 0, 0, 'E', 'E'",
        "14, 'C', 'MARTIN', '411MARTIN', 'C', #06/01/2026#, 14, 0, 0, 'E', 'E'",
        "15, 'C', 'MARTIN', '411MARTIN', 'C', #06/01/2026#, 15, 0, 0, 'E', 'E'",
        "16, 'C', 'MARTIN', '411MARTIN', 'T', #06/01/2026#, 16, 0, 0, 'E', 'E'",
        "17, 'F', NULL, '401X', 'C', #06/05/2026#, 17, 0, 0, 'E', 'E'",
        "18, NULL, 'ZED', '411ZED', 'C', #06/06/2026#, 18, 0, 0, 'E', 'E'",
        "19, 'F', 'acme', '401ACME', 'C', #06/07/2026#, 19, 0, 0, 'E', 'E'",
        "20, 'C', '', '411VIDE', 'C', #06/08/2026#, 20, 0, 0, 'E', 'E'",
        "21, 'C', 'O''BRIEN', '411OB', 'C', #06/09/2026#, 21, 0, 0, 'E', 'E'",
        "22, 'C', 'O''BRIEN', '411OB', 'T', #06/10/2026#, 22, 0, 0, 'E', 'E'",
        "23, 'C', 'ZORRO', '411ZORRO', 'C', #06/11/2026#, 23, 0, 0, 'E', 'E'",
        // Equal to the order whatever their case, but not to "elan".
        "24, 'C', 'élan', '411ELAN2', 'C', #06/12/2026#, 24, 0, 0, 'E', 'E'",
        "25, 'C', 'ÉLAN', '411ELAN1', 'C', #06/13/2026#, 25, 0, 0, 'E', 'E'",
        "26, 'C', 'elan', '411ELAN0', 'C', #06/14/2026#, 26, 0, 0, 'E', 'E'",
        "27, 'C', 'Élan', '411ELAN3', 'C', #06/15/2026#, 27, 0, 0, 'E', 'E'",
    };
    for (const char* r : more)
        db->Execute(QString("INSERT INTO Echeance VALUES (%1)").arg(r));
    withAccount = true;
    const auto numbers = [](AgedBalanceRows& rows) {
        std::vector<long> seen;
        // Bounded: batches that kept starting at the same code would never end.
        for (; !rows.isEOF() && seen.size() < 100; rows.MoveNext())
            seen.push_back(rows.row().value("NumEch").toLong());
        return seen;
    };
    const auto open = [this](const QString& sql) { return db->OpenRecordset(sql, fo::dao::dbOpenSnapshot); };
    for (const QString& filter : { QString(), QString("Echeance.Modep = 'C' OR Echeance.Modep = 'T'") }) {
        const QString condition = AgedBalanceCondition("Tout", "O", filter);
        auto whole = query(condition);
        AgedBalanceRows once(*whole);
        std::vector<long> expected = numbers(once);
        ASSERT_GE(expected.size(), 15u);
        printed.clear();
        auto again = query(condition);
        balance.print(*again, *this);
        const QStringList expectedBlocks = printed;
        std::ranges::sort(expected);
        std::vector<int> sizes(16);
        std::iota(sizes.begin(), sizes.end(), 1);
        sizes.push_back(1000);
        for (int batch : sizes) {
            SCOPED_TRACE(QString("batch %1, filter %2").arg(batch).arg(filter).toStdString());
            AgedBalanceRows batched(open, "Echeance", condition, batch);
            std::vector<long> seen = numbers(batched);
            std::ranges::sort(seen);
            ASSERT_EQ(seen, expected);
            if (batch < 5) {
                EXPECT_GT(batched.batches(), 3);
            }
            printed.clear();
            AgedBalanceRows printedRows(open, "Echeance", condition, batch);
            balance.print(printedRows, *this);
            EXPECT_EQ(printed, expectedBlocks);
            // The same under a read transaction a batch, as the window prints.
            printed.clear();
            fo::dao::ReadScope read(db->connection());
            AgedBalanceRows readRows(open, "Echeance", condition, batch, [&read] { read.renew(); });
            balance.print(readRows, *this);
            EXPECT_EQ(printed, expectedBlocks);
        }
    }
}

// A batch's reads share one read transaction: another station cannot commit while a batch is being
// printed, and commits between two batches, whose rows the later batches then read.
TEST_F(AgedBalanceOnTable, AnotherStationCommitsBetweenTwoBatchesOfARunningReport)
{
    fo::dao::Workspace station;
    auto other = station.OpenDatabase(dir.filePath("agee.mdb"));
    const auto otherAdds = [&](int number) {
        return fotest::errorOf([&] {
            other->Execute(QString("INSERT INTO Echeance VALUES (%1, 'F', 'ZZZ', '401ZZZ', 'C', #07/20/2026#, 5, 0, 0, "
                                   "'E', 'E')")
                               .arg(number));
        });
    };
    const auto open = [this](const QString& sql) { return db->OpenRecordset(sql, fo::dao::dbOpenSnapshot); };
    fo::dao::ReadScope read(db->connection());
    int started = 0;
    int betweenBatches = -1;
    AgedBalanceRows rows(open, "Echeance", AgedBalanceCondition("Tout", "O", ""), 1, [&] {
        read.renew();
        if (++started == 2)
            betweenBatches = otherAdds(7);
    });
    std::vector<long> numbers;
    int duringABatch = -1;
    for (; !rows.isEOF(); rows.MoveNext()) {
        numbers.push_back(rows.row().value("NumEch").toLong());
        if (numbers.size() == 1)
            duringABatch = otherAdds(8);
    }
    EXPECT_NE(duringABatch, 0);
    EXPECT_EQ(betweenBatches, 0);
    EXPECT_GT(rows.batches(), 3);
    EXPECT_EQ(std::ranges::count(numbers, 7), 1) << "read by a later batch";
    EXPECT_EQ(std::ranges::count(numbers, 8), 0);
}

// Each batch is a range of the index on type and code, read up to its limit: no statement of the
// batched reading reads the table whole or sorts it whole.
TEST_F(AgedBalanceOnTable, BatchesReadRangesOfTheTypeAndCodeIndex)
{
    db->Execute("CREATE INDEX Typecode ON Echeance (TypeTiers, Code)");
    db->Execute("CREATE INDEX Typecompte ON Echeance (TypeTiers, Compte)");
    sqlite3* handle = db->connection().handle();
    fotest::StatementTrace trace(handle);
    const auto open = [this](const QString& sql) { return db->OpenRecordset(sql, fo::dao::dbOpenSnapshot); };
    AgedBalanceRows rows(open, "Echeance", AgedBalanceCondition("Tout", "O", ""), 2);
    int count = 0;
    for (; !rows.isEOF(); rows.MoveNext())
        ++count;
    trace.stop();
    EXPECT_GT(count, 2);
    ASSERT_GT(trace.order.size(), 3);
    for (const QString& sql : trace.order) {
        sqlite3_stmt* plan = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(handle, ("EXPLAIN QUERY PLAN " + sql).toUtf8().constData(), -1, &plan, nullptr),
            SQLITE_OK);
        while (sqlite3_step(plan) == SQLITE_ROW) {
            const QString detail = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
            // The first type is found by the first open row in an index's order.
            const bool scan = detail.startsWith("SCAN") && !sql.endsWith("LIMIT 1");
            // The type alone: the first batch of a type, read up to its limit in the order.
            const bool wholeType = detail.endsWith("(TypeTiers=?)") && !sql.contains(QRegularExpression("LIMIT \\d+$"));
            EXPECT_FALSE(scan || wholeType || detail == "USE TEMP B-TREE FOR ORDER BY")
                << detail.toStdString() << "\n  in " << sql.toStdString();
        }
        sqlite3_finalize(plan);
    }
}

TEST_F(AgedBalanceOnTable, AJoinedTableLeavesTheDueDateColumnsAlone)
{
    // Both tables have "Code": the query keeps the due date's.
    auto joined = db->OpenRecordset(
        AgedBalanceQuery("Echeance LEFT JOIN Tiers ON Echeance.Code = Tiers.Code", "WHERE Tiers.Nom Is Null"),
        fo::dao::dbOpenSnapshot);
    ASSERT_FALSE(joined->isEOF());
    // The first open due date of a third party the other table lacks.
    EXPECT_EQ(joined->value("Code").toString(), "MARTIN");
    EXPECT_EQ(joined->fieldIndex("Nom"), -1);
}


// A mixed table read through a joined FROM prints the same blocks in batches as at once: types
// and codes equal but for case or accent, Null and empty ones, codes filling whole batches, and
// the accounts of one code in the order of the collation.
TEST_F(AgedBalanceOnTable, BatchesThroughAJoinPrintTheBlocksOfOneQuery)
{
    db->Execute("DELETE FROM Echeance");
    const char* types[] = { "NULL", "'C'", "'c'", "'F'", "''" };
    const char* codes[] = { "NULL", "''", "'a'", "'A'", "'B'", "'é'", "'É'", "'e'", "'O''B'", "'a '", "'ab'" };
    const char* accounts[] = { "NULL", "''", "'411a'", "'411B'", "'411é'", "'411f'", "'411A'" };
    std::mt19937 gen(42);
    for (int i = 1; i <= 200; ++i) {
        // Each row its own date: no two rows tie on the whole order.
        const QString date = fo::vb::Format(Variant(Date(DateSerial(2026, 1, 1).serial() + i)), "mm/dd/yyyy");
        db->Execute(QString("INSERT INTO Echeance VALUES (%1, %2, %3, %4, 'C', #%5#, %6, 0, 0, 'E', 'E')")
                        .arg(i)
                        .arg(types[gen() % std::size(types)])
                        .arg(codes[gen() % std::size(codes)])
                        .arg(accounts[gen() % std::size(accounts)])
                        .arg(date)
                        .arg(1 + gen() % 1000));
    }
    // Its due dates are left out by the filter on the joined table.
    db->Execute("INSERT INTO Tiers VALUES ('B', 'Bernard')");
    withAccount = true;
    const QString from = "Echeance LEFT JOIN Tiers ON Echeance.Code = Tiers.Code";
    const QString condition = AgedBalanceCondition("Tout", "O", "Tiers.Nom Is Null");
    auto whole = db->OpenRecordset(AgedBalanceQuery(from, condition), fo::dao::dbOpenSnapshot);
    balance.print(*whole, *this);
    const QStringList expected = printed;
    ASSERT_GT(expected.size(), 40);
    const auto open = [this](const QString& sql) { return db->OpenRecordset(sql, fo::dao::dbOpenSnapshot); };
    for (int batch : { 1, 2, 3, 7, 13, 64, 199, 200, 201 }) {
        SCOPED_TRACE(batch);
        printed.clear();
        AgedBalanceRows rows(open, from, condition, batch);
        balance.print(rows, *this);
        EXPECT_EQ(printed, expected);
    }
}

} // namespace
