// artlib run as a whole, as a user runs it: its command line, libraries made of pictures and mended,
// converted and checked, bad input of every kind, and the round trips through artexport.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <map>
#include <optional>
#include <poll.h>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bad_libraries.h"
#include "image_reader.h"
#include "library_finder.h"
#include "safe_names.h"
#include "test_library.h"
#include "test_pictures.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::read_file;
using test_support::RunOptions;
using test_support::RunResult;
using test_support::ScratchDir;
using test_support::write_file;
using test_support::entries;
using test_support::nobody;

// Runs one of the built programs, artlib or artexport, from the build folder with cwd as its
// working folder. Relative names in args therefore mean files in the caller's scratch folder,
// which is why the tests can pass "ZOO.DAT" as a user would type it and expect the same spelling
// back in the messages.
RunResult run_tool(const char* tool, const std::vector<std::string>& args, const fs::path& cwd)
{
    RunOptions options;
    options.args = args;
    options.cwd = cwd;
    return test_support::run_program(fs::path(ARTSPLIT_BUILD_DIR) / tool, options);
}

RunResult run_artlib(const std::vector<std::string>& args, const fs::path& cwd)
{
    return run_tool("artlib", args, cwd);
}

// Puts the exit code and both outputs into one text for a failed assertion, since the words on
// standard error usually tell why the exit code is not the expected one.
std::string describe(const RunResult& result)
{
    return "exit " + std::to_string(result.exit_code) + "\nstdout:\n" + result.out + "\nstderr:\n" + result.err;
}

// A library read back through the project's one reader, as ARTSPLIT and artexport read it.
struct ReadBack {
    // The clips in library order. When the reader stops at damage, those read before it are still
    // here.
    std::vector<Clip> clips;
    // True when the reader came to its regular end. Any other outcome than ok or end makes it
    // false, so a test that wants an undamaged library has to check this as well as the number of
    // clips.
    bool whole = true;
};

// Opens the library and reads clip after clip until the reader answers something other than ok.
// The function returns a value, so it uses EXPECT and not ASSERT, which may only return from void
// functions: after a library that does not open, the loop still runs and the caller still gets a
// result.
ReadBack read_back(const fs::path& library)
{
    ReadBack out;
    LibraryNames names{};
    EXPECT_TRUE(form_library_names(library.c_str(), names));
    ClipReader reader;
    EXPECT_TRUE(open_library_files(names, reader).ok()) << library;
    // A new Clip is made for each round, so nothing of the clip before is carried into the next
    // one, and the finished one can be moved into the list.
    for (;;) {
        Clip clip;
        const ClipRead read = reader.read_clip(clip);
        if (read != ClipRead::ok) {
            out.whole = read == ClipRead::end;
            return out;
        }
        out.clips.push_back(std::move(clip));
    }
}

std::vector<std::string> names_of(const ReadBack& library)
{
    std::vector<std::string> names;
    for (const Clip& clip : library.clips) {
        names.push_back(clip.name);
    }
    return names;
}

// The clip's pixels as rows of '#' for ink and '.'.
std::string pixels_of(const Clip& clip)
{
    // Each row is walked over all the bits that are stored, 8 for each row byte, not over the
    // width of the picture. A picture 30 wide lies in 4 row bytes and gives rows of 32 characters,
    // so stray ink in the padding shows up as a difference. The text has to be compared with
    // expected_pixels() of the same padded width.
    const ClipImage image = clip.image_view();
    std::string out;
    for (int y = 0; y < image.rows; ++y) {
        for (int x = 0; x < 8 * clip.geometry.data_row_bytes; ++x) {
            out += image.pixel(x, y) == pixel_ink ? '#' : '.';
        }
        out += '\n';
    }
    return out;
}

// A picture that no mirror or shift leaves the same, w x h, dark where ink(x, y).
bool lopsided(int seed, int x, int y)
{
    // Three parts make up the ink: the whole top row, a slope on the left that widens by one pixel
    // every two rows, and scattered dots. With seed 1 and y = 2 the slope covers x below 2 / 2 + 1
    // = 2, so x = 0 and 1 are dark, and x = 3 is a dot because 15 + 6 + 1 = 22 divides by 11.
    // Another seed moves both slope and dots, which lets a test tell the clips apart by their
    // pixels.
    return y == 0 || x < y / 2 + seed || (x * 5 + y * 3 + seed) % 11 == 0;
}

// The text that pixels_of() must give for the picture of this seed. Columns from w up to
// padded_width are '.', as the padding must hold no ink: with w = 30 and padded_width = 32, each
// row ends in two dots at least.
std::string expected_pixels(int seed, int w, int h, int padded_width)
{
    std::string out;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < padded_width; ++x) {
            out += x < w && lopsided(seed, x, y) ? '#' : '.';
        }
        out += '\n';
    }
    return out;
}

// The same picture as a source for the writers of PNG and Netpbm files: ink is a dark blue, the
// rest nearly white, with no middle tone between them. The seed is captured by value, so the
// function returned stays usable after this call has ended.
librarian_test::PixelSource lopsided_source(int seed)
{
    return [seed](int x, int y) {
        return lopsided(seed, x, y) ? librarian_test::Rgba{10, 10, 60, 255} : librarian_test::Rgba{250, 240, 255, 255};
    };
}

// ---- artlib started and not yet waited for ------------------------------------------------------

// Where a test stops artlib through the preloaded stopping_calls: after which call, and how.
struct Stop {
    // Which call to stop after. The text goes unchanged into STOP_AFTER for the preloaded library.
    // It names the function and, after the colon, either the how-manieth call or the file name
    // that the call is made on.
    std::string after;  // "renameat:1", "unlinkat:ready"
    // "kill" ends artlib there with SIGKILL, as finish() then reports. "hold" makes it write a
    // byte to descriptor 10 and wait for one on descriptor 11, which reached() and go_on() serve.
    std::string how;    // "kill" or "hold"
};

// artlib running on its own, its output read as it comes, within a minute; run as the user nobody
// when asked. Stopped as stop says, a held one tells the test through reached() and goes on at
// go_on().
class StartedArtlib {
public:
    // Starts artlib and returns at once. Four pipes join the two processes: its standard output,
    // its standard error, and for a held call one to tell the test and one to wait on. A child
    // that fails before it becomes artlib ends with a code that artlib's own results, 0 to 2 in
    // these tests, do not use.
    StartedArtlib(const std::vector<std::string>& args, const fs::path& cwd, const std::optional<Stop>& stop = {},
                  bool as_nobody = false)
    {
        int out[2];
        int err[2];
        // Close-on-exec on every end keeps the pipes out of programs started later, such as the
        // second artlib that runs while a first one is held. What the child needs is passed on by
        // the dup2 calls below.
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(tell_, O_CLOEXEC) != 0 ||
            pipe2(wait_, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        std::map<std::string, std::string> env;
#ifndef ARTSPLIT_SANITIZE
        // The descriptor numbers 10 and 11 told here must be the ones that the child's dup2 calls
        // fill below. Without a stop nothing is preloaded and artlib runs as it is.
        if (stop) {
            env = {{"LD_PRELOAD", STOPPING_CALLS_LIBRARY}, {"STOP_AFTER", stop->after}, {"STOP_HOW", stop->how},
                   {"STOP_TELL_FD", "10"}, {"STOP_WAIT_FD", "11"}};
        }
#else
        (void)stop;  // nothing is preloaded into a sanitizer build
#endif
        // The argument and environment blocks are made ready before the fork, so that the child
        // does nothing but system calls between fork and exec. The string vectors must stay
        // unchanged from here on, as the pointer vectors are made from them.
        std::vector<std::string> env_strings = test_support::environment_with(env, {});
        std::vector<std::string> arg_strings{(fs::path(ARTSPLIT_BUILD_DIR) / "artlib").string()};
        arg_strings.insert(arg_strings.end(), args.begin(), args.end());
        std::vector<char*> argv = test_support::exec_pointers(arg_strings);
        std::vector<char*> envp = test_support::exec_pointers(env_strings);
        pid_ = fork();
        if (pid_ == 0) {
            // dup2 leaves the copies open across exec. Each is first copied above any that the
            // later ones take, so that none is closed by another's dup2.
            const int tell = fcntl(tell_[1], F_DUPFD_CLOEXEC, 100);
            // An example of the clash: with one descriptor open beyond the standard three, the
            // eight pipe ends take 4 to 11, and wait_[0] is 10. Putting tell on 10 directly would
            // close it before it had been copied to 11.
            const int wait = fcntl(wait_[0], F_DUPFD_CLOEXEC, 100);
            // The folder is entered here, before the user is changed, so a run as nobody starts in
            // cwd with the rights of the user who runs the tests.
            if (tell < 0 || wait < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0 || dup2(tell, 10) < 0 ||
                dup2(wait, 11) < 0 || chdir(cwd.c_str()) != 0) {
                // _exit and not exit: the child is a copy of the test program, and exit would run
                // that program's clean-up and write out its buffered output a second time. The
                // codes tell the steps apart: 126 for the descriptors or the folder, 125 for the
                // change of user, 127 for the exec.
                _exit(126);
            }
            // The order matters. Once setuid has given up root, the process may no longer change
            // its groups, so the supplementary groups and the group go first. It needs root to
            // begin with, and callers ask for it only when geteuid() is 0.
            if (as_nobody && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) {
                _exit(125);
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        // The writing ends must be closed here, or reading would never come to an end of file
        // after artlib has gone, and read_some() would wait out its minute. Both ends of tell_ and
        // wait_ stay open in this process, so reached() gives up by its time limit and not because
        // the other side closed.
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~StartedArtlib()
    {
        // A test that fails early leaves artlib running or held. It is killed first, because a
        // held one would never end by itself and waitpid would block, and then waited for, so that
        // no process is left behind working in the scratch folder.
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (const int fd : {out_, err_, tell_[0], tell_[1], wait_[0], wait_[1]}) {
            close(fd);
        }
    }
    // Copying is forbidden because the object owns a process and descriptors: a second copy would
    // kill and close them again.
    StartedArtlib(const StartedArtlib&) = delete;
    StartedArtlib& operator=(const StartedArtlib&) = delete;

    // Whether the held call was reached (within the minute).
    bool reached()
    {
        // The byte is read as well as waited for, so it is used up. False means that none came
        // within 60 seconds, for instance because artlib ended before it made the call.
        pollfd wanted{tell_[0], POLLIN, 0};
        char byte = 0;
        return poll(&wanted, 1, 60000) == 1 && read(tell_[0], &byte, 1) == 1;
    }
    // Lets a held artlib go on by writing the one byte that it waits for. Meant to follow a
    // reached() that returned true.
    void go_on()
    {
        const char byte = 'g';
        EXPECT_EQ(write(wait_[1], &byte, 1), 1);
    }

    // Reads the output until standard error holds text (true) or artlib has closed both (false).
    bool error_comes_to(const std::string& text)
    {
        // What has been read already is searched first, so a text that came with an earlier chunk
        // is found without waiting. Everything stays gathered in result_, so finish() still
        // returns the whole output, this text included.
        while (result_.err.find(text) == std::string::npos) {
            if (!read_some()) {
                return false;
            }
        }
        return true;
    }

    // Reads the rest of the output and waits for artlib to end.
    RunResult finish()
    {
        // The outputs are emptied before the wait. Were it the other way round, artlib could block
        // on a full pipe while this process waits for it to end.
        while (read_some()) {
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        // Set as soon as the process has been waited for: its number may then be given to another
        // process, which the destructor must not kill.
        waited_ = true;
        // An end by a signal is given as the negative signal number, so a SIGKILL, signal 9, gives
        // -9. That keeps it apart from exit codes, and the tests of killed commands compare with
        // -SIGKILL.
        result_.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        return result_;
    }

private:
    // Reads what comes on either output: false once both are closed, or after a minute.
    bool read_some()
    {
        // The list is set up afresh on each call. An output that was found closed earlier simply
        // reads as closed again, so false comes back only when neither output has anything more to
        // give or the time is up.
        pollfd wanted[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        std::string* into[2] = {&result_.out, &result_.err};
        // The minute counts from this call. An artlib that keeps writing therefore gets a new
        // minute with each chunk, while a silent one is given up after one.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (wanted[0].fd >= 0 || wanted[1].fd >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Zero from poll is the time running out and a negative value is an error; both are
            // recorded as a failure of the test and end the reading.
            if (left.count() <= 0 || poll(wanted, 2, static_cast<int>(left.count())) <= 0) {
                ADD_FAILURE() << "artlib took more than a minute";
                return false;
            }
            bool got = false;
            for (int i = 0; i < 2; ++i) {
                // No events means that nothing is to be had from this output in this round, and
                // reading it could block. A pipe whose writer is gone has its hang-up set even
                // though only POLLIN was asked for, so it passes here and the read then returns 0.
                if (wanted[i].fd < 0 || wanted[i].revents == 0) {
                    continue;
                }
                char chunk[4096];
                const ssize_t n = read(wanted[i].fd, chunk, sizeof chunk);
                if (n > 0) {
                    into[i]->append(chunk, static_cast<std::size_t>(n));
                    got = true;
                } else {
                    // poll skips entries with a negative descriptor, so the closed output no
                    // longer wakes it, and the outer loop ends when both are marked. Only this
                    // local list is changed; out_ and err_ keep their numbers for the destructor.
                    wanted[i].fd = -1;  // closed
                }
            }
            // Returns as soon as anything has come, so that error_comes_to() can look at it at
            // once. If this round saw nothing but an output closing, the loop goes on waiting for
            // the other one.
            if (got) {
                return true;
            }
        }
        return false;
    }

    // The process number of artlib, which the destructor kills and waits for unless finish() has
    // already waited.
    pid_t pid_ = -1;
    bool waited_ = false;
    int out_ = -1;
    int err_ = -1;
    // The pipe by which a held artlib tells that it has come to the call: it writes into end 1,
    // which it has as descriptor 10, and reached() reads from end 0.
    int tell_[2] = {-1, -1};
    // The pipe by which it is let go: go_on() writes into end 1, and artlib reads end 0, which it
    // has as descriptor 11.
    int wait_[2] = {-1, -1};
    // Output gathered so far, added to by each read_some(). The exit code is filled in by finish()
    // alone.
    RunResult result_;
};

// Tests that depend on a Stop ask this first and skip themselves when it is false. In a sanitizer
// build StartedArtlib ignores the stop, so artlib would run through and a test waiting in
// reached() would wait in vain.
bool can_stop_calls()
{
#ifdef ARTSPLIT_SANITIZE
    return false;
#else
    return true;
#endif
}

// The common ground of the tests. GoogleTest makes a new object of this class for each test, so
// each one starts with an empty scratch folder of its own, and libraries made by one test are not
// seen by another.
class Artlib : public ::testing::Test {
protected:
    // CAT.png, DOG.pgm and BIRD.pbm, w x h each, in the scratch folder.
    void write_pictures(int w, int h)
    {
        // The seeds 1, 2 and 3 follow the order in which make_zoo() adds the pictures, so clip n
        // of the new library shows the picture of seed n. Many expectations below rest on that.
        // The three formats differ, so each zoo also takes a colour, a grey and a black-and-white
        // file through artlib.
        write_file(scratch / "CAT.png", librarian_test::png_file(w, h, PNG_COLOR_TYPE_RGB, 8, lopsided_source(1)));
        write_file(scratch / "DOG.pgm", librarian_test::netpbm_file('5', w, h, 255, lopsided_source(2)));
        write_file(scratch / "BIRD.pbm", librarian_test::netpbm_file('1', w, h, 1, lopsided_source(3)));
    }

    // ZOO.DAT of CAT, DOG and BIRD, made by artlib.
    void make_zoo(const std::string& library = "ZOO.DAT")
    {
        // 88 x 52 is the size that a DAT clip must have, so the pictures go in without --fit or
        // --crop.
        write_pictures(88, 52);
        // create refuses a library that exists, so a test that makes the zoo again first removes
        // its two files or the whole folder. The ASSERT below leaves only this helper when it
        // fails; the calling test goes on after it.
        const RunResult result = run_artlib({"create", library, "CAT.png", "DOG.pgm", "BIRD.pbm"}, scratch.path());
        ASSERT_EQ(result.exit_code, 0) << describe(result);
    }

    ScratchDir scratch;
};

// ---- The command line ---------------------------------------------------------------------------

TEST_F(Artlib, AWrongCommandLineIsTold)
{
    // Each row is a command line and the first line of the complaint that it must give. They are
    // all mistakes that can be told from the arguments alone, which is why they end with 2, while
    // trouble with files or libraries ends with 1.
    const struct {
        std::vector<std::string> args;
        const char* told;
    } cases[] = {
        {{}, "artlib: no command given (create, add, remove, rename, move, convert, check)\n"},
        {{"frob", "ZOO.DAT"}, "artlib: unknown command 'frob' (create, add, remove, rename, move, convert, check)\n"},
        {{"create", "NEW.DAT"}, "artlib: usage: artlib create LIBRARY IMAGE...\n"},
        {{"rename", "ZOO.DAT", "1"}, "artlib: usage: artlib rename LIBRARY N NAME\n"},
        {{"check", "ZOO.DAT", "extra"}, "artlib: usage: artlib check LIBRARY\n"},
        {{"create", "NEW.TXT", "CAT.png"},
         "artlib: 'NEW.TXT' does not say its kind: name it .DAT, .POG or .SHP (or .NAM, .PNM, .SDR)\n"},
        {{"--threshold", "300", "create", "NEW.DAT", "CAT.png"}, "artlib: --threshold takes 0 to 256, not '300'\n"},
        {{"--threshold", "create", "NEW.DAT", "CAT.png"}, "artlib: --threshold takes 0 to 256, not 'create'\n"},
        {{"--fit", "--crop", "create", "NEW.DAT", "CAT.png"}, "artlib: --fit and --crop exclude each other\n"},
        {{"add", "--at", "0", "ZOO.DAT", "CAT.png"}, "artlib: --at takes a clip number from 1, not '0'\n"},
        {{"create", "--at", "1", "NEW.DAT", "CAT.png"}, "artlib: --at goes with add\n"},
        {{"check", "--name", "X", "ZOO.DAT"}, "artlib: --name goes with create and add\n"},
        {{"add", "--at", "1", "ZOO.DAT", "--at=2", "CAT.png"}, "artlib: --at is given twice\n"},
        // --name and the image options bind to the images after them: one with none after it, or
        // given twice for one image, has no clear meaning.
        {{"create", "NEW.DAT", "CAT.png", "--name", "A"},
         "artlib: --name stands after the last image: an option goes before the image it is for\n"},
        {{"add", "ZOO.DAT", "CAT.png", "DOG.pgm", "--dither"},
         "artlib: --dither stands after the last image: an option goes before the image it is for\n"},
        {{"create", "--name", "A", "NEW.DAT", "--name", "B", "CAT.png"}, "artlib: --name is given twice before CAT.png\n"},
        {{"--threshold", "90", "create", "NEW.DAT", "--threshold=100", "CAT.png"},
         "artlib: --threshold is given twice before CAT.png\n"},
        {{"create", "NEW.DAT", "CAT.png", "--invert", "--invert", "DOG.pgm"}, "artlib: --invert is given twice before DOG.pgm\n"},
        {{"create", "NEW.DAT", "CAT.png", "--crop", "--fit", "DOG.pgm"}, "artlib: --fit and --crop exclude each other\n"},
        {{"create", "NEW.DAT", "CAT.png", "--name"}, "artlib: option '--name' needs a value\n"},
        {{"create", "--dither=yes", "NEW.DAT", "CAT.png"}, "artlib: option '--dither' takes no value\n"},
        {{"create", "--frob", "NEW.DAT", "CAT.png"}, "artlib: unknown option '--frob'\n"},
        {{"remove", "ZOO.DAT", "two"}, "artlib: 'two' is no clip number (1, 2, ...)\n"},
    };
    // The library and the pictures named in the table really exist, so a refusal can only come
    // from the command line, and a command carried out by mistake would show in the comparison of
    // folder and data file below.
    make_zoo();
    const Bytes zoo = read_file(scratch / "ZOO.DAT");
    const std::set<std::string> before = entries(scratch.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const RunResult result = run_artlib(c.args, scratch.path());
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_EQ(result.out, "");
        // The whole of standard error is compared: the row's line and then the pointer to the
        // help, with nothing before, between or after. A second complaint about the same command
        // line would fail here.
        EXPECT_EQ(result.err, std::string(c.told) + "Try 'artlib --help' for more information.\n");
        // The names in the folder are compared after every row, so a NEW.DAT begun too early or a
        // work folder left behind is caught at the row that caused it.
        EXPECT_EQ(entries(scratch.path()), before);
        EXPECT_EQ(read_file(scratch / "ZOO.DAT"), zoo);
    }
}

TEST_F(Artlib, ACommandRefusesEachOptionItDoesNotTake)
{
    // Each command here is complete and would be carried out without the added option, so the
    // option is the only thing to complain about.
    const std::vector<std::vector<std::string>> commands = {
        {"remove", "ZOO.DAT", "1"},     {"rename", "ZOO.DAT", "1", "KITTEN"}, {"move", "ZOO.DAT", "1", "2"},
        {"convert", "ZOO.DAT", "Z.POG"}, {"check", "ZOO.DAT"},                {"create", "NEW.DAT", "CAT.png"},
    };
    const std::vector<std::vector<std::string>> options = {
        {"--name", "X"}, {"--threshold", "100"}, {"--dither"}, {"--invert"}, {"--fit"}, {"--crop"}, {"--at", "1"},
    };
    make_zoo();
    const std::set<std::string> before = entries(scratch.path());
    const Bytes zoo = read_file(scratch / "ZOO.DAT");
    for (const auto& command : commands) {
        for (const auto& option : options) {
            // Five commands are tried with all seven options and create with one, which makes 36
            // pairs. Each is run with the option at both ends, 72 runs in all.
            if (command[0] == "create" && option[0] != "--at") {
                continue;  // create takes every option but --at
            }
            // --at belongs to add alone, the others to create and add. The same text is expected
            // in both places: an option that does not fit the command is told as such, even behind
            // the last operand, where a fitting image option would be told to stand before its
            // image.
            const std::string told = "artlib: " + option[0] + (option[0] == "--at" ? " goes with add" : " goes with create and add") +
                                     "\nTry 'artlib --help' for more information.\n";
            // Before the command, and after its last operand.
            std::vector<std::string> first = option;
            first.insert(first.end(), command.begin(), command.end());
            std::vector<std::string> last = command;
            last.insert(last.end(), option.begin(), option.end());
            for (const auto& args : {first, last}) {
                SCOPED_TRACE(testing::PrintToString(args));
                const RunResult result = run_artlib(args, scratch.path());
                EXPECT_EQ(result.exit_code, 2);
                EXPECT_EQ(result.err, told);
            }
        }
    }
    EXPECT_EQ(entries(scratch.path()), before);
    EXPECT_EQ(read_file(scratch / "ZOO.DAT"), zoo);
}

TEST_F(Artlib, TellsItsHelpAndVersion)
{
    // rfind with position 0 finds the text only at the very start, so it tests that the help
    // begins with the usage line without fixing the rest of it.
    for (const char* option : {"--help", "-h"}) {
        const RunResult result = run_artlib({option}, scratch.path());
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.out.rfind("Usage: artlib [OPTION]... COMMAND LIBRARY [ARGUMENT]...\n", 0), 0u) << result.out;
        EXPECT_NE(result.out.find("  check LIBRARY"), std::string::npos);
        EXPECT_EQ(result.err, "");
    }
    for (const char* option : {"--version", "-V"}) {
        // The option is given after a command that lacks its library. The version must still be
        // told with exit code 0, so the request goes before the complaint about the missing
        // operand.
        const RunResult result = run_artlib({"check", option}, scratch.path());
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.out, "artlib 1.0.0\n");
    }
}

// Installing the page, reading it without a warning and its every option: ManualPages, with the
// other programs' pages. Here: every command that the help names is told in the page.
TEST_F(Artlib, ItsManualPageTellsEveryCommand)
{
    const RunResult help = run_artlib({"--help"}, scratch.path());
    const Bytes bytes = read_file(fs::path(ARTSPLIT_SOURCE_DIR) / "docs" / "man" / "artlib.1");
    const std::string text(bytes.begin(), bytes.end());
    for (const char* command : {"create", "add", "remove", "rename", "move", "convert", "check"}) {
        // In the help a command stands after two blanks and before its LIBRARY operand. In the
        // page's source it is the first, bold argument of a .BI line. Changing the layout of
        // either means changing these patterns, and a new command has to be added to the list by
        // hand.
        EXPECT_NE(help.out.find(std::string("  ") + command + " LIBRARY"), std::string::npos) << command;
        EXPECT_NE(text.find(std::string(".BI ") + command + " \""), std::string::npos) << command;
    }
}

// ---- Making a library -----------------------------------------------------------------------------

TEST_F(Artlib, CreatesEachKindFromPicturesInOrderNamedAfterTheirFiles)
{
    // The rows cover the three kinds, both letter cases, and a library named by its name file:
    // ZOO.SDR must give the pair ZOO.SHP and ZOO.SDR. A library named in small letters must get a
    // name file in small letters too.
    const struct {
        const char* library;
        int width;
        int height;
        // The width in whole bytes, which is what pixels_of() walks over: 30 pixels need 4 bytes
        // and so give 32. The other widths divide by 8 and stay as they are.
        int padded_width;
        std::set<std::string> files;
    } cases[] = {
        {"ZOO.DAT", 88, 52, 88, {"ZOO.DAT", "ZOO.NAM"}},
        {"zoo.pog", 88, 52, 88, {"zoo.pog", "zoo.pnm"}},
        {"ZOO.SDR", 30, 20, 32, {"ZOO.SHP", "ZOO.SDR"}},  // any of the library's names says its kind
        {"ZOO.SHP", 96, 127, 96, {"ZOO.SHP", "ZOO.SDR"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        ScratchDir here;
        // The library goes into a folder of its own, apart from the pictures, so the list of
        // entries holds exactly what create has left there.
        const fs::path folder = here / "lib";
        fs::create_directory(folder);
        write_file(here / "CAT.png", librarian_test::png_file(c.width, c.height, PNG_COLOR_TYPE_RGB, 8, lopsided_source(1)));
        write_file(here / "DOG.pgm", librarian_test::netpbm_file('5', c.width, c.height, 255, lopsided_source(2)));
        write_file(here / "BIRD.pbm", librarian_test::netpbm_file('1', c.width, c.height, 1, lopsided_source(3)));
        const RunResult result = run_artlib(
            {"create", "lib/" + std::string(c.library), "CAT.png", "--name", "BIG DOG", "DOG.pgm", "BIRD.pbm"}, here.path());
        ASSERT_EQ(result.exit_code, 0) << describe(result);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(entries(folder), c.files);
        const ReadBack library = read_back(folder / c.library);
        EXPECT_TRUE(library.whole);
        // --name names the clip of the picture after it; the others are named after their files.
        EXPECT_EQ(names_of(library), (std::vector<std::string>{"CAT", "BIG DOG", "BIRD"}));
        for (std::size_t i = 0; i < library.clips.size(); ++i) {
            // Clip i, counted from 0, must show the picture of seed i + 1, which proves both the
            // order and the pixels. The clip renamed by --name keeps its place and picture.
            EXPECT_EQ(pixels_of(library.clips[i]),
                      expected_pixels(static_cast<int>(i) + 1, c.width, c.height, c.padded_width))
                << "clip " << i + 1;
        }
    }
}

TEST_F(Artlib, ALongNameIsCutAndTold)
{
    write_pictures(88, 52);
    const RunResult result =
        run_artlib({"create", "NEW.POG", "--name", "A NAME OF TWENTY-SIX CHARS", "CAT.png"}, scratch.path());
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    // A cut name is a notice and no failure: exit code 0, with the name as stored quoted on
    // standard error. 'A NAME OF TWENT' is the first 15 characters, and the clip read back must
    // carry exactly that.
    EXPECT_EQ(result.err, "artlib: CAT.png: the name is cut to the 15 characters a name holds: 'A NAME OF TWENT'\n");
    EXPECT_EQ(names_of(read_back(scratch / "NEW.POG")), std::vector<std::string>{"A NAME OF TWENT"});
}

TEST_F(Artlib, EachImageOptionHoldsForTheImagesAfterIt)
{
    write_pictures(88, 52);
    // The greys run from 110 to 149 and so lie on both sides of the middle. For example (0, 0) is
    // 110 and (10, 9), where 3 x 10 + 9 = 39, is 149. On such a picture --dither and --threshold
    // change the result, where the lopsided pictures of two tones may not show it.
    write_file(scratch / "GREY.pgm", librarian_test::netpbm_file('5', 88, 52, 255, [](int x, int y) {
                   const auto grey = static_cast<std::uint8_t>(110 + (3 * x + y) % 40);
                   return librarian_test::Rgba{grey, grey, grey, 255};
               }));
    // Twice the clip size in each direction, so the picture does not go in by itself, and --fit,
    // which keeps all of it, gives something other than --crop.
    write_file(scratch / "BIG.pgm", librarian_test::netpbm_file('5', 176, 104, 255, lopsided_source(4)));
    // The clip that 'artlib create' makes of the picture alone, the options before it; "" when refused.
    int made = 0;
    // Gives the reference for one clip: the same picture put alone into a library with its options
    // written out before it. Comparing with this keeps the test free of any knowledge of how
    // dithering or fitting works. The options are taken by value, as the command line is built in
    // them.
    const auto made_alone = [&](std::vector<std::string> options, const std::string& picture) {
        // Each call makes ALONE1.DAT, ALONE2.DAT and so on, since create would refuse a library
        // that is already there.
        const std::string library = "ALONE" + std::to_string(++made) + ".DAT";
        options.insert(options.begin(), {"create", library});
        options.push_back(picture);
        if (run_artlib(options, scratch.path()).exit_code != 0) {
            return std::string();
        }
        const ReadBack alone = read_back(scratch / library);
        // A library that does not hold exactly one clip also gives the empty text, which the
        // caller refuses to accept as a reference.
        return alone.clips.size() == 1 ? pixels_of(alone.clips[0]) : std::string();
    };
    using Args = std::vector<std::string>;
    const struct {
        const char* what;
        Args args;
        // What must come out, clip by clip. For {"create", "ZOO.DAT", "CAT.png", "--invert",
        // "DOG.pgm", "BIRD.pbm"} the first clip has no options and the next two have --invert,
        // because the option holds from where it stands onwards.
        std::vector<std::pair<const char*, Args>> clips;  // each clip's picture, and its options as made alone
    } cases[] = {
        {"from where it stands on",
         {"create", "ZOO.DAT", "CAT.png", "--invert", "DOG.pgm", "BIRD.pbm"},
         {{"CAT.png", {}}, {"DOG.pgm", {"--invert"}}, {"BIRD.pbm", {"--invert"}}}},
        {"before the command, for all",
         {"--invert", "create", "ZOO.DAT", "CAT.png", "DOG.pgm"},
         {{"CAT.png", {"--invert"}}, {"DOG.pgm", {"--invert"}}}},
        {"before the library, for all, and more after",
         {"create", "--dither", "ZOO.DAT", "GREY.pgm", "--threshold", "150", "GREY.pgm", "GREY.pgm"},
         {{"GREY.pgm", {"--dither"}},
          {"GREY.pgm", {"--dither", "--threshold", "150"}},
          {"GREY.pgm", {"--dither", "--threshold", "150"}}}},
        {"a later threshold takes over",
         {"create", "ZOO.DAT", "--threshold=20", "CAT.png", "--threshold", "128", "DOG.pgm"},
         {{"CAT.png", {"--threshold", "20"}}, {"DOG.pgm", {}}}},
        {"a later size rule takes over",
         {"create", "ZOO.DAT", "--fit", "BIG.pgm", "--crop", "BIG.pgm", "BIG.pgm"},
         {{"BIG.pgm", {"--fit"}}, {"BIG.pgm", {"--crop"}}, {"BIG.pgm", {"--crop"}}}},
        {"with --at, which is add's own",
         {"add", "--at", "1", "--fit", "ZOO.DAT", "BIG.pgm", "--dither", "GREY.pgm"},
         {{"BIG.pgm", {"--fit"}}, {"GREY.pgm", {"--fit", "--dither"}}, {"CAT.png", {}}, {"DOG.pgm", {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(scratch / "ZOO.DAT");
        fs::remove(scratch / "ZOO.NAM");
        // The add case needs a library to add to: one of CAT and DOG, which then must follow
        // unchanged after the two clips put in at place 1.
        if (c.args[0] == "add") {
            ASSERT_EQ(run_artlib({"create", "ZOO.DAT", "CAT.png", "DOG.pgm"}, scratch.path()).exit_code, 0);
        }
        const RunResult result = run_artlib(c.args, scratch.path());
        ASSERT_EQ(result.exit_code, 0) << describe(result);
        const ReadBack library = read_back(scratch / "ZOO.DAT");
        ASSERT_EQ(library.clips.size(), c.clips.size());
        for (std::size_t i = 0; i < c.clips.size(); ++i) {
            const auto& [picture, options] = c.clips[i];
            SCOPED_TRACE("clip " + std::to_string(i + 1) + ", of " + picture);
            const std::string expected = made_alone(options, picture);
            // Without this a picture refused when taken alone would leave an empty reference, and
            // the comparison would say nothing useful about the option.
            ASSERT_NE(expected, "");
            EXPECT_EQ(pixels_of(library.clips[i]), expected);
            if (!options.empty() && options != Args{"--threshold", "128"}) {
                // Guards the test itself: if the options did not change this picture, a library
                // that ignored them would pass the comparison above. A picture that is refused
                // without options, such as BIG.pgm, gives an empty text here and so differs as
                // well.
                EXPECT_NE(made_alone({}, picture), expected) << "the options make no difference to the picture";
            }
        }
    }
}

TEST_F(Artlib, BadInputIsToldAndChangesNothing)
{
    make_zoo();
    // The second library shares the base name with the first and lies beside it as ZOO.SHP and
    // ZOO.SDR. It serves the rows about the SHP size limit and about converting onto a library
    // that exists.
    make_zoo("ZOO.SHP");
    write_file(scratch / "WIDE.png", librarian_test::png_file(100000, 1, PNG_COLOR_TYPE_GRAY, 1, lopsided_source(1)));
    Bytes cut = read_file(scratch / "CAT.png");
    // The last 30 bytes hold the closing chunk, which takes 12, and the end of the chunk before
    // it. The file still starts as a proper PNG, so the damage is met only while the picture is
    // being read.
    cut.resize(cut.size() - 30);
    write_file(scratch / "CUT.png", cut);
    write_file(scratch / "EMPTY.pgm", std::string("P5\n0 0\n255\n"));
    write_file(scratch / "BIG.pgm", librarian_test::netpbm_file('5', 90, 52, 255, lopsided_source(1)));
    // 128 rows are one more than the 127 that an SHP clip can have, while the width of 8 is
    // allowed. The limit on rows alone must refuse it.
    write_file(scratch / "TALL.pbm", librarian_test::netpbm_file('4', 8, 128, 1, lopsided_source(1)));
    test_library::Clip damaged_clip = test_library::lopsided_clip(1);
    Bytes damaged = test_library::dat_file({damaged_clip, damaged_clip});
    // A DAT clip takes 88 / 8 x 52 = 572 bytes, so two take 1144. Cut to 1044, the file holds the
    // first clip whole and 472 bytes of the second, which is why the message names clip 2.
    damaged.resize(damaged.size() - 100);
    write_file(scratch / "BROKEN.DAT", damaged);
    write_file(scratch / "BROKEN.NAM", test_library::name_file({"ONE", "TWO"}));
    write_file(scratch / "EMPTY.DAT", Bytes{});
    write_file(scratch / "EMPTY.NAM", Bytes{});
    const std::string long_name(1000, 'N');
    const struct {
        const char* name;
        std::vector<std::string> args;
        // Compared with the start of standard error only, since the words for a damaged PNG go on
        // with details that the row does not fix. Most rows hold the full line with its line end.
        std::string told;
    } cases[] = {
        {"a damaged PNG", {"add", "ZOO.DAT", "CAT.png", "CUT.png"}, "artlib: CUT.png: a damaged PNG file: "},
        {"a 0 x 0 picture", {"add", "ZOO.DAT", "EMPTY.pgm"},
         "artlib: EMPTY.pgm: 0 x 0 pixels: a picture needs one pixel at least each way\n"},
        {"a 100,000 x 1 picture", {"add", "ZOO.DAT", "WIDE.png"},
         "artlib: WIDE.png: 100000 x 1 pixels: more than 16384 pixels a side or 16777216 in all\n"},
        {"a picture of another size", {"add", "ZOO.DAT", "BIG.pgm"},
         "artlib: BIG.pgm: the picture is 90 x 52; a clip is 88 x 52 (--fit or --crop make it so)\n"},
        {"a picture taller than an SHP record", {"add", "ZOO.SHP", "TALL.pbm"},
         "artlib: TALL.pbm: the picture is 8 x 128; an SHP clip is at most 96 x 127 (--fit or --crop make it 88 x 52)\n"},
        {"a name of 1,000 characters", {"add", "ZOO.DAT", "--name", long_name, "CAT.png"},
         "artlib: CAT.png: a name of 1000 characters is no clip's name (a name holds 15; up to 255 are cut to 15)\n"},
        {"a name holding a control character", {"rename", "ZOO.DAT", "2", "BELL\a"},
         "artlib: ZOO.DAT: a name cannot hold the byte 0x07\n"},
        {"a picture that is not there", {"add", "ZOO.DAT", "GONE.png"}, "artlib: GONE.png: No such file or directory\n"},
        {"a clip that is not there", {"remove", "ZOO.DAT", "1", "4"}, "artlib: ZOO.DAT: has no clip 4 (it holds 3)\n"},
        {"a place beyond the end", {"add", "--at", "5", "ZOO.DAT", "CAT.png"},
         "artlib: ZOO.DAT: --at 5: the library holds 3 clips (1 to 4 fit)\n"},
        {"a library that is damaged before add", {"add", "BROKEN.DAT", "CAT.png"},
         "artlib: BROKEN.DAT: damaged (clip 2: the data file ends inside a clip); 'artlib check' tells more. "
         "Nothing is changed\n"},
        {"a library that is not there", {"add", "NONE.DAT", "CAT.png"},
         "artlib: NONE.DAT: no such library (no .DAT, .POG or .SHP file)\n"},
        {"a library that is there already", {"create", "ZOO.DAT", "CAT.png"}, "artlib: ZOO.DAT: File exists\n"},
        {"a conversion into a library that is there", {"convert", "ZOO.SHP", "ZOO.DAT"}, "artlib: ZOO.DAT: File exists\n"},
        // No program opens a library of no clip: artlib makes none.
        {"every clip removed", {"remove", "ZOO.SHP", "1", "3", "2", "3"},
         "artlib: ZOO.SHP: removing every clip would leave a library of no clip, which opens in no program. "
         "Nothing is changed\n"},
        {"a conversion of a library of no clip", {"convert", "EMPTY.DAT", "EMPTY.POG"},
         "artlib: EMPTY.DAT: the library holds no clip, and a library of no clip opens in no program; nothing is "
         "written\n"},
    };
    // The contents of every file, not just the names, are kept for comparison. All rows run in the
    // same folder one after another, so each relies on the ones before it having changed nothing.
    std::map<std::string, Bytes> before;
    for (const auto& entry : fs::directory_iterator(scratch.path())) {
        before[entry.path().filename().string()] = read_file(entry.path());
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult result = run_artlib(c.args, scratch.path());
        EXPECT_EQ(result.exit_code, 1) << describe(result);
        EXPECT_EQ(result.err.substr(0, c.told.size()), c.told);
        // Exactly one line end means exactly one line told, also where the row holds only the
        // start of the text.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        std::map<std::string, Bytes> after;
        for (const auto& entry : fs::directory_iterator(scratch.path())) {
            after[entry.path().filename().string()] = read_file(entry.path());
        }
        // Comparing inside EXPECT_TRUE keeps a failure from printing the bytes of every file.
        EXPECT_TRUE(after == before) << "the folder changed";
    }
}

// A picture is read from a regular file only, and only one no larger than the largest picture
// taken could be; whatever else is given is told in one line, never waited for nor read.
TEST_F(Artlib, TakesPicturesOnlyFromRegularFilesNoLargerThanAPictureNeeds)
{
    make_zoo();
    fs::create_directory(scratch / "FOLDER.png");
    // Opening a FIFO for reading normally blocks until somebody opens it for writing, and nobody
    // does here. artlib must find out what the file is without waiting on it.
    ASSERT_EQ(mkfifo((scratch / "PIPE.pgm").c_str(), 0644), 0);
    const Bytes png = read_file(scratch / "CAT.png");
    write_file(scratch / "HUGE.png", png);
    fs::resize_file(scratch / "HUGE.png", 4ULL << 30);  // sparse: takes no room
    write_file(scratch / "OVER.png", png);
    // One byte above the bound is the smallest size that must be refused. The file begins with a
    // real PNG and is filled out with zeros, so its length is all there is to object to. The
    // figure comes from the program's own constant, and the expected text follows when that
    // changes.
    fs::resize_file(scratch / "OVER.png", static_cast<std::uintmax_t>(most_picture_file_bytes) + 1);
    const std::string bound = std::to_string(most_picture_file_bytes);
    const struct {
        const char* name;
        std::string picture;
        std::string told;
    } cases[] = {
        {"a folder", "FOLDER.png", "artlib: FOLDER.png: Is a directory\n"},
        {"a FIFO without a writer", "PIPE.pgm", "artlib: PIPE.pgm: not a regular file\n"},
        {"a device that never ends", "/dev/zero", "artlib: /dev/zero: not a regular file\n"},
        {"a PNG made 4 GiB long", "HUGE.png",
         "artlib: HUGE.png: a file of 4294967296 bytes, larger than any picture that is read (" + bound +
             " bytes at most)\n"},
        {"a PNG one byte over the bound", "OVER.png",
         "artlib: OVER.png: a file of " + std::to_string(most_picture_file_bytes + 1) +
             " bytes, larger than any picture that is read (" + bound + " bytes at most)\n"},
    };
    const std::set<std::string> before = entries(scratch.path());
    const Bytes zoo = read_file(scratch / "ZOO.DAT");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both commands that take pictures are tried. create would make NEW.DAT, so the comparison
        // of the folder's entries shows that nothing of it was begun when its picture is refused.
        for (const char* command : {"create", "add"}) {
            SCOPED_TRACE(command);
            const std::string library = std::string(command) == "create" ? "NEW.DAT" : "ZOO.DAT";
            const RunResult result = run_artlib({command, library, c.picture}, scratch.path());
            EXPECT_EQ(result.exit_code, 1) << describe(result);
            EXPECT_EQ(result.err, c.told);
            EXPECT_EQ(entries(scratch.path()), before);
            EXPECT_EQ(read_file(scratch / "ZOO.DAT"), zoo);
        }
    }
    // The manual states the bound.
    const Bytes page = read_file(fs::path(ARTSPLIT_SOURCE_DIR) / "docs" / "man" / "artlib.1");
    // The number is written out by hand in the page, so this fails when the constant is changed
    // and the page is not.
    EXPECT_NE(std::string(page.begin(), page.end()).find("more than " + bound + " bytes"), std::string::npos);
}

// ---- Mending ------------------------------------------------------------------------------------

TEST_F(Artlib, MendsClipsByTheirNumbers)
{
    // Clip numbers count from 1 and mean the library as it was before the command. So remove 3 1
    // takes BIRD and CAT and leaves DOG, and a number given twice removes one clip only. For move
    // the second number is the place where the clip ends up: 1 to 3 gives DOG, BIRD, CAT.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> names;
        std::vector<int> seeds;  // each clip's picture, in order: 1 CAT, 2 DOG, 3 BIRD
    } cases[] = {
        {"add at the end", {"add", "ZOO.DAT", "--name", "PUP", "DOG.pgm"}, {"CAT", "DOG", "BIRD", "PUP"}, {1, 2, 3, 2}},
        {"add at the start", {"add", "--at", "1", "ZOO.DAT", "BIRD.pbm", "CAT.png"},
         {"BIRD", "CAT", "CAT", "DOG", "BIRD"}, {3, 1, 1, 2, 3}},
        {"add just before the end", {"add", "--at=3", "ZOO.DAT", "CAT.png"}, {"CAT", "DOG", "CAT", "BIRD"}, {1, 2, 1, 3}},
        {"remove", {"remove", "ZOO.DAT", "3", "1"}, {"DOG"}, {2}},
        {"remove one twice", {"remove", "ZOO.DAT", "2", "2"}, {"CAT", "BIRD"}, {1, 3}},
        {"rename", {"rename", "ZOO.DAT", "2", "BIG DOG"}, {"CAT", "BIG DOG", "BIRD"}, {1, 2, 3}},
        {"move forward", {"move", "ZOO.DAT", "1", "3"}, {"DOG", "BIRD", "CAT"}, {2, 3, 1}},
        {"move back", {"move", "ZOO.DAT", "3", "1"}, {"BIRD", "CAT", "DOG"}, {3, 1, 2}},
        {"move nowhere", {"move", "ZOO.DAT", "2", "2"}, {"CAT", "DOG", "BIRD"}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files must go before the zoo is made anew, as create would refuse a library that is
        // there. The pictures are simply written over.
        fs::remove(scratch / "ZOO.DAT");
        fs::remove(scratch / "ZOO.NAM");
        make_zoo();
        const RunResult result = run_artlib(c.args, scratch.path());
        ASSERT_EQ(result.exit_code, 0) << describe(result);
        const ReadBack library = read_back(scratch / "ZOO.DAT");
        EXPECT_TRUE(library.whole);
        EXPECT_EQ(names_of(library), c.names);
        // Bounded by both lists, so that a wrong number of clips is reported by the comparison of
        // names above and does not run past the end of the shorter list here.
        for (std::size_t i = 0; i < library.clips.size() && i < c.seeds.size(); ++i) {
            EXPECT_EQ(pixels_of(library.clips[i]), expected_pixels(c.seeds[i], 88, 52, 88)) << "clip " << i + 1;
        }
        // The exact list of entries shows that no work folder or temporary file stays behind after
        // a successful change.
        EXPECT_EQ(entries(scratch.path()),
                  (std::set<std::string>{"BIRD.pbm", "CAT.png", "DOG.pgm", "ZOO.DAT", "ZOO.NAM"}));
    }
}

TEST_F(Artlib, MendsALibraryWhateverTheLetterCaseOfItsFiles)
{
    // The files are zoo.pog and zoo.pnm, while the command names ZOO.PNM: another letter case, and
    // the name file instead of the data file. The change must go into the files that exist, and no
    // second library in capitals may appear beside them.
    make_zoo("zoo.pog");
    const RunResult result = run_artlib({"rename", "ZOO.PNM", "1", "KITTEN"}, scratch.path());
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    EXPECT_EQ(names_of(read_back(scratch / "zoo.pog")), (std::vector<std::string>{"KITTEN", "DOG", "BIRD"}));
    EXPECT_FALSE(fs::exists(scratch / "ZOO.POG"));
    const Bytes data = read_file(scratch / "zoo.pog");
    // Stops the test before the two bytes at offsets 8 and 9 are looked at in a file too short to
    // hold them. They hold the count with the low byte first, so 3 clips are the bytes 3 and 0.
    ASSERT_GE(data.size(), 10u);
    EXPECT_EQ(data[8] | data[9] << 8, 3);  // the head's count, where other readers take it
}

TEST_F(Artlib, MendsALibraryWhoseNameFillsItsWholeRecord)
{
    make_zoo();
    // A name of 16 characters, with no NUL or blank after it: the names artlib gives hold 15, but
    // such a library is mended with its name kept.
    Bytes names = read_file(scratch / "ZOO.NAM");
    // Makes sure that the file is three plain records without anything before them, so that
    // copying to its start replaces exactly the first clip's record of 16 bytes.
    ASSERT_EQ(names.size(), 3 * name_record_size);
    const std::string full = "SIXTEEN LETTERS!";
    std::copy(full.begin(), full.end(), names.begin());
    test_support::write_file(scratch / "ZOO.NAM", names);
    // Clip 2 is renamed, not the one with the full name. The whole name file is made anew by the
    // change, and the first record has to come through without losing its 16th character.
    const RunResult result = run_artlib({"rename", "ZOO.DAT", "2", "BIG DOG"}, scratch.path());
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    EXPECT_EQ(names_of(read_back(scratch / "ZOO.DAT")), (std::vector<std::string>{full, "BIG DOG", "BIRD"}));
}

TEST_F(Artlib, MendingOneClipLeavesEveryByteOfTheOthersAsItWas)
{
    // What old disks vary and a mend must keep: names filled with blanks, with NULs, or with bytes
    // after a NUL; SHP heads whose width is not 8 x their row bytes or whose last byte is not 0;
    // records that end in 0x1A.
    using test_library::append;
    using test_library::name_record;
    using test_library::shp_record;
    Bytes names;
    for (const Bytes& record : {name_record("CAT", ' '), name_record("DOG", '\0'), name_record("OWL", ' ')}) {
        append(names, record);
    }
    // The second record starts at 16, so D, O and G are at 16 to 18, the NUL that ends the name at
    // 19, and this leftover X at 20. A mend that rewrote the name from its text would lose it.
    names[16 + 4] = 'X';  // "DOG", a NUL, then a leftover byte
    Bytes shp;
    append(shp, shp_record(11, 52, 85, 1));
    append(shp, shp_record(2, 16, 16, 2, 0));
    append(shp, shp_record(3, 9, 20, 3));
    shp[3] = 7;  // the first head's last byte
    // Fills the file up to whole blocks of 128 bytes. The records take 577, 37 and 32 bytes, 646
    // together, and (646 + 127) / 128 = 6 blocks make 768.
    shp.resize((shp.size() + 127) / 128 * 128, 0);
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<int> kept;  // the old clips left, in their new order (1-based)
    } cases[] = {
        {"rename", {"rename", "ART.SHP", "3", "BIG OWL"}, {1, 2, 3}},
        {"move", {"move", "ART.SHP", "1", "3"}, {2, 3, 1}},
        {"remove", {"remove", "ART.SHP", "2"}, {1, 3}},
    };
    // Finds an old record by walking over those before it, because SHP records differ in length:
    // the head, then the product of the head's first two bytes, then one closing byte. Record 2
    // starts at 577 and is 37 bytes long, and record 3 starts at 614.
    const auto record_at = [&](int clip) {  // the offset and length of an old record
        std::size_t at = 0;
        for (int i = 1; i < clip; ++i) {
            at += shp_head_size + static_cast<std::size_t>(shp[at]) * shp[at + 1] + 1;
        }
        return std::pair{at, shp_head_size + static_cast<std::size_t>(shp[at]) * shp[at + 1] + 1};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir here;
        write_file(here / "ART.SHP", shp);
        write_file(here / "ART.SDR", names);
        const RunResult result = run_artlib(c.args, here.path());
        ASSERT_EQ(result.exit_code, 0) << describe(result);
        const Bytes made = read_file(here / "ART.SHP");
        const Bytes made_names = read_file(here / "ART.SDR");
        // The place in the new file, moved on by the length of each record that is found there.
        // After remove of clip 2, the old record 3 from offset 614 must stand at 577, directly
        // behind record 1.
        std::size_t at = 0;
        for (std::size_t i = 0; i < c.kept.size(); ++i) {
            const int old = c.kept[i];
            const auto [from, length] = record_at(old);
            // Checked before comparing, so that a new file which is too short fails here and is
            // not read beyond its end.
            ASSERT_LE(at + length, made.size());
            EXPECT_TRUE(std::equal(shp.begin() + from, shp.begin() + from + length, made.begin() + at)) << "clip " << old;
            at += length;
            const auto name = names.begin() + 16 * (old - 1);
            // The record of the clip that was renamed is the one that may differ. It is compared
            // with its new contents after the loop, while its picture was already compared above.
            if (std::string(c.what) == "rename" && old == 3) {
                continue;
            }
            EXPECT_TRUE(std::equal(name, name + 16, made_names.begin() + static_cast<std::ptrdiff_t>(16 * i))) << "name " << old;
        }
        // The third record is compared up to the end of the file, so this also shows that the name
        // file has not grown beyond three records.
        if (std::string(c.what) == "rename") {
            // The new name is filled as the old one was, with blanks.
            EXPECT_EQ(Bytes(made_names.begin() + 32, made_names.end()), name_record("BIG OWL", ' '));
        }
    }
}

// ---- Converting ---------------------------------------------------------------------------------

TEST_F(Artlib, ConvertsEachKindToEachOtherClipForClip)
{
    const std::vector<std::string> kinds = {"DAT", "POG", "SHP"};
    for (const std::string& from : kinds) {
        for (const std::string& to : kinds) {
            if (from == to) {
                continue;
            }
            SCOPED_TRACE(from + " to " + to);
            ScratchDir here;
            // All three kinds can hold 88 x 52, and DAT holds nothing else, so with this size each
            // of the six directions must succeed. A palette PNG of one bit and a raw colour PPM
            // are used, formats that make_zoo() does not cover.
            write_file(here / "CAT.png", librarian_test::png_file(88, 52, PNG_COLOR_TYPE_PALETTE, 1, lopsided_source(1)));
            write_file(here / "DOG.ppm", librarian_test::netpbm_file('6', 88, 52, 255, lopsided_source(2)));
            RunResult result = run_artlib({"create", "IN." + from, "CAT.png", "DOG.ppm"}, here.path());
            ASSERT_EQ(result.exit_code, 0) << describe(result);
            result = run_artlib({"convert", "IN." + from, "OUT." + to}, here.path());
            ASSERT_EQ(result.exit_code, 0) << describe(result);
            const ReadBack in = read_back(here / ("IN." + from));
            const ReadBack out = read_back(here / ("OUT." + to));
            EXPECT_TRUE(out.whole);
            // Must be an ASSERT: equal lists of names also mean equal numbers of clips, and the
            // loop below indexes both libraries with one counter.
            ASSERT_EQ(names_of(out), names_of(in));
            for (std::size_t i = 0; i < in.clips.size(); ++i) {
                EXPECT_EQ(pixels_of(out.clips[i]), pixels_of(in.clips[i])) << "clip " << i + 1;
            }
            // artexport lists the same clips from both.
            const RunResult listed_in = run_tool("artexport", {"--list", "IN." + from}, here.path());
            const RunResult listed_out = run_tool("artexport", {"--list", "OUT." + to}, here.path());
            // The two listings must agree to the letter, so neither the kind of the library nor
            // its file name may show in what artexport prints for these clips.
            EXPECT_EQ(listed_in.out, listed_out.out);
        }
    }
}

TEST_F(Artlib, AConversionOfAClipOfAnotherSizeToDatIsRefused)
{
    write_file(scratch / "SMALL.pbm", librarian_test::netpbm_file('4', 16, 16, 1, lopsided_source(1)));
    // An SHP library takes clips of different sizes, so a picture of 16 x 16 goes in without
    // options. It is the conversion to DAT, with its one fixed size, that has to refuse it.
    ASSERT_EQ(run_artlib({"create", "S.SHP", "SMALL.pbm"}, scratch.path()).exit_code, 0);
    const RunResult result = run_artlib({"convert", "S.SHP", "S.DAT"}, scratch.path());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "artlib: S.SHP: clip 1 (SMALL) is 16 x 16; a DAT clip is 88 x 52\n");
    // Neither the data file nor the name file may be there afterwards, as half a library would
    // stand in the way of the next attempt.
    EXPECT_FALSE(fs::exists(scratch / "S.DAT"));
    EXPECT_FALSE(fs::exists(scratch / "S.NAM"));
}

// ---- Checking -----------------------------------------------------------------------------------

TEST_F(Artlib, CheckSaysAWholeLibraryIsWhole)
{
    make_zoo("ZOO.POG");
    const RunResult result = run_artlib({"check", "ZOO.POG"}, scratch.path());
    EXPECT_EQ(result.exit_code, 0) << describe(result);
    EXPECT_EQ(result.out, "ZOO.POG: POG library of 3 clips, whole\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(Artlib, CheckSaysWhereAndWhatADamagedLibraryIsDamaged)
{
    using test_library::lopsided_clip;
    const auto two = std::vector<test_library::Clip>{lopsided_clip(1), lopsided_clip(2)};
    Bytes miscounted = test_library::pog_file(two);
    // The count starts at offset 8 with its low byte, so the head now tells 7 clips while the file
    // goes on to hold 2.
    miscounted[8] = 7;
    // The first table holds libraries in which each part can be read but the parts disagree. In
    // the last row two clips take 1144 bytes and one name accounts for 572, which leaves the 572
    // bytes that the message tells.
    const struct {
        const char* name;
        const char* data_leaf;
        Bytes data;
        const char* names_leaf;
        std::vector<std::string> names;
        std::string told;
    } cases[] = {
        {"a POG head that miscounts", "BAD.POG", miscounted, "BAD.PNM", {"A", "B"},
         "artlib: BAD.POG: the POG head counts 7 clips at offset 8, the library holds 2\n"},
        {"more names than clips", "BAD.DAT", test_library::dat_file(two), "BAD.NAM", {"A", "B", "C"},
         "artlib: BAD.DAT: clip 3 (C): the name file names more clips than the data file holds\n"},
        {"more clips than names", "BAD.DAT", test_library::dat_file(two), "BAD.NAM", {"A"},
         "artlib: BAD.DAT: the data file holds 572 bytes more than the 1 clips that the name file names\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir here;
        write_file(here / c.data_leaf, c.data);
        write_file(here / c.names_leaf, test_library::name_file(c.names));
        const RunResult result = run_artlib({"check", c.data_leaf}, here.path());
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.err, c.told);
    }
    // Every damaged library of the table: check names the damage that the reader finds.
    for (const bad_inputs::BadLibrary& bad : bad_inputs::bad_libraries) {
        // The table also has libraries with other outcomes. Only those that the reader calls
        // damaged have a damage text to look for.
        if (bad.outcome != ClipRead::damaged) {
            continue;
        }
        SCOPED_TRACE(bad.base);
        const fs::path library = fs::path(ARTSPLIT_TEST_DATA) / "bad" / bad.base;
        const RunResult result = run_artlib({"check", library.string()}, scratch.path());
        EXPECT_EQ(result.exit_code, 1);
        // The row's names are those of the clips that can be read, so the damage lies in the next
        // one: with two names the message must speak of clip 3. The number of clips read whole
        // goes to standard output, the damage itself to standard error.
        EXPECT_NE(result.err.find(std::string(": clip ") + std::to_string(bad.names.size() + 1) + ": " + bad.damage),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.out.find(std::to_string(bad.names.size()) + " clips read whole before the damage"),
                  std::string::npos)
            << result.out;
    }
}

// What the names do not reach in an SHP data file, and a record of no rows: ARTSPLIT and artexport
// show the clips as far as the names go, but a mend would lose the rest, so artlib calls it damage
// and mends nothing; zeros after the records are only the padding that fills the file out.
TEST_F(Artlib, AnShpLibraryWithMoreThanItsNamesTellIsDamagedAndNotMended)
{
    using test_library::lopsided_clip;
    write_pictures(88, 52);
    const fs::path bad = fs::path(ARTSPLIT_TEST_DATA) / "bad";
    const Bytes borders = read_file(fs::path(ARTSPLIT_SOURCE_DIR) / "samples" / "BORDERS.SHP");
    const Bytes border_names = read_file(fs::path(ARTSPLIT_SOURCE_DIR) / "samples" / "BORDERS.SDR");
    // Ten records of 16 bytes. The data file keeps its 16 clips, so six of them have no name.
    const Bytes ten_names(border_names.begin(), border_names.begin() + 10 * 16);
    const auto small = [](int seed) { return lopsided_clip(seed, 2, 3); };  // records of 4 + 6 + 1 bytes
    // The middle clip has a head but no rows. The names alone would not show it, as there are
    // three names for three records.
    Bytes flat = test_library::shp_file({small(1), test_library::Clip{2, 0, {}, 16}, small(3)});
    flat.resize(128, 0);
    Bytes three_then_junk = test_library::shp_file({small(1), small(2), small(3)});
    // Three records of 11 bytes end at offset 33, which is where the message places the bytes that
    // fit nothing. With two names the third record counts as one clip more before them.
    test_library::append(three_then_junk, {'J', 'U', 'N', 'K'});
    Bytes long_padding = test_library::shp_file({small(1), small(2)});
    // 300 zeros are more than filling up one block of 128 would need. However many there are,
    // zeros at the end are no damage.
    long_padding.resize(long_padding.size() + 300, 0);
    const Bytes two_names = test_library::name_file({"A", "B"});
    const struct {
        const char* name;
        Bytes data;
        Bytes names;
        std::size_t clips;  // read whole: before the damage, or all
        std::string damage;  // empty: whole
    } cases[] = {
        {"BORDERS with its names cut to 10", borders, ten_names, 10,
         "the data file holds 6 clips more than the 10 clips that the name file names"},
        {"one record more than names", read_file(bad / "morerecords.shp"), read_file(bad / "morerecords.sdr"), 2,
         "the data file holds 1 clip more than the 2 clips that the name file names"},
        {"bytes after the padding", read_file(bad / "afterpad.shp"), read_file(bad / "afterpad.sdr"), 2,
         "after the 2 clips that the name file names (at offset 82), the data file holds bytes that are neither "
         "a clip record nor the zeros that fill it out"},
        {"a record more, then bytes that are none", three_then_junk, two_names, 2,
         "after the 2 clips that the name file names and 1 clip more (at offset 33), the data file holds bytes "
         "that are neither a clip record nor the zeros that fill it out"},
        {"a record of no rows", flat, test_library::name_file({"ONE", "FLAT", "THREE"}), 1,
         "clip 2 (FLAT): a record of 0 rows; an SHP clip has 1 to 127"},
        {"BORDERS whole", borders, border_names, 16, ""},
        {"zeros beyond a disk record", long_padding, two_names, 2, ""},
    };
    // Every command that would write the library anew or read all of it into another. The picture
    // is given by its whole path, because the commands run in another folder than the one it lies
    // in.
    const std::vector<std::vector<std::string>> mends = {
        {"rename", "LIB.SHP", "1", "NEW NAME"}, {"remove", "LIB.SHP", "1"},
        {"move", "LIB.SHP", "1", "2"},          {"add", "LIB.SHP", (scratch / "CAT.png").string()},
        {"convert", "LIB.SHP", "NEW.SHP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir here;
        write_file(here / "LIB.SHP", c.data);
        write_file(here / "LIB.SDR", c.names);
        const RunResult checked = run_artlib({"check", "LIB.SHP"}, here.path());
        // An undamaged library must not only pass the check: the rename shows that it can be
        // changed too, and that all its clips are still there afterwards. The rename is enough for
        // this, so the refusals below are passed over.
        if (c.damage.empty()) {
            EXPECT_EQ(checked.exit_code, 0) << describe(checked);
            EXPECT_EQ(checked.out, "LIB.SHP: SHP library of " + std::to_string(c.clips) + " clips, whole\n");
            const RunResult renamed = run_artlib(mends[0], here.path());
            EXPECT_EQ(renamed.exit_code, 0) << describe(renamed);
            EXPECT_EQ(read_back(here / "LIB.SHP").clips.size(), c.clips);
            continue;
        }
        EXPECT_EQ(checked.exit_code, 1);
        EXPECT_EQ(checked.err, "artlib: LIB.SHP: " + c.damage + "\n");
        EXPECT_EQ(checked.out, "LIB.SHP: " + std::to_string(c.clips) + " clips read whole before the damage\n");
        // All five run in the same folder one after another. That works because each must be
        // refused with both files left byte for byte as they were, so the next one meets the same
        // damage.
        for (const std::vector<std::string>& mend : mends) {
            SCOPED_TRACE(mend[0]);
            const RunResult result = run_artlib(mend, here.path());
            EXPECT_EQ(result.exit_code, 1) << describe(result);
            // The refusal quotes the very text that check gives for this library, so both have to
            // come from the same finding.
            EXPECT_EQ(result.err, "artlib: LIB.SHP: damaged (" + c.damage +
                                      "); 'artlib check' tells more. Nothing is changed\n");
            EXPECT_EQ(entries(here.path()), (std::set<std::string>{"LIB.SDR", "LIB.SHP"}));
            EXPECT_EQ(read_file(here / "LIB.SHP"), c.data);
            EXPECT_EQ(read_file(here / "LIB.SDR"), c.names);
        }
    }
}

TEST_F(Artlib, CheckSaysThatALibraryOfNoClipOpensInNoProgram)
{
    // The POG row has a head although it has no clip, so an empty library cannot be known there by
    // a data file of 0 bytes. All three must get the same verdict.
    const struct {
        const char* data_leaf;
        Bytes data;
        const char* names_leaf;
    } cases[] = {
        {"NONE.DAT", {}, "NONE.NAM"},
        {"NONE.POG", test_library::pog_file({}), "NONE.PNM"},  // a head that counts 0 clips
        {"NONE.SHP", {}, "NONE.SDR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data_leaf);
        ScratchDir here;
        write_file(here / c.data_leaf, c.data);
        write_file(here / c.names_leaf, Bytes{});
        const RunResult result = run_artlib({"check", c.data_leaf}, here.path());
        EXPECT_EQ(result.exit_code, 1);
        // Nothing goes to standard output, since the line that calls a library whole, or counts
        // the clips before a damage, would mislead here.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, std::string("artlib: ") + c.data_leaf +
                                  ": the library holds no clip, and a library of no clip opens in no program\n");
        // The verdict of the programs that open libraries.
        EXPECT_NE(run_tool("artexport", {"--list", c.data_leaf}, here.path()).exit_code, 0);
    }
}

// ---- Names --------------------------------------------------------------------------------------

// Each run in a UTF-8 locale and in the C locale, whose names are read as UTF-8.
RunResult run_artlib_in(const char* locale, const std::vector<std::string>& args, const fs::path& cwd)
{
    RunOptions options;
    options.args = args;
    options.cwd = cwd;
    // LC_ALL goes before LANG and the other LC_ variables, so the result does not hang on the
    // locale in which the tests are started.
    options.env = {{"LC_ALL", locale}};
    return test_support::run_program(fs::path(ARTSPLIT_BUILD_DIR) / "artlib", options);
}

// Both must give the same result for the same bytes, so each case below is run once under each.
constexpr const char* name_locales[] = {"C.UTF-8", "C"};

TEST_F(Artlib, NamesAreTakenInTheLocalesCharactersAndStoredInThePcsCodePage)
{
    std::string seventeen;  // é seventeen times: 34 bytes in UTF-8
    // Seventeen characters are two more than a name holds, and each takes two bytes in UTF-8. A
    // cut counted in bytes would leave seven characters and a half.
    for (int i = 0; i < 17; ++i) {
        seventeen += "\xC3\xA9";
    }
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::size_t clip;
        // The bytes expected in the name file, in code page 437, where for instance \x82 is é and
        // \xA5 is Ñ. The message, on the other hand, quotes the name in UTF-8: 15 characters of
        // two bytes are the first 30 bytes of the text given.
        std::string stored;
        std::string told;
    } cases[] = {
        {"rename", {"rename", "ZOO.DAT", "1", "\xC3\x84\xC3\x96\xC3\x9C caf\xC3\xA9"}, 1, "\x8E\x99\x9A caf\x82", ""},
        {"--name", {"add", "ZOO.DAT", "--name", "\xC3\x91" "and\xC3\xBA \xC2\xBD", "CAT.png"}, 4, "\xA5" "and\xA3 \xAB", ""},
        {"a picture's file name", {"add", "ZOO.DAT", "caf\xC3\xA9.png"}, 4, "caf\x82", ""},
        {"cut to 15 characters, not bytes", {"rename", "ZOO.DAT", "2", seventeen}, 2, std::string(15, '\x82'),
         "artlib: ZOO.DAT: the name is cut to the 15 characters a name holds: '" + seventeen.substr(0, 30) + "'\n"},
    };
    for (const char* locale : name_locales) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + c.what);
            fs::remove(scratch / "ZOO.DAT");
            fs::remove(scratch / "ZOO.NAM");
            make_zoo();
            // Written again for each row as the source of the clip named after its file. The name
            // file must get caf and the one byte \x82, without the extension.
            write_file(scratch / "caf\xC3\xA9.png", read_file(scratch / "CAT.png"));
            const RunResult result = run_artlib_in(locale, c.args, scratch.path());
            ASSERT_EQ(result.exit_code, 0) << describe(result);
            EXPECT_EQ(result.err, c.told);
            const std::vector<std::string> names = names_of(read_back(scratch / "ZOO.DAT"));
            // Keeps a missing clip from being looked up below, since clip counts from 1 and the
            // add rows expect a fourth one.
            ASSERT_GE(names.size(), c.clip);
            EXPECT_EQ(names[c.clip - 1], c.stored);
        }
    }
}

TEST_F(Artlib, ANameTheCodePageLacksIsRefusedWithTheCharacterNamed)
{
    make_zoo();
    // Here the name comes from the picture's file name, so it is create that must refuse it,
    // naming the picture and not the library.
    write_file(scratch / "\xC2\xA9 2024.png", read_file(scratch / "CAT.png"));
    const struct {
        std::vector<std::string> args;
        std::string told;
    } cases[] = {
        {{"rename", "ZOO.DAT", "1", "CAT \xC2\xA9"},
         "artlib: ZOO.DAT: a name cannot hold '\xC2\xA9' (U+00A9): the PC's code page 437 has no such character\n"},
        {{"add", "ZOO.DAT", "--name", "PART \xC2\xA7" "3", "CAT.png"},
         "artlib: CAT.png: a name cannot hold '\xC2\xA7' (U+00A7): the PC's code page 437 has no such character\n"},
        {{"create", "NEW.SHP", "CAT.png", "\xC2\xA9 2024.png"},
         "artlib: \xC2\xA9 2024.png: a name cannot hold '\xC2\xA9' (U+00A9): the PC's code page 437 has no such "
         "character\n"},
        {{"rename", "ZOO.DAT", "1", "\xE9t\xE9"},  // Latin-1, no UTF-8
         "artlib: ZOO.DAT: a name cannot hold the byte 0xE9: it is no character in UTF-8\n"},
    };
    const std::set<std::string> before = entries(scratch.path());
    const Bytes names = read_file(scratch / "ZOO.NAM");
    for (const char* locale : name_locales) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + testing::PrintToString(c.args));
            const RunResult result = run_artlib_in(locale, c.args, scratch.path());
            EXPECT_EQ(result.exit_code, 1);
            // Characters that code page 437 lacks are shown along with their code point. A byte
            // that is no UTF-8 at all, such as \xE9 before a t, is told as a byte, in the C locale
            // as well.
            EXPECT_EQ(result.err, c.told);
            EXPECT_EQ(entries(scratch.path()), before);
            EXPECT_EQ(read_file(scratch / "ZOO.NAM"), names);
        }
    }
}

TEST_F(Artlib, ALibraryItMadeShowsInArtsplitEachClipAsItsPicture)
{
    make_zoo();
    // The keys drive one showing: the first clip is up at the start, each SPACE brings the next,
    // and ESC ends it. That makes the three snapshots expected below, one for each clip.
    RunOptions options = test_support::headless_options(scratch.path(), {"ZOO.DAT"}, "SPACE SPACE ESC", scratch / "snap");
    const RunResult result = test_support::run_program(test_support::artsplit_program(), options);
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    const std::vector<Bytes> frames = test_support::snapshots(scratch / "snap");
    ASSERT_EQ(frames.size(), 3u);
    // Each clip from raster 40, centred (column 116 for 88 pixels): ink 0, background 3.
    for (int clip = 0; clip < 3; ++clip) {
        SCOPED_TRACE("clip " + std::to_string(clip + 1));
        int wrong = 0;
        for (int y = 0; y < 52; ++y) {
            for (int x = 0; x < 88; ++x) {
                // Taken straight from the pattern, not from the library read back, so the whole
                // way from the picture file through artlib to the screen of ARTSPLIT is covered.
                const int expected = lopsided(clip + 1, x, y) ? 0 : 3;
                const int shown = test_support::frame_pixel(frames[static_cast<std::size_t>(clip)], 116 + x, 40 + y);
                // Counts each wrong pixel but reports only the first five of a clip. A picture
                // shifted by one would otherwise give a great many of the 4576 pixels as failures.
                if (shown != expected && wrong++ < 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << shown << ", expected " << expected;
                }
            }
        }
    }
}

TEST_F(Artlib, AFileSizeLimitLeavesTheLibraryAsItWas)
{
    make_zoo();
    const Bytes data = read_file(scratch / "ZOO.DAT");
    const Bytes names = read_file(scratch / "ZOO.NAM");
    RunResult result;
    {
        // Room for the old data file (1,716 bytes), not for one of four clips.
        const test_support::FileSizeLimit limit(2000, SIG_DFL);
        result = run_artlib({"add", "ZOO.DAT", "CAT.png"}, scratch.path());
    }
    // Writing past the limit raises SIGXFSZ, whose default action ends a process. Exit code 1
    // together with the message shows that artlib got the failed write as an error and ended by
    // itself.
    EXPECT_EQ(result.exit_code, 1) << describe(result);
    EXPECT_EQ(result.err, "artlib: ZOO.DAT: File too large\n");
    EXPECT_EQ(read_file(scratch / "ZOO.DAT"), data);
    EXPECT_EQ(read_file(scratch / "ZOO.NAM"), names);
    EXPECT_EQ(entries(scratch.path()), (std::set<std::string>{"BIRD.pbm", "CAT.png", "DOG.pgm", "ZOO.DAT", "ZOO.NAM"}));
}

TEST_F(Artlib, AStoppedChangeIsFinishedBeforeTheNextCommand)
{
    make_zoo();
    // What a change stopped between its two renames leaves: the new data file in place (here, one
    // clip fewer), the new name file and the mark in the work folder.
    const fs::path work = scratch / ".ZOO.DAT.artlib";
    fs::create_directory(work);
    // The work folder gets the permissions 0700, for its owner alone, as the other tests that
    // plant one by hand do.
    fs::permissions(work, static_cast<fs::perms>(0700));
    Bytes data = read_file(scratch / "ZOO.DAT");
    Bytes names = read_file(scratch / "ZOO.NAM");
    // Two clips of 572 bytes, and below two names of 16. The name file in the library's own folder
    // still has three names, so before the change is finished the library does not fit together.
    data.resize(2 * 572);
    names.resize(2 * 16);
    write_file(scratch / "ZOO.DAT", data);
    write_file(work / "names", names);
    write_file(work / "ready", Bytes{});
    // The library is named by its name file in small letters. The notice repeats what was typed,
    // while the check's own line gives the name of the data file as it is in the folder.
    const RunResult result = run_artlib({"check", "zoo.nam"}, scratch.path());
    EXPECT_EQ(result.exit_code, 0) << describe(result);
    EXPECT_EQ(result.err,
              "artlib: zoo.nam: finished the change that was stopped part way; the library is in its new form\n");
    EXPECT_EQ(result.out, "ZOO.DAT: DAT library of 2 clips, whole\n");
    // Once the change is finished, the work folder must be gone, or the next command would take it
    // for another stopped change.
    EXPECT_FALSE(fs::exists(work));
}

// ---- Commands at once, commands stopped, other users ----------------------------------------------

TEST_F(Artlib, CommandsOnOneLibraryTakeTurns)
{
    if (!can_stop_calls()) {
        GTEST_SKIP() << "nothing is preloaded into a sanitizer build";
    }
    // An add held right after its first rename, the new data file in place and the new name file
    // not yet; meanwhile another command on the library waits for it, then works on the new library.
    const struct {
        const char* name;
        std::vector<std::string> args;
        // The zoo's 3 clips and the one of the held add make 4. From there check and convert leave
        // 4, remove makes 3 and the second add makes 5, so a command that worked on the old
        // library would come out one short.
        std::size_t clips;  // after both
        const char* out;
    } cases[] = {
        {"check", {"check", "ZOO.DAT"}, 4, "ZOO.DAT: DAT library of 4 clips, whole\n"},
        {"remove", {"remove", "zoo.nam", "1"}, 3, ""},
        {"add", {"add", "ZOO", "DOG.pgm"}, 5, ""},
        {"convert into the same folder", {"convert", "ZOO.DAT", "sub/../ZOO.SHP"}, 4, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the scratch folder itself with all that the case before left. The next line
        // makes it again together with sub, which the path sub/../ZOO.SHP passes through.
        fs::remove_all(scratch.path());
        fs::create_directories(scratch / "sub");
        make_zoo();
        StartedArtlib add({"add", "ZOO.DAT", "BIRD.pbm"}, scratch.path(), Stop{"renameat:1", "hold"});
        // The output is described only when the assertion fails, as GoogleTest evaluates what is
        // streamed only then. On success finish() is not called here, and add stays held.
        ASSERT_TRUE(add.reached()) << describe(add.finish());
        StartedArtlib other(c.args, scratch.path());
        const std::string waiting =
            "artlib: " + c.args[1] + ": waiting for another artlib command on a library of its folder to end\n";
        // The notice proves that the second command has met the first and is waiting. Only then is
        // the add let go; were it released earlier, the two might run one after the other and
        // nothing would be shown.
        EXPECT_TRUE(other.error_comes_to(waiting));
        add.go_on();
        const RunResult added = add.finish();
        EXPECT_EQ(added.exit_code, 0) << describe(added);
        EXPECT_EQ(added.err, "");
        const RunResult result = other.finish();
        EXPECT_EQ(result.exit_code, 0) << describe(result);
        EXPECT_EQ(result.err, waiting);
        EXPECT_EQ(result.out, c.out);
        // The converted library is looked at in that case, as its 4 clips show that the conversion
        // read the zoo after the add. Its target folder is spelled differently but is the same
        // folder as the source's.
        const fs::path library = std::string(c.name) == "convert into the same folder" ? "ZOO.SHP" : "ZOO.DAT";
        const ReadBack back = read_back(scratch / library);
        EXPECT_TRUE(back.whole);
        EXPECT_EQ(back.clips.size(), c.clips);
        const std::set<std::string> left = entries(scratch.path());
        // Names beginning with a dot are those of work folders such as .ZOO.DAT.artlib; none may
        // be left by either command.
        EXPECT_TRUE(std::none_of(left.begin(), left.end(), [](const std::string& e) { return e[0] == '.'; }));
    }
}

TEST_F(Artlib, AStoppedCommandIsFinishedByTheNextWhicheverItIs)
{
    if (!can_stop_calls()) {
        GTEST_SKIP() << "nothing is preloaded into a sanitizer build";
    }
    // With .DAT the name has 254 characters, just under the 255 that Linux file systems commonly
    // allow. A work folder named like .ZOO.DAT.artlib would need 262, so such a library shows
    // whether a stopped change is also found when that name cannot be used.
    const std::string long_base(250, 'L');
    const std::string finished = "finished the change that was stopped part way; the library is in its new form\n";
    const struct {
        const char* name;
        std::vector<std::string> stopped;
        const char* after;
        std::vector<std::string> next;
        // 1 for the repeated convert and create: the next command first finishes the stopped one,
        // and then the library that it was asked to make exists. Both lines are expected on
        // standard error, in this order.
        int next_exit;
        std::string next_err;
        std::string library;  // as it is after the next command
        // Counted after both commands. The add to the long-named library shows it best: 3 clips,
        // one from the stopped add that is finished and one from the next add make 5.
        std::size_t clips;
    } cases[] = {
        {"an add killed between its renames, then a check", {"add", "ZOO.DAT", "CAT.png"}, "renameat:1",
         {"check", "ZOO.DAT"}, 0, "artlib: ZOO.DAT: " + finished, "ZOO.DAT", 4},
        {"a remove killed in its clean-up, then a check", {"remove", "ZOO.DAT", "1"}, "unlinkat:old-data",
         {"check", "ZOO.DAT"}, 0, "artlib: ZOO.DAT: " + finished, "ZOO.DAT", 2},
        {"a remove killed once its mark was taken away, then a check", {"remove", "ZOO.DAT", "1"}, "unlinkat:ready",
         {"check", "ZOO.DAT"}, 0,
         "artlib: ZOO.DAT: removed the empty work folder of a stopped change; the library is whole, as it was or as "
         "changed\n",
         "ZOO.DAT", 2},
        {"a convert killed between its renames, then the same convert", {"convert", "ZOO.DAT", "OUT.SHP"}, "renameat:1",
         {"convert", "ZOO.DAT", "OUT.SHP"}, 1, "artlib: OUT.SHP: " + finished + "artlib: OUT.SHP: File exists\n",
         "OUT.SHP", 3},
        {"a create killed between its renames, then the same create", {"create", "NEW.POG", "CAT.png"}, "renameat:1",
         {"create", "NEW.POG", "CAT.png"}, 1, "artlib: NEW.POG: " + finished + "artlib: NEW.POG: File exists\n",
         "NEW.POG", 1},
        {"an add to a library of a long name killed between its renames, then an add",
         {"add", long_base + ".DAT", "CAT.png"}, "renameat:1", {"add", long_base + ".DAT", "DOG.pgm"}, 0,
         "artlib: " + long_base + ".DAT: " + finished, long_base + ".DAT", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(scratch.path());
        fs::create_directory(scratch.path());
        make_zoo();
        fs::copy_file(scratch / "ZOO.DAT", scratch / (long_base + ".DAT"));
        fs::copy_file(scratch / "ZOO.NAM", scratch / (long_base + ".NAM"));
        StartedArtlib stopped(c.stopped, scratch.path(), Stop{c.after, "kill"});
        const RunResult killed = stopped.finish();
        // Shows that the stop really took place. If artlib had run to its end, the next command
        // would find nothing to finish, and the case would prove nothing.
        ASSERT_EQ(killed.exit_code, -SIGKILL) << describe(killed);
        const RunResult result = run_artlib(c.next, scratch.path());
        EXPECT_EQ(result.exit_code, c.next_exit) << describe(result);
        EXPECT_EQ(result.err, c.next_err);
        const ReadBack back = read_back(scratch / c.library);
        EXPECT_TRUE(back.whole);
        EXPECT_EQ(back.clips.size(), c.clips);
        const std::set<std::string> left = entries(scratch.path());
        EXPECT_TRUE(std::none_of(left.begin(), left.end(), [](const std::string& e) { return e[0] == '.'; }));
    }
}

TEST_F(Artlib, AWorkFolderNotOfItsOwnMakingIsLeftAndTold)
{
    const bool root = geteuid() == 0;
    const fs::path work = scratch / ".ZOO.DAT.artlib";
    const struct {
        const char* name;
        bool needs_root;
        // Sets up the folder's state after the zoo has been made. An ASSERT inside it leaves only
        // the function itself.
        std::function<void()> plant;
        std::string told;
    } cases[] = {
        {"another user's, planted in a folder that all may write", true,
         [&] {
             // The other user's own library, ready to take the place of root's.
             fs::permissions(scratch.path(), static_cast<fs::perms>(01777));
             // The change of user is made in a child process, since it cannot be undone: the test
             // program has to stay root for the cases and the clean-up that follow.
             const int code = test_support::in_child([&] {
                 if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0 ||
                     mkdir(work.c_str(), 0700) != 0) {
                     return 1;
                 }
                 // The folder holds all that a stopped change would leave, the mark included. Only
                 // its owner tells it from a change of artlib's own, so finishing it would put the
                 // clip THEIRS in place of root's three.
                 write_file(work / "data", test_library::dat_file({test_library::lopsided_clip(7)}));
                 write_file(work / "names", test_library::name_file({"THEIRS"}));
                 write_file(work / "ready", Bytes{});
                 return 0;
             });
             ASSERT_EQ(code, 0);
         },
         "artlib: .ZOO.DAT.artlib: a work folder that another user made; it is left as it is"},
        {"one holding a folder", false,
         [&] {
             fs::create_directory(work);
             fs::permissions(work, static_cast<fs::perms>(0700));
             fs::create_directory(work / "stuff");
         },
         "artlib: .ZOO.DAT.artlib/stuff: artlib puts nothing of this name in its work folder, which is left as it is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && !root) {
            continue;  // another user is taken on by root only
        }
        fs::remove_all(scratch.path());
        fs::create_directory(scratch.path());
        make_zoo();
        const Bytes data = read_file(scratch / "ZOO.DAT");
        const Bytes names = read_file(scratch / "ZOO.NAM");
        c.plant();
        const std::set<std::string> held = entries(work);
        // check only reads, so it tells of the folder and then reports on the library as it
        // stands. add, further down, must refuse, because it would need a work folder of that same
        // name.
        RunResult result = run_artlib({"check", "ZOO.DAT"}, scratch.path());
        EXPECT_EQ(result.exit_code, 0) << describe(result);
        EXPECT_EQ(result.err, c.told + "\n");
        EXPECT_EQ(result.out, "ZOO.DAT: DAT library of 3 clips, whole\n");
        result = run_artlib({"add", "ZOO.DAT", "CAT.png"}, scratch.path());
        EXPECT_EQ(result.exit_code, 1) << describe(result);
        EXPECT_EQ(result.err, c.told + ", and so is the library\n");
        EXPECT_EQ(read_file(scratch / "ZOO.DAT"), data);
        EXPECT_EQ(read_file(scratch / "ZOO.NAM"), names);
        EXPECT_EQ(entries(work), held);
        struct stat file {};
        ASSERT_EQ(stat((scratch / "ZOO.DAT").c_str(), &file), 0);
        // The data file must still belong to the user who runs the test: had the planted file been
        // moved into place, it would carry the other user's number.
        EXPECT_EQ(file.st_uid, geteuid());
    }
}

TEST_F(Artlib, RootsMendLeavesALibraryItsOwnersAndPermissions)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root may mend another user's library";
    }
    make_zoo();
    // Opens the scratch folder to other users for reading and passing through, since the check at
    // the end runs as nobody.
    fs::permissions(scratch.path(), static_cast<fs::perms>(0755));
    for (const char* leaf : {"ZOO.DAT", "ZOO.NAM"}) {
        ASSERT_EQ(chown((scratch / leaf).c_str(), nobody, nobody), 0);
        // 0600 lets only the owner read the files. If root's rename left them owned by root,
        // nobody could no longer open the library.
        fs::permissions(scratch / leaf, static_cast<fs::perms>(0600));
    }
    RunResult result = run_artlib({"rename", "ZOO.DAT", "1", "KITTEN"}, scratch.path());
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    for (const char* leaf : {"ZOO.DAT", "ZOO.NAM"}) {
        struct stat file {};
        ASSERT_EQ(stat((scratch / leaf).c_str(), &file), 0);
        EXPECT_EQ(file.st_uid, nobody) << leaf;
        EXPECT_EQ(file.st_gid, nobody) << leaf;
        // The mask keeps the permission bits together with set-user, set-group and sticky, and
        // drops the bits of st_mode that tell the kind of file.
        EXPECT_EQ(file.st_mode & 07777, 0600u) << leaf;
    }
    // Beyond the numbers compared above, this tries it in practice: the owner runs artlib and must
    // be able to read the library that root has changed.
    StartedArtlib owners_check({"check", "ZOO.DAT"}, scratch.path(), std::nullopt, true);
    result = owners_check.finish();
    EXPECT_EQ(result.exit_code, 0) << describe(result);
    EXPECT_EQ(result.out, "ZOO.DAT: DAT library of 3 clips, whole\n");
}

TEST_F(Artlib, ALibraryFileThatIsNoFileToReadIsToldAsSuch)
{
    make_zoo();
    fs::permissions(scratch.path(), static_cast<fs::perms>(0755));
    const fs::path read_only = scratch / "ro";
    const struct {
        const char* name;
        std::function<void()> plant;
        std::vector<std::string> args;
        // Root may read and write regardless of permission bits, so the rows about refused access
        // must run as another user to meet a refusal at all. Changing to that user in turn needs
        // root.
        bool as_nobody;
        int exit_code;
        std::string told;
    } cases[] = {
        {"a FIFO as the data file",
         [&] {
             ASSERT_EQ(mkfifo((scratch / "F.DAT").c_str(), 0644), 0);
             fs::copy_file(scratch / "ZOO.NAM", scratch / "F.NAM");
         },
         {"check", "F.DAT"}, false, 1, "artlib: F.DAT: not a regular file\n"},
        {"a FIFO as the name file",
         [&] {
             fs::copy_file(scratch / "ZOO.DAT", scratch / "G.DAT");
             ASSERT_EQ(mkfifo((scratch / "G.NAM").c_str(), 0644), 0);
         },
         {"add", "G.DAT", "CAT.png"}, false, 1, "artlib: G.NAM: not a regular file\n"},
        {"a link to a device as the data file",
         [&] {
             fs::create_symlink("/dev/zero", scratch / "Z.DAT");
             fs::copy_file(scratch / "ZOO.NAM", scratch / "Z.NAM");
         },
         {"check", "Z.DAT"}, false, 1, "artlib: Z.DAT: not a regular file\n"},
        {"a link to a regular file, as other programs take it",
         [&] {
             fs::create_symlink("ZOO.DAT", scratch / "L.DAT");
             fs::copy_file(scratch / "ZOO.NAM", scratch / "L.NAM");
         },
         {"check", "L.DAT"}, false, 0, ""},
        {"a data file that may not be read",
         [&] {
             fs::copy_file(scratch / "ZOO.DAT", scratch / "U.DAT");
             fs::copy_file(scratch / "ZOO.NAM", scratch / "U.NAM");
             fs::permissions(scratch / "U.DAT", fs::perms::none);
         },
         {"check", "U.DAT"}, true, 1, "artlib: U.DAT: Permission denied\n"},
        {"a library in a folder that may not be written, named by its whole path",
         [&] {
             fs::create_directory(read_only);
             fs::copy_file(scratch / "ZOO.DAT", read_only / "ZOO.DAT");
             fs::copy_file(scratch / "ZOO.NAM", read_only / "ZOO.NAM");
             fs::permissions(read_only, static_cast<fs::perms>(0555));
         },
         {"rename", (read_only / "ZOO.DAT").string(), "1", "X"}, true, 1,
         "artlib: " + read_only.string() + ": Permission denied\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.as_nobody && geteuid() != 0) {
            continue;  // a file root may not read is none
        }
        // The cases plant their files into one folder and leave them there. Each has a base name
        // of its own, F, G, Z, L or U, or the folder ro, so none gets in the way of another.
        c.plant();
        // Run through StartedArtlib for two reasons: it can change the user, and its time limit
        // ends the test if artlib should block on opening a FIFO or read without end from the
        // device.
        StartedArtlib artlib(c.args, scratch.path(), std::nullopt, c.as_nobody);
        const RunResult result = artlib.finish();
        EXPECT_EQ(result.exit_code, c.exit_code) << describe(result);
        EXPECT_EQ(result.err, c.told);
    }
    EXPECT_EQ(entries(read_only), (std::set<std::string>{"ZOO.DAT", "ZOO.NAM"}));
}

// ---- Round trips through artexport --------------------------------------------------------------

TEST_F(Artlib, ASampleExportedAsPngIsMadeAgainTheSame)
{
    const struct {
        const char* sample;
        const char* data;
        const char* names;
    } cases[] = {
        {"ANIMALS.DAT", "ANIMALS.DAT", "ANIMALS.NAM"},
        {"PARTY.POG", "PARTY.POG", "PARTY.PNM"},
        {"BORDERS.SHP", "BORDERS.SHP", "BORDERS.SDR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        ScratchDir here;
        const fs::path sample = fs::path(ARTSPLIT_SAMPLES) / c.sample;
        // Writes every clip of the sample as a PNG into the folder png, under names made fit for
        // files. The library is then built again from these pictures alone.
        RunResult result = run_tool("artexport", {"-q", "-f", "png", "-o", "png", sample.string()}, here.path());
        ASSERT_EQ(result.exit_code, 0) << describe(result);
        // The clips' files in the library's order, as artexport names them.
        const ReadBack original = read_back(sample);
        std::vector<std::string> args = {"create", std::string("new/") + c.data};
        // One registry for each sample, asked in library order, as the stem given to a clip can
        // depend on those claimed before it. Only the same order as in artexport gives the same
        // file names.
        NameRegistry registry;
        for (std::size_t i = 0; i < original.clips.size(); ++i) {
            const std::string stem =
                registry.claim(make_safe_name(original.clips[i].name, static_cast<int>(i) + 1), {".png"});
            // The clip's own name is passed with --name, as the file's stem may have been altered
            // to make a usable file name. Each --name stands before its picture and holds for that
            // one alone.
            args.insert(args.end(), {"--name", original.clips[i].name, "png/" + stem + ".png"});
        }
        // create is given new/ as the library's folder, so it is made first. Keeping the data
        // file's own name, letter case included, lets the two files be compared under the names of
        // the sample.
        fs::create_directory(here / "new");
        result = run_artlib(args, here.path());
        ASSERT_EQ(result.exit_code, 0) << describe(result);
        // Byte for byte, which is stricter than equal pixels: the heads, the closing bytes and the
        // filling at the end of the data file must come out the same, and below so must the
        // filling of the names.
        EXPECT_EQ(read_file(here / "new" / c.data), read_file(fs::path(ARTSPLIT_SAMPLES) / c.data))
            << "the data file differs";
        EXPECT_EQ(read_file(here / "new" / c.names), read_file(fs::path(ARTSPLIT_SAMPLES) / c.names))
            << "the name file differs";
    }
}

}  // namespace
