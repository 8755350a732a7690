#include "io/BlockReadWriteLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace KelmEngine;

namespace
{
	TEST(BlockReadWriteLock, WriterReentersAndReads)
	{
		BlockReadWriteLock lock;
		lock.BeginWrite();
		lock.BeginWrite();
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
			guard.unlock();
		}
		lock.BeginWrite();
		lock.EndWrite();
	}
}
