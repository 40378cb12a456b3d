// A field rebuilt by a station whose catalogue is older than the file: what another station added
// to the table meanwhile stays, and a field it dropped or changed meanwhile is refused.
#include "DaoFixture.h"

#include <functional>

namespace daotest {

class StaleRebuildTest : public DaoTest {
protected:
    void SetUp() override
    {
        DaoTest::SetUp();
        addDueDate(QStringLiteral("C"), QStringLiteral("ABC"), 1);
        addDueDate(QStringLiteral("F"), QStringLiteral("XY"), 2);
        other = station.OpenDatabase(path(QStringLiteral("Vestrel.mdb")));
        db->tableDef(QStringLiteral("Echeance")); // this station's catalogue read before the other's change
    }
    // The rows of a query read straight from the file, one line each.
    std::string stored(const char* sql)
    {
        return storedRows(path(QStringLiteral("Vestrel.mdb")), sql).join(QLatin1Char('\n')).toStdString();
    }

    Workspace station;
    std::shared_ptr<Database> other;
};

TEST_F(StaleRebuildTest, FieldsIndexesAndCountersAddedByAnotherStationSurvive)
{
    other->appendField(QStringLiteral("Echeance"), Field(QStringLiteral("Remise"), dbCurrency));
    Field order(QStringLiteral("Ordre"), dbLong);
    order.Attributes = dbAutoIncrField;
    other->appendField(QStringLiteral("Echeance"), order);
    Index byDiscount;
    byDiscount.Name = QStringLiteral("ParRemise");
    byDiscount.Fields = Index::parseFields(QStringLiteral("Remise"));
    other->appendIndex(QStringLiteral("Echeance"), byDiscount);
    other->Execute(QStringLiteral("UPDATE Echeance SET Remise = 12.5 WHERE Numero = 2"));

    Field wider(QStringLiteral("Code"), dbText, 12);
    db->rebuildField(QStringLiteral("Echeance"), QStringLiteral("Code"), wider, 0);

    EXPECT_EQ(stored("SELECT group_concat(name, ' ') FROM pragma_table_info('Echeance')"),
        "Code NumEch TypeTiers Numero MontantDev MontantInteret montantRglDev DateE flrg note Remise Ordre __fo_ver");
    EXPECT_EQ(stored("SELECT Code || ' ' || quote(Remise) FROM Echeance ORDER BY NumEch"),
        "ABC NULL\nXY 12.5");
    EXPECT_EQ(stored("SELECT count(*) FROM sqlite_master WHERE name = '__fo_ix_Echeance_ParRemise'"), "1");
    // The counter the other station added still numbers the rows added after the rebuild.
    db->Execute(QStringLiteral("INSERT INTO Echeance (TypeTiers, Code, Numero) VALUES ('C', 'NEW', 3)"), dbFailOnError);
    EXPECT_EQ(stored("SELECT quote(Ordre) FROM Echeance WHERE Numero = 3"), "1");
    // Both stations' catalogues describe the file as it is.
    other->refresh();
    for (const auto& station : { db, other }) {
        const TableDef& t = station->tableDef(QStringLiteral("Echeance"));
        ASSERT_NE(t.field(QStringLiteral("Remise")), nullptr);
        EXPECT_EQ(t.field(QStringLiteral("Remise"))->Type, dbCurrency);
        EXPECT_EQ(t.field(QStringLiteral("Code"))->Size, 12);
        EXPECT_NE(t.index(QStringLiteral("ParRemise")), nullptr);
    }
}

// The field to rebuild dropped or given another definition by the other station since this one
// read it: refused as a missing field, the file left as the other station made it.
TEST_F(StaleRebuildTest, AFieldDroppedOrChangedMeanwhileIsRefusedAndNothingChanges)
{
    struct Case {
        const char* field;
        std::function<void(Database&)> change;
    };
    const QString table = QStringLiteral("Echeance");
    const std::vector<Case> cases = {
        { "note", [&](Database& d) { d.deleteField(table, QStringLiteral("note")); } },
        { "DateE", [&](Database& d) { d.rebuildField(table, QStringLiteral("DateE"), Field(QStringLiteral("DateE"), dbDouble)); } },
        { "Code", [&](Database& d) { d.rebuildField(table, QStringLiteral("Code"), Field(QStringLiteral("Code"), dbText, 10)); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        c.change(*other);
        other->appendField(table, Field(QStringLiteral("Remise") + QLatin1String(c.field), dbCurrency));
        other->Execute(QStringLiteral("UPDATE Echeance SET Remise%1 = 1.5").arg(QLatin1String(c.field)));
        const char* columnsSql = "SELECT group_concat(name || ':' || type, ' ') FROM pragma_table_info('Echeance')";
        const char* fieldsSql = "SELECT group_concat(name || ':' || type || ':' || size || ':' || ord, ' ') FROM __fo_fields";
        const std::string columns = stored(columnsSql), fields = stored(fieldsSql);
        Field replacement(QLatin1String(c.field), dbText, 20);
        EXPECT_EQ(errorOf([&] { db->rebuildField(table, QLatin1String(c.field), replacement, 1); }), err::ItemNotFound);
        EXPECT_EQ(stored(columnsSql), columns);
        EXPECT_EQ(stored(fieldsSql), fields);
        EXPECT_EQ(stored("SELECT count(*) FROM Echeance"), "2");
    }
}

} // namespace daotest
