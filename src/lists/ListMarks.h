// The marks of a list: at most 500 bookmarks kept in bookmark order, or in inverted mode the
// exceptions to "every row marked".
#pragma once

#include <QByteArray>
#include <vector>

namespace fo::lists {

class ListMarks {
public:
    static constexpr int Capacity = 500;
    enum class Toggle { Marked, Unmarked, Full, Unchanged };

    static qint64 BkmToLong(const QByteArray& bookmark);

    void clear(bool inverted = false);
    bool inverted() const { return m_inverted; }
    // Every mark becomes an exception and every exception a mark.
    void invert() { m_inverted = !m_inverted; }
    // Toggles a row; unmarkOnly never marks. Full when the table has no room left.
    Toggle toggle(const QByteArray& bookmark, bool unmarkOnly = false);
    bool isMarked(const QByteArray& bookmark) const;
    // Entries of the table (marks, or exceptions in inverted mode).
    int entries() const { return int(m_table.size()); }
    // Marked rows among total (total -1: not yet known).
    long count(long total) const;
    bool any(long total) const { return count(total) != 0; }
    const std::vector<QByteArray>& table() const { return m_table; }
    // Marked entries in bookmark order around a bookmark; empty when none. Not for inverted mode.
    QByteArray first() const;
    QByteArray last() const;
    QByteArray next(const QByteArray& from) const;
    QByteArray previous(const QByteArray& from) const;

private:
    std::vector<QByteArray>::const_iterator find(const QByteArray& bookmark) const;
    std::vector<QByteArray> m_table;
    bool m_inverted = false;
};

} // namespace fo::lists
