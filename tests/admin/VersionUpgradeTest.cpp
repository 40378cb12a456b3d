// Upgrades of an older company: the steps due by version, done whole or not at all, the version
// stamped only afterwards, the standard parameter sets refreshed, the denominations completed.
#include "admin/reorganisation/VersionUpgrade.h"
#include "app/company/CompanyVersions.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"
#include "platform/win/CodePage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include "support/QtPrinters.h"

using namespace fo::admin;

namespace {

// Company database in its older shape: libelle is Text(35) at ordinal position 2, carries a
// NomClair property and is part of the unique index Libel. This lets the upgrade test check that
// widening it to 60 keeps the position, the property and the index.
const char* const oldCompanyText = R"(database Vestrel
table Reglement
  field NumRgl Long counter required
  field TypeTiers Text(1) required default="C"
  field libelle Text(35) zerolength
    prop NomClair Text "Libellé"
    prop Obligatoire Boolean -1
  field Montant Currency default=0
  index NumRgl primary unique: NumRgl
  index Libel unique: TypeTiers, libelle desc
table SysPositListes
  field TypeVue Text(10) zerolength
  field NomParent Text(30) zerolength
  field Height Long
table PieceBillet
  field Code Integer required default=0
  field Libelle Text(30) zerolength
  field Valeur Currency default=0
  index Code primary unique: Code
)";

// Parameter database structure used for the company's PrmEdt.mdb and for the reference one at the
// data root; Data holds the blob that data() builds.
const char* const paramText = R"(database PrmEdt
table Param
  field TypParam Text(10) required
  field NumParam Integer required default=0
  field NomParam Text(50) zerolength
  field Modifiable Boolean default=-1
  field Data LongBinary
  field Version Integer default=7
  index TypNum primary unique: TypParam, NumParam
)";

// Builds a Param Data blob: a 4-byte little-endian length, the script's bytes, then the layout
// bytes. For example, data("AB", "LAYOUT") is 02 00 00 00, then "AB", then "LAYOUT": 12 bytes in
// all.
QByteArray data(const QString& script, const QByteArray& layout)
{
    // The script is encoded to CP1252 first, so the stored length counts encoded bytes and an
    // accented letter counts as one.
    const QByteArray s = fo::win::toCp1252(script);
    // Four zero bytes that the next line overwrites with the length.
    QByteArray out(4, '\0');
    qToLittleEndian<qint32>(qint32(s.size()), out.data());
    return out + s + layout;
}

// Each test gets a fresh data root holding the reference files, and a company folder SOC1 at
// version 20001 under a reference at 22000.
class VersionUpgradeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before it runs on a missing folder.
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path() + "/data/";
        company = root + "SOC1/";
        QDir().mkpath(company);
        fo::dao::Workspace ws;
        // Creates each database from its structure text and closes it at once, so later openings
        // find it complete.
        auto build = [&](const char* text, const QString& path) {
            fo::dao::StructureBuilder::create(ws, path, *fo::dao::StructureReader::read(QString::fromUtf8(text)))->Close();
        };
        build(oldCompanyText, company + "Vestrel.mdb");
        build(paramText, company + "PrmEdt.mdb");
        // The same parameter structure serves as the reference parameter database at the data
        // root.
        build(paramText, root + "PrmEdt.mdb");
        fo::app::SteDat::write(root + "Vestrel.dat", fo::app::SteDat::versionLines("Référence", 22000, 22000));
        // At 20001 the company is old enough for all seven steps, as StepsDueByVersion shows.
        fo::app::SteDat::write(company + "Ste.Dat", fo::app::SteDat::versionLines("Société 1", 20001, 20001));
        auto db = ws.OpenDatabase(company + "Vestrel.mdb");
        // The libelle is exactly 35 characters, the old maximum, so the test can check that it
        // survives the widening unchanged.
        db->Execute("INSERT INTO Reglement (TypeTiers, libelle, Montant) VALUES ('C', '12345678901234567890123456789012345', 10.5)");
        db->Execute("INSERT INTO Reglement (TypeTiers, libelle, Montant) VALUES ('F', 'Loyer', -3)");
        // Three rows of height 100. The later sum of 6000 + 5200 + 100 expects two of them to get
        // new heights and one to keep 100.
        db->Execute("INSERT INTO SysPositListes (TypeVue, NomParent, Height) VALUES ('LECHC', 'frmMenu', 100)");
        db->Execute("INSERT INTO SysPositListes (TypeVue, NomParent, Height) VALUES ('LRGLF', 'frmMenu', 100)");
        db->Execute("INSERT INTO SysPositListes (TypeVue, NomParent, Height) VALUES ('LRGLF', 'Autre', 100)");
        // A single existing code. The later count of 25 expects the step to add only the missing
        // codes and leave this one as it is.
        db->Execute("INSERT INTO PieceBillet (Code, Libelle, Valeur) VALUES (1, 'Billet 500 F', 500)");
        db->Close();
        // Reference: two standard LIBRE sets tagged LIBAVOIR, one of another tag.
        addParam(root + "PrmEdt.mdb", "LIBRE", 5, "Avoir", false, "' <ORIGINE LIBAVOIR>\rIMPRIMER Nouveau", "REF");
        // The tag is written in another case and with a trailing space, so matching must be
        // case-blind and trimmed, as OriginTagsAndScripts shows.
        addParam(root + "PrmEdt.mdb", "LIBRE", 6, "Avoir bis", false, "'<Origine libavoir >\rIMPRIMER Bis", "REF");
        addParam(root + "PrmEdt.mdb", "LIBRE", 7, "Traite", false, "' <ORIGINE LIBTRAITE>\rIMPRIMER T", "REF");
        // The company has no LCONSC set, so this one is expected to arrive as a plain copy.
        addParam(root + "PrmEdt.mdb", "LCONSC", 1, "Consultation", false, "' <ORIGINE CONSC GDLBM>\rIMPRIMER C2", "REF");
        // Company: its own LIBRE set at 1, an old standard at 2, an untagged one at 3.
        addParam(company + "PrmEdt.mdb", "LIBRE", 1, "Mien", true, "IMPRIMER Mien", "OWN");
        addParam(company + "PrmEdt.mdb", "LIBRE", 2, "Avoir", false, "' <ORIGINE LIBAVOIR>\rIMPRIMER Ancien", "OLD");
        addParam(company + "PrmEdt.mdb", "LIBRE", 4, "Autre", true, "IMPRIMER Autre", "OWN");
    }

    // Appends one Param row through a table recordset. The recordset is reset before Close so that
    // it is released before its database.
    void addParam(const QString& path, const QString& type, int number, const QString& name, bool modifiable,
                  const QString& script, const QByteArray& layout)
    {
        fo::dao::Workspace ws;
        auto db = ws.OpenDatabase(path);
        auto rs = db->OpenRecordset("Param", fo::dao::dbOpenTable);
        rs->AddNew();
        rs->setValue("TypParam", fo::vb::Variant(type));
        // NumParam is an Integer field, hence the 16-bit value.
        rs->setValue("NumParam", fo::vb::Variant(qint16(number)));
        rs->setValue("NomParam", fo::vb::Variant(name));
        rs->setValue("Modifiable", fo::vb::Variant(modifiable));
        rs->setBytes("Data", data(script, layout));
        rs->Update();
        rs.reset();
        db->Close();
    }

    // Every table's definition and rows, the parameter sets and "Ste.Dat": equal dumps, equal data.
    QString dump()
    {
        QString out;
        fo::dao::Workspace ws;
        for (const QString& path : {company + "Vestrel.mdb", company + "PrmEdt.mdb"}) {
            auto db = ws.OpenDatabase(path);
            for (const QString& name : db->tableNames()) {
                const fo::dao::TableDef& t = db->tableDef(name);
                out += "table " + t.Name + "\n";
                for (const fo::dao::Field& f : t.Fields) {
                    // Name, type, size and ordinal position of each field, then each of its
                    // properties, so any change in a definition alters the dump.
                    out += QString(" %1 %2 %3 %4").arg(f.Name).arg(f.Type).arg(f.Size).arg(f.OrdinalPosition);
                    for (const fo::dao::Property& p : f.Properties)
                        out += " " + p.Name + "=" + p.Value.toString();
                    out += "\n";
                }
                for (const fo::dao::Index& x : t.Indexes)
                    out += QString(" index %1 %2 %3 %4\n").arg(x.Name, x.fieldsText()).arg(x.Primary).arg(x.Unique);
                auto rs = db->OpenRecordset("SELECT * FROM [" + t.Name + "]", fo::dao::dbOpenSnapshot);
                QStringList rows;
                for (; !rs->isEOF(); rs->MoveNext()) {
                    QStringList values;
                    for (const fo::dao::Field& f : rs->Fields())
                        values << (f.Type == fo::dao::dbLongBinary ? QString::fromLatin1(rs->bytes(f.Name).toHex()) : rs->value(f.Name).toString());
                    rows << values.join("|");
                }
                // Rows are sorted so the engine's return order cannot make equal tables dump
                // differently.
                rows.sort();
                out += rows.join("\n") + "\n";
            }
            db->Close();
        }
        // Ste.Dat is appended so that the version stamp is part of the compared state.
        QFile ste(company + "Ste.Dat");
        ste.open(QIODevice::ReadOnly);
        return out + ste.readAll();
    }

    // Lists the company's sets of one type as "number:name:last script line", ordered by number.
    QStringList params(const QString& type)
    {
        QStringList out;
        fo::dao::Workspace ws;
        auto db = ws.OpenDatabase(company + "PrmEdt.mdb");
        auto rs = db->OpenRecordset("SELECT * FROM Param WHERE TypParam = '" + type + "' ORDER BY NumParam", fo::dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext()) {
            QByteArray script;
            VersionUpgrade::ScriptOf(rs->bytes("Data"), &script);
            out << rs->value("NumParam").toString() + ":" + rs->value("NomParam").toString() + ":"
                    + fo::win::fromCp1252(script).section('\r', -1);
        }
        db->Close();
        return out;
    }

    // Deleted with its files when the fixture is destroyed after each test.
    QTemporaryDir tmp;
    QString root;
    QString company;
};

TEST(VersionUpgradeSteps, StepsDueByVersion)
{
    // The seven step names in the order StepsDue returns them.
    const QStringList both = {"LibelleReglement", "PositionsListes", "ParametragesStandards1", "ParametragesStandards2",
                              "PieceBillet", "PreferencesJournaux", "NomsComplementaires"};
    // mid(3) keeps the last four, from ParametragesStandards2 on.
    const QStringList second = both.mid(3);
    struct Case {
        int version;
        QStringList steps;
    };
    // Boundaries: up to 20001 all seven steps are due, from 20002 to 21000 the last four, and from
    // 21001 on none.
    const Case cases[] = {{0, both},        {20000, both},      {20001, both},  {20002, second},
                          {20500, second},  {21000, second},    {21001, {}},    {21005, {}}};
    for (const Case& c : cases)
        EXPECT_EQ(VersionUpgrade::StepsDue(c.version), c.steps) << c.version;
    // An unreadable version counts as 0: every step.
    EXPECT_EQ(VersionUpgrade::StepsDue(fo::app::ParseVersion("Version Soc : ???")), both);
}

TEST(VersionUpgradeSteps, OriginTagsAndScripts)
{
    // The tag may sit on any line; it comes back upper-cased and trimmed, so "ecHdcC " gives
    // "ECHDCC".
    EXPECT_EQ(VersionUpgrade::FindScriptOriginTag("IMPRIMER X\r' <ORIGINE ecHdcC >\rFIN"), "ECHDCC");
    // The line may start without an apostrophe, and a space inside the tag is kept.
    EXPECT_EQ(VersionUpgrade::FindScriptOriginTag("A\r\n<Origine CONSC GDLBM>"), "CONSC GDLBM");
    // "ORIGINE X>" lacks its '<' and "<ORIGINE sans fin" lacks its '>', so no tag is found.
    EXPECT_EQ(VersionUpgrade::FindScriptOriginTag("ORIGINE X>\r<ORIGINE sans fin"), "");
    QByteArray script;
    const QByteArray d = data("AB", "LAYOUT");
    ASSERT_TRUE(VersionUpgrade::ScriptOf(d, &script));
    EXPECT_EQ(script, "AB");
    // Only the length and the script change; the layout bytes after them stay the same.
    EXPECT_EQ(VersionUpgrade::ReplaceScript(d, "XYZ"), data("XYZ", "LAYOUT"));
    // A stored length beyond the data is damage, never read past.
    QByteArray bad = d;
    // A length of 500 in a 12-byte blob.
    qToLittleEndian<qint32>(qint32(500), bad.data());
    EXPECT_FALSE(VersionUpgrade::ScriptOf(bad, &script));
    EXPECT_TRUE(VersionUpgrade::ReplaceScript(bad, "X").isEmpty());
    // Two bytes cannot even hold the 4-byte length.
    EXPECT_FALSE(VersionUpgrade::ScriptOf("ab", &script));
}

TEST_F(VersionUpgradeTest, AnOldCompanyRunsEveryStepThenIsStamped)
{
    // Counts the calls to the two hooks, expected once each.
    int prefs = 0, names = 0;
    CompanyUpgradeHooks hooks;
    hooks.fillModeJournalPrefs = [&] { ++prefs; };
    hooks.loadComplementaryNames = [&] { ++names; };
    QString error;
    ASSERT_TRUE(UpgradeCompanyData(root, company, 20001, hooks, &error)) << error.toStdString();
    EXPECT_EQ(prefs, 1);
    EXPECT_EQ(names, 1);
    // The Soc line takes the reference's 22000, while the Prm line stays at 20001: this call does
    // not stamp the parameter version.
    EXPECT_EQ(fo::app::SteDat::read(company + "Ste.Dat"),
              QStringList({"Société 1", "Version Soc : " + fo::app::FormatVersion(22000), "Version Prm : " + fo::app::FormatVersion(20001)}));

    fo::dao::Workspace ws;
    auto db = ws.OpenDatabase(company + "Vestrel.mdb");
    const fo::dao::TableDef& t = db->tableDef("Reglement");
    // Widened from 35 to 60 while keeping its position, its NomClair property and its place,
    // descending, in the unique index.
    EXPECT_EQ(t.field("libelle")->Size, 60);
    EXPECT_EQ(t.field("libelle")->OrdinalPosition, 2);
    EXPECT_EQ(fo::dao::findProperty(t.field("libelle")->Properties, "NomClair")->Value.toString(), "Libellé");
    EXPECT_EQ(t.index("Libel")->fieldsText(), "+TypeTiers;-libelle");
    EXPECT_TRUE(t.index("Libel")->Unique);
    EXPECT_EQ(db->OpenRecordset("SELECT libelle FROM Reglement WHERE TypeTiers = 'C'")->value("libelle").toString(),
              "12345678901234567890123456789012345");
    // dbFailOnError makes a write that does not fit fail the test, so a full 60-character value
    // proves the new size.
    db->Execute("UPDATE Reglement SET libelle = '" + QString(60, 'x') + "' WHERE TypeTiers = 'F'", fo::dao::dbFailOnError);
    EXPECT_EQ(db->OpenRecordset("SELECT Sum(Height) AS H FROM SysPositListes")->value("H").toLong(), 6000 + 5200 + 100);
    // Only the missing codes, the Franc one kept.
    EXPECT_EQ(db->OpenRecordset("SELECT Count(*) AS N FROM PieceBillet")->value("N").toLong(), 25);
    // Code 39 is among the added denominations. Its raw Currency 5000 is 0.5 at the type's four
    // implied decimals.
    auto coin = db->OpenRecordset("SELECT Libelle, Valeur FROM PieceBillet WHERE Code = 39");
    EXPECT_EQ(coin->value("Libelle").toString(), "Pièce de 50 Cents");
    EXPECT_EQ(coin->value("Valeur").toCurrency(), fo::vb::Currency::fromRaw(5000));
    db->Close();

    // In the order of the pairs: LIBTRAITE copied to the free 3, then the old LIBAVOIR standard
    // replaced by both reference copies at the lowest free numbers; the company's own sets kept.
    EXPECT_EQ(params("LIBRE"), QStringList({"1:Mien:IMPRIMER Mien", "2:Avoir:IMPRIMER Nouveau", "3:Traite:IMPRIMER T",
                                            "4:Autre:IMPRIMER Autre", "5:Avoir bis:IMPRIMER Bis"}));
    EXPECT_EQ(params("LCONSC"), QStringList({"1:Consultation:IMPRIMER C2"}));
}

TEST_F(VersionUpgradeTest, RunningItAgainChangesNothing)
{
    // Both runs are given 20001, so the steps run again rather than being skipped by the stamp;
    // equal dumps mean every step can be repeated safely.
    ASSERT_TRUE(UpgradeCompanyData(root, company, 20001));
    const QString once = dump();
    ASSERT_TRUE(UpgradeCompanyData(root, company, 20001));
    EXPECT_EQ(dump(), once);
}

TEST_F(VersionUpgradeTest, AFailedStepLeavesDatabaseAndVersionAsTheyWere)
{
    const QString before = dump();
    // Makes each of the first five due steps fail in turn, each on a fresh run from the same
    // starting state.
    for (const QString& failing : VersionUpgrade::StepsDue(20001).mid(0, 5)) {
        CompanyUpgradeHooks hooks;
        hooks.beforeStep = [&](const QString& step) {
            if (step == failing)
                throw fo::vb::RuntimeError(3051, "Échec simulé");
        };
        QString error;
        EXPECT_FALSE(UpgradeCompanyData(root, company, 20001, hooks, &error)) << failing.toStdString();
        EXPECT_TRUE(error.contains("Échec simulé"));
        // Steps done before the failing one are undone, and Ste.Dat is not stamped.
        EXPECT_EQ(dump(), before) << failing.toStdString();
    }
    // The next run goes through.
    EXPECT_TRUE(UpgradeCompanyData(root, company, 20001));
    EXPECT_NE(dump(), before);
}

TEST_F(VersionUpgradeTest, ACopyWithNoFreeNumberIsReportedAndNothingIsLost)
{
    // With 1, 2 and 4 already taken, this leaves 3 as the only free number up to 99. The upgrade
    // needs three numbers (Traite, Avoir, Avoir bis) and frees only 2, so one copy has nowhere to
    // go.
    for (int n = 5; n <= 99; ++n)
        addParam(company + "PrmEdt.mdb", "LIBRE", n, "Plein", true, "IMPRIMER P", "X");
    const QString before = dump();
    QString error;
    EXPECT_FALSE(UpgradeCompanyData(root, company, 20001, {}, &error));
    EXPECT_TRUE(error.contains("Aucun numéro libre")) << error.toStdString();
    // The copy made to 3 and the removal of the old set 2 are undone too.
    EXPECT_EQ(dump(), before);
}

TEST_F(VersionUpgradeTest, WithoutTheReferenceParametersTheDataStepsStillRun)
{
    ASSERT_TRUE(QFile::remove(root + "PrmEdt.mdb"));
    QString error;
    ASSERT_TRUE(UpgradeCompanyData(root, company, 20001, {}, &error)) << error.toStdString();
    // Without a reference the three company LIBRE sets stay as they were.
    EXPECT_EQ(params("LIBRE").size(), 3);
    EXPECT_TRUE(UpgradeCompanyParams(root, company));
    // The Soc line is stamped even though no parameter set could be refreshed.
    EXPECT_EQ(fo::app::SteDat::read(company + "Ste.Dat").value(1), "Version Soc : " + fo::app::FormatVersion(22000));
}

TEST_F(VersionUpgradeTest, StandardSetsMadeModifiableKeepTheirScript)
{
    // The reference now has sets at the company's numbers 1 and 2 under the same names.
    addParam(root + "PrmEdt.mdb", "LIBRE", 1, "Mien", false, "IMPRIMER Reference1", "REF");
    addParam(root + "PrmEdt.mdb", "LIBRE", 2, "Avoir", false, "IMPRIMER Reference2", "REF");
    ASSERT_TRUE(UpgradeCompanyParams(root, company));
    // Set 1 is modifiable: kept. Set 2 gets the new script and keeps its own layout.
    EXPECT_EQ(params("LIBRE").mid(0, 2), QStringList({"1:Mien:IMPRIMER Mien", "2:Avoir:IMPRIMER Reference2"}));
    fo::dao::Workspace ws;
    auto db = ws.OpenDatabase(company + "PrmEdt.mdb");
    auto rs = db->OpenRecordset("SELECT Data FROM Param WHERE NumParam = 2");
    // The reference script sits in front of the company's own "OLD" layout, not the reference's
    // "REF".
    EXPECT_EQ(rs->bytes("Data"), data("IMPRIMER Reference2", "OLD"));
    rs.reset();
    db->Close();
    // UpgradeCompanyParams stamps the Prm line with the reference version.
    EXPECT_EQ(fo::app::SteDat::read(company + "Ste.Dat").value(2), "Version Prm : " + fo::app::FormatVersion(22000));
}

} // namespace
