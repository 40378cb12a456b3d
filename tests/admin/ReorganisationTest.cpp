// The reorganisation: an outdated company brought to the reference structure at opening, the
// databases compacted and stamped, the versions brought up to date.
#include "admin/reorganisation/ReorganisationRun.h"
#include "admin/ui/AdminStartup.h"
#include "admin/ui/frmUtiReorg.h"
#include "app/company/CompanyHooks.h"
#include "app/company/CompanyLoading.h"
#include "app/company/CompanySession.h"
#include "app/company/CompanyVersions.h"
#include "app/startup/StartupServices.h"
#include "core/state/ProgramState.h"
#include "core/ui/frmMessage.h"
#include "platform/dao/Database.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/SpeedIndexes.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureCheck.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/QtPrinters.h"

using namespace fo::admin;
using fo::core::programState;
using fo::forms::ModalAnswer;
using fo::forms::ModalAnswers;

namespace {

const char* const referenceText = R"(database Vestrel
prop AccessVersion Text "07.53"
table Client
  field Code Text(10) required
  field Nom Text(40) zerolength
  field Ville Text(30) required zerolength default=""
  field Solde Currency default=0
  index Code primary unique: Code
table SauveGarde
  field Defaut Integer required default=0
  field Unite Text(50) required zerolength default=""
  index Jour: Defaut
)";

const char* const oldCompanyText = R"(database Vestrel
table Client
  field Code Text(10) required
  field Nom Text(40) zerolength
  field Solde Currency default=0
  index Code primary unique: Code
table TMPECR03
  field X Long
)";

const char* const paramText = "database PrmEdt\ntable Param\n  field Code Long\n";

class ReorganisationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp ends the fixture before any database is built, so no test body
        // runs against a missing folder.
        ASSERT_TRUE(tmp.isValid());
        // The trailing slash matters: every later path is made by plain concatenation, as in data
        // + "SOC1/Vestrel.mdb".
        data = tmp.path() + "/data/";
        QDir().mkpath(data + "SOC1");
        // The program state and company hooks are process-wide, so each test starts from default
        // values and none inherits the previous test's company or callbacks.
        programState() = fo::core::ProgramState();
        programState().dataFolder = data;
        programState().applicationProfile = data + "Vestrel.ini";
        fo::app::companyHooks() = fo::app::CompanyHooks();
        auto& ws = fo::dao::DBEngine::instance().Workspaces();
        // Parses a structure text, creates the database file from it and closes it at once, so
        // later exclusive or plain opens of the same file are not blocked by this handle.
        auto build = [&](const char* text, const QString& path) {
            fo::dao::StructureBuilder::create(ws, path, *fo::dao::StructureReader::read(QString::fromUtf8(text)))->Close();
        };
        // The root holds the reference Vestrel.mdb and PrmEdt.mdb; SOC1 holds an outdated
        // Vestrel.mdb and its own PrmEdt.mdb, the two files the run visits.
        build(referenceText, data + "Vestrel.mdb");
        build(paramText, data + "PrmEdt.mdb");
        build(oldCompanyText, data + "SOC1/Vestrel.mdb");
        build(paramText, data + "SOC1/PrmEdt.mdb");
        fo::app::SteDat::write(data + "Vestrel.dat", fo::app::SteDat::versionLines("Référence", 30000, 30000));
        // The company's second number is 20000 against the reference's 30000;
        // ReadCompanyDataVersion later reads 20000 until an extended run stamps 30000.
        fo::app::SteDat::write(data + "SOC1/Ste.Dat", fo::app::SteDat::versionLines("Société 1", 20000, 30000));
        auto company = ws.OpenDatabase(data + "SOC1/Vestrel.mdb");
        // Both rows have a non-zero Solde, so the speed-index test's filter "Solde <> 0" counts 2.
        // Ville is left out because the old Client table has no such column.
        company->Execute("INSERT INTO Client (Code, Nom, Solde) VALUES ('C1', 'Dupont', 1500.75)");
        company->Execute("INSERT INTO Client (Code, Nom, Solde) VALUES ('C2', 'Martin', -20)");
        company->Close();

        // Every modal window is routed to the handler installed next. A window the handler does
        // not claim gets false back.
        ModalAnswers::setAnswersRequired(true);
        ModalAnswers::setHandler([this](QWidget* w) {
            // Each message box is recorded as "title|label" and answered with the button at the
            // next queued position. When the queue is empty, position 1 is used: with answers =
            // {2} the first box gets 2 and later boxes get 1.
            if (auto* message = qobject_cast<fo::core::frmMessage*>(w)) {
                messages << message->windowTitle() + "|" + message->label()->text();
                return ModalAnswer::position(answers.isEmpty() ? 1 : answers.takeFirst()).apply(w);
            }
            // The progress label is read between the two clicks, so steps holds the text the run
            // left there, for example "Procédure terminée".
            if (auto* reorg = qobject_cast<frmUtiReorg*>(w)) {
                // The user confirms the run, then leaves the window.
                reorg->Bouton[1]->click();
                steps << reorg->Avancement->text();
                reorg->Bouton[0]->click();
                return true;
            }
            return false;
        });
    }
    // The session is unloaded and closed because several tests open the company through it. Hooks
    // and state are reset again so nothing leaks into the next fixture.
    void TearDown() override
    {
        ModalAnswers::clear();
        ModalAnswers::setAnswersRequired(false);
        fo::app::companySession().UnloadCompany();
        fo::app::companySession().CloseCompany();
        fo::app::companyHooks() = fo::app::CompanyHooks();
        programState() = fo::core::ProgramState();
    }

    // Owns the whole data tree; it is deleted when the fixture is destroyed.
    QTemporaryDir tmp;
    QString data;
    // Message boxes seen, each as "title|label", in order of appearance.
    QStringList messages;
    QStringList steps;
    // Queue of button positions consumed by the message-box handler; an empty queue means position
    // 1.
    QList<int> answers;
};

TEST_F(ReorganisationTest, AnOutdatedCompanyReorganisedAtOpeningEndsWithTheReferenceStructureAndItsData)
{
    programState().companyCode = "SOC1";
    programState().companyName = "Société 1";
    auto& hooks = fo::app::companyHooks();
    QStringList questions;
    // Only the reorganise/cancel choice is accepted (1); any other question gets 0. The buttons
    // string is recorded, so the test can check the run asked exactly once.
    hooks.ask = [&](const QString& text, const QString& title, const QString& buttons) {
        questions << buttons;
        return buttons == "+&Réorganiser;-&Annuler" ? 1 : 0;
    };
    ASSERT_EQ(fo::app::companySession().OpenCompany(false), fo::app::CompanyOpened);
    fo::app::StartupServices services;
    // Installs the admin services, which give the loading sequence the means to start a
    // reorganisation.
    InstallAdminServices(services);
    fo::app::TraitementChargement(hooks, services);

    EXPECT_EQ(questions, QStringList({"+&Réorganiser;-&Annuler"}));
    // On failure, the recorded message boxes are printed to show where the run stopped.
    EXPECT_EQ(steps, QStringList({"Procédure terminée"})) << messages.join("\n").toStdString();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.first(), "Réorganisation|Confirmez-vous la réorganisation de la société\nSociété 1 ?");
    EXPECT_EQ(reorganisationOpeningStatus(), 3);

    // The company is open again, in the reference's shape, with its rows.
    const auto& company = fo::app::companySession().companyDatabase();
    ASSERT_TRUE(company);
    auto& ws = fo::dao::DBEngine::instance().Workspaces();
    auto reference = ws.OpenDatabase(data + "Vestrel.mdb", false, true);
    fo::dao::Structure expected = *fo::dao::StructureReader::read(QString::fromUtf8(referenceText));
    reference->Close();
    // An empty list means the reopened company matches the parsed reference text table by table,
    // field by field and index by index.
    EXPECT_EQ(fo::dao::StructureCheck::differences(*company, expected), QStringList());
    // TMPECR03 is absent from the reference, so the structure step removes it.
    EXPECT_FALSE(company->tableExists("TMPECR03"));
    auto rows = company->OpenRecordset("SELECT Code, Nom, Ville, Solde FROM Client ORDER BY Code");
    ASSERT_FALSE(rows->isEOF());
    EXPECT_EQ(rows->value("Nom").toString(), "Dupont");
    // Ville is new to the company. Existing rows read "" from the reference's default="".
    EXPECT_EQ(rows->value("Ville").toString(), "");
    EXPECT_EQ(rows->value("Solde").toCurrency(), fo::vb::Currency::fromDouble(1500.75));
    rows->MoveNext();
    EXPECT_EQ(rows->value("Solde").toCurrency(), fo::vb::Currency::fromDouble(-20));
    // The extended run at opening stamps 30000, which CheckDatabaseVersion then reports as up to
    // date.
    EXPECT_EQ(fo::app::ReadCompanyDataVersion("SOC1"), 30000);
    EXPECT_TRUE(fo::app::CheckDatabaseVersion("SOC1", {}).companyUpToDate);
}

TEST_F(ReorganisationTest, TheMenuOptionAsksFirstAndRunsWithoutTheExtendedCheck)
{
    programState().companyCode = "SOC1";
    ASSERT_EQ(fo::app::companySession().OpenCompany(false), fo::app::CompanyOpened);
    // A queued 2 declines the first confirmation, so OpenReorganisation returns false before the
    // window ever opens.
    answers = {2};
    EXPECT_FALSE(OpenReorganisation(false, false));
    EXPECT_TRUE(steps.isEmpty());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Réorganisation|Avant de procéder à la réorganisation de vos données,"));

    // The queue is now empty, so the same confirmation is answered with position 1 and the run
    // proceeds.
    messages.clear();
    EXPECT_TRUE(OpenReorganisation(false, false));
    EXPECT_EQ(steps, QStringList({"Procédure terminée"}));
    ASSERT_TRUE(fo::app::companySession().companyDatabase());
    // Compacted and stamped, but no structure step without "Contrôle étendu".
    EXPECT_TRUE(fo::app::companySession().companyDatabase()->tableExists("TMPECR03"));
    // The AccessVersion property comes from the reference, even though the old company text
    // declares no such property.
    EXPECT_EQ(fo::app::companySession().companyDatabase()->property(fo::dao::PropertyOwner::database(), "AccessVersion").Value.toString(), "07.53");
}

TEST_F(ReorganisationTest, WithoutTheExtendedCheckOnlyTheCompanyFilesAreCompactedAndStamped)
{
    QStringList texts;
    // Drives the run directly: the environment's callbacks replace the window and the session.
    ReorganisationEnvironment env;
    env.dataRoot = data;
    env.companyFolder = data + "SOC1/";
    env.companyCode = "SOC1";
    // Each progress text is recorded; the bool argument is ignored here.
    env.avancement = [&](const QString& text, bool) { texts << text; };
    int closed = 0, reopened = 0;
    env.closeDatabases = [&] { ++closed; };
    env.reopenDatabases = [&] { ++reopened; };
    ReorganisationRun run(env);
    EXPECT_TRUE(run.run(false));
    // The company's PrmEdt.mdb is handled before Vestrel.mdb, each with a reorganisation line then
    // a compaction line, and the final text comes last.
    EXPECT_EQ(texts, QStringList({"Réorganisation : " + data + "SOC1/PrmEdt.mdb", "Compactage : " + data + "SOC1/PrmEdt.mdb",
                                  "Réorganisation : " + data + "SOC1/Vestrel.mdb", "Compactage : " + data + "SOC1/Vestrel.mdb",
                                  "Procédure terminée"}));
    // Databases are closed once before the files are touched and reopened once at the end, not
    // once per file.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(reopened, 1);
    auto& ws = fo::dao::DBEngine::instance().Workspaces();
    auto company = ws.OpenDatabase(data + "SOC1/Vestrel.mdb");
    EXPECT_EQ(company->property(fo::dao::PropertyOwner::database(), "AccessVersion").Value.toString(), "07.53");
    EXPECT_TRUE(company->tableExists("TMPECR03")); // no structure step
    company->Close();
    // Without the extended check the data version stays at the 20000 written in SetUp.
    EXPECT_EQ(fo::app::ReadCompanyDataVersion("SOC1"), 20000);
}

// Building the speed indexes of a large company holds the other stations up for seconds: the
// reorganisation builds those a company lacks, even without the extended check; an opening never.
TEST_F(ReorganisationTest, TheSpeedIndexesACompanyLacksAreBuiltByTheReorganisationNotByAnOpening)
{
    // Declares a filtered index on Client, keyed on Code and Solde, limited to rows where Solde is
    // not zero.
    fo::dao::DeclareSpeedIndex({ "Client", "Owing", { "Code", "Solde" }, "Client.Solde <> 0" });
    auto& ws = fo::dao::DBEngine::instance().Workspaces();
    auto company = ws.OpenDatabase(data + "SOC1/Vestrel.mdb");
    // As an older program left it, whatever this process declared before the file was made.
    company->connection().exec(QStringLiteral("DROP INDEX IF EXISTS %1.\"__fo_sx_Client_Owing\"").arg(company->schema()));
    company->Close();
    // A plain reopen does not create it, as the next check confirms.
    company = ws.OpenDatabase(data + "SOC1/Vestrel.mdb");
    EXPECT_FALSE(company->hasSpeedIndex("Client", "Owing"));
    // The filter still answers without the index: both seeded rows match.
    EXPECT_EQ(company->OpenRecordset("SELECT Count(*) AS N FROM Client WHERE Client.Solde <> 0")->value("N").toLong(), 2);
    company->Close();

    ReorganisationEnvironment env;
    env.dataRoot = data;
    env.companyFolder = data + "SOC1/";
    env.companyCode = "SOC1";
    // run(false) is enough to build the missing index.
    ASSERT_TRUE(ReorganisationRun(env).run(false));
    company = ws.OpenDatabase(data + "SOC1/Vestrel.mdb", false, true);
    EXPECT_TRUE(company->hasSpeedIndex("Client", "Owing"));
    company->Close();
}

// A company made before the payments had their index by remittance gets it from the reference
// at its reorganisation, its payments kept.
TEST_F(ReorganisationTest, TheExtendedCheckGivesAnOlderCompanyTheLedgerIndexesOfTheReference)
{
    // Uses the program's real structure files, located through FO_SOURCE_DIR, rather than the
    // short texts above.
    const QString structures = QStringLiteral(FO_SOURCE_DIR "/data/structure/");
    QString error;
    const auto full = fo::dao::StructureReader::readFiles({ structures + "Vestrel.struct" }, &error);
    ASSERT_TRUE(full) << error.toStdString();
    fo::dao::Structure current;
    current.name = full->name;
    for (const char* name : { "Echeance", "Reglement", "Lien" })
        current.tables.push_back(*full->table(QLatin1String(name)));
    fo::dao::Structure older = current;
    // Index 1 is Reglement, following the push order Echeance, Reglement, Lien.
    auto& indexes = older.tables[1].Indexes;
    const auto before = indexes.size();
    indexes.erase(std::remove_if(indexes.begin(), indexes.end(),
                      [](const fo::dao::Index& x) { return x.Name == QLatin1String("Numremise"); }),
        indexes.end());
    // Exactly one index named Numremise existed and was removed.
    ASSERT_EQ(indexes.size() + 1, before);

    auto& ws = fo::dao::DBEngine::instance().Workspaces();
    // The fixture's files are replaced so the reference and company differ only by that one index.
    QFile::remove(data + "Vestrel.mdb");
    QFile::remove(data + "SOC1/Vestrel.mdb");
    fo::dao::StructureBuilder::create(ws, data + "Vestrel.mdb", current)->Close();
    {
        auto company = fo::dao::StructureBuilder::create(ws, data + "SOC1/Vestrel.mdb", older);
        // A payment with Numremise 7, used to prove the rebuild keeps rows.
        company->Execute("INSERT INTO Reglement (TypeTiers, Code, Numremise, MontantDev) VALUES ('C', 'C1', 7, 100)");
        EXPECT_FALSE(company->tableDef("Reglement").index("Numremise"));
        company->Close();
    }

    ReorganisationEnvironment env;
    env.dataRoot = data;
    env.companyFolder = data + "SOC1/";
    env.companyCode = "SOC1";
    ReorganisationRun run(env);
    // The extended check is what compares the company with the reference and adds the index.
    ASSERT_TRUE(run.run(true));

    auto company = ws.OpenDatabase(data + "SOC1/Vestrel.mdb");
    EXPECT_EQ(fo::dao::StructureCheck::differences(*company, current), QStringList());
    EXPECT_TRUE(company->tableDef("Reglement").index("Numremise"));
    EXPECT_EQ(company->OpenRecordset("SELECT Count(*) AS N FROM Reglement WHERE Numremise = 7")->value("N").toLong(), 1);
    company->Close();
}

TEST_F(ReorganisationTest, ADatabaseInUseElsewhereStopsTheRunAndIsLeftAsItWas)
{
    // Another program holds the company database exclusively: the run cannot compact it.
    auto& ws = fo::dao::DBEngine::instance().Workspaces();
    // The true argument opens the file exclusively, which prevents its compaction.
    auto holder = ws.OpenDatabase(data + "SOC1/Vestrel.mdb", true);
    QStringList asked;
    ReorganisationEnvironment env;
    env.dataRoot = data;
    env.companyFolder = data + "SOC1/";
    // Records each question and answers 1; the run still fails, so the answer does not let it
    // continue.
    env.ask = [&](const QString& text, const QString&, const QString&) {
        asked << text;
        return 1;
    };
    ReorganisationRun run(env);
    EXPECT_FALSE(run.run(false));
    EXPECT_EQ(asked, QStringList({ReorganisationRun::contextFailureText()}));
    // The holder still reads both seeded rows, showing the file was not replaced.
    EXPECT_EQ(holder->OpenRecordset("SELECT Count(*) AS N FROM Client")->value("N").toLong(), 2);
    holder->Close();
}

// The extended check stops the fax service to take its file: a run that ends before that file
// starts the service again, and one that reaches it starts it once.
TEST_F(ReorganisationTest, TheFaxServiceStoppedForTheExtendedCheckIsStartedAgain)
{
    auto& ws = fo::dao::DBEngine::instance().Workspaces();
    fo::dao::StructureBuilder::create(ws, data + "Cedex.mdb", *fo::dao::StructureReader::read(QString::fromUtf8(paramText)))->Close();
    for (const bool held : { true, false }) {
        // The first pass holds Cedex.mdb exclusively so the run stops at that file; the second
        // pass leaves it free.
        std::shared_ptr<fo::dao::Database> holder = held ? ws.OpenDatabase(data + "Cedex.mdb", true) : nullptr;
        int stopped = 0, started = 0;
        ReorganisationEnvironment env;
        env.dataRoot = data;
        env.companyFolder = data + "SOC1/";
        env.ask = [](const QString&, const QString&, const QString&) { return 1; };
        // Counts the stop and reports success, so the run goes on to the fax file.
        env.stopMailing = [&] { return ++stopped, true; };
        env.initFaxDatabase = [&] { ++started; };
        // The result is not checked: only the stop and start counts matter in both passes.
        ReorganisationRun(env).run(true);
        // Both passes must stop the service once and start it once; << held names the pass on
        // failure.
        EXPECT_EQ(stopped, 1) << held;
        EXPECT_EQ(started, 1) << held;
        if (holder)
            holder->Close();
    }
}

} // namespace
