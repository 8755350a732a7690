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
#include <set>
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

	/** The names of the files in a folder (a temporary file left behind shows here). */
	std::set<std::string> FilesIn(const fs::path& folder)
	{
		// A directory is listed in no fixed order, so a set makes the result comparable.
		// Subfolders are named but not entered, and a missing folder throws, which fails the
		// calling test.
		std::set<std::string> names;
		for (const auto& entry : fs::directory_iterator(folder))
			names.insert(entry.path().filename().string());
		return names;
	}

	TEST(UrlProgram, ScriptsRequestAndDownloadThroughTheLoader)
	{
		UrlTestPeer peer(UrlServerScript());
		// Every address in the script is built from this port, so without one the test stops here.
		ASSERT_GT(peer.Port(), 0);
		const fs::path dir = fs::temp_directory_path() / ("kelm_url_program_" + std::to_string(getpid()));
		const fs::path app = dir / "app";
		const fs::path writable = dir / "writable";
		fs::create_directories(writable);
		// a form's file part names a file: its bytes are never read from disk
		WriteFile(app / "secret.txt", "TOPSECRET");
		// The same secret lies in both folders, so the check holds whichever of them a relative
		// file name would be looked up in.
		WriteFile(writable / "secret.txt", "TOPSECRET");
		WriteFile(app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		// Five callbacks raise done: lua, file, missing, short and form. The "self" post is not
		// counted, because it is answered inside the call. The counter is a global since each
		// callback is a separate chunk of Lua text that cannot see the locals of this script,
		// while started keeps later activations from queueing everything again.
		WriteFile(app / "script/main_loop.lua", "local base = \"http://127.0.0.1:" + std::to_string(peer.Port()) + "\"\n" + R"LUA(
local started = false
done = 0
local function activate()
	if not started then
		started = true
		log("queued: " .. tostring(QEL.AppendURLRequest(base .. "/lua", [[log('lua: '..msg.code..' '..msg.rcode..' ['..msg.data..']\n'); done = done + 1]])) .. "\n")
		QEL.AsyncDownload(base .. "/ok", "dl/ok.txt", [[log('file: '..msg.DownloadState..' '..msg.totalFileSize..' '..msg.rcode..'\n'); done = done + 1]], "")
		QEL.AsyncDownload(base .. "/missing", "dl/missing.txt", [[log('missing: '..msg.DownloadState..' '..msg.rcode..'\n'); done = done + 1]], "")
		QEL.AsyncDownload(base .. "/short", "dl/short.txt", [[log('short: '..msg.DownloadState..' '..msg.code..'\n'); done = done + 1]], "")
		QEL.AppendURLRequest({url = base .. "/echo", postfields = "a=1", headers = {["X-Test"] = "yes"}}, [[log('post: '..msg.data..'\n')]], nil, "self")
		log("after self\n")
		QEL.AppendURLRequest(base .. "/echo", [[log('form: '..msg.rcode..' '..tostring(msg.data:find('name="f"') ~= nil)..' '..tostring(msg.data:find('TOPSECRET', 1, true) == nil)..'\n'); done = done + 1]],
			{f = {file = "secret.txt", type = "text/plain"}, n = 5})
		log("query: " .. QEL.EncodeURLQuery(base, {"a", 1, b = 2}) .. "\n")
		log("query2: " .. QEL.EncodeURLQuery(nil, {q = "a b&c"}) .. "\n")
	end
	if done >= 5 then KelmGlobal.Exit(0) end
end
QEL.this(activate)
)LUA");
		// a download cut short of its length leaves the file it would replace as it was
		WriteFile(writable / "dl/short.txt", "kept");
		ASSERT_EQ(0, RunProgram(app.string(), {"servermode=true", "writablepath=" + writable.string()}));
		const std::string log = ReadFile(writable / "log.txt");
		const std::string url = "http://127.0.0.1:" + std::to_string(peer.Port());
		// The braces need elements of one type, so the literals are wrapped in std::string to
		// match the joined query line. That query comes from {"a", 1, b = 2}: the list part is
		// read as a name followed by its value, giving a=1, and the named entry adds b=2. With a
		// nil address the result starts at the question mark.
		for (const std::string& line : {
				 std::string("queued: true"),
				 std::string("lua: 0 200 [os.exit(3) -- ]] \"quoted\"\n]"),
				 std::string("file: complete 10 200"),
				 std::string("missing: terminated 404"),
				 std::string("short: terminated 18"),
				 std::string("post: posted:a=1"),
				 std::string("form: 200 true true"),
				 "query: " + url + "?a=1&b=2",
				 std::string("query2: ?q=a+b%26c"),
			 })
			EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
		// a request for "self" is answered before the call returns; the loader's
		// threads may log lines of their own between the two
		EXPECT_LT(log.find("post: posted:a=1"), log.find("after self")) << log;
		EXPECT_EQ("hello body", ReadFile(writable / "dl/ok.txt"));
		EXPECT_EQ("kept", ReadFile(writable / "dl/short.txt"));
		// The set is compared whole, so a leftover temporary file under another name fails the
		// test. The name missing.txt is expected even though that download ended as terminated
		// with 404.
		EXPECT_EQ(std::set<std::string>({"missing.txt", "ok.txt", "short.txt"}), FilesIn(writable / "dl"));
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
		// Only one of these three lines counts as a replacement: the first is a comment, and the
		// target of the last climbs out of the folder and is refused. That is why the log must say
		// "1 file replaced".
		WriteFile(app / "replace.txt", "-- swaps\nold.txt,new.txt\nsafe.txt,../outside.txt\n");
		WriteFile(app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		// LoadReplaceFile is used in three forms: the name of a list file, a direct
		// "source,target" pair, and an empty text with true, which clears the map. The pair finds
		// old.txt already mapped to new.txt and must win over it although its flag is false.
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

	// A replace file loads under the map's lock: a worker state that looks names up while
	// the main state loads a long file sees either none or all of its lines, never the
	// first line's mapping without the last's.
	TEST(ReplaceProgram, ALookupOnAnotherThreadSeesAReplaceFileWholeOrNotAtAll)
	{
		const fs::path dir = fs::temp_directory_path() / ("kelm_replace_lock_program_" + std::to_string(getpid()));
		const fs::path app = dir / "app";
		const fs::path writable = dir / "writable";
		fs::create_directories(writable);
		// Only the targets are created. The names first.txt and last.txt exist nowhere on disk, so
		// opening them succeeds only through the replacement map.
		WriteFile(app / "first_target.txt", "1");
		WriteFile(app / "last_target.txt", "2");
		std::string list = "first.txt,first_target.txt\n";
		// The 100000 filler lines put distance between the first and the last mapping, so a load
		// that let lookups in between would leave a wide gap for the worker to hit.
		for (int i = 0; i < 100000; ++i)
			list += "filler" + std::to_string(i) + ".png,other" + std::to_string(i) + ".png\n";
		WriteFile(app / "replace.txt", list + "last.txt,last_target.txt\n");
		WriteFile(app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		// The main loop is activated again and again, so the global started makes sure that one
		// worker is created and told to watch just once.
		WriteFile(app / "script/main_loop.lua", R"LUA(
local function activate()
	if started then return end
	started = true
	QEL.CreateRuntimeState("watcher", 0):Start()
	QEL.activate("(watcher)script/watch.lua", {})
end
QEL.this(activate)
)LUA");
		// the worker looks both names up until it has seen both mapped, and tells the main state
		WriteFile(app / "script/watch.lua", R"LUA(
local function opens(name)
	local file = KelmIO.open(name, "r")
	local valid = file:IsValid()
	file:close()
	return valid
end
QEL.this(function()
	QEL.activate("(main)script/load.lua", {})
	local half, deadline = false, os.time() + 20
	while os.time() < deadline do
		local first = opens("first.txt")
		local last = opens("last.txt")
		if first and not last then half = true end
		if first and last then break end
	end
	QEL.activate("(main)script/result.lua", {half = half, done = os.time() < deadline})
end)
)LUA");
		// The worker asks for this load itself, right before it starts polling, so its lookups
		// overlap the load. It opens first.txt before last.txt on purpose: a load finishing
		// between the two gives "not first, but last", which is not counted as half. In the
		// opposite order the same timing would look like a half loaded file.
		WriteFile(app / "script/load.lua", "QEL.this(function() KelmIO.LoadReplaceFile(\"replace.txt\", false) end)\n");
		// The worker sends its findings as a message, and the main state logs them and ends the
		// program. A false done means that the 20 seconds ran out before both names were seen
		// mapped.
		WriteFile(app / "script/result.lua", R"LUA(
QEL.this(function()
	log(string.format("watched: half=%s done=%s\n", tostring(msg.half), tostring(msg.done)))
	KelmGlobal.Exit(0)
end)
)LUA");
		ASSERT_EQ(0, RunProgram(app.string(), {"servermode=true", "writablepath=" + writable.string()}));
		const std::string log = ReadFile(writable / "log.txt");
		EXPECT_NE(std::string::npos, log.find("watched: half=false done=true")) << log;
		fs::remove_all(dir);
	}
} // namespace

namespace
{
	using namespace KelmAssetTests;

	std::string ProgramMd5(const std::string& text)
	{
		// The text is pasted between single quotes, so it must not hold a single quote itself.
		// printf '%s' adds no newline, which would change the digest, and leaves percent signs in
		// the text alone.
		FILE* p = popen(("printf '%s' '" + text + "' | md5sum").c_str(), "r");
		// The width in %32s allows 32 characters plus the closing null, so 33 of these 64 bytes
		// are used at most. Reading stops at the blank after the digest. The zero fill makes the
		// result an empty string when popen fails.
		char out[64] = {};
		if (p)
		{
			if (fscanf(p, "%32s", out) != 1)
				out[0] = '\0';
			pclose(p);
		}
		return out;
	}

	// Scripts check and fetch files of the asset manifest: not listed (-4),
	// absent (0), downloading (-3), present (1), failed twice (-1); the loader's
	// "assets.log" and the cache are in the writable folder.
	TEST(ManifestProgram, ScriptsCheckAndFetchManifestFiles)
	{
		const fs::path dir = fs::temp_directory_path() / ("kelm_manifest_program_" + std::to_string(getpid()));
		const fs::path app = dir / "app";
		const fs::path writable = dir / "writable";
		const fs::path served = dir / "served";
		fs::create_directories(writable);
		// Only good.txt is put in the served folder. The manifest also lists gone.txt, whose
		// download therefore has to fail.
		WriteFile(served / "good.txt", "good manifest bytes");
		setenv("KELM_FILES_DIR", served.c_str(), 1);
		UrlTestPeer peer(UrlServerScript());
		ASSERT_GT(peer.Port(), 0);
		const std::string digest = ProgramMd5("good manifest bytes");
		// Each line holds name, digest and size; "good manifest bytes" is 19 bytes long, and that
		// size appears again in the name of the cache file.
		WriteFile(app / "assets_manifest.txt", "-- test manifest\ngood.txt," + digest + ",19\ngone.txt,0123456789abcdef0123456789abcdef,5\n");
		WriteFile(app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		WriteFile(app / "script/cb_good.lua", "QEL.this(function() good_res = msg.res; log('good cb ' .. msg.res .. '\\n') end)\n");
		// The first answer goes to gone_res and the second to gone_res2, so the main loop can tell
		// one failure from two.
		WriteFile(app / "script/cb_gone.lua",
			"QEL.this(function() if gone_res == nil then gone_res = msg.res else gone_res2 = msg.res end; log('gone cb ' .. msg.res .. '\\n') end)\n");
		// Step 1 starts both downloads and checks good.txt before and directly after its start,
		// which gives 0 and then -3. A later step asks for gone.txt again once its first failure
		// has arrived. The last step waits for good_res and gone_res2, then expects 1 for the
		// stored file, 1 from a new sync of it and -1 for gone.txt. More than 60 steps end in exit
		// code 2.
		WriteFile(app / "script/main_loop.lua", "local base = \"http://127.0.0.1:" + std::to_string(peer.Port()) + "\"\n" + R"LUA(
step = step or 0
local function activate()
	step = step + 1
	if step == 1 then
		KelmAsset.SetAssetServerUrl(base .. "/files/")
		log("url " .. KelmAsset.GetAssetServerUrl() .. "\n")
		log("unlisted " .. KelmIO.CheckAssetFile("unlisted.txt") .. "\n")
		log("before " .. KelmIO.CheckAssetFile("good.txt") .. "\n")
		log("start " .. KelmIO.SyncAssetFile_Async("good.txt", "script/cb_good.lua") .. "\n")
		log("during " .. KelmIO.CheckAssetFile("good.txt") .. "\n")
		log("gone " .. KelmIO.SyncAssetFile_Async("gone.txt", "script/cb_gone.lua") .. "\n")
	elseif gone_res and not gone_again then
		gone_again = true
		log("gone again " .. KelmIO.SyncAssetFile_Async("gone.txt", "script/cb_gone.lua") .. "\n")
	elseif good_res and gone_res2 then
		log("after " .. KelmIO.CheckAssetFile("good.txt") .. " " .. KelmIO.SyncAssetFile_Async("good.txt", "") ..
			" gone " .. KelmIO.CheckAssetFile("gone.txt") .. "\n")
		KelmGlobal.Exit(0)
	end
	if step > 60 then KelmGlobal.Exit(2) end
end
QEL.this(activate)
)LUA");
		ASSERT_EQ(0, RunProgram(app.string(), {"servermode=true", "writablepath=" + writable.string()}));
		unsetenv("KELM_FILES_DIR");
		const std::string log = ReadFile(writable / "log.txt");
		for (const std::string& line : {"url http://127.0.0.1:" + std::to_string(peer.Port()) + "/files/", std::string("unlisted -4"),
				 std::string("before 0"), std::string("start 0"), std::string("during -3"), std::string("good cb 0"),
				 std::string("gone 0"), std::string("gone cb -1"), std::string("gone again 0"), std::string("after 1 1 gone -1")})
			EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
		// A cached file lies in a folder named by the first character of its digest, and its own
		// name is the digest followed directly by the size, here 19.
		EXPECT_EQ("good manifest bytes", ReadFile(writable / "temp/cache" / digest.substr(0, 1) / (digest + "19")));
		EXPECT_TRUE(fs::exists(writable / "assets.log"));
		EXPECT_FALSE(fs::exists(app / "assets.log")) << "the loader starts once the writable folder is known";
		// at the default log level 3 only the failures are written
		const std::string assetLog = ReadFile(writable / "assets.log");
		EXPECT_NE(std::string::npos, assetLog.find("AssetFile ASync Failed http code!=200:http://127.0.0.1:")) << assetLog;
		// Nothing about good.txt may appear, because its download succeeded and only failures are
		// written at this level.
		EXPECT_EQ(std::string::npos, assetLog.find("good.txt")) << assetLog;
		fs::remove_all(dir);
	}
} // namespace

namespace
{
	using namespace KelmAssetTests;

	// Under the sandbox a script's download lands only in the writable folder:
	// an absolute path elsewhere and a ".." escape are refused and never written.
	TEST(SandboxProgram, DownloadsOutsideTheWritableFolderAreRefused)
	{
		// The peer serves the same /ok body for all three downloads, so only the destination
		// decides whether a file is written.
		UrlTestPeer peer(UrlServerScript());
		ASSERT_GT(peer.Port(), 0);
		const fs::path dir = fs::temp_directory_path() / ("kelm_sandbox_program_" + std::to_string(getpid()));
		const fs::path app = dir / "app";
		const fs::path writable = dir / "writable";
		fs::create_directories(writable);
		WriteFile(app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		// SandboxMode is switched on before the first download is queued. The two refused
		// downloads have no callback; the allowed one comes last, and its callback alone lets the
		// script exit. The absolute path is known only at run time, so it is joined on as a Lua
		// string.
		WriteFile(app / "script/main_loop.lua", "local base = \"http://127.0.0.1:" + std::to_string(peer.Port()) +
			"\"\nlocal absolute = \"" + (dir / "absolute.txt").string() + "\"\n" + R"LUA(
local started = false
done = 0
local function activate()
	if not started then
		started = true
		KelmEngine.GetAttributeObject():SetField("SandboxMode", true)
		QEL.AsyncDownload(base .. "/ok", absolute, "", "")
		QEL.AsyncDownload(base .. "/ok", "../escape.txt", "", "")
		QEL.AsyncDownload(base .. "/ok", "inside/ok.txt", [[log('inside: '..msg.DownloadState..'\n'); done = 1]], "")
	end
	if done == 1 then KelmGlobal.Exit(0) end
end
QEL.this(activate)
)LUA");
		ASSERT_EQ(0, RunProgram(app.string(), {"servermode=true", "writablepath=" + writable.string()}));
		const std::string log = ReadFile(writable / "log.txt");
		for (const std::string& line : {"refused: destination " + (dir / "absolute.txt").string() + " is not writable",
				 std::string("refused: destination ../escape.txt is not writable"), std::string("inside: complete")})
			EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
		EXPECT_FALSE(fs::exists(dir / "absolute.txt"));
		// The name "../escape.txt" counted from the writable folder leads to its parent, which is
		// dir, so this is where an escaped file would appear.
		EXPECT_FALSE(fs::exists(dir / "escape.txt"));
		EXPECT_EQ("hello body", ReadFile(writable / "inside/ok.txt"));
		fs::remove_all(dir);
	}
} // namespace

namespace
{
	using namespace KelmAssetTests;

	/** An engine program folder with the boot-strapper, the main loop and the asset manifest. */
	struct ManifestApp
	{
		// The tag must differ between tests, since all tests of one process share the same process
		// id.
		explicit ManifestApp(const std::string& tag)
			: dir(fs::temp_directory_path() / (tag + "_" + std::to_string(getpid()))), app(dir / "app"), writable(dir / "writable"),
			  served(dir / "served")
		{
			fs::create_directories(writable);
			fs::create_directories(served);
			WriteFile(app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		}
		// The destructor also runs when a failed ASSERT returns early, so the folder is removed on
		// that path too.
		~ManifestApp() { fs::remove_all(dir); }
		/** Serves the bytes under the name; its manifest line (listed with the bytes given there). */
		std::string Serve(const std::string& name, const std::string& bytes, const std::string& listed)
		{
			// Digest and size are taken from listed, not from bytes. Passing the same text twice
			// gives a file that matches its manifest line, and passing different texts gives one
			// that must fail the digest check.
			WriteFile(served / name, bytes);
			return name + "," + Md5Of(listed) + "," + std::to_string(listed.size()) + "\n";
		}
		// Members are initialised in the order declared here, and app, writable and served are
		// built from dir, so dir has to stay first.
		fs::path dir, app, writable, served;
	};

	// A replace list the asset manifest lists is fetched from the asset server;
	// a direct pair unloads the texture loaded under its source, also when an
	// empty target removes it, and a list's first mapping of a loaded name
	// leaves that texture as it was.
	TEST(ReplaceProgram, ListsComeThroughTheManifestAndPairsUnloadTheirTextures)
	{
		// Declared before the peer, and so destroyed after it: the served folder stays in place as
		// long as the peer exists.
		ManifestApp app("kelm_replace_unload");
		setenv("KELM_FILES_DIR", app.served.c_str(), 1);
		UrlTestPeer peer(UrlServerScript());
		ASSERT_GT(peer.Port(), 0);
		WriteFile(app.app / "old.txt", "old");
		WriteFile(app.app / "new.txt", "new");
		// The widths 4, 8 and 2 all differ, so a texture's width alone tells which file it was
		// loaded from. The first element spells out its type because the plain braces after it
		// give the compiler nothing to deduce one from.
		for (const auto& [name, size] : {std::pair<const char*, const char*>{"tex/a.png", "4x4"}, {"tex/b.png", "8x2"}, {"tex/c.png", "2x2"}})
		{
			fs::create_directories(app.app / "tex");
			ASSERT_EQ(0, std::system(("/usr/bin/convert -size " + std::string(size) + " xc:red " + (app.app / name).string()).c_str()));
		}
		WriteFile(app.app / "assets_manifest.txt",
			app.Serve("lists/swap.txt", "old.txt,new.txt\ntex/c.png,tex/b.png\n", "old.txt,new.txt\ntex/c.png,tex/b.png\n"));
		// Texture a goes from 4 wide to 8 when the pair maps it to b.png, and back to 4 when the
		// empty target removes the mapping. Texture c stays 2 wide although the list maps it to
		// b.png as well. Both are asked for on each tick, since an unloaded texture has to be
		// requested again before it shows a new width. After 100 ticks the script logs the step it
		// is stuck at and exits with 2.
		WriteFile(app.app / "script/main_loop.lua", "local base = \"http://127.0.0.1:" + std::to_string(peer.Port()) + "\"\n" + R"LUA(
local function text(name)
	local f = KelmIO.open(name, "r")
	if not f:IsValid() then return "invalid" end
	return f:ReadString(f:GetFileSize())
end
step, ticks = step or 0, ticks or 0
local a, c = KelmAsset.LoadTexture("a", "tex/a.png", 1), KelmAsset.LoadTexture("c", "tex/c.png", 1)
-- each step waits for texture a to have the width it names
local steps = {
	{4, function()
		log("c before " .. c:GetWidth() .. "\n")
		KelmAsset.SetAssetServerUrl(base .. "/files/")
		KelmIO.LoadReplaceFile("lists/swap.txt", false)
		log("listed: " .. text("old.txt") .. " c kept " .. c:GetWidth() .. "\n")
		KelmIO.LoadReplaceFile("tex/a.png,tex/b.png", false)
	end},
	{8, function() log("pair: " .. a:GetWidth() .. "\n"); KelmIO.LoadReplaceFile("tex/a.png,", false) end},
	{4, function() log("removed: " .. a:GetWidth() .. "\n"); KelmGlobal.Exit(0) end},
}
QEL.this(function()
	ticks = ticks + 1
	if ticks > 100 then log("stuck at step " .. step .. " width " .. a:GetWidth() .. "\n"); KelmGlobal.Exit(2) end
	a:LoadAsset(); c:LoadAsset()
	local s = steps[step + 1]
	if s and a:GetWidth() == s[1] and c:GetWidth() == 2 then
		step = step + 1
		s[2]()
	end
end)
)LUA");
		const int code = KelmTest::RunToExit(KELM_PROGRAM, app.app.string(), {"writablepath=" + app.writable.string()},
			{{"SDL_VIDEODRIVER", "offscreen"}}, 120.0);
		unsetenv("KELM_FILES_DIR");
		const std::string log = ReadFile(app.writable / "log.txt");
		EXPECT_EQ(0, code) << log;
		for (const char* line : {"c before 2", "listed: new c kept 2", "pair: 8", "removed: 4"})
			EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
	}

	// assetlog_level on the command line lets every loader line reach assets.log.
	TEST(ManifestProgram, AnAssetLogLevelOnTheCommandLineWritesEveryLoaderLine)
	{
		ManifestApp app("kelm_assetlog_level");
		setenv("KELM_FILES_DIR", app.served.c_str(), 1);
		UrlTestPeer peer(UrlServerScript());
		ASSERT_GT(peer.Port(), 0);
		// "bad bytes" is served but "odd bytes" is listed. Both are 9 bytes long, so the size
		// agrees and only the digest can give the file away.
		WriteFile(app.app / "assets_manifest.txt",
			app.Serve("good.txt", "good bytes", "good bytes") + app.Serve("bad.txt", "bad bytes", "odd bytes"));
		// One callback counts the answers of both files, whether the download succeeded or failed.
		WriteFile(app.app / "script/cb.lua", "QEL.this(function() answers = (answers or 0) + 1 end)\n");
		// The script exits with 0 after two answers and also after 200 ticks without them, so the
		// exit code does not prove that the downloads ended; the lines in assets.log do.
		WriteFile(app.app / "script/main_loop.lua", "local base = \"http://127.0.0.1:" + std::to_string(peer.Port()) + "\"\n" + R"LUA(
QEL.this(function()
	ticks = (ticks or 0) + 1
	if ticks == 1 then
		KelmAsset.SetAssetServerUrl(base .. "/files/")
		KelmIO.SyncAssetFile_Async("good.txt", "script/cb.lua")
		KelmIO.SyncAssetFile_Async("bad.txt", "script/cb.lua")
	end
	if (answers or 0) >= 2 or ticks > 200 then KelmGlobal.Exit(0) end
end)
)LUA");
		ASSERT_EQ(0, RunProgram(app.app.string(), {"servermode=true", "assetlog_level=1", "writablepath=" + app.writable.string()}));
		unsetenv("KELM_FILES_DIR");
		const std::string assetLog = ReadFile(app.writable / "assets.log");
		// The good file accounts for the Completed line and the file with the wrong digest for the
		// md5 line.
		for (const char* line : {"AssetFile ASync Started:", "AssetFile ASync Completed:", "Asset md5 check Failed:"})
			EXPECT_NE(std::string::npos, assetLog.find(line)) << line << "\n" << assetLog;
	}
} // namespace
