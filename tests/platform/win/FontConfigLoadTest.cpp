// fontconfig loaded beside the start: the owner never leaves its thread behind, however the
// program ends, and a second start or wait changes nothing.
#include "platform/win/FontConfigLoad.h"

#include <gtest/gtest.h>

using fo::win::FontConfigLoad;

TEST(FontConfigLoadTest, StartsOnceAndEndsWithItsOwnerWaitedForOrNot)
{
    {
        FontConfigLoad load;
        load.wait(); // never started
        EXPECT_FALSE(load.started());
        load.start();
        load.start();
        EXPECT_TRUE(load.started());
        load.wait();
        load.wait();
    }
    {
        // A program that ends before its first window (usage line, refused start) drops it running.
        FontConfigLoad load;
        load.start();
    }
    SUCCEED();
}
