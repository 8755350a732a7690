#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "blockworld/core/BlockWorld.h"
#include "blockworld/render/BlockRenderTask.h"
#include "core/RefCounted.h"
#include "assets/TextureEntity.h"
#include "math/Color.h"
#include "renderer/VertexBuffer.h"

namespace KelmEngine
{
	class SceneState;
	class CEffectFile;
	class CVertexDeclaration;
	class CMultiFrameBlockWorldRenderer;
	class TextureEntity;

	/** one vertex of a selection box: position and texture coordinate (20 bytes) */
	struct SelectBlockVertex
	{
		float x, y, z, u, v;
	};

	/** The one block world the engine draws: every frame it picks the chunks the camera can
	* see near to far, rebuilds dirty ones (on the chunk-builder thread or at once), uploads
	* them within per-frame limits and fills the four render queues that Render draws with the
	* built-in block effect. The root scene creates it and drives it; GetInstance reaches it.
	* Main thread only; the builder reads the world under its read lock. */
	class BlockWorldClient : public CBlockWorld
	{
	public:
		static const int g_TexPass = 0;
		static const int g_twoTexPass = 1;
		static const int g_transparentBlockPass = 3;
		static const int g_materialPass = 4;
		static const int g_selectBlockPass = 1;

		BlockWorldClient();
		~BlockWorldClient() override;

		static BlockWorldClient* GetInstance();
		/** the scene graph's frame state, null before the scene graph exists */
		static SceneState* GetFrameSceneState();
		/** The origin of the coordinates the current camera's view and frustum use: the
		* scene's render origin when the camera works relative to it, else the world's zero
		* (a plain camera keeps world coordinates). */
		static Vector3 GetViewOrigin();

		int GetAttributeClassID() override { return AttributeClassId::BlockWorldClient; }
		const char* GetAttributeClassName() override { return "BlockWorldClient"; }
		const char* GetAttributeClassDescription() override { return ""; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		int GetChildAttributeColumnCount() override { return 2; }
		int GetChildAttributeObjectCount(int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(const char* sName) override;

		void EnterWorld(const std::string& worldName, float x, float y, float z) override;
		void LeaveWorld() override;
		void SetBlockRenderMethod(int method) override;
		void AddRenderTask(BlockRenderTask* pTask) override;
		void ClearBlockRenderCache() override;
		void UpdateVisibleChunks(bool bIsShadowPass = false) override;
		/** rebinds slots under the write lock, so the builder never sees a slot change binding */
		void UpdateActiveChunk() override;

		void Cleanup();
		void DeleteAllBlocks();

		// per frame
		void PreRender(bool bIsShadowPass = false);
		void AddToVisibleChunk(RenderableChunk* slot, int16_t viewDistance, uint32_t frame);
		void CheckRebuildVisibleChunks(bool useBuilder, bool bIsShadowPass);
		int ClearActiveChunksToMemLimit(bool bIsShadowPass);
		std::vector<BlockRenderTask*>& GetRenderQueueByPass(int pass);
		static bool CompareRenderOrder(const BlockRenderTask* a, const BlockRenderTask* b) { return a->GetRenderOrder() < b->GetRenderOrder(); }
		/** draws one pass (its queue, or tasks); a negative method is the world's */
		void Render(int pass, std::vector<BlockRenderTask*>* tasks = nullptr, int renderMethod = -1);
		uint32_t GetIndexBuffer();
		/** The effect manager's declaration of the block vertex (built-in declaration 13). */
		static CVertexDeclaration* GetVertexLayout();
		/** The declaration of the selection vertex: position and texture coordinate (built-in 0). */
		static CVertexDeclaration* GetSelectBlockVertexLayout();
		bool DrawMultiFrameBlockWorld();
		bool DrawMultiFrameBlockWorldOnSky();
		CMultiFrameBlockWorldRenderer* GetMultiFrameRenderer() const { return m_pMultiFrameRenderer.get(); }
		bool PrepareAllRenderTargets(bool) { return true; }
		void DoPostRenderingProcessing(int) {}
		void RenderDeferredLightsMesh() {}
		void RenderDeferredLighting() {}

		// queries
		bool IsPointUnderWater(const Vector3& position);
		float GetWaterLevel(float, float, float, int) { return -1000.0f; }
		bool IsEyeInLiquid() const { return m_isUnderLiquid; }
		const LinearColor& GetBlockLightColor() const { return m_vBlockLightColor; }
		void SetBlockLightColor(const LinearColor& color) { m_vBlockLightColor = color; }

		// settings
		int GetMaxBufferRebuildPerTick() const { return m_maxBufferRebuildPerTick; }
		void SetMaxBufferRebuildPerTick(int n) { m_maxBufferRebuildPerTick = n; }
		int GetNearCameraChunkDist() const { return m_nNearCameraChunkDist; }
		void SetNearCameraChunkDist(int n) { m_nNearCameraChunkDist = n; }
		int GetMaxBufferRebuildPerTick_FarChunk() const { return m_maxBufferRebuildPerTick_FarChunk; }
		void SetMaxBufferRebuildPerTick_FarChunk(int n);
		int GetVertexBufferSizeLimit() const { return m_nVertexBufferSizeLimit; }
		void SetVertexBufferSizeLimit(int n) { m_nVertexBufferSizeLimit = n; }
		int GetAlwaysInVertexBufferChunkRadius() const { return m_nAlwaysInVertexBufferChunkRadius; }
		void SetAlwaysInVertexBufferChunkRadius(int n) { m_nAlwaysInVertexBufferChunkRadius = n; }
		int GetMaxVisibleVertexBufferBytes() const { return m_nMaxVisibleVertexBufferBytes; }
		void SetMaxVisibleVertexBufferBytes(int n) { m_nMaxVisibleVertexBufferBytes = n; }
		bool IsAsyncChunkMode() const { return m_bAsyncChunkMode; }
		void SetAsyncChunkMode(bool on) { m_bAsyncChunkMode = on; }
		bool IsMovieOutputMode() const { return false; }
		void EnableMovieOutputMode(bool) {}
		bool GetUseSunlightShadowMap() const { return m_bUseSunlightShadowMap; }
		void SetUseSunlightShadowMap(bool on) { m_bUseSunlightShadowMap = on; }
		bool HasSunlightShadowMap() const;
		bool GetUseWaterReflection() const { return m_bUseWaterReflection; }
		void SetUseWaterReflection(bool on) { m_bUseWaterReflection = on; }
		bool CanUseAdvancedShading() const { return false; }
		void SetPostProcessingScript(const std::string& s) { m_sPostProcessorCallbackScript = s; }
		void SetPostProcessingAlphaScript(const std::string& s) { m_sPostProcessorAlphaCallbackScript = s; }
		bool GetUsePointTextureFiltering() const { return m_bUsePointTextureFiltering; }
		void SetUsePointTextureFiltering(bool on) { m_bUsePointTextureFiltering = on; }
		int GetRebuildCount() const { return m_nBufferRebuildCountThisTick; }

		// selection and damage
		void SetSelectionTexture(const char* name);
		std::string GetSelectionTexture();
		TextureEntity* GetSelectionTextureOf(int group) const { return group >= 0 && group < 10 ? m_selectTextures[group].get() : nullptr; }
		void SetDamageTexture(const char* name);
		std::string GetDamageTexture();
		void SetDamagedBlock(uint16_t x, uint16_t y, uint16_t z) { m_damagedBlockId = Uint16x3(x, y, z); }
		void SetDamagedBlockDegree(float degree) { m_damageDegree = degree; }
		void RenderSelectionBlock(int group, float scaling, const LinearColor* color, bool highlight);
		void RenderWireFrameBlock(int group, float scaling, const LinearColor* color);
		/** the faces of a selection box at corner with edge; t and h the texture rows */
		static int FillSelectBlockVertice(uint16_t mask, uint16_t x, uint16_t y, uint16_t z, SelectBlockVertex* out, const Vector3& corner, float edge, float t, float h);
		/** the faces toward non-air neighbours, else the mask's faces */
		int FillSelectBlockInvert(uint16_t mask, uint16_t x, uint16_t y, uint16_t z, SelectBlockVertex* out, const Vector3& corner, float edge, float t, float h);
		/** The textured faces of a group in batches of at most 500 blocks: draw is called with
		* each batch's face count over the selection arrays. */
		void BatchSelectionFaces(int group, float scaling, const Vector3& snappedOrigin, const std::function<void(int)>& draw);
		/** |sin(time ms * 0.0015)| * 0.4 with highlight, else 1 */
		static float SelectionLight(bool highlight, double timeMs);
		const std::vector<SelectBlockVertex>& GetSelectionVertices() const { return m_selectVertices; }
		void BuildSelectionBlockBuffer();
		int GetSelectionBatchSize() const { return m_maxSelectBlockPerBatch; }

		// device objects
		void InitDeviceObjects();
		void RestoreDeviceObjects() {}
		void InvalidateDeviceObjects() {}
		void DeleteDeviceObjects();
		void RendererRecreated();

	private:
		void ReleaseIndexBuffer();
		/** after the blended pass: every group that holds blocks, textured or as outlines */
		void RenderSelectionGroups();
		/** a material run: the material's parameters and its textures on stages 0..2 */
		void ApplyBlockMaterial(CEffectFile* effect, int materialId, TextureEntity** bound);
		void ClearRenderQueues();
		template <typename Fn>
		void ForEachActiveSlot(Fn fn);

		bool m_isUnderLiquid = false;
		LinearColor m_vBlockLightColor{ 1.f, 1.f, 1.f, 1.f };
		std::vector<BlockRenderTask*> m_renderQueues[4];
		KelmIndexBuffer m_indexBuffer;
		Uint16x3 m_damagedBlockId{ 0, 0, 0 };
		float m_damageDegree = 0.f;
		std::string m_sPostProcessorCallbackScript;
		std::string m_sPostProcessorAlphaCallbackScript;
		int m_maxBufferRebuildPerTick = 4;
		int m_nNearCameraChunkDist = 6;
		int m_maxBufferRebuildPerTick_FarChunk = 2;
		int m_nVertexBufferSizeLimit = 100 * 1024 * 1024;
		int m_nAlwaysInVertexBufferChunkRadius = 2;
		int m_nMaxVisibleVertexBufferBytes = 50 * 1024 * 1024;
		int m_nBufferRebuildCountThisTick = 0;
		bool m_bUseSunlightShadowMap = true;
		bool m_bUseWaterReflection = true;
		bool m_bAsyncChunkMode = true;
		bool m_bUsePointTextureFiltering = true;
		std::vector<RenderableChunk*> m_rebuildList;
		int m_maxSelectBlockPerBatch = 500;
		ref_ptr<TextureEntity> m_selectTextures[10];
		std::vector<SelectBlockVertex> m_selectVertices;
		std::vector<uint16_t> m_selectIndices;
		ref_ptr<TextureEntity> m_damageTexture;
		std::unique_ptr<CMultiFrameBlockWorldRenderer> m_pMultiFrameRenderer;
	};
}
