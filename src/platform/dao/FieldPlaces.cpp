// Field places kept by the recordsets' shared names.
#include "FieldPlaces.h"

#include "Recordset.h"

namespace fo::dao {

const std::vector<int>& FieldPlaces::of(const Recordset& rs, const std::vector<QLatin1String>& names)
{
    const std::shared_ptr<FieldNames>& shared = rs.fieldNames();
    // Sharing the names' owner: the very names found with, still alive, so still those fields.
    if (shared && !m_for.owner_before(shared) && !shared.owner_before(m_for) && m_places.size() == names.size())
        return m_places;
    m_places.clear();
    for (QLatin1String name : names)
        m_places.push_back(rs.fieldIndex(name));
    m_for = shared;
    return m_places;
}

} // namespace fo::dao
