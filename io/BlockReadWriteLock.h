#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

namespace KelmEngine
{
	/** A writer-preferring read/write lock whose writer may re-enter and may also read.
	* New readers wait while a writer holds the lock or any writer waits. */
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

	private:
		std::mutex m_mutex;
		std::condition_variable m_readers_cv;
		std::condition_variable m_writers_cv;
		int m_nReaders = 0;
		int m_nWaitingReaders = 0;
		int m_nWaitingWriters = 0;
		/** depth of the writer's hold; 0 when no writer holds the lock */
		int m_nWriteDepth = 0;
		/** reads nested inside the writer's hold */
		int m_nWriterReads = 0;
		std::thread::id m_writer;
	};

	/** Takes the read lock when made; releases it at the end of its scope if still held. */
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
}
