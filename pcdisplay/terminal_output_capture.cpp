// What standard output and standard error get while the picture is up: the pipes they go into, the
// drain thread that keeps what comes in memory (ringing the bells in it, leaving the last line of
// standard error for the status row), and the writing out of it all once the terminal is given back.
#include "terminal_output_capture.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <string_view>
#include <unistd.h>

#include "status_line.h"
#include "terminal_taken.h"

namespace {

constexpr char bell = 7;

// How much of each of standard output and standard error is kept while the picture is up: far more
// than the programs' messages ever come to, and still a bound on what a program that writes without
// end can take. What comes after it is counted, not kept: the first messages tell what went wrong.
constexpr std::size_t held_stream_size = std::size_t{1} << 20;

// At most this many reads of a pipe when what it still holds is taken at the end, so that a child
// that keeps writing into it cannot hold the program up.
constexpr int last_reads = 1024;

// What standard output or standard error gets while the picture is up. The stream goes into a pipe,
// and whoever takes from the pipe (the drain thread, and once it has stopped whoever gives the
// terminal back) fills kept and then publishes kept_size, so that a signal handler can write out
// kept_size bytes at any time.
struct HeldStream {
    int real = -1;                             // where the stream went before; -1: not held
    int pipe_read = -1;                        // the pipe's end that is taken from, non-blocking
    char* kept = nullptr;                      // held_stream_size bytes, allocated beforehand
    std::atomic<std::size_t> kept_size{0};     // bytes of kept filled, their bells rung already
    std::atomic<std::uint64_t> left_out{0};    // bytes that came once kept was full
};

static_assert(std::atomic<std::size_t>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free &&
              std::atomic<int>::is_always_lock_free);

// The streams held and the thread that drains them, also for a signal handler.
struct HeldOutput {
    HeldStream held[2];                        // standard output, standard error
    pthread_t drain{};                         // the thread that takes from the pipes
    std::atomic<int> draining{0};              // it runs
    int drain_wake[2] = {-1, -1};              // tells it to end
    std::atomic<int> drain_stop{0};            // it may take nothing more
    std::atomic<int> drain_busy{0};            // it is taking a piece now
    std::atomic<int> output_captured{0};
    // The last line standard error got while the picture is up, which the drain thread leaves here
    // for the key wait to show; never touched by a signal handler.
    std::mutex status_mutex;
    std::string status;
    std::atomic<int> status_fresh{0};          // the key wait draws the status row again
};

HeldOutput capture;

enum class PipeRead { more, empty, ended };

// Takes what the pipe of a held stream has now into its memory (what does not fit is counted) and
// rings the bells in it on the terminal at once; the lines in it go to lines, when there is one.
// Signal-safe when lines is null; one caller at a time.
PipeRead take_from_pipe(HeldStream& stream, LastLine* lines = nullptr)
{
    char spill[4096];
    std::size_t kept = stream.kept_size.load(std::memory_order_relaxed);
    bool room = kept < held_stream_size;
    char* into = room ? stream.kept + kept : spill;
    ssize_t got = read(stream.pipe_read, into, room ? held_stream_size - kept : sizeof spill);
    if (got < 0) {
        return errno == EAGAIN || errno == EINTR ? PipeRead::empty : PipeRead::ended;
    }
    if (got == 0) {
        return PipeRead::ended;
    }
    for (ssize_t i = 0; i < got; ++i) {
        if (into[i] == bell) {
            write_whole(taken_terminal.tty, &bell, 1);
        }
    }
    if (lines != nullptr && lines->take(std::string_view(into, static_cast<std::size_t>(got)))) {
        {
            std::lock_guard<std::mutex> lock(capture.status_mutex);
            capture.status = lines->last();
        }
        capture.status_fresh.store(1);
        wake_key_wait();
    }
    if (room) {
        stream.kept_size.store(kept + static_cast<std::size_t>(got), std::memory_order_release);
    } else {
        stream.left_out.fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
    }
    return PipeRead::more;
}

// The drain thread: takes from the pipes whatever comes, so that a program writing more than a pipe
// holds never waits, until it is told to end. Runs with every signal blocked.
void* drain_held_output(void*)
{
    bool open[2] = {capture.held[0].pipe_read >= 0, capture.held[1].pipe_read >= 0};
    LastLine error_lines;   // of standard error, for the status row
    for (;;) {
        pollfd fds[3] = {{capture.drain_wake[0], POLLIN, 0}};
        int stream_of[3] = {-1, -1, -1};
        nfds_t count = 1;
        for (int i = 0; i < 2; ++i) {
            if (open[i]) {
                stream_of[count] = i;
                fds[count++] = {capture.held[i].pipe_read, POLLIN, 0};
            }
        }
        if (poll(fds, count, -1) < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return nullptr;
        }
        if (fds[0].revents != 0) {
            return nullptr;
        }
        for (nfds_t k = 1; k < count; ++k) {
            if (fds[k].revents == 0) {
                continue;
            }
            // A signal handler that gives the terminal back sets drain_stop, then waits while
            // drain_busy: either it sees this piece under way, or this thread sees the stop.
            capture.drain_busy.store(1);
            if (capture.drain_stop.load() != 0) {
                capture.drain_busy.store(0);
                return nullptr;
            }
            PipeRead read = take_from_pipe(capture.held[stream_of[k]], stream_of[k] == 1 ? &error_lines : nullptr);
            capture.drain_busy.store(0);
            if (read == PipeRead::ended) {
                open[stream_of[k]] = false;
            }
        }
    }
}

// The decimal digits of n, written backwards from end; returns where they start. Signal-safe.
char* decimal(std::uint64_t n, char* end)
{
    do {
        *--end = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    return end;
}

// Writes what a stream held to fd: the bells left out, for they have rung already, and then, when
// there was more than was kept, a line that says how much. Signal-safe.
void write_held(const HeldStream& stream, int fd)
{
    std::size_t size = stream.kept_size.load(std::memory_order_acquire);
    std::size_t start = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (stream.kept[i] == bell) {
            write_whole(fd, stream.kept + start, i - start);
            start = i + 1;
        }
    }
    write_whole(fd, stream.kept + start, size - start);

    std::uint64_t more = stream.left_out.load(std::memory_order_relaxed);
    if (more == 0) {
        return;
    }
    if (size > 0 && stream.kept[size - 1] != '\n') {
        write_whole(fd, "\n");
    }
    char digits[24];
    char* end = digits + sizeof digits;
    char* first = decimal(more, end);
    write_whole(fd, "[");
    write_whole(fd, first, static_cast<std::size_t>(end - first));
    write_whole(fd, " more bytes written while the picture was shown are left out]\n");
}

// Sends the stream of fd, where it goes to a terminal, into a pipe of its own, with its memory
// allocated beforehand; true, with the pipe's end to write into, when it is held.
bool hold_stream(HeldStream& stream, int fd, int& pipe_write)
{
    if (isatty(fd) == 0) {
        return false;
    }
    auto* kept = new (std::nothrow) char[held_stream_size];
    int ends[2];
    if (kept == nullptr || pipe2(ends, O_CLOEXEC) != 0) {
        delete[] kept;
        return false;
    }
    int real = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (real < 0 || fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0) {
        if (real >= 0) {
            close(real);
        }
        close(ends[0]);
        close(ends[1]);
        delete[] kept;
        return false;
    }
    stream.real = real;
    stream.pipe_read = ends[0];
    stream.kept = kept;
    pipe_write = ends[1];
    return true;
}

}  // namespace

void capture_output()
{
    std::fflush(stdout);
    std::fflush(stderr);
    int pipe_write[2] = {-1, -1};
    bool any = false;
    for (int i = 0; i < 2; ++i) {
        any = hold_stream(capture.held[i], STDOUT_FILENO + i, pipe_write[i]) || any;
    }

    // The thread starts with every signal blocked, as they are here.
    capture.drain_stop.store(0);
    capture.drain_busy.store(0);
    if (any && (pipe2(capture.drain_wake, O_CLOEXEC) != 0 ||
                pthread_create(&capture.drain, nullptr, drain_held_output, nullptr) != 0)) {
        any = false;
    }
    if (!any) {
        for (int i = 0; i < 2; ++i) {
            if (pipe_write[i] >= 0) {
                close(pipe_write[i]);
                close(capture.held[i].real);
                capture.held[i].real = -1;
            }
        }
        free_held_output();
        return;
    }
    capture.draining.store(1);
    for (int i = 0; i < 2; ++i) {
        if (pipe_write[i] >= 0) {
            dup2(pipe_write[i], STDOUT_FILENO + i);
            close(pipe_write[i]);
        }
    }
    capture.output_captured.store(1);
}

void flush_into_held_output()
{
    if (capture.output_captured.load() != 0) {
        std::fflush(stdout);
        std::fflush(stderr);
    }
}

void end_drain_thread()
{
    if (capture.draining.load() == 0) {
        return;
    }
    capture.drain_stop.store(1);
    char c = 0;
    ssize_t ignored = write(capture.drain_wake[1], &c, 1);
    (void)ignored;
    pthread_join(capture.drain, nullptr);
    capture.draining.store(0);
}

bool stop_drain_on_signal()
{
    if (capture.draining.load() == 0) {
        return true;
    }
    capture.drain_stop.store(1);
    for (int waits = 0; capture.drain_busy.load() != 0; ++waits) {
        if (waits == 100) {
            return false;  // a second, and still ringing a bell: the terminal takes nothing
        }
        poll(nullptr, 0, 10);
    }
    return true;
}

void take_rest_of_pipes()
{
    if (capture.output_captured.load() == 0) {
        return;
    }
    for (HeldStream& stream : capture.held) {
        if (stream.real < 0) {
            continue;
        }
        for (int reads = 0; reads < last_reads && take_from_pipe(stream) == PipeRead::more; ++reads) {
        }
    }
}

void release_output()
{
    if (capture.output_captured.exchange(0) == 0) {
        return;
    }
    for (int i = 0; i < 2; ++i) {
        HeldStream& stream = capture.held[i];
        if (stream.real < 0) {
            continue;
        }
        dup2(stream.real, STDOUT_FILENO + i);
        close(stream.real);
        stream.real = -1;
        write_held(stream, STDOUT_FILENO + i);
    }
}

void free_held_output()
{
    for (HeldStream& stream : capture.held) {
        if (stream.pipe_read >= 0) {
            close(stream.pipe_read);
        }
        stream.pipe_read = -1;
        delete[] stream.kept;
        stream.kept = nullptr;
        stream.kept_size.store(0);
        stream.left_out.store(0);
    }
    for (int& fd : capture.drain_wake) {
        if (fd >= 0) {
            close(fd);
        }
        fd = -1;
    }
}

std::string held_status_line()
{
    std::lock_guard<std::mutex> lock(capture.status_mutex);
    return capture.status;
}

bool status_line_fresh() { return capture.status_fresh.exchange(0) != 0; }

void clear_held_status_line()
{
    std::lock_guard<std::mutex> lock(capture.status_mutex);
    capture.status.clear();
    capture.status_fresh.store(0);
}
