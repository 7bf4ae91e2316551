// artlib's commands: create, add, remove, rename, move, convert and check.
#include "artlib.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sys/stat.h>

#include "byte_sink.h"
#include "clip_making.h"
#include "clip_reader.h"
#include "code_page.h"
#include "dos_files.h"
#include "image_reader.h"
#include "library_encoder.h"
#include "library_finder.h"
#include "library_kinds.h"
#include "library_store.h"
#include "parse_number.h"
#include "shown_name.h"

namespace {

// Each kind's data file "with" its name file, as a text lists the kinds.
std::string kind_pairs_text()
{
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
    "A library is changed whole or not at all. Exit status: 0 when done, 1 when the\n"
    "work failed (nothing is changed then), 2 for a wrong command line.\n";

namespace {

struct UsageError {
    std::string what;
};

// What a run failed on: the file, and why. Reported once, as "artlib: FILE: WHY".
struct Trouble {
    std::string file;
    std::string why;
};

// An option as it stands on the command line, before the word (the command, then the operands) of
// index word.
struct GivenOption {
    std::string name;
    std::string value;  // as given, for --name
    int number = 0;     // for --threshold and --at
    std::size_t word = 0;
};

// How the clip of an image of create or add is made.
struct Picture {
    std::optional<std::string> name;  // from --name
    ClipMaking making;
};

struct Options {
    std::string command;
    std::vector<std::string> operands;
    std::vector<GivenOption> given;
    // What the options say, once bound to the command and its images.
    std::vector<Picture> pictures;
    std::optional<int> at;
};

// A number of the command line: nine digits at most.
constexpr std::size_t most_number_digits = 9;

// A name as a terminal shows it safely: controls as \xNN, as every program of the project shows
// names from libraries and the command line.
std::string shown(const std::string& text)
{
    return shown_name(text);
}

void tell(const std::string& file, const std::string& why)
{
    std::fprintf(stderr, "artlib: %s: %s\n", shown(file).c_str(), why.c_str());
}

// ---- The command line ---------------------------------------------------------------------------

enum class Parsed { run, help, version };

Parsed parse(const std::vector<std::string>& arguments, Options& options)
{
    bool only_operands = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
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
        if (const std::size_t equals = argument.find('='); argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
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
        if (name == "-h" || name == "--help") {
            no_value();
            return Parsed::help;
        }
        if (name == "-V" || name == "--version") {
            no_value();
            return Parsed::version;
        }
        GivenOption given{name, "", 0, options.operands.size() + (options.command.empty() ? 0 : 1)};
        if (name == "--name") {
            given.value = take_value();
        } else if (name == "--threshold") {
            const std::string text = take_value();
            const std::optional<long> n = parse_number(text, 0, 256, most_number_digits);
            if (!n) {
                throw UsageError{"--threshold takes 0 to 256, not '" + text + "'"};
            }
            given.number = static_cast<int>(*n);
        } else if (name == "--at") {
            const std::string text = take_value();
            const std::optional<long> n = parse_number(text, 1, 0xFFFFF, most_number_digits);
            if (!n) {
                throw UsageError{"--at takes a clip number from 1, not '" + text + "'"};
            }
            given.number = static_cast<int>(*n);
        } else if (name == "--dither" || name == "--invert" || name == "--fit" || name == "--crop") {
            no_value();
        } else {
            throw UsageError{"unknown option '" + name + "'"};
        }
        options.given.push_back(std::move(given));
    }
    return Parsed::run;
}

struct CommandEntry {
    const char* name;
    std::size_t least;  // operands
    std::size_t most;
    const char* operands;
};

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
std::vector<Picture> pictures_of(const Options& options)
{
    std::vector<Picture> pictures;
    ClipMaking making;
    std::size_t next = 0;  // the first option not yet bound to an image
    // Operand i stands at word i + 1, the command being word 0; the images follow the library.
    for (std::size_t i = 1; i < options.operands.size(); ++i) {
        const std::string& path = options.operands[i];
        Picture picture;
        std::set<std::string> here;
        for (; next < options.given.size() && options.given[next].word <= i + 1; ++next) {
            const GivenOption& option = options.given[next];
            if (option.name == "--at") {
                continue;
            }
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
                making.size = option.name == "--fit" ? SizeRule::fit : SizeRule::crop;
            }
        }
        if (here.count("--fit") != 0 && here.count("--crop") != 0) {
            throw UsageError{"--fit and --crop exclude each other"};
        }
        picture.making = making;
        pictures.push_back(std::move(picture));
    }
    for (; next < options.given.size(); ++next) {
        if (options.given[next].name != "--at") {
            throw UsageError{options.given[next].name +
                             " stands after the last image: an option goes before the image it is for"};
        }
    }
    return pictures;
}

// The command and its operands checked, and the options bound to what they are for: the command
// takes them, or the line is wrong.
void check_command_line(Options& options)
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
    if (options.operands.size() < entry->least || options.operands.size() > entry->most) {
        throw UsageError{std::string("usage: artlib ") + entry->name + " " + entry->operands};
    }
    const bool takes_images = options.command == "create" || options.command == "add";
    for (const GivenOption& option : options.given) {
        if (option.name == "--at") {
            if (options.command != "add") {
                throw UsageError{"--at goes with add"};
            }
            if (options.at) {
                throw UsageError{"--at is given twice"};
            }
            options.at = option.number;
        } else if (!takes_images) {
            throw UsageError{option.name + " goes with create and add"};
        }
    }
    if (takes_images) {
        options.pictures = pictures_of(options);
    }
}

// ---- Libraries ----------------------------------------------------------------------------------

const char* kind_name(LibraryKind kind)
{
    return kind_row(kind).data_extension;
}

std::string upper(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return text;
}

// A new library's place and kind, from its name: the base and the extension of either file of a
// kind, any case. The other file's
// extension takes the letter case of the one given.
void new_library_place(const std::string& path, LibraryInFolder& place, LibraryKind& kind)
{
    std::string leaf;
    split_path(path, place.folder, leaf);
    const std::size_t dot = leaf.rfind('.');
    const std::string extension = dot == std::string::npos || dot == 0 ? "" : leaf.substr(dot + 1);
    const std::string base = leaf.substr(0, dot);
    const bool lower = !extension.empty() && extension != upper(extension);
    if (const std::optional<LibraryKind> named = kind_of_either_file(extension)) {
        const LibraryKindRow& k = kind_row(*named);
        kind = k.kind;
        auto cased = [&](const char* e) {
            std::string text = e;
            if (lower) {
                for (char& c : text) {
                    c = static_cast<char>(c - 'A' + 'a');
                }
            }
            return base + "." + text;
        };
        place.data_leaf = cased(k.data_extension);
        place.names_leaf = cased(k.name_extension);
        return;
    }
    throw UsageError{"'" + path + "' does not say its kind: name it " + kinds_text(KindFile::data, ".") + " (or " +
                     kinds_text(KindFile::names, ".", ", ") + ")"};
}

// A library read whole: its clips as they are stored, its kind and files.
struct Library {
    LibraryKind kind = LibraryKind::DAT;
    LibraryInFolder place;
    std::string data_path;
    std::string names_path;
    std::vector<LibraryClip> clips;
    // Damage: empty when the library was read whole.
    std::string damage;
};

std::string leaf_of(const std::string& path)
{
    std::string folder;
    std::string leaf;
    split_path(path, folder, leaf);
    return leaf;
}

long file_size(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<long>(in.tellg()) : -1;
}

std::string clips_text(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " clip" : " clips");
}

// What an SHP data file holds after the records of the clips its name file names, read on from
// there: nothing but the zeros that fill it out is whole; more records, or bytes that are neither,
// are damage, told in words. Empty when whole.
std::string shp_leftover(ClipReader& reader, const std::vector<LibraryClip>& named)
{
    long offset = 0;
    for (const LibraryClip& clip : named) {
        offset += static_cast<long>(shp_head_size + clip.bits.size() + 1);
    }
    const std::string after = "the " + std::to_string(named.size()) + " clips that the name file names";
    std::size_t more = 0;
    for (;;) {
        ClipGeometry geometry = standard_clip_geometry;
        ClipRead read = reader.read_head(geometry);
        if (read == ClipRead::end) {
            break;
        }
        std::uint8_t row[data_row_buffer_size];
        for (int r = 0; read == ClipRead::ok && r < geometry.rows; ++r) {
            read = reader.read_row(geometry, row);
        }
        if (read == ClipRead::ok) {
            read = reader.read_tail();
        }
        if (read != ClipRead::ok) {
            const std::string records = more > 0 ? " and " + clips_text(more) + " more" : "";
            return "after " + after + records + " (at offset " + std::to_string(offset) +
                   "), the data file holds bytes that are neither a clip record nor the zeros that fill it out";
        }
        offset += shp_head_size + static_cast<long>(geometry.rows) * geometry.data_row_bytes + 1;
        ++more;
    }
    if (more > 0) {
        return "the data file holds " + clips_text(more) + " more than " + after;
    }
    return "";
}

// A file in a library's folder, named as the user named the folder ("" the folder itself).
std::string in_folder(const std::string& folder, const std::string& file)
{
    if (file.empty()) {
        return folder;
    }
    if (folder == ".") {
        return file;
    }
    return folder.back() == '/' ? folder + file : folder + "/" + file;
}

// Tells what recovery did to the library at place (named as the user named it), or why it could
// not. A work folder left alone is told; for a change of that library (changing) it ends the run.
void tell_recovery(const LibraryInFolder& place, const std::string& name, const RecoveryOutcome& outcome, bool changing)
{
    switch (outcome.what) {
    case Recovered::nothing:
        return;
    case Recovered::finished:
    case Recovered::undone:
    case Recovered::emptied:
        tell(name, outcome.told);
        return;
    case Recovered::failed:
        throw Trouble{in_folder(place.folder, outcome.file), outcome.told};
    case Recovered::left_alone:
        if (changing) {
            throw Trouble{in_folder(place.folder, outcome.file), outcome.told + ", and so is the library"};
        }
        tell(in_folder(place.folder, outcome.file), outcome.told);
        return;
    }
}

// Tells why no data file of the library opened: one that is there but may not be read, or is no
// file to read, is named with its reason, as artsplit and artexport name it; else there is none.
[[noreturn]] void throw_not_opened(const std::string& argument, const LibraryNames& wanted,
                                   const LibraryOpening& opening)
{
    const int error = opening.error;
    if (!opening.refused_data_file.empty()) {
        throw Trouble{opening.refused_data_file, error_text(error)};  // the failure that opening it met
    }
    for (const KindFileNames& kind : wanted.kinds) {
        const char* name = kind.data;
        const std::string found = find_any_case(name);
        struct stat info {};
        if (name[0] == '\0' || lstat(found.c_str(), &info) != 0) {
            continue;
        }
        if (std::FILE* file = open_for_reading(found.c_str())) {
            std::fclose(file);  // there now; it was not a moment ago
            continue;
        }
        throw Trouble{found, error_text(errno)};
    }
    throw Trouble{argument, error == ENOENT ? "no such library (no " + kinds_text(KindFile::data, ".") + " file)"
                                            : std::string(error_text(error))};
}

// Reads the library named by any of its files, every clip as it is stored; damage is told in
// library.damage ("clip 4: the data file ends inside a clip"), the clips before it kept. What a
// stopped change left is finished or undone first, under the caller's lock; a work folder that is
// not unmistakably this user's own is left alone, and ends the run when changing that library.
Library read_library(const std::string& argument, bool changing)
{
    Library library;
    LibraryNames names{};
    if (argument.size() >= file_name_size || !form_library_names(argument.c_str(), names)) {
        throw Trouble{argument, "the name is too long for a library"};
    }
    // A stopped change is finished (or undone) before the library is read. A work folder left alone
    // is told once the library's kind is known: it stops a change of that library.
    std::vector<std::pair<LibraryInFolder, RecoveryOutcome>> left;
    {
        std::string folder;
        std::string leaf;
        split_path(argument, folder, leaf);
        for (const LibraryKindRow* k : kinds_as_listed()) {
            const std::string data = find_any_case(names[k->kind].data);
            const std::string name_file = find_any_case(names[k->kind].names);
            const LibraryInFolder place{folder, leaf_of(data), leaf_of(name_file)};
            RecoveryOutcome outcome = recover_library(place);
            if (outcome.what == Recovered::left_alone) {
                left.emplace_back(place, std::move(outcome));
            } else {
                tell_recovery(place, argument, outcome, false);
            }
        }
    }
    // A data or name file's extension says which kind is meant: ZOO.SHP is not ZOO.DAT beside it.
    // Without one the library is found as ARTSPLIT finds it, POG, then DAT, then SHP.
    LibraryNames wanted = names;
    const std::string extension = upper(argument.substr(argument.find_last_of("./") == std::string::npos
                                                             ? argument.size()
                                                             : argument.find_last_of("./")));
    if (extension.size() > 1 && extension[0] == '.') {
        if (const std::optional<LibraryKind> named = kind_of_either_file(extension)) {
            wanted.keep_only_data_file(*named);
        }
    }
    ClipReader reader;
    const LibraryOpening opening = open_library_files(wanted, reader);
    switch (opening.outcome) {
    case LibraryOpen::open:
        break;
    case LibraryOpen::no_data_file:
        throw_not_opened(argument, wanted, opening);
    case LibraryOpen::no_name_file:
        throw Trouble{opening.name_file, error_text(opening.error)};
    }
    library.kind = opening.kind;
    library.data_path = opening.data_file;
    library.names_path = opening.name_file;
    std::string leaf;
    split_path(library.data_path, library.place.folder, library.place.data_leaf);
    split_path(library.names_path, leaf, library.place.names_leaf);
    // A library's files are regular files (or links to them), as artlib writes them: a device would
    // be read without end.
    for (const std::string& path : {library.data_path, library.names_path}) {
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            throw Trouble{path, error_text(error_not_regular_file)};
        }
    }
    for (const auto& [place, outcome] : left) {
        tell_recovery(place, argument, outcome, changing && place.data_leaf == library.place.data_leaf);
    }

    for (;;) {
        const std::size_t number = library.clips.size() + 1;
        char name[clip_name_size];
        ClipRead read = reader.read_name(name);
        if (read == ClipRead::end) {
            break;
        }
        ClipGeometry geometry = standard_clip_geometry;
        if (read == ClipRead::ok) {
            read = reader.read_head(geometry);
            if (read == ClipRead::end) {
                library.damage = "clip " + std::to_string(number) + " (" + shown(name) +
                                 "): the name file names more clips than the data file holds";
                break;
            }
            if (read == ClipRead::ok && geometry.rows < 1) {
                // The reader takes a record of no rows (ARTSPLIT shows it empty), but no library stores one.
                library.damage = "clip " + std::to_string(number) + " (" + shown(name) + "): a record of " +
                                 std::to_string(geometry.rows) + " rows; an SHP clip has 1 to " +
                                 std::to_string(most_shp_rows);
                return library;
            }
        }
        LibraryClip clip;
        clip.name = name;
        clip.width = 8 * geometry.data_row_bytes;
        clip.rows = geometry.rows;
        // Kept as the library has them, so that mending one clip leaves the others' bytes alone; a
        // renamed clip is filled as this one was.
        const std::uint8_t* record = reader.last_name_record();
        clip.name_record.assign(reinterpret_cast<const char*>(record), name_record_size);
        clip.name_pad = clip.name.size() < name_record_size && record[clip.name.size()] == ' ' ? ' ' : '\0';
        if (!kind_row(library.kind).standard_clips) {
            clip.head_width = reader.last_head()[2];
            clip.head_end = reader.last_head()[3];
        }
        const auto row_bytes = static_cast<std::size_t>(geometry.data_row_bytes);
        for (int r = 0; read == ClipRead::ok && r < geometry.rows; ++r) {
            std::uint8_t row[data_row_buffer_size];
            read = reader.read_row(geometry, row);
            if (read == ClipRead::end && r == 0 && kind_row(library.kind).standard_clips) {
                library.damage = "clip " + std::to_string(number) + " (" + shown(name) +
                                 "): the name file names more clips than the data file holds";
                return library;
            }
            clip.bits.insert(clip.bits.end(), row, row + row_bytes);
        }
        if (read == ClipRead::ok) {
            read = reader.read_tail();
            clip.record_end = reader.last_tail();
        }
        if (read != ClipRead::ok) {
            library.damage = "clip " + std::to_string(number) + ": " +
                             (read == ClipRead::damaged ? reader.damage() : std::string("the data file ends inside a clip"));
            return library;
        }
        library.clips.push_back(std::move(clip));
    }
    // What the reader passes over: data beyond the last name, and a POG head's count.
    const LibraryKindRow& kind = kind_row(library.kind);
    if (!kind.standard_clips && library.damage.empty()) {
        library.damage = shp_leftover(reader, library.clips);
    }
    const long data_size = file_size(library.data_path);
    if (kind.standard_clips) {
        const long head = static_cast<long>(kind.file_head_size);
        const long expected = head + static_cast<long>(standard_clip_bytes) * static_cast<long>(library.clips.size());
        if (data_size > expected) {
            library.damage = "the data file holds " + std::to_string(data_size - expected) +
                             " bytes more than the " + std::to_string(library.clips.size()) +
                             " clips that the name file names";
        }
    }
    if (kind.count_offset >= 0 && library.damage.empty()) {
        std::ifstream in(library.data_path, std::ios::binary);
        std::uint8_t head[most_file_head_size] = {};
        in.read(reinterpret_cast<char*>(head), static_cast<std::streamsize>(kind.file_head_size));
        const auto at = static_cast<std::size_t>(kind.count_offset);
        const unsigned count = head[at] | head[at + 1] << 8;
        if (!in) {
            library.damage = std::string("the data file is shorter than a ") + kind.data_extension + " head";
        } else if (count != library.clips.size()) {
            library.damage = std::string("the ") + kind.data_extension + " head counts " + std::to_string(count) +
                             " clips at offset " + std::to_string(kind.count_offset) + ", the library holds " +
                             std::to_string(library.clips.size());
        }
    }
    return library;
}

void store(const LibraryInFolder& place, LibraryKind kind, const std::vector<LibraryClip>& clips, bool must_be_new)
{
    ByteSink data;
    ByteSink names;
    const ClipError error = encode_library(kind, clips, data, names);
    if (error != ClipError::none) {
        throw Trouble{place.data_leaf, clip_error_message(error)};
    }
    const StoreOutcome outcome = store_library(place, data.bytes(), names.bytes(), must_be_new);
    if (!outcome.stored) {
        throw Trouble{in_folder(place.folder, outcome.file), outcome.why};
    }
}

// The name given, in the locale's characters, as a clip's name is stored: in the PC's code page,
// cut to the 15 characters a name holds (told as file's).
std::string stored_name(const std::string& given, const std::string& file)
{
    std::string in_code_page;
    std::string why;
    if (!code_page_name(given, locale_charset(), in_code_page, why)) {
        throw Trouble{file, why};
    }
    std::string name;
    bool cut = false;
    if (!make_clip_name(in_code_page, name, cut, why)) {
        throw Trouble{file, why};
    }
    if (cut) {
        tell(file, "the name is cut to the 15 characters a name holds: '" +
                       shown(locale_name(name, locale_charset())) + "'");
    }
    return name;
}

// The clips made of the images, named from --name or the images' file names.
std::vector<LibraryClip> clips_of_images(const Options& options, LibraryKind kind)
{
    std::vector<LibraryClip> clips;
    for (std::size_t i = 1; i < options.operands.size(); ++i) {
        const std::string& path = options.operands[i];
        const Picture& image = options.pictures[i - 1];
        GreyPicture picture;
        std::string why;
        if (!read_picture_file(path, image.making.invert, picture, why)) {
            throw Trouble{path, why};
        }
        std::string given = image.name ? *image.name : leaf_of(path);
        if (!image.name) {
            if (const std::size_t dot = given.rfind('.'); dot != std::string::npos && dot > 0) {
                given.resize(dot);
            }
        }
        const std::string name = stored_name(given, path);
        LibraryClip clip;
        if (!make_clip(picture, kind, image.making, name, clip, why)) {
            throw Trouble{path, why};
        }
        clips.push_back(std::move(clip));
    }
    return clips;
}

std::size_t clip_number(const std::string& text, std::size_t count, const std::string& library)
{
    const std::optional<long> n = parse_number(text, 1, 0xFFFFFF, most_number_digits);
    if (!n) {
        throw UsageError{"'" + text + "' is no clip number (1, 2, ...)"};
    }
    if (static_cast<std::size_t>(*n) > count) {
        throw Trouble{library, "has no clip " + text + " (it holds " + std::to_string(count) + ")"};
    }
    return static_cast<std::size_t>(*n);
}

// What check and convert say of a library that holds no clip: ARTSPLIT and artexport refuse one.
constexpr char no_clip_text[] = "the library holds no clip, and a library of no clip opens in no program";

// A library to be changed: read whole, refused when damaged.
Library library_to_change(const std::string& argument)
{
    Library library = read_library(argument, true);
    if (!library.damage.empty()) {
        throw Trouble{argument, "damaged (" + library.damage + "); 'artlib check' tells more. Nothing is changed"};
    }
    return library;
}

// Commands on the libraries of one folder take turns: the folders of the libraries named are locked
// from before the first look at a library to the end of the command, in locks.
void take_turns(FolderLocks& locks, const std::vector<std::string>& libraries)
{
    std::vector<std::string> folders;
    for (const std::string& library : libraries) {
        std::string leaf;
        folders.emplace_back();
        split_path(library, folders.back(), leaf);
    }
    const StoreOutcome outcome = locks.lock(folders, [&](std::size_t i) {
        tell(libraries[i], "waiting for another artlib command on a library of its folder to end");
    });
    if (!outcome.stored) {
        throw Trouble{outcome.file, outcome.why + " (artlib locks a library's folder while it works on it)"};
    }
}

// What a stopped change left of a library about to be made is finished or undone first, as before
// any other command; a work folder left alone stops the command.
void recover_new_library(const LibraryInFolder& place, const std::string& name)
{
    tell_recovery(place, name, recover_library(place), true);
}

int run_artlib_command(const Options& options)
{
    const std::string& library_name = options.operands[0];
    FolderLocks locks;
    if (options.command == "create") {
        LibraryInFolder place;
        LibraryKind kind = LibraryKind::DAT;
        new_library_place(library_name, place, kind);
        take_turns(locks, {library_name});
        recover_new_library(place, library_name);
        store(place, kind, clips_of_images(options, kind), true);
        return artlib_done;
    }
    LibraryInFolder new_place;
    LibraryKind new_kind = LibraryKind::DAT;
    if (options.command == "convert") {
        new_library_place(options.operands[1], new_place, new_kind);
        take_turns(locks, {library_name, options.operands[1]});
    } else {
        take_turns(locks, {library_name});
    }
    if (options.command == "check") {
        const Library library = read_library(library_name, false);
        if (!library.damage.empty()) {
            tell(library.data_path, library.damage);
            std::printf("%s: %zu clips read whole before the damage\n", shown(library.data_path).c_str(),
                        library.clips.size());
            return artlib_trouble;
        }
        if (library.clips.empty()) {
            tell(library.data_path, no_clip_text);
            return artlib_trouble;
        }
        std::printf("%s: %s library of %zu clips, whole\n", shown(library.data_path).c_str(), kind_name(library.kind),
                    library.clips.size());
        return artlib_done;
    }
    if (options.command == "convert") {
        const LibraryInFolder& place = new_place;
        const LibraryKind kind = new_kind;
        const Library library = library_to_change(library_name);
        if (library.clips.empty()) {
            throw Trouble{library_name, std::string(no_clip_text) + "; nothing is written"};
        }
        recover_new_library(place, options.operands[1]);
        for (std::size_t i = 0; i < library.clips.size(); ++i) {
            const LibraryClip& clip = library.clips[i];
            if (kind_row(kind).standard_clips && (clip.width != 88 || clip.rows != 52)) {
                throw Trouble{library_name, "clip " + std::to_string(i + 1) + " (" + shown(clip.name) + ") is " +
                                                std::to_string(clip.width) + " x " + std::to_string(clip.rows) +
                                                "; a " + kind_name(kind) + " clip is 88 x 52"};
            }
        }
        store(place, kind, library.clips, true);
        return artlib_done;
    }
    // The mending commands: the library is read whole and stored anew.
    Library library = library_to_change(library_name);
    std::vector<LibraryClip>& clips = library.clips;
    if (options.command == "add") {
        const std::size_t at = options.at ? static_cast<std::size_t>(*options.at) : clips.size() + 1;
        if (at > clips.size() + 1) {
            throw Trouble{library_name, "--at " + std::to_string(at) + ": the library holds " +
                                            std::to_string(clips.size()) + " clips (1 to " +
                                            std::to_string(clips.size() + 1) + " fit)"};
        }
        std::vector<LibraryClip> added = clips_of_images(options, library.kind);
        clips.insert(clips.begin() + static_cast<std::ptrdiff_t>(at - 1), added.begin(), added.end());
    } else if (options.command == "remove") {
        std::vector<std::size_t> numbers;
        for (std::size_t i = 1; i < options.operands.size(); ++i) {
            numbers.push_back(clip_number(options.operands[i], clips.size(), library_name));
        }
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        if (numbers.size() == clips.size()) {
            throw Trouble{library_name, "removing every clip would leave a library of no clip, which opens in no "
                                        "program. Nothing is changed"};
        }
        for (auto n = numbers.rbegin(); n != numbers.rend(); ++n) {
            clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(*n - 1));
        }
    } else if (options.command == "rename") {
        const std::size_t n = clip_number(options.operands[1], clips.size(), library_name);
        clips[n - 1].name = stored_name(options.operands[2], library_name);
    } else if (options.command == "move") {
        const std::size_t from = clip_number(options.operands[1], clips.size(), library_name);
        const std::size_t to = clip_number(options.operands[2], clips.size(), library_name);
        LibraryClip clip = std::move(clips[from - 1]);
        clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(from - 1));
        clips.insert(clips.begin() + static_cast<std::ptrdiff_t>(to - 1), std::move(clip));
    }
    store(library.place, library.kind, clips, false);
    return artlib_done;
}

}  // namespace

int run_artlib(const std::vector<std::string>& arguments, const char* version)
{
    Options options;
    try {
        switch (parse(arguments, options)) {
        case Parsed::help:
            std::fputs(artlib_usage_text.c_str(), stdout);
            return std::fflush(stdout) == 0 ? artlib_done : artlib_trouble;
        case Parsed::version:
            std::printf("artlib %s\n", version);
            return std::fflush(stdout) == 0 ? artlib_done : artlib_trouble;
        case Parsed::run:
            break;
        }
        check_command_line(options);
        return run_artlib_command(options);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "artlib: %s\nTry 'artlib --help' for more information.\n", shown(error.what).c_str());
        return artlib_usage;
    } catch (const Trouble& trouble) {
        tell(trouble.file, trouble.why);
        return artlib_trouble;
    }
}
