#pragma once
#include <memory>
#include <string>

namespace KelmEngine
{
class IEvent;
class Event;
class CEventHandler;
class IEventScriptRunner;

/// The one registry of event handlers. Events fire at once on the calling
/// thread (FireEvent, main thread only) or are posted from any thread
/// (PostEvent) and fired once per script frame (FireAllUnhandledEvents).
/// Handlers are registered and unregistered from any thread (scripts of
/// states on threads of their own): the handler lists have their own lock,
/// which firing holds only to copy a list, and the posted queue has another.
class CEventsCenter
{
public:
    enum { MAX_EVENT_QUEUE = 5000 };

    CEventsCenter();
    ~CEventsCenter();
    CEventsCenter(const CEventsCenter&) = delete;
    CEventsCenter& operator=(const CEventsCenter&) = delete;

    static CEventsCenter* GetInstance();

    /// Registers a script under a key; the types follow from the key. A key
    /// already registered only gets the new script.
    void RegisterEvent(const std::string& key, const std::string& script);
    void RegisterEvent(unsigned int typeMask, const std::string& key, const std::string& script);
    /// Removes every handler with this key.
    void UnregisterEvent(const std::string& key);
    void UnregisterAllEvent();
    /// Removes every handler and empties the queue.
    void Reset();
    CEventHandler* GetEventHandlerByID(const std::string& key);
    /// Takes ownership of the handler and connects it; null is ignored.
    void AddEventHandler(CEventHandler* handler);

    /// 0 on success, 0x80000008 when the type is not 0 to 11.
    int FireEvent(const IEvent& event);
    /// Queues a copy; false when the queue is full or, with unique, an event
    /// of the same id (0 or more) is already queued.
    bool PostEvent(const Event& event, bool unique = false);
    void FireAllUnhandledEvents();

    int GetEventQueueSize();
    int GetHandlerCount() const;

    /// Where handlers run their scripts (the simulation driver); may be null.
    static void SetScriptRunner(IEventScriptRunner* runner);
    static IEventScriptRunner* GetScriptRunner();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
} // namespace KelmEngine
