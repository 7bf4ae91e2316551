// A library's own files, by name and by device and inode.
#include "library_own_files.h"

#include <algorithm>
#include <sys/stat.h>

#include "dos_files.h"

std::string data_file_name(const LibraryNames& names, LibraryKind kind)
{
    return find_any_case(names[kind].data);
}

std::string name_file_name(const LibraryNames& names, LibraryKind kind)
{
    return find_any_case(names[kind].names);
}

// The role pointer is kept as given, not copied, so its text must outlive this object.
void LibraryOwnFiles::add(const std::string& name, const char* role)
{
    struct stat info {};
    // stat follows symbolic links, so the device and inode kept are those of the file itself, not
    // of a link.
    if (stat(name.c_str(), &info) == 0) {
        files_.push_back({info.st_dev, info.st_ino, info.st_nlink, role});
    }
}

const char* LibraryOwnFiles::role_of(const std::string& path) const
{
    struct stat info {};
    // The first pass looks at the path itself, the second at what a link leads to; a dangling link
    // fails the second and ends as null.
    for (int follow = 0; follow < 2; ++follow) {
        if ((follow == 1 ? stat(path.c_str(), &info) : lstat(path.c_str(), &info)) != 0) {
            continue;
        }
        for (const File& file : files_) {
            if (file.device == info.st_dev && file.inode == info.st_ino) {
                return file.role;
            }
        }
    }
    return nullptr;
}

bool LibraryOwnFiles::may_be_linked_on(dev_t device) const
{
    // The link counts are those read in add; a link made later goes unnoticed here.
    return std::any_of(files_.begin(), files_.end(),
                       [device](const File& file) { return file.device == device && file.links > 1; });
}
