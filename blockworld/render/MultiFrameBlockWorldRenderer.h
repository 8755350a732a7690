#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "blockworld/core/BlockCommon.h"
#include "core/IAttributeFields.h"
#include "core/RefCounted.h"
#include "math/ShapeSphere.h"
#include "scene/camera/CameraFrustum.h"

namespace KelmEngine
{
	class BlockWorldClient;
	class BlockRenderTask;
	class CBaseCamera;
	class CBaseObject;
	class CRenderTarget;
	class RenderableChunk;

	/** Paints the block world far beyond the active box into a render target, a little every
	* frame: first the opaque blocks of one chunk column per frame along a square spiral
	* outward from the eye (columns in the camera's view only), then the alpha-tested,
	* blended and liquid chunks it met, then the image is finished. A moving camera starts a
	* new image. Owned by the client world; main thread only. */
	class CMultiFrameBlockWorldRenderer : public IAttributeFields
	{
	public:
		explicit CMultiFrameBlockWorldRenderer(BlockWorldClient* world);
		~CMultiFrameBlockWorldRenderer() override;

		const char* GetAttributeClassName() override { return "CMultiFrameBlockWorldRenderer"; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		const std::string& GetIdentifier() override { return m_identifier; }
		void SetIdentifier(const std::string& sID) override { m_identifier = sID; }
		virtual CRenderTarget* CreateGetRenderTarget(bool create = true);

		/** one step of the image; true when something was drawn or the image is finished */
		bool Draw(int pass = -1);
		bool DrawToSkybox();
		bool DrawInternal();
		void DrawRenderTasks(int pass);
		/** the column of progress n (chunk x, 0, z); false when the spiral has none left */
		bool GetChunkByProgress(int progress, Int16x3& out, bool resume);
		RenderableChunk* GetRenderableChunkByPosition(const Int16x3& chunkPos, int slotIndex, bool* reused);
		void CheckCreateActiveChunks();
		void UpdateViewParams();
		void ResetProgress();
		CBaseCamera* GetCamera();
		void DeleteDeviceObjects();
		void RendererRecreated();

		bool IsEnabled() const { return m_bEnabled; }
		void SetEnabled(bool on) { m_bEnabled = on; }
		bool IsDirty() const { return m_bDirty; }
		void SetDirty(bool dirty);
		bool IsFinished() const { return m_bFinished; }
		void SetFinished(bool on) { m_bFinished = on; }
		bool IsDebugImage() const { return m_bDebugImage; }
		void SetDebugImage(bool on) { m_bDebugImage = on; }
		bool IsUseMyCamera() const { return m_bUseMyCamera; }
		void SetUseMyCamera(bool on) { m_bUseMyCamera = on; }
		bool IsDrawToSkybox() const { return m_bDrawToSkybox; }
		void SetDrawToSkybox(bool on) { m_bDrawToSkybox = on; }
		int GetMaxChunksToDrawPerTick() const { return m_nMaxChunksPerTick; }
		void SetMaxChunksToDrawPerTick(int n) { m_nMaxChunksPerTick = n; }
		int GetRenderDistance() const { return m_nRenderDistance; }
		void SetRenderDistance(int n) { m_nRenderDistance = n; }
		const Uint16x3& GetEyeChunkId() const { return m_eyeChunk; }
		const Uint16x3& GetEyeBlockId() const { return m_eyeBlock; }
		void SetEyeBlockId(const Uint16x3& block);
		int GetProgress() const { return m_nProgress; }
		int GetPhase() const { return m_nPhase; }

	private:
		bool ColumnInView(int x, int z) const;

		BlockWorldClient* m_pWorld;
		std::string m_identifier;
		weak_ptr<IObject, CBaseObject> m_renderTarget;
		int m_nRenderDistance = 2048;
		int m_nMaxChunksPerTick = 16;
		bool m_bDirty = false;
		bool m_bFinished = false;
		bool m_bEnabled = false;
		bool m_bDrawToSkybox = true;
		int m_nProgress = 0;
		int m_nPhase = 0;
		std::vector<std::unique_ptr<RenderableChunk>> m_slots;
		std::vector<BlockRenderTask*> m_drawList;
		std::vector<Int16x3> m_passLists[3];
		CBaseCamera* m_pCamera = nullptr;
		Uint16x3 m_eyeChunk, m_eyeBlock;
		CShapeSphere m_viewSphere;
		int m_nSpiralLimit = 0;
		CCameraFrustum m_frustum;
		Uint16x3 m_minChunk, m_maxChunk;
		Vector3 m_renderOrigin{ 0.f, 0.f, 0.f };
		bool m_bUseMyCamera = false;
		bool m_bDebugImage = false;
		// the spiral walk, kept between calls
		int m_walkX = 0, m_walkZ = 0, m_walkDir = 0, m_segmentLength = 1, m_segmentCount = 0, m_stepInSegment = 0, m_foundCount = 2;
		bool m_bResume = false;
	};
}
