// fontconfig loaded beside the start: what follows on its thread runs once, always when given
// before the wait and never after; the owner never leaves its thread behind, however it ends.
#include "platform/win/FontConfigLoad.h"

#include <atomic>
#include <gtest/gtest.h>

using fo::win::FontConfigLoad;

TEST(FontConfigLoadTest, WhatFollowsRunsOnceOnlyWhenGivenBeforeTheWait)
{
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
