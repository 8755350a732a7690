/*
 * Chooses the block model that draws a block, from its data byte, its position or its neighbours.
 * The base provider picks an index and fetches that model from the block template, while the
 * carpet, stair and slope providers build their own set of shapes in the constructor. Stairs and
 * slopes are made by turning a few base shapes about the block centre and snapping the corners
 * back to the grid. The wire provider instead rewrites one model per thread for each set of
 * neighbours, so its result lasts only until that thread asks again.
 */
#include "blockworld/blocks/BlockModelProvider.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>
#include <string>

#include "blockworld/core/BlockCommon.h"

#include "blockworld/core/BlockTemplate.h"

namespace KelmEngine
{
	BlockModel* IBlockModelProvider::GetBlockModel(int index)
	{
		return &m_pBlockTemplate->GetOwnBlockModel(index);
	}

	// Splits the choice in two: GetModelIndex names a number and GetBlockModel(int) fetches the
	// model, so a provider can change either half. The template's own id is passed on, not the
	// caller's.
	BlockModel* IBlockModelProvider::GetBlockModel(CBlockWorld* world, uint16_t /*blockId*/, uint16_t x, uint16_t y, uint16_t z, uint16_t data, Block** neighbors)
	{
		return GetBlockModel(GetModelIndex(world, m_pBlockTemplate->GetID(), x, y, z, data, neighbors));
	}

	int IBlockModelProvider::GetModelIndex(CBlockWorld*, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, Block**)
	{
		return 0;
	}

	int CGrassModelProvider::GetModelIndex(CBlockWorld*, uint16_t blockId, uint16_t x, uint16_t y, uint16_t z, uint16_t, Block**)
	{
		// Depends on id and position alone, so a block keeps its look whenever it is asked for. Id
		// 2 at (100, 60, 200) gives s = 362, folded 362 + 1 + 0 = 363, and 363 & 15 = 11.
		const uint32_t s = static_cast<uint32_t>(blockId) + x + y + z;
		return static_cast<int>((s + (s >> 8) + (s >> 16)) & 15);
	}

	int CLinearModelProvider::GetModelIndex(CBlockWorld*, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t data, Block**)
	{
		const int d = data & 0xFF;
		return d < m_nModelCount ? d : 0;
	}

	BlockModel* CLinearModelProvider::GetBlockModelByData(uint32_t data)
	{
		return &m_pBlockTemplate->GetBlockModel(static_cast<int>(data & 0xFF));
	}

	// Angles are radians, applied about x, then y, then z; the order matters once two are set. A
	// quarter turn takes +y to +z about x, +x to -z about y and +x to +y about z. Angles up to
	// 0.01 count as none.
	Vector3 CLinearModelProvider::vec3Rotate(const Vector3& v, const Vector3& angles)
	{
		Vector3 r = v;
		if (std::fabs(angles.x) > 0.01f)
		{
			const float c = std::cos(angles.x), s = std::sin(angles.x);
			r = Vector3(r.x, r.y * c - r.z * s, r.y * s + r.z * c);
		}
		if (std::fabs(angles.y) > 0.01f)
		{
			const float c = std::cos(angles.y), s = std::sin(angles.y);
			r = Vector3(r.x * c + r.z * s, r.y, -r.x * s + r.z * c);
		}
		if (std::fabs(angles.z) > 0.01f)
		{
			const float c = std::cos(angles.z), s = std::sin(angles.z);
			r = Vector3(r.x * c - r.y * s, r.x * s + r.y * c, r.z);
		}
		return r;
	}

	Vector3 CLinearModelProvider::vec3RotateByPoint(const Vector3& pivot, const Vector3& v, const Vector3& angles)
	{
		return pivot + vec3Rotate(v - pivot, angles);
	}

	namespace
	{
		// Appends the vertices only; callers raise the face count themselves by the number of
		// faces added.
		void AddModelFace(BlockModel& to, const BlockModel& from, int face)
		{
			for (int i = 0; i < 4; ++i)
				to.AddVertex(from, face * 4 + i);
		}
	}

	// Models 0..5 are single plates, 6..13 a floor or ceiling plate with one wall, 14..21 the same
	// with two walls meeting in a corner. The plates must be ready first, since the others are put
	// together from their faces.
	CCarpetModelProvider::CCarpetModelProvider(BlockTemplate* pTemplate) : CFixedModelProvider<22>(pTemplate)
	{
		const BlockModel& first = pTemplate->GetBlockModel(0);
		for (BlockModel& model : m_models)
			model.Clone(first);
		for (int i = 0; i < 6; ++i)
			m_models[i].LoadModel("plate" + std::to_string(i));
		// walls by plate (and cube face) number: left 3, right 4, front 1, back 5
		const int edgeWalls[4] = { 3, 4, 1, 5 };
		for (int i = 0; i < 8; ++i)
		{
			const bool ceiling = i >= 4;
			const int wall = edgeWalls[i % 4];
			BlockModel& m = m_models[6 + i];
			m.Clone(m_models[ceiling ? 2 : 0]);
			// The plate's side toward the wall would lie inside the joint, so it is collapsed. It
			// still counts as a face, which is why a six-face plate ends up with 6 + 5 = 11.
			m.RemoveFace(wall * 4);
			for (int face = 0; face < 6; ++face)
			{
				if (face != (ceiling ? 0 : 2))
					AddModelFace(m, m_models[wall], face);
			}
			m.IncrementFaceCount(5);
			CShapeAABB box = m_models[wall].GetAABBConst();
			box.Extend(Vector3(BlockConfig::g_half_blockSize, BlockConfig::g_half_blockSize, BlockConfig::g_half_blockSize));
			m.SetAABB(box.GetMin(), box.GetMax());
		}
		const int cornerWalls[4][2] = { { 3, 1 }, { 4, 5 }, { 1, 4 }, { 5, 3 } };
		for (int i = 0; i < 8; ++i)
		{
			const bool ceiling = i >= 4;
			const int* walls = cornerWalls[i % 4];
			BlockModel& m = m_models[14 + i];
			m.Clone(m_models[ceiling ? 2 : 0]);
			m.SetIsCubeAABB(true);
			m.RemoveFace(walls[0] * 4);
			m.RemoveFace(walls[1] * 4);
			for (int w = 0; w < 2; ++w)
			{
				for (int face = 0; face < 6; ++face)
				{
					// Two of each wall's six faces are hidden, the one at the plate and the one
					// toward the other wall, so two walls add 2 * 4 = 8 faces.
					if (face != (ceiling ? 0 : 2) && face != walls[1 - w])
						AddModelFace(m, m_models[walls[w]], face);
				}
			}
			m.IncrementFaceCount(8);
		}
	}


	namespace
	{
		typedef float StairFace[4][3];
		// a lower half block and an upper step toward +z
		const StairFace kStraightStair[12] = {
			{ { 0, 1, 0.5f }, { 0, 1, 1 }, { 1, 1, 1 }, { 1, 1, 0.5f } },
			{ { 0, 0.5f, 0 }, { 0, 0.5f, 0.5f }, { 1, 0.5f, 0.5f }, { 1, 0.5f, 0 } },
			{ { 1, 0.5f, 0.5f }, { 1, 1, 0.5f }, { 1, 1, 1 }, { 1, 0.5f, 1 } },
			{ { 1, 0, 0.5f }, { 1, 0.5f, 0.5f }, { 1, 0.5f, 1 }, { 1, 0, 1 } },
			{ { 1, 0, 0 }, { 1, 0.5f, 0 }, { 1, 0.5f, 0.5f }, { 1, 0, 0.5f } },
			{ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 0, 1 }, { 0, 0, 1 } },
			{ { 0, 0.5f, 0.5f }, { 0, 1, 0.5f }, { 1, 1, 0.5f }, { 1, 0.5f, 0.5f } },
			{ { 0, 0, 0 }, { 0, 0.5f, 0 }, { 1, 0.5f, 0 }, { 1, 0, 0 } },
			{ { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 }, { 0, 0, 1 } },
			{ { 0, 0.5f, 1 }, { 0, 1, 1 }, { 0, 1, 0.5f }, { 0, 0.5f, 0.5f } },
			{ { 0, 0, 1 }, { 0, 0.5f, 1 }, { 0, 0.5f, 0.5f }, { 0, 0, 0.5f } },
			{ { 0, 0, 0.5f }, { 0, 0.5f, 0.5f }, { 0, 0.5f, 0 }, { 0, 0, 0 } },
		};
		// the lower half block and an upper quarter at x 0.5..1, z 0..0.5
		const StairFace kOuterStair[12] = {
			{ { 0, 0.5f, 0 }, { 0, 0.5f, 1 }, { 0.5f, 0.5f, 1 }, { 0.5f, 0.5f, 0 } },
			{ { 0.5f, 0.5f, 0.5f }, { 0.5f, 0.5f, 1 }, { 1, 0.5f, 1 }, { 1, 0.5f, 0.5f } },
			{ { 0.5f, 1, 0 }, { 0.5f, 1, 0.5f }, { 1, 1, 0.5f }, { 1, 1, 0 } },
			{ { 0.5f, 0.5f, 0 }, { 0.5f, 1, 0 }, { 1, 1, 0 }, { 1, 0.5f, 0 } },
			{ { 0, 0, 0 }, { 0, 0.5f, 0 }, { 1, 0.5f, 0 }, { 1, 0, 0 } },
			{ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 0, 1 }, { 0, 0, 1 } },
			{ { 0.5f, 0.5f, 0.5f }, { 0.5f, 1, 0.5f }, { 0.5f, 1, 0 }, { 0.5f, 0.5f, 0 } },
			{ { 0, 0, 1 }, { 0, 0.5f, 1 }, { 0, 0.5f, 0 }, { 0, 0, 0 } },
			{ { 1, 0.5f, 0 }, { 1, 1, 0 }, { 1, 1, 0.5f }, { 1, 0.5f, 0.5f } },
			{ { 1, 0, 0 }, { 1, 0.5f, 0 }, { 1, 0.5f, 1 }, { 1, 0, 1 } },
			{ { 1, 0.5f, 0.5f }, { 1, 1, 0.5f }, { 0.5f, 1, 0.5f }, { 0.5f, 0.5f, 0.5f } },
			{ { 1, 0, 1 }, { 1, 0.5f, 1 }, { 0, 0.5f, 1 }, { 0, 0, 1 } },
		};
		// the full block less the quarter at x 0.5..1, y 0.5..1, z 0..0.5
		const StairFace kInnerStair[12] = {
			{ { 0, 1, 0 }, { 0, 1, 1 }, { 0.5f, 1, 1 }, { 0.5f, 1, 0 } },
			{ { 0.5f, 1, 0.5f }, { 0.5f, 1, 1 }, { 1, 1, 1 }, { 1, 1, 0.5f } },
			{ { 0.5f, 0.5f, 0 }, { 0.5f, 0.5f, 0.5f }, { 1, 0.5f, 0.5f }, { 1, 0.5f, 0 } },
			{ { 0, 0, 0 }, { 0, 1, 0 }, { 0.5f, 1, 0 }, { 0.5f, 0, 0 } },
			{ { 0.5f, 0.5f, 0.5f }, { 0.5f, 1, 0.5f }, { 1, 1, 0.5f }, { 1, 0.5f, 0.5f } },
			{ { 0.5f, 0, 0 }, { 0.5f, 0.5f, 0 }, { 1, 0.5f, 0 }, { 1, 0, 0 } },
			{ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 0, 1 }, { 0, 0, 1 } },
			{ { 0, 0, 1 }, { 0, 1, 1 }, { 0, 1, 0 }, { 0, 0, 0 } },
			{ { 1, 0, 0.5f }, { 1, 1, 0.5f }, { 1, 1, 1 }, { 1, 0, 1 } },
			{ { 0.5f, 0.5f, 0 }, { 0.5f, 1, 0 }, { 0.5f, 1, 0.5f }, { 0.5f, 0.5f, 0.5f } },
			{ { 1, 0, 0 }, { 1, 0.5f, 0 }, { 1, 0.5f, 0.5f }, { 1, 0, 0.5f } },
			{ { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 }, { 0, 0, 1 } },
		};

		/** the base shape with axis normals and texture coordinates projected by the normal */
		void BuildStairBase(BlockModel& model, const StairFace* faces)
		{
			model.ClearVertices();
			for (int f = 0; f < 12; ++f)
			{
				const Vector3 p0(faces[f][0]), p1(faces[f][1]), p2(faces[f][2]);
				// The corner order decides which side the face looks to. The first row of the
				// straight stair has edges (0, 0, 0.5) and (1, 0, 0.5), whose cross product (0,
				// 0.5, 0) becomes the exact normal +y. Listing corners the other way round would
				// turn the normal inward.
				Vector3 n = (p1 - p0).crossProduct(p2 - p0);
				const int axis = std::fabs(n.x) > std::fabs(n.y) ? (std::fabs(n.x) > std::fabs(n.z) ? 0 : 2) : (std::fabs(n.y) > std::fabs(n.z) ? 1 : 2);
				const float sign = n[axis] > 0 ? 1.f : -1.f;
				n = Vector3(0, 0, 0);
				n[axis] = sign;
				for (int c = 0; c < 4; ++c)
				{
					BlockVertexCompressed v;
					const float x = faces[f][c][0], y = faces[f][c][1], z = faces[f][c][2];
					v.SetPosition(x, y, z);
					v.SetNormal(n);
					// Coordinates follow the position, so a half step shows half the texture
					// instead of squeezing all of it in: on a top face z 0.5..1 gives v 0.5..0.
					if (axis == 1)
						v.SetTexcoord(sign > 0 ? x : z, sign > 0 ? 1 - z : 1 - x);
					else if (axis == 0)
						v.SetTexcoord(sign > 0 ? z : 1 - z, 1 - y);
					else
						v.SetTexcoord(sign > 0 ? 1 - x : x, 1 - y);
					model.AddVertex(v);
				}
			}
			model.SetFaceCount(12);
		}

		float SnapStairCoordinate(float c)
		{
			// Halves are tested before rounding, as round would send 0.5004 to 1. Turns by 1.57
			// and 3.14 miss the exact angles by under 0.002, and unsnapped corners would not quite
			// meet the neighbouring blocks.
			if (std::fabs(c - 0.5f) <= 0.01f)
				return 0.5f;
			if (std::fabs(c + 0.5f) <= 0.01f)
				return -0.5f;
			return std::round(c);
		}
	}

	CStairModelProvider::CStairModelProvider(BlockTemplate* pTemplate) : CFixedModelProvider<24>(pTemplate)
	{
		BlockModel bases[3];
		BuildStairBase(bases[0], kStraightStair);
		BuildStairBase(bases[1], kOuterStair);
		BuildStairBase(bases[2], kInnerStair);
		const float q = 1.57f, h = 3.14f;
		struct Turn
		{
			int base;
			float x, y;
		};
		// Entry i builds model i, so the order fixes which number shows which stair. Each row
		// names a base (0 straight, 1 outer corner, 2 inner corner) and its turns about x and y.
		// Row 0 turns the step from +z to +x; rows with h about x are upside down.
		const Turn turns[24] = {
			{ 0, 0, q }, { 0, 0, q }, { 0, 0, -q }, { 0, 0, 0 }, { 0, 0, h },
			{ 1, 0, -q }, { 1, 0, h }, { 1, 0, q }, { 1, 0, 0 },
			{ 2, h, h },
			{ 0, h, q }, { 0, h, h }, { 0, h, -q }, { 0, h, 0 },
			{ 1, h, 0 }, { 1, h, -q }, { 1, h, h }, { 1, h, q },
			{ 2, 0, q }, { 2, 0, 0 }, { 2, 0, -q }, { 2, 0, h }, { 2, h, h }, { 2, h, q },
		};
		const Vector3 centre(0.5f, 0.5f, 0.5f);
		for (int i = 0; i < 24; ++i)
		{
			const Vector3 angles(turns[i].x, turns[i].y, 0.f);
			const BlockModel& base = bases[turns[i].base];
			BlockModel& m = m_models[i];
			m.ClearVertices();
			for (const BlockVertexCompressed& source : base.m_Vertices)
			{
				BlockVertexCompressed v = source;
				const Vector3 p = vec3RotateByPoint(centre, source.GetPosition(), angles);
				v.SetPosition(SnapStairCoordinate(p.x), SnapStairCoordinate(p.y), SnapStairCoordinate(p.z));
				Vector3 n = vec3Rotate(source.GetNormal(), angles);
				const float length = n.length();
				if (length > 1e-8f)
					n = n / length;
				v.SetNormal(n);
				m.AddVertex(v);
			}
			m.SetFaceCount(static_cast<int>(m.m_Vertices.size()) / 4);
			// The occlusion mask table covers the 24 cube vertices, and a stair has 48, so it is
			// lit as one unit instead.
			m.m_bUseAO = false;
			m.m_bUniformLighting = true;
			m.SetIsCubeAABB(true);
			m.SetTextureIndex(0);
		}
	}


	CWireModelProvider::CWireModelProvider(BlockTemplate* pTemplate) : IBlockModelProvider(pTemplate)
	{
		m_wireModel.LoadModelByTexture(0);
		m_wireModel.LoadModel("vine2");
		if (pTemplate)
			m_wireModel.SetCategoryID(static_cast<uint8_t>(pTemplate->GetCategoryID()));
		m_wireModel.m_bUseSelfLighting = true;
		m_wireModel.m_bUseAO = false;
		m_wireModel.SetFaceCount(5);
	}

	// Each thread gets its own copy, so threads asking at the same time do not overwrite each
	// other's vertices. The lock guards only the map; the model is used after its release, which
	// works because it lives on the heap and is handed to the calling thread alone.
	BlockModel& CWireModelProvider::WorkingModel()
	{
		std::lock_guard<std::mutex> lock(m_workingMutex);
		std::unique_ptr<BlockModel>& model = m_workingModels[std::this_thread::get_id()];
		if (!model)
		{
			model = std::make_unique<BlockModel>();
			model->Clone(m_wireModel);
		}
		return *model;
	}

	BlockModel* CWireModelProvider::GetBlockModel(int /*index*/)
	{
		BlockModel& model = WorkingModel();
		model.SetFaceCount(5);
		return &model;
	}

	BlockModel* CWireModelProvider::GetBlockModel(CBlockWorld*, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t data, Block** neighbors)
	{
		if (!neighbors)
			return GetBlockModel(0);
		BlockModel& model = WorkingModel();
		auto sameWire = [this](const Block* b) { return b && b->m_pTemplate == m_pBlockTemplate; };
		auto solid = [](const Block* b) { return b && b->m_pTemplate && b->m_pTemplate->isBlockNormalCube(); };
		// sides -x, -z, +x, +z: the side neighbour, the block below it and the one above it
		const int sideEntry[4] = { 2, 6, 1, 5 }, belowEntry[4] = { 12, 18, 8, 17 }, aboveEntry[4] = { 11, 16, 7, 15 };
		// A power source at the side connects even when it is a full cube. Any other full cube
		// cuts the side off, and past an open side the wire one block lower is looked for.
		bool connected[4], climbs[4] = { false, false, false, false };
		for (int i = 0; i < 4; ++i)
		{
			const Block* side = neighbors[sideEntry[i]];
			if (side && side->m_pTemplate && side->m_pTemplate->isProvidePower())
				connected[i] = true;
			else if (solid(side))
				connected[i] = false;
			else
				connected[i] = sameWire(neighbors[belowEntry[i]]);
		}
		// A full cube in entry 3 blocks climbing on all four sides. Where the wire climbs, the
		// side counts as connected too, so the flat part reaches the edge where the climbing face
		// stands.
		if (!solid(neighbors[3]))
		{
			for (int i = 0; i < 4; ++i)
			{
				if (!connected[i] && sameWire(neighbors[aboveEntry[i]]))
					connected[i] = climbs[i] = true;
			}
		}
		// Lower x, lower z, upper x and upper z of the flat part. An unconnected side stops at 0.3
		// or 0.7, so wire without connections becomes a patch of 0.25..0.75 once the 0.05 margin
		// is added.
		float a = connected[0] ? 0.f : 0.3f, b = connected[1] ? 0.f : 0.3f, c = connected[2] ? 1.f : 0.7f, d = connected[3] ? 1.f : 0.7f;
		float corners[4][2];
		float s = 1.f;
		// Connected along z only: one straight strip over the whole block, even if just one end
		// connects. Starting the corner list elsewhere than alongX does turns the texture a
		// quarter.
		if (a > 0 && c < 1 && (b == 0 || d == 1))
		{
			a = b = 0;
			c = d = 1;
			const float alongZ[4][2] = { { -0.05f, 1.05f }, { -0.05f, -0.05f }, { 1.05f, -0.05f }, { 1.05f, 1.05f } };
			std::copy(&alongZ[0][0], &alongZ[0][0] + 8, &corners[0][0]);
		}
		else if (b > 0 && d < 1 && (a == 0 || c == 1))
		{
			a = b = 0;
			c = d = 1;
			const float alongX[4][2] = { { -0.05f, -0.05f }, { 1.05f, -0.05f }, { 1.05f, 1.05f }, { -0.05f, 1.05f } };
			std::copy(&alongX[0][0], &alongX[0][0] + 8, &corners[0][0]);
		}
		else
		{
			s = 0.f;
			const float junction[4][2] = { { a - 0.05f, b - 0.05f }, { c + 0.05f, b - 0.05f }, { c + 0.05f, d + 0.05f }, { a - 0.05f, d + 0.05f } };
			std::copy(&junction[0][0], &junction[0][0] + 8, &corners[0][0]);
		}
		const float r = data != 0 ? 1.f : 0.f;
		// The texture is read as a 2 by 2 sheet: r picks the u half (0 without data, 1 with), s
		// the v half (0 junction, 1 straight). A straight strip with data reads u and v 0.5..1; a
		// lone patch without data reads u and v 0.15..0.35.
		const float uv[4][2] = { { (a + r) / 2, (b + s) / 2 }, { (c + r) / 2, (b + s) / 2 }, { (c + r) / 2, (d + s) / 2 }, { (a + r) / 2, (d + s) / 2 } };
		const uint8_t shadow = data == 0 ? 255 : static_cast<uint8_t>((data * 16 + 15) & 0xFF);
		for (int i = 0; i < 4; ++i)
		{
			BlockVertexCompressed& v = model.m_Vertices[static_cast<size_t>(i)];
			v.SetPosition(corners[i][0], 0.05f, corners[i][1]);
			v.SetTexcoord(uv[i][0], uv[i][1]);
			v.SetShadow(shadow);
		}
		// climbing faces in the order -x, +x, +z, -z
		const int climbOrder[4] = { 0, 2, 3, 1 };
		const float climbCorners[4][4][3] = {
			{ { 0.05f, 1.05f, 1 }, { 0.05f, 1.05f, 0 }, { 0.05f, 0, 0 }, { 0.05f, 0, 1 } },
			{ { 0.95f, 1.05f, 0 }, { 0.95f, 1.05f, 1 }, { 0.95f, 0, 1 }, { 0.95f, 0, 0 } },
			{ { 1, 1.05f, 0.95f }, { 0, 1.05f, 0.95f }, { 0, 0, 0.95f }, { 1, 0, 0.95f } },
			{ { 0, 1.05f, 0.05f }, { 1, 1.05f, 0.05f }, { 1, 0, 0.05f }, { 0, 0, 0.05f } },
		};
		const float climbUV[4][2] = { { r / 2, 1 }, { r / 2, 0.5f }, { r / 2 + 0.5f, 0.5f }, { r / 2 + 0.5f, 1 } };
		int faces = 1;
		for (int k = 0; k < 4; ++k)
		{
			if (!climbs[climbOrder[k]])
				continue;
			for (int i = 0; i < 4; ++i)
			{
				BlockVertexCompressed& v = model.m_Vertices[static_cast<size_t>(faces * 4 + i)];
				v.SetPosition(climbCorners[k][i][0], climbCorners[k][i][1], climbCorners[k][i][2]);
				v.SetTexcoord(climbUV[i][0], climbUV[i][1]);
				v.SetShadow(shadow);
			}
			++faces;
		}
		// Climbing faces are packed behind the flat one: climbs at -x and +z fill faces 1 and 2,
		// and the count becomes 3. Faces past the count may hold corners from earlier calls, so
		// the count must be set every time.
		model.SetFaceCount(faces);
		return &model;
	}

	namespace
	{
		/** one face slot of a slope base: a cube face kept, collapsed at a point, or listed */
		struct SlopeSlot
		{
			int cubeFace; // >= 0: the one-texture cube's face; -1: corners below
			bool collapsed; // one point four times, keeping the cube's texture coordinates
			float corners[4][5]; // x, y, z, u, v
		};

		SlopeSlot Cube(int face) { SlopeSlot s{ face, false, {} }; return s; }
		SlopeSlot Collapsed(float x, float y, float z)
		{
			SlopeSlot s{ -1, true, {} };
			for (auto& c : s.corners)
			{
				c[0] = x;
				c[1] = y;
				c[2] = z;
			}
			return s;
		}
		// Needs exactly 20 numbers: x, y, z, u, v for each of the four corners.
		SlopeSlot Listed(std::initializer_list<float> v)
		{
			SlopeSlot s{ -1, false, {} };
			auto it = v.begin();
			for (auto& c : s.corners)
				for (float& f : c)
					f = *it++;
			return s;
		}

		void BuildSlopeBase(BlockModel& base, const std::vector<SlopeSlot>& slots)
		{
			BlockModel cube;
			cube.LoadModelByTexture(0);
			base.ClearVertices();
			for (const SlopeSlot& slot : slots)
			{
				for (int i = 0; i < 4; ++i)
				{
					// Listed and collapsed slots start from cube face 0, which supplies the
					// colours and, when collapsed, the texture coordinates. The normal copied
					// along is provisional: the constructor computes it again after turning.
					BlockVertexCompressed v = cube.m_Vertices[static_cast<size_t>((slot.cubeFace >= 0 ? slot.cubeFace : 0) * 4 + i)];
					if (slot.cubeFace < 0)
					{
						v.SetPosition(slot.corners[i][0], slot.corners[i][1], slot.corners[i][2]);
						if (!slot.collapsed)
							v.SetTexcoord(slot.corners[i][3], slot.corners[i][4]);
					}
					base.AddVertex(v);
				}
			}
			base.SetFaceCount(static_cast<int>(slots.size()));
		}

		float SnapSlopeCoordinate(float v)
		{
			// Rounds to whole numbers, with no stop at a half as the stairs have, so slope bases
			// may only have corners at 0 and 1. A turned corner of 0.9992 becomes 1.
			return v >= 0 ? std::trunc(v + 0.49999997f) : std::trunc(v - 0.49999997f);
		}

		bool SlopeCornersApart(const Vector3& a, const Vector3& b)
		{
			return std::fabs(a.x - b.x) > 0.001f || std::fabs(a.y - b.y) > 0.001f || std::fabs(a.z - b.z) > 0.001f;
		}

		/** the normal of a face whose corners may coincide: from the first three distinct ones */
		Vector3 SlopeFaceNormal(const Vector3 v[4])
		{
			// Triangles are stored as four corners with one repeated, and a cross product over the
			// repeated one would be zero. For (0,0,0), (0,0,0), (1,1,0), (1,0,0) corners 0, 2 and
			// 3 are used and give (0, 0, -1). The tries keep the corner order, so the normal keeps
			// its side; a collapsed face gets a zero normal.
			auto distinct = [](const Vector3& a, const Vector3& b, const Vector3& c) {
				return SlopeCornersApart(a, b) && SlopeCornersApart(b, c) && SlopeCornersApart(a, c);
			};
			Vector3 n(0, 0, 0);
			if (distinct(v[0], v[1], v[2]))
				n = (v[1] - v[0]).crossProduct(v[2] - v[0]);
			else if (distinct(v[0], v[1], v[3]))
				n = (v[1] - v[0]).crossProduct(v[3] - v[0]);
			else if (distinct(v[0], v[2], v[3]))
				n = (v[2] - v[0]).crossProduct(v[3] - v[0]);
			const float length = n.length();
			return length > 1e-8f ? n / length : n;
		}
	}

	CSlopeModelProvider::CSlopeModelProvider(BlockTemplate* pTemplate) : CFixedModelProvider<80>(pTemplate)
	{
		// Base shapes: 0 a wedge rising toward +x, 1 a pyramid over the floor with its tip at (1,
		// 1, 1), 2 a block with the top corner (1, 1, 0) pulled to the floor, 3 half a block cut
		// upright along the diagonal, 4 a pyramid from the side x = 0 to (1, 0, 0), 5 the corner
		// piece at (0, 0, 0).
		BlockModel bases[6];
		BuildSlopeBase(bases[0], { Collapsed(0, 1, 0), Listed({ 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 0, 1, 1 }),
			Listed({ 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1 }), Listed({ 0, 0, 1, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 1, 1 }),
			Cube(4), Listed({ 1, 0, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1 }) });
		BuildSlopeBase(bases[1], { Collapsed(1, 1, 1), Listed({ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 0, 0, 1, 1 }), Cube(2),
			Listed({ 0, 0, 1, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1 }), Listed({ 1, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1 }),
			Listed({ 1, 0, 1, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1 }) });
		BuildSlopeBase(bases[2], { Listed({ 0, 1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1 }), Listed({ 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1 }),
			Cube(2), Cube(3), Listed({ 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1 }), Cube(5),
			Listed({ 1, 0, 0, 1, 1, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 1, 0, 0, 1, 1 }) });
		BuildSlopeBase(bases[3], { Listed({ 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1 }), Cube(1),
			Listed({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1 }), Listed({ 1, 0, 1, 0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 1 }),
			Cube(4), Collapsed(1, 0, 1) });
		BuildSlopeBase(bases[4], { Collapsed(1, 0, 0), Listed({ 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 1 }),
			Listed({ 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 1 }), Listed({ 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 1 }),
			Listed({ 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1 }), Listed({ 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1 }) });
		BuildSlopeBase(bases[5], { Listed({ 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1 }), Listed({ 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1 }),
			Listed({ 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 1 }), Listed({ 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1 }) });

		const float q = 1.57f, h = 3.14f;
		struct Family
		{
			int base, first;
			std::vector<Vector3> turns;
		};
		// The loop order fixes the model numbers: rows of four x turns, one row per z turn. The
		// unturned shape is entry 2 * 4 + 0 = 8, which makes it model 48 + 8 = 56.
		std::vector<Vector3> pyramid;
		for (float z : { q, -q, 0.f, h })
			for (float x : { 0.f, q, h, -q })
				pyramid.push_back(Vector3(x, 0, z));
		for (float x : { 0.f, q, h, -q })
			pyramid.push_back(Vector3(x, -q, 0));
		for (float x : { 0.f, q, h, -q })
			pyramid.push_back(Vector3(x, q, h));
		// Each family fills a run of models from first on: 0..7, 8..15, 16..23, 24..31, 48..71 and
		// 72..79. Reordering the turns changes which shape a number shows.
		const Family families[6] = {
			{ 0, 0, { { 0, 0, 0 }, { 0, h, 0 }, { h, h, 0 }, { h, 0, 0 }, { h, q, 0 }, { h, -q, 0 }, { 0, -q, 0 }, { 0, q, 0 } } },
			{ 1, 8, { { 0, 0, 0 }, { 0, h, 0 }, { h, h, 0 }, { h, 0, 0 }, { 0, q, 0 }, { 0, -q, 0 }, { h, q, 0 }, { h, -q, 0 } } },
			{ 2, 16, { { 0, 0, 0 }, { h, q, 0 }, { 0, q, 0 }, { h, h, 0 }, { 0, h, 0 }, { h, -q, 0 }, { 0, -q, 0 }, { h, 0, 0 } } },
			{ 3, 24, { { 0, 0, 0 }, { 0, q, 0 }, { 0, h, 0 }, { 0, -q, 0 }, { 0, q, -q }, { 0, -q, q }, { -q, -q, 0 }, { -q, q, 0 } } },
			{ 4, 48, pyramid },
			{ 5, 72, { { 0, 0, 0 }, { 0, q, 0 }, { 0, h, 0 }, { 0, -q, 0 }, { h, 0, 0 }, { h, q, 0 }, { h, h, 0 }, { h, -q, 0 } } },
		};
		const Vector3 centre(0.5f, 0.5f, 0.5f);
		for (const Family& family : families)
		{
			const BlockModel& base = bases[family.base];
			for (size_t t = 0; t < family.turns.size(); ++t)
			{
				BlockModel& m = m_models[family.first + static_cast<int>(t)];
				m.ClearVertices();
				for (int f = 0; f < base.GetFaceCount(); ++f)
				{
					Vector3 corners[4];
					for (int i = 0; i < 4; ++i)
					{
						BlockVertexCompressed v = base.m_Vertices[static_cast<size_t>(f * 4 + i)];
						const Vector3 p = vec3RotateByPoint(centre, v.GetPosition(), family.turns[t]);
						corners[i] = Vector3(SnapSlopeCoordinate(p.x), SnapSlopeCoordinate(p.y), SnapSlopeCoordinate(p.z));
						v.SetPosition(corners[i]);
						m.AddVertex(v);
					}
					// Taken from the snapped corners, which gives a straight side an exact axis
					// normal; turning the base's normal by 1.57 would leave it slightly tilted.
					const Vector3 n = SlopeFaceNormal(corners);
					for (int i = 0; i < 4; ++i)
						m.m_Vertices[static_cast<size_t>(f * 4 + i)].SetNormal(n);
				}
				m.SetFaceCount(static_cast<int>(m.m_Vertices.size()) / 4);
				m.m_bUseAO = false;
				m.m_bUniformLighting = true;
			}
		}
	}

	BlockModel* CSlopeModelProvider::GetBlockModel(int index)
	{
		// Indices are remapped: 48..79 fold onto the wedges 0..7 (50 gives 2), and 100..131 reach
		// models 48..79 (108 gives 56). Other values from 80 up and negative ones give 0.
		int model = 0;
		if (index >= 0 && index < 48)
			model = index;
		else if (index >= 48 && index < 80)
			model = index & 7;
		else if (index >= 100 && index < 132)
			model = index - 52;
		return &m_models[model];
	}

	BlockModel* CSlopeModelProvider::GetBlockModel(CBlockWorld*, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t data, Block**)
	{
		// Bypasses GetModelIndex, whose limit of 80 would send 100..131 to 0.
		return GetBlockModel(data & 0xFF);
	}

	int CSlopeModelProvider::GetModelIndex(CBlockWorld*, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t data, Block**)
	{
		return (data & 0xFF) < 80 ? data & 0xFF : 0;
	}
}
