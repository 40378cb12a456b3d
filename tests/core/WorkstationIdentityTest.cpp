// Computer identifier, station numbers of "Réseau" and the connected-stations records.
#include "core/stations/WorkstationIdentity.h"

#include "StationTestSupport.h"
#include "core/stations/LogUtilFile.h"
#include "platform/win/PrivateProfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace fo::core;

namespace {

// Pairs a command line with the identifier commandLineIdentifier should extract from it.
struct CommandLineCase {
    const char* commandLine;
    const char* identifier;
};

TEST(ComputerIdentifier, CommandLineUt)
{
    const CommandLineCase cases[] = {
        { "/UT:poste3 /CH:/srv/data", "POSTE3" },
        { "/ut:compta/CH:x", "COMPTA" },
        { "/DEBUG /UT:  caisse  ", "CAISSE" },
        { "/CH:/srv/data", "" },
        { "", "" },
    };
    // The /UT: switch is matched in any case. Its value is trimmed, uppercased, and ends at the
    // next '/' ("/ut:compta/CH:x" gives COMPTA). With no /UT: switch, or an empty line, the result
    // is empty.
    for (const auto& c : cases)
        EXPECT_EQ(ComputerIdentifier::commandLineIdentifier(QString::fromUtf8(c.commandLine)),
            QString::fromUtf8(c.identifier))
            << c.commandLine;
}

// data holds Vestrel.ini, the task file and the LogUtil records; machine holds Vestrel.dat, the
// computer identifier file. identity refers to state, taskFile and sink, and is declared last so
// that it is destroyed before them.
class WorkstationIdentityTest : public ::testing::Test {
protected:
    QTemporaryDir data;
    QTemporaryDir machine;
    fotest::FakeWaiting waiting;
    fotest::RecordingSink sink;
    StationState state;
    std::unique_ptr<TaskFile> taskFile;
    std::unique_ptr<WorkstationIdentity> identity;

    // The task file must be created and InitTache must succeed before the identity is built on it.
    void SetUp() override
    {
        state.dataFolder = data.path();
        state.machineFolder = machine.path();
        taskFile = std::make_unique<TaskFile>(data.path(), waiting.waiter, sink);
        ASSERT_TRUE(taskFile->InitTache());
        identity = std::make_unique<WorkstationIdentity>(state, *taskFile, sink);
    }
    fo::win::PrivateProfile profile() const
    {
        return fo::win::PrivateProfile(data.filePath(QStringLiteral("Vestrel.ini")));
    }
    // Writes Vestrel.dat in the machine folder. An ASSERT inside this void helper only leaves the
    // helper, not the test.
    void writeIdentifierFile(const QByteArray& content) const
    {
        QFile f(machine.filePath(QStringLiteral("Vestrel.dat")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
};

// With no Vestrel.dat, reading fails even though /UT: is given. A file holding only CRLF falls
// back to the command line. Once an identifier is written, the file's value wins over the command
// line.
TEST_F(WorkstationIdentityTest, MissingFileIgnoresTheCommandLine)
{
    state.commandLine = QStringLiteral("/UT:poste3");
    QString id;
    EXPECT_FALSE(identity->ReadComputerIdentifier(id));

    writeIdentifierFile("\r\n");
    EXPECT_TRUE(identity->ReadComputerIdentifier(id));
    EXPECT_EQ(id, QStringLiteral("POSTE3"));

    ASSERT_TRUE(identity->WriteComputerIdentifier(QStringLiteral("BUREAU")));
    EXPECT_TRUE(identity->ReadComputerIdentifier(id));
    EXPECT_EQ(id, QStringLiteral("BUREAU"));
}

// With no identifier, IdentifyWorkstation(false, true) fails and leaves the number at "00". With
// the second argument false it succeeds: the station resets from "01" to "00", takes ACCUEIL from
// Réseau/00, and writes it to LogUtil record 1.
TEST_F(WorkstationIdentityTest, WithoutIdentifierTheStationIsZeroZero)
{
    ASSERT_TRUE(
        profile().write(QStringLiteral("Réseau"), QStringLiteral("00"), QStringLiteral("ACCUEIL")).ok());
    EXPECT_FALSE(identity->IdentifyWorkstation(false, true));
    EXPECT_EQ(state.stationNumber, QStringLiteral("00"));

    state.stationNumber = QStringLiteral("01");
    EXPECT_TRUE(identity->IdentifyWorkstation(false, false));
    EXPECT_EQ(state.stationNumber, QStringLiteral("00"));
    EXPECT_EQ(state.computerIdentifier, QStringLiteral("ACCUEIL"));
    EXPECT_EQ(LogUtilFile(data.path()).identifier(1), QStringLiteral("ACCUEIL"));
}

TEST_F(WorkstationIdentityTest, AskingGoesThroughTheUsersWindow)
{
    // InitUtil's result is passed straight through. Returning true makes IdentifyWorkstation(true,
    // false) fail, and returning false lets it succeed, so each call with the first argument true
    // asks once.
    struct Prompt : IdentifierPrompt {
        bool cancel = true;
        int calls = 0;
        bool InitUtil() override
        {
            ++calls;
            return cancel;
        }
    } prompt;
    identity->setPrompt(&prompt);
    EXPECT_FALSE(identity->IdentifyWorkstation(true, false));
    prompt.cancel = false;
    EXPECT_TRUE(identity->IdentifyWorkstation(true, false));
    EXPECT_EQ(prompt.calls, 2);
}

// The file's COMPTA matches the ini's "compta" regardless of case. The station keeps number 01,
// and WorkstationIdentifier returns the ini's spelling.
TEST_F(WorkstationIdentityTest, KnownIdentifierKeepsItsNumberAndANewOneTakesTheFirstFree)
{
    auto p = profile();
    ASSERT_TRUE(p.write(QStringLiteral("Réseau"), QStringLiteral("00"), QStringLiteral("ACCUEIL")).ok());
    ASSERT_TRUE(p.write(QStringLiteral("Réseau"), QStringLiteral("01"), QStringLiteral("compta")).ok());
    writeIdentifierFile("COMPTA\r\n");

    EXPECT_TRUE(identity->IdentifyWorkstation(false, true));
    EXPECT_EQ(state.stationNumber, QStringLiteral("01"));
    EXPECT_EQ(identity->WorkstationIdentifier(), QStringLiteral("compta"));

    // An unknown CAISSE fails when the second argument is true. With false it is registered under
    // the first free number, 02 after 00 and 01. It is written to the ini and to LogUtil record 1,
    // and counts as connected until UnregisterStation.
    writeIdentifierFile("CAISSE\r\n");
    EXPECT_FALSE(identity->IdentifyWorkstation(false, true));
    EXPECT_TRUE(identity->IdentifyWorkstation(false, false));
    EXPECT_EQ(state.stationNumber, QStringLiteral("02"));
    EXPECT_EQ(p.read(QStringLiteral("Réseau"), QStringLiteral("02")), QStringLiteral("CAISSE"));
    EXPECT_EQ(LogUtilFile(data.path()).identifier(1), QStringLiteral("CAISSE"));
    EXPECT_TRUE(identity->IsStationConnected(QStringLiteral("CAISSE")));
    EXPECT_EQ(identity->ConnectedStationIdentifier('A'), QStringLiteral("CAISSE"));

    identity->UnregisterStation();
    EXPECT_FALSE(identity->IsStationConnected(QStringLiteral("CAISSE")));
}

// With every one of StationNumbers::Count numbers taken, FreeStationNumber is empty and a new
// identifier is refused. An existing one still registers, matched regardless of case ("p60"
// against P60), and takes its own number, 60.
TEST_F(WorkstationIdentityTest, SixtyOneStationsLeaveNoNumber)
{
    auto p = profile();
    for (int n = 0; n < StationNumbers::Count; ++n)
        ASSERT_TRUE(
            p.write(QStringLiteral("Réseau"), StationNumbers::numberText(n), QStringLiteral("P%1").arg(n))
                .ok());
    EXPECT_EQ(identity->FreeStationNumber(), QString());
    EXPECT_FALSE(identity->RegisterStation(QStringLiteral("NOUVEAU")));
    EXPECT_TRUE(identity->RegisterStation(QStringLiteral("p60")));
    EXPECT_EQ(state.stationNumber, QStringLiteral("60"));
}

// A second TaskFile and WorkstationIdentity on the same data folder act as another running
// station; it is given LogUtil record 2.
TEST_F(WorkstationIdentityTest, IdentifierUsedByAnotherRunningStation)
{
    TaskFile otherTaskFile(data.path(), waiting.waiter);
    ASSERT_TRUE(otherTaskFile.InitTache());
    StationState otherState;
    otherState.dataFolder = data.path();
    WorkstationIdentity other(otherState, otherTaskFile);
    ASSERT_TRUE(other.RegisterStation(QStringLiteral("COMPTA")));
    EXPECT_EQ(LogUtilFile(data.path()).identifier(2), QStringLiteral("COMPTA"));

    writeIdentifierFile("COMPTA\r\n");
    // The clash is refused and reported once to the sink as that exact text.
    EXPECT_FALSE(identity->IdentifyWorkstation(false, false));
    EXPECT_EQ(sink.messages,
        QStringList { QStringLiteral(
            "i#L'identifiant \"COMPTA\" est déjà@utilisé sur un autre poste.|Identification Ordinateur") });

    // Once that station's program is gone, its record is stale and released.
    otherTaskFile.ReleaseStationSlot();
    // Once released, record 2 is empty. With no Réseau entries in the ini, the identifier then
    // takes the first free number, 00.
    EXPECT_FALSE(identity->IsStationConnected(QStringLiteral("COMPTA")));
    EXPECT_EQ(LogUtilFile(data.path()).identifier(2), QString());
    EXPECT_TRUE(identity->IdentifyWorkstation(false, false));
    EXPECT_EQ(state.stationNumber, QStringLiteral("00"));
}

} // namespace
