// Scripts in the engine program make web requests and downloads through the
// asynchronous loader: QEL.AppendURLRequest, QEL.AsyncDownload and
// QEL.EncodeURLQuery against a server this test starts on 127.0.0.1. A body
// that holds Lua code arrives as data and never runs.
#include "tests/assets/AssetTestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
	using namespace KelmAssetTests;

	TEST(UrlProgram, ScriptsRequestAndDownloadThroughTheLoader)
	{
		UrlTestPeer peer(UrlServerScript());
		ASSERT_GT(peer.Port(), 0);
		const fs::path dir = fs::temp_directory_path() / ("kelm_url_program_" + std::to_string(getpid()));
		const fs::path app = dir / "app";
		const fs::path writable = dir / "writable";
		fs::create_directories(writable);
		// a form's file part names a file: its bytes are never read from disk
		WriteFile(app / "secret.txt", "TOPSECRET");
		WriteFile(writable / "secret.txt", "TOPSECRET");
		WriteFile(app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		WriteFile(app / "script/main_loop.lua", "local base = \"http://127.0.0.1:" + std::to_string(peer.Port()) + "\"\n" + R"LUA(
local started = false
done = 0
local function activate()
	if not started then
		started = true
		log("queued: " .. tostring(QEL.AppendURLRequest(base .. "/lua", [[log('lua: '..msg.code..' '..msg.rcode..' ['..msg.data..']\n'); done = done + 1]])) .. "\n")
		QEL.AsyncDownload(base .. "/ok", "dl/ok.txt", [[log('file: '..msg.DownloadState..' '..msg.totalFileSize..' '..msg.rcode..'\n'); done = done + 1]], "")
		QEL.AsyncDownload(base .. "/missing", "dl/missing.txt", [[log('missing: '..msg.DownloadState..' '..msg.rcode..'\n'); done = done + 1]], "")
		QEL.AppendURLRequest({url = base .. "/echo", postfields = "a=1", headers = {["X-Test"] = "yes"}}, [[log('post: '..msg.data..'\n')]], nil, "self")
		log("after self\n")
		QEL.AppendURLRequest(base .. "/echo", [[log('form: '..msg.rcode..' '..tostring(msg.data:find('name="f"') ~= nil)..' '..tostring(msg.data:find('TOPSECRET', 1, true) == nil)..'\n'); done = done + 1]],
			{f = {file = "secret.txt", type = "text/plain"}, n = 5})
		log("query: " .. QEL.EncodeURLQuery(base, {"a", 1, b = 2}) .. "\n")
		log("query2: " .. QEL.EncodeURLQuery(nil, {q = "a b&c"}) .. "\n")
	end
	if done >= 4 then KelmGlobal.Exit(0) end
end
QEL.this(activate)
)LUA");
		ASSERT_EQ(0, RunProgram(app.string(), {"servermode=true", "writablepath=" + writable.string()}));
		const std::string log = ReadFile(writable / "log.txt");
		const std::string url = "http://127.0.0.1:" + std::to_string(peer.Port());
		for (const std::string& line : {
				 std::string("queued: true"),
				 std::string("lua: 0 200 [os.exit(3) -- ]] \"quoted\"\n]"),
				 std::string("file: complete 10 200"),
				 std::string("missing: terminated 404"),
				 std::string("post: posted:a=1\nafter self"),
				 std::string("form: 200 true true"),
				 "query: " + url + "?a=1&b=2",
				 std::string("query2: ?q=a+b%26c"),
			 })
			EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
		EXPECT_EQ("hello body", ReadFile(writable / "dl/ok.txt"));
		fs::remove_all(dir);
	}
	TEST(ReplaceProgram, ScriptsRedirectFileNames)
	{
		const fs::path dir = fs::temp_directory_path() / ("kelm_replace_program_" + std::to_string(getpid()));
		const fs::path app = dir / "app";
		const fs::path writable = dir / "writable";
		fs::create_directories(writable);
		WriteFile(app / "old.txt", "old");
		WriteFile(app / "new.txt", "new");
		WriteFile(app / "other.txt", "other");
		WriteFile(app / "replace.txt", "-- swaps\nold.txt,new.txt\nsafe.txt,../outside.txt\n");
		WriteFile(app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		WriteFile(app / "script/main_loop.lua", R"LUA(
local function text(name)
	local f = KelmIO.open(name, "r")
	if not f:IsValid() then return "invalid" end
	return f:ReadString(f:GetFileSize())
end
local function activate()
	KelmIO.LoadReplaceFile("replace.txt", false)
	log("file: " .. text("old.txt") .. "\n")
	KelmIO.LoadReplaceFile("old.txt,other.txt", false)
	log("pair: " .. text("old.txt") .. "\n")
	KelmIO.LoadReplaceFile("", true)
	log("cleared: " .. text("old.txt") .. "\n")
	KelmGlobal.Exit(0)
end
QEL.this(activate)
)LUA");
		ASSERT_EQ(0, RunProgram(app.string(), {"servermode=true", "writablepath=" + writable.string()}));
		const std::string log = ReadFile(writable / "log.txt");
		for (const char* line : {"file: new", "pair: other", "cleared: old", "Asset Replace file replace.txt is loaded, 1 file replaced. Overwrite(false)",
				 "warning: replacement target ../outside.txt of safe.txt refused", "all replacement files are cleared."})
			EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
		fs::remove_all(dir);
	}
} // namespace
