// Document maps, reading documents, conditions, settled amounts and the module's small helpers.
#include "LinkFixture.h"

#include "link/LinkHelpers.h"
#include "link/LinkedDocuments.h"

#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"

#include <utility>
#include <vector>

using namespace fo::link;
using fo::vb::Currency;
using fo::vb::DateSerial;
using fo::vb::Variant;

namespace {

using Values = std::vector<std::pair<QString, Variant>>;

// Adds one row through a table-type recordset, setting only the listed fields.
void addRow(fo::dao::Database& db, const QString& table, const Values& values)
{
    auto rs = db.OpenRecordset(table, fo::dao::dbOpenTable);
    rs->AddNew();
    for (const auto& [field, value] : values)
        rs->setValue(field, value);
    rs->Update();
}

class LinkedDocumentsTest : public linktest::LinkFixture {
protected:
    // Each linked application's database is copied into its own folder and stored in the link
    // state, where the code under test looks for it. The company is given currency "E" and 2
    // decimals, which the expectations below rely on (an entry without a voucher reads as "E").
    void SetUp() override
    {
        LinkFixture::SetUp();
        LinkedAppState& state = linkedAppState();
        state.DbAppC = open(makeLinked("COMPTA.MDB", "compta"));
        state.DbAppE = open(makeLinked("OSTRAL.MDB", "ostral"));
        state.DbAppT = open(makeLinked("ABONNEM.MDB", "abonne"));
        companySettings().apply("Société", "E", 2);
        // The company database goes into the data-access settings, where the settled-amount,
        // payment and list helpers read it; the fixture's TearDown closes it.
        fo::core::dataAccessSettings().companyDatabase = fo::core::OpenDatabase(companyFolder + "Vestrel.mdb");
    }

    // The document read through its map, positioned by its key.
    DescPiece read(const QString& letter, const QString& kind, const QString& type, fo::dao::Database& db,
        const Variant& key)
    {
        // LinkedDocumentSql fills the map for the letter, kind and type; the document's table is
        // then opened in table mode and sought on the key. A map whose key field is "Numero" is
        // sought on the index of that name, any other through the map's own index.
        // ReadLinkedFields fills map.Valeurs from the record found.
        DescPiece map;
        EXPECT_TRUE(LinkedDocumentSql(letter, kind, type, map));
        auto rs = db.OpenRecordset(map.TablePiece, fo::dao::dbOpenTable);
        rs->setIndex(map.ChampCle == "Numero" ? "Numero" : map.IndexPiece);
        rs->Seek("=", key);
        EXPECT_FALSE(rs->NoMatch());
        ReadLinkedFields(*rs, map);
        return map;
    }

    fo::dao::Database& company() { return *fo::core::dataAccessSettings().companyDatabase; }
};

TEST_F(LinkedDocumentsTest, BuildingTradeCreditNoteInEuroIsReadAsAPositiveCreditDocument)
{
    // A credit note of -120 flagged for Euro: read back, the amount is 120, the credit flag is set
    // and the currency is "E".
    addRow(*linkedAppState().DbAppE, "Facture",
        { { "Code", "AV001" }, { "CodeClient", "DUP" }, { "Nom", "Dupont" }, { "Date", Variant(DateSerial(2001, 3, 1)) },
            { "NetAPayer", Currency::fromUnits(-120) }, { "Avoir", Variant(true) }, { "CalculEuro", Variant(true) } });
    const DescPiece map = read("E", "F", "C", *linkedAppState().DbAppE, Variant(QString("AV001")));
    EXPECT_EQ(map.Valeurs.ValDevisePiece, "E");
    EXPECT_EQ(map.Valeurs.ValMontantPiece, Currency::fromUnits(120));
    EXPECT_TRUE(map.Valeurs.ValAvoir);
    EXPECT_EQ(map.Valeurs.ValTiersPiece, "DUP");
    EXPECT_EQ(map.Valeurs.ValCodePiece, "AV001");
}

TEST_F(LinkedDocumentsTest, AccountingEntryTakesItsCurrencyFromItsVoucherAndTheSignRule)
{
    // The entry's currency comes from its voucher row in Ecrent, and its credit flag from Sens
    // times Signe: 1 × -1 = -1 gives a credit. The amount is the one in the entry's own currency,
    // -328, read as 328.
    auto& c = *linkedAppState().DbAppC;
    // The voucher's key holds a quote: it reaches the currency query as a literal.
    addRow(c, "Ecrent", { { "piece", "P'1" }, { "Devise", "F" } });
    addRow(c, "Ecritures",
        { { "piece", "P'1" }, { "Reference", "R1" }, { "Compte", "411DUP" }, { "Date", Variant(DateSerial(2001, 2, 1)) },
            { "Montant", Currency::fromUnits(-50) }, { "DevMontant", Currency::fromUnits(-328) }, { "Sens", Variant(int16_t(1)) },
            { "Signe", Variant(int16_t(-1)) } });
    addRow(c, "Ecritures",
        { { "piece", "NONE" }, { "Reference", "R2" }, { "Compte", "411DUP" }, { "Date", Variant(DateSerial(2001, 2, 1)) },
            { "Montant", Currency::fromUnits(70) }, { "Sens", Variant(int16_t(1)) }, { "Signe", Variant(int16_t(1)) } });

    // The rows are found by Numero in the order they were added: 1 for the first, 2 for the
    // second.
    const DescPiece first = read("C", "E", "C", c, Variant(int32_t(1)));
    EXPECT_EQ(first.Valeurs.ValNumeroPiece, 1);
    EXPECT_EQ(first.Valeurs.ValDevisePiece, "F");
    EXPECT_EQ(first.Valeurs.ValMontantPiece, Currency::fromUnits(328));
    EXPECT_TRUE(first.Valeurs.ValAvoir);

    // No voucher: the company currency; no amount in its own currency: the company amount.
    const DescPiece second = read("C", "E", "C", c, Variant(int32_t(2)));
    // Sens 1 × Signe 1 = 1 is not a credit, and with no DevMontant the company amount of 70 is
    // used.
    EXPECT_EQ(second.Valeurs.ValDevisePiece, "E");
    EXPECT_EQ(second.Valeurs.ValMontantPiece, Currency::fromUnits(70));
    EXPECT_FALSE(second.Valeurs.ValAvoir);
}

// With CalculEuro false the document's currency is "F". A company amount of 100 E and a zero
// amount in the document's currency make the reader convert: 100 × 6.55957 = 655.957, which
// becomes 655.96 at two decimals.
TEST_F(LinkedDocumentsTest, AmountOnlyInTheCompanyCurrencyIsConvertedToTheDocumentCurrency)
{
    addRow(*linkedAppState().DbAppE, "Facture",
        { { "Code", "F1" }, { "CodeClient", "DUP" }, { "Date", Variant(DateSerial(2001, 3, 1)) },
            { "NetAPayer", Currency::fromUnits(0) }, { "CalculEuro", Variant(false) } });
    DescPiece map;
    ASSERT_TRUE(LinkedDocumentSql("E", "F", "C", map));
    // The map is changed after LinkedDocumentSql so that the amount fields point at known values
    // of the one row in the table.
    map.ChampMontant = "NetAPayer"; // stands for a company-currency field of 100
    auto rs = linkedAppState().DbAppE->OpenRecordset("Facture", fo::dao::dbOpenTable);
    // The table recordset opens on the only row, so Edit changes that row; MoveFirst puts it back
    // on it after Update.
    rs->Edit();
    rs->setValue("NetAPayer", Currency::fromUnits(100));
    rs->Update();
    rs->MoveFirst();
    map.ChampMontantDevise = "Avoir"; // a zero amount in the document's own currency
    ReadLinkedFields(*rs, map);
    EXPECT_EQ(map.Valeurs.ValDevisePiece, "F");
    EXPECT_EQ(map.Valeurs.ValMontantPiece, Currency::fromDouble(655.96));
}

// A condition is groups separated by "|", each made of terms separated by ";". It holds when every
// term of at least one group holds. For type F and -5, the first group fails on Type=A and the
// second holds (F, -5<0); for type A and -5, the first fails on -5>0 and the second on Type=F. An
// empty condition never holds, and a term may be an expression or a comparison of text ("F" <
// "G").
TEST_F(LinkedDocumentsTest, ConditionsHoldWhenAnyGroupHoldsEntirely)
{
    auto& t = *linkedAppState().DbAppT;
    struct Row {
        const char* type;
        int amount;
        const char* condition;
        bool expected;
    };
    const Row rows[] = {
        { "F", -5, "Type=A;NetAPayer>0|Type=F;NetAPayer<0", true },
        { "A", -5, "Type=A;NetAPayer>0|Type=F;NetAPayer<0", false },
        { "A", 5, "Type=A;NetAPayer>0|Type=F;NetAPayer<0", true },
        { "F", 5, "", false },
        { "F", 5, "NetAPayer=5", true },
        { "F", 5, "NetAPayer*NetAPayer=25", true },
        { "F", 5, "Type<G", true },
    };
    int n = 0;
    for (const Row& row : rows) {
        const QString code = QString("D%1").arg(++n);
        // The row is written through the field name NetApayer while the conditions say NetAPayer:
        // the test relies on field names ignoring case.
        addRow(t, "EnteteFacture", { { "Code", code }, { "Type", row.type }, { "NetApayer", Currency::fromUnits(row.amount) } });
        auto rs = t.OpenRecordset("EnteteFacture", fo::dao::dbOpenTable);
        rs->setIndex("Code");
        rs->Seek("=", Variant(code));
        EXPECT_EQ(MatchRecordConditions(*rs, row.condition), row.expected) << row.type << row.amount << row.condition;
    }
    auto rs = t.OpenRecordset("EnteteFacture", fo::dao::dbOpenTable);
    // A term naming a field the table lacks throws rather than evaluating as false.
    EXPECT_THROW(MatchRecordConditions(*rs, "Missing=1"), fo::vb::RuntimeError);
}

TEST_F(LinkedDocumentsTest, MapsOutsideTheTableEitherWarnOrStaySilent)
{
    // The map starts with a table name so the test can see that a refused combination leaves the
    // map as it was.
    DescPiece map;
    map.TablePiece = "kept";
    linkedAppState().MessageLien.clear();
    // T, D, C is refused silently even though warning is asked for: no message in the link state
    // and none shown.
    EXPECT_FALSE(LinkedDocumentSql("T", "D", "C", map, true));
    EXPECT_EQ(map.TablePiece, "kept");
    EXPECT_EQ(linkedAppState().MessageLien, "");
    EXPECT_TRUE(messages.isEmpty());

    // C, F, C is refused with a warning shown under the title "Lien Facture", naming the letter
    // and kind "CF".
    EXPECT_FALSE(LinkedDocumentSql("C", "F", "C", map, true));
    EXPECT_EQ(map.TablePiece, "kept");
    EXPECT_EQ(messages, QStringList { "Lien Facture|!#Version non compatible avec ce type d'application (CF)" });

    ASSERT_TRUE(LinkedDocumentSql("P", "C", "F", map));
    EXPECT_EQ(map.TablePiece, "CmdFou");
    EXPECT_EQ(map.SqlWhere, " CmdFou.EcheanceCreeDansFondra <> 0");
    ASSERT_TRUE(LinkedDocumentSql("C", "E", "F", map));
    // Supplier entries of the accounting are those on accounts starting 40 whose Sens times Signe
    // is -1 and whose Reference is not empty.
    EXPECT_EQ(map.SqlWhere, "Ecritures.compte like '40*' and (Ecritures.sens * ecritures.Signe) =-1 and Reference<>\"\" ");
}

TEST_F(LinkedDocumentsTest, SettledAmountsOfADocumentByEntryOrManagementNumber)
{
    // The answer is true when nothing is settled: row 2 settles 0 and answers true, rows 1 and 3
    // settle 10 and 5 and answer false. The rows differ by application, file, third-party type and
    // key, so each call below matches one row at most.
    addRow(company(), "Echeance",
        { { "TypeTiers", "C" }, { "Provapp", "C" }, { "provFic", "E" }, { "NumEcr", Variant(int32_t(1234)) },
            { "montantRglDev", Currency::fromUnits(10) } });
    addRow(company(), "Echeance",
        { { "TypeTiers", "C" }, { "Provapp", "E" }, { "provFic", "F" }, { "NumGest", "O'1" },
            { "montantRglDev", Currency::fromUnits(0) } });
    addRow(company(), "Echeance",
        { { "TypeTiers", "F" }, { "Provapp", "E" }, { "provFic", "F" }, { "NumGest", "O'1" },
            { "montantRglDev", Currency::fromUnits(5) } });

    EXPECT_EQ(SettledAmountsQuery("C", QString("E"), QString("C"), std::nullopt, 1234), false);
    // Leaving out the file and the third-party type still finds row 1: an absent filter is
    // dropped, not matched against Null.
    EXPECT_EQ(SettledAmountsQuery("C", std::nullopt, std::nullopt, std::nullopt, 1234), false);
    // For the same row, a sixth argument of 99 turns the answer to true.
    EXPECT_EQ(SettledAmountsQuery("C", QString("E"), QString("C"), std::nullopt, 1234, 99), true);
    EXPECT_EQ(SettledAmountsQuery("C", QString("E"), QString("C"), std::nullopt, 4321), true);
    EXPECT_EQ(SettledAmountsQuery("E", QString("F"), QString("C"), QString("O'1")), true);
    // Same management number as row 2, but type F finds row 3, whose 5 is settled.
    EXPECT_EQ(SettledAmountsQuery("E", QString("F"), QString("F"), QString("O'1")), false);
    EXPECT_EQ(SettledAmountsQuery("E", QString("F"), QString("F"), QString("o'1")), false) << "keys ignore case";

    // Without a company database the answer is an error, not "nothing settled".
    fo::core::CloseDatabase(fo::core::dataAccessSettings().companyDatabase);
    QString error;
    // The error text is filled, and the empty optional separates the error from either answer.
    EXPECT_EQ(SettledAmountsQuery("E", QString("F"), QString("C"), QString("X"), std::nullopt, std::nullopt, &error), std::nullopt);
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(LinkedDocumentsTest, ConversionDateOfPaymentsByMode)
{
    // Remittance 12 exists, dated 5 February; the payments below point at it, at a missing 13, or
    // at none (0).
    addRow(company(), "Remise", { { "Numero", Variant(int32_t(12)) }, { "Date", Variant(DateSerial(2001, 2, 5)) } });
    const Variant dateR(DateSerial(2001, 1, 10)), dateE(DateSerial(2001, 1, 20)), dateA(DateSerial(2001, 1, 5));
    struct Row {
        const char* name;
        const char* currency;
        const char* mode;
        int remittance;
        bool credit, unpaid;
        int conversionMode;
        Variant expected;
    };
    // With mode 2 the date depends on the payment: a remitted cheque takes its remittance's date,
    // a cheque with a missing or no remittance its due date, an unremitted credit note DateA, cash
    // ("E") and unpaid payments the payment date. Mode 0 always gives the payment date and mode 1
    // the due date in these rows.
    const Row rows[] = {
        { "remitted cheque", "E", "C", 12, false, false, 2, Variant(DateSerial(2001, 2, 5)) },
        { "remittance missing", "E", "C", 13, false, false, 2, dateE },
        { "not remitted", "E", "C", 0, false, false, 2, dateE },
        { "credit note not remitted", "E", "C", 0, true, false, 2, dateA },
        { "cash", "E", "E", 12, false, false, 2, dateR },
        { "unpaid", "E", "C", 12, false, true, 2, dateR },
        { "payment date", "E", "C", 0, false, false, 0, dateR },
        { "due date", "E", "C", 0, false, false, 1, dateE },
    };
    for (const Row& row : rows) {
        addRow(company(), "Reglement",
            { { "CodeDevise", row.currency }, { "ModeP", row.mode }, { "Numremise", Variant(int32_t(row.remittance)) },
                { "FlAvoir", Variant(row.credit) }, { "FlImpaye", Variant(row.unpaid) }, { "DateR", dateR },
                { "DateE", dateE }, { "DateA", dateA } });
        // Sorting by NumRgl descending puts the row just added first, so the recordset is
        // positioned on it.
        auto rs = company().OpenRecordset("SELECT * FROM Reglement ORDER BY NumRgl DESC", fo::dao::dbOpenSnapshot);
        EXPECT_EQ(ItemConversionDate(*rs, row.conversionMode).toDate(), row.expected.toDate()) << row.name;
    }
    // No currency, empty or never written (Null): today.
    for (const Variant& none : { Variant(QString()), Variant::null() }) {
        // With an empty or Null currency code the payment dates are ignored and today is returned.
        addRow(company(), "Reglement", { { "CodeDevise", none }, { "DateR", dateR } });
        auto rs = company().OpenRecordset("SELECT * FROM Reglement ORDER BY NumRgl DESC", fo::dao::dbOpenSnapshot);
        EXPECT_EQ(ItemConversionDate(*rs, 0).toDate(), fo::vb::Today());
    }
}

TEST(LinkHelpersTest, LineBreaksBecomeMarksAndLineFeedsStay)
{
    // A carriage return followed by a line feed becomes "@" plus the line feed, a lone carriage
    // return becomes "@", and a lone line feed stays: "a\r\nb\rc\nd" gives "a@\nb@c\nd".
    EXPECT_EQ(MarkLineBreaks("a\r\nb\rc\nd"), "a@\nb@c\nd");
    EXPECT_EQ(MarkLineBreaks(""), "");
}

TEST_F(LinkedDocumentsTest, NamesOfUsualBanksAndJournalsByCode)
{
    addRow(company(), "Journaux", { { "Code", "BQ1" }, { "Nom", "Banque principale" } });
    addRow(company(), "BqUsuelle", { { "Code", "CM" }, { "Nom", "Crédit Mutuel" } });
    struct Row {
        const char* list;
        Variant code;
        const char* name;
    };
    // LJOURN looks the code up in Journaux and LBQEUSU in BqUsuelle, ignoring case. A blank or
    // Null code, a code missing from the list's table, and a code of another list all give an
    // empty name, as does LTIERS for BQ1.
    const Row rows[] = {
        { "LJOURN", Variant(QString("BQ1")), "Banque principale" },
        { "LJOURN", Variant(QString("bq1")), "Banque principale" },
        { "LJOURN", Variant(QString("  ")), "" },
        { "LJOURN", Variant(), "" },
        { "LJOURN", Variant(QString("XX")), "" },
        { "LBQEUSU", Variant(QString("CM")), "Crédit Mutuel" },
        { "LBQEUSU", Variant(QString("BQ1")), "" },
        { "LTIERS", Variant(QString("BQ1")), "" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(ListCodeName(row.list, row.code), QString(row.name)) << row.list;
}

TEST_F(LinkedDocumentsTest, CurrencyNameAndSymbolFromTheCompanyTable)
{
    addRow(company(), "DeviseE", { { "Code", "USD" }, { "Nom", "Dollar" }, { "Symbole", "$" } });
    QString name = "x", symbol = "y";
    // Both outputs are overwritten: a known code gives the table's name and symbol, and an unknown
    // one empties them, even after an earlier call filled them.
    CurrencyNameAndSymbol("USD", name, symbol);
    EXPECT_EQ(name + symbol, "Dollar$");
    CurrencyNameAndSymbol("ZZZ", name, symbol);
    EXPECT_EQ(name + symbol, "");
}

} // namespace
