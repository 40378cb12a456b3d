// A library opened at its first use gives its functions, and says which library or function the
// system lacks instead of leaving a null address to call.
#include "platform/win/LateLibrary.h"

#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

using namespace fo::win;

namespace {

TEST(LateLibraryTest, GivesTheFunctionAndNamesWhatIsMissing)
{
    LateLibrary maths("libm.so.6");
    const auto cosine = lateFunction<double (*)(double)>(maths, "cos");
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(lateFunction<double (*)(double)>(maths, "cos"), cosine);

    struct Case {
        const char* name;
        const char* library;
        const char* function;
        const char* named;
    };
    const Case cases[] = {
        { "absent library", "libfo-absent.so.1", "cos", "libfo-absent.so.1" },
        { "absent function", "libm.so.6", "fo_absent_function", "fo_absent_function" },
    };
    for (const Case& c : cases) {
        LateLibrary library(c.library);
        // Asked twice: a library that failed to open fails the same way, it is not retried as open.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                library.symbol(c.function);
                ADD_FAILURE() << c.name << ": no error";
            } catch (const std::runtime_error& error) {
                EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << c.name << ": " << error.what();
            }
        }
    }
}

} // namespace
