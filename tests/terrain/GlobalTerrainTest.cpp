// The global terrain: the fixed answers without terrain, the form a configuration file
// gives, the engine switch, and the checks on the mask width and the brush radius.
#include "app/TerrainSettings.h"
#include "terrain/GlobalTerrain.h"
#include "terrain/TerrainLattice.h"
#include "terrain/tile/Terrain.h"
#include "tests/terrain/TerrainTestLog.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using KelmEngine::Vector3;
using KelmTerrain::CGlobalTerrain;

namespace
{
	// Gives a test its own directory, named after the process id so that parallel test processes
	// do not share files. It exists only between SetUp and TearDown, so files must be written from
	// inside the test.
	class GlobalTerrainFiles : public ::testing::Test
	{
	protected:
		void SetUp() override { fs::create_directories(m_dir); }
		void TearDown() override { fs::remove_all(m_dir); }
		// Returns the full path of the written file. The stream is a temporary that closes at the
		// end of its statement, so the text is on disk before the caller opens the file. Binary
		// mode keeps the line ends as given.
		std::string Write(const std::string& name, const std::string& text)
		{
			std::ofstream((m_dir / name).string(), std::ios::binary) << text;
			return (m_dir / name).string();
		}
		fs::path m_dir = fs::temp_directory_path() / ("kelm_global_terrain_" + std::to_string(::getpid()));
	};

	// The query points lie far apart and partly at negative coordinates, since without terrain
	// there are no bounds that could reject a position.
	TEST(GlobalTerrain, WithoutTerrainEveryQueryHasItsFixedAnswer)
	{
		CGlobalTerrain terrain;
		terrain.SetDefaultHeight(12.5f);
		EXPECT_FALSE(terrain.HasTerrain());
		EXPECT_FLOAT_EQ(terrain.GetElevation(-300.f, 7000.f), 12.5f);
		const Vector3 n = terrain.GetNormal(1.f, 2.f);
		EXPECT_FLOAT_EQ(n.x, 0.f);
		EXPECT_FLOAT_EQ(n.y, 1.f);
		EXPECT_FLOAT_EQ(n.z, 0.f);
		EXPECT_FALSE(terrain.IsHole(1.f, 2.f));
		EXPECT_FLOAT_EQ(terrain.GetVertexSpacing(), 4.1666665f);
		EXPECT_EQ(terrain.GetMaxTileCacheSize(), 1);
		// Starts at 5 in y so that the 1 expected below can only have been written by the call,
		// which also reports the position as walkable.
		Vector3 walk(5.f, 5.f, 5.f);
		EXPECT_TRUE(terrain.IsWalkable(0.f, 0.f, walk));
		EXPECT_FLOAT_EQ(walk.y, 1.f);
		EXPECT_EQ(terrain.GetAttributeObjectAt(0.f, 0.f), nullptr);
		EXPECT_EQ(terrain.GetTerrainElevFile(0.f, 0.f), "");
	}

	// The returned value counts multiples of the direction and is not a length: in the slanted row
	// it is 10 for the direction (1, -1, 0), while the hit lies about 14.14 units away. The plane
	// is met from above and from below, and a miss returns -1.
	TEST(GlobalTerrain, RaysWithoutTerrainMeetThePlaneOfTheDefaultHeight)
	{
		struct Case
		{
			const char* name;
			Vector3 origin, dir;
			float distance;
			Vector3 hit;
		};
		// A value that none of the real hits has, so a miss that still wrote to the output would
		// be noticed.
		const Vector3 untouched(-7.f, -7.f, -7.f);
		const Case cases[] = {
			{"slanted down", Vector3(0.f, 10.f, 0.f), Vector3(1.f, -1.f, 0.f), 10.f, Vector3(10.f, 0.f, 0.f)},
			{"level: no hit, outputs untouched", Vector3(0.f, 10.f, 0.f), Vector3(1.f, 0.f, 0.f), -1.f, untouched},
			{"straight down", Vector3(0.f, 10.f, 0.f), Vector3(0.f, -1.f, 0.f), 10.f, Vector3(0.f, 0.f, 0.f)},
			{"straight up from below", Vector3(0.f, -5.f, 0.f), Vector3(0.f, 1.f, 0.f), 5.f, Vector3(0.f, 0.f, 0.f)},
		};
		// The default height is not set here; the expected hits place the plane at y = 0.
		CGlobalTerrain terrain;
		for (const Case& c : cases)
		{
			Vector3 hit = untouched;
			EXPECT_FLOAT_EQ(terrain.IntersectRay(c.origin, c.dir, hit, 1000.f), c.distance) << c.name;
			EXPECT_FLOAT_EQ(hit.x, c.hit.x) << c.name;
			EXPECT_FLOAT_EQ(hit.y, c.hit.y) << c.name;
			EXPECT_FLOAT_EQ(hit.z, c.hit.z) << c.name;
		}
	}

	// The lattice form needs the type entry on the first line and in lower case. Any other text in
	// the table gives a single tile, also when the same entry stands on the second line.
	TEST_F(GlobalTerrainFiles, TheTypeAttributeChoosesTheForm)
	{
		struct Case
		{
			const char* text;
			bool lattice;
		};
		const Case cases[] = {
			{"type = lattice\nTileSize = 64\n", true},
			{"type = Lattice\nSize = 64\n", false},
			{"Size = 64\ntype = lattice\n", false},
			{"-- no type\nSize = 64\n", false},
		};
		for (const Case& c : cases)
		{
			// A new terrain for each row, so that the form of the row before cannot show through.
			CGlobalTerrain terrain;
			terrain.CreateTerrain(Write("t.txt", c.text).c_str());
			EXPECT_EQ(terrain.GetForm(), c.lattice ? CGlobalTerrain::FORM_LATTICE : CGlobalTerrain::FORM_SINGLE) << c.text;
			EXPECT_EQ(terrain.GetLattice() != nullptr, c.lattice) << c.text;
			EXPECT_EQ(terrain.GetSingleTile() != nullptr, !c.lattice) << c.text;
		}
	}

	TEST_F(GlobalTerrainFiles, AnUnreadableFileLeavesNoTerrain)
	{
		CGlobalTerrain terrain;
		// A terrain is built first because the failed second call must also drop what was there
		// before.
		terrain.CreateTerrain(Write("t.txt", "Size = 64\n").c_str());
		ASSERT_TRUE(terrain.HasTerrain());
		// The log is shared by the whole process. Marking its position before the call limits the
		// search to the lines written after it.
		const int pos = KelmEngine::CLogger::GetSingleton().GetPos();
		terrain.CreateTerrain((m_dir / "missing.txt").string().c_str());
		EXPECT_NE(KelmTerrainTest::LogSince(pos).find("error: invalid terrain config file"), std::string::npos);
		EXPECT_FALSE(terrain.HasTerrain());
	}

	TEST_F(GlobalTerrainFiles, ATileThatCannotBeBuiltLeavesNoTerrain)
	{
		// 130 x 130 heights are no grid of 2^n + 1 or 2^n points a side: loading throws
		const std::vector<float> heights(130 * 130, 1.f);
		// The heights go out as plain floats, 130 x 130 x 4 = 67600 bytes. 130 falls between the
		// accepted sides 129 and 256. The temporary stream closes the file before the terrain
		// reads it.
		std::ofstream((m_dir / "h.raw").string(), std::ios::binary).write(reinterpret_cast<const char*>(heights.data()), static_cast<std::streamsize>(heights.size() * 4));
		CGlobalTerrain terrain;
		// Differs from the 1 in the height file, so the elevation of 2 at the end shows that the
		// default answers and no part of the failed tile does.
		terrain.SetDefaultHeight(2.f);
		const int pos = KelmEngine::CLogger::GetSingleton().GetPos();
		terrain.CreateTerrain(Write("t.txt", "Heightmapfile = " + (m_dir / "h.raw").string() + "\n").c_str());
		EXPECT_NE(KelmTerrainTest::LogSince(pos).find("Terrain creation failed."), std::string::npos);
		EXPECT_FALSE(terrain.HasTerrain());
		EXPECT_FLOAT_EQ(terrain.GetElevation(1.f, 1.f), 2.f);
	}

	// With the engine off, CreateTerrain records the form but builds no lattice, so the form alone
	// does not tell whether GetLattice returns something. Elevations come from the default height
	// until the engine is switched on.
	TEST_F(GlobalTerrainFiles, EnablingTheEngineLaterBuildsTheLatticeFromTheKeptConfiguration)
	{
		CGlobalTerrain terrain;
		terrain.SetDefaultHeight(3.f);
		terrain.EnableTerrainEngine(false);
		const std::string file = Write("w.txt", "type = lattice\nTileSize = 64\n");
		const int pos = KelmEngine::CLogger::GetSingleton().GetPos();
		terrain.CreateTerrain(file.c_str());
		EXPECT_NE(KelmTerrainTest::LogSince(pos).find("Global terrain engine disabled hence"), std::string::npos);
		EXPECT_EQ(terrain.GetForm(), CGlobalTerrain::FORM_LATTICE);
		EXPECT_EQ(terrain.GetLattice(), nullptr);
		EXPECT_FLOAT_EQ(terrain.GetElevation(10.f, 10.f), 3.f);
		// With the file gone, switching the engine on can only use what CreateTerrain kept in
		// memory.
		fs::remove(file);
		terrain.EnableTerrainEngine(true);
		EXPECT_NE(terrain.GetLattice(), nullptr);
		// switching off keeps the lattice answering
		terrain.EnableTerrainEngine(false);
		EXPECT_NE(terrain.GetLattice(), nullptr);
	}

	TEST(GlobalTerrain, MaskWidthsOutsideOneTo256AreRefused)
	{
		KelmTerrain::Settings& settings = KelmTerrain::Settings::GetInstance();
		// The settings object is one instance for the process, so the width is saved here and put
		// back at the end; otherwise later tests would create masks of another size.
		const int before = settings.GetTextureMaskWidth();
		CGlobalTerrain terrain;
		for (int width : {0, -5, 257, 300, 100000})
		{
			const int pos = KelmEngine::CLogger::GetSingleton().GetPos();
			terrain.SetTextureMaskWidth(width);
			// A refused width leaves the old value in place; it is not clamped to 1 or 256.
			EXPECT_EQ(settings.GetTextureMaskWidth(), before) << width;
			EXPECT_NE(KelmTerrainTest::LogSince(pos).find("warning:"), std::string::npos) << width;
		}
		// The upper bound itself is accepted.
		terrain.SetTextureMaskWidth(256);
		EXPECT_EQ(settings.GetTextureMaskWidth(), 256);
		settings.SetTextureMaskWidth(before);
	}

	TEST_F(GlobalTerrainFiles, APaintBrushWithoutRadiusChangesNothing)
	{
		CGlobalTerrain terrain;
		terrain.CreateTerrain(Write("w.txt", "type = lattice\nTileSize = 64\n").c_str());
		ASSERT_NE(terrain.GetLattice(), nullptr);
		KelmTerrain::Terrain* tile = terrain.GetLattice()->CreateTerrainTile(0, 0);
		// Nine heights for 3 x 3 vertices, which puts the vertices 32 units apart on a tile 64
		// wide.
		const std::vector<float> flat(9, 1.f);
		tile->SetAllElevations(flat.data(), 3, 3, 64.f, 1.f);
		tile->AllocateTextureCells(2, 2);
		// Building the tile may mark it as modified. The marks are cleared so that the checks
		// below see only what Paint does.
		tile->SetModified(false);
		for (float radius : {0.f, -4.f})
		{
			terrain.Paint(nullptr, radius, 1.f, 1.f, false, 10.f, 10.f);
			EXPECT_FALSE(tile->IsModified()) << radius;
		}
		// The same call with a positive radius does change the tile, which shows that the radius
		// alone stopped the two calls before. The mark is then visible both on the tile and
		// through the terrain.
		terrain.Paint(nullptr, 4.f, 1.f, 1.f, false, 10.f, 10.f);
		EXPECT_TRUE(tile->IsModified(KelmTerrain::Terrain::MODIFIED_TEXTURE));
		EXPECT_TRUE(terrain.IsModified());
		EXPECT_EQ(terrain.GetAttributeObjectAt(10.f, 10.f), tile);
	}
}

#include "math/ShapeBox.h"
#include "terrain/HeightFieldBuffer.h"
#include "terrain/texture/Texture.h"
#include "terrain/texture/TextureCell.h"
#include "terrain/texture/TextureSet.h"

namespace
{
	/** a lattice whose tile (0, 0) is flat, 64 units wide, 5 x 5 vertices, 2 x 2 cells of 32 */
	class GlobalTerrainTile : public GlobalTerrainFiles
	{
	protected:
		// The order matters: the base class creates the directory that Write needs, and the mask
		// width is set before any cell is painted. If the lattice is missing, the assertion leaves
		// SetUp and the test body is not run, so tests may use m_tile without a check.
		void SetUp() override
		{
			GlobalTerrainFiles::SetUp();
			KelmTerrain::Settings::GetInstance().SetTextureMaskWidth(8);
			m_terrain.CreateTerrain(Write("w.txt", "type = lattice\nTileSize = 64\n").c_str());
			ASSERT_NE(m_terrain.GetLattice(), nullptr);
			m_tile = m_terrain.GetLattice()->CreateTerrainTile(0, 0);
			const std::vector<float> flat(25, 1.f);
			m_tile->SetAllElevations(flat.data(), 5, 5, 64.f, 1.f);
			m_tile->AllocateTextureCells(2, 2);
			// Two textures give the set the indices 0 and 1 that the tests paint with and remove.
			// They are handed over here and not deleted by the fixture.
			m_tile->GetTextureSet()->AddTexture(new KelmTerrain::Texture());
			m_tile->GetTextureSet()->AddTexture(new KelmTerrain::Texture());
			// Clears the marks left by the setup, so that a test sees only its own changes.
			m_tile->SetModified(false);
		}
		void TearDown() override
		{
			// The width is shared by the process, so the small value must not outlive the test.
			KelmTerrain::Settings::GetInstance().SetTextureMaskWidth(128);
			GlobalTerrainFiles::TearDown();
		}

		CGlobalTerrain m_terrain;
		// The tile at (0, 0), not owned by the fixture. It is null until SetUp has run.
		KelmTerrain::Terrain* m_tile = nullptr;
	};

	// A cell is 32 units wide, so a position maps to its cell by dividing by 32: (10, 10) and (12,
	// 12) share cell (0, 0), while (40, 40) is in cell (1, 1). A lookup that finds a cell replaces
	// the list, so the old {0, 1} does not remain for an empty cell.
	TEST_F(GlobalTerrainTile, TexturesOfTheCellUnderAPoint)
	{
		m_tile->Paint(0, 4.f, 1.f, 1.f, false, 10.f, 10.f);
		m_tile->Paint(1, 4.f, 1.f, 1.f, false, 12.f, 12.f);
		std::vector<int> shared;
		m_terrain.GetTexturesInCell(10.f, 10.f, shared);
		EXPECT_EQ(shared, (std::vector<int>{0, 1}));
		// the cell of another quarter has no detail layers
		m_terrain.GetTexturesInCell(40.f, 40.f, shared);
		EXPECT_TRUE(shared.empty());
		// a point just left of the tile lies in no cell of it: the list stays as it was
		shared = {7};
		m_terrain.GetTexturesInCell(-1.f, 10.f, shared);
		EXPECT_EQ(shared, (std::vector<int>{7}));
		EXPECT_EQ(m_tile->GetTextureCellW(-1.f, 10.f), nullptr);
		// The far border does not belong to the tile: cells cover 0 up to but not including 64.
		EXPECT_EQ(m_tile->GetTextureCellW(10.f, 64.f), nullptr);
		// x selects the first cell index: 40 / 32 gives column 1, 10 / 32 gives row 0.
		EXPECT_EQ(m_tile->GetTextureCellW(40.f, 10.f), m_tile->GetTextureCell(1, 0));

		EXPECT_TRUE(m_terrain.RemoveTextureInCell(10.f, 10.f, 0));
		m_terrain.GetTexturesInCell(10.f, 10.f, shared);
		// Removing texture 0 from the cell does not renumber the rest; the remaining entry is
		// still index 1 of the tile's set.
		EXPECT_EQ(shared, (std::vector<int>{1}));
		// Also true where there is no cell, so the result does not prove that something was
		// removed.
		EXPECT_TRUE(m_terrain.RemoveTextureInCell(-1.f, 10.f, 1));
	}

	TEST_F(GlobalTerrainTile, TexturesByIndex)
	{
		EXPECT_EQ(m_terrain.GetTextureCount(10.f, 10.f), 2);
		// Indices outside the set, below or above, give null and no error.
		EXPECT_EQ(m_terrain.GetTexture(10.f, 10.f, -3), nullptr);
		EXPECT_EQ(m_terrain.GetTexture(10.f, 10.f, 5), nullptr);
		EXPECT_FALSE(m_terrain.ReplaceTexture(10.f, 10.f, -2, nullptr));
		EXPECT_FALSE(m_terrain.ReplaceTexture(10.f, 10.f, -3, nullptr));
		// a null texture at an index of the set removes that texture and reports false
		EXPECT_FALSE(m_terrain.ReplaceTexture(10.f, 10.f, 1, nullptr));
		// The count fell from 2 to 1, so false from ReplaceTexture does not mean that nothing
		// changed.
		EXPECT_EQ(m_terrain.GetTextureCount(10.f, 10.f), 1);

		// renaming the base texture marks the configuration once
		m_tile->SetTerrainBaseTextureFile("world/base.png");
		EXPECT_EQ(m_tile->GetBaseTextureFile(), "world/base.png");
		EXPECT_TRUE(m_tile->IsModified(KelmTerrain::Terrain::MODIFIED_CONFIGURATION));
		// The mark has to be cleared before the second call; otherwise the first renaming would
		// hide whether setting the same name marks the tile again.
		m_tile->SetModified(false);
		m_tile->SetTerrainBaseTextureFile("world/base.png");
		EXPECT_FALSE(m_tile->IsModified());
	}

	// (16, 16) is the middle of the square and 32 its side, so it covers 0 to 32 on both axes.
	// Three points a side put its heights 32 / 2 = 16 units apart, exactly on tile vertices, and
	// no interpolation blurs the comparison.
	TEST_F(GlobalTerrainTile, HeightmapSquaresGoBothWays)
	{
		EXPECT_FALSE(m_terrain.GetHeightmapOf(16.f, 16.f, 32.f, nullptr));
		EXPECT_FALSE(m_terrain.SetHeightmapOf(16.f, 16.f, 32.f, nullptr));
		// The heights 1 + i + 3 * j are nine different values, so swapped axes would show: (2, 1)
		// holds 6 and (1, 2) holds 8.
		KelmEngine::TTerrain field;
		ASSERT_TRUE(field.CreatePlane(3, 0.f, 1.f));
		// the square's grid falls on the tile's vertices (spacing 16)
		for (int i = 0; i < 3; ++i)
			for (int j = 0; j < 3; ++j)
				field.SetHeight(i, j, static_cast<float>(1 + i + 3 * j));
		EXPECT_TRUE(m_terrain.SetHeightmapOf(16.f, 16.f, 32.f, &field));
		KelmEngine::TTerrain back;
		ASSERT_TRUE(back.CreatePlane(3, 0.f, 1.f));
		EXPECT_TRUE(m_terrain.GetHeightmapOf(16.f, 16.f, 32.f, &back));
		// The buffer was made with spacing 1; reading the square also sets its spacing.
		EXPECT_FLOAT_EQ(back.GetVertexSpacing(), 16.f);
		for (int i = 0; i < 3; ++i)
			for (int j = 0; j < 3; ++j)
			{
				EXPECT_FLOAT_EQ(back.GetHeight(i, j), static_cast<float>(1 + i + 3 * j)) << i << "," << j;
				// Checks the tile itself, so that two matching errors in writing and reading
				// cannot cancel out.
				EXPECT_FLOAT_EQ(m_terrain.GetVertexElevation(16.f * i, 16.f * j), static_cast<float>(1 + i + 3 * j));
			}
	}

	TEST_F(GlobalTerrainTile, BoxAndEditorMode)
	{
		KelmEngine::CShapeBox box;
		box.m_Min = Vector3(5.f, 5.f, 5.f);
		box.m_Max = Vector3(6.f, 6.f, 6.f);
		// With rendering off the box must stay as it is. The tile begins at x = 0, so taking it in
		// would move the minimum away from 5.
		m_terrain.EnableTerrainRendering(false);
		m_terrain.GetBoundingBox(&box);
		EXPECT_EQ(box.m_Min.x, 5.f);
		// A null box is accepted while rendering is off.
		m_terrain.GetBoundingBox(nullptr);
		EXPECT_FALSE(m_terrain.IsEditorMode());
		m_terrain.SetEditorMode(true);
		EXPECT_TRUE(m_terrain.IsEditorMode());
	}
}

#include "terrain/TerrainLoader.h"

namespace
{
	TEST_F(GlobalTerrainTile, LoaderTextureEntriesNameTheTileTextures)
	{
		// a missing common texture falls back to the engine's white dot, as the tile does itself
		KelmTerrain::Loader::GetInstance().LoadCommonTerrainTexture(m_tile, "no/such/common.png");
		EXPECT_EQ(m_tile->GetCommonTextureFile(), "Texture/whitedot.png");
		// A null tile must be accepted by both loader calls; there is nothing to compare, the test
		// only has to get past them.
		KelmTerrain::Loader::GetInstance().LoadTerrainTexture(nullptr, "x.png");
		KelmTerrain::Loader::GetInstance().LoadCommonTerrainTexture(nullptr, "x.png");
	}
}

#include "math/MatrixFunctions.h"
#include "math/ShapeAABB.h"
#include "math/ShapeFrustum.h"

namespace
{
	/** an orthographic frustum over x in [left, right] and every height and depth */
	KelmEngine::CShapeFrustum Slab(float left, float right)
	{
		KelmEngine::Matrix4 projection;
		// Height and depth reach from -1000 to 1000, far beyond the tile, so only left and right
		// decide which blocks are met.
		KelmEngine::KelmMatrixOrthoOffCenterLH(&projection, left, right, -1000.f, 1000.f, -1000.f, 1000.f);
		return KelmEngine::CShapeFrustum(&projection);
	}

	// A block wholly inside is reported as one box, one outside gives none, and one that crosses
	// the border is split into its children unless the limit stops it. With x up to 10, the two
	// children over 0 to 32 are met and the two over 32 to 64 are not. At limit 0 the root is
	// returned though half of it and more lies outside.
	TEST_F(GlobalTerrainTile, BoundingBoxesOfTheBlocksInTheFrustum)
	{
		struct Case
		{
			const char* name;
			float left, right;
			int refineLimit;
			size_t boxes;
		};
		// 5 x 5 vertices: a root block of 4 cells over four blocks of 2
		const Case cases[] = {
			{"whole tile inside: the root alone", -1000.f, 1000.f, 700, 1},
			{"crossing: the children that meet the frustum", -1000.f, 10.f, 700, 2},
			{"crossing at the limit: the root as it is", -1000.f, 10.f, 0, 1},
			{"outside", 200.f, 300.f, 700, 0},
		};
		for (const Case& c : cases)
		{
			// A new list for each row, so its size counts only the boxes of this call.
			std::vector<KelmEngine::CShapeAABB> boxes;
			m_tile->GetBoundingBoxes(boxes, nullptr, Slab(c.left, c.right), c.refineLimit, 2);
			EXPECT_EQ(boxes.size(), c.boxes) << c.name;
		}
		std::vector<KelmEngine::CShapeAABB> boxes;
		m_tile->GetBoundingBoxes(boxes, nullptr, Slab(-1000.f, 1000.f), 700, 2);
		ASSERT_EQ(boxes.size(), 1u);
		// scene axes: x, height, z
		EXPECT_FLOAT_EQ(boxes[0].GetCenter().x, 32.f);
		// The tile is flat at height 1, so the middle of the box is at that height too.
		EXPECT_FLOAT_EQ(boxes[0].GetCenter().y, 1.f);
		EXPECT_FLOAT_EQ(boxes[0].GetCenter().z, 32.f);
		// Extents are half sizes: the box runs from 32 - 32 = 0 to 32 + 32 = 64.
		EXPECT_FLOAT_EQ(boxes[0].GetExtents().x, 32.f);

		// nothing while the terrain is not rendered
		boxes.clear();
		// This call goes through the terrain, which holds the rendering switch; the calls above
		// asked the tile directly.
		m_terrain.EnableTerrainRendering(false);
		m_terrain.GetBoundingBoxes(boxes, nullptr, Slab(-1000.f, 1000.f), 700, 2);
		EXPECT_TRUE(boxes.empty());
	}
}

namespace
{
	/** records what the terrain hands the client block world */
	struct RecordingBlockTextures : KelmTerrain::IBlockWorldTextures
	{
		// Builds a string from the pointer, so a null name must be stopped by the terrain before
		// it gets here.
		void SetDamageTexture(const char* file) override { calls.push_back(std::string("damage ") + file); }
		void SetSelectionTexture(const char* file) override { calls.push_back(std::string("selection ") + file); }
		// The calls in the order they arrived, with the setter's kind in front of the name.
		std::vector<std::string> calls;
	};

	// The fields are set through the attribute class, by name, and the direct setters are tried as
	// well. The receiver is registered for the whole process, not for one terrain.
	TEST(GlobalTerrain, BlockTextureFieldsReachTheClientBlockWorldWhenThereIsOne)
	{
		CGlobalTerrain terrain;
		KelmEngine::CAttributeClass* pClass = terrain.GetAttributeClass();
		ASSERT_NE(pClass, nullptr);
		KelmEngine::CAttributeField* damage = pClass->GetField("BlockDamageTexture");
		KelmEngine::CAttributeField* selection = pClass->GetField("BlockSelectionTexture");
		ASSERT_TRUE(damage != nullptr && selection != nullptr);
		// without a client block world the fields change nothing
		EXPECT_EQ(damage->Set<const char*>(&terrain, "Texture/damage.png"), 0);

		RecordingBlockTextures world;
		// Only a pointer to a local object is registered, so it has to be taken back before the
		// test ends.
		KelmTerrain::SetBlockWorldTextures(&world);
		damage->Set<const char*>(&terrain, "Texture/damage.png");
		selection->Set<const char*>(&terrain, "2:Texture/select.png");
		// A null name is not passed on: the record below has no entry for it.
		terrain.SetBlockSelectionTexture(nullptr);
		// From here on there is no receiver again, so the name set next must not appear in the
		// record.
		KelmTerrain::SetBlockWorldTextures(nullptr);
		terrain.SetBlockDamageTexture("Texture/later.png");
		// Comparing the full list also shows that nothing was sent twice and that the prefix "2:"
		// arrives unchanged.
		EXPECT_EQ(world.calls, (std::vector<std::string>{ "damage Texture/damage.png", "selection 2:Texture/select.png" }));
	}
}
