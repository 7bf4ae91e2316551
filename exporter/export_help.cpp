// The text of artexport's --help, its formats and their files' names taken from the table of
// output formats, wrapped to the terminal's 80 columns.
#include "export_help.h"

#include <cstddef>

#include "output_formats.h"

namespace {

// The text's words in lines of at most width columns, each line begun with indent spaces.
std::string wrapped(const std::string& text, std::size_t indent, std::size_t width)
{
    std::string out;
    std::size_t line = 0;  // columns on the line so far
    std::size_t start = 0;
    // Each pass takes one word, from start to the next blank or the end of the text. After the
    // last word start lies one past the end, so the test has to be "less than". An empty text
    // gives a bare newline without the indent.
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::size_t word = end - start;
        // The 1 is the blank that would go before the word. With width 72, a line filled to column
        // 60 still takes a word of 11 letters (60 + 1 + 11 = 72) but breaks before one of 12. A
        // word too long for any line is not cut: it gets a line to itself and runs over.
        if (line > 0 && line + 1 + word > width) {
            out += '\n';
            line = 0;
        }
        if (line == 0) {
            out.append(indent, ' ');
            // The indent counts towards the width: indent 24 and width 72 leave 48 columns for
            // words.
            line = indent;
        } else {
            out += ' ';
            ++line;
        }
        out.append(text, start, word);
        line += word;
        // Steps over the blank, which is written only when the next word joins the same line, so a
        // broken line does not end in one.
        start = end + 1;
    }
    return out + '\n';
}

// What shown makes of each format (of those outside "all" only, where asked), as a list: "png, pcx".
template <typename Shown>
std::string joined(Shown shown, bool outside_all_only)
{
    std::string out;
    for (const OutputFormat& format : output_formats()) {
        if (!outside_all_only || !format.in_all) {
            // The separator goes before an entry once out holds something, so none is left at the
            // end. shown has to return a std::string: the separator is a plain character pointer,
            // and two of those cannot be added.
            out += (out.empty() ? "" : ", ") + shown(format);
        }
    }
    return out;
}

}  // namespace

// Besides the help, the message for an unknown --format name uses this list, so both follow the
// table.
std::string format_names()
{
    return joined([](const OutputFormat& format) { return std::string(format.name); }, false);
}

namespace {

std::string make_usage_text()
{
    // Empty when every format belongs to "all"; the "(all but ...)" part is then left out below.
    const std::string not_in_all = joined([](const OutputFormat& format) { return std::string(format.name); }, true);
    // The default named at the end comes from png_format(), the same entry that check_together
    // adds when no --format is given.
    const std::string format_list =
        joined([](const OutputFormat& format) { return std::string(format.help); }, false) + ", or all" +
        (not_in_all.empty() ? "" : " (all but " + not_in_all + ")") + "; " + png_format()->name +
        " unless only --sheet is asked for";
    // Nothing is put between NAME and the extension, so the text shows the extension just as the
    // table holds it.
    const std::string file_names =
        "Files are named after the clips: " +
        joined([](const OutputFormat& format) { return "NAME" + std::string(format.extension); }, false) +
        ". Exit status: 0 when every clip was written, 1 when a clip could not be written or the library "
        "could not be read to its end, 2 for a wrong command line.";
    // Only the two paragraphs built from the table go through wrapped(), which ends them with a
    // newline so that the next literal begins a line. The format list is indented 24 to stand
    // under the other descriptions. Everything else is broken by hand, and its ranges and defaults
    // are plain text: a limit changed in the options has to be changed here too.
    return "Usage: artexport [OPTION]... LIBRARY...\n"
           "Write every clip of a clip library to files of its own, or list the clips,\n"
           "or draw a catalogue sheet of them. LIBRARY is any file of the library\n"
           "(ART.DAT, ART.NAM, art.pog...): its data file is found as ARTSPLIT finds it.\n"
           "With several libraries, a folder (every library in it and in the folders\n"
           "below it), or an archive or disk image (ZIP, LZH, 7z, CAB, RAR, tar, ISO 9660,\n"
           "FAT12 and FAT16 images, at any depth), each library's files go into a folder\n"
           "of its own in DIR, named after it, below folders that mirror where it was\n"
           "found (DISK1.IMG/ART/GRLIB1), and --sheet and --gallery make one document of\n"
           "them all, each library under its heading.\n"
           "\n"
           "  -f, --format LIST     formats to write, comma-separated or repeated:\n" +
           wrapped(format_list, 24, 72) +
           "  -o, --out DIR         folder for the files (default: the current folder);\n"
           "                        made if missing\n"
           "  -s, --scale N         enlarge the PNG files N times each way (1 to 64)\n"
           "      --proportions P   the clips' pixels in the PNG and SVG files, the sheets\n"
           "                        and the gallery: square (default, one pixel each),\n"
           "                        screen (as the PC's screen showed them, 1.2 times as\n"
           "                        tall: 5 x 6 pixels a clip pixel in a PNG), or printed\n"
           "                        (as the 8-bit programs printed them, 2 x 3 dots; a PDF\n"
           "                        sheet at 72 dpi prints 88 x 52 at 2.44 x 2.17 inches);\n"
           "                        pcx, pic, basic and bsv keep the PC's memory's shape\n"
           "  -n, --numbered        begin each file name with the clip's number, so that\n"
           "                        the files list in the library's order (001-CAT.png)\n"
           "      --gallery DIR     write the PNG files into DIR with an index.html page\n"
           "                        of every clip's picture (as -s makes it), number and\n"
           "                        name; no sheet option changes it\n"
           "      --sheet FILE      draw all clips in a grid, named, into the PNG file FILE,\n"
           "                        or, when FILE ends in .pdf, a printable PDF of pages;\n"
           "                        one FILE, where named, for all the libraries given\n"
           "  For a PNG sheet only:\n"
           "      --sheet-scale N   enlarge the clips on the sheet N times (1 to 64, default 2)\n"
           "      --columns N       clips in a row of the sheet (1 to 100, default 6)\n"
           "  For a PDF sheet only (as many clips to a row as the paper holds):\n"
           "      --paper SIZE      the paper: a4 (default) or letter\n"
           "      --dpi N           clip pixels (printed: dots) an inch across (10 to 2400,\n"
           "                        default 72)\n"
           "\n"
           "  -l, --list            print number, name and size of every clip; write nothing\n"
           "      --json            with --list: one JSON document of every library and its\n"
           "                        clips, for scripts (names in UTF-8)\n"
           "  -q, --quiet           no progress bar and no summary\n"
           "      --sync            force the files onto the disk before ending (as sync does)\n"
           "  -h, --help            show this help and end\n"
           "  -V, --version         show the version and end\n"
           "\n" +
           wrapped(file_names, 0, 78);
}

}  // namespace

const std::string& usage_text()
{
    // Built at the first call, not before main, and kept to the program's end, so the reference
    // returned stays valid.
    static const std::string text = make_usage_text();
    return text;
}
