/*
 * Checks the two ways SDL keyboard input becomes DOS codes. dosKeyFor maps keys that type no text,
 * and dosCharsFor turns typed UTF-8 text into code page 437 bytes. Between them a key must give
 * its code exactly once.
 */
#include <gtest/gtest.h>

#include "host/sdl/KeyMap.h"

namespace korvan {
namespace {

struct KeyCase {
    const char* name;
    SDL_Keycode sdl;
    // The code and a flag that is true for keys without a character of their own, such as the
    // arrows.
    DosKey dos;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyMapKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyMapKeys, GiveTheirDosCode)
{
    EXPECT_EQ(dosKeyFor(GetParam().sdl), GetParam().dos);
}

// F1 to F10 run from 59 to 68, but F11 and F12 are 133 and 134, so counting on from F1 would give
// wrong codes for those two.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyMapKeys,
    testing::Values(KeyCase{"Enter", SDLK_RETURN, {13, false}}, KeyCase{"KeypadEnter", SDLK_KP_ENTER, {13, false}},
                    KeyCase{"Tab", SDLK_TAB, {9, false}}, KeyCase{"Esc", SDLK_ESCAPE, {27, false}},
                    KeyCase{"Backspace", SDLK_BACKSPACE, {8, false}}, KeyCase{"Up", SDLK_UP, {72, true}},
                    KeyCase{"Down", SDLK_DOWN, {80, true}}, KeyCase{"Left", SDLK_LEFT, {75, true}},
                    KeyCase{"Right", SDLK_RIGHT, {77, true}}, KeyCase{"Home", SDLK_HOME, {71, true}},
                    KeyCase{"End", SDLK_END, {79, true}}, KeyCase{"PgUp", SDLK_PAGEUP, {73, true}},
                    KeyCase{"PgDn", SDLK_PAGEDOWN, {81, true}}, KeyCase{"Ins", SDLK_INSERT, {82, true}},
                    KeyCase{"Del", SDLK_DELETE, {83, true}}, KeyCase{"F1", SDLK_F1, {59, true}},
                    KeyCase{"F10", SDLK_F10, {68, true}}, KeyCase{"F11", SDLK_F11, {133, true}},
                    KeyCase{"F12", SDLK_F12, {134, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// Shift is in the list as well: pressed alone it gives no code.
TEST(KeyMap, TextKeysComeFromTextInputNotKeyDown)
{
    // A printable key arrives once, as text; its key-down must not add a second code.
    for (SDL_Keycode key : {SDLK_a, SDLK_SPACE, SDLK_1, SDLK_KP_1, SDLK_LSHIFT})
        EXPECT_FALSE(dosKeyFor(key)) << key;
}

TEST(KeyMap, TextBecomesCodePage437AndDropsTheRest)
{
    EXPECT_EQ(dosCharsFor("a Z~"), "a Z~");
    // Each two-byte character becomes one byte, so the result is no longer UTF-8.
    EXPECT_EQ(dosCharsFor("\xC3\xA9\xC3\x9C\xC3\x9F"), "\x82\x9A\xE1");  // é Ü ß
    EXPECT_EQ(dosCharsFor("\xE2\x82\xAC" "x" "\xF0\x9F\x98\x80"), "x");    // € and an emoji have no code
    // A lead byte without its continuation is dropped and the letter after it kept; 0xFF never
    // occurs in UTF-8. The literal is split because "a" is a hex digit and would join the escape
    // before it.
    EXPECT_EQ(dosCharsFor("\xC3" "a" "\xFF"), "a");                        // broken UTF-8
}

}  // namespace
}  // namespace korvan
