/*
 * Checks what BlockTemplate derives from its flags, texture names and model names, and which model
 * it gives for a block's data, position or neighbours. LoadModel picks a family of shapes by name
 * and may install a provider, which then answers the lookups; the tests compare model addresses to
 * see which one was chosen, and data beyond a family's range is expected to give model 0. Vertices
 * come four to a face, so face n starts at vertex 4n. The tests are mostly tables of cases, and
 * where rows share one template or working model, their order matters.
 */
#include "blockworld/blocks/BlockModelProvider.h"
#include "blockworld/core/BlockCommon.h"
#include "blockworld/core/BlockTemplate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
	// Masking the attributes with these two leaves just the tile bits, so the checks do not depend
	// on any other flag.
	const uint32_t kByData = BlockTemplate::ATT_TILE_BY_DATA;
	const uint32_t kByPos = BlockTemplate::ATT_TILE_BY_POSITION;

	TEST(BlockTemplate, InitBuildsOneModelFromTheTextureFlags)
	{
		// Each row names a flag set, one vertex and the texture coordinates expected there. The
		// comparison is exact, so the insets 0.01 and 0.49 must come out as those very floats. The
		// row with both the four-side and six-side flags looks at vertex 12, the first of face 3.
		struct Case
		{
			uint32_t flags;
			int vertex;
			float u, v;
		};
		const Case cases[] = {
			{ BlockTemplate::ATT_SOLID, 0, 0.f, 1.f },
			{ BlockTemplate::ATT_THREE_SIDE_TEX, 0, 0.01f, 0.49f },
			{ BlockTemplate::ATT_FOUR_SIDE_TEX | BlockTemplate::ATT_SIX_SIDE_TEX, 12, 0.5f, 1.f },
			{ BlockTemplate::ATT_SIX_SIDE_TEX, 0, 0.5f, 0.f },
		};
		for (const Case& c : cases)
		{
			BlockTemplate t(1, c.flags, 8);
			EXPECT_EQ(t.GetBlockModelCount(), 1);
			const BlockVertexCompressed& v = t.GetBlockModel().m_Vertices[static_cast<size_t>(c.vertex)];
			EXPECT_EQ(v.texcoord[0], c.u) << std::hex << c.flags;
			EXPECT_EQ(v.texcoord[1], c.v) << std::hex << c.flags;
			// The constructor's third argument, 8, ends up in the low byte of the vertex colour.
			EXPECT_EQ(v.color & 0xFF, 8u);
		}
		// a second Init drops the extra models and the provider
		BlockTemplate t(1, 0);
		// The 24 vine models and their provider give Init something to discard; without them the
		// later count of 1 and null provider would prove nothing.
		t.LoadModel("vine");
		ASSERT_EQ(t.GetBlockModelCount(), 24);
		t.Init(BlockTemplate::ATT_SOLID, 0);
		EXPECT_EQ(t.GetBlockModelCount(), 1);
		EXPECT_EQ(t.GetModelProvider(), nullptr);
	}

	TEST(BlockTemplate, SmallSetters)
	{
		// Torch light is capped at 15, so 16 is stored as 15 while 3 passes unchanged. The
		// template counts as associated with its own id, 7, before SetAssociatedBlock is called,
		// and an unset association does not match id 0.
		BlockTemplate t(7, BlockTemplate::ATT_LIGHT);
		t.SetTorchLight(16);
		EXPECT_EQ(t.GetTorchLight(), 15);
		t.SetTorchLight(3);
		EXPECT_EQ(t.GetTorchLight(), 3);
		EXPECT_FALSE(t.IsAssociatedBlockID(0));
		EXPECT_TRUE(t.IsAssociatedBlockID(7));
		t.SetAssociatedBlock(9);
		EXPECT_TRUE(t.IsAssociatedBlockID(9));
		EXPECT_FALSE(t.isBlockNormalCube());
		// A normal cube needs the cube-model flag and must not provide power: template 7 lacks the
		// flag, and template 8 stops qualifying once it provides power.
		BlockTemplate cube(8, BlockTemplate::ATT_CUBE_MODEL);
		EXPECT_TRUE(cube.isBlockNormalCube());
		cube.setProvidePower(true);
		EXPECT_FALSE(cube.isBlockNormalCube());
	}

	TEST(BlockTemplate, TileSizes)
	{
		// setTileSize takes flags away and does not bring them back. From both flags, size 4 drops
		// by-data and keeps by-position, size 1 drops that too, and a second 4 leaves neither, so
		// the order of the calls is part of the test.
		BlockTemplate t(1, kByData | kByPos);
		t.setTileSize(4);
		EXPECT_EQ(t.GetAttFlag() & (kByData | kByPos), kByPos);
		t.setTileSize(1);
		EXPECT_EQ(t.GetAttFlag() & (kByData | kByPos), 0u);
		t.setTileSize(4);
		EXPECT_EQ(t.GetAttFlag() & (kByData | kByPos), 0u);

		struct Case
		{
			uint32_t flags;
			const char* name;
			int index;
			int tileSize;
		};
		// The size comes from the last _xN before the extension: "a_x3_x12.dds" gives 12, not 3.
		// It is read for texture index 0 when a tile flag is set; otherwise the size stays 1. It
		// also stays 1 without an extension, with nothing before the _x, without digits, or when
		// the number does not fit an int. 2147483647 is the largest that fits and is accepted.
		const Case cases[] = {
			{ kByData, "blocks/ore_x3.png", 0, 3 },
			{ kByData, "a_x3_x12.dds", 0, 12 },
			{ kByData, "blocks/ore_x3.png", 1, 1 },
			{ 0, "blocks/ore_x3.png", 0, 1 },
			{ kByData, "blocks/ore_x3", 0, 1 },
			{ kByData, "blocks/ore_x3.", 0, 1 },
			{ kByData, "_x3.png", 0, 1 },
			{ kByData, "ore_x.png", 0, 1 },
			{ kByData, "ore_x99999999999.png", 0, 1 },
			{ kByPos, "ore_x2147483647.png", 0, 2147483647 },
		};
		for (const Case& c : cases)
		{
			BlockTemplate tile(1, c.flags);
			tile.SetTexture0(c.name, c.index);
			EXPECT_EQ(tile.getTileSize(), c.tileSize) << c.name << " " << c.index;
		}

		// Writing entry 5 of a shorter list grows it to 6 and leaves entries 0 to 4 empty.
		BlockTemplate grow(1, 0);
		grow.SetTexture0("five.png", 5);
		ASSERT_EQ(grow.GetTextureFileNames().size(), 6u);
		for (int i = 0; i < 5; ++i)
			EXPECT_TRUE(grow.GetTextureFileNames()[static_cast<size_t>(i)].empty()) << i;
		// the model's texture index picks the texture; one outside the list gives entry 0
		grow.SetTexture0("zero.png", 0);
		grow.CreateGetBlockModel(0).SetTextureIndex(5);
		EXPECT_EQ(grow.GetTexture0FileName(0), "five.png");
		grow.CreateGetBlockModel(0).SetTextureIndex(9);
		EXPECT_EQ(grow.GetTexture0FileName(0), "zero.png");
		// An empty name blanks the entry without shortening the list, so index 5 can still be
		// read.
		grow.SetTexture0("", 5);
		EXPECT_TRUE(grow.GetTextureFileNames()[5].empty());
	}

	TEST(BlockTemplate, Colors)
	{
		struct Case
		{
			uint32_t flags;
			uint32_t data;
			uint32_t block, diffuse;
		};
		// With the 16-bit flag each of the low three hex digits is doubled into a channel and the
		// top digit is ignored: 0x1234 gives 22, 33, 44. With the 8-bit flag data 0 is white and
		// 0x3F00 black. When both flags are set the 16-bit reading wins, since 0x0F00 comes out
		// red. Without either flag the block colour is the map colour and the diffuse colour is
		// white.
		const Case cases[] = {
			{ BlockTemplate::ATT_COLOR8_DATA, 0, 0xFFFFFFFF, 0xFFFFFFFF },
			{ BlockTemplate::ATT_COLOR8_DATA, 0x3F00, 0xFF000000, 0xFF000000 },
			{ BlockTemplate::ATT_COLOR_DATA, 0x0F00, 0xFFFF0000, 0xFFFF0000 },
			{ BlockTemplate::ATT_COLOR_DATA, 0x1234, 0xFF223344, 0xFF223344 },
			{ BlockTemplate::ATT_COLOR_DATA | BlockTemplate::ATT_COLOR8_DATA, 0x0F00, 0xFFFF0000, 0xFFFF0000 },
			{ 0, 0x1234, 0xFF102030, 0xFFFFFFFF },
		};
		for (const Case& c : cases)
		{
			BlockTemplate t(1, c.flags);
			t.SetMapColor(0xFF102030);
			EXPECT_EQ(t.GetBlockColor(c.data), c.block) << std::hex << c.flags << " " << c.data;
			EXPECT_EQ(t.GetDiffuseColor(c.data), c.diffuse) << std::hex << c.flags << " " << c.data;
		}
	}

	TEST(BlockTemplate, ModelFamilies)
	{
		struct Case
		{
			const char* name;
			int models;
			bool linear;
			int opacity;
			float height;
		};
		// Names are case-sensitive: "slab" gives two models, opacity 5 and half height, while
		// "Slab" matches no family and leaves one plain model. "grass" has 16 models like
		// "codeblock", but its provider is not the linear one because position, not data, picks
		// the model.
		const Case cases[] = {
			{ "slab", 2, true, 5, 0.5f },
			{ "Slab", 1, false, 15, 1.0f },
			{ "vine", 24, true, 15, 1.0f },
			{ "halfvine", 6, true, 15, 1.0f },
			{ "plate", 6, true, 15, 1.0f },
			{ "plant", 4, true, 15, 1.0f },
			{ "seed_plant", 4, true, 15, 1.0f },
			{ "codeblock", 16, true, 15, 1.0f },
			{ "grass", 16, false, 15, 1.0f },
			{ "cactus", 1, false, 15, 1.0f },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.name);
			BlockTemplate t(1, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_OBSTRUCTION);
			t.LoadModel(c.name);
			EXPECT_EQ(t.GetModelName(), c.name);
			EXPECT_EQ(t.GetBlockModelCount(), c.models);
			// The cast yields null both for a provider of another type and for no provider at all,
			// so a false in the table covers either case.
			EXPECT_EQ(dynamic_cast<CLinearModelProvider*>(t.GetModelProvider()) != nullptr, c.linear);
			EXPECT_EQ(t.GetLightOpacity(), c.opacity);
			EXPECT_EQ(t.GetPhysicalHeight(), c.height);
		}

		// each family model is the named shape: compare with a model loaded directly
		struct Member
		{
			const char* family;
			int index;
			const char* shape;
		};
		const Member members[] = {
			{ "slab", 0, "slab_top" }, { "slab", 1, "slab_bottom" }, { "vine", 7, "vine11" }, { "vine", 23, "vine53" },
			{ "plate", 3, "plate3" }, { "plant", 2, "cross2/4" }, { "seed_plant", 3, "seed3/4" },
		};
		for (const Member& m : members)
		{
			BlockTemplate t(1, 0);
			t.LoadModel(m.family);
			BlockModel direct;
			direct.LoadModelByTexture(0);
			direct.LoadModel(m.shape);
			const BlockModel& got = t.GetBlockModel(m.index);
			// The loop below indexes both models by one count, so a difference in face count has
			// to end the test here.
			ASSERT_EQ(got.GetFaceCount(), direct.GetFaceCount()) << m.shape;
			for (int i = 0; i < got.GetVerticesCount(); ++i)
			{
				for (int k = 0; k < 3; ++k)
					EXPECT_EQ(got.m_Vertices[static_cast<size_t>(i)].position[k], direct.m_Vertices[static_cast<size_t>(i)].position[k]) << m.shape << " vertex " << i;
				EXPECT_EQ(got.m_Vertices[static_cast<size_t>(i)].texcoord[0], direct.m_Vertices[static_cast<size_t>(i)].texcoord[0]) << m.shape << " vertex " << i;
			}
		}

		// grass: 16 shifted and scaled copies picked by position; codeblock's model 0 alone
		// takes texture 2; a linear provider picks the model by data
		BlockTemplate grass(1, 0);
		grass.LoadModel("grass");
		// Copy 1 has its first vertex shifted to x -0.1 and lowered to y 0.86, off the block's own
		// corners.
		EXPECT_NEAR(grass.GetBlockModel(1).m_Vertices[0].position[0], -0.1f, 1e-6f);
		EXPECT_NEAR(grass.GetBlockModel(1).m_Vertices[0].position[1], 0.86f, 1e-6f);
		// block id 1 at x 255: s = 256, model (256 + 1) & 15
		EXPECT_EQ(&grass.GetBlockModel(nullptr, 255, 0, 0), &grass.GetBlockModel(1));
		BlockTemplate code(1, 0);
		code.LoadModel("codeblock");
		EXPECT_EQ(code.GetBlockModel(0).GetTextureIndex(), 2);
		EXPECT_EQ(code.GetBlockModel(1).GetTextureIndex(), 0);
		BlockTemplate slab(1, 0);
		slab.LoadModel("slab");
		EXPECT_EQ(&slab.GetBlockModelByData(1), &slab.GetBlockModel(1));
		// The provider uses the low byte of the data: 0x101 & 0xFF is 1, so model 1 is picked.
		// Data 2 is past the two slab models and falls back to model 0.
		EXPECT_EQ(&slab.GetBlockModel(nullptr, 0, 0, 0, 0x101), &slab.GetBlockModel(1));
		EXPECT_EQ(&slab.GetBlockModel(nullptr, 0, 0, 0, 2), &slab.GetBlockModel(0));
	}

	TEST(BlockTemplate, CreateGetBlockModelKeepsToDataValues)
	{
		BlockTemplate t(1, 0);
		struct Case
		{
			int index;
			int count;
			bool first;
		};
		// The rows share one template, so the counts build up and the order matters. Index 3 grows
		// the list to 4 and 255 to 256, one model for each value of a data byte. 256 and -1 lie
		// outside that range: they add nothing and return model 0.
		const Case cases[] = { { 3, 4, false }, { 255, 256, false }, { 256, 256, true }, { -1, 256, true } };
		for (const Case& c : cases)
		{
			BlockModel& m = t.CreateGetBlockModel(c.index);
			EXPECT_EQ(t.GetBlockModelCount(), c.count) << c.index;
			EXPECT_EQ(&m == &t.GetBlockModel(0), c.first) << c.index;
		}
		// A provider made for 200 values answers 199 with model 199 and sends 200, the first value
		// past its end, to model 0.
		t.MakeCustomLinearModelProvider(200);
		EXPECT_EQ(&t.GetBlockModel(nullptr, 0, 0, 0, 199), &t.GetBlockModel(199));
		EXPECT_EQ(&t.GetBlockModel(nullptr, 0, 0, 0, 200), &t.GetBlockModel(0));
	}
}

namespace
{
	TEST(BlockTemplate, CarpetShapesByData)
	{
		BlockTemplate t(1, 0);
		t.LoadModel("carpet");
		// The carpet shapes belong to the provider and not to the template's own list, which is
		// why the template still counts one model. Shapes are therefore fetched through this
		// pointer.
		IBlockModelProvider* carpet = t.GetModelProvider();
		ASSERT_NE(carpet, nullptr);
		EXPECT_EQ(t.GetBlockModelCount(), 1);
		const float g = BlockConfig::g_blockSize, h = BlockConfig::g_half_blockSize;
		struct Case
		{
			int model, faces;
			bool cube;
			Vector3 lo, hi;
		};
		// lo and hi are the corners of the expected bounding box. Models with 11 faces fill half
		// the block along x or z, as model 7 does from h to g in x, and must not report a cube
		// box. Models 14 and 21 have 14 faces and fill the whole block.
		const Case cases[] = {
			{ 6, 11, false, { 0, 0, 0 }, { h, g, g } },
			{ 7, 11, false, { h, 0, 0 }, { g, g, g } },
			{ 8, 11, false, { 0, 0, 0 }, { g, g, h } },
			{ 9, 11, false, { 0, 0, h }, { g, g, g } },
			{ 10, 11, false, { 0, 0, 0 }, { h, g, g } },
			{ 13, 11, false, { 0, 0, h }, { g, g, g } },
			{ 14, 14, true, { 0, 0, 0 }, { g, g, g } },
			{ 21, 14, true, { 0, 0, 0 }, { g, g, g } },
		};
		for (const Case& c : cases)
		{
			const BlockModel* m = carpet->GetBlockModel(c.model);
			EXPECT_EQ(m->GetFaceCount(), c.faces) << c.model;
			EXPECT_EQ(m->IsCubeAABB(), c.cube) << c.model;
			for (int k = 0; k < 3; ++k)
			{
				EXPECT_NEAR(m->GetAABBConst().GetMin()[k], c.lo[k], 1e-6f) << c.model;
				EXPECT_NEAR(m->GetAABBConst().GetMax()[k], c.hi[k], 1e-6f) << c.model;
			}
		}
		// model 6: the floor's left face collapsed to one point
		const BlockModel* six = carpet->GetBlockModel(6);
		// Vertices 12 to 15 are face 3. The collapsed face has no area, yet it is still counted
		// among the model's 11 faces.
		for (int i = 13; i < 16; ++i)
			for (int k = 0; k < 3; ++k)
				EXPECT_EQ(six->m_Vertices[static_cast<size_t>(i)].position[k], six->m_Vertices[12].position[k]);
		// Data 21 is the last carpet shape; 22, 255 and a negative index all give model 0.
		EXPECT_EQ(&t.GetBlockModel(nullptr, 0, 0, 0, 21), carpet->GetBlockModel(21));
		EXPECT_EQ(&t.GetBlockModel(nullptr, 0, 0, 0, 22), carpet->GetBlockModel(0));
		EXPECT_EQ(&t.GetBlockModel(nullptr, 0, 0, 0, 255), carpet->GetBlockModel(0));
		EXPECT_EQ(carpet->GetBlockModel(-1), carpet->GetBlockModel(0));
		EXPECT_EQ(&t.GetBlockModelByData(5), carpet->GetBlockModel(5));
	}
}

namespace
{
	// Positions must match exactly, while normals may differ by 1e-6 because rotation leaves
	// rounding in them. Vertices are compared in order, so the same shape with its faces listed
	// differently counts as different. Texture coordinates and colours are ignored.
	bool SameGeometry(const BlockModel& a, const BlockModel& b)
	{
		if (a.GetFaceCount() != b.GetFaceCount())
			return false;
		for (int i = 0; i < a.GetVerticesCount(); ++i)
			for (int k = 0; k < 3; ++k)
			{
				if (a.m_Vertices[static_cast<size_t>(i)].position[k] != b.m_Vertices[static_cast<size_t>(i)].position[k]
					|| std::fabs(a.m_Vertices[static_cast<size_t>(i)].normal[k] - b.m_Vertices[static_cast<size_t>(i)].normal[k]) > 1e-6f)
					return false;
			}
		return true;
	}

	/** the corners of the faces whose normal points along axis by sign */
	std::vector<Vector3> CornersFacing(const BlockModel& m, int axis, float sign)
	{
		std::vector<Vector3> out;
		// For unit normals the 0.9 limit admits faces square to the axis and leaves out a 45
		// degree slope, whose component is about 0.707. A sign of -1 selects faces pointing the
		// other way. Corners shared by several faces appear once for each face.
		for (int i = 0; i < m.GetVerticesCount(); ++i)
			if (m.m_Vertices[static_cast<size_t>(i)].normal[axis] * sign > 0.9f)
				out.push_back(m.m_Vertices[static_cast<size_t>(i)].GetPosition());
		return out;
	}

	TEST(BlockTemplate, StairShapesByData)
	{
		BlockTemplate t(1, 0);
		t.LoadModel("stairs");
		IBlockModelProvider* stairs = t.GetModelProvider();
		ASSERT_NE(stairs, nullptr);
		for (int i = 0; i < 24; ++i)
		{
			const BlockModel& m = *stairs->GetBlockModel(i);
			EXPECT_EQ(m.GetFaceCount(), 12) << i;
			EXPECT_TRUE(m.IsCubeAABB() && m.m_bUniformLighting && !m.m_bUseAO) << i;
			// rotations by 1.57 and 3.14 snap back onto the half-block grid
			for (int v = 0; v < m.GetVerticesCount(); ++v)
				for (int k = 0; k < 3; ++k)
				{
					const float c = m.m_Vertices[static_cast<size_t>(v)].position[k];
					EXPECT_TRUE(c == 0.f || c == 0.5f || c == 1.f) << i << " vertex " << v << " " << c;
				}
		}
		// Different data values may describe the same stair, as 0 and 1 or 9 and 22 do. The
		// unequal pair 0 and 2 shows that SameGeometry can tell two stairs apart.
		EXPECT_TRUE(SameGeometry(*stairs->GetBlockModel(0), *stairs->GetBlockModel(1)));
		EXPECT_TRUE(SameGeometry(*stairs->GetBlockModel(9), *stairs->GetBlockModel(22)));
		EXPECT_FALSE(SameGeometry(*stairs->GetBlockModel(0), *stairs->GetBlockModel(2)));

		struct Case
		{
			int model;
			int axis; // the axis the upper step lies toward
			float from, to;
		};
		// the top faces at y 1: the upper step's half of the block
		const Case tops[] = { { 0, 0, 0.5f, 1 }, { 2, 0, 0, 0.5f }, { 3, 2, 0.5f, 1 }, { 4, 2, 0, 0.5f } };
		for (const Case& c : tops)
		{
			for (const Vector3& p : CornersFacing(*stairs->GetBlockModel(c.model), 1, 1.f))
			{
				// The lower step also has an upward face, at half height; its corners are skipped
				// so that just the upper step is measured.
				if (p.y != 1.f)
					continue;
				EXPECT_GE(p[c.axis], c.from) << c.model;
				EXPECT_LE(p[c.axis], c.to) << c.model;
			}
		}
		// upside down (model 13): the step's underside lies in the lower half toward -z
		for (const Vector3& p : CornersFacing(*stairs->GetBlockModel(13), 1, -1.f))
		{
			if (p.y == 0.f)
			{
				EXPECT_LE(p.z, 0.5f);
			}
		}

		EXPECT_EQ(&t.GetBlockModel(nullptr, 0, 0, 0, 3), stairs->GetBlockModel(3));
		// Data 23 is the last stair shape, so 24 and 200 fall back to model 0.
		EXPECT_EQ(&t.GetBlockModel(nullptr, 0, 0, 0, 24), stairs->GetBlockModel(0));
		EXPECT_EQ(&t.GetBlockModel(nullptr, 0, 0, 0, 200), stairs->GetBlockModel(0));
	}
}

#include <thread>

namespace
{
	TEST(BlockTemplate, WireShapesFromNeighbours)
	{
		BlockTemplate wire(50, BlockTemplate::ATT_CUBE_MODEL);
		wire.setProvidePower(true);
		wire.LoadModel("wire");
		// The blocks below keep plain pointers to these templates. Locals are destroyed in reverse
		// order, so declaring the templates first makes them outlive the blocks.
		BlockTemplate lever(51, 0), stone(1, BlockTemplate::ATT_SOLID);
		lever.setProvidePower(true);
		Block wireBlock, leverBlock, stoneBlock;
		wireBlock.m_pTemplate = &wire;
		leverBlock.m_pTemplate = &lever;
		stoneBlock.m_pTemplate = &stone;
		struct Case
		{
			const char* name;
			// Pairs a slot of the 27-entry neighbour array with the block put there. As the cases
			// use them, 2 is the -x side, 3 is above, 11 is above -x, 12 is below -x and 18 is
			// below -z.
			std::vector<std::pair<int, Block*>> neighbours;
			uint16_t data;
			int faces;
			float x0, x1, z0, z1, u0, u1, v0, v1;
			uint8_t shadow;
		};
		// A dot spans 0.25 to 0.75. A connection pulls its side out to -0.05 and the texture edge
		// from 0.15 to 0, so the corner case moves the low x and z ends and leaves the high ends
		// at 0.75. A straight wire takes v from 0.5 to 1. Power adds 0.5 to u, turning 0.15 into
		// 0.65, and data 5 darkens the shadow value to 95, while 15 gives 255.
		const Case cases[] = {
			{ "a dot", {}, 0, 1, 0.25f, 0.75f, 0.25f, 0.75f, 0.15f, 0.35f, 0.15f, 0.35f, 255 },
			{ "powered from -x: straight along x", { { 2, &leverBlock } }, 0, 1, -0.05f, 1.05f, -0.05f, 1.05f, 0, 0.5f, 0.5f, 1, 255 },
			{ "wires below -x and -z: a corner", { { 12, &wireBlock }, { 18, &wireBlock } }, 0, 1, -0.05f, 0.75f, -0.05f, 0.75f, 0, 0.35f, 0, 0.35f, 255 },
			{ "a solid side does not connect", { { 2, &stoneBlock }, { 12, &wireBlock } }, 0, 1, 0.25f, 0.75f, 0.25f, 0.75f, 0.15f, 0.35f, 0.15f, 0.35f, 255 },
			{ "climbing toward -x", { { 11, &wireBlock } }, 0, 2, -0.05f, 1.05f, -0.05f, 1.05f, 0, 0.5f, 0.5f, 1, 255 },
			{ "a solid block above stops the climb", { { 11, &wireBlock }, { 3, &stoneBlock } }, 0, 1, 0.25f, 0.75f, 0.25f, 0.75f, 0.15f, 0.35f, 0.15f, 0.35f, 255 },
			{ "powered: right half, darker", {}, 5, 1, 0.25f, 0.75f, 0.25f, 0.75f, 0.65f, 0.85f, 0.15f, 0.35f, 95 },
			{ "full power", {}, 15, 1, 0.25f, 0.75f, 0.25f, 0.75f, 0.65f, 0.85f, 0.15f, 0.35f, 255 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.name);
			// The array is cleared for each case, so unlisted neighbours are null, meaning no
			// block; slot 0 is the wire itself.
			Block* neighbours[27] = {};
			neighbours[0] = &wireBlock;
			for (const auto& n : c.neighbours)
				neighbours[n.first] = n.second;
			const BlockModel& m = wire.GetBlockModel(nullptr, 0, 0, 0, c.data, neighbours);
			ASSERT_EQ(m.GetFaceCount(), c.faces);
			// 9 and -9 lie outside any expected value, so the first vertex replaces them. Just the
			// flat face, vertices 0 to 3, is measured.
			float x0 = 9, x1 = -9, z0 = 9, z1 = -9, u0 = 9, u1 = -9, v0 = 9, v1 = -9;
			for (int i = 0; i < 4; ++i)
			{
				const BlockVertexCompressed& v = m.m_Vertices[static_cast<size_t>(i)];
				EXPECT_FLOAT_EQ(v.position[1], 0.05f);
				EXPECT_EQ(v.GetShadow(), c.shadow);
				x0 = std::min(x0, v.position[0]), x1 = std::max(x1, v.position[0]);
				z0 = std::min(z0, v.position[2]), z1 = std::max(z1, v.position[2]);
				u0 = std::min(u0, v.texcoord[0]), u1 = std::max(u1, v.texcoord[0]);
				v0 = std::min(v0, v.texcoord[1]), v1 = std::max(v1, v.texcoord[1]);
			}
			EXPECT_FLOAT_EQ(x0, c.x0);
			EXPECT_FLOAT_EQ(x1, c.x1);
			EXPECT_FLOAT_EQ(z0, c.z0);
			EXPECT_FLOAT_EQ(z1, c.z1);
			EXPECT_FLOAT_EQ(u0, c.u0);
			EXPECT_FLOAT_EQ(u1, c.u1);
			EXPECT_FLOAT_EQ(v0, c.v0);
			EXPECT_FLOAT_EQ(v1, c.v1);
			if (c.faces == 2)
			{
				// The second face is the climbing part: its four corners share x 0.05, just inside
				// the -x side of the block.
				for (int i = 4; i < 8; ++i)
					EXPECT_FLOAT_EQ(m.m_Vertices[static_cast<size_t>(i)].position[0], 0.05f);
			}
		}
		// without neighbours: the working model as the last lookup left it, with 5 faces
		const BlockModel& plain = wire.GetBlockModel(nullptr, 0, 0, 0, 15, nullptr);
		EXPECT_EQ(plain.GetFaceCount(), 5);
		// This is the u left by the last table row, full power. A row with another shape added
		// after it would change the value.
		EXPECT_FLOAT_EQ(plain.m_Vertices[0].texcoord[0], 0.65f);
		EXPECT_TRUE(plain.m_bUseSelfLighting);

		// each thread shapes wires in a model of its own
		const BlockModel* other = nullptr;
		std::thread builder([&] { other = wire.GetModelProvider()->GetBlockModel(0); });
		// Joining first makes the write to other visible here. Just the address is compared, since
		// a model tied to the finished thread may no longer exist.
		builder.join();
		EXPECT_NE(other, &plain);
	}
}

namespace
{
	TEST(BlockTemplate, SlopeShapesByData)
	{
		BlockTemplate t(1, 0);
		t.LoadModel("slope");
		IBlockModelProvider* slopes = t.GetModelProvider();
		ASSERT_NE(slopes, nullptr);
		// face counts of the six families; every corner on the block's corners
		struct Family
		{
			int first, last, faces;
		};
		const Family families[] = { { 0, 7, 6 }, { 8, 15, 6 }, { 16, 23, 7 }, { 24, 31, 6 }, { 48, 71, 6 }, { 72, 79, 4 } };
		for (const Family& f : families)
		{
			for (int i = f.first; i <= f.last; ++i)
			{
				// Models from 48 on are reached with data 52 higher: model 48 by data 100 and
				// model 79 by data 131.
				const BlockModel& m = *slopes->GetBlockModel(i < 48 ? i : i + 52);
				EXPECT_EQ(m.GetFaceCount(), f.faces) << i;
				// The vertex list must be exactly as long as the face count says, because the loop
				// below walks the whole list.
				EXPECT_EQ(m.GetVerticesCount(), static_cast<int>(m.m_Vertices.size())) << i;
				EXPECT_TRUE(m.IsCubeAABB() && m.m_bUniformLighting && !m.m_bUseAO) << i;
				for (const BlockVertexCompressed& v : m.m_Vertices)
					for (float c : v.position)
						EXPECT_TRUE(c == 0.f || c == 1.f) << i << " " << c;
			}
		}
		// the slanted face's normal of sample models
		struct Normal
		{
			int data, face;
			float x, y, z;
		};
		// These are 1/√2 and 1/√3, the components of unit normals that lean equally along two axes
		// or three.
		const float r = 0.70710677f, t3 = 0.57735026f;
		const Normal normals[] = {
			{ 0, 3, -r, r, 0 }, { 1, 3, r, r, 0 }, { 2, 3, r, -r, 0 }, { 3, 3, -r, -r, 0 },
			{ 4, 3, 0, -r, r }, { 5, 3, 0, -r, -r }, { 6, 3, 0, r, -r }, { 7, 3, 0, r, r },
			{ 24, 3, -r, 0, r }, { 124, 0, t3, t3, t3 },
		};
		for (const Normal& n : normals)
		{
			// The face number becomes its first vertex: face 3 starts at vertex 12.
			const BlockVertexCompressed& v = t.GetBlockModel(nullptr, 0, 0, 0, static_cast<uint16_t>(n.data)).m_Vertices[static_cast<size_t>(n.face * 4)];
			EXPECT_NEAR(v.normal[0], n.x, 1e-3f) << n.data;
			EXPECT_NEAR(v.normal[1], n.y, 1e-3f) << n.data;
			EXPECT_NEAR(v.normal[2], n.z, 1e-3f) << n.data;
		}
		// data 0: the bottom face whole, the top face collapsed
		const BlockModel& wedge = *slopes->GetBlockModel(0);
		// Face 0, vertices 0 to 3, is the top, and face 2, vertices 8 to 11, is the bottom.
		for (int i = 1; i < 4; ++i)
			for (int k = 0; k < 3; ++k)
				EXPECT_EQ(wedge.m_Vertices[static_cast<size_t>(i)].position[k], wedge.m_Vertices[0].position[k]);
		for (int i = 8; i < 12; ++i)
		{
			EXPECT_EQ(wedge.m_Vertices[static_cast<size_t>(i)].position[1], 0.f);
			EXPECT_NEAR(wedge.m_Vertices[static_cast<size_t>(i)].normal[1], -1.f, 1e-6f);
		}
		// data to model
		struct Pick
		{
			int data, model;
		};
		// Data 50 shares model 2, while 85, 140 and -1 belong to no shape and give model 0.
		const Pick picks[] = { { 33, 33 }, { 50, 2 }, { 102, 50 }, { 124, 72 }, { 85, 0 }, { 140, 0 }, { -1, 0 } };
		for (const Pick& p : picks)
			EXPECT_EQ(slopes->GetBlockModel(p.data), slopes->GetBlockModel(p.model < 48 ? p.model : p.model + 52)) << p.data;
		// Model 33 uses ambient occlusion, which the family loop above requires to be off, so it
		// is checked apart from that table.
		EXPECT_TRUE(slopes->GetBlockModel(33)->m_bUseAO);
		EXPECT_EQ(slopes->GetBlockModel(33)->GetFaceCount(), 6);
	}
}
