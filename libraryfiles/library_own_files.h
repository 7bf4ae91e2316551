// A library's own files, the data file and the name file, as the one that opened them finds them;
// and the same files told by device and inode, whatever name they are reached by, so that no output
// of artexport or of the thumbnailer is written over one of them.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "library_finder.h"

// The data file and the name file of a library of that kind (their extensions the table's),
// as DOS finds them whatever their letter case.
std::string data_file_name(const LibraryNames& names, LibraryKind kind);
std::string name_file_name(const LibraryNames& names, LibraryKind kind);

class LibraryOwnFiles {
public:
    // The file name, in the role it has in the library ("data file", "name file"); a name that
    // cannot be looked at is passed over.
    void add(const std::string& name, const char* role);

    // Which of them the path is, itself or through a symbolic link; null when none.
    const char* role_of(const std::string& path) const;

    // Whether one of them may also be reached by another name in the folder on device: a file of
    // one link is reached by its own name only, which no file that artexport writes can have.
    bool may_be_linked_on(dev_t device) const;

private:
    struct File {
        dev_t device;
        ino_t inode;
        nlink_t links;
        const char* role;
    };
    std::vector<File> files_;
};
