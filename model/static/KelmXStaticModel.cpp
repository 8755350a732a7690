/*
 * Builds a static mesh in system memory from a parsed scene: vertices, 16-bit indices and render
 * passes. The byte versions of Create choose a parser, and the scene version calls
 * LoadToSystemBuffer and releases the device buffers. Loading makes passes through
 * FillPassMaterial, which notes texture names without loading them; ResolvePendingTextures later
 * swaps the names for textures, but not on a loader thread. The physics, bounding box and texture
 * queries then read the same arrays and passes.
 */
#include "model/static/KelmXStaticModel.h"

#include "assets/loader/AsyncLoader.h"
#include "assets/world/KelmWorldAsset.h"
#include "math/MatrixFunctions.h"
#include "model/fbx/FBXParser.h"
#include "model/xfile/XFileParser.h"
#include "model/xfile/XFileStaticModelParser.h"
#include "util/Logger.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>

namespace KelmEngine
{
	namespace
	{
		// The limit holds for all meshes together, which lets a pass keep its start and count in
		// 16 bits. 21844 triangles (65532 indices) fit, 21845 (65535) do not.
		constexpr size_t kStaticMaxIndices = 65534;

		// Only the name is lowered, so the suffix must be given in lower case.
		bool StaticNameEndsWith(const std::string& name, const char* suffix)
		{
			const size_t n = std::char_traits<char>::length(suffix);
			if (name.size() < n)
				return false;
			for (size_t i = 0; i < n; ++i)
			{
				if (std::tolower((unsigned char)name[name.size() - n + i]) != suffix[i])
					return false;
			}
			return true;
		}

		/** A name such as wall_pg2.dds: '_', 'p', 'g', a digit, '.' and three characters at
		* the end of a name of 11 characters or more; -1 when the name has no marker. */
		int StaticPhysicsGroupOf(const std::string& path)
		{
			if (path.size() < 11)
				return -1;
			// The last eight characters of wall_pg2.dds are "_pg2.dds", so tail[3] is the digit
			// and the group is 2. The letters are matched in lower case only.
			const char* tail = path.c_str() + path.size() - 8;
			if (tail[0] != '_' || tail[1] != 'p' || tail[2] != 'g' || !std::isdigit((unsigned char)tail[3]) || tail[4] != '.')
				return -1;
			return tail[3] - '0';
		}

		/** The file's reference records in the mesh asset's form (the matrix in file order). */
		void CopyXRefObjects(const std::vector<XFile::KelmXRefObject>& from, std::vector<KelmXRefObject>& to)
		{
			to.clear();
			to.reserve(from.size());
			for (const XFile::KelmXRefObject& in : from)
			{
				KelmXRefObject out;
				out.fileName = in.fileName;
				out.referenceType = in.type;
				// Fills row by row: value 6 goes to m[1][2].
				for (int i = 0; i < 16; ++i)
					out.localTransform.m[i / 4][i % 4] = in.localTransform[i];
				out.origin = in.origin;
				for (int i = 0; i < 3; ++i)
				{
					out.intParams[i] = in.intValues[i];
					out.floatParams[i] = in.floatValues[i];
				}
				to.push_back(std::move(out));
			}
		}

		// Takes the last four characters as the extension, so wall.dds with "Norm" gives
		// wallNorm.dds. The path must have at least four characters, or the subtraction wraps;
		// callers ask for six.
		std::string StaticInsertBeforeExtension(const std::string& path, const char* text)
		{
			return path.substr(0, path.size() - 4) + text + path.substr(path.size() - 4);
		}
	}

	CKelmXStaticModel::CKelmXStaticModel(const std::string& fileName) : CKelmXStaticBase(fileName.c_str()) {}

	CKelmXStaticModel::~CKelmXStaticModel()
	{
		CKelmXStaticModel::Destroy();
	}

	int32_t CKelmXStaticModel::Create(IRenderDevice*, char* bytes, int size, bool)
	{
		// A negative size must be stopped here, as the cast below would turn it into a huge one.
		if (bytes == nullptr || size < 0)
			return kFailed;
		return Create(bytes, (size_t)size);
	}

	// Takes ownership of the scene, which is deleted before the call returns, so the caller must
	// not use it afterwards.
	int32_t CKelmXStaticModel::Create(IRenderDevice*, XFileScene* scene)
	{
		return Create(std::unique_ptr<XFile::Scene>(scene));
	}

	int32_t CKelmXStaticModel::Create(const char* pBuffer, size_t nSize)
	{
		if (GetFileTypeByFilename(m_fileName) == 1)
		{
			if (nSize > (size_t)INT32_MAX)
				return kFailed;
			FBXParser parser(m_fileName);
			return Create(std::unique_ptr<XFile::Scene>(parser.ParseFBXFile(pBuffer, (int)nSize)));
		}
		if (!StaticNameEndsWith(m_fileName, ".x"))
		{
			CLogger::GetSingleton().WriteFormated("error: unsupported file format : %s \n", m_fileName.c_str());
			return kFailed;
		}
		// The mesh is built inside this block too, so a standard exception from building ends in
		// the same error as one from parsing.
		try
		{
			// the static model reader also reads the XRef section and folds redundant frames
			XFileStaticModelParser parser(pBuffer, nSize);
			return Create(std::unique_ptr<XFile::Scene>(parser.ParseKelmXStaticModel()));
		}
		catch (const std::exception&)
		{
			CLogger::GetSingleton().WriteFormated("error: failed to create CKelmXStaticModel: %s \n", m_fileName.c_str());
			return kFailed;
		}
	}

	int32_t CKelmXStaticModel::Create(std::unique_ptr<XFile::Scene> pScene)
	{
		// A null scene, as from a parser that gave no result, leaves the present arrays and
		// buffers untouched.
		if (!pScene)
			return kFailed;
		LoadToSystemBuffer(pScene.get());
		// The device buffers follow the arrays: built on the next draw, on the main thread.
		m_vertexBuffer.ReleaseBuffer();
		m_indexBuffer.ReleaseBuffer();
		m_bBuffersBuilt = false;
		return 0;
	}

	int32_t CKelmXStaticModel::Destroy()
	{
		CKelmXStaticBase::Destroy();
		m_vertexBuffer.ReleaseBuffer();
		m_indexBuffer.ReleaseBuffer();
		m_bBuffersBuilt = false;
		m_passes.clear();
		m_bTexturesPending = false;
		m_embeddedTextures.clear();
		// Swapping with an empty temporary gives the memory back, which clear() need not do.
		std::vector<mesh_vertex_normal>().swap(m_vertices);
		std::vector<uint16_t>().swap(m_indices);
		m_meshHeader = KelmXMeshHeader();
		return 0;
	}

	void CKelmXStaticModel::ResolvePendingTextures()
	{
		// the texture manager belongs to the main thread
		if (!m_bTexturesPending || CAsyncLoader::IsLoaderThread())
			return;
		// Cleared up front so that the work is done once per load. The early return above leaves
		// it set, so a later call from another thread still does the work.
		m_bTexturesPending = false;
		// images carried inside the model file become textures under their names, once
		if (CKelmWorldAsset* world = CKelmWorldAsset::GetSingleton())
		{
			for (const auto& embedded : m_embeddedTextures)
			{
				// An image without bytes is passed over, and a texture already registered under
				// the name is kept.
				if (embedded.second.empty() || world->GetTextureManager().GetEntity(CKelmWorldAsset::CanonicalName(embedded.first)))
					continue;
				TextureEntity* texture = world->LoadTexture("", embedded.first, TextureEntity::StaticTexture);
				if (!texture)
					continue;
				// The texture gets a heap copy that is not freed here, because the embedded images
				// are dropped right after the loop.
				char* copy = new char[embedded.second.size()];
				std::memcpy(copy, embedded.second.data(), embedded.second.size());
				texture->SetRawData(copy, (int)embedded.second.size());
			}
		}
		m_embeddedTextures.clear();
		// Comes after the embedded images, so that their textures already exist when a pass asks
		// for one by name.
		for (KelmXStaticModelRenderPass& pass : m_passes)
		{
			if (!pass.texture0File.empty())
				pass.texture0 = LoadTextureByPath(pass.texture0File, TextureEntity::StaticTexture);
			if (!pass.texture1File.empty())
				pass.texture1 = LoadTextureByPath(pass.texture1File, (uint32_t)pass.texture1SurfaceType);
			pass.texture0File.clear();
			pass.texture1File.clear();
			// a replaceable slot starts with the texture of the last pass naming it
			if (pass.replaceableIndex >= 0)
				SetReplaceableTexture(pass.replaceableIndex, pass.texture0.get());
		}
	}

	TextureEntity* CKelmXStaticModel::GetDefaultReplaceableTexture(int nIndex)
	{
		if (nIndex < 0 || nIndex >= (int)m_replaceableTextures.size())
			return nullptr;
		// The first pass naming the slot decides, while ResolvePendingTextures leaves the slot
		// with the last one; the two differ when several passes share a slot. The result is null
		// until textures are resolved.
		for (const KelmXStaticModelRenderPass& pass : m_passes)
		{
			if (pass.replaceableIndex == nIndex)
				return pass.texture0.get();
		}
		return nullptr;
	}

	// Gives the smallest group above nID, or -1 when there is none, so callers walk the groups by
	// starting at -1 and feeding each result back. Groups 5, 0, 2, 2 come out as 0, 2, 5, -1.
	int CKelmXStaticModel::GetNextPhysicsGroupID(int nID)
	{
		int next = -1;
		for (const KelmXStaticModelRenderPass& pass : m_passes)
		{
			if (!pass.HasFlag(kStaticPassNoPhysics) && pass.physicsGroup > nID && (next < 0 || pass.physicsGroup < next))
				next = pass.physicsGroup;
		}
		return next;
	}

	int32_t CKelmXStaticModel::ComputeBoundingBox(Vector3* pMin, Vector3* pMax)
	{
		if (m_vertices.empty())
			return kFailed;
		// The stride lets the helper step from position to position inside the full vertex
		// records.
		return KelmComputeBoundingBox(&m_vertices[0].p, (uint32_t)m_vertices.size(), sizeof(mesh_vertex_normal), pMin, pMax) ? 0 : kFailed;
	}

	// One 256 by 128 texture of format 3 with the key wall.dds gives "cnt:1;256*128(3)wall.dds;".
	// A texture used by two passes is counted twice.
	std::string CKelmXStaticModel::DumpTextureUsage()
	{
		std::string s_usage;
		int count = 0;
		std::string items;
		for (const KelmXStaticModelRenderPass& pass : m_passes)
		{
			if (!pass.texture0)
				continue;
			++count;
			// a texture not loaded yet reports no size (negative values)
			const TextureEntity::TextureInfo* info = pass.texture0->GetTextureInfo();
			if (info && info->width >= 0 && info->height >= 0)
				items += std::to_string(info->width) + "*" + std::to_string(info->height) + "(" + std::to_string(info->infoFormat) + ")";
			items += pass.texture0->GetKey() + ";";
		}
		s_usage = "cnt:" + std::to_string(count) + ";" + items;
		return s_usage;
	}

	// The arrays come from new[] and belong to the caller. Each output pointer may be null. An
	// empty mesh fails before any output is written.
	int32_t CKelmXStaticModel::ClonePhysicsMesh(uint32_t* pNumVertices, Vector3** ppVerts, uint32_t* pNumTriangles,
		uint16_t** ppIndices, const int* pPhysicsGroup, int* pGroupCount)
	{
		if (m_vertices.empty() || m_indices.empty())
			return kFailed;
		// Counts the groups of the whole model, whatever group pPhysicsGroup selects.
		if (pGroupCount)
		{
			int groups = 0;
			for (int id = GetNextPhysicsGroupID(-1); id >= 0; id = GetNextPhysicsGroupID(id))
				++groups;
			*pGroupCount = groups;
		}
		auto selected = [&](const KelmXStaticModelRenderPass& pass) {
			return !pass.HasFlag(kStaticPassNoPhysics) && (!pPhysicsGroup || pass.physicsGroup == *pPhysicsGroup);
		};
		uint32_t triangles = 0;
		for (const KelmXStaticModelRenderPass& pass : m_passes)
		{
			if (selected(pass))
				triangles += pass.indexCount / 3;
		}
		// Nothing selected is a success with zero counts. The array pointers are not written then,
		// so callers must look at the counts first.
		if (triangles == 0)
		{
			if (pNumVertices)
				*pNumVertices = 0;
			if (pNumTriangles)
				*pNumTriangles = 0;
			return 0;
		}
		if (pNumVertices)
			*pNumVertices = 0;
		if (ppVerts)
		{
			// All vertices are copied, even those no selected pass uses, so the indices can be
			// copied without renumbering. The vertex count stays 0 if no vertex array is asked
			// for.
			Vector3* verts = new Vector3[m_vertices.size()];
			for (size_t i = 0; i < m_vertices.size(); ++i)
				verts[i] = m_vertices[i].p;
			*ppVerts = verts;
			if (pNumVertices)
				*pNumVertices = (uint32_t)m_vertices.size();
		}
		if (ppIndices)
		{
			uint16_t* indices = new uint16_t[triangles * 3];
			uint16_t* out = indices;
			for (const KelmXStaticModelRenderPass& pass : m_passes)
			{
				if (!selected(pass))
					continue;
				// Rounds down to whole triangles exactly as the count above does, which keeps the
				// copy within the allocated size.
				const size_t n = (pass.indexCount / 3) * 3;
				out = std::copy_n(m_indices.begin() + pass.indexStart, n, out);
			}
			*ppIndices = indices;
		}
		if (pNumTriangles)
			*pNumTriangles = triangles;
		return 0;
	}

	void CKelmXStaticModel::FillPassMaterial(KelmXStaticModelRenderPass& pass, const XFile::Material& material)
	{
		pass.material.Diffuse = material.diffuse;
		pass.material.Ambient = LinearColor::Black;
		pass.material.Specular = LinearColor(material.specular.x, material.specular.y, material.specular.z, 1.f);
		pass.material.Emissive = LinearColor(material.emissive.x, material.emissive.y, material.emissive.z, 1.f);
		// A power of 5020 splits into flags 5 and a real power of 20. The range test matters
		// because converting a negative, too large or NaN value to an unsigned integer is
		// undefined.
		const float power = material.specularExponent;
		// the thousands of the power are the pass flags; a power out of range has none
		const uint32_t flags = (power >= 0.f && power < 4294967296.f) ? (uint32_t)(power / 1000.f) : 0u;
		pass.flags = flags;
		pass.material.Power = power - (float)flags * 1000.f;
		// The low three bits must be exactly 5: flags 5 and 13 qualify, 7 does not.
		if ((flags & 7) == 5)
			pass.flags |= kStaticPassSortedFaces;
		if (material.textures.empty())
		{
			pass.flags |= kStaticPassNotDrawn;
			return;
		}
		// The first semicolon splits the name: "wall.dds;2" gives the path wall.dds and the extra
		// text "2", which may be a slot number or a second texture's name.
		const std::string& name = material.textures[0].fileName;
		const size_t semicolon = name.find(';');
		const std::string path = semicolon == std::string::npos ? name : name.substr(0, semicolon);
		const std::string extra = semicolon == std::string::npos ? std::string() : name.substr(semicolon + 1);

		const int group = StaticPhysicsGroupOf(path);
		// A group marker turns the pass into one that is not drawn, though it still counts for
		// physics unless its flags rule that out.
		if (group >= 0)
		{
			pass.physicsGroup = group;
			pass.flags |= kStaticPassNotDrawn;
		}
		pass.texture0File = path;

		if (!extra.empty() && std::isdigit((unsigned char)extra[0]))
		{
			// Reading stops at the first character that is no digit, or once the limit is reached,
			// so a long run of digits cannot overflow.
			long index = 0;
			for (size_t i = 0; i < extra.size() && std::isdigit((unsigned char)extra[i]) && index < kMaxReplaceableTextures; ++i)
				index = index * 10 + (extra[i] - '0');
			if (index < kMaxReplaceableTextures)
			{
				// The slot list grows here so that the slot exists when ResolvePendingTextures
				// fills it.
				pass.replaceableIndex = (int32_t)index;
				if ((int)m_replaceableTextures.size() <= index)
					m_replaceableTextures.resize(index + 1);
			}
			else
			{
				CLogger::GetSingleton().WriteFormated("warning: replaceable texture index of %s in %s is out of range and ignored\n",
					name.c_str(), m_fileName.c_str());
			}
		}
		// Must come before the choice below, so that a reflecting pass does not take the light map
		// branch.
		if (pass.HasFlag(kStaticPassReflection))
			pass.flags &= ~(uint32_t)kStaticPassLightMap;

		// A pass has one second texture, chosen in the order normal map, light map, environment
		// map. The normal map's name is derived from the path, the light map's is the extra text
		// as it stands, and an environment map prefers the extra text over a derived name.
		if (pass.HasFlag(kStaticPassNormalMap))
		{
			if (path.size() >= 6)
				pass.texture1File = StaticInsertBeforeExtension(path, "Norm");
		}
		else if (pass.HasFlag(kStaticPassLightMap))
		{
			pass.texture1File = extra;
		}
		else if (pass.HasFlag(kStaticPassEnvironmentMap))
		{
			constexpr int kCubeTexture = 6;
			pass.texture1SurfaceType = kCubeTexture;
			if (extra.empty() && path.size() >= 6)
				pass.texture1File = StaticInsertBeforeExtension(path, "Env");
			else if (!extra.empty())
				pass.texture1File = extra;
		}
	}

	int32_t CKelmXStaticModel::LoadToSystemBuffer(const XFile::Scene* pScene)
	{
		if (!pScene)
			return kFailed;
		m_meshHeader.valid = true;
		m_meshHeader.secondFlag = true;
		m_meshHeader.thirdFlag = false;
		m_meshHeader.minimum = m_meshHeader.maximum = Vector3(0.f, 0.f, 0.f);
		if (!pScene->xrefObjects.empty())
			CopyXRefObjects(pScene->xrefObjects, m_xrefRecords);
		m_embeddedTextures = pScene->embeddedTextures;
		// Emptied before the checks, so a scene that is refused leaves no part of the previous
		// mesh behind.
		m_vertices.clear();
		m_indices.clear();
		m_passes.clear();

		size_t nVertices = 0;
		size_t nIndices = 0;
		bool bHasBox = false;
		for (const auto& mesh : pScene->globalMeshes)
		{
			for (const XFile::Face& face : mesh->faces)
			{
				for (uint16_t index : face.indices)
				{
					// Indices count within their own mesh. Checking them all before anything is
					// built lets the later loops look up vertices without a test.
					if (index >= mesh->positions.size())
					{
						CLogger::GetSingleton().WriteFormated("error: failed to create CKelmXStaticModel: %s \n", m_fileName.c_str());
						return kFailed;
					}
				}
			}
			if (!mesh->positions.empty())
			{
				Vector3 lo, hi;
				KelmComputeBoundingBox(mesh->positions.data(), (uint32_t)mesh->positions.size(), sizeof(Vector3), &lo, &hi);
				KelmXMeshHeader& h = m_meshHeader;
				// The first box replaces the zero one, otherwise the origin would count as part of
				// the mesh: with x from 5 to 9 the minimum must be 5, not 0.
				if (!bHasBox)
				{
					h.minimum = lo;
					h.maximum = hi;
					bHasBox = true;
				}
				h.minimum = Vector3(std::min(lo.x, h.minimum.x), std::min(lo.y, h.minimum.y), std::min(lo.z, h.minimum.z));
				h.maximum = Vector3(std::max(hi.x, h.maximum.x), std::max(hi.y, h.maximum.y), std::max(hi.z, h.maximum.z));
			}
			nVertices += mesh->positions.size();
			nIndices += mesh->faces.size() * 3;
		}
		// later meshes' indices are offset by the vertices before them, so the last vertex
		// must stay addressable with 16 bits too
		if (nIndices > kStaticMaxIndices || (nIndices > 0 && nVertices > 65536))
		{
			CLogger::GetSingleton().WriteFormated("error: mesh index count exceeding 65535 is currently not supported\n");
			return kFailed;
		}
		// A scene without faces succeeds with its box set but no vertices or passes.
		if (nIndices == 0)
			return 0;

		m_vertices.reserve(nVertices);
		m_indices.reserve(nIndices);
		for (const auto& mesh : pScene->globalMeshes)
		{
			// Moves a mesh's indices past the vertices already stored: after a mesh of 100
			// vertices, index 5 becomes 105.
			const uint16_t base = (uint16_t)m_vertices.size();
			const std::vector<Vector2>& uvs = mesh->textureCoords[0];
			for (size_t i = 0; i < mesh->positions.size(); ++i)
			{
				mesh_vertex_normal vertex;
				vertex.p = mesh->positions[i];
				vertex.n = i < mesh->normals.size() ? mesh->normals[i] : Vector3(0.f, 0.f, 0.f);
				if (i < uvs.size())
				{
					vertex.u = uvs[i].x;
					vertex.v = uvs[i].y;
				}
				m_vertices.push_back(vertex);
			}
			for (const XFile::Face& face : mesh->faces)
			{
				for (uint16_t index : face.indices)
					m_indices.push_back((uint16_t)(base + index));
			}
		}

		// one pass per material of each mesh, in the order its face runs appear
		size_t running = 0;
		for (const auto& mesh : pScene->globalMeshes)
		{
			const size_t meshStart = running;
			const size_t nFaces = mesh->faces.size();
			const size_t nMaterials = mesh->materials.size();
			// A face beyond the material list gets a number that no material can have, so its run
			// ends up in a pass that is not drawn.
			auto materialOf = [&](size_t face) { return face < mesh->faceMaterials.size() ? mesh->faceMaterials[face] : UINT32_MAX; };
			if (!mesh->faceMaterials.empty() && nMaterials > 0)
			{
				// Face materials 1, 1, 0 with two materials give a pass for material 1 over
				// indices 0 to 5, then one for material 0 over 6 to 8. The loop makes as many
				// passes as there are materials; once the faces run out, the remaining passes have
				// no indices.
				uint32_t current = materialOf(0);
				for (size_t m = 0; m < nMaterials; ++m)
				{
					// the run of faces from f that share the current material; the face
					// that ends it names the next pass's material
					const size_t f = (running - meshStart) / 3;
					size_t length = 0;
					KelmXStaticModelRenderPass pass;
					pass.indexStart = (uint16_t)running;
					if (current < nMaterials)
						FillPassMaterial(pass, mesh->materials[current]);
					else
						pass.flags |= kStaticPassNotDrawn;
					if (f < nFaces)
					{
						while (f + length < nFaces && materialOf(f + length) == current)
							++length;
						if (f + length < nFaces)
							current = materialOf(f + length);
					}
					pass.indexCount = (uint16_t)(length * 3);
					running += length * 3;
					m_passes.push_back(std::move(pass));
				}
			}
			// the next mesh's runs start at its own first face
			running = meshStart + nFaces * 3;
		}

		bool anyPlaced = false;
		for (const KelmXStaticModelRenderPass& pass : m_passes)
			if (pass.HasFlag(kStaticPassSortedFaces | kStaticPassBillboard | kStaticPassReflection))
				anyPlaced = true;
		if (anyPlaced)
			ClearFaceGroups();
		for (KelmXStaticModelRenderPass& pass : m_passes)
		{
			const size_t triangles = pass.indexCount / 3;
			// An empty pass may start at the very end of the index list, where taking the address
			// of an element below would be out of range.
			if (triangles == 0)
				continue;
			const uint16_t* idx = &m_indices[pass.indexStart];
			if (pass.HasFlag(kStaticPassSortedFaces))
			{
				// the pass's triangles are drawn with the scene's sorted translucent faces
				auto* group = new CFaceGroup();
				group->m_alphaBlending = pass.HasFlag(kStaticPassAlphaBlend);
				group->m_alphaTesting = pass.HasFlag(kStaticPassAlphaTest);
				group->m_disableZWrite = pass.HasFlag(kStaticPassNoDepthWrite);
				group->m_bLighting = !pass.HasFlag(kStaticPassNoSunLight);
				group->m_bAdditive = pass.HasFlag(kStaticPassAdditive);
				group->m_material.Diffuse = pass.material.Diffuse;
				group->m_material.Ambient = pass.material.Ambient;
				group->m_material.Specular = pass.material.Specular;
				group->m_material.Emissive = pass.material.Emissive;
				group->m_material.Power = pass.material.Power;
				group->m_nNumTriangles = (int32_t)triangles;
				// The group holds its own copy of each corner, three per triangle, so it needs no
				// indices.
				for (size_t i = 0; i < triangles * 3; ++i)
				{
					const mesh_vertex_normal& v = m_vertices[idx[i]];
					group->m_vertices.push_back(v.p);
					group->m_normals.push_back(v.n);
					group->m_UVs.emplace_back(v.u, v.v);
				}
				group->UpdateCenterPos();
				// The size before the push is the position the new group will have.
				pass.faceGroup = (int32_t)m_faceGroups.size();
				m_faceGroups.push_back(group);
			}
			// The height is the mean of the first triangle's corners, such as 3 for heights 2, 2
			// and 5; further triangles do not count.
			if (pass.HasFlag(kStaticPassReflection))
				pass.reflectionHeight = (m_vertices[idx[0]].p.y + m_vertices[idx[1]].p.y + m_vertices[idx[2]].p.y) / 3.f;
			if (pass.HasFlag(kStaticPassBillboard))
			{
				// Averages over indices, so a shared corner weighs more. A square from 0 to 2
				// split into two triangles still gives 1 on both axes, because the two corners
				// counted twice lie opposite each other.
				Vector3 sum(0.f, 0.f, 0.f);
				for (size_t i = 0; i < triangles * 3; ++i)
					sum += m_vertices[idx[i]].p;
				pass.centre = sum / (float)(triangles * 3);
			}
		}
		// on a loader thread the texture files wait for the main thread's hand-over
		m_bTexturesPending = true;
		ResolvePendingTextures();
		return 0;
	}
}
