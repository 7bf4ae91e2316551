// The window display: the graphics screen in a window of its own, drawn with SDL2, keys from it.
#include "backend_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

#include "font.h"
#include "pc.h"
#include "screen_fit.h"
#include "status_line.h"
#include "window_module.h"

#if __has_include(<X11/Xlib.h>) && __has_include(<X11/Xproto.h>)
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#define PCDISPLAY_X11_ERRORS 1
#endif

namespace {

constexpr int shown_height = monitor_shape.height;   // 240: the 4:3 shape of the monitor
constexpr int title_bar_allowance = 40;               // kept free above the window on opening
constexpr Rgb border_colour{0, 0, 0};

// The status line's text is the font's size in a window up to twice the screen's width, and grows
// with the window by whole steps from there; the line is as tall as its text.
int status_text_scale(int width) { return std::max(1, width / (2 * screen_width)); }
int status_height(int width) { return static_cast<int>(font_glyph_bytes) * status_text_scale(width); }

// The bell: a short tone where a sound device opens, else the status line's visible sign.
constexpr int bell_hz = 800;
constexpr int bell_ms = 100;
constexpr int bell_sign_ms = 150;
// The tone is played out before its device is closed again: a device left open keeps a thread of
// SDL's busy even in silence.
constexpr int bell_close_after_ms = bell_ms + 200;

}  // namespace

WindowSize window_size_at(int scale)
{
    const int width = screen_width * scale;
    return {width, shown_height * scale + status_height(width)};
}

int opening_scale(int width, int height)
{
    int scale = 1;
    for (int next = 2;; ++next) {
        WindowSize size = window_size_at(next);
        if (size.width > width || size.height > height - title_bar_allowance) {
            return scale;
        }
        scale = next;
    }
}

WindowLayout lay_out_window(int width, int height)
{
    WindowLayout layout;
    layout.text_scale = status_text_scale(width);
    const int status = std::min(status_height(width), std::max(height - 1, 0));
    layout.status = {0, height - status, width, status};
    layout.picture = fit_screen(width, height - status, monitor_shape);
    return layout;
}

void paint_status_line(std::uint32_t* pixels, int pitch, const WindowLayout& layout, std::string_view line,
                       bool bell_sign)
{
    auto pixel_of = [](const Rgb& c) { return static_cast<std::uint32_t>(0xFF000000u | (c.r << 16) | (c.g << 8) | c.b); };
    const std::uint32_t ground = pixel_of(bell_sign ? status_ink : status_ground);
    const std::uint32_t ink = pixel_of(bell_sign ? status_ground : status_ink);
    const ScreenArea& area = layout.status;
    const int t = layout.text_scale;
    const int margin = font_glyph_width * t / 2;
    const int fits = std::max(area.width - margin, 0) / (font_glyph_width * t);
    const std::string text = status_text(line, static_cast<std::size_t>(fits));
    for (int y = 0; y < area.height; ++y) {
        std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(area.y + y) * pitch + area.x;
        std::fill(row, row + area.width, ground);
        const int glyph_row = y / t;
        if (glyph_row >= static_cast<int>(font_glyph_bytes)) {
            continue;
        }
        for_each_text_dot(text, glyph_row, [&](int dot) {
            std::fill(row + margin + dot * t, row + margin + (dot + 1) * t, ink);
        });
    }
}

std::optional<KeyStroke> key_for_sdl_key(std::int32_t sym, std::uint16_t modifiers)
{
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    const bool alt = (modifiers & KMOD_ALT) != 0;
    const bool num_lock = (modifiers & KMOD_NUM) != 0;
    auto extended = [](std::uint8_t scan) { return std::optional<KeyStroke>(KeyStroke::extended(scan)); };

    switch (sym) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER: return KeyStroke::character(key_enter);
    case SDLK_ESCAPE: return KeyStroke::character(key_esc);
    case SDLK_BACKSPACE: return KeyStroke::character(key_backspace);
    case SDLK_TAB: return shift ? KeyStroke::extended(scan_shift_tab) : KeyStroke::character(key_tab);
    case SDLK_UP: return extended(scan_up);
    case SDLK_DOWN: return extended(scan_down);
    case SDLK_LEFT: return extended(scan_left);
    case SDLK_RIGHT: return extended(scan_right);
    case SDLK_HOME: return extended(scan_home);
    case SDLK_END: return extended(scan_end);
    case SDLK_PAGEUP: return extended(scan_pgup);
    case SDLK_PAGEDOWN: return extended(scan_pgdn);
    case SDLK_INSERT: return extended(scan_ins);
    case SDLK_DELETE: return extended(scan_del);
    default: break;
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F10) {
        return extended(static_cast<std::uint8_t>(scan_f1 + (sym - SDLK_F1)));
    }
    if (!num_lock) {
        // The keypad as cursor keys; with Num Lock on its digits come as text.
        switch (sym) {
        case SDLK_KP_8: return extended(scan_up);
        case SDLK_KP_2: return extended(scan_down);
        case SDLK_KP_4: return extended(scan_left);
        case SDLK_KP_6: return extended(scan_right);
        case SDLK_KP_7: return extended(scan_home);
        case SDLK_KP_1: return extended(scan_end);
        case SDLK_KP_9: return extended(scan_pgup);
        case SDLK_KP_3: return extended(scan_pgdn);
        case SDLK_KP_0: return extended(scan_ins);
        case SDLK_KP_PERIOD: return extended(scan_del);
        default: break;
        }
    }
    if (ctrl && !alt && sym >= SDLK_a && sym <= SDLK_z) {
        return KeyStroke::character(static_cast<std::uint8_t>(sym - SDLK_a + 1));  // Ctrl-A is 1
    }
    return std::nullopt;  // printable keys come as text
}

std::vector<KeyStroke> keys_for_sdl_text(const char* text)
{
    std::vector<KeyStroke> keys;
    for (const char* c = text; *c != '\0'; ++c) {
        auto byte = static_cast<unsigned char>(*c);
        if (byte >= 0x20 && byte < 0x7F) {
            keys.push_back(KeyStroke::character(byte));
        }
    }
    return keys;
}

namespace {

// SDL wakes its own wait for events by sending an event to the window over a second connection to
// the X server. One sent as the window is closed may reach the server after the window is gone: an
// error of no consequence, for which Xlib's default handler would end the program when SDL closes
// that connection at its end. This handler is set before SDL starts its video, so that SDL's own
// handler passes errors on to it and SDL puts it back when it ends; it passes over that one error
// and hands every other to the handler before it. Where libX11 is not there, nothing is set.
class LateWakeupErrors {
public:
    LateWakeupErrors()
    {
#ifdef PCDISPLAY_X11_ERRORS
        library_ = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (library_ == nullptr) {
            return;
        }
        set_handler_ = reinterpret_cast<SetHandler>(dlsym(library_, "XSetErrorHandler"));
        if (set_handler_ != nullptr) {
            former_ = set_handler_(&pass_over_late_wakeups);
        }
#endif
    }

    ~LateWakeupErrors()
    {
#ifdef PCDISPLAY_X11_ERRORS
        if (set_handler_ != nullptr) {
            set_handler_(former_);
            former_ = nullptr;
        }
        if (library_ != nullptr) {
            dlclose(library_);
        }
#endif
    }

    LateWakeupErrors(const LateWakeupErrors&) = delete;
    LateWakeupErrors& operator=(const LateWakeupErrors&) = delete;

private:
#ifdef PCDISPLAY_X11_ERRORS
    using Handler = int (*)(Display*, XErrorEvent*);
    using SetHandler = Handler (*)(Handler);

    static int pass_over_late_wakeups(Display* display, XErrorEvent* error)
    {
        if (error->error_code == BadWindow && error->request_code == X_SendEvent) {
            return 0;
        }
        return former_ != nullptr ? former_(display, error) : 0;
    }

    static inline Handler former_ = nullptr;
    void* library_ = nullptr;
    SetHandler set_handler_ = nullptr;
#endif
};

class SdlBackend final : public DisplayBackend {
public:
    SdlBackend(const DisplaySettings& settings, std::unique_ptr<LateWakeupErrors> late_wakeups)
        : title_(settings.program_name), read_console_key_(settings.read_console_key),
          console_key_waiting_(settings.console_key_waiting), late_wakeups_(std::move(late_wakeups))
    {
    }

    ~SdlBackend() override
    {
        close_window();
        close_sound();
        SDL_Quit();
        late_wakeups_.reset();  // after SDL has closed its connections
    }

    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    void set_mode(std::uint8_t mode) override
    {
        if (mode == mode_cga_320x200) {
            shown_.reset();
            open_window();
            draw();
        } else if (mode == mode_text_80x25) {
            close_window();
        }
    }

    void present(const std::uint8_t* frame, const Palette& colours) override
    {
        if (window_ == nullptr) {
            return;
        }
        if (!shown_.update(frame, colours)) {
            return;  // nothing changed; the window keeps what it shows
        }
        draw();
    }

    KeyStroke wait_key() override
    {
        if (window_ == nullptr) {
            // The text screen is the terminal the program runs in.
            return read_console_key_ != nullptr ? read_console_key_() : KeyStroke::character(key_esc);
        }
        handle_events(-1);
        KeyStroke key = keys_.front();
        keys_.pop_front();
        return key;
    }

    bool key_waiting(int timeout_ms) override
    {
        if (window_ == nullptr) {
            return console_key_waiting_ != nullptr && console_key_waiting_(timeout_ms);
        }
        return handle_events(timeout_ms);
    }

    void show_message(std::string_view line) override
    {
        if (window_ == nullptr) {
            return;  // the text screen: the message is on the terminal the program runs in
        }
        status_.assign(line.substr(0, status_line_most));
        draw();
    }

    void ring_bell() override
    {
        if (window_ == nullptr) {
            return;
        }
        if (play_tone()) {
            return;
        }
        // No sound: the status line's sign, for a moment.
        sign_ends_ = SDL_GetTicks64() + bell_sign_ms;
        draw();
    }

private:
    // Plays the bell's tone, without waiting for it; false when no sound device opens. A machine
    // without sound is found out once, and then not asked again.
    bool play_tone()
    {
        if (no_sound_) {
            return false;
        }
        if (sound_ == 0 && !open_sound()) {
            no_sound_ = true;
            return false;
        }
        std::vector<Sint16> tone(static_cast<std::size_t>(sound_spec_.freq) * bell_ms / 1000);
        for (std::size_t i = 0; i < tone.size(); ++i) {
            double phase = 2.0 * M_PI * bell_hz * static_cast<double>(i) / sound_spec_.freq;
            tone[i] = static_cast<Sint16>(8000.0 * std::sin(phase));
        }
        SDL_ClearQueuedAudio(sound_);
        if (SDL_QueueAudio(sound_, tone.data(), static_cast<Uint32>(tone.size() * sizeof(Sint16))) != 0) {
            close_sound();
            return false;
        }
        SDL_PauseAudioDevice(sound_, 0);
        sound_ends_ = SDL_GetTicks64() + bell_close_after_ms;
        return true;
    }

    // Starts SDL's sound and opens the default device for the tone. SDL's stand-ins that play to
    // nothing or to a file count as no device. What the sound system's libraries say meanwhile on
    // standard error is kept out of the program's output: a missing sound card is no news.
    bool open_sound()
    {
        std::fflush(stderr);
        int saved_stderr = dup(STDERR_FILENO);
        int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_stderr >= 0 && quiet >= 0) {
            dup2(quiet, STDERR_FILENO);
        }
        bool opened = false;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            const char* driver = SDL_GetCurrentAudioDriver();
            if (driver != nullptr && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "disk") != 0) {
                SDL_AudioSpec wanted{};
                wanted.freq = 48000;
                wanted.format = AUDIO_S16SYS;
                wanted.channels = 1;
                wanted.samples = 1024;
                sound_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &sound_spec_, 0);
                opened = sound_ != 0;
            }
            if (!opened) {
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
            }
        }
        if (saved_stderr >= 0 && quiet >= 0) {
            std::fflush(stderr);
            dup2(saved_stderr, STDERR_FILENO);
        }
        if (saved_stderr >= 0) {
            close(saved_stderr);
        }
        if (quiet >= 0) {
            close(quiet);
        }
        return opened;
    }

    void close_sound()
    {
        if (sound_ == 0) {
            return;
        }
        SDL_CloseAudioDevice(sound_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sound_ = 0;
        sound_ends_ = 0;
    }

    // Ends what the bell started once its time is up: the visible sign, the open sound device.
    void finish_bell(Uint64 now)
    {
        if (sign_ends_ != 0 && now >= sign_ends_) {
            sign_ends_ = 0;
            draw();
        }
        if (sound_ends_ != 0 && now >= sound_ends_) {
            close_sound();
        }
    }

    // When the bell next needs the program awake; nullopt: never.
    std::optional<Uint64> bell_wakes() const
    {
        std::optional<Uint64> at;
        for (Uint64 end : {sign_ends_, sound_ends_}) {
            if (end != 0 && (!at || end < *at)) {
                at = end;
            }
        }
        return at;
    }

    void open_window()
    {
        if (window_ != nullptr) {
            return;
        }
        SDL_Rect desktop{0, 0, 1024, 768};
        if (SDL_GetDisplayUsableBounds(0, &desktop) != 0) {
            SDL_GetDisplayBounds(0, &desktop);
        }
        int scale = opening_scale(desktop.w, desktop.h);
        const WindowSize size = window_size_at(scale);
        window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                                   size.height, SDL_WINDOW_RESIZABLE);
        if (window_ == nullptr) {
            closed_ = true;  // no window to take keys from: the program is told ESC
            return;
        }
        SDL_SetWindowMinimumSize(window_, screen_width / 2, shown_height / 2);
        closed_ = false;
        keys_.clear();
        status_.clear();
        sign_ends_ = 0;
        SDL_StartTextInput();
    }

    void close_window()
    {
        if (window_ == nullptr) {
            return;
        }
        SDL_StopTextInput();
        close_sound();
        sign_ends_ = 0;
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        SDL_FreeSurface(picture_);
        picture_ = nullptr;
        keys_.clear();
        SDL_PumpEvents();  // let the window go at once
    }

    // Paints the picture, scaled and centred, the black border around it and the status line.
    void draw()
    {
        if (window_ == nullptr || closed_) {
            return;
        }
        SDL_Surface* target = SDL_GetWindowSurface(window_);
        if (target == nullptr) {
            return;
        }
        if (picture_ == nullptr || picture_->w != target->w || picture_->h != target->h) {
            SDL_FreeSurface(picture_);
            picture_ = SDL_CreateRGBSurfaceWithFormat(0, target->w, target->h, 32, SDL_PIXELFORMAT_XRGB8888);
            if (picture_ == nullptr) {
                return;
            }
        }

        auto pixel_of = [](const Rgb& c) {
            return static_cast<Uint32>(0xFF000000u | (c.r << 16) | (c.g << 8) | c.b);
        };
        const Palette& colours = shown_.colours();
        const std::array<Uint32, 4> shades{pixel_of(colours[0]), pixel_of(colours[1]), pixel_of(colours[2]),
                                           pixel_of(colours[3])};
        const Uint32 border = pixel_of(border_colour);
        const WindowLayout layout = lay_out_window(picture_->w, picture_->h);
        const ScreenArea& p = layout.picture;

        // Each shown column and row samples the screen pixel nearest to its centre.
        const ScreenSampling sampling(p.width, p.height);
        for (int y = 0; y < layout.status.y; ++y) {
            auto* row = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(picture_->pixels) +
                                                  static_cast<std::ptrdiff_t>(y) * picture_->pitch);
            if (y < p.y || y >= p.y + p.height) {
                std::fill(row, row + picture_->w, border);
                continue;
            }
            std::fill(row, row + p.x, border);
            for (int x = 0; x < p.width; ++x) {
                row[p.x + x] = shades[sampling.value_at(shown_.frame(), x, y - p.y)];
            }
            std::fill(row + p.x + p.width, row + picture_->w, border);
        }
        paint_status_line(static_cast<Uint32*>(picture_->pixels), picture_->pitch / 4, layout, status_, sign_ends_ != 0);
        SDL_BlitSurface(picture_, nullptr, target, nullptr);
        SDL_UpdateWindowSurface(window_);
    }

    void handle_event(const SDL_Event& event)
    {
        switch (event.type) {
        case SDL_QUIT:
            closed_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                closed_ = true;
                SDL_HideWindow(window_);
            } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                draw();
            } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED && !closed_) {
                SDL_UpdateWindowSurface(window_);
            }
            break;
        case SDL_KEYDOWN:
            if (auto key = key_for_sdl_key(event.key.keysym.sym, event.key.keysym.mod)) {
                keys_.push_back(*key);
            }
            break;
        case SDL_TEXTINPUT:
            for (KeyStroke key : keys_for_sdl_text(event.text.text)) {
                keys_.push_back(key);
            }
            break;
        default:
            break;
        }
    }

    // Takes the window's events until a key is ready or timeout_ms has passed (negative: no limit).
    // SDL_WaitEventTimeout sleeps in the window system's connection, so waiting costs no processor time.
    // The bell's end wakes the wait once, when it is due; nothing else does.
    bool handle_events(int timeout_ms)
    {
        const Uint64 deadline = SDL_GetTicks64() + static_cast<Uint64>(std::max(timeout_ms, 0));
        for (;;) {
            if (closed_) {
                keys_.clear();
                keys_.push_back(KeyStroke::character(key_esc));  // a closed window counts as ESC
            }
            if (!keys_.empty()) {
                return true;
            }
            const Uint64 now = SDL_GetTicks64();
            finish_bell(now);
            std::optional<Uint64> until = bell_wakes();
            if (timeout_ms >= 0 && (!until || deadline < *until)) {
                until = deadline;
            }
            SDL_Event event;
            int got;
            if (!until) {
                got = SDL_WaitEvent(&event);
            } else if (now >= *until) {
                got = SDL_PollEvent(&event);
                if (got == 0) {
                    return false;  // the caller's time is up (the bell's is not: it was finished above)
                }
            } else {
                got = SDL_WaitEventTimeout(&event, static_cast<int>(*until - now));
            }
            if (got != 0) {
                handle_event(event);
            } else if (!until) {
                closed_ = true;  // the connection to the display is gone
            }
        }
    }

    std::string title_;
    KeyStroke (*read_console_key_)();
    bool (*console_key_waiting_)(int timeout_ms);
    std::unique_ptr<LateWakeupErrors> late_wakeups_;  // while SDL's video runs on X
    SDL_Window* window_ = nullptr;
    SDL_Surface* picture_ = nullptr;
    bool closed_ = false;
    std::deque<KeyStroke> keys_;
    ShownFrame shown_;
    std::string status_;             // the last error the program reported while the window is up
    Uint64 sign_ends_ = 0;           // the bell's visible sign is on until then; 0: off
    SDL_AudioDeviceID sound_ = 0;    // the device the bell's tone plays on; 0: none open
    SDL_AudioSpec sound_spec_{};
    Uint64 sound_ends_ = 0;          // it is closed then
    bool no_sound_ = false;          // no device opened: the bell is the visible sign
};

}  // namespace

namespace {

// Starts SDL's video on the named driver, keeping what the window system's libraries say meanwhile
// on standard error out of the program's output: it becomes part of the reason when the start fails
// (the failure's detail).
Outcome<void> start_video_driver(const char* driver)
{
    std::string reason;
    std::fflush(stderr);
    int saved_stderr = dup(STDERR_FILENO);
    std::FILE* chatter = std::tmpfile();
    if (saved_stderr >= 0 && chatter != nullptr) {
        dup2(fileno(chatter), STDERR_FILENO);
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!started) {
        reason = SDL_GetError();
        const char* server = std::getenv(std::string(driver) == "wayland" ? "WAYLAND_DISPLAY" : "DISPLAY");
        if (server != nullptr && *server != '\0') {
            reason += std::string(" on ") + server;
        }
    }

    std::string said;
    if (saved_stderr >= 0 && chatter != nullptr) {
        std::fflush(stderr);
        dup2(saved_stderr, STDERR_FILENO);
        std::rewind(chatter);
        char line[256];
        while (std::fgets(line, sizeof line, chatter) != nullptr) {
            said += line;
        }
    }
    if (saved_stderr >= 0) {
        close(saved_stderr);
    }
    if (chatter != nullptr) {
        std::fclose(chatter);
    }
    if (!started) {
        std::size_t end = said.find('\n');
        if (!said.empty()) {
            reason += " (" + said.substr(0, end) + ")";
        }
    } else if (!said.empty()) {
        std::fputs(said.c_str(), stderr);
    }
    if (!started) {
        return detail_failure("", reason);
    }
    return done();
}

}  // namespace

StartedDisplay start_sdl_backend(const DisplaySettings& settings)
{
    // Ctrl-C in the terminal that started the program ends it as usual, and screen savers may run.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The picture is drawn into the window's own surface: SDL need not turn the window into one for
    // a 3D renderer, which it does by destroying the window it has just shown and making another
    // (slow where the renderer is software, and a window that takes no keys for a moment).
    // SDL_FRAMEBUFFER_ACCELERATION in the environment still decides.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);

    // A window needs a display server: only the drivers whose server is named are tried, never SDL's
    // invisible ones, unless SDL_VIDEODRIVER asks for one.
    std::vector<const char*> drivers;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked != nullptr && *asked != '\0') {
        drivers.push_back(asked);
    } else {
        auto named = [](const char* variable) {
            const char* value = std::getenv(variable);
            return value != nullptr && *value != '\0';
        };
        if (named("DISPLAY")) {
            drivers.push_back("x11");
        }
        if (named("WAYLAND_DISPLAY")) {
            drivers.push_back("wayland");
        }
    }
    if (drivers.empty()) {
        return display_not_started("no window: no display server is named (DISPLAY and WAYLAND_DISPLAY are unset)");
    }
    if (SDL_Init(0) != 0) {
        return display_not_started(std::string("no window: ") + SDL_GetError());
    }
    std::string reasons;
    for (const char* driver : drivers) {
        auto late_wakeups = std::string(driver) == "x11" ? std::make_unique<LateWakeupErrors>() : nullptr;
        const Outcome<void> video = start_video_driver(driver);
        if (video) {
            return StartedDisplay(std::make_unique<SdlBackend>(settings, std::move(late_wakeups)));
        }
        late_wakeups.reset();
        reasons += (reasons.empty() ? "" : "; ") + video.failure().detail;
    }
    SDL_Quit();
    return display_not_started("no window: " + reasons);
}

// The window module's entry; the only name it exports. Its form is the module's interface (a plain
// pointer, and the reason in words), which start_window_module turns back into a StartedDisplay.
extern "C" __attribute__((visibility("default"))) DisplayBackend* PCDISPLAY_WINDOW_ENTRY(const DisplaySettings* settings,
                                                                                       std::string* why_not)
{
    StartedDisplay started = start_sdl_backend(*settings);
    if (!started) {
        *why_not = started.failure().detail;
        return nullptr;
    }
    return started->release();
}
