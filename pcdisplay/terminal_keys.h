// Keys from a text terminal: the bytes it sends turned into PC keystrokes, read without echo.
#pragma once

#include "keys.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// How long the rest of an escape sequence may take to arrive before a lone ESC counts as the ESC key.
inline constexpr int escape_wait_ms = 100;

// The first key at the front of the bytes a terminal sent.
struct DecodedKey {
    std::size_t used = 0;            // bytes taken; 0 when more bytes are needed to decide
    std::optional<KeyStroke> key;    // none for bytes that make no PC key
};

// Decodes the first key in bytes (which must not be empty). While more_may_follow, a start that could
// still grow into a longer sequence (a lone ESC, an unfinished escape sequence or UTF-8 character)
// gives used == 0; otherwise it is decided as it stands, and a lone ESC is the ESC key.
DecodedKey decode_terminal_key(std::string_view bytes, bool more_may_follow);

// Reads keys from a terminal (or any file descriptor) and keeps those not yet taken.
class TerminalKeyReader {
public:
    explicit TerminalKeyReader(int fd) : fd_(fd) {}

    // Waits up to timeout_ms (negative: for ever) until a key is ready; true when one is. When
    // wake_fd (if not negative) becomes readable, on_wake runs and the wait goes on. Blocks in
    // poll(), never spins. Once the input has ended, every wait finds an ESC.
    bool wait_for_key(int timeout_ms, int wake_fd = -1, const std::function<void()>& on_wake = {});

    // The oldest key ready; call only after wait_for_key said true.
    KeyStroke take_key();

private:
    void decode_pending(bool more_may_follow);

    int fd_;
    std::string pending_;
    // When the bytes pending can no longer grow into a longer sequence: escape_wait_ms after the
    // last of them came, however many waits that spans.
    std::chrono::steady_clock::time_point sequence_deadline_;
    std::deque<KeyStroke> keys_;
    bool ended_ = false;
};

// What a display does to the terminal besides its modes, given back when a signal ends or stops the
// program. Both run inside a signal handler, so they may use only async-signal-safe calls.
struct TerminalRestoreHooks {
    // Before the terminal modes are restored: for_good when the program ends, false when it stops.
    void (*give_back)(bool for_good) = nullptr;
    void (*take_again)() = nullptr;  // after the program was stopped and continued
};

// Puts the terminal fd in key-at-a-time mode: no line editing, no echo, no flow control, carriage
// return kept as typed; Ctrl-C still interrupts. Saves the modes it found; false when fd is not a
// terminal. While it is in force, every signal that ends a program by default (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGALRM, SIGABRT, SIGSEGV, the real-time signals and the rest)
// gives the terminal back (hooks, then the saved modes) before it ends the program, and SIGTSTP
// gives it back before the stop and takes it again on continuing. A signal ignored when key mode
// began stays ignored.
bool enter_key_mode(int fd, const TerminalRestoreHooks& hooks = {});

// Restores the modes that enter_key_mode found and the signal actions it replaced.
void leave_key_mode();

// Reads one key from standard input as the text screen does: without echo and without waiting for
// Enter when it is a terminal, byte by byte otherwise. Gives ESC once standard input has ended.
KeyStroke read_console_key();

// True when a key from standard input is waiting; waits at most timeout_ms for one.
bool console_key_waiting(int timeout_ms);
