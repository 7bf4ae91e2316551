// Fuzz target: PICSHOW's load, placement and put_picture, the screen compared bit for bit with the
// picture's own rectangle.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "backend.h"
#include "fuzz_support.h"
#include "pc.h"
#include "picture_screen.h"
#include "picture_viewer.h"

namespace {

using Frame = std::array<std::uint8_t, frame_buffer_size>;

std::string folder;
constexpr std::size_t longest_load = 65535;
constexpr std::size_t header_bytes = 4;

// A picture header and where it is put, in the screen's 16-bit coordinates.
struct Picture {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;

    int byte(std::size_t at) const { return at < size ? bytes[at] : 0; }
    int width() const { return static_cast<std::int16_t>(byte(0) | byte(1) << 8); }
    int height() const { return static_cast<std::int16_t>(byte(2) | byte(3) << 8); }
};

// Whether a picture put at (x, y) lies wholly on the 320 x 200 screen and so is drawn.
bool is_drawn(const Picture& picture, int x, int y, int action)
{
    const int w = picture.width();
    const int h = picture.height();
    if (action < 0 || action > 4 || w < 1 || w > 16384 || h < 1) {
        return false;
    }
    const int right = x + w / 2 - 1;
    const int bottom = y + h - 1;
    return x >= 0 && x <= 319 && y >= 0 && y <= 199 && right >= 1 && bottom >= 1 && right <= 319 && bottom <= 199;
}

// The screen that putting the picture at (x, y) onto before must give: bit k of row i lands on the
// high (even k) or low (odd k) bit of pixel x + k / 2 of raster y + i; bytes beyond the picture's
// bytes count as zero bits; a last bit beyond pixel 319 is dropped.
Frame expected_screen(const Frame& before, const Picture& picture, int x, int y, int action)
{
    Frame screen = before;
    if (!is_drawn(picture, x, y, action)) {
        return screen;
    }
    const int w = picture.width();
    const std::size_t row_bytes = static_cast<std::size_t>((w + 7) / 8);
    for (int i = 0; i < picture.height(); ++i) {
        for (int k = 0; k < w; ++k) {
            const int pixel = x + k / 2;
            if (pixel >= screen_width) {
                continue;
            }
            const std::size_t at = header_bytes + static_cast<std::size_t>(i) * row_bytes + static_cast<std::size_t>(k / 8);
            const int bit = picture.byte(at) >> (7 - k % 8) & 1;
            const std::size_t offset = raster_offset(y + i) + static_cast<std::size_t>(pixel / 4);
            const int shift = 6 - 2 * (pixel % 4) + (k % 2 == 0 ? 1 : 0);
            const int old = screen[offset] >> shift & 1;
            const int result = action == 0 ? (old | bit) : action == 1 ? (old & bit) : action == 2 ? (bit ^ 1)
                             : action == 3 ? bit : (old ^ bit);
            screen[offset] = static_cast<std::uint8_t>((screen[offset] & ~(1 << shift)) | result << shift);
        }
    }
    return screen;
}

std::string first_difference(const Frame& actual, const Frame& expected)
{
    const auto where = std::mismatch(actual.begin(), actual.end(), expected.begin());
    const auto offset = static_cast<std::size_t>(where.first - actual.begin());
    return "frame byte " + std::to_string(offset) + " is " + std::to_string(*where.first) + ", not " +
           std::to_string(*where.second);
}

// The keyboard while the picture is on show: at the first look for a key the screen must hold the
// picture centred on a cleared screen, or nothing at all.
class CheckingBackend : public DisplayBackend {
public:
    void set_mode(std::uint8_t) override {}
    void present(const std::uint8_t*, const Palette&) override {}
    KeyStroke wait_key() override { return KeyStroke::character(key_esc); }

    bool key_waiting(int) override
    {
        if (looks_ == 0) {
            FUZZ_CHECK(current_video_mode() == mode_cga_320x200, "the picture is not on the graphics screen");
            FUZZ_CHECK(loaded_picture != nullptr || loaded_picture_size == 0, "no block for the picture");
            const auto width = static_cast<std::uint16_t>(loaded.width());
            const auto height = static_cast<std::uint16_t>(loaded.height());
            const int x = static_cast<std::int16_t>(static_cast<std::uint16_t>(160 - (width >> 2)));
            const int y = static_cast<std::int16_t>(static_cast<std::uint16_t>(100 - (height >> 1)));
            const Frame expected = expected_screen(Frame{}, loaded, x, y, 0);
            FUZZ_CHECK(frame_buffer == expected, "the picture on show: " + first_difference(frame_buffer, expected));
        }
        ++looks_;
        return true;
    }

    void start(const Picture& picture)
    {
        loaded = picture;
        looks_ = 0;
    }

    int looks() const { return looks_; }

private:
    Picture loaded;
    int looks_ = 0;
};

CheckingBackend* keyboard = nullptr;

// put_picture on its own, at a place and with an action of the input's choosing, onto a screen that
// already holds a pattern: nothing may change outside the picture's rectangle.
void put_onto_pattern(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t place_bytes = 5;
    if (size < place_bytes) {
        return;
    }
    const auto x = static_cast<std::int16_t>(data[0] | data[1] << 8);
    const auto y = static_cast<std::int16_t>(data[2] | data[3] << 8);
    const int action = data[4] & 0x07;
    const bool graphics = (data[4] & 0x80) == 0;
    const Picture picture{data + place_bytes, size - place_bytes};

    bios_set_mode(graphics ? mode_cga_320x200 : mode_text_80x25);
    for (std::size_t i = 0; i < frame_buffer_size; ++i) {
        frame_buffer[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    const Frame before = frame_buffer;
    put_picture(x, y, picture.bytes, picture.size, action);
    const Frame expected = graphics ? expected_screen(before, picture, x, y, action) : before;
    FUZZ_CHECK(frame_buffer == expected, "put_picture at (" + std::to_string(x) + ", " + std::to_string(y) +
                                             ") with action " + std::to_string(action) + ": " +
                                             first_difference(frame_buffer, expected));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = fuzz::make_scratch_folder("fuzz_picture");
    fuzz::silence_standard_output();
    auto backend = std::make_unique<CheckingBackend>();
    keyboard = backend.get();
    fuzz::start_headless("picshow", std::move(backend));
    return 0;
}

// The input: a picture file's bytes. The viewer shows the whole file; put_picture then takes its
// first five bytes as x, y (16 bits each, low byte first) and the action (bit 7 set: on the text
// screen), and the rest as the picture.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file = folder + "/P.PIC";
    fuzz::write_bytes(file, data, size);
    const int handles_before = fuzz::open_handle_count();
    keyboard->start(Picture{data, std::min(size, longest_load)});

    FUZZ_CHECK(show_picture(file.c_str()) == 0, "show_picture did not return 0");
    FUZZ_CHECK(keyboard->looks() >= 1, "the viewer did not wait for a key");
    FUZZ_CHECK(loaded_picture == nullptr, "the picture block was not freed");
    FUZZ_CHECK(current_video_mode() == mode_text_80x25, "the viewer did not go back to the text screen");
    FUZZ_CHECK(fuzz::open_handle_count() == handles_before, "a file was left open");

    put_onto_pattern(data, size);
    return 0;
}
