// The clip library reader: forms the six file names, opens the data file and its name file, and reads
// them record by record.
#include "clip_library.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dos_files.h"

ClipGeometry clip_geometry = standard_clip_geometry;
LibraryKind library_kind = LibraryKind::DAT;
char missing_name_file[file_name_size] = "";
char refused_data_file[file_name_size] = "";
std::uint8_t data_row_buffer[data_row_buffer_size];

namespace {

constexpr int shp_max_data_row_bytes = static_cast<int>(data_row_buffer_size);
constexpr int pixels_per_image_byte = 4;
constexpr int screen_centre_column = 40;

std::FILE* data_file = nullptr;
std::FILE* name_file = nullptr;

// What the last damaged read met; empty while the library reads cleanly.
std::string damage;

ClipRead report_damage(const std::string& what)
{
    damage = what;
    return ClipRead::damaged;
}

// Opens a library file as DOS would find it. errno holds the failure of this open when it fails.
std::FILE* open_library_file(const char* name)
{
    const std::string found = find_any_case(name);
    return open_for_reading(found.c_str());
}

// The outcome of a read of count bytes of a record: all of them, none at the end of the file
// (the end of the library), some of them (the record is cut short), or a read error.
enum class ReadOutcome { whole, none, part, error };

ReadOutcome read_bytes(std::FILE* file, void* into, std::size_t count, std::size_t& arrived, int& error)
{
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

std::string read_error(const char* which, int error)
{
    return std::string("the ") + which + " file cannot be read: " + std::strerror(error != 0 ? error : EIO);
}

bool all_zero(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

// True when nothing but zero bytes is left in the data file: the padding that fills a data file up
// to a whole number of disk records.
bool rest_is_padding()
{
    std::uint8_t chunk[128];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, data_file);
        if (!all_zero(chunk, got)) {
            return false;
        }
        if (got < sizeof chunk) {
            return std::ferror(data_file) == 0;
        }
    }
}

// The verdict on an SHP record head, one outcome for each field that cannot be.
enum class HeadCheck { fits, no_row_bytes, too_many_row_bytes, negative_rows, negative_width };

HeadCheck check_clip_head(std::int8_t row_bytes, std::int8_t rows, std::int8_t width)
{
    if (row_bytes < 1) {
        return HeadCheck::no_row_bytes;
    }
    if (row_bytes > shp_max_data_row_bytes) {
        return HeadCheck::too_many_row_bytes;
    }
    if (rows < 0) {
        return HeadCheck::negative_rows;
    }
    if (width < 0) {
        return HeadCheck::negative_width;
    }
    return HeadCheck::fits;
}

std::string describe_bad_head(HeadCheck check, std::int8_t row_bytes, std::int8_t rows, std::int8_t width)
{
    const std::string head = "a clip record head that cannot be a clip: ";
    switch (check) {
    case HeadCheck::no_row_bytes:
    case HeadCheck::too_many_row_bytes:
        return head + "data row bytes " + std::to_string(row_bytes) + " (1 to 12 fit)";
    case HeadCheck::negative_rows:
        return head + "rows " + std::to_string(rows);
    case HeadCheck::negative_width:
        return head + "width " + std::to_string(width);
    case HeadCheck::fits:
        break;
    }
    return head;
}

std::int8_t as_signed(std::uint8_t byte)
{
    return static_cast<std::int8_t>(byte);
}

// Reads one piece of a clip record (head, row or tail) from the data file.
ClipRead read_data(std::size_t count)
{
    std::size_t arrived = 0;
    int error = 0;
    switch (read_bytes(data_file, data_row_buffer, count, arrived, error)) {
    case ReadOutcome::whole:
        return ClipRead::ok;
    case ReadOutcome::none:
        return ClipRead::end;
    case ReadOutcome::part:
        return report_damage("the data file ends inside a clip");
    case ReadOutcome::error:
        break;
    }
    return report_damage(read_error("data", error));
}

// "%s.EXT" with the base name in the place of %s; the base name is at most 77 characters.
void form_file_name(char (&name)[file_name_size], const char* base, const char* extension)
{
    const std::size_t base_length = std::min(std::strlen(base), max_base_name_length);
    const std::size_t extension_length = std::strlen(extension);
    std::memcpy(name, base, base_length);
    std::memcpy(name + base_length, extension, extension_length);
    name[base_length + extension_length] = '\0';
}

}  // namespace

const char* library_damage()
{
    return damage.c_str();
}

bool form_base_name(const char* argument, char (&base)[file_name_size])
{
    if (argument == nullptr) {
        return false;
    }
    // The rule holds within the last part of the path: a dot in a folder's name is part of the
    // folder's name.
    const char* last_slash = std::strrchr(argument, '/');
    const std::size_t part = last_slash == nullptr ? 0 : static_cast<std::size_t>(last_slash - argument) + 1;
    std::size_t length = part;
    while (argument[length] != '\0' &&
           !(argument[length] == '.' && length > part && argument[length - 1] != '.')) {
        ++length;
    }
    if (length > max_base_name_length) {
        return false;
    }
    std::memcpy(base, argument, length);
    base[length] = '\0';
    return true;
}

bool form_library_names(const char* argument, LibraryNames& names)
{
    char base[file_name_size];
    if (!form_base_name(argument, base)) {
        return false;
    }
    form_file_name(names.dat, base, ".DAT");
    form_file_name(names.shp, base, ".SHP");
    form_file_name(names.pog, base, ".POG");
    form_file_name(names.sdr, base, ".SDR");
    form_file_name(names.nam, base, ".NAM");
    form_file_name(names.pnm, base, ".PNM");
    return true;
}

LibraryOpen open_clip_library(const LibraryNames& names)
{
    close_clip_library();
    damage.clear();
    refused_data_file[0] = '\0';

    // A data file that is there but is not a file to read is passed over as a missing one is; when
    // no data file opens, it is the one to name.
    auto open_data_file = [](const char* name) {
        std::FILE* file = open_library_file(name);
        if (file == nullptr && errno == error_not_regular_file && refused_data_file[0] == '\0') {
            std::snprintf(refused_data_file, file_name_size, "%s", name);
        }
        return file;
    };
    const char* name_file_name = nullptr;
    if ((data_file = open_data_file(names.pog)) != nullptr) {
        library_kind = LibraryKind::POG;
        name_file_name = names.pnm;
        // The head of a POG file is passed over unseen.
        (void)std::fread(data_row_buffer, 1, pog_head_size, data_file);
    } else if ((data_file = open_data_file(names.dat)) != nullptr) {
        library_kind = LibraryKind::DAT;
        name_file_name = names.nam;
    } else if ((data_file = open_data_file(names.shp)) != nullptr) {
        library_kind = LibraryKind::SHP;
        name_file_name = names.sdr;
    } else if (refused_data_file[0] != '\0') {
        errno = error_not_regular_file;
        return LibraryOpen::no_data_file;
    } else {
        return LibraryOpen::no_data_file;  // errno still holds the failed SHP open
    }
    if (library_kind != LibraryKind::SHP) {
        clip_geometry = standard_clip_geometry;
    }

    name_file = open_library_file(name_file_name);
    if (name_file == nullptr) {
        const int failure = errno;
        std::snprintf(missing_name_file, file_name_size, "%s", name_file_name);
        std::fclose(data_file);
        data_file = nullptr;
        errno = failure;
        return LibraryOpen::no_name_file;
    }
    return LibraryOpen::open;
}

ClipRead read_clip_name(char* name)
{
    if (name_file == nullptr) {
        return ClipRead::end;
    }
    std::size_t arrived = 0;
    int error = 0;
    switch (read_bytes(name_file, name, name_record_size, arrived, error)) {
    case ReadOutcome::whole:
        break;
    case ReadOutcome::none:
        return ClipRead::end;
    case ReadOutcome::part:
        return report_damage("the name file ends inside a name record");
    case ReadOutcome::error:
        return report_damage(read_error("name", error));
    }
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

ClipRead read_clip_head()
{
    if (library_kind != LibraryKind::SHP) {
        return ClipRead::ok;
    }
    if (data_file == nullptr) {
        return ClipRead::end;
    }
    std::size_t arrived = 0;
    int error = 0;
    switch (read_bytes(data_file, data_row_buffer, shp_head_size, arrived, error)) {
    case ReadOutcome::whole:
        break;
    case ReadOutcome::none:
        return ClipRead::end;
    case ReadOutcome::part:
        if (all_zero(data_row_buffer, arrived)) {
            return ClipRead::end;  // the padding after the last record
        }
        return report_damage("the data file ends inside a clip record head");
    case ReadOutcome::error:
        return report_damage(read_error("data", error));
    }

    if (all_zero(data_row_buffer, shp_head_size) && rest_is_padding()) {
        return ClipRead::end;
    }
    const std::int8_t row_bytes = as_signed(data_row_buffer[0]);
    const std::int8_t rows = as_signed(data_row_buffer[1]);
    const std::int8_t width = as_signed(data_row_buffer[2]);
    const HeadCheck check = check_clip_head(row_bytes, rows, width);
    if (check != HeadCheck::fits) {
        return report_damage(describe_bad_head(check, row_bytes, rows, width));
    }
    clip_geometry.data_row_bytes = row_bytes;
    clip_geometry.rows = rows;
    clip_geometry.image_row_bytes = static_cast<std::int16_t>(width / pixels_per_image_byte);
    clip_geometry.screen_column = static_cast<std::int16_t>(screen_centre_column - row_bytes);
    return ClipRead::ok;
}

ClipRead read_clip_row()
{
    if (data_file == nullptr) {
        return ClipRead::end;
    }
    const int row_bytes = clip_geometry.data_row_bytes;
    if (row_bytes < 1 || row_bytes > shp_max_data_row_bytes) {
        return report_damage("a clip row that does not fit the data row buffer");
    }
    return read_data(static_cast<std::size_t>(row_bytes));
}

ClipRead read_clip_tail()
{
    if (library_kind != LibraryKind::SHP) {
        return ClipRead::ok;
    }
    if (data_file == nullptr) {
        return ClipRead::end;
    }
    return read_data(1);
}

void close_clip_library()
{
    if (data_file != nullptr) {
        std::fclose(data_file);
        data_file = nullptr;
    }
    if (name_file != nullptr) {
        std::fclose(name_file);
        name_file = nullptr;
    }
}
