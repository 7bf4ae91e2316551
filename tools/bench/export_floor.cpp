// The floor for artexport: writes the files of a pack (their names and bytes, in one file read at
// once, as artexport reads its library) into a new folder with nothing but open, write and close.
//   export_floor PACK FOLDER
// The pack is made by startup_and_export from a folder that artexport wrote; it holds a count, then
// for each file its name's length, the name, its size and its bytes (lengths as 32-bit numbers).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool read_whole(const char* path, std::vector<std::uint8_t>& bytes)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        return false;
    }
    bytes.resize(static_cast<std::size_t>(info.st_size));
    const bool read_all = ::read(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return read_all;
}

std::uint32_t number_at(const std::vector<std::uint8_t>& bytes, std::size_t& at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    at += sizeof value;
    return value;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::uint8_t> pack;
    if (argc != 3 || !read_whole(argv[1], pack) || pack.size() < 4) {
        std::fprintf(stderr, "usage: export_floor PACK FOLDER (a readable pack)\n");
        return 2;
    }
    const std::string folder = argv[2];
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        std::perror(folder.c_str());
        return 1;
    }
    std::size_t at = 0;
    const std::uint32_t count = number_at(pack, at);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t name_length = number_at(pack, at);
        const std::string path = folder + "/" + std::string(reinterpret_cast<const char*>(pack.data() + at), name_length);
        at += name_length;
        const std::uint32_t size = number_at(pack, at);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, pack.data() + at, size) != static_cast<ssize_t>(size) || ::close(fd) != 0) {
            std::perror(path.c_str());
            return 1;
        }
        at += size;
    }
    return 0;
}
