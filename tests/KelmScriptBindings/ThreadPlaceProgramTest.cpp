// kelm in server mode with a state on a thread of its own (QEL.CreateGetRuntimeState(name, 0)
// then :Start()): it calls every entry that kelm_apidoc --places lists as main thread only
// (every function of a main-thread namespace, every method, property, operator and
// constructor of a main-thread class, and whatever else such a namespace's table holds) and
// a few calls as applications write them; each must raise "<Name>.<entry>: main thread only",
// and kelm must go on and exit normally. The same calls made by the main state do not raise it.
#include "tests/KelmScriptBindings/ScriptPlacesTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
using KelmTest::LuaQuote;
using KelmTest::ShortName;

/** What a threaded state calls, built from the place list: Lua rows
 * {kind, owner, name, expected text}, and the main-thread namespaces whose
 * tables are searched for anything else, with the entries placed apart. */
struct Probe
{
	std::vector<std::string> rows;
	std::vector<std::string> namespaces;
	std::set<std::string> elsewhere; // "<namespace>.<name>" placed any_thread in a main-thread namespace
};

Probe ProbeFromPlaces(const std::string& places)
{
	Probe probe;
	std::set<std::string> mainClasses; // "<owner>.<class>" or "<class>"
	std::set<std::string> mainNamespaces;
	const std::vector<std::vector<std::string>> lines = KelmTest::PlaceLines(places);
	for (const auto& w : lines)
	{
		if (w[0] == "namespace" && w[2] == "main_thread_only")
			mainNamespaces.insert(w[1]);
		else if (w[0] == "class" && w.size() == 4 && w[3] == "main_thread_only")
			mainClasses.insert(w[1] == "-" ? w[2] : w[1] + "." + w[2]);
	}
	probe.namespaces.assign(mainNamespaces.begin(), mainNamespaces.end());
	for (const auto& w : lines)
	{
		if (w[0] == "function" && w.size() == 4)
		{
			const std::string entry = ShortName(w[1]) + "." + w[2];
			if (w[3] == "main_thread_only")
				probe.rows.push_back("{'function', " + LuaQuote(w[1]) + ", " + LuaQuote(w[2]) + ", " +
									 LuaQuote(entry + ": main thread only") + "}");
			else if (mainNamespaces.count(w[1]))
				probe.elsewhere.insert(w[1] + "." + w[2]);
		}
		else if ((w[0] == "method" || w[0] == "metamethod" || w[0] == "getter" || w[0] == "setter" ||
					 w[0] == "constructor") &&
				 mainClasses.count(w[1]))
		{
			const std::string entry = w[0] == "constructor" ? ShortName(w[1].substr(0, w[1].rfind('.'))) + "." + w[2]
															: ShortName(w[1]) + "." + w[2];
			probe.rows.push_back("{" + LuaQuote(w[0]) + ", " + LuaQuote(w[1]) + ", " + LuaQuote(w[2]) + ", " +
								 LuaQuote(entry + ": main thread only") + "}");
		}
	}
	return probe;
}

// What applications write, from a state on its own thread: each raises, nothing is done.
const char* const kApplicationCalls[][2] = {
	{"KelmUI.CreateUIObject('button', 'probe_button', '_lt', 0, 0, 10, 10):AttachToRoot()", "KelmUI.CreateUIObject"},
	{"KelmUI.Destroy('probe_button')", "KelmUI.Destroy"},
	{"KelmAudio.PlayWaveFile('probe.wav', 0)", "KelmAudio.PlayWaveFile"},
	{"KelmAudio.StopWaveFile('probe.wav')", "KelmAudio.StopWaveFile"},
	{"KelmAudio.CreateGet('probe', 'probe.wav', false):play()", "KelmAudio.CreateGet"},
	{"KelmMovie.TakeScreenShot('probe.png')", "KelmMovie.TakeScreenShot"},
	{"KelmMovie.TakeScreenShot_Async('probe.png', 'log(\"callback ran in \" .. __rts__:GetName())')",
		"KelmMovie.TakeScreenShot_Async"},
	{"KelmAsset.LoadTexture('', 'probe.png', 1)", "KelmAsset.LoadTexture"},
	{"KelmEngine.GetViewportAttributeObject(0):SetField('RenderScript', 'x = 1')", "KelmEngine.GetViewportAttributeObject"},
	{"QEL.ShowWindow(false)", "QEL.ShowWindow"},
};

// The probe: runs in the state "probe" on its own thread and reports to the main state.
const char* const kProbeScript = R"LUA(
local wrong, checked = {}, 0
local function check(label, expected, f)
	checked = checked + 1
	local ok, err = pcall(f)
	if ok then
		wrong[#wrong + 1] = label .. ": no error"
	elseif not string.find(tostring(err), expected, 1, true) then
		wrong[#wrong + 1] = label .. ": " .. tostring(err)
	end
end
local function field(path)
	local t = _G
	for part in string.gmatch(path, "[^%.]+") do
		t = type(t) == "table" and t[part] or nil
	end
	return t
end
-- a class's metatable (found by its name) and its tables of methods, getters and setters
local function members(class)
	local name = string.match(class, "([^%.]+)$")
	for _, mt in pairs(debug.getregistry()) do
		if type(mt) == "table" and rawget(mt, "__luabind_class") == name then
			local methods, getters, setters = mt.__index, {}, {}
			if type(methods) == "function" then
				_, methods = debug.getupvalue(mt.__index, 1)
				_, getters = debug.getupvalue(mt.__index, 2)
			end
			if mt.__newindex then
				_, setters = debug.getupvalue(mt.__newindex, 1)
			end
			return {meta = mt, method = methods, getter = getters, setter = setters}
		end
	end
end
local seen = {}
for _, row in ipairs(PROBE_ROWS) do
	local kind, owner, name, expected = row[1], row[2], row[3], row[4]
	local label = kind .. " " .. owner .. " " .. name
	if kind == "function" then
		seen[owner .. "." .. name] = true
		local f = field(owner)[name]
		check(label, expected, function() f() end)
	elseif kind == "constructor" then
		local class = field(owner)
		check(label, expected, function() class() end)
	else
		local m = members(owner)
		local f = m and (kind == "metamethod" and m.meta[name] or m[kind][name])
		if type(f) ~= "function" then
			wrong[#wrong + 1] = label .. ": not found"
		else
			check(label, expected, function() f() end)
		end
	end
end
-- whatever else the tables of main-thread namespaces hold raises too
for _, ns in ipairs(PROBE_NAMESPACES) do
	for key, value in pairs(field(ns) or {}) do
		local entry = ns .. "." .. tostring(key)
		if type(value) == "function" and not seen[entry] and not PROBE_ELSEWHERE[entry] then
			check("table entry " .. entry, entry .. ": main thread only", function() value() end)
		end
	end
end
for _, call in ipairs(PROBE_CALLS) do
	check(call[1], call[2] .. ": main thread only", loadstring(call[1]))
end
QEL.activate("(main)script/report.lua", {checked = checked, wrong = table.concat(wrong, "\n")})
)LUA";
} // namespace

TEST(ThreadPlaceProgramTest, AStateOnItsOwnThreadGetsTheMainThreadErrorFromEveryMainThreadEntry)
{
	const std::string places = KelmTest::ReadPlaces(KELM_APIDOC);
	ASSERT_FALSE(places.empty());
	const Probe probe = ProbeFromPlaces(places);
	// the list has what the reference pages show: the GUI, audio, movie and asset namespaces among them
	for (const char* ns : {"KelmUI", "KelmAudio", "KelmMovie", "KelmAsset", "KelmScene", "KelmEngine"})
		EXPECT_NE(places.find(std::string("namespace ") + ns + " main_thread_only\n"), std::string::npos) << places;
	ASSERT_FALSE(probe.rows.empty()) << places;

	const KelmTest::KelmRunFolder folder("kelm_places");
	const std::string& root = folder.root;
	{
		std::ofstream script(root + "/script/probe.lua");
		script << "PROBE_ROWS = {\n";
		for (const std::string& row : probe.rows)
			script << "\t" << row << ",\n";
		script << "}\nPROBE_NAMESPACES = {";
		for (const std::string& ns : probe.namespaces)
			script << LuaQuote(ns) << ", ";
		script << "}\nPROBE_ELSEWHERE = {";
		for (const std::string& entry : probe.elsewhere)
			script << "[" << LuaQuote(entry) << "] = true, ";
		script << "}\nPROBE_CALLS = {\n";
		for (const auto& call : kApplicationCalls)
			script << "\t{" << LuaQuote(call[0]) << ", " << LuaQuote(call[1]) << "},\n";
		script << "}\n" << kProbeScript;
	}
	std::ofstream(root + "/script/report.lua") << R"LUA(
QEL.this(function()
	log(string.format("places: checked %d\n", msg.checked))
	for line in string.gmatch(msg.wrong, "[^\n]+") do
		log("places: wrong " .. line .. "\n")
	end
	log("places: report done\n")
	KelmGlobal.Exit(0)
end)
)LUA";
	// The main state makes the same application calls first: none raises the main-thread error.
	std::ofstream(root + "/script/main_loop.lua") << R"LUA(
local started = false
QEL.this(function()
	if msg ~= nil or started then return end
	started = true
	dofile("script/probe_calls.lua")
	for _, call in ipairs(PROBE_CALLS) do
		local ok, err = pcall(loadstring(call[1]))
		if not ok and string.find(tostring(err), "main thread only", 1, true) then
			log("places: main state refused " .. call[1] .. ": " .. tostring(err) .. "\n")
		end
	end
	local probe = QEL.CreateGetRuntimeState("probe", 0)
	probe:Start()
	QEL.activate("(probe)script/probe.lua", {})
end)
)LUA";
	{
		std::ofstream calls(root + "/script/probe_calls.lua");
		calls << "PROBE_CALLS = {\n";
		for (const auto& call : kApplicationCalls)
			calls << "\t{" << LuaQuote(call[0]) << ", " << LuaQuote(call[1]) << "},\n";
		calls << "}\n";
	}
	const int status = KelmTest::RunToExit(KELM_PROGRAM, root, {"servermode=true", "writablepath=" + root + "/writable"},
		{{"ALSOFT_DRIVERS", "null"}}, 180.0);
	const std::string log = folder.Log();
	EXPECT_EQ(status, 0) << log;
	ASSERT_NE(log.find("places: report done\n"), std::string::npos) << log;
	const std::size_t expected = probe.rows.size() + std::size(kApplicationCalls);
	std::size_t checked = 0;
	if (const std::size_t at = log.find("places: checked "); at != std::string::npos)
		checked = std::stoul(log.substr(at + 16));
	EXPECT_GE(checked, expected) << log;
	EXPECT_EQ(log.find("places: wrong "), std::string::npos) << log;
	EXPECT_EQ(log.find("places: main state refused "), std::string::npos) << log;
	// the refused shot's callback never runs in the probe
	EXPECT_EQ(log.find("callback ran in probe"), std::string::npos) << log;
}
