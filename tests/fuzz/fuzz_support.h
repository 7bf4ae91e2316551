// What the fuzz targets share: checks that stop the run, a scratch folder, the library input's layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backend.h"
#include "clip_library.h"

namespace fuzz {

using Bytes = std::vector<std::uint8_t>;

// Ends the run with a message when a check fails: libFuzzer keeps the input that did it.
[[noreturn]] void fail(const char* file, int line, const std::string& what);

#define FUZZ_CHECK(condition, what)                      \
    do {                                                 \
        if (!(condition)) {                              \
            ::fuzz::fail(__FILE__, __LINE__, (what));    \
        }                                                \
    } while (false)

// A fresh folder under the system's temporary folder for this process, removed when it exits; its
// path has no dot, so that a library name inside it keeps its whole folder when the extension is cut
// off.
std::string make_scratch_folder(const char* target);

void write_bytes(const std::string& path, const std::uint8_t* data, std::size_t size);
Bytes read_bytes(const std::string& path);
void remove_file(const std::string& path);

// The names of the plain files in a folder, sorted.
std::vector<std::string> files_in(const std::string& folder);

// Makes a folder the current one for its lifetime, then goes back to the one before.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::string& folder);
    ~CurrentFolder();
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    int previous_;
};

// The number of file handles this process holds open.
int open_handle_count();

// Standard output goes nowhere: the bell and the reports of the programs would only clutter the run.
void silence_standard_output();

// Starts the program on the headless display, free of any keys script, snapshot folder or adapter
// that the environment names, with backend in the display's place.
void start_headless(const char* program, std::unique_ptr<DisplayBackend> backend);

// A clip library as one input: a byte whose value modulo 3 picks the kind (POG, DAT, SHP), the length
// of the name file as 2 bytes, low byte first, the name file's bytes and then the data file's bytes.
// An input too short for its fields gives what there is: no bytes for a missing field.
struct LibraryInput {
    LibraryKind kind = LibraryKind::DAT;
    Bytes names;
    Bytes data;
};

LibraryInput split_library_input(const std::uint8_t* data, std::size_t size);

// Writes the library as folder/L.<data> and folder/L.<names> after removing every library file that
// an earlier input left there.
void write_library(const std::string& folder, const LibraryInput& library);

// The data and name file extensions of a kind.
const char* data_extension(LibraryKind kind);
const char* name_extension(LibraryKind kind);

}  // namespace fuzz
