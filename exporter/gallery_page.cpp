// The gallery: its page, its names made HTML text and its links made safe.
#include "gallery_page.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// The PC's characters (code page 437) of the control bytes 0 to 31 (0 none) ...
constexpr std::uint16_t pc_controls[32] = {
    0xFFFD, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
// ... and of the bytes 128 to 255.
constexpr std::uint16_t pc_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// Kept apart because 127 falls between the two tables, which cover 0 to 31 and 128 to 255.
constexpr std::uint16_t pc_delete = 0x2302;  // byte 127

// Appends one character as one to three bytes. There is no four-byte form because the codes come
// from the 16-bit tables above, which hold no surrogates; a code past 0xFFFF would come out wrong.
void put_utf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        // Two bytes carry 5 and 6 bits: 0x00E9 gives 0xC3 0xA9.
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        // Three bytes carry 4, 6 and 6 bits: 0x263A gives 0xE2 0x98 0xBA.
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

// Converts each byte by itself, with no state between bytes, so html_text can pass it one
// character at a time. Text that is UTF-8 already must not come here: each byte of its longer
// sequences would turn into a character of its own.
std::string utf8_of_pc_text(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // Where char is signed, a byte such as 0x82 is negative; as unsigned it is 130, takes the
        // last table branch and finds 0x00E9 at index 2.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
            put_utf8(out, pc_controls[byte]);
        } else if (byte == 0x7F) {
            put_utf8(out, pc_delete);
        } else if (byte >= 0x80) {
            put_utf8(out, pc_high[byte - 0x80]);
        } else {
            out += c;
        }
    }
    return out;
}

// The result goes between tags and also into the quoted alt attribute, hence the quotes among the
// escapes. One pass over the input keeps the "&" of a reference just written from being escaped
// again; calling this twice on a name would do just that.
std::string html_text(const std::string& name)
{
    std::string out;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += utf8_of_pc_text(std::string(1, c));
        }
    }
    return out;
}

// Encodes the bytes as they stand, without the character set conversion that names get, so that
// the link spells the file name's own bytes. A '/' becomes "%2F" too, so a path has to be split at
// its slashes first, as add_entry does. The result holds no character special to HTML and goes
// into an attribute as it is.
std::string link_to(const std::string& leaf)
{
    std::string out;
    for (char c : leaf) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '_' || byte == '.' || byte == '~') {
            out += c;
        } else {
            // A percent sign, two hex digits and the closing NUL: '#' gives "%23". The unsigned
            // byte keeps it to two digits.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            out += escaped;
        }
    }
    return out;
}

void GalleryPage::begin_section(const std::string& heading, const std::string& note, const std::string& folder)
{
    sections_.push_back({heading, note, folder});
}

void GalleryPage::add(int number, const std::string& name, const std::string& png_leaf, int width, int height)
{
    // A clip belongs to the section begun last. Sections are only ever appended, so the section
    // numbers along entries_ never fall, and html() relies on that order.
    entries_.push_back({sections_.empty() ? 0 : sections_.size() - 1, number, name, png_leaf, width, height});
}

std::string GalleryPage::html() const
{
    const std::string title = html_text(title_);
    std::string page =
        "<!DOCTYPE html>\n"
        "<html>\n"
        "<head>\n"
        "<meta charset=\"utf-8\">\n"
        "<title>" + title + "</title>\n"
        "<style>\n"
        "body { font-family: monospace; background: #fff; color: #000; }\n"
        "ol { list-style: none; padding: 0; display: flex; flex-wrap: wrap; gap: 16px; }\n"
        "li { border: 1px solid #999; padding: 8px; text-align: center; }\n"
        "img { image-rendering: pixelated; display: block; margin: 0 auto 6px; }\n"
        ".number { color: #777; }\n"
        "</style>\n"
        "</head>\n"
        "<body>\n"
        "<h1>" + title + "</h1>\n";
    if (sections_.empty()) {
        page += "<ol>\n";
        for (const Entry& entry : entries_) {
            add_entry(page, entry);
        }
        page += "</ol>\n";
    }
    // One position runs through entries_ across all the sections, so each clip is visited once.
    // With clips of sections 0, 0 and 2, the first list takes two, the second stays empty and the
    // third takes the last.
    std::size_t next = 0;
    for (std::size_t section = 0; section < sections_.size(); ++section) {
        const Section& s = sections_[section];
        // Ids count from 1 while sections_ counts from 0; add_entry adds the same 1 for its clip
        // ids.
        page += "<h2 id=\"library-" + std::to_string(section + 1) + "\">" + html_text(s.heading) + "</h2>\n";
        if (!s.note.empty()) {
            page += "<p class=\"damage\">" + html_text(s.note) + "</p>\n";
        }
        page += "<ol>\n";
        for (; next < entries_.size() && entries_[next].section == section; ++next) {
            add_entry(page, entries_[next]);
        }
        page += "</ol>\n";
    }
    page += "</body>\n</html>\n";
    return page;
}

// A clip's item: its picture, linked, where its file was written, its number and its name.
void GalleryPage::add_entry(std::string& page, const Entry& entry) const
{
    const std::string name = html_text(entry.name);
    const std::string number = std::to_string(entry.number);
    const std::string folder = sections_.empty() ? std::string() : sections_[entry.section].folder;
    // Clip numbers can repeat from one library to the next, so the section's number goes in front
    // to keep ids apart: clip 5 is "clip-5" on a page without sections and "library-2-clip-5" in
    // the second one.
    const std::string id = sections_.empty() ? "clip-" + number
                                             : "library-" + std::to_string(entry.section + 1) + "-clip-" + number;
    page += "<li id=\"" + id + "\">";
    if (!entry.png_leaf.empty()) {
        std::string link;
        for (std::size_t start = 0; start < folder.size();) {  // each name of the folder's path a link of its own
            // After the last name find gives npos, which min cuts to the folder's size; start then
            // lands one past the end and the loop stops. "DISK1.IMG/ART" becomes "DISK1.IMG/ART/",
            // and an empty folder adds nothing.
            const std::size_t end = std::min(folder.find('/', start), folder.size());
            link += link_to(folder.substr(start, end - start)) + "/";
            start = end + 1;
        }
        link += link_to(entry.png_leaf);
        page += "<a href=\"" + link + "\"><img src=\"" + link + "\" width=\"" + std::to_string(entry.width) +
                "\" height=\"" + std::to_string(entry.height) + "\" alt=\"" + name + "\"></a>";
    }
    page += "<span class=\"number\">" + number + "</span> <span class=\"name\">" + name + "</span></li>\n";
}
