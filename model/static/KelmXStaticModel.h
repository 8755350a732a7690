#pragma once

#include "assets/TextureEntity.h"
#include "assets/model/KelmXStaticBase.h"
#include "core/RefCounted.h"
#include "model/xfile/XFileScene.h"
#include "math/Vector3.h"
#include "renderer/EffectFile.h"
#include "renderer/VertexBuffer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
	class CParameterBlock;
	class SceneState;

	/** Bits of a static model pass: the thousands of the material's specular power
	* plus the two the loader adds. */
	enum KelmXStaticPassFlags : uint32_t
	{
		kStaticPassAlphaBlend = 0x1,
		kStaticPassAlphaTest = 0x2,
		kStaticPassNoDepthWrite = 0x4,
		kStaticPassNormalMap = 0x8,
		kStaticPassEnvironmentMap = 0x10,
		kStaticPassReflection = 0x20,
		kStaticPassLightMap = 0x40,
		kStaticPassNoPhysics = 0x80,
		kStaticPassNoSunLight = 0x100,
		kStaticPassAdditive = 0x200,
		kStaticPassBillboard = 0x400 | 0x800,
		kStaticPassSortedFaces = 0x1000,
		kStaticPassNotDrawn = 0x2000,
	};

	/** One run of faces sharing a material. */
	struct KelmXStaticModelRenderPass
	{
		uint16_t indexStart = 0;
		uint16_t indexCount = 0;
		_KelmMaterial material;
		uint32_t flags = 0;
		ref_ptr<TextureEntity> texture0;
		ref_ptr<TextureEntity> texture1; // normal, light or environment map, by the flags
		// the files of texture0 and texture1 until ResolvePendingTextures looks them up
		std::string texture0File;
		std::string texture1File;
		int texture1SurfaceType = TextureEntity::StaticTexture;
		int32_t replaceableIndex = -1;
		int32_t faceGroup = -1;
		int32_t physicsGroup = 0;
		float reflectionHeight = 0.f; // mean height of the first triangle
		Vector3 centre{0.f, 0.f, 0.f}; // mean of all triangle corners, for billboards

		bool HasFlag(uint32_t bits) const { return (flags & bits) != 0; }
	};

	/** A vertex of a static model: position, normal and texture coordinate (32 bytes). */
	struct mesh_vertex_normal
	{
		Vector3 p;
		Vector3 n;
		float u = 0.f;
		float v = 0.f;
	};
	static_assert(sizeof(mesh_vertex_normal) == 32, "static mesh vertices are 32 bytes");

	/** The engine's static (unskinned, unanimated) mesh: one vertex array and one 16-bit
	* index array in system memory, and one pass per run of faces sharing a material,
	* whose behaviour comes from the material's specular power and texture name. */
	class CKelmXStaticModel : public CKelmXStaticBase
	{
	public:
		static constexpr int kMaxReplaceableTextures = 32;
		static constexpr int32_t kFailed = int32_t(0x80000008);

		explicit CKelmXStaticModel(const std::string& fileName);
		~CKelmXStaticModel() override;
		CKelmXStaticModel(const CKelmXStaticModel&) = delete;
		CKelmXStaticModel& operator=(const CKelmXStaticModel&) = delete;

		int GetAttributeClassID() override { return AttributeClassId::KelmXStaticModel; }
		const char* GetAttributeClassName() override { return "CKelmXStaticModel"; }

		using CKelmXStaticBase::Create;
		/** Builds the model from a file's bytes, read by the X reader for ".x" names. */
		int32_t Create(const char* pBuffer, size_t nSize);
		/** Builds the model from a parsed scene, which it takes over; a refused scene
		* still returns 0 (the model then draws nothing). */
		int32_t Create(std::unique_ptr<XFile::Scene> pScene);
		/** The mesh asset's form of the two above: the flag is not used. */
		int32_t Create(IRenderDevice* device, char* bytes, int size, bool flag) override;
		int32_t Create(IRenderDevice* device, XFileScene* scene) override;
		/** Fills the system arrays and passes from the scene's top-level meshes. */
		int32_t LoadToSystemBuffer(const XFile::Scene* pScene);
		/** Returns the model to its empty state (the base's Destroy first). */
		int32_t Destroy() override;
		/** Main thread: looks up the pass textures (and the replaceable slots' defaults) whose
		* files a build on a loader thread only named; a build on the main thread does this at
		* once. Does nothing on a loader thread or when nothing waits. */
		void ResolvePendingTextures();
		bool HasPendingTextures() const { return m_bTexturesPending; }

		int GetPolyCount() override { return 0; }
		int GetPhysicsCount() override { return 0; }
		/** "cnt:%d;" and each textured pass's size, format and key. */
		std::string DumpTextureUsage() override;
		TextureEntity* GetDefaultReplaceableTexture(int nIndex) override;
		/** The smallest physics group above nID among passes that join the physics mesh; -1 for none. */
		int GetNextPhysicsGroupID(int nID) override;
		int32_t InitDeviceObjects() override { return 0; }
		int32_t DeleteDeviceObjects() override { return 0; }
		/** Computes nothing: both outputs stay as they are. */
		void ComputeBoundingSphere(Vector3*, float*) override {}
		int32_t ComputeBoundingBox(Vector3* pMin, Vector3* pMax) override;
		int32_t ClonePhysicsMesh(uint32_t* pNumVertices, Vector3** ppVerts, uint32_t* pNumTriangles, uint16_t** ppIndices,
			const int* pPhysicsGroup = nullptr, int* pGroupCount = nullptr) override;
		KelmXMeshHeader& GetMeshHeader(void* reader = nullptr) override { return m_meshHeader; }
		bool GetMeshHeaderFromFile(CKelmFile*, void*) override { return m_meshHeader.valid; }

		/** Draws the model with the effect: the opaque sweep when bDraw, then, with bTranslucent,
		* the passes whose diffuse alpha is not 1. The device buffers are built on first use (and
		* again after RendererRecreated); textures still waiting are looked up first. Returns 0. */
		int32_t Render(SceneState* pSceneState, CEffectFile* pEffect, bool bDraw, bool bTranslucent, float fAlpha, CParameterBlock* pParams);
		/** The mesh asset's form: the effect is the current CEffectFile. */
		int32_t Render(SceneState* pSceneState, void* pEffect, bool bDraw, bool bTranslucent, float fAlpha, CParameterBlock* pParams) override
		{
			return Render(pSceneState, static_cast<CEffectFile*>(pEffect), bDraw, bTranslucent, fAlpha, pParams);
		}
		/** The draw call of pass i: an indexed triangle list from the pass's index start. */
		void DrawRenderPass(int i);
		/** Copies the system arrays into fresh device buffers. */
		void BuildRenderBuffer();
		/** The context is gone with its buffers: forget them, build again on the next draw. */
		int32_t RendererRecreated() override;

		const std::vector<KelmXStaticModelRenderPass>& GetPasses() const { return m_passes; }
		const std::vector<mesh_vertex_normal>& GetVertices() const { return m_vertices; }
		const std::vector<uint16_t>& GetIndices() const { return m_indices; }
		bool IsRenderEnabled() const { return m_bRender; }
		void SetRenderEnabled(bool bRender) { m_bRender = bRender; }

	private:
		void FillPassMaterial(KelmXStaticModelRenderPass& pass, const XFile::Material& material);

		bool m_bRender = true;
		bool m_bTexturesPending = false;
		/** Embedded images by texture name, registered with the texture manager before lookup. */
		std::map<std::string, std::string> m_embeddedTextures;
		std::vector<KelmXStaticModelRenderPass> m_passes;
		std::vector<mesh_vertex_normal> m_vertices;
		std::vector<uint16_t> m_indices;
		KelmVertexBuffer m_vertexBuffer;
		KelmIndexBuffer m_indexBuffer;
		bool m_bBuffersBuilt = false;
	};
}
