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
#include "receivables/PostedFigures.h"
#include "receivables/RestoredBalances.h"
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
#include <optional>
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


// A due-date list deleting its row itself, outside the record class, as the list window does;
// told to, the deletion fails as on a row another station holds.
class DueDateList final : public fo::business::RecordList {
public:
    std::shared_ptr<fo::dao::Database> db;
    qint32 id = 0;
    bool failDelete = false;
    Variant GetID() override { return Variant(id); }
    int Delete() override
    {
        if (failDelete)
            return 3260;
        db->Execute(QStringLiteral("DELETE FROM Echeance WHERE NumEch = %1").arg(id));
        return 0;
    }
    bool ConfirmListAction(const QString&, const QString&, bool) override { return true; }
};

// The rates of the company's currency table, in units per euro as a fraction: the converter is
// checked against this arithmetic, rounding half away from zero to the cent.
struct OwnRate {
    const char* code;
    qint64 units, perEuros;
};
constexpr std::array<OwnRate, 3> kOwnRates { { { "GBP", 1, 2 }, { "CHF", 4, 5 }, { "F", 655957, 100000 } } };

Currency ownConversion(Currency amount, const QString& code, bool toEuro)
{
    for (const OwnRate& r : kOwnRates) {
        if (code != QLatin1String(r.code))
            continue;
        // raw is in ten-thousandths; the result in cents.
        const qint64 n = amount.raw() * (toEuro ? r.perEuros : r.units);
        const qint64 d = (toEuro ? r.units : r.perEuros) * 100;
        const qint64 q = (2 * (n < 0 ? -n : n) + d) / (2 * d);
        return Currency::fromRaw((n < 0 ? -q : q) * 100);
    }
    return amount;
}

QString textOf(const Variant& v)
{
    return v.isNull() ? QString() : v.toString();
}

Currency amountOf(const Variant& v)
{
    return v.isNull() ? Currency() : v.toCurrency();
}

// The one balance rule, as the postings, the free reports and this check apply it: a third party
// owes its due dates (amount and interest, each converted at its DateE) less what each counted
// payment paid (converted at its DateR) less its links' exchange difference (the due date's side
// converted at the due date's DateE, less the payment's side at the payment's DateR), whatever
// the rates did between the two dates. An unpaid payment, a refunded credit note and a down
// payment (it settles nothing) move nothing; nor does a cash-desk cash receipt whose write posts
// nothing. A bounced payment owes again what its kept refund note paid out.
QMap<QString, Currency> ruleBalances(fotest::ReceivablesDatabase& d)
{
    auto dateOf = [](const Variant& v) { return v.isDate() ? v.dateValue() : fo::vb::Today(); };
    QMap<QString, Currency> balance;
    struct Due {
        QString devise;
        fo::vb::Date dateE;
    };
    std::map<qint32, Due> dues;
    auto due = d.db->OpenRecordset(QStringLiteral("SELECT NumEch, Provapp, Code, Compte, MontantDev + MontantInteret, "
                                                  "CodeDevise, DateE FROM Echeance"),
        fo::dao::dbOpenSnapshot);
    for (; !due->isEOF(); due->MoveNext()) {
        const Due one { textOf(due->value(5)), dateOf(due->value(6)) };
        dues[due->value(0).toLong()] = one;
        balance[TableBalances::keyOf(textOf(due->value(1)), textOf(due->value(2)), textOf(due->value(3)))]
            += TableBalances::inEuro(amountOf(due->value(4)), one.devise, one.dateE);
    }
    struct Link {
        qint32 numEch;
        Currency rgl, ech;
    };
    std::map<qint32, std::vector<Link>> linksOf;
    auto lien = d.db->OpenRecordset(
        QStringLiteral("SELECT NumRgl, NumEch, MontantRgl, MontantECh FROM Lien"), fo::dao::dbOpenSnapshot);
    for (; !lien->isEOF(); lien->MoveNext())
        linksOf[lien->value(0).toLong()].push_back(
            { lien->value(1).toLong(), amountOf(lien->value(2)), amountOf(lien->value(3)) });
    auto pay = d.db->OpenRecordset(
        QStringLiteral("SELECT Provapp, Code, Compte, MontantDev, CodeDevise, NumRgl, DateR, FlAvoir, DateA, ModeP, "
                       "typeecart, provFic FROM Reglement WHERE FlImpaye = 0 AND flrembourse = 0 AND FlAcompte = 0"),
        fo::dao::dbOpenSnapshot);
    // Bounced, a payment owes again what its kept refund note paid out.
    auto bounced = d.db->OpenRecordset(
        QStringLiteral("SELECT Provapp, Code, Compte, MontantTropPercu, CodeDevise, DateR FROM Reglement WHERE FlImpaye <> 0 "
                       "AND FlAvoir = 0 AND flrembourse = 0 AND FlAcompte = 0 AND MontantTropPercu <> 0"),
        fo::dao::dbOpenSnapshot);
    for (; !bounced->isEOF(); bounced->MoveNext())
        balance[TableBalances::keyOf(textOf(bounced->value(0)), textOf(bounced->value(1)), textOf(bounced->value(2)))]
            += TableBalances::inEuro(amountOf(bounced->value(3)), textOf(bounced->value(4)), dateOf(bounced->value(5)));
    for (; !pay->isEOF(); pay->MoveNext()) {
        const QString provApp = textOf(pay->value(0));
        const QString fic = textOf(pay->value(11)).left(1);
        if (provApp == QLatin1String("S") && textOf(pay->value(9)) == QLatin1String("E")
            && textOf(pay->value(10)).isEmpty() && (fic.isEmpty() || !QStringLiteral("ZBCD").contains(fic)))
            continue;
        const QString key = TableBalances::keyOf(provApp, textOf(pay->value(1)), textOf(pay->value(2)));
        const QString devise = textOf(pay->value(4));
        const fo::vb::Date dateR = dateOf(pay->value(6));
        balance[key] -= TableBalances::inEuro(amountOf(pay->value(3)), devise, dateR);
        for (const Link& l : linksOf[pay->value(5).toLong()]) {
            const auto at = dues.find(l.numEch);
            if (at != dues.end())
                balance[key] -= TableBalances::inEuro(l.ech, at->second.devise, at->second.dateE)
                    - TableBalances::inEuro(l.rgl, devise, dateR);
        }
    }
    return balance;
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

// After the Swiss franc's rate moved (from April its table gives another rate).
const fo::vb::Date kAfterTheMove = fo::vb::DateSerial(2026, 4, 2);

// With cents too: 12.34 and 49.99 convert to a half cent at the Swiss franc's rate.
const std::array<const char*, 10> kAmounts { "50", "100", "102", "104", "200", "210", "30", "49.99", "12.34", "100.01" };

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
    // Set by a step whose write left nothing behind by design (written, then deleted).
    bool wrote = false;
    // What a step made first to work on: its refusal leaves the database as it was from there.
    std::optional<QString> baseline;
    // Invoices a payment and a refund settle together: a link taken off gives its amount back
    // whatever the other leaves, so a bounced payment leaves the refund's -30 (it owes 130).
    std::set<qint32> settledBothWays;

    fotest::ReceivablesDatabase& use(int station)
    {
        fotest::ReceivablesDatabase& s = *stations[size_t(station)];
        if (active != station) {
            s.install();
            active = station;
        }
        setLinkedBalancePosting(&balances);
        balances.db = s.db;
        fotest::grantEveryReservation();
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

    QString dumpOf(const QString& sql)
    {
        QString out;
        auto rs = data().db->OpenRecordset(sql, fo::dao::dbOpenSnapshot);
        const int n = int(rs->Fields().size());
        for (; !rs->isEOF(); rs->MoveNext()) {
            for (int i = 0; i < n; ++i)
                out += (rs->value(i).isNull() ? QStringLiteral("~") : rs->value(i).toString()) + QLatin1Char('|');
            out += QLatin1Char('\n');
        }
        return out;
    }
    // The links and the totals they make.
    QString linkState()
    {
        return dumpOf(QStringLiteral("SELECT NumRgl, NumEch, MontantRgl, MontantECh FROM Lien ORDER BY NumRgl, NumEch"))
            + dumpOf(QStringLiteral("SELECT NumEch, montantRglDev FROM Echeance ORDER BY NumEch"))
            + dumpOf(QStringLiteral("SELECT NumRgl, montantpointe FROM Reglement ORDER BY NumRgl"));
    }
    // What the remittance run, the transfer and "Impayé" stamp on a payment; empty once deleted.
    QString stamps(qint32 num)
    {
        return dumpOf(QStringLiteral("SELECT NumRemise, FlTransfert, FlImpaye FROM Reglement WHERE NumRgl = %1").arg(num));
    }
    // An automatic matching leaves its payment fully matched or not at all.
    QString wholeOrNothing(qint32 num)
    {
        const Currency pointe = data().matched(num);
        const Currency amount = data().sum(QStringLiteral("SELECT MontantDev FROM Reglement WHERE NumRgl = %1").arg(num));
        if (pointe.isZero() || pointe == amount)
            return {};
        return QStringLiteral(", automatic matching left %1 of %2 (should not be)").arg(pointe.toString(), amount.toString());
    }

    // The balances the linked applications hold.
    QMap<QString, Currency> posted()
    {
        QMap<QString, Currency> out;
        auto rs = data().db->OpenRecordset(QStringLiteral("SELECT Tiers, Solde FROM SoldeTest"), fo::dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            if (!amountOf(rs->value(1)).isZero())
                out[textOf(rs->value(0))] = amountOf(rs->value(1));
        return out;
    }
    QString dueDates()
    {
        return dumpOf(QStringLiteral("SELECT NumEch, TypeTiers, Code, Compte, MontantDev, MontantInteret, montantRglDev, "
                                     "CodeDevise FROM Echeance ORDER BY NumEch"));
    }
    // What the balances became against what they were: empty when equal.
    static QString balanceChange(const QMap<QString, Currency>& was, const QMap<QString, Currency>& is)
    {
        QStringList out;
        QStringList keys = was.keys() + is.keys();
        keys.removeDuplicates();
        for (const QString& k : keys)
            if (was.value(k) != is.value(k))
                out << QStringLiteral("%1 %2 -> %3").arg(k, was.value(k).toString(), is.value(k).toString());
        return out.join(QStringLiteral(", "));
    }
    // A write told not to post: the linked application posts its change itself, as the balance
    // rule counts it.
    void postAsLinkedApplication(const QMap<QString, Currency>& ruleBefore)
    {
        const QMap<QString, Currency> now = ruleBalances(data());
        QStringList keys = ruleBefore.keys() + now.keys();
        keys.removeDuplicates();
        for (const QString& k : keys) {
            LinkedBalanceEntry e;
            e.code = k;
            e.amount = now.value(k) - ruleBefore.value(k);
            if (!e.amount.isZero())
                balances.AddToLinkedBalance(e);
        }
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
        dump(QStringLiteral("SELECT NumEch, MontantDev, montantRglDev, Libelle, Code, Compte FROM Echeance ORDER BY NumEch"));
        dump(QStringLiteral(
            "SELECT NumRgl, MontantDev, montantpointe, typeecart, FlImpaye, FlAcompte, flrembourse, "
            "FlAvoir, Numremise, FlTransfert, Cheque, CodeDevise, Libelle FROM Reglement ORDER BY NumRgl"));
        dump(QStringLiteral(
            "SELECT NumRgl, NumEch, MontantRgl, MontantECh FROM Lien ORDER BY NumRgl, NumEch"));
        dump(QStringLiteral("SELECT Tiers, Solde FROM SoldeTest ORDER BY Tiers"));
        dump(QStringLiteral("SELECT Numero, Montant, ModeP, FlTransfert FROM Remise ORDER BY Numero"));
        dump(QStringLiteral("SELECT Code, Nom FROM Journaux ORDER BY Code"));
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
                               "Reglement.NumRgl WHERE Reglement.FlImpaye <> 0 OR Reglement.FlAcompte <> 0 "
                               "OR Reglement.flrembourse <> 0")))
            broken << QStringLiteral("%1 links of unpaid payments, down payments or refunded credit notes").arg(n);
        QString bothWays;
        for (const qint32 n : settledBothWays)
            bothWays += QStringLiteral(" AND NumEch <> %1").arg(n);
        if (long n = d.count(QStringLiteral(
                "SELECT Count(*) FROM Echeance WHERE ((MontantDev + MontantInteret >= 0 AND (montantRglDev > "
                "MontantDev + MontantInteret OR montantRglDev < 0)) OR (MontantDev + MontantInteret < 0 AND "
                "(montantRglDev < MontantDev + MontantInteret OR montantRglDev > 0)))") + bothWays))
            broken << QStringLiteral("%1 due dates settled beyond their amount").arg(n);
        if (long n
            = d.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE (MontantDev >= 0 AND (montantpointe > "
                                     "MontantDev OR montantpointe < 0)) OR (MontantDev < 0 AND (montantpointe < MontantDev OR "
                                     "montantpointe > 0))")))
            broken << QStringLiteral("%1 payments matched beyond their amount").arg(n);
        // Links join a payment and a due date of the same third party.
        auto joined = d.db->OpenRecordset(
            QStringLiteral("SELECT Lien.NumRgl, Lien.NumEch, Reglement.TypeTiers, Reglement.Provapp, Reglement.Code, "
                           "Reglement.Compte, Echeance.TypeTiers, Echeance.Provapp, Echeance.Code, Echeance.Compte "
                           "FROM (Lien INNER JOIN Reglement ON Lien.NumRgl = Reglement.NumRgl) INNER JOIN Echeance "
                           "ON Lien.NumEch = Echeance.NumEch"),
            fo::dao::dbOpenSnapshot);
        for (; !joined->isEOF(); joined->MoveNext()) {
            auto party = [&](int at) {
                return textOf(joined->value(at)) + QLatin1Char('/')
                    + TableBalances::keyOf(textOf(joined->value(at + 1)), textOf(joined->value(at + 2)),
                        textOf(joined->value(at + 3)));
            };
            if (party(2) != party(6))
                broken << QStringLiteral("link %1-%2 joins %3 and %4")
                              .arg(joined->value(0).toLong())
                              .arg(joined->value(1).toLong())
                              .arg(party(2), party(6));
        }
        if (long n = d.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE Journal <> '' AND Journal NOT IN "
                                            "(SELECT Code FROM Journaux)")))
            broken << QStringLiteral("%1 payments on a journal that does not exist").arg(n);
        const QMap<QString, Currency> open = ruleBalances(d);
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

    // A payment of type "Trop perçu" and the refunded credit notes the spreading made for its
    // third party and document: they refund what such payments pay over their due dates, no more,
    // no less; empty when they do (or when the document is not the payment's own reference).
    QString refundProblems(qint32 num) { return refundProblemsOf(refundGroup(num)); }

    // The third party and document of a payment (type, code, account, reference); empty when
    // not found or of the accounting package.
    QStringList refundGroup(qint32 num)
    {
        auto p = data().db->OpenRecordset(
            QStringLiteral("SELECT TypeTiers, Code, Compte, Refdoc, Provapp FROM Reglement WHERE NumRgl = %1").arg(num),
            fo::dao::dbOpenSnapshot);
        if (p->isEOF() || textOf(p->value(4)) == QLatin1String("C"))
            return {};
        return { textOf(p->value(0)), textOf(p->value(1)), textOf(p->value(2)), textOf(p->value(3)) };
    }

    QString refundProblemsOf(const QStringList& group)
    {
        if (group.isEmpty())
            return {};
        auto sameGroup = [&](fo::dao::Recordset& rs) {
            for (int i = 0; i < 4; ++i)
                if (textOf(rs.value(i)) != group[i])
                    return false;
            return true;
        };
        Currency refunded;
        auto notes = data().db->OpenRecordset(
            QStringLiteral("SELECT TypeTiers, Code, Compte, NumGest, Libelle, MontantDev FROM Reglement "
                           "WHERE FlAvoir <> 0 AND flrembourse <> 0"),
            fo::dao::dbOpenSnapshot);
        for (; !notes->isEOF(); notes->MoveNext())
            if (sameGroup(*notes) && textOf(notes->value(4)).startsWith(QStringLiteral("Trop perçu ")))
                refunded += amountOf(notes->value(5));
        Currency over;
        auto payments = data().db->OpenRecordset(
            QStringLiteral("SELECT TypeTiers, Code, Compte, Refdoc, NumRgl, CodeDevise, FlImpaye FROM Reglement "
                           "WHERE (typeecart = 'T' OR FlImpaye <> 0) AND FlAvoir = 0"),
            fo::dao::dbOpenSnapshot);
        for (; !payments->isEOF(); payments->MoveNext()) {
            if (!sameGroup(*payments))
                continue;
            // Bounced, a payment has no links left, and a refund note of its document stays: that
            // money went out.
            if (payments->value(6).toBool())
                return {};
            auto links = data().db->OpenRecordset(
                QStringLiteral("SELECT Lien.MontantRgl, Lien.MontantECh, Echeance.CodeDevise FROM Lien INNER JOIN "
                               "Echeance ON Lien.NumEch = Echeance.NumEch WHERE Lien.NumRgl = %1")
                    .arg(payments->value(4).toLong()),
                fo::dao::dbOpenSnapshot);
            for (; !links->isEOF(); links->MoveNext()) {
                // Across currencies the overpayment is converted: not compared here.
                if (textOf(links->value(2)) != textOf(payments->value(5)))
                    return {};
                // Paid over a due date, a customer's or a supplier's alike.
                over += amountOf(links->value(0)) - amountOf(links->value(1));
            }
        }
        if (refunded == over)
            return {};
        return QStringLiteral(", refunds %1 for an overpayment of %2").arg(refunded.toString(), over.toString());
    }

    // The company's transfer preferences.
    static const QMap<QString, QString>& transferPrefs()
    {
        static const QMap<QString, QString> company {
            { "REMIS", "O" }, { "TCESP", "O" }, { "JATTCH", "ATT" }, { "CMPTATTC", "511200000" },
            { "CMPTATT", "519000000" }, { "CMPTCEFF", "413000000" }, { "CMPTFEFF", "403000000" },
            { "CMPTEFFE", "511300000" }, { "CMPTVIR", "580000000" }, { "ECARTE", "665000000" },
            { "ECARTPB", "758000000" }, { "ECARTPM", "658000000" }, { "ECARTC", "666000000" },
        };
        return company;
    }

    // Where a settlement difference goes: the account of "ECART" followed by the payment's
    // difference type, "7" and the customers' conversion account for a supplier, and no account
    // at all for a type the company gave none ("H" here) or for an overpayment.
    static std::set<QString> differenceAccounts()
    {
        std::set<QString> accounts { QString() };
        for (auto at = transferPrefs().begin(); at != transferPrefs().end(); ++at)
            if (at.key().startsWith(QLatin1String("ECART")))
                accounts.insert(at.value());
        accounts.insert(QLatin1Char('7') + transferPrefs().value(QStringLiteral("ECARTC")).right(8));
        return accounts;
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
            return transferPrefs().contains(k) ? transferPrefs().value(k) : d.prefs.value(k);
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

    // What the transfers posted, as the payments stood when each was transferred: by
    // "account|currency" for the third parties, by currency for the differences. A payment
    // changed or deleted once transferred stays in accounting as it was sent.
    QMap<QString, qint64> partiesPosted, differencesPosted;
    std::map<qint32, bool> sentUnpaid; // transferred payments: their reversal posted
    std::set<QString> acrossCurrencies;

    // What the files say, once every payment is transferred: each third party's lines carry the
    // opposite of what its payments settled (the amount, negated for a credit note and again for
    // a supplier, plus what its links leave open), and the difference lines what the links leave
    // open; an unpaid payment's reversal gives back its amount. Links across currencies go
    // through conversion pieces: their third party's total is not compared.
    QString postingProblems()
    {
        auto rs = data().db->OpenRecordset(
            QStringLiteral("SELECT NumRgl, TypeTiers, Code, Compte, MontantDev, FlAvoir, FlImpaye, CodeDevise, typeecart "
                           "FROM Reglement WHERE FlTransfert <> 0"),
            fo::dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext()) {
            const qint32 num = rs->value(0).toLong();
            const bool supplier = textOf(rs->value(1)) == QLatin1String("F");
            const bool unpaid = rs->value(6).toBool();
            const QString devise = textOf(rs->value(7));
            const QString key = (supplier ? QStringLiteral("4010") + textOf(rs->value(3)) : QStringLiteral("4110") + textOf(rs->value(2))).left(9)
                + QLatin1Char('|') + devise;
            const qint64 sign = (rs->value(5).toBool() ? -1 : 1) * (supplier ? -1 : 1);
            const qint64 amount = sign * (amountOf(rs->value(4)).roundHalfUp(2).raw() / 100);
            const auto seen = sentUnpaid.find(num);
            // An overpayment ("T") is entered whole on the third party: what its links leave open
            // is its refunded credit note's, a payment of its own.
            const bool overpayment = textOf(rs->value(8)) == QLatin1String("T");
            if (seen == sentUnpaid.end()) {
                qint64 open = 0;
                auto links = data().db->OpenRecordset(
                    QStringLiteral("SELECT Lien.MontantECh, Lien.MontantRgl, Echeance.CodeDevise FROM Lien INNER JOIN "
                                   "Echeance ON Lien.NumEch = Echeance.NumEch WHERE Lien.NumRgl = %1")
                        .arg(num),
                    fo::dao::dbOpenSnapshot);
                for (; !links->isEOF(); links->MoveNext()) {
                    if (textOf(links->value(2)) != devise) {
                        acrossCurrencies.insert(key);
                        // Its exchange piece moves the third party's account in the due date's currency.
                        const QString dueKey = key.section(QLatin1Char('|'), 0, 0) + QLatin1Char('|') + textOf(links->value(2));
                        acrossCurrencies.insert(dueKey);
                        partiesPosted[dueKey] += 0;
                    }
                    if (!overpayment)
                        open += sign * ((amountOf(links->value(0)) - amountOf(links->value(1))).roundHalfUp(2).raw() / 100);
                }
                partiesPosted[key] -= amount + open;
                differencesPosted[devise] += open;
            }
            // The reversal: an unpaid payment has no links left.
            if (unpaid && (seen == sentUnpaid.end() || !seen->second))
                partiesPosted[key] += amount;
            sentUnpaid[num] = unpaid;
        }
        static const std::set<QString> toDifferences = differenceAccounts();
        const QMap<QString, qint64> posted = fotest::TransferFilePostings(dir->path());
        QMap<QString, qint64> differences;
        QStringList problems;
        for (auto at = posted.begin(); at != posted.end(); ++at) {
            const QString account = at.key().section(QLatin1Char('|'), 0, 0);
            if (toDifferences.count(account))
                differences[at.key().section(QLatin1Char('|'), 1)] += at.value();
            else if ((account.startsWith(QLatin1String("4110")) || account.startsWith(QLatin1String("4010")))
                && !partiesPosted.contains(at.key()) && at.value() != 0)
                problems << QStringLiteral("%1: %2 cents posted, no payment transferred").arg(at.key()).arg(at.value());
        }
        for (auto at = partiesPosted.begin(); at != partiesPosted.end(); ++at)
            if (!acrossCurrencies.count(at.key()) && posted.value(at.key()) != at.value())
                problems << QStringLiteral("%1: %2 cents posted, payments %3").arg(at.key()).arg(posted.value(at.key())).arg(at.value());
        // Every line of a currency has its counterpart in that currency: a bank or cash line
        // adding two currencies into one leaves each of them unbalanced.
        QMap<QString, qint64> byCurrency;
        for (auto at = posted.begin(); at != posted.end(); ++at)
            byCurrency[at.key().section(QLatin1Char('|'), 1)] += at.value();
        if (acrossCurrencies.empty())
            for (auto at = byCurrency.begin(); at != byCurrency.end(); ++at)
                if (at.value() != 0)
                    problems << QStringLiteral("lines in '%1' add up to %2 cents").arg(at.key()).arg(at.value());
        QStringList devises = differences.keys() + differencesPosted.keys();
        devises.removeDuplicates();
        if (acrossCurrencies.empty())
            for (const QString& devise : devises)
                if (differences.value(devise) != differencesPosted.value(devise))
                    problems << QStringLiteral("differences in '%1': %2 cents posted, links %3")
                                    .arg(devise)
                                    .arg(differences.value(devise))
                                    .arg(differencesPosted.value(devise));
        return problems.join(QStringLiteral(", "));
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

// The bank details of the model's bills.
void setBillBank(ClsReg& reg)
{
    reg.setVRib(1, QStringLiteral("30002"));
    reg.setVRib(2, QStringLiteral("00450"));
    reg.setVRib(3, QStringLiteral("00001234567"));
    reg.setVRib(4, QStringLiteral("31"));
}

// An amount typed in a row of the spreading window and validated by its key, the question it
// may ask answered.
bool typeAmount(fotest::ReceivablesDatabase& d, SpreadingSession& session, int index, Currency amount, bool solder, int answer = 1)
{
    const SpreadRow& row = session.row(index);
    AmountEntry entry;
    entry.typed = amount;
    entry.valueOnEntry = row.pointe;
    entry.stateOnEntry = row.etat;
    entry.solder = solder;
    entry.validatedByKey = true;
    entry.changed = true;
    d.answers = { answer };
    const bool accepted = session.AmountLeft(index, entry);
    d.answers.clear();
    return accepted;
}

// The supplier letter run as its window sets it up, generating payments, its candidates read.
void readLetterRun(World& w, fotest::ReceivablesDatabase& d, SupplierLetterRun& run, bool grouping)
{
    w.setPref("POINT", QStringLiteral("A"));
    letterServices().supplier = [](const QString&, const QString&, const QString& compte) {
        SupplierValues v;
        v.found = true;
        v.nom = QStringLiteral("Fournisseur ") + compte;
        return v;
    };
    run.settings.typeEdition = 0;
    run.settings.grouping = grouping;
    run.settings.generate = true;
    run.settings.printDate = fo::vb::DateSerial(2026, 3, 31);
    run.settings.bank = QStringLiteral("BQ1");
    run.settings.firstCheque = QString::number(w.cheque += 10);
    run.ReadCandidates(*d.db, LetterCandidateSql(0, {}, run.settings.printDate, {}, {}, {}));
}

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
    w.setPref("POINT100", s.a[0] / 4 % 2 == 1 ? QStringLiteral("O") : QString());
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
    reg.setVLibelle(QStringLiteral("%1 Paiement").arg(w.cheque));
    if (mode == QLatin1String("C"))
        reg.setVHsplace(QStringLiteral("S"));
    if (mode == QLatin1String("L")) {
        setBillBank(reg);
    }
    reg.setVFlAcompte(kind == 1);
    reg.setVFlAvoir(kind >= 2);
    reg.setVFlRembourse(kind == 3);
    // Now and then through the automation, which takes four decimals: the payment keeps the
    // amount rounded to the cent, as the entry window would, and its transfer still balances.
    const bool automation = s.a[0] / 8 % 4 == 3;
    const Currency typed = cur(kAmounts[size_t(s.a[2]) % kAmounts.size()])
        + (automation ? cur(s.a[0] / 32 % 2 ? "0.005" : "0.0049") : Currency());
    reg.setVMtDev(typed);
    // As the entry window does for a down payment; now and then made from an open due date of
    // its document, which it settles nothing of.
    if (reg.vFlAcompte())
        reg.setException(QStringLiteral("A"));
    if (reg.vFlAcompte() && s.a[2] / 16 % 2 == 1) {
        const std::vector<qint32> open = w.ids(QStringLiteral("SELECT NumEch FROM Echeance WHERE TypeTiers = 'C' AND Code = '%1' "
                                                              "AND Refdoc = '%2' AND montantRglDev = 0 ORDER BY NumEch")
                                                   .arg(QLatin1String(doc.code), QLatin1String(doc.refdoc)));
        if (!open.empty())
            reg.setChosenDueDates({ open.front() });
    }
    w.refused = reg.Maj() == fo::business::MajFailed;
    QString whole = !w.refused && automatic && kind != 1 ? w.wholeOrNothing(reg.vNumRgl()) : QString();
    if (!w.refused) {
        const Currency kept = d.sum(QStringLiteral("SELECT MontantDev FROM Reglement WHERE NumRgl = %1").arg(reg.vNumRgl()));
        if (kept != typed.roundHalfUp(2))
            whole += QStringLiteral(", %1 kept for %2 typed (should not be)").arg(kept.toFixed(4), typed.toFixed(4));
    }
    return QStringLiteral("create %1 %2 (%8) of %3 for %4/%5, matching %6 -> %7")
        .arg(QLatin1String(kinds[kind]))
        .arg(reg.vNumRgl())
        .arg(typed.toFixed(automation ? 4 : 2), QLatin1String(doc.code), QLatin1String(doc.refdoc),
            automatic ? (acrossDocuments ? QStringLiteral("on, across documents") : QStringLiteral("on")) : QStringLiteral("off"),
            w.refused ? QStringLiteral("refused ") + reg.Meserreur() : QStringLiteral("written"), mode)
        + whole;
}

// A refunded payment changed or deleted outside the spreading: the refund notes of its former
// third party and document still refund what their 'Trop perçu' payments pay over.
QString refundStillRight(World& w, const QStringList& group, const QString& before)
{
    if (group.isEmpty() || !before.isEmpty())
        return {};
    const QString problems = w.refundProblemsOf(group);
    return problems.isEmpty() ? QString() : problems + QStringLiteral(" (should not be)");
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
    // Or only its label changes: its links stay as they are.
    const bool labelOnly = s.a[2] % 5 == 1;
    if (labelOnly)
        reg.setVLibelle(QStringLiteral("%1 Libellé").arg(++w.cheque));
    else
        reg.setVMtDev(toZero ? Currency() : cur(kAmounts[size_t(s.a[1]) % kAmounts.size()]));
    // Now and then the payment moves to the other customer.
    const bool moved = s.a[3] % 4 == 0 && reg.VTypeTiers() == QLatin1String("C");
    if (moved)
        reg.setVCode(reg.vCode() == QLatin1String("C1") ? QStringLiteral("C2") : QStringLiteral("C1"));
    // Or a credit note is marked refunded, or an ordinary payment becomes a down payment.
    QString flag;
    if (s.a[3] % 4 == 1 && reg.vFlAvoir() && !reg.vFlRembourse()) {
        reg.setVFlRembourse(true);
        flag = QStringLiteral(", refunded");
    } else if (s.a[3] % 8 == 2 && !reg.vFlAvoir() && !reg.vFlAcompte()) {
        reg.setVFlAcompte(true);
        flag = QStringLiteral(", down payment");
    } else if (s.a[3] % 8 == 6 && (reg.vModeP() == QLatin1String("C") || reg.vModeP() == QLatin1String("L"))) {
        // A cheque becomes a bill or the reverse: a remittance of the other mode must not take it.
        reg.setVModeP(reg.vModeP() == QLatin1String("C") ? QStringLiteral("L") : QStringLiteral("C"));
        flag = QStringLiteral(", mode ") + reg.vModeP();
    }
    if (reg.vFlAcompte())
        reg.setException(QStringLiteral("A"));
    const QString links = w.linkState();
    // A refund note is told by its label: relabelled, it is no longer counted.
    const QStringList group = labelOnly ? QStringList() : w.refundGroup(num);
    const QString refundBefore = w.refundProblemsOf(group);
    w.refused = reg.Maj() == fo::business::MajFailed;
    // Refunded or made a down payment, it settles nothing any more: its links go.
    const bool linksKept = !labelOnly || moved || !flag.isEmpty() || w.refused || w.linkState() == links;
    return QStringLiteral("modify %1 to %2%3%5 -> %4")
        .arg(num)
        .arg(labelOnly ? QStringLiteral("a new label") : toZero ? QStringLiteral("0") : amountText(s.a[1]),
            moved ? QStringLiteral(" for ") + reg.vCode() : QString(),
            w.refused ? QStringLiteral("refused ") + reg.Meserreur() : QStringLiteral("written"), flag)
        + (linksKept ? QString() : QStringLiteral(", links changed (should not be)"))
        + refundStillRight(w, group, refundBefore);
}

// A refusal tells the user why: one without a text fails the step.
QString refusedFor(const QString& why)
{
    return why.trimmed().isEmpty() ? QStringLiteral("refused without a reason (should not be)")
                                   : QStringLiteral("refused ") + why;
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
    const QStringList group = w.refundGroup(num);
    const QString refundBefore = w.refundProblemsOf(group);
    w.refused = reg.Maj() == fo::business::MajFailed;
    return QStringLiteral("mark %1 unpaid -> %2")
        .arg(num)
        .arg(w.refused ? refusedFor(reg.Meserreur()) : QStringLiteral("written"))
        + refundStillRight(w, group, refundBefore);
}

QString deletePayment(World& w, const Step& s)
{
    w.use(s.station);
    const qint32 num = w.pick(w.payments(), s.a[0]);
    if (num == 0)
        return QStringLiteral("delete: no payment");
    ClsReg reg;
    reg.SetMessage(false);
    const QStringList group = w.refundGroup(num);
    const QString refundBefore = w.refundProblemsOf(group);
    w.refused = !reg.Supprime(num);
    return QStringLiteral("delete %1 -> %2")
        .arg(num)
        .arg(w.refused ? refusedFor(reg.Meserreur()) : QStringLiteral("deleted"))
        + refundStillRight(w, group, refundBefore);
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
    static const char* const how[] = { "exactly", "1 short and settled", "5 short and settled", "half", "3 over" };
    const int mode = s.a[2] % 5;
    // A refund spreads over credit instalments: short and over in its own direction.
    const Currency unit = row.resteDu.isNegative() ? -cur("1") : cur("1");
    Currency amount = row.resteDu;
    if (mode == 1)
        amount = row.resteDu - unit;
    else if (mode == 2)
        amount = row.resteDu - unit * int64_t(5);
    else if (mode == 3)
        amount = (row.resteDu / 2).roundHalfUp(2);
    else if (mode == 4)
        amount = row.resteDu + unit * int64_t(3);
    // Typed over the payment's amount, the payment grows to it, as the window lets it: the
    // overpayment a "Trop perçu" refunds.
    if ((unit.isNegative() ? amount < left : amount > left) && mode != 4)
        amount = left;
    // Now and then typed in the payment's direction on a row of the other sign (a receipt on a
    // credit instalment, a refund on an invoice): never settled against the row's sign.
    const bool against = (s.a[2] >> 7) % 4 == 0 && !left.isZero() && row.resteDu.isNegative() != left.isNegative();
    if (against) {
        amount = -amount;
        if (amount.isNegative() ? amount < left : amount > left)
            amount = left;
    }
    if (amount.isZero() || amount.isNegative() != left.isNegative())
        return QStringLiteral("spread %1: nothing left").arg(num);
    const bool accepted = typeAmount(d, session, index, amount, mode == 1 || mode == 2 || mode == 4, s.a[3] % 2 == 0 ? 1 : 2);
    const qint32 dueNumber = row.numEch;
    QString after;
    // A difference becomes a "Trop perçu" (its refunded credit note) or an "H" discount; no other
    // payment row is touched.
    if (accepted && session.row(index).hasDifference() && s.a[3] % 3 != 2) {
        const QString type = s.a[3] % 3 == 0 ? QStringLiteral("H") : QStringLiteral("T");
        const QString others = w.dumpOf(QStringLiteral("SELECT * FROM Reglement WHERE NumRgl <> %1 ORDER BY NumRgl").arg(num));
        const QString notes = QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0");
        const int notesBefore = w.data().count(notes);
        const SpreadRow& before = session.row(index);
        const bool paidOver = !(reg.VTypeTiers() == QLatin1String("F") ? before.mali : before.boni).isZero();
        d.answers = { 1, 1, 1 };
        const bool typed = session.TypeLeft(index, session.row(index).typeEcart, type);
        d.answers.clear();
        // The window may then be left by "&Quitter": a refund stands only beside the type it
        // stands for, or the overpayment would reach accounting as a profit and as refunded.
        const QString stored = w.dumpOf(QStringLiteral("SELECT typeecart FROM Reglement WHERE NumRgl = %1").arg(num)).section(QLatin1Char('|'), 0, 0);
        const bool refundAlone = type == QLatin1String("T")
            && (typed ? stored != type : w.data().count(notes) != notesBefore);
        // Nothing paid over, nothing to refund: the loss stays a loss.
        const bool lossRefunded = type == QLatin1String("T") && typed && !paidOver;
        QStringList changed;
        const QStringList was = others.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList is = w.dumpOf(QStringLiteral("SELECT * FROM Reglement WHERE NumRgl <> %1 ORDER BY NumRgl").arg(num))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& line : was)
            if (!is.contains(line))
                changed << line.section(QLatin1Char('|'), 0, 0);
        after = QStringLiteral(", difference %1 -> %2%3%4%5")
                    .arg(type, typed ? QStringLiteral("accepted") : QStringLiteral("refused"),
                        changed.isEmpty() ? QString()
                                          : QStringLiteral(", rewrote payment %1 (should not be)").arg(changed.join(QLatin1Char(','))),
                        refundAlone ? QStringLiteral(", refund stored beside type '%1' (should not be)").arg(stored) : QString(),
                        lossRefunded ? QStringLiteral(", accepted on a row with nothing paid over (should not be)") : QString());
    }
    // The same object, its "R" once set, then writes a new amount, or moves to another payment
    // and writes there: never over a remitted payment.
    if (accepted && (s.a[3] % 4 == 1 || s.a[3] % 4 == 3)) {
        if (s.a[3] % 4 == 3) {
            const qint32 next = w.pick(w.payments(), s.a[1] + 1);
            if (next == 0 || !reg.Init(next))
                return QStringLiteral("spread %1: no other payment").arg(num);
        }
        const qint32 target = reg.vNumRgl();
        const bool remitted = w.data().count(
                                  QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRgl = %1 AND NumRemise <> 0").arg(target))
            > 0;
        const Currency was = reg.vMtDev();
        reg.setVMtDev(s.a[3] % 4 == 1 ? was + cur("50") : cur("300"));
        const bool written = reg.Maj() != fo::business::MajFailed;
        const Currency stored = w.data().sum(QStringLiteral("SELECT MontantDev FROM Reglement WHERE NumRgl = %1").arg(target));
        after += QStringLiteral(", then %1 to %2 -> %3%4")
                     .arg(target)
                     .arg(reg.vMtDev().toString(), written ? QStringLiteral("written") : QStringLiteral("refused ") + reg.Meserreur(),
                         remitted && stored != was ? QStringLiteral(", remitted payment changed (should not be)") : QString());
    }
    return QStringLiteral("spread %1 on due date %2: %3 %4 -> %5, matched %6")
        .arg(num)
        .arg(dueNumber)
        .arg(amount.toString(), against ? QStringLiteral("against the row's sign") : QLatin1String(how[mode]),
            accepted ? QStringLiteral("accepted") : QStringLiteral("refused"), reg.vMtPointe().toString())
        + after;
}

// The spreading window on a customer's payment with two open due dates: the first paid 3 over
// and its gain refunded ("Trop perçu"), then the second settled (exactly, 3 over, or 3 short by
// F3) or its type changed to another letter. A payment has one type: the refund notes of its
// document refund what its "Trop perçu" payments pay over, whatever was accepted or refused.
QString refundTwoRows(World& w, const Step& s)
{
    fotest::ReceivablesDatabase& d = w.use(s.station);
    const qint32 num = w.pick(w.ids(QStringLiteral("SELECT NumRgl FROM Reglement WHERE TypeTiers = 'C' AND FlAvoir = 0 "
                                                   "AND flrembourse = 0 ORDER BY NumRgl")),
        s.a[0]);
    ClsReg reg;
    reg.SetMessage(false);
    if (num == 0 || !reg.Init(num))
        return QStringLiteral("refund: no payment");
    reg.setException(QStringLiteral("R"));
    if (!reg.CauseNonPointageOk().isEmpty())
        return QStringLiteral("refund %1: not to be matched").arg(num);
    const QString before = w.refundProblems(num);
    SpreadingSession session(reg);
    if (!session.Load())
        return QStringLiteral("refund %1: nothing to spread").arg(num);
    std::vector<int> open;
    for (int i = 0; i < session.rowCount(); ++i)
        if (session.row(i).numEch > 0 && session.row(i).pointe.isZero() && !session.row(i).resteDuDev.isZero())
            open.push_back(i);
    if (open.size() < 2)
        return QStringLiteral("refund %1: fewer than two open rows").arg(num);
    const int first = open[size_t(s.a[1]) % open.size()];
    const int second = open[size_t(s.a[1] + 1) % open.size()];
    auto enter = [&](int index, Currency amount, bool solder) {
        return session.EnterRow(index) && typeAmount(d, session, index, amount, solder);
    };
    const Currency firstAmount = session.row(first).resteDu + cur("3");
    if (!enter(first, firstAmount, false) || session.row(first).boni.isZero())
        return QStringLiteral("refund %1: no gain on due date %2").arg(num).arg(session.row(first).numEch);
    d.answers = { 1, 1, 1 };
    const bool refunded = session.TypeLeft(first, session.row(first).typeEcart, QStringLiteral("T"));
    d.answers.clear();
    QString then;
    const int how = s.a[2] % 4;
    if (refunded && how < 3) {
        const Currency due = session.row(second).resteDu;
        const Currency amount = how == 0 ? due : how == 1 ? due + cur("3") : due - cur("3");
        const bool settled = enter(second, amount, how == 2);
        then = QStringLiteral(", then due date %1 for %2 -> %3")
                   .arg(session.row(second).numEch)
                   .arg(amount.toString(), settled ? QStringLiteral("accepted") : QStringLiteral("refused"));
    } else if (refunded) {
        // The type changed on the other row, answered "Confirmer" or "Annuler".
        const bool confirm = s.a[3] % 2 == 0;
        const bool settled = enter(second, session.row(second).resteDu + cur("2"), false);
        d.answers = { confirm ? 1 : 2 };
        const bool changed = settled && session.TypeLeft(second, session.row(second).typeEcart, QStringLiteral("P"));
        d.answers.clear();
        if (changed && session.typeChanged())
            session.WriteRow(second, session.row(second).pointe);
        then = QStringLiteral(", then due date %1 typed 'P' (%2) -> %3")
                   .arg(session.row(second).numEch)
                   .arg(confirm ? QStringLiteral("confirmed") : QStringLiteral("cancelled"),
                       changed ? QStringLiteral("accepted") : QStringLiteral("refused"));
    }
    d.answers.clear();
    const QString stored = w.dumpOf(QStringLiteral("SELECT typeecart FROM Reglement WHERE NumRgl = %1").arg(num)).section(QLatin1Char('|'), 0, 0);
    const QString problems = (before.isEmpty() ? w.refundProblems(num) : QString())
        + (refunded && how < 3 && stored != QLatin1String("T") ? QStringLiteral(", the refund's type left by a settlement")
                                                               : QString());
    return QStringLiteral("refund %1 on due date %2 for %3: %4%5, type '%6'%7")
        .arg(num)
        .arg(session.row(first).numEch)
        .arg(firstAmount.toString(), refunded ? QStringLiteral("refunded") : QStringLiteral("not refunded"), then, stored,
            problems.isEmpty() ? QString() : problems + QStringLiteral(" (should not be)"));
}

// "&Régler" of the due-date list: one or two open due dates of a customer marked.
qint32 writeNewDueDate(World& w, const QString& code, const QString& refdoc, Currency amount, const QString& devise,
    QString& message, fo::vb::Date dated = fo::vb::DateSerial(2026, 1, 10), const QString& mode = QStringLiteral("C"),
    int writer = 0, int dueDays = 31);

QString settleDueDates(World& w, const Step& s)
{
    w.use(s.station);
    const QString code = s.a[0] % 2 == 0 ? QStringLiteral("C1") : QStringLiteral("C2");
    const std::vector<qint32> open = w.openDueDates(code);
    if (open.empty())
        return QStringLiteral("settle: nothing open for ") + code;
    w.setPref("POINT", s.a[3] % 2 == 0 ? QStringLiteral("A") : QString());
    fotest::MarkedRows list;
    list.ids.push_back(w.pick(open, s.a[1]));
    if (s.a[2] % 4 == 3) {
        // One due date of each customer: their Compte is empty, their codes differ.
        const qint32 other = w.pick(w.openDueDates(code == QLatin1String("C1") ? QStringLiteral("C2") : QStringLiteral("C1")), s.a[1]);
        if (other != 0)
            list.ids.push_back(other);
    } else if ((s.a[2] >> 6) % 2 == 1) {
        // Two new ones in francs suisses, written at the rate of January: the payment's date
        // gives another rate, and each is still settled in full.
        static const char* const amounts[] = { "100", "12.34", "49.99" };
        const QString refdoc = code == QLatin1String("C1") ? QStringLiteral("F1") : QStringLiteral("F3");
        list.ids.clear();
        for (int k = 0; k < 2; ++k) {
            QString message;
            const qint32 made = writeNewDueDate(w, code, refdoc, cur(amounts[(s.a[1] + k) % 3]), QStringLiteral("CHF"), message);
            if (made == 0)
                return QStringLiteral("settle: due date in francs suisses refused ") + message;
            list.ids.push_back(made);
        }
        w.baseline = w.snapshot();
    } else if (s.a[2] % 2 == 1 && open.size() > 1) {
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
    reg.setVLibelle(QStringLiteral("%1 Paiement").arg(w.cheque));
    reg.setVDateE(reg.vDateR());
    const bool whole = s.a[2] % 3 != 2;
    // Lowered: a refund towards zero too.
    if (!whole)
        reg.setVMtDev(reg.vMtDev() - (reg.vMtDev().isNegative() ? -cur("10") : cur("10")));
    w.refused = reg.Maj() == fo::business::MajFailed;
    QStringList chosen, notSettled;
    for (qint32 n : list.ids) {
        chosen << QStringLiteral("%1 (%2)").arg(n).arg(
            w.dumpOf(QStringLiteral("SELECT CodeDevise FROM Echeance WHERE NumEch = %1").arg(n)).section(QLatin1Char('|'), 0, 0));
        // The whole total settles exactly the marked due dates.
        if (whole && !w.refused
            && !w.data().sum(QStringLiteral("SELECT MontantDev + MontantInteret - montantRglDev FROM Echeance WHERE NumEch = %1").arg(n)).isZero())
            notSettled << QString::number(n);
    }
    if (!notSettled.isEmpty())
        return QStringLiteral("settle due dates %1 with %2 of %3 -> written, %4 left open (should not be)")
            .arg(chosen.join(QLatin1Char(',')))
            .arg(reg.vNumRgl())
            .arg(reg.vMtDev().toString(), notSettled.join(QLatin1Char(',')));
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
    SupplierLetterRun run;
    readLetterRun(w, d, run, s.a[1] % 2 == 0);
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
    static const char* const currencies[] = { "GBP", "CHF", "F" };
    const QString devise = withRate ? QLatin1String(currencies[(s.a[1] >> 8) % 3]) : QStringLiteral("USD");
    w.setPref("POINT", s.a[3] % 2 == 0 ? QStringLiteral("A") : QString());
    ClsReg reg;
    reg.SetMessage(false);
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    if (!reg.Init(0, keys))
        return QStringLiteral("foreign: Init failed");
    reg.setVCode(code);
    // A transfer, or a cheque or a bill for the remittances in pounds, or cash the transfer
    // merges by desk and day with the euros.
    static const char* const modes[] = { "V", "C", "L", "E" };
    const QString mode = QLatin1String(modes[(s.a[3] / 3) % 4]);
    reg.setVModeP(mode);
    if (mode == QLatin1String("C"))
        reg.setVHsplace(QStringLiteral("S"));
    if (mode == QLatin1String("L")) {
        setBillBank(reg);
    }
    reg.setVJournal(QStringLiteral("BQ1"));
    reg.setVCodeDev(devise);
    // Or paid after the franc's rate moved.
    const bool later = s.a[0] / 2 % 2 == 1;
    const fo::vb::Date paidOn = later ? fo::vb::DateSerial(2026, 4, 2) : fo::vb::DateSerial(2026, 3, 2);
    reg.setVDateR(Variant(paidOn));
    reg.setVDateE(Variant(paidOn));
    reg.setVMtDev(cur(kAmounts[size_t(s.a[2]) % kAmounts.size()]));
    reg.setVCheque(QStringLiteral("CHQ%1").arg(++w.cheque));
    reg.setVLibelle(QStringLiteral("%1 Paiement").arg(w.cheque));
    reg.setChosenDueDates({ due });
    w.refused = reg.Maj() == fo::business::MajFailed;
    // The converter against this test's own arithmetic, both ways.
    QString converted;
    if (withRate && !later) {
        const Currency amount = cur(kAmounts[size_t(s.a[2]) % kAmounts.size()]);
        const fo::vb::Date date = fo::vb::DateSerial(2026, 3, 2);
        const Currency toEuro = receivablesServices().ConvertAmount(amount, date, devise, QStringLiteral("E"), 2);
        const Currency fromEuro = receivablesServices().ConvertAmount(amount, date, QStringLiteral("E"), devise, 2);
        if (toEuro != ownConversion(amount, devise, true) || fromEuro != ownConversion(amount, devise, false))
            converted = QStringLiteral(", converted %1 %2 to %3 E and %1 E to %4 %2, expected %5 and %6 (should not be)")
                            .arg(amount.toString(), devise, toEuro.toString(), fromEuro.toString(),
                                ownConversion(amount, devise, true).toString(), ownConversion(amount, devise, false).toString());
    }
    if (withRate)
        return QStringLiteral("pay due date %1 with %2 %5 (%3) -> %4")
            .arg(due)
            .arg(amountText(s.a[2]), mode,
                w.refused ? QStringLiteral("refused ") + reg.Meserreur() : QStringLiteral("written"), devise)
            + converted;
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
    // A cheque, a transfer, or cash (whose write posts nothing).
    static const char* const cashModes[] = { "C", "V", "E" };
    const QString mode = QLatin1String(cashModes[s.a[3] / 2 % 3]);
    reg.setVModeP(mode);
    if (mode == QLatin1String("C"))
        reg.setVHsplace(QStringLiteral("S"));
    reg.setVJournal(QStringLiteral("BQ1"));
    reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 2)));
    reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 2)));
    reg.setVCheque(QStringLiteral("CHQ%1").arg(w.cheque));
    reg.setVLibelle(QStringLiteral("%1 Caisse").arg(w.cheque));
    reg.setVMtDev(cur(kAmounts[size_t(s.a[2]) % kAmounts.size()]));
    // Or a down payment the cash desk takes: it settles nothing.
    const bool downPayment = s.a[1] / 2 % 4 == 3;
    if (downPayment) {
        reg.setVFlAcompte(true);
        reg.setException(QStringLiteral("A"));
    }
    w.refused = !reg.Ecrit();
    const QString whole = w.refused || mode == QLatin1String("E") || downPayment ? QString() : w.wholeOrNothing(reg.vNumRgl());
    return QStringLiteral("cash desk %10 %1 (%2) of %3 for %4/%5, matching %6 -> %7, matched %8%9")
        .arg(reg.vNumRgl())
        .arg(mode, amountText(s.a[2]), QLatin1String(doc.code), QLatin1String(doc.refdoc),
            automatic ? QStringLiteral("in its write") : QStringLiteral("after its write"),
            w.refused ? QStringLiteral("refused ") + reg.Meserreur() : QStringLiteral("written"))
        .arg(reg.vMtPointe().toString(), whole, downPayment ? QStringLiteral("down payment") : QStringLiteral("receipt"));
}

QString remit(World& w, const Step& s);
QString transfer(World& w, const Step& s);

// One station holds a payment on screen while the other deletes, changes, marks unpaid,
// spreads, remits or transfers it; then the first one validates its own change (its label
// only, or its amount). Refused, nothing is written; written, the other station's stamps and
// links stay.
QString staleWrite(World& w, const Step& s)
{
    w.use(s.station);
    const std::vector<qint32> all = w.payments();
    const qint32 num = w.pick(all, s.a[0]);
    auto held = std::make_unique<ClsReg>();
    held->SetMessage(false);
    if (num == 0 || !held->Init(num))
        return QStringLiteral("stale: no payment");
    Step other = s;
    other.station = 1 - s.station;
    other.a[0] = int(std::find(all.begin(), all.end(), num) - all.begin());
    QString meanwhile;
    switch (s.a[1] % 7) {
    case 0:
        meanwhile = deletePayment(w, other);
        break;
    case 1:
        meanwhile = modifyPayment(w, other);
        break;
    case 2:
        meanwhile = markUnpaid(w, other);
        break;
    case 3:
        meanwhile = spread(w, other);
        break;
    case 4: {
        // Its remittance, every row of the window marked.
        const bool bill = held->vModeP() == QLatin1String("L");
        const bool pounds = held->vCodeDev() == QLatin1String("GBP");
        other.a[0] = bill ? (pounds ? 10 : 2) : (pounds ? 5 : 1);
        other.a[1] = 2;
        other.a[2] = 0;
        meanwhile = remit(w, other);
        break;
    }
    case 5:
        other.a[1] = 2;
        meanwhile = transfer(w, other);
        break;
    default:
        meanwhile = QStringLiteral("nothing");
        break;
    }
    w.use(s.station);
    const QString before = w.snapshot();
    const QString stamps = w.stamps(num);
    const QString links = w.linkState();
    const bool labelOnly = s.a[2] % 2 == 0;
    if (labelOnly)
        held->setVLibelle(QStringLiteral("%1 Libellé").arg(++w.cheque));
    else
        held->setVMtDev(cur(kAmounts[size_t(s.a[2] >> 1) % kAmounts.size()]));
    const bool failed = held->Maj() == fo::business::MajFailed;
    w.refused = false;
    QString wrong;
    if (failed && w.snapshot() != before)
        wrong = QStringLiteral(" but changed the database");
    else if (!failed && stamps.isEmpty() && !w.stamps(num).isEmpty())
        wrong = QStringLiteral(", brought back a deleted payment (should not be)");
    else if (!failed && w.stamps(num) != stamps)
        wrong = QStringLiteral(", undid the other station's %1 into %2 (should not be)").arg(stamps.trimmed(), w.stamps(num).trimmed());
    else if (!failed && labelOnly && w.linkState() != links)
        wrong = QStringLiteral(", links changed (should not be)");
    return QStringLiteral("stale write of %1 (%2) after [%3] -> %4%5")
        .arg(num)
        .arg(labelOnly ? QStringLiteral("label") : QStringLiteral("amount"), meanwhile,
            failed ? QStringLiteral("refused ") + held->Meserreur() : QStringLiteral("written"), wrong);
}

// A due date written through its record class as the entry window and the automation do.
qint32 writeNewDueDate(World& w, const QString& code, const QString& refdoc, Currency amount, const QString& devise,
    QString& message, fo::vb::Date dated, const QString& mode, int writer, int dueDays)
{
    ClsEch ech;
    ech.SetMessage(false);
    DueDateKeys keys;
    keys.provApp = QStringLiteral("G");
    keys.provFic = QStringLiteral("F");
    keys.typeTiers = QStringLiteral("C");
    // A document without a reference still has its number.
    keys.numGest = refdoc.isEmpty() ? QStringLiteral("F4") : refdoc;
    if (!ech.Init(0, keys, false)) {
        message = QStringLiteral("Init failed");
        return 0;
    }
    ech.setVCode(code);
    ech.setVRefDoc(refdoc);
    ech.setVLibelle(QStringLiteral("Facture ") + refdoc);
    ech.setVModeP(mode);
    ech.setVJournal(QStringLiteral("BQ1"));
    ech.setVCodeDev(devise);
    ech.setVDateP(Variant(dated));
    ech.setVDateE(Variant(fo::vb::Date(dated.serial() + dueDays)));
    ech.setVMtDev(amount);
    // 0 the entry window; 1 the automation's Ecrit, posting; 2 Ecrit told not to post.
    const bool written = writer == 0 ? ech.Maj() != 1 : ech.Ecrit(writer == 1);
    if (!written) {
        message = ech.Meserreur();
        return 0;
    }
    return ech.vNumEch();
}

// The due-date entry window, the automation's Ecrit and the lists' deletion: a new due date
// (euros or francs, a credit instalment now and then), or one changed in its amount, interest,
// currency, third party or mode, written, or deleted from the list (whose own deletion of the
// row may fail).
QString dueDateWrite(World& w, const Step& s)
{
    fotest::ReceivablesDatabase& d = w.use(s.station);
    const int what = s.a[0] % 8;
    const Currency amount = s.a[2] % 9 == 0 ? cur("-30") : cur(kAmounts[size_t(s.a[2]) % kAmounts.size()]);
    if (what == 0) {
        const Document doc = kDocuments[size_t(s.a[1]) % kDocuments.size()];
        // Francs, euros, or Swiss francs written before or after their rate moved.
        const QString devise = s.a[3] % 4 == 0 ? QStringLiteral("F") : s.a[3] % 4 == 1 ? QStringLiteral("CHF") : QStringLiteral("E");
        const fo::vb::Date dated = s.a[3] % 8 == 5 ? fo::vb::DateSerial(2026, 4, 2) : fo::vb::DateSerial(2026, 1, 10);
        QString message;
        const qint32 n = writeNewDueDate(w, QLatin1String(doc.code), QLatin1String(doc.refdoc), amount, devise, message, dated);
        w.refused = n == 0;
        return QStringLiteral("new due date %1 of %2 %3 for %4/%5 -> %6")
            .arg(n)
            .arg(amount.toString(), devise, QLatin1String(doc.code), QLatin1String(doc.refdoc),
                w.refused ? QStringLiteral("refused ") + message : QStringLiteral("written"));
    }
    const qint32 num = w.pick(w.ids(QStringLiteral("SELECT NumEch FROM Echeance WHERE TypeTiers = 'C' ORDER BY NumEch")), s.a[1]);
    ClsEch ech;
    ech.SetMessage(false);
    if (num == 0 || !ech.Init(num, {}, false))
        return QStringLiteral("due date: none");
    QString change;
    switch (what) {
    case 1:
        ech.setVMtDev(amount);
        change = QStringLiteral("amount ") + amount.toString();
        // Now and then its dates too, to after the franc's rate moved: the old amount goes back
        // at the old date's rate.
        if (s.a[3] % 3 == 0) {
            ech.setVDateP(Variant(kAfterTheMove));
            ech.setVDateE(Variant(fo::vb::Date(kAfterTheMove.serial() + 31)));
            change += QStringLiteral(" dated in April");
        }
        break;
    case 2:
        ech.setVMtIDev(s.a[3] % 2 == 0 ? cur("5.5") : Currency());
        change = QStringLiteral("interest ") + ech.vMtIDev().toString();
        break;
    case 3:
        ech.setVCodeDev(ech.vCodeDev() == QLatin1String("F") ? QStringLiteral("E") : QStringLiteral("F"));
        change = QStringLiteral("currency ") + ech.vCodeDev();
        break;
    case 4:
        ech.setVCode(ech.vCode() == QLatin1String("C1") ? QStringLiteral("C2") : QStringLiteral("C1"));
        change = QStringLiteral("customer ") + ech.vCode();
        break;
    case 5:
        ech.setVModeP(s.a[3] % 2 == 0 ? QStringLiteral("L") : QStringLiteral("V"));
        change = QStringLiteral("mode ") + ech.vModeP();
        break;
    case 6: {
        const Currency to = s.a[3] % 2 == 0 ? Currency() : amount;
        ech.setVMtDev(to);
        w.refused = !ech.Ecrit();
        return QStringLiteral("Ecrit due date %1 with %2 -> %3")
            .arg(num)
            .arg(to.toString(), w.refused ? QStringLiteral("refused ") + ech.Meserreur() : QStringLiteral("written"));
    }
    default: {
        DueDateList list;
        list.db = d.db;
        list.id = num;
        list.failDelete = s.a[3] % 3 == 0;
        ech.SupprimeFromQelListe(&list);
        w.refused = d.count(QStringLiteral("SELECT Count(*) FROM Echeance WHERE NumEch = %1").arg(num)) > 0;
        return QStringLiteral("delete due date %1 from the list%2 -> %3")
            .arg(num)
            .arg(list.failDelete ? QStringLiteral(" (the list's delete fails)") : QString(),
                w.refused ? QStringLiteral("refused ") + ech.Meserreur() : QStringLiteral("deleted"));
    }
    }
    w.refused = ech.Maj() == 1;
    return QStringLiteral("due date %1: %2 -> %3")
        .arg(num)
        .arg(change, w.refused ? QStringLiteral("refused ") + ech.Meserreur() : QStringLiteral("written"));
}

// One station holds a due date on screen while the other pays it, changes its amount or deletes
// it; then the first one validates its label, a lower amount, or deletes it from its list.
QString staleDueDate(World& w, const Step& s)
{
    fotest::ReceivablesDatabase& d = w.use(s.station);
    const qint32 num = w.pick(w.ids(QStringLiteral("SELECT NumEch FROM Echeance WHERE TypeTiers = 'C' ORDER BY NumEch")), s.a[0]);
    ClsEch held;
    held.SetMessage(false);
    if (num == 0 || !held.Init(num, {}, false))
        return QStringLiteral("stale due date: none");
    const int station = 1 - s.station;
    QString meanwhile;
    w.use(station);
    switch (s.a[1] % 3) {
    case 0: {
        const Currency rest = w.data().sum(
            QStringLiteral("SELECT MontantDev + MontantInteret - montantRglDev FROM Echeance WHERE NumEch = %1").arg(num));
        ClsReg reg;
        reg.SetMessage(false);
        PaymentKeys keys;
        keys.typeTiers = QStringLiteral("C");
        if (rest.isZero() || rest.isNegative() || !reg.Init(0, keys)) {
            meanwhile = QStringLiteral("nothing to pay");
            break;
        }
        reg.setVCode(held.vCode());
        reg.setVRefDoc(held.vRefDoc());
        reg.setVModeP(QStringLiteral("V"));
        reg.setVJournal(QStringLiteral("BQ1"));
        reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 2)));
        reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 2)));
        reg.setVCheque(QStringLiteral("CHQ%1").arg(++w.cheque));
        reg.setVLibelle(QStringLiteral("%1 Paiement").arg(w.cheque));
        reg.setVMtDev(rest);
        reg.setChosenDueDates({ num });
        meanwhile = QStringLiteral("payment %1 of %2 -> %3")
                        .arg(reg.vNumRgl())
                        .arg(rest.toString(), reg.Maj() == fo::business::MajFailed ? QStringLiteral("refused") : QStringLiteral("written"));
        break;
    }
    case 1: {
        ClsEch other;
        other.SetMessage(false);
        other.Init(num, {}, false);
        other.setVMtDev(cur(kAmounts[size_t(s.a[3]) % kAmounts.size()]));
        meanwhile = QStringLiteral("amount %1 -> %2")
                        .arg(other.vMtDev().toString(), other.Maj() == 1 ? QStringLiteral("refused") : QStringLiteral("written"));
        break;
    }
    default: {
        ClsEch other;
        other.SetMessage(false);
        meanwhile = other.Supprime(num) ? QStringLiteral("deleted") : QStringLiteral("deletion refused");
        break;
    }
    }
    w.use(s.station);
    const QString before = w.snapshot();
    const QString settled = w.dumpOf(QStringLiteral("SELECT montantRglDev FROM Echeance WHERE NumEch = %1").arg(num));
    const QString links = w.linkState();
    QString done;
    bool failed = false;
    const int how = s.a[2] % 3;
    if (how == 2) {
        // From its list, or by the window's own deletion of the record it holds.
        const bool fromWindow = s.a[3] / 2 % 2 == 1;
        if (fromWindow) {
            held.Supprime();
        } else {
            DueDateList list;
            list.db = d.db;
            list.id = num;
            held.SupprimeFromQelListe(&list);
        }
        failed = settled == w.dumpOf(QStringLiteral("SELECT montantRglDev FROM Echeance WHERE NumEch = %1").arg(num));
        done = fromWindow ? QStringLiteral("deleted from its window") : QStringLiteral("deleted from its list");
    } else {
        if (how == 0)
            held.setVLibelle(QStringLiteral("%1 Libellé").arg(++w.cheque));
        else
            held.setVMtDev(cur("30"));
        failed = held.Maj() == 1;
        done = how == 0 ? QStringLiteral("label") : QStringLiteral("amount 30");
    }
    w.refused = false;
    QString wrong;
    if (failed && w.snapshot() != before)
        wrong = QStringLiteral(" but changed the database");
    else if (!failed && how != 2 && settled.isEmpty()
        && d.count(QStringLiteral("SELECT Count(*) FROM Echeance WHERE NumEch = %1").arg(num)))
        wrong = QStringLiteral(", brought back a deleted due date (should not be)");
    else if (!failed && how != 2
        && w.dumpOf(QStringLiteral("SELECT montantRglDev FROM Echeance WHERE NumEch = %1").arg(num)) != settled)
        wrong = QStringLiteral(", undid the other station's settlement (should not be)");
    else if (!failed && how == 0 && w.linkState() != links)
        wrong = QStringLiteral(", links changed (should not be)");
    else if (!failed && how == 2 && !settled.isEmpty() && settled.section(QLatin1Char('|'), 0, 0) != QLatin1String("0"))
        wrong = QStringLiteral(", deleted though settled %1 as stored (should not be)").arg(settled.section(QLatin1Char('|'), 0, 0));
    return QStringLiteral("stale due date %1 (%2) after [%3] -> %4%5")
        .arg(num)
        .arg(done, meanwhile, failed ? QStringLiteral("refused ") + held.Meserreur() : QStringLiteral("written"), wrong);
}

// A due date and a payment for its document exactly on a bound of the tolerance (both bounds
// count): automatically matched, the due date is settled and the payment takes the difference
// type, whether only complete matches are made or not.
QString toleranceBound(World& w, const Step& s)
{
    w.use(s.station);
    static const char* const tolerances[] = { "2", "0.5", "1.25" };
    const Currency tolerance = cur(tolerances[s.a[0] % 3]);
    w.setPref("POINTOLE", QLatin1String(tolerances[s.a[0] % 3]));
    w.setPref("POINT100", s.a[3] % 2 == 0 ? QStringLiteral("O") : QString());
    w.setPref("POINT", QStringLiteral("A"));
    w.setPref("POINTOPT", QString());
    const QString refdoc = QStringLiteral("T%1").arg(++w.cheque);
    const QString code = s.a[1] % 2 == 0 ? QStringLiteral("C1") : QStringLiteral("C2");
    const Currency due = cur(kAmounts[size_t(s.a[2]) % kAmounts.size()]);
    QString message;
    const qint32 numEch = writeNewDueDate(w, code, refdoc, due, QStringLiteral("E"), message);
    if (numEch == 0)
        return QStringLiteral("tolerance: due date refused ") + message;
    const Currency paid = s.a[1] / 2 % 2 == 0 ? due + tolerance : due - tolerance;
    ClsReg reg;
    reg.SetMessage(false);
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    if (!reg.Init(0, keys))
        return QStringLiteral("tolerance: Init failed");
    reg.setVCode(code);
    reg.setVRefDoc(refdoc);
    reg.setVModeP(QStringLiteral("V"));
    reg.setVJournal(QStringLiteral("BQ1"));
    reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 2)));
    reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 2)));
    reg.setVCheque(QStringLiteral("CHQ%1").arg(++w.cheque));
    reg.setVLibelle(QStringLiteral("%1 Paiement").arg(w.cheque));
    reg.setVMtDev(paid);
    w.refused = reg.Maj() == fo::business::MajFailed;
    const Currency settled = w.data().settled(numEch);
    const QString type = w.dumpOf(QStringLiteral("SELECT typeecart FROM Reglement WHERE NumRgl = %1").arg(reg.vNumRgl())).trimmed();
    const bool ok = !w.refused && settled == due && w.data().matched(reg.vNumRgl()) == paid && type == QLatin1String("P|");
    return QStringLiteral("due date %1 of %2 paid %3 (tolerance %4) -> %5, settled %6, type %7%8")
        .arg(numEch)
        .arg(due.toString(), paid.toString(), tolerance.toString(),
            w.refused ? QStringLiteral("refused ") + reg.Meserreur() : QStringLiteral("written"), settled.toString(), type,
            ok ? QString() : QStringLiteral(" (should not be: settled with type P expected)"));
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
    held->setVLibelle(QStringLiteral("%1 Paiement").arg(w.cheque));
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
        // Half the changes give the payment the other mode.
        if (s.a[3] % 3 == 1 && (s.a[3] / 3) % 2 == 0)
            other.a[3] = 6;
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
    // Payments whose lines waited in the preview and that the other station changed or deleted
    // meanwhile: their entries as prepared must not reach accounting.
    std::set<qint32> changedWhileShown;
    auto rows = [&] {
        std::map<qint32, QString> r;
        auto rs = w.data().db->OpenRecordset(
            QStringLiteral("SELECT NumRgl, MontantDev, FlImpaye, CodeDevise, DateR FROM Reglement"), fo::dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            r[rs->value(0).toLong()] = rs->value(1).toString() + QLatin1Char('|') + rs->value(2).toString() + QLatin1Char('|')
                + rs->value(3).toString() + QLatin1Char('|') + rs->value(4).toString();
        return r;
    };
    const std::set<qint32> untransferred = fotest::UntransferredPayments(*w.data().db);
    TransferRunHooks hooks;
    hooks.preview = [&](const EntryLines& shown) {
        const std::map<qint32, QString> before = rows();
        struct Compare {
            std::map<qint32, QString> before;
            std::function<std::map<qint32, QString>()> now;
            std::set<qint32> shown;
            std::set<qint32>* changed;
            ~Compare()
            {
                const std::map<qint32, QString> after = now();
                for (const auto& [n, row] : before) {
                    auto at = after.find(n);
                    if (shown.count(n) && (at == after.end() || at->second != row))
                        changed->insert(n);
                }
            }
        } compare { before, rows, {}, &changedWhileShown };
        for (const EntryLine& l : shown)
            if (!l.flRemise)
                compare.shown.insert(l.idRgl);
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
            meanwhile = s.a[3] % 4 == 3 ? deletePayment(w, other)
                : s.a[3] % 2 == 0       ? markUnpaid(w, other)
                                        : modifyPayment(w, other);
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
    QStringList writtenAsShown;
    if (first.written)
        for (qint32 n : changedWhileShown)
            writtenAsShown << QString::number(n);
    if (!writtenAsShown.isEmpty())
        meanwhile += QStringLiteral(", payment(s) %1 written as they were before (should not be)").arg(writtenAsShown.join(QLatin1Char(',')));
    const int again = s.a[0] % 2 == 0 ? 1 - s.station : s.station;
    QByteArray files = w.accountingFiles();
    TransferRunResult second = run(again);
    if (remittedMeanwhile) {
        files = w.accountingFiles();
        second = run(again);
    }
    const bool wroteAgain = w.accountingFiles() != files;
    // A remittance of transferred cheques is entered, and marked, by the next transfer; a bill
    // remittance, by the transfer that writes one of its payments.
    const QStringList unmarked = fotest::TransferMarkProblems(*w.data().db, untransferred);
    const QString posted = second.outcome.error == 0 ? w.postingProblems() : QString();
    return QStringLiteral("transfer: %1 lines, %2 (error %3%9)%8; again on station %4: %5 lines%6%7%10")
        .arg(first.lines)
        .arg(first.written ? QStringLiteral("written") : QStringLiteral("nothing written"))
        .arg(first.outcome.error)
        .arg(again + 1)
        .arg(second.lines)
        .arg(wroteAgain ? QStringLiteral(", written again (should not be)") : QString())
        .arg(unmarked.isEmpty() ? QString() : QStringLiteral(", ") + unmarked.join(QLatin1Char(',')) + QStringLiteral(" (should not be)"))
        .arg(meanwhile)
        .arg(failedAlone ? QStringLiteral(": ") + TransferFailureText(first.outcome) + QStringLiteral(" (should not be)") : QString())
        .arg(posted.isEmpty() ? QString() : QStringLiteral("; files against payments: ") + posted + QStringLiteral(" (should not be)"));
}

// --- Refunds, moving rates, cash-desk differences, automation writes, journals, and due dates
// given to another third party while a station waits ------------------------------------------

QString outcome(bool refused, const QString& why)
{
    return refused ? QStringLiteral("refused ") + why : QStringLiteral("written");
}

// A new payment of a customer's document, written as the entry window writes it.
std::unique_ptr<ClsReg> newPayment(World& w, const QString& code, const QString& refdoc, Currency amount,
    fo::vb::Date paidOn = fo::vb::DateSerial(2026, 3, 2), const QString& devise = QStringLiteral("E"))
{
    auto reg = std::make_unique<ClsReg>();
    reg->SetMessage(false);
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    if (!reg->Init(0, keys))
        return nullptr;
    reg->setVCode(code);
    reg->setVRefDoc(refdoc);
    reg->setVModeP(QStringLiteral("V"));
    reg->setVJournal(QStringLiteral("BQ1"));
    reg->setVCodeDev(devise);
    reg->setVDateR(Variant(paidOn));
    reg->setVDateE(Variant(paidOn));
    reg->setVCheque(QStringLiteral("CHQ%1").arg(++w.cheque));
    reg->setVLibelle(QStringLiteral("%1 Paiement").arg(w.cheque));
    reg->setVMtDev(amount);
    return reg;
}

// Refunds: a negative payment made for a credit instalment, lowered in the entry window once
// matched, spread with its whole rest or more, or made by "Régler" with its amount lowered. A
// refund never matches more than its amount, in its own direction.
QString refundPayment(World& w, const Step& s)
{
    w.use(s.station);
    const QString code = s.a[0] % 2 == 0 ? QStringLiteral("C1") : QStringLiteral("C2");
    const std::vector<qint32> credits = w.ids(QStringLiteral(
        "SELECT NumEch FROM Echeance WHERE TypeTiers = 'C' AND Code = '%1' AND MontantDev + MontantInteret - montantRglDev < 0 "
        "ORDER BY NumEch")
                                                  .arg(code));
    const std::vector<qint32> refunds = w.ids(QStringLiteral(
        "SELECT NumRgl FROM Reglement WHERE TypeTiers = 'C' AND MontantDev < 0 AND FlAvoir = 0 AND FlImpaye = 0 ORDER BY NumRgl"));
    static const char* const amounts[] = { "-20", "-30", "-40", "-10" };
    const Currency amount = cur(amounts[s.a[2] % 4]);
    int path = s.a[1] % 4;
    if (path == 1 && refunds.empty())
        path = 0;
    if (path == 3 && refunds.empty())
        path = 0;
    if (path != 1 && path != 3 && credits.empty())
        return QStringLiteral("refund: no credit instalment of ") + code;
    const qint32 credit = w.pick(credits, s.a[3]);
    if (path == 0) {
        const QString refdoc = w.dumpOf(QStringLiteral("SELECT Refdoc FROM Echeance WHERE NumEch = %1").arg(credit)).section(QLatin1Char('|'), 0, 0);
        const bool chosen = s.a[3] % 2 == 0;
        w.setPref("POINT", chosen ? QString() : QStringLiteral("A"));
        w.setPref("POINTOPT", QString());
        std::unique_ptr<ClsReg> reg = newPayment(w, code, refdoc, amount);
        if (!reg)
            return QStringLiteral("refund: Init failed");
        if (chosen)
            reg->setChosenDueDates({ credit });
        w.refused = reg->Maj() == fo::business::MajFailed;
        return QStringLiteral("refund %1 of %2 for due date %3 (%4) -> %5, matched %6")
            .arg(reg->vNumRgl())
            .arg(amount.toString())
            .arg(credit)
            .arg(chosen ? QStringLiteral("chosen") : QStringLiteral("automatic"), outcome(w.refused, reg->Meserreur()),
                reg->vMtPointe().toString());
    }
    if (path == 1) {
        // Lowered in the entry window, towards zero.
        const qint32 num = w.pick(refunds, s.a[3]);
        ClsReg reg;
        reg.SetMessage(false);
        if (!reg.Init(num))
            return QStringLiteral("refund: %1 not found").arg(num);
        const Currency was = reg.vMtDev();
        const Currency lowered = was + (was < -cur("10") ? cur("10") : cur("5"));
        reg.setVMtDev(lowered);
        w.refused = reg.Maj() == fo::business::MajFailed;
        return QStringLiteral("refund %1 of %2 lowered to %3 -> %4")
            .arg(num)
            .arg(was.toString(), lowered.toString(), outcome(w.refused, reg.Meserreur()));
    }
    if (path == 2) {
        Step settle = s;
        settle.a[0] = code == QLatin1String("C1") ? 0 : 1;
        const std::vector<qint32> open = w.openDueDates(code);
        settle.a[1] = int(std::find(open.begin(), open.end(), credit) - open.begin());
        // Alone, and lowered now and then.
        settle.a[2] = s.a[2] % 2 == 0 ? 0 : 2;
        return QStringLiteral("refund by ") + settleDueDates(w, settle);
    }
    Step spreading = s;
    const std::vector<qint32> all = w.payments();
    spreading.a[0] = int(std::find(all.begin(), all.end(), w.pick(refunds, s.a[3])) - all.begin());
    return QStringLiteral("refund by ") + spread(w, spreading);
}

// A new due date in Swiss francs, written before the franc's rate moved, then paid after: the
// balances follow the balance rule, whatever rates its write and its payment used.
QString foreignDueDate(World& w, const Step& s)
{
    w.use(s.station);
    const Document doc = kDocuments[size_t(s.a[0]) % kDocuments.size()];
    static const char* const amounts[] = { "100", "12.34", "49.99", "-30" };
    const Currency amount = cur(amounts[s.a[2] % 4]);
    QString message;
    // Now and then dated in January and due in April, across the rate change: it counts at its
    // due day's rate, as its payment's links do.
    const bool across = s.a[3] % 4 == 1;
    const qint32 num = writeNewDueDate(w, QLatin1String(doc.code), QLatin1String(doc.refdoc), amount, QStringLiteral("CHF"),
        message, fo::vb::DateSerial(2026, 1, 10), QStringLiteral("C"), 0, across ? 90 : 31);
    w.refused = num == 0;
    QString dueDayMoved;
    if (!w.refused && s.a[3] % 4 == 2) {
        // Only its due day moved past the rate change, its document's date kept.
        ClsEch ech;
        ech.SetMessage(false);
        if (!ech.Init(num, {}, false))
            return QStringLiteral("foreign due date: %1 not found").arg(num);
        ech.setVDateE(Variant(fo::vb::Date(kAfterTheMove.serial() + 8)));
        ech.setChanged(true);
        const bool moved = ech.Maj() != 1;
        dueDayMoved = QStringLiteral(", due day moved to April -> ") + (moved ? QStringLiteral("written") : refusedFor(ech.Meserreur()));
        if (!moved)
            return QStringLiteral("new due date %1 of %2 CHF").arg(num).arg(amount.toString()) + dueDayMoved;
    }
    if (!w.refused && s.a[1] % 4 == 2) {
        // Its amount and its dates changed, to after the rate moved: the old amount goes back
        // at the old date's rate.
        ClsEch ech;
        ech.SetMessage(false);
        if (!ech.Init(num, {}, false))
            return QStringLiteral("foreign due date: %1 not found").arg(num);
        ech.setVMtDev(amount + cur("10"));
        ech.setVDateP(Variant(kAfterTheMove));
        ech.setVDateE(Variant(fo::vb::Date(kAfterTheMove.serial() + 31)));
        const bool changed = ech.Maj() != 1;
        return QStringLiteral("new due date %1 of %2 CHF -> written, then 10 more and dated in April -> %3")
            .arg(num)
            .arg(amount.toString(), outcome(!changed, ech.Meserreur()));
    }
    if (w.refused || (s.a[1] % 2 == 0 && dueDayMoved.isEmpty() && !across) || amount.isNegative())
        return QStringLiteral("new due date %1 of %2 CHF -> %3").arg(num).arg(amount.toString(), outcome(w.refused, message))
            + dueDayMoved;
    // Paid in full, in francs, at the rate of April.
    w.setPref("POINT", QString());
    std::unique_ptr<ClsReg> reg = newPayment(w, QLatin1String(doc.code), QLatin1String(doc.refdoc), amount, kAfterTheMove, QStringLiteral("CHF"));
    if (!reg)
        return QStringLiteral("foreign due date: Init failed");
    reg->setChosenDueDates({ num });
    const bool paid = reg->Maj() != fo::business::MajFailed;
    return QStringLiteral("new due date %1 of %2 CHF%5 -> written%6, paid by %3 in April -> %4")
        .arg(num)
        .arg(amount.toString())
        .arg(reg->vNumRgl())
        .arg(outcome(!paid, reg->Meserreur()), across ? QStringLiteral(" due in April") : QString(), dueDayMoved);
}

// An invoice of 100 with a payment of 60 and a refund of -30 (a negative payment or a credit
// note) linked to it, now and then settled again by a payment of 70; then one of them is taken
// away: the payment deleted, bounced or given to the other customer, the invoice deleted with its
// links, the refund deleted or bounced. Taking links off gives their amounts back: never refused.
QString paymentAndRefund(World& w, const Step& s)
{
    w.use(s.station);
    const bool c1 = s.a[0] % 2 == 0;
    const QString code = c1 ? QStringLiteral("C1") : QStringLiteral("C2");
    const QString refdoc = c1 ? QStringLiteral("F1") : QStringLiteral("F3");
    w.setPref("POINT", QString());
    // Now and then in francs suisses, refunded in full (nothing left settled), and due after the
    // rate moved: both links count their side at the new due day's rate.
    const bool foreign = (s.a[0] / 2) % 3 == 0;
    const QString devise = foreign ? QStringLiteral("CHF") : QStringLiteral("E");
    QString message;
    const qint32 invoice = writeNewDueDate(w, code, refdoc, cur("100"), devise, message);
    if (invoice == 0)
        return QStringLiteral("payment and refund: invoice refused ") + message;
    const bool creditNote = s.a[1] % 2 == 1;
    const bool settledAgain = s.a[2] % 2 == 1;
    std::vector<qint32> made;
    for (const char* amount : { "60", foreign ? "-60" : "-30", "70" }) {
        if (QLatin1String(amount) == QLatin1String("70") && !settledAgain)
            break;
        std::unique_ptr<ClsReg> reg = newPayment(w, code, refdoc, cur(amount), fo::vb::DateSerial(2026, 3, 2), devise);
        if (!reg)
            return QStringLiteral("payment and refund: Init failed");
        reg->setVFlAvoir(creditNote && cur(amount).isNegative());
        if (reg->Maj() == fo::business::MajFailed || !reg->MajLien(invoice, cur(amount), cur(amount)))
            return QStringLiteral("payment and refund: %1 on %2 refused %3 (should not be)").arg(QLatin1String(amount)).arg(invoice).arg(reg->Meserreur());
        made.push_back(reg->vNumRgl());
    }
    QString dueDayMoved;
    if (foreign) {
        ClsEch ech;
        ech.SetMessage(false);
        if (!ech.Init(invoice, {}, false))
            return QStringLiteral("payment and refund: %1 not found").arg(invoice);
        ech.setVDateE(Variant(fo::vb::Date(kAfterTheMove.serial() + 8)));
        ech.setChanged(true);
        if (ech.Maj() == 1)
            return QStringLiteral("payment and refund: due day of %1 moved -> refused %2 (should not be)").arg(invoice).arg(ech.Meserreur());
        dueDayMoved = QStringLiteral(", due day moved to April");
    }
    w.baseline = w.snapshot();
    w.settledBothWays.insert(invoice);
    static const char* const actions[] = { "payment deleted", "payment unpaid", "payment moved", "invoice deleted",
        "refund deleted", "refund unpaid" };
    const int action = s.a[3] % (settledAgain ? 6 : 4);
    const qint32 target = action >= 4 ? made[1] : made[0];
    bool done = false;
    QString why;
    if (action == 3) {
        ClsEch del;
        del.SetMessage(false);
        done = del.Supprime(invoice, {}, false, true, false);
        why = del.Meserreur();
    } else if (action == 0 || action == 4) {
        ClsReg del;
        del.SetMessage(false);
        done = del.Supprime(target);
        why = del.Meserreur();
    } else {
        ClsReg reg;
        reg.SetMessage(false);
        if (!reg.Init(target))
            return QStringLiteral("payment and refund: %1 not found").arg(target);
        reg.setException(QStringLiteral("*"));
        if (action == 2)
            reg.setVCode(c1 ? QStringLiteral("C2") : QStringLiteral("C1"));
        else
            reg.setVFlImpaye(true);
        reg.setChanged(true);
        done = reg.Maj() != fo::business::MajFailed;
        why = reg.Meserreur();
    }
    w.refused = !done;
    return QStringLiteral("invoice %1 of %2 %9 paid 60 (%3), refunded %10 as a %4 (%5)%6%11, %7 -> %8")
        .arg(invoice)
        .arg(code)
        .arg(made[0])
        .arg(creditNote ? QStringLiteral("credit note") : QStringLiteral("negative payment"))
        .arg(made[1])
        .arg(settledAgain ? QStringLiteral(", paid 70 (%1)").arg(made[2]) : QString())
        .arg(QLatin1String(actions[action]), done ? QStringLiteral("written") : refusedFor(why) + QStringLiteral(" (should not be)"))
        .arg(devise, foreign ? QStringLiteral("-60") : QStringLiteral("-30"), dueDayMoved);
}

// A record in Swiss francs written at a rate, the rate of its date corrected, the record
// deleted: the deletion takes off what the write posted, and the rate is put back.
QString rateCorrected(World& w, const Step& s)
{
    fotest::ReceivablesDatabase& d = w.use(s.station);
    const QString code = s.a[0] % 2 == 0 ? QStringLiteral("C1") : QStringLiteral("C2");
    static const char* const amounts[] = { "100", "12.34", "49.99" };
    const Currency amount = cur(amounts[s.a[2] % 3]);
    const bool payment = s.a[1] % 2 == 0;
    const QMap<QString, Currency> before = w.posted();
    const QString dues = w.dueDates();
    qint32 num = 0;
    QString message;
    if (payment) {
        w.setPref("POINT", QString());
        std::unique_ptr<ClsReg> reg = newPayment(w, code, QString(), amount, kAfterTheMove, QStringLiteral("CHF"));
        if (reg && reg->Maj() != fo::business::MajFailed)
            num = reg->vNumRgl();
        else if (reg)
            message = reg->Meserreur();
    } else {
        num = writeNewDueDate(w, code, QStringLiteral("F1"), amount, QStringLiteral("CHF"), message, kAfterTheMove);
    }
    if (num == 0) {
        w.refused = true;
        return QStringLiteral("rate: the %1 of %2 CHF -> refused %3")
            .arg(payment ? QStringLiteral("payment") : QStringLiteral("due date"), amount.toString(), message);
    }
    w.wrote = true;
    static const char* const corrected[] = { "0.75", "0.65" };
    const QString rate = QLatin1String(corrected[s.a[3] % 2]);
    auto setRate = [&](const QString& value) {
        d.db->Execute(QStringLiteral("UPDATE Devisel SET valeuro = %1 WHERE Code = 'CHF' AND CodeDate = #2026-04-01#").arg(value));
    };
    setRate(rate);
    bool deleted = false;
    if (payment) {
        ClsReg gone;
        gone.SetMessage(false);
        deleted = gone.Supprime(num);
    } else {
        ClsEch gone;
        gone.SetMessage(false);
        deleted = gone.Supprime(num);
    }
    setRate(QStringLiteral("0.7"));
    const QString change = deleted ? World::balanceChange(before, w.posted()) : QString();
    const bool duesBack = !deleted || w.dueDates() == dues;
    return QStringLiteral("rate: the %1 %2 of %3 CHF written at 0.7, the rate corrected to %4, deleted -> %5%6%7")
        .arg(payment ? QStringLiteral("payment") : QStringLiteral("due date"))
        .arg(num)
        .arg(amount.toString(), rate, deleted ? QStringLiteral("deleted") : QStringLiteral("refused"),
            change.isEmpty() ? QString() : QStringLiteral(", balances %1 (should not be)").arg(change),
            duesBack ? QString() : QStringLiteral(", due dates changed (should not be)"));
}

// A cash-desk receipt paying 10 more than an open invoice, linked to it by its screen, that link
// taken off by the other station, then matched automatically by the same screen (read before):
// the row stores what its links hold (the 10 matched), never its screen's former matched amount
// added to them.
QString receiptMatchedAgain(World& w, const Step& s)
{
    w.use(s.station);
    const std::vector<qint32> open = w.ids(QStringLiteral(
        "SELECT NumEch FROM Echeance WHERE TypeTiers = 'C' AND CodeDevise = 'E' AND Refdoc <> '' AND montantRglDev = 0 "
        "AND MontantDev + MontantInteret > 0 ORDER BY NumEch"));
    const qint32 due = w.pick(open, s.a[0]);
    if (due == 0)
        return QStringLiteral("receipt matched again: nothing open");
    auto row = w.data().db->OpenRecordset(
        QStringLiteral("SELECT Code, Refdoc, MontantDev + MontantInteret FROM Echeance WHERE NumEch = %1").arg(due),
        fo::dao::dbOpenSnapshot);
    const QString code = textOf(row->value(0)), refdoc = textOf(row->value(1));
    const Currency rest = amountOf(row->value(2));
    row.reset();
    w.setPref("POINT", QString());
    w.setPref("POINTOPT", QString());
    ClsReg reg;
    reg.SetMessage(false);
    PaymentKeys keys;
    keys.provApp = QStringLiteral("S");
    keys.provFic = QStringLiteral("X");
    keys.typeTiers = QStringLiteral("C");
    keys.numGest = QStringLiteral("TK%1").arg(++w.cheque);
    if (!reg.Init(0, keys))
        return QStringLiteral("receipt matched again: Init failed");
    reg.setVCode(code);
    reg.setVRefDoc(refdoc);
    reg.setVModeP(s.a[1] % 2 == 0 ? QStringLiteral("C") : QStringLiteral("V"));
    if (s.a[1] % 2 == 0)
        reg.setVHsplace(QStringLiteral("S"));
    reg.setVJournal(QStringLiteral("BQ1"));
    reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 2)));
    reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 2)));
    reg.setVCheque(QStringLiteral("CHQ%1").arg(w.cheque));
    reg.setVLibelle(QStringLiteral("%1 Caisse").arg(w.cheque));
    reg.setVMtDev(rest + cur("10"));
    w.refused = !reg.Ecrit();
    if (w.refused)
        return QStringLiteral("receipt matched again: receipt of %1 -> refused %2").arg((rest + cur("10")).toString(), reg.Meserreur());
    const qint32 num = reg.vNumRgl();
    w.wrote = true;
    if (!reg.MajLien(due, rest, rest))
        return QStringLiteral("receipt matched again: receipt %1 linked to %2 by its screen -> refused %3").arg(num).arg(due).arg(reg.Meserreur());
    w.use(1 - s.station);
    ClsReg other;
    other.SetMessage(false);
    if (!other.Init(num) || !other.MajLien(due, Currency(), Currency()))
        return QStringLiteral("receipt matched again: receipt %1, its link to %2 taken off by the other station -> refused %3")
            .arg(num)
            .arg(due)
            .arg(other.Meserreur());
    w.use(s.station);
    reg.MajLienCaisse();
    const QString linked = w.dumpOf(QStringLiteral("SELECT NumEch, MontantRgl FROM Lien WHERE NumRgl = %1").arg(num)).trimmed();
    return QStringLiteral("receipt matched again: receipt %1 of %2, linked to %3 by its screen, that link taken off by the "
                          "other station, matched again by the screen -> links %4, matched %5")
        .arg(num)
        .arg((rest + cur("10")).toString())
        .arg(due)
        .arg(linked)
        .arg(w.data().matched(num).toString());
}

// A cash-desk cheque or transfer receipt with a difference, matched to an open invoice after
// its write, then now and then deleted: its deletion leaves due dates and balances as they
// were before it.
QString cashDifference(World& w, const Step& s)
{
    // Now and then the receipt is matched at its write instead, and matched again later.
    if (s.a[0] / 7 % 4 == 3)
        return receiptMatchedAgain(w, s);
    w.use(s.station);
    const std::vector<qint32> open = w.ids(QStringLiteral(
        "SELECT NumEch FROM Echeance WHERE TypeTiers = 'C' AND CodeDevise = 'E' AND Refdoc <> '' AND montantRglDev = 0 "
        "AND MontantDev + MontantInteret >= 20 ORDER BY NumEch"));
    const qint32 due = w.pick(open, s.a[0]);
    if (due == 0)
        return QStringLiteral("cash difference: nothing open");
    auto row = w.data().db->OpenRecordset(
        QStringLiteral("SELECT Code, Refdoc, MontantDev + MontantInteret FROM Echeance WHERE NumEch = %1").arg(due),
        fo::dao::dbOpenSnapshot);
    const QString code = textOf(row->value(0)), refdoc = textOf(row->value(1));
    const Currency rest = amountOf(row->value(2));
    row.reset();
    static const char* const differences[] = { "2", "0.5", "-2" };
    const Currency difference = cur(differences[s.a[1] % 3]);
    w.setPref("POINT", s.a[3] % 2 == 0 ? QStringLiteral("A") : QString());
    w.setPref("POINTOPT", QString());
    const QMap<QString, Currency> before = w.posted();
    const QString dues = w.dueDates();
    ClsReg reg;
    reg.SetMessage(false);
    PaymentKeys keys;
    keys.provApp = QStringLiteral("S");
    keys.provFic = QStringLiteral("X");
    keys.typeTiers = QStringLiteral("C");
    keys.numGest = QStringLiteral("TK%1").arg(++w.cheque);
    if (!reg.Init(0, keys))
        return QStringLiteral("cash difference: Init failed");
    reg.setVCode(code);
    reg.setVRefDoc(refdoc);
    const QString mode = s.a[2] % 2 == 0 ? QStringLiteral("C") : QStringLiteral("V");
    reg.setVModeP(mode);
    if (mode == QLatin1String("C"))
        reg.setVHsplace(QStringLiteral("S"));
    reg.setVJournal(QStringLiteral("BQ1"));
    reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 2)));
    reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 2)));
    reg.setVCheque(QStringLiteral("CHQ%1").arg(w.cheque));
    reg.setVLibelle(QStringLiteral("%1 Caisse").arg(w.cheque));
    // Paid whole, the difference apart; or short by it, so that its matching carries a
    // difference of its own as well.
    const bool whole = s.a[2] / 2 % 2 == 0;
    const Currency paid = whole ? rest : rest - difference;
    const QString how = whole ? QStringLiteral("paid whole") : QStringLiteral("paid short");
    reg.setVMtDev(paid);
    reg.setVTypeEcart(QStringLiteral("A"));
    reg.setVMontantEcart(difference);
    w.refused = !reg.Ecrit();
    if (w.refused)
        return QStringLiteral("cash difference: receipt of %1 for due date %2 -> refused %3")
            .arg(paid.toString())
            .arg(due)
            .arg(reg.Meserreur());
    reg.MajLienCaisse();
    const qint32 num = reg.vNumRgl();
    const QString matched = w.dumpOf(QStringLiteral("SELECT MontantDev, montantRglDev FROM Echeance WHERE NumEch = %1").arg(due)).trimmed();
    if (s.a[3] / 2 % 3 == 0)
        return QStringLiteral("cash difference: receipt %1 of %2 (%6), difference %3, for due date %4 -> written, due date %5")
            .arg(num)
            .arg(paid.toString(), difference.toString())
            .arg(due)
            .arg(matched, how);
    w.wrote = true;
    ClsReg gone;
    gone.SetMessage(false);
    const bool deleted = gone.Supprime(num);
    const QString change = deleted ? World::balanceChange(before, w.posted()) : QString();
    const bool duesBack = !deleted || w.dueDates() == dues;
    return QStringLiteral("cash difference: receipt %1 of %2 (%9), difference %3, for due date %4 (%5) then deleted -> %6%7%8")
        .arg(num)
        .arg(paid.toString(), difference.toString())
        .arg(due)
        .arg(matched, deleted ? QStringLiteral("deleted") : QStringLiteral("refused ") + gone.Meserreur(),
            change.isEmpty() ? QString() : QStringLiteral(", balances %1 (should not be)").arg(change),
            duesBack ? QString() : QStringLiteral(", due dates left changed (should not be)"))
        .arg(how);
}

// The automation's writes of due dates: without balance update (the linked application posts
// itself: the write posts nothing, its "ECHRPL" payment neither), with a settled amount told
// by the client, or read in copy mode and written on another invoice.
QString automationWrite(World& w, const Step& s)
{
    fotest::ReceivablesDatabase& d = w.use(s.station);
    const int what = s.a[0] % 4;
    const QString code = s.a[1] % 2 == 0 ? QStringLiteral("C1") : QStringLiteral("C2");
    if (what == 0 || what == 3) {
        // Without balance update: a new bill due date paid by its own payment ("ECHRPL"), or an
        // open due date's amount changed; now and then deleted the same way.
        const QMap<QString, Currency> rule = ruleBalances(d);
        const QMap<QString, Currency> before = w.posted();
        qint32 num = 0;
        QString message, done;
        if (what == 0) {
            const bool bill = s.a[2] % 2 == 0;
            w.setPref("ECHRPL", QStringLiteral("O"));
            w.setPref("POINT", QString());
            dueDateServices().copyBankDetails = [](ClsReg& payment) {
                setBillBank(payment);
            };
            num = writeNewDueDate(w, code, QStringLiteral("E%1").arg(++w.cheque), cur(kAmounts[size_t(s.a[3]) % kAmounts.size()]),
                QStringLiteral("E"), message, fo::vb::DateSerial(2026, 1, 10), bill ? QStringLiteral("L") : QStringLiteral("C"), 2);
            done = QStringLiteral("new %1 due date %2").arg(bill ? QStringLiteral("bill") : QStringLiteral("cheque")).arg(num);
        } else {
            num = w.pick(w.openDueDates(code), s.a[2]);
            ClsEch ech;
            ech.SetMessage(false);
            if (num == 0 || !ech.Init(num, {}, false))
                return QStringLiteral("automation: nothing open for ") + code;
            ech.setVMtDev(ech.vMtDev() + cur("10"));
            if (!ech.Ecrit(false)) {
                num = 0;
                message = ech.Meserreur();
            }
            done = QStringLiteral("due date %1 raised by 10").arg(num);
        }
        w.refused = num == 0;
        QString change = World::balanceChange(before, w.posted());
        if (!w.refused)
            w.postAsLinkedApplication(rule);
        QString gone;
        if (!w.refused && change.isEmpty() && s.a[3] % 3 == 0) {
            const QMap<QString, Currency> ruleNow = ruleBalances(d);
            const QMap<QString, Currency> postedNow = w.posted();
            ClsEch ech;
            ech.SetMessage(false);
            const bool deleted = ech.Supprime(num, {}, false, false, false);
            change = World::balanceChange(postedNow, w.posted());
            w.postAsLinkedApplication(ruleNow);
            gone = deleted ? QStringLiteral(", deleted the same way") : QStringLiteral(", its deletion refused");
        }
        w.setPref("ECHRPL", QString());
        dueDateServices().copyBankDetails = {};
        return QStringLiteral("automation: %1 without balance update -> %2%3%4")
            .arg(done, outcome(w.refused, message), gone,
                change.isEmpty() ? QString() : QStringLiteral(", posted %1 (should not be)").arg(change));
    }
    const std::vector<qint32> settled = w.ids(QStringLiteral(
        "SELECT NumEch FROM Echeance WHERE TypeTiers = 'C' AND Code = '%1' AND montantRglDev <> 0 ORDER BY NumEch").arg(code));
    const qint32 num = w.pick(settled, s.a[2]);
    if (num == 0)
        return QStringLiteral("automation: nothing settled for ") + code;
    ClsEch ech;
    ech.SetMessage(false);
    if (what == 1) {
        // A settled amount told by the client: what the links hold stays.
        if (!ech.Init(num, {}, false))
            return QStringLiteral("automation: %1 not found").arg(num);
        static const char* const told[] = { "0", "1", "-5" };
        const Currency amount = s.a[3] % 3 == 1 ? ech.vMtRglDev() + cur("1") : cur(told[s.a[3] % 3]);
        ech.setVMtRglDev(amount);
        ech.setVLibelle(QStringLiteral("%1 Libellé").arg(++w.cheque));
        w.refused = !ech.Ecrit();
        return QStringLiteral("automation: due date %1 told settled %2 -> %3")
            .arg(num)
            .arg(amount.toString(), outcome(w.refused, ech.Meserreur()));
    }
    // Copy mode, by the document's keys, written on another invoice of the customer.
    auto row = d.db->OpenRecordset(QStringLiteral("SELECT NumGest, Numero FROM Echeance WHERE NumEch = %1").arg(num), fo::dao::dbOpenSnapshot);
    DueDateKeys keys;
    keys.provApp = QStringLiteral("G");
    keys.provFic = QStringLiteral("F");
    keys.typeTiers = QStringLiteral("C");
    keys.numGest = textOf(row->value(0));
    keys.numero = int(row->value(1).toLong());
    keys.flagInit = fo::business::RecordClass::ModeCopy;
    row.reset();
    if (!ech.Init(0, keys, false))
        return QStringLiteral("automation: %1 not read for a copy").arg(num);
    // A copy starts with nothing settled: as the client reads it, and as it is stored.
    const Currency offered = ech.vMtRglDev();
    const QString invoice = QStringLiteral("K%1").arg(++w.cheque);
    ech.setVNumGest(invoice);
    ech.setVRefDoc(invoice);
    ech.setVNumero(0);
    w.refused = ech.Maj() == 1;
    const Currency stored = w.refused ? Currency() : d.settled(ech.vNumEch());
    return QStringLiteral("automation: due date %1 copied onto %2 -> %3")
               .arg(num)
               .arg(invoice, outcome(w.refused, ech.Meserreur()))
        + (offered.isZero() && stored.isZero()
                ? QString()
                : QStringLiteral(", the copy read settled %1, stored %2 (should not be)").arg(offered.toString(), stored.toString()));
}

// Journals: renamed or deleted, in use by payments or not. A journal a payment uses keeps its
// code and its row.
QString journalChange(World& w, const Step& s)
{
    w.use(s.station);
    const std::vector<qint32> any = w.ids(QStringLiteral("SELECT Count(*) FROM Journaux WHERE Code = 'BQ2'"));
    const QString spare = any.empty() || any[0] == 0 ? QStringLiteral("BQ8") : QStringLiteral("BQ2");
    // The bank of the model's payments, while one uses it; else the spare one.
    const bool used = s.a[0] % 2 == 0 && w.data().count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE Journal = 'BQ1'")) > 0;
    const QString code = used ? QStringLiteral("BQ1") : spare;
    const bool inUse = used;
    fo::business::ClsJournal j;
    j.SetMessage(false);
    QString done;
    if (s.a[1] % 3 == 2) {
        w.refused = !j.Supprime(code);
        done = QStringLiteral("delete journal %1").arg(code);
        if (!w.refused && !used) {
            // Made again, for the next steps.
            fo::business::ClsJournal again;
            again.SetMessage(false);
            again.Init(QString(), fo::business::RecordClass::ModeNew);
            again.setVCode(QStringLiteral("BQ2"));
            again.setVNom(QStringLiteral("Seconde banque"));
            again.setVType(QStringLiteral("T"));
            again.setVCmpt(QStringLiteral("512100000"));
            done += again.Maj() == fo::business::MajFailed ? QStringLiteral(", made again: refused ") + again.Meserreur()
                                                           : QStringLiteral(", made again");
        }
    } else {
        if (!j.Init(code))
            return QStringLiteral("journal %1: not found").arg(code);
        const QString to = code == QLatin1String("BQ1") ? QStringLiteral("BQ9") : code == QLatin1String("BQ2") ? QStringLiteral("BQ8") : QStringLiteral("BQ2");
        j.setVCode(to);
        w.refused = j.Maj() == fo::business::MajFailed;
        done = QStringLiteral("rename journal %1 to %2").arg(code, to);
        if (!w.refused && used) {
            // Given its code back for the next steps.
            fo::business::ClsJournal back;
            back.SetMessage(false);
            if (back.Init(to)) {
                back.setVCode(code);
                back.Maj();
            }
        }
    }
    // A spare journal deleted and made again leaves the rows as they were: written all the same.
    w.wrote = !w.refused;
    return QStringLiteral("%1%2 -> %3")
        .arg(done, inUse ? QStringLiteral(" in use") : QString(), outcome(w.refused, j.Meserreur()));
}

// One station presses "Régler" on a customer's due date, or has a payment of the customer in
// the spreading window, or prepares a supplier letter run; the other gives that due date,
// unsettled, to another third party; the first one validates. A link joins one third party.
QString movedWhileWaiting(World& w, const Step& s)
{
    fotest::ReceivablesDatabase& d = w.use(s.station);
    const int how = s.a[1] % 3;
    const QString code = s.a[0] % 2 == 0 ? QStringLiteral("C1") : QStringLiteral("C2");
    const std::vector<qint32> free = w.ids(
        how == 2 ? QStringLiteral("SELECT NumEch FROM Echeance WHERE TypeTiers = 'F' AND montantRglDev = 0 ORDER BY NumEch")
                 : QStringLiteral("SELECT NumEch FROM Echeance WHERE TypeTiers = 'C' AND Code = '%1' AND montantRglDev = 0 AND "
                                  "MontantDev > 0 AND CodeDevise = 'E' ORDER BY NumEch")
                       .arg(code));
    const qint32 due = w.pick(free, s.a[2]);
    if (due == 0)
        return QStringLiteral("moved: nothing free");
    // Now and then the other station only relabels it: the waiting write goes through.
    const bool relabelled = s.a[3] % 3 == 0;
    auto moveIt = [&] {
        w.use(1 - s.station);
        ClsEch other;
        other.SetMessage(false);
        if (!other.Init(due, {}, false))
            return QStringLiteral("not found");
        if (relabelled)
            other.setVLibelle(QStringLiteral("%1 Libellé").arg(++w.cheque));
        else if (how == 2)
            other.setVCompte(other.vCompte() == QLatin1String("401A") ? QStringLiteral("401B") : QStringLiteral("401A"));
        else
            other.setVCode(other.vCode() == QLatin1String("C1") ? QStringLiteral("C2") : QStringLiteral("C1"));
        const bool moved = other.Maj() != 1;
        w.use(s.station);
        // What the other station wrote stays whatever the waiting one does.
        w.baseline = w.snapshot();
        return relabelled ? QStringLiteral("relabelled -> %1").arg(outcome(!moved, other.Meserreur()))
                          : QStringLiteral("given to %1 -> %2").arg(how == 2 ? other.vCompte() : other.vCode(), outcome(!moved, other.Meserreur()));
    };
    if (how == 0) {
        w.setPref("POINT", QString());
        fotest::MarkedRows list;
        list.ids.push_back(due);
        ClsEch ech;
        ech.SetMessage(false);
        qint32 first = 0;
        const QString stop = ech.PrepareSettlement(&list, first);
        if (!stop.isEmpty() || first == 0 || !ech.payment())
            return QStringLiteral("moved: settlement refused ") + stop;
        ClsReg& reg = *ech.payment();
        reg.SetMessage(false);
        reg.setVJournal(QStringLiteral("BQ1"));
        reg.setVCheque(QStringLiteral("CHQ%1").arg(++w.cheque));
        reg.setVLibelle(QStringLiteral("%1 Paiement").arg(w.cheque));
        reg.setVDateE(reg.vDateR());
        const QString meanwhile = moveIt();
        w.refused = reg.Maj() == fo::business::MajFailed;
        return QStringLiteral("moved: settle due date %1 of %2 after [%3] -> %4")
            .arg(due)
            .arg(code, meanwhile, outcome(w.refused, reg.Meserreur()));
    }
    if (how == 1) {
        const QString refdoc = w.dumpOf(QStringLiteral("SELECT Refdoc FROM Echeance WHERE NumEch = %1").arg(due)).section(QLatin1Char('|'), 0, 0);
        w.setPref("POINT", QString());
        std::unique_ptr<ClsReg> reg = newPayment(w, code, refdoc, cur("300"));
        if (!reg || reg->Maj() == fo::business::MajFailed)
            return QStringLiteral("moved: the payment refused");
        reg->setException(QStringLiteral("R"));
        SpreadingSession session(*reg);
        if (!session.Load())
            return QStringLiteral("moved: nothing to spread");
        int index = -1;
        for (int i = 0; i < session.rowCount(); ++i)
            if (session.row(i).numEch == due)
                index = i;
        if (index < 0)
            return QStringLiteral("moved: due date %1 not offered").arg(due);
        // Given away before the row is entered, or while its amount is being typed.
        const bool whileTyping = s.a[3] / 3 % 2 == 1;
        QString meanwhile = whileTyping ? QString() : moveIt();
        bool accepted = session.EnterRow(index);
        if (whileTyping)
            meanwhile = moveIt();
        accepted = accepted && typeAmount(d, session, index, session.row(index).resteDu, false);
        w.refused = !accepted;
        return QStringLiteral("moved: spread %1 of %2 on due date %3 after [%4] -> %5")
            .arg(reg->vNumRgl())
            .arg(code)
            .arg(due)
            .arg(meanwhile, accepted ? QStringLiteral("written") : QStringLiteral("refused"));
    }
    SupplierLetterRun run;
    readLetterRun(w, d, run, s.a[3] % 2 == 0);
    bool offered = false;
    for (auto& line : run.lines) {
        line.selected = line.numEch == due || (s.a[3] >> 1) % 2 == 0;
        offered = offered || line.numEch == due;
    }
    if (!offered) {
        letterServices() = {};
        return QStringLiteral("moved: due date %1 not in the run").arg(due);
    }
    const QString meanwhile = moveIt();
    const GenerationReport report = run.GenereReglement();
    letterServices() = {};
    w.refused = report.payments == 0;
    return QStringLiteral("moved: letter run with due date %1 after [%2] -> %3 payments%4")
        .arg(due)
        .arg(meanwhile)
        .arg(report.payments)
        .arg(report.leftOut.isEmpty() ? QString() : QStringLiteral(", left out: ") + report.leftOut.join(QStringLiteral("; ")));
}

// A cheque paying 2 over an invoice of its own, the 2 refunded ("Trop perçu"), the refund note
// transferred to accounting or not, then the cheque marked "Impayé": allowed, the refund note
// stays (that money went out) and the invoice is open again.
QString unpaidOverpayment(World& w, const Step& s)
{
    fotest::ReceivablesDatabase& d = w.use(s.station);
    const QString code = s.a[0] % 2 == 0 ? QStringLiteral("C1") : QStringLiteral("C2");
    const QString invoice = QStringLiteral("U%1").arg(++w.cheque);
    QString message;
    const qint32 due = writeNewDueDate(w, code, invoice, cur("100"), QStringLiteral("E"), message);
    if (due == 0)
        return QStringLiteral("unpaid overpayment: due date refused ") + message;
    w.setPref("POINT", QString());
    std::unique_ptr<ClsReg> reg = newPayment(w, code, invoice, cur("102"));
    if (!reg || reg->Maj() == fo::business::MajFailed)
        return QStringLiteral("unpaid overpayment: cheque refused");
    const qint32 num = reg->vNumRgl();
    reg->setException(QStringLiteral("R"));
    SpreadingSession session(*reg);
    int index = -1;
    if (session.Load())
        for (int i = 0; i < session.rowCount(); ++i)
            if (session.row(i).numEch == due)
                index = i;
    if (index < 0 || !session.EnterRow(index))
        return QStringLiteral("unpaid overpayment: due date %1 not offered").arg(due);
    const bool spreadOk = typeAmount(d, session, index, cur("102"), false);
    d.answers = { 1, 1, 1 };
    const bool refunded = spreadOk && session.TypeLeft(index, session.row(index).typeEcart, QStringLiteral("T"));
    d.answers.clear();
    const QString notes = QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0 AND Code = '%1' AND Refdoc = '%2'")
                              .arg(code, invoice);
    if (!refunded || d.count(notes) == 0)
        return QStringLiteral("unpaid overpayment: the 2 over not refunded");
    QString sent;
    if (s.a[1] % 2 == 0) {
        Step transferStep = s;
        transferStep.a[1] = 2;
        sent = QStringLiteral(", [%1]").arg(transfer(w, transferStep));
        w.use(s.station);
    }
    // Now and then the other station has the refund note on screen meanwhile.
    ClsReg other;
    other.SetMessage(false);
    const bool otherRead = s.a[2] % 2 == 0 && [&] {
        const qint32 note = d.count(QStringLiteral("SELECT NumRgl FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0 AND "
                                                   "Code = '%1' AND Refdoc = '%2'")
                                        .arg(code, invoice));
        w.use(1 - s.station);
        const bool read = other.Init(note);
        w.use(s.station);
        return read;
    }();
    ClsReg unpaid;
    unpaid.SetMessage(false);
    if (!unpaid.Init(num))
        return QStringLiteral("unpaid overpayment: %1 gone").arg(num);
    unpaid.setException(QStringLiteral("*"));
    unpaid.setVFlImpaye(true);
    unpaid.setChanged(true);
    const Currency was = w.posted().value(code);
    w.refused = unpaid.Maj() == fo::business::MajFailed;
    const bool noteKept = d.count(notes) > 0;
    // The customer owes the invoice again and the 2 paid back to him: the cheque's whole amount.
    const Currency rise = w.posted().value(code) - was;
    // The other station, its note read before the bounce, deletes it or gives it another amount:
    // refused, the note is what the customer owes.
    QString noteChange;
    if (!w.refused && otherRead) {
        w.use(1 - s.station);
        {
            other.setException(QStringLiteral("*"));
            bool changed = false;
            if (s.a[3] % 2 == 0) {
                changed = other.Supprime();
            } else {
                other.setVMtDev(cur("1"));
                other.setChanged(true);
                changed = other.Maj() != fo::business::MajFailed;
            }
            noteChange = changed ? QStringLiteral(", its note %1 by the other station (should not be)")
                                       .arg(s.a[3] % 2 == 0 ? QStringLiteral("deleted") : QStringLiteral("changed"))
                                 : QStringLiteral(", its note kept against the other station");
        }
        w.use(s.station);
    }
    return QStringLiteral("unpaid overpayment: cheque %1 of 102 on due date %2, 2 refunded%3, marked unpaid -> %4%5%6%7")
        .arg(num)
        .arg(due)
        .arg(sent, w.refused ? QStringLiteral("refused (should not be) ") + unpaid.Meserreur() : QStringLiteral("written"),
            noteKept ? QString() : QStringLiteral(", its refund note deleted (should not be)"),
            w.refused || rise == cur("102") ? QString()
                                            : QStringLiteral(", balance rose %1, not 102 (should not be)").arg(rise.toString()),
            noteChange);
}

// Steps needing something to work on make it first when there is none, so that they exercise
// their rules instead of finding nothing: a payment left to match, something to remit, a
// remittance to cancel.
int indexIn(const std::vector<qint32>& all, qint32 num)
{
    return int(std::find(all.begin(), all.end(), num) - all.begin());
}

qint32 madePayment(World& w, const Step& s, const QString& mode)
{
    const QString code = s.a[3] % 2 == 0 ? QStringLiteral("C1") : QStringLiteral("C2");
    w.setPref("POINT", QString());
    std::unique_ptr<ClsReg> reg = newPayment(w, code, QString(), cur(kAmounts[size_t(s.a[2]) % kAmounts.size()]));
    if (!reg)
        return 0;
    reg->setVModeP(mode);
    if (mode == QLatin1String("C"))
        reg->setVHsplace(QStringLiteral("S"));
    if (mode == QLatin1String("L")) {
        setBillBank(*reg);
    }
    if (reg->Maj() == fo::business::MajFailed)
        return 0;
    w.baseline = w.snapshot();
    return reg->vNumRgl();
}

const QString kLeftToMatch = QStringLiteral(
    "SELECT NumRgl FROM Reglement WHERE TypeTiers = 'C' AND FlAvoir = 0 AND FlAcompte = 0 AND FlImpaye = 0 AND "
    "flrembourse = 0 AND NumRemise = 0 AND MontantDev <> montantpointe ORDER BY NumRgl");

// An open payment of the list given, made when there is none (or now and then anyway).
qint32 openPaymentFor(World& w, const Step& s, QString& made)
{
    std::vector<qint32> open = w.ids(kLeftToMatch);
    if (open.empty() || s.a[3] % 5 == 0) {
        const qint32 n = madePayment(w, s, QStringLiteral("V"));
        if (n != 0) {
            open = { n };
            made = QStringLiteral("new payment %1, then ").arg(n);
        }
    }
    return w.pick(open, s.a[0]);
}

QString spreadOpen(World& w, const Step& s)
{
    w.use(s.station);
    QString made;
    const qint32 num = openPaymentFor(w, s, made);
    Step at = s;
    at.a[0] = indexIn(w.payments(), num);
    return made + spread(w, at);
}

QString refundOpen(World& w, const Step& s)
{
    w.use(s.station);
    QString made;
    const qint32 num = openPaymentFor(w, s, made);
    Step at = s;
    at.a[0] = indexIn(
        w.ids(QStringLiteral("SELECT NumRgl FROM Reglement WHERE TypeTiers = 'C' AND FlAvoir = 0 AND flrembourse = 0 ORDER BY NumRgl")),
        num);
    return made + refundTwoRows(w, at);
}

QString modifySome(World& w, const Step& s)
{
    w.use(s.station);
    QString made;
    if (w.payments().empty() && madePayment(w, s, QStringLiteral("C")) != 0)
        made = QStringLiteral("new payment, then ");
    return made + modifyPayment(w, s);
}

QString remitSome(World& w, const Step& s)
{
    w.use(s.station);
    const bool bills = s.a[0] % 2 == 0;
    const bool pounds = s.a[0] % 5 == 0;
    QString made;
    const long waiting = w.data().count(
        QStringLiteral("SELECT Count(*) FROM Reglement WHERE ModeP = '%1' AND NumRemise = 0 AND FlImpaye = 0 AND CodeDevise = 'E'")
            .arg(bills ? QStringLiteral("L") : QStringLiteral("C")));
    if (!pounds && (waiting == 0 || s.a[3] % 4 == 0)) {
        const qint32 n = madePayment(w, s, bills ? QStringLiteral("L") : QStringLiteral("C"));
        if (n != 0)
            made = QStringLiteral("new payment %1, then ").arg(n);
    }
    return made + remit(w, s);
}

QString cancelSome(World& w, const Step& s)
{
    w.use(s.station);
    QString made;
    if (w.ids(QStringLiteral("SELECT Numero FROM Remise")).empty()) {
        Step first = s;
        first.a[0] = s.a[0] % 5 == 0 ? s.a[0] + 1 : s.a[0];
        first.a[1] = 1;
        first.a[2] = 0;
        made = QStringLiteral("[%1], then ").arg(remitSome(w, first));
        w.refused = false;
        w.baseline = w.snapshot();
    }
    return made + cancelRemittance(w, s);
}

const std::vector<OperationKind>& operations()
{
    static const std::vector<OperationKind> ops {
        { "create", createPayment },
        { "create", createPayment },
        { "modify", modifySome },
        { "modify", modifySome },
        { "unpaid", markUnpaid },
        { "delete", deletePayment },
        { "spread", spreadOpen },
        { "spread", spreadOpen },
        { "refund", refundOpen },
        { "settle", settleDueDates },
        { "letters", supplierLetters },
        { "stale", staleWrite },
        { "stale", staleWrite },
        { "due date", dueDateWrite },
        { "due date", dueDateWrite },
        { "stale due date", staleDueDate },
        { "stale due date", staleDueDate },
        { "stale due date", staleDueDate },
        { "tolerance", toleranceBound },
        { "held create", heldCreate },
        { "foreign", foreignPayment },
        { "cash desk", cashDeskReceipt },
        { "remit", remitSome },
        { "remit", remitSome },
        { "cancel", cancelSome },
        { "transfer", transfer },
        { "refund payment", refundPayment },
        { "refund payment", refundPayment },
        { "foreign due date", foreignDueDate },
        { "rate corrected", rateCorrected },
        { "cash difference", cashDifference },
        { "automation", automationWrite },
        { "automation", automationWrite },
        { "journal", journalChange },
        { "moved while waiting", movedWhileWaiting },
        { "moved while waiting", movedWhileWaiting },
        { "unpaid overpayment", unpaidOverpayment },
        { "payment and refund", paymentAndRefund },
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
        // A credit instalment: marked with another, the payment is their sum.
        due("C1", "-30", "F2");
        due("C2", "100", "F3");
        due("C2", "104", "F3");
        due("C2", "210", "F4");
        due("C2", "-40", "F3");
        // Documents of the management application, numbered in them: the record class writes
        // them back, and copies them by these keys.
        data.db->Execute(QStringLiteral("UPDATE Echeance SET Provapp = 'G', provFic = 'F', NumGest = Refdoc, Numero = NumEch"));
        int invoice = 0;
        auto supplier = [&](const char* compte, const char* amount, int day) {
            const qint32 n
                = data.addDueDate(QLatin1String(compte), cur(amount), QStringLiteral("FA%1").arg(++invoice));
            data.db->Execute(
                QStringLiteral("UPDATE Echeance SET TypeTiers = 'F', Compte = '%1', Provapp = 'C', provFic = 'E', "
                               "NumGest = '', NumEcr = NumEch, DateE = #03/%2/2026# WHERE NumEch = %3")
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
        rs->setValue(QStringLiteral("Type"), Variant("T"));
        rs->setValue(QStringLiteral("FlCaisse"), Variant(false));
        rs->Update();
        // A bank no payment uses yet.
        rs->AddNew();
        rs->setValue(QStringLiteral("Code"), Variant("BQ2"));
        rs->setValue(QStringLiteral("Nom"), Variant("Seconde banque"));
        rs->setValue(QStringLiteral("Cheque"), Variant(double(1)));
        rs->setValue(QStringLiteral("CMPT"), Variant("512100000"));
        rs->setValue(QStringLiteral("Type"), Variant("T"));
        rs->setValue(QStringLiteral("FlCaisse"), Variant(false));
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
        // Swiss francs at 0.8 per euro: amounts in cents fall on half cents. And the franc.
        data.db->Execute(QStringLiteral("INSERT INTO DeviseE (Code, Nom, Symbole, DeviseIn, valeuro) "
                                        "VALUES ('CHF', 'Franc suisse', 'CHF', 0, 0.8)"));
        data.db->Execute(QStringLiteral(
            "INSERT INTO Devisel (Code, CodeDate, valeuro, valeur) VALUES ('CHF', #2026-01-01#, 0.8, 0)"));
        // From April the franc is worth more: what was written before and paid after moves.
        data.db->Execute(QStringLiteral(
            "INSERT INTO Devisel (Code, CodeDate, valeuro, valeur) VALUES ('CHF', #2026-04-01#, 0.7, 0)"));
        if (!data.count(QStringLiteral("SELECT Count(*) FROM DeviseE WHERE Code = 'F'")))
            data.db->Execute(QStringLiteral("INSERT INTO DeviseE (Code, Nom, Symbole, DeviseIn, DateIn, valeuro) "
                                            "VALUES ('F', 'Franc', 'FF', -1, #1999-01-01#, 6.55957)"));
        if (!data.count(QStringLiteral("SELECT Count(*) FROM DeviseE WHERE Code = 'E'")))
            data.db->Execute(QStringLiteral("INSERT INTO DeviseE (Code, Nom, Symbole, DeviseIn, DateIn, valeuro) "
                                            "VALUES ('E', 'Euro', 'EUR', -1, #1999-01-01#, 1)"));
    }
};

// The older kinds of company file the program opens: the walk so far rewritten as an earlier
// release left it, then opened. Each is told by what that release lacked.
enum class OlderKind { BeforeFigures, BeforeFiguresReorganised, BeforeTheirDate, BeforeTheirDateReorganised, PendingNote };
constexpr int kOlderKinds = 5;

const char* olderKindName(OlderKind kind)
{
    switch (kind) {
    case OlderKind::BeforeFigures:
        return "made before the posted figures";
    case OlderKind::BeforeFiguresReorganised:
        return "made before the posted figures, reorganised";
    case OlderKind::BeforeTheirDate:
        return "made before their date";
    case OlderKind::BeforeTheirDateReorganised:
        return "made before their date, reorganised";
    case OlderKind::PendingNote:
        return "with a restore note of the earlier release pending";
    }
    return "";
}

// Where a walk turns the company into an older file (a step index, -1 never), and which kind.
struct OlderStart {
    int at = -1;
    OlderKind kind = OlderKind::BeforeFigures;
};
OlderStart g_older;

// The company rewritten as the earlier release would have left it: its foreign due dates posted at
// their document's date (the linked balances moved accordingly), its columns as that release had
// them, or added empty by a reorganisation. Returns what the opening was about to meet.
void ageCompany(World& w, OlderKind kind)
{
    fotest::ReceivablesDatabase& d = w.use(0);
    fo::dao::Database& db = *d.db;
    // Whatever the walk wrote, the file holds a foreign due date across the rate change.
    QString message;
    if (writeNewDueDate(w, QStringLiteral("C2"), QStringLiteral("F3"), cur("49.99"), QStringLiteral("CHF"), message,
            fo::vb::DateSerial(2026, 1, 10), QStringLiteral("C"), 0, 90) == 0)
        throw std::runtime_error("the older file's due date across the rate change was refused: " + message.toStdString());
    std::map<qint32, std::optional<Currency>> atDocument;
    {
        auto rs = db.OpenRecordset(QStringLiteral("SELECT NumEch, Provapp, Code, Compte, MontantDev + MontantInteret, "
                                                  "CodeDevise, DateP, MontantSolde, provFic FROM Echeance"),
            fo::dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext()) {
            if (textOf(rs->value(8)) == QLatin1String("R") || rs->value(7).isNull())
                continue;
            std::optional<Currency> older;
            try {
                older = CompanyFigure(amountOf(rs->value(4)), rs->value(6), textOf(rs->value(5)));
            } catch (const fo::vb::RuntimeError&) {
            }
            if (!older)
                continue;
            atDocument[rs->value(0).toLong()] = older;
            LinkedBalanceEntry e;
            e.provApp = textOf(rs->value(1));
            e.code = textOf(rs->value(2));
            e.compte = textOf(rs->value(3));
            e.amount = *older - amountOf(rs->value(7));
            if (!e.amount.isZero())
                w.balances.AddToLinkedBalance(e);
        }
    }
    const bool beforeFigures = kind == OlderKind::BeforeFigures || kind == OlderKind::BeforeFiguresReorganised;
    const bool reorganised = kind == OlderKind::BeforeFiguresReorganised || kind == OlderKind::BeforeTheirDateReorganised;
    db.deleteField(QStringLiteral("Echeance"), PostedFigureDateColumn());
    if (beforeFigures) {
        db.deleteField(QStringLiteral("Echeance"), PostedFigureColumn());
        db.deleteField(QStringLiteral("Reglement"), PostedFigureColumn());
        // Raises and bounced refunds the earlier release could not have told keep their columns.
        const bool raises = d.count(QStringLiteral("SELECT Count(*) FROM Lien WHERE MontantHausse IS NOT NULL")) == 0;
        const bool refunds = d.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE MontantTropPercu <> 0")) == 0;
        if (raises)
            db.deleteField(QStringLiteral("Lien"), CashDeskRaiseColumn());
        if (refunds)
            db.deleteField(QStringLiteral("Reglement"), QStringLiteral("MontantTropPercu"));
        if (reorganised) {
            db.appendField(QStringLiteral("Echeance"), fo::dao::Field(PostedFigureColumn(), fo::dao::dbCurrency));
            db.appendField(QStringLiteral("Reglement"), fo::dao::Field(PostedFigureColumn(), fo::dao::dbCurrency));
            if (raises)
                db.appendField(QStringLiteral("Lien"), fo::dao::Field(CashDeskRaiseColumn(), fo::dao::dbCurrency));
            if (refunds)
                db.appendField(QStringLiteral("Reglement"), fo::dao::Field(QStringLiteral("MontantTropPercu"), fo::dao::dbCurrency));
        }
    } else {
        for (const auto& [number, figure] : atDocument)
            KeepPostedFigure(QStringLiteral("Echeance"), QStringLiteral("NumEch"), number, figure);
    }
    if (kind == OlderKind::PendingNote) {
        // Its restore of the same data was killed before its postings: the note, in that release's
        // eight fields, owes nothing.
        const PostedBalances replaced = ReadPostedBalances();
        NotePendingBalances(w.dir->filePath(QStringLiteral("Vestrel.mdb")), replaced);
        db.Execute(QStringLiteral("DELETE FROM SoldesRestauration WHERE Genre IN ('P', 'D', '+')"));
        auto rs = db.OpenRecordset(QStringLiteral("SELECT Genre, Numero, Effet FROM SoldesRestauration"), fo::dao::dbOpenSnapshot);
        std::vector<std::array<Variant, 3>> rows;
        for (; !rs->isEOF(); rs->MoveNext())
            rows.push_back({ rs->value(0), rs->value(1), Variant(textOf(rs->value(2)).section(QLatin1Char('\t'), 0, 7)) });
        rs.reset();
        for (const auto& r : rows)
            db.Execute(QStringLiteral("PARAMETERS [pEffet] Memo, [pGenre] Text, [pNumero] Long;\r\nUPDATE SoldesRestauration "
                                      "SET Effet = [pEffet] WHERE Genre = [pGenre] AND Numero = [pNumero]"),
                { r[2], r[0], r[1] });
    }
    if (reorganised)
        db.appendField(QStringLiteral("Echeance"), fo::dao::Field(PostedFigureDateColumn(), fo::dao::dbDate));
}

// The opening of the older file on the first station, as the program orders it (the upgrade, then
// a pending restore note), then on the second; what it said that it should not have, else empty.
QString openOlderCompany(World& w)
{
    QStringList said;
    for (int opening = 0; opening < 2; ++opening) {
        fotest::ReceivablesDatabase& d = w.use(0);
        if (const QString text = UpgradePostedFiguresAtOpening(*d.db); !text.isEmpty())
            said << text;
        if (const std::optional<QStringList> refused = PostPendingBalances(); refused && !refused->isEmpty())
            said << refused->join(QLatin1Char(','));
        // The other station opens the upgraded file afterwards.
        if (opening == 0) {
            const QMap<QString, QString> prefs = w.stations[1]->prefs;
            w.active = -1;
            w.stations[1].reset();
            w.stations[1] = std::make_unique<fotest::ReceivablesDatabase>(w.dir->path(), false);
            w.stations[1]->prefs = prefs;
        }
        w.use(0);
        if (const QString broken = w.invariants(); !broken.isEmpty())
            return QStringLiteral("after opening %1: %2").arg(opening + 1).arg(broken);
    }
    return said.isEmpty() ? QString() : QStringLiteral("the opening said: ") + said.join(QStringLiteral(" / "));
}

struct Outcome {
    int failedAt = -1; // the step after which something broke
    QString what;
    QStringList log;
};

// The refusals the model must reach over the CI's seeds, counted on each seed's first run.
const std::array<std::pair<const char*, const char*>, 8> kRefusals { {
    { "remitted payment", "remise en banque" },
    { "settled due date", "pointée par un ou plusieurs" },
    { "no rate", "in dollars -> refused" },
    { "stale payment", "stale write" },
    { "stale due date", "stale due date" },
    { "journal in use", "utilisé dans les règlements" },
    { "due date given to another third party", "ne concerne pas le tiers" },
    { "settled amount told", "est celui de ses règlements" },
} };
std::map<std::string, int> g_reached;
int g_seedsCounted = 0;

// Per operation kind, over the seeds' first runs: its steps, those that wrote, those refused.
struct KindCount {
    int steps = 0, written = 0, refused = 0;
};
std::map<std::string, KindCount> g_kinds;
// An operation kind writing in fewer of its steps than this share exercises too few rules.
constexpr double kWrittenFloor = 0.30;

void countRefusals(const QString& text)
{
    for (const auto& [kind, mark] : kRefusals) {
        const QString m = QString::fromUtf8(mark);
        if (m.startsWith(QLatin1String("stale")) ? text.startsWith(m) && text.contains(QLatin1String("-> refused"))
                                                 : text.contains(m))
            ++g_reached[kind];
    }
}

// Faults of the program this model finds whose mend has not landed yet: a step of that kind
// breaking a rule, with that text in its log line or in the rule broken, is reported and the
// seed goes on in a new company; FO_MODEL_STRICT fails it as any other. A line goes once its
// fault is mended.
struct Awaiting {
    const char* kind;
    const char* text;
    const char* fault;
};
const std::vector<Awaiting> kAwaiting {
};
std::map<std::string, int> g_awaitingSeen;

const Awaiting* awaitingMend(const std::string& kind, const QString& line, const QString& what)
{
    if (qEnvironmentVariableIsSet("FO_MODEL_STRICT"))
        return nullptr;
    for (const Awaiting& a : kAwaiting)
        if (kind == a.kind && (line.contains(QString::fromUtf8(a.text)) || what.contains(QString::fromUtf8(a.text))))
            return &a;
    return nullptr;
}

Outcome runSteps(const Template& tpl, const std::vector<Step>& steps, bool count = false)
{
    Outcome out;
    auto newWorld = [&tpl] {
        auto w = std::make_unique<World>();
        w->dir = std::make_unique<QTemporaryDir>();
        QFile::copy(tpl.file(), w->dir->filePath(QStringLiteral("Vestrel.mdb")));
        w->stations[0] = std::make_unique<fotest::ReceivablesDatabase>(w->dir->path(), false);
        w->stations[1] = std::make_unique<fotest::ReceivablesDatabase>(w->dir->path(), false);
        for (auto& s : w->stations) {
            s->prefs[QStringLiteral("POINTOLE")] = QStringLiteral("2");
            s->prefs[QStringLiteral("ECARTYPE")] = QStringLiteral("P");
        }
        return w;
    };
    std::unique_ptr<World> world = newWorld();
    const auto& ops = operations();
    for (size_t i = 0; i < steps.size(); ++i) {
        World& w = *world;
        const Step& step = steps[i];
        w.use(step.station);
        const QString before = w.snapshot();
        w.refused = false;
        w.wrote = false;
        w.baseline.reset();
        QString text;
        try {
            text = ops[size_t(step.kind) % ops.size()].run(w, step);
        } catch (const std::exception& e) {
            text = QStringLiteral("threw ") + QString::fromUtf8(e.what());
            out.what = text;
        }
        out.log << QStringLiteral("%1. station %2: %3").arg(i + 1).arg(step.station + 1).arg(text);
        if (count) {
            countRefusals(text);
            KindCount& k = g_kinds[ops[size_t(step.kind) % ops.size()].name];
            ++k.steps;
            if (w.refused)
                ++k.refused;
            else if (w.wrote || w.snapshot() != before)
                ++k.written;
        }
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
        if (out.what.isEmpty() && w.refused && w.snapshot() != w.baseline.value_or(before))
            out.what = QStringLiteral("refused step left something written");
        if (out.what.isEmpty() && int(i) == g_older.at) {
            try {
                ageCompany(w, g_older.kind);
                out.log << QStringLiteral("   the company rewritten as a file %1, opened").arg(QLatin1String(olderKindName(g_older.kind)));
                out.what = openOlderCompany(w);
            } catch (const std::exception& e) {
                out.what = QStringLiteral("the older file's opening threw ") + QString::fromUtf8(e.what());
            }
        }
        if (!out.what.isEmpty()) {
            if (const Awaiting* a = awaitingMend(ops[size_t(step.kind) % ops.size()].name, text, out.what)) {
                if (count)
                    ++g_awaitingSeen[a->fault];
                out.log << QStringLiteral("   awaiting the mend of \"%1\": %2").arg(QString::fromUtf8(a->fault), out.what);
                out.what.clear();
                world = newWorld();
                continue;
            }
            out.failedAt = int(i);
            // FO_MODEL_KEEP_GOING runs a failing seed to its end, to count what it reaches.
            if (count && qEnvironmentVariableIsSet("FO_MODEL_KEEP_GOING")) {
                out.log << QStringLiteral("   broken: ") + out.what;
                out.what.clear();
                continue;
            }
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
    const Outcome first = runSteps(tpl, steps, true);
    ++g_seedsCounted;
    if (qEnvironmentVariableIsSet("FO_MODEL_LOG"))
        std::printf("%s\n", qPrintable(first.log.join(QLatin1Char('\n'))));
    if (first.failedAt < 0 || qEnvironmentVariableIsSet("FO_MODEL_KEEP_GOING"))
        return;
    // FO_MODEL_NO_SHRINK reports the failing run as it is, as a quick check of many faults does.
    const std::vector<Step> shortest = qEnvironmentVariableIsSet("FO_MODEL_NO_SHRINK")
        ? std::vector<Step>(steps.begin(), steps.begin() + first.failedAt + 1)
        : shrink(tpl, steps, first.failedAt);
    const Outcome again = runSteps(tpl, shortest);
    ADD_FAILURE() << "seed " << seed << ": " << again.what.toStdString() << "\nshortest sequence:\n"
                  << again.log.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Seeds, MoneyModelTest, ::testing::Range(1u, 31u));

// The walk started from each older kind of company file the program opens: half the steps written
// by today's program, the file rewritten as the earlier release left it, opened on both stations
// (every balance on the rule, once), then the rest of the walk on it.
class OlderCompanyModelTest : public ::testing::TestWithParam<unsigned> { };

TEST_P(OlderCompanyModelTest, EveryBalanceIsOnTheRuleOnceAfterTheOpening)
{
    static Template tpl;
    const int count = qEnvironmentVariableIntValue("FO_MODEL_STEPS") > 0 ? qEnvironmentVariableIntValue("FO_MODEL_STEPS") : 40;
    const unsigned seed = GetParam() + unsigned(qEnvironmentVariableIntValue("FO_MODEL_SEED_BASE"));
    const std::vector<Step> steps = draw(seed + 7000u, count);
    g_older.at = count / 2;
    g_older.kind = OlderKind(seed % unsigned(kOlderKinds));
    struct Reset {
        ~Reset() { g_older = {}; }
    } reset;
    const Outcome first = runSteps(tpl, steps);
    if (qEnvironmentVariableIsSet("FO_MODEL_LOG"))
        std::printf("%s\n", qPrintable(first.log.join(QLatin1Char('\n'))));
    if (first.failedAt < 0)
        return;
    const std::vector<Step> shortest = qEnvironmentVariableIsSet("FO_MODEL_NO_SHRINK") || first.failedAt <= g_older.at
        ? std::vector<Step>(steps.begin(), steps.begin() + first.failedAt + 1)
        : shrink(tpl, steps, first.failedAt);
    const Outcome again = runSteps(tpl, shortest);
    ADD_FAILURE() << "seed " << seed << " (" << olderKindName(g_older.kind) << "): " << again.what.toStdString()
                  << "\nshortest sequence:\n" << again.log.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Seeds, OlderCompanyModelTest, ::testing::Range(1u, 11u));

// After the CI's thirty seeds: every kind of refusal was reached at least once.
class RefusalsReached final : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (g_seedsCounted < 10)
            return;
        std::printf("%-22s %6s %8s %8s\n", "operation", "steps", "written", "refused");
        for (const auto& [kind, n] : g_kinds)
            std::printf("%-22s %6d %8d %8d\n", kind.c_str(), n.steps, n.written, n.refused);
        for (const auto& [kind, n] : g_kinds)
            if (n.written < kWrittenFloor * n.steps)
                ADD_FAILURE() << "the model's " << kind << " steps wrote in " << n.written << " of " << n.steps
                              << ": too few to exercise its rules";
        for (const auto& [fault, n] : g_awaitingSeen)
            std::printf("awaiting its mend (%d steps): %s\n", n, fault.c_str());
        for (const auto& [kind, mark] : kRefusals)
            if (!g_reached.count(kind))
                ADD_FAILURE() << "the model never reached the refusal of a " << kind << " in " << g_seedsCounted << " seeds";
        if (qEnvironmentVariableIsSet("FO_MODEL_LOG"))
            for (const auto& [kind, n] : g_reached)
                std::printf("refusal %s: %d\n", kind.c_str(), n);
    }
};
[[maybe_unused]] const ::testing::Environment* const kRefusalsReached
    = ::testing::AddGlobalTestEnvironment(new RefusalsReached);

} // namespace money_model
