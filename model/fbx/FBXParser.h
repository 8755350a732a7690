#pragma once

#include "character/KelmXModel.h"
#include "math/Vector3.h"
#include "model/xfile/XFileScene.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct aiScene;
struct aiMaterial;
struct aiMesh;
struct aiNode;
struct aiAnimation;
struct aiTexture;
struct lua_State;

namespace KelmEngine
{
	/** One "anim" entry of the animation side file; ticks of the file's time line. */
	struct AnimInfo
	{
		int32_t id = 0;
		int32_t startTick = 0;
		int32_t endTick = 0;
		int32_t loopType = 0;
		float speed = 0.f;
	};

	/** The XML side file beside an FBX file: neck axes and the animation cuts. */
	class FBXModelInfo
	{
	public:
		/** False when the file is missing or empty, else LoadFromBuffer of its text. */
		bool LoadFromFile(const std::string& fileName);
		/** Sets the axes present and appends the entries; true when entries exist afterwards. */
		bool LoadFromBuffer(const char* text, int size);

		std::string m_fileName;
		std::vector<AnimInfo> m_anims;
		Vector3 m_neckYawAxis{0.f, 0.f, 0.f};
		Vector3 m_neckPitchAxis{0.f, 0.f, 0.f};
	};

	/** One texture slot of an imported model, with the flags its material name asks for. */
	struct FBXMaterial
	{
		std::string fileName;
		int32_t replaceableTextureId = -1;
		bool noDepthWrite = false;
		bool noPhysics = false;
		bool forcePhysics = false;
		bool unlit = false;
		bool additive = false;
		bool alphaBlend = false;
		int32_t categoryId = 0;
		int32_t order = 0;
	};

	/** Imports FBX, glTF and GLB bytes through Assimp, into a new KelmX model or into the
	* static-mesh scene of an X file. One parser serves one file. The byte readers first run
	* the link scanner (refusing node graphs the importer cannot survive), then read the
	* scene from memory only; the conversions take a scene, so scenes built in code work too. */
	class FBXParser
	{
	public:
		FBXParser();
		explicit FBXParser(const std::string& fileName);
		~FBXParser();
		FBXParser(const FBXParser&) = delete;
		FBXParser& operator=(const FBXParser&) = delete;

		/** A new model owned by the caller, or null ("Error parsing '%s': '%s'\n" and the like). */
		CKelmXModel* ParseKelmXModel(const char* buffer, int size, const char* hint);
		/** Reads the parser's file and imports it with the hint "fbx". */
		CKelmXModel* ParseKelmXModel();
		/** A new static scene owned by the caller, or null. */
		XFile::Scene* ParseFBXFile(const char* buffer, int size);
		XFile::Scene* ParseFBXFile();

		/** The model of a scene (steps after reading: materials, animations, nodes, assembly). */
		CKelmXModel* ConvertKelmXModel(const aiScene& scene);
		/** The static scene of an Assimp scene; null without meshes. */
		XFile::Scene* ConvertStaticScene(const aiScene& scene);

		void Reset();
		void ResetAABB();
		void CalculateMinMax(const Vector3& p);
		void SetAnimSplitterFilename();
		bool HasAnimations() const { return !m_anims.empty(); }
		const std::string& GetFilename() const { return m_fileName; }
		void SetFilename(const std::string& name) { m_fileName = name; }
		std::string GetTexturePath(const std::string& path) const;
		/** Index of the bone of that name, made on first use. */
		int CreateGetBoneIndex(const std::string& name);
		static void ParseMaterialByName(const std::string& name, FBXMaterial& out);

		// Steps, public for tests that drive one of them.
		void ProcessFBXMaterial(const aiScene& scene, unsigned int index, CKelmXModel& model);
		void ProcessFBXAnimation(const aiScene& scene, unsigned int index, CKelmXModel& model);
		void ProcessFBXBoneNodes(const aiScene& scene, const aiNode* root, int parentIndex, CKelmXModel& model);
		void ProcessFBXMesh(const aiScene& scene, const aiMesh& mesh, const aiNode& node, CKelmXModel& model);
		void ParseUVAnimation(ModelRenderPass& pass, const aiMaterial& material, CKelmXModel& model);
		void ParseParticleEmitter(const aiMaterial& material, CKelmXModel& model, const std::string& materialName, int textureSlot);
		void FillKelmXModelData(CKelmXModel& model);
		void CalculateScale(CKelmXModel& model);
		void PostProcessKelmXModelData(CKelmXModel& model);
		void AddColors(CKelmXModel& model);
		void AddTransparency(CKelmXModel& model);
		void ProcessStaticFBXMaterial(const aiScene& scene, unsigned int index);
		void FillMaterial(XFile::Material& material);
		static void ProcessStaticFBXMesh(const aiMesh& mesh, XFile::Mesh& target);
		/** Face material 0 for every face and one default material ("material1"). */
		void FillMaterialList(const aiMesh& mesh, XFile::Mesh& target);
		/** A new texture-coordinate set of (0, 1) per vertex. */
		static void FillTextureCoords(const aiMesh& mesh, XFile::Mesh& target);
		static Vector2 GetTextureCoords() { return Vector2(0.f, 1.f); }
		/** Kind 3 (1, 0, 0, 0), kind 2 (0.9, 0.9, 0.9, 0), else (0.588, 0.588, 0.588, 1). */
		static LinearColor GetRGBA(int kind);
		/** Turns the root bone from z-up to y-up (-90 degrees about x). */
		void MakeAxisY_UP();
		/** Logs every bone (parents first) and every vertex with its first two bones. */
		void PrintDebug();
		void PrintBone(int index, std::vector<Bone>& bones);

		// Results, for the steps above and for tests.
		const std::vector<ModelVertex>& Vertices() const { return m_vertices; }
		const std::vector<Bone>& Bones() const { return m_bones; }
		const std::vector<FBXMaterial>& Textures() const { return m_textures; }
		const std::vector<ModelAnimation>& Animations() const { return m_anims; }
		const FBXModelInfo& ModelInfo() const { return m_modelInfo; }
		const Vector3& MinExtent() const { return m_minExtent; }
		const Vector3& MaxExtent() const { return m_maxExtent; }
		bool IsUntextured() const { return m_untextured; }

	private:
		struct EmbeddedTexture
		{
			std::string bytes; // compressed image file bytes; empty for raw pixels
		};

		/** Reads bytes into a scene with the importer and hands it to `convert`. */
		template <class Result, class Convert>
		Result* ReadScene(const char* buffer, int size, const char* hint, Convert convert);
		void WarnOnce(const char* what);
		std::string ResolveTexturePath(const aiScene& scene, const std::string& raw, bool* embedded);
		std::string EmbeddedKey(const std::string& candidate) const;
		ModelAnimation CreateModelAnimation(const aiAnimation& anim, const AnimInfo* info, int animIndex, float msPerTick);
		/** Takes bones and animations from the reference file (refused when it is one of the
		* files whose references led to this one). */
		void LoadReferenceAnimation(const std::string& refPath);
		void ApplySkin(const aiMesh& mesh, size_t firstVertex);
		lua_State* ParamState();
		/** Enters the embedded image under the key unless the key is taken; returns the key. */
		std::string RememberEmbedded(const std::string& key, std::string bytes);

		std::string m_fileName;
		/** The files whose reference animations led to this parser's file, first one first. */
		std::vector<std::string> m_referenceChain;
		std::unique_ptr<XFile::Scene> m_staticScene;
		std::vector<unsigned int> m_staticSourceMesh;
		int32_t m_defaultMaterial = 0;
		FBXModelInfo m_modelInfo;
		std::vector<ModelVertex> m_vertices;
		std::vector<Bone> m_bones;
		std::vector<uint16_t> m_indices;
		std::vector<FBXMaterial> m_textures;
		std::vector<TextureAnim> m_texAnims;
		/** A particle system read from a material, until the assembly moves it into the model. */
		struct PendingParticles
		{
			std::unique_ptr<ParticleSystem> system;
			int parentBone = -1;
			int emitterKind = 1; // 1 plane, 2 sphere
		};
		std::map<std::string, PendingParticles> m_particles;
		lua_State* m_luaState = nullptr;
		std::map<std::string, EmbeddedTexture> m_embedded;
		std::vector<ModelAnimation> m_anims;
		std::map<std::string, int> m_boneNames;
		Vector3 m_maxExtent{-1000.f, -1000.f, -1000.f};
		Vector3 m_minExtent{1000.f, 1000.f, 1000.f};
		/** The document names its files as URI references (glTF): texture names are decoded. */
		bool m_uriNames = false;
		bool m_untextured = true;
		bool m_skinned = false;
		bool m_fixedExtents = false;
		bool m_sideFileRead = false;
		bool m_sideFileHasEntries = false;
		std::string m_sideFileName;
		std::vector<AnimatedShort> m_transparency;
		std::vector<std::string> m_warned;
		int m_rootBoneIndex = 0;
	};

	/** Geoset id (category × 100 + number) from a node name. */
	int GetGeosetIdFromMeshName(const std::string& name);
	/** "x", "-y", "+z" to the unit axis; anything else (0, 0, 0). */
	Vector3 GetAxisFromString(const char* text);
}
