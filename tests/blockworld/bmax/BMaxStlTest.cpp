// Block-max files exported to STL through the block-max reader, read back by admesh and numpy-stl.
#include "tests/KelmChildProcess.h"
#include "tests/assets/ModelTestHelpers.h"
#include "tests/blockworld/bmax/BMaxTestWorld.h"

#include "blockworld/bmax/BMaxLayer.h"
#include "character/model/KelmXModelExporter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace BMaxTest;

namespace
{
	// Returns the integer after the first colon that follows the label, or -1 when the label is
	// not found, so a failed admesh run cannot match a real count.
	int AfterLabel(const std::string& text, const std::string& label)
	{
		const size_t at = text.find(label);
		int value = -1;
		if (at != std::string::npos)
			std::sscanf(text.c_str() + text.find(':', at) + 1, "%d", &value);
		return value;
	}

	TEST(BMaxStl, ExportedFilesReadBackWithTheirFacetsAndVolume)
	{
		TestWorld world;
		// The process id keeps test runs going on at the same time out of each other's folder.
		const std::string dir = "/tmp/kelm_bmax_stl_" + std::to_string(::getpid()) + "/";
		std::filesystem::create_directories(dir);
		// a box of 3 x 2 x 2 blocks: one rectangle per side
		std::vector<BlockRow> blocks;
		for (int x = 0; x < 3; ++x)
			for (int y = 0; y < 2; ++y)
				for (int z = 0; z < 2; ++z)
					blocks.push_back({x, y, z, kRed, 0});
		std::ofstream(dir + "l.bmax") << Xml(blocks);
		// The same text is parsed directly, so the expected facet count and scale come from the
		// parser and not from fixed numbers.
		auto parsed = Parse(Xml(blocks));
		const size_t rectangles = parsed->GetRectangles().size();
		const double scale = parsed->GetScale();

		// Without the registered layer the export cannot read a block-max file and answers false.
		// This check therefore has to come before RegisterBMaxLayer, and the layer is removed
		// again after the exports.
		EXPECT_FALSE(KelmXModelExporter::BmaxExportToSTL((dir + "l.bmax").c_str(), (dir + "none.stl").c_str(), true));
		RegisterBMaxLayer();
		ASSERT_TRUE(KelmXModelExporter::BmaxExportToSTL((dir + "l.bmax").c_str(), (dir + "l.stl").c_str(), true));
		ASSERT_TRUE(KelmXModelExporter::BmaxExportToSTL((dir + "l.bmax").c_str(), (dir + "l_ascii.stl").c_str(), false));
		UnregisterBMaxLayer();

		// Each rectangle becomes two triangles: six sides give 12 facets and a binary file of 84 +
		// 600 = 684 bytes.
		const size_t facets = 2 * rectangles;
		EXPECT_EQ(std::filesystem::file_size(dir + "l.stl"), 84 + 50 * facets);
		const std::string stats = KelmTest::CommandOutput("admesh " + dir + "l.stl 2>&1");
		EXPECT_EQ(AfterLabel(stats, "Number of facets"), (int)facets) << stats;
		EXPECT_EQ(AfterLabel(stats, "Number of parts"), 1) << stats;
		for (const char* name : {"l.stl", "l_ascii.stl"})
		{
			// Error output is merged into the text that sscanf reads, so Python's warnings are
			// turned off; one printed first would spoil the two numbers. abs drops the sign of the
			// volume, so the winding is not checked here.
			const std::string read = KelmTest::CommandOutput("/usr/bin/python3 -W ignore -c \"from stl import mesh; m = mesh.Mesh.from_file('" + dir + name +
										   "'); v, c, i = m.get_mass_properties(); print(len(m.vectors), abs(v))\" 2>&1");
			size_t count = 0;
			double volume = 0;
			ASSERT_EQ(std::sscanf(read.c_str(), "%zu %lf", &count, &volume), 2) << read;
			EXPECT_EQ(count, facets) << name;
			// 3 x 2 x 2 blocks make 12 cells, each with the parser's scale as its edge.
			EXPECT_NEAR(volume, 12 * scale * scale * scale, 1e-4) << name;
		}
		std::filesystem::remove_all(dir);
	}

	// A model whose blocks have no templates has no faces: the export answers false with its
	// line and makes no file, rather than an empty STL that reads as a landed export.
	TEST(BMaxStl, AModelWithoutFacesIsNotExported)
	{
		TestWorld world;
		const std::string dir = "/tmp/kelm_bmax_stl_empty_" + std::to_string(::getpid()) + "/";
		std::filesystem::create_directories(dir);
		std::ofstream(dir + "untemplated.bmax") << Xml({{0, 0, 0, 77, 0}, {1, 0, 0, 78, 0}});
		RegisterBMaxLayer();
		for (const bool binary : {true, false})
		{
			// A new watch for each format, so the binary pass and the ASCII pass must each log the
			// line themselves.
			KelmTest::LogWatch log;
			EXPECT_FALSE(KelmXModelExporter::BmaxExportToSTL((dir + "untemplated.bmax").c_str(), (dir + "untemplated.stl").c_str(), binary));
			EXPECT_NE(log.Text().find("error: STL export to " + dir + "untemplated.stl: the model has no faces; nothing written\n"), std::string::npos)
				<< log.Text();
			EXPECT_FALSE(std::filesystem::exists(dir + "untemplated.stl"));
		}
		UnregisterBMaxLayer();
		std::filesystem::remove_all(dir);
	}
}
