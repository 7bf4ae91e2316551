// One library's export: its opening and the checks of where its outputs go, the planning of its
// part of the sheet, the one pass over its clips through the clip library's reader and encoders
// (which ARTSPLIT itself uses), and its summary.
#include "library_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

#include "clip_picture.h"
#include "clip_sheet.h"
#include "dos_files.h"
#include "export_messages.h"
#include "library_export.h"
#include "library_kinds.h"
#include "json_text.h"
#include "shown_name.h"

namespace {

long file_size(const std::string& name)
{
    struct stat info {};
    return stat(find_any_case(name).c_str(), &info) == 0 ? static_cast<long>(info.st_size) : 0;
}

// How many clips a library's files of those sizes have room for, for the progress bar: as many as
// the name file has records for, and of standard clips, as the data file has records for after its
// head.
long expected_clips(long data_size, long names_size, LibraryKind kind)
{
    const LibraryKindRow& row = kind_row(kind);
    const long named = names_size / static_cast<long>(name_record_size);
    if (!row.standard_clips) {
        return named;
    }
    const long records = std::max(0L, data_size - static_cast<long>(row.file_head_size));
    return std::min(named, records / static_cast<long>(standard_clip_bytes));
}

// Bytes held in memory as a file to read, as the clip reader takes its files.
std::FILE* memory_stream(const std::vector<std::uint8_t>& bytes)
{
    // Opened to read only: the bytes are never written through it.
    return fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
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

std::string format_list(const std::vector<ExportFormat>& formats)
{
    std::string out;
    for (ExportFormat format : formats) {
        out += (out.empty() ? "" : ", ") + std::string(format_name(format));
    }
    return out;
}

}  // namespace

LibraryRun::LibraryRun(const ExportOptions& options, RunPlace place) : options_(options), place_(std::move(place)) {}

LibraryRun::~LibraryRun()
{
    shown_progress_bar = nullptr;
}

bool LibraryRun::prepare(CatalogueSheet* sheet_to_plan)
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

int LibraryRun::run(CatalogueSheet* sheet, bool finishes_sheet)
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
    const long expected = start_progress();
    if (options_.list && !options_.json) {
        std::printf("  No.  %-16s  %s\n", "Name", "Size");
    }
    const bool damaged = writes_files ? write_clips(expected) : read_library();
    damaged_ = damaged;
    reader_.close();
    shown_progress_bar = nullptr;
    progress_.reset();
    return finish_outputs(damaged, writes_files, finishes_sheet) ? exit_trouble : exit_done;
}

// The progress bar, on a terminal unless quiet or listing, of the clips the library is expected to
// hold, which is also how many digits --numbered names take. Gives that number.
long LibraryRun::start_progress()
{
    const bool bar = !options_.quiet && !options_.list && isatty(STDERR_FILENO) == 1;
    const LibraryKind kind = reader_.kind();
    const long expected =
        place_.contained ? expected_clips(static_cast<long>(place_.contained->data.bytes->size()),
                                          static_cast<long>(place_.contained->names.bytes->size()), kind)
                         : expected_clips(file_size(library_[kind].data), file_size(library_[kind].names), kind);
    number_digits_ = number_digits(expected);
    progress_.emplace(stderr, bar, expected);
    shown_progress_bar = &*progress_;
    return expected;
}

// Reads the library with the writing threads at work on its clips' files, and waits for them;
// true when the library was damaged. A clip of which a file was not written counts as failed.
bool LibraryRun::write_clips(long expected)
{
    // Each file is written whole before it takes its name and is left to the system to put on the
    // disk, as cp leaves it; with --sync the folder is forced onto the disk once, after the last
    // clip, before the work is called done.
    writing_.emplace(folder_, options_.scaling(), writing_thread_count(expected));
    const bool damaged = read_library();
    const std::set<int> not_written = writing_->finish();
    const std::set<std::string> files_not_written = writing_->failed_files();
    writing_.reset();
    for (GalleryClip& clip : gallery_clips_) {
        if (files_not_written.count(clip.png_leaf) != 0) {
            clip.png_leaf.clear();  // no link to a file that is not there
        }
    }
    failed_clips_.insert(not_written.begin(), not_written.end());
    return damaged;
}

// After the reading: the folder synced, the sheet and the gallery's page finished, the list flushed
// and the run summed up. True when anything went wrong (it has been told).
bool LibraryRun::finish_outputs(bool damaged, bool writes_files, bool finishes_sheet)
{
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
    return trouble;
}

void LibraryRun::add_to_gallery(GalleryPage& page, const std::string& folder) const
{
    page.begin_section(sheet_title(clips_), damage_note_, folder);
    add_clips_to(page);
}

bool LibraryRun::open_library()
{
    if (place_.contained) {
        if (!open_contained()) {
            return false;
        }
        kind_ = reader_.kind();
        data_file_ = options_.library;
        name_file_ = place_.name_path;
        library_files_.add(place_.container, "archive or disk image");
        return true;
    }
    const char* argument = options_.library.c_str();
    if (!place_.data_path.empty() && place_.kind) {
        if (place_.data_path.size() > max_path_length || place_.name_path.size() > max_path_length) {
            report_problem(options_.library, error_text(ENAMETOOLONG));
            return false;
        }
        library_ = {};
        KindFileNames& files = library_[*place_.kind];
        place_.data_path.copy(files.data, place_.data_path.size());
        files.data[place_.data_path.size()] = '\0';
        place_.name_path.copy(files.names, place_.name_path.size());
        files.names[place_.name_path.size()] = '\0';
    } else if (options_.library.size() > max_path_length || !form_library_names(argument, library_)) {
        report_problem(options_.library, error_text(ENAMETOOLONG));
        return false;
    } else if (place_.kind) {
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
bool LibraryRun::open_at_first_clip()
{
    if (place_.contained) {
        return open_contained();
    }
    const Outcome<FoundLibrary> found = open_library_files(library_, reader_);
    if (!found) {
        const Failure& failure = found.failure();
        report_problem(failure.file.empty() ? options_.library : failure.file, error_text(failure.error));
        return false;
    }
    return true;
}

// Opens a library found inside a container at its first clip: its files' bytes, held in memory,
// read as files of their own. False after telling the user.
bool LibraryRun::open_contained()
{
    const ContainedLibrary& library = *place_.contained;
    std::FILE* data = memory_stream(*library.data.bytes);
    std::FILE* names = data == nullptr ? nullptr : memory_stream(*library.names.bytes);
    if (names == nullptr) {
        const int error = errno;
        if (data != nullptr) {
            std::fclose(data);
        }
        report_problem(options_.library, error_text(error));
        return false;
    }
    reader_.start(data, names, library.identity.kind.value_or(LibraryKind::DAT));
    return true;
}

// The sheet and the folder are named by paths the system takes, as the library is: a longer one
// is refused before anything is written, also where its folder and leaf would each fit apart.
// False after telling the user.
bool LibraryRun::output_paths_fit(bool writes_files)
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
bool LibraryRun::outputs_spare_the_library(bool writes_files)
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
        for (const std::string& folder : named_folders()) {
            if (const char* role = library_files_.role_of(folder)) {
                report_problem(folder, std::string("this is the library's own ") + role + ", not a folder; nothing is written");
                return false;
            }
        }
    }
    return true;
}

// The folder of the library's files, and those above it that artexport names too, from the top.
std::vector<std::string> LibraryRun::named_folders() const
{
    std::vector<std::string> folders = {options_.out_dir};
    while (folders.size() < place_.folders_named) {
        const std::size_t slash = folders.front().rfind('/');
        if (slash == std::string::npos || slash == 0) {
            break;
        }
        folders.insert(folders.begin(), folders.front().substr(0, slash));
    }
    return folders;
}

bool LibraryRun::open_folder()
{
    if (place_.own_folder) {
        // The folders that mirror where the library was found are artexport's to make: a link in
        // place of one would lead the files elsewhere.
        const std::vector<std::string> folders = named_folders();
        for (std::size_t i = 0; i + 1 < folders.size(); ++i) {
            struct stat own {};
            if (lstat(folders[i].c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
                report_problem(folders[i], refusal_text(SaveRefusal::link_in_the_way));
                return false;
            }
        }
    }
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
std::string LibraryRun::sheet_title(std::int64_t clips) const
{
    const std::string counted = std::to_string(clips) + (clips == 1 ? " clip" : " clips");
    if (place_.heading_place.empty()) {
        return std::filesystem::path(data_file_).filename().string() + "  " + counted;
    }
    return place_.heading_place + "  " + kind_row(kind_).data_extension + " library  " + counted;
}

// What the damage the reader met was, after so many clips.
std::string LibraryRun::damage_text(int clips) const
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
bool LibraryRun::plan_the_sheet(CatalogueSheet& sheet)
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
bool LibraryRun::read_library()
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

std::string LibraryRun::name_file() const
{
    if (data_file_.empty() || !name_file_.empty()) {
        return name_file_;
    }
    return name_file_name(library_, kind_);
}

void LibraryRun::take_clip(const Clip& clip)
{
    const ClipSize size = size_of(clip);
    if (options_.json) {
        json_clips_.push_back("{\"number\": " + std::to_string(clips_) + ", \"name\": " + json_string(clip.name) +
                              ", \"width\": " + std::to_string(size.width()) + ", \"rows\": " + std::to_string(size.rows) +
                              "}");
        return;
    }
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
bool LibraryRun::export_clip(const Clip& clip)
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
            const PixelSize pixel = pixel_size(options_.proportions, options_.scale);
            gallery_clips_.push_back({clips_, clip.name, leaf, size.width() * pixel.wide, size.rows * pixel.tall});
        }
        to_write.files.push_back({std::move(leaf), format});
    }
    writing_->hand_over(std::move(to_write));
    return all_handed_over;
}

// The gallery's page, index.html in the folder: every clip read, with a picture where its PNG
// file was written.
bool LibraryRun::write_gallery()
{
    GalleryPage page(sheet_title(clips_));
    add_clips_to(page);
    const std::string html = page.html();
    return folder_.store(gallery_leaf, reinterpret_cast<const std::uint8_t*>(html.data()), html.size()) &&
           (!options_.sync || folder_.sync());
}

void LibraryRun::add_clips_to(GalleryPage& page) const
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

void LibraryRun::summarise()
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
