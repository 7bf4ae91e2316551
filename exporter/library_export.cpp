// artexport's work: one pass over the library, clip after clip, through the clip library's reader
// and encoders, which ARTSPLIT itself uses.
#include "library_export.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bsv_encoder.h"
#include "clip.h"
#include "clip_library.h"
#include "clip_picture.h"
#include "clip_reader.h"
#include "clip_sheet.h"
#include "console.h"
#include "dos_files.h"
#include "export_messages.h"
#include "output_folder.h"
#include "pcx_encoder.h"
#include "pic_encoder.h"
#include "png_encoder.h"
#include "progress_bar.h"
#include "safe_names.h"
#include "safe_save.h"
#include "writing_threads.h"

namespace {

constexpr std::size_t max_argument_length = max_path_length;
// A clip of a POG or DAT library: its rows of data row bytes.
constexpr long pog_record_bytes = long{standard_clip_geometry.rows} * standard_clip_geometry.data_row_bytes;

// A name as it can be shown on a terminal: bytes outside printable ASCII as \xNN.
std::string printable(const std::string& text)
{
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out;
}

long file_size(const std::string& name)
{
    struct stat info {};
    return stat(find_any_case(name).c_str(), &info) == 0 ? static_cast<long>(info.st_size) : 0;
}

// How many clips the open library's files have room for, for the progress bar.
long expected_clips(const LibraryNames& names, LibraryKind kind)
{
    switch (kind) {
    case LibraryKind::POG:
        return std::min(file_size(names.pnm) / static_cast<long>(name_record_size),
                        std::max(0L, file_size(names.pog) - static_cast<long>(pog_head_size)) / pog_record_bytes);
    case LibraryKind::DAT:
        return std::min(file_size(names.nam) / static_cast<long>(name_record_size), file_size(names.dat) / pog_record_bytes);
    case LibraryKind::SHP:
        return file_size(names.sdr) / static_cast<long>(name_record_size);
    }
    return 0;
}

std::string data_file_name(const LibraryNames& names, LibraryKind kind)
{
    switch (kind) {
    case LibraryKind::POG:
        return find_any_case(names.pog);
    case LibraryKind::DAT:
        return find_any_case(names.dat);
    case LibraryKind::SHP:
        return find_any_case(names.shp);
    }
    return "";
}

std::string name_file_name(const LibraryNames& names, LibraryKind kind)
{
    switch (kind) {
    case LibraryKind::POG:
        return find_any_case(names.pnm);
    case LibraryKind::DAT:
        return find_any_case(names.nam);
    case LibraryKind::SHP:
        return find_any_case(names.sdr);
    }
    return "";
}

// The library's own files, told by device and inode whatever name they are reached by: no output
// of artexport may be one of them.
class LibraryFiles {
public:
    void add(const std::string& name, const char* role)
    {
        struct stat info {};
        if (stat(name.c_str(), &info) == 0) {
            files_.push_back({info.st_dev, info.st_ino, info.st_nlink, role});
        }
    }

    // Which of them the path is, itself or through a symbolic link; null when none.
    const char* role_of(const std::string& path) const
    {
        struct stat info {};
        for (int follow = 0; follow < 2; ++follow) {
            if ((follow == 1 ? stat(path.c_str(), &info) : lstat(path.c_str(), &info)) != 0) {
                continue;
            }
            for (const File& file : files_) {
                if (file.device == info.st_dev && file.inode == info.st_ino) {
                    return file.role;
                }
            }
        }
        return nullptr;
    }

    // Whether one of them may also be reached by another name in the folder on device: a file of
    // one link is reached by its own name only, which no file that artexport writes can have.
    bool may_be_linked_on(dev_t device) const
    {
        return std::any_of(files_.begin(), files_.end(),
                           [device](const File& file) { return file.device == device && file.links > 1; });
    }

private:
    struct File {
        dev_t device;
        ino_t inode;
        nlink_t links;
        const char* role;
    };
    std::vector<File> files_;
};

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

// Everything one run needs besides the options.
class Export {
public:
    explicit Export(const ExportOptions& options) : options_(options) {}
    ~Export()
    {
        shown_progress_bar = nullptr;
    }
    Export(const Export&) = delete;
    Export& operator=(const Export&) = delete;

    int run()
    {
        if (!open_library()) {
            return exit_trouble;
        }
        const bool writes_files = !options_.formats.empty();
        if (!output_paths_fit(writes_files) || !outputs_spare_the_library(writes_files)) {
            reader_.close();
            return exit_trouble;
        }

        // The sheet's size is known, and a sheet too large refused, before anything is written.
        if (!options_.sheet.empty() && !plan_the_sheet()) {
            reader_.close();
            return exit_trouble;
        }
        if (writes_files && !open_folder()) {
            reader_.close();
            return exit_trouble;
        }
        const bool bar = !options_.quiet && !options_.list && isatty(STDERR_FILENO) == 1;
        const long expected = expected_clips(library_, reader_.kind());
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
            writing_.reset();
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
        if (!options_.sheet.empty()) {
            sheet_written_ = write_sheet();
            trouble = trouble || !sheet_written_;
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

private:
    bool open_library()
    {
        const char* argument = options_.library.c_str();
        if (options_.library.size() > max_argument_length || !form_library_names(argument, library_)) {
            report_problem(options_.library, std::strerror(ENAMETOOLONG));
            return false;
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
        data_file_ = data_file_name(library_, reader_.kind());
        library_files_.add(data_file_, "data file");
        library_files_.add(name_file_name(library_, reader_.kind()), "name file");
        return true;
    }

    // Opens the library's two files at its first clip.
    bool open_at_first_clip()
    {
        switch (open_library_files(library_, reader_)) {
        case LibraryOpen::no_data_file:
            report_problem(refused_data_file[0] != '\0' ? std::string(refused_data_file) : options_.library,
                           error_text(errno));
            return false;
        case LibraryOpen::no_name_file:
            report_problem(missing_name_file, error_text(errno));
            return false;
        case LibraryOpen::open:
            break;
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
                report_problem(*path, std::strerror(ENAMETOOLONG));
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
        if (!folder_.open(options_.out_dir)) {
            return false;
        }
        std::string sheet_leaf;
        if (!options_.sheet.empty() && folder_.holds(options_.sheet, sheet_leaf)) {
            names_.reserve(sheet_leaf);  // no clip's file takes the sheet's name
        }
        struct stat folder {};
        check_each_file_ = stat(options_.out_dir.c_str(), &folder) != 0 || library_files_.may_be_linked_on(folder.st_dev);
        return true;
    }

    std::string sheet_title(std::int64_t clips) const
    {
        return std::filesystem::path(data_file_).filename().string() + "  " + std::to_string(clips) +
               (clips == 1 ? " clip" : " clips");
    }

    // A first reading of the library, which keeps nothing of the clips but their number and the
    // largest of their sizes, plans the sheet; the library is then opened again at its first clip.
    // False after telling the user, when the sheet would be too large for a PNG file: that is known
    // as soon as the clips read so far make it so.
    bool plan_the_sheet()
    {
        SheetContents contents;
        while (reader_.read_clip(clip_) == ClipRead::ok) {  // the end, or damage told of by the second reading
            const ClipSize size = size_of(clip_);
            const PictureSize picture = picture_size(size.rows, size.row_bytes);
            contents.add(static_cast<int>(contents.clip_count + 1), clip_.name, picture.width, picture.height);
            const SheetLayout layout =
                plan_sheet_from(contents, sheet_title(contents.clip_count), options_.columns, options_.sheet_scale);
            if (!layout.fits_in_png()) {
                const bool too_wide = layout.width > png_most_pixels_a_side;
                report_problem(options_.sheet,
                               std::string("the sheet would be more than ") + std::to_string(png_most_pixels_a_side) +
                                   " pixels " + (too_wide ? "wide" : "high") +
                                   ", more than most programs read of a PNG file; nothing is written (give " +
                                   (too_wide ? "fewer" : "more") + " --columns or a smaller --sheet-scale)");
                return false;
            }
        }
        const std::string title = sheet_title(contents.clip_count);
        painter_.emplace(plan_sheet_from(contents, title, options_.columns, options_.sheet_scale), title);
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
                const std::string& what = reader_.damage();
                report_problem(data_file_, (what.empty() ? std::string("the library is damaged") : what) +
                                               " after clip " + std::to_string(clips_) + "; the rest is not read");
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
            const std::string shown = printable(clip.name);
            std::printf("%5d  %-16s  %d x %d\n", clips_, shown.c_str(), size.width(), size.rows);
            return;
        }
        if (painter_) {
            painter_->add({clips_, clip.name, picture_from_clip(clip.image_view())});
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
        const std::string stem = names_.claim(make_safe_name(clip.name, clips_), extensions);
        bool all_handed_over = true;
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
            to_write.files.push_back({std::move(leaf), format});
        }
        writing_->hand_over(std::move(to_write));
        return all_handed_over;
    }

    bool write_sheet()
    {
        const std::optional<PngBytes> png = painter_->finish();
        const ClipError failure = painter_->failure();
        sheet_clips_ = painter_->clips_taken();
        painter_.reset();
        if (!png) {
            report_problem(options_.sheet, failure == ClipError::out_of_memory
                                               ? "out of memory; the sheet is not written"
                                               : "the sheet could not be drawn");
            return false;
        }
        return save_file(options_.sheet.c_str(), *png, options_.sync) == 0;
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
        if (sheet_written_) {
            line += (line.empty() ? "drew " : "; drew ") + std::to_string(sheet_clips_) +
                    (sheet_clips_ == 1 ? " clip" : " clips") + " on the sheet " + shown_name(options_.sheet);
        }
        std::fprintf(stderr, "%s\n", line.c_str());
    }

    const ExportOptions& options_;
    LibraryNames library_{};
    ClipReader reader_;
    Clip clip_;  // the clip just read; its image's memory kept from one clip to the next
    LibraryFiles library_files_;
    std::string data_file_;
    OutputFolder folder_;
    std::optional<WritingThreads> writing_;  // while the clips are exported: encodes and stores their files
    bool check_each_file_ = false;  // whether a file in the folder may be one of the library's
    NameRegistry names_;
    std::optional<ProgressBar> progress_;
    std::optional<SheetPainter> painter_;
    std::int64_t sheet_clips_ = 0;  // drawn on the sheet
    int clips_ = 0;
    std::set<int> failed_clips_;
    bool sheet_written_ = false;
};

}  // namespace

int run_export(const ExportOptions& options)
{
    return Export(options).run();
}
