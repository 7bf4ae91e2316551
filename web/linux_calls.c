/* Three Linux calls that Emscripten's C library leaves out, for the safe save in the page's file
   system (memory). Reserving room is refused as by a file system that cannot reserve it (the save
   then says so, as natively), the random names come from the browser's random numbers, and a copy
   between files is refused as by a kernel without it (the save then reads and writes). */
#include <errno.h>
#include <stddef.h>
#include <sys/types.h>
#include <unistd.h>

int fallocate(int fd, int mode, off_t offset, off_t length)
{
    (void)fd;
    (void)mode;
    (void)offset;
    (void)length;
    errno = EOPNOTSUPP;
    return -1;
}

ssize_t copy_file_range(int in, off_t* in_offset, int out, off_t* out_offset, size_t length, unsigned flags)
{
    (void)in;
    (void)in_offset;
    (void)out;
    (void)out_offset;
    (void)length;
    (void)flags;
    errno = ENOSYS;
    return -1;
}

ssize_t getrandom(void* buffer, size_t length, unsigned flags)
{
    (void)flags;
    unsigned char* bytes = buffer;
    for (size_t done = 0; done < length;) {
        const size_t piece = length - done < 256 ? length - done : 256;
        if (getentropy(bytes + done, piece) != 0) {
            return done > 0 ? (ssize_t)done : -1;
        }
        done += piece;
    }
    return (ssize_t)length;
}
