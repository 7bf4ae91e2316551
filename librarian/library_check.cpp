// artlib check's report of a library, and of each library found inside an archive or a disk image:
// the container searched once (library_search.h), each library found read from its bytes in memory
// by the same reading as a library in a folder, and told under its place inside the container.
#include "library_check.h"

#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <vector>

#include "artlib.h"
#include "artlib_messages.h"
#include "library_kinds.h"
#include "library_search.h"
#include "shown_name.h"

namespace {

// The bytes of a file's start that tell an archive or a disk image (an ISO 9660 image's first
// volume descriptor lies at 32 KiB).
constexpr std::size_t container_sign_bytes = 64 * 1024;

bool is_regular_file(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A place inside the container at path: the container's name, then the names inside it.
std::string inside(const std::string& path, const std::string& place)
{
    return place.empty() ? path : path + "/" + place;
}

std::string place_of(const std::string& path, const ContainedLibrary& library, const std::string& leaf)
{
    std::string place = path;
    for (const std::string& folder : library.folders) {
        place += "/" + folder;
    }
    return place + "/" + leaf;
}

std::span<const std::uint8_t> bytes_of(const ContainedFile& file)
{
    if (!file.bytes) {
        return {};
    }
    return *file.bytes;
}

// The line that heads a library's report: its kind, its name file and how sure its identification is.
void tell_found(const std::string& data_place, const ContainedLibrary& library, LibraryKind kind)
{
    const LibraryIdentity& identity = library.identity;
    std::string sureness = confidence_word(identity.confidence);
    if (!identity.damage.empty()) {
        sureness += " (" + identity.damage + ")";
    }
    std::printf("%s: %s library with name file %s, %s\n", shown_name(data_place).c_str(),
                kind_row(kind).data_extension, shown_name(library.names.leaf).c_str(), sureness.c_str());
}

std::string libraries_text(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " clip library" : " clip libraries");
}

// Whether path is a regular file whose first bytes are an archive's or a disk image's.
bool is_container_file(const std::string& path)
{
    if (!is_regular_file(path)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> start(container_sign_bytes);
    in.read(reinterpret_cast<char*>(start.data()), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(in.gcount()));
    return looks_like_container(start);
}

}  // namespace

int report_checked_library(const LibraryContents& library)
{
    if (!library.damage.empty()) {
        std::fflush(stdout);  // each library's lines in their order, where both go to one place
        tell(library.data_path, library.damage);
        std::printf("%s: %zu clips read whole before the damage\n", shown_name(library.data_path).c_str(),
                    library.clips.size());
        return artlib_trouble;
    }
    if (library.clips.empty()) {
        std::fflush(stdout);
        tell(library.data_path, no_clip_text);
        return artlib_trouble;
    }
    std::printf("%s: %s library of %zu clips, whole\n", shown_name(library.data_path).c_str(),
                kind_row(library.kind).data_extension, library.clips.size());
    return artlib_done;
}

std::optional<int> check_container(const std::string& path)
{
    if (!is_regular_file(path)) {
        return std::nullopt;
    }
    const ContainerSearch search = search_container_file(path);
    if (!search.is_container) {
        return std::nullopt;
    }
    int status = artlib_done;
    std::size_t whole = 0;
    for (const ContainedLibrary& found : search.libraries) {
        const std::string data_place = place_of(path, found, found.data.leaf);
        if (!found.identity.kind) {
            tell(data_place, "of no kind of library");
            status = artlib_trouble;
            continue;
        }
        tell_found(data_place, found, *found.identity.kind);
        const LibraryContents library =
            read_library_in_memory(*found.identity.kind, bytes_of(found.data), bytes_of(found.names), data_place,
                                   place_of(path, found, found.names.leaf));
        if (report_checked_library(library) == artlib_done) {
            ++whole;
        } else {
            status = artlib_trouble;
        }
    }
    std::fflush(stdout);
    for (const ContainerProblem& problem : search.problems) {
        tell(inside(path, problem.place), problem.what);
    }
    if (search.libraries.empty()) {
        tell(path, "no clip library in this " + search.format);
        return artlib_trouble;
    }
    std::string summary = shown_name(path) + ": " + search.format + " of " + libraries_text(search.libraries.size()) +
                          ", " + std::to_string(whole) + " whole";
    if (!search.problems.empty()) {
        summary += ", " + std::to_string(search.problems.size()) +
                   (search.problems.size() == 1 ? " problem" : " problems") + " met inside";
        status = artlib_trouble;
    }
    std::printf("%s\n", summary.c_str());
    return status;
}

bool is_neither_library_nor_container(const std::string& path)
{
    const std::string leaf = leaf_of(path);
    const std::size_t dot = leaf.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : leaf.substr(dot);
    return is_regular_file(path) && !kind_of_either_file(extension) && !is_container_file(path);
}

void refuse_container(const std::string& path)
{
    if (is_container_file(path)) {
        throw Trouble{path, "an archive or a disk image, inside which artlib cannot write; unpack the library to "
                            "change it. Nothing is changed"};
    }
}
