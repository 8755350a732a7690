/*
 * Checks that a registration_observer hears of every namespace, class, member and function as
 * module binds them, with their argument and result types. Recorder turns each callback into one
 * line of text, and Describe adds the signature by asking the overload itself. ObserverGuard sets
 * the observer for one scope, so bindings made outside it go unrecorded. The first test compares
 * the recorded lines in order and then runs a script against the same bindings; the second shows
 * that binding works with no observer set.
 */
#include "KelmScriptBindings/luabind/observer.hpp"
#include "tests/KelmScriptBindings/LuaTestState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace luabind;

namespace {

struct Counter {
    int value = 0;
    int Get() const { return value; }
    void Set(int v) { value = v; }
    bool Split(int at, int& left, std::string* right) const
    {
        left = at;
        *right = "rest";
        return true;
    }
};

bool SameCounter(const Counter& a, const Counter& b) { return a.value == b.value; }
Counter* Find(const char*) { return nullptr; }
// Returns void but leaves a value on the stack, so its results can't be known from the signature
// and are described as "...".
void Pushes(lua_State* L, int n) { lua_pushnumber(L, n); }
void Nothing(double) {}

// Records what it is told as one line per call, arguments and results
// described when told (every class used is bound before it is used here).
class Recorder final : public registration_observer {
public:
    std::vector<std::string> lines;

    void bound_namespace(lua_State*, const std::string& qualified, thread_place) override
    {
        lines.push_back("namespace " + qualified);
    }
    void bound_function(lua_State* L, const std::string& owner, const std::string& name,
                        const detail::overload_base& overload, thread_place) override
    {
        lines.push_back("function " + owner + "." + name + Describe(L, overload));
    }
    void bound_class(lua_State*, const std::string& owner, const std::string& name, const void* key,
                     thread_place) override
    {
        // The key identifies the C++ class apart from its script name, so a match with
        // key_of<Counter> adds the suffix.
        lines.push_back("class " + owner + "." + name + (key == detail::key_of<Counter>() ? " (Counter)" : ""));
    }
    void bound_member(lua_State* L, const void* key, member_kind kind, const std::string& name,
                      const detail::overload_base& overload) override
    {
        // kind is used as the index, so the order here has to follow the values of member_kind.
        static const char* const kinds[] = {"method", "metamethod", "getter", "setter", "constructor"};
        lines.push_back(std::string(kinds[static_cast<int>(kind)]) + " " + name + Describe(L, overload));
    }

private:
    // Gives text such as " (Counter, number) -> boolean number string". A function without results
    // ends in a bare "->".
    static std::string Describe(lua_State* L, const detail::overload_base& overload)
    {
        std::vector<std::string> arguments, results;
        overload.describe(L, arguments, results);
        std::string text = " (";
        for (std::size_t i = 0; i < arguments.size(); ++i)
            text += (i ? ", " : "") + arguments[i];
        text += ") ->";
        for (const std::string& r : results)
            text += " " + r;
        return text;
    }
};

// Clears the observer on every way out of the scope, so no pointer to a destroyed Recorder stays
// behind. It sets null and does not restore an earlier observer, so a nested guard would switch
// off the outer one.
struct ObserverGuard {
    explicit ObserverGuard(registration_observer* o) { set_registration_observer(o); }
    ~ObserverGuard() { set_registration_observer(nullptr); }
};

TEST(RegistrationObserver, IsToldEveryBindingWithItsArgumentAndResultTypes)
{
    LuaTestState s;
    Recorder recorder;
    {
        // Declared after recorder and closed before the script runs, so only the registration
        // itself is observed.
        ObserverGuard guard(&recorder);
        module(s.L)[namespace_("Shop")[class_<Counter>("Counter")
                                           .def(constructor<>())
                                           .def("Get", &Counter::Get)
                                           .def("Split", &Counter::Split, pure_out_value(_3) + pure_out_value(_4))
                                           .def("__eq", &SameCounter)
                                           .property("value", &Counter::Get, &Counter::Set)
                                           .property("current", &Counter::Get),
                                       def("Find", &Find), def("Find", &Nothing), def("Pushes", &Pushes)]];
    }
    // The order matters: a namespace and a class come before their contents, and the constructor
    // comes after the other members although it is declared first. Each overload has its own line,
    // and a property without a setter gives only a getter. Split's placeholders are _3 and _4
    // because the object itself counts as the first argument.
    const std::vector<std::string> expected = {
        "namespace Shop",
        "class Shop.Counter (Counter)",
        "method Get (Counter) -> number",
        "method Split (Counter, number) -> boolean number string",
        "metamethod __eq (Counter, Counter) -> boolean",
        "getter value (Counter) -> number",
        "setter value (Counter, number) ->",
        "getter current (Counter) -> number",
        "constructor Counter () -> ...",
        "function Shop.Find (string) -> Counter",
        "function Shop.Find (number) ->",
        "function Shop.Pushes (number) -> ...",
    };
    EXPECT_EQ(recorder.lines, expected);
    // What was told is what scripts got.
    EXPECT_EQ(s.Run("local c = Shop.Counter() c.value = 3 assert(c:Get() == 3 and c.current == 3)"
                    "assert(Shop.Pushes(7) == 7 and Shop.Find('x') == nil)"),
              "");
}

TEST(RegistrationObserver, NoneSetTellsNothingAndBindsAsBefore)
{
    LuaTestState s;
    Recorder recorder;
    { ObserverGuard guard(&recorder); }
    // The guard above has already set and cleared the observer, so this binding has to succeed
    // without adding a line.
    module(s.L)[def("Pushes", &Pushes)];
    EXPECT_TRUE(recorder.lines.empty());
    EXPECT_EQ(s.Run("assert(Pushes(2) == 2)"), "");
}

} // namespace
