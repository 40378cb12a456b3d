// Export definitions and runs: the table and its older layout, the field entries, the checks,
// and the files of every kind, byte for byte against the files of data/export_golden.py.
#include "admin/export/ExportCriteria.h"
#include "admin/export/ExportDefinition.h"
#include "admin/export/ExportFormats.h"
#include "admin/export/ExportRun.h"

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/DateTime.h"
#include "platform/win/CodePage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>
#include "support/FileSizeLimit.h"
#include "support/HostilePlaces.h"
#include "support/AwkwardTexts.h"
#include "support/QtPrinters.h"
#include <sys/mount.h>

using namespace fo::admin;
namespace dao = fo::dao;
namespace vb = fo::vb;

namespace {

// Parses a decimal text with a point, such as "12.5", into a Currency. The optional result is
// dereferenced without a check, so only literal amounts are passed through it.
vb::Currency money(const char* text)
{
    return *vb::Currency::parse(QString::fromLatin1(text));
}

// Returns the marker "<missing>" instead of empty bytes when the file cannot be opened. A missing
// file then never compares equal to an expected empty file.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Reads a reference file from the folder that the build passes as FO_TEST_DATA_DIR.
QByteArray golden(const char* name)
{
    return readFile(QStringLiteral(FO_TEST_DATA_DIR "/") + QLatin1String(name));
}

// Returns "<no zip>" when the archive cannot be opened. An entry that is absent gives empty bytes.
QByteArray zipEntry(const QString& archive, const char* entry)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    if (!z)
        return "<no zip>";
    QByteArray out;
    // Reads the entry in 4096-byte pieces until zip_fread returns 0 or less. The archive is closed
    // whether or not the entry was found.
    if (zip_file_t* f = zip_fopen(z, entry, 0)) {
        char buffer[4096];
        zip_int64_t n;
        while ((n = zip_fread(f, buffer, sizeof buffer)) > 0)
            out.append(buffer, int(n));
        zip_fclose(f);
    }
    zip_close(z);
    return out;
}

// Each test gets a company folder "SOC1" inside a temporary directory. It holds Vestrel.mdb with a
// Clients table of two rows and the table of export definitions.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        folder = tmp.path() + "/SOC1/";
        QDir().mkpath(folder);
        db = ws.CreateDatabase(folder + "Vestrel.mdb");
        dao::TableDef t;
        t.Name = "Clients";
        // Export entries name a field by its caption ("Code client", "Raison sociale"), stored as
        // the NomClair property. Zero length is allowed only for text and memo, so the empty note
        // of the second row can be stored.
        auto field = [&](const char* name, int type, int size, const char* caption) {
            dao::Field f(name, type, size);
            f.AllowZeroLength = type == dao::dbText || type == dao::dbMemo;
            f.Properties.push_back({"NomClair", dao::dbText, vb::Variant(QString::fromUtf8(caption))});
            t.Fields.push_back(f);
        };
        field("Code", dao::dbText, 6, "Code client");
        field("Nom", dao::dbText, 20, "Raison sociale");
        field("Solde", dao::dbCurrency, 0, "Solde");
        field("Creation", dao::dbDate, 0, "Date de création");
        field("Actif", dao::dbBoolean, 0, "Actif");
        field("Note", dao::dbMemo, 0, "Note");
        t.Properties.push_back({"NomClair", dao::dbText, vb::Variant(QStringLiteral("Clients"))});
        db->appendTableDef(t);
        // Row one holds accented letters, a creation date and a memo with CR LF. Row two pads its
        // code and name with blanks and has no date. Many expected files depend on these exact
        // values.
        add("0123", "Élève Ça", "12.5", vb::DateSerial(2024, 3, 5), true, "a\r\nb");
        add("  X1", "  Dupont  ", "1234.5", std::nullopt, false, "");
        // The definitions table is made after the rows are added, so Clients starts the tests with
        // exactly two records.
        ExportStore::EnsureExportTable(*db);
    }
    void TearDown() override
    {
        db->Close();
        ws.Close();
    }
    // Appends one row through a table recordset. A missing creation date leaves the field null,
    // which the fiscal and format tests read as empty.
    void add(const char* code, const char* nom, const char* solde, std::optional<vb::Date> creation, bool actif, const char* note)
    {
        auto rs = db->OpenRecordset("Clients", dao::dbOpenTable);
        rs->AddNew();
        rs->setValue("Code", vb::Variant(QString::fromUtf8(code)));
        rs->setValue("Nom", vb::Variant(QString::fromUtf8(nom)));
        rs->setValue("Solde", vb::Variant(money(solde)));
        if (creation)
            rs->setValue("Creation", vb::Variant(*creation));
        rs->setValue("Actif", vb::Variant(actif));
        rs->setValue("Note", vb::Variant(QString::fromUtf8(note)));
        rs->Update();
    }
    // The table is named in upper case while the real one is "Clients". The run must therefore
    // find it without regard to case. Sorting on Solde puts 12.5 ("0123") before 1234.5 ("  X1")
    // in every expected file.
    ExportDefinition definition(const char* kind, const QString& file, QStringList entries)
    {
        ExportDefinition d;
        d.nom = "ESSAI";
        d.table = "CLIENTS";
        d.typeExport = kind;
        d.fichierExporte = file;
        d.champs = entries;
        d.tris = "Solde";
        return d;
    }
    // Every question is answered with the given answer, 1 by default, and its text and title are
    // recorded. Confirming the overwrite of an existing file is such a question.
    ExportOutcome run(const ExportDefinition& d, int answer = 1)
    {
        ExportEnvironment env;
        env.company = db.get();
        env.companyFolder = folder;
        env.ask = [this, answer](const QString& text, const QString& title, const QString&) {
            messages << text;
            titles << title;
            return answer;
        };
        // The total is stored negated so the progress list tells it apart from the counts. For two
        // rows the list reads -2, 1, 2.
        env.setProgress = [this](int total, int) { progress.push_back(-total); };
        env.doProgress = [this](int n) { progress.push_back(n); };
        // The window criteria are left empty unless a test sets them. The run then relies on the
        // definition's own filter and sort.
        env.criteria = windowCriteria;
        return ExportRun(env).run(d);
    }
    // Builds a stored field entry of the form "caption\t(length)\t[format]", as
    // EntriesAndTargetNames shows.
    static QString entry(const char* caption, int length, const char* format = "")
    {
        return FieldEntry::make(QString::fromUtf8(caption), QString::number(length), QString::fromUtf8(format));
    }

    QTemporaryDir tmp;
    QString folder;
    // Stands for the filter window's condition, order and column tags. Only
    // TheFilterWindowsCriteriaReachSqlOnlyThroughFieldsOfTheTable sets it, then resets it.
    std::optional<ExportWindowCriteria> windowCriteria;
    dao::Workspace ws;
    std::shared_ptr<dao::Database> db;
    QStringList messages, titles;
    std::vector<int> progress;
};

// Each kind is run over both rows and compared byte for byte with its reference file. This covers
// a plain file with formats, a delimited file with header and trimming, a delimited file with
// default settings and a fiscal file.
TEST_F(ExportTest, TextFilesMatchTheirGoldenBytes)
{
    struct Case {
        const char* name;
        const char* kind;
        QStringList entries;
        bool header;
        const char* separator;
        bool trim;
    } cases[] = {
        {"export-plain.txt", "P",
            {entry("Code client", 6), entry("Raison sociale", 10), entry("Solde", 15, "*100"), entry("Date de création", 6, "JJMMAA")},
            false, "", false},
        {"export-delimited.txt", "D", {entry("Code client", 6), entry("Nom", 20), entry("Solde", 15)}, true, " ; ", true},
        {"export-delimited-default.txt", "D", {entry("Code client", 6), entry("Raison sociale", 8)}, false, "", false},
        {"export-fiscal.txt", "F", {entry("Solde", 10), entry("Raison sociale", 8), entry("Date de création", 6)}, false, "", false},
    };
    // Messages and progress are cleared for each case, but titles are not. The title check after
    // the loop therefore looks only at the last one.
    for (const Case& c : cases) {
        messages.clear();
        progress.clear();
        ExportDefinition d = definition(c.kind, c.name, c.entries);
        d.enEntete = c.header;
        d.separateur = c.separator;
        d.suppression = c.trim;
        const ExportOutcome out = run(d);
        EXPECT_EQ(out.written, 2) << c.name;
        // The message starts with "i#" here, as the end of a run. Refusals start with "!#" and the
        // overwrite question with "?#".
        EXPECT_EQ(messages, QStringList({"i#2 enregistrements générés."})) << c.name;
        EXPECT_EQ(readFile(folder + c.name), golden(c.name)) << c.name;
    }
    EXPECT_EQ(titles.last(), "Export de données Terminé");
    // Progress was cleared at the start of the last case, so this is the progress of that case
    // alone.
    EXPECT_EQ(progress, std::vector<int>({-2, 1, 2}));
}

// A note typed on several lines: each line end (CR LF, CR or LF) is written as one blank, and so is
// a code 14 in a fiscal value, so that a line or a record ends only where the export ends it.
TEST_F(ExportTest, ALineEndInsideAValueNeverEndsTheRecord)
{
    // A third row whose note mixes LF, CR and code 14. Its Solde of 99999 places it last.
    add("Z9", "Zola", "99999", std::nullopt, true, "l1\nl2\rl3\x0e" "4");
    const QStringList entries { entry("Code client", 6), entry("Note", 10) };
    // The plain file pads the note to 10 and keeps code 14 as it is. The delimited file trims
    // values and ends each one, the last included, with ";". The fiscal file upper-cases, ends
    // each zone with code 14 and each record with LF. A code 14 inside a value there becomes a
    // blank.
    const struct {
        const char* kind;
        QByteArray expected;
    } cases[] = {
        { "P", "0123  a b       \r\n  X1            \r\nZ9    l1 l2 l3\x0e" "4\r\n" },
        { "D", "0123;a b;\r\nX1;;\r\nZ9;l1 l2 l3\x0e" "4;\r\n" },
        { "F", QByteArray("0123  \x0e" "A B       \x0e\n" "X1    \x0e          \x0e\n" "Z9    \x0e" "L1 L2 L3 4\x0e\n") },
    };
    for (const auto& c : cases) {
        ExportDefinition d = definition(c.kind, QStringLiteral("notes.txt"), entries);
        d.separateur = ";";
        d.suppression = true;
        EXPECT_EQ(run(d).written, 3) << c.kind;
        EXPECT_EQ(readFile(folder + "notes.txt"), c.expected) << c.kind;
    }
}

// "*100" turns 12.5 into 1250, and no format writes 12.5 with a decimal comma. "+1" adds one, 7
// giving 8. "JJ/MM/AAAA" writes day, month and four-digit year. A text format is a prefix that an
// empty text does not receive.
TEST_F(ExportTest, ValuesFollowTheirFormats)
{
    struct Case {
        vb::Variant value;
        int type;
        const char* format;
        const char* expected;
    } cases[] = {
        {vb::Variant(money("12.5")), dao::dbCurrency, "*100", "1250"},
        {vb::Variant(money("12.5")), dao::dbCurrency, "", "12,5"},
        {vb::Variant(int32_t(7)), dao::dbLong, "+1", "8"},
        {vb::Variant(vb::DateSerial(2024, 3, 5)), dao::dbDate, "JJ/MM/AAAA", "05/03/2024"},
        {vb::Variant(QStringLiteral("123")), dao::dbText, "FR-", "FR-123"},
        {vb::Variant(QString()), dao::dbText, "FR-", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportFormats::formattedValue(c.value, c.type, c.format), QString(c.expected)) << c.format;

    // A fiscal amount is zero-padded to its zone with a point and two decimals: 12.5 in 10 gives
    // "0000012.50". A fiscal text loses its leading blank and accents, is upper-cased and padded:
    // " Élève" in 8 gives "ELEVE   ". A null date gives an empty text.
    EXPECT_EQ(ExportFormats::fiscalValue(vb::Variant(money("12.5")), dao::dbCurrency, 10), QString("0000012.50"));
    EXPECT_EQ(ExportFormats::fiscalValue(vb::Variant(QStringLiteral(" Élève")), dao::dbText, 8), QString("ELEVE   "));
    EXPECT_EQ(ExportFormats::fiscalValue(vb::Variant(), dao::dbDate, 6), QString(""));
    // A figure that cannot be written in its zone is refused rather than cut or signed wrongly.
    EXPECT_EQ(ExportFormats::fiscalValue(vb::Variant(money("-3.25")), dao::dbCurrency, 10), std::nullopt);
    // Written with two decimals, 123456789 needs 12 characters for a zone of 10. The exact fit
    // below, "1234567.00", is 10 characters and is accepted.
    EXPECT_EQ(ExportFormats::fiscalValue(vb::Variant(money("123456789")), dao::dbCurrency, 10), std::nullopt);
    EXPECT_EQ(ExportFormats::fiscalValue(vb::Variant(money("1234567")), dao::dbCurrency, 10), QString("1234567.00"));
}

// A ticked box in a fiscal record is a figure of its zone, 1 or 0, not a negative amount; a date
// written without a format keeps its century.
TEST_F(ExportTest, TickedBoxesAndDatesWithoutAFormatAreWrittenWhole)
{
    // True, and an integer -1 as a ticked box, give 1. False and null give 0. The value is
    // zero-padded to the zone length.
    const struct {
        vb::Variant value;
        int length;
        const char* expected;
    } boxes[] = {
        {vb::Variant(true), 2, "01"}, {vb::Variant(false), 2, "00"}, {vb::Variant::null(), 2, "00"}, {vb::Variant(true), 1, "1"},
        {vb::Variant(int16_t(-1)), 4, "0001"},
    };
    for (const auto& c : boxes)
        EXPECT_EQ(ExportFormats::fiscalValue(c.value, dao::dbBoolean, c.length), QString(c.expected)) << c.length;

    // With no format the year keeps four digits. 1931 and 2031, or 1976 and 2076, cannot be
    // confused. A serial with half a day added also carries its time, 12:00:00.
    const struct {
        vb::Date date;
        const char* expected;
    } dates[] = {
        {vb::DateSerial(1931, 2, 3), "03/02/1931"}, {vb::DateSerial(2031, 2, 3), "03/02/2031"},
        {vb::DateSerial(1976, 12, 31), "31/12/1976"}, {vb::DateSerial(2076, 1, 1), "01/01/2076"},
        {vb::Date(vb::DateSerial(2024, 3, 5).serial() + 0.5), "05/03/2024 12:00:00"},
    };
    for (const auto& c : dates)
        EXPECT_EQ(ExportFormats::formattedValue(vb::Variant(c.date), dao::dbDate, ""), QString(c.expected)) << c.expected;

    // The run: every row, ticked or not, goes into the fiscal file.
    ExportDefinition d = definition("F", "coche.txt", {entry("Code client", 6), entry("Actif", 2)});
    EXPECT_EQ(run(d).written, 2) << messages.join("\n").toStdString();
    EXPECT_EQ(readFile(folder + "coche.txt"), QByteArray("0123  \x0e" "01\x0e\n" "X1    \x0e" "00\x0e\n"));

    // In a plain or delimited file a box is written as the field holds it, -1 or 0, which its
    // default length of 2 holds.
    ExportDefinition plain = definition("P", "coche.prn", {entry("Code client", 6), entry("Actif", 2)});
    EXPECT_EQ(run(plain).written, 2) << messages.join("\n").toStdString();
    // The plain file pads each value to its zone: "-1" fills 2 and "0" is followed by a blank. The
    // delimited file, trimmed, writes "0" alone.
    EXPECT_EQ(readFile(folder + "coche.prn"), QByteArray("0123  -1\r\n  X1  0 \r\n"));
    ExportDefinition delimited = definition("D", "coche.csv", {entry("Code client", 6), entry("Actif", 2)});
    delimited.separateur = ";";
    delimited.suppression = true;
    EXPECT_EQ(run(delimited).written, 2) << messages.join("\n").toStdString();
    EXPECT_EQ(readFile(folder + "coche.csv"), QByteArray("0123;-1;\r\nX1;0;\r\n"));
}

// A file "fisc.txt" already exists. Its first question is answered yes, and the negative row is
// then refused in the middle of the run.
TEST_F(ExportTest, AFailedRunKeepsTheOldFileAndNothingSelectedWritesNone)
{
    QFile old(folder + "fisc.txt");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("ancien");
    old.close();
    // At -3.25 this row sorts first on Solde, so the refusal names record 1.
    add("NEG", "Avoir", "-3.25", std::nullopt, true, "");
    ExportDefinition d = definition("F", "fisc.txt", {entry("Solde", 10)});
    const ExportOutcome out = run(d);
    EXPECT_FALSE(out.completed);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], "?#" + folder + "fisc.txt existe déjà.@Confirmez-vous la procédure d'exportation ?");
    EXPECT_EQ(messages[1], "!#La valeur de la zone Solde (enregistrement 1)@est négative ou ne tient pas en 10 caractères."
                           "@L'export n'a pu être effectué.");
    // The refused run leaves the earlier file's bytes unchanged.
    EXPECT_EQ(readFile(folder + "fisc.txt"), "ancien");

    // A separator inside a value is reported, not written.
    messages.clear();
    // The separator is the letter "a". "Élève Ça" contains it, so the run is refused and no
    // delimited file is created.
    d = definition("D", "delim.txt", {entry("Nom", 20)});
    d.separateur = "a";
    run(d);
    EXPECT_TRUE(messages.last().startsWith("!#La zone Nom contient le séparateur a")) << messages.last().toStdString();
    EXPECT_FALSE(QFile::exists(folder + "delim.txt"));

    // A filter matching no code gives 0 written and the "Aucune donnée" message. This holds for a
    // text file and a workbook, and leaves no file starting with "vide".
    for (const char* kind : {"P", "E"}) {
        messages.clear();
        d = definition(kind, QString("vide.") + (kind[0] == 'E' ? "xlsx" : "txt"), {entry("Code client", 6)});
        d.filtre = ExportCriteria::condition("Code", "=", "ZZZ");
        EXPECT_EQ(run(d).written, 0);
        EXPECT_EQ(messages, QStringList({"!#Aucune donnée trouvée pour ces critères !"}));
        EXPECT_TRUE(QDir(folder).entryList({"vide*"}).isEmpty()) << kind;
    }
}

// Cut to its zone, an amount or a date would read as another one: the run stops on it instead, and
// a text is still cut.
TEST_F(ExportTest, AFigureLongerThanItsZoneIsRefusedNotCut)
{
    // A large amount dated 2024-03-06 becomes record 3 in Solde order. "1234567,5" does not fit 6
    // and "123456750" does not fit 7. Record 1's date "05/03/2024" does not fit 6, and the refusal
    // names the field "Creation", not its caption. A text of 4 is cut.
    add("BIG", "Grosse facture", "1234567.5", vb::DateSerial(2024, 3, 6), true, "");
    const struct {
        const char* kind;
        QString entry;
        const char* refused; // the zone and the record, "" when it runs
    } cases[] = {
        { "P", entry("Solde", 6), "Solde (enregistrement 3)@ne tient pas en 6 caractères." },
        { "D", entry("Solde", 7, "*100"), "Solde (enregistrement 3)@ne tient pas en 7 caractères." },
        { "P", entry("Date de création", 6), "Creation (enregistrement 1)@ne tient pas en 6 caractères." },
        { "D", entry("Raison sociale", 4), "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        messages.clear();
        QFile::remove(folder + "zone.txt");
        ExportDefinition d = definition(c.kind, QStringLiteral("zone.txt"), { c.entry });
        d.separateur = ";";
        const ExportOutcome out = run(d);
        if (*c.refused) {
            EXPECT_FALSE(out.completed);
            EXPECT_EQ(messages.last(), QStringLiteral("!#La valeur de la zone ") + QString::fromUtf8(c.refused)
                    + QStringLiteral("@L'export n'a pu être effectué."));
            EXPECT_FALSE(QFile::exists(folder + "zone.txt"));
        } else {
            EXPECT_EQ(out.written, 3);
            // Text is cut to 4 without trimming: "  Dupont" gives "  Du". Accented letters are
            // written as single cp1252 bytes.
            EXPECT_EQ(readFile(folder + "zone.txt"), QByteArray("\xC9l\xE8v;\r\n  Du;\r\nGros;\r\n"));
        }
    }
}

// A name typed wrong must not put a text or a workbook in the place of the company's database,
// whatever the answer to the question about an existing file.
TEST_F(ExportTest, AnExportNeverReplacesADatabase)
{
    // Every kind aimed at the company database file is refused before anything is prepared. The
    // file still starts with the SQLite header, so it was not replaced.
    for (const char* kind : { "P", "D", "F", "E" }) {
        SCOPED_TRACE(kind);
        messages.clear();
        const ExportOutcome out = run(definition(kind, QStringLiteral("Vestrel.mdb"), { entry("Code client", 6) }));
        EXPECT_FALSE(out.prepared);
        EXPECT_EQ(messages, QStringList({ "!#Le nom du fichier n'est pas correct.@L'export n'a pas pu être effectué." }));
        EXPECT_TRUE(readFile(folder + "Vestrel.mdb").startsWith("SQLite format 3"));
    }
    // Nor rows appended to the company's own tables, which would hold them twice.
    messages.clear();
    // An export of kind A into the company's own "Clients" table, in its own base, is refused. A
    // second workspace then counts still two rows.
    ExportDefinition into = definition("A", QStringLiteral("Clients"),
        { entry("Code client", 6), entry("Nom", 20), entry("Solde", 15), entry("Creation", 6), entry("Actif", 2), entry("Note", 10) });
    into.nomAccess = QStringLiteral("Vestrel.mdb");
    EXPECT_FALSE(run(into).prepared);
    EXPECT_EQ(messages, QStringList({ "!#Le nom de la base " + folder + "Vestrel.mdb n'est pas correct.@L'export n'a pas pu être effectué." }));
    dao::Workspace other;
    auto again = other.OpenDatabase(folder + "Vestrel.mdb");
    EXPECT_EQ(again->OpenRecordset("SELECT Count(*) FROM Clients", dao::dbOpenSnapshot)->value(0).toLong(), 2);
    again->Close();
    other.Close();
}

// A target naming one of the company's own files in another spelling of case would make a twin of
// it beside it, which every later backup refuses; the company's own files are refused in any
// spelling, and so is another spelling of any file already in the folder.
TEST_F(ExportTest, NoExportTargetNamesACompanyFileInAnySpellingOfCase)
{
    { QFile ini(folder + "Ste.ini"); ASSERT_TRUE(ini.open(QIODevice::WriteOnly)); ini.write("[Societe]\r\n"); }
    { QFile mine(folder + "Export.txt"); ASSERT_TRUE(mine.open(QIODevice::WriteOnly)); mine.write("earlier"); }
    // The folder listing before the cases. Each refused target must leave exactly the same files,
    // neither making a twin nor removing one.
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    struct Case {
        const char* kind;
        const char* base; // the receiving base of "A"
        const char* file;
    };
    // Base names of kind A in any case, with or without ".mdb", are refused, and so is PRMEDT.
    // Text targets spelling the database, "Ste.ini" or "ste.dat" in any case are refused.
    // "EXPORT.TXT" is refused because "Export.txt" already exists in another spelling.
    const Case cases[] = {
        {"A", "VESTREL", "Copie"},
        {"A", "Vestrel", "Copie"},
        {"A", "vestrel.mdb", "Copie"},
        {"A", "PRMEDT", "Copie"},
        {"P", "", "VESTREL.MDB"},
        {"D", "", "VESTREL.MDB"},
        {"F", "", "vestrel.mdb"},
        {"E", "", "Vestrel.MDB"},
        {"P", "", "Ste.ini"},
        {"D", "", "STE.INI"},
        {"P", "", "ste.dat"},
        {"P", "", "EXPORT.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.base + " " + c.file);
        messages.clear();
        ExportDefinition d = definition(c.kind, QString::fromLatin1(c.file), { entry("Code client", 6) });
        d.nomAccess = QString::fromLatin1(c.base);
        EXPECT_FALSE(run(d).prepared);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith("!#")) << messages[0].toStdString();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), before);
    }
    // The export's own file in its own spelling is written again, once confirmed.
    messages.clear();
    // The same file in its own spelling passes all checks. The overwrite question is answered 1,
    // so the run is prepared.
    EXPECT_TRUE(run(definition("P", "Export.txt", { entry("Code client", 6) })).prepared);
}

// A full or read-only disk: the message gives the disk's reason and names the file, and nothing
// is left under its name.
TEST_F(ExportTest, AFullOrReadOnlyDiskGivesItsReasonNamingTheFile)
{
    // Mounting a read-only tmpfs usually needs administrative rights. When the mount fails, only
    // the full-disk half of each loop runs.
    const QString readOnly = tmp.path() + "/lecture";
    QDir().mkpath(readOnly);
    const bool mounted = ::mount("tmpfs", qPrintable(readOnly), "tmpfs", MS_RDONLY, "size=64k") == 0;
    for (const char* kind : {"P", "D", "E"}) {
        const QString name = QString("plein.") + (kind[0] == 'E' ? "xlsx" : "txt");
        messages.clear();
        {
            // An 8-byte file size limit is kept for this scope only. The first record, "0123  "
            // followed by a 10-byte name, cannot be written in full.
            fotest::ScopedFileSizeLimit limit(8);
            ASSERT_TRUE(limit.ok());
            run(definition(kind, name, {entry("Code client", 6), entry("Raison sociale", 10)}));
        }
        ASSERT_FALSE(messages.isEmpty()) << kind;
        EXPECT_TRUE(messages.last().contains("Le disque est plein") && messages.last().contains(folder + name)
            && messages.last().contains("L'export n'a pu être effectué"))
            << kind << " " << messages.last().toStdString();
        // No partial file is left under the target's name after the disk error.
        EXPECT_FALSE(QFile::exists(folder + name)) << kind;
        if (!mounted)
            continue;
        messages.clear();
        // An absolute path into the read-only mount must give the write-protected reason with that
        // path.
        run(definition(kind, readOnly + "/" + name, {entry("Code client", 6), entry("Raison sociale", 10)}));
        ASSERT_FALSE(messages.isEmpty()) << kind;
        EXPECT_TRUE(messages.last().contains("protégé en écriture") && messages.last().contains(readOnly + "/" + name))
            << kind << " " << messages.last().toStdString();
    }
    if (mounted)
        ::umount(qPrintable(readOnly));
}

// A target without an extension gets ".XLSX" added. The header fills row 1 with shared-string
// text. Row 2 keeps "0123" as text, so its leading zero stays. Solde is a number and Actif a
// boolean. Two records end at row 3, so row 4 must not exist.
TEST_F(ExportTest, AWorkbookHoldsTheHeaderThenTheRowsWithTextKeptAsText)
{
    ExportDefinition d = definition("E", "classeur", {entry("Code client", 6), entry("Solde", 15), entry("Actif", 2), entry("Note", 4)});
    const ExportOutcome out = run(d);
    EXPECT_EQ(out.written, 2);
    EXPECT_EQ(out.file, folder + "classeur.XLSX");
    const QByteArray sheet = zipEntry(out.file, "xl/worksheets/sheet1.xml");
    const QByteArray strings = zipEntry(out.file, "xl/sharedStrings.xml");
    EXPECT_TRUE(sheet.contains("<c r=\"A1\" t=\"s\">")) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("<c r=\"A2\" t=\"s\">"));
    EXPECT_TRUE(sheet.contains("<c r=\"B2\"><v>12.5</v></c>"));
    EXPECT_TRUE(sheet.contains("<c r=\"C2\" t=\"b\"><v>1</v></c>"));
    EXPECT_FALSE(sheet.contains("r=\"A4\""));
    EXPECT_TRUE(strings.contains("<t>Code</t>"));
    EXPECT_TRUE(strings.contains("<t>0123</t>"));
    // The memo cut to its length, without its carriage returns.
    EXPECT_TRUE(strings.contains(">a\nb</t>")) << strings.toStdString();
}

TEST_F(ExportTest, AnotherDatabaseGetsItsTableAndRows)
{
    // Kind A writes into a table "Copie" of another base "cible". The base is created as
    // "cible.MDB", so three messages appear: the new base, the new table and the end.
    ExportDefinition d = definition("A", "Copie", {entry("Code client", 6), entry("Solde", 15)});
    d.nomAccess = "cible";
    ExportOutcome out = run(d);
    EXPECT_EQ(messages.size(), 3) << messages.join(" / ").toStdString(); // the base, the table, the end
    EXPECT_EQ(out.written, 2);
    {
        dao::Workspace other;
        auto target = other.OpenDatabase(folder + "cible.MDB");
        auto rs = target->OpenRecordset("SELECT Code, Solde FROM Copie ORDER BY Solde;", dao::dbOpenSnapshot);
        ASSERT_FALSE(rs->isEOF());
        EXPECT_EQ(rs->value("Code").toString(), "0123");
        EXPECT_EQ(rs->RecordCount() >= 1, true);
        target->Close();
        other.Close();
    }
    // A second run appends to the same table; one that selects another shape is refused.
    messages.clear();
    // The table now exists and has the same two fields, so the second run appends two more rows.
    EXPECT_EQ(run(d).written, 2);
    // A third entry no longer matches the two fields of "Copie", and the run is refused with both
    // counts.
    d.champs << entry("Nom", 20);
    messages.clear();
    out = run(d);
    EXPECT_FALSE(out.completed);
    EXPECT_EQ(messages.last(), "!#La table Copie contient 2 champs .@ Vous essayez d'en exporter 3@L'export n'a pu être effectué.");

    d.fichierExporte = "Double";
    // Two entries for the same field would give the new table "Double" two fields of the same
    // name, so its structure is refused.
    d.champs = QStringList({entry("Solde", 15), entry("Solde", 15)});
    messages.clear();
    run(d);
    EXPECT_TRUE(messages.last().startsWith("!#La structure de la nouvelle table est incorrecte."));
}

// The target table already holds "0123" under a unique index. Of the two exported codes only one
// is accepted. Written is 1, the message uses the singular, and the table ends with 2 rows.
TEST_F(ExportTest, ARowTheTargetRefusesIsNotCounted)
{
    {
        dao::Workspace other;
        auto target = other.CreateDatabase(folder + "cible.mdb");
        dao::TableDef t;
        t.Name = "Codes";
        t.Fields = {dao::Field("Code", dao::dbText, 6)};
        t.Fields[0].AllowZeroLength = true;
        dao::Index unique;
        unique.Name = "Code";
        unique.Fields = {{"Code", false}};
        unique.Unique = true;
        t.Indexes.push_back(unique);
        target->appendTableDef(t);
        target->Execute("INSERT INTO Codes (Code) VALUES ('0123')");
        target->Close();
        other.Close();
    }
    ExportDefinition d = definition("A", "Codes", {entry("Code client", 6)});
    d.nomAccess = "cible.mdb";
    EXPECT_EQ(run(d).written, 1);
    EXPECT_EQ(messages, QStringList({"i#1 enregistrement généré."}));
    dao::Workspace other;
    auto target = other.OpenDatabase(folder + "cible.mdb");
    EXPECT_EQ(target->OpenRecordset("SELECT Count(*) AS N FROM Codes", dao::dbOpenSnapshot)->value("N").toLong(), 2);
    target->Close();
    other.Close();
}

TEST_F(ExportTest, NamesAndCriteriaReachSqlOnlyOnceChecked)
{
    // A table name with a closing bracket and a second statement is refused by name, before any
    // SQL is built.
    ExportDefinition d = definition("P", "x.txt", {entry("Code client", 6)});
    d.table = "Clients] ; DELETE FROM [Clients";
    run(d);
    EXPECT_EQ(messages.last(), "!#Le nom de la table n'est pas valide.");

    // Filter lines are field, operator and value separated by tabs, one condition per line, joined
    // with AND. A quote in a value is doubled, and "10,5" becomes 10.5. COMMENCE becomes LIKE,
    // with a typed "*" escaped as "[*]" and a "*" added. Unknown fields, text after a number, an
    // unknown operator and a sort holding ";" are refused.
    struct Case {
        const char* filtre;
        const char* tris;
        bool accepted;
        const char* where;
    } cases[] = {
        {"Code\t=\tx' OR '1'='1", "", true, "[Clients].[Code] = 'x'' OR ''1''=''1'"},
        {"Solde\t>=\t10,5\nNom\tCOMMENCE\tÉl*", "Nom\tDESC", true, "[Clients].[Solde] >= 10.5 AND [Clients].[Nom] LIKE 'Él[*]*'"},
        {"Inconnu\t=\t1", "", false, ""},
        {"Solde\t=\t1 OR 1=1", "", false, ""},
        {"Code\t; DROP\t1", "", false, ""},
        {"", "Solde; DROP TABLE Clients", false, ""},
    };
    for (const Case& c : cases) {
        const auto criteria = ExportCriteria::build(*db, "clients", c.filtre, c.tris);
        EXPECT_EQ(bool(criteria), c.accepted) << c.filtre;
        if (criteria) {
            EXPECT_EQ(criteria->where, QString::fromUtf8(c.where));
        }
    }
    d.table = "Clients";
    // The doubled quotes keep the injected text as part of the code value. No code matches it, so
    // nothing is written.
    d.filtre = "Code\t=\tx' OR '1'='1";
    messages.clear();
    EXPECT_EQ(run(d).written, 0);
    EXPECT_EQ(messages, QStringList({"!#Aucune donnée trouvée pour ces critères !"}));
}

TEST_F(ExportTest, TheFilterWindowsCriteriaReachSqlOnlyThroughFieldsOfTheTable)
{
    // Filters and sorts in "Tag n=" or "txtFiltre" form, and empty ones, are the window's form.
    // Tab-separated conditions and plain field sorts, with or without DESC, are the older form.
    struct Form {
        const char* filtre;
        const char* tris;
        bool older;
    } forms[] = {
        {"", "", false},
        {"Tag 0=[Clients].[Code]|Tag 1=|Tag 2=|Tag 3=|Tag 4=|Tag 5=|", "txtFiltre 0=Code client|OptSens 1=0|", false},
        {"Code\t=\t1", "", true},
        {"", "Solde", true},
        {"", "Solde\tDESC", true},
    };
    for (const Form& f : forms)
        EXPECT_EQ(ExportCriteria::isOlderForm(f.filtre, f.tris), f.older) << f.filtre << " / " << f.tris;

    // The window's order is rebuilt from the table's own field names, "[Clients].[nom]" giving
    // "[Nom]", with ", " between terms, and "Clients.Code" is bracketed. A trailing statement, a
    // column number, another table, a bracket inside a tag or an unknown tag field is refused.
    struct Case {
        const char* order;
        QStringList tags;
        bool accepted;
        const char* rebuilt;
    } cases[] = {
        {"[Clients].[Solde] DESC,[Clients].[nom]", {"[Clients].[Code]", "", "", "", "[Clients].[Solde]", "[Clients].[Nom]"}, true,
            "[Clients].[Solde] DESC, [Clients].[Nom]"},
        {"Clients.Code", {}, true, "[Clients].[Code]"},
        {"[Clients].[Solde]; DROP TABLE Clients", {}, false, ""},
        {"[Clients].[Solde],1", {}, false, ""},
        {"[Autre].[Code]", {}, false, ""},
        {"", {"[Clients].[Code]] OR 1=1 OR [x"}, false, ""},
        {"", {"[Clients].[Inconnu]"}, false, ""},
    };
    for (const Case& c : cases) {
        const auto criteria = ExportCriteria::fromWindow(*db, "CLIENTS", "[Clients].[Code] = 'x'", c.order, c.tags);
        EXPECT_EQ(bool(criteria), c.accepted) << c.order;
        if (criteria) {
            EXPECT_EQ(criteria->order, QString::fromUtf8(c.rebuilt));
        }
    }

    // The window's condition and order make the statement; without the window, a stored filter
    // that names a field is refused rather than ignored.
    ExportDefinition d = definition("P", "fen.txt", {entry("Raison sociale", 10)});
    d.tris.clear();
    // "Solde > 100" keeps only the Dupont row at 1234.5.
    windowCriteria = ExportWindowCriteria {"[Clients].[Solde] > 100", "[Clients].[Code] DESC", {"[Clients].[Solde]", "", "", "", "[Clients].[Code]", ""}};
    EXPECT_EQ(run(d).written, 1);
    EXPECT_EQ(readFile(folder + "fen.txt"), QByteArray("  Dupont  \r\n"));
    // Without a condition both rows come, in Code DESC order. "0123" sorts after "  X1", whose
    // leading blanks come first, so Élève is written first.
    windowCriteria = ExportWindowCriteria {"", "[Clients].[Code] DESC", {}};
    EXPECT_EQ(run(d).written, 2);
    EXPECT_EQ(readFile(folder + "fen.txt"), QByteArray("\xC9l\xE8ve \xC7" "a  \r\n  Dupont  \r\n"));
    windowCriteria.reset();
    // A stored filter in the window's form, run without the window, is refused with the coherence
    // message and writes nothing.
    d.filtre = "Tag 0=[Clients].[Solde]|Tag 1=|Tag 2=|Tag 3=|Tag 4=|Tag 5=|";
    messages.clear();
    EXPECT_EQ(run(d).written, 0);
    EXPECT_EQ(messages.value(messages.size() - 1), "!#Vérifiez la cohérence des filtres ou des tris définis.@L'export n'a pu être effectué.");
}

TEST_F(ExportTest, DefinitionsAreStoredAndTheOlderTableKeepsItsRows)
{
    // Two entries share a caption and differ only by a format. The stored list must come back in
    // the same order.
    ExportDefinition d = definition("D", "out.txt", {entry("Code client", 6, "X"), entry("Code client", 6)});
    d.enEntete = true;
    d.separateur = ";";
    ASSERT_TRUE(ExportStore::save(*db, d));
    const auto loaded = ExportStore::load(*db, "ESSAI");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->champs, d.champs);
    EXPECT_TRUE(loaded->enEntete);
    EXPECT_EQ(ExportStore::names(*db), QStringList({"ESSAI"}));
    EXPECT_TRUE(ExportStore::remove(*db, "ESSAI"));
    EXPECT_FALSE(ExportStore::load(*db, "ESSAI"));

    // The definitions table is rebuilt in the older layout, with "NomUtilise" and without "Tris",
    // and given one row. EnsureExportTable must convert the layout and keep that row.
    db->deleteTableDef("Export");
    dao::TableDef old;
    old.Name = "Export";
    old.Fields = {dao::Field("Nom", dao::dbText, 30), dao::Field("Table", dao::dbText, 40), dao::Field("NomUtilise", dao::dbText, 10),
        dao::Field("ListeChamps", dao::dbMemo)};
    db->appendTableDef(old);
    auto rs = db->OpenRecordset("Export", dao::dbOpenTable);
    rs->AddNew();
    rs->setValue("Nom", vb::Variant(QStringLiteral("ANCIEN")));
    rs->setValue("Table", vb::Variant(QStringLiteral("CLIENTS")));
    rs->setValue("NomUtilise", vb::Variant(QStringLiteral("x")));
    rs->setValue("ListeChamps", vb::Variant(entry("Code client", 6)));
    rs->Update();
    rs->Close();
    ExportStore::EnsureExportTable(*db);
    EXPECT_FALSE(db->tableDef("Export").field("NomUtilise"));
    ASSERT_TRUE(db->tableDef("Export").field("Tris"));
    const auto carried = ExportStore::load(*db, "ANCIEN");
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->table, "CLIENTS");
    EXPECT_EQ(carried->champs, QStringList({entry("Code client", 6)}));
}

// Two stations work on the definitions: a save from what was loaded before the other station's
// save, or of a new name the other station has made since, is refused and writes nothing.
TEST_F(ExportTest, ADefinitionSavedOnAnotherStationIsNotWrittenOver)
{
    // The third argument of save is what the caller loaded earlier. A definition means "still as
    // loaded", an empty one means "no definition by this name yet", and no argument saves
    // unconditionally.
    ASSERT_TRUE(ExportStore::save(*db, definition("P", "a.txt", {entry("Code client", 6)})));
    const std::optional<ExportDefinition> read = ExportStore::load(*db, "ESSAI");
    const std::optional<ExportDefinition> none;
    dao::Workspace otherWs;
    auto other = otherWs.OpenDatabase(folder + "Vestrel.mdb");
    const std::optional<ExportDefinition> theirRead = ExportStore::load(*other, "ESSAI");
    ExportDefinition theirs = *theirRead;
    theirs.fichierExporte = "b.txt";
    // The other station saves first, changing the file name and making "NOUVEAU", each against
    // what it read.
    EXPECT_TRUE(ExportStore::save(*other, theirs, std::make_optional(theirRead)));
    ExportDefinition fresh = definition("D", "c.txt", {entry("Code client", 6)});
    fresh.nom = "NOUVEAU";
    EXPECT_TRUE(ExportStore::save(*other, fresh, std::make_optional(none)));
    other->Close();
    otherWs.Close();

    ExportDefinition mine = *read;
    mine.separateur = ";";
    // This station's copy was loaded before the other station's save, so it is refused. The stored
    // definition keeps "b.txt" and an empty separator.
    EXPECT_FALSE(ExportStore::save(*db, mine, std::make_optional(read)));
    EXPECT_EQ(ExportStore::load(*db, "ESSAI")->fichierExporte, "b.txt");
    EXPECT_EQ(ExportStore::load(*db, "ESSAI")->separateur, "");
    fresh.fichierExporte = "d.txt";
    // "NOUVEAU" was expected to be missing but now exists, so this save is refused too and "c.txt"
    // stays.
    EXPECT_FALSE(ExportStore::save(*db, fresh, std::make_optional(none)));
    EXPECT_EQ(ExportStore::load(*db, "NOUVEAU")->fichierExporte, "c.txt");
    // Loaded again, it is saved; so is a copy under a free name.
    const std::optional<ExportDefinition> again = ExportStore::load(*db, "ESSAI");
    mine = *again;
    mine.separateur = ";";
    EXPECT_TRUE(ExportStore::save(*db, mine, std::make_optional(again)));
    EXPECT_EQ(ExportStore::load(*db, "ESSAI")->separateur, ";");
    mine.nom = "COPIE";
    EXPECT_TRUE(ExportStore::save(*db, mine, std::make_optional(again)));
    EXPECT_TRUE(ExportStore::load(*db, "COPIE"));
    // The names come back in alphabetical order.
    EXPECT_EQ(ExportStore::names(*db), QStringList({"COPIE", "ESSAI", "NOUVEAU"}));
}

// A delimited line is read back by dropping its closing character and cutting it at each
// separator: a value whose edge makes a separator with its neighbour would be cut elsewhere. Every
// line written cuts back into exactly its values; any other is refused on the value concerned.
TEST(ExportDelimited, EveryLineWrittenCutsBackIntoItsValues)
{
    const struct {
        const char* separator;
        QStringList values;
        int refused; // the value's index, -1 when the line is written
    } cases[] = {
        {"", {"O',", "B"}, 0},
        {"\";\"", {"Cie\";", "X"}, 0},
        {";;", {"a;", "b"}, 0},
        {";", {"a", "b;c"}, 1},
        {";", {"a", "b;"}, 1}, // read back, the closing ";" would end an empty value
        {"", {"O'", "B"}, -1},
        {"", {"A", "'B"}, -1},
        {"", {"O'", "", "B"}, -1},
        {"", {"Dupont", "12,5"}, -1},
        {";;", {"a", ";b"}, -1},
        {";;", {"a", "", "b"}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString(c.separator + QStringLiteral(" | ") + c.values.join(" | ")).toStdString());
        std::vector<ExportColumn> columns;
        std::vector<vb::Variant> values;
        for (const QString& v : c.values) {
            columns.push_back({QStringLiteral("Z"), 10, 20, {}});
            values.emplace_back(v);
        }
        // Set to the index of the refused value only when no line is returned.
        int offending = -1;
        const auto line = ExportFormats::delimitedLine(columns, values, c.separator, true, &offending);
        EXPECT_EQ(line ? -1 : offending, c.refused);
        if (line)
            EXPECT_EQ(ExportFormats::cutDelimited(*line, c.separator), c.values);
    }

    // Every pair of awkward values under every separator: written means read back as it was.
    const QStringList awkward = {"", "a", "'", "',", ",'", "O',", "','", ";", "a;", ";a", ";;", "\"", "\";", "\";\"",
        "|", "x|", "Cie\";", "12,5", "{", "}{", "]"};
    // Every pair of the awkward values under each separator, including the default and a lone
    // quote. A line that is written must cut back into exactly its two values.
    const QStringList separators = {"", "','", ";", ";;", "\";\"", "|", "ab", "'"};
    int written = 0;
    for (const QString& separator : separators)
        for (const QString& first : awkward)
            for (const QString& second : awkward) {
                const std::vector<ExportColumn> columns(2, ExportColumn {QStringLiteral("Z"), 10, 20, {}});
                const auto line = ExportFormats::delimitedLine(columns, {vb::Variant(first), vb::Variant(second)}, separator, true);
                if (!line)
                    continue;
                ++written;
                EXPECT_EQ(ExportFormats::cutDelimited(*line, separator), QStringList({first, second}))
                    << separator.toStdString() << " " << line->toStdString();
            }
    // At least one pair must be written, so the cut-back check is not vacuous.
    EXPECT_GT(written, 0);
}

// The run stops on the value with its record and zone named, and writes no file.
TEST_F(ExportTest, AValueThatWouldCutBackOtherwiseStopsTheRun)
{
    // The name "O'," placed before the code under the default "','" separator would form a
    // separator with it. Filtered to this one row, it is record 1.
    add("Z1", "O',", "1", std::nullopt, true, "");
    ExportDefinition d = definition("D", "delim.txt", {entry("Raison sociale", 20), entry("Code client", 6)});
    d.suppression = true;
    d.filtre = ExportCriteria::condition("Code", "=", "Z1");
    const ExportOutcome out = run(d);
    EXPECT_FALSE(out.completed);
    EXPECT_EQ(messages.last(), "!#La valeur de la zone Nom (enregistrement 1)@se confond avec le séparateur ',' :"
                               "@choisissez un autre séparateur.@L'export n'a pu être effectué.");
    EXPECT_FALSE(QFile::exists(folder + "delim.txt"));
}

// What the window accepts is stored and loaded back as it was typed: formats holding brackets,
// braces, quotes or separators of other files, captions holding brackets, every text at its
// longest. A format holding "}{", which joins the stored entries, is refused before it is kept.
TEST_F(ExportTest, DefinitionsReadBackAsTheyWereWritten)
{
    // Formats holding brackets, braces, quotes and separators, a 40-character one, accented
    // letters and edge blanks. Each is stored and read back trimmed: "FR- " gives "FR-" and "\tx"
    // gives "x".
    const QStringList formats = {"a]b", "[x", "x]", "[]", "{", "}", "a}", "{a", "JJ/MM/AAAA", "#,##0.00", "\"", "'", ";", ",",
        "*100", "FR- ", QString(40, '9'), "é à ç", "(5)", "\tx"};
    const QStringList captions = {"Code client", "Prix [HT]", "Remise (%)", "a}", "{b", "Montant ; TTC"};
    ExportDefinition d = definition("D", QString(46, 'f') + ".TXT", {});
    d.nom = QString(30, 'N');
    d.separateur = " \";\" ";
    d.nomAccess = QString(40, 'b');
    d.filtre = "a}{b\r\n\"[x]\"";
    d.tris = " ; ";
    for (int i = 0; i < formats.size(); ++i) {
        ASSERT_EQ(FieldEntry::formatRefusal(formats[i]), QString()) << formats[i].toStdString();
        d.champs << FieldEntry::withFormat(entry(captions[i % captions.size()].toUtf8().constData(), 40), formats[i]);
    }
    d.champs << entry("Code client", 6);
    // An empty result means accepted. When a refusal is returned, its text is printed.
    const auto accepted = ExportChecks::checkDefinition(*db, d, {}, folder);
    EXPECT_FALSE(accepted) << accepted->text.toStdString();
    ASSERT_TRUE(ExportStore::save(*db, d));
    const auto loaded = ExportStore::load(*db, d.nom);
    ASSERT_TRUE(loaded);
    // The whole definition compares equal, so every text field, at its longest, survived storage.
    EXPECT_EQ(*loaded, d);
    for (int i = 0; i < formats.size(); ++i) {
        EXPECT_EQ(FieldEntry::format(loaded->champs[i]), formats[i].trimmed()) << i;
        EXPECT_EQ(FieldEntry::caption(loaded->champs[i]), captions[i % captions.size()]) << i;
        EXPECT_EQ(FieldEntry::length(loaded->champs[i]), 40) << i;
    }
    // The final entry was built without a format and stays without one.
    EXPECT_EQ(FieldEntry::format(loaded->champs.last()), QString());

    for (const QString& refused : {QStringLiteral("x}{y"), QStringLiteral("}{")}) {
        EXPECT_TRUE(FieldEntry::formatRefusal(refused).startsWith("!#")) << refused.toStdString();
        ExportDefinition bad = definition("D", "out.txt", {FieldEntry::withFormat(entry("Code client", 6), refused)});
        const auto message = ExportChecks::checkDefinition(*db, bad, {}, folder);
        ASSERT_TRUE(message);
        // Field 9 of the refusal is the same number given to the format refusal at the end of
        // AwkwardValuesAreWrittenWholeAtTheirWidthOrRefused.
        EXPECT_EQ(message->field, 9);
    }
    // A zone whose label holds "}{" (a user field labelled before labels were checked) is named,
    // not taken for a format.
    ExportDefinition labelled = definition("D", "out.txt", {entry("Lot}{Phase", 6)});
    const auto message = ExportChecks::checkDefinition(*db, labelled, {}, folder);
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->text.startsWith("!#Le libellé de la zone Lot}{Phase ")) << message->text.toStdString();
}

TEST_F(ExportTest, EntriesAndTargetNames)
{
    const QString e = entry("Date de création", 6, "JJMMAA");
    // withFormat sets the length to the new format's width, 10 for "JJ/MM/AAAA". withLength trims
    // " 8 ", and an empty format keeps the tab after the length.
    EXPECT_EQ(e, "Date de création\t(6)\t[JJMMAA]");
    EXPECT_EQ(FieldEntry::length(e), 6);
    EXPECT_EQ(FieldEntry::format(e), "JJMMAA");
    EXPECT_EQ(FieldEntry::withFormat(e, "JJ/MM/AAAA"), "Date de création\t(10)\t[JJ/MM/AAAA]");
    EXPECT_EQ(FieldEntry::withLength(e, " 8 "), "Date de création\t(8)\t[JJMMAA]");
    EXPECT_EQ(FieldEntry::withFormat(e, ""), "Date de création\t(6)\t");

    // The format is the "[" just after the length (and its tab): a bracket anywhere else, in the
    // caption or in a text after the length, is no format.
    const struct {
        const char* entry;
        const char* format;
    } formats[] = {
        {"Code\t(6)\t[JJ]", "JJ"},
        {"Code\t(6)\t", ""},
        {"Prix [HT]\t(10)\t", ""},
        {"Prix [HT]\t(10)\t[#0]", "#0"},
        {"Code\t(6)\tx[y]", ""},
        {"Code\t(6)\t [y]", ""},
        {"Prix [HT]\t(10)", ""},
        {"Prix [HT]\t(10)[x]", "x"},
        {"Prix [HT]", ""},
    };
    for (const auto& f : formats)
        EXPECT_EQ(FieldEntry::format(QString::fromUtf8(f.entry)), QString::fromUtf8(f.format)) << f.entry;
    // withFormat also works on an entry without the tab after its length, and the format is then
    // read back.
    EXPECT_EQ(FieldEntry::format(FieldEntry::withFormat("Prix [HT]\t(10)", "#0")), "#0");

    // Kind A needs a table name free of "." and ":". A file name may hold only one point.
    struct Case {
        const char* kind;
        const char* name;
        const char* refusal;
    } cases[] = {
        {"A", "", "!#Vous devez renseigner le nom de la table à exporter ."},
        {"A", "T.X", "!#Le nom de la table ne peut pas contenir le caractère '.' "},
        {"A", "T:X", "!#Le nom de la table ne peut pas contenir le caractère ':' "},
        {"P", "ventes.2024.TXT", "!#Un nom de fichier ne peut pas contenir plusieurs points ."},
        {"P", "ventes.TXT", ""},
    };
    for (const Case& c : cases) {
        ExportDefinition d;
        d.typeExport = c.kind;
        d.fichierExporte = c.name;
        const auto refusal = ExportChecks::checkTargetName(d, folder, {});
        EXPECT_EQ(refusal ? refusal->text : QString(), QString::fromUtf8(c.refusal)) << c.name;
    }
    ExportDefinition d;
    d.typeExport = "P";
    d.fichierExporte = "a/b/c.txt";
    QStringList asked;
    // The subfolder "a/b/" is offered through the callback. Accepting it creates the folder and
    // gives no refusal.
    EXPECT_FALSE(ExportChecks::checkTargetName(d, folder, [&](const QString& f) { return asked << f, true; }));
    EXPECT_EQ(asked, QStringList({folder + "a/b/"}));
    EXPECT_TRUE(QFileInfo(folder + "a/b").isDir());
    // Refused for its points before any folder is offered: none is made above the company's.
    asked.clear();
    d.fichierExporte = "..\\Autre\\c.txt";
    const auto refusal = ExportChecks::checkTargetName(d, folder, [&](const QString& f) { return asked << f, true; });
    EXPECT_EQ(refusal ? refusal->text : QString(), "!#Un nom de fichier ne peut pas contenir plusieurs points .");
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(QFileInfo(tmp.path() + "/Autre").exists());
    // Tables are offered in upper case and sorted, the definitions table included.
    EXPECT_EQ(ExportChecks::choosableTables(*db), QStringList({"CLIENTS", "EXPORT"}));
}

} // namespace

// Every awkward name through the plain, delimited and fiscal files: written, each line has the
// width of its zones in bytes and the delimited one cuts back into its values; or the run stops
// naming the zone and record, leaves no file and never says records were made. A character the
// file's code page lacks is always refused, never written as "?".
TEST_F(ExportTest, AwkwardValuesAreWrittenWholeAtTheirWidthOrRefused)
{
    // Each awkward value becomes a new row selected alone by its code, and is run through each
    // text kind.
    const QStringList entries = {entry("Code client", 6), entry("Raison sociale", 20)};
    int n = 0;
    for (const QString& value : fotest::awkwardTexts(20)) {
        const QString code = QString("Z%1").arg(++n);
        add(code.toUtf8().constData(), value.toUtf8().constData(), "1", std::nullopt, true, "");
        for (const char* kind : {"P", "D", "F"}) {
            SCOPED_TRACE(std::string(kind) + " " + value.toStdString());
            messages.clear();
            QFile::remove(folder + "awk.txt");
            ExportDefinition d = definition(kind, "awk.txt", entries);
            d.separateur = ";";
            d.filtre = ExportCriteria::condition("Code", "=", code);
            const ExportOutcome out = run(d);
            // A refused value names the zone Nom, never reports records made and leaves no file. A
            // character outside cp1252 gets its own message.
            if (out.written == 0) {
                ASSERT_FALSE(messages.isEmpty());
                EXPECT_TRUE(messages.last().contains("zone Nom")) << messages.last().toStdString();
                EXPECT_FALSE(messages.join("").contains("généré"));
                EXPECT_FALSE(QFile::exists(folder + "awk.txt"));
                if (fotest::outsideCp1252(value))
                    EXPECT_TRUE(messages.last().contains("Le caractère")) << messages.last().toStdString();
                continue;
            }
            EXPECT_FALSE(fotest::outsideCp1252(value));
            EXPECT_EQ(messages, QStringList({"i#1 enregistrement généré."}));
            const QByteArray bytes = readFile(folder + "awk.txt");
            // The plain line is 6 + 20 bytes plus CR LF. The fiscal line is 6 and 20 bytes, each
            // followed by code 14, plus LF. The delimited line, without its CR LF and read as
            // cp1252, cuts back into the padded code and the value with line ends as blanks,
            // padded and cut to 20.
            if (QString(kind) == "P")
                EXPECT_EQ(bytes.size(), 6 + 20 + 2);
            else if (QString(kind) == "F")
                EXPECT_EQ(bytes.size(), 6 + 1 + 20 + 1 + 1);
            else
                EXPECT_EQ(ExportFormats::cutDelimited(fo::win::fromCp1252(bytes.chopped(2)), ";"),
                    QStringList({code.leftJustified(6), QString(value).replace("\r\n", " ").replace('\r', ' ').replace('\n', ' ').leftJustified(20).left(20)}));
        }
    }
    // At entry: a separator or a format the file cannot carry.
    ExportDefinition d = definition("D", "out.txt", {entry("Code client", 6)});
    // A separator outside cp1252 is refused on field 5, the message showing the character and its
    // code point.
    d.separateur = "Ω";
    auto refusal = ExportChecks::checkDefinition(*db, d, {}, folder);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->field, 5);
    EXPECT_TRUE(refusal->text.contains("« Ω » (U+03A9)")) << refusal->text.toStdString();
    // A format outside cp1252 is refused on field 9.
    d = definition("P", "out.txt", {entry("Code client", 6, "漢")});
    refusal = ExportChecks::checkDefinition(*db, d, {}, folder);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->field, 9);
}

// The awkward texts in every typed field of a definition read back as typed from the company file.
TEST_F(ExportTest, DefinitionsReadBackOverAwkwardTexts)
{
    int n = 0;
    for (const QString& value : fotest::awkwardTexts(30)) {
        ExportDefinition d = definition("E", "awk.xlsx", {});
        d.nom = QStringLiteral("N%1").arg(++n);
        // The separator takes at most the value's first six characters. A format is added only
        // when the value would be accepted as one.
        d.separateur = value.left(6);
        d.nomAccess = value;
        d.filtre = value;
        d.tris = value;
        if (FieldEntry::formatRefusal(value).isEmpty())
            d.champs << FieldEntry::withFormat(entry("Raison sociale", 30), value);
        ASSERT_TRUE(ExportStore::save(*db, d)) << value.toStdString();
        const auto loaded = ExportStore::load(*db, d.nom);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(*loaded, d) << value.toStdString();
        if (!d.champs.isEmpty())
            EXPECT_EQ(FieldEntry::format(loaded->champs.front()), value.trimmed()) << value.toStdString();
    }
}

namespace {

// A refusal past the first batch of records leaves the file of an earlier run as it was: never
// the records read before the one refused.
TEST_F(ExportTest, ARefusalMidRunLeavesTheEarlierFileWhole)
{
    // Sixty rows at Solde 1 and one more whose name holds a letter cp1252 lacks. The refusal can
    // therefore come after many rows have already been read.
    for (int i = 1; i <= 60; ++i)
        add(QString("M%1").arg(i, 3, 10, QChar('0')).toUtf8().constData(), "Dupont", "1", std::nullopt, true, "");
    add("M061", "Łódź chantier", "1", std::nullopt, true, "");
    for (const char* kind : {"P", "D", "F"}) {
        SCOPED_TRACE(kind);
        QFile old(folder + "mid.txt");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("earlier run\r\n");
        old.close();
        messages.clear();
        ExportDefinition d = definition(kind, "mid.txt", {entry("Code client", 6), entry("Raison sociale", 20)});
        d.separateur = ";";
        const ExportOutcome out = run(d);
        EXPECT_FALSE(out.completed);
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_TRUE(messages.last().contains(QString::fromUtf8("« Ł »"))) << messages.last().toStdString();
        // The earlier run's bytes stay, with none of the rows read before the refusal.
        EXPECT_EQ(readFile(folder + "mid.txt"), QByteArray("earlier run\r\n"));
    }
}

} // namespace

namespace {

// The file an export definition names, text and workbook, over the hostile table: nothing outside
// the folder is touched, each refusal names the file and its reason.
TEST_F(ExportTest, ExportFilesOverTheHostileTable)
{
    // Each hostile row lays its fault at the target for the duration of the run. Afterwards
    // nothing outside the folder may be changed, and no file with "~" in its name may stay.
    for (const char* kind : {"P", "E"})
        for (const fotest::HostileRow& row : fotest::kHostileRows) {
            SCOPED_TRACE(std::string(kind) + ", " + row.name);
            const fotest::HostilePlaces places;
            const QString name = QString("hostile.") + (kind[0] == 'E' ? "xlsx" : "txt");
            const QString path = places.own + "/" + name;
            messages.clear();
            ExportOutcome out;
            {
                const auto fault = places.lay(row.kind, path);
                out = run(definition(kind, path, {entry("Code client", 6), entry("Raison sociale", 10)}));
            }
            QString why;
            EXPECT_TRUE(places.victimsWhole(row.kind, path, &why)) << why.toStdString();
            const QStringList left = QDir(places.own).entryList(QDir::Files | QDir::Hidden).filter("~");
            EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
            if (row.kind == fotest::Hostile::NameNotWritten) {
                // The user confirmed replacing the file the definition names.
                EXPECT_EQ(out.written, 2);
                EXPECT_NE(fotest::HostilePlaces::bytesOf(path), "the user's own file");
                continue;
            }
            ASSERT_FALSE(messages.isEmpty());
            EXPECT_TRUE(messages.last().contains(QString::fromUtf8(row.reason))) << messages.last().toStdString();
            EXPECT_TRUE(messages.last().contains(name, Qt::CaseInsensitive)) << messages.last().toStdString();
            // Every refused case names its reason and the file and reports 0 written.
            EXPECT_EQ(out.written, 0);
        }
}

} // namespace

namespace {

// Another station writes the workbook's name in other letters while the rows are written: the
// workbook is refused naming the file, and its temporary file does not stay beside it.
TEST_F(ExportTest, AWorkbookRefusedAtItsPlacingLeavesNoTemporaryFile)
{
    const QString path = folder + "classeur.xlsx";
    ExportEnvironment env;
    env.company = db.get();
    env.companyFolder = folder;
    env.ask = [this](const QString& text, const QString&, const QString&) { return messages << text, 1; };
    // Each progress step tries to create "CLASSEUR.XLSX"; only the first attempt finds it absent.
    // The workbook written under "classeur.xlsx" then meets a name differing only in case.
    env.doProgress = [&](int) {
        QFile twin(folder + "CLASSEUR.XLSX");
        if (!twin.exists() && twin.open(QIODevice::WriteOnly))
            twin.write("the other station's workbook");
    };
    const ExportOutcome out = ExportRun(env).run(definition("E", path, {entry("Code client", 6)}));
    EXPECT_EQ(out.written, 0);
    ASSERT_FALSE(messages.isEmpty());
    // The refusal names the file and speaks of upper case. The intended workbook does not exist,
    // and no "~" file is left in the folder.
    EXPECT_TRUE(messages.last().contains("classeur.xlsx") && messages.last().contains("majuscules")) << messages.last().toStdString();
    EXPECT_FALSE(QFile::exists(path));
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden).filter("~");
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

} // namespace
