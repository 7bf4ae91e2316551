// The terminal taken over by the terminal display and given back: what a signal handler needs to
// give it back (or take it again after a stop), and the few calls that are safe in one.
#pragma once

#include <atomic>
#include <csignal>
#include <cstddef>

// Everything needed to give the screen back, also from a signal handler.
struct TakenTerminal {
    int tty = -1;
    int wake_write = -1;                       // tells the key wait to draw again
    volatile std::sig_atomic_t screen_taken = 0;
    std::atomic<int> redraw_all{0};            // the key wait draws the whole screen again
};

// The terminal display's one terminal.
extern TakenTerminal taken_terminal;

// write() until everything is written; safe in a signal handler.
void write_whole(int fd, const char* data, std::size_t size);
void write_whole(int fd, const char* text);

// Wakes the key wait, which then draws what changed. Signal-safe.
void wake_key_wait();

// The alternate screen taken, with no cursor and no wrap; and given back as it was. Signal-safe.
void take_screen();
void release_screen();

// The hooks of the key mode's signals (TerminalRestoreHooks): a stop or an end gives the
// terminal back (for good: with what the program wrote meanwhile), a continue takes it again and
// draws it anew. And SIGWINCH's, which has it drawn anew.
void give_back_on_signal(bool for_good);
void take_again_on_signal();
void redraw_on_resize(int);
