// The shipped reference structures: every database builds, holds the indexes the program seeks on,
// describes its tables for users, and takes the edge values the program writes.
#include "DaoFixture.h"

#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"

#include <QDir>
#include <map>

namespace daotest {

namespace {

const QString structureDir = QStringLiteral(FO_SOURCE_DIR "/data/structure");

// The structure of one database: its file followed by its fragments, in name order.
Structure readStructure(const QString& name)
{
    // The main file sits at the top of the structure folder, and its fragments sit in a
    // "fragments" subfolder beside it.
    const QDir dir(structureDir);
    QStringList files{dir.filePath(name + ".struct")};
    // The pattern needs a dash after the name, so "Vestrel-a.struct" is taken but a file for
    // another base whose name merely starts the same is not. Sorting by name gives readFiles the
    // same order on every machine.
    for (const QString& f : QDir(dir.filePath("fragments")).entryList({name + "-*.struct"}, QDir::Files, QDir::Name))
        files << dir.filePath("fragments/" + f);
    QString error;
    auto s = StructureReader::readFiles(files, &error);
    // A read failure throws with the base's name and the reader's message. Thrown from
    // SetUpTestSuite, it fails the whole suite before any test runs.
    if (!s)
        throw std::runtime_error((name + " : " + error).toStdString());
    return *s;
}

} // namespace

// Every reference base is built once for the whole suite, and all tests share the same files. Rows
// written by one test stay there for any test that runs after it.
class ReferenceStructureDataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Built files go in a temporary folder, which is removed only when the suite ends.
        dir = new QTemporaryDir;
        ws = new Workspace;
        // The listing is not recursive, so only top-level files name a base. Fragments are picked
        // up by readStructure instead.
        for (const QString& file : QDir(structureDir).entryList({"*.struct"}, QDir::Files)) {
            // The name is the text before the first dot, so "Vestrel.struct" gives "Vestrel".
            const QString name = file.section('.', 0, 0);
            structures[name] = readStructure(name);
            // The base is built from the copy kept in structures, which later tests read again for
            // its properties.
            dbs[name] = StructureBuilder::create(*ws, dir->filePath(name + ".mdb"), structures[name]);
        }
    }
    // The databases are released first, then the workspace they were created through, then the
    // folder holding their files.
    static void TearDownTestSuite()
    {
        dbs.clear();
        structures.clear();
        delete ws;
        delete dir;
    }

    // A missing base throws instead of returning a dangling reference, and the message names it.
    static Database& db(const QString& name)
    {
        auto it = dbs.find(name);
        if (it == dbs.end())
            throw std::runtime_error(("base absente : " + name).toStdString());
        return *it->second;
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline Workspace* ws = nullptr;
    static inline std::map<QString, Structure> structures;
    static inline std::map<QString, std::shared_ptr<Database>> dbs;
};

TEST_F(ReferenceStructureDataTest, EveryDatabaseOfTheProgramIsShippedAndSound)
{
    // These six are the bases the program opens. ASSERT stops at the first one absent, so db()
    // below is never reached for it.
    for (const char* name : {"Vestrel", "PrmEdt", "Date", "Cedex", "Fax", "ParamDef"}) {
        ASSERT_TRUE(dbs.count(QString::fromLatin1(name))) << name;
        // checkIntegrity lists each problem it finds, so a sound base gives an empty list.
        EXPECT_EQ(db(QString::fromLatin1(name)).checkIntegrity(), QStringList()) << name;
    }
}

TEST_F(ReferenceStructureDataTest, IndexesTheProgramSeeksOnExistWithTheirKeys)
{
    struct Case {
        const char* database;
        const char* table;
        const char* index;
        const char* fields;
        bool unique;
    };
    // Each case gives the fields as fieldsText prints them: a sign before each name, with names
    // separated by semicolons. Some names are accented ("Défaut"), which is why they are read as
    // UTF-8.
    const Case cases[] = {
        {"Vestrel", "SysPositFiches", "PosteFiche", "+Poste;+Fiche", true},
        {"Vestrel", "SysUtil", "Nom", "+Nom", true},
        {"Vestrel", "HUtil", "Date", "+DateAction", false},
        {"Vestrel", "SysGroupe", "Primaire", "+ID", true},
        {"Vestrel", "SysGroupe", "Code", "+Code", false},
        {"Vestrel", "SysScroll", "Primaire", "+ID", true},
        {"Vestrel", "SysScroll", "TypeVue", "+TypeVue;+Nom", false},
        {"Vestrel", "SysScroll", "Défaut", "+TypeVue;+Défaut", false},
        {"Vestrel", "SysSaisie", "Code", "+Code;+Ordre", true},
        {"Vestrel", "SysSaisie", "Nom", "+Code;+Nom", false},
        {"Vestrel", "Journaux", "Code", "+Code", true},
        {"Vestrel", "BqUsuelle", "Code", "+Code", true},
        {"Vestrel", "DeviseE", "Code", "+Code", true},
        {"Vestrel", "Devisel", "CodeDate", "+Code;+CodeDate", true},
        {"Vestrel", "Remise", "Numero", "+Numero", true},
        {"Vestrel", "PieceBillet", "Code", "+Code", true},
        {"Vestrel", "SysVues", "Primaire", "+ID", true},
        {"Vestrel", "SysVues", "TypeVue", "+TypeVue;+Nom", false},
        {"Vestrel", "SysVues", "Défaut", "+TypeVue;+Défaut", false},
        {"Vestrel", "SysVues", "ParamTypeNum", "+ParamType;+ParamNum", false},
        {"Vestrel", "SysPositListes", "ID", "+TypeVue;+NomParent", false},
        {"Vestrel", "SysEditions", "TypeNom", "+Type;+Nom", true},
        {"Vestrel", "SysEditions", "TypeDefaut", "+Type;+Defaut", false},
        {"Vestrel", "SysEditImp", "TypeEditionNomPoste", "+TypeEdition;+NomPoste", true},
        {"Vestrel", "SauveGarde", "Jour", "+Defaut", false},
        {"Vestrel", "Export", "Nom", "+Nom", true},
        {"Date", "JFeriesHebdo", "Jour", "+Jour", true},
        {"Date", "JFeriesForces", "Date", "+Date", true},
        {"Date", "JoursAlarmes", "Date", "+Date", true},
        {"Cedex", "Cedex", "CP", "+CP", false},
        {"Cedex", "Cedex", "Ville", "+Ville", false},
        {"Cedex", "Cedex", "CPVille", "+CP;+Ville", true},
        {"Fax", "Annuaire", "Code", "+Code", true},
        {"Fax", "ListeFax", "IdFax", "+IdFax", true},
        {"Fax", "ListeFax", "Date", "+DateHeureEnv", false},
        {"Fax", "Journal", "IdFax", "+IdFax", true},
        {"Fax", "Journal", "DateHeureCreat", "+DateHeureCreat", false},
        {"Fax", "Archive", "DateHeureEnv", "+DateHeureEnv", false},
        {"Fax", "Erreur", "IdFax", "+IdFax", true},
        {"Fax", "ResultatMailing", "Utilisateur", "+Utilisateur", false},
        {"ParamDef", "ParamDef", "Code", "+Code", true},
    };
    for (const Case& c : cases) {
        // The trace shows table and index, so a failing case can be found among those that share a
        // table name.
        SCOPED_TRACE(std::string(c.table) + "." + c.index);
        const Index* index = db(QString::fromLatin1(c.database)).tableDef(QString::fromUtf8(c.table)).index(QString::fromUtf8(c.index));
        // index() gives a null pointer when the table has no index of that name.
        ASSERT_TRUE(index);
        EXPECT_EQ(index->fieldsText(), QString::fromUtf8(c.fields));
        EXPECT_EQ(index->Unique, c.unique);
    }
}

// Lists, filters, exports and statistics show tables and fields by their display name: a table
// of the user's data without one would be offered nowhere.
TEST_F(ReferenceStructureDataTest, EveryTableAndFieldHasADisplayName)
{
    // This checks the definitions as read from the structure files, not what the built databases
    // report.
    for (const auto& [name, structure] : structures) {
        for (const TableDef& t : structure.tables) {
            const Property* caption = findProperty(t.Properties, QStringLiteral("NomClair"));
            // The NomClair property must exist and its text must not be empty, for the table and
            // for every one of its fields.
            EXPECT_TRUE(caption && !caption->Value.toString().isEmpty()) << name.toStdString() << " " << t.Name.toStdString();
            for (const Field& f : t.Fields) {
                const Property* p = findProperty(f.Properties, QStringLiteral("NomClair"));
                EXPECT_TRUE(p && !p->Value.toString().isEmpty())
                    << name.toStdString() << " " << t.Name.toStdString() << "." << f.Name.toStdString();
            }
        }
    }
}

TEST_F(ReferenceStructureDataTest, EdgeValuesTheProgramWritesFit)
{
    Database& company = db("Vestrel");

    // The company password row: eight blanks then "Z"; every right forbidden.
    QString rights = QStringLiteral("/");
    // This builds "/1/2/3/4/6/…/71/" with 5, 19 and 20 left out. Eight one-digit numbers take 16
    // characters, sixty two-digit numbers take 180, and the leading slash makes 197. Droits must
    // hold all 197.
    for (int n = 1; n <= 71; ++n)
        if (n != 5 && n != 19 && n != 20)
            rights += QString::number(n) + '/';
    auto users = company.OpenRecordset("SysUtil", dbOpenTable);
    users->AddNew();
    // The name is nine characters long. Finding it again with an exact seek shows the eight
    // leading blanks are stored, not trimmed.
    users->setValue("Nom", QStringLiteral("        Z"));
    users->setValue("CodeUtil", QStringLiteral("ABCD"));
    users->setValue("Droits", rights);
    users->Update();
    users->setIndex("Nom");
    users->Seek("=", QStringLiteral("        Z"));
    ASSERT_FALSE(users->NoMatch());
    // Reading the value back whole shows the 197 characters were not cut.
    EXPECT_EQ(users->value("Droits").toString(), rights);

    // A list placed on a wide screen, under its parent's name and the workstation identifier.
    const QString parentKey = QString(30, 'F') + QChar(0) + QString(20, 'P');
    auto lists = company.OpenRecordset("SysPositListes", dbOpenTable);
    lists->AddNew();
    lists->setValue("TypeVue", QStringLiteral("LRGLC"));
    lists->setValue("NomParent", parentKey);
    // 40000 is above 32767, the largest signed 16-bit value, so Width must be a wider integer to
    // read back unchanged.
    lists->setValue("Width", int32_t(40000));
    lists->Update();
    lists->setIndex("ID");
    lists->Seek("=", QStringLiteral("LRGLC"), parentKey);
    ASSERT_FALSE(lists->NoMatch());
    EXPECT_EQ(lists->value("Width").toLong(), 40000);

    auto windows = company.OpenRecordset("SysPositFiches", dbOpenTable);
    windows->AddNew();
    windows->setValue("Poste", QStringLiteral("60"));
    // Only a successful Update is checked here: a 30-character Fiche and a height above the 16-bit
    // range.
    windows->setValue("Fiche", QString(30, 'f'));
    windows->setValue("Height", int32_t(40000));
    windows->Update();

    // A wide grid's column list.
    QString columns;
    // Ten columns "Colonne0@120//"…"Colonne9@120//" take 14 characters each, and twenty more take
    // 15 each. ChampsScroll must take 440 characters.
    for (int i = 0; i < 30; ++i)
        columns += QStringLiteral("Colonne%1@120//").arg(i);
    auto layouts = company.OpenRecordset("SysScroll", dbOpenTable);
    layouts->AddNew();
    layouts->setValue("TypeVue", QStringLiteral("REMIL"));
    layouts->setValue("ChampsScroll", columns);
    layouts->Update();

    // The rate in force at a date is the last line on or before it.
    company.Execute("INSERT INTO Devisel (Code, CodeDate, valeuro, valeur) VALUES ('USD', #01/01/2001#, 0.9, 5.9)");
    company.Execute("INSERT INTO Devisel (Code, CodeDate, valeuro, valeur) VALUES ('USD', #06/01/2001#, 0.95, 6.2)");
    auto rates = company.OpenRecordset("Devisel", dbOpenTable);
    rates->setIndex("CodeDate");
    // Seeking "<=" on Code then CodeDate lands on the highest key at or below ("USD", 19 April).
    // That is the January line, so the rate is 0.9 and not June's 0.95.
    rates->Seek("<=", QStringLiteral("USD"), fo::vb::Date(37000)); // 19/04/2001
    ASSERT_FALSE(rates->NoMatch());
    EXPECT_DOUBLE_EQ(rates->value("valeuro").toDouble(), 0.9);
}

// The archive window restores sent faxes from a text file with their own numbers.
TEST_F(ReferenceStructureDataTest, FaxArchiveKeepsTheNumbersOfRestoredRows)
{
    Database& fax = db("Fax");
    // The restored row brings its own IdFax of 41.
    fax.Execute("INSERT INTO Archive (IdFax, NumFax, Resultat, Page) VALUES (41, '0102030405', 'Envoyé', 2)");
    auto rs = fax.OpenRecordset("Archive", dbOpenTable);
    rs->AddNew();
    rs->setValue("NumFax", QStringLiteral("0607080910"));
    // This row leaves IdFax to the base. The last entry in IdFax order must come after 41, so
    // numbering goes on past the restored number without taking it again.
    rs->Update();
    rs->setIndex("IdFax");
    rs->MoveLast();
    EXPECT_GT(rs->value("IdFax").toLong(), 41);
    rs->Seek("=", int32_t(41));
    ASSERT_FALSE(rs->NoMatch());
    EXPECT_EQ(rs->value("Page").toInt(), 2);
}

// Payments without a journal or a remittance, or in a currency the company does not list, are
// ordinary: the relations that give lists their joins must not refuse them.
TEST_F(ReferenceStructureDataTest, JoinRelationsRefuseNoPayment)
{
    Database& company = db("Vestrel");
    // Every relation must carry the don't-enforce bit, whatever its other attributes.
    for (const Relation& r : company.relations())
        EXPECT_TRUE(r.Attributes & dbRelationDontEnforce) << r.Name.toStdString();

    company.Execute("INSERT INTO Remise (Numero, [Date], Montant, ModeP, Banque) VALUES (7, #03/15/2002#, 100, 'C', 'BQ1')");
    // This payment points to remittance -3, which does not exist, uses journal "XX" and currency
    // "ZZZ", none of which are listed. The insert must still pass.
    company.Execute("INSERT INTO Reglement (TypeTiers, Journal, Numremise, CodeDevise, MontantDev) "
                    "VALUES ('C', 'XX', -3, 'ZZZ', 12.5)");
    company.Execute("INSERT INTO Reglement (TypeTiers, Journal, Numremise, CodeDevise, MontantDev) "
                    "VALUES ('C', '', 7, 'E', 100)");
    // Sorting by amount puts 12.5 first, with no remittance to join, so its Date is null. The 100
    // payment joins remittance 7 and gets its date.
    auto rs = company.OpenRecordset("SELECT Reglement.MontantDev, Remise.Date FROM Reglement LEFT JOIN Remise "
                                    "ON Reglement.Numremise = Remise.Numero ORDER BY Reglement.MontantDev",
                                    dbOpenSnapshot);
    ASSERT_FALSE(rs->isEOF());
    EXPECT_TRUE(rs->value("Date").isNull());
    rs->MoveNext();
    EXPECT_EQ(rs->value("MontantDev").toCurrency(), Currency::fromUnits(100));
    EXPECT_FALSE(rs->value("Date").isNull());
}

} // namespace daotest
