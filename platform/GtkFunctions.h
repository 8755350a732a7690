#pragma once

// GTK's functions as the engine calls them, taken from the shared library on first use.
// kelm links neither GTK nor WebKit: with them, about a hundred more shared libraries
// would be loaded and relocated at every start-up, before the first frame, for windows
// (the console, file dialogs, web views) that most runs never open. The types and the
// functions' signatures come from GTK's own headers; only the functions named here are
// used, each through its pointer. The headers' cast macros (GTK_WINDOW ...) call type
// functions of the library and are not used: a plain cast does, as GTK's instances
// begin with their parents.
#include <gtk/gtk.h>

#define KELM_GTK_FUNCTIONS(X) \
    X(g_free) \
    X(g_object_unref) \
    X(g_signal_connect_data) \
    X(gdk_display_get_default) \
    X(gdk_selection_owner_get_for_display) \
    X(gtk_box_new) \
    X(gtk_box_pack_end) \
    X(gtk_box_pack_start) \
    X(gtk_button_new) \
    X(gtk_button_new_with_label) \
    X(gtk_button_set_image) \
    X(gtk_check_button_new_with_label) \
    X(gtk_clipboard_get_for_display) \
    X(gtk_clipboard_wait_for_text) \
    X(gtk_container_add) \
    X(gtk_dialog_run) \
    X(gtk_events_pending) \
    X(gtk_file_chooser_dialog_new) \
    X(gtk_file_chooser_get_filename) \
    X(gtk_file_chooser_set_filter) \
    X(gtk_file_chooser_set_select_multiple) \
    X(gtk_file_filter_add_pattern) \
    X(gtk_file_filter_new) \
    X(gtk_image_new_from_file) \
    X(gtk_init_check) \
    X(gtk_main_iteration_do) \
    X(gtk_overlay_add_overlay) \
    X(gtk_overlay_new) \
    X(gtk_scrolled_window_new) \
    X(gtk_text_buffer_create_mark) \
    X(gtk_text_buffer_delete) \
    X(gtk_text_buffer_get_end_iter) \
    X(gtk_text_buffer_get_iter_at_offset) \
    X(gtk_text_buffer_get_start_iter) \
    X(gtk_text_buffer_insert) \
    X(gtk_text_buffer_move_mark) \
    X(gtk_text_buffer_set_text) \
    X(gtk_text_view_get_buffer) \
    X(gtk_text_view_new) \
    X(gtk_text_view_scroll_mark_onscreen) \
    X(gtk_text_view_set_cursor_visible) \
    X(gtk_text_view_set_editable) \
    X(gtk_text_view_set_monospace) \
    X(gtk_text_view_set_wrap_mode) \
    X(gtk_toggle_button_get_active) \
    X(gtk_toggle_button_set_active) \
    X(gtk_widget_destroy) \
    X(gtk_widget_hide) \
    X(gtk_widget_set_halign) \
    X(gtk_widget_set_margin_start) \
    X(gtk_widget_set_opacity) \
    X(gtk_widget_set_valign) \
    X(gtk_widget_set_vexpand) \
    X(gtk_widget_show_all) \
    X(gtk_window_move) \
    X(gtk_window_new) \
    X(gtk_window_present) \
    X(gtk_window_resize) \
    X(gtk_window_set_default_size) \
    X(gtk_window_set_keep_above) \
    X(gtk_window_set_title)

namespace KelmEngine
{
#define KELM_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
    /** GTK's functions (with GDK's and GLib's that go with them), by their C names. */
    struct GtkFunctions
    {
        KELM_GTK_FUNCTIONS(KELM_FUNCTION_POINTER)

        /** g_signal_connect, a macro over g_signal_connect_data. */
        gulong Connect(gpointer instance, const gchar* signal, GCallback handler, gpointer data) const
        {
            return g_signal_connect_data(instance, signal, handler, data, nullptr, GConnectFlags(0));
        }
    };

    namespace SharedLibrary
    {
        /** Opens a shared library of the system by its file name, once, its symbols then
        * seen by the libraries it loads in turn; null, with a warning line, when it is
        * missing. Main thread. */
        void* Open(const char* file);
        /** A symbol of the opened library or of those it needs; null, with a warning line,
        * when there is none. */
        void* Symbol(void* library, const char* name);
    }

    /** Fills a table of function pointers from an opened library: true when every one was found. */
#define KELM_TAKE_FUNCTION(name) \
    complete = ((table.name = reinterpret_cast<decltype(table.name)>(SharedLibrary::Symbol(library, #name))) != nullptr) && complete;

    /** GTK's table: its pointers are set once GtkLoop::Ensure answered true, and null before. */
    const GtkFunctions& Gtk();
}
