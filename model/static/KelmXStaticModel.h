#pragma once

#include "assets/TextureEntity.h"
#include "core/RefCounted.h"
#include "model/xfile/XFileScene.h"
#include "math/Vector3.h"
#include "renderer/EffectFile.h"
#include "renderer/VertexBuffer.h"

#include <cstddef>
#include <cstdint>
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

	/** The static mesh header: valid flag, two flags owned by the mesh asset and the box. */
	struct KelmXStaticMeshHeader
	{
		bool valid = false;
		bool flag1 = true;
		bool flag2 = false;
		Vector3 minExtent{0.f, 0.f, 0.f};
		Vector3 maxExtent{0.f, 0.f, 0.f};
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
	class CKelmXStaticModel
	{
	public:
		static constexpr int kMaxReplaceableTextures = 32;
		static constexpr int32_t kFailed = int32_t(0x80000008);

		explicit CKelmXStaticModel(std::string fileName);
		~CKelmXStaticModel();
		CKelmXStaticModel(const CKelmXStaticModel&) = delete;
		CKelmXStaticModel& operator=(const CKelmXStaticModel&) = delete;

		static int GetAttributeClassID() { return 40; }
		static const char* GetAttributeClassName() { return "CKelmXStaticModel"; }

		/** Builds the model from a file's bytes, read by the X reader for ".x" names. */
		int32_t Create(const char* pBuffer, size_t nSize);
		/** Builds the model from a parsed scene, which it takes over; a refused scene
		* still returns 0 (the model then draws nothing). */
		int32_t Create(std::unique_ptr<XFile::Scene> pScene);
		/** Fills the system arrays and passes from the scene's top-level meshes. */
		int32_t LoadToSystemBuffer(const XFile::Scene* pScene);
		/** Returns the model to its empty state. */
		int32_t Destroy();
		/** Main thread: looks up the pass textures (and the replaceable slots' defaults) whose
		* files a build on a loader thread only named; a build on the main thread does this at
		* once. Does nothing on a loader thread or when nothing waits. */
		void ResolvePendingTextures();
		bool HasPendingTextures() const { return m_bTexturesPending; }

		int GetPolyCount() const { return 0; }
		int GetPhysicsCount() const { return 0; }
		/** "cnt:%d;" and each textured pass's size, format and key; the text lives in one
		* process-wide string that every call overwrites. */
		const char* DumpTextureUsage() const;
		TextureEntity* GetDefaultReplaceableTexture(int nIndex) const;
		TextureEntity* GetReplaceableTexture(int nIndex) const;
		bool SetReplaceableTexture(int nIndex, TextureEntity* pTexture);
		int GetReplaceableTextureCount() const { return (int)m_replaceableTextures.size(); }
		/** The smallest physics group above nID among passes that join the physics mesh; -1 for none. */
		int GetNextPhysicsGroupID(int nID) const;
		int32_t ComputeBoundingBox(Vector3* pMin, Vector3* pMax) const;
		/** The collision mesh; the caller frees both arrays with array delete. pPhysicsGroup
		* selects one group; pGroupCount receives the number of groups. */
		int32_t ClonePhysicsMesh(uint32_t* pNumVertices, Vector3** ppVerts, uint32_t* pNumTriangles,
			uint16_t** ppIndices, const int* pPhysicsGroup = nullptr, int* pGroupCount = nullptr) const;

		/** Draws the model with the effect: the opaque sweep when bDraw, then, with bTranslucent,
		* the passes whose diffuse alpha is not 1. The device buffers are built on first use (and
		* again after RendererRecreated); textures still waiting are looked up first. Returns 0. */
		int32_t Render(SceneState* pSceneState, CEffectFile* pEffect, bool bDraw, bool bTranslucent, float fAlpha, CParameterBlock* pParams);
		/** The draw call of pass i: an indexed triangle list from the pass's index start. */
		void DrawRenderPass(int i);
		/** Copies the system arrays into fresh device buffers. */
		void BuildRenderBuffer();
		/** The context is gone with its buffers: forget them, build again on the next draw. */
		int32_t RendererRecreated();

		const KelmXStaticMeshHeader& GetMeshHeader() const { return m_header; }
		const std::string& GetFileName() const { return m_fileName; }
		const std::vector<KelmXStaticModelRenderPass>& GetPasses() const { return m_passes; }
		const std::vector<mesh_vertex_normal>& GetVertices() const { return m_vertices; }
		const std::vector<uint16_t>& GetIndices() const { return m_indices; }
		const std::vector<XFile::KelmXRefObject>& GetXRefObjects() const { return m_xrefObjects; }
		bool IsRenderEnabled() const { return m_bRender; }
		void SetRenderEnabled(bool bRender) { m_bRender = bRender; }

	private:
		void FillPassMaterial(KelmXStaticModelRenderPass& pass, const XFile::Material& material);
		TextureEntity* LoadTextureByPath(const std::string& path, int surfaceType);

		std::string m_fileName;
		KelmXStaticMeshHeader m_header;
		std::vector<XFile::KelmXRefObject> m_xrefObjects;
		std::vector<ref_ptr<TextureEntity>> m_replaceableTextures;
		bool m_bRender = true;
		bool m_bTexturesPending = false;
		std::vector<KelmXStaticModelRenderPass> m_passes;
		std::vector<mesh_vertex_normal> m_vertices;
		std::vector<uint16_t> m_indices;
		KelmVertexBuffer m_vertexBuffer;
		KelmIndexBuffer m_indexBuffer;
		bool m_bBuffersBuilt = false;
	};
}
