#pragma once

namespace KelmEngine
{
    /** Engine virtual keys are DirectInput scan codes; 0 is no key. */
    using EVirtualKey = int;

    /** The engine key of a physical key given as an SDL scancode (SDL_Scancode
    * value), 0 when the table holds none. The table is built on first use. */
    EVirtualKey ToVirtualKey(int sdlScancode);
}
