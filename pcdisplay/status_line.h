// The status line that the two pixel displays (the window and the terminal) show outside the
// emulated screen: the last line the program wrote to standard error, made safe to draw. Header
// only: the window module compiles it in.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

// The longest line kept of what comes; the rest of a longer line is dropped. Far more than any
// status line shows.
inline constexpr std::size_t status_line_most = 1024;

// A line as a status line shows it, at most width characters: printable ASCII as it is, a tab as a
// blank, every other byte (a control byte, a byte of a character beyond ASCII) as '?', so that what
// is shown can neither move a terminal's cursor nor change its state, and takes one cell a byte.
inline std::string status_text(std::string_view line, std::size_t width)
{
    std::string shown;
    shown.reserve(std::min(line.size(), width));
    for (std::size_t i = 0; i < line.size() && shown.size() < width; ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        shown += byte == '\t' ? ' ' : byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
    }
    return shown;
}

// Cuts what a stream gets into lines, piece by piece as it comes, and keeps the last whole line.
class LastLine {
public:
    // Takes the next piece; true when it ended at least one line, and last() is that line's.
    bool take(std::string_view piece)
    {
        bool ended = false;
        for (char c : piece) {
            if (c == '\n') {
                if (!partial_.empty() && partial_.back() == '\r') {
                    partial_.pop_back();
                }
                last_.swap(partial_);
                partial_.clear();
                ended = true;
            } else if (partial_.size() < status_line_most) {
                partial_ += c;
            }
        }
        return ended;
    }

    // The last whole line, without its newline; empty before the first.
    const std::string& last() const { return last_; }

private:
    std::string partial_;
    std::string last_;
};
