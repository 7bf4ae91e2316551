// The terminal display itself: the terminal opened, taken for the graphics screen and given back for
// the text one, the screen drawn again when the frame, the terminal's size or the status line
// changes, and the keys read raw. Its drawings, the holding of what the program writes meanwhile and
// the choice of what it draws with have files of their own (see backend_terminal.h).
#include "backend_terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "dos_files.h"
#include "screen_fit.h"
#include "signals_held.h"
#include "terminal_drawing_choice.h"
#include "terminal_keys.h"
#include "terminal_output_capture.h"
#include "terminal_screen_writer.h"
#include "terminal_taken.h"

bool standard_streams_are_terminals() { return isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0; }

namespace {

// Tells a kitty terminal to take away the pictures it shows, quietly: each drawing puts up a new one.
constexpr const char* kitty_delete_pictures = "\x1b_Ga=d,q=2\x1b\\";

class TerminalBackend final : public DisplayBackend {
public:
    TerminalBackend(int tty, int wake_read, int wake_write, bool true_colour, const TerminalDrawingChoice& choice)
        : tty_(tty), wake_read_(wake_read), keys_(tty), true_colour_(true_colour), choice_(choice)
    {
        taken_terminal.tty = tty;
        taken_terminal.wake_write = wake_write;
    }

    ~TerminalBackend() override
    {
        give_back();
        close(wake_read_);
        close(taken_terminal.wake_write);
        taken_terminal.wake_write = -1;
        taken_terminal.tty = -1;
        close(tty_);
    }

    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;

    void set_mode(std::uint8_t mode) override
    {
        if (mode == mode_cga_320x200) {
            take();
            shown_.reset();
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
        flush_into_held_output();
        if (!shown_.update(frame, colours) && terminal_size() == shown_size_) {
            return;  // nothing changed since the last drawing
        }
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
        int pixel_width = 0;    // 0: not told
        int pixel_height = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };

    Size terminal_size() const
    {
        winsize ws{};
        if (ioctl(tty_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
            return {80, 24};
        }
        return {ws.ws_col, ws.ws_row, ws.ws_xpixel, ws.ws_ypixel};
    }

    void draw()
    {
        shown_size_ = terminal_size();
        const int columns = shown_size_.columns;
        const int rows = shown_size_.rows;
        std::string screen;
        std::optional<PixelPlacement> pixels;
        if (choice_.protocol != PixelProtocol::none) {
            pixels = place_pixels(columns, rows, shown_size_.pixel_width, shown_size_.pixel_height, choice_.protocol);
        }
        if (pixels && draw_pixels(*pixels, screen)) {
            status_row_ = pixels->status_row;
        } else {
            // In cells; a kitty picture drawn before stays over them until it is taken away.
            screen = choice_.protocol == PixelProtocol::kitty ? kitty_delete_pictures : "";
            screen += draws_half_blocks(choice_.drawing, columns, rows)
                          ? draw_terminal_screen(shown_.frame(), shown_.colours(), columns, rows, true_colour_)
                          : draw_terminal_symbols(shown_.frame(), shown_.colours(), columns, rows, true_colour_,
                                                  choice_.symbols);
            status_row_ = place_status_row(columns, rows);
        }
        if (!status_.empty() && status_row_) {
            screen += draw_status_row_at(status_, columns, *status_row_, true_colour_);
        }
        write_whole(tty_, screen.data(), screen.size());
    }

    // The whole terminal black, then the picture in the terminal's pixels; false when the module
    // cannot write it.
    bool draw_pixels(const PixelPlacement& place, std::string& screen) const
    {
        std::vector<std::uint8_t> image = pixel_image(shown_.frame(), shown_.colours(), place);
        std::string picture;
        {
            // Whatever threads the encoding starts take no signal of the program's.
            SignalsHeld held;
            if (!choice_.pixels->encode(choice_.protocol, image.data(), place.image_width, place.image_height,
                                        place.cell_width, place.cell_height, &picture)) {
                return false;
            }
        }
        ScreenWriter out(true_colour_);
        const TerminalColour black = out.colour(margin_colour);
        const int columns = shown_size_.columns;
        const int rows = shown_size_.rows;
        if (static_cast<std::int64_t>(columns) * rows > terminal_most_cells) {
            out.clear(black);
        } else {
            const std::string blank(static_cast<std::size_t>(columns), ' ');
            for (int row = 0; row < rows; ++row) {
                out.move_to(row);
                out.text(black, black, blank);
            }
        }
        screen = (choice_.protocol == PixelProtocol::kitty ? kitty_delete_pictures : "") + out.take();
        screen += "\x1b[" + std::to_string(place.top + 1) + ';' + std::to_string(place.left + 1) + 'H';
        screen += picture;
        return true;
    }

    // The line the drain thread left. Taken with signals blocked: a handler that gives the terminal
    // back waits for the drain thread, which may be waiting for this lock.
    static std::string line_left()
    {
        SignalsHeld held;
        return held_status_line();
    }

    // Takes the line the drain thread left and draws the status row with it.
    void draw_status()
    {
        status_ = line_left();
        if (terminal_size() != shown_size_) {
            draw();
            return;
        }
        if (!status_row_) {
            return;
        }
        std::string row = draw_status_row_at(status_, shown_size_.columns, *status_row_, true_colour_);
        write_whole(tty_, row.data(), row.size());
    }

    // Called with signals blocked.
    void clear_status()
    {
        clear_held_status_line();
        status_.clear();
    }

    void take()
    {
        if (graphics_) {
            return;
        }
        SignalsHeld held;
        clear_status();
        taken_terminal.redraw_all.store(0);
        capture_output();
        enter_key_mode(tty_, {give_back_on_signal, take_again_on_signal});
        struct sigaction resize{};
        resize.sa_handler = redraw_on_resize;
        sigemptyset(&resize.sa_mask);
        sigaction(SIGWINCH, &resize, &former_resize_);
        take_screen();
        graphics_ = true;
    }

    void give_back()
    {
        if (!graphics_) {
            return;
        }
        graphics_ = false;
        // A signal that comes meanwhile waits until everything is out, then has its former action.
        SignalsHeld held;
        flush_into_held_output();
        end_drain_thread();
        take_rest_of_pipes();
        release_screen();
        leave_key_mode();
        sigaction(SIGWINCH, &former_resize_, nullptr);
        release_output();
        free_held_output();
        clear_status();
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
        flush_into_held_output();
        return keys_.wait_for_key(timeout_ms, wake_read_, [this] {
            char drained[64];
            while (read(wake_read_, drained, sizeof drained) > 0) {
            }
            bool all = taken_terminal.redraw_all.exchange(0) != 0;
            bool status = status_line_fresh();
            if (all) {
                if (status) {
                    status_ = line_left();
                }
                draw();
            } else if (status) {
                draw_status();
            }
        });
    }

    int tty_;
    int wake_read_;
    TerminalKeyReader keys_;
    bool true_colour_;
    TerminalDrawingChoice choice_;
    bool graphics_ = false;
    ShownFrame shown_;
    Size shown_size_;
    std::optional<int> status_row_;      // where the status row is on the drawing shown; none: nowhere
    std::string status_;                 // the line on the status row; empty: none shown
    struct sigaction former_resize_{};
};

}  // namespace

StartedDisplay start_terminal_backend(const DisplaySettings&)
{
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
        return display_not_started("the terminal cannot draw in colour (TERM is " +
                                   std::string(term != nullptr && *term != '\0' ? term : "unset") + ")");
    }
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        return display_not_started(std::string("no terminal: /dev/tty: ") + error_text(errno));
    }
    if (taken_terminal.tty >= 0) {
        close(tty);
        return display_not_started("the terminal is already in use");
    }
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int error = errno;
        close(tty);
        return display_not_started(std::string("pipe: ") + error_text(error));
    }
    return StartedDisplay(std::make_unique<TerminalBackend>(tty, wake[0], wake[1],
                                                            wants_true_colour(std::getenv("COLORTERM")), choose_drawing(tty)));
}
