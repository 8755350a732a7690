#include "qel/net/PeerLedger.h"
#include "qel/runtime/IQELRuntimeState.h"

#include "util/Logger.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace QEL
{
namespace
{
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
	/** The size at which a new record sweeps the table first: twice what was
	 * left by the last such sweep, so that a table of many live hosts is
	 * walked once each time it doubles rather than at every new host. */
	std::size_t sweepAt[2] = {MaxIdleHosts, MaxIdleHosts};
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
	if (hosts.size() >= table.sweepAt[kind])
	{
		// Many addresses (a flood from fresh hosts): the table sweeps itself
		// before it grows further; what nothing holds goes, summed up.
		lock.unlock();
		Sweep();
		lock.lock();
		table.sweepAt[kind] = std::max<std::size_t>(SHostTable::MaxIdleHosts, 2 * hosts.size());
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
	return kind == Page ? QELNetLimits::Load(limits.maxPageBufferedTotal) : QELNetLimits::Load(limits.maxBufferedTotal);
}

int64_t QELPeerHost::HostCap(Kind kind)
{
	const QELNetLimits& limits = QELNetLimits::Get();
	return kind == Page ? QELNetLimits::Load(limits.maxPageBufferedTotal) / 2 : QELNetLimits::Load(limits.maxBufferedPerPeer);
}

int64_t QELPeerHost::TotalHeld(Kind kind) { return s_heldTotal[kind].load(std::memory_order_relaxed); }

namespace
{
thread_local IQELRoomMaker* t_roomMaker = nullptr;
}

void QELPeerHost::SetThreadRoomMaker(IQELRoomMaker* maker) { t_roomMaker = maker; }

bool QELPeerHost::TryAdd(int64_t n, bool makeRoom)
{
	const int64_t mine = m_held.fetch_add(n, std::memory_order_relaxed) + n;
	if (mine > HostCap(m_kind))
	{
		m_held.fetch_sub(n, std::memory_order_relaxed);
		return false;
	}
	std::atomic<int64_t>& all = s_heldTotal[m_kind];
	// hosts that hold much share the cap but its reserve: hosts that hold
	// little then still find room
	const QELNetLimits& limits = QELNetLimits::Get();
	const bool small = m_kind == Peer && mine <= QELNetLimits::Load(limits.smallHostBytes);
	int64_t cap = Cap(m_kind);
	if (m_kind == Peer && !small)
		cap -= QELNetLimits::Load(limits.reservedForSmallHosts);
	// once: a host that holds little may have others' stalled connections
	// closed for room (what they held is given back at once)
	bool roomMade = !(makeRoom && small && t_roomMaker != nullptr);
	int64_t total = all.load(std::memory_order_relaxed);
	for (;;)
	{
		if (total + n > cap)
		{
			if (roomMade)
			{
				m_held.fetch_sub(n, std::memory_order_relaxed);
				return false;
			}
			roomMade = true;
			t_roomMaker->MakeRoom(total + n - cap, *this);
			total = all.load(std::memory_order_relaxed);
			continue;
		}
		if (all.compare_exchange_weak(total, total + n, std::memory_order_relaxed))
			return true;
	}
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
	const int64_t held = Held();
	const int64_t own = HostCap(m_kind) - held;
	int64_t cap = Cap(m_kind);
	if (m_kind == Peer && held > QELNetLimits::Load(QELNetLimits::Get().smallHostBytes))
		cap -= QELNetLimits::Load(QELNetLimits::Get().reservedForSmallHosts);
	const int64_t all = cap - TotalHeld(m_kind);
	return std::max<int64_t>(0, std::min(own, all));
}

void QELPeerHost::InflatedPastLimit()
{
	const uint32_t now = QELNetTickCount();
	const uint32_t last = m_lastInflateFailure.exchange(now, std::memory_order_relaxed);
	const uint32_t before = m_inflatePenaltyMs.load(std::memory_order_relaxed);
	// the while doubles while such bodies keep coming, and starts again
	// after a quiet minute
	const uint32_t penalty = last != 0 && now - last < 60000 && before != 0 ? std::min<uint32_t>(2 * before, 16000) : 250;
	m_inflatePenaltyMs.store(penalty, std::memory_order_relaxed);
	m_inflateRefusedUntil.store(now + penalty, std::memory_order_relaxed);
}

bool QELPeerHost::InflateRefused() const
{
	const uint32_t until = m_inflateRefusedUntil.load(std::memory_order_relaxed);
	return until != 0 && (int32_t)(until - QELNetTickCount()) > 0;
}

bool QELPeerHost::TryOpenConnection()
{
	const int limit = QELNetLimits::Load(QELNetLimits::Get().maxConnectionsPerHost);
	if (m_connections.fetch_add(1, std::memory_order_relaxed) + 1 > limit)
	{
		m_connections.fetch_sub(1, std::memory_order_relaxed);
		return false;
	}
	return true;
}

std::string QELPeerHost::HostOf(const std::string& address)
{
	in6_addr a6{};
	if (address.find(':') == std::string::npos || ::inet_pton(AF_INET6, address.c_str(), &a6) != 1)
		return address;
	static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
	char text[INET6_ADDRSTRLEN + 4];
	if (std::memcmp(a6.s6_addr, mapped, sizeof(mapped)) == 0)
	{
		in_addr a4{};
		std::memcpy(&a4, a6.s6_addr + 12, 4);
		return ::inet_ntop(AF_INET, &a4, text, sizeof(text)) ? std::string(text) : address;
	}
	// the interface half is the host's own to choose: its prefix is the host
	std::memset(a6.s6_addr + 8, 0, 8);
	if (!::inet_ntop(AF_INET6, &a6, text, sizeof(text)))
		return address;
	return std::string(text) + "/64";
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
	// readers held back hear of the room before the place is given back:
	// the host record (and this queue) stay until it is
	if (m_waited.load(std::memory_order_acquire))
		WakeWaiters();
	// the last step: a record nothing else holds may go once none waits
	m_released.fetch_add(1, std::memory_order_release);
}

void QELHostQueue::Wait(const std::weak_ptr<IQELQueueWaiter>& waiter)
{
	std::lock_guard<std::mutex> lock(m_waitersMutex);
	// a reader waits once; readers gone meanwhile are dropped
	bool listed = false;
	for (auto it = m_waiters.begin(); it != m_waiters.end();)
	{
		if (it->expired())
		{
			it = m_waiters.erase(it);
			continue;
		}
		listed = listed || (!it->owner_before(waiter) && !waiter.owner_before(*it));
		++it;
	}
	if (!listed)
		m_waiters.push_back(waiter);
	m_waited.store(true, std::memory_order_release);
}

void QELHostQueue::WakeWaiters()
{
	std::vector<std::weak_ptr<IQELQueueWaiter> > waiters;
	{
		std::lock_guard<std::mutex> lock(m_waitersMutex);
		waiters.swap(m_waiters);
		m_waited.store(false, std::memory_order_release);
	}
	for (const auto& w : waiters)
		if (std::shared_ptr<IQELQueueWaiter> reader = w.lock())
			reader->QueueDrained();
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
		if (!m_host->TryAdd(delta, true))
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
// connections

QELConnectionLedger::~QELConnectionLedger()
{
	Close();
	if (m_own + m_outgoing > 0)
		m_host->Subtract(m_own + m_outgoing);
	m_host->Release();
}

void QELConnectionLedger::SetHost(QELPeerHost* host)
{
	if (host == nullptr || host == m_host)
		return;
	const int64_t held = m_own + m_outgoing;
	if (held > 0)
		m_host->Subtract(held);
	if (m_slot)
		m_host->ConnectionClosed();
	m_host->Release();
	m_host = host;
	m_host->AddRef();
	// in memory already: it counts, whatever the cap says
	if (held > 0)
		m_host->AddHeld(held);
	m_slot = false;
}

QELConnectionLedger::OpenResult QELConnectionLedger::Open(int fd, int64_t ownBytes)
{
	if (!m_host->TryOpenConnection())
		return TooManyForHost;
	if (!QELDescriptorLedger::TryTake(fd))
	{
		m_host->ConnectionClosed();
		return NoDescriptors;
	}
	const int64_t more = ownBytes - m_own;
	if (more > 0 && !m_host->TryAdd(more, true))
	{
		m_host->ConnectionClosed();
		QELDescriptorLedger::Give();
		return OverShare;
	}
	if (more > 0)
		m_own = ownBytes;
	m_slot = true;
	m_descriptor = true;
	return Opened;
}

void QELConnectionLedger::Close()
{
	if (m_slot)
		m_host->ConnectionClosed();
	if (m_descriptor)
		QELDescriptorLedger::Give();
	m_slot = false;
	m_descriptor = false;
}

void QELConnectionLedger::SetOwn(int64_t n)
{
	if (n < 0)
		n = 0;
	if (n > m_own)
		m_host->AddHeld(n - m_own);
	else if (n < m_own)
		m_host->Subtract(m_own - n);
	m_own = n;
}

bool QELConnectionLedger::TryOutgoing(int64_t n)
{
	if (n <= 0)
		return true;
	if (!m_host->TryAdd(n))
		return false;
	m_outgoing += n;
	return true;
}

void QELConnectionLedger::ReleaseOutgoing(int64_t n)
{
	n = std::min(n, m_outgoing);
	if (n <= 0)
		return;
	m_host->Subtract(n);
	m_outgoing -= n;
}

// ---------------------------------------------------------------------------
// answers to the engine's own requests

namespace
{
std::atomic<int64_t> s_answersHeld{0};

/** The result messages made of answers hold their bytes until released. */
struct SAnswerMessages final : IQELHeldBytes
{
	void ReleaseHeld(int64_t bytes) override
	{
		if (bytes > 0)
			s_answersHeld.fetch_sub(bytes, std::memory_order_relaxed);
	}
};
SAnswerMessages s_answerMessages;
} // namespace

int64_t QELAnswerBudget::TotalHeld() { return s_answersHeld.load(std::memory_order_relaxed); }

bool QELAnswerBudget::Take(int64_t n)
{
	if (n <= 0)
		return true;
	const int64_t cap = QELNetLimits::Load(QELNetLimits::Get().maxHttpResponseTotal);
	int64_t total = s_answersHeld.load(std::memory_order_relaxed);
	do
	{
		if (total + n > cap)
			return false;
	} while (!s_answersHeld.compare_exchange_weak(total, total + n, std::memory_order_relaxed));
	m_held += n;
	return true;
}

bool QELAnswerBudget::Hold(int64_t n)
{
	if (n < 0)
		n = 0;
	if (n > m_held)
		return Take(n - m_held);
	s_answersHeld.fetch_sub(m_held - n, std::memory_order_relaxed);
	m_held = n;
	return true;
}

bool QELAnswerBudget::HoldGrowth(std::size_t size, std::size_t capacity, std::size_t n, int64_t others)
{
	const std::size_t need = size + n;
	return Hold(others + (int64_t)(need <= capacity ? capacity : std::max(need, 2 * capacity)));
}

bool QELAnswerBudget::HoldMore(int64_t n) { return Take(n); }

void QELAnswerBudget::HandTo(QELMessage& msg, int64_t bytes)
{
	bytes = std::min(bytes, m_held);
	if (bytes <= 0)
		return;
	m_held -= bytes;
	msg.SetHeld(&s_answerMessages, bytes);
}

void QELAnswerBudget::Release() { Hold(0); }

// ---------------------------------------------------------------------------
// descriptors

namespace
{
std::atomic<int> s_descriptors{0};
/** The tick count until which the servers wait: a descriptor given past
 * the line shows the engine's own files near the limit. */
std::atomic<uint32_t> s_fullUntil{0};
}

int QELDescriptorLedger::Limit()
{
	rlimit r{};
	if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY || r.rlim_cur > (rlim_t)(1 << 30))
		return 1 << 30;
	return (int)r.rlim_cur;
}

int QELDescriptorLedger::Kept() { return std::clamp(Limit() / 8, 32, 1024); }

int QELDescriptorLedger::Held() { return s_descriptors.load(std::memory_order_relaxed); }

bool QELDescriptorLedger::TryTake(int fd)
{
	const int limit = Limit();
	const int usable = limit - std::clamp(limit / 8, 32, 1024);
	if (fd >= usable)
	{
		s_fullUntil.store(QELNetTickCount() + 100, std::memory_order_relaxed);
		return false;
	}
	if (s_descriptors.fetch_add(1, std::memory_order_relaxed) + 1 > usable)
	{
		s_descriptors.fetch_sub(1, std::memory_order_relaxed);
		return false;
	}
	return true;
}

void QELDescriptorLedger::Give() { s_descriptors.fetch_sub(1, std::memory_order_relaxed); }

bool QELDescriptorLedger::Room()
{
	const int limit = Limit();
	// a little below the line where accepting stops, so that the servers
	// do not stop and start at every connection that comes and goes
	if ((int32_t)(s_fullUntil.load(std::memory_order_relaxed) - QELNetTickCount()) > 0)
		return false;
	return Held() + 8 < limit - std::clamp(limit / 8, 32, 1024);
}
} // namespace QEL
