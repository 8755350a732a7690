/*
 * Fixes the geometry that BlockModel produces without a mesh file, and the model index the
 * providers choose. The tests load a cube, a texture layout or a named shape into a fresh model
 * and compare vertices, boxes, flags and shadows with tables of expected numbers, so they share no
 * state and can run in any order. Positions and boxes are compared within 1e-5, while layout
 * offsets, colours and shadow levels must match exactly. Vertices are laid out four to a face, so
 * index / 4 is the face and index % 4 the corner.
 */
#include "blockworld/blocks/BlockModel.h"
#include "blockworld/blocks/BlockModelProvider.h"
#include "blockworld/core/BlockCommon.h"
#include "math/Matrix4.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>

using namespace KelmEngine;

namespace
{
	// Boxes are measured in this size, while the vertices of a cube run from 0 to 1. The two
	// differ: the slab centre of 0.2604167 expected below is a quarter of the size, which makes it
	// about 1.0416667.
	const float kG = BlockConfig::g_blockSize;
	const float kH = BlockConfig::g_half_blockSize;

	void ExpectVec(const Vector3& v, float x, float y, float z)
	{
		EXPECT_NEAR(v.x, x, 1e-5f);
		EXPECT_NEAR(v.y, y, 1e-5f);
		EXPECT_NEAR(v.z, z, 1e-5f);
	}

	void ExpectBox(const BlockModel& m, Vector3 lo, Vector3 hi)
	{
		ExpectVec(m.GetAABBConst().GetMin(), lo.x, lo.y, lo.z);
		ExpectVec(m.GetAABBConst().GetMax(), hi.x, hi.y, hi.z);
	}

	TEST(BlockModel, VertexLayoutIsTheChunkBufferFormat)
	{
		// Position comes first with 12 bytes, so a member added or reordered in the vertex shifts
		// these offsets and breaks the format.
		EXPECT_EQ(offsetof(BlockVertexCompressed, normal), 12u);
		EXPECT_EQ(offsetof(BlockVertexCompressed, color), 24u);
		EXPECT_EQ(offsetof(BlockVertexCompressed, color2), 28u);
		EXPECT_EQ(offsetof(BlockVertexCompressed, texcoord), 32u);
	}

	TEST(BlockModel, NewModelIsTheSixTextureCube)
	{
		BlockModel m;
		EXPECT_EQ(m.m_Vertices.size(), 24u);
		EXPECT_EQ(m.GetVerticesCount(), 24);
		EXPECT_EQ(m.GetTextureIndex(), 0);
		EXPECT_TRUE(m.m_bUseAO);
		EXPECT_TRUE(m.IsCubeAABB());
		EXPECT_FALSE(m.m_bDisableFaceCulling || m.m_bUseSelfLighting || m.m_bUniformLighting);
		ExpectVec(m.GetAABBConst().GetCenter(), kH, kH, kH);
		ExpectVec(m.GetAABBConst().GetExtents(), kH, kH, kH);
		for (int f = 0; f < 6; ++f)
		{
			const BlockVertexCompressed* v = m.GetVerticesConst() + 4 * f;
			EXPECT_EQ(v[0].color, 0xFFFFFFFFu);
			EXPECT_EQ(v[0].color2, 0xFFFFFFFFu);
			// each face's normal is the cross product of its first edges
			const Vector3 n = (v[1].GetPosition() - v[0].GetPosition()).crossProduct(v[2].GetPosition() - v[0].GetPosition());
			// The edges have length 1 and meet at right angles, so the cross product is already a
			// unit vector; a face wound the wrong way would give the opposite sign.
			ExpectVec(n, v[0].normal[0], v[0].normal[1], v[0].normal[2]);
		}
		EXPECT_EQ(m.m_Vertices[0].texcoord[0], 0.5f);
		EXPECT_EQ(m.m_Vertices[0].texcoord[1], 0.f);
		Vector3 corners[8];
		int count = 0;
		m.GetBoundingBoxVertices(corners, &count);
		ASSERT_EQ(count, 8);
		// The order is part of the contract: four corners at the bottom, then the same four at the
		// top.
		const float expected[8][3] = { { 0, 0, 1 }, { 0, 0, 0 }, { 1, 0, 0 }, { 1, 0, 1 }, { 0, 1, 1 }, { 0, 1, 0 }, { 1, 1, 0 }, { 1, 1, 1 } };
		for (int i = 0; i < 8; ++i)
			ExpectVec(corners[i], expected[i][0], expected[i][1], expected[i][2]);
	}

	TEST(BlockModel, TextureLayouts)
	{
		struct Case
		{
			int count;
			int vertex;
			float u, v;
		};
		// Counts 3, 4 and 6 have layouts of their own, and the other counts tried here spread the
		// whole texture over a face. Vertex 13, for instance, is the second corner of face 3.
		const Case cases[] = {
			{ 3, 0, 0.01f, 0.49f }, { 3, 2, 0.49f, 0.01f }, { 3, 8, 0.5f, 0.5f }, { 3, 12, 0.f, 1.f }, { 3, 13, 0.f, 0.5f },
			{ 4, 0, 0.01f, 0.49f }, { 4, 12, 0.5f, 1.f }, { 4, 16, 0.5f, 1.f }, { 4, 20, 0.f, 1.f },
			{ 6, 0, 0.5f, 0.f }, { 6, 12, 0.125f, 1.f }, { 6, 22, 0.125f, 0.f },
			{ 0, 0, 0.f, 1.f }, { 1, 13, 0.f, 0.f }, { 2, 22, 1.f, 0.f }, { 5, 23, 1.f, 1.f }, { 7, 4, 0.f, 1.f },
		};
		for (const Case& c : cases)
		{
			BlockModel m;
			m.LoadModelByTexture(c.count);
			EXPECT_EQ(m.m_Vertices[static_cast<size_t>(c.vertex)].texcoord[0], c.u) << c.count << " vertex " << c.vertex;
			EXPECT_EQ(m.m_Vertices[static_cast<size_t>(c.vertex)].texcoord[1], c.v) << c.count << " vertex " << c.vertex;
		}
	}

	TEST(BlockModel, ShadowsAndCategory)
	{
		BlockModel m;
		// Three flags are set and each takes 45 from full light: 255 - 3 * 45 = 120.
		m.SetVertexShadowFromAOFlags(0, 0, 0x20003);
		EXPECT_EQ(m.m_Vertices[0].GetShadow(), 120);
		// Flag 0x4 does not touch vertex 1, so it stays fully lit.
		m.SetVertexShadowFromAOFlags(1, 0, 0x4);
		m.SetVertexShadowFromAOFlags(2, 0, 0);
		EXPECT_EQ(m.m_Vertices[1].GetShadow(), 255);
		EXPECT_EQ(m.m_Vertices[2].GetShadow(), 255);
		// This function returns the darkening, not the remaining light: with all 20 flags set,
		// three of them touch the vertex, and 3 * 45 = 135.
		EXPECT_EQ(BlockModel::CalculateCubeVertexAOShadowLevel(5, 0xFFFFF), 135);

		BlockModel ao;
		ao.SetAOMask(BlockModel::evf_topFront);
		for (int i = 0; i < 24; ++i)
		{
			// One edge is shared by two faces and touches two corners on each: 0 and 3 on the
			// first face, 5 and 6 on the second. One flag leaves 255 - 45 = 210.
			const bool darkened = i == 0 || i == 3 || i == 5 || i == 6;
			EXPECT_EQ(ao.m_Vertices[static_cast<size_t>(i)].GetShadow(), darkened ? 210 : 255) << i;
			EXPECT_EQ(ao.m_Vertices[static_cast<size_t>(i)].color & 0xFFFFFF, 0xFFFFFFu) << i;
		}
		// every edge bit darkens four cube vertices and every corner bit three
		for (int bit = 0; bit < 20; ++bit)
		{
			int touched = 0;
			for (uint32_t mask : BlockModel::CubeAmbientMaskMap)
				touched += (mask >> bit) & 1;
			// Bits 0 to 11 are edges, which border two faces with two corners each; bits 12 to 19
			// are cube corners, where three faces meet.
			EXPECT_EQ(touched, bit < 12 ? 4 : 3) << bit;
		}

		BlockModel cat;
		cat.SetCategoryID(8);
		for (int i = 0; i < cat.GetVerticesCount(); ++i)
			EXPECT_EQ(cat.m_Vertices[static_cast<size_t>(i)].color, 0xFFFFFF08u);
	}

	TEST(BlockModel, EditsAndBoxes)
	{
		BlockModel m;
		// The argument is the index of the face's first vertex, not the face number. The face
		// collapses to a point but keeps its slot, so the count stays 6.
		m.RemoveFace(4);
		EXPECT_EQ(m.GetFaceCount(), 6);
		for (int i = 5; i < 8; ++i)
			ExpectVec(m.m_Vertices[static_cast<size_t>(i)].GetPosition(), 0, 0, 0);

		BlockModel moved;
		// Five faces use vertices 0 to 19, which makes vertex 20 the first one that Transform must
		// leave alone.
		moved.SetFaceCount(5);
		// The translation is in the last row, so vertex 0 goes from (0, 1, 0) to (1, 3, 3), while
		// its normal must ignore the shift.
		Matrix4 translate(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1);
		moved.Transform(translate);
		ExpectVec(moved.m_Vertices[0].GetPosition(), 1, 3, 3);
		ExpectVec(moved.m_Vertices[0].GetNormal(), 0, 1, 0);
		// vertices past the faces in use stay where they were
		ExpectVec(moved.m_Vertices[20].GetPosition(), 1, 0, 1);

		BlockModel box;
		box.SetAABB(Vector3(0, 0, 0), Vector3(kG, kH, kG));
		ExpectVec(box.GetAABBConst().GetCenter(), kH, kH / 2, kH);
		EXPECT_FALSE(box.IsCubeAABB());
		// Clearing the flag keeps the box as it is; setting it brings the full block box back.
		box.SetIsCubeAABB(false);
		ExpectVec(box.GetAABBConst().GetCenter(), kH, kH / 2, kH);
		box.SetIsCubeAABB(true);
		ExpectVec(box.GetAABBConst().GetCenter(), kH, kH, kH);
	}

	TEST(BlockModel, BuiltInShapes)
	{
		struct Case
		{
			const char* name;
			int oneTextureLayout; // 1: LoadModelByTexture (0) first
			int faces;
			bool ao, cubeBox;
			float vertex0[3];
			float u0, u1;
			Vector3 boxLo, boxHi;
		};
		// As decimals, t is about 0.08333 and far about 0.95833, which is the block size less t.
		const float g = kG, t = std::bit_cast<float>(0x3DAAAAAAu), far = std::bit_cast<float>(0x3F755555u);
		// Rows whose box is the cube leave the last two columns empty, because they are not
		// compared. The name decides exactly: "seed:" becomes one flat face, while "seed" and
		// "cactus1" keep the six-faced cube, and "cactus" narrows only the box and leaves vertex 0
		// in place.
		const Case cases[] = {
			{ "grass", 0, 2, false, true, { 0, 1, 0 }, 0, 1, {}, {} },
			{ "slab_top", 0, 6, true, false, { 0, 0.5f, 0 }, 0.5f, 0.5f, { 0, 0, 0 }, { g, kH, g } },
			{ "slab_bottom", 0, 6, true, false, { 0, 1, 0 }, 0.5f, 0.5f, { 0, kH, 0 }, { g, g, g } },
			{ "halfvine", 0, 1, false, true, { 0, 1, 0 }, 0.5f, 0.5f, {}, {} },
			{ "halfvine6", 0, 1, false, true, { 0, 1, 0 }, 0.5f, 0.5f, {}, {} },
			{ "halfvine3", 1, 1, false, false, { 0.02f, 0, 1 }, 0, 0, { 0, 0, 0 }, { t, kH, g } },
			{ "plate", 0, 6, true, true, { 0, 1, 0 }, 0.5f, 0.5f, {}, {} },
			{ "plate6", 0, 6, true, true, { 0, 1, 0 }, 0.5f, 0.5f, {}, {} },
			{ "plate0", 0, 6, true, false, { 0, std::bit_cast<float>(0x3D855555u), 0 }, 0.5f, 0.5f, { 0, 0, 0 }, { g, t, g } },
			{ "plate4", 0, 6, true, false, { 1 - std::bit_cast<float>(0x3D855555u), 1, 0 }, 0.5f, 0.5f, { far, 0, 0 }, { g, g, g } },
			{ "vine00", 1, 1, false, false, { 0, 0.98f, 0 }, 0, 0, { 0, far, 0 }, { g, g, g } },
			{ "vine04", 1, 1, false, false, { 0, 0.98f, 0 }, 0, 0, { 0, far, 0 }, { g, g, g } },
			{ "vine01", 1, 1, false, false, { 0, 0.98f, 0 }, 0, 1, { 0, far, 0 }, { g, g, g } },
			{ "vine61", 1, 1, false, true, { 0, 1, 0 }, 0, 1, {}, {} },
			{ "cross2/4", 0, 2, false, true, { 0, 1, 0 }, 0.5f, 0.75f, {}, {} },
			{ "crossX", 0, 2, false, true, { 0, 1, 0 }, 0, 1, {}, {} },
			{ "seed:", 1, 1, false, false, { 0, 0.02f, 1 }, 2.5f, 2.5f, { 0, 0, 0 }, { g, t, g } },
			{ "seed", 0, 6, true, true, { 0, 1, 0 }, 0.5f, 0.5f, {}, {} },
			{ "cactus1", 0, 6, true, true, { 0, 1, 0 }, 0.5f, 0.5f, {}, {} },
			{ "cactus", 0, 6, true, false, { 0, 1, 0 }, 0.5f, 0.5f, { std::bit_cast<float>(0x3D855555u), 0, std::bit_cast<float>(0x3D855555u) }, { std::bit_cast<float>(0x3F79FFFFu), g, std::bit_cast<float>(0x3F79FFFFu) } },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.name);
			BlockModel m;
			if (c.oneTextureLayout)
				m.LoadModelByTexture(0);
			m.LoadModel(c.name);
			EXPECT_EQ(m.GetFaceCount(), c.faces);
			EXPECT_EQ(m.m_bUseAO, c.ao);
			// Among these shapes, the ones without ambient occlusion are exactly the ones drawn
			// from both sides.
			EXPECT_EQ(m.m_bDisableFaceCulling, !c.ao);
			EXPECT_EQ(m.IsCubeAABB(), c.cubeBox);
			ExpectVec(m.m_Vertices[0].GetPosition(), c.vertex0[0], c.vertex0[1], c.vertex0[2]);
			EXPECT_FLOAT_EQ(m.m_Vertices[0].texcoord[0], c.u0);
			EXPECT_FLOAT_EQ(m.m_Vertices[1].texcoord[0], c.u1);
			if (!c.cubeBox)
				ExpectBox(m, c.boxLo, c.boxHi);
		}
		// the slab's centres, and the vines' planes facing into the block
		BlockModel top, bottom, vine;
		top.LoadModel("slab_top");
		bottom.LoadModel("slab_bottom");
		// Half of the half size for the top slab, and for the bottom slab the middle between half
		// and full size: (0.5208333 + 1.0416667) / 2 = 0.78125.
		EXPECT_NEAR(top.GetAABBConst().GetCenter().y, 0.2604167f, 1e-6f);
		EXPECT_NEAR(bottom.GetAABBConst().GetCenter().y, 0.78125f, 1e-6f);
		vine.LoadModel("vine00");
		ExpectVec(vine.m_Vertices[0].GetNormal(), 0, -1, 0);
	}

	TEST(BlockModelProvider, PicksByPositionAndData)
	{
		CGrassModelProvider grass(nullptr);
		struct GrassCase
		{
			uint16_t id, x, y, z;
			int model;
		};
		// The coordinates and id are summed, the sum's high byte is added and the low four bits
		// are kept: 256 gives 256 + 1 = 257, so 1, and 3 + 100 + 7 + 200 = 310 gives 311, so 7.
		const GrassCase grassCases[] = { { 0, 0, 0, 0, 0 }, { 0, 255, 0, 0, 15 }, { 0, 256, 0, 0, 1 }, { 3, 100, 7, 200, (310 + 1) & 15 } };
		for (const GrassCase& c : grassCases)
			EXPECT_EQ(grass.GetModelIndex(nullptr, c.id, c.x, c.y, c.z, 0, nullptr), c.model) << c.x;

		CLinearModelProvider linear(nullptr, 6);
		// Only the low byte of the data counts: 0x105 gives 5, whereas 261 % 6 would be 3. A value
		// equal to the model count gives 0.
		const int data[] = { 5, 6, 0x105 };
		const int model[] = { 5, 0, 5 };
		for (int i = 0; i < 3; ++i)
			EXPECT_EQ(linear.GetModelIndex(nullptr, 0, 0, 0, 0, static_cast<uint16_t>(data[i]), nullptr), model[i]) << data[i];

		// An angle of 1.57 about z carries the x axis almost onto y; the tiny y angle of 0.005
		// must leave no trace in the result.
		const Vector3 r = CLinearModelProvider::vec3Rotate(Vector3(1, 0, 0), Vector3(0, 0.005f, 1.57f));
		ExpectVec(r, std::cos(1.57f), std::sin(1.57f), 0);
	}
}
