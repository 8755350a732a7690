#include "platform/Clipboard.h"

#include <SDL.h>

namespace KelmEngine
{
    bool CPlatformClipboard::CopyTextToClipboard(const std::string& text)
    {
        if (!SDL_WasInit(SDL_INIT_VIDEO))
            return false;
        if (SDL_SetClipboardText(text.c_str()) != 0)
            return false;
        // The display learns that this window owns the clipboard only when the
        // request is sent: pumping sends it now, so another program that asks
        // at once finds the text (the events pumped stay queued for the window).
        SDL_PumpEvents();
        return true;
    }

    std::string CPlatformClipboard::GetTextFromClipboard()
    {
        if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText())
            return std::string();
        char* text = SDL_GetClipboardText();
        std::string result = text ? text : "";
        SDL_free(text);
        return result;
    }
}
