// Loading a module only from a folder and a file that no one but root and the running user may write.
#include "loaded_module.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef ARTSPLIT_MODULE_DIR
#error "ARTSPLIT_MODULE_DIR names the folder the modules are installed in"
#endif

namespace {

// What of a folder or a file lets someone other than root or the running user change it; null when
// nothing does.
const char* open_to_others(const struct stat& info)
{
    if (info.st_uid != 0 && info.st_uid != geteuid()) {
        return "another user owns";
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "others may write";
    }
    return nullptr;
}

// The system's words for error, as strerror words them, without strerror, which is not safe while
// other threads run: strerror_r, whose GNU form hands back the words (in the buffer or not) and
// whose POSIX form fills the buffer.
[[maybe_unused]] std::string words_of(const char* words, const char*)
{
    return words;
}

[[maybe_unused]] std::string words_of(int failed, const char* buffer)
{
    return failed == 0 || buffer[0] != '\0' ? buffer : "Unknown error";
}

std::string error_words(int error)
{
    char buffer[128] = {};
    return words_of(strerror_r(error, buffer, sizeof buffer), buffer);
}

// text with every from in it replaced by to.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Loads file from folder, checked as load_module tells. absent is set when there is no such file (or
// no such folder): another folder may be tried.
Outcome<LoadedModule> load_checked_module(const std::string& folder, const char* file, bool& absent)
{
    LoadedModule opening;
    opening.path = folder + (folder.ends_with('/') ? "" : "/") + file;
    const std::string& path = opening.path;
    absent = false;
    const auto refuse = [&](const std::string& reason) { return detail_failure(path, path + ": " + reason); };
    // The words the loader uses for a module it cannot open.
    const auto cannot_open = [&](int error) {
        return refuse("cannot open shared object file: " + error_words(error));
    };

    const int folder_fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0) {
        absent = true;
        return cannot_open(errno);
    }
    // Opened without waiting (a FIFO in its place is then refused as no regular file).
    const int fd = openat(folder_fd, file, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int open_error = errno;
    struct stat folder_info {};
    const bool folder_known = fstat(folder_fd, &folder_info) == 0;
    const int folder_error = errno;
    close(folder_fd);
    if (fd < 0) {
        if (open_error == ENOENT || open_error == ENOTDIR) {
            absent = true;
            return cannot_open(open_error);
        }
        return open_error == ELOOP ? refuse("a symbolic link; it is not followed") : cannot_open(open_error);
    }

    struct stat info {};
    const bool file_known = fstat(fd, &info) == 0;
    const int file_error = errno;
    const char* refusal = nullptr;
    std::string reason;
    if (!folder_known || !file_known) {
        reason = "cannot open shared object file: " + error_words(folder_known ? file_error : folder_error);
    } else if ((refusal = open_to_others(folder_info)) != nullptr) {
        reason = std::string(refusal) + " its folder";
    } else if (!S_ISREG(info.st_mode)) {
        reason = "not a regular file";
    } else if ((refusal = open_to_others(info)) != nullptr) {
        reason = std::string(refusal) + " it";
    }
    if (!reason.empty()) {
        close(fd);
        return refuse(reason);
    }

    // Loaded by its descriptor, so that the file loaded is the file checked.
    char descriptor_path[32];
    std::snprintf(descriptor_path, sizeof descriptor_path, "/proc/self/fd/%d", fd);
    opening.handle = dlopen(descriptor_path, RTLD_NOW | RTLD_LOCAL);
    if (opening.handle == nullptr) {
        const char* error = dlerror();
        close(fd);
        // The loader's words, about the module by its name (or about a library it needs).
        return detail_failure(path, error != nullptr ? replaced(error, descriptor_path, path) : path + ": cannot be loaded");
    }
    // The descriptor stays open while the module is loaded: the loader knows the module by the
    // descriptor's name, and a later module opened under the same number would be taken for this one.
    // A module loaded before (under the name of another descriptor) needs it no more.
    link_map* loaded = nullptr;
    if (dlinfo(opening.handle, RTLD_DI_LINKMAP, &loaded) == 0 && loaded != nullptr &&
        std::strcmp(loaded->l_name, descriptor_path) != 0) {
        close(fd);
    }
    return opening;
}

}  // namespace

std::vector<std::string> module_folders()
{
    std::vector<std::string> folders;
    char program[PATH_MAX];
    const ssize_t size = readlink("/proc/self/exe", program, sizeof program - 1);
    if (size > 0) {
        const std::string path(program, static_cast<std::size_t>(size));
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos) {
            folders.push_back(slash == 0 ? "/" : path.substr(0, slash));
        }
    }
    folders.emplace_back(ARTSPLIT_MODULE_DIR);
    return folders;
}

Outcome<LoadedModule> load_module(const std::vector<std::string>& folders, const char* file)
{
    std::string not_found;
    for (const std::string& folder : folders) {
        bool absent = false;
        Outcome<LoadedModule> module = load_checked_module(folder, file, absent);
        if (module || !absent) {
            return module;
        }
        not_found += (not_found.empty() ? "" : "; ") + module.failure().detail;
    }
    return detail_failure("", not_found.empty() ? std::string("no folder to look in") : not_found);
}

Outcome<void*> module_entry(const LoadedModule& module, const char* entry)
{
    void* address = dlsym(module.handle, entry);
    if (address == nullptr) {
        return detail_failure(module.path, module.path + " has no " + entry);
    }
    return address;
}

Outcome<void*> load_module_entry(const std::vector<std::string>& folders, const char* file, const char* entry)
{
    const Outcome<LoadedModule> module = load_module(folders, file);
    if (!module) {
        return module.failure();
    }
    return module_entry(*module, entry);
}
