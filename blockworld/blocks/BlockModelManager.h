#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "math/Vector3.h"

namespace KelmEngine
{
	class BlockModel;
	class Matrix4;
	namespace XFile
	{
		struct Scene;
	}

	/** The triangle meshes of a block model file as block models read them: per mesh its
	* positions with normals and texture coordinates indexed like them, triangles, one
	* material index per triangle and each material's texture names; the bounds of every
	* position; and whether triangles 2i and 2i + 1 of every mesh form a rectangle. Lists
	* come from outside files and need not agree in length: readers check every index. */
	struct BlockMeshScene
	{
		typedef std::array<uint16_t, 3> Face;
		struct Mesh
		{
			std::vector<Vector3> positions;
			std::vector<Vector3> normals;
			std::vector<std::array<float, 2>> texcoords;
			std::vector<Face> faces;
			std::vector<uint32_t> faceMaterials;
			/** texture file names of each material */
			std::vector<std::vector<std::string>> materials;

			/** the normal of a vertex, zero past a short list */
			Vector3 NormalAt(uint16_t index) const { return index < normals.size() ? normals[index] : Vector3(0, 0, 0); }
			Vector3 PositionAt(uint16_t index) const { return index < positions.size() ? positions[index] : Vector3(0, 0, 0); }
		};

		std::vector<Mesh> meshes;
		Vector3 minimum{ 0, 0, 0 };
		Vector3 maximum{ 0, 0, 0 };
		bool rectFaces = false;

		/** the meshes of a parsed X file (top-level meshes, then those of the frame tree) */
		static std::unique_ptr<BlockMeshScene> FromXFileScene(const XFile::Scene& scene);
		/** minimum and maximum over every position; zero without positions */
		void ComputeBounds();
		int GetTriangleCount() const;
	};

	/** Reads each block model file once and keeps its meshes, reordered so that a block face
	* of four vertices holds two triangles. A file that could not be read is kept as null and
	* not tried again. One process-wide instance; main thread only, no lock. */
	class BlockModelManager
	{
	public:
		static BlockModelManager& GetInstance();
		~BlockModelManager();

		/** the meshes of file, read on the first request; null when the file is missing,
		* empty, of another kind or unreadable. The manager keeps ownership. */
		const BlockMeshScene* GetXFile(const std::string& file);
		/** destroys every cached scene; models already built keep their copies */
		void Cleanup();
		bool IsCached(const std::string& file) const { return m_scenes.find(file) != m_scenes.end(); }

		/** cuts each mesh's face list right after its first face with a material index other
		* than 0 whose material has no texture or an empty first one (also one past the list) */
		static void RemoveUntexturedFaces(BlockMeshScene& scene);
		/** pairs every mesh's faces 2i and 2i + 1 into rectangles; a mesh that cannot be paired
		* gets its order back. Sets and returns the scene's rectangle flag: no mesh failed. */
		static bool OptimizeRectFaceModelInPlace(BlockMeshScene& scene);
		/** a scene read from outside: faces naming a vertex past the positions are dropped
		* with their material index */
		static void DropFacesPastPositions(BlockMeshScene& scene);

	private:
		BlockModelManager() = default;
		std::unique_ptr<BlockMeshScene> ReadFile(const std::string& file);

		std::map<std::string, std::unique_ptr<BlockMeshScene>> m_scenes;
	};

	/** the two faces share one block face: equal normals slot by slot and two shared corners;
	* then g takes f's indices for the shared corners and both are turned so that f reads
	* (f0, N, f2) and g (g0, g1, P) with f0, f2 on the shared diagonal */
	bool AreFacesCoplaner(BlockMeshScene::Face& f, BlockMeshScene::Face& g, const BlockMeshScene::Mesh& mesh);
	/** the normals of the face's vertices 0 and 1, and 1 and 2, agree */
	bool IsFaceCoplaner(const BlockMeshScene::Face& face, const BlockMeshScene::Mesh& mesh);
	/** the face becomes (old[n mod 3], old[(n + 1) mod 3], old[(n + 2) mod 3]) */
	void ShuffleFaceIndex(BlockMeshScene::Face& face, int n);

	/** Fills model from the meshes (one face per triangle, or per rectangle when the scene's
	* flag is set; an odd last triangle is dropped with a warning naming fileName): positions
	* by transform moved by half a block, normals turned by it, texture coordinates copied;
	* the bounds transformed set the model's box unless they are exactly the block. */
	void BuildBlockModelFromMeshScene(BlockModel& model, const BlockMeshScene& scene, const Matrix4& transform, const std::string& fileName);
}
