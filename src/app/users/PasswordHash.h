// Passwords of SysUtil kept as salted one-way hashes (Argon2id through libsodium).
#pragma once

#include <QString>

namespace fo::app {

class PasswordHash {
public:
    // Interactive: the libsodium limits for a login. Minimum: for test suites only, chosen
    // through setCost or the environment variable "FO_PWHASH_COST" = "min".
    enum class Cost { Interactive, Minimum };
    static void setCost(Cost cost);
    static Cost cost();

    // The stored form of a password; an empty password stays empty (no password). "" also when
    // the hashing failed (out of memory): callers then write nothing.
    static QString hash(const QString& password);
    static bool isHash(const QString& stored);
    // False on a station without the hashing library: no password can be set or checked there.
    static bool available();
    // A stored hash against a typed password; an empty stored value matches only an empty one.
    static bool verify(const QString& stored, const QString& password);
    // Size of the field that holds a hash.
    static constexpr int StoredSize = 128;
};

} // namespace fo::app
