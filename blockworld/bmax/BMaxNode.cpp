/*
 * Gives each cell of a block model its geometry and colour, links bone cells into a skeleton, and
 * holds the corner vertices of merged faces. A plain cube cell is shaded into a few stored values
 * first and gets a real model only on request, while other shapes copy a template's mesh or point
 * to another model. Cells reach their neighbours, templates and the model centre through the
 * parser, so it must outlive them. Bone cells refer to parents and children by cell key and look
 * them up in the parser's node map. Rectangles copy vertices out of their corner cells, so those
 * cells must be shaded or tessellated beforehand.
 */
#include "blockworld/bmax/BMaxNode.h"

#include "blockworld/bmax/BMaxParser.h"
#include "blockworld/core/BlockCommon.h"
#include "blockworld/core/BlockTemplate.h"
#include "character/animation/Bone.h"
#include "math/Color.h"
#include "math/NumberCast.h"

#include <unordered_map>

namespace KelmEngine
{
	namespace
	{
		/** The neighbour table indices of the 20 ambient-occlusion bits. */
		const int kAONeighbours[20] = {16, 11, 7, 15, 14, 13, 10, 9, 18, 12, 8, 17, 19, 20, 21, 22, 23, 24, 25, 26};
		// White with full alpha. It is not 0, which m_color uses to mean "not worked out yet".
		constexpr uint32_t kWhiteBlockColor = 0xFFFFFFFFu;
	}

	// A type with stricter alignment placed in the arena could land on a misaligned address, so
	// this stops the build instead.
	static_assert(alignof(BMaxFrameNode) <= 8 && alignof(BMaxBlockModelNode) <= 8 && alignof(BMaxRectangle) <= 8, "the arena aligns to 8 bytes");

	// ---- BMaxNode -------------------------------------------------------------

	BMaxNode::BMaxNode(BMaxParser* parser, int x_, int y_, int z_, int templateId_, int32_t blockData_)
		: x(x_), y(y_), z(z_), templateId(templateId_), blockData(blockData_), m_parser(parser)
	{
	}

	BMaxNode::~BMaxNode() = default;

	// Looks the colour up on first use and stores it through SetColor. A cell without a parser or
	// a known template becomes white.
	uint32_t BMaxNode::GetColor()
	{
		if (m_color == 0)
		{
			BlockTemplate* t = m_parser ? m_parser->GetTemplate(templateId) : nullptr;
			SetColor(t ? t->GetBlockColor((uint32_t)blockData) : kWhiteBlockColor);
		}
		return m_color;
	}

	BMaxNode* BMaxNode::GetNeighbour(int side)
	{
		const Int32x3 o = BlockDirection::GetOffsetBySide(side);
		return m_parser->GetBMaxNode(x + o.x, y + o.y, z + o.z);
	}

	// Fractions are dropped toward zero before the lookup, so an offset of 0.9 stays in this cell.
	BMaxNode* BMaxNode::GetNeighbourByOffset(const Vector3& offset)
	{
		return m_parser->GetBMaxNode(x + KelmEngine::SaturatingCast<int>(offset.x), y + KelmEngine::SaturatingCast<int>(offset.y), z + KelmEngine::SaturatingCast<int>(offset.z));
	}

	void BMaxNode::MoveIntoPlace(BlockModel* model)
	{
		const Vector3& c = m_parser->GetCenterPos();
		model->TranslateVertices((float)x - c.x, (float)y, (float)z - c.z);
	}

	// The vertices are cleared first because the model arrives holding a cube. With an unknown
	// template nothing is copied back and the count is 0.
	int BMaxNode::TessellateTemplateShape(BlockModel* model, bool markNonCube)
	{
		BlockTemplate* t = m_parser->GetTemplate(templateId);
		model->ClearVertices();
		if (markNonCube)
			model->m_bUniformLighting = true;
		if (t)
			model->CloneVertices(t->GetBlockModelByData((uint32_t)blockData));
		MoveIntoPlace(model);
		const uint32_t color = GetColor();
		for (int i = 0; i < model->GetVerticesCount(); ++i)
			model->SetVertexColor(i, color);
		return model->GetVerticesCount();
	}

	const BlockModel& BMaxNode::PlainCube()
	{
		// One shared, unshaded cube serves as the source for all cells; its vertices are copied
		// before they are moved or coloured.
		static const BlockModel cube(0);
		return cube;
	}

	// An unknown template counts as a cube, as do solid templates and the one with ID 253.
	bool BMaxNode::IsCubeShape()
	{
		BlockTemplate* t = m_parser->GetTemplate(templateId);
		return !(t && !t->isSolidBlock() && t->GetID() != 253);
	}

	void BMaxNode::ShadeCube()
	{
		const int32_t bone = GetBoneIndex();
		BlockTemplate* t = m_parser->GetTemplate(templateId);
		m_cubeColor = GetColor();
		BMaxNode* neighbours[27];
		neighbours[0] = nullptr;
		m_parser->GetNeighbourhood(this, neighbours);
		uint32_t ao = 0;
		// Occlusion bits stay 0 for an unknown template and for ID 50, which makes CubeVertexColor
		// return the flat colour for those cells.
		if (t && t->GetID() != 50)
		{
			for (int bit = 0; bit < 20; ++bit)
				ao |= (uint32_t)(neighbours[kAONeighbours[bit]] != nullptr) << bit;
		}
		uint8_t visible = 0;
		for (int face = 0; face < 6; ++face)
		{
			BMaxNode* n = neighbours[BlockCommon::RBP_SixNeighbors[face]];
			// A face is hidden only by a solid neighbour on the same bone. Where two bones meet
			// both faces stay, since the parts can move apart and expose them.
			if (n && n->GetBoneIndex() == bone && n->isSolid())
				continue;
			m_faceStates[face] = 1;
			visible |= (uint8_t)(1u << face);
		}
		m_cubeAO = ao;
		m_cubeVisibleFaces = visible;
		m_cubeShaded = true;
	}

	// Corners come four to a face, so index 9 belongs to face 2. The level darkens each colour
	// channel and leaves the top byte alone: with level 51, keep is 204 and a channel of 200
	// becomes 200 * 204 / 255 = 160.
	uint32_t BMaxNode::CubeVertexColor(int index) const
	{
		const uint32_t color = m_cubeColor;
		const int face = index / 4;
		if (m_cubeAO == 0 || face >= 6 || !(m_cubeVisibleFaces & (1u << face)))
			return color;
		const uint32_t level = BlockModel::CalculateCubeVertexAOShadowLevel(index, m_cubeAO);
		if (level == 0)
			return color;
		const uint32_t keep = 255 - level;
		const uint32_t r = ((color >> 16) & 0xFF) * keep / 255;
		const uint32_t g = ((color >> 8) & 0xFF) * keep / 255;
		const uint32_t b = (color & 0xFF) * keep / 255;
		return (color & 0xFF000000u) | (r << 16) | (g << 8) | b;
	}

	// Relies on the model being an untouched copy of the cube: vertex i takes the colour of cube
	// vertex i, and a second call would move the vertices again.
	void BMaxNode::ApplyCubeShading(BlockModel* model) const
	{
		const Vector3& c = m_parser->GetCenterPos();
		model->TranslateVertices((float)x - c.x, (float)y, (float)z - c.z);
		for (int i = 0; i < model->GetVerticesCount(); ++i)
			model->SetVertexColor(i, CubeVertexColor(i));
	}

	// For a cube the given model must already hold the 24 cube vertices, because they are only
	// moved and coloured here. The shaded flag is dropped so that GetBlockModel does not build a
	// second model for the same cell.
	int BMaxNode::TessellateBlock(BlockModel* model)
	{
		if (!IsCubeShape())
			return TessellateTemplateShape(model, true);
		ShadeCube();
		// the given model holds the geometry now
		m_cubeShaded = false;
		ApplyCubeShading(model);
		return model->GetVerticesCount();
	}

	// Builds the model of a shaded cube on the first request and returns the same one afterwards.
	// A cell that was neither shaded nor given a model yields null.
	BlockModel* BMaxNode::GetBlockModel()
	{
		if (!m_blockModel && m_cubeShaded)
		{
			m_blockModel = m_parser->AddBlockModel(PlainCube());
			ApplyCubeShading(m_blockModel);
		}
		return m_blockModel;
	}

	// Reads from the model if there is one, otherwise computes the vertex from the shading values
	// without allocating a model. On false, out is left untouched.
	bool BMaxNode::GetGeometryVertex(int index, BlockVertexCompressed& out) const
	{
		if (m_blockModel)
		{
			if (index < 0 || index >= m_blockModel->GetVerticesCount())
				return false;
			out = m_blockModel->GetVertices()[index];
			return true;
		}
		if (!m_cubeShaded || index < 0 || index >= 24)
			return false;
		// as ApplyCubeShading leaves the model's vertex
		const Vector3& c = m_parser->GetCenterPos();
		out = PlainCube().GetVerticesConst()[index];
		out.position[0] += (float)x - c.x;
		out.position[1] += (float)y;
		out.position[2] += (float)z - c.z;
		out.color2 = CubeVertexColor(index);
		return true;
	}

	// ---- BMaxBlockModelNode ------------------------------------------------------

	BMaxBlockModelNode::BMaxBlockModelNode(BMaxParser* parser, int x_, int y_, int z_, int templateId_, int32_t blockData_, const std::string& fileName)
		: BMaxNode(parser, x_, y_, z_, templateId_, blockData_), m_fileName(fileName)
	{
		m_solid = false;
	}

	// Reports 0 vertices on each path, because what the cell shows is the referenced model kept in
	// m_refModel. An empty file name or a failed lookup leaves m_refModel as it was.
	int BMaxBlockModelNode::TessellateBlock(BlockModel* model)
	{
		if (m_fileName.empty())
			return 0;
		CKelmXModel* ref = m_parser->CreateGetRefModel(m_fileName);
		if (!ref)
			return 0;
		model->ClearVertices();
		m_refModel = ref;
		return 0;
	}

	// ---- BMaxGlassModelNode ------------------------------------------------------

	int BMaxGlassModelNode::TessellateBlock(BlockModel* model)
	{
		// Passing false leaves the uniform-lighting flag alone, unlike template shapes drawn by
		// the base class.
		return TessellateTemplateShape(model, false);
	}

	// ---- BMaxFrameNode -----------------------------------------------------------

	BMaxFrameNode::BMaxFrameNode(BMaxParser* parser, int x_, int y_, int z_, int templateId_, int32_t blockData_, int boneIndex)
		: BMaxNode(parser, x_, y_, z_, templateId_, blockData_), m_bone(std::make_shared<Bone>())
	{
		// The index is kept in the bone, not in m_boneIndex, so HasBoneWeight does not report a
		// bone cell just because it has a bone.
		m_bone->boneIndex = boneIndex;
	}

	BMaxFrameNode::~BMaxFrameNode() = default;

	int32_t BMaxFrameNode::GetBoneIndex() { return m_bone->boneIndex; }

	// The key is resolved on each call, so a parent that has left the node map, or is not a bone
	// cell, gives null.
	BMaxFrameNode* BMaxFrameNode::GetParent()
	{
		if (m_parentKey < 0)
			return nullptr;
		const auto& nodes = m_parser->GetNodes();
		auto it = nodes.find(m_parentKey);
		return it == nodes.end() ? nullptr : it->second->ToBoneNode();
	}

	void BMaxFrameNode::AddChild(BMaxFrameNode* child)
	{
		const int64_t key = child->GetKey();
		for (int64_t k : m_children)
			if (k == key)
				return;
		m_children.push_back(key);
	}

	// A cell counts as its own ancestor here, since the walk starts at other itself.
	bool BMaxFrameNode::IsAncestorOf(BMaxFrameNode* other)
	{
		// A walk longer than the bone count can only be going round: stop it.
		size_t steps = 0;
		const size_t limit = m_parser->GetBones().size() + 1;
		for (BMaxFrameNode* n = other; n && steps <= limit; n = n->HasParent() ? n->GetParent() : nullptr, ++steps)
			if (n == this)
				return true;
		return false;
	}

	Vector3 BMaxFrameNode::GetAxis() const
	{
		const int direction = blockData & 0xF;
		const Int32x3 o = BlockDirection::GetOffsetBySide(direction < 6 ? direction : 6);
		return Vector3((float)o.x, (float)o.y, (float)o.z);
	}

	// The pivot is the middle of the block in scaled model space. As with the vertices, x and z
	// are relative to the centre while y is not, so the pivot lines up with the geometry only
	// after the same scale is applied to both.
	void BMaxFrameNode::UpdatePivot()
	{
		const Vector3& c = m_parser->GetCenterPos();
		const float h = BMaxParser::HalfBlockSize;
		const float s = m_parser->GetScale();
		m_bone->pivot = Vector3(((float)x - c.x + h) * s, ((float)y + h) * s, ((float)z - c.z + h) * s);
		m_bone->usesPivot = true;
		m_bone->flags = 0;
	}

	// Sets the key, the parent's child list and the bone's parent index together; readers of the
	// skeleton rely on all three agreeing.
	void BMaxFrameNode::SetParent(BMaxFrameNode* parent)
	{
		m_parentKey = parent->GetKey();
		parent->AddChild(this);
		m_bone->parentIndex = parent->GetBoneIndex();
	}

	Bone* BMaxFrameNode::GetParentBone(bool refresh)
	{
		if (refresh)
		{
			m_parentKey = -1;
			m_bone->parentIndex = -1;
			int level = 0;
			const int side = BlockDirection::GetBlockSideAndLevelData(blockData, &level);
			const Int32x3 o = BlockDirection::GetOffsetBySide(side);
			const int limit = o.y != 0 ? BMaxParser::MaxBoneLengthVertical : BMaxParser::MaxBoneLengthHorizontal;
			for (int k = 1; k <= limit; ++k)
			{
				BMaxFrameNode* p = m_parser->GetFrameNode(x + k * o.x, y + k * o.y, z + k * o.z);
				// Empty cells are stepped over, but the first bone met ends the walk whether or
				// not it is accepted.
				if (!p)
					continue;
				int parentLevel = 0;
				const int parentSide = BlockDirection::GetBlockSideAndLevelData(p->blockData, &parentLevel);
				bool take = parentLevel == level;
				// Two bones facing each other would each pick the other. Only the one pointing
				// along a negative axis accepts: offset (-1, 0, 0) sums to -1 and takes the
				// parent, (1, 0, 0) does not.
				if (take && parentSide == BlockDirection::GetOpSide(side) && side != 6)
					take = o.x + o.y + o.z < 0;
				// A block without children cannot be reached from above: skip the walk.
				if (take && !m_children.empty() && IsAncestorOf(p))
					take = false;
				if (take && p != this)
					SetParent(p);
				break;
			}
			// The fallback prefers the lowest level above this one and uses distance only to break
			// ties. From level 1, a level 2 bone ten blocks away beats a level 3 bone two blocks
			// away. As the chosen level is strictly higher, two bones cannot pick each other here.
			if (m_parentKey < 0)
			{
				BMaxFrameNode* best = nullptr;
				int bestLevel = 0;
				int64_t bestDistance = 0;
				if (level < m_parser->GetMaxBoneLevel())
				{
					for (const ref_ptr<BMaxFrameNode>& b : m_parser->GetBones())
					{
						if (b.get() == this)
							continue;
						// Squared distances are held in 64 bits, as grid coordinates up to 65535
						// would overflow 32 bits when squared.
						const int64_t dx = b->x - x, dy = b->y - y, dz = b->z - z;
						const int64_t d = dx * dx + dy * dy + dz * dz;
						const int bl = b->GetLevel();
						if (d == 0 || bl <= level)
							continue;
						if (!best || bl < bestLevel || (bl == bestLevel && d < bestDistance))
						{
							best = b.get();
							bestLevel = bl;
							bestDistance = d;
						}
					}
				}
				if (best)
					SetParent(best);
			}
		}
		BMaxFrameNode* parent = GetParent();
		return parent ? parent->GetBone() : nullptr;
	}

	uint32_t BMaxFrameNode::ColorFromNeighbours()
	{
		const int direction = blockData & 0xF;
		const int toParent = BlockDirection::GetBlockSide(direction < 6 ? direction : 6);
		const int start = direction < 6 ? direction : 6;
		for (int k = 0; k < 6; ++k)
		{
			// The search starts at the side the bone faces and wraps round: direction 4 tries 4,
			// 5, 0, 1, 2, 3. Direction values of 6 and above start at 0.
			const int side = (start + k) % 6;
			if (HasParent() && side == toParent)
				continue;
			BMaxNode* n = GetNeighbour(side);
			if (!n || n->HasBoneWeight() || n->ToBoneNode())
				continue;
			BlockTemplate* t = m_parser->GetTemplate(n->templateId);
			if (t && t->isSolidBlock())
				return t->GetBlockColor((uint32_t)n->blockData);
		}
		return 0;
	}

	uint32_t BMaxFrameNode::CalculateBoneColor()
	{
		// Walks up the parents without recursion: a long bone chain takes its colour from
		// the first block that finds one, and every block on the way stores it.
		std::vector<BMaxFrameNode*> pending;
		uint32_t color = 0;
		for (BMaxFrameNode* n = this; n;)
		{
			if (n->m_color != 0)
			{
				color = n->m_color;
				break;
			}
			pending.push_back(n);
			color = n->ColorFromNeighbours();
			if (color != 0)
				break;
			BMaxFrameNode* parent = n->GetParent();
			// The size test ends the climb if the parent links form a loop.
			if (!parent || pending.size() > m_parser->GetBones().size())
			{
				color = kWhiteBlockColor;
				break;
			}
			n = parent;
		}
		for (BMaxFrameNode* n : pending)
			n->SetColor(color);
		return color;
	}

	uint32_t BMaxFrameNode::GetColor()
	{
		return m_color != 0 ? m_color : CalculateBoneColor();
	}

	// Parents must be linked before this runs, as both the walk and the suffix depend on them. A
	// bone that has a name keeps it. Side 1, 2 branches and depth 3 give "bone_right_mp2_p3".
	void BMaxFrameNode::AutoSetBoneName()
	{
		if (!m_bone->GetName().empty())
			return;
		const BMaxParser::BoneWalk walk = m_parser->GetBoneWalk(this);
		std::string name = "bone";
		if (walk.side != 0)
		{
			name += walk.side > 0 ? "_right" : "_left";
			if (walk.branches > 1)
				name += "_mp" + std::to_string(walk.branches);
		}
		name += "_p" + std::to_string(walk.depth);
		BMaxFrameNode* parent = GetParent();
		BMaxFrameNode* grand = parent ? parent->GetParent() : nullptr;
		BMaxFrameNode* great = grand ? grand->GetParent() : nullptr;
		// The suffix goes to the third bone below a branching point when the two bones between
		// have no other child.
		if (parent && grand && great && parent->GetChildCount() == 1 && grand->GetChildCount() == 1 && great->GetChildCount() > 1)
			name += "_IK";
		const int32_t count = m_parser->GetNameAppearanceCount(name, true);
		if (count > 0)
			name += "_" + std::to_string(count);
		m_bone->SetName(name);
	}

	// ---- BMaxRectangle -----------------------------------------------------------

	const Vector3 BMaxRectangle::DirectionOffsetTable[6][4] = {
		{Vector3(0, 0, 1), Vector3(1, 0, 0), Vector3(0, 0, -1), Vector3(-1, 0, 0)},
		{Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, -1, 0), Vector3(-1, 0, 0)},
		{Vector3(0, 0, -1), Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(-1, 0, 0)},
		{Vector3(0, 1, 0), Vector3(0, 0, -1), Vector3(0, -1, 0), Vector3(0, 0, 1)},
		{Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(0, -1, 0), Vector3(0, 0, -1)},
		{Vector3(0, 1, 0), Vector3(-1, 0, 0), Vector3(0, -1, 0), Vector3(1, 0, 0)},
	};

	// Starts as a single-cell face with the same cell at all four corners. The vertices are filled
	// later by CloneNodes or SetCornerNode.
	BMaxRectangle::BMaxRectangle(BMaxNode* node, uint32_t face) : m_face(face)
	{
		for (ref_ptr<BMaxNode>& n : m_nodes)
			n = node;
	}

	BMaxRectangle::BMaxRectangle(const ref_ptr<BMaxNode> nodes[4], uint32_t face) : m_face(face)
	{
		for (int i = 0; i < 4; ++i)
			m_nodes[i] = nodes[i];
	}

	void BMaxRectangle::CloneVertex(uint32_t corner)
	{
		// Each face owns four consecutive vertices, so corner 3 of face 2 reads vertex 11. If the
		// cell has no such vertex, the stored one stays unchanged.
		if (const BMaxNode* node = m_nodes[corner].get())
			node->GetGeometryVertex((int)(4 * m_face + corner), m_vertices[corner]);
	}

	void BMaxRectangle::CloneNodes()
	{
		for (uint32_t k = 0; k < 4; ++k)
			CloneVertex(k);
	}

	// A null node keeps the present cell but still copies its vertex again. That copy is unscaled,
	// so corners must be settled before ScaleVertices.
	void BMaxRectangle::SetCornerNode(BMaxNode* node, uint32_t corner)
	{
		if (corner >= 4)
			return;
		if (node)
			m_nodes[corner] = node;
		CloneVertex(corner);
	}

	void BMaxRectangle::ScaleVertices(float scale)
	{
		for (BlockVertexCompressed& v : m_vertices)
			for (float& p : v.position)
				p *= scale;
	}
}
