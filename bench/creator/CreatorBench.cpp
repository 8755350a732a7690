// The Creator sample as a user meets it, timed: kelm runs samples/creator on SDL's offscreen
// driver with bench_loop.lua as its game loop (the sample plus measurements), and the
// benchmark reads what the loop logged and the engine's screenshots it wrote.
//   BM_StartupToWorldShown/0: process start to the first screenshot that shows the world
//                             (sky above, island below), a new world that is generated;
//   BM_StartupToWorldShown/1: the same for a saved world that is loaded;
//   BM_FrameWithWorldInView:  one forced frame (render and flush) with the island in view;
//   BM_BlockEditToChunkDrawn: a block set in the middle of the view until a frame shows it
//                             (the chunk rebuilt on the builder thread, uploaded and drawn),
//                             measured a frame at a time;
//   BM_FrameOverReplay:       a forced frame with the island in view in kelm under Xvfb
//                             against the replay of its GL calls, recorded with apitrace, by
//                             glretrace --benchmark on the same driver (llvmpipe): the engine's
//                             own cost a frame on top of the GL calls, and the calls a frame makes.
#include "tests/KelmChildProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
std::string ReadFile(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream out;
	out << in.rdbuf();
	return out.str();
}

double WallSeconds()
{
	return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double ModifiedSeconds(const fs::path& file)
{
	struct stat st {};
	if (::stat(file.c_str(), &st) != 0)
		return 0.0;
	return (double)st.st_mtim.tv_sec + (double)st.st_mtim.tv_nsec * 1e-9;
}

/** A writable folder of the run's own. */
struct Folder
{
	Folder()
	{
		std::string tmpl = (fs::temp_directory_path() / "kelm_creator_bench_XXXXXX").string();
		path = ::mkdtemp(tmpl.data());
	}
	~Folder()
	{
		std::error_code ec;
		fs::remove_all(path, ec);
	}
	fs::path path;
};

/** kelm on the sample with the benchmark loop in the given mode. */
std::unique_ptr<KelmTest::ChildProcess> StartCreator(const fs::path& writable, const std::string& mode)
{
	fs::remove(writable / "log.txt");
	return std::make_unique<KelmTest::ChildProcess>(KELM_PROGRAM, std::string(CREATOR_SOURCE_DIR) + "/samples/creator",
		std::vector<std::string>{"writablepath=" + writable.string() + "/", "bootstrapper=" + std::string(CREATOR_SOURCE_DIR) + "/bench/creator/bench_loop.lua",
			"bench=" + mode, "world=Bench"},
		KelmTest::ChildProcess::Environment{{"SDL_VIDEODRIVER", "offscreen"}, {"ALSOFT_DRIVERS", "null"}});
}

/** Whether a screenshot shows the world: sky-blue pixels above, grass-green ones below. */
bool ShowsTheWorld(const fs::path& png)
{
	const std::string out = KelmTest::CommandOutput(
		"/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); w, h = im.size; "
		"top = [im.getpixel((x, y)) for x in range(0, w, 16) for y in range(0, h // 3, 16)]; "
		"low = [im.getpixel((x, y)) for x in range(0, w, 16) for y in range(h // 2, h, 16)]; "
		"print(int(sum(1 for r, g, b in top if b > 110 and b > r + 20 and b >= g) > 0.15 * len(top) and "
		"sum(1 for r, g, b in low if g > r + 15 and g > b + 15) > 0.2 * len(low)))\" '" + png.string() + "' 2>/dev/null");
	return out.rfind("1", 0) == 0;
}

/** Waits for the loop's results (it ends the process itself) and returns the log. */
std::string RunToEnd(const fs::path& writable, const std::string& mode)
{
	auto kelm = StartCreator(writable, mode);
	kelm->WaitForExit(600.0);
	return ReadFile(writable / "log.txt");
}

void BM_StartupToWorldShown(benchmark::State& state)
{
	const bool saved = state.range(0) == 1;
	Folder writable;
	if (saved)
	{
		// the world is generated and saved once; every timed start loads it
		auto first = StartCreator(writable.path, "startup");
		while (ReadFile(writable.path / "log.txt").find("creator: saved world Bench") == std::string::npos && first->Poll() < 0)
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	for (auto _ : state)
	{
		if (!saved)
			fs::remove_all(writable.path / "worlds");
		fs::remove_all(writable.path / "bench");
		const double spawned = WallSeconds();
		auto kelm = StartCreator(writable.path, "startup");
		double shown = 0.0;
		size_t checked = 0;
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
		while (shown == 0.0 && std::chrono::steady_clock::now() < deadline && kelm->Poll() < 0)
		{
			const std::string log = ReadFile(writable.path / "log.txt");
			for (size_t at = log.find("bench: shot ", checked); at != std::string::npos; at = log.find("bench: shot ", at + 1))
			{
				const size_t end = log.find('\n', at);
				if (end == std::string::npos)
					break;
				checked = end;
				const fs::path shot = writable.path / log.substr(at + 12, end - at - 12);
				if (ShowsTheWorld(shot))
				{
					shown = ModifiedSeconds(shot);
					break;
				}
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		if (shown == 0.0)
		{
			state.SkipWithError("the world was never shown");
			break;
		}
		state.SetIterationTime(shown - spawned);
	}
}
BENCHMARK(BM_StartupToWorldShown)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

/** The numbers after the text in the log's first line holding it. */
std::vector<double> NumbersAfter(const std::string& log, const std::string& text)
{
	std::vector<double> values;
	const size_t at = log.find(text);
	if (at == std::string::npos)
		return values;
	std::istringstream in(log.substr(at + text.size(), log.find('\n', at) - at - text.size()));
	for (double v; in >> v;)
		values.push_back(v);
	return values;
}

/** Gives the benchmark's iterations the times one run measured (milliseconds), in turn. */
void ReplayTimes(benchmark::State& state, const std::vector<double>& ms, const char* noneMeasured)
{
	if (ms.empty())
	{
		state.SkipWithError(noneMeasured);
		return;
	}
	size_t i = 0;
	for (auto _ : state)
		state.SetIterationTime(ms[i++ % ms.size()] / 1000.0);
}

void BM_FrameWithWorldInView(benchmark::State& state)
{
	Folder writable;
	ReplayTimes(state, NumbersAfter(RunToEnd(writable.path, "frames"), "bench: frames "), "no frame times were logged");
}
BENCHMARK(BM_FrameWithWorldInView)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BlockEditToChunkDrawn(benchmark::State& state)
{
	Folder writable;
	const std::string log = RunToEnd(writable.path, "edit");
	// every edit's pictures and their times after the edit
	std::map<int, std::vector<std::pair<int, double>>> shots;
	for (size_t at = log.find("bench: edit "); at != std::string::npos; at = log.find("bench: edit ", at + 1))
	{
		int edit = 0, shot = 0;
		double after = 0.0;
		if (std::sscanf(log.c_str() + at, "bench: edit %d shot %d after %lf", &edit, &shot, &after) == 3)
			shots[edit].push_back({shot, after});
	}
	// the middle pixel of every picture, read in one go
	std::string files;
	for (const auto& [edit, list] : shots)
		for (int shot = 0; shot <= (int)list.size(); ++shot)
			files += " '" + (writable.path / ("bench/edit_" + std::to_string(edit) + "_" + std::to_string(shot) + ".png")).string() + "'";
	const std::string out = KelmTest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image\nfor f in sys.argv[1:]: "
													"print(*Image.open(f).convert('RGB').getpixel((1, 1)))\"" + files + " 2>/dev/null");
	std::istringstream pixels(out);
	std::vector<double> latencies;
	for (const auto& [edit, list] : shots)
	{
		int r0 = 0, g0 = 0, b0 = 0;
		pixels >> r0 >> g0 >> b0;
		double found = -1.0;
		for (const auto& [shot, after] : list)
		{
			int r = 0, g = 0, b = 0;
			pixels >> r >> g >> b;
			if (found < 0.0 && std::abs(r - r0) + std::abs(g - g0) + std::abs(b - b0) > 60)
				found = after;
		}
		if (found >= 0.0)
			latencies.push_back(found);
	}
	ReplayTimes(state, latencies, "no edit was seen drawn");
	state.counters["edits_seen"] = (double)latencies.size();
}
BENCHMARK(BM_BlockEditToChunkDrawn)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

/** A command run in the sample's folder on a private Xvfb display (GLX, so that apitrace's GL
 * recorder and glretrace see the calls), with its standard output. */
std::string UnderXvfb(const std::string& command)
{
	return KelmTest::CommandOutput("cd '" + std::string(CREATOR_SOURCE_DIR) + "/samples/creator' && SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=null "
								   "xvfb-run -a -s '-screen 0 1280x1024x24 +extension GLX' " + command + " 2>/dev/null");
}

/** kelm on the sample in the "replay" mode of the loop, recorded into trace when one is named. */
void RunReplayMode(const fs::path& writable, const std::string& trace)
{
	const std::string kelm = std::string("'") + KELM_PROGRAM + "' 'writablepath=" + writable.string() + "/' 'bootstrapper=" + CREATOR_SOURCE_DIR +
		"/bench/creator/bench_loop.lua' bench=replay world=Bench";
	UnderXvfb(trace.empty() ? kelm : "apitrace trace --api gl -o '" + trace + "' " + kelm);
}

/** The count and median (ms) of the loop's forced frames: "bench: replay frames <count> median <ms>". */
std::vector<double> ReplayModeFrames(const std::string& log)
{
	const size_t at = log.find("bench: replay frames ");
	double count = 0.0, median = 0.0;
	if (at == std::string::npos || std::sscanf(log.c_str() + at, "bench: replay frames %lf median %lf", &count, &median) != 2 || count < 1.0)
		return {};
	return { count, median };
}

/** The GL calls of one recorded frame, by name, and how long its replay took. */
struct ReplayedFrame
{
	double ms = 0.0;
	std::map<std::string, int> calls;
};

/** glretrace --pframe-times lists each replayed call ("call N ... name") and ends each frame
 * with "frame_end" and "rendering_finished <ns>". */
std::vector<ReplayedFrame> ReplayFrames(const std::string& out)
{
	std::vector<ReplayedFrame> frames(1);
	std::istringstream in(out);
	double last = -1.0;
	for (std::string line; std::getline(in, line);)
	{
		if (line.rfind("call ", 0) == 0)
			++frames.back().calls[line.substr(line.find_last_of(' ') + 1)];
		else if (line.rfind("rendering_finished ", 0) == 0)
		{
			const double ns = std::stod(line.substr(19));
			frames.back().ms = last < 0.0 ? 0.0 : (ns - last) / 1e6;
			last = ns;
			frames.emplace_back();
		}
	}
	frames.pop_back();
	return frames;
}

void BM_FrameOverReplay(benchmark::State& state)
{
	if (KelmTest::CommandOutput("for t in apitrace glretrace xvfb-run; do command -v $t; done | wc -l").rfind("3", 0) != 0)
	{
		state.SkipWithError("apitrace, glretrace or xvfb-run is missing");
		return;
	}
	// the engine's frames, as it runs
	Folder plain;
	RunReplayMode(plain.path, "");
	const std::vector<double> engine = ReplayModeFrames(ReadFile(plain.path / "log.txt"));
	// the same run recorded, then replayed: the loop's 300 forced frames and the step's own
	// lie in one recorded frame, the longest to replay
	Folder recorded;
	const std::string trace = (recorded.path / "creator.trace").string();
	RunReplayMode(recorded.path, trace);
	const std::vector<double> recordedEngine = ReplayModeFrames(ReadFile(recorded.path / "log.txt"));
	const std::vector<ReplayedFrame> frames = ReplayFrames(UnderXvfb("glretrace --benchmark --pframe-times '" + trace + "'"));
	if (engine.empty() || recordedEngine.empty() || frames.empty())
	{
		state.SkipWithError("no frames were timed, recorded or replayed");
		return;
	}
	const ReplayedFrame& held = *std::max_element(frames.begin(), frames.end(), [](const ReplayedFrame& a, const ReplayedFrame& b) { return a.ms < b.ms; });
	const double perFrame = recordedEngine[0] + 1.0;
	const double replayMs = held.ms / perFrame;
	const double engineMs = engine[1];
	// draws, and the calls that change state (not clears, waits, queries or uploads)
	const std::set<std::string> notState = { "glClear", "glFinish", "glFlush", "glBufferData", "glBufferSubData", "glTexImage2D", "glTexSubImage2D",
		"glXSwapBuffers" };
	double draws = 0.0, changes = 0.0;
	std::map<std::string, int> repeated;
	for (const auto& [name, count] : held.calls)
	{
		if (name.rfind("glDraw", 0) == 0)
			draws += count;
		else if (name.rfind("glGet", 0) != 0 && !notState.count(name))
		{
			changes += count;
			repeated[name] = count;
		}
	}
	for (auto _ : state)
		state.SetIterationTime(engineMs / 1000.0);
	state.counters["replay_ms"] = replayMs;
	state.counters["engine_over_replay"] = engineMs / replayMs;
	state.counters["draws"] = draws / perFrame;
	state.counters["state_changes"] = changes / perFrame;
	// the state changes a frame repeats most, for the notes
	std::vector<std::pair<int, std::string>> most;
	for (const auto& [name, count] : repeated)
		most.push_back({ count, name });
	std::sort(most.rbegin(), most.rend());
	std::string top;
	for (size_t i = 0; i < most.size() && i < 6; ++i)
		top += " " + most[i].second + " " + std::to_string(static_cast<int>(most[i].first / perFrame + 0.5));
	state.SetLabel("per frame:" + top);
}
BENCHMARK(BM_FrameOverReplay)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace
