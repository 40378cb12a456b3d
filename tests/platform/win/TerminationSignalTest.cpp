// SIGTERM reaches the event loop as a call, the process alive; without the handler it is the
// default action again.
#include "platform/win/TerminationSignal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace {

TEST(TerminationSignal, SigtermBecomesACallOnTheEventLoopEachTime)
{
    int calls = 0;
    {
        fo::win::TerminationSignal handler([&calls] { ++calls; });
        ASSERT_TRUE(handler.installed());
        for (int expected : { 1, 2 }) {
            ASSERT_EQ(std::raise(SIGTERM), 0);
            // The handler only writes into the pipe: nothing runs before the loop reads it.
            EXPECT_EQ(calls, expected - 1);
            QElapsedTimer waited;
            waited.start();
            while (calls < expected && waited.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            EXPECT_EQ(calls, expected);
        }
    }
    struct sigaction now = {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

} // namespace
