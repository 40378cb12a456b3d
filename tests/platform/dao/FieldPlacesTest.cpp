// Field places kept for a list of names: the same as found by name, for every recordset of the
// table, including after a rebuild that moved its fields.
#include "DaoFixture.h"
#include "platform/dao/FieldPlaces.h"

namespace daotest {

namespace {

std::vector<int> placesByName(const Recordset& rs, const std::vector<QLatin1String>& names)
{
    std::vector<int> out;
    for (QLatin1String name : names)
        out.push_back(rs.fieldIndex(name));
    return out;
}

} // namespace

TEST(FieldPlacesTest, FollowTheFieldsThroughARebuildOfTheirTable)
{
    QTemporaryDir dir;
    Workspace ws;
    std::shared_ptr<Database> db = ws.CreateDatabase(dir.filePath(QStringLiteral("Vestrel.mdb")));
    db->appendTableDef(dueDateTable());
    const std::vector<QLatin1String> names { QLatin1String("montantRglDev"), QLatin1String("Missing"),
        QLatin1String("CODE"), QLatin1String("NumEch") };
    FieldPlaces places;
    auto first = db->OpenRecordset(QStringLiteral("Echeance"));
    EXPECT_EQ(places.of(*first, names), (std::vector<int> { 6, -1, 2, 0 }));
    // A name the table lacks raises as it does by name.
    first->AddNew();
    EXPECT_EQ(errorOf([&] { first->setValue(places.of(*first, names)[1], Variant(1)); }), 3265);
    EXPECT_EQ(errorOf([&] { first->setValue(QLatin1String("Missing"), Variant(1)); }), 3265);
    first->CancelUpdate();
    first.reset();
    EXPECT_EQ(places.of(*db->OpenRecordset(QStringLiteral("Echeance")), names), (std::vector<int> { 6, -1, 2, 0 }));

    Field code(QStringLiteral("Code"), dbText, 12);
    code.AllowZeroLength = true;
    db->rebuildField(QStringLiteral("Echeance"), QStringLiteral("Code"), code, 0);
    auto moved = db->OpenRecordset(QStringLiteral("Echeance"));
    EXPECT_EQ(places.of(*moved, names), placesByName(*moved, names));
    EXPECT_EQ(places.of(*moved, names)[2], 0) << "Code moved first";
}

} // namespace daotest
