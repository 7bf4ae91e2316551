// The browse loop: the clips of a library one after another, with the save hotkeys.
#include "browse_loop.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "clip_image.h"
#include "clip_library.h"
#include "console.h"
#include "keys.h"
#include "pc.h"
#include "screen_drawing.h"
#include "writers.h"

namespace {

constexpr std::int16_t name_x = 159;
constexpr std::int16_t name_y = 120;
constexpr std::int16_t name_scale = 1;
constexpr std::int16_t colour_erase = 3;  // the background: drawing the old name again wipes it
constexpr std::int16_t colour_name = 2;

constexpr std::size_t output_base_length = output_base_name_size - 1;
constexpr std::size_t output_file_name_size = output_base_name_size + 4;  // ".PIC", ".PCX", ".BSV"

// The clip on show: its name stays from one clip to the next so that it can be erased.
char clip_name[clip_name_size];
char output_base_name[output_base_name_size];

// Why the last opening showed no clip.
const char* why_no_clip = "";

constexpr bool is_cut_character(char c) { return c == '.' || c == ' ' || c == '*'; }
constexpr bool is_path_character(char c) { return c == '\\' || c == '/' || c == ':'; }

int make_capital(int key)
{
    return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

// A save hotkey: its letter, the extension of its file and its writer.
struct SaveHotkey {
    int key;
    const char* extension;
    std::int16_t (*write)(const char* file_name, int key);
};

std::int16_t save_picture(const char* file_name, int key)
{
    return write_pic_file(file_name, clip_geometry.rows, clip_geometry.image_row_bytes, static_cast<char>(key));
}

std::int16_t save_pcx(const char* file_name, int)
{
    return write_pcx_file(file_name, clip_geometry.rows, clip_geometry.image_row_bytes);
}

std::int16_t save_text_screen(const char* file_name, int) { return write_bsv_file(file_name); }

constexpr SaveHotkey save_hotkeys[] = {
    {'B', ".PIC", save_picture},
    {'C', ".PIC", save_picture},
    {'P', ".PCX", save_pcx},
    {'T', ".BSV", save_text_screen},
};

const SaveHotkey* find_save_hotkey(int key)
{
    for (const SaveHotkey& hotkey : save_hotkeys) {
        if (hotkey.key == key) {
            return &hotkey;
        }
    }
    return nullptr;
}

// Releases the image buffer without losing the failure that the caller is about to report.
void release_keeping_errno()
{
    const int saved = errno;
    release_image_buffer();
    errno = saved;
}

// Shows the next clip: erases the old name, reads and draws the new one, builds the clip row by
// row and forms its output base name. Anything but ClipRead::ok ends the library; name_file_ended
// then tells whether the name file ended it.
ClipRead show_next_clip(bool& name_file_ended)
{
    name_file_ended = false;
    drawing_colour = colour_erase;
    draw_text_centred(clip_name, name_x, name_y, name_scale);

    ClipRead read = read_clip_name(clip_name);
    if (read != ClipRead::ok) {
        name_file_ended = true;
        return read;
    }
    drawing_colour = colour_name;
    draw_text_centred(clip_name, name_x, name_y, name_scale);

    if ((read = read_clip_head()) != ClipRead::ok) {
        return read;
    }
    clear_image_for_clip();
    for (std::int16_t r = 0; r < clip_geometry.rows; ++r) {
        if ((read = read_clip_row()) != ClipRead::ok) {
            return read;
        }
        expand_clip_row();
        show_image_row(r);
    }
    if ((read = read_clip_tail()) != ClipRead::ok) {
        return read;
    }
    form_output_base_name(clip_name, output_base_name);
    return ClipRead::ok;
}

// Waits for keys with a clip on show. Returns true for ESC, false for the next clip.
bool wait_for_hotkey()
{
    for (;;) {
        const int key = make_capital(read_key());
        if (key == key_esc) {
            return true;
        }
        if (key == key_extended) {
            read_key();  // the second code of an extended key means nothing here
            return false;
        }
        const SaveHotkey* hotkey = find_save_hotkey(key);
        if (hotkey == nullptr) {
            return false;
        }
        char file_name[output_file_name_size];
        std::snprintf(file_name, sizeof file_name, "%s%s", output_base_name, hotkey->extension);
        hotkey->write(file_name, key);  // a failed save has told the user; the bell sounds anyway
        sound_bell();
    }
}

}  // namespace

void form_output_base_name(const char* clip_name_text, char (&base)[output_base_name_size])
{
    std::size_t length = 0;
    while (length < output_base_length && clip_name_text[length] != '\0') {
        base[length] = clip_name_text[length];
        ++length;
    }
    base[length] = '\0';

    // Cut characters that lead the name stay part of it; the first one after them ends it.
    std::size_t i = 0;
    while (i < length && is_cut_character(base[i])) {
        ++i;
    }
    while (i < length && !is_cut_character(base[i])) {
        ++i;
    }
    base[i] = '\0';

    for (std::size_t j = 0; j < i; ++j) {
        if (is_path_character(base[j])) {
            base[j] = '_';
        }
    }
}

const char* no_clip_reason() { return why_no_clip; }

std::int16_t browse_library(const char* argument)
{
    clip_geometry = standard_clip_geometry;
    bool title_mark = false;

    LibraryNames names{};
    if (!form_library_names(argument, names)) {
        errno = ENAMETOOLONG;  // no file of the library can be named
        return browse_no_data_file;
    }
    if (!obtain_image_buffer()) {
        errno = ENOMEM;
        return browse_no_image_buffer;
    }
    clip_name[0] = '\0';

    for (;;) {
        switch (open_clip_library(names)) {
        case LibraryOpen::no_data_file:
            release_keeping_errno();
            return browse_no_data_file;
        case LibraryOpen::no_name_file:
            release_keeping_errno();
            return browse_no_name_file;
        case LibraryOpen::open:
            break;
        }
        if (!title_mark) {
            title_mark = draw_title_screen() != 0;
        }

        // Keys are read only with a clip on show, so an opening that shows no clip would end
        // again at once, and again after every new opening: such a library is given up.
        bool clip_shown = false;
        bool name_file_ended = false;
        ClipRead read = ClipRead::ok;
        while ((read = show_next_clip(name_file_ended)) == ClipRead::ok) {
            clip_shown = true;
            if (wait_for_hotkey()) {
                close_clip_library();
                release_image_buffer();
                return browse_done;
            }
        }
        if (!clip_shown) {
            if (read == ClipRead::damaged) {
                const char* damage = library_damage();
                why_no_clip = damage != nullptr && damage[0] != '\0' ? damage : "the library is damaged";
            } else if (name_file_ended) {
                why_no_clip = "the name file is empty";
            } else {
                why_no_clip = "the data file holds no clip";
            }
            close_clip_library();
            release_image_buffer();
            return browse_no_clip;
        }
        close_clip_library();
    }
}
