// Block model files come with worlds: whatever meshes a reader hands over (counts, faces,
// normals, texture coordinates and materials that need not agree) are cut at untextured
// faces, paired into rectangles and turned into a block model without reading outside
// their lists, and the model holds four vertices per face and no more faces than triangles.
#include "blockworld/blocks/BlockModel.h"
#include "blockworld/blocks/BlockModelManager.h"
#include "fuzz/FuzzBytes.h"
#include "math/Matrix4.h"

#include <cstdint>
#include <cstdlib>

namespace
{
	using namespace KelmEngine;

	/** coarse coordinates, so that corners and normals of different faces meet */
	Vector3 SmallVector(KelmFuzz::FuzzBytes& in)
	{
		return Vector3(in.Get<int8_t>() / 4.0f, in.Get<int8_t>() / 4.0f, in.Get<int8_t>() / 4.0f);
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	KelmFuzz::FuzzBytes in(data, size);
	BlockMeshScene scene;
	const size_t meshCount = in.Count(4);
	for (size_t m = 0; m < meshCount; ++m)
	{
		BlockMeshScene::Mesh mesh;
		const size_t positions = in.Count(32);
		for (size_t i = 0; i < positions; ++i)
			mesh.positions.push_back(SmallVector(in));
		const size_t normals = in.Count(32);
		for (size_t i = 0; i < normals; ++i)
			mesh.normals.push_back(SmallVector(in));
		const size_t texcoords = in.Count(32);
		for (size_t i = 0; i < texcoords; ++i)
			mesh.texcoords.push_back({ in.Get<int8_t>() / 8.0f, in.Get<int8_t>() / 8.0f });
		const size_t faces = in.Count(64);
		for (size_t i = 0; i < faces; ++i)
		{
			// mostly inside the positions, now and then anywhere in 16 bits
			const bool wide = in.Get<uint8_t>() == 0xFF;
			BlockMeshScene::Face face;
			for (uint16_t& index : face)
				index = wide ? in.Get<uint16_t>() : in.Get<uint8_t>() % 40;
			mesh.faces.push_back(face);
		}
		const size_t faceMaterials = in.Count(64);
		for (size_t i = 0; i < faceMaterials; ++i)
			mesh.faceMaterials.push_back(in.Get<uint8_t>() % 6);
		const size_t materials = in.Count(5);
		for (size_t i = 0; i < materials; ++i)
		{
			std::vector<std::string> names;
			const size_t count = in.Count(3);
			for (size_t k = 0; k < count; ++k)
				names.push_back(in.Text());
			mesh.materials.push_back(names);
		}
		scene.meshes.push_back(std::move(mesh));
	}
	scene.ComputeBounds();
	Matrix4 transform = Matrix4::IDENTITY;
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 3; ++c)
			if (in.Get<uint8_t>() & 1)
				transform.m[r][c] = in.Get<int8_t>() / 16.0f;

	BlockModelManager::RemoveUntexturedFaces(scene);
	const bool paired = BlockModelManager::OptimizeRectFaceModelInPlace(scene);
	if (paired != scene.rectFaces)
		std::abort();
	BlockModel model;
	BuildBlockModelFromMeshScene(model, scene, transform, "fuzz.x");
	const int triangles = scene.GetTriangleCount();
	if (model.GetFaceCount() < 0 || model.GetFaceCount() > triangles / (paired ? 2 : 1)
		|| model.Vertices().size() != 4 * static_cast<size_t>(model.GetFaceCount()))
		std::abort();
	BlockModelManager::DropFacesPastPositions(scene);
	return 0;
}
