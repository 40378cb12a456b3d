// Salted password hashes.
#include "app/users/PasswordHash.h"
#include "platform/win/LateLibrary.h"

#include <sodium.h>

#include <QByteArray>
#include <atomic>
#include <cstdlib>
#include <exception>

namespace fo::app {

namespace {
// -1 means the cost is not decided yet, and cost() settles it from the environment on first use.
std::atomic<int> g_cost{-1};

// Opened at the first password: the program starts without it.
struct Sodium {
    decltype(&::crypto_pwhash_str) hash = nullptr;
    decltype(&::crypto_pwhash_str_verify) verify = nullptr;
    bool ready = false;
};

win::LateLibrary& sodiumLibrary()
{
    // Static, so the library object is created once and shared by every call.
    static win::LateLibrary library(FO_SODIUM_FILE);
    return library;
}

const Sodium& sodium()
{
    // Resolved once on first use, and the outcome is kept for the rest of the run. If any lookup
    // throws, hash and verify stay null and ready stays false.
    static const Sodium loaded = [] {
        win::LateLibrary& library = sodiumLibrary();
        Sodium s;
        try {
            const auto init = win::lateFunction<decltype(&::sodium_init)>(library, "sodium_init");
            s.hash = win::lateFunction<decltype(&::crypto_pwhash_str)>(library, "crypto_pwhash_str");
            s.verify = win::lateFunction<decltype(&::crypto_pwhash_str_verify)>(library, "crypto_pwhash_str_verify");
            s.ready = init() >= 0;
        } catch (const std::exception&) {
            // Without the library no hash is made and none matches, as when its start-up fails.
        }
        return s;
    }();
    return loaded;
}

bool ready()
{
    // Short-circuit order matters: sodium() resolves functions only after the library is known to
    // be available.
    return sodiumLibrary().available() && sodium().ready;
}
} // namespace

void PasswordHash::setCost(Cost cost)
{
    g_cost = static_cast<int>(cost);
}

PasswordHash::Cost PasswordHash::cost()
{
    // On first use the environment is read. Concurrent first calls each compute the same value
    // before storing it.
    if (g_cost < 0) {
        const char* env = std::getenv("FO_PWHASH_COST");
        // Only the exact value "min" selects Minimum. Anything else, including "MIN", means
        // Interactive.
        g_cost = static_cast<int>(env && QByteArray(env) == "min" ? Cost::Minimum : Cost::Interactive);
    }
    return static_cast<Cost>(g_cost.load());
}

QString PasswordHash::hash(const QString& password)
{
    // An empty password or a missing library gives "", which callers treat as nothing to write.
    if (password.isEmpty() || !ready())
        return {};
    const QByteArray clear = password.toUtf8();
    const bool minimum = cost() == Cost::Minimum;
    // crypto_pwhash_STRBYTES holds the encoded hash with its terminating zero. The encoding is
    // ASCII, hence the Latin-1 conversion.
    char out[crypto_pwhash_STRBYTES];
    if (sodium().hash(out, clear.constData(), static_cast<unsigned long long>(clear.size()),
                          minimum ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          minimum ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return {};
    return QString::fromLatin1(out);
}

bool PasswordHash::available()
{
    return ready();
}

bool PasswordHash::isHash(const QString& stored)
{
    // Only the prefix is examined. Checking the hash itself is left to the library in verify.
    return stored.startsWith(QLatin1String("$argon2"));
}

bool PasswordHash::verify(const QString& stored, const QString& password)
{
    // An empty stored value matches only an empty typed password, and this holds even without the
    // library.
    if (stored.isEmpty())
        return password.isEmpty();
    if (!isHash(stored) || !ready())
        return false;
    const QByteArray hashText = stored.toLatin1();
    const QByteArray clear = password.toUtf8();
    return sodium().verify(hashText.constData(), clear.constData(),
                                    static_cast<unsigned long long>(clear.size()))
           == 0;
}

} // namespace fo::app
