// A company database with the receivables tables, the station's transactions over it, and the
// record classes' services pointed at them; helpers to add due dates and check the amount rules.
#pragma once

#include "../core/StationTestSupport.h"
#include "business/RecordList.h"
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
#include "receivables/ClsEch.h"
#include "receivables/ClsReg.h"
#include "receivables/DueDateSettlement.h"
#include "receivables/LinkedBalancePosting.h"
#include "receivables/PointageAuto.h"
#include "receivables/ReceivablesRules.h"

#include <QDir>
#include <QMap>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace fotest {

using fo::vb::Currency;

// Every due date asked for is granted, as on a station alone: no task file to reserve it in.
inline void grantEveryReservation()
{
    fo::receivables::dueDateServices().reserveRecord = [](int, qint64, const std::vector<int>&) { return QString(); };
    fo::receivables::dueDateServices().releaseRecord = [](int, qint64) {};
}

inline Currency cur(const char* text)
{
    return *Currency::parse(QString::fromLatin1(text));
}

// A new customer payment of CLI1 by transfer on BQ1, received on 1 March 2026, written.
inline qint32 writeTransfer(fo::receivables::ClsReg& reg, Currency amount, const char* typeTiers = "C")
{
    fo::receivables::PaymentKeys keys;
    keys.typeTiers = QString::fromLatin1(typeTiers);
    EXPECT_TRUE(reg.Init(0, keys));
    reg.setVCode(QStringLiteral("CLI1"));
    reg.setVModeP(QStringLiteral("V"));
    reg.setVJournal(QStringLiteral("BQ1"));
    reg.setVDateR(fo::vb::Variant(fo::vb::DateSerial(2026, 3, 1)));
    reg.setVDateE(fo::vb::Variant(fo::vb::DateSerial(2026, 3, 2)));
    reg.setVMtDev(amount);
    EXPECT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
    return reg.vNumRgl();
}

// A new customer payment by transfer on BQ1, received on 1 March 2026, not yet written.
inline void preparePayment(fo::receivables::ClsReg& reg, Currency amount, const QString& code = QStringLiteral("CLI1"))
{
    fo::receivables::PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    ASSERT_TRUE(reg.Init(0, keys));
    reg.setVCode(code);
    reg.setVModeP(QStringLiteral("V"));
    reg.setVJournal(QStringLiteral("BQ1"));
    reg.setVDateR(fo::vb::Variant(fo::vb::DateSerial(2026, 3, 1)));
    reg.setVDateE(fo::vb::Variant(fo::vb::DateSerial(2026, 3, 1)));
    reg.setVMtDev(amount);
}

// The stored payment marked unpaid, as the payments list's "Impayé" does.
inline void markUnpaid(qint32 numRgl)
{
    fo::receivables::ClsReg unpaid;
    ASSERT_TRUE(unpaid.Init(numRgl));
    unpaid.setException(QStringLiteral("*"));
    unpaid.setVFlImpaye(true);
    unpaid.setChanged(true);
    ASSERT_EQ(unpaid.Maj(), fo::business::MajWritten) << unpaid.Erreur().toStdString();
}

// A receipt of the cash desk (not one of its ordinary payment kinds) of CLI1 for document F1, on
// 1 March 2026, with a difference of type "A", not yet written.
inline void cashDeskReceipt(fo::receivables::ClsReg& reg, const char* modeP, const char* amount, const char* ecart)
{
    fo::receivables::PaymentKeys keys;
    keys.provApp = QStringLiteral("S");
    keys.provFic = QStringLiteral("X");
    keys.typeTiers = QStringLiteral("C");
    keys.numGest = QStringLiteral("TK1");
    ASSERT_TRUE(reg.Init(0, keys));
    reg.setVCode(QStringLiteral("CLI1"));
    reg.setVRefDoc(QStringLiteral("F1"));
    reg.setVModeP(QLatin1String(modeP));
    reg.setVJournal(QStringLiteral("BQ1"));
    reg.setVDateR(fo::vb::Variant(fo::vb::DateSerial(2026, 3, 1)));
    reg.setVDateE(fo::vb::Variant(fo::vb::DateSerial(2026, 3, 1)));
    reg.setVMtDev(cur(amount));
    reg.setVTypeEcart(QStringLiteral("A"));
    reg.setVMontantEcart(cur(ecart));
}

// A due date of CLI1 on document FA1, by cheque, dated 10 January 2026 and due a month later, not
// yet written.
inline void prepareDueDate(fo::receivables::ClsEch& ech, const char* amount)
{
    fo::receivables::DueDateKeys keys;
    keys.provApp = QStringLiteral("G");
    keys.provFic = QStringLiteral("F");
    keys.typeTiers = QStringLiteral("C");
    keys.numGest = QStringLiteral("FA1");
    ASSERT_TRUE(ech.Init(0, keys));
    ech.setVCode(QStringLiteral("CLI1"));
    ech.setVRefDoc(QStringLiteral("FA1"));
    ech.setVModeP(QStringLiteral("C"));
    ech.setVDateP(fo::vb::Variant(fo::vb::DateSerial(2026, 1, 10)));
    ech.setVDateE(fo::vb::Variant(fo::vb::DateSerial(2026, 2, 10)));
    ech.setVMtDev(cur(amount));
}

// A due-date list with its marked rows, as "Régler" walks them.
class MarkedRows final : public fo::business::RecordList {
public:
    std::vector<qint32> ids;
    size_t at = 0;
    fo::vb::Variant GetID() override { return at < ids.size() ? fo::vb::Variant(ids[at]) : fo::vb::Variant::null(); }
    void MoveFirst() override { at = 0; }
    void MoveNext() override { ++at; }
    int NbrSelect() override { return ids.size() > 1 ? int(ids.size()) : 0; }
};

// Adds each posting to a balance; can be told to refuse or to raise.
class RecordingPosting final : public fo::receivables::LinkedBalancePosting {
public:
    Currency balance;
    int postings = 0;
    bool refuse = false;
    bool raise = false;
    std::function<void()> during;

    bool AddToLinkedBalance(const fo::receivables::LinkedBalanceEntry& entry) override
    {
        if (during)
            during();
        if (raise)
            throw fo::vb::RuntimeError(3260, QStringLiteral("Verrouillé"));
        if (refuse)
            return false;
        balance += entry.amount;
        ++postings;
        return true;
    }
};

// Balances kept per third party and currency, as the linked application keeps them.
class PerThirdPartyPosting final : public fo::receivables::LinkedBalancePosting {
public:
    QMap<QString, Currency> balances; // "code/currency"

    bool AddToLinkedBalance(const fo::receivables::LinkedBalanceEntry& entry) override
    {
        balances[entry.code + QLatin1Char('/') + entry.codeDevise] += entry.amount;
        return true;
    }
    Currency of(const QString& code) const
    {
        Currency total;
        for (auto it = balances.cbegin(); it != balances.cend(); ++it)
            if (it.key().startsWith(code + QLatin1Char('/')))
                total += it.value();
        return total;
    }
};

// The linked application keeping the balance in euros, converting each posting on its own.
class EuroPosting final : public fo::receivables::LinkedBalancePosting {
public:
    Currency balance;

    bool AddToLinkedBalance(const fo::receivables::LinkedBalanceEntry& entry) override
    {
        balance += fo::receivables::receivablesServices().ConvertAmount(
            entry.amount, entry.date, entry.codeDevise, QStringLiteral("E"), 2);
        return true;
    }
};

// Installs a posting for a scope; the one before comes back even when a check stops the test.
class ScopedPosting {
public:
    ScopedPosting(fo::receivables::LinkedBalancePosting& posting, fo::receivables::LinkedBalancePosting& back)
        : m_back(back)
    {
        fo::receivables::setLinkedBalancePosting(&posting);
    }
    ~ScopedPosting() { fo::receivables::setLinkedBalancePosting(&m_back); }
    ScopedPosting(const ScopedPosting&) = delete;
    ScopedPosting& operator=(const ScopedPosting&) = delete;

private:
    fo::receivables::LinkedBalancePosting& m_back;
};

// Opens (or creates) a company database with the receivables and business tables and installs
// the record services over it. One per process.
class ReceivablesDatabase {
public:
    fo::dao::Workspace ws;
    std::shared_ptr<fo::dao::Database> db;
    FakeWaiting waiting;
    std::unique_ptr<fo::core::TaskFile> taskFile;
    std::unique_ptr<fo::core::WorkspaceTransactions> engine;
    std::unique_ptr<fo::core::StationTransactions> transactions;
    QMap<QString, QString> prefs;
    QStringList messages;
    QList<int> answers;
    bool automation = false;
    bool usesRealWaits = false;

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
        for (const char* name : { "Echeance", "Reglement", "Lien", "ecartescompte", "Journaux", "DeviseE", "Devisel" })
            lean.tables.push_back(*s->table(QLatin1String(name)));
        return lean;
    }

    // create: a new file from the reference structure; otherwise the file is opened.
    ReceivablesDatabase(const QString& folder, bool create, bool realWaits = false)
    {
        // As the program at its start: the file gets the matching's indexes.
        fo::receivables::DeclareMatchingIndexes();
        const QString path = QDir(folder).filePath(QStringLiteral("Vestrel.mdb"));
        db = create ? fo::dao::StructureBuilder::create(ws, path, structure()) : openShared(path);
        fo::core::StationWaiter& waiter
            = realWaits ? static_cast<fo::core::StationWaiter&>(realWaiter) : waiting.waiter;
        usesRealWaits = realWaits;
        taskFile = std::make_unique<fo::core::TaskFile>(folder, waiter);
        engine = std::make_unique<fo::core::WorkspaceTransactions>(ws);
        transactions = std::make_unique<fo::core::StationTransactions>(*taskFile, *engine, waiter);
        install();
    }

    // Points the record services and the data access at this station (one is active at a time).
    void install()
    {
        fo::core::StationWaiter& waiter = usesRealWaits ? static_cast<fo::core::StationWaiter&>(realWaiter) : waiting.waiter;
        fo::core::dataAccessSettings().workspace = &ws;
        fo::core::dataAccessSettings().waiter = &waiter;
        fo::business::RecordServices& s = fo::business::recordServices();
        s = {};
        s.database = [this] { return db; };
        s.transactions = [this] { return transactions.get(); };
        s.getPref = [this](const QString& id) { return prefs.value(id); };
        s.putPref = [this](const QString& id, const QString& value) { prefs[id] = value; };
        s.optionAccess = [](int) { return true; };
        s.automationServer = [this] { return automation; };
        s.showMessage = [this](const QString& text, const QString& title, const QString& buttons) {
            messages << text + QLatin1Char('|') + title
                    + (buttons.isEmpty() ? QString() : QLatin1Char('|') + buttons);
            return answers.isEmpty() ? 0 : answers.takeFirst();
        };
        s.yield = [] {};
        // Most scenarios write on journals they never create: the tests of the code checks put
        // the company's journals back.
        s.checkJournal = [](const QString&) { return QString(); };
        fo::receivables::receivablesServices() = {};
        fo::receivables::setLinkedBalancePosting(&posting);
        fo::receivables::setDueDateSettlement(nullptr);
    }

    ~ReceivablesDatabase()
    {
        fo::receivables::setLinkedBalancePosting(nullptr);
        fo::business::recordServices() = {};
        fo::core::dataAccessSettings().workspace = nullptr;
        fo::core::dataAccessSettings().waiter = nullptr;
    }

    RecordingPosting posting;
    fo::core::BoundedStationWaiter realWaiter;

    // Opening reads the catalogue, which another station's commit may hold for a moment.
    std::shared_ptr<fo::dao::Database> openShared(const QString& path)
    {
        for (int attempt = 0;; ++attempt) {
            try {
                return ws.OpenDatabase(path);
            } catch (const fo::vb::RuntimeError& e) {
                if (attempt > 2000 || (e.number() != 3211 && e.number() != 3260 && e.number() != 3262))
                    throw;
                realWaiter.clock().sleepMs(5);
            }
        }
    }

    qint32 addDueDate(const QString& code, Currency amount, const QString& refdoc = QStringLiteral("F1"),
        const QString& devise = QStringLiteral("E"))
    {
        auto rs = db->OpenRecordset(QStringLiteral("Echeance"), fo::dao::dbOpenTable);
        rs->AddNew();
        rs->setValue(QStringLiteral("TypeTiers"), fo::vb::Variant("C"));
        rs->setValue(QStringLiteral("Code"), fo::vb::Variant(code));
        rs->setValue(QStringLiteral("Refdoc"), fo::vb::Variant(refdoc));
        rs->setValue(QStringLiteral("Libelle"), fo::vb::Variant("Facture"));
        rs->setValue(QStringLiteral("ModeP"), fo::vb::Variant("C"));
        rs->setValue(QStringLiteral("CodeDevise"), fo::vb::Variant(devise));
        rs->setValue(QStringLiteral("MontantDev"), fo::vb::Variant(amount));
        rs->setValue(QStringLiteral("DateP"), fo::vb::Variant(fo::vb::DateSerial(2026, 1, 10)));
        rs->setValue(QStringLiteral("DateE"), fo::vb::Variant(fo::vb::DateSerial(2026, 2, 10)));
        rs->Update();
        rs->setBookmark(rs->LastModified());
        return rs->value(QStringLiteral("NumEch")).toLong();
    }

    Currency sum(const QString& sql)
    {
        auto rs = db->OpenRecordset(sql, fo::dao::dbOpenSnapshot);
        if (rs->isEOF())
            return {};
        const fo::vb::Variant v = rs->value(0);
        return v.isNull() ? Currency() : v.toCurrency();
    }
    long count(const QString& sql)
    {
        auto rs = db->OpenRecordset(sql, fo::dao::dbOpenSnapshot);
        return rs->isEOF() ? 0 : rs->value(0).toLong();
    }
    Currency settled(qint32 numEch)
    {
        return sum(QStringLiteral("SELECT montantRglDev FROM Echeance WHERE NumEch = %1").arg(numEch));
    }
    Currency matched(qint32 numRgl)
    {
        return sum(QStringLiteral("SELECT montantpointe FROM Reglement WHERE NumRgl = %1").arg(numRgl));
    }

    // The amount rules: every total equals the sum of its links, and the balance posted equals
    // what is open (the due dates' remaining amounts less the unmatched part of the payments that
    // still count: not unpaid, not a refunded credit note). An empty text when they hold, else
    // what broke.
    // The balance as the postings and the free reports state it: what the due dates owe, less,
    // for every payment that counts, its amount and the difference of its links that settle a
    // due date. An unpaid payment, a refunded credit note and a down payment do not count, nor a
    // cash receipt of the cash desk none of whose links settles a due date or carries a difference.
    // A bounced payment owes again what its kept refund note paid out.
    Currency openByTheBalanceRule()
    {
        const QString counts = QStringLiteral(
            "Reglement.FlImpaye = 0 AND Reglement.flrembourse = 0 AND Reglement.FlAcompte = 0 AND NOT "
            "(Reglement.Provapp = 'S' AND Reglement.ModeP = 'E' AND Reglement.provFic NOT IN ('Z', 'B', 'C', 'D') "
            "AND NOT EXISTS (SELECT * FROM Lien AS L WHERE L.NumRgl = Reglement.NumRgl AND "
            "(L.NumEch <> -1 OR L.MontantECh <> L.MontantRgl)))");
        // A bounced payment whose overpayment was refunded: its note stays paid out, owed again.
        return sum(QStringLiteral("SELECT Sum(MontantDev + MontantInteret) FROM Echeance"))
            + sum(QStringLiteral("SELECT Sum(MontantTropPercu) FROM Reglement WHERE FlImpaye <> 0 AND FlAvoir = 0 AND "
                                 "flrembourse = 0 AND FlAcompte = 0"))
            - sum(QStringLiteral("SELECT Sum(MontantDev) FROM Reglement WHERE ") + counts)
            - sum(QStringLiteral("SELECT Sum(Lien.MontantECh - Lien.MontantRgl) FROM Lien INNER JOIN Reglement ON "
                                 "Lien.NumRgl = Reglement.NumRgl WHERE Lien.NumEch <> -1 AND ")
                + counts);
    }

    QString invariants(Currency openingBalance)
    {
        QStringList broken;
        auto due = db->OpenRecordset(
            QStringLiteral("SELECT NumEch, montantRglDev, "
                           "(SELECT Sum(MontantECh) FROM Lien WHERE Lien.NumEch = Echeance.NumEch) AS L "
                           "FROM Echeance"),
            fo::dao::dbOpenSnapshot);
        for (; !due->isEOF(); due->MoveNext()) {
            const Currency links = due->value(2).isNull() ? Currency() : due->value(2).toCurrency();
            if (due->value(1).toCurrency() != links)
                broken << QStringLiteral("due %1: %2 vs links %3")
                              .arg(due->value(0).toLong())
                              .arg(due->value(1).toCurrency().toString(), links.toString());
        }
        // The refund an overpayment makes holds the amount it refunds as matched, with no link to
        // hold it: its total is not the sum of links it never has. It keeps that amount when its
        // own amount is changed later by hand (the next spreading finds it by it).
        auto pay = db->OpenRecordset(
            QStringLiteral("SELECT NumRgl, montantpointe, "
                           "(SELECT Sum(MontantRgl) FROM Lien WHERE Lien.NumRgl = Reglement.NumRgl) AS L "
                           "FROM Reglement WHERE flProvCaisse = 0 AND NOT (FlAvoir <> 0 AND flrembourse <> 0 "
                           "AND NOT EXISTS (SELECT * FROM Lien WHERE Lien.NumRgl = Reglement.NumRgl))"),
            fo::dao::dbOpenSnapshot);
        for (; !pay->isEOF(); pay->MoveNext()) {
            const Currency links = pay->value(2).isNull() ? Currency() : pay->value(2).toCurrency();
            if (pay->value(1).toCurrency() != links)
                broken << QStringLiteral("payment %1: %2 vs links %3")
                              .arg(pay->value(0).toLong())
                              .arg(pay->value(1).toCurrency().toString(), links.toString());
        }
        const long orphans = count(QStringLiteral("SELECT Count(*) FROM Lien WHERE NumEch <> -1 AND NumEch "
                                                  "NOT IN (SELECT NumEch FROM Echeance)"))
            + count(QStringLiteral(
                "SELECT Count(*) FROM Lien WHERE NumRgl NOT IN (SELECT NumRgl FROM Reglement)"));
        if (orphans)
            broken << QStringLiteral("%1 orphan links").arg(orphans);
        const Currency open = openByTheBalanceRule();
        if (openingBalance + posting.balance != open)
            broken << QStringLiteral("balance %1 vs open %2")
                          .arg((openingBalance + posting.balance).toString(), open.toString());
        return broken.join(QStringLiteral("; "));
    }
};

} // namespace fotest
