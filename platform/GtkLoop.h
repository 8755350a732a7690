#pragma once

#include <string>

namespace KelmEngine
{
    /** GTK for the desktop windows beside the render window (web views, the console):
    * initialised once, and its pending events run at the start of every render window
    * event pump. Main thread only. Without GTK in the build, Ensure answers false. */
    namespace GtkLoop
    {
        /** Initialises GTK on first use; false when there is no display. */
        bool Ensure();
        /** Runs GTK's pending events; false when GTK is not initialised. */
        bool Pump();
        /** True, with its text, when a GTK window of this program (the console) owns the
        * clipboard. GTK answers such a read itself; asked through the render window, the
        * request would wait on this thread for an answer that only GTK's pump gives. */
        bool OwnedClipboardText(std::string& text);
    }
}
