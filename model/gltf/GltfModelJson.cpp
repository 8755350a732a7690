// The glTF document as JSON: jsoncpp keeps every object's members in byte order of their
// keys, and its compact writer gives the one-line file. That writer is deprecated in
// jsoncpp 1.9.5 in favour of the stream builder, which cannot write this exact form.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif

#include "model/gltf/GltfModel.h"

#include "io/KelmFile.h"
#include "util/StringHelper.h"

#include <json/writer.h>

#include <cstring>

namespace KelmEngine
{
	namespace
	{
		// Gives a bound in the number form its component type calls for. The three unsigned types
		// become JSON integers without a fraction, and any other component type falls through to
		// the default and is written as a double.
		Json::Value JsonBound(GLTFComponentType componentType, float x)
		{
			switch (componentType)
			{
			// The cast goes through int64_t because converting a negative float straight to an
			// unsigned type is undefined in C++. By way of the signed type it wraps: -1 becomes
			// 4294967295.
			case UNSIGNED_INT: return Json::Value((Json::UInt)(uint32_t)(int64_t)x);
			// The mask keeps the 16 bits the component can hold, so 65537 is written as 1 and -1
			// as 65535. The byte case below does the same with 8 bits.
			case UNSIGNED_SHORT: return Json::Value((Json::UInt)((uint32_t)(int64_t)x & 0xffffu));
			case UNSIGNED_BYTE: return Json::Value((Json::UInt)((uint32_t)(int64_t)x & 0xffu));
			default: return Json::Value((double)x);
			}
		}

		// Each float is widened to double without loss, so the text shows the exact stored value
		// rather than a rounded one: 0.1f appears as 0.10000000149011612. The caller must supply
		// at least count values; a count of 0 gives an empty array, not null.
		Json::Value JsonFloats(const float* values, size_t count)
		{
			Json::Value array(Json::arrayValue);
			for (size_t i = 0; i < count; ++i)
				array[(Json::ArrayIndex)i] = (double)values[i];
			return array;
		}
	}

	// Writes only the properties the node has set. A missing key means the glTF default, so a node
	// without a transform sits at its parent's origin.
	Json::Value GltfModel::ExportJsonNode(const std::shared_ptr<GLTFNode>& node)
	{
		Json::Value out(Json::objectValue);
		// The children are already node indexes, so they are copied as numbers. The key is left
		// out for a leaf because glTF does not allow an empty children list.
		if (!node->children.empty())
		{
			Json::Value children(Json::arrayValue);
			for (size_t i = 0; i < node->children.size(); ++i)
				children[(Json::ArrayIndex)i] = node->children[i];
			out["children"] = children;
		}
		if (node->matrix)
			out["matrix"] = JsonFloats(node->matrix->ptr(), 16);
		if (node->mesh)
			out["mesh"] = node->mesh->index;
		if (node->rotation)
		{
			// The copy fixes the order x, y, z, w that glTF expects, whatever order the quaternion
			// keeps its members in.
			const float q[4] = {node->rotation->x, node->rotation->y, node->rotation->z, node->rotation->w};
			out["rotation"] = JsonFloats(q, 4);
		}
		if (node->scale)
		{
			const float s[3] = {node->scale->x, node->scale->y, node->scale->z};
			out["scale"] = JsonFloats(s, 3);
		}
		if (node->skin)
			out["skin"] = node->skin->index;
		if (node->translation)
		{
			const float t[3] = {node->translation->x, node->translation->y, node->translation->z};
			out["translation"] = JsonFloats(t, 3);
		}
		return out;
	}

	// Accessors and materials are referred to by index only, so their indexes must be final before
	// this runs. Primitives made by ExportMesh share their vertex accessors, so the same attribute
	// indexes recur in each of them.
	Json::Value GltfModel::ExportJsonMesh(const std::shared_ptr<GLTFMesh>& mesh)
	{
		Json::Value primitives(Json::arrayValue);
		for (size_t i = 0; i < mesh->primitives.size(); ++i)
		{
			const GLTFPrimitive& p = *mesh->primitives[i];
			Json::Value attributes(Json::objectValue);
			// The table holds the addresses of the shared pointers, which avoids copying them. It
			// is valid only as long as the primitive is.
			const std::pair<const char*, const std::shared_ptr<GLTFAccessor>*> named[] = {{"COLOR_0", &p.color0}, {"COLOR_1", &p.color1},
				{"JOINTS_0", &p.joints0}, {"NORMAL", &p.normal}, {"POSITION", &p.position}, {"TEXCOORD_0", &p.texcoord0}, {"WEIGHTS_0", &p.weights0}};
			// An attribute without an accessor gets no key at all; a null value would not be valid
			// glTF. A model exported without animation therefore has no JOINTS_0 or WEIGHTS_0.
			for (const auto& attribute : named)
				if (*attribute.second)
					attributes[attribute.first] = (*attribute.second)->index;
			Json::Value primitive(Json::objectValue);
			primitive["attributes"] = attributes;
			if (p.indices)
				primitive["indices"] = p.indices->index;
			if (p.material)
				primitive["material"] = p.material->index;
			primitive["mode"] = p.mode;
			primitives[(Json::ArrayIndex)i] = primitive;
		}
		Json::Value out(Json::objectValue);
		out["primitives"] = primitives;
		return out;
	}

	Json::Value GltfModel::ExportJsonMaterial(const std::shared_ptr<GLTFMaterial>& material)
	{
		Json::Value pbr(Json::objectValue);
		pbr["baseColorFactor"] = JsonFloats(material->baseColorFactor, 4);
		// The pointer only decides whether the texture is written, while the number comes from
		// baseColorTextureIndex. The two have to be set together, as SetBaseColorImage does.
		if (material->baseColorTexture)
		{
			Json::Value texture(Json::objectValue);
			texture["index"] = material->baseColorTextureIndex;
			texture["texCoord"] = material->baseColorTexCoord;
			pbr["baseColorTexture"] = texture;
		}
		pbr["metallicFactor"] = (double)material->metallicFactor;
		pbr["roughnessFactor"] = (double)material->roughnessFactor;
		Json::Value out(Json::objectValue);
		out["alphaCutoff"] = (double)material->alphaCutoff;
		out["alphaMode"] = material->alphaMode;
		out["doubleSided"] = material->doubleSided;
		out["pbrMetallicRoughness"] = pbr;
		return out;
	}

	// The accessor must have a buffer view, since its index is read without a check. The enum's
	// numeric value is written as it stands, so the enumerators have to equal the glTF component
	// codes.
	Json::Value GltfModel::ExportJsonAccessor(const std::shared_ptr<GLTFAccessor>& accessor)
	{
		Json::Value out(Json::objectValue);
		out["bufferView"] = accessor->bufferView->index;
		out["byteOffset"] = accessor->byteOffset;
		out["componentType"] = (int)accessor->componentType;
		out["count"] = accessor->count;
		// An accessor without elements keeps its start bounds (the float range, and minus
		// infinity after rebasing, which is no JSON number): its bounds are written as 0.
		const bool empty = accessor->count == 0;
		Json::Value max(Json::arrayValue), min(Json::arrayValue);
		// The length of max drives both lists, so min must hold at least as many entries.
		for (size_t i = 0; i < accessor->max.size(); ++i)
		{
			max[(Json::ArrayIndex)i] = JsonBound(accessor->componentType, empty ? 0.f : accessor->max[i]);
			min[(Json::ArrayIndex)i] = JsonBound(accessor->componentType, empty ? 0.f : accessor->min[i]);
		}
		out["max"] = max;
		out["min"] = min;
		out["type"] = GltfTypeName(accessor->type);
		return out;
	}

	// Does two jobs: it returns the view's JSON and appends the view's bytes to bufferData. Views
	// must therefore be exported once each and in the order of their byte offsets, or the offsets
	// written here would point at the wrong data.
	Json::Value GltfModel::ExportJsonBufferView(const std::shared_ptr<GLTFBufferView>& view)
	{
		Json::Value out(Json::objectValue);
		out["buffer"] = view->buffer->index;
		out["byteLength"] = view->byteLength;
		out["byteOffset"] = view->byteOffset;
		// glTF allows a stride only on vertex attribute data, so it is left out for other targets,
		// and also when it is 0, which stands for tightly packed elements.
		if (view->byteStride != 0 && view->target == ARRAY_BUFFER)
			out["byteStride"] = view->byteStride;
		if (view->target != NONE_TARGET)
			out["target"] = (int)view->target;
		// The padding goes in front of the view's own bytes, and byteLength does not count it.
		// With 6 bytes in the buffer and a padding of 2, the view's data starts at byte 8.
		for (uint32_t i = 0; i < view->padding; ++i)
			bufferData.append('\0');
		if (view->byteLength > 0)
		{
			// The values always fill the reserved length; a shorter list is padded with zeros.
			size_t held = view->floats.size() * sizeof(float) + view->uints.size() * sizeof(uint32_t) + view->bytes.size();
			// Never takes more than the view reserved. With a byteLength of 12 and 8 bytes held, 8
			// are copied and 4 zeros follow; with 16 held, only the first 12 are copied.
			const size_t copied = std::min<size_t>(held, view->byteLength);
			if (view->data && copied > 0)
				bufferData.append(static_cast<const char*>(view->data), copied);
			for (size_t i = copied; i < view->byteLength; ++i)
				bufferData.append('\0');
		}
		return out;
	}

	// A channel names its sampler by position within this same animation, so the samplers are
	// written in list order and must not be sorted or thinned out. Every sampler needs both its
	// input and its output accessor.
	Json::Value GltfModel::ExportJsonAnimation(const std::shared_ptr<GLTFAnimation>& animation)
	{
		static const char* const kPaths[] = {"translation", "rotation", "scale"};
		static const char* const kInterpolations[] = {"LINEAR", "STEP", "CUBICSPLINE"};
		Json::Value channels(Json::arrayValue);
		for (size_t i = 0; i < animation->channels.size(); ++i)
		{
			const GLTFAnimationChannel& c = animation->channels[i];
			Json::Value target(Json::objectValue);
			target["node"] = c.node;
			// The path number is an index into kPaths, so 1 gives "rotation". A number outside 0
			// to 2 leaves the key out instead of reading past the table; the interpolation below
			// is handled alike.
			if (c.path >= 0 && c.path <= 2)
				target["path"] = kPaths[c.path];
			Json::Value channel(Json::objectValue);
			channel["sampler"] = c.sampler;
			channel["target"] = target;
			channels[(Json::ArrayIndex)i] = channel;
		}
		Json::Value samplers(Json::arrayValue);
		for (size_t i = 0; i < animation->samplers.size(); ++i)
		{
			const GLTFAnimationSampler& s = animation->samplers[i];
			Json::Value sampler(Json::objectValue);
			sampler["input"] = s.input->index;
			sampler["output"] = s.output->index;
			if (s.interpolation >= 0 && s.interpolation <= 2)
				sampler["interpolation"] = kInterpolations[s.interpolation];
			samplers[(Json::ArrayIndex)i] = sampler;
		}
		Json::Value out(Json::objectValue);
		out["channels"] = channels;
		out["samplers"] = samplers;
		return out;
	}

	// Builds the whole document in the member root and returns a reference to it, so the result
	// changes with the next export. The records must be complete beforehand. Only root is reset
	// here: bufferData is appended to, and a second run over the same views would add their bytes
	// again.
	const Json::Value& GltfModel::ExportJson()
	{
		root = Json::Value(Json::objectValue);
		Json::Value asset(Json::objectValue);
		asset["version"] = "2.0";
		asset["generator"] = "KelmEngine";
		root["asset"] = asset;
		root["scene"] = 0;

		Json::Value scenes(Json::arrayValue);
		for (const auto& scene : gltf->scenes)
		{
			Json::Value nodes(Json::arrayValue);
			for (size_t i = 0; i < scene->nodes.size(); ++i)
				nodes[(Json::ArrayIndex)i] = scene->nodes[i]->index;
			Json::Value out(Json::objectValue);
			out["nodes"] = nodes;
			// glTF refers to elements by their place in the array, so each record is stored at its
			// own index rather than in loop order. Indexes have to run from 0 without gaps,
			// because jsoncpp writes a skipped place as null. The other lists below follow the
			// same rule.
			scenes[scene->index] = out;
		}
		root["scenes"] = scenes;

		Json::Value nodes(Json::arrayValue);
		for (const auto& node : gltf->nodes)
			nodes[node->index] = ExportJsonNode(node);
		root["nodes"] = nodes;

		Json::Value meshes(Json::arrayValue);
		for (const auto& mesh : gltf->meshes)
			meshes[mesh->index] = ExportJsonMesh(mesh);
		root["meshes"] = meshes;

		// The key appears only when there are materials. An export of a single BMAX model, for
		// instance, has none, since ExportPrimitive gives it no material.
		if (!gltf->materials.empty())
		{
			Json::Value materials(Json::arrayValue);
			for (const auto& material : gltf->materials)
				materials[material->index] = ExportJsonMaterial(material);
			root["materials"] = materials;
		}
		if (!gltf->textures.empty())
		{
			Json::Value textures(Json::arrayValue);
			for (const auto& texture : gltf->textures)
			{
				Json::Value out(Json::objectValue);
				// The sampler and the source are read without a check, so a texture must have
				// both.
				out["sampler"] = texture->sampler->index;
				out["source"] = texture->source->index;
				textures[texture->index] = out;
			}
			root["textures"] = textures;
		}
		if (!gltf->images.empty())
		{
			Json::Value images(Json::arrayValue);
			for (const auto& image : gltf->images)
			{
				Json::Value out(Json::objectValue);
				out["uri"] = image->uri;
				images[image->index] = out;
			}
			root["images"] = images;
		}
		if (!gltf->samplers.empty())
		{
			Json::Value samplers(Json::arrayValue);
			for (const auto& sampler : gltf->samplers)
			{
				Json::Value out(Json::objectValue);
				out["magFilter"] = sampler->magFilter;
				out["minFilter"] = sampler->minFilter;
				out["wrapS"] = sampler->wrapS;
				out["wrapT"] = sampler->wrapT;
				samplers[sampler->index] = out;
			}
			root["samplers"] = samplers;
		}

		Json::Value accessors(Json::arrayValue);
		for (const auto& accessor : gltf->accessors)
			accessors[accessor->index] = ExportJsonAccessor(accessor);
		root["accessors"] = accessors;

		// This loop has to run before the buffer is written below, because ExportJsonBufferView is
		// what fills bufferData.
		Json::Value views(Json::arrayValue);
		for (const auto& view : gltf->bufferViews)
			views[view->index] = ExportJsonBufferView(view);
		root["bufferViews"] = views;

		Json::Value buffers(Json::arrayValue);
		Json::Value one(Json::objectValue);
		// The length comes from the buffer record, not from bufferData, so the two must agree: all
		// paddings plus all view lengths.
		one["byteLength"] = buffer->byteLength;
		// The size is passed explicitly because the data contains zero bytes. Base64 makes 4
		// characters of every 3 bytes, so 3 MB of data becomes 4 MB of text.
		one["uri"] = "data:application/octet-stream;base64," + StringHelper::base64(bufferData.c_str(), bufferData.size());
		buffers[buffer->index] = one;
		root["buffers"] = buffers;

		if (!gltf->skins.empty())
		{
			Json::Value skins(Json::arrayValue);
			for (const auto& skin : gltf->skins)
			{
				Json::Value joints(Json::arrayValue);
				// Vertices refer to joints by position in this list, so an empty entry is written
				// as node 0 rather than dropped, which would shift the joints after it.
				for (size_t i = 0; i < skin->joints.size(); ++i)
					joints[(Json::ArrayIndex)i] = skin->joints[i] ? skin->joints[i]->index : 0u;
				Json::Value out(Json::objectValue);
				out["inverseBindMatrices"] = skin->inverseBindMatrices->index;
				out["joints"] = joints;
				skins[skin->index] = out;
			}
			root["skins"] = skins;
		}
		if (!gltf->animations.empty())
		{
			Json::Value animations(Json::arrayValue);
			for (const auto& animation : gltf->animations)
				animations[animation->index] = ExportJsonAnimation(animation);
			root["animations"] = animations;
		}
		return root;
	}

	// Gives the text of the current root, so ExportJson must have run first. Where the shortcut
	// does not apply, it falls back to writing root whole.
	std::string GltfModel::ToJsonText()
	{
		// The compact writer quotes strings character by character, which is slow for a buffer
		// of megabytes: the buffer's URI (Base64 text, nothing to escape) is taken out while
		// the writer runs and put back verbatim into the text, which comes out the same.
		Json::Value* buffers = root.isObject() ? &root["buffers"] : nullptr;
		// The shortcut needs exactly one buffer that is an object; anything else goes through the
		// plain writer.
		Json::Value* one = (buffers && buffers->isArray() && buffers->size() == 1 && (*buffers)[0u].isObject()) ? &(*buffers)[0u] : nullptr;
		if (!one || !(*one)["uri"].isString() || !(*one)["byteLength"].isUInt())
			return Json::FastWriter().write(root);
		Json::Value uri;
		// Swapping moves the long string out without copying it.
		uri.swap((*one)["uri"]);
		(*one)["uri"] = "";
		std::string text = Json::FastWriter().write(root);
		// Puts the URI back straight after writing, so root is whole again before any return
		// below, and the fallback can write it.
		uri.swap((*one)["uri"]);
		// Matches the writer's exact form: no spaces, and byteLength before uri because keys are
		// sorted. Quotes inside JSON strings are escaped, so text in a string value cannot match
		// by accident.
		const std::string slot = "\"buffers\":[{\"byteLength\":" + std::to_string((*one)["byteLength"].asUInt()) + ",\"uri\":\"\"";
		const size_t at = text.find(slot);
		const char* begin = nullptr;
		const char* end = nullptr;
		if (at == std::string::npos || !(*one)["uri"].getString(&begin, &end))
			return Json::FastWriter().write(root);
		// Points at the closing quote of the empty URI, so the Base64 text lands between the two
		// quotes. A slot of 36 characters found at 100 gives 135.
		const size_t split = at + slot.size() - 1;
		std::string out;
		out.reserve(text.size() + (size_t)(end - begin));
		out.append(text, 0, split);
		out.append(begin, end);
		out.append(text, split, std::string::npos);
		return out;
	}

	// An empty path or a file that cannot be created gives false before any text is built. After
	// that the result is that of closing the file.
	bool GltfModel::WriteFile(const std::string& path)
	{
		CKelmFile file;
		if (path.empty() || !file.CreateNewFile(path.c_str(), true))
			return false;
		file.WriteString(ToJsonText());
		return file.close();
	}
}
