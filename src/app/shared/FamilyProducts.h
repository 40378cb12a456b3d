// The other products of the family whose running programs hold entries in the task file.
#pragma once

#include <QString>

namespace fo::app {

struct FamilyProduct {
    const char* prefix; // four capitals and "_", the start of the product's station identifiers
    const char* name;
};

class FamilyProducts {
public:
    // The product of a station identifier: longer than 5 characters and beginning with a known
    // prefix; null otherwise.
    static const FamilyProduct* ofIdentifier(const QString& identifier);
};

} // namespace fo::app
