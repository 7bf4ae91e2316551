/* Two Linux calls that Emscripten's C library leaves out, for the safe save in the page's file
   system (memory). Reserving room is refused as by a file system that cannot reserve it (the save
   then says so, as natively), and the random names come from the browser's random numbers. */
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
