// For the life of a test, every library opened at first use is taken as missing from the station.
#pragma once

#include "platform/win/LateLibrary.h"

namespace fotest {

struct MissingLibraries {
    MissingLibraries() { fo::win::LateLibrary::setMissingForTests(true); }
    ~MissingLibraries() { fo::win::LateLibrary::setMissingForTests(false); }
    MissingLibraries(const MissingLibraries&) = delete;
    MissingLibraries& operator=(const MissingLibraries&) = delete;
};

} // namespace fotest
