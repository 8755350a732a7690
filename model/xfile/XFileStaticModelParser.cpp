/*
 * Reads the objects of an X file token by token into a scene and, as a separate step, packs a
 * scene's meshes into one static model. ParseKelmXStaticModel creates m_scene before its loop
 * because the section readers write straight into it; KelmXRefSection goes to its own reader and
 * any other token to the inherited one. LoadKelmXModelFromScene uses no parser state. It joins the
 * meshes into one vertex list and one index list, with vertexBase and passStart as running offsets
 * that have to advance for every mesh, even one that gets no pass.
 */
#include "model/xfile/XFileStaticModelParser.h"

#include "assets/TextureEntity.h"
#include "character/KelmXModel.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace KelmEngine
{
	namespace
	{
		/** The decimal number at the start of `text`, or -1 when it starts with no digit. */
		int LeadingReplaceableId(const std::string& text)
		{
			if (text.empty() || text[0] < '0' || text[0] > '9')
				return -1;
			int value = 0;
			// Stops at the first character that is not a digit, so "12abc" gives 12. Before each
			// step value is at most 1000000, so the multiplication stays within an int.
			for (char c : text)
			{
				if (c < '0' || c > '9')
					break;
				value = value * 10 + (c - '0');
				if (value > 1000000) // far past any slot; stop before it can overflow
					return value;
			}
			return value;
		}

		/** Adds slot `slot` with the material's first texture (or an empty slot) and marks
		* the slot's replaceable id when the name carries one after ';'. */
		void AddStaticSlotTexture(CKelmXModel& model, int slot, const XFile::Material* material)
		{
			if (slot < CKelmXModel::MAX_REPLACEABLE_TEXTURES)
				model.specialTextures[slot] = -1;
			// A slot without a texture still adds an empty one. The caller numbers its slots from
			// the texture count, so each call has to add exactly one texture or later passes would
			// point at the wrong one.
			if (material == nullptr || material->textures.empty())
			{
				model.AddTextureFile(std::string(), TextureEntity::StaticTexture);
				return;
			}
			const std::string& name = material->textures[0].fileName;
			// "skin.png;2" splits into the file "skin.png" and the rest "2"; without a semicolon
			// the whole name is the file and the rest is empty, which yields id -1.
			const size_t semicolon = name.find(';');
			const std::string fileName = name.substr(0, semicolon);
			const std::string rest = semicolon == std::string::npos ? std::string() : name.substr(semicolon + 1);
			model.AddTextureFile(fileName, TextureEntity::StaticTexture);
			const int id = LeadingReplaceableId(rest);
			// Both slot and id index fixed-size tables. Outside their range the texture stays an
			// ordinary one under its file name.
			if (id < 0 || id >= CKelmXModel::MAX_REPLACEABLE_TEXTURES || slot >= CKelmXModel::MAX_REPLACEABLE_TEXTURES)
				return;
			model.specialTextures[slot] = id;
			model.useReplaceTextures[id] = true;
			model.SetReplaceableTextureFile(id, "Texture/whitedot.png", TextureEntity::StaticTexture);
		}
	}

	XFileStaticModelParser::XFileStaticModelParser(const char* pData, size_t nLength, size_t maxInflatedBytes)
		: XFileParser(pData, nLength, maxInflatedBytes)
	{
	}

	XFileStaticModelParser::~XFileStaticModelParser() = default;

	XFile::Scene* XFileStaticModelParser::ParseKelmXStaticModel()
	{
		m_scene = std::make_unique<XFile::Scene>();
		for (;;)
		{
			const std::string token = GetNextToken();
			if (token.empty())
				break;
			if (token == "KelmXRefSection")
				ParseXRefSection();
			else
				ParseTopLevelObject(token);
		}
		if (m_scene->rootNode)
			FilterHierarchy(m_scene->rootNode.get());
		return GetImportedData(true);
	}

	bool XFileStaticModelParser::ParseXRefSection()
	{
		if (IsBinary())
		{
			ParseUnknownDataObject();
			return true;
		}
		readHeadOfDataObject();
		// The count comes from the file, so it is checked before it decides how much memory the
		// resize takes.
		const uint32_t count = ReadInt();
		// a file name, 16 + 3 + 3 + 3 numbers and a type per object
		CheckCountFits(count, 27, "XRef object");
		m_scene->xrefObjects.resize(count);
		for (XFile::KelmXRefObject& xref : m_scene->xrefObjects)
			ParseDataObjectXRefObject(xref);
		ReadToEndOfDataObject();
		return true;
	}

	bool XFileStaticModelParser::ParseDataObjectXRefObject(XFile::KelmXRefObject& xref)
	{
		// The reads follow the order of the values in the file: name, type, matrix, origin,
		// integers, floats. Reordering them would shift every later value.
		GetNextTokenAsString(xref.fileName);
		xref.type = static_cast<int32_t>(ReadInt());
		for (float& v : xref.localTransform)
			v = ReadFloat();
		xref.origin = ReadVector3();
		for (int32_t& v : xref.intValues)
			v = static_cast<int32_t>(ReadInt());
		for (float& v : xref.floatValues)
			v = ReadFloat();
		TestForSeparator();
		return true;
	}

	LinearColor XFileStaticModelParser::fromARGB(uint32_t argb)
	{
		// The top byte is alpha but goes in last: 0x80FF0000 becomes red 1, green 0, blue 0, alpha
		// 128 / 255, about 0.5.
		return LinearColor(((argb >> 16) & 0xFF) / 255.f, ((argb >> 8) & 0xFF) / 255.f, (argb & 0xFF) / 255.f, ((argb >> 24) & 0xFF) / 255.f);
	}

	CKelmXModel* XFileStaticModelParser::LoadKelmXModelFromScene(const XFile::Scene* pScene)
	{
		// Held by a unique_ptr until the end so that the throws below free the half-built model.
		auto model = std::make_unique<CKelmXModel>(pScene->header);
		// animated with animated bones, so that the one bone and the one animation are written back
		model->flags |= 0x01 | 0x08;
		model->anims.assign(1, ModelAnimation());

		size_t nVertices = 0, nIndices = 0;
		for (const auto& mesh : pScene->globalMeshes)
		{
			nVertices += mesh->positions.size();
			nIndices += 3 * mesh->faces.size();
		}
		if (nVertices > kMaxStaticVertices)
			throw DeadlyImportError("static model has more than 65536 vertices");

		std::vector<ModelVertex> vertices(nVertices);
		// Normals and texture coordinates may be fewer than the positions; vertices without them
		// keep these zeros.
		if (!vertices.empty())
			std::memset(static_cast<void*>(vertices.data()), 0, vertices.size() * sizeof(ModelVertex));
		std::vector<uint16_t> indices;
		indices.reserve(nIndices);
		model->geosets.resize(pScene->globalMeshes.size());
		model->showGeosets.assign(pScene->globalMeshes.size(), true);

		size_t vertexBase = 0;
		uint32_t passStart = 0;
		for (size_t m = 0; m < pScene->globalMeshes.size(); ++m)
		{
			const XFile::Mesh& mesh = *pScene->globalMeshes[m];
			const size_t n = mesh.positions.size();
			for (size_t j = 0; j < n; ++j)
			{
				ModelVertex& v = vertices[vertexBase + j];
				v.pos = mesh.positions[j];
				if (j < mesh.normals.size())
					v.normal = mesh.normals[j];
				if (j < mesh.textureCoords[0].size())
				{
					v.texcoords[0] = mesh.textureCoords[0][j].x;
					v.texcoords[1] = mesh.textureCoords[0][j].y;
				}
			}
			for (const XFile::Face& face : mesh.faces)
				for (uint16_t index : face.indices)
				{
					// Tested against this mesh's own count, before the offset is added. With 100
					// vertices in earlier meshes, index 5 becomes 105. As the total is at most
					// 65536, the sum is at most 65535 and the cast loses nothing.
					if (index >= n)
						throw DeadlyImportError("static model face names a vertex past its mesh");
					indices.push_back(static_cast<uint16_t>(vertexBase + index));
				}
			ModelGeoset& geoset = model->geosets[m];
			geoset.vcount = static_cast<uint16_t>(mesh.faces.size());
			geoset.icount = static_cast<uint16_t>(3 * mesh.faces.size());
			vertexBase += n;

			// Without face materials the mesh gets no pass, but its indices are in the shared
			// list, so the next mesh's passes have to start after them.
			if (mesh.faceMaterials.empty())
			{
				passStart += static_cast<uint32_t>(3 * mesh.faces.size());
				continue;
			}
			// One slot per material; a run longer than a pass can count is split
			// into several passes on the same slot.
			const size_t nMaterials = mesh.materials.size();
			const int firstSlot = model->GetTextureCount();
			const size_t nFaces = mesh.faces.size();
			size_t face = 0;
			// Slots follow the order of the runs, not the material numbers. Face materials 1, 1, 0
			// with two materials give the first slot material 1 and 6 indices from passStart, and
			// the second slot material 0 and the next 3.
			uint32_t current = mesh.faceMaterials[0];
			for (size_t w = 0; w < nMaterials; ++w)
			{
				size_t run = 0;
				while (face + run < nFaces && face + run < mesh.faceMaterials.size() && mesh.faceMaterials[face + run] == current)
					++run;
				const size_t after = face + run;
				const uint32_t next = after < mesh.faceMaterials.size() ? mesh.faceMaterials[after] : current;
				const int slot = firstSlot + static_cast<int>(w);
				size_t left = run;
				do
				{
					// 0xFFFF / 3 is 21845 triangles, or 65535 indices, the most a 16-bit count
					// holds in whole triangles. A run of 30000 faces becomes passes of 21845 and
					// 8155. An empty run still gets one pass of zero indices.
					const size_t part = std::min<size_t>(left, 0xFFFF / 3);
					ModelRenderPass pass;
					pass.SetStartIndex(passStart);
					pass.indexCount = static_cast<uint16_t>(3 * part);
					pass.tex = static_cast<uint32_t>(slot);
					pass.texanim = -1;
					pass.color = -1;
					pass.opacity = -1;
					pass.geoset = static_cast<int32_t>(m);
					pass.renderstateBitWise = ModelRenderPass::RS_CULL_BACK | ModelRenderPass::RS_RIGID;
					model->passes.push_back(pass);
					passStart += static_cast<uint32_t>(3 * part);
					left -= part;
				} while (left > 0);
				AddStaticSlotTexture(*model, slot, current < nMaterials ? &mesh.materials[current] : nullptr);
				face = after;
				current = next;
			}
			// faces past the runs of the materials belong to no pass
			passStart += static_cast<uint32_t>(3 * (nFaces - std::min(face, nFaces)));
		}
		model->initVertices(static_cast<int>(vertices.size()), vertices.data());
		model->initIndices(static_cast<int>(indices.size()), indices.data());

		Bone bone;
		bone.parentIndex = -1;
		bone.pivot = Vector3(0.f, 0.f, 0.f);
		bone.usesPivot = true;
		bone.SetStaticTransform(Matrix4::IDENTITY);
		model->bones.assign(1, bone);
		model->calcBones();
		return model.release();
	}
}
