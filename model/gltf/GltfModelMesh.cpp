/*
 * Collects a model's meshes, materials, textures and nodes as glTF records and saves its images as
 * PNG files. StartExport must come first, then ExportSceneNode for one or more models, and
 * FinishExport last, which turns the records into JSON and writes them. The records gather in the
 * shared gltf lists, and each takes its index from a member counter, since the JSON refers to
 * records by number. Because that state belongs to the exporter object, two exports on the same
 * object must not overlap.
 */
#include "model/gltf/GltfModel.h"

#include "assets/TextureEntity.h"
#include "character/KelmXModel.h"
#include "io/KelmFile.h"
#include "OpenGLWrapper/KelmImage.h"

#include <algorithm>
#include <set>

namespace KelmEngine
{
	namespace
	{
		/** The encoded bytes a texture came from: the bytes it holds, else its file. */
		std::string ReadTextureBytes(TextureEntity* texture)
		{
			// Bytes held in memory win over the file. They are copied, so the result does not
			// depend on the texture afterwards.
			if (texture->GetRawData() && texture->GetRawDataSize() > 0)
				return std::string(texture->GetRawData(), (size_t)texture->GetRawDataSize());
			std::string name = texture->GetLocalFileName();
			if (name.empty())
				name = texture->GetKey();
			if (name.empty())
				return std::string();
			CKelmFile file(name.c_str());
			// A file that is missing or empty gives an empty string, which WriteImageFile takes as
			// nothing to write.
			if (file.isEof() || file.getBuffer() == nullptr)
				return std::string();
			return std::string(file.getBuffer(), (size_t)file.getSize());
		}

		// Writes the bytes unchanged. The length is passed as an int, so it has to stay below 2
		// GB.
		bool WriteBytesTo(const std::string& path, const std::string& bytes)
		{
			CKelmFile file;
			if (!file.CreateNewFile(path.c_str(), true))
				return false;
			file.write(bytes.data(), (int)bytes.size());
			return file.close();
		}

		/** Decodes image file bytes with the engine's codecs and writes them as PNG. */
		bool WriteDecodedAsPng(const std::string& path, const std::string& bytes)
		{
			ref_ptr<KelmImage> image(new KelmImage());
			// Gives up the reference that came with new, so that the ref_ptr alone keeps the image
			// and frees it on every return path.
			image->Release();
			if (!image->initWithImageData(reinterpret_cast<const unsigned char*>(bytes.data()), (int64_t)bytes.size()))
				return false;
			// The folder is made only after decoding succeeded, so undecodable data leaves no
			// empty folder behind.
			if (!CKelmFile::MakeDirectoryFromFilePath(path.c_str()))
				return false;
			std::string target = path;
			std::replace(target.begin(), target.end(), '\\', '/');
			return image->saveToFile(target, false);
		}
	}

	// The JSON always names scene 0 as the one to show, so the first scene made in an export is
	// the one a viewer opens.
	std::shared_ptr<GLTFScene> GltfModel::ExportScene()
	{
		auto scene = std::make_shared<GLTFScene>();
		scene->index = sceneIndex++;
		gltf->scenes.push_back(scene);
		return scene;
	}

	std::shared_ptr<GLTFNode> GltfModel::ExportNode()
	{
		auto node = std::make_shared<GLTFNode>();
		node->index = nodeIndex++;
		gltf->nodes.push_back(node);
		return node;
	}

	// A null model returns before StartExport, leaving the records of the previous export
	// untouched.
	bool GltfModel::Export(CKelmXModel* model, const std::string& path)
	{
		if (!model)
			return false;
		StartExport(path);
		ExportSceneNode(model, ExportScene());
		return FinishExport(path);
	}

	void GltfModel::StartExport(const std::string& path)
	{
		// The images are placed relative to fileName, so it gets a stand-by name even when no path
		// is given.
		fileName = path.empty() ? std::string(".temp.gltf") : path;
		Init();
		// Without a path nothing is written: neither the glTF nor its images.
		writeImages = !path.empty();
	}

	// The JSON is built even for an empty path, so ToJsonText can still be used then, although the
	// result is false.
	bool GltfModel::FinishExport(const std::string& path)
	{
		ExportJson();
		return !path.empty() && WriteFile(path);
	}

	std::shared_ptr<GLTFNode> GltfModel::ExportSceneNode(CKelmXModel* model, const std::shared_ptr<GLTFScene>& scene)
	{
		auto node = ExportNode();
		// Marks the node as not attached to a bone. The canvas export replaces this with the
		// parent's bone when it finds one.
		node->boneIndex = -1;
		scene->nodes.push_back(node);
		node->mesh = ExportMesh(model);
		// ExportMesh makes the same test before adding joints and weights. The two must stay
		// alike, because a glTF skin needs both attributes on the mesh.
		if (IsExportAnimation(model))
		{
			node->skin = ExportSkin(model, node);
			// Each distinct animation id once, in list order, at the position its lookup finds.
			std::set<uint32_t> done;
			for (const ModelAnimation& anim : model->anims)
			{
				// With the ids 0, 4, 0 in the list, the third entry is skipped.
				if (!done.insert(anim.animID).second)
					continue;
				const AnimIndex found = model->GetAnimIndexByID((int)anim.animID);
				if (found.IsValid())
					ExportAnimation(model, (uint32_t)found.animIndex, node->skin);
			}
		}
		return node;
	}

	// The vertex accessors are made once for the whole model and shared by all primitives. A pass
	// adds only its own indices and material, so the vertex data is not repeated for each pass.
	std::shared_ptr<GLTFMesh> GltfModel::ExportMesh(CKelmXModel* model)
	{
		auto mesh = std::make_shared<GLTFMesh>();
		mesh->index = meshIndex++;
		gltf->meshes.push_back(mesh);

		auto position = ExportVertices(model);
		auto normal = ExportNormals(model);
		auto texcoord0 = ExportTextureCoords(model);
		std::shared_ptr<GLTFAccessor> color0, color1, joints0, weights0;
		if (model->GetHeader().type == 1 || model->GetRenderMethod() == CKelmXModel::BMAX_MODEL)
		{
			color0 = ExportColors0(model);
			color1 = ExportColors1(model);
		}
		if (IsExportAnimation(model))
		{
			joints0 = ExportJoints(model);
			weights0 = ExportWeights(model);
		}
		for (const ModelRenderPass& pass : model->passes)
		{
			if (pass.geoset < 0)
				continue;
			// A geoset beyond the end of showGeosets counts as visible. With three entries, pass
			// geoset 5 is exported, while geoset 1 is left out if its entry is false.
			if ((size_t)pass.geoset < model->showGeosets.size() && !model->showGeosets[(size_t)pass.geoset])
				continue;
			auto primitive = ExportPrimitive(model, pass);
			primitive->position = position;
			primitive->normal = normal;
			primitive->texcoord0 = texcoord0;
			primitive->color0 = color0;
			primitive->color1 = color1;
			primitive->joints0 = joints0;
			primitive->weights0 = weights0;
			mesh->primitives.push_back(primitive);
		}
		return mesh;
	}

	std::shared_ptr<GLTFPrimitive> GltfModel::ExportPrimitive(CKelmXModel* model, const ModelRenderPass& pass)
	{
		auto primitive = std::make_shared<GLTFPrimitive>();
		primitive->mode = 4;
		primitive->indices = ExportIndices(model, pass);
		// Without a material the JSON has no material key, and a glTF viewer uses its default one.
		if (model->GetRenderMethod() != CKelmXModel::BMAX_MODEL)
			primitive->material = ExportMaterial(model, pass);
		return primitive;
	}

	std::shared_ptr<GLTFMaterial> GltfModel::NewMaterial()
	{
		auto material = std::make_shared<GLTFMaterial>();
		material->index = materialIndex++;
		gltf->materials.push_back(material);
		return material;
	}

	// Both arguments must be set, because ExportJson reads their indexes without a check.
	std::shared_ptr<GLTFTexture> GltfModel::NewTexture(const std::shared_ptr<GLTFSampler>& sampler, const std::shared_ptr<GLTFImage>& image)
	{
		auto texture = std::make_shared<GLTFTexture>();
		texture->sampler = sampler;
		texture->source = image;
		texture->index = textureIndex++;
		gltf->textures.push_back(texture);
		return texture;
	}

	// Sets the texture pointer and its index together, since ExportJsonMaterial tests the one and
	// writes the other. Coordinate set 0 is the TEXCOORD_0 attribute.
	void GltfModel::SetBaseColorImage(GLTFMaterial& material, const std::shared_ptr<GLTFImage>& image, uint32_t samplerMode)
	{
		auto texture = NewTexture(ExportSampler(samplerMode), image);
		material.baseColorTexture = texture;
		material.baseColorTextureIndex = (int32_t)texture->index;
		material.baseColorTexCoord = 0;
	}

	std::shared_ptr<GLTFMaterial> GltfModel::ExportMaterial(CKelmXModel* model, const ModelRenderPass& pass)
	{
		auto material = NewMaterial();
		// A pass that does not cull back faces shows both sides, so a cleared bit means
		// double-sided.
		material->doubleSided = (pass.renderstateBitWise & ModelRenderPass::RS_CULL_BACK) == 0;
		// An empty texture slot gives a material without texture and no image.
		if (pass.tex < (uint32_t)model->GetTextureCount() && model->GetTexture((int)pass.tex) != nullptr)
		{
			SetBaseColorImage(*material, ExportImage(model, pass), 0);
		}
		return material;
	}

	std::shared_ptr<GLTFImage> GltfModel::ExportImage(CKelmXModel* model, const ModelRenderPass& pass)
	{
		TextureEntity* texture = model->GetTexture((int)pass.tex);
		const uint32_t slot = pass.tex;
		// A slot whose specialTextures entry is not -1 can be replaced. If specialTextures[1] is 2
		// and replaceTextures[2] is set, that texture is exported; if it is empty, the model's own
		// texture stays.
		if (slot < (uint32_t)CKelmXModel::MAX_REPLACEABLE_TEXTURES && model->specialTextures[slot] != -1)
		{
			const int32_t number = model->specialTextures[slot];
			if (number >= 0 && number < CKelmXModel::MAX_REPLACEABLE_TEXTURES && model->replaceTextures[number])
				texture = model->replaceTextures[number].get();
		}
		return ExportImage(texture);
	}

	// Every call makes a new record with its own number, so two passes with the same texture get
	// image_0.png and image_1.png. The record is added even when the texture is null, so indexes
	// held by textures stay valid.
	std::shared_ptr<GLTFImage> GltfModel::ExportImage(TextureEntity* texture)
	{
		auto image = std::make_shared<GLTFImage>();
		image->index = imageIndex++;
		image->uri = "image_" + std::to_string(image->index) + ".png";
		// The document stores the bare file name, while the image itself is written to the
		// document's folder, so the two can be moved together.
		image->path = CKelmFile::GetParentDirectoryFromPath(fileName) + image->uri;
		gltf->images.push_back(image);
		if (writeImages && texture)
			WriteImageFile(texture, image->path);
		return image;
	}

	bool GltfModel::WriteImageFile(TextureEntity* texture, const std::string& path)
	{
		// The texture's encoded bytes: PNG is copied as it is, other formats are decoded and
		// written as PNG; with nothing to read no file is written and the record stays.
		const std::string bytes = ReadTextureBytes(texture);
		if (bytes.empty())
			return false;
		// The format is judged by the bytes, not by the file name, so a PNG under another
		// extension is still copied without being encoded again.
		if (KelmImage::isPng(reinterpret_cast<const unsigned char*>(bytes.data()), (int64_t)bytes.size()))
			return WriteBytesTo(path, bytes);
		return WriteDecodedAsPng(path, bytes);
	}

	// Mode 1 selects one filter pair and every other value the second; SetBaseColorImage passes
	// its mode through, and ExportMaterial uses 0. The numbers are OpenGL codes, which glTF takes
	// over unchanged. Wrapping is the same for both modes.
	std::shared_ptr<GLTFSampler> GltfModel::ExportSampler(uint32_t mode)
	{
		auto sampler = std::make_shared<GLTFSampler>();
		gltf->samplers.push_back(sampler);
		if (mode == 1)
		{
			sampler->magFilter = 9728;
			sampler->minFilter = 9984;
		}
		else
		{
			sampler->magFilter = 9729;
			sampler->minFilter = 9986;
		}
		sampler->wrapS = 10497;
		sampler->wrapT = 10497;
		sampler->index = samplerIndex++;
		return sampler;
	}
}
