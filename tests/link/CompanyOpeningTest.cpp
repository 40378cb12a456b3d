// The link check at company opening: the company record, its settings, the attached tables and
// the messages when a linked application cannot be reached.
#include "LinkFixture.h"

#include "link/CompanyRecord.h"
#include "link/LinkInstall.h"

#include "app/company/CompanyHooks.h"
#include "app/company/CompanySession.h"
#include "app/company/CompanyVersions.h"
#include "app/shared/SharedUtilityServices.h"
#include "core/data/ValueHelpers.h"

#include <QElapsedTimer>
#include <QSet>

#include "platform/dao/Workspace.h"
#include "platform/vb/DateTime.h"

using namespace fo::link;
using fo::vb::Currency;
using fo::vb::Variant;

namespace {

class CompanyOpeningTest : public linktest::LinkFixture {
protected:
    void SetUp() override
    {
        // The fixture is set up first, then the shared utility services are copied so TearDown can
        // put them back after InstallLinkServices has changed them through the hooks.
        LinkFixture::SetUp();
        keptUtilities = fo::app::sharedUtilityServices();
        InstallLinkServices(hooks);
    }
    void TearDown() override
    {
        // The company is closed while the installed services are still in place; only then are the
        // kept services restored and the fixture torn down.
        session.CloseCompany();
        fo::app::sharedUtilityServices() = keptUtilities;
        LinkFixture::TearDown();
    }

    // The building-trade master with its company record and one customer.
    void makeMaster(int decimals = 2, const QString& name = "Bâtiments Réunis")
    {
        // Builds OSTRAL.MDB in the folder "ostral" with one Defste row, one DefSteCompta row, one
        // customer and one supplier, then names OSTRAL as master in the company ini.
        auto master = fo::core::OpenDatabase(makeLinked("OSTRAL.MDB", "ostral"));
        auto record = master->OpenRecordset("Defste", fo::dao::dbOpenTable);
        record->AddNew();
        record->setValue("RS", name);
        record->setValue("Adr", "3 quai Nord");
        record->setValue("CP", "67000");
        record->setValue("Ville", "STRASBOURG");
        record->setValue("Email", "contact@exemple.fr");
        // Stored as an int16_t Variant, so the decimals are written as a short integer, whatever
        // the argument's type.
        record->setValue("DecPTot", Variant(int16_t(decimals)));
        record->setValue("DossierEuro", Variant(true));
        record->Update();
        auto accounts = master->OpenRecordset("DefSteCompta", fo::dao::dbOpenTable);
        accounts->AddNew();
        accounts->setValue("CompteRG", "4117");
        accounts->Update();
        master->Execute("INSERT INTO Client (Code, Nom) VALUES ('DUP', 'Dupont')");
        master->Execute("INSERT INTO Fournisseur (Code, Nom) VALUES ('FOU', 'Fournil')");
        master->Close();
        // AppClient/Maitre holds the master's code and AppClient/<code> its folder, given relative
        // to the data folder.
        writeCompanyIni("AppClient", "Maitre", "OSTRAL");
        writeCompanyIni("AppClient", "OSTRAL", "ostral");
    }

    void addCompanyRows()
    {
        // The rows reference the master's customer and supplier by code, so the join checks below
        // can see whether the attached Client and Fournisseur tables are reachable.
        auto company = fo::core::OpenDatabase(companyFolder + "Vestrel.mdb");
        company->Execute("INSERT INTO Echeance (TypeTiers, Code, Provapp) VALUES ('C', 'DUP', 'E')");
        company->Execute("INSERT INTO Reglement (TypeTiers, Code, Provapp) VALUES ('F', 'FOU', 'E')");
        addViews(*company);
        company->Close();
    }
    static void addViews(fo::dao::Database& company)
    {
        // One view of each kind: the tests expect a first link or a change of master to drop LECHC
        // views and keep LJOURN ones.
        company.Execute("INSERT INTO SysVues (TypeVue, Nom) VALUES ('LECHC', 'Mes échéances')");
        company.Execute("INSERT INTO SysVues (TypeVue, Nom) VALUES ('LJOURN', 'Mes journaux')");
    }

    // Dereferences without a check, so it is only usable after an OpenCompany that returned
    // CompanyOpened.
    fo::dao::Database& company() { return *session.companyDatabase(); }
    QStringList views() { return column("SELECT TypeVue FROM SysVues ORDER BY TypeVue"); }
    // Collects the first field of each row as text, in the query's order; a query with no rows
    // gives an empty list.
    QStringList column(const QString& sql)
    {
        QStringList values;
        for (auto rs = company().OpenRecordset(sql, fo::dao::dbOpenSnapshot); !rs->isEOF(); rs->MoveNext())
            values << rs->value(0).toString();
        return values;
    }
    // Keeps only relations whose Table is one of the attached tables, compared without case, so
    // relations between local tables are left out.
    QSet<QString> relations()
    {
        QSet<QString> names;
        const QStringList linked = attached();
        for (const auto& relation : company().relations())
            if (linked.contains(relation.Table, Qt::CaseInsensitive))
                names.insert(relation.Name);
        return names;
    }
    // The four names are checked in a fixed order, so expected lists follow it; a table that
    // exists but is local is not listed.
    QStringList attached()
    {
        QStringList names;
        for (const char* table : { "Client", "ClientDef", "Fournisseur", "PlanTiers" })
            if (company().tableExists(table) && company().tableDef(table).isAttached())
                names << table;
        return names;
    }

    fo::app::CompanyHooks hooks;
    // Built from hooks, so hooks must stay declared above it: members are initialised in
    // declaration order.
    fo::app::CompanySession session { hooks };
    fo::app::SharedUtilityServices keptUtilities;
};

TEST_F(CompanyOpeningTest, FirstOpeningCopiesTheMastersRecordAndAttachesItsTables)
{
    // A 60-character name, so the cut to the field's 50 characters shows in the record, the
    // settings, the program state and Ste.Dat.
    makeMaster(2, QString(60, 'N'));
    addCompanyRows();
    ASSERT_EQ(session.OpenCompany(), fo::app::CompanyOpened);
    EXPECT_EQ(messages, QStringList());
    EXPECT_FALSE(linkedAppState().openingFailed);

    auto record = company().OpenRecordset("DefSte", fo::dao::dbOpenTable);
    EXPECT_EQ(record->value("Nom").toString(), QString(50, 'N')); // cut to the field's size
    EXPECT_EQ(record->value("Adresse").toString(), "3 quai Nord");
    // CP and Ville from the master are joined with one space into CPVille.
    EXPECT_EQ(record->value("CPVille").toString(), "67000 STRASBOURG");
    EXPECT_EQ(record->value("Internet").toString(), "contact@exemple.fr");
    EXPECT_EQ(record->value("Monnaie").toString(), "E");
    record->Close();

    const CompanySettings& settings = companySettings();
    EXPECT_EQ(settings.NomSociete, QString(50, 'N'));
    EXPECT_EQ(settings.DeviseSociete, "E");
    EXPECT_EQ(settings.NbDecimales, 2);
    // Two decimals give two zeros after the point in the display formats and ".2" in the input
    // formats.
    EXPECT_EQ(settings.FormatMontant, "##########,##0.00");
    EXPECT_EQ(settings.FormatMontantSansZero, "##########,##0.00;;#");
    EXPECT_EQ(settings.FormatSaisieMontant, "14.2");
    EXPECT_EQ(settings.FormatSaisieMontantPositif, "14.2;>0");
    // Compare with the no-decimals test, where the maximum is given in whole units instead of raw.
    EXPECT_EQ(settings.MontantMaxi, Currency::fromRaw(999999999999999900));
    EXPECT_EQ(settings.CompteRetenue, "4117");
    EXPECT_EQ(fo::core::programState().companyName, QString(50, 'N'));
    EXPECT_EQ(fo::app::SteDat::read(companyFolder + "Ste.Dat").value(0), QString(50, 'N'));
    EXPECT_EQ(fo::app::sharedUtilityServices().CompanyDecimals(), 2);

    // Only Client and Fournisseur come from this master; ClientDef and PlanTiers stay unattached.
    EXPECT_EQ(attached(), QStringList({ "Client", "Fournisseur" }));
    // Each attached table is related to both Echeance and Reglement, which gives four relations.
    EXPECT_EQ(relations(),
        QSet<QString>({ "CLIENTECHEANCE", "FOURNISSEURECHEANCE", "CLIENTREGLEMENT", "FOURNISSEURREGLEMENT" }));
    EXPECT_EQ(column("SELECT Client.Nom FROM Echeance INNER JOIN Client ON Echeance.Code = Client.Code"),
        QStringList({ "Dupont" }));
    EXPECT_EQ(column("SELECT Fournisseur.Nom FROM Reglement LEFT JOIN Fournisseur ON Reglement.Code = Fournisseur.Code"),
        QStringList({ "Fournil" }));
    // A first link: the saved views of the due-date and payment lists go, the others stay.
    EXPECT_EQ(views(), QStringList({ "LJOURN" }));
    // The opening also leaves three recordsets open on the company database, each on its own
    // index.
    ASSERT_TRUE(linkedAppState().RsEcheance);
    EXPECT_EQ(linkedAppState().RsEcheance->Index(), "Echeance");
    EXPECT_EQ(linkedAppState().RsLien->Index(), "EcheanceReglement");
    EXPECT_EQ(linkedAppState().RsReglement->Index(), "NumRgl");

    // Unloading records the master's letter "E" under RELATION/AncienMaitre and releases the
    // linked database and recordsets.
    session.UnloadCompany();
    EXPECT_EQ(readCompanyIni("RELATION", "AncienMaitre"), "E");
    EXPECT_FALSE(linkedAppState().DbAppE);
    EXPECT_FALSE(linkedAppState().RsEcheance);
}

TEST_F(CompanyOpeningTest, ReopeningWithTheSameMasterKeepsTheViews)
{
    makeMaster();
    addCompanyRows();
    ASSERT_EQ(session.OpenCompany(), fo::app::CompanyOpened);
    addViews(company());
    session.UnloadCompany();
    ASSERT_EQ(session.OpenCompany(), fo::app::CompanyOpened);
    // After the first opening only LJOURN was left; addViews then added LECHC and LJOURN, and a
    // reopening with the same master keeps all three.
    EXPECT_EQ(views(), QStringList({ "LECHC", "LJOURN", "LJOURN" }));
    EXPECT_EQ(attached(), QStringList({ "Client", "Fournisseur" }));
    EXPECT_EQ(relations().size(), 4);
}

TEST_F(CompanyOpeningTest, AStationReachingTheDataFolderByAnotherPathReadsTheAttachedTables)
{
    makeMaster();
    addCompanyRows();
    ASSERT_EQ(session.OpenCompany(), fo::app::CompanyOpened);
    session.UnloadCompany();
    // The next station names the same data folder otherwise, and cannot see the first one's path.
    const QString other = tmp.path() + "/poste2/";
    // The data folder is moved and every stored path is pointed at the new place, so the next
    // opening can reach the data only through the new path.
    ASSERT_TRUE(QDir().rename(data, other));
    data = other;
    companyFolder = data + "SOC/";
    auto& program = fo::core::programState();
    program.dataFolder = data;
    program.applicationProfile = data + "Vestrel.ini";
    program.companyFolder = companyFolder;
    program.companyProfile = companyFolder + "Ste.ini";
    fo::core::stationState().dataFolder = data;
    ASSERT_EQ(session.OpenCompany(), fo::app::CompanyOpened);
    EXPECT_EQ(messages, QStringList());
    EXPECT_EQ(attached(), QStringList({ "Client", "Fournisseur" }));
    EXPECT_EQ(column("SELECT Client.Nom FROM Echeance INNER JOIN Client ON Echeance.Code = Client.Code"),
        QStringList({ "Dupont" }));
    // The attached table's Connect is relative to the company folder, which is why the moved
    // folder still resolves to the master.
    EXPECT_EQ(company().tableDef("Client").Connect, ";DATABASE=../ostral/OSTRAL.MDB");
}

TEST_F(CompanyOpeningTest, TheCompanyRecordIsWrittenOnlyWhenTheMasterChangedIt)
{
    // The fake clock fixes the time, so the datedermodif stamp only changes if the record is
    // really rewritten.
    fo::vb::FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    fo::vb::ScopedClock scoped(clock);
    makeMaster();
    addCompanyRows();
    ASSERT_EQ(session.OpenCompany(), fo::app::CompanyOpened);
    auto stamp = [&] { return company().OpenRecordset("DefSte", fo::dao::dbOpenTable)->value("datedermodif").toString(); };
    const QString first = stamp();
    session.UnloadCompany();

    // Another station is in the middle of a transaction on the company database: an opening
    // that has nothing to write neither writes nor waits for it.
    clock.advanceSeconds(3600);
    fo::dao::Workspace other;
    auto held = other.OpenDatabase(companyFolder + "Vestrel.mdb");
    // The other workspace keeps an open transaction with a pending insert until after the opening
    // has returned.
    other.BeginTrans();
    held->Execute("INSERT INTO SysVues (TypeVue, Nom) VALUES ('LJOURN', 'Vue en cours')");
    QElapsedTimer waited;
    waited.start();
    ASSERT_EQ(session.OpenCompany(), fo::app::CompanyOpened);
    // The opening must come back in under 60000 ms while the other transaction is still open.
    EXPECT_LT(waited.elapsed(), 60000) << "the opening waited for the other station";
    other.Rollback();
    // The stamp is unchanged after the rollback, so the opening wrote nothing to DefSte.
    EXPECT_EQ(stamp(), first);
    session.UnloadCompany();

    // A change in the master's record is copied and stamped.
    {
        fo::dao::Workspace station;
        // The master's name is changed through a separate workspace that is closed at the end of
        // the block, before the next opening.
        station.OpenDatabase(data + "ostral/OSTRAL.MDB")->Execute("UPDATE Defste SET RS = 'Nouveau nom'");
    }
    clock.advanceSeconds(3600);
    ASSERT_EQ(session.OpenCompany(), fo::app::CompanyOpened);
    EXPECT_NE(stamp(), first);
    EXPECT_EQ(companySettings().NomSociete, "Nouveau nom");
}

TEST_F(CompanyOpeningTest, NoDecimalsMeansNoDecimalPartAnywhere)
{
    makeMaster(0);
    ASSERT_EQ(session.OpenCompany(), fo::app::CompanyOpened);
    const CompanySettings& settings = companySettings();
    EXPECT_EQ(settings.NbDecimales, 0);
    EXPECT_EQ(settings.FormatMontant, "##########,##0");
    EXPECT_EQ(settings.FormatSaisieMontant, "14.0");
    // With no decimals the maximum is 14 nines in whole units, and the input format is "14.0".
    EXPECT_EQ(settings.MontantMaxi, Currency::fromUnits(99999999999999));
}

TEST_F(CompanyOpeningTest, WithoutAnyLinkedApplication)
{
    // Interactive: the message, and the opening fails.
    EXPECT_EQ(session.OpenCompany(), fo::app::CompanyFailed);
    // Interactive messages are recorded as title, "|!#", then text.
    EXPECT_EQ(messages, QStringList({ "Ouverture base externe|!#" + NoLinkText() }));
    EXPECT_TRUE(linkedAppState().openingFailed);
}

TEST_F(CompanyOpeningTest, AnAutomationClientGetsTextsNotMessageBoxes)
{
    // As an automation server the opening neither shows a message nor fails when no application is
    // named; the text is kept in MessageLien instead.
    fo::core::appState().automationServer = true;
    ASSERT_EQ(session.OpenCompany(), fo::app::CompanyOpened);
    EXPECT_EQ(messages, QStringList());
    EXPECT_FALSE(linkedAppState().openingFailed);
    EXPECT_EQ(linkedAppState().MessageLien, NoLinkText());
    // Nobody to copy from: the default record.
    const CompanySettings& settings = companySettings();
    EXPECT_EQ(settings.NomSociete, "Société");
    EXPECT_EQ(settings.NbDecimales, 2);
    EXPECT_EQ(settings.DeviseSociete, "E");
    EXPECT_EQ(settings.FormatMontant, "##########,##0.00");
    EXPECT_EQ(settings.CompteRetenue, "");
    EXPECT_EQ(attached(), QStringList());
    session.UnloadCompany();

    // The master's database out of reach fails the opening, for a client too.
    writeCompanyIni("AppClient", "Maitre", "OSTRAL");
    writeCompanyIni("AppClient", "OSTRAL", "ostral");
    EXPECT_EQ(session.OpenCompany(), fo::app::CompanyFailed);
    EXPECT_EQ(messages, QStringList());
    EXPECT_EQ(linkedAppState().MessageLien, "Le lien avec le logiciel OSTRAL n'est plus valide.");
    EXPECT_TRUE(linkedAppState().openingFailed);
}

TEST_F(CompanyOpeningTest, MissingDatabaseFailsTheOpeningOnlyForTheMaster)
{
    writeCompanyIni("AppClient", "Maitre", "OSTRAL");
    writeCompanyIni("AppClient", "OSTRAL", "ostral");
    EXPECT_EQ(session.OpenCompany(), fo::app::CompanyFailed);
    EXPECT_EQ(messages, QStringList({ "Ouverture base externe|!#Le lien avec le logiciel OSTRAL n'est plus valide." }));
    EXPECT_TRUE(linkedAppState().openingFailed);
    // The master is out of reach: its tables are owed to a later opening.
    EXPECT_EQ(readCompanyIni("RELATION", AttachPendingKey()), "1");

    messages.clear();
    // The accounting database is made and given folder "compta" under KRALDEB, while Maitre is set
    // to KRALDEA.
    makeLinked("COMPTA.MDB", "compta");
    writeCompanyIni("AppClient", "Maitre", "KRALDEA");
    writeCompanyIni("AppClient", "KRALDEB", "compta");
    ASSERT_EQ(session.OpenCompany(), fo::app::CompanyOpened);
    // The opening succeeds and DbAppC is open, yet the message about OSTRAL is shown again.
    EXPECT_EQ(messages, QStringList({ "Ouverture base externe|!#Le lien avec le logiciel OSTRAL n'est plus valide." }));
    EXPECT_FALSE(linkedAppState().openingFailed);
    EXPECT_TRUE(linkedAppState().DbAppC);
}

TEST_F(CompanyOpeningTest, CompanyRecordFromEachMaster)
{
    // Per case: master code, database file, Defste insert, then the expected CPVille, currency,
    // decimals, APE and NII.
    const struct {
        const char* code;
        const char* file;
        const char* insert;
        const char* cpVille;
        const char* currency;
        int decimals;
        const char* ape;
        const char* nii;
    } cases[] = {
        { "KRALDEB", "COMPTA.MDB",
            "INSERT INTO Defste (Nom, CPVille, APE, NII, NbreDEc, Monnaie) VALUES ('Compta SA', '67000 STRASBOURG', "
            "'4120A', 'FR001', 0, 'F')",
            "67000 STRASBOURG", "F", 0, "4120A", "FR001" },
        { "SABELLE", "ABONNEM.MDB",
            "INSERT INTO Defste (Nom, codepostal, Ville, DEcimaleTot, Euro) VALUES ('Abonnements', '68000', 'COLMAR', 3, 0)",
            "68000 COLMAR", "F", 3, "4120A", "FR001" }, // what the master lacks keeps its value
        { "OSTRAL", "OSTRAL.MDB",
            "INSERT INTO Defste (RS, CP, Ville, APE, DecPTot, DossierEuro) VALUES ('Ostral', '67000', 'STRASBOURG', '4399C', 2, -1)",
            "67000 STRASBOURG", "E", 2, "4399C", "FR001" },
    };
    // The cases share one company database and run in order, so SABELLE, which has no APE or NII,
    // must keep the KRALDEB values.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Each master's folder is its code in lower case, and the ini entries name that folder.
        const QString folder = QString(c.code).toLower();
        auto master = fo::core::OpenDatabase(makeLinked(c.file, folder));
        master->Execute(c.insert);
        master->Close();
        writeCompanyIni("AppClient", "Maitre", c.code);
        writeCompanyIni("AppClient", c.code, folder);
        ASSERT_EQ(session.OpenCompany(), fo::app::CompanyOpened);
        auto record = company().OpenRecordset("DefSte", fo::dao::dbOpenTable);
        // A single DefSte row after each opening: the master's record replaces the company's row,
        // it is not added as a new one.
        EXPECT_EQ(record->RecordCount(), 1);
        EXPECT_EQ(record->value("CPVille").toString(), c.cpVille);
        EXPECT_EQ(record->value("Monnaie").toString(), c.currency);
        EXPECT_EQ(record->value("NbreDEc").toLong(), c.decimals);
        // NullToText makes a null field comparable as text.
        EXPECT_EQ(fo::core::NullToText(record->value("APE")).toString(), c.ape);
        EXPECT_EQ(fo::core::NullToText(record->value("NII")).toString(), c.nii);
        record->Close();
        EXPECT_EQ(companySettings().NbDecimales, c.decimals);
        EXPECT_EQ(companySettings().DeviseSociete, c.currency);
        session.UnloadCompany();
    }
    EXPECT_EQ(messages, QStringList());
}

TEST_F(CompanyOpeningTest, FolderWrittenTheWindowsWayAndFileInAnyCase)
{
    QDir().mkpath(data + "sous/Compta");
    ASSERT_TRUE(QFile::rename(makeLinked("COMPTA.MDB", "sous/Compta"), data + "sous/Compta/compta.mdb"));
    writeCompanyIni("AppClient", "Maitre", "KRALDEB");
    // Folder with backslashes and a trailing backslash, while the file on disk is in lower case;
    // RepertAppMaitre comes back with forward slashes.
    writeCompanyIni("AppClient", "KRALDEB", "sous\\Compta\\");
    ASSERT_EQ(session.OpenCompany(), fo::app::CompanyOpened);
    EXPECT_EQ(messages, QStringList());
    ASSERT_TRUE(linkedAppState().DbAppC);
    EXPECT_TRUE(linkedAppState().DbAppC->Name().endsWith("sous/Compta/compta.mdb"));
    EXPECT_EQ(linkedAppState().RepertAppMaitre, data + "sous/Compta/");
    EXPECT_EQ(attached(), QStringList()); // the accounting application lends no tables
}

TEST_F(CompanyOpeningTest, UnreachableSourceDropsTheTablesButNotTheViewsAndTheyComeBack)
{
    makeMaster();
    addCompanyRows();
    ASSERT_EQ(session.OpenCompany(), fo::app::CompanyOpened);
    addViews(company());
    // DropLinkedWorkTables(true) removes the attached tables and their relations but leaves every
    // saved view.
    fo::app::sharedUtilityServices().DropLinkedWorkTables(true);
    EXPECT_EQ(attached(), QStringList());
    EXPECT_EQ(relations().size(), 0);
    EXPECT_EQ(views(), QStringList({ "LECHC", "LJOURN", "LJOURN" }));
    session.UnloadCompany();

    ASSERT_EQ(session.OpenCompany(), fo::app::CompanyOpened);
    EXPECT_EQ(attached(), QStringList({ "Client", "Fournisseur" }));
    EXPECT_EQ(relations().size(), 4);
    EXPECT_EQ(views(), QStringList({ "LECHC", "LJOURN", "LJOURN" }));
    // Once the tables are attached again the pending-attach flag is empty.
    EXPECT_EQ(readCompanyIni("RELATION", AttachPendingKey()), "");
}

TEST_F(CompanyOpeningTest, ChangeOfMasterReplacesTheAttachedTables)
{
    makeMaster();
    addCompanyRows();
    ASSERT_EQ(session.OpenCompany(), fo::app::CompanyOpened);
    addViews(company());
    session.UnloadCompany();

    auto contracts = fo::core::OpenDatabase(makeLinked("ABONNEM.MDB", "abonne"));
    // The new master has its own customer row under the same code, so the join below shows which
    // source is attached.
    contracts->Execute("INSERT INTO Client (Code, Nom) VALUES ('DUP', 'Dupont Abonné')");
    contracts->Close();
    writeCompanyIni("AppClient", "Maitre", "SABELLE");
    writeCompanyIni("AppClient", "SABELLE", "abonne");
    ASSERT_EQ(session.OpenCompany(), fo::app::CompanyOpened);
    // This master lends only Client, so only Client's two relations come back and Fournisseur is
    // no longer attached.
    EXPECT_EQ(attached(), QStringList({ "Client" }));
    EXPECT_TRUE(company().tableDef("Client").Connect.endsWith("abonne/ABONNEM.MDB"));
    EXPECT_EQ(relations(), QSet<QString>({ "CLIENTECHEANCE", "CLIENTREGLEMENT" }));
    EXPECT_EQ(column("SELECT Client.Nom FROM Echeance INNER JOIN Client ON Echeance.Code = Client.Code"),
        QStringList({ "Dupont Abonné" }));
    // The change of master drops the LECHC view again, and both LJOURN views stay.
    EXPECT_EQ(views(), QStringList({ "LJOURN", "LJOURN" }));
}

TEST_F(CompanyOpeningTest, ARefusedOpeningKeepsThePreviousMasterLetter)
{
    makeMaster();
    ASSERT_EQ(session.OpenCompany(), fo::app::CompanyOpened);
    session.UnloadCompany();
    EXPECT_EQ(readCompanyIni("RELATION", "AncienMaitre"), "E");
    // Unloaded again before any link check (as after a refused login): the letter stays.
    session.UnloadCompany();
    EXPECT_EQ(readCompanyIni("RELATION", "AncienMaitre"), "E");
}

} // namespace

namespace {

// A master's file that is no database: the link check says so, the opening fails and leaves no
// company open, and the master's tables are owed to a later opening.
TEST_F(CompanyOpeningTest, AMastersFileThatIsNoDatabaseFailsTheOpeningCleanly)
{
    QDir().mkpath(data + "ostral");
    QFile file(data + "ostral/OSTRAL.MDB");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' under the master's file name, so the file exists but opens as no database.
    file.write(QByteArray(4096, 'x'));
    file.close();
    writeCompanyIni("AppClient", "Maitre", "OSTRAL");
    writeCompanyIni("AppClient", "OSTRAL", "ostral");
    EXPECT_EQ(session.OpenCompany(), fo::app::CompanyFailed);
    // After the failure the session holds no company database.
    EXPECT_FALSE(session.companyDatabase());
    EXPECT_EQ(messages, QStringList({ "Ouverture base externe|!#Le lien avec le logiciel OSTRAL n'est plus valide." }));
    EXPECT_EQ(readCompanyIni("RELATION", AttachPendingKey()), "1");
}

} // namespace
