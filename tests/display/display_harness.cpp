// What the tests of the real displays need around them: background programs, programs in a
// pseudo-terminal, Xvfb, tmux, PPM screenshots and the picture a frame buffer must show.
#include "display_harness.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace display_test {

// A file that cannot be opened gives the same empty string as an empty one, so a caller can poll
// for text in a file that is not there yet.
std::string read_text(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Checks the condition before the deadline, so it runs at least once even with seconds 0, and once
// more after the last sleep. The steady clock keeps the limit right when the system time is
// changed.
bool wait_until(const std::function<bool()>& condition, int seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// ---- Background programs -----------------------------------------------------------------------

namespace {

// Exit code 3 gives 3, and death by SIGKILL gives -9, so one int tells both ends apart. The waits
// here do not ask for stopped children, so a status that is not an exit is a signal.
int decode_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status); }

// Waits up to seconds for the child pid to end, and keeps its exit code (or -signal) in status.
void reap_within(pid_t pid, std::optional<int>& status, int seconds)
{
    // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended. A child
    // can be reaped only once, so the result goes into status, which stays empty if the time runs
    // out.
    wait_until([&] {
        int raw = 0;
        if (waitpid(pid, &raw, WNOHANG) == pid) {
            status = decode_status(raw);
        }
        return status.has_value();
    }, seconds);
}

}  // namespace

BackgroundProgram::BackgroundProgram(const fs::path& program, const BackgroundOptions& options)
{
    std::vector<std::string> env = test_support::environment_with(options.env, options.unset_env);
    std::vector<std::string> args{program.string()};
    args.insert(args.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv = test_support::exec_pointers(args);
    std::vector<char*> envp = test_support::exec_pointers(env);

    // A failed fork leaves -1 here. The other methods test pid_ > 0 because kill and waitpid give
    // negative pids a wider meaning: kill(-1, SIGKILL) would signal every process the user may
    // signal.
    pid_ = fork();
    if (pid_ == 0) {
        if (options.own_session) {
            setsid();
        }
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        std::string out_path = options.output.empty() ? std::string("/dev/null") : options.output.string();
        // Standard output and standard error share this one open file and so one offset: what the
        // program writes to either lands in the order written, and neither overwrites the other.
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(out, 2);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) {
            // The child leaves by _exit so that it does not run the test program's exit handlers
            // or flush its copied stdio buffers. 126 means that the folder could not be entered,
            // 127 below that the program could not be started.
            _exit(126);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
}

BackgroundProgram::~BackgroundProgram()
{
    // A status means that the child has been reaped and its pid may belong to another process by
    // now, so only an unreaped child is killed. The waitpid after it keeps a zombie from staying
    // behind.
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

std::optional<int> BackgroundProgram::wait_for_exit(int seconds)
{
    // A known status is handed out again without waiting. A child that was never forked must not
    // reach reap_within: with pid -1, waitpid's error return of -1 would equal the pid and pass
    // for an exit with code 0.
    if (status_ || pid_ <= 0) {
        return status_;
    }
    reap_within(pid_, status_, seconds);
    return status_;
}

// ---- Programs in a pseudo-terminal ---------------------------------------------------------------

namespace {

// Written to the terminal by the test once the program has ended: everything before it in the
// output came from the program.
constexpr const char* end_marker = "<end of the program's output>";

}  // namespace

PtyProgram::PtyProgram(const fs::path& program, const PtyOptions& options)
{
    // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal, and O_CLOEXEC
    // keeps this end out of the program that is started.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        return;
    }
    std::string slave_name = ptsname(master_);
    // The test holds this end open for the object's whole life. The master then does not report a
    // hang-up when the program exits, modes() can still read the settings, and wait_for_exit can
    // write its marker.
    slave_ = open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        return;
    }
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.columns);
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_xpixel = static_cast<unsigned short>(options.pixel_width);
    size.ws_ypixel = static_cast<unsigned short>(options.pixel_height);
    // Size and starting modes are settled before the fork, so the program finds its window size at
    // its first look, and modes_at_start_ holds the settings from before it could change them.
    ioctl(master_, TIOCSWINSZ, &size);
    modes_at_start_ = modes();
    if (pipe2(stop_reading_, O_CLOEXEC) != 0) {
        return;
    }
    // The reader goes on to read() even when a signal interrupted its poll. Without this flag that
    // read could block, and the reader would no longer notice the stop pipe. The flag also applies
    // to the writes in type().
    fcntl(master_, F_SETFL, O_NONBLOCK);

    std::vector<std::string> env = test_support::environment_with(options.env, options.unset_env);
    std::vector<std::string> args{program.string()};
    args.insert(args.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv = test_support::exec_pointers(args);
    std::vector<char*> envp = test_support::exec_pointers(env);
    std::string cwd = options.cwd.string();

    pid_ = fork();
    if (pid_ == 0) {
        // A session of its own, whose controlling terminal is the one it opens first.
        setsid();
        int terminal = open(slave_name.c_str(), O_RDWR);
        if (terminal < 0) {
            _exit(126);
        }
        dup2(terminal, 0);
        dup2(terminal, 1);
        dup2(terminal, 2);
        // Closing the read end leaves the pipe without a reader, so the program's writes to
        // standard output fail with EPIPE or raise SIGPIPE. Its input and standard error stay on
        // the terminal.
        if (options.output_to_closed_pipe) {
            int ends[2];
            if (pipe(ends) != 0) {
                _exit(126);
            }
            dup2(ends[1], 1);
            close(ends[0]);
            close(ends[1]);
        }
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);  // the signals that end it leave no core file about
        // Ignored signals and the signal mask survive execve, so whatever the test runner had set
        // would reach the program. Everything goes back to the default first, then the chosen
        // signals are ignored; the other order would undo the choice.
        for (int s = 1; s < NSIG; ++s) {
            signal(s, SIG_DFL);
        }
        for (int s : options.ignored_signals) {
            signal(s, SIG_IGN);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
            _exit(126);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (pid_ > 0) {
        // Reading starts at once and goes on without being asked, because a program whose terminal
        // buffer is full would block in its write and never end.
        reader_ = std::thread([this] { read_output(); });
    }
}

PtyProgram::~PtyProgram()
{
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    // The reader sleeps in a poll without a time limit, and a byte in the stop pipe wakes it. It
    // has to be joined before the descriptors below are closed, since it polls two of them.
    if (reader_.joinable()) {
        char c = 0;
        if (write(stop_reading_[1], &c, 1) == 1) {
            reader_.join();
        } else {
            reader_.detach();
        }
    }
    for (int fd : {slave_, master_, stop_reading_[0], stop_reading_[1]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

// The size belongs to the terminal, not to one end of it: setting it through the master changes
// what the program reads, and the kernel sends SIGWINCH to the foreground process group when the
// size differs.
void PtyProgram::resize(int columns, int rows, int pixel_width, int pixel_height) const
{
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_xpixel = static_cast<unsigned short>(pixel_width);
    size.ws_ypixel = static_cast<unsigned short>(pixel_height);
    ioctl(master_, TIOCSWINSZ, &size);
}

// A write may take only part of the bytes, so the loop goes on from where it stopped. It gives up,
// without telling the caller, at the first write that takes nothing.
void PtyProgram::type(const std::string& bytes) const
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

// Runs on the reader thread until the stop pipe has a byte or the terminal fails. It is the one
// place that adds to output_, under mutex_, and each addition wakes wait_for_output.
void PtyProgram::read_output()
{
    for (;;) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {stop_reading_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        char buffer[65536];
        ssize_t got = read(master_, buffer, sizeof buffer);
        if (got > 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            output_.append(buffer, static_cast<std::size_t>(got));
            more_output_.notify_all();
        } else if (got < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        }
    }
}

std::string PtyProgram::output() const
{
    // The reader may be appending at this moment, so the caller gets a copy made under the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
}

// Looks only from byte `from` on, so a caller can pass the output's size before an action and not
// be answered by older text: after 5 bytes "$ ok\n", a wait for "ok" from 5 needs a new one. Text
// already there returns at once, and text split over two reads is found, as each look searches the
// joined output.
bool PtyProgram::wait_for_output(const std::string& text, std::size_t from, int seconds) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return more_output_.wait_for(lock, std::chrono::seconds(seconds), [&] {
        return from <= output_.size() && output_.find(text, from) != std::string::npos;
    });
}

// Empty means still running when the time was up. The limit counts once for the exit and again for
// the marker, so a call can take up to twice as many seconds.
std::optional<int> PtyProgram::wait_for_exit(int seconds)
{
    if (status_ || pid_ <= 0) {
        return status_;
    }
    reap_within(pid_, status_, seconds);
    if (!status_) {
        return std::nullopt;
    }
    // What the program wrote may still be on its way through the terminal; the marker comes after it.
    std::size_t from = output().size();
    const std::string marker = end_marker;
    // The marker goes through the same terminal as the program's output and so arrives behind it.
    // Once it is seen, output() is complete, and the marker is cut out again so that callers do
    // not find it there. It has no newline for the terminal to translate.
    if (write(slave_, marker.data(), marker.size()) == static_cast<ssize_t>(marker.size()) &&
        wait_for_output(marker, from, seconds)) {
        std::lock_guard<std::mutex> lock(mutex_);
        output_.erase(output_.rfind(marker), marker.size());
    }
    return status_;
}

// Puts the flags and control characters into one string, so that two moments can be compared with
// ==, such as modes_at_start_ against the modes after the program has ended.
std::string PtyProgram::modes() const
{
    termios modes{};
    if (slave_ < 0 || tcgetattr(slave_, &modes) != 0) {
        return "no terminal";
    }
    std::ostringstream text;
    text << std::hex << modes.c_iflag << ':' << modes.c_oflag << ':' << modes.c_cflag << ':' << modes.c_lflag;
    for (cc_t c : modes.c_cc) {
        text << ':' << static_cast<unsigned>(c);
    }
    return text.str();
}

// A terminal normally turns each "\n" written to it into "\r\n"; this turns "a\r\nb" back into
// "a\nb". Carriage returns that stand alone go too.
std::string without_carriage_returns(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\r') {
            out += c;
        }
    }
    return out;
}

test_support::RunResult run_tool(const std::string& tool, const std::vector<std::string>& args,
                                 const std::map<std::string, std::string>& env)
{
    test_support::RunOptions options;
    options.args = args;
    options.env = env;
    // A display chosen in the environment of the test run must not reach the tool or the programs
    // that it starts.
    options.unset_env = {"PCDISPLAY"};
    options.timeout_seconds = 30;
    return test_support::run_program(tool, options);
}

// ---- The virtual X server ----------------------------------------------------------------------

VirtualDisplay::VirtualDisplay()
{
    int numbers[2];
    if (pipe(numbers) != 0) {
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(numbers[0]);
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        std::string fd = std::to_string(numbers[1]);
        // With -displayfd the server picks a free display number itself, so parallel runs do not
        // collide. The pipe is made without close-on-exec, as Xvfb must inherit its write end.
        // -noreset keeps the server from resetting when its last client leaves.
        execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
              "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The test's own copy of the write end has to go, or the read below would never see the end of
    // the pipe if Xvfb failed to start. In that case number and name_ stay empty; "99\n" gives
    // ":99".
    close(numbers[1]);
    // Xvfb writes the number of the display it took once it is ready for clients.
    std::string number;
    char c;
    while (read(numbers[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(numbers[0]);
    if (!number.empty()) {
        name_ = ":" + number;
    }
}

VirtualDisplay::~VirtualDisplay()
{
    if (pid_ > 0) {
        // SIGTERM, unlike SIGKILL, lets the server remove its lock file and socket.
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

test_support::RunResult VirtualDisplay::xdotool(const std::vector<std::string>& args) const
{
    return run_tool("/usr/bin/xdotool", args, {{"DISPLAY", name_}});
}

std::optional<std::string> VirtualDisplay::find_window(const std::string& title, int seconds) const
{
    std::string id;
    wait_until([&] {
        // The title is matched as a regular expression, anchored at both ends so that a longer
        // title holding it does not count. When several windows match, the first line of the
        // answer is taken.
        auto found = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
        std::istringstream lines(found.out);
        return static_cast<bool>(std::getline(lines, id)) && !id.empty();
    }, seconds);
    if (id.empty()) {
        return std::nullopt;
    }
    return id;
}

bool VirtualDisplay::window_gone(const std::string& title) const
{
    auto found = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
    return found.out.find_first_not_of(" \n") == std::string::npos;
}

// ---- Pictures ----------------------------------------------------------------------------------

Rgb RgbImage::at(int x, int y) const
{
    // Rows from the top, three bytes a pixel: in an image 4 wide, (1, 2) starts at (2 * 4 + 1) * 3
    // = 27. The point is not checked, so it must lie inside the image.
    std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
}

std::optional<RgbImage> read_ppm(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    // Only binary PPM with one byte a channel is taken. A '#' comment in the header makes a number
    // fail to parse, and the file is turned down like one whose pixels are cut short.
    if (!(in >> magic >> width >> height >> maximum) || magic != "P6" || maximum != 255 || width <= 0 || height <= 0) {
        return std::nullopt;
    }
    in.get();  // the one blank after the header
    RgbImage image{width, height, Bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)};
    in.read(reinterpret_cast<char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
    if (in.gcount() != static_cast<std::streamsize>(image.pixels.size())) {
        return std::nullopt;
    }
    return image;
}

std::optional<ScreenPoint> shown_point(const Area& area, int x, int y)
{
    if (x < area.x || x >= area.x + area.width || y < area.y || y >= area.y + area.height) {
        return std::nullopt;
    }
    // Pixel sx covers [sx * width / 320, (sx + 1) * width / 320) of the area; find the one that holds
    // the centre x + 0.5, and the same down the rows.
    double cx = (x - area.x) + 0.5;
    double cy = (y - area.y) + 0.5;
    // Multiplying before dividing keeps exact edges exact. In an area 480 wide for 320 pixels,
    // column 1 gives 1.5 * 320 / 480 = 1.0, so columns 0 to 3 show pixels 0, 1, 1, 2. The centre
    // lies at least half a point inside the area, so the result stays below the screen's size.
    int sx = static_cast<int>(std::floor(cx * screen_width / area.width));
    int sy = static_cast<int>(std::floor(cy * screen_height / area.height));
    return ScreenPoint{sx, sy};
}

ColourAt frame_colours(const Bytes& frame, const std::vector<std::string>& value_keys)
{
    // Both arguments are captured by value, so the function stays usable after they are gone.
    // value_keys needs an entry for every pixel value that the frame can hold.
    return [frame, value_keys](int x, int y) {
        return value_keys[static_cast<std::size_t>(test_support::frame_pixel(frame, x, y))];
    };
}

// Checks every point of the shown picture, the border outside the area too, and returns nothing
// when all agree. Colours are compared as strings, so both sources and border_key must spell them
// alike. Only the first difference is described; the rest are counted.
std::optional<std::string> compare_shown(int width, int height, const ColourAt& shown, const Area& area,
                                         const ColourAt& screen, const std::string& border_key)
{
    std::ostringstream first;
    long differences = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto point = shown_point(area, x, y);
            std::string expected = point ? screen(point->x, point->y) : border_key;
            std::string actual = shown(x, y);
            if (actual != expected) {
                if (differences == 0) {
                    first << "at (" << x << ", " << y << ") shown " << actual << ", expected " << expected;
                    if (point) {
                        first << " (screen pixel " << point->x << ", " << point->y << ")";
                    } else {
                        first << " (border)";
                    }
                }
                ++differences;
            }
        }
    }
    if (differences == 0) {
        return std::nullopt;
    }
    return first.str() + "; " + std::to_string(differences) + " points differ";
}

// ---- Terminal cells ----------------------------------------------------------------------------

namespace {

// Applies the parameters of one SGR sequence ("38;2;1;2;3;48;5;17") to the current colours.
void apply_sgr(const std::string& parameters, std::string& foreground, std::string& background)
{
    std::vector<int> p;
    std::stringstream in(parameters);
    std::string item;
    while (std::getline(in, item, ';')) {
        p.push_back(item.empty() ? 0 : std::stoi(item));
    }
    // An SGR sequence without parameters, ESC [ m, means the same as code 0: reset.
    if (p.empty()) {
        p.push_back(0);
    }
    // "38;2;1;2;3;48;5;17" sets foreground to "2;1;2;3" at i = 0 and jumps to i = 5, where
    // background becomes "5;17". An empty string stands for the terminal's default colour. Codes
    // not handled here leave both colours alone.
    for (std::size_t i = 0; i < p.size(); ++i) {
        int code = p[i];
        if (code == 0) {
            foreground.clear();
            background.clear();
        } else if (code == 39) {
            foreground.clear();
        } else if (code == 49) {
            background.clear();
        } else if ((code == 38 || code == 48) && i + 1 < p.size()) {
            std::string& into = code == 38 ? foreground : background;
            if (p[i + 1] == 2 && i + 4 < p.size()) {
                into = "2;" + std::to_string(p[i + 2]) + ";" + std::to_string(p[i + 3]) + ";" + std::to_string(p[i + 4]);
                // The colour's own numbers have to be skipped, or the zeros of black,
                // "38;2;0;0;0", would be read as resets.
                i += 4;
            } else if (p[i + 1] == 5 && i + 2 < p.size()) {
                into = "5;" + std::to_string(p[i + 2]);
                i += 2;
            }
        }
    }
}

}  // namespace

TerminalCells parse_terminal_cells(const std::string& captured)
{
    TerminalCells cells;
    // Declared outside the loop over the lines, so a colour set on one line still holds on the
    // next until a sequence changes it.
    std::string foreground, background;
    std::istringstream lines(captured);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<TerminalCell> row;
        for (std::size_t i = 0; i < line.size();) {
            if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
                // Finds the letter that ends the sequence. Only 'm' changes colours; the others
                // are skipped without making a cell, and a sequence with no end drops the rest of
                // its line.
                std::size_t end = line.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
                if (end == std::string::npos) {
                    break;
                }
                if (line[end] == 'm') {
                    apply_sgr(line.substr(i + 2, end - i - 2), foreground, background);
                }
                i = end + 1;
                continue;
            }
            auto lead = static_cast<unsigned char>(line[i]);
            // The first byte of a UTF-8 character tells its length: U+2580 is E2 96 80, so three
            // bytes become one cell. Each character counts as one cell, whatever its width on the
            // terminal.
            std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            row.push_back({line.substr(i, length), foreground, background});
            i += length;
        }
        cells.push_back(std::move(row));
    }
    return cells;
}

std::string half_colour(const TerminalCell& cell, int half)
{
    // The upper half block paints its top half (half 0) in the foreground and leaves the bottom to
    // the background, so one cell carries two pixels.
    if (cell.glyph == "\u2580") {
        return half == 0 ? cell.foreground : cell.background;
    }
    if (cell.glyph == " ") {
        return cell.background;
    }
    // This text equals no colour key, so a comparison fails there and its message names the stray
    // glyph.
    return "glyph '" + cell.glyph + "'";
}

// ---- tmux --------------------------------------------------------------------------------------

TmuxSession::TmuxSession(const fs::path& folder, int columns, int rows) : socket_(folder / "tmux.socket")
{
    // The shell inside knows nothing of a display server or a chosen display.
    auto started = tmux({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(columns), "-y",
                         std::to_string(rows), "-s", "display",
                         "env -u DISPLAY -u WAYLAND_DISPLAY -u PCDISPLAY -u COLORTERM PS1='$ ' ENV= /bin/sh"});
    // The session is ready once the shell has drawn its prompt. PS1 is "$ ", but the capture drops
    // trailing blanks, so the last line reads "$". Keys sent before that could be mixed up with
    // the prompt.
    started_ = started.exit_code == 0 && wait_until([&] {
        auto lines = screen_lines(screen());
        return !lines.empty() && lines.back() == "$";
    }, 10);
}

TmuxSession::~TmuxSession() { tmux({"kill-server"}); }

test_support::RunResult TmuxSession::tmux(const std::vector<std::string>& args) const
{
    // The socket of its own gives this object a separate tmux server, so the kill-server in the
    // destructor does not touch other sessions of the user.
    std::vector<std::string> all{"-S", socket_.string()};
    all.insert(all.end(), args.begin(), args.end());
    return run_tool("/usr/bin/tmux", all, {});
}

// With -l the text is typed letter by letter, even if it spells a key's name such as "Enter";
// press() leaves -l out so that such names become keys.
void TmuxSession::type(const std::string& text) const { tmux({"send-keys", "-t", "display:0", "-l", text}); }

void TmuxSession::press(const std::vector<std::string>& keys) const
{
    std::vector<std::string> args{"send-keys", "-t", "display:0"};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
}

std::string TmuxSession::screen() const { return tmux({"capture-pane", "-p", "-t", "display:0"}).out; }

// -e keeps the colour sequences that parse_terminal_cells reads, and -N keeps trailing blanks,
// which are part of a picture when they have a background colour.
std::string TmuxSession::coloured_screen() const { return tmux({"capture-pane", "-p", "-e", "-N", "-t", "display:0"}).out; }

std::string TmuxSession::format(const std::string& text) const
{
    // tmux expands the format, such as "#{pane_width}", and ends its answer with a newline, which
    // is removed so that callers can compare the bare value.
    std::string out = tmux({"display-message", "-p", "-t", "display:0", text}).out;
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

void TmuxSession::resize(int columns, int rows) const
{
    tmux({"resize-window", "-t", "display:0", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

void TmuxSession::look_at_second_window() const
{
    // The new window is made in the background and then selected, which hides window 0 from view.
    // The other methods name display:0 in full and so still reach the program there.
    tmux({"new-window", "-d", "-t", "display:1", "/bin/sh"});
    tmux({"select-window", "-t", "display:1"});
}

std::vector<std::string> screen_lines(const std::string& screen)
{
    std::vector<std::string> lines;
    std::istringstream in(screen);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    // A capture has a line for each row of the pane, so the blank ones below the text are dropped,
    // while those in between stay: "a\n\nb\n\n" gives "a", "", "b".
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

}  // namespace display_test
