/*
 * Turns a static model into a scene node with one mesh, in which each drawn pass becomes a
 * primitive. The vertices are written once, and the primitives share those accessors and differ in
 * indices and material. Base colour images come from the passes' texture0, which the model fills
 * in ResolvePendingTextures, so that has to happen before the export for them to appear.
 */
#include "model/gltf/GltfModel.h"

#include "model/gltf/GltfAccessorFill.h"
#include "model/static/KelmXStaticModel.h"

namespace KelmEngine
{
	std::shared_ptr<GLTFNode> GltfModel::ExportSceneNode(CKelmXStaticModel* model, const std::shared_ptr<GLTFScene>& scene)
	{
		auto node = ExportNode();
		scene->nodes.push_back(node);
		auto mesh = std::make_shared<GLTFMesh>();
		mesh->index = meshIndex++;
		gltf->meshes.push_back(mesh);

		const std::vector<mesh_vertex_normal>& vertices = model->GetVertices();
		const uint32_t count = (uint32_t)vertices.size();
		auto position = ExportAccessor(count, VEC3, FLOAT, ARRAY_BUFFER);
		auto normal = ExportAccessor(count, VEC3, FLOAT, ARRAY_BUFFER);
		auto texcoord0 = ExportAccessor(count, VEC2, FLOAT, ARRAY_BUFFER);
		for (const mesh_vertex_normal& v : vertices)
		{
			AppendGltfFloat(*position, 0, v.p.x);
			AppendGltfFloat(*position, 1, v.p.y);
			AppendGltfFloat(*position, 2, v.p.z);
			AppendGltfFloat(*normal, 0, v.n.x);
			AppendGltfFloat(*normal, 1, v.n.y);
			AppendGltfFloat(*normal, 2, v.n.z);
			AppendGltfFloat(*texcoord0, 0, v.u);
			AppendGltfFloat(*texcoord0, 1, v.v);
		}
		for (const auto& accessor : {position, normal, texcoord0})
			PointGltfViewAtValues(*accessor->bufferView);

		const std::vector<uint16_t>& indices = model->GetIndices();
		for (const KelmXStaticModelRenderPass& pass : model->GetPasses())
		{
			if (pass.HasFlag(kStaticPassNotDrawn))
				continue;
			auto primitive = std::make_shared<GLTFPrimitive>();
			primitive->mode = 4;
			// A pass reaching past the index list keeps only the indices that exist.
			const size_t first = pass.indexStart;
			// The comparison keeps the unsigned subtraction from wrapping when a pass starts past
			// the end. With 10 indices, a start of 6 and a count of 9, 4 are left and n is 4.
			const size_t available = first < indices.size() ? indices.size() - first : 0;
			const uint32_t n = (uint32_t)std::min<size_t>(pass.indexCount, available);
			auto index = ExportAccessor(n, SCALAR, UNSIGNED_INT, ELEMENT_ARRAY_BUFFER);
			for (uint32_t i = 0; i < n; ++i)
			{
				const uint32_t value = indices[first + i];
				// Indices go straight into the view's integer list, so the accessor's bounds are
				// widened separately; a float holds any 16-bit value exactly.
				WidenGltfBounds(*index, 0, (float)value);
				index->bufferView->uints.push_back(value);
			}
			PointGltfViewAtValues(*index->bufferView);

			auto material = NewMaterial();
			material->doubleSided = false;
			if (pass.texture0)
			{
				SetBaseColorImage(*material, ExportImage(pass.texture0.get()), 1);
			}
			primitive->indices = index;
			primitive->material = material;
			// The indices count from the start of the whole vertex list, so they fit the shared
			// accessors without an offset.
			primitive->position = position;
			primitive->normal = normal;
			primitive->texcoord0 = texcoord0;
			mesh->primitives.push_back(primitive);
		}
		node->mesh = mesh;
		return node;
	}
}
