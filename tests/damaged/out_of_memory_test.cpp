// ARTSPLIT and PICSHOW when memory runs out: each run has its allocations fail from one point on, for
// every point from the first allocation to the last, and must end with its message and exit code 1
// (or with the report of the one block that it asks for without throwing), never by a signal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_library.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace test_support;

struct MemoryCase {
    const char* name;  // the test's name
    const char* program;  // "artsplit" or "picshow"
    std::vector<std::string> args;
    std::string keys;
    std::string stdin_text;
    bool snapshots;
    std::string block_report;  // the program's own report when its image or picture block is refused
};

const MemoryCase memory_cases[] = {
    {"ArtsplitSavingInEveryFormatAndShowingTheNextClip", "artsplit", {"ART.DAT"}, "P B C T SPACE ESC", "",
     false, "ART.DAT: Cannot allocate memory\n"},
    {"ArtsplitTakingSnapshots", "artsplit", {"ART.DAT"}, "SPACE P ESC", "", true,
     "ART.DAT: Cannot allocate memory\n"},
    {"PicshowShowingAPictureNamed", "picshow", {"P.PIC"}, "A", "", true, "P.PIC: Cannot allocate memory\n"},
    {"PicshowListingThePicturesAndShowingTheOneTyped", "picshow", {}, "A", "P.PIC\n", false,
     "P.PIC: Cannot allocate memory\n"},
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

class OutOfMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(OutOfMemory, EveryFailedAllocationEndsWithAMessageAndExitCodeOne)
{
#ifdef ARTSPLIT_SANITIZE
    GTEST_SKIP() << "the sanitizers' runtime must come first among a program's libraries, before the one "
                    "that makes allocations fail";
#else
    const MemoryCase& c = GetParam();
    ScratchDir dir;
    write_file(dir / "ART.DAT", test_library::dat_file({test_library::lopsided_clip(1), test_library::lopsided_clip(2)}));
    write_file(dir / "ART.NAM", test_library::name_file({"BIG DOG", "CAT"}));
    write_file(dir / "P.PIC", Bytes{0x10, 0x00, 0x02, 0x00, 0xA5, 0x5A, 0x0F, 0xF0});
    const fs::path program = fs::path(ARTSPLIT_BUILD_DIR) / c.program;
    const std::string out_of_memory = std::string(c.program) + ": out of memory\n";

    auto run_failing_after = [&](long allowed) {
        RunOptions options = headless_options(dir.path(), c.args, c.keys, c.snapshots ? dir / "shots" : fs::path());
        options.stdin_text = c.stdin_text;
        options.env["LD_PRELOAD"] = FAILING_NEW_LIBRARY;
        options.env["FAILING_NEW_COUNT"] = (dir / "count").string();
        if (allowed >= 0) {
            options.env["FAILING_NEW_AFTER"] = std::to_string(allowed);
        }
        options.timeout_seconds = 30;
        return run_program(program, options);
    };

    // A run with every allocation made: how many there are.
    const RunResult whole = run_failing_after(-1);
    ASSERT_EQ(whole.exit_code, 0);
    ASSERT_EQ(whole.err, "");
    const Bytes count = read_file(dir / "count");
    const long allocations = std::stol(std::string(count.begin(), count.end()));
    ASSERT_GT(allocations, 0);

    int told_out_of_memory = 0;
    for (long allowed = 0; allowed <= allocations; ++allowed) {
        SCOPED_TRACE("allocations after the first " + std::to_string(allowed) + " fail");
        fs::remove_all(dir / "shots");
        const RunResult r = run_failing_after(allowed);
        if (allowed == allocations) {
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, whole.out);
        } else if (r.err == out_of_memory) {
            EXPECT_EQ(r.exit_code, 1);
            ++told_out_of_memory;
        } else {
            EXPECT_EQ(r.err, c.block_report) << "exit code " << r.exit_code;
            EXPECT_EQ(r.exit_code, 0);
        }
    }
    EXPECT_GT(told_out_of_memory, 0);
#endif
}

INSTANTIATE_TEST_SUITE_P(Runs, OutOfMemory, ::testing::ValuesIn(memory_cases),
                         [](const ::testing::TestParamInfo<MemoryCase>& param) { return std::string(param.param.name); });

}  // namespace
