// One list of field places asked in turn of recordsets whose fields share names but not places
// (the table, queries naming them in another order or only some): each answer is that
// recordset's own, and a value read by place is the one read by name.
#include "DaoFixture.h"
#include "platform/dao/FieldPlaces.h"

namespace daotest {

TEST(FieldPlacesOrderTest, RecordsetsSharingNamesButNotPlacesEachGetTheirOwn)
{
    QTemporaryDir dir;
    Workspace ws;
    std::shared_ptr<Database> db = ws.CreateDatabase(dir.filePath(QStringLiteral("Vestrel.mdb")));
    db->appendTableDef(dueDateTable());
    db->Execute(QStringLiteral("INSERT INTO Echeance (TypeTiers, Code, MontantDev, montantRglDev) VALUES ('C', 'CLI1', 125.5, 20)"));
    const std::vector<QLatin1String> names { QLatin1String("MontantDev"), QLatin1String("Code"),
        QLatin1String("montantRglDev"), QLatin1String("NumEch") };
    const QString sources[] = {
        QStringLiteral("Echeance"),
        QStringLiteral("SELECT NumEch, montantRglDev, Code, MontantDev FROM Echeance"),
        QStringLiteral("SELECT Code, MontantDev FROM Echeance"),
        QStringLiteral("SELECT montantRglDev AS MontantDev, MontantDev AS montantRglDev, Code, NumEch FROM Echeance"),
    };
    FieldPlaces places;
    for (int round = 0; round < 2; ++round) {
        for (const QString& source : sources) {
            SCOPED_TRACE(source.toStdString());
            auto rs = db->OpenRecordset(source, source.startsWith(QLatin1String("SELECT")) ? dbOpenSnapshot : dbOpenTable);
            const std::vector<int> at = places.of(*rs, names);
            ASSERT_EQ(at.size(), names.size());
            for (size_t i = 0; i < names.size(); ++i) {
                EXPECT_EQ(at[i], rs->fieldIndex(names[i])) << names[i].data();
                if (at[i] >= 0) {
                    EXPECT_EQ(rs->value(at[i]).toString(), rs->value(names[i]).toString()) << names[i].data();
                }
            }
        }
    }
    // The amount by place, in each order: never the settled amount.
    auto reordered = db->OpenRecordset(sources[1], dbOpenSnapshot);
    EXPECT_EQ(reordered->value(places.of(*reordered, names)[0]).toCurrency(), Currency::fromRaw(1255000));
    auto swapped = db->OpenRecordset(sources[3], dbOpenSnapshot);
    EXPECT_EQ(swapped->value(places.of(*swapped, names)[0]).toCurrency(), Currency::fromRaw(200000));
}

} // namespace daotest
