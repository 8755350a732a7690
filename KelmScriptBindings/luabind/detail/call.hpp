#pragma once

// Bound functions and their overloads.
//
// Every name bound in a table is one Lua C closure whose upvalue is a
// function_object (a userdata with __gc) holding the overloads registered
// under that name. A call picks, among the overloads taking as many Lua
// arguments as were passed, the one whose converters accept every argument
// with the lowest total score (first registered wins a tie); when none fits
// it raises "No matching overload found for '<name>'" with the argument types
// and the candidates. The call path allocates nothing on the C++ heap.
// A name bound in a main-thread namespace or class (thread_place.hpp) first
// compares the calling thread with the main thread.

#include "KelmScriptBindings/luabind/default_converter.hpp"
#include "KelmScriptBindings/luabind/detail/stack_count.hpp"
#include "KelmScriptBindings/luabind/lua_include.hpp"
#include "KelmScriptBindings/luabind/policy.hpp"
#include "KelmScriptBindings/luabind/thread_place.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace luabind::detail {

// What match() learnt about the arguments that invoke() reuses (the
// instance found for a class argument), so that no argument is looked at
// twice.
struct call_context {
    static constexpr std::size_t slots = 16;
    void* cache[slots];
};

class overload_base {
public:
    explicit overload_base(int arity) : m_arity(arity) {}
    virtual ~overload_base() = default;

    int arity() const noexcept { return m_arity; }
    // match(), invoke() and call() are made with exactly arity() arguments
    // on the stack.
    // Score of the arguments at 1..arity, or -1 when one does not fit.
    virtual int match(lua_State* L, call_context& ctx) const = 0;
    // Runs the native with the arguments that the last match() of this
    // overload accepted; returns the number of results on the stack. May throw.
    virtual int invoke(lua_State* L, int nargs, const call_context& ctx) const = 0;
    // match() then invoke() in one call, for a name with a single overload:
    // the number of results, or no_match when an argument does not fit.
    static constexpr int no_match = -2;
    virtual int call(lua_State* L, int nargs) const = 0;
    // Appends "(type, type, ...)" for messages.
    virtual void signature(lua_State* L, std::string& out) const = 0;
    // The types of the Lua arguments, in order, and of the results: the
    // native's own result, then its out-values. A native without a result
    // that takes the Lua state (or an argument that carries it) returns what
    // it pushes, described as "...".
    // Class names are those the classes have in L.
    virtual void describe(lua_State* L, std::vector<std::string>& arguments,
                          std::vector<std::string>& results) const = 0;
    // The C function of a name bound to this overload alone: it calls this
    // overload without looking at others and without a virtual call; with
    // main_thread_only, it raises off the main thread first.
    virtual lua_CFunction single_entry(bool main_thread_only) const = 0;

    std::unique_ptr<overload_base> next;

private:
    int m_arity;
};

struct function_object {
    std::string name;                      // qualified name for messages
    std::unique_ptr<overload_base> first;
    overload_base* last = nullptr;
    bool drop_first = false;               // constructors: argument 1 is the class table
    thread_place place = thread_place::any_thread;

    // The general entry: picks among the overloads (and reports a mismatch).
    static int entry(lua_State* L);
    // For a single overload's entry: pushes the message of a native
    // exception being handled; the caller then raises it with lua_error.
    // Rethrows a Lua error that is unwinding through the call.
    static void push_exception(lua_State* L);
};

// Binds `ov` under `name` in the table at `table_index`, as a new function or
// as one more overload of a function bound there before. A name with a
// main-thread overload is main thread only as a whole.
void add_overload(lua_State* L, int table_index, const char* name, const std::string& qualified,
                  std::unique_ptr<overload_base> ov, bool drop_first = false,
                  thread_place place = thread_place::any_thread);

// Raises "<where><entry>: main thread only"; `entry` is "<Namespace>.<name>".
[[noreturn]] int raise_main_thread_only(lua_State* L, const char* entry);
// The same for the bound function fo, named after its owner and name.
[[noreturn]] int raise_main_thread_only(lua_State* L, const function_object& fo);

// Creates the registry entries of bound functions (done by luabind::open).
void ensure_function_metatable(lua_State* L);

// Guards the static entries of plain native functions (bindings are made on
// the threads of several states).
std::mutex& fixed_entry_mutex();

// ---- signatures ------------------------------------------------------------

template <class... T>
struct type_list {};

template <class F>
struct signature_of;
template <class R, class... A>
struct signature_of<R (*)(A...)> {
    using type = type_list<R, A...>;
};
template <class R, class... A>
struct signature_of<R (*)(A...) noexcept> {
    using type = type_list<R, A...>;
};
template <class R, class C, class... A>
struct signature_of<R (C::*)(A...)> {
    using type = type_list<R, C&, A...>;
};
template <class R, class C, class... A>
struct signature_of<R (C::*)(A...) noexcept> {
    using type = type_list<R, C&, A...>;
};
template <class R, class C, class... A>
struct signature_of<R (C::*)(A...) const> {
    using type = type_list<R, const C&, A...>;
};
template <class R, class C, class... A>
struct signature_of<R (C::*)(A...) const noexcept> {
    using type = type_list<R, const C&, A...>;
};

template <class L>
struct drop_self;
template <class R, class Self, class... A>
struct drop_self<type_list<R, Self, A...>> {
    using type = type_list<R, A...>;
};

// Function objects (lambdas) use the signature of their call operator.
template <class F>
    requires requires { &F::operator(); }
struct signature_of<F> {
    using type = typename drop_self<typename signature_of<decltype(&F::operator())>::type>::type;
};

template <class F>
using signature_t = typename signature_of<std::decay_t<F>>::type;

// Replaces the object parameter of a member function with T (for members
// inherited from a base class).
template <class T, class L>
struct rebind_self {
    using type = L;
};
template <class T, class R, class Self, class... A>
    requires std::is_base_of_v<std::remove_cvref_t<Self>, T>
struct rebind_self<T, type_list<R, Self, A...>> {
    using type = type_list<R, std::conditional_t<std::is_const_v<std::remove_reference_t<Self>>, const T&, T&>, A...>;
};

// ---- the overload ----------------------------------------------------------

template <class P>
constexpr bool is_state_param = std::is_same_v<std::remove_cv_t<P>, lua_State*>;
// A parameter whose converter declares `reaches_state` hands the native the
// caller's Lua state with the argument: a native without a result may push
// its results through it, so it is described like one that takes the state.
template <class P>
constexpr bool reaches_state = requires { converter_for<P>::reaches_state; };
// A converter declaring `in_place` reads its argument where it lies and
// pushes nothing while it matches or converts.
template <class P>
constexpr bool reads_in_place = requires { converter_for<P>::in_place; };

// Storage of a pure out-value parameter (T* or T&).
template <class P>
using out_value_t = std::remove_cvref_t<std::conditional_t<std::is_pointer_v<P>, std::remove_pointer_t<P>, P>>;

struct no_storage {};

template <class Fn, class Policies, class Sig>
class overload;

template <class Fn, class Policies, class R, class... P>
class overload<Fn, Policies, type_list<R, P...>> final : public overload_base {
    static constexpr std::size_t N = sizeof...(P);
    using params = std::tuple<P...>;
    template <std::size_t I>
    using param_t = std::tuple_element_t<I, params>;

    template <std::size_t I>
    static constexpr bool is_out = Policies::template is_out<static_cast<int>(I) + 1>;
    template <std::size_t I>
    static constexpr bool takes_lua = !is_out<I> && !is_state_param<param_t<I>>;

    // Lua stack index of each parameter (0 for those without one).
    template <std::size_t... I>
    static constexpr auto make_indices(std::index_sequence<I...>)
    {
        std::array<int, N + 1> idx{};
        int next = 1;
        ((idx[I] = takes_lua<I> ? next++ : 0), ...);
        idx[N] = next - 1;
        return idx;
    }
    static constexpr auto indices = make_indices(std::index_sequence_for<P...>{});
    static constexpr int lua_arity = indices[N];

    // The overload is only matched and run with exactly lua_arity arguments
    // on the stack. When every argument's converter reads in place, argument
    // i is reached at index i - lua_arity - 1, from the top: LuaJIT finds
    // such a slot without the bounds test a positive index takes.
    template <std::size_t... I>
    static constexpr bool all_in_place(std::index_sequence<I...>)
    {
        return ((!takes_lua<I> || reads_in_place<param_t<I>>) && ...);
    }
    static constexpr int index_shift = all_in_place(std::index_sequence_for<P...>{}) ? -(lua_arity + 1) : 0;
    template <std::size_t I>
    static constexpr int stack_index = indices[I] + index_shift;

    template <std::size_t I>
    using storage_t = std::conditional_t<is_out<I>, out_value_t<param_t<I>>, no_storage>;

public:
    explicit overload(Fn fn) : overload_base(lua_arity), m_fn(std::move(fn)) {}

    int match(lua_State* L, call_context& ctx) const override
    {
        return match_all(L, ctx, std::index_sequence_for<P...>{});
    }

    int invoke(lua_State* L, int nargs, const call_context& ctx) const override
    {
        return invoke_all(L, nargs, ctx, std::index_sequence_for<P...>{});
    }

    int call(lua_State* L, int nargs) const override
    {
        call_context ctx;
        if (match_all(L, ctx, std::index_sequence_for<P...>{}) < 0)
            return no_match;
        return invoke_all(L, nargs, ctx, std::index_sequence_for<P...>{});
    }

    lua_CFunction single_entry(bool main_thread_only) const override
    {
        if constexpr (fixed_entries > 0) {
            if (lua_CFunction f = fixed_entry(m_fn, main_thread_only))
                return f;
        }
        return main_thread_only ? &overload::entry_single<true> : &overload::entry_single<false>;
    }

    // The closure's upvalue 1 is the function_object whose only overload is
    // this one. A call whose arguments do not fit goes to the general entry,
    // which reports the mismatch.
    template <bool MainThreadOnly>
    static int entry_single(lua_State* L)
    {
        const auto* fo = static_cast<const function_object*>(lua_touserdata(L, lua_upvalueindex(1)));
        if constexpr (MainThreadOnly) {
            if (!on_main_thread())
                return raise_main_thread_only(L, *fo);
        }
        const int nargs = stack_count(L);
        if (nargs == lua_arity) {
            const int results = run(L, nargs, static_cast<const overload*>(fo->first.get())->m_fn);
            if (results >= 0)
                return results;
            if (results == -1)
                return lua_error(L);
        }
        return function_object::entry(L);
    }

    // The same for a plain native function that has an entry of its own:
    // the function pointer is read from static storage, so a call reads no
    // upvalue. Only a mismatch goes to the closure's function_object.
    template <std::size_t K, bool MainThreadOnly>
    static int entry_fixed(lua_State* L)
    {
        if constexpr (MainThreadOnly) {
            if (!on_main_thread())
                return function_object::entry(L);
        }
        const int nargs = stack_count(L);
        if (nargs == lua_arity) {
            const int results = run(L, nargs, s_fixed[K]);
            if (results >= 0)
                return results;
            if (results == -1)
                return lua_error(L);
        }
        return function_object::entry(L);
    }

    void signature(lua_State* L, std::string& out) const override
    {
        out += '(';
        bool first = true;
        describe_all(L, out, first, std::index_sequence_for<P...>{});
        out += ')';
    }

    void describe(lua_State* L, std::vector<std::string>& arguments, std::vector<std::string>& results) const override
    {
        describe_lists(L, arguments, results, std::index_sequence_for<P...>{});
    }

private:
    // Plain native functions of this signature get an entry of their own,
    // up to this many different ones per signature (the rest use the
    // upvalue); a function bound again, in any state, reuses its entry.
    static constexpr std::size_t fixed_entries =
        std::is_pointer_v<Fn> && std::is_function_v<std::remove_pointer_t<Fn>> ? 8 : 0;
    static inline Fn s_fixed[fixed_entries > 0 ? fixed_entries : 1]{};
    static inline std::size_t s_fixedCount = 0;

    template <bool MainThreadOnly, std::size_t... K>
    static constexpr std::array<lua_CFunction, sizeof...(K)> make_fixed_table(std::index_sequence<K...>)
    {
        return {&overload::entry_fixed<K, MainThreadOnly>...};
    }

    // The entry of `fn` (given one on first use), or null when all are taken.
    static lua_CFunction fixed_entry(Fn fn, bool main_thread_only)
    {
        static constexpr auto table = make_fixed_table<false>(std::make_index_sequence<fixed_entries>{});
        static constexpr auto checked = make_fixed_table<true>(std::make_index_sequence<fixed_entries>{});
        std::lock_guard<std::mutex> lock(fixed_entry_mutex());
        std::size_t k = 0;
        while (k < s_fixedCount && s_fixed[k] != fn)
            ++k;
        if (k == s_fixedCount) {
            if (s_fixedCount == fixed_entries)
                return nullptr;
            s_fixed[s_fixedCount++] = fn;
        }
        return main_thread_only ? checked[k] : table[k];
    }

    // match() then the native: the number of results, no_match, or -1 with
    // the message of a native exception on the stack.
    static int run(lua_State* L, int nargs, const Fn& fn)
    {
        try {
            call_context ctx;
            if (match_all(L, ctx, std::index_sequence_for<P...>{}) < 0)
                return no_match;
            return invoke_with(fn, L, nargs, ctx, std::index_sequence_for<P...>{});
        } catch (...) {
            function_object::push_exception(L);
            return -1;
        }
    }

    // Converters may take a per-call slot: match(L, index, void*& slot) and
    // from(L, index, void* slot).
    template <std::size_t I>
    static constexpr bool uses_cache = I < call_context::slots && requires(lua_State* L, void*& slot) {
        converter_for<param_t<I>>::match(L, 1, slot);
    };

    template <std::size_t... I>
    static int match_all([[maybe_unused]] lua_State* L, [[maybe_unused]] call_context& ctx, std::index_sequence<I...>)
    {
        int total = 0;
        const bool ok = (match_one<I>(L, ctx, total) && ...);
        return ok ? total : -1;
    }

    template <std::size_t I>
    static bool match_one(lua_State* L, call_context& ctx, int& total)
    {
        if constexpr (!takes_lua<I>) {
            return true;
        } else {
            int s;
            if constexpr (uses_cache<I>)
                s = converter_for<param_t<I>>::match(L, stack_index<I>, ctx.cache[I]);
            else
                s = converter_for<param_t<I>>::match(L, stack_index<I>);
            total += s;
            return s >= 0;
        }
    }

    template <std::size_t I>
    static void describe_one(lua_State* L, std::string& out, bool& first)
    {
        if constexpr (takes_lua<I>) {
            if (!first)
                out += ", ";
            first = false;
            out += converter_type_name<converter_for<param_t<I>>>(L);
        }
    }
    template <std::size_t... I>
    static void describe_all([[maybe_unused]] lua_State* L, [[maybe_unused]] std::string& out,
                             [[maybe_unused]] bool& first, std::index_sequence<I...>)
    {
        (describe_one<I>(L, out, first), ...);
    }

    template <std::size_t... I>
    static void describe_lists([[maybe_unused]] lua_State* L, [[maybe_unused]] std::vector<std::string>& arguments,
                               std::vector<std::string>& results, std::index_sequence<I...>)
    {
        (describe_argument<I>(L, arguments), ...);
        if constexpr (!std::is_void_v<R>)
            results.push_back(converter_type_name<converter_for<R>>(L));
        else if constexpr (((is_state_param<P> || reaches_state<P>) || ...))
            results.push_back("...");
        (describe_out<I>(L, results), ...);
    }
    template <std::size_t I>
    static void describe_argument(lua_State* L, std::vector<std::string>& arguments)
    {
        if constexpr (takes_lua<I>)
            arguments.push_back(converter_type_name<converter_for<param_t<I>>>(L));
    }
    template <std::size_t I>
    static void describe_out(lua_State* L, std::vector<std::string>& results)
    {
        if constexpr (is_out<I>)
            results.push_back(converter_type_name<converter_for<out_value_t<param_t<I>>>>(L));
    }

    template <std::size_t I, class Storage>
    static decltype(auto) argument(lua_State* L, const call_context& ctx, Storage& storage)
    {
        if constexpr (is_state_param<param_t<I>>) {
            return L;
        } else if constexpr (is_out<I>) {
            if constexpr (std::is_pointer_v<param_t<I>>)
                return &std::get<I>(storage);
            else
                return static_cast<param_t<I>>(std::get<I>(storage));
        } else if constexpr (uses_cache<I>) {
            return converter_for<param_t<I>>::from(L, stack_index<I>, ctx.cache[I]);
        } else {
            return converter_for<param_t<I>>::from(L, stack_index<I>);
        }
    }

    template <std::size_t I, class Storage>
    static int push_out(lua_State* L, const Storage& storage)
    {
        if constexpr (is_out<I>) {
            converter_for<out_value_t<param_t<I>>>::to(L, std::get<I>(storage));
            return 1;
        } else {
            return 0;
        }
    }

    template <class Result>
    static void push_result(lua_State* L, Result&& r)
    {
        converter_for<R>::to(L, std::forward<Result>(r));
    }

    template <std::size_t... I>
    int invoke_all(lua_State* L, int nargs, const call_context& ctx, std::index_sequence<I...> seq) const
    {
        return invoke_with(m_fn, L, nargs, ctx, seq);
    }

    template <std::size_t... I>
    static int invoke_with(const Fn& fn, lua_State* L, int nargs, [[maybe_unused]] const call_context& ctx,
                           std::index_sequence<I...>)
    {
        std::tuple<storage_t<I>...> storage{};
        int results;
        if constexpr (std::is_void_v<R>) {
            std::invoke(fn, argument<I>(L, ctx, storage)...);
            // A function without a result returns what it left above its arguments.
            results = stack_count(L) - nargs;
        } else {
            push_result(L, std::invoke(fn, argument<I>(L, ctx, storage)...));
            results = 1;
        }
        return results + (0 + ... + push_out<I>(L, storage));
    }

    Fn m_fn;
};

template <class Fn, class Policies, class Sig>
std::unique_ptr<overload_base> make_overload(Fn fn)
{
    return std::make_unique<overload<Fn, Policies, Sig>>(std::move(fn));
}

template <class... P>
using policies_t = typename join_policies<P...>::type;

} // namespace luabind::detail
