// From the main menu of the running program on the demo company: a run of supplier cheque
// letters that prints and pays, the purge of settled due dates with its compaction, and the
// accounting journal printed without transferring.
#include "RunningProgram.h"

#include "admin/ui/frmPurge.h"
#include "app/startup/ui/NamedWindows.h"
#include "grid/Colonne.h"
#include "grid/LayoutStore.h"
#include "grid/Scroll.h"
#include "grid/ui/ScrollWidget.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdCoche.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Format.h"
#include "receivables/ui/FrmLettre.h"
#include "report/outputs/OutputDevice.h"
#include "report/engine/ReportServices.h"
#include "report/ui/FrmSauvDonnees.h"
#include "report/ui/frmParaMasque.h"
#include "report/ui/frmVisu.h"
#include "transfer/ui/frmEditJou.h"
#include "core/ui/WindowHost.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>
#include <QTest>

using fo::vb::Currency;
using fo::vb::Variant;

namespace {

// Report output device that keeps only text draws, appending each drawn string in draw order to
// the list it was given; the list is held by reference, so it must outlive the device.
class TextDevice : public fo::report::NullDevice {
public:
    explicit TextDevice(QStringList& texts) : m_texts(texts) { }
    // Position, font, flags and clip are discarded: the tests can check which strings a report
    // printed and in what order, but not where they stood on the page.
    void drawText(int, int, const QString& text, const fo::report::DeviceFont&, int, const QRect&) override { m_texts << text; }

private:
    QStringList& m_texts;
};

// Factory put in place of the report services' own: every device it creates writes into the one
// texts list, whatever printer or flag was asked for, so several letters printed in one run pile
// up in a single list.
class TextDevices : public fo::report::OutputDeviceFactory {
public:
    std::unique_ptr<fo::report::OutputDevice> create(const QString&, const fo::report::PrinterTriple&, bool) override
    {
        return std::make_unique<TextDevice>(texts);
    }
    // Shared by every TextDevice this factory creates; as a fixture member it lives as long as the
    // test, which covers the reference each device keeps.
    QStringList texts;
};

// Printer list with one fixed printer, so report runs find a printer and a default whatever
// printers the machine running the tests has.
class LettersPrinter : public fo::report::PrinterList {
public:
    // The only printer listed is the default one, which keeps printers() and defaultPrinter() in
    // agreement.
    std::vector<fo::report::PrinterTriple> printers() const override { return { defaultPrinter() }; }
    fo::report::PrinterTriple defaultPrinter() const override
    {
        return { QStringLiteral("Laser"), QStringLiteral("cups"), QStringLiteral("LPT1") };
    }
};

// Runs the program on the demo company; captureReports swaps the global report services' devices
// and printers for the fixture's own, and TearDown puts the saved ones back.
class LettersPurgeJournalEndToEndTest : public fotest::RunningProgram {
protected:
    TextDevices devices;
    LettersPrinter printers;

    // Values the global report services held before captureReports; written back only when
    // captured is set, so a test that never captures leaves them untouched.
    fo::report::OutputDeviceFactory* savedDevices = nullptr;
    fo::report::PrinterList* savedPrinters = nullptr;
    bool captured = false;

    // The report run prints into texts.
    void captureReports()
    {
        // The flag is set before the swap so that TearDown always restores once the services have
        // been changed.
        captured = true;
        savedDevices = fo::report::reportServices().devices;
        savedPrinters = fo::report::reportServices().printers;
        fo::report::reportServices().devices = &devices;
        fo::report::reportServices().printers = &printers;
    }
    // Restores the report services before the base TearDown, so the global services never keep
    // pointers to this fixture's devices and printers once the fixture is destroyed.
    void TearDown() override
    {
        if (captured) {
            fo::report::reportServices().devices = savedDevices;
            fo::report::reportServices().printers = savedPrinters;
        }
        RunningProgram::TearDown();
    }

    // Query text from a UTF-8 literal, so accented table and column names reach the database as
    // written.
    static QString sql(const char* text) { return QString::fromUtf8(text); }
};

} // namespace

// Chooses every open supplier cheque, prints the letters into the captured text and writes the
// payments, then checks one payment per supplier, the amounts paid, the journal's next cheque
// number and the totals printed on the letters.
TEST_F(LettersPurgeJournalEndToEndTest, ChequeLettersPrintThenPayEachSupplierOnce)
{
    QStringList messages;
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        ASSERT_TRUE(db);
        captureReports();
        // Counted before the run so that the payments written can be told from those the demo
        // already holds.
        const long paymentsBefore = count(*db, sql("SELECT Count(*) FROM Reglement"));
        // Each box with a message text is recorded and answered with its button at position 1; a
        // window with no text is left to the program by returning false.
        answer = [&](QWidget* w) {
            const QString text = messageText(w);
            if (text.isEmpty())
                return false;
            messages << text;
            return fo::forms::ModalAnswer::position(1).apply(w);
        };
        // "Règlements", "Lettres chèques".
        menu.RunItem("regl", 6);
        // The open letters window is found by its TypeEdition parameter; "0" is the kind whose
        // title is checked just below.
        auto* window = qobject_cast<fo::receivables::FrmLettre*>(
            fo::app::NamedWindowRegistry::instance().findOpen("FrmLettre", { { "TypeEdition", "0" } }));
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        EXPECT_EQ(window->windowTitle(), "Edition des lettres chèques");
        ASSERT_GT(window->lstParam->count(), 0) << "the standard cheque letter is installed";
        // Every open cheque of the demo, whatever month: no period.
        window->Saisie[0]->clear();
        window->Saisie[1]->clear();
        window->Saisie[4]->setValue(Variant("Tout"));
        // Today's serial plus 400 is a date 400 days ahead, the serial counting in days.
        window->Saisie[6]->setValue(Variant(fo::vb::Date(fo::vb::Today().serial() + 400)));
        window->CocheEcr->setValue(1);
        // Journal BQ1 and first cheque 000700 are what the query below uses to pick out this run's
        // payments.
        window->Saisie[7]->setValue(Variant("BQ1"));
        window->Saisie[8]->setValue(Variant("000700"));
        // "I" sends the letters to the printer, here the captured text devices; the on-screen
        // scenario uses "E" for a preview instead.
        window->Saisie[9]->setValue(Variant("I"));
        // Valider returns false when the criteria are refused; the messages recorded by the
        // handler explain why.
        ASSERT_TRUE(window->Valider()) << messages.join("\n").toStdString();
        fo::receivables::FrmLettre2* choice = window->choice();
        ASSERT_NE(choice, nullptr);
        ASSERT_GT(choice->count(), 0) << "the demo has open supplier cheques";
        // Selects the listed cheques, so each line of the run below is paid.
        choice->ToggleSelection();
        QStringList suppliers;
        Currency expected;
        // expected sums what remains due on each line and suppliers keeps each account once: three
        // lines on two suppliers give two payments whose amounts add up to the three remainders.
        for (const auto& line : window->run().lines) {
            expected += line.remaining;
            if (!suppliers.contains(line.compte))
                suppliers << line.compte;
        }
        // Validating the choice prints the letters into the captured devices and writes the
        // payments.
        choice->Valider();

        const auto& generated = window->lastGeneration();
        // leftOut names each document the generation did not pay; it must be empty for the counts
        // below to hold.
        EXPECT_TRUE(generated.leftOut.isEmpty()) << generated.leftOut.join("\n").toStdString();
        EXPECT_EQ(generated.payments, suppliers.size());
        EXPECT_EQ(count(*db, sql("SELECT Count(*) FROM Reglement")), paymentsBefore + suppliers.size());
        // Template whose %1 takes the column expression; it keeps only this run's payments:
        // journal BQ1, cheques 000700 to 000799, supplier payments (TypeTiers 'F').
        const QString mine = sql("SELECT %1 FROM Reglement WHERE Journal = 'BQ1' AND Cheque BETWEEN '000700' AND '000799' AND TypeTiers = 'F'");
        EXPECT_EQ(amount(*db, mine.arg("Sum(MontantDev)")), expected);
        // The linked amounts summed equal the payments summed, so each payment is wholly spread on
        // its links.
        EXPECT_EQ(amount(*db, mine.arg("Sum(montantpointe)")), expected) << "every payment is its links";
        // count returns the query's value, here the journal's next cheque number: starting from
        // 000700, two suppliers leave it at 702.
        EXPECT_EQ(count(*db, sql("SELECT Cheque FROM Journaux WHERE Code = 'BQ1'")), 700 + suppliers.size());
        // The form's cheque field moves on too, zero-padded to six digits: 702 shows as "000702".
        EXPECT_EQ(window->Saisie[8]->value().toString(), QString("%1").arg(700 + suppliers.size(), 6, 10, QChar('0')));
        // The letters printed the amounts that were paid.
        EXPECT_TRUE(devices.texts.contains("Total réglé")) << devices.texts.join("|").toStdString();
        EXPECT_TRUE(devices.texts.contains("000700"));
        QStringList printedTotals, paidTotals;
        // The text drawn right after each "Total réglé" label is taken as that letter's total; the
        // i + 1 bound stops on a label that is the last text drawn.
        for (qsizetype i = devices.texts.indexOf("Total réglé"); i >= 0 && i + 1 < devices.texts.size();
             i = devices.texts.indexOf("Total réglé", i + 1))
            printedTotals << devices.texts[i + 1];
        // Each payment's own amount, formatted as the letters show it, so printed and paid totals
        // compare as strings.
        auto paid = db->OpenRecordset(mine.arg("MontantDev"), fo::dao::dbOpenSnapshot);
        for (; !paid->isEOF(); paid->MoveNext())
            paidTotals << fo::vb::Format(paid->value(0), "#,##0.00");
        // Both lists are sorted because the letters and the recordset need not come in the same
        // order.
        printedTotals.sort();
        paidTotals.sort();
        EXPECT_EQ(printedTotals, paidTotals) << "each letter's total is its payment";
        window->close();
    });
}

// Dates far from today as the period: the fields show two digits of their years, the documents
// are chosen on the whole dates. On a demo of its own: the other scenarios pay the cheque letters.
class LettersPeriodEndToEndTest : public LettersPurgeJournalEndToEndTest { };

// A period from 1900 to 2099 covers every demo document only if the choice uses the whole dates
// rather than the two-digit years the fields show; at least one cheque must be listed.
TEST_F(LettersPeriodEndToEndTest, APeriodFarFromTodayChoosesTheLettersOnItsWholeDates)
{
    QStringList messages;
    run([&](fo::app::frmMenu& menu) {
        answer = [&](QWidget* w) {
            const QString text = messageText(w);
            if (text.isEmpty())
                return false;
            messages << text;
            return fo::forms::ModalAnswer::position(1).apply(w);
        };
        menu.RunItem("regl", 6);
        auto* window = qobject_cast<fo::receivables::FrmLettre*>(
            fo::app::NamedWindowRegistry::instance().findOpen("FrmLettre", { { "TypeEdition", "0" } }));
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        // Saisie[0] and Saisie[1] bound the period, the fields cleared in the other scenarios to
        // mean no period.
        window->Saisie[0]->setValue(Variant(fo::vb::DateSerial(1900, 1, 1)));
        window->Saisie[1]->setValue(Variant(fo::vb::DateSerial(2099, 12, 31)));
        window->Saisie[4]->setValue(Variant("Tout"));
        window->Saisie[6]->setValue(Variant(fo::vb::Today()));
        ASSERT_TRUE(window->Valider()) << messages.join("\n").toStdString();
        ASSERT_NE(window->choice(), nullptr);
        EXPECT_GT(window->choice()->count(), 0) << "the demo has open supplier cheques";
        window->close();
    });
}

// On a demo of its own: the cheque letters of the other scenarios are paid there.
class LettersOnScreenEndToEndTest : public LettersPurgeJournalEndToEndTest { };

// Letters previewed on screen write no payment and leave the cheque number alone; the criteria
// saved from that window come back at its next opening and do not reach the bank-transfer letters.
TEST_F(LettersOnScreenEndToEndTest, LettersShownOnScreenPayNothingAndKeepTheirSavedCriteria)
{
    QStringList messages;
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        ASSERT_TRUE(db);
        const long paymentsBefore = count(*db, sql("SELECT Count(*) FROM Reglement"));
        const long chequeBefore = count(*db, sql("SELECT Cheque FROM Journaux WHERE Code = 'BQ1'"));
        answer = [&](QWidget* w) {
            // The save-criteria box gets a name and is validated; every other box is handled as in
            // the other scenarios.
            if (auto* save = qobject_cast<fo::report::FrmSauvDonnees*>(w)) {
                save->Saisie->setText(QStringLiteral("Banque 1 à l'écran"));
                save->btnValider->click();
                return true;
            }
            const QString text = messageText(w);
            if (text.isEmpty())
                return false;
            messages << text;
            return fo::forms::ModalAnswer::position(1).apply(w);
        };
        menu.RunItem("regl", 6);
        auto* window = qobject_cast<fo::receivables::FrmLettre*>(
            fo::app::NamedWindowRegistry::instance().findOpen("FrmLettre", { { "TypeEdition", "0" } }));
        ASSERT_NE(window, nullptr);
        // Bouton[2] and Bouton[3] save and restore the criteria sets; both must be usable for the
        // save below.
        EXPECT_TRUE(window->Bouton[2]->isEnabled());
        EXPECT_TRUE(window->Bouton[3]->isEnabled());
        // Every open cheque of the demo, whatever month: no period.
        window->Saisie[0]->clear();
        window->Saisie[1]->clear();
        window->Saisie[4]->setValue(Variant("Tout"));
        window->Saisie[6]->setValue(Variant(fo::vb::Date(fo::vb::Today().serial() + 400)));
        window->CocheEcr->setValue(1);
        window->Saisie[7]->setValue(Variant("BQ1"));
        window->Saisie[8]->setValue(Variant("000800"));
        // "E" shows the letters in a preview window instead of printing them.
        window->Saisie[9]->setValue(Variant("E"));
        ASSERT_TRUE(window->Valider()) << messages.join("\n").toStdString();
        ASSERT_GT(window->choice()->count(), 0);
        window->choice()->ToggleSelection();
        window->choice()->Valider();
        fo::report::frmVisu* preview = nullptr;
        // The preview is the visible report viewer among the loaded windows; if several are
        // visible, the last one listed is kept.
        for (QWidget* w : fo::core::loadedWindows())
            if (auto* v = qobject_cast<fo::report::frmVisu*>(w); v && v->isVisible())
                preview = v;
        ASSERT_NE(preview, nullptr) << messages.join("\n").toStdString();
        EXPECT_GT(preview->state().pages, 0);
        preview->close();
        // A preview is no payment: nothing written, the cheque numbers untouched.
        EXPECT_EQ(count(*db, sql("SELECT Count(*) FROM Reglement")), paymentsBefore);
        EXPECT_EQ(count(*db, sql("SELECT Cheque FROM Journaux WHERE Code = 'BQ1'")), chequeBefore);
        // The form's cheque field keeps its first number, unlike after a printed run.
        EXPECT_EQ(window->Saisie[8]->value().toString(), "000800");

        // Saves the current criteria through the save box the handler fills in.
        window->Bouton[2]->click();
        window->close();
        // Deleting the closed window now makes the next menu run build a new window, so the fields
        // checked below come from the saved set.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The first set saved is the default one of the cheque letters: it comes back.
        menu.RunItem("regl", 6);
        window = qobject_cast<fo::receivables::FrmLettre*>(
            fo::app::NamedWindowRegistry::instance().findOpen("FrmLettre", { { "TypeEdition", "0" } }));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->CocheEcr->value(), 1);
        EXPECT_EQ(window->Saisie[7]->value().toString(), "BQ1");
        EXPECT_EQ(window->Saisie[8]->value().toString(), "000800");
        EXPECT_EQ(window->Saisie[9]->value().toString(), "E");
        window->close();
        // Another kind of letters keeps its own sets.
        menu.RunItem("regl", 8);
        auto* orders = qobject_cast<fo::receivables::FrmLettre*>(
            fo::app::NamedWindowRegistry::instance().findOpen("FrmLettre", { { "TypeEdition", "2" } }));
        ASSERT_NE(orders, nullptr);
        EXPECT_NE(orders->Saisie[9]->value().toString(), "E");
        orders->close();
    });
}

// Purges every settled due date and checks the compaction left no link pointing at a missing due
// date or payment, that each refused due date stays whole and that the refusal was announced.
TEST_F(LettersPurgeJournalEndToEndTest, PurgeOfSettledDueDatesKeepsEveryLinkWhole)
{
    QStringList messages;
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        ASSERT_TRUE(db);
        answer = [&](QWidget* w) {
            const QString text = messageText(w);
            if (text.isEmpty())
                return false;
            messages << text;
            return fo::forms::ModalAnswer::position(1).apply(w);
        };
        // Everything was transferred to accounting: the payments are closed.
        db->Execute(sql("UPDATE Reglement SET FlTransfert = True"));
        // A due date is settled when its amount plus interest equals what was paid on it; these
        // are the items the purge lists.
        const long settledBefore = count(*db, sql("SELECT Count(*) FROM Echeance WHERE MontantDev + MontantInteret = montantRglDev"));
        ASSERT_GT(settledBefore, 0);
        const long dueBefore = count(*db, sql("SELECT Count(*) FROM Echeance"));
        // "Utilitaires", "Purges", "Echéances".
        menu.RunItem("UtilU", 0);
        auto* window = qobject_cast<fo::admin::frmPurge*>(
            fo::app::NamedWindowRegistry::instance().findOpen("frmPurge", { { "TypePurge", "ECH" } }));
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        EXPECT_EQ(window->windowTitle(), "Purges des Echéances");
        // Period from 1990 to 400 days ahead, covering every due date of the demo.
        window->saisie[0]->setValue(Variant(fo::vb::DateSerial(1990, 1, 1)));
        window->saisie[1]->setValue(Variant(fo::vb::Date(fo::vb::Today().serial() + 400)));
        window->Coche[7]->setValue(1);
        window->Coche[9]->setValue(1);
        {
            // The items are listed in the grid "PURG", whose arrangement is kept when it closes.
            QPointer<fo::admin::frmListePurge> first = window->Valider();
            ASSERT_TRUE(first);
            EXPECT_EQ(first->Scroll->scroll().TypeParametrage(), "PURG");
            ASSERT_GT(first->rowCount(), 0);
            // The ticks' column is in view whole as the window first shows.
            QCoreApplication::processEvents();
            fo::grid::Scroll& grid = first->Scroll->scroll();
            const int ticks = grid.GetNumCol("Suppr");
            // The ticks column is drawn at least its set width less 3 pixels, and its start plus
            // its drawn width stays within the picture, so it shows whole.
            EXPECT_GE(grid.DimColonne(1, ticks), grid.GetCol("Suppr")->Largeur - 3);
            EXPECT_LE(grid.DimColonne(0, ticks) + grid.DimColonne(1, ticks), grid.pictureWidth());
            // Lines open unticked ("N"), each showing its due date number in Num.
            EXPECT_EQ(first->cell(0, "Suppr"), "N");
            EXPECT_EQ(first->cell(0, "Num"), QString::number(first->number(0)));
            // A tick typed in the grid counts in the caption once the cursor leaves the line.
            ASSERT_GT(first->rowCount(), 1);
            ASSERT_TRUE(grid.GotFocus());
            ASSERT_TRUE(grid.MoveCellule(1, "Suppr"));
            first->Scroll->input()->setText("Oui");
            // Leaving the line commits the typed "Oui": the cell stores "O" and the caption counts
            // one selection.
            ASSERT_TRUE(grid.MoveCellule(2, "Suppr"));
            EXPECT_EQ(first->cell(0, "Suppr"), "O");
            EXPECT_TRUE(first->windowTitle().contains("(1 Sélection)")) << first->windowTitle().toStdString();
            // Unticking then ticking again leaves one selection, not two.
            first->setTicked(0, false);
            first->setTicked(0, true);
            EXPECT_EQ(first->cell(0, "Suppr"), "O");
            EXPECT_TRUE(first->windowTitle().contains("(1 Sélection)")) << first->windowTitle().toStdString();
            // Ctrl+L copies the cell of the line above; on the first line it only beeps.
            ASSERT_GT(first->rowCount(), 1);
            ASSERT_TRUE(first->Scroll->scroll().MoveCellule(2, "Suppr"));
            QKeyEvent copy(QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier);
            QCoreApplication::sendEvent(first, &copy);
            EXPECT_EQ(first->cell(1, "Suppr"), "O");
            EXPECT_TRUE(first->windowTitle().contains("(2 Sélections)")) << first->windowTitle().toStdString();
            first->setTicked(1, false);
            // A width changed in the grid must be saved with the arrangement when the window
            // closes.
            first->Scroll->scroll().GetCol("Libelle")->Largeur = 150;
            first->Bouton[0]->click();
            // Deferred deletes are run so that the closed list is really destroyed before the
            // saved layout is read.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(first.isNull());
            const std::vector<fo::grid::LayoutRow> layouts = fo::grid::LayoutStore(db).rowsOfType("PURG");
            ASSERT_FALSE(layouts.empty());
            // The width is stored as "field@width" in the grid's saved fields.
            EXPECT_TRUE(layouts.front().champsScroll.contains("Libelle@150")) << layouts.front().champsScroll.toStdString();
        }
        // A second list from the same purge window must take back the saved width and list exactly
        // the settled due dates.
        fo::admin::frmListePurge* list = window->Valider();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->Scroll->scroll().GetCol("Libelle")->Largeur, 150);
        EXPECT_EQ(list->rowCount(), settledBefore);
        // ToggleSelection ticks every line: the count ticked equals the count listed.
        list->ToggleSelection();
        EXPECT_EQ(list->tickedCount(), settledBefore);
        list->Valider();
        window->close();

        // The compaction reopened the company.
        db = company();
        ASSERT_TRUE(db);
        const long dueAfter = count(*db, sql("SELECT Count(*) FROM Echeance"));
        EXPECT_LT(dueAfter, dueBefore) << messages.join("\n").toStdString();
        // Links with NumEch -1 are left out of this check; every other link must point at a due
        // date still there, and every link at an existing payment.
        EXPECT_EQ(count(*db, sql("SELECT Count(*) FROM Lien WHERE NumEch <> -1 AND NumEch NOT IN (SELECT NumEch FROM Echeance)")), 0);
        EXPECT_EQ(count(*db, sql("SELECT Count(*) FROM Lien WHERE NumRgl NOT IN (SELECT NumRgl FROM Reglement)")), 0);
        // What was refused was refused whole and said so.
        const long left = count(*db, sql("SELECT Count(*) FROM Echeance WHERE MontantDev + MontantInteret = montantRglDev"));
        // Each settled due date is either removed or left whole: with 10 settled and 2 left, the
        // table must have 8 rows fewer.
        EXPECT_EQ(dueBefore - dueAfter, settledBefore - left);
        if (left > 0) {
            EXPECT_TRUE(messages.join("|").contains("n'ont pas été supprimés")) << messages.join("\n").toStdString();
        }
    });
}

// The report-setting lists of the letters and of the accounting edition name their sets as every
// report window does: number and name.
TEST_F(LettersPurgeJournalEndToEndTest, TheLettersAndJournalSettingListsNameTheirSets)
{
    // Menu item, window TypeEdition and expected first set for each of the three kinds of letters.
    const struct {
        int item;
        const char* typeEdition;
        const char* first;
    } letters[] = { { 6, "0", " 1. Lettre chèque" }, { 7, "1", " 1. Lettre traite" }, { 8, "2", " 1. Ordre de virement" } };
    run([&](fo::app::frmMenu& menu) {
        for (const auto& l : letters) {
            SCOPED_TRACE(l.first);
            menu.RunItem("regl", l.item);
            auto* window = qobject_cast<fo::receivables::FrmLettre*>(
                fo::app::NamedWindowRegistry::instance().findOpen("FrmLettre", { { "TypeEdition", l.typeEdition } }));
            ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
            ASSERT_GT(window->lstParam->count(), 0);
            // The first set is shown as its number, a dot and its name with a leading space, and
            // carries its number 1 as user data.
            EXPECT_EQ(window->lstParam->item(0)->text(), l.first);
            EXPECT_EQ(window->lstParam->item(0)->data(Qt::UserRole).toInt(), 1);
            window->close();
        }
        menu.RunItem("Synt", 1);
        auto* journal = qobject_cast<fo::transfer::frmEditJou*>(fo::app::NamedWindowRegistry::instance().findOpen("frmEditJou"));
        ASSERT_NE(journal, nullptr);
        QStringList names;
        for (int i = 0; i < journal->lstParam->count(); ++i)
            names << journal->lstParam->item(i)->text();
        // The journal window lists its three installed sets in number order.
        EXPECT_EQ(names, QStringList({ " 1. Journal par date", " 2. Journal par date (bis)", " 3. Journal par compte" }));
        journal->close();
    });
}

// Prints the accounting journal into the captured text and checks that no payment's transfer marks
// change.
TEST_F(LettersPurgeJournalEndToEndTest, JournalEditionPrintsWithoutTransferring)
{
    QStringList messages;
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        ASSERT_TRUE(db);
        captureReports();
        answer = [&](QWidget* w) {
            const QString text = messageText(w);
            if (text.isEmpty())
                return false;
            messages << text;
            return fo::forms::ModalAnswer::position(1).apply(w);
        };
        // One sum over all payments in which each payment's two transfer flags weigh differently,
        // so a change to either flag of any payment changes the total.
        const QString marks = sql("SELECT Sum(NumRgl * (1 - FlTransfert) + NumRgl * 3 * (1 - fltransfertannexe)) FROM Reglement");
        const Variant before = scalar(*db, marks);
        // "Synthèse", "Edition Comptable".
        menu.RunItem("Synt", 1);
        auto* window = qobject_cast<fo::transfer::frmEditJou*>(fo::app::NamedWindowRegistry::instance().findOpen("frmEditJou"));
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        ASSERT_GT(window->lstParam->count(), 0) << "the standard journal is installed";
        window->Saisie[0]->setValue(Variant(fo::vb::DateSerial(1990, 1, 1)));
        window->Saisie[1]->setValue(Variant(fo::vb::Date(fo::vb::Today().serial() + 400)));
        // "I" prints to the captured devices.
        window->Saisie[8]->setValue(Variant("I"));
        window->Valider();
        // lastPreparation reports whether the journal was prepared and how many lines it holds.
        EXPECT_TRUE(window->lastPreparation().prepared) << messages.join("\n").toStdString();
        EXPECT_GT(window->lastPreparation().lines, 0);
        EXPECT_TRUE(devices.texts.contains("Total du journal")) << messages.join("\n").toStdString();
        // Compared as strings, so an empty sum compares like any other value.
        EXPECT_EQ(scalar(*db, marks).toString(), before.toString()) << "no transfer mark changes";
        window->close();
    });
}

// The journal's criteria are saved under a name with an apostrophe, restored after a change, and
// given back as the default set at the next opening, dates included.
TEST_F(LettersPurgeJournalEndToEndTest, JournalEditionCriteriaSavedThenRestored)
{
    // Set before the run because the save and restore boxes open during it: the save box gets the
    // name, the restore box is validated with its current choice.
    answer = [&](QWidget* w) {
        if (auto* save = qobject_cast<fo::report::FrmSauvDonnees*>(w)) {
            save->Saisie->setText(QStringLiteral("Banque O'Neil"));
            save->btnValider->click();
            return true;
        }
        if (auto* restore = qobject_cast<fo::report::frmParaMasque*>(w)) {
            restore->btnValider->click();
            return true;
        }
        return false;
    };
    run([&](fo::app::frmMenu& menu) {
        menu.RunItem("Synt", 1);
        auto* window = qobject_cast<fo::transfer::frmEditJou*>(fo::app::NamedWindowRegistry::instance().findOpen("frmEditJou"));
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->Bouton[2]->isEnabled());
        window->Saisie[0]->setValue(Variant(fo::vb::DateSerial(2020, 1, 1)));
        window->Saisie[3]->setValue(Variant("BQ1;CA1"));
        window->Saisie[8]->setValue(Variant("I"));
        window->Bouton[2]->click();
        // filterContext reports the name of the set just saved, apostrophe kept.
        EXPECT_EQ(window->filterContext().currentName, QStringLiteral("Banque O'Neil"));
        window->Saisie[3]->setValue(Variant("Tout"));
        // Bouton[3] restores the saved set, putting back the journals changed to "Tout".
        window->Bouton[3]->click();
        EXPECT_EQ(window->Saisie[3]->value().toString(), "BQ1;CA1");
        window->close();
        // Deferred deletes are run so that the next menu run opens a new window with the default
        // set.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The default set at the next opening; its dates are kept, not replaced by today.
        menu.RunItem("Synt", 1);
        window = qobject_cast<fo::transfer::frmEditJou*>(fo::app::NamedWindowRegistry::instance().findOpen("frmEditJou"));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->Saisie[3]->value().toString(), "BQ1;CA1");
        EXPECT_EQ(window->Saisie[8]->value().toString(), "I");
        // The date is compared through the same Variant formatting, not against a fixed string.
        EXPECT_EQ(window->Saisie[0]->value().toString(), Variant(fo::vb::DateSerial(2020, 1, 1)).toString());
        window->close();
    });
}
