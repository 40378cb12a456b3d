// The stored customer balances of a linked application recomputed from the due dates and payments.
#include "business/RecordServices.h"
#include "core/errors/ErrorServices.h"
#include "core/state/ProgramState.h"
#include "link/LinkedAppAccess.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "report/criteria/FreeReports.h"
#include "report/engine/ReportServices.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using fo::vb::Currency;

class CustomerBalancesTest : public ::testing::Test {
protected:
    // The profiles point into the temporary folder, and each message shown is recorded in `shown`
    // and answered with 1.
    void SetUp() override
    {
        fo::core::programState().applicationProfile = dir.filePath(QStringLiteral("Vestrel.ini"));
        fo::core::programState().companyProfile = dir.filePath(QStringLiteral("Ste.ini"));
        fo::business::recordServices() = {};
        fo::core::errorServices().showMessage = [this](const QString& text, const QString&, const QString&) {
            shown << text;
            return 1;
        };
        // Of the full structure, only the Echeance, Reglement and Lien tables are used to build
        // the company database.
        const QString folder = QStringLiteral(FO_SOURCE_DIR "/data/structure/");
        QString error;
        auto s = fo::dao::StructureReader::readFiles(
            { folder + "Vestrel.struct", folder + "fragments/Vestrel-business.struct" }, &error);
        ASSERT_TRUE(s) << error.toStdString();
        fo::dao::Structure lean;
        lean.name = s->name;
        for (const char* name : { "Echeance", "Reglement", "Lien" })
            lean.tables.push_back(*s->table(QLatin1String(name)));
        company = fo::dao::StructureBuilder::create(ws, dir.filePath("Vestrel.mdb"), lean);
        // The linked application's database gets its own Client table, with both Devise and
        // Monnaie columns.
        linked = ws.CreateDatabase(dir.filePath("Gestion.mdb"));
        fo::dao::TableDef client;
        client.Name = "Client";
        fo::dao::Field code("Code", fo::dao::dbText, 8);
        fo::dao::Field devise("Devise", fo::dao::dbText, 3);
        fo::dao::Field solde("solde", fo::dao::dbCurrency);
        // Some applications name the currency "Monnaie" ("L" among them): the table has both.
        fo::dao::Field monnaie("Monnaie", fo::dao::dbText, 3);
        client.Fields = { code, devise, monnaie, solde };
        fo::dao::Index key;
        key.Name = "Code";
        key.Fields = { { "Code", false } };
        key.Primary = key.Unique = true;
        client.Indexes = { key };
        linked->appendTableDef(client);
        // Balances start at 999, so a balance that was rewritten can be told apart from one left
        // as it was.
        linked->Execute("INSERT INTO Client (Code, Devise, solde) VALUES ('CLI1', 'E', 999)");
        linked->Execute("INSERT INTO Client (Code, Devise, solde) VALUES ('CLI2', 'E', 999)");
        fo::link::linkedAppState().DbAppG = linked;
        fo::business::recordServices().database = [this] { return company; };
        // CLI1 owes 100 plus 5 of interest and has paid 40, which gives a balance of 65. CLI2 has
        // no due date.
        company->Execute(
            "INSERT INTO Echeance (TypeTiers, Code, Provapp, provFic, NumGest, Numero, CodeDevise, "
            "MontantDev, MontantInteret, montantRglDev, DateE) VALUES ('C', 'CLI1', 'G', 'F', 'FA', 1, 'E', "
            "100, 5, 0, #02/10/2026#)");
        company->Execute(
            "INSERT INTO Reglement (TypeTiers, Code, Provapp, CodeDevise, MontantDev, montantpointe, DateR, "
            "FlAvoir, flrembourse, FlAcompte, FlImpaye, flProvCaisse) VALUES ('C', 'CLI1', 'G', 'E', 40, 0, "
            "#03/01/2026#, 0, 0, 0, 0, 0)");
    }
    void TearDown() override
    {
        fo::link::linkedAppState().DbAppG.reset();
        fo::business::recordServices() = {};
        fo::core::errorServices().showMessage = nullptr;
        fo::core::programState().applicationProfile.clear();
        fo::core::programState().companyProfile.clear();
    }
    // Reads the stored balance of one customer code from a snapshot of Client.
    Currency balanceOf(const char* code)
    {
        auto rs = linked->OpenRecordset(
            QStringLiteral("SELECT solde FROM Client WHERE Code = '%1'").arg(QLatin1String(code)),
            fo::dao::dbOpenSnapshot);
        return rs->value(0).toCurrency();
    }
    QTemporaryDir dir;
    fo::dao::Workspace ws;
    std::shared_ptr<fo::dao::Database> company;
    std::shared_ptr<fo::dao::Database> linked;
    QStringList shown;
};

// Stands on the due dates given, as a script walking a list of Echeance.
class RowScript : public fo::report::ReportScript {
public:
    std::vector<fo::vb::Variant> keys;
    bool run(fo::report::ReportEngine&, const QString&) override { return false; }
    std::vector<fo::vb::Variant> primaryKeyValues(const QString& table) override
    {
        return table.compare("Echeance", Qt::CaseInsensitive) == 0 ? keys : std::vector<fo::vb::Variant> {};
    }
};

TEST_F(CustomerBalancesTest, AnAmountFieldConvertsOnTheRowTheScriptStandsOn)
{
    using fo::vb::Variant;
    fo::business::recordServices().companyCurrency = [] { return QStringLiteral("F"); };
    RowScript script;
    fo::report::reportServices().script = &script;
    auto rs = company->OpenRecordset("SELECT NumEch FROM Echeance", fo::dao::dbOpenSnapshot);
    // The key of the only due date, which makes it the row the script stands on. The recordset is
    // released right after.
    script.keys = { rs->value(0) };
    rs.reset();
    // The due date is in Euro: read on its own row, its amount stays as it is.
    std::vector<Variant> args { Variant(), Variant(QStringLiteral("Echeance.MontantDev")) };
    fo::report::FreeReportHost libre;
    // With two arguments, the field's own value on that row is converted. Its currency is Euro, so
    // 100 stays 100.
    EXPECT_EQ(libre.FROMQELIMPR(fo::report::MsgConvertField, args).toCurrency(), Currency::fromUnits(100));
    // A value given (a statistic) converts with the row's currency too.
    args.push_back(Variant(Currency::fromUnits(30)));
    EXPECT_EQ(libre.FROMQELIMPR(fo::report::MsgConvertField, args).toCurrency(), Currency::fromUnits(30));
    // Without a row, the given value is taken as Francs of today; without either, the engine keeps its value.
    script.keys.clear();
    // With no current row, the extra value 30 is converted as Francs, and the expected result is
    // 4.57.
    EXPECT_EQ(libre.FROMQELIMPR(fo::report::MsgConvertField, args).toCurrency(), *Currency::parse(QStringLiteral("4.57")));
    args.pop_back();
    const Variant kept = libre.FROMQELIMPR(fo::report::MsgConvertField, args);
    // With neither a row nor a value, an empty string comes back, which leaves the engine's value
    // as it is.
    EXPECT_TRUE(kept.isString() && kept.toString().isEmpty());
    // The advanced window answers only the two-argument form.
    fo::report::FreeReportHost avancee;
    // The advanced window (fullHost false) answers the three-argument form with an empty value,
    // even when a row is current.
    avancee.fullHost = false;
    script.keys = { Variant(qint32(1)) };
    args.push_back(Variant(Currency::fromUnits(30)));
    EXPECT_TRUE(avancee.FROMQELIMPR(fo::report::MsgConvertField, args).toString().isEmpty());
    // Clears the pointer so the stack-local script is not used after this test.
    fo::report::reportServices().script = nullptr;
}

TEST_F(CustomerBalancesTest, EveryCustomerGetsItsBalance)
{
    // CLI1 gets 65 (100 + 5 - 40). CLI2 has no due dates and gets a zero balance instead of
    // keeping 999.
    EXPECT_TRUE(fo::report::UpdateCustomerBalances());
    EXPECT_EQ(balanceOf("CLI1"), Currency::fromUnits(65));
    EXPECT_EQ(balanceOf("CLI2"), Currency());
    EXPECT_TRUE(shown.isEmpty());
    // "L" shares the handle of "G" in this program's link table; its rows have no due dates.
    EXPECT_TRUE(fo::report::UpdateCustomerBalances(QStringLiteral("L"))) << shown.join('|').toStdString();
    EXPECT_EQ(balanceOf("CLI1"), Currency());
    // The call with "E" reports failure.
    EXPECT_FALSE(fo::report::UpdateCustomerBalances(QStringLiteral("E")));
}

TEST_F(CustomerBalancesTest, ARefusedWriteUndoesEveryRowWithOneMessage)
{
    // The second customer's write is refused: the first one's new balance is undone too.
    linked->connection().exec(
        QStringLiteral("CREATE TRIGGER %1.refuse BEFORE UPDATE ON Client WHEN NEW.Code = 'CLI2' "
                       "BEGIN SELECT RAISE(ABORT, 'refusé'); END")
            .arg(linked->schema()));
    // The whole update is undone: CLI1 keeps 999 even though its write came first, and one message
    // naming MAJCS is shown.
    EXPECT_FALSE(fo::report::UpdateCustomerBalances());
    EXPECT_EQ(balanceOf("CLI1"), Currency::fromUnits(999));
    EXPECT_EQ(balanceOf("CLI2"), Currency::fromUnits(999));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("MAJCS"))) << shown[0].toStdString();
}

TEST_F(CustomerBalancesTest, ABalanceThatCannotBeComputedIsNotWrittenAsZero)
{
    // Without Echeance no balance can be computed. Every customer keeps 999 and a single message
    // is shown.
    company->Execute("DROP TABLE Echeance");
    EXPECT_FALSE(fo::report::UpdateCustomerBalances());
    EXPECT_EQ(balanceOf("CLI1"), Currency::fromUnits(999));
    EXPECT_EQ(balanceOf("CLI2"), Currency::fromUnits(999));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("MAJCS"))) << shown[0].toStdString();
}

TEST_F(CustomerBalancesTest, AnApplicationWithoutCustomersUpdatesNothing)
{
    // With no Client table, the call returns false and shows no message.
    linked->Execute("DROP TABLE Client");
    EXPECT_FALSE(fo::report::UpdateCustomerBalances(QStringLiteral("G")));
    EXPECT_TRUE(shown.isEmpty());
}

} // namespace
