// Format patterns, dates and numbers typed by users: a text or a runtime error, never a crash.
#include "FuzzText.h"

#include "platform/vb/Conversions.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Format.h"
#include "platform/vb/Regional.h"
#include "platform/vb/RuntimeError.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fo::vb;
    // The pattern is the part before the first 0x01 and the value the part after it.
    const auto [pattern, value] = fofuzz::split(data, size);
    double number = 0;
    int64_t raw = 0;
    // With enough bytes, the same leading bytes are read once as a double and once as the raw
    // integer of a currency; shorter inputs leave both at zero.
    if (size >= sizeof number) {
        std::memcpy(&number, data, sizeof number);
        std::memcpy(&raw, data, sizeof raw);
    }
    // Each pattern meets the typed text, the input's bytes read as a number, date and currency,
    // the input size, null and two fixed values.
    const Variant values[] = {Variant(value), Variant(number), Variant(Date(number)), Variant(Currency::fromRaw(raw)),
                              Variant(int32_t(size)), Variant::null(), Variant(47.11), Variant(Date(37325.5))};
    for (const Variant& v : values) {
        // Each value is formatted with 0, 1 and 2, each passed as both of the last two arguments.
        for (int firstDay = 0; firstDay < 3; ++firstDay) {
            try {
                Format(v, pattern, Regional::current(), firstDay, firstDay);
            } catch (const RuntimeError&) {
            }
        }
    }
    // These two parsers run outside any try block, so any exception they throw ends the run as a
    // failure.
    parseDate(value);
    parseNumber(value, Regional::current());
    try {
        CDate(Variant(value));
    } catch (const RuntimeError&) {
    }
    try {
        CCur(Variant(value));
    } catch (const RuntimeError&) {
    }
    return 0;
}
