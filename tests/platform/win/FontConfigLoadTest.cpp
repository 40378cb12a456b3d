// fontconfig loaded beside the start: the owner never leaves its thread behind, however the
// program ends, and a second start or wait changes nothing.
#include "platform/win/FontConfigLoad.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

using fo::win::FontConfigLoad;

TEST(FontConfigLoadTest, StartsOnceAndEndsWithItsOwnerWaitedForOrNot)
{
    {
        FontConfigLoad load;
        load.wait(); // never started
        EXPECT_FALSE(load.started());
        load.start(2);
        EXPECT_TRUE(load.threaded());
        load.start(2);
        EXPECT_TRUE(load.started());
        load.wait();
        load.wait();
    }
    {
        // A program that ends before its first window (usage line, refused start) drops it running.
        FontConfigLoad load;
        load.start(2);
    }
    SUCCEED();
}

TEST(FontConfigLoadTest, OnOneProcessorTheFirstFontLoadsItAsBefore)
{
    // The thread would only add its own cost to a start that has no second processor to give it.
    FontConfigLoad load;
    load.start(1);
    EXPECT_TRUE(load.started());
    EXPECT_FALSE(load.threaded());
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

TEST_F(FontConfigLoadBesideQtTest, StartupIdLeftLastInTheEnvironmentForQtToRemove)
{
    // Qt removes the launch's start-up id while the load reads variables: removed from the end of
    // the list, it moves no other variable under a read.
    setenv("DESKTOP_STARTUP_ID", "fondral-1_TIME42", 1);
    setenv("FO_AFTER_STARTUP_ID", "1", 1);
    FontConfigLoad load;
    load.start(2);
    char** last = environ;
    while (last[1])
        ++last;
    EXPECT_STREQ(*last, "DESKTOP_STARTUP_ID=fondral-1_TIME42");
    EXPECT_STREQ(std::getenv("FO_AFTER_STARTUP_ID"), "1");
    load.wait();
}
