#pragma once

#include "math/Color.h"
#include "math/Matrix4.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "model/xfile/KelmXFormat.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
	/** The records of a parsed plain X file. The scene owns its node tree and
	* meshes; `parent` links never own. */
	namespace XFile
	{
		/** An object placed by reference inside a static mesh file, as the file
		* records it (the static mesh asset keeps its own form of it). */
		struct KelmXRefObject
		{
			std::string fileName;
			int32_t type = 0; // 0 a KelmX model, 1 a static mesh, 2 a script
			float localTransform[16] = {};
			Vector3 origin{0.f, 0.f, 0.f};
			int32_t intValues[3] = {};
			float floatValues[3] = {};
		};

		struct Face
		{
			uint16_t indices[3] = {0, 0, 0};
		};

		struct MaterialTexture
		{
			std::string fileName;
			bool isNormalMap = false;
		};

		struct Material
		{
			std::string name;
			bool isReference = false; // only names a material defined elsewhere
			LinearColor diffuse{0.f, 0.f, 0.f, 0.f};
			float specularExponent = 0.f;
			Vector3 specular{0.f, 0.f, 0.f};
			Vector3 emissive{0.f, 0.f, 0.f};
			std::vector<MaterialTexture> textures;
			size_t sceneIndex = SIZE_MAX;
		};

		struct Mesh
		{
			std::vector<Vector3> positions;
			std::vector<Face> faces;
			std::vector<Vector3> normals;
			std::vector<Face> normalFaces;
			uint32_t textureCoordSetCount = 0;
			std::vector<Vector2> textureCoords[2];
			uint32_t colorSetCount = 0;
			std::vector<LinearColor> colors[2];
			std::vector<uint32_t> faceMaterials;
			std::vector<Material> materials;
		};

		struct Node
		{
			Node() = default;
			Node(std::string sName, Node* pParent) : name(std::move(sName)), parent(pParent) {}

			std::string name;
			Matrix4 transform = Matrix4::IDENTITY;
			Node* parent = nullptr;
			std::vector<std::unique_ptr<Node>> children;
			std::vector<std::unique_ptr<Mesh>> meshes;
		};

		struct Scene
		{
			Scene();

			std::unique_ptr<Node> rootNode; // null when the file has no frame
			KelmXHeaderDef header;
			std::vector<std::unique_ptr<Mesh>> globalMeshes;
			std::vector<Material> globalMaterials;
			std::vector<KelmXRefObject> xrefObjects;
			/** Image file bytes carried inside the model file, by the texture name the
			* materials use; registered as textures on the main thread. */
			std::map<std::string, std::string> embeddedTextures;
		};
	}
}
