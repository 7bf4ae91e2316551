// Signals held back while an object lives.
#include "signals_held.h"

#include <pthread.h>

SignalsHeld::SignalsHeld()
{
    sigset_t all;
    sigfillset(&all);
    // The mask belongs to the calling thread; former_ keeps what was blocked before, so the
    // destructor restores exactly that, even when these objects nest.
    pthread_sigmask(SIG_BLOCK, &all, &former_);
}

SignalsHeld::SignalsHeld(std::span<const int> signals)
{
    sigset_t held;
    sigemptyset(&held);
    for (const int s : signals) {
        sigaddset(&held, s);
    }
    pthread_sigmask(SIG_BLOCK, &held, &former_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &former_, nullptr); }
