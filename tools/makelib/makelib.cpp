// makelib: draws our sample clip libraries and writes them into a folder.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "clips.h"
#include "library_writer.h"

// Builds all three libraries in memory before writing them, so a clip that the encoder refuses
// throws before any file is opened. Returns 2 for a wrong argument count and 1 when a write fails.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makelib FOLDER\n  writes ANIMALS.DAT/.NAM, PARTY.POG/.PNM and BORDERS.SHP/.SDR there\n");
        return 2;
    }
    // The folder must already exist, since write_library opens its files with fopen, which makes
    // no folders.
    const std::string folder = argv[1];
    struct Library {
        const char* data;
        const char* names;
        makelib::LibraryBytes files;
    };
    const Library libraries[] = {
        {"ANIMALS.DAT", "ANIMALS.NAM", makelib::make_dat_library(makelib::animal_clips())},
        {"PARTY.POG", "PARTY.PNM", makelib::make_pog_library(makelib::party_clips())},
        {"BORDERS.SHP", "BORDERS.SDR", makelib::make_shp_library(makelib::border_clips())},
    };
    // Files of the same names are overwritten; the first failure ends the loop, and pairs already
    // written stay on disk.
    for (const Library& library : libraries) {
        const std::string data = folder + "/" + library.data;
        const std::string names = folder + "/" + library.names;
        if (!makelib::write_library(data, names, library.files)) {
            std::fprintf(stderr, "makelib: %s: %s\n", data.c_str(), std::strerror(errno));
            return 1;
        }
    }
    return 0;
}
