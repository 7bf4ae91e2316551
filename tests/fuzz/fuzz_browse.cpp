// Fuzz target: the whole browse loop on a scripted keyboard, every file it saves checked against the
// clip on show.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "backend.h"
#include "browse_loop.h"
#include "clip_image.h"
#include "clip_library.h"
#include "fuzz_support.h"
#include "key_script.h"
#include "pc.h"

namespace {

using fuzz::Bytes;

// Both are set once in LLVMFuzzerInitialize and shared by every run. The output folder has to be
// empty again after each key's check, because the checks count the files in it.
std::string library_folder;
std::string output_folder;

constexpr int bits_per_byte = 8;
constexpr std::size_t pcx_header_bytes = 128;
// 7 header bytes, 2000 cells of two bytes each and one end-of-file byte: 7 + 4000 + 1.
constexpr std::size_t bsv_file_bytes = 4008;
constexpr std::size_t text_cells = 2000;
constexpr std::uint8_t bsv_attribute = 0x1F;
constexpr std::size_t longest_output_base = 8;

// The low byte comes first, so 00 B8 gives B800. Nothing here tests the length: the callers check
// the file's size before they read a word.
std::uint16_t word_at(const Bytes& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::size_t clip_size()
{
    return static_cast<std::size_t>(clip_geometry.rows) * static_cast<std::size_t>(clip_geometry.image_row_bytes);
}

// The clip on show is on the screen: each of its rows at raster 40 + r, byte column screen_column.
void check_clip_on_screen()
{
    // A key may be asked for only while a clip is on show, and the comparison below reads through
    // this pointer.
    FUZZ_CHECK(image_buffer != nullptr, "a key was read without an image buffer");
    const auto row_bytes = static_cast<std::size_t>(clip_geometry.image_row_bytes);
    for (int r = 0; r < clip_geometry.rows; ++r) {
        // CGA memory keeps even and odd rasters in separate banks, so neighbouring rows do not
        // follow each other and each row's start is worked out anew.
        const std::size_t start = raster_offset(clip_first_raster + r) + static_cast<std::size_t>(clip_geometry.screen_column);
        FUZZ_CHECK(std::equal(image_buffer + static_cast<std::size_t>(r) * row_bytes,
                              image_buffer + static_cast<std::size_t>(r + 1) * row_bytes,
                              frame_buffer.begin() + static_cast<std::ptrdiff_t>(start)),
                   "image row " + std::to_string(r) + " is not the one on the screen");
    }
}

// The file is two words, the row's width in bits and the rows, then the image as it lies in
// image_buffer. A clip of 22 row bytes and 52 rows gives 176, 52 and 4 + 1144 = 1148 bytes.
void check_c_picture(const Bytes& file)
{
    const std::size_t size = clip_size();
    FUZZ_CHECK(file.size() == 4 + size, "a C picture of the wrong length");
    FUZZ_CHECK(word_at(file, 0) == clip_geometry.image_row_bytes * bits_per_byte, "a C picture's width is wrong");
    FUZZ_CHECK(word_at(file, 2) == clip_geometry.rows, "a C picture's height is wrong");
    FUZZ_CHECK(std::equal(file.begin() + 4, file.end(), image_buffer), "a C picture's image is not the clip's");
}

// A BASIC picture is the C picture with 7 header bytes before it and one byte after, hence 7 + 4 +
// 1 = 12 over the image. For an image of 1144 bytes the file has 1156, and its length word says
// 1148.
void check_basic_picture(const Bytes& file)
{
    const std::size_t size = clip_size();
    FUZZ_CHECK(file.size() == 12 + size, "a BASIC picture of the wrong length");
    FUZZ_CHECK(file[0] == 0xFD && word_at(file, 1) == 0xB800 && word_at(file, 3) == 0, "a bad BSAVE header");
    FUZZ_CHECK(word_at(file, 5) == size + 4, "a BSAVE length that is not the picture's");
    FUZZ_CHECK(file.back() == 0x1A, "a BASIC picture without its end-of-file byte");
    check_c_picture(Bytes(file.begin() + 7, file.end() - 1));
}

// Decodes the runs of one PCX scan line of row_bytes bytes from at; false when they do not make
// exactly one line.
bool decode_pcx_line(const Bytes& file, std::size_t& at, std::size_t row_bytes, Bytes& line)
{
    // The caller uses the same buffer for each row, so the row before has to go first.
    line.clear();
    while (line.size() < row_bytes) {
        if (at >= file.size()) {
            return false;
        }
        const std::uint8_t byte = file[at++];
        // A byte without both top bits set stands for itself. Otherwise its low six bits count how
        // often the next byte is repeated: C5 FF is five bytes of FF, and a single FF has to be
        // stored as C1 FF.
        if ((byte & 0xC0) != 0xC0) {
            line.push_back(byte);
            continue;
        }
        const std::size_t count = byte & 0x3F;
        // A count of 0 makes no bytes, and a count at the very end of the file has nothing to
        // repeat.
        if (count == 0 || at >= file.size()) {
            return false;
        }
        line.insert(line.end(), count, file[at++]);
    }
    // A run may not cross into the next line: with 20 of 22 bytes filled, a run of 5 makes 25 and
    // is refused.
    return line.size() == row_bytes;
}

void check_pcx(const Bytes& file)
{
    const auto rows = static_cast<std::size_t>(clip_geometry.rows);
    const auto row_bytes = static_cast<std::size_t>(clip_geometry.image_row_bytes);
    FUZZ_CHECK(file.size() >= pcx_header_bytes, "a PCX file shorter than its header");
    FUZZ_CHECK(file[0] == 0x0A && file[1] == 3 && file[2] == 1 && file[3] == 1, "a PCX header that does not start 0A 03 01 01");
    FUZZ_CHECK(word_at(file, 4) == 0 && word_at(file, 6) == 0, "a PCX window that does not start at 0, 0");
    // The window's last column and row are inclusive: 22 row bytes and 52 rows give 175 and 51.
    // The cast brings rows - 1 to 16 bits, so a clip of 0 rows is expected to hold FFFF.
    FUZZ_CHECK(word_at(file, 8) == row_bytes * 8 - 1 && word_at(file, 10) == static_cast<std::uint16_t>(rows - 1),
               "a PCX window that is not the clip's");
    FUZZ_CHECK(word_at(file, 12) == row_bytes * 8 && word_at(file, 14) == rows, "PCX resolutions that are not the clip's size");
    FUZZ_CHECK(file[65] == 1 && word_at(file, 66) == row_bytes, "a PCX file that is not one plane of the clip's row bytes");
    // Byte 67, the high half of the row bytes word at 66, is not left out, so that word has to
    // stay below 256.
    for (std::size_t i = 16; i < pcx_header_bytes; ++i) {
        if (i != 65 && i != 66) {
            FUZZ_CHECK(file[i] == 0, "PCX header byte " + std::to_string(i) + " is not 0");
        }
    }
    // The packed rows differ in length, so decode_pcx_line moves this position on from row to row.
    // After the last row it must stand exactly at the end of the file.
    std::size_t at = pcx_header_bytes;
    Bytes line;
    for (std::size_t r = 0; r < rows; ++r) {
        FUZZ_CHECK(decode_pcx_line(file, at, row_bytes, line), "PCX row " + std::to_string(r) + " does not decode to one line");
        FUZZ_CHECK(std::equal(line.begin(), line.end(), image_buffer + r * row_bytes), "PCX row " + std::to_string(r) + " is not the clip's");
    }
    FUZZ_CHECK(at == file.size(), "bytes after the last PCX row");
}

void check_bsv(const Bytes& file)
{
    FUZZ_CHECK(file.size() == bsv_file_bytes, "a text screen file that is not 4008 bytes");
    FUZZ_CHECK(file[0] == 0xFD && word_at(file, 1) == 0xB800 && word_at(file, 3) == 0 && word_at(file, 5) == 4000,
               "a text screen file without its BSAVE header");
    FUZZ_CHECK(file.back() == 0x1A, "a text screen file without its end-of-file byte");
    // What the cells show is compared for this size alone; with other sizes the header, the
    // attributes and the choice of characters are still checked.
    const bool standard = clip_geometry.rows == 52 && clip_geometry.image_row_bytes == 22;
    for (std::size_t cell = 0; cell < text_cells; ++cell) {
        const std::uint8_t character = file[7 + 2 * cell];
        FUZZ_CHECK(file[8 + 2 * cell] == bsv_attribute, "a text cell whose attribute is not 1F");
        // One cell shows two pixels, one above the other, and these codes are its four states:
        // blank, full block, upper half and lower half.
        FUZZ_CHECK(character == 0x20 || character == 0xDB || character == 0xDF || character == 0xDC,
                   "a text cell that is no block character");
        if (standard) {
            // The middle 80 x 50 pixels of the 88 x 52 clip: cell (row, column) shows pixel column
            // 4 + column of image rows 1 + 2 row (upper half) and 2 + 2 row (lower half).
            const std::size_t row = cell / 80;
            const std::size_t column = cell % 80;
            auto ink = [](std::size_t y, std::size_t x) {
                // Four pixels share a byte, two bits each, with the leftmost in the top bits.
                // Pixel 5 is in byte 1, shifted down by 4.
                const std::uint8_t byte = image_buffer[y * 22 + x / 4];
                return (byte >> (6 - 2 * (x % 4)) & 3) == pixel_ink;
            };
            // Cell 81 is row 1, column 1, so it shows pixel column 5 of image rows 3 and 4.
            const bool upper = ink(1 + 2 * row, 4 + column);
            const bool lower = ink(2 + 2 * row, 4 + column);
            const std::uint8_t expected = upper && lower ? 0xDB : upper ? 0xDF : lower ? 0xDC : 0x20;
            FUZZ_CHECK(character == expected, "text cell " + std::to_string(cell) + " does not show its two pixels");
        }
    }
}

// wait_key expects one file after these letters, small or capital, and none after any other key,
// so the list has to agree with the save keys of the browse loop.
bool is_save_key(int code)
{
    const int capital = code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
    return capital == 'B' || capital == 'C' || capital == 'P' || capital == 'T';
}

// Checks the one file that the save hotkey just wrote, then removes it.
void check_saved_file(int key)
{
    // The key has already passed is_save_key, so a code from 'a' up is a small letter.
    const int capital = key >= 'a' ? key - 'a' + 'A' : key;
    const std::vector<std::string> files = fuzz::files_in(output_folder);
    if (capital == 'P' && clip_geometry.image_row_bytes < 1) {
        // A PCX line needs one byte at least: no file is written for a clip narrower than that.
        FUZZ_CHECK(files.empty(), "a PCX file for a clip of no row bytes");
        return;
    }
    FUZZ_CHECK(files.size() == 1, "a save left " + std::to_string(files.size()) + " files");
    const std::string& name = files.front();
    const std::string extension = capital == 'P' ? ".PCX" : capital == 'T' ? ".BSV" : ".PIC";
    // The length is tested first because substr would throw if the position, size less 4, wrapped
    // round on a shorter name.
    FUZZ_CHECK(name.size() >= 4 && name.size() <= longest_output_base + 4 && name.substr(name.size() - 4) == extension,
               "a saved file named " + name);
    const std::string path = output_folder + "/" + name;
    const Bytes file = fuzz::read_bytes(path);
    switch (capital) {
    case 'B':
        check_basic_picture(file);
        break;
    case 'C':
        check_c_picture(file);
        break;
    case 'P':
        check_pcx(file);
        break;
    default:
        check_bsv(file);
        break;
    }
    // The next key's check counts files from an empty folder, so this one must not be left in it.
    fuzz::remove_file(path);
}

// The keyboard of the run: the keys of the input, then ESC. Each key it gives has a clip on show,
// and the key before it, when it saved, has left exactly its file.
class CheckingBackend : public DisplayBackend {
public:
    void set_mode(std::uint8_t) override {}
    void present(const std::uint8_t*, const Palette&) override {}
    // A key is always ready, since wait_key goes on giving ESC once the script is used up.
    bool key_waiting(int) override { return true; }

    KeyStroke wait_key() override
    {
        // The checks run before a new key is given out. By then the loop has dealt with the key
        // before, and the clip it saved is still the one on show.
        check_clip_on_screen();
        if (last_saved_ >= 0) {
            check_saved_file(last_saved_);
        } else {
            FUZZ_CHECK(fuzz::files_in(output_folder).empty(), "a file was written by a key that saves nothing");
        }
        const KeyStroke key = next_ < keys_.size() ? keys_[next_++] : KeyStroke::character(key_esc);
        // Extended keys are left out because their codes overlap the letters: extended code 80 is
        // the Down arrow, not P.
        last_saved_ = !key.is_extended() && is_save_key(key.code) ? key.code : -1;
        ++keys_read_;
        return key;
    }

    // last_saved_ is reset too, or a save key that ended one input would ask for a file at the
    // first key of the next.
    void start(std::vector<KeyStroke> keys)
    {
        keys_ = std::move(keys);
        next_ = 0;
        last_saved_ = -1;
        keys_read_ = 0;
    }

    std::size_t keys_read() const { return keys_read_; }

private:
    std::vector<KeyStroke> keys_;
    std::size_t next_ = 0;
    int last_saved_ = -1;
    std::size_t keys_read_ = 0;
};

// A plain pointer that owns nothing. It is taken before the backend is moved into start_headless,
// and serves to load each run's keys and read their count.
CheckingBackend* keyboard = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string folder = fuzz::make_scratch_folder("fuzz_browse");
    library_folder = folder + "/lib";
    output_folder = folder + "/out";
    FUZZ_CHECK(mkdir(library_folder.c_str(), 0755) == 0 && mkdir(output_folder.c_str(), 0755) == 0, "no folders");
    fuzz::silence_standard_output();

    auto backend = std::make_unique<CheckingBackend>();
    keyboard = backend.get();
    fuzz::start_headless("artsplit", std::move(backend));
    return 0;
}

// The input: a count of key codes, the codes (read_key's codes: a 0 and the code after it are an
// extended key), then the library as fuzz::split_library_input takes it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The count is cut to the bytes that follow it: an input of 5 bytes starting with 200 gives 4
    // keys and an empty library. An empty input gives no keys.
    const std::size_t key_count = size > 0 ? std::min<std::size_t>(data[0], size - 1) : 0;
    // With no input there is no count byte to step over, so the offset is 0 and not 1, which keeps
    // the range inside the data.
    const std::vector<std::uint8_t> codes(data + std::min<std::size_t>(size, 1), data + std::min<std::size_t>(size, 1) + key_count);
    const std::size_t library_start = std::min(size, 1 + key_count);
    fuzz::write_library(library_folder, fuzz::split_library_input(data + library_start, size - library_start));
    for (const std::string& name : fuzz::files_in(output_folder)) {
        fuzz::remove_file(output_folder + "/" + name);
    }

    // The script has to be in place before browse_library runs, as wait_key takes its keys from
    // it.
    keyboard->start(keystrokes_from_codes(codes));
    bios_set_mode(mode_cga_320x200);
    // The clips are saved in the current folder: the output folder for the time of the run only, so
    // that libFuzzer's own files land where it was started.
    const fuzz::CurrentFolder in_output(output_folder);
    // Counted after in_output is made, so that whatever it holds open is in both counts.
    const int handles_before = fuzz::open_handle_count();
    // The path starts from the output folder, now the current one, beside which the library folder
    // lies.
    const std::int16_t result = browse_library("../lib/L.DAT");

    FUZZ_CHECK(result == browse_done || result == browse_no_clip, "browse_library gave " + std::to_string(result));
    if (result == browse_no_clip) {
        FUZZ_CHECK(keyboard->keys_read() == 0, "a library that showed a clip was given up");
        FUZZ_CHECK(no_clip_reason()[0] != '\0', "a library given up without a reason");
    } else {
        FUZZ_CHECK(keyboard->keys_read() > 0, "the loop ended by ESC without reading it");
    }
    // The last key has no further wait_key to check what it did, so a file written on the way out
    // is caught here.
    FUZZ_CHECK(fuzz::files_in(output_folder).empty(), "a file was written after the last key");
    FUZZ_CHECK(image_buffer == nullptr, "the image buffer outlived the browse loop");
    FUZZ_CHECK(fuzz::open_handle_count() == handles_before, "a file was left open");
    return 0;
}
