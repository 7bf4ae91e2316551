// Reading a clip library record by record: a clip's name, its head (SHP only), its rows and its tail.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "clip.h"
#include "clip_error.h"

// The outcome of each read of a clip.
enum class ClipRead {
    ok,
    end,      // the end of a file: the library starts over
    damaged,  // a record cut short, a head that cannot be a clip, or a read error: see damage()
};

class ClipReader {
public:
    ClipReader() = default;
    ~ClipReader() { close(); }
    ClipReader(const ClipReader&) = delete;
    ClipReader& operator=(const ClipReader&) = delete;

    // Takes over the two open files of a library of the given kind, at their start (a POG file's
    // head is passed over unseen), and closes them when done. Forgets any earlier damage.
    void start(std::FILE* data_file, std::FILE* name_file, LibraryKind kind);
    void close();
    LibraryKind kind() const { return kind_; }

    // One whole clip: name, head, rows (expanded into the clip's image) and tail.
    ClipRead read_clip(Clip& clip);

    // The same in its steps, for a reader that does something with each row as it comes.
    // Reads the next name record into name (clip_name_size bytes) and trims it.
    ClipRead read_name(char* name);
    // SHP only: reads the record head into geometry. Other kinds read nothing and return ok.
    // Zero bytes where a head belongs, with nothing but zeros after them, are the padding that fills
    // the data file to a whole disk record: the end of the library. A head whose data row bytes lie
    // outside 1 to 12, or whose rows or width are negative, is damage and leaves geometry as it was.
    ClipRead read_head(ClipGeometry& geometry);
    // Reads the next geometry.data_row_bytes bytes of the data file into row (data_row_buffer_size).
    ClipRead read_row(const ClipGeometry& geometry, std::uint8_t* row);
    // SHP only: reads the byte that ends the record. Other kinds read nothing and return ok.
    ClipRead read_tail();

    // The bytes the last reads took as they stand: the name record, an SHP head and its end byte.
    const std::uint8_t* last_name_record() const { return name_record_; }
    const std::uint8_t* last_head() const { return head_; }
    std::uint8_t last_tail() const { return tail_; }

    // What was wrong when a read gave ClipRead::damaged: the error, and the whole reason in words.
    ClipError error() const { return error_; }
    const std::string& damage() const { return damage_; }

private:
    ClipRead report(ClipError error, const std::string& detail = "");
    ClipRead read_data(std::uint8_t* into, std::size_t count);
    bool rest_is_padding();

    std::FILE* data_ = nullptr;
    std::FILE* names_ = nullptr;
    LibraryKind kind_ = LibraryKind::DAT;
    ClipError error_ = ClipError::none;
    std::string damage_;
    std::uint8_t name_record_[name_record_size] = {};
    std::uint8_t head_[shp_head_size] = {};
    std::uint8_t tail_ = 0;
};
