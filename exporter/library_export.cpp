// artexport's work: one pass over the library, clip after clip, through the reader and writers that
// ARTSPLIT itself uses.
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

#include "clip_image.h"
#include "clip_library.h"
#include "clip_picture.h"
#include "clip_sheet.h"
#include "dos_files.h"
#include "export_messages.h"
#include "output_folder.h"
#include "png_encoder.h"
#include "progress_bar.h"
#include "safe_names.h"
#include "safe_save.h"
#include "storing_threads.h"
#include "writers.h"

namespace {

constexpr std::size_t max_argument_length = file_name_size - 1;
constexpr long pog_record_bytes = 52 * 11;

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
long expected_clips(const LibraryNames& names)
{
    switch (library_kind) {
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

std::string data_file_name(const LibraryNames& names)
{
    switch (library_kind) {
    case LibraryKind::POG:
        return find_any_case(names.pog);
    case LibraryKind::DAT:
        return find_any_case(names.dat);
    case LibraryKind::SHP:
        return find_any_case(names.shp);
    }
    return "";
}

// Reads the next clip into the image buffer, as the browse loop does: name, head, rows, tail.
ClipRead read_next_clip(char (&name)[clip_name_size])
{
    ClipRead read = read_clip_name(name);
    if (read != ClipRead::ok || (read = read_clip_head()) != ClipRead::ok) {
        return read;
    }
    clear_image_for_clip();
    for (std::int16_t r = 0; r < clip_geometry.rows; ++r) {
        if ((read = read_clip_row()) != ClipRead::ok) {
            return read;
        }
        expand_clip_row();
    }
    return read_clip_tail();
}

// The clip's size as the image buffer holds it, within the buffer.
struct ClipSize {
    int rows;
    int row_bytes;
    int width() const { return 4 * row_bytes; }
};

ClipSize current_clip_size()
{
    ClipSize size{std::max<int>(0, clip_geometry.rows), std::max<int>(0, clip_geometry.image_row_bytes)};
    if (size.row_bytes > 0 && static_cast<std::size_t>(size.rows * size.row_bytes) > image_buffer_size) {
        size.rows = static_cast<int>(image_buffer_size) / size.row_bytes;
    }
    return size;
}

// Writes the clip in the image buffer in one format; the bytes reach the folder through save_file,
// which hands them to the folder's store while the clips are exported.
std::int16_t write_format(ExportFormat format, const std::string& leaf, int scale)
{
    const ClipSize size = current_clip_size();
    const auto rows = static_cast<std::int16_t>(size.rows);
    const auto row_bytes = static_cast<std::int16_t>(size.row_bytes);
    switch (format) {
    case ExportFormat::pcx:
        return write_pcx_file(leaf.c_str(), rows, row_bytes);
    case ExportFormat::pic:
        return write_pic_file(leaf.c_str(), rows, row_bytes, 'C');
    case ExportFormat::basic:
        return write_pic_file(leaf.c_str(), rows, row_bytes, 'B');
    case ExportFormat::bsv:
        return write_bsv_file(leaf.c_str());
    case ExportFormat::png: {
        const std::optional<PngBytes> png =
            encode_clip_png(picture_from_image(image_buffer, size.rows, size.row_bytes), scale);
        if (!png) {
            return -2;
        }
        return save_file(leaf.c_str(), *png);
    }
    }
    return -1;
}

// How many threads store the files: at least one, which stores while the next clip is encoded, and
// up to three, as the file system makes files of different names at once; more gain little and
// spend much of their time waiting for one another in the file system.
unsigned storing_thread_count()
{
    const unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(processors, 1U, 3U);
}

// While it lives, every file the writers save is handed to threads that store it in the folder; the
// clip counted is the one the file belongs to.
class FolderTakesSaves {
public:
    FolderTakesSaves(OutputFolder& folder, const int& clip) : threads_(folder, storing_thread_count())
    {
        save_file_store = [this, &clip](const char* name, const std::uint8_t* data, std::size_t size) {
            threads_.hand_over(clip, name, data, size);
            return std::int16_t{0};
        };
    }
    ~FolderTakesSaves() { save_file_store = nullptr; }
    FolderTakesSaves(const FolderTakesSaves&) = delete;
    FolderTakesSaves& operator=(const FolderTakesSaves&) = delete;

    // Waits until every file is stored; the clips of which a file was not.
    std::set<int> finish()
    {
        save_file_store = nullptr;
        return threads_.finish();
    }

private:
    StoringThreads threads_;
};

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

    int run()
    {
        if (!open_library()) {
            return exit_trouble;
        }
        const bool writes_files = !options_.formats.empty();
        if (writes_files && !folder_.open(options_.out_dir)) {
            close_clip_library();
            return exit_trouble;
        }
        std::string sheet_leaf;
        if (writes_files && !options_.sheet.empty() && folder_.holds(options_.sheet, sheet_leaf)) {
            names_.reserve(sheet_leaf);  // no clip's file takes the sheet's name
        }
        if (!obtain_image_buffer()) {
            close_clip_library();
            report_problem(options_.library, std::strerror(ENOMEM));
            return exit_trouble;
        }
        // The block comes as it is; cleared once, what a small clip leaves unused is the same every run.
        std::fill_n(image_buffer, image_buffer_size, std::uint8_t{0});

        if (options_.list) {
            std::printf("  No.  %-16s  %s\n", "Name", "Size");
        }
        bool damaged = false;
        if (writes_files) {
            // Each file is written whole before it takes its name; forcing them onto the disk one by
            // one would make a large library take many times as long, so the folder is forced onto
            // the disk once, after the last clip, before the work is called done.
            FolderTakesSaves saves(folder_, clips_);
            damaged = read_library();
            const std::set<int> not_stored = saves.finish();
            failed_clips_.insert(not_stored.begin(), not_stored.end());
        } else {
            damaged = read_library();
        }
        close_clip_library();
        release_image_buffer();
        shown_progress_bar = nullptr;
        progress_.reset();

        bool trouble = damaged;
        if (writes_files && !folder_.sync()) {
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
        if (options_.list && (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)) {
            report_problem("standard output", std::strerror(errno));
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
            report_problem(options_.library, std::strerror(errno));
            return false;
        }
        std::fclose(file);

        clip_geometry = standard_clip_geometry;
        switch (open_clip_library(library_)) {
        case LibraryOpen::no_data_file:
            report_problem(options_.library, std::strerror(errno));
            return false;
        case LibraryOpen::no_name_file:
            report_problem(missing_name_file, std::strerror(errno));
            return false;
        case LibraryOpen::open:
            break;
        }
        data_file_ = data_file_name(library_);
        const bool bar = !options_.quiet && !options_.list && isatty(STDERR_FILENO) == 1;
        progress_.emplace(stderr, bar, expected_clips(library_));
        shown_progress_bar = &*progress_;
        return true;
    }

    // Reads clip after clip up to the end of the library; true when the library was damaged.
    bool read_library()
    {
        char name[clip_name_size];
        for (;;) {
            const ClipRead read = read_next_clip(name);
            if (read == ClipRead::end) {
                return false;
            }
            if (read == ClipRead::damaged) {
                const char* what = library_damage();
                report_problem(data_file_, std::string(what != nullptr && what[0] != '\0' ? what : "the library is damaged") +
                                       " after clip " + std::to_string(clips_) + "; the rest is not read");
                return true;
            }
            ++clips_;
            take_clip(name);
            const std::lock_guard<std::mutex> held(terminal_lock());
            progress_->advance(clips_);
        }
    }

    void take_clip(const char* name)
    {
        const ClipSize size = current_clip_size();
        if (options_.list) {
            const std::string shown = printable(name);
            std::printf("%5d  %-16s  %d x %d\n", clips_, shown.c_str(), size.width(), size.rows);
            return;
        }
        if (!options_.sheet.empty()) {
            sheet_clips_.push_back({clips_, name, picture_from_image(image_buffer, size.rows, size.row_bytes)});
        }
        if (!options_.formats.empty() && !export_clip(name)) {
            failed_clips_.insert(clips_);
        }
    }

    // Writes the clip in every format asked for; false when any of its files was not written. A file
    // handed over to be stored and not stored counts later.
    bool export_clip(const char* name)
    {
        std::vector<std::string> extensions;
        for (ExportFormat format : options_.formats) {
            extensions.push_back(format_extension(format));
        }
        const std::string stem = names_.claim(make_safe_name(name, clips_), extensions);
        bool all_written = true;
        for (ExportFormat format : options_.formats) {
            const std::string leaf = stem + format_extension(format);
            const std::int16_t result = write_format(format, leaf, options_.scale);
            if (result == -2) {
                report_problem(folder_.shown_path() + leaf, "the clip has no pixels; a PNG file needs at least one");
            }
            all_written = result == 0 && all_written;
        }
        return all_written;
    }

    bool write_sheet()
    {
        const std::string title = std::filesystem::path(data_file_).filename().string() + "  " +
                                  std::to_string(clips_) + (clips_ == 1 ? " clip" : " clips");
        const std::optional<PngBytes> png =
            render_sheet(sheet_clips_, title, options_.columns, options_.sheet_scale);
        if (!png) {
            report_problem(options_.sheet, "the sheet could not be drawn");
            return false;
        }
        return save_file(options_.sheet.c_str(), *png) == 0;
    }

    void summarise()
    {
        std::string line;
        if (!options_.formats.empty()) {
            const int failed = static_cast<int>(failed_clips_.size());
            line = "exported " + std::to_string(clips_ - failed) + (clips_ - failed == 1 ? " clip" : " clips") + " as " +
                   format_list(options_.formats) + " to " + folder_.shown_path() + " (" + std::to_string(failed) +
                   " failed)";
        }
        if (sheet_written_) {
            line += (line.empty() ? "drew " : "; drew ") + std::to_string(sheet_clips_.size()) +
                    (sheet_clips_.size() == 1 ? " clip" : " clips") + " on the sheet " + options_.sheet;
        }
        std::fprintf(stderr, "%s\n", line.c_str());
    }

    const ExportOptions& options_;
    LibraryNames library_{};
    std::string data_file_;
    OutputFolder folder_;
    NameRegistry names_;
    std::optional<ProgressBar> progress_;
    std::vector<SheetClip> sheet_clips_;
    int clips_ = 0;
    std::set<int> failed_clips_;
    bool sheet_written_ = false;
};

}  // namespace

int run_export(const ExportOptions& options)
{
    return Export(options).run();
}
