#include "util/mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <dlfcn.h>
#include <pthread.h>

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
// The mutex under watch and what destroying its pthread mutex returned.
std::atomic<const char*> g_watched{nullptr};
std::atomic<int> g_destroyResult{-1};
} // namespace

// Stands in for the C library's function in this test program: forwards to it
// and records the result for the watched mutex. The C library refuses to
// destroy a held mutex (EBUSY), so 0 shows the holds were released first.
extern "C" int pthread_mutex_destroy(pthread_mutex_t* m)
{
    using DestroyFn = int (*)(pthread_mutex_t*);
    static const DestroyFn real = reinterpret_cast<DestroyFn>(dlsym(RTLD_NEXT, "pthread_mutex_destroy"));
    const int result = real(m);
    const char* watched = g_watched.load();
    const char* p = reinterpret_cast<const char*>(m);
    if (watched && p >= watched && p < watched + sizeof(mutex))
        g_destroyResult = result;
    return result;
}

TEST(MutexTest, DestroyingWhileHeldReleasesTheHolds)
{
    for (int holds : {0, 1, 3})
    {
        SCOPED_TRACE(holds);
        auto* m = new mutex();
        for (int i = 0; i < holds; ++i)
            m->lock();
        g_destroyResult = -1;
        g_watched = reinterpret_cast<const char*>(m);
        delete m;
        g_watched = nullptr;
        EXPECT_EQ(g_destroyResult.load(), 0);
    }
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
