// The report type catalogue: description converted, file read back, limits of its areas.
#include "report/layouts/ConvRubr.h"
#include "report/layouts/RubricCatalogue.h"

#include "platform/win/CodePage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::report;

namespace {

// The menu names INCONNU, which no TYPE defines, so the menu and the directory can differ. The
// script lines continue under SCRIPT with their extra indentation, and one rubric format is
// quoted.
const char* const Description =
    "' Catalogue d'essai\n"
    "MENU\n"
    "       Echéances\n"
    "        :ECH\n"
    "       +Divers\n"
    "        :INCONNU\n"
    "TYPE   ECH\n"
    "NOM    Echéancier détaillé\n"
    "ECRAN  V\n"
    "PAYSAG O\n"
    "LIMIT  0\n"
    "EXEC   M\n"
    "SCRIPT LISTE Ech\n"
    "       TANTQUE NON Ech.FIN\n"
    "         IMPRIMER Detail\n"
    "TABLE  Echeance\n"
    "RUBRIQ 1:Code tiers:A:15:0,1:Echeance;NumEch:\n"
    "       20:Montant:N:12.X:-2:Echeance;NumEch:\"#,0.00;-#,0.00\"\n"
    "       21:Sens:A:1:::'1,D:Débit;:Crédit\n"
    "TYPE   LIB\n"
    "NOM    Etat libre\n";

TEST(RubricCatalogueTest, DescriptionConvertedThenReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(RubricCatalogue::fileName());
    // Conversion returns an empty string on success, and the file must be larger than its fixed
    // head.
    ASSERT_EQ(ConvRubr::convertText(QString::fromUtf8(Description), path), QString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_GT(file.size(), RubricCatalogue::HeadBytes);

    // The text after the seven-character keyword column is kept as is. "        :ECH" therefore
    // comes back as " :ECH" with one space.
    EXPECT_EQ(RubricCatalogue::readMenu(file),
              (QStringList { QStringLiteral("Echéances"), QStringLiteral(" :ECH"), QStringLiteral("+Divers"),
                             QStringLiteral(" :INCONNU") }));
    const auto directory = RubricCatalogue::readDirectory(file);
    ASSERT_EQ(directory.size(), 2u);
    // The first type entry starts one byte after the head.
    EXPECT_EQ(directory[0].position, RubricCatalogue::HeadBytes + 1);

    QString title;
    // "lib " finds LIB, so the lookup ignores case and the trailing space. It returns the entry's
    // position, or 0 for a type that is only in the menu.
    EXPECT_EQ(RubricCatalogue::FindReportTypeEntry(file, QStringLiteral("lib "), &title), directory[1].position);
    EXPECT_EQ(title, QStringLiteral("Etat libre"));
    EXPECT_EQ(RubricCatalogue::FindReportTypeEntry(file, QStringLiteral("INCONNU")), 0);
    EXPECT_FALSE(RubricCatalogue::readType(file, QStringLiteral("INCONNU")));

    const auto ech = RubricCatalogue::readType(file, QStringLiteral("Ech"));
    ASSERT_TRUE(ech);
    EXPECT_EQ(ech->title, QStringLiteral("Echéancier détaillé"));
    // ECRAN V, PAYSAG O and EXEC M each read back as -1, and LIMIT 0 gives 99 sets.
    EXPECT_EQ(ech->pageView, -1);
    EXPECT_EQ(ech->landscape, -1);
    EXPECT_EQ(ech->scriptLock, -1);
    EXPECT_EQ(ech->maximumSets(), 99);
    // Continuation lines are joined with CR LF. Indentation beyond the keyword column is kept, as
    // in "  IMPRIMER".
    EXPECT_EQ(ech->defaultScript, QStringLiteral("LISTE Ech\r\nTANTQUE NON Ech.FIN\r\n  IMPRIMER Detail"));
    EXPECT_EQ(ech->table, QStringLiteral("Echeance"));
    ASSERT_EQ(ech->rubrics.size(), 3u);
    EXPECT_EQ(ech->rubrics[1].number, 20);
    EXPECT_EQ(ech->rubrics[1].kind, 205);
    EXPECT_EQ(ech->rubrics[1].typeLetter, QLatin1Char('N'));
    EXPECT_EQ(ech->rubrics[1].size, QStringLiteral("12.X"));
    EXPECT_EQ(ech->rubrics[1].allowedBlocks, QStringLiteral("-2"));
    EXPECT_EQ(ech->rubrics[1].tableReference, QStringLiteral("Echeance;NumEch"));
    // The surrounding quotes are removed, while the quote and colons inside the next format are
    // kept.
    EXPECT_EQ(ech->rubrics[1].format, QStringLiteral("#,0.00;-#,0.00"));
    EXPECT_EQ(ech->rubrics[2].format, QStringLiteral("'1,D:Débit;:Crédit"));
    // Lookup by name ignores case. Lookup by number gives the index in rubrics, or -1 when no
    // rubric has that number.
    EXPECT_EQ(ech->RubricNumberByName(QStringLiteral("sens")), 21);
    EXPECT_EQ(ech->FindRubricByNumber(21), 2);
    EXPECT_EQ(ech->FindRubricByNumber(99), -1);

    // The texts are stored in the Windows code page.
    file.seek(0);
    // The menu line's accented text must appear in the first 20 bytes as its Windows-1252 bytes.
    EXPECT_TRUE(file.read(20).contains(fo::win::toCp1252(QStringLiteral("Echéances"))));
}

TEST(RubricCatalogueTest, ZeroRubricAndUnknownKeywordAreRefused)
{
    // Rubric number 0 is refused with its own message, and an unknown keyword gives an error
    // starting with "Buf :".
    EXPECT_EQ(ConvRubr::parse(QStringLiteral("TYPE   A\nRUBRIQ 0:Nul:A:1:::\n")).error,
              QStringLiteral("Pas de numéro de rubrique nul !"));
    EXPECT_TRUE(ConvRubr::parse(QStringLiteral("TYPE   A\nBIDULE x\n")).error.startsWith(QStringLiteral("Buf :")));
}

TEST(RubricCatalogueTest, DirectoryHolds227TypesAndTheMenu3000Bytes)
{
    // 227 types fill the directory: the last one, T226, can still be found, and a 228th makes
    // build return no bytes and set the error.
    std::vector<ReportTypeEntry> types(227);
    for (int i = 0; i < 227; ++i)
        types[i].code = QStringLiteral("T%1").arg(i);
    QString error;
    QByteArray bytes = RubricCatalogue::build({}, types, &error);
    ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(RubricCatalogue::readDirectory(buffer).size(), 227u);
    EXPECT_TRUE(RubricCatalogue::readType(buffer, QStringLiteral("T226")));

    types.push_back(ReportTypeEntry());
    types.back().code = QStringLiteral("T227");
    EXPECT_TRUE(RubricCatalogue::build({}, types, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());

    // 3000 bytes of menu with their TABs fit; one more is refused, and the old file stays.
    EXPECT_FALSE(RubricCatalogue::build({ QString(2999, QLatin1Char('m')) }, {}, &error).isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ParamRub.Dat"));
    ASSERT_EQ(RubricCatalogue::write(path, {}, {}), QString());
    // 3000 characters plus the TAB come to 3001 bytes, which is refused. The file written just
    // before, an empty catalogue of HeadBytes, must be left as it was.
    EXPECT_FALSE(RubricCatalogue::write(path, { QString(3000, QLatin1Char('m')) }, {}).isEmpty());
    EXPECT_EQ(QFile(path).size(), RubricCatalogue::HeadBytes);
}

TEST(RubricCatalogueTest, SizesAndDecimals)
{
    // The expectations fit width plus one plus decimals: 5 + 1 + 2 = 8. For "12.X", the second
    // argument stands for X, giving 12 + 1 + 3 = 16.
    EXPECT_EQ(ParseRubricRef(QStringLiteral("15")), 15);
    EXPECT_EQ(ParseRubricRef(QStringLiteral("5.2")), 8);
    EXPECT_EQ(ParseRubricRef(QStringLiteral("12.X"), 3), 16);
    // The decimals of the size set the zeros after the point in each section of the format. "8.3"
    // turns ".00" into ".000", and "8" with no decimals drops ".00" altogether.
    EXPECT_EQ(SubstituteRubricOccurrence(QStringLiteral("#,0.00;-#,0.00"), QStringLiteral("8.3")),
              QStringLiteral("#,0.000;-#,0.000"));
    EXPECT_EQ(SubstituteRubricOccurrence(QStringLiteral("#,0.00 F"), QStringLiteral("8")), QStringLiteral("#,0 F"));
}

} // namespace

// A menu line, a title or a rubric's text the catalogue cannot carry refuses the catalogue naming
// its character; the old file stays.
TEST(RubricCatalogueTest, ATextTheCatalogueCannotCarryIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ParamRub.Dat"));
    // A first catalogue is written with characters that Windows-1252 has, such as É, €, ë, ’ and
    // Œ. Its bytes become the reference that every refused write must leave in place.
    ASSERT_EQ(RubricCatalogue::write(path, {}, {}), QString());
    std::vector<ReportTypeEntry> types(1);
    types[0].code = QStringLiteral("ECH");
    types[0].title = QStringLiteral("Échéances € Zoë’s");
    EXPECT_EQ(RubricCatalogue::write(path, { QStringLiteral("Œuvre") }, types), QString());
    const QByteArray good = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // Each round puts a character that Windows-1252 lacks in a different place: the menu, the
    // title, or a rubric name.
    for (int place = 0; place < 3; ++place) {
        std::vector<ReportTypeEntry> bad = types;
        QStringList menu = { QStringLiteral("Œuvre") };
        if (place == 0)
            menu << QStringLiteral("Łódź");
        else if (place == 1)
            bad[0].title = QStringLiteral("漢字");
        else {
            bad[0].rubrics.resize(1);
            bad[0].rubrics[0].name = QStringLiteral("a😀b");
            bad[0].rubrics[0].number = 1;
        }
        const QString error = RubricCatalogue::write(path, menu, bad);
        EXPECT_TRUE(error.contains(QStringLiteral("Le caractère"))) << place << " " << error.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // After each refusal the file must still hold the bytes of the good catalogue.
        EXPECT_EQ(f.readAll(), good) << place;
    }
}
