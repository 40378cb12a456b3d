// The `Data` bytes of a parameter set, as a library or another company hands them over: a
// layout or a French reason, never a crash.
#include "FuzzText.h"
#include "report/layouts/LayoutData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fofuzz::bytes(data, size);
    for (int version = 3; version <= 7; ++version) {
        fo::report::EditionLayout layout;
        fo::report::LayoutData::read(bytes, version, layout);
    }
    return 0;
}
