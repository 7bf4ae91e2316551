// The web page's way into the clip library: a library read from the bytes of its two files, and
// each clip's picture and files, named and encoded as artexport names and writes them; and the
// libraries found inside an archive or a disk image, as the native programs find them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "byte_sink.h"
#include "clip.h"
#include "clip_error.h"
#include "output_formats.h"
#include "clip_picture.h"
#include "clip_reader.h"
#include "export_options.h"
#include "json_text.h"
#include "library_kinds.h"
#include "library_search.h"
#include "safe_names.h"
#include "shown_name.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#define WEB_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE
#else
#define WEB_EXPORT extern "C"
#endif

namespace {

// One clip as the page takes it: the clip read, its picture, and the stem of its files.
struct WebClip {
    Clip clip;
    ClipPicture picture;
    std::string stem;
};

struct WebLibrary {
    std::vector<WebClip> clips;
    std::string damage;  // what the reader found wrong; empty when the library was read to its end
    // The reading under way: the two files' bytes, which the reader reads from, and the names given.
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> names;
    ClipReader reader;
    bool reading = false;
    std::vector<std::string> extensions;
    NameRegistry registry;
    std::string file_name;                // the last file name asked for
    std::vector<std::uint8_t> file;       // the last file encoded
    std::string failure;                  // why the last file could not be encoded
};

WebLibrary library;

// The last container searched: what was found, and the search as JSON for the page.
struct WebSearch {
    ContainerSearch found;
    std::string json;
};

WebSearch search;

// The search as JSON: {"container", "format", "libraries": [{"folders", "data", "names", "safe",
// "kind" (its data files' extension), "namesExtension", "clips", "whole", "confidence", "damage"}],
// "problems": [{"place", "what"}]}, the libraries in the search's order.
std::string search_json(const ContainerSearch& found)
{
    std::string json = std::string("{\"container\":") + (found.is_container ? "true" : "false") +
                       ",\"format\":" + json_quoted(found.format) + ",\"libraries\":[";
    for (std::size_t i = 0; i < found.libraries.size(); ++i) {
        const ContainedLibrary& one = found.libraries[i];
        json += i > 0 ? ",{\"folders\":[" : "{\"folders\":[";
        for (std::size_t k = 0; k < one.folders.size(); ++k) {
            json += (k > 0 ? "," : "") + json_quoted(one.folders[k]);
        }
        json += "],\"data\":" + json_quoted(one.data.leaf) + ",\"names\":" + json_quoted(one.names.leaf) +
                ",\"safe\":" + (one.safe_place ? "true" : "false");
        if (one.identity.kind) {
            const LibraryKindRow& row = kind_row(*one.identity.kind);
            json += ",\"kind\":" + json_quoted(row.data_extension) + ",\"namesExtension\":" + json_quoted(row.name_extension);
        }
        json += ",\"clips\":" + std::to_string(one.identity.clips) +
                ",\"whole\":" + (one.identity.whole ? "true" : "false") +
                ",\"confidence\":" + json_quoted(confidence_word(one.identity.confidence)) +
                ",\"damage\":" + json_quoted(one.identity.damage) + "}";
    }
    json += "],\"problems\":[";
    for (std::size_t i = 0; i < found.problems.size(); ++i) {
        json += (i > 0 ? ",{\"place\":" : "{\"place\":") + json_quoted(found.problems[i].place) +
                ",\"what\":" + json_quoted(found.problems[i].what) + "}";
    }
    return json + "]}";
}

// The file of a library found: 0 its data file, 1 its name file; nullptr for none.
const ContainedFile* found_file(int number, int which)
{
    if (number < 0 || number >= static_cast<int>(search.found.libraries.size()) || which < 0 || which > 1) {
        return nullptr;
    }
    const ContainedLibrary& one = search.found.libraries[static_cast<std::size_t>(number)];
    return which == 0 ? &one.data : &one.names;
}

// The table's formats as JSON: an array of {"name", "extension", "label", "all"}, in its order. Its
// words are ASCII, quoted as artexport quotes every string of its JSON (json_text.h).
std::string formats_json()
{
    std::string json = "[";
    for (const OutputFormat& format : output_formats()) {
        json += (json.size() > 1 ? "," : "");
        json += "{\"name\":" + json_quoted(format.name) + ",\"extension\":" + json_quoted(format.extension) +
                ",\"label\":" + json_quoted(format.label) + ",\"all\":" + (format.in_all ? "true" : "false") + "}";
    }
    return json + "]";
}

// The format of that number in the table; nullptr for none.
ExportFormat format_at(int format)
{
    const std::span<const OutputFormat> formats = output_formats();
    return format >= 0 && format < static_cast<int>(formats.size()) ? &formats[static_cast<std::size_t>(format)]
                                                                    : nullptr;
}

// The kind of library by its data file's extension, whatever the case of its letters.
bool kind_of(const std::string& data_name, LibraryKind& kind)
{
    const std::size_t dot = data_name.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    const std::optional<LibraryKind> found = kind_of_extension(std::string_view(data_name).substr(dot + 1), KindFile::data);
    kind = found.value_or(kind);
    return found.has_value();
}

// A file of no bytes reads as no file at all: the reader finds the end of the library in both.
std::FILE* open_bytes(const std::uint8_t* bytes, std::size_t size)
{
    return size == 0 ? nullptr : fmemopen(const_cast<std::uint8_t*>(bytes), size, "rb");
}

const WebClip* clip_at(int number)
{
    if (number < 1 || number > static_cast<int>(library.clips.size())) {
        return nullptr;
    }
    return &library.clips[static_cast<std::size_t>(number - 1)];
}

}  // namespace

// The kinds of library: the clip library's table as JSON.
WEB_EXPORT const char* artexport_library_kinds()
{
    static const std::string kinds = library_kinds_json();
    return kinds.c_str();
}

// Starts reading the library from its two files' bytes (the module keeps a copy): 0, or -1 for a
// data file that is no library's. artexport_read_clips() then reads its clips.
WEB_EXPORT int artexport_open(const char* data_name, const std::uint8_t* data, std::size_t data_size,
                              const std::uint8_t* names, std::size_t names_size)
{
    library.reader.close();
    library.reading = false;
    library.clips.clear();
    library.damage.clear();
    library.registry = NameRegistry{};
    library.extensions.clear();
    library.data = {};
    library.names = {};
    LibraryKind kind = LibraryKind::DAT;
    if (!kind_of(data_name, kind)) {
        return -1;
    }
    library.data.assign(data, data + data_size);
    library.names.assign(names, names + names_size);
    library.reader.start(open_bytes(library.data.data(), library.data.size()),
                         open_bytes(library.names.data(), library.names.size()), kind);
    library.reading = true;
    // A clip's stem is claimed for the files of every format, as artexport's "all" writes them.
    for (const OutputFormat& format : output_formats()) {
        if (format.in_all) {
            library.extensions.push_back(format.extension);
        }
    }
    return 0;
}

// Reads up to most more clips, to the library's end or its damage; the clips before damage are
// kept. The number of clips read in all; artexport_read_ended() tells whether that is all of them.
WEB_EXPORT int artexport_read_clips(int most)
{
    for (int read_now = 0; library.reading && read_now < most; ++read_now) {
        WebClip clip;
        const ClipRead read = library.reader.read_clip(clip.clip);
        if (read == ClipRead::end || read == ClipRead::damaged) {
            if (read == ClipRead::damaged) {
                library.damage = library.reader.damage().empty() ? std::string("the library is damaged")
                                                                 : library.reader.damage();
            }
            library.reader.close();
            library.reading = false;
            library.data = {};
            library.names = {};
            break;
        }
        const int number = static_cast<int>(library.clips.size()) + 1;
        clip.picture = picture_from_clip(clip.clip.image_view());
        clip.stem = library.registry.claim(make_safe_name(clip.clip.name, number), library.extensions);
        library.clips.push_back(std::move(clip));
    }
    return static_cast<int>(library.clips.size());
}

WEB_EXPORT int artexport_read_ended()
{
    return library.reading ? 0 : 1;
}

WEB_EXPORT int artexport_clip_count()
{
    return static_cast<int>(library.clips.size());
}

// What stopped the reading short ("the data file ends inside a clip"), or "" for a whole library.
WEB_EXPORT const char* artexport_damage()
{
    return library.damage.c_str();
}

// The clip's trimmed name, as its record holds it.
WEB_EXPORT const char* artexport_clip_name(int number)
{
    const WebClip* clip = clip_at(number);
    return clip != nullptr ? clip->clip.name.c_str() : "";
}

// The clip's name as artexport --list shows it: bytes outside printable ASCII as \xNN.
WEB_EXPORT const char* artexport_clip_shown_name(int number)
{
    static std::string shown;
    const WebClip* clip = clip_at(number);
    shown = clip != nullptr ? shown_name_ascii(clip->clip.name) : std::string();
    return shown.c_str();
}

// The clip's size as artexport --list tells it: its width in pixels and its rows.
WEB_EXPORT int artexport_clip_width(int number)
{
    const WebClip* clip = clip_at(number);
    return clip != nullptr ? clip->clip.image_view().width() : 0;
}

WEB_EXPORT int artexport_clip_rows(int number)
{
    const WebClip* clip = clip_at(number);
    return clip != nullptr ? clip->clip.whole_rows() : 0;
}

// The clip's one-bit picture: picture width x height pixels, rows of (width + 7) / 8 bytes from
// the top, the leftmost pixel in bit 7, a set bit ink.
WEB_EXPORT int artexport_picture_width(int number)
{
    const WebClip* clip = clip_at(number);
    return clip != nullptr ? clip->picture.width : 0;
}

WEB_EXPORT int artexport_picture_height(int number)
{
    const WebClip* clip = clip_at(number);
    return clip != nullptr ? clip->picture.height : 0;
}

WEB_EXPORT const std::uint8_t* artexport_picture_ink(int number)
{
    const WebClip* clip = clip_at(number);
    return clip != nullptr && !clip->picture.ink.empty() ? clip->picture.ink.data() : nullptr;
}

// The table of output formats, as JSON (formats_json): the page's list of formats, and what it
// numbers them by. The formats that artexport's "all" writes are those of "all": true.
WEB_EXPORT const char* artexport_formats()
{
    static const std::string json = formats_json();
    return json.c_str();
}

// The name artexport gives the clip's file in that format, its number in the table
// ("BIG_DOG.basic.pic").
WEB_EXPORT const char* artexport_file_name(int number, int format)
{
    const WebClip* clip = clip_at(number);
    const ExportFormat chosen = format_at(format);
    if (clip == nullptr || chosen == nullptr) {
        return "";
    }
    library.file_name = clip->stem + chosen->extension;
    return library.file_name.c_str();
}

// Encodes the clip's file in that format: its size, its bytes at artexport_file_bytes() until the
// next call; -1 when no file is made, artexport_failure() telling why.
WEB_EXPORT int artexport_encode(int number, int format, int proportions)
{
    library.file.clear();
    library.failure.clear();
    const WebClip* clip = clip_at(number);
    const ExportFormat chosen = format_at(format);
    if (clip == nullptr || chosen == nullptr) {
        library.failure = "no such clip or format";
        return -1;
    }
    ByteSink out;
    // PNG files at the scale artexport gives them unless told otherwise, in the proportions asked:
    // 0 square, 1 screen, 2 printed, as artexport's --proportions.
    FormatScaling scaling{ExportOptions{}.scale, Proportions::square};
    if (proportions == 1 || proportions == 2) {
        scaling.proportions = proportions == 1 ? Proportions::screen : Proportions::printed;
    }
    const ClipError error = encode_format(chosen, clip->clip, scaling, out);
    if (error != ClipError::none) {
        library.failure = clip_error_message(error);
        return -1;
    }
    library.file = out.bytes();
    return static_cast<int>(library.file.size());
}

WEB_EXPORT const std::uint8_t* artexport_file_bytes()
{
    return library.file.data();
}

WEB_EXPORT const char* artexport_failure()
{
    return library.failure.c_str();
}

// The folder artexport gives the library's files in a run of several libraries: the data file's
// base name (up to the first "." that follows another character; UTF-8, as the page gives it) made
// safe as artexport makes it, "library-001" for one without a letter or digit. The page's ZIP holds
// the files in it.
WEB_EXPORT const char* artexport_folder_name(const char* data_name)
{
    std::string base(data_name);
    for (std::size_t i = 1; i < base.size(); ++i) {
        if (base[i] == '.' && base[i - 1] != '.') {
            base.resize(i);
            break;
        }
    }
    library.file_name = make_safe_folder_name(base, 1);
    return library.file_name.c_str();
}

// The page's buffers for the library's bytes.
WEB_EXPORT void* artexport_alloc(std::size_t size)
{
    return std::malloc(size == 0 ? 1 : size);
}

WEB_EXPORT void artexport_free(void* block)
{
    std::free(block);
}

// Whether the bytes (a file's first bytes will do) are an archive or a disk image that
// artexport_search reads: 1 or 0.
WEB_EXPORT int artexport_looks_like_container(const std::uint8_t* bytes, std::size_t size)
{
    return looks_like_container(std::span<const std::uint8_t>(bytes, size)) ? 1 : 0;
}

// Searches the archive or disk image held at bytes for clip libraries at any depth, as the native
// programs do (archives through the libarchive module that the page has handed to this one as
// Module.libarchive): what was found as JSON (search_json), until the next search.
WEB_EXPORT const char* artexport_search(const std::uint8_t* bytes, std::size_t size)
{
    search.found = search_container(std::span<const std::uint8_t>(bytes, size));
    search.json = search_json(search.found);
    return search.json.c_str();
}

// The bytes of a file of the library found at that place in the last search's list (0 its data
// file, 1 its name file), and their size.
WEB_EXPORT const std::uint8_t* artexport_found_bytes(int number, int which)
{
    const ContainedFile* file = found_file(number, which);
    return file != nullptr && file->bytes && !file->bytes->empty() ? file->bytes->data() : nullptr;
}

WEB_EXPORT int artexport_found_size(int number, int which)
{
    const ContainedFile* file = found_file(number, which);
    return file != nullptr && file->bytes ? static_cast<int>(file->bytes->size()) : 0;
}

// Lets go of the last search's files, once the page has taken them.
WEB_EXPORT void artexport_search_done()
{
    search = WebSearch{};
}
