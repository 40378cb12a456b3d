// The in-memory store of window positions.
#include "WindowPositionStore.h"

namespace fo::core {

QString MemoryWindowPositionStore::key(const QString& station, const QString& windowName)
{
    // Names compare without regard to case, as the table's index does.
    return station + QLatin1Char('\x1f') + positionName(windowName).toUpper();
}

std::optional<QRect> MemoryWindowPositionStore::load(const QString& station, const QString& windowName)
{
    const auto it = m_rows.constFind(key(station, windowName));
    if (it == m_rows.constEnd())
        return std::nullopt;
    return *it;
}

bool MemoryWindowPositionStore::save(const QString& station, const QString& windowName, const QRect& twips)
{
    m_rows.insert(key(station, windowName), twips);
    return true;
}

} // namespace fo::core
