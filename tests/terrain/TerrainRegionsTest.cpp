/*
 * Checks the named region layers of a terrain and the scanner that splits a "(name, file)" line.
 * The layer test works mostly on one object from start to end, so its steps depend on the layers
 * and the current name that earlier steps left. The scanner is compared with a std::regex search
 * that serves as the reference.
 */
#include "terrain/TerrainRegions.h"

#include "util/Logger.h"

#include "tests/terrain/TerrainTestLog.h"

#include <gtest/gtest.h>

#include <regex>

using namespace KelmTerrain;

namespace
{
	TEST(TerrainRegions, LayersByNameAndCurrentRegion)
	{
		CTerrainRegions regions;
		regions.SetSize(533.f, 533.f);
		regions.LoadRegion("sound", "a.raw");
		regions.LoadRegion("area", "b.raw");
		regions.LoadRegion("area", "c.raw"); // an existing name keeps its layer
		EXPECT_EQ(regions.GetNumOfRegions(), 2);
		EXPECT_EQ(regions.GetRegion("area")->GetFileName(), "b.raw");
		EXPECT_EQ(regions.GetCurrentRegionIndex(), -1);
		EXPECT_EQ(regions.GetCurrentRegionFilepath(), "");

		regions.SetCurrentRegionIndex(0); // map order: area first
		EXPECT_EQ(regions.GetCurrentRegionName(), "area");
		EXPECT_EQ(regions.GetCurrentRegionFilepath(), "b.raw");
		// An index out of range clears the selection to -1 but keeps the last name.
		regions.SetCurrentRegionIndex(7);
		EXPECT_EQ(regions.GetCurrentRegionIndex(), -1);
		EXPECT_EQ(regions.GetCurrentRegionName(), "area");

		EXPECT_EQ(regions.SetCurrentRegionName("sound"), 1);
		// An unknown name gives -1 yet becomes the current name, so the path set next creates a
		// third layer under it.
		EXPECT_EQ(regions.SetCurrentRegionName("water"), -1);
		EXPECT_EQ(regions.GetCurrentRegionName(), "water");
		regions.SetCurrentRegionFilepath("w.raw");
		EXPECT_EQ(regions.GetNumOfRegions(), 3);
		EXPECT_EQ(regions.GetCurrentRegionFilepath(), "w.raw");
		// Unlike LoadRegion, this replaces the file name of an existing layer.
		regions.SetCurrentRegionFilepath("w2.raw");
		EXPECT_EQ(regions.GetRegion("water")->GetFileName(), "w2.raw");

		for (float x : { 0.f, 100.f, -5.f, 1.0e30f })
			EXPECT_EQ(regions.GetValue("sound", x, x), 0u);
		EXPECT_EQ(regions.GetValue("missing", 1.f, 1.f), 0u);
		EXPECT_EQ(regions.GetValue(nullptr, 1.f, 1.f), 0u);

		CTerrainRegions unnamed;
		const int pos = KelmEngine::CLogger::GetSingleton().GetPos();
		unnamed.SetCurrentRegionFilepath("x.raw");
		EXPECT_NE(KelmTerrainTest::LogSince(pos).find("warning: please set CurrentRegionName before setting CurrentRegionFilepath"), std::string::npos);
		EXPECT_EQ(unnamed.GetNumOfRegions(), 0);
	}

	TEST(TerrainRegions, RegionLineScannerMatchesThePattern)
	{
		// Used as a search, not a full match: text around the brackets is ignored and a failed
		// attempt lets a later one match. So "(a, )(b, c)" yields b and c, and "(a, b(c)" yields a
		// and "b(c".
		const std::regex pattern("\\((\\w+), ([^\\)]+)\\)");
		const char* lines[] = {
			"(sound, a.raw)", "  (area, worlds/w/b.raw)  ", "(a,b)", "(a, )", "(, x)", "(a b, c)", "x(a, (b)", "(a, b", "((a, b))",
			"(a, )(b, c)", "(é, x)", "(a_1, x y z)", "(a, b)(c, d)", "((((", "(a, b(c)", "(x, y\t)",
		};
		for (const char* line : lines)
		{
			std::cmatch match;
			const bool expected = std::regex_search(line, match, pattern);
			std::string name, file;
			EXPECT_EQ(ScanRegionLine(line, name, file), expected) << line;
			if (expected)
			{
				EXPECT_EQ(name, match[1].str()) << line;
				EXPECT_EQ(file, match[2].str()) << line;
			}
		}
		// a long line of openings without a closing bracket is scanned once
		std::string name, file;
		EXPECT_FALSE(ScanRegionLine(std::string(1 << 20, '(') + "a, b", name, file));
	}
}
