// A bank remittance of bills from the main menu of the running program on the demo company: the
// parameters window, the selection of the payments, the bank file in a folder.
#include "RunningProgram.h"

#include "app/preferences/ui/FrmPreference.h"
#include "app/startup/ui/NamedWindows.h"
#include "business/ClsJournal.h"
#include "grid/Scroll.h"
#include "grid/ui/ScrollWidget.h"
#include "platform/forms/StdBout.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"
#include "receivables/ClsReg.h"
#include "remittance/ui/FrmRemi2.h"
#include "remittance/ui/FrmRemiBqe.h"
#include "remittance/ui/FrmRemiseEsp.h"
#include "core/ui/WindowHost.h"
#include "report/engine/ReportServices.h"
#include "report/ui/PainterDevice.h"

#include <QApplication>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#ifdef FO_HAVE_QT_PDF
#include <QPdfDocument>
#include <QPdfSelection>
#endif

using fo::receivables::ClsReg;
using fo::vb::Currency;
using fo::vb::Variant;

namespace {

// Test output factory that ignores the requested printer name and triple and sends every report to
// a PDF at `file`, passing only the orientation through. The cash slip test installs it in
// reportServices() around the print and reads the PDF back afterwards, so `file` must be set
// before printing.
class CashSlipDevices : public fo::report::OutputDeviceFactory {
public:
    std::unique_ptr<fo::report::OutputDevice> create(const QString&, const fo::report::PrinterTriple&, bool landscape) override
    {
        return std::make_unique<fo::report::PdfDevice>(file, landscape, 150);
    }
    // Path of the PDF to write. It starts empty and must be assigned before the factory is
    // installed.
    QString file;
};

// Printer list with one entry, so any printer choice made while printing resolves to the PDF
// triple below.
class CashSlipPrinter : public fo::report::PrinterList {
public:
    // Returns only the default printer, so the list always has exactly one entry.
    std::vector<fo::report::PrinterTriple> printers() const override { return { defaultPrinter() }; }
    fo::report::PrinterTriple defaultPrinter() const override
    {
        return { QStringLiteral("PDF"), QStringLiteral("pdf"), QStringLiteral("PDF") };
    }
};

// Fixture on top of RunningProgram. Each test sets the `answer` hook to handle the windows the
// program opens while a call such as Valider runs, then checks the results once run() returns.
class RemittanceEndToEndTest : public fotest::RunningProgram {
protected:
    // The demo's bills carry no bank details: the bank of remittance gets its own, and two new
    // bills of customers get theirs, entered as the payment window would.
    struct Bill {
        const char* code;
        const char* account;
        // Decimal text with a dot as separator. It is dereferenced straight after Currency::parse,
        // so it must parse.
        const char* amount;
    };
    // The default pair. The first bill, 2450.10, is the one the first test marks, and its amount
    // shows up in the bank file as 245010.
    static void addBills(std::vector<qint32>& numbers)
    {
        addBills(numbers, { { "DUPONT", "411DUPON", "2450.10" }, { "HLMEST", "411HLMES", "812.00" } });
    }
    // First stores bank details on journal BQ1, the journal the tests later type as the remittance
    // bank. Then it writes one payment per bill and appends each new payment number in order, so
    // numbers[i] belongs to bills[i]. A failing ASSERT returns early with `numbers` short, which
    // the callers catch with their size check.
    static void addBills(std::vector<qint32>& numbers, const std::vector<Bill>& bills)
    {
        fo::business::ClsJournal bank;
        ASSERT_TRUE(bank.Init("BQ1"));
        bank.setVDomi("BP ALSACE STRASBOURG");
        // Element 0 is a placeholder: setVRib is indexed 1 to 4, so the loop reads rib[1] to
        // rib[4].
        const QStringList rib { "", "30004", "00123", "12345678901", "86" };
        for (int i = 1; i <= 4; ++i)
            bank.setVRib(i, rib[i]);
        bank.setVEmet("123456");
        // The journal must report MajWritten. Otherwise the journal's error text is printed with
        // the failure.
        ASSERT_EQ(bank.Maj(), fo::business::MajWritten) << bank.Erreur().toStdString();

        for (const Bill& bill : bills) {
            ClsReg reg;
            fo::receivables::PaymentKeys keys;
            keys.typeTiers = "C";
            ASSERT_TRUE(reg.Init(0, keys));
            reg.setVProvApp("E");
            reg.setVCode(bill.code);
            reg.setVCompte(bill.account);
            // Mode "L" is the one the remittance window below is opened for (TypeModeP "L").
            reg.setVModeP("L");
            reg.setVJournal("BQ1");
            reg.setVCodeDev("E");
            // Received three days ago and due in 40 days. The tests set the due-date limit to
            // today + 60, and since 40 < 60 every added bill shows in the selection grid.
            reg.setVDateR(Variant(fo::vb::Date(fo::vb::Today().serial() - 3)));
            reg.setVDateE(Variant(fo::vb::Date(fo::vb::Today().serial() + 40)));
            reg.setVDomi("CIC STRASBOURG");
            // The payer's details, stored in parts 1 to 4. The first test finds parts 1 to 3 run
            // together in the bill's record: 30002, 00450, 00001234567.
            const QStringList payer { "", "30002", "00450", "00001234567", "31" };
            for (int i = 1; i <= 4; ++i)
                reg.setVRib(i, payer[i]);
            reg.setVMtDev(*Currency::parse(QString(bill.amount)));
            ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
            // Read after Maj, so it is the number the write gave this payment. Later queries look
            // the payment up by it.
            numbers.push_back(reg.vNumRgl());
        }
    }
};

TEST_F(RemittanceEndToEndTest, BillsRemittedFromTheMenuGiveABankFileAndARemittance)
{
    // Declared outside run(), so the folder outlives the program and the file checks at the end
    // still find it.
    QTemporaryDir medium;
    // The "remises" subfolder is never created by the test. The bank file found there at the end
    // shows the remittance created it.
    const QString folder = medium.path() + "/remises";
    std::vector<qint32> numbers;
    QStringList messages;
    // Filled inside the hook and checked only after run() returns.
    int rows = 0;
    int marked = 0;
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        ASSERT_TRUE(db);
        addBills(numbers);
        ASSERT_EQ(numbers.size(), 2u);
        // Remittance count before the run, so the test can require exactly one new row.
        const long remittances = count(*db, "SELECT Count(*) FROM Remise");
        ASSERT_TRUE(master());
        const QString balanceSql = "SELECT Solde FROM Client WHERE Code = 'DUPONT'";
        // The third party's balance is read from the master database, while payments and
        // remittances are read from company().
        const Currency balance = amount(*master(), balanceSql);

        // Hook for windows shown during Valider. For the selection window it marks, validates and
        // returns true. Any other window with message text is recorded and answered with its first
        // button. A window without text is left unhandled by returning false.
        answer = [&](QWidget* w) {
            if (auto* selection = qobject_cast<fo::remittance::FrmRemi2*>(w)) {
                // Only the first new bill is remitted.
                rows = selection->rowCount();
                fo::grid::Scroll& s = selection->grid()->scroll();
                // Grid lines run from 1 to rowCount inclusive.
                for (int line = 1; line <= selection->rowCount(); ++line)
                    if (s.DonneeL(line, "NumRGL").toLong() == numbers[0])
                        selection->setMarked(line, true);
                marked = selection->markedCount();
                // Valider may close the window itself, so it is closed here only if it is still
                // visible.
                selection->Valider();
                if (selection->isVisible())
                    selection->close();
                return true;
            }
            const QString text = messageText(w);
            if (text.isEmpty())
                return false;
            messages << text;
            // Position 1 is the first button. It also acknowledges the final "is ready" message
            // recorded above.
            return fo::forms::ModalAnswer::position(1).apply(w);
        };
        // "Remises en Banque", "LCR", "Escompte".
        menu.RunItem("Quotbl", 0);
        auto* window = qobject_cast<fo::remittance::FrmRemiBqe*>(
            fo::app::NamedWindowRegistry::instance().findOpen("FrmRemiBqe", { { "TypeModeP", "L" }, { "TypeRem", "E" } }));
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        EXPECT_EQ(window->TypeModeP(), "L");
        EXPECT_EQ(window->TypeRem(), "E");
        // The number the next remittance will take. A successful validation records it and
        // advances it by one.
        const qint32 number = window->NumRem();
        ASSERT_GT(number, 0);
        // Field 1 takes the bank journal and field 6 the folder the bank file is written to.
        window->Saisie(1)->setText("BQ1");
        window->Saisie(6)->setText(folder);
        // Bills falling due up to two months from now.
        window->Saisie(4)->setValue(Variant(fo::vb::Date(fo::vb::Today().serial() + 60)));
        // The whole remittance runs inside this call, with the selection and the messages handled
        // by `answer`. So the database checks right after it already see the result.
        window->Valider();
        EXPECT_EQ(window->NumRem(), number + 1);

        // The remitted bill carries the remittance number. The unmarked one keeps 0, which shows
        // that selection alone stamps a payment.
        EXPECT_EQ(count(*db, QString("SELECT NumRemise FROM Reglement WHERE NumRgl = %1").arg(numbers[0])), number);
        EXPECT_EQ(count(*db, QString("SELECT NumRemise FROM Reglement WHERE NumRgl = %1").arg(numbers[1])), 0);
        EXPECT_EQ(count(*db, "SELECT Count(*) FROM Remise"), remittances + 1);
        EXPECT_EQ(count(*db, QString("SELECT Count(*) FROM Remise WHERE Numero = %1").arg(number)), 1);
        // The remittance's amount is the one marked bill only.
        EXPECT_EQ(amount(*db, QString("SELECT Montant FROM Remise WHERE Numero = %1").arg(number)), *Currency::parse(QString("2450.10")));
        // Remitting moves no third party's balance: the payment was posted when entered.
        EXPECT_EQ(amount(*master(), balanceSql), balance);
        // The preferences button opens the remittances' preferences.
        ASSERT_TRUE(window->Bouton(8));
        window->Bouton(8)->click();
        fo::app::FrmPreference* prefs = nullptr;
        // Among all loaded windows, the last visible FrmPreference is kept.
        for (QWidget* w : fo::core::loadedWindows())
            if (auto* p = qobject_cast<fo::app::FrmPreference*>(w); p && !p->isHidden())
                prefs = p;
        ASSERT_NE(prefs, nullptr);
        EXPECT_EQ(prefs->section(), "REMISE");
        prefs->close();
        window->close();
    });
    // At least the two added bills. The demo may hold other bills due within the limit.
    EXPECT_GE(rows, 2);
    EXPECT_EQ(marked, 1);
    // Joining with "|" lets one substring search cover every recorded message.
    EXPECT_TRUE(messages.join("|").contains("LCR.BNQ est prêt")) << messages.join("\n").toStdString();

    QFile file(folder + "/LCR.BNQ");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << messages.join("\n").toStdString();
    const QByteArray bytes = file.readAll();
    // The remitter's record, one bill, the total.
    ASSERT_EQ(bytes.size(), 3 * 160);
    // Each record is identified here only by its first four characters.
    EXPECT_EQ(bytes.left(4), "0360");
    EXPECT_EQ(bytes.mid(160, 4), "0660");
    EXPECT_EQ(bytes.mid(320, 4), "0860");
    EXPECT_TRUE(bytes.mid(160, 160).contains("300020045000001234567")) << "the payer's bank details";
    // 2450.10 is written as 245010, in hundredths with no separator. With a single bill, the total
    // record carries the same figure.
    EXPECT_TRUE(bytes.mid(160, 160).contains("245010")) << bytes.mid(160, 160).toStdString();
    EXPECT_TRUE(bytes.mid(320, 160).contains("245010"));
    // The bank reads the medium's root: the file is there, alone.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList { "LCR.BNQ" });
}

// A second remittance of the day to the same medium finds the first one's file at its root: it
// asks before destroying it, and a refusal remits nothing.
TEST_F(RemittanceEndToEndTest, ASecondRemittanceToTheSameMediumAsksBeforeDestroyingTheFirstsFile)
{
    QTemporaryDir medium;
    const QString folder = medium.path() + "/remises";
    std::vector<qint32> numbers;
    QStringList messages;
    // Button position used for the "already contains data" question: 1 continues and 2 abandons.
    // Every other message always gets button 1.
    int mediumAnswer = 1;
    // Payment number the hook marks. The same hook serves all three validations, so it is changed
    // before each one.
    qint32 toMark = 0;
    QByteArray firstFile;
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        ASSERT_TRUE(db);
        addBills(numbers);
        ASSERT_EQ(numbers.size(), 2u);
        answer = [&](QWidget* w) {
            if (auto* selection = qobject_cast<fo::remittance::FrmRemi2*>(w)) {
                fo::grid::Scroll& s = selection->grid()->scroll();
                for (int line = 1; line <= selection->rowCount(); ++line)
                    if (s.DonneeL(line, "NumRGL").toLong() == toMark)
                        selection->setMarked(line, true);
                selection->Valider();
                if (selection->isVisible())
                    selection->close();
                return true;
            }
            const QString text = messageText(w);
            if (text.isEmpty())
                return false;
            messages << text;
            // The question is recognised by its phrase, so only that message gets the variable
            // answer.
            const bool question = text.contains("contient déjà des données");
            return fo::forms::ModalAnswer::position(question ? mediumAnswer : 1).apply(w);
        };
        menu.RunItem("Quotbl", 0);
        auto* window = qobject_cast<fo::remittance::FrmRemiBqe*>(
            fo::app::NamedWindowRegistry::instance().findOpen("FrmRemiBqe", { { "TypeModeP", "L" }, { "TypeRem", "E" } }));
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        window->Saisie(1)->setText("BQ1");
        window->Saisie(6)->setText(folder);
        window->Saisie(4)->setValue(Variant(fo::vb::Date(fo::vb::Today().serial() + 60)));
        // Taken before the first validation, so the next remittance is expected to carry this
        // number.
        const qint32 first = window->NumRem();
        toMark = numbers[0];
        window->Valider();
        ASSERT_EQ(count(*db, QString("SELECT NumRemise FROM Reglement WHERE NumRgl = %1").arg(numbers[0])), first);
        QFile written(folder + "/LCR.BNQ");
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << messages.join("\n").toStdString();
        firstFile = written.readAll();
        written.close();
        // On the first run the folder is absent, so no question may be asked.
        EXPECT_FALSE(messages.join("|").contains("contient déjà des données")) << "an empty medium asks nothing";

        // "Abandonner": nothing remitted, the first remittance's file stays.
        messages.clear();
        toMark = numbers[1];
        // This run abandons at the question.
        mediumAnswer = 2;
        window->Valider();
        // Built with native separators, so the expected path matches on any platform. The two
        // sentences are joined with no space after the period, and the text must match that
        // exactly.
        const QString question = "La disquette insérée dans le lecteur " + QDir::toNativeSeparators(folder)
            + " contient déjà des données.Si vous continuez, le contenu du répertoire racine sera détruit.";
        EXPECT_TRUE(messages.contains(question)) << messages.join("\n").toStdString();
        // No confirmation message appears after the refusal.
        EXPECT_FALSE(messages.join("|").contains("est enregistrée")) << messages.join("\n").toStdString();
        EXPECT_EQ(count(*db, QString("SELECT NumRemise FROM Reglement WHERE NumRgl = %1").arg(numbers[1])), 0);
        // No remittance numbered above the first one exists, so the refusal recorded nothing.
        EXPECT_EQ(count(*db, QString("SELECT Count(*) FROM Remise WHERE Numero > %1").arg(first)), 0);
        QFile kept(folder + "/LCR.BNQ");
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The file must be byte-identical to the one the first remittance wrote.
        EXPECT_EQ(kept.readAll(), firstFile) << "the first remittance's file is not destroyed";
        kept.close();

        // "Continuer": the root's bank file goes and the second remittance writes its own.
        messages.clear();
        // This run continues at the question, so the old file is replaced.
        mediumAnswer = 1;
        window->Valider();
        EXPECT_TRUE(messages.contains(question)) << messages.join("\n").toStdString();
        // The second bill now carries a remittance number above the first.
        EXPECT_GT(count(*db, QString("SELECT NumRemise FROM Reglement WHERE NumRgl = %1").arg(numbers[1])), first);
        window->close();
    });
    QFile file(folder + "/LCR.BNQ");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << messages.join("\n").toStdString();
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), 3 * 160);
    // 812.00 appears in the detail record as 81200, in hundredths.
    EXPECT_TRUE(bytes.mid(160, 160).contains("81200")) << bytes.mid(160, 160).toStdString();
    // Only the new file remains, which shows the old one was removed rather than kept beside it.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList { "LCR.BNQ" });
}

// Cash in another currency has its own entry: the amount is typed, no coins are counted.
TEST_F(RemittanceEndToEndTest, CashInAnotherCurrencyFromTheMenu)
{
    run([&](fo::app::frmMenu& menu) {
        // Item 2 of this menu opens the cash remittance in currencies: mode "E" and type "D".
        menu.RunItem("QuotBE", 2);
        auto* window = qobject_cast<fo::remittance::FrmRemiBqe*>(
            fo::app::NamedWindowRegistry::instance().findOpen("FrmRemiBqe", { { "TypeModeP", "E" }, { "TypeRem", "D" } }));
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        EXPECT_EQ(window->windowTitle(), "Remise en banque d'espèces (devises)");
        // In this variant the currency and amount fields are visible, because the amount is typed
        // instead of counted.
        EXPECT_FALSE(window->Saisie(9)->isHidden()) << "the currency";
        EXPECT_FALSE(window->Saisie(10)->isHidden()) << "the amount";
        // The bank field comes prefilled with the demo's journal.
        EXPECT_EQ(window->Saisie(1)->text(), "BQ1") << "the demo's bank";
        window->close();
    });
}

// "Remises en Banque > Espèces > Euros" in the demo: the euro notes and coins are there to count,
// and two notes of 20 and three coins of 2 make a remittance of 46,00.
TEST_F(RemittanceEndToEndTest, TheDemosEuroCashIsCountedInNotesAndCoins)
{
    QStringList labels;
    qint32 number = 0;
    Variant remitted;
    // Guard so the driver acts only once, even though its timer keeps firing.
    bool counted = false;
    run([&](fo::app::frmMenu& menu) {
        // Every modal window is answered with its first button.
        answer = [&](QWidget* w) { return fo::forms::ModalAnswer::position(1).apply(w); };
        // Item 1 opens the euro cash remittance: mode "E" and type "E".
        menu.RunItem("QuotBE", 1);
        auto* window = qobject_cast<fo::remittance::FrmRemiBqe*>(
            fo::app::NamedWindowRegistry::instance().findOpen("FrmRemiBqe", { { "TypeModeP", "E" }, { "TypeRem", "E" } }));
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        // Polls every 20 ms while Valider runs, so the count can be entered as soon as the cash
        // window is visible.
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            fo::remittance::FrmRemiseEsp* cash = nullptr;
            for (QWidget* w : fo::core::loadedWindows())
                if (auto* c = qobject_cast<fo::remittance::FrmRemiseEsp*>(w); c && c->isVisible())
                    cash = c;
            if (!cash || counted)
                return;
            counted = true;
            // Queued so the entry and the cash window's validation run from the event loop, not
            // inside the timer's slot.
            QMetaObject::invokeMethod(
                cash,
                [&, cash] {
                    // The 24 labels are read at indexes 0 to 23. The checks below rely on index 4
                    // being a 20 note and index 12 a 2 coin.
                    for (int line = 0; line < 24; ++line)
                        labels << cash->Libelle(line)->text();
                    // Two notes of 20 and three coins of 2: 2 × 20 + 3 × 2 = 46.
                    cash->Saisie(4)->setText("2");
                    cash->Saisie(12)->setText("3");
                    cash->Valider();
                    // 0 means nothing was recorded, and the wait loop below keeps going while it
                    // stays 0.
                    number = cash->recordedNumber();
                    if (number != 0)
                        remitted = scalar(*company(), QString("SELECT Montant FROM Remise WHERE Numero = %1").arg(number));
                },
                Qt::QueuedConnection);
        });
        driver.start(20);
        window->Valider();
        // Waits up to 100 × 20 ms = 2 s for the count to be recorded.
        for (int i = 0; i < 100 && number == 0; ++i)
            QTest::qWait(20);
        driver.stop();
        // Cleared so no later window is answered with a hook that captures these locals.
        answer = nullptr;
    });
    ASSERT_EQ(labels.size(), 24) << shown.join("\n").toStdString();
    EXPECT_EQ(labels[0].toStdString(), "Billet 500:");
    EXPECT_EQ(labels[4].toStdString(), "Billet 20:");
    EXPECT_EQ(labels[12].toStdString(), "Pièce de 2:");
    EXPECT_EQ(labels[19].toStdString(), "Pièce de 1 Cent:");
    ASSERT_NE(number, 0) << shown.join("\n").toStdString();
    // The stored amount converts to the text "46", with no decimals.
    EXPECT_EQ(remitted.toString().toStdString(), "46");
}

// The euro cash counted in the demo and printed on the printer: the slip shows each note and coin
// counted with its count, value and amount, beside the notes' and coins' totals, and no line
// of a denomination left uncounted.
TEST_F(RemittanceEndToEndTest, TheCashSlipPrintsEveryCountedNoteAndCoin)
{
    CashSlipDevices devices;
    CashSlipPrinter printers;
    // The PDF goes into the fixture's machine folder.
    devices.file = machine.path() + "/remise-especes.pdf";
    qint32 number = 0;
    bool counted = false;
    run([&](fo::app::frmMenu& menu) {
        answer = [&](QWidget* w) { return fo::forms::ModalAnswer::position(1).apply(w); };
        menu.RunItem("QuotBE", 1);
        auto* window = qobject_cast<fo::remittance::FrmRemiBqe*>(
            fo::app::NamedWindowRegistry::instance().findOpen("FrmRemiBqe", { { "TypeModeP", "E" }, { "TypeRem", "E" } }));
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        // findData returns -1 when there is no "I" entry, which the next line fails on.
        const int printer = window->Choix(8)->findData(QStringLiteral("I"));
        ASSERT_GE(printer, 0) << "the demo's user may print";
        window->Choix(8)->setCurrentIndex(printer);
        // The slip list must offer at least one layout. Row 0 is chosen.
        ASSERT_GT(window->lstParam()->count(), 0) << "the standard slip";
        window->lstParam()->setCurrentRow(0);
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            fo::remittance::FrmRemiseEsp* cash = nullptr;
            for (QWidget* w : fo::core::loadedWindows())
                if (auto* c = qobject_cast<fo::remittance::FrmRemiseEsp*>(w); c && c->isVisible())
                    cash = c;
            if (!cash || counted)
                return;
            counted = true;
            QMetaObject::invokeMethod(
                cash,
                [&, cash] {
                    // 2 × 20 = 40, 13 × 5 = 65, 3 × 2 = 6 and 101 × 0.01 = 1.01. That gives notes
                    // 105,00, coins 7,01 and a remittance of 112,01.
                    cash->Saisie(4)->setText("2"); // Billet 20
                    cash->Saisie(6)->setText("13"); // Billet 5
                    cash->Saisie(12)->setText("3"); // Pièce de 2
                    cash->Saisie(19)->setText("101"); // Pièce de 1 Cent
                    cash->Valider();
                    number = cash->recordedNumber();
                },
                Qt::QueuedConnection);
        });
        driver.start(20);
        // The services are swapped before Valider, because the slip is printed inside that call.
        // They are restored afterwards.
        auto* savedDevices = fo::report::reportServices().devices;
        auto* savedPrinters = fo::report::reportServices().printers;
        fo::report::reportServices().devices = &devices;
        fo::report::reportServices().printers = &printers;
        window->Valider();
        for (int i = 0; i < 100 && number == 0; ++i)
            QTest::qWait(20);
        driver.stop();
        fo::report::reportServices().devices = savedDevices;
        fo::report::reportServices().printers = savedPrinters;
        answer = nullptr;
    });
    ASSERT_NE(number, 0) << shown.join("\n").toStdString();
    ASSERT_TRUE(QFile::exists(devices.file)) << shown.join("\n").toStdString();
#ifdef FO_HAVE_QT_PDF
    QPdfDocument document;
    ASSERT_EQ(document.load(devices.file), QPdfDocument::Error::None);
    ASSERT_EQ(document.pageCount(), 1);
    QString text = document.getAllText(0).text();
    // No-break and narrow no-break spaces in the formatted text are turned into plain spaces, so
    // the substring and regex checks match.
    text.replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' '));
    for (const char* column : { "Billets", "Pièces", "Nombre", "Valeur", "Montant" })
        EXPECT_TRUE(text.contains(QString::fromUtf8(column))) << column << "\n" << text.toStdString();
    // Each denomination counted: label, count, value, amount.
    for (const char* line : { "Billet 20\\s+2\\s+20,00\\s+40,00", "Billet 5\\s+13\\s+5,00\\s+65,00",
                              "Pièce de 2\\s+3\\s+2,00\\s+6,00", "Pièce de 1 Cent\\s+101\\s+0,01\\s+1,01",
                              "Total des billets\\s+105,00", "Total des pièces\\s+7,01" })
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(line)).match(text).hasMatch()) << line << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Montant 112,01"))) << "the remittance's amount\n" << text.toStdString();
    // A denomination with no count must not be printed.
    EXPECT_FALSE(text.contains(QStringLiteral("Billet 500"))) << "a denomination not counted";
    // Four lines counted (1, 5, 7 and 8): no blank line for the others between the title and the
    // totals. In layout units (A4 is 1123 high): the header 76, the columns 22, the totals 30.
    const QPdfSelection all = document.getAllText(0);
    // The text's bounding height is converted from PDF points to layout units by scaling the page
    // height to 1123.
    const double height = all.boundingRectangle().height() / document.pagePointSize(0).height() * 1123;
    // The bound is 76 + 22 + 17 × 5 + 30 = 213 units.
    EXPECT_LT(height, 76 + 22 + 17 * 5 + 30) << "printed over " << height << " units";
    // A standalone "0,00" would be a side's amount printed although nothing was counted on it.
    EXPECT_FALSE(QRegularExpression(QStringLiteral("(^|\\s)0,00(\\s|$)")).match(text).hasMatch())
        << "no amount of a side left uncounted\n" << text.toStdString();
#else
    // Without Qt PDF only the recorded number and the file's existence are checked.
    GTEST_SKIP() << "Qt PDF is not installed (tools/deps.sh installs qt6-pdf-dev)";
#endif
}

// The grid sorted by a click on its "Montant" header, then the first line marked by typing "O"
// in its "Remis" cell: the payment that line shows is the one stamped and written to the file.
TEST_F(RemittanceEndToEndTest, SortedGridRemitsThePaymentItsLineShows)
{
    QTemporaryDir medium;
    const QString folder = medium.path() + "/remises";
    std::vector<qint32> numbers;
    QStringList messages;
    QString caption, totalText;
    run([&](fo::app::frmMenu& menu) {
        auto db = company();
        ASSERT_TRUE(db);
        // The small amount comes first, so the default order and the sorted order differ.
        // numbers[1] is the 99000.00 bill.
        addBills(numbers, { { "HLMEST", "411HLMES", "10.00" }, { "DUPONT", "411DUPON", "99000.00" } });
        ASSERT_EQ(numbers.size(), 2u);
        answer = [&](QWidget* w) {
            if (auto* selection = qobject_cast<fo::remittance::FrmRemi2*>(w)) {
                // Shown and exposed because the mouse and key events below need a mapped window
                // with real geometry.
                selection->show();
                selection->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowExposed(selection));
                fo::grid::ScrollWidget* grid = selection->grid();
                fo::grid::Scroll& s = grid->scroll();
                // Shift+click: the largest amount first.
                const QPoint header = s.headerRect(s.GetNumCol("MT")).center();
                QTest::mousePress(grid, Qt::LeftButton, Qt::ShiftModifier, header);
                QTest::mouseRelease(grid, Qt::LeftButton, Qt::ShiftModifier, header);
                EXPECT_EQ(s.DonneeL(1, "NumRGL").toLong(), numbers[1]) << "sorted by amount, largest first";
                // Into the "Remis" cell of the first line, as a click would, then "O" typed.
                const QRect cell = s.inputBox(1, s.GetNumCol("REMI"));
                QTest::mouseClick(grid, Qt::LeftButton, {}, cell.center());
                EXPECT_EQ(s.Curcol(), "REMI");
                EXPECT_EQ(s.Curlig(), 1);
                // "O" goes to the grid's input, and Tab leaves the cell, which commits the mark.
                QTest::keyClick(grid->input(), Qt::Key_O);
                QTest::keyClick(grid->input(), Qt::Key_Tab);
                caption = selection->windowTitle();
                // If the label is missing, totalText stays empty and the check after run() fails.
                if (auto* total = selection->findChild<QLabel*>("Total"))
                    totalText = total->text();
                // The button with index 1 is clicked with the mouse, the way a user would
                // validate.
                for (auto* b : selection->findChildren<fo::forms::StdBout*>())
                    if (b->property("index").toInt() == 1)
                        QTest::mouseClick(b, Qt::LeftButton);
                if (selection->isVisible())
                    selection->close();
                return true;
            }
            const QString text = messageText(w);
            if (text.isEmpty())
                return false;
            messages << text;
            return fo::forms::ModalAnswer::position(1).apply(w);
        };
        menu.RunItem("Quotbl", 0);
        auto* window = qobject_cast<fo::remittance::FrmRemiBqe*>(
            fo::app::NamedWindowRegistry::instance().findOpen("FrmRemiBqe", { { "TypeModeP", "L" }, { "TypeRem", "E" } }));
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        const qint32 number = window->NumRem();
        window->Saisie(1)->setText("BQ1");
        window->Saisie(6)->setText(folder);
        window->Saisie(4)->setValue(Variant(fo::vb::Date(fo::vb::Today().serial() + 60)));
        window->Valider();
        EXPECT_EQ(count(*db, QString("SELECT NumRemise FROM Reglement WHERE NumRgl = %1").arg(numbers[1])), number);
        EXPECT_EQ(count(*db, QString("SELECT NumRemise FROM Reglement WHERE NumRgl = %1").arg(numbers[0])), 0);
        EXPECT_EQ(amount(*db, QString("SELECT Montant FROM Remise WHERE Numero = %1").arg(number)),
            *Currency::parse(QString("99000")));
        window->close();
    });
    // Compared exactly, including the trailing space.
    EXPECT_EQ(caption.toStdString(), "Remise de L.C.R. ( 1 Sélection ) ");
    EXPECT_EQ(totalText.toStdString(), "Montant total sélectionné : 99 000,00");
    QFile file(folder + "/LCR.BNQ");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << messages.join("\n").toStdString();
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), 3 * 160);
    const QByteArray detail = bytes.mid(160, 160);
    // Characters 102 to 113 of a record hold the amount in hundredths, padded to 12 digits:
    // 99000.00 becomes 000009900000. The total record has it at the same offset.
    EXPECT_EQ(detail.mid(102, 12), "000009900000") << detail.toStdString();
    EXPECT_EQ(bytes.mid(320 + 102, 12), "000009900000");
    // Characters 30 to 53 of the detail record start with the code of the remitted bill's
    // customer.
    EXPECT_TRUE(detail.mid(30, 24).startsWith("DUPONT")) << detail.toStdString();
}

// "Selection" (F9) while the cursor stands in a "Remis" cell: leaving that cell keeps the mark
// the button gave it, both ways.
TEST_F(RemittanceEndToEndTest, SelectAllWithTheCursorInAMarkCellMarksEveryLine)
{
    std::vector<qint32> numbers;
    struct Step {
        int marked, rows;
        QString cell;
    };
    std::vector<Step> steps;
    run([&](fo::app::frmMenu& menu) {
        addBills(numbers, { { "HLMEST", "411HLMES", "10.00" }, { "DUPONT", "411DUPON", "20.00" } });
        ASSERT_EQ(numbers.size(), 2u);
        answer = [&](QWidget* w) {
            // Any window other than the selection window gets its first button.
            auto* selection = qobject_cast<fo::remittance::FrmRemi2*>(w);
            if (!selection)
                return fo::forms::ModalAnswer::position(1).apply(w);
            selection->show();
            selection->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(selection));
            fo::grid::ScrollWidget* grid = selection->grid();
            fo::grid::Scroll& s = grid->scroll();
            QTest::mouseClick(grid, Qt::LeftButton, {}, s.inputBox(1, s.GetNumCol("REMI")).center());
            EXPECT_EQ(s.Curcol(), "REMI");
            fo::forms::StdBout* select = nullptr;
            // The button whose index property is 2 is the "Selection" button.
            for (auto* b : selection->findChildren<fo::forms::StdBout*>())
                if (b->property("index").toInt() == 2)
                    select = b;
            EXPECT_NE(select, nullptr);
            for (int i = 0; i < 2 && select; ++i) {
                QTest::mouseClick(select, Qt::LeftButton);
                QTest::mouseClick(grid, Qt::LeftButton, {}, s.inputBox(1, s.GetNumCol("REMI")).center());
                QTest::keyClick(grid->input(), Qt::Key_Tab);
                steps.push_back({ selection->markedCount(), selection->rowCount(), s.DonneeL(1, "REMI").toString() });
            }
            // Closed without validating, so nothing is remitted and no folder is needed.
            selection->close();
            return true;
        };
        menu.RunItem("Quotbl", 0);
        auto* window = qobject_cast<fo::remittance::FrmRemiBqe*>(
            fo::app::NamedWindowRegistry::instance().findOpen("FrmRemiBqe", { { "TypeModeP", "L" }, { "TypeRem", "E" } }));
        ASSERT_NE(window, nullptr) << menu.statusMessage().toStdString();
        window->Saisie(1)->setText("BQ1");
        window->Saisie(4)->setValue(Variant(fo::vb::Date(fo::vb::Today().serial() + 60)));
        window->Valider();
        window->close();
    });
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].cell, "O");
    EXPECT_EQ(steps[0].marked, steps[0].rows) << "all marked";
    EXPECT_EQ(steps[1].cell, "N");
    EXPECT_EQ(steps[1].marked, 0) << "none marked";
}

} // namespace
