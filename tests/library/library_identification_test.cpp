// Libraries told by their content: each kind from its bytes and its name file's, whatever the files
// are called; look-alikes of other programs (text, random bytes, archives, pictures, heads followed
// by junk) are no library; and the pairing of a folder's files by content.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "byte_sink.h"
#include "library_encoder.h"
#include "library_identification.h"
#include "library_kinds.h"
#include "pcx_encoder.h"
#include "png_encoder.h"
#include "test_support.h"

namespace {

using test_support::Bytes;

// The generator comes by reference so that it moves on from call to call: two calls in a row give
// different bytes, where a copy would give the same ones twice. One draw is spent on each byte.
Bytes random_bytes(std::size_t count, std::mt19937& random)
{
    Bytes bytes(count);
    for (std::uint8_t& byte : bytes) {
        // The low eight bits of the draw are the byte, so all the values 0 to 255 can come up,
        // control codes and zeros among them.
        byte = static_cast<std::uint8_t>(random() & 0xFF);
    }
    return bytes;
}

// The line is 43 characters long with its CR and LF, so byte 43 is the C of Customer again. The
// last line is cut wherever count falls, which lets a text have exactly the size of whole clip
// records.
Bytes text_bytes(std::size_t count)
{
    const std::string line = "Customer 0042, Main Street, balance 17.50\r\n";
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(line[i % line.size()]);
    }
    return bytes;
}

// The left side is taken by value and grown, so a library in use by other cases is left as it was:
// dat.data + Bytes(7, 0x1A) makes a new file seven bytes longer than dat.data.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The two files of one library, kept apart so that a case can damage or swap one of them and leave
// the other whole.
struct Library {
    Bytes data;
    Bytes names;
};

// A library of count clips as the writer makes it; SHP clips of varied sizes, one of the full size.
Library written(LibraryKind kind, std::size_t count, char pad = '\0')
{
    std::vector<LibraryClip> clips;
    for (std::size_t i = 0; i < count; ++i) {
        LibraryClip clip;
        clip.name = "CLIP " + std::to_string(i + 1);
        clip.name_pad = pad;
        // Kinds of standard clips keep the size that a LibraryClip starts with. In the others
        // every second clip gets its own: i = 1 is 16 wide with 38 rows, i = 3 is 32 wide with 112
        // rows. Widths stay multiples of 8 up to 96, and rows stay within 1 to 127.
        if (!kind_row(kind).standard_clips && i % 2 == 1) {
            clip.width = 8 * static_cast<int>(1 + i % 12);
            clip.rows = static_cast<int>(1 + (i * 37) % 127);
        }
        // This must follow the choice of size, since the count of bytes is the row bytes times the
        // rows: 2 * 38 = 76 for i = 1. The fill differs from clip to clip, 0 for the first, 29 for
        // the second, 58 for the third.
        clip.bits.assign(static_cast<std::size_t>(clip.width / 8 * clip.rows), static_cast<std::uint8_t>(i * 29));
        clips.push_back(clip);
    }
    ByteSink data;
    ByteSink names;
    EXPECT_EQ(encode_library(kind, clips, data, names), ClipError::none);
    return {data.bytes(), names.bytes()};
}

// Record k starts at k * name_record_size whatever the lengths of the strings, as each one is
// padded with NULs to the full record. An empty string gives a record of nothing but NULs.
Bytes name_records(const std::vector<std::string>& records)
{
    Bytes bytes;
    for (const std::string& record : records) {
        Bytes one(name_record_size, 0);
        // The string's own size counts, not its first NUL, so a string made with an explicit
        // length carries bytes past a NUL into the record; the cases of names padded with junk
        // rest on this. A string longer than the record is cut, and then no NUL ends it.
        std::copy(record.begin(), record.begin() + static_cast<long>(std::min(record.size(), name_record_size)),
                  one.begin());
        bytes = bytes + one;
    }
    return bytes;
}

// Names that read well, NAME 0, NAME 1 and so on. The count is free of the data file's, so a case
// can pair four clips with six names or with three.
Bytes good_names(std::size_t count)
{
    std::vector<std::string> records;
    for (std::size_t i = 0; i < count; ++i) {
        records.push_back("NAME " + std::to_string(i));
    }
    return name_records(records);
}

Bytes a_picture(bool png)
{
    // A standard clip's image, 52 rows of 22 bytes at two bits a pixel. 0xF0 is two background
    // pixels and then two of ink, so the picture is upright stripes. The view below holds a
    // pointer into this vector, which has to live until the encoding is done.
    std::vector<std::uint8_t> image(22 * 52, 0xF0);
    ByteSink out;
    const ClipImage view{image.data(), 52, 22};
    EXPECT_EQ(png ? encode_png(view, 1, out) : encode_pcx(view, out), ClipError::none);
    return out.bytes();
}

// A ZIP archive of one stored text file, as an archiver writes it (the checksum left zero).
Bytes a_zip()
{
    const Bytes text = text_bytes(1000);
    const std::string name = "README.TXT";
    ByteSink zip;
    zip.put_bytes(reinterpret_cast<const std::uint8_t*>("PK\3\4"), 4);
    // Seven words: the version 10, the flags, method 0 for stored, the time, the date, and the two
    // halves of the checksum.
    for (std::uint16_t field : {std::uint16_t{10}, std::uint16_t{0}, std::uint16_t{0}, std::uint16_t{0},
                                std::uint16_t{0}, std::uint16_t{0}, std::uint16_t{0}}) {
        zip.put_u16le(field);
    }
    // The packed and the unpacked size, each as a low and a high word. A stored file has both
    // alike, and 1000 fits the low word, so the high ones are 0.
    for (std::uint16_t size : {static_cast<std::uint16_t>(text.size()), std::uint16_t{0},
                               static_cast<std::uint16_t>(text.size()), std::uint16_t{0}}) {
        zip.put_u16le(size);
    }
    zip.put_u16le(static_cast<std::uint16_t>(name.size()));
    zip.put_u16le(0);
    zip.put_bytes(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
    zip.put_bytes(text.data(), text.size());
    zip.put_bytes(reinterpret_cast<const std::uint8_t*>("PK\5\6"), 4);
    // Nine zero words are the 18 bytes that follow the signature in an end record without a
    // comment.
    for (int i = 0; i < 9; ++i) {
        zip.put_u16le(0);
    }
    return zip.bytes();
}

// Puts the value low byte first at the offset in a copy of the bytes; at + 1 must lie inside them.
// With 8 and 7, byte 8 becomes 7 and byte 9 becomes 0, which makes a POG head count seven clips.
Bytes with_u16(Bytes bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
    return bytes;
}

LibraryIdentity identify(const Bytes& data, const Bytes& names, const char* extension)
{
    return identify_library(LibraryBytes(data), LibraryBytes(names), extension);
}

// One pair of files and the verdict due to it. The extension is given in capitals or small
// letters, with or without its dot, or empty. Where kind is none, whole and clips are not
// compared, so their values in those rows say nothing.
struct Case {
    const char* what;
    Bytes data;
    Bytes names;
    const char* extension;
    std::optional<LibraryKind> kind;  // none: no kind fits
    IdentityConfidence confidence;
    bool whole;
    std::size_t clips;
};

// A wrong extension costs a whole DAT its certainty, while a whole POG or SHP stays certain. Where
// names and clips differ in number, clips is the smaller: four clips with six names give 4, with
// three names 3. A file cut short counts its whole clips, so a DAT of four that lacks 100 bytes
// gives 3.
std::vector<Case> cases()
{
    // The fixed seed gives the same bytes in every run and to both tests that call this. The rows
    // draw from it in their order, so a new random row changes the bytes of the random rows after
    // it.
    std::mt19937 random(22);
    const std::size_t record = standard_clip_bytes;
    const Library dat = written(LibraryKind::DAT, 4);
    const Library pog = written(LibraryKind::POG, 5);
    const Library shp = written(LibraryKind::SHP, 9);
    const Library shp_blank = written(LibraryKind::SHP, 3, ' ');
    using K = LibraryKind;
    using C = IdentityConfidence;
    return {
        // Libraries as the writer makes them, by their own names and by others.
        {"DAT", dat.data, dat.names, "DAT", K::DAT, C::certain, true, 4},
        {"POG", pog.data, pog.names, "pog", K::POG, C::certain, true, 5},
        {"SHP of many sizes", shp.data, shp.names, ".SHP", K::SHP, C::certain, true, 9},
        {"SHP named with blanks", shp_blank.data, shp_blank.names, "SHP", K::SHP, C::certain, true, 3},
        {"DAT renamed", dat.data, dat.names, "BIN", K::DAT, C::likely, true, 4},
        // Known by its size alone, it takes only names that fit it in every way.
        {"DAT renamed, of more names", dat.data, good_names(6), "BIN", K::DAT, C::unlikely, false, 4},
        {"DAT renamed, of fewer names", dat.data, good_names(3), "0", K::DAT, C::unlikely, false, 3},
        {"DAT renamed, names padded with junk", dat.data, name_records({std::string("A\0xyz", 5), "B", "C", "D"}), "1",
         K::DAT, C::unlikely, true, 4},
        {"POG renamed", pog.data, pog.names, "", K::POG, C::certain, true, 5},
        {"SHP renamed as a DAT", shp.data, shp.names, "DAT", K::SHP, C::certain, true, 9},
        {"DAT and end-of-file marks", dat.data + Bytes(7, 0x1A), dat.names, "DAT", K::DAT, C::certain, true, 4},
        {"DAT and zeros", dat.data + Bytes(571, 0), dat.names, "DAT", K::DAT, C::certain, true, 4},
        {"POG and an end-of-file mark", pog.data + Bytes(1, 0x1A), pog.names, "POG", K::POG, C::certain, true, 5},
        // Damaged libraries, which their names vouch for.
        {"DAT and other bytes", dat.data + Bytes(7, 0x41), dat.names, "DAT", K::DAT, C::likely, false, 4},
        {"DAT cut short", Bytes(dat.data.begin(), dat.data.end() - 100), dat.names, "DAT", K::DAT, C::likely, false, 3},
        {"DAT of more names", dat.data, good_names(6), "DAT", K::DAT, C::likely, false, 4},
        {"POG cut short", Bytes(pog.data.begin(), pog.data.end() - 600), pog.names, "POG", K::POG, C::likely, false, 3},
        {"POG head counting more", with_u16(pog.data, 8, 7), good_names(7), "POG", K::POG, C::likely, false, 5},
        {"SHP cut short", Bytes(shp.data.begin(), shp.data.end() - 200), shp.names, "SHP", K::SHP, C::likely, false, 8},
        {"DAT cut short, renamed", Bytes(dat.data.begin(), dat.data.end() - 100), dat.names, "BIN", std::nullopt,
         C::none, false, 0},
        {"SHP cut short, renamed", Bytes(shp.data.begin(), shp.data.end() - 200), shp.names, "", std::nullopt,
         C::none, false, 0},
        {"names padded with junk", dat.data, name_records({std::string("A\0xyz", 5), "B", "C", "D"}), "DAT", K::DAT, C::likely, true, 4},
        {"an empty name", dat.data, name_records({"A", "", "C", "D"}), "DAT", K::DAT, C::likely, true, 4},
        // Data files with no name file that reads as names: not to be drawn.
        {"DAT alone", dat.data, {}, "DAT", K::DAT, C::unlikely, true, 4},
        {"POG alone", pog.data, {}, "POG", K::POG, C::unlikely, true, 5},
        {"DAT with a text of names", dat.data, text_bytes(64), "DAT", K::DAT, C::unlikely, true, 4},
        {"DAT with random names", dat.data, random_bytes(64, random), "DAT", K::DAT, C::unlikely, true, 4},
        {"DAT with names of nothing but NULs", dat.data, Bytes(64, 0), "DAT", K::DAT, C::unlikely, true, 4},
        {"DAT with names of nothing but blanks", dat.data, Bytes(64, ' '), "DAT", K::DAT, C::unlikely, true, 4},
        {"random bytes of whole records", random_bytes(3 * record, random), {}, "DAT", K::DAT, C::unlikely, true, 3},
        // Look-alikes: no library at all.
        {"text of whole records", text_bytes(3 * record), good_names(3), "DAT", std::nullopt, C::none, false, 0},
        {"random bytes and random names", random_bytes(3 * record + 9, random), random_bytes(48, random), "DAT",
         std::nullopt, C::none, false, 0},
        {"DAT and other bytes alone", dat.data + Bytes(7, 0x41), {}, "DAT", std::nullopt, C::none, false, 0},
        {"a ZIP", a_zip(), good_names(1), "ZIP", std::nullopt, C::none, false, 0},
        {"a PNG", a_picture(true), good_names(1), "DAT", std::nullopt, C::none, false, 0},
        {"a PCX", a_picture(false), good_names(1), "SHP", std::nullopt, C::none, false, 0},
        {"an SHP head and junk", Bytes{11, 52, 88, 0} + random_bytes(300, random), good_names(1), "SHP",
         std::nullopt, C::none, false, 0},
        {"a POG head whose count does not fit", with_u16(pog.data, 8, 9), pog.names, "POG", std::nullopt, C::none,
         false, 0},
        {"a POG head counting none", with_u16(pog.data, 8, 0), pog.names, "POG", std::nullopt, C::none, false, 0},
        {"nothing", {}, {}, "DAT", std::nullopt, C::none, false, 0},
    };
}

TEST(LibraryIdentification, GivesEachLibraryAndLookAlikeItsVerdict)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const LibraryIdentity identity = identify(c.data, c.names, c.extension);
        EXPECT_EQ(identity.kind, c.kind);
        // Compared as words, so that a failure prints the confidence by name.
        EXPECT_EQ(confidence_word(identity.confidence), std::string(confidence_word(c.confidence)));
        // This leans on the order of the enumeration: likely and whatever ranks above it make a
        // library, unlikely and none do not.
        EXPECT_EQ(identity.is_library(), c.confidence >= IdentityConfidence::likely);
        if (c.kind) {
            EXPECT_EQ(identity.whole, c.whole);
            EXPECT_EQ(identity.clips, c.clips);
            // Any verdict short of certain has to come with its reason, even for a whole library,
            // such as a DAT known under another extension.
            EXPECT_EQ(identity.damage.empty(), c.confidence == IdentityConfidence::certain) << identity.damage;
        }
    }
}

TEST(LibraryIdentification, ReadsThroughACallbackAsFromBytes)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        std::size_t reads = 0;
        // Takes the bytes by reference because the callback keeps referring to them after this
        // returns; a parameter by value would be gone by the first read. The cases outlive both
        // readers.
        const auto reader = [&reads](const Bytes& bytes) {
            return LibraryBytes(bytes.size(), [&bytes, &reads](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
                ++reads;
                // A read that reaches past the end is cut to what is left and returns the shorter
                // count: 100 bytes asked for at offset 950 of 1000 give 50. The offset must not
                // exceed the size, or the unsigned subtraction would wrap.
                const std::size_t n = std::min<std::size_t>(count, bytes.size() - static_cast<std::size_t>(offset));
                std::copy_n(bytes.begin() + static_cast<long>(offset), n, into);
                return n;
            });
        };
        const LibraryIdentity by_callback = identify_library(reader(c.data), reader(c.names), c.extension);
        const LibraryIdentity by_bytes = identify(c.data, c.names, c.extension);
        EXPECT_EQ(by_callback.kind, by_bytes.kind);
        EXPECT_EQ(by_callback.confidence, by_bytes.confidence);
        EXPECT_EQ(by_callback.clips, by_bytes.clips);
        EXPECT_EQ(by_callback.damage, by_bytes.damage);
        // Two empty files must be judged without a single read; if either holds bytes, at least
        // one read is due.
        EXPECT_EQ(reads > 0, !c.data.empty() || !c.names.empty());
    }
}

TEST(LibraryIdentification, KnowsTheSamplesByTheirBytes)
{
    const std::filesystem::path samples(ARTSPLIT_SAMPLES);
    for (const LibraryKindRow& row : library_kinds) {
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(samples)) {
            if (entry.path().extension() != std::string(".") + row.data_extension) {
                continue;
            }
            SCOPED_TRACE(entry.path().string());
            std::filesystem::path names = entry.path();
            names.replace_extension(row.name_extension);
            const Bytes data = test_support::read_file(entry.path());
            const Bytes name_bytes = test_support::read_file(names);
            // The second pass hides the extension, so the kind has to come out of the content
            // alone.
            for (const char* extension : {row.data_extension, "BIN"}) {
                const LibraryIdentity identity = identify(data, name_bytes, extension);
                EXPECT_EQ(identity.kind, row.kind);
                EXPECT_TRUE(identity.whole) << identity.damage;
                EXPECT_EQ(identity.clips, name_bytes.size() / name_record_size);
                EXPECT_TRUE(identity.is_library());
            }
        }
    }
}

// Random files of whole records, the size of a DAT, each with a random name file and with none:
// none is taken for a library.
TEST(LibraryIdentification, TakesNoRandomFileOfWholeRecords)
{
    std::mt19937 random(572);
    int taken = 0;
    for (int i = 0; i < 1000; ++i) {
        const std::size_t records = 1 + random() % 40;
        const Bytes data = random_bytes(records * standard_clip_bytes, random);
        const Bytes names = random_bytes(records * name_record_size, random);
        taken += identify(data, names, "DAT").is_library() ? 1 : 0;
        taken += identify(data, {}, "DAT").is_library() ? 1 : 0;
        // The same two files with their parts exchanged: the names serve as data and the clip
        // records as names, under another kind's extension.
        taken += identify(names, data, "POG").is_library() ? 1 : 0;
    }
    EXPECT_EQ(taken, 0);
}

// Each leaf name is found again exactly as spelled, since the expectation compares the strings
// themselves.
struct FolderCase {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> files;
    std::vector<std::array<std::string, 2>> found;  // data file and name file of each library found
};

TEST(LibraryIdentification, PairsTheFilesOfAFolderByContent)
{
    // The libraries have 3, 2 and 5 clips, so the number of names tells which name file belongs to
    // which data file: beside the data of three clips, the file of five names must be passed over.
    const Library dat = written(LibraryKind::DAT, 3);
    const Library pog = written(LibraryKind::POG, 2);
    const Library other = written(LibraryKind::DAT, 5);
    const std::vector<FolderCase> folders = {
        {"a renamed library", {{"CLIPS.BIN", dat.data}, {"CLIPS.TXT", dat.names}}, {{"CLIPS.BIN", "CLIPS.TXT"}}},
        {"the name file of the count, of two",
         {{"ART.BIN", dat.data}, {"ART.OLD", other.names}, {"ART.TXT", dat.names}},
         {{"ART.BIN", "ART.TXT"}}},
        {"the kind's name extension first, of two alike",
         {{"ART.BIN", dat.data}, {"ART.AAA", dat.names}, {"art.nam", dat.names}},
         {{"ART.BIN", "art.nam"}}},
        {"only files of one stem pair",
         {{"ONE.BIN", dat.data}, {"TWO.TXT", dat.names}},
         {}},
        {"another program's DAT beside a library",
         {{"NOTES.DAT", text_bytes(2 * standard_clip_bytes)}, {"NOTES.NAM", good_names(2)}, {"PARTY.X", pog.data},
          {"party.y", pog.names}},
         {{"PARTY.X", "party.y"}}},
        {"each file in one library",
         {{"A.DAT", dat.data}, {"A.NAM", dat.names}, {"A.POG", pog.data}},
         {{"A.DAT", "A.NAM"}}},
    };
    for (const FolderCase& folder : folders) {
        SCOPED_TRACE(folder.what);
        std::vector<FolderFile> files;
        for (const auto& [leaf, bytes] : folder.files) {
            files.push_back({leaf, LibraryBytes(bytes)});
        }
        std::vector<std::array<std::string, 2>> found;
        for (const LibraryByContent& library : find_libraries_by_content(files)) {
            EXPECT_TRUE(library.identity.is_library());
            // The library found gives its files as indexes into the list handed over, so files
            // must keep its order until the names are looked up.
            found.push_back({files[library.data].leaf, files[library.names].leaf});
        }
        EXPECT_EQ(found, folder.found);
    }
}

}  // namespace
