// Signals held back in the calling thread while an object lives, and let through as it ends: for
// steps that no signal may fall between (two renames, moving the standard streams).
#pragma once

#include <csignal>
#include <span>

class SignalsHeld {
public:
    // Every signal that can be held back.
    SignalsHeld();
    // These signals alone.
    explicit SignalsHeld(std::span<const int> signals);
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t former_{};
};
