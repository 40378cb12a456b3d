// The main heap's next megabytes backed by the system's large pages.
#include "platform/win/HeapLargePages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FO_HEAP_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FO_HEAP_SANITIZED 1
#endif

namespace fo::win {

namespace {

// Keeps the compiler from dropping a block that is allocated and freed unused.
void keep(void* block)
{
    asm volatile("" : : "g"(block) : "memory");
}

HeapLargePages advise(std::size_t bytes)
{
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE) && !defined(FO_HEAP_SANITIZED)
    constexpr std::uintptr_t largePage = 2u << 20;
    if (bytes < 2 * largePage)
        return {};
    // madvise succeeds even where the system gives no large pages: the heap would then keep its
    // freed blocks for nothing.
    if (!LargePagesOffered("/sys/kernel/mm/transparent_hugepage/enabled"))
        return {};
    // A mapped block freed raises glibc's mmap threshold to its size (and its trim threshold to
    // twice that): the next blocks under it come from the heap, which keeps them once freed.
    void* mapped = std::malloc(bytes + largePage);
    keep(mapped);
    std::free(mapped);
    char* block = static_cast<char*>(std::malloc(bytes));
    if (!block)
        return {};
    const auto first = reinterpret_cast<std::uintptr_t>(block);
    // Mapped after all (a threshold fixed by the environment): nothing to advise.
    if (static_cast<char*>(sbrk(0)) < block + bytes) {
        std::free(block);
        return {};
    }
    // Advised before anything is written in it: a 2 MB range one small page of which is already
    // mapped keeps small pages.
    const std::uintptr_t begin = (first + 64 + largePage - 1) & ~(largePage - 1);
    const std::uintptr_t end = (first + bytes) & ~(largePage - 1);
    if (end <= begin || madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE) != 0) {
        std::free(block);
        return {};
    }
    // The block shrunk in place to end where the advised range begins: the rest goes back to the
    // heap's top, which gives the next blocks from there. The head stays allocated for good so
    // that the small pages already mapped below the range are not handed out again in it; only
    // its first page was ever written.
    void* head = std::realloc(block, begin - first + sizeof(std::size_t));
    keep(head);
    // A trim threshold fixed by the environment gives the freed rest back to the system at once:
    // the range is no longer the heap's.
    if (static_cast<char*>(sbrk(0)) < reinterpret_cast<char*>(end))
        return {};
    return { reinterpret_cast<char*>(begin), reinterpret_cast<char*>(end) };
#else
    (void)bytes;
    return {};
#endif
}

} // namespace

bool LargePagesOffered(const char* settingFile)
{
#if defined(__GLIBC__)
    const int fd = ::open(settingFile, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[128] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    return n > 0 && !std::strstr(text, "[never]");
#else
    (void)settingFile;
    return false;
#endif
}

HeapLargePages PutHeapOnLargePages(std::size_t bytes)
{
    static const HeapLargePages advised = advise(bytes);
    return advised;
}

} // namespace fo::win
