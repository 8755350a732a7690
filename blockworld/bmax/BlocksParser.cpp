/*
 * Builds the textured model of a plain block list in two stages. Load parses the text into nodes,
 * tessellates them and sorts the result by template id into m_faces, for single faces of solid
 * blocks, and m_nonCubeNodes, for the rest. ParseKelmXModel then turns these two maps into
 * vertices, indices, passes and textures and copies them into a new model, so Load has to run
 * first. A texture's position in m_textures is the number its pass refers to, so groups and
 * textures must be added in step.
 */
#include "blockworld/bmax/BlocksParser.h"

#include "blockworld/core/BlockTemplate.h"
#include "character/KelmXModel.h"
#include "qel/runtime/QELHelper.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <limits>

using QEL::QELObjectProxy;

namespace KelmEngine
{
	BlocksParser::BlocksParser() : BMaxParser(nullptr, nullptr) {}

	BlocksParser::~BlocksParser() = default;

	void BlocksParser::Load(const char* text)
	{
		m_nLodLevel = 0;
		if (text)
			ParseBlocks_Internal(text, std::strlen(text));
		MergeCoplanerBlockFace();
	}

	void BlocksParser::ParseBlocks_Internal(const char* text, size_t length)
	{
		for (const ref_ptr<BMaxNode>& node : ParseBlockList(text, length, true))
			InsertNode(node);
	}

	// With bit 0x4 clear the node is non-solid and the model's uniform lighting picks its class;
	// 0x4 with 0x100 gives a non-solid glass node; 0x4 without 0x100 leaves the solid state as
	// constructed. That state later decides between m_faces and m_nonCubeNodes. t must not be
	// null.
	ref_ptr<BMaxNode> BlocksParser::CreateBareListNode(BlockTemplate* t, int x, int y, int z, int templateId, int32_t data)
	{
		const uint32_t flags = t->GetAttFlag();
		ref_ptr<BMaxNode> node;
		if ((flags & 0x4) == 0)
		{
			if (!t->GetBlockModelByData((uint32_t)data).m_bUniformLighting)
				node = new BMaxGlassModelNode(this, x, y, z, templateId, data);
			else
				node = new BMaxNode(this, x, y, z, templateId, data);
			node->setSolid(false);
		}
		else if ((flags & 0x100) == 0)
			node = new BMaxNode(this, x, y, z, templateId, data);
		else
		{
			node = new BMaxGlassModelNode(this, x, y, z, templateId, data);
			node->setSolid(false);
		}
		return node;
	}

	void BlocksParser::ParseVisibleBlocks()
	{
		ClearBlockModels();
		for (auto& entry : m_nodes)
		{
			BMaxNode* node = entry.second.get();
			auto model = std::make_unique<BlockModel>(0);
			if (node->isSolid())
			{
				BlockTemplate* t = GetTemplate(node->templateId);
				const uint32_t flags = t ? t->GetAttFlag() : 0;
				// The bits are tested in order, so flags of 0x3000 give 3, not 4.
				model->LoadModelByTexture((flags & 0x1000) ? 3 : (flags & 0x2000) ? 4 : (flags & 0x4000) ? 6 : 0);
			}
			if (node->TessellateBlock(model.get()) <= 0)
				continue;
			node->SetBlockModel(model.get());
			// Moving the unique_ptr leaves the model at the same address, so the pointer handed to
			// the node stays valid while m_blockModels holds it.
			m_blockModels.push_back(std::move(model));
		}
	}

	void BlocksParser::MergeCoplanerBlockFace()
	{
		ParseVisibleBlocks();
		m_faces.clear();
		m_nonCubeNodes.clear();
		for (auto& entry : m_nodes)
		{
			BMaxNode* node = entry.second.get();
			const uint16_t id = (uint16_t)node->templateId;
			if (BlockTemplate* t = GetTemplate(node->templateId))
				m_textureByTemplate[id] = t->GetTexture0((uint32_t)node->blockData);
			BlockModel* model = node->GetBlockModel();
			// Nodes without a block model land here too; FillVerticesAndIndices emits them only if
			// they have a KelmX model.
			if (!model || !node->isSolid() || model->m_bUniformLighting)
			{
				m_nonCubeNodes[id].push_back(node);
				continue;
			}
			for (uint32_t face = 0; face < 6; ++face)
			{
				if (!node->IsFaceNotUse((int)face))
					continue;
				ref_ptr<BMaxRectangle> rect(new BMaxRectangle(node, face));
				node->SetFaceUsed((int)face);
				rect->CloneNodes();
				m_faces[id].push_back(rect);
			}
		}
	}

	void BlocksParser::FillVerticesAndIndices()
	{
		for (int i = 0; i < 3; ++i)
		{
			m_minExtent[i] = FLT_MAX;
			m_maxExtent[i] = -FLT_MAX;
		}
		auto textureOf = [&](uint16_t id) {
			auto it = m_textureByTemplate.find(id);
			return it == m_textureByTemplate.end() ? nullptr : it->second;
		};
		for (const auto& group : m_faces)
		{
			// The group's texture is pushed after its geometry, so the size now is the index it
			// will get.
			m_passTexture = (uint32_t)m_textures.size();
			m_passCullBack = true;
			StartGeoset((uint32_t)m_vertices.size());
			uint32_t b = 0;
			for (const ref_ptr<BMaxRectangle>& rect : group.second)
			{
				// Indices are 16-bit and relative to the geoset. A geoset closes at 65532 indices,
				// which is 10922 faces and a highest vertex number of 43687, so both the count and
				// the indices fit.
				if (m_geosets.back().icount >= 65529)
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
					v.pos = rv[k].GetPosition() * m_fScale;
					v.normal = rv[k].GetNormal();
					v.texcoords[0] = rv[k].texcoord[0];
					v.texcoords[1] = rv[k].texcoord[1];
					v.color0 = rv[k].color;
					v.color1 = rv[k].color2;
					const int32_t bone = rect->GetBoneIndexAt(k);
					v.bones[0] = (uint8_t)(bone < 0 ? 0 : bone);
					v.weights[0] = 255;
					m_vertices.push_back(v);
					m_minExtent[0] = std::min(m_minExtent[0], v.pos.x);
					m_minExtent[1] = std::min(m_minExtent[1], v.pos.y);
					m_minExtent[2] = std::min(m_minExtent[2], v.pos.z);
					m_maxExtent[0] = std::max(m_maxExtent[0], v.pos.x);
					m_maxExtent[1] = std::max(m_maxExtent[1], v.pos.y);
					m_maxExtent[2] = std::max(m_maxExtent[2], v.pos.z);
				}
				// Two triangles share the diagonal from corner 0 to corner 2: b = 4 gives 4, 5, 6
				// and 4, 6, 7.
				const uint16_t q[6] = {(uint16_t)b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)b, (uint16_t)(b + 2), (uint16_t)(b + 3)};
				m_indices.insert(m_indices.end(), q, q + 6);
				b += 4;
			}
			// A missing texture is pushed as null, which keeps the later indices right.
			m_textures.push_back(textureOf(group.first));
		}
		for (const auto& group : m_nonCubeNodes)
		{
			BlockTemplate* t = GetTemplate(group.first);
			const uint32_t flags = t ? t->GetAttFlag() : 0;
			m_passTexture = (uint32_t)m_textures.size();
			m_passCullBack = !(t && !t->isSolidBlock() && t->GetBlockModel(0).m_bUniformLighting && (flags & 0x100));
			StartGeoset((uint32_t)m_vertices.size());
			for (BMaxNode* node : group.second)
			{
				if (node->GetKelmXModel())
					EmitRefModel(node, Vector3(0, 0, 0));
				else if (node->GetBlockModel())
					EmitNonCubeModel(node, true);
			}
			m_textures.push_back(textureOf(group.first));
		}
		m_passTexture = 0;
		m_passCullBack = true;
		if (m_vertices.empty())
		{
			// Without vertices the bounds would stay inverted at FLT_MAX and -FLT_MAX.
			for (int i = 0; i < 3; ++i)
				m_minExtent[i] = m_maxExtent[i] = 0.f;
		}
	}

	void BlocksParser::FillKelmXModelData(CKelmXModel* model)
	{
		if (!model)
			return;
		FillVerticesAndIndices();
		CopyIntoModel(model, false);
		for (TextureEntity* texture : m_textures)
			model->AddTexture(texture);
		if (!model->vertices.empty())
		{
			KelmXHeaderDef header = model->GetHeader();
			header.type = 1;
			model->SetHeader(header);
		}
	}

	CKelmXModel* BlocksParser::ParseKelmXModel()
	{
		ClearModel();
		// Pass texture numbers start from this list's size, so leftovers from an earlier call
		// would shift them.
		m_textures.clear();
		CKelmXModel* model = new CKelmXModel(ModelHeader());
		FillKelmXModelData(model);
		return model;
	}
}
