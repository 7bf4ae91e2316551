// The one walk over an archive's entries, over a scripted reader: each failure a reader can tell
// (those of libarchive's and of the page's alike, whichever archive could bring them), each limit,
// and what is counted and handed on.
#include "archive_walk.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using HeaderStep = ArchiveEntrySource::HeaderStep;
using DataStep = ArchiveEntrySource::DataStep;

// One step of a scripted archive: a header, and with an entry its data in pieces.
struct Scripted {
    HeaderStep step = HeaderStep::entry;
    std::string path;
    std::vector<std::string> pieces;   // the data, one piece a read at the most
    DataStep data_end = DataStep::end;  // how the data ends after its pieces
    std::string words;                  // the reader's words on the header, or on the data's failure
    bool warned = false;
    bool encrypted = false;
    std::uint64_t size = 0;             // as the header tells
};

Scripted file(std::string path, std::vector<std::string> pieces = {}, std::uint64_t size = 0)
{
    Scripted s;
    s.path = std::move(path);
    s.pieces = std::move(pieces);
    s.size = size;
    return s;
}

Scripted ended(Scripted s, DataStep how, std::string words = "")
{
    s.data_end = how;
    s.words = std::move(words);
    return s;
}

Scripted warned(Scripted s, std::string words)
{
    s.warned = true;
    s.words = std::move(words);
    return s;
}

Scripted encrypted(Scripted s)
{
    s.encrypted = true;
    return s;
}

Scripted failed_header(HeaderStep step, std::string words = "")
{
    Scripted s;
    s.step = step;
    s.words = std::move(words);
    return s;
}

class ScriptedArchive final : public ArchiveEntrySource {
public:
    explicit ScriptedArchive(std::vector<Scripted> steps) : steps_(std::move(steps)) {}

    Header next_header() override
    {
        if (next_ == steps_.size()) {
            return {HeaderStep::end};
        }
        at_ = &steps_[next_++];
        piece_ = 0;
        words_ = at_->step == HeaderStep::entry && !at_->warned ? "" : at_->words;
        const ArchiveEntry entry{at_->path, ArchiveEntryType::file, at_->size};
        return {at_->step, entry, at_->warned};
    }

    bool encrypted() override { return at_->encrypted; }

    Data read_data(std::span<std::uint8_t> into) override
    {
        if (piece_ == at_->pieces.size()) {
            words_ = at_->data_end == DataStep::end ? "" : at_->words;
            return {at_->data_end};
        }
        std::string& piece = at_->pieces[piece_];
        const std::size_t got = std::min(into.size(), piece.size());
        std::memcpy(into.data(), piece.data(), got);
        piece.erase(0, got);
        piece_ += piece.empty() ? 1 : 0;
        return {DataStep::got, got};
    }

    std::string words() override { return words_; }

private:
    std::vector<Scripted> steps_;
    std::size_t next_ = 0;
    Scripted* at_ = nullptr;
    std::size_t piece_ = 0;
    std::string words_;
};

struct WalkCase {
    const char* name;
    std::vector<Scripted> archive;
    ArchiveLimits limits;
    std::vector<std::pair<std::string, std::string>> problems;  // place, what
    std::vector<std::string> taken;                              // path=bytes
    std::size_t entries_seen;
    std::uint64_t bytes_unpacked;
};

void PrintTo(const WalkCase& c, std::ostream* out)
{
    *out << c.name;
}

class ArchiveWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(ArchiveWalk, TellsEachFailureAndLimitAndTakesTheRest)
{
    const WalkCase& c = GetParam();
    ScriptedArchive archive(c.archive);
    ArchiveListing listing;
    std::vector<std::string> taken;
    walk_archive(archive, c.limits, [&](ArchiveFile&& file) {
        taken.push_back(file.entry.path + "=" + std::string(file.bytes.begin(), file.bytes.end()));
    }, listing);
    std::vector<std::pair<std::string, std::string>> problems;
    for (const ContainerProblem& problem : listing.problems) {
        problems.emplace_back(problem.place, problem.what);
    }
    EXPECT_EQ(problems, c.problems);
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(listing.entries_seen, c.entries_seen);
    EXPECT_EQ(listing.bytes_unpacked, c.bytes_unpacked);
}

const ArchiveLimits roomy{10, 100, 1000};

INSTANTIATE_TEST_SUITE_P(
    Steps, ArchiveWalk,
    testing::Values(
        WalkCase{"name_unreadable_is_an_entry_left",
                 {file("A", {"ab"}), failed_header(HeaderStep::unreadable_name), file("B", {"c"})},
                 roomy, {{"A", "an entry's name cannot be read (after this entry)"}}, {"A=ab", "B=c"}, 3, 3},
        // A header that cannot be read counts among the entries, and the walk ends where they reach
        // their limit, without the entry after it.
        WalkCase{"header_unreadable_counts_to_the_limit",
                 {file("A", {"ab"}), failed_header(HeaderStep::unreadable_header), file("B")},
                 {2, 100, 1000}, {{"A", "an entry's header cannot be read"}}, {"A=ab"}, 2, 2},
        WalkCase{"header_unreadable_in_the_reader_s_words_and_a_warning",
                 {failed_header(HeaderStep::unreadable_header, "bad header"), warned(file("A", {"x"}), "odd time")},
                 roomy, {{"", "bad header"}, {"A", "odd time"}}, {"A=x"}, 2, 1},
        WalkCase{"data_failed_leaves_the_entry_fatal_the_rest",
                 {ended(file("A", {"ab"}), DataStep::failed, "crc"), file("B", {"c"}),
                  ended(file("C", {"d"}), DataStep::fatal), file("D")},
                 roomy, {{"A", "crc; left"}, {"C", "its data cannot be read; left"}}, {"B=c"}, 3, 4},
        WalkCase{"fatal_header_after_an_entry_and_encrypted",
                 {encrypted(file("A", {"a"})), failed_header(HeaderStep::fatal)},
                 roomy, {{"A", "encrypted; left"}, {"A", "the archive cannot be read on (after this entry)"}}, {}, 1, 0},
        // An entry whose header tells less than it holds is read to one byte past its limit; the total
        // stops the walk where it is reached.
        WalkCase{"entry_and_total_limits",
                 {file("A", {"abcdefgh"}, 2), file("B", {}, 5), file("C", {"abc"}), file("D", {"abcd"}), file("E")},
                 {10, 4, 10},
                 {{"A", "more than the limit of 4 bytes; left"},
                  {"B", "its header tells 5 bytes, more than the limit of 4 bytes; left"},
                  {"D", "the limit of 10 bytes unpacked is reached; the rest is left"}},
                 {"C=abc"}, 4, 10},
        WalkCase{"more_entries_than_the_limit",
                 {file("A", {"a"}), file("B")}, {1, 100, 1000},
                 {{"", "more than 1 entries; the rest is left"}}, {"A=a"}, 1, 1}),
    [](const testing::TestParamInfo<WalkCase>& walk) { return std::string(walk.param.name); });

}  // namespace
