/*
 * Turns the geometry of a KelmX model into the value lists that a glTF document's accessors
 * describe. Init starts an empty document with one buffer; an attribute export then reserves a
 * byte range through ExportAccessor and ExportBufferView, fills the view's list while widening the
 * bounds, and finally points the view at that list. Ranges are laid out from counts alone, so the
 * number of values appended must match the count given. ExportVertices leaves positionOrigin
 * behind for ExportMatrices and so must run before it for the same model.
 */
#include "model/gltf/GltfModel.h"

#include "model/gltf/GltfAccessorFill.h"

#include "character/KelmXModel.h"

#include <cfloat>

namespace KelmEngine
{
	namespace
	{
		/** The single-precision value nearest 1/255, by which weight bytes are scaled. */
		constexpr float kByteUnit = 0.003921569f;

		void AppendVector(GLTFAccessor& accessor, const Vector3& v)
		{
			AppendGltfFloat(accessor, 0, v.x);
			AppendGltfFloat(accessor, 1, v.y);
			AppendGltfFloat(accessor, 2, v.z);
		}

		/** The vertex posed by the current bone matrices: weighted sum over the bones until the
		* first zero weight after the first; bone bytes past the bone list add nothing. */
		void PoseVertex(const CKelmXModel& model, const ModelVertex& v, Vector3* pos, Vector3* normal)
		{
			Vector3 p(0.f, 0.f, 0.f), n(0.f, 0.f, 0.f);
			for (int k = 0; k < 4; ++k)
			{
				if (k > 0 && v.weights[k] == 0)
					break;
				// Skips this slot only, since a later slot may still name an existing bone.
				if (v.bones[k] >= model.bones.size())
					continue;
				const Bone& bone = model.bones[v.bones[k]];
				// Weights are used as stored, not divided by their sum: bytes 128 and 127 give
				// about 0.502 and 0.498.
				const float w = v.weights[k] * kByteUnit;
				if (pos)
					p += (v.pos * bone.GetFinalMatrix()) * w;
				if (normal)
					n += v.normal.TransformNormal(bone.GetFinalRotMatrix()) * w;
			}
			if (pos)
				*pos = p;
			if (normal)
				*normal = n;
		}

		// Positions and normals share this test, so both end up in the same pose. With animation
		// exported the stored pose is kept, because a skin would otherwise apply the bones a
		// second time.
		bool PosesVertices(const GltfModel& exporter, CKelmXModel* model)
		{
			return model->GetRenderMethod() == CKelmXModel::SOFT_ANIM && !exporter.IsExportAnimation(model);
		}

		// Drops the top byte and writes red, green, blue: 0xFF804000 gives about 0.502, 0.251 and
		// 0.
		void AppendColor(GLTFAccessor& accessor, uint32_t argb)
		{
			AppendGltfFloat(accessor, 0, ((argb >> 16) & 0xff) / 255.0f);
			AppendGltfFloat(accessor, 1, ((argb >> 8) & 0xff) / 255.0f);
			AppendGltfFloat(accessor, 2, (argb & 0xff) / 255.0f);
		}
	}

	uint32_t GltfComponentCount(GLTFType type)
	{
		switch (type)
		{
		case SCALAR: return 1;
		case VEC2: return 2;
		case VEC3: return 3;
		case VEC4: return 4;
		case MAT2: return 4;
		case MAT3: return 9;
		case MAT4: return 16;
		}
		return 0;
	}

	const char* GltfTypeName(GLTFType type)
	{
		switch (type)
		{
		case SCALAR: return "SCALAR";
		case VEC2: return "VEC2";
		case VEC3: return "VEC3";
		case VEC4: return "VEC4";
		case MAT2: return "MAT2";
		case MAT3: return "MAT3";
		case MAT4: return "MAT4";
		}
		return "";
	}

	// Bytes per component, 0 for a value outside the enum; ExportBufferView tests for that 0
	// before taking a remainder.
	uint32_t GltfComponentSize(GLTFComponentType componentType)
	{
		switch (componentType)
		{
		case BYTE:
		case UNSIGNED_BYTE: return 1;
		case SHORT:
		case UNSIGNED_SHORT: return 2;
		case UNSIGNED_INT:
		case FLOAT: return 4;
		}
		return 0;
	}

	GltfModel::GltfModel() = default;
	GltfModel::~GltfModel() = default;

	void GltfModel::Init()
	{
		// An index is the record's position in its list of the document, so the counters must
		// restart together with the new GLTF below.
		bufferIndex = bufferViewIndex = sceneIndex = accessorIndex = nodeIndex = meshIndex = 0;
		skinIndex = animationIndex = materialIndex = imageIndex = samplerIndex = textureIndex = 0;
		root = Json::Value();
		bufferData.clear();
		bufferData.reserve(5242880);
		gltf = std::make_shared<GLTF>();
		buffer = std::make_shared<GLTFBuffer>();
		buffer->byteLength = 0;
		buffer->index = bufferIndex++;
		gltf->buffers.push_back(buffer);
		// Switches animation back on for each new document, so SetExportAnimation(false) has an
		// effect only after Init.
		exportAnimation = true;
		positionOrigin = Vector3(0.f, 0.f, 0.f);
	}

	std::shared_ptr<GLTFBufferView> GltfModel::ExportBufferView(uint32_t count, GLTFType type, GLTFComponentType componentType, GLTFBufferViewTarget target)
	{
		const uint32_t n = GltfComponentCount(type);
		const uint32_t c = GltfComponentSize(componentType);
		auto view = std::make_shared<GLTFBufferView>();
		const uint32_t b = buffer->byteLength;
		view->buffer = buffer;
		// Aligns the start to the component size. With 6 bytes used and FLOAT values, padding is 2
		// and the offset 8; two VEC3 values then end the buffer at 32.
		view->padding = (c != 0 && b % c != 0) ? c - b % c : 0;
		view->byteOffset = b + view->padding;
		view->byteLength = count * n * c;
		view->byteStride = n * c;
		view->target = target;
		view->index = bufferViewIndex++;
		// The buffer grows before any value exists, so the next view starts behind this one. Sizes
		// are 32-bit, which keeps the whole buffer below 4 GiB.
		buffer->byteLength = b + view->padding + view->byteLength;
		gltf->bufferViews.push_back(view);
		return view;
	}

	std::shared_ptr<GLTFAccessor> GltfModel::ExportAccessor(uint32_t count, GLTFType type, GLTFComponentType componentType, GLTFBufferViewTarget target)
	{
		auto accessor = std::make_shared<GLTFAccessor>();
		accessor->bufferView = ExportBufferView(count, type, componentType, target);
		accessor->index = accessorIndex++;
		accessor->byteOffset = 0;
		accessor->componentType = componentType;
		accessor->count = count;
		accessor->type = type;
		const uint32_t n = GltfComponentCount(type);
		// Inverted bounds let the first value set both minimum and maximum; an accessor with count
		// 0 keeps them inverted.
		accessor->max.assign(n, -FLT_MAX);
		accessor->min.assign(n, FLT_MAX);
		gltf->accessors.push_back(accessor);
		return accessor;
	}

	bool GltfModel::IsExportAnimation(CKelmXModel* model) const { return exportAnimation && model->HasAnimation(); }

	int GltfModel::GetAnimationCount(CKelmXModel* model) const { return model->GetAnimationCount(); }

	std::shared_ptr<GLTFAccessor> GltfModel::ExportVertices(CKelmXModel* model)
	{
		const uint32_t count = (uint32_t)model->vertices.size();
		auto accessor = ExportAccessor(count, VEC3, FLOAT, ARRAY_BUFFER);
		const bool posed = PosesVertices(*this, model);
		accessor->bufferView->floats.reserve((size_t)count * 3);
		for (const ModelVertex& v : model->vertices)
		{
			Vector3 p = v.pos;
			if (posed)
				PoseVertex(*model, v, &p, nullptr);
			AppendVector(*accessor, p);
		}
		// Move the minimum corner of the box to the origin.
		std::vector<float>& values = accessor->bufferView->floats;
		// Without vertices the bounds are still inverted, and their minimum would make a
		// meaningless origin.
		if (count == 0)
			positionOrigin = Vector3(0.f, 0.f, 0.f);
		else
		{
			// Saved before the bounds change. A box from (-1, 0, 2) to (1, 3, 4) gives origin (-1,
			// 0, 2) and ends as (0, 0, 0) to (2, 3, 2).
			positionOrigin = Vector3(accessor->min[0], accessor->min[1], accessor->min[2]);
			// Values lie as x, y, z triples, so i % 3 picks the axis; this needs the minimum
			// before the next loop clears it.
			for (size_t i = 0; i < values.size(); ++i)
				values[i] -= accessor->min[i % 3];
			for (int j = 0; j < 3; ++j)
			{
				accessor->max[j] -= accessor->min[j];
				accessor->min[j] = 0.f;
			}
		}
		// Taken after the last append, since growing the list could move its storage and leave the
		// pointer dangling.
		PointGltfViewAtValues(*accessor->bufferView);
		return accessor;
	}

	std::shared_ptr<GLTFAccessor> GltfModel::ExportNormals(CKelmXModel* model)
	{
		auto accessor = ExportAccessor((uint32_t)model->vertices.size(), VEC3, FLOAT, ARRAY_BUFFER);
		const bool posed = PosesVertices(*this, model);
		accessor->bufferView->floats.reserve(model->vertices.size() * 3);
		for (const ModelVertex& v : model->vertices)
		{
			// Normals are directions, so they are not shifted by positionOrigin as positions are.
			Vector3 n = v.normal;
			if (posed)
				PoseVertex(*model, v, nullptr, &n);
			AppendVector(*accessor, n);
		}
		PointGltfViewAtValues(*accessor->bufferView);
		return accessor;
	}

	std::shared_ptr<GLTFAccessor> GltfModel::ExportTextureCoords(CKelmXModel* model)
	{
		auto accessor = ExportAccessor((uint32_t)model->vertices.size(), VEC2, FLOAT, ARRAY_BUFFER);
		accessor->bufferView->floats.reserve(model->vertices.size() * 2);
		for (const ModelVertex& v : model->vertices)
		{
			AppendGltfFloat(*accessor, 0, v.texcoords[0]);
			AppendGltfFloat(*accessor, 1, v.texcoords[1]);
		}
		PointGltfViewAtValues(*accessor->bufferView);
		return accessor;
	}

	// The member pointer selects which packed colour is read, letting both colour sets share one
	// loop.
	std::shared_ptr<GLTFAccessor> GltfModel::ExportColors(CKelmXModel* model, uint32_t ModelVertex::*color)
	{
		auto accessor = ExportAccessor((uint32_t)model->vertices.size(), VEC3, FLOAT, ARRAY_BUFFER);
		accessor->bufferView->floats.reserve(model->vertices.size() * 3);
		for (const ModelVertex& v : model->vertices)
			AppendColor(*accessor, v.*color);
		PointGltfViewAtValues(*accessor->bufferView);
		return accessor;
	}

	std::shared_ptr<GLTFAccessor> GltfModel::ExportColors0(CKelmXModel* model) { return ExportColors(model, &ModelVertex::color0); }

	std::shared_ptr<GLTFAccessor> GltfModel::ExportColors1(CKelmXModel* model) { return ExportColors(model, &ModelVertex::color1); }

	// Bone numbers go out unchanged, so a skin using them must list its joints in the order of
	// model->bones, which ExportMatrices follows too.
	std::shared_ptr<GLTFAccessor> GltfModel::ExportJoints(CKelmXModel* model)
	{
		auto accessor = ExportAccessor((uint32_t)model->vertices.size(), VEC4, UNSIGNED_BYTE, ARRAY_BUFFER);
		std::vector<uint8_t>& bytes = accessor->bufferView->bytes;
		bytes.reserve(model->vertices.size() * 4);
		for (const ModelVertex& v : model->vertices)
			for (size_t k = 0; k < 4; ++k)
			{
				// Bounds are widened separately because AppendGltfFloat would put the value into
				// the float list, not the byte list.
				WidenGltfBounds(*accessor, k, (float)v.bones[k]);
				bytes.push_back(v.bones[k]);
			}
		PointGltfViewAtValues(*accessor->bufferView);
		return accessor;
	}

	std::shared_ptr<GLTFAccessor> GltfModel::ExportWeights(CKelmXModel* model)
	{
		// Byte weights rarely sum to exactly 255 (0.5/0.5 is stored as 127/127), and unskinned
		// vertices hold none: each vertex is divided by its own sum, and a vertex without
		// weights hangs fully on its first bone, so every vertex's weights sum to 1.
		auto accessor = ExportAccessor((uint32_t)model->vertices.size(), VEC4, FLOAT, ARRAY_BUFFER);
		accessor->bufferView->floats.reserve(model->vertices.size() * 4);
		for (const ModelVertex& v : model->vertices)
		{
			// Summed as unsigned, since four bytes can reach 1020. Weights 100, 50, 50, 0 sum to
			// 200 and become 0.5, 0.25, 0.25, 0.
			const unsigned sum = (unsigned)v.weights[0] + v.weights[1] + v.weights[2] + v.weights[3];
			for (size_t k = 0; k < 4; ++k)
			{
				float w;
				if (sum == 0)
					w = k == 0 ? 1.f : 0.f;
				else
					w = (float)v.weights[k] / (float)sum;
				AppendGltfFloat(*accessor, k, w);
			}
		}
		PointGltfViewAtValues(*accessor->bufferView);
		return accessor;
	}

	std::shared_ptr<GLTFAccessor> GltfModel::ExportMatrices(CKelmXModel* model)
	{
		// The positions were moved by -origin, so each bind matrix first moves them back:
		// T(origin) x offset in the row-vector convention.
		Matrix4 back = Matrix4::IDENTITY;
		// With origin (-1, 0, 2), an exported position (0, 0, 0) returns to (-1, 0, 2) before the
		// bone's offset applies.
		back.setTrans(positionOrigin);
		// Bind matrices are neither vertex attributes nor indices, so the view gets no target.
		auto accessor = ExportAccessor((uint32_t)model->bones.size(), MAT4, FLOAT, NONE_TARGET);
		accessor->bufferView->floats.reserve(model->bones.size() * 16);
		for (const Bone& bone : model->bones)
		{
			const Matrix4 m = back * bone.offsetMatrix;
			const float* p = m.ptr();
			for (size_t j = 0; j < 16; ++j)
				AppendGltfFloat(*accessor, j, p[j]);
		}
		PointGltfViewAtValues(*accessor->bufferView);
		return accessor;
	}

	std::shared_ptr<GLTFAccessor> GltfModel::ExportIndices(CKelmXModel* model, const ModelRenderPass& pass)
	{
		// A pass reaching past the index list keeps only the indices that exist.
		const size_t first = pass.GetStartIndex();
		// The comparison keeps the unsigned subtraction from wrapping. With 100 indices, a pass
		// starting at 90 and asking for 12 gets 10; one starting at 120 gets none.
		const size_t available = first < model->indices.size() ? model->indices.size() - first : 0;
		const uint32_t count = (uint32_t)std::min<size_t>(pass.indexCount, available);
		const uint32_t base = pass.GetVertexStart(model);
		auto accessor = ExportAccessor(count, SCALAR, UNSIGNED_INT, ELEMENT_ARRAY_BUFFER);
		std::vector<uint32_t>& values = accessor->bufferView->uints;
		values.reserve(count);
		for (uint32_t i = 0; i < count; ++i)
		{
			// Adding the base makes the index count from the start of the model's vertex list, the
			// order ExportVertices writes: 3 with base 100 becomes 103.
			const uint32_t index = base + model->indices[first + i];
			// The bounds are floats, which hold whole numbers exactly up to 16777216.
			WidenGltfBounds(*accessor, 0, (float)index);
			values.push_back(index);
		}
		PointGltfViewAtValues(*accessor->bufferView);
		return accessor;
	}
}
