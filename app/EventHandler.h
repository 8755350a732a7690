#pragma once
#include <boost/signals2/trackable.hpp>

#include <mutex>
#include <string>

namespace KelmEngine
{
class IEvent;

/// Runs event handler scripts in the main runtime state. The per-frame
/// simulation driver registers itself with CEventsCenter::SetScriptRunner;
/// until it does, handlers run nothing and report failure.
class IEventScriptRunner
{
public:
    virtual ~IEventScriptRunner() = default;
    /// Activates the file (an empty file runs the code) with the code as its message.
    virtual int QELActivate(const char* file, const char* code, int length) = 0;
    /// Runs the code at once.
    virtual int QELDoString(const char* code, int length) = 0;
};

/// One registered handler: a key, a script (file and code divided at the first
/// ';') and the mask of event types it hears. Owned by the events center. Its
/// script may be replaced (a key registered again, from any thread) while the
/// main thread runs it: the script is read and written under its own lock.
class CEventHandler : public boost::signals2::trackable
{
public:
    CEventHandler(unsigned int typeMask, const std::string& key, const std::string& script);
    CEventHandler(const std::string& key, const std::string& script);
    virtual ~CEventHandler() = default;

    /// Divides the script anew into file and code; key and mask stay.
    void SetScript(const std::string& script);

    /// Runs the handler for one event with the event's script text.
    virtual int OnEvent(const IEvent* event, const std::string& scriptText);

    /// The type mask a key selects by its first characters ("_n", "_mw", ...).
    static unsigned int GetTypeMaskFromKey(const std::string& key);

    const std::string& GetKey() const { return m_sKey; }
    std::string GetScriptFile() const;
    std::string GetScriptCode() const;
    unsigned int GetTypeMask() const { return m_nTypeMask; }

private:
    mutable std::mutex m_scriptMutex;
    std::string m_sKey;
    std::string m_sScriptFile;
    std::string m_sScriptCode;
    unsigned int m_nTypeMask;
};
} // namespace KelmEngine
