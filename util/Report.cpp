/*
 * Stores named numbers and texts in a sorted map and formats them on request. Setters create or
 * overwrite an item, while the getters only look one up, so asking for an absent name adds
 * nothing. The interval counter is separate and carries leftover time between calls.
 */
#include "util/Report.h"

#include <cstdio>
#include <cstring>

namespace KelmEngine
{
    std::string CReport::ReportItem::GetString() const
    {
        if (m_type == 1)
        {
            char buf[64];
            snprintf(buf, 50, "%.3f", m_value);
            return buf;
        }
        return m_string;
    }

    void CReport::SetValue(const char* name, double value)
    {
        ReportItem& item = m_items[name ? name : ""];
        item.m_type = 1;
        item.m_value = value;
        item.m_string.clear();
    }

    void CReport::SetString(const char* name, const char* value)
    {
        ReportItem& item = m_items[name ? name : ""];
        item.m_type = 0;
        item.m_string = value ? value : "";
        // Zeroed so that GetValue returns 0 once a text has replaced a number.
        item.m_value = 0.0;
    }

    double CReport::GetValue(const char* name) const
    {
        auto it = m_items.find(name ? name : "");
        return it == m_items.end() ? 0.0 : it->second.m_value;
    }

    void CReport::GetItemReport(const char* name, char* output) const
    {
        if (output == nullptr)
            return;
        auto it = m_items.find(name ? name : "");
        if (it == m_items.end())
        {
            output[0] = '\0';
            return;
        }
        std::string line = it->first + "=" + it->second.GetString();
        memcpy(output, line.c_str(), line.size() + 1);
    }

    void CReport::GetAllReport(std::string& output) const
    {
        output.clear();
        for (const auto& kv : m_items)
        {
            output += kv.first;
            output += '=';
            output += kv.second.GetString();
            output += '\n';
        }
    }

    bool Tick::IsTick(float fDeltaTime)
    {
        m_fElapsedTime += fDeltaTime;
        if (m_fElapsedTime >= m_fInterval)
        {
            // Subtracting keeps the remainder, so ticks do not drift. With interval 1 and a step
            // of 3.5, 2.5 remains and is capped to 1: the next call ticks too, and the rest is
            // dropped.
            m_fElapsedTime -= m_fInterval;
            if (m_fElapsedTime > m_fInterval)
                m_fElapsedTime = m_fInterval;
            return true;
        }
        return false;
    }
}
