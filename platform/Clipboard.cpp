#include "platform/Clipboard.h"

#include "platform/X11Clipboard.h"

#ifdef KELM_HAS_WEBKIT
#include "platform/GtkLoop.h"
#endif

#include <SDL.h>

namespace KelmEngine
{
    namespace
    {
        /** How long a paste waits for the clipboard's owner to answer. */
        constexpr double kOwnerAnswerSeconds = 5.0;
    }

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
#ifdef KELM_HAS_WEBKIT
        // Text copied in the console window: SDL would ask GTK on this very thread, wait a
        // second for the answer that GTK gives only in its pump, and then take the clipboard
        // itself with an empty text, losing the copy.
        std::string owned;
        if (GtkLoop::OwnedClipboardText(owned))
            return owned;
#endif
        if (!SDL_WasInit(SDL_INIT_VIDEO))
            return std::string();
        // On X the text is read without SDL's reader, which after one second without an answer
        // takes the clipboard with an empty text: a slow owner keeps its text, and a paste that
        // finds no answer within the bound gives the empty text and leaves the clipboard alone.
        std::string read;
        const X11Clipboard::Result x11 = X11Clipboard::ReadText(read, kOwnerAnswerSeconds);
        if (x11 == X11Clipboard::Result::Text)
            return read;
        if (x11 == X11Clipboard::Result::TimedOut)
            return std::string();
        if (!SDL_HasClipboardText())
            return std::string();
        char* text = SDL_GetClipboardText();
        std::string result = text ? text : "";
        SDL_free(text);
        return result;
    }
}
