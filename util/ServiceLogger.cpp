/*
 * Writes service records to log files and hands out one shared logger per service name. Lookups by
 * name go through a process-wide registry, which creates a logger on first request and keeps a
 * reference to it. The registry's lock guards its map, while each record is formatted and written
 * under the logger's own lock.
 */
#include "util/ServiceLogger.h"
#include "util/Platform.h"
#include "util/TimeDate.h"

#include <cstdarg>
#include <mutex>

namespace KelmEngine
{
    CServiceLogger::CServiceLogger(const char* fileName, bool bAppendMode)
    {
        // scripts may ask for any number of service logs: their open files are bounded
        ShareFileBound();
        if (fileName != nullptr)
            SetLogFile(fileName);
        SetAppendMode(bAppendMode);
    }

    CServiceLogger::~CServiceLogger() = default;

    void CServiceLogger::WriteServiceFormated(const char* zFormat, ...)
    {
        if (zFormat == nullptr)
            return;
        std::string sDate = GetDateFormat("yyyy-MM-dd");
        std::string sTime;
        // A failure here leaves the time empty, and the record is still written.
        try { sTime = GetTimeFormat(nullptr); }
        catch (...) {}
        int tid = GetThisThreadID();
        // Held from formatting to writing because m_buf is shared by all callers of this logger;
        // the date, time and thread id are fetched before it.
        std::lock_guard<KelmEngine::mutex> lock(m_mutex);
        va_list args;
        va_start(args, zFormat);
        int prefix = 0;
        int n = EndLine_st(FormatWithPrefix_st(sDate.c_str(), sTime.c_str(), tid, zFormat, args, &prefix));
        va_end(args);
        StartLine_st(false);
        Write_st(m_buf, n, prefix);
    }

    CServiceLogger_ptr CServiceLogger::GetLogger(const std::string& name)
    {
        return CLogService::GetSingleton().GetLogger(name);
    }

    CServiceLogger_ptr CServiceLogger::GetLogger(const char* name)
    {
        // A null name shares the logger of the empty name.
        return CLogService::GetSingleton().GetLogger(std::string(name ? name : ""));
    }

    CLogService& CLogService::GetSingleton()
    {
        static CLogService s_instance;
        return s_instance;
    }

    CServiceLogger_ptr CLogService::GetLogger(const std::string& name)
    {
        // Covers both search and insertion, so two threads asking for the same new name get the
        // same logger.
        std::lock_guard<KelmEngine::mutex> lock(m_mutex);
        auto it = m_loggers.find(name);
        if (it != m_loggers.end())
            return it->second;
        CServiceLogger_ptr logger(new CServiceLogger(nullptr, true));
        m_loggers[name] = logger;
        // The path is cleaned after the name is joined in: "a/b" gives "a_b_yyyyMMdd.log". The map
        // key stays the raw name.
        logger->SetLogFile(ToPlainFileName(name + "_" + GetDateFormat("yyyyMMdd") + ".log"));
        return logger;
    }

    std::string CLogService::ToPlainFileName(const std::string& name)
    {
        std::string out = name;
        for (char& c : out)
        {
            // The cast matters where char is signed: bytes from 0x80 up would be negative and be
            // replaced as control characters.
            if (c == '/' || c == '\\' || c == ':' || (unsigned char)c < 0x20)
                c = '_';
        }
        // "." and ".." name folders, not files
        if (out.find_first_not_of('.') == std::string::npos)
            out.insert(0, "_");
        return out;
    }

    void Test_ServiceLog()
    {
        CServiceLogger_ptr logger = CServiceLogger::GetLogger("ServiceLogger");
        // The level stays set afterwards, as the registry keeps this logger.
        logger->SetLevel(2);
        if (logger->IsEnabledFor(2))
            logger->log(2, "Test logging1", KELM_LOG_LOCATION);
        if (logger->IsEnabledFor(3))
            logger->log(3, "Test logging2", KELM_LOG_LOCATION);
        if (logger->IsEnabledFor(0))
            logger->log(0, "This should not be logged, since log level is too small", KELM_LOG_LOCATION);
    }
}
