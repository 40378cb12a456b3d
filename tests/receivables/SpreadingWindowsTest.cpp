// The spreading window and the due-date window on the offscreen platform: amounts typed in the
// grid become links, F3 settles, refused keys change nothing; the due date's lock, totals and
// linked payments.
#include "receivables/ui/FrmEchMaj.h"
#include "receivables/ui/FrmRglPEch.h"

#include "ReceivablesFixture.h"
#include "grid/ui/ScrollWidget.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdSais.h"
#include "receivables/ClsEch.h"
#include "receivables/ClsReg.h"
#include "receivables/Spreading.h"
#include "receivables/ui/FrmRglMaj.h"
#include "receivables/ui/ReceivablesInstall.h"

#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace fo::receivables;
using fo::vb::Currency;
using fo::vb::Variant;
using fotest::cur;

namespace {

class SpreadingWindowsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fotest::ReceivablesDatabase data { dir.path(), true };
    fo::forms::ScopedModalAnswers answers;

    void SetUp() override
    {
        fo::business::recordServices().yield = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); };
        fo::business::recordServices().companyDecimals = [] { return 2; };
        fo::business::recordServices().companyCurrency = [] { return QStringLiteral("E"); };
        InstallReceivablesWindows();
        dueDateServices() = {};
        dueDateServices().reserveRecord = [](int, qint64, const std::vector<int>&) { return QString(); };
        dueDateServices().releaseRecord = [](int, qint64) {};
        data.prefs[QStringLiteral("POINTOLE")] = QStringLiteral("1");
        data.prefs[QStringLiteral("ECARTYPE")] = QStringLiteral("P");
        data.db->Execute(QStringLiteral("INSERT INTO Journaux (Code, Nom, flcaisse) VALUES ('BQ1', 'Banque un', 0)"));
    }
    void TearDown() override
    {
        fo::business::recordServices().windows.clear();
        spreadingWindowOpener() = {};
        dueDateServices() = {};
    }

    void newPayment(ClsReg& reg, const char* amount)
    {
        PaymentKeys keys;
        keys.typeTiers = QStringLiteral("C");
        ASSERT_TRUE(reg.Init(0, keys));
        reg.setVCode(QStringLiteral("CLI1"));
        reg.setVModeP(QStringLiteral("V"));
        reg.setVJournal(QStringLiteral("BQ1"));
        reg.setVCodeDev(QStringLiteral("E"));
        reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVMtDev(cur(amount));
        ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
    }

    static FrmRglPEch* spreadingWindow()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<FrmRglPEch*>(w); f && f->isVisible())
                return f;
        return nullptr;
    }
};

} // namespace

TEST_F(SpreadingWindowsTest, AmountsTypedInTheGridBecomeLinksAndF3SettlesTheLastRow)
{
    const qint32 a = data.addDueDate(QStringLiteral("CLI1"), cur("60"), QStringLiteral("F1"));
    const qint32 b = data.addDueDate(QStringLiteral("CLI1"), cur("40.50"), QStringLiteral("F2"));
    data.db->Execute(QStringLiteral("UPDATE Echeance SET DateE = #03/20/2026# WHERE NumEch = %1").arg(b));
    ClsReg reg;
    newPayment(reg, "100");
    ASSERT_TRUE(spreadingWindowOpener());

    int step = 0;
    QString title;
    QString prefilled;
    QString leftAfterFirst;
    QStringList titles;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        FrmRglPEch* w = spreadingWindow();
        if (!w)
            return;
        fo::grid::Scroll& s = w->grid()->scroll();
        fo::forms::StdSais* input = w->grid()->input();
        if (step == 0) {
            ++step;
            title = w->windowTitle();
            for (int i = 1; i <= s.NbCol(); ++i)
                if (s.Col(i)->isShown())
                    titles << s.Col(i)->TitreLong;
            // The first row offers the whole payment.
            prefilled = input->text();
            // Refused keys change nothing.
            QTest::keyClick(input, Qt::Key_Insert, Qt::ControlModifier);
            QTest::keyClick(input, Qt::Key_Delete, Qt::ControlModifier);
            input->selectAll();
            QTest::keyClicks(input, QStringLiteral("60"));
            QTest::keyClick(input, Qt::Key_Down);
            leftAfterFirst = w->Mt[2]->text();
            // 40 typed on a due date of 40.50 and F3: settled with a loss of 0.50.
            input->selectAll();
            QTest::keyClicks(input, QStringLiteral("40"));
            QTest::keyClick(input, Qt::Key_F3);
            QTest::keyClick(input, Qt::Key_F2);
        }
    });
    driver.start();
    spreadingWindowOpener()(nullptr, reg, 0);
    driver.stop();

    EXPECT_EQ(step, 1);
    EXPECT_EQ(title, QStringLiteral("Echéances à Régler, Client "));
    EXPECT_EQ(titles.join(QLatin1Char('/')),
        QStringLiteral("Ech. Soldée/Non/Référence/Date Document/Date Echéance/Reste Dû Devise/Reste Dû /Réglé réparti "
                       "/Boni sur règlement /Mali sur règlement /Type Ecart"));
    EXPECT_TRUE(prefilled.startsWith(QStringLiteral("100"))) << prefilled.toStdString();
    EXPECT_TRUE(leftAfterFirst.startsWith(QStringLiteral("40"))) << leftAfterFirst.toStdString();
    EXPECT_EQ(data.settled(a), cur("60"));
    EXPECT_EQ(data.settled(b), cur("40.50"));
    EXPECT_EQ(data.matched(reg.vNumRgl()), cur("100"));
    EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantRgl FROM Lien WHERE NumEch = %1").arg(b)), cur("40"));
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien")), 2);
    EXPECT_EQ(spreadingWindow(), nullptr);
    EXPECT_EQ(data.transactions->depth(), 0);
}

TEST_F(SpreadingWindowsTest, NothingToSpreadShowsTheMessageAndNoWindow)
{
    ClsReg reg;
    newPayment(reg, "10");
    spreadingWindowOpener()(nullptr, reg, 0);
    EXPECT_EQ(spreadingWindow(), nullptr);
    ASSERT_EQ(data.messages.size(), 1);
    EXPECT_TRUE(data.messages[0].endsWith(QStringLiteral("|Pointage")));
}

class DueDateWindowTest : public SpreadingWindowsTest { };

TEST_F(DueDateWindowTest, PaidDueDateIsLockedAndShowsItsPaymentsAndTotals)
{
    const qint32 due = data.addDueDate(QStringLiteral("CLI1"), cur("100.10"), QStringLiteral("F9"));
    data.db->Execute(QStringLiteral("UPDATE Echeance SET MontantInteret = 2.3456 WHERE NumEch = %1").arg(due));
    ClsReg reg;
    newPayment(reg, "50");
    ASSERT_TRUE(reg.MajLien(due, cur("50"), cur("50")));
    ClsEch ech;
    ASSERT_TRUE(ech.Init(due));
    FrmEchMaj w;
    w.SetCls(&ech);
    w.show();
    w.AfficheDonnees(0);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Echéance [Modifier]"));
    EXPECT_EQ(w.helpTopic(), 6215) << "a customer's due date";
    EXPECT_TRUE(w.IVerrou->isVisible());
    for (int i : { ech::ModeP, ech::Montant, ech::Interets })
        EXPECT_FALSE(w.Saisie[size_t(i)]->isEnabled()) << i;
    EXPECT_TRUE(w.Saisie[ech::Libelle]->isEnabled());
    EXPECT_EQ(w.Saisie[ech::TotalDu]->value().toCurrency(), cur("102.45"));
    EXPECT_EQ(w.Saisie[ech::Regle]->value().toCurrency(), cur("50"));
    EXPECT_EQ(w.Saisie[ech::ResteDu]->value().toCurrency(), cur("52.45"));
    EXPECT_TRUE(w.Onglet->isTabVisible(3));
    EXPECT_EQ(w.paymentRows(), 1);
    EXPECT_EQ(w.Scroll->scroll().DonneeL(1, QStringLiteral("MTp")).toCurrency(), cur("50"));
    EXPECT_EQ(w.Scroll->scroll().TypeParametrage().left(6), QStringLiteral("ECHRGL"));
    fo::forms::ModalAnswers::pushPosition(1);
    w.IVerrou_Click();
    EXPECT_EQ(fo::forms::ModalAnswers::pending(), 0) << "the lock explains itself";
    w.SetCls(nullptr);
}

TEST_F(DueDateWindowTest, UnpaidDueDateIsFreeAndItsTotalsFollowTheAmount)
{
    const qint32 due = data.addDueDate(QStringLiteral("CLI1"), cur("80"), QStringLiteral("F8"));
    data.prefs[QStringLiteral("ECHBQE")] = QStringLiteral("N");
    ClsEch ech;
    ASSERT_TRUE(ech.Init(due));
    FrmEchMaj w;
    w.SetCls(&ech);
    w.show();
    QApplication::setActiveWindow(&w);
    w.AfficheDonnees(0);
    EXPECT_FALSE(w.IVerrou->isVisible());
    EXPECT_TRUE(w.Saisie[ech::Montant]->isEnabled());
    EXPECT_FALSE(w.Onglet->isTabVisible(3)) << "no payment, no tab";
    EXPECT_FALSE(w.Saisie[ech::Journal]->isEnabled()) << "ECHBQE N";

    w.Saisie[ech::Montant]->setFocus();
    w.Saisie[ech::Montant]->selectAll();
    QTest::keyClicks(w.Saisie[ech::Montant], QStringLiteral("90,5"));
    w.Saisie[ech::Libelle]->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(ech.vMtDev(), cur("90.5"));
    EXPECT_EQ(w.Saisie[ech::TotalDu]->value().toCurrency(), cur("90.5"));
    EXPECT_EQ(w.Saisie[ech::ResteDu]->value().toCurrency(), cur("90.5"));
    EXPECT_EQ(w.Saisie[ech::MontantDoc]->value().toCurrency(), cur("90.5"));

    // F8 shows the amounts in Francs without touching the due date's own.
    w.Bouton_Click(13);
    EXPECT_EQ(w.Saisie[ech::TotalDu]->value().toCurrency(), cur("593.64"));
    EXPECT_FALSE(w.Saisie[ech::Montant]->isEnabled());
    EXPECT_EQ(ech.vMtDev(), cur("90.5"));
    w.Bouton_Click(13);
    EXPECT_EQ(w.Saisie[ech::TotalDu]->value().toCurrency(), cur("90.5"));
    EXPECT_TRUE(w.Saisie[ech::Montant]->isEnabled());
    w.SetCls(nullptr);
}

TEST_F(DueDateWindowTest, EveryLinkedPaymentIsShownBeyondFiveHundred)
{
    const qint32 due = data.addDueDate(QStringLiteral("CLI1"), cur("1000"), QStringLiteral("F7"));
    data.db->Execute(QStringLiteral("UPDATE Echeance SET montantRglDev = 5.01 WHERE NumEch = %1").arg(due));
    for (int i = 0; i < 501; ++i)
        data.db->Execute(QStringLiteral("INSERT INTO Reglement (TypeTiers, Code, MontantDev, montantpointe, ModeP) "
                                        "VALUES ('C', 'CLI1', 1, 0.01, 'V')"));
    data.db->Execute(QStringLiteral("INSERT INTO Lien (NumRgl, NumEch, MontantRgl, MontantECh) SELECT NumRgl, %1, 0.01, 0.01 "
                                    "FROM Reglement")
                         .arg(due));
    ClsEch ech;
    ASSERT_TRUE(ech.Init(due));
    FrmEchMaj w;
    w.SetCls(&ech);
    w.show();
    w.AfficheDonnees(0);
    EXPECT_EQ(w.paymentRows(), 501);
    EXPECT_EQ(w.Scroll->scroll().CurMaxLigne(), 501);
    w.SetCls(nullptr);
}
