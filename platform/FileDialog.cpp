/*
 * Lets a script ask the user for one file. OpenFileDialog turns the table's filter into
 * extensions, passes them to the installed s_chooser or else to GtkChooser, and writes the answer
 * back into the same table. In a build without KELM_HAS_WEBKIT, GtkChooser answers false, which
 * the script sees as a cancel.
 */
#include "platform/FileDialog.h"
#include "platform/GtkLoop.h"

#include "KelmScriptBindings/luabind/object.hpp"

#ifdef KELM_HAS_WEBKIT
#include "platform/GtkFunctions.h"
#endif

#include <optional>

namespace KelmEngine
{
    namespace
    {
        CFileDialog::Chooser s_chooser;

        bool GtkChooser(const std::vector<std::string>& extensions, std::string& chosen)
        {
#ifdef KELM_HAS_WEBKIT
            // Must come before any call through Gtk(), whose pointers are null until this has
            // answered true.
            if (!GtkLoop::Ensure())
                return false;
            const GtkFunctions& gtk = Gtk();
            GtkWidget* dialog = gtk.gtk_file_chooser_dialog_new("Open", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
            GtkFileChooser* chooser = reinterpret_cast<GtkFileChooser*>(dialog);
            gtk.gtk_file_chooser_set_select_multiple(chooser, FALSE);
            if (!extensions.empty())
            {
                GtkFileFilter* filter = gtk.gtk_file_filter_new();
                // Each extension becomes a pattern, such as "*.png" for "png"; a file matching one
                // of them is shown.
                for (const std::string& ext : extensions)
                    gtk.gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
                // The chooser takes over the new filter's floating reference, so it is not
                // released here.
                gtk.gtk_file_chooser_set_filter(chooser, filter);
            }
            bool ok = false;
            if (gtk.gtk_dialog_run(reinterpret_cast<GtkDialog*>(dialog)) == GTK_RESPONSE_ACCEPT)
            {
                // GTK allocates the name, so it is copied before g_free. A null name leaves ok
                // false, as a cancel does.
                if (gchar* name = gtk.gtk_file_chooser_get_filename(chooser))
                {
                    chosen = name;
                    gtk.g_free(name);
                    ok = true;
                }
            }
            gtk.gtk_widget_destroy(dialog);
            // Runs the events left by the destruction, so that the window goes away before the
            // caller continues.
            while (gtk.gtk_events_pending())
                gtk.gtk_main_iteration_do(FALSE);
            return ok;
#else
            return false;
#endif
        }
    }

    void CFileDialog::SetChooser(Chooser chooser)
    {
        s_chooser = std::move(chooser);
    }

    std::vector<std::string> CFileDialog::GetAllowedExtensions(const char* filter)
    {
        if (filter == nullptr || std::string(filter) == "image/*")
            return {"jpg", "png", "jpeg"};
        return {};
    }

    bool CFileDialog::OpenFileDialog(const luabind::object& table)
    {
        // Stays unset when the table has no filter, so that GetAllowedExtensions receives null and
        // picks the image extensions.
        std::optional<std::string> filter;
        luabind::object value = table["filter"];
        if (value.type() != LUA_TNIL && value.type() != LUA_TNONE)
            filter = luabind::object_cast<std::string>(value);
        const std::vector<std::string> extensions = GetAllowedExtensions(filter ? filter->c_str() : nullptr);
        std::string chosen;
        const bool ok = s_chooser ? s_chooser(extensions, chosen) : GtkChooser(extensions, chosen);
        if (!ok)
            return false;
        table["result"] = true;
        table["filename"] = chosen;
        return true;
    }
}
