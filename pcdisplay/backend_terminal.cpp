// The terminal display: the graphics screen drawn in a text terminal with half-block characters,
// keys read raw, and the terminal given back as it was.
#include "backend_terminal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "terminal_keys.h"

// ---- Drawing -----------------------------------------------------------------------------------

namespace {

constexpr int full_columns = screen_width;       // one column a pixel
constexpr int full_rows = screen_height / 2;     // two pixels a cell
constexpr Rgb margin_colour{0, 0, 0};
constexpr const char* upper_half_block = "\u2580";

constexpr std::array<int, 6> cube_levels{0, 95, 135, 175, 215, 255};

int squared_distance(int r, int g, int b, const Rgb& c)
{
    return (r - c.r) * (r - c.r) + (g - c.g) * (g - c.g) + (b - c.b) * (b - c.b);
}

int nearest_cube_step(int level)
{
    int best = 0;
    for (int i = 1; i < 6; ++i) {
        if (std::abs(cube_levels[i] - level) < std::abs(cube_levels[best] - level)) {
            best = i;
        }
    }
    return best;
}

// One colour as the terminal is told it: 24-bit, or a code of the 256-colour palette.
struct TerminalColour {
    Rgb rgb;
    int code;
    friend bool operator==(const TerminalColour&, const TerminalColour&) = default;
};

class ScreenWriter {
public:
    explicit ScreenWriter(bool true_colour) : true_colour_(true_colour) {}

    TerminalColour colour(const Rgb& rgb) const { return {true_colour_ ? rgb : Rgb{0, 0, 0}, true_colour_ ? 0 : xterm_256_colour(rgb)}; }

    void move_to(int row) { text_ += "\x1b[" + std::to_string(row + 1) + ";1H"; }

    // One cell: the upper pixel in top, the lower one in bottom.
    void cell(const TerminalColour& top, const TerminalColour& bottom)
    {
        if (top == bottom) {
            set(bottom, false);
            text_ += ' ';
            return;
        }
        set(top, true);
        set(bottom, false);
        text_ += upper_half_block;
    }

    std::string take() { return std::move(text_); }

private:
    void set(const TerminalColour& c, bool foreground)
    {
        std::optional<TerminalColour>& now = foreground ? foreground_ : background_;
        if (now && *now == c) {
            return;
        }
        now = c;
        text_ += foreground ? "\x1b[38;" : "\x1b[48;";
        if (true_colour_) {
            text_ += "2;" + std::to_string(c.rgb.r) + ';' + std::to_string(c.rgb.g) + ';' + std::to_string(c.rgb.b);
        } else {
            text_ += "5;" + std::to_string(c.code);
        }
        text_ += 'm';
    }

    bool true_colour_;
    std::optional<TerminalColour> foreground_;
    std::optional<TerminalColour> background_;
    std::string text_;
};

}  // namespace

TerminalPlacement place_on_terminal(int columns, int rows)
{
    TerminalPlacement p;
    if (columns >= full_columns && rows >= full_rows) {
        p.width = screen_width;
        p.height = screen_height;
    } else if (columns * screen_height <= 2 * rows * screen_width) {
        p.width = columns;
        p.height = columns * screen_height / screen_width;
    } else {
        p.height = 2 * rows;
        p.width = p.height * screen_width / screen_height;
    }
    p.width = std::max(p.width, 1);
    p.height = std::max(p.height, 1);
    p.left = std::max((columns - p.width) / 2, 0);
    p.top = std::max((rows - (p.height + 1) / 2) / 2, 0);
    return p;
}

int xterm_256_colour(const Rgb& colour)
{
    int r = nearest_cube_step(colour.r);
    int g = nearest_cube_step(colour.g);
    int b = nearest_cube_step(colour.b);
    Rgb cube{static_cast<std::uint8_t>(cube_levels[r]), static_cast<std::uint8_t>(cube_levels[g]),
             static_cast<std::uint8_t>(cube_levels[b])};
    int cube_code = 16 + 36 * r + 6 * g + b;

    // The grey ramp: codes 232 to 255 are levels 8, 18, ... 238.
    int average = (colour.r + colour.g + colour.b) / 3;
    int step = std::clamp((average - 8 + 5) / 10, 0, 23);
    auto grey_level = static_cast<std::uint8_t>(8 + 10 * step);
    Rgb grey{grey_level, grey_level, grey_level};

    int to_cube = squared_distance(colour.r, colour.g, colour.b, cube);
    int to_grey = squared_distance(colour.r, colour.g, colour.b, grey);
    return to_grey < to_cube ? 232 + step : cube_code;
}

bool standard_streams_are_terminals() { return isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0; }

bool wants_true_colour(const char* colorterm)
{
    return colorterm != nullptr && (strcasecmp(colorterm, "truecolor") == 0 || strcasecmp(colorterm, "24bit") == 0);
}

std::string draw_terminal_screen(const std::uint8_t* frame, const Palette& colours, int columns, int rows,
                                 bool true_colour)
{
    TerminalPlacement p = place_on_terminal(columns, rows);
    ScreenWriter out(true_colour);
    const TerminalColour margin = out.colour(margin_colour);
    std::array<TerminalColour, 4> shades{out.colour(colours[0]), out.colour(colours[1]), out.colour(colours[2]),
                                         out.colour(colours[3])};

    // The pixel shown at picture position (x, y): the nearest one of the frame buffer.
    auto shade_at = [&](int x, int y) -> TerminalColour {
        if (x < 0 || x >= p.width || y < 0 || y >= p.height) {
            return margin;
        }
        int sx = (2 * x + 1) * screen_width / (2 * p.width);
        int sy = (2 * y + 1) * screen_height / (2 * p.height);
        PixelLocation at = locate_pixel(sx, sy);
        return shades[(frame[at.offset] >> at.shift) & 3];
    };

    for (int row = 0; row < rows; ++row) {
        out.move_to(row);
        int y = 2 * (row - p.top);
        for (int column = 0; column < columns; ++column) {
            int x = column - p.left;
            out.cell(shade_at(x, y), shade_at(x, y + 1));
        }
    }
    return out.take();
}

// ---- The terminal taken over and given back ----------------------------------------------------

namespace {

constexpr const char* take_sequence = "\x1b[?1049h\x1b[?25l\x1b[?7l";     // alternate screen, no cursor, no wrap
constexpr const char* give_back_sequence = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr char bell = 7;

// Everything needed to give the terminal back, also from a signal handler.
struct TakenTerminal {
    int tty = -1;
    int real_output[2] = {-1, -1};   // where standard output and standard error went before
    int capture[2] = {-1, -1};       // temporary files that hold what they got meanwhile
    off_t bells_rung[2] = {0, 0};    // how much of each capture has had its bells rung
    int wake_write = -1;             // tells the key wait to draw again
    volatile std::sig_atomic_t screen_taken = 0;
    volatile std::sig_atomic_t output_captured = 0;
};

TakenTerminal taken;

// write() until everything is written; safe in a signal handler.
void write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t done = write(fd, data, size);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
}

void write_all(int fd, const char* text) { write_all(fd, text, std::strlen(text)); }

// Copies a capture to fd, leaving out the bells of its first bells_done bytes, which have sounded
// already. Signal-safe.
void replay_capture(int capture, int fd, off_t bells_done)
{
    char buffer[4096];
    off_t at = 0;
    for (;;) {
        ssize_t got = pread(capture, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return;
        }
        std::size_t start = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
            if (buffer[i] == bell && at + static_cast<off_t>(i) < bells_done) {
                write_all(fd, buffer + start, i - start);
                start = i + 1;
            }
        }
        write_all(fd, buffer + start, static_cast<std::size_t>(got) - start);
        at += got;
    }
}

// Puts standard output and standard error back where they went and writes out what they got.
// Signal-safe.
void release_output()
{
    if (!taken.output_captured) {
        return;
    }
    taken.output_captured = 0;
    for (int i = 0; i < 2; ++i) {
        if (taken.real_output[i] < 0) {
            continue;
        }
        dup2(taken.real_output[i], STDOUT_FILENO + i);
        close(taken.real_output[i]);
        taken.real_output[i] = -1;
        replay_capture(taken.capture[i], STDOUT_FILENO + i, taken.bells_rung[i]);
        close(taken.capture[i]);
        taken.capture[i] = -1;
    }
}

void release_screen()
{
    if (taken.screen_taken) {
        write_all(taken.tty, give_back_sequence);
        taken.screen_taken = 0;
    }
}

void wake_key_wait()
{
    if (taken.wake_write >= 0) {
        char c = 0;
        ssize_t ignored = write(taken.wake_write, &c, 1);
        (void)ignored;
    }
}

void give_back_on_signal(bool for_good)
{
    release_screen();
    if (for_good) {
        release_output();
    }
}

void take_again_on_signal()
{
    write_all(taken.tty, take_sequence);
    taken.screen_taken = 1;
    wake_key_wait();  // the screen is blank now: draw it again
}

void redraw_on_resize(int)
{
    int saved_errno = errno;
    wake_key_wait();
    errno = saved_errno;
}

// A temporary file, already removed from its folder.
int make_capture_file()
{
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/pcdisplay-XXXXXX";
    int fd = mkstemp(path.data());
    if (fd >= 0) {
        unlink(path.c_str());
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    return fd;
}

// Sends standard output and standard error, where they go to a terminal, into temporary files, so
// that nothing written while the picture is shown lands in it.
void capture_output()
{
    std::fflush(stdout);
    std::fflush(stderr);
    for (int i = 0; i < 2; ++i) {
        int fd = STDOUT_FILENO + i;
        taken.real_output[i] = -1;
        taken.bells_rung[i] = 0;
        if (isatty(fd) == 0) {
            continue;
        }
        int capture = make_capture_file();
        if (capture < 0) {
            continue;
        }
        int real = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (real < 0) {
            close(capture);
            continue;
        }
        dup2(capture, fd);
        taken.real_output[i] = real;
        taken.capture[i] = capture;
    }
    taken.output_captured = 1;
}

// Sounds the bells written since the last look, straight on the terminal.
void ring_captured_bells()
{
    if (!taken.output_captured) {
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    for (int i = 0; i < 2; ++i) {
        if (taken.real_output[i] < 0) {
            continue;
        }
        char buffer[4096];
        for (;;) {
            ssize_t got = pread(taken.capture[i], buffer, sizeof buffer, taken.bells_rung[i]);
            if (got <= 0) {
                break;
            }
            for (ssize_t k = 0; k < got; ++k) {
                if (buffer[k] == bell) {
                    write_all(taken.tty, &bell, 1);
                }
            }
            taken.bells_rung[i] += got;
        }
    }
}

class TerminalBackend final : public DisplayBackend {
public:
    TerminalBackend(int tty, int wake_read, int wake_write, bool true_colour)
        : tty_(tty), wake_read_(wake_read), keys_(tty), true_colour_(true_colour)
    {
        taken.tty = tty;
        taken.wake_write = wake_write;
    }

    ~TerminalBackend() override
    {
        give_back();
        close(wake_read_);
        close(taken.wake_write);
        taken.wake_write = -1;
        taken.tty = -1;
        close(tty_);
    }

    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;

    void set_mode(std::uint8_t mode) override
    {
        if (mode == mode_cga_320x200) {
            take();
            shown_frame_.fill(0);
            shown_colours_ = mode_5_palette;
            draw();
        } else if (mode == mode_text_80x25) {
            give_back();
        }
    }

    void present(const std::uint8_t* frame, const Palette& colours) override
    {
        if (!graphics_) {
            return;
        }
        ring_captured_bells();
        if (std::equal(shown_frame_.begin(), shown_frame_.end(), frame) && colours == shown_colours_ &&
            terminal_size() == shown_size_) {
            return;  // nothing changed since the last drawing
        }
        std::copy(frame, frame + frame_buffer_size, shown_frame_.begin());
        shown_colours_ = colours;
        draw();
    }

    KeyStroke wait_key() override
    {
        wait(-1);
        return keys_.take_key();
    }

    bool key_waiting(int timeout_ms) override { return wait(timeout_ms); }

private:
    struct Size {
        int columns = 0;
        int rows = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };

    Size terminal_size() const
    {
        winsize ws{};
        if (ioctl(tty_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
            return {80, 24};
        }
        return {ws.ws_col, ws.ws_row};
    }

    void draw()
    {
        shown_size_ = terminal_size();
        std::string screen = draw_terminal_screen(shown_frame_.data(), shown_colours_, shown_size_.columns,
                                                  shown_size_.rows, true_colour_);
        write_all(tty_, screen.data(), screen.size());
    }

    void take()
    {
        if (graphics_) {
            return;
        }
        capture_output();
        enter_key_mode(tty_, {give_back_on_signal, take_again_on_signal});
        struct sigaction resize{};
        resize.sa_handler = redraw_on_resize;
        sigemptyset(&resize.sa_mask);
        sigaction(SIGWINCH, &resize, &former_resize_);
        write_all(tty_, take_sequence);
        taken.screen_taken = 1;
        graphics_ = true;
    }

    void give_back()
    {
        if (!graphics_) {
            return;
        }
        graphics_ = false;
        ring_captured_bells();
        release_screen();
        leave_key_mode();
        sigaction(SIGWINCH, &former_resize_, nullptr);
        std::fflush(stdout);
        std::fflush(stderr);
        release_output();
    }

    // Waits for a key; in graphics mode draws again whenever the terminal changed size.
    bool wait(int timeout_ms)
    {
        if (!graphics_) {
            // The text screen: keys from the terminal, taken one at a time for as long as the wait.
            bool entered = enter_key_mode(tty_);
            bool ready = keys_.wait_for_key(timeout_ms);
            if (entered) {
                leave_key_mode();
            }
            return ready;
        }
        ring_captured_bells();
        return keys_.wait_for_key(timeout_ms, wake_read_, [this] {
            char drained[64];
            while (read(wake_read_, drained, sizeof drained) > 0) {
            }
            draw();
        });
    }

    int tty_;
    int wake_read_;
    TerminalKeyReader keys_;
    bool true_colour_;
    bool graphics_ = false;
    std::array<std::uint8_t, frame_buffer_size> shown_frame_{};
    Palette shown_colours_{};
    Size shown_size_;
    struct sigaction former_resize_{};
};

}  // namespace

std::unique_ptr<DisplayBackend> start_terminal_backend(const DisplaySettings&, std::string& why_not)
{
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
        why_not = "the terminal cannot draw in colour (TERM is " + std::string(term != nullptr && *term != '\0' ? term : "unset") + ")";
        return nullptr;
    }
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        why_not = std::string("no terminal: /dev/tty: ") + std::strerror(errno);
        return nullptr;
    }
    if (taken.tty >= 0) {
        close(tty);
        why_not = "the terminal is already in use";
        return nullptr;
    }
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        why_not = std::string("pipe: ") + std::strerror(errno);
        close(tty);
        return nullptr;
    }
    return std::make_unique<TerminalBackend>(tty, wake[0], wake[1], wants_true_colour(std::getenv("COLORTERM")));
}
