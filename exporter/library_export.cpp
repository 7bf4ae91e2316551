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
#include "gallery_page.h"
#include "library_own_files.h"
#include "output_folder.h"
#include "pcx_encoder.h"
#include "pdf_sheet.h"
#include "pic_encoder.h"
#include "png_encoder.h"
#include "progress_bar.h"
#include "safe_files.h"
#include "safe_names.h"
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
    // The library has a folder of its own (options.out_dir) that artexport names: it is opened
    // even for a sheet alone, a link in its place is refused, and the sheet is stored in it.
    bool own_folder = false;
    // Only the data file of that kind is looked for: a library found in a folder by its data file.
    std::optional<LibraryKind> kind;
};

// Everything one run needs besides the options.
class Export {
public:
    explicit Export(const ExportOptions& options, LibraryPlace place = {}) : options_(options), place_(place) {}
    ~Export()
    {
        shown_progress_bar = nullptr;
        pdf_.reset();
        if (pdf_file_ >= 0) {
            ::close(pdf_file_);
        }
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
        if (!options_.sheet.empty()) {
            sheet_written_ = write_sheet();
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

private:
    bool open_library()
    {
        const char* argument = options_.library.c_str();
        if (options_.library.size() > max_argument_length || !form_library_names(argument, library_)) {
            report_problem(options_.library, std::strerror(ENAMETOOLONG));
            return false;
        }
        if (place_.kind) {
            keep_only_data_file(*place_.kind);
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

    // The other two data files' names emptied, so that only the one of that kind is opened.
    void keep_only_data_file(LibraryKind kind)
    {
        if (kind != LibraryKind::POG) {
            library_.pog[0] = '\0';
        }
        if (kind != LibraryKind::DAT) {
            library_.dat[0] = '\0';
        }
        if (kind != LibraryKind::SHP) {
            library_.shp[0] = '\0';
        }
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
            if (options_.pdf_sheet) {
                continue;  // its pages are as many as it needs
            }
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
        if (options_.pdf_sheet) {
            std::string why_not;
            // The pages go to a scratch file as they are drawn, which the sheet's save then takes.
            pdf_file_ = make_scratch_file(options_.sheet.c_str());
            if (pdf_file_ < 0) {
                report_problem(options_.sheet, std::string("no file to draw it in: ") + error_text(errno) + "; nothing is written");
                return false;
            }
            pdf_ = start_pdf_sheet(contents, title, options_.paper, options_.dpi, pdf_file_, why_not);
            if (!pdf_) {
                report_problem(options_.sheet, why_not + "; nothing is written");
                return false;
            }
            if (!pdf_->layout().fits()) {
                report_problem(options_.sheet, "the largest clip does not go on " + std::string(paper_name(options_.paper)) +
                                                   " paper at " + std::to_string(options_.dpi) +
                                                   " dpi; nothing is written (give a larger --dpi)");
                return false;
            }
        } else {
            painter_.emplace(plan_sheet_from(contents, title, options_.columns, options_.sheet_scale), title);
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
        if (pdf_) {
            pdf_->add({clips_, clip.name, picture_from_clip(clip.image_view())});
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
            if (options_.gallery && format == ExportFormat::png) {
                gallery_clips_.push_back({clips_, clip.name, leaf, size.width() * options_.scale, size.rows * options_.scale});
            }
            to_write.files.push_back({std::move(leaf), format});
        }
        writing_->hand_over(std::move(to_write));
        return all_handed_over;
    }

    bool write_sheet()
    {
        std::optional<std::vector<std::uint8_t>> file;  // the PNG file; a PDF file is in pdf_file_
        ClipError failure = ClipError::none;
        int write_error = 0;
        if (pdf_) {
            if (pdf_->finish()) {
                file.emplace();
            }
            failure = pdf_->failure();
            write_error = pdf_->write_error();
            sheet_clips_ = pdf_->clips_taken();
            pdf_.reset();
        } else {
            file = painter_->finish();
            failure = painter_->failure();
            sheet_clips_ = painter_->clips_taken();
            painter_.reset();
        }
        if (!file) {
            report_problem(options_.sheet, write_error != 0 ? std::string(error_text(write_error)) + "; the sheet is not written"
                                           : failure == ClipError::out_of_memory
                                               ? "out of memory; the sheet is not written"
                                               : "the sheet could not be drawn");
            return false;
        }
        std::size_t pdf_size = 0;
        if (pdf_file_ >= 0) {
            struct stat drawn {};
            if (fstat(pdf_file_, &drawn) != 0) {
                report_problem(options_.sheet, std::string(error_text(errno)) + "; the sheet is not written");
                return false;
            }
            pdf_size = static_cast<std::size_t>(drawn.st_size);
        }
        if (place_.own_folder) {
            std::string leaf;
            if (folder_.holds(options_.sheet, leaf)) {
                const bool stored = pdf_file_ >= 0 ? folder_.store_file(leaf, pdf_file_, pdf_size)
                                                   : folder_.store(leaf, file->data(), file->size());
                return stored && (!options_.sync || folder_.sync());
            }
        }
        // The one safe save, its failure told as artexport's other messages are.
        const SaveOutcome outcome =
            pdf_file_ >= 0 ? save_file_to_path(options_.sheet.c_str(), pdf_file_, pdf_size, options_.sync)
                           : save_path(options_.sheet.c_str(), file->data(), file->size(), options_.sync);
        if (!outcome.saved()) {
            report_problem(options_.sheet, outcome.refusal != SaveRefusal::none ? refusal_text(outcome.refusal)
                                                                                 : error_text(outcome.error));
            return false;
        }
        return true;
    }

    // The gallery's page, index.html in the folder: every clip read, with a picture where its PNG
    // file was written.
    bool write_gallery()
    {
        GalleryPage page(sheet_title(clips_));
        std::size_t next = 0;
        for (int number = 1; number <= clips_; ++number) {
            if (next < gallery_clips_.size() && gallery_clips_[next].number == number) {
                const GalleryClip& clip = gallery_clips_[next++];
                page.add(number, clip.name, clip.png_leaf, clip.width, clip.height);
            } else {
                page.add(number, clip_names_[static_cast<std::size_t>(number - 1)], {}, 0, 0);
            }
        }
        const std::string html = page.html();
        return folder_.store(gallery_leaf, reinterpret_cast<const std::uint8_t*>(html.data()), html.size()) &&
               (!options_.sync || folder_.sync());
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
            line += (line.empty() ? "drew " : "; drew ") + std::to_string(sheet_clips_) +
                    (sheet_clips_ == 1 ? " clip" : " clips") + " on the sheet " + shown_name(options_.sheet);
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
    LibraryFiles library_files_;
    std::string data_file_;
    OutputFolder folder_;
    std::optional<WritingThreads> writing_;  // while the clips are exported: encodes and stores their files
    bool check_each_file_ = false;  // whether a file in the folder may be one of the library's
    NameRegistry names_;
    std::optional<ProgressBar> progress_;
    std::optional<SheetPainter> painter_;
    std::unique_ptr<PdfDrawing> pdf_;  // the sheet, when it is a PDF file
    int pdf_file_ = -1;                // the scratch file its pages are written into
    std::int64_t sheet_clips_ = 0;  // drawn on the sheet
    int clips_ = 0;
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
    const std::string extension = upper(leaf.substr(dot));
    if (extension == ".POG") {
        return LibraryKind::POG;
    }
    if (extension == ".DAT") {
        return LibraryKind::DAT;
    }
    if (extension == ".SHP") {
        return LibraryKind::SHP;
    }
    return std::nullopt;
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
        libraries.push_back({prefix + leaf, data_file_kind(leaf), {}, {}, {}});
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
    if (open_library_files(names, reader) != LibraryOpen::open) {
        return {};
    }
    const std::string found = data_file_name(names, reader.kind());
    reader.close();
    return found;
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

// With several libraries, index.html in the gallery's folder links each library's own page.
bool write_galleries_page(const std::string& out, const std::vector<std::string>& folders, bool sync)
{
    std::string page = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Clip libraries</title>\n"
                       "</head>\n<body>\n<h1>Clip libraries</h1>\n<ul>\n";
    for (const std::string& folder : folders) {
        page += "<li><a href=\"" + link_to(folder) + "/index.html\">" + html_text(folder) + "</a></li>\n";
    }
    page += "</ul>\n</body>\n</html>\n";
    const std::string path = out + "index.html";
    const SaveOutcome outcome =
        save_path(path.c_str(), reinterpret_cast<const std::uint8_t*>(page.data()), page.size(), sync);
    if (!outcome.saved()) {
        report_problem(path, outcome.refusal != SaveRefusal::none ? refusal_text(outcome.refusal)
                                                                  : error_text(outcome.error));
        return false;
    }
    return true;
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
            libraries.push_back({argument, std::nullopt, {}, {}, {}});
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
    bool first = true;
    std::vector<std::string> galleries;  // the folders whose page was made
    for (const RunLibrary& library : distinct) {
        ExportOptions one = options;
        one.library = library.argument;
        one.libraries = {library.argument};
        one.out_dir = out + library.folder;
        if (!one.sheet.empty()) {
            one.sheet = one.out_dir + "/" + std::filesystem::path(options.sheet).filename().string();
        }
        if (options.list) {
            // A title over each library's table, and a blank line between the tables, as ls does.
            std::printf("%s%s:\n", first ? "" : "\n", printable(library.argument).c_str());
        }
        first = false;
        LibraryPlace place;
        place.own_folder = !options.list;
        place.kind = library.kind;
        Export run(one, place);
        if (run.run() != exit_done) {
            exit_code = exit_trouble;
        }
        if (run.gallery_made()) {
            galleries.push_back(library.folder);
        }
    }
    if (options.gallery && !write_galleries_page(out, galleries, options.sync)) {
        exit_code = exit_trouble;
    }
    return exit_code;
}

}  // namespace

int run_export(const ExportOptions& options)
{
    if (options.libraries.size() <= 1 && !is_folder(options.library)) {
        return Export(options).run();
    }
    return run_several(options);
}
