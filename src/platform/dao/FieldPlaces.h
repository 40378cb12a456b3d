// The places of a fixed list of field names in a recordset's fields, found by name once for all
// the recordsets that share their fields rather than at every row written or read.
#pragma once

#include <QLatin1String>
#include <memory>
#include <vector>

namespace fo::dao {

class FieldNames;
class Recordset;

class FieldPlaces {
public:
    // The place of each name of the list, in its order; -1 for a name the fields lack, at which a
    // value raises as the name would. The list must be the same at every call.
    const std::vector<int>& of(const Recordset& rs, const std::vector<QLatin1String>& names);

private:
    std::weak_ptr<FieldNames> m_for;
    std::vector<int> m_places;
};

} // namespace fo::dao
