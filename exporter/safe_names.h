// File names for exported clips: a clip's name made safe for a file name, and kept unique in a folder.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

// The clip's trimmed name as a plain file name. The name is in the PC's code page 437, as the
// library stores it: ASCII letters, digits, "-", "_", "+" and "." are kept, the code page's letters
// above 127 become their plain ASCII form ("\x8E" Ä "A", "\x82" é "e", "\xE1" ß "ss", "\xE9" Θ
// "Th"), a blank becomes "_", the folder and drive separators "/", "\\" and ":" become "-", and
// every other byte (control characters, NUL, shell characters, the code page's symbols and box
// drawing) becomes "_". Plain ASCII, so that a name is the same on every system, in every ZIP tool
// and in a link, and two that a system ignoring case takes for one ("\x8E" Ä, "\x84" ä) meet in
// NameRegistry as they would there. A leading "." or "-" becomes "_", so no name is hidden, none is "." or "..", and none
// reads as an option. Dots that end the name become "_", and a name whose part before its first
// "." is one of Windows' device names (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, in any case)
// takes a "_" after that part ("CON_", "nul_.txt"), so that every common system can hold the file.
// A name without a letter or digit in it (empty, blanks, punctuation alone) is called after the
// clip's number instead: "clip-007" for clip 7.
std::string make_safe_name(const std::string& clip_name, int clip_number);

// The same name after the clip's number, of digits digits at least with zeros in front, and "-":
// "001-CAT", "012-BIG_DOG", so that the files list in the library's order. A name without a
// letter or digit in it is "clip" after the number: "007-clip".
std::string make_numbered_name(const std::string& clip_name, int clip_number, int digits);

// The digits that make_numbered_name needs for every clip of a library of that many clips: 3 at
// least, more for a library of 1,000 clips or more.
int number_digits(long clips);

// The base name of a library's data file, as the system names its files (UTF-8), as the name of
// the library's folder: made safe as a clip's name is, the characters that code page 437 has taken
// as those (ÄPFEL as APFEL), any other character (and a byte that is no UTF-8) as one "_". A name
// without a letter or digit in it is called after the library's place in the run: "library-002".
std::string make_safe_folder_name(const std::string& base_name, int library_number);

// The names already given out in one folder, compared without regard to letter case, so that the
// files stay apart on a file system that ignores case too.
class NameRegistry {
public:
    // Marks a file name as taken (a file that must not be overwritten by a clip).
    void reserve(const std::string& file_name);

    // Chooses the stem for a clip whose files get the given extensions (".png", ".basic.pic"...):
    // the safe name itself when none of its files is taken, else the safe name with "-2", "-3", ...
    // added, the first for which all of them are free. Marks every one of those files as taken.
    std::string claim(const std::string& safe_name, const std::vector<std::string>& extensions);

private:
    bool taken(const std::string& file_name) const;
    std::set<std::string> taken_;
    std::map<std::string, int> next_number_;
};
