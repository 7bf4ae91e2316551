// The terminal display's pixel module: chafa tells which protocol a terminal takes and writes the
// picture in sixels or as an iTerm2 image. Every picture comes here already at the size it is shown,
// so chafa scales nothing. The kitty protocol is written here: chafa 1.12 gets the last byte of each
// 512 it sends wrong, and a picture's pixels are to arrive as they are.
#include "terminal_pixels.h"

#include <chafa.h>

#include <cstddef>

namespace {

// The most base64 characters one kitty command carries.
constexpr std::size_t kitty_piece = 4096;

void append_base64(std::string& out, const std::string& bytes)
{
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned group = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                         static_cast<unsigned char>(bytes[i + 2]);
        out += digits[group >> 18 & 63];
        out += digits[group >> 12 & 63];
        out += digits[group >> 6 & 63];
        out += digits[group & 63];
    }
    if (i < bytes.size()) {
        unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) {
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        out += digits[group >> 18 & 63];
        out += digits[group >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[group >> 6 & 63] : '=';
        out += '=';
    }
}

// The picture as kitty takes it at once: its red, green and blue in pieces, laid over the cells it
// fills, quietly (no answer comes back to be read as keys).
std::string kitty_picture(const std::uint8_t* rgba, int width, int height, int cell_width, int cell_height)
{
    std::string rgb;
    rgb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * static_cast<std::size_t>(height); ++i) {
        rgb.append(reinterpret_cast<const char*>(rgba + 4 * i), 3);
    }
    std::string data;
    append_base64(data, rgb);
    std::string out;
    for (std::size_t at = 0; at < data.size(); at += kitty_piece) {
        bool last = at + kitty_piece >= data.size();
        out += "\x1b_G";
        if (at == 0) {
            out += "a=T,f=24,q=2,s=" + std::to_string(width) + ",v=" + std::to_string(height) +
                   ",c=" + std::to_string(width / cell_width) + ",r=" + std::to_string(height / cell_height) + ',';
        }
        out += last ? "m=0;" : "m=1;";
        out.append(data, at, kitty_piece);
        out += "\x1b\\";
    }
    return out;
}

// The terminal whose sequences chafa writes a protocol with, whatever the terminal at hand is
// called: the user may have named the protocol for a terminal that chafa does not know.
const char* const sixel_terminal[] = {"TERM=mlterm", nullptr};
const char* const iterm_terminal[] = {"TERM_PROGRAM=iTerm.app", nullptr};

ChafaTermInfo* terminal_info(char** environment)
{
    return chafa_term_db_detect(chafa_term_db_get_default(), environment);
}

PixelProtocol protocol_of(ChafaTermInfo* info)
{
    if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) {
        return PixelProtocol::kitty;
    }
    if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE)) {
        return PixelProtocol::iterm;
    }
    if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) {
        return PixelProtocol::sixel;
    }
    return PixelProtocol::none;
}

PixelProtocol detect(char** environment)
{
    ChafaTermInfo* info = terminal_info(environment);
    if (info == nullptr) {
        return PixelProtocol::none;
    }
    PixelProtocol found = protocol_of(info);
    chafa_term_info_unref(info);
    return found;
}

bool encode(PixelProtocol protocol, const std::uint8_t* rgba, int width, int height, int cell_width, int cell_height,
            std::string* out)
{
    out->clear();
    if (width <= 0 || height <= 0 || cell_width <= 0 || cell_height <= 0) {
        return false;
    }
    ChafaPixelMode mode = CHAFA_PIXEL_MODE_SIXELS;
    const char* const* named = sixel_terminal;
    switch (protocol) {
    case PixelProtocol::kitty:
        *out = kitty_picture(rgba, width, height, cell_width, cell_height);
        return true;
    case PixelProtocol::iterm:
        mode = CHAFA_PIXEL_MODE_ITERM2;
        named = iterm_terminal;
        break;
    case PixelProtocol::sixel:
        break;
    default:
        return false;
    }
    ChafaTermInfo* info = terminal_info(const_cast<char**>(named));
    if (info == nullptr) {
        return false;
    }
    // A sixel picture takes no cells of its own: its size is the picture's. An iTerm2 image is laid
    // over cells, which the picture fills to the pixel.
    int columns = protocol == PixelProtocol::sixel ? 1 : width / cell_width;
    int rows = protocol == PixelProtocol::sixel ? 1 : height / cell_height;
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_pixel_mode(config, mode);
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    if (protocol == PixelProtocol::sixel) {
        chafa_canvas_config_set_cell_geometry(config, width, height);
    } else {
        chafa_canvas_config_set_cell_geometry(config, cell_width, cell_height);
    }
    chafa_canvas_config_set_geometry(config, columns, rows);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    bool written = false;
    if (canvas != nullptr) {
        chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba, width, height, width * 4);
        GString* text = chafa_canvas_print(canvas, info);
        if (text != nullptr) {
            out->assign(text->str, text->len);
            g_string_free(text, TRUE);
            written = !out->empty();
        }
        chafa_canvas_unref(canvas);
    }
    chafa_canvas_config_unref(config);
    chafa_term_info_unref(info);
    return written;
}

const TerminalPixels pixels{detect, encode};

}  // namespace

extern "C" __attribute__((visibility("default"))) const TerminalPixels* PCDISPLAY_PIXELS_ENTRY()
{
    // The picture is drawn on the thread that asks for it: no threads of chafa's own, which would
    // take signals meant for the program.
    chafa_set_n_threads(1);
    return &pixels;
}
