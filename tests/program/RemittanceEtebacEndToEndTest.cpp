// A bills remittance sent through the bank communication program from the main menu of the
// running program, then cancelled from the menu: the file in the simulator's outbox, the payment
// stamped, then freed again.
#include "RunningProgram.h"

#include "app/startup/ui/NamedWindows.h"
#include "business/ClsJournal.h"
#include "grid/Scroll.h"
#include "grid/ui/ScrollWidget.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"
#include "platform/win/PrivateProfile.h"
#include "receivables/ClsReg.h"
#include "transfer/TransferWriter.h"
#include "remittance/ui/FrmRemi2.h"
#include "remittance/ui/FrmRemiBqe.h"
#include "remittance/ui/RemittanceEditWindows.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using fo::receivables::ClsReg;
using fo::vb::Currency;
using fo::vb::Variant;

namespace {

class RemittanceEtebacEndToEndTest : public fotest::RunningProgram {
protected:
    static qint32 addBill()
    {
        fo::business::ClsJournal bank;
        EXPECT_TRUE(bank.Init("BQ1"));
        bank.setVDomi("BP ALSACE STRASBOURG");
        // Index 0 is left empty so that rib[i] lines up with setVRib's positions 1 to 4, the only
        // ones the loop writes.
        const QStringList rib { "", "30004", "00123", "12345678901", "86" };
        for (int i = 1; i <= 4; ++i)
            bank.setVRib(i, rib[i]);
        bank.setVEmet("123456");
        bank.setVTranspac("ABONNE0042");
        // The parameter card is "LCR" padded with spaces to a fixed 72 characters.
        bank.setVCarteParametreLCR(QString("LCR").leftJustified(72, ' '));
        // Maj must report MajWritten for bank journal BQ1 to exist; the remittance window below
        // selects it by that code.
        EXPECT_EQ(bank.Maj(), fo::business::MajWritten) << bank.Erreur().toStdString();

        ClsReg reg;
        fo::receivables::PaymentKeys keys;
        keys.typeTiers = "C";
        EXPECT_TRUE(reg.Init(0, keys));
        reg.setVProvApp("E");
        reg.setVCode("DUPONT");
        reg.setVCompte("411DUPON");
        reg.setVModeP("L");
        reg.setVJournal("BQ1");
        reg.setVCodeDev("E");
        // The bill is dated three days before today and falls due 40 days after it, both counted
        // from Today's serial day number.
        reg.setVDateR(Variant(fo::vb::Date(fo::vb::Today().serial() - 3)));
        reg.setVDateE(Variant(fo::vb::Date(fo::vb::Today().serial() + 40)));
        reg.setVDomi("CIC STRASBOURG");
        const QStringList payer { "", "30002", "00450", "00001234567", "31" };
        for (int i = 1; i <= 4; ++i)
            reg.setVRib(i, payer[i]);
        // Currency::parse is dereferenced without a check, so the literal must stay a parseable
        // amount.
        reg.setVMtDev(*Currency::parse(QString("1234.50")));
        EXPECT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
        // vNumRgl is read after Maj, so it is the number stored with the bill; the tests use it to
        // find the bill's row in Reglement and in the selection grid.
        return reg.vNumRgl();
    }
};

TEST_F(RemittanceEtebacEndToEndTest, BillsSentThroughTheLinkThenCancelled)
{
    QTemporaryDir outbox;
    // The outbox path is handed to the simulator through the environment, and the test later reads
    // LCR.BNQ from that folder as the file that was sent.
    qputenv("FO_ETEBAC_OUTBOX", outbox.path().toLocal8Bit());
    // No FO_ETEBAC_MODE is left over from another test, so the simulator runs without the exit:3
    // mode that the later tests set.
    qunsetenv("FO_ETEBAC_MODE");
    // Writing Programme in the ETEBAC section of Vestrel.ini points the program at the simulator
    // (FO_ETEBACSIM) as its communication program.
    fo::win::PrivateProfile(data + "Vestrel.ini").write("ETEBAC", "Programme", FO_ETEBACSIM);
    QStringList messages;
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        ASSERT_TRUE(db);
        const qint32 bill = addBill();
        // Every modal widget shown during the run goes through this handler. It marks the bill's
        // line in the selection window and validates it; it records any message box and answers it
        // with "Oui", or else with its first button. Returning false leaves a widget it does not
        // recognise unanswered.
        answer = [&](QWidget* w) {
            if (auto* selection = qobject_cast<fo::remittance::FrmRemi2*>(w)) {
                fo::grid::Scroll& s = selection->grid()->scroll();
                // Grid lines are numbered from 1. Only the line whose NumRGL equals the new bill
                // is marked, so other bills in the company stay out of the remittance.
                for (int line = 1; line <= selection->rowCount(); ++line)
                    if (s.DonneeL(line, "NumRGL").toLong() == bill)
                        selection->setMarked(line, true);
                selection->Valider();
                // The window is closed only if validating it did not already close it.
                if (selection->isVisible())
                    selection->close();
                return true;
            }
            const QString text = messageText(w);
            if (text.isEmpty())
                return false;
            messages << text;
            return fo::forms::ModalAnswer::caption("Oui").apply(w) || fo::forms::ModalAnswer::position(1).apply(w);
        };
        // "Remises en Banque", "LCR", "Escompte".
        menu.RunItem("Quotbl", 0);
        // The menu item opens its window through the registry, which finds it by the properties
        // TypeModeP "L" and TypeRem "E".
        auto* window = qobject_cast<fo::remittance::FrmRemiBqe*>(
            fo::app::NamedWindowRegistry::instance().findOpen("FrmRemiBqe", { { "TypeModeP", "L" }, { "TypeRem", "E" } }));
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        // The number is read before Valider, so it is the number the remittance is expected to
        // receive.
        const qint32 number = window->NumRem();
        window->Saisie(1)->setText("BQ1");
        // findData looks the entry up by its data "E" and not by its position, so the choice does
        // not depend on the list's order.
        window->Choix(12)->setCurrentIndex(window->Choix(12)->findData("E"));
        window->Saisie(4)->setValue(Variant(fo::vb::Date(fo::vb::Today().serial() + 60)));
        window->Valider();
        window->close();

        // count is read here as a scalar: it yields the NumRemise stamped on the bill, which must
        // equal the remittance number.
        EXPECT_EQ(count(*db, QString("SELECT NumRemise FROM Reglement WHERE NumRgl = %1").arg(bill)), number)
            << messages.join("\n").toStdString();
        EXPECT_EQ(count(*db, QString("SELECT Count(*) FROM Remise WHERE Numero = %1").arg(number)), 1);
        QFile sent(outbox.path() + "/LCR.BNQ");
        ASSERT_TRUE(sent.open(QIODevice::ReadOnly)) << messages.join("\n").toStdString();
        // The sent file must hold exactly 3 records of 160 bytes each, 480 bytes in all.
        EXPECT_EQ(sent.size(), 3 * 160);
        // The exchange parameters are kept per station: the company folder, then "ETEBAC", then
        // the station number, then ".ini".
        const QString parameters = fo::core::programState().companyFolder + "ETEBAC"
            + fo::core::stationState().stationNumber + ".ini";
        fo::win::PrivateProfile exchange(parameters);
        EXPECT_EQ(exchange.read("ETEBAC", "CarteParametre"), "A   0160LCR");
        EXPECT_EQ(exchange.read("ETEBAC", "NumeroAbonne"), "ABONNE0042");
        EXPECT_EQ(exchange.read("ETEBAC", "TypeAction"), "L");
        // The link's file stays with the company, in the remittance's own folder, until cancelled.
        const QString kept = fo::core::programState().companyFolder + QString("Remises/Remise-%1").arg(number);
        EXPECT_TRUE(QFile::exists(kept + "/LCR.BNQ"));
        // FichierAssocie names the kept copy with native separators, not the file in the outbox.
        EXPECT_EQ(exchange.read("ETEBAC", "FichierAssocie"), QDir::toNativeSeparators(kept + "/LCR.BNQ"));

        // "Remises en Banque", "Suppression".
        menu.RunItem("QuotB", 9);
        auto* cancel = qobject_cast<fo::remittance::FrmRemiDel*>(
            fo::app::NamedWindowRegistry::instance().findOpen("FrmRemiDel"));
        ASSERT_NE(cancel, nullptr) << menu.statusMessage().toStdString();
        // The deletion window is given the number of the remittance sent above.
        cancel->Saisie(0)->setValue(Variant(number));
        cancel->Valider();
        cancel->close();
        // After cancellation the bill's NumRemise reads 0 and no Remise row with that number
        // remains.
        EXPECT_EQ(count(*db, QString("SELECT NumRemise FROM Reglement WHERE NumRgl = %1").arg(bill)), 0);
        EXPECT_EQ(count(*db, QString("SELECT Count(*) FROM Remise WHERE Numero = %1").arg(number)), 0);
        EXPECT_TRUE(messages.join("|").contains(QString("Remise N°%1 annulée.").arg(number)))
            << messages.join("\n").toStdString();
        // The check is on the folder and not on the file: cancelling removes the whole
        // Remise-<number> folder.
        EXPECT_FALSE(QFile::exists(kept)) << "the cancelled remittance's folder is removed";
    });
    // The variable is cleared after run returns so that the next test starts without this outbox.
    qunsetenv("FO_ETEBAC_OUTBOX");
}

// The remittance is committed before the file goes: when the program dies, the user is offered to
// send again, to cancel the remittance or to leave it; cancelled, nothing of it remains.
TEST_F(RemittanceEtebacEndToEndTest, AProgramThatDiesLeavesTheRemittanceToSendAgainOrCancel)
{
    QTemporaryDir outbox;
    qputenv("FO_ETEBAC_OUTBOX", outbox.path().toLocal8Bit());
    // The program files the file and writes a verdict of success, then exits with status 3.
    qputenv("FO_ETEBAC_MODE", "exit:3");
    fo::win::PrivateProfile(data + "Vestrel.ini").write("ETEBAC", "Programme", FO_ETEBACSIM);
    QStringList messages;
    // offers counts how often the "renouveler l'envoi" question is asked; it is checked after run
    // returns.
    int offers = 0;
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        ASSERT_TRUE(db);
        const qint32 bill = addBill();
        // The number of remittances is taken before the sending, so the cancelled one can be shown
        // to leave no row behind.
        const long remittances = count(*db, "SELECT Count(*) FROM Remise");
        answer = [&](QWidget* w) {
            if (auto* selection = qobject_cast<fo::remittance::FrmRemi2*>(w)) {
                fo::grid::Scroll& s = selection->grid()->scroll();
                for (int line = 1; line <= selection->rowCount(); ++line)
                    if (s.DonneeL(line, "NumRGL").toLong() == bill)
                        selection->setMarked(line, true);
                selection->Valider();
                if (selection->isVisible())
                    selection->close();
                return true;
            }
            const QString text = messageText(w);
            if (text.isEmpty())
                return false;
            messages << text;
            // Send again once, then cancel the remittance.
            if (text.contains("renouveler l'envoi"))
                return fo::forms::ModalAnswer::position(++offers == 1 ? 1 : 2).apply(w);
            return fo::forms::ModalAnswer::position(1).apply(w);
        };
        menu.RunItem("Quotbl", 0);
        auto* window = qobject_cast<fo::remittance::FrmRemiBqe*>(
            fo::app::NamedWindowRegistry::instance().findOpen("FrmRemiBqe", { { "TypeModeP", "L" }, { "TypeRem", "E" } }));
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        window->Saisie(1)->setText("BQ1");
        window->Choix(12)->setCurrentIndex(window->Choix(12)->findData("E"));
        window->Saisie(4)->setValue(Variant(fo::vb::Date(fo::vb::Today().serial() + 60)));
        window->Valider();
        window->close();
        // After cancellation the bill carries no remittance number and the Remise table is back to
        // its earlier count.
        EXPECT_EQ(count(*db, QString("SELECT NumRemise FROM Reglement WHERE NumRgl = %1").arg(bill)), 0);
        EXPECT_EQ(count(*db, "SELECT Count(*) FROM Remise"), remittances);
        // An empty list of Remise-* folders shows the kept file and its folder are gone as well.
        EXPECT_EQ(QDir(fo::core::programState().companyFolder + "Remises").entryList({ "Remise-*" }, QDir::Dirs),
            QStringList {})
            << "the file and its folder are removed";
    });
    // These checks run after run returns, over every message collected during it, including the
    // exit code reported as "code 3".
    EXPECT_EQ(offers, 2) << messages.join("\n").toStdString();
    EXPECT_TRUE(messages.join("|").contains("Un problème est survenu lors de l'envoi du fichier")) << messages.join("\n").toStdString();
    EXPECT_TRUE(messages.join("|").contains("annulée")) << messages.join("\n").toStdString();
    EXPECT_TRUE(messages.join("|").contains("code 3")) << messages.join("\n").toStdString();
    qunsetenv("FO_ETEBAC_MODE");
    qunsetenv("FO_ETEBAC_OUTBOX");
}

// "Plus tard": the remittance stands with its file kept. The next opening of the company says it
// was never sent, and "Remises en Banque", "Renvoi des fichiers non transmis" sends it.
TEST_F(RemittanceEtebacEndToEndTest, AFileLeftForLaterIsToldAtTheNextOpeningAndSentFromTheMenu)
{
    QTemporaryDir outbox;
    qputenv("FO_ETEBAC_OUTBOX", outbox.path().toLocal8Bit());
    qputenv("FO_ETEBAC_MODE", "exit:3");
    fo::win::PrivateProfile(data + "Vestrel.ini").write("ETEBAC", "Programme", FO_ETEBACSIM);
    QStringList messages;
    // These are declared outside run because the second run, which reopens the company, needs
    // them.
    qint32 number = 0;
    qint32 bill = 0;
    QString kept;
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        ASSERT_TRUE(db);
        bill = addBill();
        answer = [&](QWidget* w) {
            if (auto* selection = qobject_cast<fo::remittance::FrmRemi2*>(w)) {
                fo::grid::Scroll& s = selection->grid()->scroll();
                for (int line = 1; line <= selection->rowCount(); ++line)
                    if (s.DonneeL(line, "NumRGL").toLong() == bill)
                        selection->setMarked(line, true);
                selection->Valider();
                if (selection->isVisible())
                    selection->close();
                return true;
            }
            const QString text = messageText(w);
            if (text.isEmpty())
                return false;
            messages << text;
            // "Plus tard".
            if (text.contains("renouveler l'envoi"))
                return fo::forms::ModalAnswer::position(3).apply(w);
            return fo::forms::ModalAnswer::position(1).apply(w);
        };
        menu.RunItem("Quotbl", 0);
        auto* window = qobject_cast<fo::remittance::FrmRemiBqe*>(
            fo::app::NamedWindowRegistry::instance().findOpen("FrmRemiBqe", { { "TypeModeP", "L" }, { "TypeRem", "E" } }));
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        number = window->NumRem();
        window->Saisie(1)->setText("BQ1");
        window->Choix(12)->setCurrentIndex(window->Choix(12)->findData("E"));
        window->Saisie(4)->setValue(Variant(fo::vb::Date(fo::vb::Today().serial() + 60)));
        window->Valider();
        window->close();
        EXPECT_EQ(count(*db, QString("SELECT NumRemise FROM Reglement WHERE NumRgl = %1").arg(bill)), number)
            << messages.join("\n").toStdString();
        kept = fo::core::programState().companyFolder + QString("Remises/Remise-%1/LCR.BNQ").arg(number);
        EXPECT_TRUE(QFile::exists(kept));
    });
    // Without this question the remittance was never left waiting, and the second run would test
    // nothing.
    ASSERT_TRUE(messages.join("|").contains("renouveler l'envoi")) << messages.join("\n").toStdString();
    // What the dead program left in its outbox is no proof of a sending.
    QFile::remove(outbox.path() + "/LCR.BNQ");
    qunsetenv("FO_ETEBAC_MODE");
    // What killed runs left beside their commits goes as the company opens.
    const QString companyFolder = QFileInfo(kept).absolutePath() + "/../../";
    // These are stray files of the kind a killed station leaves: a compaction temporary and a
    // partial copy under Remises. Opening the company is expected to delete both.
    const QStringList leftovers { companyFolder + "~Vestrel.mdb.compact", companyFolder + "Remises/~Remise-99.LCR.BNQ.a1B2c3" };
    for (const QString& path : leftovers) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("left by a killed station");
    }
    // A transfer killed once its new file was in place, before its marks: the package may read
    // the company folder before anybody transfers again.
    {
        // ECRZZ.DAT is one record long, and a journal line lists it with its size, as a transfer
        // cut off after placing the file would leave it.
        QFile placed(companyFolder + "ECRZZ.DAT");
        ASSERT_TRUE(placed.open(QIODevice::WriteOnly));
        placed.write(QByteArray(fo::transfer::DatRecordLength, 'x'));
        QFile journal(companyFolder + fo::transfer::TransferJournalName);
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
        journal.write("a-dead-run\nECRZZ.DAT\t0\t0\t0\t" + QByteArray::number(fo::transfer::DatRecordLength) + "\n");
        // A restore killed between its swap and the removal of the files it set aside.
        QDir().mkpath(companyFolder + "TransfertsEcartes-20261212-183005");
        for (const char* name : { "ECRZY.DAT", "TransfertsEcartes-20261212-183005/ECRZY.DAT", "TransfertsEcartes-20261212-183005/~EnAttente" }) {
            QFile f(companyFolder + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(name).endsWith("~EnAttente") ? "" : "later records");
        }
    }

    // Clearing first means that atOpening holds only what the reopening of the company showed.
    messages.clear();
    QStringList atOpening;
    QStringList afterSending;
    run([&](fo::app::frmMenu& menu) {
        // The messages are copied at the very start of the callback, so they are exactly those
        // shown while the company was opening.
        atOpening = messages;
        // Every stray file, the placed transfer file, its journal and the top-level ECRZY.DAT must
        // be gone once the company is open.
        for (const QString& path : leftovers + QStringList { companyFolder + "ECRZZ.DAT", companyFolder + fo::transfer::TransferJournalName,
                                          companyFolder + "ECRZY.DAT" })
            EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
        auto db = company();
        ASSERT_TRUE(db);
        // Menu item 11 of QuotB resends the remittances whose file was never transmitted; the
        // simulator now runs without exit:3.
        menu.RunItem("QuotB", 11);
        QFile sent(outbox.path() + "/LCR.BNQ");
        ASSERT_TRUE(sent.open(QIODevice::ReadOnly)) << messages.join("\n").toStdString();
        EXPECT_EQ(sent.size(), 3 * 160);
        // The resend copies the kept file and leaves it in place; the bill keeps its remittance
        // number.
        EXPECT_TRUE(QFile::exists(kept)) << "the file stays with its remittance";
        EXPECT_EQ(count(*db, QString("SELECT NumRemise FROM Reglement WHERE NumRgl = %1").arg(bill)), number);
        // Sent: nothing is waiting any more.
        messages.clear();
        menu.RunItem("QuotB", 11);
        afterSending = messages;
    });
    // The expected notice names the kept file with native separators, matching how it is shown to
    // the user.
    const QString word = QString("La remise N° %1 est enregistrée, mais son fichier %2 n'a pas été transmis à votre banque.")
                             .arg(number)
                             .arg(QDir::toNativeSeparators(kept));
    EXPECT_TRUE(atOpening.join("|").contains(word)) << atOpening.join("\n").toStdString();
    // The list must be exactly this one message: with nothing left waiting, no other dialog may
    // appear.
    EXPECT_EQ(afterSending, QStringList { "Aucune remise n'attend l'envoi de son fichier." });
    qunsetenv("FO_ETEBAC_OUTBOX");
}

} // namespace
