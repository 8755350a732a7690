/*
 * Turns .x and FBX model files into block geometry in three stages: a parser's scene is copied
 * into plain mesh lists, those lists are trimmed and their triangles paired into rectangles, and
 * the result is written into a BlockModel as four-vertex faces. BlockModel::LoadModel starts the
 * chain by asking the manager for a file's scene, which is read on the first request and then
 * served from a map. The order inside ReadFile matters, since the conversion relies on the corner
 * order that pairing leaves behind. Scenes belong to the manager, while models receive copies of
 * the vertex data.
 */
#include "blockworld/blocks/BlockModelManager.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "blockworld/blocks/BlockModel.h"
#include "blockworld/core/BlockTemplate.h"
#include "io/KelmFile.h"
#include "math/Matrix4.h"
#include "model/fbx/FBXParser.h"
#include "model/xfile/XFileScene.h"
#include "model/xfile/XFileStaticModelParser.h"
#include "util/Logger.h"

namespace KelmEngine
{
	namespace
	{
		// Compared with squared distances, so 0.001 means vectors about 0.032 apart. It serves for
		// corner positions as well as for normals.
		constexpr float kNormalTolerance = 0.001f;

		float SquaredDistance(const Vector3& a, const Vector3& b)
		{
			const Vector3 d = a - b;
			return d.x * d.x + d.y * d.y + d.z * d.z;
		}

		void CopyMesh(const XFile::Mesh& from, const XFile::Scene& scene, BlockMeshScene::Mesh& to)
		{
			to.positions = from.positions;
			to.normals = from.normals;
			to.texcoords.reserve(from.textureCoords[0].size());
			for (const Vector2& uv : from.textureCoords[0])
				to.texcoords.push_back({ uv.x, uv.y });
			to.faces.reserve(from.faces.size());
			for (const XFile::Face& face : from.faces)
				to.faces.push_back({ face.indices[0], face.indices[1], face.indices[2] });
			to.faceMaterials = from.faceMaterials;
			for (const XFile::Material& material : from.materials)
			{
				// A reference that matches no global material stays its own source. An entry is
				// added either way, because face material indices count by position.
				const XFile::Material* source = &material;
				// a reference names a material defined at the top of the file
				if (material.isReference)
					for (const XFile::Material& global : scene.globalMaterials)
						if (global.name == material.name)
						{
							source = &global;
							break;
						}
				std::vector<std::string> names;
				for (const XFile::MaterialTexture& texture : source->textures)
					names.push_back(texture.fileName);
				to.materials.push_back(std::move(names));
			}
		}

		void CollectNodeMeshes(const XFile::Node& node, const XFile::Scene& scene, BlockMeshScene& out)
		{
			for (const auto& mesh : node.meshes)
			{
				out.meshes.emplace_back();
				CopyMesh(*mesh, scene, out.meshes.back());
			}
			for (const auto& child : node.children)
				CollectNodeMeshes(*child, scene, out);
		}

		bool EndsWithExtension(const std::string& file, const char* extension)
		{
			return CKelmFile::GetFileExtension(file) == extension;
		}
	}

	// ---- scene ----

	std::unique_ptr<BlockMeshScene> BlockMeshScene::FromXFileScene(const XFile::Scene& scene)
	{
		auto result = std::make_unique<BlockMeshScene>();
		for (const auto& mesh : scene.globalMeshes)
		{
			result->meshes.emplace_back();
			CopyMesh(*mesh, scene, result->meshes.back());
		}
		if (scene.rootNode)
			CollectNodeMeshes(*scene.rootNode, scene, *result);
		result->ComputeBounds();
		return result;
	}

	void BlockMeshScene::ComputeBounds()
	{
		// The first position seeds both corners. Starting from the zero defaults would stretch the
		// box of a mesh lying at x 2..3 down to 0.
		bool first = true;
		for (const Mesh& mesh : meshes)
			for (const Vector3& p : mesh.positions)
			{
				if (first)
				{
					minimum = maximum = p;
					first = false;
					continue;
				}
				minimum = Vector3(std::min(minimum.x, p.x), std::min(minimum.y, p.y), std::min(minimum.z, p.z));
				maximum = Vector3(std::max(maximum.x, p.x), std::max(maximum.y, p.y), std::max(maximum.z, p.z));
			}
		if (first)
			minimum = maximum = Vector3(0, 0, 0);
	}

	int BlockMeshScene::GetTriangleCount() const
	{
		size_t count = 0;
		for (const Mesh& mesh : meshes)
			count += mesh.faces.size();
		return static_cast<int>(std::min<size_t>(count, 0x7FFFFFFF));
	}

	// ---- face pairing ----

	void ShuffleFaceIndex(BlockMeshScene::Face& face, int n)
	{
		const BlockMeshScene::Face old = face;
		// Brings a negative n into 0..2 as well, since % keeps the sign: n = -1 gives 2, and (a,
		// b, c) becomes (c, a, b). Turning keeps the winding.
		const int start = ((n % 3) + 3) % 3;
		for (int k = 0; k < 3; ++k)
			face[static_cast<size_t>(k)] = old[static_cast<size_t>((start + k) % 3)];
	}

	bool IsFaceCoplaner(const BlockMeshScene::Face& face, const BlockMeshScene::Mesh& mesh)
	{
		return SquaredDistance(mesh.NormalAt(face[0]), mesh.NormalAt(face[1])) < kNormalTolerance
			&& SquaredDistance(mesh.NormalAt(face[1]), mesh.NormalAt(face[2])) < kNormalTolerance;
	}

	// Each return of false comes before the first write, so a caller can try one partner after
	// another. Example: f = (1, 2, 0) and g = (0, 2, 3) share corners 0 and 2; f turns to (0, 1,
	// 2), g stays, and f followed by g's last index walks round the rectangle 0, 1, 2, 3.
	bool AreFacesCoplaner(BlockMeshScene::Face& f, BlockMeshScene::Face& g, const BlockMeshScene::Mesh& mesh)
	{
		for (size_t k = 0; k < 3; ++k)
			if (SquaredDistance(mesh.NormalAt(f[k]), mesh.NormalAt(g[k])) > kNormalTolerance)
				return false;
		int pairs[2][2];
		int pairCount = 0;
		for (int a = 0; a < 3 && pairCount < 2; ++a)
			for (int b = 0; b < 3; ++b)
				if (SquaredDistance(mesh.PositionAt(f[static_cast<size_t>(a)]), mesh.PositionAt(g[static_cast<size_t>(b)])) < kNormalTolerance)
				{
					pairs[pairCount][0] = a;
					pairs[pairCount][1] = b;
					++pairCount;
					break;
				}
		if (pairCount < 2)
			return false;
		const int a0 = pairs[0][0], b0 = pairs[0][1], a1 = pairs[1][0], b1 = pairs[1][1];
		// two corners of f matched one corner of g: no shared edge
		if (b0 == b1)
			return false;
		// Corner numbers 0, 1 and 2 add up to 3, so subtracting the two matched ones leaves the
		// unshared corner: matches at 0 and 2 leave 1.
		const uint16_t n = f[static_cast<size_t>(3 - a0 - a1)];
		const uint16_t p = g[static_cast<size_t>(3 - b0 - b1)];
		// A file may store a shared corner twice under different indices. Taking f's index in g
		// makes both triangles use the same vertices along the diagonal.
		g[static_cast<size_t>(b0)] = f[static_cast<size_t>(a0)];
		g[static_cast<size_t>(b1)] = f[static_cast<size_t>(a1)];
		for (int turn = 0; turn < 3 && f[1] != n; ++turn)
			ShuffleFaceIndex(f, 1);
		for (int turn = 0; turn < 3 && g[2] != p; ++turn)
			ShuffleFaceIndex(g, 1);
		return true;
	}

	// ---- manager ----

	BlockModelManager& BlockModelManager::GetInstance()
	{
		static BlockModelManager instance;
		return instance;
	}

	BlockModelManager::~BlockModelManager()
	{
		Cleanup();
	}

	void BlockModelManager::Cleanup()
	{
		m_scenes.clear();
	}

	// A failed read is stored as a null entry, which spares later calls the file access. The raw
	// pointer is taken before the move and stays valid until Cleanup, because the map owns the
	// scene on the heap.
	const BlockMeshScene* BlockModelManager::GetXFile(const std::string& file)
	{
		auto found = m_scenes.find(file);
		if (found != m_scenes.end())
			return found->second.get();
		std::unique_ptr<BlockMeshScene> scene = ReadFile(file);
		const BlockMeshScene* result = scene.get();
		m_scenes.emplace(file, std::move(scene));
		return result;
	}

	std::unique_ptr<BlockMeshScene> BlockModelManager::ReadFile(const std::string& file)
	{
		CKelmFile reader;
		reader.OpenAssetFile(file.c_str(), true, nullptr);
		if (reader.isEof())
			return nullptr;
		std::unique_ptr<BlockMeshScene> scene;
		if (EndsWithExtension(file, "x"))
		{
			try
			{
				XFileStaticModelParser parser(reader.getBuffer(), static_cast<size_t>(reader.getSize()));
				std::unique_ptr<XFile::Scene> parsed(parser.ParseKelmXStaticModel());
				if (parsed)
					scene = BlockMeshScene::FromXFileScene(*parsed);
			}
			catch (const std::exception&)
			{
				scene.reset();
			}
		}
		else if ((EndsWithExtension(file, "fbx") || EndsWithExtension(file, "FBX")) && reader.getSize() <= (uint64_t)INT32_MAX)
		{
			FBXParser parser;
			std::unique_ptr<XFile::Scene> parsed(parser.ParseFBXFile(reader.getBuffer(), static_cast<int>(reader.getSize())));
			if (parsed)
				scene = BlockMeshScene::FromXFileScene(*parsed);
		}
		if (!scene)
		{
			CLogger::GetSingleton().WriteFormated("warn: unknown block model file extension: %s \n", file.c_str());
			return nullptr;
		}
		// Bad indices go first: PositionAt answers zero for a missing vertex, so two such corners
		// would pass for a shared one when faces are paired. The texture cut also has to precede
		// pairing, which swaps faces without moving their faceMaterials entries.
		DropFacesPastPositions(*scene);
		RemoveUntexturedFaces(*scene);
		if (!OptimizeRectFaceModelInPlace(*scene))
			CLogger::GetSingleton().WriteFormated("warn: model: %s is not coplanar. this will cost 4 times more memory. \n", file.c_str());
		return scene;
	}

	void BlockModelManager::DropFacesPastPositions(BlockMeshScene& scene)
	{
		for (BlockMeshScene::Mesh& mesh : scene.meshes)
		{
			// Compacts in place: kept never passes i, so a face is read before its slot is
			// overwritten. With face 1 of 0..3 bad, faces 2 and 3 move to slots 1 and 2.
			size_t kept = 0;
			const bool hasMaterials = mesh.faceMaterials.size() >= mesh.faces.size();
			for (size_t i = 0; i < mesh.faces.size(); ++i)
			{
				const BlockMeshScene::Face& face = mesh.faces[i];
				if (face[0] >= mesh.positions.size() || face[1] >= mesh.positions.size() || face[2] >= mesh.positions.size())
					continue;
				mesh.faces[kept] = face;
				if (hasMaterials)
					mesh.faceMaterials[kept] = mesh.faceMaterials[i];
				++kept;
			}
			if (hasMaterials)
				mesh.faceMaterials.resize(kept);
			mesh.faces.resize(kept);
		}
	}

	void BlockModelManager::RemoveUntexturedFaces(BlockMeshScene& scene)
	{
		for (BlockMeshScene::Mesh& mesh : scene.meshes)
		{
			const size_t count = std::min(mesh.faces.size(), mesh.faceMaterials.size());
			for (size_t i = 0; i < count; ++i)
			{
				const uint32_t material = mesh.faceMaterials[i];
				if (material == 0)
					continue;
				const bool textured = material < mesh.materials.size() && !mesh.materials[material].empty() && !mesh.materials[material][0].empty();
				if (!textured)
				{
					// The offending face itself stays and those behind it go, whatever their
					// material. For materials 0, 0, 2, 0 with material 2 untextured, three faces
					// remain.
					mesh.faces.resize(i + 1);
					break;
				}
			}
		}
	}

	bool BlockModelManager::OptimizeRectFaceModelInPlace(BlockMeshScene& scene)
	{
		bool allPaired = true;
		for (BlockMeshScene::Mesh& mesh : scene.meshes)
		{
			std::vector<BlockMeshScene::Face>& faces = mesh.faces;
			if (faces.size() < 2)
				continue;
			// Pairing rewrites indices and swaps faces as it goes, so a failure halfway needs the
			// whole list back.
			const std::vector<BlockMeshScene::Face> saved = faces;
			bool failed = false;
			for (size_t i = 0; i + 1 < faces.size() && !failed; i += 2)
			{
				if (!IsFaceCoplaner(faces[i], mesh))
				{
					failed = true;
					break;
				}
				if (AreFacesCoplaner(faces[i], faces[i + 1], mesh))
					continue;
				size_t partner = faces.size();
				for (size_t j = i + 2; j < faces.size(); ++j)
					if (AreFacesCoplaner(faces[i], faces[j], mesh))
					{
						partner = j;
						break;
					}
				if (partner == faces.size())
					failed = true;
				else
					std::swap(faces[i + 1], faces[partner]);
			}
			if (failed)
			{
				faces = saved;
				allPaired = false;
			}
		}
		// One unpaired mesh clears the flag for the whole scene, and the conversion then spends a
		// block face on each triangle, also in meshes that did pair.
		scene.rectFaces = allPaired;
		return allPaired;
	}

	// ---- conversion into a block model ----

	void BuildBlockModelFromMeshScene(BlockModel& model, const BlockMeshScene& scene, const Matrix4& transform, const std::string& fileName)
	{
		const Vector3 half(0.5f, 0.5f, 0.5f);
		// A turn can swap the ends of the bounds: a half turn about y sends x -0.5..0.5 to 1..0
		// after the shift. Sorting restores lower and upper; bounds of exactly 0..1 leave the
		// model's box and flag alone.
		const Vector3 a = scene.minimum * transform + half;
		const Vector3 b = scene.maximum * transform + half;
		const Vector3 lo(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
		const Vector3 hi(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
		if (!(lo == Vector3(0, 0, 0) && hi == Vector3(1, 1, 1)))
		{
			model.GetAABB()->SetCenterExtents((lo + hi) * 0.5f, (hi - lo) * 0.5f);
			model.m_bIsCubeAABB = false;
		}

		const int perFace = scene.rectFaces ? 2 : 1;
		if (scene.rectFaces && scene.GetTriangleCount() % 2 != 0)
			CLogger::GetSingleton().WriteFormated("warn: only even number of triangle faces are supported for model:%s \n", fileName.c_str());

		// faces naming a vertex the mesh lacks are dropped: the scene may come from any reader
		struct Corners
		{
			const BlockMeshScene::Mesh* mesh;
			uint16_t index[4];
		};
		std::vector<Corners> faces;
		for (const BlockMeshScene::Mesh& mesh : scene.meshes)
		{
			const size_t count = mesh.faces.size() / static_cast<size_t>(perFace);
			for (size_t i = 0; i < count; ++i)
			{
				const BlockMeshScene::Face& first = mesh.faces[i * static_cast<size_t>(perFace)];
				// The fourth corner is the partner's unshared one. A lone triangle repeats its
				// last corner: with corner 3 equal to 2, the drawn part (0, 1, 3) is the triangle
				// and (1, 2, 3) has no area.
				Corners face{ &mesh, { first[0], first[1], first[2], perFace == 2 ? mesh.faces[i * 2 + 1][2] : first[2] } };
				if (std::none_of(face.index, face.index + 4, [&](uint16_t index) { return index >= mesh.positions.size(); }))
					faces.push_back(face);
			}
		}
		// earlier vertices keep their colours; new ones are white
		model.SetFaceCount(static_cast<int>(faces.size()));
		model.Vertices().resize(4 * faces.size());
		BlockVertexCompressed* out = model.GetVertices();
		for (const Corners& face : faces)
			for (uint16_t index : face.index)
			{
				const BlockMeshScene::Mesh& mesh = *face.mesh;
				out->SetPosition(mesh.positions[index] * transform + half);
				out->SetNormal(mesh.NormalAt(index).TransformNormal(transform));
				if (index < mesh.texcoords.size())
					out->SetTexcoord(mesh.texcoords[index][0], mesh.texcoords[index][1]);
				else
					out->SetTexcoord(0, 0);
				++out;
			}
	}

	void BlockModel::LoadModel(BlockTemplate* pTemplate, const std::string& fileName, const Matrix4& transform, int textureIndex)
	{
		// Both flags are set before the file is asked for, so they hold even when no scene comes
		// back.
		m_bUseAO = false;
		m_bUniformLighting = true;
		if (const BlockMeshScene* scene = BlockModelManager::GetInstance().GetXFile(fileName))
		{
			m_nTextureIndex = textureIndex;
			BuildBlockModelFromMeshScene(*this, *scene, transform, fileName);
		}
		// Runs last because freshly added vertices do not carry the template's category yet.
		if (m_nFaceCount > 0 && pTemplate)
			SetCategoryID(static_cast<uint8_t>(pTemplate->GetCategoryID()));
	}
}
