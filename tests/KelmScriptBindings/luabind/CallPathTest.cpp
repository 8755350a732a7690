// The call path of bound functions makes no C++ heap allocation: counted by
// replacing the global operator new of this test program.

#include "tests/KelmScriptBindings/LuaTestState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> g_news{0};
}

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

namespace {

using namespace luabind;

struct Counter {
    double total = 0;
    double Add(double a, double b) { return total += a + b; }
    bool Flag(bool b, const char* text, const object& any) const { return b && text && any.is_valid(); }
};

TEST(BindingCallPathTest, BoundCallsMakeNoHeapAllocation)
{
    LuaTestState lua;
    module(lua.L)[namespace_("Ns")[
        class_<Counter>("Counter").def(constructor<>()).def("Add", &Counter::Add).def("Flag", &Counter::Flag),
        def("pair", [](int x, int* a, int* b) { *a = x; *b = -x; }, pure_out_value(_2) + pure_out_value(_3)),
        def("read", [](const Counter& c) { return c.total; })]];
    ASSERT_EQ(lua.Run(R"(
        c = Ns.Counter()
        function work(n)
            local s = 0
            for i = 1, n do
                s = s + c:Add(i, 1) + Ns.read(c)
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
