#pragma once
#include "math/Color.h"
#include "math/MatrixFunctions.h"
#include "math/NumberCast.h"
#include "math/Vector2.h"
#include "painter/PaintDevice.h"
#include "scene/object/BaseObject.h"

#include <memory>
#include <string>

namespace KelmEngine
{
	class ImageEntity;
	class TextureEntity;

	/** An off-screen drawing surface living in the scene as an object: a texture of its own
	 * size, registered under its canvas texture name, with a GL frame buffer whose colour
	 * attachment is that texture. Between Begin and End every draw of the render device goes
	 * into the texture. It is also a paint device: the painter and the "On_Paint" script
	 * callback draw its content. Main thread only. */
	class CRenderTarget : public CBaseObject, public CPaintDevice
	{
	public:
		CRenderTarget();
		~CRenderTarget() override;

		/** The script event number of the paint callback ("On_Paint"). */
		static constexpr int PaintCallbackEvent = 10;
		/** What SaveToFile answers without a texture. */
		static constexpr int E_NO_TEXTURE = static_cast<int>(0x80000008);
		/** What SaveToFile answers when the region is empty, the path not writable or the save fails. */
		static constexpr int E_SAVE_FAILED = static_cast<int>(0x80004005);

		static IAttributeFields* CreateInstance();
		CAttributeClass* CreateAttributeClass() override;
		const char* GetAttributeClassName() override { return "CRenderTarget"; }
		const char* GetAttributeClassDescription() override { return ""; }
		int GetAttributeClassID() override { return IAttributeFields::GetAttributeClassID(); }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;

		/** Makes (or renews) the texture at the size under the canvas texture name; the
		 * formats are accepted and not used. False for a width or height below 1. */
		bool InitWithWidthAndHeight(int width, int height, int colorFormat = 0, int depthFormat = 0);
		TextureEntity* GetTexture() override;
		/** The texture, made at the stored size when there is none yet. */
		void* GetPrimaryAsset() override;

		void GetRenderTargetSize(int& width, int& height) const { width = m_nWidth; height = m_nHeight; }
		Vector2 GetRenderTargetSize() const { return Vector2((float)m_nWidth, (float)m_nHeight); }
		/** A different size is stored, makes the target dirty and releases the GL objects;
		 * a width or height below 1 is refused with a warning. */
		void SetRenderTargetSize(int width, int height);
		void SetRenderTargetSize(const Vector2& size) { SetRenderTargetSize(KelmEngine::SaturatingCast<int>(size.x), KelmEngine::SaturatingCast<int>(size.y)); }

		/** The canvas texture name; an empty one becomes "_miniscenegraph_" and the identifier. */
		const std::string& GetCanvasTextureName();
		void SetCanvasTextureName(const std::string& sName);

		/** Redirects drawing into the target; false when its frame buffer is not complete. */
		virtual bool Begin();
		/** Begin, then End leaves the device viewport at the given rectangle. */
		virtual bool Begin(int left, int top, int width, int height);
		virtual void End();
		/** Clears colour and depth of the target; only between Begin and End. */
		virtual void Clear(const LinearColor& color, float depth = 1.f, int stencil = 0, unsigned flags = 3);
		/** Runs the "On_Paint" callback; without a painter one is made on this target for the call. */
		virtual void DoPaint(CPainter* painter);
		/** Makes the GL objects when they are not ready. */
		void CheckInit();
		bool IsInBegin() const { return m_bInBegin; }
		bool IsDeviceObjectsReady() const { return m_bDeviceObjectsReady; }

		void SetClearColor(const LinearColor& color) { m_clearColor = Color(color); }
		LinearColor GetClearColor() const { return LinearColor(m_clearColor); }

		CPaintEngine* paintEngine() const override;
		int metric(PaintDeviceMetric metric) const override;

		bool IsDirty() const { return m_bDirty || m_bActiveRendering; }
		void SetDirty(bool bDirty) { m_bDirty = bDirty; }
		bool IsActiveRenderingEnabled() const { return m_bActiveRendering; }
		void EnableActiveRendering(bool bEnable) { m_bActiveRendering = bEnable; }
		bool IsPersistentRenderTarget() const { return m_bPersistent; }
		void SetPersistentRenderTarget(bool bPersistent) { m_bPersistent = bPersistent; }
		int GetLifeTime() const { return m_nLifeTime; }
		void SetLifeTime(int nLifeTime) { m_nLifeTime = nLifeTime; }
		bool IsDead() override { return m_nLifeTime == 0; }
		void SetDead() override { m_nLifeTime = 0; }
		int GetDepthStencilFormat() const { return m_nDepthStencilFormat; }
		void SetDepthStencilFormat(int nFormat) { m_nDepthStencilFormat = nFormat; }

		/** The pixels of the region (cut to the target; a width or height of 0 means the whole
		 * extent), rows reversed when flipped, pixels equal to a non-zero key made transparent.
		 * A new image the caller releases; null without a texture or for an empty region. */
		ImageEntity* NewImage(bool bFlip, Color colorKey, int left, int top, int width, int height);
		/** Saves a region as an image file. With a source width of 0 the name may carry
		 * "#left top width height" (or ";..."). The name must be a writable script path.
		 * 0 when saved; E_NO_TEXTURE without a texture; E_SAVE_FAILED otherwise. */
		int SaveToFile(const std::string& sFileName, int width = 0, int height = 0, int format = 0, int mipLevels = 0,
			int srcLeft = 0, int srcTop = 0, int srcWidth = 0, int srcHeight = 0);

		/** Splits "file#left top width height" (or ';'): the part before the separator becomes
		 * the file; true when four numbers follow it (each clamped to the int range). */
		static bool SplitSaveName(const std::string& sName, std::string& sFile, int rect[4]);
		/** Cuts the region (a width or height of 0 means the whole extent) to a target of the
		 * size: x, y, width, height in out; false when nothing of it lies on the target. */
		static bool CutRegion(int targetWidth, int targetHeight, int left, int top, int width, int height, int out[4]);

		void InitDeviceObjects() override;
		void RestoreDeviceObjects() override;
		void InvalidateDeviceObjects() override;
		void DeleteDeviceObjects() override;
		void RendererRecreated() override;
		void Cleanup() override;
		int Draw(SceneState* sceneState) override;
		int PrepareRender(CBaseCamera* pCamera, SceneState* pSceneState) override;

	private:
		void ReleaseTexture();
		bool IsUsableSize(int width, int height);

		bool m_bDeviceObjectsReady = false;
		bool m_bPersistent = false;
		int m_nWidth = 512;
		int m_nHeight = 512;
		int m_nLifeTime = -1;
		int m_nDepthStencilFormat = 75;
		TextureEntity* m_pTexture = nullptr;
		uint32_t m_nFrameBuffer = 0;
		uint32_t m_nDepthStencilBuffer = 0;
		int32_t m_nOldFrameBuffer = 0;
		int32_t m_nOldRenderBuffer = 0;
		KelmViewport m_oldViewport = {0, 0, 0, 0, 0.f, 1.f};
		DVector3 m_vOldRenderOrigin;
		uint32_t m_clearColor = 0;
		bool m_bInBegin = false;
		bool m_bActiveRendering = false;
		bool m_bDirty = true;
		std::string m_sCanvasTextureName;
		mutable std::unique_ptr<CPaintEngine> m_pPaintEngine;
	};
}
