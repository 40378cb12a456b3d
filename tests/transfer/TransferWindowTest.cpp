// The transfer window opened by name as the main menu does, run with its preview answered.
#include "transfer/ui/frmTransfert.h"

#include "TransferFixture.h"
#include "app/startup/ui/NamedWindows.h"
#include "business/RecordServices.h"
#include "business/ui/FrmPeriode.h"
#include "business/ui/PeriodFields.h"
#include "core/ui/WindowManager.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdSais.h"
#include "report/ui/EditionFilterContext.h"
#include "transfer/EntryPreparation.h"
#include "transfer/EntryWorkTable.h"
#include "transfer/TransferWindows.h"
#include "transfer/ui/TransferInstall.h"

#include <QCoreApplication>
#include <QFile>
#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::transfer;
using fo::forms::ModalAnswers;
using fo::forms::ScopedModalAnswers;
using fotest::day;

namespace {

class TransferWindowTest : public ::testing::Test {
protected:
    // The folder is declared before `data` because `data` is built from `dir.path()`, and members
    // are initialised in declaration order.
    QTemporaryDir dir;
    fotest::TransferDatabase data { dir.path() };
    // A QPointer becomes null once the window is deleted, which later tests check after closing it
    // and flushing deferred deletes.
    QPointer<frmTransfert> window;

    void SetUp() override
    {
        data.fillCompany();
        data.prefs[QStringLiteral("TCRGL")] = QStringLiteral("A");
        fo::business::recordServices() = {};
        // The lambda reads `data.prefs` on every call, so preferences a test sets after SetUp
        // (TCVISU, REMIS, MENUFOU, MODRC*) are seen by the window when it next asks.
        fo::business::recordServices().getPref = [this](const QString& k) { return data.prefs.value(k); };
        // The registry is emptied first, so the `contains` check below proves that
        // InstallTransferWindows itself registered the transfer window.
        fo::app::NamedWindowRegistry::instance().clear();
        InstallTransferWindows();
        ASSERT_TRUE(fo::app::NamedWindowRegistry::instance().contains(TransferWindowName));
        window = qobject_cast<frmTransfert*>(fo::app::NamedWindowRegistry::instance().open(nullptr, TransferWindowName));
        ASSERT_TRUE(window);
        // Each run builds the fixture's environment with work table suffix "01", the same suffix
        // the tests pass to EntryWorkTableName when they count or read the prepared lines.
        window->environment = [this] {
            TransferEnvironment env = data.environment();
            env.workTableSuffix = QStringLiteral("01");
            return env;
        };
        // Saisie[0] and Saisie[1] are the period's two dates; days 1 to 31 are the range every
        // test starts from unless it narrows it.
        window->Saisie[0]->setValue(fo::vb::Variant(day(1)));
        window->Saisie[1]->setValue(fo::vb::Variant(day(31)));
    }

    void TearDown() override
    {
        // The window may already be gone when a test closed it and ran the deferred delete, hence
        // the null check.
        if (window)
            window->close();
        // Both are reset because the getPref lambda captures this fixture, which is destroyed
        // after the test.
        fo::app::NamedWindowRegistry::instance().clear();
        fo::business::recordServices() = {};
    }
};

TEST_F(TransferWindowTest, TheDatesAreOnePeriodSet)
{
    // Which of the two fields is `from` and which is `to` is not asserted, only that each belongs
    // to the set whose period field is Saisie[2].
    for (int i : { 0, 1 }) {
        const fo::business::PeriodFieldSet set = fo::business::PeriodFieldsOf(window->Saisie[i]);
        EXPECT_TRUE(set.from == window->Saisie[i] || set.to == window->Saisie[i]);
        EXPECT_EQ(set.period, window->Saisie[2]);
    }
    const fo::business::PeriodFieldSet set = fo::business::PeriodFieldsOf(window->Saisie[0]);
    EXPECT_EQ(set.code, QStringLiteral("DATEJMA"));
}

TEST_F(TransferWindowTest, LeavingADateForAnotherFieldClosesItsPeriodList)
{
    // Focus changes only produce focus events in an active window, so the test waits for
    // activation before moving focus.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->Saisie[0]->setFocus();
    fo::business::ShowPeriodList(window);
    QPointer<fo::business::FrmPeriode> list = window->findChild<fo::business::FrmPeriode*>();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isVisible());
    // Showing the period list may take activation away, so the window is activated again before
    // focus moves from the date to Saisie[3].
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->Saisie[0]->setFocus();
    window->Saisie[3]->setFocus();
    // Pending events run so that the focus-out handling happens; the list may be hidden or
    // deleted, and the QPointer covers deletion.
    QCoreApplication::processEvents();
    EXPECT_TRUE(!list || !list->isVisible());
}

// "Banque/Caisse" is read with the syntax its field is checked with.
TEST(BankCriterionTest, CriteriaSyntax)
{
    // "Tout" and empty give no condition, ";" joins alternatives with OR, ">" gives an inclusive
    // range, and a quote inside a code is doubled.
    const struct {
        const char* criterion;
        const char* sql;
    } cases[] = {
        { "Tout", "" },
        { "", "" },
        { "BQ", "((Reglement.Journal = 'BQ'))" },
        { "BQ;CA", "((Reglement.Journal = 'BQ') OR (Reglement.Journal = 'CA'))" },
        { "BQ1>BQ3", "((Reglement.Journal BetWeen 'BQ1' AND 'BQ3'))" },
        { "B'Q", "((Reglement.Journal = 'B''Q'))" },
    };
    // The criterion is streamed into the failure message so a failing case names itself.
    for (const auto& c : cases)
        EXPECT_EQ(BankCriterionSql(QString::fromLatin1(c.criterion), QStringLiteral("Reglement.Journal")).toStdString(),
            c.sql)
            << c.criterion;
}

TEST_F(TransferWindowTest, NoBoxCheckedIsRefused)
{
    EXPECT_TRUE(window->Coche[0]->isEnabled());
    EXPECT_EQ(window->Coche[0]->value(), 0);
    // The scoped answers script the modal dialogs; `unanswered()` being 0 shows the one pushed
    // answer was used, so a refusal dialog was shown.
    ScopedModalAnswers answers;
    ModalAnswers::pushPosition(1);
    window->Bouton[1]->click();
    EXPECT_EQ(ModalAnswers::unanswered(), 0);
    // Refused before any preparation: no lines counted and no journal file created.
    EXPECT_EQ(window->lastRun().lines, 0);
    EXPECT_FALSE(QFile::exists(data.folder + QStringLiteral("ECRBQ.DAT")));
}

TEST_F(TransferWindowTest, PreviewThenTransfer)
{
    // With TCVISU at "O" the run opens its preview, answered here by the "Transférer" button,
    // after which entries are written and every payment is marked.
    data.prefs[QStringLiteral("TCVISU")] = QStringLiteral("O");
    window->Coche[0]->setValue(1);
    window->Coche[1]->setValue(1);
    ScopedModalAnswers answers;
    ModalAnswers::pushCaption(QStringLiteral("Transférer"));
    window->Bouton[1]->click();
    EXPECT_EQ(ModalAnswers::unanswered(), 0);
    EXPECT_TRUE(window->lastRun().written);
    EXPECT_GT(window->lastRun().lines, 0);
    EXPECT_TRUE(QFile::exists(data.folder + QStringLiteral("ECRBQ.DAT")));
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlTransfert = 0")), 0);
    EXPECT_TRUE(window->PanelAffichage->isHidden());
}

TEST_F(TransferWindowTest, PreviewGivenUpWritesNothing)
{
    data.prefs[QStringLiteral("TCVISU")] = QStringLiteral("O");
    window->Coche[0]->setValue(1);
    window->Coche[1]->setValue(1);
    ScopedModalAnswers answers;
    ModalAnswers::pushCaption(QStringLiteral("Quitter"));
    window->Bouton[1]->click();
    EXPECT_EQ(ModalAnswers::unanswered(), 0);
    // "Quitter" in the preview ends the run as completed but unwritten: no file and no mark.
    EXPECT_TRUE(window->lastRun().completed);
    EXPECT_FALSE(window->lastRun().written);
    EXPECT_FALSE(QFile::exists(data.folder + QStringLiteral("ECRBQ.DAT")));
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlTransfert <> 0")), 0);
    // The work table stays filled for the journal report.
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM ") + EntryWorkTableName(QStringLiteral("01"))),
        window->lastRun().lines);
}

// A cheque remitted on the 12th and received on the 5th is taken by a period of the 12th, with
// entries dated the 5th: the window says that the period chooses remitted payments by their
// remittance, and says nothing when remittances are not managed.
TEST_F(TransferWindowTest, SaysWhichDatesChooseRemittedPayments)
{
    data.prefs[QStringLiteral("TCVISU")] = QStringLiteral("O");
    // A single-day period on the 12th with only the first box checked selects the remitted cheque,
    // whose lines keep its own date, the 5th.
    window->Saisie[0]->setValue(fo::vb::Variant(day(12)));
    window->Saisie[1]->setValue(fo::vb::Variant(day(12)));
    window->Coche[0]->setValue(1);
    window->Coche[1]->setValue(0);
    ScopedModalAnswers answers;
    ModalAnswers::pushCaption(QStringLiteral("Quitter"));
    window->Bouton[1]->click();
    EXPECT_EQ(ModalAnswers::unanswered(), 0);
    QList<int> days;
    auto rs = data.db->OpenRecordset(
        QStringLiteral("SELECT [date] FROM ") + EntryWorkTableName(QStringLiteral("01")), fo::dao::dbOpenSnapshot);
    // Every row's date from the work table is collected as a day of the month.
    for (; !rs->isEOF(); rs->MoveNext())
        days << fo::vb::Day(rs->value(0).toDate());
    EXPECT_TRUE(days.contains(5)) << "the cheque's entries keep its own date";
    ASSERT_NE(window->NoteDates, nullptr);
    EXPECT_TRUE(window->NoteDates->isVisibleTo(window));
    EXPECT_EQ(window->NoteDates->text(), RemittedPaymentsDateNote());
    EXPECT_TRUE(RemittedPaymentsDateNote().contains(QStringLiteral("date de leur remise")));
    window->close();
    // Closing only posts a deferred delete; flushing it now destroys the window so the QPointer is
    // null and a fresh window is opened.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(window);

    // The note's visibility is read on the reopened window, after REMIS is set to "N".
    data.prefs[QStringLiteral("REMIS")] = QStringLiteral("N");
    window = qobject_cast<frmTransfert*>(fo::app::NamedWindowRegistry::instance().open(nullptr, TransferWindowName));
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->NoteDates->isVisibleTo(window));
}

TEST_F(TransferWindowTest, ThirdPartyTypeLimitsTheModesAndKeepsTheChoice)
{
    EXPECT_TRUE(window->Saisie[8]->isEnabled());
    data.prefs[QStringLiteral("MODRCC")] = QStringLiteral("O");
    data.prefs[QStringLiteral("MODRCV")] = QStringLiteral("O");
    // With MODRCC and MODRCV on and type "C", the rebuilt list offers Tout, Chèque and Virement,
    // and the "V" already chosen is kept.
    window->Saisie[9]->setValue(fo::vb::Variant(QStringLiteral("V")));
    window->Saisie[8]->setValue(fo::vb::Variant(QStringLiteral("C")));
    window->RebuildModeList();
    EXPECT_EQ(window->Saisie[9]->format(), QStringLiteral("T&out;&Chèque;&Virement;#F"));
    EXPECT_EQ(window->Saisie[9]->value().toString(), QStringLiteral("V"));
    // "B" is not in the list for type "C", so after the rebuild the criteria carry mode "O".
    window->Saisie[9]->setValue(fo::vb::Variant(QStringLiteral("B")));
    window->Saisie[8]->setValue(fo::vb::Variant(QStringLiteral("C")));
    window->RebuildModeList();
    EXPECT_EQ(window->criteria().mode, QStringLiteral("O"));
    EXPECT_EQ(window->criteria().thirdPartyType, QStringLiteral("C"));
}

TEST_F(TransferWindowTest, SupplierMenuOffKeepsTheTypeOnAll)
{
    // The window is reopened after MENUFOU is set to "N", and its reopened state shows Saisie[8]
    // disabled with the type left on "O".
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    data.prefs[QStringLiteral("MENUFOU")] = QStringLiteral("N");
    window = qobject_cast<frmTransfert*>(fo::app::NamedWindowRegistry::instance().open(nullptr, TransferWindowName));
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->Saisie[8]->isEnabled());
    EXPECT_EQ(window->criteria().thirdPartyType, QStringLiteral("O"));
}

// The saved filter is on the journals, but the transfer selects payments: it asks for the
// condition on those rows.
TEST_F(TransferWindowTest, TheSavedFilterIsAskedForThePaymentsRows)
{
    // The stub returns marker strings, so the expected "rows of Reglement" shows that the window
    // called SqlWhereOn with the payments table rather than SqlWhere.
    class Filter : public fo::report::EditionFilterWindow {
    public:
        void configure(bool, bool, const QString&, const QString&, QWidget*) override { }
        void showAndWait() override { }
        QString SqlWhere() const override { return QStringLiteral("journals"); }
        QString SqlWhereOn(const QString& rowsTable) const override { return QStringLiteral("rows of ") + rowsTable; }
        QString SqlOrder() const override { return {}; }
        bool IsDataInFiltre() const override { return true; }
        QWidget* widget() override { return nullptr; }
        QString tag(int) const override { return {}; }
        void setTag(int, const QString&) override { }
    };
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The factory is replaced only while the window opens and is restored right after, so other
    // tests get the default filter.
    fo::report::setEditionFilterFactory([] { return std::make_unique<Filter>(); });
    window = qobject_cast<frmTransfert*>(fo::app::NamedWindowRegistry::instance().open(nullptr, TransferWindowName));
    fo::report::setEditionFilterFactory({});
    ASSERT_TRUE(window);
    EXPECT_EQ(QStringLiteral("rows of Reglement"), window->criteria().extraWhere);
}

TEST(PaymentModeChoicesTest, ByThirdPartyType)
{
    // Only the MODRCC and MODRCE preferences are on; every other key reads as empty.
    const auto prefs = [](const QString& k) {
        return k == QLatin1String("MODRCC") || k == QLatin1String("MODRCE") ? QStringLiteral("O") : QString();
    };
    // For type "C" only Espèces and Chèque follow Tout, in that order.
    EXPECT_EQ(PaymentModeChoices(QStringLiteral("C"), prefs), QStringLiteral("T&out;&Espèces;&Chèque"));
    EXPECT_TRUE(PaymentModeChoices(QStringLiteral("F"), prefs).endsWith(QStringLiteral("&Traite")));
    EXPECT_TRUE(PaymentModeChoices(QStringLiteral("O"), prefs).startsWith(QStringLiteral("T&out;&Chèque")));
}

} // namespace
