#include "qel/runtime/QELMessage.h"
#include "qel/runtime/QELMessageQueue.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace QEL
{
namespace
{
/** A message type as a bit of the masks the queue reports. */
unsigned TypeBit(int type) { return type >= 0 && type < 32 ? 1u << type : 0u; }

/** Messages one thread keeps for reuse. */
constexpr int kThreadMessages = 128;
/** Messages moved between a thread and the shared cache at once. */
constexpr int kMessageBatch = 64;
/** Messages the shared cache keeps; more are freed. Messages from the
 * network are made on an I/O thread and released on the main thread, and a
 * stream has as many in flight as the state's queue holds: a cache that
 * keeps a burst of them spares the I/O thread a message and its buffers from
 * the heap, and the main thread their release, for each message of the next. */
constexpr int kSharedMessages = 16384;
/** A cached message keeps text buffers up to these sizes; larger are freed. */
constexpr uint64_t kKeptCodeBytes = QELMessage::KeptCodeBytes;
constexpr std::size_t kKeptNameBytes = 256;

/** The cache shared by all threads: filled by threads that release more
 * messages than they create (readers), drained by those that create more
 * (senders). Constant-initialised, so it is usable before any other static
 * is made; once it has ended (at exit), released messages are freed directly. */
struct SSharedMessageCache
{
	std::mutex mutex;
	QELMessage* items[kSharedMessages] = {};
	int count = 0;
	bool closed = false;

	~SSharedMessageCache()
	{
		std::lock_guard<std::mutex> lock(mutex);
		closed = true;
		for (int i = 0; i < count; ++i)
			delete items[i];
		count = 0;
	}
	/** Takes over messages[0..n); frees those that do not fit. */
	void Put(QELMessage** messages, int n)
	{
		int kept = 0;
		{
			std::lock_guard<std::mutex> lock(mutex);
			if (!closed)
			{
				kept = std::min(n, kSharedMessages - count);
				std::copy(messages, messages + kept, items + count);
				count += kept;
			}
		}
		for (int i = kept; i < n; ++i)
			delete messages[i];
	}
	/** Moves up to n messages into out; returns how many. */
	int Take(QELMessage** out, int n)
	{
		std::lock_guard<std::mutex> lock(mutex);
		const int taken = std::min(n, count);
		count -= taken;
		std::copy(items + count, items + count + taken, out);
		return taken;
	}
};
SSharedMessageCache s_sharedMessages;

/** count of a cache no message has passed through yet on its thread */
constexpr int kCacheUnused = -1;
/** count of a cache whose thread is exiting: later messages are made and freed directly */
constexpr int kCacheEnded = -2;

/** The messages this thread keeps. Trivially destructible and constant
 * initialised, so that using it costs no check of whether it was made: its
 * thread's end is marked by SThreadMessageCacheEnd, which the first message
 * through the cache registers. The end writes the count of this object, whose
 * life does not end with it, so the mark survives for the thread-local
 * destructors that run later (a cache whose own destructor marked it had
 * those stores dropped as dead, and went on handing out messages it had
 * already given to the shared cache). */
struct SThreadMessageCache
{
	QELMessage* items[kThreadMessages] = {};
	int count = kCacheUnused; // 0..kThreadMessages, or a kCache mark
};
constinit thread_local SThreadMessageCache t_messages;

struct SThreadMessageCacheEnd
{
	bool started = false; // set by the first use, which registers this destructor

	~SThreadMessageCacheEnd()
	{
		if (!started)
			return;
		const int count = t_messages.count;
		t_messages.count = kCacheEnded;
		if (count > 0)
			s_sharedMessages.Put(t_messages.items, count);
	}
};
thread_local SThreadMessageCacheEnd t_messagesEnd;

/** A cache not used before on its thread: has its end registered. */
void StartThreadCache(SThreadMessageCache& cache)
{
	t_messagesEnd.started = true;
	cache.count = 0;
}
} // namespace

QELMessage_ptr QELMessage::Create()
{
	SThreadMessageCache& cache = t_messages;
	const int count = cache.count;
	if (count > 0)
	{
		cache.count = count - 1;
		// the lines of the next ones come while this one is filled: the
		// record of the one after the next, the text of the next, whose
		// record was asked for when this one was taken
		if (count > 2)
			cache.items[count - 3]->PrefetchRecord();
		if (count > 1)
			cache.items[count - 2]->PrefetchTextForWrite();
		return FirstHold(cache.items[count - 1]);
	}
	return CreateUncached();
}

QELMessage_ptr QELMessage::CreateUncached()
{
	SThreadMessageCache& cache = t_messages;
	if (cache.count == kCacheUnused)
		StartThreadCache(cache);
	if (cache.count == 0)
		cache.count = s_sharedMessages.Take(cache.items, kMessageBatch);
	if (cache.count <= 0)
		return FirstHold(new QELMessage());
	return FirstHold(cache.items[--cache.count]);
}

void QELMessage::Recycle(QELMessage* p)
{
	p->m_type = QELMessageType_Activate;
	p->m_fromOutside = false;
	// A download's callback belongs to that one message: never to the next user.
	if (!p->m_thenCode.empty())
		std::string().swap(p->m_thenCode);
	if (p->m_fileName.capacity() > kKeptNameBytes)
		std::string().swap(p->m_fileName);
	else
		p->m_fileName.clear();
	if (p->m_code.capacity() > kKeptCodeBytes)
		p->m_code.reserve(0);
	else
		p->m_code.clear();
	if (p->m_held)
	{
		// the text is gone (or kept as a small reusable buffer): its count goes
		IQELHeldBytes* held = p->m_held;
		p->m_held = nullptr;
		held->ReleaseHeld(p->m_heldBytes);
	}
	SThreadMessageCache& cache = t_messages;
	const int count = cache.count;
	if ((unsigned)count < (unsigned)kThreadMessages)
	{
		cache.items[count] = p;
		cache.count = count + 1;
		return;
	}
	KeepUncached(p);
}

void QELMessage::KeepUncached(QELMessage* p)
{
	SThreadMessageCache& cache = t_messages;
	if (cache.count == kCacheEnded)
	{
		delete p;
		return;
	}
	if (cache.count == kCacheUnused)
		StartThreadCache(cache);
	if (cache.count == kThreadMessages)
	{
		cache.count -= kMessageBatch;
		s_sharedMessages.Put(cache.items + cache.count, kMessageBatch);
	}
	cache.items[cache.count++] = p;
}

void CQELWordLock::LockContended()
{
	// the holder keeps it for a few instructions: first wait for it awake
	for (int spin = 0; spin < 100; ++spin)
	{
		int expected = 0;
		if (m_state.load(std::memory_order_relaxed) == 0 && m_state.compare_exchange_weak(expected, 1, std::memory_order_acquire))
			return;
		std::this_thread::yield();
	}
	// marked 2, so that the unlock wakes a sleeper; taken when it was free
	while (m_state.exchange(2, std::memory_order_acquire) != 0)
		m_state.wait(2, std::memory_order_relaxed);
}

void CQELQueueLock::wait()
{
	// read under the lock: a signal after it changes the count, awake or asleep
	const uint32_t signals = m_signals.load(std::memory_order_seq_cst);
	unlock();
	m_signals.wait(signals, std::memory_order_seq_cst);
	lock();
}

void CQELQueueLock::notify_all()
{
	m_signals.fetch_add(1, std::memory_order_seq_cst);
	m_signals.notify_all();
}

namespace
{
/** Slots each part of a queue reserves at most before messages need them: a
 * queue of the usual capacity never grows in use, and a capacity set high
 * costs memory only as messages come. */
constexpr int kReservedSlots = 1024;

int ReservedSlots(int capacity) { return std::min(capacity, kReservedSlots); }
} // namespace

CQELMessageQueue::CQELMessageQueue(int capacity)
	: m_front(ReservedSlots(capacity > 0 ? capacity : 500)), m_ring(ReservedSlots(capacity > 0 ? capacity : 500)),
	  m_capacity(capacity > 0 ? capacity : 500)
{
}

void CQELMessageQueue::MakeRoom(boost::circular_buffer<QELMessage_ptr>& part)
{
	if (!part.full())
		return;
	// the whole queue is below its capacity here, so the part may grow
	const std::size_t limit = (std::size_t)m_capacity.load(std::memory_order_relaxed);
	part.set_capacity(std::min(limit, std::max<std::size_t>(part.capacity() * 2, 16)));
}

CQELMessageQueue::~CQELMessageQueue() = default;

inline int CQELMessageQueue::Pushed(bool& wake, int n)
{
	const int before = m_size.fetch_add(n, std::memory_order_relaxed);
	wake = m_sleepers != 0;
	// every sleeper is signalled now; one that sleeps again counts itself anew
	m_sleepers = 0;
	return before;
}

void CQELMessageQueue::Sleep()
{
	++m_sleepers;
	m_mutex.wait();
}

QELMessage_ptr& CQELMessageQueue::At(int index)
{
	const int inFront = (int)m_front.size();
	return index < inFront ? m_front[index] : m_ring[index - inFront];
}

int CQELMessageQueue::try_push(QELMessage_ptr& msg)
{
	int result;
	bool wake = false;
	{
		std::lock_guard<CQELQueueLock> lock(m_mutex);
		// Only pops (which subtract) run meanwhile: the size read here is at
		// least the size at the push, and the one the push adds to is exact.
		const int capacity = m_capacity.load(std::memory_order_relaxed);
		if (m_size.load(std::memory_order_relaxed) >= capacity)
			result = Push_Full;
		else if (!TakeBytes(*msg))
			result = Push_OverBytes;
		else
		{
			MakeRoom(m_ring);
			m_ring.push_back(std::move(msg));
			const int before = Pushed(wake);
			result = before + 1 >= capacity ? Push_NowFull : (before == 0 ? Push_WasEmpty : Push_Normal);
		}
		msg.reset();
	}
	if (wake)
		m_mutex.notify_all();
	return result;
}

int CQELMessageQueue::try_push_all(QELMessage_ptr* msgs, int n)
{
	int pushed = 0;
	bool wake = false;
	{
		std::lock_guard<CQELQueueLock> lock(m_mutex);
		// as in try_push: the size read here is at least the size at the push
		const int room = m_capacity.load(std::memory_order_relaxed) - m_size.load(std::memory_order_relaxed);
		const int fit = std::max(0, std::min(n, room));
		// in order, while their bytes fit too; the batch's bytes are added at once
		const int64_t limit = m_byteLimit.load(std::memory_order_relaxed);
		const int64_t queued = m_bytes.load(std::memory_order_relaxed);
		int64_t added = 0;
		while (pushed < fit)
		{
			QELMessage& msg = *msgs[pushed];
			const int64_t bytes = msg.QueueBytes();
			if (queued + added + bytes > limit)
				break;
			msg.m_queuedBytes = bytes;
			added += bytes;
			MakeRoom(m_ring);
			m_ring.push_back(std::move(msgs[pushed]));
			msgs[pushed].reset();
			++pushed;
		}
		if (added != 0)
			m_bytes.fetch_add(added, std::memory_order_relaxed);
		if (pushed > 0)
			Pushed(wake, pushed);
	}
	if (wake)
		m_mutex.notify_all();
	return pushed;
}

unsigned CQELMessageQueue::push_front(QELMessage_ptr& msg)
{
	std::vector<QELMessage_ptr> dropped; // released outside the locks
	bool wake;
	{
		std::lock_guard<CQELWordLock> front(m_frontMutex);
		std::lock_guard<CQELQueueLock> lock(m_mutex);
		const int64_t bytes = msg->QueueBytes();
		// the newest messages make room, for the message and for its bytes
		while (m_size.load(std::memory_order_relaxed) > 0 &&
			(m_size.load(std::memory_order_relaxed) >= m_capacity.load(std::memory_order_relaxed) ||
				m_bytes.load(std::memory_order_relaxed) + bytes > m_byteLimit.load(std::memory_order_relaxed)))
		{
			boost::circular_buffer<QELMessage_ptr>& newest = m_ring.empty() ? m_front : m_ring;
			dropped.push_back(std::move(newest.back()));
			newest.pop_back();
			m_size.fetch_sub(1, std::memory_order_relaxed);
			GiveBytes(*dropped.back());
		}
		// put first also when it alone holds more bytes than the limit: a
		// control message (a reset, an exit) is never refused
		msg->m_queuedBytes = bytes;
		m_bytes.fetch_add(bytes, std::memory_order_relaxed);
		MakeRoom(m_front);
		m_front.push_front(std::move(msg));
		msg.reset();
		Pushed(wake);
	}
	if (wake)
		m_mutex.notify_all();
	unsigned types = 0;
	for (const QELMessage_ptr& m : dropped)
		types |= TypeBit(m->m_type);
	return types;
}

bool CQELMessageQueue::try_push_front(QELMessage_ptr& msg)
{
	bool pushed = false;
	bool wake = false;
	{
		std::lock_guard<CQELWordLock> front(m_frontMutex);
		std::lock_guard<CQELQueueLock> lock(m_mutex);
		if (m_size.load(std::memory_order_relaxed) < m_capacity.load(std::memory_order_relaxed) && TakeBytes(*msg))
		{
			MakeRoom(m_front);
			m_front.push_front(std::move(msg));
			pushed = true;
			Pushed(wake);
		}
		msg.reset();
	}
	if (wake)
		m_mutex.notify_all();
	return pushed;
}

void CQELMessageQueue::wait_and_pop(QELMessage_ptr& msg)
{
	// a message taken at once leaves the spin as it is: a stream costs it nothing
	bool waited = false;
	for (;;)
	{
		if (try_pop(msg))
		{
			if (waited)
				m_readerSpin.Found();
			return;
		}
		waited = true;
		// A spin first: a sender that is mid-stream pushes again within
		// microseconds, and an answer to what the state just sent comes soon.
		while (m_size.load(std::memory_order_relaxed) == 0 && m_readerSpin.KeepSpinning())
			std::this_thread::yield();
		if (m_size.load(std::memory_order_relaxed) != 0)
			continue;
		m_readerSpin.Sleeping();
		{
			std::lock_guard<CQELQueueLock> lock(m_mutex);
			// every push adds under this lock before it looks for sleepers
			while (m_size.load(std::memory_order_relaxed) == 0)
				Sleep();
		}
		m_readerSpin.Woken();
	}
}

void CQELMessageQueue::wait_for_message(int n)
{
	std::lock_guard<CQELQueueLock> lock(m_mutex);
	const int size = m_size.load(std::memory_order_relaxed);
	if (n < 0 || (size == n && m_capacity.load(std::memory_order_relaxed) > n))
		Sleep();
}

int CQELMessageQueue::size() const { return m_size.load(std::memory_order_relaxed); }

unsigned CQELMessageQueue::set_capacity(int n)
{
	if (n <= 0)
		return 0;
	std::vector<QELMessage_ptr> dropped; // released outside the locks
	{
		std::lock_guard<CQELWordLock> front(m_frontMutex);
		std::lock_guard<CQELQueueLock> lock(m_mutex);
		if (m_capacity.load(std::memory_order_relaxed) == n)
			return 0;
		// the first n messages of the whole queue stay, in order
		const std::size_t size = m_front.size() + m_ring.size();
		boost::circular_buffer<QELMessage_ptr> kept(std::max<std::size_t>(std::min<std::size_t>(size, (std::size_t)n), (std::size_t)ReservedSlots(n)));
		for (boost::circular_buffer<QELMessage_ptr>* part : {&m_front, &m_ring})
		{
			for (QELMessage_ptr& msg : *part)
			{
				if (kept.size() == (std::size_t)n)
				{
					GiveBytes(*msg);
					dropped.push_back(std::move(msg));
				}
				else
					kept.push_back(std::move(msg));
			}
		}
		m_front.swap(kept);
		m_ring = boost::circular_buffer<QELMessage_ptr>(ReservedSlots(n));
		m_capacity.store(n, std::memory_order_relaxed);
		m_size.store((int)m_front.size(), std::memory_order_relaxed);
	}
	unsigned types = 0;
	for (const QELMessage_ptr& msg : dropped)
		types |= TypeBit(msg->m_type);
	return types;
}

QELMessage_ptr CQELMessageQueue::peek(int index) const
{
	std::lock_guard<CQELWordLock> front(m_frontMutex);
	std::lock_guard<CQELQueueLock> lock(m_mutex);
	if (index < 0 || index >= (int)(m_front.size() + m_ring.size()))
		return QELMessage_ptr();
	return const_cast<CQELMessageQueue*>(this)->At(index);
}

QELMessage_ptr CQELMessageQueue::pop_at(int index)
{
	std::lock_guard<CQELWordLock> front(m_frontMutex);
	std::lock_guard<CQELQueueLock> lock(m_mutex);
	const int inFront = (int)m_front.size();
	if (index < 0 || index >= inFront + (int)m_ring.size())
		return QELMessage_ptr();
	QELMessage_ptr msg = std::move(At(index));
	if (index < inFront)
		m_front.erase(m_front.begin() + index);
	else
		m_ring.erase(m_ring.begin() + (index - inFront));
	m_size.fetch_sub(1, std::memory_order_relaxed);
	GiveBytes(*msg);
	return msg;
}
} // namespace QEL
