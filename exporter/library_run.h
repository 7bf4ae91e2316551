// One library's export, alone or as one of several in a run: the library opened at its first clip,
// where its outputs go checked, its part of the sheet planned, then one pass from its first clip to
// its end, each clip listed, handed to the writing threads, drawn on the sheet or put on the
// gallery's page, and the run summed up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalogue_sheet.h"
#include "clip.h"
#include "clip_reader.h"
#include "export_options.h"
#include "gallery_page.h"
#include "library_finder.h"
#include "library_own_files.h"
#include "library_search.h"
#include "output_folder.h"
#include "progress_bar.h"
#include "safe_names.h"
#include "writing_threads.h"

// Where one library of a run goes, beside what the options say.
struct RunPlace {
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
    // A library found by its content: its two files, opened as they are named (kind is its kind).
    std::string data_path;
    std::string name_path;
    // A library found inside an archive or a disk image: its two files, read from memory (the
    // library as the options name it is its place there), and the container's file, which no output
    // may replace; nothing else of it is on the disk.
    std::shared_ptr<const ContainedLibrary> contained;
    std::string container;
    // How many of the last names of its folder artexport names: its own folder, and those above it
    // that mirror where it was found ("DISK1.IMG/ART/GRLIB1" three). A link in place of any of them
    // is refused, and none may be a file of the library.
    std::size_t folders_named = 1;
};

// Everything one library's export needs besides the options.
class LibraryRun {
public:
    explicit LibraryRun(const ExportOptions& options, RunPlace place = {});
    ~LibraryRun();
    LibraryRun(const LibraryRun&) = delete;
    LibraryRun& operator=(const LibraryRun&) = delete;

    // Opens the library at its first clip and checks where its outputs go; with a sheet to plan,
    // reads the library a first time for its part of it, so that the sheet's size is known, and a
    // sheet too large refused, before anything is written. False after telling the user.
    bool prepare(CatalogueSheet* sheet_to_plan);

    // After prepare failed: whether it was for the sheet, which then cannot be drawn at all.
    bool sheet_refused() const { return sheet_refused_; }

    // Exports the library, its clips drawn on the sheet (planned with it, if any); finishes_sheet
    // when the sheet is this library's alone, saved and summed up with it. Gives the exit code.
    int run(CatalogueSheet* sheet = nullptr, bool finishes_sheet = false);

    // After run: the library's files as opened (empty when it did not open), its kind, its clips,
    // whether its reading ended at damage and what that was; with --json, each clip's object.
    const std::string& data_file() const { return data_file_; }
    std::string name_file() const;
    LibraryKind kind() const { return kind_; }
    int clips() const { return clips_; }
    bool damaged() const { return damaged_; }
    const std::string& damage_note() const { return damage_note_; }
    const std::vector<std::string>& json_clips() const { return json_clips_; }

    // After run: whether the library's gallery page was written.
    bool gallery_made() const { return gallery_written_; }

    // After run: the library's clips on a gallery page of several, under its heading, their PNG
    // files in folder beside that page.
    void add_to_gallery(GalleryPage& page, const std::string& folder) const;

private:
    bool open_library();
    bool open_at_first_clip();
    bool open_contained();
    bool output_paths_fit(bool writes_files);
    bool outputs_spare_the_library(bool writes_files);
    std::vector<std::string> named_folders() const;
    bool open_folder();
    long start_progress();
    bool write_clips(long expected);
    bool finish_outputs(bool damaged, bool writes_files, bool finishes_sheet);
    std::string sheet_title(std::int64_t clips) const;
    std::string damage_text(int clips) const;
    bool plan_the_sheet(CatalogueSheet& sheet);
    bool read_library();
    void take_clip(const Clip& clip);
    bool export_clip(const Clip& clip);
    bool write_gallery();
    void add_clips_to(GalleryPage& page) const;
    void summarise();

    const ExportOptions& options_;
    const RunPlace place_;
    LibraryNames library_{};
    ClipReader reader_;
    Clip clip_;  // the clip just read; its image's memory kept from one clip to the next
    LibraryOwnFiles library_files_;
    LibraryKind kind_ = LibraryKind::POG;
    std::string data_file_;
    std::string name_file_;  // of a library read from memory: its place
    OutputFolder folder_;
    std::optional<WritingThreads> writing_;  // while the clips are exported: encodes and stores their files
    bool check_each_file_ = false;  // whether a file in the folder may be one of the library's
    NameRegistry names_;
    std::optional<ProgressBar> progress_;
    bool prepared_ = false;
    bool sheet_refused_ = false;
    CatalogueSheet* sheet_ = nullptr;  // the clips go onto it, when there is one
    int clips_ = 0;
    bool damaged_ = false;
    std::vector<std::string> json_clips_;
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
