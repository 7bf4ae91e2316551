// The gallery: a plain HTML page of a library's clips, each its PNG file, number and name, for a
// browser.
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

// The page of one library, gathered clip by clip.
class GalleryPage {
public:
    explicit GalleryPage(std::string title) : title_(std::move(title)) {}

    // The clip numbered number, its PNG file leaf in the page's folder (empty when that file was not
    // written: the clip is then listed without a picture), and the file's size in pixels.
    void add(int number, const std::string& name, const std::string& png_leaf, int width, int height);

    // The whole page, in UTF-8.
    std::string html() const;

private:
    struct Entry {
        int number;
        std::string name;
        std::string png_leaf;
        int width;
        int height;
    };
    std::string title_;
    std::vector<Entry> entries_;
};

// A file name as a relative link: the bytes outside letters, digits and "-_.~" percent-encoded.
std::string link_to(const std::string& leaf);
