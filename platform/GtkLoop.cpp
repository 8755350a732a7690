#include "platform/GtkLoop.h"

#include "platform/RenderWindowSDL.h"
#include "platform/X11WindowWatch.h"

#include <gtk/gtk.h>

namespace KelmEngine
{
    namespace
    {
        bool s_tried = false;
        bool s_ready = false;
    }

    bool GtkLoop::Ensure()
    {
        if (!s_tried)
        {
            s_tried = true;
            s_ready = gtk_init_check(nullptr, nullptr);
            // GTK put its own X error handler in front of the render window's watch
            X11WindowWatch::TakeErrorsAgain();
            if (s_ready)
                RenderWindowSDL::AddEventPump([] { Pump(); });
        }
        return s_ready;
    }

    bool GtkLoop::Pump()
    {
        if (!s_ready)
            return false;
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        return true;
    }

    bool GtkLoop::OwnedClipboardText(std::string& text)
    {
        if (!s_ready)
            return false;
        GdkDisplay* display = gdk_display_get_default();
        // a window of this program's GTK display owns the selection: GTK converts it in place
        if (!display || !gdk_selection_owner_get_for_display(display, GDK_SELECTION_CLIPBOARD))
            return false;
        gchar* owned = gtk_clipboard_wait_for_text(gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD));
        text = owned ? owned : "";
        g_free(owned);
        return true;
    }
}
