#include "qel/net/QELNetCommon.h"
#include "qel/net/QELUrlRequest.h"

#include "qel/runtime/IQELRuntimeState.h"
#include "qel/runtime/QELHelper.h"
#include "util/Logger.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <unordered_map>

namespace QEL
{
namespace
{
std::atomic<int> s_logLevel{1};
std::atomic<IQELNetworkEventSink*> s_eventSink{nullptr};
/** Bytes held by the hosts of each kind. */
std::atomic<int64_t> s_heldTotal[2] = {{0}, {0}};

/** The records of the hosts that input came from: by kind, then by name. A
 * record stays while anything holds it or its log windows still count, so
 * that a reconnect (or a fresh source port) finds the allowance its host has
 * used. Made once and never destroyed: messages released at exit still reach
 * their hosts. */
struct SHostTable
{
	/** Records nothing holds that the table keeps past a sweep only while their windows count. */
	enum : std::size_t { MaxIdleHosts = 4096 };
	std::mutex mutex;
	std::unordered_map<std::string, QELPeerHost*> hosts[2];
	/** Records nothing holds whose messages still wait: they go once those
	 * are released (at a sweep). */
	std::vector<QELPeerHost*> retired;
};
SHostTable& Hosts()
{
	static SHostTable* s_table = new SHostTable();
	return *s_table;
}
} // namespace

QELNetLimits& QELNetLimits::Get()
{
	static QELNetLimits s_limits;
	return s_limits;
}

// ---------------------------------------------------------------------------
// hosts

QELPeerHost* QELPeerHost::Get(const std::string& name, Kind kind)
{
	SHostTable& table = Hosts();
	std::unique_lock<std::mutex> lock(table.mutex);
	std::unordered_map<std::string, QELPeerHost*>& hosts = table.hosts[kind];
	auto it = hosts.find(name);
	if (it != hosts.end())
	{
		it->second->AddRef();
		return it->second;
	}
	if (hosts.size() >= SHostTable::MaxIdleHosts)
	{
		// Many addresses (a flood from fresh hosts): the table sweeps itself
		// before it grows further; what nothing holds goes, summed up.
		lock.unlock();
		Sweep();
		lock.lock();
	}
	QELPeerHost*& host = hosts[name];
	if (host == nullptr)
		host = new QELPeerHost(name, kind); // the table's reference is the first
	host->AddRef();
	return host;
}

QELPeerHost* QELPeerHost::CreatePrivate(Kind kind) { return new QELPeerHost(std::string(), kind); }

int64_t QELPeerHost::Cap(Kind kind)
{
	const QELNetLimits& limits = QELNetLimits::Get();
	return kind == Page ? limits.maxPageBufferedTotal : limits.maxBufferedTotal;
}

int64_t QELPeerHost::HostCap(Kind kind)
{
	const QELNetLimits& limits = QELNetLimits::Get();
	return kind == Page ? limits.maxPageBufferedTotal / 2 : limits.maxBufferedPerPeer;
}

int64_t QELPeerHost::TotalHeld(Kind kind) { return s_heldTotal[kind].load(std::memory_order_relaxed); }

bool QELPeerHost::TryAdd(int64_t n)
{
	if (m_held.fetch_add(n, std::memory_order_relaxed) + n > HostCap(m_kind))
	{
		m_held.fetch_sub(n, std::memory_order_relaxed);
		return false;
	}
	std::atomic<int64_t>& all = s_heldTotal[m_kind];
	const int64_t cap = Cap(m_kind);
	int64_t total = all.load(std::memory_order_relaxed);
	do
	{
		if (total + n > cap)
		{
			m_held.fetch_sub(n, std::memory_order_relaxed);
			return false;
		}
	} while (!all.compare_exchange_weak(total, total + n, std::memory_order_relaxed));
	return true;
}

void QELPeerHost::AddHeld(int64_t n)
{
	m_held.fetch_add(n, std::memory_order_relaxed);
	s_heldTotal[m_kind].fetch_add(n, std::memory_order_relaxed);
}

void QELPeerHost::Subtract(int64_t n)
{
	m_held.fetch_sub(n, std::memory_order_relaxed);
	s_heldTotal[m_kind].fetch_sub(n, std::memory_order_relaxed);
}

int64_t QELPeerHost::Room() const
{
	const int64_t own = HostCap(m_kind) - Held();
	const int64_t all = Cap(m_kind) - TotalHeld(m_kind);
	return std::max<int64_t>(0, std::min(own, all));
}

QELHostQueue& QELPeerHost::QueueOf(const void* state)
{
	std::lock_guard<std::mutex> lock(m_queuesMutex);
	for (const auto& q : m_queues)
		if (q->State() == state)
			return *q;
	// A state gone and another made at its address takes over the entry:
	// its count is back at 0 by then, as the old queue's messages are gone.
	m_queues.push_back(std::make_unique<QELHostQueue>(*this, state));
	return *m_queues.back();
}

int QELPeerHost::CountQueued(QELHostQueue& queue, QELMessage& msg, int capacity, int64_t bytes, bool heldAlready)
{
	// the host may fill half of the queue, however many peers it has
	if (!queue.TryTake(std::max(1, capacity / 2)))
		return QEL_QueueIsFull;
	if (bytes > 0 && !heldAlready && !TryAdd(bytes))
	{
		queue.Give();
		return QEL_MemoryCapReached;
	}
	queue.HandTo(msg, bytes > 0 ? bytes : 0);
	return 0;
}

bool QELPeerHost::AnyWaiting()
{
	std::lock_guard<std::mutex> lock(m_queuesMutex);
	for (const auto& q : m_queues)
		if (q->Waiting() > 0)
			return true;
	return false;
}

void QELPeerHost::Retire()
{
	if (!AnyWaiting())
	{
		delete this;
		return;
	}
	SHostTable& table = Hosts();
	std::lock_guard<std::mutex> lock(table.mutex);
	table.retired.push_back(this);
}

void QELPeerHost::ReaderGone()
{
	m_lines.Gone(m_name);
	m_refusals.Gone(m_name);
}

bool QELPeerHost::SweepLogs(uint32_t now)
{
	const bool lines = m_lines.Sweep(m_name, now);
	const bool refusals = m_refusals.Sweep(m_name, now);
	return lines && refusals;
}

void QELPeerHost::Sweep()
{
	const uint32_t now = QELNetTickCount();
	SHostTable& table = Hosts();
	std::vector<QELPeerHost*> gone;
	{
		std::lock_guard<std::mutex> lock(table.mutex);
		for (auto& hosts : table.hosts)
		{
			for (auto it = hosts.begin(); it != hosts.end();)
			{
				QELPeerHost* host = it->second;
				const bool quiet = host->SweepLogs(now);
				// Only the table holds it (under the table's lock nobody takes a
				// new reference) and none of its messages waits: it goes once
				// its windows no longer count, or at once while the table is
				// over its bound.
				if (host->m_refs.load(std::memory_order_acquire) == 1 && (quiet || hosts.size() > SHostTable::MaxIdleHosts) &&
					!host->AnyWaiting())
				{
					gone.push_back(host);
					it = hosts.erase(it);
				}
				else
					++it;
			}
		}
		// records that went while messages waited, once those are released
		for (auto it = table.retired.begin(); it != table.retired.end();)
		{
			if ((*it)->AnyWaiting())
				++it;
			else
			{
				gone.push_back(*it);
				it = table.retired.erase(it);
			}
		}
	}
	for (QELPeerHost* host : gone)
	{
		host->m_lines.Flush(host->m_name);
		host->m_refusals.Flush(host->m_name);
		delete host;
	}
}

void QELPeerHost::FlushAll()
{
	SHostTable& table = Hosts();
	std::lock_guard<std::mutex> lock(table.mutex);
	for (auto& hosts : table.hosts)
		for (auto& h : hosts)
		{
			h.second->m_lines.Flush(h.second->m_name);
			h.second->m_refusals.Flush(h.second->m_name);
		}
}

bool QELHostQueue::TryTake(int limit)
{
	const int64_t taken = m_taken.fetch_add(1, std::memory_order_relaxed) + 1;
	if (taken - m_releasedSeen.load(std::memory_order_relaxed) <= limit)
		return true;
	// at the limit by the last look: look again
	const int64_t released = m_released.load(std::memory_order_acquire);
	m_releasedSeen.store(released, std::memory_order_relaxed);
	if (taken - released <= limit)
		return true;
	m_taken.fetch_sub(1, std::memory_order_relaxed);
	return false;
}

void QELHostQueue::ReleaseHeld(int64_t bytes)
{
	if (bytes > 0)
		m_host.Subtract(bytes);
	// the last step: a record nothing else holds may go once none waits
	m_released.fetch_add(1, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// readers

void QELNetBufferBudget::SetHost(QELPeerHost* host)
{
	if (host == nullptr || host == m_host)
		return;
	const int64_t held = m_held;
	Hold(0);
	m_host->Release();
	m_host = host;
	m_host->AddRef();
	m_lastQueue = nullptr;
	// the bytes are in memory already: they count, whatever the cap says
	m_host->AddHeld(held);
	m_held = held;
}

bool QELNetBufferBudget::Hold(int64_t n)
{
	if (n < 0)
		n = 0;
	const int64_t delta = n - m_held;
	if (delta > 0)
	{
		if (!m_host->TryAdd(delta))
			return false;
	}
	else if (delta < 0)
		m_host->Subtract(-delta);
	m_held = n;
	return true;
}

int QELNetBufferBudget::CountQueued(QELMessage& msg, const void* state, int capacity, int64_t bytes, bool readInto)
{
	if (m_lastQueue == nullptr || m_lastQueue->State() != state)
		m_lastQueue = &m_host->QueueOf(state);
	if (readInto)
		bytes = std::min(bytes, m_held);
	const int r = m_host->CountQueued(*m_lastQueue, msg, capacity, bytes, readInto);
	// the bytes read into the text are the message's from now on
	if (r == 0 && readInto && bytes > 0)
		m_held -= bytes;
	return r;
}

bool QELNetBufferBudget::HoldGrowth(std::size_t size, std::size_t capacity, std::size_t n)
{
	const std::size_t need = size + n;
	return Hold((int64_t)(need <= capacity ? capacity : std::max(need, 2 * capacity)));
}

// ---------------------------------------------------------------------------
// log bounds

bool QELRefusalLog::Allow(const std::string& host)
{
	const uint32_t now = QELNetTickCount();
	std::lock_guard<std::mutex> lock(m_mutex);
	if (m_windowStart == 0 || now - m_windowStart >= (uint32_t)WindowMs)
	{
		FlushLocked(host);
		m_windowStart = now;
		m_logged = 0;
		m_summed = false;
	}
	if (m_logged < QELNetLimits::Get().logLinesPerWindow)
	{
		++m_logged;
		// and within the bound of all outside sources together
		return KelmEngine::CLogger::AllowOutsideLine();
	}
	++m_unlogged;
	return false;
}

void QELRefusalLog::Gone(const std::string& host)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	// once a window: a stream of readers that each go does not write a
	// summary each (the sweep writes what comes after it)
	if (m_unlogged == 0 || m_summed)
		return;
	FlushLocked(host);
	m_summed = true;
}

bool QELRefusalLog::Sweep(const std::string& host, uint32_t now)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	if (m_windowStart != 0 && now - m_windowStart < (uint32_t)WindowMs)
		return false;
	FlushLocked(host);
	m_windowStart = 0;
	return true;
}

void QELRefusalLog::Flush(const std::string& host)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	FlushLocked(host);
}

void QELRefusalLog::FlushLocked(const std::string& host)
{
	if (m_unlogged == 0)
		return;
	// a summary is a line from outside too: many hosts write many of them
	if (KelmEngine::CLogger::AllowOutsideLine())
		KelmEngine::CLogger::GetSingleton().WriteFormated(m_summary, (long long)m_unlogged, host.c_str());
	m_unlogged = 0;
}

uint32_t QELNetTickCount()
{
	using namespace std::chrono;
	static const steady_clock::time_point s_start = steady_clock::now();
	// start at 1 so that 0 keeps meaning "never active"
	return (uint32_t)duration_cast<milliseconds>(steady_clock::now() - s_start).count() + 1;
}

int QELNetLogLevel() { return s_logLevel.load(std::memory_order_relaxed); }
void SetQELNetLogLevel(int level) { s_logLevel.store(level, std::memory_order_relaxed); }

void SetQELNetworkEventSink(IQELNetworkEventSink* sink) { s_eventSink.store(sink); }
IQELNetworkEventSink* GetQELNetworkEventSink() { return s_eventSink.load(); }

bool PostQELNetworkEvent(int code, const char* nid, const char* text)
{
	std::string s = "msg={code=";
	QELHelper::AppendNumber(s, (double)code);
	s += ",";
	if (nid && nid[0])
	{
		s += "nid=";
		QELHelper::EncodeStringInQuotation(s, (int)s.size(), nid, -1);
		s += ",";
	}
	if (text && text[0])
	{
		s += "msg=";
		QELHelper::EncodeStringInQuotation(s, (int)s.size(), text, -1);
		s += ",";
	}
	s += "};";
	IQELNetworkEventSink* sink = GetQELNetworkEventSink();
	return sink ? sink->PostNetworkEvent(s) : false;
}

std::string QELRedactUrl(const std::string& url)
{
	const std::size_t scheme = url.find("://");
	if (scheme == std::string::npos)
		return url;
	const std::size_t hostStart = scheme + 3;
	std::size_t hostEnd = url.find_first_of("/?#", hostStart);
	if (hostEnd == std::string::npos)
		hostEnd = url.size();
	const std::size_t at = url.rfind('@', hostEnd);
	if (at == std::string::npos || at < hostStart)
		return url;
	return url.substr(0, hostStart) + "***" + url.substr(at);
}

void QELLogUnsupportedVersion(const std::string& nid)
{
	if (QELNetLogLevel() > 0)
		KelmEngine::CLogger::GetSingleton().WriteFormated("QEL protocol version is not supported. nid %s \n", nid.c_str());
}

void QELLogDispatchFailure(int result, const std::string& nid, const std::string& stateName)
{
	if (QELNetLogLevel() <= 0)
		return;
	KelmEngine::CLogger& log = KelmEngine::CLogger::GetSingleton();
	if (result == 5)
		log.WriteFormated("QEL dispatcher error because incoming nid:%s QEL_RuntimeState_NotExist\n", nid.c_str());
	else if (result == 3)
		log.WriteFormated("QEL dispatcher error because QEL_QueueIsFull incoming msg from nid:%s to thread %s\n", nid.c_str(), stateName.c_str());
	else
		log.WriteFormated("QEL dispatcher error because incoming nid:%s QELReturnCode %d.\n", nid.c_str(), result);
}
} // namespace QEL

namespace QEL
{
namespace
{
std::atomic<IQELUrlRequestSink*> s_urlRequestSink{nullptr};
}
void SetQELUrlRequestSink(IQELUrlRequestSink* sink) { s_urlRequestSink.store(sink); }
IQELUrlRequestSink* GetQELUrlRequestSink() { return s_urlRequestSink.load(); }
} // namespace QEL
