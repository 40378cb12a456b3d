// The fax service as the report run and the modem station's server use it.
#include "dunning/FaxService.h"

#include "core/state/ProgramState.h"
#include "core/data/Profiles.h"
#include "report/engine/ReportEngine.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "report/outputs/FaxPages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo;
using namespace fo::dunning;

namespace {

// Each test gets a fresh temporary data folder whose Qel.ini sets up station P1 as the modem's
// only user, with two attempts per fax and a prefix of "0". The service sends through the fake
// transport and opens its database at once rather than putting it off.
struct ServiceFixture : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile ini(dir.filePath("Qel.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[QELFAX]\r\nPORT=1\r\nTENTATIVE=2\r\nPREFIXE=0\r\nUTIL=/P1/\r\n");
        ini.close();
        transport = std::make_shared<FakeFaxTransport>();
        service.setTransport(transport);
        service.setStation("P1", dir.filePath("Qel.ini"));
        // The folder is given without a trailing separator, yet the database still lands at
        // dir/FAX.MDB, which is where the stop test opens it alone.
        service.InitFaxDatabase(dir.path());
        ASSERT_TRUE(service.available());
    }
    // Reads the first column of the first row as a number; the tests only pass Count(*) queries,
    // so this is a row count.
    long count(const QString& sql)
    {
        return service.database()->OpenRecordset(sql, dao::dbOpenSnapshot)->value(0).toLong();
    }
    QTemporaryDir dir;
    std::shared_ptr<FakeFaxTransport> transport;
    FaxService service;
};

TEST_F(ServiceFixture, ATwentyFivePageReportIsQueuedAsThreeOneBitFilesOfTenTenAndFive)
{
    // One destination row is shared by every file the gatherer writes, so each queued row should
    // carry its number and its maker.
    report::FaxQueueRow row;
    row.NumFax = "01 23";
    row.NomTiers = "Dupont";
    report::FaxPageGatherer gatherer(service, dir.path(), row);
    report::MonoPage page;
    page.width = 16;
    page.height = 4;
    page.rows.assign(4, QByteArray("\xF0\x0F", 2));
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(gatherer.addPage(page));
    // flush writes the last, partial group of pages; without it the five final pages would never
    // be queued.
    ASSERT_TRUE(gatherer.flush());
    auto rs = service.database()->OpenRecordset("SELECT * FROM ListeFax ORDER BY IdFax", dao::dbOpenSnapshot);
    std::vector<int> heights;
    for (; !rs->isEOF(); rs->MoveNext()) {
        // The number given as "01 23" is stored with its space dropped.
        EXPECT_EQ(rs->value("NumFax").toString(), "0123");
        EXPECT_EQ(rs->value("Concepteur").toString(), "P1");
        QFile f(QDir(dir.path()).filePath(rs->value("FichierPCX").toString()));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray tiff = PcxToTiff(f.readAll());
        ASSERT_FALSE(tiff.isEmpty());
        // One bit per sample, the height read from the TIFF's second tag.
        heights.push_back(int(quint8(tiff[10 + 12 + 8])) | (int(quint8(tiff[10 + 12 + 9])) << 8));
        EXPECT_TRUE(rs->value("FichierPCX").toString().startsWith("FIC/"));
    }
    // 25 pages of 4 rows go into files of 10, 10 and 5 pages, so the files are 40, 40 and 20 rows
    // high.
    EXPECT_EQ(heights, (std::vector<int> { 40, 40, 20 }));
}

TEST_F(ServiceFixture, TheServerSendsTheMailingFaxesAndWritesTheirResults)
{
    // Only rows queued while mailingMode is set belong to the mailing. The second row is queued
    // after it is cleared, so it is an ordinary fax.
    service.mailingMode = true;
    report::FaxQueueRow row;
    row.NumFax = "0102";
    row.IDTiers = "C1";
    row.NomTiers = "Durand";
    row.FichierPCX = "FIC/a.PCX";
    ASSERT_TRUE(service.queue(row));
    service.mailingMode = false;
    row.NumFax = "0304";
    ASSERT_TRUE(service.queue(row));
    // The fake transport hands out these codes one per job, in order.
    transport->codes = { 32009, 32009 };
    auto* server = dynamic_cast<QueueFaxServer*>(service.server());
    ASSERT_NE(server, nullptr);
    int done = 0;
    server->faxDone = [&] { ++done; };
    server->ActiveFax();
    // Tick reports one fax done. With TENTATIVE=2 the mailing fax makes two jobs, and faxDone
    // fires once for it.
    EXPECT_EQ(server->Tick(), 1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(transport->jobs.size(), 2u);
    // PREFIXE=0 is put before the stored number: "0" + "0102" = "00102".
    EXPECT_EQ(transport->jobs[0].number, "00102");
    EXPECT_EQ(count("SELECT Count(*) FROM ResultatMailing WHERE Resultat='Le numéro de fax est occupé'"), 1);
    EXPECT_EQ(count("SELECT Count(*) FROM Erreur"), 1);
    // The fax outside the mailing waits for the fax manager.
    EXPECT_EQ(count("SELECT Count(*) FROM ListeFax WHERE Mailing=False"), 1);
    // With the mailing fax done and the other one left to the manager, a second tick finds nothing
    // to send.
    EXPECT_EQ(server->Tick(), 0);
}

TEST_F(ServiceFixture, StopMailingGivesBackTheFaxBeingSentAndTheOtherUsersQuestion)
{
    EXPECT_EQ(FaxService::stopMailingText("MARIE"),
        "i#L'utilisateur 'MARIE' a demandé l'envoi d'un mailing.@Ce traitement va être interrompu.@@"
        "Confirmez vous  l'interruption ?");
    report::FaxQueueRow row;
    row.NumFax = "0102";
    ASSERT_TRUE(service.queue(row));
    const long id = service.database()
                        ->OpenRecordset("SELECT IdFax FROM ListeFax", dao::dbOpenSnapshot)
                        ->value(0)
                        .toLong();
    FaxSender sender(*service.database(), dir.path(), "P1", *transport);
    // Claiming the fax marks it EnCours='O', as the server does with the fax it is sending.
    // sendingFax and mailingRequested then make the stop ask its question.
    ASSERT_TRUE(sender.Claim(id));
    service.sendingFax = id;
    service.mailingRequested = true;
    int asked = 0;
    EXPECT_FALSE(
        service.StopMailing([&](const QString&, const QString&, const QString&) { return ++asked, 2; }));
    // Answer 2 keeps the mailing, so the claimed fax stays marked as being sent.
    EXPECT_EQ(count("SELECT Count(*) FROM ListeFax WHERE EnCours='O'"), 1);
    EXPECT_TRUE(
        service.StopMailing([&](const QString&, const QString&, const QString&) { return ++asked, 1; }));
    EXPECT_EQ(asked, 2);
    // Stopped, the service leaves its file free for a station that wants it alone.
    EXPECT_FALSE(service.available());
    dao::Workspace ws;
    std::shared_ptr<dao::Database> alone = ws.OpenDatabase(dir.filePath("FAX.MDB"), true);
    // After the confirmed stop, the claim is gone from the file, so any station can send that fax
    // again.
    EXPECT_EQ(alone->OpenRecordset("SELECT Count(*) FROM ListeFax WHERE EnCours='O'", dao::dbOpenSnapshot)->value(0).toLong(), 0);
}

TEST_F(ServiceFixture, DestinationKeepsTheDigitsAndAPastPlannedDateBecomesTheCreationTime)
{
    // The number keeps only its digits, and the two-figure date "3/2/24" is padded to day, month
    // and four-figure year before the time is added.
    service.SetFaxDestination("01.23-45 67", "3/2/24", "10:30", "Dupont", "Relance");
    EXPECT_EQ(service.destination().number, "01234567");
    EXPECT_EQ(service.destination().when, "03/02/2024 10:30");
    report::FaxQueueRow row;
    row.DateHeureCreat = QDateTime::currentDateTime();
    // The planned send time is a day before the creation time, so the queue replaces it with the
    // creation time, and both columns hold the same date.
    row.DateHeureEnv = row.DateHeureCreat.addDays(-1);
    ASSERT_TRUE(service.queue(row));
    auto rs = service.database()->OpenRecordset(
        "SELECT DateHeureCreat, DateHeureEnv FROM ListeFax", dao::dbOpenSnapshot);
    EXPECT_EQ(rs->value("DateHeureCreat").toDate(), rs->value("DateHeureEnv").toDate());
}

} // namespace

namespace {

TEST_F(ServiceFixture, TheFaxPrinterStandsInForTheRunsPrinterAndKeepsAMarginOfTwo)
{
    core::ProgramState& state = core::programState();
    const QString before = state.applicationProfile;
    // The margins and the mailing count live in the application profile, so it is pointed at the
    // temporary folder for this test and set back at the end.
    state.applicationProfile = dir.filePath("app.ini");
    report::ReportEngine& engine = report::reportEngine();
    const report::PrinterTriple laser { "Laser", "pcl", "LPT1:" };
    const report::PrinterTriple previous = engine.printer();
    // Margins: the stored first value of 2 or less becomes 2, a larger one stays.
    const std::vector<std::pair<QString, QString>> margins
        = { { "", "2" }, { "1,4", "2,4" }, { "2", "2" }, { "5,3", "5,3" } };
    for (const auto& [stored, expected] : margins) {
        core::WriteIni("Marges Qel", "Fax", stored);
        // Each round starts from the laser printer, so the removal below can be checked against a
        // known printer.
        engine.setPrinter(laser);
        ASSERT_TRUE(service.InstallFaxPrinter());
        EXPECT_EQ(engine.printer().name, "Fax");
        EXPECT_EQ(engine.printer().port, "1"); // the modem's port setting
        // Only the first value of the stored pair is raised to 2. For example, "1,4" becomes
        // "2,4", and an empty value becomes "2".
        EXPECT_EQ(core::ReadIni("Marges Qel", "Fax"), expected) << stored.toStdString();
        // A second installation (a mailing's run) keeps the first saved printer.
        ASSERT_TRUE(service.InstallFaxPrinter());
        service.RemoveFaxPrinter();
        EXPECT_EQ(engine.printer(), laser);
        EXPECT_FALSE(service.faxPrinterInstalled());
    }
    // Removing it again changes nothing.
    engine.setPrinter(previous);
    service.RemoveFaxPrinter();
    EXPECT_EQ(engine.printer(), previous);

    // Each mailing fax done lowers the outstanding count, never below 0.
    core::WriteIni("Mailing", "NbFax", "2");
    service.mailingMode = true;
    report::FaxQueueRow row;
    row.NumFax = "0102";
    row.FichierPCX = "FIC/a.PCX";
    // One mailing fax is queued, so one tick should lower NbFax by one, from 2 to 1.
    ASSERT_TRUE(service.queue(row));
    service.mailingMode = false;
    auto* server = dynamic_cast<QueueFaxServer*>(service.server());
    ASSERT_NE(server, nullptr);
    server->ActiveFax();
    EXPECT_EQ(server->Tick(), 1);
    // The count is lowered after each mailing fax the server finishes.
    EXPECT_EQ(core::ReadIni("Mailing", "NbFax"), "1");
    LowerMailingCount();
    LowerMailingCount();
    // The second lowering starts from 0 and leaves it at 0.
    EXPECT_EQ(core::ReadIni("Mailing", "NbFax"), "0");
    state.applicationProfile = before;
}

TEST_F(ServiceFixture, AnotherStationsMailingThroughThisModemIsAskedBeforeStopping)
{
    core::ProgramState& state = core::programState();
    const QString before = state.applicationProfile;
    state.applicationProfile = dir.filePath("app.ini");
    FaxSettings s = service.settings();
    // The modem now serves P1 and P2, so a mailing asked for by P2 goes through this modem.
    s.allowed = "/P1/P2/";
    service.saveSettings(s);
    QStringList asked;
    const auto ask = [&](const QString& text, const QString&, const QString&) {
        asked << text;
        return 2; // keep the mailing
    };
    core::WriteIni("Mailing", "Demande", "P9"); // not a user of this modem
    // P9 is not in the modem's user list, so its mailing does not concern this station: the stop
    // agrees without asking.
    EXPECT_TRUE(service.StopMailing(ask));
    EXPECT_TRUE(asked.isEmpty());
    core::WriteIni("Mailing", "Demande", "P2");
    // Answer 2 keeps P2's mailing, so the stop is refused after one question that names P2.
    EXPECT_FALSE(service.StopMailing(ask));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], FaxService::stopMailingText("P2"));
    state.applicationProfile = before;
}

// The station's fax settings go to a Windows-1252 profile: one value it cannot carry saves none
// of them (never half the window) and says why, naming the character.
TEST_F(ServiceFixture, FaxSettingsTheProfileCannotCarryAreRefusedWhole)
{
    FaxSettings s = service.settings();
    s.port = "1";
    s.prefix = "0";
    s.allowed = "/P1/";
    // An empty refusal means the settings were saved. The file's bytes are then taken as the
    // reference that any refused save must leave untouched.
    ASSERT_EQ(service.saveSettings(s), "");
    const QByteArray before = [&] {
        QFile f(dir.filePath("Qel.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // Each prefix holds a character Windows-1252 has no code for: a full-width digit, then a
    // character outside the basic plane. The expected refusal names that character between
    // guillemets.
    const std::pair<QString, QString> hostile[] = {{QString::fromUtf8("０"), QString::fromUtf8("« ０ »")},
        {QString::fromUtf8("a😀b"), QString::fromUtf8("« 😀 »")}};
    for (const auto& [text, named] : hostile) {
        FaxSettings changed = s;
        // The other fields change to values the profile can carry, so an unchanged file shows that
        // none of them were written either.
        changed.port = "2";
        changed.attempts = 5;
        changed.prefix = text;
        changed.allowed = "/P1/P2/";
        const QString refusal = service.saveSettings(changed);
        EXPECT_TRUE(refusal.contains(named)) << refusal.toStdString();
        QFile f(dir.filePath("Qel.ini"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
    }
}

} // namespace
