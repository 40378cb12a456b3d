// The automation class on the demo folder: the company-folder members step by step, clients
// sharing the open company, reservations, and the queries on third parties.
#include "AutomationFixture.h"
#include "admin/backup/BackupEngine.h"
#include "automation/AutomationRecord.h"
#include "automation/AutomationServer.h"

#include "core/data/DataAccess.h"
#include "core/stations/StationTransactions.h"
#include "core/stations/StationWaiter.h"
#include "core/stations/TaskFile.h"
#include "core/stations/WorkspaceTransactions.h"
#include "app/users/UserStore.h"
#include "link/LinkHelpers.h"
#include "link/LockRetry.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "link/ThirdParties.h"
#include "receivables/ClsReg.h"
#include "remittance/RemittanceCancellation.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/Currency.h"
#include "platform/vb/DateTime.h"

#include "support/ChildProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <csignal>

using fo::automation::ClsZodUzu;
using fo::vb::Currency;
using fo::vb::DateSerial;
using fo::vb::Variant;

namespace {

// Another station: takes the transaction byte, says "pret", then settles due date args[2] by
// 40,00 after a while and commits, as a payment matched on its screen would.
int settleLaterChild(const QStringList& args)
{
    // The bounded waiter is handed to data access before the task file or the database is opened,
    // so every lock wait this station meets is bounded by it.
    fo::core::BoundedStationWaiter waiter;
    fo::core::dataAccessSettings().waiter = &waiter;
    fo::core::TaskFile tasks(args.at(0), waiter);
    // Each stage exits with its own code (4 task file, 3 transaction, 2 commit), so a nonzero exit
    // code read by the parent says where this station stopped.
    if (!tasks.OpenTaskFile().ok() || !tasks.InitTache())
        return 4;
    fo::core::WorkspaceTransactions engine(fo::dao::DBEngine::instance().Workspaces());
    fo::core::StationTransactions transactions(tasks, engine, waiter);
    // The parent holds the same company open, so the database may be locked at first; the open is
    // tried again for as long as it is locked.
    auto db = fo::link::RetryWhileLocked([&] { return fo::core::OpenDatabase(args.at(1)); });
    if (transactions.BeginTransaction() != fo::core::StatusOk)
        return 3;
    // "pret" is printed only after BeginTransaction succeeded: the parent waits for it and starts
    // its deletion only then, so its check runs while this station holds the transaction.
    std::fputs("pret\n", stdout);
    std::fflush(stdout);
    // The pause keeps the transaction open while the parent's EcheancesSuppr runs, so the parent's
    // check and this update overlap in time.
    QThread::msleep(1500);
    // args[2] is the NumEch the parent passed; 40 settled on it makes that due date partly paid,
    // which the parent's checked deletion must then respect.
    db->Execute("UPDATE Echeance SET montantRglDev = 40 WHERE NumEch = " + args.at(2));
    if (transactions.CommitTransaction(true) != fo::core::StatusOk)
        return 2;
    fo::core::CloseDatabase(db);
    // Gives back this station's slot in the task file, so no entry of the child outlives it.
    tasks.ReleaseStationSlot();
    return 0;
}
FO_CHILD_MAIN(settleLater, settleLaterChild);

// Another station asks for an exclusive task of company args[1] (the reorganisation's, which no
// entry of the company may stand against): 0 granted, 5 refused.
int exclusiveTaskChild(const QStringList& args)
{
    fo::core::BoundedStationWaiter waiter;
    fo::core::TaskFile tasks(args.at(0), waiter);
    if (!tasks.OpenTaskFile().ok() || !tasks.InitTache())
        return 4;
    // The company must be set before RegisterTask, so that the task is asked on args[1]'s company
    // and meets any entry standing on it.
    tasks.SetTaskCompany(args.at(1));
    const fo::core::TaskRegistration asked = tasks.RegisterTask(QStringLiteral("40"), QStringLiteral("{"));
    // The entry goes to stderr, which the parent prints when the exit code is not 0, so a refusal
    // shows what was registered.
    std::fputs(qPrintable(asked.entry + QLatin1Char('\n')), stderr);
    tasks.ReleaseStationSlot();
    // 0 granted, 5 refused; 4 from above means the task file itself could not be opened, which the
    // parent also reads as a failure.
    return asked.registered() ? 0 : 5;
}
FO_CHILD_MAIN(exclusiveTask, exclusiveTaskChild);

class AutomationTest : public fotest::AutomationFixture { };

TEST_F(AutomationTest, DossierOuvreStepByStep)
{
    // One row is one DossierOuvre call on a fresh client, with the client's identity, the folder
    // asked, and what the call must answer and trace.
    struct Row {
        const char* name;
        const char* appClient;
        bool repert;
        const char* machine;
        const char* dossier;
        bool creation;
        bool result;
        const char* errorEnd; // the end of Meserreur
        const char* step; // the last step traced
    };
    const Row rows[] = {
        { "no client", "", true, "P1", "DEMO", false, false, "identifiant manquant (nom client)", "AppclientVide" },
        { "no client folder", "OSTRAL", false, "P1", "DEMO", false, false, "identifiant manquant (répertoire client)",
            "repclientVide" },
        { "no user", "OSTRAL", true, "", "DEMO", false, false, "@Le nom de l'utilisateur n'a pas été défini.", "utilVide" },
        { "blank folder", "OSTRAL", true, "P1", "   ", false, false, "dans les renseignements généraux.", "DossierVide" },
        { "parent folder", "OSTRAL", true, "P1", "..", true, false, "sans point, séparateur ni espace autour.", "DossierIncorrect" },
        { "escaping path", "OSTRAL", true, "P1", "../../etc", true, false, "sans point, séparateur ni espace autour.",
            "DossierIncorrect" },
        { "absolute path", "OSTRAL", true, "P1", "/tmp", true, false, "sans point, séparateur ni espace autour.",
            "DossierIncorrect" },
        { "missing folder", "OSTRAL", true, "P1", "ABSENT", false, false, "@Veuillez rétablir le chemin avec Fondral Ovardin",
            "Repertinexistant" },
        { "other accounting folder", "OSTRAL", false, "P1", "DEMO", false, false,
            "@au dossier de Comptabilité OSTRAL, du répertoire@/ailleurs/AUTRE\\", "Lienincorrect" },
        { "opened", "OSTRAL", true, "P1", "DEMO", false, true, "", "Ok" },
        { "only closes", "OSTRAL", true, "P1", "", false, true, "", "dossiervide" },
    };
    // Each row builds its own client, so no identity or open folder set by one row carries into
    // the next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClsZodUzu z;
        ASSERT_TRUE(z.usable()) << z.Meserreur().toStdString();
        z.setAppClient(row.appClient);
        // A true repert gives the client the master's own OSTRAL folder in the data tree; a false
        // one leaves it unset, except for the "other accounting folder" row, which points it at a
        // folder outside the data tree.
        if (row.repert)
            z.setAppClientRepert(data + "OSTRAL");
        else if (QString(row.name) == "other accounting folder")
            z.setAppClientRepert("/ailleurs/AUTRE");
        z.setUtilisateurMachine(row.machine);
        // The three path rows ask for a creation, so a refusal that came too late would have made
        // a folder; the check after the loop looks for one.
        EXPECT_EQ(z.DossierOuvre(row.dossier, row.creation), row.result);
        if (*row.errorEnd)
            EXPECT_TRUE(z.Meserreur().endsWith(QString(row.errorEnd))) << z.Meserreur().toStdString();
        else
            EXPECT_EQ(z.Meserreur(), "");
        // The traced step is compared only for rows that name a client; the "no client" row is
        // checked by its message alone.
        if (*row.appClient) {
            EXPECT_EQ(trace("sub-txt"), row.step);
        }
        // Dossier() names the folder only after a successful opening of a named folder: the "only
        // closes" row succeeds with an empty name and so leaves it empty, like every refusal.
        EXPECT_EQ(z.Dossier(), row.result && *row.dossier ? QString(row.dossier) : QString());
        EXPECT_EQ(static_cast<bool>(company()), row.result && *row.dossier);
    }
    // "../etc" from the data folder is where the escaping row's creation would have landed.
    EXPECT_FALSE(QFileInfo::exists(data + "../etc")) << "nothing made outside the data folder";
    EXPECT_FALSE(static_cast<bool>(company())) << "the last client gone, the company is closed";
}

TEST_F(AutomationTest, ClientsShareTheOpenCompanyButEachIsChecked)
{
    ClsZodUzu a;
    identify(a);
    ASSERT_TRUE(a.DossierOuvre("DEMO", false)) << a.Meserreur().toStdString();
    EXPECT_EQ(a.AppMaitre(), "OSTRAL");
    EXPECT_TRUE(a.NomDb().endsWith("DEMO/Vestrel.mdb"));
    EXPECT_GT(a.GetNumVersion(), 0);

    {
        ClsZodUzu b;
        // b's link points outside the data tree: even with DEMO already open by a, b's link is
        // checked on its own and refused, traced as Lienincorrect.
        identify(b, "POSTE2");
        b.setAppClientRepert("/ailleurs/AUTRE");
        EXPECT_FALSE(b.DossierOuvre("DEMO", false)) << "an open folder is no pass for a wrong link";
        EXPECT_EQ(trace("sub-txt"), "Lienincorrect");
        // identify is called again so that b gets back the fixture's default link before it tries
        // again.
        identify(b, "POSTE2");
        // Lower-case "demo" is accepted, as company codes ignore case; the step traced differs
        // from a fresh opening's "Ok" because DEMO is already the open folder.
        EXPECT_TRUE(b.DossierOuvre("demo", false));
        EXPECT_EQ(trace("sub-txt"), "G_Dossierdossier");
        // Another folder while the first client works in DEMO: refused, DEMO stays open.
        EXPECT_FALSE(b.DossierOuvre("AUTRE", false));
        EXPECT_TRUE(b.Meserreur().contains("est ouvert par un autre programme lié"));
        // b's closing leaves the company loaded, as a still holds it; after it b holds nothing, so
        // its DossierSupprime is refused.
        b.DossierFerme();
        EXPECT_TRUE(static_cast<bool>(company())) << "one client cannot close the company under another";
        EXPECT_FALSE(b.DossierSupprime());
    }
    EXPECT_TRUE(static_cast<bool>(company()));
    // a is the last holder: its closing unloads the company and empties its Dossier().
    a.DossierFerme();
    EXPECT_FALSE(static_cast<bool>(company()));
    EXPECT_EQ(a.Dossier(), "");
}

// The server's open company is shared, its doors are not: a client reaches it only through its
// own DossierOuvre, where its link and its user are checked.
TEST_F(AutomationTest, AClientThatNeverOpenedTheCompanyReachesNothingOfIt)
{
    ClsZodUzu a;
    identify(a);
    ASSERT_TRUE(a.DossierOuvre("DEMO", false)) << a.Meserreur().toStdString();
    ClsZodUzu b;
    identify(b, "POSTE2");
    const QString refused = "Aucun dossier n'est ouvert pour ce programme lié : appelez d'abord DossierOuvre.";
    // Pass 0 is a client that never opened the company, pass 1 the same client after opening and
    // closing it; both must be refused the same way.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "never opened" : "closed again");
        Currency d0, d1, d2, d3;
        // Every member below gives the same refusal before reading or writing any data of the
        // company.
        EXPECT_FALSE(b.Tiers_GetBalanceAgee(d0, d1, d2, d3, "OSTRAL", "C", "DUPONT"));
        EXPECT_EQ(b.Meserreur(), refused);
        QString app = "OSTRAL";
        Currency amount = Currency::fromUnits(25);
        EXPECT_FALSE(b.MisAJourTiers(app, "C", "FA", "DUPONT", amount, Variant(), "E"));
        EXPECT_EQ(b.Meserreur(), refused);
        EXPECT_FALSE(b.EcheancesSuppr(Variant(), Variant(QString("F")), Variant(QString("C")), Variant(QString("FA1"))));
        // AjouteTacheEchRgl returns its refusal as text; an empty string means granted.
        EXPECT_EQ(b.AjouteTacheEchRgl(0, 501), refused);
        EXPECT_FALSE(b.mayHandOutRecords());
        EXPECT_FALSE(b.DefinitMaitre());
        // A refused query gives a null recordset rather than an empty one.
        EXPECT_EQ(b.Tiers_GetRcsEncaiss("OSTRAL", "C", Variant(QString("DUPONT"))), nullptr);
        // b asks for the opposite of the current E10 preference; it must not change while b holds
        // no company, yet b keeps the wish.
        const QString multi = fo::app::startupServices().getPref("E10");
        b.setMultidevise(multi != "O");
        EXPECT_EQ(fo::app::startupServices().getPref("E10"), multi) << "the company's currencies are not its to set";
        EXPECT_EQ(b.Meserreur(), refused);
        if (pass == 0) {
            ASSERT_TRUE(b.DossierOuvre("DEMO", false)) << b.Meserreur().toStdString();
            // b's opening applies the wish it set before: E10 flips to the opposite of multi, "O"
            // if it was anything else, "N" if it was "O".
            EXPECT_EQ(fo::app::startupServices().getPref("E10"), multi != "O" ? "O" : "N")
                << "set before the opening, applied by it";
            // Once opened, b may hand out records and gets its reservation on 501.
            EXPECT_TRUE(b.mayHandOutRecords());
            EXPECT_EQ(b.AjouteTacheEchRgl(0, 501), "");
            b.DossierFerme();
            // b's closing leaves the company loaded for a, so pass 1 tests the refusal while the
            // company is open.
            ASSERT_TRUE(static_cast<bool>(company())) << "still the first client's";
        }
    }
    // a, which opened the company, sets E10 directly: true gives "O", false gives "N".
    EXPECT_TRUE(a.mayHandOutRecords());
    a.setMultidevise(true);
    EXPECT_EQ(fo::app::startupServices().getPref("E10"), "O");
    a.setMultidevise(false);
    EXPECT_EQ(fo::app::startupServices().getPref("E10"), "N");
}

// The server works with the rights of the user who opened the company: a client of another
// user would work under rights that are not its own.
TEST_F(AutomationTest, AClientOfAnotherUserIsNotLetInUnderTheOpenersRights)
{
    // The database is copied aside before users are written into it, so that the end of the test
    // can put it back unchanged.
    const QString file = data + "DEMO/Vestrel.mdb";
    const QString kept = data + "Vestrel-garde.mdb";
    ASSERT_TRUE(QFile::copy(file, kept));
    {
        auto db = fo::dao::DBEngine::instance().Workspaces().OpenDatabase(file);
        fo::app::UserStore users(db);
        ASSERT_TRUE(users.writeUser("ADMIN", "ADM", ""));
        ASSERT_TRUE(users.writeUser("SAISIE", "SAI", "/59/"));
        db->Close();
    }
    {
        ClsZodUzu a;
        identify(a);
        a.setUtilisateur("ADMIN");
        a.setMotdePasse("ADM");
        ASSERT_TRUE(a.DossierOuvre("DEMO", false)) << a.Meserreur().toStdString();
        ClsZodUzu b;
        identify(b, "POSTE2");
        b.setUtilisateur("SAISIE");
        b.setMotdePasse("SAI");
        // The company is open under ADMIN through a, so SAISIE is refused, and the message names
        // the user it is open under.
        EXPECT_FALSE(b.DossierOuvre("DEMO", false));
        EXPECT_TRUE(b.Meserreur().endsWith("ouvert sous l'utilisateur ADMIN par un autre programme lié."))
            << b.Meserreur().toStdString();
        EXPECT_FALSE(b.mayHandOutRecords());
        ClsZodUzu c;
        identify(c, "POSTE3");
        // Lower-case "admin" with ADMIN's password is let in: the user name is compared with the
        // opener's without regard to case.
        c.setUtilisateur("admin");
        c.setMotdePasse("ADM");
        EXPECT_TRUE(c.DossierOuvre("DEMO", false)) << "the same user shares the company";
    }
    // All three clients are gone at the end of the scope, so the company must be closed before its
    // file is replaced by the copy.
    ASSERT_FALSE(static_cast<bool>(company()));
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::rename(kept, file));
}

// Child: data folder. A restore of DEMO killed between its two renames.
int killedRestoreChild(const QStringList& args)
{
    // A staging folder is made for DEMO and given its Ste.Dat, so swapIn has something to move in
    // place of the company.
    const QString staging = fo::admin::BackupEngine::makeStaging(args.at(0) + "DEMO/");
    QFile::copy(args.at(0) + "DEMO/Ste.Dat", staging + "/Ste.Dat");
    // swapIn calls the callback between its two renames; SIGKILL there ends the process with DEMO
    // moved aside and the staging folder not yet in its place.
    fo::admin::BackupEngine::swapIn(staging, args.at(0) + "DEMO/", [] { ::raise(SIGKILL); });
    // Reached only when the callback never ran; the parent then sees a normal exit and stops.
    return 3; // the kill did not come
}
FO_CHILD_MAIN(killedRestore, killedRestoreChild);

// A restore killed between its renames leaves the company aside: a linked program's opening
// repairs it first, as every opening does.
TEST_F(AutomationTest, ALinkedProgramOpensACompanyWhoseRestoreWasKilledBetweenItsRenames)
{
    QProcess station;
    // The child must end by crashing and DEMO must be missing, or the state the opening is meant
    // to repair was never reached.
    station.start(fotest::selfExecutable(), fotest::childArguments("killedRestore", {data}));
    ASSERT_TRUE(station.waitForFinished(30000));
    ASSERT_EQ(station.exitStatus(), QProcess::CrashExit) << station.readAllStandardError().constData();
    ASSERT_FALSE(QFileInfo::exists(data + "DEMO")) << "the state a station killed there leaves";
    ClsZodUzu z;
    identify(z);
    // This client's opening must find the folder aside and bring DEMO back before opening it.
    EXPECT_TRUE(z.DossierOuvre("DEMO", false)) << z.Meserreur().toStdString();
    EXPECT_TRUE(static_cast<bool>(company()));
    // The repair leaves no DEMO.old behind.
    EXPECT_FALSE(QFileInfo::exists(data + "DEMO.old"));
    z.DossierFerme();
    // Staging folders left by the killed restore are removed so later tests find the data folder
    // as before.
    for (const QString& left : QDir(data).entryList({"DEMO.rst*"}, QDir::Dirs))
        QDir(data + left).removeRecursively();
}

// A refused opening or creation writes nothing: not into another program's folder, and no
// company half made under a name no opening takes.
TEST_F(AutomationTest, ARefusedOpeningOrCreationWritesNothing)
{
    // filesOf lists each file, hidden and system ones included, as name and size in name order, so
    // a file added, removed or resized in the folder changes the list.
    auto filesOf = [](const QString& folder) {
        QStringList files;
        for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
            files << f.fileName() + ":" + QString::number(f.size());
        return files;
    };
    // folders lists every subfolder of the data folder, hidden ones too, so a hidden building
    // folder left behind would show.
    auto folders = [] { return QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name); };
    const QStringList master = filesOf(data + "OSTRAL");
    const QStringList before = folders();
    // A name no opening takes is refused as such, before anything is made.
    const struct {
        const char* dossier;
        bool creation;
        bool badName;
    } cases[] = {{"OSTRAL", false, false}, {"OSTRAL", true, false}, {"ostral", false, false}, {"demo ", true, true},
        {"NEUF ", true, true}, {"A.B", true, true}};
    // The master's own folder, opened or created and in either case, is refused, but not for its
    // name; a trailing space or a dot makes a name no opening takes, refused with the message
    // starting "Le nom de dossier".
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dossier) + (c.creation ? " created" : " opened"));
        ClsZodUzu z;
        identify(z);
        EXPECT_FALSE(z.DossierOuvre(c.dossier, c.creation));
        EXPECT_FALSE(z.Meserreur().isEmpty());
        // badName decides which refusal is expected: the name message only for the last three
        // cases.
        EXPECT_EQ(z.Meserreur().startsWith("Le nom de dossier"), c.badName) << z.Meserreur().toStdString();
        EXPECT_FALSE(static_cast<bool>(company()));
        EXPECT_EQ(filesOf(data + "OSTRAL"), master);
        EXPECT_EQ(folders(), before);
    }
    // A company made under a good name that cannot be opened (the reference database damaged).
    const QString reference = data + "Vestrel.mdb";
    // The reference database is set aside and replaced by 8192 bytes of 'x', so a company created
    // from it gets a database that cannot be opened.
    ASSERT_TRUE(QFile::rename(reference, reference + ".kept"));
    {
        QFile damaged(reference);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(8192, 'x'));
    }
    ClsZodUzu z;
    identify(z);
    // The creation under the good name NEUF fails, and the data folder's subfolders are the same
    // as before: no NEUF and no building folder left.
    EXPECT_FALSE(z.DossierOuvre("NEUF", true));
    EXPECT_FALSE(z.Meserreur().isEmpty());
    EXPECT_EQ(folders(), before);
    // The damaged file is removed and the reference database put back for the other tests.
    ASSERT_TRUE(QFile::remove(reference));
    ASSERT_TRUE(QFile::rename(reference + ".kept", reference));
}

TEST_F(AutomationTest, FoldersAreCreatedRenamedListedAndDeletedWhole)
{
    ClsZodUzu z;
    identify(z);
    // A creation gives the new folder a database and a Ste.Dat, and records in Ste.ini the client
    // as Maitre.
    ASSERT_TRUE(z.DossierOuvre("NOUVEAU", true)) << z.Meserreur().toStdString();
    EXPECT_TRUE(QFileInfo::exists(data + "NOUVEAU/Vestrel.mdb"));
    EXPECT_TRUE(QFileInfo::exists(data + "NOUVEAU/Ste.Dat"));
    EXPECT_EQ(fo::win::PrivateProfile(data + "NOUVEAU/Ste.ini").read("AppClient", "Maitre"), "OSTRAL");
    // From the data folder, which each station may reach by its own path.
    EXPECT_EQ(fo::win::PrivateProfile(data + "NOUVEAU/Ste.ini").read("AppClient", "ostral"), "OSTRAL\\");
    // A company is built in a folder whose name starts with a point; none may remain once the
    // creation has succeeded.
    for (const QString& entry : QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        EXPECT_FALSE(entry.startsWith(".")) << "no building folder left: " << entry.toStdString();

    // AVEC.POINT holds a Ste.Dat as a company folder would, so only its point keeps it out of the
    // list.
    QDir().mkpath(data + "AVEC.POINT");
    QFile named(data + "AVEC.POINT/Ste.Dat");
    ASSERT_TRUE(named.open(QIODevice::WriteOnly));
    named.write("Pas une société\r\n");
    named.close();
    const QString list = z.DossierListe();
    EXPECT_FALSE(list.contains("AVEC.POINT")) << "names with a point are no companies";
    // Each entry of the list is the code, a space and the company's name, ended by QChar(255).
    EXPECT_TRUE(list.contains(QString("DEMO ") + fo::admin::DemoData::companyName() + QChar(255))) << list.toStdString();
    EXPECT_TRUE(list.contains("NOUVEAU "));

    // The new name DEMO is an existing company, refused with a message naming it.
    EXPECT_FALSE(z.DossierRenomme("DEMO"));
    EXPECT_EQ(z.Meserreur(), "Le répertoire DEMO existe déjà");
    // A name reaching outside the data folder is refused like any other bad name.
    EXPECT_FALSE(z.DossierRenomme("../X"));
    // The lower-case name is stored in capitals: Dossier() answers RENOMME, and the company is
    // open again under that name.
    ASSERT_TRUE(z.DossierRenomme("renomme")) << z.Meserreur().toStdString();
    EXPECT_EQ(z.Dossier(), "RENOMME");
    EXPECT_TRUE(static_cast<bool>(company())) << "reopened after the rename";
    EXPECT_FALSE(QFileInfo::exists(data + "NOUVEAU"));

    // Deletion takes the whole folder and leaves the client holding nothing; a second deletion
    // then has no folder to take.
    ASSERT_TRUE(z.DossierSupprime()) << z.Meserreur().toStdString();
    EXPECT_FALSE(QFileInfo::exists(data + "RENOMME"));
    EXPECT_EQ(z.Dossier(), "");
    EXPECT_FALSE(z.DossierSupprime());
    EXPECT_EQ(z.Meserreur(), "Pas de dossier à supprimer.");
}

// The rename ends by reopening the company: when that fails (here another station protected it
// meanwhile), the client is told, and is left with no company it could believe open.
TEST_F(AutomationTest, ARenameWhoseReopeningFailsIsNoSuccess)
{
    ClsZodUzu z;
    identify(z);
    ASSERT_TRUE(z.DossierOuvre("NOUVEAU", true)) << z.Meserreur().toStdString();
    {
        auto db = fo::dao::DBEngine::instance().Workspaces().OpenDatabase(data + "NOUVEAU/Vestrel.mdb");
        fo::app::UserStore users(db);
        ASSERT_TRUE(users.writeUser("ADMIN", "ADM", ""));
        db->Close();
    }
    EXPECT_FALSE(z.DossierRenomme("RENOMME"));
    // The failure is told with the new name, RENOMME, in the message.
    EXPECT_TRUE(z.Meserreur().contains("RENOMME")) << z.Meserreur().toStdString();
    // The folder was renamed on disk, yet the client is left with no company loaded, no Dossier()
    // and no records to hand out.
    EXPECT_TRUE(QFileInfo::exists(data + "RENOMME/Vestrel.mdb")) << "the rename itself was done";
    EXPECT_FALSE(static_cast<bool>(company()));
    EXPECT_EQ(z.Dossier(), "");
    EXPECT_FALSE(z.mayHandOutRecords());

    // With ADMIN's name and password the renamed company opens again, and is deleted so no company
    // is left for the next tests.
    z.setUtilisateur("ADMIN");
    z.setMotdePasse("ADM");
    ASSERT_TRUE(z.DossierOuvre("RENOMME", false)) << z.Meserreur().toStdString();
    ASSERT_TRUE(z.DossierSupprime()) << z.Meserreur().toStdString();
}

// A deletion refused reopens the company: when that fails (here its master's folder is gone),
// the client is told and holds nothing, instead of a folder it can neither use nor open again.
TEST_F(AutomationTest, ARefusedDeletionWhoseReopeningFailsLeavesNoCompanyHeld)
{
    ClsZodUzu z;
    identify(z);
    ASSERT_TRUE(z.DossierOuvre("NOUVEAU", true)) << z.Meserreur().toStdString();
    // A subfolder SOUS inside the company makes the deletion refused, as the expectation below
    // shows.
    ASSERT_TRUE(QDir().mkpath(data + "NOUVEAU/SOUS"));
    fo::win::PrivateProfile profile(data + "NOUVEAU/Ste.ini");
    // The link to OSTRAL is kept and rewritten to DISPARU\, a master's folder that does not exist,
    // so the reopening after the refusal fails.
    const QString linked = profile.read("AppClient", "OSTRAL");
    ASSERT_TRUE(profile.write("AppClient", "OSTRAL", "DISPARU\\").ok());
    EXPECT_FALSE(z.DossierSupprime());
    EXPECT_TRUE(z.Meserreur().contains("n'a pu être rouvert")) << z.Meserreur().toStdString();
    // The company's files stay on disk, but the client holds neither a company nor a folder name
    // nor records.
    EXPECT_TRUE(QFileInfo::exists(data + "NOUVEAU/Vestrel.mdb"));
    EXPECT_FALSE(static_cast<bool>(company()));
    EXPECT_EQ(z.Dossier(), "");
    EXPECT_FALSE(z.mayHandOutRecords());

    // With the link put back, the company opens, and once SOUS is removed its deletion succeeds.
    ASSERT_TRUE(profile.write("AppClient", "OSTRAL", linked).ok());
    ASSERT_TRUE(z.DossierOuvre("NOUVEAU", false)) << z.Meserreur().toStdString();
    ASSERT_TRUE(QDir(data + "NOUVEAU/SOUS").removeRecursively());
    ASSERT_TRUE(z.DossierSupprime()) << z.Meserreur().toStdString();
}

// The company stays loaded for the clients left when the one that opened it goes: none of
// them opened it, so none may delete or rename it.
TEST_F(AutomationTest, OnlyAClientThatOpenedTheCompanyDeletesOrRenamesIt)
{
    // b is made before a and outlives it, so it is the client left when a goes.
    ClsZodUzu b;
    identify(b, "POSTE2");
    {
        ClsZodUzu a;
        identify(a);
        ASSERT_TRUE(a.DossierOuvre("NOUVEAU", true)) << a.Meserreur().toStdString();
    }
    // a is destroyed at the end of its scope; the company stays loaded because b remains.
    ASSERT_TRUE(static_cast<bool>(company()));
    // b never opened the company itself, so its deletion and its rename are both refused and the
    // files stay where they were.
    EXPECT_FALSE(b.DossierSupprime());
    EXPECT_TRUE(QFileInfo::exists(data + "NOUVEAU/Vestrel.mdb"));
    EXPECT_FALSE(b.DossierRenomme("AILLEURS"));
    EXPECT_FALSE(QFileInfo::exists(data + "AILLEURS"));
    EXPECT_TRUE(QFileInfo::exists(data + "NOUVEAU/Vestrel.mdb"));

    // After its own opening b may delete the company.
    ASSERT_TRUE(b.DossierOuvre("NOUVEAU", false)) << b.Meserreur().toStdString();
    ASSERT_TRUE(b.DossierSupprime()) << b.Meserreur().toStdString();
}

// Company codes are folder names whose case does not count: a rename onto a company spelled in
// other letters would make two companies of one code.
TEST_F(AutomationTest, ARenameOntoACompanyInOtherLettersIsRefused)
{
    ClsZodUzu z;
    identify(z);
    ASSERT_TRUE(z.DossierOuvre("NOUVEAU", true)) << z.Meserreur().toStdString();
    // The folder "Autre", with a Ste.Dat in it, is a company whose code differs from AUTRE only in
    // its letters' case.
    QDir().mkpath(data + "Autre");
    QFile name(data + "Autre/Ste.Dat");
    ASSERT_TRUE(name.open(QIODevice::WriteOnly));
    name.write("Autre société\r\n");
    name.close();

    // "autre" is taken in capitals, AUTRE, which matches "Autre" when case is ignored, so the
    // rename is refused naming AUTRE.
    EXPECT_FALSE(z.DossierRenomme("autre"));
    EXPECT_EQ(z.Meserreur(), "Le répertoire AUTRE existe déjà");
    EXPECT_TRUE(QFileInfo::exists(data + "NOUVEAU/Vestrel.mdb"));
    // No AUTRE folder is made, which a file system that tells case apart would otherwise allow
    // beside "Autre".
    EXPECT_FALSE(QFileInfo::exists(data + "AUTRE"));
    EXPECT_EQ(z.Dossier(), "NOUVEAU");
    EXPECT_TRUE(static_cast<bool>(company())) << "reopened after the refusal";
    ASSERT_TRUE(z.DossierSupprime()) << z.Meserreur().toStdString();
    // Deleting NOUVEAU leaves "Autre" untouched; it is removed by hand afterwards.
    EXPECT_TRUE(QFileInfo::exists(data + "Autre/Ste.Dat"));
    QDir(data + "Autre").removeRecursively();
}

TEST_F(AutomationTest, ReservationsAndTheirTypes)
{
    ClsZodUzu z;
    identify(z);
    // With no company loaded at all, the refusal is "Aucun dossier n'est ouvert.", not the message
    // given to a client while another holds the company.
    EXPECT_EQ(z.AjouteTacheEchRgl(4, 77), "Aucun dossier n'est ouvert.") << "never granted without a company";
    ASSERT_TRUE(z.DossierOuvre("DEMO", false));
    // Type 4 is a type it accepts; 8 and -1 are refused, each message naming the type given.
    EXPECT_EQ(z.AjouteTacheEchRgl(4, 77), "");
    EXPECT_EQ(z.AjouteTacheEchRgl(8, 77), "Type de réservation incorrect (8).");
    EXPECT_EQ(z.AjouteTacheEchRgl(-1, 77), "Type de réservation incorrect (-1).");
    // The refusal is also the last failure the client reads.
    EXPECT_EQ(z.Meserreur(), "Type de réservation incorrect (-1).");
    // The reservation of type 4 on 77 is given back before the test ends.
    z.EnleveTacheEchRgl(4, 77);
    EXPECT_EQ(z.TitleExe(), "Fondral Ovardin");
    // OleTime answers 15000 by default; given 20000 it returns that value.
    EXPECT_EQ(z.OleTime(), 15000);
    EXPECT_EQ(z.OleTime(20000), 20000);
}

TEST_F(AutomationTest, AClientReleasesOnlyItsOwnReservationsAndAllOfThemWhenItGoes)
{
    ClsZodUzu first;
    identify(first);
    ASSERT_TRUE(first.DossierOuvre("DEMO", false));
    // second is held through a pointer so that it can be destroyed midway, without any call to
    // release.
    auto second = std::make_unique<ClsZodUzu>();
    identify(*second, "POSTE2");
    ASSERT_TRUE(second->DossierOuvre("DEMO", false));
    // second holds a reservation of type 0 on due date 501.
    ASSERT_EQ(second->AjouteTacheEchRgl(0, 501), "");
    // Releasing what another client holds releases nothing.
    first.EnleveTacheEchRgl(0, 501);
    // first is refused type 0 on 501, and also type 1, which is held along with it.
    EXPECT_NE(first.AjouteTacheEchRgl(0, 501), "");
    EXPECT_NE(first.AjouteTacheEchRgl(1, 501), "") << "the related type is held too";
    // A client that goes without releasing gives its reservations back.
    second.reset();
    EXPECT_EQ(first.AjouteTacheEchRgl(0, 501), "");
    // So does one that closes the company.
    ClsZodUzu third;
    identify(third, "POSTE3");
    // third is refused while first holds 501; first's DossierFerme gives it back and third's next
    // request is granted.
    ASSERT_TRUE(third.DossierOuvre("DEMO", false));
    EXPECT_NE(third.AjouteTacheEchRgl(0, 501), "");
    first.DossierFerme();
    EXPECT_EQ(third.AjouteTacheEchRgl(0, 501), "");
}

TEST_F(AutomationTest, ThePasswordIsNeverTraced)
{
    ClsZodUzu z;
    identify(z);
    // An unknown user with a password set: the opening's result is ignored, as only what reaches
    // the trace file matters.
    z.setUtilisateur("Inconnu");
    z.setMotdePasse("s3cr3t-Pw");
    z.DossierOuvre("DEMO", false);
    QFile file(ClsZodUzu::TraceFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("s3cr3t-Pw"));
    // The trace file lies under the fixture's state folder.
    EXPECT_TRUE(ClsZodUzu::TraceFile().startsWith(state.path()));
}

TEST_F(AutomationTest, BackupCheckSeesAnotherProgramHoldingTheCompany)
{
    ClsZodUzu z;
    identify(z);
    ASSERT_TRUE(z.DossierOuvre("DEMO", false));
    QStringList shown;
    auto show = [&shown](const QString& text, const QString& title) { shown << title + "|" + text; };
    {
        // A second handle on DEMO's database stays open while the check runs, so the check finds
        // the folder in use.
        auto other = fo::dao::DBEngine::instance().Workspaces().OpenDatabase(data + "DEMO/Vestrel.mdb");
        EXPECT_FALSE(fo::link::CheckFolderNotInUse(show));
        other->Close();
    }
    // Exactly one message was shown, titled Sauvegarde, with the folder-in-use text.
    EXPECT_EQ(shown, QStringList { "Sauvegarde|" + fo::link::FolderInUseText() });
    // The check releases the company to test the folder and opens it again afterwards.
    EXPECT_TRUE(static_cast<bool>(company())) << "open again after the check";
    // With the other handle closed, the check passes and shows nothing more.
    EXPECT_TRUE(fo::link::CheckFolderNotInUse(show));
    EXPECT_EQ(shown.size(), 1);
    EXPECT_TRUE(static_cast<bool>(company()));
}

// Third parties of the queries: their own codes, away from the demo's.
class AutomationQueriesTest : public fotest::AutomationFixture {
protected:
    // Each query test starts with the fixture's client holding DEMO and db as the company's
    // database.
    void SetUp() override
    {
        AutomationFixture::SetUp();
        z = std::make_unique<ClsZodUzu>();
        identify(*z);
        ASSERT_TRUE(z->DossierOuvre("DEMO", false)) << z->Meserreur().toStdString();
        db = company();
    }
    // Released in reverse of SetUp's order before the base class tears down.
    void TearDown() override
    {
        db.reset();
        z.reset();
        AutomationFixture::TearDown();
    }

    // Adds a due date of application E to a third party of account "4ZZ" plus its code; amount and
    // settled amount are in whole units, and the new NumEch is returned.
    long dueDate(const char* type, const char* code, const char* document, Variant issued, Variant due, int amount,
        int settled = 0, const char* mode = "C")
    {
        return addRow(*db, "Echeance",
            { { "TypeTiers", type }, { "Code", code }, { "Compte", QString("4ZZ") + code }, { "Provapp", "E" },
                { "provFic", "F" }, { "NumGest", document }, { "DateP", issued }, { "DateE", due }, { "ModeP", mode },
                { "CodeDevise", "E" }, { "MontantDev", Currency::fromUnits(amount) },
                { "montantRglDev", Currency::fromUnits(settled) } },
            "NumEch");
    }
    // Adds a payment with NumGest RGL whose DateR and DateE are both the paid day; extra values
    // are appended after these, and the new NumRgl is returned.
    long payment(const char* type, const char* code, const char* mode, Variant paid, int amount, Values extra = {})
    {
        Values v { { "TypeTiers", type }, { "Code", code }, { "Compte", QString("4ZZ") + code }, { "Provapp", "E" },
            { "provFic", "F" }, { "NumGest", "RGL" }, { "DateR", paid }, { "DateE", paid }, { "ModeP", mode },
            { "CodeDevise", "E" }, { "MontantDev", Currency::fromUnits(amount) } };
        v.insert(v.end(), extra.begin(), extra.end());
        return addRow(*db, "Reglement", v, "NumRgl");
    }
    // Links a payment to a due date with the same amount on both sides.
    void link(long numRgl, long numEch, int amount)
    {
        addRow(*db, "Lien",
            { { "NumRgl", Variant(int32_t(numRgl)) }, { "NumEch", Variant(int32_t(numEch)) },
                { "MontantRgl", Currency::fromUnits(amount) }, { "MontantECh", Currency::fromUnits(amount) } });
    }
    static Variant day(int y, int m, int d) { return Variant(DateSerial(y, m, d)); }

    std::unique_ptr<ClsZodUzu> z;
    std::shared_ptr<fo::dao::Database> db;
};

TEST_F(AutomationQueriesTest, AgedBalanceByThirtyDayPeriods)
{
    dueDate("C", "ZZAGE", "A1", day(2001, 1, 1), day(2001, 3, 1), 100);
    dueDate("C", "ZZAGE", "A2", day(2001, 1, 1), day(2001, 3, 15), 200, 50);
    dueDate("C", "ZZAGE", "A3", day(2001, 1, 1), day(2001, 5, 10), 300);
    dueDate("C", "ZZAGE", "A4", day(2001, 1, 1), day(2001, 7, 1), 400);
    dueDate("C", "ZZAGE", "A5", day(2001, 1, 1), day(2001, 2, 1), 7);
    dueDate("F", "ZZFOU", "B1", day(2001, 1, 1), day(2001, 3, 20), 80);
    Currency d0, d1, d2, d3;
    // D1 is 2001-03-01: A1 on it and A5 before it give 100 + 7 = 107; A2, 14 days later, gives 200
    // - 50 = 150; A3, 70 days later, gives 300 in d3; A4, 122 days later, falls in none of the
    // four.
    ASSERT_TRUE(z->Tiers_GetBalanceAgee(d0, d1, d2, d3, "OSTRAL", "C", "ZZAGE", day(2001, 3, 1)));
    EXPECT_EQ(d0, Currency::fromUnits(107)) << "due on or before D1";
    EXPECT_EQ(d1, Currency::fromUnits(150));
    EXPECT_EQ(d2, Currency::fromUnits(0));
    EXPECT_EQ(d3, Currency::fromUnits(300));
    // "zzfou" finds ZZFOU; B1, 19 days after D1, lands in d1 as -80.
    ASSERT_TRUE(z->Tiers_GetBalanceAgee(d0, d1, d2, d3, "OSTRAL", "F", "zzfou", day(2001, 3, 1)));
    EXPECT_EQ(d1, Currency::fromUnits(-80)) << "a supplier's amounts are negative; keys ignore case";
    // A due date without currency is in the company's.
    addRow(*db, "Echeance",
        { { "TypeTiers", "C" }, { "Code", "ZZSANS" }, { "Compte", "4ZZZZSANS" }, { "Provapp", "E" }, { "provFic", "F" },
            { "NumGest", "S1" }, { "DateP", day(2001, 1, 1) }, { "DateE", day(2001, 3, 1) }, { "ModeP", "C" },
            { "MontantDev", Currency::fromUnits(40) } });
    // The due date has no CodeDevise and still counts: 40 in d0.
    ASSERT_TRUE(z->Tiers_GetBalanceAgee(d0, d1, d2, d3, "OSTRAL", "C", "ZZSANS", day(2001, 3, 1)))
        << z->Meserreur().toStdString();
    EXPECT_EQ(d0, Currency::fromUnits(40));
    // A key holding a quote is a value, not SQL.
    ASSERT_TRUE(z->Tiers_GetBalanceAgee(d0, d1, d2, d3, "OSTRAL", "C", "X' OR '1'='1", day(2001, 3, 1)));
    EXPECT_EQ(d0 + d1 + d2 + d3, Currency());
}

// A contracts customer keeps its currency's code where the building trade keeps a Euro flag: a
// Euro customer's amounts stay in Euro.
TEST_F(AutomationQueriesTest, AgedBalanceOfAContractsCustomerInItsOwnCurrency)
{
    // The contracts application's database is built from its structure file, with customer ZZABE
    // in currency E and ZZABF in F.
    const QString folder = data + "ABONNEM/";
    QDir().mkpath(folder);
    {
        QString error;
        const auto structure
            = fo::dao::StructureReader::readFiles({ QString(FO_SOURCE_DIR) + "/data/linked/ABONNEM.struct" }, &error);
        ASSERT_TRUE(structure) << error.toStdString();
        auto contracts = fo::dao::StructureBuilder::create(
            fo::dao::DBEngine::instance().Workspaces(), folder + "ABONNEM.MDB", *structure);
        addRow(*contracts, "Client", { { "Code", "ZZABE" }, { "Nom", "Abonné en euros" }, { "Monnaie", "E" } });
        addRow(*contracts, "Client", { { "Code", "ZZABF" }, { "Nom", "Abonné en francs" }, { "Monnaie", "F" } });
        contracts->Close();
    }
    // The company is closed and opened again so that the SABELLE link written into Ste.ini is read
    // at opening; db is released first.
    db.reset();
    z->DossierFerme();
    const QString profile = data + "DEMO/Ste.ini";
    ASSERT_TRUE(fo::win::PrivateProfile(profile).write("AppClient", "SABELLE", folder).ok());
    ASSERT_TRUE(z->DossierOuvre("DEMO", false)) << z->Meserreur().toStdString();
    db = company();
    // Both customers get a due date of 100 from application T, each in currency E.
    for (const char* code : { "ZZABE", "ZZABF" })
        addRow(*db, "Echeance",
            { { "TypeTiers", "C" }, { "Code", code }, { "Provapp", "T" }, { "provFic", "F" }, { "NumGest", "AB1" },
                { "DateP", day(2001, 1, 1) }, { "DateE", day(2001, 3, 1) }, { "ModeP", "C" }, { "CodeDevise", "E" },
                { "MontantDev", Currency::fromUnits(100) } });
    Currency d0, d1, d2, d3;
    ASSERT_TRUE(z->Tiers_GetBalanceAgee(d0, d1, d2, d3, "SABELLE", "C", "ZZABE", day(2001, 3, 1)));
    // The Euro customer's 100 stays 100.
    EXPECT_EQ(d0, Currency::fromUnits(100));
    ASSERT_TRUE(z->Tiers_GetBalanceAgee(d0, d1, d2, d3, "SABELLE", "C", "ZZABF", day(2001, 3, 1)));
    // The Francs customer's amount comes back converted to its own currency, given here as a raw
    // value.
    EXPECT_EQ(d0, Currency::fromRaw(6559600)) << "in the Francs of the customer";
    // The link is removed so no later test finds SABELLE pointing to this folder.
    db.reset();
    z->DossierFerme();
    fo::win::PrivateProfile(profile).removeKey("AppClient", "SABELLE");
}

TEST_F(AutomationQueriesTest, BalancePostingAnswersWhatHappened)
{
    // Reads the Solde of the master's customer, which MisAJourTiers posts to.
    auto balanceOf = [&](const char* code) {
        fo::link::DescTiers map;
        std::unique_ptr<fo::dao::Recordset> tiers, address;
        EXPECT_TRUE(fo::link::FindThirdParty("E", "C", code, "", map, tiers, address, true));
        return tiers ? tiers->value("Solde").toCurrency() : Currency();
    };
    const Currency before = balanceOf("DUPONT");
    QString app = "OSTRAL";
    Currency amount = Currency::fromUnits(25);
    // MisAJourTiers takes the application by reference and rewrites it to "E"; DUPONT's balance
    // grows by the 25 posted.
    EXPECT_TRUE(z->MisAJourTiers(app, "C", "FA", "DUPONT", amount, Variant(), "E")) << z->Meserreur().toStdString();
    EXPECT_EQ(app, "E");
    EXPECT_EQ(balanceOf("DUPONT"), before + Currency::fromUnits(25));
    struct Case {
        const char* app;
        const char* type;
        const char* code;
    };
    // Nothing posted is never a success: a missing third party, the accounting (no balance kept),
    // a type the application does not know.
    for (const Case& c : { Case { "OSTRAL", "C", "NOBODY" }, Case { "KRALDEA", "C", "DUPONT" }, Case { "SABELLE", "F", "ABO1" },
             Case { "OSTRAL", "X", "DUPONT" } }) {
        QString a = c.app;
        Currency value = Currency::fromUnits(25);
        // Each case posts nothing and must say so with false and a message: no such customer, an
        // application keeping no balance, a type it does not know.
        EXPECT_FALSE(z->MisAJourTiers(a, c.type, "FA", c.code, value, Variant(), "E")) << c.app << c.type << c.code;
        EXPECT_FALSE(z->Meserreur().isEmpty()) << c.app << c.type << c.code;
    }
    // The failed cases left DUPONT's balance at the one posting of 25.
    EXPECT_EQ(balanceOf("DUPONT"), before + Currency::fromUnits(25));
}

TEST_F(AutomationQueriesTest, PaymentsQueryByTypeModesAndDates)
{
    // Customer ZZRQ: one invoice settled by a cheque and a credit note, a transfer not linked, a
    // cash payment, an unpaid cheque and a statement payment (left out).
    const long invoice = dueDate("C", "ZZRQ", "FA1", day(2001, 1, 1), day(2001, 2, 1), 500, 400);
    // Remitted, so that it counts whether or not collections wait for the remittance ("REMIS").
    const long cheque = payment("C", "ZZRQ", "C", day(2001, 1, 20), 300, { { "Numremise", Variant(int32_t(5)) } });
    // FA1 of 500 is matched by a remitted cheque of 300 and a credit note of 100; a transfer of 70
    // and a cash payment of 30 are unmatched; the unpaid cheque of 999 and the statement payment
    // of 888, provFic R, should not count.
    link(cheque, invoice, 300);
    const long credit = payment("C", "ZZRQ", "C", day(2001, 1, 25), 100, { { "FlAvoir", Variant(true) } });
    link(credit, invoice, 100);
    payment("C", "ZZRQ", "V", day(2001, 2, 10), 70);
    payment("C", "ZZRQ", "E", day(2001, 3, 10), 30);
    payment("C", "ZZRQ", "C", day(2001, 2, 15), 999, { { "FlImpaye", Variant(true) } });
    payment("C", "ZZRQ", "C", day(2001, 2, 16), 888, { { "provFic", "R" } });
    // Supplier ZZRF: a linked cheque and a transfer.
    const long bill = dueDate("F", "ZZRF", "FF1", day(2001, 1, 1), day(2001, 2, 1), 60, 60);
    // Supplier ZZRF: FF1 of 60 paid by a linked cheque of 60, and an unlinked transfer of 45.
    const long out = payment("F", "ZZRF", "C", day(2001, 1, 30), 60);
    link(out, bill, 60);
    payment("F", "ZZRF", "V", day(2001, 2, 2), 45);

    // Turns each row into "ProvFichier:NumDoc=Mt", plus "@" and DateReelle when that column
    // exists; a null recordset gives "error", so a refusal shows in the comparison.
    auto rows = [](std::unique_ptr<fo::dao::Recordset> rs) {
        QStringList out;
        if (!rs)
            return QStringList { "error" };
        for (; !rs->isEOF(); rs->MoveNext()) {
            QString row = rs->value("ProvFichier").toString() + ":" + rs->value("NumDoc").toString() + "="
                + rs->value("Mt").toCurrency().toString();
            if (rs->fieldIndex("DateReelle") >= 0)
                row += "@" + fo::vb::toQDate(rs->value("DateReelle").toDate()).toString("yyyy-MM-dd");
            out << row;
        }
        return out;
    };
    // Grouped: the matched amounts per document, credit notes negative; the unmatched transfer and
    // the cash payment count as their own documents.
    EXPECT_EQ(rows(z->Tiers_GetRcsPointages("OSTRAL", "C", Variant(QString("ZZRQ")))),
        (QStringList { "F:FA1=200", "F:RGL=100" }));
    // Grouped: FA1 is 300 - 100 = 200 and RGL is 70 + 30 = 100; January alone keeps the cheque of
    // 1/20 and the credit of 1/25, so FA1=200, while 70 and 30 fall in February and March.
    EXPECT_EQ(rows(z->Tiers_GetRcsPointages("OSTRAL", "C", Variant(QString("ZZRQ")), day(2001, 1, 1), day(2001, 1, 31))),
        (QStringList { "F:FA1=200" }));
    // The supplier gets FF1=60 alone; its unlinked transfer of 45 does not appear.
    EXPECT_EQ(rows(z->Tiers_GetRcsPointages("OSTRAL", "F", Variant(QString("ZZRF")))), (QStringList { "F:FF1=60" }));
    // Line by line, with the date the customer's money counts from.
    EXPECT_EQ(rows(z->Tiers_GetRcsEncaiss("OSTRAL", "C", Variant(QString("ZZRQ")))),
        (QStringList { "F:FA1=300@2001-01-20", "F:FA1=-100@2001-01-25", "F:RGL=70@2001-02-10", "F:RGL=30@2001-03-10" }));
    // A key built to break out of the SQL is only a value: no rows, yet a recordset, not an error.
    EXPECT_EQ(rows(z->Tiers_GetRcsEncaiss("OSTRAL", "C", Variant(QString("ZZ' OR ''='")))), QStringList {});
}

TEST_F(AutomationQueriesTest, DelaysUnpaidLastPaymentAndDeletability)
{
    const long d1 = dueDate("C", "ZZDL", "D1", day(2001, 1, 1), day(2001, 1, 31), 100, 100);
    const long d2 = dueDate("C", "ZZDL", "D2", day(2001, 1, 1), day(2001, 1, 31), 100, 100);
    link(payment("C", "ZZDL", "C", day(2001, 1, 11), 100, { { "DateE", day(2001, 1, 11) } }), d1, 100);
    link(payment("C", "ZZDL", "C", day(2001, 1, 21), 100, { { "DateE", day(2001, 1, 21) } }), d2, 100);
    payment("C", "ZZDL", "C", day(2001, 4, 2), 10, { { "FlImpaye", Variant(true) } });
    payment("C", "ZZDL", "C", day(2001, 4, 3), 10, { { "FlAcompte", Variant(true) }, { "NumGest", "D9" } });

    int planned = -1, real = -1;
    // planned is 30, from issue 1/1 to due 1/31; real averages the payments' days, 10 to 1/11 and
    // 20 to 1/21, giving 15.
    EXPECT_TRUE(z->Tiers_DelaiPaiement(planned, real, "OSTRAL", "C", "ZZDL", Variant()));
    EXPECT_EQ(planned, 30);
    EXPECT_EQ(real, 15);
    // An unknown customer gives false and sets both delays to 0.
    EXPECT_FALSE(z->Tiers_DelaiPaiement(planned, real, "OSTRAL", "C", "NOBODY", Variant()));
    EXPECT_EQ(planned + real, 0);

    // One unpaid payment, on 4/2; none in January; the last payment date is the deposit's, 4/3.
    EXPECT_EQ(z->Tiers_GetNbreImpaye("OSTRAL", "C", "ZZDL", Variant()), 1L);
    EXPECT_EQ(z->Tiers_GetNbreImpaye("OSTRAL", "C", "ZZDL", day(2001, 1, 1), day(2001, 1, 31)), 0L);
    EXPECT_EQ(z->Tiers_GetlastDateRgl("OSTRAL", "C", "ZZDL", Variant()).toDate(), DateSerial(2001, 4, 3));

    // Only D9, the deposit's document, has a deposit; D1 has none.
    EXPECT_TRUE(z->ExisteAcompte(Variant(), Variant(QString("F")), Variant(QString("C")), Variant(QString("D9"))));
    EXPECT_FALSE(z->ExisteAcompte(Variant(), Variant(QString("F")), Variant(QString("C")), Variant(QString("D1"))));

    // D1 is fully settled, so its due dates cannot be changed, with or without a type given.
    EXPECT_FALSE(z->IsEcheancesModifiables(Variant(), Variant(QString("F")), Variant(QString("C")), Variant(QString("D1"))));
    EXPECT_FALSE(z->IsEcheancesModifiables(Variant(), Variant(QString("F")), Variant(), Variant(QString("D1"))))
        << "no type given is a customer's document, not a document of no one";
    dueDate("C", "ZZDL", "D3", day(2001, 1, 1), day(2001, 1, 31), 100);
    // D3 has nothing settled, so its due dates can be changed.
    EXPECT_TRUE(z->IsEcheancesModifiables(Variant(), Variant(QString("F")), Variant(QString("C")), Variant(QString("D3"))));

    payment("C", "ZZPAY", "C", day(2001, 1, 11), 5);
    // ZZPAY has a payment and ZZDL due dates: both are refused, with the message naming what is
    // attached.
    EXPECT_FALSE(z->IsTiersSupprimable("C", "ZZPAY", Variant()));
    EXPECT_TRUE(z->Meserreur().startsWith("Des règlements sont rattachés à ce ")) << z->Meserreur().toStdString();
    EXPECT_FALSE(z->IsTiersSupprimable("C", "ZZDL", Variant()));
    EXPECT_TRUE(z->Meserreur().startsWith("Des échéances sont rattachées à ce "));
    EXPECT_TRUE(z->IsTiersSupprimable("C", "NOBODY", Variant()));
    // Lower-case codes find the same rows, so they are refused too.
    EXPECT_FALSE(z->IsTiersSupprimable("C", "zzdl", Variant())) << "codes compare as the database compares them";
    EXPECT_FALSE(z->IsTiersSupprimable("C", "zzpay", Variant()));

    // A failed count is an error, never 0.
    db.reset();
    fo::app::companySession().UnloadCompany();
    EXPECT_EQ(z->Tiers_GetNbreImpaye("OSTRAL", "C", "ZZDL", Variant()), std::nullopt);
    EXPECT_FALSE(z->Meserreur().isEmpty());
}

// An accounting entry's due dates (letter C): of kind "E" when the client names none, and kept
// when another station settles one between the client's check and the deletion.
TEST_F(AutomationQueriesTest, DeletingAnEntrysDueDatesChecksTheRowsAsStored)
{
    // An accounting entry's due date: Provapp C, provFic E, entry number NumEcr and its Numero in
    // the entry.
    auto entryDueDate = [this](int entry, int numero) {
        return addRow(*db, "Echeance",
            { { "TypeTiers", "C" }, { "Code", "ZZC" }, { "Compte", "411ZZC" }, { "Provapp", "C" }, { "provFic", "E" },
                { "NumEcr", Variant(int32_t(entry)) }, { "Numero", Variant(int16_t(numero)) },
                { "DateP", day(2001, 1, 1) }, { "DateE", day(2001, 1, 31) }, { "ModeP", "C" }, { "CodeDevise", "E" },
                { "MontantDev", Currency::fromUnits(100) } },
            "NumEch");
    };
    auto count = [this](int entry) {
        auto rs = db->OpenRecordset(QString("SELECT Count(*) FROM Echeance WHERE Provapp = 'C' AND NumEcr = %1").arg(entry),
            fo::dao::dbOpenSnapshot);
        return rs->value(0).toLong();
    };
    // The client names itself KRALDEB.
    z->setAppClient("KRALDEB");

    entryDueDate(7001, 1);
    entryDueDate(7001, 2);
    // The kind is not given and taken as E; with the check asked, both due dates of entry 7001 are
    // deleted.
    ASSERT_TRUE(z->EcheancesSuppr(Variant(), Variant(), Variant(QString("C")), Variant(int32_t(7001)), Variant(true)))
        << z->Meserreur().toStdString();
    EXPECT_EQ(count(7001), 0) << "deleted, as the client is told";

    entryDueDate(7002, 1);
    const long settled = entryDueDate(7002, 2);
    QProcess other;
    // The other station gets the data folder, the database and the second due date's NumEch, and
    // starts the deletion only after its "pret".
    other.start(fotest::selfExecutable(),
        fotest::childArguments("settleLater", { data, data + "DEMO/Vestrel.mdb", QString::number(settled) }));
    ASSERT_TRUE(other.waitForReadyRead(60000));
    ASSERT_EQ(other.readLine().trimmed(), "pret");
    // The other station settles one of the two due dates meanwhile, so the deletion with its check
    // is refused.
    EXPECT_FALSE(z->EcheancesSuppr(Variant(), Variant(QString("E")), Variant(QString("C")), Variant(int32_t(7002)),
        Variant(true)));
    ASSERT_TRUE(other.waitForFinished(60000));
    EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    // Once the other station commits, both due dates of entry 7002 are still there.
    EXPECT_EQ(count(7002), 2) << "the settled due date and its document stay whole";
}

// A client's date that is no date is told back, never raised out of the call: on the bus it
// would end the program serving it, the user's own included.
TEST_F(AutomationQueriesTest, ADateThatIsNoDateIsToldBackNotRaised)
{
    const Variant good = day(2001, 1, 1);
    const Variant key(QString("ZZDL"));
    for (const Variant& bad : { Variant(QString("pas une date")), Variant(QString("2001-02-30")) }) {
        SCOPED_TRACE(bad.toString().toStdString());
        Currency d0, d1, d2, d3;
        EXPECT_FALSE(z->Tiers_GetBalanceAgee(d0, d1, d2, d3, "OSTRAL", "C", "ZZDL", bad));
        EXPECT_TRUE(z->Meserreur().startsWith("Date incorrecte")) << z->Meserreur().toStdString();
        EXPECT_EQ(z->Tiers_GetRcsPointages("OSTRAL", "C", key, bad, good), nullptr);
        EXPECT_EQ(z->Tiers_GetRcsEncaiss("OSTRAL", "C", key, good, bad), nullptr);
        int planned = -1, real = -1;
        EXPECT_FALSE(z->Tiers_DelaiPaiement(planned, real, "OSTRAL", "C", "ZZDL", bad, good));
        EXPECT_EQ(z->Tiers_GetNbreImpaye("OSTRAL", "C", "ZZDL", good, bad), std::nullopt);
        EXPECT_TRUE(z->Tiers_GetlastDateRgl("OSTRAL", "C", "ZZDL", bad, good).isEmpty());
        EXPECT_TRUE(z->Meserreur().startsWith("Date incorrecte")) << z->Meserreur().toStdString();
    }
    // The last day there is: its later periods are past any date.
    Currency d0, d1, d2, d3;
    EXPECT_FALSE(z->Tiers_GetBalanceAgee(d0, d1, d2, d3, "OSTRAL", "C", "ZZDL", day(9999, 12, 31)));
    EXPECT_FALSE(z->Meserreur().isEmpty());
}

// Served by the program, a message the user's work shows midway lets a client's call in while
// that work's transaction is open: joined to it, a client's deletion told done would go back
// with the user's rollback.
TEST_F(AutomationQueriesTest, ServedByTheProgramNoCallJoinsTheUsersOpenTransaction)
{
    // Served marks the host as served by the program for this test only; its destructor clears the
    // mark even when an assertion ends the test early.
    struct Served {
        Served() { fo::automation::AutomationHost::instance().setServedByProgram(true); }
        ~Served() { fo::automation::AutomationHost::instance().setServedByProgram(false); }
    } served;
    ASSERT_TRUE(z->DossierOuvre("DEMO", false)) << z->Meserreur().toStdString();
    dueDate("C", "ZZTR", "TR1", day(2001, 1, 1), day(2001, 1, 31), 100);
    auto count = [this] {
        return db->OpenRecordset("SELECT Count(*) FROM Echeance WHERE NumGest = 'TR1'", fo::dao::dbOpenSnapshot)
            ->value(0)
            .toLong();
    };
    fo::dao::Workspace& workspace = fo::dao::DBEngine::instance().Workspaces();
    // A transaction is left open on the workspace, as the user's work would leave one while the
    // program serves a client.
    workspace.BeginTrans();
    // Both the deletion and the posting are refused with a message saying the program is busy,
    // rather than run inside that transaction.
    EXPECT_FALSE(z->EcheancesSuppr(Variant(), Variant(QString("F")), Variant(QString("C")), Variant(QString("TR1")), Variant(false),
                      Variant(false)));
    EXPECT_TRUE(z->Meserreur().contains("occupé")) << z->Meserreur().toStdString();
    QString app = "OSTRAL";
    Currency amount = Currency::fromUnits(25);
    EXPECT_FALSE(z->MisAJourTiers(app, "C", "FA", "DUPONT", amount, Variant(), "E"));
    EXPECT_TRUE(z->Meserreur().contains("occupé")) << z->Meserreur().toStdString();
    // After the rollback the due date is still there: nothing of the client's was done in the
    // user's transaction.
    workspace.Rollback();
    EXPECT_EQ(count(), 1);
    // With no transaction open, the same deletion succeeds.
    EXPECT_TRUE(z->EcheancesSuppr(Variant(), Variant(QString("F")), Variant(QString("C")), Variant(QString("TR1")), Variant(false),
                      Variant(false)))
        << z->Meserreur().toStdString();
    EXPECT_EQ(count(), 0);
}

// A range needs both its dates: a lone one, date or not, is ignored as it always was.
TEST_F(AutomationQueriesTest, ALoneEndOfARangeIsIgnoredNotRefused)
{
    const Variant key(QString("ZZLN"));
    // ZZLN has one unpaid payment, on 4/2, and a cash payment on 4/3.
    payment("C", "ZZLN", "C", day(2001, 4, 2), 10, { { "FlImpaye", Variant(true) } });
    payment("C", "ZZLN", "E", day(2001, 4, 3), 10);
    for (const Variant& lone : { Variant(QString("pas une date")), day(2030, 1, 1) }) {
        SCOPED_TRACE(lone.toString().toStdString());
        // A single date, valid or not, leaves every query unfiltered: one unpaid, last payment
        // 4/3, collections not empty, matches not refused.
        EXPECT_EQ(z->Tiers_GetNbreImpaye("OSTRAL", "C", "ZZLN", lone), 1L) << z->Meserreur().toStdString();
        EXPECT_EQ(z->Tiers_GetlastDateRgl("OSTRAL", "C", "ZZLN", lone).toDate(), DateSerial(2001, 4, 3));
        auto collected = z->Tiers_GetRcsEncaiss("OSTRAL", "C", key, lone, Variant());
        ASSERT_NE(collected, nullptr) << z->Meserreur().toStdString();
        EXPECT_FALSE(collected->isEOF());
        EXPECT_NE(z->Tiers_GetRcsPointages("OSTRAL", "C", key, Variant(), lone), nullptr);
    }
}

TEST_F(AutomationQueriesTest, DeletingTheDueDatesOfADocumentTakesEveryLink)
{
    // DEL1 has two due dates of 100; the first is settled 40 through a payment whose matched
    // amount is 40.
    const long first = dueDate("C", "ZZSUP", "DEL1", day(2001, 1, 1), day(2001, 1, 31), 100, 40);
    dueDate("C", "ZZSUP", "DEL1", day(2001, 1, 1), day(2001, 2, 28), 100);
    const long pay = payment("C", "ZZSUP", "C", day(2001, 1, 11), 40, { { "montantpointe", Currency::fromUnits(40) } });
    link(pay, first, 40);
    auto count = [this](const QString& sql) {
        auto rs = db->OpenRecordset(sql, fo::dao::dbOpenSnapshot);
        return rs->value(0).toLong();
    };

    // With the check asked, the deletion is refused, with the type given as C or not given at all.
    for (const Variant& type : { Variant(QString("C")), Variant() })
        EXPECT_FALSE(z->EcheancesSuppr(Variant(), Variant(QString("F")), type, Variant(QString("DEL1")), Variant(true)))
            << "settled due dates are kept when the client asks for the check";
    EXPECT_EQ(count("SELECT Count(*) FROM Echeance WHERE NumGest = 'DEL1'"), 2);

    // Without the check both due dates go, with the payment's link, and the payment's matched
    // amount returns to zero.
    ASSERT_TRUE(z->EcheancesSuppr(Variant(), Variant(QString("F")), Variant(QString("C")), Variant(QString("DEL1")),
        Variant(false), Variant(false)))
        << z->Meserreur().toStdString();
    EXPECT_EQ(count("SELECT Count(*) FROM Echeance WHERE NumGest = 'DEL1'"), 0);
    EXPECT_EQ(count(QString("SELECT Count(*) FROM Lien WHERE NumRgl = %1").arg(pay)), 0);
    auto rs = db->OpenRecordset(QString("SELECT montantpointe FROM Reglement WHERE NumRgl = %1").arg(pay), fo::dao::dbOpenSnapshot);
    EXPECT_EQ(rs->value(0).toCurrency(), Currency()) << "the cheque stays, matched with nothing";

    // The second due date's balance cannot be posted (no such customer in the master): the
    // first one, already deleted, comes back.
    dueDate("C", "ZZNONE", "DEL2", day(2001, 1, 1), day(2001, 1, 31), 0);
    dueDate("C", "ZZNONE", "DEL2", day(2001, 1, 1), day(2001, 2, 28), 100);
    EXPECT_FALSE(z->EcheancesSuppr(Variant(), Variant(QString("F")), Variant(QString("C")), Variant(QString("DEL2"))));
    EXPECT_FALSE(z->Meserreur().isEmpty());
    EXPECT_EQ(count("SELECT Count(*) FROM Echeance WHERE NumGest = 'DEL2'"), 2) << "all or nothing";

    // So is the balance of the master's customer whose due date went first: its posting goes
    // back with the deletion, and the client's next try posts it once.
    auto balance = [] {
        fo::link::DescTiers map;
        std::unique_ptr<fo::dao::Recordset> tiers, address;
        EXPECT_TRUE(fo::link::FindThirdParty("E", "C", "DUPONT", "", map, tiers, address, true));
        return tiers ? tiers->value("Solde").toCurrency() : Currency();
    };
    const Currency before = balance();
    const long dupont = addRow(*db, "Echeance",
        { { "TypeTiers", "C" }, { "Code", "DUPONT" }, { "Provapp", "E" }, { "provFic", "F" }, { "NumGest", "DEL3" },
            { "Numero", Variant(int16_t(1)) }, { "DateP", day(2001, 1, 1) }, { "DateE", day(2001, 1, 31) },
            { "ModeP", "C" }, { "CodeDevise", "E" }, { "MontantDev", Currency::fromUnits(100) } },
        "NumEch");
    const long nobody = addRow(*db, "Echeance",
        { { "TypeTiers", "C" }, { "Code", "ZZNONE" }, { "Provapp", "E" }, { "provFic", "F" }, { "NumGest", "DEL3" },
            { "Numero", Variant(int16_t(2)) }, { "DateP", day(2001, 1, 1) }, { "DateE", day(2001, 2, 28) },
            { "ModeP", "C" }, { "CodeDevise", "E" }, { "MontantDev", Currency::fromUnits(100) } },
        "NumEch");
    // DUPONT's due date has the lower NumEch, so its posting is the one that must be undone when
    // ZZNONE's fails.
    ASSERT_LT(dupont, nobody);
    EXPECT_FALSE(z->EcheancesSuppr(Variant(), Variant(QString("F")), Variant(QString("C")), Variant(QString("DEL3"))));
    EXPECT_EQ(count("SELECT Count(*) FROM Echeance WHERE NumGest = 'DEL3'"), 2);
    EXPECT_EQ(balance(), before) << "nothing posted for a deletion undone";
    // Once the second row is DUPONT's too, both postings succeed: two due dates of 100 lower the
    // balance by 200.
    db->Execute(QString("UPDATE Echeance SET Code = 'DUPONT' WHERE NumEch = %1").arg(nobody));
    ASSERT_TRUE(z->EcheancesSuppr(Variant(), Variant(QString("F")), Variant(QString("C")), Variant(QString("DEL3"))))
        << z->Meserreur().toStdString();
    EXPECT_EQ(balance(), before - Currency::fromUnits(200));
}

} // namespace

// A linked program may start the server with the same switches as the window: its password is
// no more kept than the window's.
TEST(AutomationServerTest, TheKeptCommandLineHoldsNoPassword)
{
    using fo::automation::AutomationCommandLine;
    // The password switch is dropped and --automation is never kept; the double space where the
    // password stood is part of the text expected.
    EXPECT_EQ(AutomationCommandLine({ "--automation", "/CH:/d", "/UTIMOT:ANNE:SECRET", "/UT:P1" }), "/CH:/d  /UT:P1");
    // The password switch is dropped in lower case too; with nothing else left the text is empty.
    EXPECT_EQ(AutomationCommandLine({ "/utimot:anne:secret", "--automation" }), "");
    EXPECT_EQ(AutomationCommandLine({ "--automation", "/CH:/d" }), "/CH:/d");
}

// The demo's remitted cheques are the bank's as a real remittance leaves them: each remittance can
// be reprinted, and one of its cheques returned unpaid keeps its remittance and reopens its
// invoices by its amount.
TEST_F(AutomationQueriesTest, TheDemosRemittedChequesCanComeBackUnpaid)
{
    // The first remitted cheque, by NumRgl, that is not already unpaid.
    auto rs = db->OpenRecordset("SELECT NumRgl, Numremise, MontantDev, Code FROM Reglement WHERE Numremise > 0 "
                                "AND FlImpaye = 0 ORDER BY NumRgl",
        fo::dao::dbOpenSnapshot);
    ASSERT_FALSE(rs->isEOF());
    const qint32 numRgl = rs->value(0).toLong();
    const qint32 remittance = rs->value(1).toLong();
    const Currency amount = rs->value(2).toCurrency();
    const QString code = rs->value(3).toString();
    rs.reset();
    // An empty text means no refusal: the remittance can be reprinted and cancelled.
    EXPECT_EQ(fo::remittance::ReprintRefusal(*db, remittance), QString());
    EXPECT_EQ(fo::remittance::CancellationRefusal(*db, remittance), QString());
    // The customer's open amount: due amounts plus interest minus what is settled, summed over its
    // due dates.
    const auto open = [this, &code] {
        return db->OpenRecordset("SELECT Sum(MontantDev + MontantInteret - montantRglDev) FROM Echeance WHERE Code = '"
                                     + code + "'",
                     fo::dao::dbOpenSnapshot)
            ->value(0)
            .toCurrency();
    };
    const Currency openBefore = open();
    // Unpaid payments counted over a range covering any date; -1 stands for a failed count.
    const auto unpaidCount = [&] {
        return z->Tiers_GetNbreImpaye("E", "C", code, day(2000, 1, 1), day(2100, 1, 1)).value_or(-1);
    };
    const long unpaidBefore = unpaidCount();

    fo::receivables::ClsReg reg;
    reg.SetMessage(false);
    // The cheque is loaded and marked unpaid as of today, then written.
    ASSERT_TRUE(reg.Init(numRgl));
    reg.setException("*");
    reg.setVFlImpaye(true);
    reg.setVDateR(Variant(fo::vb::Today()));
    reg.setVDateE(Variant(fo::vb::Today()));
    reg.setChanged(true);
    ASSERT_NE(reg.Maj(), fo::business::MajFailed) << reg.Meserreur().toStdString();

    auto after = db->OpenRecordset(QString("SELECT FlImpaye, Numremise, MontantDev FROM Reglement WHERE NumRgl = %1").arg(numRgl),
        fo::dao::dbOpenSnapshot);
    // The cheque is unpaid, keeps its remittance and its amount; the customer's open amount grows
    // by it and the unpaid count by one.
    EXPECT_TRUE(after->value(0).toBool());
    EXPECT_EQ(after->value(1).toLong(), remittance);
    EXPECT_EQ(after->value(2).toCurrency(), amount);
    EXPECT_EQ(open(), openBefore + amount);
    EXPECT_EQ(unpaidCount(), unpaidBefore + 1);
}

namespace {

// Journals written by a linked program on this station leave no task behind: another station's
// exclusive task on the company is granted, also while the company stays open here.
TEST_F(AutomationTest, AJournalWrittenOnOneStationLeavesTheOthersExclusiveTasksFree)
{
    ClsZodUzu z;
    identify(z);
    ASSERT_TRUE(z.DossierOuvre("DEMO", false)) << z.Meserreur().toStdString();
    auto journal = fo::automation::AutomationRecord::make(fo::automation::AutomationRecord::Kind::Journal, z, QString());
    // Three journal records written through the client, each one initialized on code BQ1 and given
    // a note.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(journal->InitPar({ { "Code", "BQ1" } })) << journal->Meserreur().toStdString();
        ASSERT_TRUE(journal->SetPropriete("vNote", QDBusVariant(QString("Ecrit %1").arg(i))));
        ASSERT_NE(journal->Maj(true), fo::business::MajFailed) << journal->Meserreur().toStdString();
    }
    QProcess other;
    // The other station asks for an exclusive task on DEMO; exit code 0 means it was granted.
    other.start(fotest::selfExecutable(), fotest::childArguments("exclusiveTask", { data, "DEMO" }));
    ASSERT_TRUE(other.waitForFinished(60000));
    EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
}

} // namespace

// The link is recorded in the company's profile, which is Windows-1252: a client name or folder
// it cannot carry would leave the company unlinked (any folder then let in) or the master
// unnamed, in silence. It is refused, naming the character, before the company opens.
TEST_F(AutomationTest, AClientNameOrFolderTheProfileCannotCarryIsRefusedNamingIt)
{
    const QString profile = data + "DEMO/Ste.ini";
    const struct {
        const char* client;
        const char* folder;
        const char* named;
    } cases[] = {{"AUTREPROG", "/home/łukasz/AUTREPROG", "ł"}, {"漢字", "/opt/KANJI", "漢"}, {"A😀B", "/opt/AB", "😀"},
        {"AUTREPROG", "/opt/a\nb/AUTREPROG", "fin de ligne"}};
    // The characters ł, 漢 and 😀 fall outside Windows-1252, and a newline would break the profile's
    // line; each must be named in the refusal, the newline as "fin de ligne".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client);
        ClsZodUzu z;
        identify(z);
        z.setAppClient(QString::fromUtf8(c.client));
        z.setAppClientRepert(QString::fromUtf8(c.folder));
        EXPECT_FALSE(z.DossierOuvre("DEMO", false));
        EXPECT_TRUE(z.Meserreur().contains(QString::fromUtf8(c.named))) << z.Meserreur().toStdString();
        EXPECT_FALSE(static_cast<bool>(company()));
        // A creation with the same name and folder is refused too, before any folder is made.
        EXPECT_FALSE(z.DossierOuvre("NEUF", true));
        EXPECT_FALSE(QFileInfo::exists(data + "NEUF"));
    }
    // No case left a link for AUTREPROG in the profile.
    EXPECT_EQ(fo::win::PrivateProfile(profile).read("AppClient", "AUTREPROG"), "");

    // Renamed once the company is open: naming it master says why it cannot.
    ClsZodUzu z;
    identify(z);
    ASSERT_TRUE(z.DossierOuvre("DEMO", false)) << z.Meserreur().toStdString();
    // Renamed after the opening, the client cannot become master: the message names Ω and Maitre
    // stays OSTRAL.
    z.setAppClient(QString::fromUtf8("Ωmega"));
    EXPECT_FALSE(z.DefinitMaitre());
    EXPECT_TRUE(z.Meserreur().contains(QString::fromUtf8("Ω"))) << z.Meserreur().toStdString();
    EXPECT_EQ(fo::win::PrivateProfile(profile).read("AppClient", "Maitre"), "OSTRAL");
    z.DossierFerme();
}
