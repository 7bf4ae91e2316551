// What standard output and standard error get while the terminal display's picture is up: held in
// memory by a thread of its own, so that nothing lands in the picture, with the bells in it rung at
// once and the last line of standard error left for the status row; written out where they went
// once the terminal is given back, also from a signal handler.
#pragma once

#include <string>

// Sends standard output and standard error, where they go to a terminal, into pipes whose contents
// the drain thread keeps in memory. A stream that cannot be held (no memory, no pipe, no thread)
// goes on to the terminal. Call with signals blocked.
void capture_output();

// Pushes what the program has written into its stdio buffers on into the pipes: the drain thread
// then rings the bells in it at once.
void flush_into_held_output();

// Ends the drain thread and waits for it; not for a signal handler.
void end_drain_thread();

// Stops the drain thread from a signal handler: once the piece it is taking is in, it takes no
// more. True when it has stopped, and the pipes are the handler's to take from. Signal-safe.
bool stop_drain_on_signal();

// Once the drain thread has stopped: takes what the pipes still hold. Signal-safe.
void take_rest_of_pipes();

// Puts standard output and standard error back where they went and writes out what they held.
// Signal-safe; the pipes must be taken from no more.
void release_output();

// Frees what holding the streams took, once they are released; not for a signal handler.
void free_held_output();

// The last line standard error got while the picture is up, which the drain thread leaves for the
// key wait to show. Never touched by a signal handler; take it with signals blocked, for a handler
// that gives the terminal back waits for the drain thread, which may be waiting for it.
std::string held_status_line();

// True once when the drain thread has left a new line since this was last asked.
bool status_line_fresh();

// The line left forgotten. Called with signals blocked.
void clear_held_status_line();
