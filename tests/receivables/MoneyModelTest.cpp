// A seeded random walk through what users do with payments, their bank remittances and the
// accounting transfer, on two stations sharing one company: after every step the totals must
// equal their links, every third party's balance must equal what is open (amounts in pounds
// converted as the program converts them), no payment is in two remittances, every bank file
// carries its remittance's amount, no entry reaches accounting twice, and a refused step must
// leave the database as it found it. A failing seed is shrunk to the shortest sequence that
// still fails and printed.
//
// Operations are rows of a table (name, how to draw its arguments, how to run it): a new
// operation is one more row.
#include "ReceivablesFixture.h"
#include "receivables/ClsEch.h"
#include "receivables/ClsReg.h"
#include "receivables/DueDateEntry.h"
#include "receivables/Spreading.h"
#include "receivables/SupplierLetters.h"
#include "remittance/RemittanceCancellation.h"
#include "remittance/RemittanceRows.h"
#include "remittance/RemittanceRun.h"
#include "remittance/RemittanceSelection.h"
#include "support/MoneyChecks.h"
#include "transfer/TransferRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace fo::receivables;
using fo::vb::Currency;
using fo::vb::Variant;
using fotest::cur;

namespace money_model {

// The linked applications' balances, one row per third party, in the company database so that
// a write and its posting commit or roll back together.
class TableBalances final : public LinkedBalancePosting {
public:
    std::shared_ptr<fo::dao::Database> db;

    static QString keyOf(const QString& provApp, const QString& code, const QString& compte)
    {
        return provApp == QLatin1String("C") ? compte : code;
    }

    // The linked application keeps its balances in the company's currency and converts each
    // posting at its date, as the program's converter does.
    static Currency inEuro(Currency amount, const QString& devise, fo::vb::Date date)
    {
        if (devise.isEmpty() || devise == QLatin1String("E"))
            return amount;
        return receivablesServices().ConvertAmount(amount, date, devise, QStringLiteral("E"), 2);
    }

    bool AddToLinkedBalance(const LinkedBalanceEntry& entry) override
    {
        const QString key = keyOf(entry.provApp, entry.code, entry.compte);
        const Currency amount = inEuro(entry.amount, entry.codeDevise, entry.date);
        auto rs = db->OpenRecordset(QStringLiteral("SoldeTest"), fo::dao::dbOpenTable);
        rs->setIndex(QStringLiteral("Tiers"));
        rs->Seek(QStringLiteral("="), Variant(key));
        if (rs->NoMatch()) {
            rs->AddNew();
            rs->setValue(QStringLiteral("Tiers"), Variant(key));
            rs->setValue(QStringLiteral("Solde"), Variant(amount));
        } else {
            rs->Edit();
            rs->setValue(QStringLiteral("Solde"),
                Variant(rs->value(QStringLiteral("Solde")).toCurrency() + amount));
        }
        return fo::core::UpdateRecord(*rs, true) == fo::core::WriteOk;
    }
};

// A due-date list with its marked rows.
class MarkedList final : public fo::business::RecordList {
public:
    std::vector<qint32> ids;
    size_t at = 0;
    Variant GetID() override { return at < ids.size() ? Variant(ids[at]) : Variant::null(); }
    void MoveFirst() override { at = 0; }
    void MoveNext() override { ++at; }
    int NbrSelect() override { return ids.size() > 1 ? int(ids.size()) : 0; }
};

QString textOf(const Variant& v)
{
    return v.isNull() ? QString() : v.toString();
}

Currency amountOf(const Variant& v)
{
    return v.isNull() ? Currency() : v.toCurrency();
}

struct Step {
    int kind = 0;
    int station = 0;
    std::array<int, 4> a {};
};

struct World;

struct OperationKind {
    const char* name;
    // Runs the step; returns what was done. Sets world.refused when the program said no.
    std::function<QString(World&, const Step&)> run;
};

const std::array<const char*, 7> kAmounts { "50", "100", "102", "104", "200", "210", "30" };

// Customers' documents: (code, reference); suppliers' due dates are paid by letters.
struct Document {
    const char* code;
    const char* refdoc;
};
const std::array<Document, 4> kDocuments { { { "C1", "F1" }, { "C1", "F2" }, { "C2", "F3" }, { "C2", "" } } };

struct World {
    std::unique_ptr<QTemporaryDir> dir;
    std::array<std::unique_ptr<fotest::ReceivablesDatabase>, 2> stations;
    TableBalances balances;
    int active = -1;
    bool refused = false;
    int cheque = 1000;
    // What the model's remittances stamped: payment -> remittance, and each remittance's file.
    std::map<qint32, qint32> remittedIn;
    std::map<qint32, QByteArray> bankFiles;
    int bankFolders = 0;
    // The company's profile, shared by the stations.
    QMap<QString, QString> companyIni;

    fotest::ReceivablesDatabase& use(int station)
    {
        fotest::ReceivablesDatabase& s = *stations[size_t(station)];
        if (active != station) {
            s.install();
            active = station;
        }
        setLinkedBalancePosting(&balances);
        balances.db = s.db;
        dueDateServices().reserveRecord = [](int, qint64, const std::vector<int>&) { return QString(); };
        dueDateServices().releaseRecord = [](int, qint64) {};
        return s;
    }
    void setPref(const char* key, const QString& value)
    {
        for (auto& s : stations)
            s->prefs[QLatin1String(key)] = value;
    }
    fotest::ReceivablesDatabase& data() { return *stations[size_t(active < 0 ? 0 : active)]; }

    std::vector<qint32> ids(const QString& sql)
    {
        std::vector<qint32> out;
        auto rs = data().db->OpenRecordset(sql, fo::dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            out.push_back(rs->value(0).toLong());
        return out;
    }
    qint32 pick(const std::vector<qint32>& from, int index) const
    {
        return from.empty() ? 0 : from[size_t(index) % from.size()];
    }
    std::vector<qint32> payments()
    {
        return ids(QStringLiteral("SELECT NumRgl FROM Reglement ORDER BY NumRgl"));
    }
    std::vector<qint32> openDueDates(const QString& code)
    {
        return ids(QStringLiteral("SELECT NumEch FROM Echeance WHERE TypeTiers = 'C' AND Code = '%1' AND "
                                  "MontantDev + MontantInteret - montantRglDev <> 0 ORDER BY NumEch")
                       .arg(code));
    }

    // Everything a step may change, as text: equal before and after a refused step.
    QString snapshot()
    {
        QString out;
        auto dump = [&](const QString& sql) {
            auto rs = data().db->OpenRecordset(sql, fo::dao::dbOpenSnapshot);
            const int n = int(rs->Fields().size());
            for (; !rs->isEOF(); rs->MoveNext()) {
                for (int i = 0; i < n; ++i)
                    out += rs->value(i).isNull() ? QStringLiteral("~") : rs->value(i).toString(),
                        out += QLatin1Char('|');
                out += QLatin1Char('\n');
            }
        };
        dump(QStringLiteral("SELECT NumEch, MontantDev, montantRglDev FROM Echeance ORDER BY NumEch"));
        dump(QStringLiteral(
            "SELECT NumRgl, MontantDev, montantpointe, typeecart, FlImpaye, FlAcompte, flrembourse, "
            "FlAvoir, Numremise, FlTransfert, Cheque, CodeDevise FROM Reglement ORDER BY NumRgl"));
        dump(QStringLiteral(
            "SELECT NumRgl, NumEch, MontantRgl, MontantECh FROM Lien ORDER BY NumRgl, NumEch"));
        dump(QStringLiteral("SELECT Tiers, Solde FROM SoldeTest ORDER BY Tiers"));
        dump(QStringLiteral("SELECT Numero, Montant, ModeP, FlTransfert FROM Remise ORDER BY Numero"));
        return out;
    }

    // The amount rules and the balances; empty when they hold.
    QString invariants()
    {
        fotest::ReceivablesDatabase& d = data();
        QStringList broken;
        const QString links = d.invariants(Currency()).section(QStringLiteral("; balance"), 0, 0);
        if (!links.isEmpty() && !links.startsWith(QLatin1String("balance")))
            broken << links;
        if (long n = d.count(
                QStringLiteral("SELECT Count(*) FROM Lien INNER JOIN Reglement ON Lien.NumRgl = "
                               "Reglement.NumRgl WHERE Reglement.FlImpaye <> 0 OR Reglement.FlAcompte <> 0")))
            broken << QStringLiteral("%1 links of unpaid or down payments").arg(n);
        if (long n = d.count(QStringLiteral(
                "SELECT Count(*) FROM Echeance WHERE montantRglDev > MontantDev + MontantInteret "
                "OR montantRglDev < 0")))
            broken << QStringLiteral("%1 due dates settled beyond their amount").arg(n);
        if (long n
            = d.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE (MontantDev >= 0 AND montantpointe > "
                                     "MontantDev) OR (MontantDev < 0 AND montantpointe < MontantDev)")))
            broken << QStringLiteral("%1 payments matched beyond their amount").arg(n);
        // Open per third party: what its due dates still owe, less what its counting payments
        // have not yet settled. An unpaid payment and a refunded credit note no longer count.
        QMap<QString, Currency> open;
        auto due = d.db->OpenRecordset(
            QStringLiteral("SELECT Provapp, Code, Compte, MontantDev + MontantInteret - "
                           "montantRglDev FROM Echeance"),
            fo::dao::dbOpenSnapshot);
        for (; !due->isEOF(); due->MoveNext())
            open[TableBalances::keyOf(textOf(due->value(0)), textOf(due->value(1)), textOf(due->value(2)))]
                += amountOf(due->value(3));
        // A payment in another currency takes off the balance its amount and its differences
        // counted in its own currency, converted at its date; the due dates it settled keep
        // their settled amounts in their own currency.
        struct ForeignLink {
            Currency rgl, ech;
            QString dueKey, dueDevise;
        };
        std::map<qint32, std::vector<ForeignLink>> linksOf;
        auto lien = d.db->OpenRecordset(
            QStringLiteral("SELECT Lien.NumRgl, Lien.MontantRgl, Lien.MontantECh, Echeance.Provapp, "
                           "Echeance.Code, Echeance.Compte, Echeance.CodeDevise FROM Lien INNER JOIN "
                           "Echeance ON Lien.NumEch = Echeance.NumEch"),
            fo::dao::dbOpenSnapshot);
        for (; !lien->isEOF(); lien->MoveNext())
            linksOf[lien->value(0).toLong()].push_back({ amountOf(lien->value(1)), amountOf(lien->value(2)),
                TableBalances::keyOf(textOf(lien->value(3)), textOf(lien->value(4)), textOf(lien->value(5))),
                textOf(lien->value(6)) });
        auto pay = d.db->OpenRecordset(
            QStringLiteral("SELECT Provapp, Code, Compte, MontantDev - montantpointe, CodeDevise, NumRgl, "
                           "MontantDev, typeecart, DateR, FlAvoir, DateA FROM "
                           "Reglement WHERE FlImpaye = 0 AND flrembourse = 0"),
            fo::dao::dbOpenSnapshot);
        for (; !pay->isEOF(); pay->MoveNext()) {
            const QString key
                = TableBalances::keyOf(textOf(pay->value(0)), textOf(pay->value(1)), textOf(pay->value(2)));
            const QString devise = textOf(pay->value(4));
            if (devise.isEmpty() || devise == QLatin1String("E")) {
                open[key] -= amountOf(pay->value(3));
                continue;
            }
            auto dateOf = [](const Variant& v) { return v.isDate() ? v.dateValue() : fo::vb::Today(); };
            const fo::vb::Date dateR = dateOf(pay->value(8));
            const bool avoir = !pay->value(9).isNull() && pay->value(9).toBool();
            Currency effect = amountOf(pay->value(6));
            for (const ForeignLink& l : linksOf[pay->value(5).toLong()]) {
                // Whatever its difference type, as the program counts it.
                effect += PaymentSideAmount(receivablesServices(), l.ech, l.dueDevise, devise, dateR, 2)
                              .roundHalfUp(2)
                    - l.rgl;
                open[l.dueKey] += TableBalances::inEuro(l.ech, l.dueDevise, dateR);
            }
            open[key] -= TableBalances::inEuro(effect, devise, avoir ? dateOf(pay->value(10)) : dateR);
        }
        QMap<QString, Currency> posted;
        auto bal = d.db->OpenRecordset(
            QStringLiteral("SELECT Tiers, Solde FROM SoldeTest"), fo::dao::dbOpenSnapshot);
        for (; !bal->isEOF(); bal->MoveNext())
            posted[textOf(bal->value(0))] = amountOf(bal->value(1));
        QStringList keys = open.keys() + posted.keys();
        keys.removeDuplicates();
        for (const QString& k : keys)
            if (open.value(k) != posted.value(k))
                broken << QStringLiteral("balance of %1: %2 posted, %3 open")
                              .arg(k, posted.value(k).toString(), open.value(k).toString());
        // Remittances: each holds its payments once, its amount is theirs and its file carries
        // it; a payment stays in the remittance that stamped it until that one is cancelled.
        broken << fotest::RemittanceProblems(*d.db);
        for (const auto& [number, file] : bankFiles)
            broken << fotest::RemittanceProblems(*d.db, number, file);
        auto stamped = d.db->OpenRecordset(
            QStringLiteral("SELECT NumRgl, NumRemise FROM Reglement WHERE NumRemise <> 0"), fo::dao::dbOpenSnapshot);
        std::set<qint32> seen;
        for (; !stamped->isEOF(); stamped->MoveNext()) {
            const qint32 num = stamped->value(0).toLong();
            seen.insert(num);
            const auto at = remittedIn.find(num);
            if (at == remittedIn.end() || at->second != stamped->value(1).toLong())
                broken << QStringLiteral("payment %1 in remittance %2, stamped by %3")
                              .arg(num)
                              .arg(stamped->value(1).toLong())
                              .arg(at == remittedIn.end() ? 0 : at->second);
        }
        for (const auto& [num, number] : remittedIn)
            if (!seen.count(num) && d.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRgl = %1").arg(num)))
                broken << QStringLiteral("payment %1 left remittance %2").arg(num).arg(number);
        // Transfers: every file balances and no entry reaches accounting twice.
        broken << fotest::TransferFileProblems(dir->path());
        broken.removeAll(QString());
        return broken.join(QStringLiteral("; "));
    }

    // The transfer window's environment on the active station.
    fo::transfer::TransferEnvironment transferEnvironment(bool preview = false)
    {
        fotest::ReceivablesDatabase& d = data();
        fo::transfer::TransferEnvironment env;
        env.database = d.db;
        env.transactions = d.transactions.get();
        env.getPref = [&d, preview](const QString& k) {
            if (k == QLatin1String("TCVISU"))
                return preview ? QStringLiteral("O") : QStringLiteral("N");
            static const QMap<QString, QString> company {
                { "REMIS", "O" }, { "TCESP", "O" }, { "JATTCH", "ATT" }, { "CMPTATTC", "511200000" },
                { "CMPTATT", "519000000" }, { "CMPTCEFF", "413000000" }, { "CMPTFEFF", "403000000" },
                { "CMPTEFFE", "511300000" }, { "CMPTVIR", "580000000" }, { "ECARTE", "665000000" },
                { "ECARTPB", "758000000" }, { "ECARTPM", "658000000" }, { "ECARTC", "666000000" },
            };
            return company.contains(k) ? company.value(k) : d.prefs.value(k);
        };
        env.readCompanyIni = [this](const QString& s, const QString& k) { return companyIni.value(s + QLatin1Char('|') + k); };
        env.writeCompanyIni = [this](const QString& s, const QString& k, const QString& v) {
            companyIni[s + QLatin1Char('|') + k] = v;
        };
        env.findThirdParty = [](const QString&, const QString& type, const QString& code, const QString& compte) {
            fo::transfer::ThirdPartyFound f;
            f.found = true;
            f.code = type == QLatin1String("F") ? compte : code;
            f.account = (type == QLatin1String("F") ? QStringLiteral("4010") : QStringLiteral("4110")) + f.code;
            f.name = QStringLiteral("Tiers ") + f.code;
            return f;
        };
        env.findJournal = [db = d.db](const QString& code) {
            fo::transfer::JournalFound j;
            auto rs = db->OpenRecordset(
                QStringLiteral("SELECT CMPT, Nom FROM Journaux WHERE Code = '%1'").arg(code), fo::dao::dbOpenSnapshot);
            if (rs->isEOF())
                return j;
            j.found = true;
            j.account = textOf(rs->value(0));
            j.name = textOf(rs->value(1));
            return j;
        };
        env.convert = [](Currency amount, fo::vb::Date date, const QString& from, const QString& to) {
            return receivablesServices().ConvertAmount(amount, date, from, to, 2);
        };
        env.retentionAccount = [] { return QString(); };
        env.accountingAppTitle = [] { return QStringLiteral("Compta"); };
        env.showMessage = [](const QString&, const QString&, const QString&) { return 1; };
        env.syncToDisk = [](const QString&) { return true; };
        env.companyFolder = dir->path() + QLatin1Char('/');
        return env;
    }

    QByteArray accountingFiles()
    {
        QByteArray all;
        const QDir folder(dir->path());
        for (const QString& name : folder.entryList({ QStringLiteral("ECR*.DAT") }, QDir::Files, QDir::Name)) {
            QFile f(folder.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                all += name.toLatin1() + ':' + f.readAll();
        }
        return all;
    }
};

// --- Operations ------------------------------------------------------------------------------

QString amountText(int i)
{
    return QString::fromLatin1(kAmounts[size_t(i) % kAmounts.size()]);
}

QString createPayment(World& w, const Step& s)
{
    fotest::ReceivablesDatabase& d = w.use(s.station);
    const Document doc = kDocuments[size_t(s.a[0]) % kDocuments.size()];
    static const char* const kinds[] = { "ordinary", "down payment", "credit note", "refunded credit note" };
    const int kind = s.a[1] % 4;
    const bool automatic = s.a[3] % 2 == 0;
    const bool acrossDocuments = s.a[1] / 4 % 2 == 1;
    w.setPref("POINT", automatic ? QStringLiteral("A") : QString());
    w.setPref("POINTOPT", acrossDocuments ? QStringLiteral("T") : QString());
    ClsReg reg;
    reg.SetMessage(false);
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    if (!reg.Init(0, keys))
        return QStringLiteral("create: Init failed");
    reg.setVCode(QLatin1String(doc.code));
    reg.setVRefDoc(QLatin1String(doc.refdoc));
    // A transfer, a cheque or a bill the bank remittances take.
    static const char* const modes[] = { "V", "C", "L", "C", "L" };
    const QString mode = QLatin1String(modes[(s.a[3] / 2) % 5]);
    reg.setVModeP(mode);
    reg.setVJournal(QStringLiteral("BQ1"));
    reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 2)));
    reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 2)));
    reg.setVCheque(QStringLiteral("CHQ%1").arg(++w.cheque));
    reg.setVLibelle(QStringLiteral("Paiement %1").arg(w.cheque));
    if (mode == QLatin1String("C"))
        reg.setVHsplace(QStringLiteral("S"));
    if (mode == QLatin1String("L")) {
        reg.setVRib(1, QStringLiteral("30002"));
        reg.setVRib(2, QStringLiteral("00450"));
        reg.setVRib(3, QStringLiteral("00001234567"));
        reg.setVRib(4, QStringLiteral("31"));
    }
    reg.setVFlAcompte(kind == 1);
    reg.setVFlAvoir(kind >= 2);
    reg.setVFlRembourse(kind == 3);
    reg.setVMtDev(cur(kAmounts[size_t(s.a[2]) % kAmounts.size()]));
    // As the entry window does for a down payment.
    if (reg.vFlAcompte())
        reg.setException(QStringLiteral("A"));
    w.refused = reg.Maj() == fo::business::MajFailed;
    (void)d;
    return QStringLiteral("create %1 %2 (%8) of %3 for %4/%5, matching %6 -> %7")
        .arg(QLatin1String(kinds[kind]))
        .arg(reg.vNumRgl())
        .arg(amountText(s.a[2]), QLatin1String(doc.code), QLatin1String(doc.refdoc),
            automatic ? (acrossDocuments ? QStringLiteral("on, across documents") : QStringLiteral("on")) : QStringLiteral("off"),
            w.refused ? QStringLiteral("refused ") + reg.Meserreur() : QStringLiteral("written"), mode);
}

QString modifyPayment(World& w, const Step& s)
{
    w.use(s.station);
    const qint32 num = w.pick(w.payments(), s.a[0]);
    if (num == 0)
        return QStringLiteral("modify: no payment");
    ClsReg reg;
    reg.SetMessage(false);
    if (!reg.Init(num))
        return QStringLiteral("modify: %1 not found").arg(num);
    const bool toZero = s.a[2] % 5 == 0;
    reg.setVMtDev(toZero ? Currency() : cur(kAmounts[size_t(s.a[1]) % kAmounts.size()]));
    // Now and then the payment moves to the other customer.
    const bool moved = s.a[3] % 4 == 0 && reg.VTypeTiers() == QLatin1String("C");
    if (moved)
        reg.setVCode(reg.vCode() == QLatin1String("C1") ? QStringLiteral("C2") : QStringLiteral("C1"));
    if (reg.vFlAcompte())
        reg.setException(QStringLiteral("A"));
    w.refused = reg.Maj() == fo::business::MajFailed;
    return QStringLiteral("modify %1 to %2%3 -> %4")
        .arg(num)
        .arg(toZero ? QStringLiteral("0") : amountText(s.a[1]),
            moved ? QStringLiteral(" for ") + reg.vCode() : QString(),
            w.refused ? QStringLiteral("refused ") + reg.Meserreur() : QStringLiteral("written"));
}

QString markUnpaid(World& w, const Step& s)
{
    w.use(s.station);
    const qint32 num = w.pick(w.payments(), s.a[0]);
    ClsReg reg;
    reg.SetMessage(false);
    if (num == 0 || !reg.Init(num) || reg.vFlImpaye())
        return QStringLiteral("unpaid: nothing to mark");
    reg.setException(QStringLiteral("*"));
    reg.setVFlImpaye(true);
    reg.setChanged(true);
    w.refused = reg.Maj() == fo::business::MajFailed;
    return QStringLiteral("mark %1 unpaid -> %2")
        .arg(num)
        .arg(w.refused ? QStringLiteral("refused") : QStringLiteral("written"));
}

QString deletePayment(World& w, const Step& s)
{
    w.use(s.station);
    const qint32 num = w.pick(w.payments(), s.a[0]);
    if (num == 0)
        return QStringLiteral("delete: no payment");
    ClsReg reg;
    reg.SetMessage(false);
    w.refused = !reg.Supprime(num);
    return QStringLiteral("delete %1 -> %2")
        .arg(num)
        .arg(w.refused ? QStringLiteral("refused") : QStringLiteral("deleted"));
}

// The spreading window: the payment chosen, one due date of its third party, an amount typed.
QString spread(World& w, const Step& s)
{
    fotest::ReceivablesDatabase& d = w.use(s.station);
    const qint32 num = w.pick(w.payments(), s.a[0]);
    ClsReg reg;
    reg.SetMessage(false);
    if (num == 0 || !reg.Init(num))
        return QStringLiteral("spread: no payment");
    reg.setException(QStringLiteral("R"));
    if (!reg.CauseNonPointageOk().isEmpty())
        return QStringLiteral("spread %1: not to be matched").arg(num);
    SpreadingSession session(reg);
    if (!session.Load())
        return QStringLiteral("spread %1: nothing to spread").arg(num);
    std::vector<int> open;
    for (int i = 0; i < session.rowCount(); ++i)
        if (session.row(i).numEch > 0 && !session.row(i).resteDuDev.isZero())
            open.push_back(i);
    if (open.empty())
        return QStringLiteral("spread %1: no open row").arg(num);
    const int index = open[size_t(s.a[1]) % open.size()];
    if (!session.EnterRow(index))
        return QStringLiteral("spread %1: row refused").arg(num);
    const SpreadRow& row = session.row(index);
    const Currency left = session.LeftToSpread();
    static const char* const how[] = { "exactly", "1 short and settled", "5 short and settled", "half" };
    const int mode = s.a[2] % 4;
    Currency amount = row.resteDu;
    if (mode == 1)
        amount = row.resteDu - cur("1");
    else if (mode == 2)
        amount = row.resteDu - cur("5");
    else if (mode == 3)
        amount = (row.resteDu / 2).roundHalfUp(2);
    if (amount > left)
        amount = left;
    if (amount.isZero() || amount.isNegative())
        return QStringLiteral("spread %1: nothing left").arg(num);
    AmountEntry entry;
    entry.typed = amount;
    entry.valueOnEntry = row.pointe;
    entry.stateOnEntry = row.etat;
    entry.solder = mode == 1 || mode == 2;
    entry.validatedByKey = true;
    entry.changed = true;
    d.answers = { s.a[3] % 2 == 0 ? 1 : 2 };
    const Currency before = reg.vMtPointe();
    const bool accepted = session.AmountLeft(index, entry);
    d.answers.clear();
    return QStringLiteral("spread %1 on due date %2: %3 %4 -> %5, matched %6")
        .arg(num)
        .arg(row.numEch)
        .arg(amount.toString(), QLatin1String(how[mode]),
            accepted ? QStringLiteral("accepted") : QStringLiteral("refused"), reg.vMtPointe().toString())
        .append(before == reg.vMtPointe() ? QString() : QString());
}

// "&Régler" of the due-date list: one or two open due dates of a customer marked.
QString settleDueDates(World& w, const Step& s)
{
    w.use(s.station);
    const QString code = s.a[0] % 2 == 0 ? QStringLiteral("C1") : QStringLiteral("C2");
    const std::vector<qint32> open = w.openDueDates(code);
    if (open.empty())
        return QStringLiteral("settle: nothing open for ") + code;
    w.setPref("POINT", s.a[3] % 2 == 0 ? QStringLiteral("A") : QString());
    MarkedList list;
    list.ids.push_back(w.pick(open, s.a[1]));
    if (s.a[2] % 2 == 1 && open.size() > 1) {
        const qint32 other = w.pick(open, s.a[1] + 1);
        list.ids.push_back(other);
    }
    ClsEch ech;
    ech.SetMessage(false);
    qint32 first = 0;
    const QString stop = ech.PrepareSettlement(&list, first);
    if (!stop.isEmpty() || first == 0 || !ech.payment())
        return QStringLiteral("settle: refused ") + stop;
    ClsReg& reg = *ech.payment();
    reg.SetMessage(false);
    reg.setVJournal(QStringLiteral("BQ1"));
    reg.setVCheque(QStringLiteral("CHQ%1").arg(++w.cheque));
    reg.setVLibelle(QStringLiteral("Paiement %1").arg(w.cheque));
    reg.setVDateE(reg.vDateR());
    if (s.a[2] % 3 == 2)
        reg.setVMtDev(reg.vMtDev() - cur("10"));
    w.refused = reg.Maj() == fo::business::MajFailed;
    QStringList chosen;
    for (qint32 n : list.ids)
        chosen << QString::number(n);
    return QStringLiteral("settle due dates %1 with %2 of %3 -> %4")
        .arg(chosen.join(QLatin1Char(',')))
        .arg(reg.vNumRgl())
        .arg(reg.vMtDev().toString(),
            w.refused ? QStringLiteral("refused ") + reg.Meserreur() : QStringLiteral("written"));
}

// The supplier letter run with payments generated for some of the open supplier due dates.
QString supplierLetters(World& w, const Step& s)
{
    fotest::ReceivablesDatabase& d = w.use(s.station);
    w.setPref("POINT", QStringLiteral("A"));
    letterServices().supplier = [](const QString&, const QString&, const QString& compte) {
        SupplierValues v;
        v.found = true;
        v.nom = QStringLiteral("Fournisseur ") + compte;
        return v;
    };
    SupplierLetterRun run;
    run.settings.typeEdition = 0;
    run.settings.grouping = s.a[1] % 2 == 0;
    run.settings.generate = true;
    run.settings.printDate = fo::vb::DateSerial(2026, 3, 31);
    run.settings.bank = QStringLiteral("BQ1");
    run.settings.firstCheque = QString::number(w.cheque += 10);
    run.ReadCandidates(*d.db, LetterCandidateSql(0, {}, run.settings.printDate, {}, {}, {}));
    QStringList chosen;
    for (size_t i = 0; i < run.lines.size(); ++i) {
        run.lines[i].selected = (s.a[0] >> (i % 8)) & 1;
        if (run.lines[i].selected)
            chosen << QString::number(run.lines[i].numEch);
    }
    const GenerationReport report = run.GenereReglement();
    letterServices() = {};
    return QStringLiteral("supplier letters for %1%2 -> %3 payments")
        .arg(chosen.join(QLatin1Char(',')), run.settings.grouping ? QStringLiteral(" grouped") : QString())
        .arg(report.payments);
}

// A payment in another currency made for one of the customer's due dates: in pounds, whose rate
// the company's table holds, it is written and converted; in dollars, which have no rate,
// converting is impossible and nothing may be written.
QString foreignPayment(World& w, const Step& s)
{
    w.use(s.station);
    const QString code = s.a[0] % 2 == 0 ? QStringLiteral("C1") : QStringLiteral("C2");
    const qint32 due = w.pick(w.openDueDates(code), s.a[1]);
    if (due == 0)
        return QStringLiteral("foreign: nothing open for ") + code;
    const bool withRate = s.a[3] % 3 != 0;
    w.setPref("POINT", s.a[3] % 2 == 0 ? QStringLiteral("A") : QString());
    ClsReg reg;
    reg.SetMessage(false);
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    if (!reg.Init(0, keys))
        return QStringLiteral("foreign: Init failed");
    reg.setVCode(code);
    // A transfer, or a cheque or a bill for the remittances in pounds.
    static const char* const modes[] = { "V", "C", "L" };
    const QString mode = QLatin1String(modes[(s.a[3] / 3) % 3]);
    reg.setVModeP(mode);
    if (mode == QLatin1String("C"))
        reg.setVHsplace(QStringLiteral("S"));
    if (mode == QLatin1String("L")) {
        reg.setVRib(1, QStringLiteral("30002"));
        reg.setVRib(2, QStringLiteral("00450"));
        reg.setVRib(3, QStringLiteral("00001234567"));
        reg.setVRib(4, QStringLiteral("31"));
    }
    reg.setVJournal(QStringLiteral("BQ1"));
    reg.setVCodeDev(withRate ? QStringLiteral("GBP") : QStringLiteral("USD"));
    reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 2)));
    reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 2)));
    reg.setVMtDev(cur(kAmounts[size_t(s.a[2]) % kAmounts.size()]));
    reg.setVCheque(QStringLiteral("CHQ%1").arg(++w.cheque));
    reg.setVLibelle(QStringLiteral("Paiement %1").arg(w.cheque));
    reg.setChosenDueDates({ due });
    w.refused = reg.Maj() == fo::business::MajFailed;
    if (withRate)
        return QStringLiteral("pay due date %1 with %2 pounds (%3) -> %4")
            .arg(due)
            .arg(amountText(s.a[2]), mode,
                w.refused ? QStringLiteral("refused ") + reg.Meserreur() : QStringLiteral("written"));
    return QStringLiteral("pay due date %1 in dollars -> %2")
        .arg(due)
        .arg(w.refused ? QStringLiteral("refused") : QStringLiteral("written (no rate: should not be)"));
}

// A cash-desk receipt other than cash, written by the cash desk: matched after its write when its
// own write did not match it.
QString cashDeskReceipt(World& w, const Step& s)
{
    w.use(s.station);
    const Document doc = kDocuments[size_t(s.a[0]) % kDocuments.size()];
    const bool automatic = s.a[3] % 2 == 0;
    const bool acrossDocuments = s.a[1] % 2 == 1;
    w.setPref("POINT", automatic ? QStringLiteral("A") : QString());
    w.setPref("POINTOPT", acrossDocuments ? QStringLiteral("T") : QString());
    ClsReg reg;
    reg.SetMessage(false);
    PaymentKeys keys;
    keys.provApp = QStringLiteral("S");
    keys.provFic = QStringLiteral("X");
    keys.typeTiers = QStringLiteral("C");
    keys.numGest = QStringLiteral("TK%1").arg(++w.cheque);
    if (!reg.Init(0, keys))
        return QStringLiteral("cash desk: Init failed");
    reg.setVCode(QLatin1String(doc.code));
    reg.setVRefDoc(QLatin1String(doc.refdoc));
    const QString mode = s.a[3] / 2 % 2 == 0 ? QStringLiteral("C") : QStringLiteral("V");
    reg.setVModeP(mode);
    if (mode == QLatin1String("C"))
        reg.setVHsplace(QStringLiteral("S"));
    reg.setVJournal(QStringLiteral("BQ1"));
    reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 2)));
    reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 2)));
    reg.setVCheque(QStringLiteral("CHQ%1").arg(w.cheque));
    reg.setVLibelle(QStringLiteral("Caisse %1").arg(w.cheque));
    reg.setVMtDev(cur(kAmounts[size_t(s.a[2]) % kAmounts.size()]));
    w.refused = !reg.Ecrit();
    return QStringLiteral("cash desk receipt %1 (%2) of %3 for %4/%5, matching %6 -> %7, matched %8")
        .arg(reg.vNumRgl())
        .arg(mode, amountText(s.a[2]), QLatin1String(doc.code), QLatin1String(doc.refdoc),
            automatic ? QStringLiteral("in its write") : QStringLiteral("after its write"),
            w.refused ? QStringLiteral("refused ") + reg.Meserreur() : QStringLiteral("written"))
        .arg(reg.vMtPointe().toString());
}

// One station holds a payment on screen while the other changes or deletes it; then the first
// one validates its own change.
QString staleWrite(World& w, const Step& s)
{
    w.use(s.station);
    const qint32 num = w.pick(w.payments(), s.a[0]);
    auto held = std::make_unique<ClsReg>();
    held->SetMessage(false);
    if (num == 0 || !held->Init(num))
        return QStringLiteral("stale: no payment");
    Step other = s;
    other.station = 1 - s.station;
    const QString meanwhile = s.a[1] % 2 == 0 ? deletePayment(w, other) : modifyPayment(w, other);
    w.use(s.station);
    const QString before = w.snapshot();
    held->setVMtDev(cur(kAmounts[size_t(s.a[2]) % kAmounts.size()]));
    const bool failed = held->Maj() == fo::business::MajFailed;
    w.refused = false;
    if (failed && w.snapshot() != before)
        return QStringLiteral("stale write of %1 after [%2] refused but changed the database")
            .arg(num)
            .arg(meanwhile);
    return QStringLiteral("stale write of %1 after [%2] -> %3")
        .arg(num)
        .arg(meanwhile, failed ? QStringLiteral("refused") : QStringLiteral("written"));
}

// A station enters a new payment while the other settles the customer's due dates, spreads a
// payment over them or enters one of its own; then the first one validates: its matching takes
// the due dates as they are now.
QString heldCreate(World& w, const Step& s)
{
    w.use(s.station);
    const Document doc = kDocuments[size_t(s.a[0]) % kDocuments.size()];
    auto held = std::make_unique<ClsReg>();
    held->SetMessage(false);
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    if (!held->Init(0, keys))
        return QStringLiteral("held create: Init failed");
    held->setVCode(QLatin1String(doc.code));
    held->setVRefDoc(QLatin1String(doc.refdoc));
    held->setVModeP(QStringLiteral("V"));
    held->setVJournal(QStringLiteral("BQ1"));
    held->setVDateR(Variant(fo::vb::DateSerial(2026, 3, 2)));
    held->setVDateE(Variant(fo::vb::DateSerial(2026, 3, 2)));
    held->setVCheque(QStringLiteral("CHQ%1").arg(++w.cheque));
    held->setVLibelle(QStringLiteral("Paiement %1").arg(w.cheque));
    held->setVMtDev(cur(kAmounts[size_t(s.a[2]) % kAmounts.size()]));
    Step other = s;
    other.station = 1 - s.station;
    const QString meanwhile = s.a[3] % 3 == 0 ? settleDueDates(w, other)
        : s.a[3] % 3 == 1                     ? spread(w, other)
                                              : createPayment(w, other);
    w.use(s.station);
    const bool acrossDocuments = s.a[1] % 2 == 1;
    w.setPref("POINT", QStringLiteral("A"));
    w.setPref("POINTOPT", acrossDocuments ? QStringLiteral("T") : QString());
    w.refused = held->Maj() == fo::business::MajFailed;
    return QStringLiteral("held payment of %1 for %2/%3%4 after [%5] -> %6, matched %7")
        .arg(amountText(s.a[2]), QLatin1String(doc.code), QLatin1String(doc.refdoc),
            acrossDocuments ? QStringLiteral(" across documents") : QString(), meanwhile,
            w.refused ? QStringLiteral("refused ") + held->Meserreur() : QStringLiteral("written"),
            held->vMtPointe().toString());
}

// The remittance windows: the selection a station's window offers (bills with their file, or
// cheques), the rows marked, the remittance run. Now and then the other station had the same
// selection open and remits it after: it must remit nothing twice.
QString remit(World& w, const Step& s)
{
    using namespace fo::remittance;
    const bool bills = s.a[0] % 2 == 0;
    SelectionCriteria c;
    c.typeModeP = bills ? QStringLiteral("L") : QStringLiteral("C");
    c.typeRem = bills ? QStringLiteral("E") : QStringLiteral("S");
    c.bank = QStringLiteral("BQ1");
    c.currency = s.a[0] % 5 == 0 ? QStringLiteral("GBP") : QStringLiteral("E");
    c.remittanceDate = fo::vb::DateSerial(2026, 3, 13);
    const ThirdPartyLookup names = [](const QString&, const QString&, const QString& code, const QString& compte) {
        ThirdPartyName n;
        n.nom = QStringLiteral("Tiers ") + code + compte;
        return std::optional<ThirdPartyName>(n);
    };
    struct Window {
        int station;
        qint32 proposed;
        std::vector<RemittanceRow> rows;
    };
    auto open = [&](int station) {
        w.use(station);
        return Window { station, GetNumeroremise(*w.data().db), LoadGridSelection(*w.data().db, SelectionSql(c), names).rows };
    };
    std::vector<Window> windows { open(s.station) };
    QStringList done;
    if (s.a[1] % 3 == 0)
        windows.push_back(open(1 - s.station));
    // Or the other station changes, deletes or marks unpaid one of the payments on screen
    // meanwhile.
    if (s.a[1] % 3 == 1 && !windows[0].rows.empty()) {
        const std::vector<qint32> all = w.payments();
        const qint32 target = windows[0].rows[size_t(s.a[3]) % windows[0].rows.size()].numRgl;
        Step other = s;
        other.station = 1 - s.station;
        other.a[0] = int(std::find(all.begin(), all.end(), target) - all.begin());
        done << (s.a[3] % 3 == 0 ? deletePayment(w, other)
                    : s.a[3] % 3 == 1 ? modifyPayment(w, other)
                                      : markUnpaid(w, other));
        w.refused = false;
    }
    for (const Window& win : windows) {
        // The second window marks other rows: some of them the first one remitted.
        const int marks = &win == &windows[0] ? s.a[2] : s.a[2] >> 1;
        w.use(win.station);
        RemittanceRequest r;
        r.proposedNumber = win.proposed;
        r.modeP = c.typeModeP;
        r.typeRem = c.typeRem;
        r.bank = c.bank;
        r.currency = c.currency;
        r.remittanceDate = c.remittanceDate;
        r.fileKind = bills ? BankFileKind::CfonbBills : BankFileKind::None;
        r.file.bankCode = QStringLiteral("30004");
        r.file.branchCode = QStringLiteral("00123");
        r.file.account = QStringLiteral("12345678901");
        r.file.issuer = QStringLiteral("123456");
        r.file.companyName = QStringLiteral("Martin");
        r.file.today = c.remittanceDate;
        r.folder = w.dir->filePath(QStringLiteral("banque%1").arg(++w.bankFolders));
        QDir().mkpath(r.folder);
        for (size_t i = 0; i < win.rows.size(); ++i) {
            const RemittanceRow& row = win.rows[i];
            const bool marked = marks % 3 == 0 || ((marks >> (i % 16)) & 1) || i == size_t(marks) % win.rows.size();
            if (!marked)
                continue;
            RemittanceLine l;
            l.numRgl = row.numRgl;
            l.nom = row.nom;
            l.domi = row.domi;
            l.acp = row.acp;
            l.rib = row.rib;
            l.ref = row.ref;
            l.amount = row.amount;
            l.dateE = row.dateE;
            l.dateR = row.dateR;
            l.refDoc = row.refDoc;
            r.lines.push_back(l);
        }
        if (r.lines.empty()) {
            done << QStringLiteral("station %1 has nothing to remit").arg(win.station + 1);
            continue;
        }
        const QString before = w.snapshot();
        const RemittanceOutcome out = RunRemittance(r);
        QStringList numbers;
        for (const RemittanceLine& l : r.lines)
            numbers << QString::number(l.numRgl);
        if (!out.done) {
            done << QStringLiteral("station %1 remits %2 -> refused %3")
                        .arg(win.station + 1)
                        .arg(numbers.join(QLatin1Char(',')), out.message);
            if (w.snapshot() != before)
                return done.join(QStringLiteral("; ")) + QStringLiteral(" but changed the database");
            continue;
        }
        QStringList twice;
        for (qint32 n : out.stamped) {
            if (w.remittedIn.count(n))
                twice << QStringLiteral("%1 (already in %2)").arg(n).arg(w.remittedIn[n]);
            w.remittedIn[n] = out.number;
        }
        if (!out.filePath.isEmpty()) {
            QFile f(out.filePath);
            if (f.open(QIODevice::ReadOnly)) {
                w.bankFiles[out.number] = f.readAll();
                if (fotest::ReadBankFileSums(w.bankFiles[out.number]).detailCount != int(out.stamped.size()))
                    twice << QStringLiteral("file of %1 details for %2 payments (should not be)")
                                 .arg(fotest::ReadBankFileSums(w.bankFiles[out.number]).detailCount)
                                 .arg(out.stamped.size());
            } else {
                twice << QStringLiteral("no file (should not be)");
            }
        }
        done << QStringLiteral("station %1 remits %2 -> remittance %3 of %4 payments, %5 left out%6")
                    .arg(win.station + 1)
                    .arg(numbers.join(QLatin1Char(',')))
                    .arg(out.number)
                    .arg(out.stamped.size())
                    .arg(out.leftOut.size())
                    .arg(twice.isEmpty() ? QString()
                                         : QStringLiteral(", remitted twice: ") + twice.join(QLatin1Char(','))
                                 + QStringLiteral(" (should not be)"));
    }
    return QStringLiteral("remit %1 in %2: ").arg(c.typeModeP, c.currency) + done.join(QStringLiteral("; "));
}

// The cancellation of a remittance chosen by its number: its payments are free again.
QString cancelRemittance(World& w, const Step& s)
{
    using namespace fo::remittance;
    w.use(s.station);
    const qint32 number = w.pick(w.ids(QStringLiteral("SELECT Numero FROM Remise ORDER BY Numero")), s.a[0]);
    if (number == 0)
        return QStringLiteral("cancel: no remittance");
    CancellationRequest request;
    request.number = number;
    const CancellationOutcome out = CancelRemittance(request);
    if (!out.done) {
        w.refused = true;
        return QStringLiteral("cancel remittance %1 -> refused %2").arg(number).arg(out.message);
    }
    for (auto at = w.remittedIn.begin(); at != w.remittedIn.end();)
        at = at->second == number ? w.remittedIn.erase(at) : std::next(at);
    w.bankFiles.erase(number);
    return QStringLiteral("cancel remittance %1 -> %2 payments freed").arg(number).arg(out.freed);
}

// The accounting transfer run, then a second one on this station or the other: the second finds
// nothing more to write.
QString transfer(World& w, const Step& s)
{
    using namespace fo::transfer;
    auto run = [&](int station) {
        w.use(station);
        TransferCriteria criteria;
        return RunAccountingTransfer(w.transferEnvironment(), criteria);
    };
    // Now and then the lines wait in the preview while the other station transfers, remits,
    // cancels a remittance or changes a payment.
    QString meanwhile;
    TransferRunHooks hooks;
    hooks.preview = [&](const EntryLines&) {
        Step other = s;
        other.station = 1 - s.station;
        switch ((s.a[1] / 3) % 4) {
        case 0:
            meanwhile = QStringLiteral("transfer of %1 lines").arg(run(other.station).lines);
            break;
        case 1:
            meanwhile = remit(w, other);
            break;
        case 2:
            meanwhile = cancelRemittance(w, other);
            break;
        default:
            meanwhile = s.a[3] % 2 == 0 ? markUnpaid(w, other) : modifyPayment(w, other);
            break;
        }
        w.refused = false;
        w.use(s.station);
        return true;
    };
    const bool preview = s.a[1] % 3 != 2;
    w.use(s.station);
    const TransferRunResult first = preview ? RunAccountingTransfer(w.transferEnvironment(true), {}, hooks)
                                            : run(s.station);
    // A remittance, cancellation or payment changed while the lines waited changes what they
    // were built on: the run writes nothing and the next one writes it all. Otherwise the next
    // run finds nothing left.
    const bool remittedMeanwhile = !meanwhile.isEmpty() && (s.a[1] / 3) % 4 != 0;
    if (!meanwhile.isEmpty())
        meanwhile = QStringLiteral(" after [%1] in its preview").arg(meanwhile);
    const bool failedAlone = meanwhile.isEmpty() && first.outcome.error != 0;
    const int again = s.a[0] % 2 == 0 ? 1 - s.station : s.station;
    QByteArray files = w.accountingFiles();
    TransferRunResult second = run(again);
    if (remittedMeanwhile) {
        files = w.accountingFiles();
        second = run(again);
    }
    const bool wroteAgain = w.accountingFiles() != files;
    // A remittance of transferred cheques is entered, and marked, by the next transfer.
    const QStringList unmarked = fotest::TransferMarkProblems(*w.data().db);
    return QStringLiteral("transfer: %1 lines, %2 (error %3%9)%8; again on station %4: %5 lines%6%7")
        .arg(first.lines)
        .arg(first.written ? QStringLiteral("written") : QStringLiteral("nothing written"))
        .arg(first.outcome.error)
        .arg(again + 1)
        .arg(second.lines)
        .arg(wroteAgain ? QStringLiteral(", written again (should not be)") : QString())
        .arg(unmarked.isEmpty() ? QString() : QStringLiteral(", ") + unmarked.join(QLatin1Char(',')) + QStringLiteral(" (should not be)"))
        .arg(meanwhile)
        .arg(failedAlone ? QStringLiteral(": ") + TransferFailureText(first.outcome) + QStringLiteral(" (should not be)") : QString());
}

const std::vector<OperationKind>& operations()
{
    static const std::vector<OperationKind> ops {
        { "create", createPayment },
        { "create", createPayment },
        { "modify", modifyPayment },
        { "unpaid", markUnpaid },
        { "delete", deletePayment },
        { "spread", spread },
        { "spread", spread },
        { "settle", settleDueDates },
        { "letters", supplierLetters },
        { "stale", staleWrite },
        { "held create", heldCreate },
        { "foreign", foreignPayment },
        { "cash desk", cashDeskReceipt },
        { "remit", remit },
        { "remit", remit },
        { "cancel", cancelRemittance },
        { "transfer", transfer },
    };
    return ops;
}

// --- Running and shrinking ------------------------------------------------------------------

class Template {
public:
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("Vestrel.mdb")); }

    Template()
    {
        fotest::ReceivablesDatabase data(dir.path(), true);
        fo::dao::TableDef t;
        t.Name = QStringLiteral("SoldeTest");
        t.Fields = { fo::dao::Field(QStringLiteral("Tiers"), fo::dao::dbText, 20),
            fo::dao::Field(QStringLiteral("Solde"), fo::dao::dbCurrency) };
        fo::dao::Index pk;
        pk.Name = QStringLiteral("Tiers");
        pk.Fields = fo::dao::Index::parseFields(QStringLiteral("Tiers"));
        pk.Primary = pk.Unique = true;
        t.Indexes.push_back(pk);
        data.db->appendTableDef(t);
        TableBalances opening;
        opening.db = data.db;
        auto due = [&](const char* code, const char* amount, const char* refdoc) {
            data.addDueDate(QLatin1String(code), cur(amount), QLatin1String(refdoc));
            LinkedBalanceEntry e;
            e.code = QLatin1String(code);
            e.amount = cur(amount);
            opening.AddToLinkedBalance(e);
        };
        // Instalments of one invoice, one that a difference settles, and a larger one.
        due("C1", "50", "F1");
        due("C1", "50", "F1");
        due("C1", "100", "F1");
        due("C1", "102", "F2");
        due("C2", "100", "F3");
        due("C2", "104", "F3");
        due("C2", "210", "F4");
        int invoice = 0;
        auto supplier = [&](const char* compte, const char* amount, int day) {
            const qint32 n
                = data.addDueDate(QLatin1String(compte), cur(amount), QStringLiteral("FA%1").arg(++invoice));
            data.db->Execute(
                QStringLiteral("UPDATE Echeance SET TypeTiers = 'F', Compte = '%1', Provapp = 'C', "
                               "DateE = #03/%2/2026# WHERE NumEch = %3")
                    .arg(QLatin1String(compte))
                    .arg(day)
                    .arg(n));
            LinkedBalanceEntry e;
            e.provApp = QStringLiteral("C");
            e.compte = QLatin1String(compte);
            e.amount = cur(amount);
            opening.AddToLinkedBalance(e);
        };
        supplier("401A", "50", 1);
        supplier("401A", "50", 1);
        supplier("401A", "100", 1);
        supplier("401B", "30", 3);
        auto rs = data.db->OpenRecordset(QStringLiteral("Journaux"), fo::dao::dbOpenTable);
        rs->AddNew();
        rs->setValue(QStringLiteral("Code"), Variant("BQ1"));
        rs->setValue(QStringLiteral("Nom"), Variant("Banque"));
        rs->setValue(QStringLiteral("Cheque"), Variant(double(1)));
        rs->setValue(QStringLiteral("CMPT"), Variant("512000000"));
        rs->Update();
        // The waiting journal of cheques not yet remitted.
        rs->AddNew();
        rs->setValue(QStringLiteral("Code"), Variant("ATT"));
        rs->setValue(QStringLiteral("Nom"), Variant("Attente"));
        rs->setValue(QStringLiteral("CMPT"), Variant("511200000"));
        rs->Update();
        // The remittances, and pounds at 2 euros: every pound amount has its exact euro amount.
        const QString dir = QStringLiteral(FO_SOURCE_DIR "/data/structure/");
        QString error;
        auto s = fo::dao::StructureReader::readFiles(
            { dir + "Vestrel.struct", dir + "fragments/Vestrel-business.struct" }, &error);
        data.db->appendTableDef(*s->table(QStringLiteral("Remise")));
        data.db->Execute(QStringLiteral("INSERT INTO DeviseE (Code, Nom, Symbole, DeviseIn, valeuro) "
                                        "VALUES ('GBP', 'Livre', 'GBP', 0, 0.5)"));
        data.db->Execute(QStringLiteral(
            "INSERT INTO Devisel (Code, CodeDate, valeuro, valeur) VALUES ('GBP', #2026-01-01#, 0.5, 0)"));
    }
};

struct Outcome {
    int failedAt = -1; // the step after which something broke
    QString what;
    QStringList log;
};

Outcome runSteps(const Template& tpl, const std::vector<Step>& steps)
{
    Outcome out;
    World w;
    w.dir = std::make_unique<QTemporaryDir>();
    QFile::copy(tpl.file(), w.dir->filePath(QStringLiteral("Vestrel.mdb")));
    w.stations[0] = std::make_unique<fotest::ReceivablesDatabase>(w.dir->path(), false);
    w.stations[1] = std::make_unique<fotest::ReceivablesDatabase>(w.dir->path(), false);
    for (auto& s : w.stations) {
        s->prefs[QStringLiteral("POINTOLE")] = QStringLiteral("2");
        s->prefs[QStringLiteral("ECARTYPE")] = QStringLiteral("P");
    }
    const auto& ops = operations();
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        w.use(step.station);
        const QString before = w.snapshot();
        w.refused = false;
        QString text;
        try {
            text = ops[size_t(step.kind) % ops.size()].run(w, step);
        } catch (const std::exception& e) {
            text = QStringLiteral("threw ") + QString::fromUtf8(e.what());
            out.what = text;
        }
        out.log << QStringLiteral("%1. station %2: %3").arg(i + 1).arg(step.station + 1).arg(text);
        w.use(0);
        try {
            if (out.what.isEmpty())
                out.what = w.invariants();
        } catch (const std::exception& e) {
            out.what = QStringLiteral("invariants threw ") + QString::fromUtf8(e.what());
        }
        if (out.what.isEmpty()
            && (text.contains(QLatin1String("changed the database"))
                || text.contains(QLatin1String("should not be"))
                || text.contains(QLatin1String("but changed the database"))))
            out.what = text;
        if (out.what.isEmpty() && w.refused && w.snapshot() != before)
            out.what = QStringLiteral("refused step left something written");
        if (!out.what.isEmpty()) {
            out.failedAt = int(i);
            break;
        }
    }
    letterServices() = {};
    dueDateServices() = {};
    setLinkedBalancePosting(nullptr);
    return out;
}

std::vector<Step> draw(unsigned seed, int count)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> any(0, 1 << 20);
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i) {
        Step s;
        s.kind = any(rng) % int(operations().size());
        s.station = any(rng) % 2;
        for (int& v : s.a)
            v = any(rng);
        steps.push_back(s);
    }
    return steps;
}

// The shortest sequence found that still fails: the failing prefix, then steps removed one at a
// time while it keeps failing.
std::vector<Step> shrink(const Template& tpl, std::vector<Step> steps, int failedAt)
{
    steps.resize(size_t(failedAt) + 1);
    bool smaller = true;
    while (smaller) {
        smaller = false;
        for (size_t i = 0; i < steps.size() && steps.size() > 1; ++i) {
            std::vector<Step> trial = steps;
            trial.erase(trial.begin() + long(i));
            const Outcome o = runSteps(tpl, trial);
            if (o.failedAt >= 0) {
                trial.resize(size_t(o.failedAt) + 1);
                steps = trial;
                smaller = true;
                --i;
            }
        }
    }
    return steps;
}

class MoneyModelTest : public ::testing::TestWithParam<unsigned> { };

TEST_P(MoneyModelTest, EveryStepKeepsTheTotalsAndTheBalances)
{
    static Template tpl;
    const int count = qEnvironmentVariableIntValue("FO_MODEL_STEPS") > 0
        ? qEnvironmentVariableIntValue("FO_MODEL_STEPS")
        : 60;
    // FO_MODEL_SEED_BASE explores other seeds by hand.
    const unsigned seed = GetParam() + unsigned(qEnvironmentVariableIntValue("FO_MODEL_SEED_BASE"));
    const std::vector<Step> steps = draw(seed, count);
    const Outcome first = runSteps(tpl, steps);
    if (qEnvironmentVariableIsSet("FO_MODEL_LOG"))
        std::printf("%s\n", qPrintable(first.log.join(QLatin1Char('\n'))));
    if (first.failedAt < 0)
        return;
    const std::vector<Step> shortest = shrink(tpl, steps, first.failedAt);
    const Outcome again = runSteps(tpl, shortest);
    ADD_FAILURE() << "seed " << seed << ": " << again.what.toStdString() << "\nshortest sequence:\n"
                  << again.log.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Seeds, MoneyModelTest, ::testing::Range(1u, 11u));

} // namespace money_model
