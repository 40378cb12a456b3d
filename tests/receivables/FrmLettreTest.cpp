// The supplier letters window on the offscreen platform: its checks, and payments only after a
// print that went to paper.
#include "receivables/ui/FrmLettre.h"

#include "ReceivablesFixture.h"
#include "app/shared/SharedUtilityServices.h"
#include "business/RecordServices.h"
#include "business/RecordWindow.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"

#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::receivables;
using fo::vb::Variant;
using fotest::cur;

namespace {

class FrmLettreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Declared after dir, so the temporary directory already exists when the database is built
    // from its path: members are constructed in declaration order.
    fotest::ReceivablesDatabase data { dir.path(), true };
    fo::forms::ScopedModalAnswers answers;
    // One entry per modal window seen, as its title, "|" and the texts of all its labels run
    // together; tests read the last one for the latest refusal.
    QStringList shown;
    // What the stubbed edition run returns; a test sets empty and cancelled on it before the print
    // event that should or should not write payments.
    LetterPrintOutcome outcome;
    // Counts the calls of the stubbed edition run.
    int runs = 0;

    void SetUp() override
    {
        // flcaisse 0 makes BQ1 a bank; the bank field refuses a journal with flcaisse -1 as a cash
        // desk.
        data.db->Execute(QStringLiteral("INSERT INTO Journaux (Code, Nom, flcaisse, Cheque) VALUES ('BQ1', 'Banque un', 0, 0)"));
        // Two due dates of 25 each; the printed case later expects 50 of payments, their sum.
        for (int i = 1; i <= 2; ++i) {
            const qint32 n = data.addDueDate(QStringLiteral("FOU1"), cur("25"));
            // Turned into supplier due dates on account 401FOU1, which the account pattern "401*"
            // set by fill matches.
            data.db->Execute(QStringLiteral("UPDATE Echeance SET TypeTiers = 'F', Compte = '401FOU1' WHERE NumEch = %1").arg(n));
        }
        // Only edition parameter set 1 exists, the one the stubbed parameter list offers.
        fo::app::sharedUtilityServices().editionParamExists = [](const QString&, qint64 n) { return n == 1; };
        letterServices().paramSets = [](QListWidget* list, const QString&) {
            (new QListWidgetItem(QStringLiteral(" 1. Lettre chèque"), list))->setData(Qt::UserRole, 1);
        };
        letterServices().supplier = [](const QString&, const QString&, const QString&) { return SupplierValues(); };
        // Stands in for the edition: it calls the window back with event 0 and no arguments, then
        // hands back the outcome the test chose.
        letterServices().runEdition = [this](const QString&, int, const QString&, const QString&, SupplierLetterRun& host) {
            ++runs;
            std::vector<Variant> none;
            host.FROMQELIMPR(0, none);
            return outcome;
        };
        // Gathers every label of the window into one text, so a message is found whatever label it
        // sits in.
        fo::forms::ModalAnswers::setHandler([this](QWidget* w) {
            QString text;
            for (QLabel* label : w->findChildren<QLabel*>())
                text += label->text();
            shown << w->windowTitle() + QLatin1Char('|') + text;
            return fo::forms::ModalAnswer::position(1).apply(w);
        });
    }
    void TearDown() override
    {
        // The handler and the service hooks are process-wide; clearing them keeps these stubs out
        // of the tests that run next.
        fo::forms::ModalAnswers::setHandler({});
        letterServices() = {};
        fo::app::sharedUtilityServices().editionParamExists = {};
    }

    // Number of payment rows, read before and after a print to count those it created.
    long payments() { return data.count(QStringLiteral("SELECT Count(*) FROM Reglement")); }

    // Fills the window with values every check accepts: period fields cleared, the account
    // pattern, a date, the check box, bank BQ1 and cheque number 0042; tests then spoil one field
    // at a time.
    void fill(FrmLettre& w)
    {
        // The fixture's due dates, whatever month it is: no period.
        w.Saisie[0]->clear();
        w.Saisie[1]->clear();
        w.Saisie[4]->setValue(Variant("401*"));
        w.Saisie[6]->setValue(Variant(fo::vb::DateSerial(2026, 12, 31)));
        w.CocheEcr->setValue(1);
        w.Saisie[7]->setValue(Variant("BQ1"));
        w.Saisie[8]->setValue(Variant("0042"));
    }
};

} // namespace

// An empty bank, then an unknown one, then an empty cheque number are refused in turn, each once
// the fields before it are right.
TEST_F(FrmLettreTest, ChecksComeInOrderAndKeepTheDueDatesUnread)
{
    FrmLettre w;
    fill(w);
    w.Saisie[7]->setValue(Variant(""));
    EXPECT_FALSE(w.Valider());
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.last().contains(QStringLiteral("Le code de la banque doit être renseigné"))) << shown.last().toStdString();
    w.Saisie[7]->setValue(Variant("ZZZ"));
    EXPECT_FALSE(w.Valider());
    w.Saisie[7]->setValue(Variant("BQ1"));
    w.Saisie[8]->setValue(Variant(""));
    EXPECT_FALSE(w.Valider());
    EXPECT_TRUE(shown.last().contains(QStringLiteral("Le numéro de chèque doit être renseigné")));
    // No refused validation left any line in the run.
    EXPECT_TRUE(w.run().lines.empty());
}

// A bank the window does not know is offered for creation, as in every bank field; a cash desk
// is refused, the payments being a bank's.
TEST_F(FrmLettreTest, AnUnknownBankIsOfferedForCreation)
{
    // flcaisse -1: a cash desk, which the bank field refuses with its own message.
    data.db->Execute(QStringLiteral("INSERT INTO Journaux (Code, Nom, flcaisse) VALUES ('CA1', 'Caisse', -1)"));
    // The journal's window, as the user fills it in and validates it.
    fo::business::recordServices().windows[QStringLiteral("frmjournal")] = [this](QObject*) {
        data.db->Execute(QStringLiteral("INSERT INTO Journaux (Code, Nom, flcaisse) VALUES ('ZZZ', 'Banque neuve', 0)"));
        return std::shared_ptr<fo::business::RecordWindow>();
    };
    // The question asked through the fixture's messages; answers 1 and 2 accept and decline the
    // creation, as the cases' names show.
    const QString offer = QStringLiteral("!#Le code 'ZZZ' n'existe pas.@Voulez-vous le créer ?|Banque/Caisse|&Oui;+-&Non");
    const struct {
        const char* name;
        const char* bank;
        int answer;
        bool accepted;
        QString message;
    } cases[] = {
        { "creation declined", "ZZZ", 2, false, offer },
        { "created", "ZZZ", 1, true, offer },
        { "a cash desk", "CA1", 0, false, QStringLiteral("!#vous devez saisir une banque.|Trésorerie") },
    };
    // Each case uses a fresh window and clears the fixture's messages, so message 0 is the first
    // one this validation raised.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        data.messages.clear();
        data.answers = { c.answer };
        FrmLettre w;
        fill(w);
        w.Saisie[7]->setValue(Variant(QString::fromLatin1(c.bank)));
        EXPECT_EQ(w.Valider(), c.accepted) << shown.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(data.messages.value(0), c.message) << data.messages.join(QLatin1Char('\n')).toStdString();
        // An accepted validation reads the due dates into the run; a refused one reads none.
        EXPECT_EQ(w.run().lines.empty(), !c.accepted);
        // No recorded window shows the spaced form "n'existe pas . ".
        for (const QString& text : shown)
            EXPECT_FALSE(text.contains(QStringLiteral("n'existe pas . "))) << text.toStdString();
    }
}

// Only a print to paper ("I") that produced something and was not cancelled writes payments; an
// empty print, a cancelled one and a preview ("E") write none.
TEST_F(FrmLettreTest, PaymentsOnlyAfterAPrintOnPaper)
{
    const struct {
        const char* name;
        bool empty, cancelled;
        const char* output;
        long created;
    } cases[] = {
        { "nothing printed", true, false, "I", 0 },
        { "print cancelled or failed", false, true, "I", 0 },
        { "preview", false, false, "E", 0 },
        { "printed", false, false, "I", 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrmLettre w;
        fill(w);
        // Field 9 holds the output kind, passed again with the print event below.
        w.Saisie[9]->setValue(Variant(QString::fromLatin1(c.output)));
        ASSERT_TRUE(w.Valider()) << shown.join(QLatin1Char('\n')).toStdString();
        // Both fixture due dates are listed; toggling the selection takes both, as the 50 expected
        // below shows.
        ASSERT_EQ(w.choice()->count(), 2);
        w.choice()->ToggleSelection();
        outcome.empty = c.empty;
        outcome.cancelled = c.cancelled;
        const long before = payments();
        std::vector<Variant> args { Variant(QString::fromLatin1(c.output)) };
        // Event 11 with the output kind; the outcome flags set just above decide whether payments
        // are written.
        w.FROMQELIMPR(11, args);
        EXPECT_EQ(payments() - before, c.created);
        if (c.created) {
            // 50: the two due dates of 25, paid together.
            EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantDev FROM Reglement")), cur("50"));
            // After the payments the cheque number moves on by one and keeps its four digits.
            EXPECT_EQ(w.Saisie[8]->value().toString(), QStringLiteral("0043")) << "the next number is proposed";
        }
    }
}

// With the company in Francs and a due date in Euro, amounts the report passes in are converted,
// but not the due date's own.
TEST_F(FrmLettreTest, AmountsConvertOnTheDueDateTheLetterPrints)
{
    fo::business::recordServices().companyCurrency = [] { return QStringLiteral("F"); };
    const qint32 euro = data.addDueDate(QStringLiteral("FOU2"), cur("25"));
    FrmLettre w;
    std::vector<Variant> read { Variant(QStringLiteral("LIRE")), Variant(euro) };
    // Event 2 with "LIRE" and a due date number reads that due date for the field requests that
    // follow.
    w.FROMQELIMPR(2, read);
    // The due date is in Euro: its amount stays as it is, while the company's Francs convert.
    std::vector<Variant> field { Variant(), Variant(QStringLiteral("Echeance.MontantDev")) };
    EXPECT_EQ(w.FROMQELIMPR(12, field).toCurrency(), cur("25"));
    std::vector<Variant> other { Variant(), Variant(QStringLiteral("Reglement.MontantDev")), Variant(cur("65.5957")) };
    // 65.5957 Francs are 10 euros at the fixed rate of 6.55957 Francs per euro.
    EXPECT_EQ(w.FROMQELIMPR(12, other).toCurrency(), cur("10"));
    std::vector<Variant> rubric { Variant(qint16(12)), Variant(cur("65.5957")) };
    // Event 13 converts a rubric's value the same way; 12 is the rubric number passed.
    EXPECT_EQ(w.FROMQELIMPR(13, rubric).toCurrency(), cur("10"));
    // Nothing to read the amount from: the report keeps its own value.
    std::vector<Variant> unknown { Variant(), Variant(QStringLiteral("Tiers.Solde")) };
    // A field the window cannot read gives an empty value, so the report keeps its own.
    EXPECT_TRUE(w.FROMQELIMPR(12, unknown).toString().isEmpty());
}
