// Outside programs: arguments arrive unchanged, no shell, environment and folder, exit codes.
#include "platform/win/FakeLauncher.h"
#include "platform/win/Launcher.h"
#include "support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>

using namespace fo::win;

namespace {

// Child: prints its arguments one per line, then the folder and FO_SECRET; exits with the code
// given after "--exit", or sleeps with "--sleep".
int reportChild(const QStringList& args)
{
    // The exit code stays 0 unless "--exit" is followed by a value. A value that is not a number
    // also gives 0 through toInt, and when "--exit" appears twice the later value wins.
    int code = 0;
    QByteArray out;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // The flag and its value are not removed: they are echoed as "arg:" lines like every other
        // argument, which is why a test can look for "arg:--exit".
        if (args[i] == QLatin1String("--exit") && i + 1 < args.size())
            code = args[i + 1].toInt();
        // Five seconds is far beyond the 200 ms limits the tests set, so a child given "--sleep"
        // can end early only by being killed.
        if (args[i] == QLatin1String("--sleep"))
            QThread::msleep(5000);
        out += "arg:" + args[i].toUtf8() + '\n';
    }
    // The folder and environment lines come after every argument line. A test can therefore
    // compare the start of the output with the argument lines alone.
    out += "cwd:" + QDir::currentPath().toUtf8() + '\n';
    // qgetenv gives an empty array when FO_SECRET is unset, so the line is then just "env:".
    out += "env:" + qgetenv("FO_SECRET") + '\n';
    // All output goes out in one fwrite of raw bytes, so the UTF-8 of each argument reaches the
    // parent byte for byte.
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return code;
}
// The name "report" is the one childRequest passes to fotest::childArguments to select this child.
FO_CHILD_MAIN(report, reportChild);

// Builds a request that reruns this test program as the "report" child with the given arguments
// and captures its output. Callers then set the folder, environment, timeout or waiting mode.
LaunchRequest childRequest(const QStringList& args)
{
    LaunchRequest r;
    r.program = fotest::selfExecutable();
    r.arguments = fotest::childArguments(QStringLiteral("report"), args);
    r.captureOutput = true;
    return r;
}

TEST(ProcessLauncher, ArgumentsArriveUnchangedWithoutAShell)
{
    QTemporaryDir dir;
    // A shell would change every one of these: blanks split words, quotes are stripped, $( ) and
    // backticks run commands, * expands and an empty argument vanishes. The last argument mixes
    // non-ASCII letters with a literal backslash and n.
    const QStringList args = {QStringLiteral("avec des blancs"), QStringLiteral("\"guillemets\" et 'apostrophes'"),
                              QStringLiteral("$(touch x)"), QStringLiteral("`touch y`; touch z"),
                              QStringLiteral("*"), QString(), QStringLiteral("é€\\n")};
    LaunchRequest r = childRequest(args);
    // The child runs in the empty temporary folder, so a "touch" run by a shell would leave a file
    // there for the final check to find.
    r.workingFolder = dir.path();
    const LaunchResult result = ProcessLauncher().launch(r);
    ASSERT_TRUE(result.succeeded()) << result.error.toStdString();
    QByteArray expected;
    for (const QString& a : args)
        expected += "arg:" + a.toUtf8() + '\n';
    // startsWith, because the cwd and env lines follow the argument lines.
    EXPECT_TRUE(result.output.startsWith(expected)) << result.output.toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()); // nothing ran "touch"
}

TEST(ProcessLauncher, EnvironmentFolderAndExitCode)
{
    QTemporaryDir dir;
    LaunchRequest r = childRequest({QStringLiteral("--exit"), QStringLiteral("3")});
    r.workingFolder = dir.path();
    // The value travels only through the environment; the last check shows that it never appears
    // as an argument line.
    r.environment.insert(QStringLiteral("FO_SECRET"), QStringLiteral("mot de passe"));
    const LaunchResult result = ProcessLauncher().launch(r);
    // Stops here if nothing started. Exit code 3 must make succeeded() false even though the run
    // finished normally.
    ASSERT_TRUE(result.started);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_FALSE(result.succeeded());
    // The child prints its resolved working folder, while the temporary folder's path may pass
    // through a symbolic link, so the expected path is the canonical one.
    EXPECT_TRUE(result.output.contains("cwd:" + QDir(dir.path()).canonicalPath().toUtf8() + '\n'));
    EXPECT_TRUE(result.output.contains("env:mot de passe\n"));
    EXPECT_FALSE(result.output.contains("arg:mot de passe"));
}

TEST(ProcessLauncher, WaitWithEventsFlowing)
{
    LaunchRequest r = childRequest({QStringLiteral("--exit"), QStringLiteral("4")});
    r.keepEventsFlowing = true;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // The 1 ms timer can tick only if launch keeps running the event loop while it waits, which
    // keepEventsFlowing asks for.
    timer.start(1);
    const LaunchResult result = ProcessLauncher().launch(r);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_TRUE(result.output.contains("arg:--exit\n"));
    EXPECT_GT(ticks, 0); // the event loop ran meanwhile

    LaunchRequest slow = childRequest({QStringLiteral("--sleep")});
    slow.keepEventsFlowing = true;
    // A sleeping child with a 200 ms limit checks that the timeout still applies while events
    // flow.
    slow.timeoutMs = 200;
    EXPECT_TRUE(ProcessLauncher().launch(slow).timedOut);
}

TEST(ProcessLauncher, MissingProgramIsNotStarted)
{
    LaunchRequest r;
    r.program = QStringLiteral("/nonexistent/ETEBAC.EXE");
    const LaunchResult result = ProcessLauncher().launch(r);
    EXPECT_FALSE(result.started);
    EXPECT_FALSE(result.succeeded());
    // The error has to name the program so that the user can tell which one could not be started.
    EXPECT_TRUE(result.error.contains(QStringLiteral("ETEBAC.EXE")));
}

TEST(ProcessLauncher, TimeOutKillsTheProgram)
{
    LaunchRequest r = childRequest({QStringLiteral("--sleep")});
    // The child sleeps five seconds, so only the 200 ms limit can end the launch. Both started and
    // timedOut must then be true.
    r.timeoutMs = 200;
    const LaunchResult result = ProcessLauncher().launch(r);
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.succeeded());
}

TEST(ProcessLauncher, DetachedStartDoesNotWait)
{
    QTemporaryDir dir;
    LaunchRequest r;
    r.program = QStringLiteral("/bin/sh"); // a real program; the argument list is still not parsed by us
    // With sh -c, the word after the script becomes $0, so the file path reaches the script as
    // data and is never spliced into its text.
    r.arguments = {QStringLiteral("-c"), QStringLiteral("echo ok > \"$0\""), dir.filePath(QStringLiteral("out"))};
    r.wait = false;
    const LaunchResult result = ProcessLauncher().launch(r);
    ASSERT_TRUE(result.started);
    // finished stays false because launch returns as soon as the process has started.
    EXPECT_FALSE(result.finished);
    EXPECT_GT(result.processId, 0);
    // Polls for at most about two seconds (200 × 10 ms) for the detached shell to write its file.
    for (int i = 0; i < 200 && !QFile::exists(dir.filePath(QStringLiteral("out"))); ++i)
        QThread::msleep(10);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("out"))));
}

TEST(FakeLauncher, RecordsRequestsAndAnswersAsProgrammed)
{
    FakeLauncher fake;
    // Programmed answers are matched on the file name: the request below for a full path ending in
    // that name gets exit code 2.
    fake.setExitCode(QStringLiteral("ETEBAC.EXE"), 2);
    fake.setMissing(QStringLiteral("Hlp.Exe"));
    LaunchRequest r;
    r.program = QStringLiteral("/opt/qel/ETEBAC.EXE");
    r.arguments = {QStringLiteral("/A"), QStringLiteral("x y")};
    r.environment.insert(QStringLiteral("FO_PASSWORD"), QStringLiteral("secret"));
    EXPECT_EQ(fake.launch(r).exitCode, 2);
    r.program = QStringLiteral("Hlp.Exe");
    EXPECT_FALSE(fake.launch(r).started);
    LaunchResult crash;
    crash.started = crash.finished = crash.crashed = true;
    // The queued result is used even though the program is still the one set as missing, so a
    // queued result takes precedence over a programmed one.
    fake.queueResult(crash);
    EXPECT_TRUE(fake.launch(r).crashed);
    r.program = QStringLiteral("other");
    // A program with no programmed answer and an empty queue gets a successful run.
    EXPECT_TRUE(fake.launch(r).succeeded());

    // Four requests are recorded, including the one for the missing program.
    ASSERT_EQ(fake.requests().size(), 4u);
    EXPECT_EQ(fake.requests()[0].program, QStringLiteral("/opt/qel/ETEBAC.EXE"));
    // r.arguments has not changed since the first launch, so it still equals what that request
    // carried.
    EXPECT_EQ(fake.requests()[0].arguments, r.arguments);
    EXPECT_EQ(fake.requests()[0].environment.value(QStringLiteral("FO_PASSWORD")), QStringLiteral("secret"));
}

} // namespace
