/*
 * Drives BlockReadWriteLock and its scoped guards through re-entry, exclusion and queueing with
 * real threads. Single-threaded cases check what the writing thread may do again while it holds
 * the lock. The queueing cases start a thread, poll with WaitForLockState until the lock reports
 * the writer as waiting, and only then release, so that lock state rather than timing fixes the
 * order under test. Each lock lives on its test's stack, so a thread that uses it must be joined
 * before the test returns.
 */
#include "io/BlockReadWriteLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>
#include <thread>

using namespace KelmEngine;

namespace
{
	TEST(BlockReadWriteLock, WriterReentersAndReads)
	{
		BlockReadWriteLock lock;
		lock.BeginWrite();
		lock.BeginWrite();
		// The thread already holds the write lock, so this read has to be admitted at once. If it
		// waited for the writer to leave, the test would hang, as no other thread exists to
		// release it.
		lock.BeginRead();
		lock.EndRead();
		lock.EndWrite();
		lock.EndWrite();
		// free again: many readers at once
		lock.BeginRead();
		lock.BeginRead();
		lock.EndRead();
		lock.EndRead();
	}

	TEST(BlockReadWriteLock, ReadersAndWritersExclude)
	{
		BlockReadWriteLock lock;
		int shared = 0;
		std::atomic<int> badReads{ 0 };
		std::thread writer([&] {
			for (int i = 0; i < 2000; ++i)
			{
				lock.BeginWrite();
				// Two separate increments leave shared odd inside the write section, so a reader
				// let in between them counts a bad read. 2000 rounds of two give the 4000 expected
				// below.
				++shared;
				++shared;
				lock.EndWrite();
			}
		});
		std::thread reader([&] {
			for (int i = 0; i < 2000; ++i)
			{
				lock.BeginRead();
				if (shared % 2 != 0)
					++badReads;
				lock.EndRead();
			}
		});
		writer.join();
		reader.join();
		EXPECT_EQ(shared, 4000);
		EXPECT_EQ(badReads, 0);
	}

	TEST(BlockReadWriteLock, ScopedReadLockReleasesOnce)
	{
		BlockReadWriteLock lock;
		{
			Scoped_ReadLock guard(lock);
			// The guard must forget its ownership here. If its destructor ended the read again,
			// the reader count would no longer match the reads taken.
			guard.unlock();
		}
		lock.BeginWrite();
		lock.EndWrite();
	}
}

namespace
{
	using namespace std::chrono_literals;

	// Waits (bounded) until a condition on the lock's counters holds.
	template <class Pred>
	bool WaitForLockState(Pred pred)
	{
		// 2000 polls with a 1 ms sleep between them give up after roughly two seconds, so a state
		// that never comes fails the caller's assertion instead of hanging.
		for (int i = 0; i < 2000; ++i)
		{
			if (pred())
				return true;
			std::this_thread::sleep_for(1ms);
		}
		return false;
	}

	TEST(BlockReadWriteLock, WriterQueriesAndNestingNeverBlock)
	{
		BlockReadWriteLock lock;
		EXPECT_TRUE(lock.AllowReader());
		lock.BeginWrite();
		lock.BeginRead();
		lock.EndRead();
		lock.BeginWrite();
		EXPECT_TRUE(lock.HasWriterLock());
		EXPECT_TRUE(lock.IsCurrentThreadHasWriterLock());
		// The depth counts write levels only: the read nested between the two BeginWrite calls has
		// added nothing.
		EXPECT_EQ(lock.GetWritelockRecursiveDepth(), 2);
		EXPECT_FALSE(lock.AllowReader());
		bool otherIsWriter = true;
		// The flag starts as true, so the check passes only if the worker really stored false. The
		// join orders that store before the read.
		std::thread([&] { otherIsWriter = lock.IsCurrentThreadHasWriterLock(); }).join();
		EXPECT_FALSE(otherIsWriter);
		lock.EndWrite();
		lock.EndWrite();
		EXPECT_FALSE(lock.HasWriterLock());
		EXPECT_EQ(lock.GetWritelockRecursiveDepth(), 0);
	}

	TEST(BlockReadWriteLock, NewReaderWaitsBehindWaitingWriter)
	{
		BlockReadWriteLock lock;
		std::atomic<bool> writerDone{ false };
		std::atomic<bool> lateReaderIn{ false };
		lock.BeginRead();
		EXPECT_FALSE(lock.HasWaitingWritersAndSingleReader());
		std::thread writer([&] {
			lock.BeginWrite();
			writerDone = true;
			lock.EndWrite();
		});
		// The late reader may start only after the writer is queued. Started earlier, it could
		// share the lock with the first reader and find writerDone still false.
		ASSERT_TRUE(WaitForLockState([&] { return lock.HasWaitingWriters(); }));
		EXPECT_TRUE(lock.HasWaitingWritersAndSingleReader());
		std::thread lateReader([&] {
			lock.BeginRead();
			lateReaderIn = true;
			EXPECT_TRUE(writerDone.load());
			lock.EndRead();
		});
		std::this_thread::sleep_for(20ms);
		EXPECT_FALSE(lateReaderIn.load());
		lock.EndRead();
		writer.join();
		lateReader.join();
		EXPECT_TRUE(lateReaderIn.load());
	}

	TEST(BlockReadWriteLock, TwoReadersAndWaitingWriterIsNotSingleReader)
	{
		BlockReadWriteLock lock;
		lock.BeginRead();
		std::atomic<bool> secondIn{ false };
		std::atomic<bool> release{ false };
		std::thread second([&] {
			lock.BeginRead();
			secondIn = true;
			while (!release)
				std::this_thread::sleep_for(1ms);
			lock.EndRead();
		});
		ASSERT_TRUE(WaitForLockState([&] { return secondIn.load(); }));
		std::thread writer([&] {
			lock.BeginWrite();
			lock.EndWrite();
		});
		ASSERT_TRUE(WaitForLockState([&] { return lock.HasWaitingWriters(); }));
		EXPECT_FALSE(lock.HasWaitingWritersAndSingleReader());
		release = true;
		second.join();
		// Joining the second reader takes the count from two to one while the writer still waits,
		// which turns the query true.
		EXPECT_TRUE(WaitForLockState([&] { return lock.HasWaitingWritersAndSingleReader(); }));
		lock.EndRead();
		writer.join();
	}

	TEST(BlockReadWriteLock, WaitingWritersGoBeforeWaitingReaders)
	{
		BlockReadWriteLock lock;
		std::mutex orderMutex;
		std::vector<char> order;
		// Several readers can hold the lock at the same time, so the vector needs a mutex of its
		// own.
		auto note = [&](char c) { std::lock_guard<std::mutex> g(orderMutex); order.push_back(c); };
		lock.BeginWrite();
		std::thread writer([&] {
			lock.BeginWrite();
			note('W');
			std::this_thread::sleep_for(10ms);
			lock.EndWrite();
		});
		ASSERT_TRUE(WaitForLockState([&] { return lock.HasWaitingWriters(); }));
		std::vector<std::thread> readers;
		for (int i = 0; i < 3; ++i)
			readers.emplace_back([&] { lock.BeginRead(); note('R'); lock.EndRead(); });
		std::this_thread::sleep_for(20ms);
		lock.EndWrite();
		writer.join();
		for (std::thread& t : readers)
			t.join();
		ASSERT_EQ(order.size(), 4u);
		// The three readers may finish in any order, so only the first slot is fixed.
		EXPECT_EQ(order[0], 'W');
	}

	TEST(BlockReadWriteLock, ScopedWriteUnlockReleasesAllLevelsAndRestores)
	{
		BlockReadWriteLock lock;
		{
			// a thread without the write lock: nothing changes
			Scoped_WriteUnlock none(lock);
			EXPECT_FALSE(lock.HasWriterLock());
		}
		EXPECT_FALSE(lock.HasWriterLock());
		lock.BeginWrite();
		lock.BeginWrite();
		lock.BeginWrite();
		{
			// All three levels have to go. With even one left, the reader below would block and
			// its join would never return.
			Scoped_WriteUnlock unlock(lock);
			EXPECT_FALSE(lock.HasWriterLock());
			// a worker can read now and be joined
			std::thread reader([&] { Scoped_ReadLock r(lock); });
			reader.join();
		}
		EXPECT_TRUE(lock.IsCurrentThreadHasWriterLock());
		EXPECT_EQ(lock.GetWritelockRecursiveDepth(), 3);
		lock.EndWrite();
		lock.EndWrite();
		lock.EndWrite();
	}

	TEST(BlockReadWriteLock, ScopedReadLockYieldsToWaitingWriter)
	{
		BlockReadWriteLock lock;
		std::atomic<bool> writerDone{ false };
		Scoped_ReadLock reader(lock);
		std::thread writer([&] { Scoped_WriteLock w(lock); writerDone = true; });
		ASSERT_TRUE(WaitForLockState([&] { return lock.HasWaitingWritersAndSingleReader(); }));
		reader.unlock();
		// The writer was queued before the unlock, so this lock call has to wait until the writer
		// has finished and set writerDone.
		reader.lock();
		EXPECT_TRUE(writerDone.load());
		EXPECT_TRUE(reader.owns_lock());
		writer.join();
	}
}
