#pragma once

// Where the entries of a namespace or class may run.
//
//   namespace_("KelmUI", main_thread_only)[ def(...), class_<Control>("Control")... ]
//   class_<Handle>("Handle", any_thread)              // a class outside any namespace
//
// Engine objects that the frame loop owns (scene, GUI, painter, audio,
// assets ...) are touched only by the main thread. Every function, method,
// property and constructor bound inside a main-thread namespace or class
// first compares the calling thread with the main thread, and elsewhere
// raises the script error "<Namespace>.<entry>: main thread only" before any
// argument is read. A class takes the place of its namespace unless it
// declares one itself; a namespace or class outside any declaring namespace
// must declare one (the API reference generator refuses it otherwise).
//
// The main thread is the one set_main_thread names (the engine sets it once
// before its first script state starts); until then, the first thread that
// registers a main-thread entry.

#include <atomic>
#include <thread>

namespace luabind {

enum class thread_place : unsigned char {
    inherited,   // not declared here: the enclosing namespace's place
    main_thread, // main thread only
    any_thread,  // any thread; the native code is safe there
};

inline constexpr thread_place main_thread_only = thread_place::main_thread;
inline constexpr thread_place any_thread = thread_place::any_thread;

// The place as the reference pages write it: "main thread only", "any thread".
const char* thread_place_text(thread_place place) noexcept;

// Names the thread that owns the engine's main-thread objects.
void set_main_thread(std::thread::id id) noexcept;

namespace detail {
extern std::atomic<std::thread::id> g_main_thread;
// Makes the calling thread the main one when none is named yet.
void claim_main_thread() noexcept;
} // namespace detail

// True on the main thread: a thread-id compare, cheap enough for every call.
inline bool on_main_thread() noexcept
{
    return std::this_thread::get_id() == detail::g_main_thread.load(std::memory_order_relaxed);
}

} // namespace luabind
