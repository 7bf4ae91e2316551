// The threads that encode and store the files of clips: every file handed over is the encoder's
// bytes, stored whole, and the clips of the files that could not be written are named at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "output_formats.h"
#include "export_test_library.h"
#include "output_folder.h"
#include "test_support.h"
#include "writing_threads.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::ScratchDir;

// The formats of "--format all", as the table holds them.
const std::vector<ExportFormat> every_format = [] {
    std::vector<ExportFormat> formats;
    for (const OutputFormat& format : output_formats()) {
        if (format.in_all) {
            formats.push_back(&format);
        }
    }
    return formats;
}();
const ExportFormat pic = find_output_format("pic");
const ExportFormat bsv = find_output_format("bsv");

// A standard clip whose pixels differ from clip to clip.
Clip clip_number(int n)
{
    Clip clip;
    clip.name = "CLIP " + std::to_string(n);
    clip.image.resize(static_cast<std::size_t>(clip.geometry.rows) * static_cast<std::size_t>(clip.geometry.image_row_bytes));
    for (std::size_t i = 0; i < clip.image.size(); ++i) {
        clip.image[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(n) * 13) % 7 == 0 ? 0x0F : 0xFF);
    }
    return clip;
}

std::string leaf_of(int clip, ExportFormat format)
{
    return "CLIP-" + std::to_string(clip) + format_extension(format);
}

Bytes encoded(int clip, ExportFormat format, int scale)
{
    ByteSink sink;
    EXPECT_EQ(encode_format(format, clip_number(clip), FormatScaling{scale}, sink), ClipError::none);
    return sink.bytes();
}

constexpr int clip_count = 150;  // 750 files: more than wait at once

TEST(WritingThreads, WriteEveryFileAsItsEncoderMakesItAndNameTheClipsWhoseFilesWereNot)
{
    for (const unsigned threads : {0U, 1U, 3U}) {
        SCOPED_TRACE(threads);
        ScratchDir scratch;
        fs::create_directories(scratch / "out" / leaf_of(17, pic));  // a folder in the way
        fs::create_symlink("../elsewhere", scratch / "out" / leaf_of(101, bsv));
        std::set<int> failed;
        {
            OutputFolder folder;
            ASSERT_TRUE(folder.open((scratch / "out").string()));
            WritingThreads writing(folder, FormatScaling{2}, threads);
            for (int clip = 1; clip <= clip_count; ++clip) {
                ClipToWrite to_write{clip, clip_number(clip), {}};
                for (ExportFormat format : every_format) {
                    to_write.files.push_back({leaf_of(clip, format), format});
                }
                writing.hand_over(std::move(to_write));
            }
            failed = writing.finish();
        }
        EXPECT_EQ(failed, (std::set<int>{17, 101}));
        EXPECT_FALSE(fs::exists(fs::symlink_status(scratch / "elsewhere")));
        EXPECT_EQ(export_test::files_under(scratch / "out").size(),
                  static_cast<std::size_t>(clip_count) * every_format.size());
        for (int clip = 1; clip <= clip_count; ++clip) {
            for (ExportFormat format : every_format) {
                if ((clip == 17 && format == pic) || (clip == 101 && format == bsv)) {
                    continue;
                }
                const fs::path file = scratch / "out" / leaf_of(clip, format);
                ASSERT_EQ(test_support::read_file(file), encoded(clip, format, 2)) << file;
            }
        }
    }
}

}  // namespace
