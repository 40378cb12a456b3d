// Compaction and repair: the data survives, the file shrinks, a file in use is refused.
#include "DaoFixture.h"

#include "platform/dao/DatabaseMaintenance.h"
#include "platform/dao/OpenLock.h"

#include <QFile>
#include <QFileInfo>

namespace daotest {

TEST_F(DaoTest, CompactKeepsEverythingAndRefusesAFileInUse)
{
    ws->BeginTrans();
    for (int i = 0; i < 300; ++i)
        addDueDate("C", QStringLiteral("c%1").arg(i), i, "12.34");
    ws->CommitTrans();
    db->Execute("DELETE FROM Echeance WHERE Numero > 10");
    db->appendProperty(PropertyOwner::database(), {"Version", dbLong, Variant(int32_t(3))});
    EXPECT_EQ(errorOf([&] { DatabaseMaintenance::compactInPlace(path("Vestrel.mdb")); }), err::FileInUse);
    db->Close();
    const qint64 before = QFileInfo(path("Vestrel.mdb")).size();
    EXPECT_EQ(DatabaseMaintenance::checkIntegrity(path("Vestrel.mdb")), QStringList());
    DatabaseMaintenance::compactInPlace(path("Vestrel.mdb"));
    EXPECT_LT(QFileInfo(path("Vestrel.mdb")).size(), before);
    DatabaseMaintenance::CompactDatabase(path("Vestrel.mdb"), path("Copie.mdb"));
    EXPECT_EQ(errorOf([&] { DatabaseMaintenance::CompactDatabase(path("Vestrel.mdb"), path("Copie.mdb")); }), 3204);
    DatabaseMaintenance::RepairDatabase(path("Copie.mdb"));
    for (const char* name : {"Vestrel.mdb", "Copie.mdb"}) {
        auto again = ws->OpenDatabase(path(QString::fromLatin1(name)));
        auto rs = again->OpenRecordset("SELECT Sum(MontantDev) AS Total, Max(NumEch) AS Last FROM Echeance", dbOpenSnapshot);
        EXPECT_EQ(rs->value("Total").toCurrency(), *Currency::parse(u"135.74"));
        EXPECT_EQ(again->property(PropertyOwner::database(), "Version").Value.toLong(), 3);
        // Counters keep their high-water mark through the copy.
        auto t = again->OpenRecordset("Echeance", dbOpenTable);
        t->AddNew();
        t->Update();
        t->setBookmark(t->LastModified());
        EXPECT_EQ(t->value("NumEch").toLong(), 301);
    }
}

// A compaction killed before its rename leaves its copy beside the database: gone at the next
// opening, unless a compaction at work holds the database for its copy.
TEST_F(DaoTest, TheCopiesOfDeadCompactionsGoAndALiveOnesStays)
{
    db->Close();
    const auto leave = [&](const char* name) {
        QFile f(path(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("partial copy");
    };
    leave("~Vestrel.mdb.compact");
    leave("~Orphan.mdb.compact"); // no database of that name: not a compaction's
    QStringList removed = DatabaseMaintenance::removeCompactionLeftovers(path(QString()));
    EXPECT_EQ(removed, QStringList { path("~Vestrel.mdb.compact") });
    EXPECT_TRUE(QFileInfo::exists(path("~Orphan.mdb.compact")));
    leave("~Vestrel.mdb.compact");
    {
        OpenLock compacting;
        ASSERT_EQ(compacting.acquire(path("Vestrel.mdb"), true), OpenLock::Result::Done);
        EXPECT_TRUE(DatabaseMaintenance::removeCompactionLeftovers(path(QString())).isEmpty());
    }
    EXPECT_TRUE(QFileInfo::exists(path("~Vestrel.mdb.compact")));
}

} // namespace daotest
