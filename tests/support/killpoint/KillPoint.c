/* Preloaded into a test's child process: once armed, the process kills itself with SIGKILL right
 * after its K-th file operation (FO_KILL_AFTER=K): a write, flush, rename, truncation or removal
 * of a regular file. Armed by the child (fo_killpoint_arm) just before the operation under test,
 * so that its set-up is never counted; fo_killpoint_kinds says what it made, one letter each. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static int armed;
static long counted;
static long killAfter;
static char kinds[1 << 16];

void fo_killpoint_arm(void)
{
    const char* k = getenv("FO_KILL_AFTER");
    killAfter = k ? atol(k) : 0;
    counted = 0;
    armed = 1;
}

const char* fo_killpoint_kinds(void)
{
    armed = 0;
    return kinds;
}

static void done(char kind)
{
    if (!armed)
        return;
    if (counted < (long)sizeof kinds - 1)
        kinds[counted] = kind;
    ++counted;
    if (killAfter > 0 && counted == killAfter)
        kill(getpid(), SIGKILL);
}

static int regular(int fd)
{
    struct stat st;
    return armed && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

#define NEXT(name) \
    static __typeof__(name)* next; \
    if (!next) \
        next = (__typeof__(name)*)dlsym(RTLD_NEXT, #name)

ssize_t write(int fd, const void* buf, size_t n)
{
    NEXT(write);
    const ssize_t r = next(fd, buf, n);
    if (r > 0 && regular(fd))
        done('w');
    return r;
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at)
{
    NEXT(pwrite);
    const ssize_t r = next(fd, buf, n, at);
    if (r > 0 && regular(fd))
        done('w');
    return r;
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t at)
{
    NEXT(pwrite64);
    const ssize_t r = next(fd, buf, n, at);
    if (r > 0 && regular(fd))
        done('w');
    return r;
}

ssize_t writev(int fd, const struct iovec* v, int count)
{
    NEXT(writev);
    const ssize_t r = next(fd, v, count);
    if (r > 0 && regular(fd))
        done('w');
    return r;
}

/* Writes through stdio (the archive library writes its archives so) reach the file through
 * glibc's own write, which no preloaded write sees: each fwrite counts, and a flush or a close
 * that writes what was buffered. The standard streams are never counted. */
static int regularStream(FILE* f)
{
    if (!f || !armed)
        return 0;
    const int fd = fileno(f);
    return fd > 2 && regular(fd);
}

size_t fwrite(const void* p, size_t size, size_t n, FILE* f)
{
    NEXT(fwrite);
    const size_t r = next(p, size, n, f);
    if (r > 0 && regularStream(f))
        done('w');
    return r;
}

int fflush(FILE* f)
{
    NEXT(fflush);
    const int pending = regularStream(f) && __fpending(f) > 0;
    const int r = next(f);
    if (r == 0 && pending)
        done('w');
    return r;
}

int fclose(FILE* f)
{
    NEXT(fclose);
    const int pending = regularStream(f) && __fpending(f) > 0;
    const int r = next(f);
    if (r == 0 && pending)
        done('w');
    return r;
}

int fsync(int fd)
{
    NEXT(fsync);
    const int r = next(fd);
    if (r == 0 && armed)
        done('s');
    return r;
}

int fdatasync(int fd)
{
    NEXT(fdatasync);
    const int r = next(fd);
    if (r == 0 && armed)
        done('s');
    return r;
}

int ftruncate(int fd, off_t length)
{
    NEXT(ftruncate);
    const int r = next(fd, length);
    if (r == 0 && armed)
        done('t');
    return r;
}

int ftruncate64(int fd, off64_t length)
{
    NEXT(ftruncate64);
    const int r = next(fd, length);
    if (r == 0 && armed)
        done('t');
    return r;
}

int truncate(const char* path, off_t length)
{
    NEXT(truncate);
    const int r = next(path, length);
    if (r == 0 && armed)
        done('t');
    return r;
}

int rename(const char* from, const char* to)
{
    NEXT(rename);
    const int r = next(from, to);
    if (r == 0 && armed)
        done('r');
    return r;
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    NEXT(renameat);
    const int r = next(fromDir, from, toDir, to);
    if (r == 0 && armed)
        done('r');
    return r;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
    NEXT(renameat2);
    const int r = next(fromDir, from, toDir, to, flags);
    if (r == 0 && armed)
        done('r');
    return r;
}

int unlink(const char* path)
{
    NEXT(unlink);
    const int r = next(path);
    if (r == 0 && armed)
        done('u');
    return r;
}

int unlinkat(int dir, const char* path, int flags)
{
    NEXT(unlinkat);
    const int r = next(dir, path, flags);
    if (r == 0 && armed)
        done('u');
    return r;
}
