// The purge of settled items over a real company database: which items go for each layout of
// links, that no link is left without both ends, that the totals of what stays never change,
// that a failure in the middle of an item leaves it whole, and the compaction.
#include "admin/purge/Purge.h"
#include "admin/ui/frmPurge.h"
#include "app/rights/Rights.h"
#include "core/data/DataAccess.h"
#include "core/state/ProgramState.h"
#include "core/ui/frmMessage.h"
#include "platform/forms/ModalAnswers.h"
#include "receivables/ClsReg.h"
#include "receivables/Spreading.h"

#include "../receivables/ReceivablesFixture.h"
#include "platform/vb/RuntimeError.h"
#include "support/ChildProcess.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <csignal>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::admin;
using fo::vb::Currency;
using fo::vb::Variant;
using fotest::cur;

namespace {

// Child: company folder, due date, the write before which the station dies (0: none). Purges the
// due date with its linked items.
int purgeKilledMain(const QStringList& args)
{
    // This is the child process's own view of the company folder given in its arguments.
    fotest::ReceivablesDatabase station { args.at(0), false };
    PurgeEngine engine(station.db, station.transactions.get());
    int writes = 0;
    const int killAt = args.at(2).toInt();
    // Writes are counted as the engine announces them. The write numbered killAt kills the process
    // with SIGKILL before it happens, leaving no chance to clean up. A killAt of 0 never matches,
    // because counting starts at 1.
    engine.beforeWrite = [&](const QString&) {
        if (++writes == killAt)
            std::raise(SIGKILL);
    };
    // The exit code is 0 only when the due date was deleted.
    return engine.DeleteDueDate(args.at(1).toInt(), true, false) == PurgeOutcome::Deleted ? 0 : 1;
}
// The child is registered under the name that childArguments passes when the test starts it.
FO_CHILD_MAIN(purge_killed, purgeKilledMain);

// Each test gets a fresh temporary folder and its own receivables database there.
class PurgeTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fotest::ReceivablesDatabase data { dir.path(), true };

    qint32 dueDate(const char* amount, const char* settled, const char* refdoc = "F1")
    {
        // The due date is created for CLI1. Its settled amount is then set directly, with no link,
        // and each test adds the links it needs with link().
        const qint32 n = data.addDueDate(QStringLiteral("CLI1"), cur(amount), QString::fromLatin1(refdoc));
        data.db->Execute(QStringLiteral("UPDATE Echeance SET montantRglDev = %1 WHERE NumEch = %2")
                             .arg(cur(settled).toString()).arg(n));
        return n;
    }
    // closed: transferred to accounting.
    qint32 payment(const char* amount, bool closed)
    {
        auto rs = data.db->OpenRecordset(QStringLiteral("Reglement"), fo::dao::dbOpenTable);
        rs->AddNew();
        rs->setValue(QStringLiteral("TypeTiers"), Variant("C"));
        rs->setValue(QStringLiteral("Code"), Variant("CLI1"));
        rs->setValue(QStringLiteral("ModeP"), Variant("C"));
        rs->setValue(QStringLiteral("Journal"), Variant("BQ1"));
        rs->setValue(QStringLiteral("CodeDevise"), Variant("E"));
        rs->setValue(QStringLiteral("MontantDev"), Variant(cur(amount)));
        rs->setValue(QStringLiteral("DateR"), Variant(fo::vb::DateSerial(2026, 3, 1)));
        rs->setValue(QStringLiteral("FlTransfert"), Variant(closed));
        rs->Update();
        // Moving to the last modified row reads back the payment number given to the new row.
        rs->setBookmark(rs->LastModified());
        return rs->value(QStringLiteral("NumRgl")).toLong();
    }
    // A link is written with the same amount on both sides, and the payment's matched amount rises
    // by it. The due date's settled amount is not touched here, since dueDate sets it.
    void link(qint32 rgl, qint32 ech, const char* amount)
    {
        data.db->Execute(QStringLiteral("INSERT INTO Lien (NumRgl, NumEch, MontantRgl, MontantECh) VALUES (%1, %2, %3, %3)")
                             .arg(rgl).arg(ech).arg(cur(amount).toString()));
        data.db->Execute(QStringLiteral("UPDATE Reglement SET montantpointe = montantpointe + %1 WHERE NumRgl = %2")
                             .arg(cur(amount).toString()).arg(rgl));
    }

    // Every row that matters, one text per row.
    QStringList snapshot()
    {
        QStringList out;
        auto dump = [&](const QString& sql, const QString& tag) {
            auto rs = data.db->OpenRecordset(sql, fo::dao::dbOpenSnapshot);
            for (; !rs->isEOF(); rs->MoveNext()) {
                QStringList cells;
                for (int i = 0; i < int(rs->Fields().size()); ++i)
                    cells << rs->value(i).toString();
                out << tag + cells.join(QLatin1Char('/'));
            }
        };
        dump(QStringLiteral("SELECT NumEch, montantRglDev FROM Echeance ORDER BY NumEch"), QStringLiteral("E"));
        dump(QStringLiteral("SELECT NumRgl, montantpointe, flpurge FROM Reglement ORDER BY NumRgl"), QStringLiteral("R"));
        dump(QStringLiteral("SELECT NumRgl, NumEch, MontantRgl FROM Lien ORDER BY NumRgl, NumEch"), QStringLiteral("L"));
        return out;
    }
    long count(const QString& sql) { return data.count(sql); }
    bool exists(const char* table, const char* key, qint32 n)
    {
        return count(QStringLiteral("SELECT Count(*) FROM %1 WHERE %2 = %3").arg(QLatin1String(table), QLatin1String(key)).arg(n)) > 0;
    }
    long orphans()
    {
        // Links whose due date or payment has no row are counted. Links with NumEch -1 are left
        // out of the first count.
        return count(QStringLiteral("SELECT Count(*) FROM Lien WHERE NumEch <> -1 AND NumEch NOT IN (SELECT NumEch FROM Echeance)"))
            + count(QStringLiteral("SELECT Count(*) FROM Lien WHERE NumRgl NOT IN (SELECT NumRgl FROM Reglement)"));
    }
    bool flagged(qint32 rgl)
    {
        return count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE flpurge <> 0 AND NumRgl = %1").arg(rgl)) > 0;
    }
    Currency total(const char* sql) { return data.sum(QLatin1String(sql)); }

    // Each call builds a new engine on the same database and transaction stack.
    PurgeEngine engine() { return PurgeEngine(data.db, data.transactions.get()); }
};

} // namespace

TEST_F(PurgeTest, DueDateLayouts)
{
    // A settled due date E of 100 with its payments; "o" a payment that is not closed. Another due
    // date F keeps a link to the payment marked "shared".
    struct Case {
        const char* name;
        // Payment amounts follow the kind: "s" is 60 (50 to E, 10 to F), "u" is 70 (50 to E, 20
        // left to match), and any other kind is 50.
        const char* payments; // per payment: c closed, o open, s closed and shared with F, u closed with 20 left to match
        bool withLinked;
        PurgeOutcome outcome;
        const char* paymentsLeft; // per payment: "-" deleted, "k" kept, "f" kept and flagged
    };
    const Case cases[] = {
        { "no payment", "", false, PurgeOutcome::Deleted, "" },
        { "one closed payment, linked items kept", "c", false, PurgeOutcome::Deleted, "f" },
        { "one closed payment, linked items deleted", "c", true, PurgeOutcome::Deleted, "-" },
        { "one open payment", "o", true, PurgeOutcome::LinkedOpen, "k" },
        { "two closed payments, one shared", "cs", true, PurgeOutcome::Deleted, "-f" },
        { "two closed payments kept", "cs", false, PurgeOutcome::Deleted, "ff" },
        { "one closed and one open payment", "co", true, PurgeOutcome::LinkedOpen, "kk" },
        // What is left to match is the customer's credit: the payment stays.
        { "a closed payment with a part left to match", "cu", true, PurgeOutcome::Deleted, "-f" },
    };
    // The cases run one after another in the same database, so the rows of earlier cases stay. The
    // snapshots and checks therefore touch only the rows of the current case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = int(strlen(c.payments));
        // E counts as settled in full whenever it has a payment, and open when it has none.
        const qint32 e = dueDate("100", n ? "100" : "0");
        const qint32 f = dueDate("50", "10");
        std::vector<qint32> rgl;
        for (int i = 0; i < n; ++i) {
            const char kind = c.payments[i];
            rgl.push_back(payment(kind == 's' ? "60" : kind == 'u' ? "70" : "50", kind != 'o'));
            link(rgl.back(), e, "50");
            if (kind == 's')
                link(rgl.back(), f, "10");
        }
        // F's settled amount is taken before the purge, since purging E must not change it.
        const Currency settledF = data.settled(f);
        const QStringList before = snapshot();

        // The second argument deletes the linked items too, and the third confirms an open due
        // date.
        EXPECT_EQ(engine().DeleteDueDate(e, c.withLinked, true), c.outcome);

        // A refused due date must leave the database exactly as before, every table included.
        if (c.outcome == PurgeOutcome::Deleted)
            EXPECT_FALSE(exists("Echeance", "NumEch", e));
        else
            EXPECT_EQ(snapshot(), before) << "a refused item is left whole";
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            const char left = c.paymentsLeft[i];
            EXPECT_EQ(exists("Reglement", "NumRgl", rgl[size_t(i)]), left != '-');
            if (left != '-') {
                EXPECT_EQ(flagged(rgl[size_t(i)]), left == 'f');
            }
        }
        EXPECT_EQ(orphans(), 0);
        EXPECT_EQ(data.settled(f), settledF);
        // A payment kept keeps its matched amount though one of its links went.
        if (c.outcome == PurgeOutcome::Deleted && n == 2) {
            // In the "cs" case, the shared payment keeps 60 (50 to E plus 10 to F). In the "cu"
            // case, the payment keeps 50 even though its link to E is gone.
            EXPECT_EQ(data.matched(rgl[1]), c.payments[1] == 's' ? cur("60") : cur("50"));
        }
        // No transaction may be left open, whatever the outcome.
        EXPECT_EQ(data.transactions->depth(), 0);
    }
}

TEST_F(PurgeTest, OpenDueDateNeedsItsOwnConfirmation)
{
    const qint32 e = dueDate("100", "0");
    // Without the confirmation for open due dates, a due date with nothing settled is refused and
    // stays. A third attempt, once it is gone, gives NotFound.
    EXPECT_EQ(engine().DeleteDueDate(e, true, false), PurgeOutcome::OpenRefused);
    EXPECT_TRUE(exists("Echeance", "NumEch", e));
    EXPECT_EQ(engine().DeleteDueDate(e, true, true), PurgeOutcome::Deleted);
    EXPECT_FALSE(exists("Echeance", "NumEch", e));
    EXPECT_EQ(engine().DeleteDueDate(e, true, true), PurgeOutcome::NotFound);
}

TEST_F(PurgeTest, PaymentLayouts)
{
    // A closed payment P of 100 linked to due date E (settled 100); Q another payment of E:
    // "c" closed and only linked to E, "o" not closed, "s" closed but also linked to F, "p" closed
    // and only linked to E with 10 left to match.
    struct Case {
        const char* name;
        bool pClosed;
        bool pLinked;
        const char* other; // "" none, else the kind of Q
        bool withLinked;
        PurgeOutcome outcome;
        bool dueDateLeft;
        bool otherLeft;
    };
    const Case cases[] = {
        { "unmatched payment", true, false, "", true, PurgeOutcome::Deleted, true, true },
        { "payment not closed", false, true, "", true, PurgeOutcome::OpenRefused, true, true },
        { "alone on its due date, linked items kept", true, true, "", false, PurgeOutcome::Deleted, true, true },
        { "alone on its due date, linked items deleted", true, true, "", true, PurgeOutcome::Deleted, false, true },
        { "with a closed single-link payment", true, true, "c", true, PurgeOutcome::Deleted, false, false },
        { "with an open payment", true, true, "o", true, PurgeOutcome::Deleted, true, true },
        { "with a payment linked elsewhere", true, true, "s", true, PurgeOutcome::Deleted, true, true },
        { "with a payment left to match in part", true, true, "p", true, PurgeOutcome::Deleted, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool hasOther = *c.other != 0;
        // E's settled amount is 100 when Q also pays it, 60 when P alone does, and 0 when P is not
        // linked.
        const qint32 e = dueDate("100", c.pLinked ? (hasOther ? "100" : "60") : "0");
        const qint32 f = dueDate("50", "10");
        const qint32 p = payment("60", c.pClosed);
        if (c.pLinked)
            link(p, e, "60");
        qint32 q = 0;
        if (hasOther) {
            // "c" makes Q exactly 40, fully matched to E. Otherwise Q is 50: "s" puts its last 10
            // on F, "p" leaves 10 unmatched, and "o" is not closed.
            q = payment(*c.other == 'c' ? "40" : "50", *c.other != 'o');
            link(q, e, "40");
            if (*c.other == 's')
                link(q, f, "10");
        }
        // A due date only goes once settled whole.
        if (c.pLinked && !hasOther)
            data.db->Execute(QStringLiteral("UPDATE Echeance SET MontantDev = 60 WHERE NumEch = %1").arg(e));
        const QStringList before = snapshot();
        const Currency settledE = data.settled(e);

        // The second argument lets the purge delete the due date and the other payments that go
        // with P.
        EXPECT_EQ(engine().DeletePayment(p, c.withLinked), c.outcome);

        // A refused payment must leave every row as it was.
        if (c.outcome != PurgeOutcome::Deleted) {
            EXPECT_EQ(snapshot(), before);
            continue;
        }
        EXPECT_FALSE(exists("Reglement", "NumRgl", p));
        EXPECT_EQ(exists("Echeance", "NumEch", e), c.dueDateLeft);
        if (c.dueDateLeft) {
            EXPECT_EQ(data.settled(e), settledE) << "totals of what stays are not changed";
        }
        if (hasOther) {
            EXPECT_EQ(exists("Reglement", "NumRgl", q), c.otherLeft);
            if (c.otherLeft) {
                // A kept Q keeps its matched amount: 50 for "s" (40 plus 10), and 40 otherwise.
                EXPECT_EQ(data.matched(q), *c.other == 's' ? cur("50") : cur("40"));
            }
        }
        EXPECT_EQ(orphans(), 0);
        EXPECT_EQ(data.transactions->depth(), 0);
    }
}

TEST_F(PurgeTest, FailureInTheMiddleOfAnItemLeavesItWhole)
{
    // Q pays both E and F, so purging E with its linked items deletes P. Q is kept and flagged
    // because of its link to F.
    const qint32 e = dueDate("100", "100");
    const qint32 p = payment("50", true);
    const qint32 q = payment("60", true);
    const qint32 f = dueDate("10", "10");
    link(p, e, "50");
    link(q, e, "50");
    link(q, f, "10");
    const QStringList before = snapshot();
    // Each pass throws at the first step whose name starts with the given text. The item must then
    // be reported Failed with an error, leave no row changed, and leave no transaction open.
    for (const char* failing : { "règlement", "flpurge", "échéance" }) {
        SCOPED_TRACE(failing);
        PurgeEngine purge = engine();
        purge.beforeWrite = [&](const QString& step) {
            if (step.startsWith(QString::fromUtf8(failing)))
                throw fo::vb::RuntimeError(3260, QStringLiteral("Verrouillé"));
        };
        EXPECT_EQ(purge.DeleteDueDate(e, true, false), PurgeOutcome::Failed);
        EXPECT_FALSE(purge.lastError().isEmpty());
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(data.transactions->depth(), 0);
    }
    // A row another station deleted meanwhile fails the item: what else it did is undone.
    PurgeEngine purge = engine();
    // The due date is deleted through the same database just before the purge deletes it. The
    // purge fails, and the snapshot shows that this delete is undone with everything else.
    purge.beforeWrite = [&](const QString& step) {
        if (step.startsWith(QStringLiteral("échéance")))
            data.db->Execute(QStringLiteral("DELETE FROM Echeance WHERE NumEch = %1").arg(e));
    };
    EXPECT_EQ(purge.DeleteDueDate(e, true, false), PurgeOutcome::Failed);
    EXPECT_EQ(snapshot(), before);
}

// A station killed before any of the writes of an item leaves the item whole; the item then goes
// whole on the next try.
TEST_F(PurgeTest, AKilledStationLeavesItsItemWhole)
{
    const qint32 e = dueDate("100", "100");
    const qint32 p = payment("40", true);
    const qint32 q = payment("70", true);
    const qint32 f = dueDate("10", "10");
    link(p, e, "40");
    link(q, e, "60");
    link(q, f, "10");
    const QStringList before = snapshot();
    // The child is run with the same folder and due date. A crash gives -1; otherwise the result
    // is the child's exit code.
    auto purgeIn = [&](int killAt) {
        QProcess child;
        child.start(fotest::selfExecutable(),
            fotest::childArguments("purge_killed", { dir.path(), QString::number(e), QString::number(killAt) }));
        EXPECT_TRUE(child.waitForFinished(60000));
        return child.exitStatus() == QProcess::CrashExit ? -1 : child.exitCode();
    };
    // Two links, a payment, a flag and the due date: five writes.
    for (int killAt = 1; killAt <= 5; ++killAt) {
        SCOPED_TRACE(killAt);
        // Whichever write is the one killed, the child crashes and every row stays as it was.
        EXPECT_EQ(purgeIn(killAt), -1);
        EXPECT_EQ(snapshot(), before);
    }
    // With no kill the purge goes through: E and P are gone, and Q stays flagged with its 70
    // matched (60 to E plus 10 to F).
    EXPECT_EQ(purgeIn(0), 0);
    EXPECT_FALSE(exists("Echeance", "NumEch", e));
    EXPECT_FALSE(exists("Reglement", "NumRgl", p));
    EXPECT_TRUE(flagged(q));
    EXPECT_EQ(data.matched(q), cur("70"));
    EXPECT_EQ(orphans(), 0);
}

TEST_F(PurgeTest, AnItemChangedSinceTheListStays)
{
    // The list showed each item with its amounts; another station changes some before the purge
    // reaches them. Only an item still as shown goes.
    const qint32 e = dueDate("100", "100");
    const qint32 p = payment("100", true);
    link(p, e, "100");
    const qint32 g = dueDate("30", "0");
    const qint32 q = payment("80", true);
    const qint32 f = dueDate("50", "50");
    link(q, f, "50");
    // PurgeShown holds the amount and the settled or matched amount as the list showed them.
    const PurgeShown eShown { cur("100"), cur("100") };
    const PurgeShown qShown { cur("80"), cur("50") };

    // A settlement undone in part: the due date is open now, though the user confirmed the open
    // lines of the list.
    data.db->Execute(QStringLiteral("UPDATE Lien SET MontantRgl = 40, MontantECh = 40 WHERE NumEch = %1").arg(e));
    data.db->Execute(QStringLiteral("UPDATE Echeance SET montantRglDev = 40 WHERE NumEch = %1").arg(e));
    data.db->Execute(QStringLiteral("UPDATE Reglement SET montantpointe = 40 WHERE NumRgl = %1").arg(p));
    // The rest of a payment matched to another due date.
    link(q, g, "30");
    data.db->Execute(QStringLiteral("UPDATE Echeance SET montantRglDev = 30 WHERE NumEch = %1").arg(g));
    const QStringList before = snapshot();

    // E was shown settled 100 but now holds 40, and Q was shown matched 50 but now holds 80. Both
    // are reported Changed, and nothing is written.
    EXPECT_EQ(engine().DeleteDueDate(e, true, true, eShown), PurgeOutcome::Changed);
    EXPECT_EQ(engine().DeletePayment(q, false, qShown), PurgeOutcome::Changed);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(data.transactions->depth(), 0);

    // As shown: they go.
    EXPECT_EQ(engine().DeleteDueDate(e, true, true, PurgeShown { cur("100"), cur("40") }), PurgeOutcome::Deleted);
    EXPECT_EQ(engine().DeletePayment(q, false, PurgeShown { cur("80"), cur("80") }), PurgeOutcome::Deleted);
    EXPECT_FALSE(exists("Echeance", "NumEch", e));
    EXPECT_FALSE(exists("Reglement", "NumRgl", q));
    EXPECT_EQ(orphans(), 0);
}

TEST_F(PurgeTest, TheListPurgesItsLinesAsTheyWereShown)
{
    // A settled due date and an open one, both ticked; the user confirms, open ones included. While
    // the question is up another station undoes part of the settled one's settlement.
    const qint32 a = dueDate("100", "100", "FA");
    const qint32 pa = payment("100", true);
    link(pa, a, "100");
    const qint32 b = dueDate("100", "40", "FB");
    link(payment("40", true), b, "40");
    PurgeCriteria criteria;
    criteria.coche1 = criteria.coche2 = true;
    // Both boxes list the due dates settled whole and those settled in part. The empty compact
    // step keeps the list from compacting after the purge.
    auto* list = new frmListePurge(criteria);
    list->compact = [] {};
    ASSERT_EQ(list->rowCount(), 2);
    list->setTicked(0, true);
    list->setTicked(1, true);

    fo::forms::ScopedModalAnswers scope;
    QStringList messages;
    fo::forms::ModalAnswers::setHandler([&](QWidget* w) {
        auto* message = qobject_cast<fo::core::frmMessage*>(w);
        if (!message)
            return false;
        messages << message->label()->text();
        // The first message is the confirmation question. While it is up, A's settlement is cut to
        // 40, as if from another station.
        if (messages.size() == 1) {
            data.db->Execute(QStringLiteral("UPDATE Lien SET MontantRgl = 40, MontantECh = 40 WHERE NumEch = %1").arg(a));
            data.db->Execute(QStringLiteral("UPDATE Echeance SET montantRglDev = 40 WHERE NumEch = %1").arg(a));
            data.db->Execute(QStringLiteral("UPDATE Reglement SET montantpointe = 40 WHERE NumRgl = %1").arg(pa));
        }
        return fo::forms::ModalAnswer::position(1).apply(w);
    });
    EXPECT_TRUE(list->Valider());

    EXPECT_TRUE(exists("Echeance", "NumEch", a)) << "open now, and not as the line showed it";
    EXPECT_TRUE(exists("Reglement", "NumRgl", pa));
    EXPECT_FALSE(exists("Echeance", "NumEch", b));
    EXPECT_EQ(orphans(), 0);
    // Three messages are expected: the confirmation, the count of due dates deleted (one), and the
    // line for A refused as changed.
    ASSERT_EQ(messages.size(), 3);
    EXPECT_TRUE(messages[1].contains(QStringLiteral("1 échéance(s)"))) << messages[1].toStdString();
    EXPECT_TRUE(messages[2].contains(QStringLiteral("FA : modifié par un autre poste"))) << messages[2].toStdString();
}

// A user without the purge's right purges nothing, whichever way the windows were reached: the
// check stands where the items are deleted, not only on the menu.
// A payment the purge kept keeps the part matched to its purged due dates: its next writes (a
// label corrected, its open part matched) move the matched amount by what they change, never
// back to what the links left hold.
TEST_F(PurgeTest, APaymentKeptByThePurgeNeverGetsItsPurgedPartBackAsOpenMoney)
{
    // "whole" pays its due date in full. "part" is 100, of which 60 is matched to a due date of
    // 60.
    const qint32 whole = payment("100", true);
    link(whole, dueDate("100", "100", "FW"), "100");
    const qint32 part = payment("100", true);
    link(part, dueDate("60", "60", "FP"), "60");
    data.db->Execute(QStringLiteral("UPDATE Reglement SET DateE = DateR"));
    data.answers = QList<int>(10, 1); // "Oui": transferred, changed all the same
    for (qint32 rgl : { whole, part }) {
        auto rs = data.db->OpenRecordset(QStringLiteral("SELECT NumEch FROM Lien WHERE NumRgl = %1").arg(rgl), fo::dao::dbOpenSnapshot);
        // Each due date is purged while its payment is kept, and the payment is flagged.
        ASSERT_EQ(engine().DeleteDueDate(rs->value(0).toLong(), false, true), PurgeOutcome::Deleted);
        ASSERT_TRUE(flagged(rgl));
    }
    auto relabel = [](qint32 rgl) {
        fo::receivables::ClsReg reg;
        ASSERT_TRUE(reg.Init(rgl));
        reg.setVLibelle(QStringLiteral("Libellé corrigé"));
        ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
    };
    relabel(whole);
    // Rewriting the payment leaves its matched amount at 100, even though its only link is gone.
    EXPECT_EQ(data.matched(whole), cur("100"));

    const qint32 invoice = dueDate("40", "0", "FN");
    {
        fo::receivables::ClsReg reg;
        ASSERT_TRUE(reg.Init(part));
        fo::receivables::SpreadingSession spreading(reg);
        spreading.Load();
        // Only 40 remains to spread: the payment's 100 minus the 60 matched to the purged due
        // date.
        EXPECT_EQ(spreading.LeftToSpread(), cur("40")) << "the spreading window offers only the open part";
    }
    {
        fo::receivables::ClsReg reg;
        ASSERT_TRUE(reg.Init(part));
        ASSERT_TRUE(reg.MajLien(invoice, cur("40"), cur("40"))) << reg.Erreur().toStdString();
    }
    // The 60 kept from the purge plus the 40 matched now make 100.
    EXPECT_EQ(data.matched(part), cur("100"));
    EXPECT_EQ(data.settled(invoice), cur("40"));
    relabel(part);
    EXPECT_EQ(data.matched(part), cur("100")) << "the purged 60 open again could be matched twice";
}

TEST_F(PurgeTest, TheRightIsCheckedWhereThePurgeRuns)
{
    const qint32 a = dueDate("100", "0", "FA");
    const qint32 p = payment("50", true);
    fo::forms::ScopedModalAnswers scope;
    QStringList messages;
    fo::forms::ModalAnswers::setHandler([&](QWidget* w) {
        if (auto* message = qobject_cast<fo::core::frmMessage*>(w))
            messages << message->label()->text();
        return fo::forms::ModalAnswer::position(1).apply(w);
    });
    struct Case {
        PurgeKind kind;
        const char* forbidden;
        qint32 item;
    };
    // Each case loads a rights string that forbids the purge of its kind.
    for (const Case& c : { Case { PurgeKind::DueDates, "/69/", a }, Case { PurgeKind::Payments, "/70/", p } }) {
        fo::app::LoadUserRights(QString::fromLatin1(c.forbidden));
        messages.clear();
        PurgeCriteria criteria;
        criteria.kind = c.kind;
        auto* list = new frmListePurge(criteria);
        list->compact = [] {};
        ASSERT_GE(list->rowCount(), 1);
        list->setTicked(0, true);
        // The list refuses, deletes nothing, and asks no question first.
        EXPECT_FALSE(list->Valider());
        EXPECT_TRUE(exists("Echeance", "NumEch", a));
        EXPECT_TRUE(exists("Reglement", "NumRgl", p));
        EXPECT_TRUE(messages.isEmpty()) << "refused before the question: " << messages.join('|').toStdString();
        list->close();

        auto* window = new frmPurge;
        window->setParameter(QStringLiteral("TypePurge"), c.kind == PurgeKind::DueDates ? QStringLiteral("ECH") : QStringLiteral("RGL"));
        // The purge window, reached directly with its parameter, refuses as well and returns no
        // list.
        EXPECT_EQ(window->Valider(), nullptr);
        window->close();
    }
    fo::app::LoadUserRights(QString());
}

// A purge whose every item went meanwhile (another station) deleted nothing: the user's history
// does not hold it; one that deleted holds it once.
TEST_F(PurgeTest, TheHistoryHoldsOnlyAPurgeThatDeleted)
{
    // The history table is created here, and the company database is pointed at so that the
    // purge's history is written into it.
    data.db->Execute(QStringLiteral("CREATE TABLE HUtil (Utilisateur TEXT(50), [Option] TEXT(50), Action TEXT(200), DateAction DATETIME)"));
    fo::core::dataAccessSettings().companyDatabase = data.db;
    fo::core::programState().currentUser = QStringLiteral("ANNE");
    fo::forms::ScopedModalAnswers scope;
    fo::forms::ModalAnswers::setHandler([](QWidget* w) { return fo::forms::ModalAnswer::position(1).apply(w); });
    // In the first pass the listed due date is deleted before Valider, so the purge deletes
    // nothing. The second pass lists a new due date and does delete it.
    for (const bool goneMeanwhile : { true, false }) {
        const qint32 a = dueDate("100", "0", "FA");
        auto* list = new frmListePurge(PurgeCriteria {});
        list->compact = [] {};
        ASSERT_EQ(list->rowCount(), 1);
        list->setTicked(0, true);
        if (goneMeanwhile)
            data.db->Execute(QStringLiteral("DELETE FROM Echeance WHERE NumEch = %1").arg(a));
        EXPECT_TRUE(list->Valider());
        EXPECT_FALSE(exists("Echeance", "NumEch", a));
        EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM HUtil WHERE Action = 'Purge'")), goneMeanwhile ? 0 : 1);
    }
    fo::core::programState().currentUser.clear();
    fo::core::dataAccessSettings().companyDatabase.reset();
}

TEST_F(PurgeTest, SelectionFollowsTheBoxesAndQuotesCriteria)
{
    PurgeCriteria c;
    c.kind = PurgeKind::DueDates;
    const qint32 whole = dueDate("100", "100");
    const qint32 part = dueDate("100", "40");
    const qint32 none = dueDate("100", "0");
    auto nums = [&](const PurgeCriteria& criteria) {
        std::vector<qint32> out;
        for (const PurgeRow& r : SelectPurgeRows(*data.db, criteria).rows)
            out.push_back(r.num);
        return out;
    };
    // With no box ticked, every due date is listed: settled whole, in part, or not at all.
    EXPECT_EQ(nums(c), (std::vector<qint32> { whole, part, none })) << "no box lists every due date";
    c.coche1 = true;
    EXPECT_EQ(nums(c), (std::vector<qint32> { whole }));
    c.coche2 = true;
    EXPECT_EQ(nums(c), (std::vector<qint32> { whole, part }));
    c.coche1 = false;
    EXPECT_EQ(nums(c), (std::vector<qint32> { part }));
    c.coche2 = false;
    // A quote in the criterion must match no code instead of changing the query.
    c.codeTiers = QStringLiteral("CLI1' OR 'a'='a");
    EXPECT_TRUE(nums(c).empty()) << "a criterion is a value, never SQL";
    // "*" matches any ending, so all three CLI1 due dates come back.
    c.codeTiers = QStringLiteral("CLI*");
    EXPECT_EQ(nums(c).size(), 3u);

    // With a limit of 2, the selection is marked capped and holds two rows. The second is the due
    // date settled 40 of 100, which counts as open.
    const PurgeSelection capped = SelectPurgeRows(*data.db, PurgeCriteria {}, 2);
    EXPECT_TRUE(capped.capped);
    EXPECT_EQ(capped.rows.size(), 2u);
    EXPECT_TRUE(capped.rows[1].open);

    PurgeCriteria rgl;
    rgl.kind = PurgeKind::Payments;
    const qint32 closed = payment("10", true);
    payment("10", false);
    // Of the two new payments, only the closed one is offered.
    const std::vector<qint32> payments = nums(rgl);
    EXPECT_EQ(payments, (std::vector<qint32> { closed })) << "only closed payments are offered";
}

TEST_F(PurgeTest, CompactionKeepsTheDatabaseWhenItFails)
{
    const qint32 e = dueDate("100", "100");
    const QString path = data.db->Name();
    int closed = 0, reopened = 0;
    CompactionSteps steps;
    // The steps count the close and reopen calls, and reopening assigns the fixture's database
    // again.
    steps.closeDatabases = [&] { ++closed; data.db->Close(); data.db.reset(); };
    steps.reopenDatabases = [&] { ++reopened; data.db = data.ws.OpenDatabase(path); };
    steps.compact = [](const QString&) { throw fo::vb::RuntimeError(3112, QStringLiteral("Disque plein")); };
    // A failing compaction returns its error, still closes and reopens the database exactly once,
    // and leaves its rows in place.
    EXPECT_FALSE(CompactCompanyDatabase(path, steps).isEmpty());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(reopened, 1);
    EXPECT_TRUE(exists("Echeance", "NumEch", e));

    // With no compact step given, the compaction succeeds. It leaves no file named like the
    // database with "Tmp" for its last three characters, for example X.mdb gives X.Tmp.
    steps.compact = {};
    EXPECT_EQ(CompactCompanyDatabase(path, steps), QString());
    EXPECT_TRUE(exists("Echeance", "NumEch", e));
    EXPECT_FALSE(QFile::exists(path.left(path.size() - 3) + QStringLiteral("Tmp")));
}

TEST(PurgeTexts, ConfirmationAndCaption)
{
    // The confirmation's wording follows the kind and the count: singular for one item, and the
    // number with the plural for several.
    EXPECT_TRUE(PurgeConfirmationText(PurgeKind::DueDates, 1).endsWith(QStringLiteral("suppression de cette échéance ?")));
    EXPECT_TRUE(PurgeConfirmationText(PurgeKind::Payments, 3).endsWith(QStringLiteral("suppression de ces 3 règlements ?")));
    EXPECT_EQ(PurgeListCaption(PurgeKind::DueDates, 0), QStringLiteral("Liste des Echéances "));
    // The caption keeps its trailing spaces and shows the number of selections in parentheses only
    // when there are any.
    EXPECT_EQ(PurgeListCaption(PurgeKind::Payments, 2), QStringLiteral("Liste des Règlements  (2 Sélections) "));
}
