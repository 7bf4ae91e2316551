// Loading a module that a program loads only when it is asked for (the window, the terminal's
// pixels, the PDF sheet), from a folder and a file that no one but root and the running user may
// write: whoever could write either could have the program run their code as the one who runs it.
#pragma once

#include <string>

struct ModuleOpening {
    std::string path;        // the module's: folder/file
    void* handle = nullptr;  // dlopen's handle; the module stays loaded for as long as the program runs
    bool absent = false;     // no such file (or no such folder): another folder may be tried
    // When there is no handle: "PATH: reason", in the loader's own words where the loader refused it.
    std::string why_not;
};

// Loads file from folder with RTLD_NOW | RTLD_LOCAL, only when
// - the folder and the file belong to root or to the running user (its effective user),
// - neither may be written by its group or by others,
// - the file is a regular file reached by its own name in the folder, not through a symbolic link.
// The folder is opened first and the file opened in it, both checked on their descriptors, and the
// module loaded through the file's descriptor: what is loaded is the very file that was checked,
// whatever is renamed in the meantime. A refused file is not loaded; why_not says why, e.g.
// "/usr/lib/artsplit/pcdisplay-window.so: others may write it".
ModuleOpening load_checked_module(const std::string& folder, const char* file);
