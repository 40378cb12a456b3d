// Stopping the report output after an error or at shutdown.
#include "report/engine/PrintingControl.h"

#include "core/state/ProgramState.h"

#include <gtest/gtest.h>

using namespace fo::report;

namespace {

// Cleared first and last, so no abort state leaks between tests; while idle, aborting must not
// count as aborted.
TEST(PrintingControlTest, AbortClearsThePrintingFlagsAndIsHarmlessWhenIdle)
{
    fo::core::ProgramState& state = fo::core::programState();
    ClearAbort();
    AbortPrinting();
    EXPECT_FALSE(PrintingAborted());

    // Once a list print and one print level are active, the abort takes effect and resets both.
    state.listPrinting = true;
    state.printing = 1;
    AbortPrinting();
    EXPECT_TRUE(PrintingAborted());
    EXPECT_FALSE(state.listPrinting);
    EXPECT_EQ(state.printing, 0);
    ClearAbort();
}

} // namespace
