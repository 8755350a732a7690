#include "util/TimeDate.h"
#include "util/Logger.h"
#include "util/StringHelper.h"

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include <atomic>
#include <cstring>
#include <ctime>
#include <locale>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <sys/time.h>

namespace KelmEngine
{
    namespace
    {
        int64_t WallClockUS()
        {
            struct timeval tv;
            gettimeofday(&tv, nullptr);
            return (int64_t)tv.tv_sec * 1000000 + (int64_t)tv.tv_usec;
        }

        int64_t TimeBase()
        {
            // a function-local static is initialised exactly once, even when
            // several threads make the first reading together
            static const int64_t s_base = WallClockUS();
            return s_base;
        }

        const size_t MAX_CONVERTED_FORMAT = 254;

        /** Turns the caller's date letters into date-facet directives. */
        std::string ConvertDateFormat(const char* f)
        {
            std::string out;
            size_t n = strlen(f);
            size_t i = 0;
            while (i < n && out.size() < MAX_CONVERTED_FORMAT)
            {
                char c = f[i];
                if (c == '%' && i + 1 < n)
                {
                    out += c; out += f[i + 1]; i += 2;
                }
                else if (c == 'y' && i + 3 < n + 0 && f[i + 1] == 'y' && f[i + 2] == 'y' && f[i + 3] == 'y')
                {
                    out += "%Y"; i += 4;
                }
                else if (c == 'y' && i + 1 < n && f[i + 1] == 'y')
                {
                    out += "%y"; i += 2;
                }
                else if (c == 'M')
                {
                    out += "%m"; i += (i + 1 < n && f[i + 1] == 'M') ? 2 : 1;
                }
                else if (c == 'd')
                {
                    out += "%d"; i += (i + 1 < n && f[i + 1] == 'd') ? 2 : 1;
                }
                else
                {
                    out += c; ++i;
                }
            }
            if (out.size() > MAX_CONVERTED_FORMAT)
                out.resize(MAX_CONVERTED_FORMAT);
            return out;
        }

        /** Turns the caller's time letters into time-facet directives. */
        std::string ConvertTimeFormat(const char* f)
        {
            std::string out;
            size_t n = strlen(f);
            size_t i = 0;
            while (i < n && out.size() < MAX_CONVERTED_FORMAT)
            {
                char c = f[i];
                if (c == '%' && i + 1 < n)
                {
                    out += c; out += f[i + 1]; i += 2;
                }
                else if (c == 'H' || c == 'm' || c == 's')
                {
                    out += '%';
                    out += (c == 'H') ? 'H' : (c == 'm' ? 'M' : 'S');
                    i += (i + 1 < n && f[i + 1] == c) ? 2 : 1;
                }
                else
                {
                    out += c; ++i;
                }
            }
            if (out.size() > MAX_CONVERTED_FORMAT)
                out.resize(MAX_CONVERTED_FORMAT);
            return out;
        }

        /** True when every directive is one that strftime writes exactly as the
        * Boost facets do, so the common log formats avoid a stream per line. */
        bool OnlySimpleDirectives(const std::string& f)
        {
            for (size_t i = 0; i < f.size(); ++i)
            {
                if (f[i] == '%')
                {
                    if (i + 1 >= f.size())
                        return false;
                    char d = f[i + 1];
                    if (d != 'Y' && d != 'y' && d != 'm' && d != 'd' && d != 'H' && d != 'M' && d != 'S')
                        return false;
                    ++i;
                }
            }
            return true;
        }

        std::string StrFTime(const std::string& fmt, const struct tm& t)
        {
            if (fmt.empty())
                return std::string();
            char buf[1024];
            size_t len = strftime(buf, sizeof(buf), fmt.c_str(), &t);
            return std::string(buf, len);
        }

        struct tm MakeTm(int year, int month, int day, int hour, int minute, int second)
        {
            struct tm t{};
            t.tm_year = year - 1900;
            t.tm_mon = month - 1;
            t.tm_mday = day;
            t.tm_hour = hour;
            t.tm_min = minute;
            t.tm_sec = second;
            // fill in the week day and year day for directives that need them
            struct tm copy = t;
            copy.tm_isdst = -1;
            time_t tt = timegm(&copy);
            struct tm full;
            if (gmtime_r(&tt, &full))
            {
                t.tm_wday = full.tm_wday;
                t.tm_yday = full.tm_yday;
            }
            return t;
        }

        struct tm LocalNow()
        {
            time_t now = time(nullptr);
            struct tm t;
            if (localtime_r(&now, &t) == nullptr)
                throw std::runtime_error("could not convert calendar time to local time");
            return t;
        }

        std::atomic<int> s_idCounter{0};
    }

    int64_t GetTimeUS()
    {
        int64_t base = TimeBase();
        return WallClockUS() - base;
    }

    int64_t GetTimeMS()
    {
        return GetTimeUS() / 1000;
    }

    std::string FormatDate(const char* format, int year, int month, int day)
    {
        std::string fmt = (format && format[0]) ? ConvertDateFormat(format) : std::string("%Y%m%d");
        struct tm t = MakeTm(year, month, day, 0, 0, 0);
        if (OnlySimpleDirectives(fmt))
            return StrFTime(fmt, t);
        try
        {
            boost::gregorian::date d(year, month, day);
            std::ostringstream ss;
            ss.imbue(std::locale(std::locale::classic(), new boost::gregorian::date_facet(fmt.c_str())));
            ss << d;
            return ss.str();
        }
        catch (...)
        {
            return StrFTime(fmt, t);
        }
    }

    std::string FormatTime(const char* format, int year, int month, int day, int hour, int minute, int second)
    {
        std::string fmt = (format && format[0]) ? ConvertTimeFormat(format) : std::string("%H:%M:%S");
        struct tm t = MakeTm(year, month, day, hour, minute, second);
        if (OnlySimpleDirectives(fmt))
            return StrFTime(fmt, t);
        try
        {
            boost::posix_time::ptime pt(boost::gregorian::date(year, month, day),
                boost::posix_time::time_duration(hour, minute, second));
            std::ostringstream ss;
            ss.imbue(std::locale(std::locale::classic(), new boost::posix_time::time_facet(fmt.c_str())));
            ss << pt;
            return ss.str();
        }
        catch (...)
        {
            return StrFTime(fmt, t);
        }
    }

    std::string GetDateFormat(const char* format)
    {
        struct tm t;
        try { t = LocalNow(); }
        catch (...) { return std::string(); }
        return FormatDate(format, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    }

    std::string GetTimeFormat(const char* format)
    {
        struct tm t = LocalNow();
        return FormatTime(format, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    }

    std::string GenerateUniqueIDByTime()
    {
        boost::posix_time::ptime now = boost::posix_time::microsec_clock::universal_time();
        std::string id = boost::posix_time::to_iso_string(now);
        char num[32];
        StringHelper::fast_itoa(s_idCounter.fetch_add(1), num, sizeof(num), 10);
        id += '-';
        id += num;
        return id;
    }

    double GetSysDateTime()
    {
        using namespace boost::posix_time;
        ptime now = microsec_clock::universal_time();
        ptime epoch(boost::gregorian::date(2008, 1, 1));
        int64_t us = (now - epoch).total_microseconds();
        return (double)(us / 1000000);
    }

    CKelmTimeInterval::CKelmTimeInterval(bool bStartNow)
        : m_nStart(bStartNow ? GetTimeUS() : 0)
    {
        TimeBase();
    }

    void CKelmTimeInterval::Begin()
    {
        m_nStart = GetTimeUS();
    }

    int CKelmTimeInterval::GetIntervalUS() const
    {
        return (int)(uint32_t)(uint64_t)(GetTimeUS() - m_nStart);
    }

    void CKelmTimeInterval::Print(const char* name) const
    {
        CLogger::GetSingleton().WriteFormated("CKelmTimeInterval: %d us for %s\n", GetIntervalUS(), name ? name : "");
    }
}
