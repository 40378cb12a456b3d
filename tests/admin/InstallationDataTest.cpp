// The generated data folder: reference databases sound, shipped files readable, the demo
// company's totals kept, and the program starting on it with the demo company open.
#include "admin/installation/DemoData.h"
#include "admin/installation/InstallationData.h"
#include "app/company/CompanyVersions.h"
#include "app/preferences/PreferenceDefinitionFile.h"
#include "app/startup/StartupServices.h"
#include "app/company/ui/CompanyStartup.h"
#include "app/startup/ui/Main.h"
#include "app/shared/ui/PleaseWaitPointer.h"
#include "app/startup/ui/frmMenu.h"
#include "link/CompanySettings.h"
#include "link/LinkInstall.h"
#include "link/SourceApplications.h"
#include "app/company/CompanyHooks.h"
#include "app/shared/SharedUtilityServices.h"
#include "core/data/DataAccess.h"
#include "core/state/AppState.h"
#include "core/data/DatabaseTransactions.h"
#include "core/errors/ErrorServices.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "core/ui/ErrorServicesInstall.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureCheck.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/vb/Currency.h"
#include "platform/vb/DateTime.h"
#include "platform/win/CodePage.h"
#include "platform/win/FakeLauncher.h"
#include "platform/win/PrivateProfile.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include "support/QtPrinters.h"

using fo::admin::DemoData;
using fo::admin::InstallationData;
using fo::vb::Currency;

namespace {

class DemoFolderTest : public ::testing::Test {
protected:
    // The folder is generated once for the whole suite, not once per test. A failure is kept in
    // error rather than asserted here, so that every test reports it through SetUp.
    static void SetUpTestSuite()
    {
        tmp = new QTemporaryDir;
        // The trailing slash lets each test append a file name or a relative path such as
        // "DEMO/Vestrel.mdb" directly.
        data = tmp->path() + "/demo-data/";
        error = DemoData::write(FO_SOURCE_DIR, data);
    }
    static void TearDownTestSuite()
    {
        // Deleting the temporary directory removes the generated folder with it.
        delete tmp;
        tmp = nullptr;
    }
    // Each test stops at once if the suite's generation reported an error, so no test inspects a
    // partial folder.
    void SetUp() override { ASSERT_EQ(error, ""); }

    static std::shared_ptr<fo::dao::Database> open(const QString& path)
    {
        // Every database is opened through the engine singleton's workspace, the same one for all
        // tests.
        return fo::dao::DBEngine::instance().Workspaces().OpenDatabase(path);
    }

    // Owned by the suite: created in SetUpTestSuite, freed and reset in TearDownTestSuite.
    static inline QTemporaryDir* tmp = nullptr;
    static inline QString data;
    // The text returned by DemoData::write. SetUp requires it to equal "".
    static inline QString error;
};

TEST_F(DemoFolderTest, EveryReferenceDatabaseComesFromItsStructureAndPassesItsCheck)
{
    // The installation knows exactly six reference databases. Each carries its file name and the
    // structure files it is built from.
    const auto databases = InstallationData(FO_SOURCE_DIR).referenceDatabases();
    ASSERT_EQ(databases.size(), 6);
    for (const auto& reference : databases) {
        SCOPED_TRACE(reference.fileName.toStdString());
        QString readError;
        // The structure is read from the project's own source files. If it cannot be read,
        // readError says why and the loop stops.
        const auto structure = fo::dao::StructureReader::readFiles(reference.structureFiles, &readError);
        ASSERT_TRUE(structure) << readError.toStdString();
        ASSERT_TRUE(QFile::exists(data + reference.fileName));
        auto db = open(data + reference.fileName);
        // StructureCheck::differences lists each mismatch between the opened database and the
        // structure. An empty list means they agree.
        EXPECT_EQ(fo::dao::StructureCheck::differences(*db, *structure), QStringList());
        db->Close();
    }
    // The company's databases are copies of the references and pass the same check.
    const auto vestrel = fo::dao::StructureReader::readFiles(databases[0].structureFiles);
    // The demo company's database is checked against the first reference's structure.
    auto company = open(data + "DEMO/Vestrel.mdb");
    EXPECT_EQ(fo::dao::StructureCheck::differences(*company, *vestrel), QStringList());
    company->Close();
}

// A text longer than its field would be shown cut ("...avant mise en"): every name, label and
// code shipped, in every database of the folder, fits its field.
TEST_F(DemoFolderTest, EveryShippedTextFitsItsField)
{
    // The company's databases are collected from the root folder and the company subfolder, under
    // both the lower-case and the upper-case extension. The contains test keeps a file that both
    // patterns match from being checked twice.
    QStringList databases;
    for (const QString& pattern : { QStringLiteral("*.mdb"), QStringLiteral("*.MDB") })
        for (const QString& sub : { QString(), DemoData::companyCode() })
            for (const QString& file : QDir(data + sub).entryList({ pattern }, QDir::Files))
                if (!databases.contains(sub + "/" + file))
                    databases << sub + "/" + file;
    // At least the six reference databases at the root plus the company's own must be found.
    ASSERT_GE(databases.size(), 7);
    for (const QString& database : databases) {
        SCOPED_TRACE(database.toStdString());
        // overlongTexts lists each text that exceeds its field. An empty list means every text
        // fits.
        EXPECT_EQ(InstallationData::overlongTexts(data + database), QStringList());
    }
}

// The installation's check refuses sources whose text exceeds its field, naming it; a text of the
// field's very size passes.
TEST(InstallationSourcesTest, ATextLongerThanItsFieldIsRefused)
{
    // file is relative to the copied data tree, from is the exact text replaced, and to is its
    // replacement. said is the field named with its size in the refusal, and value is the overlong
    // text the refusal must quote.
    struct Case {
        const char* file;
        const char* from;
        QString to;
        const char* said; // "" when accepted
        QString value; // the text named
    };
    // "Relance niveau 1 : " is 19 characters, so the 31 x's make exactly 50. That fills NomParam
    // (50) and passes, while the second case's extra "é" makes 51 and is refused. In the third
    // case, "Mois précédent et suivant" has 25 characters against Nom (20).
    const QString fifty = QStringLiteral("Relance niveau 1 : ") + QString(31, QLatin1Char('x'));
    const Case cases[] = {
        { "reports/standard/relances.txt", "\"Relance niveau 1 : Rappel d'échéance\"", "\"" + fifty + "\"", "", {} },
        { "reports/standard/relances.txt", "\"Relance niveau 1 : Rappel d'échéance\"", "\"" + fifty + "é\"", "NomParam (50)", fifty + "é" },
        { "business/periods.txt", "DATEJMA;Mois précédent;", QStringLiteral("DATEJMA;Mois précédent et suivant;"), "Nom (20)",
            QStringLiteral("Mois précédent et suivant") },
    };
    // Each case starts from a fresh copy of the whole source tree, so a change from one case never
    // reaches the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.to.toStdString());
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        // The project's sources, one file changed.
        const QString sources = QStringLiteral(FO_SOURCE_DIR "/data");
        QDirIterator it(sources, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            // The copy keeps each file's path relative to data/, so the installation finds it
            // where it expects it.
            const QString copy = root.path() + "/data/" + QDir(sources).relativeFilePath(file);
            QDir().mkpath(QFileInfo(copy).path());
            ASSERT_TRUE(QFile::copy(file, copy));
        }
        QFile changed(root.path() + "/data/" + c.file);
        ASSERT_TRUE(changed.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(changed.readAll());
        changed.close();
        // Requiring the original text first makes sure the case really changes the source.
        // Otherwise an unchanged file would pass every case.
        ASSERT_TRUE(text.contains(QString::fromUtf8(c.from)));
        text.replace(QString::fromUtf8(c.from), c.to);
        ASSERT_TRUE(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is written back as UTF-8, the encoding it was read in, so only the replaced
        // text differs.
        changed.write(text.toUtf8());
        changed.close();
        // The installation is run on the changed copy and writes into out/ under the same root.
        // Its result is the error text.
        const QString error = InstallationData(root.path()).write(root.path() + "/out");
        // A non-empty said means a refusal is expected, and the message must name both the field
        // and the offending text.
        if (*c.said)
            EXPECT_TRUE(error.contains(QString::fromLatin1(c.said)) && error.contains(c.value)) << error.toStdString();
        else
            EXPECT_EQ(error, "");
    }
}

TEST_F(DemoFolderTest, ShippedFilesReadAsTheProgramReadsThem)
{
    // SteDat::read gives three lines: the name, then the company and parameter versions.
    EXPECT_EQ(fo::app::SteDat::read(data + "Vestrel.dat"),
        QStringList({ "Fondral Ovardin", "Version Soc : 1.0.00", "Version Prm : 1.0.00" }));
    // The parameter version line of the root file must parse to the version the program itself
    // carries.
    EXPECT_EQ(fo::app::ParseVersion(fo::app::SteDat::read(data + "Vestrel.dat").value(1)), fo::app::ProgramDataVersion);
    EXPECT_EQ(fo::app::SteDat::read(data + "DEMO/Ste.Dat"),
        QStringList({ "Démo Bâtiment SARL", "Version Soc : 1.0.00", "Version Prm : 1.0.00" }));

    // The settings file of the shipped folder is read the way the program reads it, by section and
    // key.
    fo::win::PrivateProfile profile(data + "Vestrel.ini");
    EXPECT_EQ(profile.read("ISAM", "LockRetry"), "1");
    EXPECT_EQ(profile.read("ISAM", "CommitLockRetry"), "1");
    EXPECT_EQ(profile.read("ISAM", "Pause"), "2");
    EXPECT_EQ(profile.read("Réseau", "00"), "DEMO");
    EXPECT_EQ(profile.read("Poste : 00", "DerSoc"), "-DEMO");

    // The preference definitions must parse to at least one entry.
    EXPECT_FALSE(fo::app::PreferenceDefinitionFile::readAll(data + "Preferen.Dat").empty());

    QFile tips(data + "Astuces.dat");
    ASSERT_TRUE(tips.open(QIODevice::ReadOnly));
    // The tips file is decoded from code page 1252 and split on CRLF. SkipEmptyParts drops the
    // empty piece after the final line break.
    const QStringList lines = fo::win::fromCp1252(tips.readAll()).split("\r\n", Qt::SkipEmptyParts);
    EXPECT_GE(lines.size(), 5);
    for (const QString& line : lines) {
        // No shipped tip line may begin with '#'.
        EXPECT_FALSE(line.startsWith('#'));
        EXPECT_FALSE(line.contains('?')) << line.toStdString(); // every character in the code page
    }
}

// Amounts of one generated company, keyed by due date number (NumEch) or payment number (NumRgl).
// linkDue and linkPayment add up the link amounts per due date and per payment. rowDigest records
// each row in read order, so two generations can be compared row by row.
struct Totals {
    QMap<int, Currency> dueAmount, settled, paymentAmount, matched, linkDue, linkPayment;
    QMap<int, bool> downPayment;
    int links = 0;
    QStringList rowDigest;
};

// Three snapshot queries read the due dates, the payments and the links in turn, each through the
// same recordset variable.
Totals readTotals(fo::dao::Database& db)
{
    Totals t;
    auto rows = db.OpenRecordset("SELECT NumEch, MontantDev, MontantInteret, montantRglDev FROM Echeance", fo::dao::dbOpenSnapshot);
    for (; !rows->isEOF(); rows->MoveNext()) {
        // The key is taken through its text, whatever variant type the column returns.
        const int n = rows->value("NumEch").toString().toInt();
        // A due date's amount is its amount plus its interest, and the settled amount is compared
        // against this sum.
        t.dueAmount[n] = rows->value("MontantDev").toCurrency() + rows->value("MontantInteret").toCurrency();
        t.settled[n] = rows->value("montantRglDev").toCurrency();
        // raw() gives the currency's exact stored value, so the digest compares amounts with no
        // rounding.
        t.rowDigest << "E" + QString::number(n) + ":" + QString::number(t.dueAmount[n].raw());
    }
    rows = db.OpenRecordset("SELECT NumRgl, MontantDev, montantpointe, FlAcompte FROM Reglement", fo::dao::dbOpenSnapshot);
    for (; !rows->isEOF(); rows->MoveNext()) {
        const int n = rows->value("NumRgl").toString().toInt();
        t.paymentAmount[n] = rows->value("MontantDev").toCurrency();
        t.matched[n] = rows->value("montantpointe").toCurrency();
        t.downPayment[n] = rows->value("FlAcompte").toBool();
        t.rowDigest << "R" + QString::number(n) + ":" + QString::number(t.paymentAmount[n].raw());
    }
    rows = db.OpenRecordset("SELECT NumRgl, NumEch, MontantRgl, MontantECh FROM Lien", fo::dao::dbOpenSnapshot);
    for (; !rows->isEOF(); rows->MoveNext()) {
        const int payment = rows->value("NumRgl").toString().toInt();
        const int due = rows->value("NumEch").toString().toInt();
        // One payment or due date can have several links, so their amounts are accumulated rather
        // than assigned.
        t.linkPayment[payment] += rows->value("MontantRgl").toCurrency();
        t.linkDue[due] += rows->value("MontantECh").toCurrency();
        // A link's digest entry holds only its two ends, not its amounts.
        t.rowDigest << "L" + QString::number(payment) + "/" + QString::number(due);
        ++t.links;
    }
    return t;
}

TEST_F(DemoFolderTest, DemoTotalsKeepTheAmountRules)
{
    auto db = open(data + "DEMO/Vestrel.mdb");
    const Totals t = readTotals(*db);
    db->Close();
    // These lower bounds make sure the rules below are checked on a company of some size.
    EXPECT_GE(t.dueAmount.size(), 200);
    EXPECT_GE(t.paymentAmount.size(), 100);
    EXPECT_GE(t.links, 100);

    int open = 0, partly = 0;
    for (auto it = t.settled.begin(); it != t.settled.end(); ++it) {
        const int n = it.key();
        // A due date's settled amount must equal the sum of its links. For a due date with no
        // link, value() gives a default Currency to compare with.
        EXPECT_EQ(it.value(), t.linkDue.value(n)) << "due date " << n;
        EXPECT_LE(it.value().raw(), t.dueAmount[n].raw()) << "due date " << n;
        // open counts due dates with nothing settled, and partly counts those settled in part. The
        // demo must contain both kinds.
        open += it.value().raw() == 0;
        partly += it.value().raw() > 0 && it.value() != t.dueAmount[n];
    }
    EXPECT_GT(open, 0);
    EXPECT_GT(partly, 0);
    for (auto it = t.matched.begin(); it != t.matched.end(); ++it) {
        const int n = it.key();
        // A payment's matched amount must equal the sum of its links and never exceed its own
        // amount.
        EXPECT_EQ(it.value(), t.linkPayment.value(n)) << "payment " << n;
        EXPECT_LE(it.value().raw(), t.paymentAmount[n].raw()) << "payment " << n;
        if (t.downPayment[n]) {
            EXPECT_EQ(it.value().raw(), 0) << "down payment " << n; // down payments keep no links
        }
    }
    // These two loops catch links whose due date or payment has no row.
    for (auto it = t.linkDue.begin(); it != t.linkDue.end(); ++it)
        EXPECT_TRUE(t.settled.contains(it.key())) << "link to a missing due date " << it.key();
    for (auto it = t.linkPayment.begin(); it != t.linkPayment.end(); ++it)
        EXPECT_TRUE(t.matched.contains(it.key())) << "link to a missing payment " << it.key();
}

// A demo that looks lived in: most customer cheques went to the bank, the last ones wait; each
// remittance is the sum of its cheques, made after they came and cashing them at its date.
TEST_F(DemoFolderTest, SomeCustomerChequesAreRemittedAndTheLastOnesWait)
{
    auto db = open(data + "DEMO/Vestrel.mdb");
    // Only customer ('C') payments with ModeP 'C' are read, ordered by receipt date.
    auto cheques = db->OpenRecordset("SELECT Numremise, TypeRemise, MontantDev, DateR, DateE FROM Reglement "
                                     "WHERE TypeTiers = 'C' AND ModeP = 'C' ORDER BY DateR, NumRgl");
    QMap<int, Currency> sums;
    int waiting = 0;
    int remitted = 0;
    QMap<int, double> latestCheque;
    QMap<int, double> cashed;
    for (; !cheques->isEOF(); cheques->MoveNext()) {
        const int number = cheques->value(0).toLong();
        // A remittance number of 0 marks a cheque that is still waiting.
        if (number == 0) {
            ++waiting;
            continue;
        }
        ++remitted;
        // Every remitted cheque must carry remittance type "S".
        EXPECT_EQ(cheques->value(1).toString(), "S");
        sums[number] += cheques->value(2).toCurrency();
        // For each remittance, latestCheque keeps the latest receipt date among its cheques.
        latestCheque[number] = std::max(latestCheque.value(number), cheques->value(3).toDate().serial());
        // The cheques of one remittance are cashed on one day.
        const double cashedOn = cheques->value(4).toDate().serial();
        // The first cheque of a remittance finds no entry and compares its own date with itself.
        // Each later cheque must carry that same cashing date.
        EXPECT_EQ(cashed.value(number, cashedOn), cashedOn) << "remittance " << number;
        cashed[number] = cashedOn;
    }
    EXPECT_GT(remitted, 0);
    // At least three cheques must still be waiting.
    EXPECT_GE(waiting, 3);
    auto remittances = db->OpenRecordset("SELECT Numero, Date, Montant, ModeP, Banque, Option, Devise FROM Remise ORDER BY Numero");
    int count = 0;
    for (; !remittances->isEOF(); remittances->MoveNext()) {
        const int number = remittances->value(0).toLong();
        // Read in Numero order, the remittances must be numbered 1, 2, 3 and so on, with no gap.
        EXPECT_EQ(number, ++count);
        // A remittance's amount must equal the sum of its cheques' amounts.
        EXPECT_EQ(remittances->value(2).toCurrency(), sums.value(number)) << "remittance " << number;
        const double date = remittances->value(1).toDate().serial();
        // The remittance must be dated no earlier than its latest cheque and no later than today,
        // and on the day its cheques were cashed.
        EXPECT_GE(date, latestCheque.value(number)) << "remittance " << number;
        EXPECT_LE(date, fo::vb::Today().serial());
        EXPECT_EQ(date, cashed.value(number)) << "remittance " << number;
        // The four columns are joined and compared as one text.
        EXPECT_EQ(remittances->value(3).toString() + remittances->value(4).toString() + remittances->value(5).toString()
                + remittances->value(6).toString(),
            "CBQ1SE");
    }
    // There must be as many remittance rows as distinct remittance numbers found on the cheques.
    EXPECT_EQ(count, sums.size());
    db->Close();
}

TEST_F(DemoFolderTest, SameSeedSameRows)
{
    // The copy is made in a separate directory, so the shared folder stays as generated.
    QTemporaryDir other;
    ASSERT_TRUE(QFile::copy(data + "Vestrel.mdb", other.path() + "/Vestrel.mdb"));
    auto copy = open(other.path() + "/Vestrel.mdb");
    // fillCompany is run on a copy of the root reference database. Its rows must come out
    // identical to the demo company's, row by row.
    DemoData::fillCompany(*copy);
    const Totals again = readTotals(*copy);
    copy->Close();
    auto db = open(data + "DEMO/Vestrel.mdb");
    const Totals first = readTotals(*db);
    db->Close();
    EXPECT_EQ(again.rowDigest, first.rowDigest);
}

TEST_F(DemoFolderTest, LinkedDatabasesComeFromTheirStructures)
{
    // The installation knows three linked databases. Each has a letter, a file name and one
    // structure file.
    const auto linked = InstallationData(FO_SOURCE_DIR).linkedDatabases();
    ASSERT_EQ(linked.size(), 3);
    QTemporaryDir folder;
    for (const auto& database : linked) {
        SCOPED_TRACE(database.fileName.toStdString());
        // The installation's file name must match the file name the link code derives from the
        // same letter.
        EXPECT_EQ(database.fileName, fo::link::SourceAppDatabase(database.letter));
        const QString path = folder.path() + "/" + database.fileName;
        // Each linked database is written into a fresh folder and must report no error.
        ASSERT_EQ(InstallationData(FO_SOURCE_DIR).writeLinkedDatabase(database.letter, path), "");
        const auto structure = fo::dao::StructureReader::readFile(database.structureFile);
        ASSERT_TRUE(structure);
        auto db = open(path);
        EXPECT_EQ(fo::dao::StructureCheck::differences(*db, *structure), QStringList());
        db->Close();
    }
    // An unknown letter such as "G" must be refused with a non-empty message.
    EXPECT_NE(InstallationData(FO_SOURCE_DIR).writeLinkedDatabase("G", folder.path() + "/X.MDB"), "");
}

// The demo company's master application holds its third parties and the documents of its due dates.
TEST_F(DemoFolderTest, DemoCompanyIsLinkedToItsMaster)
{
    // The company's settings name OSTRAL as its master, and the master's database lies in the
    // folder of that name.
    EXPECT_EQ(fo::win::PrivateProfile(data + "DEMO/Ste.ini").read("AppClient", "Maitre"), "OSTRAL");
    auto master = open(data + "OSTRAL/OSTRAL.MDB");
    auto company = open(data + "DEMO/Vestrel.mdb");
    QSet<QString> documents;
    // The document codes of both invoice tables of the master are collected into one set.
    for (const char* table : { "Facture", "FactureFour" })
        for (auto rs = master->OpenRecordset(QString("SELECT Code FROM ") + table, fo::dao::dbOpenSnapshot); !rs->isEOF();
             rs->MoveNext())
            documents.insert(rs->value(0).toString());
    QMap<QString, Currency> open;
    int dueDates = 0;
    // Every due date must come from application "E" and point, through NumGest, to a master
    // document. The amount still open is added up per third-party code.
    for (auto rs = company->OpenRecordset(
             "SELECT Provapp, NumGest, Code, MontantDev, montantRglDev FROM Echeance", fo::dao::dbOpenSnapshot);
         !rs->isEOF(); rs->MoveNext()) {
        ++dueDates;
        EXPECT_EQ(rs->value("Provapp").toString(), "E");
        EXPECT_TRUE(documents.contains(rs->value("NumGest").toString())) << rs->value("NumGest").toString().toStdString();
        open[rs->value("Code").toString()] += rs->value("MontantDev").toCurrency() - rs->value("montantRglDev").toCurrency();
    }
    // The master must hold as many distinct documents as the company has due dates.
    EXPECT_EQ(documents.size(), dueDates);
    int parties = 0;
    // Each customer's or supplier's balance in the master must equal the amount still open on its
    // due dates. Codes without due dates compare with a default Currency.
    for (const char* table : { "Client", "Fournisseur" })
        for (auto rs = master->OpenRecordset(QString("SELECT Code, Solde FROM ") + table, fo::dao::dbOpenSnapshot);
             !rs->isEOF(); rs->MoveNext(), ++parties)
            EXPECT_EQ(rs->value("Solde").toCurrency(), open.value(rs->value("Code").toString()));
    // Every third party of the master is counted once, and the count must equal the number of
    // codes that have due dates.
    EXPECT_EQ(parties, open.size());
    master->Close();
    company->Close();
}

TEST_F(DemoFolderTest, ProgramStartsWithTheDemoCompanyOpen)
{
    using fo::core::programState;
    using fo::core::stationState;
    QTemporaryDir machine;
    // The machine folder's identity file holds the single line "DEMO".
    QFile id(machine.path() + "/Vestrel.dat");
    ASSERT_TRUE(id.open(QIODevice::WriteOnly));
    id.write("DEMO\r\n");
    id.close();
    // Global program and station state are reset, so nothing left by another test reaches the
    // startup.
    programState() = fo::core::ProgramState();
    stationState() = fo::core::StationState();
    stationState().machineFolder = machine.path();

    fo::forms::ScopedModalAnswers answers { true };
    QStringList shown;
    // Every modal window the startup reaches is recorded by object name and title, and the test
    // expects none.
    fo::forms::ModalAnswers::setHandler([&](QWidget* w) {
        shown << w->objectName() + ":" + w->windowTitle();
        return false;
    });
    // The error services, company hooks and shared utilities are saved here, because the install
    // calls below replace them. They are put back at the end of the test.
    const fo::core::ErrorServices keptErrorServices = fo::core::errorServices();
    fo::core::InstallErrorServices();
    fo::app::StartupServices services;
    const fo::app::CompanyHooks keptHooks = fo::app::companyHooks();
    const fo::app::SharedUtilityServices keptUtilities = fo::app::sharedUtilityServices();
    fo::app::InstallCompanyServices(services);
    fo::link::InstallLinkServices();
    fo::app::InstallPleaseWaitPointer(services);
    QString title;
    QString company;
    QString retention;
    bool attached = false;
    // The loading step is wrapped: the program's own loading runs first, then the checks are
    // queued.
    const auto loading = services.traitementChargement;
    services.traitementChargement = [&] {
        loading();
        // The zero-delay timer runs once the event loop is running. Each menu window found then
        // has its state recorded, and MenuQuitter closes it, which lets Main return.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* menu = qobject_cast<fo::app::frmMenu*>(w)) {
                    title = menu->windowTitle();
                    company = programState().companyCode;
                    retention = fo::link::companySettings().CompteRetenue;
                    if (const auto& db = fo::core::dataAccessSettings().companyDatabase)
                        attached = db->tableExists("Client") && db->tableDef("Client").isAttached();
                    menu->MenuQuitter();
                }
        });
    };
    fo::win::FakeLauncher launcher;
    fo::core::NoDatabaseTransactions transactions;
    fo::app::StartupEnvironment env;
    env.services = &services;
    env.launcher = &launcher;
    env.databaseTransactions = &transactions;
    env.programFolder = machine.path();
    env.screenSize = [] { return QSize(1024, 768); };
    // Any system message is recorded in shown as well, so it also fails the empty-list check.
    env.systemMessage = [&](const QString& text, const QString&) { shown << "system:" + text; };
    env.adjustInit = [](fo::core::InitEnvironment& init) { init.freeDiskSpace = [](const QString&) { return -1; }; };
    fo::app::Startup startup(env);
    // "/CH:" gives the generated folder as the data folder, and Main must return 0 after the menu
    // quits.
    EXPECT_EQ(startup.Main({ "/DEBUG", "/CH:" + data }), 0);

    EXPECT_EQ(company, "DEMO");
    EXPECT_EQ(title, "Fondral Ovardin [Démo Bâtiment SARL]");
    EXPECT_EQ(shown, QStringList());
    // The link check found the master: its record, its tables, and its letter kept at closing.
    EXPECT_EQ(retention, "4117");
    EXPECT_TRUE(attached);
    // The closing writes the master's letter into the company's settings.
    EXPECT_EQ(fo::win::PrivateProfile(data + "DEMO/Ste.ini").read("RELATION", "AncienMaitre"), "E");
    fo::app::companyHooks() = keptHooks;
    fo::app::sharedUtilityServices() = keptUtilities;
    // After closing, the station's last-company entry still reads "-DEMO".
    EXPECT_EQ(fo::win::PrivateProfile(data + "Vestrel.ini").read("Poste : 00", "DerSoc"), "-DEMO");
    fo::core::errorServices() = keptErrorServices;
    // Global state is reset again, so the open company does not leak into later tests.
    programState() = fo::core::ProgramState();
    stationState() = fo::core::StationState();
}

} // namespace

// The cash remittance in euros counts notes and coins at once: every company is copied from the
// reference, the demo too.
TEST_F(DemoFolderTest, EveryCompanyHasTheEuroNotesAndCoins)
{
    // The root reference database and the demo company's copy must hold the same rows.
    for (const QString& file : { data + "Vestrel.mdb", data + "DEMO/Vestrel.mdb" }) {
        SCOPED_TRACE(file.toStdString());
        auto db = open(file);
        auto rs = db->OpenRecordset("SELECT Count(*), Sum(Valeur) FROM PieceBillet WHERE Code >= 25 AND Code <= 48",
            fo::dao::dbOpenSnapshot);
        // The codes 25 to 48 must give 24 rows whose values add up to exactly 888.88.
        EXPECT_EQ(rs->value(0).toLong(), 24);
        EXPECT_EQ(rs->value(1).toCurrency(), *Currency::parse(QStringLiteral("888.88")));
        auto note = db->OpenRecordset("SELECT Libelle, Valeur FROM PieceBillet WHERE Code = 28", fo::dao::dbOpenSnapshot);
        EXPECT_EQ(note->value(0).toString(), QStringLiteral("Billet 50"));
        // Both recordsets are released before the database is closed, so neither outlives it.
        rs.reset();
        note.reset();
        db->Close();
    }
}
