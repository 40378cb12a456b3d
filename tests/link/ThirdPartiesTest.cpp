// Field maps per application, finding third parties, reading their values and posting balances.
#include "LinkFixture.h"

#include "link/ThirdParties.h"

#include "core/data/DataAccess.h"
#include "core/data/ValueHelpers.h"
#include "platform/vb/RuntimeError.h"
#include "core/data/DatabaseTransactions.h"
#include "support/FileSizeLimit.h"

#include <utility>
#include <vector>

using namespace fo::link;
using fo::vb::Currency;
using fo::vb::Variant;
using linktest::workspace;

namespace {

using Values = std::vector<std::pair<QString, Variant>>;

// Adds one row through a table-type recordset, setting only the listed fields.
void addThirdPartyRow(fo::dao::Database& db, const QString& table, const Values& values)
{
    auto rs = db.OpenRecordset(table, fo::dao::dbOpenTable);
    rs->AddNew();
    for (const auto& [field, value] : values)
        rs->setValue(field, value);
    rs->Update();
}

Currency balanceOf(fo::dao::Database& db, const QString& table, const QString& code)
{
    // Quotes in the code are doubled so that a code such as O'BRIEN is compared as a literal. The
    // first matching row's Solde is read.
    auto rs = db.OpenRecordset("SELECT Solde FROM " + table + " WHERE Code = '" + QString(code).replace("'", "''") + "'",
        fo::dao::dbOpenSnapshot);
    return rs->value(0).toCurrency();
}

class ThirdPartiesTest : public linktest::LinkFixture {
protected:
    // OSTRAL is the master. The chart has the account 411DUP with its address in PlanTiers; the
    // building trade has the Euro customer O'BRIEN with a balance of 1000, the customer NOADR with
    // no address and the supplier FOUR1 with 50; the contracts application has ABO1 in currency F.
    void SetUp() override
    {
        LinkFixture::SetUp();
        LinkedAppState& state = linkedAppState();
        state.DbAppC = open(makeLinked("COMPTA.MDB", "compta"));
        state.DbAppE = open(makeLinked("OSTRAL.MDB", "ostral"));
        state.DbAppT = open(makeLinked("ABONNEM.MDB", "abonne"));
        state.CodeAppMaitre = "OSTRAL";
        companySettings().apply("Société", "E", 2);

        addThirdPartyRow(*state.DbAppC, "Plancp", { { "Compte", "411DUP" }, { "CodeGest", "DUP" }, { "Nom", "Dupont" }, { "CodeFam", "BTP" } });
        addThirdPartyRow(*state.DbAppC, "PlanTiers",
            { { "Compte", "411DUP" }, { "Civilite", "M." }, { "Adresse", "1 rue Haute" }, { "Codep", "67000" },
                { "Ville", "STRASBOURG" }, { "Internet", "d@exemple.fr" }, { "Banque", "10278" }, { "Guichet", "01000" },
                { "CompteBqe", "00012345678" }, { "Rib", "12" }, { "Domi", "CCM" } });
        addThirdPartyRow(*state.DbAppE, "Client",
            { { "Code", "O'BRIEN" }, { "Compte", "411OBR" }, { "Nom", "O'Brien Bâtiment" }, { "CalculEuro", Variant(true) },
                { "Solde", Currency::fromUnits(1000) } });
        addThirdPartyRow(*state.DbAppE, "Client", { { "Code", "NOADR" }, { "Compte", "411NOA" }, { "Nom", "Sans adresse" } });
        addThirdPartyRow(*state.DbAppE, "Fournisseur",
            { { "Code", "FOUR1" }, { "Compte", "401FOU" }, { "Nom", "Fournisseur Un" }, { "Solde", Currency::fromUnits(50) } });
        addThirdPartyRow(*state.DbAppT, "Client",
            { { "Code", "ABO1" }, { "Compte", "411ABO" }, { "Nom", "Abonné" }, { "Monnaie", "F" } });
    }
};

TEST_F(ThirdPartiesTest, MapsFollowTheLetterAndTheType)
{
    const struct {
        const char* letter;
        const char* type;
        const char* table;
        const char* balance;
        const char* address;
    } cases[] = {
        { "C", "C", "Plancp", "", "PlanTiers" },
        { "C", "F", "Plancp", "", "PlanTiers" },
        { "P", "C", "ClientDef", "MontantEnCours", "ClientDef" },
        { "O", "C", "ClientDef", "MontantEnCours", "ClientDef" },
        { "P", "F", "Fournisseur", "MontantEnCours", "Fournisseur" },
        { "E", "F", "Fournisseur", "Solde", "Fournisseur" },
        { "O", "F", "Fournisseur", "Solde", "Fournisseur" },
        { "S", "C", "Client", "Solde", "Client" },
        { "G", "F", "fournisseur", "MontantEnCours", "Fournisseur" },
        { "T", "C", "Client", "Solde", "Client" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.letter) + c.type);
        DescTiers map;
        // A name set beforehand is emptied: reading a map resets the values of the previous third
        // party.
        map.Valeurs.ValNom = "ancien";
        ReadThirdPartyRecord(c.letter, c.type, map);
        EXPECT_EQ(map.TableTiers, c.table);
        EXPECT_EQ(map.ChampSolde, c.balance);
        EXPECT_EQ(map.TableAdresse, c.address);
        EXPECT_EQ(map.Valeurs.ValNom, "");
    }
    DescTiers map;
    ReadThirdPartyRecord("C", "C", map);
    // -1 for the chart, whose bank fields come from its address table; 0 for the building trade.
    EXPECT_EQ(map.BanqueSurAdresse, -1);
    EXPECT_EQ(map.ChampCode, "CodeGest");
    ReadThirdPartyRecord("E", "C", map);
    EXPECT_EQ(map.BanqueSurAdresse, 0);
    EXPECT_EQ(map.ChampDevise, "CalculEuro");
    EXPECT_EQ(map.ChampExclusion, "");
    EXPECT_EQ(messages, QStringList());
}

TEST_F(ThirdPartiesTest, CombinationsOutsideTheMaps)
{
    DescTiers map;
    ReadThirdPartyRecord("E", "C", map);
    // With warning asked for, T with F and G with X are refused without a message, and the map
    // keeps the E, C tables.
    ReadThirdPartyRecord("T", "F", map, true); // not the contracts' type: nothing changes, silently
    ReadThirdPartyRecord("G", "X", map, true);
    EXPECT_EQ(map.TableTiers, "Client");
    EXPECT_EQ(messages, QStringList());

    // R with X is refused with a message naming "RX", kept in the link state and shown under "Lien
    // Facture"; the map still keeps the E, C tables.
    ReadThirdPartyRecord("R", "X", map, true);
    EXPECT_EQ(map.TableTiers, "Client");
    EXPECT_EQ(linkedAppState().MessageLien, "!#Version non compatible avec ce type d'application (RX)");
    EXPECT_EQ(messages, QStringList({ "Lien Facture|!#Version non compatible avec ce type d'application (RX)" }));

    messages.clear();
    // Under automation the message is still kept in the link state but not shown.
    fo::core::appState().automationServer = true;
    ReadThirdPartyRecord("Z", "C", map, true);
    EXPECT_EQ(linkedAppState().MessageLien, "!#Version non compatible avec ce type d'application (ZC)");
    EXPECT_EQ(messages, QStringList());
}

TEST_F(ThirdPartiesTest, FindThirdPartyOverTheLetters)
{
    const struct {
        const char* letter;
        const char* type;
        const char* code;
        const char* account;
        bool found;
        const char* table;
    } cases[] = {
        { "C", "C", "", "411DUP", true, "Plancp" }, // the chart is searched by account
        { "C", "C", "DUP", "", false, "" },
        { "C", "F", "", "411XXX", false, "Plancp" },
        { "E", "C", "O'BRIEN", "", true, "Client" }, // a code holding a quote is a value, not SQL
        { "E", "C", "O'BRIEN' OR '1'='1", "", false, "Client" },
        { "E", "C", "NOBODY", "411OBR", false, "Client" },
        { "E", "F", "FOUR1", "", true, "Fournisseur" },
        { "T", "C", "ABO1", "", true, "Client" },
        { "P", "C", "O'BRIEN", "", false, "" }, // its database is never opened
        { "S", "C", "O'BRIEN", "", false, "" }, // served by the closed handle of G
        { "Z", "C", "O'BRIEN", "", false, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.letter) + c.type + " " + c.code + c.account);
        DescTiers map;
        std::unique_ptr<fo::dao::Recordset> tiers, adresse;
        EXPECT_EQ(FindThirdParty(c.letter, c.type, c.code, c.account, map, tiers, adresse), c.found);
        EXPECT_EQ(tiers ? tiers->Name() : QString(), QString(c.table));
        if (c.found) {
            // Each third party found has an account whose first three characters form a positive
            // number, so the recordset is positioned on a real row.
            EXPECT_EQ(tiers->value(map.ChampCompte).toString().left(3).toInt() > 0, true);
        }
    }
    EXPECT_EQ(messages, QStringList());
}

TEST_F(ThirdPartiesTest, RecordsetsKeptByTheCallerFollowTheLetter)
{
    DescTiers map;
    std::unique_ptr<fo::dao::Recordset> tiers, adresse;
    // The same recordsets are passed back to each search: the next search must reopen them on the
    // right database, even when the table name is the same in both.
    ASSERT_TRUE(FindThirdParty("E", "C", "O'BRIEN", "", map, tiers, adresse));
    // The same table name in another application's database.
    ASSERT_TRUE(FindThirdParty("T", "C", "ABO1", "", map, tiers, adresse));
    CopyThirdPartyValues(tiers.get(), adresse.get(), map);
    EXPECT_EQ(map.Valeurs.ValNom, "Abonné");
    // A code known only to another application is not found in the contracts' database.
    EXPECT_FALSE(FindThirdParty("T", "C", "O'BRIEN", "", map, tiers, adresse));
    ASSERT_TRUE(FindThirdParty("E", "F", "FOUR1", "", map, tiers, adresse));
    EXPECT_EQ(tiers->Name(), "Fournisseur");
    EXPECT_EQ(adresse->Name(), "Fournisseur");
    // An empty code and an empty account find nothing.
    EXPECT_FALSE(FindThirdParty("E", "F", "", "", map, tiers, adresse));
}

// Seeking again on the tables kept open finds what opening them afresh finds, misses included,
// and leaves no value of the previous third party behind.
TEST_F(ThirdPartiesTest, SeekingAgainOnKeptTablesFindsWhatAFreshSearchFinds)
{
    // Joins every copied value, so a value left behind by the previous third party shows up as a
    // difference.
    const auto values = [](const ValeursTiers& v) {
        return QStringList { v.ValCompte, v.ValNom, v.ValAdresse, v.ValSuite, v.ValCodePostal, v.ValVille, v.ValPays,
            v.ValTelephone, v.ValFax, v.ValBanque, v.ValGuichet, v.ValCompteBqe, v.ValCleRib, v.ValDomiciliation,
            v.ValCivilite, v.ValPortable, v.ValEMail, v.ValInterlocuteur, v.ValFamille }
            .join("|");
    };
    const struct {
        const char* letter;
        const char* type;
        std::vector<const char*> keys; // codes, or accounts for the chart
    } cases[] = {
        { "E", "C", { "O'BRIEN", "NOADR", "NOBODY", "O'BRIEN", "", "NOADR" } },
        { "C", "C", { "411DUP", "411XXX", "411DUP" } },
        { "E", "F", { "FOUR1", "NOBODY", "FOUR1" } },
    };
    for (const auto& c : cases) {
        // For the chart the key is an account; for the others it is a code.
        const bool chart = QString(c.letter) == "C";
        DescTiers kept;
        std::unique_ptr<fo::dao::Recordset> keptTiers, keptAdresse;
        ASSERT_TRUE(FindThirdParty(c.letter, c.type, chart ? "" : c.keys[0], chart ? c.keys[0] : "", kept, keptTiers,
            keptAdresse));
        for (const char* key : c.keys) {
            SCOPED_TRACE(std::string(c.letter) + c.type + " " + key);
            const QString code = chart ? "" : key, account = chart ? key : "";
            DescTiers fresh;
            std::unique_ptr<fo::dao::Recordset> tiers, adresse;
            const bool found = FindThirdParty(c.letter, c.type, code, account, fresh, tiers, adresse);
            // The kept tables are sought again while a fresh search opens its own; both must agree
            // on found or not.
            EXPECT_EQ(SeekThirdPartyAgain(c.letter, code, account, kept, *keptTiers, keptAdresse.get()), found);
            if (!found)
                continue;
            CopyThirdPartyValues(tiers.get(), adresse.get(), fresh);
            CopyThirdPartyValues(keptTiers.get(), keptAdresse.get(), kept);
            EXPECT_EQ(values(kept.Valeurs), values(fresh.Valeurs));
        }
    }
}

TEST_F(ThirdPartiesTest, ValuesOfTheChartComeFromItsAddressTable)
{
    DescTiers map;
    std::unique_ptr<fo::dao::Recordset> tiers, adresse;
    ASSERT_TRUE(FindThirdParty("C", "C", "", "411DUP", map, tiers, adresse));
    CopyThirdPartyValues(tiers.get(), adresse.get(), map);
    const ValeursTiers& v = map.Valeurs;
    // The name, account and family come from the chart row, and the address, title, e-mail and
    // bank details from PlanTiers.
    EXPECT_EQ(v.ValNom, "Dupont");
    EXPECT_EQ(v.ValCompte, "411DUP");
    EXPECT_EQ(v.ValAdresse, "1 rue Haute");
    EXPECT_EQ(v.ValCodePostal, "67000");
    EXPECT_EQ(v.ValVille, "STRASBOURG");
    EXPECT_EQ(v.ValCivilite, "M.");
    EXPECT_EQ(v.ValEMail, "d@exemple.fr");
    EXPECT_EQ(v.ValFamille, "BTP");
    // Bank, branch, account and key together: 10278 + 01000 + 00012345678 + 12.
    EXPECT_EQ(v.ValBanque + v.ValGuichet + v.ValCompteBqe + v.ValCleRib, "10278010000001234567812");
    EXPECT_EQ(v.ValDomiciliation, "CCM");
    EXPECT_FALSE(v.ValExclusion);
}

TEST_F(ThirdPartiesTest, NullAddressFieldsStayEmpty)
{
    DescTiers map;
    std::unique_ptr<fo::dao::Recordset> tiers, adresse;
    ASSERT_TRUE(FindThirdParty("E", "C", "NOADR", "", map, tiers, adresse));
    // A value set beforehand is overwritten by an empty string when the third party's field is
    // Null.
    map.Valeurs.ValVille = "reste";
    CopyThirdPartyValues(tiers.get(), adresse.get(), map);
    EXPECT_EQ(map.Valeurs.ValNom, "Sans adresse");
    EXPECT_EQ(map.Valeurs.ValVille, "");
    EXPECT_EQ(map.Valeurs.ValAdresse, "");
    EXPECT_EQ(map.Valeurs.ValBanque, "");
    EXPECT_FALSE(map.Valeurs.ValExclusion);
}

TEST_F(ThirdPartiesTest, BalancesOfTheAccountingAndOfMapsWithoutBalanceAreNotPosted)
{
    DescTiers map;
    ReadThirdPartyRecord("C", "C", map);
    Currency amount = Currency::fromUnits(10);
    // The chart has no balance field: the call answers true, posts nothing and leaves the amount
    // as given.
    EXPECT_TRUE(AddToLinkedBalance("C", "C", "", "411DUP", map, amount, Variant(), "E"));
    DescTiers empty; // a supplier of the contracts application has no map at all
    ReadThirdPartyRecord("T", "F", empty);
    // The contracts application has no supplier map: again true, with nothing posted.
    EXPECT_TRUE(AddToLinkedBalance("F", "T", "ABO1", "", empty, amount, Variant(), "E"));
    EXPECT_EQ(amount, Currency::fromUnits(10));
}

// The master's database refusing the balance for want of room: the caller, whose messages are off,
// learns why, so that the payment says the disk is full.
TEST_F(ThirdPartiesTest, ABalanceRefusedForAFullDiskLeavesItsReason)
{
    DescTiers map;
    ReadThirdPartyRecord("E", "C", map);
    fo::core::lastRefusedWrite() = {};
    Currency amount = Currency::fromUnits(10);
    // Files may grow by no more than 1024 bytes while the limit is held, so the balance's write is
    // refused. The limit is released before the checks so the reads and the fixture's cleanup can
    // proceed.
    fotest::ScopedFileSizeLimit limit(1024);
    ASSERT_TRUE(limit.ok());
    const bool posted = AddToLinkedBalance("C", "E", "O'BRIEN", "", map, amount, Variant(), "E");
    limit.release();
    EXPECT_FALSE(posted);
    // The refused write's error number 3026 is recorded where the caller can read it, and
    // O'BRIEN's balance keeps its 1000.
    EXPECT_EQ(fo::core::lastRefusedWrite().number, 3026);
    EXPECT_EQ(balanceOf(*linkedAppState().DbAppE, "Client", "O'BRIEN"), Currency::fromUnits(1000));
}

TEST_F(ThirdPartiesTest, AmountInFrancsIsPostedInEuroToAnEuroCustomer)
{
    DescTiers map;
    ReadThirdPartyRecord("E", "C", map);
    // Raw currency values carry four decimals: 6559570 is 655.957 F, which divided by 6.55957 is
    // exactly 100 E, added to the balance of 1000.
    Currency amount = Currency::fromRaw(6559570); // 655,957 F
    ASSERT_TRUE(AddToLinkedBalance("C", "E", "O'BRIEN", "", map, amount, Variant(), "F"));
    EXPECT_EQ(amount, Currency::fromUnits(100));
    EXPECT_EQ(balanceOf(*linkedAppState().DbAppE, "Client", "O'BRIEN"), Currency::fromUnits(1100));

    // With any master but the building trade's, the field is the currency's code.
    linkedAppState().CodeAppMaitre = "SABELLE";
    // Under the master SABELLE the contracts' currency field is the currency code, "F" for ABO1.
    ReadThirdPartyRecord("T", "C", map);
    amount = Currency::fromUnits(100);
    ASSERT_TRUE(AddToLinkedBalance("C", "T", "ABO1", "", map, amount, Variant(), "E"));
    // 100 E × 6.55957 = 655.957, rounded to the company's 2 decimals gives 655.96 (raw 6559600),
    // which is also the whole balance since ABO1 had none.
    EXPECT_EQ(amount, Currency::fromRaw(6559600)); // at the company's 2 decimals
    EXPECT_EQ(balanceOf(*linkedAppState().DbAppT, "Client", "ABO1"), Currency::fromRaw(6559600));
}

// The currency field says its kind whatever the master: the building trade's is the Euro flag,
// the contracts' a currency's code.
TEST_F(ThirdPartiesTest, ACustomersCurrencyFollowsItsOwnApplicationNotTheMaster)
{
    const struct {
        const char* master;
        const char* letter;
        const char* code;
        qint64 raw; // in the given currency
        const char* currency;
        qint64 posted; // in the customer's
        const char* table;
        qint64 balance;
    } cases[] = {
        { "OSTRAL", "T", "ABO1", 1000000, "E", 6559600, "Client", 6559600 }, // 100 E to a Franc customer
        { "KRALDEB", "E", "O'BRIEN", 6559570, "F", 1000000, "Client", 11000000 }, // 655,957 F to a Euro customer
        { "SABELLE", "E", "O'BRIEN", 1000000, "E", 1000000, "Client", 12000000 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.master) + " " + c.letter);
        linkedAppState().CodeAppMaitre = c.master;
        DescTiers map;
        ReadThirdPartyRecord(c.letter, "C", map);
        Currency amount = Currency::fromRaw(c.raw);
        ASSERT_TRUE(AddToLinkedBalance("C", c.letter, c.code, "", map, amount, Variant(), c.currency));
        EXPECT_EQ(amount, Currency::fromRaw(c.posted));
        auto& db = QString(c.letter) == "T" ? *linkedAppState().DbAppT : *linkedAppState().DbAppE;
        EXPECT_EQ(balanceOf(db, c.table, c.code), Currency::fromRaw(c.balance));
    }
}

// 24,5 F is 3,7350009 EUR: posted and given back, the nearest cent both ways.
TEST_F(ThirdPartiesTest, FrancsPostedAndGivenBackLeaveTheEuroBalanceAsItWas)
{
    DescTiers map;
    ReadThirdPartyRecord("E", "C", map);
    // -24.5 F then +24.5 F: each is 3.7350009 E, posted as 3.74, so the balance returns to 1000.
    for (const qint64 raw : { -245000, 245000 }) {
        Currency amount = Currency::fromRaw(raw);
        ASSERT_TRUE(AddToLinkedBalance("C", "E", "O'BRIEN", "", map, amount, Variant(), "F"));
        EXPECT_EQ(amount, Currency::fromRaw(raw < 0 ? -37400 : 37400));
    }
    EXPECT_EQ(balanceOf(*linkedAppState().DbAppE, "Client", "O'BRIEN"), Currency::fromUnits(1000));

    // Amounts finer than the company's cents, in the customer's own currency: the balance moves by
    // exactly the amount the caller is given back, which it keeps to post the reversal.
    for (const qint64 raw : { 100050, -100050, 3, 12345 }) {
        const Currency before = balanceOf(*linkedAppState().DbAppE, "Client", "O'BRIEN");
        Currency amount = Currency::fromRaw(raw);
        ASSERT_TRUE(AddToLinkedBalance("C", "E", "O'BRIEN", "", map, amount, Variant(), "E"));
        EXPECT_EQ(amount, fo::core::RoundDecimals(Currency::fromRaw(raw), 2)) << raw;
        EXPECT_EQ(balanceOf(*linkedAppState().DbAppE, "Client", "O'BRIEN") - before, amount) << raw;
    }
}

TEST_F(ThirdPartiesTest, MissingThirdPartyOrUnknownCurrencyPostsNothing)
{
    DescTiers map;
    ReadThirdPartyRecord("E", "F", map);
    Currency amount = Currency::fromUnits(5);
    // An unknown supplier and an unknown currency both answer false, leave the amount at 5 and
    // FOUR1's balance at 50. The transaction level is back to 0, so a refused post leaves no
    // transaction open.
    EXPECT_FALSE(AddToLinkedBalance("F", "E", "NOBODY", "", map, amount, Variant(), "E"));
    EXPECT_FALSE(AddToLinkedBalance("F", "E", "FOUR1", "", map, amount, Variant(), "USD"));
    EXPECT_EQ(amount, Currency::fromUnits(5));
    EXPECT_EQ(balanceOf(*linkedAppState().DbAppE, "Fournisseur", "FOUR1"), Currency::fromUnits(50));
    EXPECT_EQ(workspace().transactionLevel(), 0);
}

// A payment and the balance it changes live in two files written in one transaction.
TEST_F(ThirdPartiesTest, BalanceFollowsThePaymentTransaction)
{
    // A second reference to the company database, through which the payments are written and
    // counted.
    auto company = open(companyFolder + "Vestrel.mdb");
    auto& db = *linkedAppState().DbAppE;
    auto writePayment = [&](int units) {
        auto payments = company->OpenRecordset("Reglement", fo::dao::dbOpenTable);
        payments->AddNew();
        payments->setValue("TypeTiers", "F");
        payments->setValue("Code", "FOUR1");
        payments->setValue("Provapp", "E");
        payments->setValue("MontantDev", Currency::fromUnits(units));
        // The payment is written through UpdateRecord, within the transaction the test opened on
        // the shared workspace.
        ASSERT_EQ(fo::core::UpdateRecord(*payments), fo::core::WriteOk);
        DescTiers map;
        ReadThirdPartyRecord("E", "F", map);
        Currency amount = Currency::fromUnits(units);
        ASSERT_TRUE(AddToLinkedBalance("F", "E", "FOUR1", "", map, amount, Variant(), "E"));
        // AddToLinkedBalance opens and closes its own level inside the caller's, so the level is
        // still the test's 1.
        EXPECT_EQ(workspace().transactionLevel(), 1); // its own level is closed, the caller's is not
    };

    workspace().BeginTrans();
    writePayment(30);
    // The balance is already 80 inside the transaction; rolling back undoes both the balance and
    // the payment row.
    EXPECT_EQ(balanceOf(db, "Fournisseur", "FOUR1"), Currency::fromUnits(80));
    workspace().Rollback();
    EXPECT_EQ(balanceOf(db, "Fournisseur", "FOUR1"), Currency::fromUnits(50));
    EXPECT_EQ(count(*company, "SELECT Count(*) FROM Reglement"), 0);

    workspace().BeginTrans();
    writePayment(30);
    // Committing keeps both: a balance of 80 and one payment.
    workspace().CommitTrans();
    EXPECT_EQ(balanceOf(db, "Fournisseur", "FOUR1"), Currency::fromUnits(80));
    EXPECT_EQ(count(*company, "SELECT Count(*) FROM Reglement"), 1);
}

} // namespace
