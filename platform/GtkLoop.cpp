#include "platform/GtkLoop.h"

#include "platform/GtkFunctions.h"
#include "platform/RenderWindowSDL.h"
#include "platform/X11WindowWatch.h"
#include "util/Logger.h"

#include <dlfcn.h>

#include <map>
#include <string>

namespace KelmEngine
{
    namespace
    {
        bool s_tried = false;
        bool s_ready = false;
        GtkFunctions s_gtk;

        /** GTK and what it needs, with GDK and GLib. */
        const char* const GtkLibraryFile = "libgtk-3.so.0";
    }

    void* SharedLibrary::Open(const char* file)
    {
        static std::map<std::string, void*> s_opened;
        auto found = s_opened.find(file);
        if (found != s_opened.end())
            return found->second;
        // global, as a linked library's symbols are: the modules GTK loads later (input
        // methods, image loaders) and the engine's other libraries see one GLib
        void* library = ::dlopen(file, RTLD_LAZY | RTLD_GLOBAL);
        if (!library)
            CLogger::GetSingleton().WriteFormated("warning: %s could not be loaded: %s\n", file, ::dlerror());
        s_opened[file] = library;
        return library;
    }

    void* SharedLibrary::Symbol(void* library, const char* name)
    {
        void* symbol = library ? ::dlsym(library, name) : nullptr;
        if (library && !symbol)
            CLogger::GetSingleton().WriteFormated("warning: %s is missing from its library\n", name);
        return symbol;
    }

    const GtkFunctions& Gtk() { return s_gtk; }

    bool GtkLoop::Ensure()
    {
        if (!s_tried)
        {
            s_tried = true;
            GtkFunctions table;
            bool complete = true;
            if (void* library = SharedLibrary::Open(GtkLibraryFile))
            {
                KELM_GTK_FUNCTIONS(KELM_TAKE_FUNCTION)
                if (complete)
                    s_gtk = table;
            }
            s_ready = s_gtk.gtk_init_check && s_gtk.gtk_init_check(nullptr, nullptr);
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
        while (s_gtk.gtk_events_pending())
            s_gtk.gtk_main_iteration_do(FALSE);
        return true;
    }

    bool GtkLoop::OwnedClipboardText(std::string& text)
    {
        if (!s_ready)
            return false;
        GdkDisplay* display = s_gtk.gdk_display_get_default();
        // a window of this program's GTK display owns the selection: GTK converts it in place
        if (!display || !s_gtk.gdk_selection_owner_get_for_display(display, GDK_SELECTION_CLIPBOARD))
            return false;
        gchar* owned = s_gtk.gtk_clipboard_wait_for_text(s_gtk.gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD));
        text = owned ? owned : "";
        s_gtk.g_free(owned);
        return true;
    }
}
