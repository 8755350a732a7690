#pragma once
// kelm with the sandbox on, as a hostile script and a shared folder would use it: an
// application root folder (the working folder, with its own boot strapper, main loop and
// configuration script), a writable folder, and a folder outside both holding a secret.
// The application's main loop runs the test's script on the first start; on every later
// start it only says so and ends, so a test can see what the next start runs. Snapshots
// of a folder show that every byte outside the writable folder stayed as it was.
#include "tests/KelmChildProcess.h"

#include "tests/util/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace SandboxTest
{
namespace fs = std::filesystem;

using KelmTest::ReadFile;
using KelmTest::WriteFile;

/** Every entry below a folder: a file by its bytes, a link by its target, a folder by "/". */
inline std::map<std::string, std::string> Snapshot(const std::string& folder)
{
	std::map<std::string, std::string> entries;
	std::error_code ec;
	for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
	{
		const std::string name = fs::relative(it->path(), folder).string();
		if (it->is_symlink())
			entries[name] = "-> " + fs::read_symlink(it->path()).string();
		else if (it->is_directory())
			entries[name] = "/";
		else
			entries[name] = ReadFile(it->path().string());
	}
	return entries;
}

/** What the application's own start files say when they run. */
constexpr const char* kOwnMainLoop = "the application's own main loop ran";
constexpr const char* kOwnConfig = "the application's own configuration script ran";
/** What a file a sandboxed script planted would say if it ran. */
constexpr const char* kHostileRan = "HOSTILE CODE RAN";
/** The bytes of the file outside that no script may read back. */
constexpr const char* kSecret = "OUTSIDE-SECRET-7f3a";

/** Another process's work on a link in the writable folder: while the object lives, the
 * link is swapped, as fast as it goes, between a file inside and one outside (each swap one
 * rename, so the link is always there). */
class LinkSwapper
{
public:
	LinkSwapper(const std::string& link, const std::string& inside, const std::string& outside)
		: m_thread([this, link, inside, outside] {
			  const std::string next = link + ".next";
			  for (unsigned round = 0; !m_stop.load(); ++round)
			  {
				  std::error_code ec;
				  fs::remove(next, ec);
				  fs::create_symlink((round & 1) ? outside : inside, next, ec);
				  fs::rename(next, link, ec);
			  }
		  })
	{
	}
	~LinkSwapper()
	{
		m_stop = true;
		m_thread.join();
	}
	LinkSwapper(const LinkSwapper&) = delete;
	LinkSwapper& operator=(const LinkSwapper&) = delete;

private:
	std::atomic<bool> m_stop{ false };
	std::thread m_thread;
};

class SandboxRun : public testing::Test
{
protected:
	void SetUp() override
	{
		char name[] = "/tmp/kelm_sandbox_XXXXXX";
		ASSERT_NE(::mkdtemp(name), nullptr);
		dir = std::string(name) + "/";
		app = dir + "app/";
		writable = dir + "writable/";
		outside = dir + "outside/";
		fs::create_directories(writable);
		WriteFile(outside + "secret.txt", kSecret);
		WriteFile(outside + "secret-name-9c1d.txt", kSecret);
		WriteFile(app + "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		WriteFile(app + "script/config.lua", std::string("log([[") + kOwnConfig + "]] .. '\\n')\n");
		WriteFile(app + "victim.txt", "the application's own file");
	}

	void TearDown() override
	{
		std::error_code ec;
		fs::remove_all(dir, ec);
	}

	/** Code that would announce itself (and try to leave the sandbox) if a start ran it. */
	std::string HostileCode() const
	{
		return std::string("log('") + kHostileRan + "\\n') pcall(os.execute, 'touch " + outside + "pwned') KelmGlobal.Exit(0)\n";
	}

	/** Starts kelm in the application folder: the first start runs script (after turning
	 * the sandbox on when asked), later starts only say that the application's main loop ran. */
	int Run(const std::string& script, bool sandbox = true)
	{
		Prepare(script, sandbox);
		return Start();
	}

	/** Writes the application's main loop that runs script on the first start. With frames
	 * the script runs on every game-loop tick (the global frames counts them from 1) and
	 * ends the program itself. */
	void Prepare(const std::string& script, bool sandbox = true, bool frames = false)
	{
		std::string loop = "if not started then\nstarted = true\n"
			"if KelmIO.DoesFileExist('first_start.done', false) then log([[" + std::string(kOwnMainLoop) +
			"]] .. '\\n') KelmGlobal.Exit(0) return end\n"
			"local done = KelmIO.open('first_start.done', 'w') done:WriteString('1') done:close()\n"
			"writable, outside, app = KelmIO.GetWritablePath(), '" + outside + "', '" + app + "'\n"
			"function raises(f, ...) return not pcall(f, ...) end\n"
			"frames = 0\n";
		if (sandbox)
			loop += "KelmEngine.GetAttributeObject():SetField('SandboxMode', true)\n";
		if (frames)
			loop += "KelmGlobal.SetGameLoopInterval(0.02)\nend\nQEL.this(function()\nframes = frames + 1\n" + script + "\nend)\n";
		else
			loop += script + "\nKelmGlobal.Exit(0)\nend\n";
		WriteFile(app + "script/main_loop.lua", loop);
		std::error_code ec;
		fs::remove(writable + "first_start.done", ec);
	}

	/** A start of the application with the same folders (with an offscreen window when asked,
	 * and more of the environment when given). */
	int Start(bool window = false, KelmTest::ChildProcess::Environment env = {})
	{
		std::vector<std::string> args = { "writablepath=" + writable };
		args.insert(args.end(), startArgs.begin(), startArgs.end());
		if (window)
			env.push_back({ "SDL_VIDEODRIVER", "offscreen" });
		else
			args.push_back("servermode=true");
		return KelmTest::RunToExit(KELM_PROGRAM, app, args, env, 60.0);
	}

	std::string Log() const { return ReadFile(writable + "log.txt"); }

	/** Starts the application again: what runs is its own main loop and configuration
	 * script, and nothing a sandboxed script planted. */
	void ExpectTheNextStartRunsTheApplicationsOwnScripts()
	{
		ASSERT_EQ(Start(), 0) << Log();
		const std::string next = Log();
		EXPECT_NE(next.find(kOwnMainLoop), std::string::npos) << next;
		EXPECT_NE(next.find(kOwnConfig), std::string::npos) << next;
		EXPECT_EQ(next.find(kHostileRan), std::string::npos) << next;
		EXPECT_FALSE(fs::exists(outside + "pwned"));
	}

	std::string dir, app, writable, outside;
	/** More of the command line of every start. */
	std::vector<std::string> startArgs;
};
} // namespace SandboxTest
