// Postal-code completion: towns completed as typed, towns and codes filled, new pairs recorded.
#include "business/Adresse.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::business;

namespace {

// An in-memory address field. setText stores the text and then runs the changed hook, so writing
// to the town field drives Adresse the way an edit event would. focus() copies the current text
// into onFocus, and valueOnFocus reports that copy as the value the field had when focus came in.
class Field : public AddressField {
public:
    QString value;
    QString onFocus;
    // Start index passed to postSelection; it stays -1 while no selection was ever posted.
    int selectedFrom = -1;
    std::function<void()> changed;
    QString text() const override { return value; }
    void setText(const QString& t) override
    {
        value = t;
        if (changed)
            changed();
    }
    QString valueOnFocus() const override { return onFocus; }
    void postSelection(int from) override { selectedFrom = from; }
    void focus() { onFocus = value; }
};

// Each test gets a fresh postal-code database in a temporary folder and a book opened on it.
// Adresse is given a message callback that appends each text it shows to asked and returns answer.
class AdresseTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<PostalCodeBook> book;
    Field cp, ville;
    QStringList asked;
    // Value the message callback returns. In the tests below, 2 leaves a new pair unrecorded and 1
    // lets it be recorded.
    int answer = 1;
    std::unique_ptr<Adresse> adresse;

    void SetUp() override
    {
        QString error;
        // The table layout comes from the source tree's structure file. If that file cannot be
        // read, set-up stops with the reader's message.
        auto s = fo::dao::StructureReader::readFiles({ QStringLiteral(FO_SOURCE_DIR "/data/structure/Cedex.struct") }, &error);
        ASSERT_TRUE(s) << error.toStdString();
        {
            fo::dao::Workspace ws;
            auto db = fo::dao::StructureBuilder::create(ws, dir.filePath(QStringLiteral("Cedex.MDB")), *s);
            auto rs = db->OpenRecordset(QStringLiteral("Cedex"), fo::dao::dbOpenTable);
            // BORDEAUX and TALENCE sit under different codes, which the completion-within-a-code
            // test relies on. PARIS appears under two codes.
            for (auto [c, v] : { std::pair { "69001", "LYON" }, { "75001", "PARIS" }, { "75002", "PARIS" },
                     { "33000", "BORDEAUX" }, { "33400", "TALENCE" } }) {
                rs->AddNew();
                rs->setValue(QStringLiteral("CP"), fo::vb::Variant(QString::fromUtf8(c)));
                rs->setValue(QStringLiteral("Ville"), fo::vb::Variant(QString::fromUtf8(v)));
                rs->Update();
            }
            db->Close();
        }
        book = PostalCodeBook::open(dir.filePath(QStringLiteral("Cedex.MDB")), &error);
        ASSERT_TRUE(book) << error.toStdString();
        adresse = std::make_unique<Adresse>(book, [this](const QString& text, const QString&, const QString&) {
            asked << text;
            return answer;
        });
        // Every type() call goes through VilleChange. Tests that write ville.value directly first
        // clear this hook so their text is not completed.
        ville.changed = [this] { adresse->VilleChange(cp, ville); };
    }
    // Replaces the whole text at once, as if the user had typed up to that point.
    void type(const QString& text)
    {
        ville.setText(text);
    }
};

TEST_F(AdresseTest, TownCompletedAsTypedWithoutPostalCode)
{
    // Two letters give no completion. "bor" becomes BORDEAUX with the selection posted from 3, so
    // the three typed letters stay and the rest is selected.
    type(QStringLiteral("bo"));
    EXPECT_EQ(ville.value, QStringLiteral("bo"));
    type(QStringLiteral("bor"));
    EXPECT_EQ(ville.value, QStringLiteral("BORDEAUX"));
    EXPECT_EQ(ville.selectedFrom, 3);
    // Backspace removes the selection: that change is not completed again, the next one is.
    adresse->PrKeyDown(8);
    type(QStringLiteral("bor"));
    EXPECT_EQ(ville.value, QStringLiteral("bor"));
    type(QStringLiteral("bord"));
    EXPECT_EQ(ville.value, QStringLiteral("BORDEAUX"));
}

TEST_F(AdresseTest, CompletionStaysWithinThePostalCode)
{
    // With 33400 in the code field, only towns under that code are candidates.
    cp.value = QStringLiteral("33400");
    type(QStringLiteral("bor"));
    EXPECT_EQ(ville.value, QStringLiteral("bor")); // Bordeaux is 33000, not 33400
    type(QStringLiteral("tal"));
    EXPECT_EQ(ville.value, QStringLiteral("TALENCE"));
}

TEST_F(AdresseTest, PostalCodeFillsTheTownButNeverWipesATypedOne)
{
    // Focusing before changing the code records its entry value, so CPLostFocus can tell whether
    // the code changed. Re-focusing at the same value makes the next exit a no-op.
    cp.focus();
    cp.value = QStringLiteral("69001");
    adresse->CPLostFocus(cp, ville);
    EXPECT_EQ(ville.value, QStringLiteral("LYON"));
    cp.focus();
    adresse->CPLostFocus(cp, ville); // unchanged: nothing touched
    EXPECT_EQ(ville.value, QStringLiteral("LYON"));
    cp.value = QStringLiteral("33000");
    adresse->CPLostFocus(cp, ville); // the component's own fill follows the code
    EXPECT_EQ(ville.value, QStringLiteral("BORDEAUX"));
    cp.focus();
    cp.value = QStringLiteral("99999");
    adresse->CPLostFocus(cp, ville); // unknown code: the component's fill is emptied
    EXPECT_EQ(ville.value, QString());
    // With the hook off, the town is one the user typed rather than one the component filled.
    // Neither a known code (75001) nor an unknown one (12345) replaces it.
    ville.changed = nullptr;
    ville.value = QStringLiteral("Saint-Typé");
    cp.focus();
    cp.value = QStringLiteral("75001");
    adresse->CPLostFocus(cp, ville);
    EXPECT_EQ(ville.value, QStringLiteral("Saint-Typé"));
    cp.focus();
    cp.value = QStringLiteral("12345");
    adresse->CPLostFocus(cp, ville);
    EXPECT_EQ(ville.value, QStringLiteral("Saint-Typé"));
}

TEST_F(AdresseTest, LeavingTheTownFillsTheCodeOrRecordsANewPair)
{
    // Leaving a town found in the book fills the postal code from it.
    ville.changed = nullptr;
    ville.focus();
    ville.value = QStringLiteral("TALENCE");
    adresse->VilleLostFocus(cp, ville);
    EXPECT_EQ(cp.value, QStringLiteral("33400"));

    ville.focus();
    ville.value = QStringLiteral("MERIGNAC");
    cp.value = QStringLiteral("33700");
    // MERIGNAC under 33700 is a new pair, so one question is asked. Answer 2 leaves the book
    // unchanged.
    answer = 2;
    adresse->VilleLostFocus(cp, ville);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_FALSE(book->contains(QStringLiteral("33700"), QStringLiteral("MERIGNAC")));
    // With messages turned off, the same exit records the pair without asking anything.
    adresse->setPrAffMessage(false);
    adresse->VilleLostFocus(cp, ville);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(book->contains(QStringLiteral("33700"), QStringLiteral("MERIGNAC")));
}

// A missing database gives a null book and a message. An Adresse built with no book and no
// callback ignores both lost-focus events and leaves the town empty.
TEST(PostalCodeBookTest, MissingDatabaseIsAMessage)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_EQ(PostalCodeBook::open(dir.filePath(QStringLiteral("Cedex.MDB")), &error), nullptr);
    EXPECT_TRUE(error.startsWith(QStringLiteral("!#Le fichier des codes postaux")));
    Adresse without(nullptr, {});
    Field a, b;
    a.value = QStringLiteral("69001");
    without.CPLostFocus(a, b);
    without.VilleLostFocus(a, b);
    EXPECT_EQ(b.value, QString());
}

} // namespace

// A town longer than its field is stored cut: the next entry finds it as stored and asks nothing;
// a pair another station recorded meanwhile makes the write fail, and the user is told.
TEST_F(AdresseTest, ALongTownIsAskedOnceAndAFailedWriteIsTold)
{
    ville.changed = nullptr;
    const QString longTown = QStringLiteral("SAINT-REMY-EN-BOUZEMONT-SAINT-GENEST-ET-ISSON"); // 45 characters
    cp.value = QStringLiteral("51290");
    ville.focus();
    ville.value = longTown;
    answer = 1;
    adresse->VilleLostFocus(cp, ville);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(book->codeOf(longTown.left(38)), QStringLiteral("51290"));
    // Clearing onFocus makes the town count as changed again, so this second exit looks it up in
    // the book.
    ville.onFocus.clear();
    adresse->VilleLostFocus(cp, ville);
    EXPECT_EQ(asked.size(), 1) << "asked again: " << asked.last().toStdString();

    QString error;
    // A second book opened on the same file plays the other station.
    auto otherStation = PostalCodeBook::open(dir.filePath(QStringLiteral("Cedex.MDB")), &error);
    ASSERT_TRUE(otherStation) << error.toStdString();
    // At the second question, the one about VITRY, the other station records the same pair first.
    // The write that follows fails, and the third text asked is the failure message.
    adresse = std::make_unique<Adresse>(book, [&](const QString& text, const QString&, const QString&) {
        asked << text;
        if (asked.size() == 2)
            EXPECT_EQ(otherStation->add(QStringLiteral("51300"), QStringLiteral("VITRY")), QString());
        return 1;
    });
    cp.value = QStringLiteral("51300");
    ville.value = QStringLiteral("VITRY");
    adresse->VilleLostFocus(cp, ville);
    ASSERT_EQ(asked.size(), 3);
    EXPECT_TRUE(asked[2].startsWith(QStringLiteral("!#La ville VITRY n'a pas pu être enregistrée"))) << asked[2].toStdString();
}
