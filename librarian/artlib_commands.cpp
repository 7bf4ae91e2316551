// artlib's commands, one function each: the library's folder locked, what a stopped change left
// recovered, the library read (or the images made into clips), changed, and stored whole.
#include "artlib_commands.h"

#include <algorithm>
#include <optional>

#include "artlib.h"
#include "artlib_messages.h"
#include "ascii_case.h"
#include "byte_sink.h"
#include "clip_making.h"
#include "code_page.h"
#include "image_reader.h"
#include "library_check.h"
#include "library_encoder.h"
#include "library_kinds.h"
#include "library_reading.h"
#include "library_store.h"
#include "parse_number.h"
#include "shown_name.h"

namespace {

const char* kind_name(LibraryKind kind)
{
    return kind_row(kind).data_extension;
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
    const bool lower = !extension.empty() && extension != ascii_upper(extension);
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

void store(const LibraryInFolder& place, LibraryKind kind, const std::vector<LibraryClip>& clips, bool must_be_new)
{
    ByteSink data;
    ByteSink names;
    const ClipError error = encode_library(kind, clips, data, names);
    if (error != ClipError::none) {
        throw Trouble{place.data_leaf, clip_error_message(error)};
    }
    const Outcome<void> stored = store_library(place, data.bytes(), names.bytes(), must_be_new);
    if (!stored) {
        throw Trouble{in_folder(place.folder, stored.failure().file), failure_reason(stored.failure())};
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
                       shown_name(locale_name(name, locale_charset())) + "'");
    }
    return name;
}

// The clips made of the images, named from --name or the images' file names.
std::vector<LibraryClip> clips_of_images(const ArtlibOptions& options, LibraryKind kind)
{
    std::vector<LibraryClip> clips;
    for (std::size_t i = 1; i < options.operands.size(); ++i) {
        const std::string& path = options.operands[i];
        const ImageOptions& image = options.pictures[i - 1];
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
    const std::optional<long> n = parse_number(text, 1, 0xFFFFFF, most_artlib_number_digits);
    if (!n) {
        throw UsageError{"'" + text + "' is no clip number (1, 2, ...)"};
    }
    if (static_cast<std::size_t>(*n) > count) {
        throw Trouble{library, "has no clip " + text + " (it holds " + std::to_string(count) + ")"};
    }
    return static_cast<std::size_t>(*n);
}

// A library to be changed: read whole, refused when damaged.
LibraryContents library_to_change(const std::string& argument)
{
    LibraryContents library = read_library(argument, true);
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
    const Outcome<void> locked = locks.lock(folders, [&](std::size_t i) {
        tell(libraries[i], "waiting for another artlib command on a library of its folder to end");
    });
    if (!locked) {
        throw Trouble{locked.failure().file,
                      failure_reason(locked.failure()) + " (artlib locks a library's folder while it works on it)"};
    }
}

// What a stopped change left of a library about to be made is finished or undone first, as before
// any other command; a work folder left alone stops the command.
void recover_new_library(const LibraryInFolder& place, const std::string& name)
{
    tell_recovery(place, name, recover_library(place), true);
}

int create_library(const ArtlibOptions& options)
{
    const std::string& library_name = options.operands[0];
    FolderLocks locks;
    LibraryInFolder place;
    LibraryKind kind = LibraryKind::DAT;
    new_library_place(library_name, place, kind);
    take_turns(locks, {library_name});
    recover_new_library(place, library_name);
    store(place, kind, clips_of_images(options, kind), true);
    return artlib_done;
}

// An archive or a disk image is read whole into memory and never written: no folder is locked for
// it, and no work folder looked for.
int check_library(const ArtlibOptions& options)
{
    const std::string& library_name = options.operands[0];
    if (const std::optional<int> status = check_container(library_name)) {
        return *status;
    }
    FolderLocks locks;
    take_turns(locks, {library_name});
    try {
        return report_checked_library(read_library(library_name, false));
    } catch (const Trouble& trouble) {
        if (trouble.file == library_name && is_neither_library_nor_container(library_name)) {
            throw Trouble{library_name, "neither a clip library nor an archive or a disk image that artlib reads"};
        }
        throw;
    }
}

int convert_library(const ArtlibOptions& options)
{
    const std::string& library_name = options.operands[0];
    refuse_container(library_name);
    FolderLocks locks;
    LibraryInFolder place;
    LibraryKind kind = LibraryKind::DAT;
    new_library_place(options.operands[1], place, kind);
    take_turns(locks, {library_name, options.operands[1]});
    const LibraryContents library = library_to_change(library_name);
    if (library.clips.empty()) {
        throw Trouble{library_name, std::string(no_clip_text) + "; nothing is written"};
    }
    recover_new_library(place, options.operands[1]);
    for (std::size_t i = 0; i < library.clips.size(); ++i) {
        const LibraryClip& clip = library.clips[i];
        if (kind_row(kind).standard_clips && (clip.width != 88 || clip.rows != 52)) {
            throw Trouble{library_name, "clip " + std::to_string(i + 1) + " (" + shown_name(clip.name) + ") is " +
                                            std::to_string(clip.width) + " x " + std::to_string(clip.rows) +
                                            "; a " + kind_name(kind) + " clip is 88 x 52"};
        }
    }
    store(place, kind, library.clips, true);
    return artlib_done;
}

// The mending commands change the clips of a library read whole, which is then stored anew.

void add_clips(const ArtlibOptions& options, LibraryContents& library)
{
    std::vector<LibraryClip>& clips = library.clips;
    const std::size_t at = options.at ? static_cast<std::size_t>(*options.at) : clips.size() + 1;
    if (at > clips.size() + 1) {
        throw Trouble{options.operands[0], "--at " + std::to_string(at) + ": the library holds " +
                                               std::to_string(clips.size()) + " clips (1 to " +
                                               std::to_string(clips.size() + 1) + " fit)"};
    }
    std::vector<LibraryClip> added = clips_of_images(options, library.kind);
    clips.insert(clips.begin() + static_cast<std::ptrdiff_t>(at - 1), added.begin(), added.end());
}

void remove_clips(const ArtlibOptions& options, std::vector<LibraryClip>& clips)
{
    const std::string& library_name = options.operands[0];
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
}

void move_clip(const ArtlibOptions& options, std::vector<LibraryClip>& clips)
{
    const std::string& library_name = options.operands[0];
    const std::size_t from = clip_number(options.operands[1], clips.size(), library_name);
    const std::size_t to = clip_number(options.operands[2], clips.size(), library_name);
    LibraryClip clip = std::move(clips[from - 1]);
    clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(from - 1));
    clips.insert(clips.begin() + static_cast<std::ptrdiff_t>(to - 1), std::move(clip));
}

int mend_library(const ArtlibOptions& options)
{
    const std::string& library_name = options.operands[0];
    refuse_container(library_name);
    FolderLocks locks;
    take_turns(locks, {library_name});
    LibraryContents library = library_to_change(library_name);
    std::vector<LibraryClip>& clips = library.clips;
    if (options.command == "add") {
        add_clips(options, library);
    } else if (options.command == "remove") {
        remove_clips(options, clips);
    } else if (options.command == "rename") {
        const std::size_t n = clip_number(options.operands[1], clips.size(), library_name);
        clips[n - 1].name = stored_name(options.operands[2], library_name);
    } else if (options.command == "move") {
        move_clip(options, clips);
    }
    store(library.place, library.kind, clips, false);
    return artlib_done;
}

}  // namespace

int run_artlib_command(const ArtlibOptions& options)
{
    if (options.command == "create") {
        return create_library(options);
    }
    if (options.command == "check") {
        return check_library(options);
    }
    if (options.command == "convert") {
        return convert_library(options);
    }
    return mend_library(options);
}
