#pragma once
// A tiny script API for the runtime tests, registered once through the
// scripting state's registration list: QEL_this(f), QEL_activate(addr, t),
// thread_id(), plus a per-test temp folder for script files.
#include "qel/runtime/QELHelper.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"

#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

namespace QELTest
{
inline int L_this(lua_State* L)
{
	auto state = KelmScripting::CQELScriptingState::GetRuntimeStateFromLuaState(L);
	if (state)
		state->BindFileActivateFunc(L, 1, "");
	return 0;
}

inline int L_activate(lua_State* L)
{
	auto state = KelmScripting::CQELScriptingState::GetRuntimeStateFromLuaState(L);
	std::string code;
	if (lua_gettop(L) >= 2)
		QEL::QELHelper::SerializeToSCode("msg", L, 2, code);
	int r = -100;
	if (state && state->GetRuntime())
		r = state->GetRuntime()->QEL_Activate(state, lua_tostring(L, 1), code.c_str(), (int)code.size(), 0, 2, 3);
	lua_pushinteger(L, r);
	return 1;
}

inline int L_thread_id(lua_State* L)
{
	lua_pushnumber(L, (double)(std::hash<std::thread::id>()(std::this_thread::get_id()) & 0xFFFFFFFFFFull));
	return 1;
}

/** Asks the runtime to host the calling state on the main thread. */
inline int L_move_to_main(lua_State* L)
{
	auto state = KelmScripting::CQELScriptingState::GetRuntimeStateFromLuaState(L);
	if (state && state->GetRuntime())
		state->GetRuntime()->AddStateToMainThread(state);
	return 0;
}

/** QEL_preempt(n): makes the file being loaded preemptive with n instructions per slice. */
inline int L_preempt(lua_State* L)
{
	auto state = KelmScripting::CQELScriptingState::GetRuntimeStateFromLuaState(L);
	if (state)
		state->GetNeuronFileState(state->GetFileName(), true)->SetPreemptiveInstructionCount((int)luaL_checkinteger(L, 1));
	return 0;
}

inline void RegisterTestApi()
{
	static std::once_flag once;
	std::call_once(once, [] {
		KelmScripting::CQELScriptingState::AddQELLibRegistration("test", [](KelmScripting::CQELScriptingState& s) {
			lua_State* L = s.GetLuaState();
			lua_register(L, "QEL_this", L_this);
			lua_register(L, "QEL_activate", L_activate);
			lua_register(L, "thread_id", L_thread_id);
			lua_register(L, "move_to_main", L_move_to_main);
			lua_register(L, "QEL_preempt", L_preempt);
		});
	});
}

/** A temp folder unique to the running test, removed afterwards. */
class TempDir
{
public:
	TempDir()
	{
		const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
		std::string name = std::string(info->test_suite_name()) + "_" + info->name();
		for (char& c : name)
			if (!std::isalnum((unsigned char)c))
				c = '_';
		m_path = "/tmp/kelm_qel_" + std::to_string(::getpid()) + "_" + name;
		std::filesystem::create_directories(m_path);
	}
	~TempDir()
	{
		std::error_code ec;
		std::filesystem::remove_all(m_path, ec);
	}
	/** Writes a file and returns its absolute path. */
	std::string Write(const std::string& name, const std::string& content) const
	{
		const std::string path = m_path + "/" + name;
		std::filesystem::create_directories(std::filesystem::path(path).parent_path());
		std::ofstream(path, std::ios::binary) << content;
		return path;
	}
	const std::string& Path() const { return m_path; }

private:
	std::string m_path;
};

/** Reads a global number of a state's Lua state (0 when not a number). */
inline double GlobalNumber(QEL::CQELRuntimeState& state, const char* name)
{
	lua_State* L = state.GetLuaState();
	lua_getglobal(L, name);
	const double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0;
	lua_pop(L, 1);
	return v;
}
} // namespace QELTest
