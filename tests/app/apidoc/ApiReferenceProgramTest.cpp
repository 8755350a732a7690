// The committed script API reference (docs/api/) is what kelm_apidoc makes
// from the registrations of this tree, and what kelm's main state holds: a
// binding added, removed or changed without refreshing the pages fails here.
#include "app/apidoc/ScriptApiReference.h"
#include "tests/KelmChildProcess.h"

#include <lua.hpp>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cctype>
#include <vector>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

std::map<std::string, std::string> MarkdownFiles(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
    {
        if (!entry.is_regular_file() || entry.path().extension() != ".md")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        files[entry.path().filename().string()] = text.str();
    }
    return files;
}

// "line N: committed ... / made ..." for the first line that differs.
std::string FirstDifference(const std::string& committed, const std::string& made)
{
    std::istringstream a(committed), b(made);
    std::string la, lb;
    for (int line = 1;; ++line)
    {
        const bool moreA = static_cast<bool>(std::getline(a, la));
        const bool moreB = static_cast<bool>(std::getline(b, lb));
        if (!moreA && !moreB)
            return "line endings differ";
        if (!moreA || !moreB || la != lb)
            return "line " + std::to_string(line) + ": committed \"" + (moreA ? la : "(end)") + "\", made \"" +
                   (moreB ? lb : "(end)") + "\"";
    }
}

// The pages kelm_apidoc makes now.
std::map<std::string, std::string> FreshPages()
{
    const fs::path made = fs::temp_directory_path() / ("kelm_apidoc_made_" + std::to_string(::getpid()));
    fs::remove_all(made);
    EXPECT_EQ(0, KelmTest::RunToExit(KELM_APIDOC, "", {KELM_SOURCE_DIR, made.string()}, {}, 120.0))
        << "kelm_apidoc failed";
    auto pages = MarkdownFiles(made);
    fs::remove_all(made);
    return pages;
}

// The text between the first pair of backticks in s, "" when none.
std::string Quoted(const std::string& s)
{
    const std::size_t a = s.find('`');
    const std::size_t b = a == std::string::npos ? a : s.find('`', a + 1);
    return b == std::string::npos ? std::string() : s.substr(a + 1, b - a - 1);
}

// Every name the pages list for scripts to reach: namespaces, the functions
// and values in them, and where each class sits.
std::set<std::string> ListedNames(const std::map<std::string, std::string>& pages)
{
    std::set<std::string> names;
    for (const auto& [file, text] : pages)
    {
        std::istringstream lines(text);
        std::string line, section;
        while (std::getline(lines, line))
        {
            if (line.rfind("## ", 0) == 0)
                section = line.substr(3);
            else if (file == "README.md" && section == "Namespaces" && line.rfind("| [`", 0) == 0)
                names.insert(Quoted(line));
            else if (file == "README.md" && section == "Classes" && line.rfind("| [`", 0) == 0)
                names.insert(Quoted(line.substr(line.find(") | ") + 3)));
            else if (file != "README.md" && section == "Functions" && line.rfind("### `", 0) == 0)
                names.insert(Quoted(line));
            else if (file != "README.md" && section == "Values" && line.rfind("| `", 0) == 0)
                names.insert(Quoted(line));
        }
    }
    names.erase("Globals");
    return names;
}

bool IsArgumentName(const std::string& s)
{
    if (s == "...")
        return true;
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum((unsigned char)c) || c == '_'; });
}

// What a page leaves out: a function, method, constructor or operator without
// a line of each form naming its arguments, or without its text; a property
// or value without its text.
std::string Undescribed(const std::string& page, const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::string found, section;
    static const std::set<std::string> kCalls = {"Functions", "Methods", "Constructors", "Operators"};
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        const std::string& line = lines[i];
        if (line.rfind("## ", 0) == 0)
            section = line.substr(3);
        else if (kCalls.count(section) && line.rfind("### ", 0) == 0)
        {
            const std::string name = Quoted(line);
            std::size_t j = i + 1;
            while (j < lines.size() &&
                   (lines[j].empty() || lines[j].rfind("In ", 0) == 0 || lines[j].rfind("Runs on: ", 0) == 0))
                ++j;
            int forms = 0;
            for (; j < lines.size() && lines[j].rfind("- `", 0) == 0; ++j, ++forms)
            {
                // "- `call(a, b) → r`": the names between the brackets.
                const std::string sig = Quoted(lines[j]);
                const std::size_t open = sig.find('('), close = sig.find(')');
                if (open == std::string::npos || close == std::string::npos || close < open)
                {
                    found += "  " + page + ": " + name + ": a form without its arguments: " + lines[j] + "\n";
                    continue;
                }
                std::istringstream args(sig.substr(open + 1, close - open - 1));
                for (std::string a; std::getline(args, a, ',');)
                {
                    a.erase(0, a.find_first_not_of(' '));
                    if (!IsArgumentName(a))
                        found += "  " + page + ": " + name + ": \"" + a + "\" is no argument name\n";
                }
            }
            while (j < lines.size() && lines[j].empty())
                ++j;
            const bool text = j < lines.size() && !lines[j].empty() && lines[j].rfind("#", 0) != 0 &&
                              lines[j] != "Not described.";
            if (forms == 0 || !text)
                found += "  " + page + ": " + name + (forms == 0 ? " has no forms\n" : " has no text\n");
        }
        else if (kCalls.count(section) && line.rfind("| `", 0) == 0)
            found += "  " + page + ": " + Quoted(line) + " is listed without its argument names and text\n";
        else if ((section == "Properties" || section == "Values") && line.rfind("| `", 0) == 0)
        {
            // | name | type | (access |) what it holds |
            std::vector<std::string> cells;
            std::istringstream row(line.substr(1));
            for (std::string cell; std::getline(row, cell, '|');)
            {
                cell.erase(0, cell.find_first_not_of(' '));
                cell.erase(cell.find_last_not_of(' ') + 1);
                cells.push_back(cell);
            }
            const std::size_t columns = section == "Properties" ? 4 : 3;
            if (cells.size() < columns || cells.back().empty() || cells.back() == "Not described.")
                found += "  " + page + ": " + Quoted(line) + " has no text\n";
        }
    }
    return found;
}

TEST(ApiReferenceProgram, CommittedPagesAreWhatTheRegistrationsMake)
{
    const auto fresh = FreshPages();
    ASSERT_TRUE(fresh.count("README.md"));

    const auto committed = MarkdownFiles(fs::path(KELM_SOURCE_DIR) / "docs" / "api");
    std::string stale;
    for (const auto& [name, text] : fresh)
    {
        const auto it = committed.find(name);
        if (it == committed.end())
            stale += "  docs/api/" + name + " is missing\n";
        else if (it->second != text)
            stale += "  docs/api/" + name + " differs (" + FirstDifference(it->second, text) + ")\n";
    }
    for (const auto& [name, text] : committed)
        if (!fresh.count(name))
            stale += "  docs/api/" + name + " is no longer made (remove it)\n";
    EXPECT_TRUE(stale.empty()) << "the script API reference is stale:\n"
                               << stale << "refresh it with: cmake --build build --target apidoc";
}

// Each page a reader opens gives every function's argument names, each form,
// and what it does; each property and value what it holds.
TEST(ApiReferenceProgram, EveryCommittedPageNamesAndDescribesEveryEntry)
{
    const auto committed = MarkdownFiles(fs::path(KELM_SOURCE_DIR) / "docs" / "api");
    ASSERT_TRUE(committed.count("KelmUIObject.md"));
    std::string undescribed;
    for (const auto& [name, text] : committed)
        undescribed += Undescribed(name, text);
    EXPECT_TRUE(undescribed.empty()) << "entries of docs/api/ without names or text:\n" << undescribed;
}
} // namespace

// What kelm's main state holds, its globals and one level into the tables
// among them, is what the reference lists, apart from the Lua libraries: a
// block of the script API registered where kelm_apidoc does not register
// would be missing from the pages.
TEST(ApiReferenceProgram, ListsWhatTheMainStateOfKelmHolds)
{
    const std::set<std::string> listed = ListedNames(FreshPages());
    ASSERT_TRUE(listed.count("KelmUI.CreateUIObject"));

    const fs::path dir = fs::temp_directory_path() / ("kelm_apidoc_main_" + std::to_string(::getpid()));
    fs::create_directories(dir / "config");
    fs::create_directories(dir / "script");
    fs::create_directories(dir / "writable");
    std::ofstream(dir / "config/bootstrapper.xml")
        << "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n";
    std::ofstream(dir / "script/main_loop.lua") << R"LUA(
local function activate()
	local names = {}
	for k, v in pairs(_G) do
		if type(k) == "string" then
			names[#names + 1] = k
			if type(v) == "table" and k ~= "_G" and k ~= "package" then
				for k2 in pairs(v) do
					if type(k2) == "string" then names[#names + 1] = k .. "." .. k2 end
				end
			end
		end
	end
	table.sort(names)
	local f = io.open("names.txt", "w")
	f:write(table.concat(names, "\n"), "\n")
	f:close()
	KelmGlobal.Exit(0)
end
QEL.this(activate)
)LUA";
    ASSERT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, dir.string(),
                                     {"servermode=true", "writablepath=" + (dir / "writable").string()}));

    // What a state of the Lua libraries alone holds.
    std::set<std::string> lua;
    {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        lua_pushnil(L);
        while (lua_next(L, LUA_GLOBALSINDEX) != 0)
        {
            if (lua_type(L, -2) == LUA_TSTRING)
                lua.insert(lua_tostring(L, -2));
            lua_pop(L, 1);
        }
        lua_close(L);
    }
    std::set<std::string> held;
    std::ifstream in(dir / "names.txt");
    for (std::string name; std::getline(in, name);)
    {
        const std::string top = name.substr(0, name.find('.'));
        // The Lua libraries and their tables (unless the reference lists what
        // replaced them), and the activation table of the file this test runs,
        // are no registrations.
        if (top == "__act" || (lua.count(top) && !listed.count(name)))
            continue;
        held.insert(name);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    ASSERT_TRUE(held.count("KelmUI.CreateUIObject")) << "the main state's names were not written";

    std::string missing, absent;
    for (const std::string& name : held)
        if (!listed.count(name))
            missing += " " + name;
    for (const std::string& name : listed)
        if (std::count(name.begin(), name.end(), '.') < 2 && !held.count(name))
            absent += " " + name;
    EXPECT_TRUE(missing.empty()) << "kelm's main state holds what the reference does not list:" << missing;
    EXPECT_TRUE(absent.empty()) << "the reference lists what kelm's main state does not hold:" << absent;
}

namespace
{
// A call the reference describes and the result it says the call gives, both as Lua text:
// `call` is an expression (several results gathered in a table) evaluated in kelm's main
// state once the set-up below has run, `expected` the value the page promises.
struct DocumentedCall
{
    const char* function;
    const char* call;
    const char* expected;
};

const DocumentedCall kDocumentedCalls[] = {
    // answers false even when the timer was set and fires
    {"QEL.SetTimer", "{SET_TIMER, TIMER_RUNS > 0}", "{false, true}"},
    {"QEL.KillTimer", "QEL.KillTimer(7)", "true"},
    // a file that does not exist is queued all the same
    {"QEL.activate", "QEL.activate('script/no_such_file.lua', {x = 1})", "0"},
    {"QEL.load", "QEL.load('script/no_such_module.lua')", "false"},
    {"QEL.GetChannelProperty", "(function() QEL.ResetChannelProperties() return {QEL.GetChannelProperty(3)} end)()", "{1, 3}"},
    {"QEL.ToJson", "{QEL.ToJson({}), QEL.ToJson({}, true)}", "{'{}', '[]'}"},
    // a number as the default gives nil; a string becomes the value
    {"KelmEngine.GetAppCommandLineByParam",
     "{KelmEngine.GetAppCommandLineByParam('no_such_key', 6) == nil, KelmEngine.GetAppCommandLineByParam('no_such_key2', '6')}",
     "{true, '6'}"},
    {"KelmGlobal.LoadObject", "(function() KelmGlobal.SaveObject('apidoc', 12) return KelmGlobal.LoadObject('apidoc') end)()", "12"},
    {"KelmIO.GetParentDirectoryFromPath", "{KelmIO.GetParentDirectoryFromPath('a/b/c.txt', 0), KelmIO.GetParentDirectoryFromPath('a/b/c.txt', 1)}",
     "{'a/b/', 'a/'}"},
    {"KelmIO.GetFileExtension", "{KelmIO.GetFileExtension('dir/c.txt'), KelmIO.GetFileExtension('a.b/c')}", "{'txt', ''}"},
    {"KelmIO.open", "KelmIO.open('no_such_file.txt', 'r'):IsValid()", "false"},
    // the seed table's own sequence
    {"KelmMisc.RandomLong", "(function() local t = {_seed = 1} return {KelmMisc.RandomLong(t), t._seed} end)()", "{36765713, 36765713}"},
    {"KelmMisc.md5", "KelmMisc.md5('abc')", "'900150983cd24fb0d6963f7d28e17f72'"},
    {"Config.GetIntValue", "(function() Config.SetIntValue('apidoc_int', 7) local a, b = Config.GetIntValue('apidoc_int') "
                           "local c, d = Config.GetIntValue('apidoc_missing') return {a, b, c, d} end)()",
     "{true, 7, false, 0}"},
    {"KelmAttributeObject.GetField", "{KelmAttributeObject():IsValid(), KelmAttributeObject():GetField('x', 5)}", "{false, 5}"},
    // block indices; 0 in a region that is not loaded
    {"KelmBlockWorld.GetBlockId", "{KelmBlockWorld.GetBlockId(WORLD, 19200, 10, 19200), KelmBlockWorld.GetBlockId(WORLD, 1000, 10, 1000)}", "{11, 0}"},
    // chunk coordinates, not block indices: chunk 1200 holds blocks 19200 to 19215
    {"KelmBlockWorld.GetBlocksInRegion",
     "{KelmBlockWorld.GetBlocksInRegion(WORLD, 1200, 0, 1200, 1200, 15, 1200, 0xFFFFFFFF, {}).count, "
     "KelmBlockWorld.GetBlocksInRegion(WORLD, 19200, 0, 19200, 19200, 15, 19200, 0xFFFFFFFF, {}).count}",
     "{3, 0}"},
    // -1 for a column whose region is not loaded, the stamp once it is
    {"KelmTerrain.GetChunkColumnTimeStamp", "{KelmTerrain.GetChunkColumnTimeStamp(1000, 1000), KelmTerrain.GetChunkColumnTimeStamp(19200, 19200)}",
     "{-1, 1}"},
    // down onto the block at 19200, 10, 19200 through its top face (the ray goes -y: side 5)
    {"KelmBlockWorld.Pick",
     "(function() local r = KelmBlockWorld.Pick(WORLD, 19200 * 1.0416666 + 0.5, 30, 19200 * 1.0416666 + 0.5, 0, -1, 0, 50, {}, 0xFFFFFFFF) "
     "return {r.blockX, r.blockY, r.blockZ, r.side} end)()",
     "{19200, 10, 19200, 5}"},
    // a miss sets only the length, the distance plus 10000
    {"KelmTerrain.Pick", "(function() local r = KelmTerrain.Pick(100, 30, 100, 0, -1, 0, 50, {}, 0xFFFFFFFF) return {r.blockX, r.length} end)()",
     "{nil, 10050}"},
    // a miss (no window: the ray through the GUI's mouse at 0, 0) sets only the length
    {"KelmTerrain.MousePick", "KelmTerrain.MousePick(40, {}, 0xFFFFFFFF)", "{length = 10040}"},
    {"KelmUI.CreateUIObject", "{KelmUI.CreateUIObject('label', 'apidoc_label', '_lt', 0, 0, 10, 10):IsValid(), "
                              "KelmUI.CreateUIObject('button', 'apidoc_button', '_lt', 0, 0, 10, 10):IsValid()}",
     "{false, true}"},
    // color tints the background's texture element, not the text's font element
    {"KelmUIObject.color", "(function() local b = KelmUI.GetUIObject('apidoc_button') local text = b:GetFont(0).color "
                           "b.color = '255 0 0' return {b.color, b:GetTexture(nil).color, b:GetFont(0).color == text} end)()",
     "{'255 0 0', '255 0 0', true}"},
    // world units in and out
    {"KelmObject.GetPosition", "(function() local o = KelmScene.CreateCharacter('apidoc_hero', '', '', true, 0.35, 0, 1) "
                               "KelmScene.Attach(o) o:SetPosition(20000.5, 11.5, 20000.25) return {o:GetPosition()} end)()",
     "{20000.5, 11.5, 20000.25}"},
    {"KelmMovie.GetImageInfo", "{KelmMovie.GetImageInfo('no_such_image.png')}", "{0, 0, 0}"},
    // seconds from the start of the first day, not wrapped at the day length (4 minutes: 240 s);
    // the place within the day is ((430 mod 240) / 240) * 2 - 1
    {"KelmScene.GetTimeOfDay", "(function() KelmScene.SetDayLength(4) KelmScene.SetTimeOfDay(420) local t = KelmScene.GetTimeOfDay() "
                               "return {t, KelmScene.AdvanceTimeOfDay(10), KelmScene.GetTimeOfDaySTD()} end)()",
     "{420, 430, 0.58333}"},
    {"KelmEngine.GetClientSize", "{KelmEngine.GetClientSize()}", "{0, 0}"},
    // the flag is not used: both save the world
    {"KelmBlockWorld.SaveBlockWorld", "{KelmBlockWorld.SaveBlockWorld(WORLD, true), KelmBlockWorld.SaveBlockWorld(WORLD, false)}", "{true, true}"},
};

// The set-up the calls rely on: a timer that counts its runs, the client block world entered
// (without a generator, so regions load empty) with one column of three blocks once its region
// has loaded; then every call, its result compared with the expected one.
const char* const kDocumentedCallsScript = R"LUA(
local step = 0
local function show(v)
	if type(v) ~= "table" then return type(v) == "string" and string.format("%q", v) or tostring(v) end
	local parts = {}
	for i = 1, table.maxn(v) do parts[#parts + 1] = show(v[i]) end
	for k, x in pairs(v) do
		if type(k) ~= "number" then parts[#parts + 1] = tostring(k) .. " = " .. show(x) end
	end
	return "{" .. table.concat(parts, ", ") .. "}"
end
local function same(a, b)
	if type(a) ~= "table" or type(b) ~= "table" then
		return a == b or (type(a) == "number" and type(b) == "number" and math.abs(a - b) < 1e-3)
	end
	for k, x in pairs(a) do if not same(x, b[k]) then return false end end
	for k, x in pairs(b) do if not same(a[k], x) then return false end end
	return true
end
QEL.this(function()
	if msg ~= nil then return end
	step = step + 1
	if step == 1 then
		SET_TIMER = QEL.SetTimer(7, 0.1, "script/tick.lua;")
		KelmScene.CreateWorld("apidoc", 40960, "config/world.config.txt")
		KelmScene.EnableScene(true)
		WORLD = KelmBlockWorld.GetWorld(nil)
		KelmBlockWorld.RegisterBlockTemplate(WORLD, 11, {attFlag = 0x45})
		KelmBlockWorld.EnterWorld(WORLD, KelmIO.GetWritablePath() .. "worlds/apidoc/")
		KelmBlockWorld.LoadRegion(WORLD, 19200, 10, 19200)
		return
	end
	if not FILLED then
		if KelmTerrain.GetChunkColumnTimeStamp(19200, 19200) < 0 then return end
		for y = 8, 10 do KelmBlockWorld.SetBlockId(WORLD, 19200, y, 19200, 11) end
		KelmTerrain.SetChunkColumnTimeStamp(19200, 19200, 1)
		FILLED = true
		return
	end
	if (TIMER_RUNS or 0) == 0 then return end
	for _, case in ipairs(CALLS) do
		local ok, got = pcall(loadstring("return " .. case.call))
		local expected = loadstring("return " .. case.expected)()
		if ok and same(got, expected) then
			log("apidoc: ok " .. case.name .. "\n")
		else
			log("apidoc: FAIL " .. case.name .. " gave " .. (ok and show(got) or ("error " .. tostring(got))) .. ", the page says " .. show(expected) .. "\n")
		end
	end
	KelmGlobal.Exit(0)
end)
)LUA";
} // namespace

// The SQLite module's page: its example session runs as written in kelm's main state and
// gives what it shows (kelm_apidoc already checks that the page names every function).
TEST(ApiReferenceProgram, TheSQLitePagesSessionRunsInKelm)
{
    const auto committed = MarkdownFiles(fs::path(KELM_SOURCE_DIR) / "docs" / "api");
    ASSERT_TRUE(committed.count("SQLite.md"));
    const std::string& page = committed.at("SQLite.md");
    const std::size_t intro = page.find("A short session:");
    ASSERT_NE(intro, std::string::npos);
    const std::size_t begin = page.find("```lua\n", intro);
    ASSERT_NE(begin, std::string::npos);
    const std::size_t end = page.find("```", begin + 7);
    ASSERT_NE(end, std::string::npos);
    const std::string session = page.substr(begin + 7, end - begin - 7);

    const fs::path dir = fs::temp_directory_path() / ("kelm_apidoc_sqlite_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    for (const char* sub : {"config", "script", "writable"})
        fs::create_directories(dir / sub);
    std::ofstream(dir / "config/bootstrapper.xml")
        << "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n";
    std::ofstream(dir / "script/main_loop.lua")
        << "QEL.this(function()\nlocal ok, err = pcall(function()\n" << session
        << "\nend)\nlog('sqlite session: ' .. (ok and 'ran' or tostring(err)) .. '\\n')\nKelmGlobal.Exit(0)\nend)\n";
    const int status = KelmTest::RunToExit(KELM_PROGRAM, dir.string(),
                                           {"servermode=true", "writablepath=" + (dir / "writable").string() + "/"}, {}, 120.0);
    const std::string log = KelmTest::ReadText((dir / "writable/log.txt").string());
    const bool made = fs::exists(dir / "writable/notes.db");
    std::error_code ec;
    fs::remove_all(dir, ec);
    ASSERT_EQ(status, 0) << log;
    EXPECT_NE(log.find("sqlite session: ran"), std::string::npos) << log;
    EXPECT_NE(log.find("1 hello"), std::string::npos) << log;
    EXPECT_TRUE(made) << "a relative name is a file under the writable folder";
}

// Calls of the namespaces with the arguments their pages name give the results the pages
// give, in kelm's main state.
TEST(ApiReferenceProgram, DocumentedCallsGiveTheDocumentedResults)
{
    const fs::path dir = fs::temp_directory_path() / ("kelm_apidoc_calls_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    for (const char* sub : {"config", "script", "writable"})
        fs::create_directories(dir / sub);
    std::ofstream(dir / "config/bootstrapper.xml")
        << "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n";
    std::ofstream(dir / "config/world.config.txt") << "type = lattice\nTileSize = 533.3333\n";
    std::ofstream(dir / "script/tick.lua") << "QEL.this(function() TIMER_RUNS = (TIMER_RUNS or 0) + 1 end)\n";
    std::string calls = "CALLS = {\n";
    for (const DocumentedCall& c : kDocumentedCalls)
        calls += std::string("\t{name = [[") + c.function + "]], call = [[" + c.call + "]], expected = [[" + c.expected + "]]},\n";
    std::ofstream(dir / "script/main_loop.lua") << calls << "}\nKelmGlobal.SetGameLoopInterval(0.05)\n" << kDocumentedCallsScript;

    const int status = KelmTest::RunToExit(KELM_PROGRAM, dir.string(),
                                           {"servermode=true", "writablepath=" + (dir / "writable").string() + "/"}, {}, 120.0);
    std::ifstream in(dir / "writable/log.txt");
    std::ostringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    std::error_code ec;
    fs::remove_all(dir, ec);
    ASSERT_EQ(status, 0) << log;
    for (const DocumentedCall& c : kDocumentedCalls)
        EXPECT_NE(log.find(std::string("apidoc: ok ") + c.function + "\n"), std::string::npos)
            << c.call << "\n" << log.substr(log.find("apidoc: ") == std::string::npos ? 0 : log.find("apidoc: "));
}
