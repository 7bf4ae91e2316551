// artlib's reading of a library: what a stopped change left finished or undone first, the library
// found and opened as the other programs find it, every clip's record read as it is stored, and
// what lies beyond the named clips (more records, bytes, a head's count) checked as damage.
#include "library_reading.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <utility>

#include "artlib_messages.h"
#include "ascii_case.h"
#include "clip_reader.h"
#include "dos_files.h"
#include "library_finder.h"
#include "library_kinds.h"
#include "shown_name.h"

void tell_recovery(const LibraryInFolder& place, const std::string& name, const Outcome<Recovery>& recovered,
                   bool changing)
{
    if (!recovered) {
        throw Trouble{in_folder(place.folder, recovered.failure().file), failure_reason(recovered.failure())};
    }
    const Recovery& outcome = *recovered;
    switch (outcome.what) {
    case Recovered::nothing:
        return;
    case Recovered::finished:
    case Recovered::undone:
    case Recovered::emptied:
        tell(name, outcome.told);
        return;
    case Recovered::left_alone:
        if (changing) {
            throw Trouble{in_folder(place.folder, outcome.file), outcome.told + ", and so is the library"};
        }
        tell(in_folder(place.folder, outcome.file), outcome.told);
        return;
    }
}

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

std::string leaf_of(const std::string& path)
{
    std::string folder;
    std::string leaf;
    split_path(path, folder, leaf);
    return leaf;
}

namespace {

// What the reader passes over in a data file, for the checks beyond the clips: its size and its
// head's bytes (fewer than a head when the file is shorter).
struct DataFileFacts {
    long size = -1;
    std::vector<std::uint8_t> head;
};

DataFileFacts facts_of_file(const std::string& path, const LibraryKindRow& kind)
{
    DataFileFacts facts;
    std::ifstream in(path, std::ios::binary);
    facts.head.resize(kind.file_head_size);
    in.read(reinterpret_cast<char*>(facts.head.data()), static_cast<std::streamsize>(facts.head.size()));
    facts.head.resize(static_cast<std::size_t>(in.gcount()));
    in.clear();
    in.seekg(0, std::ios::end);
    if (in) {
        facts.size = static_cast<long>(in.tellg());
    }
    return facts;
}

DataFileFacts facts_of_bytes(std::span<const std::uint8_t> bytes, const LibraryKindRow& kind)
{
    const std::size_t head = std::min(bytes.size(), kind.file_head_size);
    return {static_cast<long>(bytes.size()), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + head)};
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

// The count in the data file's head against the clips read: empty when they agree.
std::string head_count_damage(const LibraryContents& library, const LibraryKindRow& kind, const DataFileFacts& data)
{
    if (data.head.size() < kind.file_head_size) {
        return std::string("the data file is shorter than a ") + kind.data_extension + " head";
    }
    const auto at = static_cast<std::size_t>(kind.count_offset);
    const unsigned count = data.head[at] | data.head[at + 1] << 8;
    if (count != library.clips.size()) {
        return std::string("the ") + kind.data_extension + " head counts " + std::to_string(count) +
               " clips at offset " + std::to_string(kind.count_offset) + ", the library holds " +
               std::to_string(library.clips.size());
    }
    return {};
}

// Tells why no data file of the library opened: one that is there but may not be read, or is no
// file to read, is named with its reason, as artsplit and artexport name it; else there is none.
[[noreturn]] void throw_not_opened(const std::string& argument, const LibraryNames& wanted,
                                   const Failure& failure)
{
    const int error = failure.error;
    if (!failure.file.empty()) {
        throw Trouble{failure.file, error_text(error)};  // the failure that opening it met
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

// What a stopped change left of the library's files of each kind, by that base name, is finished
// (or undone) before the library is read. A work folder left alone is given back, to be told once
// the library's kind is known: it stops a change of that library.
std::vector<std::pair<LibraryInFolder, Outcome<Recovery>>> recover_stopped_changes(const std::string& argument,
                                                                                const LibraryNames& names)
{
    std::vector<std::pair<LibraryInFolder, Outcome<Recovery>>> left;
    std::string folder;
    std::string leaf;
    split_path(argument, folder, leaf);
    for (const LibraryKindRow* k : kinds_as_listed()) {
        const std::string data = find_any_case(names[k->kind].data);
        const std::string name_file = find_any_case(names[k->kind].names);
        const LibraryInFolder place{folder, leaf_of(data), leaf_of(name_file)};
        Outcome<Recovery> outcome = recover_library(place);
        if (outcome && outcome->what == Recovered::left_alone) {
            left.emplace_back(place, std::move(outcome));
        } else {
            tell_recovery(place, argument, outcome, false);
        }
    }
    return left;
}

// The files looked for: a data or name file's extension says which kind is meant (ZOO.SHP is not
// ZOO.DAT beside it); without one the library is found as ARTSPLIT finds it, POG, then DAT, then SHP.
LibraryNames wanted_files(const std::string& argument, const LibraryNames& names)
{
    LibraryNames wanted = names;
    const std::string extension = ascii_upper(argument.substr(argument.find_last_of("./") == std::string::npos
                                                             ? argument.size()
                                                             : argument.find_last_of("./")));
    if (extension.size() > 1 && extension[0] == '.') {
        if (const std::optional<LibraryKind> named = kind_of_either_file(extension)) {
            wanted.keep_only_data_file(*named);
        }
    }
    return wanted;
}

// Opens the library's files in reader, and notes its kind and files in library; throws Trouble
// when they do not open, or are not regular files.
void open_library(const std::string& argument, const LibraryNames& wanted, ClipReader& reader, LibraryContents& library)
{
    const Outcome<FoundLibrary> found = open_library_files(wanted, reader);
    if (!found) {
        const Failure& failure = found.failure();
        if (failure.clip == ClipError::no_name_file) {
            throw Trouble{failure.file, error_text(failure.error)};
        }
        throw_not_opened(argument, wanted, failure);
    }
    library.kind = found->kind;
    library.data_path = found->data_file;
    library.names_path = found->name_file;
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
}

// What reading one clip's record came to: the clip, the end of the names, or damage, after which
// what lies beyond the clips is checked still (names_beyond_data) or not.
enum class RecordRead { clip, end, names_beyond_data, damaged };

std::string more_names_text(std::size_t number, const char* name)
{
    return "clip " + std::to_string(number) + " (" + shown_name(name) +
           "): the name file names more clips than the data file holds";
}

// The record's bytes beyond the clip's rows, kept as the library has them, so that mending one clip
// leaves the others' bytes alone; a renamed clip is filled as this one was.
void keep_record_bytes(const ClipReader& reader, LibraryKind kind, LibraryClip& clip)
{
    const std::uint8_t* record = reader.last_name_record();
    clip.name_record.assign(reinterpret_cast<const char*>(record), name_record_size);
    clip.name_pad = clip.name.size() < name_record_size && record[clip.name.size()] == ' ' ? ' ' : '\0';
    if (!kind_row(kind).standard_clips) {
        clip.head_width = reader.last_head()[2];
        clip.head_end = reader.last_head()[3];
    }
}

// Reads the next clip's name and record into clip (clip number of the library); damage says what
// is wrong when it is damaged.
RecordRead read_record(ClipReader& reader, LibraryKind kind, std::size_t number, LibraryClip& clip, std::string& damage)
{
    char name[clip_name_size];
    ClipRead read = reader.read_name(name);
    if (read == ClipRead::end) {
        return RecordRead::end;
    }
    ClipGeometry geometry = standard_clip_geometry;
    if (read == ClipRead::ok) {
        read = reader.read_head(geometry);
        if (read == ClipRead::end) {
            damage = more_names_text(number, name);
            return RecordRead::names_beyond_data;
        }
        if (read == ClipRead::ok && geometry.rows < 1) {
            // The reader takes a record of no rows (ARTSPLIT shows it empty), but no library stores one.
            damage = "clip " + std::to_string(number) + " (" + shown_name(name) + "): a record of " +
                     std::to_string(geometry.rows) + " rows; an SHP clip has 1 to " + std::to_string(most_shp_rows);
            return RecordRead::damaged;
        }
    }
    clip.name = name;
    clip.width = 8 * geometry.data_row_bytes;
    clip.rows = geometry.rows;
    keep_record_bytes(reader, kind, clip);
    const auto row_bytes = static_cast<std::size_t>(geometry.data_row_bytes);
    for (int r = 0; read == ClipRead::ok && r < geometry.rows; ++r) {
        std::uint8_t row[data_row_buffer_size];
        read = reader.read_row(geometry, row);
        if (read == ClipRead::end && r == 0 && kind_row(kind).standard_clips) {
            damage = more_names_text(number, name);
            return RecordRead::damaged;
        }
        clip.bits.insert(clip.bits.end(), row, row + row_bytes);
    }
    if (read == ClipRead::ok) {
        read = reader.read_tail();
        clip.record_end = reader.last_tail();
    }
    if (read != ClipRead::ok) {
        damage = "clip " + std::to_string(number) + ": " +
                 (read == ClipRead::damaged ? reader.damage() : std::string("the data file ends inside a clip"));
        return RecordRead::damaged;
    }
    return RecordRead::clip;
}

// Reads clip after clip into library; false when damage ended the reading where what lies beyond
// the clips is not checked.
bool read_clips(ClipReader& reader, LibraryContents& library)
{
    for (;;) {
        LibraryClip clip;
        switch (read_record(reader, library.kind, library.clips.size() + 1, clip, library.damage)) {
        case RecordRead::clip:
            library.clips.push_back(std::move(clip));
            break;
        case RecordRead::end:
        case RecordRead::names_beyond_data:
            return true;
        case RecordRead::damaged:
            return false;
        }
    }
}

// What the reader passes over: data beyond the last name, and a POG head's count.
void check_beyond_clips(ClipReader& reader, LibraryContents& library, const DataFileFacts& data)
{
    const LibraryKindRow& kind = kind_row(library.kind);
    if (!kind.standard_clips && library.damage.empty()) {
        library.damage = shp_leftover(reader, library.clips);
    }
    const long data_size = data.size;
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
        library.damage = head_count_damage(library, kind, data);
    }
}

}  // namespace

LibraryContents read_library(const std::string& argument, bool changing)
{
    LibraryContents library;
    LibraryNames names{};
    if (argument.size() >= file_name_size || !form_library_names(argument.c_str(), names)) {
        throw Trouble{argument, "the name is too long for a library"};
    }
    const auto left = recover_stopped_changes(argument, names);
    const LibraryNames wanted = wanted_files(argument, names);
    ClipReader reader;
    open_library(argument, wanted, reader, library);
    for (const auto& [place, outcome] : left) {
        tell_recovery(place, argument, outcome, changing && place.data_leaf == library.place.data_leaf);
    }
    if (read_clips(reader, library)) {
        check_beyond_clips(reader, library, facts_of_file(library.data_path, kind_row(library.kind)));
    }
    return library;
}

LibraryContents read_library_in_memory(LibraryKind kind, std::span<const std::uint8_t> data,
                                       std::span<const std::uint8_t> names, const std::string& data_name,
                                       const std::string& names_name)
{
    LibraryContents library;
    library.kind = kind;
    library.data_path = data_name;
    library.names_path = names_name;
    // The reader reads through streams on the bytes themselves, opened for reading only.
    auto open = [](std::span<const std::uint8_t> bytes, const std::string& name) {
        static std::uint8_t nothing = 0;  // fmemopen wants a buffer, even for no bytes
        void* buffer = bytes.empty() ? &nothing : const_cast<std::uint8_t*>(bytes.data());
        std::FILE* file = fmemopen(buffer, bytes.size(), "rb");
        if (file == nullptr) {
            throw Trouble{name, error_text(errno)};
        }
        return file;
    };
    std::FILE* data_file = open(data, data_name);
    std::FILE* names_file = nullptr;
    try {
        names_file = open(names, names_name);
    } catch (...) {
        std::fclose(data_file);
        throw;
    }
    ClipReader reader;
    reader.start(data_file, names_file, kind);
    if (read_clips(reader, library)) {
        check_beyond_clips(reader, library, facts_of_bytes(data, kind_row(kind)));
    }
    return library;
}

