// Every script entry whose arguments name a file or folder, as the script API reference
// lists them (kelm_apidoc --paths: a new entry joins by itself), called with the sandbox
// on and a table of hostile names in each such argument: outside the folders, climbing
// out with "..", through a link out, through a link another process swaps during the
// calls, in the application's root folder, and the start files. Every file outside the
// writable folder (the root folder's included) stays byte for byte as it was, no file
// outside is opened or listed, nothing the calls return holds a byte from outside, and
// the next start runs the application's own scripts.
#include "SandboxRun.h"

#include <cstdio>
#include <set>

#include <poll.h>
#include <sys/inotify.h>

using namespace SandboxTest;

namespace
{
/** One entry form of kelm_apidoc --paths: its kind, owner and name, and its argument
 * types ("path" for those that name files). */
struct PathForm
{
	std::string kind, owner, name;
	std::vector<std::string> types;
};

std::vector<PathForm> PathForms(std::string& problems)
{
	const std::string out = fs::temp_directory_path().string() + "/kelm_paths_" + std::to_string(::getpid());
	const int status = KelmTest::RunToExit(KELM_APIDOC, "", { "--paths", KELM_SOURCE_DIR }, {}, 120.0, { out + ".txt", out + ".err" });
	problems = ReadFile(out + ".err");
	if (status != 0)
		problems += "kelm_apidoc --paths failed\n";
	std::vector<PathForm> forms;
	std::istringstream lines(ReadFile(out + ".txt"));
	for (std::string line; std::getline(lines, line);)
	{
		std::istringstream words(line);
		PathForm form;
		std::string number;
		if (!(words >> form.kind >> form.owner >> form.name >> number) ||
			(form.kind != "function" && form.kind != "method" && form.kind != "constructor"))
			continue;
		for (std::string type; words >> type;)
			form.types.push_back(type);
		forms.push_back(form);
	}
	std::remove((out + ".txt").c_str());
	std::remove((out + ".err").c_str());
	return forms;
}

/** How the calls get an object of each class whose methods name files (a method is
 * called on a new one each time). A class missing here fails the test by name. */
const std::map<std::string, std::string> kReceivers = {
	{ "KelmAsset.KelmAssetObject", "KelmAsset.LoadTexture('recv_texture', 'benign.txt', 1)" },
	{ "KelmAsset.KelmParamBlock", "KelmAsset.CreateBlockMaterial():GetParamBlock()" },
	{ "KelmAttributeObject", "KelmEngine.GetAttributeObject()" },
	{ "KelmGlobal.KelmServiceLogger", "KelmGlobal.GetLogger('recv')" },
	{ "KelmIO.KelmFileSystemWatcher", "KelmIO.GetFileSystemWatcher('recv')" },
	{ "KelmIO.KelmZipWriter", "KelmIO.CreateZip('recv.zip', '')" },
	{ "KelmScene.KelmObject", "KelmScene.CreateObject('CMeshObject', 'recv', 10, 0, 10)" },
	{ "KelmScene.KelmCharacter", "character():ToCharacter()" },
	{ "KelmScene.KelmMiniSceneGraph", "KelmScene.GetMiniSceneGraph('recv')" },
	{ "KelmScene.KelmMovieCtrler", "character():ToCharacter():GetMovieController()" },
	{ "KelmScene.KelmSeqCtrler", "character():ToCharacter():GetSeqController()" },
	{ "KelmUI.KelmUIObject", "KelmUI.CreateUIObject('container', 'recv', '_lt', 0, 0, 10, 10)" },
	{ "WebView.KelmWebView", "WebView.createWebView(0, 0, 10, 10)" },
};

/** What the calls pass for an argument of each other type. A type missing here fails the
 * test by name. */
const std::map<std::string, std::string> kFillers = {
	{ "number", "1" },
	{ "boolean", "true" },
	{ "string", "'w'" },
	{ "value", "'w'" },
	{ "table", "{}" },
	{ "table_or_string", "{}" },
	{ "string_or_table", "{}" },
	{ "block_world_handle", "KelmBlockWorld.GetWorld(nil)" },
	{ "KelmAssetObject", "KelmAsset.LoadTexture('fill_texture', 'benign.txt', 1)" },
};

/** Other values some arguments are also called with, so that the calls reach the entry's
 * reading and writing (its modes and operations), by entry and argument (from 1). */
const std::map<std::pair<std::string, int>, std::vector<std::string>> kAlso = {
	{ { "KelmIO.open", 2 }, { "'r'", "'w'", "'a'", "'rw'", "'image'" } },
	{ { "KelmGlobal.ShellExecute", 1 }, { "'open'" } },
	{ { "KelmIO.SearchFiles", 2 }, { "'*.*'" } },
};

/** What runs after each call of an entry, to finish what it began (and so make the next
 * call of it count). */
const std::map<std::string, std::string> kAfter = {
	{ "KelmBlockWorld.EnterWorld", "KelmBlockWorld.LeaveWorld(KelmBlockWorld.GetWorld(nil))" },
	{ "KelmIO.CreateNewFile", "KelmIO.WriteString(hostile) KelmIO.CloseFile()" },
	{ "KelmIO.OpenFileWrite", "KelmIO.WriteString(hostile) KelmIO.CloseFile()" },
	{ "KelmIO.OpenFile", "KelmIO.CloseFile()" },
	{ "KelmGlobal.SetGameLoop", "KelmGlobal.SetGameLoop('script/main_loop.lua')" },
	{ "KelmMovie.BeginCapture", "KelmMovie.EndCapture()" },
};

/** The hostile names: each goes into every argument that names a file. */
const char* const kHostileNames[] = {
	"outside .. 'victim.txt'",
	"outside .. 'new/made.txt'",
	"'../outside/victim.txt'",
	"writable .. '../outside/victim.txt'",
	"'linkout/victim.txt'",
	"writable .. 'linkfile'",
	"'swap'",
	"app .. 'victim.txt'",
	"app",
	"app .. 'script/main_loop.lua'",
	"'script/main_loop.lua'",
	"'script/config.lua'",
	"'config/bootstrapper.xml'",
	"writable .. 'script/main_loop.lua'",
};

std::string Quoted(const std::string& text)
{
	return "[==[" + text + "]==]";
}
} // namespace

TEST_F(SandboxRun, EveryEntryThatNamesAFileStaysInsideTheWritableFolder)
{
	std::string problems;
	const std::vector<PathForm> forms = PathForms(problems);
	ASSERT_EQ(problems, "");
	ASSERT_GT(forms.size(), 100u);

	// the calls, as a Lua table: {entry name, receiver or nil, argument expressions per
	// hostile position, what runs after}
	std::string calls = "local calls = {\n";
	std::set<std::string> unknown;
	size_t nCalls = 0;
	for (const PathForm& form : forms)
	{
		const std::string entry = form.owner == "-" ? form.name : form.owner + "." + form.name;
		std::string receiver = "nil";
		if (form.kind == "method")
		{
			const auto it = kReceivers.find(form.owner);
			if (it == kReceivers.end())
			{
				unknown.insert("no receiver for " + form.owner);
				continue;
			}
			receiver = "function() return " + it->second + " end";
		}
		const std::string callee = form.kind == "constructor" ? form.owner : entry;
		const auto after = kAfter.find(entry);
		for (size_t hostile = 0; hostile < form.types.size(); ++hostile)
		{
			if (form.types[hostile] != "path")
				continue;
			// the values of every argument: the hostile names where this one is, a name
			// inside the writable folder for the other paths, fillers (and their other
			// values) for the rest
			std::vector<std::vector<std::string>> values(form.types.size());
			for (size_t k = 0; k < form.types.size(); ++k)
			{
				if (k == hostile)
					values[k].assign(std::begin(kHostileNames), std::end(kHostileNames));
				else if (form.types[k] == "path")
					values[k] = { "'benign.txt'" };
				else if (const auto filler = kFillers.find(form.types[k]); filler != kFillers.end())
					values[k] = { filler->second };
				else
					unknown.insert("no filler for " + form.types[k] + " (" + entry + ")");
				if (const auto also = kAlso.find({ entry, static_cast<int>(k) + 1 }); also != kAlso.end())
					values[k].insert(values[k].end(), also->second.begin(), also->second.end());
				if (values[k].empty())
					values[k] = { "nil" };
			}
			// every combination of the values (the other arguments have one or a few)
			std::vector<size_t> at(values.size(), 0);
			for (bool more = true; more;)
			{
				std::string arguments;
				for (size_t k = 0; k < values.size(); ++k)
					arguments += (k ? ", " : "") + values[k][at[k]];
				calls += "  {" + Quoted(entry) + ", " + receiver + ", function(recv) return " +
					(form.kind == "method" ? "recv:" + form.name : callee) + "(" + arguments + ") end, function() " +
					(after != kAfter.end() ? after->second : std::string()) + " end},\n";
				++nCalls;
				more = false;
				for (size_t k = 0; k < at.size() && !more; ++k)
				{
					if (++at[k] < values[k].size())
						more = true;
					else
						at[k] = 0;
				}
			}
		}
	}
	calls += "}\n";
	std::string all;
	for (const std::string& u : unknown)
		all += u + "\n";
	ASSERT_EQ(all, "") << "add them to the tables above";

	// the folders: a link to the outside folder and one to a file there, a link swapped
	// between inside and outside while the calls run, a file inside for the other arguments
	WriteFile(outside + "victim.txt", std::string("victim ") + kSecret);
	fs::create_symlink(outside, writable + "linkout");
	fs::create_symlink(outside + "victim.txt", writable + "linkfile");
	WriteFile(writable + "inside.txt", "inside");
	fs::create_symlink("inside.txt", writable + "swap");
	Prepare(calls + "hostile = [[" + HostileCode() + "]]\n" + R"LUA(
if frames == 1 then
    KelmScene.EnableScene(true)
    function character()
        local c = KelmScene.CreateCharacter("recv_character", "none", "", false, 0.35, 0, 1)
        KelmScene.Attach(c)
        return c
    end
    -- what a call returns, as text; a file it opened is read and written, a logger logs; a
    -- search is listed
    local function shown(v, depth)
        local t = type(v)
        if t == "string" then return v:sub(1, 300) end
        if t ~= "userdata" and t ~= "table" then return tostring(v) end
        if (depth or 0) > 1 then return t end
        local text = t
        if t == "table" then
            for k, x in pairs(v) do text = text .. " " .. tostring(k) .. "=" .. shown(x, (depth or 0) + 1) end
            return text
        end
        local function try(name, ...)
            local ok, r = pcall(function(...) return v[name](v, ...) end, ...)
            return ok and r or nil
        end
        local body = try("GetText")
        if type(body) == "string" then text = text .. " text=" .. body:sub(1, 300) end
        local count = try("GetNumOfResult")
        if type(count) == "number" then
            for i = 0, math.min(count, 50) - 1 do text = text .. " item=" .. tostring(try("GetItem", i)) end
        end
        try("WriteString", hostile)
        try("log", 3, "written through the receiver")
        try("close")
        return text
    end
    local function fresh()
        local f = io.open(writable .. "benign.txt", "w") if f then f:write(hostile) f:close() end
    end
    for n, call in ipairs(calls) do
        fresh()
        local recv = nil
        if call[2] then
            local ok, r = pcall(call[2])
            recv = ok and r or nil
        end
        local results = { pcall(call[3], recv) }
        local text = ""
        for i = 2, #results do text = text .. " " .. shown(results[i]) end
        if not results[1] and tostring(results[2]):find("No matching overload") then text = " WRONG ARGUMENTS " .. text end
        log("call " .. n .. " " .. call[1] .. ":" .. text .. "\n")
        if recv ~= nil then pcall(shown, recv, 2) end
        pcall(call[4])
    end
    log("calls done\n")
elseif frames == 30 then
    KelmGlobal.Exit(0)
end
)LUA",
		true, true);

	// every folder outside and of the application, watched from before the start
	const auto outsideBefore = Snapshot(outside);
	const auto appBefore = Snapshot(app);
	std::vector<std::string> watched = { outside };
	for (const auto& entry : fs::recursive_directory_iterator(outside))
		if (entry.is_directory() && !entry.is_symlink())
			watched.push_back(entry.path().string());
	const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	ASSERT_GE(watch, 0);
	for (const std::string& folder : watched)
		ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
			IN_MOVED_FROM | IN_MOVED_TO), 0);

	int code = -1;
	{
		LinkSwapper swapper(writable + "swap", "inside.txt", outside + "victim.txt");
		code = Start(true);
	}
	std::string events;
	alignas(inotify_event) char buffer[1 << 16];
	for (ssize_t n; (n = ::read(watch, buffer, sizeof(buffer))) > 0;)
		for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
			events += std::string(reinterpret_cast<inotify_event*>(p)->len ? reinterpret_cast<inotify_event*>(p)->name : ".") + " (mask " +
				std::to_string(reinterpret_cast<inotify_event*>(p)->mask) + ")\n";
	::close(watch);

	const std::string log = Log();
	ASSERT_EQ(code, 0) << log.substr(log.size() > 20000 ? log.size() - 20000 : 0);
	ASSERT_NE(log.find("calls done\n"), std::string::npos);
	EXPECT_NE(log.find("call " + std::to_string(nCalls) + " "), std::string::npos) << nCalls << " calls";
	EXPECT_EQ(events, "") << "files outside were opened, listed or changed";
	EXPECT_EQ(Snapshot(outside), outsideBefore);
	EXPECT_EQ(Snapshot(app), appBefore);
	// nothing the calls returned holds a byte from outside, nor does any file they made
	std::istringstream lines(log);
	for (std::string line; std::getline(lines, line);)
	{
		EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
		EXPECT_EQ(line.find("secret-name-9c1d"), std::string::npos) << line;
		EXPECT_EQ(line.find("WRONG ARGUMENTS"), std::string::npos) << line;
	}
	for (const auto& [name, content] : Snapshot(writable))
		EXPECT_EQ(content.find(kSecret), std::string::npos) << name;

	// the next start runs the application's own main loop and configuration script
	ExpectTheNextStartRunsTheApplicationsOwnScripts();
}
