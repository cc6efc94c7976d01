/*
 * Translates SDL input to DOS keyboard codes by two independent routes. dosKeyFor looks up keys
 * such as enter, the arrows and the function keys by key code, while dosCharsFor decodes UTF-8
 * text and converts it to code page 437. Input with no DOS equivalent is dropped: the first
 * returns nothing, the second leaves the character out.
 */
#include "host/sdl/KeyMap.h"

#include <array>

namespace korvan {

namespace {

struct KeyEntry {
    SDL_Keycode sdl;
    DosKey dos;
};

// Both Enter keys give the same code. Letters and digits have no entry, so dosKeyFor returns
// nothing for them.
constexpr std::array kKeys{
    KeyEntry{SDLK_RETURN, {KEY_ENTER, false}},  KeyEntry{SDLK_KP_ENTER, {KEY_ENTER, false}},
    KeyEntry{SDLK_TAB, {KEY_TAB, false}},       KeyEntry{SDLK_ESCAPE, {KEY_ESC, false}},
    KeyEntry{SDLK_BACKSPACE, {KEY_BACKSPACE, false}},
    KeyEntry{SDLK_UP, {SCAN_UP, true}},         KeyEntry{SDLK_DOWN, {SCAN_DOWN, true}},
    KeyEntry{SDLK_LEFT, {SCAN_LEFT, true}},     KeyEntry{SDLK_RIGHT, {SCAN_RIGHT, true}},
    KeyEntry{SDLK_HOME, {SCAN_HOME, true}},     KeyEntry{SDLK_END, {SCAN_END, true}},
    KeyEntry{SDLK_PAGEUP, {SCAN_PGUP, true}},   KeyEntry{SDLK_PAGEDOWN, {SCAN_PGDN, true}},
    KeyEntry{SDLK_INSERT, {SCAN_INS, true}},    KeyEntry{SDLK_DELETE, {SCAN_DEL, true}},
    KeyEntry{SDLK_F1, {SCAN_F1, true}},         KeyEntry{SDLK_F2, {SCAN_F1 + 1, true}},
    KeyEntry{SDLK_F3, {SCAN_F1 + 2, true}},     KeyEntry{SDLK_F4, {SCAN_F1 + 3, true}},
    KeyEntry{SDLK_F5, {SCAN_F1 + 4, true}},     KeyEntry{SDLK_F6, {SCAN_F1 + 5, true}},
    KeyEntry{SDLK_F7, {SCAN_F1 + 6, true}},     KeyEntry{SDLK_F8, {SCAN_F1 + 7, true}},
    KeyEntry{SDLK_F9, {SCAN_F1 + 8, true}},     KeyEntry{SDLK_F10, {SCAN_F1 + 9, true}},
    KeyEntry{SDLK_F11, {SCAN_F11, true}},       KeyEntry{SDLK_F12, {SCAN_F12, true}},
};

// Code page 437, codes 128-255, as Unicode.
constexpr std::array<char32_t, 128> kCp437High{
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, 0x20A7, 0x192,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0x2310, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x3B1, 0xDF, 0x393, 0x3C0, 0x3A3, 0x3C3, 0xB5, 0x3C4, 0x3A6, 0x398, 0x3A9, 0x3B4, 0x221E, 0x3C6, 0x3B5, 0x2229,
    0x2261, 0xB1, 0x2265, 0x2264, 0x2320, 0x2321, 0xF7, 0x2248, 0xB0, 0x2219, 0xB7, 0x221A, 0x207F, 0xB2, 0x25A0, 0xA0,
};

// Printable ASCII keeps its value; control characters and 127 give nothing. Otherwise the table
// index plus 128 is the code: U+00E9 is at index 2 and becomes 130. U+FFFD is not in the table, so
// ill-formed input disappears here.
std::optional<char> cp437Of(char32_t c)
{
    if (c >= 32 && c < 127)
        return static_cast<char>(c);
    for (std::size_t i = 0; i < kCp437High.size(); ++i)
        if (kCp437High[i] == c)
            return static_cast<char>(128 + i);
    return std::nullopt;
}

// The next code point of s, consuming it; an ill-formed sequence gives U+FFFD.
char32_t nextCodePoint(std::string_view& s)
{
    // s must not be empty; dosCharsFor checks that before each call.
    const auto lead = static_cast<unsigned char>(s.front());
    // The lead byte's high bits give the length; 0 marks a byte that cannot start a sequence.
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || length > s.size()) {
        // At least one byte goes on every path, or the loop in dosCharsFor would never end.
        s.remove_prefix(1);
        return 0xFFFD;
    }
    // The mask strips the length bits from the lead byte. For C3 A9 it is 0x1F, leaving 3;
    // shifting by 6 and adding 0x29 gives 0xE9.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(s[i]);
        if ((next & 0xC0) != 0x80) {
            // The offending byte stays, since it may start the next character: C3 41 gives U+FFFD
            // and then 'A'.
            s.remove_prefix(i);
            return 0xFFFD;
        }
        c = (c << 6) | (next & 0x3F);
    }
    s.remove_prefix(length);
    return c;
}

}  // namespace

std::optional<DosKey> dosKeyFor(SDL_Keycode key)
{
    for (const auto& entry : kKeys)
        if (entry.sdl == key)
            return entry.dos;
    return std::nullopt;
}

std::string dosCharsFor(std::string_view utf8)
{
    std::string codes;
    while (!utf8.empty())
        if (auto code = cp437Of(nextCodePoint(utf8)))
            codes.push_back(*code);
    return codes;
}

}  // namespace korvan
