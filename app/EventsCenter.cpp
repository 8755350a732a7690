/*
 * Keeps the registered handlers in one list of all and one list per event type, and delivers an
 * event by running the handlers in its type's list in turn. FireEvent does this at once on the
 * caller's thread, while PostEvent stores a copy that FireAllUnhandledEvents later sends down the
 * same path through Impl::Fire. A handler joins the event's script text to its own code and passes
 * the result to the one script runner. Handler lists and queue have separate locks; firing the
 * queue takes the handler lock while holding the queue lock, so code that needs both must keep
 * that order.
 */
#include "app/EventsCenter.h"

#include "app/Event.h"
#include "app/EventHandler.h"
#include "util/Logger.h"
#include "util/StringHelper.h"
#include "util/mutex.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace KelmEngine
{
namespace
{
// Not owned: the object must stay alive until another runner or null is set.
IEventScriptRunner* g_scriptRunner = nullptr;
// Negative as an int (-2147483640), so it cannot be confused with the 0 of success.
constexpr int kErrorFailed = (int)0x80000008;
} // namespace

// ---------------------------------------------------------------------------
// CEventHandler

CEventHandler::CEventHandler(unsigned int typeMask, const std::string& key, const std::string& script)
    : m_sKey(key), m_nTypeMask(typeMask)
{
    SetScript(script);
}

CEventHandler::CEventHandler(const std::string& key, const std::string& script)
    : CEventHandler(GetTypeMaskFromKey(key), key, script)
{
}

void CEventHandler::SetScript(const std::string& script)
{
    // Divided into locals first, so the lock covers just the two moves and no reader meets a
    // half-written string.
    std::string file, code;
    StringHelper::DevideString(script, file, code, ';');
    std::lock_guard<std::mutex> lock(m_scriptMutex);
    m_sScriptFile = std::move(file);
    m_sScriptCode = std::move(code);
}

std::string CEventHandler::GetScriptFile() const
{
    std::lock_guard<std::mutex> lock(m_scriptMutex);
    return m_sScriptFile;
}

std::string CEventHandler::GetScriptCode() const
{
    std::lock_guard<std::mutex> lock(m_scriptMutex);
    return m_sScriptCode;
}

// Bit n of the mask stands for event type n: "_mw" gives 512, which is bit 9, so type 9 alone. A
// key that is too short, lacks the leading '_' or has an unlisted second character gets 65535 and
// hears every type. An unlisted third character after "_m" falls back to 1, and after "_k" to 2.
unsigned int CEventHandler::GetTypeMaskFromKey(const std::string& key)
{
    if (key.size() < 2 || key[0] != '_')
        return 65535;
    const char c2 = key.size() > 2 ? key[2] : '\0';
    switch (key[1])
    {
    case 'a': return 2048;
    case 'e': return 4;
    case 'k': return c2 == 'u' ? 256 : 2;
    case 'm':
        switch (c2)
        {
        case 'd': return 64;
        case 'm': return 32;
        case 'u': return 128;
        case 'w': return 512;
        default: return 1;
        }
    case 'n': return 16;
    case 's': return 8;
    case 't': return 1024;
    default: return 65535;
    }
}

int CEventHandler::OnEvent(const IEvent* event, const std::string& scriptText)
{
    IEventScriptRunner* runner = CEventsCenter::GetScriptRunner();
    // File and code are copied out, so m_scriptMutex is free while the script runs. The script may
    // register its own key again, which takes this same non-recursive mutex in SetScript.
    const std::string file = GetScriptFile();
    const std::string scriptCode = GetScriptCode();
    if (event && event->IsAsyncMode())
    {
        if (!runner)
            return kErrorFailed;
        if (scriptCode.empty())
            return runner->QELActivate(file.c_str(), scriptText.c_str(), (int)scriptText.size());
        // The event's text goes in front, so it runs before the handler's own code.
        std::string code = scriptText + scriptCode;
        return runner->QELActivate(file.c_str(), code.c_str(), (int)code.size());
    }
    // A null event also takes this path. The code runs at once here and no file can be activated,
    // so a handler with a file is logged and skipped, its code included.
    if (!file.empty())
    {
        CLogger::GetSingleton().WriteFormated(
            "warn: event fired in non-async mode should not contain any QEL activation file: %s",
            file.c_str());
        return 0;
    }
    std::string code = scriptText + scriptCode;
    if (runner)
        runner->QELDoString(code.c_str(), (int)code.size());
    return 0;
}

// ---------------------------------------------------------------------------
// CEventsCenter

// Scripts of states on threads of their own register and unregister handlers
// while the main thread fires events: the handler lists are changed and read
// under handlerLock, and an event is fired to a copy of its type's list taken
// under it, so a handler runs (and may register or unregister, from its own
// script) without the lock held, and one unregistered meanwhile lives until it
// has run.
struct CEventsCenter::Impl
{
    using HandlerPtr = std::shared_ptr<CEventHandler>;

    // the handlers of each event type, in the order they were registered
    std::vector<HandlerPtr> signals[IEvent::EVENT_LAST];
    std::vector<HandlerPtr> handlers;
    std::mutex handlerLock;
    std::deque<Event> queue;
    KelmEngine::mutex queueLock;

    // type indexes signals unchecked, so callers must test it against EVENT_LAST first. Results of
    // the handlers are dropped: one that fails does not stop the ones after it.
    void Fire(int type, const IEvent& event, const std::string& text)
    {
        std::vector<HandlerPtr> listeners;
        {
            std::lock_guard<std::mutex> lock(handlerLock);
            listeners = signals[type];
        }
        for (const HandlerPtr& h : listeners)
            h->OnEvent(&event, text);
    }
    // The caller holds handlerLock. The plain pointer carries no ownership, so it is good only
    // while the handler stays registered. With duplicate keys the first one added is found.
    CEventHandler* FindLocked(const std::string& key) const
    {
        for (const HandlerPtr& h : handlers)
            if (h->GetKey() == key)
                return h.get();
        return nullptr;
    }
    // The caller holds handlerLock. A mask of 512 puts the handler into signals[9] alone, 65535
    // into every list; bits from EVENT_LAST up select nothing. A mask of 0 leaves it findable by
    // key but never fired.
    void AddLocked(HandlerPtr handler)
    {
        const unsigned int mask = handler->GetTypeMask();
        for (int n = 0; n < IEvent::EVENT_LAST; ++n)
            if (mask & (1u << n))
                signals[n].push_back(handler);
        handlers.push_back(std::move(handler));
    }
    // The caller holds handlerLock. Both kinds of list must be cleaned together, or a handler no
    // longer found by key would still fire. The rest keep their order.
    void RemoveLocked(const std::function<bool(const CEventHandler&)>& which)
    {
        auto gone = [&](const HandlerPtr& h) { return which(*h); };
        for (auto& list : signals)
            list.erase(std::remove_if(list.begin(), list.end(), gone), list.end());
        handlers.erase(std::remove_if(handlers.begin(), handlers.end(), gone), handlers.end());
    }
};

CEventsCenter::CEventsCenter() : m_impl(new Impl) {}

CEventsCenter::~CEventsCenter()
{
    UnregisterAllEvent();
}

CEventsCenter* CEventsCenter::GetInstance()
{
    static CEventsCenter s_instance;
    return &s_instance;
}

void CEventsCenter::SetScriptRunner(IEventScriptRunner* runner)
{
    g_scriptRunner = runner;
}

IEventScriptRunner* CEventsCenter::GetScriptRunner()
{
    return g_scriptRunner;
}

void CEventsCenter::RegisterEvent(const std::string& key, const std::string& script)
{
    // Look-up and insertion share one lock, so two threads registering the same new key cannot
    // both add it. A known handler keeps its place in the firing order.
    std::lock_guard<std::mutex> lock(m_impl->handlerLock);
    if (CEventHandler* handler = m_impl->FindLocked(key))
        handler->SetScript(script);
    else
        m_impl->AddLocked(std::make_shared<CEventHandler>(key, script));
}

void CEventsCenter::RegisterEvent(unsigned int typeMask, const std::string& key, const std::string& script)
{
    std::lock_guard<std::mutex> lock(m_impl->handlerLock);
    // For a known key typeMask is ignored: the handler goes on hearing the types it was created
    // with.
    if (CEventHandler* handler = m_impl->FindLocked(key))
        handler->SetScript(script);
    else
        m_impl->AddLocked(std::make_shared<CEventHandler>(typeMask, key, script));
}

void CEventsCenter::UnregisterEvent(const std::string& key)
{
    std::vector<Impl::HandlerPtr> removed; // destroyed after the lock is released
    std::lock_guard<std::mutex> lock(m_impl->handlerLock);
    // These references also keep key valid during the removal, should the caller have passed a
    // handler's own GetKey().
    for (const Impl::HandlerPtr& h : m_impl->handlers)
        if (h->GetKey() == key)
            removed.push_back(h);
    m_impl->RemoveLocked([&](const CEventHandler& h) { return h.GetKey() == key; });
}

void CEventsCenter::UnregisterAllEvent()
{
    // Declared before the lock, so the handlers it takes over are destroyed after the unlock.
    std::vector<Impl::HandlerPtr> removed;
    std::lock_guard<std::mutex> lock(m_impl->handlerLock);
    removed.swap(m_impl->handlers);
    for (auto& list : m_impl->signals)
        list.clear();
}

void CEventsCenter::Reset()
{
    // Returns with handlerLock released, so the two locks are taken one after the other and not
    // nested.
    UnregisterAllEvent();
    KelmEngine::scoped_lock lock(m_impl->queueLock);
    m_impl->queue.clear();
}

// The center keeps ownership, and the lock is gone on return: the pointer must not be used once
// the handler may have been unregistered.
CEventHandler* CEventsCenter::GetEventHandlerByID(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_impl->handlerLock);
    return m_impl->FindLocked(key);
}

void CEventsCenter::AddEventHandler(CEventHandler* handler)
{
    if (!handler)
        return;
    // Owned from here on, so the caller must not delete it. The key is not looked up, so this can
    // add a second handler under a key in use; UnregisterEvent then removes both.
    Impl::HandlerPtr owned(handler);
    std::lock_guard<std::mutex> lock(m_impl->handlerLock);
    m_impl->AddLocked(std::move(owned));
}

int CEventsCenter::FireEvent(const IEvent& event)
{
    const int type = event.GetEventType();
    if (type < 0 || type >= IEvent::EVENT_LAST)
        return kErrorFailed;
    // Built once and shared by all handlers of the event.
    const std::string text = event.ToScriptCode();
    m_impl->Fire(type, event, text);
    return 0;
}

bool CEventsCenter::PostEvent(const Event& event, bool unique)
{
    KelmEngine::scoped_lock lock(m_impl->queueLock);
    auto& queue = m_impl->queue;
    const int id = event.GetEventID();
    // Negative ids are exempt from the uniqueness test, so such events can queue up repeatedly.
    if (unique && id >= 0)
    {
        for (const Event& e : queue)
            if (e.GetEventID() == id)
                return false;
    }
    if ((int)queue.size() >= MAX_EVENT_QUEUE)
        return false;
    queue.emplace_back(event.GetEventType(), id, event.ToScriptCode().c_str());
    return true;
}

void CEventsCenter::FireAllUnhandledEvents()
{
    // Held until the last event has fired, so posts from other threads wait for the whole loop. A
    // unique post made by a handler is compared with the fresh queue alone, so it is accepted even
    // if its id equals that of the event being fired.
    KelmEngine::scoped_lock lock(m_impl->queueLock);
    // Take the queue out first: a handler that posts from the main thread
    // (the lock is recursive) fills a fresh queue for the next script frame
    // instead of changing the one being fired.
    std::deque<Event> pending;
    pending.swap(m_impl->queue);
    for (const Event& e : pending)
    {
        const int type = e.GetEventType();
        // PostEvent does not test the type, so an event with a bad one is dropped here before Fire
        // uses it as an index.
        if (type < 0 || type >= IEvent::EVENT_LAST)
            continue;
        m_impl->Fire(type, e, e.ToScriptCode());
    }
}

int CEventsCenter::GetEventQueueSize()
{
    KelmEngine::scoped_lock lock(m_impl->queueLock);
    return (int)m_impl->queue.size();
}

int CEventsCenter::GetHandlerCount() const
{
    std::lock_guard<std::mutex> lock(m_impl->handlerLock);
    // Counts a handler once, however many type lists it is in.
    return (int)m_impl->handlers.size();
}
} // namespace KelmEngine
