#pragma once
// Picking by reading back pixels of an image in which pickable things were
// drawn with their identity as a colour: the frame last shown
// ("backbuffer"), the head-on displays of the scene's overlays ("overlay"), or
// an off-screen render target of the asset's name.
#include "assets/AssetEntity.h"
#include "core/RefCounted.h"
#include "math/QRect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KelmEngine
{
	class CRenderTarget;
	class CBaseObject;
	class IObject;
	class Vector2;

	/** One named picking source and the ARGB values of its last pick, row by
	 * row from the top-left pixel. Scripts drive it through its fields. Main
	 * thread only. */
	class CBufferPicking : public AssetEntity
	{
	public:
		explicit CBufferPicking(const std::string& key);
		~CBufferPicking() override;

		ATTRIBUTE_DEFINE_CLASS(CBufferPicking)
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;

		int InitDeviceObjects() override;
		int DeleteDeviceObjects() override;

		int GetChildAttributeColumnCount() override { return 1; }
		int GetChildAttributeObjectCount(int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(const char* sName) override;

		/** The off-screen target of this asset's name, found in or added to the
		 * root scene when create is set; none for "backbuffer". */
		virtual CRenderTarget* CreateGetRenderTarget(bool bCreate);

		/** Picks the rectangle (cut to the source image); the number of results. */
		int Pick(const QRect& rect, int nUnused = 0);
		/** Picks one pixel; its value, or 0 when nothing was read. */
		uint32_t Pick(int x, int y, int nUnused = 0);

		int GetPickingCount();
		/** A negative index means the pick index; 0 outside the results. */
		uint32_t GetPickingID(int nIndex = -1);
		int FetchPickingResult(uint32_t** ppResult);
		void CheckDoPick(bool bForce = false);
		void ClearPickingResult();

		void SetResultDirty(bool bDirty) { m_bResultDirty = bDirty; }
		bool IsResultDirty() const { return m_bResultDirty; }
		void SetPickIndex(int nIndex) { m_nPickIndex = nIndex; }
		int GetPickIndex() const { return m_nPickIndex; }
		void SetViewport(int nViewport) { m_nViewport = nViewport; }
		int GetViewport() const { return m_nViewport; }

		void SetPickLeftTop(const Vector2& pos);
		void SetPickWidthHeight(const Vector2& size);
		Vector2 GetPickLeftTop() const;
		Vector2 GetPickWidthHeight() const;
		const QRect& GetPickRect() const { return m_rect; }

		bool BeginBuffer();
		void EndBuffer();
		void DrawObjects(bool bForce = true);

		/** The frame is drawn and not yet shown: a "backbuffer" asset marks its
		 * result dirty and, while scripts keep picking (a pick since the last
		 * frame), keeps a copy of it for the next picks; without one a pick reads
		 * the window itself. */
		void OnFrameRendered();

		bool IsBackBuffer() const { return m_key == "backbuffer"; }
		bool IsOverlay() const { return m_key == "overlay"; }

	private:
		/** Width and height of the image the pick reads; false when there is none. */
		bool GetSourceSize(int* pWidth, int* pHeight);
		/** Reads the (already cut) rectangle into m_results, top row first. */
		bool ReadSource(int left, int top, int width, int height);

		std::vector<uint32_t> m_results;
		QRect m_rect{0, 0, -2, -2};
		bool m_bResultDirty = false;
		int m_nPickIndex = 0;
		int m_nViewport = -1;
		weak_ptr<IObject, CBaseObject> m_renderTarget;
		bool m_bTargetBegun = false;
		/** BeginBuffer pushed the camera's transforms, which EndBuffer pops. */
		bool m_bTransformsPushed = false;
		/** Whether the kept frame is the frame last shown. */
		bool HasCurrentFrame() const { return !m_frame.empty() && m_nKeptFrame == m_nFramesRendered; }

		/** The frame last shown, RGBA bytes, bottom row first as the device reads it ("backbuffer" only). */
		std::vector<uint8_t> m_frame;
		int m_nFrameWidth = 0;
		int m_nFrameHeight = 0;
		/** Frames rendered while the asset exists, and the one the kept frame is. */
		uint32_t m_nFramesRendered = 0;
		uint32_t m_nKeptFrame = 0;
		/** A pick was made since the last rendered frame: the next one is kept. */
		bool m_bPickPending = false;
	};

	/** Cuts the rectangle (left, top, width, height) to an image of the given
	 * size, in 64-bit so that no product or sum wraps; false when nothing is
	 * left. out is left, top, width, height. */
	bool CutPickRect(int64_t left, int64_t top, int64_t width, int64_t height, int imageWidth, int imageHeight, int out[4]);

	/** Rewrites pixels read as bytes r, g, b, a into 0xAARRGGBB values. */
	void PixelsToARGB(const uint8_t* bytes, size_t count, uint32_t* out);

	/** The process's picking assets; joins the world asset manager and the
	 * "BufferPicking" and "OverlayPicking" settings rows. */
	void RegisterBufferPickingKind();
	/** Marks the "backbuffer" asset's result dirty, when it exists, so the next query re-picks. */
	void MarkBackBufferPickDirty();
	void UnregisterBufferPickingKind();
}
