// Random texts and patterns through the parsers and Format: no crash, only the runtime's errors.
#include "VbPrinters.h"

#include "platform/vb/DateTime.h"
#include "platform/vb/Format.h"
#include "platform/vb/RuntimeError.h"

#include <gtest/gtest.h>

#include <random>

using namespace fo::vb;

namespace {

// Draws a length from 0 to maxLength inclusive, then picks that many characters uniformly from
// alphabet, so empty inputs are tried too. The alphabet must not be empty, or the pick range would
// be 0 to -1.
QString randomText(std::mt19937& rng, const QString& alphabet, int maxLength)
{
    std::uniform_int_distribution<int> length(0, maxLength);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(alphabet.size()) - 1);
    QString s;
    for (int n = length(rng); n > 0; --n)
        s += alphabet[pick(rng)];
    return s;
}

} // namespace

TEST(Robustness, RandomInputsNeverCrash)
{
    // A fixed seed makes every run draw the same 20000 inputs, so a failure repeats.
    std::mt19937 rng(20011225);
    const QString numberChars = QStringLiteral("0123456789 ,.-+eEdD&HhOo()€\u00a0x");
    const QString dateChars = QStringLiteral("0123456789/-.:, janvierdécAMPpm");
    const QString patternChars = QStringLiteral("0#,.;%E+-\\\"dmyhnswqct/:@&<>!Aa ");
    const Variant values[] = {Variant(), Variant::null(), Variant(0.0), Variant(-1234.5678), Variant(1e300),
                              Variant(Currency::min()), Variant(int16_t(-32768)), Variant(Date(-657434)),
                              Variant(Date(2958465.99)), Variant("abc"), Variant("12,5"), Variant(true)};
    for (int i = 0; i < 20000; ++i) {
        const QString number = randomText(rng, numberChars, 12);
        (void)parseNumber(number);
        (void)Currency::parse(number);
        (void)Val(number);
        (void)parseDate(randomText(rng, dateChars, 20));
        const QString pattern = randomText(rng, patternChars, 14);
        for (const Variant& v : values) {
            // Format may reject a value or pattern only with RuntimeError; any other exception
            // escapes this try and fails the test. The parser calls above are not wrapped at all,
            // so they must not throw.
            try {
                (void)Format(v, pattern);
            } catch (const RuntimeError&) {
            }
        }
    }
}
