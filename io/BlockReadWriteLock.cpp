/*
 * Keeps counts of active readers, waiting readers, waiting writers and the writer's depth under
 * one mutex, with one condition variable for each side. BeginRead and BeginWrite try to enter,
 * else count themselves as waiting and sleep until a predicate moves them from waiting to active.
 * A waiting writer closes the door to new readers: with A reading and W waiting, a new reader B
 * sleeps, the end of A's read wakes W, and the end of W's write wakes B. The Start methods change
 * the counts without locking, so the mutex must be held around them.
 */
#include "io/BlockReadWriteLock.h"

#include <cassert>
#ifndef NDEBUG
#include <vector>
#endif

namespace KelmEngine
{
	namespace
	{
#ifndef NDEBUG
		// Read locks the calling thread holds outside a write hold, per lock: a second
		// BeginRead on the same lock deadlocks as soon as a writer queues between the two.
		thread_local std::vector<const BlockReadWriteLock*> t_blockLockReads;

		// Called before the thread can block, so that a nested read stops at the assert instead of
		// hanging.
		void NoteBlockLockRead(const BlockReadWriteLock* lock)
		{
			for (const BlockReadWriteLock* held : t_blockLockReads)
				assert(held != lock && "nested BeginRead on a BlockReadWriteLock can deadlock");
			t_blockLockReads.push_back(lock);
		}
		void DropBlockLockRead(const BlockReadWriteLock* lock)
		{
			for (size_t i = 0; i < t_blockLockReads.size(); ++i)
			{
				if (t_blockLockReads[i] == lock)
				{
					t_blockLockReads.erase(t_blockLockReads.begin() + static_cast<std::ptrdiff_t>(i));
					return;
				}
			}
		}
#else
		inline void NoteBlockLockRead(const BlockReadWriteLock*) {}
		inline void DropBlockLockRead(const BlockReadWriteLock*) {}
#endif
	}

	bool BlockReadWriteLock::IsCurrentThreadHasWriterLock() const
	{
		return m_nWriteDepth.load() > 0 && m_writer.load() == std::this_thread::get_id();
	}

	void BlockReadWriteLock::SetWriter(std::thread::id threadId)
	{
		// The id is stored before the depth, so a query without the mutex that sees the new depth
		// finds the id already set.
		m_writer.store(threadId);
		m_nWriteDepth.store(1);
	}

	bool BlockReadWriteLock::StartRead()
	{
		if (!AllowReader())
			return false;
		++m_nReaders;
		return true;
	}

	bool BlockReadWriteLock::StartReadFromNewReader()
	{
		if (StartRead())
			return true;
		// The caller stays counted until StartReadFromWaitingReader succeeds, so a refused caller
		// must go on with that method and not with StartRead.
		++m_nWaitingReaders;
		return false;
	}

	bool BlockReadWriteLock::StartReadFromWaitingReader()
	{
		if (!AllowReader())
			return false;
		--m_nWaitingReaders;
		++m_nReaders;
		return true;
	}

	bool BlockReadWriteLock::StartWrite(std::thread::id threadId)
	{
		if (!AllowWriter())
			return false;
		SetWriter(threadId);
		return true;
	}

	bool BlockReadWriteLock::StartWriteFromNewWriter(std::thread::id threadId)
	{
		if (StartWrite(threadId))
			return true;
		// From here on AllowReader refuses new readers, until StartWriteFromWaitingWriter takes
		// this count back.
		++m_nWaitingWriters;
		return false;
	}

	bool BlockReadWriteLock::StartWriteFromWaitingWriter(std::thread::id threadId)
	{
		if (!AllowWriter())
			return false;
		SetWriter(threadId);
		--m_nWaitingWriters;
		return true;
	}

	void BlockReadWriteLock::BeginRead()
	{
		std::unique_lock<std::mutex> lock(m_mutex);
		if (m_nWriteDepth.load() > 0 && m_writer.load() == std::this_thread::get_id())
		{
			// Counted apart from m_nReaders: the normal path would make the writer wait for
			// itself.
			++m_nWriterReads;
			return;
		}
		NoteBlockLockRead(this);
		if (StartReadFromNewReader())
			return;
		m_readers_cv.wait(lock, [this] { return StartReadFromWaitingReader(); });
	}

	void BlockReadWriteLock::EndRead()
	{
		std::unique_lock<std::mutex> lock(m_mutex);
		if (m_nWriterReads > 0)
		{
			// while a writer holds the lock no other thread reads, so this is the writer's
			--m_nWriterReads;
			return;
		}
		DropBlockLockRead(this);
		if (m_nReaders.load() > 0)
			--m_nReaders;
		// Only the last reader out can let a writer in. Waiting readers need no wake here, as they
		// wait for writers and not for readers.
		if (m_nReaders.load() == 0 && m_nWaitingWriters.load() > 0)
		{
			lock.unlock();
			m_writers_cv.notify_one();
		}
	}

	void BlockReadWriteLock::BeginWrite(std::thread::id threadId)
	{
		if (threadId == std::thread::id())
			threadId = std::this_thread::get_id();
		std::unique_lock<std::mutex> lock(m_mutex);
		if (m_nWriteDepth.load() > 0 && m_writer.load() == threadId)
		{
			// Each level needs its own EndWrite; only the one that brings the depth to 0 frees the
			// lock.
			++m_nWriteDepth;
			return;
		}
		if (StartWriteFromNewWriter(threadId))
			return;
		m_writers_cv.wait(lock, [this, threadId] { return StartWriteFromWaitingWriter(threadId); });
	}

	void BlockReadWriteLock::EndWrite()
	{
		std::unique_lock<std::mutex> lock(m_mutex);
		if (m_nWriteDepth.load() == 0)
			return;
		if (--m_nWriteDepth > 0)
			return;
		m_writer.store(std::thread::id());
		m_nWriterReads = 0;
		// Both choices are made while the mutex still protects the counts.
		const bool wakeWriter = m_nWaitingWriters.load() > 0;
		const bool wakeReaders = !wakeWriter && m_nWaitingReaders.load() > 0;
		lock.unlock();
		// writers go first; waiting readers enter after the last waiting writer
		if (wakeWriter)
			m_writers_cv.notify_one();
		else if (wakeReaders)
			m_readers_cv.notify_all();
	}

	Scoped_WriteUnlock::Scoped_WriteUnlock(BlockReadWriteLock& lock) : m_lock(lock)
	{
		if (!m_lock.IsCurrentThreadHasWriterLock())
			return;
		// The depth is saved first because the EndWrite calls lower it: a hold of depth 3 takes
		// three calls here and three BeginWrite calls in the destructor, the first of which may
		// block.
		m_nDepth = m_lock.GetWritelockRecursiveDepth();
		for (int i = 0; i < m_nDepth; ++i)
			m_lock.EndWrite();
	}

	Scoped_WriteUnlock::~Scoped_WriteUnlock()
	{
		for (int i = 0; i < m_nDepth; ++i)
			m_lock.BeginWrite();
	}
}
