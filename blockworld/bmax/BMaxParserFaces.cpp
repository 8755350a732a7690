// Cell geometry and the rectangles of the visible cube faces, merged or not.
#include "blockworld/bmax/BMaxParser.h"

#include "math/NumberCast.h"

#include <cmath>

namespace KelmEngine
{
	// Cells hold plain pointers into m_blockModels, so they are set to null before the models are
	// freed.
	void BMaxParser::ClearBlockModels()
	{
		for (auto& entry : m_nodes)
			entry.second->SetBlockModel(nullptr);
		m_blockModels.clear();
	}

	// Each model has its own allocation, so the returned pointer stays valid when the vector
	// grows, until ClearBlockModels runs.
	BlockModel* BMaxParser::AddBlockModel(const BlockModel& from)
	{
		m_blockModels.push_back(std::make_unique<BlockModel>(from));
		return m_blockModels.back().get();
	}

	void BMaxParser::ParseVisibleBlocks() { ShadeCells(false); }

	void BMaxParser::ShadeCells(bool trackOpenFaces)
	{
		TemplateLookupScope templates(*this);
		ClearBlockModels();
		m_openFaces.clear();
		// Tracking needs the dense index. Without one m_openFaces stays empty, and
		// FindCoplanerFace then goes by the cells' own face states.
		if (trackOpenFaces && !m_grid.empty())
			m_openFaces.assign(m_grid.size(), 0);
		for (auto& entry : m_nodes)
		{
			BMaxNode* node = entry.second.get();
			if (node->templateId != 118)
			{
				// Cube cells keep what shading found instead of a model of their own; other
				// cells start from the plain cube.
				if (node->IsCubeShape())
					node->ShadeCube();
				else
				{
					auto model = std::make_unique<BlockModel>(BMaxNode::PlainCube());
					if (node->TessellateBlock(model.get()) >= 1)
					{
						// The cell gets the plain pointer before the move, which leaves model
						// null. A model with no tessellated face is dropped and the cell keeps
						// none.
						node->SetBlockModel(model.get());
						m_blockModels.push_back(std::move(model));
					}
				}
			}
			if (!m_openFaces.empty())
			{
				const int64_t i = GridIndex(node->x, node->y, node->z);
				if (i >= 0)
					m_openFaces[(size_t)i] = node->GetOpenFaces();
			}
		}
	}

	bool BMaxParser::IsCoplaneNode(BMaxNode* node, BMaxNode* other, int face)
	{
		return other && node->isSolid() && other->isSolid() && other->IsFaceNotUse(face) && node->GetColor() == other->GetColor() &&
			   node->GetBoneIndex() == other->GetBoneIndex() && other->GetGeometryVertexCount() > 0;
	}

	// Grows a rectangle from one cell in two step directions: first along the first one both ways,
	// then by whole rows along the second. With p0 = 2, m0 = 1, p1 = 1 and m1 = 0 it covers 4 by 2
	// cells. It appends exactly one rectangle, which MergeCoplanerBlockFace relies on when it
	// scales the last one.
	void BMaxParser::FindCoplanerFace(BMaxNode* node, uint32_t face)
	{
		const Vector3& a = BMaxRectangle::DirectionOffsetTable[face][0];
		const Vector3& b = BMaxRectangle::DirectionOffsetTable[face][1];
		const int d0[3] = {KelmEngine::SaturatingCast<int>(a.x), KelmEngine::SaturatingCast<int>(a.y), KelmEngine::SaturatingCast<int>(a.z)};
		const int d1[3] = {KelmEngine::SaturatingCast<int>(b.x), KelmEngine::SaturatingCast<int>(b.y), KelmEngine::SaturatingCast<int>(b.z)};
		auto at = [&](int t, int u) { return GetBMaxNode(node->x + t * d0[0] + u * d1[0], node->y + t * d0[1] + u * d1[1], node->z + t * d0[2] + u * d1[2]); };
		// While the merge tracks open faces, a probe reads no cell whose face cannot join.
		const bool tracked = !m_openFaces.empty() && m_openFaces.size() == m_grid.size();
		const uint8_t faceBit = (uint8_t)(1u << face);
		// IsCoplaneNode with the start cell's side read once
		const bool solid = node->isSolid();
		const uint32_t color = solid ? node->GetColor() : 0;
		const int32_t bone = solid ? node->GetBoneIndex() : 0;
		auto passes = [&](int t, int u) {
			BMaxNode* other;
			if (tracked)
			{
				const int64_t i = GridIndex(node->x + t * d0[0] + u * d1[0], node->y + t * d0[1] + u * d1[1], node->z + t * d0[2] + u * d1[2]);
				// A cleared bit means the face is hidden or already in a rectangle, so the probe
				// ends before the cell is touched.
				if (i < 0 || !(m_openFaces[(size_t)i] & faceBit))
					return false;
				other = m_grid[(size_t)i];
			}
			else
				other = at(t, u);
			return other && solid && other->IsFaceNotUse((int)face) && other->isSolid() && color == other->GetColor() && bone == other->GetBoneIndex() &&
				   other->GetGeometryVertexCount() > 0;
		};
		// Face state and tracked bit change together; if they drifted apart, a later probe would
		// judge the face wrongly.
		auto setUsed = [&](BMaxNode* n) {
			n->SetFaceUsed((int)face);
			const int64_t i = tracked ? GridIndex(n->x, n->y, n->z) : -1;
			if (i >= 0)
				m_openFaces[(size_t)i] &= (uint8_t)~faceBit;
		};
		int p0 = 0, m0 = 0, p1 = 0, m1 = 0;
		while (passes(p0 + 1, 0))
			++p0;
		while (passes(-(m0 + 1), 0))
			++m0;
		// A row joins only if every cell across the full width passes; one gap stops the growth,
		// so the area stays a full rectangle.
		auto rowComplete = [&](int u) {
			for (int t = -m0; t <= p0; ++t)
				if (!passes(t, u))
					return false;
			return true;
		};
		while (rowComplete(p1 + 1))
			++p1;
		while (rowComplete(-(m1 + 1)))
			++m1;
		setUsed(node);
		for (int t = -m0; t <= p0; ++t)
			for (int u = -m1; u <= p1; ++u)
				if (BMaxNode* n = at(t, u))
					setUsed(n);
		ref_ptr<BMaxRectangle> rect(new (m_arena) BMaxRectangle(node, face));
		m_rectangles.push_back(rect);
		// The corners go round the rectangle, slots 0 to 3 being (-m0, -m1), (p0, -m1), (p0, p1)
		// and (-m0, p1).
		rect->SetCornerNode(at(p0, -m1), 1);
		rect->SetCornerNode(at(p0, p1), 2);
		rect->SetCornerNode(at(-m0, p1), 3);
		rect->SetCornerNode(at(-m0, -m1), 0);
	}

	namespace
	{
		float RectangleScale(float scale, int level)
		{
			// A cell doubles in size with each halving: scale 1 at level 2 gives 4.
			return level > 0 ? scale * std::pow(2.f, (float)level) : scale;
		}
	}

	void BMaxParser::MergeCoplanerBlockFace()
	{
		ShadeCells(true);
		m_rectangles.clear();
		// each rectangle is scaled as it is made
		const float s = RectangleScale(m_fScale, m_nLodLevel);
		for (auto& entry : m_nodes)
		{
			BMaxNode* node = entry.second.get();
			// Uniformly lit cells get no rectangles here; the full-detail model emits them through
			// EmitNonCubeModel.
			if (!node->HasGeometry() || !node->isSolid() || node->IsUniformlyLit())
				continue;
			// FindCoplanerFace marks the faces it takes as used, so cells reached later in the
			// loop skip them and no face is emitted twice.
			for (uint32_t face = 0; face < 6; ++face)
				if (node->IsFaceNotUse((int)face))
				{
					FindCoplanerFace(node, face);
					m_rectangles.back()->ScaleVertices(s);
				}
		}
		// Assigning a fresh vector gives the memory back, and the empty state turns tracking off
		// for later calls.
		m_openFaces = std::vector<uint8_t>();
	}

	void BMaxParser::CreatRectanglesFromBlocks()
	{
		ParseVisibleBlocks();
		m_rectangles.clear();
		const float s = RectangleScale(m_fScale, m_nLodLevel);
		for (auto& entry : m_nodes)
		{
			BMaxNode* node = entry.second.get();
			if (!node->HasGeometry())
				continue;
			for (uint32_t face = 0; face < 6; ++face)
			{
				// Face n owns vertices 4n to 4n + 3, so face 2 needs at least 12 vertices.
				if (node->GetGeometryVertexCount() < (int)(4 * (face + 1)))
					continue;
				ref_ptr<BMaxRectangle> rect(new (m_arena) BMaxRectangle(node, face));
				rect->CloneNodes();
				rect->ScaleVertices(s);
				m_rectangles.push_back(rect);
			}
		}
	}
}
