#pragma once

#include <map>
#include <string>

namespace KelmEngine
{
    /** Named statistics of a frame (numbers or texts), written out as
    * "name=value" lines in name order. Main thread only. */
    class CReport
    {
    public:
        struct ReportItem
        {
            int m_type = 1; // 1 number, 0 text
            std::string m_string;
            double m_value = 0.0;
            /** "%.3f" of the number, or the text. */
            std::string GetString() const;
        };

        CReport() = default;

        void SetValue(const char* name, double value);
        void SetString(const char* name, const char* value);
        /** The item's number (0 for a text item or an absent name). */
        double GetValue(const char* name) const;
        /** Writes "name=value" and a zero into the caller's buffer, or an empty text. */
        void GetItemReport(const char* name, char* output) const;
        /** One "name=value\n" line per item. */
        void GetAllReport(std::string& output) const;

    private:
        std::map<std::string, ReportItem> m_items;
    };

    /** Tells a frame-driven effect when a fixed interval has passed. */
    class Tick
    {
    public:
        Tick() : m_fElapsedTime(0.f), m_fInterval(0.05f) {}
        explicit Tick(float fInterval) : m_fElapsedTime(0.f), m_fInterval(fInterval) {}

        void SetInterval(float fInterval) { m_fInterval = fInterval; }
        void SetFPS(float fFPS) { m_fInterval = 1.f / fFPS; }
        float GetInverval() const { return m_fInterval; }
        /** Advances by the step; true when an interval was reached. A long
        * stall yields at most one extra tick. */
        bool IsTick(float fDeltaTime);

    private:
        float m_fElapsedTime;
        float m_fInterval;
    };
}
