// The progress bar that artexport keeps on standard error while it works, when that is a terminal.
#pragma once

#include <cstdio>

class ProgressBar {
public:
    // expected: how many clips the library's files have room for (0 when not known).
    ProgressBar(std::FILE* stream, bool shown, long expected);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Called after each clip; redraws the bar when what it shows has changed.
    void advance(long done);
    // Takes the bar off the line, so that a message or the summary starts on a clean line.
    void clear();

private:
    void draw(long done);

    std::FILE* stream_;
    bool shown_;
    long expected_;
    int drawn_step_ = -1;
    bool on_screen_ = false;
};
