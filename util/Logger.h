#pragma once

#include "util/mutex.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

namespace KelmEngine
{
    class CLogger;

    namespace LogDetail
    {
        /** A source location for a level-tagged log record. The texts are not
        * owned: they must be constants with static lifetime (__FILE__ and the
        * compiler's function signature). */
        class LocationInfo
        {
        public:
            static const char* const NA;        // "?"
            static const char* const NA_METHOD; // "?::?"

            LocationInfo();
            LocationInfo(const char* fileName, const char* functionName, int lineNumber);
            LocationInfo(const LocationInfo& src) = default;
            LocationInfo& operator=(const LocationInfo& src) = default;

            /** The shared record that stands for "no location". */
            static const LocationInfo& getLocationUnavailable();

            void clear();
            const char* getFileName() const { return fileName; }
            int getLineNumber() const { return lineNumber; }
            /** The full method text as stored. */
            const char* getMethodText() const { return methodName; }
            /** The bare method name: "int Foo::bar(int)" gives "bar". */
            std::string getMethodName() const;
            /** The class name: "int Foo::bar(int)" gives "Foo"; "" without "::". */
            std::string getClassName() const;
            /** True for the record that carries no location (identity of the constants). */
            bool isUnavailable() const;
            /** Writes the "Line %d: %s:%s" piece through the logger, unless unavailable. */
            void write(CLogger& logger) const;

        private:
            int lineNumber;
            const char* fileName;
            const char* methodName;
        };
    }

#define KELM_LOG_LOCATION ::KelmEngine::LogDetail::LocationInfo(__FILE__, __PRETTY_FUNCTION__, __LINE__)

    /** The application log: one process-wide object (GetSingleton) that appends
    * to "log.txt" in the writable folder and copies most texts to standard
    * output. Service loggers derive from it, so every instance has its own
    * file, lock and buffer. Any thread may log; the _st variants assume the
    * caller holds the lock. No operation throws.
    *
    * A formatted message is one line: the log ends it when its text does not,
    * and starts it on a line of its own when raw text before it left a line
    * open. A file that reaches MaxFileBytes moves to one previous file, its
    * name followed by ".1" (which it replaces), and the log goes on in a new
    * file, so what comes from outside cannot fill the disk. The application
    * log (GetSingleton) keeps its start-up lines (KeepStartupLines: the
    * engine's lines until EndStartupLines, which the application calls
    * before its first script runs) and writes them again at the top of each
    * new file.
    *
    * Lines that traffic from outside causes (network peers, web pages) pass,
    * besides the bound of their own source, one bound of all sources
    * together (AllowOutsideLine): what passes neither goes to neither the
    * file nor standard output. */
    class CLogger
    {
    public:
        enum { FORMAT_BUFFER_SIZE = 1024 };
        /** The size at which the file moves to the previous file, at the end of a line. */
        static constexpr long MaxFileBytes = 32L << 20;
        /** Text written without line ends moves the file anyway this far past the size. */
        static constexpr long MaxOpenLineBytes = 1L << 20;
        /** The level of debug records (the lowest). */
        static constexpr int DebugLevel = 0;
        /** The most bytes of start-up lines the application log keeps. */
        static constexpr long StartupLineBytes = 16L << 10;
        /** Lines caused from outside, of all sources together, written in a
        * window of OutsideWindowMs by default (SetOutsideLineBound). */
        static constexpr int OutsideLinesPerWindow = 200;
        static constexpr int OutsideWindowMs = 10000;

        CLogger();
        ~CLogger();
        CLogger(const CLogger&) = delete;
        CLogger& operator=(const CLogger&) = delete;

        static CLogger& GetSingleton();

        /** A relative path goes into the writable folder. A different path closes the open file. */
        void SetLogFile(const std::string& sFileName);
        const std::string& GetLogFile() const { return m_log_filename; }
        /** true: the next opening appends; false: it empties the file. */
        void SetAppendMode(bool bAppendToExistingFile);
        void SetForceFlush(bool bForceFlush);
        void CloseLog();
        /** Opens the file when needed and moves to its end; null when it cannot be opened. */
        FILE* GetLogFileHandle();

        /** Copies the text to standard output and appends it to the file as it is, a
        * piece of a line or several (a text of 1,024 bytes or more is cut, followed
        * by a notice). */
        void AddLogStr(const char* pStr);
        void AddLogStr_st(const char* pStr);
        void AddLogStr(const wchar_t* pStr);
        void AddLogStr_st(const wchar_t* pStr);

        /** Appends exactly nLength bytes to the file. Returns the count written or -1.
        * A whole line equal to the three lines before it (after its first nPrefix
        * bytes, the time stamp) is counted instead of written; the count is written as
        * "last message repeated N times" before the next different text, so a
        * flood of one message cannot fill the disk. */
        int Write(const char* buf, int nLength);
        int Write_st(const char* buf, int nLength, int nPrefix = 0);

        /** printf-style message, cut to 1,018 characters plus "...\n" when longer;
        * one line (see above). */
        void WriteFormated(const char* zFormat, ...) __attribute__((format(printf, 2, 3)));
        void WriteFormated(const wchar_t* zFormat, ...);
        void WriteFormatedVarList(const char* zFormat, va_list args);
        /** Prefixes "date time|threadid|" and writes to the file only; one line. */
        void WriteFormated_WithTime(const char* zFormat, ...) __attribute__((format(printf, 2, 3)));
        /** Debug output (objects freed at exit and the like): a record of DebugLevel,
        * written as ForcedLog writes one, to the file only, never to a user's terminal,
        * and only while the level lets it through. */
        void WriteDebug(const char* zFormat, ...) __attribute__((format(printf, 2, 3)));

        /** Size of the log file, 0 when it cannot be opened. */
        int GetPos();
        /** Text of the log file from fromPos, nCount bytes (negative: to the end).
        * The text lives in a per-thread buffer until this thread calls GetLog again. */
        const char* GetLog(int fromPos, int nCount);

        const std::string& GetName() const { return m_name; }
        // the level is read by every writer and set from any thread
        int GetLevel() const { return m_level.load(std::memory_order_relaxed); }
        void SetLevel(int level) { m_level.store(level, std::memory_order_relaxed); }
        bool IsEnabledFor(int level) const { return level >= GetLevel(); }

        void log(int level, const std::string& message);
        void log(int level, const char* message);
        void log(int level, const std::string& message, const LogDetail::LocationInfo& location);
        void log(int level, const char* message, const LogDetail::LocationInfo& location);
        void ForcedLog(int level, const std::string& message);
        void ForcedLog(int level, const char* message);
        void ForcedLog(int level, const std::string& message, const LogDetail::LocationInfo& location);
        void ForcedLog(int level, const char* message, const LogDetail::LocationInfo& location);

        void WriteDebugStr(const char* strMsg, const char* strSource, const char* strFile, int nLine) {}

        /** The first lines this log writes, whole lines of up to maxBytes in
        * all and none after the first line caused from outside or after
        * EndStartupLines, are its start-up lines: each new file the size bound
        * starts begins with them, after a line that says so. 0 keeps none (the
        * default, except for the application log). */
        void KeepStartupLines(long maxBytes);
        /** The start-up lines end here (whole lines only): what is written from
        * now on is not kept. */
        void EndStartupLines();
        /** The start-up lines kept so far. */
        std::string GetStartupLines();

        /** A line caused from outside is due (its source's own bound let it
        * through): true when it is to be written. Of all such lines together
        * OutsideLinesPerWindow a window are written; the rest are counted,
        * and the count is written in one line of the application log when a
        * later window begins or FlushOutsideLines is called. Thread-safe. */
        static bool AllowOutsideLine();
        /** Writes the count of the lines AllowOutsideLine held back in a
        * window that ended (all of them when now is true). */
        static void FlushOutsideLines(bool now = false);
        /** Lines of all outside sources together per window (at least 1),
        * and the window's length in milliseconds (at least 1). */
        static void SetOutsideLineBound(int linesPerWindow, int windowMs = OutsideWindowMs);
        static int GetOutsideLineBound();

        /** Shares the process-wide bound on open files of such loggers (service
        * logs): when more of them have a file open than the bound, the least
        * recently written one closes its file, and reopens it (appending) at its
        * next write. The application log keeps its file open. */
        void ShareFileBound();
        /** The most files the loggers that share the bound keep open at once. */
        static int GetSharedFileBound();

    protected:
        /** Opens the file in the current mode when it is not open; a file reopened
        * after the bound closed it appends, whatever the mode. */
        bool OpenIfNeeded_st();
        /** Opens the file through the path services (OpenEngineLogFile for the application
        * log, OpenLogFile for the others) with a C stream mode. Caller holds the lock. */
        FILE* OpenFile_st(const char* mode);
        /** Closes the file for the bound: pending repeats are written first and
        * the next opening appends. Caller holds the lock. */
        void ReleaseFileForBound_st();
        /** Formats "date time|tid|" + message into the buffer with the 1,018-byte cut;
        * returns the line length. Caller holds the lock. */
        int FormatWithPrefix_st(const char* sDate, const char* sTime, int threadId,
            const char* zFormat, va_list args, int* pPrefixLength = nullptr);
        /** Keeps no more start-up lines; those kept end with a whole line. Caller holds the lock. */
        void CloseStartupLines_st();
        /** Writes the pending "last message repeated" line, if any. */
        void FlushRepeats_st();
        /** Appends to the open file, after moving it to the previous file when it is full. */
        size_t Append_st(const char* buf, size_t nLength);
        /** Moves the full file to its previous file and opens a new one. */
        void MoveToPreviousFile_st();
        /** A line break before a message where raw text left a line open (in the file,
        * and on standard output when the message goes there too). */
        void StartLine_st(bool bStdout);
        /** The formatted text in the buffer, n bytes, with its line break added when it
        * has none; its new length. */
        int EndLine_st(int n);

        std::string m_log_filename;
        FILE* m_pFile;
        char m_buf[FORMAT_BUFFER_SIZE];
        KelmEngine::mutex m_mutex;
        bool m_bTruncate;
        bool m_bForceFlush;
        std::string m_name;
        std::atomic<int> m_level;
        std::string m_lastLine;      // the last whole line written, without its time stamp
        uint64_t m_nRepeats = 0;     // copies of it counted but not written
        int m_nSameLines = 0;        // copies of it written in a row
        static constexpr int kSameLinesWritten = 3;
        bool m_bAtLineStart = true;  // the file's text ends with a line break
        bool m_bStdoutAtLineStart = true; // what this log copied to standard output ends with one
        long m_nFileBytes = 0;       // the open file's size
        bool m_bRegularFile = false; // the log is a file on the disk, which the size bound moves
        bool m_bSharesFileBound = false;
        bool m_bEngineLog = false;   // the application log: its file is named by the engine, never a script
        bool m_bReopenAppends = false; // this file was opened before: never empty it again
        std::atomic<uint64_t> m_nLastUse{0}; // when the file was last written, for the bound
        long m_nStartupBound = 0;    // KeepStartupLines
        bool m_bStartupOpen = false; // start-up lines are still being kept
        std::string m_startup;       // what was written of them so far
        uint64_t m_nOutsideSeen = 0; // lines from outside due before they began

        friend class LoggerFileBound;
    };
}
