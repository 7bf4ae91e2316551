// Reading a clip library record by record, each record's head checked before any of it is used.
#include "clip_reader.h"

#include "library_kinds.h"
#include "pc_layout.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Reads a library's data file and name file in step, one clip at a time, through C streams that
// the reader owns from start() to close(). For each clip read_clip takes the name, the head, every
// row and the tail; a caller using the steps itself must keep that order, as each read moves a
// file position on. The low-level reads sort their outcome into whole, none, part or error, which
// the methods turn into ok, end or damaged. Damage goes through report, which keeps the error and
// its text for the caller.
constexpr int shp_max_data_row_bytes = static_cast<int>(data_row_buffer_size);
constexpr int screen_centre_column = static_cast<int>(raster_bytes / 2);  // the middle of a raster, in bytes

// The outcome of a read of count bytes of a record: all of them, none at the end of the file
// (the end of the library), some of them (the record is cut short), or a read error.
enum class ReadOutcome { whole, none, part, error };

ReadOutcome read_bytes(std::FILE* file, void* into, std::size_t count, std::size_t& arrived, int& error)
{
    // Cleared first so that a value left by some earlier call is not taken for the reason of this
    // read, and saved straight after fread before another call can change it.
    errno = 0;
    arrived = std::fread(into, 1, count, file);
    error = errno;
    if (arrived == count) {
        return ReadOutcome::whole;
    }
    if (std::ferror(file) != 0) {
        return ReadOutcome::error;
    }
    return arrived == 0 ? ReadOutcome::none : ReadOutcome::part;
}

// strerror_r's words in either of its forms: the GNU one hands back the words (in the buffer or not),
// the POSIX one fills the buffer.
[[maybe_unused]] const char* error_words(const char* words, const char*)
{
    return words;
}

[[maybe_unused]] const char* error_words(int failed, const char* buffer)
{
    return failed == 0 || buffer[0] != '\0' ? buffer : "Unknown error";
}

// ": " and the system's words for error (EIO for none), as strerror words them; strerror itself is
// not called, for the clips are read by several threads at once.
std::string system_reason(int error)
{
    char buffer[128] = {};
    return std::string(": ") + error_words(strerror_r(error != 0 ? error : EIO, buffer, sizeof buffer), buffer);
}

bool all_zero(const std::uint8_t* bytes, std::size_t count)
{
    // A count of 0 gives true, which rest_is_padding relies on when the file ends right after a
    // head or a full chunk.
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

// The verdict on an SHP record head, one outcome for each field that cannot be.
ClipError check_clip_head(std::int8_t row_bytes, std::int8_t rows, std::int8_t width)
{
    // The first bad field decides the error. Zero rows or zero width pass, and give a clip with an
    // empty image.
    if (row_bytes < 1 || row_bytes > shp_max_data_row_bytes) {
        return ClipError::head_row_bytes;
    }
    if (rows < 0) {
        return ClipError::head_rows;
    }
    if (width < 0) {
        return ClipError::head_width;
    }
    return ClipError::none;
}

std::string bad_head_detail(ClipError check, std::int8_t row_bytes, std::int8_t rows, std::int8_t width)
{
    switch (check) {
    case ClipError::head_row_bytes:
        return ": data row bytes " + std::to_string(row_bytes) + " (1 to 12 fit)";
    case ClipError::head_rows:
        return ": rows " + std::to_string(rows);
    case ClipError::head_width:
        return ": width " + std::to_string(width);
    default:
        return "";
    }
}

std::int8_t as_signed(std::uint8_t byte)
{
    // Head bytes are signed: 127 stays 127, but 0xFF becomes -1 and is refused by check_clip_head.
    return static_cast<std::int8_t>(byte);
}

}  // namespace

void ClipReader::start(std::FILE* data_file, std::FILE* name_file, LibraryKind kind)
{
    close();
    data_ = data_file;
    names_ = name_file;
    kind_ = kind;
    error_ = ClipError::none;
    damage_.clear();
    if (kind_row(kind_).file_head_size > 0 && data_ != nullptr) {
        std::uint8_t head[most_file_head_size];
        (void)std::fread(head, 1, kind_row(kind_).file_head_size, data_);  // a POG file's head is passed over unseen
    }
}

void ClipReader::close()
{
    // Null pointers after closing keep the destructor from closing a file twice, and make
    // read_name and read_row return end.
    if (data_ != nullptr) {
        std::fclose(data_);
        data_ = nullptr;
    }
    if (names_ != nullptr) {
        std::fclose(names_);
        names_ = nullptr;
    }
}

ClipRead ClipReader::report(ClipError error, const std::string& detail)
{
    error_ = error;
    damage_ = clip_error_message(error) + detail;
    return ClipRead::damaged;
}

// True when nothing but zero bytes is left in the data file: the padding that fills a data file up
// to a whole number of disk records.
bool ClipReader::rest_is_padding()
{
    std::uint8_t chunk[128];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, data_);
        if (!all_zero(chunk, got)) {
            return false;
        }
        // A short chunk means the end of the file or a read error, and only the end counts as
        // padding.
        if (got < sizeof chunk) {
            return std::ferror(data_) == 0;
        }
    }
}

// Reads one piece of a clip record (a row or the tail) from the data file.
ClipRead ClipReader::read_data(std::uint8_t* into, std::size_t count)
{
    std::size_t arrived = 0;
    int error = 0;
    switch (read_bytes(data_, into, count, arrived, error)) {
    case ReadOutcome::whole:
        return ClipRead::ok;
    // A file that stops exactly between two pieces gives end; one that stops inside a piece is
    // reported as cut short.
    case ReadOutcome::none:
        return ClipRead::end;
    case ReadOutcome::part:
        return report(ClipError::record_cut_short);
    case ReadOutcome::error:
        break;
    }
    return report(ClipError::data_file_unreadable, system_reason(error));
}

ClipRead ClipReader::read_name(char* name)
{
    if (names_ == nullptr) {
        return ClipRead::end;
    }
    std::size_t arrived = 0;
    int error = 0;
    switch (read_bytes(names_, name, name_record_size, arrived, error)) {
    case ReadOutcome::whole:
        break;
    case ReadOutcome::none:
        return ClipRead::end;
    case ReadOutcome::part:
        return report(ClipError::name_record_cut_short);
    case ReadOutcome::error:
        return report(ClipError::name_file_unreadable, system_reason(error));
    }
    // Saved before trimming, so that last_name_record gives the record with its own padding.
    std::memcpy(name_record_, name, name_record_size);
    name[name_record_size] = '\0';
    // Trailing blanks and NULs go; the first character always stays.
    for (std::size_t i = name_record_size - 1; i >= 1; --i) {
        if (name[i] != ' ' && name[i] != '\0') {
            break;
        }
        name[i] = '\0';
    }
    return ClipRead::ok;
}

ClipRead ClipReader::read_head(ClipGeometry& geometry)
{
    if (kind_row(kind_).standard_clips) {
        return ClipRead::ok;
    }
    if (data_ == nullptr) {
        return ClipRead::end;
    }
    std::uint8_t head[shp_head_size];
    std::size_t arrived = 0;
    int error = 0;
    switch (read_bytes(data_, head, shp_head_size, arrived, error)) {
    case ReadOutcome::whole:
        break;
    case ReadOutcome::none:
        return ClipRead::end;
    case ReadOutcome::part:
        if (all_zero(head, arrived)) {
            return ClipRead::end;  // the padding after the last record
        }
        return report(ClipError::head_cut_short);
    case ReadOutcome::error:
        return report(ClipError::data_file_unreadable, system_reason(error));
    }

    if (all_zero(head, shp_head_size) && rest_is_padding()) {
        return ClipRead::end;
    }
    std::memcpy(head_, head, shp_head_size);
    const std::int8_t row_bytes = as_signed(head[0]);
    const std::int8_t rows = as_signed(head[1]);
    const std::int8_t width = as_signed(head[2]);
    const ClipError check = check_clip_head(row_bytes, rows, width);
    if (check != ClipError::none) {
        return report(check, bad_head_detail(check, row_bytes, rows, width));
    }
    geometry.data_row_bytes = row_bytes;
    geometry.rows = rows;
    geometry.image_row_bytes = static_cast<std::int16_t>(width / image_pixels_per_byte);
    geometry.screen_column = static_cast<std::int16_t>(screen_centre_column - row_bytes);
    return ClipRead::ok;
}

ClipRead ClipReader::read_row(const ClipGeometry& geometry, std::uint8_t* row)
{
    if (data_ == nullptr) {
        return ClipRead::end;
    }
    const int row_bytes = geometry.data_row_bytes;
    // The geometry comes from the caller, so it is checked again here: more than 12 bytes would
    // run past the row buffer.
    if (row_bytes < 1 || row_bytes > shp_max_data_row_bytes) {
        return report(ClipError::row_too_wide);
    }
    return read_data(row, static_cast<std::size_t>(row_bytes));
}

ClipRead ClipReader::read_tail()
{
    if (kind_row(kind_).record_tail_size == 0) {
        return ClipRead::ok;
    }
    if (data_ == nullptr) {
        return ClipRead::end;
    }
    return read_data(&tail_, 1);
}

ClipRead ClipReader::read_clip(Clip& clip)
{
    char name[clip_name_size];
    ClipRead read = read_name(name);
    if (read != ClipRead::ok) {
        return read;
    }
    clip.name = name;
    if (kind_row(kind_).standard_clips) {
        clip.geometry = standard_clip_geometry;
    }
    if ((read = read_head(clip.geometry)) != ClipRead::ok) {
        return read;
    }
    const auto rows = static_cast<std::size_t>(clip.geometry.rows > 0 ? clip.geometry.rows : 0);
    const auto row_length = static_cast<std::size_t>(clip.image_row_bytes());
    const std::size_t size = std::min(rows * row_length, image_buffer_size);
    clip.image.assign(size, 0);
    const auto data_bytes = static_cast<std::size_t>(clip.geometry.data_row_bytes);
    std::uint8_t row[data_row_buffer_size];
    for (std::size_t r = 0; r < rows; ++r) {
        if ((read = read_row(clip.geometry, row)) != ClipRead::ok) {
            return read;
        }
        const std::size_t start = std::min(r * row_length, size);
        expand_data_row(row, std::min(data_bytes, data_row_buffer_size), clip.image.data() + start, row_length,
                        size - start);
    }
    return read_tail();
}
