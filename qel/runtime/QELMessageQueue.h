#pragma once
// Bounded FIFO of messages guarded by a mutex. Threads that wait on it are
// woken once per batch: a push signals only when some thread went to sleep
// since the last signal, so a steady stream into a busy reader costs no
// system call per message.
#include "qel/runtime/QELMessage.h"

#include <boost/circular_buffer.hpp>

#include <atomic>
#include <mutex>

#include <pthread.h>

namespace QEL
{
/** The queue's lock and wake-up signal. The lock spins briefly before it
 * sleeps: the queue holds it for a few instructions, and a sender and a
 * reader that meet on it (one message after another) would otherwise each
 * pay a system call to sleep and to wake the other. */
class CQELQueueLock
{
public:
	CQELQueueLock();
	~CQELQueueLock();
	CQELQueueLock(const CQELQueueLock&) = delete;
	CQELQueueLock& operator=(const CQELQueueLock&) = delete;

	void lock() { pthread_mutex_lock(&m_mutex); }
	void unlock() { pthread_mutex_unlock(&m_mutex); }
	bool try_lock() { return pthread_mutex_trylock(&m_mutex) == 0; }
	/** With the lock held: sleeps until a signal (or a spurious wake-up). */
	void wait() { pthread_cond_wait(&m_cond, &m_mutex); }
	void notify_all() { pthread_cond_broadcast(&m_cond); }

private:
	pthread_mutex_t m_mutex;
	pthread_cond_t m_cond;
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
	};

	explicit CQELMessageQueue(int capacity = 500);
	~CQELMessageQueue();
	CQELMessageQueue(const CQELMessageQueue&) = delete;
	CQELMessageQueue& operator=(const CQELMessageQueue&) = delete;

	/** Appends at the back; takes over msg (emptied either way). */
	int try_push(QELMessage_ptr& msg);
	/** Puts msg first; a full queue drops its newest message to make room. */
	void push_front(QELMessage_ptr& msg);
	/** Puts msg first only when there is room; never drops a queued message.
	 * Returns false (and releases msg) when the queue is full. */
	bool try_push_front(QELMessage_ptr& msg);
	bool try_pop(QELMessage_ptr& msg);
	void wait_and_pop(QELMessage_ptr& msg);
	/** n < 0, or exactly n queued with room for more: waits once for the next push. */
	void wait_for_message(int n);
	int size() const;
	int capacity() const { return m_capacity.load(std::memory_order_relaxed); }
	/** True when the queue was full when last changed; read without the lock.
	 * try_push would refuse a message then: a sender tests this first and
	 * does not build a message, nor take the lock away from the reader, only
	 * to have it refused. False never promises room (try_push decides). */
	bool seems_full() const
	{
		return m_size.load(std::memory_order_relaxed) >= m_capacity.load(std::memory_order_relaxed);
	}
	/** n > 0: keeps the first n messages and releases the rest. */
	void set_capacity(int n);
	/** A new handle to the message at index from the front, or empty. */
	QELMessage_ptr peek(int index) const;
	/** Removes and returns the message at index, or empty; the others keep their order. */
	QELMessage_ptr pop_at(int index);

private:
	/** Under the lock, after a push: records the size; true when a thread
	 * sleeps that no push has signalled yet (the caller wakes them). */
	bool Pushed();
	/** Under the lock: sleeps until the next signal (or a spurious wake-up). */
	void Sleep();

	mutable CQELQueueLock m_mutex;
	boost::circular_buffer<QELMessage_ptr> m_ring;
	std::atomic<int> m_capacity;
	/** Messages queued, readable without the lock (a reader's short spin). */
	std::atomic<int> m_size{0};
	/** Threads asleep on m_cond that no push has signalled yet. */
	int m_sleepers = 0;
};
} // namespace QEL
