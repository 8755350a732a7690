/*
 * Turns FBX, glTF and GLB bytes into an engine model or a static scene. The bytes pass the link
 * scanner, an importer reduced to its FBX and glTF readers builds a scene, and a callback converts
 * that scene while the importer still owns it. The animated conversion gathers bones, animations
 * and materials in the parser's members, then assembles and validates a model; the static one
 * copies meshes and then attaches materials. Since the members gather data across these steps,
 * their order matters and a parser serves one import.
 */
#include "model/fbx/FBXParser.h"

#include "io/KelmFile.h"
#include "math/Matrix3.h"
#include "math/MatrixFunctions.h"
#include "math/Quaternion.h"
#include "model/fbx/FbxAssimp.h"
#include "model/fbx/FbxLinkScanner.h"
#include "util/Logger.h"

#include <assimp/BaseImporter.h>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/scene.h>

#include <cstring>
#include <set>
#include <stdexcept>

#include <lua.hpp>

namespace KelmEngine
{
	namespace
	{
		/** The importer's file system for the files a document refers to (a glTF buffer held
		* beside the model): served from the model's own folder and the folders below it through
		* the engine's file layer, so archives and search paths count. Absolute names, "..",
		* back slashes and URI schemes are refused: a document never reaches a file outside its
		* folder. The model itself comes from memory, through the importer's memory layer in front
		* of this one. */
		class ReferencedFileIOSystem : public Assimp::IOSystem
		{
		public:
			/** With uriNames (glTF), names are URI references: their escapes are decoded before
			* the tests, so an escaped ".." or separator is refused as the plain one is. */
			ReferencedFileIOSystem(std::string folder, bool uriNames) : m_folder(std::move(folder)), m_uriNames(uriNames) {}

			// A refused name counts as a missing file, which agrees with Open returning null for
			// it.
			bool Exists(const char* name) const override
			{
				std::string path;
				return Resolve(name, path) && CKelmFile::DoesFileExist(path.c_str());
			}
			char getOsSeparator() const override { return '/'; }
			Assimp::IOStream* Open(const char* name, const char* mode) override
			{
				std::string path;
				// Modes that write or append are turned away: "rb" goes on, "wb" gives null, which
				// the importer takes as a file that cannot be opened.
				if (mode == nullptr || mode[0] != 'r' || !Resolve(name, path))
					return nullptr;
				CKelmFile file(path.c_str());
				if (file.isEof() || file.getBuffer() == nullptr)
					return nullptr;
				const size_t size = (size_t)file.getSize();
				// The bytes are copied because the file object is local to this call while the
				// stream lives on. The stream is told to own the copy and releases it with
				// delete[], so the memory has to come from new[].
				uint8_t* bytes = new uint8_t[size];
				std::memcpy(bytes, file.getBuffer(), size);
				return new Assimp::MemoryIOStream(bytes, size, true);
			}
			void Close(Assimp::IOStream* stream) override { delete stream; }

		private:
			/** The file layer's name for a referenced name, or false when it is refused. */
			bool Resolve(const char* name, std::string& path) const
			{
				if (name == nullptr)
					return false;
				std::string relative(name);
				if (m_uriNames && !FbxDecodeUriPath(std::string(name), relative))
					return false;
				// Leading "./" is harmless and dropped, repeatedly: "././a.bin" becomes "a.bin". A
				// "." further inside the name is refused by the loop below.
				while (relative.compare(0, 2, "./") == 0)
					relative.erase(0, 2);
				// The colon test covers drive letters ("C:/a.bin") as well as schemes
				// ("data:...").
				if (relative.empty() || relative[0] == '/' || relative.find('\\') != std::string::npos || relative.find(':') != std::string::npos)
					return false;
				// Tests the name part by part. For "tex/a.bin" the parts are "tex" (0 to 3) and
				// "a.bin" (4 to 9), and at = 10 ends the loop. The test is <= so that a trailing
				// slash is seen: "tex/" reaches at = 4, gives an empty part and is refused.
				for (size_t at = 0; at <= relative.size();)
				{
					const size_t end = std::min(relative.find('/', at), relative.size());
					const std::string part = relative.substr(at, end - at);
					if (part.empty() || part == "." || part == "..")
						return false;
					at = end + 1;
				}
				// Nothing is put between the two, so m_folder has to end with its separator or be
				// empty.
				path = m_folder + relative;
				return true;
			}

			std::string m_folder;
			bool m_uriNames;
		};

		/** Whether the importer's format hint names glTF, whose file names are URI references. */
		bool IsGltfHint(const char* hint)
		{
			const std::string h = hint != nullptr ? hint : "";
			return h == "gltf" || h == "glb" || h == "GLTF" || h == "GLB";
		}

		// Triangulation splits polygons but leaves points and lines with fewer than three indices,
		// so the mesh code still has to test the index count. Normals are generated for meshes
		// that bring none, and v becomes 1 - v.
		constexpr unsigned int kImportFlags = 0x800048; // Triangulate | GenSmoothNormals | FlipUVs

		/** Leaves the importer only its FBX and glTF readers. When no reader of the hinted
		* format takes the bytes, the importer asks every other reader it has whether they are
		* its format, so a file given as FBX or glTF could be read as any of some forty others,
		* whose readers this engine neither checks nor needs. */
		void KeepOnlyModelReaders(Assimp::Importer& importer)
		{
			// Counts down because unregistering a reader takes it out of the importer's list:
			// counting up would skip the reader that moves into the freed place. Testing before
			// the decrement lets the unsigned index end at 0 without wrapping.
			for (size_t i = importer.GetImporterCount(); i-- > 0;)
			{
				Assimp::BaseImporter* reader = importer.GetImporter(i);
				if (reader == nullptr)
					continue;
				// Made anew for each reader; a shared set would keep "fbx" from an earlier reader
				// and so retain the ones after it.
				std::set<std::string> extensions;
				reader->GetExtensionList(extensions);
				if (extensions.count("fbx") || extensions.count("gltf") || extensions.count("glb"))
					continue;
				// the importer forgets a reader it no longer has, which is then ours to free
				if (importer.UnregisterLoader(reader) == aiReturn_SUCCESS)
					delete reader;
			}
		}

		/** The reference animation file that a file name such as chars/hero_RAF(walk).fbx names
		* (chars/walk.fbx), or empty. Only the file name counts: a folder whose name holds
		* "_RAF(" names nothing. The reference name runs to the next ")" or to the end. */
		std::string ReferenceAnimationPath(const std::string& path)
		{
			const size_t slash = path.rfind('/');
			const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
			const size_t at = path.find("_RAF(", nameAt);
			if (at == std::string::npos)
				return std::string();
			// For chars/hero_RAF(walk).fbx, nameAt is 6, the marker starts at 10 and its five
			// characters put nameStart at 15. The ")" at 19 leaves "walk", and the folder "chars/"
			// goes back in front.
			const size_t nameStart = at + 5;
			const size_t close = path.find(')', nameStart);
			const std::string name = path.substr(nameStart, close == std::string::npos ? std::string::npos : close - nameStart);
			return path.substr(0, nameAt) + name + ".fbx";
		}
	}

	FBXParser::FBXParser() = default;

	FBXParser::FBXParser(const std::string& fileName) : m_fileName(fileName)
	{
		m_texAnims.reserve(10);
	}

	FBXParser::~FBXParser()
	{
		// The Lua state exists only once a material with particle text has asked for it, and
		// lua_close does not accept null.
		if (m_luaState != nullptr)
			lua_close(m_luaState);
	}

	// Resets the extents and two flags only. Bones, vertices, animations, materials and the record
	// of warnings stay, so a second import through the same parser would add to the first.
	void FBXParser::Reset()
	{
		ResetAABB();
		m_skinned = false;
		m_fixedExtents = false;
	}

	// The box starts inside out, with the maximum below the minimum, so the first point within
	// 1000 units of the origin sets both corners. Without points it stays inside out, which a
	// reader of the extents has to expect.
	void FBXParser::ResetAABB()
	{
		m_maxExtent = Vector3(-1000.f, -1000.f, -1000.f);
		m_minExtent = Vector3(1000.f, 1000.f, 1000.f);
	}

	void FBXParser::CalculateMinMax(const Vector3& p)
	{
		if (m_fixedExtents)
			return;
		m_maxExtent.x = std::max(m_maxExtent.x, p.x);
		m_maxExtent.y = std::max(m_maxExtent.y, p.y);
		m_maxExtent.z = std::max(m_maxExtent.z, p.z);
		m_minExtent.x = std::min(m_minExtent.x, p.x);
		m_minExtent.y = std::min(m_minExtent.y, p.y);
		m_minExtent.z = std::min(m_minExtent.z, p.z);
	}

	// Swaps the last three characters: "chars/hero.fbx" gives "chars/hero.xml". The test keeps the
	// unsigned subtraction from wrapping. A parser made without a file name therefore throws from
	// ParseKelmXModel, while the static path never asks for this name.
	void FBXParser::SetAnimSplitterFilename()
	{
		if (m_fileName.size() < 3)
			throw std::invalid_argument("FBX file name too short for its side file: " + m_fileName);
		m_sideFileName = m_fileName.substr(0, m_fileName.size() - 3) + "xml";
	}

	// Compares the text of the message, so one kind of problem is logged once per parser however
	// many meshes or animations show it.
	void FBXParser::WarnOnce(const char* what)
	{
		for (const std::string& w : m_warned)
		{
			if (w == what)
				return;
		}
		m_warned.emplace_back(what);
		CLogger::GetSingleton().WriteFormated("warn: FBX file %s: %s\n", m_fileName.c_str(), what);
	}

	// Shared front half of the byte readers. The scene belongs to the local importer and is freed
	// on return, so `convert` has to copy what it keeps and must not store pointers into the
	// scene. A null result means no data, a refusal by the scanner, an import error or a
	// conversion that gave nothing; the first three are logged here.
	template <class Result, class Convert>
	Result* FBXParser::ReadScene(const char* buffer, int size, const char* hint, Convert convert)
	{
		if (buffer == nullptr || size <= 0)
		{
			CLogger::GetSingleton().WriteFormated("Error parsing '%s': '%s'\n", m_fileName.c_str(), "no data");
			return nullptr;
		}
		// Runs before the importer sees a byte, because the node graphs it refuses are ones that
		// the importer would not survive.
		std::string refused;
		if (!FbxLinkScanner::Check(buffer, (size_t)size, &refused))
		{
			CLogger::GetSingleton().WriteFormated("Error parsing '%s': '%s'\n", m_fileName.c_str(), refused.c_str());
			return nullptr;
		}
		Assimp::Importer importer;
		KeepOnlyModelReaders(importer);
		// Kept in a member as well, since texture names are resolved later, during the conversion.
		m_uriNames = IsGltfHint(hint);
		// The importer takes ownership of the handler and deletes it, so it has to be allocated
		// with new and not freed here.
		importer.SetIOHandler(new ReferencedFileIOSystem(CKelmFile::GetParentDirectoryFromPath(m_fileName, 0), m_uriNames));
		const aiScene* scene = importer.ReadFileFromMemory(buffer, (size_t)size, kImportFlags, hint ? hint : "");
		if (scene == nullptr)
		{
			CLogger::GetSingleton().WriteFormated("Error parsing '%s': '%s'\n", m_fileName.c_str(), importer.GetErrorString());
			return nullptr;
		}
		return convert(*scene);
	}

	// The side file's name has to be set before the conversion, because ProcessFBXAnimation loads
	// that file at the first usable animation. Code that calls ConvertKelmXModel directly has to
	// call SetAnimSplitterFilename itself if it wants the cuts.
	CKelmXModel* FBXParser::ParseKelmXModel(const char* buffer, int size, const char* hint)
	{
		Reset();
		SetAnimSplitterFilename();
		return ReadScene<CKelmXModel>(buffer, size, hint, [this](const aiScene& scene) { return ConvertKelmXModel(scene); });
	}

	CKelmXModel* FBXParser::ParseKelmXModel()
	{
		CKelmFile file(m_fileName.c_str());
		if (file.isEof() || file.getBuffer() == nullptr)
		{
			CLogger::GetSingleton().WriteFormated("warn: unable to open file %s\n", m_fileName.c_str());
			return nullptr;
		}
		// The buffer still belongs to `file`, which outlives the whole import on this path.
		return ParseKelmXModel(file.getBuffer(), (int)file.getSize(), "fbx");
	}

	XFile::Scene* FBXParser::ParseFBXFile(const char* buffer, int size)
	{
		Reset();
		return ReadScene<XFile::Scene>(buffer, size, "fbx", [this](const aiScene& scene) { return ConvertStaticScene(scene); });
	}

	XFile::Scene* FBXParser::ParseFBXFile()
	{
		CKelmFile file(m_fileName.c_str());
		if (file.isEof() || file.getBuffer() == nullptr)
		{
			CLogger::GetSingleton().WriteFormated("warn: unable to open file %s\n", m_fileName.c_str());
			return nullptr;
		}
		return ParseFBXFile(file.getBuffer(), (int)file.getSize());
	}

	// Runs the steps in a fixed order: materials, animations, nodes, assembly, scale, then
	// post-processing between two validations. The unique_ptr frees the half-built model on a
	// failed validation or an exception.
	CKelmXModel* FBXParser::ConvertKelmXModel(const aiScene& scene)
	{
		const std::string referencePath = ReferenceAnimationPath(m_fileName);
		const bool reference = !referencePath.empty();
		KelmXHeaderDef header = KelmXHeaderDef::Default();
		// A reference file counts as animation even when this document has none of its own,
		// because its animations are loaded further down.
		header.AnimationBitwise = ((scene.mAnimations != nullptr && scene.mNumAnimations != 0) || reference) ? 1 : 0;
		std::unique_ptr<CKelmXModel> model(new CKelmXModel(header));
		if (scene.mMaterials != nullptr)
		{
			for (unsigned int i = 0; i < scene.mNumMaterials; ++i)
				ProcessFBXMaterial(scene, i, *model);
		}
		// A reference replaces the document's own animations instead of adding to them. It has to
		// come before the node walk: it overwrites m_bones, m_boneNames and m_anims, so whatever
		// the walk had entered there would be lost.
		if (reference)
			LoadReferenceAnimation(referencePath);
		else if (scene.mAnimations != nullptr)
		{
			for (unsigned int i = 0; i < scene.mNumAnimations; ++i)
				ProcessFBXAnimation(scene, i, *model);
		}
		if (scene.mRootNode != nullptr)
			ProcessFBXBoneNodes(scene, scene.mRootNode, -1, *model);
		FillKelmXModelData(*model);
		CalculateScale(*model);
		// a repeated node name can make a bone its own ancestor: evaluating such bones never ends
		if (!model->Validate(m_fileName))
			return nullptr;
		// Post-processing works on a model that has passed validation once. It changes the model,
		// so the result is validated again before it is handed out.
		PostProcessKelmXModelData(*model);
		if (!model->Validate(m_fileName))
			return nullptr;
		return model.release();
	}

	// Imports the other file with a parser of its own and takes over its bones and animations.
	// With a.fbx referring to b.fbx and b.fbx back to a.fbx, the parser for b holds the chain a,
	// b, finds a in it and stops with a warning.
	void FBXParser::LoadReferenceAnimation(const std::string& refPath)
	{
		// The files whose references led here, this one last: a reference back to one of
		// them would import the same files for ever.
		std::vector<std::string> chain = m_referenceChain;
		chain.push_back(m_fileName);
		for (const std::string& earlier : chain)
		{
			if (earlier == refPath)
			{
				CLogger::GetSingleton().WriteFormated("warning: FBX file %s refers back to %s for its animations; not read\n", m_fileName.c_str(), refPath.c_str());
				return;
			}
		}
		FBXParser other(refPath);
		other.m_referenceChain = std::move(chain);
		// The model is thrown away, since the data wanted is in the other parser's members. If
		// that file cannot be opened, its lists are empty and so are the ones copied here.
		std::unique_ptr<CKelmXModel> ignored(other.ParseKelmXModel());
		// The other parser cut its animations by this same side file; loading it here gives this
		// parser's m_modelInfo the neck axes and entries too.
		m_modelInfo.LoadFromFile(refPath.substr(0, refPath.size() - 3) + "xml");
		// These three belong together: m_boneNames holds indices into m_bones, and the key ranges
		// inside the bones are indexed by position in m_anims. Copying one without the others
		// would mix up bones or cuts.
		m_boneNames = other.m_boneNames;
		m_bones = other.m_bones;
		m_anims = other.m_anims;
	}

	// Drops the folder that the document names and looks beside the model: for chars/hero.fbx,
	// "D:/art/skin.png" becomes "chars/skin.png". Paths from the machine where the model was made
	// thus do not matter.
	std::string FBXParser::GetTexturePath(const std::string& path) const
	{
		return CKelmFile::GetParentDirectoryFromPath(m_fileName, 0) + CKelmFile::GetFileName(path);
	}

	// Puts the model's file name in as a folder, such as "chars/hero.fbx/skin.png", so that two
	// models in one folder can each embed a "skin.png" without sharing a key.
	std::string FBXParser::EmbeddedKey(const std::string& candidate) const
	{
		return CKelmFile::GetParentDirectoryFromPath(candidate, 0) + CKelmFile::GetFileName(m_fileName) + "/" + CKelmFile::GetFileName(candidate);
	}

	// Copies the usable meshes first and then attaches materials to them. Null when no mesh is
	// left, even if the scene has materials.
	XFile::Scene* FBXParser::ConvertStaticScene(const aiScene& scene)
	{
		if (scene.mMeshes == nullptr || scene.mNumMeshes == 0)
			return nullptr;
		std::unique_ptr<XFile::Scene> result(new XFile::Scene());
		result->header = KelmXHeaderDef::Default();
		// Holds the scene index of each kept mesh, parallel to globalMeshes. Skipping shifts
		// positions: if scene mesh 0 is skipped, globalMeshes[0] comes from scene mesh 1 and this
		// holds 1.
		std::vector<unsigned int> sourceMesh;
		for (unsigned int i = 0; i < scene.mNumMeshes; ++i)
		{
			const aiMesh* mesh = scene.mMeshes[i];
			if (mesh == nullptr)
				continue;
			// stored face indices hold 16 bits: a larger mesh would wrap onto wrong vertices
			if (mesh->mNumVertices > 65536)
			{
				WarnOnce("a mesh with more than 65536 vertices is skipped");
				continue;
			}
			std::unique_ptr<XFile::Mesh> target(new XFile::Mesh());
			ProcessStaticFBXMesh(*mesh, *target);
			if (target->faces.size() != mesh->mNumFaces)
				WarnOnce("faces naming vertices out of range are dropped");
			// The list is still empty for the first kept mesh, so that one sets the header's
			// extents; without positions they are zero.
			if (result->globalMeshes.empty())
			{
				Vector3 vMin(0.f, 0.f, 0.f), vMax(0.f, 0.f, 0.f);
				if (!target->positions.empty())
					KelmComputeBoundingBox(target->positions.data(), (int)target->positions.size(), sizeof(Vector3), &vMin, &vMax);
				result->header.minExtent = vMin;
				result->header.maxExtent = vMax;
			}
			result->globalMeshes.push_back(std::move(target));
			sourceMesh.push_back(i);
		}
		if (result->globalMeshes.empty())
			return nullptr;
		// The material step works through these two members, so both have to be in place before it
		// runs.
		m_staticScene = std::move(result);
		m_staticSourceMesh = std::move(sourceMesh);
		if (scene.mMaterials != nullptr)
		{
			for (unsigned int i = 0; i < scene.mNumMaterials; ++i)
				ProcessStaticFBXMaterial(scene, i);
		}
		// Hands the scene to the caller and leaves the member null, after which
		// ProcessStaticFBXMaterial returns at once.
		return m_staticScene.release();
	}

	void FBXParser::ProcessStaticFBXMesh(const aiMesh& mesh, XFile::Mesh& target)
	{
		// Without a position array the mesh counts as having no vertices; the index test below
		// then drops its triangles too.
		const unsigned int n = mesh.mVertices != nullptr ? mesh.mNumVertices : 0;
		target.positions.resize(n);
		target.normals.resize(n);
		// An empty target fills set 0 and ends with a count of 1. A target that has one set or
		// more fills set 1 and ends with 2, so the index stays within two sets.
		const uint32_t set = std::min<uint32_t>(target.textureCoordSetCount, 1);
		target.textureCoordSetCount = set + 1;
		target.textureCoords[set].assign(n, Vector2(0.f, 0.f));
		const bool hasUV = mesh.mTextureCoords[0] != nullptr && n > 0;
		for (unsigned int i = 0; i < n; ++i)
		{
			target.positions[i] = Vector3(mesh.mVertices[i].x, mesh.mVertices[i].y, mesh.mVertices[i].z);
			if (mesh.mNormals != nullptr)
				target.normals[i] = Vector3(mesh.mNormals[i].x, mesh.mNormals[i].y, mesh.mNormals[i].z);
			if (hasUV)
				target.textureCoords[set][i] = Vector2(mesh.mTextureCoords[0][i].x, mesh.mTextureCoords[0][i].y);
		}
		target.faces.clear();
		target.normalFaces.clear();
		if (mesh.mFaces == nullptr)
			return;
		for (unsigned int i = 0; i < mesh.mNumFaces; ++i)
		{
			const aiFace& face = mesh.mFaces[i];
			// Points and lines survive triangulation and are dropped here, as this format stores
			// triangles.
			if (face.mNumIndices != 3 || face.mIndices == nullptr)
				continue;
			if (face.mIndices[0] >= n || face.mIndices[1] >= n || face.mIndices[2] >= n)
				continue;
			XFile::Face f;
			// The mask loses nothing for meshes that come through ConvertStaticScene: at most
			// 65536 vertices pass there, so the largest index is 65535.
			for (int k = 0; k < 3; ++k)
				f.indices[k] = (uint16_t)(face.mIndices[k] & 0xFFFF);
			target.faces.push_back(f);
			// The importer gives one normal per vertex, so the normal indices equal the position
			// indices. Each kept face also gets one material entry, which keeps the lists in step
			// when faces are dropped.
			target.normalFaces.push_back(f);
			target.faceMaterials.push_back(0);
		}
	}

	// Takes its number from a running counter, so successive calls give different names until
	// FillMaterialList sets the counter again.
	void FBXParser::FillMaterial(XFile::Material& material)
	{
		material.name = "material" + std::to_string(m_defaultMaterial);
		++m_defaultMaterial;
		material.isReference = false;
		material.diffuse = LinearColor(0.588f, 0.588f, 0.588f, 1.f);
		material.specularExponent = 0.f;
		material.specular = Vector3(0.9f, 0.9f, 0.9f);
		material.emissive = Vector3(1.f, 0.f, 0.f);
		material.textures.assign(1, XFile::MaterialTexture{"Texture/whitedot.png", false});
	}

	void FBXParser::ProcessStaticFBXMaterial(const aiScene& scene, unsigned int index)
	{
		if (!m_staticScene || m_staticScene->globalMeshes.empty() || scene.mMaterials[index] == nullptr)
			return;
		XFile::Mesh* target = m_staticScene->globalMeshes[0].get();
		// Goes through the source indices because positions in globalMeshes can differ from those
		// in the scene. The first mesh that uses the material receives it; with no such mesh it
		// goes to the first one.
		for (size_t i = 0; i < m_staticSourceMesh.size(); ++i)
		{
			if (scene.mMeshes[m_staticSourceMesh[i]]->mMaterialIndex == index)
			{
				target = m_staticScene->globalMeshes[i].get();
				break;
			}
		}
		const aiMaterial& material = *scene.mMaterials[index];
		const std::string raw = FbxMaterialTexturePath(material);
		std::string textureFile;
		if (!raw.empty())
		{
			// Tries three sources in order: a strict search among the embedded images, the file
			// beside the model, and a second embedded search with the last argument true, made
			// only when that file does not exist.
			const std::string candidate = GetTexturePath(raw);
			std::string bytes;
			if (FbxFindEmbeddedTexture(scene, raw, &bytes, false) ||
				(!CKelmFile::DoesFileExist(candidate.c_str(), true, false) && FbxFindEmbeddedTexture(scene, raw, &bytes, true)))
			{
				// the static model registers these as textures on the main thread
				textureFile = RememberEmbedded(EmbeddedKey(candidate), bytes);
				// RememberEmbedded received its own copy of the bytes, so they can be moved here.
				// A key already present keeps its first image.
				m_staticScene->embeddedTextures.emplace(textureFile, std::move(bytes));
			}
			else if (CKelmFile::DoesFileExist(candidate.c_str(), true, false))
				textureFile = candidate;
			else
				CLogger::GetSingleton().WriteFormated("warn: FBX texture %s not exist\n", candidate.c_str());
		}
		// Reached by materials that name no texture as well as by those whose texture was not
		// found; the material always has one texture entry.
		if (textureFile.empty())
			textureFile = "Texture/whitedot.png";
		XFile::Material out;
		out.name = FbxMaterialName(material);
		out.isReference = false;
		out.diffuse = LinearColor(0.588f, 0.588f, 0.588f, 1.f);
		out.specularExponent = 0.f;
		out.specular = Vector3(0.9f, 0.9f, 0.9f);
		out.emissive = Vector3(1.f, 0.f, 0.f);
		out.textures.assign(1, XFile::MaterialTexture{textureFile, false});
		target->materials.push_back(out);
	}

	void FBXParser::FillMaterialList(const aiMesh& mesh, XFile::Mesh& target)
	{
		target.faceMaterials.insert(target.faceMaterials.end(), mesh.mFaces != nullptr ? mesh.mNumFaces : 0, 0u);
		// Restarting the counter makes the name "material1" at each call.
		m_defaultMaterial = 1;
		XFile::Material material;
		FillMaterial(material);
		target.materials.push_back(material);
	}

	void FBXParser::FillTextureCoords(const aiMesh& mesh, XFile::Mesh& target)
	{
		const uint32_t set = std::min<uint32_t>(target.textureCoordSetCount, 1);
		target.textureCoordSetCount = set + 1;
		target.textureCoords[set].assign(mesh.mVertices != nullptr ? mesh.mNumVertices : 0, GetTextureCoords());
	}

	LinearColor FBXParser::GetRGBA(int kind)
	{
		if (kind == 3)
			return LinearColor(1.f, 0.f, 0.f, 0.f);
		if (kind == 2)
			return LinearColor(0.9f, 0.9f, 0.9f, 0.f);
		return LinearColor(0.588f, 0.588f, 0.588f, 1.f);
	}

	// Does nothing without bones or with a root index outside the list.
	void FBXParser::MakeAxisY_UP()
	{
		if (m_bones.empty() || m_rootBoneIndex < 0 || m_rootBoneIndex >= (int)m_bones.size())
			return;
		Bone& bone = m_bones[m_rootBoneIndex];
		Matrix3 rot;
		Quaternion(Radian(-0.5f * 3.14159265f), Vector3(1.f, 0.f, 0.f)).ToRotationMatrix(rot);
		Matrix4 r = Matrix4::IDENTITY;
		for (int i = 0; i < 3; ++i)
			for (int j = 0; j < 3; ++j)
				r.m[i][j] = rot[i][j];
		Matrix4 transform = bone.staticTransform;
		// A bone that already has a static transform gets the turn multiplied in, keeping what it
		// had. Otherwise only the 3x3 rotation part is written and the rest of the stored matrix
		// stays.
		if (bone.IsStaticTransform())
			transform = transform * r;
		else
		{
			for (int i = 0; i < 3; ++i)
				for (int j = 0; j < 3; ++j)
					transform.m[i][j] = r.m[i][j];
		}
		bone.SetStaticTransform(transform);
	}

	// Clears the marks first because PrintBone uses them to tell which bones are already logged.
	// They are left set afterwards, so code that relies on isCalculated has to clear them again.
	void FBXParser::PrintDebug()
	{
		for (Bone& bone : m_bones)
			bone.isCalculated = false;
		for (int i = 0; i < (int)m_bones.size(); ++i)
			PrintBone(i, m_bones);
		for (size_t i = 0; i < m_vertices.size(); ++i)
		{
			const ModelVertex& v = m_vertices[i];
			CLogger::GetSingleton().WriteFormated("\t Vertex%d: %.4f %.4f %.4f: Bone:%d %d\n", (int)i, v.pos.x, v.pos.y, v.pos.z, v.bones[0], v.bones[1]);
		}
	}

	// With bone 2 a child of bone 0, a call for 2 collects 2 and 0 and logs 0 first; a later call
	// for 0 logs nothing, as it is marked.
	void FBXParser::PrintBone(int index, std::vector<Bone>& bones)
	{
		// parents first, walking up with an explicit list; the computed mark stops repeats and cycles
		std::vector<int> chain;
		for (int i = index; i >= 0 && i < (int)bones.size() && !bones[i].isCalculated; i = bones[i].parentIndex)
		{
			bones[i].isCalculated = true;
			chain.push_back(i);
		}
		for (auto it = chain.rbegin(); it != chain.rend(); ++it)
		{
			const Bone& b = bones[*it];
			CLogger::GetSingleton().WriteFormated("Bone %s %d (parent: %d) %s (flag:%d) pivot: %.4f %.4f %.4f\n", b.GetName().c_str(), *it,
				b.parentIndex, b.IsAnimated() ? "animated" : "", (int)b.flags, b.pivot.x, b.pivot.y, b.pivot.z);
			if (b.rot.isUsed && !b.rot.keyValues.empty())
			{
				const Quaternion& q = b.rot.keyValues[0];
				CLogger::GetSingleton().WriteFormated("\t\t quat(%d): %.4f %.4f %.4f %.4f\n", (int)b.rot.keyValues.size(), q.x, q.y, q.z, q.w);
			}
			if (b.trans.isUsed && !b.trans.keyValues.empty())
			{
				const Vector3& t = b.trans.keyValues[0];
				CLogger::GetSingleton().WriteFormated("\t\t trans(%d): %.4f %.4f %.4f\n", (int)b.trans.keyValues.size(), t.x, t.y, t.z);
			}
			if (b.scale.isUsed && !b.scale.keyValues.empty())
			{
				const Vector3& t = b.scale.keyValues[0];
				CLogger::GetSingleton().WriteFormated("\t\t scale(%d): %.4f %.4f %.4f\n", (int)b.scale.keyValues.size(), t.x, t.y, t.z);
			}
		}
	}
}
