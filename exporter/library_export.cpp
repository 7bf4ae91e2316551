// artexport's work: one pass over the library, clip after clip, through the clip library's reader
// and encoders, which ARTSPLIT itself uses.
#include "library_export.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bsv_encoder.h"
#include "catalogue_sheet.h"
#include "clip.h"
#include "clip_picture.h"
#include "clip_reader.h"
#include "clip_sheet.h"
#include "dos_files.h"
#include "export_messages.h"
#include "gallery_page.h"
#include "library_finder.h"
#include "library_kinds.h"
#include "library_own_files.h"
#include "output_folder.h"
#include "pcx_encoder.h"
#include "pic_encoder.h"
#include "png_encoder.h"
#include "progress_bar.h"
#include "safe_files.h"
#include "safe_names.h"
#include "shown_name.h"
#include "writing_threads.h"

namespace {

constexpr std::size_t max_argument_length = max_path_length;

long file_size(const std::string& name)
{
    struct stat info {};
    return stat(find_any_case(name).c_str(), &info) == 0 ? static_cast<long>(info.st_size) : 0;
}

// How many clips the open library's files have room for, for the progress bar: as many as the name
// file has records for, and of standard clips, as the data file has records for after its head.
long expected_clips(const LibraryNames& names, LibraryKind kind)
{
    const LibraryKindRow& row = kind_row(kind);
    const long named = file_size(names[kind].names) / static_cast<long>(name_record_size);
    if (!row.standard_clips) {
        return named;
    }
    const long records = std::max(0L, file_size(names[kind].data) - static_cast<long>(row.file_head_size));
    return std::min(named, records / static_cast<long>(standard_clip_bytes));
}

// The clip's size, as its image holds it.
struct ClipSize {
    int rows;
    int row_bytes;
    int width() const { return image_pixels_per_byte * row_bytes; }
};

ClipSize size_of(const Clip& clip)
{
    return {clip.whole_rows(), clip.image_row_bytes()};
}

// How many threads encode and store the files: one for every few clips the library is expected to
// hold (a thread takes a while to start), one a processor, at least one, which writes while the
// next clips are read, and up to eight, as more spend their time waiting for one another in the
// file system. In tools/bench/startup_and_export a 100-clip library to PNG took 1.1 to 1.3 times
// its floor with eight, and more with four.
unsigned writing_thread_count(long expected_clips)
{
    constexpr long clips_a_thread = 8;
    constexpr unsigned most_threads = 8;
    const unsigned processors = std::thread::hardware_concurrency();
    const long wanted = std::clamp((expected_clips + clips_a_thread - 1) / clips_a_thread, 1L, long{most_threads});
    return std::clamp(std::min(processors, static_cast<unsigned>(wanted)), 1U, most_threads);
}

std::string format_list(const std::vector<ExportFormat>& formats)
{
    std::string out;
    for (ExportFormat format : formats) {
        out += (out.empty() ? "" : ", ") + std::string(format_name(format));
    }
    return out;
}

// Where one library of a run goes, beside what the options say.
struct LibraryPlace {
    // The library has a folder of its own (options.out_dir) that artexport names: a link in its
    // place is refused.
    bool own_folder = false;
    // Only the data file of that kind is looked for: a library found in a folder by its data file.
    std::optional<LibraryKind> kind;
    // Where the library was found, as the heading of its part of a sheet or gallery page of several
    // libraries names it ("ART/ZOO.DAT"); empty for the one library of a run, whose sheet is titled
    // with its data file's name alone.
    std::string heading_place;
    // Its part of that sheet.
    std::size_t section = 0;
};

// Everything one run needs besides the options.
class Export {
public:
    explicit Export(const ExportOptions& options, LibraryPlace place = {}) : options_(options), place_(std::move(place)) {}
    ~Export() { shown_progress_bar = nullptr; }
    Export(const Export&) = delete;
    Export& operator=(const Export&) = delete;

    // Opens the library at its first clip and checks where its outputs go; with a sheet to plan,
    // reads the library a first time for its part of it, so that the sheet's size is known, and a
    // sheet too large refused, before anything is written. False after telling the user.
    bool prepare(CatalogueSheet* sheet_to_plan)
    {
        prepared_ = true;
        if (!open_library()) {
            return false;
        }
        const bool writes_files = !options_.formats.empty();
        if (!output_paths_fit(writes_files) || !outputs_spare_the_library(writes_files) ||
            (sheet_to_plan != nullptr && !plan_the_sheet(*sheet_to_plan))) {
            reader_.close();
            return false;
        }
        return true;
    }

    // After prepare failed: whether it was for the sheet, which then cannot be drawn at all.
    bool sheet_refused() const { return sheet_refused_; }

    // Exports the library, its clips drawn on the sheet (planned with it, if any); finishes_sheet
    // when the sheet is this library's alone, saved and summed up with it.
    int run(CatalogueSheet* sheet = nullptr, bool finishes_sheet = false)
    {
        if (!prepared_ && !prepare(nullptr)) {
            return exit_trouble;
        }
        const bool writes_files = !options_.formats.empty();
        sheet_ = sheet;
        if (sheet_ != nullptr) {
            sheet_->begin_library(place_.section);
        }
        if ((writes_files || place_.own_folder) && !open_folder()) {
            reader_.close();
            return exit_trouble;
        }
        const bool bar = !options_.quiet && !options_.list && isatty(STDERR_FILENO) == 1;
        const long expected = expected_clips(library_, reader_.kind());
        number_digits_ = number_digits(expected);
        progress_.emplace(stderr, bar, expected);
        shown_progress_bar = &*progress_;

        if (options_.list) {
            std::printf("  No.  %-16s  %s\n", "Name", "Size");
        }
        bool damaged = false;
        if (writes_files) {
            // Each file is written whole before it takes its name and is left to the system to put
            // on the disk, as cp leaves it; with --sync the folder is forced onto the disk once,
            // after the last clip, before the work is called done.
            writing_.emplace(folder_, options_.scale, writing_thread_count(expected));
            damaged = read_library();
            const std::set<int> not_written = writing_->finish();
            const std::set<std::string> files_not_written = writing_->failed_files();
            writing_.reset();
            for (GalleryClip& clip : gallery_clips_) {
                if (files_not_written.count(clip.png_leaf) != 0) {
                    clip.png_leaf.clear();  // no link to a file that is not there
                }
            }
            failed_clips_.insert(not_written.begin(), not_written.end());
        } else {
            damaged = read_library();
        }
        reader_.close();
        shown_progress_bar = nullptr;
        progress_.reset();

        bool trouble = damaged;
        if (writes_files && options_.sync && !folder_.sync()) {
            trouble = true;
        }
        if (clips_ == 0 && !damaged) {
            report_problem(options_.library, "the library holds no clip");
            trouble = true;
        }
        if (sheet_ != nullptr && finishes_sheet) {
            sheet_written_ = sheet_->finish();
            trouble = trouble || !sheet_written_;
        }
        if (options_.gallery) {
            gallery_written_ = write_gallery();
            trouble = trouble || !gallery_written_;
        }
        trouble = trouble || !failed_clips_.empty();
        if (options_.list && !flush_standard_output()) {
            trouble = true;
        }
        if (!options_.list && !options_.quiet) {
            summarise();
        }

        return trouble ? exit_trouble : exit_done;
    }

    // After run: whether the library's gallery page was written.
    bool gallery_made() const { return gallery_written_; }

    // After run: the library's clips on a gallery page of several, under its heading, their PNG
    // files in folder beside that page.
    void add_to_gallery(GalleryPage& page, const std::string& folder) const
    {
        page.begin_section(sheet_title(clips_), damage_note_, folder);
        add_clips_to(page);
    }

private:
    bool open_library()
    {
        const char* argument = options_.library.c_str();
        if (options_.library.size() > max_argument_length || !form_library_names(argument, library_)) {
            report_problem(options_.library, error_text(ENAMETOOLONG));
            return false;
        }
        if (place_.kind) {
            library_.keep_only_data_file(*place_.kind);
        }
        std::FILE* file = open_for_reading(find_any_case(argument).c_str());
        if (file == nullptr) {
            report_problem(options_.library, error_text(errno));
            return false;
        }
        std::fclose(file);
        if (!open_at_first_clip()) {
            return false;
        }
        kind_ = reader_.kind();
        data_file_ = data_file_name(library_, kind_);
        library_files_.add(data_file_, "data file");
        library_files_.add(name_file_name(library_, reader_.kind()), "name file");
        return true;
    }

    // Opens the library's two files at its first clip.
    bool open_at_first_clip()
    {
        const LibraryOpening opening = open_library_files(library_, reader_);
        if (!opening.opened()) {
            report_problem(opening.failed_file().empty() ? options_.library : opening.failed_file(),
                           error_text(opening.error));
            return false;
        }
        return true;
    }

    // The sheet and the folder are named by paths the system takes, as the library is: a longer one
    // is refused before anything is written, also where its folder and leaf would each fit apart.
    // False after telling the user.
    bool output_paths_fit(bool writes_files)
    {
        for (const std::string* path : {&options_.sheet, writes_files ? &options_.out_dir : nullptr}) {
            if (path != nullptr && path->size() > max_path_length) {
                report_problem(*path, error_text(ENAMETOOLONG));
                sheet_refused_ = path == &options_.sheet;
                return false;
            }
        }
        return true;
    }

    // Neither the sheet nor the folder may be a file of the library, by whatever name: the sheet
    // would take its place, and the folder cannot. False after telling the user.
    bool outputs_spare_the_library(bool writes_files)
    {
        if (!options_.sheet.empty()) {
            if (const char* role = library_files_.role_of(options_.sheet)) {
                report_problem(options_.sheet,
                               std::string("this is the library's own ") + role + "; the sheet is not drawn over it");
                sheet_refused_ = true;
                return false;
            }
        }
        if (writes_files) {
            if (const char* role = library_files_.role_of(options_.out_dir)) {
                report_problem(options_.out_dir,
                               std::string("this is the library's own ") + role + ", not a folder; nothing is written");
                return false;
            }
        }
        return true;
    }

    bool open_folder()
    {
        if (!folder_.open(options_.out_dir, place_.own_folder)) {
            return false;
        }
        std::string sheet_leaf;
        if (!options_.sheet.empty() && folder_.holds(options_.sheet, sheet_leaf)) {
            names_.reserve(sheet_leaf);  // no clip's file takes the sheet's name
        }
        if (options_.gallery) {
            names_.reserve(gallery_leaf);
        }
        struct stat folder {};
        check_each_file_ = stat(options_.out_dir.c_str(), &folder) != 0 || library_files_.may_be_linked_on(folder.st_dev);
        return true;
    }

    // The title of the library's part of the sheet and of its gallery page: its data file's name
    // for a library alone, or where it was found and its kind among several; and the clips counted.
    std::string sheet_title(std::int64_t clips) const
    {
        const std::string counted = std::to_string(clips) + (clips == 1 ? " clip" : " clips");
        if (place_.heading_place.empty()) {
            return std::filesystem::path(data_file_).filename().string() + "  " + counted;
        }
        return place_.heading_place + "  " + kind_row(kind_).data_extension + " library  " + counted;
    }

    // What the damage the reader met was, after so many clips.
    std::string damage_text(int clips) const
    {
        const std::string& what = reader_.damage();
        return (what.empty() ? std::string("the library is damaged") : what) + " after clip " + std::to_string(clips) +
               "; the rest is not read";
    }

    // A first reading of the library, which keeps nothing of the clips but their number and the
    // largest of their sizes, plans its part of the sheet; the library is then opened again at its
    // first clip. False after telling the user, when the sheet would be too large for a PNG file:
    // that is known as soon as the clips read so far make it so. Among several libraries, damage is
    // told under the library's heading.
    bool plan_the_sheet(CatalogueSheet& sheet)
    {
        sheet.begin_section(place_.heading_place);
        int clips = 0;
        ClipRead read = ClipRead::ok;
        while ((read = reader_.read_clip(clip_)) == ClipRead::ok) {  // damage is told by the second reading
            ++clips;
            const ClipSize size = size_of(clip_);
            const PictureSize picture = picture_size(size.rows, size.row_bytes);
            if (!sheet.plan_clip(clips, clip_.name, picture.width, picture.height, sheet_title(clips))) {
                sheet_refused_ = true;
                return false;
            }
        }
        const bool noted = read == ClipRead::damaged && !place_.heading_place.empty();
        if (!sheet.end_section(sheet_title(clips), noted ? damage_text(clips) : std::string())) {
            sheet_refused_ = true;
            return false;
        }
        reader_.close();
        return open_at_first_clip();
    }

    // Reads clip after clip up to the end of the library; true when the library was damaged.
    bool read_library()
    {
        for (;;) {
            const ClipRead read = reader_.read_clip(clip_);
            if (read == ClipRead::end) {
                return false;
            }
            if (read == ClipRead::damaged) {
                damage_note_ = damage_text(clips_);
                report_problem(data_file_, damage_note_);
                return true;
            }
            ++clips_;
            take_clip(clip_);
            const std::lock_guard<std::mutex> held(terminal_lock());
            progress_->advance(clips_);
        }
    }

    void take_clip(const Clip& clip)
    {
        const ClipSize size = size_of(clip);
        if (options_.list) {
            const std::string shown = shown_name_ascii(clip.name);
            std::printf("%5d  %-16s  %d x %d\n", clips_, shown.c_str(), size.width(), size.rows);
            return;
        }
        if (sheet_ != nullptr) {
            sheet_->add({clips_, clip.name, picture_from_clip(clip.image_view())});
        }
        if (options_.gallery) {
            clip_names_.push_back(clip.name);
        }
        if (!options_.formats.empty() && !export_clip(clip)) {
            failed_clips_.insert(clips_);
        }
    }

    // Hands the clip over to be written in every format asked for; false when any of its files is
    // not to be written. A file handed over and not written counts later.
    bool export_clip(const Clip& clip)
    {
        std::vector<std::string> extensions;
        for (ExportFormat format : options_.formats) {
            extensions.push_back(format_extension(format));
        }
        const std::string stem = names_.claim(
            options_.numbered ? make_numbered_name(clip.name, clips_, number_digits_) : make_safe_name(clip.name, clips_),
            extensions);
        bool all_handed_over = true;
        const ClipSize size = size_of(clip);
        ClipToWrite to_write{clips_, clip, {}};
        for (ExportFormat format : options_.formats) {
            std::string leaf = stem + format_extension(format);
            if (check_each_file_) {
                if (const char* role = library_files_.role_of(folder_.shown_path() + leaf)) {
                    report_problem(folder_.shown_path() + leaf,
                                   std::string("this is the library's own ") + role + "; it is left as it is");
                    all_handed_over = false;
                    continue;
                }
            }
            if (options_.gallery && format == png_format()) {
                gallery_clips_.push_back({clips_, clip.name, leaf, size.width() * options_.scale, size.rows * options_.scale});
            }
            to_write.files.push_back({std::move(leaf), format});
        }
        writing_->hand_over(std::move(to_write));
        return all_handed_over;
    }

    // The gallery's page, index.html in the folder: every clip read, with a picture where its PNG
    // file was written.
    bool write_gallery()
    {
        GalleryPage page(sheet_title(clips_));
        add_clips_to(page);
        const std::string html = page.html();
        return folder_.store(gallery_leaf, reinterpret_cast<const std::uint8_t*>(html.data()), html.size()) &&
               (!options_.sync || folder_.sync());
    }

    void add_clips_to(GalleryPage& page) const
    {
        std::size_t next = 0;
        for (int number = 1; number <= clips_; ++number) {
            if (next < gallery_clips_.size() && gallery_clips_[next].number == number) {
                const GalleryClip& clip = gallery_clips_[next++];
                page.add(number, clip.name, clip.png_leaf, clip.width, clip.height);
            } else {
                page.add(number, clip_names_[static_cast<std::size_t>(number - 1)], {}, 0, 0);
            }
        }
    }

    void summarise()
    {
        std::string line;
        if (!options_.formats.empty()) {
            const int failed = static_cast<int>(failed_clips_.size());
            line = "exported " + std::to_string(clips_ - failed) + (clips_ - failed == 1 ? " clip" : " clips") + " as " +
                   format_list(options_.formats) + " to " + shown_name(folder_.shown_path()) + " (" +
                   std::to_string(failed) + " failed)";
        }
        if (gallery_written_) {
            line += "; made the gallery " + shown_name(folder_.shown_path() + gallery_leaf);
        }
        if (sheet_written_) {
            const std::int64_t drawn = sheet_->clips_drawn();
            line += (line.empty() ? "drew " : "; drew ") + std::to_string(drawn) + (drawn == 1 ? " clip" : " clips") +
                    " on the sheet " + shown_name(options_.sheet);
        }
        if (!line.empty()) {  // nothing done to sum up: what went wrong has been told
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    }

    const ExportOptions& options_;
    const LibraryPlace place_;
    LibraryNames library_{};
    ClipReader reader_;
    Clip clip_;  // the clip just read; its image's memory kept from one clip to the next
    LibraryOwnFiles library_files_;
    LibraryKind kind_ = LibraryKind::POG;
    std::string data_file_;
    OutputFolder folder_;
    std::optional<WritingThreads> writing_;  // while the clips are exported: encodes and stores their files
    bool check_each_file_ = false;  // whether a file in the folder may be one of the library's
    NameRegistry names_;
    std::optional<ProgressBar> progress_;
    bool prepared_ = false;
    bool sheet_refused_ = false;
    CatalogueSheet* sheet_ = nullptr;  // the clips go onto it, when there is one
    int clips_ = 0;
    std::string damage_note_;  // what the damage that ended the reading was, if any
    int number_digits_ = 3;  // of --numbered names
    std::set<int> failed_clips_;
    bool sheet_written_ = false;
    // The gallery's clips whose PNG file was handed over, in library order, and every clip's name.
    struct GalleryClip {
        int number;
        std::string name;
        std::string png_leaf;
        int width;
        int height;
    };
    static constexpr const char* gallery_leaf = "index.html";
    std::vector<GalleryClip> gallery_clips_;
    std::vector<std::string> clip_names_;
    bool gallery_written_ = false;
};

}  // namespace

namespace {

// ---- Several libraries in one run ----------------------------------------------------------------

// One library of a run of several: as typed or found, and where it goes.
struct RunLibrary {
    std::string argument;          // as typed, or the data file's path in a folder given
    std::optional<LibraryKind> kind;  // found in a folder: that data file's kind only
    std::string data_file;         // the data file that opens, or empty when none does
    std::string base;              // the data file's base name (the argument's when none opens)
    std::string folder;            // its folder's name in the output folder
    std::size_t section = 0;       // its part of the run's sheet
    bool left_out = false;         // it could not be read for the sheet, and was told of
};

bool is_folder(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string upper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// The kind of a data file by its extension, whatever the case of its letters; none for any other.
std::optional<LibraryKind> data_file_kind(const std::string& leaf)
{
    const std::size_t dot = leaf.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return std::nullopt;
    }
    return kind_of_extension(std::string_view(leaf).substr(dot + 1), KindFile::data);
}

// The libraries of a folder: each of its plain files whose extension is that of a data file, in
// the order of their names; its name file goes with it, so that a library is counted once.
// False after telling the user when the folder cannot be read.
bool libraries_in_folder(const std::string& folder, std::vector<RunLibrary>& libraries)
{
    std::error_code error;
    std::vector<std::string> leaves;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string leaf = it->path().filename().string();
        std::error_code type_error;
        if (it->is_regular_file(type_error) && data_file_kind(leaf)) {
            leaves.push_back(leaf);
        }
    }
    if (error) {
        report_problem(folder, error.message());
        return false;
    }
    std::sort(leaves.begin(), leaves.end());
    if (leaves.empty()) {
        report_problem(folder, "no clip library in this folder");
        return false;
    }
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    for (const std::string& leaf : leaves) {
        libraries.push_back({prefix + leaf, data_file_kind(leaf), {}, {}, {}, 0, false});
    }
    return true;
}

// The data file that the library opens with, as the export will open it: empty when none opens.
std::string opening_data_file(const RunLibrary& library)
{
    LibraryNames names{};
    if (library.argument.size() > max_argument_length || !form_library_names(library.argument.c_str(), names)) {
        return {};
    }
    if (library.kind) {
        const std::string kept = data_file_name(names, *library.kind);
        return access(kept.c_str(), R_OK) == 0 ? kept : std::string();
    }
    ClipReader reader;
    return open_library_files(names, reader).data_file;
}

// The base name of a path as a library has it: its last part up to its extension.
std::string base_of(const std::string& path)
{
    char base[file_name_size];
    if (path.size() > max_argument_length || !form_base_name(path.c_str(), base)) {
        return "library";
    }
    return std::filesystem::path(base).filename().string();
}

// Names each library's folder: its base name made safe as a clip's name is ("library-002" for one
// of no letter or digit); where two libraries of the run share a base name, whatever the case,
// each takes its data file's extension as well ("ART-DAT", "ART-SHP"), and where they still meet
// (one name in two folders), the later ones "-2", "-3", ... in the run's order.
void name_folders(std::vector<RunLibrary>& libraries)
{
    std::map<std::string, int> sharing;
    for (const RunLibrary& library : libraries) {
        ++sharing[upper(library.base)];
    }
    NameRegistry names;
    int number = 0;
    for (RunLibrary& library : libraries) {
        ++number;
        std::string name = library.base;
        if (sharing[upper(library.base)] > 1 && !library.data_file.empty()) {
            const std::string leaf = std::filesystem::path(library.data_file).filename().string();
            const std::size_t dot = leaf.rfind('.');
            name += "-" + (dot == std::string::npos ? std::string() : leaf.substr(dot + 1));
        }
        library.folder = names.claim(make_safe_folder_name(name, number), {""});
    }
}

// Same file: the same device and inode.
bool same_file(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// With several libraries, index.html in the gallery's folder holds every library's clips, each
// library under its heading, the pictures those of its own folder.
bool write_galleries_page(const std::string& out, const GalleryPage& page, bool sync)
{
    const std::string html = page.html();
    const std::string path = out + "index.html";
    const Outcome<void> outcome =
        save_path(path.c_str(), reinterpret_cast<const std::uint8_t*>(html.data()), html.size(), sync);
    if (!outcome.ok()) {
        report_problem(path, failure_reason(outcome.failure()));
        return false;
    }
    return true;
}

// One of several libraries as its own run: its files in its own folder under the run's.
ExportOptions options_of(const ExportOptions& options, const std::string& out, const RunLibrary& library)
{
    ExportOptions one = options;
    one.library = library.argument;
    one.libraries = {library.argument};
    one.out_dir = out + library.folder;
    return one;
}

LibraryPlace place_of(const ExportOptions& options, const RunLibrary& library)
{
    LibraryPlace place;
    place.own_folder = !options.list && !options.formats.empty();
    place.kind = library.kind;
    place.heading_place = library.data_file.empty() ? library.argument : library.data_file;
    place.section = library.section;
    return place;
}

std::string counted(std::int64_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

int run_several(const ExportOptions& options)
{
    int exit_code = exit_done;
    std::vector<RunLibrary> libraries;
    for (const std::string& argument : options.libraries) {
        if (is_folder(argument)) {
            if (!libraries_in_folder(argument, libraries)) {
                exit_code = exit_trouble;
            }
        } else {
            libraries.push_back({argument, std::nullopt, {}, {}, {}, 0, false});
        }
    }
    // Each library once, however often it is named and by whichever of its files.
    std::vector<RunLibrary> distinct;
    for (RunLibrary& library : libraries) {
        library.data_file = opening_data_file(library);
        library.base = base_of(library.data_file.empty() ? library.argument : library.data_file);
        const bool again = !library.data_file.empty() &&
                           std::any_of(distinct.begin(), distinct.end(), [&](const RunLibrary& earlier) {
                               return !earlier.data_file.empty() && same_file(earlier.data_file, library.data_file);
                           });
        if (!again) {
            distinct.push_back(std::move(library));
        }
    }
    name_folders(distinct);

    const std::string out =
        options.out_dir == "." ? std::string() : options.out_dir.back() == '/' ? options.out_dir : options.out_dir + "/";

    // One sheet of every library, at the path given: each library is read once first, to plan its
    // part, so that a sheet too large is refused before anything of any library is written. A
    // library that cannot be read is told of here and left out.
    std::optional<CatalogueSheet> sheet;
    if (!options.sheet.empty()) {
        sheet.emplace(options);
        for (RunLibrary& library : distinct) {
            const ExportOptions one = options_of(options, out, library);
            Export planning(one, place_of(options, library));
            library.section = sheet->sections();
            if (!planning.prepare(&*sheet)) {
                if (planning.sheet_refused()) {
                    return exit_trouble;
                }
                library.left_out = true;
                exit_code = exit_trouble;
            }
        }
        if (sheet->sections() == 0) {
            sheet.reset();  // no library to draw: each has been told of
        } else if (!sheet->start()) {
            return exit_trouble;
        }
    }

    bool first = true;
    GalleryPage galleries("Clip libraries");  // every library whose own page was made
    int gallery_libraries = 0;
    for (const RunLibrary& library : distinct) {
        if (library.left_out) {
            continue;
        }
        const ExportOptions one = options_of(options, out, library);
        if (options.list) {
            // A title over each library's table, and a blank line between the tables, as ls does.
            std::printf("%s%s:\n", first ? "" : "\n", shown_name_ascii(library.argument).c_str());
        }
        first = false;
        Export run(one, place_of(options, library));
        if (run.run(sheet ? &*sheet : nullptr) != exit_done) {
            exit_code = exit_trouble;
        }
        if (run.gallery_made()) {
            run.add_to_gallery(galleries, library.folder);
            ++gallery_libraries;
        }
    }
    std::string line;
    if (options.gallery) {
        if (write_galleries_page(out, galleries, options.sync)) {
            line = "made the gallery " + shown_name(out + "index.html") + " of " +
                   counted(gallery_libraries, "library", "libraries");
        } else {
            exit_code = exit_trouble;
        }
    }
    if (sheet) {
        if (sheet->finish()) {
            line += (line.empty() ? "drew " : "; drew ") + counted(sheet->clips_drawn(), "clip", "clips") + " of " +
                    counted(static_cast<std::int64_t>(sheet->sections()), "library", "libraries") + " on the sheet " +
                    shown_name(options.sheet);
        } else {
            exit_code = exit_trouble;
        }
    }
    if (!options.quiet && !line.empty()) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    return exit_code;
}

}  // namespace

int run_export(const ExportOptions& options)
{
    if (options.libraries.size() > 1 || is_folder(options.library)) {
        return run_several(options);
    }
    if (options.sheet.empty()) {
        return Export(options).run();
    }
    CatalogueSheet sheet(options);
    Export library(options);
    if (!library.prepare(&sheet) || !sheet.start()) {
        return exit_trouble;
    }
    return library.run(&sheet, true);
}
