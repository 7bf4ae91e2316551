// Names from outside, shown on a terminal: the one rule, and the one "NAME: reason" line.
#include "shown_name.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "dos_files.h"

namespace {

void append_escaped(std::string& shown, unsigned char byte)
{
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    shown += escaped;
}

// The length of the well-formed UTF-8 sequence at the start of text, or 0 when none starts there.
std::size_t utf8_sequence_length(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the second byte, narrower after some leads
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// Whether the terminal reads what the program writes as UTF-8, as the locale settings say.
bool output_is_utf8()
{
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            const std::string setting(value);
            return strcasestr(setting.c_str(), "utf-8") != nullptr || strcasestr(setting.c_str(), "utf8") != nullptr;
        }
    }
    return false;
}

}  // namespace

std::string shown_name(std::string_view text, bool utf8_output)
{
    std::string shown;
    shown.reserve(text.size());
    auto escape = [&](unsigned char byte) { append_escaped(shown, byte); };
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t sequence = utf8_output ? utf8_sequence_length(text.substr(i)) : 0;
        if (sequence == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            escape(byte);  // U+0080 to U+009F: the C1 controls as a UTF-8 terminal reads them
            escape(static_cast<unsigned char>(text[i + 1]));
            i += 2;
        } else if (sequence > 0) {
            shown.append(text.substr(i, sequence));
            i += sequence;
        } else {
            if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0)) {
                escape(byte);  // a control, or a C1 control of an 8-bit terminal
            } else {
                shown += static_cast<char>(byte);
            }
            ++i;
        }
    }
    return shown;
}

std::string shown_name(std::string_view text)
{
    static const bool utf8_output = output_is_utf8();
    return shown_name(text, utf8_output);
}

std::string shown_name_ascii(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            append_escaped(shown, byte);
        }
    }
    return shown;
}

std::string failure_line(const char* text, int error_code)
{
    return shown_name(text != nullptr ? text : "") + ": " + error_text(error_code);
}

std::string failure_reason(const Failure& failure)
{
    if (failure.error == 0) {
        return failure.detail;
    }
    std::string reason = error_text(failure.error);
    if (!failure.detail.empty()) {
        reason += ": " + failure.detail;
    }
    return reason;
}

std::string failure_line(const Failure& failure)
{
    const std::string reason = failure_reason(failure);
    return failure.file.empty() ? reason : shown_name(failure.file) + ": " + reason;
}
