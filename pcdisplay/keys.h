// PC key codes: the codes read_key gives, and the scan codes of the extended keys.
#pragma once

#include <cstdint>

inline constexpr int key_extended = 0;  // first code of an extended key
inline constexpr int key_backspace = 8;
inline constexpr int key_tab = 9;
inline constexpr int key_enter = 13;
inline constexpr int key_esc = 27;
inline constexpr int key_space = 32;

inline constexpr std::uint8_t scan_ctrl_2 = 0x03;     // Ctrl-@ / Ctrl-Space: the NUL character
inline constexpr std::uint8_t scan_shift_tab = 0x0F;
inline constexpr std::uint8_t scan_f1 = 0x3B;  // F1 to F10 are 0x3B to 0x44
inline constexpr std::uint8_t scan_f10 = 0x44;
inline constexpr std::uint8_t scan_home = 0x47;
inline constexpr std::uint8_t scan_up = 0x48;
inline constexpr std::uint8_t scan_pgup = 0x49;
inline constexpr std::uint8_t scan_left = 0x4B;
inline constexpr std::uint8_t scan_right = 0x4D;
inline constexpr std::uint8_t scan_end = 0x4F;
inline constexpr std::uint8_t scan_down = 0x50;
inline constexpr std::uint8_t scan_pgdn = 0x51;
inline constexpr std::uint8_t scan_ins = 0x52;
inline constexpr std::uint8_t scan_del = 0x53;

// One keystroke as the keyboard buffer holds it: the character code, and for an extended key a
// character code of 0 with the scan code beside it.
struct KeyStroke {
    std::uint8_t code = 0;
    std::uint8_t scan = 0;

    static constexpr KeyStroke character(std::uint8_t c) { return {c, 0}; }
    static constexpr KeyStroke extended(std::uint8_t s) { return {0, s}; }
    constexpr bool is_extended() const { return code == 0; }
};
