// The journal record class over a company database: loads by mode, defaults, writes,
// replacement, deletion refusals, the list's buttons and the entry window's wait.
#include "../core/StationTestSupport.h"
#include "app/shared/SharedUtilityServices.h"
#include "business/ClsJournal.h"
#include "business/RecordList.h"
#include "business/RecordServices.h"
#include "business/RecordTransaction.h"
#include "business/RecordWindow.h"
#include "business/ui/BusinessInstall.h"
#include "core/data/DataAccess.h"
#include "core/stations/StationTransactions.h"
#include "core/stations/TaskFile.h"
#include "core/stations/WorkspaceTransactions.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"

#include <QMap>
#include <QTemporaryDir>
#include <functional>
#include "platform/vb/DateTime.h"

#include <gtest/gtest.h>
#include "support/AwkwardTexts.h"

using namespace fo::business;
using fo::vb::Variant;

namespace {

// Fixture holding a temporary company database with only the Journaux and Reglement tables, a task
// file and station transaction stack in the same directory, and the global recordServices hooks
// bound to its fields. Tests can then set preferences, script the answers to messages, read what
// was shown and act on each yield.
class JournalTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fo::dao::Workspace ws;
    std::shared_ptr<fo::dao::Database> db;
    fotest::FakeWaiting waiting;
    std::unique_ptr<fo::core::TaskFile> taskFile;
    std::unique_ptr<fo::core::WorkspaceTransactions> engine;
    std::unique_ptr<fo::core::StationTransactions> transactions;
    // Preferences read by getPref and written by putPref: tests set keys before a call and read
    // afterwards what the class wrote.
    QMap<QString, QString> prefs;
    // Each message shown is recorded as text|title, plus |buttons when buttons are passed.
    QStringList messages;
    // Replies to messages, taken from the front, one per message; 0 once the queue is empty.
    QList<int> answers;
    int yields = 0;
    // Runs inside each yield after it is counted, so a test can answer or close the window while
    // the class waits.
    std::function<void()> onYield;

    void SetUp() override
    {
        const QString structures = QStringLiteral(FO_SOURCE_DIR "/data/structure/");
        QString error;
        auto s = fo::dao::StructureReader::readFiles(
            { structures + "Vestrel.struct", structures + "fragments/Vestrel-business.struct" }, &error);
        ASSERT_TRUE(s) << error.toStdString();
        // Only the two tables the tests touch are taken from the full structure, under the same
        // structure name.
        fo::dao::Structure lean;
        lean.name = s->name;
        lean.tables.push_back(*s->table(QStringLiteral("Journaux")));
        lean.tables.push_back(*s->table(QStringLiteral("Reglement")));
        db = fo::dao::StructureBuilder::create(ws, dir.filePath(QStringLiteral("Vestrel.mdb")), lean);
        // taskFile and engine must exist before StationTransactions, which is built on both.
        taskFile = std::make_unique<fo::core::TaskFile>(dir.path(), waiting.waiter);
        engine = std::make_unique<fo::core::WorkspaceTransactions>(ws);
        transactions = std::make_unique<fo::core::StationTransactions>(*taskFile, *engine, waiting.waiter);
        // dataAccessSettings is global: it points at this fixture's workspace and waiter, and
        // TearDown sets both back to null so no later test reaches objects already destroyed.
        fo::core::dataAccessSettings().workspace = &ws;
        fo::core::dataAccessSettings().waiter = &waiting.waiter;
        RecordServices& r = recordServices();
        // recordServices is global too: it is emptied before being wired so no hook from an
        // earlier test remains.
        r = {};
        r.database = [this] { return db; };
        r.transactions = [this] { return transactions.get(); };
        r.getPref = [this](const QString& id) { return prefs.value(id); };
        r.putPref = [this](const QString& id, const QString& v) { prefs[id] = v; };
        // By default every option is granted and no automation server is reported; single tests
        // replace these hooks.
        r.optionAccess = [](int) { return true; };
        r.automationServer = [] { return false; };
        r.showMessage = [this](const QString& text, const QString& title, const QString& buttons) {
            messages << text + QLatin1Char('|') + title
                    + (buttons.isEmpty() ? QString() : QLatin1Char('|') + buttons);
            return answers.isEmpty() ? 0 : answers.takeFirst();
        };
        r.yield = [this] {
            ++yields;
            if (onYield)
                onYield();
        };
    }
    void TearDown() override
    {
        recordServices() = {};
        fo::core::dataAccessSettings().workspace = nullptr;
        fo::core::dataAccessSettings().waiter = nullptr;
    }

    // Writes a row straight through a table recordset, without ClsJournal, always with a balance
    // of 250 units; an empty account is passed to test the preference fallback.
    void addJournal(
        const QString& code, const QString& nom, bool cash, const QString& account = QStringLiteral("512000"))
    {
        auto rs = db->OpenRecordset(QStringLiteral("Journaux"), fo::dao::dbOpenTable);
        rs->AddNew();
        rs->setValue(QStringLiteral("Code"), Variant(code));
        rs->setValue(QStringLiteral("Nom"), Variant(nom));
        rs->setValue(QStringLiteral("FlCaisse"), Variant(cash));
        rs->setValue(QStringLiteral("CMPT"), Variant(account));
        rs->setValue(QStringLiteral("solde"), Variant(fo::vb::Currency::fromUnits(250)));
        rs->Update();
    }
    QString stored(const QString& code, const QString& field)
    {
        auto rs = db->OpenRecordset(
            QStringLiteral("SELECT * FROM Journaux WHERE Code = '") + code + QLatin1Char('\''),
            fo::dao::dbOpenSnapshot);
        return rs->isEOF() ? QStringLiteral("<none>") : rs->value(field).toString();
    }
};

// An entry window that answers with the given buttons, one per display.
class ScriptedWindow final : public RecordWindow {
public:
    // Buttons given in turn, one per wait; shownModes records the mode of each display, and close
    // sets loaded to false.
    QList<int> buttons;
    RecordClass* record = nullptr;
    QList<int> shownModes;
    bool loaded = true;
    // Runs just before a button is set, so a test can fill and write the record as if typed in the
    // window.
    std::function<void(RecordClass&)> beforeAnswer;

    void SetCls(RecordClass* r) override { record = r; }
    void AfficheDonnees(int mode) override { shownModes << mode; }
    bool isLoaded() const override { return loaded; }
    void close() override { loaded = false; }
    void answer()
    {
        // Nothing happens before a record is bound, while a button is still pending (indexBouton
        // is not -1), or once the script is used up.
        if (!record || record->indexBouton() != -1 || buttons.isEmpty())
            return;
        if (beforeAnswer)
            beforeAnswer(*record);
        record->setIndexBouton(buttons.takeFirst());
    }
};

// List over ids with current as its cursor. GetID gives null past the end, NbrSelect reports
// marked, and calls records each refresh and delete.
class FakeList final : public RecordList {
public:
    QList<Variant> ids;
    int current = 0;
    int marked = 0;
    QStringList calls;

    Variant GetID() override { return current < ids.size() ? ids[current] : Variant::null(); }
    void MajListe() override { calls << QStringLiteral("MajListe"); }
    void MajLigne() override { calls << QStringLiteral("MajLigne"); }
    void MoveFirst() override { current = 0; }
    void MoveNext() override { ++current; }
    int NbrSelect() override { return marked; }
    // Removes only the id at the cursor, leaving the cursor on the next row; the database is not
    // touched.
    int Delete() override
    {
        calls << QStringLiteral("Delete ") + GetID().toString();
        ids.removeAt(current);
        return 0;
    }
};

} // namespace

TEST_F(JournalTest, InitByMode)
{
    addJournal(QStringLiteral("BQ1"), QStringLiteral("Banque un"), false);
    // CMPTCP gives the account of a cash journal stored with none, as checked for CA1 at the end.
    prefs[QStringLiteral("CMPTCP")] = QStringLiteral("530000");
    ClsJournal j;
    EXPECT_TRUE(j.Init());
    EXPECT_EQ(j.FlagInit(), ClsJournal::ModeNew);
    EXPECT_EQ(j.vCode(), QString());
    // An unknown code fails with mode 0. With mode 1 it gives a blank record holding the code,
    // with type "T".
    EXPECT_FALSE(j.Init(QStringLiteral("XX"), 0));
    EXPECT_TRUE(j.Init(QStringLiteral("XX"), 1));
    EXPECT_EQ(j.vCode(), QStringLiteral("XX"));
    EXPECT_EQ(j.vNom(), QString());
    EXPECT_EQ(j.VType(), QStringLiteral("T"));

    // A copy keeps the fields but clears the code and zeroes the balance. After Existe the balance
    // reads 250, so Existe loads the stored row.
    ASSERT_TRUE(j.Init(QStringLiteral("BQ1"), ClsJournal::ModeCopy));
    EXPECT_EQ(j.vCode(), QString());
    EXPECT_EQ(j.vNom(), QStringLiteral("Banque un"));
    EXPECT_TRUE(j.vSolde().isZero());
    ASSERT_TRUE(j.Existe(QStringLiteral("BQ1")));
    EXPECT_EQ(j.vSolde(), fo::vb::Currency::fromUnits(250));

    addJournal(QStringLiteral("CA1"), QStringLiteral("Caisse"), true, QString());
    ASSERT_TRUE(j.Init(QStringLiteral("CA1")));
    EXPECT_EQ(j.vCmpt(), QStringLiteral("530000"));
}

TEST_F(JournalTest, WritesReplacesAndRefuses)
{
    ClsJournal j;
    ASSERT_TRUE(j.Init(QStringLiteral("BQ2"), 1));
    // Maj returns 1 when it refuses and 2 when it writes; 3 appears below after a confirmed
    // replacement.
    EXPECT_EQ(j.Maj(), 1) << "missing designation and account";
    EXPECT_EQ(messages.value(0),
        QStringLiteral("!#Veuillez renseigner la désignation,le compte comptable associé.|Mise à jour"));
    j.setVNom(QStringLiteral("Banque deux"));
    j.setVCmpt(QStringLiteral("512100"));
    // The stored type is "T" although "V" was set. FlCaisse 5 is stored as -1, the only such row.
    // With RGLBQE at "O", the write sets CAISSEP to the code and leaves BANQUEP empty.
    j.setVType(QStringLiteral("V"));
    j.setVFlCaisse(5);
    j.setVRib(1, QStringLiteral("30002"));
    j.setVRib(2, QStringLiteral("00550"));
    j.setVRib(3, QStringLiteral("0000157841Z"));
    prefs[QStringLiteral("RGLBQE")] = QStringLiteral("O");
    EXPECT_EQ(j.Maj(), 2) << messages.join(QLatin1Char('\n')).toStdString() << j.Erreur().toStdString();
    EXPECT_EQ(stored(QStringLiteral("BQ2"), QStringLiteral("Type")), QStringLiteral("T"));
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("SELECT Count(*) FROM Journaux WHERE FlCaisse = -1"),
                    fo::dao::dbOpenSnapshot)
                  ->value(0)
                  .toLong(),
        1);
    EXPECT_EQ(prefs.value(QStringLiteral("CAISSEP")), QStringLiteral("BQ2"));
    EXPECT_EQ(prefs.value(QStringLiteral("BANQUEP")), QString());
    // A second Maj with nothing changed still returns 2.
    EXPECT_EQ(j.Maj(), 2) << "nothing changed, nothing written";

    // A new object in mode 1 on an existing code asks before replacing. Answer 2 refuses and
    // leaves the stored name. Marking it changed and answering 1 writes it and returns 3.
    ClsJournal again;
    ASSERT_TRUE(again.Init(QStringLiteral("BQ2"), 1));
    again.setVNom(QStringLiteral("Autre"));
    again.setVCmpt(QStringLiteral("512200"));
    answers << 2;
    EXPECT_EQ(again.Maj(), 1);
    EXPECT_EQ(stored(QStringLiteral("BQ2"), QStringLiteral("Nom")), QStringLiteral("Banque deux"));
    EXPECT_TRUE(messages.last().startsWith(
        QStringLiteral("?#La caisseBQ2 existe déjà.@Ces données vont être remplacées")));
    again.setChanged(true);
    answers << 1;
    EXPECT_EQ(again.Maj(), 3) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(stored(QStringLiteral("BQ2"), QStringLiteral("Nom")), QStringLiteral("Autre"));

    ClsJournal badKey;
    // With messages off, the refusal text is read from Meserreur; "00" is a wrong key for the
    // three RIB parts before it.
    badKey.SetMessage(false);
    ASSERT_TRUE(badKey.Init(QStringLiteral("BQ3"), 1));
    badKey.setVNom(QStringLiteral("Clé fausse"));
    badKey.setVCmpt(QStringLiteral("512300"));
    badKey.setVRib(1, QStringLiteral("30002"));
    badKey.setVRib(2, QStringLiteral("00550"));
    badKey.setVRib(3, QStringLiteral("0000157841Z"));
    badKey.setVRib(4, QStringLiteral("00"));
    EXPECT_EQ(badKey.Maj(), 1);
    EXPECT_EQ(
        badKey.Meserreur(), QStringLiteral("Vérifiez les éléments du R.I.B,@ la clef n'est pas correcte !"));
    // After written, replaced and refused writes, no transaction is left open.
    EXPECT_EQ(transactions->depth(), 0);
}

// The subscriber number and the three parameter cards, as the card window hands them over
// (capitals, cards filled to their length), read back as they were written.
TEST_F(JournalTest, SubscriberAndCardsReadBackAsWritten)
{
    int n = 0;
    for (const QString& text : fotest::awkwardTexts(72)) {
        // Codes run B01, B02 and on, two digits with leading zeros.
        const QString code = QStringLiteral("B%1").arg(++n, 2, 10, QLatin1Char('0'));
        // The card is the uppercased text padded to 72 characters, or empty. The PREL card is its
        // last 71 characters plus 'X', and VIR is 72 'V's, so all three cards differ.
        const QString card = text.isEmpty() ? QString() : text.toUpper().leftJustified(72, QLatin1Char(' '));
        const QString subscriber = text.toUpper().left(20);
        ClsJournal j;
        ASSERT_TRUE(j.Init(code, 1));
        j.setVNom(QStringLiteral("Banque ") + code);
        j.setVCmpt(QStringLiteral("512000"));
        j.setVTranspac(subscriber);
        j.setVCarteParametreLCR(card);
        j.setVCarteParametrePREL(card.isEmpty() ? card : card.right(71) + QLatin1Char('X'));
        j.setVCarteParametreVIR(QString(72, QLatin1Char('V')));
        // What the bank's profile and card cannot carry is refused naming it, nothing stored.
        if (fotest::outsideCp1252(text) || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
            messages.clear();
            // The refused write stores nothing: Init of the code without a mode then fails.
            EXPECT_NE(j.Maj(), 2) << text.toStdString();
            EXPECT_TRUE(messages.join(QString()).contains(fotest::outsideCp1252(text) ? "Le caractère" : "fin de ligne"))
                << messages.join(QLatin1Char('\n')).toStdString();
            ClsJournal none;
            EXPECT_FALSE(none.Init(code)) << text.toStdString();
            continue;
        }
        ASSERT_EQ(j.Maj(), 2) << text.toStdString() << " " << messages.join(QLatin1Char('\n')).toStdString();
        ClsJournal back;
        ASSERT_TRUE(back.Init(code));
        EXPECT_EQ(back.vTranspac(), subscriber) << text.toStdString();
        EXPECT_EQ(back.vCarteParametreLCR(), card) << text.toStdString();
        EXPECT_EQ(back.vCarteParametrePREL(), card.isEmpty() ? card : card.right(71) + QLatin1Char('X'));
        EXPECT_EQ(back.vCarteParametreVIR(), QString(72, QLatin1Char('V')));
    }
}

TEST_F(JournalTest, AccessRightIsChecked)
{
    // Refusing option 9 alone refuses the write with the access message, so Maj asks for option 9.
    recordServices().optionAccess = [](int option) { return option != 9; };
    ClsJournal j;
    ASSERT_TRUE(j.Init(QStringLiteral("BQ9"), 1));
    j.setVNom(QStringLiteral("x"));
    EXPECT_EQ(j.Maj(), 1);
    EXPECT_EQ(j.Meserreur(), QStringLiteral("Droit d'accès refusé"));
}

// A linked program's user with the right still meets another station's exclusive task.
TEST_F(JournalTest, ALinkedProgramsWriteMeetsTheTasksOfOtherStations)
{
    // setRightsCheck grants every right, yet taskAllowed refusing option 9 still refuses the
    // write, and no row is stored.
    recordServices().taskAllowed = [](int option) { return option != 9; };
    ClsJournal j;
    j.setRightsCheck([](int) { return true; });
    ASSERT_TRUE(j.Init(QStringLiteral("BQ9"), 1));
    j.setVNom(QStringLiteral("x"));
    EXPECT_EQ(j.Maj(), 1);
    EXPECT_EQ(j.Meserreur(), QStringLiteral("L'accès à cette option n'est pas autorisé pour l'instant."));
    EXPECT_EQ(stored(QStringLiteral("BQ9"), QStringLiteral("Code")), QStringLiteral("<none>"));
    recordServices().taskAllowed = nullptr;
}

// Without the deletion right no journal goes, whether the list or a linked program asks.
TEST_F(JournalTest, DeletionRightIsCheckedAtTheRecord)
{
    addJournal(QStringLiteral("BQ2"), QStringLiteral("Libre"), false);
    // Right 10 is withheld. Supprime fails, and the list's delete (button 4) calls no list method,
    // keeps the row and shows a message.
    recordServices().rightGranted = [](int right) { return right != 10; };
    ClsJournal j;
    EXPECT_FALSE(j.Supprime(QStringLiteral("BQ2")));
    FakeList list;
    list.ids = { Variant("BQ2") };
    j.FromQELListe(&list, QStringLiteral("LJOURN"), 4);
    EXPECT_TRUE(list.calls.isEmpty()) << list.calls.join('|').toStdString();
    EXPECT_EQ(stored(QStringLiteral("BQ2"), QStringLiteral("Code")), QStringLiteral("BQ2"));
    EXPECT_FALSE(messages.isEmpty());
    recordServices().rightGranted = nullptr;
}

TEST_F(JournalTest, DeletionRefusedWhileAPaymentUsesTheJournal)
{
    addJournal(QStringLiteral("BQ1"), QStringLiteral("Banque"), false);
    addJournal(QStringLiteral("CA1"), QStringLiteral("Caisse"), true);
    addJournal(QStringLiteral("BQ2"), QStringLiteral("Libre"), false);
    // Payments now refer to BQ1 and CA1, leaving BQ2 free.
    for (const char* journal : { "BQ1", "CA1" }) {
        auto rs = db->OpenRecordset(QStringLiteral("Reglement"), fo::dao::dbOpenTable);
        rs->AddNew();
        rs->setValue(QStringLiteral("Journal"), Variant(journal));
        rs->Update();
    }
    FakeList list;
    list.ids = { Variant("BQ1"), Variant("CA1"), Variant("BQ2") };
    // All three rows are marked. Only BQ2 is handed to the list's Delete, and one message covers
    // every refused code.
    list.marked = 3;
    ClsJournal j;
    j.FromQELListe(&list, QStringLiteral("LJOURN"), 4);
    EXPECT_EQ(list.calls, QStringList { QStringLiteral("Delete BQ2") });
    EXPECT_EQ(messages,
        QStringList { QStringLiteral("!#Vous ne pouvez pas supprimer certains codes@de caisse car ils sont "
                                     "utilisés dans les règlements.|Suppression") });
    // The list deletes the rows it is told to.
    EXPECT_EQ(stored(QStringLiteral("BQ1"), QStringLiteral("Code")), QStringLiteral("BQ1"));

    messages.clear();
    // Supprime with no code acts on the loaded record: refused for BQ1, which a payment uses, done
    // for BQ2.
    ClsJournal single;
    ASSERT_TRUE(single.Init(QStringLiteral("BQ1")));
    EXPECT_FALSE(single.Supprime());
    ASSERT_TRUE(single.Init(QStringLiteral("BQ2")));
    EXPECT_TRUE(single.Supprime());
    EXPECT_EQ(stored(QStringLiteral("BQ2"), QStringLiteral("Code")), QStringLiteral("<none>"));
}

TEST_F(JournalTest, EntryWindowWaitsAndCreatesSeveralInARow)
{
    auto window = std::make_shared<ScriptedWindow>();
    // Buttons 1 and 1 each come after beforeAnswer has written a new journal B1, then B2, and each
    // is followed by one MajLigne. The final 0 ends the wait and closes the window, which was
    // shown three times in mode 1.
    window->buttons = { 1, 1, 0 };
    int n = 0;
    window->beforeAnswer = [&](RecordClass& r) {
        auto& j = static_cast<ClsJournal&>(r);
        if (window->buttons.size() > 1) {
            j.setVCode(QStringLiteral("B%1").arg(++n));
            j.setVNom(QStringLiteral("Banque"));
            j.setVCmpt(QStringLiteral("512"));
            EXPECT_EQ(j.Maj(), 2);
        }
    };
    // The class gets its window from this factory under "frmjournal"; the yield hook drives the
    // answers.
    recordServices().windows[QStringLiteral("frmjournal")] = [&](QObject*) { return window; };
    onYield = [&] { window->answer(); };
    FakeList list;
    ClsJournal j;
    j.FromQELListe(&list, QStringLiteral("LJOURN"), 2);
    EXPECT_EQ(window->shownModes, (QList<int> { 1, 1, 1 }));
    EXPECT_FALSE(window->loaded);
    EXPECT_EQ(stored(QStringLiteral("B1"), QStringLiteral("Nom")), QStringLiteral("Banque"));
    EXPECT_EQ(stored(QStringLiteral("B2"), QStringLiteral("Nom")), QStringLiteral("Banque"));
    EXPECT_EQ(list.calls, (QStringList { QStringLiteral("MajLigne"), QStringLiteral("MajLigne") }));
    EXPECT_GE(yields, 3);
}

TEST_F(JournalTest, WindowClosedWithoutAnswerEndsTheWait)
{
    auto window = std::make_shared<ScriptedWindow>();
    recordServices().windows[QStringLiteral("frmjournal")] = [&](QObject*) { return window; };
    // The window is unloaded at the first yield as if closed by hand: Affiche ends with button 0
    // and lets go of the window.
    onYield = [&] { window->loaded = false; };
    addJournal(QStringLiteral("BQ1"), QStringLiteral("Banque"), false);
    ClsJournal j;
    ASSERT_TRUE(j.Init(QStringLiteral("BQ1")));
    j.Affiche(nullptr);
    EXPECT_EQ(j.indexBouton(), 0);
    EXPECT_EQ(j.window(), nullptr);
}

TEST_F(JournalTest, ScopedTransactionRollsBackUnlessCommitted)
{
    {
        // Leaving scope without commit rolls back: depth returns to 0 and the TMP row is gone.
        RecordTransaction t(transactions.get());
        ASSERT_TRUE(t.begun());
        auto rs = db->OpenRecordset(QStringLiteral("Journaux"), fo::dao::dbOpenTable);
        rs->AddNew();
        rs->setValue(QStringLiteral("Code"), Variant("TMP"));
        rs->Update();
        EXPECT_EQ(transactions->depth(), 1);
    }
    EXPECT_EQ(transactions->depth(), 0);
    EXPECT_EQ(stored(QStringLiteral("TMP"), QStringLiteral("Code")), QStringLiteral("<none>"));
    // Without a transaction stack nothing begins and commit returns false.
    RecordTransaction none(nullptr);
    EXPECT_FALSE(none.begun());
    EXPECT_FALSE(none.commit());
}

TEST_F(JournalTest, UserDefinedFieldsAreReadAndWrittenAsTexts)
{
    // Three Supplement fields are appended to Journaux: text of 20, double and date. All are set
    // and read back as the same texts, including "1500,5" and "03/04/26". RubSupInit(120) returns
    // one entry each.
    for (auto [name, type] : { std::pair { "Agence", fo::dao::dbText },
             std::pair { "Plafond", fo::dao::dbDouble }, std::pair { "Ouverture", fo::dao::dbDate } }) {
        fo::dao::Field f(QLatin1String(name), type, type == fo::dao::dbText ? 20 : 0);
        f.Properties.push_back({ QStringLiteral("Supplement"), fo::dao::dbBoolean, Variant(true) });
        db->appendField(QStringLiteral("Journaux"), f);
    }
    ClsJournal j;
    ASSERT_TRUE(j.Init(QStringLiteral("BQ5"), 1));
    ASSERT_EQ(j.vRubSupMax(), 3);
    j.setVNom(QStringLiteral("Banque"));
    j.setVCmpt(QStringLiteral("512"));
    j.setVRubSup(0, Variant("Nord"));
    j.setVRubSup(1, Variant("1500,5"));
    j.setVRubSup(2, Variant("03/04/26"));
    ASSERT_EQ(j.Maj(), 2);
    ClsJournal k;
    ASSERT_TRUE(k.Init(QStringLiteral("BQ5")));
    EXPECT_EQ(k.vRubSup(0), QStringLiteral("Nord"));
    EXPECT_EQ(k.vRubSup(1), QStringLiteral("1500,5"));
    EXPECT_EQ(k.vRubSup(2), QStringLiteral("03/04/26"));
    EXPECT_EQ(k.RubSupInit(120).size(), 3u);
}

TEST_F(JournalTest, InstalledJournalCodeCheck)
{
    addJournal(QStringLiteral("BQ1"), QStringLiteral("Banque"), false);
    addJournal(QStringLiteral("CA1"), QStringLiteral("Caisse"), true);
    // InstallBusinessServices fills the shared check. BQ1 passes, but fails when the second
    // argument asks for a cash journal. An unknown code offers creation, and answer 2 declines it.
    InstallBusinessServices();
    const fo::app::SharedUtilityServices& u = fo::app::sharedUtilityServices();
    EXPECT_TRUE(u.CheckJournalCode(QStringLiteral("BQ1"), false, nullptr));
    EXPECT_FALSE(u.CheckJournalCode(QStringLiteral("BQ1"), true, nullptr));
    EXPECT_EQ(messages.last(), QStringLiteral("!#vous devez saisir une Caisse.|Trésorerie"));
    answers << 2; // "Voulez-vous le créer ?" -> Non
    EXPECT_FALSE(u.CheckJournalCode(QStringLiteral("ZZ"), false, nullptr));
    EXPECT_EQ(messages.last(),
        QStringLiteral("!#Le code 'ZZ' n'existe pas.@Voulez-vous le créer ?|Banque/Caisse|&Oui;+-&Non"));
    // sharedUtilityServices is not reset by TearDown, so the hook is cleared here.
    fo::app::sharedUtilityServices().checkJournalCode = nullptr;
}

TEST_F(JournalTest, PreviousAndNextWalkTheCodesOrAskTheList)
{
    addJournal(QStringLiteral("A1"), QStringLiteral("Un"), false);
    addJournal(QStringLiteral("B1"), QStringLiteral("Deux"), false);
    ClsJournal j;
    ASSERT_TRUE(j.Init(QStringLiteral("A1")));
    // With no list, SUIVANT and Precedent step through the codes and stay put at either end.
    j.SUIVANT();
    EXPECT_EQ(j.vNom(), QStringLiteral("Deux"));
    j.SUIVANT(); // at the end: nothing changes
    EXPECT_EQ(j.vCode(), QStringLiteral("B1"));
    j.Precedent();
    EXPECT_EQ(j.vCode(), QStringLiteral("A1"));
    j.Precedent();
    EXPECT_EQ(j.vCode(), QStringLiteral("A1"));

    FakeList list;
    list.ids = { Variant("A1"), Variant("B1") };
    // Once a list is set, SUIVANT moves the list's cursor instead.
    j.setList(&list);
    j.SUIVANT();
    EXPECT_EQ(list.current, 1) << "a driving list moves itself";
}

TEST_F(JournalTest, ShownAgainWhileWaitingTheLaterCallOwnsTheWindow)
{
    auto window = std::make_shared<ScriptedWindow>();
    recordServices().windows[QStringLiteral("frmjournal")] = [&](QObject*) { return window; };
    addJournal(QStringLiteral("A1"), QStringLiteral("Un"), false);
    addJournal(QStringLiteral("B1"), QStringLiteral("Deux"), false);
    FakeList list;
    list.ids = { Variant("A1"), Variant("B1") };
    ClsJournal j;
    int round = 0;
    // On the first yield the list moves to B1 and "Modifier" is pressed again while the first
    // display waits; later yields answer. The window is shown twice in mode 0, ends on B1, and is
    // closed and released.
    onYield = [&] {
        if (++round == 1) {
            list.current = 1;
            j.FromQELListe(&list, QStringLiteral("LJOURN"), 3); // "Modifier" while the window waits
        } else {
            window->answer();
        }
    };
    window->buttons = { 0 };
    j.FromQELListe(&list, QStringLiteral("LJOURN"), 3);
    EXPECT_EQ(window->shownModes, (QList<int> { 0, 0 }));
    EXPECT_EQ(j.vCode(), QStringLiteral("B1"));
    EXPECT_FALSE(window->loaded);
    EXPECT_EQ(j.window(), nullptr);
}

TEST_F(JournalTest, FailedCommitIsRolledBackAndFreesTheStation)
{
    // This engine's commit always fails with error 3218 and counts rollbacks.
    struct FailingCommit final : fo::core::DatabaseTransactions {
        int rollbacks = 0;
        fo::core::EngineOutcome begin() override { return {}; }
        fo::core::EngineOutcome commit() override { return { 3218, QStringLiteral("verrouillé") }; }
        fo::core::EngineOutcome rollback() override
        {
            ++rollbacks;
            return {};
        }
    } engine;
    fo::core::StationTransactions station(*taskFile, engine, waiting.waiter);
    {
        RecordTransaction t(&station);
        ASSERT_TRUE(t.begun());
        // The failed commit rolls back at once and frees the station, bringing depth back to 0.
        EXPECT_FALSE(t.commit());
        EXPECT_EQ(station.depth(), 0);
        EXPECT_EQ(engine.rollbacks, 1);
    }
    EXPECT_EQ(engine.rollbacks, 1) << "rolled back once, not again on the way out";
}

// A user date field shown as "dd/mm/yy" keeps its century when the record is written again
// without that field being typed, whatever the years two digits stand for today.
TEST_F(JournalTest, AUserDateFieldKeepsItsCenturyWhenTheRecordIsWrittenAgain)
{
    fo::vb::FakeClock clock(QDateTime(QDate(2026, 12, 15), QTime(9, 0))); // "60" stands for 2060
    fo::vb::ScopedClock scoped(clock);
    fo::dao::Field f(QStringLiteral("Ouverture"), fo::dao::dbDate);
    f.Properties.push_back({ QStringLiteral("Supplement"), fo::dao::dbBoolean, Variant(true) });
    db->appendField(QStringLiteral("Journaux"), f);
    ClsJournal j;
    ASSERT_TRUE(j.Init(QStringLiteral("BQ6"), 1));
    j.setVNom(QStringLiteral("Banque"));
    j.setVCmpt(QStringLiteral("512"));
    ASSERT_EQ(j.Maj(), 2);
    // 1960 is written by SQL, month first, without the class; the class then shows it with a
    // two-digit year.
    db->Execute(QStringLiteral("UPDATE Journaux SET Ouverture = #06/15/1960# WHERE Code = 'BQ6'"));
    ClsJournal k;
    ASSERT_TRUE(k.Init(QStringLiteral("BQ6")));
    EXPECT_EQ(k.vRubSup(0), QStringLiteral("15/06/60"));
    k.setVNom(QStringLiteral("Banque du Nord"));
    // Only the name changes, yet the date must still read 1960, not 2060.
    ASSERT_EQ(k.Maj(), 2);
    auto rs = db->OpenRecordset(QStringLiteral("SELECT Ouverture FROM Journaux WHERE Code = 'BQ6'"), fo::dao::dbOpenSnapshot);
    EXPECT_EQ(fo::vb::toQDate(rs->value(0).dateValue()), QDate(1960, 6, 15));
}

namespace {

// The task a write registers on the task file lasts as long as the write, written or refused,
// keyboard's or linked program's: left behind, it would stop the other stations' exclusive tasks.
TEST_F(JournalTest, TheWritesTaskIsReleasedHoweverTheWriteEnds)
{
    // held is raised when optionAccess or taskAllowed takes option 9 and lowered on its release,
    // so it must be 0 after every write.
    int held = 0;
    RecordServices& r = recordServices();
    r.optionAccess = [&held](int option) { held += option == 9; return true; };
    r.taskAllowed = [&held](int option) { held += option == 9; return true; };
    r.releaseTask = [&held](int option) { held -= option == 9; };
    // Four writes, keyboard or linked program, each with a name or with an empty name that Maj
    // refuses.
    for (const bool linked : { false, true }) {
        SCOPED_TRACE(linked ? "linked program" : "keyboard");
        for (const QString& name : { QStringLiteral("Ecrite"), QString() }) {
            ClsJournal j;
            j.SetMessage(false);
            if (linked)
                j.setRightsCheck([](int) { return true; });
            ASSERT_TRUE(j.Init(linked ? QStringLiteral("BQ7") : QStringLiteral("BQ8"), 1));
            j.setVNom(name);
            j.setVCmpt(QStringLiteral("512000"));
            EXPECT_EQ(j.Maj() != 1, !name.isEmpty()) << j.Meserreur().toStdString();
            EXPECT_EQ(held, 0);
        }
    }
}

} // namespace
