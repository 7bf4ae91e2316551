// The sheet of a run: of one library, or one file of every library of the run, each under its own
// heading. It is planned from a first reading of each library, which keeps only the size of its
// part, so that a sheet too large is refused before anything is written, and then drawn from the
// clips as they are read again: a PNG sheet a row of pixels at a time, a PDF sheet a page at a time
// into a scratch file, whatever the number of libraries and of their clips.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clip_sheet.h"
#include "export_options.h"

class PdfDrawing;

class CatalogueSheet {
public:
    // The sheet asked for by options.sheet, drawn as those options say.
    explicit CatalogueSheet(const ExportOptions& options);
    ~CatalogueSheet();
    CatalogueSheet(const CatalogueSheet&) = delete;
    CatalogueSheet& operator=(const CatalogueSheet&) = delete;

    // ---- Planning: library after library, clip after clip.

    // A library's part begins; where names it in messages about the sheet ("ART/ZOO.DAT"; empty for
    // the one library of the run). Its index among the parts.
    std::size_t begin_section(std::string where);
    // A clip of it, and its heading with the clips counted so far. False after telling the user,
    // when the clips planned so far make a PNG sheet too large, as soon as they do.
    bool plan_clip(int number, const std::string& name, int width, int height, std::string heading);
    // Its heading once all its clips are read, and what went wrong with it (empty when nothing did).
    // False after telling the user, as plan_clip.
    bool end_section(std::string heading, std::string note);

    // After the planning of every library: starts the drawing. False after telling the user when
    // the sheet cannot be drawn: nothing is written then.
    bool start();

    // ---- Drawing: the clips of that part follow.
    void begin_library(std::size_t section);
    void add(SheetClip clip);

    // Draws what is left and saves the file where it was named. False after telling the user.
    bool finish();

    std::size_t sections() const { return sections_.size(); }
    std::int64_t clips_drawn() const { return clips_drawn_; }
    const std::string& path() const { return options_.sheet; }

private:
    bool fits_so_far(const SheetSection& section);
    PixelSize sheet_pixel() const;  // a clip pixel's block on a PNG sheet

    const ExportOptions& options_;
    std::vector<SheetSection> sections_;
    std::vector<std::string> places_;    // of each section, for messages
    std::int64_t planned_width_ = 0;     // of the PNG sheet's parts before the last one
    std::int64_t planned_height_ = 0;
    std::optional<SheetPainter> painter_;
    std::unique_ptr<PdfDrawing> pdf_;    // the sheet, when it is a PDF file
    int pdf_file_ = -1;                  // the scratch file its pages are written into
    std::int64_t clips_drawn_ = 0;
};
