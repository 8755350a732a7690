#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace KelmEngine
{
	/** A writer-preferring read/write lock whose writer may re-enter and may also read.
	* New readers wait while a writer holds the lock or any writer waits, so a thread that
	* already reads must never call BeginRead again (it would wait behind the writer that
	* waits for it). The counts are atomic so that the query functions may read them
	* without the mutex; their answers are hints. */
	class BlockReadWriteLock
	{
	public:
		BlockReadWriteLock() = default;
		BlockReadWriteLock(const BlockReadWriteLock&) = delete;
		BlockReadWriteLock& operator=(const BlockReadWriteLock&) = delete;

		void BeginRead();
		void EndRead();
		/** threadId: the thread that takes the lock; a default id means the calling thread */
		void BeginWrite(std::thread::id threadId = std::thread::id());
		void EndWrite();

		bool HasWaitingWriters() const { return m_nWaitingWriters.load() > 0; }
		bool HasWriterLock() const { return m_nWriteDepth.load() > 0; }
		/** true when a writer waits and exactly one reader is active: a long reader asks this
		* to learn whether it alone keeps the writer out */
		bool HasWaitingWritersAndSingleReader() const { return m_nWaitingWriters.load() > 0 && m_nReaders.load() == 1; }
		bool IsCurrentThreadHasWriterLock() const;
		int GetWritelockRecursiveDepth() const { return m_nWriteDepth.load(); }
		/** true when no writer holds the lock and none waits */
		bool AllowReader() const { return m_nWriteDepth.load() == 0 && m_nWaitingWriters.load() == 0; }

		/** Non-blocking steps for a caller that holds GetMutex() and runs its own waiting loop. */
		bool StartRead();
		bool StartReadFromNewReader();
		bool StartReadFromWaitingReader();
		bool StartWrite(std::thread::id threadId);
		bool StartWriteFromNewWriter(std::thread::id threadId);
		bool StartWriteFromWaitingWriter(std::thread::id threadId);
		std::mutex& GetMutex() { return m_mutex; }

	private:
		bool AllowWriter() const { return m_nWriteDepth.load() == 0 && m_nReaders.load() == 0; }
		void SetWriter(std::thread::id threadId);

		std::mutex m_mutex;
		std::condition_variable m_readers_cv;
		std::condition_variable m_writers_cv;
		std::atomic<int> m_nReaders{ 0 };
		std::atomic<int> m_nWaitingReaders{ 0 };
		std::atomic<int> m_nWaitingWriters{ 0 };
		/** depth of the writer's hold; 0 when no writer holds the lock */
		std::atomic<int> m_nWriteDepth{ 0 };
		/** reads nested inside the writer's hold */
		int m_nWriterReads = 0;
		std::atomic<std::thread::id> m_writer{};
	};

	/** Takes the read lock when made; releases it at the end of its scope if still held.
	* A long reader passes it down and yields at safe points with unlock() then lock(). */
	class Scoped_ReadLock
	{
	public:
		explicit Scoped_ReadLock(BlockReadWriteLock& lock) : m_lock(lock) { m_lock.BeginRead(); }
		~Scoped_ReadLock() { unlock(); }
		void unlock()
		{
			if (m_bLocked)
			{
				m_bLocked = false;
				m_lock.EndRead();
			}
		}
		void lock()
		{
			if (!m_bLocked)
			{
				m_lock.BeginRead();
				m_bLocked = true;
			}
		}
		bool owns_lock() const { return m_bLocked; }
		Scoped_ReadLock(const Scoped_ReadLock&) = delete;
		Scoped_ReadLock& operator=(const Scoped_ReadLock&) = delete;
	private:
		BlockReadWriteLock& m_lock;
		bool m_bLocked = true;
	};

	/** Takes the write lock for the calling thread while in scope. */
	class Scoped_WriteLock
	{
	public:
		explicit Scoped_WriteLock(BlockReadWriteLock& lock) : m_lock(lock) { m_lock.BeginWrite(); }
		~Scoped_WriteLock() { m_lock.EndWrite(); }
		Scoped_WriteLock(const Scoped_WriteLock&) = delete;
		Scoped_WriteLock& operator=(const Scoped_WriteLock&) = delete;
	private:
		BlockReadWriteLock& m_lock;
	};

	/** Gives up every level of the calling thread's write lock for its scope (so that a worker
	* blocked in BeginRead can finish and be joined) and takes them all back at its end.
	* Does nothing when the calling thread is not the writer. */
	class Scoped_WriteUnlock
	{
	public:
		explicit Scoped_WriteUnlock(BlockReadWriteLock& lock);
		~Scoped_WriteUnlock();
		Scoped_WriteUnlock(const Scoped_WriteUnlock&) = delete;
		Scoped_WriteUnlock& operator=(const Scoped_WriteUnlock&) = delete;
	private:
		BlockReadWriteLock& m_lock;
		int m_nDepth = 0;
	};
}
