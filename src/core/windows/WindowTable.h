// The table of which window was opened by which: openers stay disabled while their window is open.
#pragma once

#include <QList>

namespace fo::core {

// Windows are known by an opaque handle (the window object's address); 0 is none.
using WindowHandle = const void*;

struct WindowEntry {
    WindowHandle opener = nullptr;
    WindowHandle window = nullptr; // nullptr: the entry is free
    bool arrowKeys = false;        // the input fields' arrow handling before the window opened
};

class WindowTable {
public:
    // 101 windows can be open from other windows at once, as the original allowed.
    static constexpr int Capacity = 101;

    // The index of the entry taken, -1 when every entry is in use. An opener equal to the
    // window itself is recorded as none.
    int allocate(WindowHandle opener, WindowHandle window, bool arrowKeys);
    void release(int index);
    const WindowEntry& entry(int index) const { return m_entries[index]; }

    // The entry of a window, -1 when it has none.
    int entryOf(WindowHandle window) const;
    // True when an entry names the window as its opener: the window has an open child.
    bool hasOpenChild(WindowHandle window) const;
    // The windows opened from this one, in entry order.
    QList<WindowHandle> childrenOf(WindowHandle window) const;
    // The window and the windows opened from it in turn, the last opened at the end.
    QList<WindowHandle> chainFrom(WindowHandle window) const;
    int usedCount() const;

private:
    WindowEntry m_entries[Capacity];
};

} // namespace fo::core
