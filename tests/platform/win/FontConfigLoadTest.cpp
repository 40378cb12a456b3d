// fontconfig loaded beside the start: what follows on its thread runs once, always when given
// before the wait and never after; the owner never leaves its thread behind, however it ends; the
// application's changes to the locale and the environment are made before the thread reads them.
#include "platform/win/FontConfigLoad.h"

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

extern char** environ;

using fo::win::FontConfigLoad;

TEST(FontConfigLoadTest, WhatFollowsRunsOnceOnlyWhenGivenBeforeTheWait)
{
    std::atomic<int> ran { 0 };
    const auto count = [&ran] { ++ran; };
    {
        FontConfigLoad load;
        load.wait(); // never started
        EXPECT_FALSE(load.started());
        load.start(2);
        load.start(2);
        EXPECT_TRUE(load.started());
        EXPECT_TRUE(load.threaded());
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
        load.start(2);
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
        load.start(2);
    }
    std::atomic<int> ran { 0 };
    {
        FontConfigLoad load;
        load.start(2);
        load.then([&ran] { ++ran; });
    }
    EXPECT_EQ(ran, 1);
}

TEST(FontConfigLoadTest, OnOneProcessorTheFirstFontLoadsItAsBefore)
{
    // The thread would only add its own cost to a start that has no second processor to give it.
    bool ran = false;
    FontConfigLoad load;
    load.start(1);
    EXPECT_TRUE(load.started());
    EXPECT_FALSE(load.threaded());
    load.then([&ran] { ran = true; });
    load.wait();
    EXPECT_FALSE(ran);
    EXPECT_GE(FontConfigLoad::AvailableProcessors(), 1);
}

namespace {

// The process's locale and environment as the application's construction finds them at a launch.
class FontConfigLoadBesideQtTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_locale = std::setlocale(LC_ALL, nullptr);
        const char* all = std::getenv("LC_ALL");
        m_hadAll = all != nullptr;
        if (all)
            m_all = all;
    }
    void TearDown() override
    {
        unsetenv("DESKTOP_STARTUP_ID");
        unsetenv("FO_AFTER_STARTUP_ID");
        unsetenv("FO_REMOVED_LATER");
        if (m_hadAll)
            setenv("LC_ALL", m_all.c_str(), 1);
        else
            unsetenv("LC_ALL");
        std::setlocale(LC_ALL, m_locale.c_str());
    }

private:
    std::string m_locale;
    std::string m_all;
    bool m_hadAll = false;
};

// The environment's last `count` entries.
std::vector<std::string> environmentTail(std::size_t count)
{
    std::size_t size = 0;
    while (environ[size])
        ++size;
    std::vector<std::string> tail;
    for (std::size_t i = size >= count ? size - count : 0; i < size; ++i)
        tail.emplace_back(environ[i]);
    return tail;
}

} // namespace

TEST_F(FontConfigLoadBesideQtTest, LoadBeginsInTheLocaleTheApplicationSets)
{
    // QApplication sets the user's locale while fontconfig reads its configuration's numbers by it.
    std::setlocale(LC_ALL, "C");
    setenv("LC_ALL", "C.UTF-8", 1);
    FontConfigLoad load;
    load.start(2);
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C.UTF-8");
    load.wait();
}

TEST_F(FontConfigLoadBesideQtTest, VariablesRemovedLaterAreLeftLastInTheEnvironment)
{
    // Qt removes the launch's start-up id, the program its login hand-over, while the load reads
    // variables: removed from the end of the list, they move no other variable under a read.
    setenv("DESKTOP_STARTUP_ID", "fondral-1_TIME42", 1);
    setenv("FO_REMOVED_LATER", "ANNE:SECRET", 1);
    setenv("FO_AFTER_STARTUP_ID", "1", 1);
    FontConfigLoad load;
    load.start(2, { "FO_REMOVED_LATER" });
    EXPECT_EQ(environmentTail(2),
        (std::vector<std::string> { "DESKTOP_STARTUP_ID=fondral-1_TIME42", "FO_REMOVED_LATER=ANNE:SECRET" }));
    EXPECT_STREQ(std::getenv("FO_AFTER_STARTUP_ID"), "1");
    load.wait();
}
