// A query's rows without a key are read once each past their first batch, whatever the loop
// reading them or another station writes between two reads.
#include "DaoFixture.h"

#include "platform/dao/Connection.h"
#include "platform/vb/DateTime.h"

#include <QDir>
#include <map>

namespace daotest {

namespace {

enum class Write { OutOfWhere, Delete, Reorder, OtherInserts, OtherDeletes };

const char* nameOf(Write w)
{
    switch (w) {
    case Write::OutOfWhere: return "out of the WHERE";
    case Write::Delete: return "deleted";
    case Write::Reorder: return "order column changed";
    case Write::OtherInserts: return "other station inserts before";
    case Write::OtherDeletes: return "other station deletes before";
    }
    return "";
}

struct Shape {
    const char* name;
    int type;
    const char* sql;
};

const Shape shapes[] = {
    {"snapshot", dbOpenSnapshot, "SELECT NumEch, Code FROM Echeance WHERE Numero = 1 ORDER BY Code"},
    {"forward-only", dbOpenForwardOnly, "SELECT NumEch, Code FROM Echeance WHERE Numero = 1 ORDER BY Code"},
    {"dynaset, DISTINCT", dbOpenDynaset, "SELECT DISTINCT NumEch, Code FROM Echeance WHERE Numero = 1 ORDER BY Code"},
    // Keyed: read on from where it stopped when nothing changed between two batches.
    {"dynaset, keyed", dbOpenDynaset, "SELECT NumEch, Code FROM Echeance WHERE Numero = 1 ORDER BY Code"},
    {"dynaset, join", dbOpenDynaset,
     "SELECT E.NumEch, E.Code, F.Numero FROM Echeance AS E LEFT JOIN Echeance AS F ON F.NumEch = E.NumEch "
     "WHERE E.Numero = 1 ORDER BY E.Code"},
};

QString codeOf(int i) { return QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0')); }

// A company of n due dates, all in the WHERE above.
void makeCompany(const QString& file, int n)
{
    Workspace ws;
    auto db = ws.CreateDatabase(file);
    db->appendTableDef(dueDateTable());
    ws.BeginTrans();
    auto rs = db->OpenRecordset(QStringLiteral("Echeance"), dbOpenTable);
    for (int i = 0; i < n; ++i) {
        rs->AddNew();
        rs->setValue(QStringLiteral("TypeTiers"), Variant(QStringLiteral("C")));
        rs->setValue(QStringLiteral("Code"), Variant(codeOf(i)));
        rs->setValue(QStringLiteral("Numero"), Variant(int16_t(1)));
        rs->Update();
    }
    ws.CommitTrans();
}

} // namespace

TEST(QueryCopyTest, EachRowOnceWhateverIsWrittenBetweenBatches)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int n : {49, 50, 51, 120, 1000, 100000}) {
        const QString model = dir.filePath(QStringLiteral("model%1.mdb").arg(n));
        makeCompany(model, n);
        for (const Shape& shape : shapes) {
            for (Write w : {Write::OutOfWhere, Write::Delete, Write::Reorder, Write::OtherInserts, Write::OtherDeletes}) {
                if (n == 100000 && shape.type == dbOpenForwardOnly)
                    continue; // the same reads as the snapshot's: the largest size once
                SCOPED_TRACE(QStringLiteral("%1 rows, %2, %3").arg(n).arg(QLatin1String(shape.name), QLatin1String(nameOf(w))).toStdString());
                const QString file = dir.filePath(QStringLiteral("case.mdb"));
                QFile::remove(file);
                ASSERT_TRUE(QFile::copy(model, file));
                std::map<int, int> seen;
                int inserted = 0;
                try {
                    Workspace ws;
                    auto db = ws.OpenDatabase(file);
                    Workspace other;
                    auto otherDb = other.OpenDatabase(file);
                    const bool loopWrites = w == Write::OutOfWhere || w == Write::Delete || w == Write::Reorder;
                    if (loopWrites)
                        ws.BeginTrans();
                    auto rs = db->OpenRecordset(QString::fromLatin1(shape.sql), shape.type);
                    int read = 0;
                    std::vector<int> order;
                    while (!rs->isEOF()) {
                        const int num = rs->value(QStringLiteral("NumEch")).toLong();
                        ++seen[num];
                        order.push_back(num);
                        ++read;
                        const QString key = QString::number(num);
                        // Past its first thousands a large loop writes one row in fifty: each
                        // still moves the rows behind it, at a price the suite can pay.
                        if (loopWrites && read > 2000 && read % 50 != 0) {
                            rs->MoveNext();
                            continue;
                        }
                        if (w == Write::OutOfWhere)
                            db->Execute(QStringLiteral("UPDATE Echeance SET Numero = 2 WHERE NumEch = ") + key);
                        else if (w == Write::Delete)
                            db->Execute(QStringLiteral("DELETE FROM Echeance WHERE NumEch = ") + key);
                        else if (w == Write::Reorder)
                            db->Execute(QStringLiteral("UPDATE Echeance SET Code = 'Z%1' WHERE NumEch = %1").arg(num));
                        else if (read == 50 || read == 100 || read == 400) {
                            // Between two batches, before the position the loop has reached.
                            if (w == Write::OtherInserts) {
                                otherDb->Execute(QStringLiteral("INSERT INTO Echeance (TypeTiers, Code, Numero) VALUES ('C', 'A%1', 1)").arg(read));
                                ++inserted;
                            } else {
                                otherDb->Execute(QStringLiteral("DELETE FROM Echeance WHERE NumEch = %1").arg(order[size_t(read / 2)]));
                            }
                        }
                        rs->MoveNext();
                    }
                    rs->Close();
                    if (loopWrites)
                        ws.CommitTrans();
                } catch (const std::exception& e) {
                    ADD_FAILURE() << e.what();
                    continue;
                }
                // Every due date of the file when opened read once: none missed, none twice. A due date the
                // other station added may show, once, after the rows read.
                int once = 0, twice = 0, missed = 0;
                for (int i = 1; i <= n; ++i) {
                    const auto it = seen.find(i);
                    if (it == seen.end())
                        ++missed;
                    else if (it->second == 1)
                        ++once;
                    else
                        ++twice;
                }
                EXPECT_EQ(once, n);
                EXPECT_EQ(missed, 0);
                EXPECT_EQ(twice, 0);
                for (const auto& [num, count] : seen)
                    EXPECT_EQ(count, 1) << num;
                EXPECT_LE(int(seen.size()), n + inserted);
            }
        }
    }
}

} // namespace daotest

namespace daotest {

// Another station changes, in place, a row the loop has already read (its amount, neither its
// order nor its WHERE): the row keeps its one place, no second copy comes after the rows read.
TEST(QueryCopyTest, RowChangedInPlaceByAnotherStationShowsOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("c.mdb"));
    makeCompany(file, 120);
    int amount = 0;
    for (const Shape& shape : shapes) {
        for (int changedAt : {0, 10, 48, 49}) {
            SCOPED_TRACE(QStringLiteral("%1, row %2 changed").arg(QLatin1String(shape.name)).arg(changedAt).toStdString());
            const QString sql = QString::fromLatin1(shape.sql).replace(QStringLiteral("NumEch, Code"), QStringLiteral("NumEch, Code, MontantDev"));
            Workspace ws;
            auto db = ws.OpenDatabase(file);
            Workspace other;
            auto otherDb = other.OpenDatabase(file);
            auto rs = db->OpenRecordset(sql, shape.type);
            std::map<int, int> seen;
            std::vector<int> order;
            while (!rs->isEOF()) {
                const int num = rs->value(QStringLiteral("NumEch")).toLong();
                ++seen[num];
                order.push_back(num);
                if (order.size() == 50)
                    otherDb->Execute(QStringLiteral("UPDATE Echeance SET MontantDev = %1 WHERE NumEch = %2").arg(++amount).arg(order[size_t(changedAt)]));
                rs->MoveNext();
            }
            EXPECT_EQ(order.size(), 120u);
            for (const auto& [num, count] : seen)
                EXPECT_EQ(count, 1) << num;
        }
    }
}

// A keyed query read on past its batch while another station, between two batches, moves an
// unread row before the position and deletes a read one (or a loop of this station does): the
// rows before the position count as many as read, yet the moved row is still read, once.
TEST(QueryCopyTest, KeyedQueryReadsARowMovedBeforeThePositionWhenTheCountBeforeItStands)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int station : {0, 1, 2}) {
        const bool otherStation = station != 1;
        SCOPED_TRACE(station == 0 ? "another station" : station == 1 ? "this station" : "another station, a second file");
        const QString file = dir.filePath(QStringLiteral("c%1.mdb").arg(station));
        makeCompany(file, 300);
        Workspace ws;
        // The second file is attached beside the first one on this station's connection.
        std::shared_ptr<Database> first;
        if (station == 2) {
            first = ws.OpenDatabase(dir.filePath(QStringLiteral("c1.mdb")));
            first->OpenRecordset(QStringLiteral("SELECT Code FROM Echeance"), dbOpenSnapshot);
        }
        auto db = ws.OpenDatabase(file);
        Workspace other;
        auto otherDb = other.OpenDatabase(file);
        Database& writer = otherStation ? *otherDb : *db;
        if (!otherStation)
            ws.BeginTrans(); // its own writes not committed yet between two batches
        auto rs = db->OpenRecordset(QStringLiteral("SELECT NumEch, Code FROM Echeance WHERE Numero = 1 ORDER BY Code"),
                                    dbOpenDynaset);
        std::map<int, int> seen;
        int read = 0;
        while (!rs->isEOF()) {
            ++seen[rs->value(QStringLiteral("NumEch")).toLong()];
            if (++read == 50 || read == 100) {
                // An unread row moves first in the order; a read one leaves the file.
                writer.Execute(QStringLiteral("UPDATE Echeance SET Code = 'A%1' WHERE Code = '%2'").arg(read).arg(codeOf(150 + read)));
                writer.Execute(QStringLiteral("DELETE FROM Echeance WHERE Code = '%1'").arg(codeOf(read / 10)));
            }
            rs->MoveNext();
        }
        if (!otherStation)
            ws.CommitTrans();
        for (int i = 1; i <= 300; ++i)
            EXPECT_EQ(seen[i], 1) << i;
    }
}

// A keyed query whose read row is moved past the position between two batches, by another
// station or this one, then nothing more: the batches read on from the position later meet it
// again, and it is still given once.
TEST(QueryCopyTest, KeyedQueryGivesOnceARowReadThenMovedPastThePosition)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (bool otherStation : {true, false}) {
        SCOPED_TRACE(otherStation ? "another station" : "this station");
        const QString file = dir.filePath(QStringLiteral("c%1.mdb").arg(otherStation));
        makeCompany(file, 1000);
        Workspace ws;
        auto db = ws.OpenDatabase(file);
        Workspace other;
        auto otherDb = other.OpenDatabase(file);
        Database& writer = otherStation ? *otherDb : *db;
        auto rs = db->OpenRecordset(QStringLiteral("SELECT NumEch, Code FROM Echeance WHERE Numero = 1 ORDER BY Code"),
                                    dbOpenDynaset);
        std::map<int, int> seen;
        int read = 0;
        while (!rs->isEOF()) {
            ++seen[rs->value(QStringLiteral("NumEch")).toLong()];
            if (++read == 50) // a read row goes last in the order, far past the next batches
                writer.Execute(QStringLiteral("UPDATE Echeance SET Code = 'Z' WHERE Code = '%1'").arg(codeOf(5)));
            rs->MoveNext();
        }
        EXPECT_EQ(read, 1000);
        for (int i = 1; i <= 1000; ++i)
            EXPECT_EQ(seen[i], 1) << i;
    }
}

// A keyed query without an order, read past a batch after this station builds an index the
// engine then reads it by: its rows come in another order, the one before the position the same.
// Each row is still given once.
TEST(QueryCopyTest, KeyedQueryWithoutOrderGivesEachRowOnceAfterAnIndexIsBuilt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "inside a transaction" : "committed");
        const QString file = dir.filePath(QStringLiteral("c%1.mdb").arg(inTransaction));
        makeCompany(file, 300);
        Workspace ws;
        auto db = ws.OpenDatabase(file);
        // Two rows change places in the codes' order, not in the file's.
        db->Execute(QStringLiteral("UPDATE Echeance SET Code = 'X' WHERE NumEch = 10"));
        db->Execute(QStringLiteral("UPDATE Echeance SET Code = '%1' WHERE NumEch = 70").arg(codeOf(9)));
        db->Execute(QStringLiteral("UPDATE Echeance SET Code = '%1' WHERE NumEch = 10").arg(codeOf(69)));
        if (inTransaction)
            ws.BeginTrans();
        auto rs = db->OpenRecordset(QStringLiteral("SELECT NumEch, Code FROM Echeance WHERE Code >= 'C' AND Code < 'D'"),
                                    dbOpenDynaset);
        std::map<int, int> seen;
        int read = 0;
        while (!rs->isEOF()) {
            ++seen[rs->value(QStringLiteral("NumEch")).toLong()];
            if (++read == 50)
                db->Execute(QStringLiteral("CREATE INDEX ByCode ON Echeance (Code)"));
            rs->MoveNext();
        }
        if (inTransaction)
            ws.CommitTrans();
        for (int i = 1; i <= 300; ++i)
            EXPECT_EQ(seen[i], 1) << i;
    }
}

// A keyed query ordered by a column every row shares, sorted by the engine: read on past its
// batches, the rows alike in order come in the same order as at its first run.
TEST(QueryCopyTest, KeyedQueryOrderedByTiesGivesEachRowOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("c.mdb"));
    makeCompany(file, 1000);
    Workspace ws;
    auto db = ws.OpenDatabase(file);
    for (const char* order : {"Numero", "Numero DESC", "TypeTiers, Numero DESC"}) {
        SCOPED_TRACE(order);
        auto rs = db->OpenRecordset(QStringLiteral("SELECT NumEch, Code FROM Echeance ORDER BY ") + QLatin1String(order),
                                    dbOpenDynaset);
        std::map<int, int> seen;
        for (; !rs->isEOF(); rs->MoveNext())
            ++seen[rs->value(QStringLiteral("NumEch")).toLong()];
        EXPECT_EQ(seen.size(), 1000u);
        for (int i = 1; i <= 1000; ++i)
            EXPECT_EQ(seen[i], 1) << i;
    }
}

// A keyed query read past its batches inside a part read as one state of the files keeps that
// part's shared lock: another station commits only once the part is done.
TEST(QueryCopyTest, KeyedQueryReadOnKeepsThePartsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("c.mdb"));
    makeCompany(file, 300);
    Workspace ws;
    auto db = ws.OpenDatabase(file);
    Workspace other;
    auto otherDb = other.OpenDatabase(file);
    const auto otherAdds = [&] {
        return fotest::errorOf([&] { otherDb->Execute(QStringLiteral("INSERT INTO Echeance (TypeTiers, Code, Numero) VALUES ('C', 'A', 1)")); });
    };
    Connection& c = db->connection();
    {
        ReadScope part(c);
        auto rs = db->OpenRecordset(QStringLiteral("SELECT NumEch, Code FROM Echeance WHERE Numero = 1 ORDER BY Code"),
                                    dbOpenDynaset);
        int read = 0;
        for (; !rs->isEOF(); rs->MoveNext())
            ++read;
        EXPECT_EQ(read, 300);
        EXPECT_TRUE(c.reading());
        EXPECT_NE(otherAdds(), 0) << "the shared lock is held for the whole part";
    }
    EXPECT_EQ(otherAdds(), 0);
}

// A keyed query read inside a transaction that is undone between two batches: the row its
// deletion had hidden before the position comes back, as the row it had added goes, the count
// before the position standing. The row come back is given once.
TEST(QueryCopyTest, KeyedQueryGivesTheRowsAnUndoneTransactionHadHidden)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("c.mdb"));
    makeCompany(file, 300);
    Workspace ws;
    auto db = ws.OpenDatabase(file);
    ws.BeginTrans();
    db->Execute(QStringLiteral("INSERT INTO Echeance (TypeTiers, Code, Numero) VALUES ('C', 'A', 1)"));
    db->Execute(QStringLiteral("DELETE FROM Echeance WHERE Code = '%1'").arg(codeOf(20)));
    auto rs = db->OpenRecordset(QStringLiteral("SELECT NumEch, Code FROM Echeance WHERE Numero = 1 ORDER BY Code"),
                                dbOpenDynaset);
    std::map<QString, int> seen;
    int read = 0;
    while (!rs->isEOF()) {
        ++seen[rs->value(QStringLiteral("Code")).toString()];
        if (++read == 50)
            ws.Rollback();
        rs->MoveNext();
    }
    EXPECT_EQ(seen[QStringLiteral("A")], 1);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(seen[codeOf(i)], 1) << i;
}

// The due dates of the last thirty days, read past a batch across midnight: one leaves the days
// before the position as another comes in, the count before it standing. The one come in is
// given once, as a row another station adds is.
TEST(QueryCopyTest, KeyedQueryOnTodayReadAcrossMidnightGivesTheRowComeIn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("c.mdb"));
    makeCompany(file, 120);
    fo::vb::FakeClock clock(QDateTime(QDate(2026, 3, 31), QTime(23, 59)));
    fo::vb::ScopedClock installed(clock);
    Workspace ws;
    auto db = ws.OpenDatabase(file);
    db->Execute(QStringLiteral("UPDATE Echeance SET DateE = #03/21/2026#"));
    db->Execute(QStringLiteral("UPDATE Echeance SET DateE = #04/01/2026# WHERE Code = '%1'").arg(codeOf(10))); // tomorrow
    db->Execute(QStringLiteral("UPDATE Echeance SET DateE = #03/01/2026# WHERE Code = '%1'").arg(codeOf(20))); // leaves
    auto rs = db->OpenRecordset(
        QStringLiteral("SELECT NumEch, Code FROM Echeance WHERE DateE >= Date() - 30 AND DateE <= Date() ORDER BY Code"),
        dbOpenDynaset);
    std::map<QString, int> seen;
    int read = 0;
    while (!rs->isEOF()) {
        ++seen[rs->value(QStringLiteral("Code")).toString()];
        if (++read == 50)
            clock.advanceSeconds(120);
        rs->MoveNext();
    }
    EXPECT_EQ(seen[codeOf(10)], 1);
    EXPECT_EQ(seen[codeOf(20)], 1);
    EXPECT_EQ(read, 120);
}

// Rows alike in every value, Nulls, both zeros and bytes: each row of the file read once past
// the first batch, a loop's writes between batches or not.
TEST(QueryCopyTest, RowsAlikeInValuesEachReadOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("c.mdb"));
    {
        Workspace ws;
        auto db = ws.CreateDatabase(file);
        db->appendTableDef(dueDateTable());
        db->Execute(QStringLiteral("CREATE TABLE T (a DOUBLE, b TEXT(5), c LONGBINARY)"));
        ws.BeginTrans();
        for (int i = 0; i < 130; ++i) {
            const char* values[] = {"NULL, NULL, NULL", "0.0, '0', NULL", "-0.0, '0', NULL", "1, '1', NULL", "1, '1', NULL", "NULL, '', NULL"};
            db->Execute(QStringLiteral("INSERT INTO T VALUES (%1)").arg(QLatin1String(values[i % 6])));
        }
        ws.CommitTrans();
    }
    for (int type : {dbOpenSnapshot, dbOpenForwardOnly, dbOpenDynaset}) {
        SCOPED_TRACE(type);
        Workspace ws;
        auto db = ws.OpenDatabase(file);
        Workspace other;
        auto otherDb = other.OpenDatabase(file);
        auto rs = db->OpenRecordset(QStringLiteral("SELECT a, b, c FROM T"), type);
        int read = 0;
        while (!rs->isEOF()) {
            ++read;
            if (read == 50 || read == 100)
                otherDb->Execute(QStringLiteral("INSERT INTO Echeance (TypeTiers, Code, Numero) VALUES ('C', 'X', 1)"));
            rs->MoveNext();
        }
        EXPECT_EQ(read, 130);
    }
}

} // namespace daotest

namespace daotest {

// Past a batch read while another station wrote: finds, bookmarks and moves back land on the rows
// shown, with the values shown.
TEST(QueryCopyTest, FindsBookmarksAndMovesBackPastABatchLandOnTheRowsShown)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int made = 0;
    for (const Shape& shape : shapes) {
        // A keyed dynaset shows the row the other station adds, after the rows read.
        if (shape.type == dbOpenForwardOnly || QByteArray(shape.name) == "dynaset, keyed")
            continue;
        SCOPED_TRACE(shape.name);
        const QString file = dir.filePath(QStringLiteral("c%1.mdb").arg(++made));
        makeCompany(file, 120);
        Workspace ws;
        auto db = ws.OpenDatabase(file);
        Workspace other;
        auto otherDb = other.OpenDatabase(file);
        auto rs = db->OpenRecordset(QString::fromLatin1(shape.sql), shape.type);
        std::vector<std::pair<QByteArray, QString>> shown;
        while (!rs->isEOF()) {
            shown.emplace_back(rs->Bookmark(), rs->value(QStringLiteral("Code")).toString());
            if (shown.size() == 50) {
                otherDb->Execute(QStringLiteral("INSERT INTO Echeance (TypeTiers, Code, Numero) VALUES ('C', 'A0', 1)"));
                otherDb->Execute(QStringLiteral("DELETE FROM Echeance WHERE Code = '%1'").arg(codeOf(3)));
            }
            rs->MoveNext();
        }
        ASSERT_EQ(shown.size(), 120u);
        EXPECT_EQ(rs->RecordCount(), 120);
        for (size_t i : {size_t(0), size_t(3), size_t(49), size_t(50), size_t(119)}) {
            rs->setBookmark(shown[i].first);
            EXPECT_EQ(rs->value(QStringLiteral("Code")).toString(), shown[i].second) << i;
            EXPECT_EQ(rs->AbsolutePosition(), long(i));
        }
        rs->MoveLast();
        for (int i = 119; i >= 0; --i, rs->MovePrevious())
            ASSERT_EQ(rs->value(QStringLiteral("Code")).toString(), shown[size_t(i)].second) << i;
        for (int i : {10, 60, 119}) {
            rs->FindFirst(QStringLiteral("Code = '%1'").arg(codeOf(i)));
            ASSERT_FALSE(rs->NoMatch()) << i;
            EXPECT_EQ(rs->value(QStringLiteral("Code")).toString(), codeOf(i));
        }
        rs->FindFirst(QStringLiteral("Code = 'A0'"));
        EXPECT_TRUE(rs->NoMatch());
        rs->MoveFirst();
        rs->FindNext(QStringLiteral("NumEch > 0"));
        int found = 0;
        while (!rs->NoMatch() && found < 200) {
            ++found;
            rs->FindNext(QStringLiteral("NumEch > 0"));
        }
        // Every row shown but the one the other station deleted, which the file no longer has.
        EXPECT_EQ(found, 118);
    }
}

} // namespace daotest

namespace daotest {

// A query partly read, cloned, closed or let go before its connection writes: the write reads
// what is left for those still open, and no other.
TEST(QueryCopyTest, PartlyReadQueriesClonedClosedOrGoneBeforeAWrite)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("c.mdb"));
    makeCompany(file, 120);
    const QString sql = QString::fromLatin1(shapes[0].sql);
    Workspace ws;
    auto db = ws.OpenDatabase(file);
    auto first = db->OpenRecordset(sql, dbOpenSnapshot);
    auto clone = first->Clone();
    auto closed = db->OpenRecordset(sql, dbOpenSnapshot);
    closed->Close();
    first.reset();
    {
        auto gone = db->OpenRecordset(sql, dbOpenDynaset);
        gone->MoveNext();
    }
    // The loop's own write moves the rows out of the WHERE: the clone still has them all.
    db->Execute(QStringLiteral("UPDATE Echeance SET Numero = 2"));
    int read = 0;
    for (clone->MoveFirst(); !clone->isEOF(); clone->MoveNext())
        ++read;
    EXPECT_EQ(read, 120);
    clone.reset();
    db->Execute(QStringLiteral("UPDATE Echeance SET Numero = 1"));
    // A query read part way whose database is closed before another write of its workspace.
    auto left = db->OpenRecordset(sql, dbOpenSnapshot);
    db->Close();
    auto again = ws.OpenDatabase(file);
    again->Execute(QStringLiteral("UPDATE Echeance SET Numero = 3"));
    left.reset();
    EXPECT_EQ(again->OpenRecordset(QStringLiteral("SELECT Count(*) AS n FROM Echeance WHERE Numero = 3"), dbOpenSnapshot)->value(QStringLiteral("n")).toLong(), 120);
}

} // namespace daotest

namespace daotest {

// A static copy holds the rows its statement selected when opened, each once, where the rows carry
// a key of each table they come from: a row read that another station moves past the position by
// its order column is not shown again, a row not yet read that it moves before the position still
// shows, and a row it adds after the position does not.
TEST(QueryCopyTest, RowsMovedAcrossThePositionOrAddedShowOnceOrNot)
{
    enum class Other { MovesReadRowAfter, MovesUnreadRowBefore, AddsAfter };
    const Shape keyed[] = {
        {"snapshot", dbOpenSnapshot, "SELECT NumEch, Code FROM Echeance WHERE Numero = 1 ORDER BY Code"},
        {"forward-only", dbOpenForwardOnly, "SELECT NumEch, Code FROM Echeance WHERE Numero = 1 ORDER BY Code"},
        {"dynaset, DISTINCT", dbOpenDynaset, "SELECT DISTINCT NumEch, Code FROM Echeance WHERE Numero = 1 ORDER BY Code"},
        {"snapshot, join", dbOpenSnapshot,
         "SELECT E.NumEch, E.Code, P.Num, P.Nom FROM Echeance AS E LEFT JOIN Part AS P ON P.Code = E.TypeTiers "
         "WHERE E.Numero = 1 ORDER BY E.Code"},
        {"dynaset, join", dbOpenDynaset,
         "SELECT E.NumEch, E.Code, P.Num, P.Nom FROM Echeance AS E INNER JOIN Part AS P ON P.Code = E.TypeTiers "
         "WHERE E.Numero = 1 ORDER BY E.Code"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int n : {51, 1000}) {
        const QString model = dir.filePath(QStringLiteral("model%1.mdb").arg(n));
        makeCompany(model, n);
        {
            Workspace ws;
            auto db = ws.OpenDatabase(model);
            TableDef part;
            part.Name = QStringLiteral("Part");
            Field num(QStringLiteral("Num"), dbLong);
            num.Attributes = dbAutoIncrField;
            num.Required = true;
            part.Fields = {num, Field(QStringLiteral("Code"), dbText, 1), Field(QStringLiteral("Nom"), dbText, 20)};
            Index pk;
            pk.Name = QStringLiteral("Num");
            pk.Fields = Index::parseFields(QStringLiteral("Num"));
            pk.Primary = pk.Unique = true;
            part.Indexes = {pk};
            db->appendTableDef(part);
            db->Execute(QStringLiteral("INSERT INTO Part (Code, Nom) VALUES ('C', 'Clients')"));
        }
        for (const Shape& shape : keyed) {
            for (Other w : {Other::MovesReadRowAfter, Other::MovesUnreadRowBefore, Other::AddsAfter}) {
                SCOPED_TRACE(QStringLiteral("%1 rows, %2, case %3").arg(n).arg(QLatin1String(shape.name)).arg(int(w)).toStdString());
                const QString file = dir.filePath(QStringLiteral("case.mdb"));
                QFile::remove(file);
                ASSERT_TRUE(QFile::copy(model, file));
                std::map<int, int> seen;
                Workspace ws;
                auto db = ws.OpenDatabase(file);
                Workspace other;
                auto otherDb = other.OpenDatabase(file);
                auto rs = db->OpenRecordset(QString::fromLatin1(shape.sql), shape.type);
                std::vector<int> order;
                int last = n; // the due dates are numbered in their order: the last ones are read last
                while (!rs->isEOF()) {
                    const int num = rs->value(QStringLiteral("NumEch")).toLong();
                    ++seen[num];
                    order.push_back(num);
                    const int read = int(order.size());
                    if (read == 50 || read == 100 || read == 400) {
                        if (w == Other::MovesReadRowAfter)
                            otherDb->Execute(QStringLiteral("UPDATE Echeance SET Code = 'Z%1' WHERE NumEch = %1").arg(order[size_t(read / 2)]));
                        else if (w == Other::MovesUnreadRowBefore && last > read + 1)
                            otherDb->Execute(QStringLiteral("UPDATE Echeance SET Code = 'A%1' WHERE NumEch = %1").arg(last--));
                        else if (w == Other::AddsAfter)
                            otherDb->Execute(QStringLiteral("INSERT INTO Echeance (TypeTiers, Code, Numero) VALUES ('C', 'Y%1', 1)").arg(read));
                    }
                    rs->MoveNext();
                }
                for (int i = 1; i <= n; ++i)
                    EXPECT_EQ(seen[i], 1) << i;
                EXPECT_EQ(int(seen.size()), n);
            }
        }
    }
}

} // namespace daotest

namespace daotest {

// Keys that tell no row apart (a table joined one to many, only the one side's key selected): the
// rows read are known by their values again, each row read once while another station inserts a
// row before the position or changes one read.
TEST(QueryCopyTest, KeysSharedByRowsFallBackToTheirValues)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString model = dir.filePath(QStringLiteral("model.mdb"));
    makeCompany(model, 60);
    {
        Workspace ws;
        auto db = ws.OpenDatabase(model);
        db->Execute(QStringLiteral("CREATE TABLE Part (Code TEXT(1), Nom TEXT(20))"));
        db->Execute(QStringLiteral("INSERT INTO Part (Code, Nom) VALUES ('C', 'Clients')"));
        db->Execute(QStringLiteral("INSERT INTO Part (Code, Nom) VALUES ('C', 'Comptes')"));
        db->Execute(QStringLiteral("INSERT INTO Part (Code, Nom) VALUES ('C', 'Contacts')")); // the first batch ends inside a due date's rows
    }
    for (int type : {dbOpenSnapshot, dbOpenDynaset}) {
        for (bool change : {false, true}) {
            SCOPED_TRACE(QStringLiteral("type %1, %2").arg(type).arg(change ? "changes" : "inserts").toStdString());
            const QString file = dir.filePath(QStringLiteral("case.mdb"));
            QFile::remove(file);
            ASSERT_TRUE(QFile::copy(model, file));
            Workspace ws;
            auto db = ws.OpenDatabase(file);
            Workspace other;
            auto otherDb = other.OpenDatabase(file);
            auto rs = db->OpenRecordset(QStringLiteral("SELECT E.NumEch, E.Code, P.Nom FROM Echeance AS E INNER JOIN Part AS P "
                                                       "ON P.Code = E.TypeTiers ORDER BY E.Code, P.Nom"),
                type);
            std::map<std::pair<int, QString>, int> seen;
            int read = 0;
            while (!rs->isEOF()) {
                ++seen[{int(rs->value(QStringLiteral("NumEch")).toLong()), rs->value(QStringLiteral("Nom")).toString()}];
                if (++read == 50)
                    otherDb->Execute(change ? QStringLiteral("UPDATE Echeance SET Code = Code & 'x' WHERE NumEch = 3")
                                            : QStringLiteral("INSERT INTO Echeance (TypeTiers, Code, Numero) VALUES ('C', 'A', 1)"));
                rs->MoveNext();
            }
            EXPECT_EQ(read, 180);
            for (const auto& [row, count] : seen)
                EXPECT_EQ(count, 1) << row.first << row.second.toStdString();
        }
    }
}

} // namespace daotest

namespace daotest {

// An outer join's row that was selected with nothing on its joined side stays in the copy when
// another station then adds a joined row numbered after the opening: the row stands for its left
// table's row, which was there all along.
TEST(QueryCopyTest, OuterJoinedRowGivenANewPartnerStillShows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString model = dir.filePath(QStringLiteral("model.mdb"));
    const int n = 120;
    {
        Workspace ws;
        auto db = ws.CreateDatabase(model);
        db->appendTableDef(dueDateTable());
        TableDef client;
        client.Name = QStringLiteral("Client");
        Field num(QStringLiteral("Num"), dbLong);
        num.Attributes = dbAutoIncrField;
        num.Required = true;
        client.Fields = {num, Field(QStringLiteral("Code"), dbText, 8)};
        Index pk;
        pk.Name = QStringLiteral("Num");
        pk.Fields = Index::parseFields(QStringLiteral("Num"));
        pk.Primary = pk.Unique = true;
        client.Indexes = {pk};
        db->appendTableDef(client);
        ws.BeginTrans();
        for (int i = 0; i < n; ++i)
            db->Execute(QStringLiteral("INSERT INTO Client (Code) VALUES ('%1')").arg(codeOf(i)));
        ws.CommitTrans();
    }
    struct Case {
        Shape shape;
        const char* other; // what the other station adds for the 81st client, not read yet
    };
    const char* const dueDate = "INSERT INTO Echeance (TypeTiers, Code, Numero) VALUES ('C', '%1', 1)";
    const Case cases[] = {
        {{"snapshot, counters both sides", dbOpenSnapshot,
          "SELECT C.Num, C.Code, E.NumEch FROM Client AS C LEFT JOIN Echeance AS E ON E.Code = C.Code ORDER BY C.Code"},
         dueDate},
        {{"forward-only, counters both sides", dbOpenForwardOnly,
          "SELECT C.Num, C.Code, E.NumEch FROM Client AS C LEFT JOIN Echeance AS E ON E.Code = C.Code ORDER BY C.Code"},
         dueDate},
        {{"snapshot, counter on the joined side only", dbOpenSnapshot,
          "SELECT C.Code, E.NumEch FROM Client AS C LEFT JOIN Echeance AS E ON E.Code = C.Code ORDER BY C.Code"},
         dueDate},
        {{"dynaset, right side", dbOpenDynaset,
          "SELECT C.Num, C.Code, E.NumEch FROM Echeance AS E RIGHT JOIN Client AS C ON E.Code = C.Code ORDER BY C.Code"},
         dueDate},
        // The same table on both sides: the new client (both its counters new) is not in the copy,
        // the one it joins (its own counter old) is.
        {{"snapshot, one table on both sides", dbOpenSnapshot,
          "SELECT C.Num, C.Code, D.Num AS Twin FROM Client AS C LEFT JOIN Client AS D ON D.Code = C.Code & 'b' "
          "ORDER BY C.Code"},
         "INSERT INTO Client (Code) VALUES ('%1b')"},
    };
    for (const auto& [shape, adds] : cases) {
        SCOPED_TRACE(shape.name);
        const QString file = dir.filePath(QStringLiteral("case.mdb"));
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(model, file));
        Workspace ws;
        auto db = ws.OpenDatabase(file);
        Workspace other;
        auto otherDb = other.OpenDatabase(file);
        auto rs = db->OpenRecordset(QString::fromLatin1(shape.sql), shape.type);
        std::map<QString, int> seen;
        int read = 0;
        while (!rs->isEOF()) {
            ++seen[rs->value(QStringLiteral("Code")).toString()];
            if (++read == 50) // a client not read yet gets its first due date
                otherDb->Execute(QString::fromLatin1(adds).arg(codeOf(80)));
            rs->MoveNext();
        }
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(seen[codeOf(i)], 1) << codeOf(i).toStdString();
        EXPECT_EQ(int(seen.size()), n);
    }
}

} // namespace daotest

namespace daotest {

// A row read whose key another station changes (a code is a key that can be changed, a counter
// is not) stays one row: changed in place before the position, it is not shown a second time.
TEST(QueryCopyTest, RowReadWhoseCodeAnotherStationChangesShowsOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString model = dir.filePath(QStringLiteral("model.mdb"));
    const int n = 120;
    {
        Workspace ws;
        auto db = ws.CreateDatabase(model);
        TableDef client;
        client.Name = QStringLiteral("Client");
        Field code(QStringLiteral("Code"), dbText, 8);
        code.Required = true;
        client.Fields = {code, Field(QStringLiteral("Nom"), dbText, 20)};
        Index pk;
        pk.Name = QStringLiteral("Code");
        pk.Fields = Index::parseFields(QStringLiteral("Code"));
        pk.Primary = pk.Unique = true;
        client.Indexes = {pk};
        db->appendTableDef(client);
        ws.BeginTrans();
        for (int i = 0; i < n; ++i)
            db->Execute(QStringLiteral("INSERT INTO Client (Code, Nom) VALUES ('%1', 'Nom %1')").arg(codeOf(i)));
        ws.CommitTrans();
    }
    for (int type : {dbOpenSnapshot, dbOpenForwardOnly}) {
        SCOPED_TRACE(type);
        const QString file = dir.filePath(QStringLiteral("case.mdb"));
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(model, file));
        Workspace ws;
        auto db = ws.OpenDatabase(file);
        Workspace other;
        auto otherDb = other.OpenDatabase(file);
        auto rs = db->OpenRecordset(QStringLiteral("SELECT Code, Nom FROM Client ORDER BY Nom"), type);
        std::map<QString, int> seen;
        int read = 0;
        while (!rs->isEOF()) {
            ++seen[rs->value(QStringLiteral("Nom")).toString()];
            if (++read == 50)
                otherDb->Execute(QStringLiteral("UPDATE Client SET Code = 'X' WHERE Code = '%1'").arg(codeOf(10)));
            rs->MoveNext();
        }
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(seen[QStringLiteral("Nom ") + codeOf(i)], 1) << codeOf(i).toStdString();
        EXPECT_EQ(int(seen.size()), n);
    }
}

} // namespace daotest
