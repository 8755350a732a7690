/*
 * Converts an imported assimp scene into the engine's model: materials become render passes and
 * texture slots, nodes become bones, and meshes become vertices, 16-bit indices and geosets.
 * Bones, vertices, textures and opacity tracks gather in parser members, while passes and geosets
 * go straight into the model. Materials have to be processed before nodes, since a mesh finds its
 * render pass by material index. FillKelmXModelData then copies the gathered data into the model,
 * after which the scaling and post-processing steps can work on the model's bones. Passes are
 * sorted at the very end, because sorting breaks the match between pass and material index.
 */
#include "model/fbx/FBXParser.h"

#include "assets/TextureEntity.h"
#include "io/KelmFile.h"
#include "math/Color.h"
#include "math/NumberCast.h"
#include "model/fbx/FbxAssimp.h"
#include "model/fbx/FbxLinkScanner.h"
#include "util/Logger.h"

#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KelmEngine
{
	namespace
	{
		// Hands over the elements column by column, so the translation that assimp keeps in a4,
		// b4, c4 lands in the last row. That suits the engine's vector-on-the-left products, such
		// as v.pos * matrix.
		Matrix4 TransposedMatrix(const aiMatrix4x4& m)
		{
			return Matrix4(m.a1, m.b1, m.c1, m.d1, m.a2, m.b2, m.c2, m.d2, m.a3, m.b3, m.c3, m.d3, m.a4, m.b4, m.c4, m.d4);
		}

		uint32_t PackColor(const aiColor4D& c)
		{
			return (uint32_t)LinearColor(c.r, c.g, c.b, c.a);
		}

		/** weight × 255 truncated, with weights outside 0..1 (NaN too) clamped first. */
		int WeightByte(float w)
		{
			// Negated on purpose: every comparison with NaN is false, so testing w <= 0 would let
			// NaN through to the cast.
			if (!(w > 0.f))
				return 0;
			if (w >= 1.f)
				return 255;
			// Truncation loses a little: 0.5 gives 127.5 and so 127, and two such halves add up to
			// 254 instead of 255. ApplySkin has a correction for that sum.
			return KelmEngine::SaturatingCast<int>(w * 255.f);
		}

		// 21845 triangles have 65535 indices, the largest count that fits the 16-bit icount and
		// indexCount fields.
		constexpr int kMaxFacesPerChunk = 21845;
		// Upper bound on the rounds of the chunk loop for one mesh, and so on the geosets it can
		// add.
		constexpr int kMaxChunks = 99;
	}

	std::string FBXParser::RememberEmbedded(const std::string& key, std::string bytes)
	{
		// The first bytes stored under a key win; a repeat leaves them untouched. The returned key
		// serves as the texture's file name, by which FillKelmXModelData finds the bytes again.
		if (m_embedded.find(key) == m_embedded.end())
			m_embedded.emplace(key, EmbeddedTexture{std::move(bytes)});
		return key;
	}

	// ---- materials --------------------------------------------------------

	void FBXParser::ParseMaterialByName(const std::string& name, FBXMaterial& out)
	{
		// Reads markers from the end of the name backwards, each being a letter with up to four
		// digits after it and an underscore before it. "wood_a_r12" first yields r with 12, then
		// a; the next letter, d, follows an o, so the scan stops. A marker at the very start of
		// the name needs no underscore.
		int pos = (int)name.size() - 1;
		while (pos >= 0)
		{
			int number = -1;
			int digits = 0;
			int scale = 1;
			// At most four digits belong to a marker. In "_c12345" the scan takes 2345, then sees
			// 1 where the letter should be, with c instead of an underscore before it, and gives
			// up.
			while (pos >= 0 && digits < 4 && name[pos] >= '0' && name[pos] <= '9')
			{
				// Digits arrive lowest first, so each is weighted by a growing power of ten. The
				// number stays -1 when there are no digits, which keeps "_c" distinct from "_c0".
				number = (number < 0 ? 0 : number) + (name[pos] - '0') * scale;
				scale *= 10;
				++digits;
				--pos;
			}
			if (pos < 0)
				return; // digits reach the start of the name
			const char letter = name[pos];
			const bool first = pos == 0;
			if (!first && name[pos - 1] != '_')
				return;
			switch (letter)
			{
			case 'a': out.noPhysics = true; break;
			case 'b': out.alphaBlend = true; break;
			case 'c':
				if (number >= 0)
					out.categoryId = number;
				break;
			case 'd': out.additive = true; break;
			case 'l':
				// Unlike the category, an order of 0 is ignored and the default stays.
				if (number > 0)
					out.order = number;
				break;
			case 'p': out.forcePhysics = true; break;
			// A bare r means id 2. Ids can reach 9999 here, so code that indexes tables with them
			// has to check the range.
			case 'r': out.replaceableTextureId = number >= 0 ? number : 2; break;
			case 't': out.noDepthWrite = true; break;
			case 'u': out.unlit = true; break;
			default: break;
			}
			if (first)
				return;
			// Steps over the letter and its underscore to the last character of the preceding
			// part. An unknown letter is skipped in the same way and does not end the scan.
			pos -= 2;
		}
	}

	// Looks for the texture inside the scene first, then at the candidate path, then by a search
	// that depends on how the canonical path begins. The result is never empty on the file route,
	// because a failed search gives the white dot texture.
	std::string FBXParser::ResolveTexturePath(const aiScene& scene, const std::string& given, bool* embedded)
	{
		*embedded = false;
		// a glTF image's uri is a URI reference; an embedded one ("*0") has no escapes
		std::string raw = given;
		// A reference that cannot be decoded leaves an empty name, so the undecoded text is never
		// used as a path.
		if (m_uriNames && !FbxDecodeUriPath(given, raw))
			raw.clear();
		const std::string candidate = GetTexturePath(raw);
		std::string bytes;
		if (FbxFindEmbeddedTexture(scene, raw, &bytes, false))
		{
			*embedded = true;
			return RememberEmbedded(EmbeddedKey(candidate), std::move(bytes));
		}
		std::string found;
		std::string canonical;
		CKelmFile::ToCanonicalFilePath(canonical, raw, false);
		auto exists = [](const std::string& p) { return !p.empty() && CKelmFile::DoesFileExist(p.c_str(), true, false); };
		if (exists(candidate))
			found = candidate;
		else if (!canonical.empty() && canonical[0] != '/' && canonical[0] != '.')
		{
			if (exists(canonical))
				found = canonical;
		}
		else if (canonical.size() >= 3 && canonical[1] == '.' && canonical[2] == '/')
		{
			// Each leading "../" climbs one level from the candidate path. "../../tex/a.png" gives
			// levels 2 and rest 6, so "tex/a.png" is appended to the directory two levels up. As
			// rest grows only after a match, it cannot pass the end of the string, where compare
			// would throw.
			int levels = 1;
			size_t rest = 3;
			while (canonical.compare(rest, 3, "../") == 0)
			{
				++levels;
				rest += 3;
			}
			const std::string path = CKelmFile::GetParentDirectoryFromPath(candidate, levels) + canonical.substr(rest);
			if (exists(path))
				found = path;
		}
		else
		{
			// A rooted path often comes from another machine, so leading directories are dropped
			// until the remainder exists here. "/home/art/Texture/a.png" first loses its slash,
			// then "home/", and is tested from "art/Texture/a.png" down to "a.png".
			std::string tail = canonical;
			int dropped = 0;
			while (found.empty())
			{
				const size_t slash = tail.find('/');
				if (slash == std::string::npos)
					break;
				if (slash == 2 && tail[0] == '.')
				{
					// A run of "../" is removed in one go, so no half-stripped relative path is
					// tested.
					while (true)
					{
						const size_t s = tail.find('/');
						if (s != 2 || tail[0] != '.')
							break;
						tail.erase(0, 3);
						++dropped;
					}
				}
				else
				{
					tail.erase(0, slash + 1);
					++dropped;
				}
				// The first drop only takes off the leading slash of a rooted path, so testing
				// starts with the second.
				if (dropped >= 2 && exists(tail))
					found = tail;
			}
		}
		if (found.empty())
		{
			CLogger::GetSingleton().WriteFormated("warn: FBX texture %s not exist\n", candidate.c_str());
			return "Texture/whitedot.png";
		}
		const std::string& root = CKelmFile::GetCurDirectory(0);
		// Makes a path under the current directory relative to it: with "/game/" as root,
		// "/game/Texture/a.png" becomes "Texture/a.png". The size test keeps a path equal to the
		// root from becoming empty.
		if (!found.empty() && found[0] == '/' && found.size() > root.size() && !root.empty() && found.compare(0, root.size(), root) == 0)
			found.erase(0, root.size());
		return found;
	}

	void FBXParser::ProcessFBXMaterial(const aiScene& scene, unsigned int index, CKelmXModel& model)
	{
		const aiMaterial* material = scene.mMaterials[index];
		// The -1 values mean "not linked". For geoset this matters later: ProcessFBXMesh takes a
		// negative value as a sign that the pass is still free.
		ModelRenderPass pass{};
		pass.texanim = -1;
		pass.color = -1;
		pass.opacity = -1;
		pass.geoset = -1;
		if (material == nullptr)
		{
			// A null material still adds a pass, because meshes use their material index as the
			// pass index and a gap would shift all later ones.
			model.passes.push_back(pass);
			return;
		}
		const std::string name = FbxMaterialName(*material);
		const std::string raw = FbxMaterialTexturePath(*material);
		std::string textureFile;
		bool embedded = false;
		if (!raw.empty())
			textureFile = ResolveTexturePath(scene, raw, &embedded);
		// One material with a texture is enough to clear this for the whole model. A texture that
		// was not found counts too, since its path resolves to the white dot.
		if (!textureFile.empty())
			m_untextured = false;
		FBXMaterial record;
		ParseMaterialByName(name, record);
		aiString opacityPath;
		const bool hasOpacityTexture =
			aiGetMaterialTexture(material, aiTextureType_OPACITY, 0, &opacityPath, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) == AI_SUCCESS;
		// The additive marker wins over everything and gives 3. Otherwise blending needs both a
		// texture file and an opacity texture: 2 with the alpha marker, 1 without. The alpha
		// marker alone leaves the pass at 0.
		int blend = 0;
		if (record.additive)
			blend = 3;
		else if (!textureFile.empty() && hasOpacityTexture)
			blend = record.alphaBlend ? 2 : 1;
		float opacity = 1.f;
		// Goes in as the room available and comes back as the number of floats read, hence the
		// check for 1 afterwards.
		unsigned int count = 1;
		if (aiGetMaterialFloatArray(material, AI_MATKEY_OPACITY, &opacity, &count) == AI_SUCCESS && count == 1
			&& std::fabs(opacity - 1.f) > 1.1920929e-07f)
		{
			// An opacity that differs from 1 becomes a track with a single key at time 0. Fully
			// opaque materials get none and keep pass.opacity at -1.
			AnimatedShort track;
			track.interpolationType = 0;
			track.globalSequence = -1;
			track.isUsed = false;
			track.animRanges.assign(1, AnimRange(0, 0));
			track.keyTimes.assign(1, 0);
			track.keyValues.assign(1, opacity);
			track.inTangents.assign(1, 0.f);
			track.outTangents.assign(1, 0.f);
			m_transparency.push_back(track);
			// Index into m_transparency. AddTransparency copies that list unchanged, so the index
			// holds for the model as well.
			pass.opacity = (int16_t)(m_transparency.size() - 1);
		}
		if (m_untextured)
			textureFile = "Texture/whitedot.png";
		record.fileName = textureFile;
		int slot = -1;
		// Texture slots are shared. Ids 0 to 31 match by id first, whatever the file name; the
		// name is compared only if that finds nothing.
		if (record.replaceableTextureId >= 0 && record.replaceableTextureId <= 31)
		{
			for (size_t i = 0; i < m_textures.size() && slot < 0; ++i)
			{
				if (m_textures[i].replaceableTextureId == record.replaceableTextureId)
					slot = (int)i;
			}
		}
		for (size_t i = 0; i < m_textures.size() && slot < 0; ++i)
		{
			if (m_textures[i].fileName == record.fileName)
				slot = (int)i;
		}
		if (slot < 0)
		{
			m_textures.push_back(record);
			slot = (int)m_textures.size() - 1;
		}
		pass.tex = (uint32_t)slot;
		pass.SetCategoryId(record.categoryId);
		pass.blendmode = (int16_t)blend;
		pass.order = record.order;
		// Only the unblended mode asks for back-face culling.
		if (blend == 0)
			pass.renderstateBitWise |= ModelRenderPass::RS_CULL_BACK;
		if (record.unlit)
			pass.renderstateBitWise |= ModelRenderPass::RS_UNLIT;
		if (record.noDepthWrite)
			pass.renderstateBitWise |= ModelRenderPass::RS_ZWRITE_OFF;
		if (record.noPhysics)
			pass.renderstateBitWise |= ModelRenderPass::RS_NO_PHYSICS;
		if (record.forcePhysics)
			pass.renderstateBitWise |= ModelRenderPass::RS_FORCE_PHYSICS;
		ParseUVAnimation(pass, *material, model);
		// The model stores a copy, so changes to the local pass have to be made before this point.
		model.passes.push_back(pass);
		ParseParticleEmitter(*material, model, name, slot);
	}

	// ---- bones, nodes and meshes ---------------------------------------------

	int FBXParser::CreateGetBoneIndex(const std::string& name)
	{
		// Bones are identified by name alone. A skin may name a bone before its node is visited;
		// the bone is then created here and the node later fills in its transform and parent.
		auto found = m_boneNames.find(name);
		if (found != m_boneNames.end())
			return found->second;
		// Bones are only ever appended here, so an index handed out stays valid while parsing
		// continues.
		const int index = (int)m_bones.size();
		m_bones.emplace_back();
		Bone& bone = m_bones.back();
		bone.boneIndex = index;
		bone.SetName(name);
		bone.AutoSetBoneInfoFromName();
		if (bone.boneID <= 0)
			bone.flags = Bone::BONE_TRANSFORM_NODE;
		m_boneNames.emplace(name, index);
		return index;
	}

	void FBXParser::ProcessFBXBoneNodes(const aiScene& scene, const aiNode* root, int parentIndex, CKelmXModel& model)
	{
		// depth first, children in order, with an explicit stack: a file's node depth is not
		// bounded by the call stack
		std::vector<std::pair<const aiNode*, int>> stack;
		stack.emplace_back(root, parentIndex);
		size_t visited = 0;
		while (!stack.empty())
		{
			const aiNode* node = stack.back().first;
			const int parent = stack.back().second;
			stack.pop_back();
			if (node == nullptr)
				continue;
			// Bounds the work for huge trees; nodes still on the stack are then left without
			// processing.
			if (++visited > FbxLinkScanner::kMaxNodes)
			{
				WarnOnce("node tree has more than 100000 nodes; the rest is dropped");
				break;
			}
			const std::string nodeName(node->mName.C_Str(), node->mName.length);
			const int i = CreateGetBoneIndex(nodeName);
			{
				// The reference lives only in this block, because ProcessFBXMesh further down can
				// append to m_bones. If two nodes share a name they share the bone, and the one
				// visited last sets its transform and parent.
				Bone& bone = m_bones[i];
				bone.staticTransform = TransposedMatrix(node->mTransformation);
				if (!bone.IsAnimated())
					bone.flags |= Bone::BONE_STATIC_TRANSFORM;
				bone.parentIndex = parent;
			}
			// Hides just the meshes of this node. Its bone already exists and its children are
			// still visited.
			bool shown = true;
			const aiMetadata* meta = node->mMetaData;
			if (meta != nullptr && meta->mNumProperties > 0 && meta->mKeys != nullptr && meta->mValues != nullptr)
			{
				for (unsigned int k = 0; k < meta->mNumProperties; ++k)
				{
					const std::string key(meta->mKeys[k].C_Str(), meta->mKeys[k].length);
					const aiMetadataEntry& value = meta->mValues[k];
					if (key == "Show")
					{
						if (value.mData != nullptr)
							shown = (*static_cast<const uint8_t*>(value.mData) & 1) != 0;
					}
					else if (key.find("ps_material") != std::string::npos && value.mType == AI_AISTRING && value.mData != nullptr)
					{
						const aiString* text = static_cast<const aiString*>(value.mData);
						// Ties an emitter to this node's bone. Only emitters already in
						// m_particles can match, and an unmatched one later follows bone 0.
						auto ps = m_particles.find(std::string(text->C_Str(), text->length));
						if (ps != m_particles.end())
							ps->second.parentBone = i;
					}
				}
			}
			if (shown && node->mMeshes != nullptr)
			{
				for (unsigned int m = 0; m < node->mNumMeshes; ++m)
				{
					const unsigned int meshIndex = node->mMeshes[m];
					if (scene.mMeshes == nullptr || meshIndex >= scene.mNumMeshes || scene.mMeshes[meshIndex] == nullptr)
					{
						WarnOnce("a node names a mesh out of range; dropped");
						continue;
					}
					ProcessFBXMesh(scene, *scene.mMeshes[meshIndex], *node, model);
				}
			}
			if (node->mChildren != nullptr)
			{
				// Pushed last to first, so that the first child is popped next. The decrement
				// inside the condition also makes a count of zero work with an unsigned counter.
				for (unsigned int c = node->mNumChildren; c-- > 0;)
					stack.emplace_back(node->mChildren[c], i);
			}
		}
	}

	void FBXParser::ProcessFBXMesh(const aiScene& scene, const aiMesh& mesh, const aiNode& node, CKelmXModel& model)
	{
		const std::string nodeName(node.mName.C_Str(), node.mName.length);
		const int nodeBone = CreateGetBoneIndex(nodeName);
		const unsigned int nVertices = mesh.mVertices != nullptr ? mesh.mNumVertices : 0;
		// A node named "aabb" supplies the bounding box and is not drawn: it adds no vertices or
		// geosets.
		if (nodeName == "aabb")
		{
			ResetAABB();
			// Off while the box is measured, then on, which tells PostProcessKelmXModelData to
			// carry this box through the "aabb" bone.
			m_fixedExtents = false;
			for (unsigned int v = 0; v < nVertices; ++v)
				CalculateMinMax(Vector3(mesh.mVertices[v].x, mesh.mVertices[v].y, mesh.mVertices[v].z));
			m_fixedExtents = true;
			if (mesh.mBones != nullptr)
			{
				for (unsigned int b = 0; b < mesh.mNumBones; ++b)
				{
					if (mesh.mBones[b] == nullptr)
						continue;
					const int j = CreateGetBoneIndex(std::string(mesh.mBones[b]->mName.C_Str(), mesh.mBones[b]->mName.length));
					Bone& bone = m_bones[j];
					bone.flags &= ~(uint32_t)Bone::BONE_TRANSFORM_NODE;
					bone.SetOffsetMatrix(TransposedMatrix(mesh.mBones[b]->mOffsetMatrix));
					// The offset matrix leads from mesh space to bone space, so the translation of
					// its inverse is the bone's rest position in the mesh. An offset that only
					// moves by (0, -5, 0) gives the pivot (0, 5, 0).
					bone.pivot = bone.offsetMatrix.inverse().getTrans();
				}
			}
			return;
		}
		// Depends on the passes being in material order. Copies made for further geosets go to the
		// end, so they do not disturb that order.
		if (scene.mMaterials == nullptr || mesh.mMaterialIndex >= scene.mNumMaterials || mesh.mMaterialIndex >= model.passes.size()
			|| scene.mMaterials[mesh.mMaterialIndex] == nullptr)
		{
			WarnOnce("a mesh whose material has no render pass is skipped");
			return;
		}
		const aiMaterial& material = *scene.mMaterials[mesh.mMaterialIndex];
		const bool textured = !FbxMaterialTexturePath(material).empty();
		aiColor4D diffuse(0.f, 0.f, 0.f, 0.f);
		uint32_t meshColor = Color::White;
		Vector3 geosetColor(1.f, 1.f, 1.f);
		// Without a texture the diffuse colour is put into the vertices, or black if it cannot be
		// read. Alpha is fixed at 1, as the material's opacity travels with the pass.
		if (!textured)
		{
			if (aiGetMaterialColor(&material, AI_MATKEY_COLOR_DIFFUSE, &diffuse) != AI_SUCCESS)
				diffuse = aiColor4D(0.f, 0.f, 0.f, 0.f);
			meshColor = (uint32_t)LinearColor(diffuse.r, diffuse.g, diffuse.b, 1.f);
			geosetColor = Vector3(diffuse.r, diffuse.g, diffuse.b);
		}
		// Position of this mesh's first vertex in the shared array; face and weight indices are
		// relative to it.
		const size_t V = m_vertices.size();
		m_vertices.reserve(V + nVertices);
		for (unsigned int v = 0; v < nVertices; ++v)
		{
			// Weights start at zero, which ApplySkin reads as a free slot.
			ModelVertex mv{};
			mv.pos = Vector3(mesh.mVertices[v].x, mesh.mVertices[v].y, mesh.mVertices[v].z);
			mv.bones[0] = (uint8_t)(nodeBone & 0xFF);
			if (mesh.mNormals != nullptr)
				mv.normal = Vector3(mesh.mNormals[v].x, mesh.mNormals[v].y, mesh.mNormals[v].z);
			if (mesh.mTextureCoords[0] != nullptr)
			{
				mv.texcoords[0] = mesh.mTextureCoords[0][v].x;
				mv.texcoords[1] = mesh.mTextureCoords[0][v].y;
			}
			mv.color0 = meshColor;
			if (mesh.mColors[0] != nullptr)
			{
				mv.color0 = PackColor(mesh.mColors[0][v]);
				if (mesh.mColors[1] != nullptr)
					mv.color1 = PackColor(mesh.mColors[1][v]);
			}
			m_vertices.push_back(mv);
			CalculateMinMax(mv.pos);
		}
		if (mesh.mColors[0] != nullptr && nVertices > 0)
		{
			// The geoset has a single colour, taken from the mesh's last vertex.
			const aiColor4D& last = mesh.mColors[0][nVertices - 1];
			geosetColor = Vector3(last.r, last.g, last.b);
		}

		// triangles whose indices name vertices of the mesh; others are dropped
		std::vector<const aiFace*> faces;
		faces.reserve(mesh.mNumFaces);
		bool badFace = false;
		if (mesh.mFaces != nullptr)
		{
			for (unsigned int f = 0; f < mesh.mNumFaces; ++f)
			{
				const aiFace& face = mesh.mFaces[f];
				// Points, lines and larger polygons are passed over without a warning.
				if (face.mNumIndices != 3 || face.mIndices == nullptr)
					continue;
				if (face.mIndices[0] >= nVertices || face.mIndices[1] >= nVertices || face.mIndices[2] >= nVertices)
				{
					badFace = true;
					continue;
				}
				faces.push_back(&face);
			}
		}
		if (badFace)
			WarnOnce("faces naming vertices out of range are dropped");

		const int geosetId = GetGeosetIdFromMeshName(nodeName);
		size_t remaining = faces.size();
		size_t cursor = 0;
		int chunk = 0;
		size_t istart = m_indices.size();
		// Cuts the mesh into chunks that 16-bit indices can address, each with its own geoset and
		// pass.
		while (remaining > 0 && chunk < kMaxChunks)
		{
			const size_t limit = std::min<size_t>(remaining, kMaxFacesPerChunk);
			// every chunk keeps its indices within 16 bits of its own first vertex
			unsigned int lo = UINT32_MAX, hi = 0;
			size_t taken = 0;
			while (taken < limit)
			{
				const aiFace& face = *faces[cursor + taken];
				unsigned int newLo = lo, newHi = hi;
				for (int k = 0; k < 3; ++k)
				{
					newLo = std::min(newLo, face.mIndices[k]);
					newHi = std::max(newHi, face.mIndices[k]);
				}
				// Tested before lo and hi are updated, so they describe accepted faces only. With
				// lo at 10, a face reaching vertex 70000 spans 69990 and ends the chunk; it then
				// opens the next one with a lo of its own.
				if (newHi - newLo >= 65536)
					break;
				lo = newLo;
				hi = newHi;
				++taken;
			}
			// Happens when the first face alone spans 65536 vertices or more. It is skipped, and
			// moving on is what keeps the loop from standing still.
			if (taken == 0)
			{
				--remaining;
				++cursor;
				++chunk;
				continue;
			}
			// Indices are stored relative to lo and the base makes up for it. With V = 1000 and lo
			// = 70000, vertex 70005 is stored as 5 on a base of 71000.
			const size_t base = V + lo;
			for (size_t f = 0; f < taken; ++f)
			{
				const aiFace& face = *faces[cursor + f];
				for (int k = 0; k < 3; ++k)
					m_indices.push_back((uint16_t)(face.mIndices[k] - lo));
			}
			ModelGeoset geoset;
			geoset.id = (uint16_t)geosetId;
			geoset.vstart = (uint16_t)base;
			// Passes the full 32-bit start, of which vstart holds just the low 16 bits.
			geoset.SetVertexStart((uint32_t)base);
			geoset.vcount = (uint16_t)nVertices;
			geoset.istart = (uint16_t)istart;
			geoset.icount = (uint16_t)(3 * taken);
			geoset.v = geosetColor;
			model.geosets.push_back(geoset);
			size_t passIndex = mesh.mMaterialIndex;
			// The first geoset of a material takes the material's own pass. Later chunks, and
			// other meshes with the same material, get a copy, since a pass can name only one
			// geoset.
			if (model.passes[passIndex].geoset >= 0)
			{
				ModelRenderPass copy = model.passes[passIndex];
				model.passes.push_back(copy);
				passIndex = model.passes.size() - 1;
			}
			// Taken after the push_back above, which may move the passes and leave an earlier
			// reference dangling.
			ModelRenderPass& pass = model.passes[passIndex];
			pass.indexCount = (uint16_t)(3 * taken);
			pass.SetStartIndex((uint32_t)istart);
			pass.geoset = (int32_t)model.geosets.size() - 1;
			remaining -= taken;
			cursor += taken;
			istart += 3 * taken;
			++chunk;
		}

		if (mesh.mBones != nullptr && mesh.mNumBones > 0)
		{
			m_skinned = true;
			// Needs at least two bones. FillKelmXModelData checks this bit when it decides whether
			// a skinned model without animations gets a default one.
			if ((model.flags & 0x01) == 0 && mesh.mNumBones >= 2)
				model.flags |= 0x01;
			ApplySkin(mesh, V);
		}
		// a vertex no bone weighs follows its node's bone fully; skinning of an animated model
		// would otherwise draw it at the origin
		for (size_t v = V; v < m_vertices.size(); ++v)
		{
			ModelVertex& mv = m_vertices[v];
			if (mv.weights[0] == 0 && mv.weights[1] == 0 && mv.weights[2] == 0 && mv.weights[3] == 0)
			{
				mv.weights[0] = 255;
				mv.bones[0] = (uint8_t)(nodeBone & 0xFF);
			}
		}
	}

	void FBXParser::ApplySkin(const aiMesh& mesh, size_t firstVertex)
	{
		// Expects the mesh's vertices to be in m_vertices already, starting at firstVertex.
		const unsigned int nVertices = mesh.mVertices != nullptr ? mesh.mNumVertices : 0;
		bool badWeight = false;
		for (unsigned int b = 0; b < mesh.mNumBones; ++b)
		{
			const aiBone* source = mesh.mBones[b];
			if (source == nullptr)
				continue;
			const int j = CreateGetBoneIndex(std::string(source->mName.C_Str(), source->mName.length));
			{
				Bone& bone = m_bones[j];
				// the key tracks hold node-local transforms: an offset-matrix bone applies them
				// without turning about its pivot
				bone.flags &= ~(uint32_t)Bone::BONE_TRANSFORM_NODE;
				bone.SetOffsetMatrix(TransposedMatrix(source->mOffsetMatrix));
				bone.pivot = bone.offsetMatrix.inverse().getTrans();
			}
			if (source->mWeights == nullptr)
				continue;
			for (unsigned int w = 0; w < source->mNumWeights; ++w)
			{
				const aiVertexWeight& weight = source->mWeights[w];
				if (weight.mVertexId >= nVertices)
				{
					badWeight = true;
					continue;
				}
				const size_t target = firstVertex + weight.mVertexId;
				ModelVertex& v = m_vertices[target];
				const int W = WeightByte(weight.mWeight);
				int slot = -1;
				// Slots fill from the front, so the used weights have no gaps. A weight that
				// truncates to 0 leaves its slot free for the next bone.
				for (int k = 0; k < 4; ++k)
				{
					if (v.weights[k] == 0)
					{
						slot = k;
						break;
					}
				}
				if (slot >= 0)
				{
					// Makes up for truncation when the earlier slots add up to 254. Weights 0.5,
					// 0.5 and 0.001 give 127, 127 and 0; the last is raised to 1 and the total is
					// 255.
					int sum = 0;
					for (int k = 0; k < slot; ++k)
						sum += v.weights[k];
					// the rounding nudge must not wrap a full weight to 0
					v.weights[slot] = (uint8_t)std::min(255, (slot > 0 && sum == 254) ? W + 1 : W);
					v.bones[slot] = (uint8_t)(j & 0xFF);
				}
				else
				{
					CLogger::GetSingleton().WriteFormated("warn: %s vertex %d has more than 4 bones affecting it. overwrite the smallest one\n",
						m_modelInfo.m_fileName.c_str(), (int)target);
					int smallest = 0;
					for (int k = 1; k < 4; ++k)
					{
						// On a tie the later slot is chosen: 100, 60, 40, 40 picks slot 3.
						if (v.weights[k] <= v.weights[smallest])
							smallest = k;
					}
					v.weights[smallest] = (uint8_t)W;
					v.bones[smallest] = (uint8_t)(j & 0xFF);
				}
			}
		}
		if (badWeight)
			WarnOnce("bone weights naming vertices out of range are dropped");
	}

	int GetGeosetIdFromMeshName(const std::string& name)
	{
		// The id is category * 100 + number. "12_3" gives 1203, "12" gives 1200, "Gloves_2" gives
		// 402, and "body_7", which has no known keyword, gives 7.
		if (name.empty())
			return 0;
		// Collects the digits and skips other characters, so "2b3" reads as 23. Stopping above
		// 100000000 keeps n at 1000000009 or less, within an int.
		auto digitsOf = [](const std::string& text) {
			int n = 0;
			for (char c : text)
			{
				if (c >= '0' && c <= '9')
					n = n * 10 + (c - '0');
				if (n > 100000000)
					break;
			}
			return n;
		};
		if (name[0] >= '0' && name[0] <= '9')
		{
			int category = 0;
			size_t i = 0;
			while (i < name.size() && name[i] >= '0' && name[i] <= '9')
			{
				if (category < 100000000)
					category = category * 10 + (name[i] - '0');
				++i;
			}
			if (i == name.size())
				return category * 100;
			// Digits followed by anything but an underscore, as in "12a", give id 0.
			if (name[i] != '_')
				return 0;
			return category * 100 + digitsOf(name.substr(i + 1));
		}
		const size_t underscore = name.find('_');
		std::string prefix = name.substr(0, underscore);
		for (char& c : prefix)
		{
			if (c >= 'A' && c <= 'Z')
				c = (char)(c - 'A' + 'a');
		}
		int number = underscore == std::string::npos ? 0 : digitsOf(name.substr(underscore + 1));
		static const struct
		{
			const char* keyword;
			int category;
		} kKeywords[] = {{"hair", 0}, {"facialhair", 1}, {"eyeaddon", 2}, {"head", 3}, {"gloves", 4}, {"hand", 4}, {"boots", 5}, {"ears", 7},
			{"armsleeves", 8}, {"sleeves", 8}, {"shirt", 8}, {"pants", 9}, {"wings", 10}, {"tabard", 12}, {"robe", 13}, {"skirt", 14},
			{"cape", 15}};
		for (const auto& k : kKeywords)
		{
			// A keyword without a number, or with 0, counts as number 1: "hair" and "hair_0" both
			// give 1.
			if (prefix == k.keyword)
				return k.category * 100 + (number == 0 ? 1 : number);
		}
		return number;
	}

	// ---- assembly -------------------------------------------------------------

	void FBXParser::FillKelmXModelData(CKelmXModel& model)
	{
		model.SetBoundingBox(m_minExtent, m_maxExtent);
		model.neck_yaw_axis = m_modelInfo.m_neckYawAxis;
		model.neck_pitch_axis = m_modelInfo.m_neckPitchAxis;
		// Remembered because the list is cleared below, while the animation check further down
		// still needs the answer.
		const bool hadTexAnims = !m_texAnims.empty();
		if (hadTexAnims)
		{
			model.flags |= 0x04;
			model.texAnims = m_texAnims;
			m_texAnims.clear();
		}
		if (!m_bones.empty())
		{
			model.bones.assign(m_bones.size(), Bone());
			for (size_t i = 0; i < m_bones.size(); ++i)
			{
				// Done before the copy, so the model receives the reduced tracks.
				m_bones[i].RemoveRedundentKeys();
				model.bones[i] = m_bones[i];
				const int id = m_bones[i].boneID;
				if (id > 0)
				{
					// The bone itself is kept when its id is past the table; it just has no lookup
					// entry.
					if (id < CKelmXModel::MAX_BONE_ID)
						model.boneLookup[id] = (int32_t)i;
				}
				else if (m_bones[i].IsAttachment())
				{
					// ids past the attachment table are dropped (NewAttachment refuses them)
					model.NewAttachment(true, m_bones[i].GetAttachmentId(), (int)i, Vector3(0.f, 0.f, 0.f));
				}
			}
		}
		const bool hadParticles = !m_particles.empty();
		if (hadParticles)
		{
			for (auto& entry : m_particles)
			{
				// Ownership moves from the parser to the model's list, so the parser's entries are
				// empty shells until cleared.
				std::unique_ptr<ParticleSystem> ps = std::move(entry.second.system);
				// an emitter no node names follows bone 0
				const int parent = entry.second.parentBone;
				ps->parent = (parent >= 0 && parent < (int)model.bones.size()) ? parent : 0;
				ps->model = &model;
				ps->CreateEmitter(entry.second.emitterKind == 2 ? 2 : 1);
				model.particleSystems.push_back(std::move(ps));
			}
			m_particles.clear();
		}
		// Supplies a default animation, so that texture animations and particles, or a skin
		// without key tracks, do not end in the branch that clears the animations.
		if ((m_skinned && (model.flags & 0x01) != 0 && m_anims.empty()) || hadTexAnims || hadParticles)
			m_anims.push_back(ModelAnimation());
		if (m_anims.empty() || m_bones.empty())
		{
			// Clears bits 0x01 and 0x08 together, whereas the texture animation bit 0x04 stays.
			model.flags &= (uint8_t)~0x09;
			model.anims.clear();
		}
		else
		{
			model.anims = m_anims;
			model.flags |= 0x09;
		}
		for (size_t i = 0; i < m_textures.size(); ++i)
		{
			const FBXMaterial& t = m_textures[i];
			// A texture found by its key is loaded from memory; one with no entry or no bytes goes
			// by file name. Textures are added in slot order, the order that pass.tex counts in.
			auto embedded = m_embedded.find(t.fileName);
			if (embedded == m_embedded.end() || embedded->second.bytes.empty())
				model.AddTextureFile(t.fileName, TextureEntity::StaticTexture);
			else
			{
				const std::string& bytes = embedded->second.bytes;
				// The model gets its own copy of the bytes, and m_embedded keeps the original.
				std::unique_ptr<char[]> copy(new char[bytes.size()]);
				std::memcpy(copy.get(), bytes.data(), bytes.size());
				model.AddTextureFile(t.fileName, TextureEntity::StaticTexture, std::move(copy), (int)bytes.size());
			}
			if (t.replaceableTextureId >= 0 && i < (size_t)CKelmXModel::MAX_REPLACEABLE_TEXTURES)
			{
				model.specialTextures[i] = t.replaceableTextureId;
				// A second check, because the first limits the slot number and not the id.
				if (t.replaceableTextureId < CKelmXModel::MAX_REPLACEABLE_TEXTURES)
					model.useReplaceTextures[t.replaceableTextureId] = true;
			}
		}
		model.SetRenderMethod(model.HasAnimation() ? CKelmXModel::SOFT_ANIM : CKelmXModel::NO_ANIM);
		if (m_untextured)
			model.SetBmaxModel();
		if (!m_vertices.empty())
			model.initVertices((int)m_vertices.size(), m_vertices.data());
		if (!m_indices.empty())
			model.initIndices((int)m_indices.size(), m_indices.data());
		model.showGeosets.assign(model.geosets.size(), true);
		// Half the diagonal of the box: a cube with sides of 2 gives about 1.73.
		model.SetBoundingRadius((m_maxExtent - m_minExtent).length() * 0.5f);
		AddColors(model);
		AddTransparency(model);
	}

	void FBXParser::CalculateScale(CKelmXModel& model)
	{
		if (model.bones.empty())
			return;
		const Vector3 size = m_maxExtent - m_minExtent;
		// If any side is longer than 50, everything shrinks to a hundredth, so a height of 180
		// becomes 1.8. Exactly 50 is left alone. The extents are read here before
		// PostProcessKelmXModelData measures them anew.
		const float s = (size.x > 50.f || size.y > 50.f || size.z > 50.f) ? 0.01f : 1.f;
		size_t root = 0; // without a root, bone 0 takes the scale
		for (size_t i = 0; i < model.bones.size(); ++i)
		{
			if (model.bones[i].parentIndex < 0)
			{
				root = i;
				break;
			}
		}
		Bone& bone = model.bones[root];
		// Both the scale keys and the matrices are adjusted, so the factor applies whether the
		// bone is animated or static. Bones below the root inherit it.
		for (Vector3& key : bone.scale.keyValues)
			key = key * s;
		Matrix4 scaleMatrix = Matrix4::IDENTITY;
		scaleMatrix.m[0][0] = s;
		scaleMatrix.m[1][1] = s;
		scaleMatrix.m[2][2] = s;
		// With vectors on the left, the factor on the right acts after the bone's own transform
		// and so shrinks its translation too.
		bone.staticTransform = bone.staticTransform * scaleMatrix;
		bone.finalMatrix = bone.finalMatrix * scaleMatrix;
	}

	void FBXParser::PostProcessKelmXModelData(CKelmXModel& model)
	{
		if (!model.bones.empty())
		{
			const AnimIndex anim = model.GetAnimIndexByID(0);
			// Computes the bones' final matrices at time 0; the steps below read them.
			model.calcBones(nullptr, anim, AnimIndex(), 0.f, anim, AnimIndex(), 0.f);
			if (m_fixedExtents)
			{
				// The "aabb" mesh registered a bone under its node's name, so this lookup finds an
				// existing index and adds nothing.
				const Matrix4& m = model.bones[CreateGetBoneIndex("aabb")].GetFinalMatrix();
				const Vector3 a = m_minExtent * m, b = m_maxExtent * m;
				const bool fixed = m_fixedExtents;
				m_fixedExtents = false;
				ResetAABB();
				// A rotation can swap the corners, so both are measured again. Half a turn about z
				// takes (-1, 0, 0) and (2, 1, 1) to (1, 0, 0) and (-2, -1, 1), whose minimum is
				// (-2, -1, 0).
				CalculateMinMax(a);
				CalculateMinMax(b);
				m_fixedExtents = fixed;
			}
			else
				ResetAABB();
			const int nBones = (int)model.bones.size();
			if (model.HasAnimation())
			{
				// For an animated model the skinned positions serve only to measure the box; the
				// vertices stay as they are for skinning at run time.
				for (const ModelVertex& v : model.vertices)
				{
					Vector3 pos(0.f, 0.f, 0.f);
					for (int k = 0; k < 4; ++k)
					{
						// Weights fill from the front, so the first zero ends the list.
						if (v.weights[k] == 0)
							break;
						if (v.bones[k] < nBones)
							pos = pos + (v.pos * model.bones[v.bones[k]].GetFinalMatrix()) * (v.weights[k] / 255.f);
					}
					CalculateMinMax(pos);
				}
			}
			else
			{
				// Without animation the bone transform is written into the vertices themselves.
				// Running this twice on one model would apply it twice.
				for (ModelVertex& v : model.vertices)
				{
					if (v.bones[0] >= nBones)
						continue;
					const Bone& bone = model.bones[v.bones[0]];
					v.pos = v.pos * bone.GetFinalMatrix();
					v.normal = v.normal.TransformNormal(bone.GetFinalRotMatrix());
					CalculateMinMax(v.pos);
				}
				model.SetVertexBufferDirty();
			}
			model.SetBoundingBox(m_minExtent, m_maxExtent);
			for (Bone& bone : model.bones)
			{
				if (bone.IsTransformationNode() && !bone.CheckHasAnimation())
					bone.SetStaticTransform(bone.staticTransform);
			}
		}
		// Sorts by order first, then by blend mode, so that at equal order unblended passes come
		// before blended ones. Being stable, it keeps the order of creation for passes equal in
		// all three values.
		std::stable_sort(model.passes.begin(), model.passes.end(), [](const ModelRenderPass& a, const ModelRenderPass& b) {
			if (a.order != b.order)
				return a.order < b.order;
			if (a.blendmode != b.blendmode)
				return a.blendmode < b.blendmode;
			return a.p < b.p;
		});
	}

	void FBXParser::AddColors(CKelmXModel& model)
	{
		// The model gets exactly one colour entry, with a single key per track; ProcessFBXMaterial
		// leaves pass.color at -1.
		ModelColor color;
		color.color.isUsed = false;
		color.color.interpolationType = 0;
		color.color.globalSequence = -1;
		color.color.animRanges.assign(1, AnimRange(0, 0));
		color.color.keyTimes.assign(1, 0);
		color.color.keyValues.assign(1, Vector3(0.f, 0.f, 0.f));
		color.color.inTangents.assign(1, Vector3(0.f, 0.f, 0.f));
		color.color.outTangents.assign(1, Vector3(0.f, 0.f, 0.f));
		color.opacity.isUsed = false;
		color.opacity.interpolationType = 0;
		color.opacity.globalSequence = -1;
		color.opacity.animRanges.assign(1, AnimRange(0, 0));
		color.opacity.keyTimes.assign(1, 0);
		color.opacity.keyValues.assign(1, -1.f);
		color.opacity.inTangents.assign(1, 0.f);
		color.opacity.outTangents.assign(1, 0.f);
		model.colors.assign(1, color);
	}

	void FBXParser::AddTransparency(CKelmXModel& model)
	{
		// The list is copied whole and in order, because pass.opacity holds indices into it.
		if (!m_transparency.empty())
		{
			model.transparency = m_transparency;
			return;
		}
		// Reached when no material needed an opacity track, so the passes still have -1 and none
		// refers to this single default entry.
		AnimatedShort track;
		track.isUsed = false;
		track.interpolationType = 0;
		track.globalSequence = -1;
		track.animRanges.assign(1, AnimRange(0, 0));
		track.keyTimes.assign(1, 0);
		track.keyValues.assign(1, -1.f);
		track.inTangents.assign(1, 0.f);
		track.outTangents.assign(1, 0.f);
		model.transparency.assign(1, track);
	}
}
