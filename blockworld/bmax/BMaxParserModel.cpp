// The skin, the KelmX model built from the cells, and the coarser levels.
#include "blockworld/bmax/BMaxParser.h"

#include "blockworld/core/BlockCommon.h"
#include "character/KelmXModel.h"
#include "character/animation/Bone.h"
#include "math/NumberCast.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <unordered_set>

namespace KelmEngine
{
	namespace
	{
		/** Sides in the order the skin visits them: -x, +x, -z, +z, -y, +y. */
		const int kSkinSides[6] = {1, 0, 3, 2, 5, 4};
		// Keeps a geoset's index count within 16 bits. Rectangles add 6 at a time, so they stop at
		// 65532, which is 10922 rectangles.
		constexpr uint32_t kMaxGeosetIndices = 65534;

		// An unbound cell has a negative index and is written as bone 0.
		uint8_t BoneByte(int32_t bone) { return (uint8_t)(bone < 0 ? 0 : bone); }
	}

	KelmXHeaderDef BMaxParser::ModelHeader() { return KelmXHeaderDef::Default(); }

	// ---- skin -------------------------------------------------------------------

	void BMaxParser::CalculateBoneWeightForBlock(BMaxFrameNode* bone, BMaxNode* start, bool sameColor)
	{
		if (!start)
			return;
		const uint32_t boneColor = sameColor ? bone->GetColor() : 0;
		const int32_t index = bone->GetBoneIndex();
		// Flood fill with an explicit stack, so large models cannot exhaust the call stack. A cell
		// may be pushed by several neighbours; the weight test on popping drops the repeats and
		// lets the fill end. Cells bound to another bone and cells of template 253 act as walls.
		std::vector<BMaxNode*> stack{start};
		while (!stack.empty())
		{
			BMaxNode* cell = stack.back();
			stack.pop_back();
			if (cell->HasBoneWeight() || cell->templateId == 253)
				continue;
			if (sameColor && cell->GetColor() != boneColor)
				continue;
			cell->SetBoneIndex(index);
			for (int side : kSkinSides)
				if (BMaxNode* n = cell->GetNeighbour(side))
					stack.push_back(n);
		}
	}

	void BMaxParser::CalculateBoneSkin(BMaxFrameNode* bone)
	{
		// Parents first, walked with a list instead of recursion.
		std::vector<BMaxFrameNode*> chain{bone};
		// The length test ends the walk if parent links form a loop. An ancestor that already has
		// its weight ends it too.
		for (BMaxFrameNode* p = bone->GetParent(); p && !p->HasBoneWeight() && chain.size() <= m_bones.size(); p = p->GetParent())
			chain.push_back(p);
		// The chain was gathered from child to root, so it is read backwards to let the topmost
		// ancestor claim its cells first.
		for (size_t i = chain.size(); i-- > 0;)
		{
			BMaxFrameNode* b = chain[i];
			if (b->HasBoneWeight())
				continue;
			// The bone block is bound to its own index before its fills start, so they cannot pass
			// back through it.
			b->SetBoneIndex(b->GetBoneIndex());
			b->GetColor();
			const int own = BlockDirection::GetBlockSide(b->blockData);
			for (int side : kSkinSides)
				if (side != own)
					CalculateBoneWeightForBlock(b, b->GetNeighbour(side), true);
		}
	}

	void BMaxParser::CalculateBoneWeightFromNeighbours(BMaxNode* start)
	{
		// Spreads bindings into cells the fills did not reach. A cell takes the bone of its first
		// bound neighbour in kSkinSides order, then queues its unbound neighbours. One with no
		// bound neighbour is dropped for now, but is queued again once a neighbour gets bound.
		// Template 253 is not tested here, so those cells can be bound too.
		std::vector<BMaxNode*> stack{start};
		while (!stack.empty())
		{
			BMaxNode* cell = stack.back();
			stack.pop_back();
			if (cell->HasBoneWeight())
				continue;
			BMaxNode* bound = nullptr;
			for (int side : kSkinSides)
			{
				BMaxNode* n = cell->GetNeighbour(side);
				if (n && n->HasBoneWeight())
				{
					bound = n;
					break;
				}
			}
			if (!bound)
				continue;
			cell->SetBoneIndex(bound->GetBoneIndex());
			for (int side : kSkinSides)
			{
				BMaxNode* n = cell->GetNeighbour(side);
				if (n && !n->HasBoneWeight())
					stack.push_back(n);
			}
		}
	}

	void BMaxParser::CalculateBoneWeights()
	{
		// every weight spreads from a bone block
		if (m_bones.empty())
			return;
		// Fills limited to the bone's colour run for all bones before any fill that ignores
		// colour. Otherwise the first bone would flood through cells that match the colour of a
		// later one.
		for (const ref_ptr<BMaxFrameNode>& b : m_bones)
			CalculateBoneSkin(b.get());
		for (const ref_ptr<BMaxFrameNode>& b : m_bones)
		{
			const int own = BlockDirection::GetBlockSide(b->blockData);
			for (int side : kSkinSides)
				if (side != own)
					CalculateBoneWeightForBlock(b.get(), b->GetNeighbour(side), false);
		}
		// Last, what is still unbound copies from its neighbours. A group of cells that touches no
		// bound cell stays unbound.
		for (auto& entry : m_nodes)
			CalculateBoneWeightFromNeighbours(entry.second.get());
	}

	// ---- model --------------------------------------------------------------------

	void BMaxParser::ClearModel()
	{
		// Only the emitted geometry goes. Rectangles, bones and animations stay, so another model
		// can be built from the same cells. Geosets and passes are copied into a model rather than
		// moved, so without this call they would pile up.
		m_geosets.clear();
		m_renderPasses.clear();
		m_indices.clear();
		m_vertices.clear();
	}

	ModelGeoset* BMaxParser::AddGeoset()
	{
		ModelGeoset geoset;
		geoset.id = (uint16_t)m_geosets.size();
		m_geosets.push_back(geoset);
		// The pointer holds only until the next geoset is added, since the vector may move its
		// elements.
		return &m_geosets.back();
	}

	ModelRenderPass* BMaxParser::AddRenderPass()
	{
		ModelRenderPass pass;
		pass.texanim = -1;
		pass.color = -1;
		pass.opacity = -1;
		pass.renderstateBitWise |= ModelRenderPass::RS_CULL_BACK;
		m_renderPasses.push_back(pass);
		return &m_renderPasses.back();
	}

	// Adds one geoset and one pass together, so the last entries of both lists belong to each
	// other; the emit methods rely on that.
	void BMaxParser::StartGeoset(uint32_t firstVertex)
	{
		ModelGeoset* geoset = AddGeoset();
		geoset->SetVertexStart(firstVertex);
		const uint16_t id = geoset->id;
		ModelRenderPass* pass = AddRenderPass();
		pass->geoset = id;
		pass->tex = m_passTexture;
		if (!m_passCullBack)
			pass->renderstateBitWise &= ~(uint32_t)ModelRenderPass::RS_CULL_BACK;
		// The pass begins at the current end of the index list, so all indices of the previous
		// geoset must be pushed before this call.
		pass->SetStartIndex((uint32_t)m_indices.size());
	}

	namespace
	{
		void ExtendBox(float* mn, float* mx, const Vector3& p)
		{
			mn[0] = std::min(mn[0], p.x);
			mn[1] = std::min(mn[1], p.y);
			mn[2] = std::min(mn[2], p.z);
			mx[0] = std::max(mx[0], p.x);
			mx[1] = std::max(mx[1], p.y);
			mx[2] = std::max(mx[2], p.z);
		}
	}

	void BMaxParser::EmitRefModel(BMaxNode* node, const Vector3& center)
	{
		CKelmXModel* ref = node->GetKelmXModel();
		// The referenced model's vertices are appended in one block from here; c0 shifts its
		// passes' vertex starts into this list.
		const uint32_t c0 = (uint32_t)m_vertices.size();
		const float h = HalfBlockSize;
		// The offset is in cell units, centred on the cell in x and z but at its base in y. Cell x
		// = 3 with centre 1.5 gives about 2.02. The scale is applied after the transform and this
		// offset.
		const Vector3 o((float)node->x - center.x + h, (float)node->y, (float)node->z - center.z + h);
		const bool hasTransform = node->HasTransform();
		const Matrix4 m = hasTransform ? node->GetTransform() : Matrix4::IDENTITY;
		const uint8_t bone = BoneByte(node->GetBoneIndex());
		for (const ModelVertex& rv : ref->vertices)
		{
			ModelVertex v = {};
			v.pos = hasTransform ? rv.pos * m + o : rv.pos + o;
			v.pos = v.pos * m_fScale;
			v.normal = hasTransform ? rv.normal.TransformNormal(m) : rv.normal;
			v.color0 = rv.color0;
			v.bones[0] = bone;
			v.weights[0] = 255;
			m_vertices.push_back(v);
			ExtendBox(m_minExtent, m_maxExtent, v.pos);
		}
		for (const ModelRenderPass& rp : ref->passes)
		{
			if (rp.geoset < 0 || rp.geoset >= (int)ref->geosets.size())
				continue;
			// A geoset beyond the end of showGeosets counts as shown.
			if (rp.geoset < (int)ref->showGeosets.size() && !ref->showGeosets[(size_t)rp.geoset])
				continue;
			const uint32_t t = rp.indexCount;
			// The 64-bit start keeps the sum with the count from wrapping, so the range test below
			// holds for large values.
			const uint64_t start = rp.GetStartIndex();
			if (t == 0 || start + t > ref->indices.size())
				continue;
			// The highest index used decides whether the pass still fits the 16-bit range of the
			// current geoset.
			uint16_t maxIndex = 0;
			for (uint64_t k = start; k < start + t; ++k)
				maxIndex = std::max(maxIndex, ref->indices[k]);
			const uint32_t refBase = rp.GetVertexStart(ref) + c0;
			// A geoset ends when its index count, or an index counted from its first vertex,
			// would pass what 16 bits hold; the new one starts at this pass's first vertex.
			if (m_geosets.back().icount + t > kMaxGeosetIndices || (uint64_t)(refBase - m_geosets.back().GetVertexStart()) + maxIndex > 0xFFFF)
				StartGeoset(refBase);
			ModelGeoset& geoset = m_geosets.back();
			ModelRenderPass& pass = m_renderPasses.back();
			geoset.icount = (uint16_t)(geoset.icount + t);
			pass.indexCount = (uint16_t)(pass.indexCount + t);
			// Indices count from the geoset's first vertex. With c0 = 100 and a pass start of 20,
			// refBase is 120; in a geoset starting at 50 the base is 70, so index 5 is stored as
			// 75.
			const uint32_t base = refBase - geoset.GetVertexStart();
			for (uint64_t k = start; k < start + t; ++k)
				m_indices.push_back((uint16_t)(base + ref->indices[k]));
		}
	}

	void BMaxParser::EmitNonCubeModel(BMaxNode* node, bool keepTexcoords)
	{
		BlockModel* model = node->GetBlockModel();
		const uint32_t faces = (uint32_t)model->GetFaceCount();
		const uint32_t first = (uint32_t)m_vertices.size();
		// Each face takes 6 indices and 4 vertices. Up to 65536 vertices fit, as the last index is
		// then 65535. A model is not split between geosets.
		if (m_geosets.back().icount + 6 * faces > kMaxGeosetIndices || (uint64_t)(first - m_geosets.back().GetVertexStart()) + 4 * faces > 0x10000)
			StartGeoset(first);
		ModelGeoset& geoset = m_geosets.back();
		ModelRenderPass& pass = m_renderPasses.back();
		geoset.icount = (uint16_t)(geoset.icount + 6 * faces);
		pass.indexCount = (uint16_t)(pass.indexCount + 6 * faces);
		const uint8_t bone = BoneByte(node->GetBoneIndex());
		const BlockVertexCompressed* src = model->GetVertices();
		for (int i = 0; i < model->GetVerticesCount(); ++i)
		{
			ModelVertex v = {};
			// Unlike EmitRefModel, no cell offset is added: the positions are used as the block
			// model holds them.
			v.pos = src[i].GetPosition() * m_fScale;
			v.normal = src[i].GetNormal();
			if (keepTexcoords)
			{
				v.texcoords[0] = src[i].texcoord[0];
				v.texcoords[1] = src[i].texcoord[1];
				v.color0 = src[i].color;
				v.color1 = src[i].color2;
			}
			else
				v.color0 = src[i].color2;
			v.bones[0] = bone;
			v.weights[0] = 255;
			m_vertices.push_back(v);
			ExtendBox(m_minExtent, m_maxExtent, v.pos);
		}
		// With the first vertex at 1010 and a geoset start of 1000, the first face gets indices
		// 10, 11, 12 and 10, 12, 13.
		uint32_t u = first - geoset.GetVertexStart();
		for (uint32_t f = 0; f < faces; ++f, u += 4)
		{
			const uint16_t q[6] = {(uint16_t)u, (uint16_t)(u + 1), (uint16_t)(u + 2), (uint16_t)u, (uint16_t)(u + 2), (uint16_t)(u + 3)};
			m_indices.insert(m_indices.end(), q, q + 6);
		}
	}

	void BMaxParser::FillVerticesAndIndices(int level)
	{
		for (int i = 0; i < 3; ++i)
		{
			// The box starts inside out, so the first vertex sets both of its ends.
			m_minExtent[i] = FLT_MAX;
			m_maxExtent[i] = -FLT_MAX;
		}
		// The emit methods write to the last geoset, so one must exist first. Starting it at
		// vertex 0 assumes ClearModel has emptied the arrays, as both ParseKelmXModel methods do.
		StartGeoset(0);
		m_vertices.reserve(m_vertices.size() + 4 * m_rectangles.size());
		m_indices.reserve(m_indices.size() + 6 * m_rectangles.size());
		// without bone blocks no cell is bound: every vertex takes bone 0
		const bool bound = !m_bones.empty();
		uint32_t b = 0;
		for (const ref_ptr<BMaxRectangle>& rect : m_rectangles)
		{
			// Six more indices must fit under the limit. The new geoset starts at the next vertex,
			// so b, which counts from the geoset's start, returns to 0.
			if (m_geosets.back().icount >= kMaxGeosetIndices - 5)
			{
				StartGeoset((uint32_t)m_vertices.size());
				b = 0;
			}
			m_geosets.back().icount += 6;
			m_renderPasses.back().indexCount += 6;
			const BlockVertexCompressed* rv = rect->GetVertices();
			for (int k = 0; k < 4; ++k)
			{
				ModelVertex v = {};
				v.pos = rv[k].GetPosition();
				v.normal = rv[k].GetNormal();
				v.color0 = rv[k].color2;
				v.bones[0] = bound ? BoneByte(rect->GetBoneIndexAt(k)) : 0;
				v.weights[0] = 255;
				m_vertices.push_back(v);
				ExtendBox(m_minExtent, m_maxExtent, v.pos);
			}
			const uint16_t q[6] = {(uint16_t)b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)b, (uint16_t)(b + 2), (uint16_t)(b + 3)};
			m_indices.insert(m_indices.end(), q, q + 6);
			b += 4;
		}
		// Only the full-detail call passes -1. Models with a triangle limit consist of rectangles
		// alone.
		if (level == -1)
		{
			for (auto& entry : m_nodes)
			{
				BMaxNode* node = entry.second.get();
				if (node->GetKelmXModel())
					EmitRefModel(node, m_centerPos);
				else if (node->IsUniformlyLit())
					EmitNonCubeModel(node, false);
			}
		}
		// With no vertices the box would still be inside out, so it collapses to zero.
		if (m_vertices.empty())
		{
			for (int i = 0; i < 3; ++i)
				m_minExtent[i] = m_maxExtent[i] = 0.f;
		}
	}

	void BMaxParser::FillKelmXModelData(CKelmXModel* model, int level)
	{
		if (!model)
			return;
		FillVerticesAndIndices(level);
		CopyIntoModel(model, true);
	}

	void BMaxParser::CopyIntoModel(CKelmXModel* model, bool blockMaxMethod)
	{
		// With nothing emitted the model stays as constructed, with no box, bones or passes set
		// here; the caller still gets it.
		if (m_vertices.empty())
			return;
		const bool hasBones = !m_bones.empty();
		model->SetBoundingBox(Vector3(m_minExtent[0], m_minExtent[1], m_minExtent[2]), Vector3(m_maxExtent[0], m_maxExtent[1], m_maxExtent[2]));
		if (blockMaxMethod)
			model->SetRenderMethod(CKelmXModel::BMAX_MODEL);
		// initVertices sets the radius from the box; the arrays are then handed over, not copied
		model->initVertices(0, m_vertices.data());
		model->vertices = std::move(m_vertices);
		model->indices = std::move(m_indices);
		// A moved-from vector is only promised to be valid, not empty, so both are cleared
		// explicitly.
		m_vertices.clear();
		m_indices.clear();
		if (hasBones)
		{
			model->bones.resize(m_bones.size());
			for (size_t i = 0; i < m_bones.size(); ++i)
			{
				// This is a reference, so the identity transform given to a bone without any used
				// track is also kept in the parser's bone.
				Bone& g = *m_bones[i]->GetBone();
				if (!g.trans.isUsed && !g.rot.isUsed && !g.scale.isUsed)
				{
					g.SetStaticTransform(Matrix4::IDENTITY);
					g.usesPivot = true;
				}
				model->bones[i] = g;
				// Bones with an id below 1 are registered only if they are attachments. The others
				// enter the lookup when the id is below MAX_BONE_ID, and the later of two bones
				// with the same id wins.
				if (g.boneID < 1)
				{
					if (g.IsAttachment())
						model->NewAttachment(true, g.GetAttachmentId(), (int)i, g.usesPivot ? g.GetPivotPoint() : Vector3(0, 0, 0));
				}
				else if (g.boneID < CKelmXModel::MAX_BONE_ID)
					model->boneLookup[g.boneID] = (int32_t)i;
			}
			model->anims = m_animations;
			model->flags |= 0x03;
		}
		else
			model->flags &= (uint8_t)~0x03;
		model->geosets = m_geosets;
		model->passes = m_renderPasses;
		model->showGeosets.assign(m_geosets.size(), true);
	}

	CKelmXModel* BMaxParser::ParseKelmXModel()
	{
		ClearModel();
		CKelmXModel* model = new CKelmXModel(ModelHeader());
		FillKelmXModelData(model, -1);
		model->SetBmaxModel();
		return model;
	}

	CKelmXModel* BMaxParser::ParseKelmXModel(uint32_t maxTriangles)
	{
		ClearModel();
		// Each rectangle is two triangles: 60 rectangles exceed a limit of 100, so the cells are
		// halved. A new cell needs at least four old ones, so the cells run out in the end and
		// even a limit of 0 finishes. The halved state stays in the parser, so a later call goes
		// on from the coarser level.
		while ((uint64_t)maxTriangles < 2 * (uint64_t)m_rectangles.size())
		{
			PerformLod();
			// The loop test counts m_rectangles, so they must be rebuilt from the new cells after
			// each halving.
			MergeCoplanerBlockFace();
		}
		CKelmXModel* model = new CKelmXModel(ModelHeader());
		model->SetBmaxModel();
		// The clamp keeps a limit such as 4294967295 from turning into -1, which would select the
		// full-detail branch.
		FillKelmXModelData(model, (int)std::min<uint32_t>(maxTriangles, INT_MAX));
		return model;
	}

	// ---- levels of detail -------------------------------------------------------------

	void BMaxParser::CalculateLodNode(std::map<int64_t, ref_ptr<BMaxNode>>& newNodes, int x, int y, int z)
	{
		std::map<int32_t, int> boneVotes;
		std::map<int32_t, int> colorVotes;
		int found = 0;
		auto related = [&](int32_t ancestor, int32_t bone) { return IsBoneAncestor(ancestor, bone); };
		for (int i = 0; i < 2; ++i)
			for (int j = 0; j < 2; ++j)
				for (int k = 0; k < 2; ++k)
				{
					BMaxNode* cell = GetBMaxNode(x + i, y + j, z + k);
					if (!cell)
						continue;
					const int32_t b = cell->GetBoneIndex();
					if (b >= 0)
					{
						// Related bones pool their votes under the ancestor. If bone 0 is the
						// parent of bone 1 and bone 1 has 2 votes, a cell of bone 0 removes that
						// entry and bone 0 gets 3.
						bool counted = false;
						for (auto it = boneVotes.begin(); it != boneVotes.end(); ++it)
						{
							if (it->first == b || related(it->first, b))
							{
								++it->second;
								counted = true;
								break;
							}
							if (related(b, it->first))
							{
								// The count is copied first because erase invalidates the
								// iterator; for the same reason the loop is left right after.
								const int votes = it->second;
								boneVotes.erase(it);
								if (boneVotes.find(b) == boneVotes.end())
									boneVotes[b] = votes + 1;
								counted = true;
								break;
							}
						}
						if (!counted)
							boneVotes[b] = 1;
					}
					++colorVotes[(int32_t)cell->GetColor()];
					++found;
				}
		// A group of eight places gives a coarse cell only when at least half of them are filled.
		if (found < 4)
			return;
		int32_t color = 0, bone = -1;
		int best = 0;
		// Only a strictly higher count wins, so a tie goes to the smallest key. Colours are
		// compared as signed numbers here.
		for (const auto& v : colorVotes)
			if (v.second > best)
			{
				best = v.second;
				color = v.first;
			}
		best = 0;
		for (const auto& v : boneVotes)
			if (v.second > best)
			{
				best = v.second;
				bone = v.first;
			}
		// Anchors lie two apart, so each group gets its own coarse cell. In x and z the anchors
		// -1, 1, 3 become 0, 1, 2, and 0, 2, 4 become 0, 1, 2.
		ref_ptr<BMaxNode> node(new (m_arena) BMaxNode(this, (x + 1) >> 1, y >> 1, (z + 1) >> 1, 0, 0));
		node->SetColor((uint32_t)color);
		node->SetBoneIndex(bone);
		newNodes.emplace(node->GetKey(), node);
	}

	void BMaxParser::IndexBoneTree()
	{
		// Entry and exit numbers of a depth-first walk over the parent links of the current
		// cells: an ancestor's range holds its descendants', so a test costs no walk.
		const size_t n = m_bones.size();
		m_boneEnter.assign(n, -1);
		m_boneExit.assign(n, -1);
		std::vector<std::vector<int32_t>> children(n);
		std::vector<int32_t> roots;
		for (size_t i = 0; i < n; ++i)
		{
			BMaxFrameNode* parent = m_bones[i]->GetParent();
			const int32_t p = parent ? parent->GetBoneIndex() : -1;
			// A bone without a parent, with itself as parent or with a parent index out of range
			// becomes a root.
			if (p >= 0 && (size_t)p < n && p != (int32_t)i)
				children[(size_t)p].push_back((int32_t)i);
			else
				roots.push_back((int32_t)i);
		}
		int32_t clock = 0;
		std::vector<std::pair<int32_t, size_t>> stack;
		for (int32_t root : roots)
		{
			stack.emplace_back(root, 0);
			m_boneEnter[(size_t)root] = clock++;
			while (!stack.empty())
			{
				auto& top = stack.back();
				const auto& kids = children[(size_t)top.first];
				if (top.second < kids.size())
				{
					// The child counter advances before emplace_back, which may move the stack and
					// leave top dangling; the loop then fetches top again.
					const int32_t child = kids[top.second++];
					if (m_boneEnter[(size_t)child] >= 0)
						continue;
					m_boneEnter[(size_t)child] = clock++;
					stack.emplace_back(child, 0);
					continue;
				}
				// For a chain 0, 1, 2 the entries are 0, 1, 2 and the exits 5, 4, 3, so the range
				// 1 to 4 of bone 1 lies inside 0 to 5 of bone 0.
				m_boneExit[(size_t)top.first] = clock++;
				stack.pop_back();
			}
		}
	}

	bool BMaxParser::IsBoneAncestor(int32_t ancestor, int32_t bone)
	{
		if (ancestor < 0 || bone < 0 || ancestor >= (int32_t)m_bones.size() || bone >= (int32_t)m_bones.size())
			return false;
		const size_t a = (size_t)ancestor, b = (size_t)bone;
		if (a < m_boneEnter.size() && m_boneEnter[a] >= 0 && m_boneEnter[b] >= 0)
			return m_boneEnter[a] <= m_boneEnter[b] && m_boneExit[b] <= m_boneExit[a];
		// Used when no index was built, or for bones in a loop of parent links: no root reaches
		// those, so their entry stays -1.
		return m_bones[a]->IsAncestorOf(m_bones[b].get());
	}

	void BMaxParser::PerformLod()
	{
		// The tree is indexed before the groups are visited, because their bone votes ask
		// IsBoneAncestor.
		IndexBoneTree();
		++m_nLodLevel;
		m_lastLodGroupVisits = 0;
		// New cells are gathered apart, so every group still reads the old ones.
		std::map<int64_t, ref_ptr<BMaxNode>> newNodes;
		const int w = m_maxX - m_minX, h = m_maxY - m_minY;
		if (h >= 0)
		{
			const int x0 = KelmEngine::SaturatingCast<int>(m_centerPos.x), z0 = KelmEngine::SaturatingCast<int>(m_centerPos.z);
			if (x0 >= -1 && x0 <= w && z0 >= -1)
			{
				// The groups lie on a grid aligned with the centre column: a cell's group
				// anchor follows from its position, so only groups holding cells are visited.
				std::unordered_set<int64_t> anchors;
				anchors.reserve(m_nodes.size());
				std::vector<std::array<int, 3>> order;
				for (auto& entry : m_nodes)
				{
					const BMaxNode* n = entry.second.get();
					// The remainder is brought to 0 or 1 for negative differences too: with x0 = 3
					// and x = 0, -3 % 2 is -1, which becomes 1, so the anchor is -1.
					const int ax = n->x - (((n->x - x0) % 2 + 2) % 2);
					const int az = n->z - (((n->z - z0) % 2 + 2) % 2);
					const int ay = n->y & ~1;
					// An anchor can be -1 in x or z, so the key is made from the anchor plus one.
					// A group is queued only for the first of its cells.
					if (anchors.insert(BMaxCellKey(ax + 1, ay, az + 1)).second)
						order.push_back({ax, ay, az});
				}
				for (const auto& a : order)
				{
					++m_lastLodGroupVisits;
					CalculateLodNode(newNodes, a[0], a[1], a[2]);
				}
			}
		}
		std::vector<ref_ptr<BMaxNode>> cells;
		cells.reserve(newNodes.size());
		// The map is sorted by key, so the cells are handed on in an order that does not depend on
		// the hash map.
		for (auto& entry : newNodes)
			cells.push_back(entry.second);
		CalculateAABB(cells);
	}
}
