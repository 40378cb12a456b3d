// The program a user runs serves the linked programs itself when the bus name is free: its own
// station and open company, its windows opened for them. The bus is a private session bus; the
// linked program is a second connection of this test, which must never block the program's
// thread, so every call is asynchronous and waited for with the event loop running.
#include "PrivateBus.h"
#include "RunningProgram.h"

#include "admin/ui/frmPurge.h"
#include "app/rights/Rights.h"
#include "app/users/LoginSession.h"
#include "app/users/UserStore.h"
#include "admin/ui/frmRubSup.h"
#include "admin/ui/frmUtiReorg.h"
#include "core/stations/StationServices.h"
#include "automation/AutomationService.h"
#include "automation/ProgramAutomation.h"
#include "platform/dao/Workspace.h"
#include "platform/forms/StdBout.h"
#include "lists/ui/frmQELListe.h"
#include "receivables/ClsEch.h"
#include "receivables/ClsReg.h"
#include "receivables/ui/FrmEchMaj.h"
#include "app/startup/ui/frmMenu.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QTimer>
#include <QProcess>
#include <QThread>

namespace {

using fo::automation::AutomationServiceName;

const char* const clientInterface = "fr.kolventa.ClsZodUzu.Client";
const char* const recordInterface = "fr.kolventa.ClsZodUzu.Record";

// Each test gets its own dbus-daemon with two named connections on it. "fo-program" reaches the
// program under test through programAutomationBus, and "fo-linked-program" is held in client for
// the test's own calls. Only the last test starts the server process; TearDown stops whichever of
// the two processes is still running.
class AutomationProgramTest : public fotest::RunningProgram {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so the data directory used by connectClient is in place
        // before any call is sent.
        RunningProgram::SetUp();
        ASSERT_TRUE(busDir.isValid());
        // The state directory goes under the temporary directory. The server process in the last
        // test is given the same value, so both keep their state beside the private bus and it is
        // removed with it.
        qputenv("XDG_STATE_HOME", (busDir.path() + "/state").toUtf8());
        daemon.setProgram("dbus-daemon");
        daemon.setArguments(fotest::privateBusArguments(busDir.path()));
        daemon.start();
        // The bus address is taken from the first line the daemon writes. If the daemon cannot
        // start or writes nothing within ten seconds, it is killed and the test is skipped rather
        // than failed.
        if (!daemon.waitForStarted(10000) || !daemon.waitForReadyRead(10000)) {
            daemon.kill();
            GTEST_SKIP() << "no private session bus: dbus-daemon could not be started";
        }
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        if (address.isEmpty())
            GTEST_SKIP() << "no private session bus: dbus-daemon gave no address";
        // The address is copied into the lambda by value, so the factory still works after SetUp
        // returns. The program opens "fo-program" only when it calls the factory, and the first
        // test compares the bus name's owner with that connection's base service.
        const QString bus = address;
        fo::automation::programAutomationBus() = [bus] { return QDBusConnection::connectToBus(bus, "fo-program"); };
        // The connection is held by pointer so a test can drop it midway, the way a linked program
        // leaves the bus.
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "fo-linked-program"));
        ASSERT_TRUE(client->isConnected());
        fo::automation::RegisterAutomationTypes();
    }

    void TearDown() override
    {
        // The factory is cleared before the connections are dropped, so nothing can open
        // "fo-program" again once it is gone.
        fo::automation::programAutomationBus() = nullptr;
        client.reset();
        QDBusConnection::disconnectFromBus("fo-linked-program");
        QDBusConnection::disconnectFromBus("fo-program");
        // The server is stopped before the daemon, so it loses its bus only after being asked to
        // end. Each process gets terminate, then kill if it has not finished within five seconds.
        for (QProcess* p : { &server, &daemon }) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished(5000);
                }
            }
        }
        qunsetenv("XDG_STATE_HOME");
        RunningProgram::TearDown();
    }

    // A call of the linked program, sent at once; the window members need a long time-out.
    QDBusPendingCall send(const QString& path, const char* interface, const QString& method, const QVariantList& args = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(AutomationServiceName(), path, interface, method);
        m.setArguments(args);
        // asyncCall returns at once. The program that answers runs on this test's thread, so a
        // blocking call could never be answered.
        return client->asyncCall(m, 120000);
    }
    // Runs event-loop passes of up to 20 ms each until done() holds or the deadline (20 s by
    // default) passes. It does not say which of the two ended it, so callers check the outcome
    // themselves.
    static void spinUntil(const std::function<bool()>& done, int ms = 20000)
    {
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Takes the call by value so the lambda can poll it while the event loop serves the program.
    static QDBusMessage wait(QDBusPendingCall call)
    {
        spinUntil([&] { return call.isFinished(); });
        return call.reply();
    }
    QDBusMessage ask(const QString& path, const char* interface, const QString& method, const QVariantList& args = {})
    {
        return wait(send(path, interface, method, args));
    }
    // value(0) on an empty argument list gives a default QVariant, so a reply without arguments
    // reads as an empty string here and as false in yes().
    static QString text(const QDBusMessage& reply) { return reply.arguments().value(0).toString(); }
    static bool yes(const QDBusMessage& reply) { return reply.arguments().value(0).toBool(); }

    // Connects and identifies the linked program; its object's path.
    QString connectClient()
    {
        // Connect on the root path returns the object path of this client. The three setters that
        // follow are sent to that path, and their replies are waited for but not checked.
        const QDBusMessage connected = ask(fo::automation::AutomationRootPath(), "fr.kolventa.ClsZodUzu", "Connect");
        const QString path = qdbus_cast<QDBusObjectPath>(connected.arguments().value(0)).path();
        ask(path, clientInterface, "SetAppClient", { "ostral" });
        // The client's directory is the data directory with OSTRAL appended, matching the client
        // name set just before.
        ask(path, clientInterface, "SetAppClientRepert", { data + "OSTRAL" });
        ask(path, clientInterface, "SetUtilisateurMachine", { "POSTELIE" });
        return path;
    }

    // Holds the daemon's files and the state directory; both go when the fixture is destroyed.
    QTemporaryDir busDir;
    QString address;
    QProcess daemon;
    // Started only by the last test; TearDown stops it only if it is still running.
    QProcess server;
    std::unique_ptr<QDBusConnection> client;
};

TEST_F(AutomationProgramTest, ALinkedProgramWorksInTheUsersCompanyAndItsWindowsOpenInTheProgram)
{
    QString usersCompanyAfterRefusal;
    run([&](fo::app::frmMenu&) {
        // A non-null service means the program took the bus name itself, since no separate server
        // was started in this test.
        ASSERT_NE(fo::automation::programAutomationService(), nullptr);
        EXPECT_EQ(client->interface()->serviceOwner(AutomationServiceName()).value(),
            QDBusConnection("fo-program").baseService());
        ASSERT_TRUE(company());
        fo::core::StationServices* station = fo::core::programState().stationServices;
        ASSERT_NE(station, nullptr);
        // The station and its task slot are kept here to check later that the client's opening
        // reused them.
        const int slot = station->tasks().slot();
        // count() reads the highest due-date number of customer DUPONT, which is loaded again
        // through the bus below.
        const long dueDate = count(*company(), "SELECT Max(NumEch) FROM Echeance WHERE TypeTiers = 'C' AND Code = 'DUPONT'");
        ASSERT_GT(dueDate, 0);

        const QString path = connectClient();
        // Nothing of the user's company before the client's own checks.
        EXPECT_EQ(ask(path, clientInterface, "Cls_Ech").errorName(), "fr.kolventa.ClsZodUzu.Error");
        EXPECT_EQ(text(ask(path, clientInterface, "AjouteTacheEchRgl", { 0, int(dueDate) })),
            "Aucun dossier n'est ouvert pour ce programme lié : appelez d'abord DossierOuvre.");

        // The folder is asked for as "demo" and reported as "DEMO".
        const QDBusMessage opened = ask(path, clientInterface, "DossierOuvre", { "demo", false });
        ASSERT_TRUE(yes(opened)) << text(ask(path, clientInterface, "Meserreur")).toStdString();
        EXPECT_EQ(text(ask(path, clientInterface, "Dossier")), "DEMO");
        // The program's station, not a second one.
        EXPECT_EQ(fo::core::programState().stationServices, station);
        EXPECT_EQ(station->tasks().slot(), slot);

        // The company is in use: the backup and the restore wait for the linked program.
        EXPECT_FALSE(fo::app::startupServices().CheckFolderNotInUse());
        EXPECT_EQ(shown.filter("en cours d'utilisation").size(), 1) << shown.join("\n").toStdString();

        // Another folder is refused: the user's company is neither closed nor switched.
        EXPECT_FALSE(yes(ask(path, clientInterface, "DossierOuvre", { "AUTRE", true })));
        EXPECT_EQ(text(ask(path, clientInterface, "Meserreur")),
            "Le lien avec Fondral Ovardin n'a pu être effectué :@le dossier DEMO est ouvert dans Fondral Ovardin ; il "
            "n'est ni fermé ni changé pour un programme lié.@Ouvrez le dossier AUTRE dans Fondral Ovardin, ou quittez "
            "Fondral Ovardin pour que le dossier s'ouvre sans lui.");
        EXPECT_FALSE(QFileInfo::exists(data + "AUTRE"));
        EXPECT_FALSE(yes(ask(path, clientInterface, "DossierSupprime")));
        EXPECT_TRUE(QFileInfo::exists(data + "DEMO/Vestrel.mdb"));
        // Kept outside the lambda and checked after run returns.
        usersCompanyAfterRefusal = company() ? fo::core::programState().companyCode : QString();

        // The due-date window opens in the program; the call returns once it is left, and the
        // bus is served meanwhile.
        const QString due = qdbus_cast<QDBusObjectPath>(ask(path, clientInterface, "Cls_Ech").arguments().value(0)).path();
        ASSERT_TRUE(due.startsWith(path + "/Cls_Ech/"));
        ASSERT_TRUE(yes(ask(due, recordInterface, "Init", { QString::number(dueDate) })));
        // Affiche is sent but not waited for here: its reply comes only once the window is closed.
        QDBusPendingCall affiche = send(due, recordInterface, "Affiche");
        // The window's wait runs the event loop under this test: what the user and the other
        // calls do meanwhile happens from a timer inside it.
        QStringList meanwhile;
        bool pendingWhileOpen = false;
        // Every 20 ms the timer looks for a loaded due-date window; its ticks run inside the
        // nested event loop that wait(affiche) drives. The last matching widget found is used.
        QTimer user;
        user.setInterval(20);
        QObject::connect(&user, &QTimer::timeout, [&] {
            fo::receivables::FrmEchMaj* window = nullptr;
            for (QWidget* w : QApplication::allWidgets())
                if (auto* f = qobject_cast<fo::receivables::FrmEchMaj*>(w); f && f->isLoaded())
                    window = f;
            if (!window)
                return;
            // The timer is stopped before the calls below, because each ask runs the event loop
            // and would otherwise fire this handler again from within itself.
            user.stop();
            // Three checks made while the window is open: its due-date number, a Dossier call, and
            // the record's vCode. vCode comes back wrapped in a QDBusVariant and is unwrapped to a
            // string.
            meanwhile << QString::number(window->NumEchEnCours()) << text(ask(path, clientInterface, "Dossier"))
                      << qdbus_cast<QDBusVariant>(ask(due, recordInterface, "Propriete", { "vCode" }).arguments().value(0))
                             .variant()
                             .toString();
            // If Affiche has already finished here, the window did not hold the call open.
            pendingWhileOpen = !affiche.isFinished();
            window->close();
        });
        user.start();
        const QDBusMessage reply = wait(affiche);
        user.stop();
        // Expected in the order gathered: the due-date number read earlier, then "DEMO", then
        // "DUPONT".
        EXPECT_EQ(meanwhile, (QStringList { QString::number(dueDate), "DEMO", "DUPONT" }));
        EXPECT_TRUE(pendingWhileOpen);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_TRUE(yes(reply));

        // The document lookup list opens in the program for the client's choice.
        EXPECT_TRUE(yes(ask(due, recordInterface, "PrepareQelliste")));
        fo::lists::frmQELListe* list = nullptr;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* l = qobject_cast<fo::lists::frmQELListe*>(w); l && l->isVisible())
                list = l;
        EXPECT_NE(list, nullptr);
        if (list)
            list->close();

        // A missing journal code offers its creation, declined here.
        answer = [](QWidget* w) {
            return messageText(w).contains("Voulez-vous le créer") && fo::forms::ModalAnswer::caption("Non").apply(w);
        };
        const QString journal = qdbus_cast<QDBusObjectPath>(ask(path, clientInterface, "cls_jou").arguments().value(0)).path();
        // "ZZQ" is a journal code the company is expected not to have, and the map of further
        // values is empty.
        const QDBusMessage missing = ask(journal, recordInterface, "InitIdSaisi", { "ZZQ", QVariant::fromValue(QVariantMap()) });
        EXPECT_FALSE(yes(missing)) << missing.errorMessage().toStdString();
        // Exactly one creation question was shown, which means the refusal came after that
        // question was declined.
        EXPECT_EQ(shown.filter("Voulez-vous le créer").size(), 1) << shown.join("\n").toStdString();
        answer = nullptr;

        // Once the user has another company open, the client's objects stop working.
        const QString usersCode = fo::core::programState().companyCode;
        fo::core::programState().companyCode = "AUTRE";
        const QDBusMessage stale = ask(due, recordInterface, "Values");
        // A client-level call is refused with the same text as the record's calls.
        const QDBusMessage staleCount = ask(path, clientInterface, "Tiers_GetNbreImpaye", { "OSTRAL", "C", "DUPONT", "", "" });
        const QString staleError = text(ask(due, recordInterface, "Meserreur"));
        fo::core::programState().companyCode = usersCode;
        EXPECT_EQ(stale.errorMessage(), "Le dossier DEMO n'est plus ouvert dans Fondral Ovardin.");
        EXPECT_EQ(staleError, "Le dossier DEMO n'est plus ouvert dans Fondral Ovardin.");
        EXPECT_EQ(staleCount.errorMessage(), "Le dossier DEMO n'est plus ouvert dans Fondral Ovardin.");
        // With DEMO current again, the same object answers normally, so staleness is judged on
        // each call from the current company code.
        EXPECT_EQ(ask(due, recordInterface, "Values").type(), QDBusMessage::ReplyMessage);

        // While the user's work holds a transaction open (a message shown midway), a client's
        // call would join it: it is refused until the work is done.
        fo::dao::DBEngine::instance().Workspaces().BeginTrans();
        const QDBusMessage busyCall = ask(path, clientInterface, "Dossier");
        const QDBusMessage busyRecord = ask(due, recordInterface, "Values");
        fo::dao::DBEngine::instance().Workspaces().Rollback();
        const QString busy = "Fondral Ovardin est occupé par une mise à jour en cours : réessayez dans un instant.";
        EXPECT_EQ(busyCall.errorMessage(), busy);
        EXPECT_EQ(busyRecord.errorMessage(), busy);
        EXPECT_EQ(text(ask(path, clientInterface, "Dossier")), "DEMO");

        // The client leaves the bus: the user's company and station stay.
        client.reset();
        QDBusConnection::disconnectFromBus("fo-linked-program");
        spinUntil([] { return fo::automation::programAutomationService()->clientCount() == 0; });
        EXPECT_EQ(fo::automation::programAutomationService()->clientCount(), 0);
        EXPECT_TRUE(company());
        EXPECT_EQ(fo::core::programState().companyCode, "DEMO");
        EXPECT_EQ(fo::core::programState().stationServices, station);
        EXPECT_EQ(station->tasks().slot(), slot);
        // With the client gone, the in-use check succeeds again.
        EXPECT_TRUE(fo::app::startupServices().CheckFolderNotInUse());
    });
    // Checked after run returns, once the program has ended.
    EXPECT_EQ(usersCompanyAfterRefusal, "DEMO");
    // The program gone, the name is free for the server the bus starts.
    EXPECT_EQ(fo::automation::programAutomationService(), nullptr);
    // A fresh connection is used because client was dropped inside the lambda. The name is no
    // longer registered once the program has ended.
    QDBusConnection check = QDBusConnection::connectToBus(address, "fo-check");
    EXPECT_FALSE(check.interface()->isServiceRegistered(AutomationServiceName()).value());
    QDBusConnection::disconnectFromBus("fo-check");
}

// The due-date window never lets a due date change currency or third party; a linked program's
// due date may: read before the user settled it, it keeps its links' currency and third party.
TEST_F(AutomationProgramTest, ALinkedProgramsDueDateSettledMeanwhileKeepsItsCurrencyAndThirdParty)
{
    // name labels the trace, change is handed to SetProprietes, and message is the Meserreur text
    // expected after Maj fails.
    struct Case {
        const char* name;
        QVariantMap change;
        const char* message;
    };
    // The first case moves the currency from E to F. The second moves the due date from DUPONT to
    // HLMEST together with that customer's account.
    const Case cases[] = {
        { "another currency", { { "vCodeDev", "F" } },
            "Cette échéance est pointée par un ou plusieurs règlements@<Montant réglé=100,00>@Vous ne pouvez pas "
            "modifier sa devise." },
        { "another customer", { { "vCode", "HLMEST" }, { "vCompte", "411HLMES" } },
            "Cette échéance est pointée par un ou plusieurs règlements@<Montant réglé=100,00>@Vous ne pouvez pas la "
            "rattacher à un autre tiers." },
    };
    run([&](fo::app::frmMenu&) {
        const QString path = connectClient();
        ASSERT_TRUE(yes(ask(path, clientInterface, "DossierOuvre", { "demo", false })))
            << text(ask(path, clientInterface, "Meserreur")).toStdString();
        const fo::vb::Currency hundred = fo::vb::Currency::fromUnits(100);
        // Balances are read from the master database, not from the company.
        auto balance = [](const char* code) {
            return amount(*master(), QString("SELECT Solde FROM Client WHERE Code = '%1'").arg(code));
        };
        // Keeps each case's document number distinct: FLINKED1, then FLINKED2.
        int n = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // A due date of 100 of Dupont, posted.
            fo::receivables::ClsEch written;
            fo::receivables::DueDateKeys keys;
            keys.provApp = "E";
            keys.provFic = "F";
            keys.typeTiers = "C";
            const QString document = QString("FLINKED%1").arg(++n);
            keys.numGest = document;
            ASSERT_TRUE(written.Init(0, keys));
            written.setVCode("DUPONT");
            written.setVCompte("411DUPON");
            written.setVRefDoc(document);
            written.setVModeP("C");
            written.setVCodeDev("E");
            written.setVDateP(fo::vb::Variant(demoDay(-43)));
            written.setVDateE(fo::vb::Variant(demoDay(-13)));
            written.setVMtDev(hundred);
            ASSERT_EQ(written.Maj(), fo::business::MajWritten) << written.Erreur().toStdString();
            // The number is assigned by Maj and used both for the client's Init and for the
            // payment link.
            const qint32 numEch = written.vNumEch();

            const QString due
                = qdbus_cast<QDBusObjectPath>(ask(path, clientInterface, "Cls_Ech").arguments().value(0)).path();
            ask(due, recordInterface, "SetMessage", { false });
            // The client's object loads the due date before the payment exists, so it holds the
            // state read before settlement.
            ASSERT_TRUE(yes(ask(due, recordInterface, "Init", { QString::number(numEch) })));

            // Meanwhile the user settles it with a transfer of 100.
            fo::receivables::ClsReg payment;
            fo::receivables::PaymentKeys paymentKeys;
            paymentKeys.typeTiers = "C";
            ASSERT_TRUE(payment.Init(0, paymentKeys));
            payment.setVProvApp("E");
            payment.setVCode("DUPONT");
            payment.setVCompte("411DUPON");
            payment.setVModeP("V");
            payment.setVJournal("BQ1");
            payment.setVCodeDev("E");
            payment.setVDateR(fo::vb::Variant(demoDay(-24)));
            payment.setVDateE(fo::vb::Variant(demoDay(-24)));
            payment.setVMtDev(hundred);
            ASSERT_EQ(payment.Maj(), fo::business::MajWritten) << payment.Erreur().toStdString();
            // The payment of 100 is linked to the due date for 100, which settles it in full
            // before the client writes.
            ASSERT_TRUE(payment.MajLien(numEch, hundred, hundred));
            // The balances are taken after settlement, so comparing them later shows that the
            // failed Maj left the accounts unchanged.
            const fo::vb::Currency dupont = balance("DUPONT");
            const fo::vb::Currency hlmest = balance("HLMEST");

            // Setting the properties is accepted; the refusal comes only when Maj writes.
            ASSERT_TRUE(yes(ask(due, recordInterface, "SetProprietes", { c.change })))
                << text(ask(due, recordInterface, "Meserreur")).toStdString();
            EXPECT_EQ(ask(due, recordInterface, "Maj", { true }).arguments().value(0).toInt(), fo::business::MajFailed);
            EXPECT_EQ(text(ask(due, recordInterface, "Meserreur")), QString::fromUtf8(c.message));
            // The row is built with & into one string. "E|DUPONT|411DUPON|100|100" means currency,
            // customer, account, amount and settled amount are all as posted.
            const QString row = QString("SELECT CodeDevise & '|' & Code & '|' & Compte & '|' & MontantDev & '|' & "
                                        "montantRglDev FROM Echeance WHERE NumEch = %1")
                                    .arg(numEch);
            EXPECT_EQ(scalar(*company(), row).toString(), "E|DUPONT|411DUPON|100|100");
            // The link still totals 100, so the settlement was not undone.
            EXPECT_EQ(amount(*company(), QString("SELECT Sum(MontantECh) FROM Lien WHERE NumEch = %1").arg(numEch)), hundred);
            EXPECT_EQ(balance("DUPONT"), dupont);
            EXPECT_EQ(balance("HLMEST"), hlmest);
        }
    });
}

TEST_F(AutomationProgramTest, TheOptionsThatNeedTheCompanyAloneWaitForTheLinkedProgramHoldingIt)
{
    run([&](fo::app::frmMenu& menu) {
        ASSERT_NE(fo::automation::programAutomationService(), nullptr);
        const fo::app::StartupServices& services = fo::app::startupServices();
        const QString path = connectClient();
        // The company counts as held only between the client's DousierOuvre and its closing.
        EXPECT_FALSE(services.CompanyHeldByLinkedProgram());
        ASSERT_TRUE(yes(ask(path, clientInterface, "DossierOuvre", { "demo", false })));
        EXPECT_TRUE(services.CompanyHeldByLinkedProgram());

        // Refused before anything is asked or closed: the client's calls still find the company.
        shown.clear();
        // Option 3 is refused before its first question ("Avant de procéder") is asked, so nothing
        // is closed under the client.
        menu.LanceOption(3, true);
        EXPECT_EQ(shown.filter("ne peut s'effectuer").size(), 1) << shown.join("\n").toStdString();
        EXPECT_EQ(shown.filter("Avant de procéder").size(), 0) << shown.join("\n").toStdString();
        // The user-defined fields change the tables' structure; the purge's compaction replaces
        // the company's file: both wait too.
        {
            // Scoped so the form is destroyed before the following checks. Activeform returns
            // false for LECHC while the company is held.
            fo::admin::frmRubSup0 fields;
            EXPECT_FALSE(fields.Activeform("LECHC"));
        }
        EXPECT_EQ(shown.filter("Modification des zones supplémentaires impossible").size(), 1) << shown.join("\n").toStdString();
        const QString file = company()->Name();
        // The file's modification time is kept so that an unchanged time afterwards shows
        // compaction did not replace the file.
        const QDateTime written = QFileInfo(file).lastModified();
        fo::admin::CompactCompanyAfterPurge();
        EXPECT_EQ(shown.filter("Le compactage de la base n'a pas pu être fait").size(), 1) << shown.join("\n").toStdString();
        EXPECT_EQ(QFileInfo(file).lastModified(), written);
        EXPECT_EQ(text(ask(path, clientInterface, "Dossier")), "DEMO");
        EXPECT_TRUE(company());

        // A company the user has left since is no longer held by the client.
        const QString usersCode = fo::core::programState().companyCode;
        // Same simulated switch as before: whether the company is held is judged against the
        // current company code.
        fo::core::programState().companyCode = "AUTRE";
        EXPECT_FALSE(services.CompanyHeldByLinkedProgram());
        fo::core::programState().companyCode = usersCode;

        // Once the client has closed the company, the reorganisation runs.
        ask(path, clientInterface, "DossierFerme");
        EXPECT_FALSE(services.CompanyHeldByLinkedProgram());
        shown.clear();
        bool ran = false;
        // Answers the preliminary question with "Oui" and the confirmation with "Confirmer". On
        // the reorganisation window, it clicks Bouton[1], records the outcome and closes the
        // window. Any other box is left unanswered.
        answer = [&ran](QWidget* w) {
            if (messageText(w).contains("Avant de procéder"))
                return fo::forms::ModalAnswer::caption("Oui").apply(w);
            if (messageText(w).contains("Confirmez-vous la réorganisation"))
                return fo::forms::ModalAnswer::caption("Confirmer").apply(w);
            if (auto* reorg = qobject_cast<fo::admin::frmUtiReorg*>(w)) {
                return fo::forms::ModalAnswer::action([&ran, reorg](QWidget*) {
                    reorg->Bouton[1]->click();
                    ran = fo::admin::lastReorganisationSucceeded();
                    reorg->close();
                }).apply(w);
            }
            return false;
        };
        menu.LanceOption(3, true);
        answer = nullptr;
        EXPECT_EQ(shown.filter("ne peut s'effectuer").size(), 0) << shown.join("\n").toStdString();
        EXPECT_TRUE(ran) << shown.join("\n").toStdString();
        EXPECT_TRUE(company());
        // Its task is given back: the next exclusive option may start, and while it runs the
        // client cannot take the company; it can once the option is over.
        for (int option : { 3, 65, 7 }) {
            EXPECT_TRUE(fo::app::CheckTaskAllowed(option, "X \t-1")) << option << shown.join("\n").toStdString();
            EXPECT_FALSE(yes(ask(path, clientInterface, "DossierOuvre", { "demo", false }))) << option;
            EXPECT_EQ(text(ask(path, clientInterface, "Meserreur")), "Une autre tache est en cours sur le dossier.");
            EXPECT_FALSE(services.CompanyHeldByLinkedProgram());
            fo::app::ReleaseTask(option);
        }
        // With every task released, the client can open the company again.
        EXPECT_TRUE(yes(ask(path, clientInterface, "DossierOuvre", { "demo", false })));
        EXPECT_TRUE(services.CompanyHeldByLinkedProgram());
    });
}

// The company of this suite has named users: the keyboard's and the linked program's.
class AutomationUsersTest : public AutomationProgramTest {
protected:
    // Two users are written into the DEMO database before run starts the program: ADMIN with an
    // empty third value, and SAISIE with "/14/59/". The SAISIE password is given later as "sai"
    // and as "SAI", and both are accepted.
    void SetUp() override
    {
        AutomationProgramTest::SetUp();
        auto db = fo::dao::DBEngine::instance().Workspaces().OpenDatabase(data + "DEMO/Vestrel.mdb");
        fo::app::UserStore users(db);
        ASSERT_TRUE(users.writeUser("ADMIN", "ADM", ""));
        ASSERT_TRUE(users.writeUser("SAISIE", "SAI", "/14/59/"));
        db->Close();
        // The keyboard user's login, handed over as a linked program would start the program.
        qputenv(fo::app::LoginEnvironmentVariable, "ADMIN:ADM");
    }
    void TearDown() override
    {
        // The variable and the session are both cleared so the next test starts without a login.
        qunsetenv(fo::app::LoginEnvironmentVariable);
        fo::app::loginSession().clear();
        AutomationProgramTest::TearDown();
    }
};

TEST_F(AutomationUsersTest, ALinkedProgramsUserNeverReplacesTheKeyboardUsersLogin)
{
    run([&](fo::app::frmMenu& menu) {
        ASSERT_TRUE(company());
        ASSERT_EQ(fo::app::loginSession().user, "ADMIN");
        ASSERT_TRUE(fo::app::RightGranted(59));
        const QString path = connectClient();
        // The wrong password "XXX" is refused; the lower-case "sai" is then accepted.
        ask(path, clientInterface, "SetUtilisateur", { "SAISIE" });
        ask(path, clientInterface, "SetMotdePasse", { "XXX" });
        EXPECT_FALSE(yes(ask(path, clientInterface, "DossierOuvre", { "demo", false })));
        ask(path, clientInterface, "SetMotdePasse", { "sai" });
        ASSERT_TRUE(yes(ask(path, clientInterface, "DossierOuvre", { "demo", false })))
            << text(ask(path, clientInterface, "Meserreur")).toStdString();
        // The client's login leaves the keyboard session as ADMIN with an empty rights text.
        EXPECT_EQ(fo::app::loginSession().user, "ADMIN");
        EXPECT_EQ(fo::app::loginSession().rightsText, "");

        // The rights editor, opened and left, reloads the keyboard user's rights.
        shown.clear();
        // The rights editor is opened from the menu. One recorded entry names its form, and after
        // it closes, right 59 and the current user are still ADMIN's.
        menu.RunItem("Init", 0);
        EXPECT_EQ(shown.filter("frmDroitsEss").size(), 1) << shown.join("\n").toStdString();
        EXPECT_TRUE(fo::app::RightGranted(59));
        EXPECT_EQ(fo::core::programState().currentUser, "ADMIN");
    });
}

// The keyboard user may do everything; the linked program's user may neither update customer
// payments nor delete customer due dates, and does neither through the program serving the bus.
TEST_F(AutomationUsersTest, ALinkedProgramsUserWorksUnderItsOwnRightsNotTheKeyboardUsers)
{
    run([&](fo::app::frmMenu&) {
        ASSERT_TRUE(fo::app::RightGranted(59));
        ASSERT_TRUE(fo::app::RightGranted(14));
        const QString path = connectClient();
        ask(path, clientInterface, "SetUtilisateur", { "SAISIE" });
        ask(path, clientInterface, "SetMotdePasse", { "SAI" });
        ASSERT_TRUE(yes(ask(path, clientInterface, "DossierOuvre", { "demo", false })))
            << text(ask(path, clientInterface, "Meserreur")).toStdString();
        // This picks a customer due date with no link, so a deletion could not be blocked by
        // settlements and any refusal must come from rights.
        const long dueDate = count(*company(),
            "SELECT Max(NumEch) FROM Echeance WHERE TypeTiers = 'C' AND NumEch NOT IN (SELECT NumEch FROM Lien)");
        ASSERT_GT(dueDate, 0);
        // The counts of payments, due dates and links are joined into one string; an unchanged
        // string afterwards shows nothing was written.
        const QString figures = "SELECT (SELECT Count(*) FROM Reglement) & '|' & (SELECT Count(*) FROM Echeance) & '|' & "
                                "(SELECT Count(*) FROM Lien)";
        const QString before = scalar(*company(), figures).toString();

        auto record = [&](const char* factory) {
            return qdbus_cast<QDBusObjectPath>(ask(path, clientInterface, factory).arguments().value(0)).path();
        };
        const QString payment = record("Cls_Reg");
        QVariantMap keys { { "NumRgl", 0 }, { "TypeTiers", "C" }, { "FlagInit", 1 } };
        ASSERT_TRUE(yes(ask(payment, recordInterface, "InitPar", { keys })));
        QVariantMap values { { "vCode", "DUPONT" }, { "vModeP", "V" }, { "vJournal", "BQ1" }, { "vDateR", "2026-03-01" },
            { "vDateE", "2026-03-02" }, { "vMtDev", 25 } };
        ASSERT_TRUE(yes(ask(payment, recordInterface, "SetProprietes", { values })));
        // Ecrit is refused with the access message even though keys and values were accepted.
        EXPECT_FALSE(yes(ask(payment, recordInterface, "Ecrit", { true })));
        EXPECT_EQ(text(ask(payment, recordInterface, "Meserreur")), "Droit d'accès refusé");

        const QString due = record("Cls_Ech");
        ASSERT_TRUE(yes(ask(due, recordInterface, "Init", { QString::number(dueDate) })));
        // Both deletion calls are refused with a non-empty message.
        EXPECT_FALSE(yes(ask(due, recordInterface, "Supprime")));
        EXPECT_FALSE(text(ask(due, recordInterface, "Meserreur")).isEmpty());
        QVariantMap deletion { { "NumEch", int(dueDate) }, { "Flagverif", false } };
        EXPECT_FALSE(yes(ask(due, recordInterface, "SupprimePar", { deletion })));
        EXPECT_FALSE(text(ask(due, recordInterface, "Meserreur")).isEmpty());

        EXPECT_EQ(scalar(*company(), figures).toString(), before);
        // The keyboard user's rights are still theirs.
        EXPECT_TRUE(fo::app::RightGranted(59));
        EXPECT_TRUE(fo::app::RightGranted(14));
    });
}

TEST_F(AutomationProgramTest, TheProgramLeavesTheNameToTheServerAlreadyServing)
{
    // The server runs as its own process on the private bus, with the same state directory, the
    // offscreen platform and the data directory.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    env.insert("XDG_STATE_HOME", busDir.path() + "/state");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    server.setProcessEnvironment(env);
    server.setProcessChannelMode(QProcess::ForwardedChannels);
    server.setProgram(FO_FONDRAL_EXE);
    server.setArguments({ "--automation", "/CH:" + data });
    server.start();
    ASSERT_TRUE(server.waitForStarted(10000));
    // Polls with plain sleeps for up to 30 s; this works only because the program under test is
    // not running yet. It stops early if the server exits.
    QDeadlineTimer deadline(30000);
    while (!client->interface()->isServiceRegistered(AutomationServiceName()).value() && !deadline.hasExpired()
        && server.state() != QProcess::NotRunning)
        QThread::msleep(50);
    const QString owner = client->interface()->serviceOwner(AutomationServiceName()).value();
    ASSERT_FALSE(owner.isEmpty()) << "the server never took its name on the bus";

    run([&](fo::app::frmMenu&) {
        // Finding the name taken, the program does not serve the bus itself and still opens its
        // company.
        EXPECT_EQ(fo::automation::programAutomationService(), nullptr);
        EXPECT_TRUE(company());
        EXPECT_EQ(client->interface()->serviceOwner(AutomationServiceName()).value(), owner);
        // The server still answers the linked programs.
        const QDBusMessage connected = ask(fo::automation::AutomationRootPath(), "fr.kolventa.ClsZodUzu", "Connect");
        EXPECT_EQ(connected.type(), QDBusMessage::ReplyMessage) << connected.errorMessage().toStdString();
    });
    // The program's exit did not take the name from the server.
    EXPECT_EQ(client->interface()->serviceOwner(AutomationServiceName()).value(), owner);
}

} // namespace
