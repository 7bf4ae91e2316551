// What the fuzz targets share: checks that stop the run, a scratch folder, the library input's layout.
#include "fuzz_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "displays.h"
#include "pc.h"

namespace fuzz {

namespace {

// The order is part of the input format, as the first byte modulo 3 is an index here: 4 gives DAT.
// Another order would change what saved inputs mean.
constexpr LibraryKind kinds[] = {LibraryKind::POG, LibraryKind::DAT, LibraryKind::SHP};
constexpr std::size_t kind_field = 0;
constexpr std::size_t name_length_field = 1;
constexpr std::size_t library_fields = 3;

// The scratch folders of this process, removed with everything in them when it exits.
std::vector<std::string>& scratch_folders()
{
    static std::vector<std::string> folders;
    return folders;
}

void remove_scratch_folders()
{
    for (const std::string& folder : scratch_folders()) {
        // The form with an error code does not throw for a folder that cannot be removed, so the
        // ones after it are still tried.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

}  // namespace

void fail(const char* file, int line, const std::string& what)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what.c_str());
    std::fflush(stderr);
    // abort runs no atexit handlers, so the scratch folder and its files are still there after a
    // failed check.
    std::abort();
}

std::string make_scratch_folder(const char* target)
{
    const char* temporary = std::getenv("TMPDIR");
    // A folder such as /var/run.1 is passed over for /tmp because of its dot.
    std::string base = temporary != nullptr && temporary[0] != '\0' && std::strchr(temporary, '.') == nullptr
                           ? temporary
                           : "/tmp";
    std::string pattern = base + "/" + target + "-XXXXXX";
    // mkdtemp fills in letters and digits only, so the folder's name has no dot either.
    if (mkdtemp(pattern.data()) == nullptr) {
        fail(__FILE__, __LINE__, "cannot make a scratch folder: " + std::string(std::strerror(errno)));
    }
    // This call builds the vector before atexit is called, so at exit the handler runs before the
    // vector is destroyed. Registered once, it also covers folders added later.
    if (scratch_folders().empty()) {
        std::atexit(remove_scratch_folders);
    }
    scratch_folders().push_back(pattern);
    return pattern;
}

void write_bytes(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    FUZZ_CHECK(fd >= 0, "cannot create " + path + ": " + std::strerror(errno));
    std::size_t done = 0;
    while (done < size) {
        // write may take fewer bytes than asked, so the loop goes on from done. With size 0 it is
        // not entered and the file stays empty.
        const ssize_t written = ::write(fd, data + done, size - done);
        FUZZ_CHECK(written > 0, "cannot write " + path);
        done += static_cast<std::size_t>(written);
    }
    ::close(fd);
}

Bytes read_bytes(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(fd >= 0, "cannot open " + path + ": " + std::strerror(errno));
    Bytes bytes;
    std::uint8_t chunk[4096];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        FUZZ_CHECK(got >= 0, "cannot read " + path);
        if (got == 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    ::close(fd);
    return bytes;
}

void remove_file(const std::string& path)
{
    // A missing file counts as removed: write_library asks for the names of three kinds, though an
    // input writes just one.
    FUZZ_CHECK(::unlink(path.c_str()) == 0 || errno == ENOENT, "cannot remove " + path);
}

std::vector<std::string> files_in(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    FUZZ_CHECK(dir != nullptr, "cannot list " + folder);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(dir);
    // readdir promises no order, so lists could not be compared without this.
    std::sort(names.begin(), names.end());
    return names;
}

// The folder is held by a handle and not by its path, so the way back does not depend on its name.
CurrentFolder::CurrentFolder(const std::string& folder) : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    FUZZ_CHECK(previous_ >= 0, "cannot hold on to the current folder");
    FUZZ_CHECK(::chdir(folder.c_str()) == 0, "cannot enter " + folder);
}

CurrentFolder::~CurrentFolder()
{
    FUZZ_CHECK(::fchdir(previous_) == 0, "cannot go back to the folder before");
    ::close(previous_);
}

int open_handle_count()
{
    // The handle that opendir itself holds is counted too, one extra in each call, so what matters
    // is the difference between two calls.
    DIR* dir = opendir("/proc/self/fd");
    FUZZ_CHECK(dir != nullptr, "cannot list /proc/self/fd");
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(dir);
    return count;
}

void silence_standard_output()
{
    // Without the flush, text still in the buffer would go to /dev/null after the switch.
    std::fflush(stdout);
    const int null_device = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    FUZZ_CHECK(null_device >= 0, "cannot open /dev/null");
    FUZZ_CHECK(::dup2(null_device, STDOUT_FILENO) >= 0, "cannot send standard output to /dev/null");
    ::close(null_device);
}

void start_headless(const char* program, std::unique_ptr<DisplayBackend> backend)
{
    setenv("PCDISPLAY", "headless", 1);
    unsetenv("PCDISPLAY_KEYS");
    unsetenv("PCDISPLAY_SNAPSHOT");
    unsetenv("PCDISPLAY_ADAPTER");
    pc_start(program, standard_displays());
    replace_display_backend(std::move(backend));
}

// The bytes 04 02 00 and six more give kind DAT, 2 bytes of names and 4 bytes of data.
LibraryInput split_library_input(const std::uint8_t* data, std::size_t size)
{
    LibraryInput library;
    if (size > kind_field) {
        library.kind = kinds[data[kind_field] % std::size(kinds)];
    }
    std::size_t name_length = 0;
    if (size >= library_fields) {
        name_length = static_cast<std::size_t>(data[name_length_field] | data[name_length_field + 1] << 8);
    }
    const std::size_t rest = size > library_fields ? size - library_fields : 0;
    const std::uint8_t* start = data + std::min(size, library_fields);
    // The length field can claim up to 65535 bytes. Cut to what is left, it keeps both copies
    // inside the input, and the data file is then empty.
    name_length = std::min(name_length, rest);
    library.names.assign(start, start + name_length);
    library.data.assign(start + name_length, start + rest);
    return library;
}

const char* data_extension(LibraryKind kind)
{
    switch (kind) {
    case LibraryKind::POG:
        return ".POG";
    case LibraryKind::DAT:
        return ".DAT";
    case LibraryKind::SHP:
        break;
    }
    return ".SHP";
}

const char* name_extension(LibraryKind kind)
{
    switch (kind) {
    case LibraryKind::POG:
        return ".PNM";
    case LibraryKind::DAT:
        return ".NAM";
    case LibraryKind::SHP:
        break;
    }
    return ".SDR";
}

void write_library(const std::string& folder, const LibraryInput& library)
{
    // The files of each kind go, not just the two about to be written: the library is opened by a
    // name that does not settle its kind, so a leftover of another kind could be taken instead.
    for (const LibraryKind kind : kinds) {
        remove_file(folder + "/L" + data_extension(kind));
        remove_file(folder + "/L" + name_extension(kind));
    }
    write_bytes(folder + "/L" + data_extension(library.kind), library.data.data(), library.data.size());
    write_bytes(folder + "/L" + name_extension(library.kind), library.names.data(), library.names.size());
}

}  // namespace fuzz
