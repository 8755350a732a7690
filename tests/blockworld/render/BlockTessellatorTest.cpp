#include "blockworld/render/BlockTessellateFastCutCfg.h"
#include "tests/blockworld/render/TessellationWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>

using namespace KelmEngine;

namespace
{
	const uint32_t kStone = BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_SOLID | BlockTemplate::ATT_CUBE_MODEL;
	const uint32_t kWater = BlockTemplate::ATT_LIQUID | BlockTemplate::ATT_TRANSPARENT | BlockTemplate::ATT_BLENDED;
	const uint32_t kIce = BlockTemplate::ATT_LIQUID | BlockTemplate::ATT_SOLID | BlockTemplate::ATT_TRANSPARENT | BlockTemplate::ATT_OBSTRUCTION;
	const int C = TessellationWorld::kCenter;
	const int Y = 100;

	uint8_t Alpha(const BlockVertexCompressed& v) { return static_cast<uint8_t>(v.color >> 24); }
	uint8_t Red(const BlockVertexCompressed& v) { return static_cast<uint8_t>(v.color >> 16); }
	uint8_t Green(const BlockVertexCompressed& v) { return static_cast<uint8_t>(v.color >> 8); }
	uint8_t Blue(const BlockVertexCompressed& v) { return static_cast<uint8_t>(v.color); }

	class BlockTessellatorTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			m_stone = w.Register(1, kStone, 7);
			m_water = w.Register(2, kWater);
			m_ice = w.Register(3, kIce);
			m_glass = w.Register(4, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_TRANSPARENT | BlockTemplate::ATT_OBSTRUCTION);
			ASSERT_TRUE(m_stone && m_water && m_ice && m_glass);
		}
		TessellationWorld w;
		BlockTemplate* m_stone = nullptr;
		BlockTemplate* m_water = nullptr;
		BlockTemplate* m_ice = nullptr;
		BlockTemplate* m_glass = nullptr;
	};
}

TEST_F(BlockTessellatorTest, CubeInAirHasSixLitFacesAndEnclosedCubeNone)
{
	w.Set(C, Y, C, 1);
	w.Drain();
	const auto quads = w.Tessellate(C, Y, C);
	ASSERT_EQ(quads.size(), 24u);
	for (const auto& v : quads)
	{
		EXPECT_EQ(Red(v), 0xF0) << "sun 15 under open sky";
		EXPECT_EQ(Alpha(v), 255) << "no occlusion in air";
		EXPECT_EQ(Blue(v), 7) << "the template's category";
		EXPECT_EQ(Green(v), w.m_world.GetLightBrightnessInt(0));
		EXPECT_EQ(v.color2, 0xFFFFFFFFu);
	}
	// positions move by the block's place in its chunk
	EXPECT_FLOAT_EQ(quads[0].position[0], static_cast<float>(C % 16));
	EXPECT_FLOAT_EQ(quads[0].position[1], static_cast<float>(Y % 16 + 1));

	for (int i = 1; i <= 6; ++i)
	{
		const Int16x3& o = BlockCommon::NeighborOfsTable[i];
		w.Set(C + o.x, Y + o.y, C + o.z, 1);
	}
	EXPECT_TRUE(w.Tessellate(C, Y, C).empty());
}

TEST_F(BlockTessellatorTest, AmbientOcclusionAndSolidFaceNeighbourDarkening)
{
	w.Set(C, Y, C, 1);
	// edge neighbour (1, 1, 0): the top face's vertices 2 and 3 and the right face's 1 and 2
	w.Set(C + 1, Y + 1, C, 1);
	w.Drain();
	auto quads = w.Tessellate(C, Y, C);
	ASSERT_EQ(quads.size(), 24u);
	const int shaded[] = { 2, 3, 17, 18 };
	for (int v = 0; v < 24; ++v)
	{
		const bool expect = std::find(std::begin(shaded), std::end(shaded), v) != std::end(shaded);
		EXPECT_EQ(Alpha(quads[static_cast<size_t>(v)]), expect ? 210 : 255) << "vertex " << v;
	}
	// two edges and their corner: (1,1,0), (0,1,1), (1,1,1) meet at top vertex 2
	w.Set(C, Y + 1, C + 1, 1);
	w.Set(C + 1, Y + 1, C + 1, 1);
	quads = w.Tessellate(C, Y, C);
	EXPECT_EQ(Alpha(quads[2]), 120);

	// glass (light opacity 1, solid) in front of the bottom face: that face is drawn, its light lowered by 3
	TessellationWorld lit;
	lit.Register(1, kStone);
	lit.Register(4, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_TRANSPARENT | BlockTemplate::ATT_OBSTRUCTION);
	lit.Set(C, Y, C, 1);
	lit.Set(C, Y - 1, C, 4);
	lit.Drain();
	quads = lit.Tessellate(C, Y, C);
	ASSERT_EQ(quads.size(), 24u);
	for (int k = 0; k < 4; ++k)
		EXPECT_EQ(Red(quads[static_cast<size_t>(8 + k)]), 0xC0) << "sun 15 - 3 on the bottom face";
}

TEST_F(BlockTessellatorTest, WaterSurfaceHeights)
{
	struct Case
	{
		const char* name;
		std::vector<std::array<int, 4>> extra;
		int faces;
		float topY[4];
	};
	// top face corners: vertex 0 (-x,-z), 1 (-x,+z), 2 (+x,+z), 3 (+x,-z); y in the chunk plus base
	const Case cases[] = {
		{ "air all round", {}, 6, { 0.4f, 0.4f, 0.4f, 0.4f } },
		{ "stone at +x", { { 1, 0, 0, 1 } }, 5, { 0.4f, 0.4f, 0.8f, 0.8f } },
		{ "stone at +x, water above the +x+z corner", { { 1, 0, 0, 1 }, { 1, 1, 1, 2 } }, 5, { 0.4f, 0.4f, 1.f, 0.8f } },
	};
	for (const Case& c : cases)
	{
		TessellationWorld t;
		t.Register(1, kStone);
		t.Register(2, kWater);
		t.Set(C, Y, C, 2);
		for (const auto& e : c.extra)
			t.Set(C + e[0], Y + e[1], C + e[2], static_cast<uint16_t>(e[3]));
		const auto quads = t.Tessellate(C, Y, C);
		ASSERT_EQ(static_cast<int>(quads.size()), c.faces * 4) << c.name;
		for (int k = 0; k < 4; ++k)
			EXPECT_NEAR(quads[static_cast<size_t>(k)].position[1], static_cast<float>(Y % 16) + c.topY[k], 1e-5f) << c.name << " corner " << k;
	}
	// water above: full height, no top face
	TessellationWorld t;
	t.Register(2, kWater);
	t.Set(C, Y, C, 2);
	t.Set(C, Y + 1, C, 2);
	const auto quads = t.Tessellate(C, Y, C);
	ASSERT_EQ(quads.size(), 20u);
	float maxY = 0.f;
	for (const auto& v : quads)
		maxY = std::max(maxY, v.position[1]);
	EXPECT_FLOAT_EQ(maxY, static_cast<float>(Y % 16 + 1));
}

TEST_F(BlockTessellatorTest, IceKeepsFullHeightAndItsTopUnderStone)
{
	w.Set(C, Y, C, 3);
	w.Set(C, Y + 1, C, 1);
	auto quads = w.Tessellate(C, Y, C);
	ASSERT_EQ(quads.size(), 24u) << "the top face stays under an opaque block";
	for (int k = 0; k < 4; ++k)
		EXPECT_FLOAT_EQ(quads[static_cast<size_t>(k)].position[1], static_cast<float>(Y % 16 + 1));
	w.Set(C, Y + 1, C, 3);
	quads = w.Tessellate(C, Y, C);
	EXPECT_EQ(quads.size(), 20u) << "ice above hides the top face";
}

TEST_F(BlockTessellatorTest, TextureTilingByPositionAndTileSizeZero)
{
	BlockTemplate* tiled = w.Register(10, kStone | BlockTemplate::ATT_TILE_BY_POSITION);
	tiled->setTileSize(4);
	const int x = (C & ~15) + 5, z = (C & ~15) + 2;
	w.Set(x, Y, z, 10);
	auto quads = w.Tessellate(x, Y, z);
	ASSERT_EQ(quads.size(), 24u);
	const auto& cube = tiled->GetBlockModel(0).m_Vertices;
	for (size_t i = 0; i < 24; ++i)
	{
		EXPECT_FLOAT_EQ(quads[i].texcoord[0], (1.f + cube[i].texcoord[0]) * 0.25f);
		EXPECT_FLOAT_EQ(quads[i].texcoord[1], (2.f + cube[i].texcoord[1]) * 0.25f);
	}
	// tile size 0, then the tile bit back from Init: counts as 1 instead of dividing by zero
	tiled->setTileSize(0);
	tiled->Init(kStone | BlockTemplate::ATT_TILE_BY_POSITION, 0);
	ASSERT_EQ(tiled->getTileSize(), 0);
	quads = w.Tessellate(x, Y, z);
	ASSERT_EQ(quads.size(), 24u);
	for (size_t i = 0; i < 24; ++i)
		EXPECT_FLOAT_EQ(quads[i].texcoord[0], cube[i].texcoord[0]);
}

TEST_F(BlockTessellatorTest, MaterialFilter)
{
	w.Set(C, Y, C, 1);
	EXPECT_TRUE(w.Tessellate(C, Y, C, 0).empty());
	EXPECT_TRUE(w.Tessellate(C, Y, C, 7).empty()) << "no face carries material 7";
	{
		Scoped_WriteLock lock(w.m_world.GetReadWriteLock());
		ASSERT_TRUE(w.m_world.SetBlockMaterial(C, Y, C, 0, 7));
		ASSERT_TRUE(w.m_world.SetBlockMaterial(C, Y, C, 5, 7));
	}
	EXPECT_EQ(w.Tessellate(C, Y, C, 7).size(), 8u);
	EXPECT_EQ(w.Tessellate(C, Y, C, -1).size(), 16u);
}

TEST_F(BlockTessellatorTest, StairBesideStairLosesItsTableFaces)
{
	BlockTessellateFastCutCfg::init();
	BlockTemplate* stairs = w.Register(20, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_CUSTOM_MODEL);
	stairs->LoadModel("stairs");
	w.Set(C, Y, C, 20);
	const int full = stairs->GetBlockModelByData(0).GetFaceCount();
	ASSERT_EQ(static_cast<int>(w.Tessellate(C, Y, C).size()), full * 4);
	// a stairs neighbour of data 0 on side 5 (0, 0, +1)
	w.Set(C, Y, C + 1, 20);
	const BlockFastCutRecord* record = BlockTessellateFastCutCfg::GetCutInfo(BlockTessellateFastCutCfg::MakeKey(1, 0, 5, 1, 0));
	ASSERT_NE(record, nullptr);
	std::set<int> cut;
	for (int i = 0; i < 10 && record->faces[i]; ++i)
		cut.insert(record->faces[i] - 1);
	ASSERT_FALSE(cut.empty());
	const auto quads = w.Tessellate(C, Y, C);
	ASSERT_EQ(static_cast<int>(quads.size()), (full - static_cast<int>(cut.size())) * 4);
	// the remaining faces are the model's faces without the listed ones, in order
	const auto& model = stairs->GetBlockModelByData(0).m_Vertices;
	size_t q = 0;
	for (int f = 0; f < full; ++f)
	{
		if (cut.count(f))
			continue;
		EXPECT_FLOAT_EQ(quads[q * 4].position[2], model[static_cast<size_t>(f * 4)].position[2] + static_cast<float>(C % 16)) << "face " << f;
		++q;
	}
}

TEST_F(BlockTessellatorTest, CarpetCornerDrawsAllFourteenFaces)
{
	BlockTemplate* carpet = w.Register(30, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_CUBE_MODEL);
	carpet->LoadModel("carpet");
	for (uint32_t data : { 6u, 14u })
	{
		const BlockModel& model = carpet->GetBlockModelByData(data);
		ASSERT_GT(model.GetFaceCount(), 6);
		ASSERT_FALSE(model.m_bUniformLighting);
		w.Set(C, Y, C, 30, data);
		// the table rows of faces beyond the sixth come from the cube face of their normal
		EXPECT_EQ(static_cast<int>(w.Tessellate(C, Y, C).size()), model.GetFaceCount() * 4) << data;
	}
	EXPECT_EQ(carpet->GetBlockModelByData(14).GetFaceCount(), 14);
}

// The chunk build copies a chunk and its border once; every block must come out as it does
// when the tessellator reads the world block by block, also when written straight into a
// buffer (or, without room for the whole model, elsewhere), and be found visible as the
// chunk finds it: mixed blocks on both sides of chunk and region borders, torches,
// materials, tiled, tinted and invisible cubes, a chunk without loaded chunks above it, the
// world's lowest chunk row, and a chunk far from torches with rows of one kind of block.
TEST_F(BlockTessellatorTest, ChunkCopyGivesTheBlockByBlockQuads)
{
	BlockTessellateFastCutCfg::init();
	BlockTemplate* stairs = w.Register(20, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_CUSTOM_MODEL);
	stairs->LoadModel("stairs");
	BlockTemplate* carpet = w.Register(30, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_CUBE_MODEL);
	carpet->LoadModel("carpet");
	w.Register(5, BlockTemplate::ATT_LIGHT);
	w.Register(11, kStone | BlockTemplate::ATT_TILE_BY_POSITION)->setTileSize(4);
	w.Register(12, kStone | BlockTemplate::ATT_TILE_BY_DATA)->setTileSize(2);
	w.Register(13, kStone | BlockTemplate::ATT_COLOR_DATA);
	w.Register(14, kStone | BlockTemplate::ATT_INVISIBLE);
	const uint16_t ids[] = { 1, 1, 1, 2, 3, 4, 5, 20, 30, 11, 12, 13, 14 };
	// a region corner lies between the chunks at x0 and x0 + 16 (and so in z)
	const int corner = (C + 511) & ~511, x0 = corner - 16, z0 = corner - 16;
	std::mt19937 random(11);
	for (int y : { 0, 16, 96 })
		for (int i = 0; i < 48 * 48 * 6; ++i)
		{
			if (random() % 100 >= 45)
				continue;
			const int x = x0 + static_cast<int>(random() % 48), z = z0 + static_cast<int>(random() % 48), dy = static_cast<int>(random() % 32);
			w.Set(x, y + dy, z, ids[random() % std::size(ids)], random() % 4);
		}
	{
		Scoped_WriteLock lock(w.m_world.GetReadWriteLock());
		ASSERT_TRUE(w.m_world.SetBlockMaterial(static_cast<uint16_t>(x0 + 16), 97, static_cast<uint16_t>(z0 + 16), 0, 7));
	}
	w.Set(x0 + 16, 97, z0 + 16, 1);
	// a chunk far from torches, with whole rows of one kind of block, alone or beside air,
	// and some water and stone above them
	const uint16_t lightless[] = { 1, 2, 3, 4, 11, 13 };
	for (int x = x0; x < x0 + 32; ++x)
		for (int z = z0; z < z0 + 32; ++z)
		{
			w.Set(x, 160, z, 1);
			if ((x + 2 * z) % 5 == 0)
				w.Set(x, 161, z, 1);
			if (random() % 100 < 20)
				w.Set(x, 162 + static_cast<int>(random() % 12), z, lightless[random() % std::size(lightless)], random() % 4);
		}
	w.Drain();

	BlockGeneralTessellator copied(&w.m_world), direct(&w.m_world);
	int compared = 0;
	for (int cy : { 0, 1, 6, 7, 10 })
		for (int cx : { 0, 1 })
			for (int cz : { 0, 1 })
			{
				BlockChunk* chunk = w.m_world.GetChunk(static_cast<uint16_t>(x0 + 16 * cx), static_cast<uint16_t>(cy * 16), static_cast<uint16_t>(z0 + 16 * cz), false);
				if (!chunk)
					continue;
				copied.BeginChunk(chunk);
				for (int i = 0; i < 4096; ++i)
				{
					const uint16_t index = static_cast<uint16_t>(i);
					ASSERT_EQ(copied.IsVisibleBlock(chunk, index, nullptr), chunk->IsVisibleBlock(index)) << "chunk y " << cy << " block " << i;
					// asked with the block's own record, as the chunk build asks
					if (Block* own = chunk->GetBlock(index))
						ASSERT_EQ(copied.IsVisibleBlock(chunk, index, own), chunk->IsVisibleBlock(index, own)) << "chunk y " << cy << " block " << i;
				}
				for (int filter : { -1, 7 })
					for (int i = 0; i < 4096; ++i)
					{
						BlockVertexCompressed* a = nullptr;
						BlockVertexCompressed* b = nullptr;
						const int fa = copied.TessellateBlock(chunk, static_cast<uint16_t>(i), 1, &a, filter);
						const int fb = direct.TessellateBlock(chunk, static_cast<uint16_t>(i), 1, &b, filter);
						ASSERT_EQ(fa, fb) << "chunk y " << cy << " block " << i;
						if (fa > 0)
						{
							ASSERT_EQ(std::memcmp(a, b, static_cast<size_t>(fa) * 4 * sizeof(BlockVertexCompressed)), 0) << "chunk y " << cy << " block " << i;
							++compared;
						}
						// written straight into a buffer with room for the whole model: the same quads
						BlockVertexCompressed into[14 * 4];
						BlockVertexCompressed* c = nullptr;
						const int fc = copied.TessellateBlockInto(chunk, static_cast<uint16_t>(i), 1, into, 14, &c, filter);
						ASSERT_EQ(fc, fb) << "chunk y " << cy << " block " << i;
						if (fc > 0)
							ASSERT_EQ(std::memcmp(c, b, static_cast<size_t>(fc) * 4 * sizeof(BlockVertexCompressed)), 0) << "chunk y " << cy << " block " << i;
						// a buffer without room for the whole model is not written: the same quads elsewhere
						BlockVertexCompressed* d = nullptr;
						const int fd = copied.TessellateBlockInto(chunk, static_cast<uint16_t>(i), 1, into, 1, &d, filter);
						ASSERT_EQ(fd, fb) << "chunk y " << cy << " block " << i;
						if (fd > 0)
						{
							ASSERT_NE(d, into) << "chunk y " << cy << " block " << i;
							ASSERT_EQ(std::memcmp(d, b, static_cast<size_t>(fd) * 4 * sizeof(BlockVertexCompressed)), 0) << "chunk y " << cy << " block " << i;
						}
					}
				copied.EndChunk();
			}
	EXPECT_GT(compared, 1000);
}

TEST(BlockFastCutTable, RegeneratesFromTheBlockModels)
{
	const std::vector<BlockFastCutRecord> generated = GenerateBlockFastCutRecords();
	int count = 0;
	const BlockFastCutRecord* builtIn = BlockTessellateFastCutCfg::BuiltInRecords(&count);
	ASSERT_EQ(static_cast<size_t>(count), generated.size()) << "run kelm_fastcut_gen to refresh the built-in table";
	for (int i = 0; i < count; ++i)
		ASSERT_EQ(std::memcmp(&builtIn[i], &generated[static_cast<size_t>(i)], sizeof(BlockFastCutRecord)), 0) << "record " << i << " key " << generated[static_cast<size_t>(i)].key;
	// rows whose geometry the table must show
	auto faces = [](int32_t key) {
		std::vector<int> list;
		if (const BlockFastCutRecord* r = BlockTessellateFastCutCfg::GetCutInfo(key))
			for (int i = 0; i < 10 && r->faces[i]; ++i)
				list.push_back(r->faces[i]);
		return list;
	};
	EXPECT_EQ(faces(20001100), std::vector<int>({ 5 })) << "a slab's +x side against a stair's back";
	EXPECT_EQ(faces(40004109), std::vector<int>({ 3 })) << "a cube's bottom on an upside-down stair";
	EXPECT_TRUE(faces(40004100).empty()) << "an upright stair's top does not cover the whole face";
	EXPECT_EQ(BlockTessellateFastCutCfg::GetModelIDFromModelName("slope"), 3);
	EXPECT_EQ(BlockTessellateFastCutCfg::GetModelIDFromModelName("carpet"), 0);
}
