/*
 * Writes log text to a file that is opened at the first write, and for part of the calls to stdout
 * as well. Text passes through Write_st, which counts repeated lines instead of writing them, and
 * then Append_st, which moves a full file aside and collects the start-up lines. Functions ending
 * in _st expect the logger's lock to be held; that lock has to be recursive, because locked
 * functions call others that take it again. LoggerFileBound limits how many sharing loggers keep a
 * file open, and OutsideLineBound limits lines caused from outside per time window. Both of these
 * have locks of their own.
 */
#include "util/Logger.h"
#include "util/PathServices.h"
#include "util/StringHelper.h"
#include "util/Platform.h"
#include "util/TimeDate.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>

#include <sys/stat.h>
#include <vector>

namespace KelmEngine
{
    namespace
    {
        const char* const s_sLongMsgNotice = "==>log message ignored, because it is longer than 1024\n";
        // The cut rules of formatted messages: at most 1,018 characters, then "...\n".
        const int MAX_FORMATTED = 1018;

        // Needs a buffer of at least 1,023 bytes whose first 1,018 are filled. A formatting call
        // with size MAX_FORMATTED + 1 leaves its zero at index 1018, where the first dot replaces
        // it; the finished line is 1,022 characters long, which is the MAX_FORMATTED + 4 that
        // callers return or pass on.
        void CutFormatted(char* buf)
        {
            buf[MAX_FORMATTED] = '.';
            buf[MAX_FORMATTED + 1] = '.';
            buf[MAX_FORMATTED + 2] = '.';
            buf[MAX_FORMATTED + 3] = '\n';
            buf[MAX_FORMATTED + 4] = '\0';
        }

        std::string CurrentDate() { return GetDateFormat("yyyy-MM-dd"); }
        std::string CurrentTime()
        {
            // If the time cannot be formatted the field stays empty and the log line is still
            // written.
            try { return GetTimeFormat(nullptr); }
            catch (...) { return std::string(); }
        }
    }

    //
    // LocationInfo
    //
    namespace LogDetail
    {
        const char* const LocationInfo::NA = "?";
        const char* const LocationInfo::NA_METHOD = "?::?";

        LocationInfo::LocationInfo()
            : lineNumber(-1), fileName(NA), methodName(NA_METHOD)
        {
        }

        // Keeps the pointers and copies no text, so both strings must outlive the object, as
        // string literals do. Null is replaced here because getMethodName and getClassName build a
        // std::string from methodName.
        LocationInfo::LocationInfo(const char* fileName_, const char* functionName, int lineNumber_)
            : lineNumber(lineNumber_), fileName(fileName_ ? fileName_ : NA), methodName(functionName ? functionName : NA_METHOD)
        {
        }

        const LocationInfo& LocationInfo::getLocationUnavailable()
        {
            static const LocationInfo s_unavailable;
            return s_unavailable;
        }

        void LocationInfo::clear()
        {
            lineNumber = -1;
            fileName = NA;
            methodName = NA_METHOD;
        }

        bool LocationInfo::isUnavailable() const
        {
            // Compares addresses, not text. This works because the constructors and clear store NA
            // and NA_METHOD themselves; another "?" string at a different address would not count
            // as unavailable.
            return lineNumber == -1 && fileName == NA && methodName == NA_METHOD;
        }

        // Cuts the text down in steps: "void Foo::bar(int)" loses everything through the first
        // "::", then everything from the parenthesis, leaving "bar". Without "::" the part through
        // the first blank goes instead, so "int main()" gives "main".
        std::string LocationInfo::getMethodName() const
        {
            std::string tmp(methodName);
            size_t colon = tmp.find("::");
            if (colon != std::string::npos)
                tmp.erase(0, colon + 2);
            else
            {
                size_t blank = tmp.find(' ');
                if (blank != std::string::npos)
                    tmp.erase(0, blank + 1);
            }
            size_t paren = tmp.find('(');
            if (paren != std::string::npos)
                tmp.erase(paren);
            return tmp;
        }

        std::string LocationInfo::getClassName() const
        {
            std::string tmp(methodName);
            size_t colon = tmp.find("::");
            if (colon == std::string::npos)
                return std::string();
            // Searches backwards from the "::" for the blank after the return type. In "void
            // Foo::bar(int)" the colon is at 8 and the blank at 4, so three characters from index
            // 5 give "Foo".
            size_t blank = tmp.rfind(' ', colon);
            if (blank == std::string::npos)
                return tmp.substr(0, colon);
            return tmp.substr(blank + 1, colon - blank - 1);
        }

        void LocationInfo::write(CLogger& logger) const
        {
            if (isUnavailable())
                return;
            const char* file = fileName;
            if (lineNumber == -1 && fileName == NA && methodName != NA_METHOD)
                file = "?";
            // a piece of the record's line: written as it is, not as a message of its own
            char text[CLogger::FORMAT_BUFFER_SIZE];
            snprintf(text, sizeof text, "Line %d: %s:%s", lineNumber, methodName, file);
            // AddLogStr takes the logger's lock again, which ForcedLog already holds when it calls
            // here. The text has no line end, so the caller must close the line.
            logger.AddLogStr(text);
        }
    }

    //
    // the bound on open files of service logs
    //

    /** The loggers that share the bound and have their file open. A logger's
    * own lock is always taken before this one; another logger's lock is only
    * ever tried (never waited for) while this one is held, so two loggers
    * opening at once cannot wait on each other. */
    class LoggerFileBound
    {
    public:
        static constexpr int kMaxOpenFiles = 32;

        static LoggerFileBound& Get()
        {
            // never destroyed: loggers that live to process exit close through it
            static LoggerFileBound* s_bound = new LoggerFileBound();
            return *s_bound;
        }

        // Gives the logger the next tick, so a smaller m_nLastUse means a longer unused file.
        // OpenIfNeeded_st calls this whenever it finds the file already open.
        static void Touch(CLogger& logger) { logger.m_nLastUse.store(++Get().m_tick, std::memory_order_relaxed); }

        /** The logger (its lock held) has opened its file: closes the least
        * recently written files of others while too many are open. */
        void Opened(CLogger& logger)
        {
            Touch(logger);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open.push_back(&logger);
            // The 33rd open file makes the list one too long and the least recently used other
            // file is closed. If all the others are busy the loop gives up, and the count stays
            // above the bound until a later opening tries again.
            while ((int)m_open.size() > kMaxOpenFiles)
            {
                if (!CloseOldest(logger))
                    break;
            }
        }

        /** The logger (its lock held) closes its file. */
        void Closed(CLogger& logger)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Remove(&logger);
        }

    private:
        bool CloseOldest(CLogger& opener)
        {
            // oldest first; a logger busy on another thread is in use, so it is passed over.
            // The use ticks are read once: other threads move them while this sorts.
            std::vector<std::pair<uint64_t, CLogger*>> order;
            order.reserve(m_open.size());
            for (CLogger* logger : m_open)
                order.emplace_back(logger->m_nLastUse.load(std::memory_order_relaxed), logger);
            std::sort(order.begin(), order.end());
            for (const auto& [lastUse, victim] : order)
            {
                // The opener must be skipped explicitly: its lock is held by this thread and is
                // recursive, so try_lock would succeed and the file just opened would be closed.
                if (victim == &opener || !victim->m_mutex.try_lock())
                    continue;
                victim->ReleaseFileForBound_st();
                victim->m_mutex.unlock();
                // The victim may reopen its file as soon as it is unlocked, but its call to Opened
                // waits for m_mutex, which is still held here. The old entry is therefore erased
                // before the new one is added.
                Remove(victim);
                return true;
            }
            return false;
        }

        // Does nothing for a logger that is not in the list.
        void Remove(CLogger* logger)
        {
            auto it = std::find(m_open.begin(), m_open.end(), logger);
            if (it != m_open.end())
                m_open.erase(it);
        }

        std::mutex m_mutex;
        std::vector<CLogger*> m_open;
        std::atomic<uint64_t> m_tick{0};
    };

    namespace
    {
        /** The bound of the lines caused from outside, of all sources together. */
        struct OutsideLineBound
        {
            static OutsideLineBound& Get()
            {
                static OutsideLineBound s_bound;
                return s_bound;
            }
            static int64_t NowMs()
            {
                using namespace std::chrono;
                // The steady clock is used because a change of the system time would otherwise
                // stretch or cut short a window.
                return (int64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
            }
            /** The held-back count of a window that ended by now (all when always); 0 when none. */
            int64_t TakeSummary_locked(int64_t now, bool always)
            {
                if (held == 0 || (!always && windowStart != 0 && now - windowStart < windowMs.load(std::memory_order_relaxed)))
                    return 0;
                const int64_t n = held;
                held = 0;
                return n;
            }
            // Callers release m_mutex first, so that the file write here does not hold up other
            // threads that ask AllowOutsideLine.
            static void WriteSummary(int64_t n)
            {
                if (n > 0)
                    CLogger::GetSingleton().WriteFormated(
                        "warning: %lld log lines caused from outside were not written one by one (the bound of all sources together)\n", (long long)n);
            }

            std::mutex m_mutex;
            int64_t windowStart = 0;
            int written = 0;
            int64_t held = 0;
            std::atomic<int> linesPerWindow{CLogger::OutsideLinesPerWindow};
            std::atomic<int> windowMs{CLogger::OutsideWindowMs};
            /** Lines caused from outside that were due: start-up lines end at the next one. */
            std::atomic<uint64_t> seen{0};
        };
    }

    // Counts lines in fixed windows. With a bound of 2, five calls in one window return true twice
    // and false three times; the first call after the window writes a summary of 3 and returns
    // true. The caller must leave its line out when the result is false.
    bool CLogger::AllowOutsideLine()
    {
        OutsideLineBound& b = OutsideLineBound::Get();
        // Counted before the caller writes, and also for lines that are refused. The next
        // Append_st of a logger that still collects start-up lines sees the changed number and
        // stops collecting before it stores the new text.
        b.seen.fetch_add(1, std::memory_order_relaxed);
        const int64_t now = OutsideLineBound::NowMs();
        int64_t summary = 0;
        bool allow;
        {
            std::lock_guard<std::mutex> lock(b.m_mutex);
            // A windowStart of 0 means that no window has begun yet.
            if (b.windowStart == 0 || now - b.windowStart >= b.windowMs.load(std::memory_order_relaxed))
            {
                summary = b.TakeSummary_locked(now, true);
                b.windowStart = now;
                b.written = 0;
            }
            allow = b.written < b.linesPerWindow.load(std::memory_order_relaxed);
            if (allow)
                ++b.written;
            else
                ++b.held;
        }
        // the count of the last window comes before the first line of this one
        OutsideLineBound::WriteSummary(summary);
        return allow;
    }

    // Reports held-back lines when no further outside line comes to trigger the summary. With now
    // false, a window still running keeps its count; with now true the count is taken at once, but
    // the window itself goes on and its written lines still count.
    void CLogger::FlushOutsideLines(bool now)
    {
        OutsideLineBound& b = OutsideLineBound::Get();
        int64_t summary;
        {
            std::lock_guard<std::mutex> lock(b.m_mutex);
            summary = b.TakeSummary_locked(OutsideLineBound::NowMs(), now);
        }
        OutsideLineBound::WriteSummary(summary);
    }

    // Values below 1 are raised to 1, so at least one line per window passes. The two stores are
    // separate: a call running between them can see the new line count with the old window length.
    void CLogger::SetOutsideLineBound(int linesPerWindow, int windowMs)
    {
        OutsideLineBound& b = OutsideLineBound::Get();
        b.linesPerWindow.store(std::max(1, linesPerWindow), std::memory_order_relaxed);
        b.windowMs.store(std::max(1, windowMs), std::memory_order_relaxed);
    }

    int CLogger::GetOutsideLineBound() { return OutsideLineBound::Get().linesPerWindow.load(std::memory_order_relaxed); }

    //
    // CLogger
    //
    CLogger::CLogger()
        : m_pFile(nullptr), m_bTruncate(true), m_bForceFlush(true), m_level(0)
    {
        m_buf[0] = '\0';
        // Sets the path without opening the file, so GetPathServices must already work when a
        // logger is constructed.
        SetLogFile("log.txt");
    }

    CLogger::~CLogger()
    {
        CloseLog();
    }

    // Both settings are made inside the initializer of a local static, so other threads wait until
    // they are done before they get the logger. Nothing called from that initializer may call
    // GetSingleton itself, as entering the initialization again is undefined.
    CLogger& CLogger::GetSingleton()
    {
        static CLogger s_logger;
        // the application log keeps the lines of the engine's start-up, and its file is the
        // engine's own (not one a script named)
        static const bool s_keepsStartup = (s_logger.KeepStartupLines(StartupLineBytes), s_logger.m_bEngineLog = true, true);
        (void)s_keepsStartup;
        return s_logger;
    }

    // Starts a fresh collection and notes the present outside-line number; a different number
    // later ends the collection. A maxBytes of 0 or less turns collecting off.
    void CLogger::KeepStartupLines(long maxBytes)
    {
        std::lock_guard<KelmEngine::mutex> lock(m_mutex);
        m_nStartupBound = std::max(0L, maxBytes);
        m_bStartupOpen = m_nStartupBound > 0;
        m_nOutsideSeen = OutsideLineBound::Get().seen.load(std::memory_order_relaxed);
        m_startup.clear();
    }

    void CLogger::EndStartupLines()
    {
        std::lock_guard<KelmEngine::mutex> lock(m_mutex);
        CloseStartupLines_st();
    }

    // Cuts the text back to its last line end: "a\nb\npar" becomes "a\nb\n", and text without a
    // line end becomes empty. The result is kept, because GetStartupLines and
    // MoveToPreviousFile_st still use it after the collection has closed.
    void CLogger::CloseStartupLines_st()
    {
        if (!m_bStartupOpen)
            return;
        m_bStartupOpen = false;
        const size_t end = m_startup.rfind('\n');
        m_startup.resize(end == std::string::npos ? 0 : end + 1);
    }

    std::string CLogger::GetStartupLines()
    {
        std::lock_guard<KelmEngine::mutex> lock(m_mutex);
        return m_startup;
    }

    // A relative name is placed under the writable path. Setting the path already in use changes
    // nothing and leaves the file open; a new path closes the current file, and the next write
    // opens the new one.
    void CLogger::SetLogFile(const std::string& sFileName)
    {
        IPathServices* paths = GetPathServices();
        std::string path = paths->IsAbsolutePath(sFileName) ? sFileName : paths->GetWritablePath() + sFileName;
        // Other threads write the log while the file changes: the name and the
        // open file change under the log's lock.
        std::lock_guard<KelmEngine::mutex> lock(m_mutex);
        if (path != m_log_filename)
        {
            m_log_filename = path;
            CloseLog();
        }
    }

    // Has an effect from the next opening onward. A file that is already open is not entered in
    // the shared list, so this belongs before the first write.
    void CLogger::ShareFileBound()
    {
        std::lock_guard<KelmEngine::mutex> lock(m_mutex);
        m_bSharesFileBound = true;
    }

    int CLogger::GetSharedFileBound() { return LoggerFileBound::kMaxOpenFiles; }

    void CLogger::SetAppendMode(bool bAppendToExistingFile)
    {
        // the file is opened under the lock, by whichever thread writes first
        std::lock_guard<KelmEngine::mutex> lock(m_mutex);
        // Read when a file is opened, so an open file is not affected. Once the file has been
        // opened, m_bReopenAppends takes precedence until CloseLog clears it.
        m_bTruncate = !bAppendToExistingFile;
    }

    void CLogger::SetForceFlush(bool bForceFlush)
    {
        // Writers on other threads read the flag under the lock.
        std::lock_guard<KelmEngine::mutex> lock(m_mutex);
        m_bForceFlush = bForceFlush;
    }

    void CLogger::CloseLog()
    {
        std::lock_guard<KelmEngine::mutex> lock(m_mutex);
        if (m_pFile)
        {
            // Copies that were only counted are reported in the old file before it closes.
            FlushRepeats_st();
            fclose(m_pFile);
            m_pFile = nullptr;
            if (m_bSharesFileBound)
                LoggerFileBound::Get().Closed(*this);
        }
        // Forgets everything tied to the closed file. With this flag cleared the next opening
        // follows m_bTruncate again, unlike a reopening after ReleaseFileForBound_st, and a first
        // line equal to the last one of the old file is not taken for a repeat.
        m_bReopenAppends = false;
        m_nRepeats = 0;
        m_nSameLines = 0;
        m_lastLine.clear();
        m_bAtLineStart = true;
    }

    namespace
    {
        /** Whether the open stream is a file on the disk (not a device, pipe or socket). */
        bool LogFileIsOnDisk(FILE* pFile)
        {
            struct stat info;
            // If fstat fails the stream is treated as a device, which means that it is never moved
            // aside for its size.
            return fstat(fileno(pFile), &info) == 0 && S_ISREG(info.st_mode);
        }
    }

    bool CLogger::OpenIfNeeded_st()
    {
        if (m_pFile != nullptr)
        {
            if (m_bSharesFileBound)
                LoggerFileBound::Touch(*this);
            return true;
        }
        // The first opening may empty the file, but a reopening within the same log must append,
        // or the lines written before the file bound closed it would be lost.
        m_pFile = OpenFile_st((m_bTruncate && !m_bReopenAppends) ? "w+" : "a+");
        if (m_pFile == nullptr)
            return false;
        // Going to the end makes ftell return the present size, so what an appended file already
        // holds counts towards MaxFileBytes.
        fseek(m_pFile, 0, SEEK_END);
        m_nFileBytes = ftell(m_pFile);
        m_bRegularFile = LogFileIsOnDisk(m_pFile);
        m_bReopenAppends = true;
        if (m_bSharesFileBound)
            LoggerFileBound::Get().Opened(*this);
        return true;
    }

    FILE* CLogger::OpenFile_st(const char* mode)
    {
        IPathServices* paths = GetPathServices();
        return m_bEngineLog ? paths->OpenEngineLogFile(m_log_filename, mode) : paths->OpenLogFile(m_log_filename, mode);
    }

    // Closes the file for a while only: m_bReopenAppends and the last line stay as they are, so
    // the log continues where it stopped. LoggerFileBound calls this with the logger's lock held
    // and takes the logger off its list itself.
    void CLogger::ReleaseFileForBound_st()
    {
        if (m_pFile == nullptr)
            return;
        FlushRepeats_st();
        fclose(m_pFile);
        m_pFile = nullptr;
    }

    // The stream still belongs to the logger, which closes it in CloseLog, when a full file is
    // moved and when the file bound needs room; callers must neither close nor keep it. No lock is
    // taken here.
    FILE* CLogger::GetLogFileHandle()
    {
        if (!OpenIfNeeded_st())
            return nullptr;
        fseek(m_pFile, 0, SEEK_END);
        return m_pFile;
    }

    void CLogger::AddLogStr(const char* pStr)
    {
        std::lock_guard<KelmEngine::mutex> lock(m_mutex);
        AddLogStr_st(pStr);
    }

    void CLogger::AddLogStr_st(const char* pStr)
    {
        if (pStr == nullptr)
            return;
        size_t n = strnlen(pStr, FORMAT_BUFFER_SIZE);
        if (n == 0)
            return;
        // stdout receives each copy of a repeated line, because repeats are counted further down
        // in Write_st, for the file alone.
        fwrite(pStr, 1, n, stdout);
        m_bStdoutAtLineStart = pStr[n - 1] == '\n';
        if (n < (size_t)FORMAT_BUFFER_SIZE)
        {
            Write_st(pStr, (int)n);
        }
        else
        {
            // Text that fills the limit is cut to FORMAT_BUFFER_SIZE - 1 bytes in the file and
            // followed by the notice. The notice is short, so the recursive call takes the other
            // branch and ends there.
            Write_st(pStr, FORMAT_BUFFER_SIZE - 1);
            AddLogStr_st(s_sLongMsgNotice);
        }
    }

    void CLogger::AddLogStr(const wchar_t* pStr)
    {
        std::lock_guard<KelmEngine::mutex> lock(m_mutex);
        AddLogStr_st(pStr);
    }

    void CLogger::AddLogStr_st(const wchar_t* pStr)
    {
        // Wide text is written in the multibyte encoding of the current locale;
        // the stream itself stays byte-oriented.
        if (pStr == nullptr || pStr[0] == L'\0')
            return;
        size_t len = 0;
        // The converted text goes to the file alone; nothing is sent to stdout here.
        const char* bytes = StringHelper::WideCharToMultiByte(pStr, 0, &len);
        if (bytes && len > 0)
            Write_st(bytes, (int)len);
    }

    int CLogger::Write(const char* buf, int nLength)
    {
        std::lock_guard<KelmEngine::mutex> lock(m_mutex);
        return Write_st(buf, nLength);
    }

    // Writes text or, for a line already seen several times in a row, only counts it. If
    // kSameLinesWritten were 3, five equal lines would give three written and two counted, and the
    // next different text would first add "last message repeated 2 times". The first nPrefix bytes
    // are left out of the comparison, so lines that differ only in their time can still match.
    // Returns -1 for empty input or when the file cannot be opened.
    int CLogger::Write_st(const char* buf, int nLength, int nPrefix)
    {
        if (buf == nullptr || nLength <= 0)
            return -1;
        if (nPrefix < 0 || nPrefix >= nLength)
            nPrefix = 0;
        // Pieces of a line are never treated as repeats: the text must begin at a line start and
        // finish with a line end.
        const bool bWholeLine = m_bAtLineStart && buf[nLength - 1] == '\n';
        const size_t nBody = (size_t)(nLength - nPrefix);
        const bool bSame = bWholeLine && !m_lastLine.empty() && m_lastLine.size() == nBody &&
            memcmp(m_lastLine.data(), buf + nPrefix, nBody) == 0;
        // a few copies in a row are written as they come; the rest are counted
        if (bSame && m_nSameLines >= kSameLinesWritten)
        {
            // Reports the full length, so a counted line looks like a written one to the caller.
            ++m_nRepeats;
            return nLength;
        }
        if (!OpenIfNeeded_st())
            return -1;
        // The count has to reach the file before the new text, so that it stands directly below
        // the line it refers to.
        FlushRepeats_st();
        m_nSameLines = bSame ? m_nSameLines + 1 : 1;
        size_t written = Append_st(buf, (size_t)nLength);
        // Updated after Append_st, which needs the earlier value to decide whether the file may be
        // moved at this point.
        m_bAtLineStart = buf[nLength - 1] == '\n';
        // only lines of a usual size are remembered for the comparison
        if (bWholeLine && nBody <= (size_t)FORMAT_BUFFER_SIZE * 4)
            m_lastLine.assign(buf + nPrefix, nBody);
        else
            m_lastLine.clear();
        return (int)written;
    }

    void CLogger::FlushRepeats_st()
    {
        if (m_nRepeats == 0 || !OpenIfNeeded_st())
            return;
        // A local buffer, because callers have often formatted their next line into m_buf already.
        // The fixed text has 29 characters and a 64-bit count at most 20 digits, so the line fits.
        char line[64];
        const int n = snprintf(line, sizeof line, "last message repeated %llu times\n", (unsigned long long)m_nRepeats);
        m_nRepeats = 0;
        // Goes straight to Append_st: Write_st would call back into this function and replace
        // m_lastLine, and further copies of the same line would then no longer be recognised.
        Append_st(line, (size_t)n);
        m_bAtLineStart = true;
    }

    size_t CLogger::Append_st(const char* buf, size_t nLength)
    {
        // a full file moves at the end of a line; text that never ends one moves it anyway.
        // Only a file on the disk fills: a device such as /dev/null is never moved.
        if (m_bRegularFile && m_nFileBytes >= MaxFileBytes && (m_bAtLineStart || m_nFileBytes >= MaxFileBytes + MaxOpenLineBytes))
            MoveToPreviousFile_st();
        // Moving the file can leave no open stream when the new file cannot be opened; this text
        // is then dropped, and the next write tries to open again.
        if (m_pFile == nullptr)
            return 0;
        // C requires a repositioning call when a stream changes from reading to writing, and
        // GetLog reads from this same stream.
        fseek(m_pFile, 0, SEEK_END);
        const size_t written = fwrite(buf, 1, nLength, m_pFile);
        m_nFileBytes += (long)written;
        if (m_bForceFlush)
            fflush(m_pFile);
        if (m_bStartupOpen)
        {
            // the start-up lines end at the first line from outside, or at the
            // bound; they end with a whole line
            if (OutsideLineBound::Get().seen.load(std::memory_order_relaxed) != m_nOutsideSeen ||
                (long)(m_startup.size() + written) > m_nStartupBound)
                CloseStartupLines_st();
            else
                m_startup.append(buf, written);
        }
        return written;
    }

    // Keeps one earlier file: the full log is renamed with ".1" added, which replaces the one from
    // the previous move. The stream is closed before the renaming and a new one is opened under
    // the old name. Requires m_pFile to be open and the lock to be held.
    void CLogger::MoveToPreviousFile_st()
    {
        fclose(m_pFile);
        const std::string previous = m_log_filename + ".1";
        // when the file cannot be moved it starts again empty: the bound holds either way
        const bool moved = std::rename(m_log_filename.c_str(), previous.c_str()) == 0;
        m_pFile = OpenFile_st(moved ? "a+" : "w+");
        m_nFileBytes = 0;
        m_bRegularFile = m_pFile != nullptr && LogFileIsOnDisk(m_pFile);
        // The list holds loggers with an open file, so this one leaves it; OpenIfNeeded_st enters
        // it again when a later opening succeeds.
        if (m_pFile == nullptr && m_bSharesFileBound)
            LoggerFileBound::Get().Closed(*this);
        // the new file begins with the lines of the start-up (whole lines only)
        const size_t end = m_startup.rfind('\n');
        if (m_pFile != nullptr && end != std::string::npos)
        {
            static const char head[] = "--- the start-up lines of this run, again ---\n";
            static const char tail[] = "--- end of the start-up lines ---\n";
            size_t n = fwrite(head, 1, sizeof(head) - 1, m_pFile);
            n += fwrite(m_startup.data(), 1, end + 1, m_pFile);
            n += fwrite(tail, 1, sizeof(tail) - 1, m_pFile);
            // The repeated start-up lines count towards the size of the new file. A start-up bound
            // as large as MaxFileBytes could therefore fill each new file at once and cause a move
            // at every line.
            m_nFileBytes = (long)n;
        }
    }

    // Ends a line that an earlier call left open, so that a new record begins in the first column.
    // File and stdout are tracked separately, since some calls write to the file alone. Callers
    // have their text in m_buf by now, and this must not disturb it.
    void CLogger::StartLine_st(bool bStdout)
    {
        if (!m_bAtLineStart)
            Write_st("\n", 1);
        if (bStdout && !m_bStdoutAtLineStart)
        {
            fputc('\n', stdout);
            m_bStdoutAtLineStart = true;
        }
    }

    // Adds a missing line end to the n characters in m_buf and returns the new length. Nothing is
    // added to empty text, or when there is no room left for both the line end and the zero.
    int CLogger::EndLine_st(int n)
    {
        if (n > 0 && n < FORMAT_BUFFER_SIZE - 1 && m_buf[n - 1] != '\n')
        {
            m_buf[n++] = '\n';
            m_buf[n] = '\0';
        }
        return n;
    }

    void CLogger::WriteFormated(const char* zFormat, ...)
    {
        va_list args;
        va_start(args, zFormat);
        WriteFormatedVarList(zFormat, args);
        va_end(args);
    }

    void CLogger::WriteFormatedVarList(const char* zFormat, va_list args)
    {
        if (zFormat == nullptr)
            return;
        // Held from formatting to writing, because m_buf is shared by all threads that use this
        // logger.
        std::lock_guard<KelmEngine::mutex> lock(m_mutex);
        int len = vsnprintf(m_buf, MAX_FORMATTED + 1, zFormat, args);
        // vsnprintf returns the length the full text would have had. A text of 1,017 characters is
        // kept and gets its line end if needed; from 1,018 characters on it is cut.
        if (len < 0 || len >= MAX_FORMATTED)
            CutFormatted(m_buf);
        else
            EndLine_st(len);
        StartLine_st(true);
        AddLogStr_st(m_buf);
    }

    void CLogger::WriteFormated(const wchar_t* zFormat, ...)
    {
        // Wide text is formatted (so the arguments are consumed and checked by
        // the C library) but not written: the log file holds UTF-8 only.
        if (zFormat == nullptr)
            return;
        wchar_t wbuf[FORMAT_BUFFER_SIZE];
        va_list args;
        va_start(args, zFormat);
        vswprintf(wbuf, FORMAT_BUFFER_SIZE, zFormat, args);
        va_end(args);
    }

    int CLogger::FormatWithPrefix_st(const char* sDate, const char* sTime, int threadId,
        const char* zFormat, va_list args, int* pPrefixLength)
    {
        int p = snprintf(m_buf, FORMAT_BUFFER_SIZE, "%s %s|%d|", sDate, sTime, threadId);
        if (p < 0)
            p = 0;
        // Tells the caller how many leading bytes hold date, time and thread, for Write_st to
        // leave out of its comparison. It is 0 when the prefix alone reaches the limit.
        if (pPrefixLength)
            *pPrefixLength = p < MAX_FORMATTED ? p : 0;
        if (p >= MAX_FORMATTED)
        {
            CutFormatted(m_buf);
            return MAX_FORMATTED + 4;
        }
        // The prefix and the message share one limit. With a prefix of 25 characters, 994 bytes
        // remain, and a message of 993 characters or more is cut, so the total ends at the same
        // index as in WriteFormatedVarList.
        int len = vsnprintf(m_buf + p, (size_t)(MAX_FORMATTED + 1 - p), zFormat, args);
        if (len < 0 || len >= MAX_FORMATTED - p)
        {
            CutFormatted(m_buf);
            return MAX_FORMATTED + 4;
        }
        return p + len;
    }

    void CLogger::WriteFormated_WithTime(const char* zFormat, ...)
    {
        if (zFormat == nullptr)
            return;
        // Date, time and thread are taken before the lock, so waiting for another writer does not
        // show in the time, and lines of two threads can stand in a different order from their
        // times.
        std::string sDate = CurrentDate();
        std::string sTime = CurrentTime();
        int tid = GetThisThreadID();
        std::lock_guard<KelmEngine::mutex> lock(m_mutex);
        va_list args;
        va_start(args, zFormat);
        int prefix = 0;
        int n = EndLine_st(FormatWithPrefix_st(sDate.c_str(), sTime.c_str(), tid, zFormat, args, &prefix));
        va_end(args);
        StartLine_st(false);
        // Goes to the file without stdout. As the prefix is passed on, the same message written
        // again at another time or by another thread counts as a repeat.
        Write_st(m_buf, n, prefix);
    }

    void CLogger::WriteDebug(const char* zFormat, ...)
    {
        // The level is tested before any formatting, so a disabled debug line costs little more
        // than the call.
        if (zFormat == nullptr || !IsEnabledFor(DebugLevel))
            return;
        // The message is formatted into a local buffer before the lock is taken, so other writers
        // do not wait for it; m_buf is touched only under the lock.
        char message[FORMAT_BUFFER_SIZE];
        va_list args;
        va_start(args, zFormat);
        vsnprintf(message, sizeof message, zFormat, args);
        va_end(args);
        std::string sDate = CurrentDate();
        std::string sTime = CurrentTime();
        const int tid = GetThisThreadID();
        std::lock_guard<KelmEngine::mutex> lock(m_mutex);
        int len = snprintf(m_buf, MAX_FORMATTED + 1, "%s %s|%d|%d|%s||\n", sDate.c_str(), sTime.c_str(), tid, DebugLevel, message);
        if (len < 0 || len >= MAX_FORMATTED)
        {
            CutFormatted(m_buf);
            len = MAX_FORMATTED + 4;
        }
        StartLine_st(false);
        Write_st(m_buf, len);
    }

    // Returns the end of the file, including a pending repeat count, which is written first. If
    // the file is not open yet this opens it, which in truncating mode also empties it. An opening
    // that fails gives 0.
    int CLogger::GetPos()
    {
        std::lock_guard<KelmEngine::mutex> lock(m_mutex);
        if (!OpenIfNeeded_st())
            return 0;
        FlushRepeats_st();
        fseek(m_pFile, 0, SEEK_END);
        return (int)ftell(m_pFile);
    }

    // Returns up to nCount bytes from fromPos as zero-terminated text, or everything to the end
    // when nCount is negative. The buffer belongs to the calling thread and is reused, so the
    // result is valid until that thread calls GetLog again. Null means that the file did not open
    // or that nothing was asked for.
    const char* CLogger::GetLog(int fromPos, int nCount)
    {
        thread_local std::vector<char> t_readBuffer;
        std::lock_guard<KelmEngine::mutex> lock(m_mutex);
        if (!OpenIfNeeded_st())
            return nullptr;
        FlushRepeats_st();
        if (nCount < 0)
            nCount = GetPos() - fromPos;
        if (nCount <= 0)
            return nullptr;
        if (fromPos < 0)
            fromPos = 0;
        // This also serves as the repositioning that C requires between writing to a stream and
        // reading from it.
        fseek(m_pFile, fromPos, SEEK_SET);
        t_readBuffer.resize((size_t)nCount + 1);
        size_t nRead = fread(t_readBuffer.data(), 1, (size_t)nCount, m_pFile);
        // Fewer bytes than requested may arrive near the end of the file, so the zero goes after
        // those really read.
        t_readBuffer[nRead] = '\0';
        fseek(m_pFile, 0, SEEK_END);
        return t_readBuffer.data();
    }

    // The log overloads check the level and hand over to ForcedLog, which writes without checking
    // it.
    void CLogger::log(int level, const std::string& message)
    {
        if (IsEnabledFor(level))
            ForcedLog(level, message.c_str());
    }

    void CLogger::log(int level, const char* message)
    {
        if (IsEnabledFor(level))
            ForcedLog(level, message);
    }

    void CLogger::log(int level, const std::string& message, const LogDetail::LocationInfo& location)
    {
        if (IsEnabledFor(level))
            ForcedLog(level, message.c_str(), location);
    }

    void CLogger::log(int level, const char* message, const LogDetail::LocationInfo& location)
    {
        if (IsEnabledFor(level))
            ForcedLog(level, message, location);
    }

    void CLogger::ForcedLog(int level, const std::string& message)
    {
        ForcedLog(level, message.c_str());
    }

    void CLogger::ForcedLog(int level, const char* message)
    {
        std::string sDate = CurrentDate();
        std::string sTime = CurrentTime();
        // A null message is written as an empty field. The level is printed as a number, so
        // message "hi" at level 3 ends in "|3|hi||".
        WriteFormated("%s %s|%d|%d|%s||\n", sDate.c_str(), sTime.c_str(), GetThisThreadID(), level, message ? message : "");
    }

    void CLogger::ForcedLog(int level, const std::string& message, const LogDetail::LocationInfo& location)
    {
        ForcedLog(level, message.c_str(), location);
    }

    void CLogger::ForcedLog(int level, const char* message, const LogDetail::LocationInfo& location)
    {
        std::string sDate = CurrentDate();
        std::string sTime = CurrentTime();
        const int tid = GetThisThreadID();
        // one line under one hold of the lock: the fields, the location, the closing bar
        std::lock_guard<KelmEngine::mutex> lock(m_mutex);
        if (snprintf(m_buf, MAX_FORMATTED + 1, "%s %s|%d|%d|%s|", sDate.c_str(), sTime.c_str(), tid, level, message ? message : "") >=
            MAX_FORMATTED)
            CutFormatted(m_buf);
        StartLine_st(true);
        AddLogStr_st(m_buf);
        // An unavailable location writes nothing, and the line then ends in "||" like that of the
        // overload without a location. Because the record arrives in pieces, Write_st does not
        // count such lines as repeats.
        location.write(*this);
        AddLogStr_st("|\n");
    }
}
