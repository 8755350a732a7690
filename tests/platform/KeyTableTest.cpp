/*
 * Pins the mapping from SDL scancodes to the engine's own key numbers by calling ToVirtualKey with
 * fixed inputs. One test walks a table of pairs, the other feeds codes that have no engine key;
 * neither needs a window or SDL to be initialised.
 */
#include "platform/KeyTable.h"

#include <SDL.h>
#include <gtest/gtest.h>

using namespace KelmEngine;

TEST(KeyTableTest, MapsPhysicalKeysToEngineKeys)
{
    struct Case
    {
        SDL_Scancode code;
        int key;
    };
    // SDL_SCANCODE_F16 is listed with 0 on purpose: the function keys checked here map up to F15
    // (102), and the next one already counts as unmapped.
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 1}, {SDL_SCANCODE_1, 2}, {SDL_SCANCODE_0, 11}, {SDL_SCANCODE_A, 30},
        {SDL_SCANCODE_Q, 16}, {SDL_SCANCODE_M, 50}, {SDL_SCANCODE_RETURN, 28}, {SDL_SCANCODE_SPACE, 57},
        {SDL_SCANCODE_BACKSPACE, 14}, {SDL_SCANCODE_DELETE, 211}, {SDL_SCANCODE_GRAVE, 41},
        {SDL_SCANCODE_UP, 200}, {SDL_SCANCODE_DOWN, 208}, {SDL_SCANCODE_LEFT, 203}, {SDL_SCANCODE_RIGHT, 205},
        {SDL_SCANCODE_HOME, 199}, {SDL_SCANCODE_PAGEDOWN, 209}, {SDL_SCANCODE_F1, 59}, {SDL_SCANCODE_F11, 87},
        {SDL_SCANCODE_F12, 88}, {SDL_SCANCODE_F15, 102}, {SDL_SCANCODE_F16, 0}, {SDL_SCANCODE_KP_ENTER, 156},
        {SDL_SCANCODE_KP_0, 82}, {SDL_SCANCODE_KP_7, 71}, {SDL_SCANCODE_KP_DIVIDE, 181}, {SDL_SCANCODE_KP_EQUALS, 141},
        {SDL_SCANCODE_LSHIFT, 42}, {SDL_SCANCODE_RSHIFT, 54}, {SDL_SCANCODE_LCTRL, 29}, {SDL_SCANCODE_RCTRL, 157},
        {SDL_SCANCODE_LALT, 56}, {SDL_SCANCODE_RALT, 184}, {SDL_SCANCODE_LGUI, 219}, {SDL_SCANCODE_CAPSLOCK, 58},
        {SDL_SCANCODE_MUTE, 160}, {SDL_SCANCODE_VOLUMEUP, 176},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToVirtualKey(c.code), c.key) << SDL_GetScancodeName(c.code);
}

TEST(KeyTableTest, KeysOutsideTheTableGiveZero)
{
    EXPECT_EQ(ToVirtualKey(SDL_SCANCODE_APPLICATION), 0);
    EXPECT_EQ(ToVirtualKey(SDL_SCANCODE_UNKNOWN), 0);
    // 100000 lies far beyond SDL's scancode range, so the lookup has to check its bounds before it
    // indexes anything.
    EXPECT_EQ(ToVirtualKey(100000), 0);
}
