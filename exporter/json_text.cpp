// JSON strings of clip names and paths, always valid UTF-8.
#include "json_text.h"

#include <cstddef>
#include <cstdio>

#include "gallery_page.h"

namespace {

// Whether text is valid UTF-8 (no overlong form, no surrogate, nothing past U+10FFFF).
bool valid_utf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t more = 0;
        unsigned long code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 upwards only codes past
        // U+10FFFF; 0x80 to 0xBF never begin a character.
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        // The index of the sequence's last byte must lie within the text, or it is cut short.
        if (i + more >= text.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // The smallest code for each count of following bytes: 0xE0 0x80 0xAF decodes to 0x2F,
        // below 0x800, and is refused as overlong.
        const unsigned long least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += more + 1;
    }
    return true;
}

}  // namespace

// Going byte by byte cannot split a character: in UTF-8 the bytes of longer sequences are all 0x80
// or above.
std::string json_quoted(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string json_string(const std::string& pc_text)
{
    // The conversion comes first and turns control bytes into visible characters, which leaves
    // only the quote and the backslash to escape.
    return json_quoted(utf8_of_pc_text(pc_text));
}

std::string json_path(const std::string& path)
{
    // One invalid sequence anywhere has the whole path converted.
    return json_quoted(valid_utf8(path) ? path : utf8_of_pc_text(path));
}
