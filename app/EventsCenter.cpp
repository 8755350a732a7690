#include "app/EventsCenter.h"

#include "app/Event.h"
#include "app/EventHandler.h"
#include "util/Logger.h"
#include "util/StringHelper.h"
#include "util/mutex.h"

#include <boost/bind/bind.hpp>
#include <boost/signals2/signal.hpp>

#include <algorithm>
#include <deque>
#include <vector>

namespace KelmEngine
{
namespace
{
IEventScriptRunner* g_scriptRunner = nullptr;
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
    StringHelper::DevideString(script, m_sScriptFile, m_sScriptCode, ';');
}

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
    if (event && event->IsAsyncMode())
    {
        if (!runner)
            return kErrorFailed;
        if (m_sScriptCode.empty())
            return runner->QELActivate(m_sScriptFile.c_str(), scriptText.c_str(), (int)scriptText.size());
        std::string code = scriptText + m_sScriptCode;
        return runner->QELActivate(m_sScriptFile.c_str(), code.c_str(), (int)code.size());
    }
    if (!m_sScriptFile.empty())
    {
        CLogger::GetSingleton().WriteFormated(
            "warn: event fired in non-async mode should not contain any QEL activation file: %s",
            m_sScriptFile.c_str());
        return 0;
    }
    std::string code = scriptText + m_sScriptCode;
    if (runner)
        runner->QELDoString(code.c_str(), (int)code.size());
    return 0;
}

// ---------------------------------------------------------------------------
// CEventsCenter

struct CEventsCenter::Impl
{
    using Signal = boost::signals2::signal<int(const IEvent*, const std::string&)>;

    Signal signals[IEvent::EVENT_LAST];
    std::vector<CEventHandler*> handlers;
    std::deque<Event> queue;
    KelmEngine::mutex queueLock;

    void Fire(int type, const IEvent& event, const std::string& text) { signals[type](&event, text); }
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
    if (CEventHandler* handler = GetEventHandlerByID(key))
        handler->SetScript(script);
    else
        AddEventHandler(new CEventHandler(key, script));
}

void CEventsCenter::RegisterEvent(unsigned int typeMask, const std::string& key, const std::string& script)
{
    if (CEventHandler* handler = GetEventHandlerByID(key))
        handler->SetScript(script);
    else
        AddEventHandler(new CEventHandler(typeMask, key, script));
}

void CEventsCenter::UnregisterEvent(const std::string& key)
{
    auto& list = m_impl->handlers;
    auto it = std::stable_partition(list.begin(), list.end(),
                                    [&](CEventHandler* h) { return h->GetKey() != key; });
    for (auto del = it; del != list.end(); ++del)
        delete *del;
    list.erase(it, list.end());
}

void CEventsCenter::UnregisterAllEvent()
{
    for (CEventHandler* h : m_impl->handlers)
        delete h;
    m_impl->handlers.clear();
}

void CEventsCenter::Reset()
{
    UnregisterAllEvent();
    KelmEngine::scoped_lock lock(m_impl->queueLock);
    m_impl->queue.clear();
}

CEventHandler* CEventsCenter::GetEventHandlerByID(const std::string& key)
{
    for (CEventHandler* h : m_impl->handlers)
        if (h->GetKey() == key)
            return h;
    return nullptr;
}

void CEventsCenter::AddEventHandler(CEventHandler* handler)
{
    if (!handler)
        return;
    m_impl->handlers.push_back(handler);
    const unsigned int mask = handler->GetTypeMask();
    for (int n = 0; n < IEvent::EVENT_LAST; ++n)
    {
        if (mask & (1u << n))
        {
            // Bound through boost::bind so the trackable handler ends the
            // connection itself when it is destroyed.
            m_impl->signals[n].connect(boost::bind(&CEventHandler::OnEvent, handler,
                                                   boost::placeholders::_1, boost::placeholders::_2));
        }
    }
}

int CEventsCenter::FireEvent(const IEvent& event)
{
    const int type = event.GetEventType();
    if (type < 0 || type >= IEvent::EVENT_LAST)
        return kErrorFailed;
    const std::string text = event.ToScriptCode();
    m_impl->Fire(type, event, text);
    return 0;
}

bool CEventsCenter::PostEvent(const Event& event, bool unique)
{
    KelmEngine::scoped_lock lock(m_impl->queueLock);
    auto& queue = m_impl->queue;
    const int id = event.GetEventID();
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
    KelmEngine::scoped_lock lock(m_impl->queueLock);
    // Take the queue out first: a handler that posts from the main thread
    // (the lock is recursive) fills a fresh queue for the next script frame
    // instead of changing the one being fired.
    std::deque<Event> pending;
    pending.swap(m_impl->queue);
    for (const Event& e : pending)
    {
        const int type = e.GetEventType();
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
    return (int)m_impl->handlers.size();
}
} // namespace KelmEngine
