// Business helpers and lookup lists: account codes, macros, conversions, the Euro rules, list
// codes as a table, field lookups, and the check boxes of the due-date and payment lists.
#include "business/BusinessHelpers.h"
#include "business/LookupLists.h"
#include "business/RecordServices.h"
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::business;
using fo::vb::Currency;
using fo::vb::Variant;

namespace {

// Both profile paths point into a temporary folder, so ini reads and writes stay there. The
// service tables are reset, and each message is recorded as "text|title" with 1 returned.
class HelpersTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QStringList messages;
    void SetUp() override
    {
        fo::core::programState().applicationProfile = dir.filePath(QStringLiteral("Vestrel.ini"));
        fo::core::programState().companyProfile = dir.filePath(QStringLiteral("Ste.ini"));
        RecordServices& s = recordServices();
        // Assigning an empty set first drops hooks left by an earlier test before showMessage is
        // installed.
        s = {};
        s.showMessage = [this](const QString& text, const QString& title, const QString&) {
            messages << text + QLatin1Char('|') + title;
            return 1;
        };
        businessHelperServices() = {};
        lookupListServices() = {};
    }
    void TearDown() override
    {
        // Clearing the paths keeps later tests from reading or writing profiles in a folder that
        // no longer exists.
        fo::core::programState().applicationProfile.clear();
        fo::core::programState().companyProfile.clear();
        recordServices() = {};
    }
};

TEST_F(HelpersTest, AccountCodesAreNormalisedAndChecked)
{
    struct Case {
        const char* in;
        bool ok;
        const char* out;
    };
    // Lower case is upper-cased and the code is padded with zeros to nine characters. Ten digits
    // are cut to nine ("4011234567" becomes "401123456"). A leading letter or a '-' is still
    // padded but reported invalid.
    for (const Case& c : { Case { "411abc", true, "411ABC000" }, Case { "A1", false, "A10000000" },
             Case { "4111-2", false, "4111-2000" }, Case { "  ", false, "  " }, Case { "4011234567", true, "401123456" } }) {
        QString code = QString::fromUtf8(c.in);
        EXPECT_EQ(CheckAccountCode(code), c.ok) << c.in;
        // A blank code is only checked for its result; its text is not compared.
        if (QString::fromUtf8(c.in).trimmed().size()) {
            EXPECT_EQ(code, QString::fromUtf8(c.out)) << c.in;
        }
    }
    // An unknown tiers letter gets the generic label.
    EXPECT_EQ(TiersTypeLabel(QStringLiteral("X")), QStringLiteral("Tiers"));
    EXPECT_EQ(TiersTypeLabel(QStringLiteral("F")), QStringLiteral("fournisseur"));
}

TEST_F(HelpersTest, MacrosExpandAndOtherKeysStay)
{
    // Brace keys expand to option texts. {MODEPF} goes through the paymentModeChoices hook, as its
    // ":modes" suffix shows. Text without braces comes back as given.
    EXPECT_EQ(OptionListTexts(QStringLiteral("{TIERS}")), QStringLiteral("'&Client;&Fournisseur"));
    EXPECT_EQ(OptionListTexts(QStringLiteral("{SENS}")), QStringLiteral("'1,D:Débit;:Crédit"));
    EXPECT_EQ(OptionListTexts(QStringLiteral("{%}")), QStringLiteral("#,0.00;;#"));
    businessHelperServices().paymentModeChoices = [](const QString& t) { return t + QStringLiteral(":modes"); };
    EXPECT_EQ(OptionListTexts(QStringLiteral("{MODEPF}")), QStringLiteral("'F:modes"));
    EXPECT_EQ(OptionListTexts(QStringLiteral("ABC")), QStringLiteral("ABC"));
}

TEST_F(HelpersTest, ConversionOfEqualCodesAndOfFrancsAndEuros)
{
    // Equal codes return the amount untouched. With 2 decimals, 100 E gives 655.96 F, and 655.957
    // F gives back exactly 100 E.
    EXPECT_EQ(ConvertAmount(Currency::fromUnits(100), Variant(fo::vb::Today()), "F", "F"), Currency::fromUnits(100));
    EXPECT_EQ(ConvertAmount(Currency::fromUnits(100), Variant(fo::vb::Today()), "E", "F", 2),
        *Currency::parse(u"655.96"));
    EXPECT_EQ(ConvertAmount(*Currency::parse(u"655.957"), Variant(fo::vb::Today()), "F", "E", 2), Currency::fromUnits(100));
    // 24,5 F is 3,7350009 EUR and 42,67 F is 6,5049996 EUR: rounded once, to the nearest cent.
    EXPECT_EQ(ConvertAmount(*Currency::parse(u"-24.5"), Variant(fo::vb::Today()), "F", "E", 2), *Currency::parse(u"-3.74"));
    // A negative amount gives the negated result.
    EXPECT_EQ(ConvertAmount(*Currency::parse(u"24.5"), Variant(fo::vb::Today()), "F", "E", 2), *Currency::parse(u"3.74"));
    // 6.5049996 rounded once is 6.50. Rounding first to three decimals (6.505) and then to two
    // would give 6.51.
    EXPECT_EQ(ConvertAmount(*Currency::parse(u"42.67"), Variant(fo::vb::Today()), "F", "E", 2), *Currency::parse(u"6.5"));
}

TEST_F(HelpersTest, EuroLawOnFrancsAndEuros)
{
    // A Franc date just before the default deadline passes, and that first check stores the
    // deadline in the profile.
    EXPECT_TRUE(CheckEuroLaw("F", Variant(fo::vb::DateSerial(2002, 2, 17)), false));
    // The first check writes the default deadline into the profile.
    EXPECT_EQ(fo::core::ReadIni("DATE", "DATEBUTOIRFRANC"), QStringLiteral("18/02/2002"));
    messages.clear();
    // From the deadline on, the Franc is refused with an "i#" message.
    EXPECT_FALSE(CheckEuroLaw("F", Variant(fo::vb::DateSerial(2002, 2, 18)), false));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("i#A compter du 01/01/2002")));
    messages.clear();
    // A Euro date before the Euro existed is refused.
    EXPECT_FALSE(CheckEuroLaw("E", Variant(fo::vb::DateSerial(1998, 12, 31))));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("à partir du 01/01/99.")));
    // With no date, both the Euro and the Franc pass. An empty currency code is refused with its
    // own message.
    EXPECT_TRUE(CheckEuroLaw("E", Variant()));
    EXPECT_TRUE(CheckEuroLaw("F", Variant()));
    messages.clear();
    EXPECT_FALSE(CheckEuroLaw("", Variant()));
    EXPECT_EQ(messages.value(0), QStringLiteral("!#Vous devez saisir un code devise.|Devises"));
}

TEST_F(HelpersTest, EarlyWarningOnlyBeforeTheChangeover)
{
    // Only a date later than the change-over date warns. With no change-over date there is no
    // warning. One message in total shows only the first call spoke.
    const Variant avt(fo::vb::DateSerial(2001, 6, 1));
    EXPECT_TRUE(WarnFrancAfterEuroDate(avt, Variant(fo::vb::DateSerial(2001, 7, 1)), "franc"));
    EXPECT_FALSE(WarnFrancAfterEuroDate(avt, Variant(fo::vb::DateSerial(2001, 5, 1)), "franc"));
    EXPECT_FALSE(WarnFrancAfterEuroDate(Variant(), Variant(fo::vb::DateSerial(2001, 7, 1)), "franc"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].endsWith(QStringLiteral("document en franc.|Devises")));
}

TEST_F(HelpersTest, ListCodesAsATable)
{
    struct Row {
        const char* code;
        const char* filter;
        const char* table;
        const char* title;
        const char* where;
        const char* sqlStart;
    };
    const Row rows[] = {
        { "LBQEUSU", "", "BqUsuelle", "Banques Usuelles", "", "SELECT BqUsuelle.Code,BqUsuelle.Nom FROM" },
        { "LJOURN", "C", "Journaux", "Caisses", "Journaux.FlCaisse <> 0 ", "SELECT Journaux.Code," },
        { "LJOURN", "B", "Journaux", "Banques", "Journaux.Flcaisse = 0 ", "SELECT Journaux.Code," },
        { "LJOURN", "", "Journaux", "Banques, Caisses", "", "SELECT Journaux.Code," },
        { "REMI", "", "Remise", "Remises en Banques", "", "SELECT Remise.Numero" },
        { "LECHC", "", "Echeance", "Echéances clients", "Echeance.Typetiers ='C'", "SELECT Echeance.DateE," },
        { "LECHF", "a=1 or b=2", "Echeance", "Echéances fournisseurs", "(a=1 or b=2) AND Echeance.Typetiers ='F'",
            "SELECT Echeance.DateE," },
        { "LRGLC", "x", "Reglement", "Règlements clients", "Reglement.Typetiers ='C'", "SELECT Reglement.DateR," },
        { "LRGLF", "", "Reglement", "Paiements fournisseurs", "Reglement.Typetiers ='F'", "SELECT Reglement.DateR," },
        { "EXPORT", "", "EXPORT", "Exports", "", "SELECT EXPORT.Nom" },
    };
    for (const Row& r : rows) {
        fo::core::DefListe d;
        ListTitleAndFilter(QString::fromUtf8(r.code), d, QString::fromUtf8(r.filter));
        EXPECT_EQ(d.table, QString::fromUtf8(r.table)) << r.code;
        EXPECT_EQ(d.Titre, QString::fromUtf8(r.title)) << r.code;
        EXPECT_EQ(d.ClauseWhere, QString::fromUtf8(r.where)) << r.code << r.filter;
        EXPECT_TRUE(d.SqlDefaut.startsWith(QString::fromUtf8(r.sqlStart))) << r.code;
    }
    // The signed amount's column shows a title a user can read.
    EXPECT_TRUE(ListQuerySql("LRGLC").contains(QStringLiteral(" as [Montant signé] FROM Reglement")));
    // A code with no query of its own gives empty SQL.
    EXPECT_TRUE(ListQuerySql("FACAFF").isEmpty());
}

TEST_F(HelpersTest, ButtonsOfSelectionAndManagement)
{
    fo::core::DefListe d;
    // In selection mode the list has only Fermer and Valider, laid out horizontally, and the "C"
    // filter titles it Caisses.
    ASSERT_TRUE(BuildLookupList("LJOURN", d, true, "C"));
    EXPECT_EQ(d.Titre, QStringLiteral("Caisses"));
    EXPECT_EQ(d.Boutons, QStringLiteral("1,&Fermer,Ech,27,2;0,&Valider,Ent,13,1"));
    EXPECT_TRUE(d.BoutonsHoriz);
    // Journals can be copied, but payments cannot. The payment list ends with Pointer and Impayé,
    // and supplier due dates end with Régler.
    EXPECT_TRUE(ManagementButtons("LJOURN").contains(QStringLiteral(";5,C&opier,F5,116,16;")));
    EXPECT_FALSE(ManagementButtons("LRGLC").contains(QStringLiteral("C&opier")));
    EXPECT_TRUE(ManagementButtons("LRGLC").endsWith(QStringLiteral(";;5,&Pointer,F5,116,:1402;;7,Impa&yé,F6,117,:1430")));
    EXPECT_TRUE(ManagementButtons("LECHF").endsWith(QStringLiteral(";;8,&Régler,F7,118,:1222")));
    EXPECT_TRUE(ManagementButtons("LJOURN").contains(QStringLiteral("4,&Supprim.,Sup,46,15,-1")));
}

TEST_F(HelpersTest, DueDateBoxesWithoutAndWithStoredValues)
{
    fo::core::DefListe d;
    // Without stored values, the clause holds only the customer condition, and boxes 10 to 19 are
    // all offered.
    ASSERT_TRUE(BuildLookupList("LECHC", d));
    EXPECT_EQ(d.ClauseWhere, QStringLiteral("Echeance.Typetiers ='C'"));
    for (int i = 10; i <= 19; ++i)
        EXPECT_TRUE(d.Boutons.contains(QString::number(i) + QLatin1Char(','))) << i;
    EXPECT_TRUE(d.Boutons.contains(QStringLiteral(";10,Soldées,1;11,Non S.,1;;12,Espèces,1;13,CB,1")));
    // Stored values turn on only box 13 (CB) among 12 to 19. Boxes 10 and 11 are not stored, and
    // the clause gains no balance condition. The result is the customer condition ANDed with the
    // CB payment mode.
    fo::core::WriteCompanyIni("COCHESLECHC", "ValeurCoches",
        "12=0;13=1;14=0;15=0;16=0;17=0;18=0;19=0;");
    fo::core::DefListe only;
    ASSERT_TRUE(BuildLookupList("LECHC", only));
    EXPECT_EQ(only.ClauseWhere, QStringLiteral("(Echeance.Typetiers ='C') and ((echeance.Modep = 'B'))"));
    std::map<int, bool> boxes = LoadListBoxes("LECHC");
    // Turning Non S. off while Soldées stays on keeps only settled due dates. They are the rows
    // where the settled amount less the amount and the interest is zero.
    boxes[11] = false;
    EXPECT_EQ(DueDateBoxCondition(boxes),
        QStringLiteral("(Echeance.MontantRglDev - Echeance.MontantDev - Echeance.MontantInteret) = 0 and "
                       "(echeance.Modep = 'B')"));
}

TEST_F(HelpersTest, PaymentBoxesAreSavedAndFilter)
{
    // The payment list has five boxes, 10 to 14. With their defaults, no condition is added.
    std::map<int, bool> boxes = LoadListBoxes("LRGLC");
    EXPECT_EQ(boxes.size(), 5u);
    EXPECT_TRUE(PaymentBoxCondition("LRGLC", boxes).isEmpty());
    // Turning on only box 12 stores each box as 0 or 1 in key order. Box 12 filters unpaid
    // customer payments (flimpaye = -1).
    for (auto& b : boxes)
        b.second = b.first == 12;
    SaveListBoxes("LRGLC", boxes);
    EXPECT_EQ(fo::core::ReadCompanyIni("COCHESLRGLC", "ValeurCoches"), QStringLiteral("10=0;11=0;12=1;13=0;14=0;"));
    EXPECT_EQ(PaymentBoxCondition("LRGLC", LoadListBoxes("LRGLC")),
        QStringLiteral("((reglement.flimpaye = -1) and (Reglement.TypeTiers = 'C')) "));
}

TEST_F(HelpersTest, FieldLookups)
{
    struct Case {
        const char* table;
        const char* field;
        bool byTable;
        const char* code;
    };
    // The field name alone picks the list unless byTable is set. Echeance.Libelle gives nothing by
    // field but GLCLI by table. For the unknown table X, cmpt3, Caisse and CodeDevise still map to
    // their lists.
    for (const Case& c : { Case { "Reglement", "Code", false, "GLCLI" }, Case { "Remise", "Numero", false, "REMI" },
             Case { "Echeance", "Libelle", false, "" }, Case { "Echeance", "Libelle", true, "GLCLI" },
             Case { "X", "cmpt3", false, "CLPC" }, Case { "X", "Caisse", false, "LJOURN" },
             Case { "X", "CodeDevise", false, "LDEVISE" }, Case { "Journaux", "Code", false, "LJOURN" } })
        EXPECT_EQ(LookupListForField(QString::fromUtf8(c.table), QString::fromUtf8(c.field), c.byTable),
            QString::fromUtf8(c.code))
            << c.table << "." << c.field;
}

TEST_F(HelpersTest, DocumentListsOfTheLinkedApplications)
{
    // Every linked database counts as open, and the main application changes row by row. An empty
    // table means that code has no list under that main application.
    lookupListServices().databaseOpen = [](const QString&) { return true; };
    QString main;
    lookupListServices().mainApplication = [&main] { return main; };
    struct Row {
        const char* main;
        const char* code;
        const char* filter;
        const char* table; // "" : no list
        const char* title;
        const char* typeVue;
        const char* whereStart;
    };
    const Row rows[] = {
        { "KRALDEA", "FACCEC", "", "Ecritures", "Liste des écritures de vente", "FACCEC", "Ecritures.compte like '41*'" },
        { "KRALDEA", "FACCEF", "", "Ecritures", "Liste des écritures d'achat", "FACCEF", "Ecritures.compte like '40*'" },
        { "OSTRAL", "FACEFC", "", "Facture", "Liste des ventes", "EFACEFC", " Facture.EcheanceCreeDansFondra" },
        { "SABELLE", "FACEFC", "", "EnteteFacture", "Liste des ventes", "CFACEFC", " entetefacture.Echeance" },
        { "OSTRAL", "FACEFF", "", "FactureFour", "Liste des achats", "FACEFF", " FactureFour.Echeance" },
        { "SABELLE", "FACEFF", "", "", "", "FACEFF", "" },
        { "SABELLE", "FACTFC", "Code = 'A'", "EnteteFacture", "Liste des ventes", "FACTFC", "( entetefacture." },
        { "MORLAINE", "FACODC", "", "ComptoirEnteteDevis", "Liste des devis", "FACODC", "" },
        { "OSTRAL", "FACODC", "", "", "", "FACODC", "" },
        { "OSTRAL", "FACERC", "", "", "", "FACERC", "" },
    };
    for (const Row& r : rows) {
        main = QString::fromUtf8(r.main);
        fo::core::DefListe d;
        ListTitleAndFilter(QString::fromUtf8(r.code), d, QString::fromUtf8(r.filter));
        EXPECT_EQ(d.table, QString::fromUtf8(r.table)) << r.main << " " << r.code;
        EXPECT_EQ(d.Titre, QString::fromUtf8(r.title)) << r.main << " " << r.code;
        EXPECT_EQ(d.TypeVue, QString::fromUtf8(r.typeVue)) << r.main << " " << r.code;
        // A row with an empty where start leaves the clause unchecked.
        if (*r.whereStart) {
            EXPECT_TRUE(d.ClauseWhere.startsWith(QString::fromUtf8(r.whereStart))) << r.code;
        }
    }
    fo::core::DefListe d;
    // For FACTFC, the user filter is appended in parentheses after the list's own condition, and
    // the SQL selects from the header table.
    main = QStringLiteral("SABELLE");
    ListTitleAndFilter(QStringLiteral("FACTFC"), d, QStringLiteral("Code = 'A'"));
    EXPECT_TRUE(d.ClauseWhere.endsWith(QStringLiteral(") AND (Code = 'A')")));
    EXPECT_TRUE(d.SqlDefaut.startsWith(QStringLiteral("Select entetefacture.Code")));

    // Without the application's database: the link is named and nothing opens.
    lookupListServices().databaseOpen = [](const QString&) { return false; };
    fo::core::DefListe closedAccounting, closedContracts;
    // Each closed link is named in its own message, in call order.
    EXPECT_FALSE(BuildLookupList("FACCEC", closedAccounting, true));
    EXPECT_FALSE(BuildLookupList("FACTFC", closedContracts, true));
    EXPECT_EQ(messages.value(0), QStringLiteral("!#Le lien avec la comptabilité n'est pas actif.|Recherche"));
    EXPECT_EQ(messages.value(1), QStringLiteral("!#Le lien avec Sabelles Abonnements n'est pas actif.|Recherche"));
}

TEST_F(HelpersTest, AccountingListsWithoutTheAccountingLink)
{
    // The account-plan list needs the accounting link. With it closed, the list is refused with
    // the same message.
    lookupListServices().databaseOpen = [](const QString&) { return false; };
    fo::core::DefListe d;
    EXPECT_FALSE(BuildLookupList("CLPC", d));
    EXPECT_EQ(messages.value(0), QStringLiteral("!#Le lien avec la comptabilité n'est pas actif.|Recherche"));
}

} // namespace

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"

namespace {

// The company's currency tables: a Euro-zone currency and a foreign one with a rate line.
class CurrencyTablesTest : public HelpersTest {
protected:
    // A database holding only the two currency tables. DM is a Euro-zone currency with a fixed
    // rate, USD and YEN have no Euro value, and USD has one rate line.
    fo::dao::Workspace ws;
    std::shared_ptr<fo::dao::Database> db;
    void SetUp() override
    {
        HelpersTest::SetUp();
        const QString dir = QStringLiteral(FO_SOURCE_DIR "/data/structure/");
        QString error;
        auto s = fo::dao::StructureReader::readFiles(
            { dir + "Vestrel.struct", dir + "fragments/Vestrel-business.struct" }, &error);
        ASSERT_TRUE(s) << error.toStdString();
        fo::dao::Structure lean;
        lean.name = s->name;
        for (const char* name : { "DeviseE", "Devisel" })
            lean.tables.push_back(*s->table(QLatin1String(name)));
        db = fo::dao::StructureBuilder::create(ws, this->dir.filePath("Vestrel.mdb"), lean);
        db->Execute("INSERT INTO DeviseE (Code, Nom, DeviseIn, DateIn, valeuro) VALUES ('DM', 'Mark', -1, #01/01/1999#, 1.95583)");
        db->Execute("INSERT INTO DeviseE (Code, Nom, DeviseIn, valeuro) VALUES ('USD', 'Dollar', 0, 0)");
        db->Execute("INSERT INTO DeviseE (Code, Nom, DeviseIn, valeuro) VALUES ('YEN', 'Yen', 0, 0)");
        db->Execute("INSERT INTO Devisel (Code, CodeDate, valeuro, valeur) VALUES ('USD', #01/01/2020#, 1.25, 0)");
        recordServices().database = [this] { return db; };
        lookupListServices().mainApplication = [] { return QString(); };
    }
};

TEST_F(CurrencyTablesTest, OtherCurrenciesNeedAValue)
{
    // USD passes once its rate line exists. Before that line's date it has no value and is
    // refused.
    EXPECT_TRUE(CheckEuroLaw("USD", Variant(fo::vb::DateSerial(2021, 5, 1))));
    EXPECT_FALSE(CheckEuroLaw("USD", Variant(fo::vb::DateSerial(2019, 5, 1))));
    EXPECT_TRUE(messages.value(0).startsWith(QStringLiteral("!#La devise USD n'a pas de valeur.@Veuillez la saisir")));
    messages.clear();
    // A code absent from the currency table is refused by name.
    EXPECT_FALSE(CheckEuroLaw("XXX", Variant(fo::vb::DateSerial(2021, 5, 1))));
    EXPECT_EQ(messages.value(0), QStringLiteral("!#La devise XXX n'existe pas.|Devises"));
    messages.clear();
    // A Euro-zone currency after the Franc deadline is refused like the Franc.
    EXPECT_FALSE(CheckEuroLaw("DM", Variant(fo::vb::DateSerial(2021, 5, 1)), false));
    EXPECT_TRUE(messages.value(0).startsWith(QStringLiteral("i#A compter du 01/01/2002")));
    // A DM date before the Franc deadline is accepted.
    EXPECT_TRUE(CheckEuroLaw("DM", Variant(fo::vb::DateSerial(2001, 5, 1)), false));
}

TEST_F(CurrencyTablesTest, ConversionsGoThroughTheProgramsOneConverter)
{
    const Variant day(fo::vb::DateSerial(2021, 5, 1));
    // The converter gets the tables opened here and the decimals.
    QStringList seen;
    // The hook records the codes, the decimals and whether both recordsets arrived. Doubling the
    // amount shows that its result is the one returned.
    businessHelperServices().convertedAmount = [&](Currency amount, fo::vb::Date, const QString& from, const QString& to,
                                                   fo::dao::Recordset* currencies, fo::dao::Recordset* rates, int n) {
        seen << from + QLatin1Char('>') + to + QLatin1Char(' ') + QString::number(n)
                + (currencies && rates ? QStringLiteral(" tables") : QString());
        return amount * int64_t(2);
    };
    EXPECT_EQ(ConvertAmount(Currency::fromUnits(100), day, "E", "USD", 2), Currency::fromUnits(200));
    EXPECT_EQ(seen, QStringList { QStringLiteral("E>USD 2 tables") });
    // Without it only the Franc and the Euro convert; any other currency is an error, never 1 for 1.
    businessHelperServices().convertedAmount = nullptr;
    // With no hook, the Euro-to-Franc rule still applies, while YEN to Euro throws.
    EXPECT_EQ(ConvertAmount(Currency::fromUnits(100), day, "E", "F", 2), *Currency::parse(u"655.96"));
    EXPECT_THROW(ConvertAmount(Currency::fromUnits(7), day, "YEN", "E", 2), fo::vb::RuntimeError);
}

} // namespace

#include "link/LinkedAppAccess.h"

namespace {

// A customer of the linked application "G" and its due dates and payments in the company.
class CustomerBalanceTest : public HelpersTest {
protected:
    // A linked database holds one customer with a cash-desk total of 12. The company database has
    // due dates and payments for that customer under several application codes.
    fo::dao::Workspace ws;
    std::shared_ptr<fo::dao::Database> company;
    std::shared_ptr<fo::dao::Database> linked;
    void SetUp() override
    {
        HelpersTest::SetUp();
        const QString dir = QStringLiteral(FO_SOURCE_DIR "/data/structure/");
        QString error;
        auto s = fo::dao::StructureReader::readFiles(
            { dir + "Vestrel.struct", dir + "fragments/Vestrel-business.struct" }, &error);
        ASSERT_TRUE(s) << error.toStdString();
        fo::dao::Structure lean;
        lean.name = s->name;
        for (const char* name : { "Echeance", "Reglement", "Lien" })
            lean.tables.push_back(*s->table(QLatin1String(name)));
        company = fo::dao::StructureBuilder::create(ws, this->dir.filePath("Vestrel.mdb"), lean);
        linked = ws.CreateDatabase(this->dir.filePath("Gestion.mdb"));
        fo::dao::TableDef client;
        client.Name = "Client";
        fo::dao::Field code;
        code.Name = "Code";
        code.Size = 8;
        fo::dao::Field devise;
        devise.Name = "Devise";
        devise.Size = 3;
        fo::dao::Field total;
        total.Name = "Caisse_TotalTTC";
        total.Type = fo::dao::dbCurrency;
        client.Fields = { code, devise, total };
        fo::dao::Index key;
        key.Name = "Code";
        key.Fields = { { "Code", false } };
        key.Primary = key.Unique = true;
        client.Indexes = { key };
        linked->appendTableDef(client);
        linked->Execute("INSERT INTO Client (Code, Devise, Caisse_TotalTTC) VALUES ('CLI1', 'E', 12)");
        fo::link::linkedAppState().DbAppG = linked;
        recordServices().database = [this] { return company; };
        auto due = [&](const char* app, const char* amount, const char* interest) {
            company->Execute(QString("INSERT INTO Echeance (TypeTiers, Code, Provapp, provFic, NumGest, Numero, "
                                     "CodeDevise, MontantDev, MontantInteret, montantRglDev, DateE) VALUES ('C', 'CLI1', "
                                     "'%1', 'F', 'FA', 1, 'E', %2, %3, 0, #02/10/2026#)")
                                 .arg(app, amount, interest));
        };
        due("G", "100", "5");
        due("A", "999", "0");
        auto pay = [&](const char* app, const char* amount, const char* flags) {
            company->Execute(QString("INSERT INTO Reglement (TypeTiers, Code, Provapp, CodeDevise, MontantDev, "
                                     "montantpointe, DateR, FlAvoir, flrembourse, FlAcompte, FlImpaye, flProvCaisse) "
                                     "VALUES ('C', 'CLI1', '%1', 'E', %2, 0, #03/01/2026#, %3)")
                                 .arg(app, amount, flags));
        };
        pay("G", "40", "0, 0, 0, 0, 0");
        // The FlImpaye column is -1 here.
        pay("G", "30", "0, 0, 0, -1, 0"); // unpaid: not counted
        pay("G", "20", "0, 0, -1, 0, 0"); // an advance: its amount stays
        pay("X", "2", "0, 0, 0, 0, -1"); // provisional cash-desk payment
    }
    void TearDown() override
    {
        fo::link::linkedAppState().DbAppG.reset();
        HelpersTest::TearDown();
    }
};

TEST_F(CustomerBalanceTest, DueDatesLessCountedPaymentsAndTheCashDeskTotal)
{
    // G gives 65, which matches 100 + 5 interest − 40, so neither the unpaid 30 nor the advance 20
    // lowers it. S gives 10, which matches the cash-desk total 12 less the provisional 2. No
    // application sums both. The due date under "A" counts in none.
    EXPECT_EQ(ComputeCustomerBalance("CLI1", QStringLiteral("G")), Currency::fromUnits(65));
    EXPECT_EQ(ComputeCustomerBalance("CLI1", QStringLiteral("S")), Currency::fromUnits(10));
    EXPECT_EQ(ComputeCustomerBalance("CLI1"), Currency::fromUnits(75));
    // An unknown customer or application code gives zero.
    EXPECT_EQ(ComputeCustomerBalance("NOBODY", QStringLiteral("G")), Currency());
    EXPECT_EQ(ComputeCustomerBalance("CLI1", QStringLiteral("Q")), Currency());
}

} // namespace

#include "platform/win/FakeLauncher.h"

namespace {

TEST_F(HelpersTest, TheLinkedProgramStartsWithoutThePassword)
{
    // With no linked application code, nothing is launched. Otherwise the program path is the
    // folder with forward slashes plus the code and ".Exe". Only the user and company folder are
    // passed, and never the command-line password.
    fo::win::FakeLauncher launcher;
    BusinessHelperServices& s = businessHelperServices();
    s.launcher = [&] { return &launcher; };
    s.linkedApplicationCode = [] { return QString(); };
    EXPECT_FALSE(LaunchLinkedProgram());
    EXPECT_TRUE(launcher.requests().empty());
    s.linkedApplicationCode = [] { return QStringLiteral("GESCOM"); };
    s.linkedApplicationFolder = [] { return QStringLiteral("C:\\Apps\\Gescom"); };
    s.userName = [] { return QStringLiteral("MARIE"); };
    s.companyFolder = [] { return QStringLiteral("/data/SOC1/"); };
    s.activateProgram = [](const QString&) { return false; };
    fo::core::programState().commandLinePassword = QStringLiteral("secret");
    LaunchLinkedProgram();
    ASSERT_EQ(launcher.requests().size(), 1u);
    const fo::win::LaunchRequest& r = launcher.last();
    EXPECT_EQ(r.program, QStringLiteral("C:/Apps/Gescom/GESCOM.Exe"));
    EXPECT_EQ(r.arguments, (QStringList { "/Uti:MARIE", "/DerSoc:/data/SOC1/" }));
    for (const QString& a : r.arguments)
        EXPECT_FALSE(a.contains(QStringLiteral("secret")));
    EXPECT_TRUE(r.environment.isEmpty());
    fo::core::programState().commandLinePassword.clear();
    // Running already: brought forward by its title, nothing started.
    fo::core::WriteCompanyIni("AppTitre", "SupTitre", "Gestion commerciale");
    QString activated;
    s.activateProgram = [&](const QString& title) {
        activated = title;
        return true;
    };
    EXPECT_TRUE(LaunchLinkedProgram());
    EXPECT_EQ(launcher.requests().size(), 1u);
    EXPECT_EQ(activated, QStringLiteral("Gestion commerciale"));
}

} // namespace

// The company currency is the Franc with 2 decimals. With no row, the amount argument is
// converted, 655.957 F giving 100. A third true argument returns it unchanged, and
// ConvertItemAmounts without a value gives zero.
TEST_F(HelpersTest, ReportConversionsWithoutARow)
{
    QString company = QStringLiteral("F");
    recordServices().companyCurrency = [&company] { return company; };
    recordServices().companyDecimals = [] { return 2; };
    const Currency francs = *Currency::parse(u"655.957");
    EXPECT_EQ(ConvertAmountEuroFranc({ Variant(), Variant(francs) }), Currency::fromUnits(100));
    EXPECT_EQ(ConvertAmountEuroFranc({ Variant(), Variant(francs), Variant(true) }), francs);
    EXPECT_EQ(ConvertItemAmounts(nullptr, QStringLiteral("Echeance.MontantDev"), Variant(francs)), Currency::fromUnits(100));
    EXPECT_EQ(ConvertItemAmounts(nullptr, QStringLiteral("MontantDev")), Currency());
    // With the Euro as company currency, 100 goes the other way, to 655.96.
    company = QStringLiteral("E");
    EXPECT_EQ(ConvertAmountEuroFranc({ Variant(), Variant(Currency::fromUnits(100)) }), *Currency::parse(u"655.96"));
    EXPECT_DOUBLE_EQ(ReportFrancEuroRate(), 6.55957);
}
