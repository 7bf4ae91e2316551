// Reading PNG and netpbm pictures into grey levels.
#include "image_reader.h"

#include <png.h>

#include <cctype>
#include <cstring>

namespace {

// Recognises a picture by its first bytes and brings it to one grey byte a pixel. read_picture
// hands PNG to libpng and netpbm to NetpbmReader, which walks the bytes once with a single
// position that its helpers move along. Both paths read the head, pass the size through check_size
// and only then allocate pixels, so a head claiming a vast picture is refused before room is taken
// for it. A failure leaves its reason in why and the picture empty.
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
    // Both limits matter: 16384 x 1024 is exactly most_picture_pixels and passes, while 16384 x
    // 1025 keeps to the side limit but is refused.
    if (width > most_picture_side || height > most_picture_side || width * height > most_picture_pixels) {
        return size_text(width, height) + ": more than " + std::to_string(most_picture_side) +
               " pixels a side or " + std::to_string(most_picture_pixels) + " in all";
    }
    return "";
}

std::uint8_t over_background(unsigned grey, unsigned alpha, bool black_background)
{
    const unsigned background = black_background ? 0 : 255;
    // Adding 127 rounds to the nearest: grey 1 at alpha 200 over white is 14225 / 255 = 55.8,
    // stored as 56, not 55.
    return static_cast<std::uint8_t>((grey * alpha + background * (255 - alpha) + 127) / 255);
}

bool read_png(const std::vector<std::uint8_t>& bytes, bool black_background, GreyPicture& picture, std::string& why)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        why = std::string("not a PNG file that can be read: ") + image.message;
        return false;
    }
    why = check_size(image.width, image.height);
    if (!why.empty()) {
        // Between a begun and a finished read the image holds libpng's memory, so leaving here has
        // to free it.
        png_image_free(&image);
        return false;
    }
    // Two bytes a pixel, grey then alpha, whatever the file holds; the format must be set before
    // PNG_IMAGE_SIZE, which reckons from it.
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
    explicit NetpbmReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    bool read(GreyPicture& picture, std::string& why)
    {
        const char type = static_cast<char>(bytes_[1]);
        at_ = 2;
        const bool bitmap = type == '1' || type == '4';
        const bool raw = type >= '4';
        const int channels = (type == '3' || type == '6') ? 3 : 1;
        long long width = 0;
        long long height = 0;
        // A bitmap's head has no largest value, so 1 stands and number(most) is not called.
        long long most = 1;
        if (!number(width) || !number(height) || (!bitmap && !number(most))) {
            why = "a netpbm file whose head is cut short or damaged";
            return false;
        }
        why = check_size(width, height);
        if (!why.empty()) {
            return false;
        }
        if (most < 1 || most > 65535) {
            why = "a netpbm file whose largest value is " + std::to_string(most) + " (1 to 65535 fit)";
            return false;
        }
        if (raw) {
            // Exactly one byte is skipped, since a raw sample may itself look like white space. If
            // the file ends with its head, at_ now lies one past the end, which sample must allow
            // for.
            ++at_;  // the one white space after the head
        }
        picture.width = static_cast<int>(width);
        picture.height = static_cast<int>(height);
        picture.grey.assign(static_cast<std::size_t>(width * height), 0);
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                long long value[3] = {};
                for (int c = 0; c < channels; ++c) {
                    if (!sample(raw, bitmap, most, x, value[c])) {
                        why = "a netpbm file cut short at row " + std::to_string(y + 1) + " of " +
                              std::to_string(height);
                        return false;
                    }
                }
                long long level = channels == 3 ? (299 * value[0] + 587 * value[1] + 114 * value[2]) / 1000 : value[0];
                if (bitmap) {
                    level = level != 0 ? 0 : 255;  // a set bit is black
                } else {
                    // Scales to 0 to 255, rounding to the nearest: 512 of 1023 is (130560 + 511) /
                    // 1023 = 128.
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
    void skip_space()
    {
        while (at_ < bytes_.size()) {
            if (bytes_[at_] == '#') {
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

    // Leaves at_ on the byte after the last digit, which the skip after a raw head counts on. No
    // digits, or more than nine, is a failure, so a value stays below 1000000000 and width *
    // height fits a long long.
    bool number(long long& value)
    {
        skip_space();
        value = 0;
        std::size_t digits = 0;
        while (at_ < bytes_.size() && bytes_[at_] >= '0' && bytes_[at_] <= '9') {
            if (++digits > 9) {
                return false;
            }
            value = value * 10 + (bytes_[at_++] - '0');
        }
        return digits > 0;
    }

    bool sample(bool raw, bool bitmap, long long most, int x, long long& value)
    {
        if (!raw) {
            if (bitmap) {  // plain PBM: one digit a pixel, white space optional
                // number would take 1011 as one value; here it is four pixels.
                skip_space();
                if (at_ >= bytes_.size() || (bytes_[at_] != '0' && bytes_[at_] != '1')) {
                    return false;
                }
                value = bytes_[at_++] - '0';
                return true;
            }
            return number(value) && value <= most;
        }
        if (bitmap) {
            // The high bit is the leftmost pixel; bit_ counts the bits used, and at 8 the next
            // call fetches a byte. A row 10 pixels wide takes two bytes, and the last six bits are
            // dropped.
            if (x == 0 || bit_ == 8) {
                if (at_ >= bytes_.size()) {
                    return false;
                }
                byte_ = bytes_[at_++];
                bit_ = 0;
            }
            value = (byte_ >> (7 - bit_++)) & 1;
            return true;
        }
        const std::size_t size = most > 255 ? 2 : 1;
        // Both tests are needed: with at_ one past the end the unsigned subtraction wraps to a
        // huge number, which passes the first test and is caught by the second.
        if (bytes_.size() - at_ < size || at_ > bytes_.size()) {
            return false;
        }
        value = size == 2 ? (bytes_[at_] << 8 | bytes_[at_ + 1]) : bytes_[at_];
        at_ += size;
        if (value > most) {
            value = most;
        }
        return true;
    }

    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
    int bit_ = 8;
    std::uint8_t byte_ = 0;
};

}  // namespace

bool read_picture(const std::vector<std::uint8_t>& bytes, bool black_background, GreyPicture& picture,
                  std::string& why)
{
    picture = GreyPicture{};
    static constexpr std::uint8_t png_mark[] = {0x89, 'P', 'N', 'G'};
    if (bytes.size() >= sizeof png_mark && std::memcmp(bytes.data(), png_mark, sizeof png_mark) == 0) {
        return read_png(bytes, black_background, picture, why);
    }
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6') {
        if (NetpbmReader(bytes).read(picture, why)) {
            return true;
        }
        // A file cut short fails after picture has its size and perhaps some rows; clearing it
        // keeps a part picture from the caller.
        picture = GreyPicture{};
        return false;
    }
    why = bytes.empty() ? "an empty file" : "neither a PNG nor a PBM, PGM or PPM file";
    return false;
}
