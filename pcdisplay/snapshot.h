// Pictures of the graphics screen: the raw frame buffer and a PNG in the colours shown.
#pragma once

#include "pc.h"
#include "safe_files.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

inline constexpr std::size_t rgb_frame_size = screen_width * screen_height * 3;

// The screen as 320 x 200 pixels of red, green and blue, top row first, in the given colours.
std::vector<std::uint8_t> frame_to_rgb(const std::uint8_t* frame, const Palette& colours);

// The screen as a PNG file (320 x 200, 8-bit RGB) held in memory.
std::vector<std::uint8_t> encode_frame_png(const std::uint8_t* frame, const Palette& colours);

// Write the raw 16,384 bytes of the frame buffer, or the PNG of the screen, to a file, as every
// file of the project is saved: it takes its name only once it is whole (one who watches the folder
// never reads it cut short), and a failure leaves nothing behind. The outcome says what failed.
Outcome<void> write_frame_raw(const std::filesystem::path& path, const std::uint8_t* frame);
Outcome<void> write_frame_png(const std::filesystem::path& path, const std::uint8_t* frame, const Palette& colours);

// The snapshots of one run: NNNN.fb and NNNN.png in one folder, NNNN counting from 0001.
class SnapshotSeries {
public:
    // Creates the folder (and the folders above it) when missing. Its failure, when it cannot: the
    // folder, and the system's reason (ENOTDIR where something else has its name).
    Outcome<void> open(const std::filesystem::path& folder);
    bool is_open() const { return !folder_.empty(); }

    // Writes the next pair. The first failure is reported once on standard error; the run goes on.
    void take(const std::uint8_t* frame, const Palette& colours);

    int taken() const { return count_; }

private:
    std::filesystem::path folder_;
    int count_ = 0;
    bool failure_reported_ = false;
};
