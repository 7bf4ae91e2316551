// artlib's command line: its --help text, the reading of the options and operands, and the binding
// of each option to the command and the images it is for.
#include "artlib_command_line.h"

#include <cstdint>
#include <set>

#include "artlib.h"
#include "artlib_messages.h"
#include "library_kinds.h"
#include "parse_number.h"

namespace {

// Each kind's data file "with" its name file, as a text lists the kinds.
std::string kind_pairs_text()
{
    // Runs before main, while artlib_usage_text is being initialised, so what kinds_as_listed
    // gives must be ready by then.
    std::string text;
    for (const LibraryKindRow* row : kinds_as_listed()) {
        text += (text.empty() ? "" : ", ") + std::string(row->data_extension) + " with " + row->name_extension;
    }
    return text;
}

}  // namespace

const std::string artlib_usage_text =
    "Usage: artlib [OPTION]... COMMAND LIBRARY [ARGUMENT]...\n"
    "Make and mend clip libraries (" + kind_pairs_text() + ").\n"
    "\n"
    "  create LIBRARY IMAGE...   a new library of the kind its name says, a clip an image\n"
    "  add LIBRARY IMAGE...      the images' clips at the end (or at --at N)\n"
    "  remove LIBRARY N...       take out clips N...\n"
    "  rename LIBRARY N NAME     give clip N the name NAME\n"
    "  move LIBRARY N M          move clip N to place M\n"
    "  convert LIBRARY OUT       the same clips in a new library of OUT's kind\n"
    "  check LIBRARY             read every clip; tell what is wrong with a damaged library\n"
    "                            (or of each library inside LIBRARY when it is an archive,\n"
    "                            as ZIP, LZH, 7z, CAB, RAR, tar, ISO 9660, or a FAT disk\n"
    "                            image, at any depth; nothing in it is written)\n"
    "\n"
    "Clips are numbered from 1, as 'artexport --list' shows them. Images are PNG, PBM,\n"
    "PGM or PPM files; a DAT or POG clip is 88 x 52, an SHP clip up to 96 x 127.\n"
    "\n"
    "      --name NAME       the name of the next image's clip (default: its file name\n"
    "                        without extension)\n"
    "      --threshold N     a grey below N (0 to 256, default 128) is dark\n"
    "      --dither          make grey into dots (Floyd-Steinberg)\n"
    "      --invert          light is ink instead of dark\n"
    "      --fit             scale an image of another size to fit 88 x 52, centred\n"
    "      --crop            take the middle 88 x 52 of an image\n"
    "      --at N            add: the first new clip becomes clip N\n"
    "  -h, --help            show this help and end\n"
    "  -V, --version         show the version and end\n"
    "\n"
    "--name and the image options (--threshold to --crop) go with create and add,\n"
    "--at with add alone. Each stands before the images it is for: --name names the\n"
    "next image's clip only; an image option holds for every image after it (for all,\n"
    "given before the library), a later --threshold, --fit or --crop taking over.\n"
    "Names are read in the locale's characters (UTF-8 in the C locale) and stored in\n"
    "the PC's code page 437.\n"
    "\n"
    "A library is changed whole or not at all; one inside an archive or a disk image\n"
    "is not changed (unpack it first). Exit status: 0 when done, 1 when the work\n"
    "failed or check found damage (nothing is changed then), 2 for a wrong command\n"
    "line.\n";


namespace {

// A command as typed and the operands it takes, the library counted among them; both bounds are
// inclusive, and the operands text serves only the usage message.
struct CommandEntry {
    const char* name;
    std::size_t least;  // operands
    std::size_t most;
    const char* operands;
};

// SIZE_MAX stands for no upper limit. The least of 2 for create and add means that pictures_of
// finds at least one image after the library.
constexpr CommandEntry command_table[] = {
    {"create", 2, SIZE_MAX, "LIBRARY IMAGE..."}, {"add", 2, SIZE_MAX, "LIBRARY IMAGE..."},
    {"remove", 2, SIZE_MAX, "LIBRARY N..."},     {"rename", 3, 3, "LIBRARY N NAME"},
    {"move", 3, 3, "LIBRARY N M"},               {"convert", 2, 2, "LIBRARY OUT"},
    {"check", 1, 1, "LIBRARY"},
};

// The images of create or add, each with what the options before it say. --name names the next
// image's clip only; the image options hold from where they stand for every image after them (those
// before the library for all), a later --threshold, --fit or --crop taking over from an earlier one.
// What would leave the meaning unclear is refused: the same option twice before one image, --fit
// with --crop, an option with no image after it.
std::vector<ImageOptions> pictures_of(const ArtlibOptions& options)
{
    std::vector<ImageOptions> pictures;
    // Lives outside the loop, so the image options gathered for one image carry over to the next;
    // picture starts anew for each image, so a --name does not.
    ClipMaking making;
    std::size_t next = 0;  // the first option not yet bound to an image
    // Operand i stands at word i + 1, the command being word 0; the images follow the library.
    for (std::size_t i = 1; i < options.operands.size(); ++i) {
        const std::string& path = options.operands[i];
        ImageOptions picture;
        std::set<std::string> here;
        // Takes the options standing before this image and not yet taken. In "create --dither LIB
        // a.png --invert b.png" the options have words 1 and 3; a.png is word 2 and takes
        // --dither, b.png is word 3 and takes --invert as well as the dither carried over.
        for (; next < options.given.size() && options.given[next].word <= i + 1; ++next) {
            const GivenOption& option = options.given[next];
            if (option.name == "--at") {
                continue;
            }
            // The set covers only the options since the previous image, so --threshold before each
            // of two images is fine, while twice before one is refused. --at never gets here;
            // check_command_line refuses its repetition.
            if (!here.insert(option.name).second) {
                throw UsageError{option.name + " is given twice before " + path};
            }
            if (option.name == "--name") {
                picture.name = option.value;
            } else if (option.name == "--threshold") {
                making.threshold = option.number;
            } else if (option.name == "--dither") {
                making.dither = true;
            } else if (option.name == "--invert") {
                making.invert = true;
            } else {
                // Only --fit and --crop are left here, as parse_artlib_line lets no other name
                // through.
                making.size = option.name == "--fit" ? SizeRule::fit : SizeRule::crop;
            }
        }
        // Looks only at this image's own options: --fit before one image and --crop before a later
        // one is a change of rule, not a clash.
        if (here.count("--fit") != 0 && here.count("--crop") != 0) {
            throw UsageError{"--fit and --crop exclude each other"};
        }
        picture.making = making;
        pictures.push_back(std::move(picture));
    }
    // What is left has a word past the last image's: in "add LIB a.png --dither" the option has
    // word 3 and a.png is word 2. --at may stand there, since it belongs to the command and not to
    // an image.
    for (; next < options.given.size(); ++next) {
        if (options.given[next].name != "--at") {
            throw UsageError{options.given[next].name +
                             " stands after the last image: an option goes before the image it is for"};
        }
    }
    // One entry for each image, in order: pictures[i - 1] goes with operands[i], as
    // clips_of_images reads them.
    return pictures;
}

}  // namespace

ArtlibLine parse_artlib_line(const std::vector<std::string>& arguments, ArtlibOptions& options)
{
    bool only_operands = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" and an empty argument count as operands, not options. A word such as "-5" is
        // taken for an option unless "--" came before it.
        if (only_operands || argument.size() < 2 || argument[0] != '-') {
            if (options.command.empty()) {
                options.command = argument;
            } else {
                options.operands.push_back(argument);
            }
            continue;
        }
        if (argument == "--") {
            only_operands = true;
            continue;
        }
        std::string name = argument;
        std::optional<std::string> value;
        // Only long options are split, and at the first '=': "--name=a=b" gives the value "a=b",
        // and "--name=" an empty value, which still counts as given.
        if (const std::size_t equals = argument.find('='); argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        // Without an '=' value it takes the next argument and moves i past it, so the loop does
        // not read that word again; the word is taken even when it begins with '-'.
        auto take_value = [&]() -> std::string {
            if (value) {
                return *value;
            }
            if (i + 1 >= arguments.size()) {
                throw UsageError{"option '" + name + "' needs a value"};
            }
            return arguments[++i];
        };
        auto no_value = [&]() {
            if (value) {
                throw UsageError{"option '" + name + "' takes no value"};
            }
        };
        // Ends the reading at once: a wrong option before --help is still refused, but nothing
        // after it is looked at, and no command is needed.
        if (name == "-h" || name == "--help") {
            no_value();
            return ArtlibLine::help;
        }
        if (name == "-V" || name == "--version") {
            no_value();
            return ArtlibLine::version;
        }
        // The last field counts the command and operands read so far, which is the index of the
        // word to come next: 0 before the command, 2 after "add LIB".
        GivenOption given{name, "", 0, options.operands.size() + (options.command.empty() ? 0 : 1)};
        if (name == "--name") {
            given.value = take_value();
        } else if (name == "--threshold") {
            const std::string text = take_value();
            const std::optional<long> n = parse_number(text, 0, 256, most_artlib_number_digits);
            if (!n) {
                throw UsageError{"--threshold takes 0 to 256, not '" + text + "'"};
            }
            given.number = static_cast<int>(*n);
        } else if (name == "--at") {
            const std::string text = take_value();
            // The upper bound keeps the number within an int. Whether the library reaches that far
            // is known only once it is read, so add_clips checks that.
            const std::optional<long> n = parse_number(text, 1, 0xFFFFF, most_artlib_number_digits);
            if (!n) {
                throw UsageError{"--at takes a clip number from 1, not '" + text + "'"};
            }
            given.number = static_cast<int>(*n);
        } else if (name == "--dither" || name == "--invert" || name == "--fit" || name == "--crop") {
            no_value();
        } else {
            throw UsageError{"unknown option '" + name + "'"};
        }
        // Kept in the order of the line, so the word indexes never fall; pictures_of relies on
        // this to bind the options in a single pass.
        options.given.push_back(std::move(given));
    }
    return ArtlibLine::run;
}

void check_command_line(ArtlibOptions& options)
{
    if (options.command.empty()) {
        throw UsageError{"no command given (create, add, remove, rename, move, convert, check)"};
    }
    const CommandEntry* entry = nullptr;
    for (const CommandEntry& e : command_table) {
        if (options.command == e.name) {
            entry = &e;
        }
    }
    if (entry == nullptr) {
        throw UsageError{"unknown command '" + options.command + "' (create, add, remove, rename, move, convert, check)"};
    }
    // Must precede pictures_of and the commands, which index the operands without checking how
    // many there are.
    if (options.operands.size() < entry->least || options.operands.size() > entry->most) {
        throw UsageError{std::string("usage: artlib ") + entry->name + " " + entry->operands};
    }
    const bool takes_images = options.command == "create" || options.command == "add";
    for (const GivenOption& option : options.given) {
        if (option.name == "--at") {
            if (options.command != "add") {
                throw UsageError{"--at goes with add"};
            }
            // options.at doubles as the mark that --at was seen, so it has to be empty on entry; a
            // second call on the same options would refuse their --at.
            if (options.at) {
                throw UsageError{"--at is given twice"};
            }
            options.at = option.number;
        } else if (!takes_images) {
            throw UsageError{option.name + " goes with create and add"};
        }
    }
    // Bound last, once the command is known to take images and the loop above has dealt with --at,
    // which pictures_of passes over.
    if (takes_images) {
        options.pictures = pictures_of(options);
    }
}
