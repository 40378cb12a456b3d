// A table's name taken from its definition, handed back to the database after the transaction
// that read the definition was undone: the catalogue is read again inside the call.
#include "DaoFixture.h"

#include <functional>

namespace daotest {

// The catalogue read under the write lock is read again at the first question after a rollback:
// a name that was one of its own must still be the name asked, not the freed one (each case
// alone read the freed name, a crash here, when the calls took it by reference).
TEST_F(DaoTest, ANameFromTheCatalogueIsAskedAfterTheUndoneTransactionIsReadAgain)
{
    const struct {
        const char* what;
        std::function<QString(Database&, const QString&)> ask;
    } cases[] = {
        { "tableExists", [](Database& d, const QString& n) { return d.tableExists(n) ? QStringLiteral("Echeance") : QString(); } },
        { "tableDef", [](Database& d, const QString& n) { return d.tableDef(n).Name; } },
        { "sqlTable", [](Database& d, const QString& n) { return d.sqlTable(n).table; } },
        { "OpenRecordset", [](Database& d, const QString& n) { return d.OpenRecordset(n, dbOpenTable)->Fields().size() == 10
                                                                  ? QStringLiteral("Echeance") : QString(); } },
    };
    int added = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ws->BeginTrans();
        // A structure change inside the transaction: the catalogue is read under its write lock.
        db->appendField("Echeance", Field(QStringLiteral("Ajout%1").arg(++added), dbText, 5));
        const QString& name = db->tableDef("Echeance").Name;
        ws->Rollback();
        QString answer;
        EXPECT_NO_THROW(answer = c.ask(*db, name));
        EXPECT_EQ(answer, QStringLiteral("Echeance"));
        EXPECT_EQ(db->tableDef("Echeance").Fields.size(), 10u) << "the field added is undone";
    }
}

} // namespace daotest
