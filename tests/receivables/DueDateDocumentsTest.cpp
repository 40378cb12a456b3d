// Source documents read in the building-trade application: the reader, and the due date and
// payment filled from the document chosen in a document list.
#include "receivables/DueDateDocuments.h"

#include "ReceivablesFixture.h"
#include "link/CompanySettings.h"
#include "link/LinkedAppAccess.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/vb/DateTime.h"
#include "receivables/ClsReg.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::receivables;
using fo::vb::Currency;
using fo::vb::Variant;
using fotest::cur;

namespace {

class DueDateDocumentsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fotest::ReceivablesDatabase data { dir.path(), true };
    std::shared_ptr<fo::dao::Database> ostral;

    void SetUp() override
    {
        dueDateServices() = {};
        dueDateServices().reserveRecord = [](int, qint64, const std::vector<int>&) { return QString(); };
        dueDateServices().releaseRecord = [](int, qint64) {};
        QString error;
        const auto s = fo::dao::StructureReader::readFiles({ QStringLiteral(FO_SOURCE_DIR "/data/linked/OSTRAL.struct") }, &error);
        ASSERT_TRUE(s) << error.toStdString();
        ostral = fo::dao::StructureBuilder::create(data.ws, dir.filePath(QStringLiteral("OSTRAL.MDB")), *s);
        fo::link::linkedAppState().DbAppE = ostral;
        fo::link::companySettings().apply(QStringLiteral("Société"), QStringLiteral("E"), 2);
        invoice("FA'1", "DUP", 1200, false);
        invoice("AV1", "DUP", -300, true);
    }
    void TearDown() override
    {
        fo::link::linkedAppState().DbAppE.reset();
        dueDateServices() = {};
    }

    void invoice(const char* code, const char* customer, int amount, bool credit)
    {
        auto rs = ostral->OpenRecordset(QStringLiteral("Facture"), fo::dao::dbOpenTable);
        rs->AddNew();
        rs->setValue(QStringLiteral("Code"), Variant(QString::fromUtf8(code)));
        rs->setValue(QStringLiteral("CodeClient"), Variant(QString::fromUtf8(customer)));
        rs->setValue(QStringLiteral("Date"), Variant(fo::vb::DateSerial(2026, 1, 15)));
        rs->setValue(QStringLiteral("NetAPayer"), Variant(Currency::fromUnits(amount)));
        rs->setValue(QStringLiteral("Avoir"), Variant(credit));
        rs->setValue(QStringLiteral("CalculEuro"), Variant(true));
        rs->Update();
    }

    static SourceDocument read(const char* kind, const char* number)
    {
        return ReadSourceDocument(QStringLiteral("E"), QString::fromUtf8(kind), QStringLiteral("C"),
            QString::fromUtf8(number), 0, QString::fromUtf8(number), true);
    }
};

TEST_F(DueDateDocumentsTest, DocumentsAreReadByTheirReferenceThroughTheMap)
{
    const SourceDocument d = read("F", "FA'1");
    ASSERT_TRUE(d.found);
    EXPECT_EQ(d.amount, Currency::fromUnits(1200));
    EXPECT_EQ(d.reference, QStringLiteral("FA'1"));
    EXPECT_EQ(d.code, QStringLiteral("DUP"));
    EXPECT_EQ(d.kindName, QStringLiteral("Facture"));
    EXPECT_EQ(d.currency, QStringLiteral("E"));
    EXPECT_FALSE(d.credit);
    EXPECT_TRUE(read("F", "AV1").credit);
    EXPECT_EQ(read("F", "AV1").amount, Currency::fromUnits(300));
    // Not found: no such document, a kind without a map, the application's database closed.
    EXPECT_FALSE(read("F", "ZZ").found);
    EXPECT_FALSE(read("F", "' OR ''='").found);
    EXPECT_FALSE(read("Q", "FA'1").found);
    fo::link::linkedAppState().DbAppE.reset();
    EXPECT_FALSE(read("F", "FA'1").found);
}

TEST_F(DueDateDocumentsTest, TheChosenDocumentFillsANewDueDate)
{
    DueDateKeys keys;
    keys.provApp = QStringLiteral("E");
    keys.provFic = QStringLiteral("F");
    keys.typeTiers = QStringLiteral("C");
    ClsEch ech;
    ASSERT_TRUE(ech.Init(0, keys));
    EXPECT_EQ(ech.DocumentListCode(), QStringLiteral("FACEFC"));
    EXPECT_FALSE(ech.InitFacture(QStringLiteral("ZZ")));
    EXPECT_TRUE(ech.vRefDoc().isEmpty());
    ASSERT_TRUE(ech.InitFacture(QStringLiteral("FA'1")));
    EXPECT_EQ(ech.vRefDoc(), QStringLiteral("FA'1"));
    EXPECT_EQ(ech.vNumGest(), QStringLiteral("FA'1"));
    EXPECT_EQ(ech.vCode(), QStringLiteral("DUP"));
    EXPECT_EQ(ech.vMtDev(), Currency::fromUnits(1200));
    EXPECT_EQ(ech.vMontantFacDev(), Currency::fromUnits(1200));
    EXPECT_EQ(ech.VFicNomEnclair(), QStringLiteral("Facture"));
    ech.setVModeP(QStringLiteral("C"));
    ech.setVDateE(Variant(fo::vb::DateSerial(2026, 2, 15)));
    ASSERT_EQ(ech.Maj(), fo::business::MajWritten) << ech.Erreur().toStdString();
    EXPECT_EQ(ech.vNumero(), 1);
    // Read again, the due date finds its document in the application.
    ClsEch again;
    ASSERT_TRUE(again.Init(ech.vNumEch()));
    EXPECT_EQ(again.vMontantFacDev(), Currency::fromUnits(1200));
    EXPECT_EQ(data.invariants({}), QString());
}

TEST_F(DueDateDocumentsTest, TheChosenCreditNoteFillsAPayment)
{
    ClsReg reg;
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    keys.provApp = QStringLiteral("E");
    keys.provFic = QStringLiteral("F");
    ASSERT_TRUE(reg.Init(0, keys));
    EXPECT_EQ(reg.DocumentListCode(), QStringLiteral("FACEFC"));
    EXPECT_FALSE(reg.InitFacture(QStringLiteral("ZZ")));
    ASSERT_TRUE(reg.InitFacture(QStringLiteral("AV1")));
    EXPECT_TRUE(reg.vFlAvoir());
    EXPECT_EQ(reg.vMtDev(), Currency::fromUnits(300));
    EXPECT_EQ(reg.vCode(), QStringLiteral("DUP"));
    EXPECT_EQ(reg.vRefDoc(), QStringLiteral("AV1"));
    EXPECT_EQ(reg.vNumGest(), QStringLiteral("AV1"));
}

} // namespace
