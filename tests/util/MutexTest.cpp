#include "util/mutex.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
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

namespace
{
    // The result of the last pthread_mutex_destroy in this process: the test
    // binary's definition takes the place of the C library's and forwards to it.
    std::atomic<int> g_lastDestroyResult{-1};
}

extern "C" int pthread_mutex_destroy(pthread_mutex_t* m)
{
    using Destroy = int (*)(pthread_mutex_t*);
    static const Destroy s_real = reinterpret_cast<Destroy>(dlsym(RTLD_NEXT, "pthread_mutex_destroy"));
    const int result = s_real(m);
    g_lastDestroyResult = result;
    return result;
}

TEST(MutexTest, DestroyingWhileHeldReleasesTheHolds)
{
    auto* m = new mutex();
    m->lock();
    m->lock();
    g_lastDestroyResult = -1;
    delete m;
    // a mutex still held would be refused with EBUSY
    EXPECT_EQ(0, g_lastDestroyResult.load());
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
