#include "blockworld/blocks/BlockModel.h"

#include <bit>

#include "blockworld/core/BlockCommon.h"
#include "math/Matrix4.h"

namespace KelmEngine
{
	namespace
	{
		struct CubeFaceLayout
		{
			float corners[4][3];
			float normal[3];
		};

		/** faces top, front, bottom, left, right, back; four corners around each edge */
		const CubeFaceLayout kCubeFaces[6] = {
			{ { { 0, 1, 0 }, { 0, 1, 1 }, { 1, 1, 1 }, { 1, 1, 0 } }, { 0, 1, 0 } },
			{ { { 0, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 }, { 1, 0, 0 } }, { 0, 0, -1 } },
			{ { { 0, 0, 1 }, { 0, 0, 0 }, { 1, 0, 0 }, { 1, 0, 1 } }, { 0, -1, 0 } },
			{ { { 0, 0, 1 }, { 0, 1, 1 }, { 0, 1, 0 }, { 0, 0, 0 } }, { -1, 0, 0 } },
			{ { { 1, 0, 0 }, { 1, 1, 0 }, { 1, 1, 1 }, { 1, 0, 1 } }, { 1, 0, 0 } },
			{ { { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 }, { 0, 0, 1 } }, { 0, 0, 1 } },
		};

		typedef float FaceUV[4][2];
		const FaceUV kWholeTexture = { { 0, 1 }, { 0, 0 }, { 1, 0 }, { 1, 1 } };
		// a 2 x 2 atlas: top inset in the upper-left quarter, bottom upper-right, sides lower-left
		const FaceUV kAtlasTop = { { 0.01f, 0.49f }, { 0.01f, 0.01f }, { 0.49f, 0.01f }, { 0.49f, 0.49f } };
		const FaceUV kAtlasSide = { { 0, 1 }, { 0, 0.5f }, { 0.5f, 0.5f }, { 0.5f, 1 } };
		const FaceUV kAtlasBottom = { { 0.5f, 0.5f }, { 0.5f, 0 }, { 1, 0 }, { 1, 0.5f } };
		const FaceUV kAtlasLeftRight = { { 0.5f, 1 }, { 0.5f, 0.5f }, { 1, 0.5f }, { 1, 1 } };
		// a strip of eight cells of 0.125: left, back, right, front, top, bottom
		const FaceUV kStrip[6] = {
			{ { 0.5f, 0 }, { 0.5f, 1 }, { 0.625f, 1 }, { 0.625f, 0 } },
			{ { 0.5f, 1 }, { 0.5f, 0 }, { 0.375f, 0 }, { 0.375f, 1 } },
			{ { 0.625f, 0 }, { 0.625f, 1 }, { 0.75f, 1 }, { 0.75f, 0 } },
			{ { 0.125f, 1 }, { 0.125f, 0 }, { 0, 0 }, { 0, 1 } },
			{ { 0.375f, 1 }, { 0.375f, 0 }, { 0.25f, 0 }, { 0.25f, 1 } },
			{ { 0.25f, 1 }, { 0.25f, 0 }, { 0.125f, 0 }, { 0.125f, 1 } },
		};

		const FaceUV& CubeFaceUV(int textureCount, int face)
		{
			switch (textureCount)
			{
			case 3:
			case 4:
				if (face == 0)
					return kAtlasTop;
				if (face == 2)
					return kAtlasBottom;
				if (textureCount == 4 && (face == 3 || face == 4))
					return kAtlasLeftRight;
				return kAtlasSide;
			case 6:
				return kStrip[face];
			default:
				return kWholeTexture;
			}
		}
	}

	const uint32_t BlockModel::CubeAmbientMaskMap[24] = {
		0x20003, 0x1000A, 0x100C, 0x2005, 0x80110, 0x20011, 0x2041, 0x8140,
		0x40A00, 0x80300, 0x8500, 0x4C00, 0x40220, 0x10022, 0x20012, 0x80210,
		0x8440, 0x2044, 0x1084, 0x4480, 0x4880, 0x1088, 0x10028, 0x40820,
	};

	namespace
	{
		constexpr float kBlockG = std::bit_cast<float>(0x3F855555u);
		constexpr float kHalfG = std::bit_cast<float>(0x3F055555u);
		constexpr float kThinG = std::bit_cast<float>(0x3DAAAAAAu);
		constexpr float kFarThinG = std::bit_cast<float>(0x3F755555u);
		constexpr float kPlate = std::bit_cast<float>(0x3D855555u);
		constexpr float kCactusFar = std::bit_cast<float>(0x3F79FFFFu);

		/** the axis and value that face n of the cube lies on, moved inset into the block */
		void MoveCubeFaceInward(BlockModel& model, int face, float inset)
		{
			// top, front, bottom, left, right, back
			const int axis[6] = { 1, 2, 1, 0, 0, 2 };
			const bool far[6] = { true, false, false, false, true, true };
			for (int i = 0; i < 4; ++i)
				model.m_Vertices[static_cast<size_t>(face * 4 + i)].position[axis[face]] = far[face] ? 1.f - inset : inset;
		}

		/** world-unit box of a thin shape against side n (top, front, bottom, left, right, back) */
		void SetSideBox(BlockModel& model, int side, float sideHeight)
		{
			switch (side)
			{
			case 0: model.SetAABB(Vector3(0, kFarThinG, 0), Vector3(kBlockG, kBlockG, kBlockG)); break;
			case 1: model.SetAABB(Vector3(0, 0, 0), Vector3(kBlockG, sideHeight, kThinG)); break;
			case 2: model.SetAABB(Vector3(0, 0, 0), Vector3(kBlockG, kThinG, kBlockG)); break;
			case 3: model.SetAABB(Vector3(0, 0, 0), Vector3(kThinG, sideHeight, kBlockG)); break;
			case 4: model.SetAABB(Vector3(kFarThinG, 0, 0), Vector3(kBlockG, sideHeight, kBlockG)); break;
			default: model.SetAABB(Vector3(0, 0, kFarThinG), Vector3(kBlockG, sideHeight, kBlockG)); break;
			}
		}

		void SetFlatThinFlags(BlockModel& model, int faceCount)
		{
			model.m_nFaceCount = faceCount;
			model.m_bUseAO = false;
			model.m_bDisableFaceCulling = true;
		}

		/** two diagonal planes across the block, each with the whole texture */
		void LoadTwoCross(BlockModel& model)
		{
			SetFlatThinFlags(model, 2);
			const float corners[8][3] = { { 0, 1, 0 }, { 1, 1, 1 }, { 1, 0, 1 }, { 0, 0, 0 }, { 1, 1, 0 }, { 0, 1, 1 }, { 0, 0, 1 }, { 1, 0, 0 } };
			const float uv[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
			for (int i = 0; i < 8; ++i)
			{
				BlockVertexCompressed& v = model.m_Vertices[static_cast<size_t>(i)];
				v.SetPosition(corners[i][0], corners[i][1], corners[i][2]);
				v.SetTexcoord(uv[i % 4][0], uv[i % 4][1]);
			}
		}

		/** every cube coordinate on axis equal to from becomes to */
		void MoveCubePlane(BlockModel& model, int axis, float from, float to)
		{
			for (int i = 0; i < 24; ++i)
			{
				float& c = model.m_Vertices[static_cast<size_t>(i)].position[axis];
				if (c == from)
					c = to;
			}
		}

		void SetSlabSideTexcoords(BlockModel& model)
		{
			const bool atlas = model.m_Vertices[6].texcoord[0] == 0.5f;
			const float a = atlas ? 0.5f : 1.f, b = atlas ? 0.75f : 0.5f;
			for (int face : { 1, 3, 4, 5 })
			{
				model.m_Vertices[static_cast<size_t>(face * 4)].SetTexcoord(0, b);
				model.m_Vertices[static_cast<size_t>(face * 4 + 3)].SetTexcoord(a, b);
			}
		}

		void CopyFaceToFirst(BlockModel& model, int face)
		{
			for (int i = 0; i < 4; ++i)
				model.m_Vertices[static_cast<size_t>(i)] = model.m_Vertices[static_cast<size_t>(face * 4 + i)];
		}

		bool StartsWith(const std::string& s, const char* prefix)
		{
			return s.rfind(prefix, 0) == 0;
		}
	}

	void BlockModel::LoadModel(const std::string& name)
	{
		if (name == "grass" || name == "cross" || name == "shape_two_cross")
			LoadTwoCross(*this);
		else if (name == "slab_top" || name == "slab_bottom")
		{
			SetSlabSideTexcoords(*this);
			if (name == "slab_top")
			{
				MoveCubePlane(*this, 1, 1.f, 0.5f);
				SetAABB(Vector3(0, 0, 0), Vector3(kBlockG, kHalfG, kBlockG));
			}
			else
			{
				MoveCubePlane(*this, 1, 0.f, 0.5f);
				SetAABB(Vector3(0, kHalfG, 0), Vector3(kBlockG, kBlockG, kBlockG));
			}
		}
		else if (StartsWith(name, "halfvine"))
		{
			SetFlatThinFlags(*this, 1);
			if (name.size() == 9 && name[8] >= '0' && name[8] <= '5')
			{
				const int side = name[8] - '0';
				MoveCubeFaceInward(*this, side, 0.02f);
				CopyFaceToFirst(*this, side);
				SetSideBox(*this, side, kHalfG);
			}
		}
		else if (StartsWith(name, "plate"))
		{
			if (name.size() != 6 || name[5] < '0' || name[5] > '5')
				return;
			// a thin slab against one side: bottom, front, top, left, right, back
			const int side = name[5] - '0';
			const int axis[6] = { 1, 2, 1, 0, 0, 2 };
			const bool nearSide[6] = { true, true, false, true, false, false };
			if (nearSide[side])
				MoveCubePlane(*this, axis[side], 1.f, kPlate);
			else
				MoveCubePlane(*this, axis[side], 0.f, 1.f - kPlate);
			const int boxSide[6] = { 2, 1, 0, 3, 4, 5 };
			SetSideBox(*this, boxSide[side], kBlockG);
		}
		else if (StartsWith(name, "vine"))
		{
			SetFlatThinFlags(*this, 1);
			if (name.size() >= 5 && name[4] >= '0' && name[4] <= '5')
			{
				const int side = name[4] - '0';
				MoveCubeFaceInward(*this, side, 0.02f);
				CopyFaceToFirst(*this, side);
				// the top and bottom planes face into the block
				if (side == 0 || side == 2)
				{
					for (int i = 0; i < 4; ++i)
						m_Vertices[static_cast<size_t>(i)].SetNormal(0, side == 0 ? -1.f : 1.f, 0);
				}
				SetSideBox(*this, side, kBlockG);
			}
			if (name.size() >= 6 && name[5] >= '1')
			{
				for (int turn = 0; turn < (name[5] & 7); ++turn)
				{
					float first[2] = { m_Vertices[0].texcoord[0], m_Vertices[0].texcoord[1] };
					for (int i = 0; i < 3; ++i)
						m_Vertices[static_cast<size_t>(i)].SetTexcoord(m_Vertices[static_cast<size_t>(i + 1)].texcoord[0], m_Vertices[static_cast<size_t>(i + 1)].texcoord[1]);
					m_Vertices[3].SetTexcoord(first[0], first[1]);
				}
			}
		}
		else if (StartsWith(name, "cross") && name.size() >= 5)
		{
			LoadTwoCross(*this);
			const int k = name.size() >= 6 ? name[5] - '0' : -1;
			if (k >= 0 && k <= 31)
			{
				for (int i = 0; i < 8; ++i)
					m_Vertices[static_cast<size_t>(i)].texcoord[0] = k * 0.25f + ((i % 4 == 1 || i % 4 == 2) ? 0.25f : 0.f);
			}
		}
		else if (StartsWith(name, "seed") && name.size() >= 5)
		{
			SetFlatThinFlags(*this, 1);
			MoveCubeFaceInward(*this, 2, 0.02f);
			CopyFaceToFirst(*this, 2);
			const int k = name[4] - '0';
			if (k >= 0 && k <= 31)
			{
				for (int i = 0; i < 4; ++i)
					m_Vertices[static_cast<size_t>(i)].texcoord[0] = m_Vertices[static_cast<size_t>(i)].texcoord[0] * 0.25f + k * 0.25f;
			}
			SetAABB(Vector3(0, 0, 0), Vector3(kBlockG, kThinG, kBlockG));
		}
		else if (name == "cactus")
		{
			for (int face : { 1, 3, 4, 5 })
				MoveCubeFaceInward(*this, face, 0.0625f);
			SetAABB(Vector3(kPlate, 0, kPlate), Vector3(kCactusFar, kBlockG, kCactusFar));
		}
	}

	BlockModel::BlockModel(int /*unused*/)
	{
		m_Vertices.resize(24);
		LoadModelByTexture(6);
		ResetFullBlockBox();
	}

	void BlockModel::ResetFullBlockBox()
	{
		const float h = BlockConfig::g_half_blockSize;
		m_aabb.SetCenterExtents(Vector3(h, h, h), Vector3(h, h, h));
	}

	void BlockModel::LoadModelByTexture(int textureCount)
	{
		if (m_Vertices.size() < 24)
			m_Vertices.resize(24);
		for (int face = 0; face < 6; ++face)
		{
			const FaceUV& uv = CubeFaceUV(textureCount, face);
			for (int corner = 0; corner < 4; ++corner)
			{
				BlockVertexCompressed& v = m_Vertices[static_cast<size_t>(face * 4 + corner)];
				const float* p = kCubeFaces[face].corners[corner];
				v.SetPosition(p[0], p[1], p[2]);
				v.SetNormal(kCubeFaces[face].normal[0], kCubeFaces[face].normal[1], kCubeFaces[face].normal[2]);
				v.SetTexcoord(uv[corner][0], uv[corner][1]);
			}
		}
	}

	void BlockModel::LoadCubeModel()
	{
		m_bUseAO = true;
		m_bDisableFaceCulling = false;
		m_bUseSelfLighting = false;
		m_bUniformLighting = false;
		m_bIsCubeAABB = true;
		m_nFaceCount = 6;
		m_nTextureIndex = 0;
		m_Vertices.resize(24);
		LoadModelByTexture(6);
		ResetFullBlockBox();
	}

	void BlockModel::ClearVertices()
	{
		m_Vertices.clear();
		m_nFaceCount = 0;
	}

	int BlockModel::AddVertex(const BlockVertexCompressed& vertex)
	{
		m_Vertices.push_back(vertex);
		return static_cast<int>(m_Vertices.size()) - 1;
	}

	int BlockModel::AddVertex(const BlockModel& from, int index)
	{
		return AddVertex(from.m_Vertices[static_cast<size_t>(index)]);
	}

	void BlockModel::RemoveFace(int firstVertex)
	{
		const BlockVertexCompressed& first = m_Vertices[static_cast<size_t>(firstVertex)];
		for (int i = 1; i < 4; ++i)
			m_Vertices[static_cast<size_t>(firstVertex + i)].SetPosition(first.GetPosition());
	}

	void BlockModel::CloneVertices(const BlockModel& from)
	{
		m_nFaceCount = from.m_nFaceCount;
		m_Vertices.assign(from.m_Vertices.begin(), from.m_Vertices.begin() + from.GetVerticesCount());
	}

	void BlockModel::CloneRenderData(const BlockModel& from)
	{
		m_bUseAO = from.m_bUseAO;
		m_bDisableFaceCulling = from.m_bDisableFaceCulling;
		m_bUseSelfLighting = from.m_bUseSelfLighting;
		m_bUniformLighting = from.m_bUniformLighting;
		m_bIsCubeAABB = from.m_bIsCubeAABB;
		m_nFaceCount = from.m_nFaceCount;
		m_Vertices = from.m_Vertices;
	}

	void BlockModel::Clone(const BlockModel& from)
	{
		CloneRenderData(from);
		m_aabb = from.m_aabb;
		m_nTextureIndex = from.m_nTextureIndex;
	}

	void BlockModel::SetColor(uint32_t color)
	{
		for (int i = 0; i < GetVerticesCount(); ++i)
			m_Vertices[static_cast<size_t>(i)].color2 = color;
	}

	void BlockModel::SetCategoryID(uint8_t id)
	{
		for (int i = 0; i < GetVerticesCount(); ++i)
		{
			uint32_t& color = m_Vertices[static_cast<size_t>(i)].color;
			color = (color & 0xFFFFFF00u) | id;
		}
	}

	uint8_t BlockModel::CalculateCubeVertexAOShadowLevel(int cubeVertex, uint32_t aoFlags)
	{
		return static_cast<uint8_t>(45 * std::popcount(aoFlags & CubeAmbientMaskMap[cubeVertex]));
	}

	void BlockModel::SetVertexShadowFromAOFlags(int index, int cubeVertex, uint32_t aoFlags)
	{
		const uint8_t level = CalculateCubeVertexAOShadowLevel(cubeVertex, aoFlags);
		if (level > 0)
			m_Vertices[static_cast<size_t>(index)].SetShadow(static_cast<uint8_t>(255 - level));
	}

	void BlockModel::SetAOMask(uint32_t aoFlags)
	{
		// each bit darkens the cube vertices whose mask holds it; the byte is lowered in place
		for (int i = 0; i < 24; ++i)
		{
			BlockVertexCompressed& v = m_Vertices[static_cast<size_t>(i)];
			v.SetShadow(static_cast<uint8_t>(v.GetShadow() - CalculateCubeVertexAOShadowLevel(i, aoFlags)));
		}
	}

	void BlockModel::TranslateVertices(float dx, float dy, float dz)
	{
		for (int i = 0; i < GetVerticesCount(); ++i)
		{
			float* p = m_Vertices[static_cast<size_t>(i)].position;
			p[0] += dx;
			p[1] += dy;
			p[2] += dz;
		}
	}

	void BlockModel::Transform(const Matrix4& m)
	{
		for (int i = 0; i < GetVerticesCount(); ++i)
		{
			float* p = m_Vertices[static_cast<size_t>(i)].position;
			const float x = p[0], y = p[1], z = p[2];
			p[0] = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
			p[1] = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
			p[2] = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
		}
	}

	void BlockModel::Transform(const Vector3& offset, float scale)
	{
		for (int i = 0; i < GetVerticesCount(); ++i)
		{
			BlockVertexCompressed& v = m_Vertices[static_cast<size_t>(i)];
			v.SetPosition(v.GetPosition() * scale + offset);
		}
	}

	void BlockModel::SetVerticalScale(EdgeVertexFlag corner, float scale)
	{
		int vertices[3];
		switch (corner)
		{
		case evf_topRightBack: vertices[0] = 2; vertices[1] = 18; vertices[2] = 21; break;
		case evf_topRightFront: vertices[0] = 3; vertices[1] = 17; vertices[2] = 6; break;
		case evf_topLeftBack: vertices[0] = 1; vertices[1] = 13; vertices[2] = 22; break;
		case evf_topLeftFront: vertices[0] = 0; vertices[1] = 14; vertices[2] = 5; break;
		default: return;
		}
		for (int index : vertices)
			SetVertexHeightScale(index, scale);
	}

	void BlockModel::SetAABB(const Vector3& min, const Vector3& max)
	{
		m_aabb.SetMinMax(min, max);
		m_bIsCubeAABB = false;
	}

	void BlockModel::SetIsCubeAABB(bool isCube)
	{
		if (isCube == m_bIsCubeAABB)
			return;
		m_bIsCubeAABB = isCube;
		if (isCube)
			ResetFullBlockBox();
	}

	void BlockModel::GetBoundingBoxVertices(Vector3* out, int* count) const
	{
		if (!m_bIsCubeAABB)
		{
			GetBoundingBoxVertices(m_aabb, out, count);
			return;
		}
		const int corners[8] = { 8, 9, 10, 11, 1, 0, 3, 2 };
		for (int i = 0; i < 8; ++i)
			out[i] = m_Vertices[static_cast<size_t>(corners[i])].GetPosition();
		if (count)
			*count = 8;
	}

	void BlockModel::GetBoundingBoxVertices(const CShapeAABB& box, Vector3* out, int* count)
	{
		const Vector3 lo = box.GetMin(), hi = box.GetMax();
		const float xs[4] = { lo.x, lo.x, hi.x, hi.x }, zs[4] = { hi.z, lo.z, lo.z, hi.z };
		for (int i = 0; i < 4; ++i)
		{
			out[i] = Vector3(xs[i], lo.y, zs[i]);
			out[4 + i] = Vector3(xs[i], hi.y, zs[i]);
		}
		if (count)
			*count = 8;
	}
}
