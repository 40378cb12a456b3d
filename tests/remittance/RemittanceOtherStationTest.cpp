// What another station does between a screen's reading and the write or print it leads to: a
// remittance cancelled and its number given again (cancellation, sending again, reprint), a
// payment given another mode, currency, bank or dates, a run killed before its commit; and the
// cancellation's right whichever window reaches it.
#include "RemittanceFixture.h"
#include "app/startup/ui/NamedWindows.h"
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "grid/Scroll.h"
#include "grid/ui/ScrollWidget.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdSais.h"
#include "remittance/CashRemittance.h"
#include "remittance/RemittanceCancellation.h"
#include "remittance/RemittanceFiles.h"
#include "remittance/RemittanceRows.h"
#include "remittance/RemittanceRun.h"
#include "remittance/RemittanceSelection.h"
#include "remittance/UnsentRemittances.h"
#include "remittance/ui/AnomalyList.h"
#include "remittance/ui/DocumentAnswers.h"
#include "remittance/ui/FrmRemi2.h"
#include "remittance/ui/FrmRemiBqe.h"
#include "remittance/ui/RemittanceEditWindows.h"
#include "remittance/ui/RemittanceInstall.h"
#include "remittance/ui/frmLibPiec.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <map>
#include <gtest/gtest.h>

using namespace fo::remittance;
using fo::forms::ModalAnswer;
using fo::forms::ModalAnswers;
using fo::vb::DateSerial;

namespace {

class RemittanceOtherStationTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<fotest::RemittanceDatabase> data;
    // The other station: its own connection to the company's database.
    fo::dao::Workspace otherWorkspace;
    std::shared_ptr<fo::dao::Database> other;
    QStringList messages;

    void SetUp() override
    {
        data = std::make_unique<fotest::RemittanceDatabase>(dir.path(), true);
        fotest::addBankJournal(*data->db);
        other = otherWorkspace.OpenDatabase(QDir(dir.path()).filePath(QStringLiteral("Vestrel.mdb")));
        fo::app::NamedWindowRegistry::instance().clear();
        remittanceServices() = {};
        setAnomalyListWindow({});
        InstallRemittanceWindows();
    }
    void TearDown() override
    {
        fo::app::NamedWindowRegistry::instance().clear();
        remittanceServices() = {};
    }

    // The other station cancels remittance n (done by hand, as an older version would) and
    // remits the payment given under the same number, dated and worth as given.
    void cancelAndRemitAgain(qint32 n, qint32 payment, const char* dateAndAmount = "#03/20/2026#, 250")
    {
        other->Execute(QStringLiteral("UPDATE Reglement SET NumRemise = 0 WHERE NumRemise = %1").arg(n));
        other->Execute(QStringLiteral("DELETE FROM Remise WHERE Numero = %1").arg(n));
        other->Execute(
            QStringLiteral("INSERT INTO Remise (Numero, [Date], Montant, ModeP, Banque, Devise, [Option]) "
                           "VALUES (%1, %2, 'L', 'BQ1', 'E', 'E')")
                .arg(n)
                .arg(QLatin1String(dateAndAmount)));
        other->Execute(
            QStringLiteral("UPDATE Reglement SET NumRemise = %1 WHERE NumRgl = %2").arg(n).arg(payment));
    }

    RemittanceOutcome remit(const std::vector<qint32>& payments, qint32 number = 1)
    {
        RemittanceRequest r;
        r.proposedNumber = number;
        r.modeP = QStringLiteral("C");
        r.typeRem = QStringLiteral("S");
        r.bank = QStringLiteral("BQ1");
        r.currency = QStringLiteral("E");
        r.remittanceDate = DateSerial(2026, 3, 13);
        for (qint32 n : payments) {
            RemittanceLine l;
            l.numRgl = n;
            l.amount = fo::vb::Currency::fromUnits(100);
            r.lines.push_back(l);
        }
        return RunRemittance(r);
    }
};

// The user confirms the cancellation of the remittance shown; while the question waits another
// station cancels it and remits other payments under its number. Those are not freed.
TEST_F(RemittanceOtherStationTest, CancellationWindowCancelsOnlyTheRemittanceConfirmed)
{
    fotest::Payment cheque;
    cheque.modeP = "C";
    const qint32 mine = data->addPayment(cheque);
    const qint32 theirs = data->addPayment(cheque);
    ASSERT_TRUE(remit({ mine }, 3).done);

    fo::forms::ScopedModalAnswers answers;
    ModalAnswers::setHandler([&](QWidget* w) {
        for (QLabel* l : w->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                messages << l->text();
        if (!messages.isEmpty()
            && messages.last().contains(QStringLiteral("Souhaitez-vous annuler la remise n°3 ?")))
            cancelAndRemitAgain(3, theirs);
        return ModalAnswer::caption(QStringLiteral("Oui")).apply(w) || ModalAnswer::position(1).apply(w);
    });
    QPointer<FrmRemiDel> window = qobject_cast<FrmRemiDel*>(
        fo::app::NamedWindowRegistry::instance().open(nullptr, QStringLiteral("FrmRemiDel")));
    ASSERT_TRUE(window);
    window->Saisie(0)->setText(QStringLiteral("3"));
    window->Valider();
    window->close();

    EXPECT_EQ(data->field(theirs, "NumRemise").toLong(), 3) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(
        data->count(QStringLiteral("SELECT Count(*) FROM Remise WHERE Numero = 3 AND Montant = 250")), 1);
    EXPECT_TRUE(messages.join(QLatin1Char('|'))
                    .contains(QStringLiteral("La remise 3 a été modifiée par une autre tâche.")))
        << messages.join(QLatin1Char('\n')).toStdString();
}

// The reprint window shows remittance 3 of bills; another station cancels it and gives the
// number to a cheque remittance. Printing reads the remittance again: the document of the cheques
// is not printed as bills, with the bills' layouts and title.
TEST_F(RemittanceOtherStationTest, ReprintReadsTheRemittanceAgainBeforePrinting)
{
    other->Execute(
        QStringLiteral("INSERT INTO Remise (Numero, [Date], Montant, ModeP, Banque, Devise, [Option]) "
                       "VALUES (3, #03/13/2026#, 100, 'L', 'BQ1', 'E', 'E')"));
    fo::forms::ScopedModalAnswers answers;
    ModalAnswers::setHandler([&](QWidget* w) {
        for (QLabel* l : w->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                messages << l->text();
        return ModalAnswer::position(1).apply(w);
    });
    QPointer<FrmEditRem> window = qobject_cast<FrmEditRem*>(
        fo::app::NamedWindowRegistry::instance().open(nullptr, QStringLiteral("FrmEditRem")));
    ASSERT_TRUE(window);
    window->Saisie(0)->setText(QStringLiteral("3"));
    ASSERT_TRUE(window->numberLeft());
    ASSERT_EQ(window->Mode()->currentData().toString(), "L");
    other->Execute(QStringLiteral("DELETE FROM Remise WHERE Numero = 3"));
    other->Execute(
        QStringLiteral("INSERT INTO Remise (Numero, [Date], Montant, ModeP, Banque, Devise, [Option]) "
                       "VALUES (3, #03/20/2026#, 250, 'C', 'BQ1', 'E', 'S')"));
    window->Valider();
    EXPECT_EQ(window->Mode()->currentData().toString(), "C");
    EXPECT_EQ(window->Saisie(3)->text(), MoneyText(fo::vb::Currency::fromUnits(250)));
    window->close();
}

// A preview of remittance 3 of bills; another station cancels it and gives the number to a
// cheque remittance. "Tout imprimer" from the old preview is refused: the cheques are not printed
// under the bills' preview.
TEST_F(RemittanceOtherStationTest, AnOldPreviewNeverPrintsTheRemittanceGivenItsNumberSince)
{
    other->Execute(
        QStringLiteral("INSERT INTO Remise (Numero, [Date], Montant, ModeP, Banque, Devise, [Option]) "
                       "VALUES (3, #03/13/2026#, 100, 'L', 'BQ1', 'E', 'E')"));
    fo::forms::ScopedModalAnswers answers;
    ModalAnswers::setHandler([&](QWidget* w) {
        for (QLabel* l : w->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                messages << l->text();
        return ModalAnswer::position(1).apply(w);
    });
    QPointer<FrmEditRem> window = qobject_cast<FrmEditRem*>(
        fo::app::NamedWindowRegistry::instance().open(nullptr, QStringLiteral("FrmEditRem")));
    ASSERT_TRUE(window);
    window->Saisie(0)->setText(QStringLiteral("3"));
    ASSERT_TRUE(window->numberLeft());
    auto* set = new QListWidgetItem(QStringLiteral(" 1. Standard"), window->lstParam());
    set->setData(Qt::UserRole, 1);
    window->lstParam()->setCurrentItem(set);
    // The window's first print, shown in a preview that keeps its key.
    std::vector<fo::vb::Variant> preview { fo::vb::Variant("E") };
    window->FROMQELIMPR(fo::report::MsgRunAgain, preview);
    other->Execute(QStringLiteral("DELETE FROM Remise WHERE Numero = 3"));
    other->Execute(
        QStringLiteral("INSERT INTO Remise (Numero, [Date], Montant, ModeP, Banque, Devise, [Option]) "
                       "VALUES (3, #03/20/2026#, 250, 'C', 'BQ1', 'E', 'S')"));
    messages.clear();
    std::vector<fo::vb::Variant> again { fo::vb::Variant("I"), fo::vb::Variant("3/1"), fo::vb::Variant(1) };
    window->FROMQELIMPR(fo::report::MsgRunAgain, again);
    EXPECT_TRUE(messages.join(QLatin1Char('|')).contains(QStringLiteral("La remise 3 n'existe pas.")))
        << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(window->Mode()->currentData().toString(), "L");
    window->close();
}

// The bank link refuses the file of a remittance just committed; the selection window offers to
// send it again or cancel the remittance. That cancellation is the menu's: it needs the
// cancellation right. Both act on this station's remittance only: when another station cancelled
// it and gave its number again meanwhile, neither cancels nor sends the other's in its place, and
// its file is not left noted for sending under that number, nor is the other's waiting file,
// noted in the very same words (same folder, same link), forgotten in its place.
TEST_F(RemittanceOtherStationTest, AfterARefusedSendingTheWindowActsOnThisRemittanceOnly)
{
    QTemporaryDir companyDir;
    const QString profileBefore = fo::core::programState().companyProfile;
    fo::core::programState().companyProfile = companyDir.filePath(QStringLiteral("Ste.ini"));
    // Refuses the remittance's own sending, takes any later one.
    struct Link : BankFileHandOver {
        int calls = 0;
        bool handOver(const BankFileDelivery&, QString& error) override
        {
            error = QStringLiteral("Le client est inconnu de la banque.");
            return ++calls > 1;
        }
    } link;
    struct Case {
        const char* name;
        bool cancellationRight;
        const char* takenAgainAs; // the other station's remittance under the number, or none
        const char* answer; // to the question after the refused sending
        bool cancelled; // this station's remittance undone
        const char* said;
        bool sentElsewhere = false; // another station sends the waiting file while the question waits
        bool theirsWaiting = false; // the link refused the other station's file too
    };
    const char* cancel = "Annuler la remise";
    const Case cases[] = {
        { "granted", true, nullptr, cancel, true, "Remise N°1 annulée." },
        { "without the cancellation right", false, nullptr, cancel, false,
            "L'accès à cette option ne@vous est pas autorisé." },
        { "number given again meanwhile", true, "#03/20/2026#, 250", cancel, false,
            "La remise 1 a été modifiée par une autre tâche." },
        // Same day, bank and amount: told apart by the payments it stamped.
        { "number given again to a look-alike", true, "#03/13/2026#, 100", cancel, false,
            "La remise 1 a été modifiée par une autre tâche." },
        { "sent again after the number was given again", true, "#03/20/2026#, 250", "Renvoyer", false,
            "La remise N° 1 a été annulée par un autre poste." },
        { "left for later after the number was given again", true, "#03/20/2026#, 250", "Plus tard", false,
            "La remise N° 1 a été annulée par un autre poste." },
        { "left for later once another station sent it", true, nullptr, "Plus tard", false,
            "a été transmis à votre banque par un autre poste.", true },
        { "left for later, the other's file waiting", true, "#03/20/2026#, 250", "Plus tard", false,
            "La remise N° 1 a été annulée par un autre poste.", false, true },
        { "sent again, the other's file waiting", true, "#03/20/2026#, 250", "Renvoyer", false,
            "La remise N° 1 a été annulée par un autre poste.", false, true },
        { "cancelled, the other's file waiting", true, "#03/20/2026#, 250", cancel, false,
            "La remise 1 a été modifiée par une autre tâche.", false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        other->Execute(QStringLiteral("DELETE FROM Reglement"));
        other->Execute(QStringLiteral("DELETE FROM Remise"));
        other->Execute(QStringLiteral("UPDATE Journaux SET Transpac = 'ABO1', CarteParametreLCR = '%1'")
                           .arg(QString(72, QLatin1Char('X'))));
        QFile::remove(fo::core::programState().companyProfile);
        messages.clear();
        link.calls = 0;
        data->prefs[QStringLiteral("BQUECL")] = QStringLiteral("BQ1");
        fo::business::recordServices().rightGranted
            = [&c](int right) { return right != CancellationRight || c.cancellationRight; };
        remittanceServices().handOver = &link;
        remittanceServices().thirdParties = [](const QString&, const QString&, const QString& code,
                                                const QString&) -> std::optional<ThirdPartyName> {
            ThirdPartyName t;
            t.nom = QStringLiteral("Client ") + code;
            return t;
        };
        const qint32 mine = data->addPayment({});
        const qint32 theirs = data->addPayment({});

        fo::forms::ScopedModalAnswers answers;
        int asked = 0;
        long made = 0;
        ModalAnswers::setHandler([&](QWidget* w) {
            if (auto* remi2 = qobject_cast<FrmRemi2*>(w)) {
                for (int line = 1; line <= remi2->rowCount(); ++line)
                    if (remi2->grid()->scroll().DonneeL(line, QStringLiteral("NumRGL")).toLong() == mine)
                        remi2->setMarked(line, true);
                remi2->Valider();
                if (remi2->isVisible())
                    remi2->close();
                return true;
            }
            QString text;
            for (QLabel* l : w->findChildren<QLabel*>())
                if (!l->text().isEmpty())
                    text += l->text();
            messages << text;
            if (text.contains(QStringLiteral("Un problème est survenu lors de l'envoi"))) {
                if (++asked == 1) {
                    // This station's remittance, as the look-alike copies it.
                    made = data->count(
                        QStringLiteral("SELECT Count(*) FROM Remise WHERE Numero = 1 AND [Date] = "
                                       "#03/13/2026# AND Montant = 100 AND ModeP = 'L'"));
                    if (c.takenAgainAs) {
                        cancelAndRemitAgain(1, theirs, c.takenAgainAs);
                        // The cancellation forgets this station's note; the other's refused
                        // sending writes its own, word for word the same.
                        if (!c.theirsWaiting)
                            ForgetUnsentFile(1);
                    }
                    if (c.sentElsewhere) {
                        const auto db = fo::business::recordServices().Database();
                        const std::vector<UnsentRemittance> waiting = UnsentRemittances(*db);
                        QString error;
                        EXPECT_EQ(waiting.size(), 1u);
                        if (!waiting.empty())
                            EXPECT_EQ(SendWaitingFile(*db, waiting.front(), link, error), WaitingFileSending::Sent);
                    }
                    return ModalAnswer::caption(QString::fromUtf8(c.answer)).apply(w);
                }
                return ModalAnswer::caption(QStringLiteral("Plus tard")).apply(w);
            }
            return ModalAnswer::position(1).apply(w);
        });
        QPointer<FrmRemiBqe> window = qobject_cast<FrmRemiBqe*>(
            fo::app::NamedWindowRegistry::instance().open(nullptr, QStringLiteral("FrmRemiBqe"),
                { { QStringLiteral("TypeModeP"), QStringLiteral("L") },
                    { QStringLiteral("TypeRem"), QStringLiteral("E") } }));
        ASSERT_TRUE(window);
        window->Choix(12)->setCurrentIndex(window->Choix(12)->findData(QStringLiteral("E")));
        window->Saisie(2)->setValue(fo::vb::Variant(DateSerial(2026, 3, 13)));
        window->Valider();
        window->close();
        // Gone before the next case opens its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(window);

        const QString said = messages.join(QLatin1Char('\n'));
        ASSERT_GE(asked, 1) << said.toStdString();
        EXPECT_EQ(made, 1);
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.said).replace(QLatin1Char('@'), QLatin1Char('\n'))))
            << said.toStdString();
        const bool theirsKept = data->field(theirs, "NumRemise").toLong() == (c.takenAgainAs ? 1 : 0);
        EXPECT_TRUE(theirsKept) << "the other station's payment: "
                                << data->field(theirs, "NumRemise").toLong();
        if (!c.takenAgainAs) {
            EXPECT_EQ(data->field(mine, "NumRemise").toLong(), c.cancelled ? 0 : 1);
        }
        EXPECT_EQ(data->count(QStringLiteral("SELECT Count(*) FROM Remise")), c.cancelled ? 0 : 1);
        if (c.sentElsewhere) {
            EXPECT_EQ(link.calls, 2);
            EXPECT_TRUE(UnsentFileNote(1).isEmpty()) << "a file the bank has is noted for sending again";
            EXPECT_TRUE(UnsentRemittances(*fo::business::recordServices().Database()).empty());
        }
        if (c.takenAgainAs) {
            // Neither told its remittance stands nor its file left for later.
            EXPECT_FALSE(said.contains(QStringLiteral("La remise N° 1 est enregistrée;"))) << said.toStdString();
            EXPECT_EQ(link.calls, 1) << "this station's file went to the bank as the other's remittance";
            EXPECT_EQ(UnsentFileNote(1).isEmpty(), !c.theirsWaiting)
                << (c.theirsWaiting ? "the other station's waiting file is no longer offered for sending"
                                    : "this station's file is noted for sending as the other's");
            EXPECT_FALSE(said.contains(QStringLiteral("a été transmis à votre banque")))
                << said.toStdString();
        }
    }
    fo::core::programState().companyProfile = profileBefore;
}

// The grid read the payments; before the remittance another station gives one another mode,
// currency, bank, dates, amount or bank details (the file would draw on the account the grid
// showed). Such a payment no longer is the one chosen: it is neither stamped nor counted in the
// remittance's amount or file, which stay the total the user confirmed.
TEST_F(RemittanceOtherStationTest, APaymentChangedMeanwhileIsLeftOutOfTheRemittance)
{
    struct Case {
        const char* name;
        const char* change; // on the payment, by the other station
        bool remitted;
        const char16_t* total;
    };
    const Case cases[] = {
        { "unchanged", "", true, u"1000" },
        { "paper LCR still a bill", "ModeP = 'R'", true, u"1000" },
        { "without a bank now", "Journal = ''", true, u"1000" },
        { "amount corrected", "MontantDev = 950", false, u"100" },
        { "paid by cheque now", "ModeP = 'C'", false, u"100" },
        { "in dollars now", "CodeDevise = 'USD'", false, u"100" },
        { "at another bank now", "Journal = 'BQ2'", false, u"100" },
        { "due a month later now", "DateE = #05/29/2026#", false, u"100" },
        { "paid another day now", "DateR = #03/02/2026#", false, u"100" },
        { "account corrected", "Rib3 = '00007654321'", false, u"100" },
        { "at another branch now", "Rib2 = '00999'", false, u"100" },
        { "RIB key corrected", "Rib4 = '58'", false, u"100" },
        { "domiciliation corrected", "Domi = 'CIC LYON'", false, u"100" },
        { "drawee reference corrected", "Refbancaire = 'F2026'", false, u"100" },
        { "refused for acceptance now", "Accept = 'N'", false, u"100" },
        { "acceptance written as the grid read it", "Accept = 'O'", true, u"1000" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        other->Execute(QStringLiteral("DELETE FROM Reglement"));
        other->Execute(QStringLiteral("DELETE FROM Remise"));
        const qint32 kept = data->addPayment({});
        fotest::Payment big;
        big.amount = "900";
        const qint32 changed = data->addPayment(big);

        SelectionCriteria criteria;
        criteria.typeModeP = QStringLiteral("L");
        criteria.typeRem = QStringLiteral("E");
        criteria.bank = QStringLiteral("BQ1");
        criteria.currency = QStringLiteral("E");
        criteria.remittanceDate = DateSerial(2026, 3, 13);
        const std::vector<RemittanceRow> rows = LoadRemittanceRows(*data->db, SelectionSql(criteria), {});
        ASSERT_EQ(rows.size(), 2u);
        if (*c.change)
            other->Execute(QStringLiteral("UPDATE Reglement SET %1 WHERE NumRgl = %2")
                               .arg(QLatin1String(c.change))
                               .arg(changed));

        RemittanceRequest r;
        r.proposedNumber = 1;
        r.modeP = criteria.typeModeP;
        r.typeRem = criteria.typeRem;
        r.bank = criteria.bank;
        r.currency = criteria.currency;
        r.remittanceDate = criteria.remittanceDate;
        for (const RemittanceRow& row : rows) {
            RemittanceLine l;
            l.numRgl = row.numRgl;
            l.amount = row.amount;
            l.dateE = row.dateE;
            l.dateR = row.dateR;
            l.rib = row.rib;
            l.domi = row.domi;
            l.readRib = row.rib;
            l.readDomi = row.domi;
            l.readRef = row.ref;
            l.readAcp = row.acp;
            r.lines.push_back(l);
        }
        const RemittanceOutcome out = RunRemittance(r);
        ASSERT_TRUE(out.done) << out.message.toStdString();
        EXPECT_EQ(data->field(kept, "NumRemise").toLong(), 1);
        EXPECT_EQ(data->field(changed, "NumRemise").toLong(), c.remitted ? 1 : 0);
        EXPECT_EQ(out.total, *fo::vb::Currency::parse(c.total));
        EXPECT_EQ(out.leftOut, c.remitted ? std::vector<qint32> {} : std::vector<qint32> { changed });
    }
}

// Stored values nobody changed never leave a payment out, however blank they are.
TEST_F(RemittanceOtherStationTest, AnUnchangedPaymentWithBlankBankDetailsIsRemitted)
{
    const qint32 numRgl = data->addPayment({});
    other->Execute(QStringLiteral("UPDATE Reglement SET Accept = ' ', Refbancaire = NULL, Domi = NULL WHERE NumRgl = %1").arg(numRgl));
    SelectionCriteria criteria;
    criteria.typeModeP = QStringLiteral("L");
    criteria.typeRem = QStringLiteral("E");
    criteria.bank = QStringLiteral("BQ1");
    criteria.currency = QStringLiteral("E");
    criteria.remittanceDate = DateSerial(2026, 3, 13);
    const std::vector<RemittanceRow> rows = LoadRemittanceRows(*data->db, SelectionSql(criteria), {});
    ASSERT_EQ(rows.size(), 1u);
    RemittanceRequest r;
    r.proposedNumber = 1;
    r.modeP = criteria.typeModeP;
    r.typeRem = criteria.typeRem;
    r.bank = criteria.bank;
    r.currency = criteria.currency;
    r.remittanceDate = criteria.remittanceDate;
    RemittanceLine l;
    const RemittanceRow& row = rows.front();
    l.numRgl = row.numRgl;
    l.amount = row.amount;
    l.dateE = row.dateE;
    l.dateR = row.dateR;
    l.rib = row.rib;
    l.readRib = row.rib;
    l.domi = row.domi;
    l.readDomi = row.domi;
    l.ref = row.ref;
    l.readRef = row.ref;
    l.acp = row.acp;
    l.readAcp = row.acp;
    r.lines.push_back(l);
    const RemittanceOutcome out = RunRemittance(r);
    ASSERT_TRUE(out.done) << out.message.toStdString();
    EXPECT_EQ(out.leftOut, std::vector<qint32> {});
    EXPECT_EQ(data->field(numRgl, "NumRemise").toLong(), 1);
}

// The same from the selection window: the RIB another station corrects while the grid shows the
// old one never reaches the bank, whether or not the user typed over it.
TEST_F(RemittanceOtherStationTest, TheWindowLeavesOutAPaymentWhoseRibWasCorrectedMeanwhile)
{
    QTemporaryDir companyDir;
    const QString profileBefore = fo::core::programState().companyProfile;
    fo::core::programState().companyProfile = companyDir.filePath(QStringLiteral("Ste.ini"));
    struct Link : BankFileHandOver {
        int calls = 0;
        bool handOver(const BankFileDelivery&, QString&) override
        {
            ++calls;
            return true;
        }
    } link;
    other->Execute(QStringLiteral("UPDATE Journaux SET Transpac = 'ABO1', CarteParametreLCR = '%1'")
                       .arg(QString(72, QLatin1Char('X'))));
    data->prefs[QStringLiteral("BQUECL")] = QStringLiteral("BQ1");
    remittanceServices().handOver = &link;
    const qint32 payment = data->addPayment({});
    fo::forms::ScopedModalAnswers answers;
    ModalAnswers::setHandler([&](QWidget* w) {
        if (auto* remi2 = qobject_cast<FrmRemi2*>(w)) {
            remi2->setMarked(1, true);
            other->Execute(
                QStringLiteral("UPDATE Reglement SET Rib3 = '00007654321' WHERE NumRgl = %1").arg(payment));
            remi2->Valider();
            if (remi2->isVisible())
                remi2->close();
            return true;
        }
        for (QLabel* l : w->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                messages << l->text();
        return ModalAnswer::position(1).apply(w);
    });
    QPointer<FrmRemiBqe> window = qobject_cast<FrmRemiBqe*>(
        fo::app::NamedWindowRegistry::instance().open(nullptr, QStringLiteral("FrmRemiBqe"),
            { { QStringLiteral("TypeModeP"), QStringLiteral("L") }, { QStringLiteral("TypeRem"), QStringLiteral("E") } }));
    ASSERT_TRUE(window);
    window->Choix(12)->setCurrentIndex(window->Choix(12)->findData(QStringLiteral("E")));
    window->Saisie(2)->setValue(fo::vb::Variant(DateSerial(2026, 3, 13)));
    window->Valider();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(data->field(payment, "NumRemise").toLong(), 0);
    EXPECT_EQ(link.calls, 0);
    EXPECT_EQ(data->count(QStringLiteral("SELECT Count(*) FROM Remise")), 0);
    EXPECT_TRUE(messages.join(QLatin1Char('\n')).contains(QStringLiteral("modifiés par une autre tâche")))
        << messages.join(QLatin1Char('\n')).toStdString();
    fo::core::programState().companyProfile = profileBefore;
}

// A cheque remittance carries the suppliers' credit notes refunded by cheque whatever their bank:
// the check of what changed since the grid read them keeps them.
TEST_F(RemittanceOtherStationTest, ChequesStillTakeSupplierRefundsOfAnyBank)
{
    fotest::Payment cheque;
    cheque.modeP = "C";
    fotest::Payment refund = cheque;
    refund.typeTiers = "F";
    refund.journal = "BQ2";
    refund.amount = "40";
    const qint32 customer = data->addPayment(cheque);
    const qint32 supplier = data->addPayment(refund);
    other->Execute(QStringLiteral("UPDATE Reglement SET FlAvoir = True, flrembourse = True WHERE NumRgl = %1")
                       .arg(supplier));
    other->Execute(QStringLiteral("UPDATE Reglement SET HsPlace = 'S'"));
    SelectionCriteria criteria;
    criteria.typeModeP = QStringLiteral("C");
    criteria.typeRem = QStringLiteral("S");
    criteria.bank = QStringLiteral("BQ1");
    criteria.currency = QStringLiteral("E");
    criteria.remittanceDate = DateSerial(2026, 3, 13);
    RemittanceRequest r;
    r.proposedNumber = 1;
    r.modeP = criteria.typeModeP;
    r.typeRem = criteria.typeRem;
    r.bank = criteria.bank;
    r.currency = criteria.currency;
    r.remittanceDate = criteria.remittanceDate;
    for (const RemittanceRow& row : LoadRemittanceRows(*data->db, SelectionSql(criteria), {})) {
        RemittanceLine l;
        l.numRgl = row.numRgl;
        l.amount = row.amount;
        l.dateE = row.dateE;
        l.dateR = row.dateR;
        r.lines.push_back(l);
    }
    ASSERT_EQ(r.lines.size(), 2u);
    const RemittanceOutcome out = RunRemittance(r);
    ASSERT_TRUE(out.done) << out.message.toStdString();
    EXPECT_EQ(out.stamped, (std::vector<qint32> { customer, supplier }));
    EXPECT_EQ(out.total, *fo::vb::Currency::parse(u"140"));
}

// A station killed while writing the bank file of remittance 1 leaves its file under a temporary
// name and a note; its remittance never committed, so its bills were never stamped. Another
// station then takes the number 1 for a remittance without a file (cheques, cash). The dead
// run's file must never reach the medium as remittance 1's: the bank would collect bills the
// ledger still offers for remitting.
TEST_F(RemittanceOtherStationTest, AKilledRunsFileNeverBecomesTheFileOfTheRemittanceThatTakesItsNumber)
{
    QTemporaryDir companyDir, medium;
    const QString profileBefore = fo::core::programState().companyProfile;
    fo::core::programState().companyProfile = companyDir.filePath(QStringLiteral("Ste.ini"));
    struct Case {
        const char* name;
        std::function<bool()> takeTheNumber;
    };
    fotest::Payment cheque;
    cheque.modeP = "C";
    fotest::addBankJournal(*data->db, "CA1", true);
    const Case cases[] = {
        { "cheques", [&] { return remit({ data->addPayment(cheque) }, 1).done; } },
        { "cash",
            [&] {
                CashRemittanceRequest r;
                r.proposedNumber = 1;
                r.bank = QStringLiteral("BQ1");
                r.cashJournal = QStringLiteral("CA1");
                r.currency = QStringLiteral("E");
                r.date = DateSerial(2026, 3, 13);
                r.amount = fo::vb::Currency::fromUnits(80);
                return RecordCashRemittance(r).done;
            } },
    };
    const QString bankFile = medium.filePath(QStringLiteral("LCR.BNQ"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        other->Execute(QStringLiteral("DELETE FROM Remise"));
        QFile::remove(fo::core::programState().companyProfile);
        // What the killed run left: its file under the temporary name, noted.
        const QString left = medium.filePath(QStringLiteral("~Remise-1.LCR.BNQ.kIlLeD"));
        {
            QFile f(left);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(3 * 160, '0'));
        }
        RememberUnfinishedFile(1, left, bankFile, true);

        ASSERT_TRUE(c.takeTheNumber());
        ASSERT_TRUE(RemittanceNumberExists(*data->db, 1));
        // The next opening of the company settles what killed stations left.
        SettleCommittedUnfinishedFiles(*data->db);
        EXPECT_FALSE(QFile::exists(bankFile)) << "the dead run's bills reached the medium";
        EXPECT_TRUE(RememberedRemittanceFiles(1).medium.isEmpty());
        QFile::remove(bankFile);
        QFile::remove(left);
    }
    fo::core::programState().companyProfile = profileBefore;
}

// Two stations edit the Euro notes and coins at once. What the other station saved since this
// window read the table stays unless the user typed over that line himself; a line both changed
// is refused and shown as the other station left it.
TEST_F(RemittanceOtherStationTest, CoinLabelsKeepWhatAnotherStationSavedMeanwhile)
{
    Denominations start = LoadDenominations(*data->db, false);
    start[0] = { 25, QStringLiteral("Billet de 50"), fo::vb::Currency::fromUnits(50) };
    start[12] = { 37, QStringLiteral("Pièce de 2"), fo::vb::Currency::fromUnits(2) };
    ASSERT_TRUE(SaveDenominations(start, false));
    fo::forms::ScopedModalAnswers answers;
    ModalAnswers::setHandler([&](QWidget* w) {
        for (QLabel* l : w->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                messages << l->text();
        return ModalAnswer::position(1).apply(w);
    });
    auto open = [] {
        return QPointer<frmLibPiec>(qobject_cast<frmLibPiec*>(fo::app::NamedWindowRegistry::instance().open(
            nullptr, QStringLiteral("frmLibPiec"), { { QStringLiteral("Monnaie"), QStringLiteral("E") } })));
    };

    QPointer<frmLibPiec> window = open();
    ASSERT_TRUE(window);
    other->Execute(QStringLiteral("UPDATE PieceBillet SET Libelle = 'Pièce de 1', Valeur = 1 WHERE Code = 37"));
    window->Saisie(2)->setText(QStringLiteral("Billet de 20")); // line 1, code 26
    window->Saisie(3)->setText(QStringLiteral("20"));
    EXPECT_TRUE(window->Valider()) << messages.join(QLatin1Char('\n')).toStdString();
    Denominations saved = LoadDenominations(*data->db, false);
    EXPECT_EQ(saved[1].label, QStringLiteral("Billet de 20"));
    EXPECT_EQ(saved[1].value, fo::vb::Currency::fromUnits(20));
    EXPECT_EQ(saved[12].label, QStringLiteral("Pièce de 1")) << "the other station's coin is not put back";
    EXPECT_EQ(saved[12].value, fo::vb::Currency::fromUnits(1));
    EXPECT_EQ(saved[0].value, fo::vb::Currency::fromUnits(50));

    // Both change the 50 note: nothing of this window is written, the window shows the stored line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window = open();
    ASSERT_TRUE(window);
    other->Execute(QStringLiteral("UPDATE PieceBillet SET Valeur = 55 WHERE Code = 25"));
    window->Saisie(1)->setText(QStringLiteral("60"));
    window->Saisie(5)->setText(QStringLiteral("5")); // line 2, no label: nothing to write
    window->Saisie(26)->setText(QStringLiteral("Pièce de 5")); // line 13, code 38
    window->Saisie(27)->setText(QStringLiteral("5"));
    messages.clear();
    EXPECT_FALSE(window->Valider());
    ASSERT_TRUE(window);
    saved = LoadDenominations(*data->db, false);
    EXPECT_EQ(saved[0].value, fo::vb::Currency::fromUnits(55));
    EXPECT_FALSE(saved[13].used()) << "nothing is written when a line is refused";
    EXPECT_TRUE(messages.join(QLatin1Char('|')).contains(QStringLiteral("modifiée par un autre poste")))
        << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(window->Saisie(1)->value().toCurrency(), fo::vb::Currency::fromUnits(55));
    EXPECT_EQ(window->Saisie(26)->text(), QStringLiteral("Pièce de 5")) << "the user's other lines stay typed";
    // Validated again, the user's lines go over what he has now seen.
    EXPECT_TRUE(window->Valider()) << messages.join(QLatin1Char('\n')).toStdString();
    saved = LoadDenominations(*data->db, false);
    EXPECT_EQ(saved[0].value, fo::vb::Currency::fromUnits(55));
    EXPECT_EQ(saved[13].value, fo::vb::Currency::fromUnits(5));
}

} // namespace

// The grid past its first fifty bills, while another station remits, deletes or enters a bill
// listed before the one being read: every untouched bill is listed once and remitted.
TEST_F(RemittanceOtherStationTest, TheGridListsEachUntouchedBillOnceWhatAnotherStationWritesMeanwhile)
{
    enum class Change { Remits, Deletes, EntersFirst };
    for (Change change : {Change::Remits, Change::Deletes, Change::EntersFirst}) {
        SCOPED_TRACE(int(change));
        other->Execute(QStringLiteral("DELETE FROM Reglement"));
        other->Execute(QStringLiteral("DELETE FROM Remise"));
        std::vector<qint32> bills;
        for (int i = 0; i < 60; ++i) {
            bills.push_back(data->addPayment({}));
            // An account of its own: a look-up of the third party for each bill.
            data->db->Execute(QStringLiteral("UPDATE Reglement SET Compte = '411B%1' WHERE NumRgl = %2")
                                  .arg(i, 3, 10, QLatin1Char('0'))
                                  .arg(bills.back()));
        }
        const qint32 touched = bills[10];
        int lookups = 0;
        auto lookup = [&](const QString&, const QString&, const QString&, const QString&) -> std::optional<ThirdPartyName> {
            if (++lookups == 50) {
                if (change == Change::Remits)
                    other->Execute(QStringLiteral("UPDATE Reglement SET NumRemise = 7 WHERE NumRgl = %1").arg(touched));
                else if (change == Change::Deletes)
                    other->Execute(QStringLiteral("DELETE FROM Reglement WHERE NumRgl = %1").arg(touched));
                else
                    other->Execute(QStringLiteral(
                        "INSERT INTO Reglement (TypeTiers, Code, Compte, ModeP, Journal, CodeDevise, MontantDev, DateR, "
                        "DateE, Rib1, Rib2, Rib3, Rib4) VALUES ('C', 'CLI1', '411A', 'L', 'BQ1', 'E', 100, #03/01/2026#, "
                        "#04/30/2026#, '30002', '00450', '00001234567', '31')"));
            }
            return ThirdPartyName {};
        };
        SelectionCriteria criteria;
        criteria.typeModeP = QStringLiteral("L");
        criteria.typeRem = QStringLiteral("E");
        criteria.bank = QStringLiteral("BQ1");
        criteria.currency = QStringLiteral("E");
        criteria.remittanceDate = DateSerial(2026, 3, 13);
        const std::vector<RemittanceRow> rows = LoadRemittanceRows(*data->db, SelectionSql(criteria), lookup);
        std::map<qint32, int> listed;
        for (const RemittanceRow& row : rows)
            ++listed[row.numRgl];
        for (qint32 b : bills)
            EXPECT_EQ(listed[b], b == touched ? int(listed[b] > 0) : 1) << b;
        for (const auto& [numRgl, count] : listed)
            EXPECT_EQ(count, 1) << numRgl;

        RemittanceRequest r;
        r.proposedNumber = 1;
        r.modeP = criteria.typeModeP;
        r.typeRem = criteria.typeRem;
        r.bank = criteria.bank;
        r.currency = criteria.currency;
        r.remittanceDate = criteria.remittanceDate;
        for (const RemittanceRow& row : rows) {
            RemittanceLine l;
            l.numRgl = row.numRgl;
            l.amount = row.amount;
            l.dateE = row.dateE;
            l.dateR = row.dateR;
            l.rib = row.rib;
            l.domi = row.domi;
            l.readRib = row.rib;
            l.readDomi = row.domi;
            l.readRef = row.ref;
            l.readAcp = row.acp;
            r.lines.push_back(l);
        }
        const RemittanceOutcome out = RunRemittance(r);
        ASSERT_TRUE(out.done) << out.message.toStdString();
        int untouchedRemitted = 0;
        for (qint32 b : bills)
            if (b != touched && data->field(b, "NumRemise").toLong() == 1)
                ++untouchedRemitted;
        EXPECT_EQ(untouchedRemitted, 59);
        // 59 untouched bills, the touched one too unless the other station took it, and the one
        // it entered when listed.
        const long remitted = data->count(QStringLiteral("SELECT COUNT(*) FROM Reglement WHERE NumRemise = 1"));
        EXPECT_EQ(out.total, *fo::vb::Currency::parse(QStringLiteral("100")) * int64_t(remitted));
        EXPECT_GE(remitted, 59);
    }
}
