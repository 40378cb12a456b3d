// Faults found by looking at the transfer from outside: what a wrong entry in a window, another
// station or the file's limits must not do to the company's accounting.
#include "transfer/ui/frmEditJou.h"
#include "transfer/ui/frmTransfert.h"

#include "TransferFixture.h"
#include "app/shared/SharedUtilityServices.h"
#include "app/startup/ui/NamedWindows.h"
#include "business/RecordServices.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/VbPrinters.h"
#include "transfer/TransferWriter.h"
#include "transfer/TransferWindows.h"
#include "transfer/ui/TransferInstall.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <map>
#include <tuple>
#include <gtest/gtest.h>

using namespace fo::transfer;
using fotest::day;
using fo::vb::Currency;
using fotest::money;
using fotest::PaymentRow;

namespace {

// The messages shown, as "title|text", every one answered by its first button.
class ShownMessages {
public:
    ShownMessages()
    {
        fo::forms::ModalAnswers::setHandler([this](QWidget* w) {
            QString text;
            for (QLabel* label : w->findChildren<QLabel*>())
                text += label->text();
            list << w->windowTitle() + QLatin1Char('|') + text;
            return fo::forms::ModalAnswer::position(1).apply(w);
        });
    }
    ~ShownMessages() { fo::forms::ModalAnswers::setHandler({}); }
    QStringList list;

private:
    fo::forms::ScopedModalAnswers m_answers;
};

class CriteriaWindowsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fotest::TransferDatabase data { dir.path() };

    void SetUp() override
    {
        data.companyPreferences();
        // One transfer in the period asked for, one a month later.
        fotest::PaymentRow p;
        p.code = "C1"; p.modeP = "V"; p.amount = fotest::money("100"); p.refdoc = "FA001"; p.numRemise = 4;
        p.dateR = day(5); p.dateE = day(5);
        data.addPayment(p);
        p.refdoc = "FA002"; p.dateR = day(5, 2); p.dateE = day(5, 2);
        data.addPayment(p);
        fo::business::recordServices() = {};
        fo::business::recordServices().getPref = [this](const QString& k) { return data.prefs.value(k); };
        fo::app::sharedUtilityServices().editionParamExists = [](const QString& type, qint64 n) {
            return type == QLatin1String("LCOMPTA") && n == 3;
        };
        fo::app::NamedWindowRegistry::instance().clear();
        InstallTransferWindows();
    }

    void TearDown() override
    {
        fo::app::NamedWindowRegistry::instance().clear();
        fo::app::sharedUtilityServices().editionParamExists = {};
        fo::business::recordServices() = {};
    }

    TransferEnvironment environment()
    {
        TransferEnvironment env = data.environment();
        env.workTableSuffix = QStringLiteral("01");
        return env;
    }
};

// A date typed wrong and validated with F2 (the focus never left the field) must not widen the
// period to every date: the payments of the next month would go to the accounting package. A
// criterion the field's check refuses is refused the same way.
TEST_F(CriteriaWindowsTest, AWrongDateStopsTheRunInsteadOfOpeningThePeriod)
{
    const struct {
        int field;
        const char* text;
    } cases[] = { { 1, "45/01/26" }, { 1, "31/02/26" }, { 0, "0a/01/26" }, { 3, "BQ*X" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        {
            QPointer<frmTransfert> window
                = qobject_cast<frmTransfert*>(fo::app::NamedWindowRegistry::instance().open(nullptr, TransferWindowName));
            ASSERT_TRUE(window);
            window->environment = [this] { return environment(); };
            window->Coche[0]->setValue(1);
            window->Coche[1]->setValue(1);
            window->Saisie[0]->setValue(fo::vb::Variant(day(1)));
            window->Saisie[1]->setValue(fo::vb::Variant(day(31)));
            window->Saisie[c.field]->setText(QString::fromLatin1(c.text));
            ShownMessages shown;
            window->Bouton[1]->click();
            EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlTransfert <> 0")), 0);
            EXPECT_FALSE(QFile::exists(data.folder + QStringLiteral("ECRBQ.DAT")));
            ASSERT_EQ(shown.list.size(), 1) << shown.list.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(shown.list[0].startsWith(QStringLiteral("Erreur de saisie|"))) << shown.list[0].toStdString();
            window->close();
        }
        {
            QPointer<frmEditJou> window
                = qobject_cast<frmEditJou*>(fo::app::NamedWindowRegistry::instance().open(nullptr, AccountingEditionWindowName));
            ASSERT_TRUE(window);
            window->environment = [this] { return environment(); };
            QStringList printed;
            window->runEdition = [&](const QString&, int, const QString&, fo::report::ReportHost&) {
                printed << QStringLiteral("printed");
                return true;
            };
            auto* item = new QListWidgetItem(QStringLiteral("3"), window->lstParam);
            item->setData(Qt::UserRole, 3);
            window->lstParam->setCurrentItem(item);
            window->Coche[0]->setValue(1);
            window->Coche[1]->setValue(1);
            window->Saisie[0]->setValue(fo::vb::Variant(day(1)));
            window->Saisie[1]->setValue(fo::vb::Variant(day(31)));
            window->Saisie[c.field]->setText(QString::fromLatin1(c.text));
            ShownMessages shown;
            window->Bouton[1]->click();
            EXPECT_TRUE(printed.isEmpty());
            ASSERT_EQ(shown.list.size(), 1) << shown.list.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(shown.list[0].startsWith(QStringLiteral("Erreur de saisie|"))) << shown.list[0].toStdString();
            window->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A company of its own in a new folder under dir.
QString companyFolder(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.path() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
}

class PreparedTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fotest::TransferDatabase data { dir.path() };
    TransferCriteria criteria;

    PreparedTest()
    {
        criteria.dateFrom = fo::vb::Variant(day(1));
        criteria.dateTo = fo::vb::Variant(day(31));
    }

    PreparationResult prepare()
    {
        const TransferEnvironment env = data.environment();
        return PrepareAccountingEntries(env, ReadTransferParameters(env), criteria);
    }

    static PaymentRow receipt(const char* code, const char* mode, const char* amount, const char* devise = "E")
    {
        PaymentRow p;
        p.code = QString::fromLatin1(code);
        p.modeP = QString::fromLatin1(mode);
        p.amount = money(amount);
        p.devise = QString::fromLatin1(devise);
        p.refdoc = QStringLiteral("FA1");
        return p;
    }
};

// Cash of one desk and day in Euros and in Francs: each currency's total on its own line. One
// line adding 50 Euros to 327,98 Francs would debit the desk 377,98 Francs for 100 Euros received.
TEST_F(PreparedTest, CashTotalsNeverAddTwoCurrencies)
{
    for (const char* remis : { "O", "N" }) {
        SCOPED_TRACE(remis);
        fotest::TransferDatabase company { companyFolder(dir, QLatin1String(remis)) };
        company.companyPreferences();
        company.prefs[QStringLiteral("REMIS")] = QString::fromLatin1(remis);
        company.prefs[QStringLiteral("TCESP")] = QStringLiteral("O");
        for (const auto& [code, amount, devise] : { std::tuple { "C1", "50", "E" }, std::tuple { "C2", "327,98", "F" },
                 std::tuple { "C1", "20", "E" } }) {
            PaymentRow p = receipt(code, "E", amount, devise);
            p.journal = QStringLiteral("CA");
            company.addPayment(p);
        }
        const TransferEnvironment env = company.environment();
        const PreparationResult r = PrepareAccountingEntries(env, ReadTransferParameters(env), criteria);
        std::map<QString, Currency> desk;
        for (const EntryLine& l : r.lines)
            if (l.compte == QLatin1String("530100000"))
                desk[l.devise] += l.debitDev - l.creditDev;
        EXPECT_EQ(desk[QStringLiteral("E")], money("70"));
        EXPECT_EQ(desk[QStringLiteral("F")], money("327,98"));
        // Every piece balances in each of its currencies.
        std::map<std::pair<qint32, QString>, Currency> rest;
        for (const EntryLine& l : r.lines)
            rest[{ l.piece, l.devise }] += l.debitDev - l.creditDev;
        for (const auto& [key, amount] : rest)
            EXPECT_EQ(amount, Currency()) << "piece " << key.first << " " << key.second.toStdString();
    }
}

// A bill entered at receipt through its waiting account (transferred then), then remitted: the
// next transfer moves a customer's from the waiting account to the bank. Without that piece the
// waiting account keeps the bill for ever and the bank never sees the money. A supplier's drawn
// bill went to the bank at receipt already: its remittance enters nothing more.
TEST_F(PreparedTest, ABillEnteredAtReceiptLeavesItsWaitingAccountOnceRemitted)
{
    const struct {
        const char* typeTiers;
        const char* mode;
        const char* waitingKey; // the waiting journal's preference
        const char* typeRemise;
        const char* option; // of the remittance
        const char* waitingAccount;
        const char* receivedWaiting; // what receipt and remittance move on the waiting account
        const char* receivedBank;
        const char* remittedWaiting;
        const char* remittedBank;
        bool waitingJournalKept = true; // false: emptied between receipt and remittance
    } cases[] = {
        { "C", "L", "JATTLCR", "E", "", "519000000", "500", "0", "-500", "500" },
        { "C", "L", "JATTLCR", "E", "", "519000000", "500", "0", "-500", "500", false },
        { "C", "T", "JATTTR", "C", "C", "413000000", "500", "0", "-500", "500" },
        { "C", "T", "JATTTR", "E", "", "413000000", "500", "0", "-500", "500" },
        { "F", "T", "JATTTR", "C", "C", "403000000", "0", "-500", "0", "0" },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4")
                         .arg(QLatin1String(c.typeTiers), QLatin1String(c.mode), QLatin1String(c.typeRemise))
                         .arg(c.waitingJournalKept)
                         .toStdString());
        fotest::TransferDatabase company { companyFolder(dir, QString::number(++n)) };
        company.companyPreferences();
        company.prefs[QLatin1String(c.waitingKey)] = QStringLiteral("ATW");
        const bool supplier = QLatin1String(c.typeTiers) == QLatin1String("F");
        PaymentRow p = receipt(supplier ? "F1" : "C1", c.mode, "500");
        p.typeTiers = QLatin1String(c.typeTiers);
        p.dateR = day(5);
        p.dateE = day(25);
        const qint32 numRgl = company.addPayment(p);
        const TransferEnvironment env = company.environment();
        TransferParameters parameters = ReadTransferParameters(env);
        const QString thirdParty = supplier ? QStringLiteral("401000001") : QStringLiteral("411000001");
        auto moved = [&](const PreparationResult& r) {
            std::map<QString, Currency> by;
            for (const EntryLine& l : r.lines)
                by[l.compte] += l.debitDev - l.creditDev;
            return by;
        };

        const PreparationResult atReceipt = PrepareAccountingEntries(env, parameters, criteria);
        auto received = moved(atReceipt);
        ASSERT_EQ(received[QLatin1String(c.waitingAccount)], money(c.receivedWaiting));
        ASSERT_EQ(received[QStringLiteral("512100000")], money(c.receivedBank));
        ASSERT_EQ(WriteTransferFiles(env, parameters, atReceipt, true).error, 0);

        company.db->Execute(QStringLiteral("UPDATE Reglement SET Numremise = 13, TypeRemise = '%1' WHERE NumRgl = %2")
                                .arg(QLatin1String(c.typeRemise))
                                .arg(numRgl));
        company.addRemittance(13, c.mode, day(20), "500", "BQ", "", c.option);
        if (!c.waitingJournalKept) {
            company.prefs.remove(QLatin1String(c.waitingKey));
            parameters = ReadTransferParameters(env);
        }
        const PreparationResult atRemittance = PrepareAccountingEntries(env, parameters, criteria);
        auto remitted = moved(atRemittance);
        EXPECT_EQ(remitted[QLatin1String(c.waitingAccount)], money(c.remittedWaiting));
        EXPECT_EQ(remitted[QStringLiteral("512100000")], money(c.remittedBank));
        // The third party is not entered again.
        EXPECT_EQ(remitted[thirdParty], Currency());
        ASSERT_EQ(WriteTransferFiles(env, parameters, atRemittance, true).error, 0);
        // And once only.
        EXPECT_TRUE(PrepareAccountingEntries(env, parameters, criteria).lines.empty());
    }
}

// The delimited file's fields end with "|": a "|" typed in a label or a name (with TRANSLIB the
// third party's) would end the label early and shift the piece number and every field after it.
TEST(TransferAuditFilesTest, ABarInALabelDoesNotShiftTheDelimitedFields)
{
    EntryLine plain;
    plain.journal = QStringLiteral("BQ");
    plain.compte = QStringLiteral("411000001");
    plain.libmanu = QStringLiteral("Martin et Fils");
    plain.date = day(5);
    plain.debitDev = money("100");
    plain.piece = 7;
    EntryLine barred = plain;
    barred.libmanu = QStringLiteral("Martin | Fils");
    const auto records = BuildWinRecords({ plain, barred });
    ASSERT_EQ(records.size(), 4u);
    for (int i : { 1, 3 }) {
        SCOPED_TRACE(i);
        ASSERT_EQ(records[i].size(), WinRecordLength);
        EXPECT_EQ(records[i].count('|'), records[i - 1].count('|'));
        // The label field keeps its place and the piece number its own.
        EXPECT_EQ(records[i].mid(98, 1), QByteArray("|"));
    }
    EXPECT_EQ(records[1].mid(102, 6), QByteArray("    7|"));
}

// Two stations leave the same bill's waiting account at once: the second to write is stopped,
// so the bank file gets the bill once.
TEST_F(PreparedTest, ABillLeavingItsWaitingAccountIsWrittenByOneStationOnly)
{
    for (const char* bank : { "BQ", "BQC" }) {
        SCOPED_TRACE(bank);
        fotest::TransferDatabase company { companyFolder(dir, QLatin1String(bank)) };
        company.companyPreferences();
        company.prefs[QStringLiteral("JATTLCR")] = QStringLiteral("ATW");
        PaymentRow p = receipt("C1", "L", "500");
        p.journal = QLatin1String(bank);
        p.dateR = day(5);
        p.dateE = day(25);
        const qint32 numRgl = company.addPayment(p);
        const TransferEnvironment env = company.environment();
        const TransferParameters parameters = ReadTransferParameters(env);
        ASSERT_EQ(WriteTransferFiles(env, parameters, PrepareAccountingEntries(env, parameters, criteria), true).error, 0);
        company.db->Execute(QStringLiteral("UPDATE Reglement SET Numremise = 13, TypeRemise = 'E' WHERE NumRgl = %1").arg(numRgl));
        company.addRemittance(13, "L", day(20), "500", bank);

        fotest::TransferDatabase other { company.folder, false };
        other.prefs = company.prefs;
        other.ini = company.ini;
        const TransferEnvironment otherEnv = other.environment();
        const PreparationResult mine = PrepareAccountingEntries(env, parameters, criteria);
        const PreparationResult theirs = PrepareAccountingEntries(otherEnv, ReadTransferParameters(otherEnv), criteria);
        ASSERT_FALSE(mine.lines.empty());
        ASSERT_EQ(WriteTransferFiles(otherEnv, ReadTransferParameters(otherEnv), theirs, true).error, 0);
        EXPECT_EQ(WriteTransferFiles(env, parameters, mine, true).error, AlreadyTransferredError);
        QFile file(company.folder + QStringLiteral("ECR") + QLatin1String(bank) + QStringLiteral(".DAT"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        int waitingCredits = 0;
        for (qsizetype at = 0; at + DatRecordLength <= bytes.size(); at += DatRecordLength)
            if (bytes.mid(at + 8, 9) == "519000000" && !bytes.mid(at + 103, 20).trimmed().isEmpty())
                ++waitingCredits;
        EXPECT_EQ(waitingCredits, 1);
    }
}

// A customer's transfer, not remitted, written to either file: the next transfer does not enter
// it again, whatever the file and whether the company manages remittances.
TEST_F(PreparedTest, ACustomerTransferIsEnteredOnceWhateverTheFile)
{
    int n = 0;
    for (const char* target : { "NON", "OUI" }) {
        for (const char* remis : { "O", "N" }) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(target), QLatin1String(remis)).toStdString());
            fotest::TransferDatabase company { companyFolder(dir, QString::number(++n)) };
            company.companyPreferences();
            company.prefs[QStringLiteral("REMIS")] = QLatin1String(remis);
            company.ini[QStringLiteral("VELNARO|Comptabilite Velnaro")] = QLatin1String(target);
            company.addPayment(receipt("C1", "V", "100"));
            const TransferEnvironment env = company.environment();
            const TransferParameters parameters = ReadTransferParameters(env);
            const PreparationResult first = PrepareAccountingEntries(env, parameters, criteria);
            ASSERT_EQ(first.lines.size(), 2u);
            ASSERT_EQ(WriteTransferFiles(env, parameters, first, true).error, 0);
            EXPECT_TRUE(PrepareAccountingEntries(env, parameters, criteria).lines.empty());
        }
    }
}

// "Banque/Caisse" holding only separators or an empty range passes the syntax check: it names
// no journal and must take none, not every bank and cash desk of the company.
TEST_F(PreparedTest, ABankCriterionNamingNoJournalTakesNone)
{
    data.companyPreferences();
    data.addPayment(receipt("C1", "V", "100"));
    data.addPayment(receipt("C2", "B", "40"));
    for (const char* criterion : { ">", ",", ";", " > , ; " }) {
        SCOPED_TRACE(criterion);
        criteria.bankCriterion = QLatin1String(criterion);
        EXPECT_TRUE(prepare().lines.empty());
    }
    criteria.bankCriterion = QStringLiteral("Tout");
    EXPECT_EQ(prepare().lines.size(), 4u);
}

// Without remittance management a customer's bill or direct debit transferred at receipt waits
// for its remittance: the transfer after the remittance must not credit the customer a second
// time. It marks the bill transferred when it writes a file.
TEST_F(PreparedTest, WithoutRemittancesAPaymentRemittedAfterItsTransferIsNotEnteredAgain)
{
    int n = 0;
    for (const char* mode : { "L", "R", "T", "P" }) {
        SCOPED_TRACE(mode);
        fotest::TransferDatabase company { companyFolder(dir, QString::number(++n)) };
        company.companyPreferences();
        company.prefs[QStringLiteral("REMIS")] = QStringLiteral("N");
        PaymentRow p = receipt("C1", mode, "500");
        p.dateR = day(5);
        p.dateE = day(25);
        const qint32 numRgl = company.addPayment(p);
        const TransferEnvironment env = company.environment();
        const TransferParameters parameters = ReadTransferParameters(env);
        Currency customer;
        auto post = [&](const PreparationResult& r) {
            for (const EntryLine& l : r.lines)
                if (l.compte == QLatin1String("411000001"))
                    customer += l.debitDev - l.creditDev;
            ASSERT_EQ(WriteTransferFiles(env, parameters, r, true).error, 0);
        };
        post(PrepareAccountingEntries(env, parameters, criteria));
        company.db->Execute(
            QStringLiteral("UPDATE Reglement SET Numremise = 13, TypeRemise = 'E', Journal = 'BQC' WHERE NumRgl = %1").arg(numRgl));
        company.addRemittance(13, mode, day(20), "500", "BQC");
        // Another customer's card, so that the second transfer writes a file.
        company.addPayment(receipt("C2", "B", "40"));
        post(PrepareAccountingEntries(env, parameters, criteria));
        EXPECT_EQ(customer, money("-500"));
        if (QLatin1String(mode) != QLatin1String("P")) {
            EXPECT_EQ(company.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlTransfert <> 0 AND NumRgl = %1").arg(numRgl)), 1);
        }
    }
}

} // namespace
