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
}
