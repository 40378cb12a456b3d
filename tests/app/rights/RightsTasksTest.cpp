// Exclusive tasks and record reservations between two stations of one task file, and the
// French explanations of a refusal.
#include "app/rights/RightsTasks.h"

#include "app/rights/RightsSupport.h"
#include "app/rights/RightsCatalogue.h"
#include "app/rights/RightsMap.h"
#include "app/rights/RightsTable.h"
#include "core/stations/LogUtilFile.h"
#include "core/stations/StationWaiter.h"
#include "core/stations/TaskEntry.h"
#include "core/stations/TaskFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace fo::app;
using fo::core::TaskFile;

namespace {

// A WaitClock whose time moves only when sleepMs is called, by exactly the requested milliseconds,
// so any wait the station waiter performs costs no real time.
class NoWaitClock final : public fo::win::WaitClock {
public:
    qint64 now = 0;
    qint64 nowMs() override { return now; }
    void sleepMs(int ms) override { now += ms; }
};

// One running program: its slot in the task file, its rights and its messages.
struct Station {
    // Members are built in declaration order (file, table, sink, tasks), so tasks is handed a
    // table and sink that already exist. The body then registers the rights map, takes a slot,
    // writes this station's identifier under that slot, sets the company, and only then attaches
    // the file and the name lookup to tasks.
    Station(const QString& folder, fo::core::StationWaiter& waiter, const QString& identifier)
        : file(folder, waiter)
        , tasks(table, sink)
    {
        RightsMap::Register(table);
        // Must come before file.slot() is read on the next line, because the identifier is written
        // under the slot taken here.
        file.InitTache();
        // This identifier is what refusal texts quote, as in 'POSTEB'.
        fo::core::LogUtilFile(folder).write(file.slot(), identifier);
        // Both stations name the same company, SOC1, which the hand-built entries of
        // RefusalTextsByTaskAndStation also carry.
        file.SetTaskCompany(QStringLiteral("SOC1"));
        tasks.setTaskFile(&file);
        tasks.setRightNames([](int n) {
            // A function-local static: the catalogue is read on the first name lookup only and
            // then shared by every later lookup of both stations.
            static const RightsCatalogue catalogue = *RightsCatalogue::ReadFile(
                QStringLiteral(FO_SOURCE_DIR "/data/") + RightsCatalogue::SourceFile);
            return catalogue.nameOf(n);
        });
    }
    TaskFile file;
    RightsTable table;
    fotest::RightsRecordingSink sink;
    // Declared after table and sink because its constructor takes both.
    RightsTasks tasks;
};

// Both stations share one temporary folder and therefore one task file. a is constructed before b,
// and the expectations below rely on a holding slot 1 and b slot 2 (slot 1 reads as 'votre poste'
// from a, slot 2 as 'POSTEB').
class RightsTasksTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    NoWaitClock clock;
    // The waiter is bounded at 1000 over the fake clock.
    fo::core::BoundedStationWaiter waiter { clock, 1000 };
    Station a { dir.path(), waiter, QStringLiteral("POSTEA") };
    Station b { dir.path(), waiter, QStringLiteral("POSTEB") };
};

// b holds exclusive task 56, so a is refused task 3. The refusal is posted to a's sink with the
// holder's task name and station, and with 'Accès refusé' after the '|'.
TEST_F(RightsTasksTest, AnExclusiveTaskOfAnotherStationIsRefusedWithItsName)
{
    // ASSERT because every later expectation depends on b holding 56.
    ASSERT_TRUE(b.tasks.CheckTaskAllowed(56));
    EXPECT_FALSE(a.tasks.CheckTaskAllowed(3));
    EXPECT_EQ(a.sink.messages,
        QStringList { QStringLiteral("i#Traitement non autorisé pour l'instant.@"
                                     "Travail en cours (Export de données) sur le poste 'POSTEB'."
                                     "|Accès refusé") });
    // Through CheckOptionAccess as well, and a plain option conflicts with it too.
    EXPECT_FALSE(a.tasks.CheckOptionAccess(59));
    // The sink accumulates messages, so this second refusal makes two.
    EXPECT_EQ(a.sink.messages.size(), 2);

    // Once 56 is released, a is granted 3 and holds it. b's request for -1 is then refused, and
    // the text quotes POSTEA without a task name.
    b.tasks.ReleaseTask(56);
    EXPECT_TRUE(a.tasks.CheckTaskAllowed(3));
    EXPECT_FALSE(b.tasks.CheckTaskAllowed(-1)) << "a company may not be opened during a reorganisation";
    EXPECT_EQ(b.sink.messages.last(),
        QStringLiteral("i#Traitement non autorisé pour l'instant.@Travail en cours"
                       " sur le poste 'POSTEA'.|Accès refusé"))
        << "rights below 4 are not named";
}

// The second argument is CompanyOpenTask. The refusal text here has two spaces between 'en cours'
// and 'sur', like the 'open company' case below, unlike the single space used for rights below 4.
TEST_F(RightsTasksTest, TheOwnOpenCompanyNeverConflictsButAnotherStationsDoesForBackups)
{
    ASSERT_TRUE(a.tasks.CheckTaskAllowed(RightsTasks::CompanyOpenTask));
    EXPECT_TRUE(a.tasks.CheckTaskAllowed(65, RightsTasks::CompanyOpenTask));
    // Releases 65 so that a is left holding only its open company before b opens the same company.
    a.tasks.ReleaseTask(65);

    // b's grant shows that two stations may both hold the company open at the same time.
    ASSERT_TRUE(b.tasks.CheckTaskAllowed(RightsTasks::CompanyOpenTask));
    EXPECT_FALSE(a.tasks.CheckTaskAllowed(65, RightsTasks::CompanyOpenTask));
    EXPECT_EQ(a.sink.messages.last(),
        QStringLiteral("i#Traitement non autorisé pour l'instant.@Travail en cours  sur le poste 'POSTEB'."
                       "|Accès refusé"));
}

// Option 1 with "{" is granted while a is the only holder of LookupListTask, and refused once b
// holds it too. After the user rights are loaded, the refusal comes from the rights instead:
// forbiddenText with the title 'Droit d'accès'.
TEST_F(RightsTasksTest, TheRightsEditorIsRefusedWhileAnotherProgramWorksOnTheCompany)
{
    ASSERT_TRUE(a.tasks.CheckTaskAllowed(RightsTasks::LookupListTask));
    EXPECT_TRUE(a.tasks.CheckOptionAccess(1, QStringLiteral("{")))
        << "this program's own entries do not count";
    // The grant at the previous line registered task 1 for a, so it is released before b takes the
    // lookup list.
    a.tasks.ReleaseTask(1);
    ASSERT_TRUE(b.tasks.CheckTaskAllowed(RightsTasks::LookupListTask));
    EXPECT_FALSE(a.tasks.CheckOptionAccess(1, QStringLiteral("{")));

    a.table.LoadUserRights(QStringLiteral("/1/"));
    // Cleared so the expectation sees only the refusal that follows.
    a.sink.messages.clear();
    EXPECT_FALSE(a.tasks.CheckOptionAccess(1, QStringLiteral("{")));
    EXPECT_EQ(
        a.sink.messages, QStringList { RightsTasks::forbiddenText() + QStringLiteral("|Droit d'accès") });
}

// ReserveRecordTask returns an empty string when it grants and the refusal text otherwise. Record
// 123 under 59 with related 61 blocks b both as 59 with 61 related and as 61 with 59 related.
// Record 124 and type 13 are still granted.
TEST_F(RightsTasksTest, ARecordReservedElsewhereIsRefusedUnderItsOwnAndRelatedTypes)
{
    EXPECT_EQ(a.tasks.ReserveRecordTask(59, 123, { 61 }), QString());
    const QString refused
        = QStringLiteral("Traitement non autorisé pour l'instant.@"
                         "Travail en cours (Règlement client : Mise à jour) sur le poste 'POSTEA'.");
    EXPECT_EQ(b.tasks.ReserveRecordTask(59, 123, { 61 }), refused);
    EXPECT_EQ(b.tasks.ReserveRecordTask(61, 123, { 59 }), refused);
    EXPECT_EQ(b.tasks.ReserveRecordTask(59, 124, { 61 }), QString()) << "another payment";
    EXPECT_EQ(b.tasks.ReserveRecordTask(13, 123, { 14 }), QString()) << "a due date of the same number";
    EXPECT_TRUE(b.sink.messages.isEmpty()) << "the caller shows the text";
    // The holding station is refused too, with 'sur votre poste' in place of a station name.
    EXPECT_EQ(a.tasks.ReserveRecordTask(59, 123, { 61 }),
        QStringLiteral("Traitement non autorisé pour l'instant.@"
                       "Travail en cours (Règlement client : Mise à jour) sur votre poste."));

    a.tasks.ReleaseRecordTask(59, 123);
    // After the release the same reservation is granted to b.
    EXPECT_EQ(b.tasks.ReserveRecordTask(59, 123, { 61 }), QString());
}

// A program without its slot cannot register the reservation: it is refused, not granted
// unheld.
TEST_F(RightsTasksTest, AReservationTheTaskFileCannotRegisterIsRefused)
{
    // This TaskFile never calls InitTache, so it has no slot. It is attached only for the one call
    // and a.file is put back before any expectation. That way a.tasks no longer refers to this
    // local object once it is destroyed.
    TaskFile slotless(dir.path(), waiter);
    slotless.SetTaskCompany(QStringLiteral("SOC1"));
    a.tasks.setTaskFile(&slotless);
    const QString refusal = a.tasks.ReserveRecordTask(59, 123, { 61 });
    a.tasks.setTaskFile(&a.file);
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("Traitement non autorisé pour l'instant."))) << refusal.toStdString();
    // b's grant of the identical reservation shows that the refused attempt left no entry in the
    // task file.
    EXPECT_EQ(b.tasks.ReserveRecordTask(59, 123, { 61 }), QString()) << "nothing was registered";
}

// Each case builds a raw task-file entry from the company, a task text and a slot letter, then
// checks the refusal text CheckProductSessions makes from it. Slot 1 is a, slot 2 is b, slot 9 has
// no identifier, and slot 5 gets one written at the next line.
TEST_F(RightsTasksTest, RefusalTextsByTaskAndStation)
{
    // Slot 5 gets an identifier shaped unlike POSTEA and POSTEB. With it the 'other product' case
    // yields a multi-line text naming the user MARIE instead of a station.
    fo::core::LogUtilFile(dir.path()).write(5, QStringLiteral("KRAL_MARIE"));
    const QString head = QStringLiteral("Traitement non autorisé pour l'instant.@");
    struct Case {
        const char* name;
        QString task;
        int slot;
        QString expected;
    };
    const Case cases[] = {
        { "exclusive", QStringLiteral("X 69"), 2,
            head + QStringLiteral("Travail en cours (Purge des échéances) sur le poste 'POSTEB'.") },
        { "reservation", QStringLiteral("16=42"), 2,
            head
                + QStringLiteral(
                    "Travail en cours (Echéancier Fournis. : Mise à jour) sur le poste 'POSTEB'.") },
        { "own station", QStringLiteral("X 56"), 1,
            head + QStringLiteral("Travail en cours (Export de données) sur votre poste.") },
        { "open company", QStringLiteral("-1"), 2,
            head + QStringLiteral("Travail en cours  sur le poste 'POSTEB'.") },
        { "right below 4", QStringLiteral("1"), 2,
            head + QStringLiteral("Travail en cours sur le poste 'POSTEB'.") },
        { "lookup list", QStringLiteral("-2"), 2,
            head + QStringLiteral("Travail en cours sur le poste 'POSTEB'.") },
        { "unknown station", QStringLiteral("X 4"), 9,
            head + QStringLiteral("Travail en cours (Choix dossier) sur un autre poste.") },
        { "other product", QStringLiteral("X 70"), 5,
            head
                + QStringLiteral(
                    "Travail en cours (Purge des règlements)@L'utilisateur MARIE du produit "
                    "Comptabilité Ovardin@est connecté au Fondral. Si vous désirez@utiliser cette option, "
                    "tous les utilisateurs@doivent quitter le logiciel Comptabilité Ovardin.") },
    };
    // The text is returned and compared directly; nothing goes through a sink here.
    for (const Case& c : cases) {
        const QByteArray entry
            = fo::core::MakeTaskEntry(QStringLiteral("SOC1"), c.task, fo::core::SlotLetter(c.slot));
        EXPECT_EQ(a.tasks.CheckProductSessions(QString::fromLatin1(entry)), c.expected) << c.name;
    }
}

} // namespace
