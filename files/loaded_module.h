// Loading a module that a program loads only when it is asked for (the window, the terminal's
// pixels, the PDF sheet), from a folder and a file that no one but root and the running user may
// write: whoever could write either could have the program run their code as the one who runs it.
#pragma once

#include <string>
#include <vector>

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

// Where every module is looked for, in this order: the folder of the running program, then the
// folder the modules are installed in.
std::vector<std::string> module_folders();

// A module's entry, as load_module_entry found it.
struct ModuleEntry {
    enum class Miss {
        none,      // entry is the symbol's address
        absent,    // no folder holds the module
        refused,   // the module found is refused, or it (or a library it needs) cannot be loaded
        no_entry,  // the module found has no such symbol
    };
    void* entry = nullptr;
    Miss miss = Miss::none;
    std::string path;  // the module found (refused, no_entry)
    // absent: each folder's "PATH: reason", joined by "; ", or "no folder to look in"; refused: the
    // loader's words ("PATH: reason"); no_entry: "PATH has no ENTRY".
    std::string why_not;
};

// Loads file, checked as load_checked_module checks it, from the first of folders that holds it
// (module_folders() as a rule), and finds its symbol entry. A module that is there but cannot be
// had ends the search: that is the reason, not the other folders. A module loaded stays loaded for
// as long as the program runs, whatever it started may live until the very end.
ModuleEntry load_module_entry(const std::vector<std::string>& folders, const char* file, const char* entry);
