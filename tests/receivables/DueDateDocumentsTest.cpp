// Source documents read in the building-trade application: the reader, and the due date and
// payment filled from the document chosen in a document list.
#include "receivables/DueDateDocuments.h"

#include "ReceivablesFixture.h"
#include "link/CompanySettings.h"
#include "link/LinkedAppAccess.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/vb/DateTime.h"
#include "core/windows/ListWindowProtocol.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdSais.h"
#include "receivables/ClsReg.h"
#include "receivables/ui/FrmEchMaj.h"
#include "receivables/ui/ReceivablesInstall.h"

#include <QApplication>
#include <QLabel>

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::receivables;
using fo::vb::Currency;
using fo::vb::Variant;
using fotest::cur;

namespace {

// Each test gets a company database plus a linked application database built from its structure
// file, holding one invoice and one credit note.
class DueDateDocumentsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fotest::ReceivablesDatabase data { dir.path(), true };
    std::shared_ptr<fo::dao::Database> ostral;

    void SetUp() override
    {
        // Clearing the due-date hooks before and after each test keeps one test's hooks from
        // reaching the next.
        dueDateServices() = {};
        fotest::grantEveryReservation();
        QString error;
        // The structure comes from the source tree. A read failure stops the test and shows the
        // reader's error text.
        const auto s = fo::dao::StructureReader::readFiles({ QStringLiteral(FO_SOURCE_DIR "/data/linked/OSTRAL.struct") }, &error);
        ASSERT_TRUE(s) << error.toStdString();
        // The application's database is created in the temporary directory, so it disappears with
        // the test.
        ostral = fo::dao::StructureBuilder::create(data.ws, dir.filePath(QStringLiteral("OSTRAL.MDB")), *s);
        // Source documents are looked up through this shared handle. Resetting it later makes
        // every read fail.
        fo::link::linkedAppState().DbAppE = ostral;
        // The company's currency is the Euro, with 2 decimals.
        fo::link::companySettings().apply(QStringLiteral("Société"), QStringLiteral("E"), 2);
        // The reference holds a quote, so each lookup by reference must cope with it.
        invoice("FA'1", "DUP", 1200, false);
        // A credit note stored as a negative amount; it reads back as 300 with its credit flag
        // set.
        invoice("AV1", "DUP", -300, true);
    }
    void TearDown() override
    {
        // Released here so the next test starts without a linked database.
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
        // Whole currency units: 1200 becomes 1200.00, matching the fromUnits values in the checks.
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

// The reference, customer code, amount, kind name and currency all come from the invoice row.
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
    // A reference shaped to alter a query condition still finds no document.
    EXPECT_FALSE(read("F", "' OR ''='").found);
    // Kind "Q" has no map to a table, so nothing is read.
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
    // Application E, file F and customers give this list code. The window test reuses it in its
    // view type.
    EXPECT_EQ(ech.DocumentListCode(), QStringLiteral("FACEFC"));
    // A missing document returns false and leaves the reference empty instead of half-filling the
    // due date.
    EXPECT_FALSE(ech.InitFacture(QStringLiteral("ZZ")));
    EXPECT_TRUE(ech.vRefDoc().isEmpty());
    ASSERT_TRUE(ech.InitFacture(QStringLiteral("FA'1")));
    EXPECT_EQ(ech.vRefDoc(), QStringLiteral("FA'1"));
    // The management number is taken from the document's reference.
    EXPECT_EQ(ech.vNumGest(), QStringLiteral("FA'1"));
    EXPECT_EQ(ech.vCode(), QStringLiteral("DUP"));
    EXPECT_EQ(ech.vMtDev(), Currency::fromUnits(1200));
    EXPECT_EQ(ech.vMontantFacDev(), Currency::fromUnits(1200));
    EXPECT_EQ(ech.VFicNomEnclair(), QStringLiteral("Facture"));
    ech.setVModeP(QStringLiteral("C"));
    ech.setVDateE(Variant(fo::vb::DateSerial(2026, 2, 15)));
    // On failure the object's error text is printed.
    ASSERT_EQ(ech.Maj(), fo::business::MajWritten) << ech.Erreur().toStdString();
    // As the first due date in an empty table, it is numbered 1.
    EXPECT_EQ(ech.vNumero(), 1);
    // Read again, the due date finds its document in the application.
    ClsEch again;
    // Loaded again by its key, the due date fetches the document amount from the linked
    // application once more.
    ASSERT_TRUE(again.Init(ech.vNumEch()));
    EXPECT_EQ(again.vMontantFacDev(), Currency::fromUnits(1200));
    // An empty text means every check the fixture runs on the tables passes.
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
    // The credit note marks the payment as a credit and gives its positive amount, 300.
    EXPECT_TRUE(reg.vFlAvoir());
    EXPECT_EQ(reg.vMtDev(), Currency::fromUnits(300));
    EXPECT_EQ(reg.vCode(), QStringLiteral("DUP"));
    EXPECT_EQ(reg.vRefDoc(), QStringLiteral("AV1"));
    EXPECT_EQ(reg.vNumGest(), QStringLiteral("AV1"));
}

// A list that has one row chosen.
class ChosenRow final : public fo::core::ListWindow {
public:
    explicit ChosenRow(Variant id) : m_id(std::move(id)) { }
    Variant GetID(bool = false) override { return m_id; }
    std::vector<Variant> GetIDs(bool = false) override { return { m_id }; }
    long NbrSelect() const override { return 0; }
    long NbrTotal() override { return 1; }
    QByteArray GetSelection(int, int = 3) override { return {}; }
    Variant MoveFirst() override { return m_id; }
    Variant MoveNext() override { return {}; }
    Variant MovePrevious() override { return {}; }
    Variant MoveLast() override { return m_id; }
    bool isEOF() const override { return false; }
    bool isBOF() const override { return false; }
    void setAbsolutePosition(long) override { }
    int Delete() override { return 0; }
    int DeleteSelect() override { return 0; }
    void SynchroAff(bool) override { }
    void MajListe() override { }
    void MajLigne() override { }
    void AddWhere(const QString&, bool = false) override { }
    void AddWherePrincipal(const QString&) override { }
    bool IsMarque(const QByteArray&) const override { return false; }
    void Selectionne(bool = true, bool = false) override { }
    int DeselectionGlobale(bool) override { return 0; }
    fo::dao::Recordset* GetRcs() const override { return nullptr; }
    std::shared_ptr<fo::dao::Database> GetDb() const override { return nullptr; }
    QString GetType() const override { return {}; }
    QString GetTable() const override { return {}; }
    QString GetTitre() const override { return {}; }
    QString GetBoutons() const override { return {}; }
    fo::core::ListOwner* GetFeuille() const override { return nullptr; }
    QString GetNomFeuille() const override { return {}; }
    QString GetRequete() const override { return {}; }
    QString OrderBy() const override { return {}; }
    void setNoUnload(bool) override { }
    void setEditionEnCours(bool) override { }
    void setFlagModif(bool) override { }

private:
    Variant m_id;
};

// Adds the record services and list-window hooks that a real form needs, on top of the document
// fixture.
class DueDateDocumentWindowTest : public DueDateDocumentsTest {
protected:
    fo::forms::ScopedModalAnswers answers;
    // Each list the form asks to open is recorded here instead of being shown.
    std::vector<fo::core::DefListe> opened;

    void SetUp() override
    {
        DueDateDocumentsTest::SetUp();
        // Yielding runs pending events for at most 5 ms, so long record work does not block the
        // test's event loop.
        fo::business::recordServices().yield = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); };
        fo::business::recordServices().companyDecimals = [] { return 2; };
        fo::business::recordServices().companyCurrency = [] { return QStringLiteral("E"); };
        // The master application is the one whose database the fixture built.
        fo::link::linkedAppState().CodeAppMaitre = QStringLiteral("OSTRAL");
        InstallReceivablesWindows();
        // Answering true tells the form the list opened, though no window appears.
        fo::core::listWindowServices().openListWindow = [this](QWidget*, const fo::core::DefListe& list, int) {
            opened.push_back(list);
            return true;
        };
    }
    // Undoes the hooks of SetUp before the base fixture releases the linked database.
    void TearDown() override
    {
        fo::core::listWindowServices().openListWindow = {};
        fo::link::linkedAppState().CodeAppMaitre.clear();
        fo::business::recordServices().windows.clear();
        DueDateDocumentsTest::TearDown();
    }
};

TEST_F(DueDateDocumentWindowTest, F4OnTheDocumentOpensItsListAndTheChosenDocumentFillsTheOrigin)
{
    DueDateKeys keys;
    keys.provApp = QStringLiteral("E");
    keys.provFic = QStringLiteral("F");
    keys.typeTiers = QStringLiteral("C");
    ClsEch ech;
    ASSERT_TRUE(ech.Init(0, keys));
    FrmEchMaj w;
    w.SetCls(&ech);
    w.show();
    QApplication::setActiveWindow(&w);
    w.AfficheDonnees(1);

    // Emitting the search signal does what the F4 key does on the document field.
    emit w.Saisie[ech::Document]->recherche();
    ASSERT_EQ(opened.size(), 1u);
    const fo::core::DefListe list = opened.back();
    // The view type is the application code "E" followed by the list code "FACEFC".
    EXPECT_EQ(list.TypeVue, QStringLiteral("EFACEFC"));
    EXPECT_EQ(list.table, QStringLiteral("Facture"));
    EXPECT_EQ(list.Titre, QStringLiteral("Liste des ventes"));
    // The list reads from the linked application's database, not from the company's.
    EXPECT_EQ(list.NomDb, ostral->Name());
    // Horizontal buttons are the form of a selection list.
    EXPECT_TRUE(list.BoutonsHoriz) << "a selection list";
    ASSERT_NE(list.Feuille, nullptr);
    ChosenRow row(Variant(QStringLiteral("FA'1")));
    list.Feuille->FromQELListe(row, list.TypeVue, 0);
    // Lets the queued updates reach the form's fields before they are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Saisie[ech::Document]->text(), QStringLiteral("FA'1"));
    EXPECT_EQ(ech.vCode(), QStringLiteral("DUP"));
    EXPECT_EQ(ech.vMtDev(), Currency::fromUnits(1200));
    EXPECT_EQ(w.Saisie[ech::MontantDoc]->value().toCurrency(), Currency::fromUnits(1200));
    // Once a document sets the origin, the customer code can no longer be edited.
    EXPECT_FALSE(w.Saisie[ech::Code]->isEnabled()) << "the origin comes from the document";

    // The journal's list offers its create icon.
    emit w.Saisie[ech::Journal]->recherche();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened.back().TypeVue, QStringLiteral("LJOURN"));
    EXPECT_EQ(opened.back().IconCreerIndex, 2);
    // Detaches the object from the form before the form and then the object go out of scope.
    w.SetCls(nullptr);
}

// A due date past 2029 opened for a change of its label: the cursor passing through its date
// fields leaves both dates as they were, and the change is saved. A retention held long has its
// due date beyond the years two digits stand for today.
TEST_F(DueDateDocumentWindowTest, ADueDatePast2029KeepsItsDatesWhenItsLabelChanges)
{
    // A fixed "today" in December 2026 makes the reading of two-digit years repeatable, and both
    // 2031 and 2080 lie beyond 2029.
    fo::vb::FakeClock clock(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    fo::vb::ScopedClock scoped(clock);
    for (int year : { 2031, 2080 }) {
        SCOPED_TRACE(year);
        const QDate invoiceDay(year - 1, 12, 15), dueDay(year, 3, 31);
        const qint32 n = data.addDueDate(QStringLiteral("DUP"), cur("500"), QStringLiteral("FA%1").arg(year));
        // Dates go into the SQL literal as month/day/year between # signs.
        data.db->Execute(QStringLiteral("UPDATE Echeance SET Provapp = 'G', provFic = 'F', NumGest = 'FA%1', "
                                        "DateP = #%2#, DateE = #%3# WHERE NumEch = %4")
                             .arg(year)
                             .arg(invoiceDay.toString(QStringLiteral("MM/dd/yyyy")), dueDay.toString(QStringLiteral("MM/dd/yyyy")))
                             .arg(n));
        ClsEch ech;
        ASSERT_TRUE(ech.Init(n));
        FrmEchMaj w;
        w.SetCls(&ech);
        w.show();
        QApplication::setActiveWindow(&w);
        w.AfficheDonnees(0);
        // Focus moves into, out of and back through the date fields. Processing events after each
        // move lets every focus-out handler run.
        for (int field : { ech::DateE, ech::DateP, ech::Libelle, ech::DateE, ech::Libelle }) {
            w.Saisie[field]->setFocus();
            QApplication::processEvents();
        }
        // Only the label changes, then focus leaves it through a date field once more.
        w.Saisie[ech::Libelle]->setText(QStringLiteral("Situation 3"));
        w.Saisie[ech::DateP]->setFocus();
        QApplication::processEvents();
        // Any question the form asks now counts as a failure. It is answered with the button at
        // position 1 so the test can go on.
        fo::forms::ModalAnswers::setHandler([](QWidget* w) {
            ADD_FAILURE() << "asked: " << w->findChild<QLabel*>()->text().toStdString();
            return fo::forms::ModalAnswer::position(1).apply(w);
        });
        // Button 1 is clicked. The row read back below shows the new label saved with both dates
        // exactly as they were.
        w.Bouton_Click(1);
        EXPECT_EQ(data.messages, QStringList());
        auto rs = data.db->OpenRecordset(QStringLiteral("SELECT Libelle, DateP, DateE FROM Echeance WHERE NumEch = %1").arg(n),
            fo::dao::dbOpenSnapshot);
        EXPECT_EQ(rs->value(0).toString(), QStringLiteral("Situation 3"));
        EXPECT_EQ(fo::vb::toQDate(rs->value(1).dateValue()), invoiceDay);
        EXPECT_EQ(fo::vb::toQDate(rs->value(2).dateValue()), dueDay);
        w.SetCls(nullptr);
    }
}

} // namespace
