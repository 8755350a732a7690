#include "platform/Clipboard.h"

#include <SDL.h>

namespace KelmEngine
{
    bool CPlatformClipboard::CopyTextToClipboard(const std::string& text)
    {
        if (!SDL_WasInit(SDL_INIT_VIDEO))
            return false;
        return SDL_SetClipboardText(text.c_str()) == 0;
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
