// Creator, the bundled sample, in server mode (no display): the same package generates its
// world, runs its game loop and saves on exit, whether a script ends it or SIGTERM does; a
// later start loads the saved world. Its log reads as a log: one message a line.
#include "tests/KelmLogLines.h"
#include "tests/creator/CreatorTestSupport.h"

using namespace CreatorTest;

TEST(CreatorServerTest, AWorldIsGeneratedSavedOnExitAndLoadedLater)
{
	TempFolder writable;
	{
		CreatorProcess kelm(writable.Path(), {"servermode=true", "frames=40", "world=Server"});
		ASSERT_TRUE(kelm.Started());
		ASSERT_EQ(kelm.WaitForExit(240.0), 0) << kelm.Log();
		const std::string log = kelm.Log();
		EXPECT_NE(log.find("creator: started (server mode)"), std::string::npos) << log;
		EXPECT_NE(log.find("creator: entering world Server (new, seed 1)"), std::string::npos) << log;
		EXPECT_NE(log.find("creator: generated region 37 37 (4096 island columns)"), std::string::npos) << log;
		EXPECT_NE(log.find("creator: world ready Server"), std::string::npos) << log;
		EXPECT_NE(log.find("creator: saved on exit"), std::string::npos) << log;
		const std::vector<std::string> joined = KelmTest::LinesWithTwoMessages(log, {"CAsyncLoader", "CAssetManifest", "QEL ",
			"creator: ", "Load region", "Block loading", "Available Audio", "Audio engine", "physics BT", "program exited"});
		EXPECT_TRUE(joined.empty()) << joined.front() << "\n" << log;
	}
	// the region file and the sample's settings are under the writable folder
	const fs::path world = writable.Path() / "worlds/Server";
	EXPECT_TRUE(fs::exists(world / "blockWorld.lastsave/37_37.raw"));
	EXPECT_TRUE(fs::exists(world / "creator.txt"));

	CreatorProcess again(writable.Path(), {"servermode=true", "frames=40", "world=Server"});
	ASSERT_TRUE(again.Started());
	ASSERT_EQ(again.WaitForExit(240.0), 0) << again.Log();
	const std::string log = again.Log();
	EXPECT_NE(log.find("creator: entering world Server (saved, seed 1)"), std::string::npos) << log;
	EXPECT_EQ(log.find("creator: generated region 37 37"), std::string::npos) << "a saved region is read, not generated again\n" << log;
	EXPECT_NE(log.find("creator: world ready Server"), std::string::npos) << log;
}

TEST(CreatorServerTest, SigtermEndsTheGameLoopCleanlyAfterSaving)
{
	TempFolder writable;
	CreatorProcess kelm(writable.Path(), {"servermode=true", "world=Stop"});
	ASSERT_TRUE(kelm.Started());
	ASSERT_TRUE(kelm.WaitForLog("creator: world ready Stop", 240.0)) << kelm.Log();
	EXPECT_EQ(kelm.Terminate(120.0), 0) << kelm.Log();
	EXPECT_TRUE(kelm.LogHas("creator: saved on exit")) << kelm.Log();
	EXPECT_TRUE(fs::exists(writable.Path() / "worlds/Stop/blockWorld.lastsave/37_37.raw"));
}

// A world whose files cannot be written is not reported as saved: the log says the save
// failed (the status line says "save failed" in a window), the run goes on and ends.
TEST(CreatorServerTest, ASaveThatCannotBeWrittenSaysItFailed)
{
	TempFolder writable;
	// a file where the world's region folder belongs
	fs::create_directories(writable.Path() / "worlds/Full");
	std::ofstream(writable.Path() / "worlds/Full/blockWorld.lastsave") << "not a folder";
	CreatorProcess kelm(writable.Path(), {"servermode=true", "frames=10", "world=Full"});
	ASSERT_TRUE(kelm.Started());
	ASSERT_EQ(kelm.WaitForExit(240.0), 0) << kelm.Log();
	const std::string log = kelm.Log();
	EXPECT_NE(log.find("creator: world ready Full"), std::string::npos) << log;
	EXPECT_NE(log.find("creator: save failed for world Full"), std::string::npos) << log;
	EXPECT_EQ(log.find("creator: saved world Full"), std::string::npos) << log;
	EXPECT_NE(log.find("error: could not write " + (writable.Path() / "worlds/Full/blockWorld.lastsave/").string()), std::string::npos) << log;
	// the save on exit failed as well, and the log says that, not that it saved
	EXPECT_NE(log.find("creator: not saved on exit: the world keeps its last save\n"), std::string::npos) << log;
	EXPECT_EQ(log.find("creator: saved on exit"), std::string::npos) << log;
}

// The generator as a user meets it in every new world: the island has a pond under the water's
// surface whatever its seed (seeds 1 to 10, from the generator's own heights, and the water
// blocks of the world made), and its trees stand where a well-mixed hash puts them, not on a
// lattice: no offset between two trees is shared by more than three pairs.
TEST(CreatorServerTest, EveryIslandHasAPondAndItsTreesStandOnNoLattice)
{
	TempFolder writable;
	CreatorProcess kelm(writable.Path(), {"servermode=true", "world=Pond"}, true);
	ASSERT_TRUE(kelm.Started());
	ASSERT_TRUE(kelm.WaitForLog("creator: world ready Pond", 240.0)) << kelm.Log();
	ASSERT_TRUE(kelm.RunScript(R"LUA(
local T = QEL.load("script/creator/terrain.lua")
local w = KelmBlockWorld.GetWorld(nil)
-- columns of the pond's disc (west of the centre) under the water's surface, seed by seed
local PX, PZ = T.CENTER_X - 14, T.CENTER_Z + 10
local seeds = {}
for s = 1, 10 do
	T.SetSeed(s)
	local under = 0
	for dx = -5, 5 do
		for dz = -5, 5 do
			local h = T.Height(PX + dx, PZ + dz)
			if h ~= nil and h < T.WATER then under = under + 1 end
		end
	end
	seeds[#seeds + 1] = under
end
T.SetSeed(1)
local water = 0
for x = PX - 5, PX + 5 do
	for z = PZ - 5, PZ + 5 do
		for y = 1, T.WATER do
			if KelmBlockWorld.GetBlockId(w, x, y, z) == 20 then water = water + 1 end
		end
	end
end
-- the trees: trunks on grass, and the offset between two of them that most pairs share
local trunks = {}
for x = T.CENTER_X - T.HALF, T.CENTER_X + T.HALF do
	for z = T.CENTER_Z - T.HALF, T.CENTER_Z + T.HALF do
		for y = 2, 40 do
			if KelmBlockWorld.GetBlockId(w, x, y, z) == 17 and KelmBlockWorld.GetBlockId(w, x, y - 1, z) == 11 then trunks[#trunks + 1] = {x, z} end
		end
	end
end
local shared, most = {}, 0
for i = 1, #trunks do
	for j = i + 1, #trunks do
		local key = (trunks[j][1] - trunks[i][1]) .. "," .. (trunks[j][2] - trunks[i][2])
		shared[key] = (shared[key] or 0) + 1
		most = math.max(most, shared[key])
	end
end
log(string.format("test: pond columns by seed %s water blocks %d trees %d most pairs with one offset %d\n", table.concat(seeds, ","), water, #trunks, most))
)LUA")) << kelm.Log();
	const std::string log = kelm.Log();
	const size_t at = log.find("test: pond columns by seed ");
	ASSERT_NE(at, std::string::npos) << log;
	const std::string line = log.substr(at, log.find('\n', at) - at);
	int columns[10] = {}, water = 0, trees = 0, most = 0;
	ASSERT_EQ(std::sscanf(line.c_str(), "test: pond columns by seed %d,%d,%d,%d,%d,%d,%d,%d,%d,%d water blocks %d trees %d most pairs with one offset %d", &columns[0],
				  &columns[1], &columns[2], &columns[3], &columns[4], &columns[5], &columns[6], &columns[7], &columns[8], &columns[9], &water, &trees, &most),
		13)
		<< line;
	for (int seed = 1; seed <= 10; ++seed)
		EXPECT_GE(columns[seed - 1], 40) << "seed " << seed << ": " << line;
	EXPECT_GE(water, 60) << line;
	EXPECT_GE(trees, 15) << line;
	EXPECT_LE(trees, 40) << line;
	EXPECT_LE(most, 3) << "the trees stand on a lattice: " << line;
	EXPECT_EQ(kelm.Terminate(120.0), 0) << kelm.Log();
}

// A new world gets the seed the command line names, and without one a seed of its own, not
// always the same island.
TEST(CreatorServerTest, ANewWorldGetsTheSeedTheCommandLineNamesOrOneOfItsOwn)
{
	TempFolder writable;
	{
		CreatorProcess kelm(writable.Path(), {"servermode=true", "frames=1", "world=Five", "seed=5"});
		ASSERT_TRUE(kelm.Started());
		ASSERT_EQ(kelm.WaitForExit(240.0), 0) << kelm.Log();
		EXPECT_TRUE(kelm.LogHas("creator: entering world Five (new, seed 5)\n")) << kelm.Log();
	}
	CreatorProcess kelm(writable.Path(), {"servermode=true", "frames=1", "world=Fresh", "seed="});
	ASSERT_TRUE(kelm.Started());
	ASSERT_EQ(kelm.WaitForExit(240.0), 0) << kelm.Log();
	const std::string log = kelm.Log();
	const std::string entering = "creator: entering world Fresh (new, seed ";
	const size_t at = log.find(entering);
	ASSERT_NE(at, std::string::npos) << log;
	EXPECT_GE(std::atoi(log.c_str() + at + entering.size()), 2) << log.substr(at, 60);
}

// A world saved with the player under the island, on the world's floor at y = 0 beside it (where
// a player that walked off the shore lands), opens with the player at the start, on the island.
TEST(CreatorServerTest, AWorldSavedWithThePlayerUnderTheIslandOpensWithThePlayerAtTheStart)
{
	TempFolder writable;
	const double g = 1.0416666;
	fs::create_directories(writable.Path() / "worlds/Under");
	std::ofstream(writable.Path() / "worlds/Under/creator.txt")
		<< "{player={facing=3.1416,x=" << 19160.5 * g << ",y=0,z=" << 19200.5 * g << "},seed=1,time=0.5}";
	CreatorProcess kelm(writable.Path(), {"servermode=true", "frames=2", "world=Under"});
	ASSERT_TRUE(kelm.Started());
	ASSERT_EQ(kelm.WaitForExit(240.0), 0) << kelm.Log();
	const std::string log = kelm.Log();
	const std::string ready = "creator: world ready Under player ";
	const size_t at = log.find(ready);
	ASSERT_NE(at, std::string::npos) << log;
	double x = 0, y = 0, z = 0;
	ASSERT_EQ(std::sscanf(log.c_str() + at + ready.size(), "%lf %lf %lf", &x, &y, &z), 3) << log.substr(at, 80);
	// the start: the island's centre column, on its ground
	EXPECT_NEAR(x, 19200.5 * g, 0.01) << log.substr(at, 80);
	EXPECT_NEAR(z, 19200.5 * g, 0.01) << log.substr(at, 80);
	EXPECT_GT(y, 10 * g) << log.substr(at, 80);
}
