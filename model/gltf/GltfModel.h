#pragma once

#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"
#include "util/StringBuilder.h"

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
	class CKelmXModel;
	class CKelmXStaticModel;
	class CanvasAttachment;
	class CharModelInstance;
	class TextureEntity;
	struct ModelRenderPass;
	struct ModelVertex;

	enum GLTFType : int32_t
	{
		SCALAR = 0,
		VEC2 = 1,
		VEC3 = 2,
		VEC4 = 3,
		MAT2 = 4,
		MAT3 = 5,
		MAT4 = 6,
	};

	enum GLTFComponentType : int32_t
	{
		BYTE = 5120,
		UNSIGNED_BYTE = 5121,
		SHORT = 5122,
		UNSIGNED_SHORT = 5123,
		UNSIGNED_INT = 5125,
		FLOAT = 5126,
	};

	enum GLTFBufferViewTarget : int32_t
	{
		NONE_TARGET = 0,
		ARRAY_BUFFER = 34962,
		ELEMENT_ARRAY_BUFFER = 34963,
	};

	struct GLTFBuffer;
	struct GLTFMesh;
	struct GLTFSkin;
	struct GLTFTexture;
	struct GLTFSampler;
	struct GLTFImage;

	struct GLTFNode
	{
		std::shared_ptr<GLTFMesh> mesh;
		std::vector<uint32_t> children;
		std::shared_ptr<Vector3> translation;
		std::shared_ptr<Quaternion> rotation;
		std::shared_ptr<Vector3> scale;
		std::shared_ptr<GLTFSkin> skin;
		std::shared_ptr<Matrix4> matrix;
		uint32_t index = 0;
		/** The bone the node stands for, -1 for a model node; never written. */
		int32_t boneIndex = -1;
	};

	struct GLTFScene
	{
		std::vector<std::shared_ptr<GLTFNode>> nodes;
		uint32_t index = 0;
	};

	/** A range of the one buffer with the values of one accessor; the values wait in the
	* list of the view's component type until the JSON writer copies them. */
	struct GLTFBufferView
	{
		std::shared_ptr<GLTFBuffer> buffer;
		uint32_t index = 0;
		uint32_t byteOffset = 0;
		uint32_t byteLength = 0;
		uint32_t byteStride = 0;
		GLTFBufferViewTarget target = NONE_TARGET;
		uint32_t padding = 0;
		const void* data = nullptr;
		std::vector<float> floats;
		std::vector<uint32_t> uints;
		std::vector<uint8_t> bytes;
	};

	struct GLTFAccessor
	{
		std::shared_ptr<GLTFBufferView> bufferView;
		uint32_t index = 0;
		uint32_t byteOffset = 0;
		GLTFComponentType componentType = FLOAT;
		uint32_t count = 0;
		GLTFType type = SCALAR;
		std::vector<float> max;
		std::vector<float> min;
	};

	struct GLTFPrimitive
	{
		int32_t mode = 4;
		std::shared_ptr<GLTFAccessor> indices;
		std::shared_ptr<struct GLTFMaterial> material;
		std::shared_ptr<GLTFAccessor> position, normal, texcoord0, color0, color1, joints0, weights0;
	};

	struct GLTFMesh
	{
		std::vector<std::shared_ptr<GLTFPrimitive>> primitives;
		uint32_t index = 0;
	};

	struct GLTFBuffer
	{
		uint32_t byteLength = 0;
		uint32_t index = 0;
	};

	struct GLTFMaterial
	{
		float baseColorFactor[4] = {1.f, 1.f, 1.f, 1.f};
		float metallicFactor = 0.f;
		float roughnessFactor = 1.f;
		std::shared_ptr<GLTFTexture> baseColorTexture;
		int32_t baseColorTextureIndex = 0;
		int32_t baseColorTexCoord = 0;
		float alphaCutoff = 0.5f;
		bool doubleSided = false;
		std::string alphaMode = "MASK";
		uint32_t index = 0;
	};

	struct GLTFTexture
	{
		std::shared_ptr<GLTFSampler> sampler;
		std::shared_ptr<GLTFImage> source;
		uint32_t index = 0;
	};

	struct GLTFSampler
	{
		int32_t magFilter = 0, minFilter = 0, wrapS = 0, wrapT = 0;
		uint32_t index = 0;
	};

	struct GLTFImage
	{
		/** The file the texture is written to. */
		std::string path;
		/** The bare file name the JSON names. */
		std::string uri;
		uint32_t index = 0;
	};

	struct GLTFSkin
	{
		std::shared_ptr<GLTFAccessor> inverseBindMatrices;
		std::vector<std::shared_ptr<GLTFNode>> joints;
		uint32_t index = 0;
	};

	struct GLTFAnimationSampler
	{
		std::shared_ptr<GLTFAccessor> input;
		std::shared_ptr<GLTFAccessor> output;
		/** 0 "LINEAR", 1 "STEP", 2 "CUBICSPLINE". */
		int32_t interpolation = 0;
	};

	struct GLTFAnimationChannel
	{
		int32_t sampler = 0;
		int32_t node = 0;
		/** 0 "translation", 1 "rotation", 2 "scale". */
		int32_t path = 0;
	};

	struct GLTFAnimation
	{
		std::vector<GLTFAnimationSampler> samplers;
		std::vector<GLTFAnimationChannel> channels;
		uint32_t index = 0;
	};

	/** The document of one export: every record, in creation order per kind. */
	struct GLTF
	{
		std::vector<std::shared_ptr<GLTFNode>> nodes;
		std::vector<std::shared_ptr<GLTFMesh>> meshes;
		std::vector<std::shared_ptr<GLTFScene>> scenes;
		std::vector<std::shared_ptr<GLTFBufferView>> bufferViews;
		std::vector<std::shared_ptr<GLTFBuffer>> buffers;
		std::vector<std::shared_ptr<GLTFAccessor>> accessors;
		std::vector<std::shared_ptr<GLTFMaterial>> materials;
		std::vector<std::shared_ptr<GLTFTexture>> textures;
		std::vector<std::shared_ptr<GLTFSampler>> samplers;
		std::vector<std::shared_ptr<GLTFImage>> images;
		std::vector<std::shared_ptr<GLTFAnimation>> animations;
		std::vector<std::shared_ptr<GLTFSkin>> skins;
	};

	/** Number of components of an accessor type; 0 outside SCALAR..MAT4. */
	uint32_t GltfComponentCount(GLTFType type);
	/** The JSON text of an accessor type; empty outside SCALAR..MAT4. */
	const char* GltfTypeName(GLTFType type);
	uint32_t GltfComponentSize(GLTFComponentType componentType);

	/** Builds a model, a character or a block list into one glTF 2.0 document and writes it
	* as one compact JSON file with its buffer embedded as base64 and its images as PNG files
	* beside it. Every export starts a new document; the document of the last export stays
	* until the next one. One thread at a time: the process-wide exporter has no lock, so
	* exports must not overlap. */
	class GltfModel
	{
	public:
		/** Builds a KelmX model from block-list table text, or none; the caller owns it. */
		using BlockModelBuilder = std::unique_ptr<CKelmXModel> (*)(const std::string& blocks);

		GltfModel();
		~GltfModel();
		GltfModel(const GltfModel&) = delete;
		GltfModel& operator=(const GltfModel&) = delete;

		// Process-wide entries; each answers whether the glTF file was written.
		static bool ExportKelmXModel(CKelmXModel* model, const char* path);
		static bool ExportCharModel(CharModelInstance* instance, const char* path);
		static bool ExportBlocks(const std::string& blocks, const char* path);
		static GltfModel& GetInstance();
		/** The block-list model builder, filled by the block world at start-up; none: ExportBlocks
		* writes nothing and logs a "warning:" line. */
		static void SetBlockModelBuilder(BlockModelBuilder builder);
		static BlockModelBuilder GetBlockModelBuilder();

		// Whole exports; each answers whether the glTF file was written (false for an empty path).
		bool Export(CKelmXModel* model, const std::string& path);
		bool Export(CharModelInstance* instance, const std::string& path);
		/** A character as the tree of attachments below its root attachment. */
		bool Export(CanvasAttachment* root, const std::string& path);
		bool ExportBlockList(const std::string& blocks, const std::string& path);

		/** Sets fileName (".temp.gltf" for an empty path) and starts a new document (Init);
		* images are written beside the path unless it is empty. */
		void StartExport(const std::string& path);
		/** Builds the JSON and writes it when the path is not empty; whether it was written. */
		bool FinishExport(const std::string& path);

		// Document model, buffers and accessors.
		void Init();
		std::shared_ptr<GLTFBufferView> ExportBufferView(uint32_t count, GLTFType type, GLTFComponentType componentType, GLTFBufferViewTarget target);
		std::shared_ptr<GLTFAccessor> ExportAccessor(uint32_t count, GLTFType type, GLTFComponentType componentType, GLTFBufferViewTarget target);
		std::shared_ptr<GLTFAccessor> ExportVertices(CKelmXModel* model);
		std::shared_ptr<GLTFAccessor> ExportNormals(CKelmXModel* model);
		std::shared_ptr<GLTFAccessor> ExportTextureCoords(CKelmXModel* model);
		std::shared_ptr<GLTFAccessor> ExportColors0(CKelmXModel* model);
		std::shared_ptr<GLTFAccessor> ExportColors1(CKelmXModel* model);
		std::shared_ptr<GLTFAccessor> ExportJoints(CKelmXModel* model);
		std::shared_ptr<GLTFAccessor> ExportWeights(CKelmXModel* model);
		std::shared_ptr<GLTFAccessor> ExportMatrices(CKelmXModel* model);
		std::shared_ptr<GLTFAccessor> ExportIndices(CKelmXModel* model, const ModelRenderPass& pass);
		bool IsExportAnimation(CKelmXModel* model) const;
		int GetAnimationCount(CKelmXModel* model) const;

		// Meshes, materials and images of KelmX models.
		std::shared_ptr<GLTFScene> ExportScene();
		std::shared_ptr<GLTFNode> ExportNode();
		std::shared_ptr<GLTFNode> ExportSceneNode(CKelmXModel* model, const std::shared_ptr<GLTFScene>& scene);
		std::shared_ptr<GLTFNode> ExportSceneNode(CKelmXStaticModel* model, const std::shared_ptr<GLTFScene>& scene);
		std::shared_ptr<GLTFMesh> ExportMesh(CKelmXModel* model);
		std::shared_ptr<GLTFPrimitive> ExportPrimitive(CKelmXModel* model, const ModelRenderPass& pass);
		std::shared_ptr<GLTFMaterial> ExportMaterial(CKelmXModel* model, const ModelRenderPass& pass);
		std::shared_ptr<GLTFImage> ExportImage(CKelmXModel* model, const ModelRenderPass& pass);
		std::shared_ptr<GLTFImage> ExportImage(TextureEntity* texture);
		std::shared_ptr<GLTFSampler> ExportSampler(uint32_t mode);

		// Skins and animations.
		std::shared_ptr<GLTFSkin> ExportSkin(CKelmXModel* model, const std::shared_ptr<GLTFNode>& meshNode);
		/** The animation at animIndex, added to the document; null (and a warning in the log)
		* when it moves no bone, as glTF has no animation without channels. */
		std::shared_ptr<GLTFAnimation> ExportAnimation(CKelmXModel* model, uint32_t animIndex, const std::shared_ptr<GLTFSkin>& skin);

		// JSON and file.
		const Json::Value& ExportJson();
		Json::Value ExportJsonNode(const std::shared_ptr<GLTFNode>& node);
		Json::Value ExportJsonMesh(const std::shared_ptr<GLTFMesh>& mesh);
		Json::Value ExportJsonMaterial(const std::shared_ptr<GLTFMaterial>& material);
		Json::Value ExportJsonAccessor(const std::shared_ptr<GLTFAccessor>& accessor);
		Json::Value ExportJsonBufferView(const std::shared_ptr<GLTFBufferView>& view);
		Json::Value ExportJsonAnimation(const std::shared_ptr<GLTFAnimation>& animation);
		/** The compact JSON text of root: one line ending with a line feed. */
		std::string ToJsonText();
		/** Writes root to the file, making its folders; false when it cannot be written. */
		bool WriteFile(const std::string& path);

		const std::shared_ptr<GLTF>& GetDocument() const { return gltf; }
		const Json::Value& GetRoot() const { return root; }
		/** The buffer's bytes as the last ExportJson left them. */
		std::string GetBufferBytes() { return std::string(bufferData.c_str(), bufferData.size()); }
		void SetExportAnimation(bool enable) { exportAnimation = enable; }
		bool GetExportAnimation() const { return exportAnimation; }

	private:
		/** Adds the animation to the document when it has channels; null otherwise. */
		std::shared_ptr<GLTFAnimation> LeaveOutUnlessAnimated(const std::shared_ptr<GLTFAnimation>& animation, uint32_t animIndex);
		/** Writes the texture's encoded bytes as a PNG file at path; false when nothing was written. */
		bool WriteImageFile(TextureEntity* texture, const std::string& path);
		/** The first or second packed colour of every vertex as red, green and blue. */
		std::shared_ptr<GLTFAccessor> ExportColors(CKelmXModel* model, uint32_t ModelVertex::*color);
		std::shared_ptr<GLTFMaterial> NewMaterial();
		/** Gives the material the image as its base-colour texture, with a sampler of the mode. */
		void SetBaseColorImage(GLTFMaterial& material, const std::shared_ptr<GLTFImage>& image, uint32_t samplerMode);
		std::shared_ptr<GLTFTexture> NewTexture(const std::shared_ptr<GLTFSampler>& sampler, const std::shared_ptr<GLTFImage>& image);

		std::shared_ptr<GLTFBuffer> buffer;
		StringBuilder bufferData;
		std::shared_ptr<GLTF> gltf;
		Json::Value root;
		std::string fileName;
		bool exportAnimation = true;
		uint32_t bufferIndex = 0, bufferViewIndex = 0, sceneIndex = 0, accessorIndex = 0, nodeIndex = 0, meshIndex = 0,
			skinIndex = 0, animationIndex = 0, materialIndex = 0, imageIndex = 0, samplerIndex = 0, textureIndex = 0;
		/** The minimum corner the last ExportVertices moved the positions by. */
		Vector3 positionOrigin{0.f, 0.f, 0.f};
		/** Whether images are written: the export has a path. */
		bool writeImages = false;
	};
}
