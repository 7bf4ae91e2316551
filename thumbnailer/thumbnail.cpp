// The thumbnail of a clip library: its first clips read through the clip reader, drawn by the
// catalogue sheet's painter, and the sheet shrunk to the size asked.
#include "thumbnail.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <png.h>
#include <sys/stat.h>

#include "clip_picture.h"
#include "clip_reader.h"
#include "clip_sheet.h"
#include "dos_files.h"
#include "library_finder.h"
#include "library_kinds.h"

namespace {

// The sheet's PNG file read back into grey levels.
std::optional<ThumbnailPicture> grey_from_png(const PngBytes& png)
{
    // Reading takes two libpng calls: the first parses the header and fills in the size, the
    // second decodes the pixels into a buffer the caller has sized in between.
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng's simplified reader needs the struct zeroed and its version set before the first
    // call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        return std::nullopt;
    }
    // The first call left the file's own format here. Overwriting it makes the second call convert
    // to one grey byte a pixel, and it must come before PNG_IMAGE_SIZE, which computes from the
    // format.
    image.format = PNG_FORMAT_GRAY;
    ThumbnailPicture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.levels.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 packs the rows without padding, so the level at x, y is at y * width + x,
    // as resample and png_from_grey count on.
    if (!png_image_finish_read(&image, nullptr, picture.levels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

std::optional<PngBytes> png_from_grey(const ThumbnailPicture& picture)
{
    // Palette entry n is grey n, so a level serves unchanged as its own palette index and each row
    // can be copied as it stands.
    std::vector<PaletteColour> greys(256);
    for (int level = 0; level < 256; ++level) {
        const auto value = static_cast<std::uint8_t>(level);
        greys[static_cast<std::size_t>(level)] = {value, value, value};
    }
    return encode_palette_png(picture.width, picture.height, greys, [&](int y, std::uint8_t* indexes) {
        std::copy_n(picture.levels.begin() + static_cast<std::ptrdiff_t>(y) * picture.width, picture.width, indexes);
    });
}

}  // namespace

FittedSize fit_to(int width, int height, int size)
{
    // A picture without pixels gets a full square, which also keeps the division below away from
    // zero.
    if (width <= 0 || height <= 0) {
        return {size, size};
    }
    const std::int64_t longer = std::max(width, height);
    auto side = [&](int length) {
        // Rounds to the nearest pixel: 300 x 200 fitted to 128 gives (200 * 128 + 150) / 300 = 85
        // for the shorter side, and exactly 128 for the longer. A very thin side, such as 2 of
        // 1000, would round to 0 and is held at 1.
        return static_cast<int>(std::max<std::int64_t>(1, (std::int64_t{length} * size + longer / 2) / longer));
    };
    return {side(width), side(height)};
}

ThumbnailPicture resample(const ThumbnailPicture& picture, int width, int height)
{
    ThumbnailPicture out;
    out.width = width;
    out.height = height;
    out.levels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // The source pixels from..to (exclusive) that output pixel i of count covers, along a side of length.
    auto span = [](int i, int count, int length) {
        // One span ends where the next begins, so shrinking neither skips nor repeats a pixel: 10
        // pixels onto 4 give 0-2, 2-5, 5-7 and 7-10.
        const int from = static_cast<int>(std::int64_t{i} * length / count);
        const int to = static_cast<int>(std::int64_t{i + 1} * length / count);
        // When enlarging, both ends can fall on the same pixel; the span is then widened to one,
        // so the count divided by below is never zero.
        return std::pair{from, std::max(to, from + 1)};
    };
    for (int y = 0; y < height; ++y) {
        const auto [top, bottom] = span(y, height, picture.height);
        for (int x = 0; x < width; ++x) {
            const auto [left, right] = span(x, width, picture.width);
            std::int64_t sum = 0;
            for (int sy = top; sy < bottom; ++sy) {
                const std::uint8_t* row = picture.levels.data() + static_cast<std::ptrdiff_t>(sy) * picture.width;
                for (int sx = left; sx < right; ++sx) {
                    sum += row[sx];
                }
            }
            const std::int64_t count = std::int64_t{bottom - top} * (right - left);
            // Adding half the count rounds the mean to nearest: levels 0 and 255 give (255 + 1) /
            // 2 = 128.
            out.levels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>((sum + count / 2) / count);
        }
    }
    return out;
}

Outcome<PngBytes> draw_library_thumbnail(const std::string& argument, const std::string& title, int size,
                                         LibraryOwnFiles& own_files)
{
    LibraryNames names{};
    if (!form_library_names(argument.c_str(), names)) {
        return detail_failure(argument, "the name is too long for a clip library");
    }
    // Only regular files are read: a device or a FIFO named as a library's file could be read for
    // ever, or wait for ever.
    for (const KindFile file : {KindFile::data, KindFile::names}) {
        for (const LibraryKindRow& row : library_kinds) {
            struct stat about;
            const std::string found = find_any_case(file == KindFile::data ? names[row.kind].data : names[row.kind].names);
            // A file that is missing passes here; open_library_files below decides whether the
            // library can do without it.
            if (stat(found.c_str(), &about) == 0 && !S_ISREG(about.st_mode)) {
                return error_failure(found, error_not_regular_file);
            }
        }
    }
    ClipReader reader;
    const Outcome<FoundLibrary> found = open_library_files(names, reader);
    if (!found) {
        const Failure& failure = found.failure();
        if (failure.file.empty()) {
            return detail_failure(argument, "no data file (" + kinds_text(KindFile::data, "", " or ", true) +
                                                ") beside it: " + error_text(failure.error));
        }
        return error_failure(failure.file, failure.error);
    }
    // Recorded before any drawing, because main asks own_files about the output path before it
    // saves.
    own_files.add(found->data_file, "data file");
    own_files.add(found->name_file, "name file");

    std::vector<SheetClip> clips;
    // Reading stops at the ninth clip, so damage further on goes unnoticed.
    while (clips.size() < static_cast<std::size_t>(thumbnail_clips)) {
        Clip clip;
        const ClipRead read = reader.read_clip(clip);
        if (read == ClipRead::end) {
            break;
        }
        if (read == ClipRead::damaged) {
            return detail_failure(argument, "damaged after clip " + std::to_string(clips.size()) + ": " + reader.damage());
        }
        // The size before the push, plus one, numbers the clips from 1.
        clips.push_back({static_cast<int>(clips.size()) + 1, clip.name, picture_from_clip(clip.image_view())});
    }
    if (clips.empty()) {
        return detail_failure(argument, "the library holds no clip");
    }

    // The layout needs all the clips at once, so it is planned before the loop below moves them
    // into the painter.
    const SheetLayout layout = plan_sheet(clips, title, thumbnail_columns, 1);
    SheetPainter painter(layout, title);
    for (SheetClip& clip : clips) {
        painter.add(std::move(clip));
    }
    const Outcome<PngBytes> sheet = painter.finish();
    const std::optional<ThumbnailPicture> grey = sheet ? grey_from_png(*sheet) : std::nullopt;
    if (!grey) {
        return detail_failure(argument, "the sheet could not be drawn");
    }
    const FittedSize fitted = fit_to(grey->width, grey->height, size);
    std::optional<PngBytes> png = png_from_grey(resample(*grey, fitted.width, fitted.height));
    if (!png) {
        return detail_failure(argument, "the thumbnail could not be encoded");
    }
    return std::move(*png);
}
