/*
 * Turns a block's model into a collision shape and places a static actor with that shape at the
 * block's position. Load gets the shape from GetShape, which looks by block id, then by geometry
 * name, and only then has the physics interface build a box or a triangle mesh. The id map and the
 * shape list are shared by all blocks and must change together, since the map holds indices into
 * the list. Unload hands the actor back to the interface that Load remembered.
 */
#include "physics/PhysicsBlock.h"

#include "blockworld/blocks/BlockModel.h"
#include "blockworld/core/BlockCommon.h"
#include "physics/IKelmPhysics.h"
#include "util/StringHelper.h"

#include <cstring>

namespace KelmEngine
{
	namespace
	{
		bool SamePosition(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

		/** The one of the six unit-cube planes (x = 0, x = 1, y = 0, y = 1, z = 0, z = 1) that holds
		* all four corners, or -1 when none or more than one does. */
		int CubePlaneOf(const float* corners[4])
		{
			int plane = -1;
			for (int axis = 0; axis < 3; ++axis)
			{
				for (int side = 0; side < 2; ++side)
				{
					const float value = (float)side;
					bool all = true;
					for (int k = 0; k < 4 && all; ++k)
						all = corners[k][axis] == value;
					if (!all)
						continue;
					// A second match means that the corners all lie on one edge or point, so no
					// single plane can be named. Corners that all have x = 0 and y = 1 match
					// planes 0 and 3.
					if (plane >= 0)
						return -1;
					plane = axis * 2 + side;
				}
			}
			return plane;
		}

		/** Six faces of four different corners each, every face on one unit-cube plane, all six planes covered. */
		bool IsPlainCube(const std::vector<float>& positions, int faceCount)
		{
			if (faceCount != 6)
				return false;
			int covered = 0;
			for (int f = 0; f < 6; ++f)
			{
				const float* corners[4];
				for (int k = 0; k < 4; ++k)
					corners[k] = &positions[(size_t)(4 * f + k) * 3];
				// A face with a repeated corner is at most a triangle yet can still lie on a cube
				// plane, so it is ruled out before the plane test.
				for (int a = 0; a < 4; ++a)
					for (int b = a + 1; b < 4; ++b)
						if (SamePosition(corners[a], corners[b]))
							return false;
				const int plane = CubePlaneOf(corners);
				if (plane < 0)
					return false;
				// Six faces can set all six bits only when each takes a different plane; two faces
				// on plane 3 leave another bit clear, and the test against 0x3F fails.
				covered |= 1 << plane;
			}
			return covered == 0x3F;
		}

		/** Two triangles per quad, (0, 1, 3) and (1, 2, 3), each left out when two of its corners coincide. */
		std::vector<uint32_t> QuadTriangles(const std::vector<float>& positions, int faceCount)
		{
			std::vector<uint32_t> indices;
			indices.reserve((size_t)faceCount * 6);
			auto at = [&positions](uint32_t v) { return &positions[(size_t)v * 3]; };
			auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
				// A quad whose corners 2 and 3 are equal keeps (0, 1, 3) and loses (1, 2, 3), so a
				// triangular face yields one triangle and none of zero area.
				if (SamePosition(at(a), at(b)) || SamePosition(at(b), at(c)) || SamePosition(at(a), at(c)))
					return;
				indices.push_back(a);
				indices.push_back(b);
				indices.push_back(c);
			};
			for (uint32_t f = 0; f < (uint32_t)faceCount; ++f)
			{
				add(4 * f, 4 * f + 1, 4 * f + 3);
				add(4 * f + 1, 4 * f + 2, 4 * f + 3);
			}
			return indices;
		}

		/** A triangle-mesh shape of block-local positions. Indices stay 16-bit while every vertex
		* fits; a larger model (a mesh-file block) takes 32-bit indices so none wraps. */
		IKelmPhysicsShape* CreateMeshShape(IKelmPhysics* pPhysics, const std::vector<float>& positions, const std::vector<uint32_t>& indices)
		{
			const size_t vertexCount = positions.size() / 3;
			KelmPhysicsTriangleMeshDesc desc;
			desc.m_numVertices = (int32_t)vertexCount;
			desc.m_numTriangles = (int32_t)(indices.size() / 3);
			desc.m_vertexStride = 12;
			desc.m_vertexBase = positions.data();
			desc.m_flags = 0;
			if (vertexCount > 0x10000)
			{
				desc.m_triangleStride = 12;
				desc.m_triangleIndexBase = indices.data();
				return pPhysics->CreateTriangleMeshShape(desc);
			}
			// The descriptor only points at this local copy and at positions, so both must outlive
			// the create call.
			std::vector<uint16_t> narrow(indices.begin(), indices.end());
			desc.m_triangleStride = 6;
			desc.m_triangleIndexBase = narrow.data();
			return pPhysics->CreateTriangleMeshShape(desc);
		}
	}

	const char* const CPhysicsBlock::CubeShapeName = "std_cube_hash";

	std::unordered_map<uint32_t, uint16_t>& CPhysicsBlock::GetShapeIndexMap()
	{
		static std::unordered_map<uint32_t, uint16_t> s_physics_block_shape_index_map;
		return s_physics_block_shape_index_map;
	}

	std::vector<std::shared_ptr<CPhysicsBlockShape>>& CPhysicsBlock::GetShapeList()
	{
		static std::vector<std::shared_ptr<CPhysicsBlockShape>> s_physics_block_shape_list;
		return s_physics_block_shape_list;
	}

	void CPhysicsBlock::ClearShapeCache()
	{
		// Both go together: an index left in the map would point past the end of the emptied list.
		GetShapeIndexMap().clear();
		GetShapeList().clear();
	}

	void CPhysicsBlock::Load(BlockModel& model, IKelmPhysics* pPhysics)
	{
		if (m_pActor != nullptr || pPhysics == nullptr)
			return;
		std::shared_ptr<CPhysicsBlockShape> shape = GetShape(model, pPhysics);
		if (!shape || shape->m_pShape == nullptr)
			return;
		const double s = BlockConfig::g_dBlockSize;
		const float v = BlockCommon::GetVerticalOffset();
		// Undoes MakeKey: x sits in bits 16 to 31, y in bits 32 to 47 and z in bits 0 to 15; the
		// casts cut off the neighbours.
		const double x = (double)(uint16_t)(m_key >> 16);
		const double y = (double)(uint16_t)(m_key >> 32);
		const double z = (double)(uint16_t)m_key;
		// The cube's box is centred on its origin; mesh vertices start at the block's lower corner.
		const double centre = shape->m_name == CubeShapeName ? 0.5 : 0.0;
		KelmPhysicsActorDesc desc;
		// For a block at x = 3 the cube's box is placed at 3.5 block sizes and a mesh at 3. Only y
		// takes the vertical offset.
		desc.m_vPos = KELMVECTOR3{(float)((x + centre) * s), (float)((y + centre) * s + v), (float)((z + centre) * s)};
		desc.m_mass = 0.f;
		desc.m_group = 15;
		desc.m_mask = 0x7fff;
		desc.m_pShape = shape->m_pShape;
		m_pActor = pPhysics->CreateActor(desc);
		m_pPhysics = m_pActor ? pPhysics : nullptr;
	}

	void CPhysicsBlock::Unload()
	{
		if (m_pActor != nullptr && m_pPhysics != nullptr)
			m_pPhysics->ReleaseActor(m_pActor);
		m_pActor = nullptr;
		m_pPhysics = nullptr;
	}

	std::shared_ptr<CPhysicsBlockShape> CPhysicsBlock::GetShape(BlockModel& model, IKelmPhysics* pPhysics)
	{
		std::unordered_map<uint32_t, uint16_t>& indexMap = GetShapeIndexMap();
		std::vector<std::shared_ptr<CPhysicsBlockShape>>& shapes = GetShapeList();
		auto found = indexMap.find(m_id);
		if (found != indexMap.end())
			return shapes[found->second];

		const int faceCount = model.GetFaceCount();
		const int vertexCount = model.GetVerticesCount();
		const BlockVertexCompressed* vertices = model.GetVertices();
		std::vector<float> positions((size_t)vertexCount * 3);
		for (int i = 0; i < vertexCount; ++i)
			std::memcpy(&positions[(size_t)i * 3], vertices[i].position, 12);
		// The raw float bytes are the key, so two models share a mesh shape when their positions
		// agree bit for bit and in the same order.
		const std::string positionKey(reinterpret_cast<const char*>(positions.data()), positions.size() * sizeof(float));

		const bool cube = IsPlainCube(positions, faceCount);
		auto shape = std::make_shared<CPhysicsBlockShape>();
		shape->m_name = cube ? std::string(CubeShapeName) : StringHelper::md5(positionKey, false);
		for (size_t i = 0; i < shapes.size(); ++i)
		{
			if (shapes[i]->m_name == shape->m_name)
			{
				indexMap[m_id] = (uint16_t)i;
				return shapes[i];
			}
		}

		if (cube)
		{
			KelmPhysicsSimpleShapeDesc desc;
			desc.m_sShape = "box";
			desc.m_halfExtents = KELMVECTOR3{BlockConfig::g_half_blockSize, BlockConfig::g_half_blockSize, BlockConfig::g_half_blockSize};
			shape->m_pShape = pPhysics->CreateSimpleShape(desc);
		}
		else
		{
			const std::vector<uint32_t> indices = QuadTriangles(positions, faceCount);
			// A model without triangles gets no interface shape; the empty shape is still cached.
			if (!indices.empty())
				shape->m_pShape = CreateMeshShape(pPhysics, positions, indices);
		}
		// The size is read before push_back, so it is the index the new shape is about to get: 4
		// when four shapes are listed.
		indexMap[m_id] = (uint16_t)shapes.size();
		shapes.push_back(shape);
		return shape;
	}
}
