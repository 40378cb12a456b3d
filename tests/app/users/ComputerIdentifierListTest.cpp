// The decisions of the computer identifier window over a real task file and "Réseau".
#include "app/users/ComputerIdentifierList.h"

#include "core/StationTestSupport.h"
#include "core/stations/WorkstationIdentity.h"
#include "platform/win/PrivateProfile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::app;

namespace {

// Each test gets a fresh task file and workstation identity over two empty temporary folders, so
// the data folder's Vestrel.ini starts with no "Réseau" entries.
class ComputerIdentifierListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The state gets both folders before the identity is built on it.
        state.dataFolder = data.path();
        state.machineFolder = machine.path();
        taskFile = std::make_unique<fo::core::TaskFile>(data.path(), waiting.waiter, sink);
        // An ASSERT in SetUp stops the test here, so no identity is built over a task file that
        // failed to initialise.
        ASSERT_TRUE(taskFile->InitTache());
        identity = std::make_unique<fo::core::WorkstationIdentity>(state, *taskFile, sink);
        list = std::make_unique<ComputerIdentifierList>(*identity, state);
    }
    // A new PrivateProfile is made on each call over the data folder's Vestrel.ini, the file whose
    // "Réseau" section the list loads and removes from.
    fo::win::PrivateProfile profile() const { return fo::win::PrivateProfile(data.filePath("Vestrel.ini")); }

    QTemporaryDir data;
    QTemporaryDir machine;
    fotest::FakeWaiting waiting;
    fotest::RecordingSink sink;
    fo::core::StationState state;
    // The identity holds a reference to the task file and the list holds one to the identity, so
    // the declaration order makes members destroy list first, then identity, then task file.
    std::unique_ptr<fo::core::TaskFile> taskFile;
    std::unique_ptr<fo::core::WorkstationIdentity> identity;
    std::unique_ptr<ComputerIdentifierList> list;
};

TEST_F(ComputerIdentifierListTest, CreationRefusesShortAndKnownIdentifiers)
{
    profile().write("Réseau", "00", "COMPTA");
    // The blank name stored under "02" is not loaded, so only COMPTA comes back.
    profile().write("Réseau", "02", " ");
    list->load();
    EXPECT_EQ(list->identifiers(), QStringList({"COMPTA"}));
    int index = -1;
    // " a " is trimmed to the single character "a", which is below the two-character minimum.
    EXPECT_EQ(list->add(" a ", index).text,
              QString("!#Vous devez saisir des noms d'utilisateur@de deux caractères minimum."));
    // The duplicate check ignores case, so "compta" matches the loaded "COMPTA".
    EXPECT_EQ(list->add("compta", index).text, QString("i#Cet ordinateur existe déjà."));
    EXPECT_FALSE(list->add("bureau", index).shown());
    // An accepted add shows no message, keeps the name as typed and sets index to the new entry's
    // position, 1, after COMPTA.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(list->identifiers(), QStringList({"COMPTA", "bureau"}));
}

TEST_F(ComputerIdentifierListTest, ValidationNamesTheComputerAndNumbersTheOthers)
{
    // done starts true so the test proves that a refusal sets it back to false.
    bool done = true;
    // With nothing in the list, even index 0 is refused.
    EXPECT_EQ(list->validate(0, done).text, QString("!#Vous devez saisir un identifiant pour votre ordinateur."));
    EXPECT_FALSE(done);
    int index = -1;
    list->add("BUREAU", index);
    list->add("CAISSE", index);
    // -1 stands for no selection in the list.
    EXPECT_EQ(list->validate(-1, done).text, QString("!#Vous devez sélectionner un identifiant dans la liste."));
    EXPECT_FALSE(list->validate(0, done).shown());
    EXPECT_TRUE(done);
    EXPECT_EQ(state.computerIdentifier, QString("BUREAU"));
    EXPECT_EQ(identity->FindStationNumber("BUREAU"), QString("00"));
    // Validating index 0 gives the chosen BUREAU "00" and CAISSE the next number, "01".
    EXPECT_EQ(identity->FindStationNumber("CAISSE"), QString("01"));
    QString written;
    EXPECT_TRUE(identity->ReadComputerIdentifier(written));
    EXPECT_EQ(written, QString("BUREAU"));

    // The identifier now in use by this running station cannot be removed; the other can.
    list->load();
    // The identifier that validation has just stored in state is the one this station is using.
    const auto refused = list->remove(0);
    EXPECT_EQ(refused.text, QString("i#Suppression impossible.@\"BUREAU\" travaille actuellement !"));
    EXPECT_EQ(refused.title, QString("Information"));
    EXPECT_FALSE(list->remove(1).shown());
    EXPECT_EQ(list->identifiers(), QStringList({"BUREAU"}));
    // Removing index 1 also deletes its "01" key from the profile.
    EXPECT_FALSE(profile().contains("Réseau", "01"));
}

TEST_F(ComputerIdentifierListTest, NoFreeStationNumberIsRefused)
{
    // The keys run from "00" to "60" zero-padded to two digits (n = 5 gives "05"), so with all 61
    // taken validate finds no free station number.
    for (int n = 0; n < 61; ++n)
        profile().write("Réseau", QString("%1").arg(n, 2, 10, QChar('0')), QString("P%1").arg(n));
    list->load();
    int index = -1;
    list->add("NOUVEAU", index);
    bool done = true;
    const auto message = list->validate(index, done);
    EXPECT_EQ(message.text, QString("!#Vous ne pouvez pas définir d'avantage de postes."));
    EXPECT_EQ(message.title, QString("Attention"));
    EXPECT_FALSE(done);
}

} // namespace
