// The table of which window was opened by which.
#include "WindowTable.h"

namespace fo::core {

// Scans from entry 0, so the lowest free index is reused first. With all 101 entries taken it
// returns -1 and leaves the table as it was.
int WindowTable::allocate(WindowHandle opener, WindowHandle window, bool arrowKeys)
{
    for (int i = 0; i < Capacity; ++i) {
        if (m_entries[i].window)
            continue;
        // Recording a self-opener as none keeps a window out of its own childrenOf, so
        // hasOpenChild and chainFrom never see it as its own child.
        m_entries[i].opener = opener == window ? nullptr : opener;
        m_entries[i].window = window;
        m_entries[i].arrowKeys = arrowKeys;
        return i;
    }
    return -1;
}

void WindowTable::release(int index)
{
    // An index out of range, such as the -1 of a failed allocate, is ignored. Resetting to
    // WindowEntry {} frees the slot, because a null window marks it free.
    if (index >= 0 && index < Capacity)
        m_entries[index] = WindowEntry {};
}

int WindowTable::entryOf(WindowHandle window) const
{
    // Without this early return a null handle would match the first free entry, whose window is
    // null.
    if (!window)
        return -1;
    for (int i = 0; i < Capacity; ++i)
        if (m_entries[i].window == window)
            return i;
    return -1;
}

bool WindowTable::hasOpenChild(WindowHandle window) const
{
    return !childrenOf(window).isEmpty();
}

QList<WindowHandle> WindowTable::childrenOf(WindowHandle window) const
{
    QList<WindowHandle> children;
    // A null window would otherwise match every entry recorded with no opener, including
    // self-openers.
    if (!window)
        return children;
    for (const WindowEntry& e : m_entries)
        if (e.window && e.opener == window)
            children << e.window;
    return children;
}

QList<WindowHandle> WindowTable::chainFrom(WindowHandle window) const
{
    QList<WindowHandle> chain;
    WindowHandle current = window;
    // Bounded by the capacity: a cycle in the table must not hang the user interface.
    while (current && !chain.contains(current) && chain.size() <= Capacity) {
        chain << current;
        const QList<WindowHandle> next = childrenOf(current);
        // Only the child in the highest entry is followed. If A opened B in entry 3 and C in entry
        // 5, the chain is A, C, then C's own children.
        current = next.isEmpty() ? nullptr : next.last();
    }
    return chain;
}

int WindowTable::usedCount() const
{
    int n = 0;
    for (const WindowEntry& e : m_entries)
        n += e.window ? 1 : 0;
    return n;
}

} // namespace fo::core
