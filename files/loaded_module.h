// Loading a module that a program loads only when it is asked for (the window, the terminal's
// pixels, the PDF sheet, the reader of archives), from a folder and a file that no one but root and the running user may
// write: whoever could write either could have the program run their code as the one who runs it.
#pragma once

#include <string>
#include <vector>

#include "outcome.h"

// A module loaded: its path (folder/file), and dlopen's handle; the module stays loaded for as long
// as the program runs.
struct LoadedModule {
    std::string path;
    void* handle = nullptr;
};

// Where every module is looked for, in this order: the folder of the running program, then the
// folder the modules are installed in.
std::vector<std::string> module_folders();

// Loads file from the first of folders that holds it (module_folders() as a rule), with
// RTLD_NOW | RTLD_LOCAL, only when
// - the folder and the file belong to root or to the running user (its effective user),
// - neither may be written by its group or by others,
// - the file is a regular file reached by its own name in the folder, not through a symbolic link.
// The folder is opened first and the file opened in it, both checked on their descriptors, and the
// module loaded through the file's descriptor: what is loaded is the very file that was checked,
// whatever is renamed in the meantime. A module that is there but cannot be had ends the search:
// that is the reason, not the other folders. Its failure:
// - no folder holds the module: no file; the detail is each folder's "PATH: reason", joined by
//   "; ", or "no folder to look in";
// - the module found is refused, or it (or a library it needs) cannot be loaded: the module's path
//   as the file, and the loader's words as the detail, which name the file themselves
//   ("/usr/lib/artsplit/pcdisplay-window.so: others may write it").
Outcome<LoadedModule> load_module(const std::vector<std::string>& folders, const char* file);

// The address of the symbol entry of a module loaded; its failure, when the module has no such
// symbol, is about the module's path, with the detail "PATH has no ENTRY".
Outcome<void*> module_entry(const LoadedModule& module, const char* entry);

// Both: the address of the symbol entry of file's module, loaded from the first of folders that
// holds it; the failure is load_module's or module_entry's.
Outcome<void*> load_module_entry(const std::vector<std::string>& folders, const char* file, const char* entry);
