// Keys from a text terminal: escape sequences decoded into PC keystrokes, key-at-a-time input mode
// and its restoration on signals.
#include "terminal_keys.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <iterator>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr char esc = 0x1B;
constexpr std::size_t longest_sequence = 32;   // an escape sequence longer than this is noise

constexpr KeyStroke function_key(int number) { return KeyStroke::extended(static_cast<std::uint8_t>(scan_f1 + number - 1)); }

// The first number of a CSI sequence's parameters ("15;2" gives 15); 1 when there is none.
int first_parameter(std::string_view parameters)
{
    int value = 0;
    bool any = false;
    for (char c : parameters) {
        if (c < '0' || c > '9') {
            break;
        }
        any = true;
        value = value * 10 + (c - '0');
        if (value > 1000) {
            break;
        }
    }
    return any ? value : 1;
}

// The key of a final letter that CSI and SS3 sequences share: the arrows, Home, End, and F1 to F4.
std::optional<KeyStroke> shared_final_key(char final)
{
    switch (final) {
    case 'A': return KeyStroke::extended(scan_up);
    case 'B': return KeyStroke::extended(scan_down);
    case 'C': return KeyStroke::extended(scan_right);
    case 'D': return KeyStroke::extended(scan_left);
    case 'H': return KeyStroke::extended(scan_home);
    case 'F': return KeyStroke::extended(scan_end);
    case 'P': return function_key(1);
    case 'Q': return function_key(2);
    case 'R': return function_key(3);
    case 'S': return function_key(4);
    default: return std::nullopt;
    }
}

// The key of a CSI sequence "ESC [ parameters final", if it is one.
std::optional<KeyStroke> csi_key(std::string_view parameters, char final)
{
    // F1 to F4 come here with a modifier too: "ESC [ 1 ; 2 P".
    if (std::optional<KeyStroke> key = shared_final_key(final)) {
        return key;
    }
    if (final == 'Z') {
        return KeyStroke::extended(scan_shift_tab);
    }
    if (final != '~') {
        return std::nullopt;
    }
    switch (first_parameter(parameters)) {
    case 1: case 7: return KeyStroke::extended(scan_home);
    case 2: return KeyStroke::extended(scan_ins);
    case 3: return KeyStroke::extended(scan_del);
    case 4: case 8: return KeyStroke::extended(scan_end);
    case 5: return KeyStroke::extended(scan_pgup);
    case 6: return KeyStroke::extended(scan_pgdn);
    case 11: return function_key(1);
    case 12: return function_key(2);
    case 13: return function_key(3);
    case 14: return function_key(4);
    case 15: return function_key(5);
    case 17: return function_key(6);
    case 18: return function_key(7);
    case 19: return function_key(8);
    case 20: return function_key(9);
    case 21: return function_key(10);
    default: return std::nullopt;
    }
}

// The key of "ESC O final", sent for arrows and F1 to F4 in the terminal's application mode.
std::optional<KeyStroke> ss3_key(char final)
{
    if (final == 'M') {
        return KeyStroke::character(key_enter);  // the keypad's Enter
    }
    return shared_final_key(final);
}

DecodedKey decode_escape(std::string_view bytes, bool more_may_follow)
{
    const DecodedKey need_more{0, std::nullopt};
    const DecodedKey lone_esc{1, KeyStroke::character(key_esc)};
    if (bytes.size() < 2) {
        return more_may_follow ? need_more : lone_esc;
    }
    if (bytes[1] == 'O') {
        if (bytes.size() < 3) {
            return more_may_follow ? need_more : lone_esc;
        }
        return {3, ss3_key(bytes[2])};
    }
    if (bytes[1] != '[') {
        return lone_esc;  // ESC, then whatever came after it on its own
    }
    if (bytes.size() >= 3 && bytes[2] == '[') {
        // The Linux console's F1 to F5: "ESC [ [ A" to "ESC [ [ E".
        if (bytes.size() < 4) {
            return more_may_follow ? need_more : lone_esc;
        }
        char c = bytes[3];
        if (c >= 'A' && c <= 'E') {
            return {4, function_key(c - 'A' + 1)};
        }
        return {4, std::nullopt};
    }
    // CSI: parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, one final byte 0x40-0x7E.
    std::size_t i = 2;
    while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x3F) {
        ++i;
        if (i > longest_sequence) {
            return {i, std::nullopt};
        }
    }
    if (i == bytes.size()) {
        return more_may_follow ? need_more : lone_esc;
    }
    char final = bytes[i];
    if (final < 0x40 || final > 0x7E) {
        return {i, std::nullopt};  // broken off: drop what came so far
    }
    return {i + 1, csi_key(bytes.substr(2, i - 2), final)};
}

// Bytes of a UTF-8 character from its first byte; 1 for a byte that cannot start one.
std::size_t utf8_length(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

DecodedKey decode_terminal_key(std::string_view bytes, bool more_may_follow)
{
    auto b = static_cast<unsigned char>(bytes.front());
    if (b == esc) {
        return decode_escape(bytes, more_may_follow);
    }
    if (b == 0x7F || b == key_backspace) {
        return {1, KeyStroke::character(key_backspace)};
    }
    if (b == '\r' || b == '\n') {
        return {1, KeyStroke::character(key_enter)};
    }
    if (b == 0) {
        return {1, KeyStroke::extended(scan_ctrl_2)};
    }
    if (b < 0x80) {
        return {1, KeyStroke::character(b)};  // printable, Tab and the other Ctrl letters as they are
    }
    // A character beyond ASCII: the PC's keyboard gives none of these; take it whole and drop it.
    std::size_t length = utf8_length(b);
    std::size_t have = 1;
    while (have < length && have < bytes.size() && (static_cast<unsigned char>(bytes[have]) & 0xC0) == 0x80) {
        ++have;
    }
    if (have < length && have == bytes.size() && more_may_follow) {
        return {0, std::nullopt};
    }
    return {have, std::nullopt};
}

// ---- Reading keys ------------------------------------------------------------------------------

void TerminalKeyReader::decode_pending(bool more_may_follow)
{
    while (!pending_.empty()) {
        DecodedKey decoded = decode_terminal_key(pending_, more_may_follow);
        if (decoded.used == 0) {
            return;
        }
        pending_.erase(0, decoded.used);
        if (decoded.key) {
            keys_.push_back(*decoded.key);
        }
    }
}

bool TerminalKeyReader::wait_for_key(int timeout_ms, int wake_fd, const std::function<void()>& on_wake)
{
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const auto deadline = start + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);

    for (;;) {
        if (!keys_.empty()) {
            return true;
        }
        if (ended_) {
            decode_pending(false);
            if (keys_.empty()) {
                keys_.push_back(KeyStroke::character(key_esc));
            }
            return true;
        }

        auto now = clock::now();
        auto until = [&](clock::time_point t) {
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(t - now).count();
            return static_cast<int>(ms < 0 ? 0 : ms);
        };
        int wait = timeout_ms < 0 ? -1 : until(deadline);
        bool partial = !pending_.empty();
        if (partial) {
            int rest = until(sequence_deadline_);
            wait = wait < 0 ? rest : std::min(wait, rest);
        }

        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        int ready = poll(fds, wake_fd >= 0 ? 2 : 1, wait);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            ended_ = true;
            continue;
        }
        now = clock::now();
        if (ready == 0) {
            if (partial && now >= sequence_deadline_) {
                decode_pending(false);
                continue;
            }
            if (timeout_ms >= 0 && now >= deadline) {
                return false;
            }
            continue;
        }
        if (wake_fd >= 0 && (fds[1].revents & POLLIN) != 0 && on_wake) {
            on_wake();
        }
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char buffer[256];
            ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got > 0) {
                pending_.append(buffer, static_cast<std::size_t>(got));
                sequence_deadline_ = now + std::chrono::milliseconds(escape_wait_ms);
                decode_pending(true);
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                ended_ = true;
            }
        }
    }
}

KeyStroke TerminalKeyReader::take_key()
{
    KeyStroke key = keys_.front();
    keys_.pop_front();
    return key;
}

// ---- Key-at-a-time mode and its restoration ----------------------------------------------------

namespace {

// The signals that end a program unless it says otherwise, and that a handler can catch (SIGKILL
// and SIGSTOP cannot be). The program's own faults are among them, so that a crash does not leave
// the terminal raw either; so are the real-time signals, SIGRTMIN to SIGRTMAX.
constexpr int ending_signals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,
    SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

bool restores_on(int signal_number)
{
    if (signal_number == SIGTSTP || (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX)) {
        return true;
    }
    return std::find(std::begin(ending_signals), std::end(ending_signals), signal_number) != std::end(ending_signals);
}

// A fault of the program itself, not a signal sent to it: the instruction that caused it runs again
// when the handler returns, and faults again, now into the former action with its own cause.
bool is_own_fault(int signal_number, const siginfo_t* info)
{
    return info != nullptr && info->si_code > 0 &&
           (signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGFPE || signal_number == SIGILL);
}

struct KeyModeState {
    volatile std::sig_atomic_t active = 0;
    int fd = -1;
    termios saved{};
    termios keys{};
    TerminalRestoreHooks hooks;
    sigset_t restoring{};                 // every signal that gives the terminal back
    struct sigaction former[NSIG]{};      // by signal number
    bool installed[NSIG]{};
};

KeyModeState key_mode;

void restore_on_signal(int signal_number, siginfo_t* info, void*);

struct sigaction restoring_action()
{
    struct sigaction action{};
    action.sa_sigaction = restore_on_signal;
    action.sa_flags = SA_SIGINFO;
    action.sa_mask = key_mode.restoring;
    return action;
}

void restore_on_signal(int signal_number, siginfo_t* info, void*)
{
    int saved_errno = errno;
    bool was_active = key_mode.active != 0;
    if (was_active) {
        if (key_mode.hooks.give_back != nullptr) {
            key_mode.hooks.give_back(signal_number != SIGTSTP);
        }
        tcsetattr(key_mode.fd, TCSADRAIN, &key_mode.saved);
    }

    if (signal_number == SIGTSTP) {
        // Stop as the default action would, then take the terminal again when continued.
        signal(SIGTSTP, SIG_DFL);
        sigset_t unblock;
        sigemptyset(&unblock);
        sigaddset(&unblock, SIGTSTP);
        sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
        raise(SIGTSTP);
        sigprocmask(SIG_BLOCK, &unblock, nullptr);
        struct sigaction again = restoring_action();
        sigaction(SIGTSTP, &again, nullptr);
        if (was_active) {
            tcsetattr(key_mode.fd, TCSADRAIN, &key_mode.keys);
            if (key_mode.hooks.take_again != nullptr) {
                key_mode.hooks.take_again();
            }
        }
        errno = saved_errno;
        return;
    }

    // Every other signal here ends the program: hand it to the action it had before.
    key_mode.active = 0;
    if (key_mode.installed[signal_number]) {
        sigaction(signal_number, &key_mode.former[signal_number], nullptr);
        key_mode.installed[signal_number] = false;
    }
    if (!is_own_fault(signal_number, info)) {
        raise(signal_number);  // blocked here: it comes once the handler returns
    }
    errno = saved_errno;
}

}  // namespace

bool enter_key_mode(int fd, const TerminalRestoreHooks& hooks)
{
    if (key_mode.active) {
        return key_mode.fd == fd;
    }
    termios saved{};
    if (tcgetattr(fd, &saved) != 0) {
        return false;
    }
    termios keys = saved;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    keys.c_lflag |= ISIG;
    keys.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;

    key_mode.fd = fd;
    key_mode.saved = saved;
    key_mode.keys = keys;
    key_mode.hooks = hooks;

    sigemptyset(&key_mode.restoring);
    for (int s = 1; s < NSIG; ++s) {
        if (restores_on(s)) {
            sigaddset(&key_mode.restoring, s);
        }
    }
    struct sigaction action = restoring_action();
    for (int s = 1; s < NSIG; ++s) {
        key_mode.installed[s] = false;
        struct sigaction former{};
        if (!restores_on(s) || sigaction(s, nullptr, &former) != 0) {
            continue;
        }
        if ((former.sa_flags & SA_SIGINFO) == 0 && former.sa_handler == SIG_IGN) {
            continue;  // a signal the program was told to ignore (nohup) stays ignored
        }
        key_mode.former[s] = former;
        key_mode.installed[s] = sigaction(s, &action, nullptr) == 0;
    }
    key_mode.active = 1;
    if (tcsetattr(fd, TCSADRAIN, &keys) != 0) {
        leave_key_mode();
        return false;
    }
    return true;
}

void leave_key_mode()
{
    if (!key_mode.active) {
        return;
    }
    tcsetattr(key_mode.fd, TCSADRAIN, &key_mode.saved);
    key_mode.active = 0;
    for (int s = 1; s < NSIG; ++s) {
        if (key_mode.installed[s]) {
            sigaction(s, &key_mode.former[s], nullptr);
            key_mode.installed[s] = false;
        }
    }
    key_mode.hooks = {};
}

// ---- Keys in text mode, from standard input ----------------------------------------------------

namespace {

TerminalKeyReader& console_reader()
{
    static TerminalKeyReader reader(STDIN_FILENO);
    return reader;
}

// Key-at-a-time input for as long as one wait lasts, when standard input is a terminal.
class ConsoleKeyMode {
public:
    ConsoleKeyMode() : entered_(isatty(STDIN_FILENO) != 0 && !key_mode.active && enter_key_mode(STDIN_FILENO)) {}
    ~ConsoleKeyMode()
    {
        if (entered_) {
            leave_key_mode();
        }
    }
    ConsoleKeyMode(const ConsoleKeyMode&) = delete;
    ConsoleKeyMode& operator=(const ConsoleKeyMode&) = delete;

private:
    bool entered_;
};

}  // namespace

KeyStroke read_console_key()
{
    ConsoleKeyMode mode;
    console_reader().wait_for_key(-1);
    return console_reader().take_key();
}

bool console_key_waiting(int timeout_ms)
{
    ConsoleKeyMode mode;
    return console_reader().wait_for_key(timeout_ms);
}
