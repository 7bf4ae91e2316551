// Reading PNG and netpbm pictures into grey levels.
#include "image_reader.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "dos_files.h"

namespace {

std::string size_text(long long width, long long height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// The verdict on a picture's size, before any pixel is read: empty when it may be read.
std::string check_size(long long width, long long height)
{
    if (width < 1 || height < 1) {
        return size_text(width, height) + ": a picture needs one pixel at least each way";
    }
    // The side tests come first so that the product is worked out for sides of at most 16384,
    // where it cannot overflow; two 32-bit sizes from a PNG head could. The area has its own
    // limit: 16384 x 1024 is just taken, 16384 x 1025 is refused.
    if (width > most_picture_side || height > most_picture_side || width * height > most_picture_pixels) {
        return size_text(width, height) + ": more than " + std::to_string(most_picture_side) +
               " pixels a side or " + std::to_string(most_picture_pixels) + " in all";
    }
    return "";
}

// Mixes by alpha out of 255, with 127 added so that the division rounds to the nearest level. Grey
// 100 at alpha 128 over white: (12800 + 32385 + 127) / 255 = 177; over black it is 50. Alpha 255
// gives the grey itself, alpha 0 the background.
std::uint8_t over_background(unsigned grey, unsigned alpha, bool black_background)
{
    const unsigned background = black_background ? 0 : 255;
    return static_cast<std::uint8_t>((grey * alpha + background * (255 - alpha) + 127) / 255);
}

// A PNG file's size as its head (the IHDR chunk, first after the signature) gives it, 32 bits
// each, big-endian; false when the file does not begin so.
bool png_head_size(const std::vector<std::uint8_t>& bytes, long long& width, long long& height)
{
    constexpr std::size_t chunk_type_at = 12;  // after the signature and the chunk's length
    constexpr std::size_t width_at = 16;
    constexpr std::size_t height_at = 20;
    // The length is tested first, so neither the compare nor the two reads below can pass the end
    // of a short file.
    if (bytes.size() < height_at + 4 || std::memcmp(bytes.data() + chunk_type_at, "IHDR", 4) != 0) {
        return false;
    }
    auto u32 = [&bytes](std::size_t at) {
        // The top byte is widened before its shift: as an int, a byte of 0x80 or more shifted by
        // 24 would run into the sign.
        return static_cast<long long>(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
    };
    width = u32(width_at);
    height = u32(height_at);
    return true;
}

// Fills picture after libpng has decoded the whole file, so a failure on the way leaves it as it
// came.
bool read_png(const std::vector<std::uint8_t>& bytes, bool black_background, GreyPicture& picture, std::string& why)
{
    // The size is judged by our own rule before libpng sees the head, which refuses some sizes
    // (none, or more than it takes) without naming them.
    long long head_width = 0;
    long long head_height = 0;
    if (png_head_size(bytes, head_width, head_height)) {
        why = check_size(head_width, head_height);
        if (!why.empty()) {
            return false;
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        why = std::string("not a PNG file that can be read: ") + image.message;
        return false;
    }
    // Asked again of the size libpng found, since the first check is skipped when the head is not
    // where png_head_size looks. It must pass before the pixel buffer is sized from it.
    why = check_size(image.width, image.height);
    if (!why.empty()) {
        // A read that has begun holds libpng's own memory until it is finished or freed, so
        // leaving here has to free it.
        png_image_free(&image);
        return false;
    }
    // Grey and alpha, one byte each, whatever the file holds. It is set before PNG_IMAGE_SIZE,
    // which counts by the format, and it is why pixel i lies at 2 * i and its alpha at 2 * i + 1.
    image.format = PNG_FORMAT_GA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        why = std::string("a damaged PNG file: ") + image.message;
        png_image_free(&image);
        return false;
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.grey.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (std::size_t i = 0; i < picture.grey.size(); ++i) {
        picture.grey[i] = over_background(pixels[2 * i], pixels[2 * i + 1], black_background);
    }
    return true;
}

// A netpbm file read field by field: magic, width, height, the largest value, then the samples.
class NetpbmReader {
public:
    // Keeps a reference, so the bytes must outlive the reader. read looks at the second byte
    // unasked: the caller has already seen 'P' and a digit from 1 to 6.
    explicit NetpbmReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    // Reads the head with number, then takes the samples in file order through sample; both move
    // at_ on, so the order of calls is the order of the file. Pixels go into picture as they come,
    // and a failure midway leaves it part filled for read_picture to clear.
    bool read(GreyPicture& picture, std::string& why)
    {
        const char type = static_cast<char>(bytes_[1]);
        at_ = 2;
        const bool bitmap = type == '1' || type == '4';
        // Types 1 to 3 are plain text, 4 to 6 the same three kinds raw: '5' is raw with one
        // channel and a largest value.
        const bool raw = type >= '4';
        const int channels = (type == '3' || type == '6') ? 3 : 1;
        long long width = 0;
        long long height = 0;
        // A bitmap's head has no largest value; 1 stands in for it and passes the range check
        // below.
        long long most = 1;
        if (!number(width) || !number(height) || (!bitmap && !number(most))) {
            why = "a netpbm file whose head is cut short or damaged";
            return false;
        }
        why = check_size(width, height);
        if (!why.empty()) {
            return false;
        }
        picture_rows_ = height;
        // At least 1, because the scaling below divides by it; at most 65535, because a raw sample
        // is read from two bytes at most.
        if (most < 1 || most > 65535) {
            why = "a netpbm file whose largest value is " + std::to_string(most) + " (1 to 65535 fit)";
            return false;
        }
        if (raw) {
            // One byte and not a run of white space: the first sample may itself have the value of
            // a blank, a line end or '#'.
            ++at_;  // the one white space after the head
        }
        picture.width = static_cast<int>(width);
        picture.height = static_cast<int>(height);
        picture.grey.assign(static_cast<std::size_t>(width * height), 0);
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                long long value[3] = {};
                for (int c = 0; c < channels; ++c) {
                    const Sample read = sample(raw, bitmap, most, x, value[c]);
                    if (read != Sample::ok) {
                        why = sample_trouble(read, x, y, value[c], most);
                        return false;
                    }
                }
                // The weights add up to 1000, so equal red, green and blue keep their value; pure
                // red of 255 gives 76245 / 1000 = 76. This is done at the file's own depth, before
                // scaling.
                long long level = channels == 3 ? (299 * value[0] + 587 * value[1] + 114 * value[2]) / 1000 : value[0];
                if (bitmap) {
                    level = level != 0 ? 0 : 255;  // a set bit is black
                } else {
                    // Half of the largest value is added to round to the nearest level: 50 of 100
                    // gives (12750 + 50) / 100 = 128.
                    level = (level * 255 + most / 2) / most;
                }
                picture.grey[static_cast<std::size_t>(y) * picture.width + x] =
                    static_cast<std::uint8_t>(level > 255 ? 255 : level);
            }
            bit_ = 8;  // a raw bitmap row starts on a byte of its own
        }
        return true;
    }

private:
    enum class Sample { ok, cut_short, not_a_sample, above_most };

    // Turns a failed sample into words, counting rows and columns from 1. Being cut short is told
    // after the switch, by row alone; ok does not come here, as read calls this for failures.
    std::string sample_trouble(Sample read, int x, int y, long long value, long long most) const
    {
        const std::string where = "row " + std::to_string(y + 1) + ", column " + std::to_string(x + 1);
        switch (read) {
        case Sample::not_a_sample:
            return "a netpbm file whose sample at " + where + " is not " +
                   (static_cast<char>(bytes_[1]) == '1' ? "0 or 1" : "a number");
        case Sample::above_most:
            return "a netpbm file whose sample at " + where + " is " + std::to_string(value) +
                   ", above its largest value " + std::to_string(most);
        case Sample::cut_short:
        case Sample::ok:
            break;
        }
        return "a netpbm file cut short at row " + std::to_string(y + 1) + " of " + std::to_string(picture_rows_);
    }

    void skip_space()
    {
        while (at_ < bytes_.size()) {
            if (bytes_[at_] == '#') {
                // Stops at the line end without taking it; the next turn of the outer loop skips
                // it as white space.
                while (at_ < bytes_.size() && bytes_[at_] != '\n') {
                    ++at_;
                }
            } else if (std::isspace(bytes_[at_]) != 0) {
                ++at_;
            } else {
                break;
            }
        }
    }

    bool number(long long& value)
    {
        skip_space();
        value = 0;
        std::size_t digits = 0;
        while (at_ < bytes_.size() && bytes_[at_] >= '0' && bytes_[at_] <= '9') {
            // Nine digits at most, leading zeros counted, so that the value and the product of two
            // such numbers fit a long long.
            if (++digits > 9) {
                return false;
            }
            value = value * 10 + (bytes_[at_++] - '0');
        }
        return digits > 0;
    }

    // The next sample; a value above the largest is refused, as netpbm's own tools refuse it.
    Sample sample(bool raw, bool bitmap, long long most, int x, long long& value)
    {
        if (!raw) {
            // number skips space too, but the end of the file must be found here first, or a file
            // cut short would be told as a sample that is not a number.
            skip_space();
            if (at_ >= bytes_.size()) {
                return Sample::cut_short;
            }
            if (bitmap) {  // plain PBM: one digit a pixel, white space optional
                if (bytes_[at_] != '0' && bytes_[at_] != '1') {
                    return Sample::not_a_sample;
                }
                // One digit is taken and not a whole number, since "101" here is three pixels.
                value = bytes_[at_++] - '0';
                return Sample::ok;
            }
            if (!number(value)) {
                return Sample::not_a_sample;
            }
            return value <= most ? Sample::ok : Sample::above_most;
        }
        if (bitmap) {
            // A new byte is due at the start of a row or after eight bits. A row 10 pixels wide
            // takes two bytes, and the last six bits of the second are passed over.
            if (x == 0 || bit_ == 8) {
                if (at_ >= bytes_.size()) {
                    return Sample::cut_short;
                }
                byte_ = bytes_[at_++];
                bit_ = 0;
            }
            // The highest bit is the leftmost pixel: 0xA0 gives 1, 0, 1 and then zeros.
            value = (byte_ >> (7 - bit_++)) & 1;
            return Sample::ok;
        }
        const std::size_t size = most > 255 ? 2 : 1;
        // When the file ends right after the head's last digit, the step over the white space
        // leaves at_ one past the size. The unsigned subtraction then wraps to a huge number, and
        // the second test is what catches it.
        if (bytes_.size() - at_ < size || at_ > bytes_.size()) {
            return Sample::cut_short;
        }
        // Two-byte samples have the high byte first: 0x01 0x00 is 256.
        value = size == 2 ? (bytes_[at_] << 8 | bytes_[at_ + 1]) : bytes_[at_];
        at_ += size;
        return value <= most ? Sample::ok : Sample::above_most;
    }

    const std::vector<std::uint8_t>& bytes_;
    long long picture_rows_ = 0;
    std::size_t at_ = 0;
    int bit_ = 8;
    std::uint8_t byte_ = 0;
};

}  // namespace

// Chooses the reader by the first bytes, not by a file name, and leaves an empty picture on
// failure.
bool read_picture(const std::vector<std::uint8_t>& bytes, bool black_background, GreyPicture& picture,
                  std::string& why)
{
    picture = GreyPicture{};
    // Four bytes of the signature are enough to choose libpng, which judges the rest and words its
    // own refusal.
    static constexpr std::uint8_t png_mark[] = {0x89, 'P', 'N', 'G'};
    if (bytes.size() >= sizeof png_mark && std::memcmp(bytes.data(), png_mark, sizeof png_mark) == 0) {
        return read_png(bytes, black_background, picture, why);
    }
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6') {
        if (NetpbmReader(bytes).read(picture, why)) {
            return true;
        }
        picture = GreyPicture{};
        return false;
    }
    why = bytes.empty() ? "an empty file" : "neither a PNG nor a PBM, PGM or PPM file";
    return false;
}

bool read_picture_file(const std::string& path, bool black_background, GreyPicture& picture, std::string& why)
{
    picture = GreyPicture{};
    // Without waiting, so that a FIFO with no writer cannot hold us at the open; what it is, is
    // asked of the file opened, not of its name.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = error_text(errno);
        return false;
    }
    std::vector<std::uint8_t> bytes;
    // Each refusal once the file is open goes through here, so that it is closed. The reason is
    // made before the call, so errno is read before close can change it.
    auto refuse = [fd, &why](const std::string& reason) {
        close(fd);
        why = reason;
        return false;
    };
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return refuse(error_text(errno));
    }
    // A folder can be opened for reading, so it has to be refused here, in the words the system
    // would use.
    if (S_ISDIR(info.st_mode)) {
        return refuse(error_text(EISDIR));
    }
    if (!S_ISREG(info.st_mode)) {
        return refuse("not a regular file");
    }
    const auto too_large = [](const std::string& size) {
        return "a file of " + size + " bytes, larger than any picture that is read (" +
               std::to_string(most_picture_file_bytes) + " bytes at most)";
    };
    if (info.st_size > most_picture_file_bytes) {
        return refuse(too_large(std::to_string(info.st_size)));
    }
    // Read to its end, which may have moved since (a file that grows): never more than the bound and
    // one byte. O_NONBLOCK does nothing to the reads of a regular file.
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            // The buffer grows to the bound and one byte at most, so filling it that far proves
            // the file too large.
            if (static_cast<long long>(got) > most_picture_file_bytes) {
                return refuse(too_large("more than " + std::to_string(most_picture_file_bytes)));
            }
            bytes.resize(std::min<std::size_t>(2 * got, static_cast<std::size_t>(most_picture_file_bytes) + 1));
        }
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return refuse(error_text(errno));
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    // Drops the unread tail, be it the spare byte or more where the file shrank or the buffer had
    // doubled, so that zeros are not taken for picture data.
    bytes.resize(got);
    return read_picture(bytes, black_background, picture, why);
}
