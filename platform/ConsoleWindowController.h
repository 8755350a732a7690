#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace KelmEngine
{
    struct ConsoleWindowView;

    /** The console that shows the process's standard output and error while it is
    * open: it keeps the text of the last 1,023 appended texts and shows them in a
    * desktop window of its own (a fixed-width text view, "Follow the end" and "Stay
    * on top" check boxes and a "Clear" button) once ShowWindow made it. Without a
    * display it only keeps the text. Main thread only. */
    class ConsoleWindowController
    {
    public:
        ConsoleWindowController();
        ~ConsoleWindowController();
        ConsoleWindowController(const ConsoleWindowController&) = delete;
        ConsoleWindowController& operator=(const ConsoleWindowController&) = delete;

        /** Appends a text; from the fourth text on, one longer than 40,960 characters
        * is cut to 40,956 followed by " ..." (one fewer when the cut would split a
        * surrogate pair). When 1,024 texts are held the oldest goes. */
        void trace(const std::u16string& text);
        void trace(const std::string& utf8);
        /** Empties the view and the length list. */
        void onClear();
        /** The follow-the-end box changed. */
        void onScrollChange(bool follow);
        /** The stay-on-top box changed: floating level 3 when on, normal level 0 when off. */
        void onTopChange(bool onTop);
        /** With follow-the-end on, the view shows the end of the text. */
        void changeScroll();

        /** Makes the window on first use (with the text held so far) and brings it
        * to the front; false when no window can be made. */
        bool ShowWindow();
        bool HasWindow() const;
        /** Whether the user closed the window; its owner then closes the console. */
        bool IsCloseRequested() const;

        const std::u16string& GetText() const { return m_text; }
        std::string GetTextUTF8() const;
        size_t GetLineCount() const { return m_linesCount.size(); }
        uint32_t GetTraceCount() const { return m_traceCount; }
        int GetWindowLevel() const { return m_windowLevel; }
        size_t GetScrollPosition() const { return m_scrollPosition; }

    private:
        std::u16string m_text;
        std::deque<uint32_t> m_linesCount;
        uint32_t m_traceCount = 0;
        bool m_checkScroll = true;
        int m_windowLevel = 0;
        size_t m_scrollPosition = 0;
        std::unique_ptr<ConsoleWindowView> m_view;
    };
}
