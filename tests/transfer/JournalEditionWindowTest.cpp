// The journal edition window opened by name: its checks, the print after a preparation, nothing
// printed after a failed one, and no transfer mark changed.
#include "transfer/ui/frmEditJou.h"
#include "transfer/ui/frmTransfert.h"

#include "TransferFixture.h"
#include "app/shared/SharedUtilityServices.h"
#include "app/startup/ui/NamedWindows.h"
#include "business/RecordServices.h"
#include "business/ui/FrmPeriode.h"
#include "business/ui/PeriodFields.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdSais.h"
#include "transfer/TransferWindows.h"
#include "transfer/ui/TransferInstall.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace fo::transfer;
using fotest::day;

namespace {

// Each test opens the edition window through the registry by name, after InstallTransferWindows,
// with its environment and report run replaced by lambdas bound to this fixture.
class JournalEditionWindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fotest::TransferDatabase data { dir.path() };
    QPointer<frmEditJou> window;
    fo::forms::ScopedModalAnswers answers;
    QStringList shown;
    QStringList printed; // the query the report was given, one per run

    void SetUp() override
    {
        data.fillCompany();
        // Reset first; getPref then reads data.prefs at each call, so a preference changed later
        // in a test reaches windows opened after it.
        fo::business::recordServices() = {};
        fo::business::recordServices().getPref = [this](const QString& k) { return data.prefs.value(k); };
        // Only edition parameter 3 of type LCOMPTA exists, the one the list item added below
        // carries.
        fo::app::sharedUtilityServices().editionParamExists = [](const QString& type, qint64 n) {
            return type == QLatin1String("LCOMPTA") && n == 3;
        };
        // Every modal the window raises is recorded as the text of its labels, then answered with
        // position 1, so no test waits on a dialog.
        fo::forms::ModalAnswers::setHandler([this](QWidget* w) {
            QString text;
            for (QLabel* label : w->findChildren<QLabel*>())
                text += label->text();
            shown << text;
            return fo::forms::ModalAnswer::position(1).apply(w);
        });
        fo::app::NamedWindowRegistry::instance().clear();
        InstallTransferWindows();
        window = qobject_cast<frmEditJou*>(fo::app::NamedWindowRegistry::instance().open(nullptr, AccountingEditionWindowName));
        ASSERT_TRUE(window);
        window->environment = [this] {
            TransferEnvironment env = data.environment();
            // Suffix 01 makes the work table TMPECR01, the table the recorded query names.
            env.workTableSuffix = QStringLiteral("01");
            return env;
        };
        // Instead of printing, asks the host for the report's query through FROMQELIMPR(2) and
        // records it.
        window->runEdition = [this](const QString&, int, const QString&, fo::report::ReportHost& host) {
            std::vector<fo::vb::Variant> args { fo::vb::Variant(QStringLiteral("MYSQL")) };
            printed << host.FROMQELIMPR(2, args).toString();
            return true;
        };
        auto* item = new QListWidgetItem(QStringLiteral("3"), window->lstParam);
        item->setData(Qt::UserRole, 3);
        window->lstParam->setCurrentItem(item);
        window->Saisie[0]->setValue(fo::vb::Variant(day(1)));
        window->Saisie[1]->setValue(fo::vb::Variant(day(31)));
    }

    void TearDown() override
    {
        if (window)
            window->close();
        // The handler captures this, so it is cleared before the fixture goes away.
        fo::forms::ModalAnswers::setHandler({});
        fo::app::NamedWindowRegistry::instance().clear();
        fo::app::sharedUtilityServices().editionParamExists = {};
        fo::business::recordServices() = {};
    }

    // Sums NumRgl over payments not yet marked, once per flag: setting a flag on one payment
    // changes its sum.
    QString marks()
    {
        auto rs = data.db->OpenRecordset(
            QStringLiteral("SELECT Sum(NumRgl * (1 - FlTransfert)), Sum(NumRgl * (1 - fltransfertannexe)) FROM Reglement"),
            fo::dao::dbOpenSnapshot);
        return rs->value(0).toString() + QLatin1Char('/') + rs->value(1).toString();
    }
};

} // namespace

TEST_F(JournalEditionWindowTest, PrintsTheWorkTableWithoutTransferring)
{
    window->Coche[0]->setValue(1);
    window->Coche[1]->setValue(1);
    const QString before = marks();
    window->Valider();
    // On failure, the text of every dialog shown tells why.
    ASSERT_TRUE(window->lastPreparation().prepared) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(window->lastPreparation().lines, 0);
    EXPECT_EQ(printed, QStringList { QStringLiteral("Select TMPECR01.* From TMPECR01 Order by journal,compte,date,Piece") });
    // Printing prepares the work table but leaves both transfer flags of each payment as they
    // were.
    EXPECT_EQ(marks(), before);
}

TEST_F(JournalEditionWindowTest, RefusesWithoutAStateAndPrintsNothingAfterAFailedPreparation)
{
    // With neither payment state ticked, Valider refuses with a message and never reaches the
    // edition.
    window->Coche[0]->setValue(0);
    window->Coche[1]->setValue(0);
    window->Valider();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.last().contains(QStringLiteral("Sélectionnez au moins un état de règlement")));
    EXPECT_TRUE(printed.isEmpty());

    // Now a state is ticked but the preparation throws while reading preferences: it fails and
    // runEdition is still not called.
    window->Coche[0]->setValue(1);
    window->environment = [this] {
        TransferEnvironment env = data.environment();
        env.workTableSuffix = QStringLiteral("01");
        env.getPref = [](const QString&) -> QString { throw std::runtime_error("illisible"); };
        return env;
    };
    window->Valider();
    EXPECT_FALSE(window->lastPreparation().prepared);
    EXPECT_TRUE(printed.isEmpty());
}

TEST_F(JournalEditionWindowTest, AmountConversionsAreAnswered)
{
    using fo::vb::Variant;
    fo::business::recordServices().companyCurrency = [] { return QStringLiteral("F"); };
    // Rubric 5 of 65.5957 F gives 10, since 65.5957 / 6.55957 = 10; with a true third argument the
    // 20 given comes back unchanged.
    const fo::vb::Currency francs = *fo::vb::Currency::parse(QStringLiteral("65.5957"));
    std::vector<Variant> rubric { Variant(qint16(5)), Variant(francs) };
    EXPECT_EQ(window->FROMQELIMPR(13, rubric).toCurrency(), fo::vb::Currency::fromUnits(10));
    std::vector<Variant> kept { Variant(qint16(5)), Variant(fo::vb::Currency::fromUnits(20)), Variant(true) };
    EXPECT_EQ(window->FROMQELIMPR(13, kept).toCurrency(), fo::vb::Currency::fromUnits(20));
    // A work-table amount given by the report converts at today's date; without one the report keeps its value.
    std::vector<Variant> given { Variant(), Variant(QStringLiteral("TMPECR01.Debit")), Variant(francs) };
    EXPECT_EQ(window->FROMQELIMPR(12, given).toCurrency(), fo::vb::Currency::fromUnits(10));
    given.pop_back();
    EXPECT_TRUE(window->FROMQELIMPR(12, given).toString().isEmpty());
}

TEST_F(JournalEditionWindowTest, ThePeriodListGoesWhenAnotherWindowTakesTheFocus)
{
    // The window must be active before the period list opens from its first date field.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->Saisie[0]->setFocus();
    fo::business::ShowPeriodList(window);
    QPointer<fo::business::FrmPeriode> list = window->findChild<fo::business::FrmPeriode*>();
    ASSERT_TRUE(list);
    // Back in the window with its list open, then away to another one.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_TRUE(list && list->isVisible());
    // A plain widget takes the focus; processing events lets the window react before the check.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QCoreApplication::processEvents();
    // The list may have been deleted or only hidden; either passes.
    EXPECT_TRUE(!list || !list->isVisible());
}

// The period chooses remitted payments by their remittance, as in the transfer: the window says
// so when remittances are managed.
TEST_F(JournalEditionWindowTest, SaysWhichDatesChooseRemittedPayments)
{
    // With the preferences the fixture starts from, the note shows and holds the text of
    // RemittedPaymentsDateNote.
    ASSERT_NE(window->NoteDates, nullptr);
    EXPECT_TRUE(window->NoteDates->isVisibleTo(window));
    EXPECT_EQ(window->NoteDates->text(), RemittedPaymentsDateNote());
    window->close();
    // Posted deferred deletions run now, so any deletion the close posted happens before the next
    // open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Since getPref reads data.prefs live, the window opened next sees remittances not managed and
    // hides its note.
    data.prefs[QStringLiteral("REMIS")] = QStringLiteral("N");
    window = qobject_cast<frmEditJou*>(fo::app::NamedWindowRegistry::instance().open(nullptr, AccountingEditionWindowName));
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->NoteDates->isVisibleTo(window));
}
