#include "io/BlockReadWriteLock.h"

namespace KelmEngine
{
	void BlockReadWriteLock::BeginRead()
	{
		std::unique_lock<std::mutex> lock(m_mutex);
		if (m_nWriteDepth > 0 && m_writer == std::this_thread::get_id())
		{
			++m_nWriterReads;
			return;
		}
		++m_nWaitingReaders;
		m_readers_cv.wait(lock, [this] { return m_nWriteDepth == 0 && m_nWaitingWriters == 0; });
		--m_nWaitingReaders;
		++m_nReaders;
	}

	void BlockReadWriteLock::EndRead()
	{
		std::unique_lock<std::mutex> lock(m_mutex);
		if (m_nWriteDepth > 0 && m_writer == std::this_thread::get_id() && m_nWriterReads > 0)
		{
			--m_nWriterReads;
			return;
		}
		if (m_nReaders > 0)
			--m_nReaders;
		if (m_nReaders == 0 && m_nWaitingWriters > 0)
			m_writers_cv.notify_one();
	}

	void BlockReadWriteLock::BeginWrite(std::thread::id threadId)
	{
		if (threadId == std::thread::id())
			threadId = std::this_thread::get_id();
		std::unique_lock<std::mutex> lock(m_mutex);
		if (m_nWriteDepth > 0 && m_writer == threadId)
		{
			++m_nWriteDepth;
			return;
		}
		++m_nWaitingWriters;
		m_writers_cv.wait(lock, [this] { return m_nWriteDepth == 0 && m_nReaders == 0; });
		--m_nWaitingWriters;
		m_writer = threadId;
		m_nWriteDepth = 1;
	}

	void BlockReadWriteLock::EndWrite()
	{
		std::unique_lock<std::mutex> lock(m_mutex);
		if (m_nWriteDepth == 0)
			return;
		if (--m_nWriteDepth > 0)
			return;
		m_writer = std::thread::id();
		m_nWriterReads = 0;
		if (m_nWaitingReaders > 0 && m_nWaitingWriters == 0)
			m_readers_cv.notify_all();
		else if (m_nWaitingWriters > 0)
			m_writers_cv.notify_one();
	}
}
