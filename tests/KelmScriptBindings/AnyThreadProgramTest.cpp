// kelm in server mode with four states on threads of their own (QEL.CreateGetRuntimeState(name, 0)
// then :Start()): each calls every entry that kelm_apidoc --places lists as any thread (every
// function placed any_thread, every method, property and constructor of an any-thread class) and
// every exported C function the scripts reach through the FFI, several rounds, with arguments
// from a small table per argument kind, while the main state runs frames and makes the same
// calls once a frame. It also keeps a TCP connection to itself busy, fires the events its
// handlers hear, and selects and destroys a GUI control whose fields the threads' FFI calls
// name. The list is the engine's own, so an entry registered later joins the table by itself.
//
// The engine must come through it: no sanitizer report (this suite runs under AddressSanitizer
// and ThreadSanitizer), no "main thread only" from an any-thread entry, and a normal exit.
#include "tests/KelmScriptBindings/ScriptPlacesTestSupport.h"
#include "tests/qel/program/QELProgramSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using KelmTest::LuaQuote;

/** The any-thread entries as Lua rows {kind, owner, name, {argument kinds}}, one per
 * form, and the exported C functions as {name, place, declaration}. */
struct Table
{
	std::vector<std::string> rows;
	std::vector<std::string> exports;
	std::set<std::string> entries; // "<owner>.<name>" of every row and export, for the count
};

Table TableFromPlaces(const std::string& places)
{
	Table table;
	const auto lines = KelmTest::PlaceLines(places);
	std::set<std::string> anyClasses; // "<owner>.<class>" or "<class>"
	std::set<std::string> anyFunctions;
	for (const auto& w : lines)
	{
		if (w[0] == "class" && w.size() == 4 && w[3] == "any_thread")
			anyClasses.insert(w[1] == "-" ? w[2] : w[1] + "." + w[2]);
		else if (w[0] == "function" && w.size() == 4 && w[3] == "any_thread")
			anyFunctions.insert(w[1] + "." + w[2]);
	}
	for (const auto& w : lines)
	{
		if (w[0] == "form" && w.size() == 5)
		{
			const std::string& kind = w[1];
			const bool listed = kind == "function" ? anyFunctions.count(w[2] + "." + w[3]) != 0 : anyClasses.count(w[2]) != 0;
			if (!listed)
				continue;
			std::string kinds;
			if (w[4] != "-")
			{
				std::size_t from = 0;
				while (from <= w[4].size())
				{
					const std::size_t comma = std::min(w[4].find(',', from), w[4].size());
					kinds += LuaQuote(w[4].substr(from, comma - from)) + ", ";
					from = comma + 1;
				}
			}
			table.rows.push_back("{" + LuaQuote(kind) + ", " + LuaQuote(w[2]) + ", " + LuaQuote(w[3]) + ", {" + kinds + "}}");
			table.entries.insert(w[2] + "." + w[3]);
		}
		else if (w[0] == "export" && w.size() >= 4)
		{
			std::string declaration;
			for (std::size_t i = 3; i < w.size(); ++i)
				declaration += (i > 3 ? " " : "") + w[i];
			table.exports.push_back("{" + LuaQuote(w[1]) + ", " + LuaQuote(w[2]) + ", " + LuaQuote(declaration) + "}");
			table.entries.insert(w[1]);
		}
	}
	return table;
}

// The calls: shared by the main state (one round a frame) and the threaded states
// (ROUNDS rounds each). Every row is called with each value of its argument kinds
// once a round (the values of several arguments shift against each other from round
// to round); a handle argument is made fresh for each call.
const char* const kProbeScript = R"LUA(
local ffi = require("ffi")
local NIL = {}
local STATE = __rts__:GetName()
local PROBE = {calls = 0, errors = 0, covered = {}, wrong = {}, skipped = {}}

local function split(text, pattern)
	local out = {}
	for part in string.gmatch(text, pattern) do out[#out + 1] = part end
	return out
end
local function field(path)
	local t = _G
	for _, part in ipairs(split(path, "[^%.]+")) do t = type(t) == "table" and t[part] or nil end
	return t
end

-- what a call passes for each argument kind
local VALUES = {
	string = {"", "probe"},
	number = {0, 1},
	boolean = {false, true},
	value = {NIL, "probe", 1, true, {}},
	table = {{}, {probe = 1}},
	["nil"] = {NIL},
	["function"] = {function() end},
}
local function own(name) return "probe_" .. STATE .. "_" .. name end
local FACTORIES = {
	KelmAttributeObject = {
		function() return QEL.GetAttributeObject() end,
		function() return QEL.GetAttributeObject():GetChild(STATE) end,
		function() return KelmAttributeObject() end},
	KelmQELRuntimeState = {
		function() return QEL.CreateRuntimeState("probe_idle", 1) end,
		function() return QEL.KelmQELRuntimeState() end},
	KelmFileObject = {
		function() return KelmIO.open(own("file.txt"), "w") end,
		function() return KelmIO.open("probe text", "buffer") end,
		function() return KelmIO.KelmFileObject() end},
	KelmSearchResult = {
		function() return KelmIO.SearchFiles("", "*.txt", "", 0) end,
		function() return KelmIO.KelmSearchResult() end},
	KelmZipWriter = {
		function() return KelmIO.CreateZip(own("pack.zip"), "") end,
		function() return KelmIO.KelmZipWriter() end},
	KelmServiceLogger = {function() return KelmGlobal.GetLogger("probe_service") end},
}
local FINISH = {
	KelmFileObject = function(o) o:close() end,
	KelmZipWriter = function(o) o:close() end,
}
-- the names of the fields of the runtime and of this state: the texts a handle's field entries take
local FIELD_NAMES = {}
do
	local seen = {}
	for _, o in ipairs({QEL.GetAttributeObject(), QEL.GetAttributeObject():GetChild(STATE)}) do
		for i = 0, o:GetFieldNum() - 1 do
			local n = o:GetFieldName(i)
			if not seen[n] then
				seen[n] = true
				FIELD_NAMES[#FIELD_NAMES + 1] = n
			end
		end
	end
end
local NAMED = {"", "probe"}
for _, n in ipairs(FIELD_NAMES) do NAMED[#NAMED + 1] = n end

local unions = {}
local function values_of(kind, named)
	if kind == "string" and named then return NAMED end
	local list = VALUES[kind] or FACTORIES[kind]
	if list then return list end
	if unions[kind] then return unions[kind] end
	list = {}
	for _, part in ipairs(split(kind, "[^_]+")) do
		if part ~= "or" then
			for _, v in ipairs(VALUES[part] or FACTORIES[part] or {NIL}) do list[#list + 1] = v end
		end
	end
	unions[kind] = list
	return list
end

-- exported C functions: declared once, called with a value per C type
-- A pointer argument points to a zeroed buffer, or to one that holds a text (a
-- char* to "probe"): the selected object's fields are written and read through the
-- one that fits their type (the data of a field access is a value of the field's own type).
local C_TEXT = ffi.new("char[8]", "probe")
local C_BUFFER = ffi.new("uint8_t[256]")
local C_NAMES = {NIL, "", "probe"}
local FIELD_SETS = {{NIL, "zeros"}, {"probe", NIL}, {"probe", "zeros"}}
do
	-- "release" and "addref" change the count of the selected object, which may be the main
	-- state's control: its count is the GUI's, not these calls'
	local saved = KelmGlobal.LoadObject("probe_field_names")
	for _, pair in ipairs(split(type(saved) == "string" and saved or "", "[^,]+")) do
		local n, t = string.match(pair, "^(.-):(.*)$")
		if n and n ~= "release" and n ~= "addref" then
			C_NAMES[#C_NAMES + 1] = n
			FIELD_SETS[#FIELD_SETS + 1] = {n, t == "string" and "text" or "zeros"}
		end
	end
	local decls = {}
	for _, e in ipairs(EXPORTS) do decls[#decls + 1] = e[3] .. ";" end
	ffi.cdef(table.concat(decls, "\n"))
end
local EXPORT_SETS = {KelmGlobal_SetFieldCData = FIELD_SETS, KelmGlobal_GetFieldCData = FIELD_SETS}
local function c_values(ctype)
	if ctype == "const char*" or ctype == "char*" then return C_NAMES end
	if string.sub(ctype, -1) == "*" then return {NIL, "zeros", "text"} end
	if ctype == "bool" then return {false, true} end
	return {0, 1}
end
local function c_kinds(declaration)
	local params = string.match(declaration, "%((.*)%)$")
	if params == "void" then return {} end
	return split(params, "[^,]+")
end
for _, e in ipairs(EXPORTS) do
	e.kinds = {}
	for i, k in ipairs(c_kinds(e[3])) do e.kinds[i] = string.gsub(k, "^%s+", "") end
end

local function note(label, ok, err)
	PROBE.calls = PROBE.calls + 1
	if not ok then
		PROBE.errors = PROBE.errors + 1
		if string.find(tostring(err), "main thread only", 1, true) then
			PROBE.wrong[#PROBE.wrong + 1] = label .. ": " .. tostring(err)
		end
	end
end

local function call_row(row, round)
	local kind, owner, name, kinds = row[1], row[2], row[3], row[4]
	local key = owner .. "." .. name
	if ENDS_RUN[key] or (STATE == "main" and MAIN_BLOCKS[key]) then PROBE.skipped[key] = true return end
	local named = kinds[1] == "KelmAttributeObject" or kinds[1] == "KelmQELRuntimeState"
	local sets = OVERRIDES[key]
	local count = 1
	if not sets then
		for _, k in ipairs(kinds) do count = math.max(count, #values_of(k, named)) end
	end
	for set = 1, sets and #sets or count do
		local args, made, n = {}, {}, #kinds
		if sets then
			args = sets[set]
		else
			for i, k in ipairs(kinds) do
				local list = values_of(k, named)
				local v = list[(set + round + i) % #list + 1]
				if type(v) == "function" and FACTORIES[k] then
					v = v()
					made[#made + 1] = {k, v}
				end
				if v == NIL then v = nil end
				args[i] = v
			end
		end
		local label = kind .. " " .. key
		local ok, err
		if kind == "function" then
			local f = field(owner)[name]
			ok, err = pcall(f, unpack(args, 1, n))
		elseif kind == "constructor" then
			ok, err = pcall(field(owner), unpack(args, 1, n))
		elseif kind == "method" then
			ok, err = pcall(function() return args[1][name](unpack(args, 1, n)) end)
		elseif kind == "metamethod" then
			ok, err = pcall(function() return getmetatable(args[1])[name](unpack(args, 1, n)) end)
		elseif kind == "getter" then
			ok, err = pcall(function() return args[1][name] end)
		elseif kind == "setter" then
			ok, err = pcall(function() args[1][name] = args[2] end)
		end
		note(label, ok, err)
		for _, m in ipairs(made) do
			if FINISH[m[1]] then pcall(FINISH[m[1]], m[2]) end
		end
	end
	PROBE.covered[key] = true
end

local function call_export(e, round)
	local name, kinds = e[1], e.kinds
	local found, f = pcall(function() return ffi.C[name] end)
	if not found then
		PROBE.wrong[#PROBE.wrong + 1] = "export " .. name .. ": " .. tostring(f)
		return
	end
	local sets = EXPORT_SETS[name]
	local count = 1
	if not sets then
		for _, k in ipairs(kinds) do count = math.max(count, #c_values(k)) end
	end
	for set = 1, sets and #sets or count do
		local args = {}
		for i, k in ipairs(kinds) do
			local v
			if sets then
				v = sets[set][i]
			else
				local list = c_values(k)
				v = list[(set + round + i) % #list + 1]
			end
			if v == "zeros" or v == "text" then
				ffi.fill(C_BUFFER, 256)
				if v == "text" then ffi.cast("const char**", C_BUFFER)[0] = C_TEXT end
				v = C_BUFFER
			elseif v == NIL then
				v = nil
			end
			args[i] = v
		end
		note("export " .. name, pcall(f, unpack(args, 1, #kinds)))
	end
	PROBE.covered[name] = true
end

function ProbeRound(round)
	for _, row in ipairs(ROWS) do call_row(row, round) end
	for _, e in ipairs(EXPORTS) do call_export(e, round) end
end

-- The first round of the threaded states, in step: before each entry every one of them
-- waits for the others, so that they make each entry's first call at the same moment
-- (what an entry makes on first use, such as the HTTP client, is made by all at once).
function ProbeRoundInStep()
	local steps = 0
	local function step()
		steps = steps + 1
		KelmGlobal.SaveObject("probe_step_" .. STATE, steps)
		for _, w in ipairs(WORKERS) do
			while (KelmGlobal.LoadObject("probe_step_" .. w) or 0) < steps do KelmEngine.Sleep(0.001) end
		end
	end
	for _, row in ipairs(ROWS) do step() call_row(row, 0) end
	for _, e in ipairs(EXPORTS) do step() call_export(e, 0) end
end

function ProbeReport()
	local function count(set)
		local n = 0
		for _ in pairs(set) do n = n + 1 end
		return n
	end
	return {state = STATE, calls = PROBE.calls, errors = PROBE.errors, covered = count(PROBE.covered),
		skipped = count(PROBE.skipped), wrong = table.concat(PROBE.wrong, "\n")}
end
)LUA";

// A state on its own thread: a round in step with the others, the rounds, then its
// report to the main state; once every report is in, it ends the run (the first to
// call Exit does, the others call it while the engine shuts down).
const char* const kWorkerScript = R"LUA(
QEL.this(function()
	if msg and msg.finish then
		KelmGlobal.Exit(0)
		KelmGlobal.ExitApp()
		return
	end
	if msg and msg.control then
		-- the main state's control is selected now: the FFI may not reach it from here
		local ffi = require("ffi")
		local text = ffi.new("char[24]", "written by a thread")
		local written = ffi.C.KelmGlobal_SetFieldCData("text", ffi.new("const char*[1]", text))
		local read = ffi.C.KelmGlobal_GetFieldCData("text", ffi.new("const char*[1]"))
		QEL.activate("(main)script/control.lua", {state = __rts__:GetName(), written = written, read = read})
		return
	end
	dofile("script/any_thread_table.lua")
	dofile("script/any_thread_probe.lua")
	local ok, err = pcall(function()
		ProbeRoundInStep()
		for round = 1, ROUNDS do ProbeRound(round) end
	end)
	local report = ProbeReport()
	if not ok then
		-- the others do not wait for this one's steps
		KelmGlobal.SaveObject("probe_step_" .. __rts__:GetName(), math.huge)
		report.wrong = report.wrong .. "\nthe rounds ended: " .. tostring(err)
	end
	QEL.activate("(main)script/report.lua", report)
end)
)LUA";

// The main state: the reports of the four, then its own; then, with a control of its own
// selected, the four try to reach it through the FFI, and end the run.
const char* const kReportScript = R"LUA(
QEL.this(function()
	reports = (reports or 0) + 1
	local function line(r)
		log(string.format("any thread: %s called %d entries, %d skipped; %d calls, %d errors\n",
			r.state, r.covered, r.skipped, r.calls, r.errors))
		for w in string.gmatch(r.wrong, "[^\n]+") do log("any thread: wrong in " .. r.state .. ": " .. w .. "\n") end
	end
	line(msg)
	if reports == #WORKERS then
		MAIN_DONE = true
		if (FRAME or 0) == 0 then ProbeRound(1) end
		line(ProbeReport())
		local control = KelmUI.CreateUIObject("button", "probe_kept", "_lt", 0, 0, 10, 10)
		control:AttachToRoot()
		control:GetAttributeObject():SetField("text", "the main state's")
		KelmGlobal.SelectAttributeObject(control:GetAttributeObject())
		for _, w in ipairs(WORKERS) do QEL.activate("(" .. w .. ")script/worker.lua", {control = true}) end
	end
end)
)LUA";

// The main state: what the four did with its control through the FFI.
const char* const kControlScript = R"LUA(
QEL.this(function()
	answers = (answers or 0) + 1
	if msg.written or msg.read then
		log("any thread: wrong in " .. tostring(msg.state) .. ": the FFI reached the main state's control\n")
	end
	if answers == #WORKERS then
		local text = KelmUI.GetUIObject("probe_kept"):GetAttributeObject():GetField("text", "")
		if text ~= "the main state's" then log("any thread: wrong: the control's text is " .. text .. "\n") end
		log("any thread: report done\n")
		for _, w in ipairs(WORKERS) do QEL.activate("(" .. w .. ")script/worker.lua", {finish = true}) end
	end
end)
)LUA";

// The game-loop file, run every frame: the start, then a round of calls a frame while
// the control whose fields the FFI calls name is selected, made and destroyed, and a
// message to itself over TCP.
const char* const kMainLoopScript = R"LUA(
local function button()
	local b = KelmUI.CreateUIObject("button", "probe_button", "_lt", 0, 0, 10, 10)
	b:AttachToRoot()
	return b
end
QEL.this(function()
	if MAIN_DONE then return end
	if not STARTED then
		STARTED = true
		KelmGlobal.SetGameLoopInterval(0)
		QEL.AddPublicFile("script/echo.lua", 1)
		QEL.StartNetServer("127.0.0.1", tostring(PORT))
		QEL.AddQELRuntimeAddress({host = "127.0.0.1", port = tostring(PORT), nid = "loop"})
		QEL.RegisterEvent(0, "probe_main", "script/echo.lua")
		-- the names (and types) the FFI field calls pass: the control's, the runtime's and a state's
		local names = {}
		for _, o in ipairs({button():GetAttributeObject(), QEL.GetAttributeObject(), QEL.GetAttributeObject():GetChild("main")}) do
			for i = 0, o:GetFieldNum() - 1 do names[#names + 1] = o:GetFieldName(i) .. ":" .. o:GetFieldType(i) end
		end
		KelmUI.Destroy("probe_button")
		KelmGlobal.SaveObject("probe_field_names", table.concat(names, ","))
		dofile("script/any_thread_probe.lua")
		for _, w in ipairs(WORKERS) do
			QEL.CreateGetRuntimeState(w, 0):Start()
			QEL.activate("(" .. w .. ")script/worker.lua", {})
		end
		FRAME = 0
		return
	end
	FRAME = FRAME + 1
	local control = button():GetAttributeObject()
	KelmGlobal.SelectAttributeObject(control)
	QEL.activate("loop:script/echo.lua", {frame = FRAME})
	ProbeRound(FRAME)
	-- the main thread reads the control's fields as the GUI would, then destroys it
	for i = 0, control:GetFieldNum() - 1 do control:GetField(control:GetFieldName(i)) end
	KelmUI.Destroy("probe_button")
end)
)LUA";
} // namespace

TEST(AnyThreadProgramTest, FourStatesOnTheirOwnThreadsAndTheMainStateCallEveryAnyThreadEntryAtOnce)
{
	const std::string places = KelmTest::ReadPlaces(KELM_APIDOC);
	ASSERT_FALSE(places.empty());
	const Table table = TableFromPlaces(places);
	// the list has the namespaces and the exports whose entries the threads call
	for (const char* entry : {"QEL.RegisterEvent", "KelmIO.SearchFiles", "QEL.GetAttributeObject", "KelmIO.CreateNewFile",
			 "QEL.ChangeRequestPoolSize", "QEL.ResetChannelProperties", "KelmGlobal.random", "KelmGlobal_SetFieldCData",
			 "KelmAttributeObject.SetField", "KelmGlobal.KelmServiceLogger.SetLevel"})
		EXPECT_EQ(table.entries.count(entry), 1u) << entry << "\n" << places;

	const KelmTest::KelmRunFolder folder("kelm_any_thread");
	const int port = QELProgramTest::FreePort(SOCK_STREAM);
	ASSERT_NE(port, 0);
	{
		std::string rows = "ROUNDS = 8\nPORT = " + std::to_string(port) +
			"\nWORKERS = {\"worker1\", \"worker2\", \"worker3\", \"worker4\"}\nROWS = {\n";
		for (const std::string& row : table.rows)
			rows += "\t" + row + ",\n";
		rows += "}\nEXPORTS = {\n";
		for (const std::string& e : table.exports)
			rows += "\t" + e + ",\n";
		// the rounds end the run only when they are done (the threads call these last); the main
		// state's frame waits on nothing (the frame sends the message it would wait for)
		rows += "}\nENDS_RUN = {[\"KelmGlobal.Exit\"] = true, [\"KelmGlobal.ExitApp\"] = true}\n"
				"MAIN_BLOCKS = {[\"QEL.KelmQELRuntimeState.WaitForMessage\"] = true}\n"
				// no name to resolve: a ping of a closed loopback port ends at once
				"OVERRIDES = {[\"QEL.Ping\"] = {{\"127.0.0.1\", \"1\", 10, true}},\n"
				"\t[\"QEL.SetCompressionKey\"] = {{{key = \"probe\", size = 5}}, {{UsePlainTextEncoding = 1}}, {{UsePlainTextEncoding = 2}}}}\n";
		folder.Write("script/any_thread_table.lua", rows);
	}
	folder.Write("script/any_thread_probe.lua", kProbeScript);
	folder.Write("script/worker.lua", kWorkerScript);
	folder.Write("script/report.lua", kReportScript);
	folder.Write("script/control.lua", kControlScript);
	folder.Write("script/main_loop.lua", std::string("dofile(\"script/any_thread_table.lua\")\n") + kMainLoopScript);
	folder.Write("script/echo.lua", "QEL.this(function() end)\n");

	// standard input reads nothing (KelmIO.readline), the log and a sanitizer's report go to files
	KelmTest::ChildProcess kelm(KELM_PROGRAM, folder.root, {"servermode=true", "writablepath=" + folder.Writable()},
		{{"ALSOFT_DRIVERS", "null"}}, {folder.root + "/stdout.txt", folder.root + "/stderr.txt"}, [] {
			const int null = ::open("/dev/null", O_RDONLY);
			if (null >= 0)
				::dup2(null, STDIN_FILENO);
		});
	const int status = kelm.WaitForExit(600.0);
	const std::string log = folder.Log();
	const std::string errors = KelmTest::ReadText(folder.root + "/stderr.txt");
	EXPECT_EQ(status, 0) << errors << "\n" << log.substr(log.size() > 20000 ? log.size() - 20000 : 0);
	ASSERT_NE(log.find("any thread: report done\n"), std::string::npos) << errors;
	EXPECT_EQ(log.find("any thread: wrong in "), std::string::npos) << log;
	// every state called every entry of the list, but those whose safety lands elsewhere and
	// those that end the run (and, in the main state, the one that waits for another thread)
	for (const char* state : {"worker1", "worker2", "worker3", "worker4", "main"})
	{
		const std::string head = std::string("any thread: ") + state + " called ";
		const std::size_t at = log.find(head);
		ASSERT_NE(at, std::string::npos) << state << "\n" << log;
		std::size_t covered = 0, skipped = 0;
		ASSERT_EQ(std::sscanf(log.c_str() + at + head.size(), "%zu entries, %zu skipped", &covered, &skipped), 2);
		EXPECT_EQ(covered + skipped, table.entries.size()) << state << "\n" << log;
		EXPECT_EQ(skipped, std::string(state) == "main" ? 3u : 2u) << state;
	}
}
