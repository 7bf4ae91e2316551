// The emulated PC's two screen memories: the mode 5 frame buffer and the text screen.
#include "pc.h"

std::array<std::uint8_t, frame_buffer_size> frame_buffer{};
std::array<std::uint8_t, text_screen_size> text_screen = [] {
    std::array<std::uint8_t, text_screen_size> blank{};
    for (std::size_t cell = 0; cell < text_screen_size; cell += text_cell_bytes) {
        blank[cell] = text_blank_character;
        blank[cell + 1] = text_normal_attribute;
    }
    return blank;
}();
