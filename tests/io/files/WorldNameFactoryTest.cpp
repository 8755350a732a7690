/*
 * Checks how a world's folder and name are derived from one path, and how the names of the world's
 * files are built from the two. The first test covers the splitting, the second the building, with
 * a world name and without one.
 */
#include "io/WorldNameFactory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using KelmTerrain::CWorldNameFactory;

namespace
{
	TEST(WorldNameFactory, ResetFromADirectoryOrAFileInIt)
	{
		struct Case
		{
			const char* path;
			const char* worldPath;
			const char* worldName;
		};
		// The name comes from the folder, not the file: B.worldconfig.txt in worlds/A still gives
		// A. It stays empty when the file is plain worldconfig.txt, when the path is only a
		// folder, or when there is no folder to take it from. Backslashes separate folders too and
		// are kept as written.
		const Case cases[] = {
			{ "worlds/A/A.worldconfig.txt", "worlds/A", "A" },
			{ "worlds/A/B.worldconfig.txt", "worlds/A", "A" },
			{ "worlds/A/worldconfig.txt", "worlds/A", "" },
			{ "worlds/A/", "worlds/A", "" },
			{ "worlds/A", "worlds/A", "" },
			{ "worlds\\A\\A.worldconfig.txt", "worlds\\A", "A" },
			{ "A.worldconfig.txt", "", "" },
		};
		for (const Case& c : cases)
		{
			CWorldNameFactory names(c.path);
			EXPECT_EQ(names.GetWorldPath(), c.worldPath) << c.path;
			EXPECT_EQ(names.GetWorldName(), c.worldName) << c.path;
		}
	}

	TEST(WorldNameFactory, FileNames)
	{
		// The path alone would not yield n, since the name is taken from the folder, so it is set
		// by hand.
		CWorldNameFactory named("w/n.worldconfig.txt");
		named.SetWorldName("n");
		CWorldNameFactory unnamed("w");
		struct Case
		{
			// Each case holds a call rather than a result, so the factory runs inside the loop
			// below. The lambdas capture by reference, so both factories must outlive the table.
			std::function<std::string()> name;
			const char* expected;
		};
		// A world name goes in front with an underscore, as in n_1_2; without one the underscore
		// goes as well, leaving 1_2. Passing true selects the blockWorld.lastsave folder instead
		// of blockWorld. In the last row the folder is empty, yet the separator is still written,
		// so the result starts with a slash.
		const Case cases[] = {
			{ [&] { return named.GetTerrainConfigFile(1, 2); }, "w/config/n_1_2.config.txt" },
			{ [&] { return named.GetTerrainElevationFile(1, 2); }, "w/elev/n_1_2.raw" },
			{ [&] { return named.GetTerrainInfoDataFile(1, 2); }, "w/elev/n_1_2_info.raw" },
			{ [&] { return named.GetTerrainMaskFile(1, 2); }, "w/config/n_1_2.mask" },
			{ [&] { return named.GetTerrainOnloadFile(1, 2); }, "w/script/n_1_2.onload.lua" },
			{ [&] { return named.GetBlockRegionFileName(37, 38, false); }, "w/blockWorld/n_37_38.raw" },
			{ [&] { return named.GetDefaultWorldConfigName(); }, "w/n.worldconfig.txt" },
			{ [&] { return unnamed.GetTerrainConfigFile(1, 2); }, "w/config/1_2.config.txt" },
			{ [&] { return unnamed.GetTerrainConfigFile(-1, 0); }, "w/config/-1_0.config.txt" },
			{ [&] { return unnamed.GetTerrainInfoDataFile(1, 2); }, "w/elev/1_2_info.raw" },
			{ [&] { return unnamed.GetBlockRegionFileName(37, 38, true); }, "w/blockWorld.lastsave/37_38.raw" },
			{ [&] { return unnamed.GetDefaultWorldConfigName(); }, "w/worldconfig.txt" },
			{ [&] { return unnamed.GetWorldDirectory(); }, "w/" },
			{ [&] { return unnamed.GetDefaultTileConfigName(); }, "w/flat.txt" },
			{ [&] { return unnamed.GetWorldCharacterDirectory(); }, "w/character/" },
			{ [&] { return unnamed.GetBlockGameSaveDir(true); }, "w/blockWorld.lastsave/" },
			{ [&] { return unnamed.GetBlockMaterialFileName(false); }, "w/blockWorld/blockMaterial.xml" },
			{ [&] { return unnamed.GetBlockTemplateFileName(true); }, "w/blockWorld.lastsave/blockTemplate.xml" },
			{ [] { return CWorldNameFactory("A.worldconfig.txt").GetDefaultWorldConfigName(); }, "/worldconfig.txt" },
		};
		for (const Case& c : cases)
			EXPECT_EQ(c.name(), c.expected);
		// long paths are never cut: a cut name would save into another file
		const std::string longPath = "w/" + std::string(2000, 'a');
		// The path has 2002 characters and no config file at its end, so all of it is taken as the
		// folder and the file name gets no world name.
		EXPECT_EQ(CWorldNameFactory(longPath).GetTerrainConfigFile(1, 2), longPath + "/config/1_2.config.txt");
	}
}
