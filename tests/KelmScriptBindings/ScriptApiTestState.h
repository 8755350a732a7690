#pragma once
// A runtime of its own with the whole script API registered, for Lua-side
// tests of the QEL, KelmGlobal and KelmAttributeObject entries: scripts run
// in its main state and their results are read back from C++.
#include "KelmScriptBindings/ScriptApiRegistration.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "tests/qel/LogCapture.h"
#include "util/Logger.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace ScriptApiTest
{
using QELTest::LogCapture;

class ScriptTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		KelmScripting::RegisterScriptApis();
		runtime = std::make_unique<QEL::CQELRuntime>();
		main = runtime->GetMainRuntimeState();
		ASSERT_TRUE(main);
		L = main->GetLuaState();
		ASSERT_NE(nullptr, L);
		const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
		dir = "/tmp/kelm_api_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name();
		std::filesystem::create_directories(dir);
	}
	void TearDown() override
	{
		main.reset();
		runtime.reset();
		std::error_code ec;
		std::filesystem::remove_all(dir, ec);
	}

	/** Runs a chunk in the main state; "" on success, else the error text. */
	std::string Run(const std::string& code)
	{
		const int top = lua_gettop(L);
		std::string error;
		if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 0, 0) != 0)
			error = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(non-string error)";
		lua_settop(L, top);
		return error;
	}

	/** Evaluates an expression in the main state. */
	luabind::object Eval(const std::string& expression)
	{
		const std::string code = "return " + expression;
		const int top = lua_gettop(L);
		if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 1, 0) != 0)
		{
			std::string error = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(non-string error)";
			lua_settop(L, top);
			throw luabind::error(error);
		}
		luabind::object result(luabind::from_stack(L, -1));
		lua_settop(L, top);
		return result;
	}

	template <class T>
	T Get(const std::string& expression)
	{
		return luabind::object_cast<T>(Eval(expression));
	}

	/** Writes a script file in the test's folder; returns its path. */
	std::string WriteFile(const std::string& name, const std::string& content)
	{
		const std::string path = dir + "/" + name;
		std::ofstream(path, std::ios::binary) << content;
		return path;
	}

	std::unique_ptr<QEL::CQELRuntime> runtime;
	QEL::CQELRuntimeState_ptr main;
	lua_State* L = nullptr;
	std::string dir;
};
} // namespace ScriptApiTest
