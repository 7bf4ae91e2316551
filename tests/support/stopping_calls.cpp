// Preloaded into a program by the tests (LD_PRELOAD): stops it right after one of its renameat or
// unlinkat calls, as a kill or a slow disk would stop it there, so that a test sees what the next
// command, or another one meanwhile, makes of that moment.
//   STOP_AFTER=renameat:N     after the Nth renameat that succeeds
//   STOP_AFTER=unlinkat:NAME  after the unlinkat that removes a file of that name (its last part)
//   STOP_HOW=kill             the program is killed then (SIGKILL)
//   STOP_HOW=hold             it writes one byte to the descriptor STOP_TELL_FD, and goes on once it
//                             reads one from STOP_WAIT_FD (or that is closed); it ends with exit
//                             code 120 where either descriptor fails
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

int renames = 0;
bool stopped = false;

int descriptor(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr ? std::atoi(value) : -1;
}

void stop()
{
    stopped = true;
    const char* how = std::getenv("STOP_HOW");
    if (how != nullptr && std::strcmp(how, "kill") == 0) {
        raise(SIGKILL);
    }
    // A descriptor that is not what the test gave ends the program, so that no hold goes unnoticed.
    constexpr int not_held = 120;
    const char byte = 's';
    if (write(descriptor("STOP_TELL_FD"), &byte, 1) != 1) {
        _exit(not_held);
    }
    char answer = 0;
    ssize_t got = 0;
    while ((got = read(descriptor("STOP_WAIT_FD"), &answer, 1)) < 0 && errno == EINTR) {
    }
    if (got < 0) {
        _exit(not_held);
    }
}

// The part of STOP_AFTER after "call:", when it names this call; else null.
const char* stop_after(const char* call)
{
    const char* value = std::getenv("STOP_AFTER");
    const std::size_t length = std::strlen(call);
    if (stopped || value == nullptr || std::strncmp(value, call, length) != 0 || value[length] != ':') {
        return nullptr;
    }
    return value + length + 1;
}

}  // namespace

extern "C" int renameat(int old_folder, const char* old_path, int new_folder, const char* new_path)
{
    using Renameat = int (*)(int, const char*, int, const char*);
    static const auto real = reinterpret_cast<Renameat>(dlsym(RTLD_NEXT, "renameat"));
    const int result = real(old_folder, old_path, new_folder, new_path);
    const int error = errno;
    if (const char* count = stop_after("renameat"); count != nullptr && result == 0 && ++renames == std::atoi(count)) {
        stop();
    }
    errno = error;
    return result;
}

extern "C" int unlinkat(int folder, const char* path, int flags)
{
    using Unlinkat = int (*)(int, const char*, int);
    static const auto real = reinterpret_cast<Unlinkat>(dlsym(RTLD_NEXT, "unlinkat"));
    const int result = real(folder, path, flags);
    const int error = errno;
    if (const char* name = stop_after("unlinkat"); name != nullptr && result == 0) {
        const char* slash = std::strrchr(path, '/');
        if (std::strcmp(slash != nullptr ? slash + 1 : path, name) == 0) {
            stop();
        }
    }
    errno = error;
    return result;
}
