// The kinds of clip library, one row each: what its two files are called, how its data file is laid
// out, and how a file of that kind is told apart. Every program and the page take the kinds from
// here; a new kind of library is a row of this table and its reading and writing.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "clip.h"

struct LibraryKindRow {
    LibraryKind kind;
    // The data file's extension, by which a library of this kind is told apart, and the name file's
    // (in capitals, as DOS wrote them).
    const char* data_extension;
    const char* name_extension;
    // The data file's head before the first record (0 for none), what it starts with, and where in it
    // the number of clips stands as a 16-bit little-endian number (-1 for nowhere).
    std::size_t file_head_size;
    const char* file_mark;
    int count_offset;
    // Each record's head before its rows (the clip's size: data row bytes, rows, width and a byte)
    // and the bytes after them; 0 where every clip is standard_clip_geometry.
    std::size_t record_head_size;
    std::size_t record_tail_size;
    bool standard_clips;  // every clip 88 x 52: the records have no head
    // The data file is filled with zeros to a whole number of disk records of this size (0: not).
    std::size_t padded_to;
    // Its place where a text lists the kinds ("DAT, POG or SHP"); the table's own order is the
    // order in which the data files are tried.
    int listed;
    // The bytes that may stand after the last record of a data file that is whole: zeros, and for
    // some kinds DOS's end-of-file mark 0x1A, which a copy in text mode adds.
    std::string_view filler;
    // The largest record a head may give (kinds with record heads): its data row bytes and rows.
    int most_data_row_bytes;
    int most_rows;
};

// The table, by LibraryKind, in the order in which a library's data files are tried: POG, then
// DAT, then SHP, as ARTSPLIT finds them.
inline constexpr std::array<LibraryKindRow, 3> library_kinds{{
    {LibraryKind::POG, "POG", "PNM", pog_head_size, "PG", 8, 0, 0, true, 0, 1, {"\0\x1A", 2}, standard_clip_geometry.data_row_bytes,
     standard_clip_geometry.rows},
    {LibraryKind::DAT, "DAT", "NAM", 0, "", -1, 0, 0, true, 0, 0, {"\0\x1A", 2}, standard_clip_geometry.data_row_bytes,
     standard_clip_geometry.rows},
    {LibraryKind::SHP, "SHP", "SDR", 0, "", -1, shp_head_size, 1, false, 128, 2, {"\0", 1},
     static_cast<int>(data_row_buffer_size), 127},  // a head's rows are a signed byte
}};
inline constexpr std::size_t library_kind_count = library_kinds.size();

constexpr const LibraryKindRow& kind_row(LibraryKind kind)
{
    return library_kinds[static_cast<std::size_t>(kind)];
}

constexpr bool kinds_stand_by_their_index()
{
    for (std::size_t i = 0; i < library_kind_count; ++i) {
        if (static_cast<std::size_t>(library_kinds[i].kind) != i) {
            return false;
        }
    }
    return true;
}
static_assert(kinds_stand_by_their_index(), "each kind's row stands at its LibraryKind");

constexpr std::size_t largest_file_head()
{
    std::size_t most = 0;
    for (const LibraryKindRow& row : library_kinds) {
        most = row.file_head_size > most ? row.file_head_size : most;
    }
    return most;
}
inline constexpr std::size_t most_file_head_size = largest_file_head();

// The bytes of a standard clip's rows: the whole record of a kind whose records have no head.
inline constexpr std::size_t standard_clip_bytes =
    static_cast<std::size_t>(standard_clip_geometry.data_row_bytes) * static_cast<std::size_t>(standard_clip_geometry.rows);

// Which of a library's two files an extension names.
enum class KindFile { data, names };

// The kind whose data file (or name file) takes that extension, "DAT" or "dat", with or without its
// dot; none for any other.
inline std::optional<LibraryKind> kind_of_extension(std::string_view extension, KindFile file)
{
    if (!extension.empty() && extension.front() == '.') {
        extension.remove_prefix(1);
    }
    for (const LibraryKindRow& row : library_kinds) {
        const std::string_view own = file == KindFile::data ? row.data_extension : row.name_extension;
        bool same = own.size() == extension.size();
        for (std::size_t i = 0; same && i < own.size(); ++i) {
            const char c = extension[i];
            same = (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) == own[i];
        }
        if (same) {
            return row.kind;
        }
    }
    return std::nullopt;
}

// The kind whose data file or name file takes that extension.
inline std::optional<LibraryKind> kind_of_either_file(std::string_view extension)
{
    const std::optional<LibraryKind> kind = kind_of_extension(extension, KindFile::data);
    return kind ? kind : kind_of_extension(extension, KindFile::names);
}

// The rows in the order a text lists them.
inline std::array<const LibraryKindRow*, library_kind_count> kinds_as_listed()
{
    std::array<const LibraryKindRow*, library_kind_count> rows{};
    for (const LibraryKindRow& row : library_kinds) {
        rows[static_cast<std::size_t>(row.listed)] = &row;
    }
    return rows;
}

// The kinds' extensions in a list for a text: each between before and after, joined by ", " and
// the last by last ("a, b or c"). In the order listed, or with tried, in the order tried.
inline std::string kinds_text(KindFile file, const std::string& before = "", const std::string& last = " or ",
                              bool tried = false)
{
    std::string text;
    const auto listed = kinds_as_listed();
    for (std::size_t i = 0; i < library_kind_count; ++i) {
        const LibraryKindRow& row = tried ? library_kinds[i] : *listed[i];
        text += (i == 0 ? "" : i + 1 == library_kind_count ? last : ", ") + before +
                (file == KindFile::data ? row.data_extension : row.name_extension);
    }
    return text;
}

// The table as JSON, for the page: [{"data":"POG","names":"PNM","listed":1}, ...] in the order
// tried, each with its place in a list.
inline std::string library_kinds_json()
{
    std::string json = "[";
    for (const LibraryKindRow& row : library_kinds) {
        json += std::string(json.size() > 1 ? "," : "") + "{\"data\":\"" + row.data_extension + "\",\"names\":\"" +
                row.name_extension + "\",\"listed\":" + std::to_string(row.listed) + "}";
    }
    return json + "]";
}
