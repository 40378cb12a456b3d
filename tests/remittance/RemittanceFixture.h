// A company database with payments, journals and remittances, the station's transactions over
// it, and the record services pointed at them.
#pragma once

#include "../core/StationTestSupport.h"
#include "business/RecordServices.h"
#include "core/data/DataAccess.h"
#include "core/stations/StationTransactions.h"
#include "core/stations/TaskFile.h"
#include "core/stations/WorkspaceTransactions.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"
#include "receivables/LinkedBalancePosting.h"
#include "receivables/ReceivablesRules.h"
#include "remittance/RemittanceRun.h"

#include <QDir>
#include <QMap>
#include <memory>

namespace fotest {

// Accepts every linked-balance entry by returning true and does nothing else, so remittance code
// that posts to linked balances can run without receivables data.
class NoPosting final : public fo::receivables::LinkedBalancePosting {
public:
    bool AddToLinkedBalance(const fo::receivables::LinkedBalanceEntry&) override { return true; }
};

// Default field values for one row of Reglement; a scenario overrides only the fields it tests.
// The amount must be a string that Currency::parse accepts, because addPayment dereferences the
// parse result.
struct Payment {
    const char* code = "CLI1";
    const char* modeP = "L";
    const char* journal = "BQ1";
    const char* amount = "100";
    fo::vb::Date dateR = fo::vb::DateSerial(2026, 3, 1);
    fo::vb::Date dateE = fo::vb::DateSerial(2026, 4, 30);
    const char* typeTiers = "C";
    const char* currency = "E";
};

// The fixture keeps pointers to its own members in global settings and in service lambdas, so it
// must outlive every call that goes through recordServices or dataAccessSettings. The destructor
// clears those globals.
class RemittanceDatabase {
public:
    fo::dao::Workspace ws;
    std::shared_ptr<fo::dao::Database> db;
    // The constructor hands either this fake waiter or realWaiter to the task file, the
    // transactions and the data-access settings, depending on realWaits.
    FakeWaiting waiting;
    fo::core::BoundedStationWaiter realWaiter;
    std::unique_ptr<fo::core::TaskFile> taskFile;
    std::unique_ptr<fo::core::WorkspaceTransactions> engine;
    std::unique_ptr<fo::core::StationTransactions> transactions;
    QMap<QString, QString> prefs;
    NoPosting posting;

    // Reads the full structure from two files and keeps only the seven named tables, so a created
    // database holds just what remittance scenarios touch. A read failure becomes a
    // std::runtime_error carrying the reader's message.
    static fo::dao::Structure structure()
    {
        const QString dir = QStringLiteral(FO_SOURCE_DIR "/data/structure/");
        QString error;
        auto s = fo::dao::StructureReader::readFiles(
            { dir + "Vestrel.struct", dir + "fragments/Vestrel-business.struct" }, &error);
        if (!s)
            throw std::runtime_error(error.toStdString());
        fo::dao::Structure lean;
        lean.name = s->name;
        for (const char* name : { "Echeance", "Reglement", "Lien", "ecartescompte", "Journaux", "Remise", "PieceBillet" })
            lean.tables.push_back(*s->table(QLatin1String(name)));
        return lean;
    }

    RemittanceDatabase(const QString& folder, bool create, bool realWaits = false)
    {
        const QString path = QDir(folder).filePath(QStringLiteral("Vestrel.mdb"));
        // With create set, a new database file is built from the lean structure. Otherwise an
        // existing file is opened with retries, so a second fixture can share a database that
        // another one created.
        db = create ? fo::dao::StructureBuilder::create(ws, path, structure()) : openShared(path);
        fo::core::StationWaiter& waiter
            = realWaits ? static_cast<fo::core::StationWaiter&>(realWaiter) : waiting.waiter;
        taskFile = std::make_unique<fo::core::TaskFile>(folder, waiter);
        engine = std::make_unique<fo::core::WorkspaceTransactions>(ws);
        // StationTransactions takes references to the task file and the engine, so both must be
        // built first; the member declaration order destroys them after it.
        transactions = std::make_unique<fo::core::StationTransactions>(*taskFile, *engine, waiter);
        fo::core::dataAccessSettings().workspace = &ws;
        fo::core::dataAccessSettings().waiter = &waiter;
        fo::business::RecordServices& s = fo::business::recordServices();
        // Resetting to an empty set before assigning means a service left unset here cannot keep a
        // callback from an earlier fixture.
        s = {};
        s.database = [this] { return db; };
        s.transactions = [this] { return transactions.get(); };
        s.getPref = [this](const QString& id) { return prefs.value(id); };
        s.putPref = [this](const QString& id, const QString& value) { prefs[id] = value; };
        s.optionAccess = [](int) { return true; };
        s.automationServer = [] { return false; };
        s.showMessage = [](const QString&, const QString&, const QString&) { return 0; };
        s.yield = [] {};
        // Most scenarios stamp payments of journals they never create.
        s.checkJournal = [](const QString&) { return QString(); };
        fo::receivables::receivablesServices() = {};
        fo::receivables::setLinkedBalancePosting(&posting);
    }

    ~RemittanceDatabase()
    {
        // Unhooks the posting before the fixture, which owns it, is destroyed.
        fo::receivables::setLinkedBalancePosting(nullptr);
        fo::business::recordServices() = {};
        fo::core::dataAccessSettings().workspace = nullptr;
        fo::core::dataAccessSettings().waiter = nullptr;
    }

    std::shared_ptr<fo::dao::Database> openShared(const QString& path)
    {
        for (int attempt = 0;; ++attempt) {
            try {
                return ws.OpenDatabase(path);
            } catch (const fo::vb::RuntimeError& e) {
                // Only error numbers 3211, 3260 and 3262 are retried; any other error is rethrown
                // at once. Attempts 0 through 2001 are made, 2002 in all, with 5 ms sleeps between
                // them, so a failing open gives up after about ten seconds.
                if (attempt > 2000 || (e.number() != 3211 && e.number() != 3260 && e.number() != 3262))
                    throw;
                // This always sleeps on realWaiter's clock, even when the fake waiter was chosen.
                realWaiter.clock().sleepMs(5);
            }
        }
    }

    qint32 addPayment(const Payment& p)
    {
        auto rs = db->OpenRecordset(QStringLiteral("Reglement"), fo::dao::dbOpenTable);
        rs->AddNew();
        rs->setValue(QStringLiteral("TypeTiers"), fo::vb::Variant(p.typeTiers));
        rs->setValue(QStringLiteral("Code"), fo::vb::Variant(p.code));
        rs->setValue(QStringLiteral("ModeP"), fo::vb::Variant(p.modeP));
        rs->setValue(QStringLiteral("Journal"), fo::vb::Variant(p.journal));
        rs->setValue(QStringLiteral("CodeDevise"), fo::vb::Variant(p.currency));
        rs->setValue(
            QStringLiteral("MontantDev"), fo::vb::Variant(*fo::vb::Currency::parse(QString::fromLatin1(p.amount))));
        rs->setValue(QStringLiteral("DateR"), fo::vb::Variant(p.dateR));
        rs->setValue(QStringLiteral("DateE"), fo::vb::Variant(p.dateE));
        // The four Rib parts are fixed for every payment; joined, they equal the RIB that
        // billsRemittance puts on each line.
        rs->setValue(QStringLiteral("Rib1"), fo::vb::Variant("30002"));
        rs->setValue(QStringLiteral("Rib2"), fo::vb::Variant("00450"));
        rs->setValue(QStringLiteral("Rib3"), fo::vb::Variant("00001234567"));
        rs->setValue(QStringLiteral("Rib4"), fo::vb::Variant("31"));
        rs->Update();
        // After Update, the recordset is moved to the row just added, so NumRgl is read from the
        // new payment and not from whichever row is current.
        rs->setBookmark(rs->LastModified());
        return rs->value(QStringLiteral("NumRgl")).toLong();
    }

    fo::vb::Variant field(qint32 numRgl, const char* name)
    {
        // The column name is inserted into the SQL text as given, so it must be a valid Reglement
        // column.
        auto rs = db->OpenRecordset(
            QStringLiteral("SELECT %1 FROM Reglement WHERE NumRgl = %2").arg(QLatin1String(name)).arg(numRgl),
            fo::dao::dbOpenSnapshot);
        // Returns an empty Variant when no payment has that number.
        return rs->isEOF() ? fo::vb::Variant() : rs->value(0);
    }
    long count(const QString& sql)
    {
        auto rs = db->OpenRecordset(sql, fo::dao::dbOpenSnapshot);
        // Expects a query whose first column is a count; a query that returns no row counts as 0.
        return rs->isEOF() ? 0 : rs->value(0).toLong();
    }
};

} // namespace fotest

namespace fotest {

// A bank journal with its details.
inline void addBankJournal(fo::dao::Database& db, const char* code = "BQ1", bool cash = false)
{
    // The defaults match Payment's journal "BQ1". Set cash to true to build a cash journal through
    // FlCaisse.
    auto rs = db.OpenRecordset(QStringLiteral("Journaux"), fo::dao::dbOpenTable);
    rs->AddNew();
    rs->setValue(QStringLiteral("Code"), fo::vb::Variant(code));
    rs->setValue(QStringLiteral("Nom"), fo::vb::Variant("Banque du Centre"));
    rs->setValue(QStringLiteral("FlCaisse"), fo::vb::Variant(cash));
    rs->setValue(QStringLiteral("Domi"), fo::vb::Variant("BNP Paris"));
    rs->setValue(QStringLiteral("Banque"), fo::vb::Variant("30004"));
    rs->setValue(QStringLiteral("Guichet"), fo::vb::Variant("00123"));
    rs->setValue(QStringLiteral("CompteBqe"), fo::vb::Variant("12345678901"));
    rs->setValue(QStringLiteral("Rib"), fo::vb::Variant("12"));
    rs->setValue(QStringLiteral("Emet"), fo::vb::Variant("123456"));
    rs->Update();
}

// An LCR remittance of the fixture's payments first to last (as the grid read them) into folder.
inline fo::remittance::RemittanceRequest billsRemittance(const QString& folder, int first, int last)
{
    fo::remittance::RemittanceRequest r;
    r.proposedNumber = 1;
    r.modeP = QStringLiteral("L");
    r.typeRem = QStringLiteral("E");
    r.bank = QStringLiteral("BQ1");
    r.currency = QStringLiteral("E");
    r.remittanceDate = fo::vb::DateSerial(2026, 3, 13);
    r.fileKind = fo::remittance::BankFileKind::CfonbBills;
    r.file.account = QStringLiteral("1");
    r.folder = folder;
    // Both ends are inclusive: first=2, last=4 gives three lines, NumRgl 2, 3 and 4 with refs "2",
    // "3" and "4". When first is greater than last, the request has no lines.
    for (int n = first; n <= last; ++n) {
        fo::remittance::RemittanceLine l;
        l.numRgl = n;
        l.ref = QString::number(n);
        // This is the join of addPayment's parts: "30002" + "00450" + "00001234567" + "31" gives
        // "30002004500000123456731".
        l.rib = QStringLiteral("30002004500000123456731");
        l.amount = fo::vb::Currency::fromUnits(100);
        r.lines.push_back(l);
    }
    return r;
}

} // namespace fotest
