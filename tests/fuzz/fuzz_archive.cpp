// Fuzz target: bytes searched as a container (an archive or a disk image, nested ones within), with
// small limits, and what is found held to them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "library_search.h"

// Searches the raw input for libraries under fixed small limits, then holds the result to its own
// rules: no findings without a container, a format for a container, and sizes and depth within
// bounds. The limits set at the start also feed the later checks, so changing one moves both the
// search and what is demanded of it. No state is kept here from one input to the next, and a
// failed check ends the run.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SearchLimits limits;
    limits.depth = 2;
    limits.entries = 200;
    limits.entry_bytes = 1 << 20;
    limits.total_bytes = 4 << 20;
    const ContainerSearch search = search_container(std::span<const std::uint8_t>(data, size), limits);
    FUZZ_CHECK(search.is_container || (search.libraries.empty() && search.problems.empty()),
               "something found in what is no container");
    FUZZ_CHECK(!search.is_container || !search.format.empty(), "a container without a format");
    std::uint64_t held = 0;
    for (const ContainedLibrary& library : search.libraries) {
        FUZZ_CHECK(library.data.bytes && library.names.bytes, "a library without its bytes");
        FUZZ_CHECK(library.identity.is_library(), "a library that is none");
        FUZZ_CHECK(library.data.bytes->size() <= limits.entry_bytes && library.names.bytes->size() <= limits.entry_bytes,
                   "a file larger than the limit");
        // With depth 2 this allows 64 * 3 = 192 folder names.
        FUZZ_CHECK(library.folders.size() <= 64 * static_cast<std::size_t>(limits.depth + 1), "a place too deep");
        for (const std::string& name : library.folders) {
            FUZZ_CHECK(!library.safe_place || (!name.empty() && name != "." && name != ".." &&
                                               name.find_first_of("/\\") == std::string::npos),
                       "an unsafe place not flagged: " + name);
        }
        // A library whose two handles are equal adds nothing to the sum, which must stay within 2
        // * 4 MiB = 8 MiB.
        if (library.data.bytes != library.names.bytes) {
            held += library.data.bytes->size() + library.names.bytes->size();
        }
    }
    FUZZ_CHECK(held <= 2 * limits.total_bytes, "more bytes held than unpacked");
    for (const ContainerProblem& problem : search.problems) {
        FUZZ_CHECK(!problem.what.empty(), "a problem without words");
    }
    return 0;
}
