// The main heap's next megabytes backed by the system's large pages.
#pragma once

#include <cstddef>

namespace fo::win {

// The part of the heap advised for large pages; empty when the allocator or the system did not
// allow it (another allocator, a sanitizer, a tuned mmap threshold).
struct HeapLargePages {
    char* begin = nullptr;
    char* end = nullptr;

    bool empty() const { return begin == end; }
};

// On this kind of virtual machine each first touch of a 4 KB page costs tens of microseconds, and
// the start-up's few megabytes of heap (the windows' images, fonts, SQLite's caches) cost it more
// than its computing did. Called once at the start of main(), before any other thread: glibc's heap
// grows by about `bytes` at once, left untouched, and the system is advised to back it with 2 MB
// pages; blocks under `bytes` then come from that heap instead of mappings of their own, as glibc
// does by itself once such a block was freed. Later calls give the first call's range.
HeapLargePages PutHeapOnLargePages(std::size_t bytes);

// Whether the system's setting of transparent large pages ("always [madvise] never") lets an
// advised range have them: not when it reads "[never]" or cannot be read.
bool LargePagesOffered(const char* settingFile);

} // namespace fo::win
