// The terminal taken over and given back, also from a signal handler: the screen's escape
// sequences, the wake of the key wait, and the handlers of stops, ends, continues and resizes.
#include "terminal_taken.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "terminal_output_capture.h"

namespace {

constexpr const char* take_sequence = "\x1b[?1049h\x1b[?25l\x1b[?7l";     // alternate screen, no cursor, no wrap
// The alternate screen is cleared before it is left: a terminal resized while it was up may carry
// rows of it over onto the shell's screen (tmux does where it is left larger than it was).
constexpr const char* give_back_sequence = "\x1b[0m\x1b[H\x1b[2J\x1b[?7h\x1b[?25h\x1b[?1049l";

}  // namespace

TakenTerminal taken_terminal;

static_assert(std::atomic<int>::is_always_lock_free);

void write_whole(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t done = write(fd, data, size);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
}

void write_whole(int fd, const char* text) { write_whole(fd, text, std::strlen(text)); }

void wake_key_wait()
{
    if (taken_terminal.wake_write >= 0) {
        char c = 0;
        ssize_t ignored = write(taken_terminal.wake_write, &c, 1);
        (void)ignored;
    }
}

void take_screen()
{
    write_whole(taken_terminal.tty, take_sequence);
    taken_terminal.screen_taken = 1;
}

void release_screen()
{
    if (taken_terminal.screen_taken) {
        write_whole(taken_terminal.tty, give_back_sequence);
        taken_terminal.screen_taken = 0;
    }
}

void give_back_on_signal(bool for_good)
{
    if (for_good && stop_drain_on_signal()) {
        take_rest_of_pipes();
    }
    release_screen();
    if (for_good) {
        release_output();
    }
}

void take_again_on_signal()
{
    take_screen();
    taken_terminal.redraw_all.store(1);
    wake_key_wait();  // the screen is blank now: draw it again
}

void redraw_on_resize(int)
{
    int saved_errno = errno;
    taken_terminal.redraw_all.store(1);
    wake_key_wait();
    errno = saved_errno;
}
