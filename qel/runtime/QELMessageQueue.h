#pragma once
// Bounded FIFO of messages guarded by a mutex. Threads that wait on it are
// woken once per batch: a push signals only when some thread went to sleep
// since the last signal, so a steady stream into a busy reader costs no
// system call per message.
#include "qel/runtime/QELMessage.h"

#include <boost/circular_buffer.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace QEL
{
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
	void Sleep(std::unique_lock<std::mutex>& lock);

	mutable std::mutex m_mutex;
	std::condition_variable m_cond;
	boost::circular_buffer<QELMessage_ptr> m_ring;
	std::atomic<int> m_capacity;
	/** Messages queued, readable without the lock (a reader's short spin). */
	std::atomic<int> m_size{0};
	/** Threads asleep on m_cond that no push has signalled yet. */
	int m_sleepers = 0;
};
} // namespace QEL
