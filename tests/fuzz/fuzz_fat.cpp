// Fuzz target: a disk image read by the FAT reader, every file listed and read, twice over.
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fat_volume.h"
#include "fuzz_support.h"

namespace {

// The path's own safety, by the rule's words: no name in it empty, "." or "..", none with a '\' or a
// control byte. A path that breaks it must be flagged.
bool path_looks_safe(std::string_view path)
{
    std::size_t start = 0;
    for (;;) {
        // With no '/' left, find gives npos and min turns it into the path's length, so the last
        // name is checked like the others. "A/B" gives the names at 0 to 1 and 2 to 3, and ends
        // there.
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view name = path.substr(start, end - start);
        // An empty path, a leading or closing '/' and a doubled one each give an empty name. After
        // "A/" start equals the size, which substr still accepts.
        if (name.empty() || name == "." || name == "..") {
            return false;
        }
        for (const char c : name) {
            // Where char is signed, a byte of 0x80 or more would be negative and pass for a
            // control byte without this cast.
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F || c == '\\') {
                return false;
            }
        }
        if (end == path.size()) {
            return true;
        }
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> image(data, size);
    const FatOpened first = open_fat_volume(image);
    FUZZ_CHECK(first.volume.has_value() == (first.error == FatOpenError::none), "a volume and an error both, or neither");
    // Refusing the image is a proper result, as long as the error has a text.
    if (!first.volume) {
        FUZZ_CHECK(to_string(first.error)[0] != '\0', "an error without words");
        return 0;
    }
    const FatVolume& volume = *first.volume;
    FUZZ_CHECK(volume.offset() < size, "the volume starts past the image");
    // A FAT directory entry takes 32 bytes, so the image's size bounds the number of files.
    FUZZ_CHECK(volume.files().size() <= size / 32, "more files than the image has entries");

    std::set<std::string> damaged;
    for (const FatProblem& problem : volume.problems()) {
        FUZZ_CHECK(!problem.what.empty(), "a problem without words");
        // Gathered before the files are walked, so that each damaged file can be looked up by its
        // path.
        damaged.insert(problem.path);
    }
    std::uint64_t sound_clusters = 0;
    std::set<std::uint32_t> claimed;
    for (const FatFile& file : volume.files()) {
        // Checked one way only: a path flagged unsafe may still look safe here.
        FUZZ_CHECK(!file.safe_path || path_looks_safe(file.path), "an unsafe path not flagged: " + file.path);
        const auto bytes = volume.read_file(file);
        FUZZ_CHECK(bytes.has_value() == file.sound, "a sound file that does not read, or a damaged one that does");
        if (!file.sound) {
            FUZZ_CHECK(damaged.count(file.path) != 0, "a damaged file that no problem names: " + file.path);
            continue;
        }
        FUZZ_CHECK(bytes->size() == file.size, "a file read to another size than its own");
        sound_clusters += file.clusters.size();
        for (const std::uint32_t cluster : file.clusters) {
            // The set spans all sound files, so a cluster listed twice within one file fails here
            // too.
            FUZZ_CHECK(claimed.insert(cluster).second, "two sound files share a cluster");
        }
    }
    FUZZ_CHECK(sound_clusters <= volume.cluster_count(), "sound files hold more clusters than the volume has");

    // The listing depends on the image alone.
    const FatOpened second = open_fat_volume(image);
    // The sizes are compared first, which keeps the indexing below within both listings.
    FUZZ_CHECK(second.volume && second.volume->files().size() == volume.files().size() &&
                   second.volume->problems().size() == volume.problems().size(),
               "the image listed differently the second time");
    for (std::size_t i = 0; i < volume.files().size(); ++i) {
        FUZZ_CHECK(second.volume->files()[i].path == volume.files()[i].path &&
                       second.volume->files()[i].clusters == volume.files()[i].clusters,
                   "a file listed differently the second time");
    }
    return 0;
}
