// The command line of artexport: long and short options, each checked before anything is opened.
#include "export_options.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "parse_number.h"

namespace {

// The text's words in lines of at most width columns, each line begun with indent spaces.
std::string wrapped(const std::string& text, std::size_t indent, std::size_t width)
{
    std::string out;
    std::size_t line = 0;  // columns on the line so far
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::size_t word = end - start;
        if (line > 0 && line + 1 + word > width) {
            out += '\n';
            line = 0;
        }
        if (line == 0) {
            out.append(indent, ' ');
            line = indent;
        } else {
            out += ' ';
            ++line;
        }
        out.append(text, start, word);
        line += word;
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
            out += (out.empty() ? "" : ", ") + shown(format);
        }
    }
    return out;
}

std::string make_usage_text()
{
    const std::string not_in_all = joined([](const OutputFormat& format) { return std::string(format.name); }, true);
    const std::string format_list =
        joined([](const OutputFormat& format) { return std::string(format.help); }, false) + ", or all" +
        (not_in_all.empty() ? "" : " (all but " + not_in_all + ")") + "; " + png_format()->name +
        " unless only --sheet is asked for";
    const std::string file_names =
        "Files are named after the clips: " +
        joined([](const OutputFormat& format) { return "NAME" + std::string(format.extension); }, false) +
        ". Exit status: 0 when every clip was written, 1 when a clip could not be written or the library "
        "could not be read to its end, 2 for a wrong command line.";
    return "Usage: artexport [OPTION]... LIBRARY...\n"
           "Write every clip of a clip library to files of its own, or list the clips,\n"
           "or draw a catalogue sheet of them. LIBRARY is any file of the library\n"
           "(ART.DAT, ART.NAM, art.pog...): its data file is found as ARTSPLIT finds it.\n"
           "With several libraries, or a folder (every library in it), each library's\n"
           "files go into a folder of its own in DIR, named after it, and --sheet and\n"
           "--gallery make one document of them all, each library under its heading.\n"
           "\n"
           "  -f, --format LIST     formats to write, comma-separated or repeated:\n" +
           wrapped(format_list, 24, 72) +
           "  -o, --out DIR         folder for the files (default: the current folder);\n"
           "                        made if missing\n"
           "  -s, --scale N         enlarge the PNG files N times each way (1 to 64)\n"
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
           "      --dpi N           clip pixels an inch (10 to 2400, default 72)\n"
           "\n"
           "  -l, --list            print number, name and size of every clip; write nothing\n"
           "  -q, --quiet           no progress bar and no summary\n"
           "      --sync            force the files onto the disk before ending (as sync does)\n"
           "  -h, --help            show this help and end\n"
           "  -V, --version         show the version and end\n"
           "\n" +
           wrapped(file_names, 0, 78);
}

// An option's number: six digits at most.
constexpr std::size_t most_number_digits = 6;

bool add_formats(const std::string& list, std::vector<ExportFormat>& formats, std::string& error)
{
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        const std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::vector<ExportFormat> named;
        if (name == "all") {
            for (const OutputFormat& format : output_formats()) {
                if (format.in_all) {
                    named.push_back(&format);
                }
            }
        } else if (const ExportFormat format = find_output_format(name)) {
            named.push_back(format);
        }
        if (named.empty()) {
            error = "unknown format '" + name + "' (formats: " +
                    joined([](const OutputFormat& format) { return std::string(format.name); }, false) + ", all)";
            return false;
        }
        for (ExportFormat format : named) {
            if (std::find(formats.begin(), formats.end(), format) == formats.end()) {
                formats.push_back(format);
            }
        }
        if (comma == std::string::npos) {
            return true;
        }
        start = comma + 1;
    }
}

enum class Option { format, out, scale, sheet, sheet_scale, columns, paper, dpi, gallery, list, numbered, quiet, sync, help, version };

struct OptionEntry {
    Option option;
    char short_name;  // 0: none
    const char* long_name;
    bool takes_value;
};

constexpr OptionEntry option_table[] = {
    {Option::format, 'f', "format", true},
    {Option::out, 'o', "out", true},
    {Option::scale, 's', "scale", true},
    {Option::sheet, 0, "sheet", true},
    {Option::sheet_scale, 0, "sheet-scale", true},
    {Option::columns, 0, "columns", true},
    {Option::paper, 0, "paper", true},
    {Option::dpi, 0, "dpi", true},
    {Option::gallery, 0, "gallery", true},
    {Option::list, 'l', "list", false},
    {Option::numbered, 'n', "numbered", false},
    {Option::quiet, 'q', "quiet", false},
    {Option::sync, 0, "sync", false},
    {Option::help, 'h', "help", false},
    {Option::version, 'V', "version", false},
};

}  // namespace

const std::string& usage_text()
{
    static const std::string text = make_usage_text();
    return text;
}

CommandLine parse_command_line(const std::vector<std::string>& arguments, ExportOptions& options, std::string& error)
{
    options = ExportOptions{};
    std::vector<std::string> operands;
    bool format_given = false;
    bool out_given = false;
    bool scale_given = false;
    bool sheet_scale_given = false;
    bool columns_given = false;
    bool paper_given = false;
    bool dpi_given = false;
    bool help = false;
    bool version = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--") {
            operands.insert(operands.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
            break;
        }
        if (argument.size() < 2 || argument[0] != '-') {
            operands.push_back(argument);
            continue;
        }

        // Find the option and, where it takes one, its value: "--out=DIR", "--out DIR", "-oDIR", "-o DIR".
        const OptionEntry* entry = nullptr;
        std::optional<std::string> value;
        std::string shown;
        if (argument[1] == '-') {
            const std::size_t equals = argument.find('=');
            const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            shown = "--" + name;
            for (const OptionEntry& candidate : option_table) {
                if (name == candidate.long_name) {
                    entry = &candidate;
                }
            }
            if (entry == nullptr) {
                error = "unknown option '" + shown + "'";
                return CommandLine::usage_error;
            }
            if (equals != std::string::npos) {
                if (!entry->takes_value) {
                    error = "option '" + shown + "' takes no value";
                    return CommandLine::usage_error;
                }
                value = argument.substr(equals + 1);
            }
        } else {
            shown = argument.substr(0, 2);
            for (const OptionEntry& candidate : option_table) {
                if (candidate.short_name != 0 && argument[1] == candidate.short_name) {
                    entry = &candidate;
                }
            }
            if (entry == nullptr) {
                error = "unknown option '" + shown + "'";
                return CommandLine::usage_error;
            }
            if (argument.size() > 2) {
                if (!entry->takes_value) {
                    error = "option '" + shown + "' takes no value (give each option on its own)";
                    return CommandLine::usage_error;
                }
                value = argument.substr(2);
            }
        }
        if (entry->takes_value && !value) {
            if (i + 1 >= arguments.size()) {
                error = "option '" + shown + "' needs a value";
                return CommandLine::usage_error;
            }
            value = arguments[++i];
        }

        auto number = [&](int low, int high, int& into) {
            const std::optional<long> parsed = parse_number(*value, low, high, most_number_digits);
            if (!parsed) {
                error = "option '" + shown + "' takes a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high) + ", not '" + *value + "'";
                return false;
            }
            into = static_cast<int>(*parsed);
            return true;
        };

        switch (entry->option) {
        case Option::format:
            format_given = true;
            if (!add_formats(*value, options.formats, error)) {
                return CommandLine::usage_error;
            }
            break;
        case Option::out:
            if (value->empty()) {
                error = "option '" + shown + "' needs a folder name";
                return CommandLine::usage_error;
            }
            out_given = true;
            options.out_dir = *value;
            break;
        case Option::scale:
            scale_given = true;
            if (!number(min_scale, max_scale, options.scale)) {
                return CommandLine::usage_error;
            }
            break;
        case Option::sheet:
            if (value->empty()) {
                error = "option '" + shown + "' needs a file name";
                return CommandLine::usage_error;
            }
            options.sheet = *value;
            break;
        case Option::sheet_scale:
            sheet_scale_given = true;
            if (!number(min_scale, max_scale, options.sheet_scale)) {
                return CommandLine::usage_error;
            }
            break;
        case Option::columns:
            columns_given = true;
            if (!number(min_columns, max_columns, options.columns)) {
                return CommandLine::usage_error;
            }
            break;
        case Option::list:
            options.list = true;
            break;
        case Option::paper:
            paper_given = true;
            if (*value == "a4") {
                options.paper = Paper::a4;
            } else if (*value == "letter") {
                options.paper = Paper::letter;
            } else {
                error = "option '" + shown + "' takes a4 or letter, not '" + *value + "'";
                return CommandLine::usage_error;
            }
            break;
        case Option::dpi:
            dpi_given = true;
            if (!number(min_dpi, max_dpi, options.dpi)) {
                return CommandLine::usage_error;
            }
            break;
        case Option::gallery:
            if (value->empty()) {
                error = "option '" + shown + "' needs a folder name";
                return CommandLine::usage_error;
            }
            options.gallery = true;
            options.out_dir = *value;
            break;
        case Option::numbered:
            options.numbered = true;
            break;
        case Option::quiet:
            options.quiet = true;
            break;
        case Option::sync:
            options.sync = true;
            break;
        case Option::help:
            help = true;
            break;
        case Option::version:
            version = true;
            break;
        }
    }

    if (help) {
        return CommandLine::help;
    }
    if (version) {
        return CommandLine::version;
    }
    if (operands.empty()) {
        error = "no clip library given";
        return CommandLine::usage_error;
    }
    options.library = operands[0];
    options.libraries = operands;

    if (options.list && (format_given || out_given || scale_given || !options.sheet.empty())) {
        error = "--list writes nothing: it does not go with --format, --out, --scale or --sheet";
        return CommandLine::usage_error;
    }
    if (options.list && (options.numbered || options.gallery)) {
        error = std::string("--list writes nothing: it does not go with ") + (options.gallery ? "--gallery" : "--numbered");
        return CommandLine::usage_error;
    }
    if (options.gallery && out_given) {
        error = "--gallery names the folder of the files: it does not go with --out";
        return CommandLine::usage_error;
    }
    if ((sheet_scale_given || columns_given) && options.sheet.empty()) {
        error = std::string(sheet_scale_given ? "--sheet-scale" : "--columns") + " belongs to --sheet";
        return CommandLine::usage_error;
    }
    const std::string& sheet = options.sheet;
    options.pdf_sheet = sheet.size() > 4 && (sheet.compare(sheet.size() - 4, 4, ".pdf") == 0 ||
                                             sheet.compare(sheet.size() - 4, 4, ".PDF") == 0);
    if ((paper_given || dpi_given) && !options.pdf_sheet) {
        error = std::string(paper_given ? "--paper" : "--dpi") + " belongs to a PDF sheet (--sheet FILE.pdf)";
        return CommandLine::usage_error;
    }
    if ((sheet_scale_given || columns_given) && options.pdf_sheet) {
        error = std::string(sheet_scale_given ? "--sheet-scale" : "--columns") +
                " belongs to a PNG sheet: a PDF sheet prints its clips at --dpi, as many to a row as the paper holds";
        return CommandLine::usage_error;
    }
    // A sheet alone is all that is drawn; a folder, a scale or numbered names ask for files, PNG
    // unless named.
    if (!format_given && !options.list && (options.sheet.empty() || out_given || scale_given || options.numbered)) {
        options.formats.push_back(png_format());
    }
    // The gallery shows the PNG files: they are written whatever else is asked for.
    if (options.gallery && std::find(options.formats.begin(), options.formats.end(), png_format()) ==
                               options.formats.end()) {
        options.formats.push_back(png_format());
    }
    if (scale_given && std::find(options.formats.begin(), options.formats.end(), png_format()) ==
                           options.formats.end()) {
        error = "--scale enlarges PNG files, and no png format is asked for";
        return CommandLine::usage_error;
    }
    return CommandLine::run;
}
