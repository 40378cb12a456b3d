// The task file within one process: each TaskFile is a station of its own (its own lock handle).
#include "core/stations/TaskFile.h"

#include "StationTestSupport.h"
#include "core/stations/LogUtilFile.h"
#include "core/stations/TaskFileLayout.h"
#include "platform/win/ByteLockFile.h"

#include <QFile>
#include "support/FileSizeLimit.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace fo::core;
namespace L = TaskFileLayout;

namespace {

// Each station() call makes a separate TaskFile over the same folder, standing for another
// station.
class TaskFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fotest::FakeWaiting waiting;
    fotest::RecordingSink sink;

    std::unique_ptr<TaskFile> station(const QString& company = QStringLiteral("ACME"))
    {
        auto t = std::make_unique<TaskFile>(dir.path(), waiting.waiter, sink);
        t->SetTaskCompany(company);
        return t;
    }
    QByteArray fileBytes() const
    {
        QFile f(dir.filePath(QStringLiteral("TacheRes.Dat")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // position is 1-based: entryAt(512) is the first entry, right after the 511-byte header, and
    // each following entry is 30 bytes further on.
    QByteArray entryAt(qint64 position) const { return fileBytes().mid(position - 1, L::EntrySize); }
};

TEST_F(TaskFileTest, NewFileIsZeroBytesAndTheFirstStationBlanksTheEntries)
{
    auto a = station();
    ASSERT_TRUE(a->OpenTaskFile().ok());
    // Opening alone creates an all-zero file: a 511-byte header and 9000 bytes of entries.
    EXPECT_EQ(fileBytes(), QByteArray(9511, '\0'));

    // An identifier is written before the first station starts.
    LogUtilFile(dir.path()).write(3, QStringLiteral("OLD"));
    // As the first station of the folder, InitTache blanks the 9000 entry bytes, keeps the header
    // zero and removes the identifier file.
    ASSERT_TRUE(a->InitTache());
    EXPECT_EQ(a->slotLetter(), 'A');
    const QByteArray bytes = fileBytes();
    ASSERT_EQ(bytes.size(), 9511);
    EXPECT_EQ(bytes.left(511), QByteArray(511, '\0'));
    EXPECT_EQ(bytes.mid(511), QByteArray(9000, ' '));
    EXPECT_FALSE(LogUtilFile(dir.path()).exists());
}

TEST_F(TaskFileTest, EntriesLandAtTheirOffsets)
{
    auto a = station();
    ASSERT_TRUE(a->InitTache());
    ASSERT_TRUE(a->RegisterTask("X 3", "X ").registered());
    ASSERT_TRUE(a->RegisterTask("59=1234", "*").registered());
    EXPECT_EQ(entryAt(512), QByteArray("ACME    X 3                  A"));
    // The second registration goes to the next entry, 30 bytes further on.
    EXPECT_EQ(entryAt(542), QByteArray("ACME    59=1234              A"));

    // The first free entry is reused.
    ASSERT_TRUE(a->UnregisterTask("X 3"));
    EXPECT_EQ(entryAt(512), QByteArray(30, ' '));
    // The blanked entry at 512 is taken before any later one.
    ASSERT_TRUE(a->RegisterTask("-1").registered());
    EXPECT_EQ(entryAt(512), QByteArray("ACME    -1                   A"));
}

// An entry the file refuses (here beyond the size the process may write, as on a full disk) is
// never reported registered: the exclusive task would run unseen by the other stations.
TEST_F(TaskFileTest, AnEntryTheFileRefusesIsReportedFailed)
{
    auto a = station();
    ASSERT_TRUE(a->InitTache());
    // The block holds 9000 / 30 = 300 entries, so once it is full the next entry must be appended
    // past byte 9511.
    for (int i = 0; i < L::EntriesPerBlock; ++i)
        ASSERT_TRUE(a->RegisterTask(QString::number(i)).registered());
    ASSERT_EQ(fileBytes().size(), 9511);
    // The file may not grow past 9511 bytes, so the append fails as it would on a full disk.
    fotest::ScopedFileSizeLimit limit(9511);
    ASSERT_TRUE(limit.ok());
    const TaskRegistration refused = a->RegisterTask(QStringLiteral("65"));
    limit.release();
    EXPECT_FALSE(refused.registered());
    EXPECT_EQ(refused.status, TaskRegistration::Status::Failed);
    EXPECT_FALSE(refused.error.isEmpty());
    // The refused entry appended nothing.
    EXPECT_EQ(fileBytes().size(), 9511);
    // Once the file takes it again, the task registers.
    EXPECT_TRUE(a->RegisterTask(QStringLiteral("65")).registered());
}

TEST_F(TaskFileTest, AFullBlockIsFollowedByAnAppendedEntry)
{
    auto a = station();
    ASSERT_TRUE(a->InitTache());
    for (int i = 0; i < L::EntriesPerBlock + 1; ++i)
        ASSERT_TRUE(a->RegisterTask(QString::number(i)).registered());
    // The 301st entry, task "300", grows the file by one entry, which starts at 9512.
    EXPECT_EQ(fileBytes().size(), 9511 + 30);
    EXPECT_EQ(entryAt(9512), QByteArray("ACME    300                  A"));
}

TEST_F(TaskFileTest, SecondStationGetsSlotBAndKeepsTheEntries)
{
    auto a = station();
    auto b = station();
    ASSERT_TRUE(a->InitTache());
    ASSERT_TRUE(a->RegisterTask("X 3").registered());
    // B must not blank the entries, because station A is live.
    ASSERT_TRUE(b->InitTache());
    EXPECT_EQ(b->slotLetter(), 'B');
    EXPECT_EQ(entryAt(512), QByteArray("ACME    X 3                  A"));
}

TEST_F(TaskFileTest, NoFreeSlot)
{
    auto a = station();
    auto b = station();
    // InitTache(1) scans only slot 1, so a takes it, b finds none and b's letter stays blank.
    ASSERT_TRUE(a->InitTache(1));
    EXPECT_FALSE(b->InitTache(1));
    EXPECT_EQ(b->slotLetter(), ' ');
}

// A station started with fewer slots than another (the automation scans 20, the window 26) still
// sees it wherever it sits, and only the first station of the data folder blanks the entries.
TEST_F(TaskFileTest, AStationInASlotBeyondTheScannedOnesKeepsTheEntries)
{
    struct Case {
        const char* name;
        int otherSlot; // 0: no other station
        bool reset;
    };
    // Each case puts a live station in the given slot; only when nobody else is present may the
    // new station blank the entries.
    const Case cases[] = {
        { "nobody else", 0, true },
        { "the first slot beyond", L::DefaultSlotCount + 1, false },
        { "a slot in the middle", 300, false },
        { "the last slot", L::MaxSlots, false },
    };
    const QByteArray entry("ACME    X 3                  Z");
    for (const Case& c : cases) {
        // Each case starts from a fresh all-zero file holding one entry written at 512 (index
        // 511).
        QFile::remove(dir.filePath(QStringLiteral("TacheRes.Dat")));
        ASSERT_TRUE(station()->OpenTaskFile().ok()) << c.name;
        {
            QFile f(dir.filePath(QStringLiteral("TacheRes.Dat")));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << c.name;
            f.seek(511);
            f.write(entry);
        }
        // This handle stands for the other station and keeps its slot locked until the end of the
        // case.
        fo::win::ByteLockFile other;
        ASSERT_TRUE(other.open(dir.filePath(QStringLiteral("TacheRes.Dat"))).ok()) << c.name;
        if (c.otherSlot)
            ASSERT_TRUE(other.lock(L::slotByte(c.otherSlot), L::slotByte(c.otherSlot)).done()) << c.name;
        auto a = station();
        ASSERT_TRUE(a->InitTache()) << c.name;
        EXPECT_EQ(a->slotLetter(), 'A') << c.name;
        // A station found in any slot, even one beyond DefaultSlotCount, keeps the entry from
        // being blanked.
        EXPECT_EQ(entryAt(512), c.reset ? QByteArray(L::EntrySize, ' ') : entry) << c.name;
        // The slots beyond were only asked: another station can still take any of them.
        fo::win::ByteLockFile later;
        ASSERT_TRUE(later.open(dir.filePath(QStringLiteral("TacheRes.Dat"))).ok()) << c.name;
        // A third handle can still lock every slot beyond the scanned ones except the one already
        // held.
        for (int s = L::DefaultSlotCount + 1; s <= L::MaxSlots; ++s)
            if (s != c.otherSlot)
                ASSERT_TRUE(later.lock(L::slotByte(s), L::slotByte(s)).done()) << c.name << " slot " << s;
    }
}

// Entries without a letter would be every slot-less program's at once, and nobody's to erase.
TEST_F(TaskFileTest, AProgramWithoutASlotRegistersNothingAndErasesNothing)
{
    auto a = station();
    auto b = station();
    auto c = station();
    // The single slot goes to a, so b and c run without one.
    ASSERT_TRUE(a->InitTache(1));
    ASSERT_FALSE(b->InitTache(1));
    ASSERT_FALSE(c->InitTache(1));
    const QByteArray before = fileBytes();
    for (const char* task : { "-1", "X 3", "59=1234" }) {
        const TaskRegistration r = b->RegisterTask(task, "*");
        EXPECT_EQ(r.status, TaskRegistration::Status::Failed) << task;
        // Each registration without a slot fails with the same text and leaves the file unchanged.
        EXPECT_EQ(r.error, TaskFile::noSlotText()) << task;
    }
    EXPECT_EQ(fileBytes(), before);
    ASSERT_FALSE(sink.messages.isEmpty());
    // The message is shown with an empty title.
    EXPECT_EQ(sink.messages.last(), TaskFile::noSlotText() + "|");

    // The station with a slot still works; a slot-less one never blanks its entry, nor one
    // without a letter that an older program left (it is nobody's to take).
    ASSERT_TRUE(a->RegisterTask("X 3", "X ").registered());
    // This entry has a blank letter and is written directly at 542 (index 541).
    const QByteArray orphan("ACME    X 4                   ");
    {
        QFile f(dir.filePath(QStringLiteral("TacheRes.Dat")));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(541);
        f.write(orphan);
    }
    // c reports success for both tasks but erases neither a's entry nor the entry without a
    // letter.
    EXPECT_TRUE(c->UnregisterTask("X 3"));
    EXPECT_TRUE(c->UnregisterTask("X 4"));
    EXPECT_EQ(entryAt(512), QByteArray("ACME    X 3                  A"));
    EXPECT_EQ(entryAt(542), orphan);
    // Without a slot, even a registration with conflict patterns fails.
    EXPECT_EQ(c->RegisterTask("{", "X ").status, TaskRegistration::Status::Failed);
}

TEST_F(TaskFileTest, ConflictReturnsTheOtherEntryUntilUnregistered)
{
    auto a = station();
    auto b = station();
    ASSERT_TRUE(a->InitTache());
    ASSERT_TRUE(b->InitTache());
    ASSERT_TRUE(a->RegisterTask("X 3", "X ").registered());

    // The refusal carries a's entry, the one that blocked it.
    const TaskRegistration refused = b->RegisterTask("X 4", "X ");
    EXPECT_EQ(refused.status, TaskRegistration::Status::Conflict);
    EXPECT_EQ(refused.entry, QStringLiteral("ACME    X 3                  A"));
    // The refusal wrote nothing, so asking again gives the same conflict.
    EXPECT_TRUE(b->RegisterTask("X 4", "X ").status == TaskRegistration::Status::Conflict);

    // Another company is not concerned.
    auto c = station(QStringLiteral("OTHER"));
    ASSERT_TRUE(c->InitTache());
    // The "X " pattern meets only entries of the same company.
    EXPECT_TRUE(c->RegisterTask("X 4", "X ").registered());

    ASSERT_TRUE(a->UnregisterTask("X 3"));
    // Once a's entry is gone, b's earlier refused task goes through.
    EXPECT_TRUE(b->RegisterTask("X 4", "X ").registered());
}

// A company reached by the command line (upper case) and by the list (as spelled on disk) is one
// company: a reorganisation of one is a conflict for the other.
TEST_F(TaskFileTest, ACompanyNamedInOtherLettersIsTheSameCompany)
{
    auto a = station(QStringLiteral("DEMO"));
    auto b = station(QStringLiteral("Demo"));
    ASSERT_TRUE(a->InitTache());
    ASSERT_TRUE(b->InitTache());
    ASSERT_TRUE(a->RegisterTask("X 3", "X ").registered());
    // DEMO and Demo meet each other: b's "X " pattern matches a's "X 3".
    EXPECT_EQ(b->RegisterTask("X 4", "X ").status, TaskRegistration::Status::Conflict);
    ASSERT_TRUE(a->UnregisterTask("X 3"));
    ASSERT_TRUE(b->RegisterTask("-1", "X ").registered());
    // The other direction also holds: a's "{" meets b's "-1", any task of the company.
    EXPECT_EQ(a->RegisterTask("X 3", "{").status, TaskRegistration::Status::Conflict);
}

TEST_F(TaskFileTest, SameTaskTwiceOnOneStationAndTheIgnoreRules)
{
    auto a = station();
    ASSERT_TRUE(a->InitTache());
    ASSERT_TRUE(a->RegisterTask("13=7", "*").registered());
    const TaskRegistration again = a->RegisterTask("13=7", "*");
    // A station's own entry counts against it too: "*" meets the same task already held.
    EXPECT_EQ(again.status, TaskRegistration::Status::Conflict);
    EXPECT_EQ(again.entry, QStringLiteral("ACME    13=7                 A"));

    a->SetIgnoreStationEntries(true);
    // With the station's own entries ignored, "{" no longer meets 13=7.
    EXPECT_TRUE(a->RegisterTask("13=8", "{").registered());
    a->SetIgnoreStationEntries(false);

    ASSERT_TRUE(a->RegisterTask("-1").registered());
    a->SetOwnTaskEntry("-1");
    // "{" meets "13=7" first; without the station's other entries only the own entry is left.
    EXPECT_EQ(a->RegisterTask("X 69", "{").entry, QStringLiteral("ACME    13=7                 A"));
    ASSERT_TRUE(a->UnregisterTask("13=7"));
    ASSERT_TRUE(a->UnregisterTask("13=8"));
    // Only the own entry "-1" is left for ACME, and it is ignored, so "{" is accepted.
    EXPECT_TRUE(a->RegisterTask("X 69", "{").registered());
}

TEST_F(TaskFileTest, ReleaseErasesOnlyThisStationsEntriesAndFreesTheSlot)
{
    auto a = station();
    auto b = station();
    ASSERT_TRUE(a->InitTache());
    ASSERT_TRUE(b->InitTache());
    ASSERT_TRUE(a->RegisterTask("1").registered());
    ASSERT_TRUE(b->RegisterTask("2").registered());
    ASSERT_TRUE(a->RegisterTask("3").registered());
    // Release blanks a's entries at 512 and 572, keeps b's entry at 542 and frees slot 1.
    a->ReleaseStationSlot();
    EXPECT_EQ(a->slotLetter(), ' ');
    EXPECT_EQ(entryAt(512), QByteArray(30, ' '));
    EXPECT_EQ(entryAt(542), QByteArray("ACME    2                    B"));
    EXPECT_EQ(entryAt(572), QByteArray(30, ' '));
    EXPECT_EQ(b->slotState(1), TaskFile::SlotState::Free);

    auto c = station();
    ASSERT_TRUE(c->InitTache());
    // The freed slot A goes to the next station.
    EXPECT_EQ(c->slotLetter(), 'A');
}

TEST_F(TaskFileTest, EntriesOfAStationThatDiedAreReleased)
{
    auto a = station();
    auto b = station();
    ASSERT_TRUE(a->InitTache());
    ASSERT_TRUE(b->InitTache());
    ASSERT_TRUE(a->RegisterTask("59=12", "*").registered());
    ASSERT_TRUE(a->RegisterTask("X 3").registered());
    a.reset(); // its handle closes without erasing anything, as when its process dies
    EXPECT_EQ(entryAt(512), QByteArray("ACME    59=12                A"));

    // b's registration drops the dead slot's entries: b's entry takes 512, and a's "X 3" at 542 is
    // blanked.
    EXPECT_TRUE(b->RegisterTask("59=12", "59=12").registered());
    EXPECT_EQ(entryAt(512), QByteArray("ACME    59=12                B"));
    EXPECT_EQ(entryAt(542), QByteArray(30, ' '));
}

TEST_F(TaskFileTest, ASlotReclaimedAfterACrashDropsWhatTheDeadProgramLeft)
{
    auto a = station();
    auto b = station();
    ASSERT_TRUE(a->InitTache());
    ASSERT_TRUE(b->InitTache());
    ASSERT_TRUE(a->RegisterTask("X 3").registered());
    // Slot 1 also gets an identifier from the program that is about to die.
    LogUtilFile(dir.path()).write(1, QStringLiteral("DEAD"));
    a.reset();
    auto c = station();
    // Taking a slot whose previous holder died clears its entries and its identifier.
    ASSERT_TRUE(c->InitTache());
    EXPECT_EQ(c->slotLetter(), 'A');
    EXPECT_EQ(entryAt(512), QByteArray(30, ' '));
    EXPECT_EQ(LogUtilFile(dir.path()).identifier(1), QString());
}

TEST_F(TaskFileTest, ParseTaskEntryGivesTheIdentifierOfTheSlot)
{
    // This is the identifier of slot 2, the slot of letter B.
    LogUtilFile(dir.path()).write(2, QStringLiteral("COMPTA2"));
    auto a = station();
    // The task is lower case and the letter is B; parsing needs no InitTache.
    const TaskEntryParts parts = a->ParseTaskEntry(QStringLiteral("ACME    x 56                 B"));
    EXPECT_EQ(parts.company, QStringLiteral("ACME    "));
    EXPECT_EQ(parts.task, QStringLiteral("X 56"));
    EXPECT_EQ(parts.letter, 'B');
    EXPECT_EQ(parts.identifier, QStringLiteral("COMPTA2"));
}

TEST_F(TaskFileTest, WithoutCompanyNothingIsRegistered)
{
    auto a = station(QString());
    ASSERT_TRUE(a->InitTache());
    // Without a company the call reports success yet writes no entry.
    EXPECT_TRUE(a->RegisterTask("X 3").registered());
    EXPECT_EQ(entryAt(512), QByteArray(30, ' '));
}

TEST_F(TaskFileTest, MutexHeldTooLongFailsInsteadOfSpinning)
{
    auto a = station();
    ASSERT_TRUE(a->InitTache());
    fo::win::ByteLockFile holder;
    ASSERT_TRUE(holder.open(a->path()).ok());
    // Another handle holds the mutex byte.
    ASSERT_TRUE(holder.lock(L::MutexByte, L::MutexByte).done());

    const qint64 before = waiting.clock.now;
    const TaskRegistration r = a->RegisterTask("X 3");
    EXPECT_EQ(r.status, TaskRegistration::Status::Failed);
    EXPECT_EQ(r.error, TaskFile::lockTimeoutText());
    // After at least 120 fake seconds the registration gives up with the timeout text.
    EXPECT_GE(waiting.clock.now - before, 120'000);
    EXPECT_FALSE(a->UnregisterTask("X 3"));
    // Each failed call shows one message: one for the register and one for the unregister.
    ASSERT_EQ(sink.messages.size(), 2);

    holder.unlock(L::MutexByte, L::MutexByte);
    // Once the mutex is free, the same station registers.
    EXPECT_TRUE(a->RegisterTask("X 3").registered());
}

TEST_F(TaskFileTest, NoTaskFileIsAFailureNotASuccess)
{
    TaskFile t(dir.filePath(QStringLiteral("missing/folder")), waiting.waiter, sink);
    t.SetTaskCompany(QStringLiteral("ACME"));
    // Every operation fails, and the first message shown is a lock error.
    EXPECT_FALSE(t.InitTache());
    EXPECT_EQ(t.RegisterTask("X 3").status, TaskRegistration::Status::Failed);
    EXPECT_FALSE(t.UnregisterTask("X 3"));
    ASSERT_FALSE(sink.messages.isEmpty());
    EXPECT_TRUE(sink.messages.first().startsWith(QStringLiteral("Erreur de lock n°")));
}

} // namespace

// Company codes are folder names and may hold characters Windows-1252 lacks: two companies
// spelled alike but for those are two companies, whose exclusive tasks never block each other,
// while each stays one company whatever the case it is named in.
TEST_F(TaskFileTest, CompaniesDifferingOnlyOutsideWindows1252AreTwoCompanies)
{
    // The first four pairs differ only where Windows-1252 lacks a character, one of them against a
    // plain '?'; the last pair differs only in case.
    const std::pair<QString, QString> pairs[] = {
        { QStringLiteral("Łódź"), QStringLiteral("Żódź") },
        { QStringLiteral("漢字"), QStringLiteral("字漢") },
        { QStringLiteral("a😀b"), QStringLiteral("a😁b") },
        { QStringLiteral("Ł1"), QStringLiteral("?1") },
        { QStringLiteral("Ωμέγα"), QStringLiteral("ΩΜΈΓΑ") }, // one company, two spellings
    };
    for (const auto& [first, second] : pairs) {
        SCOPED_TRACE((first + QStringLiteral(" / ") + second).toStdString());
        // A fresh folder for each pair keeps out the entries of earlier pairs.
        QTemporaryDir own;
        auto a = std::make_unique<TaskFile>(own.path(), waiting.waiter, sink);
        auto b = std::make_unique<TaskFile>(own.path(), waiting.waiter, sink);
        a->SetTaskCompany(first);
        b->SetTaskCompany(second);
        ASSERT_TRUE(a->InitTache());
        ASSERT_TRUE(b->InitTache());
        ASSERT_TRUE(a->RegisterTask("X 3", "X ").registered());
        // Two names are one company when their upper-case forms match.
        const bool same = first.toUpper() == second.toUpper();
        EXPECT_EQ(b->RegisterTask("X 4", "X ").status,
            same ? TaskRegistration::Status::Conflict : TaskRegistration::Status::Registered);
        // The company's own entries still meet each other.
        EXPECT_EQ(a->RegisterTask("X 5", "X ").status, TaskRegistration::Status::Conflict);
        // After a frees "X 3", and b frees "X 4" when it holds it, no entry is left to block a's
        // "X 5".
        ASSERT_TRUE(a->UnregisterTask("X 3"));
        if (!same)
            ASSERT_TRUE(b->UnregisterTask("X 4"));
        EXPECT_TRUE(a->RegisterTask("X 5", "X ").registered());
    }
}
