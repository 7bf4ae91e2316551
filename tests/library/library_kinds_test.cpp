// The table of the kinds of library: its extensions in any case, its lists for texts, the files
// the writer makes by each row, and the packaging's MIME types, desktop entries and completions,
// which name every kind of the table and no other.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "byte_sink.h"
#include "clip_reader.h"
#include "library_encoder.h"
#include "library_kinds.h"

namespace {

std::string lower(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return text;
}

std::string packaging_file(const std::string& leaf)
{
    std::ifstream in(std::string(ARTSPLIT_SOURCE_DIR) + "/packaging/" + leaf);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The library types' MIME names, in the order a text lists the kinds, each data file then its name file.
std::vector<std::string> library_mime_types()
{
    std::vector<std::string> types;
    for (const LibraryKindRow* row : kinds_as_listed()) {
        for (const char* extension : {row->data_extension, row->name_extension}) {
            types.push_back("application/x-artsplit-" + lower(extension));
        }
    }
    return types;
}

struct ExtensionCase {
    const char* extension;
    KindFile file;
    std::optional<LibraryKind> kind;
};

TEST(LibraryKinds, ExtensionsTellTheKindInAnyCaseWithOrWithoutTheDot)
{
    const ExtensionCase cases[] = {
        {"DAT", KindFile::data, LibraryKind::DAT}, {"pog", KindFile::data, LibraryKind::POG},
        {".Shp", KindFile::data, LibraryKind::SHP}, {"NAM", KindFile::names, LibraryKind::DAT},
        {".pnm", KindFile::names, LibraryKind::POG}, {"sdr", KindFile::names, LibraryKind::SHP},
        {"NAM", KindFile::data, std::nullopt},      {"DAT", KindFile::names, std::nullopt},
        {"DA", KindFile::data, std::nullopt},       {"DATA", KindFile::data, std::nullopt},
        {"", KindFile::data, std::nullopt},         {"..DAT", KindFile::data, std::nullopt},
        {"/DAT", KindFile::data, std::nullopt},     {"D@T", KindFile::data, std::nullopt},
    };
    for (const ExtensionCase& c : cases) {
        EXPECT_EQ(kind_of_extension(c.extension, c.file), c.kind) << c.extension;
    }
    EXPECT_EQ(kind_of_either_file("Sdr"), LibraryKind::SHP);
    EXPECT_EQ(kind_of_either_file("pog"), LibraryKind::POG);
    EXPECT_EQ(kind_of_either_file("PIC"), std::nullopt);
}

TEST(LibraryKinds, TextsListTheKindsInTheirOrderOrInTheOrderTried)
{
    EXPECT_EQ(kinds_text(KindFile::data, "."), ".DAT, .POG or .SHP");
    EXPECT_EQ(kinds_text(KindFile::names, ".", ", "), ".NAM, .PNM, .SDR");
    EXPECT_EQ(kinds_text(KindFile::data, "", " or ", true), "POG, DAT or SHP");
    EXPECT_EQ(library_kinds_json(), "[{\"data\":\"POG\",\"names\":\"PNM\",\"listed\":1},"
                                    "{\"data\":\"DAT\",\"names\":\"NAM\",\"listed\":0},"
                                    "{\"data\":\"SHP\",\"names\":\"SDR\",\"listed\":2}]");
}

// Each row's data file as the writer makes it: its head with its mark and count, its records with
// their heads and tails, the padding; and the reader takes the clips back from it.
TEST(LibraryKinds, TheWriterLaysOutEachKindAsItsRowSays)
{
    for (const LibraryKindRow& row : library_kinds) {
        SCOPED_TRACE(row.data_extension);
        std::vector<LibraryClip> clips(3);
        for (std::size_t i = 0; i < clips.size(); ++i) {
            clips[i].name = "CLIP" + std::to_string(i + 1);
            clips[i].bits.assign(standard_clip_bytes, static_cast<std::uint8_t>(0x11 * (i + 1)));
        }
        ByteSink data;
        ByteSink names;
        ASSERT_EQ(encode_library(row.kind, clips, data, names), ClipError::none);
        std::vector<std::uint8_t> bytes = data.bytes();
        std::vector<std::uint8_t> name_bytes = names.bytes();

        std::size_t size = row.file_head_size + clips.size() * (row.record_head_size + standard_clip_bytes + row.record_tail_size);
        if (row.padded_to > 0) {
            size = (size + row.padded_to - 1) / row.padded_to * row.padded_to;
        }
        EXPECT_EQ(bytes.size(), size);
        EXPECT_EQ(name_bytes.size(), clips.size() * name_record_size);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::strlen(row.file_mark))),
                  row.file_mark);
        if (row.count_offset >= 0) {
            const auto at = static_cast<std::size_t>(row.count_offset);
            EXPECT_EQ(bytes[at] | bytes[at + 1] << 8, static_cast<int>(clips.size()));
        }
        // The first clip's first row byte stands after the file's head and the record's.
        EXPECT_EQ(bytes[row.file_head_size + row.record_head_size], 0x11);

        ClipReader reader;
        reader.start(fmemopen(bytes.data(), bytes.size(), "rb"), fmemopen(name_bytes.data(), name_bytes.size(), "rb"),
                     row.kind);
        for (const LibraryClip& clip : clips) {
            Clip read;
            ASSERT_EQ(reader.read_clip(read), ClipRead::ok) << reader.damage();
            EXPECT_EQ(read.name, clip.name);
            EXPECT_EQ(read.geometry.rows, standard_clip_geometry.rows);
            EXPECT_EQ(read.geometry.data_row_bytes, standard_clip_geometry.data_row_bytes);
        }
        Clip after;
        EXPECT_EQ(reader.read_clip(after), ClipRead::end);
    }
}

// The MIME package has a type for each file of each kind, known by its name in capitals, and a
// kind whose data file starts with a mark by that mark; no other library type.
TEST(LibraryKinds, TheMimePackageHasATypeForEveryFileOfEveryKind)
{
    const std::string xml = packaging_file("desktop/artsplit.xml");
    ASSERT_FALSE(xml.empty());
    for (const LibraryKindRow& row : library_kinds) {
        for (const char* extension : {row.data_extension, row.name_extension}) {
            SCOPED_TRACE(extension);
            const std::string type = "application/x-artsplit-" + lower(extension);
            const std::size_t start = xml.find("<mime-type type=\"" + type + "\">");
            ASSERT_NE(start, std::string::npos);
            const std::string element = xml.substr(start, xml.find("</mime-type>", start) - start);
            EXPECT_NE(element.find(std::string("(") + extension + ")</comment>"), std::string::npos);
            EXPECT_NE(element.find(std::string("<glob pattern=\"*.") + extension + "\" case-sensitive=\"true\""),
                      std::string::npos);
            if (extension == row.data_extension && row.file_mark[0] != '\0') {
                EXPECT_NE(element.find(std::string("<match type=\"string\" value=\"") + row.file_mark), std::string::npos);
            }
        }
    }
    const std::regex library_type("type=\"application/x-artsplit-[a-z]+\"");
    const auto found = std::distance(std::sregex_iterator(xml.begin(), xml.end(), library_type), std::sregex_iterator());
    EXPECT_EQ(static_cast<std::size_t>(found), 2 * library_kind_count);
}

// The desktop entry and the thumbnailer's take every library type, in the order a text lists the
// kinds; the completions offer every file of every kind, and artlib's convert every data file.
TEST(LibraryKinds, TheDesktopEntriesAndCompletionsNameEveryKind)
{
    std::string mime_line = "MimeType=";
    for (const std::string& type : library_mime_types()) {
        mime_line += type + ";";
    }
    for (const char* leaf : {"desktop/artsplit.desktop", "desktop/artsplit.thumbnailer"}) {
        EXPECT_NE(packaging_file(leaf).find(mime_line + "\n"), std::string::npos) << leaf << " lacks " << mime_line;
    }
    std::string every_file;
    std::string data_files;
    for (const LibraryKindRow* row : kinds_as_listed()) {
        every_file += " " + lower(row->data_extension) + " " + lower(row->name_extension);
        data_files += " " + lower(row->data_extension);
    }
    const std::string artexport = packaging_file("completion/artexport.in");
    const std::string artlib = packaging_file("completion/artlib");
    EXPECT_NE(artexport.find("_artexport_files \"$word\"" + every_file + "\n"), std::string::npos) << every_file;
    EXPECT_NE(artlib.find("_artlib_files \"$word\"" + every_file + "\n"), std::string::npos) << every_file;
    EXPECT_NE(artlib.find("convert) ((${#words[@]} == 2)) && _artlib_files \"$word\"" + data_files + " ;;"),
              std::string::npos)
        << data_files;
}

}  // namespace
