// The standard reports of the demo company, reached from the main menu, printed twice: into a
// PDF file and on the fast text printer. Every amount, date and page number of the PDF is found
// whole in the fast text, and each report's total is the sum of the column it stands under, with
// interest and a second currency among the due dates.
#include "RunningProgram.h"
#include "app/rights/Rights.h"
#include "app/shared/SharedUtilityServices.h"
#include "app/startup/ui/NamedWindows.h"
#include "core/data/Profiles.h"
#include "editions/ui/EditionSelectionWindow.h"
#include "platform/forms/StdSais.h"
#include "platform/win/CodePage.h"
#include "platform/vb/Currency.h"
#include "report/engine/ReportEngine.h"
#include "report/ui/ReportOutputWindows.h"
#include "editions/ui/AgedBalanceWindow.h"
#include "transfer/ui/frmEditJou.h"

#include <QListWidget>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#ifdef FO_HAVE_QT_PDF
#include <QPdfDocument>
#include <QPdfSelection>
#endif

namespace {

using fo::editions::EditionSelectionWindow;

// Amounts ("17 479,32", "-12,50"), dates ("09/02/26") and page numbers ("Page 3").
const QRegularExpression Values(QStringLiteral(
    "(?<![\\d,])(-?\\d{1,3}(?: \\d{3})*,\\d\\d|\\d\\d/\\d\\d/\\d\\d(?:\\d\\d)?|Page \\d+)(?![\\d,])"));

QString normalised(QString text)
{
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    text.replace(QChar(0x202F), QLatin1Char(' '));
    return text;
}

// Collects every value Values finds in the normalised text, then sorts the list. Two texts compare
// equal when they hold the same values in any order or layout. Duplicates are kept, so a value
// printed twice must appear twice in both texts. An empty text gives an empty list.
QStringList valuesOf(const QString& text)
{
    QStringList out;
    for (auto it = Values.globalMatch(normalised(text)); it.hasNext();)
        out << it.next().captured(1);
    out.sort();
    return out;
}

// The values of a PDF's text, every page; empty without a PDF reader.
QStringList pdfValuesOf(const QString& file)
{
#ifdef FO_HAVE_QT_PDF
    QPdfDocument document;
    // A load failure returns one marker entry holding the path rather than an empty list, so a
    // comparison with the fast text's values fails and names the file.
    if (document.load(file) != QPdfDocument::Error::None)
        return { QStringLiteral("unreadable PDF ") + file };
    QString text;
    // Pages are joined with a newline so that the last value of one page and the first value of
    // the next cannot run together and defeat the lookarounds of Values.
    for (int page = 0; page < document.pageCount(); ++page)
        text += document.getAllText(page).text() + QLatin1Char('\n');
    return valuesOf(text);
#else
    // Without a PDF reader the function still compiles. Its callers compare only under
    // FO_HAVE_QT_PDF.
    Q_UNUSED(file);
    return {};
#endif
}

// The fast text's lines as printed: control sequences taken out, the code page read back.
QStringList fastTextLines(QByteArray bytes)
{
    // Filters the raw bytes before decoding, because the control codes are byte values and must be
    // removed before the code page is applied.
    QByteArray plain;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        // An ESC byte and the byte after it are dropped. The increment here skips the letter, and
        // the loop's own increment then moves past it.
        if (c == '\x1b') {
            ++i; // the sequence's letter
            continue;
        }
        // Carriage returns and every other byte below 32 except newline are dropped. Lines then
        // split on '\n' alone, and CR LF line ends leave no trailing '\r'.
        if (c == '\r' || (quint8(c) < 32 && c != '\n'))
            continue;
        plain += c;
    }
    // Decodes from code page 850 only after filtering. Accented letters are above 32, so they
    // survive the filter and are read back, for example the "é" of "Impayé".
    return fo::win::fromCp850(plain).split(QLatin1Char('\n'));
}

// Removes the thousands separators and parses what is left, so "-1 234,50" is parsed as
// "-1234,50". Text that does not parse yields a default-constructed Currency instead of failing.
fo::vb::Currency amountOf(const QString& text)
{
    QString t = text;
    t.remove(QLatin1Char(' '));
    return fo::vb::Currency::parse(t).value_or(fo::vb::Currency());
}

// Each amount of the last total's line and the sum of the amounts printed in its column above
// it, up to the total before it (one total per currency): an amount is in the column when its
// last character stands where the total's does.
std::vector<std::pair<fo::vb::Currency, fo::vb::Currency>> totalsAndColumns(const QStringList& lines)
{
    // Matches the same amount form as Values, without dates or page numbers. The lookarounds stop
    // a match from starting or ending inside a longer run of digits or commas.
    static const QRegularExpression amount(QStringLiteral("(?<![\\d,])-?\\d{1,3}(?: \\d{3})*,\\d\\d(?![\\d,])"));
    std::vector<std::pair<fo::vb::Currency, fo::vb::Currency>> found;
    // Scans upward from the end, so the first "Total" line met is the last total. The function
    // handles that block alone and then returns.
    for (qsizetype t = lines.size() - 1; t >= 0; --t) {
        if (!lines[t].contains(QLatin1String("Total")))
            continue;
        qsizetype first = t - 1;
        while (first >= 0 && !lines[first].contains(QLatin1String("Total")))
            --first;
        // Each amount on the total line stands for one column. Its capturedEnd, the offset just
        // after its last character, locates the column, which fits right-aligned figures.
        for (auto totals = amount.globalMatch(lines[t]); totals.hasNext();) {
            const QRegularExpressionMatch total = totals.next();
            fo::vb::Currency sum;
            for (qsizetype i = first + 1; i < t; ++i)
                for (auto it = amount.globalMatch(lines[i]); it.hasNext();) {
                    const auto m = it.next();
                    // An amount counts only when it ends at exactly the same offset as the total.
                    // If the total "1 234,56" ends at offset 72, then "12,50" and "1 222,06" are
                    // collected when they also end at 72.
                    if (m.capturedEnd() == total.capturedEnd())
                        sum += amountOf(m.captured());
                }
            // Stores the printed total and the recomputed column sum as a pair. The two are equal
            // when the report adds up.
            found.emplace_back(amountOf(total.captured()), sum);
        }
        return found;
    }
    // Reached only when no line contains "Total", giving an empty result.
    return found;
}

// Adds nothing to RunningProgram. The test sets the fixture's answer hook and runs its body
// through run(), which hands it the main menu.
class StandardReportsTextEndToEndTest : public fotest::RunningProgram { };

// Each report is opened from its menu item with both date fields cleared, printed once through the
// "I" setting and once through the "R" setting into its own folder, and checked. The checks are:
// equal sorted values in both outputs, no period text, the unpaid mark, currency headings, and
// totals matching their columns. A final empty selection must print nothing.
TEST_F(StandardReportsTextEndToEndTest, FastTextKeepsEveryValueAndTotalsAddUpTheirColumn)
{
    QStringList messages;
    // Windows without message text, or titled with the application's own title, are left alone
    // (false). Any other message is recorded as "title: text" and answered through
    // ModalAnswer::position(1). Because messages must stay empty after each report, any unexpected
    // message fails the test.
    answer = [&](QWidget* w) {
        const QString text = messageText(w);
        if (text.isEmpty() || w->windowTitle() == fo::core::appState().title)
            return false;
        messages << w->windowTitle() + QStringLiteral(": ") + text;
        return fo::forms::ModalAnswer::position(1).apply(w);
    };
    // Holds every output folder of the test and is removed when the test ends.
    QTemporaryDir out;
    // menu and index pick the menu item, and window is the registered name looked up afterwards.
    // type and option become the TypeTiers and OptionEdi parameters only when type is non-empty
    // and option is not negative. totals is the number of pairs expected from totalsAndColumns.
    struct Report {
        const char* menu;
        int index;
        const char* window;
        const char* type;
        int option;
        int totals; // the columns its last block totals
    };
    // Six entries have totals above zero, which matches the final count of 6. The "Cons" entry has
    // none and is checked for its period line instead.
    const Report reports[] = {
        // Amount, settled and left to pay: what the due-date list shows.
        { "Ech", 3, "frmEditEch", "C", -1, 3 },
        { "Ech", 4, "frmEditEch", "F", -1, 3 },
        { "Ech", 5, "frmEditMens", "", -1, 1 },
        { "regl", 3, "frmEditRgl", "C", -1, 1 },
        { "EchEC", 0, "frmEditEffet", "C", 0, 1 },
        { "regl", 4, "frmEditRgl", "F", -1, 1 },
        { "Cons", 0, "frmEditCons", "C", -1, 0 },
    };
    // compared counts the reports whose PDF values were compared, and totals counts those whose
    // totals were checked. Both are verified after run() returns, so a report skipped by an early
    // ASSERT shows up there.
    int compared = 0;
    int totals = 0;
    run([&](fo::app::frmMenu& menu) {
        // A due date with interest, another in Francs: the columns show them converted.
        fo::dao::Database& db = *company();
        // Takes the lowest-numbered unsettled customer due date, and the next update takes the
        // highest. If only one such row exists, both updates hit it and the count of 2 below
        // fails.
        db.Execute("UPDATE Echeance SET MontantInteret = 12.34 WHERE NumEch = (SELECT MIN(NumEch) FROM Echeance "
                   "WHERE TypeTiers = 'C' AND MontantRglDev = 0)");
        db.Execute("UPDATE Echeance SET CodeDevise = 'F', MontantDev = 6559.57 WHERE NumEch = (SELECT MAX(NumEch) "
                   "FROM Echeance WHERE TypeTiers = 'C' AND MontantRglDev = 0)");
        // Assumes the demo data has no interest and no currency other than 'E' before these two
        // updates.
        ASSERT_EQ(count(db, "SELECT COUNT(*) FROM Echeance WHERE MontantInteret <> 0 OR CodeDevise <> 'E'"), 2);
        // A customer's cheque come back unpaid: the payments' report says so under its line.
        db.Execute("UPDATE Reglement SET FlImpaye = -1 WHERE NumRgl = (SELECT MIN(NumRgl) FROM Reglement "
                   "WHERE TypeTiers = 'C' AND ModeP = 'C' AND FlImpaye = 0)");
        // Exactly one unpaid customer payment, so the customers' payment report must print
        // "Impayé" once and the suppliers' report must print it none.
        ASSERT_EQ(count(db, "SELECT COUNT(*) FROM Reglement WHERE TypeTiers = 'C' AND FlImpaye <> 0"), 1);

        // The "PDF" printer writes files; its fast text takes the sequences of a known printer.
        const fo::report::PrinterTriple pdf { QStringLiteral("PDF"), QStringLiteral("pdf"), out.path() };
        // The sequences window is created on the heap, filled from a known printer's settings and
        // saved. The save must succeed before the window is deleted.
        auto* sequences = new fo::report::frmModeTexte(pdf);
        sequences->copyFrom(QStringLiteral("Epson LQ-570"));
        ASSERT_TRUE(sequences->save());
        delete sequences;
        fo::core::WriteIni(QStringLiteral("Modes Imprimantes"), pdf.name, QStringLiteral("Auto"));
        fo::app::sharedUtilityServices().PutPref("EDIT01", "O");
        fo::app::sharedUtilityServices().PutPref("EDIT02", "O");
        // Clears messages so that anything raised during setup is not charged to the first report.
        messages.clear();

        for (const Report& r : reports) {
            // Names the window and party type in any failure, for example "frmEditEchC".
            SCOPED_TRACE(std::string(r.window) + r.type);
            menu.RunItem(QString::fromLatin1(r.menu), r.index);
            fo::app::WindowParameters p;
            if (*r.type)
                p.insert(QStringLiteral("TypeTiers"), QString::fromLatin1(r.type));
            if (r.option >= 0)
                p.insert(QStringLiteral("OptionEdi"), QString::number(r.option));
            // Looks up the open window by name and parameters. A null result fails the test and
            // prints the menu's status message.
            auto* window = qobject_cast<EditionSelectionWindow*>(
                fo::app::NamedWindowRegistry::instance().findOpen(QString::fromLatin1(r.window), p));
            ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
            // Fields 0 and 1 are emptied. The checks below expect that, as a result, no period and
            // no range dates are printed.
            window->Saisie(0)->clear();
            window->Saisie(1)->clear();

            // Each report writes into a subfolder named after its window title, so the Rapide.prn
            // read belongs to this report only.
            QDir().mkpath(out.filePath(window->windowTitle()));
            const fo::report::PrinterTriple folder { pdf.name, pdf.driver, out.filePath(window->windowTitle()) };
            fo::report::reportEngine().setPrinter(folder);
            // After the "I" run, lastOutputFile is taken as the PDF, before the "R" run. The "R"
            // run is expected to leave Rapide.prn in the folder.
            window->Saisie(8)->setValue(fo::vb::Variant(QStringLiteral("I")));
            window->Bouton_Click(1);
            const QString file = fo::report::reportEngine().lastOutputFile();
            window->Saisie(8)->setValue(fo::vb::Variant(QStringLiteral("R")));
            window->Bouton_Click(1);
            QFile raw(QDir(folder.port).filePath(QStringLiteral("Rapide.prn")));
            // If Rapide.prn cannot be opened, bytes stays empty and the check below fails.
            const QByteArray bytes = raw.open(QIODevice::ReadOnly) ? raw.readAll() : QByteArray();
            // Restores the empty printer setting once both outputs are written.
            fo::report::reportEngine().setPrinter({});
            window->close();
            // Checked after the window closes, so messages raised while closing are caught too.
            ASSERT_TRUE(messages.isEmpty()) << messages.join(" / ").toStdString();
            ASSERT_FALSE(file.isEmpty());
            ASSERT_FALSE(bytes.isEmpty());
            const QStringList lines = fastTextLines(bytes);
#ifdef FO_HAVE_QT_PDF
            // Uses ASSERT, so a PDF that fails to load stops this report before any values are
            // compared.
            QPdfDocument document;
            ASSERT_EQ(document.load(file), QPdfDocument::Error::None);
            QString pdfText;
            for (int page = 0; page < document.pageCount(); ++page)
                pdfText += document.getAllText(page).text() + QLatin1Char('\n');
            const QStringList expected = valuesOf(pdfText);
            // More than three values keeps two nearly empty lists from passing as equal.
            EXPECT_GT(expected.size(), 3);
            // Both lists are sorted, so the same amounts, dates and page numbers must appear in
            // both outputs, each the same number of times.
            EXPECT_EQ(valuesOf(lines.join(QLatin1Char('\n'))), expected);
            ++compared;
#endif
            // No date chosen: no period and no dates are printed (a statement ends today, so it
            // prints its end); nothing is carried after the total.
            const QString all = lines.join(QLatin1Char('\n'));
            EXPECT_FALSE(all.contains(QLatin1String("Mois courant"))) << all.left(800).toStdString();
            EXPECT_FALSE(all.contains(QLatin1String("du  au"), Qt::CaseInsensitive)) << all.left(800).toStdString();
            // Only the payment reports are checked: the customers' report must print the mark
            // once, and the suppliers' report must print it none.
            if (QLatin1String(r.window) == QLatin1String("frmEditRgl")) {
                EXPECT_EQ(all.count(QStringLiteral("Impayé")), *r.type == 'C' ? 1 : 0) << all.toStdString();
            }
            // The monthly schedule totals each currency apart: the Euros, then the Francs.
            if (QLatin1String(r.window) == QLatin1String("frmEditMens")) {
                // Exactly two currency headings: the euros, plus the francs brought in by the due
                // date set to 'F'.
                EXPECT_EQ(all.count(QRegularExpression(QStringLiteral("Devise : \\w"))), 2) << all.toStdString();
            }
            // A report without totals must print its end as "Période au" followed by a
            // two-digit-year date.
            if (r.totals == 0) {
                EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("Période au \\d\\d/\\d\\d/\\d\\d"))))
                    << all.left(800).toStdString();
            }
            // last is the last line containing "Total", or -1 when there is none. The loop starts
            // there, or at 0, and expects no "A reporter" to the end. It runs only for reports
            // with totals.
            qsizetype last = lines.size() - 1;
            while (last >= 0 && !lines[last].contains(QLatin1String("Total")))
                --last;
            for (qsizetype i = qMax<qsizetype>(last, 0); r.totals > 0 && i < lines.size(); ++i)
                EXPECT_FALSE(lines[i].contains(QLatin1String("A reporter")));
            if (r.totals > 0) {
                // The number of pairs must equal the expected column count, and each printed total
                // must equal its column sum. A non-zero first total stops an empty column from
                // passing trivially.
                const auto found = totalsAndColumns(lines);
                ASSERT_EQ(int(found.size()), r.totals) << lines.join("\n").toStdString();
                for (const auto& [total, column] : found)
                    EXPECT_EQ(total, column) << lines.join("\n").toStdString();
                EXPECT_NE(found.front().first, fo::vb::Currency());
                ++totals;
            }
        }

        // A selection that finds nothing: the message alone, no total, no file.
        menu.RunItem(QStringLiteral("Ech"), 3);
        auto* window = qobject_cast<EditionSelectionWindow*>(
            fo::app::NamedWindowRegistry::instance().findOpen(QStringLiteral("frmEditEch"), { { QStringLiteral("TypeTiers"), QStringLiteral("C") } }));
        ASSERT_NE(window, nullptr);
        window->Saisie(0)->clear();
        window->Saisie(1)->clear();
        // A value that no record matches, so the report should find nothing.
        window->Saisie(3)->setText(QStringLiteral("ZZZZZZ"));
        // A folder of its own, so the check that it holds no files is not fooled by earlier
        // output.
        const QString empty = out.filePath(QStringLiteral("vide"));
        QDir().mkpath(empty);
        fo::report::reportEngine().setPrinter({ pdf.name, pdf.driver, empty });
        window->Saisie(8)->setValue(fo::vb::Variant(QStringLiteral("I")));
        window->Bouton_Click(1);
        fo::report::reportEngine().setPrinter({});
        window->close();
        // The message arrives through the answer hook. No file may be written, and lastOutputFile
        // must stay empty.
        EXPECT_TRUE(messages.join(" ").contains(QStringLiteral("Aucune donnée correspondant"))) << messages.join(" / ").toStdString();
        EXPECT_TRUE(QDir(empty).entryList(QDir::Files).isEmpty());
        EXPECT_TRUE(fo::report::reportEngine().lastOutputFile().isEmpty());
    });
#ifdef FO_HAVE_QT_PDF
    // compared only grows when a PDF reader is present, so it is checked only then.
    EXPECT_EQ(compared, int(std::size(reports)));
#endif
    // Matches the six entries whose totals field is above zero.
    EXPECT_EQ(totals, 6);
}

} // namespace

namespace {

// Adds nothing to RunningProgram. The test sets its answer hook and runs through run().
class LargeAmountsTextEndToEndTest : public fotest::RunningProgram { };

// A contractor's amounts: due dates of 999 999 999,99 (one settled) and a credit note of -99 999 999,99 print
// whole in the due-date reports' fast text, apart from their neighbours, and nothing is refused; the PDF
// of the same report prints the same figures, none of them cut.
TEST_F(LargeAmountsTextEndToEndTest, TheDueDateReportsPrintTheLargestAmountsWhole)
{
    QStringList messages;
    // Same hook as the first test: unexpected messages are recorded with their title and answered
    // through ModalAnswer::position(1).
    answer = [&](QWidget* w) {
        const QString text = messageText(w);
        if (text.isEmpty() || w->windowTitle() == fo::core::appState().title)
            return false;
        messages << w->windowTitle() + QStringLiteral(": ") + text;
        return fo::forms::ModalAnswer::position(1).apply(w);
    };
    QTemporaryDir out;
    run([&](fo::app::frmMenu& menu) {
        fo::dao::Database& db = *company();
        // Customers and suppliers alike.
        for (const char* party : { "C", "F" }) {
            // Puts the party letter into each %1 of the statement.
            const auto sql = [&](const char* text) { return QString::fromLatin1(text).arg(QLatin1String(party)); };
            // The lowest- and highest-numbered unsettled euro due dates become the large amount
            // and the credit note, with their interest cleared.
            db.Execute(sql("UPDATE Echeance SET MontantDev = 999999999.99, MontantInteret = 0 WHERE NumEch = (SELECT "
                           "MIN(NumEch) FROM Echeance WHERE TypeTiers = '%1' AND MontantRglDev = 0 AND CodeDevise = 'E')"));
            db.Execute(sql("UPDATE Echeance SET MontantDev = -99999999.99, MontantInteret = 0 WHERE NumEch = (SELECT "
                           "MAX(NumEch) FROM Echeance WHERE TypeTiers = '%1' AND MontantRglDev = 0 AND CodeDevise = 'E')"));
            // A third one settled in full: its amount and its settled amount side by side.
            db.Execute(sql("UPDATE Echeance SET MontantDev = 999999999.99, MontantInteret = 0, MontantRglDev = "
                           "999999999.99 WHERE NumEch = (SELECT MIN(NumEch) FROM Echeance WHERE TypeTiers = '%1' AND "
                           "MontantRglDev <> 0 AND CodeDevise = 'E')"));
            // A count of 3 confirms three distinct rows. It fails if the lowest and highest
            // coincide or if no settled euro row exists.
            ASSERT_EQ(count(db, sql("SELECT COUNT(*) FROM Echeance WHERE TypeTiers = '%1' AND MontantDev IN "
                                    "(999999999.99, -99999999.99)")), 3) << party;
            // The lowest- and highest-numbered euro payments of each party get the same two
            // amounts.
            db.Execute(sql("UPDATE Reglement SET MontantDev = 999999999.99 WHERE NumRgl = (SELECT MIN(NumRgl) FROM "
                           "Reglement WHERE TypeTiers = '%1' AND CodeDevise = 'E')"));
            db.Execute(sql("UPDATE Reglement SET MontantDev = -99999999.99 WHERE NumRgl = (SELECT MAX(NumRgl) FROM "
                           "Reglement WHERE TypeTiers = '%1' AND CodeDevise = 'E')"));
        }
        // Same printer setup as the first test: saved sequences, the "Auto" entry and both
        // preferences, with messages cleared afterwards.
        const fo::report::PrinterTriple pdf { QStringLiteral("PDF"), QStringLiteral("pdf"), out.path() };
        auto* sequences = new fo::report::frmModeTexte(pdf);
        sequences->copyFrom(QStringLiteral("Epson LQ-570"));
        ASSERT_TRUE(sequences->save());
        delete sequences;
        fo::core::WriteIni(QStringLiteral("Modes Imprimantes"), pdf.name, QStringLiteral("Auto"));
        fo::app::sharedUtilityServices().PutPref("EDIT01", "O");
        fo::app::sharedUtilityServices().PutPref("EDIT02", "O");
        messages.clear();

        struct Report {
            const char* menu;
            int index;
            const char* window;
            const char* type;
            int option;
            int large; // how many times 999 999 999,99 prints at least
            int credit; // and -99 999 999,99
        };
        // large and credit are minimum counts. The follow-up entries expect zero, so only their
        // messages and their PDF match are checked.
        const Report reports[] = {
            // Amount and remaining due of each, the settled one's amount and settled amount.
            { "Ech", 3, "frmEditEch", "C", -1, 4, 2 },
            { "Ech", 5, "frmEditMens", "", -1, 1, 1 },
            { "Cons", 0, "frmEditCons", "C", -1, 1, 1 },
            { "regl", 3, "frmEditRgl", "C", -1, 1, 1 },
            { "Ech", 4, "frmEditEch", "F", -1, 4, 2 },
            { "regl", 4, "frmEditRgl", "F", -1, 1, 1 },
            { "Cons", 1, "frmEditCons", "F", -1, 1, 1 },
            // The bills' follow-up: nothing refused, the same figures as on paper.
            { "EchEC", 0, "frmEditEffet", "C", 0, 0, 0 },
            { "EchEF", 0, "frmEditEffet", "F", 0, 0, 0 },
        };
        for (const Report& r : reports) {
            SCOPED_TRACE(std::string(r.window) + r.type);
            menu.RunItem(QString::fromLatin1(r.menu), r.index);
            fo::app::WindowParameters p;
            if (*r.type)
                p.insert(QStringLiteral("TypeTiers"), QString::fromLatin1(r.type));
            if (r.option >= 0)
                p.insert(QStringLiteral("OptionEdi"), QString::number(r.option));
            auto* window = qobject_cast<EditionSelectionWindow*>(
                fo::app::NamedWindowRegistry::instance().findOpen(QString::fromLatin1(r.window), p));
            ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
            window->Saisie(0)->clear();
            window->Saisie(1)->clear();
            // The folder name joins window, type and option, for example "frmEditEffetC0" and
            // "frmEditEffetF0". This keeps every entry's output apart.
            const QString folder = out.filePath(QString::fromLatin1(r.window) + QLatin1String(r.type) + QString::number(r.option));
            QDir().mkpath(folder);
            fo::report::reportEngine().setPrinter({ pdf.name, pdf.driver, folder });
            // Here the "R" run comes first and the "I" run second, so lastOutputFile read after
            // the second click is the PDF.
            window->Saisie(8)->setValue(fo::vb::Variant(QStringLiteral("R")));
            window->Bouton_Click(1);
            window->Saisie(8)->setValue(fo::vb::Variant(QStringLiteral("I")));
            window->Bouton_Click(1);
            const QString file = fo::report::reportEngine().lastOutputFile();
            fo::report::reportEngine().setPrinter({});
            window->close();
            // EXPECT rather than ASSERT, and the list is cleared, so each report is judged on its
            // own messages.
            EXPECT_TRUE(messages.isEmpty()) << messages.join(" / ").toStdString();
            messages.clear();
            QFile raw(QDir(folder).filePath(QStringLiteral("Rapide.prn")));
            ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
            const QStringList lines = fastTextLines(raw.readAll());
            const QStringList values = valuesOf(lines.join(QLatin1Char('\n')));
            // Whole and apart from their neighbours.
            EXPECT_GE(values.count(QStringLiteral("999 999 999,99")), r.large) << lines.join("\n").toStdString();
            EXPECT_GE(values.count(QStringLiteral("-99 999 999,99")), r.credit) << lines.join("\n").toStdString();
            // On paper too: every figure whole, with its sign.
#ifdef FO_HAVE_QT_PDF
            ASSERT_FALSE(file.isEmpty());
            // Joined with " | " and compared as strings, so a failure prints both lists in full.
            EXPECT_EQ(pdfValuesOf(file).join(QStringLiteral(" | ")).toStdString(), values.join(QStringLiteral(" | ")).toStdString());
#endif
        }

        // The aged balance, each set: the columns and totals of the third parties.
        menu.RunItem(QStringLiteral("Synt"), 0);
        auto* aged = qobject_cast<fo::editions::AgedBalanceWindow*>(
            fo::app::NamedWindowRegistry::instance().findOpen(QStringLiteral("FrmEditAgee")));
        ASSERT_NE(aged, nullptr) << menu.statusMessage().toStdString();
        // Every row of the parameter list is run, each with date field 0 set to the fixture's
        // demoDay(-75) and its own folder.
        for (int row = 0; row < aged->lstParam()->count(); ++row) {
            SCOPED_TRACE(row);
            aged->lstParam()->setCurrentRow(row);
            aged->Saisie(0)->setValue(fo::vb::Variant(demoDay(-75)));
            const QString folder = out.filePath(QStringLiteral("agee%1").arg(row));
            QDir().mkpath(folder);
            fo::report::reportEngine().setPrinter({ pdf.name, pdf.driver, folder });
            aged->Saisie(8)->setValue(fo::vb::Variant(QStringLiteral("R")));
            aged->Bouton_Click(1);
            aged->Saisie(8)->setValue(fo::vb::Variant(QStringLiteral("I")));
            aged->Bouton_Click(1);
            const QString file = fo::report::reportEngine().lastOutputFile();
            fo::report::reportEngine().setPrinter({});
            EXPECT_TRUE(messages.isEmpty()) << messages.join(" / ").toStdString();
            messages.clear();
            QFile raw(QDir(folder).filePath(QStringLiteral("Rapide.prn")));
            ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
            const QStringList lines = fastTextLines(raw.readAll());
            const QStringList values = valuesOf(lines.join(QLatin1Char('\n')));
            // A third party's sums reach nine digits and more.
            EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](const QString& v) { return v.size() >= 14; }))
                << lines.join("\n").toStdString();
#ifdef FO_HAVE_QT_PDF
            ASSERT_FALSE(file.isEmpty());
            EXPECT_EQ(pdfValuesOf(file).join(QStringLiteral(" | ")).toStdString(), values.join(QStringLiteral(" | ")).toStdString());
#endif
        }
        aged->close();

        // "Edition Comptable", each of its sets: the journal lines of the payments not transferred.
        menu.RunItem(QStringLiteral("Synt"), 1);
        auto* journal = qobject_cast<fo::transfer::frmEditJou*>(
            fo::app::NamedWindowRegistry::instance().findOpen(QStringLiteral("frmEditJou")));
        ASSERT_NE(journal, nullptr) << menu.statusMessage().toStdString();
        ASSERT_GT(journal->lstParam->count(), 0);
        for (int row = 0; row < journal->lstParam->count(); ++row) {
            SCOPED_TRACE(row);
            journal->lstParam->setCurrentRow(row);
            // The dates run from 1 January 1990 to 400 days after today, a range wide enough to
            // take in every dated payment.
            journal->Saisie[0]->setValue(fo::vb::Variant(fo::vb::DateSerial(1990, 1, 1)));
            journal->Saisie[1]->setValue(fo::vb::Variant(fo::vb::Date(fo::vb::Today().serial() + 400)));
            // Valider is called with "R" first and then with "I", so lastOutputFile after the
            // second call is the PDF.
            journal->Saisie[8]->setValue(fo::vb::Variant(QStringLiteral("R")));
            const QString folder = out.filePath(QStringLiteral("journal%1").arg(row));
            QDir().mkpath(folder);
            fo::report::reportEngine().setPrinter({ pdf.name, pdf.driver, folder });
            journal->Valider();
            journal->Saisie[8]->setValue(fo::vb::Variant(QStringLiteral("I")));
            journal->Valider();
            const QString file = fo::report::reportEngine().lastOutputFile();
            fo::report::reportEngine().setPrinter({});
            EXPECT_TRUE(messages.isEmpty()) << messages.join(" / ").toStdString();
            messages.clear();
            QFile raw(QDir(folder).filePath(QStringLiteral("Rapide.prn")));
            ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
            const QStringList lines = fastTextLines(raw.readAll());
            const QStringList values = valuesOf(lines.join(QLatin1Char('\n')));
            // Dates of two digits' year, never run into the piece number beside them.
            for (const QString& v : values)
                EXPECT_FALSE(v.contains(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4}$")))) << v.toStdString();
            // The credit note's payment, its side giving the sign; its total reaches nine digits.
            EXPECT_GE(values.count(QStringLiteral("99 999 999,99")), 1) << lines.join("\n").toStdString();
            // Exactly 14 characters, for example "999 999 999,99", is the nine-digit total.
            EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](const QString& v) { return v.size() == 14; }))
                << lines.join("\n").toStdString();
#ifdef FO_HAVE_QT_PDF
            ASSERT_FALSE(file.isEmpty());
            EXPECT_EQ(pdfValuesOf(file).join(QStringLiteral(" | ")).toStdString(), values.join(QStringLiteral(" | ")).toStdString());
#endif
        }
        journal->close();
    });
}

// Adds nothing to RunningProgram. Both tests drive the main menu through run().
class BillFollowUpMenuTest : public fotest::RunningProgram { };

// The six follow-up reports of bills, for customers and suppliers, open from "Echéances".
TEST_F(BillFollowUpMenuTest, EveryFollowUpReportOpensFromTheDueDatesMenu)
{
    // Each entry has its menu item, the window name and parameters to look up, and the title the
    // window must show.
    struct Entry {
        const char* menu;
        int index;
        const char* window;
        const char* type;
        int option;
        const char* title;
    };
    const Entry entries[] = {
        { "EchEC", 0, "frmEditEffet", "C", 0, "Edition des effets clients non envoyés" },
        { "EchEC", 1, "frmEditEffet", "C", 1, "Edition des effets clients en attente d'acceptation" },
        { "EchEC", 2, "frmEditEffet", "C", 2, "Edition des effets clients à relancer" },
        { "EchEC", 3, "frmEditEffetR", "C", 0, "Edition des effets clients retournés acceptés" },
        { "EchEC", 4, "frmEditEffetR", "C", 1, "Edition des effets clients remis en banque" },
        { "Ech", 10, "frmEditEffetR", "C", 2, "Edition des impayés clients" },
        { "EchEF", 0, "frmEditEffet", "F", 0, "Edition des effets fournisseurs non envoyés" },
        { "EchEF", 3, "frmEditEffetR", "F", 0, "Edition des effets fournisseurs retournés acceptés" },
        { "Ech", 12, "frmEditEffetR", "F", 2, "Edition des impayés fournisseurs" },
    };
    run([&](fo::app::frmMenu& menu) {
        for (const Entry& e : entries) {
            SCOPED_TRACE(e.title);
            menu.RunItem(QString::fromLatin1(e.menu), e.index);
            // Both parameters are always passed, because every entry sets a party type and an
            // option.
            QWidget* window = fo::app::NamedWindowRegistry::instance().findOpen(QString::fromLatin1(e.window),
                { { QStringLiteral("TypeTiers"), QString::fromLatin1(e.type) },
                    { QStringLiteral("OptionEdi"), QString::number(e.option) } });
            ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
            // The titles are UTF-8 literals with accents, so they are decoded with fromUtf8 before
            // the comparison.
            EXPECT_EQ(window->windowTitle(), QString::fromUtf8(e.title));
            window->close();
        }
    });
}

// Each follow-up entry keeps to its right: the customers' bills (36), the suppliers' (41), the
// unpaid bills of each (37, 42).
TEST_F(BillFollowUpMenuTest, AForbiddenRightOpensNoFollowUpReport)
{
    // Records only the title of each message, which the check below compares with "Droit d'accès".
    QStringList messages;
    answer = [&](QWidget* w) {
        const QString text = messageText(w);
        if (text.isEmpty() || w->windowTitle() == fo::core::appState().title)
            return false;
        messages << w->windowTitle();
        return fo::forms::ModalAnswer::position(1).apply(w);
    };
    struct Entry {
        int right;
        const char* menu;
        int index;
        const char* window;
        const char* type;
        int option;
    };
    const Entry entries[] = {
        { 36, "EchEC", 0, "frmEditEffet", "C", 0 },
        { 36, "EchEC", 4, "frmEditEffetR", "C", 1 },
        { 41, "EchEF", 2, "frmEditEffet", "F", 2 },
        { 37, "Ech", 10, "frmEditEffetR", "C", 2 },
        { 42, "Ech", 12, "frmEditEffetR", "F", 2 },
    };
    run([&](fo::app::frmMenu& menu) {
        for (const Entry& e : entries) {
            SCOPED_TRACE(e.right);
            // Loads rights from a string holding only the entry's number, for example "/36/", and
            // applies them to the menus before the item is run.
            fo::app::LoadUserRights(QStringLiteral("/%1/").arg(e.right));
            fo::app::ApplyRightsToMenus();
            messages.clear();
            menu.RunItem(QString::fromLatin1(e.menu), e.index);
            // No window with the entry's name and parameters may be open after the item has run.
            EXPECT_EQ(fo::app::NamedWindowRegistry::instance().findOpen(QString::fromLatin1(e.window),
                          { { QStringLiteral("TypeTiers"), QString::fromLatin1(e.type) },
                              { QStringLiteral("OptionEdi"), QString::number(e.option) } }),
                nullptr);
            // A greyed entry does nothing; one reached through its menu says why it refuses.
            EXPECT_TRUE(messages.isEmpty() || messages == QStringList { QStringLiteral("Droit d'accès") })
                << messages.join(" / ").toStdString();
        }
        // Empty rights are loaded and applied once the loop is over.
        fo::app::LoadUserRights({});
        fo::app::ApplyRightsToMenus();
    });
}

} // namespace

namespace {

// Adds nothing to RunningProgram. The test uses the same answer hook and printer setup as the
// first test.
class OddDecimalsReportTest : public fotest::RunningProgram { };

// Amounts kept with more decimals than the company prints: each total is the sum of the
// amounts its column prints, never of the hidden decimals.
TEST_F(OddDecimalsReportTest, TotalsAddTheAmountsAsPrinted)
{
    QStringList messages;
    answer = [&](QWidget* w) {
        const QString text = messageText(w);
        if (text.isEmpty() || w->windowTitle() == fo::core::appState().title)
            return false;
        messages << w->windowTitle() + QStringLiteral(": ") + text;
        return fo::forms::ModalAnswer::position(1).apply(w);
    };
    QTemporaryDir out;
    // Only the menu item, the window name and an optional party type are needed, since every
    // report here is checked for totals.
    struct Report {
        const char* menu;
        int index;
        const char* window;
        const char* type;
    };
    const Report reports[] = {
        { "regl", 3, "frmEditRgl", "C" },
        { "Ech", 3, "frmEditEch", "C" },
        { "Ech", 5, "frmEditMens", "" },
    };
    run([&](fo::app::frmMenu& menu) {
        fo::dao::Database& db = *company();
        // Customer payments and unpaid due dates of x,xx5 Euros: each prints rounded up.
        ASSERT_GT(count(db, "SELECT COUNT(*) FROM Reglement WHERE TypeTiers = 'C' AND CodeDevise = 'E' AND MontantDev > 1"), 2);
        ASSERT_GT(count(db, "SELECT COUNT(*) FROM Echeance WHERE TypeTiers = 'C' AND CodeDevise = 'E' AND MontantDev > 1 "
                            "AND MontantRglDev = 0"), 2);
        // Adds half a cent to every matching amount. With 10,00, 20,00 and 30,00, the stored
        // values are 10,005, 20,005 and 30,005. They print as 10,01, 20,01 and 30,01, which sum to
        // 60,03, whereas the stored sum of 60,015 would print as 60,02.
        db.Execute("UPDATE Reglement SET MontantDev = MontantDev + 0.005 WHERE TypeTiers = 'C' AND CodeDevise = 'E' "
                   "AND MontantDev > 1");
        db.Execute("UPDATE Echeance SET MontantDev = MontantDev + 0.005 WHERE TypeTiers = 'C' AND CodeDevise = 'E' "
                   "AND MontantDev > 1 AND MontantRglDev = 0");

        const fo::report::PrinterTriple pdf { QStringLiteral("PDF"), QStringLiteral("pdf"), out.path() };
        auto* sequences = new fo::report::frmModeTexte(pdf);
        sequences->copyFrom(QStringLiteral("Epson LQ-570"));
        ASSERT_TRUE(sequences->save());
        delete sequences;
        fo::core::WriteIni(QStringLiteral("Modes Imprimantes"), pdf.name, QStringLiteral("Auto"));
        fo::app::sharedUtilityServices().PutPref("EDIT01", "O");
        fo::app::sharedUtilityServices().PutPref("EDIT02", "O");
        messages.clear();

        for (const Report& r : reports) {
            SCOPED_TRACE(r.window);
            menu.RunItem(QString::fromLatin1(r.menu), r.index);
            fo::app::WindowParameters p;
            if (*r.type)
                p.insert(QStringLiteral("TypeTiers"), QString::fromLatin1(r.type));
            auto* window = qobject_cast<EditionSelectionWindow*>(
                fo::app::NamedWindowRegistry::instance().findOpen(QString::fromLatin1(r.window), p));
            ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
            window->Saisie(0)->clear();
            window->Saisie(1)->clear();
            // One folder per window name, which is enough because every window appears only once.
            const QString folder = out.filePath(QString::fromLatin1(r.window));
            QDir().mkpath(folder);
            fo::report::reportEngine().setPrinter({ pdf.name, pdf.driver, folder });
            // Only the "R" run is made, because only the fast text's columns are summed.
            window->Saisie(8)->setValue(fo::vb::Variant(QStringLiteral("R")));
            window->Bouton_Click(1);
            fo::report::reportEngine().setPrinter({});
            window->close();
            ASSERT_TRUE(messages.isEmpty()) << messages.join(" / ").toStdString();
            QFile raw(QDir(folder).filePath(QStringLiteral("Rapide.prn")));
            // If the file is missing, the failure lists what the folder does hold.
            ASSERT_TRUE(raw.open(QIODevice::ReadOnly)) << QDir(folder).entryList().join(",").toStdString();
            const QStringList lines = fastTextLines(raw.readAll());
            const auto found = totalsAndColumns(lines);
            // At least one total must be found, and each must equal the sum of the amounts printed
            // in its column.
            ASSERT_FALSE(found.empty()) << lines.join("\n").toStdString();
            for (const auto& [total, column] : found)
                EXPECT_EQ(total, column) << lines.join("\n").toStdString();
        }
    });
}

} // namespace
