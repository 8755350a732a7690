/*
 * Keeps a bounded log of text and mirrors it into an optional GTK window. A traced text is
 * appended to the stored string, its length is queued, and the same change is made in the view if
 * there is one; the queue tells later how much to cut from the front. The view's widgets call back
 * into the controller, which owns both the state and the view. ShowWindow builds the view late and
 * fills it from the stored text, so tracing may start long before a window exists.
 */
#include "platform/ConsoleWindowController.h"

#include "util/StringHelper.h"

#ifdef KELM_HAS_WEBKIT
#include "platform/GtkLoop.h"

#include "platform/GtkFunctions.h"
#endif

namespace KelmEngine
{
    namespace
    {
        // Measured in UTF-16 units, not in characters or bytes.
        const size_t MaxTextLength = 40960;
        // Reaching this count triggers the removal of the oldest text, so at most 1,023 remain
        // after a trace.
        const size_t MaxLines = 1024;

        bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
        bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

        /** The characters (code points) of the first units of a text, as the window's buffer counts them. */
        int CodePoints(const std::u16string& text, size_t units)
        {
            // Skipping low surrogates counts a pair once: "a" followed by one emoji is three units
            // but two characters.
            int count = 0;
            for (size_t i = 0; i < units && i < text.size(); ++i)
                if (!IsLowSurrogate(text[i]))
                    ++count;
            return count;
        }
    }

#ifdef KELM_HAS_WEBKIT
    /** The console's GTK window: a text view that only shows, and the boxes and button
    * that call back into the controller. */
    struct ConsoleWindowView
    {
        // Set before Build, since the signal handlers reach the controller through it.
        ConsoleWindowController* owner = nullptr;
        GtkWidget* window = nullptr;
        GtkTextView* textView = nullptr;
        GtkTextBuffer* buffer = nullptr;
        // A mark stays valid while the buffer changes, which an iterator does not, so scrolling
        // can refer to it again and again.
        GtkTextMark* end = nullptr;
        bool closeRequested = false;

        ~ConsoleWindowView()
        {
            if (window)
                Gtk().gtk_widget_destroy(window);
        }

        static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data)
        {
            // the owner closes the console outside GTK's handler
            static_cast<ConsoleWindowView*>(data)->closeRequested = true;
            // TRUE stops GTK's default handling, which would destroy the window while this struct
            // still points to it.
            return TRUE;
        }
        static void OnClear(GtkButton*, gpointer data) { static_cast<ConsoleWindowView*>(data)->owner->onClear(); }
        static void OnFollow(GtkToggleButton* box, gpointer data)
        {
            static_cast<ConsoleWindowView*>(data)->owner->onScrollChange(Gtk().gtk_toggle_button_get_active(box));
        }
        static void OnTop(GtkToggleButton* box, gpointer data)
        {
            static_cast<ConsoleWindowView*>(data)->owner->onTopChange(Gtk().gtk_toggle_button_get_active(box));
        }

        void Build(bool follow, bool onTop)
        {
            const GtkFunctions& gtk = Gtk();
            window = gtk.gtk_window_new(GTK_WINDOW_TOPLEVEL);
            gtk.gtk_window_set_title(reinterpret_cast<GtkWindow*>(window), "Console");
            gtk.gtk_window_set_default_size(reinterpret_cast<GtkWindow*>(window), 720, 420);
            gtk.Connect(window, "delete-event", G_CALLBACK(OnDelete), this);

            GtkWidget* column = gtk.gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
            GtkWidget* scroller = gtk.gtk_scrolled_window_new(nullptr, nullptr);
            gtk.gtk_widget_set_vexpand(scroller, TRUE);
            textView = reinterpret_cast<GtkTextView*>(gtk.gtk_text_view_new());
            gtk.gtk_text_view_set_editable(textView, FALSE);
            gtk.gtk_text_view_set_cursor_visible(textView, FALSE);
            gtk.gtk_text_view_set_monospace(textView, TRUE);
            gtk.gtk_text_view_set_wrap_mode(textView, GTK_WRAP_CHAR);
            buffer = gtk.gtk_text_view_get_buffer(textView);
            GtkTextIter at;
            gtk.gtk_text_buffer_get_end_iter(buffer, &at);
            // FALSE asks for right gravity: text inserted at the mark goes before it, so the mark
            // remains at the end.
            end = gtk.gtk_text_buffer_create_mark(buffer, "end", &at, FALSE);
            gtk.gtk_container_add(reinterpret_cast<GtkContainer*>(scroller), reinterpret_cast<GtkWidget*>(textView));
            gtk.gtk_box_pack_start(reinterpret_cast<GtkBox*>(column), scroller, TRUE, TRUE, 0);

            GtkWidget* row = gtk.gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
            GtkWidget* followBox = gtk.gtk_check_button_new_with_label("Follow the end");
            // The state is set before the signal is connected, so building the window does not
            // call back into the controller. The same order holds for the second box.
            gtk.gtk_toggle_button_set_active(reinterpret_cast<GtkToggleButton*>(followBox), follow);
            gtk.Connect(followBox, "toggled", G_CALLBACK(OnFollow), this);
            GtkWidget* topBox = gtk.gtk_check_button_new_with_label("Stay on top");
            gtk.gtk_toggle_button_set_active(reinterpret_cast<GtkToggleButton*>(topBox), onTop);
            gtk.Connect(topBox, "toggled", G_CALLBACK(OnTop), this);
            GtkWidget* clear = gtk.gtk_button_new_with_label("Clear");
            gtk.Connect(clear, "clicked", G_CALLBACK(OnClear), this);
            gtk.gtk_box_pack_start(reinterpret_cast<GtkBox*>(row), followBox, FALSE, FALSE, 0);
            gtk.gtk_box_pack_start(reinterpret_cast<GtkBox*>(row), topBox, FALSE, FALSE, 0);
            gtk.gtk_box_pack_end(reinterpret_cast<GtkBox*>(row), clear, FALSE, FALSE, 0);
            gtk.gtk_box_pack_start(reinterpret_cast<GtkBox*>(column), row, FALSE, FALSE, 0);
            gtk.gtk_container_add(reinterpret_cast<GtkContainer*>(window), column);
            gtk.gtk_window_set_keep_above(reinterpret_cast<GtkWindow*>(window), onTop);
            gtk.gtk_widget_show_all(window);
        }

        void Append(const std::u16string& text)
        {
            std::string utf8;
            if (!StringHelper::UTF16ToUTF8(text, utf8))
                return;
            // The iterator is fetched anew for each insertion because a buffer change invalidates
            // older ones.
            GtkTextIter at;
            Gtk().gtk_text_buffer_get_end_iter(buffer, &at);
            Gtk().gtk_text_buffer_insert(buffer, &at, utf8.data(), (gint)utf8.size());
        }
        // The count is in code points, as GTK's buffer offsets are; passing UTF-16 units would
        // remove too much once a surrogate pair is present.
        void RemoveFirst(int characters)
        {
            GtkTextIter from, to;
            Gtk().gtk_text_buffer_get_start_iter(buffer, &from);
            Gtk().gtk_text_buffer_get_iter_at_offset(buffer, &to, characters);
            Gtk().gtk_text_buffer_delete(buffer, &from, &to);
        }
        void Clear() { Gtk().gtk_text_buffer_set_text(buffer, "", 0); }
        void ScrollToEnd()
        {
            GtkTextIter at;
            Gtk().gtk_text_buffer_get_end_iter(buffer, &at);
            Gtk().gtk_text_buffer_move_mark(buffer, end, &at);
            Gtk().gtk_text_view_scroll_mark_onscreen(textView, end);
        }
        void SetOnTop(bool onTop) { Gtk().gtk_window_set_keep_above(reinterpret_cast<GtkWindow*>(window), onTop); }
        void Present() { Gtk().gtk_window_present(reinterpret_cast<GtkWindow*>(window)); }
    };
#else
    /** Without GTK there is no window: the controller keeps the text only. */
    struct ConsoleWindowView
    {
        ConsoleWindowController* owner = nullptr;
        bool closeRequested = false;
        // These empty bodies let the controller's code compile unchanged; Build and Present are
        // absent because only the GTK branch of ShowWindow calls them.
        void Append(const std::u16string&) {}
        void RemoveFirst(int) {}
        void Clear() {}
        void ScrollToEnd() {}
        void SetOnTop(bool) {}
    };
#endif

    ConsoleWindowController::ConsoleWindowController() {}

    // Defaulted here, where ConsoleWindowView is complete; the header only declares it, and the
    // unique_ptr needs the full type to delete it.
    ConsoleWindowController::~ConsoleWindowController() = default;

    void ConsoleWindowController::trace(const std::string& utf8)
    {
        std::u16string text;
        // Text that cannot be converted is dropped and does not raise the trace count.
        if (StringHelper::UTF8ToUTF16(utf8, text))
            trace(text);
    }

    void ConsoleWindowController::trace(const std::u16string& input)
    {
        std::u16string text = input;
        // The count is taken before this text is added, so the first three texts pass at full
        // length.
        if (m_traceCount >= 3 && text.size() > MaxTextLength)
        {
            // Four units are left for the suffix, so 50,000 units become 40,956 plus 4, which is
            // 40,960.
            size_t keep = MaxTextLength - 4;
            // a surrogate pair stays whole: half of one is no character
            if (IsHighSurrogate(text[keep - 1]))
                --keep;
            text.resize(keep);
            text += u" ...";
        }
        ++m_traceCount;
        // The length is that of the shortened text. The lengths in the queue must add up to the
        // size of m_text, or the removal below would cut in the wrong place.
        m_linesCount.push_back(uint32_t(text.size()));
        m_text += text;
        if (m_view)
            m_view->Append(text);
        if (m_linesCount.size() >= MaxLines)
        {
            // The view goes first, because CodePoints still needs the oldest text at the front of
            // m_text.
            if (m_view)
                m_view->RemoveFirst(CodePoints(m_text, m_linesCount.front()));
            m_text.erase(0, m_linesCount.front());
            m_linesCount.pop_front();
        }
        // Runs after the removal, so the stored scroll position matches the shortened text.
        changeScroll();
    }

    void ConsoleWindowController::onClear()
    {
        // The trace count is kept, so the exemption of the first three texts does not return after
        // a clear.
        m_text.clear();
        m_linesCount.clear();
        m_scrollPosition = 0;
        if (m_view)
            m_view->Clear();
    }

    void ConsoleWindowController::onScrollChange(bool follow)
    {
        m_checkScroll = follow;
        changeScroll();
    }

    void ConsoleWindowController::onTopChange(bool onTop)
    {
        m_windowLevel = onTop ? 3 : 0;
        if (m_view)
            m_view->SetOnTop(onTop);
    }

    void ConsoleWindowController::changeScroll()
    {
        // With following off, the scroll position keeps its last value.
        if (!m_checkScroll)
            return;
        m_scrollPosition = m_text.size();
        if (m_view)
            m_view->ScrollToEnd();
    }

    bool ConsoleWindowController::ShowWindow()
    {
#ifdef KELM_HAS_WEBKIT
        if (!m_view)
        {
            if (!GtkLoop::Ensure())
                return false;
            m_view = std::make_unique<ConsoleWindowView>();
            m_view->owner = this;
            // The boxes start from the controller's current state, so choices made before the
            // window existed are kept; level 3 means on top.
            m_view->Build(m_checkScroll, m_windowLevel == 3);
            m_view->Append(m_text);
            changeScroll();
        }
        // Showing the window again withdraws an earlier close request, which would otherwise still
        // be reported.
        m_view->closeRequested = false;
        m_view->Present();
        return true;
#else
        return false;
#endif
    }

    bool ConsoleWindowController::HasWindow() const { return m_view != nullptr; }

    bool ConsoleWindowController::IsCloseRequested() const { return m_view && m_view->closeRequested; }

    std::string ConsoleWindowController::GetTextUTF8() const
    {
        std::string out;
        StringHelper::UTF16ToUTF8(m_text, out);
        return out;
    }
}
