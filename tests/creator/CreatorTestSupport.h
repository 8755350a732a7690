#pragma once
// What the Creator sample's end-to-end tests share: kelm started on samples/creator with a
// writable folder of its own, its log read while it runs, waits that poll with a bound, and
// PNG files read back with Debian's Pillow.
#include "tests/KelmChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <unistd.h>

namespace CreatorTest
{
namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream out;
	out << in.rdbuf();
	return out.str();
}

/** Polls until done() holds or the time has passed (the last answer counts). Bounds are
 * generous: the suite runs kelm under the sanitizers on a software GL. */
inline bool WaitUntil(const std::function<bool()>& done, double seconds)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
	while (std::chrono::steady_clock::now() < end)
	{
		if (done())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
	return done();
}

/** The sample's folder; its generated assets are made first when they are missing. */
inline std::string SampleFolder()
{
	const std::string root = std::string(KELM_SOURCE_DIR);
	if (!fs::exists(root + "/samples/creator/character/hero.bmax") || !fs::exists(root + "/samples/creator/fonts/DroidSansFallback.ttf"))
	{
		EXPECT_EQ(0, std::system(("bash '" + root + "/scripts/setup-creator.sh'").c_str()));
	}
	return root + "/samples/creator";
}

/** A writable folder of the test's own, removed at the end. */
class TempFolder
{
public:
	TempFolder()
	{
		std::string tmpl = (fs::temp_directory_path() / "kelm_creator_XXXXXX").string();
		m_path = ::mkdtemp(tmpl.data());
	}
	~TempFolder()
	{
		std::error_code ec;
		if (std::getenv("KELM_TEST_KEEP") == nullptr)
			fs::remove_all(m_path, ec);
	}
	const fs::path& Path() const { return m_path; }

private:
	fs::path m_path;
};

/** A game loop for the tests: Creator's own steps, then, each step, a script that the test left
 * in the writable folder as "probe_cmd.lua" (logged as "probe: ran N ok"), and a log line
 * whenever the camera changes: its lift angle, the window row of the horizon ahead and the
 * row below which the ground round the player fills the picture. */
inline const char* const kProbeLoop = R"LUA(
local Creator = QEL.load("script/creator/creator.lua")
local dir = KelmIO.GetWritablePath()
local ran, lastCamera = 0, nil
QEL.this(function()
	if msg ~= nil then return end
	Creator.Step()
	local path = dir .. "probe_cmd.lua"
	if KelmIO.DoesFileExist(path, false) then
		local file = KelmIO.open(path, "r")
		local text = file:IsValid() and file:GetText() or ""
		file:close()
		KelmIO.DeleteFile(path)
		ran = ran + 1
		local fn, err = loadstring(text)
		local ok, result = false, err
		if fn then
			setfenv(fn, getfenv(1))
			ok, result = pcall(fn)
		end
		log(string.format("probe: ran %d %s %s\n", ran, ok and "ok" or "failed", tostring(result)))
	end
	local camera = KelmCamera.GetAttributeObject()
	local e = camera:GetField("Eye position", {0, 0, 0})
	local l = camera:GetField("Lookat position", {0, 0, 0})
	-- The rows of the window (720 of them) where a line of sight ahead meets the horizon and
	-- where it meets the ground 12 units ahead, taken 3 units under the player's feet (the
	-- look-at point is 1.83 over them) for the hills: below both the picture shows the island
	-- round the player. From the pitch of the view and the camera's vertical field of view;
	-- outside 0 to 719 when off the picture.
	local dx, dy, dz = l[1] - e[1], l[2] - e[2], l[3] - e[3]
	local level = math.sqrt(dx * dx + dz * dz)
	local half = math.tan(camera:GetField("FieldOfView", 1.0471975) / 2)
	local horizon, ground = -1, -1
	if level > 1e-6 then
		local view = dy / level
		local near = -(e[2] - (l[2] - 1.83 - 3)) / 12
		horizon = math.floor(360 + view / half * 360 + 0.5)
		ground = math.max(horizon, math.floor(360 - (near - view) / (1 + near * view) / half * 360 + 0.5))
	end
	local text = string.format("probe: camera lift %.3f horizon %d ground %d\n", camera:GetField("CameraLiftupAngle", 0), horizon, ground)
	if text ~= lastCamera then
		lastCamera = text
		log(text)
	end
end)
)LUA";

/** kelm on the sample (or on another package folder), with the writable folder and extra
 * name="value" arguments; with the probe, its game loop is kProbeLoop. The sample logs its
 * status line and the player's moves, which the tests read, unless extra says
 * "verbose=false"; a new world is made with seed 1 unless extra names a seed. */
class CreatorProcess
{
public:
	CreatorProcess(const fs::path& writable, const std::vector<std::string>& extra, bool probe = false, const fs::path& package = {})
		: m_writable(writable)
	{
		std::vector<std::string> args = {"writablepath=" + writable.string() + "/"};
		if (std::find(extra.begin(), extra.end(), "verbose=false") == extra.end())
			args.push_back("verbose=true");
		// a new world is the island of seed 1 unless the test names a seed ("seed=" for one of
		// the world's own)
		if (std::none_of(extra.begin(), extra.end(), [](const std::string& a) { return a.rfind("seed=", 0) == 0; }))
			args.push_back("seed=1");
		args.insert(args.end(), extra.begin(), extra.end());
		if (probe)
		{
			std::ofstream(writable / "probe_loop.lua", std::ios::binary) << kProbeLoop;
			args.push_back("bootstrapper=" + (writable / "probe_loop.lua").string());
		}
		fs::remove(writable / "log.txt");
		m_child = std::make_unique<KelmTest::ChildProcess>(KELM_PROGRAM, package.empty() ? SampleFolder() : package.string(), args,
			KelmTest::ChildProcess::Environment{{"ALSOFT_DRIVERS", "null"}});
	}

	bool Started() const { return m_child->Started(); }
	std::string Log() const { return ReadFile(m_writable / "log.txt"); }
	bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }
	/** Waits for the text in the log, counting only what comes after the position given. */
	bool WaitForLog(const std::string& text, double seconds, size_t from = 0) const
	{
		return WaitUntil([&] { return Log().find(text, from) != std::string::npos; }, seconds);
	}
	/** Asks the process to stop as a desktop would at log-out; its exit status, -1 when it
	 * did not end in time. */
	int Terminate(double seconds)
	{
		::kill(m_child->Pid(), SIGTERM);
		return m_child->WaitForExit(seconds);
	}
	int WaitForExit(double seconds) { return m_child->WaitForExit(seconds); }
	/** Runs Lua in the probe's game loop and waits for it to have run; false when it failed or
	 * did not run in time. */
	bool RunScript(const std::string& code, double seconds = 60.0)
	{
		const std::string done = StartScript(code);
		if (!WaitForLog(done, seconds))
			return false;
		const std::string log = Log();
		return log.compare(log.find(done) + done.size(), 2, "ok") == 0;
	}

	/** Leaves Lua for the probe's game loop and returns at once: the text the log shows when
	 * it has run, followed by "ok" or "failed". */
	std::string StartScript(const std::string& code)
	{
		const std::string done = "probe: ran " + std::to_string(++m_scripts) + " ";
		{
			std::ofstream(m_writable / "probe_cmd.tmp", std::ios::binary) << code;
		}
		fs::rename(m_writable / "probe_cmd.tmp", m_writable / "probe_cmd.lua");
		return done;
	}

private:
	fs::path m_writable;
	std::unique_ptr<KelmTest::ChildProcess> m_child;
	int m_scripts = 0;
};

/** The three numbers that follow the text's last occurrence in the log, or false. */
inline bool LastTriple(const std::string& log, const std::string& text, int& a, int& b, int& c)
{
	const size_t at = log.rfind(text);
	return at != std::string::npos && std::sscanf(log.c_str() + at + text.size(), "%d %d %d", &a, &b, &c) == 3;
}

/** Pillow's answer about a PNG: its size, then the RGB of each point (x, y) of the list. */
inline std::vector<int> PngProbe(const fs::path& file, const std::vector<std::pair<int, int>>& points)
{
	std::string list;
	for (const auto& [x, y] : points)
		list += "(" + std::to_string(x) + "," + std::to_string(y) + "),";
	const std::string out = KelmTest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
													"rgb = im.convert('RGB'); print(im.size[0], im.size[1], *[c for p in [" +
													list + "] for c in rgb.getpixel(p)])\" '" + file.string() + "' 2>/dev/null");
	std::vector<int> values;
	std::istringstream in(out);
	for (int v; in >> v;)
		values.push_back(v);
	return values;
}

/** The share of pixels (0 to 1) whose colour differs by more than 24 in some channel between
 * two PNGs of the same size; -1 when they cannot be compared. */
inline double ChangedShare(const fs::path& a, const fs::path& b)
{
	const std::string out = KelmTest::CommandOutput(
		"/usr/bin/python3 -c \"import sys; from PIL import Image, ImageChops; a = Image.open(sys.argv[1]).convert('RGB'); "
		"b = Image.open(sys.argv[2]).convert('RGB'); "
		"d = ImageChops.difference(a, b).convert('L').point(lambda v: 255 if v > 24 else 0) if a.size == b.size else None; "
		"print(-1 if d is None else d.histogram()[255] / (a.size[0] * a.size[1]))\" '" +
		a.string() + "' '" + b.string() + "' 2>/dev/null");
	return out.empty() ? -1.0 : std::atof(out.c_str());
}
} // namespace CreatorTest
