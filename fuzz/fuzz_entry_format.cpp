// Entry formats as the windows' definitions and users' parameters give them, and typed texts
// checked against them.
#include "FuzzText.h"

#include "platform/forms/EntryFormat.h"
#include "platform/vb/RuntimeError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using fo::forms::EntryFormat;
    // The bytes before the first 0x01 become the format and the rest the typed text; without a
    // 0x01 the typed text is empty.
    const auto [format, typed] = fofuzz::split(data, size);
    // The first byte also picks a field type from 0 to 5, and an empty input uses 0.
    const int typeChamp = size > 0 ? data[0] % 6 : 0;
    for (const EntryFormat& f : {EntryFormat::parseParam(format), EntryFormat::parseShort(typeChamp, format),
                                 EntryFormat::parse(typeChamp, QString(), format)}) {
        try {
            f.errorText();
            const auto checked = f.check(typed);
            f.display(checked.value);
            f.applyCase(typed);
            // At most the first 64 characters are offered, each with the text before it and its
            // position, which bounds the work per input.
            for (int i = 0; i < typed.size() && i < 64; ++i)
                f.acceptChar(typed[i], typed.left(i), i);
        } catch (const fo::vb::RuntimeError&) {
        }
    }
    return 0;
}
