// Marks of a list.
#include "ListMarks.h"

#include <QtEndian>
#include <algorithm>

namespace fo::lists {

// A bookmark is keyed by its first 8 bytes read little-endian, with shorter ones padded with
// zeros. Two bookmarks sharing those bytes count as the same row.
qint64 ListMarks::BkmToLong(const QByteArray& bookmark)
{
    QByteArray b = bookmark.left(8);
    b.append(QByteArray(8 - b.size(), '\0'));
    return qFromLittleEndian<qint64>(b.constData());
}

namespace {
bool before(const QByteArray& a, const QByteArray& b)
{
    return ListMarks::BkmToLong(a) < ListMarks::BkmToLong(b);
}
} // namespace

void ListMarks::clear(bool inverted)
{
    m_table.clear();
    m_inverted = inverted;
}

std::vector<QByteArray>::const_iterator ListMarks::find(const QByteArray& bookmark) const
{
    // The table stays sorted by that key, so lower_bound finds the first entry not below the
    // bookmark, and an equal key means a hit.
    auto it = std::lower_bound(m_table.begin(), m_table.end(), bookmark, before);
    if (it != m_table.end() && BkmToLong(*it) == BkmToLong(bookmark))
        return it;
    return m_table.end();
}

// In inverted mode an entry is an exception, so removing it marks the row and adding one unmarks
// it. unmarkOnly leaves a row alone whenever toggling would mean marking it.
ListMarks::Toggle ListMarks::toggle(const QByteArray& bookmark, bool unmarkOnly)
{
    auto it = find(bookmark);
    if (it != m_table.end()) {
        if (unmarkOnly && m_inverted)
            return Toggle::Unchanged;
        m_table.erase(it);
        return m_inverted ? Toggle::Marked : Toggle::Unmarked;
    }
    if (unmarkOnly && !m_inverted)
        return Toggle::Unchanged;
    // Capacity limits only new entries; removing an entry is always possible.
    if (int(m_table.size()) >= Capacity)
        return Toggle::Full;
    m_table.insert(std::lower_bound(m_table.begin(), m_table.end(), bookmark, before), bookmark);
    return m_inverted ? Toggle::Unmarked : Toggle::Marked;
}

bool ListMarks::isMarked(const QByteArray& bookmark) const
{
    return (find(bookmark) != m_table.end()) != m_inverted;
}

long ListMarks::count(long total) const
{
    if (!m_inverted)
        return long(m_table.size());
    // In inverted mode the marked rows are all the others, so the count is unknown while the total
    // is.
    return total < 0 ? -1 : total - long(m_table.size());
}

QByteArray ListMarks::first() const
{
    return m_table.empty() ? QByteArray() : m_table.front();
}
QByteArray ListMarks::last() const
{
    return m_table.empty() ? QByteArray() : m_table.back();
}

QByteArray ListMarks::next(const QByteArray& from) const
{
    auto it = std::upper_bound(m_table.begin(), m_table.end(), from, before);
    return it == m_table.end() ? QByteArray() : *it;
}

QByteArray ListMarks::previous(const QByteArray& from) const
{
    // lower_bound gives the first entry not below from, so the entry before it is the nearest one
    // strictly below.
    auto it = std::lower_bound(m_table.begin(), m_table.end(), from, before);
    return it == m_table.begin() ? QByteArray() : *(it - 1);
}

} // namespace fo::lists
