#include "util/mutex.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using KelmEngine::mutex;

TEST(MutexTest, RecursiveAndExclusive)
{
    mutex m;
    std::lock_guard<mutex> outer(m);
    {
        std::lock_guard<mutex> inner(m);
        bool otherGotIt = true;
        std::thread t([&] { otherGotIt = m.try_lock(); });
        t.join();
        EXPECT_FALSE(otherGotIt);
    }
}

TEST(MutexTest, DestroyingWhileHeldReleasesTheHolds)
{
    auto* m = new mutex();
    m->lock();
    m->lock();
    delete m; // must not abort or leak a held lock
    SUCCEED();
}

TEST(MutexTest, CountsAcrossThreads)
{
    mutex m;
    int counter = 0;
    std::thread a([&] { for (int i = 0; i < 100000; ++i) { std::lock_guard<mutex> g(m); ++counter; } });
    std::thread b([&] { for (int i = 0; i < 100000; ++i) { KelmEngine::scoped_lock g(m); ++counter; } });
    a.join();
    b.join();
    EXPECT_EQ(counter, 200000);
}
