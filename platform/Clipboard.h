#pragma once

#include <string>

namespace KelmEngine
{
    /** The system clipboard's plain text: copied through SDL (which serves the X selection
    * while the render window pumps events), read on X by X11Clipboard (which never takes the
    * clipboard), or through GTK while the console window owns it. Needs SDL's video to be
    * initialised, that is a render window to exist. Main thread only. */
    class CPlatformClipboard
    {
    public:
        /** Replaces the clipboard with UTF-8 text; false without a video system. */
        static bool CopyTextToClipboard(const std::string& text);
        /** The clipboard's plain text, or the empty text when it holds none. */
        static std::string GetTextFromClipboard();
    };
}
