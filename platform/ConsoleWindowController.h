#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace KelmEngine
{
    /** The console that shows the process's standard output and error while it is
    * open: it keeps the text of the last 1,023 appended texts. Main thread only. */
    class ConsoleWindowController
    {
    public:
        ConsoleWindowController();

        /** Appends a text; from the fourth text on, one longer than 40,960 characters
        * is cut to 40,956 followed by " ...". When 1,024 texts are held the oldest goes. */
        void trace(const std::u16string& text);
        void trace(const std::string& utf8);
        /** Empties the view and the length list. */
        void onClear();
        void onScrollChange(bool follow) { m_checkScroll = follow; changeScroll(); }
        /** Floating level 3 when on, normal level 0 when off. */
        void onTopChange(bool onTop) { m_windowLevel = onTop ? 3 : 0; }
        /** With follow-the-end on, the view shows the end of the text. */
        void changeScroll();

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
    };
}
