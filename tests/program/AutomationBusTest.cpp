// A linked program's view: the automation server runs as its own process on a private session
// bus; this test is the client, and then the program's station that meets its reservation.
#include "PrivateBus.h"

#include "admin/installation/DemoData.h"
#include "app/rights/Rights.h"
#include "app/users/UserStore.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationWaiter.h"
#include "core/stations/TaskFile.h"
#include "core/data/DataAccess.h"
#include "automation/AutomationService.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/Currency.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using fo::vb::Currency;

// Fixture giving each test a fresh temporary data directory holding the demo companies, its own
// dbus-daemon, and the automation server started as a child process on that bus. The test process
// joins the same bus as the connection named "fo-linked-program". Every member is rebuilt per
// test, so nothing written by one test reaches another.
class AutomationBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The trailing slash matters: every later path is built as data + "DEMO/..." or data +
        // "OSTRAL" with no separator of its own.
        data = tmp.path() + "/data/";
        // An empty returned string means the demo was written; any other text is the failure and
        // is printed by the assertion.
        ASSERT_EQ(fo::admin::DemoData::write(FO_SOURCE_DIR, data), "");
        // Runs before the server exists, so remaining and openDueDate come straight from the file
        // and serve as the expected values for what the server later reports.
        readDemo();

        daemon.setProgram("dbus-daemon");
        daemon.setArguments(fotest::privateBusArguments(tmp.path()));
        // The private-bus arguments make dbus-daemon print its address on stdout, so waiting for
        // readable output waits for that address line.
        daemon.start();
        if (!daemon.waitForStarted(10000) || !daemon.waitForReadyRead(10000)) {
            daemon.kill();
            // A machine without dbus-daemon skips the test rather than failing it.
            GTEST_SKIP() << "no private session bus: dbus-daemon could not be started ("
                         << daemon.errorString().toStdString() << ")";
        }
        // The first line printed is the bus address; trimming drops the newline before it is given
        // to the server and to connectToBus.
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        if (address.isEmpty())
            GTEST_SKIP() << "no private session bus: dbus-daemon gave no address";

        // The server inherits the test's environment with the bus address replaced, so it
        // registers only on the private bus. Its state directory is placed inside tmp, and the
        // offscreen platform lets it start with no display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        env.insert("XDG_STATE_HOME", tmp.path() + "/state");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        server.setProcessEnvironment(env);
        // The server's output goes straight to the test's own stdout and stderr; nothing is read
        // from it here.
        server.setProcessChannelMode(QProcess::ForwardedChannels);
        server.setProgram(FO_FONDRAL_EXE);
        server.setArguments({ "--automation", "/CH:" + data });
        server.start();
        // This only shows that the process launched; whether it took its bus name is checked by
        // waitForService.
        ASSERT_TRUE(server.waitForStarted(10000));

        // A named connection, so TearDown and the first test can drop it by that name; the
        // unique_ptr lets the first test replace it with a fresh connection.
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "fo-linked-program"));
        ASSERT_TRUE(bus->isConnected()) << bus->lastError().message().toStdString();
        ASSERT_TRUE(waitForService()) << "the server never took its name on the bus";
        // Done once the service is up and before any test body decodes replies with qdbus_cast.
        fo::automation::RegisterAutomationTypes();
    }

    void TearDown() override
    {
        // bus is still null when SetUp skipped or failed before connecting. Both names are dropped
        // because the first test also opens "fo-other-program"; that test drops
        // "fo-linked-program-2" itself.
        if (bus) {
            QDBusConnection::disconnectFromBus("fo-linked-program");
            QDBusConnection::disconnectFromBus("fo-other-program");
            bus.reset();
        }
        // The server comes first in the list, so it is stopped while its bus still exists. Each
        // process is asked to terminate, then killed if it has not ended within 5 s.
        for (QProcess* p : { &server, &daemon }) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished(5000);
                }
            }
        }
    }

    // Polls the bus every 50 ms for up to 30 s until the server owns its service name. It gives up
    // at once if the server process has already exited, since the name can then never appear.
    bool waitForService()
    {
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            if (bus->interface()->isServiceRegistered(fo::automation::AutomationServiceName()))
                return true;
            if (server.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(50);
        }
        return false;
    }

    // What the demo holds, read before the server opens it: a customer's remaining amount and
    // one of its open due dates.
    void readDemo()
    {
        auto db = fo::dao::DBEngine::instance().Workspaces().OpenDatabase(data + "DEMO/Vestrel.mdb");
        // Only due dates with a non-zero remainder are counted, so Max(NumEch) is the number of an
        // open due date of that customer. A customer with none would leave openDueDate at 0, which
        // the tests that need it reject with ASSERT_GT.
        auto rs = db->OpenRecordset("SELECT Sum(MontantDev + MontantInteret - montantRglDev), Max(NumEch) FROM Echeance "
                                    "WHERE TypeTiers = 'C' AND Code = 'DUPONT' AND MontantDev + MontantInteret - montantRglDev <> 0",
            fo::dao::dbOpenSnapshot);
        remaining = rs->value(0).toCurrency();
        openDueDate = rs->value(1).toLong();
        // The recordset is released before its database is closed.
        rs.reset();
        db->Close();
    }

    // A linked program connected and identified, no company opened yet.
    std::unique_ptr<QDBusInterface> connectClient()
    {
        using namespace fo::automation;
        // Connect on the root object returns the path of a client object made for this connection.
        // The three setters then identify the linked application, its directory and the machine
        // user before any company is opened.
        QDBusInterface root(AutomationServiceName(), AutomationRootPath(), AutomationInterface(), *bus);
        const QDBusReply<QDBusObjectPath> connected = root.call("Connect");
        EXPECT_TRUE(connected.isValid()) << connected.error().message().toStdString();
        if (!connected.isValid())
            return nullptr;
        auto client = std::make_unique<QDBusInterface>(
            AutomationServiceName(), connected.value().path(), "fr.kolventa.ClsZodUzu.Client", *bus);
        call(*client, "SetAppClient", { "ostral" });
        call(*client, "SetAppClientRepert", { data + "OSTRAL" });
        call(*client, "SetUtilisateurMachine", { "POSTELIE" });
        return client;
    }
    // Returns the client's last error text. It is an empty QString when the reply carries no
    // argument.
    QString meserreur(QDBusInterface& client) { return call(client, "Meserreur").arguments().value(0).toString(); }

    // A linked program connected and in the demo company; null when the opening failed.
    std::unique_ptr<QDBusInterface> openDemo()
    {
        using namespace fo::automation;
        QDBusInterface root(AutomationServiceName(), AutomationRootPath(), AutomationInterface(), *bus);
        const QDBusReply<QDBusObjectPath> connected = root.call("Connect");
        EXPECT_TRUE(connected.isValid()) << connected.error().message().toStdString();
        if (!connected.isValid())
            return nullptr;
        auto client = std::make_unique<QDBusInterface>(
            AutomationServiceName(), connected.value().path(), "fr.kolventa.ClsZodUzu.Client", *bus);
        call(*client, "SetAppClient", { "ostral" });
        call(*client, "SetAppClientRepert", { data + "OSTRAL" });
        call(*client, "SetUtilisateurMachine", { "POSTELIE" });
        // The second argument is the creation flag, so an absent company is not made. The opening
        // is only EXPECTed, so each caller still ASSERTs the returned pointer itself.
        const bool opened = call(*client, "DossierOuvre", { "DEMO", false }).arguments().value(0).toBool();
        EXPECT_TRUE(opened);
        // std::move is needed because the conditional operator would otherwise try to copy the
        // unique_ptr.
        return opened ? std::move(client) : nullptr;
    }

    // Calls a factory method of the client, which answers with the path of a new record object,
    // and wraps that path in the Record interface. On an error reply the value is a default path,
    // so only the recorded failure shows the cause.
    std::unique_ptr<QDBusInterface> makeRecord(QDBusInterface& client, const char* factory)
    {
        const QDBusReply<QDBusObjectPath> made = client.call(factory);
        EXPECT_TRUE(made.isValid()) << made.error().message().toStdString();
        return std::make_unique<QDBusInterface>(fo::automation::AutomationServiceName(), made.value().path(),
            "fr.kolventa.ClsZodUzu.Record", *bus);
    }

    // Builds the key and property maps that InitPar, SetProprietes, LitFirst and similar methods
    // take. A repeated key keeps its last value, because insert replaces.
    static QVariant keys(std::initializer_list<std::pair<QString, QVariant>> list)
    {
        QVariantMap map;
        for (const auto& [k, v] : list)
            map.insert(k, v);
        return QVariant::fromValue(map);
    }

    // Blocking call that records a non-fatal failure on an error reply but still returns it. Steps
    // that expect an error call the interface directly instead, so no failure is recorded.
    QDBusMessage call(QDBusInterface& object, const QString& method, const QVariantList& args = {})
    {
        QDBusMessage reply = object.callWithArgumentList(QDBus::Block, method, args);
        EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage)
            << method.toStdString() << ": " << reply.errorMessage().toStdString();
        return reply;
    }

    QTemporaryDir tmp;
    QString data;
    QString address;
    QProcess daemon;
    QProcess server;
    // Destroyed before the QProcess members and tmp, in reverse order of declaration, so the
    // directory outlives both processes.
    std::unique_ptr<QDBusConnection> bus;
    // Expected values read from the demo by readDemo before the server started.
    Currency remaining;
    long openDueDate = 0;
};

TEST_F(AutomationBusTest, ALinkedProgramOpensTheDemoQueriesABalanceAndHoldsADueDate)
{
    using namespace fo::automation;
    // Every step below that uses the due date needs a real open one.
    ASSERT_GT(openDueDate, 0);
    QDBusInterface root(AutomationServiceName(), AutomationRootPath(), AutomationInterface(), *bus);
    const QDBusReply<QDBusObjectPath> connected = root.call("Connect");
    ASSERT_TRUE(connected.isValid()) << connected.error().message().toStdString();
    const QString path = connected.value().path();
    QDBusInterface client(AutomationServiceName(), path, "fr.kolventa.ClsZodUzu.Client", *bus);

    call(client, "SetAppClient", { "ostral" });
    call(client, "SetAppClientRepert", { data + "OSTRAL" });
    call(client, "SetUtilisateurMachine", { "POSTELIE" });
    QDBusMessage opened = call(client, "DossierOuvre", { "DEMO", false });
    ASSERT_EQ(opened.arguments().value(0).toBool(), true) << call(client, "Meserreur").arguments().value(0).toString().toStdString();
    EXPECT_EQ(call(client, "Dossier").arguments().value(0).toString(), "DEMO");

    // Every due date of the customer lies before this far date: all of it is in the first period.
    const QDBusMessage balance = call(client, "Tiers_GetBalanceAgee", { "OSTRAL", "C", "DUPONT", "2100-01-01" });
    ASSERT_EQ(balance.arguments().size(), 5);
    EXPECT_TRUE(balance.arguments().value(0).toBool());
    EXPECT_EQ(Currency::parse(balance.arguments().value(1).toString()), remaining);
    EXPECT_EQ(balance.arguments().value(2).toString(), "0");

    // One list of row maps comes back. Each row must carry NumDoc and Mt; an empty list also
    // passes.
    const QDBusMessage collected = call(client, "Tiers_GetRcsPointages", { "OSTRAL", "C", "DUPONT", "", "", false });
    ASSERT_EQ(collected.arguments().size(), 1);
    const auto rows = qdbus_cast<fo::automation::RecordList>(collected.arguments().value(0));
    for (const QVariantMap& row : rows)
        EXPECT_TRUE(row.contains("NumDoc") && row.contains("Mt"));

    // Another program on the bus cannot use this client's object.
    QDBusConnection other = QDBusConnection::connectToBus(address, "fo-other-program");
    QDBusInterface intruder(AutomationServiceName(), path, "fr.kolventa.ClsZodUzu.Client", other);
    const QDBusMessage refused = intruder.call("Dossier");
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(refused.errorName(), "org.freedesktop.DBus.Error.AccessDenied");

    // A due-date object at a child path of the client, refused to the other program too.
    const QDBusReply<QDBusObjectPath> made = client.call("Cls_Ech");
    ASSERT_TRUE(made.isValid()) << made.error().message().toStdString();
    // Record objects are made beneath their client's path, under a segment named after the
    // factory.
    EXPECT_TRUE(made.value().path().startsWith(path + "/Cls_Ech/"));
    QDBusInterface due(AutomationServiceName(), made.value().path(), "fr.kolventa.ClsZodUzu.Record", *bus);
    // Init takes the due date's number as text.
    EXPECT_TRUE(call(due, "Init", { QString::number(openDueDate) }).arguments().value(0).toBool());
    const QVariantMap values = qdbus_cast<QVariantMap>(call(due, "Values").arguments().value(0));
    EXPECT_EQ(values.value("NumEch").toInt(), openDueDate);
    EXPECT_EQ(values.value("Code").toString(), "DUPONT");
    QDBusInterface dueIntruder(AutomationServiceName(), made.value().path(), "fr.kolventa.ClsZodUzu.Record", other);
    EXPECT_EQ(dueIntruder.call("Values").errorName(), "org.freedesktop.DBus.Error.AccessDenied");

    // The client reserves a due date: the program's own station cannot have it meanwhile.
    EXPECT_EQ(call(client, "AjouteTacheEchRgl", { 0, int(openDueDate) }).arguments().value(0).toString(), "");
    // A station of this test process over the same data directory and company. rights() is pointed
    // at it so that ReserveRecordTask goes through it. A non-empty reply is a refusal while the
    // client holds the due date, and an empty one follows once the client has released it.
    fo::core::BoundedStationWaiter waiter;
    fo::core::TaskFile station(data, waiter);
    ASSERT_TRUE(station.InitTache());
    station.SetTaskCompany("DEMO");
    fo::app::rights().setTaskFile(&station);
    EXPECT_NE(fo::app::ReserveRecordTask(13, openDueDate, { 13, 14 }), "");
    call(client, "EnleveTacheEchRgl", { 0, int(openDueDate) });
    EXPECT_EQ(fo::app::ReserveRecordTask(13, openDueDate, { 13, 14 }), "");
    fo::app::ReleaseRecordTask(13, openDueDate);
    // rights() must stop pointing at the station before that local object is destroyed at the end
    // of the test.
    fo::app::rights().setTaskFile(nullptr);
    station.ReleaseStationSlot();

    // Leaving the bus releases the client's object and, the last one gone, the company.
    QDBusConnection::disconnectFromBus("fo-linked-program");
    bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "fo-linked-program-2"));
    QDeadlineTimer deadline(10000);
    QDBusMessage gone;
    do {
        QThread::msleep(50);
        QDBusInterface stale(AutomationServiceName(), path, "fr.kolventa.ClsZodUzu.Client", *bus);
        gone = stale.call("Dossier");
    } while (gone.type() != QDBusMessage::ErrorMessage && !deadline.hasExpired());
    EXPECT_EQ(gone.type(), QDBusMessage::ErrorMessage);
    QDBusConnection::disconnectFromBus("fo-linked-program-2");
}

TEST_F(AutomationBusTest, RecordObjectsOfferTheirPropertiesAndOperations)
{
    using namespace fo::automation;
    ASSERT_GT(openDueDate, 0);
    const std::unique_ptr<QDBusInterface> client = openDemo();
    ASSERT_TRUE(client);
    // Each record object is made by the demo client.
    const auto record = [&](const char* factory) { return makeRecord(*client, factory); };

    // A due date by its number: its properties, names read without regard to case.
    auto due = record("Cls_Ech");
    // InitPar loads a due date by the keys in its map.
    EXPECT_TRUE(call(*due, "InitPar", { keys({ { "NumEch", int(openDueDate) } }) }).arguments().value(0).toBool());
    // Properties come back in one map, under names that start with "v".
    const QVariantMap props = qdbus_cast<QVariantMap>(call(*due, "Proprietes").arguments().value(0));
    EXPECT_EQ(props.value("vNumEch").toInt(), openDueDate);
    EXPECT_EQ(props.value("vCode").toString(), "DUPONT");
    EXPECT_EQ(props.value("vNom").toString(), "Dupont Promotion"); // read in the linked application
    EXPECT_TRUE(Currency::parse(props.value("vMtDev").toString()).has_value());
    EXPECT_EQ(QDate::fromString(props.value("vDateE").toString(), Qt::ISODate).isValid(), true);
    // Kept for LitFirst below, which takes the due date's own value as its AppProv key.
    const QString provApp = props.value("vProvApp").toString();
    // Upper-case "VCODE" still reads the vCode property.
    EXPECT_EQ(qdbus_cast<QDBusVariant>(call(*due, "Propriete", { "VCODE" }).arguments().value(0)).variant().toString(),
        "DUPONT");

    // Refusals change nothing: an unknown name, a read-only one, a value that does not convert
    // among good ones.
    const QDBusMessage unknown = due->call("SetPropriete", "vInconnu", QVariant::fromValue(QDBusVariant(1)));
    EXPECT_EQ(unknown.errorName(), "fr.kolventa.ClsZodUzu.Error");
    EXPECT_EQ(due->call("SetPropriete", "vNumEch", QVariant::fromValue(QDBusVariant(5))).errorName(),
        "fr.kolventa.ClsZodUzu.Error");
    // One bad value among good ones refuses the whole call, so the valid vLibelle is not applied
    // either; the next check proves it.
    const QDBusMessage bad
        = due->call("SetProprietes", keys({ { "vLibelle", "Jamais écrit" }, { "vMtDev", "douze euros" } }));
    EXPECT_EQ(bad.errorName(), "fr.kolventa.ClsZodUzu.Error");
    EXPECT_NE(qdbus_cast<QDBusVariant>(call(*due, "Propriete", { "vLibelle" }).arguments().value(0)).variant().toString(),
        "Jamais écrit");

    // A change written, then seen by a new object of the same due date.
    call(*due, "SetProprietes", { keys({ { "vLibelle", "Relance téléphonique" }, { "vNote", "vue par le lien" } }) });
    // Maj returning 2 is the outcome these tests treat as written; a refused update returns 1 in a
    // later test.
    const int written = call(*due, "Maj", { true }).arguments().value(0).toInt();
    EXPECT_EQ(written, 2) << call(*due, "Meserreur").arguments().value(0).toString().toStdString();
    // A second object reading the new text shows the change reached the database and not only the
    // first object.
    auto again = record("Cls_Ech");
    ASSERT_TRUE(call(*again, "InitPar", { keys({ { "NumEch", int(openDueDate) } }) }).arguments().value(0).toBool());
    EXPECT_EQ(qdbus_cast<QDBusVariant>(call(*again, "Propriete", { "vLibelle" }).arguments().value(0)).variant().toString(),
        "Relance téléphonique");

    // The third party's due dates walked from the first.
    ASSERT_TRUE(call(*again, "LitFirst", { keys({ { "AppProv", provApp }, { "TypeTiers", "C" }, { "CodeTiers", "DUPONT" } }) })
                    .arguments()
                    .value(0)
                    .toBool());
    const int first = qdbus_cast<QDBusVariant>(call(*again, "Propriete", { "vNumEch" }).arguments().value(0)).variant().toInt();
    // Two values come back: whether a next due date exists, and its number. A customer with one
    // due date makes the comparison below never run.
    const QDBusMessage next = call(*again, "LitSuivante",
        { keys({ { "AppProv", provApp }, { "TypeTiers", "C" }, { "CodeTiers", "DUPONT" }, { "NumEch", first } }) });
    ASSERT_EQ(next.arguments().size(), 2);
    if (next.arguments().value(0).toBool()) {
        EXPECT_NE(next.arguments().value(1).toInt(), first);
    }

    // A journal created, then found by another object.
    auto journal = record("cls_jou");
    // FlagInit 1 with a code not yet stored sets up a new journal, which Maj writes.
    EXPECT_TRUE(call(*journal, "InitPar", { keys({ { "Code", "LIEN" }, { "FlagInit", 1 } }) }).arguments().value(0).toBool());
    call(*journal, "SetProprietes", { keys({ { "vNom", "Banque du lien" }, { "vFlCaisse", 0 }, { "vRib1", "30004" } }) });
    EXPECT_EQ(call(*journal, "Maj", { false }).arguments().value(0).toInt(), 2)
        << call(*journal, "Meserreur").arguments().value(0).toString().toStdString();
    auto found = record("cls_jou");
    EXPECT_TRUE(call(*found, "Existe", { keys({ { "Code", "LIEN" } }) }).arguments().value(0).toBool());
    const QVariantMap journalProps = qdbus_cast<QVariantMap>(call(*found, "Proprietes").arguments().value(0));
    EXPECT_EQ(journalProps.value("vNom").toString(), "Banque du lien");
    EXPECT_EQ(journalProps.value("vRib1").toString(), "30004");
    // VType was not given; the server filled it in on its own.
    EXPECT_EQ(journalProps.value("VType").toString(), "T");

    // An operation of another record class is refused by name.
    auto payment = record("Cls_Reg");
    // PositFirst belongs to another record class and is refused by name, while NomTable still
    // answers on the payment object.
    EXPECT_EQ(payment->call("PositFirst", keys({})).errorName(), "fr.kolventa.ClsZodUzu.Error");
    EXPECT_EQ(call(*payment, "NomTable").arguments().value(0).toString(), "Reglement");
}

TEST_F(AutomationBusTest, RecordObjectsWalkAndRefuseWindowsInTheServer)
{
    using namespace fo::automation;
    const std::unique_ptr<QDBusInterface> client = openDemo();
    ASSERT_TRUE(client);
    const auto record = [&](const char* factory) { return makeRecord(*client, factory); };
    // Reads one property and returns it as text.
    const auto text = [&](QDBusInterface& object, const char* name) {
        return qdbus_cast<QDBusVariant>(call(object, "Propriete", { name }).arguments().value(0)).variant().toString();
    };

    // Two neighbouring journals, a cash desk and a bank, walked both ways.
    for (const auto& [code, cash] : { std::pair { "ZZA", -1 }, std::pair { "ZZB", 0 } }) {
        auto made = record("cls_jou");
        call(*made, "InitPar", { keys({ { "Code", code }, { "FlagInit", 1 } }) });
        call(*made, "SetProprietes", { keys({ { "vNom", QString("Journal ") + code }, { "vFlCaisse", cash } }) });
        ASSERT_EQ(call(*made, "Maj", { false }).arguments().value(0).toInt(), 2)
            << call(*made, "Meserreur").arguments().value(0).toString().toStdString();
    }
    auto journal = record("cls_jou");
    ASSERT_TRUE(call(*journal, "InitPar", { keys({ { "Code", "ZZB" } }) }).arguments().value(0).toBool());
    // Precedent from ZZB lands on ZZA only while no other journal code sorts between the two.
    EXPECT_TRUE(call(*journal, "Precedent").arguments().value(0).toBool());
    EXPECT_EQ(text(*journal, "vCode"), "ZZA");
    // Method names are matched regardless of case, so "SUIVANT" works with an empty key map. Two
    // values come back, the flag first.
    const QDBusMessage forward = call(*journal, "SUIVANT", { keys({}) });
    ASSERT_EQ(forward.arguments().size(), 2);
    EXPECT_TRUE(forward.arguments().value(0).toBool());
    EXPECT_EQ(text(*journal, "vCode"), "ZZB");

    // A code checked as typed: found of the right kind, of the wrong kind, missing (no question
    // can be asked here, so nothing is created and the call returns).
    const QDBusMessage bank = call(*journal, "InitIdSaisi", { "ZZB", keys({ { "TypeJou", false } }) });
    EXPECT_TRUE(bank.arguments().value(0).toBool());
    EXPECT_EQ(bank.arguments().value(1).toString(), "ZZB");
    EXPECT_FALSE(call(*journal, "InitIdSaisi", { "ZZB", keys({ { "TypeJou", true } }) }).arguments().value(0).toBool());
    EXPECT_EQ(call(*journal, "Meserreur").arguments().value(0).toString(), "vous devez saisir une Caisse.");
    EXPECT_FALSE(call(*journal, "InitIdSaisi", { "ZZQ", keys({}) }).arguments().value(0).toBool());
    EXPECT_EQ(call(*journal, "Meserreur").arguments().value(0).toString(), "Le code 'ZZQ' n'existe pas.");
    auto missing = record("cls_jou");
    EXPECT_FALSE(call(*missing, "Existe", { keys({ { "Code", "ZZQ" } }) }).arguments().value(0).toBool());
    // A journal no payment uses is deleted by code from another object.
    EXPECT_TRUE(call(*missing, "SupprimePar", { keys({ { "Code", "ZZA" } }) }).arguments().value(0).toBool())
        << call(*missing, "Meserreur").arguments().value(0).toString().toStdString();
    EXPECT_FALSE(call(*missing, "Existe", { keys({ { "Code", "ZZA" } }) }).arguments().value(0).toBool());
    // The list query is still given as text, even though the list window itself is refused below.
    EXPECT_FALSE(call(*missing, "QelListeSql").arguments().value(0).toString().isEmpty());

    // The server has no windows: they are refused, the reason kept for Meserreur.
    const QDBusMessage shown = journal->call("Affiche");
    EXPECT_EQ(shown.errorName(), "fr.kolventa.ClsZodUzu.Error");
    EXPECT_TRUE(call(*journal, "Meserreur").arguments().value(0).toString().startsWith("ClsJou (Affiche)@@"));
    auto due = record("Cls_Ech");
    EXPECT_EQ(due->call("PrepareQelliste").errorName(), "fr.kolventa.ClsZodUzu.Error");
    EXPECT_EQ(due->call("FromQELListe", "LECHC", 2).errorName(), "fr.kolventa.ClsZodUzu.Error");
    EXPECT_EQ(due->call("SupprimeFromQelListe").errorName(), "fr.kolventa.ClsZodUzu.Error");
    // One list of field maps comes back, and each entry must carry a label.
    const QDBusMessage fields = call(*due, "RubSupInit", { 0 });
    ASSERT_EQ(fields.arguments().size(), 1);
    for (const QVariantMap& f : qdbus_cast<RecordList>(fields.arguments().value(0)))
        EXPECT_FALSE(f.value("Libelle").toString().isEmpty());

    // A customer's due dates and payments walked through SUIVANT: each number its own.
    const QVariant dupont = keys({ { "AppProv", "E" }, { "TypeTiers", "C" }, { "CodeTiers", "DUPONT" } });
    ASSERT_TRUE(call(*due, "LitFirst", { dupont }).arguments().value(0).toBool());
    // The map is copied and the first number added, so the walk continues after it.
    QVariantMap walk = qdbus_cast<QVariantMap>(dupont);
    walk.insert("NumEch", qdbus_cast<QDBusVariant>(call(*due, "Propriete", { "vNumEch" }).arguments().value(0)).variant().toInt());
    const QDBusMessage nextDue = call(*due, "SUIVANT", { QVariant::fromValue(walk) });
    ASSERT_EQ(nextDue.arguments().size(), 2);
    // The flag must be true exactly when a non-zero number comes back. With no next due date the
    // number is 0, which still differs from the start number.
    EXPECT_EQ(nextDue.arguments().value(0).toBool(), nextDue.arguments().value(1).toInt() != 0);
    EXPECT_NE(nextDue.arguments().value(1).toInt(), walk.value("NumEch").toInt());

    // Ticking the retention takes the company's retention account (nothing written here).
    EXPECT_FALSE(text(*due, "vCompte").startsWith("4117"));
    call(*due, "SetPropriete", { "vflRg", QVariant::fromValue(QDBusVariant(true)) });
    EXPECT_TRUE(text(*due, "vCompte").startsWith("4117")) << text(*due, "vCompte").toStdString();

    auto payment = record("Cls_Reg");
    // The payment walk runs only when the demo has a payment for this customer.
    if (call(*payment, "LitFirst", { dupont }).arguments().value(0).toBool()) {
        const int first = qdbus_cast<QDBusVariant>(call(*payment, "Propriete", { "vNumRgl" }).arguments().value(0)).variant().toInt();
        EXPECT_EQ(text(*payment, "vCode"), "DUPONT");
        QVariantMap from = qdbus_cast<QVariantMap>(dupont);
        from.insert("NumRgl", first);
        const QDBusMessage nextPayment = call(*payment, "LitSuivant", { QVariant::fromValue(from) });
        ASSERT_EQ(nextPayment.arguments().size(), 2);
        if (nextPayment.arguments().value(0).toBool()) {
            EXPECT_NE(nextPayment.arguments().value(1).toInt(), first);
            EXPECT_EQ(text(*payment, "vCode"), "DUPONT");
        }
    }
    // InitIdSaisi is not offered by the payment object and is refused.
    EXPECT_EQ(payment->call("InitIdSaisi", "ZZA", keys({})).errorName(), "fr.kolventa.ClsZodUzu.Error");
}

// A payment of a type of third party, payment mode or journal of no list is refused over the bus
// with its reason and nothing is written; with the lists' codes the same payment is written.
TEST_F(AutomationBusTest, APaymentWithACodeOfNoListIsRefusedWithItsReason)
{
    const std::unique_ptr<QDBusInterface> client = openDemo();
    ASSERT_TRUE(client);
    struct Case {
        const char* typeTiers;
        const char* modeP;
        const char* journal;
        QString reason;
    };
    // The first three cases each carry one unknown code, and the reason each must give. The last
    // uses only known codes, so its empty reason means it must be written.
    const Case cases[] = {
        { "X", "V", "BQ1", "Le type de tiers 'X' n'existe pas :@C (client) ou F (fournisseur)." },
        { "C", "Q", "BQ1", "Le mode de paiement 'Q' n'existe pas." },
        { "C", "V", "ZZJ", "La banque (la caisse) 'ZZJ' n'existe pas." },
        { "C", "C", "BQ1", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typeTiers) + c.modeP + c.journal);
        auto payment = makeRecord(*client, "Cls_Reg");
        // NumRgl 0 with FlagInit 1 sets up a new payment. VTypeTiers in SetProprietes then
        // overrides the type given here.
        ASSERT_TRUE(call(*payment, "InitPar", { keys({ { "NumRgl", 0 }, { "TypeTiers", "C" }, { "FlagInit", 1 } }) })
                        .arguments().value(0).toBool());
        call(*payment, "SetProprietes",
            { keys({ { "vCode", "DUPONT" }, { "VTypeTiers", c.typeTiers }, { "vModeP", c.modeP }, { "vJournal", c.journal },
                { "vDateR", "2026-03-01" }, { "vDateE", "2026-03-02" }, { "vMtDev", 25 } }) });
        // Ecrit reports success exactly when no reason is expected. Meserreur must then be empty,
        // or else hold that exact reason.
        EXPECT_EQ(call(*payment, "Ecrit", { true }).arguments().value(0).toBool(), c.reason.isEmpty());
        EXPECT_EQ(call(*payment, "Meserreur").arguments().value(0).toString(), c.reason);
    }
    // An open due date given the same codes is refused alike.
    for (const Case& c : cases) {
        if (c.reason.isEmpty())
            continue;
        SCOPED_TRACE(std::string("due date ") + c.typeTiers + c.modeP + c.journal);
        auto due = makeRecord(*client, "Cls_Ech");
        ASSERT_TRUE(call(*due, "InitPar", { keys({ { "NumEch", qint32(openDueDate) } }) }).arguments().value(0).toBool());
        call(*due, "SetProprietes",
            { keys({ { "VTypeTiers", c.typeTiers }, { "vModeP", c.modeP }, { "vJournal", c.journal } }) });
        EXPECT_EQ(call(*due, "Maj", { true }).arguments().value(0).toInt(), 1);
        EXPECT_EQ(call(*due, "Meserreur").arguments().value(0).toString(), c.reason);
    }
    // The company is closed before the file is read directly.
    call(*client, "DossierFerme");
    auto db = fo::dao::DBEngine::instance().Workspaces().OpenDatabase(data + "DEMO/Vestrel.mdb");
    // Counts rows with any unknown code plus the payment this test wrote. The count must be
    // exactly 1, the accepted payment, which shows no refused payment reached the table.
    auto rs = db->OpenRecordset("SELECT Count(*) FROM Reglement WHERE ModeP NOT IN ('C', 'B', 'E', 'P', "
                                "'V', 'L', 'R', 'T') OR TypeTiers NOT IN ('C', 'F') OR Journal = 'ZZJ' "
                                "OR (DateR = #03/01/2026# AND Code = 'DUPONT' AND MontantDev = 25)",
        fo::dao::dbOpenSnapshot);
    EXPECT_EQ(rs->value(0).toLong(), 1) << "only the payment of known codes";
    // The due date must still be of type C, with no mode Q and no journal ZZJ, so none of the
    // refused values were stored.
    rs = db->OpenRecordset(QString("SELECT Count(*) FROM Echeance WHERE NumEch = %1 AND TypeTiers = 'C' AND ModeP <> 'Q' "
                                   "AND (Journal IS NULL OR Journal <> 'ZZJ')").arg(openDueDate),
        fo::dao::dbOpenSnapshot);
    EXPECT_EQ(rs->value(0).toLong(), 1) << "the due date as it was";
}

// The program reads company codes without regard to case: a linked program that spells the code
// otherwise works in the company, and only a code that names no folder makes a new one.
TEST_F(AutomationBusTest, ACompanyCodeInOtherLettersOpensTheCompanyWithoutMakingAnother)
{
    const std::unique_ptr<QDBusInterface> client = connectClient();
    ASSERT_TRUE(client);
    // With creation true, "demo" must still open the existing DEMO rather than make a folder;
    // "Demo" is tried without creation. Each round reports the stored code and file path.
    for (const auto& [code, creation] : { std::pair { "demo", true }, std::pair { "Demo", false } }) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(call(*client, "DossierOuvre", { code, creation }).arguments().value(0).toBool()) << meserreur(*client).toStdString();
        EXPECT_EQ(call(*client, "Dossier").arguments().value(0).toString(), "DEMO");
        EXPECT_EQ(call(*client, "NomDb").arguments().value(0).toString(), data + "DEMO/Vestrel.mdb");
        call(*client, "DossierFerme");
    }
    // Case-sensitive listing finds any folder spelled "demo" or "Demo", and none may exist.
    const QStringList demos = QDir(data).entryList({ "demo" }, QDir::Dirs | QDir::NoDotAndDotDot | QDir::CaseSensitive)
        + QDir(data).entryList({ "Demo" }, QDir::Dirs | QDir::NoDotAndDotDot | QDir::CaseSensitive);
    EXPECT_EQ(demos, QStringList());

    // A code matching no folder, with creation on, makes a new company with its own database file.
    EXPECT_TRUE(call(*client, "DossierOuvre", { "NEUF", true }).arguments().value(0).toBool()) << meserreur(*client).toStdString();
    EXPECT_EQ(call(*client, "Dossier").arguments().value(0).toString(), "NEUF");
    EXPECT_TRUE(QFileInfo::exists(data + "NEUF/Vestrel.mdb"));
}

// One company password: a linked program gives no user name, and the password it gives decides.
TEST_F(AutomationBusTest, ACompanyPasswordOpensTheCompanyToALinkedProgramGivingItRight)
{
    {
        // The company password is written directly, before the client connects.
        auto db = fo::dao::DBEngine::instance().Workspaces().OpenDatabase(data + "DEMO/Vestrel.mdb");
        ASSERT_TRUE(fo::app::UserStore(db).writeCompanyPassword("SECR"));
        db->Close();
    }
    const std::unique_ptr<QDBusInterface> client = connectClient();
    ASSERT_TRUE(client);
    const QString refused = "Le lien avec Fondral Ovardin n'a pu être effectué :@Erreur sur l'ouverture du dossier DEMO";
    struct Case {
        const char* user;
        const char* password;
        bool opens;
    };
    // Only the last case opens. Its password matches despite the surrounding spaces and the lower
    // case. Every refusal gives the same message and leaves no company open.
    const Case cases[] = {
        { "", "", false },
        { "", "FAUX", false },
        { "ADMIN", "SECR", false }, // no user of that name
        { "", " secr ", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + ":" + c.password);
        call(*client, "SetUtilisateur", { c.user });
        call(*client, "SetMotdePasse", { c.password });
        EXPECT_EQ(call(*client, "DossierOuvre", { "DEMO", false }).arguments().value(0).toBool(), c.opens);
        EXPECT_EQ(meserreur(*client), c.opens ? QString() : refused);
        // The company code is empty while no company is open.
        EXPECT_EQ(call(*client, "Dossier").arguments().value(0).toString(), c.opens ? "DEMO" : "");
    }
}

TEST(AutomationServiceFileTest, ActivationFileStartsTheProgramAsServer)
{
    // The activation file starts the given program with --automation followed by the extra
    // arguments, joined by spaces, under the service's bus name.
    EXPECT_EQ(fo::automation::AutomationServiceFile("/opt/fondral/bin/fondral", { "/CH:/srv/donnees/" }),
        "[D-BUS Service]\nName=fr.kolventa.ClsZodUzu\nExec=/opt/fondral/bin/fondral --automation /CH:/srv/donnees/\n");
}

} // namespace

// A linked program works with its user's rights: a user who may not update customer payments
// writes none through the payment object, and is told why.
TEST_F(AutomationBusTest, ALinkedProgramsUserWithoutThePaymentsRightWritesNoPayment)
{
    long before = 0;
    {
        auto db = fo::dao::DBEngine::instance().Workspaces().OpenDatabase(data + "DEMO/Vestrel.mdb");
        fo::app::UserStore users(db);
        // Both users are written directly. SAISIE gets a rights string of its own, which the
        // expected refusal below shows does not include writing customer payments.
        ASSERT_TRUE(users.writeUser("ADMIN", "ADM", ""));
        ASSERT_TRUE(users.writeUser("SAISIE", "SAI", "/59/"));
        auto rs = db->OpenRecordset("SELECT Count(*) FROM Reglement", fo::dao::dbOpenSnapshot);
        // Count of payments before the attempt, compared after the company is closed.
        before = rs->value(0).toLong();
        rs.reset();
        db->Close();
    }
    const std::unique_ptr<QDBusInterface> client = connectClient();
    ASSERT_TRUE(client);
    call(*client, "SetUtilisateur", { "SAISIE" });
    call(*client, "SetMotdePasse", { "SAI" });
    ASSERT_TRUE(call(*client, "DossierOuvre", { "DEMO", false }).arguments().value(0).toBool())
        << meserreur(*client).toStdString();
    auto payment = makeRecord(*client, "Cls_Reg");
    ASSERT_TRUE(call(*payment, "InitPar", { keys({ { "NumRgl", 0 }, { "TypeTiers", "C" }, { "FlagInit", 1 } }) })
                    .arguments().value(0).toBool());
    call(*payment, "SetProprietes",
        { keys({ { "vCode", "DUPONT" }, { "vModeP", "V" }, { "vJournal", "BQ1" }, { "vDateR", "2026-03-01" },
            { "vDateE", "2026-03-02" }, { "vMtDev", 25 } }) });
    // The object still accepts the properties; only Ecrit refuses, and gives the access message.
    EXPECT_FALSE(call(*payment, "Ecrit", { true }).arguments().value(0).toBool());
    EXPECT_EQ(call(*payment, "Meserreur").arguments().value(0).toString(), "Droit d'accès refusé");
    call(*client, "DossierFerme");
    auto db = fo::dao::DBEngine::instance().Workspaces().OpenDatabase(data + "DEMO/Vestrel.mdb");
    auto rs = db->OpenRecordset("SELECT Count(*) FROM Reglement", fo::dao::dbOpenSnapshot);
    EXPECT_EQ(rs->value(0).toLong(), before);
}

// Over the bus, a refused value is an error reply whose reason Meserreur gives again, and a key
// beyond 32 bits never reaches the record its low bits name.
TEST_F(AutomationBusTest, ARefusedValueIsAnErrorReplyAndItsReasonStaysForMeserreur)
{
    const std::unique_ptr<QDBusInterface> client = openDemo();
    ASSERT_TRUE(client);
    auto payment = makeRecord(*client, "Cls_Reg");
    // 4294967297 is 2^32 + 1, so cutting it to 32 bits would name payment 1. The value must
    // instead be refused with its range, and leave no payment loaded.
    const QDBusMessage far = payment->call("InitPar", keys({ { "NumRgl", qlonglong(4294967297LL) } }));
    EXPECT_EQ(far.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(far.errorMessage(), "La valeur de NumRgl (4294967297) est hors de sa plage (0 à 2147483647).");
    EXPECT_EQ(call(*payment, "Meserreur").arguments().value(0).toString(), far.errorMessage());
    EXPECT_EQ(call(*payment, "Values").arguments().value(0).toMap().size(), 0) << "no payment loaded";

    // Text that does not convert to an amount is refused, and Meserreur repeats the same message.
    const QDBusMessage wrong = payment->call("SetProprietes", keys({ { "vMtDev", "douze" } }));
    EXPECT_EQ(wrong.type(), QDBusMessage::ErrorMessage);
    EXPECT_FALSE(wrong.errorMessage().isEmpty());
    EXPECT_EQ(call(*payment, "Meserreur").arguments().value(0).toString(), wrong.errorMessage());
    call(*client, "DossierFerme");
}

namespace {

// Over the bus: a day before the year 100 is refused with its reason, one stored before is read
// as it is, an object of a company left refuses; the server answers on through all of it.
TEST_F(AutomationBusTest, NoDateNorCompanySwitchEndsTheServer)
{
    {
        // The date is stored directly through the DAO layer, so the server meets it only when
        // reading.
        auto db = fo::dao::DBEngine::instance().Workspaces().OpenDatabase(data + "DEMO/Vestrel.mdb");
        auto rs = db->OpenRecordset(QString("SELECT * FROM Echeance WHERE NumEch = %1").arg(openDueDate), fo::dao::dbOpenDynaset);
        rs->Edit();
        rs->setValue("DateTraite", fo::vb::Variant(fo::vb::Date(-693593.0)));
        rs->Update();
        rs.reset();
        db->Close();
    }
    const std::unique_ptr<QDBusInterface> client = openDemo();
    ASSERT_TRUE(client);
    auto due = makeRecord(*client, "Cls_Ech");
    ASSERT_TRUE(call(*due, "InitPar", { keys({ { "NumEch", int(openDueDate) } }) }).arguments().value(0).toBool());
    const QVariantMap props = qdbus_cast<QVariantMap>(call(*due, "Proprietes").arguments().value(0));
    // The stored day reads back unchanged rather than being refused.
    EXPECT_EQ(props.value("vDateTraite").toString(), "0001-01-01");
    // Every date property refuses both days before the year 100. The error message and Meserreur
    // must agree each time.
    for (const char* name : { "vDateP", "vDateE", "vDateTraite" })
        for (const char* day : { "0001-01-01", "0099-12-31" }) {
            SCOPED_TRACE(std::string(name) + " " + day);
            const QDBusMessage refused = due->call("SetPropriete", name, QVariant::fromValue(QDBusVariant(QString(day))));
            EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
            EXPECT_EQ(call(*due, "Meserreur").arguments().value(0).toString(), refused.errorMessage());
        }
    // An empty string clears the date, and the record can then be written.
    EXPECT_TRUE(call(*due, "SetPropriete", { "vDateTraite", QVariant::fromValue(QDBusVariant(QString(""))) })
                    .arguments().value(0).toBool());
    EXPECT_EQ(call(*due, "Maj", { true }).arguments().value(0).toInt(), 2) << call(*due, "Meserreur").arguments().value(0).toString().toStdString();

    // Another company opened: the object of the first refuses, the server answers on.
    ASSERT_TRUE(call(*client, "DossierOuvre", { "AUTRE", true }).arguments().value(0).toBool()) << meserreur(*client).toStdString();
    const QDBusMessage stale = due->call("Maj", true);
    EXPECT_EQ(stale.type(), QDBusMessage::ErrorMessage);
    EXPECT_TRUE(stale.errorMessage().contains("DEMO")) << stale.errorMessage().toStdString();
    EXPECT_EQ(due->call("Supprime").type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(call(*client, "Dossier").arguments().value(0).toString(), "AUTRE");
    EXPECT_EQ(server.state(), QProcess::Running);
    call(*client, "DossierFerme");
}

} // namespace
