#pragma once
// Bounded FIFO of messages in two parts: the senders append to the back part
// under its lock, and the reader takes the whole back part over into the
// front part at once (a swap), then pops from the front under a lock of its
// own. A stream of messages thus meets the senders' lock once per batch
// instead of once per message. Both parts together are the queue: every
// message stays queued (counted, inspected, kept in order) until it is
// popped. Threads that wait on it are woken once per batch: a push signals
// only when some thread went to sleep since the last signal, so a steady
// stream into a busy reader costs no system call per message.
#include "qel/runtime/QELMessage.h"
#include "qel/runtime/QELSpinWait.h"

#include <boost/circular_buffer.hpp>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace QEL
{
/** A lock of one atomic word: taking and leaving it while nobody waits is
 * one atomic instruction each, where a pthread mutex costs two library calls.
 * The queue holds it for a few instructions, so a thread that finds it taken
 * spins briefly (a sender and a reader that meet on it one message after
 * another would otherwise each pay a system call to sleep and to wake the
 * other), then sleeps on the word. */
class CQELWordLock
{
public:
	void lock()
	{
		int expected = 0;
		if (!m_state.compare_exchange_strong(expected, 1, std::memory_order_acquire))
			LockContended();
	}
	void unlock()
	{
		if (m_state.exchange(0, std::memory_order_release) == 2)
			m_state.notify_one();
	}
	bool try_lock()
	{
		int expected = 0;
		return m_state.compare_exchange_strong(expected, 1, std::memory_order_acquire);
	}

private:
	void LockContended();

	/** 0 free, 1 taken, 2 taken and a thread may be asleep on it. */
	std::atomic<int> m_state{0};
};

/** The senders' lock and the queue's wake-up signal. The signal is a count
 * in a word of its own: a waiter reads it under the lock and sleeps until it
 * changes, so a signal given between the waiter letting go of the lock and
 * falling asleep still wakes it. */
class CQELQueueLock : public CQELWordLock
{
public:
	/** With the lock held: sleeps until a signal (or a spurious wake-up). */
	void wait();
	void notify_all();

private:
	std::atomic<uint32_t> m_signals{0};
};

class CQELMessageQueue
{
public:
	enum PushResult
	{
		Push_Full = 0,       // refused: the queue is full
		Push_NowFull = 1,    // appended; the queue is now full
		Push_Normal = 2,     // appended
		Push_WasEmpty = 3,   // appended to an empty queue
		Push_OverBytes = 4,  // refused: the queue would hold more bytes than it may
	};

	/** Bytes the queued messages may hold at once unless set otherwise: room
	 * for the largest message a peer may send (64 MB) and then some. */
	static constexpr int64_t DefaultByteLimit = 128 << 20;

	explicit CQELMessageQueue(int capacity = 500);
	~CQELMessageQueue();
	CQELMessageQueue(const CQELMessageQueue&) = delete;
	CQELMessageQueue& operator=(const CQELMessageQueue&) = delete;

	/** Appends at the back; takes over msg (emptied either way). Refused:
	 * Push_Full when the queue holds as many messages as it may,
	 * Push_OverBytes when it would hold more bytes than it may. */
	int try_push(QELMessage_ptr& msg);
	/** Appends the first of the n messages at the back, in order, while there
	 * is room, under one take of the senders' lock; returns how many went in
	 * (those are emptied, the rest are left as they were). */
	int try_push_all(QELMessage_ptr* msgs, int n);
	/** Puts msg first; a full queue drops its newest messages to make room
	 * (for the message, and for its bytes). Returns the types of the messages
	 * dropped, as bits (1 << type); 0 when none. */
	unsigned push_front(QELMessage_ptr& msg);
	/** Puts msg first only when there is room (and room for its bytes);
	 * never drops a queued message. Returns false (and releases msg) when
	 * the queue is full. */
	bool try_push_front(QELMessage_ptr& msg);
	bool try_pop(QELMessage_ptr& msg);
	/** try_pop that asks the processor for the next messages' lines (their
	 * records, the next one's text and name) while the caller processes msg:
	 * they were written by the thread that queued them. */
	bool try_pop_ahead(QELMessage_ptr& msg);
	void wait_and_pop(QELMessage_ptr& msg);
	/** n < 0, or exactly n queued with room for more: waits once for the next push. */
	void wait_for_message(int n);
	int size() const;
	int capacity() const { return m_capacity.load(std::memory_order_relaxed); }
	/** Bytes the queued messages hold (QELMessage::QueueBytes of each). */
	int64_t bytes() const { return m_bytes.load(std::memory_order_relaxed); }
	int64_t byte_limit() const { return m_byteLimit.load(std::memory_order_relaxed); }
	/** The least byte limit: room for the state's own control messages and
	 * ordinary activations, which a smaller limit would refuse one and all. */
	static constexpr int64_t MinByteLimit = 65536;
	/** n > 0: the bytes the queued messages may hold from now on (at least
	 * MinByteLimit); messages queued already stay. */
	void set_byte_limit(int64_t n)
	{
		if (n > 0)
			m_byteLimit.store(std::max(n, MinByteLimit), std::memory_order_relaxed);
	}
	/** True when the queue was full when last changed; read without the lock.
	 * try_push would refuse a message then: a sender tests this first and
	 * does not build a message, nor take the lock away from the reader, only
	 * to have it refused. False never promises room (try_push decides). */
	bool seems_full() const
	{
		return m_size.load(std::memory_order_relaxed) >= m_capacity.load(std::memory_order_relaxed);
	}
	/** n > 0: keeps the first n messages and releases the rest. Returns the
	 * types of the messages released, as bits (1 << type); 0 when none. */
	unsigned set_capacity(int n);
	/** A new handle to the message at index from the front, or empty. */
	QELMessage_ptr peek(int index) const;
	/** Removes and returns the message at index, or empty; the others keep their order. */
	QELMessage_ptr pop_at(int index);

private:
	/** Under the senders' lock, after n messages went in: counts them and
	 * returns the size before. wake: a thread sleeps that no push has
	 * signalled yet (the caller wakes them). */
	int Pushed(bool& wake, int n = 1);
	/** Under the senders' lock: whether msg's bytes fit beside those queued,
	 * and if so counts them for it. */
	bool TakeBytes(QELMessage& msg)
	{
		const int64_t bytes = msg.QueueBytes();
		// only pops (which subtract) run meanwhile: the sum read is at least the true one
		if (m_bytes.load(std::memory_order_relaxed) + bytes > m_byteLimit.load(std::memory_order_relaxed))
			return false;
		msg.m_queuedBytes = bytes;
		if (bytes != 0)
			m_bytes.fetch_add(bytes, std::memory_order_relaxed);
		return true;
	}
	/** A message left the queue: its bytes no longer count. */
	void GiveBytes(const QELMessage& msg)
	{
		// a peer's message is counted on its host's ledger instead: nothing to give back
		if (msg.m_queuedBytes != 0)
			m_bytes.fetch_sub(msg.m_queuedBytes, std::memory_order_relaxed);
	}
	/** Under the lock of the part: room for one more message in it, which
	 * grows up to the queue's capacity (a large capacity is not reserved at
	 * once: only as messages come). */
	void MakeRoom(boost::circular_buffer<QELMessage_ptr>& part);
	/** Under the senders' lock: sleeps until the next signal (or a spurious wake-up). */
	void Sleep();
	/** Under the front lock: moves the back part to the front when the front is empty. */
	void TakeOver();
	/** Under both locks: the message at index of the whole queue. */
	QELMessage_ptr& At(int index);
	/** Under the front lock: removes the first message into msg. */
	void PopFront(QELMessage_ptr& msg);

	/** Guards m_front; taken before m_mutex when both are needed. The reader's
	 * part and the senders' part of the queue are on cache lines of their
	 * own: a reader popping and a sender pushing at the same time then do not
	 * take each other's line for every message. */
	alignas(64) mutable CQELWordLock m_frontMutex;
	/** The first messages of the queue, taken over from m_ring. */
	boost::circular_buffer<QELMessage_ptr> m_front;
	/** Guards m_ring and m_sleepers; the senders' lock and wake-up signal. */
	alignas(64) mutable CQELQueueLock m_mutex;
	/** The messages after those of m_front. */
	boost::circular_buffer<QELMessage_ptr> m_ring;
	/** Threads asleep on m_mutex's signal that no push has signalled yet. */
	int m_sleepers = 0;
	/** Messages queued in both parts, readable without a lock. A push adds
	 * under m_mutex, a pop subtracts under m_frontMutex (so under both locks
	 * it is exact). Next to the senders' lock: a line of its own measured slower. */
	std::atomic<int> m_size{0};
	/** Bytes the queued messages hold; added under m_mutex, subtracted under
	 * m_frontMutex, as m_size, on its line (which both sides write anyway). */
	std::atomic<int64_t> m_bytes{0};
	/** When the thread in wait_and_pop (one at a time) spins before it
	 * sleeps. Briefly: a process has a thread for each of its states, and
	 * on a host short of processors the spins of many take time from the
	 * threads that do the awaited work. */
	CQELSpinWait m_readerSpin{std::chrono::microseconds(130)};
	/** On a line of its own, which only set_capacity writes: a sender that
	 * reads it for every message (the share of the queue a host may fill)
	 * then does not take the line the pops write from the reader. */
	alignas(64) std::atomic<int> m_capacity;
	/** Read for every message as the capacity is; written only by set_byte_limit. */
	std::atomic<int64_t> m_byteLimit{DefaultByteLimit};
};

// The reader's steps, inline: a state takes each message through them.

inline void CQELMessageQueue::TakeOver()
{
	if (!m_front.empty() || m_size.load(std::memory_order_relaxed) == 0)
		return;
	// both parts have room for the whole queue: the back part becomes the front
	std::lock_guard<CQELQueueLock> lock(m_mutex);
	m_front.swap(m_ring);
}

inline void CQELMessageQueue::PopFront(QELMessage_ptr& msg)
{
	msg = std::move(m_front.front());
	m_front.pop_front();
	m_size.fetch_sub(1, std::memory_order_relaxed);
	GiveBytes(*msg);
}

inline bool CQELMessageQueue::try_pop(QELMessage_ptr& msg)
{
	std::lock_guard<CQELWordLock> front(m_frontMutex);
	TakeOver();
	if (m_front.empty())
		return false;
	PopFront(msg);
	return true;
}

inline bool CQELMessageQueue::try_pop_ahead(QELMessage_ptr& msg)
{
	std::lock_guard<CQELWordLock> front(m_frontMutex);
	TakeOver();
	if (m_front.empty())
		return false;
	PopFront(msg);
	const std::size_t after = m_front.size();
	// the one after the next: its record; the next: its text and name, from
	// the record asked for at the pop before
	if (after > 1)
		m_front[1]->PrefetchRecord();
	if (after > 0)
		m_front[0]->PrefetchText();
	return true;
}
} // namespace QEL
