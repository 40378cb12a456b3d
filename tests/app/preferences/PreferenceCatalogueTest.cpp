// The shipped preference catalogue: it reads, covers every key the program uses, is coherent,
// and the "Preferen.Dat" written from it gives every default back through the store.
#include "app/preferences/PreferenceCatalogue.h"

#include "app/preferences/PreferenceDefinitionFile.h"
#include "app/preferences/PreferenceSheet.h"
#include "app/preferences/PreferenceStore.h"
#include "app/preferences/PreferenceTree.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::app;

namespace {

// The catalogue is read from the source tree through the FO_SOURCE_DIR macro, so the tests always
// check the text that ships, not a copy in the build folder.
QString cataloguePath()
{
    return QStringLiteral(FO_SOURCE_DIR "/data/preferences/catalogue.txt");
}

// The function-local static is initialised on the first call, so the catalogue is parsed once and
// every test shares the same definitions vector.
const std::vector<PreferenceDefinition>& catalogue()
{
    static const auto result = PreferenceCatalogue::read(cataloguePath());
    return result.definitions;
}

// Definitions with an empty id are section titles, as the coherence test below treats them, so
// only real preference keys enter the set.
QSet<QString> definedKeys()
{
    QSet<QString> keys;
    for (const auto& d : catalogue()) {
        if (!d.id.isEmpty())
            keys.insert(d.id);
    }
    return keys;
}

TEST(PreferenceCatalogue, ReadsWithoutError)
{
    const auto result = PreferenceCatalogue::read(cataloguePath());
    EXPECT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_GT(result.definitions.size(), 100u);
}

TEST(PreferenceCatalogue, DefinesEveryKeyTheProgramUses)
{
    const QSet<QString> defined = definedKeys();
    // The key list skips blank lines and lines starting with '#'; each other line is trimmed and
    // must name a defined key.
    QFile list(QStringLiteral(FO_TEST_DATA_DIR "/preference_keys.txt"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    int listed = 0;
    for (const QByteArray& raw : list.readAll().split('\n')) {
        const QString key = QString::fromUtf8(raw).trimmed();
        if (key.isEmpty() || key.startsWith(u'#'))
            continue;
        ++listed;
        EXPECT_TRUE(defined.contains(key)) << "no definition for " << key.toStdString();
    }
    // This guards against an empty or wrongly located list passing the loop without checking
    // anything.
    EXPECT_GT(listed, 100);

    // Keys written as literals in the source: GetPref("KEY"), PutPref(QStringLiteral("KEY"), ...).
    static const QRegularExpression call(QStringLiteral(
        R"re(\b(?:GetPref|PutPref)\s*\(\s*(?:QStringLiteral\s*\(\s*|QString\s*\(\s*)?u?"([^"]+)")re"));
    // The pattern captures the first string literal in a GetPref or PutPref call, with an optional
    // QStringLiteral( or QString( wrapper and u prefix: GetPref(u"ABC") yields ABC. Keys built at
    // run time are not seen.
    QDirIterator it(QStringLiteral(FO_SOURCE_DIR "/src"), { QStringLiteral("*.cpp"), QStringLiteral("*.h") },
        QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // globalMatch walks every call in the file, not just the first.
        for (auto m = call.globalMatch(text); m.hasNext();) {
            const QString key = m.next().captured(1);
            EXPECT_TRUE(defined.contains(key))
                << "no definition for " << key.toStdString() << " read in " << f.fileName().toStdString();
        }
    }
}

TEST(PreferenceCatalogue, ChoicesConditionsAndSectionsAreCoherent)
{
    const QSet<QString> defined = definedKeys();
    QSet<QString> titleSections;
    // Title sections are stored upper-cased, so the check at 177 matches a key's section to a
    // title regardless of letter case.
    for (const auto& d : catalogue()) {
        if (d.id.isEmpty())
            titleSections.insert(d.section.toUpper());
    }
    for (const auto& d : catalogue()) {
        SCOPED_TRACE(d.id.toStdString() + " / " + d.nom.toStdString());
        EXPECT_FALSE(d.nom.isEmpty());
        EXPECT_LE(d.note.size(), 500);
        // Titles must carry a tree level of 1 or more and skip the key checks; keys must have
        // level -1 and a non-empty note.
        if (d.id.isEmpty()) {
            EXPECT_GE(d.niv, 1);
            continue;
        }
        EXPECT_EQ(d.niv, -1);
        EXPECT_FALSE(d.note.isEmpty());
        // Reachable from the tree: its section is a title of its own.
        EXPECT_TRUE(titleSections.contains(d.section.toUpper()));
        // A format starting with '{' is left out. Otherwise the choice letters must be distinct
        // and include the default.
        if (d.type == u"M" && !d.format.startsWith(u'{')) {
            const QStringList letters = PreferenceCatalogue::choiceLetters(d.format);
            EXPECT_EQ(QSet<QString>(letters.begin(), letters.end()).size(), letters.size());
            EXPECT_TRUE(letters.contains(d.defaut)) << d.defaut.toStdString();
        }
        if (d.type == u"N") {
            bool ok = false;
            d.defaut.toDouble(&ok);
            EXPECT_TRUE(ok);
        }
        // A condition is a ';'-separated list of KEY=value pairs; for "A=1;B=O" both A and B must
        // be defined keys.
        for (const QString& pair : d.condition.split(u';', Qt::SkipEmptyParts))
            EXPECT_TRUE(defined.contains(pair.section(u'=', 0, 0))) << pair.toStdString();
    }
}

TEST(PreferenceCatalogue, PreferenDatReadsBackWithEveryDefault)
{
    QTemporaryDir dir;
    const QString company = dir.filePath(QStringLiteral("SOC1"));
    ASSERT_TRUE(QDir().mkpath(company));
    // Preferen.Dat is written in the root, beside the SOC1 company folder that the store is given
    // below.
    const auto status = PreferenceCatalogue::writePreferenDat(cataloguePath(), dir.path());
    ASSERT_TRUE(status.ok()) << status.message.toStdString();

    QFile dat(dir.filePath(QStringLiteral("Preferen.Dat")));
    ASSERT_TRUE(dat.open(QIODevice::ReadOnly));
    const QByteArray bytes = dat.readAll();
    // The first record is the GENERAL title, with é written as the single byte \xE9 rather than
    // UTF-8, and each record ends in CRLF.
    EXPECT_TRUE(
        bytes.startsWith("\"\",\"GENERAL\",1,\"G\xE9n\xE9ral\",\"\",\"\",\"T\",\"\",0,-1,\"\",\"\",0,0\r\n"));
    // Counting CRLFs checks that exactly one record is written per definition, titles included.
    EXPECT_EQ(bytes.count("\r\n"), qsizetype(catalogue().size()));

    PreferenceStore store(company, dir.path(), QStringLiteral("05"));
    ASSERT_EQ(store.definitions().size(), catalogue().size());
    for (const auto& d : catalogue()) {
        if (d.id.isEmpty())
            continue;
        EXPECT_EQ(store.GetPref(d.id), d.defaut) << d.id.toStdString();
        // Each default must come back both through GetPref and through readValue with the key's
        // own per-station flag.
        EXPECT_EQ(store.readValue(d.id, d.perStation()), d.defaut) << d.id.toStdString();
    }

    // The sections the windows open show rows.
    for (const char* section :
        { "RELANCE", "REMISE", "TRANSFERT", "JOURNAUX", "ECHEANCE", "REGLEMENT", "UTILITAIRE/ESPION" }) {
        PreferenceSheet sheet(store, true);
        sheet.setSection(QString::fromLatin1(section));
        sheet.fill();
        EXPECT_GT(sheet.rows().size(), 1u) << section;
    }
    // Built from the EDITLETTRE section, the tree is a single node with no children.
    const auto letters = PreferenceTree::build(store, QStringLiteral("EDITLETTRE"));
    ASSERT_EQ(letters.size(), 1u);
    EXPECT_FALSE(letters[0].hasChildren);
    EXPECT_EQ(PreferenceTree::build(store).front().text, QStringLiteral("Général"));
}

TEST(PreferenceCatalogue, ParseErrorsNameTheLine)
{
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        { "[A]\nnom: a\n[A]\nnom: b\n", "ligne 3" },
        { "nom: a\n", "ligne 1" },
        { "[A]\nniv: deux\n", "ligne 2" },
        { "[A]\ncouleur: rouge\n", "ligne 2" },
        { "[A]\nnote: dit \"oui\"\n", "guillemet" },
    };
    for (const auto& c : cases) {
        // A failed parse must leave no definitions, and its error must name the line, or the quote
        // for a note that contains one.
        const auto r = PreferenceCatalogue::parse(QString::fromUtf8(c.text));
        EXPECT_TRUE(r.definitions.empty());
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.error))) << r.error.toStdString();
    }
    const auto ok
        = PreferenceCatalogue::parse(QStringLiteral("[]\nsection: S\nnom: Titre\n[K]\nnote: un\n  deux\n"));
    ASSERT_TRUE(ok.ok());
    ASSERT_EQ(ok.definitions.size(), 2u);
    EXPECT_EQ(ok.definitions[1].section, QStringLiteral("S"));
    EXPECT_EQ(ok.definitions[1].note, QStringLiteral("un deux"));
    EXPECT_EQ(ok.definitions[1].modifiable, -1);
    EXPECT_EQ(ok.definitions[0].modifiable, 0);
}

} // namespace
