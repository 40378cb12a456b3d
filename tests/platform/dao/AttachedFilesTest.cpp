// The files a workspace holds open: what is closed or dropped makes room, and a workspace that
// really holds as many files as the engine takes says so in words.
#include "DaoFixture.h"

#include "platform/dao/Connection.h"

namespace {

using namespace daotest;

// The files attached to the workspace's connection, the main one apart.
int attachedFiles(Workspace& ws)
{
    int n = 0;
    Stmt s = ws.connection().prepare(QStringLiteral("PRAGMA database_list"));
    while (s.step())
        n += s.columnText(1) != QLatin1String("main") && s.columnText(1) != QLatin1String("temp");
    return n;
}

std::shared_ptr<Database> makeFile(Workspace& ws, const QString& path)
{
    auto db = ws.CreateDatabase(path);
    db->appendTableDef(dueDateTable());
    db->Execute("INSERT INTO Echeance (Code) VALUES ('" + QFileInfo(path).baseName() + "')");
    return db;
}

QString firstCode(Database& db)
{
    return db.OpenRecordset(QStringLiteral("SELECT Code FROM Echeance"), dbOpenSnapshot)->value(0).toString();
}

// A caller whose error path forgets Close drops its last reference: its file no longer counts,
// however many times it happens in one program session.
TEST(AttachedFiles, FilesDroppedWithoutClosingMakeRoomForTheNextOnes)
{
    QTemporaryDir dir;
    Workspace ws;
    auto kept = makeFile(ws, dir.filePath("KEPT.MDB"));
    for (int i = 0; i < 14; ++i) {
        auto dropped = makeFile(ws, dir.filePath(QStringLiteral("F%1.MDB").arg(i)));
        ASSERT_EQ(firstCode(*dropped), QStringLiteral("F%1").arg(i)) << i;
        if (i % 2)
            ASSERT_EQ(firstCode(*ws.OpenDatabase(dir.filePath("KEPT.MDB"), false, true)), "KEPT") << i;
    }
    EXPECT_EQ(firstCode(*kept), "KEPT") << "a file still held is never let go";
    auto again = ws.OpenDatabase(dir.filePath("F3.MDB"));
    EXPECT_EQ(firstCode(*again), "F3");
    EXPECT_LE(attachedFiles(ws), 10);
}

// A file let go that way leaves the files its attached tables reach to whoever still holds them.
TEST(AttachedFiles, AFileLetGoLeavesItsSourceFileToItsHolder)
{
    QTemporaryDir dir;
    Workspace ws;
    auto source = makeFile(ws, dir.filePath("SOURCE.MDB"));
    {
        auto company = makeFile(ws, dir.filePath("COMPANY.MDB"));
        TableDef attached;
        attached.Name = QStringLiteral("Client");
        attached.Connect = ";DATABASE=" + dir.filePath("SOURCE.MDB");
        attached.SourceTableName = QStringLiteral("Echeance");
        company->appendTableDef(attached);
        EXPECT_EQ(company->OpenRecordset(QStringLiteral("Client"))->value("Code").toString(),
            "SOURCE");
    }
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(firstCode(*makeFile(ws, dir.filePath(QStringLiteral("F%1.MDB").arg(i)))), QStringLiteral("F%1").arg(i));
    ASSERT_TRUE(source->isOpen());
    EXPECT_EQ(firstCode(*source), "SOURCE");
}

// Ten files really held at once is all the engine takes: the eleventh is refused in words, costs
// nothing, and opens once one of the ten is closed.
TEST(AttachedFiles, AnEleventhFileHeldAtOnceIsRefusedInWords)
{
    QTemporaryDir dir;
    Workspace ws;
    std::vector<std::shared_ptr<Database>> held;
    for (int i = 0; i < 10; ++i)
        held.push_back(makeFile(ws, dir.filePath(QStringLiteral("H%1.MDB").arg(i))));
    {
        Workspace other;
        makeFile(other, dir.filePath("ONEMORE.MDB"))->Close();
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            ws.OpenDatabase(dir.filePath("ONEMORE.MDB"));
            FAIL() << "an eleventh file opened";
        } catch (const fo::vb::RuntimeError& e) {
            EXPECT_EQ(e.number(), 3048);
            EXPECT_TRUE(e.description().contains("trop de bases de données sont déjà ouvertes")) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains("ONEMORE.MDB")) << e.description().toStdString();
        }
        EXPECT_EQ(errorOf([&] { ws.CreateDatabase(dir.filePath("NEW.MDB")); }), 3048);
        EXPECT_FALSE(QFile::exists(dir.filePath("NEW.MDB")));
    }
    EXPECT_EQ(attachedFiles(ws), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(firstCode(*held[size_t(i)]), QStringLiteral("H%1").arg(i));
    held[4]->Close();
    EXPECT_EQ(firstCode(*ws.OpenDatabase(dir.filePath("ONEMORE.MDB"))), "ONEMORE");
}

} // namespace
