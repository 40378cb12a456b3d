// A payment or due date shown in its window, opened from its list of the running program, while
// another station remits, transfers, marks unpaid or settles it: what the user then validates
// never undoes the other station's work, and the refusal says why.
#include "RunningProgram.h"

#include "business/RecordServices.h"
#include "core/stations/StationTransactions.h"
#include "grid/ui/ScrollWidget.h"
#include "lists/SqlText.h"
#include "lists/ui/frmQELListe.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"
#include "receivables/ClsEch.h"
#include "receivables/ClsReg.h"
#include "receivables/Spreading.h"
#include "receivables/ui/FrmEchMaj.h"
#include "receivables/ui/FrmRglMaj.h"
#include "receivables/ui/FrmRglPEch.h"
#include "remittance/RemittanceRun.h"

#include <QApplication>
#include <QTest>

using fo::receivables::ClsEch;
using fo::receivables::ClsReg;
using fo::receivables::FrmEchMaj;
using fo::receivables::FrmRglMaj;
using fo::receivables::FrmRglPEch;
using fo::vb::Currency;
using fo::vb::Variant;
namespace rgl = fo::receivables::rgl;
namespace ech = fo::receivables::ech;

namespace {

Currency money(const char* text)
{
    return *Currency::parse(QString::fromLatin1(text));
}

template <typename W> W* staleWindow()
{
    for (QWidget* w : fo::core::loadedWindows())
        if (auto* f = qobject_cast<W*>(w); f && f->isVisible())
            return f;
    return nullptr;
}

class StaleScreenEndToEndTest : public fotest::RunningProgram {
protected:
    // Matched by hand: nothing settles a due date unless a scenario says so.
    struct ManualMatching {
        ManualMatching() : kept(fo::business::recordServices().GetPref("POINT"))
        {
            fo::business::recordServices().PutPref("POINT", "M");
        }
        ~ManualMatching() { fo::business::recordServices().PutPref("POINT", kept); }
        QString kept;
    };

    // A payment of Dupont as its window writes it; a cheque, which the remittance run takes.
    static qint32 payment(const char* value, bool creditNote = false)
    {
        ClsReg reg;
        fo::receivables::PaymentKeys keys;
        keys.typeTiers = "C";
        EXPECT_TRUE(reg.Init(0, keys));
        reg.setVProvApp("E");
        reg.setVCode("DUPONT");
        reg.setVCompte("411DUPON");
        reg.setVModeP(creditNote ? "V" : "C");
        reg.setVJournal("BQ1");
        reg.setVCodeDev("E");
        reg.setVDateR(Variant(demoDay(-24)));
        reg.setVDateE(Variant(demoDay(-24)));
        reg.setVCheque("CHQ");
        reg.setVFlAvoir(creditNote);
        reg.setVMtDev(money(value));
        EXPECT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
        return reg.vNumRgl();
    }

    // A due date of Dupont of its own document, written (and posted) by its class.
    static qint32 dueDate(const char* value, const QString& document)
    {
        ClsEch e;
        fo::receivables::DueDateKeys keys;
        keys.provApp = "E";
        keys.provFic = "F";
        keys.typeTiers = "C";
        keys.numGest = document;
        EXPECT_TRUE(e.Init(0, keys));
        e.setVCode("DUPONT");
        e.setVCompte("411DUPON");
        e.setVRefDoc(document);
        e.setVModeP("C");
        e.setVCodeDev("E");
        e.setVDateP(Variant(demoDay(-43)));
        e.setVDateE(Variant(demoDay(-13)));
        e.setVMtDev(money(value));
        EXPECT_EQ(e.Maj(), fo::business::MajWritten) << e.Erreur().toStdString();
        return e.vNumEch();
    }

    // Another station settles a due date with a new payment of its own.
    static qint32 settleElsewhere(qint32 numEch, const char* value)
    {
        const qint32 numRgl = payment(value);
        ClsReg other;
        EXPECT_TRUE(other.Init(numRgl));
        EXPECT_TRUE(other.MajLien(numEch, money(value), money(value)));
        return numRgl;
    }

    // The real remittance run, as another station's selection window hands it the cheque.
    static fo::remittance::RemittanceOutcome remit(qint32 numRgl)
    {
        fo::remittance::RemittanceRequest r;
        r.proposedNumber = fo::remittance::GetNumeroremise(*company());
        r.modeP = "C";
        r.typeRem = "E";
        r.bank = "BQ1";
        r.currency = "E";
        r.remittanceDate = demoDay(-19);
        fo::remittance::RemittanceLine line;
        line.numRgl = numRgl;
        line.nom = "Dupont";
        line.amount = money("100");
        r.lines.push_back(line);
        return fo::remittance::RunRemittance(r);
    }

    // A list opened by its menu item.
    static fo::lists::frmQELListe* openList(fo::app::frmMenu& menu, const char* item)
    {
        menu.RunItem(item, 0);
        fo::lists::frmQELListe* list = nullptr;
        for (int i = 0; i < 200 && !(list = staleWindow<fo::lists::frmQELListe>()); ++i)
            QApplication::processEvents();
        for (int i = 0; list && i < 50 && list->GetRequete().isEmpty(); ++i)
            QApplication::processEvents();
        return list;
    }

    static bool select(fo::lists::frmQELListe& list, qint32 id)
    {
        // The payment just written is read as the list's refresh reads it, whatever the list's
        // own look at its table found meanwhile; then sought row by row over the whole count.
        list.RegenereRcs();
        list.MajListe();
        const long total = list.NbrTotal();
        for (long position = 0; position < total; ++position) {
            list.setAbsolutePosition(position);
            const Variant v = list.GetID();
            if (!v.isNull() && !v.isEmpty() && v.toLong() == id)
                return true;
        }
        return false;
    }

    static QString text(const QString& sql)
    {
        const Variant v = scalar(*company(), sql);
        return v.isNull() || v.isEmpty() ? QString() : v.toString();
    }
    static Currency stored(const QString& sql) { return amount(*company(), sql); }
    static Currency balance() { return amount(*master(), "SELECT Solde FROM Client WHERE Code = 'DUPONT'"); }

    // The list's "Modifier" on a row; once its window W shows, user(window) runs as the user
    // would; the window is then left, its changes abandoned. The messages shown meanwhile are
    // returned, leaving questions answered "Oui".
    template <typename W>
    QStringList changeFromList(fo::lists::frmQELListe& list, qint32 id, const std::function<void(W&)>& user)
    {
        EXPECT_TRUE(select(list, id)) << id;
        QStringList messages;
        int step = 0;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            W* window = staleWindow<W>();
            if (!window || step != 0 || staleWindow<FrmRglPEch>())
                return;
            ++step;
            QMetaObject::invokeMethod(
                window,
                [&, window] {
                    answer = [&](QWidget* w) {
                        const QString shownText = messageText(w);
                        if (shownText.isEmpty())
                            return false;
                        messages << shownText;
                        return fo::forms::ModalAnswer::position(1).apply(w);
                    };
                    QApplication::setActiveWindow(window);
                    user(*window);
                    answer = [](QWidget* w) { return fo::forms::ModalAnswer::caption("Oui").apply(w); };
                    if (staleWindow<W>() == window)
                        window->Bouton_Click(0);
                    answer = nullptr;
                    ++step;
                },
                Qt::QueuedConnection);
        });
        driver.start();
        list.pressButton(3);
        for (int i = 0; i < 200 && step < 2; ++i)
            QTest::qWait(10);
        driver.stop();
        EXPECT_EQ(step, 2) << shown.join("\n").toStdString();
        return messages;
    }

    // A message as its box shows it: each "@" of the text a line break.
    static QString boxed(const char* message) { return QString::fromUtf8(message).replace('@', '\n'); }

    static void type(fo::forms::StdSais* field, const QString& value)
    {
        field->setFocus();
        field->setText(value);
    }
};

// What another station does to the cheque while the user has it on screen.
TEST_F(StaleScreenEndToEndTest, APaymentWindowLeftOpenNeverUndoesAnotherStationsRemittanceTransferOrUnpaidMark)
{
    struct Case {
        const char* name;
        std::function<void(qint32 numRgl)> otherStation;
        const char* field;
        const char* left; // what the other station left, %1 its remittance
        const char* message;
    };
    qint32 remittance = 0;
    const Case cases[] = {
        { "remitted by the remittance run",
            [&](qint32 numRgl) {
                const fo::remittance::RemittanceOutcome out = remit(numRgl);
                ASSERT_TRUE(out.done) << out.message.toStdString();
                ASSERT_EQ(out.stamped, std::vector<qint32> { numRgl });
                remittance = out.number;
            },
            "Numremise", "Numremise = %1", "Ce règlement à fait l'objet d'une remise en banque (N°%1)@Vous ne pouvez pas le modifier." },
        { "transferred",
            [](qint32 numRgl) {
                ClsReg other;
                ASSERT_TRUE(other.Init(numRgl));
                other.SetMessage(false);
                other.setVFlTransfert(true);
                ASSERT_EQ(other.Maj(), fo::business::MajWritten) << other.Meserreur().toStdString();
            },
            "FlTransfert", "FlTransfert <> 0", "Les données ont été mises à jour par une autre tâche.@Vous ne pouvez pas le modifier." },
        { "marked unpaid",
            [](qint32 numRgl) {
                ClsReg other;
                ASSERT_TRUE(other.Init(numRgl));
                other.SetMessage(false);
                other.setException("*");
                other.setVFlImpaye(true);
                ASSERT_EQ(other.Maj(), fo::business::MajWritten) << other.Meserreur().toStdString();
            },
            "FlImpaye", "FlImpaye <> 0", "Ce règlement est un impayé.@Vous ne pouvez pas le modifier." },
    };
    run([&](fo::app::frmMenu& menu) {
        ManualMatching manual;
        const QString keptLabel = fo::business::recordServices().GetPref("SAISLIB");
        fo::business::recordServices().PutPref("SAISLIB", "O");
        auto* list = openList(menu, "regl");
        ASSERT_TRUE(list);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const qint32 numRgl = payment("100");
            Currency balanceBefore;
            QString after;
            const QStringList messages = changeFromList<FrmRglMaj>(*list, numRgl, [&](FrmRglMaj& window) {
                c.otherStation(numRgl);
                after = text(QString("SELECT %1 FROM Reglement WHERE NumRgl = %2").arg(c.field).arg(numRgl));
                balanceBefore = balance();
                // Only the label changed on the screen read before.
                type(window.Saisie[rgl::Libelle], "Changé sur un écran ancien");
                window.Saisie[rgl::DateR]->setFocus();
                window.Bouton_Click(1);
            });
            QString expected = boxed(c.message);
            if (expected.contains("%1"))
                expected = expected.arg(remittance);
            EXPECT_EQ(messages, QStringList { expected });
            EXPECT_EQ(text(QString("SELECT %1 FROM Reglement WHERE NumRgl = %2").arg(c.field).arg(numRgl)), after);
            EXPECT_EQ(count(*company(), QString("SELECT Count(*) FROM Reglement WHERE NumRgl = %1 AND ").arg(numRgl)
                    + QString::fromLatin1(c.left).replace("%1", QString::number(remittance))),
                1);
            EXPECT_EQ(text(QString("SELECT Libelle FROM Reglement WHERE NumRgl = %1").arg(numRgl)), QString());
            EXPECT_EQ(stored(QString("SELECT MontantDev FROM Reglement WHERE NumRgl = %1").arg(numRgl)), money("100"));
            EXPECT_EQ(balance(), balanceBefore);
            if (remittance != 0 && c.field == QLatin1String("Numremise")) {
                EXPECT_EQ(count(*company(), QString("SELECT Numremise FROM Reglement WHERE NumRgl = %1").arg(numRgl)),
                    remittance);
                // The cheque is in one remittance: the next run leaves it out.
                const fo::remittance::RemittanceOutcome again = remit(numRgl);
                EXPECT_TRUE(again.stamped.empty());
                EXPECT_EQ(count(*company(), QString("SELECT Numremise FROM Reglement WHERE NumRgl = %1").arg(numRgl)),
                    remittance);
                EXPECT_EQ(count(*company(), QString("SELECT Count(*) FROM Remise WHERE Numero > %1").arg(remittance)), 0);
            }
        }
        EXPECT_EQ(fo::business::recordServices().Transactions()->depth(), 0);
        fo::business::recordServices().PutPref("SAISLIB", keptLabel);
        list->close();
    });
}

// Opened from "Echéances > Clients" before a payment settled it, the due date is lowered below
// what the payment settles.
TEST_F(StaleScreenEndToEndTest, ADueDateWindowLeftOpenIsNotLoweredBelowWhatAnotherStationSettled)
{
    run([&](fo::app::frmMenu& menu) {
        ManualMatching manual;
        const qint32 numEch = dueDate("100", "FSTALE2");
        auto* list = openList(menu, "Ech");
        ASSERT_TRUE(list);
        Currency balanceAfterPayment;
        const QStringList messages = changeFromList<FrmEchMaj>(*list, numEch, [&](FrmEchMaj& window) {
            settleElsewhere(numEch, "100");
            balanceAfterPayment = balance();
            type(window.Saisie[ech::Montant], "60,00");
            window.Saisie[ech::Libelle]->setFocus();
            window.Bouton_Click(1);
        });
        EXPECT_EQ(messages,
            QStringList { boxed("Cette échéance est pointée par un ou plusieurs règlements@<Montant réglé=100,00>@pour un "
                                "montant de 100,00@Vous ne pouvez pas la modifier.") });
        EXPECT_EQ(stored(QString("SELECT MontantDev FROM Echeance WHERE NumEch = %1").arg(numEch)), money("100"));
        EXPECT_EQ(stored(QString("SELECT montantRglDev FROM Echeance WHERE NumEch = %1").arg(numEch)), money("100"));
        EXPECT_EQ(stored(QString("SELECT Sum(MontantECh) FROM Lien WHERE NumEch = %1").arg(numEch)), money("100"));
        EXPECT_EQ(balance(), balanceAfterPayment);
        list->close();
    });
}

// A credit note opened in its window, settled by another station meanwhile, then marked refunded:
// it gives the due date back whole.
TEST_F(StaleScreenEndToEndTest, ACreditNoteMarkedRefundedInItsWindowGivesItsDueDatesBack)
{
    run([&](fo::app::frmMenu& menu) {
        ManualMatching manual;
        const qint32 numEch = dueDate("100", "FSTALE8");
        const Currency withDueDateOpen = balance();
        const qint32 note = payment("100", true);
        auto* list = openList(menu, "regl");
        ASSERT_TRUE(list);
        const QStringList messages = changeFromList<FrmRglMaj>(*list, note, [&](FrmRglMaj& window) {
            ClsReg other;
            ASSERT_TRUE(other.Init(note));
            ASSERT_TRUE(other.MajLien(numEch, money("100"), money("100")));
            ASSERT_EQ(stored(QString("SELECT montantRglDev FROM Echeance WHERE NumEch = %1").arg(numEch)), money("100"));
            window.Coche9->setValue(1);
            window.Bouton_Click(1);
        });
        EXPECT_EQ(messages, QStringList());
        EXPECT_TRUE(scalar(*company(), QString("SELECT flrembourse FROM Reglement WHERE NumRgl = %1").arg(note)).toBool());
        EXPECT_EQ(count(*company(), QString("SELECT Count(*) FROM Lien WHERE NumRgl = %1 OR NumEch = %2").arg(note).arg(numEch)), 0);
        EXPECT_EQ(stored(QString("SELECT montantRglDev FROM Echeance WHERE NumEch = %1").arg(numEch)), Currency());
        // The money went back to the customer: the balance is the open due date's.
        EXPECT_EQ(balance(), withDueDateOpen);
        list->close();
    });
}

// A remitted cheque of 100 opened by the payment list's "Modifier"; the window's "Pointer", 60 typed
// on a due date of 150 in the spreading, which is validated, then the window's "Valider".
struct RemittedChequeSpread {
    qint32 numEch = 0, numRgl = 0, remittance = 0;
    Currency balanceBefore;
    bool amountEnabled = true;
    int spreadStep = 0;
    QStringList messages;
};

class RemittedChequeEndToEndTest : public StaleScreenEndToEndTest {
protected:
    RemittedChequeSpread spreadRemittedCheque(fo::app::frmMenu& menu)
    {
        RemittedChequeSpread r;
        r.numEch = dueDate("150", "FSTALE11");
        r.numRgl = payment("100");
        const fo::remittance::RemittanceOutcome out = remit(r.numRgl);
        EXPECT_TRUE(out.done) << out.message.toStdString();
        r.remittance = out.number;
        r.balanceBefore = balance();
        auto* list = openList(menu, "regl");
        if (!list) {
            ADD_FAILURE() << "no payment list";
            return r;
        }
        QTimer spreader;
        spreader.setInterval(20);
        QObject::connect(&spreader, &QTimer::timeout, [&] {
            auto* spread = staleWindow<FrmRglPEch>();
            if (!spread || r.spreadStep != 0)
                return;
            ++r.spreadStep;
            QMetaObject::invokeMethod(
                spread,
                [&, spread] {
                    fo::receivables::SpreadingSession* s = spread->session();
                    int line = 0;
                    for (int i = 0; s && i < s->rowCount(); ++i)
                        if (s->row(i).numEch == r.numEch)
                            line = i + 1;
                    if (line != 0) {
                        spread->grid()->scroll().MoveCellule(line, "MTPointe");
                        spread->grid()->input()->selectAll();
                        QTest::keyClicks(spread->grid()->input(), "60");
                        QTest::keyClick(spread->grid()->input(), Qt::Key_Return);
                        QTest::keyClick(spread->grid()->input(), Qt::Key_F2);
                    }
                    if (staleWindow<FrmRglPEch>())
                        spread->Bouton_Click(0);
                    ++r.spreadStep;
                },
                Qt::QueuedConnection);
        });
        spreader.start();
        r.messages = changeFromList<FrmRglMaj>(*list, r.numRgl, [&](FrmRglMaj& window) {
            r.amountEnabled = window.Saisie[rgl::Montant]->isEnabled();
            window.Bouton_Click(2);
            window.Bouton_Click(1);
        });
        spreader.stop();
        list->close();
        return r;
    }
};

// "Pointer" lifts the remittance check for the cheque's links only: they are written, while the
// amount the bank received and the remittance stay.
TEST_F(RemittedChequeEndToEndTest, TheMatchingButtonOfARemittedChequesWindowChangesItsLinksOnly)
{
    run([&](fo::app::frmMenu& menu) {
        ManualMatching manual;
        const RemittedChequeSpread r = spreadRemittedCheque(menu);
        EXPECT_EQ(r.spreadStep, 2) << shown.join("\n").toStdString();
        // The bank has the cheque: its amount is not offered for a change.
        EXPECT_FALSE(r.amountEnabled);
        EXPECT_EQ(stored(QString("SELECT MontantRgl FROM Lien WHERE NumRgl = %1 AND NumEch = %2").arg(r.numRgl).arg(r.numEch)),
            money("60"));
        EXPECT_EQ(stored(QString("SELECT montantRglDev FROM Echeance WHERE NumEch = %1").arg(r.numEch)), money("60"));
        EXPECT_EQ(stored(QString("SELECT montantpointe FROM Reglement WHERE NumRgl = %1").arg(r.numRgl)), money("60"));
        EXPECT_EQ(stored(QString("SELECT MontantDev FROM Reglement WHERE NumRgl = %1").arg(r.numRgl)), money("100"));
        EXPECT_EQ(count(*company(), QString("SELECT Numremise FROM Reglement WHERE NumRgl = %1").arg(r.numRgl)),
            r.remittance);
        EXPECT_EQ(stored(QString("SELECT Montant FROM Remise WHERE Numero = %1").arg(r.remittance)), money("100"));
        EXPECT_EQ(balance(), r.balanceBefore);
    });
}

// The matching's letter stays on the cheque for its window's later writes: the spreading's closing
// write and the window's "Valider" (nothing changed by the user) are not taken for a change of a
// remitted payment.
TEST_F(RemittedChequeEndToEndTest, NothingIsRefusedWhenARemittedChequeIsSpreadFromItsWindow)
{
    run([&](fo::app::frmMenu& menu) {
        ManualMatching manual;
        const RemittedChequeSpread r = spreadRemittedCheque(menu);
        EXPECT_EQ(r.messages,
            QStringList { boxed("Le montant du règlement n'a pas fait l'objet d'un pointage complet.@Il reste 40,00 Euro "
                                "à répartir sur l'échéancier;@Souhaitez-vous quitter le pointage ? ") });
    });
}

// "Supprimer" of the due-date list: the due date, its links and what it put on the balance go
// together, or not at all when the list cannot delete its row.
TEST_F(StaleScreenEndToEndTest, DeletingADueDateFromItsListTakesItsRowAndItsBalanceInOneStep)
{
    run([&](fo::app::frmMenu& menu) {
        const Currency before = balance();
        const qint32 numEch = dueDate("100", "FSTALE4");
        ASSERT_EQ(balance(), before + money("100"));
        auto* list = openList(menu, "Ech");
        ASSERT_TRUE(list);
        // The user's view of the list reads its rows through a query that cannot delete them.
        const QString kept = list->GetRequete();
        fo::lists::SqlClauses parts = fo::lists::SplitSqlClauses(fo::lists::NormaliseListSql(kept));
        parts.select = "DISTINCT " + parts.select;
        ASSERT_TRUE(list->SetSql(fo::lists::JoinSqlClauses(parts)));
        ASSERT_TRUE(select(*list, numEch));
        answer = [&](QWidget* w) {
            return fo::forms::ModalAnswer::caption("Oui").apply(w) || fo::forms::ModalAnswer::position(1).apply(w);
        };
        list->pressButton(4);
        answer = nullptr;
        EXPECT_EQ(count(*company(), QString("SELECT Count(*) FROM Echeance WHERE NumEch = %1").arg(numEch)), 1)
            << shown.join("\n").toStdString();
        EXPECT_EQ(balance(), before + money("100"));

        // Through the list as it comes, everything goes.
        ASSERT_TRUE(list->SetSql(kept));
        ASSERT_TRUE(select(*list, numEch));
        answer = [&](QWidget* w) {
            return fo::forms::ModalAnswer::caption("Oui").apply(w) || fo::forms::ModalAnswer::position(1).apply(w);
        };
        list->pressButton(4);
        answer = nullptr;
        EXPECT_EQ(count(*company(), QString("SELECT Count(*) FROM Echeance WHERE NumEch = %1").arg(numEch)), 0);
        EXPECT_EQ(balance(), before);
        EXPECT_EQ(fo::business::recordServices().Transactions()->depth(), 0);
        list->close();
    });
}

} // namespace
