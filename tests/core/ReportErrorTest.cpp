// ReportError: texts and results by error number, the journal block, trimming, rollback of the
// transactions a failed write left open.
#include "core/errors/ReportError.h"

#include "ErrorTestSupport.h"
#include "StationTestSupport.h"
#include "core/errors/CurrentError.h"
#include "core/data/DataAccess.h"
#include "core/errors/Journal.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationServices.h"
#include "core/stations/WorkspaceTransactions.h"
#include "core/ui/ErrorServicesInstall.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"
#include "platform/win/CodePage.h"
#include "support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace fo::core;

namespace {

// Reads a file as raw bytes. A file that cannot be opened gives an empty array, so a missing
// journal compares as empty instead of failing here.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a fresh temporary company folder and a fixed clock, so journal stamps are
// predictable. Recorded error services capture messages, aborts, window titles and status text so
// the tests can read them back.
class ReportErrorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The trailing slash matters: the journal path and the "Rep:" journal line are built by
        // appending to this folder.
        programState().companyFolder = dir.path() + QLatin1Char('/');
        programState().debug = false;
        // A current error left by an earlier test would otherwise be reported by the first
        // ReportError call here.
        currentError().Clear();
    }
    void TearDown() override
    {
        programState().companyFolder.clear();
        programState().debug = false;
        // One test points this at a StationServices on its own stack, so it must not outlive that
        // test.
        programState().stationServices = nullptr;
        currentError().Clear();
    }
    // The upper-case name is the one the journal normally creates; the trimming test renames it to
    // lower case to check that case is ignored.
    QString journalPath() const { return dir.filePath(QStringLiteral("STE.JNL")); }

    QTemporaryDir dir;
    fo::vb::FakeClock clock { QDateTime(QDate(2026, 3, 5), QTime(14, 7, 31)) };
    // Members are built in declaration order, so the fake clock exists before this scope installs
    // it and is still alive when the scope is torn down.
    fo::vb::ScopedClock scopedClock { clock };
    fotest::RecordedErrorServices services;
};

// One row of the table-driven check: the error to set, whether debug is on, the expected text core
// and the expected return value.
struct ErrorCase {
    const char* name;
    int number;
    const char* description;
    bool debug;
    const char* message; // without "!##" and the reference
    int result;
};

// The first three rows are reported as a run-time error and return 0. The rest use the "cannot
// continue" text and return 1, except when debug is set, as the two rows for number 5 show.
// Numbers 623, 3160 and 3015 get fixed texts whatever description is given. Number 13 keeps its
// own description with a period added. An empty description for number 5 falls back to the generic
// hardware text.
const ErrorCase ErrorCases[] = {
    { "NoCurrentRecord", 3021, "Aucun enregistrement en cours.", false,
        "Erreur en cours d'exécution :@@Pas d'enregistrement courant.", 0 },
    { "ReservedRange", 3187, "Verrouillé", false,
        "Erreur en cours d'exécution :@@L'enregistrement a déjà été réservé. Opération rejetée.", 0 },
    { "EndOfFile", 626, "", false, "Erreur en cours d'exécution :@@Fin de fichier.", 0 },
    { "UnknownEmptyDescription", 5, "", false,
        "L'exécution du logiciel ne peut être poursuivie.@@Problème de fichiers ou de matériel.", 1 },
    { "UnknownUnderDebug", 5, "", true,
        "L'exécution du logiciel ne peut être poursuivie.@@Problème de fichiers ou de matériel.", 0 },
    { "UnknownOwnDescription", 13, "Type incompatible", false,
        "L'exécution du logiciel ne peut être poursuivie.@@Type incompatible.", 1 },
    { "FileNotFound", 623, "x", false,
        "L'exécution du logiciel ne peut être poursuivie.@@Fichier non trouvé.", 1 },
    { "NotOpen3160", 3160, "x", false,
        "L'exécution du logiciel ne peut être poursuivie.@@Fichier non ouvert.", 1 },
    { "Structure3015", 3015, "x", false,
        "L'exécution du logiciel ne peut être poursuivie.@@La structure des fichiers est incompatible avec "
        "cette "
        "version.@Veuillez lancer la procédure de réorganisation des fichiers.",
        1 },
};

TEST_F(ReportErrorTest, TextFatalFlagAndResultByNumber)
{
    for (const ErrorCase& c : ErrorCases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case so the equality below sees only this call's message.
        services.messages.clear();
        programState().debug = c.debug;
        currentError().set(c.number, QString::fromUtf8(c.description));
        EXPECT_EQ(ReportError(QStringLiteral(" (BC)")), c.result);
        // '@' ends a line and "@@" leaves a blank one. The reference is the number followed by the
        // caller's suffix; since the suffix starts with a space, that gives the two spaces. The
        // part after the '|' is the window title and a single Ok button, marked both for Enter and
        // Escape.
        const QString expected = QStringLiteral("!##") + QString::fromUtf8(c.message)
            + QStringLiteral("@@Référence : ") + QString::number(c.number)
            + QStringLiteral("  (BC)|Erreur|-+&Ok");
        EXPECT_EQ(services.messages, QStringList { expected });
        // ReportError consumes the current error, so the next case starts clean.
        EXPECT_FALSE(currentError().isSet());
    }
}

// Error 5 would return 1 outside debug. The /debug switch counts even after another argument, so
// the result is 0.
TEST_F(ReportErrorTest, DebugAnywhereOnTheCommandLine)
{
    const QString saved = stationState().commandLine;
    stationState().commandLine = QStringLiteral("/ch:/srv/data /debug");
    currentError().set(5, {});
    EXPECT_EQ(ReportError(QStringLiteral(" (FL)")), 0);
    // The command line lives in shared station state that TearDown does not reset, so it is put
    // back by hand.
    stationState().commandLine = saved;
}

// The station-side sink routes to ReportError: the context text follows the number after one
// space, and the journal records "ERREUR number(description)".
TEST_F(ReportErrorTest, StationErrorsReachReportErrorThroughTheProgramSink)
{
    programMessages().reportError(
        3046, QStringLiteral("Enregistrement verrouillé"), QStringLiteral("Fondral Ovardin (T_CA)"));
    ASSERT_EQ(services.messages.size(), 1);
    EXPECT_TRUE(services.messages[0].endsWith(
        QStringLiteral("@@Référence : 3046 Fondral Ovardin (T_CA)|Erreur|-+&Ok")))
        << services.messages[0].toStdString();
    EXPECT_TRUE(fo::win::fromCp1252(readAll(journalPath()))
                    .contains(QStringLiteral("ERREUR 3046(Enregistrement verrouillé)")));
}

// Without a current error, ReportError shows nothing, creates no journal file and does not abort.
TEST_F(ReportErrorTest, NoCurrentErrorDoesNothing)
{
    EXPECT_EQ(ReportError(QStringLiteral(" (BC)")), 0);
    EXPECT_TRUE(services.messages.isEmpty());
    EXPECT_FALSE(QFile::exists(journalPath()));
    EXPECT_EQ(services.aborts, 0);
}

TEST_F(ReportErrorTest, JournalBlockStatusAndPrinting)
{
    services.windows = { QStringLiteral("Fondral Ovardin"), QStringLiteral("Règlements clients") };
    services.status = QStringLiteral("F4 : Recherche tiers");
    // This overload takes the error directly rather than reading it from currentError().
    EXPECT_EQ(ReportError(fo::vb::RuntimeError(3021, QStringLiteral("Aucun enregistrement en cours.")),
                  QStringLiteral(" (T_UA)")),
        0);
    // The journal is CP1252 with CRLF endings. Five lines and a final CRLF give six pieces, the
    // last one empty.
    const QStringList lines = fo::win::fromCp1252(readAll(journalPath())).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 6);
    // Each line starts with the fake clock's stamp (two digits each for day, month and year, a
    // colon, then hour and minute); continuation lines are padded to line up under the text after
    // it.
    EXPECT_EQ(lines[0], QStringLiteral("050326:1407 ERREUR 3021(Aucun enregistrement en cours.)"));
    EXPECT_EQ(lines[1], QStringLiteral("050326:1407        Txt: (T_UA)"));
    // The memory figures change from run to run, so only the shape of the line is checked.
    EXPECT_TRUE(QRegularExpression(
        QStringLiteral("^050326:1407        MemPhys:(\\d+) KO, MemDispo:(\\d+) KO, MemUtil:(\\d+) KO$"))
                    .match(lines[2])
                    .hasMatch())
        << lines[2].toStdString();
    EXPECT_EQ(lines[3], QStringLiteral("050326:1407        Rep:") + programState().companyFolder);
    // The open window titles are joined with commas and no spaces.
    EXPECT_EQ(lines[4], QStringLiteral("050326:1407        Forms:Fondral Ovardin,Règlements clients"));
    EXPECT_EQ(lines[5], QString());
    // Reporting this error calls abort once and empties the status text set above.
    EXPECT_EQ(services.aborts, 1);
    EXPECT_EQ(services.status, QString());
}

TEST_F(ReportErrorTest, MemoryFiguresAddUp)
{
    const MemoryStatus m = GetMemoryStatus();
    EXPECT_GT(m.totalKb, 0);
    // Used memory is derived, not measured: total minus available, in kilobytes.
    EXPECT_EQ(m.usedKb, m.totalKb - m.availableKb);
}

// Without a company folder there is nowhere to put the journal, but the message is still shown.
TEST_F(ReportErrorTest, NoCompanyOpenStillShowsTheMessage)
{
    programState().companyFolder.clear();
    currentError().set(3021, {});
    EXPECT_EQ(ReportError(QStringLiteral(" (BC)")), 0);
    EXPECT_EQ(services.messages.size(), 1);
}

TEST_F(ReportErrorTest, WriteJournalWithoutJournalSaysSo)
{
    // With the journal closed, a write becomes the message "Fichier JNL non ouvert|" instead of
    // being lost silently.
    CloseJournal();
    WriteJournal(QStringLiteral("ligne"));
    EXPECT_EQ(services.messages, QStringList { QStringLiteral("Fichier JNL non ouvert|") });
    ASSERT_TRUE(OpenJournal());
    WriteJournal(QStringLiteral("ligne"));
    CloseJournal();
    // A line is written as the stamp, a space, the text and CRLF.
    EXPECT_EQ(readAll(journalPath()), QByteArray("050326:1407 ligne\r\n"));
}

// The file opened holds 10001 bytes, one past the limit, so opening it trims it to its last 5000
// bytes before the new line is appended. Exactly 10000 bytes stays as it is.
TEST_F(ReportErrorTest, JournalAbove10000BytesKeepsItsLast5000)
{
    QByteArray old;
    // Repeating digits make any wrongly kept or dropped byte show up when the tail is compared.
    for (int i = 0; old.size() < 10001; ++i)
        old += QByteArray::number(i % 10);
    old.truncate(10001);
    {
        QFile f(journalPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    // A Journal object of its own, opened on the folder, rather than the program's global journal.
    Journal j;
    ASSERT_TRUE(j.OpenJournal(programState().companyFolder));
    ASSERT_TRUE(j.WriteJournal(QStringLiteral("après")));
    j.CloseJournal();
    EXPECT_EQ(
        readAll(journalPath()), old.right(5000) + fo::win::toCp1252(QStringLiteral("050326:1407 après\r\n")));

    // Exactly 10000 bytes is not trimmed.
    old.truncate(10000);
    {
        QFile f(journalPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(old);
    }
    ASSERT_TRUE(j.OpenJournal(programState().companyFolder));
    ASSERT_TRUE(j.WriteJournal(QStringLiteral("x")));
    // At exactly 10000 bytes nothing is dropped: the whole old content comes first.
    EXPECT_EQ(readAll(journalPath()), old + "050326:1407 x\r\n");
    j.CloseJournal();

    // A journal named in another case (a folder copied from the original system) is the journal.
    const QString lower = QFileInfo(journalPath()).absolutePath() + QStringLiteral("/ste.jnl");
    ASSERT_TRUE(QFile::rename(journalPath(), lower));
    ASSERT_TRUE(j.OpenJournal(programState().companyFolder));
    ASSERT_TRUE(j.WriteJournal(QStringLiteral("y")));
    j.CloseJournal();
    // The write went to the lower-case file found in the folder; no second, upper-case journal was
    // created.
    EXPECT_FALSE(QFile::exists(journalPath()));
    EXPECT_TRUE(readAll(lower).endsWith("050326:1407 x\r\n050326:1407 y\r\n"));
}

// Child: appends lines "<name> <i>" to the journal of a company folder, one a millisecond once
// every writer is ready, so that the writers take turns to the end.
int journalChild(const QStringList& args)
{
    // The arguments are the folder, the writer name, the line count and the number of writers.
    // Exit codes tell the parent where it failed: 2 open, 4 ready file, 3 write.
    Journal j;
    if (!j.OpenJournal(args.at(0)))
        return 2;
    const int count = args.at(2).toInt();
    const int writers = args.at(3).toInt();
    QDir folder(args.at(0));
    // Creating "<name>.ready" is this writer's signal; the file stays open until the function
    // returns.
    QFile ready(folder.filePath(args.at(1) + QStringLiteral(".ready")));
    if (!ready.open(QIODevice::WriteOnly))
        return 4;
    // A barrier: poll every half millisecond until every writer's ready file exists, so the writes
    // of all writers overlap.
    while (folder.entryList({ QStringLiteral("*.ready") }, QDir::Files).size() < writers)
        ::usleep(500);
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        // Line i is due i milliseconds after the start; a writer that has fallen behind writes at
        // once instead of waiting.
        const qint64 wait = start + i - QDateTime::currentMSecsSinceEpoch();
        if (wait > 0)
            ::usleep(useconds_t(wait * 1000));
        if (!j.WriteJournal(args.at(1) + QLatin1Char(' ') + QString::number(i)))
            return 3;
    }
    return 0;
}
// The name given here is the one the test passes to childArguments to start this function in a
// child process.
FO_CHILD_MAIN(journalWriter, journalChild);

// Two processes write 600 lines each, about 23 bytes apiece and roughly 27 KB in all. That is far
// past the 10000-byte limit seen above, so trims happen while the other station keeps appending.
TEST_F(ReportErrorTest, TwoStationsAppendingWhileTrimmingLoseNoLine)
{
    constexpr int Lines = 600;
    const QStringList names { QStringLiteral("alpha"), QStringLiteral("beta") };
    std::vector<std::unique_ptr<QProcess>> children;
    for (const QString& name : names) {
        auto p = std::make_unique<QProcess>();
        p->start(fotest::selfExecutable(),
            fotest::childArguments(QStringLiteral("journalWriter"),
                { programState().companyFolder, name, QString::number(Lines),
                    QString::number(names.size()) }));
        children.push_back(std::move(p));
    }
    for (auto& p : children) {
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 0);
    }
    const QByteArray content = readAll(journalPath());
    // The file may pass Journal::TrimAbove only by a line's worth of slack.
    EXPECT_LE(content.size(), Journal::TrimAbove + 40);
    QList<QByteArray> lines = content.split('\n');
    // The content ends with '\n', so the split leaves an empty last element; checking it proves
    // the file ends on a whole line.
    ASSERT_EQ(lines.takeLast(), QByteArray());
    lines.removeFirst(); // the kept tail may start in the middle of a line
    // Splitting on '\n' alone leaves the '\r' of CRLF at the end of each line, hence the "\r$".
    static const QRegularExpression shape(QStringLiteral("^\\d{6}:\\d{4} (alpha|beta) (\\d+)\\r$"));
    QMap<QString, QList<int>> seen;
    for (const QByteArray& line : lines) {
        const auto m = shape.match(QString::fromLatin1(line));
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        seen[m.captured(1)] << m.captured(2).toInt();
    }
    // Each station's lines run without a gap up to its last one.
    for (const QString& name : names) {
        const QList<int>& numbers = seen[name];
        ASSERT_FALSE(numbers.isEmpty()) << name.toStdString();
        EXPECT_EQ(numbers.last(), Lines - 1);
        for (int i = 1; i < numbers.size(); ++i)
            ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << name.toStdString();
    }
}

TEST_F(ReportErrorTest, ShownThroughTheMessageWindow)
{
    // Replaces the recorded services with ones that open the real message window, which the hook
    // then answers by caption.
    InstallErrorServices();
    fo::forms::ScopedModalAnswers answers(true);
    fo::forms::ModalAnswers::pushCaption(QStringLiteral("Ok"));
    currentError().set(53, QStringLiteral("Fichier introuvable"));
    // Number 53 is not one of the run-time errors in the table, so outside debug the result is 1.
    EXPECT_EQ(ReportError(QStringLiteral(" (FL)")), 1);
    // Zero pending, unanswered and misses: the queued "Ok" was used, the window got an answer, and
    // the caption matched a button.
    EXPECT_EQ(fo::forms::ModalAnswers::pending(), 0);
    EXPECT_EQ(fo::forms::ModalAnswers::unanswered(), 0);
    EXPECT_EQ(fo::forms::ModalAnswers::misses(), 0);
}

// A failure between the two rows of one write: ReportError undoes the first row and frees the
// transaction byte for the other stations.
TEST_F(ReportErrorTest, FailureInTheMiddleOfATwoRowWriteLeavesNeitherRow)
{
    using namespace fo::dao;
    // A station with its task file in the temporary folder; InitTache must succeed before any
    // transaction can begin.
    fotest::FakeWaiting waiting;
    Workspace ws;
    dataAccessSettings().workspace = &ws;
    WorkspaceTransactions engine(ws);
    StationState state;
    state.dataFolder = dir.path();
    StationServices station(state, waiting.waiter, engine);
    ASSERT_TRUE(station.tasks().InitTache());
    // ReportError reaches the station's open transactions through this pointer.
    programState().stationServices = &station;

    std::shared_ptr<Database> db = ws.CreateDatabase(dir.filePath(QStringLiteral("Vestrel.mdb")));
    TableDef t;
    t.Name = QStringLiteral("Lien");
    Field num(QStringLiteral("NumRgl"), dbLong);
    // The required number is what makes the second Update throw.
    num.Required = true;
    t.Fields.push_back(num);
    t.Fields.push_back(Field(QStringLiteral("MontantRgl"), dbCurrency));
    db->appendTableDef(t);

    {
        std::unique_ptr<Recordset> rs = db->OpenRecordset(QStringLiteral("Lien"));
        // 0 means the transaction began.
        ASSERT_EQ(station.transactions().BeginTransaction(), 0);
        try {
            rs->AddNew();
            rs->setValue(QStringLiteral("NumRgl"), fo::vb::Variant(7));
            rs->Update();
            rs->AddNew(); // the second row misses its required number
            rs->Update();
            FAIL() << "the second row was accepted";
        } catch (const fo::vb::RuntimeError& e) {
            currentError().set(e);
            // ReportError must roll back here, inside the catch, while the recordset is still
            // open.
            ReportError(QStringLiteral(" (T_UA)"));
        }
    }
    // The station depth, the workspace level and the task-file holder count must all return to
    // zero.
    EXPECT_EQ(station.transactions().depth(), 0);
    EXPECT_EQ(ws.transactionLevel(), 0);
    EXPECT_EQ(station.tasks().transactionHolders(), 0);

    // Another station takes the transaction byte at once.
    fotest::FakeWaiting other;
    // A second task file on the same folder, as another station would open it.
    TaskFile otherFile(dir.path(), other.waiter);
    ASSERT_TRUE(otherFile.OpenTaskFile().ok());
    // done() shows the byte was taken without waiting, so the failed station released it.
    EXPECT_TRUE(otherFile.acquireTransactionByte().done());
    otherFile.releaseTransactionByte();

    std::unique_ptr<Recordset> count
        = db->OpenRecordset(QStringLiteral("SELECT Count(*) FROM Lien"), dbOpenSnapshot);
    // The first row was written inside the rolled-back transaction, so the table is empty.
    EXPECT_EQ(count->value(0).toLong(), 0);
    // Teardown runs in reverse order of setup: recordset, database, station, then the global
    // workspace pointer, since ws is local to this test.
    count.reset();
    db->Close();
    station.release();
    dataAccessSettings().workspace = nullptr;
}

} // namespace
