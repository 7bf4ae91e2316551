// The gallery: a plain HTML page of a library's clips, each its PNG file, number and name, for a
// browser; or of several libraries' clips, each library under its own heading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A name as the library holds it (bytes of the PC's character set) in UTF-8: the bytes above 127
// and the control bytes as the PC's characters of those codes (0x82 "é", 0x01 "☺"), a NUL as U+FFFD.
std::string utf8_of_pc_text(const std::string& text);

// The name, as the library holds it (bytes of the PC's character set), as HTML text in UTF-8:
// "&", "<", ">", '"' and "'" as character references, bytes above 127 and the control bytes as
// the PC's characters of those codes (0x82 "é", 0x01 "☺"), a NUL as U+FFFD.
std::string html_text(const std::string& name);

// The page of one library, or of several, gathered clip by clip.
class GalleryPage {
public:
    explicit GalleryPage(std::string title) : title_(std::move(title)) {}

    // The clips added after it are of another library: under its heading, with what went wrong with
    // it under that (empty when nothing did), their PNG files in folder, beside the page (a path
    // below it, '/' between its names: "DISK1.IMG/ART/GRLIB1").
    void begin_section(const std::string& heading, const std::string& note, const std::string& folder);

    // The clip numbered number, its PNG file leaf in the page's folder (empty when that file was not
    // written: the clip is then listed without a picture), and the file's size in pixels.
    void add(int number, const std::string& name, const std::string& png_leaf, int width, int height);

    // The whole page, in UTF-8.
    std::string html() const;

private:
    struct Section {
        std::string heading;
        std::string note;
        std::string folder;
    };
    struct Entry {
        std::size_t section;  // of sections_, when there are any
        int number;
        std::string name;
        std::string png_leaf;
        int width;
        int height;
    };
    void add_entry(std::string& page, const Entry& entry) const;

    std::string title_;
    std::vector<Section> sections_;
    std::vector<Entry> entries_;
};

// A file name as a relative link: the bytes outside letters, digits and "-_.~" percent-encoded.
std::string link_to(const std::string& leaf);
