// Opening files as DOS does: a folder is not a file, and letter case does not matter.
#include "dos_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

const char* error_text(int error_code)
{
    if (error_code == error_not_regular_file) {
        return "not a regular file";
    }
#if defined(__GLIBC__)
    // glibc's strerror may translate, and write a code it does not know into a buffer of its own;
    // its table of descriptions is read only. These are strerror's very words where messages are not
    // translated, as the programs leave them (LC_MESSAGES is never set).
    if (const char* words = strerrordesc_np(error_code)) {
        return words;
    }
    thread_local char unknown[32];
    std::snprintf(unknown, sizeof unknown, "Unknown error %d", error_code);
    return unknown;
#else
    // Elsewhere (the web page's C library) strerror's words are a table, read only.
    return std::strerror(error_code);
#endif
}

std::FILE* open_for_reading(const char* name)
{
    // Without blocking, so that a FIFO with no writer cannot hold the program at the open.
    const int handle = open(name, O_RDONLY | O_NONBLOCK);
    if (handle < 0) {
        return nullptr;
    }
    auto refuse = [handle](int error_code) -> std::FILE* {
        close(handle);
        errno = error_code;
        return nullptr;
    };
    struct stat info {};
    if (fstat(handle, &info) != 0) {
        return refuse(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return refuse(EISDIR);
    }
    if (!S_ISREG(info.st_mode) && !S_ISCHR(info.st_mode) && !S_ISBLK(info.st_mode)) {
        return refuse(error_not_regular_file);
    }
    // The reads wait for their bytes as reads of a file do.
    const int flags = fcntl(handle, F_GETFL);
    if (flags < 0 || fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return refuse(errno);
    }
    std::FILE* file = fdopen(handle, "rb");
    if (file == nullptr) {
        return refuse(errno);
    }
    return file;
}

std::string find_any_case(const std::string& name)
{
    struct stat info {};
    if (name.empty() || stat(name.c_str(), &info) == 0) {
        return name;
    }
    std::string::size_type slash = name.rfind('/');
    std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    if (leaf.empty()) {
        return name;
    }

    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return name;
    }
    std::vector<std::string> matches;
    while (const dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, leaf.c_str()) == 0) {
            matches.emplace_back(entry->d_name);
        }
    }
    closedir(dir);
    if (matches.empty()) {
        return name;
    }
    std::sort(matches.begin(), matches.end());
    return slash == std::string::npos ? matches.front() : folder + matches.front();
}
