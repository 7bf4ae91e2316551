// The libraries of a run of several: those named, those found in the folders named and their
// subfolders, and those inside the archives and disk images named or found there, each once however
// often and by whichever of its files it is named, and the folder each takes in the output folder.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clip.h"
#include "library_identification.h"
#include "library_search.h"

// One library of a run of several: as typed or found, and where it goes.
struct RunLibrary {
    std::string argument;          // as typed, or the data file's path in a folder given
    std::optional<LibraryKind> kind;  // found in a folder: that data file's kind only
    std::string data_file;         // the data file that opens, or empty when none does
    std::string base;              // the data file's base name (the argument's when none opens)
    std::string folder;            // its folder's name in the output folder
    std::size_t section = 0;       // its part of the run's sheet
    bool left_out = false;         // it could not be read for the sheet, and was told of
    // Found in a folder by its content, its files without a library's extensions: its name file
    // and what the identification made of the two.
    std::string name_file;
    std::optional<LibraryIdentity> identity;
    // The names between the folder or container given and the library's files, as read: {"SUB"}
    // for a library of a subfolder, {"DISK1.IMG", "ART"} for one in ART of that disk image; its
    // folder in the output folder mirrors them. Empty for a library named or of a folder given.
    std::vector<std::string> mirror;
    // Found inside an archive or a disk image: that file as reached from the arguments, the
    // library's two files in memory (argument and name_file are then their places, shown as
    // "DISK1.IMG/ART/GRLIB1.DAT"), and what was met inside the container.
    std::string container;
    std::shared_ptr<const ContainedLibrary> contained;
    std::shared_ptr<const std::vector<ContainerProblem>> container_problems;
};

// Folders within a folder given that are searched for libraries; a deeper one is told and left.
inline constexpr int most_folder_depth = 16;

// Archives and disk images already searched, by their paths as given, so that each is read once.
using SearchedContainers = std::map<std::string, ContainerSearch>;

// Whether the argument opens as a library by its name, as a library named alone is opened.
bool opens_by_name(const std::string& argument);

// A file's bytes as the identification reads them, read from the file when asked.
LibraryBytes file_bytes(const std::string& path);

bool is_folder(const std::string& path);

// The libraries the arguments name, in their order, each named library once, and each library of a
// folder named (its data files, in the order of their names, then those found by their content
// alone, likely or certain, whose files have no library's extension; then those of its archives and
// disk images and of its subfolders, in the order of their names, symbolic links to folders not
// followed), and of an archive or disk image named (a file that opens as no library by its name),
// with the folder each takes. searched holds the containers searched already, and takes those
// searched here. False when a folder could not be read or holds no library, or when anything was
// damaged or left inside a container or too deep (the user has been told); the others are there
// all the same.
bool gather_libraries(const std::vector<std::string>& arguments, std::vector<RunLibrary>& libraries,
                      SearchedContainers& searched);
