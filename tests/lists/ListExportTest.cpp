// The list export: golden files of every text type, workbooks read back, database tables, and
// targets that survive a failed overwrite.
#include "lists/ListExport.h"

#include "ListTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/AwkwardTexts.h"
#include "support/WorkbookCells.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Format.h"
#include "platform/win/CodePage.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/mount.h>

using namespace fo::lists;
using fo::vb::Variant;

namespace {

// Builds the path at compile time from FO_SOURCE_DIR, so golden files are read from the source
// tree under tests/lists/golden and not from the build folder.
QString goldenPath(const QString& name)
{
    return QStringLiteral(FO_SOURCE_DIR "/tests/lists/golden/") + name;
}

// An absent or unreadable file gives an empty array, so a missing golden file shows up as a
// mismatch against the actual bytes rather than as a separate failure.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Compares the exported bytes with the stored golden file. With FO_UPDATE_GOLDEN set in the
// environment, it writes the actual bytes over the golden file instead and checks nothing, so such
// a run always passes.
void expectGolden(const QString& name, const QByteArray& actual)
{
    const QByteArray expected = readAll(goldenPath(name));
    if (qEnvironmentVariableIsSet("FO_UPDATE_GOLDEN")) {
        QFile f(goldenPath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(actual);
        return;
    }
    // Both sides are percent-encoded with the listed separators left literal, so any other byte,
    // such as the Windows-1252 byte 0xE9 for "é", appears as "%E9"; a failure then shows the
    // differing bytes as readable ASCII rather than raw code-page text.
    EXPECT_EQ(QString::fromLatin1(expected.toPercentEncoding(" ;\"\t\r\n/,:'-")),
        QString::fromLatin1(actual.toPercentEncoding(" ;\"\t\r\n/,:'-")))
        << name.toStdString();
}

// Shown columns of every kind, one hidden column, quotes, CR LF, accents, Null, dates across centuries.
ExportTable sampleTable()
{
    using namespace fo::dao;
    // Each column gives a field name, a title, a format, a type, a size and a last value that is 0
    // only for Secret, the column the workbook test below expects to be left out of the sheet.
    ExportTable t;
    t.columns = {
        { "Tiers", "Tiers", "", dbText, 6, 60 },
        { "Secret", "Caché", "", dbText, 10, 0 },
        { "Montant", "Montant", "#,##0.00", dbCurrency, 0, 80 },
        { "Qte", "Qté", "", dbLong, 0, 40 },
        { "DateE", "Échéance", "", dbDate, 0, 60 },
        { "Libelle", "Libellé", "", dbText, 0, 100 },
        { "Actif", "Actif", "{OUI/NON}", dbBoolean, 0, 30 },
    };
    // Reads a decimal written with a comma, such as "1234,5", into a Currency Variant.
    const auto cy = [](const char* text) { return Variant(fo::vb::Currency::parse(QString::fromUtf8(text)).value()); };
    // The third row leaves the amount, quantity and label Null, so each export must write empty
    // cells. Its 2031 date, with 1999 and the leap day 2024-02-29, checks that four-digit years
    // survive.
    t.rows = {
        { Variant("DUPONT"), Variant("x"), cy("1234,5"), Variant(qint32(3)), Variant(fo::vb::DateSerial(2024, 2, 29)),
            Variant("Dit \"le grand\"; réglé"), Variant(true) },
        { Variant("O'NEIL"), Variant("y"), cy("-0,01"), Variant(qint32(-12)),
            Variant(fo::vb::DateSerial(1999, 12, 31)), Variant("ligne 1\r\nligne 2"), Variant(false) },
        { Variant("ÉLÉ"), Variant::null(), Variant::null(), Variant::null(), Variant(fo::vb::DateSerial(2031, 1, 1)),
            Variant::null(), Variant(true) },
    };
    return t;
}

// The clipboard text is compared as UTF-8, and the two file types as Windows-1252, the encoding
// WriteExportTextFile gives them on disk.
TEST(ListExport, TextTypesMatchTheirGoldenFiles)
{
    const ExportTable t = sampleTable();
    expectGolden("export-clipboard.txt", ExportAsText(t, ExportClipboard).toUtf8());
    expectGolden("export-fixed.txt", fo::win::toCp1252(ExportAsText(t, ExportFixedText)));
    expectGolden("export-delimited.txt", fo::win::toCp1252(ExportAsText(t, ExportDelimitedText)));
}

// A note typed on several lines: each line end of whatever kind is one blank, one row one line.
TEST(ListExport, ALineEndInsideAValueNeverEndsTheRow)
{
    // The two columns have sizes 6 and 2, so fixed rows pad "a b" to six characters and "C1" to
    // two.
    ExportTable t;
    t.columns = { { "Note", "Note", "", fo::dao::dbText, 6, 60 }, { "Code", "Code", "", fo::dao::dbText, 2, 30 } };
    t.rows = { { Variant("a\nb"), Variant("C1") }, { Variant("c\rd"), Variant("C2") }, { Variant("e\r\nf"), Variant("C3") } };
    // Each type's whole output: tab-separated for the clipboard, padded for fixed text, and quoted
    // and semicolon-separated for delimited text, with every row ending in CR LF.
    const struct {
        ExportType type;
        const char* expected;
    } cases[] = {
        { ExportClipboard, "a b\tC1\r\nc d\tC2\r\ne f\tC3\r\n" },
        { ExportFixedText, "a b   C1\r\nc d   C2\r\ne f   C3\r\n" },
        { ExportDelimitedText, "\"a b\";\"C1\"\r\n\"c d\";\"C2\"\r\n\"e f\";\"C3\"\r\n" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportAsText(t, c.type), QString::fromLatin1(c.expected)) << c.type;
}

TEST(ListExport, FixedWidthNeverCutsAValue)
{
    using namespace fo::dao;
    ExportTable t;
    // Widths by type (16, 4, 10, 10, 1) that the values shown go beyond.
    t.columns = { { "Montant", "Montant", "#,##0.00", dbCurrency, 0, 80 },
        { "Tiers", "Tiers", "", dbText, 4, 60 },
        { "Mois", "Mois", "mmmm yyyy", dbDate, 0, 60 },
        { "Jour", "Jour", "dddd dd mmmm yyyy", dbDate, 0, 60 },
        { "Type", "Type", "'C:Client;F:Fournisseur", dbText, 1, 30 } };
    // The first row's values are all wider than their type's width, and the second row's are
    // narrower, so the second line shows the padding.
    const Variant friday(fo::vb::DateSerial(2026, 11, 20));
    const Variant may(fo::vb::DateSerial(2026, 5, 1));
    t.rows = { { Variant(fo::vb::Currency::parse(QStringLiteral("12345678901,23")).value()), Variant("DUPONT"), friday,
                   friday, Variant("C") },
        { Variant(fo::vb::Currency::parse(QStringLiteral("5")).value()), Variant("AB"), may, may, Variant("F") } };
    // SkipEmptyParts drops the empty piece after the last CR LF, leaving exactly the two data
    // rows.
    const QStringList lines = ExportAsText(t, ExportFixedText).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // Every line keeps one width: each column as wide as its longest value, never less than its type's.
    EXPECT_EQ(lines[0], "12 345 678 901,23DUPONTnovembre 2026vendredi 20 novembre 2026Client     ");
    EXPECT_EQ(lines[1], "5,00             AB    mai 2026     vendredi 01 mai 2026     Fournisseur");
}

// The widths a fixed file gives each type when no value widens it: an unsized text takes 100, a
// sized text its size, and a date 10, or 8 under "dd/mm/yy".
TEST(ListExport, FixedWidthsByType)
{
    using namespace fo::dao;
    const struct {
        int type;
        int size;
        const char* format;
        int width;
    } cases[] = { { dbByte, 0, "", 3 }, { dbInteger, 0, "", 6 }, { dbLong, 0, "", 11 }, { dbCurrency, 0, "", 16 },
        { dbDouble, 0, "", 16 }, { dbDate, 0, "dd/mm/yy", 8 }, { dbDate, 0, "", 10 }, { dbMemo, 0, "", 200 },
        { dbText, 0, "", 100 }, { dbText, 25, "", 25 }, { dbBoolean, 0, "", 10 } };
    for (const auto& c : cases) {
        ExportColumn column;
        column.type = c.type;
        column.size = c.size;
        column.format = QString::fromUtf8(c.format);
        EXPECT_EQ(c.width, FixedWidthOf(column)) << c.type << " " << c.format;
    }
}

// In Windows-1252, É and é are the single bytes 0xC9 and 0xE9. The literal is split so that "\xC9"
// does not swallow the hex-looking "c" that follows.
TEST(ListExport, TextFileIsWindows1252)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("liste.txt");
    ASSERT_EQ(QString(), WriteExportTextFile(path, QStringLiteral("Échéance\r\n")));
    EXPECT_EQ(QByteArray("\xC9" "ch\xE9" "ance\r\n"), readAll(path));
    // A file in a folder that does not exist is refused with the "Nom de fichier incorrect"
    // message.
    EXPECT_EQ(QStringLiteral("!#Nom de fichier incorrect"),
        WriteExportTextFile(dir.filePath("absent/liste.txt"), QStringLiteral("x")));
}

TEST(ListExport, TextFileNotReplaceableKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("liste.txt");
    ASSERT_EQ(QString(), WriteExportTextFile(path, QStringLiteral("Échéance\r\n")));
    // A folder that refuses new files: the old file stays whole.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString message = WriteExportTextFile(path, QStringLiteral("nouveau"));
    // Write permission is given back before the skip and the checks, so QTemporaryDir can still
    // remove the folder when the test ends.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A run whose rights let the write through whatever the permissions proves nothing, so it is
    // skipped.
    if (QFileInfo(dir.path()).isWritable() && message.isEmpty())
        GTEST_SKIP() << "running with rights that ignore permissions";
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(QByteArray("\xC9" "ch\xE9" "ance\r\n"), readAll(path));
}

// A full or read-only disk: the list's export says so naming the file, and the older file stays.
TEST(ListExport, AFullOrReadOnlyDiskGivesItsReasonNamingTheFile)
{
    QTemporaryDir dir;
    const QString readOnly = dir.filePath("lecture");
    QDir().mkpath(readOnly);
    // Mounting a read-only tmpfs needs privileges the test may lack. When the mount fails, only
    // the read-only half of each pass is left out.
    const bool mounted = ::mount("tmpfs", qPrintable(readOnly), "tmpfs", MS_RDONLY, "size=64k") == 0;
    const ExportTable table = sampleTable();
    // The same steps run for a text file and then for a workbook.
    for (const bool workbook : {false, true}) {
        const QString path = dir.filePath(workbook ? "liste.xlsx" : "liste.txt");
        const auto write = [&](const QString& to) {
            return workbook ? WriteExportWorkbook(to, table, ExportExcel97) : WriteExportTextFile(to, QString(200, QLatin1Char('x')));
        };
        // The first write must succeed, giving the older file whose bytes must survive the failed
        // write.
        ASSERT_EQ(write(path), QString());
        const QByteArray before = readAll(path);
        QString message;
        {
            // The size limit holds only inside this scope, so the second write fails as it would
            // on a full disk. The limit is lifted before the older file is read back.
            fotest::ScopedFileSizeLimit limit(8);
            ASSERT_TRUE(limit.ok());
            message = write(path);
        }
        EXPECT_TRUE(message.contains("Le disque est plein") && message.contains(path)) << workbook << " " << message.toStdString();
        EXPECT_EQ(readAll(path), before) << workbook;
        if (!mounted)
            continue;
        // The read-only mount must be reported as write-protected, naming the path written to.
        message = write(readOnly + "/liste");
        EXPECT_TRUE(message.contains("protégé en écriture") && message.contains(readOnly + "/liste")) << workbook << " " << message.toStdString();
    }
    // Unmounts only when the mount succeeded, before QTemporaryDir removes the folder.
    if (mounted)
        ::umount(qPrintable(readOnly));
}

// Runs unzip -p, which prints one archive entry to standard output, and waits at most 20 seconds.
// A missing unzip, a missing entry or a file that is not a zip all give an empty string, which the
// callers take as their failure sign.
QString unzipEntry(const QString& archive, const QString& entry)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), { QStringLiteral("-p"), archive, entry });
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(ListExport, WorkbookHoldsTitlesValuesAndDates)
{
    QTemporaryDir dir;
    // ExportFileName adds the workbook extension to a bare name.
    const QString path = dir.filePath(ExportFileName("classeur", ExportExcel97));
    EXPECT_TRUE(path.endsWith(".xlsx"));
    // A name typed in the old format's extension gets the format written.
    EXPECT_EQ(ExportFileName("x.xls", ExportExcel97), "x.xlsx");
    // The typed case is kept and only the missing "x" is added, giving "X.XLSx".
    EXPECT_EQ(ExportFileName("X.XLS", ExportExcel5), "X.XLSx");
    EXPECT_EQ(ExportFileName("x.xls", ExportFixedText), "x.xls");
    // A file written under another name than the one typed is named to the user.
    const struct {
        const char* typed;
        ExportType type;
        bool told;
    } named[] = {
        { "/tmp/martin.xls", ExportExcel97, true },
        { "/tmp/martin.xlsx", ExportExcel97, false },
        { "/tmp/martin", ExportExcel5, true },
        { "/tmp/martin.txt", ExportFixedText, false },
        { "martin.csv", ExportFixedText, true },
    };
    // Each told case is one where the written path differs from what was typed: an extension
    // changed or added, or a bare name placed under the documents folder given here.
    for (const auto& n : named)
        EXPECT_EQ(ExportPathToTell(n.typed, ExportFilePath(n.typed, n.type, "/home/u/Documents")), n.told) << n.typed;
    ASSERT_EQ(QString(), WriteExportWorkbook(path, sampleTable(), ExportExcel97));
    // sheet1.xml holds the rows and numbers, and sharedStrings.xml holds the texts, so titles and
    // shown texts are looked for there.
    const QString sheet = unzipEntry(path, "xl/worksheets/sheet1.xml");
    const QString strings = unzipEntry(path, "xl/sharedStrings.xml");
    ASSERT_FALSE(sheet.isEmpty()) << "unzip missing or not a workbook";
    // Titles in row 1 (hidden column left out), nothing in row 2, data from row 3.
    EXPECT_TRUE(sheet.contains("<row r=\"1\""));
    EXPECT_FALSE(sheet.contains("<row r=\"2\""));
    EXPECT_TRUE(sheet.contains("<row r=\"3\""));
    // The hidden column's title must not reach the workbook, while the shown titles do.
    EXPECT_FALSE(strings.contains("Caché"));
    EXPECT_TRUE(strings.contains("Échéance"));
    // Either form passes, as the writer may store a quote raw or as the XML entity.
    EXPECT_TRUE(strings.contains("Dit \"le grand\"; réglé") || strings.contains("Dit &quot;le grand&quot;; réglé"));
    // Numbers read back from their shown text: "1 234,50" and "-0,01".
    EXPECT_TRUE(sheet.contains(QRegularExpression("<c r=\"B3\"[^>]*><v>1234.5</v>"))) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("<v>-0.01</v>"));
    // Dates as shown, centuries kept.
    for (const char* date : { "29/02/2024", "31/12/1999", "01/01/2031" })
        EXPECT_TRUE(strings.contains(date)) << date;
}

TEST(ListExport, WorkbookHoldsWhatTheListShows)
{
    using namespace fo::dao;
    // Seven columns whose formats change what the list shows: rounding, grouping, month text, code
    // labels, percent, a sign code and a yes-or-no picture.
    ExportTable t;
    t.columns = { { "Montant", "Arrondi", "0", dbDouble, 0, 60 }, { "Solde", "Solde", "#,##0.00", dbCurrency, 0, 60 },
        { "DateE", "Mois", "mmmm yyyy", dbDate, 0, 60 }, { "Type", "Type", "'C:Client;F:Fournisseur", dbText, 1, 30 },
        { "Taux", "Taux", "0.00%", dbDouble, 0, 40 }, { "Sens", "Sens", "'1,D:Débit;:Crédit", dbInteger, 0, 40 },
        { "FlImpaye", "Impayé", "{OUI/NON}", dbInteger, 0, 40 } };
    t.rows = { { Variant(1234.56), Variant(fo::vb::Currency::parse(QStringLiteral("-1234567,8")).value()),
                   Variant(fo::vb::DateSerial(2026, 11, 20)), Variant("C"), Variant(0.125), Variant(1), Variant(-1) },
        { Variant(2.0), Variant(fo::vb::Currency()), Variant(fo::vb::DateSerial(2031, 1, 2)), Variant("F"), Variant(0.5),
            Variant(2), Variant(0) } };
    QTemporaryDir dir;
    const QString path = dir.filePath("classeur.xlsx");
    ASSERT_EQ(QString(), WriteExportWorkbook(path, t, ExportExcel97));
    const QString sheet = unzipEntry(path, "xl/worksheets/sheet1.xml");
    const QString strings = unzipEntry(path, "xl/sharedStrings.xml");
    const QString styles = unzipEntry(path, "xl/styles.xml");
    ASSERT_FALSE(sheet.isEmpty()) << "unzip missing or not a workbook";
    // The number of a cell, whatever its style; "" for a text.
    const auto cell = [&sheet](const char* ref) {
        // A number cell is <c r="A3"> with an optional style attribute, then <v>. A text cell also
        // carries a t attribute, so the pattern misses it and the capture is empty.
        const QRegularExpression at(QStringLiteral("<c r=\"%1\"(?: s=\"\\d+\")?><v>([^<]*)</v>").arg(QLatin1String(ref)));
        return at.match(sheet).captured(1);
    };
    // The list shows 1235 and "-1 234 567,80": the workbook holds those numbers, not 1234.56.
    EXPECT_EQ(cell("A3"), "1235") << sheet.toStdString();
    // The currency format shows "-1 234 567,80", which reads back as -1234567.8 with the trailing
    // zero gone.
    EXPECT_EQ(cell("B3"), "-1234567.8");
    EXPECT_FALSE(sheet.contains("1234.56"));
    // "12,50%" is the number 0.125 shown as a percent.
    EXPECT_EQ(cell("E3"), "0.125");
    EXPECT_EQ(cell("E4"), "0.5");
    // The percent column keeps its picture as the cell's style, so the workbook still shows
    // 12,50%.
    EXPECT_TRUE(styles.contains("formatCode=\"0.00%\"")) << styles.toStdString();
    EXPECT_TRUE(styles.contains("formatCode=\"#,##0.00\""));
    // A date shown "novembre 2026" is that text, not the date 2026-11-20; a code's label is
    // its label, a number column's included.
    for (const char* shown : { "novembre 2026", "Client", "Fournisseur", "Débit", "Crédit", "Oui", "Non" })
        EXPECT_TRUE(strings.contains(QStringLiteral("<t>%1</t>").arg(QString::fromUtf8(shown)))) << shown;
    // Sens and Impayé are integer columns, but their labels ("Débit", "Oui") make text cells, so
    // no number is found there.
    for (const char* ref : { "F3", "F4", "G3", "G4" })
        EXPECT_EQ(cell(ref), "") << ref << " holds a number";
}

TEST(ListExport, AShownTextIsReadBackAsTheNumberItShows)
{
    struct Case {
        const char* text;
        std::optional<double> number;
    };
    // Grouping by a space or a no-break space, a comma decimal, a percent divided by 100 and an
    // exponent are all read. Labels, two commas, empty text and letters after the percent give
    // nullopt.
    const Case cases[] = { { "1 234,50", 1234.5 }, { "-0,01", -0.01 }, { "12,50%", 0.125 }, { "7", 7.0 },
        { "6\u00a0654,22", 6654.22 }, { "1,5E+20", 1.5e20 }, { "Débit", std::nullopt }, { "Oui", std::nullopt }, { "1,2,3", std::nullopt },
        { "", std::nullopt }, { "12 %x", std::nullopt } };
    for (const Case& c : cases)
        EXPECT_EQ(ShownNumber(QString::fromUtf8(c.text)), c.number) << c.text;
    using namespace fo::dao;
    // Currency with no picture gets the grouped two-decimal format. Code labels, the yes-or-no
    // picture and an unformatted long get none, leaving the cell with no number format.
    EXPECT_EQ(WorkbookNumberFormat({ "M", "M", "", dbCurrency, 0, 10 }), "#,##0.00") << "the amounts' default";
    EXPECT_EQ(WorkbookNumberFormat({ "M", "M", "'1,D:Débit;:Crédit", dbInteger, 0, 10 }), "");
    EXPECT_EQ(WorkbookNumberFormat({ "M", "M", "{OUI/NON}", dbInteger, 0, 10 }), "");
    EXPECT_EQ(WorkbookNumberFormat({ "M", "M", "", dbLong, 0, 10 }), "");
    // Pictures the list shows by the runtime's rules, in the workbook's syntax: an exponent without
    // sign shows a negative exponent's only; a positive section without a digit place has no
    // number to show; the fourth section, the runtime's for Null, is not the workbook's.
    const struct {
        const char* picture;
        const char* workbook;
    } pictures[] = {
        { "0.00E00", "0.00E-00" },
        { "0.00E+00", "0.00E+00" },
        { "0.00e-00", "0.00E-00" },
        { "\"positif\";-0.00", "" },
        { "\"positif\"", "" },
        { "0.00;(0.00);\"zéro\";\"vide\"", "0.00;(0.00);\"zéro\"" },
        { "0.00;;", "0.00;-0.00;0.00" },
    };
    // "0.00;;" is a worked case: the empty negative section becomes the positive one with a minus,
    // and the empty zero section becomes the positive one.
    for (const auto& p : pictures)
        EXPECT_EQ(WorkbookNumberFormat({ "M", "M", QString::fromUtf8(p.picture), dbDouble, 0, 10 }),
            QString::fromUtf8(p.workbook)) << p.picture;
}

// Every column format the lists use (the list windows' and those a user types): a workbook cell
// holds the number the list shows, in a format that shows it as the list does, so that it sums;
// a label shown for a code stays that text.
TEST(ListExport, EveryColumnFormatReachesTheWorkbookAsTheListShowsIt)
{
    using namespace fo::dao;
    struct Case {
        const char* format;
        int type;
        // False marks the formats whose shown text is a label; those are checked as text cells.
        bool numbers; // the list shows the values as numbers
    };
    const Case cases[] = { { "", dbCurrency, true }, { "Défaut", dbCurrency, true }, { "#,##0.00", dbCurrency, true },
        { "#,0.00", dbCurrency, true }, { "0", dbDouble, true }, { "#,##0", dbLong, true }, { "0.00", dbDouble, true },
        { "0.000", dbDouble, true }, { "0%", dbDouble, true }, { "0.00%", dbDouble, true },
        { "#,##0.00 €", dbCurrency, true }, { "#,##0.00 \"€\"", dbCurrency, true },
        { "#,##0.00;(#,##0.00)", dbCurrency, true }, { "#,##0.00 €;(#,##0.00 €)", dbCurrency, true },
        { "\"EUR \"#,##0.00", dbCurrency, true }, { "#,##0.00\\ \\F", dbCurrency, true }, { "+0.00;-0.00", dbDouble, true },
        { "#,##0.00;-#,##0.00;\"néant\"", dbCurrency, true }, { "#,##0.00;;\"zéro\"", dbCurrency, true },
        { "0.00E+00", dbDouble, true }, { "0 \"jours\"", dbLong, true }, { "#,##0.00 [HT]*", dbCurrency, true },
        { "Currency", dbCurrency, true }, { "Standard", dbCurrency, true }, { "Fixed", dbDouble, true },
        { "Percent", dbDouble, true }, { "Scientific", dbDouble, true }, { "", dbDouble, true },
        { "General Number", dbDouble, true }, { "'1,D:Débit;:Crédit", dbInteger, false }, { "{OUI/NON}", dbInteger, false },
        { "{COCHE}", dbInteger, false }, { "Yes/No", dbInteger, false }, { "#.##", dbDouble, true },
        { "#,###.000", dbDouble, true }, { "0.0\\\"", dbDouble, true } };
    // The values cross signs, zero, a fraction below one, a large number and a half.
    const double values[] = { 1234.56, -1234.56, 0, 0.125, 1234567.891, -0.5, 7 };
    ExportTable t;
    for (const Case& c : cases)
        t.columns.push_back({ "V", QString::fromUtf8(c.format), QString::fromUtf8(c.format), c.type, 0, 60 });
    // Currency columns get CCur of the value. Long and integer columns round it with lround, so
    // 1234.56 becomes 1235 and -0.5 becomes -1. Other columns keep the double.
    for (const double v : values) {
        std::vector<Variant> row;
        for (const Case& c : cases)
            row.push_back(c.type == dbCurrency ? Variant(fo::vb::CCur(Variant(v)))
                    : c.type == dbLong || c.type == dbInteger ? Variant(qint32(std::lround(v)))
                                                              : Variant(v));
        t.rows.push_back(row);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("formats.xlsx");
    ASSERT_EQ(QString(), WriteExportWorkbook(path, t, ExportExcel97));
    const std::map<QString, fotest::WorkbookCell> cells = fotest::ReadWorkbookCells(path);
    ASSERT_FALSE(cells.empty()) << "unzip missing or not a workbook";
    int numbers = 0;
    for (size_t c = 0; c < t.columns.size(); ++c) {
        const ExportColumn& column = t.columns[c];
        for (size_t r = 0; r < t.rows.size(); ++r) {
            const QString shown = ExportCellText(column, t.rows[r][c]);
            // Data starts in row 3, so value r of column c lies in row r + 3 of that column's
            // letter.
            const QString ref = fotest::WorkbookColumn(int(c)) + QString::number(r + 3);
            const auto found = cells.find(ref);
            ASSERT_TRUE(found != cells.end()) << ref.toStdString() << " " << shown.toStdString();
            const fotest::WorkbookCell& cell = found->second;
            const std::string where = ref.toStdString() + " format '" + column.format.toStdString() + "' shows '"
                + shown.toStdString() + "'";
            // A label column must hold the shown text itself, not a number.
            if (!cases[c].numbers) {
                EXPECT_FALSE(cell.number) << where;
                EXPECT_EQ(cell.text, shown) << where;
                continue;
            }
            // ASSERT stops the test at the first number column that holds text.
            ASSERT_TRUE(cell.number) << where << ", the workbook holds the text '" << cell.text.toStdString() << "'";
            ++numbers;
            // The workbook's format, read as the list reads a format, shows the list's text; a
            // column without one shows the number as it is.
            if (cell.format.isEmpty())
                EXPECT_EQ(cell.value, ShownNumber(shown).value_or(-1e300)) << where;
            else
                EXPECT_EQ(fo::vb::Format(Variant(cell.value), cell.format), shown)
                    << where << ", the workbook's format " << cell.format.toStdString() << " on " << cell.value;
        }
    }
    // Reaching here, every cell of the 32 number columns across the 7 rows, 224 in all, has been
    // counted. The bound only proves that the number branch ran.
    EXPECT_GT(numbers, 150);
    // The signs of the list: parentheses for a negative, the currency after the amount.
    EXPECT_EQ(cells.at(fotest::WorkbookColumn(12) + "4").value, -1234.56);
    EXPECT_EQ(cells.at(fotest::WorkbookColumn(10) + "3").value, 1234.56);
}

TEST(ListExport, ANameWithoutAFolderGoesToTheDocumentsFolder)
{
    // A bare name or a relative path goes under this documents folder, and an absolute path is
    // kept. Blanks around a name are trimmed and the workbook extension is added.
    const QString docs = QStringLiteral("/home/marie/Documents");
    const struct {
        const char* typed;
        ExportType type;
        const char* path;
    } cases[] = {
        { "liste.txt", ExportFixedText, "/home/marie/Documents/liste.txt" },
        { " classeur ", ExportExcel97, "/home/marie/Documents/classeur.xlsx" },
        { "export/liste.txt", ExportDelimitedText, "/home/marie/Documents/export/liste.txt" },
        { "/tmp/liste.txt", ExportFixedText, "/tmp/liste.txt" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.path), ExportFilePath(QString::fromUtf8(c.typed), c.type, docs)) << c.typed;
}

TEST(ListExport, WorkbookThatCannotBeWrittenKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("classeur.xlsx");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ancien");
    }
    // The missing folder gets the same message as for a text file.
    EXPECT_EQ(QStringLiteral("!#Nom de fichier incorrect"),
        WriteExportWorkbook(dir.filePath("absent/classeur.xlsx"), sampleTable(), ExportExcel5));
    // A cell the workbook cannot hold stops the export half-way: the old file is left whole and
    // no temporary file stays behind.
    ExportTable t = sampleTable();
    // 40,000 characters is past the 32,767 a workbook cell can hold.
    t.rows.push_back({ Variant("X"), Variant(), Variant::null(), Variant::null(), Variant::null(),
        Variant(QString(40000, 'L')), Variant(true) });
    // The failure is reported as the Excel 5 link message, without the file's name.
    EXPECT_EQ(QStringLiteral("!#Le lien avec Excel 5 ne peut pas être réalisé."), WriteExportWorkbook(path, t, ExportExcel5));
    EXPECT_EQ(QByteArray("ancien"), readAll(path));
    // Only the old file remains, with no temporary file from the workbook writer left beside it.
    EXPECT_EQ(QStringList { "classeur.xlsx" }, QDir(dir.path()).entryList(QDir::Files | QDir::Hidden));
}

TEST(ListExport, DatabaseTableReplacesTheOldOneOnlyWhenComplete)
{
    QTemporaryDir dir;
    fo::dao::Workspace ws;
    auto db = ws.CreateDatabase(dir.filePath("export.mdb"));
    ExportTable t = sampleTable();
    // Adds 120 rows to the three samples, 123 in all, each with a distinct amount and quantity.
    for (int i = 0; i < 120; ++i)
        t.rows.push_back({ Variant("T"), Variant(), Variant(fo::vb::Currency::fromUnits(i)), Variant(qint32(i)),
            Variant(fo::vb::DateSerial(2024, 1, 1)), Variant("x"), Variant(false) });
    ASSERT_EQ(QString(), WriteExportDatabaseTable(*db, "Sortie", t));
    auto rs = db->OpenRecordset("SELECT * FROM Sortie", fo::dao::dbOpenSnapshot);
    // A snapshot's RecordCount counts only the records visited, so MoveLast is needed before it
    // gives all 123.
    rs->MoveLast();
    EXPECT_EQ(123, rs->RecordCount());
    // The hidden column is not created as a field.
    EXPECT_EQ(-1, rs->fieldIndex("Secret"));
    rs->MoveFirst();
    EXPECT_EQ(QStringLiteral("Dit \"le grand\"; réglé"), rs->value("Libelle").toString());
    EXPECT_EQ(fo::vb::Currency::parse(u"1234,5").value(), rs->value("Montant").toCurrency());
    EXPECT_EQ(fo::vb::DateSerial(2024, 2, 29), rs->value("DateE").toDate());
    rs->Close();

    // A row the new table cannot hold (a word in a number field): the old table stays.
    ExportTable bad = sampleTable();
    // "abc" in the long column Qte cannot be stored, so building the new table fails part-way.
    bad.rows.push_back({ Variant("Z"), Variant(), Variant::null(), Variant("abc"), Variant::null(),
        Variant::null(), Variant(true) });
    EXPECT_FALSE(WriteExportDatabaseTable(*db, "Sortie", bad).isEmpty());
    auto again = db->OpenRecordset("SELECT COUNT(*) AS N FROM Sortie", fo::dao::dbOpenSnapshot);
    // The count is still 123, so the old table was not replaced.
    EXPECT_EQ(123, again->value("N").toLong());
    QStringList left;
    // Names starting with "Export~" are what the test treats as tables left from a build; none may
    // remain after the failure.
    for (const QString& name : db->tableNames())
        if (name.startsWith("Export~"))
            left << name;
    EXPECT_TRUE(left.isEmpty());
}

// A calculated text column (no field size) holding more than 255 characters: its field is sized
// from what it holds, a memo past 255, and every value reads back whole.
TEST(ListExport, ADatabaseTableHoldsACalculatedTextOfAnyLength)
{
    QTemporaryDir dir;
    fo::dao::Workspace ws;
    auto db = ws.CreateDatabase(dir.filePath("export.mdb"));
    // Each length rewrites the same table Sortie, so each pass checks a fresh sizing of the
    // Libelle field.
    for (const int length : { 255, 256, 300, 4000 }) {
        SCOPED_TRACE(length);
        ExportTable t = sampleTable();
        // The value ends in "Œ", a Windows-1252 character outside Latin-1, so a cut value or a
        // narrower encoding would change its last character.
        const QString longest = QString(length - 1, QLatin1Char('L')) + QStringLiteral("Œ");
        t.rows.push_back({ Variant("LONG"), Variant(), Variant::null(), Variant::null(), Variant::null(), Variant(longest),
            Variant(true) });
        ASSERT_EQ(QString(), WriteExportDatabaseTable(*db, "Sortie", t));
        auto rs = db->OpenRecordset("SELECT Libelle FROM Sortie WHERE Tiers = 'LONG'", fo::dao::dbOpenSnapshot);
        ASSERT_FALSE(rs->isEOF());
        EXPECT_EQ(longest, rs->value("Libelle").toString());
    }
}

TEST(ListExport, ACompanyDatabaseIsNeverADestination)
{
    // The company database gets a DefSte table, which IsProgramDatabase is expected to recognise.
    liststest::CompanyDatabase company;
    fo::dao::TableDef defSte;
    defSte.Name = "DefSte";
    defSte.Fields = { fo::dao::Field("Nom", fo::dao::dbText, 30) };
    company.db->appendTableDef(defSte);
    EXPECT_TRUE(IsProgramDatabase(*company.db));
    // The refusal leaves the company's Echeance table in place.
    EXPECT_TRUE(WriteExportDatabaseTable(*company.db, "Echeance", sampleTable()).startsWith("!#Cette base de données est une base Qel."));
    EXPECT_TRUE(company.db->tableExists("Echeance"));
    // A name made only of blanks counts as not typed.
    EXPECT_EQ(QStringLiteral("!#Le nom n'a pas été saisi. Export annulé"),
        WriteExportDatabaseTable(*company.db, "  ", sampleTable()));
}

} // namespace

// The awkward texts in a fixed and a delimited list file: the carried ones all written, every
// fixed line as long in bytes as the others; each one Windows-1252 lacks refuses the file naming
// its character and line, and leaves no file behind.
TEST(ListExport, AwkwardTextsAreWrittenAtTheirWidthOrRefuseTheFile)
{
    using namespace fo::dao;
    QTemporaryDir dir;
    // Carried collects the rows of every text Windows-1252 can hold, for one file that holds them
    // all at the end.
    ExportTable carried;
    carried.columns = { { "Tiers", "Tiers", "", dbText, 6, 60 }, { "Libelle", "Libellé", "", dbText, 0, 100 },
        { "Montant", "Montant", "#,##0.00", dbCurrency, 0, 80 } };
    const Variant amount(fo::vb::Currency::parse(QStringLiteral("-1234,5")).value());
    for (const QString& value : fotest::awkwardTexts(100)) {
        ExportTable one = carried;
        // The text goes in the unsized label and its first six characters go in the size-6 Tiers
        // column, so only the first row carries the whole text.
        one.rows = { { Variant("A"), Variant(value), amount }, { Variant(value.left(6)), Variant("B"), amount } };
        for (const ExportType type : { ExportFixedText, ExportDelimitedText }) {
            const QString path = dir.filePath(QStringLiteral("un.txt"));
            // Removing the file first lets the refusal's check see that this write, not an earlier
            // one, left no file.
            QFile::remove(path);
            const QString message = WriteExportTextFile(path, ExportAsText(one, type));
            if (fotest::outsideCp1252(value)) {
                EXPECT_TRUE(message.contains(QStringLiteral("@Ligne 1 : Le caractère "))) << message.toStdString();
                EXPECT_FALSE(QFile::exists(path)) << value.toStdString();
                continue;
            }
            EXPECT_EQ(message, QString()) << value.toStdString();
        }
        if (!fotest::outsideCp1252(value))
            carried.rows.insert(carried.rows.end(), one.rows.begin(), one.rows.end());
    }
    const QString path = dir.filePath(QStringLiteral("tous.txt"));
    ASSERT_EQ(WriteExportTextFile(path, ExportAsText(carried, ExportFixedText)), QString());
    // Splitting on LF gives one piece per row plus an empty one after the final CR LF. Each piece
    // keeps its CR, so the byte lengths compare alike.
    const QList<QByteArray> lines = readAll(path).split('\n');
    ASSERT_EQ(lines.size(), qsizetype(carried.rows.size()) + 1);
    for (const QByteArray& line : lines.mid(0, lines.size() - 1))
        EXPECT_EQ(line.size(), lines.first().size()) << line.toStdString();
    ASSERT_EQ(WriteExportTextFile(path, ExportAsText(carried, ExportDelimitedText)), QString());
    const QString back = fo::win::fromCp1252(readAll(path));
    for (const auto& row : carried.rows) {
        QString expected = row[1].toString();
        // The expected delimited form: each line end of any kind becomes one blank, and each quote
        // is doubled inside the surrounding quotes.
        expected.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace('\r', ' ').replace('\n', ' ').replace('"', QStringLiteral("\"\""));
        EXPECT_TRUE(back.contains('"' + expected + '"')) << expected.toStdString();
    }
}
