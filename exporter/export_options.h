// The command line of artexport: its options, read into one plain record.
#pragma once

#include <string>
#include <vector>

#include "output_formats.h"

inline constexpr int min_scale = 1;
inline constexpr int max_scale = 64;
inline constexpr int min_columns = 1;
inline constexpr int max_columns = 100;
inline constexpr int default_sheet_scale = 2;
inline constexpr int default_columns = 6;
inline constexpr int min_dpi = 10;
inline constexpr int max_dpi = 2400;
inline constexpr int default_dpi = 72;  // a clip's pixel a point: an 88 x 52 clip 31 x 18 mm

// The paper of a PDF sheet.
enum class Paper { a4, letter };

struct ExportOptions {
    std::string library;                 // any member of the library, as typed (the first one)
    std::vector<std::string> libraries;  // every library or folder of libraries, as typed
    std::vector<ExportFormat> formats;   // in the order first named, each once
    std::string out_dir = ".";
    int scale = 1;                       // of the PNG files
    Proportions proportions = Proportions::square;  // of the PNG and SVG files, the sheets and the gallery
    bool list = false;
    bool json = false;                   // with list: one JSON document of every library
    std::string sheet;                   // the sheet's file; empty: no sheet
    int sheet_scale = default_sheet_scale;
    int columns = default_columns;
    bool pdf_sheet = false;              // the sheet's file ends in ".pdf": a printable sheet
    Paper paper = Paper::a4;             // of a PDF sheet
    int dpi = default_dpi;               // clip pixels an inch on a PDF sheet
    bool quiet = false;
    bool sync = false;                   // force the files and the folder onto the disk at the end
    bool gallery = false;                // an index.html of the clips in the folder (--gallery DIR)
    bool numbered = false;               // file names begin with the clip's number: 001-CAT.png

    FormatScaling scaling() const { return {scale, proportions}; }
};

enum class CommandLine {
    run,          // options holds what to do
    help,         // --help: print usage_text() and end with 0
    version,      // --version
    usage_error,  // error holds the message; end with 2
};

// Reads the arguments after the program's name. Without --format the clips are written as PNG
// files, unless --sheet is given without --out and --scale: then the sheet is all that is drawn.
CommandLine parse_command_line(const std::vector<std::string>& arguments, ExportOptions& options, std::string& error);
