// From the main menu of the running program on the demo company: dunning letters chosen in the
// grid printed to PDF with the printed-letter question, the same letters sent as a fax mailing,
// and the dunning list on screen.
#include "RunningProgram.h"

#include "app/shared/SharedUtilityServices.h"
#include "app/startup/ui/NamedWindows.h"
#include "core/data/Profiles.h"
#include "dunning/FaxService.h"
#include "dunning/ui/FrmEditRel.h"
#include "dunning/ui/FrmListeRel2.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Format.h"
#include "report/outputs/OutputDevice.h"
#include "report/criteria/EditionCriteriaStore.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportHost.h"
#include "report/engine/ReportServices.h"
#include "report/ui/EditionFilterContext.h"
#include "report/ui/QtReportDevices.h"
#include "core/ui/frmMessage.h"
#include "report/ui/frmVisu.h"
#include "core/ui/WindowHost.h"

#include <QApplication>
#ifdef FO_HAVE_QT_PDF
#include <QPdfDocument>
#include <QPdfSelection>
#endif
#include <QDir>
#include <QFileInfo>
#include <QListWidget>

using fo::vb::Variant;

namespace {

// Prints nothing; stops the run when it is about to draw a given text.
class StoppingDevice : public fo::report::NullDevice {
public:
    // Keeps references to the factory's stopAt and texts rather than copies, so a stop text set on
    // the factory after this device exists still applies, and the factory must outlive every
    // device it made.
    StoppingDevice(QString& stopAt, QStringList& texts) : m_stopAt(stopAt), m_texts(texts) { }
    // Each text is appended before the stop check, so the text that stops the run is the last one
    // recorded.
    void drawText(int, int, const QString& text, const fo::report::DeviceFont&, int, const QRect&) override
    {
        m_texts << text;
        // An empty stopAt never stops a run. Otherwise the match is on the whole string: a text
        // that only contains the stop text does not abort.
        if (!m_stopAt.isEmpty() && text == m_stopAt)
            fo::report::reportEngine().AbortPrinting();
    }

private:
    QString& m_stopAt;
    QStringList& m_texts;
};

// Every device it creates shares the factory's one stopAt and one texts list, whatever name,
// printer or flag is asked for. Texts therefore pile up across reports until a test clears the
// list.
class StoppingDevices : public fo::report::OutputDeviceFactory {
public:
    std::unique_ptr<fo::report::OutputDevice> create(const QString&, const fo::report::PrinterTriple&, bool) override
    {
        // Ownership of the device passes to the caller; only the references to the factory's
        // fields stay behind.
        return std::make_unique<StoppingDevice>(stopAt, texts);
    }
    // Set by a test before the run; left empty, nothing is aborted.
    QString stopAt;
    // Every drawn text in drawing order. The tests read the text after a caption as that caption's
    // value.
    QStringList texts;
};

// The only printer offered is the default one, so any printer lookup during the tests lands on it.
class DunningPrinter : public fo::report::PrinterList {
public:
    std::vector<fo::report::PrinterTriple> printers() const override { return { defaultPrinter() }; }
    // Fixed triple returned both as the default and as the whole list.
    fo::report::PrinterTriple defaultPrinter() const override { return { "Laser", "cups", "LPT1" }; }
};

// Reports go to a recording device on one printer while this lives.
struct RecordedPrinting {
    // The current factory and printer list are read before they are replaced, so the destructor
    // can put them back.
    RecordedPrinting()
        : savedDevices(fo::report::reportServices().devices)
        , savedPrinters(fo::report::reportServices().printers)
    {
        // reportServices now points at this object's own members, so the object has to stay where
        // it is, as a local of the test, until it is destroyed.
        fo::report::reportServices().devices = &devices;
        fo::report::reportServices().printers = &printers;
        // Without this the engine would keep whatever printer it had before and might not ask this
        // list for its printer.
        fo::report::reportEngine().setPrinter(printers.defaultPrinter());
    }
    // Restores the saved pointers and then sets an empty printer triple, so the next test starts
    // with no printer chosen.
    ~RecordedPrinting()
    {
        fo::report::reportServices().devices = savedDevices;
        fo::report::reportServices().printers = savedPrinters;
        fo::report::reportEngine().setPrinter({});
    }
    // Exposed so tests can set stopAt and read texts through a reference.
    StoppingDevices devices;
    DunningPrinter printers;
    // The pointer that reportServices held before construction, put back on destruction.
    fo::report::OutputDeviceFactory* savedDevices;
    fo::report::PrinterList* savedPrinters;
};

// Members used below without a declaration here, such as run, answer, messageText, company,
// master, count, scalar and amount, come from RunningProgram.
class DunningEndToEndTest : public fotest::RunningProgram {
protected:
    // Reads the literal as UTF-8, so the accented captions and messages in these queries keep
    // their characters.
    static QString sql(const char* text) { return QString::fromUtf8(text); }

    // The messages that are not the program's own questions, each answered with its first button.
    void noteMessages(QStringList& messages)
    {
        // The handler captures messages by reference, so the list has to outlive the run that
        // answers the windows.
        answer = [&messages](QWidget* w) {
            const QString text = messageText(w);
            // Returning false leaves the window unanswered by this handler. An empty text means
            // the widget shows no message.
            if (text.isEmpty() || w->windowTitle() == fo::core::appState().title)
                return false;
            messages << text;
            // Answers with the first button and returns whether that answer was applied.
            return fo::forms::ModalAnswer::position(1).apply(w);
        };
    }

    // "&Relance Client" of "&Synthèse", the criteria of the whole demo, letters chosen by level.
    fo::dunning::FrmEditRel* openDunning(fo::app::frmMenu& menu, const QString& output)
    {
        menu.RunItem("Synt", 2);
        // The window is looked up by its registered name, because RunItem returns nothing that
        // gives it back. If the menu did not open it, the caller gets nullptr and asserts.
        auto* window = qobject_cast<fo::dunning::FrmEditRel*>(
            fo::app::NamedWindowRegistry::instance().findOpen("FrmEditRel"));
        if (!window)
            return nullptr;
        // Saisie(1) is the date limit: the list tests compare it with DateE <= date. Putting it
        // 400 days ahead keeps every demo due date inside the criteria.
        window->Saisie(1)->setValue(Variant(fo::vb::Date(fo::vb::Today().serial() + 400)));
        window->Auto()->setValue(1);
        // Saisie(7) is the output field ("Sortie sur :"). Each test passes its own code for it:
        // "I", "E" or "T".
        window->Saisie(7)->setValue(Variant(output));
        return window;
    }

    // Ticks the rows of the customers given, then validates the grid.
    static bool choose(fo::dunning::FrmEditRel& window, const QStringList& codes)
    {
        // A null grid means Valider did not open the grid window.
        fo::dunning::FrmListeRel2* grid = window.gridWindow();
        if (!grid)
            return false;
        // Rows are numbered from 1 up to and including rowCount.
        for (int line = 1; line <= grid->rowCount(); ++line)
            if (codes.contains(grid->cell(line, "Code")))
                grid->setRelancer(line, true);
        // The letters run inside this call, so once it returns the tests can look at files, levels
        // and messages.
        return grid->Valider();
    }

    // Counts the customer ('C') due dates of one code that still have something owed (amount plus
    // interest minus what was paid, not zero), narrowed by the extra condition. "1 = 1" adds no
    // narrowing. Both arguments are pasted into the SQL text, so only the fixed codes and
    // conditions of these tests are passed.
    static long openDueDates(fo::dao::Database& db, const QString& code, const QString& where)
    {
        return count(db,
            sql("SELECT Count(*) FROM Echeance WHERE TypeTiers = 'C' AND Code = '%1' AND "
                "(MontantDev + MontantInteret - MontantRglDev) <> 0 AND %2")
                .arg(code, where));
    }
};

} // namespace

// "Sortie sur :" shows each output whole ("Imprimante soignée", not "mante soignée"), for the
// letters and for the list.
TEST_F(DunningEndToEndTest, TheOutputFieldShowsEveryOutputWhole)
{
    // Collects any message that is not the program's own question; the test expects none at the
    // end.
    QStringList messages;
    noteMessages(messages);
    run([&](fo::app::frmMenu& menu) {
        // "E" is the on-screen output. Any output would do here, since only the field's captions
        // are measured.
        fo::dunning::FrmEditRel* window = openDunning(menu, "E");
        ASSERT_NE(window, nullptr);
        // Lets the window lay out, so the field's width is its real one before measuring.
        QApplication::processEvents();
        // Saisie(6) chooses letters ("R") or the list ("L"). The captions offered in the output
        // field can differ between the two, so both are checked.
        for (const char* type : { "R", "L" }) {
            window->Saisie(6)->setValue(Variant(QString::fromLatin1(type)));
            QApplication::processEvents();
            fo::forms::StdSais* out = window->Saisie(7);
            // The field's format string holds its entries separated by ';'. Empty pieces are
            // dropped, and at least two entries are required so the check cannot pass on nothing.
            const QStringList captions = out->format().split(';', Qt::SkipEmptyParts);
            ASSERT_GE(captions.size(), 2) << out->format().toStdString();
            for (QString caption : captions) {
                // Entries beginning with '#' are not measured as captions.
                if (caption.startsWith('#'))
                    continue;
                // '&' marks a mnemonic in Qt and is not drawn, so it must not count toward the
                // width.
                caption.remove('&');
                // Beside the list's arrow and the margins.
                EXPECT_LE(out->fontMetrics().horizontalAdvance(caption) + 36, out->width())
                    << type << " " << caption.toStdString() << " in " << out->width();
            }
        }
        // Closed inside the run so nothing is left open when run returns.
        window->close();
    });
    // Checked after run returns, so messages raised while the window closed are included.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" / ").toStdString();
}

// Dupont answers Oui and Martin answers Non; the test then checks the levels each answer leaves
// and the level the next run proposes.
TEST_F(DunningEndToEndTest, LettersPrintedToPdfRaiseTheLevelsTheUserConfirms)
{
    QStringList messages;
    QTemporaryDir out;
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        ASSERT_TRUE(db);
        // IMPREL set to "O" makes the run ask, after each letter, whether it printed. Tests that
        // set "N" expect no question.
        fo::app::sharedUtilityServices().PutPref("IMPREL", "O");
        // A local handler is used instead of noteMessages, because the answer depends on which
        // customer the question names.
        answer = [&](QWidget* w) {
            const QString text = messageText(w);
            if (text.isEmpty() || w->windowTitle() == fo::core::appState().title)
                return false;
            messages << text;
            // Dupont's letter printed well, Martin's did not.
            const bool martin = text.contains("Martin");
            // The second button is Non for Martin; every other message gets the first button, Oui.
            return fo::forms::ModalAnswer::position(martin ? 2 : 1).apply(w);
        };
        // The third element of the triple is the folder the PDF printer writes into, a temporary
        // one removed with the test.
        fo::report::reportEngine().setPrinter({ "PDF", "pdf", out.path() });
        const long dupontOpen = openDueDates(*db, "DUPONT", "1 = 1");
        const long martinOpen = openDueDates(*db, "MARTIN", "1 = 1");
        ASSERT_GT(dupontOpen, 0);
        ASSERT_GT(martinOpen, 0);
        // No due date carries a level yet, so every level seen afterwards comes from this run.
        ASSERT_EQ(count(*db, sql("SELECT Count(*) FROM Echeance WHERE NumRela <> 0")), 0);

        fo::dunning::FrmEditRel* window = openDunning(menu, "I");
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        EXPECT_EQ(window->windowTitle(), "Relance Client");
        // lstParam lists the installed parameter sets; an empty list would leave nothing to print.
        ASSERT_GT(window->lstParam()->count(), 0) << "the standard letters are installed";
        // This Valider only opens the grid. The letters start in choose.
        ASSERT_TRUE(window->Valider()) << messages.join("\n").toStdString();
        fo::dunning::FrmListeRel2* grid = window->gridWindow();
        ASSERT_NE(grid, nullptr);
        EXPECT_TRUE(grid->GestionInfoCli()) << "the master's customer table joins the selection";
        // One row per demo customer, five in all.
        EXPECT_EQ(grid->rowCount(), 5) << "one row per demo customer";
        // With no levels yet, the first row proposes level 1.
        EXPECT_EQ(grid->cell(1, "Num"), "1");
        ASSERT_TRUE(choose(*window, { "DUPONT", "MARTIN" })) << messages.join("\n").toStdString();

        // Both chosen customers are counted as processed, Martin's Non included.
        EXPECT_EQ(window->processedCustomers(), 2);
        EXPECT_FALSE(window->lastRunInterrupted()) << messages.join("\n").toStdString();
        const QStringList pdfs = QDir(out.path()).entryList({ "*.pdf" });
        // One PDF per letter. More or fewer files would mean the letters were merged or one was
        // lost.
        EXPECT_EQ(pdfs.size(), 2) << "one letter per customer";
        for (const QString& pdf : pdfs)
            EXPECT_GT(QFileInfo(QDir(out.path()).filePath(pdf)).size(), 1000);
#ifdef FO_HAVE_QT_PDF
        // Each letter comes from the company (its record's name and address) and names its
        // customer once with the civility: "M. et Mme Martin", never "M. et Mme M. et Mme Martin".
        const QString sender = scalar(*db, "SELECT Nom FROM DefSte").toString();
        ASSERT_FALSE(sender.isEmpty());
        QString letters;
        for (const QString& pdf : pdfs) {
            QPdfDocument document;
            ASSERT_EQ(document.load(QDir(out.path()).filePath(pdf)), QPdfDocument::Error::None);
            // getAllText(0) reads the first page only, so sender and civility have to appear
            // there.
            const QString text = document.getAllText(0).text();
            EXPECT_TRUE(text.contains(sender)) << text.toStdString();
            letters += text;
        }
        EXPECT_GE(letters.count(QStringLiteral("M. et Mme Martin")), 1) << letters.toStdString();
        // The counts are equal only if every "M. et Mme" is followed by "Martin". A doubled
        // civility such as "M. et Mme M. et Mme Martin" counts 2 against 1 and fails.
        EXPECT_EQ(letters.count(QStringLiteral("M. et Mme")), letters.count(QStringLiteral("M. et Mme Martin")))
            << letters.toStdString();
#endif
        // Exactly one question per letter, in run order, so Dupont's comes first.
        ASSERT_EQ(messages.size(), 2) << messages.join("\n").toStdString();
        EXPECT_TRUE(messages[0].contains("Dupont Promotion")) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains("s'est-elle correctement imprimée"));
        // Oui sets every open due date of Dupont's letter to level 1.
        EXPECT_EQ(openDueDates(*db, "DUPONT", "NumRela = 1"), dupontOpen) << "Oui: every due date of the letter at 1";
        EXPECT_EQ(openDueDates(*db, "MARTIN", "NumRela = 0"), martinOpen) << "Non: back to where they were";
        EXPECT_EQ(count(*db, sql("SELECT Count(*) FROM Echeance WHERE NumRela <> 0 AND Code <> 'DUPONT'")), 0);
        // Levels may be negative during the run; none may stay negative afterwards.
        EXPECT_EQ(count(*db, sql("SELECT Count(*) FROM Echeance WHERE NumRela < 0")), 0);

        // The list printed next covers every due date of the criteria, not the customers the
        // letters went to.
        ASSERT_FALSE(window->selection().empty());
        // Switches to the list ("L") on screen ("E") with the last parameter set. The list must
        // not depend on which customers the letters just went to.
        window->Saisie(6)->setValue(Variant("L"));
        window->Saisie(7)->setValue(Variant("E"));
        window->lstParam()->setCurrentRow(window->lstParam()->count() - 1);
        ASSERT_TRUE(window->Valider()) << messages.join("\n").toStdString();
        // Previews are closed so later steps are not left with extra windows.
        for (QWidget* w : fo::core::loadedWindows())
            if (auto* preview = qobject_cast<fo::report::frmVisu*>(w))
                preview->close();
        // Running the list empties the window's selection, which was checked non-empty just
        // before.
        EXPECT_TRUE(window->selection().empty());
        long listed = 0;
        // Counts the rows of the window's own dunning query with a snapshot recordset, walking it
        // to the end.
        for (auto rs = db->OpenRecordset(window->CreeRequeteRel(), fo::dao::dbOpenSnapshot); !rs->isEOF(); rs->MoveNext())
            ++listed;
        // Formatted mm/dd/yyyy because the #date# literal in the SQL below expects month first.
        const QString until = fo::vb::Format(window->Saisie(1)->value(), "mm/dd/yyyy");
        // Every open customer due date up to the limit date, whatever its customer or level.
        EXPECT_EQ(listed, count(*db, sql("SELECT Count(*) FROM Echeance WHERE TypeTiers = 'C' AND DateE <= #%1# AND "
                                         "(MontantDev + MontantInteret - MontantRglDev) <> 0").arg(until)));
        // Back to letters ("R"), automatic levels and the printer ("I"). The list set Auto to 0.
        window->Saisie(6)->setValue(Variant("R"));
        window->Auto()->setValue(1);
        window->Saisie(7)->setValue(Variant("I"));

        // The next run proposes Dupont's second letter.
        ASSERT_TRUE(window->Valider());
        grid = window->gridWindow();
        ASSERT_NE(grid, nullptr);
        // After Oui Dupont is at 1, so his next letter is 2. After Non Martin is back at 0, so his
        // next is again 1, like the untouched customers.
        for (int line = 1; line <= grid->rowCount(); ++line)
            EXPECT_EQ(grid->cell(line, "Num"), grid->cell(line, "Code") == "DUPONT" ? "2" : "1");
        grid->close();
        // Clears the PDF printer before the temporary folder goes away.
        fo::report::reportEngine().setPrinter({});
        window->close();
    });
}

// Each scenario on a demo of its own: the others change the levels.
class DunningMailingEndToEndTest : public DunningEndToEndTest { };
// Separate fixtures give each scenario a fresh demo, since the scenarios change levels.
class DunningListEndToEndTest : public DunningEndToEndTest { };
class DunningInterruptionEndToEndTest : public DunningEndToEndTest { };
class DunningCurrenciesEndToEndTest : public DunningEndToEndTest { };

TEST_F(DunningMailingEndToEndTest, LettersSentAsAFaxMailingAreQueuedAndTheMailingEnds)
{
    QStringList messages;
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        ASSERT_TRUE(db);
        // master() is the linked program's database, where the customer table with the fax number
        // lives.
        auto linked = master();
        ASSERT_TRUE(linked);
        // Only SCIJARD gets a fax number. HLMEST keeps none, so the mailing shows both a sent and
        // an unsent letter.
        linked->Execute("UPDATE Client SET Fax = '03 88 11 22 33' WHERE Code = 'SCIJARD'");
        fo::app::sharedUtilityServices().PutPref("IMPREL", "O");
        // EDIT04 set to "O" allows the fax output; the next test withdraws it with "N".
        fo::app::sharedUtilityServices().PutPref("EDIT04", "O");
        noteMessages(messages);
        fo::dunning::FaxService& fax = fo::dunning::faxService();
        ASSERT_TRUE(fax.available());
        fo::dao::Database& faxDb = *fax.database();
        // SCIJARD's open due dates, compared later with the ones its letter raised to level 1.
        const long scijard = openDueDates(*db, "SCIJARD", "1 = 1");

        fo::dunning::FrmEditRel* window = openDunning(menu, "T");
        ASSERT_NE(window, nullptr);
        // Another station's mailing still has a fax queued: it is not taken over.
        fo::core::WriteIni("Mailing", "Demande", "AUTREPOSTE");
        faxDb.Execute("INSERT INTO ListeFax (NumFax, Concepteur, Mailing) VALUES ('01', 'AUTREPOSTE', True)");
        // Valider opens the grid; the refusal comes when choose tries to start the mailing.
        ASSERT_TRUE(window->Valider());
        ASSERT_TRUE(choose(*window, { "SCIJARD" }));
        EXPECT_FALSE(window->mailing().running());
        // The single message names the other station, which keeps its request in the INI file.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains("AUTREPOSTE")) << messages[0].toStdString();
        EXPECT_EQ(fo::core::ReadIni("Mailing", "Demande"), "AUTREPOSTE");
        // The refused run raises no level.
        EXPECT_EQ(openDueDates(*db, "SCIJARD", "NumRela <> 0"), 0);
        messages.clear();
        // An empty queue lets the next run start its own mailing.
        faxDb.Execute("DELETE FROM ListeFax");

        ASSERT_TRUE(window->Valider()) << messages.join("\n").toStdString();
        ASSERT_TRUE(choose(*window, { "SCIJARD", "HLMEST" })) << messages.join("\n").toStdString();
        // The mailing is running once choose returns; the faxes go out only on Timer ticks.
        EXPECT_TRUE(window->mailing().running());
        EXPECT_FALSE(window->isVisible()) << "the window hides while its mailing runs";
        EXPECT_FALSE(fo::core::ReadIni("Mailing", "Demande").isEmpty());

        // Shown again from the menu meanwhile: no other run, and the fields changed since do not
        // change the mailing's letters.
        menu.RunItem("Synt", 2);
        EXPECT_TRUE(window->isVisible());
        // A date 20000 days back and a detailed run would change the letters if they were rebuilt;
        // the refusal below keeps the running mailing's letters unchanged.
        window->Saisie(1)->setValue(Variant(fo::vb::Date(fo::vb::Today().serial() - 20000)));
        window->Detaille()->setValue(1);
        // Refused while the mailing runs: no grid is opened and one "déjà en cours" message is
        // shown.
        EXPECT_FALSE(window->Valider());
        EXPECT_EQ(window->gridWindow(), nullptr);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains("déjà en cours")) << messages[0].toStdString();
        messages.clear();

        // One tick queues the letters. Only SCIJARD has a fax number, so sent() is 1.
        window->Timer();
        EXPECT_EQ(window->mailing().sent(), 1) << messages.join("\n").toStdString();
        // Ordered by IdFax so the lists compare in queue order.
        auto queued = faxDb.OpenRecordset("SELECT * FROM ListeFax WHERE Mailing = True ORDER BY IdFax", fo::dao::dbOpenSnapshot);
        QStringList titles, numbers;
        for (; !queued->isEOF(); queued->MoveNext()) {
            titles << queued->value("TitreFax").toString();
            numbers << queued->value("NumFax").toString();
        }
        // The fax number is the customer's, in digits; a customer without one is not queued, is
        // listed among the results as not sent, and keeps its levels.
        EXPECT_EQ(titles, (QStringList { "SCIJARD411SCIJA Relance 1" }));
        // Only the digits of the fax number are kept: "03 88 11 22 33" becomes "0388112233".
        EXPECT_EQ(numbers, (QStringList { "0388112233" }));
        // The INI file records how many faxes the mailing queued.
        EXPECT_EQ(fo::core::ReadIni("Mailing", "NbFax"), "1");
        auto results = faxDb.OpenRecordset("SELECT IdTiers, TitreFax, Resultat FROM ResultatMailing", fo::dao::dbOpenSnapshot);
        QStringList notSent;
        for (; !results->isEOF(); results->MoveNext())
            notSent << results->value("IdTiers").toString() + "|" + results->value("TitreFax").toString() + "|"
                    + results->value("Resultat").toString();
        // Each unsent letter gets one result row with its customer, its title and the reason.
        EXPECT_EQ(notSent, (QStringList { "HLMEST|HLMEST411HLMES Relance 1|Numéro de fax manquant" }));
        // HLMEST's letter was not sent, so none of its due dates got a level.
        EXPECT_EQ(openDueDates(*db, "HLMEST", "NumRela <> 0"), 0);
        // A mailing confirms its own letters: no question, nothing left negative.
        EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
        // The mailing raises SCIJARD's due dates to level 1 without asking the printed-letter
        // question that IMPREL "O" would otherwise bring.
        EXPECT_EQ(openDueDates(*db, "SCIJARD", "NumRela = 1"), scijard);
        EXPECT_EQ(count(*db, sql("SELECT Count(*) FROM Echeance WHERE NumRela < 0")), 0);

        // The fax server sends them: the next tick ends the mailing.
        faxDb.Execute("DELETE FROM ListeFax WHERE Mailing = True");
        window->Timer();
        EXPECT_FALSE(window->mailing().running());
        // Ending the mailing clears the INI request and the service flag, so another mailing can
        // start.
        EXPECT_TRUE(fo::core::ReadIni("Mailing", "Demande").isEmpty());
        EXPECT_FALSE(fax.mailingRequested);
        // Lets pending events run before the program shuts down.
        QApplication::processEvents();
    });
}

// The fax output is checked where the mailing starts: a window that still offers it after the
// preferences withdrew it, or a caller naming it, sends nothing and raises no level.
TEST_F(DunningMailingEndToEndTest, NoMailingStartsOnceThePreferencesWithdrawTheFax)
{
    QStringList messages;
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        ASSERT_TRUE(db);
        fo::app::sharedUtilityServices().PutPref("EDIT04", "O");
        noteMessages(messages);
        fo::dunning::FaxService& fax = fo::dunning::faxService();
        ASSERT_TRUE(fax.available());
        // The number of due dates with a level before the attempt; it must not change.
        const long levels = count(*db, sql("SELECT Count(*) FROM Echeance WHERE NumRela <> 0"));
        // The INI request as it stands, so the test can show the refused attempt leaves it alone.
        const QString demande = fo::core::ReadIni("Mailing", "Demande");

        fo::dunning::FrmEditRel* window = openDunning(menu, "T");
        ASSERT_NE(window, nullptr);
        // Withdrawn after the window opened with "T", so the window still offers the fax when
        // Valider runs.
        fo::app::sharedUtilityServices().PutPref("EDIT04", "N");
        ASSERT_TRUE(window->Valider());
        ASSERT_TRUE(choose(*window, { "SCIJARD" }));
        const QString refused = "Cette sortie n'est pas autorisée.";
        ASSERT_EQ(messages.size(), 1) << messages.join("\n").toStdString();
        EXPECT_TRUE(messages[0].contains(refused)) << messages[0].toStdString();
        // After the refusal the field falls back to "I".
        EXPECT_EQ(window->Saisie(7)->value().toString(), "I") << "the field offers what is allowed now";

        messages.clear();
        std::vector<Variant> faxOutput { Variant("T") };
        // Names the fax output through the window's report-host entry directly, without the field;
        // the same refusal is expected.
        window->FROMQELIMPR(11, faxOutput);
        ASSERT_EQ(messages.size(), 1) << messages.join("\n").toStdString();
        EXPECT_TRUE(messages[0].contains(refused)) << messages[0].toStdString();

        EXPECT_FALSE(window->mailing().running());
        EXPECT_FALSE(fax.mailingRequested);
        EXPECT_EQ(fo::core::ReadIni("Mailing", "Demande"), demande);
        // Nothing is queued for fax.
        EXPECT_EQ(count(*fax.database(), sql("SELECT Count(*) FROM ListeFax")), 0);
        // No level moved.
        EXPECT_EQ(count(*db, sql("SELECT Count(*) FROM Echeance WHERE NumRela <> 0")), levels);
        QApplication::processEvents();
    });
}

TEST_F(DunningListEndToEndTest, TheDunningListShowsOnScreenWithoutTouchingTheLevels)
{
    QStringList messages;
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        ASSERT_TRUE(db);
        noteMessages(messages);
        // The sum of the absolute levels changes when a level is raised or set negative, so it
        // works as a quick check that the list touched nothing.
        const long levels = count(*db, sql("SELECT Sum(Abs(NumRela)) FROM Echeance"));
        fo::dunning::FrmEditRel* window = openDunning(menu, "E");
        ASSERT_NE(window, nullptr);
        window->Saisie(6)->setValue(Variant("L"));
        // Choosing "L" switches the report type to LISTEREL.
        EXPECT_EQ(window->reportTypeCode(), "LISTEREL");
        // The list turns Auto off.
        EXPECT_EQ(window->Auto()->value(), 0) << "the list has no automatic levels";
        EXPECT_FALSE(window->Detaille()->isEnabled());
        window->Saisie(7)->setValue(Variant("E"));
        // Every parameter set is run and previewed, so a set that fails or prints nothing is
        // caught.
        for (int row = 0; row < window->lstParam()->count(); ++row) {
            window->lstParam()->setCurrentRow(row);
            ASSERT_TRUE(window->Valider()) << messages.join("\n").toStdString();
            fo::report::frmVisu* preview = nullptr;
            for (QWidget* w : fo::core::loadedWindows())
                if (auto* v = qobject_cast<fo::report::frmVisu*>(w); v && v->isVisible())
                    preview = v;
            ASSERT_NE(preview, nullptr) << messages.join("\n").toStdString();
            // The preview must hold at least one page.
            EXPECT_GT(preview->state().pages, 0);
            preview->close();
        }
        EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
        EXPECT_EQ(count(*db, sql("SELECT Sum(Abs(NumRela)) FROM Echeance")), levels);

        // Criteria saved for the list open the window set for the list.
        fo::report::EditionCriteriaStore store(db);
        fo::report::SavedCriteria saved;
        saved.Nom = "Liste";
        saved.Type = fo::dunning::FrmEditRel::Caption;
        // The criteria are read from the window's current controls, which are set for the list on
        // screen.
        saved.Masque = fo::report::CriteriaControlsToText(window);
        ASSERT_TRUE(store.write("Liste", "Liste", saved));
        // Made the default for the window's type, so the next opening loads these criteria.
        ASSERT_TRUE(store.makeDefault(saved.Type, "Liste"));
        window->close();
        QApplication::processEvents();
        // The window is opened again from the menu after the first one closed, so the saved
        // criteria are what set it.
        menu.RunItem("Synt", 2);
        window = qobject_cast<fo::dunning::FrmEditRel*>(fo::app::NamedWindowRegistry::instance().findOpen("FrmEditRel"));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->Saisie(6)->value().toString(), "L");
        EXPECT_EQ(window->reportTypeCode(), "LISTEREL");
        // Detaille is disabled again, as for a list set by hand.
        EXPECT_FALSE(window->Detaille()->isEnabled());
        EXPECT_EQ(window->Saisie(7)->value().toString(), "E");
        window->close();
    });
}

TEST_F(DunningInterruptionEndToEndTest, ALetterInterruptedWhilePrintingGivesItsDueDatesBackTheirLevels)
{
    QStringList messages;
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        ASSERT_TRUE(db);
        // Letters go to the recording devices for the whole test and the previous devices come
        // back when the test ends.
        RecordedPrinting printing;
        StoppingDevices& devices = printing.devices;
        // "N": no printed-letter question, so any message would be unexpected.
        fo::app::sharedUtilityServices().PutPref("IMPREL", "N");
        noteMessages(messages);
        // Martin's letter stops on its second due date, after the first two were raised.
        auto martin = db->OpenRecordset(sql("SELECT Refdoc FROM Echeance WHERE TypeTiers = 'C' AND Code = 'MARTIN' AND "
                                            "(MontantDev + MontantInteret - MontantRglDev) <> 0 ORDER BY DateE, NumEch"),
            fo::dao::dbOpenSnapshot);
        ASSERT_FALSE(martin->isEOF());
        martin->MoveNext();
        ASSERT_FALSE(martin->isEOF()) << "Martin has two open due dates";
        // The second due date's Refdoc text stops the run when it is about to be drawn, midway
        // through Martin's letter.
        devices.stopAt = martin->value(0).toString();
        // The recordset is released before the run starts.
        martin.reset();
        const long dupontOpen = openDueDates(*db, "DUPONT", "1 = 1");

        fo::dunning::FrmEditRel* window = openDunning(menu, "I");
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->Valider());
        ASSERT_TRUE(choose(*window, { "DUPONT", "MARTIN" }));
        // The run reports the interruption while still counting both customers as processed.
        EXPECT_TRUE(window->lastRunInterrupted());
        EXPECT_EQ(window->processedCustomers(), 2);
        // Dupont's letter finished before the stop, so it keeps its levels.
        EXPECT_EQ(openDueDates(*db, "DUPONT", "NumRela = 1"), dupontOpen) << "the letter before stays printed";
        // Dupont's letter: the first level's text, the customer, and the total of what it owes.
        const fo::vb::Currency owed = amount(*db,
            sql("SELECT Sum(MontantDev + MontantInteret - MontantRglDev) FROM Echeance WHERE TypeTiers = 'C' AND "
                "Code = 'DUPONT'"));
        // The amount is the text drawn right after the caption.
        const qsizetype total = devices.texts.indexOf("Total restant dû");
        ASSERT_GE(total, 0) << devices.texts.join("|").toStdString();
        EXPECT_EQ(devices.texts.value(total + 1), fo::vb::Format(Variant(owed), "#,##0.00"));
        EXPECT_TRUE(devices.texts.contains("Objet : Rappel d'échéance"));
        EXPECT_TRUE(devices.texts.contains("Dupont Promotion"));
        // One total only: Martin's letter stopped before its own total was drawn.
        EXPECT_EQ(devices.texts.count("Total restant dû"), 1) << "Martin's letter stopped before its total";
        // Martin's due dates get their levels back to 0, and none stay negative.
        EXPECT_EQ(count(*db, sql("SELECT Count(*) FROM Echeance WHERE Code = 'MARTIN' AND NumRela <> 0")), 0);
        EXPECT_EQ(count(*db, sql("SELECT Count(*) FROM Echeance WHERE NumRela < 0")), 0);
        EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
        window->close();
    });
}

// Dupont owes three due dates, in Euros, in Francs and in dollars at 0.9: its letter and both
// dunning lists add them in the company's Euros, each amount converted as the other reports do.
TEST_F(DunningCurrenciesEndToEndTest, LettersAndListsTotalTheDueDatesConvertedToTheCompanysCurrency)
{
    QStringList messages;
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        ASSERT_TRUE(db);
        RecordedPrinting printing;
        StoppingDevices& devices = printing.devices;
        fo::app::sharedUtilityServices().PutPref("IMPREL", "N");
        noteMessages(messages);
        // Adds the dollar with a rate of 0.9 from 2020. 1111.11 dollars then come out as 1111.11 /
        // 0.9 = 1234.567, printed 1234.57 €.
        db->Execute(sql("INSERT INTO DeviseE (Code, Nom, Symbole) VALUES ('USD', 'Dollar', '$')"));
        db->Execute(sql("INSERT INTO DeviseL (Code, CodeDate, valeuro, valeur) VALUES ('USD', #01/01/2020#, 0.9, 5.903613)"));
        // Settles every Dupont due date first, so only the three set below stay open.
        db->Execute(sql("UPDATE Echeance SET MontantRglDev = MontantDev + MontantInteret WHERE TypeTiers = 'C' AND Code = 'DUPONT'"));
        // Each update below takes the smallest Dupont number at or above first + offset, so three
        // distinct due dates are reopened even if Dupont's numbers are not consecutive.
        const long first = count(*db, sql("SELECT Min(NumEch) FROM Echeance WHERE TypeTiers = 'C' AND Code = 'DUPONT'"));
        const struct {
            int offset;
            const char* currency;
            const char* amount;
        } dues[] = { { 0, "E", "32535.62" }, { 1, "F", "6559.57" }, { 2, "USD", "1111.11" } };
        for (const auto& d : dues)
            db->Execute(sql("UPDATE Echeance SET CodeDevise = '%1', MontantDev = %2, MontantInteret = 0, MontantRglDev = 0 "
                            "WHERE NumEch = (SELECT Min(NumEch) FROM Echeance WHERE TypeTiers = 'C' AND Code = 'DUPONT' "
                            "AND NumEch >= %3)")
                            .arg(d.currency, d.amount)
                            .arg(first + d.offset));
        // Exactly the three reopened due dates are open.
        ASSERT_EQ(openDueDates(*db, "DUPONT", "1 = 1"), 3);
        // Formats an amount the way the reports print it, so the comparison does not depend on
        // locale separators.
        const auto format = [](const char* value) {
            return fo::vb::Format(Variant(fo::vb::Currency::parse(QString::fromLatin1(value)).value()), "#,##0.00");
        };
        // Takes the text drawn after the last occurrence of the caption. A missing caption gives a
        // "<no caption>" marker, so the failure shows what was not found.
        const auto after = [&](const QString& caption) {
            const qsizetype at = devices.texts.lastIndexOf(caption);
            return at < 0 ? QStringLiteral("<no %1>").arg(caption) : devices.texts.value(at + 1);
        };

        fo::dunning::FrmEditRel* window = openDunning(menu, "I");
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->Valider()) << messages.join("\n").toStdString();
        ASSERT_TRUE(choose(*window, { "DUPONT" })) << messages.join("\n").toStdString();
        EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
        EXPECT_EQ(devices.texts.count("Total restant dû"), 1) << devices.texts.join("|").toStdString();
        // 32 535,62 € + 6 559,57 F (1 000,00 €) + 1 111,11 $ (1 234,57 €).
        EXPECT_EQ(after("Total restant dû"), format("34770.19")) << devices.texts.join("|").toStdString();
        // Each converted amount is printed as well, not only the total.
        EXPECT_TRUE(devices.texts.contains(format("1000.00"))) << devices.texts.join("|").toStdString();
        EXPECT_TRUE(devices.texts.contains(format("1234.57"))) << devices.texts.join("|").toStdString();

        // Both lists: every open due date of the criteria, Dupont's converted, the others in Euros.
        const QString until = fo::vb::Format(window->Saisie(1)->value(), "mm/dd/yyyy");
        // The list's other customers are in Euros and are summed straight from the table, up to
        // the same limit date.
        const fo::vb::Currency euros = amount(*db,
            sql("SELECT Sum(MontantDev + MontantInteret - MontantRglDev) FROM Echeance WHERE TypeTiers = 'C' AND "
                "CodeDevise = 'E' AND DateE <= #%1#").arg(until));
        // Only Dupont's franc and dollar due dates are not in Euros, so 1000.00 + 1234.57 =
        // 2234.57 is added to the Euros.
        ASSERT_EQ(count(*db, sql("SELECT Count(*) FROM Echeance WHERE TypeTiers = 'C' AND CodeDevise <> 'E' AND "
                                 "(MontantDev + MontantInteret - MontantRglDev) <> 0")), 2);
        const QString expected = fo::vb::Format(Variant(euros + fo::vb::Currency::parse(u"2234.57").value()), "#,##0.00");
        window->Saisie(6)->setValue(Variant("L"));
        window->Saisie(7)->setValue(Variant("I"));
        // Both list parameter sets are checked.
        ASSERT_EQ(window->lstParam()->count(), 2);
        for (int row = 0; row < 2; ++row) {
            SCOPED_TRACE(row);
            // Cleared before each run so after() reads this run's total.
            devices.texts.clear();
            window->lstParam()->setCurrentRow(row);
            ASSERT_TRUE(window->Valider()) << messages.join("\n").toStdString();
            EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
            EXPECT_EQ(after("Total à relancer"), expected) << devices.texts.join("|").toStdString();
        }

        // A minimum of 1 200 weighs the rows in Euros: the dollars (1 234,57 €) are proposed,
        // the francs (6 559,57 F, 1 000,00 €) are not.
        window->Saisie(6)->setValue(Variant("R"));
        // Saisie(3) is the minimum amount. Dupont's Euros (32535.62) and dollars (1234.57 €) pass
        // it, while the francs (1000.00 €) do not.
        window->Saisie(3)->setValue(Variant(fo::vb::Currency::parse(u"1200").value()));
        ASSERT_TRUE(window->Valider()) << messages.join("\n").toStdString();
        fo::dunning::FrmListeRel2* grid = window->gridWindow();
        ASSERT_NE(grid, nullptr);
        QStringList dupont;
        for (int line = 1; line <= grid->rowCount(); ++line)
            if (grid->cell(line, "Code") == "DUPONT")
                dupont << grid->cell(line, "Devise");
        dupont.sort();
        // Sorted so the check does not depend on row order.
        EXPECT_EQ(dupont, (QStringList { "E", "USD" }));
        grid->close();
        window->close();
    });
}

// Dupont owes two dollar due dates dated while the dollar stood at 0.9; it is at 0.8 since
// yesterday. The letter, the list by due date and the list by customer all ask the same Euros:
// each due date at its own date's rate, rounded as it prints (0,05 $ is 0,06 €, 1 111,11 $ is
// 1 234,57 €), never the customer's dollars at the dunning date's rate nor rounded only once.
TEST_F(DunningCurrenciesEndToEndTest, EveryDunningTotalConvertsEachDueDateAtItsOwnDate)
{
    QStringList messages;
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        ASSERT_TRUE(db);
        RecordedPrinting printing;
        StoppingDevices& devices = printing.devices;
        fo::app::sharedUtilityServices().PutPref("IMPREL", "N");
        noteMessages(messages);
        // Both dates are formatted mm/dd/yyyy for the #date# literals.
        const QString yesterday = fo::vb::Format(Variant(fo::vb::Date(fo::vb::Today().serial() - 1)), "mm/dd/yyyy");
        const QString dated = fo::vb::Format(Variant(fo::vb::Date(fo::vb::Today().serial() - 30)), "mm/dd/yyyy");
        // Any dollar already in the demo is removed first, so the two rates below are the only
        // ones.
        db->Execute(sql("DELETE FROM DeviseL WHERE Code = 'USD'"));
        db->Execute(sql("DELETE FROM DeviseE WHERE Code = 'USD'"));
        db->Execute(sql("INSERT INTO DeviseE (Code, Nom, Symbole) VALUES ('USD', 'Dollar', '$')"));
        db->Execute(sql("INSERT INTO DeviseL (Code, CodeDate, valeuro, valeur) VALUES ('USD', #01/01/2020#, 0.9, 5.903613)"));
        // From yesterday the rate is 0.8. At that rate the 1111.16 dollars would come to 1388.95
        // €, which the expected total rules out.
        db->Execute(sql("INSERT INTO DeviseL (Code, CodeDate, valeuro, valeur) VALUES ('USD', #%1#, 0.8, 5.247656)")
                        .arg(yesterday));
        db->Execute(sql("UPDATE Echeance SET MontantRglDev = MontantDev + MontantInteret WHERE TypeTiers = 'C' AND Code = 'DUPONT'"));
        const long first = count(*db, sql("SELECT Min(NumEch) FROM Echeance WHERE TypeTiers = 'C' AND Code = 'DUPONT'"));
        const char* dollars[] = { "0.05", "1111.11" };
        // Both due dates are dated 30 days ago, when the rate was still 0.9.
        for (int i = 0; i < 2; ++i)
            db->Execute(sql("UPDATE Echeance SET CodeDevise = 'USD', MontantDev = %1, MontantInteret = 0, MontantRglDev = 0, "
                            "DateE = #%2# WHERE NumEch = (SELECT Min(NumEch) FROM Echeance WHERE TypeTiers = 'C' AND "
                            "Code = 'DUPONT' AND NumEch >= %3)")
                            .arg(QString::fromLatin1(dollars[i]), dated)
                            .arg(first + i));
        ASSERT_EQ(openDueDates(*db, "DUPONT", "CodeDevise = 'USD'"), 2);
        const auto after = [&](const QString& caption) {
            const qsizetype at = devices.texts.lastIndexOf(caption);
            return at < 0 ? QStringLiteral("<no %1>").arg(caption) : devices.texts.value(at + 1);
        };
        // 0.05 / 0.9 = 0.0556, printed 0.06, and 1111.11 / 0.9 = 1234.567, printed 1234.57.
        // Together that is 1234.63, while converting 1111.16 dollars at once gives 1234.62.
        const fo::vb::Currency dupont = fo::vb::Currency::parse(u"1234.63").value();

        fo::dunning::FrmEditRel* window = openDunning(menu, "I");
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->Valider()) << messages.join("\n").toStdString();
        ASSERT_TRUE(choose(*window, { "DUPONT" })) << messages.join("\n").toStdString();
        EXPECT_EQ(after("Total restant dû").toStdString(), fo::vb::Format(Variant(dupont), "#,##0.00").toStdString())
            << devices.texts.join("|").toStdString();

        const QString until = fo::vb::Format(window->Saisie(1)->value(), "mm/dd/yyyy");
        const fo::vb::Currency euros = amount(*db,
            sql("SELECT Sum(MontantDev + MontantInteret - MontantRglDev) FROM Echeance WHERE TypeTiers = 'C' AND "
                "CodeDevise = 'E' AND DateE <= #%1#").arg(until));
        // Only Dupont's two dollar due dates are not in Euros, so the list total is the Euros plus
        // 1234.63.
        ASSERT_EQ(count(*db, sql("SELECT Count(*) FROM Echeance WHERE TypeTiers = 'C' AND CodeDevise <> 'E' AND "
                                 "(MontantDev + MontantInteret - MontantRglDev) <> 0")), 2);
        window->Saisie(6)->setValue(Variant("L"));
        window->Saisie(7)->setValue(Variant("I"));
        ASSERT_EQ(window->lstParam()->count(), 2);
        for (int row = 0; row < 2; ++row) {
            SCOPED_TRACE(row);
            devices.texts.clear();
            window->lstParam()->setCurrentRow(row);
            ASSERT_TRUE(window->Valider()) << messages.join("\n").toStdString();
            // Each list must reach the same Euros as the letter.
            EXPECT_EQ(after("Total à relancer").toStdString(), fo::vb::Format(Variant(euros + dupont), "#,##0.00").toStdString())
                << devices.texts.join("|").toStdString();
        }
        EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
        window->close();
    });
}

// A customer excluded from dunning gets no letter, so neither list shows him nor adds him into
// "Total à relancer". The demo's linked program keeps no exclusion: the window's answer for one
// customer is taken in hand, the rest of the run is the window's own.
TEST_F(DunningCurrenciesEndToEndTest, TheListsLeaveOutACustomerExcludedFromDunning)
{
    // Answers 0 when a report asks the host's function message about "ClientNonExclu" for HLMEST;
    // the first argument is compared trimmed and upper-cased. Every other message goes to the
    // window, which has to be set before a run.
    struct ExcludingHost : fo::report::ReportHost {
        fo::report::ReportHost* window = nullptr;
        Variant FROMQELIMPR(qint16 msg, std::vector<Variant>& args) override
        {
            if (msg == fo::report::MsgFunction && args.size() > 1
                && args[0].toString().trimmed().toUpper() == QLatin1String("CLIENTNONEXCLU")
                && args[1].toString() == QLatin1String("HLMEST"))
                return Variant(qint16(0));
            return window->FROMQELIMPR(msg, args);
        }
    };
    QStringList messages;
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        ASSERT_TRUE(db);
        RecordedPrinting printing;
        StoppingDevices& devices = printing.devices;
        noteMessages(messages);
        // HLMEST must owe something, or leaving it out would not change the total.
        ASSERT_GT(openDueDates(*db, "HLMEST", "1 = 1"), 0);
        const auto after = [&](const QString& caption) {
            const qsizetype at = devices.texts.lastIndexOf(caption);
            return at < 0 ? QStringLiteral("<no %1>").arg(caption) : devices.texts.value(at + 1);
        };
        fo::dunning::FrmEditRel* window = openDunning(menu, "I");
        ASSERT_NE(window, nullptr);
        const QString until = fo::vb::Format(window->Saisie(1)->value(), "mm/dd/yyyy");
        // HLMEST has no foreign due date, so its raw sum is already in Euros.
        ASSERT_EQ(count(*db, sql("SELECT Count(*) FROM Echeance WHERE Code = 'HLMEST' AND CodeDevise <> 'E'")), 0);
        const fo::vb::Currency hlmest = amount(*db,
            sql("SELECT Sum(MontantDev + MontantInteret - MontantRglDev) FROM Echeance WHERE TypeTiers = 'C' AND "
                "Code = 'HLMEST' AND DateE <= #%1#").arg(until));
        // A zero sum would make the comparison below pass even if HLMEST were still counted.
        ASSERT_TRUE(hlmest > fo::vb::Currency());
        window->Saisie(6)->setValue(Variant("L"));
        window->Saisie(7)->setValue(Variant("I"));
        ExcludingHost host;
        host.window = window;
        const auto total = [&] {
            QString printed = after("Total à relancer");
            // Removes the spaces, no-break spaces and narrow no-break spaces used as group
            // separators and turns the decimal comma into a point: "12 345,67" becomes "12345.67".
            // A text that still fails to parse counts as zero.
            printed.remove(QChar(' ')).remove(QChar(0x00A0)).remove(QChar(0x202F)).replace(QChar(','), QChar('.'));
            return fo::vb::Currency::parse(printed).value_or(fo::vb::Currency());
        };
        // Both list parameter sets.
        for (qint16 set = 1; set <= 2; ++set) {
            SCOPED_TRACE(set);
            // The request runs the list directly, without the window's Valider, so the report host
            // can be swapped.
            fo::report::EditionRequest request;
            request.TypParam = QStringLiteral("LISTEREL");
            request.NumParam = set;
            request.TypeSortie = QStringLiteral("I");
            request.FParent = window;
            devices.texts.clear();
            // With the window as host, HLMEST is listed, and that total is the reference.
            fo::report::RunEdition(request);
            ASSERT_TRUE(devices.texts.contains("HLMEST")) << devices.texts.join("|").toStdString();
            const fo::vb::Currency everyone = total();
            // The same request through the host that excludes HLMEST.
            request.FParent = &host;
            devices.texts.clear();
            fo::report::RunEdition(request);
            EXPECT_FALSE(devices.texts.contains("HLMEST")) << devices.texts.join("|").toStdString();
            // Other customers are still listed.
            EXPECT_TRUE(devices.texts.contains("DUPONT")) << devices.texts.join("|").toStdString();
            // Compared as formatted text, so both sides are rounded the way the report prints
            // them.
            EXPECT_EQ(fo::vb::Format(Variant(total()), "#,##0.00").toStdString(),
                fo::vb::Format(Variant(everyone - hlmest), "#,##0.00").toStdString())
                << devices.texts.join("|").toStdString();
        }
        EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
        window->close();
    });
}

// A dollar due date with no rate of the dollar anywhere: the letter and the list stop with the
// reason rather than add dollars as Euros, and Dupont's levels stay as they were.
TEST_F(DunningCurrenciesEndToEndTest, ACurrencyWithoutARateStopsTheLetterAndTheListWithItsReason)
{
    QStringList messages;
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        ASSERT_TRUE(db);
        RecordedPrinting printing;
        StoppingDevices& devices = printing.devices;
        fo::app::sharedUtilityServices().PutPref("IMPREL", "N");
        noteMessages(messages);
        // The dollar exists without any rate row.
        db->Execute(sql("DELETE FROM DeviseL WHERE Code = 'USD'"));
        db->Execute(sql("DELETE FROM DeviseE WHERE Code = 'USD'"));
        db->Execute(sql("INSERT INTO DeviseE (Code, Nom, Symbole) VALUES ('USD', 'Dollar', '$')"));
        // Only Dupont's first open due date is switched to dollars.
        db->Execute(sql("UPDATE Echeance SET CodeDevise = 'USD' WHERE NumEch = (SELECT Min(NumEch) FROM Echeance "
                        "WHERE TypeTiers = 'C' AND Code = 'DUPONT' AND (MontantDev + MontantInteret - MontantRglDev) <> 0)"));
        const long levels = count(*db, sql("SELECT Sum(Abs(NumRela)) FROM Echeance"));

        fo::dunning::FrmEditRel* window = openDunning(menu, "I");
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->Valider()) << messages.join("\n").toStdString();
        ASSERT_TRUE(choose(*window, { "DUPONT" })) << messages.join("\n").toStdString();
        // The letter stops and its total is never drawn.
        EXPECT_TRUE(window->lastRunInterrupted());
        EXPECT_FALSE(devices.texts.contains("Total restant dû")) << devices.texts.join("|").toStdString();
        ASSERT_EQ(messages.size(), 1) << messages.join("\n").toStdString();
        // The one message gives the reason and names the currency.
        EXPECT_TRUE(messages[0].contains("Conversion impossible de la devise USD")) << messages[0].toStdString();
        // Dupont's levels are unchanged.
        EXPECT_EQ(count(*db, sql("SELECT Sum(Abs(NumRela)) FROM Echeance")), levels);

        window->Saisie(6)->setValue(Variant("L"));
        window->Saisie(7)->setValue(Variant("I"));
        for (int row = 0; row < 2; ++row) {
            SCOPED_TRACE(row);
            messages.clear();
            devices.texts.clear();
            window->lstParam()->setCurrentRow(row);
            // Valider's result is not checked; the test looks at what was drawn and what was said.
            window->Valider();
            EXPECT_FALSE(devices.texts.contains("Total à relancer")) << devices.texts.join("|").toStdString();
            ASSERT_EQ(messages.size(), 1) << messages.join("\n").toStdString();
            EXPECT_TRUE(messages[0].contains("Conversion impossible de la devise USD")) << messages[0].toStdString();
        }
        window->close();
    });
}

// Without a printer the letters of one run go where the user says once, each to its own file
// named after its customer, and one message tells where they went.
TEST_F(DunningEndToEndTest, TheLettersOfOneRunGoWhereTheUserSaysAndAreToldOnce)
{
    QStringList messages;
    QStringList asked;
    QTemporaryDir out;
    int letters = 0;
    QStringList expected;
    run([&](fo::app::frmMenu& menu) {
        fo::app::sharedUtilityServices().PutPref("IMPREL", "N");
        answer = [&](QWidget* w) {
            const QString text = messageText(w);
            // Messages containing "sortie du logiciel" are left unanswered and not recorded.
            if (text.isEmpty() || text.contains("sortie du logiciel"))
                return false;
            auto* message = qobject_cast<fo::core::frmMessage*>(w);
            // Each message gets a prefix, "i" for the information icon and "?" otherwise, so the
            // final comparison checks the icon as well.
            messages << (message && message->icon() == fo::core::MessageIcon::Information ? "i" : "?") + text;
            return fo::forms::ModalAnswer::position(1).apply(w);
        };
        // Without RecordedPrinting the program's Qt devices are in place. Their file chooser is
        // replaced so the test answers it.
        auto* devices = dynamic_cast<fo::report::QtOutputDevices*>(fo::report::reportServices().devices);
        ASSERT_TRUE(devices);
        const auto kept = devices->choosePdfFile;
        // Records what was suggested and always answers "relances" in the temporary folder,
        // without an extension.
        devices->choosePdfFile = [&](const QString& suggested) {
            asked << suggested;
            return out.filePath("relances");
        };
        // The PDF printer makes the run ask for a file instead of printing.
        fo::report::reportEngine().setPrinter(fo::report::QtPrinterList::pdfPrinter());
        fo::dunning::FrmEditRel* window = openDunning(menu, "I");
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        ASSERT_TRUE(window->Valider()) << messages.join("\n").toStdString();
        fo::dunning::FrmListeRel2* grid = window->gridWindow();
        ASSERT_NE(grid, nullptr);
        QStringList every;
        for (int line = 1; line <= grid->rowCount(); ++line)
            every << grid->cell(line, "Code");
        for (const QString& code : every)
            expected << "relances - " + code.trimmed() + ".pdf";
        expected.sort();
        // Every row is chosen, so five letters.
        EXPECT_TRUE(choose(*window, every));
        letters = window->processedCustomers();
        // The original chooser and printer are put back before run returns.
        devices->choosePdfFile = kept;
        fo::report::reportEngine().setPrinter({});
    });
    EXPECT_EQ(letters, 5);
    // One question for the whole run, not one per letter.
    EXPECT_EQ(asked.size(), 1);
    QStringList files = QDir(out.path()).entryList({ "*.pdf" });
    EXPECT_EQ(files, expected);
    // A single information message tells the count and the folder.
    EXPECT_EQ(messages, QStringList({ "iLes 5 documents ont été enregistrés dans le dossier\n" + out.path() }));
}

// The user's folder already holds a document under the name the run would give a letter: that
// document stays as it was, the letter takes the next free number.
TEST_F(DunningEndToEndTest, TheLettersOfOneRunNeverReplaceADocumentAlreadyBesideTheChosenFile)
{
    QTemporaryDir out;
    QString taken;
    int letters = 0;
    run([&](fo::app::frmMenu& menu) {
        fo::app::sharedUtilityServices().PutPref("IMPREL", "N");
        answer = [&](QWidget* w) {
            const QString text = messageText(w);
            if (text.isEmpty() || text.contains("sortie du logiciel"))
                return false;
            return fo::forms::ModalAnswer::position(1).apply(w);
        };
        auto* devices = dynamic_cast<fo::report::QtOutputDevices*>(fo::report::reportServices().devices);
        ASSERT_TRUE(devices);
        const auto kept = devices->choosePdfFile;
        // The chosen name carries ".pdf" this time; the letters are still named "relances - CODE".
        devices->choosePdfFile = [&](const QString&) { return out.filePath("relances.pdf"); };
        fo::report::reportEngine().setPrinter(fo::report::QtPrinterList::pdfPrinter());
        fo::dunning::FrmEditRel* window = openDunning(menu, "I");
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        ASSERT_TRUE(window->Valider());
        fo::dunning::FrmListeRel2* grid = window->gridWindow();
        ASSERT_NE(grid, nullptr);
        QStringList every;
        for (int line = 1; line <= grid->rowCount(); ++line)
            every << grid->cell(line, "Code");
        ASSERT_EQ(every.size(), 5);
        // The third customer's file name is taken by another document before the letters run.
        taken = every[2].trimmed();
        {
            // The file is written and closed in its own block before the run starts.
            QFile other(out.filePath("relances - " + taken + ".pdf"));
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write("autre document");
        }
        EXPECT_TRUE(choose(*window, every));
        letters = window->processedCustomers();
        devices->choosePdfFile = kept;
        fo::report::reportEngine().setPrinter({});
    });
    EXPECT_EQ(letters, 5);
    QFile other(out.filePath("relances - " + taken + ".pdf"));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    // The other document keeps its own content.
    EXPECT_EQ(other.readAll(), QByteArray("autre document"));
    // The letter that would have taken that name gets "-2" before the extension instead.
    EXPECT_TRUE(QFileInfo(out.filePath("relances - " + taken + "-2.pdf")).size() > 1000);
    // Five letters plus the other document.
    EXPECT_EQ(QDir(out.path()).entryList({ "*.pdf" }).size(), 6);
}
