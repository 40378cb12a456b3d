// Usual banks: load, replacement question, refused and failing writes, the list's buttons.
#include "business/ClsGroupe.h"
#include "business/RecordList.h"
#include "business/RecordServices.h"
#include "core/data/DataAccess.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::business;
using fo::vb::Variant;

namespace {

// Fixture over a database holding the BqUsuelle table alone, seeded with one row coded CA, with
// the record services routed back into the fixture so that shown messages are recorded and button
// answers come from a queue.
class UsualBankTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fo::dao::Workspace ws;
    std::shared_ptr<fo::dao::Database> db;
    // Each shown message as text and title joined by '|'; the tests read it by position with
    // value(), which yields an empty string when nothing was shown.
    QStringList messages;
    // Button numbers handed out in order, one per shown message; once the queue is empty every
    // message is answered 0.
    QList<int> answers;

    void SetUp() override
    {
        const QString structures = QStringLiteral(FO_SOURCE_DIR "/data/structure/");
        QString error;
        auto s = fo::dao::StructureReader::readFiles(
            { structures + "Vestrel.struct", structures + "fragments/Vestrel-business.struct" }, &error);
        ASSERT_TRUE(s) << error.toStdString();
        // Only the BqUsuelle table is copied from the read structure, so StructureBuilder::create
        // builds a one-table file.
        fo::dao::Structure lean;
        lean.name = s->name;
        lean.tables.push_back(*s->table(QStringLiteral("BqUsuelle")));
        db = fo::dao::StructureBuilder::create(ws, dir.filePath(QStringLiteral("Vestrel.mdb")), lean);
        // Cleared again in TearDown, so no later test keeps a pointer to this fixture's workspace.
        fo::core::dataAccessSettings().workspace = &ws;
        RecordServices& r = recordServices();
        // Every service is reset first so that none set by another test survives; only the ones
        // these tests rely on are filled in afterwards.
        r = {};
        r.database = [this] { return db; };
        r.automationServer = [] { return false; };
        r.showMessage = [this](const QString& text, const QString& title, const QString&) {
            messages << text + QLatin1Char('|') + title;
            return answers.isEmpty() ? 0 : answers.takeFirst();
        };
        r.yield = [] {};
        auto rs = db->OpenRecordset(QStringLiteral("BqUsuelle"), fo::dao::dbOpenTable);
        rs->AddNew();
        rs->setValue(QStringLiteral("Code"), Variant(QStringLiteral("CA")));
        rs->setValue(QStringLiteral("Nom"), Variant(QStringLiteral("Crédit Agricole")));
        rs->Update();
    }
    void TearDown() override
    {
        recordServices() = {};
        fo::core::dataAccessSettings().workspace = nullptr;
    }
    QString stored(const QString& code)
    {
        auto rs = db->OpenRecordset(QStringLiteral("SELECT Nom FROM BqUsuelle WHERE Code = '") + code + QLatin1Char('\''),
            fo::dao::dbOpenSnapshot);
        return rs->isEOF() ? QStringLiteral("<none>") : rs->value(QStringLiteral("Nom")).toString();
    }
};

// Loading needs the LBQEUSU list code. A code missing in read mode fails, while new mode opens a
// blank record that carries the code. Saving refuses an empty name and stores a longer one cut to
// 30 characters.
TEST_F(UsualBankTest, LoadsByModeAndWritesANewBank)
{
    ClsGroupe bank;
    EXPECT_FALSE(bank.Init(QStringLiteral("LJOURN"), QStringLiteral("CA")));
    EXPECT_FALSE(bank.ready());
    EXPECT_EQ(bank.Maj(), MajFailed);

    ASSERT_TRUE(bank.Init(QStringLiteral("LBQEUSU"), QStringLiteral("CA")));
    EXPECT_EQ(bank.vNom(), QStringLiteral("Crédit Agricole"));
    // Maj on a record loaded and left unchanged still counts as written.
    EXPECT_EQ(bank.Maj(), MajWritten); // nothing changed
    EXPECT_FALSE(bank.Init(QStringLiteral("LBQEUSU"), QStringLiteral("ZZ"), RecordClass::ModeRead));
    ASSERT_TRUE(bank.Init(QStringLiteral("LBQEUSU"), QStringLiteral("ZZ"), RecordClass::ModeNew));
    EXPECT_EQ(bank.vCode(), QStringLiteral("ZZ"));
    EXPECT_EQ(bank.vNom(), QString());
    EXPECT_EQ(bank.Maj(), MajFailed);
    EXPECT_EQ(messages.value(0), QStringLiteral("!#Veuillez renseigner la désignation.|Mise à jour"));
    bank.setVNom(QStringLiteral("Banque très longue dont le nom dépasse trente caractères"));
    EXPECT_EQ(bank.Maj(), MajWritten);
    EXPECT_EQ(stored(QStringLiteral("ZZ")), QStringLiteral("Banque très longue dont le nom"));
    // The lookup finds CA from "ca ", so the code is matched without regard to case or the
    // trailing space.
    EXPECT_EQ(UsualBankName(QStringLiteral("ca ")), QStringLiteral("Crédit Agricole"));
    EXPECT_EQ(UsualBankName(QStringLiteral("QQ")), QString());
}

// A new record reusing an existing code raises a question before anything is written. Answer 2
// refuses and the row keeps its old name; answer 1 replaces it and Maj reports MajReplaced.
TEST_F(UsualBankTest, ReplacementQuestionAndRefusal)
{
    ClsGroupe bank;
    ASSERT_TRUE(bank.Init(QStringLiteral("LBQEUSU"), QString()));
    bank.setVCode(QStringLiteral("CA"));
    bank.setVNom(QStringLiteral("Autre"));
    answers = { 2 };
    EXPECT_EQ(bank.Maj(), MajFailed);
    EXPECT_EQ(stored(QStringLiteral("CA")), QStringLiteral("Crédit Agricole"));
    EXPECT_TRUE(messages.value(0).startsWith(QStringLiteral("?#La fiche CA existe déjà.@Ces données")));
    answers = { 1 };
    EXPECT_EQ(bank.Maj(), MajReplaced);
    EXPECT_EQ(stored(QStringLiteral("CA")), QStringLiteral("Autre"));
}

// A second workspace opens the same file through the read-only flag, so the write fails. The
// stored name is still read through the fixture's writable handle.
TEST_F(UsualBankTest, AFailingWriteIsAFailureAndLeavesTheRow)
{
    const QString path = db->Name();
    fo::dao::Workspace readOnlyWs;
    auto readOnly = readOnlyWs.OpenDatabase(path, false, true);
    recordServices().database = [readOnly] { return readOnly; };
    ClsGroupe bank;
    ASSERT_TRUE(bank.Init(QStringLiteral("LBQEUSU"), QStringLiteral("CA")));
    // With messages off, the failure has to be found in Meserreur and not in the recorded
    // messages.
    bank.SetMessage(false);
    bank.setVNom(QStringLiteral("Changé"));
    EXPECT_EQ(bank.Maj(), MajFailed);
    EXPECT_TRUE(bank.changed());
    EXPECT_FALSE(bank.Meserreur().isEmpty());
    EXPECT_EQ(stored(QStringLiteral("CA")), QStringLiteral("Crédit Agricole"));
}

// Stands in for the on-screen list: it reports CA as the selected row and records each
// confirmation and MajLigne call. It confirms every action and deletes nothing itself.
class FakeBankList : public RecordList {
public:
    QStringList calls;
    Variant id = Variant(QStringLiteral("CA"));
    Variant GetID() override { return id; }
    bool ConfirmListAction(const QString& action, const QString& noun, bool masculine) override
    {
        calls << action + QLatin1Char(' ') + noun + (masculine ? QStringLiteral(" m") : QStringLiteral(" f"));
        return true;
    }
    void MajLigne() override { calls << QStringLiteral("MajLigne"); }
};

// Action 4 on the bank list asks the list for exactly one feminine "suppression banque"
// confirmation. The row survives because the fake list does no deletion, and the LJOURN list code
// adds no call.
TEST_F(UsualBankTest, ListDeletionIsOneConfirmationLeftToTheList)
{
    ClsGroupe bank;
    FakeBankList list;
    bank.FromQELListe(&list, QStringLiteral("LBQEUSU"), 4);
    EXPECT_EQ(list.calls, QStringList { QStringLiteral("suppression banque f") });
    EXPECT_EQ(stored(QStringLiteral("CA")), QStringLiteral("Crédit Agricole"));
    bank.FromQELListe(&list, QStringLiteral("LJOURN"), 4);
    EXPECT_EQ(list.calls.size(), 1);
}

} // namespace
