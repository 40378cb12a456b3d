// The remittance run: numbering, stamping, the Remise row and the file, all or nothing.
#include "RemittanceFixture.h"
#include "support/MoneyChecks.h"
#include "support/QueryPlans.h"
#include "platform/dao/Connection.h"
#include "receivables/ClsReg.h"
#include "core/state/ProgramState.h"
#include "core/data/Profiles.h"
#include "remittance/RemittanceCancellation.h"
#include "remittance/RemittanceFiles.h"
#include "remittance/RemittanceNotes.h"
#include "remittance/RemittanceRows.h"
#include "remittance/RemittanceRun.h"
#include "remittance/RemittanceSelection.h"
#include "remittance/UnsentRemittances.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <QTemporaryDir>
#include <functional>
#include "remittance/EtebacLink.h"
#include <gtest/gtest.h>

using namespace fo::remittance;
using fo::vb::Currency;
using fo::vb::DateSerial;

namespace {

class RemittanceRunTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QTemporaryDir medium;
    std::unique_ptr<fotest::RemittanceDatabase> data;

    void SetUp() override { data = std::make_unique<fotest::RemittanceDatabase>(dir.path(), true); }

    RemittanceRequest request(const char* mode, BankFileKind kind, const std::vector<qint32>& numbers)
    {
        RemittanceRequest r;
        r.proposedNumber = 1;
        r.modeP = QLatin1String(mode);
        r.typeRem = QStringLiteral("E");
        r.bank = QStringLiteral("BQ1");
        r.currency = QStringLiteral("E");
        r.remittanceDate = DateSerial(2026, 3, 13);
        r.fileKind = kind;
        r.file.bankCode = QStringLiteral("30004");
        r.file.branchCode = QStringLiteral("00123");
        r.file.account = QStringLiteral("12345678901");
        r.file.issuer = QStringLiteral("123456");
        r.file.companyName = QStringLiteral("Martin");
        r.folder = medium.path();
        for (qint32 n : numbers) {
            RemittanceLine l;
            l.numRgl = n;
            l.nom = QStringLiteral("Client %1").arg(n);
            l.rib = QStringLiteral("30002004500000123456789");
            l.acp = QStringLiteral("O");
            l.domi = QStringLiteral("Domi %1").arg(n);
            l.ref = QStringLiteral("R%1").arg(n);
            l.amount = data->field(n, "MontantDev").toCurrency(); // as the grid read it
            r.lines.push_back(l);
        }
        return r;
    }

    // Every file and folder on the medium, by its path below it.
    // A bank link that takes every file.
    struct AcceptingLink : BankFileHandOver {
        bool handOver(const BankFileDelivery&, QString&) override { return true; }
    } link;

    // The company profile of a temporary company folder, for the remembered folders.
    QTemporaryDir companyDir;
    QString profileBefore;
    void useCompanyProfile()
    {
        profileBefore = fo::core::programState().companyProfile;
        fo::core::programState().companyProfile = companyDir.filePath(QStringLiteral("Ste.ini"));
    }
    void TearDown() override
    {
        if (!profileBefore.isEmpty())
            fo::core::programState().companyProfile = profileBefore;
    }

    static QByteArray bytesOf(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QStringList filesOnMedium() const
    {
        QStringList found;
        QDirIterator it(medium.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
            QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(medium.path()).relativeFilePath(it.next());
        found.sort();
        return found;
    }
};

// A stamp writes the columns it changes: each column written makes SQLite rewrite the entries of
// every index over it, and a remittance paid for the payments' lookup indexes on every bill, more
// as the company grows.
TEST_F(RemittanceRunTest, AStampLeavesTheColumnsItKeepsUnwritten)
{
    fotest::addBankJournal(*data->db);
    fo::receivables::ClsReg bill;
    bill.SetMessage(false);
    fo::receivables::PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    ASSERT_TRUE(bill.Init(0, keys));
    bill.setVCode(QStringLiteral("CLI1"));
    bill.setVCompte(QStringLiteral("411CLI1"));
    bill.setVRefDoc(QStringLiteral("FA1"));
    bill.setVModeP(QStringLiteral("L"));
    bill.setVJournal(QStringLiteral("BQ1"));
    bill.setVCodeDev(QStringLiteral("E"));
    bill.setVMtDev(Currency::fromUnits(100));
    bill.setVDateR(fo::vb::Variant(DateSerial(2026, 3, 1)));
    bill.setVDateE(fo::vb::Variant(DateSerial(2026, 4, 30)));
    ASSERT_NE(bill.Maj(), fo::business::MajFailed) << bill.Erreur().toStdString();
    const qint32 n = bill.vNumRgl();

    QStringList updates;
    {
        fotest::StatementTrace trace(data->db->connection().handle());
        const RemittanceOutcome out = RunRemittance(request("L", BankFileKind::CfonbBills, { n }));
        ASSERT_TRUE(out.done) << out.message.toStdString();
        for (const QString& sql : trace.order)
            if (sql.startsWith(QLatin1String("UPDATE")) && sql.contains(QLatin1String("\"Reglement\"")))
                updates << sql;
    }
    // One write of the row: the pass that follows the links leaves it as it is.
    EXPECT_EQ(updates.size(), 1) << updates.join(QLatin1Char('\n')).toStdString();
    for (const char* kept : { "TypeTiers", "Code", "Compte", "Provapp", "provFic", "NumGest", "NumEcr", "Refdoc", "DateR", "ModeP", "MontantDev", "MontantSolde" })
        EXPECT_FALSE(updates.join(QLatin1Char('\n')).contains(QStringLiteral("\"%1\" = ?").arg(QLatin1String(kept))))
            << kept << " written again: " << updates.join(QLatin1Char('\n')).toStdString();
    // What it changes is written.
    EXPECT_EQ(data->field(n, "NumRemise").toLong(), 1);
    EXPECT_EQ(data->field(n, "TypeRemise").toString(), QStringLiteral("E"));
    EXPECT_EQ(data->field(n, "Refbancaire").toString(), QStringLiteral("R%1").arg(n));
    EXPECT_EQ(data->field(n, "Domi").toString(), QStringLiteral("Domi %1").arg(n));
    EXPECT_EQ(data->field(n, "Code").toString(), QStringLiteral("CLI1"));
    EXPECT_EQ(data->field(n, "Refdoc").toString(), QStringLiteral("FA1"));
}

TEST_F(RemittanceRunTest, StampsPaymentsWritesTheRowAndTheFile)
{
    const qint32 later = data->addPayment({});
    fotest::Payment early;
    early.amount = "20.5";
    early.dateE = DateSerial(2026, 3, 1);
    const qint32 before = data->addPayment(early);

    RemittanceRequest r = request("L", BankFileKind::CfonbBills, { later, before });
    QStringList logged;
    r.logAction = [&](const QString& option, const QString& detail) { logged << option + QLatin1Char('|') + detail; };
    const RemittanceOutcome out = RunRemittance(r);
    ASSERT_TRUE(out.done) << out.message.toStdString();
    EXPECT_EQ(out.number, 1);
    EXPECT_EQ(logged, QStringList { QStringLiteral("Création Remise|Remise N° 1 ( L/120,5E/13/03/26 )") })
        << logged.join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(out.total, *Currency::parse(u"120.5"));
    EXPECT_EQ(data->field(later, "NumRemise").toLong(), 1);
    EXPECT_EQ(data->field(before, "NumRemise").toLong(), 1);
    EXPECT_EQ(data->field(later, "TypeRemise").toString(), QStringLiteral("E"));
    EXPECT_EQ(data->field(later, "Domi").toString(), QStringLiteral("Domi %1").arg(later));
    EXPECT_EQ(data->field(later, "Refbancaire").toString(), QStringLiteral("R%1").arg(later));
    // A bill due after the remittance keeps its date; one due before takes the remittance date.
    EXPECT_EQ(data->field(later, "DateE").toDate(), DateSerial(2026, 4, 30));
    EXPECT_EQ(data->field(before, "DateE").toDate(), DateSerial(2026, 3, 13));
    EXPECT_EQ(data->count(QStringLiteral("SELECT Count(*) FROM Remise WHERE Numero = 1 AND Montant = 120.5 AND "
                                         "ModeP = 'L' AND Banque = 'BQ1' AND Option = 'E' AND Devise = 'E'")),
        1);

    // The bank reads the root of the medium.
    EXPECT_EQ(filesOnMedium(), QStringList { QStringLiteral("LCR.BNQ") });
    QFile f(out.filePath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray file = f.readAll();
    ASSERT_EQ(file.size(), 4 * 160);
    EXPECT_EQ(file.mid(160 + 102, 12), QByteArray("000000010000"));
    EXPECT_EQ(file.mid(480 + 102, 12), QByteArray("000000012050"));
}

TEST_F(RemittanceRunTest, ChequesAlwaysTakeTheRemittanceDateAndWriteNoFile)
{
    fotest::Payment cheque;
    cheque.modeP = "C";
    const qint32 n = data->addPayment(cheque);
    const RemittanceOutcome out = RunRemittance(request("C", BankFileKind::None, { n }));
    ASSERT_TRUE(out.done) << out.message.toStdString();
    EXPECT_EQ(data->field(n, "DateE").toDate(), DateSerial(2026, 3, 13));
    EXPECT_TRUE(out.filePath.isEmpty());
    EXPECT_TRUE(filesOnMedium().isEmpty());
}

// The remittance has rights of its own: a clerk who may not update payments still remits them.
TEST_F(RemittanceRunTest, PaymentsAreStampedUnderTheRemittancesOwnRight)
{
    fotest::Payment cheque;
    cheque.modeP = "C";
    const qint32 n = data->addPayment(cheque);
    fo::business::recordServices().rightGranted = [](int right) { return right != 59 && right != 62; };
    const RemittanceOutcome out = RunRemittance(request("C", BankFileKind::None, { n }));
    ASSERT_TRUE(out.done) << out.message.toStdString();
    EXPECT_EQ(data->field(n, "NumRemise").toLong(), 1);
}

// Each mode asks for its own right at the run, whichever window or station reached it (the right
// may have gone since the window opened): nothing stamped, no row, no file.
TEST_F(RemittanceRunTest, EachModeIsRefusedWithoutItsOwnRight)
{
    const struct {
        const char* mode;
        int right;
        BankFileKind kind;
    } cases[] = {
        { "B", 25, BankFileKind::None },
        { "C", 26, BankFileKind::None },
        { "L", 27, BankFileKind::CfonbBills },
        { "T", 28, BankFileKind::None },
        { "V", 29, BankFileKind::None },
        { "P", 30, BankFileKind::None },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        fotest::Payment p;
        p.modeP = c.mode;
        const qint32 n = data->addPayment(p);
        const long rows = data->count(QStringLiteral("SELECT Count(*) FROM Remise"));
        const QStringList files = filesOnMedium();
        // Every other mode's right granted: only the mode's own may refuse.
        fo::business::recordServices().rightGranted = [&c](int right) { return right != c.right; };
        const RemittanceOutcome refused = RunRemittance(request(c.mode, c.kind, { n }));
        EXPECT_FALSE(refused.done);
        EXPECT_TRUE(refused.message.contains("ne@vous est pas autorisé")) << refused.message.toStdString();
        EXPECT_EQ(data->field(n, "NumRemise").toLong(), 0);
        EXPECT_EQ(data->count(QStringLiteral("SELECT Count(*) FROM Remise")), rows);
        EXPECT_EQ(filesOnMedium(), files);
        // Given back, the same run goes through.
        fo::business::recordServices().rightGranted = [](int) { return true; };
        const RemittanceOutcome granted = RunRemittance(request(c.mode, c.kind, { n }));
        EXPECT_TRUE(granted.done) << granted.message.toStdString();
        EXPECT_EQ(data->field(n, "NumRemise").toLong(), granted.number);
    }
}

TEST_F(RemittanceRunTest, ATakenNumberIsReplacedByTheNextFreeOne)
{
    const qint32 a = data->addPayment({});
    const qint32 b = data->addPayment({});
    ASSERT_TRUE(RunRemittance(request("L", BankFileKind::CfonbBills, { a })).done);
    ASSERT_TRUE(ClearMedium(medium.path())); // as the user agreed to at the medium's question
    RemittanceRequest second = request("L", BankFileKind::CfonbBills, { b });
    second.proposedNumber = 1;
    const RemittanceOutcome out = RunRemittance(second);
    ASSERT_TRUE(out.done) << out.message.toStdString();
    EXPECT_EQ(out.number, 2);
    EXPECT_EQ(data->field(b, "NumRemise").toLong(), 2);
}

// The bank gets the file only once the remittance is committed; a refused hand-over leaves the
// committed remittance and its file, to send again or cancel.
TEST_F(RemittanceRunTest, TheFileIsHandedOverOnlyOnceTheRemittanceIsCommitted)
{
    struct Refusing : BankFileHandOver {
        fotest::RemittanceDatabase* data = nullptr;
        qint32 payment = 0;
        bool handOver(const BankFileDelivery& delivery, QString& error) override
        {
            seen = QFile::exists(delivery.path);
            card = delivery.card;
            title = delivery.title;
            // Read through a second connection: what the bank gets is already the database's.
            fo::dao::Workspace other;
            auto db = other.OpenDatabase(data->db->Name());
            auto rs = db->OpenRecordset(
                QStringLiteral("SELECT NumRemise FROM Reglement WHERE NumRgl = %1").arg(payment), fo::dao::dbOpenSnapshot);
            stampedBefore = rs->value(0).toLong();
            auto remises = db->OpenRecordset(QStringLiteral("SELECT Count(*) FROM Remise"), fo::dao::dbOpenSnapshot);
            rowsBefore = remises->value(0).toLong();
            error = QStringLiteral("Ligne occupée");
            return false;
        }
        bool seen = false;
        long stampedBefore = -1, rowsBefore = -1;
        QString card, title;
    } refusing;
    fotest::Payment transfer; // a remittance of transfers stamps transfers
    transfer.modeP = "V";
    const qint32 a = data->addPayment(transfer);
    refusing.data = data.get();
    refusing.payment = a;
    RemittanceRequest r = request("V", BankFileKind::CfonbTransfers, { a });
    r.handOver = &refusing;
    r.journalCard = QString(72, QLatin1Char('V'));
    const RemittanceOutcome out = RunRemittance(r);
    EXPECT_EQ(refusing.card, "A   0160" + QString(72, QLatin1Char('V')));
    EXPECT_EQ(refusing.title, "Fondral - Virement");
    EXPECT_TRUE(refusing.seen);
    EXPECT_EQ(refusing.stampedBefore, 1) << "committed before the hand-over";
    EXPECT_EQ(refusing.rowsBefore, 1);
    EXPECT_TRUE(out.done);
    EXPECT_TRUE(out.handOverFailed);
    EXPECT_EQ(out.handOverError, QStringLiteral("Ligne occupée"));
    EXPECT_EQ(out.delivery.path, out.filePath);
    EXPECT_EQ(data->field(a, "NumRemise").toLong(), 1);
    EXPECT_EQ(filesOnMedium(), (QStringList { QStringLiteral("Remise-1"), QStringLiteral("Remise-1/VIREMENT.BNQ") }))
        << "kept for another try";
    EXPECT_TRUE(handOverChoiceText(out.handOverError, out.number, out.filePath).contains(QStringLiteral("N° 1")));
}

// A file the link refused and the user left for later waits, noted in the company profile, until
// it is sent again or its remittance is cancelled; the card keeps its blanks on the way.
TEST_F(RemittanceRunTest, AFileLeftForLaterWaitsUntilSentAgainOrCancelled)
{
    useCompanyProfile();
    struct Link : BankFileHandOver {
        bool accept = false;
        std::vector<BankFileDelivery> seen;
        bool handOver(const BankFileDelivery& delivery, QString& error) override
        {
            seen.push_back(delivery);
            error = QStringLiteral("Ligne occupée");
            return accept;
        }
    } bank;
    fotest::Payment transfer; // a remittance of transfers stamps transfers
    transfer.modeP = "V";
    const qint32 a = data->addPayment(transfer);
    fotest::Payment other = transfer;
    other.amount = "55";
    const qint32 b = data->addPayment(other);
    RemittanceRequest r = request("V", BankFileKind::CfonbTransfers, { a });
    r.handOver = &bank;
    r.subscriber = QStringLiteral("ABONNE0042");
    r.journalCard = QStringLiteral("V").leftJustified(72, QLatin1Char(' '));
    const RemittanceOutcome first = RunRemittance(r);
    r.lines = request("V", BankFileKind::CfonbTransfers, { b }).lines;
    r.proposedNumber = 2;
    const RemittanceOutcome second = RunRemittance(r);
    ASSERT_TRUE(first.handOverFailed && second.handOverFailed);
    RememberUnsentFile(first.number, first.delivery);
    RememberUnsentFile(second.number, second.delivery);
    // A note whose remittance is gone (cancelled by an older version) is dropped.
    RememberUnsentFile(9, first.delivery);

    std::vector<UnsentRemittance> unsent = UnsentRemittances(*data->db);
    ASSERT_EQ(unsent.size(), 2u);
    EXPECT_EQ(unsent[0].number, 1);
    EXPECT_EQ(unsent[0].delivery.path, first.filePath);
    EXPECT_EQ(unsent[0].delivery.card, "A   0160V" + QString(71, QLatin1Char(' ')));
    EXPECT_EQ(unsent[0].delivery.subscriber, first.delivery.subscriber);
    EXPECT_EQ(unsent[0].delivery.action, QStringLiteral("V"));
    EXPECT_EQ(unsent[0].delivery.title, QStringLiteral("Fondral - Virement"));
    EXPECT_EQ(UnsentAtOpeningText(unsent),
        QStringLiteral("i#La remise N° 1 est enregistrée, mais son fichier %1 n'a pas été transmis à votre banque.@"
                       "La remise N° 2 est enregistrée, mais son fichier %2 n'a pas été transmis à votre banque.@"
                       "@Vous pouvez l'envoyer par Remises en Banque, Renvoi des fichiers non transmis.")
            .arg(QDir::toNativeSeparators(first.filePath), QDir::toNativeSeparators(second.filePath)));
    EXPECT_TRUE(UnsentAtOpeningText({}).isEmpty());

    // Cancelled: its note goes with it, and the remittance given its number since, sent at once,
    // is not said to be waiting.
    CancellationRequest cancel;
    cancel.number = 2;
    ASSERT_TRUE(CancelRemittance(cancel).done);
    bank.accept = true;
    const RemittanceOutcome third = RunRemittance(r);
    ASSERT_TRUE(third.done && !third.handOverFailed);
    ASSERT_EQ(third.number, 2);
    bank.accept = false;
    ASSERT_EQ(UnsentRemittances(*data->db).size(), 1u);

    QStringList asked, shown;
    std::vector<int> answers;
    const auto ask = [&](const QString& text, const QString&) {
        asked << text;
        const int a = answers.empty() ? 2 : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return a;
    };
    const auto show = [&](const QString& text) { shown << text; };
    // Declined, then refused by the bank: still waiting.
    bank.seen.clear();
    answers = { 2 };
    ResendUnsentFiles(*data->db, bank, ask, show);
    answers = { 1 };
    ResendUnsentFiles(*data->db, bank, ask, show);
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.value(0),
        QStringLiteral("?#La remise N° 1 n'a pas été transmise à votre banque.@Voulez-vous envoyer son fichier %1 ?")
            .arg(QDir::toNativeSeparators(first.filePath)));
    ASSERT_EQ(bank.seen.size(), 1u);
    EXPECT_EQ(bank.seen[0].card, first.delivery.card);
    EXPECT_EQ(shown, QStringList { handOverFailureText(QStringLiteral("Ligne occupée")) });
    ASSERT_EQ(UnsentRemittances(*data->db).size(), 1u);
    // Sent: no longer waiting.
    bank.accept = true;
    shown.clear();
    answers = { 1 };
    ResendUnsentFiles(*data->db, bank, ask, show);
    answers = { 1 };
    ResendUnsentFiles(*data->db, bank, ask, show);
    EXPECT_EQ(bank.seen.size(), 2u);
    EXPECT_EQ(shown,
        (QStringList { QStringLiteral("i#Le fichier %1 de la remise N° 1 a été transmis à votre banque.")
                           .arg(QDir::toNativeSeparators(first.filePath)),
            QStringLiteral("i#Aucune remise n'attend l'envoi de son fichier.") }));
    EXPECT_TRUE(UnsentRemittances(*data->db).empty());
}

// A station killed while cancelling, after its commit and before it forgot the waiting file,
// leaves a note for a number no remittance has: the next remittance given that number, written
// to a medium, is never said to wait for the cancelled one's file, whose bills are free again.
TEST_F(RemittanceRunTest, ANumberGivenAgainNeverInheritsAWaitingFileNote)
{
    useCompanyProfile();
    BankFileDelivery cancelled;
    cancelled.path = companyDir.filePath(QStringLiteral("Remises/Remise-1/LCR.BNQ"));
    cancelled.action = QStringLiteral("L");
    cancelled.card = QStringLiteral("A   0160");
    RememberUnsentFile(1, cancelled);
    const RemittanceOutcome out = RunRemittance(request("L", BankFileKind::CfonbBills, { data->addPayment({}) }));
    ASSERT_TRUE(out.done) << out.message.toStdString();
    ASSERT_EQ(out.number, 1);
    EXPECT_TRUE(UnsentRemittances(*data->db).empty());
}

// Two stations answer "Oui" to the sending of one waiting file at the same time: the bank is
// handed it once; and while it is being sent its remittance cannot be cancelled, which would
// free for another remittance bills the bank is receiving.
TEST_F(RemittanceRunTest, AWaitingFileIsSentOnceWhateverTheOtherStationsDo)
{
    useCompanyProfile();
    struct Link : BankFileHandOver {
        bool accept = false;
        int sent = 0;
        std::function<void()> during;
        bool handOver(const BankFileDelivery&, QString& error) override
        {
            if (during)
                during();
            error = QStringLiteral("Ligne occupée");
            sent += accept ? 1 : 0;
            return accept;
        }
    } first, second;
    fotest::Payment transfer; // a remittance of transfers stamps transfers
    transfer.modeP = "V";
    const qint32 a = data->addPayment(transfer);
    RemittanceRequest r = request("V", BankFileKind::CfonbTransfers, { a });
    r.handOver = &first;
    r.subscriber = QStringLiteral("ABONNE0042");
    r.journalCard = QStringLiteral("V").leftJustified(72, QLatin1Char(' '));
    const auto yes = [](const QString&, const QString&) { return 1; };
    QStringList shownFirst, shownSecond;
    // Said as waiting from the commit on, the file is still the run's while its link has it.
    second.accept = true;
    first.during = [&] { ResendUnsentFiles(*data->db, second, yes, [&](const QString& t) { shownSecond << t; }); };
    const RemittanceOutcome out = RunRemittance(r);
    ASSERT_TRUE(out.handOverFailed);
    // The link said no: the bank does not have it.
    ASSERT_EQ(UnsentRemittances(*data->db).size(), 1u);
    EXPECT_FALSE(UnsentRemittances(*data->db)[0].interrupted);
    EXPECT_EQ(second.sent, 0);
    EXPECT_EQ(shownSecond,
        QStringList { QStringLiteral("!#Le fichier de la remise N° 1 est en cours d'envoi par un autre poste.") });
    shownSecond.clear();
    RememberUnsentFile(out.number, out.delivery);

    first.accept = true;
    CancellationOutcome cancelled;
    bool saidInterrupted = false;
    first.during = [&] {
        // Were this station to die now, the bank may have the file: the note says so.
        const std::vector<UnsentRemittance> waiting = UnsentRemittances(*data->db);
        saidInterrupted = waiting.size() == 1 && waiting[0].interrupted;
        // The other station, on the same file while this one sends it.
        ResendUnsentFiles(*data->db, second, yes, [&](const QString& t) { shownSecond << t; });
        CancellationRequest cancel;
        cancel.number = out.number;
        cancelled = CancelRemittance(cancel);
    };
    ResendUnsentFiles(*data->db, first, yes, [&](const QString& t) { shownFirst << t; });
    EXPECT_EQ(first.sent + second.sent, 1);
    EXPECT_TRUE(saidInterrupted);
    EXPECT_EQ(shownSecond,
        QStringList { QStringLiteral("!#Le fichier de la remise N° 1 est en cours d'envoi par un autre poste.") });
    EXPECT_FALSE(cancelled.done);
    EXPECT_EQ(cancelled.message,
        QStringLiteral("!#Le fichier de la remise N° 1 est en cours d'envoi par un autre poste.@"
                       "La remise ne peut être annulée pendant l'envoi."));
    EXPECT_EQ(data->field(a, "NumRemise").toLong(), 1);
    EXPECT_TRUE(UnsentRemittances(*data->db).empty());
    // Sent: the other station finds nothing left to send.
    shownSecond.clear();
    ResendUnsentFiles(*data->db, second, yes, [&](const QString& t) { shownSecond << t; });
    EXPECT_EQ(second.sent, 0);
    EXPECT_EQ(shownSecond, QStringList { QStringLiteral("i#Aucune remise n'attend l'envoi de son fichier.") });
    // Once sent, the remittance can be cancelled again.
    CancellationRequest cancel;
    cancel.number = out.number;
    EXPECT_TRUE(CancelRemittance(cancel).done);
}

// Each remittance has its own folder: a file kept for a later hand-over survives the next
// remittance of the same kind, and a cancellation removes its own file only, found through the
// company profile whatever folder the station wrote to.
TEST_F(RemittanceRunTest, EachRemittanceKeepsItsFileAndACancellationRemovesItsOwnOnly)
{
    QTemporaryDir company;
    const QString profileBefore = fo::core::programState().companyProfile;
    fo::core::programState().companyProfile = company.filePath(QStringLiteral("Ste.ini"));
    struct Restore {
        QString profile;
        ~Restore() { fo::core::programState().companyProfile = profile; }
    } restore { profileBefore };

    const qint32 a = data->addPayment({});
    fotest::Payment other;
    other.amount = "55";
    const qint32 b = data->addPayment(other);
    RemittanceRequest one = request("L", BankFileKind::CfonbBills, { a });
    one.handOver = &link;
    const RemittanceOutcome first = RunRemittance(one);
    RemittanceRequest r = request("L", BankFileKind::CfonbBills, { b });
    r.proposedNumber = 2;
    r.handOver = &link;
    const RemittanceOutcome second = RunRemittance(r);
    ASSERT_TRUE(first.done && second.done) << first.message.toStdString() << second.message.toStdString();
    EXPECT_EQ(first.filePath, RemittanceFolder(medium.path(), 1) + QStringLiteral("/LCR.BNQ"));
    EXPECT_EQ(second.filePath, RemittanceFolder(medium.path(), 2) + QStringLiteral("/LCR.BNQ"));
    QFile kept(first.filePath);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll().mid(160 + 102, 12), QByteArray("000000010000")) << "not overwritten by the second";
    kept.close();

    CancellationRequest cancel;
    cancel.number = 1;
    const CancellationOutcome cancelled = CancelRemittance(cancel);
    ASSERT_TRUE(cancelled.done) << cancelled.message.toStdString();
    EXPECT_EQ(cancelled.removedFolders, QStringList { RemittanceFolder(medium.path(), 1) });
    EXPECT_TRUE(cancelled.message.startsWith(QStringLiteral("!#Remise N°1 annulée.@"))) << cancelled.message.toStdString();
    EXPECT_EQ(filesOnMedium(), (QStringList { QStringLiteral("Remise-2"), QStringLiteral("Remise-2/LCR.BNQ") }));
    EXPECT_TRUE(RememberedRemittanceFolder(1).isEmpty());
    EXPECT_EQ(RememberedRemittanceFolder(2), RemittanceFolder(medium.path(), 2));
    EXPECT_EQ(data->field(a, "NumRemise").toLong(), 0);
    EXPECT_EQ(data->field(b, "NumRemise").toLong(), 2);
}

// On the medium the bank reads the file at the root; a later remittance to the same medium never
// replaces it until the medium is cleared (the user's answer to the medium's question), and
// cancelling the earlier one must not take the later one's file.
TEST_F(RemittanceRunTest, TheMediumFileIsAtItsRootAndACancellationRemovesItOnlyWhileItIsItsOwn)
{
    useCompanyProfile();
    const qint32 a = data->addPayment({});
    fotest::Payment other;
    other.amount = "55";
    const qint32 b = data->addPayment(other);
    EXPECT_FALSE(MediumHoldsFiles(medium.path()));
    const RemittanceOutcome first = RunRemittance(request("L", BankFileKind::CfonbBills, { a }));
    ASSERT_TRUE(first.done) << first.message.toStdString();
    EXPECT_EQ(first.filePath, QDir(medium.path()).filePath(QStringLiteral("LCR.BNQ")));
    EXPECT_EQ(filesOnMedium(), QStringList { QStringLiteral("LCR.BNQ") }) << "no temporary file left";
    const QByteArray firstFile = bytesOf(first.filePath);
    RemittanceRequest r = request("L", BankFileKind::CfonbBills, { b });
    r.proposedNumber = 2;
    const RemittanceOutcome refused = RunRemittance(r);
    EXPECT_FALSE(refused.done);
    EXPECT_EQ(refused.message,
        QStringLiteral("!#Le fichier %1 d'une autre remise est déjà sur le support.@Aucune remise n'a été effectuée.")
            .arg(QDir::toNativeSeparators(first.filePath)));
    EXPECT_EQ(data->field(b, "NumRemise").toLong(), 0);
    EXPECT_EQ(bytesOf(first.filePath), firstFile) << "not replaced without the question";
    EXPECT_EQ(filesOnMedium(), QStringList { QStringLiteral("LCR.BNQ") });

    ASSERT_TRUE(MediumHoldsFiles(medium.path()));
    {
        QFile note(medium.filePath(QStringLiteral("note.txt")));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write("kept");
    }
    ASSERT_TRUE(ClearMedium(medium.path()));
    EXPECT_EQ(filesOnMedium(), QStringList { QStringLiteral("note.txt") }) << "only the bank's files go";
    ASSERT_TRUE(QFile::remove(medium.filePath(QStringLiteral("note.txt"))));
    const RemittanceOutcome second = RunRemittance(r);
    ASSERT_TRUE(second.done) << second.message.toStdString();
    const QByteArray secondFile = bytesOf(second.filePath);
    ASSERT_EQ(secondFile.mid(160 + 102, 12), QByteArray("000000005500"));

    CancellationRequest cancel;
    cancel.number = 1;
    cancel.fileBases = QStringList { medium.path() };
    const CancellationOutcome cancelled = CancelRemittance(cancel);
    ASSERT_TRUE(cancelled.done) << cancelled.message.toStdString();
    EXPECT_EQ(cancelled.message, QStringLiteral("!#Remise N°1 annulée.")) << "nothing of its own was removed";
    EXPECT_EQ(bytesOf(second.filePath), secondFile) << "the later remittance's file stays";

    cancel.number = 2;
    const CancellationOutcome again = CancelRemittance(cancel);
    ASSERT_TRUE(again.done) << again.message.toStdString();
    EXPECT_TRUE(again.message.startsWith(QStringLiteral("!#Remise N°2 annulée.@Son fichier de remise a été supprimé (")))
        << again.message.toStdString();
    EXPECT_TRUE(filesOnMedium().isEmpty()) << filesOnMedium().join(QLatin1Char(',')).toStdString();
}

// A cancellation committed by a station killed before it removed the file: at the next opening
// of the company the cancelled remittance's file goes from the medium and from the bank link's
// folder, its notes with it; a standing remittance's file stays.
TEST_F(RemittanceRunTest, TheOpeningRemovesTheFilesOfRemittancesCancelledByAKilledStation)
{
    useCompanyProfile();
    const qint32 a = data->addPayment({});
    const qint32 b = data->addPayment({});
    const qint32 c = data->addPayment({});
    ASSERT_TRUE(RunRemittance(request("L", BankFileKind::CfonbBills, { a })).done);
    RemittanceRequest linked = request("L", BankFileKind::CfonbBills, { b });
    linked.proposedNumber = 2;
    linked.folder = dir.filePath(QStringLiteral("Remises"));
    QDir().mkpath(linked.folder);
    linked.handOver = &link;
    const RemittanceOutcome second = RunRemittance(linked);
    ASSERT_TRUE(second.done);
    RemittanceRequest standing = request("L", BankFileKind::CfonbBills, { c });
    standing.proposedNumber = 3;
    standing.folder = linked.folder;
    standing.handOver = &link;
    const RemittanceOutcome third = RunRemittance(standing);
    ASSERT_TRUE(third.done);
    // The cancellations' commits, and nothing after them.
    for (qint32 n : { 1, 2 }) {
        data->db->Execute(QStringLiteral("UPDATE Reglement SET NumRemise = 0 WHERE NumRemise = %1").arg(n));
        data->db->Execute(QStringLiteral("DELETE FROM Remise WHERE Numero = %1").arg(n));
    }
    ASSERT_EQ(filesOnMedium(), QStringList { QStringLiteral("LCR.BNQ") });

    TidyRemittanceFilesAtOpening();
    EXPECT_TRUE(filesOnMedium().isEmpty()) << "a cancelled remittance's file on the medium";
    EXPECT_FALSE(QFile::exists(second.filePath)) << "a cancelled remittance's file for the link";
    EXPECT_TRUE(QFile::exists(third.filePath));
    EXPECT_TRUE(RememberedRemittanceFiles(1).medium.isEmpty());
    EXPECT_TRUE(RememberedRemittanceFiles(2).folder.isEmpty());
    EXPECT_FALSE(RememberedRemittanceFiles(3).folder.isEmpty());
}

// An older version noted a waiting file in the company profile: the first opening moves the note
// beside the remittances, so the file is still offered for sending, once.
TEST_F(RemittanceRunTest, NotesOfTheCompanyProfileMoveToTheDatabaseAtTheOpening)
{
    useCompanyProfile();
    const qint32 a = data->addPayment({});
    RemittanceRequest r = request("L", BankFileKind::CfonbBills, { a });
    r.folder = dir.filePath(QStringLiteral("Remises"));
    QDir().mkpath(r.folder);
    r.handOver = &link;
    const RemittanceOutcome out = RunRemittance(r);
    ASSERT_TRUE(out.done);
    RememberUnsentFile(out.number, out.delivery);
    const QString note = UnsentFileNote(out.number);
    ForgetUnsentFile(out.number);
    fo::core::WriteCompanyIni(QStringLiteral("RemisesNonTransmises"), QStringLiteral("Remise-1"), note);

    TidyRemittanceFilesAtOpening();
    EXPECT_TRUE(fo::core::ReadCompanyIni(QStringLiteral("RemisesNonTransmises"), QStringLiteral("Remise-1")).isEmpty());
    const std::vector<UnsentRemittance> unsent = UnsentRemittances(*data->db);
    ASSERT_EQ(unsent.size(), 1u);
    EXPECT_EQ(unsent[0].delivery.path, out.filePath);
}

// A waiting file's note outliving its remittance is forgotten when the lock allows it; while
// another station holds the lock the note stays for later, and the opening and the resend menu
// that read the waiting files go on rather than fail.
TEST_F(RemittanceRunTest, AStaleWaitingNoteIsLeftWhileAnotherStationHoldsTheLock)
{
    useCompanyProfile();
    const qint32 a = data->addPayment({});
    RemittanceRequest r = request("L", BankFileKind::CfonbBills, { a });
    r.folder = dir.filePath(QStringLiteral("Remises"));
    QDir().mkpath(r.folder);
    r.handOver = &link;
    const RemittanceOutcome out = RunRemittance(r);
    ASSERT_TRUE(out.done);
    RememberUnsentFile(out.number, out.delivery);
    // Its cancellation committed by an older version, which forgot the note only after.
    data->db->Execute(QStringLiteral("UPDATE Reglement SET NumRemise = 0 WHERE NumRemise = 1"));
    data->db->Execute(QStringLiteral("DELETE FROM Remise WHERE Numero = 1"));

    {
        fotest::FakeWaiting other;
        fo::core::TaskFile otherStation(dir.path(), other.waiter);
        ASSERT_TRUE(otherStation.OpenTaskFile().ok());
        ASSERT_TRUE(otherStation.acquireTransactionByte().done());
        std::vector<UnsentRemittance> unsent;
        EXPECT_NO_THROW(unsent = UnsentRemittances(*data->db));
        EXPECT_TRUE(unsent.empty());
        EXPECT_FALSE(UnsentFileNote(1).isEmpty());
        otherStation.releaseTransactionByte();
    }
    EXPECT_TRUE(UnsentRemittances(*data->db).empty());
    EXPECT_TRUE(UnsentFileNote(1).isEmpty());
}

// A number freed by a cancellation is given again: the new remittance never writes into, nor
// is mixed with, what the earlier one left in its folder, and cancelling it leaves that alone.
TEST_F(RemittanceRunTest, AReusedNumberGetsAFolderOfItsOwn)
{
    useCompanyProfile();
    const QString old = RemittanceFolder(medium.path(), 1);
    ASSERT_TRUE(QDir().mkpath(old));
    {
        QFile kept(old + QStringLiteral("/LCR.BNQ"));
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write("OLD");
    }
    const qint32 a = data->addPayment({});
    RemittanceRequest r = request("L", BankFileKind::CfonbBills, { a });
    r.handOver = &link;
    const RemittanceOutcome out = RunRemittance(r);
    ASSERT_TRUE(out.done) << out.message.toStdString();
    EXPECT_EQ(out.number, 1);
    EXPECT_EQ(bytesOf(old + QStringLiteral("/LCR.BNQ")), QByteArray("OLD")) << "not overwritten";
    EXPECT_NE(QFileInfo(out.filePath).absolutePath(), QFileInfo(old).absoluteFilePath()) << "not mixed";
    EXPECT_EQ(bytesOf(out.filePath).size(), 3 * 160);

    CancellationRequest cancel;
    cancel.number = 1;
    cancel.fileBases = QStringList { medium.path() };
    const CancellationOutcome cancelled = CancelRemittance(cancel);
    ASSERT_TRUE(cancelled.done) << cancelled.message.toStdString();
    EXPECT_FALSE(QFile::exists(out.filePath));
    EXPECT_EQ(bytesOf(old + QStringLiteral("/LCR.BNQ")), QByteArray("OLD")) << "not its file";
}

// The number a cancellation frees may be taken by another station before the cancelling one
// has removed its file: the other's new file, kept for the link, is not the cancelled one's.
TEST_F(RemittanceRunTest, ACancellationNeverRemovesTheFileOfTheRemittanceThatTookItsNumber)
{
    useCompanyProfile();
    const qint32 a = data->addPayment({});
    fotest::Payment other;
    other.amount = "55";
    const qint32 b = data->addPayment(other);
    RemittanceRequest r = request("L", BankFileKind::CfonbBills, { a });
    r.handOver = &link;
    ASSERT_TRUE(RunRemittance(r).done);

    RemittanceOutcome taken;
    CancellationRequest cancel;
    cancel.number = 1;
    cancel.fileBases = QStringList { medium.path() };
    cancel.committed = [&] {
        RemittanceRequest next = request("L", BankFileKind::CfonbBills, { b });
        next.handOver = &link;
        taken = RunRemittance(next);
    };
    const CancellationOutcome cancelled = CancelRemittance(cancel);
    ASSERT_TRUE(cancelled.done) << cancelled.message.toStdString();
    ASSERT_TRUE(taken.done) << taken.message.toStdString();
    EXPECT_EQ(taken.number, 1);
    EXPECT_EQ(bytesOf(taken.filePath).mid(160 + 102, 12), QByteArray("000000005500")) << "the new remittance's file stays";
    EXPECT_EQ(RememberedRemittanceFolder(1), QFileInfo(taken.filePath).absolutePath()) << "and so does its place";
    EXPECT_FALSE(QFile::exists(RemittanceFolder(medium.path(), 1) + QStringLiteral("/LCR.BNQ")))
        << "the cancelled one's file goes";
}

// Stations reach the company folder by paths of their own (a link, another mount point): the
// file a remittance leaves in the company folder is found from any of them, and an entry made
// by a path of a station (as older versions wrote them) is still followed.
TEST_F(RemittanceRunTest, ACancellationFromAStationReachingTheCompanyByAnotherPathRemovesTheFile)
{
    struct Restore {
        QString profile = fo::core::programState().companyProfile;
        ~Restore() { fo::core::programState().companyProfile = profile; }
    } restore;
    QTemporaryDir root;
    const QString seenByOne = root.filePath(QStringLiteral("one/DEMO"));
    const QString seenByTwo = root.filePath(QStringLiteral("two/DEMO"));
    ASSERT_TRUE(QDir().mkpath(seenByOne + QStringLiteral("/Remises")));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("two"))));
    fo::core::programState().companyProfile = seenByOne + QStringLiteral("/Ste.ini");
    const qint32 a = data->addPayment({});
    const qint32 b = data->addPayment({});
    RemittanceRequest r = request("L", BankFileKind::CfonbBills, { a });
    r.folder = seenByOne + QStringLiteral("/Remises");
    r.handOver = &link;
    const RemittanceOutcome first = RunRemittance(r);
    ASSERT_TRUE(first.done) << first.message.toStdString();
    r = request("L", BankFileKind::CfonbBills, { b });
    r.proposedNumber = 2;
    r.folder = seenByOne + QStringLiteral("/Remises");
    r.handOver = &link;
    const RemittanceOutcome second = RunRemittance(r);
    ASSERT_TRUE(second.done) << second.message.toStdString();
    // The second as an older version remembered it: by the writing station's own path.
    WriteRemittanceNote(QStringLiteral("DossiersRemise"), QStringLiteral("Remise-2"),
        seenByOne + QStringLiteral("/Remises/Remise-2/LCR.BNQ"));

    // The other station sees the same folder under another path.
    ASSERT_TRUE(QDir().rename(seenByOne, seenByTwo));
    fo::core::programState().companyProfile = seenByTwo + QStringLiteral("/Ste.ini");
    CancellationRequest cancel;
    cancel.number = 1;
    const CancellationOutcome cancelled = CancelRemittance(cancel);
    ASSERT_TRUE(cancelled.done) << cancelled.message.toStdString();
    EXPECT_FALSE(QFile::exists(seenByTwo + QStringLiteral("/Remises/Remise-1/LCR.BNQ")));
    EXPECT_FALSE(QFileInfo::exists(seenByTwo + QStringLiteral("/Remises/Remise-1")));
    EXPECT_EQ(cancelled.message,
        QStringLiteral("!#Remise N°1 annulée.@Son fichier de remise a été supprimé (%1).")
            .arg(QDir::toNativeSeparators(seenByTwo + QStringLiteral("/Remises/Remise-1"))));
    EXPECT_TRUE(QFile::exists(seenByTwo + QStringLiteral("/Remises/Remise-2/LCR.BNQ")));

    // Back on the first path, the older entry leads to its file.
    ASSERT_TRUE(QDir().rename(seenByTwo, seenByOne));
    fo::core::programState().companyProfile = seenByOne + QStringLiteral("/Ste.ini");
    cancel.number = 2;
    ASSERT_TRUE(CancelRemittance(cancel).done);
    EXPECT_FALSE(QFile::exists(seenByOne + QStringLiteral("/Remises/Remise-2/LCR.BNQ")));
}

// What stations killed in the middle of a run left on the medium: the file of a remittance that
// committed gets its name, the file of one that did not (or that nothing notes but its name,
// which carries this company's code) goes. A file nothing says is this company's stays: on a
// medium two companies share, it may be the other's run at work.
TEST_F(RemittanceRunTest, FilesLeftByKilledStationsAreSettledByTheirCommit)
{
    useCompanyProfile();
    const QString finalPath = medium.filePath(QStringLiteral("LCR.BNQ"));
    auto leave = [&](qint32 number, const char* tail, const QByteArray& bytes, bool noted) {
        const QString path = medium.filePath(QStringLiteral("~Remise-%1.LCR.BNQ.%2").arg(number).arg(tail));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close(); // noted once written, as a run does
        if (noted)
            RememberUnfinishedFile(number, path, finalPath, true);
        return path;
    };
    leave(7, "aB3dE1", "COMMITTED", true);
    const QString uncommitted = leave(8, "xY7zW2", "NOT COMMITTED", true);
    QString unnoted = UnfinishedFileTemplate(medium.path(), 7, QStringLiteral("LCR.BNQ"));
    ASSERT_NE(QFileInfo(unnoted).fileName(), QStringLiteral("~Remise-7.LCR.BNQ.XXXXXX")) << "no company in the name";
    unnoted.replace(QStringLiteral("XXXXXX"), QStringLiteral("qQ1qQ1"));
    {
        QFile f(unnoted);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("UNNOTED");
    }
    const QString unknown = leave(7, "kK1kK1", "AN OLDER VERSION'S OR ANOTHER COMPANY'S", false);
    const QString otherCompany = medium.filePath(QStringLiteral("~Remise-7.LCR.BNQ.DEMO2.oO1oO1"));
    {
        QFile f(otherCompany);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("DEMO2 AT WORK");
    }
    const QStringList removed = SettleUnfinishedFiles(medium.path(), [](qint32 n) { return n == 7; });
    EXPECT_EQ(QSet<QString>(removed.begin(), removed.end()), (QSet<QString> { uncommitted, unnoted }));
    EXPECT_EQ(bytesOf(finalPath), QByteArray("COMMITTED"));
    EXPECT_EQ(bytesOf(otherCompany), QByteArray("DEMO2 AT WORK"));
    QStringList left { QStringLiteral("LCR.BNQ"), QFileInfo(unknown).fileName(), QFileInfo(otherCompany).fileName() };
    left.sort();
    EXPECT_EQ(filesOnMedium(), left);
    EXPECT_TRUE(ReadRemittanceNote(QStringLiteral("DossiersRemise"), QStringLiteral("EnCours-7")).isEmpty());
    EXPECT_TRUE(ReadRemittanceNote(QStringLiteral("DossiersRemise"), QStringLiteral("EnCours-8")).isEmpty());
    EXPECT_FALSE(RememberedRemittanceFiles(7).medium.isEmpty()) << "a cancellation will find it";
}

// A cancellation takes its own bank file, nothing else the folder came to hold.
TEST_F(RemittanceRunTest, ACancellationRemovesItsOwnBankFileOnly)
{
    useCompanyProfile();
    const qint32 a = data->addPayment({});
    RemittanceRequest r = request("L", BankFileKind::CfonbBills, { a });
    r.handOver = &link;
    const RemittanceOutcome out = RunRemittance(r);
    ASSERT_TRUE(out.done) << out.message.toStdString();
    const QDir folder = QFileInfo(out.filePath).absoluteDir();
    for (const char* name : { "VIREMENT.BNQ", "note.txt" }) {
        QFile f(folder.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    CancellationRequest cancel;
    cancel.number = out.number;
    ASSERT_TRUE(CancelRemittance(cancel).done);
    EXPECT_FALSE(QFile::exists(out.filePath));
    QStringList left = folder.entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList { QStringLiteral("VIREMENT.BNQ"), QStringLiteral("note.txt") }));
}

// Amounts of more than two decimals are rounded once per detail and the total is their sum; a
// bill of 0 is neither stamped (which would delete it) nor written.
TEST_F(RemittanceRunTest, ThreeDecimalAmountsAndAZeroBillGiveTheGoldenFile)
{
    fotest::Payment p;
    p.amount = "1.005";
    const qint32 a = data->addPayment(p);
    const qint32 b = data->addPayment(p);
    fotest::Payment zero;
    zero.amount = "0";
    const qint32 z = data->addPayment(zero);
    const qint32 c = data->addPayment(p);
    ASSERT_EQ((std::vector<qint32> { a, b, z, c }), (std::vector<qint32> { 1, 2, 3, 4 }));
    const RemittanceOutcome out = RunRemittance(request("L", BankFileKind::CfonbBills, { a, b, z, c }));
    ASSERT_TRUE(out.done) << out.message.toStdString();
    EXPECT_EQ(out.leftOut, std::vector<qint32> { z });
    EXPECT_EQ(data->count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRgl = %1 AND NumRemise = 0").arg(z)), 1);
    EXPECT_EQ(out.total, *Currency::parse(u"3.03"));
    EXPECT_EQ(data->count(QStringLiteral("SELECT Count(*) FROM Remise WHERE Montant = 3.03")), 1);
    QFile f(out.filePath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QFile golden(QStringLiteral(FO_TEST_DATA_DIR "/lcr-rounded.bnq"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes, golden.readAll());
    EXPECT_EQ(fotest::RemittanceProblems(*data->db, out.number, bytes), QStringList {});
}

// An amount below half a cent is 0 in the file: such a payment is set apart like a bill of 0,
// never stamped nor written as a detail of 0.
TEST_F(RemittanceRunTest, AmountsThatRoundToNoCentAreSetApartAndNotWritten)
{
    fotest::Payment p;
    p.amount = "0.004";
    const qint32 tiny = data->addPayment(p);
    p.amount = "12.3";
    const qint32 a = data->addPayment(p);
    const GridSelection g
        = LoadGridSelection(*data->db, QStringLiteral("SELECT * FROM Reglement ORDER BY NumRgl"), {}, {}, 10);
    ASSERT_EQ(g.rows.size(), 1u);
    EXPECT_EQ(g.rows[0].numRgl, a);
    ASSERT_EQ(g.zeroAmounts.size(), 1u);
    EXPECT_EQ(g.zeroAmounts[0].numRgl, tiny);

    // Marked all the same (a grid filled before the amount changed): left out of the run.
    const RemittanceOutcome out = RunRemittance(request("L", BankFileKind::CfonbBills, { tiny, a }));
    ASSERT_TRUE(out.done) << out.message.toStdString();
    EXPECT_EQ(out.stamped, std::vector<qint32> { a });
    EXPECT_EQ(out.leftOut, std::vector<qint32> { tiny });
    EXPECT_EQ(data->field(tiny, "NumRemise").toLong(), 0);
    QFile f(out.filePath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes.size(), 3 * 160);
    EXPECT_EQ(fotest::RemittanceProblems(*data->db, out.number, bytes), QStringList {});
}

TEST_F(RemittanceRunTest, AFileThatCannotBeWrittenLeavesNothingStamped)
{
    const qint32 a = data->addPayment({});
    RemittanceRequest r = request("L", BankFileKind::CfonbBills, { a });
    r.folder = medium.path() + QStringLiteral("/absent");
    const RemittanceOutcome out = RunRemittance(r);
    EXPECT_FALSE(out.done);
    EXPECT_TRUE(out.message.contains(QStringLiteral("ne peut être créé"))) << out.message.toStdString();
    EXPECT_EQ(data->field(a, "NumRemise").toLong(), 0);
    EXPECT_EQ(data->count(QStringLiteral("SELECT Count(*) FROM Remise")), 0);
}

TEST_F(RemittanceRunTest, AValueThatBreaksTheLayoutFailsWithoutFileAndNamesItsZone)
{
    const qint32 a = data->addPayment({});
    RemittanceRequest r = request("L", BankFileKind::CfonbBills, { a });
    r.file.account = QStringLiteral("123456789012345"); // longer than its zone
    const RemittanceOutcome out = RunRemittance(r);
    EXPECT_FALSE(out.done);
    EXPECT_TRUE(out.message.contains(QStringLiteral("zone compte de la banque de remise"))) << out.message.toStdString();
    EXPECT_FALSE(out.message.contains(QStringLiteral("sauvegarde")));
    EXPECT_EQ(data->field(a, "NumRemise").toLong(), 0);
    EXPECT_TRUE(filesOnMedium().isEmpty());
}

// The check before remitting lists every value the file cannot carry, naming the payment or the
// bank and the zone.
TEST_F(RemittanceRunTest, BankFileProblemsNameThePaymentAndTheZone)
{
    RemittanceRequest r = request("L", BankFileKind::CfonbBills, { 5, 6 });
    r.lines[0].amount = *Currency::parse(u"-12");
    r.lines[0].dateR = DateSerial(2026, 3, 1);
    BankFileParameters p = r.file;
    p.modeP = QStringLiteral("L");
    p.typeRem = QStringLiteral("E");
    p.remittanceDate = r.remittanceDate;
    p.currency = QStringLiteral("E");
    EXPECT_EQ(BankFileProblems(BankFileKind::CfonbBills, p, r.lines),
        QStringList { QStringLiteral("- Règlement n° 5 (Client 5, le 01/03/26), zone montant : montant négatif") });
    p.account = QStringLiteral("123456789012345");
    r.lines[0].amount = Currency::fromUnits(1);
    EXPECT_EQ(BankFileProblems(BankFileKind::CfonbTransfers, p, r.lines),
        QStringList { QStringLiteral("- Banque de remise, zone compte de la banque de remise : valeur de 15 caractères "
                                     "pour une zone de 11") });
    EXPECT_TRUE(BankFileProblems(BankFileKind::None, p, r.lines).isEmpty());
}

TEST_F(RemittanceRunTest, PaymentsRemittedOrGoneMeanwhileAreLeftOutOfTheFile)
{
    const qint32 a = data->addPayment({});
    const qint32 b = data->addPayment({});
    const qint32 c = data->addPayment({});
    data->db->Execute(QStringLiteral("UPDATE Reglement SET NumRemise = 7 WHERE NumRgl = %1").arg(b));
    data->db->Execute(QStringLiteral("DELETE FROM Reglement WHERE NumRgl = %1").arg(c));
    const RemittanceOutcome out = RunRemittance(request("L", BankFileKind::CfonbBills, { a, b, c }));
    ASSERT_TRUE(out.done) << out.message.toStdString();
    EXPECT_EQ(out.stamped, std::vector<qint32> { a });
    EXPECT_EQ(out.leftOut, (std::vector<qint32> { b, c }));
    EXPECT_EQ(data->field(b, "NumRemise").toLong(), 7);
    QFile f(out.filePath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.size(), 3 * 160);

    // Nothing left at all: no remittance.
    f.close();
    ASSERT_TRUE(ClearMedium(medium.path()));
    const RemittanceOutcome none = RunRemittance(request("L", BankFileKind::CfonbBills, { b }));
    EXPECT_FALSE(none.done);
    EXPECT_EQ(none.message, nothingLeftText());
    EXPECT_EQ(data->count(QStringLiteral("SELECT Count(*) FROM Remise")), 1);
}

// The grid's rows stop at the cap and say so; payments of 0 are set apart and do not count.
TEST_F(RemittanceRunTest, GridSelectionTellsItsCapAndSetsZeroAmountsApart)
{
    fotest::Payment p;
    const qint32 a = data->addPayment(p);
    p.amount = "0";
    const qint32 z = data->addPayment(p);
    p.amount = "50";
    const qint32 b = data->addPayment(p);
    p.amount = "20";
    data->addPayment(p);
    const QString sql = QStringLiteral("SELECT * FROM Reglement ORDER BY NumRgl");
    GridSelection g = LoadGridSelection(*data->db, sql, {}, {}, 2);
    EXPECT_TRUE(g.capped);
    ASSERT_EQ(g.rows.size(), 2u);
    EXPECT_EQ(g.rows[0].numRgl, a);
    EXPECT_EQ(g.rows[1].numRgl, b);
    ASSERT_EQ(g.zeroAmounts.size(), 1u);
    EXPECT_EQ(g.zeroAmounts[0].numRgl, z);
    EXPECT_FALSE(LoadGridSelection(*data->db, sql, {}, {}, 3).capped);
    EXPECT_TRUE(RowCapText(3000).contains(QStringLiteral("3000 premiers règlements")));
}

TEST_F(RemittanceRunTest, NextNumber)
{
    EXPECT_EQ(GetNumeroremise(*data->db), 1);
    for (int n : { 1, 2, 5 })
        data->db->Execute(QStringLiteral("INSERT INTO Remise (Numero) VALUES (%1)").arg(n));
    EXPECT_EQ(GetNumeroremise(*data->db), 6);
    data->db->Execute(QStringLiteral("INSERT INTO Remise (Numero) VALUES (99999999)"));
    EXPECT_EQ(GetNumeroremise(*data->db), 3);
}

TEST_F(RemittanceRunTest, SelectionQuotesEveryValue)
{
    SelectionCriteria c;
    c.typeModeP = QStringLiteral("L");
    c.bank = QStringLiteral("B'Q");
    c.currency = QStringLiteral("E");
    c.remittanceDate = DateSerial(2026, 3, 13);
    const QString sql = SelectionSql(c);
    EXPECT_TRUE(sql.contains(QStringLiteral("Reglement.Journal like 'B''Q'"))) << sql.toStdString();
    EXPECT_TRUE(sql.contains(QStringLiteral("DateR  <= #03/13/2026#")));

    const qint32 a = data->addPayment({});
    fotest::Payment other;
    other.journal = "BQ2";
    data->addPayment(other);
    fotest::Payment refund;
    refund.modeP = "C";
    refund.typeTiers = "F";
    refund.journal = "BQ9";
    const qint32 r = data->addPayment(refund);
    data->db->Execute(QStringLiteral("UPDATE Reglement SET FlAvoir = -1, flrembourse = -1 WHERE NumRgl = %1").arg(r));
    fotest::Payment cheque;
    cheque.modeP = "C";
    const qint32 ch = data->addPayment(cheque);
    data->db->Execute(QStringLiteral("UPDATE Reglement SET Hsplace = 'S' WHERE NumRgl = %1").arg(ch));

    auto numbers = [&](const SelectionCriteria& crit) {
        std::vector<qint32> out;
        auto rs = data->db->OpenRecordset(SelectionSql(crit), fo::dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            out.push_back(rs->value(QStringLiteral("NumRgl")).toLong());
        return out;
    };
    c.bank = QStringLiteral("BQ1");
    EXPECT_EQ(numbers(c), std::vector<qint32> { a });
    // Cheques carry the suppliers' refunded credit notes whatever their bank.
    c.typeModeP = QStringLiteral("C");
    c.typeRem = QStringLiteral("S");
    std::vector<qint32> cheques = numbers(c);
    std::sort(cheques.begin(), cheques.end());
    EXPECT_EQ(cheques, (std::vector<qint32> { r, ch }));
}

TEST(RemittanceChecksTest, AnomaliesAndTitles)
{
    RemittanceCheckInput in;
    in.typeModeP = QStringLiteral("P");
    in.bankLoaded = true;
    in.issuerRequired = true;
    in.etebac = true;
    in.marked = { { QStringLiteral("Durand"), QStringLiteral("01/03/26"), QStringLiteral("bad") },
        { QStringLiteral("Martin"), QStringLiteral("02/03/26"), QStringLiteral("good") } };
    const auto valid = [](const QString& rib) { return rib == QLatin1String("good"); };
    EXPECT_EQ(RemittanceAnomalies(in, valid),
        (QStringList { QStringLiteral("- Code émetteur banque non renseigné."),
            QStringLiteral("- Numéro d'abonné non renseigné."),
            QStringLiteral("- Carte paramètre PRELEVEMENT non renseignée."),
            QStringLiteral("- R.I.B. erroné (Durand, le 01/03/26)") }));
    // A subscriber number longer than the link carries would reach the bank cut short.
    in.card = QStringLiteral("CARTE");
    in.marked.clear();
    const struct {
        QString subscriber;
        bool refused;
    } subscribers[] = { { QString(20, QLatin1Char('7')), false }, { QString(21, QLatin1Char('7')), true },
        { QStringLiteral("ab12"), false }, { QString(19, QLatin1Char('9')) + QStringLiteral("  "), false }, { QStringLiteral(" ") + QString(20, QLatin1Char('9')), true } };
    for (const auto& c : subscribers) {
        in.subscriber = c.subscriber;
        EXPECT_EQ(RemittanceAnomalies(in, valid).contains(QStringLiteral("- Numéro d'abonné de plus de 20 caractères.")),
            c.refused)
            << c.subscriber.toStdString();
    }
    // A card or subscriber stored by a linked program the bank link cannot carry: a character
    // outside Windows-1252, a line end, or more than 72 bytes.
    in.subscriber = QStringLiteral("ab12");
    in.issuer = QStringLiteral("123456");
    for (const QString& card : { QStringLiteral("Łódź"), QStringLiteral("A\r\nB"), QString(73, QLatin1Char('C')),
             QString(71, QLatin1Char('C')) + QString::fromUtf8("😀") }) {
        in.card = card;
        const QStringList problems = RemittanceAnomalies(in, valid);
        ASSERT_EQ(problems.size(), 1) << card.toStdString();
        EXPECT_TRUE(problems[0].startsWith(QStringLiteral("- Carte paramètre PRELEVEMENT incorrecte"))) << problems[0].toStdString();
    }
    in.card = QStringLiteral("CARTE");
    in.subscriber = QStringLiteral("Ł12");
    EXPECT_EQ(RemittanceAnomalies(in, valid),
        QStringList { QStringLiteral("- Numéro d'abonné : Le caractère « Ł » (U+0141) ne peut pas être enregistré en Windows-1252.") });
    EXPECT_FALSE(NormalisedSubscriber(QStringLiteral("Ł12")));
    EXPECT_EQ(*NormalisedSubscriber(QStringLiteral("ab12")), QStringLiteral("AB12"));
    EXPECT_FALSE(NormalisedSubscriber(QString(21, QLatin1Char('A'))));
    in.typeModeP = QStringLiteral("C");
    EXPECT_TRUE(RemittanceAnomalies(in, valid).isEmpty());

    EXPECT_EQ(SelectionCaption(QStringLiteral("L"), 1), QStringLiteral("Remise de L.C.R. ( 1 Sélection ) "));
    EXPECT_EQ(SelectionCaption(QStringLiteral("V"), 3),
        QStringLiteral("Remise règlements effectués par Virements ( 3 Sélections ) "));
    EXPECT_EQ(RemittanceTitle(QStringLiteral("L"), QStringLiteral("D")),
        QStringLiteral("LCR - Remise en banque Cession Escompte, Loi Dailly"));
    EXPECT_EQ(DefaultBankPreference(QStringLiteral("V")), QStringLiteral("BQUEFV"));
    EXPECT_EQ(DefaultBankPreference(QStringLiteral("L")), QStringLiteral("BQUECL"));
    EXPECT_EQ(JoinedRib(QStringLiteral("3000"), QStringLiteral("450"), QStringLiteral("1234567"), QStringLiteral("9")),
        QStringLiteral("0300000450000012345670" "9"));
}

} // namespace

namespace {

TEST_F(RemittanceRunTest, GridRowsTakeNamesFromTheThirdPartyOrTheDocument)
{
    const qint32 a = data->addPayment({});
    const qint32 b = data->addPayment({});
    const qint32 g = data->addPayment({});
    data->db->Execute(QStringLiteral("UPDATE Reglement SET Provapp = 'G', Refdoc = 'FA9', Accept = '' WHERE NumRgl = %1").arg(g));
    data->db->Execute(QStringLiteral("UPDATE Reglement SET Provapp = 'C' WHERE NumRgl <> %1").arg(g));
    int lookups = 0;
    auto named = [](const QString& nom, const QString& cp, const QString& ville) {
        ThirdPartyName t;
        t.nom = nom;
        t.cp = cp;
        t.ville = ville;
        return t;
    };
    const ThirdPartyLookup parties = [&lookups, named](const QString&, const QString&, const QString& code,
                                         const QString&) -> std::optional<ThirdPartyName> {
        ++lookups;
        return named(QStringLiteral("Tiers ") + code, QStringLiteral("67000"), QStringLiteral("Strasbourg"));
    };
    const DocumentNameLookup documents = [named](const QString& provApp, const QString&,
                                             const QString& refDoc) -> std::optional<ThirdPartyName> {
        if (provApp != QLatin1String("G"))
            return std::nullopt;
        return named(QStringLiteral("Chantier ") + refDoc, QString(), QStringLiteral("Colmar"));
    };
    const QString sql = QStringLiteral("SELECT * FROM Reglement ORDER BY NumRgl");
    const auto rows = LoadRemittanceRows(*data->db, sql, parties, 3000, documents);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].numRgl, a);
    EXPECT_EQ(rows[1].numRgl, b);
    EXPECT_EQ(rows[0].nom, QStringLiteral("Tiers CLI1"));
    EXPECT_EQ(rows[2].nom, QStringLiteral("Chantier FA9"));
    EXPECT_EQ(rows[2].ville, QStringLiteral("Colmar"));
    EXPECT_EQ(rows[2].acp, QStringLiteral("O"));
    EXPECT_EQ(rows[0].rib, QStringLiteral("30002004500000123456731"));
    EXPECT_EQ(GridDate(rows[0].dateR), QStringLiteral("01/03/26"));
    // Looked up again only when the third party changes (the application letter does here).
    EXPECT_EQ(lookups, 2);
    EXPECT_EQ(LoadRemittanceRows(*data->db, sql, parties, 2).size(), 2u);
}

} // namespace
