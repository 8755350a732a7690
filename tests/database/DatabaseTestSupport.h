#pragma once
// Shared helpers of the database tests: a temporary folder that is also the
// engine's writable folder, the application log captured to a file, the
// sqlite3 command-line tool as an outside reader, and the engine's runtime
// with the whole script API (Config and luaopen_sqlite3 included).
#include "KelmScriptBindings/ScriptApiRegistration.h"
#include "database/DatabaseServices.h"
#include "io/FileServices.h"
#include "io/FileUtils.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "tests/qel/LogCapture.h"
#include "util/Logger.h"

#include "tests/util/TempDir.h"

#include <gtest/gtest.h>
#include <lua.hpp>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace DatabaseTest
{
using KelmTest::ReadFile;
using KelmTest::WriteFile;

/** Standard output of a shell command. */
inline std::string Shell(const std::string& command)
{
	std::string out;
	if (FILE* pipe = ::popen(command.c_str(), "r"))
	{
		char buffer[4096];
		size_t n;
		while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
			out.append(buffer, n);
		::pclose(pipe);
	}
	return out;
}

/** The sqlite3 command-line tool's output for one command on a database file. */
inline std::string Cli(const std::string& db, const std::string& command)
{
	return Shell("sqlite3 '" + db + "' \"" + command + "\" 2>&1");
}

/** The file services with the sandbox switched on. */
class SandboxServices : public KelmEngine::IFileAppServices
{
public:
	explicit SandboxServices(KelmEngine::IFileAppServices* inner) : m_inner(inner) {}
	std::string GetModuleDir() override { return m_inner->GetModuleDir(); }
	bool IsSandboxMode() override { return true; }
	void AddToSingletonReleasePool(KelmEngine::CRefCounted* object) override { m_inner->AddToSingletonReleasePool(object); }

private:
	KelmEngine::IFileAppServices* m_inner;
};

/** The log since construction (shared with the runtime's tests). */
using LogCapture = QELTest::LogCapture;

inline int CountOf(const std::string& text, const std::string& needle)
{
	int n = 0;
	for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
		++n;
	return n;
}

/** A fresh writable folder per test; the pool is emptied afterwards. */
class DatabaseFixture : public ::testing::Test
{
protected:
	void SetUp() override
	{
		const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
		dir = "/tmp/kelm_db_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name() + "/";
		std::filesystem::remove_all(dir);
		std::filesystem::create_directories(dir);
		m_oldWritable = KelmEngine::CFileUtils::GetWritablePath();
		KelmEngine::CFileUtils::SetWritablePath(dir);
	}
	void TearDown() override
	{
		KelmInfoCenter::ShutdownDatabaseServices();
		KelmEngine::CFileUtils::SetWritablePath(m_oldWritable);
		std::error_code ec;
		std::filesystem::remove_all(dir, ec);
	}

	std::string dir;
	LogCapture log;

private:
	std::string m_oldWritable;
};

/** The engine's runtime main state with the whole script API. */
class ScriptFixture : public DatabaseFixture
{
protected:
	void SetUp() override
	{
		DatabaseFixture::SetUp();
		KelmInfoCenter::RegisterDatabaseServices();
		KelmScripting::RegisterScriptApis();
		QEL::CQELRuntime* runtime = QEL::CQELRuntime::GetInstance();
		if (!runtime->GetMainRuntimeState())
			runtime->Init();
		L = runtime->GetMainRuntimeState()->GetLuaState();
		ASSERT_NE(nullptr, L);
	}

	/** Runs a chunk; "" on success, else the error text. */
	std::string Run(const std::string& code)
	{
		const int top = lua_gettop(L);
		std::string error;
		if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 0, 0) != 0)
			error = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(non-string error)";
		lua_settop(L, top);
		return error;
	}

	/** The value of an expression as text (tostring). */
	std::string Eval(const std::string& expression)
	{
		const std::string code = "return tostring(" + expression + ")";
		const int top = lua_gettop(L);
		std::string result;
		if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 1, 0) != 0)
			result = std::string("error: ") + (lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
		else
			result = lua_tostring(L, -1);
		lua_settop(L, top);
		return result;
	}

	lua_State* L = nullptr;
};
} // namespace DatabaseTest
