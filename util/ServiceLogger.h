#pragma once

#include "util/IntrusivePtr.h"
#include "util/Logger.h"
#include "util/mutex.h"

#include <boost/intrusive_ptr.hpp>

#include <map>
#include <string>

namespace KelmEngine
{
    class CServiceLogger;
    typedef boost::intrusive_ptr<CServiceLogger> CServiceLogger_ptr;

    /** A named log of one service in a file of its own; a CLogger with a
    * thread-safe reference count. The last release closes the file. Service
    * logs share the bound on open files (CLogger::ShareFileBound), so any
    * number of them can be written without running out of file handles. */
    class CServiceLogger : public intrusive_ptr_thread_safe_base, public CLogger
    {
    public:
        /** fileName may be null (keeps "log.txt"); bAppendMode chooses "a+" over "w+". */
        CServiceLogger(const char* fileName, bool bAppendMode = true);
        ~CServiceLogger() override;

        /** One line prefixed "date time|threadid|", to the file only. */
        void WriteServiceFormated(const char* zFormat, ...) __attribute__((format(printf, 2, 3)));

        /** The registry's logger for the name (created on first request). */
        static CServiceLogger_ptr GetLogger(const std::string& name);
        static CServiceLogger_ptr GetLogger(const char* name);
    };

    /** The process-wide registry: one logger per service name, written to
    * "<name>_yyyyMMdd.log" in the writable folder (the date of creation). */
    class CLogService
    {
    public:
        static CLogService& GetSingleton();
        CServiceLogger_ptr GetLogger(const std::string& name);

        /** The name as a plain file name for the log folder: path separators,
        * drive colons and control bytes become '_', so the file cannot land
        * outside the folder. */
        static std::string ToPlainFileName(const std::string& name);

    private:
        CLogService() = default;
        std::map<std::string, CServiceLogger_ptr> m_loggers;
        KelmEngine::mutex m_mutex;
    };

    /** Self-check: writes two test records to the "ServiceLogger" log. */
    void Test_ServiceLog();
}
