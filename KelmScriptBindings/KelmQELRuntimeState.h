#pragma once
// The script handle of a runtime state (registered in the QEL namespace).
//
// A plain value type holding a weak reference to the state: it never keeps
// the state alive, and every method locks the reference first, so a handle
// whose state was deleted behaves exactly like an empty one.
#include "KelmScriptBindings/luabind/object.hpp"

#include <memory>
#include <string>

namespace QEL
{
class CQELRuntimeState;
}

namespace KelmScripting
{
class KelmQELRuntimeState
{
public:
	KelmQELRuntimeState() = default;
	explicit KelmQELRuntimeState(QEL::CQELRuntimeState* state);
	explicit KelmQELRuntimeState(const std::shared_ptr<QEL::CQELRuntimeState>& state) : m_state(state) {}

	/** The state while it exists, else empty. */
	std::shared_ptr<QEL::CQELRuntimeState> lock() const { return m_state.lock(); }

	bool IsValid() const { return !m_state.expired(); }
	const char* GetName() const;
	int Start();
	bool Stop() { return true; }
	void Reset();
	void Reset1(const char* code);
	int GetCurrentQueueSize() const;
	int GetProcessedMsgCount() const;
	int GetMsgQueueSize() const;
	void SetMsgQueueSize(int size);
	int GetMsgQueueByteLimit() const;
	void SetMsgQueueByteLimit(int bytes);
	void WaitForMessage();
	void WaitForMessage1(int count);
	luabind::object GetField(const char* name, const luabind::object& defaultValue) const;
	void SetField(const char* name, const luabind::object& value);
	luabind::object PeekMessage(int index, const luabind::object& out);
	luabind::object PopMessageAt(int index, const luabind::object& out);
	luabind::object GetStats(lua_State* L, const luabind::object& names) const;

private:
	luabind::object InspectMessage(int index, const luabind::object& out, bool pop);

	std::weak_ptr<QEL::CQELRuntimeState> m_state;
};
} // namespace KelmScripting
