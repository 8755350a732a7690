#pragma once

#include "character/animation/AnimTrack.h"
#include "character/animation/Bone.h"
#include "character/model/KelmXHeader.h"
#include "character/model/KelmXModelTypes.h"
#include "character/model/ModelRenderPass.h"
#include "character/model/ParticleSystem.h"
#include "assets/model/FaceGroup.h"
#include "assets/model/ModelRuntime.h"
#include "core/IAttributeFields.h"
#include "core/RefCounted.h"
#include "math/Matrix4.h"
#include "renderer/VertexBuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
	class CEffectFile;
	class TextureEntity;
	class SceneState;

	/** The head turn of one drawn instance: radians about the model's neck axes; 0 = none. */
	struct CharacterPose
	{
		float headYaw = 0.f;
		float headPitch = 0.f;
	};

	/** One KelmX character or mesh model of one level of detail, held in memory. Readers,
	* importers and the block-max builder fill its arrays, then call Validate; the KelmX
	* asset owns it through its levels. Several instances share one model: each animates it right before
	* drawing, and the pose stays valid until the next instance animates it. */
	class CKelmXModel : public IAttributeFields, public IKelmXRuntimeModel
	{
	public:
		enum RENDER_METHOD
		{
			SOFT_ANIM = 0,
			SHADER_ANIM = 1,
			NO_ANIM = 2,
			BMAX_MODEL = 3,
		};
		enum
		{
			MAX_ATTACHMENT_ID = 40,
			MAX_BONE_ID = 48,
			MAX_REPLACEABLE_TEXTURES = 32,
		};
		/** The failure code of ClonePhysicsMesh. */
		static constexpr int32_t E_MODEL_FAIL = (int32_t)0x80000008;

		explicit CKelmXModel(const KelmXHeaderDef& header = KelmXHeaderDef::Default());
		/** A model carrying only its box, for callers that need nothing else. */
		CKelmXModel(const Vector3& vMin, const Vector3& vMax);
		~CKelmXModel() override;
		CKelmXModel(const CKelmXModel&) = delete;
		CKelmXModel& operator=(const CKelmXModel&) = delete;

		ATTRIBUTE_DEFINE_CLASS(CKelmXModel)
		int GetAttributeClassID() override { return AttributeClassId::KelmXModel; }
		const char* GetAttributeClassDescription() override { return ""; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		int GetChildAttributeColumnCount() override { return 2; }
		int GetChildAttributeObjectCount(int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(const char*) override { return nullptr; }

		// Header, flags and render method.
		void SetHeader(const KelmXHeaderDef& header);
		const KelmXHeaderDef& GetHeader() const { return m_header; }
		bool CheckMinVersion(int a, int b, int c, int d) const;
		bool IsBmaxModel() const override { return m_header.type == 4; }
		void SetBmaxModel();
		void SetRenderMethod(RENDER_METHOD method) { renderMethod = method; }
		RENDER_METHOD GetRenderMethod() const { return renderMethod; }
		bool IsValid() const override { return isValid; }
		bool HasAnimation() const override { return (flags & 0x01) != 0; }
		float GetBoundingRadius() const { return boundingRadius; }
		void SetBoundingRadius(float r) { boundingRadius = r; }
		Vector3 GetMinExtent() const override { return m_header.minExtent; }
		Vector3 GetMaxExtent() const override { return m_header.maxExtent; }
		void SetBoundingBox(const Vector3& vMin, const Vector3& vMax);
		/** Triangles of the passes: each pass's index count / 3, summed. */
		int GetPolyCount() const override;
		/** "cnt:N;" with the texture slots that hold a texture, then per texture its
		* "width*height(format)" when known, its key and ";". */
		std::string DumpTextureUsage() override;
		/** LoadTextures. */
		void InitDeviceObjects() override;
		/** Once: asks the world asset for every slot's texture again by its key (a different entity
		* takes the slot with the old one's file data and image), then builds the translucent
		* face groups. */
		void LoadTextures();
		/** One face group for each pass that blends with z-write off and may be one. */
		void initTranslucentFaceGroups();
		void ClearFaceGroups();
		/** The face group index of a pass, -1 none. */
		int GetPassFaceGroup(size_t nPass) const;
		CFaceGroup* GetFaceGroup(int nIndex) const;
		void DeleteDeviceObjects() override {}
		/** The static buffer belongs to the old context: a built one is released (and
		* rebuilt on the next draw). */
		void RendererRecreated() override;
		/** Releases a built static buffer so that the next draw builds it again. */
		void SetVertexBufferDirty();
		/** Whether any pass blends (blend mode 2 or more); cached. */
		bool HasAlphaBlendedObjects();
		/** Slots 0..31 replace the textures of the passes that name them; other slots hold nothing. */
		void SetReplaceableTexture(int slot, TextureEntity* texture) override;
		TextureEntity* GetReplaceableTexture(int slot) override;
		/** Draws the pose animate left, under the top of the world matrix stack, with the
		* current effect file; then updates and draws the particle systems of an animated
		* model. nRenderMethod -1 uses the model's own method. */
		void draw(SceneState* sceneState, CParameterBlock* params, int nRenderMethod) override;
		void drawModel(SceneState* sceneState, CParameterBlock* params, int nRenderMethod);
		/** Advances the particle systems (nothing calls it: draw updates them itself). */
		void updateEmitters(SceneState* sceneState, float dt);
		/** Draws every pass with init_FX as indexed triangles from device copies of the vertices
		* and indices (made on first use), in the bind pose; nothing in the engine calls it. */
		void RenderNoAnim(SceneState* sceneState);

		/** Static buffer states: 0 not tried, 1 pending, 2 built, 3 none. */
		enum { STATIC_NOT_TRIED = 0, STATIC_PENDING = 1, STATIC_BUILT = 2, STATIC_NONE = 3 };
		int GetStaticBufferState() const { return staticBufferState; }
		/** Bytes of all built static buffers; no buffer is built past kStaticBufferBudget. */
		static uint64_t m_uUsedVB;
		static constexpr uint64_t kStaticBufferBudget = 0x0FFFFFFF;
		IAttributeFields* GetAttributeObject() override { return this; }

		// Arrays.
		void initVertices(int count, const ModelVertex* pVertices);
		void initIndices(int count, const uint16_t* pIndices);
		/** The device buffers of a device-skinned model (empty for the other render methods). */
		const KelmVertexBuffer& GetShaderVertexBuffer() const { return m_shaderVB; }
		const KelmVertexBuffer& GetShaderIndexBuffer() const { return m_shaderIB; }
		/** The record counts, nGlobalSequences, nAnimations, nBones, nVertices, nIndices, nColors,
		* nTextures, nTransparency, nTexAnims, nAttachments, nAttachLookup, nLights, nCameras,
		* nRibbonEmitters, nParticleEmitters, as 32-bit numbers one after another; valid until the next call. */
		const int32_t* GetObjectNum();
		int GetVertexCount() const { return (int)vertices.size(); }
		int GetIndexCount() const { return (int)indices.size(); }
		int GetBoneCount() const { return (int)bones.size(); }
		int GetAnimationCount() const { return (int)anims.size(); }
		/** Adds a texture slot; the model holds a reference. Null makes an empty slot. */
		void AddTexture(TextureEntity* pTexture);
		TextureEntity* GetTexture(int nSlot) const;
		int GetTextureCount() const { return (int)textures.size(); }
		/** Adds a texture slot for a texture file; `embedded` (with `embeddedSize` bytes, or
		* null) is the texture's image carried inside the model file. On the main thread the
		* world asset looks the texture up at once; on a loader thread the slot stays empty and
		* keeps the name until ResolvePendingTextures. An empty name makes an empty slot. */
		void AddTextureFile(const std::string& fileName, int surfaceType, std::unique_ptr<char[]> embedded = nullptr, int embeddedSize = 0);
		/** The replaceable slot's texture from a file, looked up at once or later as AddTextureFile does. */
		void SetReplaceableTextureFile(int slot, const std::string& fileName, int surfaceType);
		/** Main thread: looks up the textures named on a loader thread and puts them in their
		* slots, in the order they were named. Does nothing on a loader thread. */
		void ResolvePendingTextures() override;
		/** Whether textures named on a loader thread wait for ResolvePendingTextures. */
		bool HasPendingTextures() const { return !m_pendingTextures.empty(); }

		/** Checks every index a file or builder gave (bones, passes, lookups, tracks) and links the
		* tracks to the global sequences. A failing model stays loaded but is not valid: it neither
		* animates nor draws. Logs an "error:" line naming sFileName. */
		bool Validate(const std::string& sFileName);
		/** What Validate finds wrong first, or "" when every index is inside its list. */
		std::string FindInvalidIndex() const;

		// Animations.
		AnimIndex GetAnimIndexByID(int nAnimID) const;
		int GetAnimIDByIndex(int i) const;
		const ModelAnimation* GetModelAnimByIndex(int i) const;
		/** Every animation id followed by ";", e.g. "0;4;5;". */
		const std::string& GetStrAnimIds();

		// Attachments.
		/** The attachment of an id (0..39), made when missing; null for an id out of range. */
		ModelAttachment* NewAttachment(bool bOverwrite, int nAttachmentID, int nBoneIndex, const Vector3& pos);
		bool HasAttachmentMatrix(int nAttachmentID) const;
		bool canAttach(int nAttachmentID) const;
		bool SetupTransformByID(int nAttachmentID) override;
		bool GetAttachmentMatrix(Matrix4* pOut, int nAttachmentID, const AnimIndex& cur, const AnimIndex& blend, float blendingFactor,
			const AnimIndex& upper, const AnimIndex& upperBlend, float upperBlendingFactor, bool bRecalcBone = true, IAttributeFields* pAnimInstance = nullptr);
		bool GetAttachmentMatrix(Matrix4& out, int nAttachmentID, int nAnimIndex) override;

		// Geometry for tools: the passes' index ranges, the index list and the rest-pose positions.
		int GetRenderPassCount() const override { return (int)passes.size(); }
		bool GetRenderPassRange(int nPass, uint32_t& nIndexStart, uint32_t& nIndexCount, uint32_t& nVertexBase) const override;
		const uint16_t* GetIndexList(int& nCount) const override;
		void GetVertexPositions(std::vector<Vector3>& out) const override;

		// Animation.
		/** Poses the model for the handles written into it (CurrentAnim and the rest); the
		* pose is a CharacterPose or null. */
		void animate(SceneState* sceneState, void* pPose, IAttributeFields* pAnimInstance = nullptr) override;
		void PlayLoopedAnimation(int nAnimID, int nTime, bool bTimed) override;
		bool GetAnimationRange(int nAnimID, int& nStartFrame, int& nEndFrame) override;
		void PlayAnimationFrame(int nAnimID, int nFrame) override;
		void calcBones(CharacterPose* pPose, const AnimIndex& cur, const AnimIndex& blend, float blendingFactor,
			const AnimIndex& upper, const AnimIndex& upperBlend, float upperBlendingFactor, IAttributeFields* pAnimInstance = nullptr);
		/** The rest pose: every bone calculated without animation. */
		void calcBones();
		void PostCalculateBoneMatrix(int nCount);
		void RemoveUnusedAnimKeys();
		/** Compacts the animation keys and writes the model with the registered KelmX exporter; the
		* file must lie in a folder scripts may write. False (with an "error:" line) otherwise. */
		bool SaveToDisk(const std::string& sFileName);
		/** Writes the model as a glTF 2.0 file through the registered exporter; only into
		* folders scripts may write. */
		bool SaveToGltf(const std::string& sFileName);

		/** Skins vertex i with the current bone matrices (weights stop at the first zero after the first). */
		void SkinVertex(int i, Vector3& pos, Vector3* pNormal = nullptr) const;
		/** Skins every vertex into the arrays (one entry per vertex; normals may be null). */
		void SkinVertices(Vector3* pPositions, Vector3* pNormals) const;

		// Physics.
		int GetPhysicsCount() const override { return 0; }
		int GetNextPhysicsGroupID(int nGroup) const;
		/** Copies the physics triangles (skinned for SOFT_ANIM models); the caller owns the arrays
		* (delete[]). 0 on success, E_MODEL_FAIL without vertices or indices. */
		int32_t ClonePhysicsMesh(uint32_t* pNumVertices, Vector3** ppVerts, uint32_t* pNumTriangles, uint32_t** ppIndices,
			int* pnMeshPhysicsGroup = nullptr, int* pnTotalPhysicsGroup = nullptr);

	public:
		// Stored, filled by readers and builders.
		uint8_t flags = 0;
		RENDER_METHOD renderMethod = NO_ANIM;
		std::vector<int32_t> globalSequences;
		std::vector<ModelAnimation> anims;
		std::vector<Bone> bones;
		std::vector<ModelVertex> vertices;
		std::vector<uint16_t> indices;
		std::vector<ModelColor> colors;
		std::vector<AnimatedShort> transparency;
		std::vector<TextureAnim> texAnims;
		std::vector<ModelAttachment> attachments;
		/** Attachment index per attachment id, -1 none; at most 40 entries. */
		std::vector<int32_t> attLookup;
		std::vector<ModelLight> lights;
		ModelCamera camera;
		bool hasCamera = false;
		std::vector<ModelGeoset> geosets;
		std::vector<bool> showGeosets;
		std::vector<ModelRenderPass> passes;
		/** Owned; each names one of the bones and a texture slot. */
		std::vector<std::unique_ptr<ParticleSystem>> particleSystems;
		std::vector<RibbonEmitter> ribbons;
		int32_t specialTextures[MAX_REPLACEABLE_TEXTURES];
		ref_ptr<TextureEntity> replaceTextures[MAX_REPLACEABLE_TEXTURES];
		bool useReplaceTextures[MAX_REPLACEABLE_TEXTURES];
		/** Bone index of each well-known bone id 1..47, -1 none. */
		int32_t boneLookup[MAX_BONE_ID];
		Vector3 neck_yaw_axis{0.f, 1.f, 0.f};
		Vector3 neck_pitch_axis{0.f, 0.f, 1.f};

		// Written by the animation player before each animate.
		AnimIndex CurrentAnim, NextAnim, BlendingAnim;
		float blendingFactor = 0.f;
		float blendingTime = 0.25f;
		AnimIndex UpperAnim, UpperBlendingAnim;
		float upperBlendingFactor = 0.f;
		float opacity = 1.f;

	private:
		/** A texture named on a loader thread: its texture or replaceable slot, file and image bytes. */
		struct PendingTexture
		{
			int slot = 0;
			bool replaceable = false;
			int surfaceType = 1;
			std::string fileName;
			std::unique_ptr<char[]> embedded;
			int embeddedSize = 0;
		};
		void AddPendingTexture(PendingTexture pending);

		void LinkGlobalSequences();
		// Drawing.
		void BuildStaticBuffer();
		void ReleaseStaticBuffer();
		void RenderSoftNoAnim(SceneState* sceneState, CParameterBlock* params);
		void RenderBMaxModel(SceneState* sceneState, CParameterBlock* params);
		void RenderSoftAnim(SceneState* sceneState, CParameterBlock* params);
		/** The pass's geoset exists and is shown. */
		bool IsPassShown(const ModelRenderPass& p) const;
		/** The pass loop of static and block-max drawing: from the static buffer when built, else streamed. */
		void RenderStaticPasses(SceneState* sceneState, CParameterBlock* params, RENDER_METHOD method);
		/** The scene state's current material as the surface material of the effect (a global one
		* drawn white, with a grey ambient while the scene is unlit). */
		static void ApplyModelMaterial(SceneState* sceneState, CEffectFile* effect);
		/** Begins the effect's first technique and the pass the block selects; false when either fails. */
		static bool BeginModelEffect(CEffectFile* effect, CParameterBlock* params);
		/** Streams one pass's triangles through the dynamic buffer of the method (NO_ANIM,
		* BMAX_MODEL or SOFT_ANIM), in whole triangles as the buffer grants room. */
		void StreamPass(const ModelRenderPass& pass, RENDER_METHOD method);
		/** Adds an instance of the pass's face group to the scene state's sorted face groups:
		* skinned passes take their opacity and move with the first vertex's bones. */
		void HandFaceGroupToScene(SceneState* sceneState, size_t nPass, bool bSkinned, bool bEffect);
		/** Whether the pass goes to the scene's sorted face groups instead of being drawn. */
		bool IsPassSorted(SceneState* sceneState, size_t nPass) const;
		/** Skins vertex v once per draw into the caches; returns the cached position and normal. */
		void SkinVertexCached(uint32_t v, Vector3& pos, Vector3& normal);

		/** The bone chain that turns the head: its length (0 none) and its start bone. */
		int ChooseHeadTurnChain(int* pStartBone) const;

		KelmXHeaderDef m_header;
		std::vector<ref_ptr<TextureEntity>> textures;
		bool texturesLoaded = false;
		std::vector<std::unique_ptr<CFaceGroup>> m_faceGroups;
		/** Face group index per pass, -1 none. */
		std::vector<int32_t> m_passFaceGroups;
		std::vector<PendingTexture> m_pendingTextures;
		float boundingRadius = 1.f;
		bool isValid = true;
		std::string m_sStrAnimIds;
		std::string m_sTextureUsage;

		KelmVertexBuffer m_staticVB;
		/** Device copies of vertices and indices for RenderNoAnim. */
		KelmVertexBuffer m_deviceVB;
		KelmIndexBuffer m_deviceIB;
		/** The vertex records and indices of a device-skinned (SHADER_ANIM) model, which keeps no copy of its own. */
		KelmVertexBuffer m_shaderVB;
		KelmIndexBuffer m_shaderIB;
		/** The record counts in memory order for the "ObjectNum" field, refreshed when it is read. */
		int32_t m_objectNum[15] = {};
		int staticBufferState = STATIC_NOT_TRIED;
		int hasAlphaBlendedCache = -1;
		std::vector<Vector3> animPositions, animNormals;
		std::vector<int32_t> vertexStamp;
		int32_t frameStamp = 0;
	};
}
