// The customers' account statement reached from the main menu prints on the demo company into a
// PDF file, with each of its standard sets, and its balances add up there.
#include "RunningProgram.h"

#include "app/startup/ui/NamedWindows.h"
#include "business/BusinessHelpers.h"
#include "editions/AgedBalance.h"
#include "editions/Consultation.h"
#include "editions/ui/EditionSelectionWindow.h"
#include "link/CompanySettings.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportServices.h"
#include "report/archive/StoredDocument.h"
#include "report/ui/ReportOutputWindows.h"
#include "report/ui/frmEdtParam.h"
#include "core/ui/WindowHost.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <functional>
#include <map>
#include <set>

namespace {

using fo::editions::EditionSelectionWindow;

class ConsultationEndToEndTest : public fotest::RunningProgram { };

// The menu's customer statement is printed once per standard set into its own PDF folder, then
// shown in the preview, then queried directly, and finally its balances are rebuilt account by
// account and compared with the statement's own totals.
TEST_F(ConsultationEndToEndTest, TheStatementPrintsToPdfFromTheMenu)
{
    // Each set writes into its own numbered subfolder of this temporary directory, so exactly one
    // PDF per folder can be counted and matched to the message that names it.
    QTemporaryDir pdf;
    QStringList messages;
    // Counts visible parameter windows (frmEdtParam) found at the moment any message is shown; the
    // test expects zero.
    int behindProgress = 0;
    // A shown window with no message text is declined with false and left to other handling; a
    // window with text is recorded and answered with the button at position 1.
    answer = [&](QWidget* w) {
        const QString text = messageText(w);
        if (text.isEmpty())
            return false;
        messages << text;
        // The progress of the run is gone before the run speaks.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<fo::report::frmEdtParam*>(top) && top->isVisible())
                ++behindProgress;
        return fo::forms::ModalAnswer::position(1).apply(w);
    };
    int printed = 0;
    // Every step runs inside the program started by the fixture, with its main menu; an ASSERT
    // failing here leaves only this lambda, which is why the count of printed sets is checked
    // after run returns.
    run([&](fo::app::frmMenu& menu) {
        fo::app::NamedWindowRegistry& registry = fo::app::NamedWindowRegistry::instance();
        menu.RunItem("Cons", 0);
        // The consultation window is found among the open named windows by its name and its
        // TypeTiers property, "C" for the customers' one opened by item 0.
        auto* window = qobject_cast<EditionSelectionWindow*>(registry.findOpen("frmEditCons", { { "TypeTiers", "C" } }));
        // When the window did not open, the menu's status message is printed to explain why.
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        EXPECT_EQ(window->windowTitle(), "Consultation client");
        EXPECT_EQ(window->reportTypeCode(), "LCONSC");
        // The ledger, the ledger with the differences apart, one line per customer.
        ASSERT_EQ(window->lstParam()->count(), 3);
        // SCOPED_TRACE tags every failure inside the loop with the set number, 0 to 2.
        for (int set = 0; set < 3; ++set) {
            SCOPED_TRACE(set);
            window->lstParam()->setCurrentRow(set);
            // A start date of 1 January 2000 takes in the demo's whole history; the end date is
            // cleared on purpose to check the default it receives during the run.
            window->Saisie(0)->setValue(fo::vb::Variant(fo::vb::DateSerial(2000, 1, 1)));
            window->Saisie(1)->clear();
            // "I" sends the run to the printer set just below, whereas "E" before the preview run
            // opens the preview instead.
            window->Saisie(8)->setValue(fo::vb::Variant(QStringLiteral("I")));
            const QString folder = pdf.filePath(QString::number(set));
            QDir().mkpath(folder);
            // The engine's printer is pointed at this set's folder, so each run leaves its PDF
            // there.
            fo::report::reportEngine().setPrinter({ "PDF", "pdf", folder });
            // Cleared before each run so that only this run's messages are counted.
            messages.clear();
            window->Bouton_Click(1);
            // An empty end date became today's.
            EXPECT_EQ(window->Saisie(1)->value().toDate(), fo::vb::Today());
            const QStringList files = QDir(folder).entryList({ "*.pdf" }, QDir::Files);
            ASSERT_EQ(files.size(), 1);
            // The only word of the run: where the document was written.
            ASSERT_EQ(messages.size(), 1) << messages.join("\n").toStdString();
            EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Le document a été enregistré dans le fichier")));
            // The message must contain the full path of the file that was written, folder and file
            // name joined.
            EXPECT_TRUE(messages[0].contains(QDir(folder).filePath(files.first()))) << messages[0].toStdString();
            EXPECT_EQ(behindProgress, 0);
            QFile file(QDir(folder).filePath(files.first()));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // A PDF begins with the four bytes "%PDF"; the size above 1000 bytes rules out a file
            // holding only a header.
            EXPECT_TRUE(file.read(4) == "%PDF");
            EXPECT_GT(file.size(), 1000);
            // Reaching this line means none of the ASSERTs above cut the iteration short; 3 is
            // expected after run.
            ++printed;
        }
        // On screen: the preview holds the whole statement.
        window->lstParam()->setCurrentRow(0);
        // Same first set, now with "E", which sends the statement to the preview window instead of
        // a file.
        window->Saisie(8)->setValue(fo::vb::Variant(QStringLiteral("E")));
        messages.clear();
        window->Bouton_Click(1);
        EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
        fo::report::frmVisu* preview = nullptr;
        // The last visible frmVisu among the loaded windows is taken as the preview of this run.
        for (QWidget* w : fo::core::loadedWindows())
            if (auto* v = qobject_cast<fo::report::frmVisu*>(w); v && v->isVisible())
                preview = v;
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(preview->state().complete);
        EXPECT_GE(preview->state().pages, 2);
        preview->close();
        // Lets the close of the preview be processed before the database is read.
        QApplication::processEvents();

        // The third party of a row is read from its due date or its payment; no selection.
        auto db = fo::app::companySession().companyDatabase();
        // The first customer due date by NumEch gives both a NumEch and a customer code for the
        // payment lookup below.
        auto due = db->OpenRecordset("SELECT NumEch, Code FROM Echeance WHERE TypeTiers = 'C' ORDER BY NumEch",
                                     fo::dao::dbOpenSnapshot);
        ASSERT_FALSE(due->isEOF());
        // The code is turned into a quoted SQL literal by JetQuote::text before it is joined into
        // the query.
        auto paid = db->OpenRecordset("SELECT NumRgl FROM Reglement WHERE TypeTiers = 'C' AND Code = "
                                          + fo::jet::JetQuote::text(due->value("Code").toString()),
                                      fo::dao::dbOpenSnapshot);
        ASSERT_FALSE(paid->isEOF());
        // Message 3 with 32 and "E <NumEch>" names the third party of a due-date row; the same
        // message with "R <NumRgl>" for a payment of that customer must give the same non-empty
        // text.
        std::vector<fo::vb::Variant> args { fo::vb::Variant(int16_t(32)), fo::vb::Variant("E " + due->value(0).toString()) };
        const QString fromDueDate = window->FROMQELIMPR(3, args).toString();
        args = { fo::vb::Variant(int16_t(32)), fo::vb::Variant("R " + paid->value(0).toString()) };
        EXPECT_FALSE(fromDueDate.isEmpty());
        EXPECT_EQ(window->FROMQELIMPR(3, args).toString(), fromDueDate);
        args = { fo::vb::Variant("SELECTION") };
        // Message 8 asked with "SELECTION" gives nothing: the statement has no selection.
        EXPECT_TRUE(window->FROMQELIMPR(8, args).isEmpty());
        window->close();

        // The suppliers' window of the menu prints its own statement, or says there is nothing.
        menu.RunItem("Cons", 1);
        auto* suppliers = qobject_cast<EditionSelectionWindow*>(registry.findOpen("frmEditCons", { { "TypeTiers", "F" } }));
        ASSERT_NE(suppliers, nullptr);
        EXPECT_EQ(suppliers->reportTypeCode(), "LCONSF");
        EXPECT_EQ(suppliers->lstParam()->count(), 3);
        suppliers->Saisie(0)->setValue(fo::vb::Variant(fo::vb::DateSerial(2000, 1, 1)));
        suppliers->Saisie(8)->setValue(fo::vb::Variant(QStringLiteral("I")));
        const QString folder = pdf.filePath("F");
        QDir().mkpath(folder);
        fo::report::reportEngine().setPrinter({ "PDF", "pdf", folder });
        messages.clear();
        suppliers->Bouton_Click(1);
        // The demo may hold no supplier movements, so either no PDF and the no-data message, or a
        // PDF and exactly one message naming its path.
        if (QDir(folder).entryList({ "*.pdf" }, QDir::Files).isEmpty())
            EXPECT_TRUE(messages.join("|").contains("Aucune donnée correspondant")) << messages.join("\n").toStdString();
        else
            EXPECT_EQ(messages.size(), 1) << messages.join("\n").toStdString(); // where it was written
        suppliers->close();

        // Every customer of the demo: brought forward + debits - credits = balance at the end.
        fo::editions::ConsultationServices services;
        services.database = fo::app::companySession().companyDatabase();
        services.companyCurrency = fo::link::companySettings().DeviseSociete;
        QString current;
        // Field lookups return the NumEch held in current and nothing for any other field, so each
        // rubric below reads the row the loop has just set.
        services.listField = [&](const QString&, const QString& field) -> std::optional<fo::vb::Variant> {
            return field.compare("NumEch", Qt::CaseInsensitive) == 0 ? std::optional(fo::vb::Variant(current)) : std::nullopt;
        };
        fo::editions::Consultation cons(services);
        fo::editions::ConsultationCriteria criteria;
        // The 2026 period comes before the program's own runs, so everything earlier counts in the
        // brought-forward balance.
        criteria.from = fo::vb::DateSerial(2026, 1, 1);
        criteria.to = fo::vb::DateSerial(2026, 12, 31);
        cons.setCriteria(criteria);
        std::vector<fo::vb::Variant> gdl { fo::vb::Variant("GDL") };
        cons.command(gdl);
        // The statement's rows ordered by Code then Compte keep each account's rows together,
        // which the grouping loop below needs.
        auto rows = services.database->OpenRecordset(fo::editions::StatementQuery(criteria, false, "Code, Compte"),
                                                     fo::dao::dbOpenSnapshot);
        std::set<QString> seen;
        while (!rows->isEOF()) {
            const QString code = rows->value("Code").toString();
            const QString compte = rows->value("Compte").toString();
            // The brought-forward balance of an account is read before any of its rows are added.
            const fo::vb::Currency before = cons.SoldeAnterieur(code, compte);
            fo::vb::Currency debits, credits;
            // The inner loop stops at the first row of another code or account without moving past
            // it, so the outer loop starts the next group on that row.
            for (; !rows->isEOF() && rows->value("Code").toString() == code && rows->value("Compte").toString() == compte;
                 rows->MoveNext()) {
                current = rows->value("NumEch").toString();
                // Rubric 44 is summed as debits and 45 as credits for the current row.
                debits += cons.rubric(44, cons.rowKey({})).value().toCurrency();
                credits += cons.rubric(45, cons.rowKey({})).value().toCurrency();
            }
            // Account 411DC1 of the two-account test below: 600 brought forward + 250 - 100 = 750,
            // the total shown there.
            EXPECT_EQ(before + debits - credits, cons.soldeTotal()) << code.toStdString();
            seen.insert(code);
        }
        // At least two customer codes must have been checked.
        EXPECT_GE(seen.size(), 2u);
    });
    EXPECT_EQ(printed, 3);
}

// A second run asked while the preview is still laid out must be refused, and the first run must
// keep its own end date.
TEST_F(ConsultationEndToEndTest, ARunAskedWhileTheStatementPrintsLeavesItAlone)
{
    QStringList messages;
    answer = [&](QWidget* w) {
        const QString text = messageText(w);
        if (text.isEmpty())
            return false;
        messages << text;
        return fo::forms::ModalAnswer::position(1).apply(w);
    };
    run([&](fo::app::frmMenu& menu) {
        menu.RunItem("Cons", 0);
        auto* window = qobject_cast<EditionSelectionWindow*>(
            fo::app::NamedWindowRegistry::instance().findOpen("frmEditCons", { { "TypeTiers", "C" } }));
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        window->lstParam()->setCurrentRow(0);
        window->Saisie(0)->setValue(fo::vb::Variant(fo::vb::DateSerial(2000, 1, 1)));
        // End date of 31 December 2028, later checked in the SQL the run kept.
        window->Saisie(1)->setValue(fo::vb::Variant(fo::vb::DateSerial(2028, 12, 31)));
        window->Saisie(8)->setValue(fo::vb::Variant(QStringLiteral("E")));

        // While the statement is being laid out on the screen, the user changes the end date and
        // asks for another run.
        // The preview's yields to the user while the run lays the statement out.
        bool duringPrint = false;
        fo::report::ReportServices& services = fo::report::reportServices();
        // The engine's own yield is saved so the hook can forward to it and so it can be put back
        // after the run.
        const std::function<void()> yield = services.yieldToEvents;
        services.yieldToEvents = [&] {
            if (!duringPrint && fo::report::reportEngine().printing()) {
                duringPrint = true;
                // The end date is changed and a new run is asked, both from inside the running
                // print.
                window->Saisie(1)->setValue(fo::vb::Variant(fo::vb::DateSerial(2001, 6, 30)));
                std::vector<fo::vb::Variant> again { fo::vb::Variant(QStringLiteral("I")) };
                window->FROMQELIMPR(fo::report::MsgRunAgain, again);
            }
            // The saved yield is called only when one was set.
            if (yield)
                yield();
        };
        window->Bouton_Click(1);
        services.yieldToEvents = yield;
        for (QWidget* w : fo::core::loadedWindows())
            if (auto* v = qobject_cast<fo::report::frmVisu*>(w); v && v->isVisible())
                v->close();
        QApplication::processEvents();
        // When false, the hook never saw the engine printing, and nothing else in this test can be
        // trusted.
        ASSERT_TRUE(duringPrint) << messages.join("\n").toStdString();
        // The second run is refused with the "already in progress" message.
        EXPECT_TRUE(messages.join("|").contains("impression est déjà en cours")) << messages.join("\n").toStdString();

        // The statement kept the criteria it was printing with.
        std::vector<fo::vb::Variant> initsql { fo::vb::Variant("INITSQL") };
        // INITSQL gives the SQL the running statement kept; its dates are written month/day/year,
        // as 12/31/2028.
        const QString sql = window->FROMQELIMPR(fo::report::MsgFunction, initsql).toString();
        EXPECT_TRUE(sql.contains("12/31/2028")) << sql.toStdString();
        EXPECT_FALSE(sql.contains("06/30/2001")) << sql.toStdString();

        // Counter-values in the other of Franc and Euro, and a field with nothing to read kept.
        std::vector<fo::vb::Variant> rubric { fo::vb::Variant(uint8_t(44)), fo::vb::Variant(fo::vb::Currency::fromUnits(100)) };
        const fo::vb::Variant other = window->FROMQELIMPR(fo::report::MsgConvertRubric, rubric);
        EXPECT_EQ(other.toCurrency(), fo::business::ConvertAmountEuroFranc(rubric));
        EXPECT_NE(other.toCurrency(), fo::vb::Currency::fromUnits(100));
        // An empty value with a field name gives back an empty string rather than a converted
        // amount.
        std::vector<fo::vb::Variant> field { fo::vb::Variant(), fo::vb::Variant("Reglement.MontantDev") };
        const fo::vb::Variant kept = window->FROMQELIMPR(fo::report::MsgConvertField, field);
        EXPECT_TRUE(kept.isString() && kept.toString().isEmpty());
        window->close();
    });
}

// Keeps the document the preview is given, to read what the run printed.
class RecordingPreview : public fo::report::ReportPreview {
public:
    // Wraps the preview the services open and passes every call on to it; kept is a reference to
    // the caller's pointer, which must outlive each RecordingPreview.
    RecordingPreview(
        std::shared_ptr<fo::report::ReportPreview> inner, std::shared_ptr<fo::report::StoredDocument>& kept)
        : m_inner(std::move(inner))
        , m_kept(kept)
    {
    }
    void documentStarted(const std::shared_ptr<fo::report::StoredDocument>& document) override
    {
        // The document is stored first so the caller holds it even once the inner preview has
        // unloaded.
        m_kept = document;
        m_inner->documentStarted(document);
    }
    // The remaining calls pass through to the inner preview unchanged.
    void pageCompleted(int pages) override { m_inner->pageCompleted(pages); }
    void documentCompleted() override { m_inner->documentCompleted(); }
    void unloadIfHidden() override { m_inner->unloadIfHidden(); }

private:
    std::shared_ptr<fo::report::ReportPreview> m_inner;
    std::shared_ptr<fo::report::StoredDocument>& m_kept;
};

// The printed blocks of a stored document, each as "name: value|value|...", in page order.
QStringList printedBlocks(const fo::report::StoredDocument& document)
{
    // Pages are read back from the document's store; a read failure is reported with its error but
    // the blocks read so far are still returned.
    std::vector<fo::report::StoredPage> pages;
    QString error;
    EXPECT_TRUE(fo::report::PageStoreReader::read(document.store->readAll(), &pages, &error))
        << error.toStdString();
    QStringList out;
    for (const fo::report::StoredPage& page : pages)
        for (const fo::report::StoredBlock& block : page.blocks)
            out << document.layout.blocks.at(size_t(block.block)).name + ": " + block.values.join('|');
    return out;
}

// One code with two accounts printed for March 2001 must give one statement per account, checked
// block by block in each standard set.
TEST_F(ConsultationEndToEndTest, ACodeWithTwoAccountsHasAStatementPerAccount)
{
    QStringList messages;
    answer = [&](QWidget* w) {
        const QString text = messageText(w);
        if (text.isEmpty())
            return false;
        messages << text;
        return fo::forms::ModalAnswer::position(1).apply(w);
    };
    // Filled by the RecordingPreview of each run; reset before each run so a missing preview fails
    // the assertion instead of reading the previous document.
    std::shared_ptr<fo::report::StoredDocument> document;
    fo::report::ReportServices& services = fo::report::reportServices();
    // The original factory is kept for wrapping and is put back after run.
    const auto openPreview = services.openPreview;
    services.openPreview = [&]() -> std::shared_ptr<fo::report::ReportPreview> {
        return std::make_shared<RecordingPreview>(openPreview(), document);
    };
    run([&](fo::app::frmMenu& menu) {
        // One customer code, two accounts, each with a history before March and movements in it.
        auto db = company();
        const char* due[] = {
            "'DC-E1', '411DC1', #01/10/2001#, 1000",
            "'DC-E2', '411DC1', #03/05/2001#, 250",
            "'DC-E3', '411DC2', #02/15/2001#, 300",
            "'DC-E4', '411DC2', #03/20/2001#, 80",
        };
        // Only the reference, account, due date and amount are inserted; the UPDATE below fills
        // the other columns of every row whose Refdoc matches 'DC-E*', the Jet wildcard.
        for (const char* row : due)
            db->Execute(
                QString("INSERT INTO Echeance (Refdoc, Compte, DateP, MontantDev) VALUES (%1)").arg(row));
        db->Execute("UPDATE Echeance SET TypeTiers = 'C', Code = 'DEUXCPT', Provapp = '', provFic = 'F', "
                    "DateE = DateP, Libelle = 'Facture ' & Refdoc, ModeP = 'C', Journal = 'BQ1', "
                    "CodeDevise = 'E', MontantInteret = 0, montantRglDev = 0 WHERE Refdoc LIKE 'DC-E*'");
        const char* paid[] = {
            "'DC-R1', '411DC1', #02/20/2001#, 400",
            "'DC-R2', '411DC1', #03/15/2001#, 100",
            "'DC-R3', '411DC2', #03/10/2001#, 300",
        };
        for (const char* row : paid)
            db->Execute(
                QString("INSERT INTO Reglement (Refdoc, Compte, DateR, MontantDev) VALUES (%1)").arg(row));
        db->Execute("UPDATE Reglement SET TypeTiers = 'C', Code = 'DEUXCPT', Provapp = '', DateE = DateR, "
                    "Libelle = 'Règlement ' & Refdoc, ModeP = 'C', Journal = 'BQ1', CodeDevise = 'E', "
                    "montantpointe = 0, FlAcompte = 0, FlRembourse = 0, FlImpaye = 0 WHERE Refdoc LIKE 'DC-R*'");
        // The first payments of each account settle its first due date.
        for (auto [payment, dueDate] : { std::pair("DC-R1", "DC-E1"), std::pair("DC-R3", "DC-E3") })
            db->Execute(QString(
                "INSERT INTO Lien (NumRgl, NumEch, MontantRgl, MontantEch) SELECT Reglement.NumRgl, "
                "Echeance.NumEch, Reglement.MontantDev, Reglement.MontantDev FROM Reglement, Echeance "
                "WHERE Reglement.Refdoc = '%1' AND Echeance.Refdoc = '%2'")
                            .arg(payment, dueDate));

        menu.RunItem("Cons", 0);
        auto* window = qobject_cast<EditionSelectionWindow*>(
            fo::app::NamedWindowRegistry::instance().findOpen("frmEditCons", { { "TypeTiers", "C" } }));
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        // March 2001 for code DEUXCPT only: account 1 brings forward 1000 - 400 = 600, account 2
        // brings forward 300, since its payment of 10 March falls inside the period.
        window->Saisie(0)->setValue(fo::vb::Variant(fo::vb::DateSerial(2001, 3, 1)));
        window->Saisie(1)->setValue(fo::vb::Variant(fo::vb::DateSerial(2001, 3, 31)));
        window->Saisie(3)->setText("DEUXCPT");
        window->Saisie(8)->setValue(fo::vb::Variant(QStringLiteral("E")));
        // Each standard set: what it prints per account, blocks in the order of the pages.
        struct Case {
            const char* set;
            QStringList blocks;
        } cases[] = {
            // Account 1: 600 brought forward, +250 -100; account 2: 300, +80 -300. Balances in
            // debit are printed under "Débit", the credit column left blank.
            { "ledger",
                { "Tiers: |DEUXCPT||411DC1", "Report: Report à nouveau|600,00| ",
                    "Detail: 05/03/01|DC-E2|Facture DC-E2|E|250,00|0,00|",
                    "Detail: 15/03/01|DC-R2|Règlement DC-R2|E|0,00|100,00|",
                    "TotalTiers: |Solde du client au 31/03/01|750,00| ", "Tiers: |DEUXCPT||411DC2",
                    "Report: Report à nouveau|300,00| ",
                    "Detail: 10/03/01|DC-R3|Règlement DC-R3|E|0,00|300,00|",
                    "Detail: 20/03/01|DC-E4|Facture DC-E4|E|80,00|0,00|",
                    "TotalTiers: |Solde du client au 31/03/01|80,00| " } },
            { "ledger, differences apart", {} },
            // The period's debits, credits and balance of each account.
            { "balances",
                { "Ligne: DEUXCPT|411DC1||250,00|100,00|150,00|0,00|",
                    "Ligne: DEUXCPT|411DC2||80,00|300,00|0,00|220,00|" } },
        };
        // Without settlement differences, the second ledger prints as the first.
        cases[1].blocks = cases[0].blocks;
        for (int set = 0; set < 3; ++set) {
            SCOPED_TRACE(cases[set].set);
            window->lstParam()->setCurrentRow(set);
            document.reset();
            messages.clear();
            window->Bouton_Click(1);
            EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
            ASSERT_NE(document, nullptr);
            QStringList printed;
            // Heading, column and separator blocks are dropped so that only data blocks are
            // compared.
            for (const QString& block : printedBlocks(*document))
                if (!block.startsWith("Titre") && !block.startsWith("Colonnes")
                    && !block.startsWith("Separation"))
                    printed << block;
            EXPECT_EQ(printed.join("\n").toStdString(), cases[set].blocks.join("\n").toStdString());
            // Each preview is closed before the next set runs.
            for (QWidget* w : fo::core::loadedWindows())
                if (auto* v = qobject_cast<fo::report::frmVisu*>(w); v && v->isVisible())
                    v->close();
            QApplication::processEvents();
        }
        window->close();
    });
    // Puts back the factory saved before run.
    services.openPreview = openPreview;
}

// A demo of its own, as made: the other scenarios rewrite some of its customers.
class DemoStatementEndToEndTest : public fotest::RunningProgram { };

// The demo is made today and its history ends today: no payment after it, so each customer's
// statement at today ends on what its open due dates still owe, as the aged balance shows them.
TEST_F(DemoStatementEndToEndTest, TheDemosStatementAtTodayEndsOnItsAgedBalance)
{
    run([&](fo::app::frmMenu&) {
        auto db = fo::app::companySession().companyDatabase();
        const fo::vb::Date today = fo::vb::Today();
        // Today written as a Jet date literal, as #MM/dd/yyyy#, for the queries below.
        const QString day = fo::vb::toQDate(today).toString("#MM/dd/yyyy#");
        EXPECT_EQ(count(*db, "SELECT Count(*) FROM Reglement WHERE DateR > " + day), 0);
        EXPECT_EQ(count(*db, "SELECT Count(*) FROM Echeance WHERE DateP > " + day), 0);
        EXPECT_GE(count(*db, "SELECT Count(*) FROM Reglement WHERE DateR = " + day), 1) << "the history ends today";

        std::map<QString, fo::vb::Currency> aged;
        fo::editions::AgedBalance balance;
        // Open amounts of the customers' due dates from the aged balance are summed per
        // "Code/Compte" key.
        auto open = db->OpenRecordset(
            fo::editions::AgedBalanceQuery("Echeance", fo::editions::AgedBalanceCondition({}, "O", {})), fo::dao::dbOpenSnapshot);
        for (; !open->isEOF(); open->MoveNext())
            if (open->value("TypeTiers").toString() == "C")
                aged[open->value("Code").toString() + "/" + open->value("Compte").toString()] += balance.openAmount(*open);
        // At least three customer accounts are needed for the comparison to mean something.
        ASSERT_GE(aged.size(), 3u);

        fo::editions::ConsultationServices services;
        services.database = db;
        services.companyCurrency = fo::link::companySettings().DeviseSociete;
        fo::editions::Consultation statement(services);
        fo::editions::ConsultationCriteria criteria;
        // A period of today alone makes the balance carried up to today the whole statement.
        criteria.from = today;
        criteria.to = today;
        statement.setCriteria(criteria);
        std::vector<fo::vb::Variant> gdl { fo::vb::Variant("GDL") };
        statement.command(gdl);
        for (const auto& [key, owed] : aged) {
            // section('/', 1) keeps everything after the first slash as the account; the value
            // returned is not used, soldeTotal is read just after.
            statement.SoldeAnterieur(key.section('/', 0, 0), key.section('/', 1));
            EXPECT_EQ(statement.soldeTotal(), owed) << key.toStdString();
        }
    });
}

} // namespace
