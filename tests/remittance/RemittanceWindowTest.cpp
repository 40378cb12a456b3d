// The remittance windows as the main menu reaches them: the parameters window opened by name,
// its checks, the selection grid, the remittance and the number offered next.
#include "RemittanceFixture.h"

#include "app/shared/SharedUtilityServices.h"
#include "app/startup/ui/NamedWindows.h"
#include "grid/Scroll.h"
#include "grid/ui/ScrollWidget.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdSais.h"
#include "remittance/ui/AnomalyList.h"
#include "remittance/ui/DocumentAnswers.h"
#include "remittance/ui/FrmRemi2.h"
#include "remittance/ui/FrmRemiBqe.h"
#include "remittance/ui/RemittanceInstall.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <utility>

using namespace fo::remittance;
using fo::forms::ModalAnswer;
using fo::forms::ModalAnswers;

namespace {

// Each test gets a fresh database in a temporary folder, an empty window registry, reset
// remittance services, newly installed remittance windows and a third-party lookup. The helpers
// below drive the windows by name and answer every modal they raise.
class RemittanceWindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Root folder for the written files: open() points the medium field at its "medium" subfolder,
    // and the tests read LCR.BNQ and VIREMENT.BDF from there.
    QTemporaryDir medium;
    std::unique_ptr<fotest::RemittanceDatabase> data;
    // Label texts of every modal that is not the selection window, gathered by answerAll; tests
    // look for a message in them joined with '|'.
    QStringList messages;

    void SetUp() override
    {
        // The database is built in the temporary folder and gets a bank journal before the bills
        // window's bank preference is set to BQ1, the value the first test reads back in field 1.
        data = std::make_unique<fotest::RemittanceDatabase>(dir.path(), true);
        fotest::addBankJournal(*data->db);
        data->prefs[QStringLiteral("BQUECL")] = QStringLiteral("BQ1");
        // The registry and the services are emptied before InstallRemittanceWindows, so a window
        // or lookup left by an earlier test cannot answer in this one.
        fo::app::NamedWindowRegistry::instance().clear();
        remittanceServices() = {};
        // No anomaly handler by default; the bad-key test installs one that captures the lines.
        setAnomalyListWindow({});
        InstallRemittanceWindows();
        // The lookup uses only the third argument, the code, so payment CLI1 is named "Client
        // CLI1" (written "CLIENT CLI1" in the bills file). Phone and family are fixed values that
        // the document test reads back.
        remittanceServices().thirdParties = [](const QString&, const QString&, const QString& code,
                                                const QString&) -> std::optional<ThirdPartyName> {
            ThirdPartyName t;
            t.nom = QStringLiteral("Client ") + code;
            t.cp = QStringLiteral("69000");
            t.ville = QStringLiteral("Lyon");
            t.telephone = QStringLiteral("04 78 00 00 00");
            t.famille = QStringLiteral("BTP");
            return t;
        };
    }
    // Clearing the registry again keeps windows opened by name from outliving their test's
    // database.
    void TearDown() override { fo::app::NamedWindowRegistry::instance().clear(); }

    // Opens the parameters window by name with TypeModeP and TypeRem as given. It returns null
    // when the registry gives nothing or a widget of another type, since qobject_cast yields
    // nullptr then.
    FrmRemiBqe* open(const char* mode, const char* kind)
    {
        QWidget* w = fo::app::NamedWindowRegistry::instance().open(nullptr, QStringLiteral("FrmRemiBqe"),
            { { QStringLiteral("TypeModeP"), QLatin1String(mode) }, { QStringLiteral("TypeRem"), QLatin1String(kind) } });
        auto* window = qobject_cast<FrmRemiBqe*>(w);
        // The medium field is set only on a real window, so a null result stays a plain ASSERT
        // failure in the test.
        if (window)
            window->Saisie(6)->setText(medium.path() + QStringLiteral("/medium"));
        return window;
    }

    // Every message answered by its first button and noted; the selection window marks every
    // row and validates.
    void answerAll(std::function<void(FrmRemi2&)> inSelection)
    {
        // The selection window runs the test's callback and is then closed if still shown, so even
        // an empty callback ends the selection. Every other modal has its non-empty labels noted
        // and is answered by its first button.
        ModalAnswers::setHandler([this, inSelection](QWidget* w) {
            if (auto* remi2 = qobject_cast<FrmRemi2*>(w)) {
                inSelection(*remi2);
                if (remi2->isVisible())
                    remi2->close();
                return true;
            }
            const auto labels = w->findChildren<QLabel*>();
            for (QLabel* l : labels)
                if (!l->text().isEmpty())
                    messages << l->text();
            return ModalAnswer::position(1).apply(w);
        });
    }
};

// Three payments, of which only two are on bank BQ1: the default one and one of 1234.5. The total
// 1 334,50 shows the default amount is 100 (1334.50 − 1234.50).
TEST_F(RemittanceWindowTest, BillsRemittedFromTheMenuWindow)
{
    const qint32 a = data->addPayment({});
    fotest::Payment other;
    other.amount = "1234.5";
    const qint32 b = data->addPayment(other);
    fotest::Payment otherBank;
    otherBank.journal = "BQ2";
    // Payment c is on journal BQ2, not the window's bank BQ1, so it is not listed: two rows, and
    // its NumRemise stays 0.
    const qint32 c = data->addPayment(otherBank);

    fo::forms::ScopedModalAnswers answers;
    // A value of -1 shows the selection window was never reached.
    int rows = -1;
    QString caption, total;
    answerAll([&](FrmRemi2& w) {
        rows = w.rowCount();
        w.Selection();
        caption = w.windowTitle();
        if (auto* label = w.findChild<QLabel*>(QStringLiteral("Total")))
            total = label->text();
        w.Valider();
    });
    // Mode L with kind E opens the bills-at-discount window; the next number offered is 1 because
    // no remittance exists yet.
    QPointer<FrmRemiBqe> window = open("L", "E");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("LCR - Remise en banque à l'escompte"));
    EXPECT_EQ(window->Saisie(1)->text(), QStringLiteral("BQ1"));
    EXPECT_EQ(window->NumRem(), 1);
    window->Valider();

    EXPECT_EQ(rows, 2);
    EXPECT_EQ(caption.toStdString(), "Remise de L.C.R. ( 2 Sélections ) ");
    // The total as the amounts of the grid show: grouped, with the company's decimals.
    EXPECT_EQ(total.toStdString(), "Montant total sélectionné : 1 334,50");
    EXPECT_EQ(data->field(a, "NumRemise").toLong(), 1);
    EXPECT_EQ(data->field(b, "NumRemise").toLong(), 1);
    EXPECT_EQ(data->field(c, "NumRemise").toLong(), 0);
    QFile file(medium.path() + QStringLiteral("/medium/LCR.BNQ"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Four records of 160 bytes each.
    EXPECT_EQ(file.size(), 4 * 160);
    EXPECT_TRUE(file.readAll().contains("CLIENT CLI1"));
    // Once remittance 1 is written, the same window offers 2.
    EXPECT_EQ(window->NumRem(), 2);
    // Every modal raised was met by the handler.
    EXPECT_EQ(ModalAnswers::unanswered(), 0);
    window->close();
}

// A supplier transfer with the Banque de France layout switched on: the same window is validated
// twice, before and after the remitter's code is set.
TEST_F(RemittanceWindowTest, TransfersInTheBanqueDeFranceLayout)
{
    data->prefs[QStringLiteral("BQUEFV")] = QStringLiteral("BQ1");
    data->prefs[QStringLiteral("BF_ACTIV")] = QStringLiteral("O");
    fotest::Payment supplier;
    supplier.modeP = "V";
    supplier.typeTiers = "F";
    supplier.code = "FOU1";
    const qint32 a = data->addPayment(supplier);

    fo::forms::ScopedModalAnswers answers;
    answerAll([](FrmRemi2& w) {
        w.Selection();
        w.Valider();
    });
    QPointer<FrmRemiBqe> window = open("V", "");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle().toStdString(), "Remise en banque - Virements");
    // Without the remitter's code nothing is written.
    window->Valider();
    EXPECT_TRUE(messages.join(QLatin1Char('|')).contains(QStringLiteral("code remettant")));
    EXPECT_EQ(data->field(a, "NumRemise").toLong(), 0);

    // The preference is read when validating, not when the window opens, since the already open
    // window now succeeds.
    data->prefs[QStringLiteral("BF_CODE")] = QStringLiteral("AB121234567");
    window->Valider();
    EXPECT_EQ(data->field(a, "NumRemise").toLong(), 1);
    QFile file(medium.path() + QStringLiteral("/medium/VIREMENT.BDF"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Three 240-byte records; the checks below look at the second record, starting at byte 240.
    ASSERT_EQ(bytes.size(), 3 * 240);
    EXPECT_EQ(bytes.mid(240, 2), QByteArray("04"));
    EXPECT_EQ(bytes.mid(240 + 8, 2), QByteArray("20"));
    // The first four characters of BF_CODE appear at offset 31 of the second record.
    EXPECT_EQ(bytes.mid(240 + 31, 4), QByteArray("AB12"));
    EXPECT_EQ(bytes.mid(240 + 98, 11).trimmed(), QByteArray("CLIENT FOU1"));
    window->close();
}

// The selection of bills and of transfers, whose grids are the widest: every shown column lies
// inside the grid, and a bank's long name fits its column.
TEST_F(RemittanceWindowTest, TheSelectionShowsEveryColumnWholeAndALongDomiciliation)
{
    data->prefs[QStringLiteral("BQUEFV")] = QStringLiteral("BQ1");
    data->addPayment({});
    fotest::Payment transfer;
    transfer.modeP = "V";
    transfer.typeTiers = "F";
    transfer.code = "FOU1";
    data->addPayment(transfer);
    // The update has no WHERE, so both payments carry the long name.
    const QString bank = QStringLiteral("CCM SCHILTIGHEIM");
    data->db->Execute(QStringLiteral("UPDATE Reglement SET Domi = '%1'").arg(bank));

    fo::forms::ScopedModalAnswers answers;
    QStringList cut;
    int selections = 0;
    answerAll([&](FrmRemi2& w) {
        ++selections;
        // Pending events run before column widths and the grid's picture width are measured.
        QApplication::processEvents();
        fo::grid::Scroll& grid = w.grid()->scroll();
        int right = 0;
        // Columns are numbered from 1; only shown columns add their Largeur to the right edge
        // compared with pictureWidth.
        for (int i = 1; i <= grid.NbCol(); ++i)
            if (const fo::grid::Colonne* c = grid.Col(i); c && c->isShown())
                right += c->Largeur;
        if (right > grid.pictureWidth())
            cut << QStringLiteral("%1: columns %2 wide in %3").arg(w.windowTitle()).arg(right).arg(grid.pictureWidth());
        const fo::grid::Colonne* domi = grid.GetCol(QStringLiteral("DOMI"));
        // The DOMI column must be strictly wider than the bank name's advance in the grid's font;
        // a missing DOMI column also counts as cut.
        if (!domi || domi->Largeur <= w.grid()->fontMetrics().horizontalAdvance(bank))
            cut << w.windowTitle() + QStringLiteral(": DOMI");
    });
    // The callback never validates, so nothing is remitted; each mode only has to reach its
    // selection once, which makes selections 2.
    for (const auto& [mode, kind] : { std::pair { "L", "E" }, std::pair { "V", "" } }) {
        SCOPED_TRACE(mode);
        QPointer<FrmRemiBqe> window = open(mode, kind);
        ASSERT_TRUE(window);
        window->Valider();
        window->close();
    }
    EXPECT_EQ(selections, 2);
    EXPECT_EQ(cut, QStringList()) << cut.join('\n').toStdString();
}

// Rubric queries are asked after the selection validates, so remittance 1 and payment a's values
// are in place. Rubric 1 alone gives the file name; rubrics 32, 42 and 65 with the payment's
// number give name, phone and family.
TEST_F(RemittanceWindowTest, TheDocumentAsksForTheRemittanceAndItsPayments)
{
    const qint32 a = data->addPayment({});
    fo::forms::ScopedModalAnswers answers;
    std::vector<fo::vb::Variant> condition, name, fileName, phone, family, converted;
    answerAll([&](FrmRemi2& w) {
        w.Selection();
        w.Valider();
        std::vector<fo::vb::Variant> none;
        condition = { w.FROMQELIMPR(fo::report::MsgListCondition, none) };
        std::vector<fo::vb::Variant> item1 { fo::vb::Variant(qint32(1)) };
        fileName = { w.FROMQELIMPR(fo::report::MsgRubricValue, item1) };
        std::vector<fo::vb::Variant> item32 { fo::vb::Variant(qint32(32)), fo::vb::Variant(a) };
        name = { w.FROMQELIMPR(fo::report::MsgRubricValue, item32) };
        std::vector<fo::vb::Variant> item42 { fo::vb::Variant(qint32(42)), fo::vb::Variant(a) };
        phone = { w.FROMQELIMPR(fo::report::MsgRubricValue, item42) };
        std::vector<fo::vb::Variant> item65 { fo::vb::Variant(qint32(65)), fo::vb::Variant(a) };
        family = { w.FROMQELIMPR(fo::report::MsgRubricValue, item65) };
        std::vector<fo::vb::Variant> rubric { fo::vb::Variant(qint16(9)), fo::vb::Variant(fo::vb::Currency::fromUnits(100)) };
        converted = { w.FROMQELIMPR(fo::report::MsgConvertRubric, rubric) };
    });
    QPointer<FrmRemiBqe> window = open("L", "E");
    ASSERT_TRUE(window);
    window->Valider();
    ASSERT_FALSE(condition.empty());
    // The condition begins with a blank.
    EXPECT_EQ(condition[0].toString().toStdString(), " Remise.Numero = 1");
    EXPECT_EQ(fileName[0].toString().toStdString(), "LCR.BNQ");
    EXPECT_EQ(name[0].toString().toStdString(), "Client CLI1");
    EXPECT_EQ(phone[0].toString().toStdString(), "04 78 00 00 00");
    EXPECT_EQ(family[0].toString().toStdString(), "BTP");
    // A Euro company's amounts in Francs.
    EXPECT_EQ(converted[0].currencyValue(), *fo::vb::Currency::parse(u"655.96"));
    window->close();
}

// A bare combo filled without preferences offers only E. With EDIT02 at O, the window's choice 8
// shows its button and offers a second item, R.
TEST_F(RemittanceWindowTest, ParametersWindowOffersPreferencesAndTheAllowedOutputs)
{
    QComboBox plain;
    FillOutputChoice(&plain);
    ASSERT_EQ(plain.count(), 1);
    EXPECT_EQ(plain.itemData(0).toString(), QStringLiteral("E"));
    fo::app::sharedUtilityServices().getPref
        = [](const QString& id) { return id == QLatin1String("EDIT02") ? QStringLiteral("O") : QString(); };
    QPointer<FrmRemiBqe> window = open("L", "E");
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->Bouton(8));
    ASSERT_EQ(window->Choix(8)->count(), 2);
    EXPECT_EQ(window->Choix(8)->itemData(1).toString(), QStringLiteral("R"));
    window->close();
    // getPref is shared across tests, so it is reset here.
    fo::app::sharedUtilityServices().getPref = {};
}

// Payment b's DOMI is set to 'Autre' while the first row keeps an empty one. Copying from row 1
// fails, since there is no row above; from row 2 it succeeds and overwrites 'Autre' with the empty
// value.
TEST_F(RemittanceWindowTest, CtrlLCopiesTheCellAbove)
{
    data->addPayment({});
    const qint32 b = data->addPayment({});
    data->db->Execute(QStringLiteral("UPDATE Reglement SET Domi = 'Autre' WHERE NumRgl = %1").arg(b));
    fo::forms::ScopedModalAnswers answers;
    bool first = true, copied = false;
    QString domi;
    answerAll([&](FrmRemi2& w) {
        fo::grid::Scroll& s = w.grid()->scroll();
        s.setCurlig(1);
        s.setCurcol(QStringLiteral("DOMI"));
        first = w.CopyCellAbove();
        s.setCurlig(2);
        copied = w.CopyCellAbove();
        domi = s.DonneeL(2, QStringLiteral("DOMI")).toString();
    });
    QPointer<FrmRemiBqe> window = open("L", "E");
    ASSERT_TRUE(window);
    window->Valider();
    EXPECT_FALSE(first);
    EXPECT_TRUE(copied);
    EXPECT_EQ(domi, QString());
    window->close();
}

TEST_F(RemittanceWindowTest, ATakenNumberIsRefusedAndProposedAgain)
{
    // With remittance 4 already in the table, the cheque window offers 5.
    data->db->Execute(QStringLiteral("INSERT INTO Remise (Numero) VALUES (4)"));
    fo::forms::ScopedModalAnswers answers;
    // The selection is never expected here; the callback only keeps the handler complete.
    answerAll([](FrmRemi2&) { });
    QPointer<FrmRemiBqe> window = open("C", "S");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle().toStdString(), "Remise en banque de chèques sur place");
    EXPECT_EQ(window->NumRem(), 5);
    window->setNumRem(4);
    // Emitting lostFocus runs the number check at once; after each refusal the field returns to
    // the offered 5.
    emit window->Saisie(0)->lostFocus();
    EXPECT_TRUE(messages.join(QLatin1Char('|')).contains(QStringLiteral("La remise Numéro 4 existe déjà.")));
    EXPECT_EQ(window->NumRem(), 5);
    window->setNumRem(0);
    emit window->Saisie(0)->lostFocus();
    EXPECT_TRUE(messages.join(QLatin1Char('|')).contains(QStringLiteral("Le numéro de remise doit être renseigné.")));
    EXPECT_EQ(window->NumRem(), 5);
    // A cheque remittance has no medium.
    EXPECT_TRUE(window->Saisie(6)->isHidden());
    window->close();
}

// The selection validates without marking any row, so no payment is numbered and no Remise row is
// created.
TEST_F(RemittanceWindowTest, NoMarkedRowRemitsNothing)
{
    const qint32 a = data->addPayment({});
    fo::forms::ScopedModalAnswers answers;
    answerAll([](FrmRemi2& w) { w.Valider(); });
    QPointer<FrmRemiBqe> window = open("L", "E");
    ASSERT_TRUE(window);
    window->Valider();
    EXPECT_TRUE(messages.join(QLatin1Char('|')).contains(
        QStringLiteral("Aucun règlement n'a été sélectionné pour être remis en banque.")))
        << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(data->field(a, "NumRemise").toLong(), 0);
    EXPECT_EQ(data->count(QStringLiteral("SELECT Count(*) FROM Remise")), 0);
    window->close();
}

// CheckParameters is called directly, without Valider, so each refusal is checked without writing
// anything. A refusal carries its text in second; an empty bank gives first equal to 1.
TEST_F(RemittanceWindowTest, ChecksRefuseBeforeAnythingIsWritten)
{
    fo::forms::ScopedModalAnswers answers;
    answerAll([](FrmRemi2&) { });
    QPointer<FrmRemiBqe> window = open("L", "E");
    ASSERT_TRUE(window);
    window->Saisie(1)->setText(QStringLiteral("ZZ"));
    EXPECT_EQ(window->CheckParameters()->second.toStdString(), "!#La banque ZZ n'existe pas");
    window->Saisie(1)->clear();
    EXPECT_EQ(window->CheckParameters()->first, 1);
    // Journal CA1 is added with its flag set, and choosing it as the bank is refused with a
    // different message from the unknown ZZ.
    fotest::addBankJournal(*data->db, "CA1", true);
    window->Saisie(1)->setText(QStringLiteral("CA1"));
    EXPECT_TRUE(window->CheckParameters()->second.startsWith(QStringLiteral("!#Vous avez saisi un code")));
    window->Saisie(1)->setText(QStringLiteral("BQ1"));
    // The bank is valid again, so the empty medium is the only failing check.
    window->Saisie(6)->clear();
    EXPECT_EQ(window->CheckParameters()->second.toStdString(), "!#L'unité de disque doit être renseignée.");
    window->close();
}

TEST_F(RemittanceWindowTest, ABadBankKeyIsListedAndNothingIsRemitted)
{
    const qint32 a = data->addPayment({});
    // A payment with its Rib4 set to 00 is listed as one anomaly line, and the whole remittance is
    // dropped: no number and no LCR.BNQ.
    data->db->Execute(QStringLiteral("UPDATE Reglement SET Rib4 = '00' WHERE NumRgl = %1").arg(a));
    QStringList listed;
    // The handler captures the lines instead of showing a window.
    setAnomalyListWindow([&](QWidget*, const QString&, const QStringList& lines) { listed = lines; });
    fo::forms::ScopedModalAnswers answers;
    answerAll([](FrmRemi2& w) {
        w.Selection();
        w.Valider();
    });
    QPointer<FrmRemiBqe> window = open("L", "E");
    ASSERT_TRUE(window);
    window->Valider();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_TRUE(listed[0].startsWith(QStringLiteral("- R.I.B. erroné (Client CLI1, le 01/03/26)")));
    EXPECT_EQ(data->field(a, "NumRemise").toLong(), 0);
    EXPECT_FALSE(QDir(medium.path() + QStringLiteral("/medium")).exists(QStringLiteral("LCR.BNQ")));
    window->close();
}

} // namespace

namespace {

// A bill of 0 is not offered: the anomaly list names it, and the rows that stay are remitted.
TEST_F(RemittanceWindowTest, ZeroAmountsAreLeftOutWithAnAnomalyLine)
{
    // A zero bill and a default one: only the default one is offered (one row). The zero one gets
    // a line in a modal's labels, keeps NumRemise 0 and stays in Reglement.
    fotest::Payment zero;
    zero.amount = "0";
    zero.code = "NUL";
    const qint32 z = data->addPayment(zero);
    const qint32 a = data->addPayment({});
    fo::forms::ScopedModalAnswers answers;
    int rows = -1;
    answerAll([&](FrmRemi2& w) {
        rows = w.rowCount();
        w.Selection();
        w.Valider();
    });
    QPointer<FrmRemiBqe> window = open("L", "E");
    ASSERT_TRUE(window);
    window->Valider();
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(messages.join(QLatin1Char('|')).contains(QStringLiteral("Montant nul, règlement non proposé (Client NUL, le 01/03/26")))
        << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(data->field(a, "NumRemise").toLong(), 1);
    EXPECT_EQ(data->field(z, "NumRemise").toLong(), 0);
    EXPECT_EQ(data->count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRgl = %1").arg(z)), 1) << "still there";
    window->close();
}

} // namespace

namespace {

// Three bills of 1,005: the file carries 1,01 each, so the total shown before validating is the
// one the bank credits and the remittance row holds.
TEST_F(RemittanceWindowTest, TheShownTotalIsTheFileTotal)
{
    // Rounding each bill first gives 1.01 × 3 = 3.03, whereas 3 × 1.005 = 3.015 would round once
    // to 3.02. Both the shown total and the Remise row must hold 3.03.
    fotest::Payment p;
    p.amount = "1.005";
    for (int i = 0; i < 3; ++i)
        data->addPayment(p);
    fo::forms::ScopedModalAnswers answers;
    QString shown;
    answerAll([&](FrmRemi2& w) {
        w.Selection();
        if (auto* total = w.findChild<QLabel*>(QStringLiteral("Total")))
            shown = total->text();
        w.Valider();
    });
    QPointer<FrmRemiBqe> window = open("L", "E");
    ASSERT_TRUE(window);
    window->Valider();
    EXPECT_EQ(data->count(QStringLiteral("SELECT Count(*) FROM Remise WHERE Montant = 3.03")), 1);
    EXPECT_EQ(shown, QStringLiteral("Montant total sélectionné : 3,03"));
    window->close();
}

} // namespace
