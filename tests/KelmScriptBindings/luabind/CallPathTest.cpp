// The call path of bound functions makes no C++ heap allocation: counted by
// replacing the global operator new of this test program (not under
// ThreadSanitizer, whose run-time library defines it).

#include "tests/KelmScriptBindings/LuaTestState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KELM_NEW_IS_THE_SANITIZERS 1
#endif
#endif

namespace {
std::atomic<long> g_news{0};
}

#ifndef KELM_NEW_IS_THE_SANITIZERS
// The replacements pair malloc with free; GCC cannot see that through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    g_news.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace {

using namespace luabind;

struct Counter {
    double total = 0;
    double Add(double a, double b) { return total += a + b; }
    bool Flag(bool b, const char* text, const object& any) const { return b && text && any.is_valid(); }
};

double Twice(double x) { return 2 * x; }

TEST(BindingCallPathTest, BoundCallsMakeNoHeapAllocation)
{
#ifdef KELM_NEW_IS_THE_SANITIZERS
    GTEST_SKIP() << "operator new belongs to ThreadSanitizer here: nothing counts allocations";
#endif
    LuaTestState lua;
    set_main_thread(std::this_thread::get_id());
    module(lua.L)[namespace_("Ns")[
        class_<Counter>("Counter").def(constructor<>()).def("Add", &Counter::Add).def("Flag", &Counter::Flag),
        def("pair", [](int x, int* a, int* b) { *a = x; *b = -x; }, pure_out_value(_2) + pure_out_value(_3)),
        def("read", [](const Counter& c) { return c.total; })]];
    // entries that test the thread first allocate nothing either
    module(lua.L)[namespace_("OnMain", main_thread_only)[def("twice", &Twice), def("read", [](const Counter& c) { return c.total; })]];
    ASSERT_EQ(lua.Run(R"(
        c = Ns.Counter()
        function work(n)
            local s = 0
            for i = 1, n do
                s = s + c:Add(i, 1) + Ns.read(c) + OnMain.twice(i) + OnMain.read(c)
                local a, b = Ns.pair(i)
                if c:Flag(true, 'x', c) then s = s + a + b end
            end
            return s
        end
        work(10)
    )"),
              "");
    const long before = g_news.load();
    ASSERT_EQ(lua.Run("work(1000)"), "");
    EXPECT_EQ(g_news.load() - before, 0);
}

} // namespace
