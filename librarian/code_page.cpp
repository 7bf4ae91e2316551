// Clip names in the PC's code page 437, converted through iconv.
#include "code_page.h"

#include <algorithm>
#include <cstdio>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include "shown_name.h"

namespace {

constexpr char pc_code_page[] = "CP437";
constexpr std::size_t utf32_bytes = 4;           // a character in UTF-32
constexpr std::size_t most_character_bytes = 4;  // in the charsets that locales name

// An iconv conversion, closed when it goes.
class Conversion {
public:
    Conversion(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~Conversion()
    {
        if (ok()) {
            iconv_close(cd_);
        }
    }
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of in as fits in out; false where it stopped short, errno saying why.
    bool convert(const std::string& in, std::size_t& in_used, std::string& out)
    {
        char* in_at = const_cast<char*>(in.data());
        std::size_t in_left = in.size();
        char* out_at = out.data();
        std::size_t out_left = out.size();
        const bool whole = iconv(cd_, &in_at, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1);
        in_used = in.size() - in_left;
        out.resize(out.size() - out_left);
        return whole;
    }

private:
    iconv_t cd_;
};

bool all_ascii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The charset that text in charset is read in: UTF-8 where the locale says plain ASCII.
std::string read_as(const std::string& charset)
{
    for (const char* ascii : {"ANSI_X3.4-1968", "ASCII", "US-ASCII", ""}) {
        if (strcasecmp(charset.c_str(), ascii) == 0) {
            return "UTF-8";
        }
    }
    return charset;
}

// Why the character at the start of rest, in charset, cannot be stored.
std::string refusal(const std::string& rest, const std::string& charset)
{
    Conversion to_unicode("UTF-32LE", charset);
    std::string code(utf32_bytes, '\0');
    std::size_t used = 0;
    if (to_unicode.ok()) {
        to_unicode.convert(rest, used, code);
    }
    char text[64];
    if (code.size() != utf32_bytes) {
        std::snprintf(text, sizeof text, "the byte 0x%02X", static_cast<unsigned char>(rest[0]));
        return std::string("a name cannot hold ") + text + ": it is no character in " + charset;
    }
    unsigned long point = 0;
    for (std::size_t i = code.size(); i-- > 0;) {
        point = point << 8 | static_cast<unsigned char>(code[i]);
    }
    std::snprintf(text, sizeof text, "U+%04lX", point);
    return "a name cannot hold '" + shown_name(rest.substr(0, used)) + "' (" + text +
           "): the PC's code page 437 has no such character";
}

}  // namespace

std::string locale_charset()
{
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr ? codeset : "";
}

bool code_page_name(const std::string& text, const std::string& charset, std::string& stored, std::string& why)
{
    // ASCII is the same in the code page and in every charset that a terminal writes.
    if (all_ascii(text)) {
        stored = text;
        return true;
    }
    const std::string from = read_as(charset);
    Conversion to_pc(pc_code_page, from);
    if (!to_pc.ok()) {
        why = "names in the locale's charset " + charset + " cannot be turned into the PC's code page 437";
        return false;
    }
    std::string out(text.size(), '\0');  // a byte a character, and every character a byte at least
    std::size_t used = 0;
    if (!to_pc.convert(text, used, out)) {
        why = refusal(text.substr(used), from);
        return false;
    }
    stored = out;
    return true;
}

std::string locale_name(const std::string& stored, const std::string& charset)
{
    if (all_ascii(stored)) {
        return stored;
    }
    Conversion from_pc(read_as(charset) + "//TRANSLIT", pc_code_page);
    std::string out(most_character_bytes * stored.size(), '\0');
    std::size_t used = 0;
    if (!from_pc.ok() || !from_pc.convert(stored, used, out)) {
        return stored;
    }
    return out;
}
