// A run of several libraries: the sheet of them all planned before anything is written, each
// library exported into its own folder, the gallery page of them all, and the run summed up.
#include "several_libraries.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

#include "catalogue_sheet.h"
#include "dos_files.h"
#include "export_messages.h"
#include "gallery_page.h"
#include "json_text.h"
#include "library_identification.h"
#include "library_kinds.h"
#include "library_export.h"
#include "library_folders.h"
#include "library_run.h"
#include "safe_files.h"
#include "shown_name.h"

namespace {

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

RunPlace place_of(const ExportOptions& options, const RunLibrary& library)
{
    RunPlace place;
    place.own_folder = !options.list && !options.formats.empty();
    place.kind = library.kind;
    place.heading_place = library.data_file.empty() ? library.argument : library.data_file;
    place.section = library.section;
    if (library.identity) {
        place.data_path = library.argument;
        place.name_path = library.name_file;
    }
    place.contained = library.contained;
    place.container = library.container;
    place.folders_named = 1 + library.mirror.size();
    return place;
}

// The title over a library's table: its data file as named or found; for one found by its content,
// its name file and what it was found to be.
std::string list_title(const RunLibrary& library)
{
    std::string title = shown_name_ascii(library.argument);
    if (library.identity && library.identity->kind) {
        title += " (with " + shown_name_ascii(std::filesystem::path(library.name_file).filename().string()) +
                 ", found by content: " + kind_row(*library.identity->kind).data_extension + " library, " +
                 confidence_word(library.identity->confidence) + ")";
    }
    return title;
}

// One library's object of the --json list, after its run: where it was found, its files, kind,
// clips, state, how sure its identification is and how it was found, and every clip.
std::string json_library(const RunLibrary& library, const LibraryRun& run)
{
    const std::string data = run.data_file().empty() ? library.argument : run.data_file();
    const std::string names = library.identity ? library.name_file : run.name_file();
    LibraryIdentity identity;
    if (library.identity) {
        identity = *library.identity;
    } else if (!run.data_file().empty()) {
        const std::string leaf = std::filesystem::path(data).filename().string();
        const std::size_t dot = leaf.rfind('.');
        identity = identify_library(file_bytes(data), file_bytes(names),
                                    dot == std::string::npos ? std::string_view() : std::string_view(leaf).substr(dot + 1));
    }
    const bool opened = !run.data_file().empty();
    const bool whole = opened && !run.damaged();
    std::string damage = "null";
    if (!opened) {
        damage = json_path("the library could not be opened");
    } else if (run.damaged()) {
        damage = json_path(run.damage_note().empty() ? std::string("damaged") : run.damage_note());
    }
    std::string problems;
    if (library.container_problems) {
        for (const ContainerProblem& problem : *library.container_problems) {
            problems += (problems.empty() ? "" : ", ") + std::string("{\"place\": ") +
                        json_path(problem.place.empty() ? library.container : library.container + "/" + problem.place) +
                        ", \"what\": " + json_path(problem.what) + "}";
        }
    }
    std::string out = "  {\"place\": " + json_path(library.argument) + ", \"container\": " +
                      (library.container.empty() ? std::string("null") : json_path(library.container)) +
                      ", \"container_problems\": [" + problems + "]" + ", \"data\": " + json_path(data) +
                      ", \"names\": " + json_path(names) + ", \"kind\": " +
                      (opened ? json_path(kind_row(run.kind()).data_extension) : std::string("null")) +
                      ", \"clips\": " + std::to_string(run.clips()) + ", \"whole\": " + (whole ? "true" : "false") +
                      ", \"damage\": " + damage + ", \"confidence\": " + json_path(confidence_word(identity.confidence)) +
                      ", \"found_by\": " + (library.identity ? "\"content\"" : "\"name\"") + ", \"clip_list\": [";
    const std::vector<std::string>& clips = run.json_clips();
    for (std::size_t i = 0; i < clips.size(); ++i) {
        out += (i == 0 ? "\n    " : ",\n    ") + clips[i];
    }
    return out + (clips.empty() ? "]}" : "\n  ]}");
}

std::string counted(std::int64_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// One sheet of every library, at the path given: each library is read once first, to plan its
// part, so that a sheet too large is refused before anything of any library is written. A library
// that cannot be read is told of here and left out (trouble is set). False when the sheet is
// refused; sheet is left empty when no library is there to draw.
bool plan_the_sheet(const ExportOptions& options, const std::string& out, std::vector<RunLibrary>& libraries,
                    std::optional<CatalogueSheet>& sheet, bool& trouble)
{
    sheet.emplace(options);
    for (RunLibrary& library : libraries) {
        const ExportOptions one = options_of(options, out, library);
        LibraryRun planning(one, place_of(options, library));
        library.section = sheet->sections();
        if (!planning.prepare(&*sheet)) {
            if (planning.sheet_refused()) {
                return false;
            }
            library.left_out = true;
            trouble = true;
        }
    }
    if (sheet->sections() == 0) {
        sheet.reset();  // no library to draw: each has been told of
        return true;
    }
    return sheet->start();
}

// Exports each library not left out, in its own folder, onto the sheet if there is one; the
// libraries whose own gallery page was made go onto galleries. False when any library's export
// met trouble.
bool export_each(const ExportOptions& options, const std::string& out, const std::vector<RunLibrary>& libraries,
                 CatalogueSheet* sheet, GalleryPage& galleries, int& gallery_libraries)
{
    bool all_done = true;
    bool first = true;
    for (const RunLibrary& library : libraries) {
        if (library.left_out) {
            continue;
        }
        const ExportOptions one = options_of(options, out, library);
        if (options.list && !options.json) {
            // A title over each library's table, and a blank line between the tables, as ls does.
            std::printf("%s%s:\n", first ? "" : "\n", list_title(library).c_str());
        }
        LibraryRun run(one, place_of(options, library));
        if (run.run(sheet) != exit_done) {
            all_done = false;
        }
        if (options.json) {
            std::printf("%s%s", first ? "[\n" : ",\n", json_library(library, run).c_str());
        }
        first = false;
        if (run.gallery_made()) {
            run.add_to_gallery(galleries, library.folder);
            ++gallery_libraries;
        }
    }
    if (options.json) {
        std::printf("%s\n", first ? "[]" : "\n]");
        if (!flush_standard_output()) {
            all_done = false;
        }
    }
    return all_done;
}

}  // namespace

int export_several(const ExportOptions& options, SearchedContainers searched)
{
    std::vector<RunLibrary> libraries;
    bool trouble = !gather_libraries(options.libraries, libraries, searched);

    const std::string out =
        options.out_dir == "." ? std::string() : options.out_dir.back() == '/' ? options.out_dir : options.out_dir + "/";

    std::optional<CatalogueSheet> sheet;
    if (!options.sheet.empty() && !plan_the_sheet(options, out, libraries, sheet, trouble)) {
        return exit_trouble;
    }

    GalleryPage galleries("Clip libraries");  // every library whose own page was made
    int gallery_libraries = 0;
    if (!export_each(options, out, libraries, sheet ? &*sheet : nullptr, galleries, gallery_libraries)) {
        trouble = true;
    }
    std::string line;
    if (options.gallery) {
        if (write_galleries_page(out, galleries, options.sync)) {
            line = "made the gallery " + shown_name(out + "index.html") + " of " +
                   counted(gallery_libraries, "library", "libraries");
        } else {
            trouble = true;
        }
    }
    if (sheet) {
        if (sheet->finish()) {
            line += (line.empty() ? "drew " : "; drew ") + counted(sheet->clips_drawn(), "clip", "clips") + " of " +
                    counted(static_cast<std::int64_t>(sheet->sections()), "library", "libraries") + " on the sheet " +
                    shown_name(options.sheet);
        } else {
            trouble = true;
        }
    }
    if (!options.quiet && !line.empty()) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    return trouble ? exit_trouble : exit_done;
}
