// Bank journals and supplier runs on two stations sharing one company file: a journal card read
// before another station's change never writes over it, and a run never pays from a journal
// another station removed.
#include "business/ClsJournal.h"
#include "app/shared/SharedUtilityServices.h"
#include "business/ui/frmjournal.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdSais.h"
#include "receivables/SupplierLetters.h"
#include "receivables/ui/FrmLettre.h"

#include "ReceivablesFixture.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace fo::receivables;
using fo::business::ClsJournal;
using fo::vb::Variant;
using fotest::cur;

namespace {

class JournalStationsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<fotest::ReceivablesDatabase> here, there;
    // Runs once when the first station asks for its write lock: what another station did just
    // before it took the lock.
    std::function<void()> beforeLock;

    void SetUp() override
    {
        here = std::make_unique<fotest::ReceivablesDatabase>(dir.path(), true);
        there = std::make_unique<fotest::ReceivablesDatabase>(dir.path(), false);
        here->install();
        fo::business::RecordServices& s = fo::business::recordServices();
        s.transactions = [this] {
            if (beforeLock) {
                auto once = std::move(beforeLock);
                beforeLock = {};
                once();
            }
            return here->transactions.get();
        };
        auto rs = here->db->OpenRecordset(QStringLiteral("Journaux"), fo::dao::dbOpenTable);
        rs->AddNew();
        rs->setValue(QStringLiteral("Code"), Variant("BQ1"));
        rs->setValue(QStringLiteral("Nom"), Variant("Banque"));
        rs->setValue(QStringLiteral("Type"), Variant("T"));
        rs->setValue(QStringLiteral("FlCaisse"), Variant(false));
        rs->setValue(QStringLiteral("CMPT"), Variant("512000"));
        rs->setValue(QStringLiteral("Cheque"), Variant(100.0));
        rs->Update();
    }
    void TearDown() override
    {
        letterServices() = {};
        fo::forms::ModalAnswers::setHandler({});
        fo::app::sharedUtilityServices().editionParamExists = {};
    }

    // The letters window's report services and message answers; printed counts the print runs.
    void prepareLetters(int& printed, QStringList& shown)
    {
        fo::app::sharedUtilityServices().editionParamExists = [](const QString&, qint64 n) { return n == 1; };
        letterServices().paramSets = [](QListWidget* list, const QString&) {
            (new QListWidgetItem(QStringLiteral(" 1. Lettre chèque"), list))->setData(Qt::UserRole, 1);
        };
        letterServices().supplier = [](const QString&, const QString&, const QString&) { return SupplierValues(); };
        letterServices().runEdition = [&printed](const QString&, int, const QString&, const QString&, SupplierLetterRun&) {
            ++printed;
            LetterPrintOutcome o;
            o.empty = false;
            return o;
        };
        fo::forms::ModalAnswers::setHandler([&shown](QWidget* w) {
            QString text;
            for (QLabel* label : w->findChildren<QLabel*>())
                text += label->text();
            shown << text;
            return fo::forms::ModalAnswer::position(1).apply(w);
        });
    }

    QString stored(const QString& code)
    {
        auto rs = here->db->OpenRecordset(
            QStringLiteral("SELECT Nom, Cheque FROM Journaux WHERE Code = '") + code + QLatin1Char('\''),
            fo::dao::dbOpenSnapshot);
        return rs->isEOF() ? QStringLiteral("<none>")
                           : rs->value(0).toString() + QLatin1Char(' ') + QString::number(rs->value(1).toDouble());
    }
};

} // namespace

// The card was read, then another station changed or removed the row (a supplier run moving the
// cheque counter on, a deletion) or created the code being created: the write is refused, the
// other station's row stays, and the user is told why. Without another change the card writes,
// and writes again after its own write.
TEST_F(JournalStationsTest, CardReadBeforeAnotherStationsChangeWritesNothingOverIt)
{
    struct Case {
        const char* name;
        const char* code;
        int mode;
        const char* otherSql; // run by the other station after the card was read, "" for none
        bool atLock;          // run between the decision and the write lock instead
        int result;
        const char* row;
        const char* message;
    };
    const Case cases[] = {
        { "counter moved on", "BQ1", ClsJournal::ModeRead, "UPDATE Journaux SET Cheque = 122 WHERE Code = 'BQ1'", false,
            fo::business::MajFailed, "Banque 122", "!#Les données ont été mises à jour par une autre tâche.|Mise à jour" },
        { "counter moved on at the lock", "BQ1", ClsJournal::ModeRead,
            "UPDATE Journaux SET Cheque = 122 WHERE Code = 'BQ1'", true, fo::business::MajFailed, "Banque 122",
            "!#Les données ont été mises à jour par une autre tâche.|Mise à jour" },
        { "deleted", "BQ1", ClsJournal::ModeRead, "DELETE FROM Journaux WHERE Code = 'BQ1'", false,
            fo::business::MajFailed, "<none>",
            "!#Les données à mettre à jour@ ont été effacées par une autre tâche.|Mise à jour" },
        { "created meanwhile", "BQ9", ClsJournal::ModeNew,
            "INSERT INTO Journaux (Code, Nom, Type, FlCaisse, CMPT, Cheque) VALUES ('BQ9', 'Autre poste', 'T', 0, '512100', 7)",
            true, fo::business::MajFailed, "Autre poste 7", "!#La banqueBQ9 existe déjà.|Mise à jour" },
        { "created after a look-up that missed", "BQ9", ClsJournal::ModeRead,
            "INSERT INTO Journaux (Code, Nom, Type, FlCaisse, CMPT, Cheque) VALUES ('BQ9', 'Autre poste', 'T', 0, '512100', 7)",
            false, fo::business::MajFailed, "Autre poste 7", "!#La banqueBQ9 existe déjà.|Mise à jour" },
        { "nobody else", "BQ1", ClsJournal::ModeRead, "", false, fo::business::MajWritten, "Banque modifiée 100", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        here->db->Execute(QStringLiteral("DELETE FROM Journaux WHERE Code <> 'BQ1'"));
        here->db->Execute(QStringLiteral("UPDATE Journaux SET Nom = 'Banque', Cheque = 100"));
        if (here->count(QStringLiteral("SELECT Count(*) FROM Journaux")) == 0)
            here->db->Execute(QStringLiteral(
                "INSERT INTO Journaux (Code, Nom, Type, FlCaisse, CMPT, Cheque) VALUES ('BQ1', 'Banque', 'T', 0, '512000', 100)"));
        here->messages.clear();
        ClsJournal card;
        // A journal missing when read (the automation's look-up before it writes) is not found.
        ASSERT_EQ(card.Init(QString::fromLatin1(c.code), c.mode), c.mode != ClsJournal::ModeRead || here->count(
            QStringLiteral("SELECT Count(*) FROM Journaux WHERE Code = '%1'").arg(QLatin1String(c.code))) > 0);
        card.setVNom(QStringLiteral("Banque modifiée"));
        card.setVCmpt(QStringLiteral("512000"));
        const QString sql = QString::fromUtf8(c.otherSql);
        if (!sql.isEmpty()) {
            if (c.atLock)
                beforeLock = [this, sql] { there->db->Execute(sql); };
            else
                there->db->Execute(sql);
        }
        EXPECT_EQ(card.Maj(), c.result);
        beforeLock = {};
        EXPECT_EQ(stored(QString::fromLatin1(c.code)), QString::fromUtf8(c.row));
        EXPECT_EQ(here->messages.join(QLatin1Char('\n')), QString::fromUtf8(c.message));
        EXPECT_EQ(here->transactions->depth(), 0);
        if (c.result == fo::business::MajWritten) {
            // Its own write is no other station's change.
            card.setVNom(QStringLiteral("Banque encore"));
            EXPECT_EQ(card.Maj(), fo::business::MajWritten);
            EXPECT_EQ(stored(QStringLiteral("BQ1")), QStringLiteral("Banque encore 100"));
            // After it, another station's change is seen as before.
            there->db->Execute(QStringLiteral("UPDATE Journaux SET Cheque = 130 WHERE Code = 'BQ1'"));
            card.setVNom(QStringLiteral("Banque perdue"));
            EXPECT_EQ(card.Maj(), fo::business::MajFailed);
            EXPECT_EQ(stored(QStringLiteral("BQ1")), QStringLiteral("Banque encore 130"));
        }
    }
}

// A supplier run checked its bank when asked, then another station deleted the journal or made it
// a cash desk: no payment is written on it, nothing is settled, and the supplier is reported.
TEST_F(JournalStationsTest, RunNeverPaysFromAJournalAnotherStationRemoved)
{
    const qint32 due = here->addDueDate(QStringLiteral("401A"), cur("100.10"), QStringLiteral("FA1"));
    here->db->Execute(QStringLiteral("UPDATE Echeance SET TypeTiers = 'F', Compte = '401A', Provapp = 'C' WHERE NumEch = %1").arg(due));
    letterServices().supplier = [](const QString&, const QString&, const QString&) {
        SupplierValues v;
        v.found = true;
        v.nom = QStringLiteral("Fournisseur");
        return v;
    };
    for (const char* other : { "DELETE FROM Journaux WHERE Code = 'BQ1'", "UPDATE Journaux SET FlCaisse = -1 WHERE Code = 'BQ1'" }) {
        SCOPED_TRACE(other);
        SupplierLetterRun run;
        run.settings.typeEdition = 0;
        run.settings.generate = true;
        run.settings.printDate = fo::vb::DateSerial(2026, 3, 31);
        run.settings.bank = QStringLiteral("BQ1");
        run.settings.firstCheque = QStringLiteral("000120");
        run.ReadCandidates(*here->db, LetterCandidateSql(0, {}, run.settings.printDate, {}, {}, {}));
        ASSERT_EQ(run.lines.size(), 1u);
        run.lines[0].selected = true;
        there->db->Execute(QString::fromLatin1(other));
        const GenerationReport report = run.GenereReglement();
        EXPECT_EQ(report.payments, 0);
        ASSERT_EQ(report.leftOut.size(), 1);
        EXPECT_TRUE(report.leftOut[0].contains(QStringLiteral("BQ1"))) << report.leftOut[0].toStdString();
        EXPECT_EQ(here->count(QStringLiteral("SELECT Count(*) FROM Reglement")), 0);
        EXPECT_EQ(here->settled(due), cur("0"));
        EXPECT_EQ(here->transactions->depth(), 0);
        here->db->Execute(QStringLiteral("DELETE FROM Journaux"));
        here->db->Execute(QStringLiteral(
            "INSERT INTO Journaux (Code, Nom, Type, FlCaisse, CMPT, Cheque) VALUES ('BQ1', 'Banque', 'T', 0, '512000', 100)"));
    }
}

// Another station writes a payment on the journal while it is being deleted: the payment is
// checked for under the lock, so the journal stays with its payment.
TEST_F(JournalStationsTest, JournalGivenAPaymentMeanwhileIsNotDeleted)
{
    ClsJournal card;
    ASSERT_TRUE(card.Init(QStringLiteral("BQ1")));
    beforeLock = [this] {
        there->db->Execute(QStringLiteral("INSERT INTO Reglement (TypeTiers, Code, Journal, ModeP, MontantDev) "
                                          "VALUES ('F', '401A', 'BQ1', 'C', 10)"));
    };
    EXPECT_FALSE(card.Supprime(QStringLiteral("BQ1")));
    EXPECT_EQ(stored(QStringLiteral("BQ1")), QStringLiteral("Banque 100"));
    EXPECT_EQ(card.Erreur(),
        QStringLiteral("Vous ne pouvez pas supprimer certains codes@de banque car ils sont utilisés dans les règlements."));
    EXPECT_EQ(here->transactions->depth(), 0);
}

// The card's keys act on what the field being typed holds, though it was not left: F2 writes it,
// Page Down writes it before going to the next journal.
TEST_F(JournalStationsTest, KeysOfTheCardKeepWhatTheFieldBeingTypedHolds)
{
    here->db->Execute(QStringLiteral(
        "INSERT INTO Journaux (Code, Nom, Type, FlCaisse, CMPT, Cheque) VALUES ('BQ2', 'Banque deux', 'T', 0, '512100', 1)"));
    for (const Qt::Key key : { Qt::Key_F2, Qt::Key_PageDown }) {
        SCOPED_TRACE(key);
        here->db->Execute(QStringLiteral("UPDATE Journaux SET Domi = ''"));
        ClsJournal card;
        ASSERT_TRUE(card.Init(QStringLiteral("BQ1")));
        auto* window = new fo::business::frmjournal;
        window->SetCls(&card);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        window->AfficheDonnees(card.FlagInit());
        // From the name to the domiciliation, typed, not left.
        window->Saisie(31)->setFocus();
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), window->Saisie(31));
        window->Saisie(31)->setText(QStringLiteral("CIC PARIS"));
        QTest::keyClick(window->Saisie(31), key);
        auto rs = here->db->OpenRecordset(QStringLiteral("SELECT Domi FROM Journaux WHERE Code = 'BQ1'"), fo::dao::dbOpenSnapshot);
        EXPECT_EQ(rs->value(0).toString(), QStringLiteral("CIC PARIS"));
        if (key == Qt::Key_F2)
            EXPECT_EQ(card.indexBouton(), 1);
        else
            EXPECT_EQ(card.vCode(), QStringLiteral("BQ2"));
        window->close();
        delete window;
    }
}

// A new journal whose write fails (another station holds the file) names no default journal: the
// preferences follow a journal that was written.
TEST_F(JournalStationsTest, DefaultJournalsNameOnlyAWrittenJournal)
{
    here->prefs[QStringLiteral("RGLBQE")] = QStringLiteral("O");
    ClsJournal card;
    ASSERT_TRUE(card.Init(QStringLiteral("BQ7"), ClsJournal::ModeNew));
    card.setVNom(QStringLiteral("Banque sept"));
    card.setVCmpt(QStringLiteral("512700"));
    there->ws.BeginTrans();
    there->db->Execute(QStringLiteral("UPDATE Journaux SET Nom = 'Tenue' WHERE Code = 'BQ1'"));
    const int result = card.Maj();
    there->ws.Rollback();
    ASSERT_EQ(result, fo::business::MajFailed);
    EXPECT_EQ(stored(QStringLiteral("BQ7")), QStringLiteral("<none>"));
    EXPECT_EQ(here->prefs.value(QStringLiteral("BANQUEP")), QString());
    EXPECT_EQ(here->prefs.value(QStringLiteral("BQUEFC")), QString());
    // Written, it becomes the default of every empty key.
    EXPECT_EQ(card.Maj(), fo::business::MajWritten);
    EXPECT_EQ(here->prefs.value(QStringLiteral("BANQUEP")), QStringLiteral("BQ7"));
    EXPECT_EQ(here->prefs.value(QStringLiteral("BQUEFC")), QStringLiteral("BQ7"));
}

// The letters window runs what it validated: a field of the payments changed while the due dates
// were being chosen (generation cleared, another bank, another first number, another date) stops
// the run with a message, nothing printed nor paid; unchanged, the run pays.
TEST_F(JournalStationsTest, LettersRunOnlyWhatTheWindowValidated)
{
    here->db->Execute(QStringLiteral(
        "INSERT INTO Journaux (Code, Nom, Type, FlCaisse, CMPT, Cheque) VALUES ('BQ2', 'Banque deux', 'T', 0, '512100', 1)"));
    const qint32 due = here->addDueDate(QStringLiteral("FOU1"), cur("25"));
    here->db->Execute(QStringLiteral("UPDATE Echeance SET TypeTiers = 'F', Compte = '401FOU1' WHERE NumEch = %1").arg(due));
    int printed = 0;
    QStringList shown;
    prepareLetters(printed, shown);
    const struct {
        const char* name;
        std::function<void(FrmLettre&)> change;
        long paid;
    } cases[] = {
        { "generation cleared", [](FrmLettre& w) { w.CocheEcr->setValue(0); w.CocheEcrChanged(); }, 0 },
        { "another bank", [](FrmLettre& w) { w.Saisie[7]->setValue(Variant("BQ2")); }, 0 },
        { "another first number", [](FrmLettre& w) { w.Saisie[8]->setValue(Variant("0900")); }, 0 },
        { "another date", [](FrmLettre& w) { w.Saisie[6]->setValue(Variant(fo::vb::DateSerial(2026, 11, 30))); }, 0 },
        { "unchanged", [](FrmLettre&) {}, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        here->db->Execute(QStringLiteral("DELETE FROM Lien"));
        here->db->Execute(QStringLiteral("DELETE FROM Reglement"));
        here->db->Execute(QStringLiteral("UPDATE Echeance SET montantRglDev = 0"));
        printed = 0;
        shown.clear();
        FrmLettre w;
        // The fixture's due dates, whatever month it is: no period.
        w.Saisie[0]->clear();
        w.Saisie[1]->clear();
        w.Saisie[4]->setValue(Variant("401*"));
        w.Saisie[6]->setValue(Variant(fo::vb::DateSerial(2026, 12, 31)));
        w.CocheEcr->setValue(1);
        w.Saisie[7]->setValue(Variant("BQ1"));
        w.Saisie[8]->setValue(Variant("0042"));
        ASSERT_TRUE(w.Valider()) << shown.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(w.choice()->count(), 1);
        w.choice()->ToggleSelection();
        c.change(w);
        std::vector<Variant> args { Variant(QStringLiteral("I")) };
        w.FROMQELIMPR(11, args);
        EXPECT_EQ(here->count(QStringLiteral("SELECT Count(*) FROM Reglement")), c.paid);
        EXPECT_EQ(printed, int(c.paid));
        if (c.paid == 0) {
            EXPECT_EQ(shown.join(QLatin1Char('\n')),
                QStringLiteral("Les critères de paiement ont changé depuis le choix des échéances.\nValidez à nouveau."));
        }
    }
}

// A first cheque number is digits only: a sign or a blank inside would number the cheques below
// zero or out of the journal's counter.
TEST_F(JournalStationsTest, LettersFirstChequeNumberIsDigitsOnly)
{
    int printed = 0;
    QStringList shown;
    prepareLetters(printed, shown);
    const qint32 due = here->addDueDate(QStringLiteral("FOU1"), cur("25"));
    here->db->Execute(QStringLiteral("UPDATE Echeance SET TypeTiers = 'F', Compte = '401FOU1' WHERE NumEch = %1").arg(due));
    const struct {
        const char* typed;
        bool accepted;
    } cases[] = { { "-5", false }, { "+42", false }, { "4 2", false }, { "0042", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        shown.clear();
        FrmLettre w;
        // The fixture's due dates, whatever month it is: no period.
        w.Saisie[0]->clear();
        w.Saisie[1]->clear();
        w.Saisie[4]->setValue(Variant("401*"));
        w.Saisie[6]->setValue(Variant(fo::vb::DateSerial(2026, 12, 31)));
        w.CocheEcr->setValue(1);
        w.Saisie[7]->setValue(Variant("BQ1"));
        w.Saisie[8]->setValue(Variant(QString::fromLatin1(c.typed)));
        EXPECT_EQ(w.Valider(), c.accepted);
        EXPECT_EQ(shown.join(QLatin1Char('\n')),
            c.accepted ? QString() : QStringLiteral("Le numéro de chèque doit être un nombre . "));
    }
}

// The page keys press the previous and next buttons, which only a journal being modified has: on
// a new card they write nothing and go nowhere, nor with a shift key held.
TEST_F(JournalStationsTest, PageKeysBrowseOnlyWhereTheButtonsAre)
{
    const struct {
        const char* name;
        const char* code;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        { "new card", "", Qt::NoModifier },
        { "shift held", "BQ1", Qt::ShiftModifier },
    };
    here->prefs[QStringLiteral("CMPTBP")] = QStringLiteral("512000");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        here->messages.clear();
        ClsJournal card;
        ASSERT_TRUE(card.Init(QString::fromLatin1(c.code)));
        auto* window = new fo::business::frmjournal;
        window->SetCls(&card);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        window->AfficheDonnees(card.FlagInit());
        if (card.FlagInit() != ClsJournal::ModeRead) {
            window->Saisie(0)->setText(QStringLiteral("BQ5"));
            ASSERT_TRUE(window->fieldExit(window->Saisie(0)));
        }
        window->Saisie(1)->setFocus();
        QCoreApplication::processEvents();
        window->Saisie(1)->setText(QStringLiteral("Nouvelle banque"));
        QTest::keyClick(window->Saisie(1), Qt::Key_PageDown, c.modifiers);
        EXPECT_EQ(stored(QStringLiteral("BQ5")), QStringLiteral("<none>"));
        EXPECT_EQ(stored(QStringLiteral("BQ1")), QStringLiteral("Banque 100"));
        EXPECT_EQ(card.vCode(), QString::fromLatin1(*c.code ? c.code : "BQ5"));
        EXPECT_EQ(here->messages.join(QLatin1Char('\n')), QString());
        window->close();
        delete window;
    }
}

// A journal that payments use keeps its code, whoever renames it (its card, a linked program):
// the payments would name a journal that no longer exists. Unused, it may be renamed.
TEST_F(JournalStationsTest, JournalInUseKeepsItsCode)
{
    here->db->Execute(QStringLiteral("INSERT INTO Reglement (TypeTiers, Code, Journal, ModeP, MontantDev) "
                                     "VALUES ('C', 'CLI1', 'BQ1', 'V', 10)"));
    for (const bool automation : { false, true }) {
        SCOPED_TRACE(automation);
        here->automation = automation;
        ClsJournal card;
        card.SetMessage(false);
        ASSERT_TRUE(card.Init(QStringLiteral("BQ1")));
        card.setVCode(QStringLiteral("BQ9"));
        EXPECT_EQ(card.Maj(), fo::business::MajFailed);
        EXPECT_EQ(card.Meserreur(), QStringLiteral("Vous ne pouvez pas modifier le code@de banque car il est utilisé dans les règlements."));
        EXPECT_EQ(stored(QStringLiteral("BQ1")), QStringLiteral("Banque 100"));
        EXPECT_EQ(stored(QStringLiteral("BQ9")), QStringLiteral("<none>"));
    }
    here->automation = false;
    here->db->Execute(QStringLiteral("DELETE FROM Reglement"));
    ClsJournal card;
    ASSERT_TRUE(card.Init(QStringLiteral("BQ1")));
    card.setVCode(QStringLiteral("BQ9"));
    EXPECT_NE(card.Maj(), fo::business::MajFailed) << card.Erreur().toStdString();
    EXPECT_EQ(stored(QStringLiteral("BQ9")), QStringLiteral("Banque 100"));
}

// Deleting marked journals from their list: the check that no payment uses a journal and the
// deletion of its row are one step under the lock, so no payment can come in between.
TEST_F(JournalStationsTest, JournalsDeletedFromTheirListAreCheckedAndDeletedInOneStep)
{
    here->db->Execute(QStringLiteral(
        "INSERT INTO Journaux (Code, Nom, Type, FlCaisse, CMPT, Cheque) VALUES ('BQ2', 'Banque 2', 'T', 0, '512100', 1)"));
    struct Rows final : fo::business::RecordList {
        fotest::ReceivablesDatabase* db = nullptr;
        QStringList ids { QStringLiteral("BQ1"), QStringLiteral("BQ2") };
        int at = 0;
        std::vector<int> depthAtDelete;
        Variant GetID() override { return at < ids.size() ? Variant(ids[at]) : Variant::null(); }
        void MoveFirst() override { at = 0; }
        void MoveNext() override { ++at; }
        int NbrSelect() override { return int(ids.size()); }
        int Delete() override
        {
            depthAtDelete.push_back(db->transactions->depth());
            db->db->Execute(QStringLiteral("DELETE FROM Journaux WHERE Code = '%1'").arg(ids[at]));
            ids.removeAt(at);
            return 0;
        }
    } rows;
    rows.db = here.get();
    ClsJournal journal;
    journal.FromQELListe(&rows, QStringLiteral("LJOURN"), 4);
    EXPECT_EQ(rows.depthAtDelete, std::vector<int>({ 1, 1 }));
    EXPECT_EQ(stored(QStringLiteral("BQ1")), QStringLiteral("<none>"));
    EXPECT_EQ(stored(QStringLiteral("BQ2")), QStringLiteral("<none>"));
    EXPECT_EQ(here->transactions->depth(), 0);
}

// The run read a supplier's due date, then another station gave it to another supplier: the run
// pays no one on it (the link would join two suppliers), and nothing of that supplier is written.
TEST_F(JournalStationsTest, RunNeverPaysADueDateGivenMeanwhileToAnotherSupplier)
{
    const qint32 due = here->addDueDate(QStringLiteral("401A"), cur("100"), QStringLiteral("FA1"));
    here->db->Execute(QStringLiteral("UPDATE Echeance SET TypeTiers = 'F', Compte = '401A', Provapp = 'C' WHERE NumEch = %1").arg(due));
    letterServices().supplier = [](const QString&, const QString&, const QString&) {
        SupplierValues v;
        v.found = true;
        v.nom = QStringLiteral("Fournisseur");
        return v;
    };
    for (const bool grouping : { false, true }) {
        SCOPED_TRACE(grouping);
        SupplierLetterRun run;
        run.settings.typeEdition = 0;
        run.settings.generate = true;
        run.settings.grouping = grouping;
        run.settings.printDate = fo::vb::DateSerial(2026, 3, 31);
        run.settings.bank = QStringLiteral("BQ1");
        run.ReadCandidates(*here->db, LetterCandidateSql(0, {}, run.settings.printDate, {}, {}, {}));
        ASSERT_EQ(run.lines.size(), 1u);
        run.lines[0].selected = true;
        there->db->Execute(QStringLiteral("UPDATE Echeance SET Code = '401B', Compte = '401B' WHERE NumEch = %1").arg(due));
        const GenerationReport report = run.GenereReglement();
        EXPECT_EQ(report.payments, 0);
        EXPECT_EQ(report.leftOut.size(), 1);
        EXPECT_EQ(here->count(QStringLiteral("SELECT Count(*) FROM Reglement")), 0);
        EXPECT_EQ(here->count(QStringLiteral("SELECT Count(*) FROM Lien")), 0);
        EXPECT_EQ(here->settled(due), cur("0"));
        EXPECT_EQ(here->transactions->depth(), 0);
        here->db->Execute(QStringLiteral("UPDATE Echeance SET Code = '401A', Compte = '401A' WHERE NumEch = %1").arg(due));
    }
}
