// fontconfig loaded beside the start: what follows on its thread runs once, always when given
// before the wait and never after; the owner never leaves its thread behind, however it ends.
#include "platform/win/FontConfigLoad.h"

#include <atomic>
#include <gtest/gtest.h>

using fo::win::FontConfigLoad;

TEST(FontConfigLoadTest, WhatFollowsRunsOnceOnlyWhenGivenBeforeTheWait)
{
    if (fo::win::UsableProcessors() < 2)
        GTEST_SKIP() << "one processor: the load has no thread";
    std::atomic<int> ran { 0 };
    const auto count = [&ran] { ++ran; };
    {
        FontConfigLoad load;
        load.start();
        load.start();
        EXPECT_TRUE(load.started());
        load.then(count);
        load.then(count); // the first one only
        load.wait();
        EXPECT_EQ(ran, 1);
        load.wait();
        load.then(count); // too late: dropped
        EXPECT_EQ(ran, 1);
    }
    {
        FontConfigLoad load;
        load.start();
        load.wait();
        load.then(count);
        EXPECT_EQ(ran, 1);
    }
    {
        FontConfigLoad never;
        never.then(count); // no thread: nothing runs it, nothing hangs
        never.wait();
        EXPECT_FALSE(never.started());
        EXPECT_EQ(ran, 1);
    }
}

TEST(FontConfigLoadTest, EndsWithItsOwnerWaitedForOrNot)
{
    if (fo::win::UsableProcessors() < 2)
        GTEST_SKIP() << "one processor: the load has no thread";
    // A program that ends before its first window (usage line, refused start) drops it running.
    {
        FontConfigLoad load;
        load.start();
    }
    std::atomic<int> ran { 0 };
    {
        FontConfigLoad load;
        load.start();
        load.then([&ran] { ++ran; });
    }
    EXPECT_EQ(ran, 1);
}

#if defined(__linux__)
#include <sched.h>

TEST(FontConfigLoadTest, NoThreadOnASingleProcessor)
{
    cpu_set_t kept;
    ASSERT_EQ(sched_getaffinity(0, sizeof kept, &kept), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &kept)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    bool ran = false;
    {
        FontConfigLoad load;
        load.start();
        EXPECT_EQ(fo::win::UsableProcessors(), 1);
        EXPECT_FALSE(load.threaded());
        load.then([&ran] { ran = true; });
        load.wait();
    }
    sched_setaffinity(0, sizeof kept, &kept);
    EXPECT_FALSE(ran);
    if (CPU_COUNT(&kept) > 1) {
        FontConfigLoad load;
        load.start();
        EXPECT_TRUE(load.threaded());
    }
}
#endif
