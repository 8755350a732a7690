#include "platform/ConsoleWindowController.h"

#include "util/StringHelper.h"

namespace KelmEngine
{
    namespace
    {
        const size_t MaxTextLength = 40960;
        const size_t MaxLines = 1024;
    }

    ConsoleWindowController::ConsoleWindowController() {}

    void ConsoleWindowController::trace(const std::string& utf8)
    {
        std::u16string text;
        if (StringHelper::UTF8ToUTF16(utf8, text))
            trace(text);
    }

    void ConsoleWindowController::trace(const std::u16string& input)
    {
        std::u16string text = input;
        if (m_traceCount >= 3 && text.size() > MaxTextLength)
        {
            text.resize(MaxTextLength - 4);
            text += u" ...";
        }
        ++m_traceCount;
        m_linesCount.push_back(uint32_t(text.size()));
        m_text += text;
        if (m_linesCount.size() >= MaxLines)
        {
            m_text.erase(0, m_linesCount.front());
            m_linesCount.pop_front();
        }
        changeScroll();
    }

    void ConsoleWindowController::onClear()
    {
        m_text.clear();
        m_linesCount.clear();
        m_scrollPosition = 0;
    }

    void ConsoleWindowController::changeScroll()
    {
        if (m_checkScroll)
            m_scrollPosition = m_text.size();
    }

    std::string ConsoleWindowController::GetTextUTF8() const
    {
        std::string out;
        StringHelper::UTF16ToUTF8(m_text, out);
        return out;
    }
}
