/*
 * Points the engine's process-wide file services and writable path at a fresh folder for each test
 * and registers the script entries on that test's own Lua state. SetUp chooses m_dir, on which
 * Path, WriteFile and ReadFile all build, so a derived SetUp calls it first. Tests run chunks with
 * Run and then look at the disk or at the log, where MarkLog and NewLog share one position. The
 * sandbox switch sits in one shared object, so both SetUp and TearDown turn it off.
 */
#pragma once
// A Lua state with the file, path, engine and XML entries, over a private
// writable folder under /tmp that is removed afterwards.

#include "LuaTestState.h"

#include "KelmScriptBindings/KelmAttributeObject.h"
#include "KelmScriptBindings/KelmScriptingEngine.h"
#include "KelmScriptBindings/KelmScriptingIO.h"
#include "KelmScriptBindings/KelmScriptingXML.h"
#include "io/FileServices.h"
#include "io/KelmFile.h"
#include "util/Logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace IoTest
{
/** File services whose sandbox switch a test can turn on. */
class SandboxServices : public KelmEngine::IFileAppServices
{
public:
	std::string GetModuleDir() override { return "/tmp/"; }
	bool IsSandboxMode() override { return sandbox; }
	void AddToSingletonReleasePool(KelmEngine::CRefCounted*) override {}
	bool sandbox = false;
};

inline SandboxServices& Services()
{
	// Static, so the pointer handed to SetFileAppServices stays valid after a fixture is gone.
	static SandboxServices s_services;
	return s_services;
}

class ScriptFixture : public ::testing::Test
{
protected:
	void SetUp() override
	{
		const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
		// Process id, suite and test name together keep tests that run at the same time apart.
		m_dir = "/tmp/kelm_io_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name() + "/";
		std::filesystem::remove_all(m_dir);
		std::filesystem::create_directories(m_dir);
		Services().sandbox = false;
		KelmEngine::SetFileAppServices(&Services());
		KelmEngine::CKelmFile::SetWritablePath(m_dir);
		KelmScripting::KelmAttributeObject::Register(lua.L);
		KelmScripting::KelmIO::RegisterNamespace(lua.L);
		KelmScripting::KelmBootStrapper::RegisterNamespace(lua.L);
		KelmScripting::CKelmEngine::RegisterNamespace(lua.L);
		luaopen_luaxml(lua.L);
		// Pops the table luaopen_luaxml left on the stack and names it KelmXML before the
		// namespace is registered.
		lua_setglobal(lua.L, "KelmXML");
		KelmScripting::KelmXML::RegisterNamespace(lua.L);
		lua.Run("TEST_DIR = [[" + m_dir + "]]");
	}
	void TearDown() override
	{
		Services().sandbox = false;
		std::filesystem::remove_all(m_dir);
	}

	std::string Path(const std::string& name) const { return m_dir + name; }
	void WriteFile(const std::string& name, const std::string& bytes) const
	{
		// Makes missing parents, so a name such as 'sub/d.txt' works.
		std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
		std::ofstream(Path(name), std::ios::binary) << bytes;
	}
	std::string ReadFile(const std::string& name) const
	{
		std::ifstream in(Path(name), std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}
	/** Runs the chunk and fails the test with its error. */
	void Run(const std::string& code) { ASSERT_EQ("", lua.Run(code)) << code; }

	/** The log text written since the last call. */
	std::string NewLog()
	{
		auto& logger = KelmEngine::CLogger::GetSingleton();
		const int end = logger.GetPos();
		// With nothing logged since the mark, the text is empty.
		std::string text = end > m_logPos ? logger.GetLog(m_logPos, end - m_logPos) : "";
		m_logPos = end;
		return text;
	}
	void MarkLog() { m_logPos = KelmEngine::CLogger::GetSingleton().GetPos(); }

	LuaTestState lua;
	std::string m_dir;
	int m_logPos = 0;
};
} // namespace IoTest
