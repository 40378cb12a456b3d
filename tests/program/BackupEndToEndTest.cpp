// The demo company backed up from the main menu with the standard method, changed, then restored:
// the change is gone, a kept bank file is back, the customer's balance in the master application
// agrees with the restored payments again, and the program works on the restored company.
#include "RunningProgram.h"

#include "DemoStation.h"

#include "admin/backup/ZipArchive.h"
#include "admin/ui/FrmSauveResto2.h"
#include "app/company/CompanyFolders.h"
#include "app/company/ui/frmChoixSoc.h"
#include "platform/forms/StdBout.h"
#include "receivables/RestoredBalances.h"

#include <QComboBox>
#include <QDir>
#include <QListWidget>

namespace {

class BackupEndToEndTest : public fotest::RunningProgram {};

TEST_F(BackupEndToEndTest, ARowChangedAfterABackupIsBackAsItWasOnceRestored)
{
    QTemporaryDir medium;
    const QString folder = medium.path() + "/sauvegardes";
    ASSERT_TRUE(QDir().mkpath(folder));
    // Listed before DEMO: the choice offers the restored company, not the first one.
    ASSERT_EQ(fo::app::CreateCompanyFolder(data, "ABC", "Autre SARL"), "");
    QStringList windows;
    QStringList messages;
    QString chosenAtOpening;
    answer = [&](QWidget* w) {
        if (auto* backup = qobject_cast<fo::admin::FrmSauveResto2*>(w)) {
            windows << backup->windowTitle();
            // The standard method on the folder typed as the medium.
            backup->ListeMethode->setCurrentRow(0);
            backup->Drive1->setCurrentText(folder);
            backup->Bouton[1]->click();
            if (backup->isVisible())
                backup->close();
            return true;
        }
        if (auto* choice = qobject_cast<fo::app::frmChoixSoc*>(w)) {
            windows << choice->objectName();
            if (QListWidgetItem* current = choice->LstSoc->currentItem())
                chosenAtOpening = current->text().left(8).trimmed();
            const auto found = choice->LstSoc->findItems("DEMO", Qt::MatchContains);
            if (found.isEmpty())
                return false;
            choice->LstSoc->setCurrentItem(found.first());
            choice->btnValider->click();
            if (choice->isVisible())
                choice->close();
            return true;
        }
        const QString text = messageText(w);
        if (text.isEmpty() || w->windowTitle() == fo::core::appState().title)
            return false;
        messages << text;
        if (text.contains("restaurée puis fermée"))
            windows << "closed-after-restore";
        return fo::forms::ModalAnswer::position(1).apply(w);
    };
    QString before;
    QString restored;
    QString companyAfter;
    bool menusAfter = false;
    qsizetype listsBefore = -1, listsAfter = -1;
    QString kept;
    QByteArray keptAfter;
    const QString balanceSql = "SELECT Solde FROM Client WHERE Code = 'DUPONT'";
    fo::vb::Currency balanceSaved, balancePaid, balanceRestored;
    run([&](fo::app::frmMenu& menu) {
        const QString sql = "SELECT Libelle FROM Reglement WHERE NumRgl = (SELECT Min(NumRgl) FROM Reglement)";
        ASSERT_TRUE(company());
        before = scalar(*company(), sql).toString();
        ASSERT_FALSE(before.isEmpty());

        // A bank file kept for a later sending travels with the company.
        kept = fo::core::programState().companyFolder + "Remises/Remise-7/LCR.BNQ";
        ASSERT_TRUE(QDir().mkpath(QFileInfo(kept).absolutePath()));
        {
            QFile file(kept);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("0360LCR kept");
        }

        menu.RunItem("UtilS", 0);
        ASSERT_TRUE(QFile::exists(folder + "/DEMO.zip")) << messages.join("\n").toStdString();
        // The open company's lock files stay out of the archive.
        EXPECT_TRUE(QFile::exists(fo::core::programState().companyFolder + "Vestrel.ldb"));
        const QStringList entries = fo::admin::ZipArchive::list(folder + "/DEMO.zip");
        EXPECT_TRUE(entries.contains("Vestrel.mdb")) << entries.join(",").toStdString();
        for (const QString& entry : entries)
            EXPECT_FALSE(entry.endsWith(".ldb", Qt::CaseInsensitive) || entry.endsWith(".lock", Qt::CaseInsensitive)) << entry.toStdString();
        ASSERT_TRUE(QDir(fo::core::programState().companyFolder + "Remises").removeRecursively());
        ASSERT_TRUE(company()) << "the company is open again after the backup";

        balanceSaved = amount(*master(), balanceSql);
        // A payment after the backup posts to the customer's balance; the restore takes it away.
        ASSERT_EQ(fotest::PayDupontByTransfer(3), "");
        balancePaid = amount(*master(), balanceSql);
        ASSERT_NE(balancePaid, balanceSaved);

        company()->Execute("UPDATE Reglement SET Libelle = 'Modifié après la sauvegarde' "
                           "WHERE NumRgl = (SELECT Min(NumRgl) FROM Reglement)");
        ASSERT_EQ(scalar(*company(), sql).toString(), "Modifié après la sauvegarde");

        // A list of the company replaced goes with it.
        menu.RunItem("Ech", 0);
        listsBefore = fo::core::visibleFrames(menu.mdiArea()).size();
        menu.RunItem("UtilS", 1);
        listsAfter = fo::core::visibleFrames(menu.mdiArea()).size();
        companyAfter = fo::core::programState().companyCode;
        ASSERT_TRUE(company()) << messages.join("\n").toStdString();
        restored = scalar(*company(), sql).toString();
        balanceRestored = amount(*master(), balanceSql);
        QFile file(kept);
        if (file.open(QIODevice::ReadOnly))
            keptAfter = file.readAll();
        menusAfter = menu.menuItem("Main", 1004)->isEnabled();
    });
    // The company closed by the restore is said so, then offered first in the choice.
    EXPECT_EQ(windows, QStringList({ "Sauvegarde", "Restauration", "closed-after-restore", "frmChoixSoc" }));
    EXPECT_TRUE(messages.join("\n").contains("La société DEMO a été restaurée puis fermée.")) << messages.join("\n").toStdString();
    EXPECT_EQ(chosenAtOpening, "DEMO");
    EXPECT_TRUE(messages.contains("La sauvegarde est terminée")) << messages.join("\n").toStdString();
    EXPECT_TRUE(messages.contains("La restauration est terminée.")) << messages.join("\n").toStdString();
    // A folder is no drive: no disk to insert.
    EXPECT_FALSE(messages.join("\n").contains("disquette")) << messages.join("\n").toStdString();
    EXPECT_EQ(restored, before);
    EXPECT_EQ(balanceRestored, balanceSaved) << "the balance keeps a payment the restore took away";
    EXPECT_EQ(keptAfter, "0360LCR kept") << kept.toStdString();
    EXPECT_EQ(companyAfter, "DEMO");
    EXPECT_TRUE(menusAfter);
    EXPECT_EQ(listsBefore, 1);
    EXPECT_EQ(listsAfter, 0);
    // Nothing of the swap is left beside the company.
    const QStringList left = QDir(data).entryList({ "DEMO.*" }, QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, QStringList()) << left.join(",").toStdString();
}

// A restore refused (an archive that is none) replaced nothing: the company stays open and no
// message says it was restored and closed.
TEST_F(BackupEndToEndTest, ARefusedRestoreLeavesTheCompanyOpen)
{
    QTemporaryDir medium;
    const QString folder = medium.path() + "/sauvegardes";
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile archive(folder + "/DEMO.zip");
        ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
        archive.write("not an archive");
    }
    QStringList windows;
    QStringList messages;
    answer = [&](QWidget* w) {
        if (auto* backup = qobject_cast<fo::admin::FrmSauveResto2*>(w)) {
            windows << backup->windowTitle();
            backup->ListeMethode->setCurrentRow(0);
            backup->Drive1->setCurrentText(folder);
            backup->Bouton[1]->click();
            if (backup->isVisible())
                backup->close();
            return true;
        }
        if (auto* choice = qobject_cast<fo::app::frmChoixSoc*>(w)) {
            windows << choice->objectName();
            choice->close();
            return true;
        }
        const QString text = messageText(w);
        if (text.isEmpty() || w->windowTitle() == fo::core::appState().title)
            return false;
        messages << text;
        return fo::forms::ModalAnswer::position(1).apply(w);
    };
    QString companyAfter;
    bool openAfter = false;
    run([&](fo::app::frmMenu& menu) {
        menu.RunItem("UtilS", 1);
        companyAfter = fo::core::programState().companyCode;
        openAfter = company() != nullptr;
    });
    const std::string said = messages.join("\n").toStdString();
    EXPECT_TRUE(messages.join("\n").contains("La restauration est annulée.")) << said;
    EXPECT_FALSE(messages.join("\n").contains("restaurée")) << said;
    EXPECT_EQ(windows, QStringList({ "Restauration" }));
    EXPECT_EQ(companyAfter, "DEMO");
    EXPECT_TRUE(openAfter);
}

// A restore killed once the restored company took the place of the old one, before its balance
// postings: the restored database holds the note of what the replaced data had posted, the
// balances still agree with that. The program's next opening posts the difference once.
TEST_F(BackupEndToEndTest, TheOpeningPostsWhatAKilledRestoreNoted)
{
    const QString balanceSql = "SELECT Solde FROM Client WHERE Code = 'DUPONT'";
    fo::vb::Currency noted, paid, reopened;
    long notesLeft = -1;
    run([&](fo::app::frmMenu&) {
        const fo::receivables::PostedBalances before = fo::receivables::ReadPostedBalances();
        noted = amount(*master(), balanceSql);
        ASSERT_EQ(fotest::PayDupontByTransfer(3), "");
        paid = amount(*master(), balanceSql);
        ASSERT_NE(paid, noted);
        // The payment's data restored, its posting not yet made.
        master()->Execute("UPDATE Client SET Solde = " + QString(noted.toString()).replace(',', '.') + " WHERE Code = 'DUPONT'");
        fo::receivables::NotePendingBalances(fo::core::programState().companyFolder + "Vestrel.mdb", before);
    });
    for (int opening = 0; opening < 2; ++opening)
        run([&](fo::app::frmMenu&) {
            reopened = amount(*master(), balanceSql);
            notesLeft = count(*company(), "SELECT Count(*) FROM SoldesRestauration");
        });
    EXPECT_EQ(reopened, paid) << "posted at the opening, once";
    EXPECT_EQ(notesLeft, 0);
}

} // namespace
