// The preferences store: reads with defaults, writes, per-workstation entries, conditions, and
// two processes writing at once.
#include "app/preferences/PreferenceStore.h"

#include "app/preferences/PreferenceCondition.h"
#include "app/preferences/PreferenceDefinitionFile.h"
#include "app/preferences/PreferenceValues.h"
#include "platform/win/CodePage.h"
#include "support/AwkwardTexts.h"
#include "support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::app;

namespace {

// A Yes/No definition in section "Règlements" at level 2, changeable and visible. parPoste -1
// makes it per workstation, and the condition defaults to none.
PreferenceDefinition def(
    const QString& id, const QString& defaut, int parPoste = 0, const QString& condition = {})
{
    PreferenceDefinition d;
    d.id = id;
    d.section = QStringLiteral("Règlements");
    d.niv = 2;
    d.nom = QStringLiteral("Libellé de ") + id;
    d.defaut = defaut;
    d.format = QStringLiteral("&Oui;&Non;#F");
    d.type = QStringLiteral("M");
    d.condition = condition;
    d.modifiable = -1;
    d.visible = -1;
    d.parPoste = parPoste;
    return d;
}

// A missing or unreadable file reads as empty bytes, the same as an empty file; tests that must
// tell the two apart check existence separately.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opens with truncation, so shorter content leaves nothing of the previous content. The ASSERT
// leaves only this helper, not the calling test.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class PreferenceStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    PreferenceStore store;

    void SetUp() override
    {
        QDir(dir.path()).mkdir(QStringLiteral("ACME"));
        // Values go to the company folder ACME, definitions stay in the temporary folder itself,
        // and the station is "07". The definitions: POINT defaults to M, MNUICO to O per
        // workstation, BANQUEP to empty, and EDIT01 to O.
        store = PreferenceStore(dir.filePath(QStringLiteral("ACME")), dir.path(), QStringLiteral("07"));
        writeBytes(dir.filePath(QStringLiteral("Preferen.Dat")),
            PreferenceDefinitionFile::serialize({ def(QStringLiteral("POINT"), QStringLiteral("M")),
                def(QStringLiteral("MNUICO"), QStringLiteral("O"), -1),
                def(QStringLiteral("BANQUEP"), QString()),
                def(QStringLiteral("EDIT01"), QStringLiteral("O")) }));
    }
    // The values file lives in the company folder, not beside the definitions.
    QString valuesPath() const { return dir.filePath(QStringLiteral("ACME/StePref.Dat")); }
    QByteArray values() const { return readBytes(valuesPath()); }
};

struct ReadCase {
    const char* name;
    const char* stored; // content of StePref.Dat before the read; nullptr: no file
    const char* id;
    const char* expected;
    const char* storedAfter; // nullptr: no file
};

// The values file's lines as read: line ends of either kind, empty lines dropped, a carriage
// return kept unless it ends the line, Windows-1252 bytes.
TEST(PreferenceValuesTest, ReadsTheLinesOfTheFile)
{
    const struct {
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        { "", {} },
        { "\r\n\n\r\n", {} },
        { "A=1\r\nB=2\r\n", { "A=1", "B=2" } },
        { "A=1\nB=2", { "A=1", "B=2" } },
        { "A=1\r\r\n\rB\r=2\r\n\r", { "A=1\r", "\rB\r=2" } },
        { "P01Nom=Soci\xe9t\xe9 \x80\r\n\r\n[X]\r\n", { QStringLiteral("P01Nom=Société €"), "[X]" } },
    };
    // In the fifth case, the CR before each CR LF stays in its line, as do the CR that opens the
    // second entry and the one inside it; the lone CR at the very end yields no line. The bytes
    // \xe9 and \x80 read as é and € in Windows-1252.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        EXPECT_EQ(PreferenceValues::fromBytes(c.bytes).lines(), c.lines);
    }
}

TEST_F(PreferenceStoreTest, ReadsFollowTheStoredValueOrTheDefault)
{
    // Each case gives the value expected and the file after one GetPref. A read that finds no
    // usable entry writes one: the default goes at the end and replaces an empty entry of the same
    // key, a per-workstation key gets the ";07" form, and an undefined key gets an empty entry. An
    // empty id, or one holding ']', creates no file.
    static const ReadCase cases[] = {
        { "never stored: default, written", nullptr, "POINT", "M", "[POINT]M\r\n" },
        { "stored value", "[POINT]A\r\n", "POINT", "A", "[POINT]A\r\n" },
        { "stored empty: default written back at the end", "[POINT]\r\n[X]1\r\n", "POINT", "M",
            "[X]1\r\n[POINT]M\r\n" },
        { "company entry over workstation entry", "[POINT;07]W\r\n[POINT]C\r\n", "POINT", "C",
            "[POINT;07]W\r\n[POINT]C\r\n" },
        { "workstation entry when no company entry", "[MNUICO;07]N\r\n", "MNUICO", "N", "[MNUICO;07]N\r\n" },
        { "another station's entry is not ours: default stored for ours", "[MNUICO;08]N\r\n", "MNUICO", "O",
            "[MNUICO;08]N\r\n[MNUICO;07]O\r\n" },
        { "undefined key: empty entry stored", "", "ZZZ", "", "[ZZZ]\r\n" },
        { "empty default already stored empty: file untouched", "[BANQUEP]\r\n[X]1\r\n", "BANQUEP", "",
            "[BANQUEP]\r\n[X]1\r\n" },
        { "last line without CR LF", "[X]1\r\n[POINT]A", "POINT", "A", "[X]1\r\n[POINT]A" },
        { "a value holding another key is no entry", "[Z1]calc [POINT]A\r\n", "POINT", "M",
            "[Z1]calc [POINT]A\r\n[POINT]M\r\n" },
        { "key match is case-sensitive", "[point]A\r\n", "POINT", "M", "[point]A\r\n[POINT]M\r\n" },
        { "empty ID touches nothing", nullptr, "", "", nullptr },
        { "ID that would break the file touches nothing", nullptr, "A]B", "", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own file, or from none.
        QFile::remove(valuesPath());
        if (c.stored)
            writeBytes(valuesPath(), c.stored);
        EXPECT_EQ(store.GetPref(QString::fromUtf8(c.id)), QString::fromUtf8(c.expected));
        // The existence check tells "no file" from "empty file", which readBytes cannot.
        EXPECT_EQ(QFile::exists(valuesPath()), c.storedAfter != nullptr);
        if (c.storedAfter) {
            EXPECT_EQ(values(), QByteArray(c.storedAfter));
        }
    }
}

// A stored value found in the file's lines as they are read: either line end, a carriage return
// kept inside a line, the first of two entries, Windows-1252 bytes; the file left as it was.
TEST_F(PreferenceStoreTest, StoredValuesAreFoundInTheLinesAsTheFileIsRead)
{
    const struct {
        QByteArray stored;
        const char* id;
        QString expected;
    } cases[] = {
        { "\r\n\n[POINT]B\n", "POINT", "B" },
        { "[POINT]A\r\r\n[X]1", "POINT", "A\r" },
        { "[X]1\r[POINT]E\r\n[POINT]F\r\n", "POINT", "F" },
        { "[POINT]C\r\n[POINT]D\r\n", "POINT", "C" },
        { "[POINT]Soci\xe9t\xe9 \x80\r\n", "POINT", QStringLiteral("Société €") },
        { "[MNUICO;07]N\n[MNUICO]O", "MNUICO", "O" },
        { "[X]1\r\n\r\n[MNUICO;07]N", "MNUICO", "N" },
    };
    // In the third case, "[X]1\r[POINT]E" is a single line because a lone CR ends none, so the
    // first line starting with [POINT] holds F. In the fourth, the first of two entries wins. In
    // the sixth, the company entry wins over this station's even though it is written after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        writeBytes(valuesPath(), c.stored);
        EXPECT_EQ(store.GetPref(QString::fromUtf8(c.id)), c.expected);
        // Finding a stored value writes nothing: the bytes stay exactly as they were.
        EXPECT_EQ(values(), c.stored);
    }
}

TEST_F(PreferenceStoreTest, StoredDefaultIsFoundWithoutTheDefinitions)
{
    // This first read stores EDIT01's default O in the values file.
    EXPECT_EQ(store.GetPref(QStringLiteral("EDIT01")), QStringLiteral("O"));
    QFile::remove(dir.filePath(QStringLiteral("Preferen.Dat")));
    // With the definitions gone, the stored O is still found, while POINT, never stored, now has
    // no default and reads empty.
    EXPECT_EQ(store.GetPref(QStringLiteral("EDIT01")), QStringLiteral("O"));
    EXPECT_EQ(store.GetPref(QStringLiteral("POINT")), QString()); // no definitions: default ""
}

struct WriteCase {
    const char* name;
    const char* stored;
    const char* id;
    const char* value;
    const char* storedAfter;
};

TEST_F(PreferenceStoreTest, WritesMoveTheEntryToTheEndInItsKind)
{
    // Each case writes its own file before one PutPref, so the cases do not depend on one another.
    // A value goes to the kind the key already has: an existing workstation entry stays per
    // workstation, and with both kinds present the company entry is rewritten at the end. Every
    // older entry of that kind is dropped, and CR and LF each become one blank.
    static const WriteCase cases[] = {
        { "new company key", "", "POINT", "A", "[POINT]A\r\n" },
        { "new key defined per workstation", "", "MNUICO", "N", "[MNUICO;07]N\r\n" },
        { "rewrite moves to the end", "[POINT]A\r\n[X]1\r\n", "POINT", "M", "[X]1\r\n[POINT]M\r\n" },
        { "shorter rewrite shrinks the file", "[POINT]AAAAAAAA\r\n", "POINT", "A", "[POINT]A\r\n" },
        { "existing workstation entry stays per workstation", "[POINT;07]A\r\n", "POINT", "B",
            "[POINT;07]B\r\n" },
        { "company entry rewritten, workstation entry kept", "[POINT]A\r\n[POINT;07]W\r\n", "POINT", "B",
            "[POINT;07]W\r\n[POINT]B\r\n" },
        { "old duplicates cannot shadow the new value", "[POINT]A\r\n[POINT]B\r\n", "POINT", "C",
            "[POINT]C\r\n" },
        { "line breaks of a value become blanks", "", "Z1", "a\r\n[POINT]X", "[Z1]a  [POINT]X\r\n" },
        { "lines that are no entry are kept", "garbage\r\n", "POINT", "A", "garbage\r\n[POINT]A\r\n" },
        { "Windows-1252 on disk", "", "Z1", "été", "[Z1]\xE9t\xE9\r\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(valuesPath(), c.stored);
        store.PutPref(QString::fromUtf8(c.id), QString::fromUtf8(c.value));
        EXPECT_TRUE(store.lastStatus().ok());
        EXPECT_EQ(values(), QByteArray(c.storedAfter));
    }
    // The last case left Z1 as été, read back from its Windows-1252 bytes.
    EXPECT_EQ(store.GetPref(QStringLiteral("Z1")), QStringLiteral("été"));
    // An int value is stored as its text and returned as that text.
    EXPECT_EQ(store.PutPref(QStringLiteral("HIST100"), 12), QStringLiteral("12"));
    // An empty id stores nothing and returns an empty string.
    EXPECT_EQ(store.PutPref(QString(), QStringLiteral("x")), QString());
}

// A value written reads back as it was, over the awkward texts; only the line ends, which would
// end the entry, become blanks, and an empty value gives the default back. A value the file's
// code page cannot carry is refused naming its character: the stored value stays, and is the one
// PutPref gives back.
TEST_F(PreferenceStoreTest, ValuesReadBackOverAwkwardTexts)
{
    // A known stored value, so each refused write can be shown to leave it in place.
    store.PutPref(QStringLiteral("REMDOSSIER"), QStringLiteral("/srv/remises"));
    for (const QString& value : fotest::awkwardTexts(255)) {
        // A text holding any character outside Windows-1252 is refused. PutPref returns the value
        // already stored and sets a failing status whose message contains "Le caractère", and the
        // stored value reads back unchanged.
        if (fotest::outsideCp1252(value)) {
            EXPECT_EQ(store.PutPref(QStringLiteral("REMDOSSIER"), value), QStringLiteral("/srv/remises")) << value.toStdString();
            EXPECT_FALSE(store.lastStatus().ok()) << value.toStdString();
            EXPECT_TRUE(store.lastStatus().message.contains(QStringLiteral("Le caractère"))) << value.toStdString();
            EXPECT_EQ(store.GetPref(QStringLiteral("REMDOSSIER")), QStringLiteral("/srv/remises")) << value.toStdString();
            continue;
        }
        // Otherwise each CR and each LF becomes one blank, both in what PutPref returns and in
        // what reads back.
        QString expected = value;
        expected.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        EXPECT_EQ(store.PutPref(QStringLiteral("Z1"), value), expected) << value.toStdString();
        EXPECT_EQ(store.GetPref(QStringLiteral("Z1")), expected) << value.toStdString();
        // MNUICO has a default, so an empty value reads back as O; Z1 is undefined, so it reads
        // back empty.
        store.PutPref(QStringLiteral("MNUICO"), value);
        EXPECT_EQ(store.GetPref(QStringLiteral("MNUICO")), expected.isEmpty() ? QStringLiteral("O") : expected)
            << value.toStdString();
    }
}

TEST_F(PreferenceStoreTest, WithoutACompanyDefaultsAreReadAndNothingIsWritten)
{
    // An empty company folder: reads still get the definitions' defaults, but PutPref fails and no
    // values file appears, neither in the working folder nor in ACME.
    PreferenceStore none(QString(), dir.path(), QStringLiteral("07"));
    EXPECT_EQ(none.GetPref(QStringLiteral("POINT")), QStringLiteral("M"));
    none.PutPref(QStringLiteral("POINT"), QStringLiteral("A"));
    EXPECT_FALSE(none.lastStatus().ok());
    EXPECT_FALSE(QFile::exists(QStringLiteral("StePref.Dat")));
    EXPECT_FALSE(QFile::exists(valuesPath()));
}

TEST_F(PreferenceStoreTest, ExplicitFlagSearchesOnlyThatKind)
{
    writeBytes(valuesPath(), "[POINT;07]W\r\n");
    // readValue's flag chooses the kind, and true finds only this station's entry.
    EXPECT_EQ(store.readValue(QStringLiteral("POINT"), true), QStringLiteral("W"));
    // With false, the ";07" entry is ignored. No company entry is found, so readValue returns the
    // third argument and also appends it as the company entry.
    EXPECT_EQ(store.readValue(QStringLiteral("POINT"), false, QStringLiteral("D")), QStringLiteral("D"));
    EXPECT_EQ(values(), QByteArray("[POINT;07]W\r\n[POINT]D\r\n"));
}

TEST_F(PreferenceStoreTest, ConditionsTestPendingThenStoredValues)
{
    // The stored values are POINT=A and REMIS=O. A condition is a list of KEY=VALUE; pairs that
    // must all hold. The second argument holds pending pairs, which are looked up first and win
    // over stored values.
    writeBytes(valuesPath(), "[POINT]A\r\n[REMIS]O\r\n");
    struct Case {
        const char* condition;
        const char* pending;
        bool holds;
    } cases[] = {
        { "", "", true },
        { "POINT=A;", "", true },
        { "POINT=A", "", true }, // the final ";" is optional
        { "POINT=M;", "", false },
        { "POINT=A;REMIS=O;", "", true },
        { "POINT=A;REMIS=N;", "", false },
        { "POINT=A;", "POINT=M;", false }, // a pending change wins
        { "POINT=M;", "REMIS=O;POINT=M;", true },
        { "POINT=A;", "REPOINT=M;", true }, // whole pairs only
        { "POINT=;", "", false },
        { "BANQUEP=;", "", true }, // empty default, stored empty
        { ";", "", true },
    };
    // An empty value after '=' holds only for a key whose value is empty: POINT=; fails on A,
    // while BANQUEP=; holds on its empty default. A lone ";" has no pair and holds, like an empty
    // condition.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition + std::string(" / ") + c.pending);
        EXPECT_EQ(
            store.conditionHolds(QString::fromUtf8(c.condition), QString::fromUtf8(c.pending)), c.holds);
    }
}

TEST_F(PreferenceStoreTest, SequentialDefinitionReaderReturnsTheLastRecordAndCloses)
{
    // Each call hands back the next record through its output arguments. open turns false with the
    // last record, which is still returned, so the do-while collects all four before stopping.
    bool open = false;
    QString id, section, nom;
    int niv = 0;
    QStringList ids;
    do {
        store.FicPref_GetSecNiv(open, id, section, niv, nom);
        ids << id;
    } while (open);
    EXPECT_EQ(ids, (QStringList { "POINT", "MNUICO", "BANQUEP", "EDIT01" }));
    EXPECT_EQ(section, QStringLiteral("Règlements"));
    EXPECT_EQ(niv, 2);
    // A call after the end opens the file again at the first record.
    store.FicPref_GetSecNiv(open, id, section, niv, nom); // starts again
    EXPECT_TRUE(open);
    EXPECT_EQ(id, QStringLiteral("POINT"));
}

TEST(PreferenceDefinitionTest, RecordLinesRoundTripAndBadRecordsEndTheFile)
{
    // The record line has 14 fields, with texts in double quotes and numbers bare. A note's own
    // double quotes come out as apostrophes, both in the line and in the record read back.
    PreferenceDefinition d = def(QStringLiteral("POINTOLE"), QStringLiteral("0,05"));
    d.note = QStringLiteral("Tolérance, en \"devise\"");
    const QString line = d.toRecordLine();
    EXPECT_EQ(line,
        QStringLiteral("\"POINTOLE\",\"Règlements\",2,\"Libellé de POINTOLE\",\"0,05\",\"&Oui;&Non;#F\","
                       "\"M\",\"\",-1,-1,\"Tolérance, en 'devise'\",\"\",0,0"));
    const auto back = PreferenceDefinition::fromRecordLine(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->defaut, QStringLiteral("0,05"));
    EXPECT_EQ(back->note, QStringLiteral("Tolérance, en 'devise'"));
    EXPECT_EQ(back->modifiable, -1);

    // Record B has x as its level, which is no number. Parsing stops there, so the valid C after
    // it is not read either.
    const QByteArray file = "\"A\",\"S\",1,\"a\",\"1\",\"\",\"T\",\"\",-1,-1,\"\",\"\",0,0\r\n"
                            "\"B\",\"S\",x,\"b\",\"1\",\"\",\"T\",\"\",-1,-1,\"\",\"\",0,0\r\n"
                            "\"C\",\"S\",1,\"c\",\"1\",\"\",\"T\",\"\",-1,-1,\"\",\"\",0,0\r\n";
    const auto records = PreferenceDefinitionFile::parse(file);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, QStringLiteral("A"));
    // Type "T" gives entry type 0.
    EXPECT_EQ(records[0].entryType(), 0);
}

// Records of every shape the reader meets, one line alone and the same lines as a file: blanks
// and tabs before a field, text after a closing quote, bare texts, commas inside quotes, the
// truth words in any case, signs, quoted or bad numbers, too few or too many fields, an open
// quote; in a file, either line end, blank lines skipped, a bad record ending the records.
TEST(PreferenceDefinitionTest, RecordsOfEveryShapeReadAsWritten)
{
    // Shows a record as its 14 fields joined by '|', or as "-" when the line is refused.
    const auto shown = [](const std::optional<PreferenceDefinition>& d) {
        if (!d)
            return QStringLiteral("-");
        return QStringList { d->id, d->section, QString::number(d->niv), d->nom, d->defaut, d->format, d->type,
            d->condition, QString::number(d->modifiable), QString::number(d->visible), d->note, d->recherche,
            QString::number(d->parPoste), QString::number(d->tester) }
            .join(u'|');
    };
    // Accepted: blanks and tabs around a field, text after a closing quote dropped, bare texts
    // trimmed, commas inside quotes, #TRUE# and #false# in any case read as -1 and 0, an empty
    // number read as 0, and a leading +. Refused: a quoted number, a number followed by text, 13
    // fields, a trailing comma, 15 fields, a misplaced or unclosed quote, and an empty line.
    const struct {
        const char* line;
        const char* read;
    } cases[] = {
        { R"("A","S",1,"n","d","f","T","c",-1,-1,"no","r",0,1)", "A|S|1|n|d|f|T|c|-1|-1|no|r|0|1" },
        { " \t\"A\" , \"S\",\t 2 ,\"n\",\"d\",\"f\",\"T\",\"c\", -1 ,0,\"no\",\"r\",1,0",
            "A|S|2|n|d|f|T|c|-1|0|no|r|1|0" },
        { R"("A"xyz,"S"  ,1,"n" z,"d","f","T","c",0,0,"no","r",0,0)", "A|S|1|n|d|f|T|c|0|0|no|r|0|0" },
        { "A ,S,1, nom long ,d,f,T,,0,0,,,0,0", "A|S|1|nom long|d|f|T||0|0|||0|0" },
        { R"("A","S",1,"n, avec virgule","0,05","&Oui;&Non;#F","M","",#TRUE#,#false#,"","",,#True#)",
            "A|S|1|n, avec virgule|0,05|&Oui;&Non;#F|M||-1|0|||0|-1" },
        { R"("A","S",+3,"Échéance é","d","f","T","c",-7,-1,"no","r",0,0)", "A|S|3|Échéance é|d|f|T|c|-7|-1|no|r|0|0" },
        { R"("","S",-1,"Titre","","","","",0,-1,"","",0,0)", "|S|-1|Titre|||||0|-1|||0|0" },
        { R"("A","S","1","n","d","f","T","c",0,0,"no","r",0,0)", "-" },
        { R"("A","S",1x,"n","d","f","T","c",0,0,"no","r",0,0)", "-" },
        { R"("A","S",1,"n","d","f","T","c",0,0,"no","r",0)", "-" },
        { R"("A","S",1,"n","d","f","T","c",0,0,"no","r",0,0,)", "-" },
        { R"("A","S",1,"n","d","f","T","c",0,0,"no","r",0,0,"x")", "-" },
        { R"("A","S",1,"n,"d","f","T","c",0,0,"no","r",0,0)", "-" },
        { R"("A","S",1,"n","d","f","T","c",0,0,"no","r",0,"0)", "-" },
        { "", "-" },
    };
    // The same lines as one Windows-1252 file. Each line is followed by "\r\n" or "\n", depending
    // on whether the bytes so far are odd or even in number, then by a line holding a blank and a
    // tab. The empty case adds only blank lines and is skipped.
    QByteArray file;
    QStringList expected;
    bool ended = false;
    for (const auto& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        SCOPED_TRACE(c.line);
        EXPECT_EQ(shown(PreferenceDefinition::fromRecordLine(line)), QString::fromUtf8(c.read));
        // The same lines as a file in Windows-1252, line ends in turn, a blank line between.
        file += fo::win::toCp1252(line) + (file.size() % 2 ? "\r\n" : "\n") + " \t\r\n";
        if (line.isEmpty())
            continue;
        // Once a refused line is met, no later line is expected, good or not.
        ended = ended || QByteArray(c.read) == "-";
        if (!ended)
            expected << QString::fromUtf8(c.read);
    }
    QStringList read;
    for (const PreferenceDefinition& d : PreferenceDefinitionFile::parse(file))
        read << shown(d);
    EXPECT_EQ(read, expected);
    // A last line without its end, and the text before a bad record only.
    EXPECT_EQ(PreferenceDefinitionFile::parse(QByteArray(cases[0].line)).size(), 1u);
    EXPECT_TRUE(PreferenceDefinitionFile::parse(QByteArray(cases[7].line) + "\n" + cases[0].line).empty());
}

// The definitions read again follow the file as it is now: rewritten in place with a default of
// the same length, cut at a bad record, of another folder, removed.
TEST(PreferenceDefinitionTest, EachLookUpFollowsTheFileAsItIsNow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Preferen.Dat"));
    const QString other = dir.filePath(QStringLiteral("Autre.Dat"));
    // findFirst runs afresh at each step and must see the file as it is now: a default of the same
    // length changed in place, B cut off by a bad level, the file removed, then written again. The
    // other file keeps its own values throughout.
    const auto defaultOf = [](const QString& file, const char* id) {
        const auto d = PreferenceDefinitionFile::findFirst(file, QString::fromLatin1(id));
        return d ? d->defaut : QStringLiteral("<none>");
    };
    const auto file = [](const char* a, const char* b) {
        return PreferenceDefinitionFile::serialize(
            { def(QStringLiteral("A"), QString::fromLatin1(a)), def(QStringLiteral("B"), QString::fromLatin1(b)) });
    };
    writeBytes(path, file("O", "1"));
    writeBytes(other, file("X", "9"));
    const struct {
        QByteArray bytes; // empty: the file removed
        const char* a;
        const char* b;
    } steps[] = {
        { file("O", "1"), "O", "1" },
        { file("N", "1"), "N", "1" },
        { file("N", "2"), "N", "2" },
        { file("N", "2").replace(",2,\"Libell\xe9 de B", ",x,\"Libell\xe9 de B"), "N", "<none>" },
        { {}, "<none>", "<none>" },
        { file("O", "1"), "O", "1" },
    };
    for (const auto& step : steps) {
        if (step.bytes.isEmpty())
            QFile::remove(path);
        else
            writeBytes(path, step.bytes);
        EXPECT_EQ(defaultOf(path, "A"), QString::fromLatin1(step.a));
        EXPECT_EQ(defaultOf(path, "B"), QString::fromLatin1(step.b));
        EXPECT_EQ(defaultOf(other, "A"), QStringLiteral("X"));
        EXPECT_EQ(PreferenceDefinitionFile::readAll(path).size(), size_t(step.bytes.isEmpty() ? 0 : step.b[0] == '<' ? 1 : 2));
    }
}

// Child: writes keys "<prefix>0".."<prefix>4" in turn, checking after each write that its own
// value is there; exit 1 at the first value lost.
int writePrefsChild(const QStringList& args)
{
    // Both folders are the one passed, which holds no definitions file, so every key is undefined
    // and is written as a company entry; the third argument is the station.
    PreferenceStore store(args.at(0), args.at(0), args.at(2));
    const QString prefix = args.at(1);
    // 500 writes over five keys, so key k last receives 495 + k. A failed write exits with 2, and
    // a value read back different, lost to the other process, exits with 1.
    for (int i = 0; i < 500; ++i) {
        const QString key = prefix + QString::number(i % 5);
        store.PutPref(key, QString::number(i));
        if (!store.lastStatus().ok())
            return 2;
        if (store.GetPref(key) != QString::number(i))
            return 1;
    }
    return 0;
}
// The name writePrefs is the one the test passes to childArguments to start this child.
FO_CHILD_MAIN(writePrefs, writePrefsChild);

TEST(PreferenceStoreProcesses, TwoStationsWritingDifferentKeysLoseNothing)
{
    QTemporaryDir dir;
    QProcess a, b;
    // Two children on the same folder, as stations 01 and 02 with prefixes A and B, run at the
    // same time and write one values file.
    a.start(fotest::selfExecutable(),
        fotest::childArguments(
            QStringLiteral("writePrefs"), { dir.path(), QStringLiteral("A"), QStringLiteral("01") }));
    b.start(fotest::selfExecutable(),
        fotest::childArguments(
            QStringLiteral("writePrefs"), { dir.path(), QStringLiteral("B"), QStringLiteral("02") }));
    // Each child gets up to 120000 ms to finish.
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    EXPECT_EQ(a.exitCode(), 0);
    EXPECT_EQ(b.exitCode(), 0);
    PreferenceStore store(dir.path(), dir.path(), QStringLiteral("03"));
    for (const QString& prefix : { QStringLiteral("A"), QStringLiteral("B") }) {
        // Every key holds its last write, 495 + k, from the loop of 500 writes over five keys.
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(store.GetPref(prefix + QString::number(k)), QString::number(495 + k));
    }
    // Ten keys make ten lines: each rewrite moved its entry to the end and left no duplicate.
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("StePref.Dat"))).count('\n'), 10);
}

} // namespace
