// The web display. The page gives the running program an object, Module.pcScreen, that draws the
// screen and holds the keys; this side hands it the screen in its colours and asks it for keys.
// Waiting for a key gives the browser back its turn: the program's stack is put aside while it
// waits (Emscripten's Asyncify) and taken up again when a key comes, so the programs keep their
// blocking read_key.
#include "backend_web.h"

#include "snapshot.h"

#include <emscripten.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// A key as the page gives it: the character code in the low byte and the scan code of an
// extended key above it; -1 for none.
constexpr int no_key = -1;

// The screen as 320 x 200 pixels of red, green, blue and opacity, top row first.
constexpr std::size_t rgba_frame_size = screen_width * screen_height * 4;

// clang-format off
EM_JS(void, web_set_mode, (int mode), {
    Module.pcScreen.setMode(mode);
});

EM_JS(void, web_present, (const std::uint8_t* rgba, int size), {
    Module.pcScreen.present(HEAPU8.subarray(rgba, rgba + size));
});

// The next key if one is waiting, without waiting.
EM_JS(int, web_take_key, (), {
    return Module.pcScreen.takeKey();
});

// Waits for the next key; the program's stack is put aside meanwhile.
EM_ASYNC_JS(int, web_wait_key, (), {
    return await Module.pcScreen.nextKey(-1);
});

// Waits at most timeout_ms for a key, without taking it: 1 when one is waiting.
EM_ASYNC_JS(int, web_wait_for_key, (int timeout_ms), {
    return await Module.pcScreen.nextKey(timeout_ms) >= 0 ? 1 : 0;
});

EM_JS(void, web_show_message, (const char* line, int size), {
    Module.pcScreen.showMessage(UTF8ToString(line, size));
});

EM_JS(void, web_ring_bell, (), {
    Module.pcScreen.ringBell();
});
// clang-format on

KeyStroke keystroke_from_page(int key)
{
    const auto code = static_cast<std::uint8_t>(key & 0xFF);
    return code == 0 ? KeyStroke::extended(static_cast<std::uint8_t>((key >> 8) & 0xFF)) : KeyStroke::character(code);
}

class WebBackend : public DisplayBackend {
public:
    void set_mode(std::uint8_t mode) override { web_set_mode(mode); }

    void present(const std::uint8_t* frame, const Palette& colours) override
    {
        // The same pixels as the snapshots of the headless display, from the same conversion.
        const std::vector<std::uint8_t> rgb = frame_to_rgb(frame, colours);
        for (std::size_t pixel = 0; pixel < screen_width * screen_height; ++pixel) {
            rgba_[pixel * 4] = rgb[pixel * 3];
            rgba_[pixel * 4 + 1] = rgb[pixel * 3 + 1];
            rgba_[pixel * 4 + 2] = rgb[pixel * 3 + 2];
            rgba_[pixel * 4 + 3] = 0xFF;
        }
        web_present(rgba_.data(), static_cast<int>(rgba_.size()));
    }

    KeyStroke wait_key() override
    {
        int key = web_take_key();
        if (key == no_key) {
            key = web_wait_key();
        }
        return keystroke_from_page(key);
    }

    bool key_waiting(int timeout_ms) override { return web_wait_for_key(timeout_ms) != 0; }

    void show_message(std::string_view line) override
    {
        web_show_message(line.data(), static_cast<int>(line.size()));
    }

    void ring_bell() override { web_ring_bell(); }

private:
    std::array<std::uint8_t, rgba_frame_size> rgba_{};
};

}  // namespace

StartedDisplay start_web_backend(const DisplaySettings&)
{
    const bool page_ready = EM_ASM_INT({ return typeof Module.pcScreen === 'object' ? 1 : 0; }) != 0;
    if (!page_ready) {
        return display_not_started("no page to draw in");
    }
    return StartedDisplay(std::make_unique<WebBackend>());
}
