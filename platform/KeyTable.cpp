/*
 * Translates SDL scancodes into the engine's key codes through one constant hash table. The table
 * lives inside an accessor function, is filled on the first lookup and is only read after that. A
 * scancode that is missing from it and one listed with 0 give the same answer, so callers have a
 * single "no key" value to test.
 */
#include "platform/KeyTable.h"

#include <SDL.h>

#include <unordered_map>

namespace KelmEngine
{
    namespace
    {
        // Physical key (SDL scancode, US layout positions) to DirectInput scan code.
        const std::unordered_map<int, EVirtualKey>& KeyTable()
        {
            // A function-local static is initialised once, even when several threads make the
            // first call. Codes above 127 are mostly the extended twins of a base key, 128 higher:
            // Enter is 28 and keypad Enter 156, left Ctrl 29 and right Ctrl 157, keypad 7 is 71
            // and Home 199. Nonzero codes are unique in the list; keep them so, or two physical
            // keys become indistinguishable to the engine. A scancode listed twice would not be
            // reported either, since the map keeps one entry per key.
            static const std::unordered_map<int, EVirtualKey> table = {
                // letters
                {SDL_SCANCODE_A, 30}, {SDL_SCANCODE_S, 31}, {SDL_SCANCODE_D, 32}, {SDL_SCANCODE_F, 33},
                {SDL_SCANCODE_H, 35}, {SDL_SCANCODE_G, 34}, {SDL_SCANCODE_Z, 44}, {SDL_SCANCODE_X, 45},
                {SDL_SCANCODE_C, 46}, {SDL_SCANCODE_V, 47}, {SDL_SCANCODE_B, 48}, {SDL_SCANCODE_Q, 16},
                {SDL_SCANCODE_W, 17}, {SDL_SCANCODE_E, 18}, {SDL_SCANCODE_R, 19}, {SDL_SCANCODE_Y, 21},
                {SDL_SCANCODE_T, 20}, {SDL_SCANCODE_O, 24}, {SDL_SCANCODE_U, 22}, {SDL_SCANCODE_I, 23},
                {SDL_SCANCODE_P, 25}, {SDL_SCANCODE_L, 38}, {SDL_SCANCODE_J, 36}, {SDL_SCANCODE_K, 37},
                {SDL_SCANCODE_N, 49}, {SDL_SCANCODE_M, 50},
                // digits
                {SDL_SCANCODE_1, 2}, {SDL_SCANCODE_2, 3}, {SDL_SCANCODE_3, 4}, {SDL_SCANCODE_4, 5},
                {SDL_SCANCODE_5, 6}, {SDL_SCANCODE_6, 7}, {SDL_SCANCODE_7, 8}, {SDL_SCANCODE_8, 9},
                {SDL_SCANCODE_9, 10}, {SDL_SCANCODE_0, 11},
                // punctuation
                {SDL_SCANCODE_EQUALS, 13}, {SDL_SCANCODE_MINUS, 12}, {SDL_SCANCODE_RIGHTBRACKET, 27},
                {SDL_SCANCODE_LEFTBRACKET, 26}, {SDL_SCANCODE_APOSTROPHE, 40}, {SDL_SCANCODE_SEMICOLON, 39},
                {SDL_SCANCODE_BACKSLASH, 43}, {SDL_SCANCODE_COMMA, 51}, {SDL_SCANCODE_SLASH, 53},
                {SDL_SCANCODE_PERIOD, 52}, {SDL_SCANCODE_GRAVE, 41},
                // editing
                {SDL_SCANCODE_RETURN, 28}, {SDL_SCANCODE_TAB, 15}, {SDL_SCANCODE_SPACE, 57},
                {SDL_SCANCODE_BACKSPACE, 14}, {SDL_SCANCODE_ESCAPE, 1}, {SDL_SCANCODE_DELETE, 211},
                // modifiers (SDL reports them as key events); Command is the Super key
                {SDL_SCANCODE_RGUI, 220}, {SDL_SCANCODE_LGUI, 219}, {SDL_SCANCODE_LSHIFT, 42},
                {SDL_SCANCODE_CAPSLOCK, 58}, {SDL_SCANCODE_LALT, 56}, {SDL_SCANCODE_LCTRL, 29},
                {SDL_SCANCODE_RSHIFT, 54}, {SDL_SCANCODE_RALT, 184}, {SDL_SCANCODE_RCTRL, 157},
                // function keys
                {SDL_SCANCODE_F1, 59}, {SDL_SCANCODE_F2, 60}, {SDL_SCANCODE_F3, 61}, {SDL_SCANCODE_F4, 62},
                {SDL_SCANCODE_F5, 63}, {SDL_SCANCODE_F6, 64}, {SDL_SCANCODE_F7, 65}, {SDL_SCANCODE_F8, 66},
                {SDL_SCANCODE_F9, 67}, {SDL_SCANCODE_F10, 68}, {SDL_SCANCODE_F11, 87}, {SDL_SCANCODE_F12, 88},
                {SDL_SCANCODE_F13, 100}, {SDL_SCANCODE_F14, 101}, {SDL_SCANCODE_F15, 102},
                {SDL_SCANCODE_F16, 0}, {SDL_SCANCODE_F17, 0}, {SDL_SCANCODE_F18, 0}, {SDL_SCANCODE_F19, 0},
                {SDL_SCANCODE_F20, 0},
                // keypad
                {SDL_SCANCODE_KP_PERIOD, 83}, {SDL_SCANCODE_KP_MULTIPLY, 55}, {SDL_SCANCODE_KP_PLUS, 78},
                {SDL_SCANCODE_KP_CLEAR, 0}, {SDL_SCANCODE_KP_DIVIDE, 181}, {SDL_SCANCODE_KP_ENTER, 156},
                {SDL_SCANCODE_KP_MINUS, 74}, {SDL_SCANCODE_KP_EQUALS, 141}, {SDL_SCANCODE_KP_0, 82},
                {SDL_SCANCODE_KP_1, 79}, {SDL_SCANCODE_KP_2, 80}, {SDL_SCANCODE_KP_3, 81},
                {SDL_SCANCODE_KP_4, 75}, {SDL_SCANCODE_KP_5, 76}, {SDL_SCANCODE_KP_6, 77},
                {SDL_SCANCODE_KP_7, 71}, {SDL_SCANCODE_KP_8, 72}, {SDL_SCANCODE_KP_9, 73},
                // navigation
                {SDL_SCANCODE_HELP, 0}, {SDL_SCANCODE_HOME, 199}, {SDL_SCANCODE_PAGEUP, 201},
                {SDL_SCANCODE_END, 207}, {SDL_SCANCODE_PAGEDOWN, 209}, {SDL_SCANCODE_LEFT, 203},
                {SDL_SCANCODE_RIGHT, 205}, {SDL_SCANCODE_DOWN, 208}, {SDL_SCANCODE_UP, 200},
                // media
                {SDL_SCANCODE_VOLUMEUP, 176}, {SDL_SCANCODE_VOLUMEDOWN, 174}, {SDL_SCANCODE_MUTE, 160},
                // keys of PC keyboards, with their DirectInput codes
                {SDL_SCANCODE_INSERT, 210}, {SDL_SCANCODE_NUMLOCKCLEAR, 69}, {SDL_SCANCODE_SCROLLLOCK, 70},
                {SDL_SCANCODE_PRINTSCREEN, 183}, {SDL_SCANCODE_PAUSE, 197},
            };
            // Returned by reference, so lookups do not copy the table; the static lives until the
            // program exits.
            return table;
        }
    }

    // Works on key positions, not on the characters they type. On a French layout the key that
    // types "a" sits where the US layout has Q, so SDL reports SDL_SCANCODE_Q and the result is
    // 16, not 30.
    EVirtualKey ToVirtualKey(int sdlScancode)
    {
        const auto& table = KeyTable();
        // find rather than operator[], which would insert unknown scancodes and does not compile
        // on a const map.
        auto it = table.find(sdlScancode);
        // Unknown and negative scancodes end here as 0. SDL_SCANCODE_F16 is found but also yields
        // 0, so a caller cannot tell the two cases apart.
        return it == table.end() ? 0 : it->second;
    }
}
