// A statement naming what another station added to one file while a third station holds
// another.
#include "DaoFixture.h"

#include "platform/dao/Connection.h"

#include <QElapsedTimer>
#include <QThread>
#include <thread>

namespace daotest {

// Another station added a table to the second file; a third holds the first file locked (a
// commit waiting on a read elsewhere). A statement naming the table gives way to the lock and
// finds it, as it did before, rather than tell at once of a name it does not know: the engine
// looks at the files' schemas in their order and stops at the first it cannot read.
TEST_F(DaoTest, ATableAddedToOneFileIsFoundWhileAnotherFileIsHeld)
{
    auto ledger = ws->CreateDatabase(path(QStringLiteral("Gestion.mdb")));
    TableDef solde;
    solde.Name = QStringLiteral("Solde");
    solde.Fields = {Field(QStringLiteral("Code"), dbText, 8)};
    ledger->appendTableDef(solde);
    Connection& c = db->connection();
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept" : "borrowed");
        const QString table = kept ? QStringLiteral("ClotureK") : QStringLiteral("ClotureB");
        {
            Stmt known = c.prepare(QStringLiteral("SELECT count(*) FROM %1.Solde").arg(ledger->schema()));
            ASSERT_TRUE(known.step()); // the second file's schema read before the addition
        }
        Workspace adder;
        auto theirLedger = adder.OpenDatabase(path(QStringLiteral("Gestion.mdb")));
        TableDef added;
        added.Name = table;
        added.Fields = {Field(QStringLiteral("Code"), dbText, 8)};
        theirLedger->appendTableDef(added);
        Workspace holder;
        auto held = holder.OpenDatabase(path(QStringLiteral("Vestrel.mdb")));
        holder.connection().exec(QStringLiteral("BEGIN EXCLUSIVE"));
        std::thread release([&holder] {
            QThread::msleep(300);
            holder.connection().exec(QStringLiteral("ROLLBACK"));
        });
        qint64 seen = -1;
        const int error = errorOf([&] {
            const QString sql = QStringLiteral("SELECT count(*) FROM %1.%2").arg(ledger->schema(), table);
            Stmt s = kept ? c.prepareKept(sql) : c.prepare(sql);
            if (s.step())
                seen = s.columnInt(0);
        });
        release.join();
        EXPECT_EQ(error, 0);
        EXPECT_EQ(seen, 0);
    }
}

} // namespace daotest
