// The threads that store the files of encoded clips: every file handed over is stored whole, and the
// clips of the files that could not be stored are named at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "export_test_library.h"
#include "output_folder.h"
#include "storing_threads.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::ScratchDir;

// The bytes of a clip's file, different for every clip and format, some of them empty.
Bytes file_bytes(int clip, int format)
{
    Bytes bytes(static_cast<std::size_t>((clip * 37 + format * 11) % 900));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(clip + format + static_cast<int>(i));
    }
    return bytes;
}

std::string leaf_of(int clip, int format)
{
    return "CLIP-" + std::to_string(clip) + "." + std::to_string(format);
}

constexpr int clip_count = 150;
constexpr int formats = 5;  // 750 files: more than wait at once

TEST(StoringThreads, StoreEveryFileWholeAndNameTheClipsWhoseFilesWereNot)
{
    for (const unsigned threads : {0U, 1U, 3U}) {
        SCOPED_TRACE(threads);
        ScratchDir scratch;
        fs::create_directories(scratch / "out" / leaf_of(17, 2));  // a folder in the way
        fs::create_symlink("../elsewhere", scratch / "out" / leaf_of(101, 4));
        std::set<int> failed;
        {
            OutputFolder folder;
            ASSERT_TRUE(folder.open((scratch / "out").string()));
            StoringThreads storing(folder, threads);
            for (int clip = 1; clip <= clip_count; ++clip) {
                for (int format = 0; format < formats; ++format) {
                    const Bytes bytes = file_bytes(clip, format);
                    storing.hand_over(clip, leaf_of(clip, format), bytes.data(), bytes.size());
                }
            }
            failed = storing.finish();
        }
        EXPECT_EQ(failed, (std::set<int>{17, 101}));
        EXPECT_FALSE(fs::exists(fs::symlink_status(scratch / "elsewhere")));
        EXPECT_EQ(export_test::files_under(scratch / "out").size(), static_cast<std::size_t>(clip_count * formats));
        for (int clip = 1; clip <= clip_count; ++clip) {
            for (int format = 0; format < formats; ++format) {
                if ((clip == 17 && format == 2) || (clip == 101 && format == 4)) {
                    continue;
                }
                const fs::path file = scratch / "out" / leaf_of(clip, format);
                ASSERT_EQ(test_support::read_file(file), file_bytes(clip, format)) << file;
            }
        }
    }
}

}  // namespace
