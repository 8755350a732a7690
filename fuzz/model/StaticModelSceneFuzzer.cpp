// Builds an X scene from arbitrary bytes (meshes with positions, faces whose indices
// may point anywhere, face materials, materials with any specular power and texture
// name) and loads it into a static model. Whatever the scene holds, every pass must
// lie inside the index array and every index inside the vertex array, and the
// physics mesh and group queries must stay inside them too.
#include "fuzz/FuzzBytes.h"
#include "model/static/KelmXStaticModel.h"
#include "model/xfile/XFileScene.h"

#include <cstdint>
#include <memory>
#include <string>

namespace
{
	using namespace KelmEngine;

	using KelmFuzz::FuzzBytes;

	std::unique_ptr<XFile::Mesh> ReadStaticMesh(FuzzBytes& in)
	{
		auto mesh = std::make_unique<XFile::Mesh>();
		const uint16_t nPositions = in.Get<uint16_t>();
		// nPositions can reach 65535, so the loop also ends with the input, and the mesh can hold
		// fewer positions than announced.
		for (uint16_t i = 0; i < nPositions && !in.Empty(); ++i)
		{
			const float x = in.Get<int8_t>(), y = in.Get<int8_t>(), z = in.Get<int8_t>();
			mesh->positions.emplace_back(x, y, z);
		}
		// Capped at the announced number of positions, since the loops that add normals and
		// texture coordinates read no input that could stop them. Either list may be shorter than
		// the positions.
		const uint16_t nNormals = std::min<uint16_t>(in.Get<uint16_t>(), nPositions);
		for (uint16_t i = 0; i < nNormals; ++i)
			mesh->normals.emplace_back(0.f, 1.f, 0.f);
		const uint16_t nUVs = std::min<uint16_t>(in.Get<uint16_t>(), nPositions);
		for (uint16_t i = 0; i < nUVs; ++i)
			mesh->textureCoords[0].emplace_back((float)i, 0.f);
		const uint16_t nFaces = in.Get<uint16_t>();
		for (uint16_t i = 0; i < nFaces && !in.Empty(); ++i)
		{
			XFile::Face face;
			// Indices are stored as read, without a look at the number of positions: with 4
			// positions, an index of 500 still goes into the face.
			for (uint16_t& index : face.indices)
				index = in.Get<uint16_t>();
			mesh->faces.push_back(face);
		}
		const uint8_t nMaterials = in.Get<uint8_t>() % 8;
		for (uint8_t i = 0; i < nMaterials; ++i)
		{
			XFile::Material material;
			material.diffuse = LinearColor(1.f, 1.f, 1.f, (float)in.Get<uint8_t>() / 255.f);
			material.specularExponent = in.Get<float>();
			material.emissive = Vector3((float)in.Get<uint8_t>() / 255.f, 0.f, 0.f);
			if (in.Get<uint8_t>() & 1)
				material.textures.push_back({in.Text(), false});
			mesh->materials.push_back(std::move(material));
		}
		// The number of entries is not tied to the faces, nor their values to the materials, of
		// which there are at most seven: with 2 materials, an entry of 200 names none.
		const uint16_t nFaceMaterials = in.Get<uint16_t>();
		for (uint16_t i = 0; i < nFaceMaterials && !in.Empty(); ++i)
			mesh->faceMaterials.push_back(in.Get<uint8_t>());
		return mesh;
	}

	void CheckStaticModel(CKelmXStaticModel& model)
	{
		const auto& indices = model.GetIndices();
		for (uint16_t index : indices)
		{
			if (index >= model.GetVertices().size())
				__builtin_trap();
		}
		for (const KelmXStaticModelRenderPass& pass : model.GetPasses())
		{
			// The cast makes the sum a size_t, so large values do not wrap in a narrower type
			// before the test. With 12 indices, start 6 and count 6 end at 12 and pass, while
			// count 9 ends at 15 and traps.
			if ((size_t)pass.indexStart + pass.indexCount > indices.size())
				__builtin_trap();
		}
		for (int i = -1; i <= CKelmXStaticModel::kMaxReplaceableTextures; ++i)
			model.GetDefaultReplaceableTexture(i);
		Vector3 lo, hi;
		model.ComputeBoundingBox(&lo, &hi);
		model.DumpTextureUsage();

		uint32_t nVertices = 0, nTriangles = 0;
		Vector3* verts = nullptr;
		uint16_t* tris = nullptr;
		int groups = 0;
		model.ClonePhysicsMesh(&nVertices, &verts, &nTriangles, &tris, nullptr, &groups);
		for (uint32_t i = 0; i < nTriangles * 3; ++i)
		{
			if (tris[i] >= nVertices)
				__builtin_trap();
		}
		delete[] verts;
		delete[] tris;
		// Starts from -1 to get the first group and stops at a negative id. The cloned arrays
		// belong to the caller, so each round frees its own.
		for (int id = model.GetNextPhysicsGroupID(-1); id >= 0; id = model.GetNextPhysicsGroupID(id))
		{
			// Both pointers still hold arrays that were just freed; null keeps the delete[] below
			// harmless if the call sets neither.
			verts = nullptr;
			tris = nullptr;
			model.ClonePhysicsMesh(&nVertices, &verts, &nTriangles, &tris, &id);
			delete[] verts;
			delete[] tris;
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	FuzzBytes in(data, size);
	XFile::Scene scene;
	// A first byte of 4 gives no meshes, and the empty scene is still loaded and checked.
	const uint8_t nMeshes = in.Get<uint8_t>() % 4;
	for (uint8_t i = 0; i < nMeshes && !in.Empty(); ++i)
		scene.globalMeshes.push_back(ReadStaticMesh(in));
	CKelmXStaticModel model("fuzz.x");
	model.LoadToSystemBuffer(&scene);
	CheckStaticModel(model);
	model.Destroy();
	return 0;
}
