// Searching a container on disk: the file mapped read-only, never read into memory whole, and
// searched as bytes.
#include "library_search.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos_files.h"

namespace {

// A file descriptor closed when it goes.
class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// A mapping taken off when it goes.
class Mapping {
public:
    Mapping(void* at, std::size_t size) : at_(at), size_(size) {}
    ~Mapping()
    {
        if (at_ != MAP_FAILED) {
            munmap(at_, size_);
        }
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    bool mapped() const { return at_ != MAP_FAILED; }
    std::span<const std::uint8_t> bytes() const { return {static_cast<const std::uint8_t*>(at_), size_}; }

private:
    void* at_;
    std::size_t size_;
};

ContainerSearch failed(const std::string& what)
{
    ContainerSearch search;
    search.problems.push_back({"", what});
    return search;
}

}  // namespace

ContainerSearch search_container_file(const std::string& path, const SearchLimits& limits)
{
    // Without blocking, so that a FIFO or a device in the file's place holds nothing up.
    const OpenFile file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.fd() < 0) {
        return failed(error_text(errno));
    }
    struct stat status {};
    if (fstat(file.fd(), &status) != 0) {
        return failed(error_text(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        return failed(S_ISDIR(status.st_mode) ? "a folder, not a file" : "not a regular file");
    }
    if (status.st_size == 0) {
        return {};  // an empty file is no container
    }
    const Mapping mapping(mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, file.fd(), 0),
                          static_cast<std::size_t>(status.st_size));
    if (!mapping.mapped()) {
        return failed(error_text(errno));
    }
    return search_container(mapping.bytes(), limits);
}
