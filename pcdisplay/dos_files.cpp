// Opening files as DOS does: a folder is not a file, and letter case does not matter.
#include "dos_files.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

std::FILE* open_for_reading(const char* name)
{
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) {
        return nullptr;
    }
    struct stat info {};
    // On Linux fopen opens a folder for reading and only the reads fail, so the open stream itself
    // is checked.
    if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file);
        // Set after fclose, which may change errno itself.
        errno = EISDIR;
        return nullptr;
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
    // The folder keeps its slash, so "/A.TXT" splits into "/" and "A.TXT" and joins back
    // unchanged; only the leaf is matched without regard to case.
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
    // readdir gives names in no set order; sorting by bytes makes the choice repeatable, "A.TXT"
    // before "a.txt".
    std::sort(matches.begin(), matches.end());
    return slash == std::string::npos ? matches.front() : folder + matches.front();
}
