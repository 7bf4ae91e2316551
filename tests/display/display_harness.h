// What the tests of the real displays need around them: programs running in the background or in a
// pseudo-terminal of their own, a virtual X server, a tmux session, screenshots, and the picture
// that a frame buffer must show.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "pc.h"
#include "test_support.h"

namespace display_test {

namespace fs = std::filesystem;
using test_support::Bytes;

// The whole of a file as text; empty when there is none.
std::string read_text(const fs::path& file);

// Polls condition every 50 ms until it holds or seconds have passed; says whether it held.
bool wait_until(const std::function<bool()>& condition, int seconds = 20);

struct BackgroundOptions {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;      // set on top of the test's environment
    std::vector<std::string> unset_env;          // removed from it
    fs::path cwd;                                // empty: the test's own folder
    fs::path output;                             // standard output and standard error go here
    bool own_session = false;                    // a new session: no controlling terminal
};

// A program started in the background, standard input from /dev/null. Killed at the end if it
// is still running.
class BackgroundProgram {
public:
    BackgroundProgram(const fs::path& program, const BackgroundOptions& options);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    pid_t pid() const { return pid_; }

    // The exit code (or -signal) once it ends within seconds; nullopt while it still runs.
    std::optional<int> wait_for_exit(int seconds = 20);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

struct PtyOptions {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;      // set on top of the test's environment
    std::vector<std::string> unset_env;          // removed from it
    fs::path cwd;                                // empty: the test's own folder
    int columns = 80;
    int rows = 24;
    int pixel_width = 0;                         // the terminal's size in pixels; 0: not told
    int pixel_height = 0;
    std::vector<int> ignored_signals;            // ignored from the start, as nohup does; every other
                                                 // signal has its default action
    bool output_to_closed_pipe = false;          // standard output a pipe that nobody reads, as in
                                                 // "program | true"
};

// A program run in a pseudo-terminal of its own, as in a terminal window: the terminal is its
// controlling terminal and its standard input, output and error. What it writes there is read as it
// comes, by a thread of the test, and kept byte for byte. Killed at the end if it is still running.
class PtyProgram {
public:
    PtyProgram(const fs::path& program, const PtyOptions& options);
    ~PtyProgram();
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Sends bytes as if typed on the keyboard.
    void type(const std::string& bytes) const;

    // Gives the terminal a new size, as a terminal window made larger or smaller does: the program
    // gets SIGWINCH.
    void resize(int columns, int rows, int pixel_width = 0, int pixel_height = 0) const;

    // Everything the terminal got so far.
    std::string output() const;

    // Waits until the output holds text at or after from, for at most seconds; says whether it does.
    bool wait_for_output(const std::string& text, std::size_t from = 0, int seconds = 20) const;

    // The exit code (or -signal) once it ends within seconds, with everything it wrote read;
    // nullopt while it still runs.
    std::optional<int> wait_for_exit(int seconds = 20);

    // The terminal's modes, as "stty -g" shows them: before the program started, and now.
    const std::string& modes_at_start() const { return modes_at_start_; }
    std::string modes() const;

private:
    void read_output();

    int master_ = -1;
    int slave_ = -1;   // kept open, so that the modes can still be read once the program has ended
    int stop_reading_[2] = {-1, -1};
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string modes_at_start_;
    std::thread reader_;
    mutable std::mutex mutex_;
    mutable std::condition_variable more_output_;
    std::string output_;
};

// The text as the program wrote it: the carriage returns that the terminal put before each newline
// taken out.
std::string without_carriage_returns(const std::string& text);

// Runs a tool of the system to its end, with extra settings in env.
test_support::RunResult run_tool(const std::string& tool, const std::vector<std::string>& args,
                                 const std::map<std::string, std::string>& env = {});

// An X server of its own (Xvfb, 1280 x 1024 at 24 bits) on a display number that was free.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool started() const { return !name_.empty(); }
    const std::string& name() const { return name_; }     // ":N", for DISPLAY

    // The id of the visible window of that title, once one shows within seconds.
    std::optional<std::string> find_window(const std::string& title, int seconds = 20) const;
    bool window_gone(const std::string& title) const;
    test_support::RunResult xdotool(const std::vector<std::string>& args) const;

private:
    pid_t pid_ = -1;
    std::string name_;
};

// A picture of red, green and blue bytes, row after row.
struct RgbImage {
    int width = 0;
    int height = 0;
    Bytes pixels;
    Rgb at(int x, int y) const;
};

// A binary PPM (P6, 8 bits) as ImageMagick writes it.
std::optional<RgbImage> read_ppm(const fs::path& file);

// A rectangle of a picture: where the screen is shown in a window or on a terminal.
struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The screen pixel that a screen stretched over area shows at (x, y); nullopt outside the area. By
// the definition of nearest-pixel scaling: each of the 320 x 200 pixels covers an equal share of the
// area, and (x, y) shows the one whose share holds its centre.
struct ScreenPoint {
    int x;
    int y;
};
std::optional<ScreenPoint> shown_point(const Area& area, int x, int y);

// Compares what is shown at every point of a width x height picture with what should be: inside
// area the colour key of the screen pixel shown there, outside it the border's. Says where the first
// difference is and how many there are; nullopt when none.
using ColourAt = std::function<std::string(int x, int y)>;
std::optional<std::string> compare_shown(int width, int height, const ColourAt& shown, const Area& area,
                                         const ColourAt& screen, const std::string& border_key);

// The colour keys of a frame buffer's pixels in four colours.
ColourAt frame_colours(const Bytes& frame, const std::vector<std::string>& value_keys);

// One cell of a terminal as tmux tells it: its character and its colours ("2;R;G;B" for a 24-bit
// colour, "5;N" for one of 256, "" for the terminal's own).
struct TerminalCell {
    std::string glyph;
    std::string foreground;
    std::string background;
};
using TerminalCells = std::vector<std::vector<TerminalCell>>;

// Reads the cells of a screen captured with its colours (tmux capture-pane -e -N), line by line.
TerminalCells parse_terminal_cells(const std::string& captured);

// The colour key of the upper (half 0) or lower (half 1) pixel of a half-block cell.
std::string half_colour(const TerminalCell& cell, int half);

// A tmux server and session of its own, running sh with the prompt "$ ". Everything below acts on
// the session's first window.
class TmuxSession {
public:
    TmuxSession(const fs::path& folder, int columns, int rows);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    bool started() const { return started_; }
    void type(const std::string& text) const;                 // literally, as typed
    void press(const std::vector<std::string>& keys) const;   // tmux key names: Enter, Escape, C-c
    std::string screen() const;                               // the visible lines, as text
    std::string coloured_screen() const;                      // with colours, trailing blanks kept
    std::string format(const std::string& text) const;        // tmux's #{...} values
    void resize(int columns, int rows) const;
    // Opens a second window and looks at it, so that a bell in the first one shows in its flag.
    void look_at_second_window() const;

private:
    test_support::RunResult tmux(const std::vector<std::string>& args) const;

    fs::path socket_;
    bool started_ = false;
};

// The lines of text, without the empty ones at the end.
std::vector<std::string> screen_lines(const std::string& screen);

}  // namespace display_test
