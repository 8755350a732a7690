/*
 * Checks both reference-counting bases under boost::intrusive_ptr, with g_deleted counting
 * destructor runs. Each test sets it to 0 before creating objects.
 */
#include "util/IntrusivePtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace KelmEngine;

namespace
{
    // Atomic because the last reference to a Shared may be dropped on any thread.
    std::atomic<int> g_deleted{0};

    struct Shared : intrusive_ptr_thread_safe_base
    {
        ~Shared() override { ++g_deleted; }
    };
    struct Single : intrusive_ptr_single_thread_base
    {
        ~Single() override { ++g_deleted; }
    };
}

TEST(IntrusivePtrTest, SingleThreadCount)
{
    g_deleted = 0;
    {
        boost::intrusive_ptr<Single> a(new Single());
        EXPECT_EQ(a->GetRefCount(), 1);
        boost::intrusive_ptr<Single> b = a;
        EXPECT_EQ(a->GetRefCount(), 2);
    }
    EXPECT_EQ(g_deleted.load(), 1);
}

TEST(IntrusivePtrTest, ThreadSafeReleaseDeletesExactlyOnce)
{
    for (int round = 0; round < 200; ++round)
    {
        g_deleted = 0;
        boost::intrusive_ptr<Shared> a(new Shared());
        boost::intrusive_ptr<Shared> b = a;
        // Moving leaves a and b empty, so the two threads hold the only references and race to
        // drop the last one. The rounds repeat because the outcome depends on timing.
        std::thread t1([p = std::move(a)]() mutable { p.reset(); });
        std::thread t2([p = std::move(b)]() mutable { p.reset(); });
        t1.join();
        t2.join();
        ASSERT_EQ(g_deleted.load(), 1);
    }
}

TEST(IntrusivePtrTest, ManyThreadsShareReferences)
{
    g_deleted = 0;
    {
        boost::intrusive_ptr<Shared> root(new Shared());
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([root] {
                for (int i = 0; i < 10000; ++i)
                {
                    boost::intrusive_ptr<Shared> copy = root;
                }
            });
        for (auto& t : threads)
            t.join();
        // The threads' copies are gone after the joins, which leaves root; a lost update among the
        // 80000 copies would show here.
        EXPECT_EQ(root->GetRefCount(), 1);
    }
    EXPECT_EQ(g_deleted.load(), 1);
}
