// The fax queue: send loop with attempts, claims between stations, journal archive and purge.
#include "dunning/FaxSending.h"

#include "dunning/FaxArchive.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/DateTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/HostilePlaces.h"

using namespace fo;
using namespace fo::dunning;

namespace {

// Each test gets a temporary data folder with a FIC subfolder, a FAX.MDB opened or created there,
// and settings of three attempts, prefix "0" and allowed station P1. The FakeFaxTransport records
// jobs and returns queued codes.
class FaxQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("FIC");
        db = OpenOrCreateFaxDatabase(ws, dir.filePath("FAX.MDB"));
        settings.attempts = 3;
        // The prefix goes in front of the dialled digits: "01.23 45-67" is sent as "0" plus
        // "01234567", giving "001234567".
        settings.prefix = "0";
        settings.allowed = "/P1/";
    }
    // Writes a one-byte page file under the data folder at the given relative name. It then queues
    // a fax naming that file and returns the new IdFax.
    long queue(const QString& page = "FIC/fax1.PCX")
    {
        QFile f(dir.filePath(page));
        f.open(QIODevice::WriteOnly);
        f.write("x");
        f.close();
        NewQueuedFax fax;
        fax.number = "01.23 45-67";
        fax.created = vb::Now();
        fax.station = "P1";
        fax.pageFile = page;
        fax.name = "Dupont";
        fax.title = "Relance";
        return QueueFax(*db, fax);
    }
    // Counts through a snapshot, so the open recordsets used elsewhere in the test are not
    // disturbed.
    long count(const QString& table)
    {
        auto rs = db->OpenRecordset("SELECT Count(*) AS N FROM " + table, dao::dbOpenSnapshot);
        return rs->value("N").toLong();
    }
    QTemporaryDir dir;
    dao::Workspace ws;
    std::shared_ptr<dao::Database> db;
    FaxSettings settings;
    FakeFaxTransport transport;
};

TEST_F(FaxQueueTest, SendLoopJournalsSuccessOrMovesToErrorsAfterTheAttempts)
{
    // Codes are taken one per attempt, up to settings.attempts (3). A 0 ends with a send. "busy
    // three times" and "thrown then busy" stop at three with the busy text, and "always thrown"
    // ends with "Impossible d'émettre le fax". 32004 stops after one attempt although three are
    // allowed.
    struct Case {
        const char* name;
        std::deque<int> codes;
        bool sent;
        const char* result;
        int attempts;
    };
    const Case cases[] = {
        { "first try", { 0 }, true, "Emission du document réalisée", 1 },
        { "second try", { 32009, 0 }, true, "Emission du document réalisée", 2 },
        { "busy three times", { 32009, 32009, 32009 }, false, "Le numéro de fax est occupé", 3 },
        { "thrown then busy", { -1, -1, 32009 }, false, "Le numéro de fax est occupé", 3 },
        { "always thrown", { -1, -1, -1 }, false, "Impossible d'émettre le fax", 3 },
        { "cancelled by the line", { 32004 }, false, "Emission annulée", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both tables are emptied for each case, so the counts below refer only to this case's
        // fax.
        db->Execute("DELETE FROM Journal");
        db->Execute("DELETE FROM Erreur");
        const long id = queue();
        transport.codes = c.codes;
        transport.jobs.clear();
        FaxSender sender(*db, dir.path(), "P1", transport);
        const FaxSendOutcome out = sender.SendQueued(id, settings);
        EXPECT_TRUE(out.claimed);
        EXPECT_EQ(out.sent, c.sent);
        EXPECT_EQ(out.result, QString::fromUtf8(c.result));
        EXPECT_EQ(out.attempts, c.attempts);
        ASSERT_FALSE(transport.jobs.empty());
        EXPECT_EQ(transport.jobs[0].number, "001234567");
        // The queue row leaves ListeFax whatever the outcome. A sent fax goes to Journal and its
        // page file is deleted. A failed one goes to Erreur and keeps its page file for a later
        // resend.
        EXPECT_EQ(count("ListeFax"), 0);
        EXPECT_EQ(count("Journal"), c.sent ? 1 : 0);
        EXPECT_EQ(count("Erreur"), c.sent ? 0 : 1);
        EXPECT_EQ(QFile::exists(dir.filePath("FIC/fax1.PCX")), !c.sent);
        auto rs = db->OpenRecordset(c.sent ? "Journal" : "Erreur");
        EXPECT_EQ(rs->value("Resultat").toString(), QString::fromUtf8(c.result));
        EXPECT_EQ(rs->value("Tentative").toLong(), c.attempts);
        if (c.sent) {
            // Debit and TitreFax are checked only for Journal rows.
            EXPECT_EQ(rs->value("Debit").toLong(), 9600);
            EXPECT_EQ(rs->value("TitreFax").toString(), "Relance");
        }
    }
}

TEST_F(FaxQueueTest, ResendOfAFailedFaxAndCancelBetweenAttempts)
{
    const long id = queue();
    transport.codes = { 32009, 32009, 32009 };
    FaxSender sender(*db, dir.path(), "P1", transport);
    ASSERT_FALSE(sender.SendQueued(id, settings).sent);
    auto err = db->OpenRecordset("SELECT IdFax FROM Erreur", dao::dbOpenSnapshot);
    const long errorId = err->value("IdFax").toLong();

    // Cancelled while the first attempt runs: no further attempt, the error row stays.
    bool cancel = false;
    // duringSend sets the flag while the first attempt runs. cancelRequested is read before the
    // next attempt, so the busy code ends the run after one attempt, with the Erreur row and page
    // file kept.
    transport.codes = { 32009, 0 };
    transport.duringSend = [&] { cancel = true; };
    sender.cancelRequested = [&] { return cancel; };
    FaxSendOutcome out = sender.ResendFailed(errorId, settings);
    EXPECT_EQ(out.result, "Emission annulée");
    EXPECT_EQ(out.attempts, 1);
    EXPECT_EQ(count("Erreur"), 1);
    EXPECT_TRUE(QFile::exists(dir.filePath("FIC/fax1.PCX")));

    // With the flag cleared and a 0 code, the resend moves the error row to Journal and deletes
    // the page file.
    cancel = false;
    transport.duringSend = nullptr;
    transport.codes = { 0 };
    out = sender.ResendFailed(errorId, settings);
    EXPECT_TRUE(out.sent);
    EXPECT_EQ(count("Erreur"), 0);
    EXPECT_EQ(count("Journal"), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("FIC/fax1.PCX")));
}

TEST_F(FaxQueueTest, PageFilesOutsideTheDataFolderAreNeverDeleted)
{
    QTemporaryDir other;
    const QString outside = other.filePath("keep.PCX");
    QFile f(outside);
    f.open(QIODevice::WriteOnly);
    f.close();
    FaxSender sender(*db, dir.path(), "P1", transport);
    // A relative path that leads out of the data folder and the same file given as an absolute
    // path are both refused, and the file remains.
    EXPECT_FALSE(sender.DeletePageFile(QDir(dir.path()).relativeFilePath(outside)));
    EXPECT_FALSE(sender.DeletePageFile(outside));
    EXPECT_TRUE(QFile::exists(outside));
}

// A queue row names its page file: one the program did not write in "FIC" (another company's
// database, a way out, a link) is neither handed to the fax server nor removed once sent.
TEST_F(FaxQueueTest, APageFileOutsideTheFaxFolderIsNeitherSentNorRemoved)
{
    QDir(dir.path()).mkpath("DEMO");
    const QString database = dir.filePath("DEMO/Vestrel.mdb");
    QFile f(database);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("company");
    f.close();
    ASSERT_TRUE(QFile::link(database, dir.filePath("FIC/link.PCX")));
    // Four page names: a file outside FIC, a FIC/.. path that climbs out, a link inside FIC
    // pointing at the database, and the first name in lower case. None is sent, removed or
    // unlinked.
    for (const QString& page : { QStringLiteral("DEMO/Vestrel.mdb"), QStringLiteral("FIC/../DEMO/Vestrel.mdb"),
             QStringLiteral("FIC/link.PCX"), QStringLiteral("demo/vestrel.mdb") }) {
        SCOPED_TRACE(page.toStdString());
        NewQueuedFax fax;
        fax.number = "0123456789";
        fax.created = vb::Now();
        fax.station = "P1";
        fax.pageFile = page;
        // Each pass queues a fresh row and gives a 0 code, so any refusal comes from the page
        // name, not from the transport.
        const long id = QueueFax(*db, fax);
        transport.jobs.clear();
        transport.codes = { 0 };
        FaxSender sender(*db, dir.path(), "P1", transport);
        const FaxSendOutcome out = sender.SendQueued(id, settings);
        EXPECT_FALSE(out.sent);
        EXPECT_TRUE(transport.jobs.empty());
        EXPECT_TRUE(QFile::exists(database));
        EXPECT_TRUE(QFileInfo(dir.filePath("FIC/link.PCX")).isSymLink());
        EXPECT_FALSE(sender.DeletePageFile(page));
        EXPECT_TRUE(QFile::exists(database));
    }
}

// Removing the page file a queue row names, over the hostile table: only a plain file of the fax
// folder goes; nothing outside it is touched.
TEST_F(FaxQueueTest, RemovingAPageFileOverTheHostileTable)
{
    // For each row, both the page and its twin are cleared first. FullDisk and ReadOnly rows start
    // with a page holding "page", and the fault is laid only inside the inner block around
    // DeletePageFile.
    for (const fotest::HostileRow& row : fotest::kHostileRows) {
        SCOPED_TRACE(row.name);
        const fotest::HostilePlaces places;
        const QString path = dir.filePath("FIC/page7.PCX");
        QFile::remove(path);
        QFile::remove(fotest::HostilePlaces::twinOf(path));
        const bool disk = row.kind == fotest::Hostile::FullDisk || row.kind == fotest::Hostile::ReadOnly;
        if (disk)
            fotest::HostilePlaces::put(path, "page");
        FaxSender sender(*db, dir.path(), "P1", transport);
        bool removed = false;
        {
            const auto fault = places.lay(row.kind, path);
            removed = sender.DeletePageFile("FIC/page7.PCX");
        }
        QString why;
        EXPECT_TRUE(places.victimsWhole(row.kind, path, &why)) << why.toStdString();
        // A page file of the fax folder is the program's own: removed; any other place stays.
        EXPECT_EQ(removed, row.kind == fotest::Hostile::NameNotWritten);
        if (disk)
            EXPECT_EQ(fotest::HostilePlaces::bytesOf(path), "page");
        // The page is removed so the next row starts without it.
        QFile::remove(path);
    }
}

// Two workspaces on the same FAX.MDB act as stations P1 and P2. A claim by one makes the other's
// Claim, SendQueued and Sendable all refuse the fax.
TEST_F(FaxQueueTest, TwoConnectionsNeverClaimOneFaxAndAStaleClaimIsRecovered)
{
    const long id = queue();
    dao::Workspace other;
    auto db2 = other.OpenDatabase(dir.filePath("FAX.MDB"));
    FaxSender p1(*db, dir.path(), "P1", transport);
    FaxSender p2(*db2, dir.path(), "P2", transport);
    EXPECT_TRUE(p1.Claim(id));
    EXPECT_FALSE(p2.Claim(id));
    EXPECT_FALSE(p2.SendQueued(id, settings).claimed);
    EXPECT_TRUE(p2.Sendable(settings, false).empty());
    // RecoverStaleClaims frees claims older than its date. A date one day back frees none, and one
    // day ahead frees P1's claim.
    EXPECT_EQ(p2.RecoverStaleClaims(vb::Date(vb::Now().serial() - 1)), 0);
    // P1 stopped while sending: its claim is old enough for another station to take back.
    EXPECT_EQ(p2.RecoverStaleClaims(vb::Date(vb::Now().serial() + 1)), 1);
    EXPECT_TRUE(p2.Claim(id));
    EXPECT_FALSE(p1.Claim(id));
    // A station recovers its own claims at start.
    EXPECT_EQ(p2.RecoverStaleClaims(vb::Date(0)), 1);
    EXPECT_EQ(p1.Sendable(settings, false), std::vector<long> { id });
}

TEST_F(FaxQueueTest, APlannedDateAlreadyPastIsQueuedWithTheCreationTime)
{
    NewQueuedFax fax;
    fax.created = vb::Now();
    // A planned date one day before creation is stored as the creation time, while one two days
    // after is kept. The 1e-5 day tolerance is about 0.86 seconds.
    fax.planned = vb::Date(fax.created.serial() - 1);
    fax.station = "P1";
    const long past = QueueFax(*db, fax);
    fax.planned = vb::Date(fax.created.serial() + 2);
    const long later = QueueFax(*db, fax);
    auto rs
        = db->OpenRecordset("SELECT IdFax, DateHeureEnv FROM ListeFax ORDER BY IdFax", dao::dbOpenSnapshot);
    EXPECT_EQ(rs->value("IdFax").toLong(), past);
    EXPECT_NEAR(rs->value("DateHeureEnv").toDate().serial(), fax.created.serial(), 1e-5);
    rs->MoveNext();
    EXPECT_EQ(rs->value("IdFax").toLong(), later);
    EXPECT_NEAR(rs->value("DateHeureEnv").toDate().serial(), fax.created.serial() + 2, 1e-5);
}

TEST_F(FaxQueueTest, ArchiveRoundTripsAwkwardTextAndDeletesExactlyTheArchivedRows)
{
    const vb::Date today = vb::Today();
    // Each added row is sent at midday (+0.5), with a title, a quoted accented name and Page 3, so
    // the archive round trip can check every field type.
    const auto add = [&](const QString& title, double daysAgo) {
        auto rs = db->OpenRecordset("Journal");
        rs->AddNew();
        rs->setValue("NumFax", "0123");
        rs->setValue("DateHeureEnv", vb::Date(today.serial() - daysAgo + 0.5));
        rs->setValue("TitreFax", title);
        rs->setValue("NomTiers", QString::fromUtf8("Société \"Élan\""));
        rs->setValue("Resultat", kFaxSent);
        rs->setValue("Page", int16_t(3));
        rs->Update();
    };
    add("a;b\r\nligne 2 é", 10);
    add("old two", 5);
    add("today", 0);
    // ArchiveCutoff(today, 3) takes the ten- and five-day rows into Archive/Arch0.Arc and deletes
    // exactly those two from the journal. Today's row stays.
    ArchiveResult r = ArchiveJournal(*db, dir.path(), ArchiveCutoff(today, 3));
    EXPECT_EQ(r.rows, 2);
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_TRUE(r.file.endsWith("Archive/Arch0.Arc"));
    EXPECT_EQ(count("Journal"), 1);

    // Archiving again the same day takes the next number; 0 days archives what was sent before today.
    add("yesterday", 1);
    r = ArchiveJournal(*db, dir.path(), ArchiveCutoff(today, 0));
    EXPECT_EQ(r.rows, 1);
    EXPECT_TRUE(r.file.endsWith("Archive/Arch1.Arc"));
    // A third run with nothing left writes no rows.
    EXPECT_EQ(ArchiveJournal(*db, dir.path(), ArchiveCutoff(today, 0)).rows, 0);

    // LoadArchive reads Arch0.Arc into the Archive table. The title keeps its semicolon, CRLF and
    // accent, and the name keeps its quotes. The ten-day row's date returns as today minus 9.5.
    EXPECT_EQ(LoadArchive(*db, dir.filePath("Archive/Arch0.Arc")), 2);
    auto rs = db->OpenRecordset("SELECT * FROM Archive ORDER BY DateHeureEnv", dao::dbOpenSnapshot);
    EXPECT_EQ(rs->value("TitreFax").toString(), QString::fromUtf8("a;b\r\nligne 2 é"));
    EXPECT_EQ(rs->value("NomTiers").toString(), QString::fromUtf8("Société \"Élan\""));
    EXPECT_EQ(rs->value("Page").toLong(), 3);
    EXPECT_NEAR(rs->value("DateHeureEnv").toDate().serial(), today.serial() - 9.5, 1e-5);
    rs->MoveNext();
    EXPECT_EQ(rs->value("TitreFax").toString(), "old two");
}

// A fax whose text the archive cannot carry is named and nothing is archived: no row leaves the
// journal to be kept only as "?".
TEST_F(FaxQueueTest, AnArchiveThatCannotCarryATextArchivesNothing)
{
    const vb::Date today = vb::Today();
    // Both rows date from nine days ago. The error must name « Ł » (U+0141), while the journal
    // keeps both rows and no Arch0.Arc is written.
    for (const QString& title : { QStringLiteral("Zoë’s €"), QStringLiteral("Łódź chantier") }) {
        auto rs = db->OpenRecordset("Journal");
        rs->AddNew();
        rs->setValue("DateHeureEnv", vb::Date(today.serial() - 9));
        rs->setValue("TitreFax", title);
        rs->setValue("Resultat", kFaxSent);
        rs->Update();
    }
    const ArchiveResult r = ArchiveJournal(*db, dir.path(), ArchiveCutoff(today, 3));
    EXPECT_EQ(r.rows, 0);
    EXPECT_TRUE(r.error.contains(QStringLiteral("« Ł » (U+0141)"))) << r.error.toStdString();
    EXPECT_EQ(count("Journal"), 2);
    EXPECT_FALSE(QFile::exists(dir.filePath("Archive/Arch0.Arc")));
}

TEST_F(FaxQueueTest, PurgeCancelledOrOlderThanTheCutoff)
{
    const vb::Date today = vb::Today();
    // Rows are sent at six in the morning (+0.25).
    const auto add = [&](const QString& result, double daysAgo) {
        auto rs = db->OpenRecordset("Journal");
        rs->AddNew();
        rs->setValue("DateHeureEnv", vb::Date(today.serial() - daysAgo + 0.25));
        rs->setValue("Resultat", result);
        rs->Update();
    };
    add(kFaxCancelled, 0);
    add(kFaxSent, 9);
    add(kFaxSent, 8);
    add(kFaxSent, 7); // sent after the cut-off's midnight: kept
    add(kFaxSent, 1);
    // "ANNUL" removes only the cancelled row. "DUREE" with a seven-day cut-off removes the nine-
    // and eight-day rows. An empty mode removes nothing, even with a 0-day cut-off.
    EXPECT_EQ(PurgeJournal(*db, "ANNUL", {}), 1);
    EXPECT_EQ(PurgeJournal(*db, "DUREE", ArchiveCutoff(today, 7)), 2);
    EXPECT_EQ(count("Journal"), 2);
    EXPECT_EQ(PurgeJournal(*db, "", ArchiveCutoff(today, 0)), 0);
}

TEST(FaxCodesTest, ErrorTextsSpeedsDigitsAndNextCodes)
{
    // 32004 and 32005 share the cancelled text, 32010 gives the unknown-error text, and 0 gives
    // kFaxSent.
    EXPECT_EQ(FaxErrorText(32004), "Emission annulée");
    EXPECT_EQ(FaxErrorText(32005), "Emission annulée");
    EXPECT_EQ(FaxErrorText(32010), "Erreur inconnue");
    EXPECT_EQ(FaxErrorText(0), kFaxSent);
    EXPECT_EQ(FaxSpeedBits(3), 9600);
    EXPECT_EQ(FaxSpeedBits(5), 14400);
    EXPECT_EQ(FaxDigits("01.23 45-67"), "01234567");
    // NextTextCode adds one to the trailing digits within eight characters: ABC00099 becomes
    // ABC00100. ABCDEF99 would need a third digit, and ABCDEFGH has none, so both give no code.
    EXPECT_EQ(NextTextCode("ABC00099", 8), std::optional<QString>("ABC00100"));
    EXPECT_EQ(NextTextCode("ABCDEF99", 8), std::nullopt);
    EXPECT_EQ(NextTextCode("ABCDEFGH", 8), std::nullopt);
    // ArchiveLine then ParseArchive returns the same four fields: an embedded semicolon, quotes, a
    // leading space and an empty field.
    EXPECT_EQ(ParseArchive(ArchiveLine({ "a;b", "\"q\"", " x", "" })),
        (std::vector<QStringList> { { "a;b", "\"q\"", " x", "" } }));
}

TEST_F(FaxQueueTest, FirstFreeDirectoryCode)
{
    // An empty table gives "00000001", and C0000099 is followed by C0000100. With "AB99" as the
    // fourth argument, whose digits are already 99, no code is returned.
    EXPECT_EQ(FirstFreeNumericCode(*db, "Annuaire", "Code"), std::optional<QString>("00000001"));
    db->Execute("INSERT INTO Annuaire (Code, Nom, NumFax) VALUES ('C0000099', 'x', '1')");
    EXPECT_EQ(FirstFreeNumericCode(*db, "Annuaire", "Code"), std::optional<QString>("C0000100"));
    EXPECT_EQ(FirstFreeNumericCode(*db, "Annuaire", "Code", "AB99"), std::nullopt);
}

} // namespace
