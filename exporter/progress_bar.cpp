// The progress bar: a line on a terminal, redrawn in place at each step of the work.
#include "progress_bar.h"

#include <algorithm>
#include <string>

namespace {

constexpr int bar_width = 30;
constexpr int steps = 200;  // redraws at most this many times, however long the library

}  // namespace

ProgressBar::ProgressBar(std::FILE* stream, bool shown, long expected)
    : stream_(stream), shown_(shown), expected_(expected)
{
}

ProgressBar::~ProgressBar()
{
    clear();
}

void ProgressBar::advance(long done)
{
    if (!shown_) {
        return;
    }
    const long total = std::max(expected_, done);
    const int step = total > 0 ? static_cast<int>(done * steps / total) : 0;
    if (step != drawn_step_ || !on_screen_) {
        drawn_step_ = step;
        draw(done);
    }
}

void ProgressBar::draw(long done)
{
    const long total = std::max(expected_, done);
    const int filled = total > 0 ? static_cast<int>(done * bar_width / total) : 0;
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(bar_width - filled), '.');
    // The cursor is left at the start of the line, so that a message written meanwhile by a writer
    // begins at the left and covers the bar.
    std::fprintf(stream_, "\r\033[K[%s] %3d%%  %ld/%ld clips\r", bar.c_str(), percent, done, total);
    std::fflush(stream_);
    on_screen_ = true;
}

void ProgressBar::clear()
{
    if (on_screen_) {
        std::fprintf(stream_, "\r\033[K");
        std::fflush(stream_);
        on_screen_ = false;
    }
}
