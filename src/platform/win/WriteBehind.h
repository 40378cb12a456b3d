// Starts a file's written bytes on their way to the medium while the writer makes the next ones,
// so that the flush at the end waits for the last part only.
#pragma once

#ifdef __linux__
#include <fcntl.h>
#endif

namespace fo::win {

// A hint only, for the whole file: the pages already on their way are left alone, and the caller's
// fsync still decides that the file is on the medium.
inline void StartWriteBehind(int fd)
{
#ifdef __linux__
    if (fd >= 0)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
#endif
}

} // namespace fo::win
