#pragma once

// Call policies for def(). Parameter positions count from 1; for member
// functions position 1 is the object itself (so the first declared parameter
// is _2).
//
//   pure_out_value(_N): the parameter at N (a T* or T&) takes no Lua
//   argument; it receives a value-initialised T, and after the call T is
//   returned as an extra result, after the function's own result.
// Combine policies with '+': pure_out_value(_2) + pure_out_value(_3).

namespace luabind {

template <int N>
struct placeholder {};

inline constexpr placeholder<1> _1{};
inline constexpr placeholder<2> _2{};
inline constexpr placeholder<3> _3{};
inline constexpr placeholder<4> _4{};
inline constexpr placeholder<5> _5{};
inline constexpr placeholder<6> _6{};
inline constexpr placeholder<7> _7{};
inline constexpr placeholder<8> _8{};
inline constexpr placeholder<9> _9{};

template <int N>
struct pure_out_value_policy {
    static constexpr int index = N;
};

template <class... P>
struct policy_list {
    // Whether the parameter at `position` is a pure out-value.
    template <int Position>
    static constexpr bool is_out = ((P::index == Position) || ...);
};

template <int N>
constexpr policy_list<pure_out_value_policy<N>> pure_out_value(placeholder<N>)
{
    return {};
}

template <class... A, class... B>
constexpr policy_list<A..., B...> operator+(policy_list<A...>, policy_list<B...>)
{
    return {};
}

namespace detail {

template <class... Lists>
struct join_policies;
template <>
struct join_policies<> {
    using type = policy_list<>;
};
template <class... A, class... Rest>
struct join_policies<policy_list<A...>, Rest...> {
    using type = decltype(policy_list<A...>{} + typename join_policies<Rest...>::type{});
};

} // namespace detail
} // namespace luabind
