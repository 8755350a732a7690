/*
 * Binds small C++ classes into a Lua state and checks how Lua creates, calls, compares, copies and
 * destroys their objects. RegisterHandle sets up the bindings, and scripts then run through
 * LuaTestState, whose Run gives an empty string on success and the error text otherwise. Handle
 * counts its live objects in g_alive, and the fixture compares that count before the state is made
 * and after it is closed, so a leaked or twice destroyed handle fails the test that caused it. The
 * last test uses the same bindings from several threads, with a state for each.
 */
#include "tests/KelmScriptBindings/LuaTestState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace luabind;

namespace {

// Atomic because the thread test creates and destroys handles on several threads at once.
std::atomic<int> g_alive{0};

// A plain value-type handle, like the engine's script handles.
struct Handle {
    Handle() { ++g_alive; }
    explicit Handle(int v) : value(v) { ++g_alive; }
    // Copies must be counted too, or destroying them would push the count below the baseline.
    // Declaring this constructor also suppresses the implicit move, so a moved handle is copied
    // and counted.
    Handle(const Handle& o) : value(o.value), name(o.name) { ++g_alive; }
    ~Handle() { --g_alive; }

    bool IsValid() const { return value != 0; }
    int Get() const { return value; }
    void Set(int v) { value = v; }
    double Add(double a, double b) const { return a + b + value; }
    void Reset() { value = 0; }
    // The value becomes the text's length, which lets a test see which overload ran: 'abc' gives
    // 3, the call without arguments gives 0.
    void Reset(const std::string& text) { name = text; value = static_cast<int>(text.size()); }

    int value = 0;
    std::string name;
};

bool Equals(const Handle& a, const Handle& b) { return a.value == b.value; }
std::string ToText(const Handle& h) { return "Handle(" + std::to_string(h.value) + ")"; }

// A second bound class, used to show that an object of the wrong class is refused and that a
// def_readonly field cannot be written.
struct Other {
    int x = 1;
};

// Asks for 32-byte alignment, more than a general allocator has to give, so the binding must place
// the object itself for Aligned to hold.
struct alignas(32) Wide {
    double lanes[4] = {1, 2, 3, 4};
    bool Aligned() const { return reinterpret_cast<std::uintptr_t>(this) % 32 == 0; }
};

// Lives outside Lua for the whole program. It is counted in g_alive before any test starts, so it
// is part of the fixture's baseline.
Handle g_shared(99);

// May be called more than once on the same state. The casts pick one of the two Reset overloads,
// and both are bound under one name so that the arguments decide. The property "valid" has a
// getter only, which makes it read-only.
void RegisterHandle(lua_State* L)
{
    module(L)[namespace_("QEL")[
        class_<Handle>("Handle")
            .def(constructor<>())
            .def(constructor<int>())
            .def("IsValid", &Handle::IsValid)
            .def("Get", &Handle::Get)
            .def("Set", &Handle::Set)
            .def("Add", &Handle::Add)
            .def("Reset", static_cast<void (Handle::*)()>(&Handle::Reset))
            .def("Reset", static_cast<void (Handle::*)(const std::string&)>(&Handle::Reset))
            .def("__eq", &Equals)
            .def("__tostring", &ToText)
            .property("value", &Handle::Get, &Handle::Set)
            .property("valid", &Handle::IsValid)
            .def_readwrite("name", &Handle::name),
        class_<Other>("Other").def(constructor<>()).def_readonly("x", &Other::x),
        class_<Wide>("Wide").def(constructor<>()).def("Aligned", &Wide::Aligned),
        def("Make", [](int v) { return Handle(v); }),
        def("Read", [](const Handle& h) { return h.value; }),
        def("Bump", [](Handle& h) { ++h.value; }),
        def("Shared", []() { return &g_shared; }),
        def("IsNull", [](const Handle* h) { return h == nullptr; })]];
}

class BindingClassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken before the state exists, so that handles made during registration or by scripts
        // are all measured against it.
        baseline = g_alive;
        lua = std::make_unique<LuaTestState>();
        RegisterHandle(lua->L);
    }
    void TearDown() override
    {
        // The state must be closed before the comparison, since handles still held in globals are
        // destroyed only then.
        lua.reset();
        // Closing the state collects every handle Lua still owned.
        EXPECT_EQ(g_alive, baseline);
    }

    int baseline = 0;
    std::unique_ptr<LuaTestState> lua;
};

TEST_F(BindingClassTest, ConstructorsAndMethods)
{
    EXPECT_EQ(lua->Run("local h = QEL.Handle(); assert(not h:IsValid()); assert(h:Get() == 0)"), "");
    EXPECT_EQ(lua->Get<int>("QEL.Handle(5):Get()"), 5);
    // Handle(1) adds its own value: 2 + 0.5 + 1 = 3.5.
    EXPECT_EQ(lua->Get<double>("QEL.Handle(1):Add(2, 0.5)"), 3.5);
    EXPECT_EQ(lua->Run("local h = QEL.Handle(5); h:Reset(); assert(h:Get() == 0); h:Reset('abc'); "
                       "assert(h:Get() == 3 and h.name == 'abc')"),
              "");
    EXPECT_EQ(lua->Run("assert(QEL.Wide():Aligned())"), "");
}

TEST_F(BindingClassTest, WrongCallsRaiseBindingErrors)
{
    // The dot call passes no self, so the argument list in the message is empty.
    std::string error = lua->Run("local h = QEL.Handle(); h.Get()");
    EXPECT_NE(error.find("No matching overload found for 'QEL.Handle:Get' with arguments ()"), std::string::npos)
        << error;
    error = lua->Run("QEL.Handle('x')");
    EXPECT_NE(error.find("No matching overload found for 'QEL.Handle' with arguments (string)"), std::string::npos)
        << error;
    // The message also lists the signatures that could have been called.
    EXPECT_NE(error.find("QEL.Handle(number)"), std::string::npos) << error;
    // Another class, a table (even one with a handle's metatable), a foreign
    // userdata and nil are not handles, before and after a first good call.
    EXPECT_EQ(lua->Run("local h = QEL.Handle(1) fake = setmetatable({}, getmetatable(h))"), "");
    EXPECT_EQ(lua->Get<int>("QEL.Read(QEL.Handle(2))"), 2);
    // The number 1 is refused although Handle has a constructor from int: arguments are not
    // converted by way of constructors.
    for (const char* arg : {"QEL.Other()", "{}", "fake", "io.stdout", "nil", "1"}) {
        error = lua->Run(std::string("QEL.Read(") + arg + ")");
        EXPECT_NE(error.find("No matching overload found for 'QEL.Read'"), std::string::npos) << arg << ": " << error;
    }
    EXPECT_NE(lua->Run("QEL.Handle():Set(true)"), "");
}

TEST_F(BindingClassTest, Properties)
{
    // Reading an unknown property gives nil, while writing one, as below, raises an error.
    EXPECT_EQ(lua->Run("local h = QEL.Handle(2); assert(h.value == 2); h.value = 7; assert(h:Get() == 7); "
                       "assert(h.valid == true); h.name = 'n'; assert(h.name == 'n'); assert(h.missing == nil)"),
              "");
    EXPECT_NE(lua->Run("QEL.Handle().valid = false").find("property 'valid' of 'Handle' is read-only"),
              std::string::npos);
    EXPECT_NE(lua->Run("QEL.Handle().nothing = 1").find("'Handle' has no property 'nothing'"), std::string::npos);
    EXPECT_NE(lua->Run("QEL.Other().x = 2").find("read-only"), std::string::npos);
    EXPECT_NE(lua->Run("QEL.Handle().value = 'text'").find("No matching overload"), std::string::npos);
}

TEST_F(BindingClassTest, EqualityAndText)
{
    // These are separate objects, so without the bound __eq the first comparison would be false.
    EXPECT_EQ(lua->Run("assert(QEL.Handle(3) == QEL.Handle(3)); assert(QEL.Handle(3) ~= QEL.Handle(4))"), "");
    EXPECT_EQ(lua->Get<std::string>("tostring(QEL.Handle(8))"), "Handle(8)");
}

TEST_F(BindingClassTest, ValuesReferencesAndPointers)
{
    // By value: a copy owned by Lua; by reference: the Lua-held object itself.
    EXPECT_EQ(lua->Run("local h = QEL.Make(4); QEL.Bump(h); assert(QEL.Read(h) == 5)"), "");
    // A pointer result refers to the native object and is not owned.
    EXPECT_EQ(lua->Run("local s = QEL.Shared(); s:Set(100); assert(QEL.Shared():Get() == 100)"), "");
    EXPECT_EQ(g_shared.value, 100);
    // A collection must leave the native object alone even after Lua has dropped its references to
    // it.
    EXPECT_EQ(lua->Run("collectgarbage('collect')"), "");
    EXPECT_EQ(g_shared.value, 100);
    // Restores the starting value, because the object is shared by all tests in this program.
    g_shared.value = 99;
    EXPECT_EQ(lua->Run("assert(QEL.IsNull(nil) and not QEL.IsNull(QEL.Handle()))"), "");
}

TEST_F(BindingClassTest, CollectedHandlesRunTheirDestructor)
{
    const int before = g_alive;
    EXPECT_EQ(lua->Run("local t = {} for i = 1, 100 do t[i] = QEL.Handle(i) end"), "");
    // The table was local to a finished script, so its 100 handles are unreachable by now and both
    // passes can collect them.
    EXPECT_EQ(lua->Run("collectgarbage('collect'); collectgarbage('collect')"), "");
    EXPECT_EQ(g_alive, before);
    EXPECT_EQ(lua->Run("keep = QEL.Handle(1)"), "");
    EXPECT_EQ(g_alive, before + 1); // released when the state closes (TearDown)
}

TEST_F(BindingClassTest, AValueWhoseDestructorRanIsNoLongerAHandle)
{
    // Runs the finalizer by hand while h is still reachable. The later collection must not destroy
    // the value again, or the count in TearDown would fall below the baseline.
    const std::string error = lua->Run("local h = QEL.Handle(1); getmetatable(h).__gc(h); return h:Get()");
    EXPECT_NE(error.find("No matching overload found for 'QEL.Handle:Get'"), std::string::npos) << error;
}

TEST_F(BindingClassTest, RegisteringAgainKeepsExistingInstances)
{
    // Kept in a global, this handle was made under the first registration and has to pass the type
    // check of functions bound by the second.
    EXPECT_EQ(lua->Run("old = QEL.Handle(6)"), "");
    RegisterHandle(lua->L);
    EXPECT_EQ(lua->Get<int>("QEL.Read(old)"), 6);
    EXPECT_EQ(lua->Get<int>("old:Get()"), 6);
}

} // namespace

namespace {

// Every Lua state registers and calls on its own thread; the layer keeps no
// state shared between Lua states.
TEST(BindingThreadsTest, StatesOnSeveralThreadsWorkIndependently)
{
    // Sized before the threads start and never resized, so each thread writes to its own element
    // without a lock.
    std::vector<std::string> errors(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < errors.size(); ++t) {
        threads.emplace_back([&errors, t] {
            LuaTestState lua;
            RegisterHandle(lua.L);
            // Bump raises each i by one, so the sum is 2001000 + 2000 = 2003000.
            errors[t] = lua.Run("local s = 0 for i = 1, 2000 do local h = QEL.Make(i) QEL.Bump(h) s = s + h:Get() end "
                                "assert(s == 2000 * 2001 / 2 + 2000)");
        });
    }
    // Joining comes first: only then may the main thread read the errors.
    for (std::thread& th : threads)
        th.join();
    for (const std::string& e : errors)
        EXPECT_EQ(e, "");
}

} // namespace
