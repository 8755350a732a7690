// Where bound entries run: every form of entry of a main-thread namespace or
// class raises "<Owner>.<entry>: main thread only" on another thread before
// its native code runs, and runs on the main thread; any-thread entries run
// everywhere.
#include "tests/KelmScriptBindings/LuaTestState.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace luabind;

namespace {

int g_calls = 0;

int Count() { return ++g_calls; }
int CountBy(int n) { return g_calls += n; }
int CountText(const std::string& s) { return g_calls += static_cast<int>(s.size()); }
int RawCount(lua_State* L)
{
    lua_pushinteger(L, ++g_calls);
    return 1;
}
const luaL_Reg kRaw[] = {{"raw", &RawCount}, {nullptr, nullptr}};

struct Gauge {
    int level = 0;
    int Bump() { ++g_calls; return ++level; }
    int Level() const { ++g_calls; return level; }
    void SetLevel(int l) { ++g_calls; level = l; }
};
bool SameGauge(const Gauge&, const Gauge&) { ++g_calls; return true; }
// The same class again, declared to run anywhere inside a main-thread namespace.
struct FreeGauge : Gauge {
};

class ThreadPlaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_main_thread(std::this_thread::get_id());
        g_calls = 0;
        module(lua.L)[namespace_("Main", main_thread_only)[
            def("count", &Count),
            def("by", &CountBy), def("by", &CountText),
            functions(kRaw),
            placed(any_thread)[def("anywhere", &Count)],
            class_<Gauge>("Gauge")
                .def(constructor<>())
                .def("Bump", &Gauge::Bump)
                .def("__eq", &SameGauge)
                .property("level", &Gauge::Level, &Gauge::SetLevel),
            class_<FreeGauge>("FreeGauge", any_thread).def(constructor<>()).def("Bump", &FreeGauge::Bump)]];
        module(lua.L)[namespace_("Free", any_thread)[def("count", &Count), placed(main_thread_only)[def("only", &Count)]]];
        ASSERT_EQ("", lua.Run("g = Main.Gauge(); f = Main.FreeGauge()"));
        g_calls = 0;
    }
    LuaTestState lua;
};

TEST_F(ThreadPlaceTest, EveryFormOfMainThreadEntryRefusesAnotherThread)
{
    const struct {
        const char* code;
        const char* error; // "" when the call runs on any thread
    } cases[] = {
        {"Main.count()", "Main.count: main thread only"},       // a plain function's own entry
        {"Main.count(1, 2)", "Main.count: main thread only"},   // checked before the arguments
        {"Main.by(2)", "Main.by: main thread only"},            // overloads
        {"Main.by('abc')", "Main.by: main thread only"},
        {"local f = Main.count; f()", "Main.count: main thread only"}, // the value itself, not the name
        {"Main.raw()", "Main.raw: main thread only"},           // a plain lua_CFunction
        {"Main.Gauge()", "Main.Gauge: main thread only"},       // a constructor
        {"g:Bump()", "Gauge.Bump: main thread only"},           // a method
        {"local x = g.level", "Gauge.level: main thread only"}, // a getter
        {"g.level = 3", "Gauge.level: main thread only"},       // a setter
        {"local same = (g == Main.Gauge())", "Main.Gauge: main thread only"},
        {"getmetatable(g).__eq(g, g)", "Gauge.__eq: main thread only"}, // an operator
        {"Main.anywhere()", ""},                                // placed apart
        {"f:Bump()", ""},                                       // a class declared apart
        {"Main.FreeGauge()", ""},
        {"Free.count()", ""},                                   // an any-thread namespace
        {"Free.only()", "Free.only: main thread only"},         // with one entry placed apart
    };
    std::vector<std::string> errors;
    std::thread other([&] {
        for (const auto& c : cases)
            errors.push_back(lua.Run(c.code));
    });
    other.join();
    ASSERT_EQ(errors.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (*cases[i].error == '\0')
            EXPECT_EQ("", errors[i]) << cases[i].code;
        else
            EXPECT_NE(errors[i].find(cases[i].error), std::string::npos) << cases[i].code << ": " << errors[i];
    }
    // the natives that ran: Main.anywhere, f:Bump and Free.count
    EXPECT_EQ(3, g_calls);
    EXPECT_EQ(0, lua.Get<int>("g.level"));
}

TEST_F(ThreadPlaceTest, TheMainThreadRunsEveryEntry)
{
    EXPECT_EQ("", lua.Run("assert(Main.count() == 1 and Main.by(2) == 3 and Main.by('ab') == 5)"
                          "assert(g:Bump() == 1) g.level = 4 assert(g.level == 4) assert(g == Main.Gauge())"
                          "assert(Free.only() and Main.anywhere() and Main.raw())"));
}

} // namespace
