#pragma once
// The scene script entries touch main-thread objects without a lock. Script
// states on threads of their own receive the same API; every entry there
// raises the script error "<namespace>.<entry>: main thread only" instead.
// Registration wraps each entry with that test (GuardedDef, GuardedClass).
#include "KelmScriptBindings/luabind/luabind.hpp"

#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace KelmScripting
{
/** The thread that owns the scene: the one that registered the scene script API. */
void SetSceneMainThread(std::thread::id id);
bool IsSceneMainThread();

/** Raises "<entry>: main thread only" (as a script error of the calling entry) off the main thread. */
inline void RequireSceneMainThread(const std::string& entry)
{
	if (!IsSceneMainThread())
		throw std::runtime_error(entry + ": main thread only");
}

namespace detail
{
template <class R, class... A>
auto Guard(std::string entry, R (*f)(A...))
{
	return [entry = std::move(entry), f](A... a) -> R {
		RequireSceneMainThread(entry);
		return f(std::forward<A>(a)...);
	};
}
template <class C, class R, class... A>
auto Guard(std::string entry, R (C::*m)(A...))
{
	return [entry = std::move(entry), m](C& self, A... a) -> R {
		RequireSceneMainThread(entry);
		return (self.*m)(std::forward<A>(a)...);
	};
}
template <class C, class R, class... A>
auto Guard(std::string entry, R (C::*m)(A...) const)
{
	return [entry = std::move(entry), m](const C& self, A... a) -> R {
		RequireSceneMainThread(entry);
		return (self.*m)(std::forward<A>(a)...);
	};
}
} // namespace detail

/** luabind::def of a free function of a namespace, with the main-thread test. */
template <class F, class... P>
luabind::scope GuardedDef(const char* ns, const char* name, F f, P... policies)
{
	return luabind::def(name, detail::Guard(std::string(ns) + "." + name, f), policies...);
}

/** luabind::class_ whose methods and properties carry the main-thread test. */
template <class T>
class GuardedClass
{
public:
	explicit GuardedClass(const char* name) : m_class(name), m_name(name) {}

	template <class F, class... P>
	GuardedClass& def(const char* name, F f, P... policies)
	{
		m_class.def(name, detail::Guard(m_name + "." + name, f), policies...);
		return *this;
	}
	GuardedClass& constructor()
	{
		m_class.def(luabind::constructor<>());
		return *this;
	}
	template <class G>
	GuardedClass& property(const char* name, G get)
	{
		m_class.property(name, detail::Guard(m_name + "." + name, get));
		return *this;
	}
	template <class G, class S>
	GuardedClass& property(const char* name, G get, S set)
	{
		m_class.property(name, detail::Guard(m_name + "." + name, get), detail::Guard(m_name + "." + name, set));
		return *this;
	}
	/** The registration, to be placed in a namespace. */
	luabind::scope Scope() { return m_class; }

private:
	luabind::class_<T> m_class;
	std::string m_name;
};
} // namespace KelmScripting
