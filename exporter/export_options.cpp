// The command line of artexport: long and short options, each checked before anything is opened,
// and then what goes with what.
#include "export_options.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "export_help.h"
#include "parse_number.h"

namespace {

// An option's number: six digits at most.
constexpr std::size_t most_number_digits = 6;

// Appends to formats, so a repeated --format adds to the earlier ones. The order of first naming
// is kept and duplicates are dropped: "pcx,png,pcx" gives pcx, then png. On an unknown name, those
// before it have already been added.
bool add_formats(const std::string& list, std::vector<ExportFormat>& formats, std::string& error)
{
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        // For "png,pcx" the first comma is at 3, which gives "png" and the next start 4; no comma
        // follows, so the rest, "pcx", is taken. A comma at the end leaves an empty name, which is
        // looked up like any other.
        const std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::vector<ExportFormat> named;
        if (name == "all") {
            for (const OutputFormat& format : output_formats()) {
                if (format.in_all) {
                    // The address of the table's entry is kept, so the table has to outlive the
                    // options.
                    named.push_back(&format);
                }
            }
        } else if (const ExportFormat format = find_output_format(name)) {
            named.push_back(format);
        }
        if (named.empty()) {
            error = "unknown format '" + name + "' (formats: " + format_names() + ", all)";
            return false;
        }
        for (ExportFormat format : named) {
            // Formats are compared as pointers: two count as the same only when they are the same
            // entry of the table.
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

// Each value has a row in option_table and a case in take_option; a new option needs both, and its
// lines in the usage text.
enum class Option { format, out, scale, proportions, sheet, sheet_scale, columns, paper, dpi, gallery, list, json, numbered, quiet, sync, help, version };

struct OptionEntry {
    Option option;
    char short_name;  // 0: none
    const char* long_name;
    bool takes_value;
};

// Long names stand without their dashes and have to be given in full: "--form" does not match
// "format". find_option searches the whole table and keeps the last match, so no name or letter
// may appear twice.
constexpr OptionEntry option_table[] = {
    {Option::format, 'f', "format", true},
    {Option::out, 'o', "out", true},
    {Option::scale, 's', "scale", true},
    {Option::proportions, 0, "proportions", true},
    {Option::sheet, 0, "sheet", true},
    {Option::sheet_scale, 0, "sheet-scale", true},
    {Option::columns, 0, "columns", true},
    {Option::paper, 0, "paper", true},
    {Option::dpi, 0, "dpi", true},
    {Option::gallery, 0, "gallery", true},
    {Option::list, 'l', "list", false},
    {Option::json, 0, "json", false},
    {Option::numbered, 'n', "numbered", false},
    {Option::quiet, 'q', "quiet", false},
    {Option::sync, 0, "sync", false},
    {Option::help, 'h', "help", false},
    {Option::version, 'V', "version", false},
};


// What the command line named, beside what the options record holds, for the checks of what goes
// with what.
struct OptionsNamed {
    // A flag is kept where the value alone cannot tell that the option was given: "--paper a4"
    // names what the help calls the default. --sheet, --gallery, --list and --json need none here,
    // since the options record itself shows them.
    bool format = false;
    bool out = false;
    bool scale = false;
    bool proportions = false;
    bool sheet_scale = false;
    bool columns = false;
    bool paper = false;
    bool dpi = false;
    bool help = false;
    bool version = false;
};

// An option as the command line gives it: its entry, its value where it takes one, and its name as
// the messages show it ("--out", "-o").
struct FoundOption {
    const OptionEntry* entry = nullptr;
    // Set whenever find_option succeeds for an option that takes a value, which is why take_option
    // may read it there without a test.
    std::optional<std::string> value;
    std::string shown;
};

// The option that arguments[i] names and, where it takes one, its value: "--out=DIR", "--out DIR",
// "-oDIR", "-o DIR" (i then past a value of its own). False with error set when there is no such
// option, or its value is wrong.
bool find_option(const std::vector<std::string>& arguments, std::size_t& i, FoundOption& given, std::string& error)
{
    // The argument has to begin with a dash and hold at least two characters; parse_command_line
    // lets no other through.
    const std::string& argument = arguments[i];
    if (argument[1] == '-') {
        const std::size_t equals = argument.find('=');
        // In "--out=DIR" the equals sign is at 5, so 5 - 2 = 3 characters from position 2 give
        // "out". Only the first equals sign divides, so the value may hold others.
        const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        given.shown = "--" + name;
        for (const OptionEntry& candidate : option_table) {
            if (name == candidate.long_name) {
                given.entry = &candidate;
            }
        }
        if (given.entry == nullptr) {
            error = "unknown option '" + given.shown + "'";
            return false;
        }
        if (equals != std::string::npos) {
            if (!given.entry->takes_value) {
                error = "option '" + given.shown + "' takes no value";
                return false;
            }
            // "--out=" gives a value that is empty but present, so the next argument is not taken
            // in its place.
            given.value = argument.substr(equals + 1);
        }
    } else {
        given.shown = argument.substr(0, 2);
        for (const OptionEntry& candidate : option_table) {
            if (candidate.short_name != 0 && argument[1] == candidate.short_name) {
                given.entry = &candidate;
            }
        }
        if (given.entry == nullptr) {
            error = "unknown option '" + given.shown + "'";
            return false;
        }
        // What follows the letter is the value as it stands: "-s4" gives "4", and "-s=4" gives
        // "=4". Letters cannot be run together, so "-lq" is refused.
        if (argument.size() > 2) {
            if (!given.entry->takes_value) {
                error = "option '" + given.shown + "' takes no value (give each option on its own)";
                return false;
            }
            given.value = argument.substr(2);
        }
    }
    if (given.entry->takes_value && !given.value) {
        if (i + 1 >= arguments.size()) {
            error = "option '" + given.shown + "' needs a value";
            return false;
        }
        // The next argument is taken whatever it looks like: "-o -l" names a folder "-l". Moving
        // the caller's i keeps the value from being read again as an option or a library.
        given.value = arguments[++i];
    }
    return true;
}

// Takes what the option says into options, and notes that it was named. False with error set when
// its value is wrong.
bool take_option(const FoundOption& given, ExportOptions& options, OptionsNamed& named, std::string& error)
{
    const std::string& shown = given.shown;
    const std::optional<std::string>& value = given.value;
    // For options whose table row takes a value, since it reads value without a test. On a wrong
    // number, into keeps what it had. Where an option is repeated, the last number stands.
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
    auto name_of = [&](const char* what, std::string& into) {
        // An empty name must not get through: check_together takes an empty options.sheet to mean
        // that no sheet was asked for.
        if (value->empty()) {
            error = "option '" + shown + "' needs a " + what + " name";
            return false;
        }
        into = *value;
        return true;
    };
    switch (given.entry->option) {
    case Option::format:
        named.format = true;
        return add_formats(*value, options.formats, error);
    case Option::out:
        named.out = true;
        return name_of("folder", options.out_dir);
    case Option::scale:
        named.scale = true;
        return number(min_scale, max_scale, options.scale);
    case Option::proportions:
        named.proportions = true;
        if (const std::optional<Proportions> proportions = find_proportions(*value)) {
            options.proportions = *proportions;
            return true;
        }
        error = "option '" + shown + "' takes square, screen or printed, not '" + *value + "'";
        return false;
    case Option::sheet:
        return name_of("file", options.sheet);
    case Option::sheet_scale:
        named.sheet_scale = true;
        return number(min_scale, max_scale, options.sheet_scale);
    case Option::columns:
        named.columns = true;
        return number(min_columns, max_columns, options.columns);
    case Option::paper:
        named.paper = true;
        if (*value == "a4" || *value == "letter") {
            options.paper = *value == "a4" ? Paper::a4 : Paper::letter;
            return true;
        }
        error = "option '" + shown + "' takes a4 or letter, not '" + *value + "'";
        return false;
    case Option::dpi:
        named.dpi = true;
        return number(min_dpi, max_dpi, options.dpi);
    case Option::gallery:
        // The gallery's folder goes into out_dir, the same field that --out fills. named.out stays
        // false, so that check_together can tell the two apart and refuse them together.
        options.gallery = true;
        return name_of("folder", options.out_dir);
    case Option::list:
        options.list = true;
        return true;
    case Option::json:
        options.json = true;
        return true;
    case Option::numbered:
        options.numbered = true;
        return true;
    case Option::quiet:
        options.quiet = true;
        return true;
    case Option::sync:
        options.sync = true;
        return true;
    case Option::help:
        named.help = true;
        return true;
    case Option::version:
        named.version = true;
        return true;
    }
    // Every case above returns; this is for compilers that would warn of a path without a return
    // value.
    return true;
}

// Compares pointers, so it relies on png_format() being the very entry that --format png puts into
// the list.
bool asks_for_png(const ExportOptions& options)
{
    return std::find(options.formats.begin(), options.formats.end(), png_format()) != options.formats.end();
}

// The options read whole: what does not go together is refused, with error set; the formats that
// are written without --format are added.
bool check_together(const OptionsNamed& named, ExportOptions& options, std::string& error)
{
    // The order of the checks matters: the first that fails gives the message, pdf_sheet is set
    // before the tests that read it, and the formats are completed before --scale and
    // --proportions are held against them.
    if (options.json && !options.list) {
        error = "--json is the form of --list: it goes with --list only";
        return false;
    }
    // Once this and the next two tests are passed, a listing has no sheet, no gallery and no
    // formats, and none is added further down.
    if (options.list && (named.format || named.out || named.scale || !options.sheet.empty())) {
        error = "--list writes nothing: it does not go with --format, --out, --scale or --sheet";
        return false;
    }
    if (options.list && named.proportions) {
        error = "--list writes nothing: it does not go with --proportions";
        return false;
    }
    if (options.list && (options.numbered || options.gallery)) {
        error = std::string("--list writes nothing: it does not go with ") + (options.gallery ? "--gallery" : "--numbered");
        return false;
    }
    if (options.gallery && named.out) {
        error = "--gallery names the folder of the files: it does not go with --out";
        return false;
    }
    if ((named.sheet_scale || named.columns) && options.sheet.empty()) {
        error = std::string(named.sheet_scale ? "--sheet-scale" : "--columns") + " belongs to --sheet";
        return false;
    }
    const std::string& sheet = options.sheet;
    // The length test comes first because size() - 4 would wrap round for a shorter name; it also
    // keeps a bare ".pdf" from counting. Only these two spellings make a PDF: "a.Pdf" is drawn as
    // a PNG sheet.
    options.pdf_sheet = sheet.size() > 4 && (sheet.compare(sheet.size() - 4, 4, ".pdf") == 0 ||
                                             sheet.compare(sheet.size() - 4, 4, ".PDF") == 0);
    // This also refuses --paper and --dpi without any sheet, since an empty name leaves pdf_sheet
    // false.
    if ((named.paper || named.dpi) && !options.pdf_sheet) {
        error = std::string(named.paper ? "--paper" : "--dpi") + " belongs to a PDF sheet (--sheet FILE.pdf)";
        return false;
    }
    if ((named.sheet_scale || named.columns) && options.pdf_sheet) {
        error = std::string(named.sheet_scale ? "--sheet-scale" : "--columns") +
                " belongs to a PNG sheet: a PDF sheet prints its clips at --dpi, as many to a row as the paper holds";
        return false;
    }
    // A sheet alone is all that is drawn; a folder, a scale or numbered names ask for files, PNG
    // unless named.
    if (!named.format && !options.list && (options.sheet.empty() || named.out || named.scale || options.numbered)) {
        // "--sheet a.png" alone adds nothing here, while "--sheet a.png -s 2" adds PNG files
        // beside the sheet. --proportions does not count as asking for files, as it applies to the
        // sheet too.
        options.formats.push_back(png_format());
    }
    // The gallery shows the PNG files: they are written whatever else is asked for.
    if (options.gallery && !asks_for_png(options)) {
        // Reached with "--gallery DIR --format pcx", or with a gallery and a sheet but nothing
        // else that asks for files.
        options.formats.push_back(png_format());
    }
    // Has to follow the additions above: "-s 2" alone has its PNG format by now, so only a
    // --format list without png, and without a gallery, is refused.
    if (named.scale && !asks_for_png(options)) {
        error = "--scale enlarges PNG files, and no png format is asked for";
        return false;
    }
    // The PCX, PIC and BSV files are images of the PC's memory, in its own shape: proportions are
    // for the pictures drawn for today's screens and printers.
    const bool proportioned = options.gallery || !options.sheet.empty() ||
                              std::any_of(options.formats.begin(), options.formats.end(),
                                          [](ExportFormat format) { return format->proportioned; });
    // One taker is enough: "pcx,png" with --proportions passes because of png.
    if (named.proportions && !proportioned) {
        error = "--proportions is for PNG and SVG files, sheets and the gallery: the pcx, pic, basic and bsv files "
                "are images of the PC's memory and keep its shape";
        return false;
    }
    return true;
}

}  // namespace

// The arguments must come without the program's name, since the first one is read like the rest.
// error is set only where usage_error is returned.
CommandLine parse_command_line(const std::vector<std::string>& arguments, ExportOptions& options, std::string& error)
{
    // Starts from the defaults, so nothing of an earlier call remains in options.
    options = ExportOptions{};
    std::vector<std::string> operands;
    OptionsNamed named;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--") {
            // All that follows "--" is a library, even where it begins with a dash.
            operands.insert(operands.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
            break;
        }
        // A lone "-" and an empty argument count as libraries. This test also guarantees the
        // second character that find_option reads.
        if (argument.size() < 2 || argument[0] != '-') {
            operands.push_back(argument);
            continue;
        }
        FoundOption given;
        // Reading stops at the first wrong option, so "--help --bogus" is a usage error and does
        // not show the help. take_option runs only after find_option has set the entry.
        if (!find_option(arguments, i, given, error) || !take_option(given, options, named, error)) {
            return CommandLine::usage_error;
        }
    }
    // Help, then version, come before the checks for a library and for what goes together, so
    // "--help --json" shows the help.
    if (named.help) {
        return CommandLine::help;
    }
    if (named.version) {
        return CommandLine::version;
    }
    if (operands.empty()) {
        error = "no clip library given";
        return CommandLine::usage_error;
    }
    options.library = operands[0];
    options.libraries = operands;
    // Runs last, when every option is known, because it also completes options with pdf_sheet and
    // the default formats.
    return check_together(named, options, error) ? CommandLine::run : CommandLine::usage_error;
}
